/*
 * Lets the user search, locate, purge and export deleted consignments. Everything works on one
 * dataset of the data module, SmpDsDeleteInfo: the grid and the record card show it, a search
 * replaces its statement and reopens it, and the moving buttons and the purge act on its current
 * row. The constructor builds the toolbar, grid, search panel and card first, then opens the
 * dataset, then connects the buttons. The dataset outlives the window, so a search is still in
 * force at the next opening.
 */
#include "TDeleteSelect.h"

#include "DS2Excel.h"
#include "DataSet.h"
#include "DatePicker.h"
#include "Deletion.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "FieldBinder.h"
#include "FindPanel.h"
#include "FormBuilder.h"
#include "FormRoutines.h"
#include "GridFindDialog.h"
#include "GridFooter.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "NumberFilter.h"
#include "OverlayPanel.h"
#include "ProjectGrid.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{

// The grid and the record card are both built from this list, so a column added here appears in
// both. The order is the display order: 6 columns written out, 17 of the goods group, 19 without a
// group, 42 in all.
QList<GridColumn> logColumns()
{
    const QString agent = QStringLiteral("发货代理");
    const QString goods = QStringLiteral("货物信息");
    QList<GridColumn> c = {
        {QStringLiteral("NumID"), QStringLiteral("编号"), 60},
        {QStringLiteral("Consign"), QStringLiteral("名称"), 90, {}, {}, agent},
        {QStringLiteral("ConsignPayFor"), QStringLiteral("付款"), 50, {}, {}, agent},
        {QStringLiteral("ConveyanceMode"), QStringLiteral("运输方式"), 60, {}, {}, agent},
        {QStringLiteral("Transit"), QStringLiteral("运输公司"), 80, {}, {}, agent},
        {QStringLiteral("ConsigneeInfo"), QStringLiteral("收货人信息"), 140},
    };
    // The field names are ASCII and can go through QLatin1String; the Chinese titles need fromUtf8
    // or they would show as garbage.
    const QList<QPair<const char *, const char *>> g = {
        {"GoodsName", "名称"},        {"ScheduledFlight", "航班车次"},
        {"Waybill", "运单号"},        {"BillID", "分单号"},
        {"Direction", "去向"},        {"GoodsCount", "件数"},
        {"ArrivedCount", "实到件数"}, {"ComeInCount", "进库件数"},
        {"GoodsWeight", "重量"},      {"SPercentage", "费率"},
        {"ServiceCharge", "提送费"},  {"ArriveFreight", "到付运费"},
        {"FPercentage", "预付费率"},  {"ForeordainFreight", "预付费"},
        {"TPercentage", "中转费率"},  {"TransferCost", "中转成本"},
        {"FactDirection", "实际去向"}};
    for (const auto &p : g)
        c.append({QLatin1String(p.first), QString::fromUtf8(p.second), 70, {}, {}, goods});
    const QList<QPair<const char *, const char *>> rest = {
        {"InputDate", "录入日期"},         {"LabelState", "签收单情况"},
        {"DeliverRequest", "送货要求"},    {"ArrivedState", "到达情况"},
        {"ArrivedDate", "到达日期"},       {"InformState", "通知情况"},
        {"DeliverDate", "送货日期"},       {"Motorman", "司机"},
        {"MatchCarDate", "配车时间"},      {"Signatory", "签收人"},
        {"SignForDate", "签收日期"},       {"GetMoneyMan", "收银员"},
        {"GetMoneyDate", "收银时间"},      {"PrintMan", "打单人"},
        {"PrintCount", "打印次数"},        {"ConfirmMan", "确收员"},
        {"ConfirmDate", "确收时间"},       {"SettleAccountsMan", "结账人"},
        {"SettleAccountsDate", "结账日期"}};
    for (const auto &p : rest)
        c.append({QLatin1String(p.first), QString::fromUtf8(p.second), 90});
    return c;
}

// The card's label of a grid column: its title, except where the title
// alone names a column of another group too.
QString cardLabel(const GridColumn &c)
{
    // Consign and GoodsName both have the title 名称 and differ in the grid only by their group. The
    // card shows no groups, so these two get full names; Transit, for example, keeps its own
    // title.
    if (c.field == QLatin1String("Consign"))
        return QStringLiteral("发货代理");
    if (c.field == QLatin1String("GoodsName"))
        return QStringLiteral("货物名称");
    return c.title;
}

} // namespace

TDeleteSelect::TDeleteSelect(QWidget *parent) : TBasic0(parent)
{
    setObjectName(QStringLiteral("TDeleteSelect"));
    setWindowTitle(QStringLiteral("删除查询"));
    auto *v = new QVBoxLayout(panel());

    auto *bar = new QHBoxLayout;
    v->addLayout(bar);
    // Files each button under its caption. The connections further down look it up by that
    // caption, so a caption changed here must be changed there too, or the lookup gives null and
    // nothing is connected.
    auto addButton = [&](const char *caption, const char *name) {
        QPushButton *b = makeButton(this, QLatin1String(name), QString::fromUtf8(caption));
        bar->addWidget(b);
        buttons.insert(QString::fromUtf8(caption), b);
        return b;
    };
    addButton("查询F1", "bsSkinSpbtnFind");
    bar->addWidget(new QLabel(QStringLiteral("编号"), this));
    EdtNumID = new QLineEdit(this);
    EdtNumID->setObjectName(QStringLiteral("EdtNumID"));
    // locate() turns this text into a number, so nothing but digits is let in.
    NumberFilter::install(EdtNumID, NumberFilter::Kind::Digits);
    bar->addWidget(EdtNumID);
    bar->addWidget(new QLabel(QStringLiteral("收货人"), this));
    EdtConsignee = new QLineEdit(this);
    EdtConsignee->setObjectName(QStringLiteral("EdtConsignee"));
    bar->addWidget(EdtConsignee);
    addButton("定位", "bsSkinSpbtnLocate");
    addButton("删除", "bsSkinSpbtnDelete");
    addButton("打印", "bsSkinSpbtnPrint");
    addButton("刷新", "bsSkinSpbtnRefresh");
    addButton("导出", "bsSkinSpbtnExport");
    addButton("第一条", "bsSkinSpbtnFirst");
    addButton("上一条", "bsSkinSpbtnPrior");
    addButton("下一条", "bsSkinSpbtnNext");
    addButton("最后条", "bsSkinSpbtnLast");
    addButton("退出", "bsSkinSpbtnClose");
    bar->addStretch(1);

    DataSet *ds = DmQuavik->SmpDsDeleteInfo;
    DbgEhBasic = new ProjectGrid(panel());
    DbgEhBasic->setObjectName(QStringLiteral("DbgEhBasic"));
    DbgEhBasic->setColumns(logColumns());
    DbgEhBasic->setDataSet(ds);
    DbgEhBasic->setSortHandler([this](int column) { DbgEhBasic->sortByTitle(column); });
    // Counts, weight and money are totalled. The rate columns such as SPercentage stay out, as a
    // sum of rates means nothing.
    const QStringList summed = {
        QStringLiteral("GoodsCount"),        QStringLiteral("ArrivedCount"),
        QStringLiteral("ComeInCount"),       QStringLiteral("GoodsWeight"),
        QStringLiteral("ServiceCharge"),     QStringLiteral("ArriveFreight"),
        QStringLiteral("ForeordainFreight"), QStringLiteral("TransferCost")};
    // Cells are set by index but chosen by field name, so columns can be moved in logColumns()
    // without touching this loop.
    for (int c = 0; c < DbgEhBasic->gridColumnCount(); ++c) {
        const QString f = DbgEhBasic->columnField(c);
        if (f == QLatin1String("ConsigneeInfo"))
            DbgEhBasic->footer()->setCell(c, GridFooter::Kind::Count);
        else if (summed.contains(f))
            DbgEhBasic->footer()->setCell(c, GridFooter::Kind::Sum);
    }
    DbgEhBasic->setFooterVisible(true);
    GridFindDialog::attach(DbgEhBasic);
    v->addWidget(DbgEhBasic, 1);

    // The search panel, hidden until asked for.
    bsSkinPaFind = new OverlayPanel(panel(), QStringLiteral("bsSkinPaFind"));
    // Four layout columns: label, first date, 到, second date. Text boxes and lists span the last
    // three to line up with the date rows. The row number goes up with the last widget of a line,
    // so the label has to be added before it.
    auto *g = new QGridLayout(bsSkinPaFind);
    int row = 0;
    const QList<QPair<const char *, const char *>> texts = {{"Waybill", "主 单 号"},
                                                            {"BillID", "子 单 号"},
                                                            {"Transit", "运输公司"},
                                                            {"ScheduledFlight", "航班车次"},
                                                            {"ConsigneeInfo", "收货人"}};
    for (const auto &t : texts) {
        auto *e = new QLineEdit(bsSkinPaFind);
        e->setObjectName(QStringLiteral("Edt") + QLatin1String(t.first));
        g->addWidget(new QLabel(QString::fromUtf8(t.second), bsSkinPaFind), row, 0);
        g->addWidget(e, row++, 1, 1, 3);
        boxes.insert(QLatin1String(t.first), e);
    }
    const QList<QPair<const char *, const char *>> picks = {
        {"Consign", "发货代理"}, {"Direction", "去向"}, {"FactDirection", "实际去向"}};
    for (const auto &p : picks) {
        auto *c = new QComboBox(bsSkinPaFind);
        c->setObjectName(QStringLiteral("Cbx") + QLatin1String(p.first));
        c->setEditable(true);
        // Free text is allowed beside the list, but it is not added as a new entry.
        c->setInsertPolicy(QComboBox::NoInsert);
        // The two destination lists share DeliverList. Without a LoginInfo the lists stay empty
        // and text can still be typed.
        if (LoginInfo)
            c->addItems(QLatin1String(p.first) == QLatin1String("Consign")
                            ? LoginInfo->ConsignList
                            : LoginInfo->DeliverList);
        // Qt selects the first entry when items are added to an empty combo box. Without this
        // reset, findOk() would take that entry as a search value from a list nobody touched.
        c->setCurrentIndex(-1);
        g->addWidget(new QLabel(QString::fromUtf8(p.second), bsSkinPaFind), row, 0);
        g->addWidget(c, row++, 1, 1, 3);
        lists.insert(QLatin1String(p.first), c);
    }
    const QList<QPair<const char *, const char *>> ranges = {{"InputDate", "录入日期"},
                                                             {"ArrivedDate", "到达日期"},
                                                             {"DeliverDate", "送货日期"},
                                                             {"GetMoneyDate", "收银日期"}};
    for (const auto &r : ranges) {
        // The column name makes both object names and keys: InputDate gives DtpInputDateFrom,
        // filed as InputDateFrom, which is the key findOk() asks for.
        const QString col = QLatin1String(r.first);
        auto *from = new DatePicker(bsSkinPaFind);
        auto *to = new DatePicker(bsSkinPaFind);
        from->setObjectName(QStringLiteral("Dtp") + col + QStringLiteral("From"));
        to->setObjectName(QStringLiteral("Dtp") + col + QStringLiteral("To"));
        from->lineEdit()->setObjectName(from->objectName() + QStringLiteral("_edit"));
        to->lineEdit()->setObjectName(to->objectName() + QStringLiteral("_edit"));
        g->addWidget(new QLabel(QString::fromUtf8(r.second), bsSkinPaFind), row, 0);
        g->addWidget(from, row, 1);
        g->addWidget(new QLabel(QStringLiteral("到"), bsSkinPaFind), row, 2);
        g->addWidget(to, row++, 3);
        dates.insert(col + QStringLiteral("From"), from);
        dates.insert(col + QStringLiteral("To"), to);
    }
    // Radio buttons with the same parent exclude each other, so findOk() needs to read only
    // rbExact.
    rbLike = new QRadioButton(QStringLiteral("模糊"), bsSkinPaFind);
    rbExact = new QRadioButton(QStringLiteral("精确"), bsSkinPaFind);
    rbLike->setChecked(true);
    g->addWidget(new QLabel(QStringLiteral("筛选条件"), bsSkinPaFind), row, 0);
    g->addWidget(rbLike, row, 1);
    g->addWidget(rbExact, row++, 2);
    btnFindOk = makeButton(bsSkinPaFind, QStringLiteral("btnFindOk"), QStringLiteral("确定"));
    btnFindCancel =
        makeButton(bsSkinPaFind, QStringLiteral("btnFindCancel"), QStringLiteral("取消"));
    g->addWidget(btnFindOk, row, 1);
    g->addWidget(btnFindCancel, row, 3);
    bsSkinPaFind->adjustSize();
    // A double click works like 取消 and also drops what was entered.
    connect(bsSkinPaFind, &OverlayPanel::doubleClicked, this, [this] { hideFind(); });

    // The record card, hidden until F8: the grid's columns in four columns
    // of fields, the log and the remark below them.
    bsSkinPa1 = new OverlayPanel(panel(), QStringLiteral("bsSkinPa1"));
    cardBinder = new FieldBinder(ds, this);
    auto *cardLayout = new QVBoxLayout(bsSkinPa1);
    auto *columnsRow = new QHBoxLayout;
    cardLayout->addLayout(columnsRow);
    const QList<GridColumn> shown = logColumns();
    constexpr int kCardColumns = 4;
    // Rounded up so that no field is left over: 42 fields give (42 + 3) / 4 = 11, so three card
    // columns take 11 fields and the last takes the remaining 9.
    const int perColumn = (int(shown.size()) + kCardColumns - 1) / kCardColumns;
    for (int col = 0; col < kCardColumns; ++col) {
        auto *grid = new QGridLayout;
        columnsRow->addLayout(grid);
        FormBuilder form(bsSkinPa1, grid);
        // The bound is cut at the end of the list: the last card column starts at 33 and would run
        // to 43, but stops at 41.
        for (int i = col * perColumn; i < std::min(int(shown.size()), (col + 1) * perColumn); ++i) {
            const GridColumn &c = shown.at(i);
            QLineEdit *e = form.edit(QStringLiteral("DBEdt") + c.field, cardLabel(c));
            e->setMinimumWidth(150); // a date with its time shows whole
            cardBinder->bind(e, c.field).readOnly();
        }
        // The empty row below the fields takes the spare height, which keeps the shorter last
        // column aligned at the top.
        grid->setRowStretch(grid->rowCount(), 1);
    }
    auto *memos = new QGridLayout;
    cardLayout->addLayout(memos);
    FormBuilder memoForm(bsSkinPa1, memos);
    // The memos scroll; the card keeps to the size of its fields.
    QPlainTextEdit *flowNote =
        memoForm.memo(QStringLiteral("DBMemFlowNote"), QStringLiteral("操作记录"), 110);
    QPlainTextEdit *remark =
        memoForm.memo(QStringLiteral("DBMemRemark"), QStringLiteral("备    注"), 50);
    flowNote->setMaximumHeight(110);
    remark->setMaximumHeight(50);
    cardBinder->bind(flowNote, QStringLiteral("FlowNote")).readOnly();
    cardBinder->bind(remark, QStringLiteral("Remark")).readOnly();
    connect(bsSkinPa1, &OverlayPanel::doubleClicked, bsSkinPa1, &QWidget::hide);
    setFunctionKey(Qt::Key_F8, [this] { showCard(); });
    setFunctionKey(Qt::Key_F1, [this] { showFind(); });

    // Opened only now that the grid and the card are attached. The plain log statement is set only
    // if the dataset has none, so a search left by an earlier window is run again instead of being
    // replaced.
    Guard::run(this, [ds] {
        ds->close();
        if (ds->sql().trimmed().isEmpty())
            ds->setSql(Deletion::logSql());
        ds->open();
    });

    connect(buttons.value(QStringLiteral("查询F1")), &QPushButton::clicked, this,
            [this] { showFind(); });
    connect(btnFindOk, &QPushButton::clicked, this, Guard::slot(this, [this] { findOk(); }));
    connect(btnFindCancel, &QPushButton::clicked, this, [this] { hideFind(); });
    connect(buttons.value(QStringLiteral("定位")), &QPushButton::clicked, this,
            Guard::slot(this, [this] { locate(); }));
    connect(EdtConsignee, &QLineEdit::returnPressed, this, Guard::slot(this, [this] { locate(); }));
    connect(buttons.value(QStringLiteral("删除")), &QPushButton::clicked, this,
            Guard::slot(this, [this] { purge(); }));
    // Closing and opening runs the present statement again, so a refresh keeps the search in
    // force.
    connect(buttons.value(QStringLiteral("刷新")), &QPushButton::clicked, this,
            Guard::slot(this, [ds] {
                ds->close();
                ds->open();
            }));
    connect(buttons.value(QStringLiteral("导出")), &QPushButton::clicked, this,
            Guard::slot(this, [this] { exportGrid(); }));
    const QList<QPair<const char *, void (DataSet::*)()>> moves = {{"第一条", &DataSet::first},
                                                                   {"上一条", &DataSet::prior},
                                                                   {"下一条", &DataSet::next},
                                                                   {"最后条", &DataSet::last}};
    for (const auto &m : moves) {
        // Copied and captured by value, because the lambda outlives this loop and its list.
        auto step = m.second;
        connect(buttons.value(QString::fromUtf8(m.first)), &QPushButton::clicked, this, [ds, step] {
            if (ds->isOpen() && !ds->isEmpty())
                (ds->*step)();
        });
    }
    connect(buttons.value(QStringLiteral("退出")), &QPushButton::clicked, this,
            [this] { close(); });
    resize(1000, 600);
}

// Both pointers are tested because the window cannot count on the data module still being there
// when it is destroyed.
TDeleteSelect::~TDeleteSelect()
{
    // The statement stays for the next opening.
    if (DmQuavik && DmQuavik->SmpDsDeleteInfo)
        DmQuavik->SmpDsDeleteInfo->close();
}

// The size is settled before centring, which depends on it. Raising is needed because the card is
// a later child of the same parent and would otherwise lie on top. Entries from before are still
// there unless hideFind() has run since.
void TDeleteSelect::showFind()
{
    bsSkinPaFind->adjustSize();
    centreOver(bsSkinPaFind, DbgEhBasic);
    bsSkinPaFind->show();
    bsSkinPaFind->raise();
    boxes.value(QStringLiteral("Waybill"))->setFocus();
}

// The fields are filled from the current row first, then the card is measured, centred and raised
// above the grid and the search panel.
void TDeleteSelect::showCard()
{
    cardBinder->showRow();
    bsSkinPa1->adjustSize();
    centreOver(bsSkinPa1, DbgEhBasic);
    bsSkinPa1->show();
    bsSkinPa1->raise();
}

// Runs on 取消, on a double click and after a search with a result. The next search starts with
// empty boxes, but the choice between 模糊 and 精确 stays as it was.
void TDeleteSelect::hideFind()
{
    bsSkinPaFind->hide();
    for (QLineEdit *e : std::as_const(boxes))
        e->clear();
    for (DatePicker *d : std::as_const(dates))
        d->setText(QString());
    // Only the selection and the typed text go; the entries must stay for the next search.
    for (QComboBox *c : std::as_const(lists)) {
        c->setCurrentIndex(-1);
        c->setEditText(QString());
    }
}

// Collects the panel into a Deletion::Search and leaves the statement to searchSql(). The keys
// must be those the constructor filed: an unknown one gives a null pointer, which is used at once.
void TDeleteSelect::findOk()
{
    Deletion::Search s;
    auto date = [this](const char *name) { return dates.value(QLatin1String(name))->text(); };
    s.inputFrom = date("InputDateFrom");
    s.inputTo = date("InputDateTo");
    s.arrivedFrom = date("ArrivedDateFrom");
    s.arrivedTo = date("ArrivedDateTo");
    s.deliverFrom = date("DeliverDateFrom");
    s.deliverTo = date("DeliverDateTo");
    s.moneyFrom = date("GetMoneyDateFrom");
    s.moneyTo = date("GetMoneyDateTo");
    s.waybill = boxes.value(QStringLiteral("Waybill"))->text();
    s.billId = boxes.value(QStringLiteral("BillID"))->text();
    s.transit = boxes.value(QStringLiteral("Transit"))->text();
    s.scheduledFlight = boxes.value(QStringLiteral("ScheduledFlight"))->text();
    s.consigneeInfo = boxes.value(QStringLiteral("ConsigneeInfo"))->text();
    s.consign = lists.value(QStringLiteral("Consign"))->currentText();
    s.direction = lists.value(QStringLiteral("Direction"))->currentText();
    s.factDirection = lists.value(QStringLiteral("FactDirection"))->currentText();
    s.exact = rbExact->isChecked();
    const QString sql = Deletion::searchSql(s);
    // Without a statement the panel stays open and the grid keeps its rows.
    if (sql.isEmpty())
        return;
    DataSet *ds = DmQuavik->SmpDsDeleteInfo;
    // The statement is changed while the dataset is closed. It stays there afterwards, so 刷新
    // repeats this search.
    ds->close();
    ds->setSql(sql);
    ds->open();
    // hideFind() empties the panel, so it runs only after a hit. Without one the entries stay for
    // correcting, while the grid already shows the empty result.
    if (!ds->isEmpty()) {
        hideFind();
        return;
    }
    DialogService::instance()->information(QStringLiteral("找不到匹配记录！"),
                                           DialogService::applicationTitle(), this);
    boxes.value(QStringLiteral("Waybill"))->setFocus();
}

// Moves the current row and leaves the set of rows as it is. The number, the consignee or both can
// be given; with neither, or with a closed dataset, nothing happens and no message appears.
void TDeleteSelect::locate()
{
    DataSet *ds = DmQuavik->SmpDsDeleteInfo;
    const QString num = EdtNumID->text();
    const QString consignee = EdtConsignee->text();
    if ((num.isEmpty() && consignee.isEmpty()) || !ds->isOpen())
        return;
    bool found = false;
    // PartialKey is passed only when the consignee is searched alone. With 123 and a name, one
    // call looks for a row with NumID 123 and that name; with 123 alone, only NumID counts.
    if (!num.isEmpty() && !consignee.isEmpty())
        found = ds->locate({QStringLiteral("NumID"), QStringLiteral("ConsigneeInfo")},
                           {num.toLongLong(), consignee});
    else if (!num.isEmpty())
        found = ds->locate(QStringLiteral("NumID"), num.toLongLong());
    else
        found = ds->locate(QStringLiteral("ConsigneeInfo"), consignee, DataSet::PartialKey);
    if (!found)
        DialogService::instance()->information(QStringLiteral("找不到匹配记录！"),
                                               DialogService::applicationTitle(), this);
}

// Asks before it acts, since the row is removed for good. The success message appears once
// purgeCurrent() has returned; an exception from it skips the message and goes out to the
// Guard::slot around this call.
void TDeleteSelect::purge()
{
    DataSet *ds = DmQuavik->SmpDsDeleteInfo;
    if (!ds->isOpen() || ds->isEmpty())
        return;
    const DialogService::Answer a = DialogService::instance()->message(
        QStringLiteral("真要删除这条记录吗？"), DialogService::applicationTitle(),
        DialogService::Icon::Warning, DialogService::Buttons::YesNo, this);
    if (a != DialogService::Answer::Yes)
        return;
    Deletion::purgeCurrent(*ds);
    DialogService::instance()->information(QStringLiteral("删除成功！"),
                                           DialogService::applicationTitle(), this);
}

// The rows come from the dataset and the columns from the grid, so the file follows the grid's
// columns and not the raw statement.
void TDeleteSelect::exportGrid()
{
    DataSet *ds = DmQuavik->SmpDsDeleteInfo;
    if (!ds->isOpen() || ds->isEmpty())
        return;
    DialogService::SaveRequest r;
    r.filter = QStringLiteral("Execl 文件(*.XLS)|*.XLS");
    r.defaultSuffix = QStringLiteral(".XLS");
    r.parent = this;
    const QString path = DialogService::instance()->saveFileName(r);
    // An empty path means that no file was chosen, so nothing is written.
    if (path.isEmpty())
        return;
    TDS2Excel exporter(ds, DbgEhBasic->exportColumns());
    // Only a failure is reported here, in the exporter's own words.
    if (!exporter.ExportToFile(path, QString(), true))
        DialogService::instance()->information(exporter.errorString(),
                                               DialogService::applicationTitle(), this);
}

TDeleteSelect *openDeleteSelect()
{
    return openChild<TDeleteSelect>(OpenMode::NonModal);
}
