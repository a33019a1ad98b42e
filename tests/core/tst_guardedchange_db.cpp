/*
 * Runs GuardedChange against a freshly created database for every test and reads the stored
 * columns back to see what was really written. Each test builds a change, gives it a list of
 * consignment numbers, and compares both the outcome (changed, refused, missing) and the rows. The
 * tests share three consignments whose numbers sit in m_ids, the middle one already confirmed and
 * so the one a car matching must refuse. Two tests check how a DataSet picks up rows written
 * behind its back, and the last one races two connections for the same row lock.
 */
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Fixtures.h"
#include "GuardedChange.h"
#include "Public.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

using Ids = QList<qint64>;

// The one conditional update every change of a consignment's state goes
// through: what it changes, what it refuses, and what two desks see.
class TestGuardedChangeDb : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before each test and again before each data row, so a row never sees what
    // an earlier one wrote.
    void init();
    void cleanup();

    void parseNumbers_data();
    void parseNumbers();
    void apply_data();
    void apply();
    void logAndRemarkAppendToNull();
    void refusalInsideACallersTransactionUndoesOnlyTheChange();
    void textLongerThanItsColumnIsRefusedNamingTheField_data();
    void textLongerThanItsColumnIsRefusedNamingTheField();
    void reloadCurrentShowsTheStoredRow();
    void reloadRowsShowsTheStoredRows();
    void perRowValues_data();
    void perRowValues();
    void rowConfirmedByAnotherDeskWhileWaitingIsNotChanged();

private:
    Ids m_ids; // three consignments, the second one confirmed
    // The column name is spliced into the statement because SQL cannot bind identifiers, so
    // callers pass fixed names only; the number is bound. It reads through the main connection, so
    // it sees that connection's own uncommitted writes as well.
    static QVariant column(qint64 id, const QString &name)
    {
        return Sql::scalar(Database::main(),
                           QStringLiteral("select %1 from GoodsInfo where NumID = ?").arg(name),
                           {id});
    }
};

void TestGuardedChangeDb::init()
{
    QUAVIK_FRESH_DB(Database::kMain);
    // One test object serves the whole run, so numbers from the previous database would otherwise
    // stay in front of the new ones and every index would be off.
    m_ids.clear();
    // The order fixes what the indexes mean in the tests below: 0 and 2 are unconfirmed, 1 is
    // confirmed.
    for (const QString confirm : {QString(), QStringLiteral("财务"), QString()}) {
        QVariantHash row{{QStringLiteral("Addr"), QStringLiteral("北京")},
                         {QStringLiteral("FlowNote"), QStringLiteral("<old>")}};
        // For an unconfirmed consignment the column is left out of the row altogether instead of
        // being given an empty text.
        if (!confirm.isEmpty())
            row.insert(QStringLiteral("ConfirmMan"), confirm);
        m_ids << Fixtures::addConsignment(row);
    }
}

void TestGuardedChangeDb::cleanup()
{
    TestSupport::dropDatabase(Database::kMain);
}

void TestGuardedChangeDb::parseNumbers_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Ids>("ids");
    QTest::addColumn<QString>("bad");

    // The numbers come back in order of first appearance, not sorted: " 12 " is trimmed to 12, the
    // blank entries are skipped, 7 follows, and the second 12 is dropped, giving 12, 7.
    QTest::newRow("blanks skipped, duplicates once")
        << QStringList{" 12 ", "", "7", "12", "  "} << true << Ids{12, 7} << QString();
    // One bad entry voids the whole list: the valid 5 before it is not handed back, and the entry
    // reported is the one that failed.
    QTest::newRow("letters") << QStringList{"5", "5a"} << false << Ids{} << "5a";
    QTest::newRow("sign") << QStringList{"-3"} << false << Ids{} << "-3";
    QTest::newRow("decimal") << QStringList{"3.0"} << false << Ids{} << "3.0";
    // Twenty nines exceed the largest qint64, 9223372036854775807, so the entry must be reported
    // as bad and not wrapped into some other number.
    QTest::newRow("too large") << QStringList{"99999999999999999999"} << false << Ids{}
                               << "99999999999999999999";
    QTest::newRow("nothing") << QStringList{} << true << Ids{} << QString();
}

void TestGuardedChangeDb::parseNumbers()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, ok);
    QFETCH(Ids, ids);
    QFETCH(QString, bad);
    // The list starts with a stray 99 so that the rows expecting an empty result also prove that
    // parseNumbers clears what the caller passed in.
    Ids got{99};
    QString gotBad;
    QCOMPARE(GuardedChange::parseNumbers(entries, got, &gotBad), ok);
    QCOMPARE(got, ids);
    QCOMPARE(gotBad, bad);
}

void TestGuardedChangeDb::apply_data()
{
    // Indexes into m_ids; 9 stands for a number no consignment has.
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<bool>("allOrNothing");
    QTest::addColumn<QList<int>>("changed");
    QTest::addColumn<QList<int>>("refused");
    QTest::addColumn<bool>("missing");

    QTest::newRow("all qualify, one twice")
        << QList<int>{0, 2, 0} << true << QList<int>{0, 2} << QList<int>{} << false;
    // Only the confirmed row is reported as refused. Rows 0 and 2 qualify but stay unwritten, and
    // they appear in neither list.
    QTest::newRow("a confirmed one stops the list")
        << QList<int>{0, 1, 2} << true << QList<int>{} << QList<int>{1} << false;
    QTest::newRow("or is left out on request")
        << QList<int>{0, 1, 2} << false << QList<int>{0, 2} << QList<int>{1} << false;
    // An unknown number does not count as a refusal: even with allOrNothing set, row 0 is changed
    // and the number is only reported as missing.
    QTest::newRow("unknown numbers are ignored")
        << QList<int>{0, 9} << true << QList<int>{0} << QList<int>{} << true;
    QTest::newRow("only unknown numbers")
        << QList<int>{9} << true << QList<int>{} << QList<int>{} << true;
}

void TestGuardedChangeDb::apply()
{
    QFETCH(QList<int>, rows);
    QFETCH(bool, allOrNothing);
    QFETCH(QList<int>, changed);
    QFETCH(QList<int>, refused);
    QFETCH(bool, missing);
    // The database holds just the three consignments from init, so a number 100 past the last one
    // matches no row.
    const qint64 unknown = m_ids.last() + 100;
    // Duplicates are kept on the way in: {0, 2, 0} becomes three numbers, while the expected {0,
    // 2} requires apply to report each consignment once, in the order first given.
    auto idsOf = [&](const QList<int> &indexes) {
        Ids ids;
        for (int i : indexes)
            ids << (i == 9 ? unknown : m_ids.at(i));
        return ids;
    };

    // The rule (not confirmed) is the car matching's row of the table.
    GuardedChange::Change c(Lifecycle::Change::MatchCar);
    // A value with quotes and a percent sign travels as a bound value.
    c.set(QStringLiteral("Motorman"), QStringLiteral("O'Neil %_"))
        .set(QStringLiteral("DeliverMode"), QStringLiteral("送货"));
    // The line is joined to FlowNote with no separator, so "<old>" becomes "<old>(@)张三 配车".
    c.logLine = QStringLiteral("(@)张三 配车");
    c.allOrNothing = allOrNothing;
    const GuardedChange::Outcome out = GuardedChange::apply(idsOf(rows), c);

    QCOMPARE(out.changed, idsOf(changed));
    QCOMPARE(out.refused, idsOf(refused));
    QCOMPARE(out.missing, missing ? Ids{unknown} : Ids{});
    // All three rows are read back, not just those in the list, so a write that reached too far
    // would show as well.
    for (int i = 0; i < m_ids.size(); ++i) {
        const bool was = changed.contains(i);
        QCOMPARE(column(m_ids.at(i), QStringLiteral("Motorman")).toString(),
                 was ? QStringLiteral("O'Neil %_") : QString());
        QCOMPARE(column(m_ids.at(i), QStringLiteral("FlowNote")).toString(),
                 was ? QStringLiteral("<old>(@)张三 配车") : QStringLiteral("<old>"));
    }
}

void TestGuardedChangeDb::logAndRemarkAppendToNull()
{
    // Only Addr is given, so the log and the remark start without a value. In SQL, null joined to
    // a text is null, so a plain append would lose the new line without an error.
    const qint64 id = Fixtures::addConsignment({{QStringLiteral("Addr"), QStringLiteral("北京")}});
    GuardedChange::Change c(Lifecycle::Change::CashVoid);
    c.setSql(QStringLiteral("PrintCount"), QStringLiteral("0"));
    c.logLine = QStringLiteral("(@)张三 收银作废");
    c.remark = QStringLiteral("{退货}");
    QCOMPARE(GuardedChange::apply({id}, c).changed, Ids{id});
    QCOMPARE(column(id, QStringLiteral("FlowNote")).toString(), QStringLiteral("(@)张三 收银作废"));
    QCOMPARE(column(id, QStringLiteral("Remark")).toString(), QStringLiteral("{退货}"));

    // A change with no column, no log line and no remark has nothing to write, and apply is
    // expected to throw instead of reporting success.
    QVERIFY_THROWS_EXCEPTION(
        DbError, GuardedChange::apply({id}, GuardedChange::Change(Lifecycle::Change::CashVoid)));
}

void TestGuardedChangeDb::refusalInsideACallersTransactionUndoesOnlyTheChange()
{
    GuardedChange::Change c(Lifecycle::Change::MatchCar);
    c.set(QStringLiteral("Motorman"), QStringLiteral("李四"));
    {
        // The inner block ends the transaction object before the columns are read below.
        Transaction t(Database::main());
        // This write stands for the caller's own work: it precedes the refused change in the same
        // transaction and must survive it.
        Fixtures::pastRules(Database::main(),
                  QStringLiteral("update GoodsInfo set Remark = 'own' where NumID = ?"),
                  {m_ids.at(2)});
        // Row 1 is confirmed, so the list is refused as a whole although row 0 qualifies;
        // allOrNothing is left at its default here.
        const GuardedChange::Outcome out = GuardedChange::apply({m_ids.at(0), m_ids.at(1)}, c);
        QVERIFY(out.changed.isEmpty());
        // The caller's transaction must still be usable after the refusal, otherwise this commit
        // could not keep the remark.
        t.commit();
    }
    QCOMPARE(column(m_ids.at(2), QStringLiteral("Remark")).toString(), QStringLiteral("own"));
    QVERIFY(column(m_ids.at(0), QStringLiteral("Motorman")).isNull());
}

void TestGuardedChangeDb::textLongerThanItsColumnIsRefusedNamingTheField_data()
{
    // The kind travels as an int and is cast back in the test, so the enum itself need not be a
    // test data type.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("heading");
    QTest::newRow("driver") << int(Lifecycle::Change::MatchCar) << "Motorman" << "司机";
    QTest::newRow("sign-off name") << int(Lifecycle::Change::SignOff) << "Signatory" << "签收人";
}

void TestGuardedChangeDb::textLongerThanItsColumnIsRefusedNamingTheField()
{
    QFETCH(int, kind);
    QFETCH(QString, field);
    QFETCH(QString, heading);
    GuardedChange::Change fits(static_cast<Lifecycle::Change>(kind));
    // The limit counts characters, not bytes: this one takes three bytes in UTF-8, so 100 of them
    // are 300 bytes and still fit.
    fits.set(field, QString(100, QChar(0x674E)));
    QVERIFY(fits.tooLong.isEmpty());
    GuardedChange::Change c(static_cast<Lifecycle::Change>(kind));
    // set only notes the excess in tooLong and does not throw; the refusal comes from apply. A
    // throw here would be outside the try block and fail the test.
    c.set(field, QString(101, QChar(0x674E)));
    c.logLine = QStringLiteral("line");
    try {
        GuardedChange::apply({m_ids.at(0)}, c);
        QFAIL("a text longer than its column was written");
    } catch (const DbError &e) {
        QCOMPARE(e.message(), QStringLiteral("“%1”最多 100 个字，现在是 101 个字，没有保存。"
                                             "请缩短后重试。")
                                  .arg(heading));
    }
    // The log line is part of the same refused change, so it must not have been written either.
    QCOMPARE(column(m_ids.at(0), QStringLiteral("FlowNote")).toString(), QStringLiteral("<old>"));
}

void TestGuardedChangeDb::reloadCurrentShowsTheStoredRow()
{
    DataSet ds;
    ds.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
    ds.addCalculatedField(QStringLiteral("Shown"), QMetaType::QString);
    ds.setCalcFieldsHandler([](DataRow &r) {
        r.set(QStringLiteral("Shown"), r.value(QStringLiteral("Motorman")).toString() + "!");
    });
    ds.open(QStringLiteral("select * from GoodsInfo order by NumID"));
    ds.moveTo(2);
    // This leaves the row in an unsaved edit, which reloadCurrent has to discard: the state
    // returns to Browse and Remark is empty again.
    ds.setValue(QStringLiteral("Remark"), QStringLiteral("typed, never saved"));

    GuardedChange::Change c(Lifecycle::Change::MatchCar);
    c.set(QStringLiteral("Motorman"), QStringLiteral("李四"));
    // The change goes straight to the database, so the dataset still shows the old driver until it
    // reloads.
    GuardedChange::apply({m_ids.at(2)}, c);
    QVERIFY(ds.reloadCurrent());
    QCOMPARE(ds.state(), DataSet::Browse);
    QCOMPARE(ds.currentRow(), 2);
    QCOMPARE(ds.text(QStringLiteral("Motorman")), QStringLiteral("李四"));
    QCOMPARE(ds.text(QStringLiteral("Shown")), QStringLiteral("李四!"));
    QCOMPARE(ds.text(QStringLiteral("Remark")), QString());

    Fixtures::pastRules(Database::main(), QStringLiteral("delete from GoodsInfo where NumID = ?"),
              {m_ids.at(2)});
    // With the row gone, the reload reports false and keeps the values last shown instead of
    // blanking them.
    QVERIFY(!ds.reloadCurrent());
    QCOMPARE(ds.text(QStringLiteral("Motorman")), QStringLiteral("李四"));

    // The refresh that keeps the current consignment: the row moved up by one.
    ds.moveTo(1);
    Fixtures::pastRules(Database::main(), QStringLiteral("delete from GoodsInfo where NumID = ?"),
              {m_ids.at(0)});
    // The dataset still holds three rows with the second one current. Only that consignment is
    // left in the table, so it must be found again by its number: its position goes from 1 to 0.
    RefreshKeepingCurrent(ds);
    QCOMPARE(ds.rowCount(), 1);
    QCOMPARE(ds.value(QStringLiteral("NumID")).toLongLong(), m_ids.at(1));
}

// The read-back of a batch: the rows asked for, in one statement, with their
// calculated fields; a row gone keeps what it showed; the others stay as read.
void TestGuardedChangeDb::reloadRowsShowsTheStoredRows()
{
    DataSet ds;
    ds.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
    ds.addCalculatedField(QStringLiteral("Shown"), QMetaType::QString);
    ds.setCalcFieldsHandler([](DataRow &r) {
        r.set(QStringLiteral("Shown"), r.value(QStringLiteral("Motorman")).toString() + "!");
    });
    ds.open(QStringLiteral("select * from GoodsInfo order by NumID"));
    ds.moveTo(1);
    ds.setValue(QStringLiteral("Remark"), QStringLiteral("typed, never saved"));

    // Row 0 is updated too, although it is not in the reload list below; that is how the test can
    // tell that rows not asked for stay as read.
    Fixtures::pastRules(Database::main(), QStringLiteral("update GoodsInfo set Motorman = '李四'"));
    Fixtures::pastRules(Database::main(), QStringLiteral("delete from GoodsInfo where NumID = ?"),
              {m_ids.at(2)});
    // The result counts the rows found again: 1 is reloaded and 2 has been deleted, so two
    // requests give 1.
    QCOMPARE(ds.reloadRows({1, 2}), 1);
    QCOMPARE(ds.state(), DataSet::Browse);
    QCOMPARE(ds.currentRow(), 1);
    const int motorman = ds.fieldIndex(QStringLiteral("Motorman"));
    const int shown = ds.fieldIndex(QStringLiteral("Shown"));
    QCOMPARE(ds.value(1, motorman).toString(), QStringLiteral("李四"));
    QCOMPARE(ds.value(1, shown).toString(), QStringLiteral("李四!"));
    QCOMPARE(ds.text(QStringLiteral("Remark")), QString());
    // Gone, and not asked for: as read.
    QVERIFY(ds.value(2, motorman).isNull());
    // The driver was null when the row was read, so the calculated field is still just the "!" the
    // handler adds.
    QCOMPARE(ds.value(2, shown).toString(), QStringLiteral("!"));
    QVERIFY(ds.value(0, motorman).isNull());
}

// A value of each row's own in one statement: a few values by a list of
// numbers each, many by a tree of comparisons; a row of the list missing from
// the values keeps its own.
void TestGuardedChangeDb::perRowValues_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("distinct");
    QTest::newRow("one value") << 5 << 1;
    QTest::newRow("a few values") << 12 << 3;
    QTest::newRow("a value each") << 40 << 40;
}

void TestGuardedChangeDb::perRowValues()
{
    QFETCH(int, rows);
    QFETCH(int, distinct);
    Ids ids;
    for (int i = 0; i < rows; ++i)
        ids << Fixtures::addConsignment({{QStringLiteral("PickUpCost"), 7}});
    // The formula spreads the values over the rows: with 3 distinct ones they run 100, 101, 102,
    // 100 and so on, and with 40 no value repeats because 7 and 40 share no factor.
    QList<std::pair<qint64, qint64>> values;
    // The last row has no value of its own.
    for (int i = 0; i < rows - 1; ++i)
        values.append({ids.at(i), 100 + (i * 7) % distinct});
    GuardedChange::Change c(Lifecycle::Change::Arrive);
    c.setPerRow(QStringLiteral("PickUpCost"), values);
    const GuardedChange::Outcome out = GuardedChange::apply(ids, c);
    // The last row counts as changed although it was given no value; what it keeps is its old 7.
    QCOMPARE(out.changed, ids);
    for (int i = 0; i < rows; ++i)
        QCOMPARE(column(ids.at(i), QStringLiteral("PickUpCost")).toInt(),
                 i < rows - 1 ? 100 + (i * 7) % distinct : 7);
    // The consignments outside the list are not touched.
    QVERIFY(column(m_ids.at(0), QStringLiteral("PickUpCost")).isNull() ||
            column(m_ids.at(0), QStringLiteral("PickUpCost")).toInt() == 0);
}

// Finance confirms a consignment while a dispatcher's change of the list is
// already waiting for that row: once finance commits, the database checks
// the rule again on the row as committed, and the whole list stays as it was.
void TestGuardedChangeDb::rowConfirmedByAnotherDeskWhileWaitingIsNotChanged()
{
    if (TestSupport::backend() != Backend::Postgres)
        QSKIP("two desks writing at once need the server");
    QSqlDatabase finance = TestSupport::openSecond(QStringLiteral("finance"));
    QSqlDatabase watcher = TestSupport::openSecond(QStringLiteral("watcher"));
    // The open transaction holds the lock on row 2 from the update below until finance commits or
    // rolls back, and that lock is what the dispatcher has to run into.
    QVERIFY(finance.transaction());
    Fixtures::pastRules(finance, QStringLiteral("update GoodsInfo set ConfirmMan = '财务' where NumID = ?"),
              {m_ids.at(2)});

    const ConnectionSettings settings = TestSupport::settingsOf(Database::kMain);
    GuardedChange::Outcome out;
    QString error;
    // A Qt SQL connection may only be used in the thread that created it, so the dispatcher opens
    // its own inside the thread. The lambda captures by reference, so this function must wait for
    // the thread before it reads out or error or returns.
    QThread *dispatcher = QThread::create([&] {
        {
            if (!Database::open(settings, QStringLiteral("dispatcher"), Database::Kind::Main,
                                &error))
                return;
            GuardedChange::Change c(Lifecycle::Change::MatchCar);
            c.set(QStringLiteral("Motorman"), QStringLiteral("李四"));
            c.logLine = QStringLiteral("(@)张三 配车");
            try {
                // Both rows are unconfirmed as far as the dispatcher can see at this point, since
                // finance has not committed.
                out = GuardedChange::apply({m_ids.at(0), m_ids.at(2)}, c,
                                           QSqlDatabase::database(QStringLiteral("dispatcher")));
            } catch (const DbError &e) {
                // An exception must not leave the thread function, so the message is kept and
                // checked after the wait.
                error = e.message();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("dispatcher"));
    });
    dispatcher->start();
    // Finance commits only once the dispatcher's update waits for its lock.
    // A dispatcher that never gets there (it failed, or did not wait) ends
    // the test instead of hanging it.
    const auto lockWaiters = [&watcher] {
        // The watcher runs outside a transaction, because PostgreSQL may keep serving the same
        // activity figures within one. The filter on the database keeps lock waits elsewhere on
        // the server from being counted.
        return Sql::scalar(watcher, QStringLiteral("select count(*) from pg_stat_activity where "
                                                   "wait_event_type = 'Lock' and datname = "
                                                   "current_database()"))
            .toInt();
    };
    const QDeadlineTimer deadline(10000);
    bool waiting = false;
    // The lock count is taken first on each pass, so waiting holds the latest answer when the loop
    // ends, whether by a waiter seen, a finished thread or the ten seconds running out.
    while (!(waiting = lockWaiters() > 0) && !dispatcher->isFinished() && !deadline.hasExpired())
        QThread::msleep(2);
    if (!waiting) {
        finance.rollback(); // lets a dispatcher still on its way finish
        dispatcher->wait();
        delete dispatcher;
        TestSupport::closeSecond(QStringLiteral("finance"));
        TestSupport::closeSecond(QStringLiteral("watcher"));
        // QFAIL returns from the function, so the thread is joined and both connections are closed
        // before it. The error text may be read here only because the thread has ended.
        QFAIL(qPrintable(QStringLiteral("the dispatcher's update was not seen waiting for "
                                        "finance's lock within 10 s; its error: %1")
                             .arg(error.isEmpty() ? QStringLiteral("none") : error)));
    }
    QVERIFY(finance.commit());
    // The commit has released the lock, so the dispatcher can finish; its outcome is complete only
    // after this wait.
    dispatcher->wait();
    delete dispatcher;
    TestSupport::closeSecond(QStringLiteral("finance"));
    TestSupport::closeSecond(QStringLiteral("watcher"));

    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(out.changed.isEmpty());
    QCOMPARE(out.refused, Ids{m_ids.at(2)});
    // Row 0 met the rule all along, yet it carries neither the driver nor the log line, because
    // row 2 refused the whole list.
    QVERIFY(column(m_ids.at(0), QStringLiteral("Motorman")).isNull());
    QCOMPARE(column(m_ids.at(0), QStringLiteral("FlowNote")).toString(), QStringLiteral("<old>"));
    QCOMPARE(column(m_ids.at(2), QStringLiteral("ConfirmMan")).toString(), QStringLiteral("财务"));
}

// Builds a main without a GUI application. The moc file is included after it because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestGuardedChangeDb)
#include "tst_guardedchange_db.moc"
