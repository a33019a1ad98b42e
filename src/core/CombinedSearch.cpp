#include "CombinedSearch.h"

#include "Lifecycle.h"

#include "Decimal.h"

#include "Config.h"
#include "DataSet.h"
#include "Database.h"
#include "Dialect.h"
#include "LoginInfo.h"
#include "Public.h"
#include "Sql.h"

namespace CombinedSearch
{

namespace
{

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// A count typed into a range row, as the whole number it holds. The edits
// admit digits only, but pasted or set text is not filtered, and a count
// column compared with a non-number makes the server fail the whole search.
QString wholeNumber(const QString &text, const QString &field, const QString &caption)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QString problem = caption + QStringLiteral("必须填写整数！");
    if (!IsNumber(t))
        throw InputError(field, problem);
    try {
        return QString::number(TextToInt(t));
    } catch (const ConversionError &) {
        throw InputError(field, problem); // a fraction, an exponent or out of range
    }
}

QString countRange(const Bounds &b, const char *column, const char *fromField, const char *toField,
                   const QString &caption)
{
    const QString from = wholeNumber(b.from, QLatin1String(fromField), caption);
    const QString to = wholeNumber(b.to, QLatin1String(toField), caption);
    return RangeCondition(from, to, QLatin1String(column));
}

QString rateCondition(const Conditions &c)
{
    const QString rate = c.rate.trimmed();
    if (rate.isEmpty())
        return {};
    // "取消" empties the operator list but keeps the rate; a comparison with
    // no operator is not guessed at, the user picks one.
    const QString op = c.rateOperator.trimmed();
    if (!rateOperators().contains(op))
        throw InputError(QStringLiteral("cbxratetype"),
                         QStringLiteral("请选择提送费率的比较方式！"));
    if (!IsNumber(rate))
        throw InputError(QStringLiteral("edtrate"), QStringLiteral("提送费率必须填写数字！"));
    return QStringLiteral(" and SPercentage") + op + FloatText(TextToFloat(rate));
}

// The date columns the operation-time list compares the update day with, in
// list order.
const QStringList &updateTimeColumns()
{
    static const QStringList cols = {
        QStringLiteral("InputDate"),          QStringLiteral("ArrivedDate"),
        QStringLiteral("DeliverDate"),        QStringLiteral("MatchCarDate"),
        QStringLiteral("GetMoneyDate"),       QStringLiteral("ConfirmDate"),
        QStringLiteral("SettleAccountsDate"),
    };
    return cols;
}

QDate dayOf(const QString &serverTime)
{
    const QDateTime t = QDateTime::fromString(serverTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return t.isValid() ? t.date() : QDate::currentDate();
}

QString orderedGoodsSql(const QString &select, const QString &addr, const QString &filter)
{
    return select + QStringLiteral(" from GoodsInfoSubView where Addr = ") + quoted(addr) + filter +
           QStringLiteral(" order by Consign,InputDate");
}

// The row filter of the plain and bill searches. The server's clock is read
// only when the fallback limit needs it.
QString filterOf(const QString &condition, int delayDays)
{
    return condition.isEmpty() ? rowFilter(condition, ServerTimeText(), delayDays) : condition;
}

// The totals of the rows just loaded, summed exactly in memory. They are the
// totals QueryTotals would compute for the same filter, without running the
// filter a second time, and they always describe the very rows on the screen
// even when another desk changes consignments between two statements.
void sumLoadedRows(const DataSet &goods, double t[8])
{
    static const char *const columns[7] = {"GoodsCount",    "GoodsWeight",       "ServiceCharge",
                                           "ArriveFreight", "ForeordainFreight", "TransferCost",
                                           "PickUpCost"};
    int index[7];
    for (int c = 0; c < 7; ++c)
        index[c] = goods.fieldIndex(QLatin1String(columns[c]));
    Decimal sums[7];
    const int rows = goods.rowCount();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 7; ++c)
            if (index[c] >= 0)
                sums[c] += Decimal::fromVariant(goods.value(r, index[c]));
    t[0] = rows;
    for (int c = 0; c < 7; ++c)
        t[c + 1] = sums[c].toDouble();
}

Outcome goodsOutcome(DataSet &goods, const QString &sql, const QString &totalsCondition)
{
    reopen(goods, sql);
    double t[8];
    // A result still being read gets its totals from their own statement,
    // whose sums of stored decimals come back as doubles: they are held to
    // the four places every amount has, so that no binary noise shows.
    if (goods.isOpen() && goods.isComplete()) {
        sumLoadedRows(goods, t);
    } else {
        QueryTotals(totalsCondition, t);
        for (double &v : t)
            v = Decimal::fromDouble(v).toDouble();
    }
    Outcome out;
    out.found = !goods.isEmpty();
    out.totals = totalsLine(t);
    return out;
}

} // namespace

InputError::InputError(const QString &field, const QString &message)
    : std::runtime_error(message.toStdString()), m_field(field), m_message(message)
{
}

const QStringList &rateOperators()
{
    static const QStringList ops = {QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<"),
                                    QStringLiteral(">="), QStringLiteral("<=")};
    return ops;
}

const QStringList &updateTimeCaptions()
{
    static const QStringList captions = [] {
        const QStringList names = {
            QStringLiteral("录入日期"), QStringLiteral("到达日期"), QStringLiteral("送货日期"),
            QStringLiteral("配车时间"), QStringLiteral("收银日期"), QStringLiteral("确收日期"),
            QStringLiteral("结帐日期"),
        };
        QStringList out{QString()};
        for (const QString &n : names)
            out << QStringLiteral("= ") + n;
        for (const QString &n : names)
            out << QStringLiteral("<> ") + n;
        return out;
    }();
    return captions;
}

QString updateTimeCondition(int index)
{
    const QStringList &cols = updateTimeColumns();
    if (index >= 1 && index <= 7)
        return QStringLiteral(" and substring(UpdateTime,1,10)=Substring(") + cols.at(index - 1) +
               QStringLiteral(",1,10) ");
    if (index >= 8 && index <= 14)
        return QStringLiteral(" and substring(UpdateTime,1,10)<> Substring(") + cols.at(index - 8) +
               QStringLiteral(",1,10) ");
    return {};
}

QString BuildCondition(const Conditions &c, const QString &addr)
{
    QString cond;

    cond += countRange(c.goodsCount, "GoodsCount", "EdtGoodsCountFrom", "EdtGoodsCountTo",
                       QStringLiteral("应到件数"));
    cond += countRange(c.arrivedCount, "ArrivedCount", "EdtArrivedCountFrom", "EdtArrivedCountTo",
                       QStringLiteral("实到件数"));
    cond += countRange(c.comeInCount, "ComeInCount", "EdtComeInCountFrom", "EdtComeInCountTo",
                       QStringLiteral("进库件数"));
    cond += countRange(c.printCount, "PrintCount", "EdtPrintCountFrom", "EdtPrintCountTo",
                       QStringLiteral("打印次数"));
    cond += countRange(c.numId, "NumID", "EdtNumIDFrom", "EdtNumIDTo", QStringLiteral("编号"));

    cond += rateCondition(c);

    const bool exact = c.exact;
    cond += TextCondition(c.arrivedState, QStringLiteral("ArrivedState"), exact);
    cond += TextCondition(c.informState, QStringLiteral("InformState"), exact);
    cond += TextCondition(c.deliverMode, QStringLiteral("DeliverMode"), exact);
    cond += TextCondition(c.deliverRequest, QStringLiteral("DeliverRequest"), exact);
    cond += TextCondition(c.labelState, QStringLiteral("LabelState"), exact);

    if (c.noCharge)
        cond += QStringLiteral(" and (ServiceCharge+ArriveFreight)=0");

    cond += updateTimeCondition(c.updateTime);

    cond += DateRangeCondition(c.inputDate.from, c.inputDate.to, QStringLiteral("InputDate"));
    cond += DateRangeCondition(c.arrivedDate.from, c.arrivedDate.to, QStringLiteral("ArrivedDate"));
    cond += DateRangeCondition(c.deliverDate.from, c.deliverDate.to, QStringLiteral("DeliverDate"));
    cond +=
        DateRangeCondition(c.matchCarDate.from, c.matchCarDate.to, QStringLiteral("MatchCarDate"));
    cond +=
        DateRangeCondition(c.getMoneyDate.from, c.getMoneyDate.to, QStringLiteral("GetMoneyDate"));
    cond += DateRangeCondition(c.confirmDate.from, c.confirmDate.to, QStringLiteral("ConfirmDate"));
    cond += DateRangeCondition(c.settleAccountsDate.from, c.settleAccountsDate.to,
                               QStringLiteral("SettleAccountsDate"));

    cond += TextCondition(c.waybill, QStringLiteral("Waybill"), exact);
    cond += TextCondition(c.billId, QStringLiteral("BillID"), exact);
    cond += TextCondition(c.consign, QStringLiteral("Consign"), exact);
    cond += TextCondition(c.transit, QStringLiteral("Transit"), exact);
    cond += TextCondition(c.scheduledFlight, QStringLiteral("ScheduledFlight"), exact);
    cond += TextCondition(c.consigneeInfo, QStringLiteral("ConsigneeInfo"), exact);
    cond += TextCondition(c.direction, QStringLiteral("Direction"), exact);
    cond += TextCondition(c.factDirection, QStringLiteral("FactDirection"), exact);
    cond += TextCondition(c.motorman, QStringLiteral("Motorman"), exact);
    cond += TextCondition(c.signatory, QStringLiteral("Signatory"), exact);
    cond += TextCondition(c.printMan, QStringLiteral("PrintMan"), exact);
    cond += TextCondition(c.getMoneyMan, QStringLiteral("GetMoneyMan"), exact);
    cond += TextCondition(c.confirmMan, QStringLiteral("ConfirmMan"), exact);
    cond += TextCondition(c.settleAccountsMan, QStringLiteral("SettleAccountsMan"), exact);
    cond += TextCondition(c.dutyman, QStringLiteral("dutyman"), exact);

    // The log is searched on the table itself; the other conditions go into
    // the same sub-query so that they all apply to the rows whose log matches,
    // and the outer statement keeps only this one piece.
    if (!c.flowNote.isEmpty()) {
        cond = QStringLiteral(" and NumID in (select NumID from GoodsInfo where Addr = ") +
               quoted(addr) + cond + ContainsCondition(c.flowNote, QStringLiteral("FlowNote")) +
               QLatin1Char(')');
    }
    return cond;
}

DefaultDates defaultDates(const QString &serverTime, int delayDays)
{
    QDateTime t = QDateTime::fromString(serverTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        t = QDateTime::currentDateTime();
    DefaultDates d;
    d.pickerTime = t;
    d.inputFrom = t.date().addDays(-qint64(delayDays)).toString(kDateFormat);
    d.inputTo = t.date().toString(kDateFormat);
    return d;
}

int readDelayDays(const QString &folder)
{
    return readClientSettings(folder).delayDays;
}

QString defaultDateLimit(const QString &serverTime, int delayDays)
{
    // A text comparison on the raw input date: every input date of that day
    // sorts after the bare day.
    return QStringLiteral(" and InputDate >= ") +
           quoted(dayOf(serverTime).addDays(-qint64(delayDays)).toString(kDateFormat));
}

QString rowFilter(const QString &condition, const QString &serverTime, int delayDays)
{
    return condition.isEmpty() ? defaultDateLimit(serverTime, delayDays) : condition;
}

const std::array<FixedSearch, 11> &fixedSearches()
{
    static const std::array<FixedSearch, 11> all = {
        FixedSearch::Merchandise,    FixedSearch::InformState,  FixedSearch::Overtime,
        FixedSearch::MatchCar,       FixedSearch::ArrivedCount, FixedSearch::Confirm,
        FixedSearch::NoSingle,       FixedSearch::ShouldSA,     FixedSearch::SingleOk,
        FixedSearch::SettleAccounts, FixedSearch::Arrearage,
    };
    return all;
}

QString fixedFilter(FixedSearch which, const Dialect &dialect)
{
    using Lifecycle::State;
    const auto is = [](State state) {
        return QStringLiteral(" and ") + Lifecycle::sql(state) + QLatin1Char(' ');
    };
    const QString onAccount = is(State::OnAccount);
    switch (which) {
    case FixedSearch::Merchandise:
        return QStringLiteral(" and DeliverDate is null ") +
               QStringLiteral(" and ArrivedDate is not null");
    case FixedSearch::InformState:
        return QStringLiteral(" and InformState = ") + quoted(QStringLiteral("未通知")) +
               is(State::Unpaid);
    case FixedSearch::Overtime:
        // Day boundaries between the input date and the server's date, as the
        // database counts them: a consignment entered late on the third day
        // back counts as three days.
        return QStringLiteral(" and ArrivedState =") + quoted(QStringLiteral("未到")) +
               QStringLiteral(" and ") +
               dialect.dayDiff(QStringLiteral("InputDate"), dialect.nowText()) +
               QStringLiteral(">=3");
    case FixedSearch::MatchCar:
        return is(State::NotMatched) + is(State::Unpaid);
    case FixedSearch::ArrivedCount:
        return QStringLiteral(" and ArrivedCount <> GoodsCount");
    case FixedSearch::Confirm:
        return QStringLiteral(" and PrintMan is not null") + is(State::Unconfirmed);
    case FixedSearch::NoSingle:
        return is(State::ReceiptNotReturned);
    case FixedSearch::SingleOk:
        // The exact opposite of "not returned": a receipt counts as returned
        // only with a name in singleman. An empty name must not put the same
        // consignment into both lists.
        return is(State::ReceiptReturned);
    case FixedSearch::ShouldSA:
        return is(State::Unsettled) + onAccount + QStringLiteral(" and ") +
               dialect.monthDiff(QStringLiteral("InputDate"), dialect.nowText()) +
               QStringLiteral(">=1");
    case FixedSearch::SettleAccounts:
        return is(State::Unsettled) + onAccount;
    case FixedSearch::Arrearage:
        return onAccount;
    }
    return {};
}

QString goodsSearchSql(const QString &addr, const QString &filter)
{
    return orderedGoodsSql(QStringLiteral("select *"), addr, filter);
}

QString billColumnsSql()
{
    return QStringLiteral(
        "Consign,Waybill,BillID,NumID,GoodsCount,GoodsWeight,ArriveFreight,"
        "ForeordainFreight,coalesce(ArriveFreight,0)-coalesce(ForeordainFreight,0)"
        " as AccountPayable,ConsigneeInfo,substring(InputDate,1,10) as InputDate,"
        "ServiceCharge,TransferCost");
}

QString billSearchSql(const QString &addr, const QString &filter)
{
    return orderedGoodsSql(QStringLiteral("select ") + billColumnsSql(), addr, filter);
}

TotalsLine totalsLine(const double t[8])
{
    // t: count, pieces, weight, charge, to collect, prepaid, transfer, pick-up.
    return {t[0],
            t[1],
            t[2],
            t[4],
            t[5],
            t[6],
            t[3],
            t[7],
            t[3] + t[4] - t[6] - t[7],
            t[3] + t[5] - t[6] - t[7]};
}

TotalsLine rowTotals(const DataSet &goods)
{
    const auto v = [&goods](const char *field) {
        return Decimal::fromVariant(goods.value(QString::fromLatin1(field))).toDouble();
    };
    const double t[8] = {1,
                         v("GoodsCount"),
                         v("GoodsWeight"),
                         v("ServiceCharge"),
                         v("ArriveFreight"),
                         v("ForeordainFreight"),
                         v("TransferCost"),
                         v("PickUpCost")};
    return totalsLine(t);
}

TotalsLine loadedTotals(const DataSet &goods)
{
    double t[8];
    sumLoadedRows(goods, t);
    return totalsLine(t);
}

void reopen(DataSet &goods, const QString &sql, bool apart)
{
    if (goods.state() == DataSet::Edit || goods.state() == DataSet::Insert)
        goods.cancel();
    if (goods.isOpen())
        goods.close();
    // A search's result shows its first rows at once, however many follow.
    goods.setSql(sql);
    goods.setIncremental(apart);
    // A search over a whole branch may run longer than an ordinary statement.
    LongStatement longer(QSqlDatabase::database(goods.connectionName(), false));
    goods.open();
}

Outcome runPlainSearch(DataSet &goods, const QString &condition, int delayDays)
{
    const QString filter = filterOf(condition, delayDays);
    return goodsOutcome(goods, goodsSearchSql(CurrentUser::branch(), filter), filter);
}

Outcome runFixedSearch(DataSet &goods, FixedSearch which, const QString &condition)
{
    const QString filter = condition + fixedFilter(which, Dialect::of(Database::main()));
    return goodsOutcome(goods, goodsSearchSql(CurrentUser::branch(), filter), filter);
}

bool runBillSearch(DataSet &bills, const QString &condition, int delayDays)
{
    // The bill list's window sums its rows in its footer at once: read whole.
    reopen(bills, billSearchSql(CurrentUser::branch(), filterOf(condition, delayDays)), false);
    return !bills.isEmpty();
}

} // namespace CombinedSearch
