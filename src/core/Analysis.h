#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/**
 * The consignee and signatory analyses: which columns each searches, how
 * its statement is built and how it locates a row. Both are described by an
 * Analysis::Layout, so one window serves them. Typed values reach SQL through
 * the quoting routine of the search conditions; column names only from the
 * layouts below.
 */
namespace Analysis
{

/** A date range searched on \a column (the day part). */
struct DateColumn {
    QString column;
};

/** How an analysis locates a row in its result. */
enum class LocateBy {
    Prefix, ///< the first row whose locate column begins with the text
    Number, ///< the row whose locate column equals the text taken as a whole number
};

/** One analysis. */
struct Layout {
    QString source;     ///< table or view read
    QString selectList; ///< the columns of the statement
    QStringList textColumns;
    QList<DateColumn> dateColumns;
    QString order;    ///< column the rows are ordered by
    int limit = 5000; ///< at most this many rows
    QString locateColumn;
    LocateBy locateBy = LocateBy::Prefix;
};

/** Returns the consignee analysis: GoodsInfo by input date. */
const Layout &consignee();
/** Returns the signatory analysis: the view SignatoryInfo by number. */
const Layout &signatory();

/**
 * Returns the condition of \a layout from the texts (in the order of its text
 * columns) and the date ranges (in the order of its date columns); empty
 * entries add nothing. \a exact: equality instead of "contains".
 */
QString condition(const Layout &layout, const QStringList &texts, const QStringList &froms,
                  const QStringList &tos, bool exact);

/**
 * Returns the statement of \a layout for branch \a addr with \a condition:
 * the first layout.limit rows in its order, in the dialect of the
 * main connection.
 */
QString statement(const Layout &layout, const QString &condition, const QString &addr);

} // namespace Analysis
