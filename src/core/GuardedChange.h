#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <optional>

/**
 * A change of state of consignments (arrival, car matching, collection,
 * void, sign-off ...) made safe for many desks at once: one conditional
 * update of GoodsInfo by NumID whose where clause holds the rule that allows
 * the change, so a row that stopped qualifying since the user looked at it
 * (confirmed by finance, matched by another dispatcher, collected at another
 * counter) is simply not changed. The log line is appended by the database
 * in the same statement, from the value it stores, never from a copy held by
 * the client.
 *
 * When some rows of the list do not qualify any more, the whole change is
 * rolled back (unless asked otherwise) and the caller re-reads the refused
 * rows to tell the user why.
 */
namespace GuardedChange
{

struct Change {
    /** The assignments, "Motorman = ?, DeliverMode = ?", written by the program. */
    QString assignments;
    /** The values of the assignments' placeholders, in order. */
    QVariantList assignmentParams;
    /**
     * The rule every row must meet at the moment of the update, an SQL
     * fragment over GoodsInfo written by the program ("coalesce(ConfirmMan,'') = ''");
     * empty: every existing row qualifies.
     */
    QString condition;
    /** The values of the condition's placeholders, in order. */
    QVariantList conditionParams;
    /** Appended to FlowNote ("" for a null log); empty: the log is not touched. */
    QString logLine;
    /** Appended to Remark when set (a null Remark counts as ""). */
    std::optional<QString> remark;
    /** True: when any existing row of the list is refused, nothing is changed. */
    bool allOrNothing = true;
};

struct Outcome {
    /** The rows changed, ascending. Empty when the change was rolled back. */
    QList<qint64> changed;
    /** The rows that exist but did not meet the condition, ascending. */
    QList<qint64> refused;
    /** The numbers of the list no consignment has, ascending. */
    QList<qint64> missing;

    /** True when every existing row of the list was changed (and at least one exists). */
    bool complete() const { return refused.isEmpty() && !changed.isEmpty(); }
};

/**
 * Applies \a change to the consignments \a ids (duplicates count once) in
 * one transaction on \a db (the main connection by default). A transaction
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
