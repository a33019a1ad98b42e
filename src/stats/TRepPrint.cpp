/*
 * Collects consignment lines from one of two sources into a single in-memory list, then shows,
 * prints or exports that list. The find action either copies the result held by the query window
 * or queries the branch's consignments for a range of input days; both paths end in
 * CombinedReport::fill(). Along with the lines it sets m_source, a text saying where they came
 * from, which heads the printed report and the Excel sheet. Printing and exporting read only these
 * two members, so a source or date changed after the last find has no effect on them.
 */
#include "TRepPrint.h"

#include "CombinedReport.h"
#include "Consignment.h"
#include "DS2Excel.h"
#include "DataSet.h"
#include "DatePicker.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "GridFooter.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "MoneyDesk.h"
#include "MoneyFormat.h"
#include "MoneyTotals.h"
#include "ProjectGrid.h"
#include "Public.h"
#include "ReportPreview.h"
#include "Sql.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{

const QString kMoneyFormat = MoneyFormat::gridFormat();

} // namespace

TRepPrint::TRepPrint(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("TRepPrint"));
    setWindowTitle(QStringLiteral("综合报表"));
    QWidget *p = panel();

    m_list = new DataSet(QStringLiteral("CdsRepPrint"), this);
    // The fields are created before the grid is bound, so the list exists with all its columns
    // while it is still empty. Each find refills this object rather than replacing it.
    m_list->createInMemory(CombinedReport::fields());

    RbResult = new QRadioButton(QStringLiteral("当前查询结果"), p);
    RbResult->setObjectName(QStringLiteral("RbResult"));
    RbRange = new QRadioButton(QStringLiteral("按录入日期："), p);
    RbRange->setObjectName(QStringLiteral("RbRange"));
    // The group keeps the two sources exclusive, so testing RbResult alone is enough to decide
    // between them in the find action.
    auto *source = new QButtonGroup(this);
    source->addButton(RbResult);
    source->addButton(RbRange);
    DpInputFrom = makeDatePicker(p, QStringLiteral("DpInputFrom"), QStringLiteral("EdtInputFrom"));
    DpInputTo = makeDatePicker(p, QStringLiteral("DpInputTo"), QStringLiteral("EdtInputTo"));
    for (DatePicker *d : {DpInputFrom, DpInputTo})
        d->setMaximumWidth(140);
    // The result list when the query window holds one, else the range.
    const bool hasResult =
        DmQuavik && DmQuavik->SmpDsGoodsInfo->isOpen() && !DmQuavik->SmpDsGoodsInfo->isEmpty();
    (hasResult ? RbResult : RbRange)->setChecked(true);

    bsSkinSpbtnFind = makeButton(p, QStringLiteral("bsSkinSpbtnFind"), QStringLiteral("查询"));
    bsSkinSpbtnPrint = makeButton(p, QStringLiteral("bsSkinSpbtnPrint"), QStringLiteral("打印"));
    bsSkinSpbtnExport = makeButton(p, QStringLiteral("bsSkinSpbtnExport"), QStringLiteral("导出"));
    bsSkinSpbtnExit = makeButton(p, QStringLiteral("bsSkinSpbtnExit"), QStringLiteral("退出"));

    DbgEhRepPrint = new ProjectGrid(p);
    DbgEhRepPrint->setObjectName(QStringLiteral("DbgEhRepPrint"));
    // The footer below addresses some of these columns by position: 0 for the caption, 2 for the
    // count of lines and 4 as the first one summed. Inserting or moving a column among the first
    // five means adjusting those numbers.
    DbgEhRepPrint->setColumns({
        {QStringLiteral("Consign"), QStringLiteral("代理名称"), 80},
        {CombinedReport::kInputDay, QStringLiteral("录入日期"), 75},
        {QStringLiteral("NumID"), QStringLiteral("编号"), 50},
        {QStringLiteral("Waybill"), QStringLiteral("运单号"), 80},
        {QStringLiteral("GoodsCount"), QStringLiteral("件数"), 40},
        {QStringLiteral("GoodsWeight"), QStringLiteral("重量"), 64, {}, kMoneyFormat},
        {QStringLiteral("ServiceCharge"), QStringLiteral("提送费"), 56, {}, kMoneyFormat},
        {QStringLiteral("ArriveFreight"), QStringLiteral("到付费"), 56, {}, kMoneyFormat},
        {QStringLiteral("ForeordainFreight"), QStringLiteral("预付费"), 56, {}, kMoneyFormat},
        {QStringLiteral("TransferCost"), QStringLiteral("中转成本"), 56, {}, kMoneyFormat},
        {QStringLiteral("PickUpCost"), QStringLiteral("提货成本"), 56, {}, kMoneyFormat},
        {Consignment::kGetMoneyTotal, QStringLiteral("收银合计"), 60, {}, kMoneyFormat},
        {Consignment::kGain, QStringLiteral("毛利"), 56, {}, kMoneyFormat},
        {CombinedReport::kConsigneeName, QStringLiteral("收货人"), 80},
        {QStringLiteral("FactDirection"), QStringLiteral("实际去向"), 60},
    });
    DbgEhRepPrint->setDataSet(m_list);
    GridFooter *footer = DbgEhRepPrint->footer();
    footer->setCell(0, GridFooter::Kind::Text, QStringLiteral("合计"));
    footer->setCell(2, GridFooter::Kind::Count);
    // The end is looked up by field, so a numeric column added before the gain is summed without a
    // change here. With the columns above the loop runs from 4, the pieces, to 12, the gain; the
    // consignee and direction columns after it stay without a total.
    for (int c = 4; c <= DbgEhRepPrint->columnOfField(Consignment::kGain); ++c)
        footer->setCell(c, GridFooter::Kind::Sum);
    DbgEhRepPrint->setFooterVisible(true);

    auto *conditions = new QHBoxLayout;
    conditions->addWidget(RbResult);
    conditions->addSpacing(12);
    conditions->addWidget(RbRange);
    conditions->addWidget(DpInputFrom);
    conditions->addWidget(new QLabel(QStringLiteral("至"), p));
    conditions->addWidget(DpInputTo);
    conditions->addStretch();
    auto *buttons =
        buttonRow({bsSkinSpbtnFind, bsSkinSpbtnPrint, bsSkinSpbtnExport, bsSkinSpbtnExit});
    // A stretch in front of the buttons pushes them to the right edge.
    buttons->insertStretch(0);
    auto *layout = new QVBoxLayout(p);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(conditions);
    layout->addLayout(buttons);
    layout->addWidget(DbgEhRepPrint, 1);

    auto *entry = new FieldEntry(this);
    entry->install({DpInputFrom->lineEdit(), DpInputTo->lineEdit()});
    // Enter in the end date starts the find with whichever source is chosen; if the date was
    // typed, that is the range already.
    entry->setEnterAction(DpInputTo->lineEdit(),
                          Guard::slot(this, [this] { bsSkinSpbtnFindClick(); }));

    connect(bsSkinSpbtnFind, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnFindClick(); }));
    connect(bsSkinSpbtnPrint, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnPrintClick(); }));
    connect(bsSkinSpbtnExport, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnExportClick(); }));
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, [this] { close(); });
    // Typing a day chooses the range.
    for (DatePicker *d : {DpInputFrom, DpInputTo})
        connect(d->lineEdit(), &QLineEdit::textEdited, RbRange,
                [this] { RbRange->setChecked(true); });

    const QString today = ServerTimeText().left(10);
    // QLineEdit emits textEdited for typing only, not for text set by the program. Filling in
    // today's date here therefore leaves the source chosen above as it is.
    DpInputFrom->setText(today);
    DpInputTo->setText(today);
}

TRepPrint::~TRepPrint() = default;

void TRepPrint::info(const QString &text)
{
    DialogService::instance()->information(text, DialogService::applicationTitle(), this);
}

// Refills m_list from the chosen source and sets m_source to match. Each refusal returns before
// either is changed, so the lines shown and the text describing them keep belonging together.
void TRepPrint::bsSkinSpbtnFindClick()
{
    DialogService *dialogs = DialogService::instance();
    if (RbResult->isChecked()) {
        // The data module may not exist, and its result may never have been opened; both cases get
        // the same request to run the query first. An open but empty result passes and ends in the
        // message that nothing matched.
        DataSet *result = DmQuavik ? DmQuavik->SmpDsGoodsInfo : nullptr;
        if (!result || !result->isOpen()) {
            info(QStringLiteral("请先执行查询！"));
            return;
        }
        // Pending edits of the result's row are not the consignment's yet.
        if (result->state() == DataSet::Edit || result->state() == DataSet::Insert)
            result->cancel();
        // Must follow the cancel above, as the values are taken from the result set as it stands
        // at this moment.
        CombinedReport::fill(*m_list, *result);
        m_source = QStringLiteral("当前查询结果");
    } else {
        const QString from = DpInputFrom->text().trimmed();
        const QString to = DpInputTo->text().trimmed();
        QString wrong = MoneyTotals::rangeError(from, to);
        // rangeError() does not settle the case of a missing date, so it is tested here: this
        // report needs both ends. A message from rangeError() takes precedence, since the test
        // runs only if there was none.
        if (wrong.isEmpty() && (from.isEmpty() || to.isEmpty()))
            wrong = QStringLiteral("请填写开始日期和结束日期！");
        if (!wrong.isEmpty()) {
            dialogs->warning(wrong, DialogService::applicationTitle(), this);
            DpInputFrom->lineEdit()->setFocus();
            return;
        }
        // Lives until the end of this branch, so it is gone before the message about an empty list
        // can open.
        BusyIndicator busy;
        const Money::Query q = CombinedReport::statement(CurrentUser::branch(), from, to);
        // A set for this query only; its lines are copied to m_list and it ends with the branch.
        // The object after it works on the connection this set uses and has to be in place before
        // open() runs the statement. The argument false makes QSqlDatabase::database() return that
        // connection without trying to open it.
        DataSet rows;
        // The combined report covers a whole period.
        LongStatement longer(QSqlDatabase::database(rows.connectionName(), false));
        // The branch and dates were given to statement(), which returns the text and its
        // parameters separately; both have to be passed on together.
        rows.open(q.sql, q.params);
        CombinedReport::fill(*m_list, rows);
        m_source = QStringLiteral("录入日期：") + MoneyTotals::periodText(from, to);
    }
    // Shared by both sources, since the widths depend on the lines just filled in.
    DbgEhRepPrint->fitColumns();
    if (m_list->isEmpty())
        info(QStringLiteral("找不到匹配记录！"));
}

void TRepPrint::bsSkinSpbtnPrintClick()
{
    // The test looks at the list itself, so it covers both a window in which nothing was searched
    // yet and a search without matches.
    if (m_list->isEmpty()) {
        info(QStringLiteral("没有可以打印的数据，请先查询！"));
        return;
    }
    CombinedReport::Heading heading;
    heading.branchTitle = MoneyDesk::sheetTitle(CurrentUser::branch(), CurrentUser::company());
    // Uses the text stored by the last find instead of the radio buttons, which may have been
    // switched since.
    heading.source = m_source;
    heading.userName = CurrentUser::name();
    showReport(CombinedReport::report(*m_list, heading), this);
}

void TRepPrint::bsSkinSpbtnExportClick()
{
    // The right is asked for at each click and before anything else, so a user without it gets
    // this answer even while the list is empty, and no file dialog opens.
    if (!HasRight(CurrentUser::id(), QStringLiteral("RepPrintExport"))) {
        info(QStringLiteral("你好！你还没有开通这个权限！"));
        return;
    }
    if (m_list->isEmpty()) {
        info(QStringLiteral("没有可以导出的数据，请先查询！"));
        return;
    }
    DialogService::SaveRequest request;
    request.filter = QStringLiteral("Excel 文件(*.xls)|*.xls");
    request.defaultSuffix = QStringLiteral(".xls");
    request.defaultName = QStringLiteral("综合报表");
    request.parent = this;
    const QString path = DialogService::instance()->saveFileName(request);
    if (path.isEmpty())
        return;
    // Every column of the lines, more than the print has room for.
    TDS2Excel exporter(m_list, CombinedReport::exportColumns());
    // m_source makes the title say what the lines cover, for instance the input days of the range
    // that was searched.
    if (!exporter.ExportToFile(path, QStringLiteral("综合报表 ") + m_source, true))
        DialogService::instance()->warning(exporter.errorString(),
                                           DialogService::applicationTitle(), this);
}

TRepPrint *openRepPrint(MainHost *host)
{
    return openChild<TRepPrint>(OpenMode::NonModal, host);
}
