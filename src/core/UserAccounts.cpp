#include "UserAccounts.h"

#include "Database.h"
#include "DbError.h"
#include "Password.h"
#include "Rights.h"
#include "ServerRoles.h"
#include "Sql.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <exception>

namespace UserAccounts
{

namespace
{

QSqlDatabase openMain()
{
    QSqlDatabase db = Database::main();
    // A connection that was never made (settings incomplete, or an ini file
    // naming a backend this build cannot reach) would otherwise surface as a
    // driver's "not loaded" text.
    if (!db.isOpen())
        throw DbError(QStringLiteral("数据库未连接。"));
    return db;
}

// Yes/no columns come back as integers on one backend and as booleans or
// their texts on another.
bool yes(const QVariant &v)
{
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString t = v.toString().trimmed().toLower();
    if (t == QLatin1String("t") || t == QLatin1String("true"))
        return true;
    return t.toLongLong() != 0;
}

// Reads the first column of every row; a failure keeps what came before it.
QStringList firstColumn(const QString &sql)
{
    QStringList items;
    try {
        QSqlQuery q = Sql::exec(Database::main(), sql);
        while (q.next())
            items << q.value(0).toString();
    } catch (const DbError &) {
        // The lists only fill combo boxes; a login must not fail over them.
    }
    return items;
}

struct AtLogin {
    ConnectionSettings main;
    ConnectionSettings images;
    bool main_ = false;
    bool images_ = false;
};

AtLogin &atLogin()
{
    static AtLogin a;
    return a;
}

// The server checks name and password by letting the role in, or not.
Procedures::ValidUserResult signInAsRole(const QString &loginName, const QString &pw)
{
    Procedures::ValidUserResult r;
    const ServerRoles::SignIn in =
        ServerRoles::signIn(atLogin().main, Database::kMain, false, loginName, pw);
    if (in == ServerRoles::SignIn::Refused)
        return r;
    QSqlQuery q = Sql::exec(Database::main(),
                            QStringLiteral("select NumID, UserName, Department, Addr, UserLevel "
                                           "from UserInfo where LoginName = ? order by NumID"),
                            {loginName});
    if (!q.next()) {
        // A role without its user (removed meanwhile) is nobody.
        Database::main().close();
        return r;
    }
    r.validValue = 1;
    r.userId = q.value(0).toInt();
    r.userName = q.value(1).toString();
    r.department = q.value(2).toString();
    r.addr = q.value(3).toString();
    r.userLevel = q.value(4).toString();
    q.finish();
    if (atLogin().images_) {
        // Without images the desk works on; the image functions say so.
        try {
            ServerRoles::signIn(atLogin().images, Database::kImages, true, loginName, pw);
        } catch (const DbError &) {
        }
    }
    return r;
}

} // namespace

void signInAtLogin(const ConnectionSettings &main)
{
    atLogin().main = main;
    atLogin().main_ = main.signsInAsUser();
}

void imagesAtLogin(const ConnectionSettings &images)
{
    atLogin().images = images;
    atLogin().images_ = images.signsInAsUser();
}

Procedures::ValidUserResult validUser(const QString &loginName, const QString &pw)
{
    if (atLogin().main_ && !Database::main().isOpen())
        return signInAsRole(loginName, pw);
    // What was typed is text, even when nothing was typed: an empty edit
    // must not turn into SQL null, which equals nothing.
    const auto typed = [](const QString &s) { return s.isNull() ? QStringLiteral("") : s; };
    return Procedures::ValidUser(openMain(), typed(loginName), typed(pw));
}

QHash<QString, bool> readRights(int userId)
{
    QSqlQuery q =
        Sql::exec(openMain(), QStringLiteral("select * from UserPower where NumID = ?"), {userId});
    const QSqlRecord columns = q.record();
    const QStringList names = Rights::names();
    for (const QString &name : names) {
        if (columns.indexOf(name) < 0)
            throw DbError(QStringLiteral("权限表 UserPower 缺少列 %1。").arg(name));
    }
    QHash<QString, bool> rights;
    if (!q.next())
        return rights;
    for (const QString &name : names)
        rights.insert(name, yes(q.value(columns.indexOf(name))));
    return rights;
}

QStringList consignList(const QString &addr)
{
    return firstColumn(QStringLiteral("select Company from ConsignInfo where Addr = ") +
                       quoted(addr));
}

QStringList deliverList(const QString &addr)
{
    return firstColumn(QStringLiteral("select DeliverName from DeliverMode where Addr = ") +
                       quoted(addr) + QStringLiteral(" order by OrderID"));
}

QString arrivedInfoSql(const QString &addr)
{
    return QStringLiteral("Select * from ArrivedInfo where Addr=") + quoted(addr);
}

void changePassword(int userId, const QString &newPassword)
{
    // An empty password would let anyone in who knows the login name.
    if (newPassword.isEmpty())
        throw DbError(QStringLiteral("新密码不能为空，密码没有修改。"));
    QSqlDatabase db = openMain();
    if (ServerRoles::active(db)) {
        ServerRoles::setPassword(db, userId, newPassword);
        // This desk's own connections reconnect with the new password.
        const QString me = db.userName();
        for (const QString &name : {Database::kMain, Database::kImages}) {
            QSqlDatabase c = QSqlDatabase::database(name, false);
            if (c.isValid() && !me.isEmpty() && c.userName() == me &&
                Sql::scalar(db, QStringLiteral("select NumID from UserInfo where NumID = ? and "
                                               "LoginName || '@' || current_database() = ?"),
                            {userId, me})
                    .isValid())
                c.setPassword(newPassword);
        }
        return;
    }
    QString stored;
    try {
        stored = Password::hash(newPassword);
    } catch (const std::exception &e) {
        throw DbError(QStringLiteral("密码无法加密保存：%1").arg(QString::fromUtf8(e.what())));
    }
    Transaction t(db);
    QSqlQuery q = Sql::exec(db, QStringLiteral("update UserInfo set Pw = ? where NumID = ?"),
                            {stored, userId});
    // A user removed meanwhile by the user administration: nothing was
    // stored, which must not pass for a changed password.
    const int changed = q.numRowsAffected();
    q.finish();
    if (changed < 1)
        throw DbError(QStringLiteral("找不到当前用户的记录，密码没有修改。"));
    t.commit();
}

} // namespace UserAccounts
