#include "OperationLog.h"

#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Procedures.h"
#include "Public.h"
#include "Sql.h"

namespace OperationLog
{

QString line(const QString &userName, const QString &serverTime, const QString &action)
{
    return QStringLiteral("(@)") + userName + QLatin1Char(' ') + serverTime + action;
}

QString postWithLine(DataSet &goods, const QString &userName, const QString &action)
{
    const QVariant numId = goods.value(QStringLiteral("NumID"));
    if (DataSet::isNullValue(numId))
        throw DbError(QStringLiteral("没有当前记录，无法保存。"));
    const QSqlDatabase db = Database::main();
    Transaction t(db);
    const QString text = line(userName, ServerTimeText(), action);
    // The append is the database's own, so no other desk's line is lost; a
    // consignment deleted meanwhile has no log to append to. The line goes
    // first: a post that fails then leaves the row pending with nothing written.
    if (!Sql::scalar(db, QStringLiteral("select count(*) from GoodsInfo where NumID = ?"), {numId})
             .toInt())
        throw DbError(QStringLiteral("找不到匹配记录！"));
    Procedures::WriteInfo(db, numId.toInt(), text);
    if (goods.state() == DataSet::Edit || goods.state() == DataSet::Insert)
        goods.post();
    t.commit();
    return text;
}

} // namespace OperationLog
