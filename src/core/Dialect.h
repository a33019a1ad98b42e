#pragma once

#include "Config.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

/**
 * The few pieces of SQL that differ between database products. Everything
 * else the client runs is plain SQL that every supported backend accepts.
 * A T-SQL dialect can be added as a third subclass.
 *
 * Date columns hold text of the form "yyyy-MM-dd HH:mm:ss"; the difference
 * functions take such text expressions.
 */
class Dialect
{
public:
    virtual ~Dialect() = default;

    /** Returns the backend this dialect speaks for. */
    virtual Backend backend() const = 0;
    /** Returns the Qt driver name. */
    virtual QString driverName() const = 0;

    /** Returns an expression giving the server's local time as 19-character text. */
    virtual QString nowText() const = 0;
    /** Returns the statement that reads the server time as one text column. */
    QString serverTimeQuery() const { return QStringLiteral("select ") + nowText(); }

    /**
     * Returns \a select limited to its first \a n rows (what "select top n" means
     * in T-SQL). \a select is a complete select statement without a limit.
     */
    virtual QString limitRows(const QString &select, int n) const = 0;

    /**
     * Returns an expression counting the day boundaries from the date text
     * \a fromExpr to \a toExpr (T-SQL Datediff(day, from, to)). Null or empty
     * dates give null.
     */
    virtual QString dayDiff(const QString &fromExpr, const QString &toExpr) const = 0;
    /** Returns an expression counting month boundaries (Datediff(month, from, to)). */
    virtual QString monthDiff(const QString &fromExpr, const QString &toExpr) const;

    /**
     * Returns a condition that holds when the text \a column contains the
     * typed \a value: "%" and "_" in it keep their pattern meaning, every other
     * character stands for itself (a backslash too), and the letters A-Z match
     * either case. Other letters match as typed on every backend, as SQLite's
     * own comparison does. The value reaches the statement only through the
     * quoting routine.
     */
    virtual QString containsMatch(const QString &column, const QString &value) const = 0;

    /** Returns the string concatenation of \a parts. */
    virtual QString concat(const QStringList &parts) const;

    /**
     * Returns an expression giving the 1-based position of the first
     * occurrence of \a partExpr in \a textExpr, 0 when there is none.
     */
    virtual QString textPosition(const QString &textExpr, const QString &partExpr) const = 0;

    /**
     * Makes the transaction open on \a db wait until no other transaction
     * holds \a key, and holds it itself until it ends: two desks doing the
     * same read-then-write one after the other. Nothing on a backend that lets
     * one writing transaction in at a time anyway. Throws DbError.
     */
    virtual void lockKey(const QSqlDatabase &db, const QString &key) const = 0;
    /** The same with a numeric key. */
    virtual void lockKey(const QSqlDatabase &db, qint64 key) const = 0;
    /**
     * Returns \a select with the rows it reads locked for the rest of the
     * transaction, as the transaction's own update would lock them. The
     * statement as it is on a backend whose writer holds the whole file.
     */
    virtual QString lockingRows(const QString &select) const { return select; }

    /**
     * Opens a transaction on \a db that holds the database's write lock from
     * its start, where the backend has one lock for all writers; an ordinary
     * transaction elsewhere. Ended by commitWriting() or rollbackWriting().
     * Throws DbError.
     */
    virtual void beginWriting(const QSqlDatabase &db) const = 0;
    /** Commits what beginWriting() opened; throws DbError when refused. */
    virtual void commitWriting(const QSqlDatabase &db) const = 0;
    /** Rolls back what beginWriting() opened; never throws. */
    virtual void rollbackWriting(const QSqlDatabase &db) const = 0;

    /**
     * Returns the statements creating the row trigger \a name that runs the
     * statements \a body \a timing ("after insert", ...) on \a table. The
     * body names the row as old and new; \a row is the one a before trigger
     * hands on ("old" or "new"), where the backend asks for one.
     */
    virtual QStringList rowTrigger(const QString &name, const QString &timing, const QString &table,
                                   const QString &body, const QString &row) const = 0;
    /**
     * Returns the statements that let \a column of \a table hold every value
     * of \a type, a type at least as wide as its present one. None where a
     * declared length is never enforced. PostgreSQL refuses them while a view
     * reads the column: the caller drops and makes again such views around
     * them when there are any.
     */
    virtual QStringList widenColumn(const QString &table, const QString &column,
                                    const QString &type) const = 0;

    /**
     * Returns true when the driver reports a decimal column as text (it types
     * a column by its declared name), so that a reader has to type the column
     * by the values it holds.
     */
    virtual bool reportsDecimalAsText() const = 0;

    /** Returns the column definition of an identity key named \a column. */
    virtual QString identityKey(const QString &column) const = 0;
    /** Returns the type of a yes/no column; it holds 1 or 0 on every backend. */
    virtual QString boolType() const = 0;
    /** Returns the type of binary data. */
    virtual QString blobType() const = 0;
    /** Returns the type of unlimited text. */
    virtual QString longTextType() const { return QStringLiteral("text"); }
    /** Returns a bounded text type. */
    virtual QString textType(int n) const { return QStringLiteral("varchar(%1)").arg(n); }
    /** Returns a fixed decimal type. */
    virtual QString decimalType(int p, int s) const
    {
        return QStringLiteral("decimal(%1,%2)").arg(p).arg(s);
    }

    /** Returns the dialect of an open connection, chosen from its driver. */
    static const Dialect &of(const QSqlDatabase &db);
    /** Returns the dialect of a backend. */
    static const Dialect &of(Backend backend);
};
