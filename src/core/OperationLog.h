#pragma once

#include <QString>

class DataSet;

/**
 * The operation log of a consignment: the lines appended to its FlowNote,
 * each "(@)" + user + " " + server time + the action (which begins with a
 * blank or a word of its own).
 */
namespace OperationLog
{

/** Returns the log line of \a action done by \a userName at \a serverTime. */
QString line(const QString &userName, const QString &serverTime, const QString &action);

/**
 * Posts the pending row of \a goods (a dataset posting to GoodsInfo by
 * NumID) and appends the line of \a action by \a userName at the server's
 * time to its log, both in one transaction on the main connection. Throws
 * DbError, leaving the row pending and nothing written, when either fails
 * (a consignment deleted meanwhile included). Returns the line written.
 */
QString postWithLine(DataSet &goods, const QString &userName, const QString &action);

} // namespace OperationLog
