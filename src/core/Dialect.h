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
