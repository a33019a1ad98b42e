// Sign-off of returned receipts ("签收单确收") for a list of consignments on
// the big database: DocumentCheck::recordSignOff over a list of N numbers
// with their counts, against two baselines of the same run: the bare update
// statements that write the same columns and log line row by row, and one
// bare update of the list writing each row's count and line, the three
// interleaved. Every run happens inside a transaction that is rolled back; still, run it on a copy
// of the shared file.
//
//   bench_signoff <file.db> [repeats=5] [numbers=500]

#include "BenchSupport.h"
#include "DataSet.h"
#include "Database.h"
#include "Dialect.h"
#include "DocumentCheck.h"
#include "GuardedChange.h"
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
        std::fprintf(stderr, "usage: bench_signoff <file.db> [repeats=5] [numbers=500]\n");
        return 2;
    }
    const int repeats = qMax(1, a.size() > 2 ? a.at(2).toInt() : 5);
    const int count = qMax(1, a.size() > 3 ? a.at(3).toInt() : 500);
    if (!openBenchDatabase(a.at(1)))
        return 1;
    const QSqlDatabase db = Database::main();

    QList<qint64> ids;
    {
        QSqlQuery q = Sql::exec(
            db, Dialect::of(db).limitRows(
                    QStringLiteral("select NumID from GoodsInfo order by NumID desc"), count));
        while (q.next())
            ids.append(q.value(0).toLongLong());
    }
    // The list as typed: one to three receipts each.
    DataSet list(QStringLiteral("signoff"));
    list.createInMemory(DocumentCheck::signOffFields());
    QList<int> numbers;
    for (int i = 0; i < ids.size(); ++i) {
        numbers.append(1 + i % 3);
        list.append();
        list.setValue(QStringLiteral("faxno"), QString::number(ids[i]));
        list.setValue(QStringLiteral("number"), numbers.last());
        list.post();
    }
    const QString man = QStringLiteral("单证员");
    const QString time = ServerTimeText();

    const auto bareRowsRun = [&] {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("update GoodsInfo set singleman = ?, singlenum = ?, "
                                 "singletime = ?, FlowNote = coalesce(FlowNote,'') || ? "
                                 "where NumID = ?"));
        for (int i = 0; i < ids.size(); ++i) {
            for (const QVariant &v :
                 QVariantList{man, numbers[i], time,
                              DocumentCheck::signOffLogText(man, time, numbers[i]), ids[i]})
                q.addBindValue(v);
            if (!q.exec())
                std::exit(1);
        }
    };
    const auto bareSetRun = [&] {
        QString countExpr = QStringLiteral("case");
        QString lineExpr = QStringLiteral("case");
        QVariantList params{man, time};
        QVariantList lineParams;
        for (int n = 1; n <= 3; ++n) {
            QList<qint64> group;
            for (int i = 0; i < ids.size(); ++i)
                if (numbers[i] == n)
                    group.append(ids[i]);
            countExpr += QStringLiteral(" when NumID in ") + GuardedChange::inList(group) +
                         QStringLiteral(" then ") + QString::number(n);
            lineExpr += QStringLiteral(" when NumID in ") + GuardedChange::inList(group) +
                        QStringLiteral(" then ?");
            lineParams.append(DocumentCheck::signOffLogText(man, time, n));
        }
        Sql::exec(db,
                  QStringLiteral("update GoodsInfo set singleman = ?, singletime = ?, "
                                 "singlenum = ") +
                      countExpr + QStringLiteral(" end, FlowNote = coalesce(FlowNote,'') || ") +
                      lineExpr + QStringLiteral(" end where NumID in ") +
                      GuardedChange::inList(ids),
                  params + lineParams);
    };
    int recorded = 0;
    const std::vector<double> t = timedRolledBackInterleaved(
        {bareRowsRun, bareSetRun,
         [&] {
             recorded = int(DocumentCheck::recordSignOff(list, man, time).recordedRows.size());
         }},
        repeats);
    const double bareRows = t[0], bareSet = t[1], routine = t[2];

    std::printf("sign-off, %lld numbers (%d recorded)\n", qint64(ids.size()), recorded);
    std::printf("%-46s %9.1f ms\n", "bare updates row by row (baseline)", bareRows);
    std::printf("%-46s %9.1f ms\n", "bare update of the list (baseline)", bareSet);
    std::printf("%-46s %9.1f ms  ratio %.2f / %.2f\n", "DocumentCheck::recordSignOff", routine,
                bareRows > 0 ? routine / bareRows : 0.0, bareSet > 0 ? routine / bareSet : 0.0);
    reportRules("sign-off",
                timedWithAndWithoutRules([&] { DocumentCheck::recordSignOff(list, man, time); },
                                         repeats));
    return 0;
}
