#pragma once

#include "Lifecycle.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <optional>

class DataSet;

/**
 * The rules of the delivery desk: handing a consignment out at the counter
 * (collection) or to a driver (dispatch), recording that the consignee was
 * told (notification), saving corrections of the consignee and sign-off
 * details, the texts the desk shows and logs, the fee and payment arithmetic,
 * and the branch's delivery notice text.
 *
 * Every write here is one guarded update of GoodsInfo with its log line in
 * the same statement (GuardedChange): the condition that allowed the action
 * when the user looked is checked again by the database at the moment of the
 * update, so a consignment collected, paid or confirmed at another desk in
 * between is refused instead of being handed out twice.
 */
namespace Delivery
{

/** The two ways a consignment leaves the warehouse. */
enum class HandOut { Collect, Dispatch };

/** The three sign-off texts whose changes the desk describes in the log. */
struct SignOff {
    QString remark;
    QString signatory;
    QString signForDate;
};

/** What notification and save take from the desk's fields. */
struct Notice {
    QString consigneeInfo;
    QString deliverRequest;
    QString labelState;
    SignOff signOff;
};

// --- texts -------------------------------------------------------------------------------

/**
 * Returns the description of the changes of \a shown against \a asRead, in
 * the order remark, signatory, sign-off time: " ([备注]从：old ->new)" and so
 * on for each text that differs; empty when none does.
 */
QString changeDescription(const SignOff &asRead, const SignOff &shown);

/** Returns the sign-off texts of the current row of \a goods as read from the database (null: "").
 */
SignOff signOffAsRead(const DataSet &goods);

/**
 * Returns the sign-off time to store: the typed time when it is not blank,
 * else \a serverTime when a signatory is given, else "".
 */
QString signForDate(const SignOff &shown, const QString &serverTime);

/**
 * Returns why a consignment standing as \a row may not be handed out \a how:
 * printed first, then paid, then confirmed. Empty when it may.
 */
QString handOutRefusal(HandOut how, const Lifecycle::Row &row);

/** Returns the question that confirms a hand-out. */
QString handOutQuestion(HandOut how);
/** Returns the second question of a collection of a consignment not yet arrived. */
QString notArrivedQuestion();
/** Returns the message of a hand-out without an actual direction. */
QString directionMissingText(HandOut how);
/** Returns the question asked when the actual direction differs from the planned one. */
QString directionQuestion(const QString &direction, const QString &factDirection);

/** Returns the log action of a collection, with the change description \a d ("" for none). */
QString collectLogText(const QString &d);
/** Returns the log action of a dispatch; \a withDriver: a driver is named. */
QString dispatchLogText(const QString &d, bool withDriver);
/** Returns the log action of a notification. */
QString notifyLogText(const QString &d);
/** Returns the log action of a save; empty when nothing is described (no line is written). */
QString saveLogText(const QString &d);

/** The refusal of a notification of a confirmed consignment. */
QString notifyConfirmedText();
/** The refusal of a save of a confirmed consignment. */
QString saveConfirmedText();

// --- fees and payment -------------------------------------------------------------------

/**
 * Returns the fee of \a rateText × \a weightText rounded up to a whole amount
 * (texts that are not numbers count as 0); 0 for an empty rate.
 */
qint64 feeFromRate(const QString &rateText, const QString &weightText);

/**
 * Returns the new fee when the rate shown, \a rateText, differs as a number
 * from the rate \a storedRate of the row; nothing when it does not.
 */
std::optional<qint64> feeOnRateChange(const QString &rateText, const QVariant &storedRate,
                                      const QString &weightText);

/**
 * Returns the desk's "收银合计" of the three fee texts as shown: each text a
 * number (0 when it is not), rounded up, freight + delivery fee − transfer cost.
 */
qint64 totalOfTexts(const QString &arriveFreight, const QString &serviceCharge,
                    const QString &transferCost);

/**
 * Returns the change of a payment, \a paid − \a due, exactly, as text;
 * nothing when the paid amount is blank or not a number (or the due amount
 * is not a number).
 */
std::optional<QString> changeText(const QString &paid, const QString &due);

/**
 * Returns what is missing when \a paid is below \a due, \a due − \a paid
 * exactly, as text; nothing when the payment covers it or either text is
 * not a number (or the paid amount is blank).
 */
std::optional<QString> shortfallText(const QString &paid, const QString &due);

// --- actions -----------------------------------------------------------------------------

/** How an action ended. */
struct Result {
    enum Outcome {
        Done,    ///< written with its log line; the row of the dataset is re-read
        Refused, ///< nothing written; message tells why
        Missing, ///< the consignment is no longer in the database
        Nothing  ///< nothing to do (no current row, nothing being edited)
    };
    Outcome outcome = Nothing;
    QString message;
    /** The log line written ("" when none). */
    QString logLine;
};

/** The message of a consignment that is gone. */
QString missingText();

/**
 * Hands the current consignment of \a goods out: collection at the counter
 * by \a userName with payment type \a payType, or dispatch. The row must be
 * in edit state with its actual direction set; every field changed on the
 * desk and the columns of the hand-out are written in one update guarded by
 * "not printed, not paid, not confirmed", together with the log line built
 * with the change description of \a shown. Done: the dataset's row is read
 * again. Refused: the pending changes are dropped, the row is read again and
 * the message fits what the database now holds. Throws DbError when the
 * database fails; nothing is written then and the row stays pending.
 */
Result handOut(HandOut how, DataSet &goods, const QString &userName, const QString &payType,
               const SignOff &shown);

/**
 * Records that the consignee of the current consignment of \a goods was
 * notified, by \a userName, with the texts of \a shown. Pending changes of
 * the row are dropped: only the consignee and sign-off texts are written
 * (only the sign-off texts for a confirmed consignment, and only when they
 * changed). A consignment confirmed since it was read is refused.
 */
Result notify(DataSet &goods, const QString &userName, const Notice &shown);

/**
 * Saves the consignee and sign-off texts of \a shown for the current
 * consignment of \a goods, by \a userName, when the row is being edited;
 * other pending changes are dropped. A confirmed consignment takes only
 * changed sign-off texts; one confirmed since it was read is refused.
 */
Result save(DataSet &goods, const QString &userName, const Notice &shown);

// --- set-up statements ------------------------------------------------------------------

/**
 * Returns the statement of the consignments of branch \a addr entered on
 * \a day ("yyyy-MM-dd") or later, ordered by agent and input date: what the
 * desk shows when no query has been run.
 */
QString todaysConsignmentsSql(const QString &addr, const QString &day);

/**
 * Stores \a info as the delivery notice text of branch \a addr when the
 * branch has no ArrivedInfo row yet: a new row with the branch's address.
 * When another desk created the branch's row meanwhile, that row's text is
 * set instead, so a branch never gets a second row from here. Throws DbError
 * when the database fails.
 */
void addBranchNotice(const QString &addr, const QString &info, QSqlDatabase db = {});

} // namespace Delivery
