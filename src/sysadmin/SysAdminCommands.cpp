/*
 * Connects the menu items of system administration to their actions and supplies the texts and
 * hooks these need. Two replaceable functions, one for choosing a file and one for what follows a
 * restore, are kept in function-local statics; the setters store into them and the run functions
 * fall back to a built-in default while they are empty. The version and database texts are
 * composed on each call from the current login and connection.
 */
#include "SysAdminCommands.h"

#include "Commands.h"
#include "Database.h"
#include "DialogService.h"
#include "LoginInfo.h"
#include "SysBackup.h"
#include "TDepart.h"
#include "THelp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QProcess>
#include <QWidget>

namespace SysAdmin
{

namespace
{

// Returns a reference so that the setter can assign through it. The static is created empty on
// first use, which avoids depending on the initialization order of globals.
OpenFileChooser &chooser()
{
    static OpenFileChooser c;
    return c;
}

std::function<void()> &afterRestore()
{
    static std::function<void()> a;
    return a;
}

QString databaseText()
{
    const QSqlDatabase db = Database::main();
    if (!db.isValid())
        return QStringLiteral("未连接");
    // Drivers other than QPSQL are described as a local SQLite file. Its name may be relative,
    // hence the conversion to an absolute path.
    if (db.driverName() == QLatin1String("QPSQL"))
        return QStringLiteral("数据库服务器（PostgreSQL）%1，数据库 %2")
            .arg(db.hostName(), db.databaseName());
    return QStringLiteral("本地数据库（SQLite）%1")
        .arg(QDir::toNativeSeparators(QFileInfo(db.databaseName()).absoluteFilePath()));
}

QString versionText()
{
    const QString v = CurrentUser::exeVersion();
    return v.isEmpty() ? QCoreApplication::applicationVersion() : v;
}

} // namespace

QWidget *parentOf(MainHost *host)
{
    // MainHost need not be a widget. The cast gives null in that case, and the dialogs then open
    // without a parent.
    return dynamic_cast<QWidget *>(host);
}

void setOpenFileChooser(OpenFileChooser c)
{
    chooser() = std::move(c);
}

void setAfterRestore(std::function<void()> action)
{
    afterRestore() = std::move(action);
}

QString chooseOpenFile(QWidget *parent, const QString &caption, const QString &filter)
{
    if (chooser())
        return chooser()(parent, caption, filter);
    return QFileDialog::getOpenFileName(parent, caption, QDir::homePath(), filter);
}

void runAfterRestore()
{
    // A stored action replaces the restart entirely, so neither a new process is started nor the
    // application ended.
    if (afterRestore()) {
        afterRestore()();
        return;
    }
    // The program starts again with its login; nothing of the old data stays open.
    QProcess::startDetached(QCoreApplication::applicationFilePath(),
                            QCoreApplication::arguments().mid(1));
    // exit(), not quit(): the main window must not be asked whether to close.
    QCoreApplication::exit(0);
}

QString synopsisDetails()
{
    const QString company = CurrentUser::company();
    // The three values are filled in by a single arg() call. Chained calls would search the
    // inserted text again, so a company name or path containing "%3" would be altered.
    return QStringLiteral("程序：Quavik 到货配送系统\n版本：%1\n数据库：%2\n公司：%3")
        .arg(versionText(), databaseText(),
             company.isEmpty() ? QStringLiteral("（未设置）") : company);
}

QString updateText()
{
    return QStringLiteral(
               "当前安装的版本：%1\n\n"
               "本程序不从网络下载升级。新版本以 Debian 软件包（quavik_<版本>_amd64.deb）发布，"
               "由管理员用 scripts/package.sh 生成或从公司获得，在每台客户端电脑上安装：\n"
               "    sudo apt install ./quavik_<版本>_amd64.deb\n\n"
               "安装前请先退出本程序。升级不改动配置文件和数据；本地数据库的结构在第一次登录时"
               "自动升级，数据库服务器的结构请由管理员先运行：\n"
               "    quavik-admin --dir <程序目录> init\n"
               "升级前建议先做一次系统备份。")
        .arg(versionText());
}

} // namespace SysAdmin

void registerSysAdminCommands()
{
    // The names are the keys under which the commands are registered; each action receives the
    // host at the time it is run.
    Commands::add(QStringLiteral("Midepart"), [](MainHost *host) { openDepart(host); });
    Commands::add(QStringLiteral("MiSysBackup"),
                  [](MainHost *host) { SysBackup::runBackup(SysAdmin::parentOf(host)); });
    Commands::add(QStringLiteral("MiSysRestore"),
                  [](MainHost *host) { SysBackup::runRestore(SysAdmin::parentOf(host)); });
    Commands::add(QStringLiteral("MiSysHelp"), [](MainHost *host) { openHelp(host); });
    Commands::add(QStringLiteral("MiSysUpdate"), [](MainHost *host) {
        DialogService::instance()->message(SysAdmin::updateText(), QStringLiteral("系统升级"),
                                           DialogService::Icon::Information,
                                           DialogService::Buttons::Ok, SysAdmin::parentOf(host));
    });
}
