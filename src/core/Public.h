#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <stdexcept>

class DataSet;

/**
 * The common routines every window uses: the server clock, the operation-log
 * writer, the rights test, the builders of search conditions, consignment
 * totals, number conversions, the program's version text and the text rules of
 * the grid's sort arrows. They keep no state; database work goes through the
 * main connection and the current-user record.
 *
 * The routines that fill or clear widgets live in the GUI layer and call the
 * cores declared here.
 */

// --- clock and operation log ------------------------------------------------

/**
 * Returns the database server's current date and time as
 * "yyyy-MM-dd HH:mm:ss" (19 characters), read on the main connection. When
 * that fails for any reason, returns the local clock in the same shape; no
 * message is shown.
 */
QString ServerTimeText();
/**
 * Returns the clock of the server behind \a db as ServerTimeText() does for
 * the main connection (a second desk in the tests reads its own server).
 */
QString ServerTimeText(const QSqlDatabase &db);

/** Returns the local clock as "HH:mm:ss". */
QString LocalTimeText();

// --- rights -------------------------------------------------------------------

/**
 * Returns true when user \a userId holds the right \a column in UserPower.
 * Throws DbError when \a column is not one of the program's right names (the
 * name never reaches SQL then) and on any database failure.
 */
bool HasRight(int userId, const QString &column);

// --- search conditions ------------------------------------------------------

/**
 * Returns the condition fragment for a text search on \a column (a column name
 * from the program, never typed by a user):
 * - empty \a value: no condition;
 * - "=": the column is null or empty;
 * - "?" or the full-width "？": the column is not null;
 * - otherwise equality (\a exact) or ContainsCondition().
 * Every non-empty fragment begins with " and". The value is used as given.
 */
QString TextCondition(const QString &value, const QString &column, bool exact);

/**
 * Returns " and" followed by the main connection's contains condition of
 * \a column (Dialect::containsMatch), empty for an empty \a value. Both
 * backends give the same rows for the same value.
 */
QString ContainsCondition(const QString &value, const QString &column);

/**
 * Returns the condition fragment comparing the date part (first 10
 * characters) of the date-text \a column with \a from and \a to: a range when
 * both are given, equality with the one given, nothing when neither is.
 */
QString DateRangeCondition(const QString &from, const QString &to, const QString &column);

/**
 * Returns the conditions bounding the date part of \a column from the day of
 * \a from and up to the day of \a to, each with a placeholder whose value is
 * appended to \a params; an empty bound bounds nothing (unlike
 * DateRangeCondition(), one day given is not one day).
 */
QStringList DayBounds(const QString &column, const QString &from, const QString &to,
                      QVariantList &params);

/**
 * Returns the condition fragment comparing \a column with \a from and \a to
 * as quoted literals: a range when both are given, equality with the one
 * given, nothing when neither is. Numbers are passed as text.
 */
QString RangeCondition(const QString &from, const QString &to, const QString &column);

// --- totals -------------------------------------------------------------------

/**
 * Fills \a totals with count, pieces, weight, charges, freight to collect,
 * prepaid fees, transfer cost and pick-up cost of the consignments of the
 * current user's address that match \a condition (a fragment built by the
 * condition builders). Empty sums give 0. Returns true; throws DbError on a
 * database failure, with \a totals set to 0.
 */
bool QueryTotals(const QString &condition, double totals[8]);
/** The select list of the eight totals QueryTotals() reads, in its order. */
QString totalsSelectList();

/** Totals of one agent's consignments, as the query window's agent panel shows them. */
struct ConsignTotals {
    double count = 0;
    double goodsCount = 0;
    double goodsWeight = 0;
    double serviceCharge = 0;
    double arriveFreight = 0;
    double foreordainFreight = 0;
    double transferCost = 0;
    /** Charges plus prepaid fees. */
    double total = 0;
};

/**
 * Returns the condition of the agent totals: the part of \a sqlText from its
 * first "and" up to its "order" clause (empty when there is no "and"),
 * followed by " and Consign = " and the quoted \a consign. The words are
 * looked for outside quoted literals only.
 */
QString consignTotalsCondition(const QString &sqlText, const QString &consign);

/**
 * Returns the totals of GoodsInfoView rows of the current user's address that
 * match \a condition; empty sums give 0. Throws DbError on a database failure.
 */
ConsignTotals queryConsignTotals(const QString &condition);

/**
 * Computes the agent totals behind the query window's double click: the
 * totals of the agent (Consign) of the current row of \a goods within the
 * result set's own statement. Returns false, touching nothing else, when
 * \a goods is closed or has no rows; pending edits of the row are cancelled
 * first. Fills \a consign with the agent's name and \a totals. Throws DbError
 * on a database failure.
 */
bool currentConsignTotals(DataSet &goods, QString *consign, ConsignTotals *totals);

/**
 * Returns the text of \a value in the shortest general format (up to 15
 * significant digits, no trailing zeros), as the totals panels show numbers.
 */
QString FloatText(double value);

// --- combo filling ------------------------------------------------------------

/**
 * Runs \a sql on the main connection and appends the first column of every
 * row, as text, to \a items. Returns true when at least one row came back,
 * false for no rows or any failure (nothing is thrown or shown).
 */
bool QueryFirstColumn(const QString &sql, QStringList &items);

// --- number conversions -------------------------------------------------------

/** The error of a text that the integer conversion refuses. */
class ConversionError : public std::runtime_error
{
public:
    explicit ConversionError(const QString &message);
    /** Returns the message as the user sees it. */
    QString message() const { return m_message; }

private:
    QString m_message;
};

/**
 * Returns true for a non-empty text that is a floating-point number: optional
 * sign, digits with an optional decimal point, an optional exponent, blanks
 * around allowed.
 */
bool IsNumber(const QString &text);

/** Returns the number \a text holds, or 0 when it is not a number. */
double TextToFloat(const QString &text);

/**
 * Returns the integer \a text holds, 0 when it is not a number. A number the
 * integer conversion refuses (a fraction such as "1.5", an exponent, a value
 * out of range) throws ConversionError.
 */
int TextToInt(const QString &text);

// --- in-memory tables -------------------------------------------------------

/**
 * Removes every row of the in-memory table \a table, opening it first when it
 * is closed. Throws DbError when the table is bound to a database table (its
 * rows would be deleted there) or when it cannot be opened.
 */
void EmptyClientDataSet(DataSet &table);

/**
 * Reads \a ds again after other statements changed its rows: pending changes
 * are dropped, the statement runs again and the row with the key the current
 * row had becomes current when it is still there (else the first row).
 * Does nothing for a closed dataset.
 */
void RefreshKeepingCurrent(DataSet &ds);

// --- program version ------------------------------------------------------------

/**
 * Returns the version stamped into the program file \a path as four numbers
 * joined by dots, most significant first; "0000" when the file has no stamp or
 * cannot be read.
 */
QString FileVersionText(const QString &path);

// --- sort arrows of grid titles ---------------------------------------------------

/** The arrow in front of the title of a column sorted ascending. */
inline constexpr QChar kSortUpArrow = QChar(0x25B2); // ▲
/** The arrow in front of the title of a column sorted descending. */
inline constexpr QChar kSortDownArrow = QChar(0x25BC); // ▼

/** Returns true when \a caption begins with a sort arrow. */
bool hasSortArrow(const QString &caption);

/** Returns \a caption without its leading sort arrow (unchanged when it has none). */
QString stripSortArrow(const QString &caption);

/** Returns \a caption with the arrow of the sort order in front (any old arrow replaced). */
QString withSortArrow(const QString &caption, bool ascending);

/**
 * Returns the order of a click on the title of \a field: descending when it is
 * the field sorted last (\a lastField), ascending otherwise.
 */
Qt::SortOrder sortOrderFor(const QString &field, const QString &lastField);

/** Returns the sort text of DataSet::sortBy() for a click on \a field: "field ASC" or "field DESC".
 */
QString sortSpecFor(const QString &field, const QString &lastField);
