#include "Backup.h"

#include "DbError.h"
#include "Dialect.h"
#include "Generation.h"
#include "Schema.h"
#include "Sql.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtEndian>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace Backup
{

namespace
{

// The first bytes of every backup file, then the length of the description
// (4 bytes, big-endian), the description (JSON, UTF-8), the SHA-256 of the
// length and the description (32 bytes), and the parts. The first form of
// the file had no checksum of its description; it is still read.
const QByteArray kMagic = QByteArrayLiteral("QUAVIK-BACKUP-2\n");
const QByteArray kMagicWithoutChecksum = QByteArrayLiteral("QUAVIK-BACKUP-1\n");
constexpr int kDigestSize = 32;
constexpr quint32 kMaxDescription = 1 << 20;
constexpr qint64 kChunk = 1 << 20;

// The tables whose rows the restore question names, per part.
struct Counted {
    const char *table;
    const char *caption;
};
const QList<Counted> kMainCounted = {{"GoodsInfo", "运单"},
                                     {"DeleteInfo", "已删除运单"},
                                     {"UserInfo", "用户"},
                                     {"EmployInfo", "员工"},
                                     {"ConsignInfo", "代理"}};
const QList<Counted> kImageCounted = {{"SignatoryImg", "签收图片"}};

/** What SQLite's result \a rc means, in words a user reads. */
QString reason(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
        return QStringLiteral("不是数据库文件");
    case SQLITE_CORRUPT:
        return QStringLiteral("数据库文件已损坏");
    case SQLITE_FULL:
        return QStringLiteral("磁盘已满");
    case SQLITE_CANTOPEN:
        return QStringLiteral("无法打开文件");
    case SQLITE_READONLY:
        return QStringLiteral("文件只读，无法写入");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("没有访问权限");
    case SQLITE_IOERR:
        return QStringLiteral("读写磁盘出错");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("数据库一直被占用");
    case SQLITE_NOMEM:
        return QStringLiteral("内存不足");
    default:
        return QStringLiteral("SQLite 错误 %1").arg(rc);
    }
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

/** A connection of its own to one file, closed when it goes. */
class File
{
public:
    File() = default;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File() { close(); }
    bool open(const QString &path, int flags, QString *error)
    {
        close();
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            if (error)
                *error = reason(rc);
            close();
            return false;
        }
        sqlite3_busy_timeout(m_db, 15000);
        return true;
    }
    void close()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    sqlite3 *db() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

/** Runs one statement and returns the first column of every row. */
bool column(sqlite3 *db, const char *sql, QStringList *values, QString *error)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        if (error)
            *error = reason(sqlite3_errcode(db));
        sqlite3_finalize(st);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        if (values)
            values->append(
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        if (error)
            *error = reason(rc);
        return false;
    }
    return true;
}

QStringList integrityOf(sqlite3 *db)
{
    QStringList rows;
    QString error;
    if (!column(db, "pragma integrity_check(5)", &rows, &error))
        return {error};
    if (rows.size() == 1 && rows.first() == QLatin1String("ok"))
        return {};
    return rows.isEmpty() ? QStringList{QStringLiteral("no answer")} : rows;
}

bool hasTable(sqlite3 *db, const char *table)
{
    QStringList n;
    const QByteArray sql =
        QByteArrayLiteral("select count(*) from sqlite_master where type = 'table' and "
                          "lower(name) = lower('") +
        table + "')";
    return column(db, sql.constData(), &n, nullptr) && n.value(0).toInt() > 0;
}

QList<RowCount> countRows(sqlite3 *db, const QList<Counted> &tables)
{
    QList<RowCount> out;
    for (const Counted &c : tables) {
        if (!hasTable(db, c.table))
            continue;
        QStringList n;
        // The names come from the program's own list.
        const QByteArray sql = QByteArrayLiteral("select count(*) from ") + c.table;
        column(db, sql.constData(), &n, nullptr);
        out.append({QLatin1String(c.table), QString::fromUtf8(c.caption), n.value(0).toLongLong()});
    }
    return out;
}

int schemaVersionOf(sqlite3 *db, const char *target)
{
    if (!hasTable(db, "SchemaVersion"))
        return 0;
    QStringList v;
    const QByteArray sql =
        QByteArrayLiteral("select Version from SchemaVersion where Target = '") + target + "'";
    if (!column(db, sql.constData(), &v, nullptr))
        return 0;
    return v.value(0).toInt();
}

/**
 * Copies the database of \a src into \a dst through SQLite's online backup.
 * Another connection writing meanwhile makes the copy start again; after a
 * few such restarts the rest is copied in one step, which holds the read
 * snapshot to the end. Either way the result is one consistent state.
 */
bool copyDatabase(sqlite3 *src, sqlite3 *dst, bool stepwise, const Progress &progress,
                  QString *error)
{
    sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b) {
        *error = reason(sqlite3_errcode(dst));
        return false;
    }
    int pages = stepwise ? 256 : -1;
    int restarts = 0;
    int busy = 0;
    int lastRemaining = -1;
    int rc;
    do {
        rc = sqlite3_backup_step(b, pages);
        const int remaining = sqlite3_backup_remaining(b);
        const int count = sqlite3_backup_pagecount(b);
        if (lastRemaining >= 0 && remaining > lastRemaining && ++restarts > 3)
            pages = -1;
        lastRemaining = remaining;
        if (progress && count > 0)
            progress(count - remaining, count);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (++busy > 600) // half a minute of a busy database
                break;
            sqlite3_sleep(50);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    const int finished = sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE || finished != SQLITE_OK) {
        *error = reason(rc != SQLITE_DONE ? rc : finished);
        return false;
    }
    return true;
}

/**
 * Copies the live database \a src into the new file \a path and checks the
 * copy: a self-contained file (no write-ahead log beside it) that passes the
 * integrity check.
 */
bool copyToFile(sqlite3 *src, const QString &path, const Progress &progress, QString *error,
                bool check = true)
{
    QFile::remove(path);
    File dst;
    QString why;
    if (!dst.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &why) ||
        !copyDatabase(src, dst.db(), true, progress, &why) ||
        !column(dst.db(), "pragma journal_mode=delete", nullptr, &why)) {
        *error = QStringLiteral("无法复制数据库到 %1：%2").arg(nativePath(path), why);
        return false;
    }
    if (!check)
        return true;
    const QStringList problems = integrityOf(dst.db());
    if (!problems.isEmpty()) {
        // The lines of the check itself are for the administrator's
        // "quavik-admin check"; the user is told what it means.
        *error =
            QStringLiteral("数据库的副本 %1 未通过完整性检查，数据库可能已损坏。请由管理员运行 "
                           "quavik-admin check 检查数据库。")
                .arg(nativePath(path));
        return false;
    }
    return true;
}

/** Adds the backup's line to the record of a copy that has one (bound values). */
bool recordInCopy(sqlite3 *db, const QString &file, const QString &madeBy, QString *error)
{
    if (!hasTable(db, "BackupLog"))
        return true;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "insert into BackupLog (Kind, MadeAt, FileName, MadeBy) "
                           "values ('backup', ?, ?, ?)",
                           -1, &st, nullptr) != SQLITE_OK) {
        *error = reason(sqlite3_errcode(db));
        return false;
    }
    const QByteArray at =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    const QByteArray f = file.toUtf8();
    const QByteArray by = madeBy.toUtf8();
    sqlite3_bind_text(st, 1, at.constData(), int(at.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, f.constData(), int(f.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, by.constData(), int(by.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        *error = reason(rc);
        return false;
    }
    return true;
}

QByteArray sha256Of(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return {};
    }
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f)) {
        *error = f.errorString();
        return {};
    }
    return h.result().toHex();
}

bool sameFile(const QSqlDatabase &a, const QSqlDatabase &b)
{
    return QFileInfo(a.databaseName()).absoluteFilePath() ==
           QFileInfo(b.databaseName()).absoluteFilePath();
}

QJsonArray rowsJson(const QList<RowCount> &rows)
{
    QJsonArray a;
    for (const RowCount &r : rows)
        a.append(QJsonObject{{QStringLiteral("table"), r.table},
                             {QStringLiteral("caption"), r.caption},
                             {QStringLiteral("rows"), r.rows}});
    return a;
}

QString notOurs(const QString &file)
{
    return QStringLiteral("文件 %1 不是本系统的备份文件，未恢复任何数据。").arg(nativePath(file));
}

QString damaged(const QString &file, const QString &why)
{
    return QStringLiteral("备份文件 %1 已损坏（%2），未恢复任何数据。").arg(nativePath(file), why);
}

QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

} // namespace

QString defaultFileName(const QDate &day)
{
    return QStringLiteral("quavik-备份-%1.%2").arg(day.toString(Qt::ISODate), kSuffix);
}

bool backupSqlite(const QSqlDatabase &main, const QSqlDatabase &images, const QString &file,
                  const QString &madeBy, QString *error, const Progress &progress)
{
    auto fail = [&](const QString &m) {
        if (error)
            *error = m;
        return false;
    };
    sqlite3 *mainHandle = handleOf(main);
    if (!mainHandle)
        return fail(QStringLiteral("备份只用于本地数据库（SQLite），且数据库须已连接。"));
    sqlite3 *imageHandle = nullptr;
    if (images.isValid() && images.isOpen() && !sameFile(main, images))
        imageHandle = handleOf(images);

    const QFileInfo target(file);
    for (const QSqlDatabase &d : {main, images}) {
        if (!d.isValid())
            continue;
        const QString live = QFileInfo(d.databaseName()).absoluteFilePath();
        const QString t = target.absoluteFilePath();
        if (t == live || t == live + QStringLiteral("-wal") || t == live + QStringLiteral("-shm") ||
            (target.exists() && QFileInfo(live).exists() &&
             target.canonicalFilePath() == QFileInfo(live).canonicalFilePath()))
            return fail(QStringLiteral("不能把备份写到数据库文件 %1 上，请另选文件名。")
                            .arg(nativePath(live)));
    }
    QTemporaryDir work(target.absolutePath() + QStringLiteral("/.quavik-backup-XXXXXX"));
    if (!work.isValid())
        return fail(QStringLiteral("无法在 %1 中写入备份：%2")
                        .arg(nativePath(target.absolutePath()), work.errorString()));

    struct Part {
        QString name;
        sqlite3 *source;
        QList<Counted> counted;
        const char *target;
        QString copy;
        QByteArray sha;
        qint64 size = 0;
        QList<RowCount> rows;
    };
    QList<Part> parts = {{QStringLiteral("main"),
                          mainHandle,
                          kMainCounted,
                          "main",
                          work.filePath(QStringLiteral("main.db")),
                          {},
                          0,
                          {}}};
    if (imageHandle)
        parts.append({QStringLiteral("images"),
                      imageHandle,
                      kImageCounted,
                      "images",
                      work.filePath(QStringLiteral("images.db")),
                      {},
                      0,
                      {}});

    int schemaVersion = 0;
    for (int i = 0; i < parts.size(); ++i) {
        Part &p = parts[i];
        const int n = int(parts.size());
        const Progress partProgress = [&progress, i, n](qint64 done, qint64 total) {
            if (progress)
                progress(i * 1000 + done * 1000 / qMax<qint64>(1, total), n * 1000);
        };
        QString why;
        const bool isMain = p.name == QLatin1String("main");
        // The main copy records the backup itself before it is checked, so
        // that a database restored from it still knows when it was made.
        if (!copyToFile(p.source, p.copy, partProgress, &why, !isMain))
            return fail(why);
        File copy;
        if (isMain) {
            if (!copy.open(p.copy, SQLITE_OPEN_READWRITE, &why) ||
                !recordInCopy(copy.db(), target.absoluteFilePath(), madeBy, &why))
                return fail(
                    QStringLiteral("无法写入数据库的副本 %1：%2").arg(nativePath(p.copy), why));
            if (!integrityOf(copy.db()).isEmpty())
                return fail(
                    QStringLiteral(
                        "数据库的副本 %1 未通过完整性检查，数据库可能已损坏。请由管理员运行 "
                        "quavik-admin check 检查数据库。")
                        .arg(nativePath(p.copy)));
            copy.close();
        }
        if (!copy.open(p.copy, SQLITE_OPEN_READONLY, &why))
            return fail(why);
        p.rows = countRows(copy.db(), p.counted);
        if (p.name == QLatin1String("main"))
            schemaVersion = schemaVersionOf(copy.db(), p.target);
        copy.close();
        p.sha = sha256Of(p.copy, &why);
        if (p.sha.isEmpty())
            return fail(QStringLiteral("无法读取 %1：%2").arg(nativePath(p.copy), why));
        p.size = QFileInfo(p.copy).size();
    }

    QJsonArray partsJson;
    for (const Part &p : parts)
        partsJson.append(QJsonObject{{QStringLiteral("name"), p.name},
                                     {QStringLiteral("size"), p.size},
                                     {QStringLiteral("sha256"), QString::fromLatin1(p.sha)},
                                     {QStringLiteral("rows"), rowsJson(p.rows)}});
    const QByteArray description =
        QJsonDocument(QJsonObject{{QStringLiteral("program"), QStringLiteral("Quavik")},
                                  {QStringLiteral("backend"), QStringLiteral("sqlite")},
                                  {QStringLiteral("madeAt"),
                                   QDateTime::currentDateTime().toString(Qt::ISODate)},
                                  {QStringLiteral("madeBy"), madeBy},
                                  {QStringLiteral("schemaVersion"), schemaVersion},
                                  {QStringLiteral("parts"), partsJson}})
            .toJson(QJsonDocument::Compact);

    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return fail(
            QStringLiteral("无法写入备份文件 %1：%2").arg(nativePath(file), out.errorString()));
    uchar len[4];
    qToBigEndian(quint32(description.size()), len);
    out.write(kMagic);
    out.write(reinterpret_cast<const char *>(len), 4);
    out.write(description);
    {
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(QByteArrayView(reinterpret_cast<const char *>(len), 4));
        h.addData(description);
        out.write(h.result());
    }
    for (const Part &p : parts) {
        QFile in(p.copy);
        if (!in.open(QIODevice::ReadOnly))
            return fail(
                QStringLiteral("无法读取 %1：%2").arg(nativePath(p.copy), in.errorString()));
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(kChunk);
            if (chunk.isEmpty() || out.write(chunk) != chunk.size())
                return fail(QStringLiteral("无法写入备份文件 %1：%2")
                                .arg(nativePath(file), out.errorString()));
        }
    }
    if (!out.commit())
        return fail(
            QStringLiteral("无法写入备份文件 %1：%2").arg(nativePath(file), out.errorString()));
    return true;
}

bool inspect(const QString &file, const QString &workDir, Contents *out, QString *error,
             const Progress &progress)
{
    auto fail = [&](const QString &m) {
        if (error)
            *error = m;
        return false;
    };
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法打开文件 %1：%2").arg(nativePath(file), in.errorString()));
    const QByteArray magic = in.read(kMagic.size());
    if (magic != kMagic && magic != kMagicWithoutChecksum)
        return fail(notOurs(file));
    const QByteArray len = in.read(4);
    if (len.size() != 4)
        return fail(damaged(file, QStringLiteral("文件不完整")));
    const quint32 n = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(len.constData()));
    if (n == 0 || n > kMaxDescription)
        return fail(damaged(file, QStringLiteral("说明部分无效")));
    const QByteArray descriptionText = in.read(n);
    if (magic == kMagic) {
        // The description is what the question shows: the date, who made
        // it; a change to it is damage like a change to a part.
        const QByteArray digest = in.read(kDigestSize);
        if (descriptionText.size() != qsizetype(n) || digest.size() != kDigestSize)
            return fail(damaged(file, QStringLiteral("文件不完整")));
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(len);
        h.addData(descriptionText);
        if (h.result() != digest)
            return fail(damaged(file, QStringLiteral("说明部分校验和不符")));
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(descriptionText, &parseError);
    const QJsonObject d = doc.object();
    if (descriptionText.size() != qsizetype(n) || parseError.error != QJsonParseError::NoError ||
        d.value(QStringLiteral("program")).toString() != QLatin1String("Quavik"))
        return fail(damaged(file, QStringLiteral("说明部分无效")));
    if (d.value(QStringLiteral("backend")).toString() != QLatin1String("sqlite"))
        return fail(notOurs(file));

    Contents c;
    c.file = file;
    c.madeAt = QDateTime::fromString(d.value(QStringLiteral("madeAt")).toString(), Qt::ISODate);
    c.madeBy = d.value(QStringLiteral("madeBy")).toString();
    const QJsonArray parts = d.value(QStringLiteral("parts")).toArray();
    bool sawMain = false;
    for (const QJsonValue &pv : parts) {
        const QJsonObject p = pv.toObject();
        const QString name = p.value(QStringLiteral("name")).toString();
        const qint64 size = qint64(p.value(QStringLiteral("size")).toDouble(-1));
        const QByteArray sha = p.value(QStringLiteral("sha256")).toString().toLatin1();
        const bool isMain = name == QLatin1String("main");
        if ((!isMain && name != QLatin1String("images")) || size <= 0 ||
            (isMain ? sawMain : c.hasImages))
            return fail(damaged(file, QStringLiteral("说明部分无效")));
        const QString copy = QDir(workDir).filePath(name + QStringLiteral(".db"));
        QFile outFile(copy);
        if (!outFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(
                QStringLiteral("无法写入 %1：%2").arg(nativePath(copy), outFile.errorString()));
        QCryptographicHash h(QCryptographicHash::Sha256);
        qint64 left = size;
        while (left > 0) {
            const QByteArray chunk = in.read(qMin(left, kChunk));
            if (chunk.isEmpty())
                return fail(damaged(file, QStringLiteral("文件不完整")));
            h.addData(chunk);
            if (outFile.write(chunk) != chunk.size())
                return fail(
                    QStringLiteral("无法写入 %1：%2").arg(nativePath(copy), outFile.errorString()));
            left -= chunk.size();
            if (progress)
                progress(in.pos(), in.size());
        }
        outFile.close();
        if (h.result().toHex() != sha)
            return fail(damaged(file, QStringLiteral("校验和不符")));

        File db;
        QString why;
        if (!db.open(copy, SQLITE_OPEN_READONLY, &why))
            return fail(damaged(file, why));
        const QStringList problems = integrityOf(db.db());
        if (!problems.isEmpty())
            return fail(damaged(file, QStringLiteral("完整性检查未通过")));
        const Schema::Target target = isMain ? Schema::Target::Main : Schema::Target::Images;
        const int version = schemaVersionOf(db.db(), isMain ? "main" : "images");
        if (version <= 0)
            return fail(notOurs(file));
        // A version row alone does not make a database ours: without the
        // system's tables the desks could not start on it after the restore.
        for (const Counted &t : isMain ? kMainCounted : kImageCounted)
            if (!hasTable(db.db(), t.table))
                return fail(notOurs(file));
        if (version > Schema::currentVersion(target))
            return fail(
                QStringLiteral("备份文件 %1 来自较新版本的程序（数据库结构版本 %2，本程序支持 "
                               "%3），请使用新版本的程序恢复。未恢复任何数据。")
                    .arg(nativePath(file))
                    .arg(version)
                    .arg(Schema::currentVersion(target)));
        c.rows += countRows(db.db(), isMain ? kMainCounted : kImageCounted);
        if (isMain) {
            sawMain = true;
            c.schemaVersion = version;
            c.mainCopy = copy;
        } else {
            c.hasImages = true;
            c.imagesCopy = copy;
        }
    }
    if (!sawMain)
        return fail(damaged(file, QStringLiteral("缺少主数据库")));
    if (!in.atEnd())
        return fail(damaged(file, QStringLiteral("文件末尾有多余内容")));
    if (out)
        *out = c;
    return true;
}

QString restoreQuestion(const Contents &c)
{
    QStringList lines;
    for (const RowCount &r : c.rows)
        lines << QStringLiteral("    %1：%2 条").arg(r.caption).arg(r.rows);
    return QStringLiteral("备份文件：%1\n备份时间：%2%3\n其中：\n%4\n\n"
                          "恢复将以此备份替换当前数据库%5，当前数据库另存为带日期的副本。\n"
                          "恢复后须重新登录。确定要恢复吗？")
        .arg(nativePath(c.file),
             c.madeAt.isValid() ? c.madeAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                : QStringLiteral("未知"),
             c.madeBy.isEmpty() ? QString() : QStringLiteral("（%1）").arg(c.madeBy),
             lines.join(QLatin1Char('\n')),
             c.hasImages ? QStringLiteral("和图片数据库") : QString());
}

namespace
{

// The record of a restore under way, beside the main database: written once
// every database is kept and the backup's copies are ready, removed when
// both databases hold the backup. Found at the next start, it says what to
// finish or undo.
QString journalOf(const QString &mainLive)
{
    return mainLive + QStringLiteral(".restore-journal");
}

std::function<bool(const QString &)> &stopHook()
{
    static std::function<bool(const QString &)> hook;
    return hook;
}

// A restore can be cut at any of its steps (a crash, a kill, the power):
// tests cut it here, in this process through the hook, or as a whole process
// through the environment, and then look at what the next start makes of it.
bool stopsAt(const char *step)
{
    if (stopHook() && stopHook()(QLatin1String(step)))
        return true;
    if (qEnvironmentVariable("QUAVIK_RESTORE_STOP_AT") == QLatin1String(step))
        std::_Exit(86);
    return false;
}

/** Runs \a sql (no rows wanted) with the bound \a values as text or numbers. */
bool exec(sqlite3 *db, const char *sql, const QVariantList &values, QString *error)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        *error = reason(sqlite3_errcode(db));
        sqlite3_finalize(st);
        return false;
    }
    QList<QByteArray> texts;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values.at(i);
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(st, i + 1, v.toLongLong());
        } else {
            texts.append(v.toString().toUtf8());
            sqlite3_bind_text(st, i + 1, texts.last().constData(), int(texts.last().size()),
                              SQLITE_TRANSIENT);
        }
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        *error = reason(rc);
        return false;
    }
    return true;
}

/** The rows of a two-column statement as (text, number). */
QList<QPair<QString, qint64>> pairs(sqlite3 *db, const char *sql)
{
    QList<QPair<QString, qint64>> out;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW)
        out.append({QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))),
                    sqlite3_column_int64(st, 1)});
    sqlite3_finalize(st);
    return out;
}

qint64 generationOf(sqlite3 *db)
{
    if (!hasTable(db, "DbGeneration"))
        return 0;
    const auto rows = pairs(db, "select 'g', max(Generation) from DbGeneration");
    return rows.isEmpty() ? 0 : rows.first().second;
}

/** The numbers a database has handed out: its counters and settlement numbers. */
struct Numbers {
    QList<QPair<QString, qint64>> counters;    ///< sqlite_sequence: table, last number
    QList<QPair<QString, qint64>> settlements; ///< SettleNumber: day, last number
    qint64 generation = 0;
};

Numbers numbersOf(sqlite3 *db)
{
    Numbers n;
    if (hasTable(db, "sqlite_sequence"))
        n.counters = pairs(db, "select name, seq from sqlite_sequence");
    if (hasTable(db, "SettleNumber"))
        n.settlements = pairs(db, "select Day, LastNo from SettleNumber");
    n.generation = generationOf(db);
    return n;
}

/**
 * Makes the backup's copy \a path hand out no number that \a live has handed
 * out already: every counter and every day's settlement number goes on
 * from the larger of the two, and the copy gets a generation after every
 * one the live database has had (main part only), so that no desk that
 * logged in before keeps writing.
 */
bool carryNumbers(const QString &path, const Numbers &live, bool isMain, QString *error)
{
    File copy;
    if (!copy.open(path, SQLITE_OPEN_READWRITE, error))
        return false;
    sqlite3 *db = copy.db();
    if (!exec(db, "begin immediate", {}, error))
        return false;
    auto fail = [&] {
        QString ignored;
        exec(db, "rollback", {}, &ignored);
        return false;
    };
    if (hasTable(db, "sqlite_sequence")) {
        for (const auto &[table, seq] : live.counters) {
            if (!exec(db, "update sqlite_sequence set seq = max(seq, ?) where name = ?",
                      {seq, table}, error))
                return fail();
            if (!hasTable(db, table.toUtf8().constData()))
                continue;
            if (!exec(db,
                      "insert into sqlite_sequence (name, seq) select ?, ? where not exists "
                      "(select 1 from sqlite_sequence where name = ?)",
                      {table, seq, table}, error))
                return fail();
        }
    }
    if (isMain) {
        // A backup older than the day's numbers or the generation gets their
        // tables here; the migration that follows finds them made.
        if (!exec(db,
                  "create table if not exists SettleNumber "
                  "(Day varchar(8) primary key, LastNo integer not null)",
                  {}, error))
            return fail();
        for (const auto &[day, last] : live.settlements)
            if (!exec(db,
                      "insert into SettleNumber (Day, LastNo) values (?, ?) on conflict (Day) "
                      "do update set LastNo = max(LastNo, excluded.LastNo)",
                      {day, last}, error))
                return fail();
        for (const QString &sql : Generation::createStatements())
            if (!exec(db, sql.toUtf8().constData(), {}, error))
                return fail();
        if (!exec(db, "update DbGeneration set Generation = max(Generation, ?) + 1",
                  {live.generation}, error))
            return fail();
    }
    if (!exec(db, "commit", {}, error))
        return fail();
    return true;
}

/** One database of a restore: its live file, the backup's copy, the kept one. */
struct Part {
    QString live;
    QString copy;
    QString copySha;
    QString kept;
    bool unreadable = false; ///< the live file is no database SQLite can read
};

/**
 * Puts the database \a from into the live file of \a p: its pages through
 * the online backup, which every other connection sees at once; a live file
 * SQLite cannot read at all is replaced as a whole, with the log files that
 * belonged to it.
 */
bool putInto(const Part &p, const QString &from, const Progress &progress, QString *why)
{
    File src;
    if (!src.open(from, SQLITE_OPEN_READONLY, why))
        return false;
    if (!p.unreadable) {
        File live;
        return live.open(p.live, SQLITE_OPEN_READWRITE, why) &&
               copyDatabase(src.db(), live.db(), false, progress, why);
    }
    src.close();
    const QString next = p.live + QStringLiteral(".restoring");
    QFile::remove(next);
    if (!QFile::copy(from, next)) {
        *why = QStringLiteral("无法写入 %1").arg(nativePath(next));
        return false;
    }
    QFile::remove(p.live + QStringLiteral("-wal"));
    QFile::remove(p.live + QStringLiteral("-shm"));
    if (std::rename(QFile::encodeName(next).constData(), QFile::encodeName(p.live).constData()) !=
        0) {
        QFile::remove(next);
        *why = QStringLiteral("无法替换 %1").arg(nativePath(p.live));
        return false;
    }
    return true;
}

bool writeJournal(const QString &path, const QList<Part> &parts, QString *error)
{
    QJsonArray a;
    for (const Part &p : parts)
        a.append(QJsonObject{{QStringLiteral("live"), p.live},
                             {QStringLiteral("copy"), p.copy},
                             {QStringLiteral("copySha256"), p.copySha},
                             {QStringLiteral("kept"), p.kept},
                             {QStringLiteral("unreadable"), p.unreadable}});
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(QJsonDocument(QJsonObject{{QStringLiteral("parts"), a}}).toJson()) < 0 ||
        !f.commit()) {
        *error = QStringLiteral("无法写入 %1：%2").arg(nativePath(path), f.errorString());
        return false;
    }
    return true;
}

QList<Part> readJournal(const QString &path)
{
    QFile f(path);
    QList<Part> parts;
    if (!f.open(QIODevice::ReadOnly))
        return parts;
    const QJsonArray a =
        QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("parts")).toArray();
    for (const QJsonValue &v : a) {
        const QJsonObject o = v.toObject();
        parts.append({o.value(QStringLiteral("live")).toString(),
                      o.value(QStringLiteral("copy")).toString(),
                      o.value(QStringLiteral("copySha256")).toString(),
                      o.value(QStringLiteral("kept")).toString(),
                      o.value(QStringLiteral("unreadable")).toBool()});
    }
    return parts;
}

// The unpacked backup of a restore lives in a hidden folder beside the
// database; once the restore is finished or undone it goes.
void removeWorkFolder(const QString &copy)
{
    QDir dir = QFileInfo(copy).absoluteDir();
    if (dir.dirName().startsWith(QLatin1String(".quavik-restore-")))
        dir.removeRecursively();
}

} // namespace

void setStopHook(std::function<bool(const QString &step)> hook)
{
    stopHook() = std::move(hook);
}

bool restoreSqlite(const Contents &c, const QSqlDatabase &main, const QSqlDatabase &images,
                   QStringList *kept, QString *error, const Progress &progress)
{
    auto fail = [&](const QString &m) {
        if (error)
            *error = m;
        return false;
    };
    if (!handleOf(main))
        return fail(QStringLiteral("恢复只用于本地数据库（SQLite），且数据库须已连接。"));
    QList<Part> parts;
    parts.append({QFileInfo(main.databaseName()).absoluteFilePath(), c.mainCopy, {}, {}, false});
    if (c.hasImages) {
        if (!handleOf(images) || sameFile(main, images))
            return fail(
                QStringLiteral("备份含图片数据库，但本机的图片数据库不是单独的本地数据库文件，"
                               "未恢复任何数据。"));
        parts.append(
            {QFileInfo(images.databaseName()).absoluteFilePath(), c.imagesCopy, {}, {}, false});
    }
    const QString journal = journalOf(parts.first().live);
    if (QFileInfo::exists(journal))
        return fail(QStringLiteral("上次的恢复没有完成（%1），请先运行 quavik-admin check，"
                                   "未恢复任何数据。")
                        .arg(nativePath(journal)));

    const qint64 total = qint64(parts.size()) * 2000;
    qint64 base = 0;
    auto step = [&](qint64 done, qint64 all) {
        if (progress)
            progress(base + done * 1000 / qMax<qint64>(1, all), total);
    };

    // From here on no desk that logged in before writes: the live database
    // takes a new generation, which every change checks in its own
    // transaction. What is kept below is then what the desks last saw.
    {
        File live;
        QString why;
        if (!live.open(parts.first().live, SQLITE_OPEN_READWRITE, &why))
            return fail(QStringLiteral("无法打开数据库 %1：%2\n未恢复任何数据。")
                            .arg(nativePath(parts.first().live), why));
        if (hasTable(live.db(), "DbGeneration"))
            exec(live.db(), "update DbGeneration set Generation = Generation + 1", {}, &why);
    }

    // The current databases are kept, each checked: until every one of them
    // is safe nothing is replaced.
    const QString when = stamp();
    QList<Numbers> numbers;
    for (Part &p : parts) {
        File conn;
        QString why;
        if (!conn.open(p.live, SQLITE_OPEN_READWRITE, &why))
            return fail(QStringLiteral("无法打开数据库 %1：%2").arg(nativePath(p.live), why));
        p.kept = p.live + QStringLiteral(".恢复前-") + when;
        // Two restores within one second keep both copies.
        for (int n = 2; QFileInfo::exists(p.kept); ++n)
            p.kept = p.live + QStringLiteral(".恢复前-%1-%2").arg(when).arg(n);
        // A damaged database is what a restore is often for: its copy is kept
        // as it is, and one that SQLite cannot read at all is kept byte for
        // byte (nothing can be writing to it).
        if (!copyToFile(conn.db(), p.kept, step, &why, false)) {
            QFile::remove(p.kept);
            if (!QFile::copy(p.live, p.kept))
                return fail(why + QStringLiteral("\n未恢复任何数据。"));
            p.unreadable = true;
        }
        if (kept)
            kept->append(p.kept);
        base += 1000;
    }
    if (stopsAt("kept"))
        return fail(QStringLiteral("恢复在“kept”处停止。"));

    // The backup's copies go on from every number handed out, and are then
    // what the databases will be: the record of that is written before any
    // live file is touched.
    for (int i = 0; i < parts.size(); ++i) {
        Part &p = parts[i];
        QString why;
        // The numbers as late as they can be read: from the live database,
        // or, where SQLite cannot read it, from what was kept of it.
        {
            File from;
            numbers.append((!p.unreadable && from.open(p.live, SQLITE_OPEN_READONLY, &why)) ||
                                   from.open(p.kept, SQLITE_OPEN_READONLY, &why)
                               ? numbersOf(from.db())
                               : Numbers());
        }
        if (!carryNumbers(p.copy, numbers.at(i), i == 0, &why))
            return fail(QStringLiteral("无法准备备份的副本 %1：%2\n数据库保持恢复前的状态。")
                            .arg(nativePath(p.copy), why));
        p.copySha = QString::fromLatin1(sha256Of(p.copy, &why));
        if (p.copySha.isEmpty())
            return fail(QStringLiteral("无法读取 %1：%2\n数据库保持恢复前的状态。")
                            .arg(nativePath(p.copy), why));
    }
    {
        QString why;
        if (!writeJournal(journal, parts, &why))
            return fail(why + QStringLiteral("\n数据库保持恢复前的状态。"));
    }
    if (stopsAt("journal"))
        return fail(QStringLiteral("恢复在“journal”处停止。"));

    // Each database takes the backup's pages in one step.
    for (int i = 0; i < parts.size(); ++i) {
        QString why;
        if (putInto(parts.at(i), parts.at(i).copy, step, &why)) {
            base += 1000;
            if (stopsAt(i == 0 ? "main" : "images"))
                return fail(QStringLiteral("恢复在“%1”处停止。")
                                .arg(i == 0 ? QStringLiteral("main") : QStringLiteral("images")));
            continue;
        }
        // Put back what was replaced already, from the kept copies.
        QStringList undone;
        for (int j = 0; j <= i; ++j) {
            QString ignored;
            if (!putInto(parts.at(j), parts.at(j).kept, {}, &ignored))
                undone << nativePath(parts.at(j).kept);
        }
        if (!undone.isEmpty())
            return fail(
                QStringLiteral("恢复失败：%1\n数据库未能还原，请退出所有客户端后用以下副本替换"
                               "数据库文件：%2")
                    .arg(why, undone.join(QLatin1String(", "))));
        QFile::remove(journal);
        return fail(QStringLiteral("恢复失败：%1\n数据库保持恢复前的状态。").arg(why));
    }
    QFile::remove(journal);
    return true;
}

Resumed resumeInterrupted(const QString &mainFile, QString *message)
{
    const QString live = QFileInfo(mainFile).absoluteFilePath();
    const QString journal = journalOf(live);
    if (!QFileInfo::exists(journal))
        return Resumed::Nothing;
    auto say = [&](Resumed r, const QString &m) {
        if (message)
            *message = m;
        return r;
    };
    const QList<Part> parts = readJournal(journal);
    if (parts.isEmpty())
        return say(Resumed::Failed,
                   QStringLiteral("上次从备份恢复数据库时中途中断，恢复记录 %1 无法读取。请退出所有"
                                  "客户端后，用数据库旁带“恢复前”字样的副本替换数据库文件。")
                       .arg(nativePath(journal)));
    // The backup's copies, whole and unchanged since they were prepared,
    // finish the restore; without them it is undone from the kept copies.
    bool copiesReady = true;
    for (const Part &p : parts) {
        QString ignored;
        if (!QFileInfo::exists(p.copy) || QString::fromLatin1(sha256Of(p.copy, &ignored)) != p.copySha)
            copiesReady = false;
    }
    const bool finish = copiesReady;
    QStringList failed;
    QString why;
    for (const Part &p : parts) {
        if (!putInto(p, finish ? p.copy : p.kept, {}, &why))
            failed << QStringLiteral("%1（%2）").arg(nativePath(p.live), why);
    }
    if (!failed.isEmpty()) {
        QStringList keptFiles;
        for (const Part &p : parts)
            keptFiles << nativePath(p.kept);
        return say(Resumed::Failed,
                   QStringLiteral("上次从备份恢复数据库时中途中断，现在也无法%1：%2。\n请退出所有"
                                  "客户端后用以下副本替换数据库文件：%3")
                       .arg(finish ? QStringLiteral("完成恢复") : QStringLiteral("撤销恢复"),
                            failed.join(QLatin1String("; ")),
                            keptFiles.join(QLatin1String(", "))));
    }
    if (!finish) {
        // The kept copy is the database as it was before the restore began;
        // desks that logged in meanwhile log in again all the same.
        File db;
        if (db.open(parts.first().live, SQLITE_OPEN_READWRITE, &why) &&
            hasTable(db.db(), "DbGeneration"))
            exec(db.db(), "update DbGeneration set Generation = Generation + 1", {}, &why);
    }
    QFile::remove(journal);
    removeWorkFolder(parts.first().copy);
    return say(finish ? Resumed::Finished : Resumed::Undone,
               finish ? QStringLiteral("上次从备份恢复数据库时中途中断，现已完成恢复：主数据库和"
                                       "图片数据库都是备份中的数据。")
                      : QStringLiteral("上次从备份恢复数据库时中途中断，解开的备份已不完整，恢复已"
                                       "撤销：主数据库和图片数据库都回到恢复前的状态。"));
}

QStringList integrityProblems(const QSqlDatabase &db)
{
    if (sqlite3 *h = handleOf(db))
        return integrityOf(h);
    QStringList problems;
    for (const QString &table : db.tables(QSql::Tables)) {
        QSqlQuery q(db);
        const QString name = db.driver()->escapeIdentifier(table, QSqlDriver::TableName);
        if (!q.exec(QStringLiteral("select count(*) from %1").arg(name)))
            problems << QStringLiteral("%1：%2").arg(table, q.lastError().text().trimmed());
        if (problems.size() >= 5)
            break;
    }
    return problems;
}

void record(const QSqlDatabase &db, const QString &kind, const QString &file, const QString &madeBy)
{
    Sql::exec(db,
              QStringLiteral("insert into BackupLog (Kind, MadeAt, FileName, MadeBy) "
                             "values (?, ?, ?, ?)"),
              {kind, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
               file, madeBy});
}

LastBackup lastBackup(const QSqlDatabase &db)
{
    LastBackup b;
    QSqlQuery q = Sql::exec(
        db, Dialect::of(db).limitRows(QStringLiteral("select MadeAt, FileName, MadeBy from "
                                                     "BackupLog where Kind = 'backup' "
                                                     "order by ID desc"),
                                      1));
    if (q.next()) {
        b.at = QDateTime::fromString(q.value(0).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        b.file = q.value(1).toString();
        b.madeBy = q.value(2).toString();
    }
    return b;
}

} // namespace Backup

namespace Backup
{

QString serverRestoreBefore()
{
    // Run in the restore's own transaction, before the dump's statements:
    // every table of the schema is locked against writes (desks wait, then
    // are refused at their lock bound), and the numbers handed out so far
    // are noted where the dump cannot drop them.
    return QStringLiteral(
        "do $$\n"
        "declare t record;\n"
        "begin\n"
        "  for t in select tablename from pg_tables where schemaname = current_schema() loop\n"
        "    execute format('lock table %I in exclusive mode', t.tablename);\n"
        "  end loop;\n"
        "  create temp table quavik_kept_counters on commit drop as\n"
        "    select sequencename::text as name, coalesce(last_value, 0) as last_value\n"
        "    from pg_sequences where schemaname = current_schema();\n"
        "  create temp table quavik_kept_settlements (day text, last_no integer) on commit drop;\n"
        "  if to_regclass('settlenumber') is not null then\n"
        "    insert into quavik_kept_settlements select Day, LastNo from SettleNumber;\n"
        "  end if;\n"
        "  create temp table quavik_kept_generation (g bigint) on commit drop;\n"
        "  insert into quavik_kept_generation values (0);\n"
        "  if to_regclass('dbgeneration') is not null then\n"
        "    update quavik_kept_generation set g = (select coalesce(max(Generation), 0) from "
        "DbGeneration);\n"
        "  end if;\n"
        "end $$;\n");
}

QString serverRestoreAfter()
{
    // After the dump's statements, in the same transaction: every counter
    // and every day's settlement number goes on from the larger of the
    // backup's and the replaced database's, and the database gets a
    // generation after both, so that the desks logged in before log in
    // again. The dump sets the search path to nothing; it is put back first.
    QString generation;
    for (const QString &sql : Generation::createStatements())
        generation += QStringLiteral("  execute %1;\n").arg(quoted(sql));
    return QStringLiteral(
               "reset search_path;\n"
               "do $$\n"
               "declare c record;\n"
               "begin\n"
               "  for c in select k.name, k.last_value from quavik_kept_counters k\n"
               "      join pg_sequences s on s.sequencename = k.name and s.schemaname = "
               "current_schema()\n"
               "      where k.last_value > coalesce(s.last_value, 0) loop\n"
               "    perform setval(format('%I', c.name), c.last_value, true);\n"
               "  end loop;\n"
               "  create table if not exists SettleNumber (Day varchar(8) primary key, LastNo "
               "integer not null);\n"
               "  insert into SettleNumber (Day, LastNo) select day, last_no from "
               "quavik_kept_settlements\n"
               "    on conflict (Day) do update set LastNo = greatest(SettleNumber.LastNo, "
               "excluded.LastNo);\n") +
           generation +
           QStringLiteral("  update DbGeneration set Generation = greatest(Generation, (select g "
                          "from quavik_kept_generation)) + 1;\n"
                          "end $$;\n");
}

} // namespace Backup
