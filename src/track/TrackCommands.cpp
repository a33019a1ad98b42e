/*
 * Registers three menu item names with Commands, each bound to the function that opens its
 * tracking window for the host passed in.
 */
#include "TrackCommands.h"

#include "Commands.h"
#include "TAbnormityTrack.h"
#include "TBackTrack.h"
#include "TFlowTrack.h"

void registerTrackCommands()
{
    Commands::add(QStringLiteral("MiFlowTrack"), [](MainHost *host) { openFlowTrack(host); });
    Commands::add(QStringLiteral("MiAbnormityTrack"),
                  [](MainHost *host) { openAbnormityTrack(host); });
    Commands::add(QStringLiteral("MiBackTrack"), [](MainHost *host) { openBackTrack(host); });
}
