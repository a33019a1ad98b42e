/*
 * Decides how the current consignment is painted, by trying rules from the most advanced stage
 * down to the least. rowValues() copies the needed fields out of a dataset, rowState() finds the
 * first rule that holds and writes its hint, and ruleColour() supplies the background. The tests
 * on payment and arrival go through Lifecycle. Nothing is kept between calls.
 */
#include "NavigationRules.h"

#include "Lifecycle.h"

#include "DataSet.h"
#include "Decimal.h"

namespace NavigationRules
{

namespace
{

const QString kNotArrived = QStringLiteral("未到");
const QString kNotified = QStringLiteral("已通知");

QString text(const DataSet &ds, int row, const char *field)
{
    const QVariant v = ds.value(row, ds.fieldIndex(QLatin1String(field)));
    return v.isNull() ? QString() : v.toString();
}

} // namespace

// The constants are in Windows order, blue-green-red, and are converted to red-green-blue:
// 0x00C78D7B becomes 0x7B8DC7. The last rule leaves the switch and takes the colour after it.
quint32 ruleColour(Rule rule)
{
    switch (rule) {
    case Rule::Settled:
        return Consignment::rgbFromWindowsColour(0x00C78D7Bu);
    case Rule::Confirmed:
        return Consignment::rgbFromWindowsColour(0x00CC9886u);
    case Rule::CashTaken:
        return Consignment::rgbFromWindowsColour(0x00D7AD9Fu);
    case Rule::Dispatched:
        return Consignment::rgbFromWindowsColour(0x00EAD5CEu);
    case Rule::ArrivedNotNotified:
        return Consignment::rgbFromWindowsColour(0x009ACFF3u);
    case Rule::ArrivedNotified:
        return Consignment::rgbFromWindowsColour(0x00C2E2F8u);
    case Rule::NotArrived:
        return Consignment::rgbFromWindowsColour(0x007DC2F0u);
    case Rule::OtherArrivedState:
        break;
    }
    return Consignment::rgbFromWindowsColour(0x0048A9EAu);
}

RowState rowState(const RowValues &v)
{
    RowState s;
    Lifecycle::Row life;
    life.settleAccountsMan = v.settleAccountsMan;
    life.confirmMan = v.confirmMan;
    life.getMoneyMan = v.getMoneyMan;
    life.arrivedState = v.arrivedState;
    life.matched = Lifecycle::isMatched(v.motorman);
    using Lifecycle::holds;
    using Lifecycle::State;
    // The order of the tests matters, since a consignment far along usually meets the earlier
    // conditions as well. One with both a confirmer and a cashier is shown as confirmed.
    if (holds(State::Settled, life)) {
        s.rule = Rule::Settled;
        s.hint = QStringLiteral("这票货物已经结帐，结帐员：") + v.settleAccountsMan;
    } else if (holds(State::Confirmed, life)) {
        s.rule = Rule::Confirmed;
        s.hint = QStringLiteral("这票货物财务已经确收，确收员：") + v.confirmMan;
    } else if (!holds(State::Unpaid, life)) {
        // Confirmed money was ruled out above, which is why the hint can say that finance has not
        // confirmed yet.
        s.rule = Rule::CashTaken;
        s.hint = QStringLiteral("这票货物已经收银，收银员：") + v.getMoneyMan +
                 QStringLiteral("，但财务还没有确收！");
    } else if (!v.deliverDate.isEmpty() && !v.printMan.isEmpty()) {
        // One colour, three hints: a matched driver wins over a transfer cost, so a row with both
        // names the driver.
        s.rule = Rule::Dispatched;
        // Decimal reads the cost the same way whether the backend gave a
        // number or decimal text, and an unreadable one counts as no cost.
        if (Lifecycle::isMatched(v.motorman))
            s.hint = QStringLiteral("这票货物已经送走，现在在司机：") + v.motorman +
                     QStringLiteral(" 车上！");
        else if (Decimal::fromVariant(v.transferCost).scaled() > 0)
            s.hint = QStringLiteral("这票货物已经中转，目的地是：") + v.factDirection +
                     QStringLiteral("！");
        else
            s.hint = QStringLiteral("这票货物已经打印提货单，但还没有配车！");
    } else if (holds(State::Arrived, life) && v.informState != kNotified) {
        // Any state other than the exact notified text counts as not notified, an empty one
        // included.
        s.rule = Rule::ArrivedNotNotified;
        s.hint = QStringLiteral("这票货物已经到达仓库，请尽快通知客户！");
    } else if (holds(State::Arrived, life)) {
        s.rule = Rule::ArrivedNotified;
        s.hint = QStringLiteral("这票货物已经到达仓库，并且已经通知客户！目的地是：") +
                 v.direction + QStringLiteral("！");
    } else if (v.arrivedState == kNotArrived) {
        s.rule = Rule::NotArrived;
        s.hint = QStringLiteral("这票货物还没有到达！");
    } else {
        // Shares its hint with the rule above; only the colour tells them apart.
        s.rule = Rule::OtherArrivedState;
        s.hint = QStringLiteral("这票货物还没有到达！");
    }
    s.background = ruleColour(s.rule);
    return s;
}

RowValues rowValues(const DataSet &ds, int row)
{
    RowValues v;
    v.settleAccountsMan = text(ds, row, "SettleAccountsMan");
    v.confirmMan = text(ds, row, "ConfirmMan");
    v.getMoneyMan = text(ds, row, "GetMoneyMan");
    v.deliverDate = text(ds, row, "DeliverDate");
    v.printMan = text(ds, row, "PrintMan");
    v.motorman = text(ds, row, "Motorman");
    // Kept as read rather than as text, leaving the conversion to rowState().
    v.transferCost = ds.value(row, ds.fieldIndex(QStringLiteral("TransferCost")));
    v.factDirection = text(ds, row, "FactDirection");
    v.arrivedState = text(ds, row, "ArrivedState");
    v.informState = text(ds, row, "InformState");
    v.direction = text(ds, row, "Direction");
    return v;
}

} // namespace NavigationRules
