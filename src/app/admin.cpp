// quavik-admin: creates or migrates the databases an installation's ini files
// describe, adds users, sets passwords and fills a demo branch.

#include "Backup.h"
#include "Config.h"
#include "IniFile.h"
#include "Database.h"
#include "DbError.h"
#include "DemoData.h"
#include "Dialect.h"
#include "Password.h"
#include "Rights.h"
#include "Schema.h"
#include "ServerRoles.h"
#include "Sql.h"
#include "UserAccounts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace
{

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

[[noreturn]] void die(const QString &message)
{
    err() << "quavik-admin: " << message << Qt::endl;
    std::exit(1);
}

// The database named in the settings does not exist yet: created here when
// the role may create databases, otherwise the administrator is told what to run.
void createServerDatabase(const ConnectionSettings &s, const QString &openError)
{
    const QString maint = QStringLiteral("quavik_admin_maintenance");
    QString problem;
    {
        QSqlDatabase m = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), maint);
        m.setHostName(s.hostName.trimmed());
        m.setUserName(s.userName.trimmed());
        m.setPassword(s.password);
        // A server list: the one that takes writes, on its own port.
        QString options = QStringLiteral("connect_timeout=10");
        if (s.hostName.contains(QLatin1Char(',')))
            options += QStringLiteral(";target_session_attrs=read-write");
        if (!s.ports.isEmpty() && s.portListValid())
            options += QStringLiteral(";port=") + s.portList();
        else if (s.port > 0)
            m.setPort(s.port);
        m.setConnectOptions(options);
        bool opened = false;
        for (const char *dbName : {"postgres", "template1"}) {
            m.setDatabaseName(QLatin1String(dbName));
            if ((opened = m.open()))
                break;
        }
        if (!opened)
            die(openError);
        try {
            const QString name = s.dataBase.trimmed();
            if (Sql::scalar(m, QStringLiteral("select count(*) from pg_database where datname = ?"),
                            {name})
                    .toInt() > 0)
                die(openError); // it exists: the failure was something else
            const bool mayCreate =
                Sql::scalar(m, QStringLiteral("select rolcreatedb or rolsuper from pg_roles where "
                                              "rolname = current_user"))
                    .toBool();
            if (mayCreate) {
                Sql::exec(m, QStringLiteral("create database %1")
                                 .arg(m.driver()->escapeIdentifier(name, QSqlDriver::TableName)));
                out() << "Database " << name << " created on " << s.hostName.trimmed() << "."
                      << Qt::endl;
            } else {
                problem =
                    QStringLiteral(
                        "database %1 does not exist on %2 and role %3 may not create databases.\n"
                        "Ask the server's administrator to run:\n"
                        "    sudo -u postgres createdb -O %3 %1\n"
                        "then run init again.")
                        .arg(name, s.hostName.trimmed(), s.userName.trimmed());
            }
        } catch (const DbError &e) {
            problem = e.message();
        }
        m.close();
    }
    QSqlDatabase::removeDatabase(maint);
    if (!problem.isEmpty())
        die(problem);
}

void explainUnusable(const ConnectionSettings &s, const QString &ini, const QString &folder);

void openOrDie(const QString &folder, Database::Kind kind,
               Database::Mode mode = Database::Mode::Prepare)
{
    const bool main = kind == Database::Kind::Main;
    const ConnectionSettings s = main ? readMainConnection(folder) : readImageConnection(folder);
    const QString ini = main ? QStringLiteral("Quavik.ini") : QStringLiteral("LocalSvr.ini");
    explainUnusable(s, ini, folder);
    if (!s.complete())
        die(QStringLiteral("%1 in %2 lacks HostName, DataBase or User_Name").arg(ini, folder));
    QString error;
    const QString name = main ? Database::kMain : Database::kImages;
    if (Database::open(s, name, kind, &error, mode))
        return;
    if (s.backend != Backend::Postgres || mode != Database::Mode::Prepare)
        die(error);
    createServerDatabase(s, error);
    if (!Database::open(s, name, kind, &error, mode))
        die(error);
}

/**
 * Reads a password from the named environment variable or standard input.
 * A user's password must not be empty; a database password may be (a server
 * that trusts local connections asks for none).
 */
QString readPassword(const QCommandLineParser &p, bool allowEmpty = false)
{
    QString pw;
    if (p.isSet(QStringLiteral("password-env"))) {
        const QString var = p.value(QStringLiteral("password-env"));
        if (!qEnvironmentVariableIsSet(var.toLocal8Bit().constData()))
            die(QStringLiteral("environment variable %1 is not set").arg(var));
        pw = qEnvironmentVariable(var.toLocal8Bit().constData());
    } else if (p.isSet(QStringLiteral("password-stdin"))) {
        std::string line;
        std::getline(std::cin, line);
        pw = QString::fromStdString(line);
        if (pw.endsWith(QLatin1Char('\r')))
            pw.chop(1);
    } else {
        die(QStringLiteral("give the password with --password-env VAR or --password-stdin"));
    }
    if (pw.isEmpty() && !allowEmpty)
        die(QStringLiteral("the password is empty; an empty password is refused"));
    return pw;
}

/**
 * Writes an ini file holding a database password: readable and writable by
 * its owner only, from the first byte on, and replaced in one step.
 */
void writePrivateFile(const QString &path, const QByteArray &content)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        die(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(content);
    if (!f.commit())
        die(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
    // QSaveFile may keep an existing file's mode; the password says otherwise.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

/** The text of Quavik.ini or LocalSvr.ini with the password in its padded form. */
QByteArray connectionIni(const QString &comment, Backend backend, const QString &host,
                         const QString &port, const QString &database, const QString &user,
                         const QString &password, int statementTimeoutMs, int lockTimeoutMs)
{
    // Random letters and digits around the password; [Len] says where it is.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    auto padding = [](int n) {
        QString t;
        for (int i = 0; i < n; ++i)
            t += QLatin1Char(
                alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)]);
        return t;
    };
    const QString before = padding(8 + QRandomGenerator::system()->bounded(12));
    const QString after = padding(4 + QRandomGenerator::system()->bounded(8));
    QString t = comment;
    t += QStringLiteral("[LocalSvr]\nBackend=%1\nHostName=%2\n").arg(backendText(backend), host);
    if (!port.isEmpty())
        t += QStringLiteral("Port=%1\n").arg(port);
    if (statementTimeoutMs > 0)
        t += QStringLiteral("StatementTimeoutMs=%1\n").arg(statementTimeoutMs);
    if (lockTimeoutMs > 0)
        t += QStringLiteral("LockTimeoutMs=%1\n").arg(lockTimeoutMs);
    t += QStringLiteral("DataBase=%1\nUser_Name=%2\nPassword=%3\n[Len]\nStart=%4\nLen=%5\n")
             .arg(database, user, before + password + after)
             .arg(before.size() + 1)
             .arg(password.size());
    return t.toUtf8();
}

/** configure: writes both connection ini files of the folder. */
int configure(const QCommandLineParser &p, const QString &folder)
{
    const Backend backend = backendFromText(p.value(QStringLiteral("backend")));
    if (backend == Backend::SqlServer)
        die(QStringLiteral("give --backend postgresql or --backend sqlite"));
    QString host = p.value(QStringLiteral("host")).trimmed();
    QString database = p.value(QStringLiteral("database")).trimmed();
    QString user = p.value(QStringLiteral("user")).trimmed();
    QString imageDatabase = p.value(QStringLiteral("image-database")).trimmed();
    // One port, or one per host of a server list ("--host a,b --port 5432,5433").
    const QString port = p.value(QStringLiteral("port")).simplified().remove(QLatin1Char(' '));
    {
        ConnectionSettings check;
        check.ports = port;
        if (!check.portListValid())
            die(QStringLiteral("--port takes a port number, or one per host separated by commas"));
        const int hosts = int(host.count(QLatin1Char(','))) + 1;
        const int ports = port.isEmpty() ? 0 : int(port.count(QLatin1Char(','))) + 1;
        if (ports > 1 && ports != hosts)
            die(QStringLiteral("give one port for all hosts or one port per host"));
        if ((!host.isEmpty() && host.split(QLatin1Char(',')).contains(QString())) ||
            host.contains(QLatin1Char(' ')) || host.contains(QLatin1Char('\'')))
            die(QStringLiteral("--host takes a host name, or several separated by commas"));
    }
    auto milliseconds = [&](const char *option) {
        const QString v = p.value(QLatin1String(option)).trimmed();
        if (v.isEmpty())
            return 0;
        bool ok = false;
        const int ms = v.toInt(&ok);
        if (!ok || ms <= 0)
            die(QStringLiteral("--%1 takes a number of milliseconds above 0")
                    .arg(QLatin1String(option)));
        return ms;
    };
    const int statementMs = milliseconds("statement-timeout-ms");
    const int lockMs = milliseconds("lock-timeout-ms");
    QString password;
    if (backend == Backend::Postgres) {
        if (host.isEmpty() || database.isEmpty() || user.isEmpty())
            die(QStringLiteral("a PostgreSQL connection needs --host, --database and --user"));
        password = readPassword(p, true);
        // The image database defaults to the main one: the two schemas live
        // side by side, so that every desk sees the same images.
        if (imageDatabase.isEmpty())
            imageDatabase = database;
    } else {
        if (host.isEmpty())
            host = QStringLiteral("localhost");
        if (user.isEmpty())
            user = QStringLiteral("quavik");
        if (database.isEmpty())
            database = QStringLiteral("data/quavik.db");
        if (imageDatabase.isEmpty())
            imageDatabase = QStringLiteral("data/images.db");
    }
    for (const QString &v : {host, database, user, imageDatabase, password})
        if (v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r')))
            die(QStringLiteral("a setting may not contain a line break"));
    if (!QDir().mkpath(folder))
        die(QStringLiteral("cannot create %1").arg(folder));
    const QDir dir(folder);
    writePrivateFile(
        dir.filePath(QStringLiteral("Quavik.ini")),
        connectionIni(QStringLiteral("; Main database, written by quavik-admin configure.\n"),
                      backend, host, port, database, user, password, statementMs, lockMs));
    writePrivateFile(
        dir.filePath(QStringLiteral("LocalSvr.ini")),
        connectionIni(QStringLiteral("; Image database, written by quavik-admin configure.\n"),
                      backend, host, port, imageDatabase, user, password, statementMs, lockMs));
    out() << "Connection settings written to " << dir.filePath(QStringLiteral("Quavik.ini"))
          << " and " << dir.filePath(QStringLiteral("LocalSvr.ini"))
          << " (readable by their owner only)." << Qt::endl;
    return 0;
}

void writeRights(const QSqlDatabase &db, int id, const QString &name, const QString &level,
                 const QStringList &rights);

/** Adds a user with its rights row; Super users get every right. Returns the user number. */
int addUser(const QSqlDatabase &db, const QString &login, const QString &name, const QString &addr,
            const QString &level, const QString &department, const QString &job,
            const QString &password, const QStringList &rights)
{
    if (login.isEmpty() || name.isEmpty() || addr.isEmpty())
        die(QStringLiteral("a user needs --login, --name and --addr"));
    if (password.isEmpty())
        die(QStringLiteral("the password is empty; an empty password is refused"));
    // The unique index on the login name decides between two runs at once:
    // the number comes back from the insert itself, never from a look-up by
    // name, and the run that loses is refused.
    try {
        Transaction t(db);
        QSqlQuery q = Sql::exec(
            db,
            QStringLiteral(
                "insert into UserInfo (LoginName, Department, Job, UserLevel, UserName, Pw, Addr) "
                "values (?, ?, ?, ?, ?, ?, ?) returning NumID"),
            {login, department, job, level, name, Password::hash(password), addr});
        if (!q.next())
            throw DbError(QStringLiteral("the database gave no number for the new user"));
        const int id = q.value(0).toInt();
        q.finish();
        writeRights(db, id, name, level, rights);
        if (ServerRoles::active(db))
            ServerRoles::setPassword(db, id, password);
        t.commit();
        return id;
    } catch (const DbError &) {
        if (Sql::scalar(db, QStringLiteral("select count(*) from UserInfo where LoginName = ?"),
                        {login})
                .toInt() > 0)
            die(QStringLiteral("a user with login %1 exists already").arg(login));
        throw;
    }
}

void writeRights(const QSqlDatabase &db, int id, const QString &name, const QString &level,
                 const QStringList &rights)
{
    const QStringList all = Rights::names();
    QStringList cols = {QStringLiteral("NumID"), QStringLiteral("UserName")};
    QStringList marks = {QStringLiteral("?"), QStringLiteral("?")};
    QVariantList vals = {id, name};
    for (const QString &r : all) {
        cols << r; // from the program's own list only
        marks << QStringLiteral("?");
        vals << ((level == QLatin1String("Super") || rights.contains(r)) ? 1 : 0);
    }
    Sql::exec(db,
              QStringLiteral("insert into UserPower (%1) values (%2)")
                  .arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
              vals);
}

int demo(const QString &folder, const QString &password)
{
    QSqlDatabase db = Database::main();
    if (Sql::scalar(db, QStringLiteral("select count(*) from UserInfo")).toInt() > 0)
        die(QStringLiteral(
            "the database has users already; the demo branch goes into an empty database"));
    const ClientSettings client = readClientSettings(folder);
    const QString company =
        client.companyName.isEmpty() ? QStringLiteral("示范货运") : client.companyName;
    const QString addr = QStringLiteral("广州");
    DemoData::insertReferenceData(db, addr, company);
    DemoData::insertReferenceData(db, QStringLiteral("深圳"), company);
    DemoData::insertEmployees(db);

    const QStringList clerkRights = {
        QStringLiteral("FaxInPut"),        QStringLiteral("UsefulData"),
        QStringLiteral("ArrivedMsg"),      QStringLiteral("GoodsLand"),
        QStringLiteral("ColligateSelect"), QStringLiteral("Msg"),
        QStringLiteral("ReworkPw"),        QStringLiteral("PrintData"),
        QStringLiteral("MainExport"),      QStringLiteral("goodslist"),
        QStringLiteral("ConsigneeInfo"),   QStringLiteral("SignatoryInfo")};
    const QStringList cashierRights = {
        QStringLiteral("Driver"),       QStringLiteral("MoneyAffirm"),
        QStringLiteral("Cancellation"), QStringLiteral("ColligateSelect"),
        QStringLiteral("Msg"),          QStringLiteral("ReworkPw"),
        QStringLiteral("PrintData"),    QStringLiteral("TimeHint")};
    const QStringList dispatchRights = {
        QStringLiteral("MatchCar"),        QStringLiteral("Driver"),
        QStringLiteral("ColligateSelect"), QStringLiteral("Msg"),
        QStringLiteral("ReworkPw"),        QStringLiteral("PrintData"),
        QStringLiteral("checkconfig"),     QStringLiteral("single")};
    addUser(db, QStringLiteral("admin"), QStringLiteral("系统管理员"), addr,
            QStringLiteral("Super"), QStringLiteral("总经办"), QStringLiteral("经理"), password,
            {});
    addUser(db, QStringLiteral("clerk"), QStringLiteral("张录入"), addr, QStringLiteral("Users"),
            QStringLiteral("客服部"), QStringLiteral("录入员"), password, clerkRights);
    addUser(db, QStringLiteral("cashier"), QStringLiteral("王收银"), addr, QStringLiteral("Users"),
            QStringLiteral("财务部"), QStringLiteral("收银员"), password, cashierRights);
    addUser(db, QStringLiteral("driver"), QStringLiteral("赵调度"), addr, QStringLiteral("Users"),
            QStringLiteral("配送部"), QStringLiteral("调度员"), password, dispatchRights);
    addUser(db, QStringLiteral("szclerk"), QStringLiteral("陈深圳"), QStringLiteral("深圳"),
            QStringLiteral("Users"), QStringLiteral("客服部"), QStringLiteral("录入员"), password,
            clerkRights);

    DemoData::Spread spread;
    spread.to = QDate::currentDate();
    spread.from = spread.to.addDays(-59);
    spread.growth = 2.0;
    spread.seed = 20261215;
    const int n = DemoData::insertConsignments(db, addr, 400, spread);
    spread.seed = 7;
    const int m = DemoData::insertConsignments(db, QStringLiteral("深圳"), 120, spread);
    out() << "Demo branch " << addr << ": " << n << " consignments (and " << m
          << " for 深圳), users admin, clerk, cashier, driver, szclerk." << Qt::endl;
    return 0;
}

// --- per-user server roles ------------------------------------------------------------------

void explainUnusable(const ConnectionSettings &s, const QString &ini, const QString &folder)
{
    if (!s.unreadableFile.isEmpty())
        die(s.unreadableMessage());
    if (s.signsInAsUser())
        die(QStringLiteral("%1 中的 %2 是桌面的配置（每个用户以自己的服务器角色登录，不含账户）；"
                           "quavik-admin 需要服务器管理员账户的配置（--dir 指向它）。")
                .arg(folder, ini));
}

void addUserRoleOptions(QCommandLineParser &p)
{
    p.addOption({QStringLiteral("desk"),
                 QStringLiteral("configure: 写桌面的配置：只有服务器地址和数据库，不含账户和密码，"
                                "所有用户可读；每个用户登录时以自己的服务器角色连接。")});
    p.addOption({QStringLiteral("shared-user"),
                 QStringLiteral("use-user-roles: 各桌面原来共用的服务器账户，收回它的权限并禁止登录。"),
                 QStringLiteral("role")});
    p.addOption({QStringLiteral("desk-dir"),
                 QStringLiteral("use-user-roles: 改写这个文件夹中桌面的 Quavik.ini 和 LocalSvr.ini，"
                                "去掉账户和密码（可以重复）。"),
                 QStringLiteral("folder")});
}

/** A desk's ini file: readable by every desk user, it holds no secret. */
void writeDeskFile(const QString &path, const QByteArray &content)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        die(QStringLiteral("无法写入 %1：%2").arg(path, f.errorString()));
    f.write(content);
    if (!f.commit())
        die(QStringLiteral("无法写入 %1：%2").arg(path, f.errorString()));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

/** configure --desk: the server's address and database, no account. */
int configureDesk(const QCommandLineParser &p, const QString &folder)
{
    if (backendFromText(p.value(QStringLiteral("backend"))) != Backend::Postgres)
        die(QStringLiteral("--desk 只用于 PostgreSQL 服务器（--backend postgresql）"));
    if (p.isSet(QStringLiteral("user")) || p.isSet(QStringLiteral("password-env")) ||
        p.isSet(QStringLiteral("password-stdin")))
        die(QStringLiteral("桌面的配置不含账户和密码：去掉 --user 和密码选项"));
    const QString host = p.value(QStringLiteral("host")).trimmed();
    const QString database = p.value(QStringLiteral("database")).trimmed();
    QString images = p.value(QStringLiteral("image-database")).trimmed();
    if (images.isEmpty())
        images = database;
    const QString port = p.value(QStringLiteral("port")).simplified().remove(QLatin1Char(' '));
    ConnectionSettings check;
    check.ports = port;
    if (host.isEmpty() || database.isEmpty())
        die(QStringLiteral("桌面的配置需要 --host 和 --database"));
    if (!check.portListValid() || host.contains(QLatin1Char(' ')) ||
        host.contains(QLatin1Char('\'')))
        die(QStringLiteral("--host 或 --port 无效"));
    for (const QString &v : {host, database, images})
        if (v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r')))
            die(QStringLiteral("设置中不能有换行"));
    if (!QDir().mkpath(folder))
        die(QStringLiteral("无法建立文件夹 %1").arg(folder));
    const QDir dir(folder);
    auto text = [&](const QString &comment, const QString &db) {
        QString t = comment + QStringLiteral("[LocalSvr]\nBackend=postgresql\nHostName=%1\n").arg(host);
        if (!port.isEmpty())
            t += QStringLiteral("Port=%1\n").arg(port);
        t += QStringLiteral("DataBase=%1\n").arg(db);
        return t.toUtf8();
    };
    writeDeskFile(dir.filePath(QStringLiteral("Quavik.ini")),
                  text(QStringLiteral("; 主数据库（桌面）：每个用户以自己的服务器角色登录，不含密码。\n"),
                       database));
    writeDeskFile(dir.filePath(QStringLiteral("LocalSvr.ini")),
                  text(QStringLiteral("; 图像数据库（桌面）：每个用户以自己的服务器角色登录，不含密码。\n"),
                       images));
    out() << "已写入桌面配置 " << dir.filePath(QStringLiteral("Quavik.ini")) << " 和 "
          << dir.filePath(QStringLiteral("LocalSvr.ini")) << "（不含账户和密码，所有用户可读）。"
          << Qt::endl;
    return 0;
}

/** use-user-roles: moves the installation to one server role per user. */
int useUserRoles(const QCommandLineParser &p, const QString &folder)
{
    openOrDie(folder, Database::Kind::Main);
    const ServerRoles::Moved moved =
        ServerRoles::enable(Database::main(), p.value(QStringLiteral("shared-user")));
    out() << "每个用户以自己的服务器角色登录：新建角色 " << moved.users << " 个，其中 "
          << moved.pending << " 个用户在第一次登录时用原来的密码领取自己的角色"
          << "（或由管理员用 set-password 设置密码）；行级策略已启用。" << Qt::endl;
    if (moved.sharedRevoked)
        out() << "共用账户 " << p.value(QStringLiteral("shared-user"))
              << " 的权限已收回，不能再登录。" << Qt::endl;
    else if (p.isSet(QStringLiteral("shared-user")))
        out() << "共用账户 " << p.value(QStringLiteral("shared-user"))
              << " 是管理员自己的账户：请立即修改它的密码（各桌面都知道旧密码）。" << Qt::endl;
    for (const QString &desk : p.values(QStringLiteral("desk-dir"))) {
        for (const QString &name : {QStringLiteral("Quavik.ini"), QStringLiteral("LocalSvr.ini")}) {
            const QString path = IniFile::findFile(desk, name);
            if (path.isEmpty())
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                die(QStringLiteral("无法读取 %1：%2").arg(path, f.errorString()));
            const QByteArray original = f.readAll();
            f.close();
            writeDeskFile(path, ServerRoles::deskIni(original));
            out() << "已改写 " << path << "（去掉账户和密码）。" << Qt::endl;
        }
    }
    return 0;
}

/** init on a server already moved: the tables a new version made get their grants. */
void regrantUserRoles()
{
    if (ServerRoles::active(Database::main()))
        ServerRoles::enable(Database::main(), QString());
}

/** check-login where users sign in as roles: the server checks, as at a desk. */
bool checkLoginAsRole(const QCommandLineParser &p, const QString &folder)
{
    openOrDie(folder, Database::Kind::Main, Database::Mode::Existing);
    if (!ServerRoles::active(Database::main()))
        return false;
    ConnectionSettings s = readMainConnection(folder);
    s.userName.clear();
    const QString login = p.value(QStringLiteral("login"));
    const QString name = QStringLiteral("quavik_admin_check");
    const ServerRoles::SignIn in = ServerRoles::signIn(s, name, false, login, readPassword(p));
    if (in == ServerRoles::SignIn::Refused)
        die(QStringLiteral("login %1 refused: unknown name or wrong password").arg(login));
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        const QVariant id = Sql::scalar(db, QStringLiteral("select quavik_my_id()"));
        out() << "Login " << login << " accepted by the server: user " << id.toInt() << "."
              << Qt::endl;
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return true;
}

// --- backup, restore, check ------------------------------------------------------------------

QString whoRuns()
{
    const QString user = qEnvironmentVariable("USER");
    return QStringLiteral("quavik-admin") +
           (user.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(user));
}

/** Writes a line of the backup record; a database older than the record has none. */
void recordQuietly(const QString &kind, const QString &file)
{
    try {
        Backup::record(Database::main(), kind, QFileInfo(file).absoluteFilePath(), whoRuns());
    } catch (const DbError &e) {
        err() << "quavik-admin: the " << kind << " was not recorded: " << e.message() << Qt::endl;
    }
}

/**
 * Runs pg_dump or pg_restore for the server connection \a s: an argument
 * list, never a shell line; the password reaches the program through its
 * environment only, never its command line, and nothing here prints it.
 */
void runPgTool(const QString &program, QStringList args, const ConnectionSettings &s,
               QByteArray *output = nullptr, const QString &refusal = {})
{
    args << QStringLiteral("--no-password") << QStringLiteral("--host=") + s.hostName.trimmed()
         << QStringLiteral("--username=") + s.userName.trimmed();
    if (!s.portList().isEmpty() && s.portListValid())
        args << QStringLiteral("--port=") + s.portList();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!s.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), s.password);
    // A server list: the programs work on the one that takes writes.
    if (s.hostName.contains(QLatin1Char(',')))
        env.insert(QStringLiteral("PGTARGETSESSIONATTRS"), QStringLiteral("read-write"));
    QProcess proc;
    proc.setProcessEnvironment(env);
    proc.setProcessChannelMode(output ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
    proc.start(program, args);
    if (!proc.waitForStarted())
        die(QStringLiteral("cannot run %1 (%2); install the PostgreSQL client programs "
                           "(Debian: postgresql-client)")
                .arg(program, proc.errorString()));
    proc.waitForFinished(-1);
    if (output)
        *output = proc.readAllStandardOutput();
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        if (!refusal.isEmpty())
            die(refusal);
        const QString text =
            output ? QString::fromLocal8Bit(proc.readAllStandardError()).trimmed() : QString();
        die(QStringLiteral("%1 failed (exit code %2)%3")
                .arg(program)
                .arg(proc.exitCode())
                .arg(text.isEmpty() ? QString() : QStringLiteral(": ") + text));
    }
}

bool separateServerImages(const ConnectionSettings &main, const ConnectionSettings &img)
{
    return img.complete() && img.backend == Backend::Postgres &&
           (img.dataBase.trimmed() != main.dataBase.trimmed() ||
            img.hostName.trimmed() != main.hostName.trimmed() || img.portList() != main.portList());
}

QString imagesDumpOf(const QString &file)
{
    return file + QStringLiteral(".images");
}

QString backupFileArg(const QCommandLineParser &p, bool required)
{
    if (p.isSet(QStringLiteral("file")))
        return QFileInfo(p.value(QStringLiteral("file"))).absoluteFilePath();
    if (required)
        die(QStringLiteral("give the backup file with --file"));
    return QDir::current().absoluteFilePath(Backup::defaultFileName(QDate::currentDate()));
}

int backupCommand(const QCommandLineParser &p, const QString &folder)
{
    const ConnectionSettings s = readMainConnection(folder);
    const ConnectionSettings img = readImageConnection(folder);
    const QString file = backupFileArg(p, false);
    if (s.backend == Backend::Postgres) {
        openOrDie(folder, Database::Kind::Main, Database::Mode::Existing);
        runPgTool(QStringLiteral("pg_dump"),
                  {QStringLiteral("--format=custom"), QStringLiteral("--file=") + file,
                   QStringLiteral("--dbname=") + s.dataBase.trimmed()},
                  s);
        if (separateServerImages(s, img))
            runPgTool(QStringLiteral("pg_dump"),
                      {QStringLiteral("--format=custom"),
                       QStringLiteral("--file=") + imagesDumpOf(file),
                       QStringLiteral("--dbname=") + img.dataBase.trimmed()},
                      img);
        recordQuietly(QStringLiteral("backup"), file);
        out() << "Backup of " << s.dataBase.trimmed() << " written to " << file << "." << Qt::endl;
        return 0;
    }
    openOrDie(folder, Database::Kind::Main, Database::Mode::Existing);
    if (img.complete())
        openOrDie(folder, Database::Kind::Images, Database::Mode::Existing);
    QString error;
    if (!Backup::backupSqlite(Database::main(), Database::images(), file, whoRuns(), &error))
        die(error);
    recordQuietly(QStringLiteral("backup"), file);
    out() << "Backup written to " << file << " (checked with SQLite's integrity check)."
          << Qt::endl;
    return 0;
}

/** A plain connection to an embedded file: no schema check, no migration, no write. */
QSqlDatabase openSqliteFile(const QString &name, const ConnectionSettings &s)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    const QString path = s.sqliteFilePath();
    if (!QFileInfo::exists(path))
        die(QStringLiteral("the database file %1 does not exist").arg(path));
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
    if (!db.open())
        die(db.lastError().text());
    return db;
}

int restoreCommand(const QCommandLineParser &p, const QString &folder)
{
    const ConnectionSettings s = readMainConnection(folder);
    const ConnectionSettings img = readImageConnection(folder);
    const QString file = backupFileArg(p, true);
    const bool yes = p.isSet(QStringLiteral("yes"));
    if (s.backend == Backend::Postgres) {
        // The dump is read through first: a file that is not one is refused
        // before the database is touched.
        QByteArray listing;
        const QString notOurs =
            QStringLiteral("%1 is not a backup of this system's database (quavik-admin backup "
                           "writes pg_dump's custom format); nothing was restored")
                .arg(file);
        runPgTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file}, s, &listing,
                  notOurs);
        if (!listing.contains("TABLE DATA") || !listing.toLower().contains("goodsinfo"))
            die(notOurs);
        const bool withImages =
            separateServerImages(s, img) && QFileInfo::exists(imagesDumpOf(file));
        if (!yes) {
            out() << "The database " << s.dataBase.trimmed() << " on " << s.hostName.trimmed()
                  << " would be replaced by the backup " << file << "." << Qt::endl
                  << "Close every desk and run the command again with --yes to restore."
                  << Qt::endl;
            return 1;
        }
        openOrDie(folder, Database::Kind::Main, Database::Mode::Existing);
        // What is replaced is kept: a dump of it beside the backup.
        const QString stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        const QString kept = QFileInfo(file).absoluteDir().filePath(
            QStringLiteral("%1.恢复前-%2.dump").arg(s.dataBase.trimmed(), stamp));
        runPgTool(QStringLiteral("pg_dump"),
                  {QStringLiteral("--format=custom"), QStringLiteral("--file=") + kept,
                   QStringLiteral("--dbname=") + s.dataBase.trimmed()},
                  s);
        Database::main().close();
        const QStringList restoreArgs = {QStringLiteral("--clean"),
                                         QStringLiteral("--if-exists"),
                                         QStringLiteral("--no-owner"),
                                         QStringLiteral("--no-acl"),
                                         QStringLiteral("--single-transaction"),
                                         QStringLiteral("--exit-on-error")};
        runPgTool(
            QStringLiteral("pg_restore"),
            restoreArgs + QStringList{QStringLiteral("--dbname=") + s.dataBase.trimmed(), file}, s);
        if (withImages)
            runPgTool(QStringLiteral("pg_restore"),
                      restoreArgs +
                          QStringList{QStringLiteral("--dbname=") + img.dataBase.trimmed(),
                                      imagesDumpOf(file)},
                      img);
        // A backup of an older program is brought up to this one's schema.
        openOrDie(folder, Database::Kind::Main, Database::Mode::Prepare);
        recordQuietly(QStringLiteral("restore"), file);
        out() << "Database " << s.dataBase.trimmed() << " restored from " << file
              << "; the replaced database was kept in " << kept << "." << Qt::endl;
        return 0;
    }

    QSqlDatabase main = openSqliteFile(Database::kMain, s);
    QSqlDatabase images;
    if (img.complete() && img.backend == Backend::Sqlite)
        images = openSqliteFile(Database::kImages, img);
    QTemporaryDir work(QFileInfo(main.databaseName()).absolutePath() +
                       QStringLiteral("/.quavik-restore-XXXXXX"));
    if (!work.isValid())
        die(QStringLiteral("cannot unpack the backup: %1").arg(work.errorString()));
    Backup::Contents c;
    QString error;
    if (!Backup::inspect(file, work.path(), &c, &error))
        die(error);
    out() << Backup::restoreQuestion(c) << Qt::endl;
    if (!yes) {
        out() << "Close every desk and run the command again with --yes to restore." << Qt::endl;
        return 1;
    }
    QStringList kept;
    if (!Backup::restoreSqlite(c, main, images, &kept, &error))
        die(error);
    main.close();
    if (images.isValid())
        images.close();
    openOrDie(folder, Database::Kind::Main, Database::Mode::Prepare);
    recordQuietly(QStringLiteral("restore"), file);
    out() << "Restored from " << file << "; the replaced databases were kept as "
          << kept.join(QStringLiteral(", ")) << "." << Qt::endl;
    return 0;
}

int checkCommand(const QString &folder)
{
    const ConnectionSettings s = readMainConnection(folder);
    const ConnectionSettings img = readImageConnection(folder);
    struct Target {
        QString what;
        QSqlDatabase db;
    };
    QList<Target> targets;
    if (s.backend == Backend::Postgres) {
        openOrDie(folder, Database::Kind::Main, Database::Mode::Existing);
        targets.append({QStringLiteral("main database ") + s.dataBase.trimmed(), Database::main()});
        if (separateServerImages(s, img)) {
            openOrDie(folder, Database::Kind::Images, Database::Mode::Existing);
            targets.append(
                {QStringLiteral("image database ") + img.dataBase.trimmed(), Database::images()});
        }
    } else {
        targets.append({QStringLiteral("main database ") + s.sqliteFilePath(),
                        openSqliteFile(Database::kMain, s)});
        if (img.complete() && img.backend == Backend::Sqlite &&
            img.sqliteFilePath() != s.sqliteFilePath())
            targets.append({QStringLiteral("image database ") + img.sqliteFilePath(),
                            openSqliteFile(Database::kImages, img)});
    }
    bool sound = true;
    for (const Target &t : targets) {
        const QStringList problems = Backup::integrityProblems(t.db);
        if (problems.isEmpty()) {
            out() << "The " << t.what << " is sound." << Qt::endl;
            continue;
        }
        sound = false;
        err() << "The " << t.what << " is damaged:" << Qt::endl;
        for (const QString &line : problems)
            err() << "    " << line << Qt::endl;
    }
    if (sound) {
        try {
            const Backup::LastBackup last = Backup::lastBackup(
                Database::main().isOpen() ? Database::main() : targets.first().db);
            if (last.at.isValid())
                out() << "Last backup: " << last.at.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                      << " (" << last.file << ")." << Qt::endl;
        } catch (const DbError &) {
            // a database older than the backup record
        }
        return 0;
    }
    err() << "Do not go on working with a damaged database. Close every desk and restore the "
             "latest backup:"
          << Qt::endl
          << "    quavik-admin --dir " << folder << " restore --file <backup file> --yes"
          << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quavik-admin"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Administration of Quavik databases.\n\n"
        "Commands:\n"
        "  configure      write the connection settings (Quavik.ini, LocalSvr.ini) of the folder\n"
        "  init           create or migrate the main and image databases (a missing server\n"
        "                 database is created when the role may)\n"
        "  add-user       add a user with a rights row (--level is required; Super: every right)\n"
        "  set-password   set a user's password\n"
        "  check-login    check a login name and password the way the client's login does\n"
        "  demo           fill an empty database with a demo branch\n"
        "  backup         write a backup of the databases to --file (SQLite: a checked copy of\n"
        "                 both files; PostgreSQL: pg_dump's custom format)\n"
        "  restore        put the backup --file back (asks for --yes; the replaced databases are\n"
        "                 kept as dated copies)\n"
        "  check          check the databases for damage and say what to do\n"
        "  use-user-roles 每个用户以自己的服务器角色登录（PostgreSQL）：为现有用户建立角色、"
        "启用行级策略、收回共用账户的权限，并可改写桌面的配置文件"));
    p.addHelpOption();
    p.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("configure | init | add-user | set-password | check-login | demo | backup | "
                       "restore | check"));
    p.addOption({QStringLiteral("dir"),
                 QStringLiteral("Folder holding the ini files (default: the program's folder)."),
                 QStringLiteral("folder")});
    p.addOption({QStringLiteral("login"), QStringLiteral("Login name."), QStringLiteral("name")});
    p.addOption({QStringLiteral("name"), QStringLiteral("The user's name as written into logs."),
                 QStringLiteral("text")});
    p.addOption(
        {QStringLiteral("addr"), QStringLiteral("Branch address."), QStringLiteral("text")});
    p.addOption({QStringLiteral("level"),
                 QStringLiteral("Super, Administrators, Users or Guest (required)."),
                 QStringLiteral("level")});
    p.addOption(
        {QStringLiteral("department"), QStringLiteral("Department."), QStringLiteral("text")});
    p.addOption({QStringLiteral("job"), QStringLiteral("Job title."), QStringLiteral("text")});
    p.addOption({QStringLiteral("password-env"),
                 QStringLiteral("Read the password from this environment variable."),
                 QStringLiteral("var")});
    p.addOption({QStringLiteral("password-stdin"),
                 QStringLiteral("Read the password from the first line of standard input.")});
    p.addOption({QStringLiteral("backend"), QStringLiteral("configure: postgresql or sqlite."),
                 QStringLiteral("backend")});
    p.addOption({QStringLiteral("host"),
                 QStringLiteral("configure: the database server's host name; a primary and its "
                                "standbys as a comma-separated list (the desk uses the one "
                                "that takes writes)."),
                 QStringLiteral("host")});
    p.addOption({QStringLiteral("port"),
                 QStringLiteral("configure: the server's port (default: the driver's); with "
                                "several hosts one port for all or one per host, "
                                "comma-separated."),
                 QStringLiteral("port")});
    p.addOption({QStringLiteral("statement-timeout-ms"),
                 QStringLiteral("configure: how long one statement may run on the server "
                                "(default 5000)."),
                 QStringLiteral("ms")});
    p.addOption({QStringLiteral("lock-timeout-ms"),
                 QStringLiteral("configure: how long a statement waits for another desk's lock "
                                "(default 3000)."),
                 QStringLiteral("ms")});
    p.addOption({QStringLiteral("database"),
                 QStringLiteral("configure: the main database (SQLite: its file)."),
                 QStringLiteral("name")});
    p.addOption({QStringLiteral("user"), QStringLiteral("configure: the database role."),
                 QStringLiteral("role")});
    p.addOption(
        {QStringLiteral("image-database"),
         QStringLiteral("configure: the image database (default: the main database on a server, "
                        "data/images.db on SQLite)."),
         QStringLiteral("name")});
    p.addOption({QStringLiteral("file"),
                 QStringLiteral("backup, restore: the backup file (backup default: "
                                "quavik-备份-<date>.qbk in the current folder)."),
                 QStringLiteral("file")});
    p.addOption({QStringLiteral("yes"), QStringLiteral("restore: replace the databases.")});
    addUserRoleOptions(p);
    p.process(app);

    const QStringList args = p.positionalArguments();
    if (args.size() != 1)
        p.showHelp(2);
    const QString folder =
        p.isSet(QStringLiteral("dir")) ? p.value(QStringLiteral("dir")) : programFolder();
    const QString cmd = args.first();
    try {
        if (cmd == QLatin1String("configure") && p.isSet(QStringLiteral("desk")))
            return configureDesk(p, folder);
        if (cmd == QLatin1String("configure"))
            return configure(p, folder);
        if (cmd == QLatin1String("use-user-roles"))
            return useUserRoles(p, folder);
        if (cmd == QLatin1String("check-login") && checkLoginAsRole(p, folder))
            return 0;
        if (cmd == QLatin1String("check-login")) {
            openOrDie(folder, Database::Kind::Main, Database::Mode::Existing);
            const QString login = p.value(QStringLiteral("login"));
            const Procedures::ValidUserResult r = UserAccounts::validUser(login, readPassword(p));
            if (r.validValue == 0)
                die(QStringLiteral("login %1 refused: unknown name or wrong password").arg(login));
            out() << "Login " << login << " accepted: user " << r.userId << " (" << r.userName
                  << "), level " << r.userLevel << ", branch " << r.addr << "." << Qt::endl;
            return 0;
        }
        if (cmd == QLatin1String("init")) {
            openOrDie(folder, Database::Kind::Main);
            if (readImageConnection(folder).complete())
                openOrDie(folder, Database::Kind::Images);
            regrantUserRoles();
            out() << "Schema version " << Schema::version(Database::main()) << " ready."
                  << Qt::endl;
            return 0;
        }
        if (cmd == QLatin1String("backup"))
            return backupCommand(p, folder);
        if (cmd == QLatin1String("restore"))
            return restoreCommand(p, folder);
        if (cmd == QLatin1String("check"))
            return checkCommand(folder);
        if (cmd == QLatin1String("demo")) {
            // Everything that can refuse does so before a file is written;
            // then the demo prepares all a desk opens: both databases.
            const QString password = readPassword(p);
            openOrDie(folder, Database::Kind::Main);
            if (readImageConnection(folder).complete())
                openOrDie(folder, Database::Kind::Images);
            return demo(folder, password);
        }
        openOrDie(folder, Database::Kind::Main);
        const QSqlDatabase db = Database::main();
        if (cmd == QLatin1String("add-user")) {
            // A forgotten level must not make a user with every right.
            if (!p.isSet(QStringLiteral("level")))
                die(QStringLiteral(
                    "give the user's level with --level (Super, Administrators, Users or Guest)"));
            const QString level = p.value(QStringLiteral("level"));
            static const QStringList levels = {QStringLiteral("Super"),
                                               QStringLiteral("Administrators"),
                                               QStringLiteral("Users"), QStringLiteral("Guest")};
            if (!levels.contains(level))
                die(QStringLiteral("unknown level %1").arg(level));
            const int id = addUser(db, p.value(QStringLiteral("login")),
                                   p.value(QStringLiteral("name")), p.value(QStringLiteral("addr")),
                                   level, p.value(QStringLiteral("department")),
                                   p.value(QStringLiteral("job")), readPassword(p), {});
            out() << "User " << p.value(QStringLiteral("login")) << " added with number " << id
                  << "." << Qt::endl;
            return 0;
        }
        if (cmd == QLatin1String("set-password")) {
            const QString login = p.value(QStringLiteral("login"));
            const QString password = readPassword(p);
            QSqlQuery q = Sql::exec(
                db, QStringLiteral("select NumID from UserInfo where LoginName = ?"), {login});
            QList<int> ids;
            while (q.next())
                ids << q.value(0).toInt();
            if (ids.isEmpty())
                die(QStringLiteral("no user with login %1").arg(login));
            // The same hashing and update the password-change window uses.
            for (int id : ids)
                UserAccounts::changePassword(id, password);
            out() << "Password of " << login << " set." << Qt::endl;
            return 0;
        }
        die(QStringLiteral("unknown command %1").arg(cmd));
    } catch (const DbError &e) {
        die(e.message());
    }
}
