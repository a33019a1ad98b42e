// The super search and the lost customers over one branch of the big
// database. The super search: each search run
// into the result dataset with its totals line, against iterating the same
// statement with the same bound values through a bare forward-only
// QSqlQuery in the same run. The lost customers: the list (its statement,
// the merge by name, the test and the sort) against the bare statement. The
// database is opened read-only: the program's
// own opening would bring its schema up to date, which writes.
//
//   bench_supersearch <file.db> [repeats=5]

#include "BenchSupport.h"
#include "DataSet.h"
#include "Database.h"
#include "LoginInfo.h"
#include "LostCustomers.h"
#include "SuperSearch.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdio>
#include <functional>
#include <vector>

using SuperSearch::Condition;
using SuperSearch::Op;

namespace
{

// The last member stays false for rows built here. The case that joins its second row with "or"
// fills in a Condition by hand to set it to true.
Condition cond(const char *field, Op op, const QString &v = {}, const QString &v2 = {})
{
    return Condition{QLatin1String(field), op, v, v2, false};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 2) {
        std::fprintf(stderr, "usage: bench_supersearch <file.db> [repeats=5]\n");
        return 2;
    }
    // A text that is no number gives 0 from toInt, which qMax raises to 1, so at least one round
    // is timed.
    const int repeats = qMax(1, a.size() > 2 ? a.at(2).toInt() : 5);
    if (isPostgresTarget(a.at(1))) {
        if (!openBenchDatabase(a.at(1)))
            return 1;
    } else {
        // The connection takes the name Database::kMain, so that Database::main() below finds it
        // as it finds the one openBenchDatabase makes.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Database::kMain);
        db.setDatabaseName(a.at(1));
        // Must be set before open() to take effect. With this option SQLite also creates no file:
        // a mistyped path ends in the error below, not in an empty database.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(a.at(1)),
                         qPrintable(db.lastError().text()));
            return 1;
        }
    }
    // SuperSearch::run is handed no branch, while searchSql takes one as an argument. The global
    // therefore has to hold the same branch as addr before the first search, or the two timings
    // would not belong to the same rows.
    LoginInfo = new TLoginInfo;
    // The name gen_bigdb gives its branch 0.
    const QString addr = QStringLiteral("总部");
    LoginInfo->Addr = addr;
    const QSqlDatabase db = Database::main();
    // The first ten characters are the day as yyyy-MM-dd, which sorts as text in date order, so
    // max gives the latest day. A branch without rows leaves this text empty and the dates derived
    // from it invalid.
    const QString lastDay =
        Sql::scalar(
            db,
            QStringLiteral("select max(substring(InputDate,1,10)) from GoodsInfo where Addr = ?"),
            {addr})
            .toString();
    const QDate last = QDate::fromString(lastDay, QStringLiteral("yyyy-MM-dd"));
    // Counted back from the data's last day, not from today: 2024-05-17 gives 2024-04-17 here and
    // 2024-02-16 for the 91 days below.
    const QString monthAgo = last.addDays(-30).toString(QStringLiteral("yyyy-MM-dd"));
    const QString quarterAgo = last.addDays(-91).toString(QStringLiteral("yyyy-MM-dd"));
    const QString agent = Sql::scalar(db,
                                      QStringLiteral("select Consign from GoodsInfo where Addr = ? "
                                                     "group by Consign order by count(*) desc"),
                                      {addr})
                              .toString();
    std::printf(
        "branch %s, rows %d, last input day %s\n", qPrintable(addr),
        Sql::scalar(db, QStringLiteral("select count(*) from GoodsInfo where Addr = ?"), {addr})
            .toInt(),
        qPrintable(lastDay));

    struct Case {
        const char *name;
        QList<Condition> rows;
    };
    const QList<Case> cases = {
        {"input day between, last 30 days", {cond("InputDate", Op::Between, monthAgo, lastDay)}},
        {"agent = busiest, input day >= 91 days back",
         {cond("Consign", Op::Equal, agent), cond("InputDate", Op::GreaterEqual, quarterAgo)}},
        {"consignee contains '1397', pieces >= 5",
         {cond("ConsigneeInfo", Op::Contains, QStringLiteral("1397")),
          cond("GoodsCount", Op::GreaterEqual, QStringLiteral("5"))}},
        {"waybill starts with '784-4555' or weight > 900",
         {cond("Waybill", Op::StartsWith, QStringLiteral("784-4555")),
          Condition{QStringLiteral("GoodsWeight"), Op::Greater, QStringLiteral("900"), {}, true}}},
    };
    for (const Case &c : cases) {
        DataSet goods;
        int rows = 0;
        const double search = timedMedian(
            [&] {
                const auto outcome = SuperSearch::run(goods, c.rows);
                rows = goods.rowCount();
                (void)outcome;
            },
            repeats);
        // Closed first, so that the search's result is not still held open while the bare
        // statement is timed.
        goods.close();
        // Built from the same rows and outside the timed part: the bare figure covers running and
        // reading the statement, while the search figure includes building it.
        const SuperSearch::Filter s =
            SuperSearch::searchSql(addr, SuperSearch::buildFilter(c.rows, db));
        const double plain = timedMedian([&] { readBare(s.sql, s.params); }, repeats);
        // A search of 120 ms against 80 ms bare prints 1.50; a bare time of 0 prints 0.00 instead
        // of dividing by it.
        std::printf("super search: %-46s rows %6d  search %8.1f ms  bare %8.1f ms  ratio %.2f\n",
                    c.name, rows, search, plain, plain > 0 ? search / plain : 0.0);
    }
    for (const auto &[name, by] : {std::pair{"agents", LostCustomers::By::Agent},
                                   std::pair{"consignees by name", LostCustomers::By::Consignee}}) {
        // One set of settings serves both find and statement, which keeps the two timings on the
        // same question. Ending at the last input day keeps the result independent of the date of
        // the run.
        LostCustomers::Settings st;
        st.end = last;
        st.periodDays = 30;
        st.sharePercent = 50;
        st.stoppedDays = 15;
        int rows = 0;
        const double list =
            timedMedian([&] { rows = int(LostCustomers::find(db, addr, by, st).size()); }, repeats);
        const LostCustomers::Statement s = LostCustomers::statement(addr, by, st);
        const double plain = timedMedian([&] { readBare(s.sql, s.params); }, repeats);
        std::printf("lost customers: %-44s lost %6d  list   %8.1f ms  bare %8.1f ms  ratio %.2f\n",
                    name, rows, list, plain, plain > 0 ? list / plain : 0.0);
    }
    return 0;
}
