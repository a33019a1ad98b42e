#include "Sql.h"

#include "Database.h"
#include "DbError.h"
#include "Generation.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>

QString quoted(const QString &value)
{
    QString v = value;
    v.remove(QChar(0));
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

namespace Sql
{

QSqlQuery exec(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    if (!Database::reopenIfDropped(db))
        throw DbError(db.lastError().isValid() && !db.lastError().text().trimmed().isEmpty()
                          ? DbError::explain(db.lastError(), Database::describe(db.driver()))
                          : QStringLiteral("数据库未连接。"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    run(q, sql, params);
    return q;
}

namespace
{

// A text never carries a NUL character, on either database: PostgreSQL's
// client library would cut the statement's text at it (and fail with a
// syntax error naming the statement), SQLite would store it. One rule for
// both, at the one place values are bound.
QVariant withoutNul(const QVariant &v)
{
    if (v.metaType().id() != QMetaType::QString)
        return v;
    const QString text = v.toString();
    if (!text.contains(QChar(0)))
        return v;
    QString clean = text;
    clean.remove(QChar(0));
    return clean;
}

// Statements that only read: everything else may write.
bool readsOnly(const QString &sql)
{
    const QString head = sql.trimmed().left(8).toLower();
    if (head.startsWith(QLatin1String("pragma")))
        return !sql.contains(QLatin1Char('='));
    return head.startsWith(QLatin1String("select")) || head.startsWith(QLatin1String("with")) ||
           head.startsWith(QLatin1String("explain")) || head.startsWith(QLatin1String("show"));
}

} // namespace

void run(QSqlQuery &q, const QString &sql, const QVariantList &params)
{
    // Nothing more is written to a file that answered as damaged.
    if (Database::isDamaged(q.driver()) && !readsOnly(sql))
        throw DbError(DbError::damagedMessage(), DbError::Kind::Damaged);
    const bool wasOpen = q.driver() && q.driver()->isOpen();
    bool ok;
    bool noAnswer;
    {
        Database::StatementWatch watch(q.driver());
        if (params.isEmpty()) {
            ok = q.exec(sql);
        } else {
            ok = q.prepare(sql);
            if (ok) {
                for (int i = 0; i < params.size(); ++i)
                    q.bindValue(i, withoutNul(params.at(i)));
                ok = q.exec();
            }
        }
        noAnswer = watch.finish();
    }
    if (!ok) {
        const QSqlError e = q.lastError();
        // A connection the server dropped is reopened for the next statement;
        // this one is reported, never run again behind the user's back.
        if (noAnswer) {
            Database::abandon(q.driver());
            throw DbError(DbError::noAnswerMessage(Database::describe(q.driver())),
                          DbError::Kind::Timeout);
        }
        if (wasOpen)
            Database::reconnectIfLost(q.driver());
        if (DbError::kindOf(e) == DbError::Kind::Damaged)
            Database::markDamaged(q.driver());
        throw DbError(e, Database::describe(q.driver()));
    }
}

QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    QSqlQuery q = exec(db, sql, params);
    return q.next() ? q.value(0) : QVariant();
}

} // namespace Sql

namespace
{
// Transactions already open per connection name, so nested scopes join. A
// connection belongs to one thread, so each thread keeps its own table.
QHash<QString, int> &depth()
{
    thread_local QHash<QString, int> d;
    return d;
}
} // namespace

namespace
{
bool embedded(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QSQLITE");
}
} // namespace

Transaction::Transaction(QSqlDatabase db) : m_db(std::move(db))
{
    int &d = depth()[m_db.connectionName()];
    if (d == 0) {
        Database::reopenIfDropped(m_db);
        const bool wasOpen = m_db.isOpen();
        Database::StatementWatch watch(m_db.driver());
        if (!m_db.transaction()) {
            const QSqlError e = m_db.lastError();
            if (watch.finish()) {
                Database::abandon(m_db.driver());
                throw DbError(DbError::noAnswerMessage(Database::describe(m_db.driver())),
                              DbError::Kind::Timeout);
            }
            if (wasOpen)
                Database::reconnectIfLost(m_db.driver());
            throw DbError(e, Database::describe(m_db.driver()));
        }
        // Every change goes through here: a session the database was
        // restored under writes nothing, checked in the change's own
        // transaction so that no restore can pass between check and write.
        // On a server the generation row is read at once, for share, so a
        // restore and the change wait for each other. The embedded file is
        // read at the commit instead, when the change holds the file's write
        // lock: read first, it would give the transaction a snapshot that
        // another desk's commit makes too old to write from.
        if (!embedded(m_db)) {
            try {
                Generation::check(m_db);
            } catch (...) {
                m_db.rollback();
                throw;
            }
        }
        m_owner = true;
    }
    ++d;
}

bool Transaction::isOpen(const QSqlDatabase &db)
{
    return depth().value(db.connectionName()) > 0;
}

Transaction::~Transaction()
{
    --depth()[m_db.connectionName()];
    if (m_owner && !m_done)
        m_db.rollback();
}

void Transaction::commit()
{
    if (m_done)
        return;
    m_done = true;
    if (!m_owner)
        return;
    if (embedded(m_db)) {
        try {
            Generation::check(m_db);
        } catch (...) {
            m_db.rollback();
            throw;
        }
    }
    Database::StatementWatch watch(m_db.driver());
    if (!m_db.commit()) {
        const QSqlError e = m_db.lastError();
        if (watch.finish()) {
            Database::abandon(m_db.driver());
            throw DbError(DbError::noAnswerMessage(Database::describe(m_db.driver()), true),
                          DbError::Kind::Timeout);
        }
        if (!Database::reconnectIfLost(m_db.driver()))
            m_db.rollback();
        if (DbError::kindOf(e) == DbError::Kind::Damaged)
            Database::markDamaged(m_db.driver());
        throw DbError(e, Database::describe(m_db.driver()));
    }
}

namespace
{
// Raised bounds per connection name, so nested scopes keep the outer one.
QHash<QString, int> &raisedDepth()
{
    thread_local QHash<QString, int> d;
    return d;
}
} // namespace

LongStatement::LongStatement(QSqlDatabase db, int ms) : m_db(std::move(db))
{
    int &d = raisedDepth()[m_db.connectionName()];
    if (d == 0)
        m_raised = Database::setStatementBound(m_db, ms);
    ++d;
}

LongStatement::~LongStatement()
{
    if (--raisedDepth()[m_db.connectionName()] == 0 && m_raised)
        Database::setStatementBound(m_db, 0);
}
