#include "DeviceSetup.h"

#include "Config.h"
#include "CounterDevices.h"
#include "DisplaySettings.h"

#include <QCoreApplication>

void setUpDeskDevices(QObject *parent)
{
    auto *devices = new CounterDevices(readDisplaySettings(programFolder()), parent);
    DeskDevices::setCurrent(devices);
    devices->startScannerSearch();
    // Quitting waits (bounded) for an image still on its way to the database.
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, devices, &CounterDevices::shutDown);
}
