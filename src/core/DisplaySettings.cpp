/*
 * Reads the display's port and baud rate from config.ini over the struct's defaults.
 */
#include "DisplaySettings.h"

#include "IniFile.h"

DisplaySettings readDisplaySettings(const QString &folder)
{
    const IniFile ini = IniFile::load(folder, QStringLiteral("config.ini"));
    DisplaySettings d;
    d.port = ini.readString(QStringLiteral("Display"), QStringLiteral("Port"));
    const int rate =
        ini.readInteger(QStringLiteral("Display"), QStringLiteral("BaudRate"), d.baudRate);
    // A rate of 0 or below leaves 2400 standing.
    if (rate > 0)
        d.baudRate = rate;
    return d;
}
