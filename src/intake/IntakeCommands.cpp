/*
 * Ties menu item names to lambdas that open the intake windows; registering opens nothing, since
 * each window is made when its command runs and receives the host given at that moment.
 */
#include "IntakeCommands.h"

#include "Commands.h"
#include "TDataChange.h"
#include "TDeleteSelect.h"
#include "TFaxInPut.h"
#include "TPowerSetting.h"
#include "TUsefulData.h"
#include "TUserManage.h"
#include "Tfrmcurscode.h"
#include "Tfrmsetother.h"
#include "Tfrmstop.h"

void registerIntakeCommands()
{
    Commands::add(QStringLiteral("MiFaxInPut"), [](MainHost *host) { openFaxInPut(host); });
    Commands::add(QStringLiteral("MiUserManage"), [](MainHost *host) { openUserManage(host); });
    Commands::add(QStringLiteral("MiPowerSetting"), [](MainHost *host) { openPowerSetting(host); });
    // The host is dropped here because openDataChange() takes none: its window is a TBasic0, which
    // stands on its own and is not embedded in the main window's area.
    Commands::add(QStringLiteral("MiDataChange"), [](MainHost *) { openDataChange(); });
    Commands::add(QStringLiteral("MiDeleteSelect"), [](MainHost *) { openDeleteSelect(); });
    Commands::add(QStringLiteral("MiUsefulData"), [](MainHost *host) { openUsefulData(host); });
    Commands::add(QStringLiteral("Misetother"), [](MainHost *host) { openSetOther(host); });
    Commands::add(QStringLiteral("Mistop"), [](MainHost *) { openStop(); });
    Commands::add(QStringLiteral("Micurscode"), [](MainHost *host) { openCursCode(host); });
}
