// Renders every report template from the database of an installation into
// PDF files, for people to look at the printed forms without a printer:
//   quavik-render-reports --dir <folder with the ini files> <output folder>

#include "Config.h"
#include "Database.h"
#include "DmQuavik.h"
#include "LoginInfo.h"
#include "ReportRenderer.h"
#include "Sql.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <cstdio>

// Opens the installation's database through the data module, copies one user's row into LoginInfo
// and then hands the output folder to renderReportsToPdf(). The user is filled in before rendering
// because the reports show that name and branch. The exit code is 2 for a wrong argument count, 1
// when the database cannot be opened or rendering fails, and 0 on success.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({QStringLiteral("dir"), QStringLiteral("Folder holding the ini files."),
                 QStringLiteral("folder")});
    p.addOption(
        {QStringLiteral("user"),
         QStringLiteral("Login name whose branch and name the reports show (default admin)."),
         QStringLiteral("login"), QStringLiteral("admin")});
    p.addPositionalArgument(QStringLiteral("output"), QStringLiteral("Folder for the PDF files."));
    p.process(app);
    // showHelp() ends the process, so the code below can count on exactly one positional argument.
    if (p.positionalArguments().size() != 1)
        p.showHelp(2);
    const QString folder =
        p.isSet(QStringLiteral("dir")) ? p.value(QStringLiteral("dir")) : programFolder();
    TDmQuavik dm;
    const QString error = dm.DataModuleCreate(folder);
    // An empty error alone is not enough: the main database may still be closed, which gets its
    // own message.
    if (!error.isEmpty() || !Database::main().isOpen()) {
        std::fprintf(
            stderr, "%s\n",
            qPrintable(error.isEmpty() ? QStringLiteral("no database configured") : error));
        return 1;
    }
    QSqlQuery q =
        Sql::exec(Database::main(),
                  QStringLiteral("select NumID, UserName, Addr from UserInfo where LoginName = ?"),
                  {p.value(QStringLiteral("user"))});
    // With no matching login, LoginInfo stays as it was and rendering goes on.
    if (q.next()) {
        LoginInfo->UserID = q.value(0).toInt();
        LoginInfo->UserName = q.value(1).toString();
        LoginInfo->Addr = q.value(2).toString();
    }
    const QString out = p.positionalArguments().first();
    QDir().mkpath(out);
    if (!renderReportsToPdf(out)) {
        std::fprintf(stderr, "rendering failed\n");
        return 1;
    }
    std::printf("reports written to %s\n", qPrintable(out));
    return 0;
}
