#pragma once

#include "Decimal.h"
#include "Money.h"
#include "ReportModel.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

class DataSet;

/**
 * The branch statistics ("数据分析"): the consignments a branch entered
 * within a range of days, counted and summed per day, week or month and per
 * group of a dimension (agent, destination, driver, ...), with the dimension
 * cut to its ten largest groups and "其他" for the rest, the list the window
 * shows and the printed sheet.
 *
 * The database sums per input day and raw group value; the days are folded
 * into weeks and months here, so both backends bucket alike and one
 * statement serves every period. Amounts are summed as whole units of
 * 0.0001 (Decimal's scale), which every backend adds exactly.
 */
namespace DataStat
{

/** The length of a period of the table. */
enum class Period {
    Day,
    Week, ///< Monday to Sunday
    Month,
};

/** What the consignments are grouped by besides the period. */
enum class Dimension {
    None,          ///< no grouping: one group "全部"
    Agent,         ///< Consign
    Direction,     ///< Direction
    FactDirection, ///< FactDirection
    Driver,        ///< Motorman
    Cashier,       ///< the user in GetMoneyMan (MoneyDesk::cashierOf())
    DeliverMode,   ///< DeliverMode
};

/** One figure of the statistics. */
enum class Figure {
    Count, ///< consignments
    Pieces,
    Weight,
    ServiceCharge,
    ArriveFreight,
    TransferCost,
    GetMoneyTotal,
    Gain,
};

/** Returns every period, dimension and figure in the order the window offers them. */
QList<Period> periods();
QList<Dimension> dimensions();
QList<Figure> figures();

/** Returns "按日", "按周" or "按月". */
QString periodCaption(Period period);
/** Returns the heading of the group column: "代理", "去向", ...; "分组" for None. */
QString dimensionCaption(Dimension dimension);
/** Returns the choice's text: "不分组", "按代理", ... */
QString dimensionChoice(Dimension dimension);
/** Returns the heading of a figure: "票数", "件数", "重量", "提送费", ... */
QString figureCaption(Figure figure);
/** Returns the field of a figure in the list (stat()): "Tickets", "GoodsCount", ... */
QString figureField(Figure figure);

/** The group name of consignments without a value in the dimension. */
inline const QString kNone = QStringLiteral("（无）");
/** The group that takes every group after the largest ones. */
inline const QString kOthers = QStringLiteral("其他");
/** The one group of Dimension::None. */
inline const QString kAll = QStringLiteral("全部");
/** How many groups are named before the rest are taken together. */
inline constexpr int kTop = 10;

/** The counts and sums of a set of consignments. */
struct Figures {
    int count = 0;
    qint64 pieces = 0;
    Decimal weight;
    Decimal serviceCharge;
    Decimal arriveFreight;
    Decimal foreordainFreight;
    Decimal transferCost;
    Decimal pickUpCost;

    /** Returns what the consignments collect, by Consignment::moneyTotal() over the sums. */
    Decimal getMoneyTotal() const;
    /** Returns their gross margin, by Consignment::exactGain() over the sums. */
    Decimal gain() const;
    /** Returns \a figure (count and pieces as whole numbers). */
    Decimal value(Figure figure) const;

    Figures &operator+=(const Figures &o);
    bool operator==(const Figures &) const = default;
};

/** The sums of one input day and one group, as the database hands them over. */
struct DayRow {
    QDate day;
    QString group;
    Figures figures;
};

/**
 * Returns what is wrong with the range \a from … \a to (yyyy-MM-dd, both
 * needed): a message for the user, empty when the range can be used.
 */
QString rangeError(const QString &from, const QString &to);

/**
 * The statement summing the consignments of branch \a addr entered on a day
 * within \a from … \a to per input day and raw value of \a dimension. The
 * column grouped by comes from the program's own list.
 */
Money::Query statement(const QString &addr, const QDate &from, const QDate &to,
                       Dimension dimension);

/**
 * Runs statement() on \a db (the main connection by default) and returns
 * its rows with the groups named as the table shows them: empty values as
 * kNone, cashiers without the way they took the money. Throws DbError.
 */
QList<DayRow> load(const QString &addr, const QDate &from, const QDate &to, Dimension dimension,
                   QSqlDatabase db = {});

/** One period of a table. */
struct Slot {
    QDate start;        ///< first day, within the range
    QDate end;          ///< last day, within the range
    QString label;      ///< "2026-03-05", "2026-03-02～03-08", "2026-03"
    QString shortLabel; ///< the chart's: "03-05", "03-02", "2026-03"
};

/** Returns the periods of \a period covering \a from … \a to, in order, cut to the range. */
QList<Slot> periodSlots(const QDate &from, const QDate &to, Period period);

/** The statistics as the window shows them. */
struct Table {
    QList<Slot> periods;
    /** The largest groups by the ranking figure, largest first; kOthers last when there are more.
     */
    QStringList groups;
    /** cells[period][group]. */
    QVector<QVector<Figures>> cells;

    /** Returns the totals of period \a p. */
    Figures periodTotal(int p) const;
    /** Returns the totals of group \a g over every period. */
    Figures groupTotal(int g) const;
    /** Returns the totals of everything. */
    Figures total() const;
};

/**
 * Returns the table of \a rows over \a from … \a to per \a period: every
 * period of the range, empty ones included; the \a top groups with the
 * largest total of \a rankBy (ties by name), the others summed as kOthers.
 */
Table tabulate(const QList<DayRow> &rows, const QDate &from, const QDate &to, Period period,
               Figure rankBy, int top = kTop);

/** Field names of the list. */
inline const QString kPeriodField = QStringLiteral("Period");
inline const QString kGroupField = QStringLiteral("GroupName");

/**
 * Fills \a list afresh as an in-memory list of \a table: one line per period
 * and group with consignments, one line of zeros for a period without any;
 * Period, GroupName and the figures under figureField(), amounts as their
 * exact decimal text.
 */
void fill(DataSet &list, const Table &table);

/** What heads the printed sheet. */
struct Heading {
    QString branchTitle; ///< MoneyDesk::sheetTitle()
    QDate from;
    QDate to;
    Period period = Period::Day;
    Dimension dimension = Dimension::None;
    QString userName;
};

/**
 * Returns the printed statistics "数据分析表": the branch's heading, the
 * range, period and grouping, the chart \a chartPng (PNG bytes; none when
 * empty) across the page, one line per line of fill(), the totals, who
 * printed it and when, page numbers.
 */
Report report(const Table &table, const Heading &heading, const QByteArray &chartPng,
              const QDateTime &printTime = {});

} // namespace DataStat
