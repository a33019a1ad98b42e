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
    Commands::add(QStringLiteral("MiFaxInPut"), [] { openFaxInPut(); });
    Commands::add(QStringLiteral("MiUserManage"), [] { openUserManage(); });
    Commands::add(QStringLiteral("MiPowerSetting"), [] { openPowerSetting(); });
    Commands::add(QStringLiteral("MiDataChange"), [] { openDataChange(); });
    Commands::add(QStringLiteral("MiDeleteSelect"), [] { openDeleteSelect(); });
    Commands::add(QStringLiteral("MiUsefulData"), [] { openUsefulData(); });
    Commands::add(QStringLiteral("Misetother"), [] { openSetOther(); });
    Commands::add(QStringLiteral("Mistop"), [] { openStop(); });
    Commands::add(QStringLiteral("Micurscode"), [] { openCursCode(); });
}
