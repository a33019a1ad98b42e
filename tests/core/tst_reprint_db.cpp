/*
 * Checks that a consignment can be reprinted only while its stored state allows it, and that count
 * and log line change together. Each database test starts on a fresh main database, stores rows
 * with addGoods(), loads them into a DataSet through openGoods() and calls
 * Reprint::reprintCurrent(). It then compares the returned outcome and message, the stored row as
 * read by column(), and what the dataset shows. Several tests change the stored row after loading,
 * since a dataset's copy can be out of date and the database has the last word.
 */
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Fixtures.h"
#include "Reprint.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QTest>

// Lets the enum travel in a QVariant, which is how Qt Test keeps the data that addColumn()
// declares and QFETCH() reads.
Q_DECLARE_METATYPE(Reprint::Result::Outcome)

// The reprint rule and its database step: who may reprint, the one guarded
// update that counts, the log line, and what the dataset shows afterwards.
class TestReprintDb : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusal_data();
    void refusal();
    void logLine();

    void reprint_data();
    void reprint();
    void reprintRefreshesTheRow();
    void pendingEditIsDropped();
    void databaseDecidesOverAStaleRow_data();
    void databaseDecidesOverAStaleRow();
    void twoDesksCannotPassTheLimit();
    void closedOrEmptyDoesNothing();

private:
    int addGoods(int printCount, const QString &confirmMan);
    void openGoods(DataSet &ds);
    QVariant column(int numId, const QString &name);
};

namespace
{

const QString kUser = QStringLiteral("张三");

QVariant nullableText(const QString &s)
{
    // A typed null is stored as NULL, the state of a consignment nobody has confirmed. An empty
    // string would be a different stored value.
    return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}

// A log line of this user with a server time and the given count.
QRegularExpression logLinePattern(int count)
{
    // The time comes from the server, so just its shape is checked. The anchors at both ends mean
    // that the note holds this one entry and nothing before or after it.
    return QRegularExpression(
        QStringLiteral("^\\(@\\)张三 \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "
                       "重打印单据，本次打印是第 %1 次;$")
            .arg(count));
}

} // namespace

void TestReprintDb::init()
{
    // Qt Test runs init() and cleanup() around each test function and each data row, so counts and
    // ids do not carry over.
    QUAVIK_FRESH_DB(Database::kMain);
}

void TestReprintDb::cleanup()
{
    TestSupport::dropDatabase(Database::kMain);
}

int TestReprintDb::addGoods(int printCount, const QString &confirmMan)
{
    Fixtures::pastRules(Database::main(),
              QStringLiteral("insert into GoodsInfo (Addr, ConsigneeInfo, PrintCount, ConfirmMan) "
                             "values (?, ?, ?, ?)"),
              {QStringLiteral("总部"), QStringLiteral("王五/13800000000"), printCount,
               nullableText(confirmMan)});
    // The new row has the highest NumID, as nothing else inserts in between.
    return Sql::scalar(Database::main(), QStringLiteral("select max(NumID) from GoodsInfo"))
        .toInt();
}

void TestReprintDb::openGoods(DataSet &ds)
{
    ds.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
    // Sorting by NumID puts the row added last at the end, on which reprintRefreshesTheRow()
    // relies when it calls last().
    ds.open(QStringLiteral("select * from GoodsInfo order by NumID"));
}

QVariant TestReprintDb::column(int numId, const QString &name)
{
    // Only the test's own column names reach this text.
    return Sql::scalar(Database::main(),
                       QStringLiteral("select %1 from GoodsInfo where NumID = ?").arg(name),
                       {numId});
}

void TestReprintDb::refusal_data()
{
    QTest::addColumn<QString>("confirmMan");
    QTest::addColumn<int>("printCount");
    QTest::addColumn<QString>("expected");

    const QString confirmed = QStringLiteral("这票货物已经确收，不能再打印！");
    const QString notDelivered = QStringLiteral("这票货物还没有配送，不能重打印！");
    const QString tooMany = QStringLiteral("这票货物已经打印了4次，不能再打印！");
    // Count 0 stands for not delivered yet. Counts 1 to 3 give an empty text, which means that a
    // reprint is allowed.
    QTest::newRow("never printed") << QString() << 0 << notDelivered;
    QTest::newRow("printed once") << QString() << 1 << QString();
    QTest::newRow("printed three times") << QString() << 3 << QString();
    QTest::newRow("printed four times") << QString() << 4 << tooMany;
    // The message names the limit of 4, not the stored count of 7.
    QTest::newRow("beyond four") << QString() << 7 << tooMany;
    QTest::newRow("confirmed below four") << QStringLiteral("李四") << 2 << confirmed;
    // Confirmation is checked before the count. Otherwise this row would be refused as not
    // delivered, and the next one as printed four times.
    QTest::newRow("confirmed and never printed") << QStringLiteral("李四") << 0 << confirmed;
    QTest::newRow("confirmed and four times") << QStringLiteral("李四") << 4 << confirmed;
}

void TestReprintDb::refusal()
{
    QFETCH(QString, confirmMan);
    QFETCH(int, printCount);
    QFETCH(QString, expected);
    QCOMPARE(Reprint::refusal(confirmMan, printCount), expected);
}

void TestReprintDb::logLine()
{
    // The line carries the count after the print, so going from 3 to 4 is logged as the 4th.
    QCOMPARE(Reprint::logLine(kUser, QStringLiteral("2024-05-01 09:08:07"), 4),
             QStringLiteral("(@)张三 2024-05-01 09:08:07 重打印单据，本次打印是第 4 次;"));
}

void TestReprintDb::reprint_data()
{
    QTest::addColumn<int>("printCount");
    QTest::addColumn<QString>("confirmMan");
    QTest::addColumn<Reprint::Result::Outcome>("outcome");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("countAfter");

    QTest::newRow("count 0 refused") << 0 << QString() << Reprint::Result::Refused
                                     << QStringLiteral("这票货物还没有配送，不能重打印！") << 0;
    QTest::newRow("count 1 becomes 2")
        << 1 << QString() << Reprint::Result::Printed << QString() << 2;
    QTest::newRow("count 3 becomes 4")
        << 3 << QString() << Reprint::Result::Printed << QString() << 4;
    QTest::newRow("count 4 refused") << 4 << QString() << Reprint::Result::Refused
                                     << QStringLiteral("这票货物已经打印了4次，不能再打印！") << 4;
    QTest::newRow("confirmed refused below 4")
        << 2 << QStringLiteral("李四") << Reprint::Result::Refused
        << QStringLiteral("这票货物已经确收，不能再打印！") << 2;
}

void TestReprintDb::reprint()
{
    QFETCH(int, printCount);
    QFETCH(QString, confirmMan);
    QFETCH(Reprint::Result::Outcome, outcome);
    QFETCH(QString, message);
    QFETCH(int, countAfter);

    const int id = addGoods(printCount, confirmMan);
    DataSet ds;
    openGoods(ds);

    const Reprint::Result r = Reprint::reprintCurrent(ds, kUser);
    QCOMPARE(r.outcome, outcome);
    QCOMPARE(r.message, message);
    QCOMPARE(column(id, QStringLiteral("PrintCount")).toInt(), countAfter);
    const QString log = column(id, QStringLiteral("FlowNote")).toString();
    if (outcome == Reprint::Result::Printed) {
        // The returned count, the stored count and the count in the log line have to agree:
        // starting from 1, all three say 2.
        QCOMPARE(r.printCount, countAfter);
        QVERIFY2(logLinePattern(countAfter).match(log).hasMatch(), qPrintable(log));
    } else {
        QVERIFY2(log.isEmpty(), qPrintable(log));
    }
}

void TestReprintDb::reprintRefreshesTheRow()
{
    // With two rows and the cursor on the second, a refresh that jumped back to the first row
    // would show the wrong NumID below.
    addGoods(2, {});
    const int id = addGoods(3, {});
    DataSet ds;
    openGoods(ds);
    ds.last();

    QCOMPARE(Reprint::reprintCurrent(ds, kUser).outcome, Reprint::Result::Printed);
    QCOMPARE(ds.state(), DataSet::Browse);
    QCOMPARE(ds.value(QStringLiteral("NumID")).toInt(), id);
    QCOMPARE(ds.value(QStringLiteral("PrintCount")).toInt(), 4);
    QVERIFY(!ds.isModified());
    // The row comes back as stored, log line included.
    QCOMPARE(ds.text(QStringLiteral("FlowNote")),
             column(id, QStringLiteral("FlowNote")).toString());
    QVERIFY(logLinePattern(4).match(ds.text(QStringLiteral("FlowNote"))).hasMatch());
}

void TestReprintDb::pendingEditIsDropped()
{
    const int id = addGoods(1, {});
    DataSet ds;
    openGoods(ds);
    // This edit is not posted. Reprinting throws it away instead of saving it along with the
    // count, so the database and the dataset both show the old consignee.
    ds.setValue(QStringLiteral("ConsigneeInfo"), QStringLiteral("改过的收货人"));

    QCOMPARE(Reprint::reprintCurrent(ds, kUser).outcome, Reprint::Result::Printed);
    QCOMPARE(column(id, QStringLiteral("ConsigneeInfo")).toString(),
             QStringLiteral("王五/13800000000"));
    QCOMPARE(ds.text(QStringLiteral("ConsigneeInfo")), QStringLiteral("王五/13800000000"));
    QCOMPARE(column(id, QStringLiteral("PrintCount")).toInt(), 2);
}

void TestReprintDb::databaseDecidesOverAStaleRow_data()
{
    QTest::addColumn<QString>("otherDesk");
    QTest::addColumn<Reprint::Result::Outcome>("outcome");
    QTest::addColumn<QString>("message");

    // In each of these cases the dataset still shows count 3 and no confirmation, which by itself
    // would allow a reprint.
    QTest::newRow("reprinted meanwhile")
        << QStringLiteral("update GoodsInfo set PrintCount = 4") << Reprint::Result::Refused
        << QStringLiteral("这票货物已经打印了4次，不能再打印！");
    QTest::newRow("confirmed meanwhile")
        << QStringLiteral("update GoodsInfo set ConfirmMan = '李四'") << Reprint::Result::Refused
        << QStringLiteral("这票货物已经确收，不能再打印！");
    QTest::newRow("cash cancelled meanwhile")
        << QStringLiteral("update GoodsInfo set PrintCount = 0") << Reprint::Result::Refused
        << QStringLiteral("这票货物还没有配送，不能重打印！");
    // With the row gone there is no rule to name, so the outcome is Missing and the message stays
    // empty.
    QTest::newRow("deleted meanwhile")
        << QStringLiteral("delete from GoodsInfo") << Reprint::Result::Missing << QString();
}

void TestReprintDb::databaseDecidesOverAStaleRow()
{
    QFETCH(QString, otherDesk);
    QFETCH(Reprint::Result::Outcome, outcome);
    QFETCH(QString, message);

    const int id = addGoods(3, {});
    DataSet ds;
    openGoods(ds);
    const QVariant before = column(id, QStringLiteral("PrintCount"));
    Fixtures::pastRules(Database::main(), otherDesk);
    // Read after the other desk's change, because the reprint must leave that value alone. After
    // the delete both reads find no row and so still agree.
    const QVariant stored = column(id, QStringLiteral("PrintCount"));

    const Reprint::Result r = Reprint::reprintCurrent(ds, kUser);
    QCOMPARE(r.outcome, outcome);
    QCOMPARE(r.message, message);
    QCOMPARE(column(id, QStringLiteral("PrintCount")), stored);
    QVERIFY(column(id, QStringLiteral("FlowNote")).toString().isEmpty());
    // The list keeps what it showed until it is refreshed.
    QCOMPARE(ds.value(QStringLiteral("PrintCount")).toInt(), before.toInt());
    QCOMPARE(ds.state(), DataSet::Browse);
}

void TestReprintDb::twoDesksCannotPassTheLimit()
{
    const int id = addGoods(3, {});
    DataSet desk1;
    DataSet desk2;
    openGoods(desk1);
    openGoods(desk2);

    // Both datasets were loaded at count 3. The calls run one after the other, so when the second
    // starts the stored count is already 4 while desk2 still shows 3.
    QCOMPARE(Reprint::reprintCurrent(desk1, kUser).outcome, Reprint::Result::Printed);
    const Reprint::Result second = Reprint::reprintCurrent(desk2, kUser);
    QCOMPARE(second.outcome, Reprint::Result::Refused);
    QCOMPARE(second.message, QStringLiteral("这票货物已经打印了4次，不能再打印！"));
    QCOMPARE(column(id, QStringLiteral("PrintCount")).toInt(), 4);
    // The refused desk must not have added a second entry to the note.
    QCOMPARE(column(id, QStringLiteral("FlowNote")).toString().count(QStringLiteral("重打印单据")),
             1);
}

void TestReprintDb::closedOrEmptyDoesNothing()
{
    DataSet ds;
    ds.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
    // First the dataset is not open, later it is open on an empty table. Neither has a current
    // row, and both give Refused without a message, so a caller cannot count on a refusal having a
    // text.
    Reprint::Result r = Reprint::reprintCurrent(ds, kUser);
    QCOMPARE(r.outcome, Reprint::Result::Refused);
    QVERIFY(r.message.isEmpty());

    openGoods(ds);
    r = Reprint::reprintCurrent(ds, kUser);
    QCOMPARE(r.outcome, Reprint::Result::Refused);
    QVERIFY(r.message.isEmpty());
}

QTEST_GUILESS_MAIN(TestReprintDb)
#include "tst_reprint_db.moc"
