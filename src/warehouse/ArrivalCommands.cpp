#include "ArrivalCommands.h"

#include "Commands.h"
#include "TGoodsLand.h"
#include "Tcheckconfig.h"
#include "Tsinglecheck.h"

void registerArrivalCommands()
{
    Commands::add(QStringLiteral("MiGoodsLand"), [] { openGoodsLand(); });
    Commands::add(QStringLiteral("Micheckconfig"), [] { openCheckConfig(); });
    Commands::add(QStringLiteral("Misingle"), [] { openSingleCheck(); });
}
