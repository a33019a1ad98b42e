/*
 * Passes the icon-stopping callback to TMsg, then binds four command names to the functions that
 * open their windows; Misayedit drops the host because openSayManage takes none.
 */
#include "MessagingCommands.h"

#include "Commands.h"
#include "TMsg.h"
#include "Tfrminputsay.h"
#include "Tfrmsaymanage.h"
#include "Tfrmsayqry.h"

void registerMessagingCommands(std::function<void()> stopMainIcon)
{
    TMsg::setStopMainIcon(std::move(stopMainIcon));
    Commands::add(QStringLiteral("MiMsg"), [](MainHost *host) { openMsg(host); });
    Commands::add(QStringLiteral("Miinputsay"), [](MainHost *host) { openInputSay(host); });
    Commands::add(QStringLiteral("Misayedit"), [](MainHost *) { openSayManage(); });
    Commands::add(QStringLiteral("Mifindsay"), [](MainHost *host) { openSayQry(host); });
}
