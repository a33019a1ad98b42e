/*
 * Registers two menu item names as commands, each of which opens its window on the host passed in.
 */
#include "DeliveryCommands.h"

#include "Commands.h"
#include "TArrivedMsg.h"
#include "TDriver.h"

void registerDeliveryCommands()
{
    Commands::add(QStringLiteral("MiDriver"), [](MainHost *host) { openDriver(host); });
    Commands::add(QStringLiteral("MiArrivedMsg"), [](MainHost *host) { openArrivedMsg(host); });
}
