/*
 * Counts the branch's consignments per exception category within a date range and lists those of
 * the chosen category. An analysis reads dates and limits into a Scope, saves the limits for the
 * user, counts, and keeps the scope in m_scope, which later category choices reuse. The in-memory
 * category set has one row per entry of Exceptions::categories(), in the same order, so a row
 * number is also an index into that list. m_analysed and m_filling hold back the scroll handler
 * before the first analysis and while the rows are being rewritten. The resulting list can be
 * exported or handed to the TNavigation window.
 */
#include "TAbnormityTrack.h"

#include "CombinedSearch.h"
#include "DS2Excel.h"
#include "DataSet.h"
#include "DatePicker.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "FormBuilder.h"
#include "GridFooter.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "ProjectGrid.h"
#include "Public.h"
#include "TNavigation.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

namespace
{

// Total has no value until the first analysis; the constructor fills only the other two fields.
const QList<DataField> kCategoryFields = {{QStringLiteral("Category")},
                                          {QStringLiteral("Description")},
                                          {QStringLiteral("Total"), QMetaType::Int}};

// How far back the range starts when the window opens.
constexpr int kDefaultRangeDays = 90;

// Whose limits they are: the login, unique among the users, else the name.
QString settingsUser()
{
    // Reading and saving the limits both take their key from here, so they meet under the same
    // user. The name is used when there is no login object or its login is empty.
    if (LoginInfo && !LoginInfo->LoginName.isEmpty())
        return LoginInfo->LoginName;
    return CurrentUser::name();
}

} // namespace

TAbnormityTrack::TAbnormityTrack(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("TAbnormityTrack"));
    setWindowTitle(QStringLiteral("异常分析"));
    m_categories = new DataSet(QStringLiteral("CdsAbnormity"), this);
    m_categories->createInMemory(kCategoryFields);
    m_list = new DataSet(QStringLiteral("SmpDsAbnormityTrack"), this);

    auto *outer = new QVBoxLayout(panel());
    auto *top = new QHBoxLayout;
    top->addWidget(makeLabel(panel(), QString(), QStringLiteral("录单日期")));
    DtpDateFrom =
        makeDatePicker(panel(), QStringLiteral("DtpDateFrom"), QStringLiteral("EdtDateFrom"));
    DtpDateTo = makeDatePicker(panel(), QStringLiteral("DtpDateTo"), QStringLiteral("EdtDateTo"));
    top->addWidget(DtpDateFrom);
    top->addWidget(makeLabel(panel(), QString(), QStringLiteral("至")));
    top->addWidget(DtpDateTo);
    bsSkinSpbtnStat =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnStat"), QStringLiteral("分析"));
    bsSkinSpbtnExport =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnExport"), QStringLiteral("导出"));
    bsSkinSpbtnLocate =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnLocate"), QStringLiteral("定位"));
    bsSkinSpbtnExit =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnExit"), QStringLiteral("退出"));
    top->addStretch();
    for (QPushButton *b : {bsSkinSpbtnStat, bsSkinSpbtnExport, bsSkinSpbtnLocate, bsSkinSpbtnExit})
        top->addWidget(b);
    outer->addLayout(top);

    // The limits: one box per limited category, three to a row.
    auto *limitsBox = new QGroupBox(QStringLiteral("异常条件（按用户保存）"), panel());
    auto *grid = new QGridLayout(limitsBox);
    const Exceptions::Thresholds saved = Exceptions::readThresholds(settingsUser());
    for (Exceptions::Category c : Exceptions::categories()) {
        // Exceptions::limit gives a pointer to the member of Thresholds that holds this category's
        // limit, or null for a category without one, which gets no box.
        int Exceptions::Thresholds::*member = Exceptions::limit(c);
        if (!member)
            continue;
        auto *box = new QSpinBox(limitsBox);
        box->setObjectName(QStringLiteral("SpnLimit") + QString::number(int(c)));
        // The range has to be set before the value: a QSpinBox starts with 0 to 99 and would cut a
        // larger saved limit. A saved value outside the range is moved to the nearest end.
        box->setRange(Exceptions::kMinLimit, Exceptions::kMaxLimit);
        box->setValue(saved.*member);
        // Each limit takes two grid columns, the label and its box. The fifth one has place 4 and
        // so goes to row 1, columns 2 and 3.
        const int place = int(limitBoxes.size());
        grid->addWidget(
            new QLabel(Exceptions::name(c) + QLatin1Char(' ') + Exceptions::limitCaption(c),
                       limitsBox),
            place / 3, (place % 3) * 2);
        grid->addWidget(box, place / 3, (place % 3) * 2 + 1);
        // Both lists grow together; limits() relies on the box and its category having the same
        // index.
        limitBoxes.append(box);
        m_limited.append(c);
    }
    outer->addWidget(limitsBox);

    DbgEhCategory = new ProjectGrid(panel());
    DbgEhCategory->setObjectName(QStringLiteral("DbgEhCategory"));
    DbgEhCategory->setColumns({{QStringLiteral("Category"), QStringLiteral("异常类别"), 90},
                               {QStringLiteral("Description"), QStringLiteral("说明"), 200},
                               {QStringLiteral("Total"), QStringLiteral("票数"), 50}});
    DbgEhCategory->setDataSet(m_categories);

    DbgEhBasic = new ProjectGrid(panel());
    DbgEhBasic->setObjectName(QStringLiteral("DbgEhBasic"));
    const QList<GridColumn> columns = {
        {QStringLiteral("NumID"), QStringLiteral("编号"), 60},
        {QStringLiteral("InputDate"), QStringLiteral("录入日期"), 120},
        {QStringLiteral("Consign"), QStringLiteral("发货代理"), 80},
        {QStringLiteral("Waybill"), QStringLiteral("主单号"), 90},
        {QStringLiteral("BillID"), QStringLiteral("分单号"), 80},
        {QStringLiteral("ConsigneeInfo"), QStringLiteral("收货人信息"), 150},
        {QStringLiteral("GoodsCount"), QStringLiteral("件数"), 40},
        {QStringLiteral("ArrivedCount"), QStringLiteral("实到件数"), 50},
        {QStringLiteral("ArrivedDate"), QStringLiteral("到货日期"), 120},
        {QStringLiteral("DeliverDate"), QStringLiteral("出库日期"), 120},
        {QStringLiteral("Motorman"), QStringLiteral("司机"), 60},
        {QStringLiteral("PrintCount"), QStringLiteral("打印次数"), 50},
        {QStringLiteral("GetMoneyMan"), QStringLiteral("收银人"), 80},
        {QStringLiteral("GetMoneyDate"), QStringLiteral("收银日期"), 120},
        {QStringLiteral("ConfirmMan"), QStringLiteral("确收人"), 60},
        {QStringLiteral("Remark"), QStringLiteral("备注"), 150}};
    DbgEhBasic->setColumns(columns);
    DbgEhBasic->setDataSet(m_list);
    // Footer cells are addressed by column position: 0 is NumID and 6 is GoodsCount. Inserting or
    // moving a column above means changing these numbers.
    DbgEhBasic->footer()->setCell(0, GridFooter::Kind::Count);
    DbgEhBasic->footer()->setCell(6, GridFooter::Kind::Sum);
    DbgEhBasic->setFooterVisible(true);

    auto *split = new QSplitter(Qt::Vertical, panel());
    split->addWidget(DbgEhCategory);
    split->addWidget(DbgEhBasic);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    outer->addWidget(split, 1);

    // The day comes from the server's clock, whose text starts with the date in its first ten
    // characters, so a wrong clock on the desk does not shift the range.
    const QDate today = QDate::fromString(ServerTimeText().left(10), QStringLiteral("yyyy-MM-dd"));
    DtpDateFrom->setText(today.addDays(-kDefaultRangeDays).toString(QStringLiteral("yyyy-MM-dd")));
    DtpDateTo->setText(today.toString(QStringLiteral("yyyy-MM-dd")));
    // The rows are added in the order of categories(), which the analysis and the scroll handler
    // depend on. The scroll signal is connected only further down, so filling does not call the
    // handler.
    m_categories->disableControls();
    for (Exceptions::Category c : Exceptions::categories()) {
        m_categories->append();
        m_categories->setValue(QStringLiteral("Category"), Exceptions::name(c));
        m_categories->setValue(QStringLiteral("Description"), Exceptions::description(c, saved));
        m_categories->post();
    }
    m_categories->first();
    m_categories->enableControls();

    connect(bsSkinSpbtnStat, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnStatClick(); }));
    connect(bsSkinSpbtnExport, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnExportClick(); }));
    connect(bsSkinSpbtnLocate, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnLocateClick(); }));
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, &QWidget::close);
    connect(m_categories, &DataSet::afterScroll, this,
            Guard::slot(this, [this] { categoryChosen(); }));
}

TAbnormityTrack::~TAbnormityTrack() = default;

void TAbnormityTrack::info(const QString &text)
{
    DialogService::instance()->information(text, DialogService::applicationTitle(), this);
}

// Reads the boxes back through the same member pointers that filled them. Limits without a box
// keep the initial values of Thresholds.
Exceptions::Thresholds TAbnormityTrack::limits() const
{
    Exceptions::Thresholds t;
    for (int i = 0; i < m_limited.size(); ++i)
        t.*(Exceptions::limit(m_limited.at(i))) = limitBoxes.at(i)->value();
    return t;
}

// Fills *scope only when it returns true. On false the user has already been told why, so callers
// just stop.
bool TAbnormityTrack::readScope(Exceptions::Scope *scope)
{
    // An empty field is valid and leaves that end of the range open. Other text is cut to ten
    // characters, which drops a time part, and is written back in one fixed form.
    const auto dayOf = [](DatePicker *p, QString *out) {
        const QString text = p->text().trimmed();
        if (text.isEmpty()) {
            out->clear();
            return true;
        }
        const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            return false;
        *out = d.toString(QStringLiteral("yyyy-MM-dd"));
        return true;
    };
    Exceptions::Scope s;
    if (!dayOf(DtpDateFrom, &s.from) || !dayOf(DtpDateTo, &s.to)) {
        info(QStringLiteral("日期格式不正确，请按“年-月-日”输入！"));
        return false;
    }
    // Comparing as text works because both days are in the year-month-day form with fixed width,
    // where text order equals date order. Equal days pass and give a range of one day.
    if (!s.from.isEmpty() && !s.to.isEmpty() && s.from > s.to) {
        info(QStringLiteral("开始日期不能晚于结束日期！"));
        return false;
    }
    s.addr = CurrentUser::branch();
    s.limits = limits();
    // Kept in the scope so that the counts and the lists opened later refer to the same day, even
    // if the window stays open past midnight.
    s.today = QDate::fromString(ServerTimeText().left(10), QStringLiteral("yyyy-MM-dd"));
    *scope = s;
    return true;
}

void TAbnormityTrack::bsSkinSpbtnStatClick()
{
    Exceptions::Scope scope;
    if (!readScope(&scope))
        return;
    Exceptions::saveThresholds(settingsUser(), scope.limits);
    // The counts are collected in a local list first. If one of them throws, m_scope, m_counts and
    // m_analysed still describe the previous analysis.
    QList<int> counts;
    for (Exceptions::Category c : Exceptions::categories())
        counts.append(Exceptions::count(c, scope));
    m_scope = scope;
    m_counts = counts;
    m_analysed = true;
    // Remembered because the loop below moves through the rows. With no current row, -1 becomes 0
    // and the first category is taken.
    const int current = qMax(0, m_categories->currentRow());
    // Each moveTo below may signal a scroll, and without this flag categoryChosen would open a
    // list for every row passed.
    m_filling = true;
    m_categories->disableControls();
    for (int i = 0; i < counts.size(); ++i) {
        m_categories->moveTo(i);
        m_categories->edit();
        m_categories->setValue(
            QStringLiteral("Description"),
            Exceptions::description(Exceptions::categories().at(i), scope.limits));
        m_categories->setValue(QStringLiteral("Total"), counts.at(i));
        m_categories->post();
    }
    m_categories->moveTo(current);
    m_categories->enableControls();
    m_filling = false;
    // Called directly, since the handler was held back while the row was restored.
    showCategory(Exceptions::categories().at(current));
}

void TAbnormityTrack::categoryChosen()
{
    // Before the first analysis there is no scope to list with, so moving through the categories
    // does nothing.
    if (m_filling || !m_analysed)
        return;
    const int row = m_categories->currentRow();
    if (row >= 0 && row < Exceptions::categories().size())
        showCategory(Exceptions::categories().at(row));
}

void TAbnormityTrack::showCategory(Exceptions::Category c)
{
    // A call before any analysis runs one first. If the dates are refused, m_analysed stays false
    // and nothing is opened.
    if (!m_analysed) {
        bsSkinSpbtnStatClick();
        if (!m_analysed)
            return;
    }
    // Uses the stored scope and not the boxes, so the list agrees with the counts on screen even
    // when dates or limits have been changed since.
    Exceptions::open(*m_list, c, m_scope);
}

void TAbnormityTrack::bsSkinSpbtnExportClick()
{
    if (!m_list->isOpen() || m_list->isEmpty()) {
        info(QStringLiteral("没有可以导出的数据！"));
        return;
    }
    DialogService::SaveRequest request;
    request.filter = QStringLiteral("Execl 文件(*.XLS)|*.XLS");
    request.defaultSuffix = QStringLiteral(".XLS");
    request.defaultName = QStringLiteral("异常分析");
    request.parent = this;
    const QString path = DialogService::instance()->saveFileName(request);
    // An empty path means the dialog was cancelled, so the export ends without a message.
    if (path.isEmpty())
        return;
    TDS2Excel exporter(m_list, DbgEhBasic->exportColumns());
    if (!exporter.ExportToFile(path, QString(), true))
        info(exporter.errorString());
}

void TAbnormityTrack::bsSkinSpbtnLocateClick()
{
    if (!m_list->isOpen() || m_list->isEmpty() || !DmQuavik) {
        info(QStringLiteral("没有可以定位的数据！"));
        return;
    }
    // Taken from the selected row now, to select the same consignment in the other window at the
    // end.
    const qint64 current = m_list->value(QStringLiteral("NumID")).toLongLong();
    QList<qint64> ids;
    // Values are read by row and field index, so the list need not be moved, and the field is
    // looked up only once.
    for (int row = 0, field = m_list->fieldIndex(QStringLiteral("NumID")); row < m_list->rowCount();
         ++row)
        ids.append(m_list->value(row, field).toLongLong());

    // An open window is reused. The goods set is touched only once a window exists, so a failed
    // opening leaves its rows as they were.
    TNavigation *query = windowRef<TNavigation>().get();
    if (!query)
        query = openNavigation(host());
    if (!query)
        return;
    // This set belongs to DmQuavik and not to this window; reopening it replaces the rows of the
    // previous search.
    DataSet &goods = *DmQuavik->SmpDsGoodsInfo;
    CombinedSearch::reopen(goods, CombinedSearch::goodsSearchSql(CurrentUser::branch(),
                                                                 Exceptions::numbersFilter(ids)));
    // The totals of the rows now listed, as the search shows them.
    CombinedSearch::TotalsLine totals{};
    // The rows must all be loaded before the loop, which runs up to rowCount. Controls are off so
    // that the grid does not follow every step.
    goods.fetchAll();
    goods.disableControls();
    for (int row = 0; row < goods.rowCount(); ++row) {
        goods.moveTo(row);
        const CombinedSearch::TotalsLine share = CombinedSearch::rowTotals(goods);
        // Adds the current row's share slot by slot: rows with 3 and 5 in one slot give 8 there.
        // With no rows the totals stay at zero.
        for (size_t i = 0; i < totals.size(); ++i)
            totals[i] += share[i];
    }
    goods.first();
    goods.enableControls();
    // Moves from the first row to the consignment that was selected in this window.
    goods.locate(QStringLiteral("NumID"), current);
    query->setTotals(totals.data());
    query->showGrid(!goods.isEmpty());
    bringToFront(query);
}

TAbnormityTrack *openAbnormityTrack(MainHost *host)
{
    return openChild<TAbnormityTrack>(OpenMode::NonModal, host);
}
