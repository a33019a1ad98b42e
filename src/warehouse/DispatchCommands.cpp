/*
 * Binds three menu item names to their openers; the goods list is opened without the host, the
 * other two receive it.
 */
#include "DispatchCommands.h"

#include "Commands.h"
#include "TCancellation.h"
#include "TMatchCar.h"
#include "Tfrmgoodslist.h"

void registerDispatchCommands()
{
    Commands::add(QStringLiteral("MiMatchCar"), [](MainHost *host) { openMatchCar(host); });
    Commands::add(QStringLiteral("MiCancellation"), [](MainHost *host) { openCancellation(host); });
    Commands::add(QStringLiteral("Migoodslist"), [](MainHost *) { openGoodsList(); });
}
