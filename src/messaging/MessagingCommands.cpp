#include "MessagingCommands.h"

#include "Commands.h"
#include "TMsg.h"
#include "Tfrminputsay.h"
#include "Tfrmsaymanage.h"
#include "Tfrmsayqry.h"

void registerMessagingCommands(std::function<void()> stopMainIcon)
{
    TMsg::setStopMainIcon(std::move(stopMainIcon));
    Commands::add(QStringLiteral("MiMsg"), [] { openMsg(); });
    Commands::add(QStringLiteral("Miinputsay"), [] { openInputSay(); });
    Commands::add(QStringLiteral("Misayedit"), [] { openSayManage(); });
    Commands::add(QStringLiteral("Mifindsay"), [] { openSayQry(); });
}
