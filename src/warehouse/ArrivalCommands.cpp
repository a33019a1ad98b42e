#include "ArrivalCommands.h"

#include "Commands.h"
#include "TGoodsLand.h"

void registerArrivalCommands()
{
    Commands::add(QStringLiteral("MiGoodsLand"), [] { openGoodsLand(); });
}
