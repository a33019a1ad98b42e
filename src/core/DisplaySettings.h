#pragma once

#include <QString>

/** The customer display of the counter, section [Display] of config.ini. */
struct DisplaySettings {
    /** The serial port (a name such as ttyS0, or a device path); empty: the first serial port. */
    QString port;
    /** Transmission rate in bits per second; a missing or non-positive value gives 2400. */
    int baudRate = 2400;
};

/** Reads the [Display] section of config.ini in \a folder with its defaults. */
DisplaySettings readDisplaySettings(const QString &folder);
