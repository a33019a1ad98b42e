#pragma once

#include <QString>

/**
 * The operation log of a consignment: the lines appended to its FlowNote,
 * each "(@)" + user + " " + server time + the action (which begins with a
 * blank or a word of its own).
 */
namespace OperationLog
{

/** Returns the log line of \a action done by \a userName at \a serverTime. */
QString line(const QString &userName, const QString &serverTime, const QString &action);

} // namespace OperationLog
