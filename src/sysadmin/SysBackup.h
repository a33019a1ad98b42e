#pragma once

#include "Backup.h"

#include <QString>

class QWidget;

/**
 * The backup and restore commands of the desk. On the embedded database
 * they do the work (a checked copy of both databases, with progress); on a
 * server they explain the administration command that does it there.
 * Only a Super user may run them.
 */
namespace SysBackup
{

/** Runs "系统备份" for the current user; returns true when a backup was written. */
bool runBackup(QWidget *parent);

/** Runs "系统恢复"; returns true when the databases were restored. */
bool runRestore(QWidget *parent);

/** The explanation shown on a server: the commands, and the last backup recorded. */
QString serverText(bool restore, const Backup::LastBackup &last);

} // namespace SysBackup
