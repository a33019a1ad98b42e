#include "Schema.h"
// Placeholder until the schema lands.
namespace Schema {
int currentVersion(Target) { return 0; }
int version(const QSqlDatabase &) { return 0; }
bool ensure(const QSqlDatabase &, Target, QString *) { return true; }
QStringList createStatements(Backend, Target) { return {}; }
} // namespace Schema
