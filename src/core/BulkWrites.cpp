/*
 * Lifts the consignment rules for as long as an object lives, with every switch passing through
 * set(), which keeps the state reached in m_on. On SQLite the transaction opens before the first
 * switch and commits after the last, so the triggers are missing only inside it. suspend() and
 * resume() may be repeated, because asking for the state already held does nothing.
 */
#include "BulkWrites.h"

#include "DbError.h"
#include "Dialect.h"
#include "Schema.h"

#include <QVariant>

#include <exception>

namespace
{

bool onSqlite(const QSqlDatabase &db)
{
    return Dialect::of(db).backend() == Backend::Sqlite;
}

} // namespace

BulkWrites::BulkWrites(QSqlDatabase db) : m_db(std::move(db))
{
    if (onSqlite(m_db))
        m_transaction = std::make_unique<Transaction>(m_db);
    set(true);
    // A throw from the constructor skips the destructor, so the setting is put back here first.
    if (!onSqlite(m_db) &&
        !Sql::scalar(m_db, QStringLiteral("select quavik_bulk_allowed()")).toBool()) {
        set(false);
        throw DbError(QStringLiteral("只有拥有货物表的数据库管理角色才能批量写入货物记录。"));
    }
}

BulkWrites::~BulkWrites() noexcept(false)
{
    if (std::uncaught_exceptions() > 0) {
        // The transaction's rollback brings the triggers back; a server's
        // setting is reset as far as the connection still answers.
        if (!onSqlite(m_db)) {
            try {
                set(false);
            } catch (...) {
            }
        }
        return;
    }
    set(false);
    if (m_transaction)
        m_transaction->commit();
}

void BulkWrites::suspend()
{
    set(false);
}

void BulkWrites::resume()
{
    set(true);
}

void BulkWrites::set(bool on)
{
    if (on == m_on)
        return;
    if (onSqlite(m_db)) {
        if (on) {
            for (const QString &sql : Schema::lifecycleRules(Backend::Sqlite))
                if (sql.startsWith(QLatin1String("drop ")))
                    Sql::exec(m_db, sql);
        } else {
            // The whole list runs here, its drop statements included.
            for (const QString &sql : Schema::lifecycleRules(Backend::Sqlite))
                Sql::exec(m_db, sql);
        }
    } else {
        Sql::exec(m_db, QStringLiteral("select set_config('quavik.bulk', ?, false)"),
                  {on ? QStringLiteral("on") : QString()});
    }
    m_on = on;
}
