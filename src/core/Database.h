#pragma once

#include "Config.h"

#include <QSqlDatabase>
#include <QString>

class QSqlDriver;

/** Opening the client's two named connections, and keeping them open. */
namespace Database
{

/** Name of the main connection. */
inline const QString kMain = QStringLiteral("SQLCon");
/** Name of the image connection. */
inline const QString kImages = QStringLiteral("Con_Img");

/** What the schema holds: the main database or the image database. */
enum class Kind { Main, Images };

/** What opening may do to the database. */
enum class Mode {
    /**
     * The desk client: the database must hold the schema already. A missing,
     * empty or schema-less database is refused with a message naming the
     * administration command; an older embedded schema is migrated.
     */
    Existing,
    /**
     * The administration command (and tests): creates the schema in an empty
     * database or migrates an older one; an existing embedded file is first
     * checked with SQLite's own integrity check.
     */
    Prepare,
};

/**
 * Opens (or reopens) the connection \a name from \a settings. Returns false
 * with the provider's message in \a error when the connection cannot be made,
 * when the schema is missing (Mode::Existing) or cannot be made, and for
 * backends this build does not support.
 *
 * A PostgreSQL connection gets a connect timeout, TCP keepalives,
 * standard_conforming_strings = on (the quoting routine relies on it), the
 * statement bound and the lock wait bound of \a settings as part of its
 * connect options, so that every reconnection has them too. A host list
 * ("a,b" with one port or one port per host) connects to the one that accepts
 * writes. An embedded file waits the lock wait bound for another desk's write
 * lock.
 */
bool open(const ConnectionSettings &settings, const QString &name, Kind kind, QString *error,
          Mode mode = Mode::Existing);

/** Returns the main connection (may be closed). */
QSqlDatabase main();
/** Returns the image connection (may be closed). */
QSqlDatabase images();

/** Returns the message shown when an ini file still points at SQL Server. */
QString sqlServerUnsupportedMessage(const QString &iniFile);

/** Returns the message for a database that does not hold the client's schema. */
QString noSchemaMessage(const QString &database);

/** Returns the message for an embedded database at \a path this program cannot write. */
QString readOnlyMessage(const QString &path);

/**
 * After a statement failed on a connection that was open when it started:
 * when the server connection behind \a driver is
 * gone (server restarted, network cut), reopens it with a few bounded tries.
 * The failed statement itself is not run again; the caller reports it.
 * Returns true when the connection was reopened.
 */
bool reconnectIfLost(const QSqlDriver *driver);

/**
 * After a statement the server did not answer at all (StatementWatch cut the
 * wait): closes the connection behind \a driver without waiting on the
 * server again; the next statement opens it anew (one try, bounded by the
 * connect timeout), so that the desk is back at once.
 */
void abandon(const QSqlDriver *driver);

/**
 * Before a statement: a server connection that was open once and could not
 * be reopened after a loss is tried once more, so that the next statement
 * works again as soon as the server is back. Returns true when \a db is open.
 */
bool reopenIfDropped(QSqlDatabase db);

/**
 * Returns what the connection behind \a driver is open on, for messages:
 * the embedded file's path or the server's host and database; empty for a
 * connection this module did not open.
 */
QString describe(const QSqlDriver *driver);

/**
 * Records that the embedded file behind \a driver answered as damaged. From
 * then on the program writes nothing more to that file in this run: a
 * damaged file written on can lose what is still readable in it.
 */
void markDamaged(const QSqlDriver *driver);

/** Returns true when the file behind \a driver was found damaged in this run. */
bool isDamaged(const QSqlDriver *driver);

/**
 * The bound of one statement on the server connection behind \a driver, in
 * milliseconds, as the server enforces it; 0 for a connection without one
 * (the embedded file, whose waits SQLite bounds itself).
 */
int statementBound(const QSqlDriver *driver);

/**
 * Guards one round trip on a server connection. The server ends a statement
 * at its bound; a server that does not answer at all (a frozen backend, a
 * network that swallows packets while the kernels still acknowledge) cannot
 * do that, so a short while past the bound the connection's socket is shut
 * from here: the waiting call returns with an error, the connection counts as
 * lost and is reopened for the next statement. fired() then says the wait was
 * cut. Does nothing on a connection without a bound.
 */
class StatementWatch
{
public:
    explicit StatementWatch(const QSqlDriver *driver);
    /**
     * Watches a round trip on a server connection this module does not know
     * (a result's reader) with the bound \a boundMs; nothing when it is 0.
     */
    StatementWatch(const QSqlDriver *driver, int boundMs);
    ~StatementWatch();
    StatementWatch(const StatementWatch &) = delete;
    StatementWatch &operator=(const StatementWatch &) = delete;

    /** Stops watching; returns true when the wait was cut. */
    bool finish();
    /** True when the wait was cut (after finish()). */
    bool fired() const { return m_fired; }

private:
    quint64 m_id = 0;
    bool m_fired = false;
};

/** How long past its bound a statement that got no answer is waited for. */
inline constexpr int kNoAnswerGraceMs = 2000;

/**
 * Raises the statement bound of the server connection \a db to \a ms for the
 * rest of the session (a report's or an analysis's statements), or brings it
 * back to the configured one when \a ms is 0. Returns false for a connection
 * without a bound, where nothing is done. Use Sql's LongStatement.
 */
bool setStatementBound(const QSqlDatabase &db, int ms);

} // namespace Database
