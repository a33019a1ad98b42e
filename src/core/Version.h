#pragma once

#include <QByteArray>
#include <QString>

/**
 * The version stamp the build puts into every program that links the core.
 *
 * The stamp is the marker returned by versionStampMarker() followed by the
 * version as four numbers joined by dots and a NUL byte. FileVersionText()
 * finds it again in a program file.
 */

/** Returns the version this build was stamped with, for example "1.0.0.1". */
QString programVersion();

/**
 * Returns the marker that precedes the version inside a stamp. It is put
 * together at run time, so that the code reading stamps never holds the
 * marker as one piece and cannot mistake itself for a stamp.
 */
QByteArray versionStampMarker();
