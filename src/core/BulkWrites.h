#pragma once

#include <QSqlDatabase>

/**
 * The administration's one way around the rules the database keeps on the
 * consignments (the table of a consignment's life as triggers on GoodsInfo):
 * the demo data, the server loader and a restore write rows in states no
 * change of the table leads to in one step.
 *
 * On PostgreSQL the session setting quavik.bulk is set for the connection;
 * the triggers honour it only for a role quavik_bulk_allowed() accepts (one
 * that owns the consignments' table), and the constructor refuses before
 * anything is written when the role is not one. On SQLite the triggers are
 * switched off on this connection alone through the driver's handle, which no
 * statement can do: the desks never take this way. Every trigger of the
 * connection is off then, the copy of a deleted row into DeleteInfo and the
 * rights row of a new user among them; suspend() brings them back for such a
 * statement.
 */
class BulkWrites
{
public:
    /** Takes the way on \a db. Throws DbError when the database does not grant it. */
    explicit BulkWrites(QSqlDatabase db);
    /** Leaves the way: the rules hold again for every later statement. */
    ~BulkWrites();
    BulkWrites(const BulkWrites &) = delete;
    BulkWrites &operator=(const BulkWrites &) = delete;

    /** The rules hold again until resume(). */
    void suspend();
    void resume();

private:
    void set(bool on);
    QSqlDatabase m_db;
    bool m_on = false;
};
