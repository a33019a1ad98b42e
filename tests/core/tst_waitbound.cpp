/*
 * Freezes backends with SIGSTOP, holds locks from a second connection and lets a transaction idle,
 * then measures how long the desk's calls take to give up and what error they raise. initTestCase
 * prepares one database per backend and a settings folder for each way of connecting. A test then
 * picks a folder, calls connectDesk to get a data module and a single fresh consignment, and
 * provokes its wait. cleanup tears down the data module and both connections between tests, while
 * the server and the database file live on until the end. The PostgreSQL tests skip themselves
 * when no server could be started; the SQLite one still runs.
 */
#include "Database.h"
#include "DataSet.h"
#include "DbError.h"
#include "DmQuavik.h"
#include "Fixtures.h"
#include "GuardedChange.h"
#include "LoginInfo.h"
#include "Procedures.h"
#include "Sql.h"
#include "ThrowawayCluster.h"

#include <QDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <optional>
#include <signal.h>

// No wait of the desk on the database is longer than its bound: a server
// backend that stops answering, a row another desk holds locked, the embedded
// file's write lock held by another desk. Each ends in a Chinese message
// within the bound, and the next statement works. The server is a throwaway
// cluster of this test's own; the settings are the defaults a plain
// Quavik.ini gives.
namespace
{

// Default-constructed, so the expected bounds come from the same type that the settings are read
// into. A Quavik.ini written here without timeout keys must therefore lead to these values.
ConnectionSettings defaults;

// The machine is shared and noisy: only a generous ceiling is checked.
qint64 ceilingMs(int boundMs)
{
    // Widened before multiplying, so a large bound cannot overflow int. A bound of 2000 ms, for
    // example, allows up to 6000 ms.
    return 3 * qint64(boundMs);
}

// True only if the file opened and at least one byte was written, so an empty text counts as
// failure. The QFile destructor closes the file before the caller lets anything read it.
bool writeIni(const QString &folder, const QString &text)
{
    QFile ini(QDir(folder).filePath(QStringLiteral("Quavik.ini")));
    return ini.open(QIODevice::WriteOnly) && ini.write(text.toUtf8()) > 0;
}

} // namespace

// The slots share one server and one SQLite file. What changes from test to test is m_dm, m_id and
// the connection named "other", and cleanup resets the first and the last of these.
class TestWaitBound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void frozenBackendIsCutAtTheBound_data();
    void frozenBackendIsCutAtTheBound();
    void statementBound_data();
    void statementBound();
    void lockedRowEndsAtTheLockBound();
    void sqliteWriteLockEndsAtTheBusyBound();
    void idleTransactionIsEndedByTheServer();
    void frozenReaderKeepsTheRowsRead();

private:
    /** Connects a data module to the folder \a folder and adds one consignment. */
    bool connectDesk(const QString &folder);

    // Declared before m_server: members are destroyed in reverse order, so a server still held
    // goes before the folder its data lies in.
    QTemporaryDir m_dir;
    // Stays null when no server programs are found; NEED_SERVER reads that as the sign to skip.
    std::unique_ptr<ThrowawayCluster> m_server;
    QString m_pgFolder;
    QString m_pgIdleFolder;
    QString m_sqliteFolder;
    TLoginInfo m_login;
    // Owned here: connectDesk creates it and cleanup deletes it. A test must not call connectDesk
    // twice, since the second call would overwrite the pointer.
    TDmQuavik *m_dm = nullptr;
    // NumID of the consignment that connectDesk added last. It differs between tests, because the
    // tables outlive them.
    qint64 m_id = 0;
};

// A macro and not a helper function, because QSKIP returns from the function it stands in; inside
// a helper the test itself would go on. The do/while makes it one statement that takes a
// semicolon.
#define NEED_SERVER()                                                                              \
    do {                                                                                           \
        if (!m_server)                                                                             \
            QSKIP("no PostgreSQL server programs installed (scripts/install-deps.sh installs "     \
                  "them)");                                                                        \
    } while (false)

void TestWaitBound::initTestCase()
{
    QVERIFY(m_dir.isValid());
    LoginInfo = &m_login;

    // The embedded file, made the way the administration command makes it.
    m_sqliteFolder = m_dir.filePath(QStringLiteral("sqlite"));
    QVERIFY(QDir().mkpath(m_sqliteFolder));
    ConnectionSettings lite;
    lite.backend = Backend::Sqlite;
    lite.dataBase = QDir(m_sqliteFolder).filePath(QStringLiteral("quavik.db"));
    QString error;
    QVERIFY2(Database::open(lite, QStringLiteral("prepare"), Database::Kind::Main, &error,
                            Database::Mode::Prepare),
             qPrintable(error));
    // The handle is a temporary that is gone by the end of this statement, so removeDatabase finds
    // the connection unused. The name has to be freed because the server's database is prepared
    // under the same one further down. Passing false keeps database() from reopening the
    // connection.
    QSqlDatabase::database(QStringLiteral("prepare"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("prepare"));
    QVERIFY(
        writeIni(m_sqliteFolder, QStringLiteral("[LocalSvr]\nBackend=sqlite\nHostName=localhost\n"
                                                "DataBase=quavik.db\nUser_Name=u\n")));

    // Leaving early is not a failure: m_server stays null, the PostgreSQL tests skip, and the
    // SQLite folder made above is ready for its test.
    if (ThrowawayCluster::bin().isEmpty())
        return;
    QVERIFY(ThrowawayCluster::prepareFolder(m_dir.path()));
    m_server =
        std::make_unique<ThrowawayCluster>(m_dir.path(), m_dir.filePath(QStringLiteral("data")));
    // initdb has to come before start, which needs the data directory it creates. The programs'
    // output becomes the failure text, as the bool alone would not tell why.
    QVERIFY2(m_server->initdb(), qPrintable(m_server->output()));
    QVERIFY2(m_server->start(), qPrintable(m_server->output()));
    ConnectionSettings s;
    s.backend = Backend::Postgres;
    s.hostName = QStringLiteral("127.0.0.1");
    s.port = m_server->port();
    s.userName = QStringLiteral("postgres");
    s.dataBase = QStringLiteral("postgres");
    QVERIFY2(Database::open(s, QStringLiteral("prepare"), Database::Kind::Main, &error,
                            Database::Mode::Prepare),
             qPrintable(error));
    QSqlDatabase::database(QStringLiteral("prepare"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("prepare"));
    // This folder differs from the next one only in its idle bound of 1000 ms, so the idle test
    // need not sit through the default of half a minute.
    m_pgIdleFolder = m_dir.filePath(QStringLiteral("pg-idle"));
    QVERIFY(QDir().mkpath(m_pgIdleFolder));
    QVERIFY(writeIni(m_pgIdleFolder,
                     QStringLiteral("[LocalSvr]\nBackend=postgresql\nHostName=127.0.0.1\n"
                                    "Port=%1\nDataBase=postgres\nUser_Name=postgres\n"
                                    "Password=\nIdleInTransactionTimeoutMs=1000\n")
                         .arg(m_server->port())));
    // No timeout key is written here, so tests using this folder run with the values in defaults.
    m_pgFolder = m_dir.filePath(QStringLiteral("pg"));
    QVERIFY(QDir().mkpath(m_pgFolder));
    QVERIFY(
        writeIni(m_pgFolder, QStringLiteral("[LocalSvr]\nBackend=postgresql\nHostName=127.0.0.1\n"
                                            "Port=%1\nDataBase=postgres\nUser_Name=postgres\n"
                                            "Password=\n")
                                 .arg(m_server->port())));
}

void TestWaitBound::cleanupTestCase()
{
    // The global points at a member of this object and must not outlive it.
    LoginInfo = nullptr;
    m_server.reset();
}

// Qt Test runs this after each test function and each data row, also when one failed half way, so
// a test may return early without closing its connections.
void TestWaitBound::cleanup()
{
    delete m_dm;
    m_dm = nullptr;
    // Set again after the data module is gone, so the next connectDesk starts with this test's
    // login whatever happened to the global meanwhile.
    LoginInfo = &m_login;
    Database::main().close();
    for (const QString &name : {QStringLiteral("other")}) {
        // Several tests open no second connection, so the name may be absent. A connection left
        // under it would still hold its locks and be in the way of the next test that opens
        // "other".
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
}

bool TestWaitBound::connectDesk(const QString &folder)
{
    m_dm = new TDmQuavik;
    const QString error = m_dm->DataModuleCreate(folder);
    // Both are checked: an error text, and a main connection that did not open though no error was
    // given. The caller's QVERIFY then stops the test, and the warning holds the reason.
    if (!error.isEmpty() || !Database::main().isOpen()) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    // Rows of earlier tests are still in the table. With them gone, a test can expect a count of
    // exactly 1 and know that the consignment is its own.
    Fixtures::pastRules(Database::main(), QStringLiteral("delete from GoodsInfo"));
    Procedures::GoodsInfoInput in;
    in.addr = QStringLiteral("广州");
    in.consign = QStringLiteral("顺丰");
    // The later checks build on this text: WriteInfo appends its line, so a note of "(@)恢复后" must
    // leave "(@)录入(@)恢复后".
    in.flowNote = QStringLiteral("(@)录入");
    m_id = Procedures::AddGoodsInfo(Database::main(), in);
    return m_id > 0;
}

// The two rows expect the same error kind but a different ending of the message. A cut statement
// may be called not completed; after a cut commit the desk must say that it cannot tell whether
// the change was saved.
void TestWaitBound::frozenBackendIsCutAtTheBound_data()
{
    QTest::addColumn<bool>("atCommit");
    QTest::addColumn<QString>("says");
    QTest::newRow("statement") << false << QStringLiteral("这次操作没有完成");
    // The commit's outcome is the server's to tell: the desk cannot know it.
    QTest::newRow("commit") << true << QStringLiteral("无法确定这次操作是否已经保存");
}

void TestWaitBound::frozenBackendIsCutAtTheBound()
{
    NEED_SERVER();
    QFETCH(bool, atCommit);
    QFETCH(QString, says);
    QVERIFY(connectDesk(m_pgFolder));
    // A running server would cut the statement at statementTimeoutMs by itself. This one cannot,
    // so the desk's own limit applies, which lies the grace period later.
    const int bound = defaults.statementTimeoutMs + Database::kNoAnswerGraceMs;
    const pid_t backend =
        Sql::scalar(Database::main(), QStringLiteral("select pg_backend_pid()")).toInt();
    // toInt gives 0 if the query brought no number, and kill with pid 0 would stop this test's
    // whole process group.
    QVERIFY(backend > 0);
    // Optional, so that only the commit row opens a transaction and reset can end it at a chosen
    // point below.
    std::optional<Transaction> t;
    if (atCommit) {
        t.emplace(Database::main());
        Sql::exec(Database::main(),
                  QStringLiteral("update GoodsInfo set Remark = 'x' where NumID = ?"), {m_id});
    }
    // The server's kernel still answers; the backend does not, and cannot
    // enforce its own statement timeout either.
    QCOMPARE(::kill(backend, SIGSTOP), 0);
    // Wakes the backend even when a failed check returns early; a process left stopped could not
    // react to the server's shutdown. Being declared after t, it is destroyed first, so on such a
    // return the backend runs again before the transaction is ended.
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{backend};

    QElapsedTimer clock;
    clock.start();
    try {
        if (atCommit)
            t->commit();
        else
            Sql::scalar(Database::main(), QStringLiteral("select count(*) from GoodsInfo"));
        QFAIL("a frozen backend answered");
    } catch (const DbError &e) {
        // Read before the checks, so the time they take is not counted.
        const qint64 waited = clock.elapsed();
        qInfo("frozen backend: the desk waited %lld ms", waited);
        QVERIFY2(waited < ceilingMs(bound), qPrintable(QString::number(waited)));
        QCOMPARE(e.kind(), DbError::Kind::Timeout);
        QVERIFY2(e.message().contains(QStringLiteral("在限定的时间内没有回答")),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(says), qPrintable(e.message()));
    }
    // The cut transaction has to be over before the main connection is used again, otherwise the
    // next statements would still fall into its scope.
    t.reset();
    // The desk goes on working: a new connection, with the session's bounds.
    QCOMPARE(
        Sql::scalar(Database::main(), QStringLiteral("select count(*) from GoodsInfo")).toInt(), 1);
    // The old backend is still stopped, not gone, so its pid cannot have been given to a new
    // process. A different number therefore proves a new session.
    QVERIFY(Sql::scalar(Database::main(), QStringLiteral("select pg_backend_pid()")).toInt() !=
            backend);
    // PostgreSQL prints this setting in the largest unit that fits evenly: 30000 ms reads "30s",
    // but 60000 would read "1min". The comparison thus holds for defaults of whole seconds below a
    // minute.
    QCOMPARE(Sql::scalar(Database::main(), QStringLiteral("show statement_timeout")).toString(),
             QStringLiteral("%1s").arg(defaults.statementTimeoutMs / 1000));
    ::kill(backend, SIGCONT);
    // A write after the new connection is in place. Reading the note back shows that it arrived
    // once, behind the text from connectDesk.
    Procedures::WriteInfo(Database::main(), m_id, QStringLiteral("(@)恢复后"));
    QCOMPARE(Sql::scalar(Database::main(),
                         QStringLiteral("select FlowNote from GoodsInfo where NumID = ?"), {m_id})
                 .toString(),
             QStringLiteral("(@)录入(@)恢复后"));
}

void TestWaitBound::statementBound_data()
{
    QTest::addColumn<bool>("raised");
    QTest::addColumn<bool>("inTransaction");
    QTest::newRow("ordinary statement") << false << false;
    QTest::newRow("ordinary statement in a transaction") << false << true;
    QTest::newRow("report's statement") << true << false;
}

// Runs a sleep slightly longer than the default bound. Where the bound is raised the sleep must
// finish without an error; in the other rows it must end in a Timeout, and an open transaction
// must lose what it wrote.
void TestWaitBound::statementBound()
{
    NEED_SERVER();
    QFETCH(bool, raised);
    QFETCH(bool, inTransaction);
    QVERIFY(connectDesk(m_pgFolder));
    // pg_sleep takes seconds, and dividing by 1000.0 keeps the half: a bound of 10000 ms gives
    // 10.5. An integer division would drop it and let the sleep end right at the bound.
    const QString sleep =
        QStringLiteral("select pg_sleep(%1)").arg((defaults.statementTimeoutMs + 500) / 1000.0);
    std::optional<Transaction> t;
    if (inTransaction) {
        t.emplace(Database::main());
        // A write made ahead of the failing statement, so that the last check can see whether it
        // was rolled back.
        Procedures::WriteInfo(Database::main(), m_id, QStringLiteral("(@)事务中"));
    }
    if (raised) {
        // Raises the bound while it is in scope. The block ends before the setting is read below,
        // which shows that the default is back.
        LongStatement longer(Database::main());
        Sql::exec(Database::main(), sleep);
    } else {
        QElapsedTimer clock;
        clock.start();
        try {
            Sql::exec(Database::main(), sleep);
            QFAIL("the statement ran past its bound");
        } catch (const DbError &e) {
            // No grace is added here: the server is running and cuts the statement itself. The
            // message words the delay differently from the frozen case, so the check also tells
            // the two paths apart.
            QVERIFY(clock.elapsed() < ceilingMs(defaults.statementTimeoutMs));
            QCOMPARE(e.kind(), DbError::Kind::Timeout);
            QVERIFY2(e.message().contains(QStringLiteral("没有在限定的时间内回答")),
                     qPrintable(e.message()));
        }
        // The transaction in error is rolled back with its scope, and the
        // connection is as good as before: nothing of it was written.
        t.reset();
    }
    // In PostgreSQL a failed transaction refuses further statements until it is rolled back, so
    // this query also proves that the reset above did that.
    QCOMPARE(Sql::scalar(Database::main(), QStringLiteral("show statement_timeout")).toString(),
             QStringLiteral("%1s").arg(defaults.statementTimeoutMs / 1000));
    QCOMPARE(Sql::scalar(Database::main(),
                         QStringLiteral("select FlowNote from GoodsInfo where NumID = ?"), {m_id})
                 .toString(),
             QStringLiteral("(@)录入"));
}

void TestWaitBound::lockedRowEndsAtTheLockBound()
{
    NEED_SERVER();
    QVERIFY(connectDesk(m_pgFolder));
    // Another desk holds the consignment's row in an open transaction.
    QString error;
    // Opened from the same settings file as the desk, under its own name, so it is a separate
    // session whose locks the desk has to wait for.
    QVERIFY2(Database::open(readMainConnection(m_pgFolder), QStringLiteral("other"),
                            Database::Kind::Main, &error),
             qPrintable(error));
    QSqlDatabase other = QSqlDatabase::database(QStringLiteral("other"), false);
    QVERIFY(other.transaction());
    // The row lock lasts until this transaction ends, which is the rollback below.
    Sql::exec(other, QStringLiteral("select NumID from GoodsInfo where NumID = ? for update"),
              {m_id});

    // Built once and applied twice, first against the lock and then without it, so the lock is the
    // only difference between the two attempts.
    GuardedChange::Change c(Lifecycle::Change::MatchCar);
    c.set(QStringLiteral("Motorman"), QStringLiteral("李四"));
    c.logLine = QStringLiteral("(@)张三 配车");
    QElapsedTimer clock;
    clock.start();
    try {
        GuardedChange::apply({m_id}, c);
        QFAIL("a locked row was changed");
    } catch (const DbError &e) {
        const qint64 waited = clock.elapsed();
        qInfo("locked row: the desk waited %lld ms", waited);
        QVERIFY2(waited < ceilingMs(defaults.lockTimeoutMs), qPrintable(QString::number(waited)));
        // RowLocked is a kind of its own: the server answered, but another session holds the
        // record. It must not be reported as Timeout.
        QCOMPARE(e.kind(), DbError::Kind::RowLocked);
        QVERIFY2(e.message().contains(QStringLiteral("另一个桌面正在修改这些记录")),
                 qPrintable(e.message()));
    }
    QVERIFY(other.rollback());
    // Nothing was written, and the same change goes through once the row is free.
    QVERIFY(Sql::scalar(Database::main(),
                        QStringLiteral("select Motorman from GoodsInfo where NumID = ?"), {m_id})
                .isNull());
    // Returns the ids that were really changed; the list must hold this one id.
    QCOMPARE(GuardedChange::apply({m_id}, c).changed, QList<qint64>{m_id});
    // The log line appears once. Had the refused attempt left its line behind, "(@)张三 配车" would
    // stand here twice.
    QCOMPARE(Sql::scalar(Database::main(),
                         QStringLiteral("select FlowNote from GoodsInfo where NumID = ?"), {m_id})
                 .toString(),
             QStringLiteral("(@)录入(@)张三 配车"));
}

void TestWaitBound::sqliteWriteLockEndsAtTheBusyBound()
{
    QVERIFY(connectDesk(m_sqliteFolder));
    // Another desk holds the file's write lock.
    QString error;
    QVERIFY2(Database::open(readMainConnection(m_sqliteFolder), QStringLiteral("other"),
                            Database::Kind::Main, &error),
             qPrintable(error));
    QSqlDatabase other = QSqlDatabase::database(QStringLiteral("other"), false);
    // "begin immediate" takes SQLite's write lock at once. A plain begin is deferred and would
    // lock nothing before its first write, so the desk's write would go through.
    Sql::exec(other, QStringLiteral("begin immediate"));

    QElapsedTimer clock;
    clock.start();
    try {
        Procedures::WriteInfo(Database::main(), m_id, QStringLiteral("(@)加锁时"));
        QFAIL("a write went through another desk's write lock");
    } catch (const DbError &e) {
        const qint64 waited = clock.elapsed();
        qInfo("embedded file's write lock: the desk waited %lld ms", waited);
        // The embedded file has no row locks; its wait for the write lock is held to the same
        // lockTimeoutMs as the server's row lock.
        QVERIFY2(waited < ceilingMs(defaults.lockTimeoutMs), qPrintable(QString::number(waited)));
        // Locked concerns the whole file, where RowLocked in the server's test concerns single
        // records.
        QCOMPARE(e.kind(), DbError::Kind::Locked);
        QVERIFY2(e.message().contains(QStringLiteral("另一个桌面正在写入数据库")),
                 qPrintable(e.message()));
    }
    // Sent as SQL because the transaction was begun as SQL, not through
    // QSqlDatabase::transaction().
    Sql::exec(other, QStringLiteral("rollback"));
    Procedures::WriteInfo(Database::main(), m_id, QStringLiteral("(@)解锁后"));
    QCOMPARE(Sql::scalar(Database::main(),
                         QStringLiteral("select FlowNote from GoodsInfo where NumID = ?"), {m_id})
                 .toString(),
             QStringLiteral("(@)录入(@)解锁后"));
}

// A desk stopped in the middle of a change (the process frozen, the cable
// pulled) holds its rows only until the server's bound for an idle
// transaction: then the server ends its session, and another desk changes
// the same rows. The desk's server sessions also probe a silent peer.
void TestWaitBound::idleTransactionIsEndedByTheServer()
{
    NEED_SERVER();
    QVERIFY(connectDesk(m_pgIdleFolder));
    QSqlDatabase desk = Database::main();
    // Reads pg_settings instead of using show, because the view gives plain numbers in the
    // setting's base unit: the idle bound reads "1000" here where show would print "1s".
    const auto setting = [](const QSqlDatabase &d, const char *name) {
        return Sql::scalar(d, QStringLiteral("select setting from pg_settings where name = ?"),
                           {QLatin1String(name)})
            .toString();
    };
    QCOMPARE(setting(desk, "idle_in_transaction_session_timeout"), QStringLiteral("1000"));
    // Together these three drop a silent peer after about 25 seconds: 10 idle, then 3 probes 5
    // seconds apart.
    QCOMPARE(setting(desk, "tcp_keepalives_idle"), QStringLiteral("10"));
    QCOMPARE(setting(desk, "tcp_keepalives_interval"), QStringLiteral("5"));
    QCOMPARE(setting(desk, "tcp_keepalives_count"), QStringLiteral("3"));
    // The default bound: half a minute.
    {
        QString error;
        // The block closes but the connection stays open under its name; it serves as the other
        // desk further down and is removed by cleanup.
        QVERIFY2(Database::open(readMainConnection(m_pgFolder), QStringLiteral("other"),
                                Database::Kind::Main, &error),
                 qPrintable(error));
        QCOMPARE(setting(QSqlDatabase::database(QStringLiteral("other"), false),
                         "idle_in_transaction_session_timeout"),
                 QStringLiteral("30000"));
    }
    // Asked before the transaction starts, as there is nobody left to ask once the session has
    // been ended.
    const int pid = Sql::scalar(desk, QStringLiteral("select pg_backend_pid()")).toInt();
    auto stopped = std::make_unique<Transaction>(desk);
    // The write makes the open transaction hold the row's lock, which the other desk needs later.
    Procedures::WriteInfo(desk, m_id, QStringLiteral("(@)停住的桌面"));
    // The desk now does nothing; the server ends its session.
    QSqlDatabase other = QSqlDatabase::database(QStringLiteral("other"), false);
    // Far above the 1000 ms bound, so a slow machine does not fail the test, while a server that
    // ends nothing still cannot hang it.
    const QDeadlineTimer deadline(60000);
    // A session's row leaves pg_stat_activity when its backend exits, so a count of 0 means that
    // it has ended and its locks are free.
    while (Sql::scalar(other, QStringLiteral("select count(*) from pg_stat_activity where pid = ?"),
                       {pid})
               .toInt() > 0 &&
           !deadline.hasExpired())
        QThread::msleep(50);
    QVERIFY2(!deadline.hasExpired(), "the idle transaction was never ended");
    // Another desk changes the row at once, and the stopped desk's line is gone.
    Procedures::WriteInfo(other, m_id, QStringLiteral("(@)另一个桌面"));
    // The commit goes to a session that no longer exists. It must raise an error, as a quiet
    // return would let the desk believe that its change was saved.
    QVERIFY_THROWS_EXCEPTION(DbError, stopped->commit());
    stopped.reset();
    // Asked through the other desk's connection, since the stopped desk's session is gone.
    QCOMPARE(Sql::scalar(other, QStringLiteral("select FlowNote from GoodsInfo where NumID = ?"),
                         {m_id})
                 .toString(),
             QStringLiteral("(@)录入(@)另一个桌面"));
}

// The rest of a large result is read on a second connection while the desk
// works; a server that stops answering meanwhile ends the reading within
// the desk's statement bound: the rows read so far stay, the desk is told
// once, and it goes on working.
void TestWaitBound::frozenReaderKeepsTheRowsRead()
{
    NEED_SERVER();
    QVERIFY(connectDesk(m_pgFolder));
    QSqlDatabase desk = Database::main();
    {
        // Inserting 30000 rows of 2000 characters, some 60 million in all, may take longer than an
        // ordinary statement is allowed.
        LongStatement longer(desk);
        Sql::exec(desk, QStringLiteral("insert into GoodsInfo (Addr, Consign, FlowNote) "
                                       "select '广州', 'c' || g, repeat('x', 2000) "
                                       "from generate_series(1, 30000) g"));
    }
    // 30001 if all went in: the generated rows and the one from connectDesk.
    const int total = Sql::scalar(desk, QStringLiteral("select count(*) from GoodsInfo")).toInt();
    const int deskPid = Sql::scalar(desk, QStringLiteral("select pg_backend_pid()")).toInt();

    DataSet ds(QStringLiteral("big"));
    ds.setSql(QStringLiteral("select NumID, Consign, FlowNote from GoodsInfo order by NumID"));
    ds.setIncremental(true);
    int failures = 0;
    QString told;
    connect(&ds, &DataSet::readFailed, &ds, [&](const QString &m) {
        ++failures;
        told = m;
    });
    ds.open();
    // The test needs an unfinished reading. Had open() fetched everything, there would be no
    // second backend to freeze.
    QVERIFY(!ds.isComplete());
    // The cluster belongs to this test and cleanup has closed earlier connections, so the one
    // client backend besides the desk's own is the reader.
    const int reader = Sql::scalar(desk, QStringLiteral("select pid from pg_stat_activity where "
                                                        "datname = current_database() and "
                                                        "backend_type = 'client backend' and "
                                                        "pid <> ?"),
                                   {deskPid})
                           .toInt();
    // As above, a pid of 0 must not reach kill.
    QVERIFY(reader > 0);
    QCOMPARE(::kill(reader, SIGSTOP), 0);
    // Wakes the reader on early returns too.
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{reader};

    const int bound = defaults.statementTimeoutMs + Database::kNoAnswerGraceMs;
    QElapsedTimer clock;
    clock.start();
    try {
        ds.fetchAll();
        QFAIL("a frozen reader gave every row");
    } catch (const DbError &e) {
        const qint64 waited = clock.elapsed();
        qInfo("frozen reader: the desk waited %lld ms", waited);
        QVERIFY2(waited < ceilingMs(bound), qPrintable(QString::number(waited)));
        QVERIFY2(e.message().contains(QStringLiteral("在限定的时间内没有回答")),
                 qPrintable(e.message()));
    }
    // The failure reaches the desk both as the exception and through the signal, and the signal
    // must have come exactly once.
    QCOMPARE(failures, 1);
    QCOMPARE(told, DbError::noAnswerMessage(Database::describe(desk.driver())));
    QVERIFY(ds.isComplete()); // nothing more is to come
    // Strictly between the two: some rows were kept, and the reading really was cut short.
    QVERIFY2(ds.rowCount() > 0 && ds.rowCount() < total, qPrintable(QString::number(ds.rowCount())));
    // The rows read are whole and in order.
    ds.first();
    // The consignment from connectDesk was inserted ahead of the generated rows, so it has the
    // lowest NumID and comes first.
    QCOMPARE(ds.value(QStringLiteral("FlowNote")).toString(), QStringLiteral("(@)录入"));
    ds.last();
    // With 500 rows kept, offset 499 is the 500th NumID on the server. If the last row read has
    // the same one, the rows kept end where an unbroken start of the result would end.
    QCOMPARE(ds.value(QStringLiteral("NumID")).toLongLong(),
             Sql::scalar(desk, QStringLiteral("select NumID from GoodsInfo order by NumID "
                                              "offset ? limit 1"),
                         {ds.rowCount() - 1})
                 .toLongLong());
    // Told once: reading again adds nothing and says nothing.
    ds.fetchAll();
    QCOMPARE(failures, 1);
    ::kill(reader, SIGCONT);
    // The desk's own connection was not touched by the reader's failure and still sees the full
    // count.
    QCOMPARE(Sql::scalar(desk, QStringLiteral("select count(*) from GoodsInfo")).toInt(), total);
}

// No window is used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestWaitBound)
#include "tst_waitbound.moc"
