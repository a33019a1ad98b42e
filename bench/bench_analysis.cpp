// The analyses and the message poll on the big database: each analysis with
// its widest date range (every input day) opened into its dataset, against
// iterating the same statement with a bare forward-only QSqlQuery in the
// same run; the agent and consignee statistics over the whole range; and
// HasMessage per call, on the big database and on a message table of its own.
//
//   bench_analysis <file.db> [repeats=5]

#include "Analysis.h"
#include "BenchSupport.h"
#include "DataSet.h"
#include "Database.h"
#include "DmQuavik.h"
#include "LoginInfo.h"
#include "Procedures.h"
#include "Sql.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{

void compare(const char *name, DataSet *ds, const QString &sql, const QVariantList &params,
             int repeats)
{
    int rows = 0;
    const double set = timedMedian(
        [&] {
            ds->close();
            ds->open(sql, params);
            rows = ds->rowCount();
        },
        repeats);
    ds->close();
    const double plain = timedMedian([&] { readBare(sql, params); }, repeats);
    std::printf("%-40s rows %7d  dataset %9.1f ms  bare %9.1f ms  ratio %.2f\n", name, rows, set,
                plain, plain > 0 ? set / plain : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 2) {
        std::fprintf(stderr, "usage: bench_analysis <file.db> [repeats=5]\n");
        return 2;
    }
    const int repeats = qMax(1, a.size() > 2 ? a.at(2).toInt() : 5);
    if (!openBenchDatabase(a.at(1)))
        return 1;
    TDmQuavik dm;
    if (!LoginInfo)
        LoginInfo = new TLoginInfo;
    const QString addr = QStringLiteral("总部");
    LoginInfo->Addr = addr;
    const QSqlDatabase db = Database::main();
    const QString first =
        Sql::scalar(db, QStringLiteral("select min(substring(InputDate,1,10)) from GoodsInfo"))
            .toString();
    const QString last =
        Sql::scalar(db, QStringLiteral("select max(substring(InputDate,1,10)) from GoodsInfo"))
            .toString();
    std::printf("input days %s .. %s\n", qPrintable(first), qPrintable(last));

    for (const auto &[name, layout, ds] :
         {std::tuple{"consignee analysis, every day", &Analysis::consignee(),
                     DmQuavik->SmpDsConsigneeInfo},
          std::tuple{"signatory analysis, every day", &Analysis::signatory(),
                     DmQuavik->SmpDsSignatoryInfo}}) {
        const QString c = Analysis::condition(*layout, {}, {first}, {last}, false);
        compare(name, ds, Analysis::statement(*layout, c, addr), {}, repeats);
    }

    const QString agent = Sql::scalar(db,
                                      QStringLiteral("select Consign from GoodsInfo where Addr = ? "
                                                     "group by Consign order by count(*) desc"),
                                      {addr})
                              .toString();
    const QString m1 = first.left(7), m2 = last.left(7);
    auto stat = [&](const char *name, DataSet *ds, const Procedures::Statement &s) {
        compare(name, ds, s.sql, s.params, repeats);
    };
    stat("ConsignMonStat, every month", DmQuavik->SmpDsConsignMonStat,
         Procedures::ConsignMonStat(db, agent, m1, m2, addr));
    stat("ConsignArrearageList, every month", DmQuavik->SmpDsConsignArrearageList,
         Procedures::ConsignArrearageList(db, agent, m1, m2, addr));
    stat("ConsigneeStatForName, every day", DmQuavik->SmpDsConsigneeStatForName,
         Procedures::ConsigneeStatForName(db, first, last, addr));
    stat("ConsigneeStatForFactDirection, every day", DmQuavik->SmpDsConsigneeStatForFactDirection,
         Procedures::ConsigneeStatForFactDirection(db, first, last, addr));

    // The poll of every main window, every five seconds: on the big
    // database, then on a message table of three busy years. The big
    // database is shared and holds no messages, so those are written into a
    // database of their own in the temporary folder.
    const int calls = 200;
    auto poll = [&](const char *name, const QSqlDatabase &on, const QString &addressee) {
        const double call = timedMedian(
            [&] {
                for (int i = 0; i < calls; ++i)
                    Procedures::HasMessage(on, addressee);
            },
            repeats);
        const QString sql =
            QStringLiteral("select count(*) from Message where Addressee = ? and LookState = 0");
        const double plain = timedMedian(
            [&] {
                for (int i = 0; i < calls; ++i)
                    readBare(sql, {addressee});
            },
            repeats);
        std::printf("%-40s %9.3f ms per call  bare %9.3f ms  ratio %.2f\n", name, call / calls,
                    plain / calls, plain > 0 ? call / plain : 0.0);
    };
    poll("HasMessage, no messages", db, QStringLiteral("测试员"));

    // On a server the messages go into the big database's own table inside
    // a transaction that is rolled back when the poll has been measured.
    const bool server = onServer();
    QTemporaryDir dir(qEnvironmentVariable("QUAVIK_BENCH_TMP", QDir::tempPath()) +
                      QStringLiteral("/bench_analysis-XXXXXX"));
    if (!server && (!dir.isValid() ||
                    !openBenchDatabase(dir.filePath(QStringLiteral("msg.db")), true)))
        return 1;
    const QSqlDatabase mdb = Database::main();
    const int users = 400, messages = 500000;
    std::optional<Transaction> kept;
    if (server)
        kept.emplace(mdb);
    {
        std::optional<Transaction> t;
        if (!server)
            t.emplace(mdb);
        QSqlQuery q(mdb);
        q.prepare(QStringLiteral("insert into Message (Sender, Addressee, Content, SendDate, "
                                 "LookState) values (?, ?, ?, ?, ?)"));
        const QDateTime start = QDateTime::currentDateTime().addYears(-3);
        for (int i = 0; i < messages; ++i) {
            q.addBindValue(QStringLiteral("用户%1").arg(i % users));
            q.addBindValue(QStringLiteral("用户%1").arg((i * 7 + 3) % users));
            q.addBindValue(QStringLiteral("请尽快安排送货，谢谢！"));
            q.addBindValue(
                start.addSecs(qint64(i) * 190).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            // All but the last few hundred have been read.
            q.addBindValue(i < messages - 800 ? 1 : 0);
            if (!q.exec()) {
                std::fprintf(stderr, "cannot write the messages\n");
                return 1;
            }
        }
        if (t)
            t->commit();
        else
            QSqlQuery(mdb).exec(QStringLiteral("analyze Message"));
    }
    std::printf("%d messages to %d users, %d unread\n", messages, users, 800);
    poll("HasMessage, 500,000 messages", mdb, QStringLiteral("用户3"));
    return 0;
}
