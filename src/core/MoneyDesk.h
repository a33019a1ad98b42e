#pragma once

#include "Decimal.h"
#include "Money.h"
#include "ReportModel.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

class DataSet;

/**
 * What the counter's and finance's money windows show and print beside the
 * changes of Money: the money lists' derived columns, the totals' texts, the
 * check that a typed list stays within the user's branch, and the two sheets
 * that go with the money (the cashier's hand-in sheet, finance's
 * confirmation sheet). Amounts are exact decimals throughout.
 */
namespace MoneyDesk
{

/** The derived columns prepare() adds to a money list. */
inline const QString kGetMoneyTotal =
    QStringLiteral("GetMoneyTotal");                               ///< what the counter collects
inline const QString kPayTypeText = QStringLiteral("PayTypeText"); ///< "现金", "支票", "挂帐"
inline const QString kCashier = QStringLiteral("Cashier");         ///< who took the money

/** Template names of the two sheets. */
inline const QString kHandInSheet = QStringLiteral("CdsMoneyAffirm");
inline const QString kConfirmationSheet = QStringLiteral("CdsFinanceAffirm");

/** Returns the cashier of a GetMoneyMan value ("王收银->现金" gives "王收银"). */
QString cashierOf(const QString &getMoneyMan);

/**
 * Declares the derived columns on \a list, a dataset about to be opened on
 * one of Money's list statements: GetMoneyTotal (Consignment::collected(), as exact
 * decimal text), PayTypeText (Money::payTypeOfRow()) and Cashier.
 */
void prepare(DataSet &list);

/** Returns true for the total of the on-account ("挂帐") consignments: money not paid. */
bool isOnAccount(const Money::PayTotal &total);
/** Returns what follows the on-account total wherever it is shown: "（未收款，不计入合计）". */
QString onAccountNote();
/** Returns the sum of the money taken in \a totals: the on-account total is left out. */
Decimal grandTotal(const QList<Money::PayTotal> &totals);
/**
 * Returns the totals as the windows show them under their lists:
 * "现金 2票 240.6    支票 1票 120.3    合计 3票 360.9"; "合计 0票 0.0"
 * for none. The on-account total follows the sum, apart and not in it:
 * "...    合计 3票 360.9    挂帐 1票 50.0（未收款，不计入合计）".
 */
QString totalsText(const QList<Money::PayTotal> &totals);

/**
 * Returns "number--why" for each consignment of \a ids that exists but
 * belongs to another branch than \a addr, ascending: a typed list acts
 * within the user's branch only, as the lists do.
 */
QStringList otherBranchLines(const QList<qint64> &ids, const QString &addr, QSqlDatabase db = {});
/** The reason otherBranchLines() gives. */
QString otherBranchText();

/**
 * Returns the heading of the sheets of branch \a addr: "示范货运（广州）",
 * the company \a company with the branch, either alone when the other is empty.
 */
QString sheetTitle(const QString &addr, const QString &company);

/**
 * Returns the cashier's hand-in sheet ("柜台交款单") of \a takings, a
 * dataset opened on Money::takings() and prepared with prepare(): the
 * branch's \a title, the \a cashier and \a day, one line per consignment
 * (number, agent, consignee, payment type, freight to collect, delivery fee,
 * transfer cost, collected), the totals per payment type and the grand
 * total, places for the signatures, the print time and the page numbers.
 */
Report handInSheet(const DataSet &takings, const QString &title, const QString &cashier,
                   const QString &day, const QDateTime &printTime = {});

/**
 * Returns finance's confirmation sheet ("财务确收单") of \a rows, a
 * dataset opened on Money::awaitingConfirmation() and prepared with
 * prepare(): the hand-in sheet's columns plus cashier and collection time,
 * the filter it was read with (\a cashier, \a from … \a to; empty: all),
 * the user \a confirmer who prints it, the totals per payment type and the
 * grand total.
 */
Report confirmationSheet(const DataSet &rows, const QString &title, const QString &confirmer,
                         const QString &cashier, const QString &from, const QString &to,
                         const QDateTime &printTime = {});

/**
 * Returns the question the counter asks before recording the money of
 * \a ids as \a payType: one line per number with what the counter collects
 * for it (from \a rows, a dataset opened on Money::numbered() and prepared
 * with prepare()), "没有找到" for a number not among them, then the count and
 * the total:
 * "确定收银吗？付款方式：现金\n388：560.7\n...\n共2票，合计 680.7".
 */
QString recordQuestion(const DataSet &rows, const QList<qint64> &ids, const QString &payType);

} // namespace MoneyDesk
