#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

/**
 * Goods a driver brings back undelivered go back into the warehouse: the
 * hand-out by dispatch is undone (driver, matching, delivery note, print
 * count) while the arrival stays, so the consignment can be matched to a
 * driver or collected at the counter again. Money taken, a confirmation, a
 * counter collection or no hand-out at all refuse it; the whole list is
 * returned or none of it.
 */
namespace GoodsReturn
{

/** Said when no reason was typed. */
QString noReasonText();
/** The caption of the box that lists the refused consignments. */
QString refusedCaption();

/** Returns the action of the log line: " 配送返货，原因：" + \a reason. */
QString action(const QString &reason);

/** How a return ended. */
struct Result {
    enum Status {
        Returned,  ///< every existing consignment of the list went back to the warehouse
        NoReason,  ///< nothing done: the reason is blank
        NoneFound, ///< no consignment of the list exists
        Refused,   ///< nothing done: refusedLines names the consignments that refused it
    };
    Status status = NoneFound;
    /** The consignments returned, ascending. */
    QList<qint64> changed;
    /** For Refused: "NumID--why", ascending by number, as read after the attempt. */
    QStringList refusedLines;
    /** For Returned: the log line appended to each. */
    QString logLine;
};

/**
 * Returns the consignments \a ids of branch \a addr to the warehouse in one
 * conditional update (a number of another branch refuses the list, named as
 * such): DeliverDate, Motorman, MatchCarDate, PrintMan, DeliverMode and
 * FactDirection become null, PrintCount 0, UpdateTime the server's time;
 * \a reason (trimmed, required) is appended to Remark and the log line of
 * \a userName to FlowNote. Allowed only for a consignment handed out by
 * dispatch (printed, not collected at the counter), no money taken and not
 * confirmed, as it stands at the moment of the update. Throws DbError.
 */
Result returnGoods(const QList<qint64> &ids, const QString &reason, const QString &userName,
                   const QString &addr, QSqlDatabase db = {});

} // namespace GoodsReturn
