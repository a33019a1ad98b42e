/*
 * Judges the common routines by the rows they select and the values they return from a real
 * database. Before each test function or data row, init prepares a fresh main database and a login
 * for the branch 北京, and cleanup drops the database again, so rows do not carry over. Most tests
 * insert consignments through addGoods; the condition tests read them back through billIds, which
 * turns a condition into a list of letters in insertion order. The totals routines take no address
 * argument and use the login's, reached through the global LoginInfo, so a test that needs another
 * branch must change m_login before the call. Several fixtures hold rows of a second branch to
 * show that these stay out.
 */
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Fixtures.h"
#include "LoginInfo.h"
#include "Public.h"
#include "Rights.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QTest>

// The common routines against a real database: what the condition builders
// select, the totals, the server clock, the operation log, the rights test,
// the first-column reader and the emptying of in-memory lists.
class TestPublicDb : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these four by name: initTestCase and cleanupTestCase run once around the whole
    // class, init and cleanup around each test function and each of its data rows.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void textConditionSelects_data();
    void textConditionSelects();
    void containsSearchSameRowsOnEveryBackend_data();
    void containsSearchSameRowsOnEveryBackend();
    void quotedValueStaysAValueWithoutStandardStrings();
    void dateRangeConditionSelects_data();
    void dateRangeConditionSelects();
    void rangeConditionSelects_data();
    void rangeConditionSelects();

    void queryTotals_data();
    void queryTotals();
    void queryTotalsQuotesAddr();
    void queryTotalsErrorThrows();

    void consignTotals_data();
    void consignTotals();
    void currentConsignTotals();

    void serverTime();
    void serverTimeAfterConnectionLost();

    void hasRight_data();
    void hasRight();
    void hasRightEveryRightIsAColumn();
    void hasRightRefusesUnknownNameBeforeSql_data();
    void hasRightRefusesUnknownNameBeforeSql();

    void queryFirstColumn();

    void emptyClientDataSet();
    void emptyClosedClientDataSet();
    void emptyClientDataSetRefusesTable();

private:
    // Looked up on each call and not kept as a member, because the database behind it is rebuilt
    // and dropped around each test.
    QSqlDatabase db() const { return Database::main(); }
    /** Inserts one consignment and returns its NumID. */
    int addGoods(const QVariantMap &values);
    /** Returns BillID of the address's rows matching \a condition, in NumID order. */
    QStringList billIds(const QString &addr, const QString &condition);
    void addSignatoryFixture();

    // The global LoginInfo points here for the whole run, so a test changes the login by writing
    // to this member.
    TLoginInfo m_login;
};

void TestPublicDb::initTestCase()
{
    LoginInfo = &m_login;
}

void TestPublicDb::init()
{
    QUAVIK_FRESH_DB(Database::kMain);
    // Cleared first, because a test may have changed the login. queryTotalsQuotesAddr, for one,
    // sets the address to O'Hare.
    m_login.clear();
    m_login.Addr = QStringLiteral("北京");
    m_login.UserName = QStringLiteral("张三");
}

void TestPublicDb::cleanup()
{
    TestSupport::dropDatabase(Database::kMain);
}

void TestPublicDb::cleanupTestCase()
{
    // The object that holds m_login goes away at the end of main, so the global pointer must not
    // keep its address.
    LoginInfo = nullptr;
}

// Builds one insert from the map: names, question marks and values are collected in the same pass,
// so the third value belongs to the third column. Names go into the statement as text and values
// as parameters. Columns not in the map are not mentioned, which is how the tests create rows
// without amounts.
int TestPublicDb::addGoods(const QVariantMap &values)
{
    QStringList cols;
    QStringList marks;
    QVariantList params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols << it.key();
        marks << QStringLiteral("?");
        params << it.value();
    }
    Fixtures::pastRules(db(),
              QStringLiteral("insert into GoodsInfo (%1) values (%2)")
                  .arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
              params);
    // The new row is found as the highest NumID, which holds as long as numbers rise with each
    // insert and nobody else writes to the test database.
    return Sql::scalar(db(), QStringLiteral("select max(NumID) from GoodsInfo")).toInt();
}

// The condition is placed directly behind the address test, so it must be empty or begin with "
// and" as the builders write it. Sorting by NumID gives insertion order, and without it the list
// comparisons would depend on the order the database happens to choose.
QStringList TestPublicDb::billIds(const QString &addr, const QString &condition)
{
    QSqlQuery q = Sql::exec(db(), QStringLiteral("select BillID from GoodsInfo where Addr = ") +
                                      quoted(addr) + condition + QStringLiteral(" order by NumID"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

void TestPublicDb::addSignatoryFixture()
{
    // A null that still has the type QString, so that row A stores SQL null while row B stores an
    // empty string. The tests for = and ? depend on that difference.
    const QVariant nullText = QVariant(QMetaType::fromType<QString>());
    const QString bj = QStringLiteral("北京");
    addGoods({{"Addr", bj}, {"BillID", "A"}, {"Signatory", nullText}});
    addGoods({{"Addr", bj}, {"BillID", "B"}, {"Signatory", ""}});
    addGoods({{"Addr", bj}, {"BillID", "C"}, {"Signatory", QStringLiteral("张三")}});
    addGoods({{"Addr", bj}, {"BillID", "D"}, {"Signatory", "O'Brien"}});
    // A single blank is a value, not an empty field. It must be missing from the = results and be
    // found by an exact search for a blank.
    addGoods({{"Addr", bj}, {"BillID", "E"}, {"Signatory", " "}});
    addGoods({{"Addr", bj}, {"BillID", "F"}, {"Signatory", "50%_off"}});
    // The partner of F: it has no percent sign, so a search for 50%f finds it only if the typed %
    // works as a wildcard.
    addGoods({{"Addr", bj}, {"BillID", "G"}, {"Signatory", "500ff"}});
    // Another branch: never selected.
    addGoods({{"Addr", QStringLiteral("上海")}, {"BillID", "X"}, {"Signatory", nullText}});
    addGoods({{"Addr", QStringLiteral("上海")}, {"BillID", "Y"}, {"Signatory", ""}});
}

void TestPublicDb::textConditionSelects_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("= selects null and empty only") << "=" << false << QStringList{"A", "B"};
    QTest::newRow("= exact, the same") << "=" << true << QStringList{"A", "B"};
    // B is selected because an empty string is not null. A is left out: comparing null with ''
    // gives null, which a where clause does not accept as true.
    QTest::newRow("? selects every non-null")
        << "?" << false << QStringList{"B", "C", "D", "E", "F", "G"};
    QTest::newRow("full-width ？ like ?")
        << QStringLiteral("？") << true << QStringList{"B", "C", "D", "E", "F", "G"};
    QTest::newRow("empty: no condition")
        << "" << true << QStringList{"A", "B", "C", "D", "E", "F", "G"};
    QTest::newRow("exact with quote") << "O'Brien" << true << QStringList{"D"};
    // The pattern becomes '%''Bri%', which the database reads as 'Bri with a single quote in
    // front, and that occurs in O'Brien.
    QTest::newRow("contains with quote") << "'Bri" << false << QStringList{"D"};
    QTest::newRow("contains") << "Bri" << false << QStringList{"D"};
    QTest::newRow("exact needs the whole text") << "Bri" << true << QStringList{};
    QTest::newRow("exact Chinese") << QStringLiteral("张三") << true << QStringList{"C"};
    // The pattern is %50%f%. It matches 50%_off and 500ff, since both have an f somewhere after
    // 50.
    QTest::newRow("typed % keeps its pattern meaning") << "50%f" << false << QStringList{"F", "G"};
    QTest::newRow("blank exact") << " " << true << QStringList{"E"};
}

void TestPublicDb::textConditionSelects()
{
    QFETCH(QString, value);
    QFETCH(bool, exact);
    QFETCH(QStringList, expected);
    addSignatoryFixture();
    QCOMPARE(
        billIds(QStringLiteral("北京"), TextCondition(value, QStringLiteral("Signatory"), exact)),
        expected);
}

// The expected rows are what SQLite gives; the PostgreSQL run must give the same.
void TestPublicDb::containsSearchSameRowsOnEveryBackend_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected");

    // The value is one backslash. PostgreSQL uses the backslash as the escape character of like
    // unless the statement names another, so the escape clause is what makes it an ordinary
    // character there.
    QTest::newRow("backslash") << "\\" << QStringList{"P", "Q"};
    QTest::newRow("backslash then letter") << "\\t" << QStringList{"P"};
    // SQLite's like ignores case for A to Z, while PostgreSQL's like does not, so the condition
    // has to even this out for PostgreSQL.
    QTest::newRow("lower case finds mixed case") << "mixed" << QStringList{"M"};
    QTest::newRow("upper case finds mixed case") << "MIXED CASE" << QStringList{"M"};
    // SQLite folds only the 26 ASCII letters, so ä does not find Ä. PostgreSQL could fold more and
    // must be held to the same rule.
    QTest::newRow("letters beyond A-Z match as typed") << QStringLiteral("äpfel") << QStringList{};
    QTest::newRow("letters beyond A-Z, same case") << QStringLiteral("Äpfel") << QStringList{"U"};
    QTest::newRow("_ keeps its pattern meaning, case folded") << "m_x" << QStringList{"M"};
    // The exclamation mark is doubled and the % is not, which gives '%!!%%': a real ! with
    // anything around it. Only 50!% off contains one.
    QTest::newRow("escape character is plain text") << "!%" << QStringList{"E"};
    QTest::newRow("% keeps its pattern meaning") << "C:%x" << QStringList{"P"};
}

void TestPublicDb::containsSearchSameRowsOnEveryBackend()
{
    QFETCH(QString, value);
    QFETCH(QStringList, expected);
    const QString bj = QStringLiteral("北京");
    addGoods({{"Addr", bj}, {"BillID", "P"}, {"Signatory", "C:\\temp\\x"}});
    addGoods({{"Addr", bj}, {"BillID", "Q"}, {"Signatory", "a\\b"}});
    addGoods({{"Addr", bj}, {"BillID", "M"}, {"Signatory", "MiXeD Case"}});
    addGoods({{"Addr", bj}, {"BillID", "U"}, {"Signatory", QStringLiteral("Äpfel")}});
    addGoods({{"Addr", bj}, {"BillID", "E"}, {"Signatory", "50!% off"}});
    // Occurs in no expected list, so a condition that lets everything through is noticed.
    addGoods({{"Addr", bj}, {"BillID", "N"}, {"Signatory", "plain"}});
    QCOMPARE(billIds(bj, TextCondition(value, QStringLiteral("Signatory"), false)), expected);
}

// The quoting routine doubles quotes only; with standard_conforming_strings
// off a backslash before a quote would end the literal early. Every
// connection the program opens switches it on, whatever the role's setting.
void TestPublicDb::quotedValueStaysAValueWithoutStandardStrings()
{
    if (TestSupport::backend() != Backend::Postgres)
        QSKIP("a PostgreSQL setting");
    const ConnectionSettings s = TestSupport::settingsOf(Database::kMain);
    // A role setting takes effect when a session starts. The connection already open keeps its old
    // value, and those opened below begin with the setting off.
    Sql::exec(db(),
              QStringLiteral(
                  "alter role current_user in database %1 set standard_conforming_strings = off")
                  .arg(s.dataBase));
    // Gives the counts below something to find: if or 1=1 were run as SQL, they would return 1
    // instead of 0.
    addGoods({{"Addr", QStringLiteral("北京")}, {"BillID", "A"}});

    // A connection without the program's options now runs with the setting off.
    {
        // The inner block makes this handle go out of scope before removeDatabase is called. Qt
        // warns that a connection is still in use while a handle to it exists.
        QSqlDatabase raw =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("raw"));
        raw.setHostName(s.hostName);
        if (s.port > 0)
            raw.setPort(s.port);
        raw.setUserName(s.userName);
        raw.setPassword(s.password);
        raw.setDatabaseName(s.dataBase);
        QVERIFY(raw.open());
        // Checks the starting point. If the role setting had not taken effect, the test below
        // would pass without proving anything.
        QCOMPARE(Sql::scalar(raw, QStringLiteral("show standard_conforming_strings")).toString(),
                 QStringLiteral("off"));
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));

    const QString name = QStringLiteral("scs");
    // Both kinds are opened on the same server and database under one connection name, because
    // each must switch the setting on by itself.
    for (Database::Kind kind : {Database::Kind::Main, Database::Kind::Images}) {
        QString error;
        if (kind == Database::Kind::Images)
            QVERIFY2(Database::open(s, name, kind, &error, Database::Mode::Prepare),
                     qPrintable(error));
        QVERIFY2(Database::open(s, name, kind, &error), qPrintable(error));
        // The false stops the lookup from opening the connection, so it is examined just as
        // Database::open left it.
        const QSqlDatabase own = QSqlDatabase::database(name, false);
        QCOMPARE(Sql::scalar(own, QStringLiteral("show standard_conforming_strings")).toString(),
                 QStringLiteral("on"));
        // Quoted, this becomes '\'' or 1=1 --'. With the setting off, \' would be a quote inside
        // the text and the next quote would end the literal, leaving or 1=1 to run. With it on,
        // the backslash is plain and '' stands for one quote.
        const QString hostile = QStringLiteral("\\' or 1=1 --");
        QCOMPARE(Sql::scalar(own, QStringLiteral("select ") + quoted(hostile)).toString(), hostile);
        QCOMPARE(Sql::scalar(own, QStringLiteral("select count(*) from GoodsInfo where BillID = ") +
                                      quoted(hostile))
                     .toInt(),
                 0);
        // The test 1=1 gives the condition's leading " and" something to join. The backslash and
        // the quote must stay text inside a like pattern as well.
        QCOMPARE(Sql::scalar(own, QStringLiteral("select count(*) from GoodsInfo where 1=1") +
                                      ContainsCondition(hostile, QStringLiteral("BillID")))
                     .toInt(),
                 0);
    }
    // The handle named own ended with the loop body, and this temporary one ends with the
    // statement, so no handle is left when the connection is removed.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

void TestPublicDb::dateRangeConditionSelects_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("expected");

    // C lies at 23:59:59 on the last day and is still included, since only the date part is
    // compared. E on 29 February and D at midnight of 1 April fall just outside.
    QTest::newRow("inclusive range") << "2024-03-01"
                                     << "2024-03-31" << QStringList{"A", "B", "C"};
    QTest::newRow("from only: that day") << "2024-03-15"
                                         << "" << QStringList{"B"};
    // A lone upper bound finds C, the row of that very day. A and B are earlier and would appear
    // if it meant "up to".
    QTest::newRow("to only: that day, not up to") << ""
                                                  << "2024-03-31" << QStringList{"C"};
    QTest::newRow("none") << ""
                          << "" << QStringList{"A", "B", "C", "D", "E"};
    QTest::newRow("range of one day") << "2024-04-01"
                                      << "2024-04-01" << QStringList{"D"};
}

void TestPublicDb::dateRangeConditionSelects()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, expected);
    const QString bj = QStringLiteral("北京");
    addGoods({{"Addr", bj}, {"BillID", "A"}, {"InputDate", "2024-03-01 00:00:00"}});
    addGoods({{"Addr", bj}, {"BillID", "B"}, {"InputDate", "2024-03-15 12:30:00"}});
    addGoods({{"Addr", bj}, {"BillID", "C"}, {"InputDate", "2024-03-31 23:59:59"}});
    addGoods({{"Addr", bj}, {"BillID", "D"}, {"InputDate", "2024-04-01 00:00:00"}});
    addGoods({{"Addr", bj}, {"BillID", "E"}, {"InputDate", "2024-02-29 18:00:00"}});
    QCOMPARE(billIds(bj, DateRangeCondition(from, to, QStringLiteral("InputDate"))), expected);
}

void TestPublicDb::rangeConditionSelects_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("expected");

    // 6 to 25 compares as numbers: as text, "10" and "20.5" would sort before "6".
    QTest::newRow("numbers as numbers") << "GoodsWeight"
                                        << "6"
                                        << "25" << QStringList{"B", "C"};
    QTest::newRow("inclusive bounds") << "GoodsWeight"
                                      << "10"
                                      << "20.5" << QStringList{"B", "C"};
    // The bound 10 is compared as a number and finds the stored 10.0. The fixture's weights are
    // whole or end in .5, which binary holds exactly, so equality is reliable here.
    QTest::newRow("from only: equality") << "GoodsWeight"
                                         << "10"
                                         << "" << QStringList{"B"};
    QTest::newRow("to only: equality") << "GoodsWeight"
                                       << ""
                                       << "30" << QStringList{"D"};
    QTest::newRow("integer column") << "GoodsCount"
                                    << "2"
                                    << "3" << QStringList{"B", "C"};
    QTest::newRow("none") << "GoodsCount"
                          << ""
                          << "" << QStringList{"A", "B", "C", "D"};
}

void TestPublicDb::rangeConditionSelects()
{
    QFETCH(QString, column);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, expected);
    const QString bj = QStringLiteral("北京");
    addGoods({{"Addr", bj}, {"BillID", "A"}, {"GoodsWeight", 5.0}, {"GoodsCount", 1}});
    addGoods({{"Addr", bj}, {"BillID", "B"}, {"GoodsWeight", 10.0}, {"GoodsCount", 2}});
    addGoods({{"Addr", bj}, {"BillID", "C"}, {"GoodsWeight", 20.5}, {"GoodsCount", 3}});
    addGoods({{"Addr", bj}, {"BillID", "D"}, {"GoodsWeight", 30.0}, {"GoodsCount", 10}});
    QCOMPARE(billIds(bj, RangeCondition(from, to, column)), expected);
}

namespace
{
using Totals = QList<double>;

// Receives the insert routine as a function because addGoods is a private member that a free
// function cannot call. The rows give different sums by agent, arrival state, day and branch, so a
// filter that is ignored changes the totals.
void addTotalsFixture(const std::function<int(const QVariantMap &)> &add)
{
    const QString bj = QStringLiteral("北京");
    const QString gh = QStringLiteral("国航货运");
    const QString df = QStringLiteral("东方物流");
    // The row of the fee example: charges 30, freight 200, transfer 12.5,
    // pick-up 10, prepaid 50.
    add({{"Addr", bj},
         {"Consign", gh},
         {"GoodsCount", 3},
         {"GoodsWeight", 45.5},
         {"ServiceCharge", 30.0},
         {"ArriveFreight", 200.0},
         {"ForeordainFreight", 50.0},
         {"TransferCost", 12.5},
         {"PickUpCost", 10.0},
         {"ArrivedState", QStringLiteral("已到")},
         {"InputDate", "2024-03-01 09:00:00"}});
    // The same agent as above but not arrived: filtering by agent gives both rows, and adding the
    // arrival state leaves just the first.
    add({{"Addr", bj},
         {"Consign", gh},
         {"GoodsCount", 5},
         {"GoodsWeight", 12.5},
         {"ServiceCharge", 25.0},
         {"ArriveFreight", 0.0},
         {"ForeordainFreight", 10.5},
         {"TransferCost", 3.0},
         {"PickUpCost", 2.5},
         {"ArrivedState", QStringLiteral("未到")},
         {"InputDate", "2024-03-02 09:00:00"}});
    // A second agent, whose small amounts show up in the sums of the whole address.
    add({{"Addr", bj},
         {"Consign", df},
         {"GoodsCount", 1},
         {"GoodsWeight", 2.0},
         {"ServiceCharge", 8.0},
         {"ArriveFreight", 15.0},
         {"ForeordainFreight", 4.0},
         {"TransferCost", 1.5},
         {"PickUpCost", 0.5},
         {"ArrivedState", QStringLiteral("已到")},
         {"InputDate", "2024-03-02 10:00:00"}});
    // A row with no amounts: counted, adds nothing.
    add({{"Addr", bj},
         {"Consign", df},
         {"ArrivedState", QStringLiteral("已到")},
         {"InputDate", "2024-03-03 10:00:00"}});
    // Another branch, same agent.
    add({{"Addr", QStringLiteral("上海")},
         {"Consign", gh},
         {"GoodsCount", 100},
         {"GoodsWeight", 1000.0},
         {"ServiceCharge", 999.0},
         {"ArriveFreight", 999.0},
         {"ForeordainFreight", 999.0},
         {"TransferCost", 999.0},
         {"PickUpCost", 999.0},
         {"ArrivedState", QStringLiteral("已到")},
         {"InputDate", "2024-03-01 09:00:00"}});
}
} // namespace

void TestPublicDb::queryTotals_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<Totals>("expected");

    // The eight values are the number of rows, then the sums of GoodsCount, GoodsWeight,
    // ServiceCharge, ArriveFreight, ForeordainFreight, TransferCost and PickUpCost. The service
    // charge, for example, is 30 + 25 + 8 = 63. The fourth row adds to the count alone.
    QTest::newRow("whole address") << QString() << Totals{4, 9, 60, 63, 215, 64.5, 17, 13};
    QTest::newRow("one agent") << TextCondition(QStringLiteral("国航货运"),
                                                QStringLiteral("Consign"), true)
                               << Totals{2, 8, 58, 55, 200, 60.5, 15.5, 12.5};
    // In SQL the sum of nothing but nulls is null, not 0, so the routine has to turn it into zero.
    QTest::newRow("only a row without amounts")
        << DateRangeCondition(QStringLiteral("2024-03-03"), QString(), QStringLiteral("InputDate"))
        << Totals{1, 0, 0, 0, 0, 0, 0, 0};
    // A search without rows is a normal result: the call still returns true and the totals are
    // zeros.
    QTest::newRow("no rows: zeros")
        << TextCondition(QStringLiteral("无此代理"), QStringLiteral("Consign"), true)
        << Totals{0, 0, 0, 0, 0, 0, 0, 0};
    // A lone start date means that one day, so the second and third rows are added: 5 + 1 = 6
    // pieces and 12.5 + 2 = 14.5 in weight.
    QTest::newRow("date range") << DateRangeCondition(QStringLiteral("2024-03-02"), QString(),
                                                      QStringLiteral("InputDate"))
                                << Totals{2, 6, 14.5, 33, 15, 14.5, 4.5, 3};
}

void TestPublicDb::queryTotals()
{
    QFETCH(QString, condition);
    QFETCH(Totals, expected);
    addTotalsFixture([this](const QVariantMap &v) { return addGoods(v); });
    // Filled with -1, a value no expected total has, so an element the routine leaves unset is
    // noticed.
    double totals[8];
    for (double &t : totals)
        t = -1;
    QVERIFY(QueryTotals(condition, totals));
    // qFuzzyCompare works with a relative tolerance and is of no use when one side is zero. Adding
    // 1 to both sides makes the rows with zeros comparable.
    for (int i = 0; i < 8; ++i)
        QVERIFY2(qFuzzyCompare(1 + totals[i], 1 + expected.at(i)),
                 qPrintable(QStringLiteral("total %1: %2, expected %3")
                                .arg(i)
                                .arg(totals[i])
                                .arg(expected.at(i))));
}

// The branch is taken from the login and must be quoted like a searched value, or the quote in
// O'Hare would end the literal early. The row for branch O must stay out of the count.
void TestPublicDb::queryTotalsQuotesAddr()
{
    m_login.Addr = QStringLiteral("O'Hare");
    addGoods({{"Addr", "O'Hare"}, {"GoodsCount", 7}, {"ServiceCharge", 12.0}});
    addGoods({{"Addr", "O"}, {"GoodsCount", 1}});
    double totals[8];
    QVERIFY(QueryTotals(QString(), totals));
    QCOMPARE(totals[0], 1.0);
    QCOMPARE(totals[1], 7.0);
    QCOMPARE(totals[3], 12.0);
}

void TestPublicDb::queryTotalsErrorThrows()
{
    addGoods({{"Addr", QStringLiteral("北京")}, {"GoodsCount", 7}});
    double totals[8];
    for (double &t : totals)
        t = -1;
    // The leading part of the condition is valid and the column is not, so the statement itself
    // fails. By the time the exception arrives, the -1 values must have been replaced by zeros.
    QVERIFY_THROWS_EXCEPTION(DbError, QueryTotals(QStringLiteral(" and NoSuchColumn = 1"), totals));
    for (double t : totals)
        QCOMPARE(t, 0.0); // never stale values from an earlier call
}

void TestPublicDb::consignTotals_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("consign");
    QTest::addColumn<Totals>("expected"); // seven values and the income

    // The income in last place is ServiceCharge plus ForeordainFreight: 30 + 50 = 80 in the first
    // row. Freight on arrival and transfer costs do not enter into it.
    QTest::newRow("arrived only, sort clause cut")
        << QStringLiteral(
               "select * from GoodsInfoSubView where Addr = '北京' and ArrivedState = '已到'"
               " order by Consign,InputDate")
        << QStringLiteral("国航货运") << Totals{1, 3, 45.5, 30, 200, 50, 12.5, 80};
    // The condition holds just the agent here, yet the row of 上海 with the same agent is not
    // counted. The address therefore has to come from the login.
    QTest::newRow("no and: all of the agent's rows of the address")
        << QStringLiteral(
               "select * from GoodsInfoSubView where Addr = '北京' order by Consign,InputDate")
        << QStringLiteral("国航货运") << Totals{2, 8, 58, 55, 200, 60.5, 15.5, 115.5};
    // The stored text 2024-03-02 10:00:00 sorts after the shorter 2024-03-02, so rows of that day
    // pass. The agent has two such rows, one of them without amounts.
    QTest::newRow("no order clause")
        << QStringLiteral(
               "select * from GoodsInfoSubView where Addr = '北京' and InputDate >= '2024-03-02'")
        << QStringLiteral("东方物流") << Totals{2, 1, 2, 8, 15, 4, 1.5, 12};
    // The quoted words must not be taken for keywords. Cut at the wrong place, the condition would
    // be broken SQL and throw; read correctly, it matches no agent and gives zeros.
    QTest::newRow("searched value holding the words")
        << QStringLiteral(
               "select * from GoodsInfoSubView where Addr = '北京' and Consign like '%and order%'"
               " order by NumID")
        << QStringLiteral("国航货运") << Totals{0, 0, 0, 0, 0, 0, 0, 0};
}

void TestPublicDb::consignTotals()
{
    QFETCH(QString, sql);
    QFETCH(QString, consign);
    QFETCH(Totals, expected);
    addTotalsFixture([this](const QVariantMap &v) { return addGoods(v); });
    // The result set's own statement must run as it stands.
    Sql::exec(db(), sql);
    const ConsignTotals t = queryConsignTotals(consignTotalsCondition(sql, consign));
    const Totals got{t.count,         t.goodsCount,        t.goodsWeight,  t.serviceCharge,
                     t.arriveFreight, t.foreordainFreight, t.transferCost, t.total};
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(qFuzzyCompare(1 + got.at(i), 1 + expected.at(i)),
                 qPrintable(QStringLiteral("value %1: %2, expected %3")
                                .arg(i)
                                .arg(got.at(i))
                                .arg(expected.at(i))));
}

void TestPublicDb::currentConsignTotals()
{
    addTotalsFixture([this](const QVariantMap &v) { return addGoods(v); });
    DataSet goods(QStringLiteral("SmpDsGoodsInfo"));
    goods.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
    QString consign = QStringLiteral("unchanged");
    ConsignTotals t;
    // On a closed data set the routine returns false and leaves the agent name as it was. The ::
    // is needed because the test method hides the free function of the same name.
    QVERIFY(!::currentConsignTotals(goods, &consign, &t)); // closed
    QCOMPARE(consign, QStringLiteral("unchanged"));

    goods.open(
        QStringLiteral("select * from GoodsInfoSubView where Addr = '北京' and ArrivedState = "
                       "'已到' order by Consign,InputDate"));
    QVERIFY(goods.locate(QStringLiteral("Consign"), QStringLiteral("东方物流")));
    // A pending edit of the agent is dropped, not totalled or posted.
    goods.edit();
    // Now the field shows the other agent while the stored row still has 东方物流. The routine must
    // cancel the edit before it reads the name, or it would total the wrong agent.
    goods.setValue(QStringLiteral("Consign"), QStringLiteral("国航货运"));
    QVERIFY(::currentConsignTotals(goods, &consign, &t));
    QCOMPARE(goods.state(), DataSet::Browse);
    QCOMPARE(consign, QStringLiteral("东方物流"));
    // The statement of the data set limits the rows to arrived ones. This agent has two, of which
    // one has no amounts, so the count is 2 and the income 8 + 4 = 12.
    QCOMPARE(t.count, 2.0);
    QCOMPARE(t.goodsCount, 1.0);
    QCOMPARE(t.serviceCharge, 8.0);
    QCOMPARE(t.foreordainFreight, 4.0);
    QCOMPARE(t.total, 12.0);
    QCOMPARE(FloatText(t.goodsWeight), QStringLiteral("2"));

    // Opening the same data set again with a statement that finds nothing leaves no current row to
    // take an agent from, so the answer is false.
    goods.open(QStringLiteral("select * from GoodsInfoSubView where Addr = '无此地址'"));
    QVERIFY(!::currentConsignTotals(goods, &consign, &t)); // no rows
}

void TestPublicDb::serverTime()
{
    const QString t = ServerTimeText();
    QCOMPARE(t.size(), 19);
    const QDateTime server = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY2(server.isValid(), qPrintable(t));
    // The test server runs on this machine, on the same clock and zone.
    QVERIFY2(qAbs(server.secsTo(QDateTime::currentDateTime())) < 120, qPrintable(t));
}

void TestPublicDb::serverTimeAfterConnectionLost()
{
    // db() returns a copy, but copies of a QSqlDatabase share one connection, so this closes the
    // main one. ServerTimeText must then still deliver a time in the same format without throwing.
    db().close();
    const QString t = ServerTimeText();
    QCOMPARE(t.size(), 19);
    QVERIFY2(QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid(),
             qPrintable(t));
}

void TestPublicDb::hasRight_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("expected");

    QTest::newRow("granted") << 7 << "TimeHint" << true;
    QTest::newRow("not granted") << 7 << "Broadcast" << false;
    QTest::newRow("granted to another user") << 8 << "TimeHint" << false;
    QTest::newRow("other's right") << 8 << "Broadcast" << true;
    // A user without a row in UserPower simply has no rights. This must give false and not an
    // error.
    QTest::newRow("no rights row") << 9 << "TimeHint" << false;
    // This name is spelled in lower case in the list of rights. Names are matched exactly as
    // written, which the refusal of timehint further down shows from the other side.
    QTest::newRow("lower-case right name") << 7 << "setother" << true;
}

void TestPublicDb::hasRight()
{
    QFETCH(int, user);
    QFETCH(QString, right);
    QFETCH(bool, expected);
    // The two users have opposite rights, so reading the wrong row gives the wrong answer for each
    // of them.
    Sql::exec(
        db(),
        QStringLiteral("insert into UserPower (NumID, UserName, TimeHint, Broadcast, setother) "
                       "values (?, ?, 1, 0, 1)"),
        {7, QStringLiteral("张三")});
    Sql::exec(
        db(),
        QStringLiteral("insert into UserPower (NumID, UserName, TimeHint, Broadcast, setother) "
                       "values (?, ?, 0, 1, 0)"),
        {8, QStringLiteral("李四")});
    QCOMPARE(HasRight(user, right), expected);
}

void TestPublicDb::hasRightEveryRightIsAColumn()
{
    // Every right name the program knows must be a column it can test; grant
    // every second one and read them all back.
    const QStringList names = Rights::names();
    QVERIFY(!names.isEmpty());
    // No right is mentioned here, so the columns keep their defaults, and those must read as not
    // granted.
    Sql::exec(db(), QStringLiteral("insert into UserPower (NumID, UserName) values (5, 'w')"));
    for (int i = 0; i < names.size(); i += 2)
        Sql::exec(db(),
                  QStringLiteral("update UserPower set %1 = 1 where NumID = 5").arg(names.at(i)));
    // Even positions were granted and odd ones were not. A name that leads to a neighbouring
    // column would therefore give the opposite answer.
    for (int i = 0; i < names.size(); ++i)
        QVERIFY2(HasRight(5, names.at(i)) == (i % 2 == 0), qPrintable(names.at(i)));
}

void TestPublicDb::hasRightRefusesUnknownNameBeforeSql_data()
{
    QTest::addColumn<QString>("column");
    // Each of these would give a row (or drop the table) if it reached SQL.
    QTest::newRow("a column that is no right") << "NumID";
    QTest::newRow("always true") << "1=1 or 1";
    QTest::newRow("second statement") << "TimeHint= 1; delete from UserPower; --";
    // SQL ignores the case of unquoted column names and would accept this one, so the refusal can
    // only come from the comparison with the known names.
    QTest::newRow("right in other case") << "timehint";
}

void TestPublicDb::hasRightRefusesUnknownNameBeforeSql()
{
    QFETCH(QString, column);
    // User 1 exists and holds the right, so a name that slipped through as SQL would find a row
    // and return true instead of throwing.
    Sql::exec(db(), QStringLiteral(
                        "insert into UserPower (NumID, UserName, TimeHint) values (1, 'a', 1)"));
    QVERIFY_THROWS_EXCEPTION(DbError, HasRight(1, column));
    // The row is still there, so the delete in the second-statement case did not run. The next
    // line shows that a refusal does not spoil the connection for a valid name.
    QCOMPARE(Sql::scalar(db(), QStringLiteral("select count(*) from UserPower")).toInt(), 1);
    QVERIFY(HasRight(1, QStringLiteral("TimeHint")));
}

void TestPublicDb::queryFirstColumn()
{
    const QString bj = QStringLiteral("北京");
    for (const QString &c : {QStringLiteral("国航货运"), QStringLiteral("东方物流")})
        Sql::exec(db(), QStringLiteral("insert into ConsignInfo (Company, Addr) values (?, ?)"),
                  {c, bj});
    Sql::exec(db(), QStringLiteral("insert into ConsignInfo (Company, Addr) values (?, ?)"),
              {QStringLiteral("沪运"), QStringLiteral("上海")});

    // Results are added behind what the list already holds, so a caller can put fixed entries
    // first. A caller that wants a fresh list must clear it.
    QStringList items{QStringLiteral("已有")};
    QVERIFY(QueryFirstColumn(QStringLiteral("select Company from ConsignInfo where Addr = ") +
                                 quoted(bj) + QStringLiteral(" order by ID"),
                             items));
    QCOMPARE(items, (QStringList{QStringLiteral("已有"), QStringLiteral("国航货运"),
                                 QStringLiteral("东方物流")}));

    // No rows and a failing statement both return false, without an exception, and leave the list
    // alone. The caller cannot tell the two apart from the result.
    QVERIFY(!QueryFirstColumn(QStringLiteral("select Company from ConsignInfo where Addr = 'none'"),
                              items));
    QVERIFY(!QueryFirstColumn(QStringLiteral("select NoSuchColumn from ConsignInfo"), items));
    QCOMPARE(items.size(), 3);

    // Numbers come back as their text.
    QStringList numbers;
    QVERIFY(QueryFirstColumn(QStringLiteral("select count(*) from ConsignInfo"), numbers));
    QCOMPARE(numbers, QStringList{QStringLiteral("3")});
}

void TestPublicDb::emptyClientDataSet()
{
    DataSet list(QStringLiteral("CdsNum"));
    list.createInMemory({DataField{QStringLiteral("NumID"), QMetaType::Int}});
    for (int i = 1; i <= 5; ++i) {
        list.append();
        list.setValue(QStringLiteral("NumID"), i);
        list.post();
    }
    QCOMPARE(list.rowCount(), 5);
    // Moves away from the end and opens an edit, so that emptying starts from the middle of the
    // list in a state other than Browse.
    list.moveTo(2);
    list.edit();
    list.setValue(QStringLiteral("NumID"), 99); // a pending edit does not stop it
    EmptyClientDataSet(list);
    QVERIFY(list.isOpen());
    QCOMPARE(list.rowCount(), 0);
    QCOMPARE(list.state(), DataSet::Browse);
    // The rows go and the fields stay, so the list can be filled again without being created anew.
    QCOMPARE(list.fieldNames(), QStringList{QStringLiteral("NumID")});
    EmptyClientDataSet(list); // an empty list stays empty
    QCOMPARE(list.rowCount(), 0);
}

void TestPublicDb::emptyClosedClientDataSet()
{
    DataSet list(QStringLiteral("CdsNum"));
    list.createInMemory({DataField{QStringLiteral("NumID"), QMetaType::Int}});
    list.append();
    list.setValue(QStringLiteral("NumID"), 1);
    list.post();
    list.close();
    // Emptying a closed list also opens it again with its old fields. The row posted before
    // closing must not come back.
    EmptyClientDataSet(list);
    QVERIFY(list.isOpen());
    QCOMPARE(list.rowCount(), 0);
    QCOMPARE(list.fieldNames(), QStringList{QStringLiteral("NumID")});
    // Usable afterwards.
    list.append();
    list.setValue(QStringLiteral("NumID"), 2);
    list.post();
    QCOMPARE(list.rowCount(), 1);

    // A list that never had fields takes them from its statement, and the
    // database keeps its rows.
    addGoods({{"Addr", QStringLiteral("北京")}});
    DataSet fromQuery(QStringLiteral("CdsTemp"));
    fromQuery.setSql(QStringLiteral("select NumID, Addr from GoodsInfo"));
    // This set has a statement but no base table. It is opened to learn its two fields, and its
    // rows are then removed from memory alone, so the consignment stays in GoodsInfo.
    EmptyClientDataSet(fromQuery);
    QVERIFY(fromQuery.isOpen());
    QCOMPARE(fromQuery.rowCount(), 0);
    QCOMPARE(fromQuery.fieldCount(), 2);
    QCOMPARE(Sql::scalar(db(), QStringLiteral("select count(*) from GoodsInfo")).toInt(), 1);
}

void TestPublicDb::emptyClientDataSetRefusesTable()
{
    addGoods({{"Addr", QStringLiteral("北京")}});
    addGoods({{"Addr", QStringLiteral("北京")}});
    DataSet goods(QStringLiteral("SmpDsGoodsInfo"));
    // Naming a base table ties the rows to GoodsInfo, where removing them could delete stored
    // consignments. That is why emptying is refused here and allowed for the in-memory lists.
    goods.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
    goods.open(QStringLiteral("select * from GoodsInfo"));
    QVERIFY_THROWS_EXCEPTION(DbError, EmptyClientDataSet(goods));
    // The refusal must come before the first row is touched: both the loaded rows and the stored
    // ones are still complete.
    QCOMPARE(goods.rowCount(), 2);
    QCOMPARE(Sql::scalar(db(), QStringLiteral("select count(*) from GoodsInfo")).toInt(), 2);
}

// No window system is needed, so these tests can run on a server without a display.
QTEST_GUILESS_MAIN(TestPublicDb)
#include "tst_public_db.moc"
