#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

/**
 * The generation of a database: a number in the one row of DbGeneration
 * that every restore raises. A session remembers the generation it logged
 * in to; once a restore has put other rows (and other numbers) under it,
 * what the desk shows no longer describes the database, and every change
 * it tries is refused until the user logs in again.
 */
namespace Generation
{

/** The schema version that brings the table. */
inline constexpr int kSchemaVersion = 13;

/** What a desk that logged in before a restore is told when it tries to write. */
QString refusal();

/** Returns the statements that make the table with its first generation (1). */
QStringList createStatements();

/** Reads the generation of \a db now; 0 for a database that keeps none. */
qint64 current(const QSqlDatabase &db);

/** Takes the generation \a db is in now as the one its session works in (at login). */
void remember(const QSqlDatabase &db);

/** Forgets what the connection \a connectionName worked in: it is opened anew. */
void forget(const QString &connectionName);

/**
 * Called inside every writing transaction on \a db (the scoped transaction
 * does: on a server at its start, on the embedded file just before its
 * commit, when the transaction holds the file's write lock): throws DbError
 * with refusal() when the database was restored since the session began.
 * The first call of a session that never logged in takes the generation it
 * finds. On a server the row is read for share, so that a restore under way
 * and a change wait for each other instead of passing.
 */
void check(const QSqlDatabase &db);

} // namespace Generation
