#include "DeviceSetup.h"

#include "DeskDevices.h"

void setUpDeskDevices(QObject *parent)
{
    Q_UNUSED(parent);
}
