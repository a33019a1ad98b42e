/*
 * Runs the combined search against a freshly made database and compares the bill numbers, totals
 * and SQL text it gives with results worked out by hand. Before each test, init() makes the
 * database, fills the login record and reads the server's day into m_today, from which day()
 * derives the dates of the fixture rows. A test that needs rows inserts them itself through
 * addFixture() or addGoods(), then usually fills a Conditions, turns it into an SQL fragment with
 * BuildCondition() and runs a search on a DataSet. The helpers plain() and fixed() do those last
 * steps and check the totals against the list on the way. Expected lists hold BillID values, so
 * changing one fixture row can shift the results of many tests.
 */
#include "CombinedSearch.h"
#include "DataSet.h"
#include "DataSetReading.h"
#include "Database.h"
#include "Fixtures.h"
#include "Dialect.h"
#include "LoginInfo.h"
#include "Public.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace CombinedSearch;

// Lets a FixedSearch be stored in a QVariant, which a Qt Test data column needs. The macro has to
// stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(CombinedSearch::FixedSearch)

namespace
{

// The address of the login, of fixture rows that name none, and of each BuildCondition() call
// here. The three must agree, or the searches would look for another address than the one the rows
// were given.
const QString kAddr = QStringLiteral("北京");

// A null that still has the type QString, for binding an SQL NULL. Row C uses it for ConsigneeInfo
// while row B holds an empty string, so the tests can tell the two apart.
QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

// For results whose order is not under test. Duplicates stay in the list, so a consignment
// returned twice still fails the comparison.
QStringList sorted(QStringList l)
{
    std::sort(l.begin(), l.end());
    return l;
}

// A condition row set by a test: the field it fills and the value.
using Setter = std::function<void(Conditions &)>;

} // namespace

// Needed to put the setter functions of rowsSelect_data() and unusableInputIsRefused_data() into a
// data column.
Q_DECLARE_METATYPE(Setter)

// The combined search against a real database: which consignments each row,
// fixed filter and fallback selects, the default dates, the totals and the
// bill list. The fixture's dates are relative to the server's own today.
class TestCombinedSearchDb : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these slots by name: initTestCase() and cleanupTestCase() once, init() and
    // cleanup() around each test and each of its data rows. A slot ending in _data runs before the
    // init() of its test's first row, so it must not work out dates from m_today itself.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void defaultDates_data();
    void defaultDates();
    void delayDaysFromConfig_data();
    void delayDaysFromConfig();

    void plainSearchWithDefaultFields();
    void emptyFieldsFallBackToDateLimit_data();
    void emptyFieldsFallBackToDateLimit();
    void plainStatementText();

    void fixedSearches_data();
    void fixedSearches();

    void rowsSelect_data();
    void rowsSelect();
    void logMemoWrapsEverything();
    void logMemoKeepsFixedFilterOutside_data();
    void logMemoKeepsFixedFilterOutside();

    void updateTimeEntries_data();
    void updateTimeEntries();

    void unusableInputIsRefused_data();
    void unusableInputIsRefused();

    void totalsLineOfOneConsignment();
    void totalsOfResultStillBeingRead();
    void billSearch();
    void searchDropsPendingEdits();

    void dialectBoundaries_data();
    void dialectBoundaries();
    void dayAndMonthFiltersAtBoundaries();

private:
    QSqlDatabase db() const { return Database::main(); }
    void addGoods(const QVariantMap &values);
    /** Returns "yyyy-MM-dd" of the server's today less \a days, with \a time when given. */
    QString day(int days, const QString &time = {}) const;
    void addFixture();
    static QStringList bills(const DataSet &ds);
    QStringList plain(const Conditions &c, int delayDays = 2);
    QStringList fixed(FixedSearch which, const Conditions &c);
    Conditions defaultConditions(int delayDays = 2) const;

    // The global LoginInfo points here from initTestCase() to cleanupTestCase(); init() refills it
    // so that no test sees values left by another.
    TLoginInfo m_login;
    // The server's day rather than this machine's, since the default dates are worked out from the
    // server's time as well.
    QDate m_today;
};

void TestCombinedSearchDb::initTestCase()
{
    qRegisterMetaType<FixedSearch>();
    LoginInfo = &m_login;
}

void TestCombinedSearchDb::init()
{
    // Set anew each time because totalsOfResultStillBeingRead() lowers both values to 0, which
    // would otherwise carry over into later tests.
    DataSetReading::setFirstRead(1000, 25);
    QUAVIK_FRESH_DB(Database::kMain);
    m_login.clear();
    m_login.Addr = kAddr;
    m_login.UserName = QStringLiteral("张三");
    // The first ten characters are the date part of "yyyy-MM-dd HH:mm:ss". A text of another form
    // gives an invalid date, and the check below then fails init(), so Qt Test skips the test body
    // instead of running it with meaningless dates.
    m_today = QDate::fromString(ServerTimeText().left(10), QStringLiteral("yyyy-MM-dd"));
    QVERIFY(m_today.isValid());
}

void TestCombinedSearchDb::cleanup()
{
    TestSupport::dropDatabase(Database::kMain);
}

void TestCombinedSearchDb::cleanupTestCase()
{
    LoginInfo = nullptr;
}

// Inserts one consignment with just the given columns plus Addr and Consign. Column names go into
// the statement as text and values are bound, so quotes and nulls in a value need no care. BillID
// and InputDate alone give "insert into GoodsInfo (Addr,BillID,Consign,InputDate) values
// (?,?,?,?)".
void TestCombinedSearchDb::addGoods(const QVariantMap &values)
{
    QVariantMap v = values;
    // Only a missing key gets the default: row X keeps its own address and row B its own agent.
    if (!v.contains(QStringLiteral("Addr")))
        v.insert(QStringLiteral("Addr"), kAddr);
    if (!v.contains(QStringLiteral("Consign")))
        v.insert(QStringLiteral("Consign"), QStringLiteral("AirA"));
    QStringList cols;
    QStringList marks;
    QVariantList params;
    // One loop fills all three lists, which keeps names, marks and parameters in the same order.
    for (auto it = v.cbegin(); it != v.cend(); ++it) {
        cols << it.key();
        marks << QStringLiteral("?");
        params << it.value();
    }
    Fixtures::pastRules(db(),
              QStringLiteral("insert into GoodsInfo (%1) values (%2)")
                  .arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
              params);
}

// Counts backwards, so a larger number is an earlier day. With today 2024-05-20, day(2,
// "00:00:00") is "2024-05-18 00:00:00" and day(2) is "2024-05-18", the form the date conditions
// take.
QString TestCombinedSearchDb::day(int days, const QString &time) const
{
    const QString d = m_today.addDays(-days).toString(QStringLiteral("yyyy-MM-dd"));
    return time.isEmpty() ? d : d + QLatin1Char(' ') + time;
}

// Nine consignments: seven of the address around the default period, two far
// back on account, one of another address that no search may ever show.
void TestCombinedSearchDb::addFixture()
{
    // A is the row with nearly everything filled in: all 5 pieces arrived, printed but not
    // confirmed, with a driver and a name in singleman. Entry, arrival and last update share one
    // day, which updateTimeEntries() relies on. Its amounts are worked through in
    // totalsLineOfOneConsignment().
    addGoods({{"BillID", "A"},
              {"InputDate", day(0, "09:00:00")},
              {"ArrivedState", QStringLiteral("已到")},
              {"ArrivedDate", day(0, "10:00:00")},
              {"GoodsCount", 5},
              {"ArrivedCount", 5},
              {"GoodsWeight", 12.5},
              {"ServiceCharge", 30},
              {"ArriveFreight", 200},
              {"ForeordainFreight", 50},
              {"TransferCost", 12.5},
              {"PickUpCost", 10},
              {"SPercentage", 0.5},
              {"ConsigneeInfo", QStringLiteral("张三 13800000000")},
              {"InformState", QStringLiteral("已通知")},
              {"Motorman", QStringLiteral("司机甲")},
              {"PrintMan", QStringLiteral("李四")},
              {"singleman", QStringLiteral("赵六")},
              {"FlowNote", QStringLiteral("(@)李四 2024-01-01 10:00:00 打印提货单;")},
              {"UpdateTime", day(0, "11:00:00")},
              {"Waybill", "781-1234"}});
    // B is the only row of AirB, so it sorts last although A was entered after it. Its two charges
    // are a real 0 and its ConsigneeInfo and singleman are empty strings, not null. It was updated
    // a day after entry.
    addGoods({{"BillID", "B"},
              {"Consign", "AirB"},
              {"InputDate", day(1, "10:00:00")},
              {"GoodsCount", 3},
              {"ServiceCharge", 0},
              {"ArriveFreight", 0},
              {"SPercentage", 0.3},
              {"ConsigneeInfo", ""},
              {"singleman", ""},
              {"UpdateTime", day(0, "08:00:00")}});
    // C was entered in the very first second of the default two-day period. Only 2 of its 4 pieces
    // arrived, and its consignee is null.
    addGoods({{"BillID", "C"},
              {"InputDate", day(2, "00:00:00")},
              {"ArrivedState", QStringLiteral("已到")},
              {"ArrivedDate", day(1, "09:00:00")},
              {"GoodsCount", 4},
              {"ArrivedCount", 2},
              {"ArriveFreight", 80},
              {"SPercentage", 0.8},
              {"ConsigneeInfo", nullText()},
              {"InformState", QStringLiteral("已通知")},
              {"FlowNote", QStringLiteral("(@)王五 2024-01-02 09:00:00 修改了件数;")}});
    // D lies one second before the default period, so it appears only with a longer delay or
    // without a date limit. The quote in its consignee tests the escaping.
    addGoods({{"BillID", "D"},
              {"InputDate", day(3, "23:59:59")},
              {"GoodsCount", 1},
              {"ConsigneeInfo", "O'Neil"}});
    // E was entered in the last second of the day that C opens; together they show that a date
    // condition covers the whole day.
    addGoods({{"BillID", "E"},
              {"InputDate", day(2, "23:59:59")},
              {"GoodsCount", 1},
              {"ConsigneeInfo", QStringLiteral("李雷")}});
    // F is on account and not settled. Forty days back is longer than any month, so at least one
    // month boundary lies between its entry and today, whatever day the test runs.
    addGoods({{"BillID", "F"},
              {"InputDate", day(40, "08:00:00")},
              {"ArrivedState", QStringLiteral("已到")},
              {"ArrivedDate", day(39, "08:00:00")},
              {"DeliverDate", day(38, "08:00:00")},
              {"GoodsCount", 2},
              {"ArrivedCount", 1},
              {"GetMoneyMan", QStringLiteral("王五挂帐")},
              {"PrintMan", QStringLiteral("李四")},
              {"ConfirmMan", QStringLiteral("钱七")},
              {"ConsigneeInfo", QStringLiteral("韩梅梅")},
              {"InformState", QStringLiteral("已通知")}});
    addGoods({{"BillID", "I"},
              {"InputDate", day(30, "10:00:00")},
              {"ArrivedState", QStringLiteral("已到")},
              {"GoodsCount", 6},
              {"GetMoneyMan", QStringLiteral("周八挂帐")},
              {"SettleAccountsMan", QStringLiteral("孙九")},
              {"ConsigneeInfo", QStringLiteral("赵六")},
              {"InformState", QStringLiteral("已通知")}});
    // Another branch with everything a search could look for.
    addGoods({{"BillID", "X"},
              {"Addr", QStringLiteral("上海")},
              {"InputDate", day(0, "09:00:00")},
              {"GoodsCount", 9},
              {"ArrivedCount", 1},
              {"ConsigneeInfo", ""},
              {"GetMoneyMan", QStringLiteral("挂帐")},
              {"FlowNote", QStringLiteral("打印 (@)")}});
}

// Keeps the order of the result, so that callers can test the sorting too.
QStringList TestCombinedSearchDb::bills(const DataSet &ds)
{
    QStringList out;
    for (int r = 0; r < ds.rowCount(); ++r)
        out << ds.value(r, ds.fieldIndex(QStringLiteral("BillID"))).toString();
    return out;
}

// Returns the bills in list order. A disagreement between totals and list comes back as a text no
// expected list contains, because QVERIFY and QCOMPARE leave with a plain return and cannot be
// used in a function that returns a value.
QStringList TestCombinedSearchDb::plain(const Conditions &c, int delayDays)
{
    DataSet goods;
    // The delay matters only when the condition is empty; otherwise the condition is used as it
    // is, as plainStatementText() checks for rowFilter().
    const Outcome out = runPlainSearch(goods, BuildCondition(c, kAddr), delayDays);
    const QStringList found = bills(goods);
    // The totals line always counts the rows of the list.
    if (int(out.totals[0]) != found.size() || out.found != !found.isEmpty())
        return {QStringLiteral("totals disagree with the list")};
    return found;
}

// Takes no delay, since a fixed search has no date fallback: with empty fields it covers the whole
// address, however old the rows.
QStringList TestCombinedSearchDb::fixed(FixedSearch which, const Conditions &c)
{
    DataSet goods;
    const Outcome out = runFixedSearch(goods, which, BuildCondition(c, kAddr));
    const QStringList found = bills(goods);
    if (int(out.totals[0]) != found.size() || out.found != !found.isEmpty())
        return {QStringLiteral("totals disagree with the list")};
    return found;
}

// The fields as the search starts out: entry date from today less the delay up to today, and
// everything else as Conditions creates it.
Conditions TestCombinedSearchDb::defaultConditions(int delayDays) const
{
    Conditions c;
    // The namespace has to be written out because the test slot defaultDates() hides the function
    // of that name inside this class.
    const DefaultDates d = CombinedSearch::defaultDates(ServerTimeText(), delayDays);
    c.inputDate = {d.inputFrom, d.inputTo};
    return c;
}

// --- default dates ------------------------------------------------------------

void TestCombinedSearchDb::defaultDates_data()
{
    QTest::addColumn<QString>("serverTime");
    QTest::addColumn<int>("delay");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");

    QTest::newRow("two days") << "2024-05-20 15:30:00" << 2 << "2024-05-18"
                              << "2024-05-20";
    // 2024 has a 29 February, so two days before 1 March is the 28th; in an ordinary year it would
    // be the 27th.
    QTest::newRow("over leap day") << "2024-03-01 08:00:00" << 2 << "2024-02-28"
                                   << "2024-03-01";
    QTest::newRow("over new year") << "2025-01-01 00:00:01" << 2 << "2024-12-30"
                                   << "2025-01-01";
    QTest::newRow("zero: today only") << "2024-05-20 23:59:59" << 0 << "2024-05-20"
                                      << "2024-05-20";
    // The delay is in days, not calendar months. The two dates share a day number only because
    // April has 30 days.
    QTest::newRow("a month") << "2024-05-20 10:00:00" << 30 << "2024-04-20"
                             << "2024-05-20";
}

void TestCombinedSearchDb::defaultDates()
{
    QFETCH(QString, serverTime);
    QFETCH(int, delay);
    QFETCH(QString, from);
    QFETCH(QString, to);
    const DefaultDates d = CombinedSearch::defaultDates(serverTime, delay);
    QCOMPARE(d.inputFrom, from);
    QCOMPARE(d.inputTo, to);
    // The two date fields drop the time of day, while the picker keeps the server's full time to
    // the second.
    QCOMPARE(d.pickerTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), serverTime);
    // The fallback limit of a search without conditions starts on the same day.
    QCOMPARE(defaultDateLimit(serverTime, delay),
             QStringLiteral(" and InputDate >= '%1'").arg(from));
}

void TestCombinedSearchDb::delayDaysFromConfig_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("days");

    QTest::newRow("set") << "config.ini"
                         << "[Delay]\nDays=5\n"
                         << 5;
    // File name, group and key differ in case from the row above and blanks surround the equals
    // sign; the value must still be found, even where file names are case-sensitive.
    QTest::newRow("name as Windows wrote it") << "Config.ini"
                                              << "[delay]\ndays = 7\n"
                                              << 7;
    // A file without the key and a missing file both give the default of 2 days.
    QTest::newRow("no key") << "config.ini"
                            << "[Help]\nShowSynopsis=0\n"
                            << 2;
    QTest::newRow("no file") << ""
                             << "" << 2;
}

void TestCombinedSearchDb::delayDaysFromConfig()
{
    QFETCH(QString, fileName);
    QFETCH(QString, content);
    QFETCH(int, days);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An empty name stands for the case without a file; the directory then stays empty.
    if (!fileName.isEmpty()) {
        // The file object lives only in this block, so it is closed and its buffer written out
        // before readDelayDays() opens the file. Declared further out, it could leave the reader
        // an empty file.
        QFile f(dir.filePath(fileName));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content.toUtf8());
    }
    QCOMPARE(readDelayDays(dir.path()), days);
}

// --- plain search --------------------------------------------------------------

void TestCombinedSearchDb::plainSearchWithDefaultFields()
{
    addFixture();
    // Input day from today − 2 to today, by agent, then input date.
    QCOMPARE(plain(defaultConditions()), (QStringList{"C", "E", "A", "B"}));

    // Searched a second time because plain() returns only the bills, and the sums are wanted here.
    DataSet goods;
    const Outcome out = runPlainSearch(goods, BuildCondition(defaultConditions(), kAddr), 2);
    QVERIFY(out.found);
    QCOMPARE(out.totals[0], 4.0);
    QCOMPARE(out.totals[1], 13.0); // 5 + 3 + 4 + 1 pieces
}

void TestCombinedSearchDb::emptyFieldsFallBackToDateLimit_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<QStringList>("expected");

    // A raw text comparison: everything of the first day counts, the day
    // before does not (D was entered a second before midnight).
    QTest::newRow("2 days") << 2 << QStringList{"C", "E", "A", "B"};
    // D is now inside the period and is the oldest row of AirA, so it leads the list. B still
    // comes last, as the agent sorts before the date.
    QTest::newRow("3 days") << 3 << QStringList{"D", "C", "E", "A", "B"};
    // As text, "2024-05-20 09:00:00" is greater than "2024-05-20", because a longer string follows
    // its own beginning. Anything entered today therefore passes the limit, even at midnight.
    QTest::newRow("0 days") << 0 << QStringList{"A"};
}

void TestCombinedSearchDb::emptyFieldsFallBackToDateLimit()
{
    QFETCH(int, delay);
    QFETCH(QStringList, expected);
    addFixture();
    QCOMPARE(plain(Conditions{}, delay), expected);

    DataSet bills;
    // The bill search must apply the same fallback to an empty condition. Its order is not tested,
    // so both lists are sorted.
    QVERIFY(runBillSearch(bills, QString(), delay));
    // The class name is needed because the local data set hides the method bills().
    QCOMPARE(TestCombinedSearchDb::bills(bills).size(), expected.size());
    QCOMPARE(sorted(TestCombinedSearchDb::bills(bills)), sorted(expected));
}

void TestCombinedSearchDb::plainStatementText()
{
    // Pins the statement to the letter, including the order by clause that the list order in the
    // other tests rests on.
    QCOMPARE(goodsSearchSql(QStringLiteral("北京"), defaultDateLimit("2024-03-01 08:00:00", 2)),
             QStringLiteral("select * from GoodsInfoSubView where Addr = '北京' and InputDate >= "
                            "'2024-02-28' order by Consign,InputDate"));
    // A condition that is present passes through unchanged. The date limit replaces an empty
    // condition and is never added to an existing one.
    QCOMPARE(rowFilter(QStringLiteral(" and BillID = 'A'"), "2024-03-01 08:00:00", 2),
             QStringLiteral(" and BillID = 'A'"));
    // An address with a quote stays one literal.
    QVERIFY(goodsSearchSql(QStringLiteral("O'Hare"), {}).contains(QLatin1String("'O''Hare'")));
}

// --- fixed-purpose searches -------------------------------------------------------

void TestCombinedSearchDb::fixedSearches_data()
{
    // The column "defaults" chooses between emptied fields and the default entry period. The
    // expected bills are written in alphabetical order because the test sorts what it finds.
    QTest::addColumn<FixedSearch>("which");
    QTest::addColumn<bool>("defaults");
    QTest::addColumn<QStringList>("expected");

    // With every field emptied: the whole address, no date limit.
    QTest::newRow("查存货") << FixedSearch::Merchandise << false << QStringList{"A", "C"};
    QTest::newRow("未通知单") << FixedSearch::InformState << false << QStringList{"B", "D", "E"};
    // Of the rows that have not arrived, B and E are only one and two days old; D has reached the
    // third day.
    QTest::newRow("超时未到") << FixedSearch::Overtime << false << QStringList{"D"};
    QTest::newRow("未配车单") << FixedSearch::MatchCar << false << QStringList{"B", "C", "D", "E"};
    QTest::newRow("实到异常") << FixedSearch::ArrivedCount << false << QStringList{"C", "F"};
    // A and F both have a PrintMan, but F also has a ConfirmMan.
    QTest::newRow("查应交帐") << FixedSearch::Confirm << false << QStringList{"A"};
    // B holds an empty singleman and the other five none at all; both count as not returned.
    QTest::newRow("签收单未返: null and empty")
        << FixedSearch::NoSingle << false << QStringList{"B", "C", "D", "E", "F", "I"};
    QTest::newRow("签收单确认: a name only") << FixedSearch::SingleOk << false << QStringList{"A"};
    QTest::newRow("查应收款") << FixedSearch::ShouldSA << false << QStringList{"F"};
    QTest::newRow("查欠款") << FixedSearch::SettleAccounts << false << QStringList{"F"};
    QTest::newRow("挂帐查询") << FixedSearch::Arrearage << false << QStringList{"F", "I"};

    // With the default fields: the period's consignments only.
    QTest::newRow("实到异常, default fields")
        << FixedSearch::ArrivedCount << true << QStringList{"C"};
    // Being overdue takes three day boundaries and the default period reaches back only two, so
    // the two conditions exclude each other.
    QTest::newRow("超时未到, default fields") << FixedSearch::Overtime << true << QStringList{};
    QTest::newRow("查存货, default fields")
        << FixedSearch::Merchandise << true << QStringList{"A", "C"};
    QTest::newRow("签收单未返, default fields")
        << FixedSearch::NoSingle << true << QStringList{"B", "C", "E"};
}

void TestCombinedSearchDb::fixedSearches()
{
    QFETCH(FixedSearch, which);
    QFETCH(bool, defaults);
    QFETCH(QStringList, expected);
    addFixture();
    QCOMPARE(sorted(fixed(which, defaults ? defaultConditions() : Conditions{})), expected);
}

// --- condition rows --------------------------------------------------------------

void TestCombinedSearchDb::rowsSelect_data()
{
    QTest::addColumn<Setter>("set");
    QTest::addColumn<QStringList>("expected");

    // Only one bound: equality with it, not a lower or upper bound.
    QTest::newRow("count from only")
        << Setter([](Conditions &c) { c.goodsCount.from = "4"; }) << QStringList{"C"};
    QTest::newRow("count to only")
        << Setter([](Conditions &c) { c.goodsCount.to = "4"; }) << QStringList{"C"};
    // Both ends are included: D and E have 1 piece, F has 2 and B has 3.
    QTest::newRow("count range") << Setter([](Conditions &c) {
        c.goodsCount = {"1", "3"};
    }) << QStringList{"B", "D", "E", "F"};
    QTest::newRow("count with blanks around") << Setter([](Conditions &c) {
        c.arrivedCount = {" 2", "2 "};
    }) << QStringList{"C"};
    // The consignee is set as well because a blank count alone would leave no condition and bring
    // in the fallback period. D lies outside that period, so finding it proves the fallback was
    // not used.
    QTest::newRow("blank count: no condition") << Setter([](Conditions &c) {
        c.goodsCount.from = "  ";
        c.consigneeInfo = "O'Neil";
    }) << QStringList{"D"};
    QTest::newRow("date from only")
        << Setter([this](Conditions &c) { c.inputDate.from = day(1); }) << QStringList{"B"};
    // A single date means that whole day: C at 00:00:00 and E at 23:59:59 both match.
    QTest::newRow("date to only") << Setter([this](Conditions &c) { c.inputDate.to = day(2); })
                                  << QStringList{"C", "E"};
    QTest::newRow("arrival date from only")
        << Setter([this](Conditions &c) { c.arrivedDate.from = day(1); }) << QStringList{"C"};

    // "=" finds null and empty alike: C has null, B an empty string.
    QTest::newRow("= finds no consignee text")
        << Setter([](Conditions &c) { c.consigneeInfo = "="; }) << QStringList{"B", "C"};
    // "?" leaves out only the null of C. B, with its empty string, is found by both "=" and "?".
    QTest::newRow("? finds consignee text") << Setter([](Conditions &c) { c.consigneeInfo = "?"; })
                                            << QStringList{"A", "B", "D", "E", "F", "I"};
    QTest::newRow("full-width ？ as ?")
        << Setter([](Conditions &c) { c.consigneeInfo = QStringLiteral("？"); })
        << QStringList{"A", "B", "D", "E", "F", "I"};
    QTest::newRow("模糊 contains")
        << Setter([](Conditions &c) { c.consigneeInfo = QStringLiteral("张三"); })
        << QStringList{"A"};
    QTest::newRow("精确 needs the whole text") << Setter([](Conditions &c) {
        c.consigneeInfo = QStringLiteral("张三");
        c.exact = true;
    }) << QStringList{};
    QTest::newRow("精确 whole text") << Setter([](Conditions &c) {
        c.consigneeInfo = QStringLiteral("张三 13800000000");
        c.exact = true;
    }) << QStringList{"A"};
    QTest::newRow("quote in a text")
        << Setter([](Conditions &c) { c.consigneeInfo = "O'N"; }) << QStringList{"D"};
    QTest::newRow("agent exact") << Setter([](Conditions &c) {
        c.consign = "AirB";
        c.exact = true;
    }) << QStringList{"B"};
    QTest::newRow("waybill contains")
        << Setter([](Conditions &c) { c.waybill = "781"; }) << QStringList{"A"};
    QTest::newRow("cashier on account")
        << Setter([](Conditions &c) { c.getMoneyMan = QStringLiteral("挂帐"); })
        << QStringList{"F", "I"};

    // Only B has both charges entered as 0. D and E name no charges at all and are not found, so a
    // missing charge does not count as none.
    QTest::newRow("无款收") << Setter([](Conditions &c) { c.noCharge = true; }) << QStringList{"B"};

    QTest::newRow("rate >=") << Setter([](Conditions &c) {
        c.rateOperator = ">=";
        c.rate = "0.5";
    }) << QStringList{"A", "C"};
    // No operator is set here, so the one a new Conditions starts with applies, and it compares
    // for equality.
    QTest::newRow("rate =") << Setter([](Conditions &c) { c.rate = "0.3"; }) << QStringList{"B"};
    // Rows that were given no rate are absent here as well as under ">=": a missing rate is not
    // taken for 0.
    QTest::newRow("rate <") << Setter([](Conditions &c) {
        c.rateOperator = "<";
        c.rate = "0.5";
    }) << QStringList{"B"};
    QTest::newRow("rate <= without leading zero") << Setter([](Conditions &c) {
        c.rateOperator = "<=";
        c.rate = ".5";
    }) << QStringList{"A", "B"};
    QTest::newRow("rate > with blanks") << Setter([](Conditions &c) {
        c.rateOperator = " > ";
        c.rate = " 0.5 ";
    }) << QStringList{"C"};
    // The operator is checked only when there is a rate. The agent is set so that some condition
    // remains and the fallback period stays out.
    QTest::newRow("blank rate: no condition, no operator needed") << Setter([](Conditions &c) {
        c.rateOperator.clear();
        c.rate = " ";
        c.consign = "AirB";
    }) << QStringList{"B"};
}

void TestCombinedSearchDb::rowsSelect()
{
    QFETCH(Setter, set);
    QFETCH(QStringList, expected);
    addFixture();
    Conditions c;
    set(c);
    QCOMPARE(sorted(plain(c)), expected);
}

void TestCombinedSearchDb::logMemoWrapsEverything()
{
    addFixture();
    Conditions c;
    c.flowNote = QStringLiteral("打印");
    c.consigneeInfo = QStringLiteral("张三");
    // Every other condition moves into the sub-query; the memo text is used untrimmed.
    const Dialect &d = Dialect::of(Database::main());
    // The parts that match text come from the dialect, as their SQL depends on the database. The
    // wrapping is spelled out here: the outer condition is only a NumID list, and the address is
    // repeated inside the sub-query.
    QCOMPARE(BuildCondition(c, kAddr),
             QStringLiteral(" and NumID in (select NumID from GoodsInfo where Addr = '北京' and ") +
                 d.containsMatch(QStringLiteral("ConsigneeInfo"), QStringLiteral("张三")) +
                 QStringLiteral(" and ") +
                 d.containsMatch(QStringLiteral("FlowNote"), QStringLiteral("打印")) +
                 QStringLiteral(")"));
    QCOMPARE(plain(c), QStringList{"A"});

    // E has this text in its consignee but no log, and A has the log but another consignee. The
    // conditions must hold for the same row, so nothing is found.
    c.consigneeInfo = QStringLiteral("李");
    QCOMPARE(plain(c), QStringList{});

    // X of the other address has the same log text and stays out.
    Conditions only;
    only.flowNote = QStringLiteral("(@)");
    QCOMPARE(sorted(plain(only)), (QStringList{"A", "C"}));

    // The quote has to be escaped inside the sub-query too. No log holds this text, so the search
    // runs and finds nothing.
    only.flowNote = QStringLiteral("O'");
    QCOMPARE(plain(only), QStringList{});
}

void TestCombinedSearchDb::logMemoKeepsFixedFilterOutside_data()
{
    QTest::addColumn<FixedSearch>("which");
    QTest::addColumn<QStringList>("expected");

    // Without the log text this filter finds C and F, but F has no log. The fixed filter and the
    // sub-query must both apply.
    QTest::newRow("实到异常") << FixedSearch::ArrivedCount << QStringList{"C"};
    QTest::newRow("查应交帐") << FixedSearch::Confirm << QStringList{"A"};
    // D is overdue but has no log, and A and C have the log but have arrived.
    QTest::newRow("超时未到") << FixedSearch::Overtime << QStringList{};
}

void TestCombinedSearchDb::logMemoKeepsFixedFilterOutside()
{
    QFETCH(FixedSearch, which);
    QFETCH(QStringList, expected);
    addFixture();
    Conditions c;
    c.flowNote = QStringLiteral("(@)");
    QCOMPARE(sorted(fixed(which, c)), expected);
}

void TestCombinedSearchDb::updateTimeEntries_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<QStringList>("expected");

    // Entry 0 is the empty choice: no caption and no SQL.
    QTest::newRow("0: none") << 0 << ""
                             << "" << QStringList{};
    QTest::newRow("1") << 1 << QStringLiteral("= 录入日期")
                       << " and substring(UpdateTime,1,10)=Substring(InputDate,1,10) "
                       << QStringList{"A"};
    QTest::newRow("2") << 2 << QStringLiteral("= 到达日期")
                       << " and substring(UpdateTime,1,10)=Substring(ArrivedDate,1,10) "
                       << QStringList{"A"};
    // No fixture row has a SettleAccountsDate, so this entry finds nothing, and neither does its
    // opposite, entry 14: a missing date counts neither as equal nor as different.
    QTest::newRow("7") << 7 << QStringLiteral("= 结帐日期")
                       << " and substring(UpdateTime,1,10)=Substring(SettleAccountsDate,1,10) "
                       << QStringList{};
    // B was entered yesterday and updated today. Entry 8 is the opposite of entry 1, as 14 is of
    // 7, and the blank after "<>" belongs to the expected text.
    QTest::newRow("8") << 8 << QStringLiteral("<> 录入日期")
                       << " and substring(UpdateTime,1,10)<> Substring(InputDate,1,10) "
                       << QStringList{"B"};
    QTest::newRow("14") << 14 << QStringLiteral("<> 结帐日期")
                        << " and substring(UpdateTime,1,10)<> Substring(SettleAccountsDate,1,10) "
                        << QStringList{};
}

void TestCombinedSearchDb::updateTimeEntries()
{
    QFETCH(int, entry);
    QFETCH(QString, caption);
    QFETCH(QString, fragment);
    QFETCH(QStringList, expected);
    // One empty entry, seven with "=" and seven with "<>". The index is what
    // Conditions::updateTime stores, so the order of the captions must match
    // updateTimeCondition().
    QCOMPARE(updateTimeCaptions().size(), 15);
    QCOMPARE(updateTimeCaptions().at(entry), caption);
    QCOMPARE(updateTimeCondition(entry), fragment);
    if (entry == 0)
        return; // no condition at all: the fallback period, tested on its own
    addFixture();
    Conditions c;
    c.updateTime = entry;
    QCOMPARE(sorted(plain(c)), expected);
}

void TestCombinedSearchDb::unusableInputIsRefused_data()
{
    // "field" is the name of the input the error points to and "message" the text shown for it;
    // both are compared exactly.
    QTest::addColumn<Setter>("set");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");

    QTest::newRow("letters in a count")
        << Setter([](Conditions &c) { c.goodsCount.from = "abc"; }) << "EdtGoodsCountFrom"
        << QStringLiteral("应到件数必须填写整数！");
    QTest::newRow("fraction in a count")
        << Setter([](Conditions &c) { c.arrivedCount.to = "1.5"; }) << "EdtArrivedCountTo"
        << QStringLiteral("实到件数必须填写整数！");
    QTest::newRow("exponent in a number") << Setter([](Conditions &c) { c.numId.from = "1e3"; })
                                          << "EdtNumIDFrom" << QStringLiteral("编号必须填写整数！");
    // Digits only, but eleven of them: past 2147483647, the largest 32-bit integer, and refused
    // with the same message as letters.
    QTest::newRow("count out of range")
        << Setter([](Conditions &c) { c.printCount.from = "99999999999"; }) << "EdtPrintCountFrom"
        << QStringLiteral("打印次数必须填写整数！");
    // The whole text has to be a number; a digit at the start is not enough.
    QTest::newRow("injection in a count")
        << Setter([](Conditions &c) { c.comeInCount.to = "1' or '1'='1"; }) << "EdtComeInCountTo"
        << QStringLiteral("进库件数必须填写整数！");
    QTest::newRow("rate with two points") << Setter([](Conditions &c) { c.rate = "1.2.3"; })
                                          << "edtrate" << QStringLiteral("提送费率必须填写数字！");
    // The rate itself is fine, so the error must point to the operator field and not to the rate.
    QTest::newRow("rate with no operator (after 取消)") << Setter([](Conditions &c) {
        c.rateOperator.clear();
        c.rate = "0.5";
    }) << "cbxratetype" << QStringLiteral("请选择提送费率的比较方式！");
    // The operator must equal an entry of the list; beginning with "=" does not make it valid.
    QTest::newRow("operator not of the list") << Setter([](Conditions &c) {
        c.rateOperator = "=0 or 1";
        c.rate = "0.5";
    }) << "cbxratetype" << QStringLiteral("请选择提送费率的比较方式！");
}

void TestCombinedSearchDb::unusableInputIsRefused()
{
    QFETCH(Setter, set);
    QFETCH(QString, field);
    QFETCH(QString, message);
    Conditions c;
    set(c);
    // The refusal comes while the condition is being built, before any search runs, so no fixture
    // is needed. Reaching QFAIL means that nothing was thrown.
    try {
        BuildCondition(c, kAddr);
        QFAIL("the condition was built");
    } catch (const InputError &e) {
        QCOMPARE(e.field(), field);
        QCOMPARE(e.message(), message);
    }
}

// --- totals and bills ----------------------------------------------------------------

void TestCombinedSearchDb::totalsLineOfOneConsignment()
{
    addFixture();
    Conditions c;
    // With the exact option the sums cover this one row, so each total can be read straight off
    // the values of A.
    c.billId = "A";
    c.exact = true;
    DataSet goods;
    const Outcome out = runPlainSearch(goods, BuildCondition(c, kAddr), 2);
    // Count, pieces, weight, to collect, prepaid; transfer, charge, pick-up,
    // cash (30 + 200 − 12.5 − 10) and margin (30 + 50 − 12.5 − 10).
    const TotalsLine expected = {1, 5, 12.5, 200, 50, 12.5, 30, 10, 207.5, 57.5};
    QCOMPARE(out.totals, expected);

    // No row: every value 0.
    c.billId = "none";
    // The same data set is used again, so nothing of A may remain. An SQL sum over no rows is
    // null, and the totals must turn that into 0.
    const Outcome none = runPlainSearch(goods, BuildCondition(c, kAddr), 2);
    QVERIFY(!none.found);
    QCOMPARE(none.totals, TotalsLine{});
}

// A result larger than its first screen is still being read when the search
// returns: its totals come from their own statement, to the four places of
// every amount, and agree with the rows once they are all read.
void TestCombinedSearchDb::totalsOfResultStillBeingRead()
{
    // The first rows alone, however quick the machine.
    DataSetReading::setFirstRead(0, 0);
    {
        // One transaction holds all 300 inserts instead of one for each. It is committed and its
        // block closed before the search, which has to see the rows.
        Transaction t(db());
        for (int i = 0; i < 300; ++i)
            addGoods({{"BillID", "L"},
                      {"GoodsCount", 1},
                      {"GoodsWeight", 0.1},
                      {"ArriveFreight", 0.1},
                      {"InputDate", day(0, QStringLiteral("09:00:00"))}});
        t.commit();
    }
    Conditions c;
    c.billId = "L";
    c.exact = true;
    DataSet goods;
    const Outcome out = runPlainSearch(goods, BuildCondition(c, kAddr), 2);
    QVERIFY(out.found);
    // Makes sure the case under test really occurred: had all rows been read already, the totals
    // could simply have come from them.
    QVERIFY(!goods.isComplete());
    QCOMPARE(out.totals[0], 300.0);
    // Compared with == because QCOMPARE allows doubles a small difference. 0.1 has no exact binary
    // form and adding it 300 times drifts away from 30, so only a rounded total passes. The 17
    // digits in the message show a difference that a shorter print would hide.
    QVERIFY2(out.totals[2] == 30.0, qPrintable(QString::number(out.totals[2], 'g', 17)));
    QVERIFY2(out.totals[3] == 30.0, qPrintable(QString::number(out.totals[3], 'g', 17)));
    // Only after the remaining rows are read can the sums over the loaded rows be compared with
    // those of the separate statement.
    goods.fetchAll();
    QCOMPARE(goods.rowCount(), 300);
    QCOMPARE(loadedTotals(goods), out.totals);
}

void TestCombinedSearchDb::billSearch()
{
    addFixture();
    DataSet bills;
    QVERIFY(runBillSearch(bills, BuildCondition(defaultConditions(), kAddr), 2));
    QCOMPARE(sorted(TestCombinedSearchDb::bills(bills)), (QStringList{"A", "B", "C", "E"}));
    // Keyed by bill, as the order of the bill list is not tested.
    QHash<QString, double> payable;
    for (int r = 0; r < bills.rowCount(); ++r) {
        // text() and value() with only a field name read the current row, so the cursor has to
        // move along.
        bills.moveTo(r);
        payable.insert(bills.text(QStringLiteral("BillID")),
                       bills.value(QStringLiteral("AccountPayable")).toDouble());
        // The bill list shows the entry day without its time, ten characters as in "2024-05-20".
        QCOMPARE(bills.text(QStringLiteral("InputDate")).size(), 10);
    }
    // To collect less prepaid, a missing fee read as 0.
    QCOMPARE(payable.value("A"), 150.0);
    QCOMPARE(payable.value("B"), 0.0);
    QCOMPARE(payable.value("C"), 80.0);
    QCOMPARE(payable.value("E"), 0.0);

    Conditions none;
    none.billId = "none";
    // Finding nothing is reported as false, and the rows of the search before must be gone from
    // the reused data set.
    QVERIFY(!runBillSearch(bills, BuildCondition(none, kAddr), 2));
    QVERIFY(bills.isEmpty());
}

void TestCombinedSearchDb::searchDropsPendingEdits()
{
    addFixture();
    DataSet goods;
    // Names the table and key that an edit would be written to, so the change below is a real
    // pending one.
    goods.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
    goods.open(QStringLiteral("select * from GoodsInfo where BillID = 'A'"));
    goods.setValue(QStringLiteral("ConsigneeInfo"), QStringLiteral("改过"));
    QCOMPARE(goods.state(), DataSet::Edit);

    // Runs with an unposted change in the data set. The condition is empty, and the fixed filter
    // alone already leads to A.
    runFixedSearch(goods, FixedSearch::Confirm, QString());
    QCOMPARE(goods.state(), DataSet::Browse);
    QCOMPARE(bills(goods), QStringList{"A"});
    QCOMPARE(goods.text(QStringLiteral("ConsigneeInfo")), QStringLiteral("张三 13800000000"));
    // Read with a separate statement, past the data set, so an edit that was posted on the way
    // instead of dropped would show up here.
    QCOMPARE(
        Sql::scalar(db(), QStringLiteral("select ConsigneeInfo from GoodsInfo where BillID = 'A'"))
            .toString(),
        QStringLiteral("张三 13800000000"));
}

// --- day and month boundaries ---------------------------------------------------------

void TestCombinedSearchDb::dialectBoundaries_data()
{
    // Both differences count the calendar boundaries crossed, not the time that passed. The
    // overdue and receivable searches rest on this.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("months");

    QTest::newRow("same day") << "2024-03-15 00:00:00"
                              << "2024-03-15 23:59:59" << 0 << 0;
    QTest::newRow("one second over midnight") << "2024-02-28 23:59:59"
                                              << "2024-02-29 00:00:00" << 1 << 0;
    QTest::newRow("over a month end") << "2024-01-31 23:59:59"
                                      << "2024-02-01 00:00:00" << 1 << 1;
    // The year has to be counted in: month 1 less month 12 alone would give -11, and the 12 months
    // of the new year bring it to 1.
    QTest::newRow("over a year end") << "2023-12-31 12:00:00"
                                     << "2024-01-01 00:00:00" << 1 << 1;
    QTest::newRow("a whole month, no boundary") << "2024-03-01 00:00:00"
                                                << "2024-03-31 23:59:59" << 30 << 0;
    // Only two days and two seconds pass, yet midnight is crossed three times.
    QTest::newRow("three day boundaries") << "2024-03-01 23:59:59"
                                          << "2024-03-04 00:00:01" << 3 << 0;
}

void TestCombinedSearchDb::dialectBoundaries()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, days);
    QFETCH(int, months);
    const Dialect &d = Dialect::of(db());
    // Selects the two expressions on literals alone, so no table or fixture is needed and just the
    // dialect's SQL is tested.
    QSqlQuery q = Sql::exec(
        db(), QStringLiteral("select %1, %2")
                  .arg(d.dayDiff(quoted(from), quoted(to)), d.monthDiff(quoted(from), quoted(to))));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), days);
    QCOMPARE(q.value(1).toInt(), months);
}

void TestCombinedSearchDb::dayAndMonthFiltersAtBoundaries()
{
    // 超时未到: three day boundaries since input, however late on that day.
    addGoods({{"BillID", "P1"}, {"InputDate", day(3, "00:00:00")}});
    // P2 is one second younger than the earliest entry that would still count as two days old
    // tomorrow, but what matters today is that only two midnights have passed since, so it stays
    // out.
    addGoods({{"BillID", "P2"}, {"InputDate", day(2, "23:59:59")}});
    // P3 can be little more than two days old in hours and still counts, because three midnights
    // have passed.
    addGoods({{"BillID", "P3"}, {"InputDate", day(3, "23:59:59")}});
    addGoods({{"BillID", "P4"}, {"InputDate", day(4, "12:00:00")}});
    // 查应收款: one month boundary since input, however late in that month.
    const QDate firstOfMonth(m_today.year(), m_today.month(), 1);
    // Arrived, on account and never settled, so the entry date alone decides whether 查应收款 finds
    // the row.
    const auto onAccount = [this](const char *bill, const QDate &date, const char *time) {
        addGoods({{"BillID", bill},
                  {"InputDate", date.toString(QStringLiteral("yyyy-MM-dd ")) + QLatin1String(time)},
                  {"ArrivedState", QStringLiteral("已到")},
                  {"GetMoneyMan", QStringLiteral("王五挂帐")}});
    };
    onAccount("M1", firstOfMonth, "00:00:00");
    // On the first day of a month this row is from yesterday and still counts, as the month has
    // changed since.
    onAccount("M2", firstOfMonth.addDays(-1), "23:59:59");
    onAccount("M3", firstOfMonth.addMonths(-1), "00:00:00");

    // The two groups do not disturb each other: the M rows have arrived and so are never overdue,
    // and the P rows have no cashier and so are not on account.
    QCOMPARE(sorted(fixed(FixedSearch::Overtime, Conditions{})), (QStringList{"P1", "P3", "P4"}));
    QCOMPARE(sorted(fixed(FixedSearch::ShouldSA, Conditions{})), (QStringList{"M2", "M3"}));
}

// Starts the tests with a QCoreApplication, so no display is needed. The class is defined in a
// .cpp file, which is why its moc file is included at the end.
QTEST_GUILESS_MAIN(TestCombinedSearchDb)
#include "tst_combinedsearch_db.moc"
