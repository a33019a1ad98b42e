#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class DataSet;

/**
 * Arrival check-in: marking consignments of the current result list as
 * arrived in the warehouse ("已到") with their counts and pick-up fee, and
 * undoing it ("未到"). A confirmed consignment (non-empty ConfirmMan) is
 * never changed.
 *
 * A change is one guarded update: the rule "not confirmed" is checked by
 * the database in the statement that writes the rows and their log line, so
 * a consignment confirmed at another desk after the list was read stays
 * untouched. The actual destination is prefixed inside the same statement
 * from the value stored, never from the copy the list holds. A batch changes
 * the rows between two confirmed ones with one statement and reads them
 * back with one select; the rows changed are read again.
 */
namespace Arrival
{

/** What the arrival window's fields hold, as typed. */
struct Entry {
    QString arriveDate;    ///< "到达日期": the arrival time; empty: the server's time
    QString factDirection; ///< "实际去向": prefixed to the stored direction when not empty
    QString arrivedCount;  ///< "实到件数": empty: the consignment's GoodsCount
    QString comeInCount;   ///< "进库件数": empty: the arrived count
    QString pPercentage;   ///< "提货费率": the fee rate; not a number counts as 0
    QString pickUpCost;    ///< "提货费用": empty: rate × weight rounded up
};

/** "这票货已经确收，不能修改！" */
QString confirmedText();
/** The question of the arrival batch at a confirmed row. */
QString arriveContinueQuestion();
/** The question of the undo batch at a confirmed row. */
QString undoContinueQuestion();
/** "点到成功！" */
QString arrivedText();
/** "撤消点到成功！" */
QString undoneText();
/** The message for a consignment deleted since the list was read. */
QString missingText();

/**
 * Returns the fee text the fee field shows for the rate text \a rateText
 * and the consignment weight \a weight: empty for an empty rate, else the
 * whole number ⌈rate × weight⌉ (a rate that is not a number counts as 0).
 */
QString feeText(const QString &rateText, const QVariant &weight);

/**
 * Returns the arrival time to store for the typed \a typed: the server's
 * \a serverTime when empty; a date and time ("yyyy-MM-dd HH:mm:ss", or
 * without seconds) as it reads; a date alone with the server's time of day.
 * Anything else gives nothing and the message naming the field in \a error.
 */
std::optional<QString> arrivalTime(const QString &typed, const QString &serverTime,
                                   QString *error = nullptr);

/** How a change of the current row ended. */
struct Result {
    enum Outcome {
        Nothing,   ///< no rows: nothing to do
        Done,      ///< written and logged; the row was read again
        Confirmed, ///< the consignment is confirmed (as shown, or by another desk meanwhile)
        Missing,   ///< the consignment is no longer in the database
        Invalid    ///< a typed value cannot be stored; nothing written
    };
    Outcome outcome = Nothing;
    /** The message to show (empty for Nothing). */
    QString message;
};

/**
 * Marks the current row of \a goods (a consignment dataset posting to
 * GoodsInfo by NumID) arrived with the values of \a entry, logged for
 * \a userName. Pending edits of the row are dropped first. Throws DbError
 * when the database fails; nothing is written then.
 */
Result arriveCurrent(DataSet &goods, const Entry &entry, const QString &userName);

/** Undoes the arrival of the current row of \a goods, as arriveCurrent() does. */
Result undoCurrent(DataSet &goods, const QString &userName);

/**
 * The question asked at a confirmed row of a batch; returns true to go on
 * with the next row, false to stop.
 */
using Ask = std::function<bool(const QString &question)>;

/** How a batch ended. */
struct BatchResult {
    /** The rows changed, in list order. */
    QList<qint64> changed;
    /** The confirmed rows passed over after the question. */
    QList<qint64> skipped;
    /** The rows deleted since the list was read (passed over). */
    QList<qint64> missing;
    /** True when the user stopped the batch at a confirmed row. */
    bool stopped = false;
    /** A typed value that cannot be stored: nothing was done. */
    QString invalid;
};

/**
 * Marks the current row of \a goods and every row after it arrived, with
 * the server's time taken once, the counts of each consignment, the typed
 * rate and direction of \a entry (its counts, fee and date are not used).
 * A confirmed row, as shown or found at the update, asks \a ask whether to
 * go on. The current row ends on the last row handled. Throws DbError when
 * the database fails: the rows before stay changed, the failing one is not.
 */
BatchResult arriveFromCurrent(DataSet &goods, const Entry &entry, const QString &userName,
                              const Ask &ask);

/** Undoes the arrival of the current row of \a goods and every row after it, as arriveFromCurrent()
 * does. */
BatchResult undoFromCurrent(DataSet &goods, const QString &userName, const Ask &ask);

} // namespace Arrival
