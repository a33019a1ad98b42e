// Waybill entry on the big database: consignments entered through the save
// path of the waybill window (the checks, then WaybillEntry::save with its
// server time, log line and transaction) against bare Procedures::AddGoodsInfo
// calls with the same values, in alternating blocks of the same run. A third
// figure enters each consignment for an agent not yet listed, which adds the
// agent in the same transaction and reads the agent list again as the window
// does.
//
// On a file the program works on a copy of it, made in the
// temporary folder (QUAVIK_BENCH_TMP, else the system's), and removes it at
// the end: entering writes, and the big database is shared. A server
// database (postgres://...) is written on as given: hand over a copy.
//
//   bench_entry <file.db> [consignments=1000]

#include "BenchSupport.h"
#include "Database.h"
#include "Decimal.h"
#include "Procedures.h"
#include "Public.h"
#include "Sql.h"
#include "WaybillEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace
{

// The clerk's typing for consignment \a i: an ordinary air consignment.
WaybillEntry::Entry typed(int i, const QString &agent, const QString &carrier,
                          const QString &direction)
{
    WaybillEntry::Entry e;
    e.consign = agent;
    e.tel = QStringLiteral("13800138000");
    e.consignPayFor = QStringLiteral("到付");
    e.conveyanceMode = QStringLiteral("空运");
    e.transit = carrier;
    e.scheduledFlight = QStringLiteral("CZ3101");
    e.waybill = QStringLiteral("784-%1").arg(20000000 + i);
    e.billId = QStringLiteral("B%1").arg(i);
    e.direction = direction;
    e.goodsName = QStringLiteral("配件");
    e.goodsCount = QString::number(1 + i % 9);
    e.goodsWeight = QStringLiteral("%1.5").arg(10 + i % 90);
    e.sPercentage = QStringLiteral("0.28");
    e.serviceCharge = WaybillEntry::proposedFee(e.goodsWeight, e.sPercentage);
    e.arriveFreight = QStringLiteral("120");
    e.fPercentage = QStringLiteral("0.1");
    e.foreordainFreight = WaybillEntry::proposedFee(e.goodsWeight, e.fPercentage);
    e.tPercentage = QStringLiteral("0.2");
    e.transferCost = WaybillEntry::proposedFee(e.goodsWeight, e.tPercentage);
    e.consigneeInfo = QStringLiteral("张三%1/13900000000").arg(i);
    e.curstel = QStringLiteral("13900000000");
    e.deliverRequest = QStringLiteral("一般");
    e.labelState = QStringLiteral("原件签收");
    e.remark = QStringLiteral("测试");
    return e;
}

// The same consignment as AddGoodsInfo takes it, converted beforehand.
Procedures::GoodsInfoInput input(const WaybillEntry::Entry &e, const QString &addr,
                                 const QString &time)
{
    return WaybillEntry::procedureInput(
        e, addr, time, QStringLiteral("(@)基准 ") + time + QStringLiteral(" 录入传真"));
}

// What the window does on "保存" once the clerk has typed: the checks, the
// save, and the agent list read again when the agent was new.
void windowSave(const WaybillEntry::Entry &e, const QString &addr, bool agentListed)
{
    if (WaybillEntry::missingField(e) || WaybillEntry::invalidField(e)) {
        std::fprintf(stderr, "the benchmark's entry was refused\n");
        std::exit(1);
    }
    WaybillEntry::save(e, addr, QStringLiteral("基准"), agentListed, true);
    if (!agentListed)
        WaybillEntry::agents(addr);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 2) {
        std::fprintf(stderr, "usage: bench_entry <file.db> [consignments=1000]\n");
        return 2;
    }
    const int total = qMax(10, a.size() > 2 ? a.at(2).toInt() : 1000);
    // A server database is written on as it is: the caller hands over a copy
    // of its own (bench/run.sh makes one from the loaded database).
    const bool server = isPostgresTarget(a.at(1));
    const QString tmpRoot = qEnvironmentVariable("QUAVIK_BENCH_TMP", QDir::tempPath());
    QTemporaryDir dir(tmpRoot + QStringLiteral("/bench_entry-XXXXXX"));
    if (!server && !dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(tmpRoot));
        return 1;
    }
    const QString copy = server ? a.at(1) : dir.filePath(QStringLiteral("entry.db"));
    if (!server) {
        QElapsedTimer copyTime;
        copyTime.start();
        if (!QFile::copy(a.at(1), copy)) {
            std::fprintf(stderr, "cannot copy %s to %s\n", qPrintable(a.at(1)), qPrintable(copy));
            return 1;
        }
        std::printf("copied to %s in %.1f s\n", qPrintable(copy), copyTime.elapsed() / 1000.0);
    }
    if (!openBenchDatabase(copy))
        return 1;

    const QSqlDatabase db = Database::main();
    const QString addr = QStringLiteral("总部");
    const QString agent =
        Sql::scalar(db,
                    QStringLiteral("select Company from ConsignInfo where Addr = ? order by ID"),
                    {addr})
            .toString();
    const QString carrier =
        Sql::scalar(db,
                    QStringLiteral("select Company from TransitInfo where Addr = ? order by ID"),
                    {addr})
            .toString();
    const QList<WaybillEntry::Destination> destinations = WaybillEntry::destinations(addr);
    const QString direction =
        destinations.isEmpty() ? QStringLiteral("天河") : destinations.first().name;
    const qint64 before =
        Sql::scalar(db, QStringLiteral("select count(*) from GoodsInfo")).toLongLong();
    std::printf("%lld consignments; agent %s, carrier %s, destination %s\n", before,
                qPrintable(agent), qPrintable(carrier), qPrintable(direction));

    // Alternating blocks share the machine's noise between the two paths.
    const int block = 50;
    qint64 bareNs = 0, saveNs = 0, newAgentNs = 0;
    int n = 0;
    try {
        const QString time = ServerTimeText();
        while (n < total) {
            const int m = qMin(block, total - n);
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < m; ++i)
                Procedures::AddGoodsInfo(
                    db, input(typed(n + i, agent, carrier, direction), addr, time));
            bareNs += t.nsecsElapsed();
            t.restart();
            for (int i = 0; i < m; ++i)
                windowSave(typed(total + n + i, agent, carrier, direction), addr, true);
            saveNs += t.nsecsElapsed();
            t.restart();
            for (int i = 0; i < m; ++i) {
                const QString newAgent = QStringLiteral("基准代理%1").arg(n + i);
                windowSave(typed(2 * total + n + i, newAgent, carrier, direction), addr, false);
            }
            newAgentNs += t.nsecsElapsed();
            n += m;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed after %d: %s\n", n, e.what());
        return 1;
    }
    const double bareMs = bareNs / 1e6, saveMs = saveNs / 1e6, newMs = newAgentNs / 1e6;
    std::printf("%-44s %6d  %9.1f ms  %7.3f ms each\n", "bare AddGoodsInfo", total, bareMs,
                bareMs / total);
    std::printf("%-44s %6d  %9.1f ms  %7.3f ms each  ratio %.2f\n",
                "window save path, agent listed", total, saveMs, saveMs / total, saveMs / bareMs);
    std::printf("%-44s %6d  %9.1f ms  %7.3f ms each  ratio %.2f\n",
                "window save path, new agent each time", total, newMs, newMs / total,
                newMs / bareMs);
    const qint64 after =
        Sql::scalar(db, QStringLiteral("select count(*) from GoodsInfo")).toLongLong();
    std::printf("%lld consignments added\n", after - before);
    Database::main().close();
    return 0;
}
