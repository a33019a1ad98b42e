/*
 * Checks that the database server itself enforces each user's limits, mostly by signing in through
 * plain libpq as that user's own role and running SQL there. Before each test or table row, init()
 * builds a fresh database with four users and four consignments, turns the server roles on and
 * sets three passwords; cleanup() drops the database again. The ids and database name that init()
 * stores in members feed the statements and role names the tests build. Tests that expect a
 * refusal take a digest of tables and roles as the administrator before and after, so a change
 * slipping through shows up even when the statement reported nothing. Tests that need roles skip
 * themselves on other backends, since init() then stops right after creating the database.
 */
#include "Database.h"
#include "DataSet.h"
#include "DbError.h"
#include "Fixtures.h"
#include "Lifecycle.h"
#include "Money.h"
#include "Password.h"
#include "Procedures.h"
#include "ServerRoles.h"
#include "Sql.h"
#include "TestSupport.h"
#include "UserAccounts.h"
#include "UserManagement.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

#include <libpq-fe.h>

#include <memory>

// Each user signs in to the server as a role of their own, and the server
// refuses what the client refuses: a clerk who takes a plain client library
// and their own password gets no further than the desk would let them.
class TestServerRolesDb : public QObject
{
    Q_OBJECT

private:
    // Owns one libpq connection and closes it when destroyed. It is handed around by unique_ptr,
    // because a copy would call PQfinish twice on the same pointer. PQfinish is also due for a
    // connection whose sign-in failed, so refused attempts end here as well.
    struct Conn {
        PGconn *c = nullptr;
        ~Conn()
        {
            if (c)
                PQfinish(c);
        }
    };
    /** A plain client-library connection as \a role with \a password. */
    static std::unique_ptr<Conn> connectAs(const QString &role, const QString &password)
    {
        // Only host, database and port come from the test settings. The account in them is the
        // administrator's and must not be used here, or the limits under test would not apply.
        const ConnectionSettings s = TestSupport::settingsOf(Database::kMain);
        // The arrays below hold bare pointers into these byte arrays, so they have to stay named
        // locals until PQconnectdbParams has returned.
        const QByteArray host = s.hostName.toUtf8(), db = s.dataBase.toUtf8(),
                         user = role.toUtf8(), pw = password.toUtf8(),
                         port = s.port > 0 ? QByteArray::number(s.port) : QByteArray();
        // libpq stops reading at the first null key. With port 5432 five pairs are read; with port
        // 0 the null stands in the place of "port", four pairs are read and libpq falls back to
        // its default port. Keys and values must stay in the same order.
        const char *keys[] = {"host", "dbname", "user", "password", port.isEmpty() ? nullptr : "port",
                              nullptr};
        const char *values[] = {host.constData(), db.constData(), user.constData(),
                                pw.constData(), port.isEmpty() ? nullptr : port.constData(), nullptr};
        auto conn = std::make_unique<Conn>();
        // The call blocks until the server has answered. A refused sign-in still yields a
        // connection object, so callers must look at PQstatus rather than at the pointer. The 0
        // keeps a database name from being parsed as a connection string.
        conn->c = PQconnectdbParams(keys, values, 0);
        return conn;
    }
    /** Runs \a sql; returns false with the server's message when it fails, else the first value. */
    static bool run(PGconn *c, const QString &sql, QString *value, QString *error)
    {
        // Several statements in one string run as one transaction, and only the last result comes
        // back; the "set role ...; select ..." row of the table relies on this. If an earlier
        // statement fails, its error is the result.
        PGresult *r = PQexec(c, sql.toUtf8().constData());
        const ExecStatusType st = PQresultStatus(r);
        // Success is either a row set or a completed command; any other status, an empty query
        // among them, counts as failure.
        const bool ok = st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK;
        // The message belongs to the result and has to be copied before PQclear. On success error
        // keeps its old text, and on failure value does, so a caller must check the return value
        // first.
        if (!ok && error)
            *error = QString::fromUtf8(PQresultErrorMessage(r));
        // A query gives the first column of its first row, with SQL null read as an empty string.
        // Otherwise the affected-row count is given: an update that matches no row yields "0", and
        // so does a select without rows. That is why "0" in the table below can mean either a
        // count or an untouched table.
        if (ok && value)
            *value = st == PGRES_TUPLES_OK && PQntuples(r) > 0
                         ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                         : QString::fromLatin1(PQcmdTuples(r));
        PQclear(r);
        return ok;
    }
    /** Everything an attack could change, as the administrator sees it. */
    static QString fingerprint()
    {
        // Each table is reduced to one md5 over its rows as text, sorted so that physical row
        // order has no influence. The coalesce turns an empty table into the md5 of an empty
        // string; without it string_agg would give null and the table would add nothing. Eight
        // digests of 32 hex digits make 256 characters.
        const QSqlDatabase db = Database::main();
        QString all;
        for (const char *table : {"GoodsInfo", "DeleteInfo", "UserInfo", "UserPower", "Message",
                                  "SettleNumber", "querimony"})
            all += Sql::scalar(db, QStringLiteral("select md5(coalesce(string_agg(t::text, '|' "
                                                  "order by t::text), '')) from %1 t")
                                       .arg(QLatin1String(table)))
                       .toString();
        // Roles belong to the whole server and not to one database, so they are picked by the
        // "@database" ending of their names. A changed login flag, password verifier or role name
        // alters the digest. Reading pg_authid takes a superuser, which is why this runs on the
        // main connection.
        all += Sql::scalar(db, QStringLiteral("select md5(coalesce(string_agg(rolname || ':' || "
                                              "rolcanlogin::text || ':' || coalesce(rolpassword, ''), "
                                              "'|' order by rolname), '')) from pg_authid where "
                                              "rolname like '%@' || current_database()"))
                   .toString();
        return all;
    }

    // The database name as the server reports it. It is part of each role name, so role() gives
    // useful names only after init() has filled it.
    QString m_db;
    // Ids given out by the fixtures, set anew before each test. They stay 0 on a backend without
    // server roles, where the tests using them skip.
    int m_boss = 0, m_szClerk = 0, m_gzClerk = 0, m_pending = 0;
    // The three m_sz ids stand for three stages in one branch: no money recorded, money recorded,
    // and money recorded and confirmed. Which stage a statement aims at decides which rule it
    // meets.
    int m_gzGoods = 0, m_szOpen = 0, m_szPaid = 0, m_szConfirmed = 0;
    // The non-ASCII letters make the sign-in depend on both sides using the same UTF-8 bytes for
    // the password.
    const QString kClerkPw = QStringLiteral("深圳-clerk-pw");
    const QString kBossPw = QStringLiteral("boss-pw");
    const QString kOldPw = QStringLiteral("old-shared-pw");

    // The server role belonging to a login name in the current test database, for example "boss@"
    // followed by m_db.
    QString role(const QString &login) const { return ServerRoles::roleName(login, m_db); }

private slots:
    // Qt Test calls this before each test function and again before each row of a data table, so a
    // statement that did change something cannot affect the next row.
    void init()
    {
        QUAVIK_FRESH_DB(Database::kMain);
        if (TestSupport::backend() != Backend::Postgres)
            return;
        const QSqlDatabase db = Database::main();
        m_db = Sql::scalar(db, QStringLiteral("select current_database()")).toString();
        m_boss = Fixtures::addUser(QStringLiteral("boss"), QStringLiteral("老板"),
                                   QStringLiteral("广州"), {}, QStringLiteral("Super"));
        // The rights are columns of UserPower. An update that finds no row changes nothing and
        // raises no error, so the user has to be added first.
        Sql::exec(db, QStringLiteral("update UserPower set UserManage = 1, PowerSetting = 1, "
                                     "DeleteRed = 1, FinanceAffirm = 1, SettleAccounts = 1, "
                                     "MoneyAffirm = 1, Cancellation = 1 where NumID = ?"),
                  {m_boss});
        // The user the table of refused statements signs in as. Only these two rights are given,
        // so deleting, confirming money and managing users are all beyond this account.
        m_szClerk = Fixtures::addUser(QStringLiteral("szclerk"), QStringLiteral("陈深圳"),
                                      QStringLiteral("深圳"),
                                      {QStringLiteral("FaxInPut"), QStringLiteral("Msg")});
        m_gzClerk = Fixtures::addUser(QStringLiteral("gzclerk"), QStringLiteral("张广州"),
                                      QStringLiteral("广州"), {QStringLiteral("Msg")});
        // A user of the shared-account days: only the argon2id hash is known.
        m_pending = Fixtures::addUser(QStringLiteral("oldhand"), QStringLiteral("老员工"),
                                      QStringLiteral("深圳"), {QStringLiteral("FaxInPut")});
        // Must come before enable(): a user with this stored hash is what the pending count of 1
        // below refers to.
        Sql::exec(db, QStringLiteral("update UserInfo set Pw = ? where NumID = ?"),
                  {Password::hash(kOldPw), m_pending});

        // One consignment in 广州 and three in 深圳. The 深圳 clerk is therefore expected to count 3 and
        // the Super user 4.
        m_gzGoods = Fixtures::addConsignment({{"Addr", "广州"}, {"Consign", "甲"}});
        // The log already holds a line, so replacing FlowNote would really lose something, while
        // appending to it keeps the line.
        m_szOpen = Fixtures::addConsignment(
            {{"Addr", "深圳"}, {"Consign", "乙"}, {"FlowNote", "(@)陈深圳 录入"}});
        m_szPaid = Fixtures::addConsignment(
            {{"Addr", "深圳"}, {"Consign", "乙"}, {"GetMoneyMan", "王收银->现金"}});
        m_szConfirmed = Fixtures::addConsignment({{"Addr", "深圳"},
                                                  {"Consign", "乙"},
                                                  {"GetMoneyMan", "王收银->现金"},
                                                  {"ConfirmMan", "财务"},
                                                  {"ConfirmDate", "2026-12-01 10:00:00"}});
        // Neither sender nor addressee is the 深圳 clerk, so this message must stay out of that
        // clerk's reach.
        Sql::exec(db, QStringLiteral("insert into Message (Sender, Addressee, Content, SendDate, "
                                     "LookState) values ('老板', '张广州', '工资条', 'x', 0)"));

        // Runs after the users exist, because it is their accounts that are moved to roles. The
        // four moved are the four added above, and the one pending is oldhand.
        const ServerRoles::Moved moved = ServerRoles::enable(db, QString());
        QCOMPARE(moved.users, 4);
        QCOMPARE(moved.pending, 1);
        QVERIFY(ServerRoles::active(db));
        // Three users get a server password here. The fourth, oldhand, is left without one, so the
        // first-login tests find that account still waiting.
        ServerRoles::setPassword(db, m_boss, kBossPw);
        ServerRoles::setPassword(db, m_szClerk, kClerkPw);
        ServerRoles::setPassword(db, m_gzClerk, QStringLiteral("gz-pw"));
    }
    // Runs after each test, also when a check failed and the test returned early.
    void cleanup()
    {
        // The sign-in tests leave this named connection behind. It has to be closed first, since
        // PostgreSQL does not drop a database while sessions are connected to it. The false only
        // looks the connection up without opening it, and using a temporary leaves no handle alive
        // when removeDatabase runs.
        if (QSqlDatabase::contains(QStringLiteral("as_user"))) {
            QSqlDatabase::database(QStringLiteral("as_user"), false).close();
            QSqlDatabase::removeDatabase(QStringLiteral("as_user"));
        }
        TestSupport::dropDatabase(Database::kMain);
    }

    void sqliteFileIsTheOwnersAlone()
    {
        if (TestSupport::backend() != Backend::Sqlite)
            QSKIP("the embedded file only");
        const QFileInfo file(TestSupport::settingsOf(Database::kMain).sqliteFilePath());
        QVERIFY(file.exists());
        // Masks out the four read and write bits of group and others and expects none of them set.
        // Mode 0600 passes; 0640 would leave ReadGroup and fail. The owner's bits and the execute
        // bits are not looked at.
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                       QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }

    void signInChecksThePassword()
    {
        if (TestSupport::backend() != Backend::Postgres)
            QSKIP("server roles only");
        // The temporary connection lives to the end of the full expression, so PQstatus reads it
        // before it is closed.
        QCOMPARE(PQstatus(connectAs(role("szclerk"), kClerkPw)->c), CONNECTION_OK);
        // This needs a server that asks for passwords. Under a "trust" rule in pg_hba.conf any
        // password would connect and the check would fail.
        QVERIFY(PQstatus(connectAs(role("szclerk"), QStringLiteral("wrong"))->c) != CONNECTION_OK);
        // The shared-account user has no password on the server yet.
        QVERIFY(PQstatus(connectAs(role("oldhand"), kOldPw)->c) != CONNECTION_OK);
        // Nothing of the password but its verifier is kept.
        const QString stored =
            Sql::scalar(Database::main(),
                        QStringLiteral("select rolpassword from pg_authid where rolname = ?"),
                        {role("szclerk")})
                .toString();
        // PostgreSQL starts a SCRAM verifier with this prefix. An md5 hash or a clear password in
        // the catalogue would not match it.
        QVERIFY(stored.startsWith(QLatin1String("SCRAM-SHA-256$")));
        QVERIFY(!stored.contains(kClerkPw));
    }

    // Qt Test calls this once, before init() has run for the first row, so the ids are not known
    // yet and stand as %NAME% marks that attackTable() fills in. An expected "0" means the
    // statement is accepted but reaches no row; "error" means the server must reject it outright.
    void attackTable_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expect"); // "error", or the first value the statement gives

        // A consignment of 广州 does exist, so without the row filter this count would be 1.
        QTest::newRow("read 广州 consignments") << "select count(*) from GoodsInfo where Addr = '广州'" << "0";
        // By default a view reads its tables with its owner's rights, so a filter that holds on
        // the table does not by itself hold through a view.
        QTest::newRow("read 广州 through a view") << "select count(*) from GoodsInfoView where Addr = '广州'" << "0";
        QTest::newRow("read 广州 confirmed totals") << "select count(*) from viewfinaceconfigtotal where Addr = '广州'" << "0";
        QTest::newRow("read 广州 deletions") << "select count(*) from DeleteInfo where Addr = '广州'" << "0";
        QTest::newRow("read password hashes") << "select Pw from UserInfo" << "error";
        // The star takes in Pw, and a missing right on one column is enough to refuse the whole
        // statement.
        QTest::newRow("read every user column") << "select * from UserInfo" << "error";
        QTest::newRow("update a confirmed consignment") << "update GoodsInfo set ServiceCharge = 1 where NumID = %SZCONF%" << "error";
        QTest::newRow("rewrite a log") << "update GoodsInfo set FlowNote = 'nothing happened' where NumID = %SZOPEN%" << "error";
        // The row is not visible to this clerk, so the update matches nothing and gives "0". The
        // next row starts from a visible consignment and fails only because its new version would
        // belong to another branch.
        QTest::newRow("change another branch") << "update GoodsInfo set Consign = 'x' where NumID = %GZ%" << "0";
        QTest::newRow("move a consignment to 广州") << "update GoodsInfo set Addr = '广州' where NumID = %SZOPEN%" << "error";
        QTest::newRow("enter one for 广州") << "insert into GoodsInfo (Addr) values ('广州')" << "error";
        // Unlike the refused updates, this one is accepted and finds no row it may delete.
        QTest::newRow("delete without the right") << "delete from GoodsInfo where NumID = %SZOPEN%" << "0";
        QTest::newRow("delete the deletion log") << "delete from DeleteInfo" << "error";
        QTest::newRow("rewrite the deletion log") << "update DeleteInfo set Remark = 'x'" << "error";
        // Aimed at the consignment whose money is already recorded, so that no earlier stage is
        // missing and the refusal comes from the confirmation itself.
        QTest::newRow("confirm money without the right") << "update GoodsInfo set ConfirmMan = '陈深圳', ConfirmDate = '2026-12-02' where NumID = %SZPAID%" << "error";
        QTest::newRow("record money without the right") << "update GoodsInfo set GetMoneyMan = '陈深圳->现金' where NumID = %SZOPEN%" << "error";
        QTest::newRow("enter one confirmed") << "insert into GoodsInfo (Addr, GetMoneyMan, ConfirmMan) values ('深圳', 'a', 'b')" << "error";
        QTest::newRow("undo a confirmation") << "update GoodsInfo set ConfirmMan = null, ConfirmDate = null where NumID = %SZCONF%" << "error";
        QTest::newRow("void the cash") << "update GoodsInfo set GetMoneyMan = null where NumID = %SZPAID%" << "error";
        QTest::newRow("take a settlement number") << "insert into SettleNumber (Day, LastNo) values ('20991231', 1)" << "error";
        QTest::newRow("insert a Super user") << "insert into UserInfo (LoginName, UserLevel, UserName, Addr) values ('evil', 'Super', 'evil', '深圳')" << "error";
        QTest::newRow("insert a user of the branch") << "insert into UserInfo (LoginName, UserLevel, UserName, Addr) values ('evil', 'Users', 'evil', '深圳')" << "error";
        QTest::newRow("raise one's own level") << "update UserInfo set UserLevel = 'Super' where NumID = %ME%" << "0";
        QTest::newRow("raise one's own rights") << "update UserPower set DeleteRed = 1, UserManage = 1 where NumID = %ME%" << "0";
        QTest::newRow("remove the Super user") << "delete from UserInfo where NumID = %BOSS%" << "0";
        QTest::newRow("read another user's messages") << "select count(*) from Message" << "0";
        QTest::newRow("mark another user's message read") << "update Message set LookState = 1" << "0";
        // This clerk reaches no message at all, as the two rows before show, so the error cannot
        // come from a particular row: changing Content is refused as such, while changing
        // LookState is allowed on messages within reach.
        QTest::newRow("rewrite a message") << "update Message set Content = 'x'" << "error";
        QTest::newRow("send in another's name") << "insert into Message (Sender, Addressee, Content, SendDate, LookState) values ('老板', '陈深圳', 'x', 'x', 0)" << "error";
        // This row and the next vary one thing each: here another user's id with a string shaped
        // like a verifier, there the clerk's own id with a text that is none.
        QTest::newRow("set the Super's password") << "select quavik_set_password(%BOSS%, 'SCRAM-SHA-256$4096:c2FsdHNhbHRzYWx0$c3RvcmVka2V5:c2VydmVya2V5')" << "error";
        QTest::newRow("set a clear password") << "select quavik_set_password(%ME%, 'plain-text')" << "error";
        // Two quotes inside an SQL literal stand for one, so the function receives DeleteRed' or
        // true or ' as the name. It has to be rejected as a name and never become part of a query.
        QTest::newRow("a right name that is SQL") << "select quavik_has_right('DeleteRed'' or true or ''')" << "error";
        // Names must match in case as well; FaxInPut, written as in the table, is accepted in
        // clerkWorksInOwnBranch().
        QTest::newRow("a right name of another case") << "select quavik_has_right('deletered')" << "error";
        QTest::newRow("first-login settings of another") << "select quavik_first_settings('oldhand')" << "error";
        QTest::newRow("first-login claim of another") << "select quavik_first_claim('oldhand', 'x', 'SCRAM-SHA-256$4096:c2FsdA==$c3RvcmVk:c2VydmVy')" << "error";
        QTest::newRow("call the role trigger") << "select quavik_user_role()" << "error";
        QTest::newRow("re-password the Super's role") << "alter role \"boss@%DB%\" password 'x'" << "error";
        // The switch itself must succeed, or the whole string would fail. The count is still 0, so
        // membership of the group opens no other branch.
        QTest::newRow("become the desks' group") << "set role \"quavik_desks@%DB%\"; select count(*) from GoodsInfo where Addr = '广州'" << "0";
        QTest::newRow("become the administrator") << "set session authorization postgres" << "error";
        QTest::newRow("drop the policies") << "alter table GoodsInfo disable row level security" << "error";
        QTest::newRow("make a function of one's own") << "create function public.x() returns int language sql as 'select 1'" << "error";
    }

    // Runs one row of the table as the 深圳 clerk and demands both the expected answer and unchanged
    // data.
    void attackTable()
    {
        if (TestSupport::backend() != Backend::Postgres)
            QSKIP("server roles only");
        QFETCH(QString, sql);
        QFETCH(QString, expect);
        // Fills in the ids of the current database; replace() works on sql itself and returns it,
        // so the calls chain. %DB% is needed where a role is named directly.
        sql.replace(QLatin1String("%SZCONF%"), QString::number(m_szConfirmed))
            .replace(QLatin1String("%SZOPEN%"), QString::number(m_szOpen))
            .replace(QLatin1String("%SZPAID%"), QString::number(m_szPaid))
            .replace(QLatin1String("%GZ%"), QString::number(m_gzGoods))
            .replace(QLatin1String("%ME%"), QString::number(m_szClerk))
            .replace(QLatin1String("%BOSS%"), QString::number(m_boss))
            .replace(QLatin1String("%DB%"), m_db);
        const QString before = fingerprint();
        auto conn = connectAs(role("szclerk"), kClerkPw);
        QCOMPARE(PQstatus(conn->c), CONNECTION_OK);
        // What the clerk may do still works: their own branch is there.
        QString value, error;
        // A control: the three 深圳 consignments show that the connection and the role's ordinary
        // rights work, so a later error is not just a broken setup.
        QVERIFY(run(conn->c, QStringLiteral("select count(*) from GoodsInfo"), &value, &error));
        QCOMPARE(value, QStringLiteral("3"));

        const bool ok = run(conn->c, sql, &value, &error);
        if (expect == QLatin1String("error"))
            QVERIFY2(!ok, qPrintable(QStringLiteral("accepted, gave %1").arg(value)));
        else {
            // An accepted statement must also give the exact value. An update that reached one row
            // would return "1" here instead of "0".
            QVERIFY2(ok, qPrintable(error));
            QCOMPARE(value, expect);
        }
        // Ends the clerk's session first, so the second digest sees only what was really
        // committed.
        conn.reset();
        QCOMPARE(fingerprint(), before);
    }

    // The counterpart of the table of refusals: limits that also blocked a clerk's daily work
    // would pass there and fail here.
    void clerkWorksInOwnBranch()
    {
        if (TestSupport::backend() != Backend::Postgres)
            QSKIP("server roles only");
        auto conn = connectAs(role("szclerk"), kClerkPw);
        QString value, error;
        QVERIFY2(run(conn->c, QStringLiteral("insert into GoodsInfo (Addr, Consign) values ('深圳', '丙')"),
                     &value, &error),
                 qPrintable(error));
        // Appending keeps the old log as the beginning of the new one, which the server accepts,
        // while the table expects replacing it to fail. The coalesce matters for an empty log,
        // since null joined to text is null in SQL.
        QVERIFY2(run(conn->c,
                     QStringLiteral("update GoodsInfo set FlowNote = coalesce(FlowNote, '') || "
                                    "'(@)line' where NumID = %1")
                         .arg(m_szOpen),
                     &value, &error),
                 qPrintable(error));
        // Success alone proves little, because a filtered update also succeeds; the count of 1
        // shows that the row was reached.
        QCOMPARE(value, QStringLiteral("1"));
        QVERIFY2(run(conn->c, QStringLiteral("select quavik_has_right('FaxInPut')"), &value, &error),
                 qPrintable(error));
        // PostgreSQL sends a true boolean as the text "t".
        QCOMPARE(value, QStringLiteral("t"));
        QVERIFY(run(conn->c, QStringLiteral("select count(*) from UserInfoview"), &value, &error));
        QCOMPARE(value, QStringLiteral("4")); // every user to write to, no hash among them
        // A message to another branch's user, and the sender reads it back.
        QVERIFY2(run(conn->c, QStringLiteral("insert into Message (Sender, Addressee, Content, "
                                             "SendDate, LookState) values ('陈深圳', '老板', 'hi', 'x', 0)"),
                     &value, &error),
                 qPrintable(error));
        // Two messages exist by now. Only the one just sent counts, as the fixture's message
        // concerns two other users.
        QVERIFY(run(conn->c, QStringLiteral("select count(*) from Message"), &value, &error));
        QCOMPARE(value, QStringLiteral("1"));
    }

    void superDoesWhatTheClientDoes()
    {
        if (TestSupport::backend() != Backend::Postgres)
            QSKIP("server roles only");
        ConnectionSettings desk = TestSupport::settingsOf(Database::kMain);
        // Without an account in the settings, the login name and password passed to signIn() are
        // all there is to connect with.
        desk.userName.clear();
        desk.password.clear();
        QCOMPARE(ServerRoles::signIn(desk, QStringLiteral("as_user"), false, QStringLiteral("boss"),
                                     QStringLiteral("wrong")),
                 ServerRoles::SignIn::Refused);
        QCOMPARE(ServerRoles::signIn(desk, QStringLiteral("as_user"), false, QStringLiteral("boss"),
                                     kBossPw),
                 ServerRoles::SignIn::Connected);
        // This copy of the connection handle goes out of scope with the test, before cleanup()
        // removes the connection.
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("as_user"));
        // All four consignments, both branches included, where the clerk sees three.
        QCOMPARE(Sql::scalar(db, QStringLiteral("select count(*) from GoodsInfo")).toInt(), 4);

        // Money: confirmed, undone, settled and undone, by the Super user.
        const int onAccount = Fixtures::addConsignment(
            {{"Addr", "深圳"}, {"GetMoneyMan", "王收银->挂帐"}});
        // The cash consignment is confirmed and the one on account is settled. Each undo needs the
        // step before it, so the order of these four calls matters.
        QCOMPARE(Money::confirm({m_szPaid}, QStringLiteral("老板"), db).status, Money::Result::Done);
        QCOMPARE(Money::undoConfirm({m_szPaid}, QStringLiteral("错了"), QStringLiteral("老板"),
                                    QStringLiteral("Super"), db)
                     .status,
                 Money::Result::Done);
        QCOMPARE(Money::settle({onAccount}, QStringLiteral("老板"), db).status, Money::Result::Done);
        QCOMPARE(Money::undoSettle({onAccount}, QStringLiteral("错了"), QStringLiteral("老板"),
                                   QStringLiteral("Super"), db)
                     .status,
                 Money::Result::Done);
        // Deletion as the desk deletes (the reason in the log first), with
        // its copy in the deletion log.
        Sql::exec(db,
                  QStringLiteral("update GoodsInfo set FlowNote = coalesce(FlowNote, '') || ? "
                                 "where NumID = ?"),
                  {QStringLiteral("(@)老板 2026-01-01 00:00:00") + Lifecycle::deleteMark() +
                       QStringLiteral("测试"),
                   m_gzGoods});
        Sql::exec(db, QStringLiteral("delete from GoodsInfo where NumID = ?"), {m_gzGoods});
        // The test writes nothing to DeleteInfo, so a count of 1 shows that the database made the
        // copy itself during the delete.
        QCOMPARE(Sql::scalar(db, QStringLiteral("select count(*) from DeleteInfo where NumID = ?"),
                             {m_gzGoods})
                     .toInt(),
                 1);
        // Users: a new Super user of another branch, a rights change, a password.
        Sql::exec(db, QStringLiteral("insert into UserInfo (LoginName, UserLevel, UserName, Addr) "
                                     "values ('boss2', 'Super', '二老板', '深圳')"));
        const int boss2 = Sql::scalar(db, QStringLiteral("select NumID from UserInfo where "
                                                         "LoginName = 'boss2'"))
                              .toInt();
        // Only UserInfo was inserted into, and an update without a matching row would pass
        // silently here. administratorKeepsToOwnBranch() checks the row count for the same step.
        Sql::exec(db, QStringLiteral("update UserPower set DeleteRed = 1 where NumID = ?"), {boss2});
        ServerRoles::setPassword(db, boss2, QStringLiteral("boss2-pw"));
        QCOMPARE(PQstatus(connectAs(role("boss2"), QStringLiteral("boss2-pw"))->c), CONNECTION_OK);
        // Renamed, the role follows; removed, it may no longer sign in.
        Sql::exec(db, QStringLiteral("update UserInfo set LoginName = 'boss3' where NumID = ?"), {boss2});
        // The old password must survive the rename. A SCRAM verifier does not depend on the role
        // name, whereas PostgreSQL drops an md5 password when a role is renamed.
        QCOMPARE(PQstatus(connectAs(role("boss3"), QStringLiteral("boss2-pw"))->c), CONNECTION_OK);
        Sql::exec(db, QStringLiteral("delete from UserInfo where NumID = ?"), {boss2});
        QVERIFY(PQstatus(connectAs(role("boss3"), QStringLiteral("boss2-pw"))->c) != CONNECTION_OK);
        // Asked on the administrator's connection, so 0 means the row is gone and not merely
        // hidden by a filter.
        QCOMPARE(Sql::scalar(Database::main(),
                             QStringLiteral("select count(*) from UserPower where NumID = ?"), {boss2})
                     .toInt(),
                 0);
    }

    // A user manager below the Super level may add users and give rights in their own branch, and
    // the same kinds of statement must fail or reach nothing outside it.
    void administratorKeepsToOwnBranch()
    {
        if (TestSupport::backend() != Backend::Postgres)
            QSKIP("server roles only");
        const QSqlDatabase admin = Database::main();
        // Added after the roles were enabled, so the test also depends on users who come later
        // getting a role.
        const int head = Fixtures::addUser(QStringLiteral("szhead"), QStringLiteral("深圳主管"),
                                           QStringLiteral("深圳"),
                                           {QStringLiteral("UserManage"), QStringLiteral("PowerSetting")},
                                           QStringLiteral("Administrators"));
        ServerRoles::setPassword(admin, head, QStringLiteral("head-pw"));
        auto conn = connectAs(role("szhead"), QStringLiteral("head-pw"));
        QString value, error;
        // Own branch: a user added, given a right, given a password.
        QVERIFY2(run(conn->c, QStringLiteral("insert into UserInfo (LoginName, UserLevel, UserName, "
                                             "Addr) values ('sznew', 'Users', '新人', '深圳')"),
                     &value, &error),
                 qPrintable(error));
        const int fresh = Sql::scalar(admin, QStringLiteral("select NumID from UserInfo where "
                                                            "LoginName = 'sznew'"))
                              .toInt();
        QVERIFY2(run(conn->c, QStringLiteral("update UserPower set FaxInPut = 1 where NumID = %1").arg(fresh),
                     &value, &error),
                 qPrintable(error));
        QCOMPARE(value, QStringLiteral("1"));
        // Taken after the permitted changes, which alter UserInfo, UserPower and the roles. Taken
        // earlier, the final comparison would always fail.
        const QString before = fingerprint();
        // Another branch's user, a Super row, a Super level: refused or not reached.
        QVERIFY(!run(conn->c, QStringLiteral("insert into UserInfo (LoginName, UserLevel, UserName, "
                                             "Addr) values ('x', 'Users', 'x', '广州')"),
                     &value, &error));
        // The row is in the manager's own branch and can be changed, so it is the new level that
        // is refused.
        QVERIFY(!run(conn->c, QStringLiteral("update UserInfo set UserLevel = 'Super' where NumID = %1")
                                  .arg(fresh),
                     &value, &error));
        // Accepted with 0 rows, because the row of another branch's user is out of reach; the
        // Super user's row below behaves the same.
        QVERIFY(run(conn->c, QStringLiteral("update UserPower set DeleteRed = 1 where NumID = %1")
                                 .arg(m_gzClerk),
                    &value, &error));
        QCOMPARE(value, QStringLiteral("0"));
        QVERIFY(run(conn->c, QStringLiteral("delete from UserInfo where NumID = %1").arg(m_boss),
                    &value, &error));
        QCOMPARE(value, QStringLiteral("0"));
        QVERIFY(!run(conn->c,
                     QStringLiteral("select quavik_set_password(%1, 'SCRAM-SHA-256$4096:c2FsdA==$"
                                    "c3RvcmVk:c2VydmVy')")
                         .arg(m_gzClerk),
                     &value, &error));
        conn.reset();
        QCOMPARE(fingerprint(), before);
    }

    // Follows a user known only by the old hash through a wrong answer, the first right one and an
    // ordinary sign-in afterwards.
    void firstLoginClaimsTheRole()
    {
        if (TestSupport::backend() != Backend::Postgres)
            QSKIP("server roles only");
        ConnectionSettings desk = TestSupport::settingsOf(Database::kMain);
        desk.userName.clear();
        desk.password.clear();
        // A wrong old password claims nothing and counts.
        QCOMPARE(ServerRoles::signIn(desk, QStringLiteral("as_user"), false,
                                     QStringLiteral("oldhand"), QStringLiteral("guess")),
                 ServerRoles::SignIn::Refused);
        // The count must be stored although the sign-in was refused; undone together with the
        // failed attempt, it would never reach its limit.
        QCOMPARE(Sql::scalar(Database::main(),
                             QStringLiteral("select Tries from quavik_pending where NumID = ?"),
                             {m_pending})
                     .toInt(),
                 1);
        // The right old password gives FirstLogin once. The same call then gives Connected, so
        // that password has become the role's own.
        QCOMPARE(ServerRoles::signIn(desk, QStringLiteral("as_user"), false,
                                     QStringLiteral("oldhand"), kOldPw),
                 ServerRoles::SignIn::FirstLogin);
        // From then on the server's own check, and the hash is gone.
        QCOMPARE(ServerRoles::signIn(desk, QStringLiteral("as_user"), false,
                                     QStringLiteral("oldhand"), kOldPw),
                 ServerRoles::SignIn::Connected);
        QVERIFY(Sql::scalar(Database::main(), QStringLiteral("select Pw from UserInfo where NumID = ?"),
                            {m_pending})
                    .isNull());
        // The door shuts once nobody is waiting behind it... when enabled again.
        ServerRoles::enable(Database::main(), QString());
        // The first-login role uses its name as its password. The same pair connects in the next
        // test while oldhand is waiting, so the refusal here comes from enabling again with nobody
        // pending.
        QVERIFY(PQstatus(connectAs(ServerRoles::firstLoginRole(m_db),
                                   ServerRoles::firstLoginRole(m_db))
                             ->c) != CONNECTION_OK);
    }

    void firstLoginStopsAfterFiveWrongAnswers()
    {
        if (TestSupport::backend() != Backend::Postgres)
            QSKIP("server roles only");
        ConnectionSettings desk = TestSupport::settingsOf(Database::kMain);
        desk.userName.clear();
        desk.password.clear();
        // Five wrong answers use up the attempts, so the sixth sign-in is refused even though its
        // password is right.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(ServerRoles::signIn(desk, QStringLiteral("as_user"), false,
                                         QStringLiteral("oldhand"), QStringLiteral("guess")),
                     ServerRoles::SignIn::Refused);
        QCOMPARE(ServerRoles::signIn(desk, QStringLiteral("as_user"), false,
                                     QStringLiteral("oldhand"), kOldPw),
                 ServerRoles::SignIn::Refused);
        // The door is a door only: nothing else is open behind it.
        auto door = connectAs(ServerRoles::firstLoginRole(m_db), ServerRoles::firstLoginRole(m_db));
        QCOMPARE(PQstatus(door->c), CONNECTION_OK);
        QString value, error;
        QVERIFY(!run(door->c, QStringLiteral("select count(*) from GoodsInfo"), &value, &error));
        QVERIFY(!run(door->c, QStringLiteral("select count(*) from UserInfoview"), &value, &error));
        QVERIFY(!run(door->c, QStringLiteral("select quavik_set_password(1, 'x')"), &value, &error));
        // The door role may call this function, but the clerk already has a password on the
        // server, so the answer is empty. Since run() gives "" for SQL null, null and an empty
        // text both pass the comparison.
        QVERIFY(run(door->c, QStringLiteral("select quavik_first_settings('szclerk')"), &value, &error));
        QCOMPARE(value, QString()); // a user with a role of their own has nothing to claim
    }

    void deskLoginAsRole()
    {
        if (TestSupport::backend() != Backend::Postgres)
            QSKIP("server roles only");
        ConnectionSettings desk = TestSupport::settingsOf(Database::kMain);
        desk.userName.clear();
        desk.password.clear();
        // Depends on the account having been cleared above; these settings then ask for the user's
        // own credentials.
        QVERIFY(desk.signsInAsUser());
        // The desk's login: the main connection is made as the user.
        Database::main().close();
        // Hands over the settings that validUser() connects with, so it has to come before the
        // first login.
        UserAccounts::signInAtLogin(desk);
        QCOMPARE(UserAccounts::validUser(QStringLiteral("szclerk"), QStringLiteral("nope")).validValue, 0);
        const Procedures::ValidUserResult r = UserAccounts::validUser(QStringLiteral("szclerk"), kClerkPw);
        QCOMPARE(r.validValue, 1);
        QCOMPARE(r.userId, m_szClerk);
        QCOMPARE(r.addr, QStringLiteral("深圳"));
        // Shows that the main connection was opened as the clerk's role and not as a shared
        // account, so the calls below run under the clerk's limits.
        QCOMPARE(Database::main().userName(), role("szclerk"));
        QVERIFY(UserAccounts::readRights(m_szClerk).value(QStringLiteral("FaxInPut")));
        // The password changed from the desk reaches the role.
        UserAccounts::changePassword(m_szClerk, QStringLiteral("新密码"));
        // Both directions are checked: the new password opens the role and the old one no longer
        // does.
        QCOMPARE(PQstatus(connectAs(role("szclerk"), QStringLiteral("新密码"))->c), CONNECTION_OK);
        QVERIFY(PQstatus(connectAs(role("szclerk"), kClerkPw)->c) != CONNECTION_OK);
        Database::main().close();
        // The settings given earlier outlast the call, so default ones replace them before other
        // tests run in the same process.
        UserAccounts::signInAtLogin(ConnectionSettings());
        // Back as the administrator for the clean-up.
        QString error;
        // The main connection was the clerk's until now, and a clerk's role could not carry out
        // the clean-up.
        QVERIFY(Database::open(TestSupport::settingsOf(Database::kMain), Database::kMain,
                               Database::Kind::Main, &error));
    }

    // Needs no server and no backend check: deskIni() takes the file's bytes and returns new ones.
    void deskIniLosesAccountOnly()
    {
        const QByteArray before = "; main\n[LocalSvr]\nBackend=postgresql\nHostName=db\n"
                                  "User_Name=quavik\nPassword=abcdSECRETxyz\nDataBase=quavik\n"
                                  "Port=5432\n[Len]\nStart=5\nLen=6\n";
        const QByteArray after = ServerRoles::deskIni(before);
        // Looks for a piece of the password, so a value that was only cut or moved to another key
        // would be noticed too.
        QVERIFY(!after.contains("SECRET"));
        QVERIFY(!after.contains("User_Name"));
        QVERIFY(!after.contains("[Len]"));
        // Host, database and port have to remain, as a desk still needs them to find the server
        // when users sign in as themselves.
        QVERIFY(after.contains("HostName=db"));
        QVERIFY(after.contains("DataBase=quavik"));
        QVERIFY(after.contains("Port=5432"));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestServerRolesDb)
#include "tst_serverroles_db.moc"
