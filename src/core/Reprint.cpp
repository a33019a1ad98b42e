#include "Reprint.h"

#include "OperationLog.h"

#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Public.h"
#include "Sql.h"

namespace Reprint
{

QString confirmedText()
{
    return QStringLiteral("这票货物已经确收，不能再打印！");
}

QString notDeliveredText(Caller caller)
{
    return caller == Caller::DeliveryDesk ? QStringLiteral("这票货物还没有配送，不能打印！")
                                          : QStringLiteral("这票货物还没有配送，不能重打印！");
}

QString tooManyText()
{
    return QStringLiteral("这票货物已经打印了4次，不能再打印！");
}

QString refusal(const QString &confirmMan, int printCount, Caller caller)
{
    // A count below 0 can only come from a hand-edited row; like 0 it means
    // the note has never been printed at delivery or pick-up.
    if (caller == Caller::DeliveryDesk && printCount <= 0)
        return notDeliveredText(caller);
    if (!confirmMan.isEmpty())
        return confirmedText();
    if (printCount <= 0)
        return notDeliveredText(caller);
    if (printCount >= kMaxPrints)
        return tooManyText();
    return {};
}

QString logLine(const QString &userName, const QString &serverTime, int newCount)
{
    return OperationLog::line(userName, serverTime,
                              QStringLiteral(" 重打印单据，本次打印是第 ") +
                                  QString::number(newCount) + QStringLiteral(" 次;"));
}

Result reprintCurrent(DataSet &goods, const QString &userName, Caller caller)
{
    Result result;
    if (goods.state() == DataSet::Edit || goods.state() == DataSet::Insert)
        goods.cancel();
    if (!goods.isOpen() || goods.isEmpty())
        return result;

    result.message = refusal(goods.text(QStringLiteral("ConfirmMan")),
                             goods.value(QStringLiteral("PrintCount")).toInt(), caller);
    if (!result.message.isEmpty())
        return result;

    const QVariant numId = goods.value(QStringLiteral("NumID"));
    const QString time = ServerTimeText();
    const QSqlDatabase db = Database::main();

    Transaction t(db);
    // The row shown may be stale: the database checks the limits again in the
    // same statement that counts, so a second desk can never slip past them.
    QSqlQuery q = Sql::exec(db,
                            QStringLiteral("update GoodsInfo set PrintCount = PrintCount + 1 "
                                           "where NumID = ? and PrintCount between 1 and 3 "
                                           "and coalesce(ConfirmMan,'') = '' returning PrintCount"),
                            {numId});
    if (!q.next()) {
        q.finish();
        QSqlQuery now = Sql::exec(
            db, QStringLiteral("select ConfirmMan, PrintCount from GoodsInfo where NumID = ?"),
            {numId});
        if (!now.next()) {
            result.outcome = Result::Missing;
            result.message.clear();
            return result;
        }
        result.message = refusal(now.value(0).toString(), now.value(1).toInt(), caller);
        if (result.message.isEmpty()) // changed again in between: the limits decide
            result.message = tooManyText();
        return result;
    }
    const int newCount = q.value(0).toInt();
    q.finish();

    // The count without its log line would be a print nobody can account
    // for, so both are written or neither.
    if (!WriteFlowNote(numId.toInt(), logLine(userName, time, newCount)))
        throw DbError(QStringLiteral("无法写入操作记录，本次重打印没有记录。"));
    // Posting inside the transaction writes the value the database already
    // holds (the row is locked by the update) and brings the row back as stored.
    try {
        goods.setValue(QStringLiteral("PrintCount"), newCount);
        goods.post();
        t.commit();
    } catch (...) {
        goods.cancel();
        throw;
    }

    result.outcome = Result::Printed;
    result.printCount = newCount;
    result.message.clear();
    return result;
}

} // namespace Reprint
