#pragma once

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QStringList>

class DataSet;
class QSqlRecord;

/**
 * The life of a consignment in one place: where it can stand (states, each
 * one predicate with one SQL condition and one test of a row) and how it may
 * move on (changes, each a row of one table: the states that allow it in the
 * order their refusals are told, the columns it writes and its log action).
 *
 * GuardedChange executes a row of the table: the states' conditions form the
 * where clause of its update and a refused row is told why from a re-read,
 * by the same table. Windows ask the table whether an action is possible
 * now (refusal()); the timeline and the exception lists read the states.
 */
namespace Lifecycle
{

/** Where a consignment stands. Pairs are each other's negation. */
enum class State {
    NotArrived,
    Arrived, ///< checked in at the warehouse ("已到")
    NotHandedOut,
    HandedOut,  ///< its delivery note printed at collection or dispatch
    PrintsLeft, ///< printed fewer than four times
    Unpaid,
    Paid,      ///< money taken ("…->现金" and the like)
    OnAccount, ///< put on a monthly customer's account ("…->挂帐")
    Unconfirmed,
    Confirmed, ///< confirmed by finance: locked against every change of the desk
    Unsettled,
    Settled, ///< settled with the customer
    ReceiptNotReturned,
    ReceiptReturned, ///< the signed receipt came back
    NotMatched,
    Matched,    ///< given to a driver
    NotCounter, ///< not collected at the counter: delivered by a driver, or not yet handed out
};

/** The state columns of one consignment as read. */
struct Row {
    QString arrivedState;
    int printCount = 0;
    QString getMoneyMan;
    QString confirmMan;
    QString settleAccountsMan;
    QString singleMan;
    bool matched = false;
    QString deliverMode;
};

/** The changes of state a consignment may undergo. */
enum class Change {
    Arrive,
    UndoArrival,
    MatchCar,
    Collect,
    Dispatch,
    Notify,        ///< notification of a consignment still open
    NotifySignOff, ///< notification of a confirmed one: sign-off texts only
    DeskSave,
    DeskSaveSignOff,
    Reprint,     ///< reprint from the main window
    DeskReprint, ///< reprint at the delivery desk: tells "never printed" first
    CashVoid,
    SignOff, ///< signed receipts returned
    SignatorySave,
    Delete,      ///< the last log line before the row goes
    RecordMoney, ///< money a driver brought back, recorded at the counter
    Confirm,     ///< finance confirms the money taken
    UndoConfirm,
    Settle, ///< an on-account consignment settled with the customer
    UndoSettle,
    ReturnGoods, ///< goods a driver brought back undelivered: handed out anew later
};

/** A state a change needs, and what the user is told when it does not hold. */
struct Rule {
    State needs;
    QString refusal;
};

/** A row of the table of changes. */
struct ChangeDef {
    Change change;
    /** The states that allow the change, in the order their refusals are told. */
    QList<Rule> rules;
    /** The columns of GoodsInfo it may write (FlowNote and Remark are the log's). */
    QStringList writes;
    /** The action of its log line (the head of it where the line names more). */
    QString action;
    /**
     * The states the row stands in after the change, where the columns it
     * writes would otherwise let a write through that is no such change
     * (undoing a settlement may take the settlement's confirmation away, but
     * only together with the settlement itself).
     */
    QList<State> leaves = {};
};

/** Returns the row of \a change. */
const ChangeDef &definition(Change change);

/** Returns the SQL condition of \a state over GoodsInfo's columns. */
QString sql(State state);
/** Returns the SQL condition of \a state over the columns of \a row ("old": old.ConfirmMan ...). */
QString sql(State state, const QString &row);
/** Returns true when a driver field holding \a motorman makes a consignment matched: a name, not
 * null or "" (the one test of the desk, the timeline and the table). */
bool isMatched(const QVariant &motorman);

/** The cashier's column as one text: who took the money and its way ("王->现金", "李->挂帐"). */
struct Payment {
    QString cashier;
    QString way; ///< empty when the text names no way
};
/** Returns the cashier's column for \a cashier taking the money by \a way. */
QString paymentText(const QString &cashier, const QString &way);
/** Returns the cashier and the way of the cashier's column \a getMoneyMan. */
Payment paymentOf(const QString &getMoneyMan);

/** Returns the whole table, in the order its rows are told. */
const QList<ChangeDef> &changes();
/** Returns the states a consignment must stand in when it is entered, with their refusals. */
const QList<Rule> &newRowRules();
/**
 * Returns why the database refuses a write that changes \a changed (FlowNote and Remark
 * counted only when not merely appended to) of a row standing in \a row: empty when some
 * change that writes all of them allows it from \a row; otherwise the first failing rule of
 * the first such change, or unlistedRefusal() when no change writes them all.
 */
QString writeRefusal(const QStringList &changed, const Row &row);
/** The refusal of a write no change of the table makes. */
QString unlistedRefusal();
/** The refusal of a new row under the number of one that exists ("replace into"). */
QString existingRefusal();
/** The refusal of a deletion without its log line. */
QString deleteRefusal();
/** The words the log line of a deletion carries: a row goes only with them in its log. */
QString deleteMark();
/** Returns the refusal of the table that \a databaseText (a failed statement's text) carries;
 * empty when it carries none. */
QString refusalIn(const QString &databaseText);
/** Returns true when \a row stands in \a state. */
bool holds(State state, const Row &row);

/** Returns the SQL condition under which \a change is allowed (empty: always). */
QString condition(Change change);
/** Returns why \a change is not possible for \a row now: the first rule that fails; empty when it
 * is. */
QString refusal(Change change, const Row &row);
/** Returns true when \a change is possible for \a row now. */
inline bool allows(Change change, const Row &row)
{
    return refusal(change, row).isEmpty();
}

/** Returns the state columns to select for fromRecord(), joined by ", ". */
QString columnsSql();
/** Returns the state of a record selected with columnsSql() (other columns ignored). */
Row fromRecord(const QSqlRecord &record);
/** Returns the state of row \a row of \a goods (the current one when -1) as last read; a column the
 * dataset lacks reads empty. */
Row fromDataSet(const DataSet &goods, int row = -1);
/** Reads the state of the consignments \a ids on \a db; a missing number has no entry. */
QMap<qint64, Row> read(const QList<qint64> &ids, const QSqlDatabase &db);

} // namespace Lifecycle
