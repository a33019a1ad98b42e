/*
 * Checks how a consignment's fields decide the colour and hint of its row in the grid. The rules
 * form a ladder in which the first match wins: settled, confirmed, cash taken, dispatched, then
 * the arrival states. The main table starts from a record that meets every rule and clears one
 * field after another, so each step uncovers the next rule down. Further tests compare colour
 * constants with values written in Windows byte order and read the fields out of an in-memory
 * DataSet, so no database is needed.
 */
#include "DataSet.h"
#include "NavigationRules.h"

#include <QtTest>

using NavigationRules::RowValues;
using NavigationRules::Rule;

// Both types travel through QTest data columns, which needs them registered as metatypes at global
// scope.
Q_DECLARE_METATYPE(RowValues)
Q_DECLARE_METATYPE(NavigationRules::Rule)

namespace
{

// The rules compare these states as exact text, as the case with a space inside the word shows.
const QString kArrived = QStringLiteral("已到");
const QString kNotArrived = QStringLiteral("未到");
const QString kNotified = QStringLiteral("已通知");
const QString kNotNotified = QStringLiteral("未通知");

// A consignment that has gone all the way, from which each case takes away
// what it must not have.
RowValues everything()
{
    RowValues v;
    v.settleAccountsMan = QStringLiteral("结帐甲");
    v.confirmMan = QStringLiteral("确收乙");
    v.getMoneyMan = QStringLiteral("收银丙");
    v.deliverDate = QStringLiteral("2024-03-02 10:00:00");
    v.printMan = QStringLiteral("打单丁");
    v.motorman = QStringLiteral("司机戊");
    // A variant and not a plain number, since the cost may arrive as a double, as decimal text or
    // as null. The table tries all three.
    v.transferCost = 12.5;
    // Differs from direction on purpose: the transfer hint must name 天津 and the arrival hint 北京,
    // so mixing up the two fields would fail.
    v.factDirection = QStringLiteral("天津");
    v.arrivedState = kArrived;
    v.informState = kNotified;
    v.direction = QStringLiteral("北京");
    return v;
}

// Leaves the people, the delivery date and the transfer cost unset, so none of the rules above
// arrival can match.
RowValues arrival(const QString &arrived, const QString &informed)
{
    RowValues v;
    v.arrivedState = arrived;
    v.informState = informed;
    v.direction = QStringLiteral("北京");
    v.factDirection = QStringLiteral("天津");
    return v;
}

} // namespace

class TestNavigationRules : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void coloursFromWindowsOrder_data();
    void coloursFromWindowsOrder();
    void valuesFromDataSet();
};

void TestNavigationRules::rules_data()
{
    QTest::addColumn<RowValues>("values");
    QTest::addColumn<Rule>("rule");
    // The literals below carry a u suffix because QTest requires the streamed type to be exactly
    // the column's type.
    QTest::addColumn<quint32>("background");
    QTest::addColumn<QString>("hint");

    const QString notArrived = QStringLiteral("这票货物还没有到达！");

    // This one record is changed step by step and copied into each row, so the order of the
    // statements matters. Moving a row would change which fields are still set in it.
    RowValues v = everything();
    QTest::newRow("settled and confirmed: settled wins")
        << v << Rule::Settled << 0x7B8DC7u << QStringLiteral("这票货物已经结帐，结帐员：结帐甲");

    v.settleAccountsMan.clear();
    QTest::newRow("confirmed wins over cash")
        << v << Rule::Confirmed << 0x8698CCu
        << QStringLiteral("这票货物财务已经确收，确收员：确收乙");
    v.confirmMan.clear();
    QTest::newRow("cash taken wins over dispatch")
        << v << Rule::CashTaken << 0x9FADD7u
        << QStringLiteral("这票货物已经收银，收银员：收银丙，但财务还没有确收！");
    // Dispatch is now the highest rule left, and its hint has a ladder of its own: driver, then
    // transfer, then not yet assigned to a vehicle.
    v.getMoneyMan.clear();
    QTest::newRow("dispatched with a driver: driver wins over transfer")
        << v << Rule::Dispatched << 0xCED5EAu
        << QStringLiteral("这票货物已经送走，现在在司机：司机戊 车上！");
    v.motorman.clear();
    QTest::newRow("dispatched, transferred")
        << v << Rule::Dispatched << 0xCED5EAu
        << QStringLiteral("这票货物已经中转，目的地是：天津！");
    v.transferCost = QStringLiteral("0.5"); // decimal text, as PostgreSQL reads it
    QTest::newRow("transfer cost as decimal text")
        << v << Rule::Dispatched << 0xCED5EAu
        << QStringLiteral("这票货物已经中转，目的地是：天津！");
    // Zero, null and negative costs all mean no transfer. Only a cost above zero gives the
    // transfer hint, while rule and colour stay the same.
    v.transferCost = 0.0;
    QTest::newRow("dispatched, no transfer cost")
        << v << Rule::Dispatched << 0xCED5EAu
        << QStringLiteral("这票货物已经打印提货单，但还没有配车！");
    v.transferCost = QVariant();
    QTest::newRow("dispatched, null transfer cost")
        << v << Rule::Dispatched << 0xCED5EAu
        << QStringLiteral("这票货物已经打印提货单，但还没有配车！");
    v.transferCost = -3.0;
    QTest::newRow("dispatched, negative transfer cost")
        << v << Rule::Dispatched << 0xCED5EAu
        << QStringLiteral("这票货物已经打印提货单，但还没有配车！");

    // Starts again from the full record. The delivery date remains but the print man is gone, and
    // dispatch needs both, so the row falls through to its arrival state.
    v = everything();
    v.settleAccountsMan.clear();
    v.confirmMan.clear();
    v.getMoneyMan.clear();
    v.printMan.clear();
    QTest::newRow("delivered without print man falls through to arrival")
        << v << Rule::ArrivedNotified << 0xF8E2C2u
        << QStringLiteral("这票货物已经到达仓库，并且已经通知客户！目的地是：北京！");
    // The other half of that condition: print man present, delivery date missing.
    v.printMan = QStringLiteral("打单丁");
    v.deliverDate.clear();
    v.informState = kNotNotified;
    QTest::newRow("printed without delivery date falls through to arrival")
        << v << Rule::ArrivedNotNotified << 0xF3CF9Au
        << QStringLiteral("这票货物已经到达仓库，请尽快通知客户！");

    QTest::newRow("arrived, not notified")
        << arrival(kArrived, kNotNotified) << Rule::ArrivedNotNotified << 0xF3CF9Au
        << QStringLiteral("这票货物已经到达仓库，请尽快通知客户！");
    // An empty notify state counts as not notified, so the reminder to call the customer still
    // appears.
    QTest::newRow("arrived, notify state empty")
        << arrival(kArrived, QString()) << Rule::ArrivedNotNotified << 0xF3CF9Au
        << QStringLiteral("这票货物已经到达仓库，请尽快通知客户！");
    QTest::newRow("arrived, notified")
        << arrival(kArrived, kNotified) << Rule::ArrivedNotified << 0xF8E2C2u
        << QStringLiteral("这票货物已经到达仓库，并且已经通知客户！目的地是：北京！");
    QTest::newRow("not arrived") << arrival(kNotArrived, kNotNotified) << Rule::NotArrived
                                 << 0xF0C27Du << notArrived;
    QTest::newRow("not arrived although notified")
        << arrival(kNotArrived, kNotified) << Rule::NotArrived << 0xF0C27Du << notArrived;
    // An empty or unknown arrival state shares the hint of 未到 but has its own rule and colour, so
    // the hint alone cannot tell them apart.
    QTest::newRow("empty arrival state")
        << arrival(QString(), QString()) << Rule::OtherArrivedState << 0xEAA948u << notArrived;
    QTest::newRow("unknown arrival state") << arrival(QStringLiteral("已 到"), kNotified)
                                           << Rule::OtherArrivedState << 0xEAA948u << notArrived;
    QTest::newRow("nothing at all")
        << RowValues{} << Rule::OtherArrivedState << 0xEAA948u << notArrived;

    RowValues blank = arrival(kNotArrived, QString());
    // The name is tested for being empty without trimming, so one space is enough to make the row
    // settled, and the hint ends with that space.
    blank.settleAccountsMan = QStringLiteral(" ");
    QTest::newRow("a blank settler is a settler")
        << blank << Rule::Settled << 0x7B8DC7u << QStringLiteral("这票货物已经结帐，结帐员： ");
}

void TestNavigationRules::rules()
{
    QFETCH(RowValues, values);
    QFETCH(Rule, rule);
    QFETCH(quint32, background);
    QFETCH(QString, hint);
    const NavigationRules::RowState s = NavigationRules::rowState(values);
    QCOMPARE(s.rule, rule);
    // Compared as hexadecimal text so that a failure shows readable colour digits.
    QCOMPARE(QString::number(s.background, 16), QString::number(background, 16));
    QCOMPARE(s.hint, hint);
    // The colour looked up by rule must agree with the one rowState returned, so the two cannot
    // drift apart.
    QCOMPARE(NavigationRules::ruleColour(rule), background);
}

void TestNavigationRules::coloursFromWindowsOrder_data()
{
    QTest::addColumn<quint32>("actual");
    QTest::addColumn<quint32>("expected");
    // Windows writes colours as blue, green, red, and the constants hold red, green, blue. This
    // value reads the same both ways, so only the next two rows would reveal a missed swap: F2 E4
    // DB becomes DB E4 F2.
    QTest::newRow("current row font $00260B26") << NavigationRules::kCurrentRowText << 0x260B26u;
    QTest::newRow("grid $00F2E4DB") << NavigationRules::kGridColour << 0xDBE4F2u;
    QTest::newRow("totals $00E8CFBD") << NavigationRules::kTotalsColour << 0xBDCFE8u;
}

void TestNavigationRules::coloursFromWindowsOrder()
{
    QFETCH(quint32, actual);
    QFETCH(quint32, expected);
    QCOMPARE(actual, expected);
}

void TestNavigationRules::valuesFromDataSet()
{
    DataSet ds;
    // The set has no settler, confirmer, cashier or driver column, and informstate is in lower
    // case although it is written and read as InformState.
    ds.createInMemory({{QStringLiteral("NumID"), QMetaType::Int},
                       {QStringLiteral("ArrivedState"), QMetaType::QString},
                       {QStringLiteral("informstate"), QMetaType::QString},
                       {QStringLiteral("Direction"), QMetaType::QString},
                       {QStringLiteral("DeliverDate"), QMetaType::QString},
                       {QStringLiteral("PrintMan"), QMetaType::QString},
                       {QStringLiteral("TransferCost"), QMetaType::Double},
                       {QStringLiteral("FactDirection"), QMetaType::QString}});
    ds.append();
    ds.setValue(QStringLiteral("ArrivedState"), kArrived);
    ds.setValue(QStringLiteral("InformState"), kNotified);
    ds.setValue(QStringLiteral("Direction"), QStringLiteral("上海"));
    ds.post();
    // The second row is dispatched with a transfer cost and has no arrival state, so reading the
    // wrong row would give a different hint.
    ds.append();
    ds.setValue(QStringLiteral("DeliverDate"), QStringLiteral("2024-03-02 10:00:00"));
    ds.setValue(QStringLiteral("PrintMan"), QStringLiteral("打单丁"));
    ds.setValue(QStringLiteral("TransferCost"), 7.5);
    ds.setValue(QStringLiteral("FactDirection"), QStringLiteral("天津"));
    ds.post();

    // Field names without regard to case; fields the set lacks read empty.
    const RowValues first = NavigationRules::rowValues(ds, 0);
    QCOMPARE(first.informState, kNotified);
    QVERIFY(first.settleAccountsMan.isEmpty());
    QCOMPARE(NavigationRules::rowState(first).hint,
             QStringLiteral("这票货物已经到达仓库，并且已经通知客户！目的地是：上海！"));
    QCOMPARE(NavigationRules::rowState(NavigationRules::rowValues(ds, 1)).hint,
             QStringLiteral("这票货物已经中转，目的地是：天津！"));
    // A pending edit of the row counts, as it is what the grid shows.
    ds.moveTo(0);
    // Not posted, so the stored row still says 已到 while the edit says 未到. The rule must follow the
    // edit.
    ds.setValue(QStringLiteral("ArrivedState"), kNotArrived);
    QCOMPARE(NavigationRules::rowState(NavigationRules::rowValues(ds, 0)).rule, Rule::NotArrived);
}

QTEST_GUILESS_MAIN(TestNavigationRules)
#include "tst_navigationrules.moc"
