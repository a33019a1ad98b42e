/*
 * Tests the exception categories from the statement up to the window. The core cases use a fixed
 * day and one row at a time, put just inside or just outside a limit, and compare the count with
 * the opened list. The window cases take their dates from the database clock instead, since there
 * the day is not set by the test. Limits are kept in a settings file for each user, so that file
 * is removed before each test and the reading and saving of limits is tested on a file of its own.
 */
#include "DataSet.h"
#include "Database.h"
#include "DatePicker.h"
#include "Dialect.h"
#include "Exceptions.h"
#include "Fixtures.h"
#include "ProjectGrid.h"
#include "Sql.h"
#include "TAbnormityTrack.h"
#include "TNavigation.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Exceptions::Category;

// Lets the enum be a column of test data; Qt requires the declaration outside any namespace.
Q_DECLARE_METATYPE(Exceptions::Category)

namespace
{

const QString kBranch = QStringLiteral("北京");
// The server's day the limits count back from, fixed for the core cases.
const QDate kToday(2026, 6, 15);

// Leaves the limits at their defaults and the input range empty. Each call gives a new value, so a
// test may change its copy freely.
Exceptions::Scope scope()
{
    Exceptions::Scope s;
    s.addr = kBranch;
    s.today = kToday;
    return s;
}

} // namespace

// Each category at the edges of its limit, the input range, the limits kept
// per user, and the window over them.
class TestExceptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void categoryEdges_data();
    void categoryEdges();
    void inputRangeAndBranch();
    void limitsPerUser();
    void windowAnalyses();
    void locateIntoTheQueryWindow();
    void windowRefusesBadDates_data();
    void windowRefusesBadDates();

private:
    std::unique_ptr<WindowFixture> f;
};

// Test mode points the standard paths at separate test directories, and it has to be on before
// init asks for the settings file.
void TestExceptions::initTestCase()
{
    // The limits are the desk user's settings: each case starts without any.
    QStandardPaths::setTestModeEnabled(true);
}

// The window saves the limits it was used with, so a file left by an earlier test would change the
// defaults the next one counts on. It is removed before the fixture is made.
void TestExceptions::init()
{
    QFile::remove(Exceptions::settingsFile());
    QUAVIK_WINDOW_FIXTURE(f, QStringList{QStringLiteral("AbnormityTrack")});
}

void TestExceptions::cleanup()
{
    f.reset();
}

// Most categories come as a pair of rows one day apart around the limit, plus a row that is old
// enough but has already been dealt with. "columns" holds only the fields that matter;
// categoryEdges() adds the branch and, if needed, an input date.
void TestExceptions::categoryEdges_data()
{
    QTest::addColumn<Category>("category");
    QTest::addColumn<QVariantHash>("columns");
    QTest::addColumn<bool>("listed");

    const QString arrived = QStringLiteral("已到");
    // Three days back from 2026-06-15 is 2026-06-12: that day counts, the next does not.
    QTest::newRow("not arrived, on the limit's day")
        << Category::NotArrived << QVariantHash{{"InputDate", "2026-06-12 23:59:59"}} << true;
    // Whole days are compared, not hours: one second after the last listed moment, 2026-06-12
    // 23:59:59, the consignment is no longer listed.
    QTest::newRow("not arrived, a day short")
        << Category::NotArrived << QVariantHash{{"InputDate", "2026-06-13 00:00:00"}} << false;
    QTest::newRow("arrived long ago is no exception")
        << Category::NotArrived
        << QVariantHash{{"InputDate", "2026-06-01 08:00:00"}, {"ArrivedState", arrived}} << false;

    QTest::newRow("count short") << Category::CountDiffers
                                 << QVariantHash{{"ArrivedState", arrived},
                                                 {"GoodsCount", 5},
                                                 {"ArrivedCount", 4}}
                                 << true;
    QTest::newRow("count equal") << Category::CountDiffers
                                 << QVariantHash{{"ArrivedState", arrived},
                                                 {"GoodsCount", 5},
                                                 {"ArrivedCount", 5}}
                                 << false;
    // An arrival without a count is listed as a difference, not passed over because the value is
    // missing.
    QTest::newRow("count missing")
        << Category::CountDiffers << QVariantHash{{"ArrivedState", arrived}, {"GoodsCount", 2}}
        << true;
    // The count matters only once the goods have arrived; until then a missing count is normal.
    QTest::newRow("not arrived, count not taken")
        << Category::CountDiffers << QVariantHash{{"GoodsCount", 2}} << false;

    QTest::newRow("not handed out, on the limit's day")
        << Category::NotHandedOut
        << QVariantHash{{"ArrivedState", arrived}, {"ArrivedDate", "2026-06-12 08:00:00"}} << true;
    QTest::newRow("not handed out, a day short")
        << Category::NotHandedOut
        << QVariantHash{{"ArrivedState", arrived}, {"ArrivedDate", "2026-06-13 08:00:00"}} << false;
    QTest::newRow("handed out") << Category::NotHandedOut
                                << QVariantHash{{"ArrivedState", arrived},
                                                {"ArrivedDate", "2026-06-01 08:00:00"},
                                                {"PrintCount", 1}}
                                << false;
    // An empty arrival date must not be taken for a very early one, which would list the row.
    QTest::newRow("arrived without a date")
        << Category::NotHandedOut << QVariantHash{{"ArrivedState", arrived}, {"ArrivedDate", ""}}
        << false;

    // The default here is seven days: 2026-06-15 less 7 is 2026-06-08, so the 8th is listed and
    // the 9th is not.
    QTest::newRow("receipt out, on the limit's day")
        << Category::ReceiptNotReturned
        << QVariantHash{{"PrintCount", 1}, {"DeliverDate", "2026-06-08 10:00:00"}} << true;
    QTest::newRow("receipt out, a day short")
        << Category::ReceiptNotReturned
        << QVariantHash{{"PrintCount", 1}, {"DeliverDate", "2026-06-09 10:00:00"}} << false;
    // A name in singleman marks the receipt as back, however old the delivery is.
    QTest::newRow("receipt back") << Category::ReceiptNotReturned
                                  << QVariantHash{{"PrintCount", 1},
                                                  {"DeliverDate", "2026-06-01 10:00:00"},
                                                  {"singleman", "回单员"}}
                                  << false;

    QTest::newRow("cash unconfirmed, on the limit's day")
        << Category::Unconfirmed
        << QVariantHash{{"GetMoneyMan", "收银员->现金"}, {"GetMoneyDate", "2026-06-12 18:00:00"}}
        << true;
    QTest::newRow("cash unconfirmed, a day short")
        << Category::Unconfirmed
        << QVariantHash{{"GetMoneyMan", "收银员->现金"}, {"GetMoneyDate", "2026-06-13 18:00:00"}}
        << false;
    QTest::newRow("cash confirmed") << Category::Unconfirmed
                                    << QVariantHash{{"GetMoneyMan", "收银员->现金"},
                                                    {"GetMoneyDate", "2026-06-01 18:00:00"},
                                                    {"ConfirmMan", "会计"}}
                                    << false;
    // The pay type after "->" decides the category: 现金 waits for confirmation, while 挂帐 waits for
    // settlement and falls under Unsettled.
    QTest::newRow("on account is not cash")
        << Category::Unconfirmed
        << QVariantHash{{"GetMoneyMan", "收银员->挂帐"}, {"GetMoneyDate", "2026-06-01 18:00:00"}}
        << false;

    // Thirty days back from 2026-06-15 is 2026-05-16, again with that day included.
    QTest::newRow("on account, on the limit's day")
        << Category::Unsettled
        << QVariantHash{{"GetMoneyMan", "收银员->挂帐"}, {"GetMoneyDate", "2026-05-16 12:00:00"}}
        << true;
    QTest::newRow("on account, a day short")
        << Category::Unsettled
        << QVariantHash{{"GetMoneyMan", "收银员->挂帐"}, {"GetMoneyDate", "2026-05-17 12:00:00"}}
        << false;
    QTest::newRow("on account, settled") << Category::Unsettled
                                         << QVariantHash{{"GetMoneyMan", "收银员->挂帐"},
                                                         {"GetMoneyDate", "2026-04-01 12:00:00"},
                                                         {"SettleAccountsMan", "会计"}}
                                         << false;

    // The limit itself counts: with the default of three, the third print is listed and the second
    // is not.
    QTest::newRow("printed three times")
        << Category::Reprinted << QVariantHash{{"PrintCount", 3}} << true;
    QTest::newRow("printed twice")
        << Category::Reprinted << QVariantHash{{"PrintCount", 2}} << false;

    // Found by the wording of the log, so a changed text for voiding or returning in FlowNote
    // would drop rows from this category.
    QTest::newRow("cash voided") << Category::VoidedOrReturned
                                 << QVariantHash{{"FlowNote", "(@)甲 2026-06-01 10:00:00 收银作废"}}
                                 << true;
    QTest::newRow("brought back")
        << Category::VoidedOrReturned
        << QVariantHash{{"FlowNote", "(@)甲 2026-06-01 10:00:00 配送返货，原因：拒收"}} << true;
    QTest::newRow("neither") << Category::VoidedOrReturned
                             << QVariantHash{{"FlowNote", "(@)甲 2026-06-01 10:00:00 打印单据"}}
                             << false;
}

void TestExceptions::categoryEdges()
{
    QFETCH(Category, category);
    QFETCH(QVariantHash, columns);
    QFETCH(bool, listed);

    // The date added is well past the three-day limit, so a row without an arrival is also listed
    // under NotArrived. The loop at the end allows for that, because it compares each category
    // only with itself.
    columns.insert(QStringLiteral("Addr"), kBranch);
    if (!columns.contains(QStringLiteral("InputDate")))
        columns.insert(QStringLiteral("InputDate"), QStringLiteral("2026-05-01 09:00:00"));
    const int id = Fixtures::addConsignment(columns);
    // The same row in another branch is not this branch's exception.
    columns.insert(QStringLiteral("Addr"), QStringLiteral("上海"));
    Fixtures::addConsignment(columns);

    // The count and the list are asked for separately and must agree, since the window shows both.
    QCOMPARE(Exceptions::count(category, scope()), listed ? 1 : 0);
    DataSet list;
    Exceptions::open(list, category, scope());
    QCOMPARE(list.rowCount(), listed ? 1 : 0);
    if (listed)
        QCOMPARE(list.value(QStringLiteral("NumID")).toInt(), id);
    // Every other category over the same row agrees with its own statement.
    for (Category other : Exceptions::categories()) {
        // A new dataset for each category, so that nothing is left over from the one before.
        DataSet l;
        Exceptions::open(l, other, scope());
        QCOMPARE(l.rowCount(), Exceptions::count(other, scope()));
    }
}

// Four rows that are alike except for the input date, one second or more on either side of April,
// so any change in the count comes from the range, the limit or the branch.
void TestExceptions::inputRangeAndBranch()
{
    for (const char *day : {"2026-03-31 23:59:59", "2026-04-01 00:00:00", "2026-04-30 12:00:00",
                            "2026-05-01 00:00:00"})
        Fixtures::addConsignment({{QStringLiteral("Addr"), kBranch},
                                  {QStringLiteral("InputDate"), QString::fromLatin1(day)},
                                  {QStringLiteral("PrintCount"), 4}});
    Exceptions::Scope s = scope();
    s.from = QStringLiteral("2026-04-01");
    s.to = QStringLiteral("2026-04-30");
    // The end is a day without a time but takes in the whole day: noon on 04-30 is counted, while
    // 05-01 00:00:00 is not, nor is the last second of March.
    QCOMPARE(Exceptions::count(Category::Reprinted, s), 2);
    // A limit of four prints: the same rows; five: none.
    s.limits.printCount = 4;
    QCOMPARE(Exceptions::count(Category::Reprinted, s), 2);
    s.limits.printCount = 5;
    QCOMPARE(Exceptions::count(Category::Reprinted, s), 0);
    // Back to the limit that found two rows, so the zero below can come only from the other
    // branch.
    s.limits.printCount = 4;
    s.addr = QStringLiteral("上海");
    QCOMPARE(Exceptions::count(Category::Reprinted, s), 0);
}

void TestExceptions::limitsPerUser()
{
    // A file in a temporary directory, apart from the one the window uses; it goes when dir does.
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("abnormity.ini"));
    // Nothing kept: the defaults.
    QCOMPARE(Exceptions::readThresholds(QStringLiteral("张三"), file), Exceptions::Thresholds());

    Exceptions::Thresholds mine;
    mine.notArrivedDays = 5;
    mine.printCount = 2;
    mine.unsettledDays = 45;
    Exceptions::saveThresholds(QStringLiteral("张三"), mine, file);
    Exceptions::Thresholds other;
    other.receiptDays = 10;
    // A name with the characters of a path and a group.
    Exceptions::saveThresholds(QStringLiteral("李/四]"), other, file);

    // Read back after both were saved, so neither user's limits may overwrite the other's. The "/"
    // matters because QSettings takes it as a separator between groups.
    QCOMPARE(Exceptions::readThresholds(QStringLiteral("张三"), file), mine);
    QCOMPARE(Exceptions::readThresholds(QStringLiteral("李/四]"), file), other);

    // A value out of range read back keeps its default.
    {
        // The inner block ends the life of this QSettings, which writes its values to the file
        // before readThresholds opens it.
        QSettings s(file, QSettings::IniFormat);
        s.beginGroup(QStringLiteral("limits"));
        s.beginGroup(QStringLiteral("张三"));
        // 0 is a number below the allowed range and "x" is no number at all; both must give the
        // default.
        s.setValue(Exceptions::limitCaption(Category::NotArrived), 0);
        s.setValue(Exceptions::limitCaption(Category::Reprinted), QStringLiteral("x"));
    }
    const Exceptions::Thresholds back = Exceptions::readThresholds(QStringLiteral("张三"), file);
    QCOMPARE(back.notArrivedDays, Exceptions::Thresholds().notArrivedDays);
    QCOMPARE(back.printCount, Exceptions::Thresholds().printCount);
    // Each value is judged by itself: the two bad ones do not cost the user the good one.
    QCOMPARE(back.unsettledDays, 45);
}

void TestExceptions::windowAnalyses()
{
    // Taken from the database and not from the test machine's clock, because the two may differ by
    // a day around midnight. The first ten characters are the date part.
    const QString today = Sql::scalar(Database::main(), QStringLiteral("select ") +
                                                            Dialect::of(Database::main()).nowText())
                              .toString()
                              .left(10);
    const QDate day = QDate::fromString(today, QStringLiteral("yyyy-MM-dd"));
    const auto daysBack = [&day](int n) {
        return day.addDays(-n).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 08:00:00");
    };
    // The rows are four, one and two days old and none has arrived, so with the limit at three
    // days only the first is late. The third is also printed three times and so belongs to the
    // reprints.
    const int late = Fixtures::addConsignment(
        {{QStringLiteral("Addr"), kBranch}, {QStringLiteral("InputDate"), daysBack(4)}});
    Fixtures::addConsignment(
        {{QStringLiteral("Addr"), kBranch}, {QStringLiteral("InputDate"), daysBack(1)}});
    Fixtures::addConsignment({{QStringLiteral("Addr"), kBranch},
                              {QStringLiteral("InputDate"), daysBack(2)},
                              {QStringLiteral("PrintCount"), 3}});

    auto *w = new TAbnormityTrack(&f->host());
    w->show();
    // There are fewer limit boxes than categories, so the two are not numbered alike:
    // counts().at(6) is the reprints, but the boxes end at index 5.
    QCOMPARE(w->limitBoxes.size(), 6);
    QCOMPARE(w->limits(), Exceptions::Thresholds());
    w->bsSkinSpbtnStat->click();
    QVERIFY(f->dialogs().texts().isEmpty());
    // Not arrived (3 days): the one of four days; printed three times: one.
    QCOMPARE(w->counts().at(0), 1);
    QCOMPARE(w->counts().at(6), 1);
    // Right after the analysis the list shows the first category, without one being chosen.
    QCOMPARE(w->list()->rowCount(), 1);
    QCOMPARE(w->list()->value(QStringLiteral("NumID")).toInt(), late);

    // A limit of one day takes in the one of yesterday too, and is kept for the user.
    w->limitBoxes.at(0)->setValue(1);
    w->bsSkinSpbtnStat->click();
    // All three rows now: those of four and two days, and yesterday's, which is exactly on the
    // limit.
    QCOMPARE(w->counts().at(0), 3);
    QCOMPARE(Exceptions::readThresholds(f->user().LoginName).notArrivedDays, 1);

    // Choosing a category lists its rows.
    w->DbgEhCategory->dataSet()->moveTo(6);
    // Moving the current row of the category table is what a user's choice does, and the list
    // below must follow it.
    QCOMPARE(w->list()->rowCount(), 1);
    QCOMPARE(w->list()->value(QStringLiteral("PrintCount")).toInt(), 3);
    delete w;

    // The next window of the same user starts from the kept limits; another user's from theirs.
    auto *again = new TAbnormityTrack(&f->host());
    QCOMPARE(again->limits().notArrivedDays, 1);
    delete again;
    // Only the login name changes; with no limits kept under it, the next window starts from the
    // defaults.
    f->user().LoginName = QStringLiteral("another");
    auto *other = new TAbnormityTrack(&f->host());
    QCOMPARE(other->limits(), Exceptions::Thresholds());
    delete other;
}

void TestExceptions::locateIntoTheQueryWindow()
{
    // The window uses the real day, so the rows are dated now. They are too new for the limits in
    // days and stand out by their print count.
    const QString now = Sql::scalar(Database::main(), QStringLiteral("select ") +
                                                          Dialect::of(Database::main()).nowText())
                            .toString();
    QList<int> reprinted;
    for (int prints : {3, 1, 4, 3})
        reprinted << Fixtures::addConsignment(
            {{QStringLiteral("Addr"), kBranch},
             {QStringLiteral("InputDate"), now},
             {QStringLiteral("Consign"), QStringLiteral("甲代理")},
             {QStringLiteral("PrintCount"), prints},
             {QStringLiteral("GoodsCount"), 2}});
    // Takes out the row printed once, which leaves the three at or above the limit of three
    // prints. Their numbers are in the order of insertion.
    reprinted.removeAt(1);
    auto *w = new TAbnormityTrack(&f->host());
    // Nothing listed yet: nothing to put into the query window.
    w->bsSkinSpbtnLocate->click();
    QCOMPARE(f->dialogs().texts(), QStringList{QStringLiteral("没有可以定位的数据！")});

    w->bsSkinSpbtnStat->click();
    w->DbgEhCategory->dataSet()->moveTo(6);
    QCOMPARE(w->list()->rowCount(), 3);
    // Neither the first nor the last row, so the check on the current consignment below cannot
    // pass by a default position.
    w->list()->moveTo(1);
    w->bsSkinSpbtnLocate->click();

    // The query window is opened by the click, so its reference can be fetched only now.
    TNavigation *query = windowRef<TNavigation>().get();
    QVERIFY(query);
    QVERIFY(query->isGridShown());
    DataSet *goods = f->dm().SmpDsGoodsInfo;
    QCOMPARE(goods->rowCount(), 3);
    QList<int> listed;
    // Values are read by row index, which leaves the dataset on its current row; the check below
    // depends on that row.
    for (int row = 0; row < goods->rowCount(); ++row)
        listed << goods->value(row, goods->fieldIndex(QStringLiteral("NumID"))).toInt();
    // The order of rows in the query window is not at issue here, only which consignments it
    // holds.
    std::sort(listed.begin(), listed.end());
    QCOMPARE(listed, reprinted);
    // On the consignment chosen in the list.
    QCOMPARE(goods->value(QStringLiteral("NumID")).toInt(), reprinted.at(1));
    // Still only the message from the first, empty attempt: a successful locate says nothing.
    QCOMPARE(f->dialogs().texts().size(), 1);

    // The same list to a spreadsheet: a header and a row per consignment.
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("异常.xls"));
    // The path has to be queued before the click, because the save dialog takes its answer from
    // there.
    f->dialogs().queueSavePath(path);
    w->bsSkinSpbtnExport->click();
    QCOMPARE(f->dialogs().saves().size(), 1);
    QVERIFY(QFileInfo(path).size() > 0);
    QCOMPARE(f->dialogs().texts().size(), 1);
    delete w;
}

void TestExceptions::windowRefusesBadDates_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");

    // Month 13 does not exist, although the text has the right shape. The end is left empty, so
    // only the start can be at fault.
    QTest::newRow("not a date") << "2026-13-45"
                                << ""
                                << "日期格式不正确，请按“年-月-日”输入！";
    // Both dates are valid and only one day apart, so nothing but their order can be refused.
    QTest::newRow("reversed") << "2026-06-02"
                              << "2026-06-01"
                              << "开始日期不能晚于结束日期！";
}

void TestExceptions::windowRefusesBadDates()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);

    auto *w = new TAbnormityTrack(&f->host());
    w->DtpDateFrom->setText(from);
    w->DtpDateTo->setText(to);
    w->bsSkinSpbtnStat->click();
    QCOMPARE(f->dialogs().texts(), QStringList{message});
    QCOMPARE(f->dialogs().lastMessage().icon, DialogService::Icon::Information);
    // The list was never opened, so the dates are checked before any query is run.
    QVERIFY(!w->list()->isOpen());
    delete w;
}

QTEST_MAIN(TestExceptions)
#include "tst_exceptions_db.moc"
