// Opens result sets of the big database into the consignment dataset and
// compares each with iterating the same statement with a bare forward-only
// QSqlQuery in the same run.
//
//   bench_open <file.db> [delayDays=7] [repeats=5]
//
// Figures: median time of each, the ratio dataset / bare query, and the growth
// of the process's resident memory per row held by the dataset.

#include "BenchSupport.h"
#include "CombinedSearch.h"
#include "Config.h"
#include "DataSet.h"
#include "DataSetReading.h"
#include "Database.h"
#include "DmQuavik.h"
#include "LoginInfo.h"
#include "Public.h"
#include "Sql.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// The process's own memory, without the pages of the database file that
// SQLite reads through its memory map.
long rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toLong();
    return 0;
}

// Reads every value of every row, as a grid would have to.
double bareQuery(const QString &sql, int *rows)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q(Database::main());
    q.setForwardOnly(true);
    q.exec(sql);
    const int cols = q.record().count();
    int n = 0;
    qint64 sink = 0;
    while (q.next()) {
        for (int c = 0; c < cols; ++c)
            sink += q.value(c).isNull() ? 0 : 1;
        ++n;
    }
    *rows = n;
    const double ms = t.nsecsElapsed() / 1e6;
    if (sink < 0)
        std::printf("?");
    return ms;
}

void measure(const char *label, const QString &sql, int repeats)
{
    std::vector<double> bare, ds;
    int rows = 0;
    long memPerRow = 0;
    for (int i = 0; i < repeats; ++i) {
        bare.push_back(bareQuery(sql, &rows));
        // Read whole, as the result was before it could be read apart.
        DataSet *set = DmQuavik->SmpDsGoodsInfo;
        set->setIncremental(false);
        set->close();
        const long before = rssKb();
        QElapsedTimer t;
        t.start();
        set->open(sql);
        ds.push_back(t.nsecsElapsed() / 1e6);
        if (i == 0 && set->rowCount() > 0)
            memPerRow = (rssKb() - before) * 1024 / set->rowCount();
        set->close();
    }
    const double b = median(bare), d = median(ds);
    std::printf("%-34s rows %7d  bare %9.2f ms  dataset %9.2f ms  ratio %.2fx  memory %ld B/row\n",
                label, rows, b, d, d / b, memPerRow);
}

// The query window's dataset on a large result: the time until open()
// returns with the first screen, against the bare statement's first row in
// the same run; then, once, the time to read it whole and the memory it holds.
void firstScreen(const char *label, const QString &sql, int repeats)
{
    DataSet *set = DmQuavik->SmpDsGoodsInfo;
    set->close();
    set->setSql(sql);
    set->setIncremental(true);
    std::vector<double> bareFirst, first;
    for (int i = 0; i < repeats; ++i) {
        {
            QElapsedTimer t;
            t.start();
            QSqlQuery q(Database::main());
            q.setForwardOnly(true);
            q.exec(sql);
            q.next();
            bareFirst.push_back(t.nsecsElapsed() / 1e6);
        }
        set->close();
        QElapsedTimer t;
        t.start();
        set->open();
        first.push_back(t.nsecsElapsed() / 1e6);
        set->close();
    }
    set->close();
    const long before = rssKb();
    QElapsedTimer t;
    t.start();
    set->open();
    set->fetchAll();
    const double whole = t.nsecsElapsed() / 1e6;
    const int rows = set->rowCount();
    const long perRow = rows > 0 ? (rssKb() - before) * 1024 / rows : 0;
    set->close();
    std::printf("%-34s rows %7d  first screen %7.2f ms (bare first row %7.2f ms)  whole %9.2f ms  "
                "memory %ld B/row\n",
                label, rows, median(first), median(bareFirst), whole, perRow);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 2) {
        std::fprintf(stderr, "usage: bench_open <file.db> [delayDays=7] [repeats=5]\n");
        return 2;
    }
    const int delay = a.size() > 2 ? a.at(2).toInt() : 7;
    const int repeats = qMax(1, a.size() > 3 ? a.at(3).toInt() : 5);
    if (!openBenchDatabase(a.at(1)))
        return 1;
    TDmQuavik dm;
    if (!LoginInfo)
        LoginInfo = new TLoginInfo;
    const QString addr = QStringLiteral("总部");
    const QDate today = QDate::currentDate();
    const QString from = today.addDays(-delay).toString(QStringLiteral("yyyy-MM-dd"));
    const QString to = today.toString(QStringLiteral("yyyy-MM-dd"));
    // The combined search's statement with its default input-date range.
    const QString search = QStringLiteral("select * from GoodsInfoSubView where Addr = ") +
                           quoted(addr) +
                           DateRangeCondition(from, to, QStringLiteral("InputDate")) +
                           QStringLiteral(" order by Consign,InputDate");
    std::printf("default search: %s\n", qPrintable(search));
    measure("default search of one branch", search, repeats);

    // The default search alone, as the user waits for it (statement + fetch into the dataset).
    {
        std::vector<double> v;
        for (int i = 0; i < repeats; ++i) {
            QElapsedTimer t;
            t.start();
            DmQuavik->SmpDsGoodsInfo->open(search);
            v.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("%-34s %.2f ms (median of %d)\n", "default search, absolute", median(v),
                    repeats);
        DmQuavik->SmpDsGoodsInfo->close();
    }

    // The combined search as the user runs it: the list and its totals line,
    // against iterating the bare statement alone.
    {
        LoginInfo->Addr = addr;
        const QString condition = DateRangeCondition(from, to, QStringLiteral("InputDate"));
        const QString sql = CombinedSearch::goodsSearchSql(addr, condition);
        std::vector<double> bare, full, before;
        int rows = 0;
        bool complete = true;
        for (int i = 0; i < repeats; ++i) {
            bare.push_back(bareQuery(sql, &rows));
            QElapsedTimer t;
            t.start();
            CombinedSearch::runPlainSearch(*DmQuavik->SmpDsGoodsInfo, condition, delay);
            full.push_back(t.nsecsElapsed() / 1e6);
            complete = complete && DmQuavik->SmpDsGoodsInfo->isComplete();
            // As before the second connection was kept and a result read on
            // past its first rows: a new connection for each search, the
            // first 200 rows, the totals from their own statement.
            DataSetReading::setFirstRead(0, 0);
            {
                DataSet once(QStringLiteral("SmpDsGoodsInfo"));
                QElapsedTimer b;
                b.start();
                CombinedSearch::runPlainSearch(once, condition, delay);
                before.push_back(b.nsecsElapsed() / 1e6);
            }
            DataSetReading::setFirstRead(1000, 25);
        }
        const double b = median(bare), f = median(full), o = median(before);
        std::printf("%-34s rows %7d  bare %9.2f ms  search+totals %9.2f ms  ratio %.2fx  "
                    "(%s at open; as before: %.2f ms, %.2fx)\n",
                    "combined search with totals", rows, b, f, f / b,
                    complete ? "complete" : "still being read", o, o / b);
        DmQuavik->SmpDsGoodsInfo->close();
    }

    // The first 100,000 consignments: a range of the key, so the statement
    // itself costs little and the figures show the fetching.
    const QString big = QStringLiteral("select * from GoodsInfoSubView where NumID <= 100000");
    measure("100,000-row result", big, qMax(1, repeats / 2));

    // Large results as the query window opens them.
    firstScreen("first screen, 100,000 rows", big, repeats);
    firstScreen("first screen, busiest branch",
                CombinedSearch::goodsSearchSql(addr, QString()), repeats);
    firstScreen("first screen, whole table",
                QStringLiteral("select * from GoodsInfoSubView"), repeats);
    return 0;
}
