// The branch statistics on the big database: a year of the busiest branch,
// read and tabulated as the statistics window does it (the statement, the
// fold into periods, the cut to the ten largest groups), against iterating
// the same statement with a bare forward-only QSqlQuery in the same run.
// Prints the plan of the statement as well, to show which index answers it.
//
//   bench_stats <file.db> [repeats=5]

#include "BenchSupport.h"
#include "DataStat.h"
#include "Database.h"
#include "Sql.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdio>
#include <functional>
#include <vector>

namespace
{

int bare(const Money::Query &s)
{
    return readBare(s.sql, s.params);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 2) {
        std::fprintf(stderr, "usage: bench_stats <file.db> [repeats=5]\n");
        return 2;
    }
    const int repeats = qMax(1, a.size() > 2 ? a.at(2).toInt() : 5);
    if (!openBenchDatabase(a.at(1)))
        return 1;
    const QSqlDatabase db = Database::main();
    const QString addr = Sql::scalar(db, QStringLiteral("select Addr from GoodsInfo group by Addr "
                                                        "order by count(*) desc"))
                             .toString();
    const QDate to = QDate::fromString(
        Sql::scalar(db,
                    QStringLiteral("select max(substring(InputDate,1,10)) from GoodsInfo "
                                   "where Addr = ?"),
                    {addr})
            .toString(),
        QStringLiteral("yyyy-MM-dd"));
    const QDate from = to.addYears(-1).addDays(1);
    const int rows =
        Sql::scalar(
            db,
            QStringLiteral("select count(*) from GoodsInfo where Addr = ? and "
                           "substring(InputDate,1,10) >= ? and substring(InputDate,1,10) <= ?"),
            {addr, from.toString(Qt::ISODate), to.toString(Qt::ISODate)})
            .toInt();
    std::printf("branch %s, %s .. %s, %d consignments\n", qPrintable(addr),
                qPrintable(from.toString(Qt::ISODate)), qPrintable(to.toString(Qt::ISODate)), rows);

    {
        const Money::Query s = DataStat::statement(addr, from, to, DataStat::Dimension::Agent);
        for (const QString &step : planOf(s.sql, s.params))
            std::printf("plan: %s\n", qPrintable(step));
    }

    struct Case {
        const char *name;
        DataStat::Dimension dimension;
        DataStat::Period period;
    };
    const Case cases[] = {
        {"by day, no grouping", DataStat::Dimension::None, DataStat::Period::Day},
        {"by month and agent", DataStat::Dimension::Agent, DataStat::Period::Month},
        {"by week and cashier", DataStat::Dimension::Cashier, DataStat::Period::Week},
        {"by day and actual destination", DataStat::Dimension::FactDirection,
         DataStat::Period::Day},
    };
    for (const Case &c : cases) {
        const Money::Query s = DataStat::statement(addr, from, to, c.dimension);
        int lines = 0;
        const auto statistics = [&] {
            const DataStat::Table t =
                DataStat::tabulate(DataStat::load(addr, from, to, c.dimension), from, to, c.period,
                                   DataStat::Figure::Count);
            lines = int(t.periods.size() * t.groups.size());
        };
        // One round of each first, then the two alternately, so that both
        // find the same pages in the cache.
        bare(s);
        statistics();
        std::vector<double> plainTimes, statTimes;
        for (int i = 0; i < repeats; ++i) {
            plainTimes.push_back(timedMedian([&] { bare(s); }, 1));
            statTimes.push_back(timedMedian(statistics, 1));
        }
        const double plain = median(plainTimes);
        const double stat = median(statTimes);
        std::printf("%-32s cells %6d  statistics %8.1f ms  bare statement %8.1f ms  ratio %.2f\n",
                    c.name, lines, stat, plain, plain > 0 ? stat / plain : 0.0);
    }
    return 0;
}
