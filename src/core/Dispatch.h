#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class DataSet;

/**
 * The batch actions of the dispatch desk on a typed list of consignment
 * numbers: car matching with its dispatch list, the void of a cash
 * collection, and the numbers of the airport pick-up list. Every change of
 * state goes through GuardedChange, so the rule that allows it is checked
 * by the database in the update itself and a list is changed whole or not
 * at all.
 *
 * The functions take the connection to work on (the main connection by
 * default) and throw DbError when the database fails.
 */
namespace Dispatch
{

// --- common -----------------------------------------------------------------------------

/** Returns how many of the consignments \a ids exist. */
int countExisting(const QList<qint64> &ids, QSqlDatabase db = {});

/**
 * Returns \a lines as the text of a list box: each line followed by a line
 * feed and a carriage return, in that order.
 */
QString listText(const QStringList &lines);

// --- car matching -----------------------------------------------------------------------

/** Caption of the box that lists confirmed consignments, which block a car matching. */
QString confirmedCaption();
/** Caption of the box that lists consignments matched to a driver already. */
QString matchedCaption();

/**
 * Returns, ascending by number, "NumID--Motorman--MatchCarDate--ConfirmMan"
 * for the consignments of \a ids that finance has confirmed (ConfirmMan
 * neither null nor empty); a null Motorman or MatchCarDate reads as "".
 */
QStringList confirmedLines(const QList<qint64> &ids, QSqlDatabase db = {});

/**
 * Returns, ascending by number, "NumID--Motorman--MatchCarDate" for the
 * consignments of \a ids that have a driver (Motorman not null).
 */
QStringList matchedLines(const QList<qint64> &ids, QSqlDatabase db = {});

/** Returns the action text of a car matching's log line: " 配车，司机是：" + \a driver as typed. */
QString matchCarAction(const QString &driver);

/** How a car matching ended. */
struct MatchResult {
    enum Status {
        Matched,        ///< every existing consignment of the list was matched
        NoneFound,      ///< no consignment of the list exists
        Confirmed,      ///< nothing matched: confirmedLines holds the confirmed ones
        MatchedChanged, ///< nothing matched: the driven consignments are not those shown any more
    };
    Status status = NoneFound;
    /** The consignments matched, ascending. */
    QList<qint64> changed;
    /** For Confirmed: the lines of the confirmed consignments, as confirmedLines() gives them. */
    QStringList confirmedLines;
    /** For Matched: the log line appended to each. */
    QString logLine;
};

/**
 * Gives the consignments \a ids to \a driver in one conditional update:
 * Motorman = the driver without outer blanks; MatchCarDate, DeliverDate and
 * UpdateTime = the server's time; DeliverMode = "送货"; the log line of
 * \a userName with matchCarAction(\a driver) appended to FlowNote.
 *
 * \a shownMatched are the lines of matchedLines() the user was shown and
 * agreed to re-assign (empty when none was shown). A consignment is matched
 * only when, at the moment of the update, it is not confirmed and either
 * has no driver or still reads exactly as shown; when any existing one fails
 * that, nothing is matched, and the result says whether a confirmation is
 * the reason (Confirmed) or another desk's matching (MatchedChanged), in
 * which case the caller shows the current lines and asks again. Numbers
 * that do not exist are ignored.
 */
MatchResult matchCar(const QList<qint64> &ids, const QString &driver, const QString &userName,
                     const QStringList &shownMatched, QSqlDatabase db = {});

/**
 * Opens \a list (the data module's SmpDsMatchCar) on the dispatch list of
 * \a ids: the columns of the report frRepMatchCar, ordered by BillID, then
 * DeliverDate; each consignment once.
 */
void openDispatchList(DataSet &list, const QList<qint64> &ids);

// --- cash cancellation ------------------------------------------------------------------

/**
 * The heading of a void's refusal that meets a confirmed consignment, over
 * the refused rows ("number--why").
 */
QString confirmedVoidText();

/**
 * Returns the action text of a void's log line: " 收银作废" without a
 * reason, else " 收银作废并修改了数据，添加了备注：{" + \a reason + "}".
 */
QString cancellationAction(const QString &reason);

/** How a void ended. */
struct CancelResult {
    enum Status {
        Voided,    ///< every existing consignment of the list was voided
        NoneFound, ///< no consignment of the list exists
        Confirmed, ///< nothing voided: the list holds a confirmed consignment
    };
    Status status = NoneFound;
    /** The consignments voided, ascending. */
    QList<qint64> changed;
    /** For Voided: the log line appended to each. */
    QString logLine;
    /** For Confirmed: "number--why" of each refused consignment, ascending. */
    QStringList refusedLines;
};

/**
 * Voids the hand-out of the consignments \a ids in one conditional update:
 * what car matching and the delivery desk wrote (DeliverDate, FactDirection,
 * Motorman, MatchCarDate, Signatory, SignForDate, PrintMan, DeliverMode,
 * GetMoneyMan, GetMoneyDate) becomes null, PrintCount 0, UpdateTime the
 * server's time; \a reason is appended to Remark when there is one, and the
 * log line of \a userName to FlowNote. A consignment confirmed at the
 * moment of the update refuses the whole list.
 */
CancelResult cancelCash(const QList<qint64> &ids, const QString &reason, const QString &userName,
                        QSqlDatabase db = {});

// --- pick-up list ---------------------------------------------------------------------------

/** What the pick-up list's look-up goes by. */
enum class PickUpKey { Waybill, Flight };

/**
 * Returns the numbers of the consignments of branch \a addr that have not
 * arrived ("未到") whose master waybill (or flight) is \a value, trimmed,
 * entered within \a from … \a to as DateRangeCondition() reads them; by number.
 */
QList<qint64> pickUpNumbers(const QString &addr, PickUpKey key, const QString &value,
                            const QString &from, const QString &to, QSqlDatabase db = {});

/**
 * Opens \a list (the data module's smpgoodslist) on the pick-up list of
 * \a ids, each consignment once, ordered by master waybill so that each
 * waybill prints as one group; within a waybill the rows keep the
 * database's order.
 */
void openPickUpList(DataSet &list, const QList<qint64> &ids);

} // namespace Dispatch
