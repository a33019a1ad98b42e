/*
 * Drives the TConfigTotal and TReckoning windows through their own widgets, over consignments that
 * each test inserts itself. A test seeds rows with addConfirmed or addBill, builds the window on
 * the fixture's host, fills in the conditions, clicks a button and then reads back the data set,
 * the grid footer, the scripted dialogs and the printed document. Database, user and dialogs are
 * reached through m_fx, which init makes anew and cleanup drops. Answers such as a save path have
 * to be queued before the click that asks for them, since the click runs to its end before the
 * test goes on.
 */
#include "CombinedSearch.h"
#include "DataSet.h"
#include "DatePicker.h"
#include "DmQuavik.h"
#include "Fixtures.h"
#include "GridFooter.h"
#include "ProjectGrid.h"
#include "ReportPreview.h"
#include "TConfigTotal.h"
#include "TReckoning.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Icon = DialogService::Icon;

// Lets an Icon travel in a QVariant, which the Icon columns of the data tables and QFETCH need.
// The macro has to stand at global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(DialogService::Icon)

namespace
{

// Adds a consignment that is already confirmed. GetMoneyMan packs two values as "who->how", for
// example "李->现金", and the window groups by either half. Amounts are handed on as text, so 0.1 is
// not rounded to a double here. The seven parameters share one type, so a swapped pair still
// compiles.
void addConfirmed(const char *addr, const char *confirmMan, const char *confirmDate,
                  const char *getMoneyMan, const char *arrive, const char *service,
                  const char *transfer)
{
    Fixtures::addConsignment({{"Addr", QString::fromUtf8(addr)},
                              {"PrintCount", 1},
                              {"ConfirmMan", QString::fromUtf8(confirmMan)},
                              {"ConfirmDate", QString::fromUtf8(confirmDate)},
                              {"GetMoneyMan", QString::fromUtf8(getMoneyMan)},
                              {"ArriveFreight", QString::fromUtf8(arrive)},
                              {"ServiceCharge", QString::fromUtf8(service)},
                              {"TransferCost", QString::fromUtf8(transfer)}});
}

// Adds an unconfirmed bill for the statement window. GoodsCount is fixed at 1, which
// reckoningShowsTheBillSearch relies on: its search condition asks for exactly that count.
void addBill(const char *addr, const char *consign, const char *input, const char *arrive,
             const char *foreordain)
{
    Fixtures::addConsignment({{"Addr", QString::fromUtf8(addr)},
                              {"Consign", QString::fromUtf8(consign)},
                              {"InputDate", QString::fromUtf8(input)},
                              {"ConsigneeInfo", QStringLiteral("张三/138")},
                              {"GoodsCount", 1},
                              {"ArriveFreight", QString::fromUtf8(arrive)},
                              {"ForeordainFreight", QString::fromUtf8(foreordain)}});
}

// Reads one field from top to bottom in the data set's own order, so comparing the result checks
// the sorting as well as the values.
QStringList column(const DataSet *ds, const QString &field)
{
    QStringList out;
    const int f = ds->fieldIndex(field);
    for (int r = 0; r < ds->rowCount(); ++r)
        out << ds->value(r, f).toString();
    return out;
}

// Finds the footer cell by field name, so the checks hold even if the grid's columns are
// rearranged.
QString footer(ProjectGrid *grid, const QString &field)
{
    return grid->footer()->text(grid->columnOfField(field));
}

// Clicks print and returns a copy of the document shown in the preview. If no ReportPreview comes
// up, the result is an empty document.
ReportDocument capturePrint(ScriptedDialogs &dialogs, QPushButton *print)
{
    ReportDocument doc;
    dialogs.setOnPreview([&doc](QWidget *w) {
        if (auto *preview = qobject_cast<ReportPreview *>(w))
            doc = preview->document();
    });
    print->click();
    // The callback writes to the local doc through a reference, so it must be gone before this
    // function returns. That works because the preview opens within click().
    dialogs.setOnPreview({});
    return doc;
}

} // namespace

// The two read-only money windows as the desk uses them: conditions
// checked, totals and statements shown with their footers, exported and printed.
class TestMoneyWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void configTotalGroupsAndRegroups();
    void configTotalRefusals_data();
    void configTotalRefusals();
    void configTotalExportsAndPrints();
    void reckoningStatement();
    void reckoningRefusals_data();
    void reckoningRefusals();
    void reckoningShowsTheBillSearch();

private:
    TConfigTotal *configTotal(const QString &from, const QString &to);
    TReckoning *reckoning();

    // Filled by init and empty between tests; the helpers below dereference it without a check, so
    // they may only run inside a test.
    std::unique_ptr<WindowFixture> m_fx;
    // Lives as long as the test object, not one test, so the exports use different file names. The
    // directory is removed with the object.
    QTemporaryDir m_dir;
};

// Qt Test calls init and cleanup around each data row too, so each refusal case starts from a new
// fixture. The statement test depends on this when it expects the numbers 1 and 2.
void TestMoneyWindows::init()
{
    QUAVIK_WINDOW_FIXTURE(m_fx);
}

void TestMoneyWindows::cleanup()
{
    m_fx.reset();
}

// Sets the range as typed text instead of a date value, so that impossible days such as 2026-02-30
// can reach the window's own check.
TConfigTotal *TestMoneyWindows::configTotal(const QString &from, const QString &to)
{
    auto *w = new TConfigTotal(&m_fx->host());
    w->DpConfirmFrom->setText(from);
    w->DpConfirmTo->setText(to);
    return w;
}

// The agents are set on the user before the window is built, because its agent box is expected to
// hold both of them straight away. Index 0 is then 顺丰.
TReckoning *TestMoneyWindows::reckoning()
{
    m_fx->user().ConsignList = {QStringLiteral("顺丰"), QStringLiteral("申通")};
    return new TReckoning(&m_fx->host());
}

void TestMoneyWindows::configTotalGroupsAndRegroups()
{
    // A row's total is freight plus service charge minus transfer cost: 0.1 + 0.2 - 0 = 0.3 here,
    // and 10 + 0 - 20.5 = -10.5 for the next row.
    addConfirmed("北京", "财务甲", "2026-03-01 08:00:00", "李->现金", "0.1", "0.2", "0");
    addConfirmed("北京", "财务乙", "2026-03-02 08:00:00", "王->挂帐", "10", "0", "20.5");
    // Belongs to another branch and must stay out. Were it counted, 财务甲 would rise by 18 and the
    // footer would show three consignments instead of two.
    addConfirmed("上海", "财务甲", "2026-03-02 08:00:00", "李->现金", "9", "9", "0");
    TConfigTotal *w = configTotal(QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31"));
    w->bsSkinSpbtnFind->click();
    QVERIFY(m_fx->dialogs().messages().isEmpty());
    QCOMPARE(w->DbgEhBasic->columnTitle(0), QStringLiteral("确收员"));
    QCOMPARE(column(w->totals(), MoneyTotals::kGroup), (QStringList{"财务乙", "财务甲"}));
    // The footer adds up the groups' counts, one consignment each. It would also read 2 if it
    // counted groups, but the amount below does depend on the rows.
    QCOMPARE(footer(w->DbgEhBasic, MoneyTotals::kCount), QStringLiteral("2"));
    // -10.5 + 0.3 = -10.2, with no trace of binary rounding from 0.1 + 0.2. Regrouping must leave
    // this sum as it is.
    QCOMPARE(footer(w->DbgEhBasic, QStringLiteral("GetMoneyTotal")), QStringLiteral("-10.2"));

    // Another grouping totals the same rows again, without a new search.
    w->RgGroup1->click();
    QCOMPARE(w->DbgEhBasic->columnTitle(0), QStringLiteral("收银员"));
    QCOMPARE(column(w->totals(), MoneyTotals::kGroup), (QStringList{"李", "王"}));
    w->RgGroup2->click();
    QCOMPARE(w->DbgEhBasic->columnTitle(0), QStringLiteral("付款方式"));
    QCOMPARE(column(w->totals(), MoneyTotals::kGroup), (QStringList{"挂帐", "现金"}));
    // The order follows the groups above: 挂帐 holds the second row and 现金 the first, so the
    // negative total comes first.
    QCOMPARE(column(w->totals(), QStringLiteral("GetMoneyTotal")), (QStringList{"-10.5", "0.3"}));
    QCOMPARE(footer(w->DbgEhBasic, QStringLiteral("GetMoneyTotal")), QStringLiteral("-10.2"));
}

// Each row names a button, the two dates typed, and the one message expected with its icon. Wrong
// input warns, while a lack of data merely informs.
void TestMoneyWindows::configTotalRefusals_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Icon>("icon");

    QTest::newRow("reversed range") << "bsSkinSpbtnFind"
                                    << "2026-04-01"
                                    << "2026-03-01"
                                    << "开始日期不能晚于结束日期！" << Icon::Warning;
    // The end date is left empty, so the message can only come from the impossible start day and
    // not from comparing the two dates.
    QTest::newRow("no such day") << "bsSkinSpbtnFind"
                                 << "2026-02-30"
                                 << ""
                                 << "开始日期不对，请按“年-月-日”填写，例如 2026-01-31！"
                                 << Icon::Warning;
    QTest::newRow("nothing confirmed") << "bsSkinSpbtnFind"
                                       << "2026-05-01"
                                       << "2026-05-31"
                                       << "找不到匹配记录！" << Icon::Information;
    QTest::newRow("export before a search")
        << "bsSkinSpbtnExport"
        << ""
        << ""
        << "没有可以导出的数据，请先查询！" << Icon::Information;
    QTest::newRow("print before a search") << "bsSkinSpbtnPrint"
                                           << ""
                                           << ""
                                           << "没有可以打印的数据，请先查询！" << Icon::Information;
}

void TestMoneyWindows::configTotalRefusals()
{
    QFETCH(QString, button);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, text);
    QFETCH(Icon, icon);
    // One confirmed row is present in each case, so a refusal comes from the conditions or from
    // the missing search, not from an empty table.
    addConfirmed("北京", "财务甲", "2026-03-01 08:00:00", "李->现金", "1", "1", "0");
    TConfigTotal *w = configTotal(from, to);
    // The button is looked up by its object name, which lets one body cover search, export and
    // print.
    w->findChild<QPushButton *>(button)->click();
    QCOMPARE(m_fx->dialogs().texts(), QStringList{text});
    QCOMPARE(m_fx->dialogs().lastMessage().caption, DialogService::applicationTitle());
    QCOMPARE(m_fx->dialogs().lastMessage().icon, icon);
    // A refusal must leave nothing behind: no totals loaded, no preview opened and no save dialog
    // shown.
    QVERIFY(w->totals()->isEmpty());
    QVERIFY(m_fx->dialogs().previews().isEmpty());
    QVERIFY(m_fx->dialogs().saves().isEmpty());
}

void TestMoneyWindows::configTotalExportsAndPrints()
{
    addConfirmed("北京", "财务甲", "2026-03-01 08:00:00", "李->现金", "0.1", "0.2", "0");
    // The last second of the end day. It counts only if the range covers that whole day, and the
    // printed total of 0.3 + 0.3 = 0.60 shows that it does.
    addConfirmed("北京", "财务甲", "2026-03-31 23:59:59", "李->现金", "0.2", "0.1", "0");
    TConfigTotal *w = configTotal(QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31"));
    w->bsSkinSpbtnFind->click();

    const QString path = m_dir.filePath(QStringLiteral("totals.xls"));
    m_fx->dialogs().queueSavePath(path);
    w->bsSkinSpbtnExport->click();
    QVERIFY(m_fx->dialogs().messages().isEmpty());
    QCOMPARE(m_fx->dialogs().saves().size(), 1);
    QCOMPARE(m_fx->dialogs().saves().first().defaultName, QStringLiteral("帐务分析"));
    QVERIFY(QFileInfo(path).size() > 0);

    // The print follows the grouping shown and the range last searched.
    w->RgGroup1->click();
    // Changed after the search and not searched again. The printed range must still start on
    // 2026-03-01, the date the totals were made with.
    w->DpConfirmFrom->setText(QStringLiteral("2026-01-01"));
    const ReportDocument doc = capturePrint(m_fx->dialogs(), w->bsSkinSpbtnPrint);
    QCOMPARE(doc.pageCount(), 1);
    const ReportPage &page = doc.pages.first();
    for (const char *text : {"帐务分析表", "确收日期：2026-03-01 至 2026-03-31", "按收银员汇总",
                             "李", "0.60", "制表人：测试员"})
        QVERIFY2(page.contains(QString::fromUtf8(text)), text);
}

void TestMoneyWindows::reckoningStatement()
{
    // What is owed is arrival freight minus prepaid freight, so this bill gives 0.1 - 0.2 = -0.1
    // and the next one 0.2 - 0 = 0.2.
    addBill("北京", "顺丰", "2026-03-01 08:00:00", "0.1", "0.2");
    addBill("北京", "顺丰", "2026-03-31 23:59:59", "0.2", "0");
    addBill("北京", "申通", "2026-03-05 08:00:00", "5", "0");
    // The first moment after the range. Together with the bill at 23:59:59 it pins the upper
    // bound: the end day is included and the next midnight is not.
    addBill("北京", "顺丰", "2026-04-01 00:00:00", "7", "0");
    TReckoning *w = reckoning();
    QCOMPARE(w->CbxConsign->count(), 2);
    // No agent is preselected, so the user has to choose one before a search can succeed.
    QVERIFY(w->CbxConsign->currentText().isEmpty());
    w->CbxConsign->setCurrentIndex(0);
    w->DpInputFrom->setText(QStringLiteral("2026-03-01"));
    w->DpInputTo->setText(QStringLiteral("2026-03-31"));
    w->bsSkinSpbtnFind->click();
    QVERIFY(m_fx->dialogs().messages().isEmpty());
    // The window shows the data module's own data set and not a copy, which is what lets another
    // search fill the same list later.
    QCOMPARE(w->bills(), m_fx->dm().SmpDsReckoning);
    QCOMPARE(column(w->bills(), QStringLiteral("NumID")), (QStringList{"1", "2"}));
    // Under NumID the footer shows how many bills there are. The sum of the numbers, 1 + 2, would
    // be 3.
    QCOMPARE(footer(w->DbgEhBasic, QStringLiteral("NumID")), QStringLiteral("2"));
    // -0.1 + 0.2 = 0.1. The grid shows one decimal place where the printed statement shows two,
    // hence 0.10 further down.
    QCOMPARE(footer(w->DbgEhBasic, QStringLiteral("AccountPayable")), QStringLiteral("0.1"));
    QCOMPARE(footer(w->DbgEhBasic, QStringLiteral("ArriveFreight")), QStringLiteral("0.3"));

    const QString path = m_dir.filePath(QStringLiteral("statement.xls"));
    m_fx->dialogs().queueSavePath(path);
    w->bsSkinSpbtnExport->click();
    QVERIFY(m_fx->dialogs().messages().isEmpty());
    QCOMPARE(m_fx->dialogs().saves().first().defaultName, QStringLiteral("顺丰对帐单"));
    QVERIFY(QFileInfo(path).size() > 0);

    const ReportDocument doc = capturePrint(m_fx->dialogs(), w->bsSkinSpbtnPrint);
    QCOMPARE(doc.pageCount(), 1);
    const ReportPage &page = doc.pages.first();
    for (const char *text : {"对帐单", "代理：顺丰", "期间：2026-03-01 至 2026-03-31", "张三",
                             "-0.10", "0.20", "2票", "0.10", "第1页 共1页"})
        QVERIFY2(page.contains(QString::fromUtf8(text)), text);
}

void TestMoneyWindows::reckoningRefusals_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Icon>("icon");

    // A single space, not an empty text: a blank agent counts as none chosen.
    QTest::newRow("no agent") << "bsSkinSpbtnFind"
                              << " "
                              << "2026-03-01"
                              << "请选择代理！" << Icon::Warning;
    // A real day written with slashes. Only the form with hyphens is accepted.
    QTest::newRow("bad day") << "bsSkinSpbtnFind"
                             << "顺丰"
                             << "2026/03/01"
                             << "开始日期不对，请按“年-月-日”填写，例如 2026-01-31！"
                             << Icon::Warning;
    // This agent is not in the user's list either. The box takes typed text, so the search itself
    // has to come back empty.
    QTest::newRow("agent without consignments") << "bsSkinSpbtnFind"
                                                << "圆通"
                                                << "2026-03-01"
                                                << "找不到匹配记录！" << Icon::Information;
    QTest::newRow("print before a search") << "bsSkinSpbtnPrint"
                                           << "顺丰"
                                           << "2026-03-01"
                                           << "没有可以打印的数据，请先查询！" << Icon::Information;
    QTest::newRow("export before a search")
        << "bsSkinSpbtnExport"
        << "顺丰"
        << "2026-03-01"
        << "没有可以导出的数据，请先查询！" << Icon::Information;
}

void TestMoneyWindows::reckoningRefusals()
{
    QFETCH(QString, button);
    QFETCH(QString, agent);
    QFETCH(QString, from);
    QFETCH(QString, text);
    QFETCH(Icon, icon);
    // Matches the agent and dates of the print and export cases, so those are refused for want of
    // a search and not for want of bills.
    addBill("北京", "顺丰", "2026-03-01 08:00:00", "1", "0");
    TReckoning *w = reckoning();
    w->CbxConsign->setEditText(agent);
    w->DpInputFrom->setText(from);
    w->DpInputTo->setText(QStringLiteral("2026-03-31"));
    w->findChild<QPushButton *>(button)->click();
    QCOMPARE(m_fx->dialogs().texts(), QStringList{text});
    QCOMPARE(m_fx->dialogs().lastMessage().caption, DialogService::applicationTitle());
    QCOMPARE(m_fx->dialogs().lastMessage().icon, icon);
    QVERIFY(w->bills()->isEmpty());
    QVERIFY(m_fx->dialogs().previews().isEmpty());
    QVERIFY(m_fx->dialogs().saves().isEmpty());
}

void TestMoneyWindows::reckoningShowsTheBillSearch()
{
    addBill("北京", "顺丰", "2026-03-02 08:00:00", "3", "1");
    addBill("北京", "申通", "2026-03-04 08:00:00", "2", "5");
    TReckoning *w = reckoning();
    w->CbxConsign->setCurrentIndex(0);
    // Empty dates set no bound, so the agent alone decides and one bill is found.
    w->DpInputFrom->setText(QString());
    w->DpInputTo->setText(QString());
    w->bsSkinSpbtnFind->click();
    QCOMPARE(w->bills()->rowCount(), 1);
    // The combined search loads the list with its own condition and opens this window.
    QVERIFY(CombinedSearch::runBillSearch(*m_fx->dm().SmpDsReckoning,
                                          QStringLiteral(" and GoodsCount = 1"), 2));
    // Both bills are listed now: (3 - 1) + (2 - 5) = -1. The footer has followed a load that did
    // not go through the window's own search button.
    QCOMPARE(footer(w->DbgEhBasic, QStringLiteral("AccountPayable")), QStringLiteral("-1.0"));
    const ReportDocument doc = capturePrint(m_fx->dialogs(), w->bsSkinSpbtnPrint);
    const ReportPage &page = doc.pages.first();
    // The agent box still says 顺丰 and the dates are empty, so agents and period have to come from
    // the bills listed: both agents, and the first and last input day.
    QVERIFY(page.contains(QStringLiteral("代理：申通、顺丰")));
    QVERIFY(page.contains(QStringLiteral("期间：2026-03-02 至 2026-03-04")));
    QVERIFY(page.contains(QStringLiteral("-1.00")));
}

QTEST_MAIN(TestMoneyWindows)
#include "tst_moneywindows_db.moc"
