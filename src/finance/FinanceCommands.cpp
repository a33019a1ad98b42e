/*
 * Ties five menu names to functions that open the money windows. Registration creates no window:
 * each function runs when its command is invoked and gets the main window's host at that moment.
 */
#include "FinanceCommands.h"

#include "Commands.h"
#include "TConfigTotal.h"
#include "TFinanceAffirm.h"
#include "TMoneyAffirm.h"
#include "TReckoning.h"
#include "TSettleAccounts.h"

void registerFinanceCommands()
{
    Commands::add(QStringLiteral("MiMoneyAffirm"), [](MainHost *host) { openMoneyAffirm(host); });
    Commands::add(QStringLiteral("MiFinanceAffirm"),
                  [](MainHost *host) { openFinanceAffirm(host); });
    Commands::add(QStringLiteral("MiSettleAccounts"),
                  [](MainHost *host) { openSettleAccounts(host); });
    Commands::add(QStringLiteral("Miconfigtotal"), [](MainHost *host) { openConfigTotal(host); });
    Commands::add(QStringLiteral("MiReckoningExport"), [](MainHost *host) { openReckoning(host); });
}
