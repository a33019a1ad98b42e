/*
 * Takes a consignment out of GoodsInfo with its reason on record, and builds the select statements
 * that read the deleted rows back from DeleteInfo. A deletion writes the log line through a
 * guarded change and then deletes the row, both inside one transaction, and the list is touched
 * only after the commit. The statements are only returned as text here; running them is left to
 * the caller.
 */
#include "Deletion.h"

#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Dialect.h"
#include "GuardedChange.h"
#include "Lifecycle.h"
#include "OperationLog.h"
#include "Public.h"
#include "Sql.h"

namespace Deletion
{

QString deleteCurrent(DataSet &goods, int userId, const QString &userName, const QString &reason)
{
    if (!HasRight(userId, QStringLiteral("DeleteRed")))
        throw DbError(QStringLiteral("你好！你还没有开通这个权限！"));
    if (reason.isEmpty())
        throw DbError(QStringLiteral("请填写删除原因！"));
    if (goods.state() != DataSet::Browse)
        goods.cancel();
    // Tested after the cancel, so that it judges the dataset as the cancel left it.
    if (!goods.isOpen() || goods.currentRow() < 0)
        throw DbError(QStringLiteral("没有要删除的记录。"));
    const int numId = goods.value(QStringLiteral("NumID")).toInt();

    const QSqlDatabase db = Database::main();
    Transaction t(db);
    const QString line = OperationLog::line(userName, ServerTimeText(), kAction + reason);
    GuardedChange::Change change(Lifecycle::Change::Delete);
    change.logLine = line;
    // The row must still be there, holding the line, when it goes: the copy
    // the database keeps of it then carries the reason.
    if (GuardedChange::apply({numId}, change, db).changed.isEmpty())
        throw DbError(
            QStringLiteral("要删除的记录已不存在（可能已被其他用户删除），请刷新后重试。"));
    // The database takes the row only with that line in its log, and copies
    // it into DeleteInfo in the same statement.
    Sql::exec(db, QStringLiteral("delete from GoodsInfo where NumID = ?"), {numId});
    t.commit();
    // Comes after the commit: if the delete or the commit throws, the list still shows the row.
    goods.remove(); // the list only: it does not write GoodsInfo
    return line;
}

QString logSql()
{
    return Dialect::of(Database::main())
        .limitRows(QStringLiteral("select * from DeleteInfo"), 1000);
}

QString searchSql(const Search &s)
{
    // Each non-empty piece is appended straight after "where NumID is not null", so it has to
    // bring its own leading "and".
    QString c;
    c += DateRangeCondition(s.inputFrom, s.inputTo, QStringLiteral("InputDate"));
    c += DateRangeCondition(s.arrivedFrom, s.arrivedTo, QStringLiteral("ArrivedDate"));
    c += DateRangeCondition(s.deliverFrom, s.deliverTo, QStringLiteral("DeliverDate"));
    c += DateRangeCondition(s.moneyFrom, s.moneyTo, QStringLiteral("GetMoneyDate"));
    c += TextCondition(s.waybill, QStringLiteral("Waybill"), s.exact);
    c += TextCondition(s.billId, QStringLiteral("BillID"), s.exact);
    c += TextCondition(s.consign, QStringLiteral("Consign"), s.exact);
    c += TextCondition(s.transit, QStringLiteral("Transit"), s.exact);
    c += TextCondition(s.scheduledFlight, QStringLiteral("ScheduledFlight"), s.exact);
    c += TextCondition(s.consigneeInfo, QStringLiteral("ConsigneeInfo"), s.exact);
    c += TextCondition(s.direction, QStringLiteral("Direction"), s.exact);
    c += TextCondition(s.factDirection, QStringLiteral("FactDirection"), s.exact);
    // With no box filled the caller gets an empty string to test for, not the whole log; logSql()
    // serves that case.
    if (c.isEmpty())
        return QString();
    return Dialect::of(Database::main())
        .limitRows(QStringLiteral("select * from DeleteInfo where NumID is not null") + c, 1000);
}

void purgeCurrent(DataSet &log)
{
    // Without a current row this quietly does nothing, where deleteCurrent() throws.
    if (!log.isOpen() || log.currentRow() < 0)
        return;
    log.remove();
}

} // namespace Deletion
