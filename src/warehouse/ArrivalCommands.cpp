/*
 * Binds three menu item names to the functions that open the arrival windows, passing on the host
 * each command receives.
 */
#include "ArrivalCommands.h"

#include "Commands.h"
#include "TGoodsLand.h"
#include "Tcheckconfig.h"
#include "Tsinglecheck.h"

void registerArrivalCommands()
{
    Commands::add(QStringLiteral("MiGoodsLand"), [](MainHost *host) { openGoodsLand(host); });
    Commands::add(QStringLiteral("Micheckconfig"), [](MainHost *host) { openCheckConfig(host); });
    Commands::add(QStringLiteral("Misingle"), [](MainHost *host) { openSingleCheck(host); });
}
