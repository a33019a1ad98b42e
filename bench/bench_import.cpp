// Importing an agent's manifest of 5,000 rows (read the file, map, make and
// check every row, look for duplicates, save the good ones) against saving
// the same 5,000 consignments one by one through waybill entry's own save
// (WaybillEntry::save), in interleaved rounds of the same run, each rolled
// back, so that both meet the same database and the same noise of the
// shared machine.
//
// Works on a fresh embedded database in the temporary folder holding the
// demo's consignments (QUAVIK_BENCH_TMP, else the system's), or on the
// database given.
//
//   bench_import [rows=5000] [repeats=5] [database]

#include "BenchSupport.h"
#include "DemoData.h"
#include "ManifestFile.h"
#include "ManifestImport.h"
#include "WaybillEntry.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const int rows = a.size() > 1 ? qMax(10, a.at(1).toInt()) : 5000;
    const int repeats = a.size() > 2 ? qMax(1, a.at(2).toInt()) : 5;
    const QString tmpRoot = qEnvironmentVariable("QUAVIK_BENCH_TMP", QDir::tempPath());
    QTemporaryDir dir(tmpRoot + QStringLiteral("/bench_import-XXXXXX"));
    const QString target = a.size() > 3 ? a.at(3) : dir.filePath(QStringLiteral("import.db"));
    if (!openBenchDatabase(target, a.size() <= 3))
        return 1;
    const QSqlDatabase db = Database::main();
    const QString addr = QStringLiteral("北京");
    if (a.size() <= 3) {
        DemoData::insertReferenceData(db, addr, QStringLiteral("示例配送公司"));
        DemoData::Spread spread;
        spread.to = QDate::currentDate();
        spread.from = spread.to.addDays(-30);
        DemoData::insertConsignments(db, addr, 20000, spread);
    }
    const QString agent =
        Sql::scalar(db, QStringLiteral("select Company from ConsignInfo where Addr = ? order by ID"),
                    {addr})
            .toString();
    const QList<WaybillEntry::Destination> destinations = WaybillEntry::destinations(addr);
    if (agent.isEmpty() || destinations.isEmpty()) {
        std::fprintf(stderr, "the database has no agent or destination at %s\n", qPrintable(addr));
        return 1;
    }

    // The agent's manifest: UTF-8, comma-separated, a consignee with a comma
    // and a line break in quotes now and then, as agents' sheets have.
    QList<QStringList> table = {{"主单号", "子单号", "预计去向", "货物名称", "件数", "重量",
                                 "到付运费", "预付费率", "收货人信息", "收货人手机", "备注"}};
    for (int i = 0; i < rows; ++i)
        table.append({QStringLiteral("880-%1").arg(30000000 + i / 4), QStringLiteral("H%1").arg(i),
                      destinations.at(i % destinations.size()).name, QStringLiteral("配件"),
                      QString::number(1 + i % 9), QStringLiteral("%1.5").arg(10 + i % 90),
                      QStringLiteral("120"), i % 3 ? QString() : QStringLiteral("0.1"),
                      i % 5 ? QStringLiteral("张三%1/13900000000").arg(i)
                            : QStringLiteral("李四, 东城\n1390000%1").arg(i % 10000, 4, 10, QLatin1Char('0')),
                      QStringLiteral("13900000000"), QString()});
    const QByteArray file = ManifestFile::toCsv(table);
    std::printf("manifest: %d rows, %lld bytes; agent %s\n", rows, static_cast<long long>(file.size()),
                qPrintable(agent));

    const QString user = QStringLiteral("基准");
    int imported = 0;
    int saved = 0;
    auto import = [&] {
        const ManifestFile::ReadResult r = ManifestFile::fromBytes(file);
        const ManifestImport::Mapping map = ManifestImport::guessMapping(r.sheet.headings);
        const ManifestImport::Context ctx = ManifestImport::context(addr, agent, user);
        const QList<ManifestImport::Row> rs = ManifestImport::preview(r.sheet, map, ctx);
        imported = ManifestImport::import(rs, ctx).imported;
    };
    // The same rows, as entry gets them typed, saved by entry's save one by one.
    QList<WaybillEntry::Entry> entries;
    {
        const ManifestFile::ReadResult r = ManifestFile::fromBytes(file);
        const ManifestImport::Mapping map = ManifestImport::guessMapping(r.sheet.headings);
        const ManifestImport::Context ctx = ManifestImport::context(addr, agent, user);
        for (const QStringList &row : r.sheet.rows)
            entries.append(ManifestImport::entryOf(row, map, ctx));
    }
    auto entry = [&] {
        saved = 0;
        for (const WaybillEntry::Entry &e : std::as_const(entries)) {
            WaybillEntry::save(e, addr, user, true, true);
            ++saved;
        }
    };
    std::vector<double> ms;
    try {
        ms = timedRolledBackInterleaved({import, entry}, repeats);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    std::printf("%-40s %6d  %9.1f ms  %7.3f ms each\n", "entry's save, one by one", saved, ms[1],
                ms[1] / saved);
    std::printf("%-40s %6d  %9.1f ms  %7.3f ms each  ratio %.2f\n",
                "import (read, check, duplicates, save)", imported, ms[0], ms[0] / imported,
                ms[0] / ms[1]);
    Database::main().close();
    return imported == rows && saved == rows ? 0 : 1;
}
