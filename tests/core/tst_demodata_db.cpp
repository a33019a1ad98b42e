#include "Consignment.h"
#include "Database.h"
#include "Decimal.h"
#include "DemoData.h"
#include "Departments.h"
#include "LostCustomers.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

// The demo branch's consignments: whatever the time of day the demo is made,
// nothing in it has happened yet after that time.
class TestDemoDataDb : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noTimeAfterLatest_data();
    void noTimeAfterLatest();
    void amountsAreExactDecimals();
    void windowsOpenOnSomething();
};

void TestDemoDataDb::init()
{
    QUAVIK_FRESH_DB(Database::kMain);
}

void TestDemoDataDb::cleanup()
{
    TestSupport::dropDatabase(Database::kMain);
}

void TestDemoDataDb::noTimeAfterLatest_data()
{
    QTest::addColumn<QTime>("latest");
    // Before the first input hour of the day, in the middle of it, and at its end.
    QTest::newRow("early morning") << QTime(6, 30);
    QTest::newRow("midday") << QTime(12, 0);
    QTest::newRow("late evening") << QTime(23, 59, 59);
}

void TestDemoDataDb::noTimeAfterLatest()
{
    QFETCH(QTime, latest);
    const QDate today(2026, 12, 15);
    DemoData::Spread spread;
    spread.to = today;
    spread.from = today.addDays(-59);
    spread.growth = 2.0;
    spread.seed = 20261215;
    spread.latest = QDateTime(today, latest);
    QCOMPARE(DemoData::insertConsignments(Database::main(), QStringLiteral("北京"), 400, spread),
             400);

    const QString limit = spread.latest.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QStringList columns = {
        QStringLiteral("InputDate"),    QStringLiteral("ArrivedDate"),
        QStringLiteral("DeliverDate"),  QStringLiteral("MatchCarDate"),
        QStringLiteral("GetMoneyDate"), QStringLiteral("SignForDate"),
        QStringLiteral("ConfirmDate"),  QStringLiteral("SettleAccountsDate"),
        QStringLiteral("UpdateTime")};
    const QRegularExpression stampInLog(
        QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    QSqlQuery q(Database::main());
    QVERIFY(q.exec(
        QStringLiteral("select %1, FlowNote from GoodsInfo").arg(columns.join(QLatin1Char(',')))));
    int rows = 0;
    int today_ = 0;
    while (q.next()) {
        ++rows;
        for (int c = 0; c < columns.size(); ++c) {
            const QString v = q.value(c).toString();
            QVERIFY2(v.isEmpty() || v <= limit, qPrintable(columns.at(c) + QLatin1Char(' ') + v));
        }
        auto it = stampInLog.globalMatch(q.value(columns.size()).toString());
        while (it.hasNext()) {
            const QString v = it.next().captured();
            QVERIFY2(v <= limit, qPrintable(QStringLiteral("FlowNote ") + v));
        }
        if (q.value(0).toString().startsWith(today.toString(Qt::ISODate)))
            ++today_;
    }
    QCOMPARE(rows, 400);
    // A deleted copy was deleted when its log says, not when the demo was made.
    QSqlQuery deleted(Database::main());
    QVERIFY(deleted.exec(QStringLiteral("select DeleteDate, UpdateTime from DeleteInfo")));
    int deletions = 0;
    while (deleted.next()) {
        ++deletions;
        QCOMPARE(deleted.value(0).toString(), deleted.value(1).toString());
        QVERIFY2(deleted.value(0).toString() <= limit, qPrintable(deleted.value(0).toString()));
    }
    QVERIFY(deletions > 0);
    // The newest consignments are still there, only in an earlier stage.
    if (latest >= QTime(12, 0))
        QVERIFY(today_ > 0);
}

// The demo's weights, rates and fees are what waybill entry would store:
// decimals of the column's places (no binary tail such as 1.2000000000000002,
// which a list would show whole) and fees rounded up from the exact product.
void TestDemoDataDb::amountsAreExactDecimals()
{
    DemoData::insertReferenceData(Database::main(), QStringLiteral("北京"),
                                  QStringLiteral("示范货运"));
    DemoData::Spread spread;
    spread.to = QDate(2026, 12, 15);
    spread.from = spread.to.addDays(-59);
    spread.seed = 7;
    QCOMPARE(DemoData::insertConsignments(Database::main(), QStringLiteral("北京"), 300, spread),
             300);
    QCOMPARE(
        Sql::scalar(Database::main(), QStringLiteral("select count(*) from GoodsInfo where "
                                                     "GoodsWeight <> round(GoodsWeight, 1) or "
                                                     "SPercentage <> round(SPercentage, 2) or "
                                                     "ArriveFreight <> round(ArriveFreight, 1)"))
            .toInt(),
        0);
    QCOMPARE(Sql::scalar(Database::main(), QStringLiteral("select count(*) from DeliverMode where "
                                                          "Percentage <> round(Percentage, 2)"))
                 .toInt(),
             0);
    QSqlQuery q =
        Sql::exec(Database::main(),
                  QStringLiteral("select GoodsWeight, SPercentage, ServiceCharge, "
                                 "ForeordainFreight, TransferCost, TPercentage from GoodsInfo"));
    int checked = 0;
    while (q.next()) {
        QCOMPARE(Decimal::fromVariant(q.value(2)),
                 Decimal::fromInt(Consignment::feeFor(q.value(0), q.value(1))));
        QCOMPARE(Decimal::fromVariant(q.value(3)),
                 Decimal::fromInt(Consignment::feeFor(q.value(0), QStringLiteral("0.5"))));
        QCOMPARE(Decimal::fromVariant(q.value(4)),
                 Decimal::fromInt(Consignment::feeFor(q.value(0), q.value(5))));
        ++checked;
    }
    QCOMPARE(checked, 300);
}

// The demo opens the department list and the lost-customer list on rows,
// with their usual settings: the drivers' department is there, and agents
// the branch is losing.
void TestDemoDataDb::windowsOpenOnSomething()
{
    const QSqlDatabase db = Database::main();
    DemoData::insertReferenceData(db, QStringLiteral("北京"), QStringLiteral("示范货运"));
    DemoData::insertReferenceData(db, QStringLiteral("深圳"), QStringLiteral("示范货运"));
    DemoData::insertEmployees(db);
    QSqlQuery departments = Sql::exec(db, Departments::listSql(), {QStringLiteral("北京")});
    QStringList names;
    while (departments.next())
        names << departments.value(QStringLiteral("DepName")).toString();
    QVERIFY(!names.isEmpty());
    QCOMPARE(names.first(), QStringLiteral("配送部"));
    QCOMPARE(Departments::employeesOf(db, QStringLiteral("配送部")).size(), 4);

    DemoData::Spread spread;
    spread.to = QDate(2026, 12, 15);
    spread.from = spread.to.addDays(-89);
    spread.seed = 11;
    QCOMPARE(DemoData::insertConsignments(db, QStringLiteral("北京"), 1500, spread), 1500);
    LostCustomers::Settings settings;
    settings.end = spread.to;
    QStringList lost;
    for (const LostCustomers::Row &row :
         LostCustomers::find(db, QStringLiteral("北京"), LostCustomers::By::Agent, settings))
        lost << row.name;
    const QStringList agents = DemoData::agentNames();
    QVERIFY2(lost.contains(agents.last()), qPrintable(lost.join(',')));
    QVERIFY2(lost.contains(agents.at(agents.size() - 2)), qPrintable(lost.join(',')));
}

QTEST_GUILESS_MAIN(TestDemoDataDb)
#include "tst_demodata_db.moc"
