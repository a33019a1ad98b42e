#include "DispatchCommands.h"

#include "Commands.h"
#include "TCancellation.h"
#include "TMatchCar.h"
#include "Tfrmgoodslist.h"

void registerDispatchCommands()
{
    Commands::add(QStringLiteral("MiMatchCar"), [](MainHost *) { openMatchCar(); });
    Commands::add(QStringLiteral("MiCancellation"), [](MainHost *) { openCancellation(); });
    Commands::add(QStringLiteral("Migoodslist"), [](MainHost *) { openGoodsList(); });
}
