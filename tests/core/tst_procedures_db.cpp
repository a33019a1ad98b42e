/*
 * Runs the Procedures functions against a real database and compares what they stored or returned.
 * Each test begins with a fresh main database, writes mostly through AddGoodsInfo, and reads back
 * through the helpers one and rows, so that the checks see stored values. Columns the tests do not
 * pass to AddGoodsInfo are set afterwards by an update through Fixtures::pastRules. The statistics
 * and image queries come back as a Statement, SQL text with its parameters, which the tests
 * execute themselves. The last test leaves the shared connection and appends from two threads with
 * a connection each.
 */
#include "Database.h"
#include "DbError.h"
#include "Dialect.h"
#include "Fixtures.h"
#include "Password.h"
#include "Procedures.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThread>

#include <array>
#include <barrier>
#include <memory>

using Procedures::Statement;

namespace
{

// Looks the connection up by name at every call, so a test gets the one made by its own init. The
// false keeps Qt from opening a closed connection on the quiet.
QSqlDatabase db()
{
    return QSqlDatabase::database(Database::kMain, false);
}

// Reads a single value on the main connection; the image test calls Sql::scalar with its own
// connection instead.
QVariant one(const QString &sql, const QVariantList &params = {})
{
    return Sql::scalar(db(), sql, params);
}

// All rows of a statement as text, null shown as <null>.
QList<QStringList> rows(const QSqlDatabase &d, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = Sql::exec(d, sql, params);
    QList<QStringList> out;
    while (q.next()) {
        // Null is asked for column by column, because toString gives empty text for a null and the
        // two could not be told apart afterwards.
        QStringList r;
        for (int i = 0; i < q.record().count(); ++i)
            r.append(q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
        out.append(r);
    }
    return out;
}

// Gives the column labels in select order. The statistics tests compare them as part of the
// result, so renaming or moving a column in those statements shows up here.
QStringList columnNames(const QSqlQuery &q)
{
    QStringList n;
    for (int i = 0; i < q.record().count(); ++i)
        n.append(q.record().fieldName(i));
    return n;
}

// Sets four texts and leaves the other fields at the defaults of the struct; tests that care about
// more fill them in on the returned value.
Procedures::GoodsInfoInput consignment(const QString &addr, const QString &consign,
                                       const QString &consignee, const QString &inputDate)
{
    Procedures::GoodsInfoInput in;
    in.addr = addr;
    in.consign = consign;
    in.consigneeInfo = consignee;
    in.inputDate = inputDate;
    return in;
}

// Inserts with plain SQL and stores storedPw as given, so a test can plant a value that is no
// hash. Department and level are fixed, and validUser expects exactly these two back.
void addUser(const QString &login, const QString &storedPw, const QString &name,
             const QString &addr)
{
    Sql::exec(
        db(),
        QStringLiteral(
            "insert into UserInfo (LoginName, Department, Job, UserLevel, UserName, Pw, Addr) "
            "values (?, '配送部', '文员', 'Users', ?, ?, ?)"),
        {login, name, storedPw, addr});
}

// Hashing is slow on purpose; the fixture's hashes are made once per run.
QString hashOf(const QString &pw)
{
    // Lives as long as the process and has no lock, so hashOf belongs to the test thread alone. A
    // password asked for twice gives the same stored text, unlike two calls of Password::hash.
    static QHash<QString, QString> cache;
    auto it = cache.find(pw);
    if (it == cache.end())
        it = cache.insert(pw, Password::hash(pw));
    return it.value();
}

// A timestamp of 19 characters such as 2024-05-01 08:00:00. The anchors refuse fractions of a
// second and a zone suffix; the digits are not checked for range.
const QRegularExpression kServerTime(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));

} // namespace

// Qt Test pairs a slot named x_data with x and runs init and cleanup around every data row, not
// once per slot. A row therefore finds none of the records of the row before it, and counts over a
// whole table can be exact.
class TestProcedures : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addGoodsInfoStoresValuesAndInitialStates();
    void amountsStoredExactly_data();
    void amountsStoredExactly();
    void textRoundTrips_data();
    void textRoundTrips();
    void addCompanyAddsOncePerAddress();
    void validUser_data();
    void validUser();
    void writeInfoAppends_data();
    void writeInfoAppends();
    void updateSignatory();
    void updateSignatoryOnMissingConsignment();
    void appendsToLongRemarkAndLog();
    void notConfirmCount_data();
    void notConfirmCount();
    void notConfirmCountReadsItsIndex();
    void messages();
    void addstopAndAddsayinput();
    void agentStatistics();
    void consigneeStatistics_data();
    void consigneeStatistics();
    void images();
    void concurrentAppendsKeepEveryLine();
};

void TestProcedures::init()
{
    QUAVIK_FRESH_DB(Database::kMain);
}

// Runs after every test, so the image database is dropped here even though images is the one test
// that opens it.
void TestProcedures::cleanup()
{
    TestSupport::dropDatabase(Database::kMain);
    TestSupport::dropDatabase(Database::kImages);
}

void TestProcedures::addGoodsInfoStoresValuesAndInitialStates()
{
    Procedures::GoodsInfoInput in;
    in.addr = "广州";
    in.consign = "顺丰";
    in.consignPayFor = "月结";
    in.conveyanceMode = "空运";
    // in.transit stays null
    in.scheduledFlight = "CZ3101";
    in.waybill = "784-1234";
    in.billId = "B-9";
    in.direction = "天河";
    in.consigneeInfo = "张三/13800138000";
    in.goodsName = "配件";
    in.goodsCount = 3;
    in.goodsWeight = Decimal::fromText("12.5");
    in.sPercentage = Decimal::fromText("1.5");
    in.serviceCharge = Decimal::fromInt(19);
    in.arriveFreight = Decimal::fromInt(200);
    in.fPercentage = Decimal::fromText("0.8");
    in.foreordainFreight = Decimal::fromInt(10);
    in.tPercentage = Decimal::fromText("0.5");
    in.transferCost = Decimal::fromInt(7);
    in.inputDate = "2024-05-01 08:00:00";
    in.labelState = "原件签收";
    in.deliverRequest = "一般";
    in.flowNote = "(@)李 2024-05-01 08:00:00 录入传真";
    in.remark = "";
    in.goodno = "1";
    in.tel = "139";
    in.dutyman = "王";
    in.curstel = "138";

    // The same input goes in twice: no field of it has to be unique, and the second number must be
    // higher than the first.
    const int first = Procedures::AddGoodsInfo(db(), in);
    const int second = Procedures::AddGoodsInfo(db(), in);
    QVERIFY(first > 0);
    QVERIFY(second > first);

    // The last five columns have no counterpart in the input above. They show how a new
    // consignment begins: not arrived, not informed, printed 0 times, with arrival date and
    // confirming person null.
    const QList<QStringList> r =
        rows(db(),
             QStringLiteral(
                 "select Addr, Consign, ConsignPayFor, ConveyanceMode, Transit, ScheduledFlight, "
                 "Waybill, "
                 "BillID, Direction, ConsigneeInfo, GoodsName, GoodsCount, InputDate, LabelState, "
                 "DeliverRequest, FlowNote, Remark, goodno, tel, dutyman, curstel, ArrivedState, "
                 "InformState, PrintCount, ArrivedDate, ConfirmMan from GoodsInfo where NumID = ?"),
             {first});
    QCOMPARE(r.size(), 1);
    // Transit was left unset and returns as null, while Remark was set to "" and returns as empty
    // text: null and empty are kept apart on the way in.
    QCOMPARE(r.first(), (QStringList{"广州",
                                     "顺丰",
                                     "月结",
                                     "空运",
                                     "<null>",
                                     "CZ3101",
                                     "784-1234",
                                     "B-9",
                                     "天河",
                                     "张三/13800138000",
                                     "配件",
                                     "3",
                                     "2024-05-01 08:00:00",
                                     "原件签收",
                                     "一般",
                                     "(@)李 2024-05-01 08:00:00 录入传真",
                                     "",
                                     "1",
                                     "139",
                                     "王",
                                     "138",
                                     "未到",
                                     "未通知",
                                     "0",
                                     "<null>",
                                     "<null>"}));
    // Amounts are read apart from the texts and compared as numbers, so 19 and 19.0 count as
    // equal. Exact storage is the matter of amountsStoredExactly.
    QSqlQuery q = Sql::exec(
        db(),
        QStringLiteral(
            "select GoodsWeight, SPercentage, ServiceCharge, ArriveFreight, FPercentage, "
            "ForeordainFreight, TPercentage, TransferCost from GoodsInfo where NumID = ?"),
        {first});
    QVERIFY(q.next());
    // In the order of the select list above, not in the order the fields were set.
    const double expected[] = {12.5, 1.5, 19, 200, 0.8, 10, 0.5, 7};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(q.value(i).toDouble(), expected[i]);
}

// Texts that would come back changed if a value were pasted into SQL, taken for a pattern or
// unescaped on the way. The expected text has a column of its own because the "nul" row is stored
// differently from what was given.
void TestProcedures::textRoundTrips_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");

    QTest::newRow("quotes") << "O'Brien ''x'' \"dq\""
                            << "O'Brien ''x'' \"dq\"";
    QTest::newRow("percent and underscore") << "100% _a_ %%"
                                            << "100% _a_ %%";
    QTest::newRow("backslashes") << "C:\\temp\\new \\' \\\\"
                                 << "C:\\temp\\new \\' \\\\";
    // The literals are split because a hex escape swallows all hex digits after it: \x01 followed
    // by e would be read as the single escape \x01e, and \x1b followed by f likewise.
    QTest::newRow("control characters") << "a\tb\nc\rd\x01"
                                           "e\x1b"
                                           "f"
                                        << "a\tb\nc\rd\x01"
                                           "e\x1b"
                                           "f";
    // Marks of several parameter styles. Inside a bound value they are plain characters and must
    // not be counted as parameters.
    QTest::newRow("placeholders") << "? ?? $1 :name @p"
                                  << "? ?? $1 :name @p";
    // Pasted into an insert, this would close the statement and empty GoodsInfo; the count at the
    // end of textRoundTrips would then be 0.
    QTest::newRow("statement") << "x'); delete from GoodsInfo; --"
                               << "x'); delete from GoodsInfo; --";
    QTest::newRow("chinese") << "张三/13800138000 收货"
                             << "张三/13800138000 收货";
    // No backend keeps NUL in text: it is dropped everywhere instead of cutting the text short.
    QTest::newRow("nul") << QString::fromUtf16(u"ab\u0000cd", 5) << "abcd";
}

void TestProcedures::amountsStoredExactly_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("sum");
    // Sums a binary double gets wrong in the last place.
    QTest::newRow("0.1 + 0.2") << "0.1"
                               << "0.2"
                               << "0.3";
    QTest::newRow("1.1 + 2.2") << "1.1"
                               << "2.2"
                               << "3.3";
    // Nine digits before the point and one after it: the tenths are the tenth significant digit,
    // which a type with less precision would lose.
    QTest::newRow("largest weight") << "999999999.8"
                                    << "0.1"
                                    << "999999999.9";
}

// An amount computed from others is stored as the decimal it is, so the
// database finds it by its own literal and sums it without drift.
void TestProcedures::amountsStoredExactly()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, sum);
    Procedures::GoodsInfoInput in = consignment("广州", "顺丰", "张三", "2024-05-01 08:00:00");
    // The addition happens in Decimal, before the database is involved. With doubles, 0.1 + 0.2
    // gives 0.30000000000000004, which would not equal the literal 0.3 in the query below.
    const Decimal total = Decimal::fromText(a) + Decimal::fromText(b);
    in.goodsWeight = total;
    in.serviceCharge = total;
    in.transferCost = total;
    const int id = Procedures::AddGoodsInfo(db(), in);
    // The sum goes into the SQL as an unquoted literal so that the database parses it by its own
    // rules. arg replaces %1 in all three places, and the ? stays for the number.
    QCOMPARE(
        one(QStringLiteral("select count(*) from GoodsInfo where NumID = ? and GoodsWeight = %1 "
                           "and ServiceCharge = %1 and TransferCost = %1")
                .arg(sum),
            {id})
            .toInt(),
        1);
    // Reading back must give the very text of the table, for instance 0.3 without further zeros.
    QCOMPARE(Decimal::fromVariant(one("select GoodsWeight from GoodsInfo where NumID = ?", {id}))
                 .toString(),
             sum);
}

void TestProcedures::textRoundTrips()
{
    QFETCH(QString, value);
    QFETCH(QString, stored);

    // One text goes into six columns, so a single list of six copies checks them all.
    Procedures::GoodsInfoInput in = consignment(value, value, value, value);
    in.flowNote = value;
    in.remark = value;
    const int id = Procedures::AddGoodsInfo(db(), in);
    QCOMPARE(rows(db(),
                  "select Addr, Consign, ConsigneeInfo, InputDate, FlowNote, Remark from GoodsInfo "
                  "where NumID = ?",
                  {id}),
             QList<QStringList>{QStringList(6, stored)});

    // FlowNote already holds one copy from the insert, gets a second from WriteInfo and a third
    // from UpdateSignatory. Remark gets its second from UpdateSignatory alone. Hence two copies in
    // Remark and three in FlowNote below; for the "nul" row these are abcdabcd and abcdabcdabcd.
    Procedures::WriteInfo(db(), id, value);
    QVERIFY(Procedures::UpdateSignatory(db(), id, value, value, value, value));
    QCOMPARE(rows(db(),
                  "select Signatory, SignForDate, Remark, FlowNote from GoodsInfo where NumID = ?",
                  {id}),
             (QList<QStringList>{{stored, stored, stored + stored, stored + stored + stored}}));

    Procedures::SendMessage(db(), value, value, value);
    QCOMPARE(rows(db(), "select Sender, Addressee, Content from Message"),
             QList<QStringList>{QStringList(3, stored)});
    // Asked with the stored form of the name: in the "nul" row the message is filed under abcd.
    QCOMPARE(Procedures::HasMessage(db(), stored), 1);

    Procedures::addstop(db(), value, value, value);
    QCOMPARE(rows(db(), "select name, memo, addr from stopcompany"),
             QList<QStringList>{QStringList(3, stored)});

    // All six arguments are alike, so a mix-up between them would not show here;
    // addstopAndAddsayinput uses different values for that.
    Procedures::addsayinput(db(), value, value, value, value, value, value);
    QCOMPARE(rows(db(), "select sayman, sendstation, NUM, inputman, content, addr from querimony"),
             QList<QStringList>{QStringList(6, stored)});

    // The second call has to recognise the stored text as its own and add nothing. In the "nul"
    // row this means that the text with the NUL must match the stored one without it.
    Procedures::AddConsign(db(), value, value);
    Procedures::AddConsign(db(), value, value);
    QCOMPARE(rows(db(), "select Company, Addr from ConsignInfo"),
             QList<QStringList>{QStringList(2, stored)});

    // Shows both that the "statement" row deleted nothing and that none of the later calls created
    // a consignment.
    QCOMPARE(one("select count(*) from GoodsInfo").toInt(), 1);
}

void TestProcedures::addCompanyAddsOncePerAddress()
{
    Procedures::AddConsign(db(), "广州", "顺丰");
    Procedures::AddConsign(db(), "广州", "顺丰");
    // The pair of address and company decides, so a known company at another address is a new
    // entry.
    Procedures::AddConsign(db(), "佛山", "顺丰");
    Procedures::AddConsign(db(), "广州", "顺丰 "); // another text is another agent
    // Names that are blank, null or empty are passed over without an error and leave no row.
    Procedures::AddConsign(db(), "广州", "   ");
    Procedures::AddConsign(db(), "广州", QString());
    Procedures::AddTransit(db(), "广州", "南航");
    Procedures::AddTransit(db(), "广州", "南航");
    Procedures::AddTransit(db(), "广州", "");

    // Ordered by ID, which follows the order of the calls: the first, third and fourth AddConsign
    // left a row, and the second was a repeat.
    QCOMPARE(rows(db(), "select Addr, Company from ConsignInfo order by ID"),
             (QList<QStringList>{{"广州", "顺丰"}, {"佛山", "顺丰"}, {"广州", "顺丰 "}}));
    QCOMPARE(rows(db(), "select Addr, Company from TransitInfo"),
             (QList<QStringList>{{"广州", "南航"}}));
}

void TestProcedures::validUser_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("userName"); // empty: not valid

    QTest::newRow("right password") << "li"
                                    << "s3cret'"
                                    << "李";
    // Lacks just the final quote of the right password, so a quote lost on the way to the
    // comparison would make this row succeed.
    QTest::newRow("wrong password") << "li"
                                    << "s3cret"
                                    << "";
    QTest::newRow("empty password") << "li"
                                    << ""
                                    << "";
    // Login names are told apart by case, whatever the database's own text comparison does.
    QTest::newRow("login name case") << "LI"
                                     << "s3cret'"
                                     << "";
    QTest::newRow("empty login name") << ""
                                      << "s3cret'"
                                      << "";
    QTest::newRow("null login name") << QString() << QString() << "";
    QTest::newRow("unknown user") << "nobody"
                                  << "s3cret'"
                                  << "";
    // What is typed equals the stored text character by character. It must still be refused,
    // because the stored value is no hash.
    QTest::newRow("plain text stored") << "old"
                                       << "plain"
                                       << "";
    // A login name exists once: the second user with it was refused, so
    // only the first one's password opens it.
    QTest::newRow("second of two same logins refused") << "twin"
                                                       << "two"
                                                       << "";
    QTest::newRow("first of two same logins") << "twin"
                                              << "one"
                                              << "双一";
}

void TestProcedures::validUser()
{
    QFETCH(QString, login);
    QFETCH(QString, typed);
    QFETCH(QString, userName);

    // All users are set up again for each data row, since each row has a new database; hashOf
    // spares the repeated hashing.
    addUser("li", hashOf("s3cret'"), "李", "广州");
    addUser("old", "plain", "旧", "广州");
    addUser("twin", hashOf("one"), "双一", "佛山");
    // addUser does no check of its own, so the refusal has to come from the database when the
    // insert runs.
    QVERIFY_THROWS_EXCEPTION(DbError, addUser("twin", hashOf("two"), "双二", "深圳"));

    const Procedures::ValidUserResult r = Procedures::ValidUser(db(), login, typed);
    QCOMPARE(r.userName, userName);
    // An unknown user and a wrong password look alike in these fields: no name, validValue 0 and
    // userId 0. The test ends here for such rows, because the lookups below need a user name.
    if (userName.isEmpty()) {
        QCOMPARE(r.validValue, 0);
        QCOMPARE(r.userId, 0);
        return;
    }
    // Non-zero is all that is asked of validValue; the exact number is left open.
    QVERIFY(r.validValue != 0);
    QCOMPARE(r.userId, one("select NumID from UserInfo where UserName = ?", {userName}).toInt());
    QCOMPARE(r.department, QStringLiteral("配送部"));
    QCOMPARE(r.userLevel, QStringLiteral("Users"));
    // Compared with the stored row and not with a constant, because the two users that can log in
    // belong to different branches.
    QCOMPARE(r.addr, one("select Addr from UserInfo where UserName = ?", {userName}).toString());
    QVERIFY(
        !one("select Pw from UserInfo where UserName = ?", {userName}).toString().contains(typed));
}

void TestProcedures::writeInfoAppends_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("expected");

    // Lines are joined without a separator; the "(@)" at the start of each is what sets them apart
    // in the log.
    QTest::newRow("two lines in order")
        << "(@)李 2024-05-01 08:00:00 录入传真"
        << QStringList{"(@)王 2024-05-02 09:00:00 货物点到", "(@)王 2024-05-02 10:00:00 配车"}
        << "(@)李 2024-05-01 08:00:00 录入传真(@)王 2024-05-02 09:00:00 货物点到(@)王 2024-05-02 "
           "10:00:00 配车";
    // The initial log is a null string. In SQL, null joined with text gives null, so an append
    // that did not allow for it would lose the line.
    QTest::newRow("onto an empty log") << QString() << QStringList{"(@)王 x"} << "(@)王 x";
    QTest::newRow("empty and null lines change nothing")
        << "a" << QStringList{"", QString()} << "a";
}

void TestProcedures::writeInfoAppends()
{
    QFETCH(QString, initial);
    QFETCH(QStringList, lines);
    QFETCH(QString, expected);

    Procedures::GoodsInfoInput in = consignment("广州", "顺丰", "张三", "2024-05-01 08:00:00");
    in.flowNote = initial;
    const int id = Procedures::AddGoodsInfo(db(), in);
    // One call per line, so the order in the log is the order of the calls.
    for (const QString &line : lines)
        Procedures::WriteInfo(db(), id, line);
    QCOMPARE(one("select FlowNote from GoodsInfo where NumID = ?", {id}).toString(), expected);

    // An unknown number is no error and creates nothing.
    Procedures::WriteInfo(db(), id + 1000, QStringLiteral("(@)x"));
    QCOMPARE(one("select count(*) from GoodsInfo").toInt(), 1);
}

void TestProcedures::updateSignatory()
{
    Procedures::GoodsInfoInput in = consignment("广州", "顺丰", "张三", "2024-05-01 08:00:00");
    in.flowNote = "(@)李 录入传真";
    in.remark = "易碎";
    const int id = Procedures::AddGoodsInfo(db(), in);

    // Signatory and date are overwritten, while the last two arguments are appended: the line to
    // FlowNote and the note to Remark. So 易碎 becomes 易碎；本人签收.
    QVERIFY(Procedures::UpdateSignatory(db(), id, "张三", "2024-05-03 10:00:00", "(@)王 签收修改",
                                        "；本人签收"));
    const QList<QStringList> r =
        rows(db(), "select Signatory, SignForDate, Remark, FlowNote from GoodsInfo where NumID = ?",
             {id});
    QCOMPARE(r.first(), (QStringList{"张三", "2024-05-03 10:00:00", "易碎；本人签收",
                                     "(@)李 录入传真(@)王 签收修改"}));
    // UpdateTime is not among the arguments, so its value can't be foretold and its form alone is
    // checked.
    QVERIFY(
        kServerTime.match(one("select UpdateTime from GoodsInfo where NumID = ?", {id}).toString())
            .hasMatch());
}

void TestProcedures::updateSignatoryOnMissingConsignment()
{
    const int id =
        Procedures::AddGoodsInfo(db(), consignment("广州", "顺丰", "张三", "2024-05-01 08:00:00"));
    // Selects all columns, so a change to any of them, including UpdateTime, would show in the
    // comparison.
    const QString all = QStringLiteral("select * from GoodsInfo order by NumID");
    const QList<QStringList> before = rows(db(), all);
    // The database holds a single consignment, so id + 1 does not exist. The call reports this by
    // returning false, not by throwing, and must leave the neighbouring row alone.
    QVERIFY(!Procedures::UpdateSignatory(db(), id + 1, "张三", "2024-05-03", "(@)王", "r"));
    QCOMPARE(rows(db(), all), before);
}

// A remark near a thousand characters once made every further sign-off fail
// on PostgreSQL; the columns the program appends to take any length.
void TestProcedures::appendsToLongRemarkAndLog()
{
    Procedures::GoodsInfoInput in = consignment("广州", "顺丰", "张三", "2024-05-01 08:00:00");
    // The note added below has 5 characters, so the remark grows to 1000, 1005 and 1010: it
    // reaches a thousand on the first sign-off and passes it on the second.
    in.remark = QString(995, QChar(0x5907)); // 备
    in.flowNote = QString(995, QLatin1Char('x'));
    const int id = Procedures::AddGoodsInfo(db(), in);
    for (int i = 0; i < 3; ++i)
        QVERIFY(Procedures::UpdateSignatory(db(), id, "张三", "2024-05-03 10:00:00", "(@)王 签收",
                                            QStringLiteral("；本人签收")));
    Procedures::WriteInfo(db(), id, QString(2000, QLatin1Char('y')));
    const QString remark = one("select Remark from GoodsInfo where NumID = ?", {id}).toString();
    // 995 plus three notes of 5 characters makes 1010. QString counts UTF-16 units, and each of
    // these characters takes one.
    QCOMPARE(remark.size(), 995 + 3 * 5);
    QVERIFY(remark.endsWith(QStringLiteral("；本人签收；本人签收；本人签收")));
    // The line (@)王 签收 has 7 characters: 995 + 21 + 2000 = 3016.
    QCOMPARE(one("select FlowNote from GoodsInfo where NumID = ?", {id}).toString().size(),
             995 + 3 * 7 + 2000);
    // A bounded column still refuses, in words the user can act on.
    if (TestSupport::backend() == Backend::Postgres) {
        // Asked on PostgreSQL alone, because SQLite does not enforce a declared text length.
        Procedures::GoodsInfoInput tooLong =
            consignment("广州", "顺丰", "张三", "2024-05-01 08:00:00");
        // One character more than the column takes.
        tooLong.billId = QString(101, QLatin1Char('b'));
        try {
            Procedures::AddGoodsInfo(db(), tooLong);
            QFAIL("a 101-character bill number was stored in a 100-character column");
        } catch (const DbError &e) {
            // Looks for a fragment, so the message may name the field or say more around it.
            QVERIFY2(e.message().contains(QStringLiteral("超过了该项允许的长度")),
                     qPrintable(e.message()));
        }
    }
    // The deleted copy keeps the whole remark as well.
    Fixtures::pastRules(db(), QStringLiteral("delete from GoodsInfo where NumID = ?"), {id});
    // This test writes nothing to DeleteInfo itself; the copy comes about through the delete
    // above, and has to hold all 1010 characters.
    QCOMPARE(one("select Remark from DeleteInfo where NumID = ?", {id}).toString(), remark);
}

void TestProcedures::notConfirmCount_data()
{
    QTest::addColumn<QString>("addr");
    QTest::addColumn<int>("count");

    // Two of the six consignments at this branch count: cash taken, and nobody entered as
    // confirming it.
    QTest::newRow("branch with open cash") << "广州" << 2;
    QTest::newRow("other branch") << "佛山" << 1;
    QTest::newRow("branch without consignments") << "深圳" << 0;
}

void TestProcedures::notConfirmCount()
{
    QFETCH(QString, addr);
    QFETCH(int, count);

    // A null pointer stands for SQL null and "" for empty text. Both occur for the confirming
    // person and for the cashier, and the count must treat them alike.
    struct Row {
        const char *addr;
        const char *cashier;
        const char *confirm;
    };
    const Row fixture[] = {
        {"广州", "李->现金", nullptr},  // money taken, not handed in
        {"广州", "李->现金", ""},       // likewise
        {"广州", "李->现金", "财务王"}, // confirmed
        {"广州", nullptr, nullptr},     // not paid yet
        {"广州", "", nullptr},          // not paid yet
        {"广州", "李挂帐", nullptr},    // put on account: no cash to hand in
        {"佛山", "赵->现金", nullptr},
    };
    for (const Row &r : fixture) {
        // The consignment is created first and gets its cashier and confirming person by the
        // update below, as these are not among the texts consignment fills.
        const int id = Procedures::AddGoodsInfo(
            db(), consignment(r.addr, "顺丰", "张三", "2024-05-01 08:00:00"));
        // A null pointer is bound as a null of string type, so the column gets null and not empty
        // text.
        Fixtures::pastRules(db(), "update GoodsInfo set GetMoneyMan = ?, ConfirmMan = ? where NumID = ?",
                  {r.cashier ? QVariant(QString::fromUtf8(r.cashier))
                             : QVariant(QMetaType::fromType<QString>()),
                   r.confirm ? QVariant(QString::fromUtf8(r.confirm))
                             : QVariant(QMetaType::fromType<QString>()),
                   id});
    }
    QCOMPARE(Procedures::NotConfirmCount(db(), addr), count);
}

// The reminder every desk runs every half minute must be answerable from the
// index of unconfirmed paid consignments: its condition and the index's are
// spelled alike, or the count reads the whole branch.
void TestProcedures::notConfirmCountReadsItsIndex()
{
    // Ten consignments per branch, none of them paid, so the expected count is 0 while the table
    // still has rows to read.
    for (int i = 0; i < 20; ++i)
        Procedures::AddGoodsInfo(
            db(), consignment(i % 2 ? "广州" : "佛山", "顺丰", "张三", "2024-05-01 08:00:00"));
    const QString index = QStringLiteral("ix_GoodsInfo_Addr_unconfirmed_paid");
    // Takes the statement from Procedures itself and alters it as little as needed, so what is
    // examined is the condition in use and not a copy of it.
    QString sql = Procedures::NotConfirmCountSql();
    if (Dialect::of(db()).backend() == Backend::Sqlite) {
        // SQLite refuses a statement its named index cannot answer.
        sql.replace(QStringLiteral("from GoodsInfo"),
                    QStringLiteral("from GoodsInfo indexed by ") + index);
        try {
            // The number matters less than that the statement runs at all; a refusal arrives as
            // DbError and becomes the failure text.
            QCOMPARE(one(sql, {QStringLiteral("广州")}).toInt(), 0);
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
        return;
    }
    // The setting made next with "set local" holds just inside a transaction, so it needs one and
    // does not outlast it.
    Transaction t(db());
    // With twenty rows, reading the whole table is the cheapest plan and would be chosen even if
    // the index fitted. Discouraging it makes the index appear in the plan if the condition allows
    // its use.
    Sql::exec(db(), QStringLiteral("set local enable_seqscan = off"));
    // The address is written in as a literal, so that explain runs without parameters.
    sql.replace(QStringLiteral("?"), QStringLiteral("'广州'"));
    QStringList plan;
    // Explain returns its plan as rows of one text column; they are gathered so that the index can
    // be found on any line and the failure text shows the whole plan.
    for (const QStringList &line : rows(db(), QStringLiteral("explain ") + sql))
        plan += line;
    // PostgreSQL folds unquoted names to lower case, so the plan may spell the index differently
    // from the constant.
    QVERIFY2(plan.join(QLatin1Char('\n')).contains(index, Qt::CaseInsensitive),
             qPrintable(plan.join(QLatin1Char('\n'))));
}

void TestProcedures::messages()
{
    Procedures::SendMessage(db(), "李", "王", "第一条");
    Procedures::SendMessage(db(), "李", "王", "第二条");
    Procedures::SendMessage(db(), "王", "赵", "回复");
    // Counts unread messages by addressee. 李 sent two and received none, so sending must not
    // count, and a null name matches nobody.
    QCOMPARE(Procedures::HasMessage(db(), "王"), 2);
    QCOMPARE(Procedures::HasMessage(db(), "赵"), 1);
    QCOMPARE(Procedures::HasMessage(db(), "李"), 0);
    QCOMPARE(Procedures::HasMessage(db(), QString()), 0);

    const QList<QStringList> r =
        rows(db(), "select Sender, Addressee, Content, LookState, SendDate from Message "
                   "where Addressee = '王' order by ID");
    QCOMPARE(r.size(), 2);
    // The first four columns are fixed by the call, with LookState starting at 0. The date is left
    // out of this comparison and checked by its form below.
    QCOMPARE(r.at(0).mid(0, 4), (QStringList{"李", "王", "第一条", "0"}));
    QVERIFY(kServerTime.match(r.at(0).at(4)).hasMatch());

    // Marks one of the two messages to 王 as read, which leaves 1; the second update marks the
    // rest.
    Sql::exec(db(), "update Message set LookState = 1 where Content = '第一条'");
    QCOMPARE(Procedures::HasMessage(db(), "王"), 1);
    Sql::exec(db(), "update Message set LookState = 1");
    QCOMPARE(Procedures::HasMessage(db(), "王"), 0);
}

void TestProcedures::addstopAndAddsayinput()
{
    // 6500 characters, which have to come back whole and not cut at some column length.
    const QString longReason(6500, QChar(u'停'));
    Procedures::addstop(db(), "顺丰", longReason, "广州");
    QCOMPARE(rows(db(), "select name, memo, addr from stopcompany"),
             (QList<QStringList>{{"顺丰", longReason, "广州"}}));

    // The third argument lands in NUM and the second in sendstation. All six values differ, so
    // swapped columns would show in the comparison below.
    const int first =
        Procedures::addsayinput(db(), "顺丰", "北京", "784-1", "李", "货物破损", "广州");
    const int second = Procedures::addsayinput(db(), "圆通", "上海", "", "王", "延误", "广州");
    QVERIFY(first > 0);
    QVERIFY(second > first);
    // The day comes from the database's clock, the same source the stored day is compared with,
    // and not from the clock of the test machine. left(10) cuts 2024-05-01 08:00:00 down to
    // 2024-05-01.
    const QString today = one(Dialect::of(db()).serverTimeQuery()).toString().left(10);
    // saydate holds the day without a time. The four columns party, satrap, mgr and principal are
    // no arguments of the call and stay null.
    QCOMPARE(rows(db(),
                  "select sayman, saydate, NUM, sendstation, inputman, content, party, satrap, "
                  "mgr, principal, "
                  "addr from querimony where ID = ?",
                  {first}),
             (QList<QStringList>{{"顺丰", today, "784-1", "北京", "李", "货物破损", "<null>",
                                  "<null>", "<null>", "<null>", "广州"}}));
    // The query window finds a complaint by its day alone.
    QCOMPARE(one("select count(*) from querimony where ID > 0 and addr = '广州' and saydate = ?",
                 {today})
                 .toInt(),
             2);
}

namespace
{

// A small month of business at two branches, in the figures used below.
void addStatisticsFixture()
{
    // Amounts are kept as text, so that Decimal::fromText takes them over without a detour through
    // double. pickUp is the exception, as it is bound directly in the update.
    struct Row {
        const char *addr, *consign, *consignee, *direction, *input;
        int count;
        const char *weight, *service, *arrive, *foreordain, *transfer;
        double pickUp;
    };
    // The first two rows are one name with two phone numbers, so grouping by name has to merge
    // them. The third has an empty name and a late hour, for the edge of a date range. The last
    // two are for another branch and a later month; their nines would spoil every sum they slipped
    // into.
    const Row fixture[] = {
        {"广州", "顺丰", "张三/13800138000", "天河", "2024-01-05 09:00:00", 2, "10.5", "30", "200",
         "50", "12.5", 10},
        {"广州", "顺丰", "张三/13900000000", "天河", "2024-01-20 09:00:00", 1, "4.5", "20", "0",
         "10", "0", 0},
        {"广州", "顺丰", "/无名", "白云", "2024-02-03 18:00:00", 3, "7", "15", "100", "0", "5", 0},
        {"广州", "圆通", "李四", "白云", "2024-02-10 09:00:00", 1, "1", "10", "0", "0", "0", 0},
        {"佛山", "顺丰", "张三/1", "天河", "2024-01-07 09:00:00", 9, "9", "9", "9", "9", "9", 9},
        {"广州", "顺丰", "张三/2", "天河", "2024-03-01 09:00:00", 9, "9", "9", "9", "9", "9", 9},
    };
    for (const Row &r : fixture) {
        Procedures::GoodsInfoInput in =
            consignment(QString::fromUtf8(r.addr), QString::fromUtf8(r.consign),
                        QString::fromUtf8(r.consignee), QString::fromUtf8(r.input));
        in.goodsCount = r.count;
        in.goodsWeight = Decimal::fromText(QLatin1String(r.weight));
        in.serviceCharge = Decimal::fromText(QLatin1String(r.service));
        in.arriveFreight = Decimal::fromText(QLatin1String(r.arrive));
        in.foreordainFreight = Decimal::fromText(QLatin1String(r.foreordain));
        in.transferCost = Decimal::fromText(QLatin1String(r.transfer));
        const int id = Procedures::AddGoodsInfo(db(), in);
        // Destination and pick-up cost are not set through the input above but added to the
        // finished row. The statistics need both, the first for grouping and the second for the
        // profit.
        Fixtures::pastRules(db(), "update GoodsInfo set FactDirection = ?, PickUpCost = ? where NumID = ?",
                  {QString::fromUtf8(r.direction), r.pickUp, id});
    }
}

// Rows of a statistics statement, numbers compared as numbers, keyed by the text columns.
QMap<QString, QList<double>> statRows(const Statement &st, int keyColumns, QStringList *names)
{
    // Stores the column labels in names, which must not be null. The first keyColumns columns of a
    // row are joined to a key such as 顺丰|2024-01, and the rest become its values.
    QSqlQuery q = Sql::exec(db(), st.sql, st.params);
    *names = columnNames(q);
    QMap<QString, QList<double>> out;
    while (q.next()) {
        QStringList key;
        for (int i = 0; i < keyColumns; ++i)
            key.append(q.value(i).toString());
        QList<double> values;
        for (int i = keyColumns; i < q.record().count(); ++i)
            values.append(q.value(i).toDouble());
        // The map sorts by key, so the statement's own row order plays no part in the comparisons.
        // Two rows with one key would fold into one.
        out.insert(key.join(QLatin1Char('|')), values);
    }
    return out;
}

} // namespace

void TestProcedures::agentStatistics()
{
    addStatisticsFixture();
    QStringList names;

    // Both months are included. Agent and branch filter as well, which leaves out 圆通 and 佛山, and
    // the range leaves out March.
    const Statement mon = Procedures::ConsignMonStat(db(), "顺丰", "2024-01", "2024-02", "广州");
    const auto months = statRows(mon, 2, &names);
    QCOMPARE(names, (QStringList{"发货代理", "统计月份", "件数", "重量", "提送费", "到付运费",
                                 "预付费", "中转成本", "利润"}));
    QCOMPARE(months.keys(), (QStringList{"顺丰|2024-01", "顺丰|2024-02"}));
    // January joins two consignments: 2 + 1 pieces, 10.5 + 4.5 weight. Profit is service charge
    // plus prepaid freight, less transfer and pick-up cost: 50 + 60 - 12.5 - 10 = 87.5. The 200 of
    // arrival freight has no part in it.
    QCOMPARE(months.value("顺丰|2024-01"), (QList<double>{3, 15, 50, 200, 60, 12.5, 87.5}));
    QCOMPARE(months.value("顺丰|2024-02"), (QList<double>{3, 7, 15, 100, 0, 5, 10}));

    // The same month as start and end gives that month and not an empty range.
    const Statement single = Procedures::ConsignMonStat(db(), "顺丰", "2024-02", "2024-02", "广州");
    QCOMPARE(statRows(single, 2, &names).keys(), QStringList{"顺丰|2024-02"});

    const Statement list =
        Procedures::ConsignArrearageList(db(), "顺丰", "2024-01", "2024-02", "广州");
    QSqlQuery q = Sql::exec(db(), list.sql, list.params);
    QCOMPARE(columnNames(q),
             (QStringList{"编号", "录入日期", "收货人信息", "主单号", "分单号", "实际去向", "件数",
                          "重量", "提送费", "到付运费", "预付费", "应收款", "利润"}));
    QList<QList<double>> money; // 应收款, 利润 per consignment in input order
    QStringList consignees;
    while (q.next()) {
        // Columns are read by position, which the comparison of the names above has just
        // confirmed: 2 is the consignee, 11 the amount receivable and 12 the profit.
        consignees.append(q.value(2).toString());
        money.append({q.value(11).toDouble(), q.value(12).toDouble()});
    }
    // The list shows the consignee's text whole, phone number included, and keeps the two
    // consignments of 张三 apart.
    QCOMPARE(consignees, (QStringList{"张三/13800138000", "张三/13900000000", "/无名"}));
    // Receivable is prepaid less arrival freight: 50 - 200 = -150, 10 - 0 = 10, 0 - 100 = -100.
    // The profits 57.5 and 30 add up to the 87.5 of January above.
    QCOMPARE(money, (QList<QList<double>>{{-150, 57.5}, {10, 30}, {-100, 10}}));
}

void TestProcedures::consigneeStatistics_data()
{
    QTest::addColumn<bool>("byDirection");
    QTest::addColumn<QString>("lastDate");
    // Keys as statRows builds them, with name and destination joined by a bar; an empty name
    // leaves the key starting with the bar.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QList<QList<double>>>("values");

    // The name ends at the first "/": a text starting with "/" has an empty name, one without keeps
    // it whole.
    QTest::newRow("by name") << false << "2024-02-29" << QStringList{"", "张三", "李四"}
                             << QList<QList<double>>{{3, 7, 15, 100, 0, 5, 10},
                                                     {3, 15, 50, 200, 60, 12.5, 87.5},
                                                     {1, 1, 10, 0, 0, 0, 10}};
    // The consignment of 2024-02-03 was entered at 18:00. As text its time sorts after the bare
    // date, so a plain "not later than 2024-02-03" would drop it. 李四, entered on the 10th, is out
    // of this range.
    QTest::newRow("by name and destination, last day included")
        << true << "2024-02-03" << QStringList{"|白云", "张三|天河"}
        << QList<QList<double>>{{3, 7, 15, 100, 0, 5, 10}, {3, 15, 50, 200, 60, 12.5, 87.5}};
}

void TestProcedures::consigneeStatistics()
{
    QFETCH(bool, byDirection);
    QFETCH(QString, lastDate);
    QFETCH(QStringList, keys);
    QFETCH(QList<QList<double>>, values);

    addStatisticsFixture();
    // Both statements take the same range and branch; the second also groups by destination, which
    // adds a key column and a label.
    const Statement st =
        byDirection
            ? Procedures::ConsigneeStatForFactDirection(db(), "2024-01-01", lastDate, "广州")
            : Procedures::ConsigneeStatForName(db(), "2024-01-01", lastDate, "广州");
    QStringList names;
    const auto got = statRows(st, byDirection ? 2 : 1, &names);
    QStringList expectedNames = {"收货人"};
    if (byDirection)
        expectedNames.append("实际去向");
    expectedNames +=
        QStringList{"件数", "重量", "提送费", "到付运费", "预付费", "中转成本", "利润"};
    QCOMPARE(names, expectedNames);
    // The sizes are compared first, since a surplus row would go unnoticed in the loop below,
    // which asks for the expected keys alone.
    QCOMPARE(got.size(), keys.size());
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(got.value(keys.at(i)), values.at(i));
}

void TestProcedures::images()
{
    QString why;
    // init opens the main database alone, so this one is opened here; why carries the reason into
    // the failure text.
    QVERIFY2(TestSupport::openFreshDatabase(Database::kImages, &why), qPrintable(why));
    const QSqlDatabase img = QSqlDatabase::database(Database::kImages, false);

    // The length is given because the data holds a zero byte, at which a C string would end. The
    // quotes, the backslash and the bytes above 0x7f are there to show that the image is stored as
    // bytes and not as text.
    QByteArray first("BM\x00\x01\xff\xfe'\\\"", 9);
    // Brings the image to 70009 bytes, beyond the 65536 that a 16-bit length could describe.
    first.append(QByteArray(70000, '\x7f'));
    const QByteArray second("BM\x00\x00second", 10);
    Procedures::AddSignatoryImg(img, 7, first);
    // Belongs to another number and must not turn up in the result for 7.
    Procedures::AddSignatoryImg(img, 8, "other");
    // A further image for the same number is added next to the first and does not replace it.
    Procedures::AddSignatoryImg(img, 7, second);
    Procedures::AddSignatoryImg(img, 7, QByteArray()); // a cancelled scan stores nothing

    const Statement st = Procedures::GetImg(img, 7);
    QSqlQuery q = Sql::exec(img, st.sql, st.params);
    QList<QByteArray> got;
    while (q.next())
        got.append(q.value(QStringLiteral("Img")).toByteArray());
    // Both images byte for byte, in the order they were added.
    QCOMPARE(got, (QList<QByteArray>{first, second}));
    // Four calls, three rows: the empty image left none.
    QCOMPARE(Sql::scalar(img, "select count(*) from SignatoryImg").toInt(), 3);
}

void TestProcedures::concurrentAppendsKeepEveryLine()
{
    const int id =
        Procedures::AddGoodsInfo(db(), consignment("广州", "顺丰", "张三", "2024-05-01 08:00:00"));
    // Each thread opens a connection of its own from these settings, because Qt allows a
    // connection to be used just in the thread that created it.
    const ConnectionSettings settings = TestSupport::settingsOf(Database::kMain);
    const int perThread = TestSupport::backend() == Backend::Postgres ? 300 : 100;

    // Transaction counts nesting per connection in a table shared by all
    // threads, which gains an entry on a connection's first use; that first
    // call is therefore made one at a time. After it the two connections
    // append as fast as they can, at the same time.
    QMutex firstCall;
    // Holds both threads until each has finished its first append, so that the rest of the appends
    // overlap.
    std::barrier together(2);
    // One slot per thread, so writing needs no lock; the test reads them after both threads have
    // ended.
    std::array<QString, 2> errors;
    auto worker = [&](int n) {
        const QString name = QStringLiteral("concurrent%1").arg(n);
        // Remembers whether this thread has already been at the barrier, which decides below
        // whether it has to sign off there.
        bool arrived = false;
        {
            // The enclosing block ends the life of own before removeDatabase is called, as Qt
            // wants no copy of a connection left at that point.
            QString error;
            if (Database::open(settings, name, Database::Kind::Main, &error)) {
                const QSqlDatabase own = QSqlDatabase::database(name, false);
                try {
                    for (int i = 0; i < perThread; ++i) {
                        if (i == 0) {
                            QMutexLocker lock(&firstCall);
                            // The tag names thread and turn, for instance <0:17>, so each append
                            // can be found again in the log.
                            Procedures::WriteInfo(own, id, QStringLiteral("<%1:%2>").arg(n).arg(i));
                            continue;
                        }
                        // True on the second append, the first one outside the mutex; later turns
                        // go straight on.
                        if (!arrived) {
                            together.arrive_and_wait();
                            arrived = true;
                        }
                        Procedures::WriteInfo(own, id, QStringLiteral("<%1:%2>").arg(n).arg(i));
                    }
                } catch (const DbError &e) {
                    // An exception must not leave the thread function, so its text is carried over
                    // to the test thread and checked there.
                    error = e.message();
                }
            }
            errors[n] = error;
            // A thread that could not connect, or failed on its first append, leaves the barrier
            // for good. Otherwise the other would wait there for a partner that does not come.
            if (!arrived)
                together.arrive_and_drop();
        }
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    };
    std::unique_ptr<QThread> a(QThread::create(worker, 0));
    std::unique_ptr<QThread> b(QThread::create(worker, 1));
    a->start();
    b->start();
    // Each wait is bounded at two minutes, so a deadlock between the appends shows as a failure
    // and not as a test that hangs.
    QVERIFY(a->wait(120000));
    QVERIFY(b->wait(120000));
    // Checked before the log, so a failed connection or append is reported by its own message and
    // not as a missing line.
    QVERIFY2(errors[0].isEmpty(), qPrintable(errors[0]));
    QVERIFY2(errors[1].isEmpty(), qPrintable(errors[1]));

    // If appending read the log and wrote it back in separate steps, one thread could overwrite
    // the other's line; the counts below would then find a tag missing. The closing bracket keeps
    // <0:1> from being found inside <0:10>.
    const QString log = one("select FlowNote from GoodsInfo where NumID = ?", {id}).toString();
    for (int n = 0; n < 2; ++n)
        for (int i = 0; i < perThread; ++i)
            QCOMPARE(log.count(QStringLiteral("<%1:%2>").arg(n).arg(i)), 1);
    // 200 tags, or 600 on PostgreSQL, and no other bracket: nothing was written beyond the
    // expected lines.
    QCOMPARE(log.count(QLatin1Char('<')), 2 * perThread);
}

QTEST_GUILESS_MAIN(TestProcedures)
#include "tst_procedures_db.moc"
