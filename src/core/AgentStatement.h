#pragma once

#include "DataSet.h"
#include "Decimal.h"
#include "Money.h"
#include "ReportModel.h"

#include <QDateTime>
#include <QString>

/**
 * An agent's statement of account ("帐单查询", printed as "对帐单"): the
 * consignments of one agent entered within a range of days, each with the
 * freight to collect, the freight agreed with the agent and the balance
 * between them, as the combined search's bill list shows them.
 */
namespace AgentStatement
{

/**
 * The consignments of branch \a addr from agent \a agent entered on a day
 * within \a from … \a to (either may be empty), with the bill list's columns
 * (CombinedSearch::billColumnsSql()), by input date and number.
 */
Money::Query bills(const QString &addr, const QString &agent, const QString &from,
                   const QString &to);

/**
 * Loads \a list afresh with bills(): pending edits are dropped first.
 * Throws DbError when the statement fails.
 */
void load(DataSet &list, const QString &addr, const QString &agent, const QString &from,
          const QString &to);

/** The totals of a statement. */
struct Totals {
    int count = 0;
    qint64 pieces = 0;
    Decimal weight;
    Decimal arriveFreight;
    Decimal foreordainFreight;
    Decimal balance; ///< arriveFreight − foreordainFreight

    bool operator==(const Totals &) const = default;
};
/** Returns the totals of the rows of \a list (the bill list's columns), exactly. */
Totals totals(const DataSet &list);

/** What heads a printed statement. */
struct Heading {
    QString agent;       ///< empty: the agents of the rows
    QString from;        ///< empty, with \a to: the rows' first input day
    QString to;          ///< empty, with \a from: the rows' last input day
    QString branchTitle; ///< the heading: company and branch (MoneyDesk::sheetTitle())
    QString userName;    ///< who prints it
};

/**
 * Returns the printed statement "对帐单" of the rows of \a list: the
 * branch's heading, the agent and the period, one line per consignment
 * (number, input day, waybill, consignee's name, pieces, weight, freight to
 * collect, agreed freight, balance), the totals, the agent's confirmation
 * line, the print time and page numbers. A list loaded elsewhere (the
 * combined search) is headed by the agents and days of its rows.
 */
Report statement(const DataSet &list, const Heading &heading, const QDateTime &printTime = {});

} // namespace AgentStatement
