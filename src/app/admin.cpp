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
#include "UserManagement.h"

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

// The stream is built on first use and then shared by every command. QTextStream buffers what it
// is given, so messages end with Qt::endl, which flushes; without that, lines could appear late or
// out of order beside the output of a child program such as pg_dump.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Kept apart from out() so that failures and damage reports still reach the terminal when standard
// output is redirected.
QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

/**
 * A command that cannot go on: thrown, not exited, so that everything it
 * made on its way (an unpacked backup, a connection) is cleaned up on the
 * way out; main() tells the message and ends with 1.
 */
struct Refused {
    // Shown to the administrator as it stands, behind the program's name, so it has to be a
    // complete sentence that says what to do.
    QString message;
};

// The attribute lets callers end a branch with die() and no return after it, as main() does for an
// unknown command. Refused shares no base with DbError, so a handler for DbError lets it through:
// a die() inside the try blocks of createServerDatabase() reaches main() with its own message.
[[noreturn]] void die(const QString &message)
{
    throw Refused{message};
}

// The database named in the settings does not exist yet: created here when
// the role may create databases, otherwise the administrator is told what to run.
void createServerDatabase(const ConnectionSettings &s, const QString &openError)
{
    const QString maint = QStringLiteral("quavik_admin_maintenance");
    // Set instead of calling die() at once, so that the maintenance connection is closed and
    // removed before the message is thrown.
    QString problem;
    {
        // The connection object lives in its own block because Qt wants no QSqlDatabase copy left
        // when removeDatabase() is called on its name below.
        QSqlDatabase m = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), maint);
        m.setHostName(s.hostName.trimmed());
        m.setUserName(s.userName.trimmed());
        m.setPassword(s.password);
        // A server list: the one that takes writes, on its own port.
        QString options = QStringLiteral("connect_timeout=10");
        if (s.hostName.contains(QLatin1Char(',')))
            options += QStringLiteral(";target_session_attrs=read-write");
        // A port list goes in as a connection option because setPort() takes a single number. For
        // hosts "a,b" and ports "5432,5433" the options end in ";port=5432,5433". With neither a
        // list nor a positive port, nothing is set and the driver's default applies.
        if (!s.ports.isEmpty() && s.portListValid())
            options += QStringLiteral(";port=") + s.portList();
        else if (s.port > 0)
            m.setPort(s.port);
        m.setConnectOptions(options);
        bool opened = false;
        // PostgreSQL accepts a connection only to a database that exists, and the wanted one may
        // not. "postgres" is tried first, then "template1" for servers where the former was
        // dropped or is closed to this role.
        for (const char *dbName : {"postgres", "template1"}) {
            m.setDatabaseName(QLatin1String(dbName));
            if ((opened = m.open()))
                break;
        }
        // Not even a maintenance database opens, so the server, the account or the network is at
        // fault. The first error tells more than one about "template1" would.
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
                // An identifier cannot be bound as a parameter, so the name is quoted by the
                // driver and placed in the text. The quoting also keeps upper-case letters, which
                // PostgreSQL would otherwise fold to lower case, leaving a database that the
                // following open would not find. The statement must also run outside a transaction
                // block.
                Sql::exec(m, QStringLiteral("create database %1")
                                 .arg(m.driver()->escapeIdentifier(name, QSqlDriver::TableName)));
                out() << "已在 " << s.hostName.trimmed() << " 上创建数据库 " << name << "。"
                      << Qt::endl;
            } else {
                problem =
                    QStringLiteral(
                        "服务器 %2 上没有数据库 %1，角色 %3 也无权创建数据库。\n"
                        "请服务器管理员运行：\n"
                        "    sudo -u postgres createdb -O %3 %1\n"
                        "然后再运行 init。")
                        .arg(name, s.hostName.trimmed(), s.userName.trimmed());
            }
        } catch (const DbError &e) {
            // A failed query or a failed "create database" is reported with its own message, after
            // the connection has been put away.
            problem = e.message();
        }
        m.close();
    }
    QSqlDatabase::removeDatabase(maint);
    if (!problem.isEmpty())
        die(problem);
}

// Declared ahead because openOrDie() calls it and its body stands with the functions for server
// roles.
void explainUnusable(const ConnectionSettings &s, const QString &ini, const QString &folder);

// The one way the commands open a database through the Database class: it either returns with the
// connection of that kind open or throws Refused. The default mode, Prepare, may create a missing
// PostgreSQL database; commands that must find the installation as it is, such as backup and
// check-login, pass Existing.
void openOrDie(const QString &folder, Database::Kind kind,
               Database::Mode mode = Database::Mode::Prepare)
{
    const bool main = kind == Database::Kind::Main;
    const ConnectionSettings s = main ? readMainConnection(folder) : readImageConnection(folder);
    const QString ini = main ? QStringLiteral("Quavik.ini") : QStringLiteral("LocalSvr.ini");
    // Asked before complete(), because a desk's file has no account in it. The test below would
    // only say that User_Name is missing, while this one explains that an administrator's
    // configuration is needed.
    explainUnusable(s, ini, folder);
    if (!s.complete())
        die(QStringLiteral("%2 中的 %1 缺少 HostName、DataBase 或 User_Name。").arg(ini, folder));
    QString error;
    const QString name = main ? Database::kMain : Database::kImages;
    if (Database::open(s, name, kind, &error, mode))
        return;
    // Only a PostgreSQL database opened in Prepare mode goes on to be created. For SQLite, or in
    // Existing mode, the first error is final.
    if (s.backend != Backend::Postgres || mode != Database::Mode::Prepare)
        die(error);
    // Either the database exists after this call or it has thrown, so the second open is tried
    // once and its own error is the one reported.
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
    // When both options are given, the environment variable wins and standard input is left
    // unread.
    if (p.isSet(QStringLiteral("password-env"))) {
        const QString var = p.value(QStringLiteral("password-env"));
        // A variable that is not set is told apart from one set to nothing. The first is a mistake
        // in the call and refused even where allowEmpty is true; the second gives an empty
        // password, which the last test judges.
        if (!qEnvironmentVariableIsSet(var.toLocal8Bit().constData()))
            die(QStringLiteral("环境变量 %1 没有设置。").arg(var));
        pw = qEnvironmentVariable(var.toLocal8Bit().constData());
    } else if (p.isSet(QStringLiteral("password-stdin"))) {
        std::string line;
        // Only the first line is consumed, without its line feed. At the end of input the line
        // stays empty and is treated as an empty password.
        std::getline(std::cin, line);
        pw = QString::fromStdString(line);
        // Input with Windows line ends leaves a carriage return behind, which would otherwise
        // become the last character of the password.
        if (pw.endsWith(QLatin1Char('\r')))
            pw.chop(1);
    } else {
        die(QStringLiteral("请用 --password-env 变量名 或 --password-stdin 给出密码。"));
    }
    if (pw.isEmpty() && !allowEmpty)
        die(QStringLiteral("密码为空，不接受空密码。"));
    return pw;
}

/**
 * Writes an ini file holding a database password: readable and writable by
 * its owner only, from the first byte on, and replaced in one step.
 */
void writePrivateFile(const QString &path, const QByteArray &content)
{
    // QSaveFile writes to a temporary file beside the target and renames it over the target in
    // commit(). A failure before that leaves the old settings untouched.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        die(QStringLiteral("无法写入 %1：%2").arg(path, f.errorString()));
    // Narrowed before the content is written, so the password never lies in a file that others may
    // read.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(content);
    // QSaveFile remembers a failed write and makes commit() return false, which is why the result
    // of write() needs no test of its own.
    if (!f.commit())
        die(QStringLiteral("无法写入 %1：%2").arg(path, f.errorString()));
    // QSaveFile may keep an existing file's mode; the password says otherwise.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

/** The text of Quavik.ini or LocalSvr.ini with the password in its padded form. */
QByteArray connectionIni(const QString &comment, Backend backend, const QString &host,
                         const QString &port, const QString &database, const QString &user,
                         const QString &password, int statementTimeoutMs, int lockTimeoutMs,
                         int idleTimeoutMs)
{
    // Random letters and digits around the password; [Len] says where it is.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    // sizeof counts the terminating zero of the alphabet and bounded() leaves out its upper end.
    // With 57 characters, sizeof is 58 and the index runs from 0 to 56, so the zero byte is never
    // picked.
    auto padding = [](int n) {
        QString t;
        for (int i = 0; i < n; ++i)
            t += QLatin1Char(
                alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)]);
        return t;
    };
    // Between 8 and 19 characters go before the password and between 4 and 11 after it. The
    // padding only hides the password from a passing glance, since Start and Len stand in the same
    // file; the file mode is what protects it.
    const QString before = padding(8 + QRandomGenerator::system()->bounded(12));
    const QString after = padding(4 + QRandomGenerator::system()->bounded(8));
    QString t = comment;
    t += QStringLiteral("[LocalSvr]\nBackend=%1\nHostName=%2\n").arg(backendText(backend), host);
    // Optional settings are left out when they have no value, rather than written empty or as 0.
    // The reader of the file then sees no key at all.
    if (!port.isEmpty())
        t += QStringLiteral("Port=%1\n").arg(port);
    if (statementTimeoutMs > 0)
        t += QStringLiteral("StatementTimeoutMs=%1\n").arg(statementTimeoutMs);
    if (lockTimeoutMs > 0)
        t += QStringLiteral("LockTimeoutMs=%1\n").arg(lockTimeoutMs);
    if (idleTimeoutMs > 0)
        t += QStringLiteral("IdleInTransactionTimeoutMs=%1\n").arg(idleTimeoutMs);
    // Start counts from 1. With 10 characters of padding in front and the password "abc", the file
    // says Start=11 and Len=3. Both count QString's UTF-16 units, not the UTF-8 bytes the text is
    // turned into, so a reader has to decode the file before cutting the password out.
    t += QStringLiteral("DataBase=%1\nUser_Name=%2\nPassword=%3\n[Len]\nStart=%4\nLen=%5\n")
             .arg(database, user, before + password + after)
             .arg(before.size() + 1)
             .arg(password.size());
    return t.toUtf8();
}

/** configure: writes both connection ini files of the folder. */
int configure(const QCommandLineParser &p, const QString &folder)
{
    // SqlServer is the one backend refused here. What passes is handled below as either Postgres
    // or, in the else branch, SQLite.
    const Backend backend = backendFromText(p.value(QStringLiteral("backend")));
    if (backend == Backend::SqlServer)
        die(QStringLiteral("请给出 --backend postgresql 或 --backend sqlite。"));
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
            die(QStringLiteral("--port 应为一个端口号，或以逗号分隔、每台服务器一个的端口号。"));
        // Entries are counted by their commas. Hosts "a,b" go with no port, with "5432" for both
        // or with "5432,5433"; three ports for two hosts are refused because they could not be
        // paired.
        const int hosts = int(host.count(QLatin1Char(','))) + 1;
        const int ports = port.isEmpty() ? 0 : int(port.count(QLatin1Char(','))) + 1;
        if (ports > 1 && ports != hosts)
            die(QStringLiteral("请为所有服务器给出一个端口，或为每台服务器各给一个端口。"));
        // Splitting "a,,b" or "a," gives an empty entry, which is caught here. A wholly empty host
        // is let through at this point, since SQLite fills in a default later and PostgreSQL
        // refuses it with its own message.
        if ((!host.isEmpty() && host.split(QLatin1Char(',')).contains(QString())) ||
            host.contains(QLatin1Char(' ')) || host.contains(QLatin1Char('\'')))
            die(QStringLiteral("--host 应为一个主机名，或以逗号分隔的几个主机名。"));
    }
    // Returns 0 for an option that was not given, and connectionIni() leaves such a line out. An
    // explicit 0 is therefore refused instead of being silently taken as "not given". Text that is
    // no number, or too large for an int, fails in toInt() and is refused too.
    auto milliseconds = [&](const char *option) {
        const QString v = p.value(QLatin1String(option)).trimmed();
        if (v.isEmpty())
            return 0;
        bool ok = false;
        const int ms = v.toInt(&ok);
        if (!ok || ms <= 0)
            die(QStringLiteral("--%1 应为大于 0 的毫秒数。")
                    .arg(QLatin1String(option)));
        return ms;
    };
    const int statementMs = milliseconds("statement-timeout-ms");
    const int lockMs = milliseconds("lock-timeout-ms");
    const int idleMs = milliseconds("idle-in-transaction-timeout-ms");
    QString password;
    if (backend == Backend::Postgres) {
        if (host.isEmpty() || database.isEmpty() || user.isEmpty())
            die(QStringLiteral("PostgreSQL 连接需要 --host、--database 和 --user。"));
        // Read only for PostgreSQL. It may be empty here, for a server that asks this role for
        // none. With SQLite the password stays empty and the password options are not looked at.
        password = readPassword(p, true);
        // The image database defaults to the main one: the two schemas live
        // side by side, so that every desk sees the same images.
        if (imageDatabase.isEmpty())
            imageDatabase = database;
    } else {
        // An embedded database has no host or user to connect with, but both keys are still
        // written, so the file has the same shape for either backend.
        if (host.isEmpty())
            host = QStringLiteral("localhost");
        if (user.isEmpty())
            user = QStringLiteral("quavik");
        if (database.isEmpty())
            database = QStringLiteral("data/quavik.db");
        if (imageDatabase.isEmpty())
            imageDatabase = QStringLiteral("data/images.db");
    }
    // The ini format is read line by line, so a line break inside a value would end it early and
    // turn the rest into a key of its own.
    for (const QString &v : {host, database, user, imageDatabase, password})
        if (v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r')))
            die(QStringLiteral("设置中不能含有换行。"));
    // All values have been checked by now. A refused call therefore leaves neither a new folder
    // nor half a pair of files behind.
    if (!QDir().mkpath(folder))
        die(QStringLiteral("无法创建文件夹 %1。").arg(folder));
    const QDir dir(folder);
    // The two files differ only in their heading and their database. They share the server, the
    // account and the timeouts, so a changed password has to be written to both.
    writePrivateFile(
        dir.filePath(QStringLiteral("Quavik.ini")),
        connectionIni(QStringLiteral("; Main database, written by quavik-admin configure.\n"),
                      backend, host, port, database, user, password, statementMs, lockMs,
                      idleMs));
    writePrivateFile(
        dir.filePath(QStringLiteral("LocalSvr.ini")),
        connectionIni(QStringLiteral("; Image database, written by quavik-admin configure.\n"),
                      backend, host, port, imageDatabase, user, password, statementMs, lockMs,
                      idleMs));
    out() << "连接设置已写入 " << dir.filePath(QStringLiteral("Quavik.ini")) << " 和 "
          << dir.filePath(QStringLiteral("LocalSvr.ini")) << "（只有文件的所有者能读取）。"
          << Qt::endl;
    return 0;
}

// Declared ahead for addUser(), which writes the user's row and its rights in one transaction.
void writeRights(const QSqlDatabase &db, int id, const QString &name, const QString &level,
                 const QStringList &rights);

/** Adds a user with its rights row; Super users get every right. Returns the user number. */
int addUser(const QSqlDatabase &db, const QString &login, const QString &name, const QString &addr,
            const QString &level, const QString &department, const QString &job,
            const QString &password, const QStringList &rights)
{
    if (login.isEmpty() || name.isEmpty() || addr.isEmpty())
        die(QStringLiteral("添加用户需要 --login、--name 和 --addr。"));
    if (password.isEmpty())
        die(QStringLiteral("密码为空，不接受空密码。"));
    // The unique index on the login name decides between two runs at once:
    // the number comes back from the insert itself, never from a look-up by
    // name, and the run that loses is refused.
    try {
        // The user, the rights row and the server role belong together. Whatever throws before
        // commit() skips it, so no user is meant to remain without rights or, where roles are in
        // use, without a role.
        Transaction t(db);
        QSqlQuery q = Sql::exec(
            db,
            QStringLiteral(
                "insert into UserInfo (LoginName, Department, Job, UserLevel, UserName, Pw, Addr) "
                "values (?, ?, ?, ?, ?, ?, ?) returning NumID"),
            {login, department, job, level, name, Password::hash(password), addr});
        if (!q.next())
            throw DbError(QStringLiteral("数据库没有给出新用户的编号。"));
        const int id = q.value(0).toInt();
        // Releases the result of the insert before further statements run on the same connection;
        // an SQLite statement that is still active can get in the way of the commit.
        q.finish();
        writeRights(db, id, name, level, rights);
        // Where users sign in as their own server roles, the hash in UserInfo is not enough: the
        // server itself checks the password, so the role has to receive it as well.
        if (ServerRoles::active(db))
            ServerRoles::setPassword(db, id, password);
        t.commit();
        return id;
    } catch (const DbError &) {
        // The transaction object was destroyed when the exception left the try block, so this
        // query runs after it. That matters on PostgreSQL, which refuses further statements inside
        // a failed transaction. A row with this login means the insert met a duplicate; any other
        // failure is passed on unchanged.
        if (Sql::scalar(db, QStringLiteral("select count(*) from UserInfo where LoginName = ?"),
                        {login})
                .toInt() > 0)
            die(QStringLiteral("登录名为 %1 的用户已存在。").arg(login));
        throw;
    }
}

void writeRights(const QSqlDatabase &db, int id, const QString &name, const QString &level,
                 const QStringList &rights)
{
    const QStringList all = Rights::names();
    // Three lists grow in step, so a column, its mark and its value always share a position. For
    // rights A and B the statement becomes "insert into UserPower (NumID,UserName,A,B) values
    // (?,?,?,?)". Column names cannot be bound, which is why they are joined into the text.
    QStringList cols = {QStringLiteral("NumID"), QStringLiteral("UserName")};
    QStringList marks = {QStringLiteral("?"), QStringLiteral("?")};
    QVariantList vals = {id, name};
    for (const QString &r : all) {
        cols << r; // from the program's own list only
        marks << QStringLiteral("?");
        // Every known right gets an explicit 1 or 0. The comparison with the list is exact,
        // including upper and lower case, and a name in it that Rights::names() does not have is
        // dropped without a message.
        vals << ((UserManagement::isSuper(level) || rights.contains(r)) ? 1 : 0);
    }
    Sql::exec(db,
              QStringLiteral("insert into UserPower (%1) values (%2)")
                  .arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
              vals);
}

int demo(const QString &folder, const QString &password)
{
    QSqlDatabase db = Database::main();
    // The demo adds fixed login names and reference data, so it may only go into a database
    // without users. A second run is stopped here as well.
    if (Sql::scalar(db, QStringLiteral("select count(*) from UserInfo")).toInt() > 0)
        die(QStringLiteral("数据库中已有用户；示范网点只能放进空的数据库。"));
    const ClientSettings client = readClientSettings(folder);
    const QString company =
        client.companyName.isEmpty() ? QStringLiteral("示范货运") : client.companyName;
    const QString addr = QStringLiteral("广州");
    // Reference data is laid down for both branches before the users and consignments that belong
    // to them.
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
    // The empty rights list is enough for this user: writeRights() gives a Super user every right
    // whatever the list says. The others get only what their list names, and all five share the
    // one password given on the command line.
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
    // The dates hang on today, so the demo looks current whenever it is made. Going back 59 days
    // spans 60 dates with both ends counted: from 1 January to 1 March in a common year.
    spread.to = QDate::currentDate();
    spread.from = spread.to.addDays(-59);
    spread.growth = 2.0;
    spread.seed = 20261215;
    const int n = DemoData::insertConsignments(db, addr, 400, spread);
    // Only the seed changes for the second branch; the period and the growth set above stay in
    // force.
    spread.seed = 7;
    const int m = DemoData::insertConsignments(db, QStringLiteral("深圳"), 120, spread);
    out() << "示范网点 " << addr << "：" << n << " 票运单（深圳 " << m
          << " 票），用户 admin、clerk、cashier、driver、szclerk。" << Qt::endl;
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
    // Set after the commit, since the replaced file may have carried the owner-only mode of an
    // earlier configuration, which would shut out the other users of the desk.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

/** configure --desk: the server's address and database, no account. */
int configureDesk(const QCommandLineParser &p, const QString &folder)
{
    // Only a PostgreSQL server can check each user by a role of its own; an SQLite file has no
    // accounts.
    if (backendFromText(p.value(QStringLiteral("backend"))) != Backend::Postgres)
        die(QStringLiteral("--desk 只用于 PostgreSQL 服务器（--backend postgresql）"));
    // An account given together with --desk is refused rather than ignored, so nobody believes
    // that it was written or needed.
    if (p.isSet(QStringLiteral("user")) || p.isSet(QStringLiteral("password-env")) ||
        p.isSet(QStringLiteral("password-stdin")))
        die(QStringLiteral("桌面的配置不含账户和密码：去掉 --user 和密码选项"));
    const QString host = p.value(QStringLiteral("host")).trimmed();
    const QString database = p.value(QStringLiteral("database")).trimmed();
    QString images = p.value(QStringLiteral("image-database")).trimmed();
    // The same default as in configure(): without --image-database both files name the main
    // database.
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
    // Builds either file from its heading and its database. No User_Name, Password or [Len] part
    // is written, and timeouts given on the command line are not carried over.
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
    // Without --shared-user the value is empty and no shared account is named. The server is
    // changed before any desk file, so a failure here leaves the desks with the settings they had.
    const ServerRoles::Moved moved =
        ServerRoles::enable(Database::main(), p.value(QStringLiteral("shared-user")));
    out() << "每个用户以自己的服务器角色登录：新建角色 " << moved.users << " 个，其中 "
          << moved.pending << " 个用户在第一次登录时用原来的密码领取自己的角色"
          << "（或由管理员用 set-password 设置密码）；行级策略已启用。" << Qt::endl;
    // There are three outcomes: the shared account was revoked, it was named but is the
    // administrator's own and so still works, or none was named and nothing is said.
    if (moved.sharedRevoked)
        out() << "共用账户 " << p.value(QStringLiteral("shared-user"))
              << " 的权限已收回，不能再登录。" << Qt::endl;
    else if (p.isSet(QStringLiteral("shared-user")))
        out() << "共用账户 " << p.value(QStringLiteral("shared-user"))
              << " 是管理员自己的账户：请立即修改它的密码（各桌面都知道旧密码）。" << Qt::endl;
    // The option may be repeated, once for each desk folder. A folder that lacks one of the two
    // files is passed over for that file only.
    for (const QString &desk : p.values(QStringLiteral("desk-dir"))) {
        for (const QString &name : {QStringLiteral("Quavik.ini"), QStringLiteral("LocalSvr.ini")}) {
            const QString path = IniFile::findFile(desk, name);
            if (path.isEmpty())
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                die(QStringLiteral("无法读取 %1：%2").arg(path, f.errorString()));
            const QByteArray original = f.readAll();
            // The whole content is in memory by now. The file is closed first because
            // writeDeskFile() replaces the same path, and Windows does not let an open file be
            // replaced.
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
    // Asked before the password is read. Standard input gives its line only once, so reading it
    // earlier would leave nothing for the check that main() makes when this returns false.
    if (!ServerRoles::active(Database::main()))
        return false;
    ConnectionSettings s = readMainConnection(folder);
    // The administrator's account is taken out of the settings, so that the sign-in rests on the
    // login and password being tested and not on an account that would succeed anyway.
    s.userName.clear();
    const QString login = p.value(QStringLiteral("login"));
    const QString name = QStringLiteral("quavik_admin_check");
    const ServerRoles::SignIn in = ServerRoles::signIn(s, name, false, login, readPassword(p));
    if (in == ServerRoles::SignIn::Refused)
        die(QStringLiteral("login %1 refused: unknown name or wrong password").arg(login));
    {
        // Fetches the connection that signIn() made under this name; false means it is not to be
        // opened anew. The block ends the copy's life before removeDatabase(), which Qt requires.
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
        err() << "quavik-admin：这次" << (kind == QLatin1String("backup") ? "备份" : "恢复")
              << "没有记入备份记录：" << e.message() << Qt::endl;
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
    // --no-password keeps the program from asking at the terminal. When a password is needed and
    // none was supplied, it fails at once instead of waiting for an answer.
    args << QStringLiteral("--no-password") << QStringLiteral("--host=") + s.hostName.trimmed()
         << QStringLiteral("--username=") + s.userName.trimmed();
    // Without a usable port the option is left out, and the PostgreSQL program falls back on its
    // own default.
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
    // With an output buffer the two channels are read apart, so messages do not mix with the data.
    // Otherwise both go straight to the terminal and the administrator sees progress and errors as
    // they come.
    proc.setProcessChannelMode(output ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
    proc.start(program, args);
    if (!proc.waitForStarted())
        die(QStringLiteral("无法运行 %1（%2）；请安装 PostgreSQL 客户端程序"
                           "（Debian：postgresql-client）。")
                .arg(program, proc.errorString()));
    // -1 waits without limit. The default of 30 seconds would give up on the dump of a large
    // database.
    proc.waitForFinished(-1);
    if (output)
        *output = proc.readAllStandardOutput();
    // Both tests are needed: a program that was killed has not ended normally, while one that ran
    // to its end reports failure only through its exit code.
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        // A caller that knows what the failure means supplies its own sentence. The restore does
        // so for pg_restore --list, whose failure means that the file is no dump.
        if (!refusal.isEmpty())
            die(refusal);
        // Only captured errors are repeated in the message. In forwarded mode the administrator
        // has already seen them, and the text stays empty.
        const QString text =
            output ? QString::fromLocal8Bit(proc.readAllStandardError()).trimmed() : QString();
        die(QStringLiteral("%1 失败（退出码 %2）%3")
                .arg(program)
                .arg(proc.exitCode())
                .arg(text.isEmpty() ? QString() : QStringLiteral("：") + text));
    }
}

// Tells whether the images need a dump of their own. When database, host and ports all agree, the
// main dump already holds them. Names are compared as text, so two spellings of one server count
// as two servers.
bool separateServerImages(const ConnectionSettings &main, const ConnectionSettings &img)
{
    return img.complete() && img.backend == Backend::Postgres &&
           (img.dataBase.trimmed() != main.dataBase.trimmed() ||
            img.hostName.trimmed() != main.hostName.trimmed() || img.portList() != main.portList());
}

// Backup and restore both take the name from here, so the second dump is found again: "x.qbk" goes
// with "x.qbk.images". The two files have to be kept and moved together.
QString imagesDumpOf(const QString &file)
{
    return file + QStringLiteral(".images");
}

// A backup may go to a default name made from today's date in the current folder. A restore has to
// name its file, so that no backup is ever picked by guess. The path is made absolute in either
// case.
QString backupFileArg(const QCommandLineParser &p, bool required)
{
    if (p.isSet(QStringLiteral("file")))
        return QFileInfo(p.value(QStringLiteral("file"))).absoluteFilePath();
    if (required)
        die(QStringLiteral("请用 --file 给出备份文件。"));
    return QDir::current().absoluteFilePath(Backup::defaultFileName(QDate::currentDate()));
}

int backupCommand(const QCommandLineParser &p, const QString &folder)
{
    const ConnectionSettings s = readMainConnection(folder);
    const ConnectionSettings img = readImageConnection(folder);
    const QString file = backupFileArg(p, false);
    if (s.backend == Backend::Postgres) {
        // pg_dump makes its own connection; this one shows beforehand that the installation can be
        // used and serves recordQuietly() afterwards. Existing mode keeps a backup from creating a
        // database.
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
        // Noted only after every dump has succeeded, so the record names no file that was left
        // incomplete. It follows that a dump does not contain the line about itself.
        recordQuietly(QStringLiteral("backup"), file);
        out() << "数据库 " << s.dataBase.trimmed() << " 已备份到 " << file << "。" << Qt::endl;
        return 0;
    }
    openOrDie(folder, Database::Kind::Main, Database::Mode::Existing);
    // The image database is optional: settings that are not complete mean there is none to open,
    // and the backup goes on with the main one.
    if (img.complete())
        openOrDie(folder, Database::Kind::Images, Database::Mode::Existing);
    QString error;
    if (!Backup::backupSqlite(Database::main(), Database::images(), file, whoRuns(), &error))
        die(error);
    recordQuietly(QStringLiteral("backup"), file);
    out() << "已备份到 " << file << "（已通过 SQLite 完整性检查）。" << Qt::endl;
    return 0;
}

/** A plain connection to an embedded file: no schema check, no migration, no write. */
QSqlDatabase openSqliteFile(const QString &name, const ConnectionSettings &s)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    const QString path = s.sqliteFilePath();
    // SQLite creates a missing file when it is opened. Without this test a wrong path would yield
    // a new, empty database that looks sound.
    if (!QFileInfo::exists(path))
        die(QStringLiteral("数据库文件 %1 不存在。").arg(path));
    db.setDatabaseName(path);
    // Waits up to 15000 ms, that is 15 seconds, for a lock held by another client before giving
    // up. Connection options take effect only if they are set before open().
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
        // Prepared once for two refusals: pg_restore cannot read the file, or it can but the dump
        // belongs to something else.
        const QString notOurs =
            QStringLiteral("文件 %1 不是本系统的备份文件（quavik-admin backup 写出的是 pg_dump "
                           "的 custom 格式），未恢复任何数据。")
                .arg(file);
        runPgTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file}, s, &listing,
                  notOurs);
        // A readable dump may still come from another database. It has to hold table data and
        // mention goodsinfo, which is looked for without regard to upper and lower case.
        if (!listing.contains("TABLE DATA") || !listing.toLower().contains("goodsinfo"))
            die(notOurs);
        // The images are restored only if the settings still place them in a database of their own
        // and the second dump lies beside the first.
        const bool withImages =
            separateServerImages(s, img) && QFileInfo::exists(imagesDumpOf(file));
        // Without --yes the file has been examined and the target is named, but nothing has been
        // changed. The result is 1, so a script does not take this for a finished restore.
        if (!yes) {
            out() << "服务器 " << s.hostName.trimmed() << " 上的数据库 " << s.dataBase.trimmed()
                  << " 将被备份 " << file << " 替换。" << Qt::endl
                  << "请让所有客户端退出，再加上 --yes 运行这条命令进行恢复。" << Qt::endl;
            return 1;
        }
        // What is replaced is kept: a dump of it beside the backup. An empty
        // database (a new server) is kept as the empty dump it is.
        const QString stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        // For database "quavik" at 14:25:30 on 1 March 2025 the name starts with "quavik." and
        // ends with "-20250301-142530.dump". The time in it keeps repeated restores from
        // overwriting each other's copies.
        const QString kept = QFileInfo(file).absoluteDir().filePath(
            QStringLiteral("%1.恢复前-%2.dump").arg(s.dataBase.trimmed(), stamp));
        runPgTool(QStringLiteral("pg_dump"),
                  {QStringLiteral("--format=custom"), QStringLiteral("--file=") + kept,
                   QStringLiteral("--dbname=") + s.dataBase.trimmed()},
                  s);
        // The dump's statements, and before and after them the ones that
        // keep the numbers going on and give the database a new generation,
        // run in one transaction: a restore cut off at any moment leaves
        // the database as it was.
        QTemporaryDir scripts(QFileInfo(file).absolutePath() +
                              QStringLiteral("/.quavik-restore-XXXXXX"));
        // The folder lies beside the backup and takes the whole dump as SQL text, so that place
        // needs room for it. It is deleted when the object goes out of scope, also when die()
        // throws.
        if (!scripts.isValid())
            die(QStringLiteral("无法解开备份：%1").arg(scripts.errorString()));
        auto writeScript = [&](const QString &name, const QString &text) {
            const QString path = scripts.filePath(name);
            QSaveFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
                die(QStringLiteral("无法写入 %1：%2").arg(path, f.errorString()));
            return path;
        };
        const QString before = writeScript(QStringLiteral("before.sql"), Backup::serverRestoreBefore());
        const QString after = writeScript(QStringLiteral("after.sql"), Backup::serverRestoreAfter());
        const QString dumpScript = scripts.filePath(QStringLiteral("dump.sql"));
        // Existing objects are dropped before they are made again, and --if-exists keeps that from
        // failing on an empty database. Owners and grants are left out because the roles named in
        // the dump may not exist on this server.
        const QStringList scriptArgs = {QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                                        QStringLiteral("--no-owner"), QStringLiteral("--no-acl")};
        // Given a file and no database, pg_restore only writes the dump out as SQL. This step
        // touches no data and can fail without harm.
        runPgTool(QStringLiteral("pg_restore"),
                  scriptArgs + QStringList{QStringLiteral("--file=") + dumpScript, file}, s);
        // The three files run in the order given, inside one transaction. ON_ERROR_STOP matters
        // for the result: without it psql goes on after a failed statement and can still end with
        // 0, and runPgTool() would take the restore for a success.
        runPgTool(QStringLiteral("psql"),
                  {QStringLiteral("--quiet"), QStringLiteral("--single-transaction"),
                   QStringLiteral("--set=ON_ERROR_STOP=1"),
                   QStringLiteral("--dbname=") + s.dataBase.trimmed(),
                   QStringLiteral("--file=") + before, QStringLiteral("--file=") + dumpScript,
                   QStringLiteral("--file=") + after},
                  s);
        // Another database cannot share the transaction above, so the images get one of their own,
        // after the main data has been committed.
        if (withImages) {
            const QStringList restoreArgs = scriptArgs + QStringList{
                QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error")};
            runPgTool(QStringLiteral("pg_restore"),
                      restoreArgs +
                          QStringList{QStringLiteral("--dbname=") + img.dataBase.trimmed(),
                                      imagesDumpOf(file)},
                      img);
        }
        // A backup of an older program is brought up to this one's schema.
        openOrDie(folder, Database::Kind::Main, Database::Mode::Prepare);
        // The dump carries no grants and no row policies' switch: an
        // installation whose users sign in as their own roles gets them again.
        regrantUserRoles();
        // Written last, into the restored database. A line made earlier would have gone with the
        // contents that were replaced.
        recordQuietly(QStringLiteral("restore"), file);
        out() << "数据库 " << s.dataBase.trimmed() << " 已从 " << file
              << " 恢复；被替换的数据库另存为 " << kept << "。" << Qt::endl;
        return 0;
    }

    // A restore cut off before is finished or undone first.
    {
        QString resumed;
        if (Backup::resumeInterrupted(s.sqliteFilePath(), &resumed) != Backup::Resumed::Nothing)
            out() << resumed << Qt::endl;
    }
    // Opened plainly and not through openOrDie(), so the database about to be replaced is neither
    // migrated nor refused for the state of its schema.
    QSqlDatabase main = openSqliteFile(Database::kMain, s);
    QSqlDatabase images;
    if (img.complete() && img.backend == Backend::Sqlite)
        images = openSqliteFile(Database::kImages, img);
    // The backup is unpacked beside the main database file, so that volume needs the room. The
    // folder disappears with the object, whichever way the function ends.
    QTemporaryDir work(QFileInfo(main.databaseName()).absolutePath() +
                       QStringLiteral("/.quavik-restore-XXXXXX"));
    if (!work.isValid())
        die(QStringLiteral("无法解开备份：%1").arg(work.errorString()));
    Backup::Contents c;
    QString error;
    // The backup is unpacked and examined before the question is shown, because the question
    // describes what was found in it. A file that fails here has changed nothing.
    if (!Backup::inspect(file, work.path(), &c, &error))
        die(error);
    out() << Backup::restoreQuestion(c) << Qt::endl;
    if (!yes) {
        out() << "请让所有客户端退出，再加上 --yes 运行这条命令进行恢复。" << Qt::endl;
        return 1;
    }
    // Filled by restoreSqlite() with the copies of what was replaced; the closing message lists
    // them.
    QStringList kept;
    if (!Backup::restoreSqlite(c, main, images, &kept, &error))
        die(error);
    // The plain connections bear the same names that openOrDie() uses, so they are closed before
    // the main database is opened again under its own.
    main.close();
    if (images.isValid())
        images.close();
    // Prepare mode brings a backup made by an older program up to the present schema, and it
    // leaves the open connection that recordQuietly() needs.
    openOrDie(folder, Database::Kind::Main, Database::Mode::Prepare);
    recordQuietly(QStringLiteral("restore"), file);
    out() << "已从 " << file << " 恢复；被替换的数据库另存为 " << kept.join(QStringLiteral("、"))
          << "。" << Qt::endl;
    return 0;
}

int checkCommand(const QString &folder)
{
    const ConnectionSettings s = readMainConnection(folder);
    const ConnectionSettings img = readImageConnection(folder);
    // Pairs a connection with the words that name it in messages, so the loop below treats main
    // and image databases alike.
    struct Target {
        QString what;
        QSqlDatabase db;
    };
    QList<Target> targets;
    if (s.backend == Backend::Postgres) {
        openOrDie(folder, Database::Kind::Main, Database::Mode::Existing);
        targets.append({QStringLiteral("主数据库 ") + s.dataBase.trimmed(), Database::main()});
        if (separateServerImages(s, img)) {
            openOrDie(folder, Database::Kind::Images, Database::Mode::Existing);
            targets.append(
                {QStringLiteral("图片数据库 ") + img.dataBase.trimmed(), Database::images()});
        }
    } else {
        // A restore cut off at any moment is finished or undone, and said so.
        QString resumed;
        const Backup::Resumed r = Backup::resumeInterrupted(s.sqliteFilePath(), &resumed);
        // The files may be a mixture of old and new at this point, so they are not opened or
        // judged. The message says what stands in the way.
        if (r == Backup::Resumed::Failed) {
            err() << resumed << Qt::endl;
            return 1;
        }
        if (r != Backup::Resumed::Nothing)
            out() << resumed << Qt::endl;
        targets.append({QStringLiteral("主数据库 ") + s.sqliteFilePath(),
                        openSqliteFile(Database::kMain, s)});
        // Where both settings name the same file it is examined once, not twice.
        if (img.complete() && img.backend == Backend::Sqlite &&
            img.sqliteFilePath() != s.sqliteFilePath())
            targets.append({QStringLiteral("图片数据库 ") + img.sqliteFilePath(),
                            openSqliteFile(Database::kImages, img)});
    }
    // One damaged database is enough to clear this, but the loop goes on, so the administrator
    // learns the state of all of them in one run.
    bool sound = true;
    for (const Target &t : targets) {
        const QStringList problems = Backup::integrityProblems(t.db);
        if (problems.isEmpty()) {
            out() << t.what << " 完好。" << Qt::endl;
            continue;
        }
        sound = false;
        err() << t.what << " 已损坏：" << Qt::endl;
        for (const QString &line : problems)
            err() << "    " << line << Qt::endl;
    }
    if (sound) {
        try {
            // The first target is the main database in either branch, so it can stand in when
            // Database::main() is not open.
            const Backup::LastBackup last = Backup::lastBackup(
                Database::main().isOpen() ? Database::main() : targets.first().db);
            // An invalid time means that no backup is on record, and the line is then left out.
            if (last.at.isValid())
                out() << "最近一次备份：" << last.at.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                      << "（" << last.file << "）。" << Qt::endl;
        } catch (const DbError &) {
            // a database older than the backup record
        }
        // Reached when all databases are sound, whether or not a backup is on record: the exit
        // code speaks of damage only.
        return 0;
    }
    err() << "不要在已损坏的数据库上继续工作。请让所有客户端退出，再恢复最近的备份：" << Qt::endl
          << "    quavik-admin --dir " << folder << " restore --file <备份文件> --yes" << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to exist before the parser processes the arguments and before Qt loads its database
    // drivers.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quavik-admin"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Quavik 数据库管理。\n\n"
        "命令：\n"
        "  configure      写出文件夹中的连接设置（Quavik.ini、LocalSvr.ini）\n"
        "  init           创建或升级主数据库和图片数据库（服务器上缺少的数据库在角色有权时\n"
        "                 创建）\n"
        "  add-user       添加用户及其权限行（必须给出 --level；Super：全部权限）\n"
        "  set-password   设置用户的密码\n"
        "  check-login    按客户端登录的方式检查登录名和密码\n"
        "  demo           在空数据库中建立示范网点\n"
        "  backup         把数据库备份到 --file（SQLite：两个数据库文件经过检查的副本；\n"
        "                 PostgreSQL：pg_dump 的 custom 格式）\n"
        "  restore        用备份 --file 恢复数据库（须加 --yes；被替换的数据库另存为带日期的\n"
        "                 副本）\n"
        "  check          检查数据库是否损坏、完成或撤销中途中断的恢复，并说明该怎么做\n"
        "  use-user-roles 每个用户以自己的服务器角色登录（PostgreSQL）：为现有用户建立角色、"
        "启用行级策略、收回共用账户的权限，并可改写桌面的配置文件"));
    p.addHelpOption();
    p.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("configure | init | add-user | set-password | check-login | demo | backup | "
                       "restore | check | use-user-roles"));
    p.addOption({QStringLiteral("dir"),
                 QStringLiteral("存放 ini 文件的文件夹（默认：程序所在的文件夹）。"),
                 QStringLiteral("folder")});
    p.addOption({QStringLiteral("login"), QStringLiteral("登录名。"), QStringLiteral("name")});
    p.addOption({QStringLiteral("name"), QStringLiteral("写入操作记录的用户姓名。"),
                 QStringLiteral("text")});
    p.addOption({QStringLiteral("addr"), QStringLiteral("网点地址。"), QStringLiteral("text")});
    p.addOption({QStringLiteral("level"),
                 QStringLiteral("Super、Administrators、Users 或 Guest（必须给出）。"),
                 QStringLiteral("level")});
    p.addOption({QStringLiteral("department"), QStringLiteral("部门。"), QStringLiteral("text")});
    p.addOption({QStringLiteral("job"), QStringLiteral("职务。"), QStringLiteral("text")});
    p.addOption({QStringLiteral("password-env"),
                 QStringLiteral("从这个环境变量读取密码。"), QStringLiteral("var")});
    p.addOption({QStringLiteral("password-stdin"),
                 QStringLiteral("从标准输入的第一行读取密码。")});
    p.addOption({QStringLiteral("backend"), QStringLiteral("configure：postgresql 或 sqlite。"),
                 QStringLiteral("backend")});
    p.addOption({QStringLiteral("host"),
                 QStringLiteral("configure：数据库服务器的主机名；主服务器和备用服务器以逗号分隔"
                                "（客户端使用接受写入的那一台）。"),
                 QStringLiteral("host")});
    p.addOption({QStringLiteral("port"),
                 QStringLiteral("configure：服务器的端口（默认：驱动的默认端口）；多台服务器时给"
                                "一个共用端口，或以逗号分隔、每台一个。"),
                 QStringLiteral("port")});
    p.addOption({QStringLiteral("statement-timeout-ms"),
                 QStringLiteral("configure：一条语句在服务器上最多运行多久（默认 5000）。"),
                 QStringLiteral("ms")});
    p.addOption({QStringLiteral("lock-timeout-ms"),
                 QStringLiteral("configure：一条语句最多等待其他客户端的锁多久（默认 3000）。"),
                 QStringLiteral("ms")});
    p.addOption({QStringLiteral("idle-in-transaction-timeout-ms"),
                 QStringLiteral("configure：客户端在事务中停顿多久后由服务器结束该事务"
                                "（默认 30000）。"),
                 QStringLiteral("ms")});
    p.addOption({QStringLiteral("database"),
                 QStringLiteral("configure：主数据库（SQLite：其文件）。"), QStringLiteral("name")});
    p.addOption({QStringLiteral("user"), QStringLiteral("configure：数据库角色。"),
                 QStringLiteral("role")});
    p.addOption({QStringLiteral("image-database"),
                 QStringLiteral("configure：图片数据库（默认：服务器上与主数据库相同，SQLite 上为 "
                                "data/images.db）。"),
                 QStringLiteral("name")});
    p.addOption({QStringLiteral("file"),
                 QStringLiteral("backup、restore：备份文件（backup 默认为当前文件夹中的 "
                                "quavik-备份-<日期>.qbk）。"),
                 QStringLiteral("file")});
    p.addOption({QStringLiteral("yes"), QStringLiteral("restore：确实替换数据库。")});
    addUserRoleOptions(p);
    p.process(app);

    const QStringList args = p.positionalArguments();
    // Exactly one command is expected. showHelp() ends the program itself with code 2, which
    // scripts can tell from the 1 of a failed command, so args.first() below always has an
    // element.
    if (args.size() != 1)
        p.showHelp(2);
    const QString folder =
        p.isSet(QStringLiteral("dir")) ? p.value(QStringLiteral("dir")) : programFolder();
    const QString cmd = args.first();
    try {
        // Stands before the plain configure, which would otherwise take the call and ask for an
        // account.
        if (cmd == QLatin1String("configure") && p.isSet(QStringLiteral("desk")))
            return configureDesk(p, folder);
        if (cmd == QLatin1String("configure"))
            return configure(p, folder);
        if (cmd == QLatin1String("use-user-roles"))
            return useUserRoles(p, folder);
        // The function runs only for this command, thanks to the order of the &&. When it returns
        // false, the next branch checks the same login against the user table.
        if (cmd == QLatin1String("check-login") && checkLoginAsRole(p, folder))
            return 0;
        if (cmd == QLatin1String("check-login")) {
            openOrDie(folder, Database::Kind::Main, Database::Mode::Existing);
            const QString login = p.value(QStringLiteral("login"));
            const Procedures::ValidUserResult r = UserAccounts::validUser(login, readPassword(p));
            if (r.validValue == 0)
                die(QStringLiteral("登录名 %1 被拒绝：没有这个登录名或密码错误。").arg(login));
            out() << "登录名 " << login << " 可以登录：用户 " << r.userId << "（" << r.userName
                  << "），级别 " << r.userLevel << "，网点 " << r.addr << "。" << Qt::endl;
            return 0;
        }
        if (cmd == QLatin1String("init")) {
            openOrDie(folder, Database::Kind::Main);
            // An installation may do without a separate image database; settings that are not
            // complete are then no error.
            if (readImageConnection(folder).complete())
                openOrDie(folder, Database::Kind::Images);
            // Comes after both databases have been prepared, because grants can only be given on
            // tables that already exist.
            regrantUserRoles();
            out() << "数据库结构版本 " << Schema::version(Database::main()) << " 已就绪。"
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
        // The commands left from here on all work on the main database, brought up to the present
        // schema, and share this one open.
        openOrDie(folder, Database::Kind::Main);
        const QSqlDatabase db = Database::main();
        if (cmd == QLatin1String("add-user")) {
            // A forgotten level must not make a user with every right.
            if (!p.isSet(QStringLiteral("level")))
                die(QStringLiteral(
                    "请用 --level 给出用户级别（Super、Administrators、Users 或 Guest）。"));
            const QString level = p.value(QStringLiteral("level"));
            static const QStringList levels = {QStringLiteral("Super"),
                                               QStringLiteral("Administrators"),
                                               QStringLiteral("Users"), QStringLiteral("Guest")};
            // The comparison is exact, so "super" is refused and does not become a level that no
            // other part of the program knows.
            if (!levels.contains(level))
                die(QStringLiteral("未知的用户级别 %1。").arg(level));
            // The empty list means that a user of any level but Super starts with every right set
            // to 0; rights are granted afterwards, elsewhere in the program.
            const int id = addUser(db, p.value(QStringLiteral("login")),
                                   p.value(QStringLiteral("name")), p.value(QStringLiteral("addr")),
                                   level, p.value(QStringLiteral("department")),
                                   p.value(QStringLiteral("job")), readPassword(p), {});
            out() << "已添加用户 " << p.value(QStringLiteral("login")) << "，编号 " << id << "。"
                  << Qt::endl;
            return 0;
        }
        if (cmd == QLatin1String("set-password")) {
            const QString login = p.value(QStringLiteral("login"));
            const QString password = readPassword(p);
            QSqlQuery q = Sql::exec(
                db, QStringLiteral("select NumID from UserInfo where LoginName = ?"), {login});
            // All numbers are collected before the first change, so the query has been read to its
            // end when the updates begin. If several rows carry the login, each of them gets the
            // new password.
            QList<int> ids;
            while (q.next())
                ids << q.value(0).toInt();
            if (ids.isEmpty())
                die(QStringLiteral("没有登录名为 %1 的用户。").arg(login));
            // The same hashing and update the password-change window uses.
            for (int id : ids)
                UserAccounts::changePassword(id, password);
            out() << "已设置 " << login << " 的密码。" << Qt::endl;
            return 0;
        }
        die(QStringLiteral("未知的命令 %1。").arg(cmd));
    } catch (const DbError &e) {
        // When a handler runs, the objects of the command have been destroyed already: temporary
        // folders are gone and open transactions have ended. Both kinds of failure end with 1.
        err() << "quavik-admin：" << e.message() << Qt::endl;
        return 1;
    } catch (const Refused &r) {
        err() << "quavik-admin：" << r.message << Qt::endl;
        return 1;
    }
}
