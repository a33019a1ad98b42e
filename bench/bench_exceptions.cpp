// The exception categories over one branch of the big database: for each,
// its count and its list opened into the screen's dataset, against the same
// list iterated with a bare forward-only QSqlQuery and against the bare
// range of input days the category rests on (a count over the index alone),
// all measured in the same run. The query plan of each count is printed, to
// show the index that answers it. Last, the full-tracking look-ups (number,
// master waybill, consignee mobile) against the bare statement on the key alone.
//
//   bench_exceptions <file.db> [repeats=5] [days=90]

#include "BenchSupport.h"
#include "DataSet.h"
#include "Database.h"
#include "Exceptions.h"
#include "FlowTrack.h"
#include "Public.h"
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

QString plan(const QString &sql, const QVariantList &params)
{
    return planOf(sql, params).join(QStringLiteral("; "));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 2) {
        std::fprintf(stderr, "usage: bench_exceptions <file.db> [repeats=5] [days=90]\n");
        return 2;
    }
    const int repeats = qMax(1, a.size() > 2 ? a.at(2).toInt() : 5);
    const int days = qMax(1, a.size() > 3 ? a.at(3).toInt() : 90);
    if (!openBenchDatabase(a.at(1)))
        return 1;
    const QSqlDatabase db = Database::main();

    Exceptions::Scope scope;
    scope.addr = QStringLiteral("总部");
    const QString last =
        Sql::scalar(db,
                    QStringLiteral("select max(substring(InputDate,1,10)) from GoodsInfo where "
                                   "Addr = ?"),
                    {scope.addr})
            .toString();
    scope.today = QDate::fromString(last, QStringLiteral("yyyy-MM-dd"));
    for (const int span : {days, 0}) {
        // The screen's range, then every input day of the branch.
        scope.from =
            span ? scope.today.addDays(-span).toString(QStringLiteral("yyyy-MM-dd")) : QString();
        scope.to = span ? last : QString();
        QVariantList rangeParams{scope.addr};
        QString range = QStringLiteral("select count(*) from GoodsInfo where Addr = ?");
        for (const QString &b :
             DayBounds(QStringLiteral("InputDate"), scope.from, scope.to, rangeParams))
            range += QStringLiteral(" and ") + b;
        int rangeRows = 0;
        const double rangeMs =
            timedMedian([&] { rangeRows = Sql::scalar(db, range, rangeParams).toInt(); }, repeats);
        std::printf("\nbranch %s, input days %s .. %s: %d consignments, bare range count %.1f ms\n",
                    qPrintable(scope.addr),
                    qPrintable(scope.from.isEmpty() ? QStringLiteral("*") : scope.from),
                    qPrintable(scope.to.isEmpty() ? QStringLiteral("*") : scope.to), rangeRows,
                    rangeMs);
        for (Exceptions::Category c : Exceptions::categories()) {
            const Exceptions::Statement counted = Exceptions::countStatement(c, scope);
            const Exceptions::Statement listed = Exceptions::listStatement(c, scope);
            int n = 0;
            const double countMs = timedMedian([&] { n = Exceptions::count(c, scope); }, repeats);
            DataSet ds;
            int rows = 0;
            const double setMs = timedMedian(
                [&] {
                    Exceptions::open(ds, c, scope);
                    rows = ds.rowCount();
                },
                repeats);
            ds.close();
            const double bareMs = timedMedian([&] { readBare(listed.sql, listed.params); }, repeats);
            std::printf("%-12s rows %6d  count %7.1f ms (x%.2f of the range)  list %7.1f ms  "
                        "bare list %7.1f ms  ratio %.2f\n",
                        qPrintable(Exceptions::name(c)), rows, countMs,
                        rangeMs > 0 ? countMs / rangeMs : 0.0, setMs, bareMs,
                        bareMs > 0 ? setMs / bareMs : 0.0);
            if (n != rows)
                std::printf("  count %d differs from the list\n", n);
            if (span)
                std::printf("  plan: %s\n", qPrintable(plan(counted.sql, counted.params)));
        }
    }

    // The look-ups of full tracking, on a consignment of the branch.
    QSqlQuery pick = Sql::exec(db,
                               QStringLiteral("select NumID, Waybill, curstel from GoodsInfo where "
                                              "Addr = ? order by NumID desc limit 1"),
                               {scope.addr});
    if (pick.next()) {
        std::printf("\nfull tracking look-ups, branch %s\n", qPrintable(scope.addr));
        const struct {
            const char *name;
            QString key;
            QString bareSql;
        } keys[] = {
            {"number", pick.value(0).toString(),
             QStringLiteral("select NumID from GoodsInfo where NumID = ?")},
            {"master waybill", pick.value(1).toString(),
             QStringLiteral("select NumID from GoodsInfo where Waybill = ?")},
            {"consignee mobile", pick.value(2).toString(),
             QStringLiteral("select NumID from GoodsInfo where Addr = '") + scope.addr +
                 QStringLiteral("' and curstel = ?")},
        };
        for (const auto &k : keys) {
            int found = 0;
            const double lookMs =
                timedMedian([&] { found = int(FlowTrack::find(k.key, scope.addr).size()); }, repeats);
            const double bareMs = timedMedian([&] { readBare(k.bareSql, {k.key}); }, repeats);
            const double lineMs = timedMedian(
                [&] { FlowTrack::timeline(pick.value(0).toLongLong(), scope.addr); }, repeats);
            std::printf("%-17s found %d  look-up %7.2f ms  bare %7.2f ms  ratio %.2f  "
                        "(timeline %.2f ms)\n",
                        k.name, found, lookMs, bareMs, bareMs > 0 ? lookMs / bareMs : 0.0, lineMs);
        }
    }
    return 0;
}
