#include "Database.h"

#include "Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace Database {

QSqlDatabase main() { return QSqlDatabase::database(kMain, false); }
QSqlDatabase images() { return QSqlDatabase::database(kImages, false); }

QString sqlServerUnsupportedMessage(const QString &iniFile)
{
    return QStringLiteral("%1 中的数据库连接指向 SQL Server，本版本尚不支持。\n"
                          "请在 [LocalSvr] 中设置 Backend=sqlite（本地数据库）或 Backend=postgresql（共享服务器）。")
        .arg(iniFile);
}

bool open(const ConnectionSettings &s, const QString &name, Kind kind, QString *error)
{
    auto fail = [&](const QString &msg) {
        if (error)
            *error = msg;
        return false;
    };
    if (s.backend == Backend::SqlServer)
        return fail(sqlServerUnsupportedMessage(kind == Kind::Main ? QStringLiteral("Quavik.ini")
                                                                   : QStringLiteral("LocalSvr.ini")));
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase old = QSqlDatabase::database(name, false);
        old.close();
    }
    QSqlDatabase db;
    if (s.backend == Backend::Sqlite) {
        db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        const QString path = s.sqliteFilePath();
        if (path != QLatin1String(":memory:")) {
            const QFileInfo fi(path);
            if (!QDir().mkpath(fi.absolutePath()))
                return fail(QStringLiteral("无法创建数据库目录：%1").arg(fi.absolutePath()));
        }
        db.setDatabaseName(path);
        // Several desk clients may share one file: wait for a writer instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
    } else {
        db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                          : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(s.hostName.trimmed());
        db.setDatabaseName(s.dataBase.trimmed());
        db.setUserName(s.userName.trimmed());
        db.setPassword(s.password);
        if (s.port > 0)
            db.setPort(s.port);
        if (kind == Kind::Images)
            db.setConnectOptions(QStringLiteral("connect_timeout=30"));
    }
    if (!db.open())
        return fail(db.lastError().text().trimmed());
    if (s.backend == Backend::Sqlite) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("pragma journal_mode=wal"));
        q.exec(QStringLiteral("pragma synchronous=normal"));
        // A search reads rows scattered over the file; a larger page cache and
        // memory-mapped reads keep that from turning into thousands of reads.
        q.exec(QStringLiteral("pragma cache_size=-65536"));
        q.exec(QStringLiteral("pragma mmap_size=268435456"));
        q.exec(QStringLiteral("pragma temp_store=memory"));
        QString err;
        if (!Schema::ensure(db, kind == Kind::Main ? Schema::Target::Main : Schema::Target::Images, &err))
            return fail(err);
    } else {
        db.exec(QStringLiteral("set client_encoding to 'UTF8'"));
        if (kind == Kind::Images)
            db.exec(QStringLiteral("set statement_timeout = 60000"));
    }
    return true;
}

} // namespace Database
