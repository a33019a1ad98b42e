/*
 * Writes the select statements for the reference lists, and stores and tests the suspensions of
 * agents. The statement functions only build text, which the caller runs; addresses and names go
 * into it through quoted(), whereas table and column names are fixed in the code. ofAddr()
 * supplies the shape shared by the lists of one branch. suspendAgent() checks its texts and hands
 * them to a stored procedure, and isSuspended() counts the matching rows in stopcompany.
 */
#include "ReferenceData.h"

#include "Database.h"
#include "DbError.h"
#include "Procedures.h"
#include "Sql.h"

namespace ReferenceData
{

namespace
{

// Table, column and order are inserted as they are and have to come from the code; only the
// address is quoted. Without \a order the database chooses the row order.
QString ofAddr(const QString &table, const QString &addrColumn, const QString &addr,
               const QString &order = {})
{
    QString sql =
        QStringLiteral("select * from %1 where %2 = %3").arg(table, addrColumn, quoted(addr));
    if (!order.isEmpty())
        sql += QStringLiteral(" order by ") + order;
    return sql;
}

} // namespace

QString pageSql(Page page, const QString &addr)
{
    switch (page) {
    case Page::Agents:
        return ofAddr(QStringLiteral("ConsignInfo"), QStringLiteral("Addr"), addr,
                      QStringLiteral("Company"));
    case Page::Carriers:
        return ofAddr(QStringLiteral("TransitInfo"), QStringLiteral("Addr"), addr,
                      QStringLiteral("Company"));
    case Page::TransferAgents:
        return ofAddr(QStringLiteral("GDConsignInfo"), QStringLiteral("Addr"), addr,
                      QStringLiteral("Company"));
    case Page::Employees:
        // Employees belong to no branch: every desk sees all of them.
        return QStringLiteral("select * from EmployInfo order by EName");
    case Page::Destinations:
        return ofAddr(QStringLiteral("DeliverMode"), QStringLiteral("Addr"), addr,
                      QStringLiteral("OrderID"));
    case Page::CompanyInfo:
        return ofAddr(QStringLiteral("ArrivedInfo"), QStringLiteral("Addr"), addr);
    }
    // Each page returns above; this is reached only by a value outside the enumeration and gives
    // an empty statement.
    return {};
}

QString agentsOfClerkSql(const QString &addr, const QString &principal)
{
    // The clerk's name is trimmed before quoting, so blanks around a typed or chosen name do not
    // make the list empty.
    return QStringLiteral("select * from ConsignInfo where Addr = %1 and Principal = %2 "
                          "order by Company")
        .arg(quoted(addr), quoted(principal.trimmed()));
}

QString allAgentNamesSql()
{
    return QStringLiteral("select Company from ConsignInfo");
}

QString destinationNamesSql(const QString &addr)
{
    return QStringLiteral("select DeliverName from DeliverMode where Addr = %1 order by OrderID")
        .arg(quoted(addr));
}

QString agentNamesSql(const QString &addr)
{
    return QStringLiteral("select Company from ConsignInfo where Addr = %1 order by Company")
        .arg(quoted(addr));
}

QString specialPricesSql(const QString &addr)
{
    return ofAddr(QStringLiteral("setother"), QStringLiteral("addr"), addr);
}

QString suspensionsSql(const QString &addr)
{
    return ofAddr(QStringLiteral("stopcompany"), QStringLiteral("addr"), addr);
}

QString accountCodesSql(const QString &addr)
{
    return ofAddr(QStringLiteral("curscode"), QStringLiteral("addr"), addr);
}

void suspendAgent(const QString &name, const QString &reason, const QString &addr)
{
    // Trimming comes before the checks: a name of blanks counts as empty, and outer blanks do not
    // use up the length. Exactly 100 characters pass, 101 are refused; an empty reason is
    // accepted.
    const QString n = name.trimmed();
    const QString r = reason.trimmed();
    if (n.isEmpty())
        throw DbError(QStringLiteral("代理不能为空！"));
    // A longer text would be cut by the procedure's parameters; the user
    // gets told instead of finding half a reason later.
    if (n.size() > kSuspensionTextMax)
        throw DbError(QStringLiteral("代理名称不能超过%1个字！").arg(kSuspensionTextMax));
    if (r.size() > kSuspensionTextMax)
        throw DbError(QStringLiteral("停用原因不能超过%1个字！").arg(kSuspensionTextMax));
    Procedures::addstop(Database::main(), n, r, addr.trimmed());
}

bool isSuspended(const QString &name, const QString &addr)
{
    // Counting gives one row in any case, so several suspensions are no special case. Name and
    // address are bound as given, without the trimming suspendAgent() does.
    return Sql::scalar(
               Database::main(),
               QStringLiteral("select count(*) from stopcompany where name = ? and addr = ?"),
               {name, addr})
               .toInt() > 0;
}

} // namespace ReferenceData
