/*
 * Builds consignment logs as plain strings and checks what Lifecycle makes of them, without a
 * database. The small helpers each return one log line, mostly with the text functions the program
 * itself uses, and a test life is their concatenation. Lifecycle::replay walks such a log and
 * reports the first change that the state reached so far did not allow, with the row it arrived
 * at. The second test looks one step lower, at how a single action text is mapped to the changes
 * it may stand for.
 */
#include "Delivery.h"
#include "Dispatch.h"
#include "GoodsReturn.h"
#include "Lifecycle.h"
#include "LifecycleLog.h"
#include "OperationLog.h"
#include "Reprint.h"

#include <QtTest>

using Lifecycle::Change;

// A consignment's log replayed through the table of its life: every life
// the program can write passes, whatever undoes a hand-out between two of
// them; every change its state did not allow then is found on its line.
class TestLifecycleLog : public QObject
{
    Q_OBJECT

private slots:
    void replay_data();
    void replay();
    void actionsAreToldApart_data();
    void actionsAreToldApart();
};

namespace
{

// The lines as the program's own writers make them.
QString line(const QString &action, const QString &user = QStringLiteral("负载1-001"))
{
    // Lines made here share one fixed time by default, so their sequence in a life is given by
    // their position in the string, not by the clock.
    return OperationLog::line(user, QStringLiteral("2026-12-01 10:00:00"), action);
}
QString table(Change c)
{
    // For changes whose logged text is the table's action alone, with nothing appended.
    return line(Lifecycle::definition(c).action);
}
// An entry line is no change but still counts as a line, so lives that begin with it have their
// fault line one higher.
const QString kEntry = QStringLiteral("(@)录入员 2026-12-01 09:00:00 录入传真");
QString arrive()
{
    return table(Change::Arrive);
}
QString collect()
{
    return line(Delivery::collectLogText({}));
}
QString collectChanged()
{
    return line(Delivery::collectLogText(QStringLiteral("件数：3-->2")));
}
QString dispatch(bool driver = false)
{
    // The flag picks the wording for a dispatch with or without a driver; a replay must take both
    // for the same change.
    return line(Delivery::dispatchLogText({}, driver));
}
QString voidCash()
{
    return line(Dispatch::cancellationAction(QStringLiteral("客户改期提货")));
}
QString returned()
{
    return line(GoodsReturn::action(QStringLiteral("收货人不在")));
}
QString match()
{
    return line(Dispatch::matchCarAction(QStringLiteral("司机1")));
}
QString reprint(int n)
{
    // Reprint::logLine makes the complete line, user and time included, so it is not wrapped in
    // line(). The number n is the print it claims to be, which starts at 2 in a legal life because
    // the dispatch made the first.
    return Reprint::logLine(QStringLiteral("收银员"), QStringLiteral("2026-12-01 11:00:00"), n);
}
QString money(const QString &how)
{
    // The way of payment follows the table's action in brackets, so the logged text is longer than
    // the action it must be recognised by.
    return line(Lifecycle::definition(Change::RecordMoney).action + QLatin1Char('(') + how +
                QLatin1Char(')'));
}

QList<int> ints(const QList<Change> &changes)
{
    // The order is kept, so the comparison in actionsAreToldApart also fixes the order in which
    // changesOfAction names its candidates.
    QList<int> out;
    for (const Change c : changes)
        out.append(int(c));
    return out;
}

} // namespace

void TestLifecycleLog::replay_data()
{
    QTest::addColumn<QString>("log");
    // Lines are counted from 1, which leaves 0 free for no fault.
    QTest::addColumn<int>("faultLine"); // 0: a legal life
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("printCount");

    const QString printed = QStringLiteral("这票货已经打印过，不能提货！");
    // Legal lives.
    QTest::newRow("collected once") << kEntry + arrive() + collect() << 0 << QString() << 1;
    // The count goes 1, 0, 1: the void must take the print back, or the second collection would be
    // refused as already printed.
    QTest::newRow("collected, cash voided, collected again")
        << kEntry + arrive() + collect() + voidCash() + collect() << 0 << QString() << 1;
    // Bringing the goods back undoes the dispatch's print in the same way, so the later collection
    // ends at 1 and not 2.
    QTest::newRow("dispatched, brought back, collected")
        << kEntry + arrive() + match() + dispatch(true) + returned() + collect() << 0 << QString()
        << 1;
    QTest::newRow("dispatched, brought back, dispatched again")
        << kEntry + arrive() + dispatch() + returned() + dispatch() << 0 << QString() << 1;
    // The dispatch is the first print and the reprints bring the count to 4, the highest allowed.
    QTest::newRow("printed four times") << arrive() + dispatch() + reprint(2) + reprint(3) + reprint(4)
                                        << 0 << QString() << 4;
    QTest::newRow("on account, settled")
        << arrive() + dispatch() + money(QStringLiteral("挂帐")) +
               line(Lifecycle::definition(Change::Settle).action + QStringLiteral("JZ1"))
        << 0 << QString() << 1;
    // The notification's text fits both Notify and NotifySignOff, so after the confirmation the
    // replay has to accept it as the second.
    QTest::newRow("told after confirmation: sign-off texts only")
        << arrive() + collect() + table(Change::Confirm) + line(Delivery::notifyLogText({}))
        << 0 << QString() << 1;
    // If the old words for a counter collection were taken for a change, the real collection at
    // the end would be refused as a second one.
    QTest::newRow("an older program's words change nothing")
        << kEntry + QStringLiteral("(@)客服员 2026-12-01 10:00:00 通知收货人(@)收银员 "
                                   "2026-12-01 10:00:00 柜台提货") +
               arrive() + collect()
        << 0 << QString() << 1;
    QTest::newRow("the generator's returned dispatch, then collected")
        << kEntry +
               QStringLiteral("(@)调度员 2026-12-01 10:00:00 配车，司机是：王师傅(@)调度员 "
                              "2026-12-01 10:00:00 打印单据(@)调度员 2026-12-01 10:00:00 "
                              "配送返货，原因：收货人不在") +
               collect()
        << 0 << QString() << 1;

    // Illegal lives: the first change its state refused, by line.
    QTest::newRow("collected twice") << kEntry + arrive() + collect() + collect() << 4 << printed
                                     << 1;
    QTest::newRow("collected, voided, collected twice")
        << arrive() + collect() + voidCash() + collect() + collect() << 5 << printed << 1;
    QTest::newRow("dispatched after a collection")
        << arrive() + collect() + dispatch() << 3
        << QStringLiteral("这票货已经打印过了，不能再配送！") << 1;
    QTest::newRow("collected after a dispatch")
        << arrive() + dispatch(true) + collect() << 3 << printed << 1;
    // A collection logged with changed fields counts as a payment just like a plain one, which is
    // why the money line is refused.
    QTest::newRow("collected with changes, then paid again")
        << arrive() + collectChanged() + money(QStringLiteral("现金")) << 3
        << QStringLiteral("这票货已经收银，不能再次收银！") << 1;
    QTest::newRow("a counter collection brought back")
        << arrive() + collect() + returned() << 3
        << QStringLiteral("这票货是柜台提货，不能配送返货！") << 1;
    QTest::newRow("cash voided after confirmation")
        << arrive() + collect() + table(Change::Confirm) + voidCash() << 4
        << QStringLiteral("这票货已经确收，不能作废收银！") << 1;
    QTest::newRow("reprinted before any print")
        << arrive() + reprint(1) << 2 << QStringLiteral("这票货物还没有配送，不能重打印！") << 0;
    QTest::newRow("printed a fifth time")
        << dispatch() + reprint(2) + reprint(3) + reprint(4) + reprint(5) << 5
        << QStringLiteral("这票货物已经打印了4次，不能再打印！") << 4;
    // A dispatch alone brings no money, unlike a collection, so the confirmation has nothing to
    // rest on.
    QTest::newRow("confirmed without money")
        << arrive() + dispatch() + table(Change::Confirm) << 3
        << QStringLiteral("这票货还没有收银（或是挂帐），不能确收！") << 1;
}

void TestLifecycleLog::replay()
{
    QFETCH(QString, log);
    QFETCH(int, faultLine);
    QFETCH(QString, refusal);
    QFETCH(int, printCount);
    const Lifecycle::Replay r = Lifecycle::replay(log);
    QCOMPARE(r.faultLine, faultLine);
    QCOMPARE(r.legal(), faultLine == 0);
    QCOMPARE(r.refusal, refusal);
    // In each illegal life the fault is on the last line, so this is the count just before the
    // refused change; how a replay treats lines after a fault is not covered.
    QCOMPARE(r.row.printCount, printCount);
    if (faultLine > 0)
        QVERIFY(!r.faultText.isEmpty());
}

void TestLifecycleLog::actionsAreToldApart_data()
{
    // The action alone, without the user and time that line() puts around it.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<int>>("changes");
    QTest::newRow("collection") << Delivery::collectLogText({}) << ints({Change::Collect});
    QTest::newRow("collection with changes")
        << Delivery::collectLogText(QStringLiteral("x")) << ints({Change::Collect});
    QTest::newRow("dispatch with a driver")
        << Delivery::dispatchLogText(QStringLiteral("x"), true) << ints({Change::Dispatch});
    // The words for a reprint contain those for printing a document, so a plain substring search
    // would also report a dispatch.
    QTest::newRow("reprint is no dispatch")
        << QStringLiteral(" 重打印单据，本次打印是第 2 次;")
        << ints({Change::Reprint, Change::DeskReprint});
    // One text, two candidates: the words cannot tell them apart, only the state of the
    // consignment can.
    QTest::newRow("notification, open or confirmed")
        << Delivery::notifyLogText({}) << ints({Change::Notify, Change::NotifySignOff});
    QTest::newRow("the entry is no change") << QStringLiteral(" 录入传真") << ints({});
    QTest::newRow("empty") << QString() << ints({});
}

void TestLifecycleLog::actionsAreToldApart()
{
    QFETCH(QString, action);
    QFETCH(QList<int>, changes);
    QCOMPARE(ints(Lifecycle::changesOfAction(action)), changes);
}

QTEST_GUILESS_MAIN(TestLifecycleLog)
#include "tst_lifecyclelog.moc"
