/*
 * Finds the customers whose consignments dropped off by comparing two adjoining periods of equal
 * length. periods() turns the settings into dates, statement() puts them into one grouped query,
 * and find() runs it, merges the groups of one name, keeps those isLost() picks and sorts them;
 * fill() copies such a result into a dataset. A customer without a row in either period is not
 * fetched, so it cannot be listed however long it has been idle.
 */
#include "LostCustomers.h"

#include "Consignment.h"
#include "DataSet.h"
#include "Sql.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>

namespace LostCustomers
{

namespace
{

const QString kDay = QStringLiteral("yyyy-MM-dd");

} // namespace

Periods periods(const Settings &s)
{
    // Both end days belong to a period, hence the days - 1 below: 30 days ending on 30 June give 1
    // to 30 June and, before it, 2 to 31 May. A length below 1 is raised to 1.
    const int days = std::max(1, s.periodDays);
    Periods p;
    p.recentTo = s.end;
    p.recentFrom = s.end.addDays(-(days - 1));
    p.earlierTo = p.recentFrom.addDays(-1);
    p.earlierFrom = p.earlierTo.addDays(-(days - 1));
    return p;
}

int Row::dropPercent() const
{
    if (earlierCount <= 0)
        return 0;
    // Rounds to the nearest percent: 3 earlier and 1 recent give 66.7, so 67. Growth comes out
    // negative.
    return int(std::lround(100.0 * drop() / earlierCount));
}

// With 7 earlier, 3 recent and 50 percent, 300 < 350 means lost. Without earlier consignments
// there is no share to fall below, so the idle days alone decide.
bool isLost(int earlier, int recent, int sharePercent, int idleDays, int stoppedDays)
{
    // In whole numbers: recent / earlier < share / 100.
    if (earlier > 0 && qint64(recent) * 100 < qint64(sharePercent) * earlier)
        return true;
    return stoppedDays > 0 && idleDays >= stoppedDays;
}

Statement statement(const QString &branch, By by, const Settings &s)
{
    const Periods p = periods(s);
    const QString key =
        by == By::Agent ? QStringLiteral("Consign") : QStringLiteral("ConsigneeInfo");
    const QString day = QStringLiteral("substring(InputDate,1,10)");
    const QString inRecent = day + QStringLiteral(" >= ?");
    // One pass over the branch's two periods: the input-day index bounds it.
    Statement st;
    st.sql = QStringLiteral("select %1, "
                            "sum(case when %3 then 1 else 0 end), "
                            "sum(case when %3 then GoodsWeight else 0 end), "
                            "sum(case when %3 then 0 else 1 end), "
                            "sum(case when %3 then 0 else GoodsWeight end), "
                            "max(%2) "
                            "from GoodsInfo where Addr = ? and %2 >= ? and %2 <= ? "
                            "and %1 is not null and %1 <> '' group by %1")
                 .arg(key, day, inRecent);
    // The recent-period test holds a placeholder and stands four times in the select list, so its
    // date is bound four times before the branch and the outer dates. What fails that test counts
    // as earlier, which holds only because the where clause admits no day outside the two periods.
    const QString recentFrom = p.recentFrom.toString(kDay);
    st.params = {recentFrom,
                 recentFrom,
                 recentFrom,
                 recentFrom,
                 branch,
                 p.earlierFrom.toString(kDay),
                 p.recentTo.toString(kDay)};
    return st;
}

QList<Row> find(const QSqlDatabase &db, const QString &branch, By by, const Settings &s)
{
    const Statement st = statement(branch, by, s);
    // Two whole periods of a branch are compared: longer than an ordinary statement.
    LongStatement longer(db);
    QSqlQuery q = Sql::exec(db, st.sql, st.params);

    // Consignees are told apart by name: "张三/138" and "张三/139" are one.
    QHash<QString, Row> byName;
    QStringList order;
    while (q.next()) {
        QString name = q.value(0).toString();
        if (by == By::Consignee)
            name = Consignment::consigneeName(name).trimmed();
        if (name.isEmpty())
            continue;
        auto it = byName.find(name);
        if (it == byName.end()) {
            it = byName.insert(name, Row{});
            it->name = name;
            order << name;
        }
        it->recentCount += q.value(1).toInt();
        it->recentWeight += Decimal::fromVariant(q.value(2));
        it->earlierCount += q.value(3).toInt();
        it->earlierWeight += Decimal::fromVariant(q.value(4));
        // In the form yyyy-MM-dd the larger text is also the later day.
        it->lastDate = std::max(it->lastDate, q.value(5).toString());
    }

    QList<Row> out;
    for (const QString &name : order) {
        const Row &r = byName.value(name);
        const QDate last = QDate::fromString(r.lastDate, kDay);
        // A day that cannot be read counts as 0 days idle, so it does not make a customer lost by
        // itself.
        const int idle = last.isValid() ? int(last.daysTo(s.end)) : 0;
        if (isLost(r.earlierCount, r.recentCount, s.sharePercent, idle, s.stoppedDays))
            out << r;
    }
    std::sort(out.begin(), out.end(), [](const Row &a, const Row &b) {
        if (a.drop() != b.drop())
            return a.drop() > b.drop();
        return a.name < b.name;
    });
    return out;
}

void fill(DataSet &list, const QList<Row> &rows)
{
    list.createInMemory({
        {QStringLiteral("Name"), QMetaType::QString},
        {QStringLiteral("LastDate"), QMetaType::QString},
        {QStringLiteral("EarlierCount"), QMetaType::Int},
        {QStringLiteral("RecentCount"), QMetaType::Int},
        {QStringLiteral("EarlierWeight"), QMetaType::Double},
        {QStringLiteral("RecentWeight"), QMetaType::Double},
        {QStringLiteral("Drop"), QMetaType::Int},
        {QStringLiteral("DropPercent"), QMetaType::Int},
    });
    list.disableControls();
    for (const Row &r : rows) {
        list.append();
        list.setValue(QStringLiteral("Name"), r.name);
        list.setValue(QStringLiteral("LastDate"), r.lastDate);
        list.setValue(QStringLiteral("EarlierCount"), r.earlierCount);
        list.setValue(QStringLiteral("RecentCount"), r.recentCount);
        list.setValue(QStringLiteral("EarlierWeight"), r.earlierWeight.toDouble());
        list.setValue(QStringLiteral("RecentWeight"), r.recentWeight.toDouble());
        list.setValue(QStringLiteral("Drop"), r.drop());
        list.setValue(QStringLiteral("DropPercent"), r.dropPercent());
        list.post();
    }
    list.first();
    list.enableControls();
}

} // namespace LostCustomers
