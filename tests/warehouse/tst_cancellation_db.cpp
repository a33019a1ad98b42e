/*
 * Drives the cancellation window through its own widgets and then reads GoodsInfo, the dialogs and
 * the window to see what a void left behind. QtTest runs init and cleanup around each data row, so
 * rows, dialog texts and the refresh count start afresh every time. A test first writes
 * consignments with handedOut, enters their numbers and a reason, presses the button or Enter, and
 * compares columns through column. Successful voids, refusals and a database failure each have a
 * test, because they differ in whether the list and the reason are emptied and the host is
 * refreshed.
 */
#include "DataSet.h"
#include "Database.h"
#include "Fixtures.h"
#include "NumberList.h"
#include "Sql.h"
#include "TCancellation.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace
{

// Counts the refreshes asked of the host, so a test can require one after a successful void and
// none after a refusal or failure.
class CountingHost : public TestHost
{
public:
    void refreshResult() override { ++refreshes; }
    int refreshes = 0;
};

// Reads one column of one consignment. The column name is pasted into the statement because SQL
// cannot bind identifiers; pass only fixed names here. The id is bound.
QVariant column(int id, const QString &name)
{
    return Sql::scalar(Database::main(),
                       QStringLiteral("select %1 from GoodsInfo where NumID = ?").arg(name), {id});
}

// What collection, dispatch and car matching write, and the void clears.
const QStringList kHandOut = {"DeliverDate", "FactDirection", "Motorman", "MatchCarDate",
                              "Signatory",   "SignForDate",   "PrintMan", "DeliverMode",
                              "GetMoneyMan", "GetMoneyDate"};

// Adds a consignment that looks collected, dispatched and printed, and returns its number. A null
// confirmMan, the default, leaves it open to voiding; a name there makes the window refuse it.
int handedOut(const QVariant &remark, const QVariant &confirmMan = {})
{
    QVariantHash c{{QStringLiteral("Addr"), QStringLiteral("北京")},
                   {QStringLiteral("ArrivedState"), QStringLiteral("已到")},
                   {QStringLiteral("paytype"), QStringLiteral("现金")},
                   {QStringLiteral("ServiceCharge"), 12},
                   {QStringLiteral("PrintCount"), 2},
                   {QStringLiteral("FlowNote"), QStringLiteral("(@)收银员 提货;")},
                   {QStringLiteral("Remark"), remark},
                   {QStringLiteral("ConfirmMan"), confirmMan}};
    // Filling from the same list that voids checks means a column added to kHandOut is both set
    // beforehand and required to be null afterwards.
    for (const QString &name : kHandOut)
        c.insert(name, QStringLiteral("x"));
    return Fixtures::addConsignment(c);
}

} // namespace

// "作废": the void of a hand-out, its reason and log, and its refusals.
class TestCancellation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void voids_data();
    void voids();
    void refusals_data();
    void refusals();
    void failureIsShown();

private:
    void click(const char *button);

    std::unique_ptr<WindowFixture> f;
    std::unique_ptr<CountingHost> host;
    // A QPointer turns null if the window is destroyed elsewhere, so cleanup can delete through it
    // in either case.
    QPointer<TCancellation> w;
};

void TestCancellation::init()
{
    QUAVIK_WINDOW_FIXTURE(f, QStringList{QStringLiteral("Cancellation")});
    host = std::make_unique<CountingHost>();
    w = new TCancellation(host.get());
    w->show();
}

void TestCancellation::cleanup()
{
    // The window goes first because it was built with a pointer to the host; the fixture, set up
    // before both, goes last.
    delete w.data();
    host.reset();
    f.reset();
}

// Finds the button by object name. QVERIFY returns from this helper only, so after a missing
// button the test is marked failed but the caller runs on.
void TestCancellation::click(const char *button)
{
    auto *b = w->findChild<QPushButton *>(QLatin1String(button));
    QVERIFY(b);
    b->click();
}

void TestCancellation::voids_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("action");

    // The action column is what must follow the user's name and the time in FlowNote: a reason
    // adds a second clause with its text in braces.
    QTest::newRow("without reason") << "" << false << " 收银作废";
    // The apostrophe shows that a quote in the reason reaches both the remark and the log
    // unchanged.
    QTest::newRow("with reason") << "客户拒收'退回" << false
                                 << " 收银作废并修改了数据，添加了备注：{客户拒收'退回}";
    QTest::newRow("Enter in the reason")
        << "破损" << true << " 收银作废并修改了数据，添加了备注：{破损}";
}

void TestCancellation::voids()
{
    QFETCH(QString, reason);
    QFETCH(bool, byEnter);
    QFETCH(QString, action);

    // One row has a remark and one has null, since the reason is appended to the first but becomes
    // the whole remark of the second: 破损 gives 原备注;破损 and 破损.
    const int withRemark = handedOut(QStringLiteral("原备注;"));
    const int withoutRemark = handedOut(QVariant());
    w->numberList->appendNumber(withRemark);
    w->numberList->appendNumber(withoutRemark);
    w->numberList->appendNumber(99999); // unknown: ignored
    w->MemRemark->setPlainText(reason);
    if (byEnter)
        QTest::keyClick(w->MemRemark, Qt::Key_Return);
    else
        click("bsSkinSpbtnCancellation");

    QCOMPARE(f->dialogs().texts(), QStringList{QStringLiteral("恭喜你，返货成功！")});
    QCOMPARE(f->dialogs().lastMessage().caption, DialogService::applicationTitle());
    for (const int id : {withRemark, withoutRemark}) {
        for (const QString &name : kHandOut)
            QVERIFY2(column(id, name).isNull(), qPrintable(name));
        // The delivery desk may hand it out again: not printed, not paid.
        QCOMPARE(column(id, QStringLiteral("PrintCount")).toInt(), 0);
        // 19 is the length of a time written as yyyy-MM-dd hh:mm:ss.
        QCOMPARE(column(id, QStringLiteral("UpdateTime")).toString().size(), 19);
        // The void takes back the hand-out only; arrival state, payment type and service charge
        // must keep the values handedOut gave them.
        QCOMPARE(column(id, QStringLiteral("ArrivedState")).toString(), QStringLiteral("已到"));
        QCOMPARE(column(id, QStringLiteral("paytype")).toString(), QStringLiteral("现金"));
        QCOMPARE(column(id, QStringLiteral("ServiceCharge")).toDouble(), 12.0);
        const QString log = column(id, QStringLiteral("FlowNote")).toString();
        // Anchored at both ends, so the earlier entry must survive and exactly one new entry may
        // follow it. The action is escaped because its braces would otherwise be read as pattern
        // syntax.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\(@\\)收银员 提货;\\(@\\)测试员 "
                                                   "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d") +
                                    QRegularExpression::escape(action) + QLatin1Char('$'))
                     .match(log)
                     .hasMatch(),
                 qPrintable(log));
    }
    QCOMPARE(column(withRemark, QStringLiteral("Remark")).toString(),
             QStringLiteral("原备注;") + reason);
    // Without a reason a null remark has to stay null, not turn into an empty string.
    if (reason.isEmpty())
        QVERIFY(column(withoutRemark, QStringLiteral("Remark")).isNull());
    else
        QCOMPARE(column(withoutRemark, QStringLiteral("Remark")).toString(), reason);
    QVERIFY(w->numberList->entries().isEmpty());
    QVERIFY(w->MemRemark->toPlainText().isEmpty());
    // One refresh covers the whole list, not one per consignment.
    QCOMPARE(host->refreshes, 1);
}

void TestCancellation::refusals_data()
{
    QTest::addColumn<QStringList>("list"); // "ok", "confirmed", or a number
    QTest::addColumn<QString>("message"); // "{n}": the number of the n-th entry
    QTest::addColumn<QString>("caption"); // empty: the program's title
    QTest::addColumn<bool>("cleared");

    QTest::newRow("empty list") << QStringList{} << "请输入编号！" << "" << false;
    // Unknown numbers alone end in a message and an emptied window, whereas in voids an unknown
    // number beside good ones is passed over without a message.
    QTest::newRow("unknown numbers only")
        << QStringList{"99991", "99992"} << "没有找到匹配记录！" << "" << true;
    // The refused rows are named, under the system's own heading; the list
    // stays so that they can be taken out.
    QTest::newRow("one confirmed among others")
        << QStringList{"ok", "confirmed", "ok"} << "{1}--这票货已经确收，不能作废收银！\n\r"
        << "这些记录包含已经收银记录，不符合返货要求！" << false;
    QTest::newRow("two confirmed")
        << QStringList{"confirmed", "ok", "confirmed"}
        << "{0}--这票货已经确收，不能作废收银！\n\r{2}--这票货已经确收，不能作废收银！\n\r"
        << "这些记录包含已经收银记录，不符合返货要求！" << false;
}

void TestCancellation::refusals()
{
    QFETCH(QStringList, list);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(bool, cleared);

    QList<int> ids;
    for (const QString &entry : list) {
        // The words give 0 here and are replaced by the number of a new row; a numeric entry is
        // kept as it is and has no row behind it.
        int id = entry.toInt();
        if (entry == QLatin1String("ok"))
            id = handedOut(QVariant());
        else if (entry == QLatin1String("confirmed"))
            id = handedOut(QVariant(), QStringLiteral("财务甲"));
        ids << id;
        w->numberList->appendNumber(id);
    }
    w->MemRemark->setPlainText(QStringLiteral("退回"));
    click("bsSkinSpbtnCancellation");

    // Fills in numbers known only at run time: with ids 21, 22 and 23, {1} in the expected message
    // becomes 22.
    for (int i = 0; i < ids.size(); ++i)
        message.replace(QStringLiteral("{%1}").arg(i), QString::number(ids.at(i)));
    QCOMPARE(f->dialogs().texts(), QStringList{message});
    QCOMPARE(f->dialogs().lastMessage().caption,
             caption.isEmpty() ? DialogService::applicationTitle() : caption);
    QCOMPARE(f->dialogs().lastMessage().icon, DialogService::Icon::Information);
    QCOMPARE(w->MemRemark->toPlainText().isEmpty(), cleared);
    // The empty-list case expects cleared to be false, yet its list has no entries to begin with,
    // hence the second condition.
    QCOMPARE(w->numberList->entries().isEmpty(), cleared || ids.isEmpty());
    for (int id : ids) {
        // Separates rows made by handedOut from the unknown 99991 and 99992. Rows are expected to
        // get numbers below 90000; a larger one would skip these checks. Even the unconfirmed rows
        // of a refused list must be untouched.
        if (id < 90000) {
            QCOMPARE(column(id, QStringLiteral("PrintCount")).toInt(), 2);
            QCOMPARE(column(id, QStringLiteral("GetMoneyMan")).toString(), QStringLiteral("x"));
            QVERIFY(column(id, QStringLiteral("Remark")).isNull());
        }
    }
    QCOMPARE(host->refreshes, 0);
}

void TestCancellation::failureIsShown()
{
    const int id = handedOut(QVariant());
    w->numberList->appendNumber(id);
    w->MemRemark->setPlainText(QStringLiteral("退回"));
    // Renaming the table makes the window's statements on GoodsInfo fail. From here on column
    // cannot be used in this test, as it reads the same table.
    Sql::exec(Database::main(), QStringLiteral("alter table GoodsInfo rename to GoodsInfoGone"));
    click("bsSkinSpbtnCancellation");

    QCOMPARE(f->dialogs().messages().size(), 1);
    QCOMPARE(f->dialogs().lastMessage().icon, DialogService::Icon::Critical);
    // The list and the reason stay for another try.
    QCOMPARE(w->numberList->entries(), QStringList{QString::number(id)});
    QCOMPARE(w->MemRemark->toPlainText(), QStringLiteral("退回"));
    QCOMPARE(host->refreshes, 0);
}

QTEST_MAIN(TestCancellation)
#include "tst_cancellation_db.moc"
