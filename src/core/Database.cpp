#include "Database.h"

#include "DbError.h"
#include "Generation.h"
#include "Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <libpq-fe.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace Database
{

namespace
{

// Server connections this program opened, by name, with the driver each
// connection had then: a failed statement only knows its driver. A
// connection belongs to one thread, but several threads may open their own.
struct Opened {
    QHash<QString, const QSqlDriver *> byName;
    QSet<QString> dropped; ///< lost, and not yet reopened
    QHash<const QSqlDriver *, QString> described; ///< file or server, every backend
    QSet<const QSqlDriver *> damaged;
    QHash<const QSqlDriver *, int> configuredBound; ///< the settings' statement bound, ms
    QHash<const QSqlDriver *, int> bound;           ///< the bound in force, ms
    QMutex mutex;
};

Opened &opened()
{
    static Opened o;
    return o;
}

void remember(const QSqlDatabase &db)
{
    QMutexLocker lock(&opened().mutex);
    opened().byName.insert(db.connectionName(), db.driver());
}

void forget(const QString &name)
{
    QMutexLocker lock(&opened().mutex);
    opened().byName.remove(name);
    opened().dropped.remove(name);
}

void setDropped(const QString &name, bool dropped)
{
    QMutexLocker lock(&opened().mutex);
    if (dropped)
        opened().dropped.insert(name);
    else
        opened().dropped.remove(name);
}

QString nameOf(const QSqlDriver *driver)
{
    QMutexLocker lock(&opened().mutex);
    for (auto it = opened().byName.cbegin(); it != opened().byName.cend(); ++it)
        if (it.value() == driver)
            return it.key();
    return {};
}

bool wasDropped(const QString &name)
{
    QMutexLocker lock(&opened().mutex);
    return opened().dropped.contains(name);
}

// libpq's own view of the connection: bad once the server closed it or the
// network dropped it.
bool serverConnectionLost(const QSqlDriver *driver)
{
    if (!driver)
        return false;
    const QVariant h = driver->handle();
    // The metatype may carry the typedef's name or the struct's.
    if (!h.isValid() ||
        (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return false;
    // Qt's driver lets go of a connection it finds broken: none at all after
    // a failed statement means lost as well.
    PGconn *conn = *static_cast<PGconn *const *>(h.constData());
    if (!conn)
        return true;
    // A server that shut down sent its last message and closed the socket;
    // libpq notices the close only when it reads on, which it does here
    // without waiting.
    if (PQstatus(conn) == CONNECTION_OK)
        PQconsumeInput(conn);
    return PQstatus(conn) == CONNECTION_BAD;
}

// A connection libpq found broken on its own (a network cut noticed by the
// keepalives, say) that the program has not closed: Qt's driver reports it as
// not open, while a closed one has no libpq connection left at all.
bool brokenNotClosed(const QSqlDriver *driver)
{
    const QVariant h = driver ? driver->handle() : QVariant();
    if (!h.isValid() ||
        (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return false;
    PGconn *conn = *static_cast<PGconn *const *>(h.constData());
    return conn && PQstatus(conn) == CONNECTION_BAD;
}

PGconn *pgConn(const QSqlDriver *driver)
{
    const QVariant h = driver ? driver->handle() : QVariant();
    if (!h.isValid() ||
        (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(h.constData());
}

// Cuts the waits of statements that got no answer past their deadline. One
// thread for the program: arming and disarming are a lock and a signal, no
// thread per statement. The socket is shut, not closed, and only while its
// statement is still armed, so the descriptor is never someone else's.
class Watchdog
{
public:
    using Clock = std::chrono::steady_clock;

    static Watchdog &instance()
    {
        // Never destroyed: the thread runs to the program's end.
        static Watchdog *w = new Watchdog;
        return *w;
    }

    quint64 arm(int socket, Clock::time_point deadline)
    {
        std::lock_guard lock(m_mutex);
        const quint64 id = m_next++;
        m_watches.emplace(id, Watch{socket, deadline, false});
        m_wake.notify_one();
        return id;
    }

    bool disarm(quint64 id)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_watches.find(id);
        if (it == m_watches.end())
            return false;
        const bool fired = it->second.fired;
        m_watches.erase(it);
        return fired;
    }

private:
    struct Watch {
        int socket;
        Clock::time_point deadline;
        bool fired;
    };

    Watchdog()
    {
        std::thread([this] { loop(); }).detach();
    }

    void loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            for (auto &[id, w] : m_watches) {
                if (w.fired)
                    continue;
                if (w.deadline <= now) {
                    ::shutdown(w.socket, SHUT_RDWR);
                    w.fired = true;
                } else if (w.deadline < next) {
                    next = w.deadline;
                }
            }
            if (next == Clock::time_point::max())
                m_wake.wait(lock);
            else
                m_wake.wait_until(lock, next);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<quint64, Watch> m_watches;
    quint64 m_next = 1;
};

bool registered(const QString &name, const QSqlDriver *driver)
{
    QMutexLocker lock(&opened().mutex);
    return opened().byName.value(name) == driver;
}

// How often and how long a lost connection is tried again at once; after
// that the next statement tries once more.
constexpr int kReconnectTries = 3;
constexpr int kReconnectPauseMs = 300;

QString schemaTargetText(Kind kind)
{
    return kind == Kind::Main ? QStringLiteral("Quavik.ini") : QStringLiteral("LocalSvr.ini");
}

} // namespace

QSqlDatabase main()
{
    return QSqlDatabase::database(kMain, false);
}
QSqlDatabase images()
{
    return QSqlDatabase::database(kImages, false);
}

QString sqlServerUnsupportedMessage(const QString &iniFile)
{
    return QStringLiteral("%1 中的数据库连接指向 SQL Server，本版本尚不支持。\n"
                          "请在 [LocalSvr] 中设置 Backend=sqlite（本地数据库）或 "
                          "Backend=postgresql（共享服务器）。")
        .arg(iniFile);
}

QString noSchemaMessage(const QString &database)
{
    return QStringLiteral(
               "数据库 %1 不存在、为空或没有本系统的表结构，客户端不会自行创建或修复数据库。\n"
               "请由管理员运行：quavik-admin --dir <程序目录> init")
        .arg(database);
}

QString readOnlyMessage(const QString &path)
{
    return QStringLiteral("本程序没有写入 %1 的权限（数据库文件或它所在的文件夹只读）。\n"
                          "数据库本身没有损坏，不要从备份恢复；请让系统管理员为运行本程序的用户"
                          "开放该文件夹及其中数据库文件的读写权限。")
        .arg(path);
}

namespace {

// A damaged file is told with the way back (a backup), never as a missing
// database: running init over it would not bring the data back.
QString damagedFileMessage(const QString &path, const QString &problems)
{
    return QStringLiteral("数据库文件 %1 已损坏（SQLite 完整性检查：%2）。本程序不修复数据库。\n"
                          "请关闭所有桌面，由管理员从最近的备份恢复：quavik-admin --dir <程序目录> "
                          "restore --file <备份文件> --yes")
        .arg(path, problems);
}

/**
 * What SQLite's quick check finds wrong with the open file, empty when it
 * finds nothing (or cannot tell: a busy file is not a damaged one). A file
 * whose header is not a database's answers every statement with "not a
 * database"; a truncated one with "malformed".
 */
QString sqliteDamage(const QSqlDatabase &db)
{
    QSqlQuery check(db);
    QStringList problems;
    if (!check.exec(QStringLiteral("pragma quick_check"))) {
        const QSqlError e = check.lastError();
        return DbError::kindOf(e) == DbError::Kind::Damaged ? e.text().trimmed() : QString();
    }
    while (check.next() && problems.size() < 5)
        problems << check.value(0).toString();
    if (check.lastError().isValid() && DbError::kindOf(check.lastError()) == DbError::Kind::Damaged)
        problems << check.lastError().text().trimmed();
    check.finish();
    if (problems.size() == 1 && problems.first() == QLatin1String("ok"))
        return {};
    return problems.join(QLatin1String("; "));
}

} // namespace

bool open(const ConnectionSettings &s, const QString &name, Kind kind, QString *error, Mode mode)
{
    auto fail = [&](const QString &msg) {
        if (error)
            *error = msg;
        return false;
    };
    if (s.backend == Backend::SqlServer)
        return fail(sqlServerUnsupportedMessage(schemaTargetText(kind)));
    forget(name);
    // A connection opened anew starts in the generation it finds.
    Generation::forget(name);
    if (QSqlDatabase::contains(name)) {
        QString driverName;
        {
            QSqlDatabase old = QSqlDatabase::database(name, false);
            old.close();
            driverName = old.driverName();
        }
        // A name reopened on another backend gets that backend's driver.
        const QString wanted =
            s.backend == Backend::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
        if (driverName != wanted)
            QSqlDatabase::removeDatabase(name);
    }
    const Schema::Target target =
        kind == Kind::Main ? Schema::Target::Main : Schema::Target::Images;
    QSqlDatabase db;
    bool checkIntegrity = false;
    if (s.backend == Backend::Sqlite) {
        db = QSqlDatabase::contains(name)
                 ? QSqlDatabase::database(name, false)
                 : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        const QString path = s.sqliteFilePath();
        if (path != QLatin1String(":memory:")) {
            const QFileInfo fi(path);
            // The file and its folder must be writable: the write-ahead log
            // lives beside the file. A permission slip is told as one; it
            // is neither a missing nor a damaged database.
            if (fi.exists()) {
                const QFileInfo folder(fi.absolutePath());
                if (!fi.isWritable() || !folder.isWritable())
                    return fail(readOnlyMessage(
                        QDir::toNativeSeparators(fi.isWritable() ? folder.absoluteFilePath()
                                                                 : fi.absoluteFilePath())));
            }
            if (mode == Mode::Existing) {
                // Opening a missing file would create it, and an empty file
                // opens as an empty database: neither is the client's to make.
                if (!fi.exists() || fi.size() == 0)
                    return fail(noSchemaMessage(QDir::toNativeSeparators(path)));
            } else {
                if (!QDir().mkpath(fi.absolutePath()))
                    return fail(QStringLiteral("无法创建数据库目录：%1").arg(fi.absolutePath()));
                checkIntegrity = fi.exists() && fi.size() > 0;
                // One desk's file, its owner's alone: made empty and private
                // before SQLite writes a page (its journal files take the
                // file's mode).
                if (!fi.exists()) {
                    QFile file(path);
                    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
                        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                        return fail(QStringLiteral("无法创建数据库文件：%1").arg(path));
                }
            }
        }
        db.setDatabaseName(path);
        // Several desk clients may share one file: wait a short while for
        // another desk's write, then tell the user instead of freezing.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(s.lockTimeoutMs));
    } else {
        db = QSqlDatabase::contains(name)
                 ? QSqlDatabase::database(name, false)
                 : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(s.hostName.trimmed());
        db.setDatabaseName(s.dataBase.trimmed());
        db.setUserName(s.userName.trimmed());
        db.setPassword(s.password);
        // A list of ports, one per host, goes to the client library as it is.
        if (!s.portListValid())
            return fail(QStringLiteral("数据库连接设置中的端口“%1”无效：应为端口号，或以逗号分隔、"
                                       "与服务器一一对应的几个端口号。")
                            .arg(s.ports));
        const QString ports = s.ports.isEmpty() ? QString() : s.portList();
        if (s.port > 0 && ports.isEmpty())
            db.setPort(s.port);
        // Session settings travel in the connect options, so that a reopened
        // connection has them as well. The quoting routine is safe only with
        // standard conforming strings, whatever the server's default; a dead
        // server or network becomes an error within seconds instead of a
        // window that waits for ever; no statement runs, and no row lock is
        // waited for, longer than its bound (the images' large values get a
        // minute). No statement is compiled to machine code: the searches and
        // statistics over a branch cost enough for the server to do so, and
        // the compiling took 0.1-0.2 s of their 0.2-0.6 s without ever
        // paying back within one statement.
        const int statementMs =
            kind == Kind::Images ? qMax(60000, s.statementTimeoutMs) : s.statementTimeoutMs;
        // A transaction left idle (a desk stopped, or cut off, between two
        // statements of a change) is ended by the server at its bound, and
        // the server itself probes a silent desk every few seconds, so that
        // neither holds the rows of a change, nor the day's settlement
        // number, for longer than that.
        const QString sessionOptions =
            QStringLiteral("-c standard_conforming_strings=on -c statement_timeout=%1 "
                           "-c lock_timeout=%2 -c jit=off "
                           "-c idle_in_transaction_session_timeout=%3 "
                           "-c tcp_keepalives_idle=10 -c tcp_keepalives_interval=5 "
                           "-c tcp_keepalives_count=3")
                .arg(statementMs)
                .arg(s.lockTimeoutMs)
                .arg(s.idleInTransactionTimeoutMs);
        QString options = QStringLiteral("connect_timeout=10;keepalives=1;keepalives_idle=10;"
                                         "keepalives_interval=5;keepalives_count=3;options='%1'")
                              .arg(sessionOptions);
        // Several servers (a primary and its standbys): the one that takes
        // writes, whichever it is now; after a take-over the reconnection
        // finds the new one.
        if (s.hostName.contains(QLatin1Char(',')))
            options += QStringLiteral(";target_session_attrs=read-write");
        if (!ports.isEmpty())
            options += QStringLiteral(";port=%1").arg(ports);
        db.setConnectOptions(options);
    }
    const QString where = s.backend == Backend::Sqlite
                              ? QDir::toNativeSeparators(s.sqliteFilePath())
                              : s.hostName.trimmed() + QLatin1Char('/') + s.dataBase.trimmed();
    if (!db.open())
        return fail(DbError::explain(db.lastError(), where));
    {
        QMutexLocker lock(&opened().mutex);
        opened().described.insert(db.driver(), where);
        opened().damaged.remove(db.driver());
        opened().configuredBound.remove(db.driver());
        opened().bound.remove(db.driver());
    }
    // Before anything is written to it (the journal mode is a write).
    if (mode == Mode::Existing && Schema::version(db, target) == 0) {
        // No schema found may mean none can be read: a damaged file.
        const QString damage = s.backend == Backend::Sqlite ? sqliteDamage(db) : QString();
        db.close();
        if (!damage.isEmpty())
            return fail(damagedFileMessage(where, damage));
        return fail(noSchemaMessage(s.backend == Backend::Sqlite
                                        ? QDir::toNativeSeparators(s.sqliteFilePath())
                                        : s.dataBase.trimmed()));
    }
    if (s.backend == Backend::Sqlite) {
        if (checkIntegrity) {
            QSqlQuery check(db);
            QStringList problems;
            if (!check.exec(QStringLiteral("pragma integrity_check"))) {
                const QSqlError e = check.lastError();
                if (DbError::kindOf(e) == DbError::Kind::ReadOnly) {
                    db.close();
                    return fail(readOnlyMessage(
                        QDir::toNativeSeparators(QFileInfo(s.sqliteFilePath()).absolutePath())));
                }
                problems << e.text().trimmed();
            }
            while (check.next() && problems.size() < 5)
                problems << check.value(0).toString();
            check.finish();
            if (problems.size() != 1 || problems.first() != QLatin1String("ok")) {
                db.close();
                return fail(damagedFileMessage(QDir::toNativeSeparators(s.sqliteFilePath()),
                                               problems.join(QLatin1String("; "))));
            }
        }
        QSqlQuery q(db);
        q.exec(QStringLiteral("pragma journal_mode=wal"));
        q.exec(QStringLiteral("pragma synchronous=normal"));
        // A search reads rows scattered over the file; a larger page cache and
        // memory-mapped reads keep that from turning into thousands of reads.
        q.exec(QStringLiteral("pragma cache_size=-65536"));
        q.exec(QStringLiteral("pragma mmap_size=268435456"));
        q.exec(QStringLiteral("pragma temp_store=memory"));
    }
    // The server's schema is prepared by the administration command only; an
    // older embedded file on a desk is brought up to date where it is.
    if (mode == Mode::Prepare || s.backend == Backend::Sqlite) {
        // The administration command's schema work (a new index over a
        // large table, another administrator's migration to wait for) is
        // bounded by nothing but its own end; no desk waits on it.
        const bool server = s.backend == Backend::Postgres;
        if (server) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("set statement_timeout = 0"));
            q.exec(QStringLiteral("set lock_timeout = 0"));
        }
        QString err;
        const bool ensured = Schema::ensure(db, target, &err);
        if (server && db.isOpen()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("reset statement_timeout"));
            q.exec(QStringLiteral("reset lock_timeout"));
        }
        if (!ensured) {
            db.close();
            return fail(err);
        }
    }
    if (s.backend == Backend::Postgres) {
        remember(db);
        QMutexLocker lock(&opened().mutex);
        const int statementMs =
            kind == Kind::Images ? qMax(60000, s.statementTimeoutMs) : s.statementTimeoutMs;
        opened().configuredBound.insert(db.driver(), statementMs);
        opened().bound.insert(db.driver(), statementMs);
    }
    return true;
}

int statementBound(const QSqlDriver *driver)
{
    QMutexLocker lock(&opened().mutex);
    return opened().bound.value(driver, 0);
}

StatementWatch::StatementWatch(const QSqlDriver *driver)
    : StatementWatch(driver, statementBound(driver))
{
}

StatementWatch::StatementWatch(const QSqlDriver *driver, int bound)
{
    if (bound <= 0)
        return;
    PGconn *conn = pgConn(driver);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return;
    const int socket = PQsocket(conn);
    if (socket < 0)
        return;
    m_id = Watchdog::instance().arm(
        socket, Watchdog::Clock::now() + std::chrono::milliseconds(bound + kNoAnswerGraceMs));
}

StatementWatch::~StatementWatch()
{
    finish();
}

bool StatementWatch::finish()
{
    if (m_id) {
        m_fired = Watchdog::instance().disarm(m_id);
        m_id = 0;
    }
    return m_fired;
}

bool setStatementBound(const QSqlDatabase &db, int ms)
{
    const QSqlDriver *driver = db.driver();
    int configured = 0;
    {
        QMutexLocker lock(&opened().mutex);
        configured = opened().configuredBound.value(driver, 0);
    }
    if (configured <= 0 || !db.isOpen())
        return false;
    const int wanted = ms > 0 ? ms : configured;
    QSqlQuery q(db);
    bool ok;
    {
        // The bound in force while the setting itself is sent is the larger one.
        QMutexLocker lock(&opened().mutex);
        opened().bound.insert(driver, qMax(wanted, opened().bound.value(driver, configured)));
    }
    bool noAnswer;
    {
        StatementWatch watch(driver);
        ok = q.exec(ms > 0 ? QStringLiteral("set statement_timeout = %1").arg(wanted)
                           : QStringLiteral("reset statement_timeout"));
        noAnswer = watch.finish();
    }
    q.finish();
    if (noAnswer) {
        q = QSqlQuery();
        abandon(driver);
    }
    // A reset refused (a transaction in error, a lost connection) leaves the
    // server's value to the rollback or the reconnection, both of which bring
    // back the configured one.
    QMutexLocker lock(&opened().mutex);
    opened().bound.insert(driver, ok || ms <= 0 ? wanted : configured);
    return ok;
}

QString describe(const QSqlDriver *driver)
{
    QMutexLocker lock(&opened().mutex);
    return opened().described.value(driver);
}

void markDamaged(const QSqlDriver *driver)
{
    QMutexLocker lock(&opened().mutex);
    opened().damaged.insert(driver);
}

bool isDamaged(const QSqlDriver *driver)
{
    QMutexLocker lock(&opened().mutex);
    return opened().damaged.contains(driver);
}

bool reconnectIfLost(const QSqlDriver *driver)
{
    // Called after a statement failed on a connection that was open when it started.
    if (!serverConnectionLost(driver))
        return false;
    const QString name = nameOf(driver);
    if (name.isEmpty() || !QSqlDatabase::contains(name))
        return false;
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (db.driver() != driver)
        return false;
    db.close();
    for (int i = 0; i < kReconnectTries; ++i) {
        if (i > 0)
            QThread::msleep(kReconnectPauseMs);
        if (db.open()) {
            setDropped(name, false);
            return true;
        }
    }
    setDropped(name, true);
    qWarning("connection %s could not be reopened: %s", qPrintable(name),
             qPrintable(db.lastError().text()));
    return false;
}

void abandon(const QSqlDriver *driver)
{
    const QString name = nameOf(driver);
    if (name.isEmpty() || !QSqlDatabase::contains(name))
        return;
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (db.driver() != driver)
        return;
    db.close();
    setDropped(name, true);
}

bool reopenIfDropped(QSqlDatabase db)
{
    if (db.isOpen())
        return true;
    // Only a connection the server dropped: one the program closed stays closed.
    if (!db.isValid())
        return false;
    if (!wasDropped(db.connectionName()) &&
        !(registered(db.connectionName(), db.driver()) && brokenNotClosed(db.driver())))
        return false;
    if (!db.open())
        return false;
    setDropped(db.connectionName(), false);
    return true;
}

} // namespace Database
