#include "FinanceCommands.h"

#include "Commands.h"
#include "TConfigTotal.h"
#include "TFinanceAffirm.h"
#include "TMoneyAffirm.h"
#include "TReckoning.h"
#include "TSettleAccounts.h"

void registerFinanceCommands()
{
    Commands::add(QStringLiteral("MiMoneyAffirm"), [] { openMoneyAffirm(); });
    Commands::add(QStringLiteral("MiFinanceAffirm"), [] { openFinanceAffirm(); });
    Commands::add(QStringLiteral("MiSettleAccounts"), [] { openSettleAccounts(); });
    Commands::add(QStringLiteral("Miconfigtotal"), [] { openConfigTotal(); });
    Commands::add(QStringLiteral("MiReckoningExport"), [] { openReckoning(); });
}
