#include "Reprint.h"

#include "DataSet.h"
#include "Database.h"
#include "Dialect.h"
#include "GuardedChange.h"
#include "Lifecycle.h"
#include "OperationLog.h"
#include "Public.h"

namespace Reprint
{

namespace
{

Lifecycle::Change changeOf(Caller caller)
{
    return caller == Caller::DeliveryDesk ? Lifecycle::Change::DeskReprint
                                          : Lifecycle::Change::Reprint;
}

// The refusal of the rule about \a state for \a caller.
QString ruleText(Caller caller, Lifecycle::State state)
{
    for (const Lifecycle::Rule &r : Lifecycle::definition(changeOf(caller)).rules)
        if (r.needs == state)
            return r.refusal;
    return {};
}

} // namespace

QString confirmedText()
{
    return ruleText(Caller::MainWindow, Lifecycle::State::Unconfirmed);
}

QString notDeliveredText(Caller caller)
{
    return ruleText(caller, Lifecycle::State::HandedOut);
}

QString tooManyText()
{
    return ruleText(Caller::MainWindow, Lifecycle::State::PrintsLeft);
}

QString refusal(const QString &confirmMan, int printCount, Caller caller)
{
    Lifecycle::Row row;
    row.confirmMan = confirmMan;
    row.printCount = printCount;
    return Lifecycle::refusal(changeOf(caller), row);
}

namespace
{

// The action names the count the reprint makes: head + count + tail.
QString actionHead()
{
    return Lifecycle::definition(Lifecycle::Change::Reprint).action +
           QStringLiteral("，本次打印是第 ");
}

const QString kActionTail = QStringLiteral(" 次;");

} // namespace

QString logLine(const QString &userName, const QString &serverTime, int newCount)
{
    return OperationLog::line(userName, serverTime,
                              actionHead() + QString::number(newCount) + kActionTail);
}

Result reprintCurrent(DataSet &goods, const QString &userName, Caller caller)
{
    Result result;
    if (goods.state() == DataSet::Edit || goods.state() == DataSet::Insert)
        goods.cancel();
    if (!goods.isOpen() || goods.isEmpty())
        return result;

    result.message = Lifecycle::refusal(changeOf(caller), Lifecycle::fromDataSet(goods));
    if (!result.message.isEmpty())
        return result;

    const qint64 numId = goods.value(QStringLiteral("NumID")).toLongLong();
    const QSqlDatabase db = goods.connectionName().isEmpty()
                                ? Database::main()
                                : QSqlDatabase::database(goods.connectionName(), false);
    const QString time = ServerTimeText();

    // The row shown may be stale: the database checks the limits again in the
    // statement that counts, and the log line names the count it makes there,
    // so two desks reprinting at once never slip past four or share a number.
    GuardedChange::Change change(changeOf(caller));
    change.setSql(QStringLiteral("PrintCount"), QStringLiteral("coalesce(PrintCount,0) + 1"));
    change.logSql = Dialect::of(db).concat(
        {QStringLiteral("?"), QStringLiteral("cast(coalesce(PrintCount,0) + 1 as varchar(10))"),
         QStringLiteral("?")});
    change.logParams = {OperationLog::line(userName, time, actionHead()), kActionTail};

    const GuardedChange::Outcome out = GuardedChange::apply({numId}, change, db);
    if (!out.missing.isEmpty()) {
        result.outcome = Result::Missing;
        return result;
    }
    if (out.changed.isEmpty()) {
        // The list keeps what it showed until it is refreshed.
        result.message = out.refusal;
        return result;
    }
    goods.reloadCurrent();
    result.outcome = Result::Printed;
    result.printCount = goods.value(QStringLiteral("PrintCount")).toInt();
    return result;
}

} // namespace Reprint
