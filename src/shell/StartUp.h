#pragma once

#include <QSize>
#include <QString>

class QObject;
class QWidget;
class QuavikApplication;
class TMain;
class TSysSynopsis;

/**
 * The start of the desk client, in its fixed order: the application title,
 * the image data module, the main data module, the main window, the login,
 * the introduction window when configured, then the main window and the
 * event loop. The steps are callable one by one for tests.
 */
namespace StartUp
{

/**
 * Creates the image data module and then the main data module (with the
 * current-user record) from the ini files in \a folder, owned by \a parent.
 * A connection that fails is shown in the standard error box with its own
 * message, and the start goes on: the login then fails with a database error.
 */
void createDataModules(const QString &folder, QObject *parent = nullptr);

/**
 * Registers the windows that exist with their menu commands (Commands::add):
 * the search (the query window, then the combined search), the password
 * change and the reference-data windows. Registering again is harmless.
 */
void registerCommands();
/**
 * Registers the commands and wires what belongs to \a main: the message
 * window's refresh by the main window's poll and the end of its icon blink.
 */
void wireMainWindow(TMain *main);

/**
 * Runs the login for \a main modally. Returns true when the user is logged
 * in; false when the login ended the program (cancelled, or too many
 * failed attempts).
 */
bool runLogin(TMain *main);

/**
 * Returns the size the main window \a main has once shown: its own size
 * when it is visible or not maximised, the screen's available area when it
 * waits hidden to be shown maximised.
 */
QSize mainWindowSize(const QWidget *main);

/**
 * Opens the introduction window for \a main when config.ini in \a folder
 * does not switch it off ([Help] ShowSynopsis=0). Returns the window, or
 * nullptr when none is shown.
 */
TSysSynopsis *openSynopsis(const QString &folder, TMain *main);

} // namespace StartUp

/**
 * Runs the desk client on \a app: the whole start-up, then the event loop
 * until the main window closes. Returns the program's exit code; 0 when the
 * login ended the program.
 */
int runQuavik(QuavikApplication &app);
