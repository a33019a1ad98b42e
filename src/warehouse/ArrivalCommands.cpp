#include "ArrivalCommands.h"

#include "Commands.h"

void registerArrivalCommands()
{
}
