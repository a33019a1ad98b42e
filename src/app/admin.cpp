// quavik-admin: creates or migrates the databases an installation's ini files
// describe, adds users, sets passwords and fills a demo branch.

#include "Config.h"
#include "Database.h"
#include "DbError.h"
#include "DemoData.h"
#include "Dialect.h"
#include "Password.h"
#include "Rights.h"
#include "Schema.h"
#include "Sql.h"
#include "UserAccounts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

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

void openOrDie(const QString &folder, Database::Kind kind)
{
    const bool main = kind == Database::Kind::Main;
    const ConnectionSettings s = main ? readMainConnection(folder) : readImageConnection(folder);
    const QString ini = main ? QStringLiteral("Quavik.ini") : QStringLiteral("LocalSvr.ini");
    if (!s.complete())
        die(QStringLiteral("%1 in %2 lacks HostName, DataBase or User_Name").arg(ini, folder));
    QString error;
    const QString name = main ? Database::kMain : Database::kImages;
    if (!Database::open(s, name, kind, &error))
        die(error);
    // The embedded database is created on open; a server database is created here.
    if (s.backend == Backend::Postgres
        && !Schema::ensure(QSqlDatabase::database(name, false), main ? Schema::Target::Main : Schema::Target::Images,
                           &error))
        die(error);
}

/** Reads the password from the named environment variable or standard input. */
QString readPassword(const QCommandLineParser &p)
{
    if (p.isSet(QStringLiteral("password-env"))) {
        const QString var = p.value(QStringLiteral("password-env"));
        if (!qEnvironmentVariableIsSet(var.toLocal8Bit().constData()))
            die(QStringLiteral("environment variable %1 is not set").arg(var));
        return qEnvironmentVariable(var.toLocal8Bit().constData());
    }
    if (p.isSet(QStringLiteral("password-stdin"))) {
        std::string line;
        std::getline(std::cin, line);
        return QString::fromStdString(line);
    }
    die(QStringLiteral("give the password with --password-env VAR or --password-stdin"));
}

/** Adds a user with its rights row; Super users get every right. Returns the user number. */
int addUser(const QSqlDatabase &db, const QString &login, const QString &name, const QString &addr,
            const QString &level, const QString &department, const QString &job, const QString &password,
            const QStringList &rights)
{
    if (login.isEmpty() || name.isEmpty() || addr.isEmpty())
        die(QStringLiteral("a user needs --login, --name and --addr"));
    if (Sql::scalar(db, QStringLiteral("select count(*) from UserInfo where LoginName = ?"), {login}).toInt() > 0)
        die(QStringLiteral("a user with login %1 exists already").arg(login));
    Transaction t(db);
    Sql::exec(db,
              QStringLiteral("insert into UserInfo (LoginName, Department, Job, UserLevel, UserName, Pw, Addr) "
                             "values (?, ?, ?, ?, ?, ?, ?)"),
              {login, department, job, level, name, Password::hash(password), addr});
    const int id = Sql::scalar(db, QStringLiteral("select NumID from UserInfo where LoginName = ?"), {login}).toInt();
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
              QStringLiteral("insert into UserPower (%1) values (%2)").arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
              vals);
    t.commit();
    return id;
}

int demo(const QString &folder, const QString &password)
{
    QSqlDatabase db = Database::main();
    if (Sql::scalar(db, QStringLiteral("select count(*) from UserInfo")).toInt() > 0)
        die(QStringLiteral("the database has users already; the demo branch goes into an empty database"));
    const ClientSettings client = readClientSettings(folder);
    const QString company = client.companyName.isEmpty() ? QStringLiteral("示范货运") : client.companyName;
    const QString addr = QStringLiteral("广州");
    DemoData::insertReferenceData(db, addr, company);
    DemoData::insertReferenceData(db, QStringLiteral("深圳"), company);
    DemoData::insertEmployees(db);

    const QStringList clerkRights = {QStringLiteral("FaxInPut"), QStringLiteral("UsefulData"), QStringLiteral("ArrivedMsg"),
                                     QStringLiteral("GoodsLand"), QStringLiteral("ColligateSelect"), QStringLiteral("Msg"),
                                     QStringLiteral("ReworkPw"), QStringLiteral("PrintData"), QStringLiteral("MainExport"),
                                     QStringLiteral("goodslist"), QStringLiteral("ConsigneeInfo"), QStringLiteral("SignatoryInfo")};
    const QStringList cashierRights = {QStringLiteral("Driver"), QStringLiteral("MoneyAffirm"), QStringLiteral("Cancellation"),
                                       QStringLiteral("ColligateSelect"), QStringLiteral("Msg"), QStringLiteral("ReworkPw"),
                                       QStringLiteral("PrintData"), QStringLiteral("TimeHint")};
    const QStringList dispatchRights = {QStringLiteral("MatchCar"), QStringLiteral("Driver"), QStringLiteral("ColligateSelect"),
                                        QStringLiteral("Msg"), QStringLiteral("ReworkPw"), QStringLiteral("PrintData"),
                                        QStringLiteral("checkconfig"), QStringLiteral("single")};
    addUser(db, QStringLiteral("admin"), QStringLiteral("系统管理员"), addr, QStringLiteral("Super"), QStringLiteral("总经办"),
            QStringLiteral("经理"), password, {});
    addUser(db, QStringLiteral("clerk"), QStringLiteral("张录入"), addr, QStringLiteral("Users"), QStringLiteral("客服部"),
            QStringLiteral("录入员"), password, clerkRights);
    addUser(db, QStringLiteral("cashier"), QStringLiteral("王收银"), addr, QStringLiteral("Users"), QStringLiteral("财务部"),
            QStringLiteral("收银员"), password, cashierRights);
    addUser(db, QStringLiteral("driver"), QStringLiteral("赵调度"), addr, QStringLiteral("Users"), QStringLiteral("配送部"),
            QStringLiteral("调度员"), password, dispatchRights);
    addUser(db, QStringLiteral("szclerk"), QStringLiteral("陈深圳"), QStringLiteral("深圳"), QStringLiteral("Users"),
            QStringLiteral("客服部"), QStringLiteral("录入员"), password, clerkRights);

    DemoData::Spread spread;
    spread.to = QDate::currentDate();
    spread.from = spread.to.addDays(-59);
    spread.growth = 2.0;
    spread.seed = 20261215;
    const int n = DemoData::insertConsignments(db, addr, 400, spread);
    spread.seed = 7;
    const int m = DemoData::insertConsignments(db, QStringLiteral("深圳"), 120, spread);
    out() << "Demo branch " << addr << ": " << n << " consignments (and " << m << " for 深圳), users admin, clerk, cashier, driver, szclerk."
          << Qt::endl;
    return 0;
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
        "  init           create or migrate the main and image databases\n"
        "  add-user       add a user with a rights row (level Super: every right)\n"
        "  set-password   set a user's password\n"
        "  demo           fill an empty database with a demo branch"));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("init | add-user | set-password | demo"));
    p.addOption({QStringLiteral("dir"), QStringLiteral("Folder holding the ini files (default: the program's folder)."),
                 QStringLiteral("folder")});
    p.addOption({QStringLiteral("login"), QStringLiteral("Login name."), QStringLiteral("name")});
    p.addOption({QStringLiteral("name"), QStringLiteral("The user's name as written into logs."), QStringLiteral("text")});
    p.addOption({QStringLiteral("addr"), QStringLiteral("Branch address."), QStringLiteral("text")});
    p.addOption({QStringLiteral("level"), QStringLiteral("Super, Administrators, Users or Guest (default Super)."),
                 QStringLiteral("level"), QStringLiteral("Super")});
    p.addOption({QStringLiteral("department"), QStringLiteral("Department."), QStringLiteral("text")});
    p.addOption({QStringLiteral("job"), QStringLiteral("Job title."), QStringLiteral("text")});
    p.addOption({QStringLiteral("password-env"), QStringLiteral("Read the password from this environment variable."),
                 QStringLiteral("var")});
    p.addOption({QStringLiteral("password-stdin"), QStringLiteral("Read the password from the first line of standard input.")});
    p.process(app);

    const QStringList args = p.positionalArguments();
    if (args.size() != 1)
        p.showHelp(2);
    const QString folder = p.isSet(QStringLiteral("dir")) ? p.value(QStringLiteral("dir")) : programFolder();
    const QString cmd = args.first();
    try {
        if (cmd == QLatin1String("init")) {
            openOrDie(folder, Database::Kind::Main);
            if (readImageConnection(folder).complete())
                openOrDie(folder, Database::Kind::Images);
            out() << "Schema version " << Schema::version(Database::main()) << " ready." << Qt::endl;
            return 0;
        }
        openOrDie(folder, Database::Kind::Main);
        const QSqlDatabase db = Database::main();
        if (cmd == QLatin1String("add-user")) {
            const QString level = p.value(QStringLiteral("level"));
            static const QStringList levels = {QStringLiteral("Super"), QStringLiteral("Administrators"),
                                               QStringLiteral("Users"), QStringLiteral("Guest")};
            if (!levels.contains(level))
                die(QStringLiteral("unknown level %1").arg(level));
            const int id = addUser(db, p.value(QStringLiteral("login")), p.value(QStringLiteral("name")),
                                   p.value(QStringLiteral("addr")), level, p.value(QStringLiteral("department")),
                                   p.value(QStringLiteral("job")), readPassword(p), {});
            out() << "User " << p.value(QStringLiteral("login")) << " added with number " << id << "." << Qt::endl;
            return 0;
        }
        if (cmd == QLatin1String("set-password")) {
            const QString login = p.value(QStringLiteral("login"));
            const QString password = readPassword(p);
            QSqlQuery q = Sql::exec(db, QStringLiteral("select NumID from UserInfo where LoginName = ?"), {login});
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
        if (cmd == QLatin1String("demo"))
            return demo(folder, readPassword(p));
        die(QStringLiteral("unknown command %1").arg(cmd));
    } catch (const DbError &e) {
        die(e.message());
    }
}
