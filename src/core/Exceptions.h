#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

class DataSet;

/**
 * The branch's exceptions: consignments that stand still where they should
 * have moved on (not arrived, not handed out, receipt not back, money not
 * confirmed or settled), whose counts disagree, or that were printed too
 * often, voided or brought back. Each category is one statement over the
 * consignments entered within a range of days, answered from the index on
 * (Addr, input day); the day and count limits are the user's own.
 */
namespace Exceptions
{

enum class Category {
    NotArrived,         ///< not arrived N days after entry
    CountDiffers,       ///< arrived with a count other than declared
    NotHandedOut,       ///< arrived, not handed out N days after arrival
    ReceiptNotReturned, ///< handed out, signed receipt not back N days after
    Unconfirmed,        ///< money taken, not confirmed N days after
    Unsettled,          ///< on account, not settled N days after
    Reprinted,          ///< printed N times or more
    VoidedOrReturned,   ///< cash voided or goods brought back
};

/** Every category, in the order the screen lists them. */
const QList<Category> &categories();

/** The limits of the categories; a category without one ignores them. */
struct Thresholds {
    int notArrivedDays = 3;
    int notHandedOutDays = 3;
    int receiptDays = 7;
    int unconfirmedDays = 3;
    int unsettledDays = 30;
    int printCount = 3;

    friend bool operator==(const Thresholds &, const Thresholds &) = default;
};

/** Returns the category's name as the screen lists it ("超期未到" ...). */
QString name(Category c);
/** Returns the category's description with its limit written out. */
QString description(Category c, const Thresholds &t);
/** Returns the member of Thresholds a category is limited by; nullptr when none. */
int Thresholds::*limit(Category c);
/** Returns the caption of a limit's field ("未到天数" ...) for a limited category. */
QString limitCaption(Category c);
/** The smallest and largest value a limit may take. */
inline constexpr int kMinLimit = 1;
inline constexpr int kMaxLimit = 999;

/** The settings file the limits are kept in, per desk user, beside the grids' layouts. */
QString settingsFile();
/** Reads the limits of \a user from \a file; a missing or unusable value keeps its default. */
Thresholds readThresholds(const QString &user, const QString &file = settingsFile());
/** Keeps the limits of \a user in \a file. */
void saveThresholds(const QString &user, const Thresholds &t, const QString &file = settingsFile());

/** What the range and limits of one look are. */
struct Scope {
    QString addr;
    QString from; ///< first input day "yyyy-MM-dd"; empty: unbounded
    QString to;   ///< last input day; empty: unbounded
    Thresholds limits;
    /** The server's day the day limits count back from. */
    QDate today;
};

/** A statement and its values. */
struct Statement {
    QString sql;
    QVariantList params;
};

/** Returns the condition (after "where") of \a c in \a scope, with its values appended to \a
 * params. */
QString condition(Category c, const Scope &scope, QVariantList &params);
/** Returns the statement counting the consignments of \a c. */
Statement countStatement(Category c, const Scope &scope);
/** Returns the statement listing the consignments of \a c (in no particular order). */
Statement listStatement(Category c, const Scope &scope);
/** Returns the filter of the query window's statement for the consignments \a ids. */
QString numbersFilter(const QList<qint64> &ids);

/** Counts the consignments of \a c. Throws DbError. */
int count(Category c, const Scope &scope, QSqlDatabase db = {});
/** Opens \a list on the consignments of \a c, by number, on the first. Throws DbError. */
void open(DataSet &list, Category c, const Scope &scope);

} // namespace Exceptions
