/*
 * Checks what happens when goods are returned from a driver while the counter takes money for them
 * or hands them out. init() creates a database with one consignment that is out with a driver and
 * unpaid, and opens a second connection named "counter" to play the other desk. Two tests run the
 * desks one after the other on separate connections. The other two use race(), which keeps the
 * first change uncommitted until the second is blocked by its lock, and they need PostgreSQL for
 * that. The outcome is read from the row through text().
 */
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Delivery.h"
#include "Fixtures.h"
#include "GoodsReturn.h"
#include "Money.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

namespace
{
const QString kBranch = QStringLiteral("北京");
}

// A dispatcher returns a driver's undelivered goods while the counter takes
// the same consignment's money or collects it: whichever the database sees
// second decides on the row as the first left it.
class TestReturnWhileCollectDb : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void moneyTakenFirstRefusesTheReturn();
    void staleCounterCollectsTheReturnedGoods();
    void returnWaitsForTheCounterThenRefuses();
    void counterWaitsForTheReturnThenRefuses();

private:
    // Reads over the main connection, so a change made on another connection shows up here once it
    // is committed. The column name is put into the statement text because a name cannot be bound
    // as a parameter. A null column comes back as an empty string.
    QString text(const QString &column) const
    {
        return Sql::scalar(Database::main(),
                           QStringLiteral("select %1 from GoodsInfo where NumID = ?").arg(column),
                           {m_id})
            .toString();
    }
    /**
     * Runs \a held in a transaction of the counter's connection, then \a waiting
     * on a connection of its own in another thread, and commits the first only
     * once the second waits for its lock.
     */
    void race(const std::function<void(QSqlDatabase)> &held,
              const std::function<void(QSqlDatabase)> &waiting);

    // The one consignment of the running test, set anew by init().
    qint64 m_id = 0;
};

void TestReturnWhileCollectDb::init()
{
    QUAVIK_FRESH_DB(Database::kMain);
    // A driver took it out; nobody paid yet.
    m_id = Fixtures::addConsignment(
        {{QStringLiteral("Addr"), QStringLiteral("北京")},
         {QStringLiteral("ArrivedState"), QStringLiteral("已到")},
         {QStringLiteral("PrintCount"), 1},
         {QStringLiteral("PrintMan"), QStringLiteral("单证员")},
         {QStringLiteral("Motorman"), QStringLiteral("李师傅")},
         {QStringLiteral("DeliverMode"), QStringLiteral("送货")},
         {QStringLiteral("DeliverDate"), QStringLiteral("2026-06-02 08:00:00")},
         {QStringLiteral("FlowNote"), QStringLiteral("<配送>")}});
    TestSupport::openSecond(QStringLiteral("counter"));
}

void TestReturnWhileCollectDb::cleanup()
{
    // The second connection is closed first, because PostgreSQL by default refuses to drop a
    // database that another session is using.
    TestSupport::closeSecond(QStringLiteral("counter"));
    TestSupport::dropDatabase(Database::kMain);
}

void TestReturnWhileCollectDb::moneyTakenFirstRefusesTheReturn()
{
    // Paid over the counter's connection, so the return on the main connection learns of it from
    // the database alone.
    QCOMPARE(Money::recordMoney({m_id}, Money::PayType::Cash, QStringLiteral("收银员"),
                                QSqlDatabase::database(QStringLiteral("counter")))
                 .status,
             Money::Result::Done);
    const GoodsReturn::Result r =
        GoodsReturn::returnGoods({m_id}, QStringLiteral("拒收"), QStringLiteral("调度员"), kBranch);
    QCOMPARE(r.status, GoodsReturn::Result::Refused);
    // A refused consignment is reported as its id, "--" and the reason.
    QCOMPARE(r.refusedLines,
             QStringList{QString::number(m_id) + QStringLiteral("--这票货已经收银，不能返货！")});
    // A refusal leaves the row as it was: the driver stays and no return line is logged.
    QCOMPARE(text(QStringLiteral("Motorman")), QStringLiteral("李师傅"));
    QVERIFY(!text(QStringLiteral("FlowNote")).contains(QStringLiteral("配送返货")));
}

void TestReturnWhileCollectDb::staleCounterCollectsTheReturnedGoods()
{
    // The counter read the row while the driver still had it.
    DataSet goods;
    // Opened before the return and not read again, so the data set keeps the old values; the check
    // of PrintCount below confirms that it still says 1.
    goods.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
    goods.open(QStringLiteral("select * from GoodsInfo where NumID = ?"), {m_id});
    const GoodsReturn::Result r =
        GoodsReturn::returnGoods({m_id}, QStringLiteral("改自提"), QStringLiteral("调度员"),
                                 kBranch, QSqlDatabase::database(QStringLiteral("counter")));
    QCOMPARE(r.status, GoodsReturn::Result::Returned);
    QCOMPARE(goods.text(QStringLiteral("PrintCount")), QStringLiteral("1"));
    goods.edit();
    goods.setValue(QStringLiteral("FactDirection"), QStringLiteral("自提"));
    // The database decides on the row as the return left it: back in the warehouse.
    const Delivery::Result collected =
        Delivery::handOut(Delivery::HandOut::Collect, goods, QStringLiteral("柜台"),
                          QStringLiteral("现金"), Delivery::signOffAsRead(goods));
    QCOMPARE(collected.outcome, Delivery::Result::Done);
    // Not the old 1. The return sets the count to 0, as the last test shows, and the collection
    // counts one printing; adding to the stale value would have given 2.
    QCOMPARE(text(QStringLiteral("PrintCount")), QStringLiteral("1"));
    QCOMPARE(text(QStringLiteral("DeliverMode")), QStringLiteral("提货"));
    QCOMPARE(text(QStringLiteral("GetMoneyMan")), QStringLiteral("柜台->现金"));
    QVERIFY(text(QStringLiteral("Motorman")).isEmpty());
    // The old text, the return's line and the collection's line follow one another. Writing back
    // the note as the data set had read it would have lost the return's line.
    QVERIFY2(text(QStringLiteral("FlowNote"))
                 .startsWith(QStringLiteral("<配送>") + r.logLine + collected.logLine),
             qPrintable(text(QStringLiteral("FlowNote"))));
}

// Depends on pg_stat_activity, so callers skip on other databases. The first change runs in this
// thread and the second in a new one, since the second call blocks until the lock is released.
void TestReturnWhileCollectDb::race(const std::function<void(QSqlDatabase)> &held,
                                    const std::function<void(QSqlDatabase)> &waiting)
{
    QSqlDatabase counter = QSqlDatabase::database(QStringLiteral("counter"));
    // The polling has its own connection, apart from both desks' transactions.
    QSqlDatabase watcher = TestSupport::openSecond(QStringLiteral("watcher"));
    // The desk's own transaction, which the change joins: its lock is held until the commit.
    auto hold = std::make_unique<Transaction>(counter);
    held(counter);

    const ConnectionSettings settings = TestSupport::settingsOf(Database::kMain);
    QString error;
    // Qt allows a connection to be used only in the thread that created it, so "other" is opened,
    // used and removed in here. The lambda captures locals by reference, which holds because
    // wait() comes before this function returns.
    QThread *other = QThread::create([&] {
        {
            if (!Database::open(settings, QStringLiteral("other"), Database::Kind::Main, &error))
                return;
            // An exception must not leave the thread, as that would end the program. The message
            // is kept and checked after the thread has finished.
            try {
                waiting(QSqlDatabase::database(QStringLiteral("other")));
            } catch (const DbError &e) {
                error = e.message();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    });
    other->start();
    // Counts the sessions of this database that are blocked by a lock; the filter on the name
    // keeps other databases on the server out of it.
    const auto lockWaiters = [&watcher] {
        return Sql::scalar(watcher, QStringLiteral("select count(*) from pg_stat_activity where "
                                                   "wait_event_type = 'Lock' and datname = "
                                                   "current_database()"))
            .toInt();
    };
    const QDeadlineTimer deadline(10000);
    bool seenWaiting = false;
    // Ends in one of three ways: the second desk is seen waiting, it finishes without having
    // waited, or ten seconds have passed.
    while (!(seenWaiting = lockWaiters() > 0) && !other->isFinished() && !deadline.hasExpired())
        QThread::msleep(2);
    if (seenWaiting)
        hold->commit();
    hold.reset(); // without the commit: rolled back, so a desk still on its way finishes
    // The thread must have ended before it is deleted and before error is read here.
    other->wait();
    delete other;
    TestSupport::closeSecond(QStringLiteral("watcher"));
    // The checks stand last because a failing one returns at once, which would skip the clean-up
    // above.
    QVERIFY2(seenWaiting, qPrintable(QStringLiteral("the second desk was not seen waiting; its "
                                                    "error: %1")
                                         .arg(error)));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestReturnWhileCollectDb::returnWaitsForTheCounterThenRefuses()
{
    if (TestSupport::backend() != Backend::Postgres)
        QSKIP("two desks writing at once need the server");
    // Filled in the other thread and read after race() has waited for it.
    GoodsReturn::Result returned;
    race(
        [this](QSqlDatabase counter) {
            // Given the connection that holds the open transaction, the payment joins it and keeps
            // its lock on the row until race() commits.
            QCOMPARE(
                Money::recordMoney({m_id}, Money::PayType::Cash, QStringLiteral("收银员"), counter)
                    .status,
                Money::Result::Done);
        },
        [&](QSqlDatabase db) {
            returned = GoodsReturn::returnGoods({m_id}, QStringLiteral("拒收"),
                                                QStringLiteral("调度员"), kBranch, db);
        });
    // The return began while the payment was uncommitted, but it decides on the committed row and
    // finds the goods paid for.
    QCOMPARE(returned.status, GoodsReturn::Result::Refused);
    QCOMPARE(returned.refusedLines,
             QStringList{QString::number(m_id) + QStringLiteral("--这票货已经收银，不能返货！")});
    QCOMPARE(text(QStringLiteral("GetMoneyMan")), QStringLiteral("收银员->现金"));
    QCOMPARE(text(QStringLiteral("Motorman")), QStringLiteral("李师傅"));
    QCOMPARE(text(QStringLiteral("PrintCount")), QStringLiteral("1"));
}

void TestReturnWhileCollectDb::counterWaitsForTheReturnThenRefuses()
{
    if (TestSupport::backend() != Backend::Postgres)
        QSKIP("two desks writing at once need the server");
    Money::Result taken;
    race(
        [this](QSqlDatabase dispatcher) {
            // Here the connection named "counter" plays the dispatcher; race() hands the same one
            // to whichever desk goes first.
            QCOMPARE(GoodsReturn::returnGoods({m_id}, QStringLiteral("拒收"),
                                              QStringLiteral("调度员"), kBranch, dispatcher)
                         .status,
                     GoodsReturn::Result::Returned);
        },
        [&](QSqlDatabase db) {
            taken = Money::recordMoney({m_id}, Money::PayType::Cash, QStringLiteral("收银员"), db);
        });
    QCOMPARE(taken.status, Money::Result::Refused);
    // The return has set PrintCount back to 0, so for the counter the goods count as not sent out.
    QCOMPARE(taken.message, QStringLiteral("这票货还没有配送，不能收银！"));
    QVERIFY(text(QStringLiteral("GetMoneyMan")).isEmpty());
    QCOMPARE(text(QStringLiteral("PrintCount")), QStringLiteral("0"));
    // The return's line is still the last one, so the refused payment has logged nothing.
    QVERIFY(text(QStringLiteral("FlowNote")).endsWith(QStringLiteral(" 配送返货，原因：拒收")));
}

QTEST_GUILESS_MAIN(TestReturnWhileCollectDb)
#include "tst_returnwhilecollect_db.moc"
