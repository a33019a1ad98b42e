#include "DeliveryCommands.h"

#include "Commands.h"

void registerDeliveryCommands()
{
}
