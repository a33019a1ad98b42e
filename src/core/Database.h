#pragma once

#include "Config.h"

#include <QSqlDatabase>
#include <QString>

/** Opening the client's two named connections. */
namespace Database {

/** Name of the main connection. */
inline const QString kMain = QStringLiteral("SQLCon");
/** Name of the image connection. */
inline const QString kImages = QStringLiteral("Con_Img");

/** What the schema holds: the main database or the image database. */
enum class Kind { Main, Images };

/**
 * Opens (or reopens) the connection \a name from \a settings. An embedded
 * database file that does not exist yet is created with the full schema;
 * an older embedded schema is migrated. Returns false with the provider's
 * message in \a error when the connection cannot be made, and for backends
 * this build does not support.
 */
bool open(const ConnectionSettings &settings, const QString &name, Kind kind, QString *error);

/** Returns the main connection (may be closed). */
QSqlDatabase main();
/** Returns the image connection (may be closed). */
QSqlDatabase images();

/** Returns the message shown when an ini file still points at SQL Server. */
QString sqlServerUnsupportedMessage(const QString &iniFile);

} // namespace Database
