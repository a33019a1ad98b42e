#pragma once

#include "Procedures.h"

#include <QSqlDatabase>
#include <QString>

/**
 * The rules and statements of the customer complaints: entry checks, the
 * four levels of handling and the query. Typed values reach SQL only as
 * bound parameters; the opinion column only from the program's own list.
 */
namespace Complaints
{

/** The four levels of handling, in the order of the windows' choices. */
enum class Level { Party, Satrap, Mgr, Principal };

/** Returns the opinion column of \a level: party, satrap, mgr or principal. */
QString levelColumn(Level level);

/**
 * Returns the message that refuses a new complaint whose values exceed the
 * lengths the table keeps, or an empty text when they fit. The values are
 * the trimmed complainant, station, number, clerk and text.
 */
QString lengthProblem(const QString &sayman, const QString &sendstation, const QString &num,
                      const QString &inputman, const QString &content);

/** Returns the complaints of \a addr not yet handled at \a level (opinion null or empty). */
Procedures::Statement unhandled(Level level, const QString &addr);

/** Returns the opinion text "(@)" + user + " " + time + "处理意见如下：" + opinion. */
QString opinionText(const QString &userName, const QString &time, const QString &opinion);

/**
 * Sets the opinion of complaint \a id at \a level to \a text, replacing an
 * earlier one. Returns false when no such complaint exists.
 */
bool saveOpinion(const QSqlDatabase &db, Level level, int id, const QString &text);

/** The conditions of the complaint query; every text trimmed by the caller. */
struct QueryConditions {
    QString sayman;      ///< part of the complainant's name
    QString sendstation; ///< the station exactly
    QString from;        ///< yyyy-MM-dd
    QString to;          ///< yyyy-MM-dd
    QString inputman;    ///< the clerk exactly
};

/**
 * Returns the complaints of \a addr matching \a c: one date alone finds
 * that day, both a range of days.
 */
Procedures::Statement query(const QueryConditions &c, const QString &addr);

} // namespace Complaints
