/*
 * Adds consignments around a fixed end day and checks which customers LostCustomers::find lists
 * when a recent period of 30 days is compared with the 30 days before it. The tables try both
 * sides of each limit, the other slots the period edges, the grouping and the order, and the last
 * one drives the window through a query and an export. A new fixture is made for each slot and
 * each table row, and the expected counts rely on starting without earlier consignments.
 */
#include "LostCustomers.h"
#include "TLostCurs.h"

#include "DataSet.h"
#include "Database.h"
#include "DatePicker.h"
#include "Fixtures.h"
#include "WindowFixture.h"

#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using LostCustomers::By;

namespace
{

// The branch that add uses by default and that find is asked for.
const QString kAddr = QStringLiteral("北京");
const QDate kEnd(2024, 6, 30); // recent: 06-01 .. 06-30; earlier: 05-02 .. 05-31

// The time is the last second of the day, so a period that stopped at midnight at the start of its
// last day would lose the consignment.
void add(const QString &consign, const QDate &day, double weight = 1,
         const QString &consignee = QStringLiteral("收货人/1"), const QString &addr = kAddr)
{
    Fixtures::addConsignment(
        {{QStringLiteral("Addr"), addr},
         {QStringLiteral("Consign"), consign},
         {QStringLiteral("ConsigneeInfo"), consignee},
         {QStringLiteral("GoodsWeight"), QString::number(weight)},
         {QStringLiteral("InputDate"),
          day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59")}});
}

// A stopped value of 0 turns the check on idle days off, leaving the share alone to decide.
LostCustomers::Settings settings(int share, int stopped)
{
    LostCustomers::Settings s;
    s.end = kEnd;
    s.periodDays = 30;
    s.sharePercent = share;
    s.stoppedDays = stopped;
    return s;
}

} // namespace

// The lost customers on a real database: the share's edge compared exactly,
// the days without a consignment at their edge, the two periods' first and
// last days, consignees told apart by name, the order by the drop, and the
// window with its export.
class TestLostCustomersDb : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void periods();
    void shareEdge_data();
    void shareEdge();
    void stoppedEdge_data();
    void stoppedEdge();
    void periodEdgesAndBranch();
    void consigneesByNameSortedByDrop();
    void window();

private:
    std::unique_ptr<WindowFixture> m_fx;
};

// Runs before every slot and every table row, so each starts with its own fixture.
void TestLostCustomersDb::init()
{
    QUAVIK_WINDOW_FIXTURE(m_fx);
}

void TestLostCustomersDb::cleanup()
{
    m_fx.reset();
}

void TestLostCustomersDb::periods()
{
    // Both ends count: 30 June less 29 days is 1 June. The earlier period ends the day before, and
    // 31 May less 29 days is 2 May.
    const LostCustomers::Periods p = LostCustomers::periods(settings(50, 0));
    QCOMPARE(p.recentFrom, QDate(2024, 6, 1));
    QCOMPARE(p.recentTo, kEnd);
    QCOMPARE(p.earlierTo, QDate(2024, 5, 31));
    QCOMPARE(p.earlierFrom, QDate(2024, 5, 2));
}

// A customer is lost when recent × 100 is less than earlier × share. For 1 of 3, 100 is below 102
// at 34% but not below 99 at 33%. With nothing earlier the right side is 0, so a new customer is
// never listed.
void TestLostCustomersDb::shareEdge_data()
{
    QTest::addColumn<int>("earlier");
    QTest::addColumn<int>("recent");
    QTest::addColumn<int>("share");
    QTest::addColumn<bool>("lost");
    QTest::newRow("half of 10 is not below 50%") << 10 << 5 << 50 << false;
    QTest::newRow("4 of 10 is below 50%") << 10 << 4 << 50 << true;
    QTest::newRow("1 of 2 is not below 50%") << 2 << 1 << 50 << false;
    QTest::newRow("1 of 3 is below 34%") << 3 << 1 << 34 << true;
    QTest::newRow("1 of 3 is not below 33%") << 3 << 1 << 33 << false;
    QTest::newRow("none since") << 1 << 0 << 50 << true;
    QTest::newRow("same as before at 100%") << 4 << 4 << 100 << false;
    QTest::newRow("new customer") << 0 << 3 << 50 << false;
}

void TestLostCustomersDb::shareEdge()
{
    QFETCH(int, earlier);
    QFETCH(int, recent);
    QFETCH(int, share);
    QFETCH(bool, lost);
    // The two periods get different weights, so a sum that mixed them would show.
    for (int i = 0; i < earlier; ++i)
        add(QStringLiteral("顺达"), QDate(2024, 5, 10), 2.5);
    for (int i = 0; i < recent; ++i)
        add(QStringLiteral("顺达"), QDate(2024, 6, 29), 1.5);
    const QList<LostCustomers::Row> rows =
        LostCustomers::find(Database::main(), kAddr, By::Agent, settings(share, 0));
    // A failed comparison leaves the slot, so first() below is not reached on an empty list.
    QCOMPARE(rows.size(), lost ? 1 : 0);
    if (lost) {
        QCOMPARE(rows.first().name, QStringLiteral("顺达"));
        QCOMPARE(rows.first().earlierCount, earlier);
        QCOMPARE(rows.first().recentCount, recent);
        // Goes through text to get an exact decimal: 3 consignments give 7.5.
        QCOMPARE(rows.first().earlierWeight, Decimal::fromText(QString::number(2.5 * earlier)));
        QCOMPARE(rows.first().drop(), earlier - recent);
    }
}

// Idle is the number of days from the last consignment to the end day; reaching the limit is
// enough. In the last row 29 idle days still fall on 1 June, inside the recent period.
void TestLostCustomersDb::stoppedEdge_data()
{
    QTest::addColumn<int>("idle");
    QTest::addColumn<int>("stopped");
    QTest::addColumn<bool>("lost");
    QTest::newRow("one day short") << 14 << 15 << false;
    QTest::newRow("the day itself") << 15 << 15 << true;
    QTest::newRow("not asked") << 29 << 0 << false;
}

void TestLostCustomersDb::stoppedEdge()
{
    QFETCH(int, idle);
    QFETCH(int, stopped);
    QFETCH(bool, lost);
    // As many as before: the share alone would not list it.
    add(QStringLiteral("快达"), QDate(2024, 5, 20));
    // 15 idle days give 2024-06-15, the date expected below without its time.
    add(QStringLiteral("快达"), kEnd.addDays(-idle));
    const auto rows =
        LostCustomers::find(Database::main(), kAddr, By::Agent, settings(50, stopped));
    QCOMPARE(rows.size(), lost ? 1 : 0);
    if (lost)
        QCOMPARE(rows.first().lastDate, kEnd.addDays(-idle).toString(QStringLiteral("yyyy-MM-dd")));
}

void TestLostCustomersDb::periodEdgesAndBranch()
{
    add(QStringLiteral("顺达"), QDate(2024, 5, 1), 100); // before both periods
    add(QStringLiteral("顺达"), QDate(2024, 5, 2), 1);   // the earlier period's first day
    add(QStringLiteral("顺达"), QDate(2024, 5, 31), 2);  // its last day
    add(QStringLiteral("顺达"), QDate(2024, 6, 1), 4);   // the recent period's first day
    add(QStringLiteral("顺达"), QDate(2024, 7, 1), 100); // after the end
    add(QStringLiteral("顺达"), QDate(2024, 5, 10), 100, QStringLiteral("x/1"),
        QStringLiteral("上海"));
    // At 100% any drop is listed: 1 since against 2 before.
    const auto rows = LostCustomers::find(Database::main(), kAddr, By::Agent, settings(100, 0));
    QCOMPARE(rows.size(), 1);
    const LostCustomers::Row &r = rows.first();
    QCOMPARE(r.earlierCount, 2);
    QCOMPARE(r.recentCount, 1);
    // The weights tell which rows were counted: 1 + 2 for the earlier period, 4 for the recent
    // one, and a stray row would add 100.
    QCOMPARE(r.earlierWeight, Decimal::fromInt(3));
    QCOMPARE(r.recentWeight, Decimal::fromInt(4));
    // The consignment of 1 July lies after the end and must not become the last date.
    QCOMPARE(r.lastDate, QStringLiteral("2024-06-01"));
    QCOMPARE(r.dropPercent(), 50);
}

void TestLostCustomersDb::consigneesByNameSortedByDrop()
{
    // 张三 under two phone numbers is one consignee: 3 before, 1 since.
    add(QStringLiteral("A"), QDate(2024, 5, 5), 1, QStringLiteral("张三/138"));
    add(QStringLiteral("A"), QDate(2024, 5, 6), 1, QStringLiteral("张三/139"));
    add(QStringLiteral("B"), QDate(2024, 5, 7), 1, QStringLiteral("张三/139"));
    // A name without a slash and number still joins the same consignee.
    add(QStringLiteral("B"), QDate(2024, 6, 7), 1, QStringLiteral("张三"));
    // 李四: 2 before, none since.
    add(QStringLiteral("B"), QDate(2024, 5, 8), 1, QStringLiteral("李四/1"));
    add(QStringLiteral("B"), QDate(2024, 5, 9), 1, QStringLiteral("李四/1"));
    const auto rows = LostCustomers::find(Database::main(), kAddr, By::Consignee, settings(50, 0));
    QCOMPARE(rows.size(), 2);
    // Both dropped by 2 (3 to 1 and 2 to 0), so the drop doesn't settle the order. The name does,
    // by character code: in pinyin order 李四 would come first.
    QCOMPARE(rows.at(0).name, QStringLiteral("张三"));
    QCOMPARE(rows.at(0).earlierCount, 3);
    QCOMPARE(rows.at(0).recentCount, 1);
    QCOMPARE(rows.at(1).name, QStringLiteral("李四"));
    QCOMPARE(rows.at(1).drop(), 2);
    // By agent: A 2 → 0, B 3 → 1 (33%, below 50%): equal drops, by name.
    const auto agents = LostCustomers::find(Database::main(), kAddr, By::Agent, settings(50, 0));
    QCOMPARE(agents.size(), 2);
    QCOMPARE(agents.at(0).name, QStringLiteral("A"));
    QCOMPARE(agents.at(1).name, QStringLiteral("B"));
}

void TestLostCustomersDb::window()
{
    // Two consignments before and none since, with the same agent and consignee, so each of the
    // two lists gets one row.
    add(QStringLiteral("顺达"), QDate(2024, 5, 10));
    add(QStringLiteral("顺达"), QDate(2024, 5, 11));
    QPointer<TLostCurs> w = openLostCurs(&m_fx->host());
    QVERIFY(w);
    QVERIFY(w->DtpEnd->date().isValid()); // opens on the server's day
    // Nothing has been queried yet, so the export only shows a message.
    QTest::mouseClick(w->SpbtnExport, Qt::LeftButton);
    QCOMPARE(m_fx->dialogs().texts(),
             QStringList{QStringLiteral("没有可以导出的数据，请先查询！")});
    // The window opens on the current day, so the end is set to match the consignments above.
    w->DtpEnd->setText(QStringLiteral("2024-06-30"));
    QTest::mouseClick(w->SpbtnFind, Qt::LeftButton);
    QCOMPARE(w->list(0)->rowCount(), 1);
    QCOMPARE(w->list(0)->text(QStringLiteral("Name")), QStringLiteral("顺达"));
    QCOMPARE(w->list(0)->text(QStringLiteral("Drop")), QStringLiteral("2"));
    QCOMPARE(w->list(1)->rowCount(), 1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lost.xls"));
    // Queued before the click, because the export asks for the path while the click is handled.
    m_fx->dialogs().queueSavePath(path);
    QTest::mouseClick(w->SpbtnExport, Qt::LeftButton);
    // The size is 0 for a missing file too, so this also checks that it was written.
    QVERIFY(QFileInfo(path).size() > 0);
    // A day that is no day is refused.
    m_fx->dialogs().clear();
    // February 2024 has 29 days. The messages were cleared first, so only the refusal is compared.
    w->DtpEnd->setText(QStringLiteral("2024-02-30"));
    QTest::mouseClick(w->SpbtnFind, Qt::LeftButton);
    QCOMPARE(m_fx->dialogs().texts(), QStringList{QStringLiteral("请填写正确的截止日期！")});
    // The refused query leaves the earlier result in place.
    QCOMPARE(w->list(0)->rowCount(), 1);
}

QTEST_MAIN(TestLostCustomersDb)
#include "tst_lostcustomers_db.moc"
