// Finance's two list changes on the big database: confirming the money of a
// list of consignments and settling a list of on-account consignments under
// one number, each through Money (the guarded update with its rule from the
// table, the log line appended by the database, the settlement number taken
// in the same transaction) against the bare update statement that writes
// the same columns and log line, in the same run. Every run happens inside a
// transaction that is rolled back, so the database is left as it was; still,
// run it on a copy of the shared file.
//
//   bench_money <file.db> [repeats=5] [numbers=2000]

#include "BenchSupport.h"
#include "Database.h"
#include "Dialect.h"
#include "GuardedChange.h"
#include "Lifecycle.h"
#include "Money.h"
#include "OperationLog.h"
#include "Public.h"
#include "Sql.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{

QList<qint64> newest(const QSqlDatabase &db, const QString &condition, int count)
{
    QList<qint64> ids;
    QSqlQuery q = Sql::exec(
        db, Dialect::of(db).limitRows(QStringLiteral("select NumID from GoodsInfo where ") +
                                          condition + QStringLiteral(" order by NumID desc"),
                                      count));
    while (q.next())
        ids.append(q.value(0).toLongLong());
    return ids;
}

void report(const char *what, double bare, double routine, int changed)
{
    std::printf("%-38s bare %9.1f ms  routine %9.1f ms  ratio %.2f  (changed %d)\n", what, bare,
                routine, bare > 0 ? routine / bare : 0.0, changed);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 2) {
        std::fprintf(stderr, "usage: bench_money <file.db> [repeats=5] [numbers=2000]\n");
        return 2;
    }
    const int repeats = qMax(1, a.size() > 2 ? a.at(2).toInt() : 5);
    const int count = qMax(1, a.size() > 3 ? a.at(3).toInt() : 2000);
    if (!openBenchDatabase(a.at(1)))
        return 1;
    const QSqlDatabase db = Database::main();
    using Lifecycle::State;
    const QString user = QStringLiteral("财务");

    // Finance's day: the newest money taken and not confirmed.
    const QList<qint64> paid = newest(db,
                                      Lifecycle::sql(State::Paid) + QStringLiteral(" and ") +
                                          Lifecycle::sql(State::Unconfirmed),
                                      count);
    int confirmed = 0;
    const double bareConfirm = timedRolledBack(
        [&] {
            const QString now = ServerTimeText();
            Sql::exec(db,
                      QStringLiteral("update GoodsInfo set ConfirmMan = ?, ConfirmDate = ?, "
                                     "FlowNote = coalesce(FlowNote,'') || ? where NumID in ") +
                          GuardedChange::inList(paid),
                      {user, now, OperationLog::line(user, now, QStringLiteral(" 财务确收"))});
        },
        repeats);
    const double confirm = timedRolledBack(
        [&] { confirmed = int(Money::confirm(paid, user).changed.size()); }, repeats);
    report("confirm", bareConfirm, confirm, confirmed);
    reportRules("confirm", timedWithAndWithoutRules([&] { Money::confirm(paid, user); }, repeats));

    // A monthly customer's year: on-account consignments not settled.
    const QList<qint64> owed = newest(db,
                                      Lifecycle::sql(State::OnAccount) + QStringLiteral(" and ") +
                                          Lifecycle::sql(State::Unsettled),
                                      count);
    int settled = 0;
    const double bareSettle = timedRolledBack(
        [&] {
            const QString now = ServerTimeText();
            Sql::exec(db,
                      QStringLiteral("update GoodsInfo set SettleAccountsMan = ?, "
                                     "SettleAccountsDate = ?, SettleAccountsID = ?, "
                                     "ConfirmMan = coalesce(nullif(ConfirmMan,''), ?), "
                                     "ConfirmDate = coalesce(nullif(ConfirmDate,''), ?), "
                                     "FlowNote = coalesce(FlowNote,'') || ? where NumID in ") +
                          GuardedChange::inList(owed),
                      {user, now, QStringLiteral("JZ20260101-001"), user, now,
                       OperationLog::line(user, now, QStringLiteral(" 欠款结账，结账编号：JZ"))});
        },
        repeats);
    const double settle =
        timedRolledBack([&] { settled = int(Money::settle(owed, user).changed.size()); }, repeats);
    report("settle (one number)", bareSettle, settle, settled);
    reportRules("settle", timedWithAndWithoutRules([&] { Money::settle(owed, user); }, repeats));
    return 0;
}
