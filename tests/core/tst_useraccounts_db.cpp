/*
 * Runs the account functions in UserAccounts against a database that is built anew for each test
 * and dropped afterwards. A test enters its own rows through Sql, calls the function under test,
 * then compares the result or reads the table back past UserAccounts. Tables with data rows repeat
 * one body for several addresses, rights or passwords. The shared state is the main connection:
 * some tests close it or drop a table to provoke an error, and rely on the next init for a working
 * one.
 */
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Password.h"
#include "Procedures.h"
#include "Rights.h"
#include "Sql.h"
#include "TestSupport.h"
#include "UserAccounts.h"

#include <QHash>
#include <QSqlQuery>
#include <QTest>

// The statements behind the login and the password change against a real
// database: the rights row, the agent and destination lists, the branch's
// notices and the stored password.
class TestUserAccounts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds tests by their being private slots, and init and cleanup by name. A slot
    // ending in _data feeds the slot of the same name without the suffix. The helpers further down
    // are plain private members, so they are not run as tests.
    void init();
    void cleanup();

    void readRights_data();
    void readRights();
    void readRightsWithoutRowReadsAllFalse();
    void readRightsMissingColumnThrows();
    void readRightsWithoutConnectionThrows();

    void lists_data();
    void lists();
    void listsIgnoreErrors();

    void arrivedInfoSelectsTheAddress_data();
    void arrivedInfoSelectsTheAddress();

    void changePasswordStoresAVerifiableHash();
    void changePasswordOfOneUserOnly();
    void changePasswordUnknownUserThrows();
    void changePasswordRefusesEmpty();
    void changePasswordWithoutConnectionThrows();

    void validUserWithoutConnectionThrows();
    void validUserTakesAnEmptyEditAsEmptyText_data();
    void validUserTakesAnEmptyEditAsEmptyText();

private:
    // Copies of a QSqlDatabase share one connection, so closing the returned copy also closes the
    // connection for the code under test. The tests without a connection depend on this.
    static QSqlDatabase db() { return Database::main(); }
    int addUser(const QString &login, const QString &pw, const QString &addr);
    QString storedPw(int userId) const;
};

namespace
{

// Hashing is slow on purpose; each password is hashed once per run.
QString hashOf(const QString &pw)
{
    // The cache lives as long as the process and so outlasts the database of each test. Users
    // entered with the same password therefore hold identical text in Pw.
    static QHash<QString, QString> cache;
    auto it = cache.find(pw);
    if (it == cache.end())
        it = cache.insert(pw, Password::hash(pw));
    return it.value();
}

} // namespace

// Called before each data row too, not just once per test function, so ids, rights and list
// entries of one row are never seen by the next.
void TestUserAccounts::init()
{
    QUAVIK_FRESH_DB(Database::kMain);
}

// Also runs after a failed test and after those that leave the connection closed or a table
// missing, so a test need not restore what it broke.
void TestUserAccounts::cleanup()
{
    TestSupport::dropDatabase(Database::kMain);
}

// Inserts only into UserInfo and returns the new NumID. The tests then expect a UserPower row to
// be there already, so the schema has to supply it with the user. The id is looked up by login
// name, which must therefore be unique within a test.
int TestUserAccounts::addUser(const QString &login, const QString &pw, const QString &addr)
{
    Sql::exec(db(),
              QStringLiteral("insert into UserInfo (LoginName, Department, Job, UserLevel, "
                             "UserName, Pw, Addr) values (?, '配送部', '文员', 'Users', ?, ?, ?)"),
              {login, login + QStringLiteral("名"), hashOf(pw), addr});
    return Sql::scalar(db(), QStringLiteral("select NumID from UserInfo where LoginName = ?"),
                       {login})
        .toInt();
}

// Reads the column directly, so that a test sees what was really stored and not what UserAccounts
// reports.
QString TestUserAccounts::storedPw(int userId) const
{
    return Sql::scalar(db(), QStringLiteral("select Pw from UserInfo where NumID = ?"), {userId})
        .toString();
}

void TestUserAccounts::readRights_data()
{
    QTest::addColumn<QStringList>("granted");

    QTest::newRow("nothing granted") << QStringList{};
    QTest::newRow("menu commands and the three buttons")
        << QStringList{"FaxInPut", "TimeHint", "MainExport", "DeleteRed", "PrintData"};
    // The spelling must match Rights::names() exactly, since the expected value comes from a
    // case-sensitive contains().
    QTest::newRow("lower-case columns") << QStringList{"setother", "stop", "lostcurs"};
    QTest::newRow("everything") << Rights::names();
}

void TestUserAccounts::readRights()
{
    QFETCH(QStringList, granted);
    const int id = addUser(QStringLiteral("li"), QStringLiteral("pw"), QStringLiteral("北京"));
    const int other = addUser(QStringLiteral("wang"), QStringLiteral("pw"), QStringLiteral("北京"));
    for (const QString &right : granted) {
        // Column names from the program's own list only.
        QVERIFY(Rights::isRightName(right));
        // A placeholder can stand for a value but not for a column name, so the name is put into
        // the text with arg(). That is why it is checked against the list first.
        Sql::exec(db(), QStringLiteral("update UserPower set %1 = 1 where NumID = ?").arg(right),
                  {id});
    }
    // Another user's rights never leak into this user's.
    for (const QString &right : Rights::names())
        Sql::exec(db(), QStringLiteral("update UserPower set %1 = 1 where NumID = ?").arg(right),
                  {other});

    // In the row where nothing is granted, li has no right and wang has all of them, so a query
    // that lost its condition on the user would show up as true values here.
    const QHash<QString, bool> rights = UserAccounts::readRights(id);
    // The size is checked separately because value() gives false for a missing key: a right left
    // out of the result would otherwise pass as not granted.
    QCOMPARE(rights.size(), Rights::names().size());
    for (const QString &right : Rights::names())
        QVERIFY2(rights.value(right) == granted.contains(right), qPrintable(right));
}

void TestUserAccounts::readRightsWithoutRowReadsAllFalse()
{
    const int id = addUser(QStringLiteral("li"), QStringLiteral("pw"), QStringLiteral("北京"));
    Sql::exec(db(), QStringLiteral("delete from UserPower where NumID = ?"), {id});
    // Without a row the result is an empty hash, not one filled with false. Callers get false for
    // each right only by reading it through value(). The second call uses an id that no user has.
    QVERIFY(UserAccounts::readRights(id).isEmpty());
    QVERIFY(UserAccounts::readRights(id + 1000).isEmpty());
}

void TestUserAccounts::readRightsMissingColumnThrows()
{
    const int id = addUser(QStringLiteral("li"), QStringLiteral("pw"), QStringLiteral("北京"));
    Sql::exec(db(), QStringLiteral("alter table UserPower drop column FaxInPut"));
    try {
        UserAccounts::readRights(id);
        QFAIL("a rights table without a command's column must fail");
    } catch (const DbError &e) {
        // The message has to name the column, so that an outdated rights table can be recognised
        // from the error.
        QVERIFY2(e.message().contains(QStringLiteral("FaxInPut")), qPrintable(e.message()));
    }
}

void TestUserAccounts::readRightsWithoutConnectionThrows()
{
    const int id = addUser(QStringLiteral("li"), QStringLiteral("pw"), QStringLiteral("北京"));
    db().close();
    QVERIFY_THROWS_EXCEPTION(DbError, UserAccounts::readRights(id));
}

void TestUserAccounts::lists_data()
{
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QStringList>("consigns");
    QTest::addColumn<QStringList>("delivers");

    QTest::newRow("branch") << QStringLiteral("北京")
                            << QStringList{QStringLiteral("东航"), QStringLiteral("南航")}
                            << QStringList{QStringLiteral("市区"), QStringLiteral("郊县"),
                                           QStringLiteral("外埠")};
    QTest::newRow("quote in the address")
        << QStringLiteral("O'Hare") << QStringList{QStringLiteral("United")}
        << QStringList{QStringLiteral("Loop")};
    QTest::newRow("address without entries")
        << QStringLiteral("广州") << QStringList{} << QStringList{};
    QTest::newRow("no address matches only empty") << QString() << QStringList{} << QStringList{};
}

void TestUserAccounts::lists()
{
    QFETCH(QString, addr);
    QFETCH(QStringList, consigns);
    QFETCH(QStringList, delivers);

    const auto consign = [](const QString &company, const QString &a) {
        Sql::exec(db(), QStringLiteral("insert into ConsignInfo (Company, Addr) values (?, ?)"),
                  {company, a});
    };
    const auto deliver = [](const QString &name, int order, const QString &a) {
        Sql::exec(
            db(),
            QStringLiteral("insert into DeliverMode (DeliverName, OrderID, Addr) values (?, ?, ?)"),
            {name, order, a});
    };
    consign(QStringLiteral("东航"), QStringLiteral("北京"));
    consign(QStringLiteral("国航"), QStringLiteral("上海"));
    consign(QStringLiteral("南航"), QStringLiteral("北京"));
    consign(QStringLiteral("United"), QStringLiteral("O'Hare"));
    // This address is O'Hare with its quote doubled. If the quote were escaped and the value then
    // bound as well, the search would find Delta instead of United.
    consign(QStringLiteral("Delta"), QStringLiteral("O''Hare"));
    // Entered out of order: the list follows OrderID.
    deliver(QStringLiteral("外埠"), 3, QStringLiteral("北京"));
    deliver(QStringLiteral("市区"), 1, QStringLiteral("北京"));
    deliver(QStringLiteral("浦东"), 2, QStringLiteral("上海"));
    deliver(QStringLiteral("郊县"), 2, QStringLiteral("北京"));
    deliver(QStringLiteral("Loop"), 1, QStringLiteral("O'Hare"));

    QStringList gotConsigns = UserAccounts::consignList(addr);
    // Agents come in the order the database returns them; compare as sets.
    gotConsigns.sort();
    // The expected list is sorted as well, since the order written in the data row need not be the
    // one sort() produces. The destinations are left unsorted because their order is part of the
    // test: 3, 1, 2 as entered must come back as 市区, 郊县, 外埠.
    consigns.sort();
    QCOMPARE(gotConsigns, consigns);
    QCOMPARE(UserAccounts::deliverList(addr), delivers);
}

void TestUserAccounts::listsIgnoreErrors()
{
    // Two kinds of failure are covered: a missing table for the agents and a closed connection for
    // the destinations. The table must go first, as dropping it needs the open connection.
    Sql::exec(db(), QStringLiteral("drop table ConsignInfo"));
    QStringList l;
    try {
        l = UserAccounts::consignList(QStringLiteral("北京"));
    } catch (...) {
        QFAIL("a failing agent list must not throw");
    }
    QVERIFY(l.isEmpty());
    db().close();
    QVERIFY(UserAccounts::deliverList(QStringLiteral("北京")).isEmpty());
}

void TestUserAccounts::arrivedInfoSelectsTheAddress_data()
{
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QStringList>("titles");

    QTest::newRow("branch") << QStringLiteral("北京")
                            << QStringList{QStringLiteral("通知一"), QStringLiteral("通知二")};
    QTest::newRow("quote") << QStringLiteral("O'Hare") << QStringList{QStringLiteral("Notice")};
    // Pasted between quotes as it stands, this text would make the condition Addr = 'x' or
    // '1'='1', which is true for all four notices. Taken as a value it matches none.
    QTest::newRow("injection stays a literal") << QStringLiteral("x' or '1'='1") << QStringList{};
}

void TestUserAccounts::arrivedInfoSelectsTheAddress()
{
    QFETCH(QString, addr);
    QFETCH(QStringList, titles);
    const auto notice = [](const QString &title, const QString &a) {
        Sql::exec(db(), QStringLiteral("insert into ArrivedInfo (TitleText, Addr) values (?, ?)"),
                  {title, a});
    };
    notice(QStringLiteral("通知一"), QStringLiteral("北京"));
    notice(QStringLiteral("其他"), QStringLiteral("上海"));
    notice(QStringLiteral("通知二"), QStringLiteral("北京"));
    notice(QStringLiteral("Notice"), QStringLiteral("O'Hare"));

    DataSet ds(QStringLiteral("SmpDsArrivedInfo"));
    ds.open(UserAccounts::arrivedInfoSql(addr));
    QStringList got;
    for (ds.first(); !ds.eof(); ds.next())
        got << ds.text(QStringLiteral("TitleText"));
    got.sort();
    titles.sort();
    QCOMPARE(got, titles);
}

void TestUserAccounts::changePasswordStoresAVerifiableHash()
{
    const int id = addUser(QStringLiteral("li"), QStringLiteral("old"), QStringLiteral("北京"));
    // The quote in the password would end a string literal early if it reached the statement as
    // text. The later reads from UserInfo also show that the table still exists.
    const QString newPw = QStringLiteral("新密码'; drop table UserInfo; --");
    UserAccounts::changePassword(id, newPw);

    const QString stored = storedPw(id);
    QVERIFY(Password::isHash(stored));
    QVERIFY(!stored.contains(newPw));
    QVERIFY(Password::verify(stored, newPw));
    QVERIFY(!Password::verify(stored, QStringLiteral("old")));

    // The login now accepts only the new password.
    QCOMPARE(UserAccounts::validUser(QStringLiteral("li"), newPw).validValue != 0, true);
    QCOMPARE(UserAccounts::validUser(QStringLiteral("li"), QStringLiteral("old")).validValue, 0);
}

void TestUserAccounts::changePasswordOfOneUserOnly()
{
    const int id = addUser(QStringLiteral("li"), QStringLiteral("old"), QStringLiteral("北京"));
    const int other =
        addUser(QStringLiteral("wang"), QStringLiteral("old"), QStringLiteral("北京"));
    // Both users start with the same hash, yet only the row with the given id may change, so the
    // update cannot select by the old password.
    const QString before = storedPw(other);
    UserAccounts::changePassword(id, QStringLiteral("new"));
    QCOMPARE(storedPw(other), before);
    // The rights row follows the user unchanged.
    QCOMPARE(
        Sql::scalar(db(), QStringLiteral("select count(*) from UserPower where NumID = ?"), {id})
            .toInt(),
        1);
}

void TestUserAccounts::changePasswordUnknownUserThrows()
{
    const int id = addUser(QStringLiteral("li"), QStringLiteral("old"), QStringLiteral("北京"));
    const QString before = storedPw(id);
    // An update that matches no row is no error to the database, so changePassword has to report
    // it itself.
    QVERIFY_THROWS_EXCEPTION(DbError, UserAccounts::changePassword(id + 1000, QStringLiteral("x")));
    QCOMPARE(storedPw(id), before);
}

void TestUserAccounts::changePasswordRefusesEmpty()
{
    const int id = addUser(QStringLiteral("li"), QStringLiteral("old"), QStringLiteral("北京"));
    const QString before = storedPw(id);
    // A null and an empty QString are different values in Qt, and both must be refused before
    // anything is written.
    QVERIFY_THROWS_EXCEPTION(DbError, UserAccounts::changePassword(id, QString()));
    QVERIFY_THROWS_EXCEPTION(DbError, UserAccounts::changePassword(id, QStringLiteral("")));
    QCOMPARE(storedPw(id), before);
    QCOMPARE(UserAccounts::validUser(QStringLiteral("li"), QString()).validValue, 0);
}

void TestUserAccounts::changePasswordWithoutConnectionThrows()
{
    const int id = addUser(QStringLiteral("li"), QStringLiteral("old"), QStringLiteral("北京"));
    const QString before = storedPw(id);
    db().close();
    QVERIFY_THROWS_EXCEPTION(DbError, UserAccounts::changePassword(id, QStringLiteral("x")));
    // The stored password can only be read over an open connection. This also needs a database
    // whose contents survive closing it.
    QVERIFY(db().open());
    QCOMPARE(storedPw(id), before);
}

void TestUserAccounts::validUserWithoutConnectionThrows()
{
    addUser(QStringLiteral("li"), QStringLiteral("pw"), QStringLiteral("北京"));
    db().close();
    try {
        UserAccounts::validUser(QStringLiteral("li"), QStringLiteral("pw"));
        QFAIL("a check without a connection must fail");
    } catch (const DbError &e) {
        // The whole text is compared, so a change to the wording must be made here too.
        QCOMPARE(e.message(), QStringLiteral("数据库未连接。"));
    }
}

void TestUserAccounts::validUserTakesAnEmptyEditAsEmptyText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pw");
    QTest::addColumn<bool>("valid");

    // Qt binds a null QString as SQL NULL, and a comparison with NULL matches no row. The null
    // name must therefore be turned into empty text to find the user whose login is empty.
    QTest::newRow("null name") << QString() << QStringLiteral("solo") << true;
    QTest::newRow("empty name") << QStringLiteral("") << QStringLiteral("solo") << true;
    QTest::newRow("wrong password") << QString() << QStringLiteral("Solo") << false;
    QTest::newRow("null password") << QString() << QString() << false;
}

void TestUserAccounts::validUserTakesAnEmptyEditAsEmptyText()
{
    QFETCH(QString, name);
    QFETCH(QString, pw);
    QFETCH(bool, valid);
    const int id = addUser(QStringLiteral(""), QStringLiteral("solo"), QStringLiteral("北京"));
    const Procedures::ValidUserResult r = UserAccounts::validUser(name, pw);
    QCOMPARE(r.validValue != 0, valid);
    // A refused login must also give user id 0, so the id of a user whose password was wrong is
    // not handed out.
    QCOMPARE(r.userId, valid ? id : 0);
}

// Creates a QCoreApplication, which is enough for loading the SQL driver plugins and needs no
// display. The moc output is included below because the Q_OBJECT class is declared in this source
// file.
QTEST_GUILESS_MAIN(TestUserAccounts)
#include "tst_useraccounts_db.moc"
