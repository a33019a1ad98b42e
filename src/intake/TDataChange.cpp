/*
 * Builds a maximised window for maintaining change notices out of one column table. The
 * constructor turns the table into grid columns, loads a shared dataset with a query for the
 * current user's branch, then walks the table again to create a bound entry field per row. Saving
 * goes through the page's controller, which takes its check and its step before posting from the
 * setup passed to finish(). Searching moves within the open dataset and leaves the query alone.
 * Closing the window frees it, and the destructor closes the dataset.
 */
#include "TDataChange.h"

#include "ChangeNotices.h"
#include "DataSet.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "FieldBinder.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "NumberFilter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using Action = MaintenanceController::Action;

namespace
{

// One row feeds both a grid column and an entry field, so a field added here appears in both
// places.
struct Column {
    const char *field;
    const char *label;
    // Passed to maxLength() on the field's binding; the grid does not use it.
    int size;
    QStringList items; ///< a combo box with these; none: an edit
    bool memo = false;
};

// Row order is the order of the grid columns and of the entry fields. The constructor retitles the
// grid column at index 1, so GoodsNumID has to stay second.
const QList<Column> &columns()
{
    static const QList<Column> c = {
        {"NumID", "单号", 50, {}},
        {"GoodsNumID", "编号", 50, {}},
        {"TransitMode", "运输方式", 100, {"空运", "汽运", "铁路", "海运"}},
        {"Department",
         "部门",
         100,
         {"配送部", "机场南", "机场北", "花都营业部", "深圳机场", "深圳华强北", "佛山分部",
          "番禹分部"}},
        {"OldBillID", "原分单号", 100, {}},
        {"NewBillID", "新分单号", 100, {}},
        {"TicketID", "小票号", 100, {}},
        {"GoodsCount", "件数", 50, {}},
        {"Weight", "重量", 50, {}},
        {"GoodsWeigth", "计费重量", 50, {}},
        {"Percentage", "费率", 50, {}},
        {"Cost", "成本低价", 50, {}},
        {"Profit", "毛利", 50, {}},
        {"TotalMoney", "金额", 50, {}},
        {"OldOpenDate", "原开票日期", 100, {}},
        {"OldPayForMode", "原付款方式", 100, {"现金", "支票", "电邮"}},
        {"Shipper", "托运人", 200, {}},
        {"Content", "更改内容", 2000, {}, true},
        {"Remark", "备注", 1000, {}, true},
    };
    return c;
}

} // namespace

TDataChange::TDataChange(QWidget *parent) : TBasic0(parent)
{
    setObjectName(QStringLiteral("TDataChange"));
    setWindowTitle(QStringLiteral("数据更改"));

    MaintenancePage::Layout layout;
    layout.gridName = QStringLiteral("DbgEhDateChange");
    for (const Column &c : columns())
        layout.columns.append({QLatin1String(c.field), QString::fromUtf8(c.label), 80});
    // These two appear in the grid but get no entry field, since the form is built from columns()
    // alone.
    layout.columns.append({QStringLiteral("Writer"), QStringLiteral("录入者"), 70});
    layout.columns.append({QStringLiteral("WriteDate"), QStringLiteral("录入日期"), 130});
    // Only the grid title changes: the entry field for GoodsNumID still takes 编号 from the table.
    layout.columns[1].title = QStringLiteral("货物编号");
    layout.countFooter = true;
    layout.gridWidth = 520;
    layout.buttonsPerRow = 4;
    layout.buttons = {
        {Action::Add, "添加", {}},     {Action::Save, "保存", {}},    {Action::Cancel, "取消", {}},
        {Action::Delete, "删除", {}},  {Action::Refresh, "刷新", {}}, {Action::First, "第一条", {}},
        {Action::Prior, "上一条", {}}, {Action::Next, "下一条", {}},  {Action::Last, "最后条", {}}};
    layout.stateName = QStringLiteral("LaState");
    layout.stateInitial = QStringLiteral("浏览...");
    DataSet *ds = DmQuavik->SmpDsUnuserfulInfo;
    page = new MaintenancePage(panel(), ds, layout);
    auto *l = new QVBoxLayout(panel());
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(page);

    // An error while loading leaves the list empty; the window still opens.
    try {
        // The dataset is shared and may still be open from earlier use, so it is closed before its
        // query is replaced.
        ds->close();
        ds->setSql(ChangeNotices::sql(CurrentUser::branch()));
        ds->open();
    } catch (...) {
    }

    FormBuilder &f = page->form();
    FieldBinder *b = page->binder();
    // The memo flag is tested before the item list, so a row with both would become a memo. Object
    // names are a prefix plus the field name: Content gives DBMemContent, TransitMode gives
    // DBCbxTransitMode, NumID gives DBEdtNumID.
    for (const Column &c : columns()) {
        const QString name = QLatin1String(c.field);
        const QString label = QString::fromUtf8(c.label);
        if (c.memo) {
            QPlainTextEdit *m = f.memo(QStringLiteral("DBMem") + name, label, 40);
            b->bind(m, name).maxLength(c.size);
            fields.insert(name, m);
        } else if (!c.items.isEmpty()) {
            QComboBox *cb = f.combo(QStringLiteral("DBCbx") + name, label, c.items);
            b->bind(cb, name).maxLength(c.size);
            fields.insert(name, cb);
        } else {
            QLineEdit *e = f.edit(QStringLiteral("DBEdt") + name, label);
            b->bind(e, name).maxLength(c.size);
            fields.insert(name, e);
        }
    }

    auto *search = new QGridLayout;
    EdtNumID = new QLineEdit(this);
    EdtNumID->setObjectName(QStringLiteral("EdtNumID"));
    EdtGoodsNumID = new QLineEdit(this);
    EdtGoodsNumID->setObjectName(QStringLiteral("EdtGoodsNumID"));
    NumberFilter::install(EdtNumID, NumberFilter::Kind::Digits);
    NumberFilter::install(EdtGoodsNumID, NumberFilter::Kind::Digits);
    search->addWidget(new QLabel(QStringLiteral("单号"), this), 0, 0);
    search->addWidget(EdtNumID, 0, 1);
    search->addWidget(new QLabel(QStringLiteral("编号"), this), 1, 0);
    search->addWidget(EdtGoodsNumID, 1, 1);
    bsSkinSpbtnFind = makeButton(this, QStringLiteral("bsSkinSpbtnFind"), QStringLiteral("查找"));
    bsSkinSpbtnPrint = makeButton(this, QStringLiteral("bsSkinSpbtnPrint"), QStringLiteral("打印"));
    bsSkinSpbtnClose = makeButton(this, QStringLiteral("bsSkinSpbtnClose"), QStringLiteral("退出"));
    search->addWidget(bsSkinSpbtnFind, 2, 0);
    search->addWidget(bsSkinSpbtnPrint, 2, 1);
    search->addWidget(bsSkinSpbtnClose, 3, 1);
    page->sideLayout()->addLayout(search);

    QWidget *first = fields.value(QStringLiteral("NumID"));
    MaintenanceSetup setup;
    setup.firstField = first;
    setup.savedMessage = QStringLiteral("提交成交！");
    // The field name reported as missing is looked up in the map filled above, which works only
    // while both use the same names. With no field named, the focus target is left as it was.
    setup.check = [this, ds](QWidget **focus) {
        const ChangeNotices::Missing m = ChangeNotices::missingField(*ds);
        if (!m.field.isEmpty())
            *focus = fields.value(m.field);
        return m.message;
    };
    setup.beforePost = [ds] {
        ChangeNotices::stamp(*ds, CurrentUser::name(), CurrentUser::branch());
    };
    page->finish(setup);
    MaintenanceController *c = page->controller();
    connect(c, &MaintenanceController::saved, this, [first] { first->setFocus(); });
    connect(c, &MaintenanceController::removed, this, [this] {
        DialogService::instance()->information(QStringLiteral("删除成功！"),
                                               DialogService::applicationTitle(), this);
    });
    connect(bsSkinSpbtnFind, &QPushButton::clicked, this,
            Guard::slot(this, [this] { findClick(); }));
    // No report belongs to this window: printing only drops a pending change.
    connect(bsSkinSpbtnPrint, &QPushButton::clicked, this,
            Guard::slot(this, [this] { page->controller()->cancel(); }));
    connect(bsSkinSpbtnClose, &QPushButton::clicked, this, [this] { close(); });
    // Not the opening size: TBasic0 has set the start-maximised flag, so showForm() still
    // maximises the window.
    resize(900, 600);
}

TDataChange::~TDataChange()
{
    // The dataset is reached through the data module and not owned here, so it is closed, not
    // deleted.
    if (DmQuavik && DmQuavik->SmpDsUnuserfulInfo)
        DmQuavik->SmpDsUnuserfulInfo->close();
}

void TDataChange::findClick()
{
    MaintenanceController *c = page->controller();
    // Runs before the criteria are checked, so a pending change is dropped even when both search
    // fields turn out empty.
    c->cancel();
    const QString num = EdtNumID->text();
    const QString goods = EdtGoodsNumID->text();
    if (num.isEmpty() && goods.isEmpty()) {
        DialogService::instance()->information(QStringLiteral("请填写查找条件！"),
                                               DialogService::applicationTitle(), this);
        EdtNumID->setFocus();
        return;
    }
    QStringList names;
    QVariantList values;
    // Names and values pair up by position, and the comma keeps both appends under the one
    // condition. With 12 in the first field and the second empty, locate() gets just NumID and 12.
    if (!num.isEmpty())
        names << QStringLiteral("NumID"), values << num;
    if (!goods.isEmpty())
        names << QStringLiteral("GoodsNumID"), values << goods;
    DataSet *ds = DmQuavik->SmpDsUnuserfulInfo;
    // A failed load can leave the dataset closed; testing that first avoids calling locate() on it
    // and gives the same message as no match.
    if (!ds->isOpen() || !ds->locate(names, values))
        DialogService::instance()->information(QStringLiteral("找不到匹配记录！"),
                                               DialogService::applicationTitle(), this);
}

TDataChange *openDataChange()
{
    // A second call while the window is open brings that one to the front, keeping its unsaved
    // input.
    return openChild<TDataChange>(OpenMode::NonModal);
}
