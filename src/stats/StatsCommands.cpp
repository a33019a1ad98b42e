/*
 * Ties the menu commands MiDataStat and MiRepPrint to the functions that open their windows.
 */
#include "StatsCommands.h"

#include "Commands.h"
#include "TDataStat.h"
#include "TRepPrint.h"

void registerStatsCommands()
{
    Commands::add(QStringLiteral("MiDataStat"), [](MainHost *host) { openDataStat(host); });
    Commands::add(QStringLiteral("MiRepPrint"), [](MainHost *host) { openRepPrint(host); });
}
