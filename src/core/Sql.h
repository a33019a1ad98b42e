#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

/**
 * The one quoting routine: encloses \a value in single quotes with inner
 * quotes doubled. NUL characters, which no backend stores in text, are dropped.
 */
QString quoted(const QString &value);

namespace Sql
{

/** Prepares and runs \a sql with positional \a params; throws DbError on failure. */
QSqlQuery exec(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {});
/**
 * Runs \a sql on the query \a q (prepared with positional \a params when
 * there are any), keeping the query's own settings; throws DbError on failure.
 */
void run(QSqlQuery &q, const QString &sql, const QVariantList &params = {});
/** Runs \a sql and returns the first column of the first row (invalid when no row). */
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {});

} // namespace Sql

/**
 * Raises the statement bound of a server connection for the statements of a
 * report, an analysis, an export or a search over a whole branch, that may
 * rightly run longer than a desk's ordinary statement; the configured bound
 * comes back when the scope ends. Nested scopes keep the outer one's. Does
 * nothing on the embedded file.
 */
class LongStatement
{
public:
    /** The bound a long statement gets unless told otherwise: ten minutes. */
    static constexpr int kDefaultMs = 600000;

    explicit LongStatement(QSqlDatabase db, int ms = kDefaultMs);
    ~LongStatement();
    LongStatement(const LongStatement &) = delete;
    LongStatement &operator=(const LongStatement &) = delete;

private:
    QSqlDatabase m_db;
    bool m_raised = false;
};

/**
 * A scoped transaction: commit() makes the work permanent; leaving the scope
 * without it rolls back. Nested use on one connection joins the outer one.
 */
class Transaction
{
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    /** Commits; throws DbError when the database refuses. */
    void commit();
    /** True while a transaction of this kind is open on \a db. */
    static bool isOpen(const QSqlDatabase &db);

private:
    QSqlDatabase m_db;
    bool m_owner = false;
    bool m_done = false;
};
