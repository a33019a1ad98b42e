#include "IntakeCommands.h"

#include "Commands.h"
#include "TUsefulData.h"
#include "Tfrmcurscode.h"
#include "Tfrmsetother.h"
#include "Tfrmstop.h"

void registerIntakeCommands()
{
    Commands::add(QStringLiteral("MiUsefulData"), [] { openUsefulData(); });
    Commands::add(QStringLiteral("Misetother"), [] { openSetOther(); });
    Commands::add(QStringLiteral("Mistop"), [] { openStop(); });
    Commands::add(QStringLiteral("Micurscode"), [] { openCursCode(); });
}
