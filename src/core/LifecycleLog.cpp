#include "LifecycleLog.h"

#include "FlowTrack.h"

namespace Lifecycle
{

namespace
{

// Every change of the table; ReturnGoods is the last of the enumeration.
QList<Change> allChanges()
{
    QList<Change> out;
    for (int c = 0; c <= int(Change::ReturnGoods); ++c)
        out.append(Change(c));
    return out;
}

// The delivery desk writes a collection whose fields the clerk changed as
// "打印单据、收银…" rather than the table's "打印单据并收银"; without this
// form it would read as a dispatch, which pays nothing.
const QString &collectWithChanges()
{
    static const QString head = QStringLiteral("打印单据、收银");
    return head;
}

} // namespace

QList<Change> changesOfAction(const QString &action)
{
    const QString text = action.trimmed();
    if (text.isEmpty())
        return {};
    if (text.startsWith(collectWithChanges()))
        return {Change::Collect};
    // The longest action the line begins with: "打印单据并收银" is a
    // collection, "打印单据" alone a dispatch; changes written with the same
    // words (a notification of an open or a confirmed consignment) are all
    // candidates.
    qsizetype best = 0;
    QList<Change> found;
    for (const Change c : allChanges()) {
        const QString head = definition(c).action.trimmed();
        if (head.isEmpty() || !text.startsWith(head) || head.size() < best)
            continue;
        if (head.size() > best) {
            best = head.size();
            found.clear();
        }
        found.append(c);
    }
    return found;
}

void apply(Change change, Row &row, const QString &action)
{
    switch (change) {
    case Change::Arrive:
        row.arrivedState = QStringLiteral("已到");
        break;
    case Change::UndoArrival:
        row.arrivedState = QStringLiteral("未到");
        break;
    case Change::MatchCar:
        row.matched = true;
        row.deliverMode = QStringLiteral("送货");
        break;
    case Change::Collect:
        row.printCount = 1;
        row.getMoneyMan = QStringLiteral("->现金");
        row.deliverMode = QStringLiteral("提货");
        break;
    case Change::Dispatch:
        row.printCount = 1;
        break;
    case Change::Reprint:
    case Change::DeskReprint:
        ++row.printCount;
        break;
    case Change::CashVoid:
        // The hand-out and its money are undone: collected anew later.
        row.printCount = 0;
        row.getMoneyMan.clear();
        row.matched = false;
        row.deliverMode.clear();
        break;
    case Change::ReturnGoods:
        // Brought back undelivered: in the warehouse again, to be handed out anew.
        row.printCount = 0;
        row.matched = false;
        row.deliverMode.clear();
        break;
    case Change::SignOff:
        row.singleMan = QStringLiteral("-");
        break;
    case Change::RecordMoney:
        row.getMoneyMan = action.contains(QStringLiteral("挂帐")) ? QStringLiteral("->挂帐")
                                                                  : QStringLiteral("->现金");
        break;
    case Change::Confirm:
        row.confirmMan = QStringLiteral("-");
        break;
    case Change::UndoConfirm:
        row.confirmMan.clear();
        break;
    case Change::Settle:
        row.settleAccountsMan = QStringLiteral("-");
        if (row.confirmMan.isEmpty())
            row.confirmMan = QStringLiteral("-");
        break;
    case Change::UndoSettle:
        row.settleAccountsMan.clear();
        break;
    case Change::Notify:
    case Change::NotifySignOff:
    case Change::DeskSave:
    case Change::DeskSaveSignOff:
    case Change::SignatorySave:
    case Change::Delete:
        break;
    }
}

Replay replay(const QString &flowNote)
{
    Replay out;
    out.row.arrivedState = QStringLiteral("未到");
    const QList<FlowTrack::LogEntry> lines = FlowTrack::parseLog(flowNote);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &action = lines.at(i).action;
        const QList<Change> candidates = changesOfAction(action);
        if (candidates.isEmpty())
            continue;
        ++out.changes;
        // The line is legal when one of the changes written with its words
        // was allowed in the state the lines before it left.
        const Change *allowed = nullptr;
        for (const Change &c : candidates)
            if (allows(c, out.row)) {
                allowed = &c;
                break;
            }
        if (!allowed) {
            out.faultLine = int(i) + 1;
            out.faultText = action.trimmed();
            out.refusal = refusal(candidates.first(), out.row);
            return out;
        }
        apply(*allowed, out.row, action);
    }
    return out;
}

} // namespace Lifecycle
