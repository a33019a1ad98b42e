#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <stdexcept>

class DataSet;
class Dialect;

/**
 * The rules of the combined search: the condition text built from the
 * thirty-six condition rows of the search window, the default input-date
 * range, the statements of the plain, fixed-purpose and bill searches, and the
 * values of the query window's totals line. No widgets here: the window
 * copies its fields into a Conditions value and hands it over.
 *
 * Every fragment that carries a typed value quotes it with quoted(); numbers
 * reach SQL only after validation, operators and columns only from the lists
 * of this module.
 */
namespace CombinedSearch
{

/** The two edits of a range row, as typed. */
struct Bounds {
    QString from;
    QString to;
};

/** The values of the condition rows, in the order their conditions are joined. */
struct Conditions {
    // Rows 1-5: number ranges (only whole numbers are accepted).
    Bounds goodsCount;   ///< 应到件数, GoodsCount
    Bounds arrivedCount; ///< 实到件数, ArrivedCount
    Bounds comeInCount;  ///< 进库件数, ComeInCount
    Bounds printCount;   ///< 打印次数, PrintCount
    Bounds numId;        ///< 编号, NumID

    // Row 6: the rate comparison on SPercentage.
    QString rateOperator = QStringLiteral("="); ///< one of rateOperators(), or empty
    QString rate;                               ///< a decimal number, or empty

    // Rows 7-11: text conditions.
    QString arrivedState;
    QString informState;
    QString deliverMode;
    QString deliverRequest;
    QString labelState;

    // Row 12: no charge and no freight to collect.
    bool noCharge = false;

    // Row 13: entry of the operation-time list (0: no condition).
    int updateTime = 0;

    // Rows 14-20: date ranges on the day part of the column.
    Bounds inputDate;
    Bounds arrivedDate;
    Bounds deliverDate;
    Bounds matchCarDate;
    Bounds getMoneyDate;
    Bounds confirmDate;
    Bounds settleAccountsDate;

    // Rows 21-35: text conditions.
    QString waybill;
    QString billId;
    QString consign;
    QString transit;
    QString scheduledFlight;
    QString consigneeInfo;
    QString direction;
    QString factDirection;
    QString motorman;
    QString signatory;
    QString printMan;
    QString getMoneyMan;
    QString confirmMan;
    QString settleAccountsMan;
    QString dutyman;

    // Row 36: text of the operation log; wraps all other conditions.
    QString flowNote;

    /** Match mode of the text rows: false 模糊 (contains), true 精确 (equals). */
    bool exact = false;
};

/**
 * A condition value the search cannot use. Nothing has been run; field()
 * names the control that holds the value, message() says what is wrong.
 */
class InputError : public std::runtime_error
{
public:
    InputError(const QString &field, const QString &message);
    /** Returns the objectName of the control holding the value. */
    QString field() const { return m_field; }
    /** Returns the text shown to the user. */
    QString message() const { return m_message; }

private:
    QString m_field;
    QString m_message;
};

/** Returns the operators of the rate comparison, in list order: "=", ">", "<", ">=", "<=". */
const QStringList &rateOperators();

/**
 * Returns the fifteen captions of the operation-time list: entry 0 empty,
 * entries 1-7 "= 录入日期" ... "= 结帐日期", entries 8-14 the same with "<> ".
 */
const QStringList &updateTimeCaptions();

/**
 * Returns the fragment of operation-time entry \a index: the update day equal
 * to (1-7) or different from (8-14) the day of a date column; empty for 0 and
 * for any index outside the list.
 */
QString updateTimeCondition(int index);

/**
 * Returns the condition text C of \a c for the consignments of address
 * \a addr: empty, or a run of fragments each beginning with " and". A
 * non-empty log text turns every other condition into a sub-query on
 * GoodsInfo and C is that one fragment.
 *
 * Throws InputError when a count row holds something that is not a whole
 * number, when the rate is not a number, or when a rate is given without an
 * operator from rateOperators().
 */
QString BuildCondition(const Conditions &c, const QString &addr);

/** The dates SetDefaultDates puts into the window. */
struct DefaultDates {
    /** The server time, for the date pickers. */
    QDateTime pickerTime;
    /** The day \a delayDays before the server's day, "yyyy-MM-dd". */
    QString inputFrom;
    /** The server's day, "yyyy-MM-dd". */
    QString inputTo;
};

/**
 * Returns the default dates for the server time \a serverTime
 * ("yyyy-MM-dd HH:mm:ss"); a text that is no such time stands for the local
 * clock.
 */
DefaultDates defaultDates(const QString &serverTime, int delayDays);

/** Returns DelayDays as config.ini in \a folder gives it (section Delay, key Days; default 2). */
int readDelayDays(const QString &folder);

/**
 * Returns the limit of a search without any condition: an input date on or
 * after the day \a delayDays before the day of \a serverTime.
 */
QString defaultDateLimit(const QString &serverTime, int delayDays);

/**
 * Returns the row filter R of the plain and bill searches: \a condition, or
 * the default date limit when \a condition is empty.
 */
QString rowFilter(const QString &condition, const QString &serverTime, int delayDays);

/** The fixed-purpose searches, in the order of their buttons. */
enum class FixedSearch {
    Merchandise,    ///< 查存货: arrived, not delivered
    InformState,    ///< 未通知单: consignee not told yet, not collected
    Overtime,       ///< 超时未到: not arrived 3 or more days after input
    MatchCar,       ///< 未配车单: no driver, not collected
    ArrivedCount,   ///< 实到异常: arrived count differs from the expected count
    Confirm,        ///< 查应交帐: printed, not confirmed
    NoSingle,       ///< 签收单未返: signed receipt not returned
    ShouldSA,       ///< 查应收款: on account, unsettled, input in an earlier month
    SingleOk,       ///< 签收单确认: signed receipt returned
    SettleAccounts, ///< 查欠款: on account, unsettled
    Arrearage,      ///< 挂帐查询: on account
};

/** Returns every fixed-purpose search, in button order. */
const std::array<FixedSearch, 11> &fixedSearches();

/**
 * Returns the fixed filter F of \a which; the day and month thresholds are
 * written in \a dialect, measured against the server's current time.
 */
QString fixedFilter(FixedSearch which, const Dialect &dialect);

/**
 * Returns the statement of the consignment list: every column of
 * GoodsInfoSubView for address \a addr and \a filter, by agent and input date.
 */
QString goodsSearchSql(const QString &addr, const QString &filter);

/**
 * Returns the select list of the bill list over GoodsInfo: agent, waybill,
 * sub-waybill, number, pieces, weight, freight to collect, freight agreed
 * with the agent, the balance AccountPayable (the one less the other, a
 * missing freight as 0), consignee, input day, service charge and transfer
 * cost. Every bill list of the program reads these columns.
 */
QString billColumnsSql();

/** Returns the statement of the bill list for address \a addr and \a filter. */
QString billSearchSql(const QString &addr, const QString &filter);

/**
 * The ten values of the totals line, in panel order: count, pieces, weight,
 * freight to collect, prepaid freight (first line); transfer cost, service
 * charge, pick-up cost, cash (charge + to collect − transfer − pick-up) and
 * margin (charge + prepaid − transfer − pick-up) (second line).
 */
using TotalsLine = std::array<double, 10>;

/** Returns the totals line of the eight values QueryTotals() fills. */
TotalsLine totalsLine(const double totals[8]);

/**
 * Returns the share of the current row of \a goods in the totals line (a
 * count of 1 and its own values), what the line loses when the row goes.
 */
TotalsLine rowTotals(const DataSet &goods);

/**
 * Returns the totals line of the rows \a goods holds, summed exactly in
 * memory: the totals of the very rows on the screen.
 */
TotalsLine loadedTotals(const DataSet &goods);

/** What a consignment search left behind. */
struct Outcome {
    /** True when the list holds rows. */
    bool found = false;
    /** The totals of the same rows as the list. */
    TotalsLine totals{};
};

/**
 * Loads \a goods afresh with \a sql: pending edits are dropped and the
 * dataset closed first. A large result shows its first rows at once and is
 * read to the end meanwhile (\a apart), unless its window sums every row as
 * soon as it opens. Throws DbError when the statement fails.
 */
void reopen(DataSet &goods, const QString &sql, bool apart = true);

/**
 * Runs the plain search with condition \a condition (BuildCondition) over
 * the current user's address: loads \a goods and computes the totals of the
 * same rows. Without a condition the list is limited to the default date
 * range of \a delayDays, read against the server's clock. Throws DbError.
 */
Outcome runPlainSearch(DataSet &goods, const QString &condition, int delayDays);

/**
 * Runs the fixed-purpose search \a which with condition \a condition over
 * the current user's address. Without a condition it covers the address
 * without any date limit. Throws DbError.
 */
Outcome runFixedSearch(DataSet &goods, FixedSearch which, const QString &condition);

/**
 * Loads the bill list \a bills with condition \a condition (the default date
 * limit when it is empty) and returns true when it holds rows. Throws DbError.
 */
bool runBillSearch(DataSet &bills, const QString &condition, int delayDays);

} // namespace CombinedSearch
