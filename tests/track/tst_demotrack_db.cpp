/*
 * Fills a fresh database with 400 generated consignments and asks the tracking code what it sees
 * in them. Each category of exception must have at least one row, each step of the timeline must
 * be reached by some consignment, and a deleted consignment must still have its history. The
 * generator's dates and the day the exceptions are judged on both come from m_spread, so the
 * result does not depend on the day the test is run.
 */
#include "Database.h"
#include "DemoData.h"
#include "Exceptions.h"
#include "FlowTrack.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QSet>
#include <QSqlQuery>
#include <QTest>

// The demo branch, as the administration command makes it, shows every
// stage of a consignment's life, every category of exception and deleted
// consignments, so each tracking screen has something to show.
class TestDemoTrackDb : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyStageAndCategoryOccurs();

private:
    // Set by init; the test takes its "today" from the same value.
    DemoData::Spread m_spread;
};

void TestDemoTrackDb::init()
{
    QUAVIK_FRESH_DB(Database::kMain);
    m_spread.to = QDate(2026, 12, 15);
    // 59 days back gives 60 days with both ends counted, 2026-10-17 to 2026-12-15.
    m_spread.from = m_spread.to.addDays(-59);
    m_spread.growth = 2.0;
    // A fixed seed, so that a rare stage does not come and go between runs.
    m_spread.seed = 20261215;
    m_spread.latest = QDateTime(m_spread.to, QTime(17, 0));
    QCOMPARE(DemoData::insertConsignments(Database::main(), QStringLiteral("北京"), 400, m_spread),
             400);
}

void TestDemoTrackDb::cleanup()
{
    TestSupport::dropDatabase(Database::kMain);
}

void TestDemoTrackDb::everyStageAndCategoryOccurs()
{
    QCOMPARE(
        Sql::scalar(Database::main(), QStringLiteral("select count(*) from GoodsInfo")).toInt(),
        400);

    Exceptions::Scope scope;
    scope.addr = QStringLiteral("北京");
    scope.today = m_spread.to;
    // Judged with the default limits, counted back from the last day of the data.
    for (Exceptions::Category c : Exceptions::categories())
        QVERIFY2(Exceptions::count(c, scope) > 0, qPrintable(Exceptions::name(c)));

    // Each stage is reached by some consignment, and the furthest stage varies.
    QList<int> reached(FlowTrack::stepNames().size(), 0);
    QSet<int> furthest;
    QList<qint64> ids;
    for (QSqlQuery q = Sql::exec(Database::main(), QStringLiteral("select NumID from GoodsInfo"));
         q.next();)
        ids << q.value(0).toLongLong();
    QCOMPARE(ids.size(), 400);
    for (const qint64 id : ids) {
        const FlowTrack::Timeline t = FlowTrack::timeline(id, QStringLiteral("北京"));
        QVERIFY(t.found);
        // Adds up, for each step, how many consignments reached it; the index is the same as in
        // stepNames().
        for (int i = 0; i < t.steps.size(); ++i)
            reached[i] += t.steps.at(i).reached ? 1 : 0;
        furthest.insert(t.current);
    }
    for (int i = 0; i < reached.size(); ++i)
        QVERIFY2(reached.at(i) > 0, qPrintable(FlowTrack::stepNames().at(i)));
    QVERIFY(furthest.size() >= 7);

    const qint64 deleted =
        Sql::scalar(Database::main(), QStringLiteral("select min(NumID) from DeleteInfo"))
            .toLongLong();
    // With no deleted rows, min() is null and converts to 0, so this fails before a timeline is
    // asked for.
    QVERIFY(deleted > 0);
    const FlowTrack::Timeline gone = FlowTrack::timeline(deleted, QStringLiteral("北京"));
    QVERIFY(gone.deleted);
    QVERIFY(gone.log.last().action.contains(QStringLiteral("删除记录")));
}

QTEST_MAIN(TestDemoTrackDb)
#include "tst_demotrack_db.moc"
