#include "UserManagement.h"

#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "LoginInfo.h"
#include "ServerRoles.h"
#include "Sql.h"
#include "UserAccounts.h"

namespace UserManagement
{

namespace
{

// The users a non-Super administrator may write: his branch, below Super.
const QString kUserGuard = QStringLiteral("Addr = ? and coalesce(UserLevel, '') <> 'Super'");
constexpr int kUserNameMax = 96;

} // namespace

Actor currentActor()
{
    Actor a;
    a.addr = CurrentUser::branch();
    a.super = isSuper(CurrentUser::level());
    return a;
}

QStringList levels(const Actor &actor)
{
    QStringList l = {kSuper, QStringLiteral("Administrators"), QStringLiteral("Users"),
                     QStringLiteral("Guest")};
    if (!actor.super)
        l.removeAll(kSuper);
    return l;
}

QStringList branches(const Actor &actor)
{
    if (!actor.super)
        return {actor.addr};
    QSqlQuery q =
        Sql::exec(Database::main(), QStringLiteral("select depname from depart order by ID"));
    QStringList out;
    while (q.next())
        out.append(q.value(0).toString());
    return out;
}

void openUsers(DataSet &users, const Actor &actor, std::function<QString()> typedPassword)
{
    users.close();
    users.setBaseTable(QStringLiteral("UserInfo"), QStringLiteral("NumID"));
    // The password column stays in the database: the window never sees it.
    const QString columns = QStringLiteral(
        "select NumID, LoginName, Department, Addr, Job, UserName, UserLevel from UserInfo");
    if (actor.super) {
        users.setSql(columns + QStringLiteral(" order by NumID"));
        users.setWriteGuard(QString());
    } else {
        // The statement is re-run by a refresh without parameters: the
        // branch goes in as a quoted literal.
        users.setSql(columns +
                     QStringLiteral(" where Addr = %1 order by NumID").arg(quoted(actor.addr)));
        users.setWriteGuard(kUserGuard, {actor.addr});
    }
    // A desk's server role may not read the password column back.
    users.setReturnedColumns({QStringLiteral("NumID"), QStringLiteral("LoginName"),
                              QStringLiteral("Department"), QStringLiteral("Addr"),
                              QStringLiteral("Job"), QStringLiteral("UserName"),
                              QStringLiteral("UserLevel")});
    users.setWriteCheck([typedPassword](const QVariant &key) {
        const QSqlDatabase db = Database::main();
        // Two users of one login name would make the login ambiguous.
        if (Sql::scalar(db,
                        QStringLiteral("select count(*) from UserInfo where LoginName = "
                                       "(select LoginName from UserInfo where NumID = ?)"),
                        {key})
                .toInt() > 1)
            throw DbError(QStringLiteral("登陆名称已经有人使用，请换一个！"));
        const QString pw = typedPassword ? typedPassword() : QString();
        if (!pw.isEmpty())
            UserAccounts::changePassword(key.toInt(), pw);
    });
    users.open();
}

QString rowProblem(const DataSet &users, const Actor &actor, const QString &typedPassword)
{
    const bool isNew = users.state() == DataSet::Insert;
    for (const char *f : {"LoginName", "Addr", "Department", "Job", "UserName"})
        if (users.text(QLatin1String(f)).isEmpty())
            return QStringLiteral("请填写完整信息！");
    if (isNew && typedPassword.isEmpty())
        return QStringLiteral("请填写完整信息！");
    if (users.text(QStringLiteral("LoginName")).trimmed().isEmpty())
        return QStringLiteral("登陆名称不能只有空格！");
    const struct {
        const char *field;
        const char *label;
    } texts[] = {{"LoginName", "登陆名称"},
                 {"Department", "部门"},
                 {"Job", "职位"},
                 {"UserName", "姓名"},
                 {"Addr", "地址"}};
    for (const auto &t : texts)
        if (users.text(QLatin1String(t.field)).size() > 100)
            return QStringLiteral("%1最多100个字符！").arg(QString::fromUtf8(t.label));
    // The name is written with the way of payment after it ("->现金") where
    // a cashier takes money, in a column of 100.
    if (users.text(QStringLiteral("UserName")).size() > kUserNameMax)
        return QStringLiteral("姓名最多%1个字符（收银时姓名后还要记下收款方式）！").arg(kUserNameMax);
    const QString level = users.text(QStringLiteral("UserLevel"));
    if (!level.isEmpty() && !levels(actor).contains(level))
        return QStringLiteral("您不能设置这个用户级别！");
    if (!actor.super && users.text(QStringLiteral("Addr")) != actor.addr)
        return QStringLiteral("您只能设置本部门的用户！");
    // A user's server role is named after the login: the server keeps 63 bytes of it.
    const QSqlDatabase db = Database::main();
    if (ServerRoles::active(db) &&
        !ServerRoles::fits(users.text(QStringLiteral("LoginName")), db.databaseName()))
        return QStringLiteral("登陆名称太长：服务器上的用户名（登陆名称@数据库）最多%1个字节！")
            .arg(ServerRoles::kMaxRoleBytes);
    // Told before the write; the unique index on login names still decides
    // between two desks saving the same name at once.
    const QVariant key = users.value(QStringLiteral("NumID"));
    if (Sql::scalar(
            Database::main(),
            QStringLiteral("select count(*) from UserInfo where LoginName = ? and NumID <> ?"),
            {users.text(QStringLiteral("LoginName")),
             isNew || DataSet::isNullValue(key) ? -1 : key})
            .toInt() > 0)
        return QStringLiteral("登陆名称已经有人使用，请换一个！");
    return QString();
}

void openRights(DataSet &rights, const Actor &actor)
{
    rights.close();
    rights.setBaseTable(QStringLiteral("UserPower"), QStringLiteral("NumID"));
    if (actor.super) {
        rights.setSql(QStringLiteral("select * from UserPower order by NumID"));
        rights.setWriteGuard(QString());
        rights.open();
    } else {
        rights.setSql(QStringLiteral("select * from UserPower where NumID in "
                                     "(select NumID from UserInfo where Addr = %1) order by NumID")
                          .arg(quoted(actor.addr)));
        rights.setWriteGuard(QStringLiteral("NumID in (select NumID from UserInfo where ") +
                                 kUserGuard + QLatin1Char(')'),
                             {actor.addr});
        rights.open();
    }
}

} // namespace UserManagement
