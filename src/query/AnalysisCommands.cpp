/*
 * Registers a window-opening function under each of three command names; the lambdas capture
 * nothing and receive their MainHost when the command is run.
 */
#include "AnalysisCommands.h"

#include "Commands.h"
#include "TClientTrack.h"
#include "TConsigneeInfo.h"

void registerAnalysisCommands()
{
    Commands::add(QStringLiteral("MiConsigneeInfo"),
                  [](MainHost *host) { openConsigneeInfo(host); });
    Commands::add(QStringLiteral("MiSignatoryInfo"),
                  [](MainHost *host) { openSignatoryInfo(host); });
    Commands::add(QStringLiteral("MiClientTrack"), [](MainHost *host) { openClientTrack(host); });
}
