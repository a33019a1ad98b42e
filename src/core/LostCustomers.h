#pragma once

#include "Decimal.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

class DataSet;

/**
 * The customers a branch is losing: agents, or consignees by name, whose
 * consignments in the recent period fell below a chosen share of the period
 * of the same length before it, or who sent nothing for a number of days.
 * The two periods end on a chosen day; a customer is looked at when it had a
 * consignment in either period.
 */
namespace LostCustomers
{

/** Whom the list is about. */
enum class By {
    Agent,     ///< the agent (Consign)
    Consignee, ///< the consignee's name, the text of ConsigneeInfo before its "/"
};

/** The settings of a search. */
struct Settings {
    QDate end;             ///< the last day of the recent period
    int periodDays = 30;   ///< length of each period, days
    int sharePercent = 50; ///< lost below this share of the earlier count, percent
    int stoppedDays = 15;  ///< lost after this many days without a consignment (0: not asked)
};

/** The two periods, each a range of whole days. */
struct Periods {
    QDate earlierFrom;
    QDate earlierTo;
    QDate recentFrom;
    QDate recentTo;
};

/** Returns the periods of \a s: the recent one ends on s.end, the earlier one the day before it
 * starts. */
Periods periods(const Settings &s);

/** One customer of the list. */
struct Row {
    QString name;
    QString lastDate; ///< the input day of the last consignment, "yyyy-MM-dd"
    int earlierCount = 0;
    int recentCount = 0;
    Decimal earlierWeight;
    Decimal recentWeight;
    /** The consignments fewer than before (negative when more). */
    int drop() const { return earlierCount - recentCount; }
    /** The drop as a percentage of the earlier count (0 without earlier consignments). */
    int dropPercent() const;
};

/**
 * Returns true when \a recent fell below \a sharePercent of \a earlier
 * (compared exactly: 5 of 10 is not below 50%), or when \a idleDays, the
 * days since the last consignment, reached \a stoppedDays (above 0).
 */
bool isLost(int earlier, int recent, int sharePercent, int idleDays, int stoppedDays);

/** A statement with its bound values in placeholder order. */
struct Statement {
    QString sql;
    QVariantList params;
};

/**
 * Returns the one statement find() reads: per agent (or per ConsigneeInfo)
 * of \a branch, the count and weight of each period and the last input day.
 */
Statement statement(const QString &branch, By by, const Settings &s);

/**
 * Returns the lost customers of \a branch by \a by, sorted by the drop,
 * largest first, then by name. Throws DbError.
 */
QList<Row> find(const QSqlDatabase &db, const QString &branch, By by, const Settings &s);

/**
 * Fills \a list, an in-memory dataset, with \a rows: name, LastDate,
 * EarlierCount, RecentCount, EarlierWeight, RecentWeight, Drop and DropPercent.
 */
void fill(DataSet &list, const QList<Row> &rows);

} // namespace LostCustomers
