#include "DeliveryCommands.h"

#include "Commands.h"
#include "TArrivedMsg.h"
#include "TDriver.h"

void registerDeliveryCommands()
{
    Commands::add(QStringLiteral("MiDriver"), [] { openDriver(); });
    Commands::add(QStringLiteral("MiArrivedMsg"), [] { openArrivedMsg(); });
}
