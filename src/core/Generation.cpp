/*
 * Refuses changes from a session whose database has taken another generation since the session
 * began. remember() stores the number at login, check() reads it again for a writing transaction
 * and throws when the two differ, and forget() drops what a connection name had stored. All of
 * them share one map for the whole process, whose mutex is held only while the map is touched,
 * never during a query.
 */
#include "Generation.h"

#include "DbError.h"
#include "Sql.h"

#include <QHash>
#include <QMutex>
#include <QSqlQuery>

namespace Generation
{

namespace
{

// The two fields become known separately: check() may store that the table exists before it has
// any generation.
struct Known {
    qint64 generation = -1; ///< -1: not taken yet
    int hasTable = -1;      ///< -1: not looked up yet
};

struct Sessions {
    QMutex mutex;
    QHash<QString, Known> byConnection;
};

Sessions &sessions()
{
    static Sessions s;
    return s;
}

// A connection name may be opened on another database (a test's fresh
// file, another server): what it remembered belongs to the one it had.
QString keyOf(const QSqlDatabase &db)
{
    // The name comes first and ends with a line break because forget() matches on exactly that
    // prefix.
    return db.connectionName() + QLatin1Char('\n') + db.hostName() + QLatin1Char('\n') +
           QString::number(db.port()) + QLatin1Char('\n') + db.databaseName();
}

Known lookUp(const QString &key)
{
    // An unknown key gives a default Known, both fields -1, which check() takes as a session not
    // seen before.
    QMutexLocker lock(&sessions().mutex);
    return sessions().byConnection.value(key);
}

void store(const QString &key, const Known &k)
{
    QMutexLocker lock(&sessions().mutex);
    sessions().byConnection.insert(key, k);
}

bool tableExists(const QSqlDatabase &db)
{
    // The catalog, not a statement that could fail: a failed statement would
    // end a server transaction.
    const QStringList tables = db.tables(QSql::Tables);
    // Compared without case, since PostgreSQL folds unquoted table names to lower case.
    for (const QString &t : tables)
        if (t.compare(QLatin1String("DbGeneration"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

qint64 read(const QSqlDatabase &db, bool forShare)
{
    QSqlQuery q = Sql::exec(db, forShare ? QStringLiteral("select Generation from DbGeneration "
                                                          "for share")
                                         : QStringLiteral("select Generation from DbGeneration"));
    // An empty table counts as generation 0.
    const qint64 g = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return g;
}

} // namespace

QString refusal()
{
    return QStringLiteral("数据库已从备份恢复，请重新登录。");
}

// Can be run again without harm to the number: the insert adds a row only while the table is
// empty.
QStringList createStatements()
{
    return {QStringLiteral("create table if not exists DbGeneration (Generation integer not null)"),
            QStringLiteral("insert into DbGeneration (Generation) select 1 where not exists "
                           "(select 1 from DbGeneration)")};
}

qint64 current(const QSqlDatabase &db)
{
    if (!db.isOpen() || !tableExists(db))
        return 0;
    return read(db, false);
}

void remember(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen())
        return;
    Known k;
    k.hasTable = tableExists(db) ? 1 : 0;
    k.generation = k.hasTable ? read(db, false) : 0;
    store(keyOf(db), k);
}

void forget(const QString &connectionName)
{
    // With the line break included, forgetting "a" leaves the entries of "ab" alone.
    const QString prefix = connectionName + QLatin1Char('\n');
    QMutexLocker lock(&sessions().mutex);
    for (auto it = sessions().byConnection.begin(); it != sessions().byConnection.end();) {
        if (it.key().startsWith(prefix))
            it = sessions().byConnection.erase(it);
        else
            ++it;
    }
}

void check(const QSqlDatabase &db)
{
    const QString key = keyOf(db);
    Known k = lookUp(key);
    // The catalog is asked once per key and the answer kept, so a table created later is noticed
    // only after remember() or forget().
    if (k.hasTable < 0) {
        k.hasTable = tableExists(db) ? 1 : 0;
        store(key, k);
    }
    if (k.hasTable == 0)
        return;
    const qint64 now = read(db, db.driverName() == QLatin1String("QPSQL"));
    if (k.generation < 0) {
        k.generation = now;
        store(key, k);
        return;
    }
    // Any difference refuses, not just a higher number: 4 remembered and 5 or 3 read both throw.
    if (now != k.generation)
        throw DbError(refusal());
}

} // namespace Generation
