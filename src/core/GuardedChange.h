#pragma once

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include "Lifecycle.h"

#include <optional>
#include <utility>

/**
 * A change of state of consignments (arrival, car matching, collection,
 * void, sign-off ...) made safe for many desks at once: one conditional
 * update of GoodsInfo by NumID whose where clause holds the rule that allows
 * the change, taken from the change's row of the Lifecycle table, so a row that stopped qualifying
 * since the user looked at it (confirmed by finance, matched by another dispatcher, collected at
 * another counter) is simply not changed. The log line is appended by the database in the same
 * statement, from the value it stores, never from a copy held by the client.
 *
 * When some rows of the list do not qualify any more, the whole change is
 * rolled back (unless asked otherwise) and the caller re-reads the refused
 * rows to tell the user why.
 */
namespace GuardedChange
{

struct Change {
    /** Starts the change \a kind: its row of the table gives the rule and the columns it may write.
     */
    explicit Change(Lifecycle::Change kind) : kind(kind) {}

    /** Sets \a column to \a value. */
    Change &set(const QString &column, const QVariant &value);
    /**
     * Sets \a column to the SQL \a expression over the row's stored values,
     * written by the program ("coalesce(GoodsCount,0)"), with the values of its placeholders.
     */
    Change &setSql(const QString &column, const QString &expression,
                   const QVariantList &params = {});
    /**
     * Sets \a column to a whole number of each row's own, by consignment
     * number (a fee worked out from what the list shows), in the one
     * statement; a row missing from \a values keeps its value.
     */
    Change &setPerRow(const QString &column, const QList<std::pair<qint64, qint64>> &values);

    Lifecycle::Change kind;
    /** The assignments "Column = expression", in order, and their placeholders' values. */
    QStringList columns;
    QStringList expressions;
    QVariantList assignmentParams;
    /**
     * A further rule every row must meet beside the table's, an SQL fragment
     * over GoodsInfo written by the program; empty: the table's rule alone.
     */
    QString condition;
    /** The values of the condition's placeholders, in order. */
    QVariantList conditionParams;
    /** Appended to FlowNote ("" for a null log); empty: the log is not touched. */
    QString logLine;
    /**
     * Instead of logLine: an SQL expression of the line over the row's stored
     * values (a line naming the new print count), with its placeholders' values.
     */
    QString logSql;
    QVariantList logParams;
    /** Appended to Remark when set (a null Remark counts as ""). */
    std::optional<QString> remark;
    /** True: when any existing row of the list is refused, nothing is changed. */
    bool allOrNothing = true;
    /**
     * Set by set() when a text is longer than its column holds: the message
     * naming the field, and apply() refuses before anything is written.
     */
    QString tooLong;
};

struct Outcome {
    /** The rows changed, ascending. Empty when the change was rolled back. */
    QList<qint64> changed;
    /** The rows that exist but did not meet the condition, ascending. */
    QList<qint64> refused;
    /** The numbers of the list no consignment has, ascending. */
    QList<qint64> missing;
    /**
     * Why the first refused row was refused, told by the table from the row
     * as it stands after the update; empty when none was.
     */
    QString refusal;
    /** Why each refused row was refused, by number, told the same way. */
    QMap<qint64, QString> refusals;

    /** True when every existing row of the list was changed (and at least one exists). */
    bool complete() const { return refused.isEmpty() && !changed.isEmpty(); }
};

/**
 * Applies \a change to the consignments \a ids (duplicates count once) in
 * one transaction on \a db (the main connection by default). A column the
 * change's row does not list is a program error (DbError, nothing written). A transaction
 * already open on \a db is joined, so a caller can add writes of its own to
 * the same unit; a refusal then undoes this change alone. Throws DbError
 * when the database fails; nothing of the change is written then.
 */
Outcome apply(const QList<qint64> &ids, const Change &change, QSqlDatabase db = {});

/**
 * Parses a list of typed consignment numbers: each entry trimmed, empty
 * entries skipped, duplicates kept once in first-seen order. Returns false
 * and the first entry that is not a whole number (or too large) in \a bad.
 */
bool parseNumbers(const QStringList &entries, QList<qint64> &ids, QString *bad = nullptr);

/** Returns "(" + the numbers joined by "," + ")", for the rare statement that needs a literal list.
 */
QString inList(const QList<qint64> &ids);

} // namespace GuardedChange
