#include "AnalysisCommands.h"

#include "Commands.h"
#include "TClientTrack.h"
#include "TConsigneeInfo.h"

void registerAnalysisCommands()
{
    Commands::add(QStringLiteral("MiConsigneeInfo"), [] { openConsigneeInfo(); });
    Commands::add(QStringLiteral("MiSignatoryInfo"), [] { openSignatoryInfo(); });
    Commands::add(QStringLiteral("MiClientTrack"), [] { openClientTrack(); });
}
