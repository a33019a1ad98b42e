#pragma once

#include "Config.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

/** The client's database schema, kept in code with its versions. */
namespace Schema
{

/** Which database a schema belongs to. */
enum class Target { Main, Images };

/** Version of the schema this build creates; migrations lead every older one up to it. */
int currentVersion(Target target);

/** Returns the version recorded in \a db, 0 for a database without the schema. */
int version(const QSqlDatabase &db);
/** Returns the version of the \a target schema recorded in \a db, 0 when it has none. */
int version(const QSqlDatabase &db, Target target);

/**
 * Creates the full schema in an empty database, or migrates an older one,
 * inside one transaction. Returns false with the database's message in \a error.
 */
bool ensure(const QSqlDatabase &db, Target target, QString *error);

/** Returns the statements that create the whole schema for \a backend. */
QStringList createStatements(Backend backend, Target target);

/**
 * Returns the statements that (re)make the triggers keeping the table of a consignment's life on
 * GoodsInfo for \a backend, generated from that table.
 */
QStringList lifecycleRules(Backend backend);
/**
 * Returns a fingerprint of lifecycleRules() on both backends. Each schema version records the
 * one its triggers were made with (kRulesFingerprint): a change of the table needs a new version.
 */
quint32 lifecycleRulesFingerprint();
/** The fingerprint of the rules schema version currentVersion(Main) makes. */
inline constexpr quint32 kRulesFingerprint = 492454266u;

} // namespace Schema
