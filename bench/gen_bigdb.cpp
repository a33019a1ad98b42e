// Writes a large embedded database for benchmarks: by default 1,000,000
// consignments across 20 branches over three years up to today, with the
// volume growing over time and the first branch carrying the largest share.
//
//   gen_bigdb <file.db> [rows] [branches] [years]

#include "BenchSupport.h"
#include "Config.h"
#include "Database.h"
#include "DbError.h"
#include "DemoData.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 2) {
        std::fprintf(stderr, "usage: gen_bigdb <file.db> [rows=1000000] [branches=20] [years=3]\n");
        return 2;
    }
    const QString file = a.at(1);
    const int rows = a.size() > 2 ? a.at(2).toInt() : 1000000;
    const int branches = a.size() > 3 ? a.at(3).toInt() : 20;
    const int years = a.size() > 4 ? a.at(4).toInt() : 3;
    if (rows <= 0 || branches <= 0 || years <= 0) {
        std::fprintf(stderr, "rows, branches and years must be positive\n");
        return 2;
    }
    QFile::remove(file);
    if (!openBenchDatabase(file, true))
        return 1;
    QSqlDatabase db = Database::main();
    QSqlQuery(db).exec(QStringLiteral("pragma synchronous=off"));

    QElapsedTimer t;
    t.start();
    DemoData::Spread spread;
    spread.to = QDate::currentDate();
    spread.from = spread.to.addYears(-years).addDays(1);
    spread.growth = 3.0;
    // Branch 0 (the head office) carries a fifth of all consignments, the others share the rest.
    const int headShare = rows / 5;
    const int other = branches > 1 ? (rows - headShare) / (branches - 1) : 0;
    int total = 0;
    try {
        for (int b = 0; b < branches; ++b) {
            const QString addr = b == 0 ? QStringLiteral("总部")
                                        : QStringLiteral("分部%1").arg(b, 2, 10, QLatin1Char('0'));
            DemoData::insertReferenceData(db, addr, QStringLiteral("基准货运"));
            int n = b == 0 ? (branches == 1 ? rows : headShare) : other;
            if (b == branches - 1)
                n = rows - total;
            spread.seed = 1000 + quint32(b);
            total += DemoData::insertConsignments(db, addr, n, spread, [&](int done) {
                if (done % 50000 == 0)
                    std::fprintf(stderr, "\r%s: %d", qPrintable(addr), done);
            });
        }
        QSqlQuery(db).exec(QStringLiteral("analyze"));
    } catch (const DbError &e) {
        std::fprintf(stderr, "\n%s\n", qPrintable(e.message()));
        return 1;
    }
    std::fprintf(stderr, "\n");
    std::printf("%d consignments in %d branches over %d years written to %s in %.1f s\n", total,
                branches, years, qPrintable(file), t.elapsed() / 1000.0);
    return 0;
}
