/*
 * Drives the return window with a real database and scripted dialogs, then reads GoodsInfo back to
 * see what was written. Each test makes consignments with dispatched(), types their numbers and a
 * reason, clicks, and compares the dialogs shown, the row, the window's fields and the host's
 * refresh count. The last three matter together: a return that went through empties the list and
 * refreshes once, while a refused or failed one leaves the row as it was and refreshes nothing.
 * One test calls GoodsReturn directly to follow goods into their next handover.
 */
#include "DataSet.h"
#include "Database.h"
#include "Delivery.h"
#include "Dispatch.h"
#include "Fixtures.h"
#include "GoodsReturn.h"
#include "Money.h"
#include "NumberList.h"
#include "Sql.h"
#include "TBackTrack.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace
{

const QString kBranch = QStringLiteral("北京");

// Counts the refreshes asked of the host, which is how the tests tell a return that was carried
// out from one that was refused.
class CountingHost : public TestHost
{
public:
    void refreshResult() override { ++refreshes; }
    int refreshes = 0;
};

// Reads one field straight from the table, past any dataset the window holds. The column name is
// pasted into the statement because a placeholder can stand only for a value, so pass fixed names
// only; the number is bound.
QVariant column(qint64 id, const QString &name)
{
    return Sql::scalar(Database::main(),
                       QStringLiteral("select %1 from GoodsInfo where NumID = ?").arg(name), {id});
}

// What car matching and dispatch wrote, and a return clears.
const QStringList kHandOut = {"DeliverDate", "Motorman",    "MatchCarDate",
                              "PrintMan",    "DeliverMode", "FactDirection"};

// A consignment a driver took out: arrived, matched, dispatch note printed.
qint64 dispatched(const QVariantHash &more = {})
{
    QVariantHash c{
        {QStringLiteral("Addr"), QStringLiteral("北京")},
        {QStringLiteral("ArrivedState"), QStringLiteral("已到")},
        {QStringLiteral("ArrivedDate"), QStringLiteral("2026-06-01 10:00:00")},
        {QStringLiteral("ArrivedCount"), 2},
        {QStringLiteral("GoodsCount"), 2},
        {QStringLiteral("ServiceCharge"), 30},
        {QStringLiteral("PrintCount"), 1},
        {QStringLiteral("DeliverDate"), QStringLiteral("2026-06-02 08:00:00")},
        {QStringLiteral("Motorman"), QStringLiteral("李师傅")},
        {QStringLiteral("MatchCarDate"), QStringLiteral("2026-06-02 07:00:00")},
        {QStringLiteral("PrintMan"), QStringLiteral("单证员")},
        {QStringLiteral("DeliverMode"), QStringLiteral("送货")},
        {QStringLiteral("FactDirection"), QStringLiteral("朝阳")},
        {QStringLiteral("FlowNote"), QStringLiteral("(@)单证员 2026-06-02 08:00:00 打印单据")}};
    // insert replaces a value already under the same key, so a test names only what differs:
    // {"PrintCount", 3} turns the default 1 into 3 and leaves the rest.
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        c.insert(it.key(), it.value());
    return Fixtures::addConsignment(c);
}

} // namespace

// "配送返货": the return of undelivered goods, its reason and log, what may
// follow it, and every state that refuses it.
class TestBackTrack : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void returns_data();
    void returns();
    void matchedAndCollectedAgain();
    void refusals_data();
    void refusals();
    void refusedWhenPaidAfterTheListWasTyped();
    void failureIsShown();
    void answeredNoReturnsNothing();

private:
    void click();

    std::unique_ptr<WindowFixture> f;
    std::unique_ptr<CountingHost> host;
    // A QPointer turns null if the window is destroyed earlier, so the delete in cleanup cannot
    // free it twice.
    QPointer<TBackTrack> w;
};

void TestBackTrack::init()
{
    // The fixture comes first because the window's dialogs are answered through it, and the host
    // comes before the window that is given a pointer to it.
    QUAVIK_WINDOW_FIXTURE(f, QStringList{QStringLiteral("BackTrack")});
    host = std::make_unique<CountingHost>();
    w = new TBackTrack(host.get());
    w->show();
    // The question before a return is answered Yes unless a test says otherwise.
    f->dialogs().setDefaultAnswer(DialogService::Answer::Yes);
}

// The question shown before a return; count is how many numbers were typed, not how many were
// found.
static QString question(int count)
{
    return QStringLiteral("确定将这%1个编号的货物返货回仓库吗？").arg(count);
}

void TestBackTrack::cleanup()
{
    // Reverse order of init: the window was given the host's raw pointer, so it has to go before
    // the host, and the fixture goes last.
    delete w.data();
    host.reset();
    f.reset();
}

void TestBackTrack::click()
{
    w->bsSkinSpbtnBack->click();
}

void TestBackTrack::returns_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("byEnter");
    // Separate from the typed reason because blanks at both ends are dropped: "  地址不详 " is stored
    // as "地址不详".
    QTest::addColumn<QString>("stored"); // the reason as stored

    QTest::newRow("by the button") << "客户拒收" << false << "客户拒收";
    QTest::newRow("by Enter, blanks trimmed") << "  地址不详 " << true << "地址不详";
    QTest::newRow("quotes kept as typed") << "客户说'明天再送'" << false << "客户说'明天再送'";
}

void TestBackTrack::returns()
{
    QFETCH(QString, reason);
    QFETCH(bool, byEnter);
    QFETCH(QString, stored);

    // The two rows differ on purpose. One already has a remark, so the reason must be added behind
    // it; the other was printed three times, so its count must drop to 0 and not merely by one.
    const qint64 withRemark = dispatched({{QStringLiteral("Remark"), QStringLiteral("易碎;")}});
    const qint64 reprinted = dispatched({{QStringLiteral("PrintCount"), 3}});
    w->numberList->appendNumber(withRemark);
    w->numberList->appendNumber(reprinted);
    w->numberList->appendNumber(99999); // unknown: ignored
    w->MemReason->setPlainText(reason);
    if (byEnter)
        QTest::keyClick(w->MemReason, Qt::Key_Return);
    else
        click();

    // The question says 3 because it counts the unknown 99999 as well, although only two rows are
    // returned.
    QCOMPARE(f->dialogs().texts(),
             (QStringList{question(3), QStringLiteral("返货成功，货物已回到仓库！")}));
    QCOMPARE(f->dialogs().messages().first().icon, DialogService::Icon::Question);
    QCOMPARE(f->dialogs().lastMessage().caption, DialogService::applicationTitle());
    for (const qint64 id : {withRemark, reprinted}) {
        // The fields must be null again, not just empty text.
        for (const QString &name : kHandOut)
            QVERIFY2(column(id, name).isNull(), qPrintable(name));
        QCOMPARE(column(id, QStringLiteral("PrintCount")).toInt(), 0);
        // The arrival and the charges stay.
        QCOMPARE(column(id, QStringLiteral("ArrivedState")).toString(), QStringLiteral("已到"));
        QCOMPARE(column(id, QStringLiteral("ArrivedDate")).toString(),
                 QStringLiteral("2026-06-01 10:00:00"));
        QCOMPARE(column(id, QStringLiteral("ServiceCharge")).toDouble(), 30.0);
        QVERIFY(column(id, QStringLiteral("GetMoneyMan")).isNull());
        const QString log = column(id, QStringLiteral("FlowNote")).toString();
        // The old log must still be there, with the new entry directly behind it: operator, time
        // to the second, then the reason. The reason is escaped because it is free text that could
        // hold pattern characters, and the closing $ makes sure nothing follows it.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("打印单据\\(@\\)测试员 "
                                    "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d") +
                     QRegularExpression::escape(QStringLiteral(" 配送返货，原因：") + stored) +
                     QLatin1Char('$'))
                     .match(log)
                     .hasMatch(),
                 qPrintable(log));
    }
    // The reason is joined to the old remark as it stands, so "易碎;" and "客户拒收" give "易碎;客户拒收".
    // Where there was no remark, the reason stands alone.
    QCOMPARE(column(withRemark, QStringLiteral("Remark")).toString(),
             QStringLiteral("易碎;") + stored);
    QCOMPARE(column(reprinted, QStringLiteral("Remark")).toString(), stored);
    QVERIFY(w->numberList->entries().isEmpty());
    QVERIFY(w->MemReason->toPlainText().isEmpty());
    // One refresh for the whole list, not one for each consignment.
    QCOMPARE(host->refreshes, 1);
}

// Returned goods must be free for either way out, so one goes to a second driver and the other to
// the counter. GoodsReturn is called without the window because only the state of the rows matters
// here.
void TestBackTrack::matchedAndCollectedAgain()
{
    const qint64 toDriver = dispatched();
    const qint64 toCounter = dispatched();
    QCOMPARE(GoodsReturn::returnGoods({toDriver, toCounter}, QStringLiteral("改日再送"),
                                      QStringLiteral("调度员"), kBranch)
                 .status,
             GoodsReturn::Result::Returned);

    // Another driver takes the first out again.
    QCOMPARE(Dispatch::matchCar({toDriver}, QStringLiteral("王师傅"), QStringLiteral("调度员"), {})
                 .status,
             Dispatch::MatchResult::Matched);
    QCOMPARE(column(toDriver, QStringLiteral("Motorman")).toString(), QStringLiteral("王师傅"));

    // The consignee fetches the second at the counter, and pays.
    DataSet goods;
    goods.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
    goods.open(QStringLiteral("select * from GoodsInfo where NumID = ?"), {toCounter});
    // The direction is changed in the open dataset, and that same dataset is handed to handOut, so
    // the row has to be in edit mode first.
    goods.edit();
    goods.setValue(QStringLiteral("FactDirection"), QStringLiteral("自提"));
    QCOMPARE(Delivery::handOut(Delivery::HandOut::Collect, goods, QStringLiteral("柜台"),
                               QStringLiteral("现金"), Delivery::signOffAsRead(goods))
                 .outcome,
             Delivery::Result::Done);
    // The return had set the count to 0 and cleared the mode. The handover at the counter writes
    // both anew, and the mode is what the refusal below names.
    QCOMPARE(column(toCounter, QStringLiteral("PrintCount")).toInt(), 1);
    QCOMPARE(column(toCounter, QStringLiteral("DeliverMode")).toString(), QStringLiteral("提货"));

    // Collected at the counter and paid: no driver brings it back now.
    const GoodsReturn::Result again = GoodsReturn::returnGoods({toCounter}, QStringLiteral("再退"),
                                                               QStringLiteral("调度员"), kBranch);
    QCOMPARE(again.status, GoodsReturn::Result::Refused);
    // Only the counter refusal is reported, although the handover also took a payment.
    QCOMPARE(again.refusedLines, QStringList{QString::number(toCounter) +
                                             QStringLiteral("--这票货是柜台提货，不能配送返货！")});
}

void TestBackTrack::refusals_data()
{
    // Each word is turned into a consignment by refusals(); a text that is no known state is typed
    // as a number.
    QTest::addColumn<QStringList>("list"); // "ok", a state of the table, or a number
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("messages"); // "#n" stands for the n-th number of the list
    QTest::addColumn<bool>("cleared");

    QTest::newRow("empty list") << QStringList{} << "拒收" << QStringList{"请输入编号！"} << false;
    QTest::newRow("no reason") << QStringList{"ok"} << "  " << QStringList{"请输入返货原因！"}
                               << false;
    // The one refusal here that clears the reason; the other rows must leave it as typed.
    QTest::newRow("unknown numbers only")
        << QStringList{"99991", "99992"} << "拒收" << QStringList{"没有找到匹配记录！"} << true;
    // One bad number holds back the whole list: the "ok" consignment beside it must not be
    // returned either, and only the bad one is named.
    QTest::newRow("not dispatched") << QStringList{"ok", "notprinted"} << "拒收"
                                    << QStringList{"#2--这票货还没有配送，不能返货！"} << false;
    QTest::newRow("collected at the counter")
        << QStringList{"counter"} << "拒收" << QStringList{"#1--这票货是柜台提货，不能配送返货！"}
        << false;
    QTest::newRow("paid") << QStringList{"paid", "ok"} << "拒收"
                          << QStringList{"#1--这票货已经收银，不能返货！"} << false;
    // Goods put on account count as paid here, with the same refusal as cash.
    QTest::newRow("on account") << QStringList{"onaccount"} << "拒收"
                                << QStringList{"#1--这票货已经收银，不能返货！"} << false;
    QTest::newRow("another branch's") << QStringList{"ok", "elsewhere"} << "拒收"
                                      << QStringList{"#2--这票货不是本分公司的记录！"} << false;
    // The confirmed consignment has a cashier as well, yet it gets a single line, the one about
    // the confirmation. Each refused number appears once, in the order typed.
    QTest::newRow("confirmed, and one paid")
        << QStringList{"ok", "confirmed", "paid"} << "拒收"
        << QStringList{"#2--这票货已经确收，不能返货！\n#3--这票货已经收银，不能返货！"} << false;
}

void TestBackTrack::refusals()
{
    QFETCH(QStringList, list);
    QFETCH(QString, reason);
    QFETCH(QStringList, messages);
    QFETCH(bool, cleared);

    QList<qint64> ids;
    for (const QString &entry : list) {
        qint64 id = 0;
        if (entry == QLatin1String("ok"))
            id = dispatched();
        else if (entry == QLatin1String("notprinted"))
            id = dispatched({{QStringLiteral("PrintCount"), 0}});
        else if (entry == QLatin1String("counter"))
            id = dispatched({{QStringLiteral("DeliverMode"), QStringLiteral("提货")}});
        else if (entry == QLatin1String("paid"))
            id = dispatched({{QStringLiteral("GetMoneyMan"), QStringLiteral("收银员->现金")}});
        else if (entry == QLatin1String("onaccount"))
            id = dispatched({{QStringLiteral("GetMoneyMan"), QStringLiteral("收银员->挂帐")}});
        else if (entry == QLatin1String("elsewhere"))
            id = dispatched({{QStringLiteral("Addr"), QStringLiteral("上海")}});
        else if (entry == QLatin1String("confirmed"))
            id = dispatched({{QStringLiteral("GetMoneyMan"), QStringLiteral("收银员->现金")},
                             {QStringLiteral("ConfirmMan"), QStringLiteral("会计")}});
        // An entry such as "99991" leaves id at 0, so the text itself is typed as the number. The
        // 0 is still kept in ids so that "#n" goes on matching the position in the list.
        w->numberList->appendNumber(id ? id : entry.toLongLong());
        ids << id;
    }
    w->MemReason->setPlainText(reason);
    click();

    QStringList expected;
    for (QString m : messages) {
        // "#2" becomes the second consignment's number. "#1" would also match the start of "#10",
        // so the lists must stay below ten entries.
        for (int i = 0; i < ids.size(); ++i)
            m.replace(QStringLiteral("#%1").arg(i + 1), QString::number(ids.at(i)));
        // Refusals by the rules contain "--"; their lines are separated by "\n\r" and the last one
        // ends with it too. Messages from the typing checks have no "--" and no line end.
        expected << m.replace(QStringLiteral("\n"), QStringLiteral("\n\r")) +
                        (m.contains(QStringLiteral("--")) ? QStringLiteral("\n\r") : QString());
    }
    // A list that passes the typing checks is asked about before the rules refuse it.
    if (expected.first().contains(QStringLiteral("--")))
        expected.prepend(question(int(ids.size())));
    // The order counts: the question comes first, then the refusal. An empty list, a missing
    // reason and numbers that match nothing are turned away without a question.
    QCOMPARE(f->dialogs().texts(), expected);
    QCOMPARE(f->dialogs().lastMessage().icon, DialogService::Icon::Information);
    if (expected.first().contains(QStringLiteral("--")))
        QCOMPARE(f->dialogs().lastMessage().caption, GoodsReturn::refusedCaption());
    QCOMPARE(w->MemReason->toPlainText(), cleared ? QString() : reason);
    // Nothing of the list was returned.
    for (const qint64 id : ids)
        if (id)
            QVERIFY(!column(id, QStringLiteral("FlowNote"))
                         .toString()
                         .contains(QStringLiteral("配送返货")));
    QCOMPARE(host->refreshes, 0);
}

// The rules have to judge the row as it is at the click, not as it was when the number was typed.
// The consignment is unpaid when it enters the list and paid before the button is pressed.
void TestBackTrack::refusedWhenPaidAfterTheListWasTyped()
{
    const qint64 id = dispatched();
    w->numberList->appendNumber(id);
    w->MemReason->setPlainText(QStringLiteral("拒收"));
    // The driver's money is taken at the counter meanwhile.
    QCOMPARE(Money::recordMoney({id}, Money::PayType::Cash, QStringLiteral("收银员")).status,
             Money::Result::Done);
    click();
    // The question and then the refusal, since the payment is noticed only after the answer.
    QCOMPARE(f->dialogs().texts().size(), 2);
    QVERIFY(f->dialogs().texts().last().startsWith(QString::number(id) +
                                                    QStringLiteral("--这票货已经收银")));
    // Driver and print count are both among the fields a return clears, so their old values show
    // that nothing was written.
    QCOMPARE(column(id, QStringLiteral("Motorman")).toString(), QStringLiteral("李师傅"));
    QCOMPARE(column(id, QStringLiteral("PrintCount")).toInt(), 1);
}

void TestBackTrack::failureIsShown()
{
    const qint64 id = dispatched();
    w->numberList->appendNumber(id);
    w->MemReason->setPlainText(QStringLiteral("拒收"));
    // With the table renamed, any statement on GoodsInfo fails, which stands in for a database
    // error during the return.
    Sql::exec(Database::main(), QStringLiteral("alter table GoodsInfo rename to GoodsInfoGone"));
    click();

    // The error is the only message: the failure comes before the question is asked, and no
    // success message follows it.
    QCOMPARE(f->dialogs().messages().size(), 1);
    QCOMPARE(f->dialogs().lastMessage().icon, DialogService::Icon::Critical);
    // The number and the reason survive the failure, so the user can try again without typing them
    // anew.
    QCOMPARE(w->numberList->entries(), QStringList{QString::number(id)});
    QCOMPARE(w->MemReason->toPlainText(), QStringLiteral("拒收"));
    QCOMPARE(host->refreshes, 0);
}

void TestBackTrack::answeredNoReturnsNothing()
{
    const qint64 one = dispatched();
    const qint64 two = dispatched();
    w->numberList->appendNumber(one);
    w->numberList->appendNumber(two);
    w->MemReason->setPlainText(QStringLiteral("拒收"));
    // The queued answer goes before the default Yes set in init, and it has to be queued before
    // the click because the question is answered as soon as it is shown.
    f->dialogs().queueAnswer(DialogService::Answer::No);
    click();

    // Only the question appears: answering No ends the matter without a further message.
    QCOMPARE(f->dialogs().texts(), QStringList{question(2)});
    for (const qint64 id : {one, two})
        QCOMPARE(column(id, QStringLiteral("PrintCount")).toInt(), 1);
    // The list and the reason stay for another try.
    QCOMPARE(w->numberList->entries().size(), 2);
    QCOMPARE(w->MemReason->toPlainText(), QStringLiteral("拒收"));
    QCOMPARE(host->refreshes, 0);
}

QTEST_MAIN(TestBackTrack)
#include "tst_backtrack_db.moc"
