#include "SearchCommands.h"

#include "Commands.h"
#include "TLostCurs.h"
#include "TNavigation.h"
#include "TSuperSelect.h"

void registerSearchCommands()
{
    // As the combined search: the result goes into the query window, which
    // opens first.
    Commands::add(QStringLiteral("MiSuperSelect"), [](MainHost *host) {
        openNavigation(host);
        openSuperSelect(host);
    });
    Commands::add(QStringLiteral("Milostcurs"), [](MainHost *host) { openLostCurs(host); });
}
