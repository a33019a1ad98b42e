#pragma once

#include "Decimal.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

class DataSet;

/**
 * The money's way at the end of a consignment's life: money a driver brings
 * back recorded at the counter, finance confirming what the counter took
 * (the consignment is then locked), on-account consignments settled under a
 * settlement number, and the undoing of a confirmation or settlement by a
 * "Super" user with a reason. Every change is one guarded update of its row
 * of the Lifecycle table: a list changes whole or not at all, and a row
 * changed at another desk meanwhile is refused and named.
 *
 * The functions take the connection to work on (the main connection by
 * default) and throw DbError when the database fails.
 */
namespace Money
{

/** How the money was taken. */
enum class PayType { Cash, Cheque, OnAccount };

/** Returns "现金", "支票" or "挂帐". */
QString payTypeText(PayType type);
/** Returns the payment type named \a text, nothing for any other text. */
std::optional<PayType> payTypeOf(const QString &text);

/** How a change of a list ended. */
struct Result {
    enum Status {
        Done,      ///< every existing consignment of the list was changed
        NoneFound, ///< no consignment of the list exists
        Refused,   ///< nothing changed: refusedLines say why, row by row
        NotAllowed ///< nothing tried: message says why (level, reason)
    };
    Status status = NoneFound;
    /** The consignments changed, ascending. */
    QList<qint64> changed;
    /** For Refused: "number--why", ascending by number. */
    QStringList refusedLines;
    /** For Refused and NotAllowed: the first reason. */
    QString message;
    /** For Done: the log line appended to each. */
    QString logLine;
    /** For a settlement done: its number. */
    QString settlementNumber;
};

/** Records the money of \a ids, handed out and not paid, taken by \a userName as \a type. */
Result recordMoney(const QList<qint64> &ids, PayType type, const QString &userName,
                   QSqlDatabase db = {});
/** Confirms the money taken (not on account) of \a ids, by \a userName. */
Result confirm(const QList<qint64> &ids, const QString &userName, QSqlDatabase db = {});
/** Undoes the confirmation of \a ids, not settled; only a "Super" \a userLevel, with a \a reason.
 */
Result undoConfirm(const QList<qint64> &ids, const QString &reason, const QString &userName,
                   const QString &userLevel, QSqlDatabase db = {});
/**
 * Settles the on-account consignments \a ids under one new settlement
 * number; an unconfirmed one is confirmed by \a userName too (its money is
 * received now).
 */
Result settle(const QList<qint64> &ids, const QString &userName, QSqlDatabase db = {});
/**
 * Undoes the settlement of \a ids; only a "Super" \a userLevel, with a \a reason.
 * A confirmation the settlement made goes with it; one made before stays.
 */
Result undoSettle(const QList<qint64> &ids, const QString &reason, const QString &userName,
                  const QString &userLevel, QSqlDatabase db = {});

/** Returns "JZ" + \a day (yyyyMMdd) + "-" + \a sequence, three digits at least. */
QString settlementNumber(const QString &day, int sequence);
/**
 * Takes the next settlement number of the server's day \a serverTime on
 * \a db; unique across every desk of the database. Joins the caller's
 * transaction: a rolled-back settlement gives its number back.
 */
QString nextSettlementNumber(const QSqlDatabase &db, const QString &serverTime);

/** A statement of one of the money lists with its values. */
struct Query {
    QString sql;
    QVariantList params;
};

/**
 * Consignments of branch \a addr handed out whose money is not recorded and
 * which are not confirmed: those of \a driver when given, dispatched on \a day
 * (yyyy-MM-dd) when given.
 */
Query awaitingMoney(const QString &addr, const QString &driver, const QString &day);
/** Consignments of branch \a addr whose money \a userName took on \a day, counter collections
 * included. */
Query takings(const QString &addr, const QString &userName, const QString &day);
/**
 * Consignments of branch \a addr whose money was taken (not on account) and
 * not confirmed, as the reminder counts them; of \a cashier when given, taken
 * within \a from … \a to (days, either may be empty).
 */
Query awaitingConfirmation(const QString &addr, const QString &cashier, const QString &from,
                           const QString &to);
/**
 * On-account consignments of branch \a addr not settled: of the consignee
 * named \a consignee (the text before the first "/") and of agent \a agent
 * when given, entered within \a from … \a to.
 */
Query awaitingSettlement(const QString &addr, const QString &consignee, const QString &agent,
                         const QString &from, const QString &to);
/** The consignments of branch \a addr settled under \a number. */
Query settlement(const QString &addr, const QString &number);
/**
 * The consignments \a ids of branch \a addr, whatever their state, as the
 * money lists read them: what a question before a change shows, and the
 * rows a change has just made (the sheet of what was confirmed).
 */
Query numbered(const QString &addr, const QList<qint64> &ids);

/** The total of one payment type of a list. */
struct PayTotal {
    QString payType; ///< "现金", "支票", "挂帐" or what the row says
    int count = 0;
    Decimal amount; ///< GetMoneyTotal summed exactly
};
/** Returns the totals of \a rows (a consignment list) per payment type, in the order met. */
QList<PayTotal> totalsByPayType(const DataSet &rows);
/** Returns the payment type of a row: "挂帐" by its cashier's column, else its paytype, else
 * "现金". */
QString payTypeOfRow(const QString &getMoneyMan, const QString &payType);

} // namespace Money
