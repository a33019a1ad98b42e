#pragma once

#include <QString>

#include <functional>

class QWidget;

/**
 * Registers the commands of system administration: Midepart, MiSysBackup,
 * MiSysRestore, MiSysHelp and MiSysUpdate.
 */
void registerSysAdminCommands();

namespace SysAdmin
{

/** Asks for a file to open; returns the path or an empty text. */
using OpenFileChooser =
    std::function<QString(QWidget *parent, const QString &caption, const QString &filter)>;
/** Replaces the file chooser of the restore (tests script it); null restores the dialog. */
void setOpenFileChooser(OpenFileChooser chooser);

/**
 * What happens after a restore, once the user was told to log in again:
 * by default the program starts itself afresh (a new login, connections
 * opened anew) and ends. Null restores the default.
 */
void setAfterRestore(std::function<void()> action);

/** The text of "系统升级": the installed version and how desks are updated. */
QString updateText();

/** The lines of "系统简介" under the introduction: name, version, database, company. */
QString synopsisDetails();

} // namespace SysAdmin

namespace SysAdmin
{
/** Asks for a file to open through the current chooser. */
QString chooseOpenFile(QWidget *parent, const QString &caption, const QString &filter);
/** Runs what follows a restore (see setAfterRestore()). */
void runAfterRestore();
} // namespace SysAdmin
