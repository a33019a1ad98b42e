/*
 * Records the money taken at the counter and shows what the logged-in cashier took on a day. On
 * the first tab a search by driver and delivery day fills a grid and a number list; recording
 * works from the number list, not from the grid, and asks before it writes. The second tab loads
 * one day's takings, totals them by payment type and prints the hand-in sheet from the same rows.
 * A successful recording reloads the takings, so the second tab follows the first. Messages of
 * both tabs go through the number list page.
 */
#include "TMoneyAffirm.h"

#include "DataSet.h"
#include "DatePicker.h"
#include "DialogService.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "GridFindDialog.h"
#include "GridFooter.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "Money.h"
#include "MoneyDesk.h"
#include "MoneyFormat.h"
#include "NumberList.h"
#include "NumberListPage.h"
#include "ProjectGrid.h"
#include "Public.h"
#include "ReportPreview.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace
{

// Heads both kinds of refusal: numbers of another branch, found before recording, and lines that
// Money::recordMoney() turns down.
const QString kRefusedCaption = QStringLiteral("以下记录不能收银：");
const QString kNoneFound = QStringLiteral("没有找到匹配记录！");

// Common set-up for the grids of both tabs. The parent owns the grid; the dataset is passed in and
// belongs to the window. Column 0 has to be the number, as the count is placed there by index.
ProjectGrid *moneyGrid(QWidget *parent, const QString &name, DataSet *ds,
                       const QList<GridColumn> &columns)
{
    auto *g = new ProjectGrid(parent);
    g->setObjectName(name);
    g->setColumns(columns);
    g->setDataSet(ds);
    // The count under the numbers, the sums under the amounts.
    g->footer()->setCell(0, GridFooter::Kind::Count);
    // Amount columns are recognised by their display format, so only those made with money() are
    // summed. In both grids of this window these are columns 2 to 5.
    for (int c = 0; c < columns.size(); ++c)
        if (columns.at(c).displayFormat == MoneyFormat::gridFormat())
            g->footer()->setCell(c, GridFooter::Kind::Sum);
    g->setFooterVisible(true);
    GridFindDialog::attach(g);
    return g;
}

// Gives the column the format that moneyGrid() looks for when it sets the footer sums; changing it
// here alone would lose them.
GridColumn money(const QString &field, const QString &title)
{
    return {field, title, 64, Qt::AlignRight | Qt::AlignVCenter, MoneyFormat::gridFormat()};
}

} // namespace

// Builds the two tabs, connects the buttons and finally fills in the day and loads the takings.
// Several members are only shortcuts to widgets made by the number list page, so the page must
// exist before they are set.
TMoneyAffirm::TMoneyAffirm(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("TMoneyAffirm"));
    setWindowTitle(QStringLiteral("柜台收银"));

    bsSkinPageControl = new QTabWidget(panel());
    bsSkinPageControl->setObjectName(QStringLiteral("bsSkinPageControl"));
    auto *outer = new QVBoxLayout(panel());
    outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(bsSkinPageControl);

    // --- the money drivers bring back ---
    auto *driverTab = new QWidget;
    driverTab->setObjectName(QStringLiteral("bsSkinTabDriver"));
    // The tab widget takes over the page, which was created without a parent.
    bsSkinPageControl->addTab(driverTab, QStringLiteral("司机交款"));
    auto *findRow = new QHBoxLayout;
    findRow->addWidget(makeLabel(driverTab, QString(), QStringLiteral("司机")));
    EdtMotorman = new QLineEdit(driverTab);
    EdtMotorman->setObjectName(QStringLiteral("EdtMotorman"));
    EdtMotorman->setToolTip(QStringLiteral("不填则查找当天所有司机的记录"));
    findRow->addWidget(EdtMotorman, 1);
    findRow->addWidget(makeLabel(driverTab, QString(), QStringLiteral("配送日期")));
    DtpDeliverDate = makeDatePicker(driverTab, QStringLiteral("DtpDeliverDate"),
                                    QStringLiteral("EdtDeliverDate"));
    EdtDeliverDate = DtpDeliverDate->lineEdit();
    findRow->addWidget(DtpDeliverDate);
    bsSkinSpbtnFind =
        makeButton(driverTab, QStringLiteral("bsSkinSpbtnFind"), QStringLiteral("查找"));
    findRow->addWidget(bsSkinSpbtnFind);

    // The three texts are the action button's object name, its caption and the prompt for an empty
    // list. The page creates the number list and the action, clear and exit buttons, which the
    // lines below only borrow.
    page = new NumberListPage({QStringLiteral("bsSkinSpbtnRecord"), QStringLiteral("收银"),
                               QStringLiteral("请输入要收银的编号！")},
                              driverTab);
    numberList = page->numberList();
    // The entries come from Money::payTypeText() because recording turns the chosen text back into
    // a type with Money::payTypeOf(). Wording written out here could stop matching.
    CbxPayType = page->form().combo(QStringLiteral("CbxPayType"), QStringLiteral("付款方式"),
                                    {Money::payTypeText(Money::PayType::Cash),
                                     Money::payTypeText(Money::PayType::Cheque),
                                     Money::payTypeText(Money::PayType::OnAccount)},
                                    false);
    // Index 0 is cash, the first entry above, so cash is recorded unless the cashier picks
    // something else.
    CbxPayType->setCurrentIndex(0);
    bsSkinSpbtnRecord = page->actionButton();
    bsSkinSpbtnClear = page->clearButton();
    bsSkinSpbtnExit = page->exitButton();
    page->setFixedWidth(190);

    CdsAwaitingMoney = new DataSet(QStringLiteral("CdsAwaitingMoney"), this);
    MoneyDesk::prepare(*CdsAwaitingMoney);
    DbgEhAwaiting = moneyGrid(driverTab, QStringLiteral("DbgEhAwaiting"), CdsAwaitingMoney,
                              {{QStringLiteral("NumID"), QStringLiteral("编号"), 56},
                               {QStringLiteral("Motorman"), QStringLiteral("司机"), 56},
                               money(MoneyDesk::kGetMoneyTotal, QStringLiteral("收银合计")),
                               money(QStringLiteral("ArriveFreight"), QStringLiteral("到付运费")),
                               money(QStringLiteral("ServiceCharge"), QStringLiteral("提送货费")),
                               money(QStringLiteral("TransferCost"), QStringLiteral("中转成本")),
                               {QStringLiteral("ConsigneeInfo"), QStringLiteral("收货人"), 110},
                               {QStringLiteral("DeliverDate"), QStringLiteral("配送时间"), 120}});

    auto *driverLayout = new QVBoxLayout(driverTab);
    driverLayout->addLayout(findRow);
    auto *body = new QHBoxLayout;
    body->addWidget(page);
    body->addWidget(DbgEhAwaiting, 1);
    driverLayout->addLayout(body, 1);

    // --- the cashier's takings ---
    auto *takingsTab = new QWidget;
    takingsTab->setObjectName(QStringLiteral("bsSkinTabTakings"));
    bsSkinPageControl->addTab(takingsTab, QStringLiteral("当日交款"));
    auto *takingsRow = new QHBoxLayout;
    takingsRow->addWidget(makeLabel(takingsTab, QString(), QStringLiteral("收银员")));
    // A label, not an input: the takings query uses the logged-in user's name, so another
    // cashier's takings can't be chosen here.
    LaCashier = makeLabel(takingsTab, QString(), CurrentUser::name());
    LaCashier->setObjectName(QStringLiteral("LaCashier"));
    LaCashier->setMinimumWidth(70);
    takingsRow->addWidget(LaCashier);
    takingsRow->addWidget(makeLabel(takingsTab, QString(), QStringLiteral("收银日期")));
    DtpTakingDate = makeDatePicker(takingsTab, QStringLiteral("DtpTakingDate"),
                                   QStringLiteral("EdtTakingDate"));
    EdtTakingDate = DtpTakingDate->lineEdit();
    takingsRow->addWidget(DtpTakingDate);
    bsSkinSpbtnTakings =
        makeButton(takingsTab, QStringLiteral("bsSkinSpbtnTakings"), QStringLiteral("查询"));
    bsSkinSpbtnPrint =
        makeButton(takingsTab, QStringLiteral("bsSkinSpbtnPrint"), QStringLiteral("打印交款单"));
    // The page's exit button sits on the driver tab, so this tab needs one of its own.
    bsSkinSpbtnExit2 =
        makeButton(takingsTab, QStringLiteral("bsSkinSpbtnExit2"), QStringLiteral("退出"));
    takingsRow->addWidget(bsSkinSpbtnTakings);
    takingsRow->addWidget(bsSkinSpbtnPrint);
    takingsRow->addStretch();
    takingsRow->addWidget(bsSkinSpbtnExit2);

    CdsMoneyAffirm = new DataSet(QStringLiteral("CdsMoneyAffirm"), this);
    MoneyDesk::prepare(*CdsMoneyAffirm);
    DbgEhTakings = moneyGrid(takingsTab, QStringLiteral("DbgEhTakings"), CdsMoneyAffirm,
                             {{QStringLiteral("NumID"), QStringLiteral("编号"), 56},
                              {MoneyDesk::kPayTypeText, QStringLiteral("付款方式"), 56},
                              money(MoneyDesk::kGetMoneyTotal, QStringLiteral("收银合计")),
                              money(QStringLiteral("ArriveFreight"), QStringLiteral("到付运费")),
                              money(QStringLiteral("ServiceCharge"), QStringLiteral("提送货费")),
                              money(QStringLiteral("TransferCost"), QStringLiteral("中转成本")),
                              {QStringLiteral("Consign"), QStringLiteral("发货代理"), 70},
                              {QStringLiteral("ConsigneeInfo"), QStringLiteral("收货人"), 110},
                              {QStringLiteral("GetMoneyDate"), QStringLiteral("收银时间"), 120}});
    LaTotals = makeLabel(takingsTab, QString(), QString());
    LaTotals->setObjectName(QStringLiteral("LaTotals"));
    LaTotals->setWordWrap(true);
    QFont bold = LaTotals->font();
    bold.setBold(true);
    LaTotals->setFont(bold);
    LaTotals->setStyleSheet(QStringLiteral("color: #c00000;"));

    auto *takingsLayout = new QVBoxLayout(takingsTab);
    takingsLayout->addLayout(takingsRow);
    takingsLayout->addWidget(DbgEhTakings, 1);
    takingsLayout->addWidget(LaTotals);

    auto *entry = new FieldEntry(this);
    entry->install({EdtMotorman, EdtDeliverDate});
    // Each tab gets its own group, which keeps the takings date out of the order of the driver
    // tab's fields.
    auto *entry2 = new FieldEntry(takingsTab);
    entry2->install({EdtTakingDate});

    connect(bsSkinSpbtnFind, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnFindClick(); }));
    connect(bsSkinSpbtnRecord, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnRecordClick(); }));
    connect(bsSkinSpbtnClear, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnClearClick(); }));
    connect(bsSkinSpbtnTakings, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnTakingsClick(); }));
    connect(bsSkinSpbtnPrint, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnPrintClick(); }));
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, &QWidget::close);
    connect(bsSkinSpbtnExit2, &QPushButton::clicked, this, &QWidget::close);
    // Closes the search result when the page is cleared, so the grid doesn't go on showing rows
    // whose numbers have left the list.
    connect(page, &NumberListPage::cleared, CdsAwaitingMoney, &DataSet::close);

    // Comes last because it writes to the date boxes and loads the takings, which needs the
    // dataset and the totals label.
    Guard::run(this, [this] {
        // The lists count by the server's days.
        const QString today = ServerTimeText().left(10);
        // Ten characters are the length of a date such as 2024-05-17, so the time after it is cut
        // off. Both boxes start on the same day.
        EdtDeliverDate->setText(today);
        EdtTakingDate->setText(today);
        // Only the takings are loaded at opening; the driver tab stays empty until the cashier
        // searches.
        bsSkinSpbtnTakingsClick();
    });
}

// Searches the branch's consignments still awaiting money and puts their numbers in the list,
// ready to record. The list is what gets recorded: a number taken out of it is left alone even
// though the grid still shows its row.
void TMoneyAffirm::bsSkinSpbtnFindClick()
{
    const Money::Query q = Money::awaitingMoney(CurrentUser::branch(), EdtMotorman->text(),
                                                EdtDeliverDate->text().trimmed());
    CdsAwaitingMoney->open(q.sql, q.params);
    // Emptied before the check for no match, so a failed search can't leave the previous driver's
    // numbers ready to record. The list itself is cleared, not the page, whose cleared signal
    // would close the dataset just opened.
    numberList->clear();
    if (CdsAwaitingMoney->isEmpty()) {
        page->info(kNoneFound);
        return;
    }
    const int id = CdsAwaitingMoney->fieldIndex(QStringLiteral("NumID"));
    // Follows the row order, so after a search the list and the grid read the same from top to
    // bottom.
    for (int row = 0; row < CdsAwaitingMoney->rowCount(); ++row)
        numberList->appendNumber(CdsAwaitingMoney->value(row, id).toLongLong());
}

// Checks the payment type, the numbers and the branch, then asks, and only then records. Each
// check returns before Money::recordMoney(), so stopping at any of them records nothing.
void TMoneyAffirm::bsSkinSpbtnRecordClick()
{
    // The text is turned back into a type here; one that matches no type gives no value, and the
    // cashier is sent back to the box.
    const std::optional<Money::PayType> type = Money::payTypeOf(CbxPayType->currentText());
    if (!type) {
        page->info(QStringLiteral("请选择付款方式！"));
        CbxPayType->setFocus();
        return;
    }
    const std::optional<QList<qint64>> ids = page->readNumbers();
    if (!ids)
        return;
    // A single foreign number holds up the whole list. The list is not cleared, so the cashier can
    // remove that number and try again.
    const QStringList foreign = MoneyDesk::otherBranchLines(*ids, CurrentUser::branch());
    if (!foreign.isEmpty()) {
        page->showLines(foreign, kRefusedCaption);
        return;
    }
    // Money is recorded at one click for a whole list: the cashier sees what
    // each number brings and the total first, and says yes.
    {
        // Read only for the question and gone at the end of this block, before anything is
        // written. The numbers are looked up afresh because they may have been typed and need not
        // be in the search result.
        DataSet rows;
        MoneyDesk::prepare(rows);
        const Money::Query q = Money::numbered(CurrentUser::branch(), *ids);
        rows.open(q.sql, q.params);
        // Gets the ids as well as the rows found, so the question is built from what was entered
        // and not only from what was found.
        if (!page->ask(MoneyDesk::recordQuestion(rows, *ids, Money::payTypeText(*type))))
            return;
    }
    const Money::Result r = Money::recordMoney(*ids, *type, CurrentUser::name());
    switch (r.status) {
    // None of the numbers was found, so the page is cleared, unlike after a refusal, where the
    // list is kept for correcting.
    case Money::Result::NoneFound:
        page->info(kNoneFound);
        page->clear();
        return;
    case Money::Result::Refused:
        // Nothing was recorded: the cashier takes the refused lines out and records again.
        page->showLines(r.refusedLines, kRefusedCaption);
        return;
    case Money::Result::NotAllowed:
        page->info(r.message);
        return;
    case Money::Result::Done:
        break;
    }
    page->clear();
    // Counts the consignments reported as changed, not the numbers entered.
    page->info(QStringLiteral("收银成功！共%1票。").arg(r.changed.size()));
    // Reloads the day in the takings box, which need not be today: with an earlier day entered,
    // the money just recorded does not show up there.
    bsSkinSpbtnTakingsClick();
    if (MainHost *main = host())
        main->refreshResult();
}

// Leaves the work to the page; its cleared signal then closes the search result as well.
void TMoneyAffirm::bsSkinSpbtnClearClick()
{
    page->clear();
}

// Loads what the logged-in user took at this branch on one day. The day is required, unlike the
// driver in the search, and a blank one leaves the takings shown before untouched.
void TMoneyAffirm::bsSkinSpbtnTakingsClick()
{
    if (EdtTakingDate->text().trimmed().isEmpty()) {
        page->info(QStringLiteral("请填写收银日期！"));
        EdtTakingDate->setFocus();
        return;
    }
    // Kept for the hand-in sheet, so the printed day is that of the rows loaded, even if the box
    // is edited afterwards without a new query.
    m_takingDay = EdtTakingDate->text().trimmed();
    const Money::Query q = Money::takings(CurrentUser::branch(), CurrentUser::name(), m_takingDay);
    CdsMoneyAffirm->open(q.sql, q.params);
    // Added up from the rows now in the grid, so the label can't differ from what is listed.
    LaTotals->setText(MoneyDesk::totalsText(Money::totalsByPayType(*CdsMoneyAffirm)));
}

// Prints the takings as last loaded, without querying again. After a change of date the cashier
// has to query first, or the sheet still shows the earlier day.
void TMoneyAffirm::bsSkinSpbtnPrintClick()
{
    if (!CdsMoneyAffirm->isOpen() || CdsMoneyAffirm->isEmpty()) {
        page->info(kNoneFound);
        return;
    }
    const QString title = MoneyDesk::sheetTitle(CurrentUser::branch(), CurrentUser::company());
    showReport(MoneyDesk::handInSheet(*CdsMoneyAffirm, title, CurrentUser::name(), m_takingDay),
               this);
}

TMoneyAffirm *openMoneyAffirm(MainHost *host)
{
    return openChild<TMoneyAffirm>(OpenMode::NonModal, host);
}
