#pragma once

#include "DataSet.h"
#include "Decimal.h"
#include "Money.h"
#include "ReportModel.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

/**
 * The analysis of confirmed money ("帐务分析"): the consignments of a branch
 * whose money finance confirmed within a range of days, totalled per
 * confirming user, per cashier or per payment type, and the printed totals
 * ("帐务分析表").
 *
 * Every amount is summed here, row by row, as an exact Decimal: SQLite hands
 * decimal columns over as doubles and would add them up in binary, so a
 * sum() in the statement is exact on one backend only.
 */
namespace MoneyTotals
{

/** What the totals are grouped by. */
enum class GroupBy {
    Confirmer, ///< the user who confirmed the money (ConfirmMan)
    Cashier,   ///< the user who took it (MoneyDesk::cashierOf())
    PayType,   ///< how it was taken (Money::payTypeOfRow)
};

/** Returns the caption of a grouping's column: "确收员", "收银员" or "付款方式". */
QString groupCaption(GroupBy by);
/** Returns the choice's text: "按确收员", "按收银员" or "按付款方式". */
QString groupChoice(GroupBy by);

/**
 * Returns what is wrong with a range of days typed as \a from … \a to
 * (yyyy-MM-dd, either may be empty for an open end): a message for the user,
 * empty when the range can be used.
 */
QString rangeError(const QString &from, const QString &to);
/** Returns the range as printed: "from 至 to", "from 起", "至 to" or "全部". */
QString periodText(const QString &from, const QString &to);

/**
 * The confirmed consignments of branch \a addr confirmed on a day within
 * \a from … \a to (either may be empty): the columns the totals read.
 */
Money::Query confirmed(const QString &addr, const QString &from, const QString &to);

/** The totals of one group. */
struct Line {
    QString group; ///< the group's name; "（无）" for rows without one
    int count = 0;
    Decimal arriveFreight;
    Decimal serviceCharge;
    Decimal transferCost;
    Decimal pickUpCost;
    Decimal getMoneyTotal; ///< Consignment::collected(): ServiceCharge + ArriveFreight − TransferCost
    Decimal gain;          ///< ServiceCharge + ForeordainFreight − TransferCost − PickUpCost

    bool operator==(const Line &) const = default;
};

/** Returns the totals of \a rows (columns as confirmed() selects them) per group of \a by, by name.
 */
QList<Line> totals(const DataSet &rows, GroupBy by);
/** Returns the sum of \a lines (group empty). */
Line grandTotal(const QList<Line> &lines);

/** Runs confirmed() on \a db (the main connection by default) and totals it. Throws DbError. */
QList<Line> load(const QString &addr, const QString &from, const QString &to, GroupBy by,
                 QSqlDatabase db = {});

/** Field names of the totals list. */
inline const QString kGroup = QStringLiteral("GroupName");
inline const QString kCount = QStringLiteral("Tickets");

/**
 * Fills \a list afresh as an in-memory list of \a lines: GroupName, Tickets
 * and the six amounts under their consignment field names, each amount held
 * as its exact decimal text.
 */
void fill(DataSet &list, const QList<Line> &lines);

/**
 * Returns the printed totals "帐务分析表" of \a lines grouped by \a by, over
 * the confirmation days \a from … \a to: the heading \a branchTitle
 * (MoneyDesk::sheetTitle()), one line per group, the grand total, the user printing
 * it, the print time and page numbers.
 */
Report report(const QList<Line> &lines, GroupBy by, const QString &from, const QString &to,
              const QString &branchTitle, const QString &userName, const QDateTime &printTime = {});

} // namespace MoneyTotals
