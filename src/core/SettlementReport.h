#pragma once

#include "Decimal.h"
#include "ReportModel.h"

#include <QDateTime>
#include <QString>

#include <functional>

class DataRow;
class DataSet;

/**
 * What the settlement of on-account consignments shows and prints: the
 * amount each consignment brings in, the sums of a list or of the rows
 * chosen in it, and the settlement statement ("结账单") handed to the
 * customer. Every amount is an exact decimal.
 */
namespace SettlementReport
{

/** The template name of the statement. */
inline const QString kStatement = QStringLiteral("frRepSettleAccounts");
/** The name of the table holding a settlement's rows. */
inline const QString kTable = QStringLiteral("CdsSettleAccounts");

/** The sums of a list of consignments. */
struct Totals {
    int count = 0;
    Decimal arriveFreight; ///< freight to collect
    Decimal serviceCharge; ///< delivery fees
    Decimal transferCost;
    Decimal getMoneyTotal; ///< what the customer pays in all
};

/**
 * Returns what row \a row of \a rows (a consignment list) brings in:
 * Consignment::collected(), as the counter collects it.
 */
Decimal getMoneyTotal(const DataSet &rows, int row);
/**
 * Sets the calculated text field GetMoneyTotal of a consignment row to
 * getMoneyTotal() written exactly; the settlement lists declare it as text
 * so that no binary fraction reaches a sum.
 */
void fillGetMoneyTotal(DataRow &row);

/** Returns the sums of the rows of \a rows that \a take accepts (every row when none given). */
Totals totals(const DataSet &rows, const std::function<bool(int row)> &take = {});

/**
 * Returns the statement of one settlement: \a rows are its consignments
 * (Money::settlement()), headed with the branch's title \a branchTitle,
 * its number, the consignees and agents it covers, who settled it and
 * when; one line per consignment with number, input date, waybill,
 * consignee, freight to collect, delivery fee, transfer cost and what it
 * brings in (never the company's own pick-up cost); the grand total; page numbers at the bottom of every page.
 */
Report statement(const DataSet &rows, const QString &branchTitle, const QDateTime &printTime = {});

} // namespace SettlementReport
