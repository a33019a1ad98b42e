#include "Fixtures.h"

#include "BulkWrites.h"
#include "Database.h"
#include "Rights.h"
#include "Sql.h"

namespace Fixtures
{

int addConsignment(const QVariantHash &columns)
{
    const QSqlDatabase db = Database::main();
    QStringList names;
    QVariantList values;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        names << it.key();
        values << it.value();
    }
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    // A fixture stands a consignment in any state at once, as the demo data
    // does: past the rules the database keeps on new rows.
    BulkWrites bulk(db);
    Sql::exec(db,
              QStringLiteral("insert into GoodsInfo (%1) values (%2)")
                  .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
              values);
    return Sql::scalar(db, QStringLiteral("select max(NumID) from GoodsInfo")).toInt();
}

void pastRules(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    BulkWrites bulk(db);
    Sql::exec(db, sql, params);
}

int addUser(const QString &login, const QString &userName, const QString &addr,
            const QStringList &rights, const QString &level)
{
    const QSqlDatabase db = Database::main();
    Sql::exec(db,
              QStringLiteral("insert into UserInfo (LoginName, Department, Job, UserLevel, "
                             "UserName, Pw, Addr) values (?, '配送部', '文员', ?, ?, '', ?)"),
              {login, level, userName, addr});
    const int id =
        Sql::scalar(db, QStringLiteral("select max(NumID) from UserInfo where LoginName = ?"),
                    {login})
            .toInt();
    for (const QString &right : rights) {
        if (!Rights::isRightName(right))
            continue; // only the program's own names become part of a statement
        Sql::exec(db, QStringLiteral("update UserPower set %1 = 1 where NumID = ?").arg(right),
                  {id});
    }
    return id;
}

} // namespace Fixtures
