/*
 * Sends a list of dispatched consignments back to the warehouse through one guarded update, and
 * translates its outcome into a Result. The reason and the branch are checked first, so a list
 * that fails there never reaches the update.
 */
#include "GoodsReturn.h"

#include "Database.h"
#include "GuardedChange.h"
#include "Lifecycle.h"
#include "MoneyDesk.h"
#include "OperationLog.h"
#include "Public.h"

namespace GoodsReturn
{

QString noReasonText()
{
    return QStringLiteral("请输入返货原因！");
}

QString refusedCaption()
{
    return QStringLiteral("以下记录不符合返货要求(请把这些票剔除，否则不能返货！)：");
}

QString action(const QString &reason)
{
    return Lifecycle::definition(Lifecycle::Change::ReturnGoods).action + reason;
}

Result returnGoods(const QList<qint64> &ids, const QString &reason, const QString &userName,
                   const QString &addr, QSqlDatabase db)
{
    Result result;
    const QString why = reason.trimmed();
    if (why.isEmpty()) {
        result.status = Result::NoReason;
        return result;
    }
    if (!db.isValid())
        db = Database::main();
    // A typed list acts within the user's branch, as the money desks' lists do.
    const QStringList foreign = MoneyDesk::otherBranchLines(ids, addr, db);
    if (!foreign.isEmpty()) {
        result.status = Result::Refused;
        result.refusedLines = foreign;
        return result;
    }
    // Taken once, so that UpdateTime and the log line carry the same time.
    const QString now = ServerTimeText(db);

    // The kind decides which rows qualify and which columns may be written; apply() throws on a
    // column its definition does not list.
    GuardedChange::Change change(Lifecycle::Change::ReturnGoods);
    // The arrival stays: the goods are in the warehouse again, to be matched
    // or collected anew.
    for (const char *column :
         {"DeliverDate", "Motorman", "MatchCarDate", "PrintMan", "DeliverMode", "FactDirection"})
        change.setSql(QString::fromLatin1(column), QStringLiteral("null"));
    change.setSql(QStringLiteral("PrintCount"), QStringLiteral("0"))
        .set(QStringLiteral("UpdateTime"), now);
    change.logLine = OperationLog::line(userName, now, action(why));
    change.remark = why;
    // The branch is tested again within the update, because the check above ran before its
    // transaction.
    change.condition = QStringLiteral("Addr = ?");
    change.conditionParams = {addr};

    const GuardedChange::Outcome out = GuardedChange::apply(ids, change, db);
    if (out.complete()) {
        result.status = Result::Returned;
        result.changed = out.changed;
        result.logLine = change.logLine;
        return result;
    }
    // Incomplete with nothing refused is reported as no consignment found.
    if (out.refused.isEmpty()) {
        result.status = Result::NoneFound;
        return result;
    }
    result.status = Result::Refused;
    // apply() collects the refused numbers from its sorted list, so the lines come out ascending,
    // each as "12--why".
    for (const qint64 id : out.refused)
        result.refusedLines.append(QString::number(id) + QStringLiteral("--") +
                                   out.refusals.value(id));
    return result;
}

} // namespace GoodsReturn
