#include "BulkWrites.h"

#include "DbError.h"
#include "Dialect.h"
#include "Sql.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace
{

sqlite3 *handleOf(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

} // namespace

BulkWrites::BulkWrites(QSqlDatabase db) : m_db(std::move(db))
{
    set(true);
    if (Dialect::of(m_db).backend() == Backend::Postgres &&
        !Sql::scalar(m_db, QStringLiteral("select quavik_bulk_allowed()")).toBool()) {
        set(false);
        throw DbError(QStringLiteral("只有拥有货物表的数据库管理角色才能批量写入货物记录。"));
    }
}

BulkWrites::~BulkWrites()
{
    try {
        set(false);
    } catch (...) {
        // A broken connection takes its session setting with it.
    }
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
    if (Dialect::of(m_db).backend() == Backend::Sqlite) {
        sqlite3 *h = handleOf(m_db);
        if (!h)
            throw DbError(QStringLiteral("数据库未连接。"));
        int now = -1;
        if (sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, on ? 0 : 1, &now) != SQLITE_OK ||
            now != (on ? 0 : 1))
            throw DbError(QStringLiteral("无法切换数据库触发器。"));
    } else {
        Sql::exec(m_db, QStringLiteral("select set_config('quavik.bulk', ?, false)"),
                  {on ? QStringLiteral("on") : QString()});
    }
    m_on = on;
}
