/*
 * Lets the user search one agent's consignments over a range of entry dates, then export the rows
 * or preview them as a printed statement. The search, the export and the print all work on one
 * shared data set, which code outside this window may also fill. The window therefore remembers
 * the agent and days of its own search and forgets them when rows arrive from elsewhere, so a
 * sheet is never headed with conditions that did not select its rows. Export and print need an
 * open, non-empty list; the search validates its conditions before it touches the list.
 */
#include "TReckoning.h"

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

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// Amounts and weights with the one place the database keeps.
const QString kMoneyFormat = MoneyFormat::gridFormat();

} // namespace

TReckoning::TReckoning(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("TReckoning"));
    setWindowTitle(QStringLiteral("帐单查询"));
    QWidget *p = panel();

    // The data module's list is used when the module exists, so rows loaded through it show up
    // here. Otherwise the window makes an empty list of its own, which it owns as parent.
    m_list =
        DmQuavik ? DmQuavik->SmpDsReckoning : new DataSet(QStringLiteral("SmpDsReckoning"), this);

    CbxConsign = new QComboBox(p);
    CbxConsign->setObjectName(QStringLiteral("CbxConsign"));
    CbxConsign->setEditable(true);
    // Typed text can be searched for as it stands, without becoming a new entry in the drop-down.
    CbxConsign->setInsertPolicy(QComboBox::NoInsert);
    CbxConsign->setMinimumWidth(160);
    CbxConsign->addItems(CurrentUser::agents());
    // Qt selects the first item when items are added to an empty combo box. Undoing that leaves
    // the agent blank, so the search asks for one instead of quietly using the first.
    CbxConsign->setCurrentIndex(-1);
    CbxConsign->clearEditText();
    DpInputFrom = new DatePicker(p);
    DpInputFrom->setObjectName(QStringLiteral("DpInputFrom"));
    DpInputTo = new DatePicker(p);
    DpInputTo->setObjectName(QStringLiteral("DpInputTo"));

    bsSkinSpbtnFind = makeButton(p, QStringLiteral("bsSkinSpbtnFind"), QStringLiteral("查询"));
    bsSkinSpbtnExport = makeButton(p, QStringLiteral("bsSkinSpbtnExport"), QStringLiteral("导出"));
    bsSkinSpbtnPrint = makeButton(p, QStringLiteral("bsSkinSpbtnPrint"), QStringLiteral("打印"));
    bsSkinSpbtnExit = makeButton(p, QStringLiteral("bsSkinSpbtnExit"), QStringLiteral("退出"));

    DbgEhBasic = new ProjectGrid(p);
    DbgEhBasic->setObjectName(QStringLiteral("DbgEhBasic"));
    // The amounts before the consignee, whose text is long: the balance
    // stays in view without scrolling.
    DbgEhBasic->setColumns({
        {QStringLiteral("NumID"), QStringLiteral("编号"), 50},
        {QStringLiteral("InputDate"), QStringLiteral("录入日期"), 75},
        {QStringLiteral("Waybill"), QStringLiteral("运单号"), 80},
        {QStringLiteral("GoodsCount"), QStringLiteral("件数"), 40},
        {QStringLiteral("GoodsWeight"), QStringLiteral("重量"), 50, {}, kMoneyFormat},
        {QStringLiteral("ArriveFreight"), QStringLiteral("到付运费"), 64, {}, kMoneyFormat},
        {QStringLiteral("ForeordainFreight"), QStringLiteral("预付运费"), 64, {}, kMoneyFormat},
        {QStringLiteral("AccountPayable"), QStringLiteral("差额"), 64, {}, kMoneyFormat},
        {QStringLiteral("ConsigneeInfo"), QStringLiteral("收货人信息"), 110},
        {QStringLiteral("BillID"), QStringLiteral("分单号"), 60},
        {QStringLiteral("Consign"), QStringLiteral("代理"), 80},
    });
    DbgEhBasic->setDataSet(m_list);
    // The count sits under the first column, while the sums find their column by field name, so
    // the amount columns can be reordered above without touching the footer.
    GridFooter *footer = DbgEhBasic->footer();
    footer->setCell(0, GridFooter::Kind::Count);
    for (const char *f :
         {"GoodsCount", "GoodsWeight", "ArriveFreight", "ForeordainFreight", "AccountPayable"})
        footer->setCell(DbgEhBasic->columnOfField(QLatin1String(f)), GridFooter::Kind::Sum);
    DbgEhBasic->setFooterVisible(true);

    auto *conditions = new QHBoxLayout;
    conditions->addWidget(new QLabel(QStringLiteral("代理："), p));
    conditions->addWidget(CbxConsign, 1);
    conditions->addSpacing(12);
    conditions->addWidget(new QLabel(QStringLiteral("录入日期："), p));
    conditions->addWidget(DpInputFrom);
    conditions->addWidget(new QLabel(QStringLiteral("至"), p));
    conditions->addWidget(DpInputTo);
    auto *layout = new QVBoxLayout(p);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(conditions);
    auto *buttons =
        buttonRow({bsSkinSpbtnFind, bsSkinSpbtnExport, bsSkinSpbtnPrint, bsSkinSpbtnExit});
    buttons->insertStretch(0);
    layout->addLayout(buttons);
    layout->addWidget(DbgEhBasic, 1);

    auto *entry = new FieldEntry(this);
    entry->install({CbxConsign, DpInputFrom->lineEdit(), DpInputTo->lineEdit()});
    // Enter in the last condition starts the search, so the three conditions can be filled and run
    // from the keyboard.
    entry->setEnterAction(DpInputTo->lineEdit(),
                          Guard::slot(this, [this] { bsSkinSpbtnFindClick(); }));

    connect(bsSkinSpbtnFind, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnFindClick(); }));
    connect(bsSkinSpbtnExport, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnExportClick(); }));
    connect(bsSkinSpbtnPrint, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnPrintClick(); }));
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, [this] { close(); });
    // Rows the combined search loads are headed by their own agents and days.
    connect(m_list, &DataSet::loaded, this, [this] {
        // The signal also fires for this window's own load. The flag tells the two apart: only a
        // load started elsewhere clears the remembered conditions.
        if (!m_loading)
            m_searched = {};
    });
    // The shared list can outlive this window, so its rows are released on closing.
    connect(this, &FormBase::closed, this, [this] { m_list->close(); });

    // The month so far, by the server's clock: a statement usually covers one.
    const QString today = ServerTimeText().left(10);
    // The first eight characters keep the year, the month and both dashes: 2024-05-17 gives
    // 2024-05- and, with 01 added, 2024-05-01.
    DpInputFrom->setText(today.left(8) + QStringLiteral("01"));
    DpInputTo->setText(today);
}

TReckoning::~TReckoning() = default;

void TReckoning::info(const QString &text)
{
    DialogService::instance()->information(text, DialogService::applicationTitle(), this);
}

// Checks the agent first and the range second, stopping at the first problem with the focus on the
// box to correct. An empty result is not an error: the conditions are remembered all the same and
// the user is told that nothing matched.
void TReckoning::bsSkinSpbtnFindClick()
{
    const QString agent = CbxConsign->currentText().trimmed();
    const QString from = DpInputFrom->text().trimmed();
    const QString to = DpInputTo->text().trimmed();
    DialogService *dialogs = DialogService::instance();
    if (agent.isEmpty()) {
        dialogs->warning(QStringLiteral("请选择代理！"), DialogService::applicationTitle(), this);
        CbxConsign->setFocus();
        return;
    }
    // An empty text means that the range is acceptable; any other text is shown as the warning.
    const QString wrong = MoneyTotals::rangeError(from, to);
    if (!wrong.isEmpty()) {
        dialogs->warning(wrong, DialogService::applicationTitle(), this);
        DpInputFrom->lineEdit()->setFocus();
        return;
    }
    {
        // The inner block ends the busy state before the message about an empty result can open.
        BusyIndicator busy;
        // Forgotten before the load, so that a load that fails leaves no heading from the previous
        // search behind.
        m_searched = {};
        m_loading = true;
        try {
            AgentStatement::load(*m_list, CurrentUser::branch(), agent, from, to);
        } catch (...) {
            // The flag must be reset on failure too. Left set, it would make later loads from
            // elsewhere look like this window's own, and their rows would keep a wrong heading.
            // The exception goes on to the Guard wrapper around the click.
            m_loading = false;
            throw;
        }
        m_loading = false;
        // Remembered only after a successful load, and from the values actually searched for, so
        // editing the boxes afterwards does not change the heading of the rows shown.
        m_searched.agent = agent;
        m_searched.from = from;
        m_searched.to = to;
    }
    if (m_list->isEmpty())
        info(QStringLiteral("找不到匹配记录！"));
}

void TReckoning::bsSkinSpbtnExportClick()
{
    if (!m_list->isOpen() || m_list->isEmpty()) {
        info(QStringLiteral("没有可以导出的数据，请先查询！"));
        return;
    }
    DialogService::SaveRequest request;
    request.filter = QStringLiteral("Excel 文件(*.xls)|*.xls");
    request.defaultSuffix = QStringLiteral(".xls");
    // The agent goes in front of the suggested file name only when this window's search supplied
    // the rows; rows loaded elsewhere get the plain name.
    request.defaultName = m_searched.agent.isEmpty() ? QStringLiteral("对帐单")
                                                     : m_searched.agent + QStringLiteral("对帐单");
    request.parent = this;
    const QString path = DialogService::instance()->saveFileName(request);
    // No path means that no file was chosen, so the export ends without a message.
    if (path.isEmpty())
        return;
    // The columns come from the grid, so the sheet follows the grid's layout.
    TDS2Excel exporter(m_list, DbgEhBasic->exportColumns());
    if (!exporter.ExportToFile(path, QStringLiteral("对帐单"), true))
        DialogService::instance()->warning(exporter.errorString(),
                                           DialogService::applicationTitle(), this);
}

void TReckoning::bsSkinSpbtnPrintClick()
{
    if (!m_list->isOpen() || m_list->isEmpty()) {
        info(QStringLiteral("没有可以打印的数据，请先查询！"));
        return;
    }
    // A copy, so the branch title and user name added for this print do not end up in the
    // remembered search. For rows loaded elsewhere the agent and days stay blank.
    AgentStatement::Heading heading = m_searched;
    heading.branchTitle = MoneyDesk::sheetTitle(CurrentUser::branch(), CurrentUser::company());
    heading.userName = CurrentUser::name();
    showReport(AgentStatement::statement(*m_list, heading), this);
}

TReckoning *openReckoning(MainHost *host)
{
    return openChild<TReckoning>(OpenMode::NonModal, host);
}
