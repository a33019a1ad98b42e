#include "Database.h"
#include "DbError.h"
#include "DmQuavik.h"
#include "LoginInfo.h"
#include "Procedures.h"
#include "Sql.h"
#include "ThrowawayCluster.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A primary and its streaming standby, both in the connection settings: the
// desk works on the one that takes writes. When the primary stops and the
// standby is promoted, the desk's next action fails once with the message
// of a lost connection, and the one after works on the new primary, where
// every change committed before is found. Both servers are throwaway
// clusters of this test's own.
class TestFailover : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void standbyTakesOver();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ThrowawayCluster> m_primary;
    std::unique_ptr<ThrowawayCluster> m_standby;
    TLoginInfo m_login;
};

void TestFailover::initTestCase()
{
    if (ThrowawayCluster::bin().isEmpty())
        QSKIP("no PostgreSQL server programs installed (scripts/install-deps.sh installs them)");
    QVERIFY(m_dir.isValid());
    QVERIFY(ThrowawayCluster::prepareFolder(m_dir.path()));
    m_primary =
        std::make_unique<ThrowawayCluster>(m_dir.path(), m_dir.filePath(QStringLiteral("primary")));
    QVERIFY2(m_primary->initdb(), qPrintable(m_primary->output()));
    QVERIFY2(m_primary->start(), qPrintable(m_primary->output()));

    // The schema, made the way the administration command makes it.
    ConnectionSettings s;
    s.backend = Backend::Postgres;
    s.hostName = QStringLiteral("127.0.0.1");
    s.port = m_primary->port();
    s.userName = QStringLiteral("postgres");
    s.dataBase = QStringLiteral("postgres");
    QString error;
    QVERIFY2(Database::open(s, QStringLiteral("prepare"), Database::Kind::Main, &error,
                            Database::Mode::Prepare),
             qPrintable(error));
    QSqlDatabase::database(QStringLiteral("prepare"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("prepare"));

    m_standby =
        std::make_unique<ThrowawayCluster>(m_dir.path(), m_dir.filePath(QStringLiteral("standby")));
    QVERIFY2(m_standby->baseBackupOf(*m_primary), qPrintable(m_standby->output()));
    QVERIFY2(m_standby->start(), qPrintable(m_standby->output()));

    // The standby is named first: the desk must still find the primary.
    QFile ini(m_dir.filePath(QStringLiteral("Quavik.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[LocalSvr]\nBackend=postgresql\nHostName=127.0.0.1,127.0.0.1\n"
                             "Port=%1,%2\nDataBase=postgres\nUser_Name=postgres\nPassword=\n")
                  .arg(m_standby->port())
                  .arg(m_primary->port())
                  .toUtf8());
    ini.close();
    LoginInfo = &m_login;
}

void TestFailover::cleanupTestCase()
{
    LoginInfo = nullptr;
    m_standby.reset();
    m_primary.reset();
}

void TestFailover::standbyTakesOver()
{
    TDmQuavik dm;
    QCOMPARE(dm.DataModuleCreate(m_dir.path()), QString());
    QSqlDatabase db = Database::main();
    QVERIFY(db.isOpen());
    const QString port = QStringLiteral("select inet_server_port()");
    QCOMPARE(Sql::scalar(db, port).toInt(), m_primary->port());

    // Committed work on the primary: consignments and their log lines.
    QList<int> ids;
    for (const QString &addr : {QStringLiteral("广州"), QStringLiteral("深圳")}) {
        Procedures::GoodsInfoInput in;
        in.addr = addr;
        in.consign = QStringLiteral("顺丰");
        in.flowNote = QStringLiteral("(@)录入");
        ids << Procedures::AddGoodsInfo(db, in);
    }
    Procedures::WriteInfo(db, ids.first(), QStringLiteral("(@)到货"));

    // A clean stop hands every committed change to the standby first.
    QVERIFY2(m_primary->stop(), qPrintable(m_primary->output()));
    QVERIFY2(m_standby->promote(), qPrintable(m_standby->output()));

    // The action that meets the lost connection is reported, in Chinese ...
    try {
        Sql::scalar(db, QStringLiteral("select count(*) from GoodsInfo"));
        QFAIL("a statement on a stopped server succeeded");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Kind::Unreachable);
        QVERIFY2(e.message().contains(QStringLiteral("与服务器的连接已中断")),
                 qPrintable(e.message()));
    }
    // ... and the next one works on the new primary, with everything there.
    QCOMPARE(Sql::scalar(db, port).toInt(), m_standby->port());
    QCOMPARE(Sql::scalar(db, QStringLiteral("select pg_is_in_recovery()")).toBool(), false);
    QCOMPARE(Sql::scalar(db, QStringLiteral("select count(*) from GoodsInfo")).toInt(), 2);
    QCOMPARE(Sql::scalar(db, QStringLiteral("select FlowNote from GoodsInfo where NumID = ?"),
                         {ids.first()})
                 .toString(),
             QStringLiteral("(@)录入(@)到货"));
    // It takes writes, with the session's bounds.
    Procedures::WriteInfo(db, ids.last(), QStringLiteral("(@)接管后"));
    QCOMPARE(Sql::scalar(db, QStringLiteral("select FlowNote from GoodsInfo where NumID = ?"),
                         {ids.last()})
                 .toString(),
             QStringLiteral("(@)录入(@)接管后"));
    QCOMPARE(Sql::scalar(db, QStringLiteral("show lock_timeout")).toString(), QStringLiteral("3s"));
    db.close();
}

QTEST_GUILESS_MAIN(TestFailover)
#include "tst_failover.moc"
