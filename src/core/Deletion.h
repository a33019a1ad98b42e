#pragma once

#include "Lifecycle.h"

#include <QString>
#include <QVariantList>

class DataSet;

/**
 * Deleting consignments and the log of deleted ones. A deleted consignment
 * is copied by the database into DeleteInfo with its whole operation log, so
 * the line giving the reason must be in the log before the row goes: both
 * happen in one transaction, and without the line nothing is deleted.
 */
namespace Deletion
{
/** The first words of a deletion's log line, before the reason. */
inline const QString kAction = Lifecycle::definition(Lifecycle::Change::Delete).action;

/**
 * Deletes the current consignment of \a goods (a dataset of GoodsInfo keyed
 * by NumID, on the main connection) for \a reason, by \a userName holding
 * the right DeleteRed as user \a userId: appends the deletion line at the
 * server's time to its log and deletes the row, in one transaction. A
 * pending edit of the row is dropped first. Returns the line written.
 * Throws DbError, deleting nothing, without the right, for an empty reason,
 * a consignment no longer stored or any database failure.
 */
QString deleteCurrent(DataSet &goods, int userId, const QString &userName, const QString &reason);

/** The statement of the deletion log without conditions: at most 1000 rows, every branch. */
QString logSql();

/** The boxes of the deletion log's search; empty ones set no condition. */
struct Search {
    QString inputFrom, inputTo, arrivedFrom, arrivedTo, deliverFrom, deliverTo, moneyFrom, moneyTo;
    QString waybill, billId, consign, transit, scheduledFlight, consigneeInfo, direction,
        factDirection;
    bool exact = false; ///< equality instead of "contains"
};
/**
 * Returns the statement of the deletion log for \a search: at most 1000
 * rows meeting every filled box (dates compared by day, texts containing or
 * equal to the box); an empty statement when no box is filled.
 */
QString searchSql(const Search &search);

/**
 * Removes the deleted consignment at the current row of \a log (a dataset
 * of DeleteInfo) for good. Throws DbError on a database failure.
 */
void purgeCurrent(DataSet &log);
} // namespace Deletion
