/*
 * Creates, tracks and removes the databases the tests run on, for SQLite or PostgreSQL as the
 * environment selects. openFreshDatabase picks an unused database name, opens the connection and
 * stores its settings in opened(), keyed by connection name. dropDatabase, settingsOf and
 * openSecond depend on that entry, so they work only for names opened that way. For PostgreSQL,
 * adminExec creates and drops databases over a separate connection.
 */
#include "TestSupport.h"

#include "Database.h"
#include "Schema.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>

namespace TestSupport
{

namespace
{
QHash<QString, ConnectionSettings> &opened()
{
    static QHash<QString, ConnectionSettings> h;
    return h;
}

// One folder for the whole program, made on first use; QTemporaryDir deletes it with its contents
// when the program ends normally.
QTemporaryDir &tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

ConnectionSettings pgServer(const QString &database)
{
    ConnectionSettings s;
    s.backend = Backend::Postgres;
    s.hostName = qEnvironmentVariable("PGHOST", QStringLiteral("localhost"));
    // An unset or non-numeric PGPORT gives 0, which adminExec takes as "not given" and leaves the
    // driver's default port in place.
    s.port = qEnvironmentVariableIntValue("PGPORT");
    s.userName = qEnvironmentVariable("PGUSER", QStringLiteral("postgres"));
    s.password = qEnvironmentVariable("PGPASSWORD");
    s.dataBase = database;
    return s;
}

bool adminExec(const QString &sql, QString *error)
{
    const QString name = QStringLiteral("quavik_test_admin");
    {
        // The connection stays open and is reused by later calls. Passing false keeps database()
        // from opening it by itself, so the settings below are in place before open() runs.
        QSqlDatabase db = QSqlDatabase::contains(name)
                              ? QSqlDatabase::database(name, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        const ConnectionSettings s =
            pgServer(qEnvironmentVariable("PGDATABASE", QStringLiteral("postgres")));
        db.setHostName(s.hostName);
        if (s.port > 0)
            db.setPort(s.port);
        db.setUserName(s.userName);
        db.setPassword(s.password);
        db.setDatabaseName(s.dataBase);
        if (!db.isOpen() && !db.open()) {
            if (error)
                *error = db.lastError().text();
            return false;
        }
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
    }
    return true;
}
} // namespace

Backend backend()
{
    // Case is ignored and a prefix is enough: "PostgreSQL" selects Postgres. Any other value, or
    // none, means SQLite.
    return qEnvironmentVariable("QUAVIK_TEST_BACKEND")
                   .toLower()
                   .startsWith(QLatin1String("postgres"))
               ? Backend::Postgres
               : Backend::Sqlite;
}

bool available(QString *why)
{
    if (backend() == Backend::Sqlite)
        return true;
    // Only the variables are looked at, and either one is enough; no connection is tried, so a
    // server that is down shows up later, in openFreshDatabase.
    if (qEnvironmentVariableIsEmpty("PGHOST") && qEnvironmentVariableIsEmpty("PGPORT")) {
        if (why)
            *why = QStringLiteral(
                "no PostgreSQL server given (run the tests through scripts/test.sh)");
        // Printed once per program: ctest reports the program as skipped on
        // it (SKIP_REGULAR_EXPRESSION), not as passed.
        // A promised server that is missing is a failure, not a skip.
        static bool told = false;
        if (!told && !serverPromised()) {
            told = true;
            std::fprintf(stdout, "%s\n", kUnavailableMarker);
            std::fflush(stdout);
        }
        return false;
    }
    return true;
}

bool serverPromised()
{
    // The value is read as a number: "1" counts as a promise, while "0", an unset variable or a
    // word such as "yes" gives 0 and does not.
    return qEnvironmentVariableIntValue("QUAVIK_REQUIRE_POSTGRES") != 0;
}

bool openFreshDatabase(const QString &name, QString *error)
{
    // Frees the connection name if an earlier test left it open; for a name not in opened() this
    // does nothing.
    dropDatabase(name);
    static QAtomicInt counter;
    ConnectionSettings s;
    if (backend() == Backend::Sqlite) {
        s.backend = Backend::Sqlite;
        s.hostName = QStringLiteral("localhost");
        s.userName = QStringLiteral("quavik");
        s.dataBase =
            QDir(tempDir().path())
                .filePath(QStringLiteral("t%1_%2.db").arg(counter.fetchAndAddRelaxed(1)).arg(name));
    } else {
        // The process id keeps programs that share a server apart, and the counter keeps databases
        // within one program apart: process 4711 gets quavik_t_4711_0, then quavik_t_4711_1. The
        // SQLite files need no process id, since their folder belongs to this program.
        const QString db = QStringLiteral("quavik_t_%1_%2")
                               .arg(QCoreApplication::applicationPid())
                               .arg(counter.fetchAndAddRelaxed(1));
        if (!adminExec(QStringLiteral("create database %1").arg(db), error))
            return false;
        s = pgServer(db);
    }
    // The connection name alone decides the kind: kImages gets the images schema, every other name
    // the main one.
    const Database::Kind kind =
        name == Database::kImages ? Database::Kind::Images : Database::Kind::Main;
    if (!Database::open(s, name, kind, error, Database::Mode::Prepare))
        return false;
    opened().insert(name, s);
    return true;
}

void dropDatabase(const QString &name)
{
    if (!opened().contains(name))
        return;
    // take() also removes the entry, so a second drop of the same name returns at once.
    const ConnectionSettings s = opened().take(name);
    if (QSqlDatabase::contains(name)) {
        // The connection must go before the database: PostgreSQL refuses to drop one that still
        // has sessions. The same holds for second connections, so call closeSecond() first. The
        // handle here is a temporary, gone before removeDatabase runs.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    if (s.backend == Backend::Sqlite)
        QFile::remove(s.dataBase);
    else
        adminExec(QStringLiteral("drop database if exists %1").arg(s.dataBase), nullptr);
}

ConnectionSettings settingsOf(const QString &name)
{
    // An unknown name gives default-constructed settings, not an error.
    return opened().value(name);
}

QSqlDatabase openSecond(const QString &name, const QString &of)
{
    QString error;
    // A failure is only logged, and the connection returned is then not open, so the caller should
    // check isOpen(). The name is not entered in opened(); dropDatabase will not close it.
    if (!Database::open(settingsOf(of), name, Database::Kind::Main, &error))
        qWarning("second connection %s: %s", qPrintable(name), qPrintable(error));
    return QSqlDatabase::database(name, false);
}

void closeSecond(const QString &name)
{
    {
        // The inner block ends the life of db before removeDatabase; Qt warns that a connection is
        // still in use while a handle to it exists.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace TestSupport
