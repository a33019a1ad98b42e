#pragma once

#include "Sql.h"

#include <QSqlDatabase>

#include <memory>

/**
 * The administration's one way around the rules the database keeps on the
 * consignments (the table of a consignment's life as triggers on GoodsInfo):
 * the demo data and the test fixtures write rows in states no change of the
 * table leads to in one step.
 *
 * On PostgreSQL the session setting quavik.bulk is set for the connection;
 * the rules honour it only for a role quavik_bulk_allowed() accepts (a member
 * of the role that owns the consignments' table), and the constructor refuses
 * before anything is written when the role is not one.
 *
 * On SQLite the rules' triggers are taken away inside a transaction of this
 * connection (joined when one is open) and made again from the table before
 * it commits; a failure rolls the transaction back and the triggers with it.
 * SQLite lets one connection write at a time, so no other connection ever
 * writes while they are away. The other triggers (the copy of a deleted row,
 * a new user's rights row) stay.
 */
class BulkWrites
{
public:
    /** Takes the way on \a db. Throws DbError when the database does not grant it. */
    explicit BulkWrites(QSqlDatabase db);
    /**
     * Leaves the way: the rules hold again for every later statement (on
     * SQLite the transaction it began commits, unless an exception is
     * unwinding, when it rolls back).
     */
    ~BulkWrites() noexcept(false);
    BulkWrites(const BulkWrites &) = delete;
    BulkWrites &operator=(const BulkWrites &) = delete;

    /** The rules hold again until resume(). */
    void suspend();
    void resume();

private:
    void set(bool on);
    QSqlDatabase m_db;
    std::unique_ptr<Transaction> m_transaction;
    bool m_on = false;
};
