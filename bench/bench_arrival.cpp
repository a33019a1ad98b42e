// Arrival check-in "向下全部" on the big database: the batch routine over a
// result list of N unconfirmed consignments of one branch (one guarded
// update with its log line for the rows, the list read back by one select),
// against two baselines of the same run: the bare update statements that
// write the same columns row by row, and the bare set statements (one update
// of the same columns for the list without its rule, one select of the rows).
// Each round takes fresh rows, so no round meets rows another round already
// changed.
//
// The program writes to the database it is given: run it on a copy.
//
//   bench_arrival <copy-of-big.db> [rows=2000] [repeats=3]

#include "Arrival.h"
#include "BenchSupport.h"
#include "DataSet.h"
#include "Database.h"
#include "DmQuavik.h"
#include "GuardedChange.h"
#include "Lifecycle.h"
#include "OperationLog.h"
#include "Public.h"
#include "Sql.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

const QString kList = QStringLiteral(
    "select * from GoodsInfoSubView where Addr = ? and NumID > ? and coalesce(ConfirmMan,'') = '' "
    "order by NumID limit %1");

// The statements the routine stands for, without its checks, its
// savepoints or its re-reads: one autocommitted update per row.
double bareRun(const QList<qint64> &ids, const QList<double> &weights)
{
    const QSqlDatabase db = Database::main();
    const QString time = ServerTimeText();
    const QString line = OperationLog::line(
        QStringLiteral("测试员"), time, Lifecycle::definition(Lifecycle::Change::Arrive).action);
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "update GoodsInfo set ArrivedDate = ?, ArrivedState = ?, UpdateTime = ?, "
        "ArrivedCount = coalesce(GoodsCount,0), ComeInCount = coalesce(GoodsCount,0), "
        "PPercentage = ?, PickUpCost = ?, FactDirection = ? || coalesce(FactDirection,''), "
        "FlowNote = coalesce(FlowNote,'') || ? where NumID = ?"));
    for (int i = 0; i < ids.size(); ++i) {
        for (const QVariant &v :
             QVariantList{time, QStringLiteral("已到"), time, QStringLiteral("2"),
                          QString::number(qint64(std::ceil(weights[i] * 2))),
                          QStringLiteral("机场--"), line, ids[i]})
            q.addBindValue(v);
        if (!q.exec()) {
            std::fprintf(stderr, "bare update failed\n");
            std::exit(1);
        }
    }
    return t.nsecsElapsed() / 1e6;
}

// The statements of the set-based routine without its rule, its savepoint
// or the dataset: one update of the list (the fee of each row by number) and
// one select of the rows, every value read.
double bareSetRun(const QList<qint64> &ids, const QList<double> &weights)
{
    const QSqlDatabase db = Database::main();
    const QString time = ServerTimeText();
    const QString line = OperationLog::line(
        QStringLiteral("测试员"), time, Lifecycle::definition(Lifecycle::Change::Arrive).action);
    QList<std::pair<qint64, qint64>> fees;
    for (int i = 0; i < ids.size(); ++i)
        fees.append({ids[i], qint64(std::ceil(weights[i] * 2))});
    QElapsedTimer t;
    t.start();
    GuardedChange::Change c(Lifecycle::Change::Arrive);
    c.setPerRow(QStringLiteral("PickUpCost"), fees);
    Sql::exec(
        db,
        QStringLiteral("update GoodsInfo set ArrivedDate = ?, ArrivedState = ?, UpdateTime = ?, "
                       "ArrivedCount = coalesce(GoodsCount,0), ComeInCount = "
                       "coalesce(GoodsCount,0), PPercentage = ?, PickUpCost = ") +
            c.expressions.first() +
            QStringLiteral(", FactDirection = ? || coalesce(FactDirection,''), "
                           "FlowNote = coalesce(FlowNote,'') || ? where NumID in ") +
            GuardedChange::inList(ids),
        {time, QStringLiteral("已到"), time, QStringLiteral("2"), QStringLiteral("机场--"), line});
    QSqlQuery q = Sql::exec(db, QStringLiteral("select * from GoodsInfo where NumID in ") +
                                    GuardedChange::inList(ids));
    const int columns = q.record().count();
    qint64 seen = 0;
    while (q.next())
        for (int col = 0; col < columns; ++col)
            seen += q.value(col).isNull() ? 0 : 1;
    q.finish();
    if (seen == 0)
        std::exit(1);
    return t.nsecsElapsed() / 1e6;
}

// The guarded change alone, row by row, without walking a dataset or
// reading rows back: where the routine's time goes.
double guardedRun(const QList<qint64> &ids, const QList<double> &weights)
{
    const QString time = ServerTimeText();
    const QString line = OperationLog::line(
        QStringLiteral("测试员"), time, Lifecycle::definition(Lifecycle::Change::Arrive).action);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < ids.size(); ++i) {
        GuardedChange::Change c(Lifecycle::Change::Arrive);
        c.set(QStringLiteral("ArrivedDate"), time)
            .set(QStringLiteral("ArrivedState"), QStringLiteral("已到"))
            .set(QStringLiteral("UpdateTime"), time)
            .setSql(QStringLiteral("ArrivedCount"), QStringLiteral("coalesce(GoodsCount,0)"))
            .setSql(QStringLiteral("ComeInCount"), QStringLiteral("coalesce(GoodsCount,0)"))
            .set(QStringLiteral("PPercentage"), QStringLiteral("2"))
            .set(QStringLiteral("PickUpCost"), QString::number(qint64(std::ceil(weights[i] * 2))))
            .setSql(QStringLiteral("FactDirection"),
                    QStringLiteral("? || coalesce(FactDirection,'')"), {QStringLiteral("机场--")});
        c.logLine = line;
        GuardedChange::apply({ids[i]}, c);
    }
    return t.nsecsElapsed() / 1e6;
}

QList<qint64> nextIds(const QString &addr, qint64 *after, int rows, QList<double> *weights)
{
    QSqlQuery q = Sql::exec(
        Database::main(),
        QStringLiteral("select NumID, GoodsWeight from GoodsInfo where Addr = ? and NumID > ? "
                       "and coalesce(ConfirmMan,'') = '' order by NumID limit %1")
            .arg(rows),
        {addr, *after});
    QList<qint64> ids;
    weights->clear();
    while (q.next()) {
        ids.append(q.value(0).toLongLong());
        weights->append(q.value(1).toDouble());
    }
    q.finish();
    if (!ids.isEmpty())
        *after = ids.last();
    return ids;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 2) {
        std::fprintf(stderr, "usage: bench_arrival <copy-of-big.db> [rows=2000] [repeats=3]\n");
        return 2;
    }
    const int rows = qMax(1, a.size() > 2 ? a.at(2).toInt() : 2000);
    const int repeats = qMax(1, a.size() > 3 ? a.at(3).toInt() : 3);
    if (!openBenchDatabase(a.at(1)))
        return 1;
    TDmQuavik dm;
    DataSet *goods = dm.SmpDsGoodsInfo;
    const QString addr = QStringLiteral("总部");
    qint64 after = 0;

    std::vector<double> routine, bare, bareSet, guarded, reread;
    int changed = 0, asked = 0;
    for (int round = 0; round < repeats; ++round) {
        // The routine: open the list, start on its first row, run the batch.
        goods->close();
        goods->open(kList.arg(rows), {addr, after});
        // The whole list, as the desk has it once it is read.
        goods->fetchAll();
        if (goods->rowCount() < rows) {
            std::fprintf(stderr, "only %d rows left\n", goods->rowCount());
            return 1;
        }
        after = goods->value(goods->rowCount() - 1, goods->fieldIndex(QStringLiteral("NumID")))
                    .toLongLong();
        goods->first();
        Arrival::Entry entry;
        entry.pPercentage = QStringLiteral("2");
        entry.factDirection = QStringLiteral("机场");
        QElapsedTimer t;
        t.start();
        const Arrival::BatchResult r = Arrival::arriveFromCurrent(
            *goods, entry, QStringLiteral("测试员"), [&asked](const QString &) {
                ++asked;
                return true;
            });
        routine.push_back(t.nsecsElapsed() / 1e6);
        changed = int(r.changed.size());

        // The same list read back once more, as the routine does after its change.
        QList<int> all;
        for (int row = 0; row < goods->rowCount(); ++row)
            all.append(row);
        t.restart();
        goods->reloadRows(all);
        reread.push_back(t.nsecsElapsed() / 1e6);

        // The bare statements and the guarded change alone, each over the
        // next rows of the same shape.
        QList<double> weights;
        QList<qint64> ids = nextIds(addr, &after, rows, &weights);
        bare.push_back(bareRun(ids, weights));
        ids = nextIds(addr, &after, rows, &weights);
        bareSet.push_back(bareSetRun(ids, weights));
        ids = nextIds(addr, &after, rows, &weights);
        guarded.push_back(guardedRun(ids, weights));
    }
    // The routine with the rules the database keeps and without them, each
    // round over fresh rows, the order turning from round to round.
    std::vector<double> withRules, withoutRules;
    for (int round = 0; round < repeats; ++round) {
        for (int k = 0; k < 2; ++k) {
            const bool on = (k + round) % 2 == 0;
            setLifecycleRules(on);
            goods->close();
            goods->open(kList.arg(rows), {addr, after});
            goods->fetchAll();
            if (goods->rowCount() < rows) {
                std::fprintf(stderr, "only %d rows left\n", goods->rowCount());
                setLifecycleRules(true);
                return 1;
            }
            after = goods->value(goods->rowCount() - 1, goods->fieldIndex(QStringLiteral("NumID")))
                        .toLongLong();
            goods->first();
            Arrival::Entry entry;
            entry.pPercentage = QStringLiteral("2");
            entry.factDirection = QStringLiteral("机场");
            QElapsedTimer t;
            t.start();
            Arrival::arriveFromCurrent(*goods, entry, QStringLiteral("测试员"),
                                       [](const QString &) { return true; });
            (on ? withRules : withoutRules).push_back(t.nsecsElapsed() / 1e6);
        }
    }
    setLifecycleRules(true);

    const double r = median(routine), b = median(bare), g = median(guarded);
    std::printf("arrival 向下全部, %d rows (%d changed, %d asked)  routine %9.1f ms  bare updates "
                "%9.1f ms  ratio %.2f\n",
                rows, changed, asked, r, b, b > 0 ? r / b : 0.0);
    const double s = median(bareSet);
    std::printf("  bare set statements (one update, one select) %9.1f ms  routine / these %.2f\n",
                s, s > 0 ? r / s : 0.0);
    const double w = median(reread);
    std::printf("  the guarded changes alone, row by row %9.1f ms  ratio %.2f\n", g,
                b > 0 ? g / b : 0.0);
    std::printf("  reading the whole list back in one select %9.1f ms  ratio %.2f\n", w,
                b > 0 ? w / b : 0.0);
    reportRules("arrival", {median(withRules), median(withoutRules)});
    return 0;
}
