#include "DispatchCommands.h"

#include "Commands.h"

void registerDispatchCommands()
{
}
