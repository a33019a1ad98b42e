#include "DispatchCommands.h"

#include "Commands.h"
#include "TCancellation.h"
#include "TMatchCar.h"
#include "Tfrmgoodslist.h"

void registerDispatchCommands()
{
    Commands::add(QStringLiteral("MiMatchCar"), [] { openMatchCar(); });
    Commands::add(QStringLiteral("MiCancellation"), [] { openCancellation(); });
    Commands::add(QStringLiteral("Migoodslist"), [] { openGoodsList(); });
}
