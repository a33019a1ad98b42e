/*
 * Builds one log entry; no blank is put between serverTime and action.
 */
#include "OperationLog.h"

namespace OperationLog
{

QString line(const QString &userName, const QString &serverTime, const QString &action)
{
    return QStringLiteral("(@)") + userName + QLatin1Char(' ') + serverTime + action;
}

} // namespace OperationLog
