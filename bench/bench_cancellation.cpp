// Cash cancellation ("收银作废") of a list of consignments on the big
// database: Dispatch::cancelCash (one guarded update with its remark and log
// line), and the window's whole sequence (the count of the numbers that
// exist, then the void), each against the bare statements that write the same
// columns in the same run, the four interleaved. Every run happens inside a transaction that is
// rolled back; still, run it on a copy of the shared file.
//
//   bench_cancellation <file.db> [repeats=5] [numbers=500]

#include "BenchSupport.h"
#include "Database.h"
#include "Dialect.h"
#include "Dispatch.h"
#include "GuardedChange.h"
#include "OperationLog.h"
#include "Public.h"
#include "Sql.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 2) {
        std::fprintf(stderr, "usage: bench_cancellation <file.db> [repeats=5] [numbers=500]\n");
        return 2;
    }
    const int repeats = qMax(1, a.size() > 2 ? a.at(2).toInt() : 5);
    const int count = qMax(1, a.size() > 3 ? a.at(3).toInt() : 500);
    if (!openBenchDatabase(a.at(1)))
        return 1;
    const QSqlDatabase db = Database::main();

    // The most recent unconfirmed consignments, handed out or not.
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
    const QString reason = QStringLiteral("客户拒收");
    const QString user = QStringLiteral("收银员");
    const QString list = GuardedChange::inList(ids);

    const auto bareUpdate = [&] {
        const QString now = ServerTimeText();
        Sql::exec(
            db,
            QStringLiteral("update GoodsInfo set DeliverDate = null, FactDirection = null, "
                           "Motorman = null, MatchCarDate = null, Signatory = null, "
                           "SignForDate = null, PrintMan = null, DeliverMode = null, "
                           "GetMoneyMan = null, GetMoneyDate = null, PrintCount = 0, "
                           "UpdateTime = ?, FlowNote = coalesce(FlowNote,'') || ?, "
                           "Remark = coalesce(Remark,'') || ? where NumID in ") +
                list,
            {now, OperationLog::line(user, now, Dispatch::cancellationAction(reason)), reason});
    };
    int changed = 0;
    const std::vector<double> t = timedRolledBackInterleaved(
        {bareUpdate,
         [&] {
             Sql::scalar(db,
                         QStringLiteral("select count(*) from GoodsInfo where NumID in ") + list);
             bareUpdate();
         },
         [&] { changed = int(Dispatch::cancelCash(ids, reason, user).changed.size()); },
         [&] {
             if (Dispatch::countExisting(ids) > 0)
                 changed = int(Dispatch::cancelCash(ids, reason, user).changed.size());
         }},
        repeats);
    const double bare = t[0], bareSequence = t[1], core = t[2], window = t[3];

    std::printf("cash cancellation, %lld numbers\n", qint64(ids.size()));
    std::printf("%-46s %9.1f ms\n", "bare update (baseline)", bare);
    std::printf("%-46s %9.1f ms  ratio %.2f  (changed %d)\n", "Dispatch::cancelCash", core,
                bare > 0 ? core / bare : 0.0, changed);
    std::printf("%-46s %9.1f ms\n", "bare count + update (baseline)", bareSequence);
    std::printf("%-46s %9.1f ms  ratio %.2f\n", "count + cancelCash (window)", window,
                bareSequence > 0 ? window / bareSequence : 0.0);
    reportRules("cash void",
                timedWithAndWithoutRules([&] { Dispatch::cancelCash(ids, reason, user); },
                                         repeats));
    return 0;
}
