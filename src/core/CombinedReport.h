#pragma once

#include "DS2Excel.h"
#include "DataSet.h"
#include "Decimal.h"
#include "Money.h"
#include "ReportModel.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

/**
 * The combined report ("综合报表"): every consignment of a list (the query
 * window's result or a branch's range of input days) on one line, grouped by
 * agent and input day with a subtotal under each day and each agent and the
 * grand total at the end, printed on landscape pages under the branch's
 * title. What each consignment collects and its gross margin are worked out
 * by the consignment rules and every sum is an exact decimal.
 */
namespace CombinedReport
{

/** The template name of the report. */
inline const QString kReport = QStringLiteral("frRepPrintAll");
/** The report list's field of the input day (first ten characters of InputDate). */
inline const QString kInputDay = QStringLiteral("InputDay");
/** The report list's field of the consignee's name. */
inline const QString kConsigneeName = QStringLiteral("ConsigneeName");

/**
 * The consignments of branch \a addr entered on a day within \a from …
 * \a to (either may be empty), with the columns of the report list, by
 * agent, input time and number.
 */
Money::Query statement(const QString &addr, const QString &from, const QString &to);

/**
 * Returns the fields of the report list: the columns of the report table
 * (Consignment::reportFields()) with PickUpCost, the input day and the
 * consignee's name; GetMoneyTotal and Gain as exact decimal text.
 */
QList<DataField> fields();

/**
 * Fills \a list afresh as an in-memory list with fields() from the rows of
 * \a source (any consignment list; fields it lacks stay empty), ordered by
 * agent, input day and number; the rows of \a source are not moved.
 */
void fill(DataSet &list, const DataSet &source);

/** Returns every field of fields() with the heading an exported sheet gives it. */
QList<ExportColumn> exportColumns();

/** What heads the report. */
struct Heading {
    QString branchTitle; ///< MoneyDesk::sheetTitle()
    QString source; ///< what the lines are: "当前查询结果" or "录入日期：… 至 …"
    QString userName;
};

/**
 * Returns the report of \a list (fill()'s fields, in its order): on every
 * landscape page the branch's title, the report's name, what it covers and
 * the column headings; a heading per agent and per day; one line per
 * consignment; a subtotal under each day and each agent; the grand total;
 * the print time and page numbers at the bottom of every page.
 */
Report report(const DataSet &list, const Heading &heading, const QDateTime &printTime = {});

} // namespace CombinedReport
