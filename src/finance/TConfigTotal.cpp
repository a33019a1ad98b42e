/*
 * Totals confirmed consignments over a date range, grouped by a choice of three, and exports or
 * prints the result. A search loads the single rows into m_rows; regroup() condenses them into
 * m_list, which the grid shows. A change of grouping therefore works on the rows already loaded,
 * without a new query. The dates of the last search are kept in m_from and m_to, and export and
 * print use these instead of the date fields, which may have been edited since.
 */
#include "TConfigTotal.h"

#include "DS2Excel.h"
#include "DataSet.h"
#include "DatePicker.h"
#include "DialogService.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "GridFooter.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "MoneyDesk.h"
#include "MoneyFormat.h"
#include "ProjectGrid.h"
#include "Public.h"
#include "ReportPreview.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using MoneyTotals::GroupBy;

namespace
{

const QString kMoneyFormat = MoneyFormat::gridFormat();

} // namespace

TConfigTotal::TConfigTotal(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("TConfigTotal"));
    setWindowTitle(QStringLiteral("帐务分析"));
    QWidget *p = panel();

    m_rows = new DataSet(QStringLiteral("SmpDsConfirmed"), this);
    m_list = new DataSet(QStringLiteral("CdsConfigTotal"), this);
    // Filled with no lines, so the list is prepared before the grid is attached to it below.
    MoneyTotals::fill(*m_list, {});

    auto *dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("确收日期："), p));
    DpConfirmFrom = new DatePicker(p);
    DpConfirmFrom->setObjectName(QStringLiteral("DpConfirmFrom"));
    DpConfirmTo = new DatePicker(p);
    DpConfirmTo->setObjectName(QStringLiteral("DpConfirmTo"));
    dates->addWidget(DpConfirmFrom);
    dates->addWidget(new QLabel(QStringLiteral("至"), p));
    dates->addWidget(DpConfirmTo);
    dates->addStretch();

    auto *group = new QGroupBox(QStringLiteral("汇总方式"), p);
    group->setObjectName(QStringLiteral("RgGroup"));
    auto *groupRow = new QHBoxLayout(group);
    auto *choices = new QButtonGroup(this);
    // Each entry points to a member, so the loop can store its button there. The position in this
    // array, in ways and in the object name must agree: 1 is RgGroup1 and groups by cashier, which
    // groupBy() relies on.
    QRadioButton **radios[] = {&RgGroup0, &RgGroup1, &RgGroup2};
    const GroupBy ways[] = {GroupBy::Confirmer, GroupBy::Cashier, GroupBy::PayType};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QRadioButton(MoneyTotals::groupChoice(ways[i]), group);
        b->setObjectName(QStringLiteral("RgGroup%1").arg(i));
        choices->addButton(b, i);
        groupRow->addWidget(b);
        *radios[i] = b;
    }
    // Checked before the toggle signal is connected, so building the window does not start a
    // regrouping.
    RgGroup0->setChecked(true);

    bsSkinSpbtnFind = makeButton(p, QStringLiteral("bsSkinSpbtnFind"), QStringLiteral("查询"));
    bsSkinSpbtnExport = makeButton(p, QStringLiteral("bsSkinSpbtnExport"), QStringLiteral("导出"));
    bsSkinSpbtnPrint = makeButton(p, QStringLiteral("bsSkinSpbtnPrint"), QStringLiteral("打印"));
    bsSkinSpbtnExit = makeButton(p, QStringLiteral("bsSkinSpbtnExit"), QStringLiteral("退出"));

    DbgEhBasic = new ProjectGrid(p);
    DbgEhBasic->setObjectName(QStringLiteral("DbgEhBasic"));
    DbgEhBasic->setColumns({
        {MoneyTotals::kGroup, MoneyTotals::groupCaption(GroupBy::Confirmer), 90},
        {MoneyTotals::kCount, QStringLiteral("票数"), 40},
        {QStringLiteral("ArriveFreight"), QStringLiteral("到付运费"), 64, {}, kMoneyFormat},
        {QStringLiteral("ServiceCharge"), QStringLiteral("提送费"), 64, {}, kMoneyFormat},
        {QStringLiteral("TransferCost"), QStringLiteral("中转成本"), 64, {}, kMoneyFormat},
        {QStringLiteral("PickUpCost"), QStringLiteral("提货成本"), 64, {}, kMoneyFormat},
        {QStringLiteral("GetMoneyTotal"), QStringLiteral("收银合计"), 64, {}, kMoneyFormat},
        {QStringLiteral("Gain"), QStringLiteral("毛利"), 64, {}, kMoneyFormat},
    });
    DbgEhBasic->setDataSet(m_list);
    DbgEhBasic->footer()->setCell(0, GridFooter::Kind::Text, QStringLiteral("合计"));
    // Column 0 holds the word for the total; the columns after it, the count included, are summed.
    for (int c = 1; c < DbgEhBasic->gridColumnCount(); ++c)
        DbgEhBasic->footer()->setCell(c, GridFooter::Kind::Sum);
    DbgEhBasic->setFooterVisible(true);

    auto *top = new QHBoxLayout;
    auto *conditions = new QVBoxLayout;
    conditions->addLayout(dates);
    conditions->addWidget(group);
    top->addLayout(conditions, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addLayout(buttonRow({bsSkinSpbtnFind, bsSkinSpbtnExport}));
    buttons->addLayout(buttonRow({bsSkinSpbtnPrint, bsSkinSpbtnExit}));
    buttons->addStretch();
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(p);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(top);
    layout->addWidget(DbgEhBasic, 1);

    auto *entry = new FieldEntry(this);
    entry->install({DpConfirmFrom->lineEdit(), DpConfirmTo->lineEdit()});
    // Enter in the second date starts the search, as the find button does.
    entry->setEnterAction(DpConfirmTo->lineEdit(),
                          Guard::slot(this, [this] { bsSkinSpbtnFindClick(); }));

    connect(bsSkinSpbtnFind, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnFindClick(); }));
    connect(bsSkinSpbtnExport, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnExportClick(); }));
    connect(bsSkinSpbtnPrint, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnPrintClick(); }));
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, [this] { close(); });
    connect(choices, &QButtonGroup::idToggled, this, [this](int, bool on) {
        // One change of choice sends two signals, one for the button going off and one for the
        // button going on. Acting on the second alone regroups once.
        if (on)
            Guard::run(this, [this] { regroup(); });
    });

    // The month so far, by the server's clock: the range finance looks at most.
    const QString today = ServerTimeText().left(10);
    // The server's text is taken to begin with yyyy-MM-dd. Its first eight characters, yyyy-MM-,
    // followed by 01 give the first day of the month.
    DpConfirmFrom->setText(today.left(8) + QStringLiteral("01"));
    DpConfirmTo->setText(today);
}

TConfigTotal::~TConfigTotal() = default;

// The confirmer is also the answer when no button is checked, so there is always a valid grouping.
GroupBy TConfigTotal::groupBy() const
{
    if (RgGroup1->isChecked())
        return GroupBy::Cashier;
    if (RgGroup2->isChecked())
        return GroupBy::PayType;
    return GroupBy::Confirmer;
}

void TConfigTotal::info(const QString &text)
{
    DialogService::instance()->information(text, DialogService::applicationTitle(), this);
}

void TConfigTotal::bsSkinSpbtnFindClick()
{
    const QString from = DpConfirmFrom->text().trimmed();
    const QString to = DpConfirmTo->text().trimmed();
    const QString wrong = MoneyTotals::rangeError(from, to);
    // A range that is turned down changes nothing: the earlier rows and their dates stay, and the
    // cursor goes to the first date.
    if (!wrong.isEmpty()) {
        DialogService::instance()->warning(wrong, DialogService::applicationTitle(), this);
        DpConfirmFrom->lineEdit()->setFocus();
        return;
    }
    {
        // The inner block ends the busy indicator before the message about an empty result
        // appears.
        BusyIndicator busy;
        const Money::Query q = MoneyTotals::confirmed(CurrentUser::branch(), from, to);
        m_rows->close();
        m_rows->open(q.sql, q.params);
        // Stored only after the query has opened; if it throws, the dates of the failed search are
        // not taken over.
        m_from = from;
        m_to = to;
        regroup();
    }
    if (m_list->isEmpty())
        info(QStringLiteral("找不到匹配记录！"));
}

// Also sets the title of the first column, so that the heading and the groups under it change
// together. Before the first search m_rows is closed and the list is simply emptied.
void TConfigTotal::regroup()
{
    const GroupBy by = groupBy();
    DbgEhBasic->setColumnTitle(0, MoneyTotals::groupCaption(by));
    MoneyTotals::fill(*m_list, m_rows->isOpen() ? MoneyTotals::totals(*m_rows, by)
                                                : QList<MoneyTotals::Line>{});
}

void TConfigTotal::bsSkinSpbtnExportClick()
{
    if (m_list->isEmpty()) {
        info(QStringLiteral("没有可以导出的数据，请先查询！"));
        return;
    }
    DialogService::SaveRequest request;
    request.filter = QStringLiteral("Excel 文件(*.xls)|*.xls");
    request.defaultSuffix = QStringLiteral(".xls");
    request.defaultName = QStringLiteral("帐务分析");
    request.parent = this;
    const QString path = DialogService::instance()->saveFileName(request);
    // An empty path means no file was chosen, and the export ends without a message.
    if (path.isEmpty())
        return;
    // The columns come from the grid, so the first heading in the file is the one regroup() set
    // last.
    TDS2Excel exporter(m_list, DbgEhBasic->exportColumns());
    const QString title =
        QStringLiteral("帐务分析表 确收日期：") + MoneyTotals::periodText(m_from, m_to);
    if (!exporter.ExportToFile(path, title, true))
        DialogService::instance()->warning(exporter.errorString(),
                                           DialogService::applicationTitle(), this);
}

void TConfigTotal::bsSkinSpbtnPrintClick()
{
    if (m_list->isEmpty()) {
        info(QStringLiteral("没有可以打印的数据，请先查询！"));
        return;
    }
    const QString heading = MoneyDesk::sheetTitle(CurrentUser::branch(), CurrentUser::company());
    // The totals are worked out again from m_rows with the grouping now checked. This matches the
    // grid, as each change of grouping has already refilled it from the same rows.
    showReport(MoneyTotals::report(MoneyTotals::totals(*m_rows, groupBy()), groupBy(), m_from, m_to,
                                   heading, CurrentUser::name()),
               this);
}

TConfigTotal *openConfigTotal(MainHost *host)
{
    // Opened non-modal, so the other windows stay usable beside it.
    return openChild<TConfigTotal>(OpenMode::NonModal, host);
}
