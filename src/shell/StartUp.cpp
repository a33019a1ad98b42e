/*
 * Brings the client up and takes it down again. runQuavik() creates the data modules, then the
 * main window with its commands, then runs the login; only a completed login leads on to the
 * synopsis window, the main window and the event loop. The login reads through the main data
 * module and switches the main window's commands, so both are set up before it. At the end the
 * main window is freed first, then LoginInfo, and the data modules go last, when they leave scope.
 */
#include "StartUp.h"

#include "AnalysisCommands.h"
#include "Backup.h"
#include "ArrivalCommands.h"
#include "Commands.h"
#include "Config.h"
#include "DeliveryCommands.h"
#include "DeviceSetup.h"
#include "DialogService.h"
#include "ReadProgress.h"
#include "DispatchCommands.h"
#include "FinanceCommands.h"
#include "DmLocal.h"
#include "DmQuavik.h"
#include "IntakeCommands.h"
#include "LoginInfo.h"
#include "MessagingCommands.h"
#include "QuavikApplication.h"
#include "SearchCommands.h"
#include "SysAdminCommands.h"
#include "StatsCommands.h"
#include "TFind.h"
#include "TLogin.h"
#include "TMain.h"
#include "TMsg.h"
#include "TNavigation.h"
#include "TReworkPw.h"
#include "TSysSynopsis.h"
#include "TrackCommands.h"
#include "WindowBases.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <memory>

namespace StartUp
{

void createDataModules(const QString &folder, QObject *parent)
{
    // A restore of the embedded databases cut off at any moment (a crash,
    // the power) is finished or undone before anything reads them.
    const ConnectionSettings settings = readMainConnection(folder);
    // Only a complete SQLite setting names a file whose restore can be resumed; any other setting
    // goes straight on to the connections.
    if (settings.backend == Backend::Sqlite && settings.complete()) {
        QString resumed;
        const Backup::Resumed r = Backup::resumeInterrupted(settings.sqliteFilePath(), &resumed);
        if (r == Backup::Resumed::Failed)
            DialogService::instance()->showError(resumed);
        else if (r != Backup::Resumed::Nothing)
            DialogService::instance()->message(resumed, QStringLiteral("系统恢复"),
                                               DialogService::Icon::Information,
                                               DialogService::Buttons::Ok);
    }
    // The image connection comes first; without it only the image functions
    // are missing.
    auto *local = new TDmLocal(parent);
    const QString imageError = local->DataModuleCreate(folder);
    if (!imageError.isEmpty())
        DialogService::instance()->showError(imageError);

    auto *dm = new TDmQuavik(parent);
    const QString mainError = dm->DataModuleCreate(folder);
    if (!mainError.isEmpty())
        DialogService::instance()->showError(mainError);
    installReadProgress();
    reportReadFailures(dm->SmpDsGoodsInfo);
}

void registerCommands()
{
    Commands::add(QStringLiteral("MiColligateSelect"), [](MainHost *host) {
        openNavigation(host);
        openFind(host);
    });
    Commands::add(QStringLiteral("MiReworkPw"), &openReworkPw);
    registerIntakeCommands();
    registerAnalysisCommands();
    registerArrivalCommands();
    registerDispatchCommands();
    registerDeliveryCommands();
    registerFinanceCommands();
    registerSearchCommands();
    registerSysAdminCommands();
    Commands::add(QStringLiteral("MiSysSynopsis"), [](MainHost *host) {
        openChild<TSysSynopsis>(OpenMode::NonModal, readClientSettings(programFolder()).synopsisText,
                                mainWindowSize(dynamic_cast<QWidget *>(host)), host);
    });
    registerStatsCommands();
    registerTrackCommands();
}

void wireMainWindow(TMain *main)
{
    registerCommands();
    // The commands above work without a main window; the message callback, the refresh hook and
    // the desk devices need one.
    if (!main)
        return;
    // Reading the last waiting message also stops the main window's blinking icon.
    registerMessagingCommands([m = QPointer<TMain>(main)] {
        // The callback stays registered on its own, so it holds a guarded pointer and does nothing
        // once the main window is gone.
        if (m) {
            m->Timer->stop();
            m->PaParent->hide();
        }
    });
    main->setMessageWindowHook(&refreshOpenMessageWindow);
    setUpDeskDevices(main);
}

bool runLogin(TMain *main)
{
    // The main window is passed twice: as the window whose commands the login switches, and as the
    // owner of the dialog.
    TLogin login(main, main);
    return login.execLogin();
}

QSize mainWindowSize(const QWidget *main)
{
    if (!main)
        return {};
    // A hidden window still reports the size it had before being maximised. One of 800 × 600
    // waiting to be maximised on an available area of 1920 × 1040 therefore yields 1920 × 1040.
    if (!main->isVisible() && main->windowState().testFlag(Qt::WindowMaximized)) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            return screen->availableGeometry().size();
    }
    return main->size();
}

TSysSynopsis *openSynopsis(const QString &folder, TMain *main)
{
    const ClientSettings settings = readClientSettings(folder);
    if (!settings.showSynopsis)
        return nullptr;
    return openChild<TSysSynopsis>(OpenMode::NonModal, settings.synopsisText, mainWindowSize(main),
                                   static_cast<MainHost *>(main));
}

} // namespace StartUp

int runQuavik(QuavikApplication &app)
{
    app.setApplicationName(DialogService::applicationTitle());
    const QString folder = programFolder();

    // The data modules live until the program ends, after every window.
    QObject modules;
    StartUp::createDataModules(folder, &modules);

    QPointer<TMain> main = new TMain;
    StartUp::wireMainWindow(main);
    auto freeMain = [&main] {
        if (main)
            delete main.data();
    };

    // Stays 0 when the login fails. The login's own exit request comes before app.exec() has
    // started and would not stop it, so the result of runLogin() is what keeps the event loop from
    // starting.
    int code = 0;
    if (StartUp::runLogin(main)) {
        StartUp::openSynopsis(folder, main);
        // Without a window manager nothing maximises the window: give it the
        // work area first, so it covers the screen either way.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            main->setGeometry(screen->availableGeometry());
        main->showMaximized();
        code = app.exec();
    }
    // Freed while LoginInfo and the data modules still exist, so that code run by its destruction
    // can use them. The guarded pointer skips the delete if the window has already been freed.
    freeMain();
    delete LoginInfo;
    // Cleared because the data modules are still alive at this point and code that tests LoginInfo
    // must see that the record is gone.
    LoginInfo = nullptr;
    return code;
}
