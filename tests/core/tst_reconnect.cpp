#include "Database.h"
#include "DbError.h"
#include "DmQuavik.h"
#include "Fixtures.h"
#include "LoginInfo.h"
#include "Procedures.h"
#include "Sql.h"
#include "ThrowawayCluster.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A server that stops and comes back under a connected data module: the
// statement that meets the lost connection is reported, the connection is
// opened again, and the next statement works. The server is a throwaway
// cluster of this test's own, on a free loopback port.
class TestReconnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void restartedServerIsReconnected();
    void writeDuringOutageIsReportedNotReplayed();
    void dataSetWorksAgainAfterRestart();

private:
    bool startServer();
    bool stopServer();

    QTemporaryDir m_dir;
    std::unique_ptr<ThrowawayCluster> m_server;
    TLoginInfo m_login;
    TDmQuavik *m_dm = nullptr;
    int m_id = 0;
};

bool TestReconnect::startServer()
{
    const bool ok = m_server->start();
    if (!ok)
        qWarning("%s", qPrintable(m_server->output()));
    return ok;
}

bool TestReconnect::stopServer()
{
    return m_server->stop();
}

void TestReconnect::initTestCase()
{
    if (ThrowawayCluster::bin().isEmpty())
        QSKIP("no PostgreSQL server programs installed (scripts/install-deps.sh installs them)");
    QVERIFY(m_dir.isValid());
    QVERIFY(ThrowawayCluster::prepareFolder(m_dir.path()));
    m_server = std::make_unique<ThrowawayCluster>(m_dir.path(),
                                                  m_dir.filePath(QStringLiteral("data")));
    QVERIFY2(m_server->initdb(), qPrintable(m_server->output()));
    QVERIFY(m_server->port() > 0);
    QVERIFY(startServer());

    // The schema, made the way the administration command makes it.
    ConnectionSettings s;
    s.backend = Backend::Postgres;
    s.hostName = QStringLiteral("127.0.0.1");
    s.port = m_server->port();
    s.userName = QStringLiteral("postgres");
    s.dataBase = QStringLiteral("postgres");
    QString error;
    QVERIFY2(Database::open(s, QStringLiteral("prepare"), Database::Kind::Main, &error,
                            Database::Mode::Prepare),
             qPrintable(error));
    QSqlDatabase::database(QStringLiteral("prepare"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("prepare"));

    QFile ini(m_dir.filePath(QStringLiteral("Quavik.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral(
                  "[LocalSvr]\nBackend=postgresql\nHostName=127.0.0.1\nPort=%1\nDataBase=postgres\n"
                  "User_Name=postgres\nPassword=\n")
                  .arg(m_server->port())
                  .toUtf8());
    ini.close();
    LoginInfo = &m_login;
}

void TestReconnect::cleanupTestCase()
{
    LoginInfo = nullptr;
    if (m_server && m_server->running())
        stopServer();
}

void TestReconnect::init()
{
    if (!m_server->running())
        QVERIFY(startServer());
    m_dm = new TDmQuavik;
    QCOMPARE(m_dm->DataModuleCreate(m_dir.path()), QString());
    QVERIFY(Database::main().isOpen());
    Fixtures::pastRules(Database::main(), QStringLiteral("delete from GoodsInfo"));
    Procedures::GoodsInfoInput in;
    in.addr = QStringLiteral("广州");
    in.consign = QStringLiteral("顺丰");
    in.flowNote = QStringLiteral("(@)录入");
    m_id = Procedures::AddGoodsInfo(Database::main(), in);
}

void TestReconnect::cleanup()
{
    delete m_dm;
    m_dm = nullptr;
    LoginInfo = &m_login;
    Database::main().close();
}

void TestReconnect::restartedServerIsReconnected()
{
    const QString count = QStringLiteral("select count(*) from GoodsInfo");
    QCOMPARE(Sql::scalar(Database::main(), count).toInt(), 1);
    QVERIFY(stopServer());
    QVERIFY(startServer());
    // The statement that finds the connection gone is reported ...
    QVERIFY_THROWS_EXCEPTION(DbError, Sql::scalar(Database::main(), count));
    // ... and the next one runs on a new connection, with the session settings.
    QCOMPARE(Sql::scalar(Database::main(), count).toInt(), 1);
    QCOMPARE(Sql::scalar(Database::main(), QStringLiteral("show standard_conforming_strings"))
                 .toString(),
             QStringLiteral("on"));
    QCOMPARE(Sql::scalar(Database::main(), QStringLiteral("show jit")).toString(),
             QStringLiteral("off"));
}

void TestReconnect::writeDuringOutageIsReportedNotReplayed()
{
    QVERIFY(stopServer());
    QVERIFY_THROWS_EXCEPTION(
        DbError, Procedures::WriteInfo(Database::main(), m_id, QStringLiteral("(@)停机时")));
    // Still down: every statement is an error, none hangs.
    QVERIFY_THROWS_EXCEPTION(DbError, Sql::scalar(Database::main(), QStringLiteral("select 1")));
    QVERIFY(startServer());
    // A poll timer's next tick works again without a restart of the program,
    // and the failed write was not run behind the user's back.
    QCOMPARE(Procedures::HasMessage(Database::main(), QStringLiteral("王")), 0);
    QCOMPARE(Sql::scalar(Database::main(),
                         QStringLiteral("select FlowNote from GoodsInfo where NumID = ?"), {m_id})
                 .toString(),
             QStringLiteral("(@)录入"));
}

void TestReconnect::dataSetWorksAgainAfterRestart()
{
    DataSet *ds = m_dm->SmpDsGoodsInfo;
    ds->open(QStringLiteral("select * from GoodsInfo"));
    QCOMPARE(ds->rowCount(), 1);
    QVERIFY(stopServer());
    QVERIFY(startServer());
    ds->close();
    QVERIFY_THROWS_EXCEPTION(DbError, ds->open(QStringLiteral("select * from GoodsInfo")));
    ds->open(QStringLiteral("select * from GoodsInfo"));
    QCOMPARE(ds->rowCount(), 1);
}

QTEST_GUILESS_MAIN(TestReconnect)
#include "tst_reconnect.moc"
