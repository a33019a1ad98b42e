// Car matching of a list of consignments on the big database: the guarded
// update of Dispatch::matchCar (the condition that re-checks confirmation and
// the drivers shown, the log line appended by the database, the re-read of
// the list), and the whole sequence the car-matching window runs (the count,
// the two checks, the update and the dispatch list), each against the bare
// update statement that writes the same columns and log line, in the same
// run, and the whole sequence also against its bare statements (the count,
// the two checks, the update and the dispatch list's select), all four
// interleaved. Every run happens inside a transaction that is rolled back, so the
// database file is left as it was; still, run it on a copy of the shared file.
//
//   bench_dispatch <file.db> [repeats=5] [numbers=500]

#include "BenchSupport.h"
#include "DataSet.h"
#include "Database.h"
#include "Dialect.h"
#include "Dispatch.h"
#include "DmQuavik.h"
#include "GuardedChange.h"
#include "OperationLog.h"
#include "Public.h"
#include "Sql.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 2) {
        std::fprintf(stderr, "usage: bench_dispatch <file.db> [repeats=5] [numbers=500]\n");
        return 2;
    }
    const int repeats = qMax(1, a.size() > 2 ? a.at(2).toInt() : 5);
    const int count = qMax(1, a.size() > 3 ? a.at(3).toInt() : 500);
    if (!openBenchDatabase(a.at(1)))
        return 1;
    TDmQuavik dm;
    const QSqlDatabase db = Database::main();

    // A day's work of a busy branch: its most recent unconfirmed consignments,
    // some of them matched already.
    QList<qint64> ids;
    {
        QSqlQuery q = Sql::exec(
            db, Dialect::of(db).limitRows(QStringLiteral("select NumID from GoodsInfo where "
                                                         "coalesce(ConfirmMan,'') = '' order by "
                                                         "NumID desc"),
                                          count));
        while (q.next())
            ids.append(q.value(0).toLongLong());
    }
    const QStringList matched = Dispatch::matchedLines(ids);
    std::printf("numbers %lld, matched already %lld\n", qint64(ids.size()), qint64(matched.size()));
    const QString driver = QStringLiteral("王五");
    const QString user = QStringLiteral("调度");

    const auto bareRun = [&] {
        const QString now = ServerTimeText();
        Sql::exec(db,
                  QStringLiteral("update GoodsInfo set Motorman = ?, MatchCarDate = ?, "
                                 "DeliverDate = ?, UpdateTime = ?, DeliverMode = ?, "
                                 "FlowNote = coalesce(FlowNote,'') || ? where NumID in ") +
                      GuardedChange::inList(ids),
                  {driver, now, now, now, QStringLiteral("送货"),
                   OperationLog::line(user, now, Dispatch::matchCarAction(driver))});
    };

    // The statements of the window's sequence without the program around
    // them: the count, the two checks, the update and the dispatch list,
    // every value read.
    const auto readAll = [](QSqlQuery &q) {
        const int n = q.record().count();
        qint64 seen = 0;
        while (q.next())
            for (int i = 0; i < n; ++i)
                seen += q.value(i).isNull() ? 0 : 1;
        return seen;
    };
    const QString list = GuardedChange::inList(ids);
    const auto bareSequenceRun = [&] {
        Sql::scalar(db, QStringLiteral("select count(*) from GoodsInfo where NumID in ") + list);
        QSqlQuery confirmed = Sql::exec(
            db, QStringLiteral("select NumID, Motorman, MatchCarDate, ConfirmMan from GoodsInfo "
                               "where NumID in ") +
                    list + QStringLiteral(" and coalesce(ConfirmMan,'') <> '' order by NumID"));
        readAll(confirmed);
        QSqlQuery driven = Sql::exec(
            db, QStringLiteral("select NumID, Motorman, MatchCarDate from GoodsInfo where "
                               "NumID in ") +
                    list + QStringLiteral(" and Motorman is not null order by NumID"));
        readAll(driven);
        const QString now = ServerTimeText();
        Sql::exec(db,
                  QStringLiteral("update GoodsInfo set Motorman = ?, MatchCarDate = ?, "
                                 "DeliverDate = ?, UpdateTime = ?, DeliverMode = ?, "
                                 "FlowNote = coalesce(FlowNote,'') || ? where NumID in ") +
                      list,
                  {driver, now, now, now, QStringLiteral("送货"),
                   OperationLog::line(user, now, Dispatch::matchCarAction(driver))});
        QSqlQuery sheet = Sql::exec(
            db, QStringLiteral("select NumID, Consign, BillID, ConsigneeInfo, GoodsCount, "
                               "GoodsWeight, ServiceCharge, ArriveFreight, ForeordainFreight, "
                               "InputDate, DeliverDate, FactDirection, TransferCost, Motorman, "
                               "MatchCarDate from GoodsInfo where NumID in ") +
                    list + QStringLiteral(" order by BillID, DeliverDate"));
        readAll(sheet);
    };

    int changed = 0;
    const auto coreRun = [&] {
        const Dispatch::MatchResult r = Dispatch::matchCar(ids, driver, user, matched);
        changed = int(r.changed.size());
    };

    int listed = 0;
    const auto windowRun = [&] {
        Dispatch::countExisting(ids);
        Dispatch::confirmedLines(ids);
        const QStringList shown = Dispatch::matchedLines(ids);
        Dispatch::matchCar(ids, driver, user, shown);
        Dispatch::openDispatchList(*DmQuavik->SmpDsMatchCar, ids);
        listed = DmQuavik->SmpDsMatchCar->rowCount();
    };
    const std::vector<double> t =
        timedRolledBackInterleaved({bareRun, bareSequenceRun, coreRun, windowRun}, repeats);
    const double bare = t[0], bareSequence = t[1], core = t[2], window = t[3];

    std::printf("%-46s %9.1f ms\n", "bare update (baseline)", bare);
    std::printf("%-46s %9.1f ms  ratio %.2f  (changed %d)\n", "Dispatch::matchCar", core,
                bare > 0 ? core / bare : 0.0, changed);
    std::printf("%-46s %9.1f ms  ratio %.2f  (listed %d)\n",
                "checks + matchCar + dispatch list (window)", window,
                bare > 0 ? window / bare : 0.0, listed);
    std::printf("%-46s %9.1f ms  window / these %.2f\n", "bare statements of the window's sequence",
                bareSequence, bareSequence > 0 ? window / bareSequence : 0.0);
    reportRules("car matching", timedWithAndWithoutRules(coreRun, repeats));
    return 0;
}
