/*
 * Checks the window of change notices through its page controller, its search boxes and the
 * dataset behind it. init() seeds four notices, three of them in 北京, the branch the window shows.
 * Saving is tested from both sides: refused with the message for the first missing field, or
 * stored with writer, time and branch added. The search tests read the outcome from the dataset's
 * current row, so they first put it on a known one.
 */
#include "DataSet.h"
#include "Database.h"
#include "DmQuavik.h"
#include "Sql.h"
#include "TDataChange.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace
{

int count(const QString &sql)
{
    return Sql::scalar(Database::main(), sql).toInt();
}

// Writes straight to the table, past the window's checks and stamps; Writer and WriteDate are not
// given.
void addNotice(const QString &num, const QString &goods, const QString &addr)
{
    Sql::exec(Database::main(),
              QStringLiteral("insert into UnuserfulInfo (NumID, GoodsNumID, OldOpenDate, Addr) "
                             "values (?, ?, '2024-05-01', ?)"),
              {num, goods, addr});
}

} // namespace

// The change notices of the branch: required fields, the stamp of who and
// when, the search by numbers.
class TestDataChange : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // A WindowFixture is built anew for each of these, and for each row of the two tables.
    void showsOwnBranchOnly();
    void requiredFieldsInOrder_data();
    void requiredFieldsInOrder();
    void saveStampsWriterTimeAndBranch();
    void findByNumbers_data();
    void findByNumbers();

private:
    std::unique_ptr<WindowFixture> f;
};

// Notices 2 and 3 share the goods number 200, which gives the search a choice. Notice 4 repeats
// goods number 100 in 上海, so it must stay out of sight in 北京.
void TestDataChange::init()
{
    QUAVIK_WINDOW_FIXTURE(f);
    addNotice(QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("北京"));
    addNotice(QStringLiteral("2"), QStringLiteral("200"), QStringLiteral("北京"));
    addNotice(QStringLiteral("3"), QStringLiteral("200"), QStringLiteral("北京"));
    addNotice(QStringLiteral("4"), QStringLiteral("100"), QStringLiteral("上海"));
}

void TestDataChange::cleanup()
{
    f.reset();
}

void TestDataChange::showsOwnBranchOnly()
{
    TDataChange *w = openDataChange();
    QVERIFY(w);
    QCOMPARE(f->dm().SmpDsUnuserfulInfo->rowCount(), 3);
}

// Each row fills one field more than the row before, so the messages also fix the order of the
// checks: notice number, goods number, old date.
void TestDataChange::requiredFieldsInOrder_data()
{
    QTest::addColumn<QStringList>("filled");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing") << QStringList() << "请填写更改通知单的单号！";
    QTest::newRow("number only") << QStringList{"NumID"} << "请填写传真单号！";
    QTest::newRow("no old date") << QStringList{"NumID", "GoodsNumID"} << "请填写原开票日期！";
}

void TestDataChange::requiredFieldsInOrder()
{
    QFETCH(QStringList, filled);
    QFETCH(QString, message);
    TDataChange *w = openDataChange();
    QVERIFY(w);
    DataSet *ds = f->dm().SmpDsUnuserfulInfo;
    w->page->controller()->add();
    // Set in every case, to show that a text alone does not get a notice saved.
    ds->setValue(QStringLiteral("Content"), QStringLiteral("改件数"));
    for (const QString &field : filled)
        ds->setValue(field, QStringLiteral("9"));
    QVERIFY(!w->page->controller()->save());
    QCOMPARE(f->dialogs().lastMessage().text, message);
    // The four seeded notices; the refused one was not stored.
    QCOMPARE(count(QStringLiteral("select count(*) from UnuserfulInfo")), 4);
}

void TestDataChange::saveStampsWriterTimeAndBranch()
{
    TDataChange *w = openDataChange();
    QVERIFY(w);
    DataSet *ds = f->dm().SmpDsUnuserfulInfo;
    w->page->controller()->add();
    ds->setValue(QStringLiteral("NumID"), QStringLiteral("77"));
    ds->setValue(QStringLiteral("GoodsNumID"), QStringLiteral("300"));
    ds->setValue(QStringLiteral("OldOpenDate"), QStringLiteral("2024-05-01"));
    // A quote, a percent sign and a character outside the 16-bit range, each of which would suffer
    // if the text were pasted into SQL or cut to a narrower encoding.
    ds->setValue(QStringLiteral("Content"), QStringLiteral("O'Brien 改为 100% \U0001F69A"));
    QVERIFY(w->page->controller()->save());
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("提交成交！"));
    QSqlQuery q =
        Sql::exec(Database::main(),
                  QStringLiteral("select Writer, WriteDate, Addr, Content from UnuserfulInfo "
                                 "where NumID = '77'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("测试员"));
    // The time differs from run to run, so only its length is checked: ten characters of date, one
    // between, eight of time.
    QCOMPARE(q.value(1).toString().size(), 19);
    QCOMPARE(q.value(2).toString(), QStringLiteral("北京"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("O'Brien 改为 100% \U0001F69A"));
}

void TestDataChange::findByNumbers_data()
{
    QTest::addColumn<QString>("num");
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QString>("found"); // notice number, empty: not found
    // Goods number 200 is on notices 2 and 3; the first one wins.
    QTest::newRow("consignment only: first notice") << ""
                                                    << "200"
                                                    << "2";
    QTest::newRow("both") << "3"
                          << "200"
                          << "3";
    // Notice 1 exists but carries goods number 100, so the two numbers must match in the same row.
    QTest::newRow("both, no match") << "1"
                                    << "200"
                                    << "";
    // Notice 4 is in the table but belongs to 上海.
    QTest::newRow("other branch") << "4"
                                  << ""
                                  << "";
}

void TestDataChange::findByNumbers()
{
    QFETCH(QString, num);
    QFETCH(QString, goods);
    QFETCH(QString, found);
    TDataChange *w = openDataChange();
    QVERIFY(w);
    DataSet *ds = f->dm().SmpDsUnuserfulInfo;
    // The search starts on notice 1. No row of the table expects to find that one, so staying
    // there can only mean a miss.
    ds->first();
    w->EdtNumID->setText(num);
    w->EdtGoodsNumID->setText(goods);
    w->findClick();
    if (found.isEmpty()) {
        QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("找不到匹配记录！"));
        QCOMPARE(ds->text(QStringLiteral("NumID")), QStringLiteral("1"));
    } else {
        QCOMPARE(ds->text(QStringLiteral("NumID")), found);
    }
}

QTEST_MAIN(TestDataChange)
#include "tst_datachange_db.moc"
