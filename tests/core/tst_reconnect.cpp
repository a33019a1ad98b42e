#include "Database.h"
#include "DbError.h"
#include "DmQuavik.h"
#include "LoginInfo.h"
#include "Procedures.h"
#include "Sql.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A server that stops and comes back under a connected data module: the
// statement that meets the lost connection is reported, the connection is
// opened again, and the next statement works. The server is a throwaway
// cluster of this test's own, on a free loopback port.
namespace
{

QString pgBin()
{
    const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                                     .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*it);
        if (QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    return {};
}

int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

} // namespace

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
    /** Runs a server program, as the postgres account when the test runs as root. */
    bool run(const QString &program, const QStringList &args, QString *output = nullptr);
    bool startServer();
    bool stopServer();

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_data;
    int m_port = 0;
    bool m_running = false;
    TLoginInfo m_login;
    TDmQuavik *m_dm = nullptr;
    int m_id = 0;
};

bool TestReconnect::run(const QString &program, const QStringList &args, QString *output)
{
    QProcess p;
    QStringList all = args;
    QString exe = m_bin + QLatin1Char('/') + program;
    if (::geteuid() == 0) {
        // The server refuses to run as root.
        all = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                          exe} +
              args;
        exe = QStringLiteral("runuser");
    }
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, all);
    if (!p.waitForFinished(120000))
        return false;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool TestReconnect::startServer()
{
    QString out;
    const bool ok = run(
        QStringLiteral("pg_ctl"),
        {QStringLiteral("-D"), m_data, QStringLiteral("-w"), QStringLiteral("-l"),
         m_dir.filePath(QStringLiteral("server.log")), QStringLiteral("-o"),
         QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1").arg(m_port).arg(m_dir.path()),
         QStringLiteral("start")},
        &out);
    m_running = ok;
    if (!ok)
        qWarning("%s", qPrintable(out));
    return ok;
}

bool TestReconnect::stopServer()
{
    const bool ok = run(QStringLiteral("pg_ctl"),
                        {QStringLiteral("-D"), m_data, QStringLiteral("-w"), QStringLiteral("-m"),
                         QStringLiteral("fast"), QStringLiteral("stop")});
    if (ok)
        m_running = false;
    return ok;
}

void TestReconnect::initTestCase()
{
    m_bin = pgBin();
    if (m_bin.isEmpty())
        QSKIP("no PostgreSQL server programs installed (scripts/install-deps.sh installs them)");
    QVERIFY(m_dir.isValid());
    if (::geteuid() == 0)
        QVERIFY(QProcess::execute(QStringLiteral("chown"),
                                  {QStringLiteral("postgres"), m_dir.path()}) == 0);
    m_data = m_dir.filePath(QStringLiteral("data"));
    QString out;
    QVERIFY2(run(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), m_data, QStringLiteral("-U"), QStringLiteral("postgres"),
                  QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C"), QStringLiteral("-N")},
                 &out),
             qPrintable(out));
    m_port = freeLoopbackPort();
    QVERIFY(m_port > 0);
    QVERIFY(startServer());

    // The schema, made the way the administration command makes it.
    ConnectionSettings s;
    s.backend = Backend::Postgres;
    s.hostName = QStringLiteral("127.0.0.1");
    s.port = m_port;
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
                  .arg(m_port)
                  .toUtf8());
    ini.close();
    LoginInfo = &m_login;
}

void TestReconnect::cleanupTestCase()
{
    LoginInfo = nullptr;
    if (m_running)
        stopServer();
}

void TestReconnect::init()
{
    if (!m_running)
        QVERIFY(startServer());
    m_dm = new TDmQuavik;
    QCOMPARE(m_dm->DataModuleCreate(m_dir.path()), QString());
    QVERIFY(Database::main().isOpen());
    Sql::exec(Database::main(), QStringLiteral("delete from GoodsInfo"));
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
