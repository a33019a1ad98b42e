/*
 * Sorts a failed database statement into a kind and words a Chinese message for it. kindOf() looks
 * first for a refusal by the consignment rules, then at the native code, then at fragments of the
 * text; explain() picks the wording for that kind and, for most, adds the database's own text as
 * technical detail. The constructor taking a QSqlError uses both, so kind and message rest on the
 * same classification. No state is kept between calls.
 */
#include "DbError.h"

#include "Lifecycle.h"

#include <QDir>
#include <QFileInfo>

namespace
{

// A driver may fill in just some of these texts, so the first non-blank one wins, the database's
// own wording first. An empty result means all three were blank.
QString rawText(const QSqlError &e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    if (t.isEmpty())
        t = e.driverText().trimmed();
    return t;
}

// The fragments passed in are English, so a translated message is recognised by its code or not at
// all.
bool mentions(const QString &text, std::initializer_list<const char *> parts)
{
    for (const char *p : parts)
        if (text.contains(QLatin1String(p), Qt::CaseInsensitive))
            return true;
    return false;
}

// arg() runs on the suffix alone, so a percent marker inside the plain text, such as one in a
// folder name, stays as it is.
QString withDetail(const QString &plain, const QString &detail)
{
    if (detail.isEmpty())
        return plain;
    return plain + QStringLiteral("\n（技术信息：%1）").arg(detail);
}

// The folder of an embedded database file, as the user sees it.
QString folderOf(const QString &database)
{
    // Neither case has a folder to name; on the empty result explain() speaks of the database file
    // in general.
    if (database.isEmpty() || database == QLatin1String(":memory:"))
        return {};
    return QDir::toNativeSeparators(QFileInfo(database).absolutePath());
}

} // namespace

DbError::DbError(const QString &message, Kind kind)
    : std::runtime_error(message.toStdString()), m_message(message), m_kind(kind)
{
}

DbError::DbError(const QSqlError &error, const QString &database)
    : DbError(explain(error, database), kindOf(error))
{
}

DbError::Kind DbError::kindOf(const QSqlError &e)
{
    const QString code = e.nativeErrorCode().trimmed();
    const QString text = e.text();
    // SQLite reports its primary result code (the driver's native code);
    // PostgreSQL its SQLSTATE. The texts catch drivers that give no code.
    // A refusal of the table of a consignment's life carries the rule's text.
    if (!Lifecycle::refusalIn(rawText(e)).isEmpty())
        return Kind::Refused;
    bool numeric = false;
    // SQLite's extended codes carry the primary code in the low byte: 517 is 2 × 256 + 5 and so
    // counts as 5, busy. The length test below keeps five-character SQLSTATEs such as 22001, which
    // also parse as numbers, out of the switch.
    const int sqliteCode = code.toInt(&numeric) & 0xff;
    if (numeric && code.size() < 5) {
        switch (sqliteCode) {
        case 11: // SQLITE_CORRUPT
        case 26: // SQLITE_NOTADB
            return Kind::Damaged;
        case 5: // SQLITE_BUSY
        case 6: // SQLITE_LOCKED
            return Kind::Locked;
        case 8: // SQLITE_READONLY
            return Kind::ReadOnly;
        default:
            break;
        }
    }
    if (code == QLatin1String("22001"))
        return Kind::TooLong;
    if (code == QLatin1String("55P03"))
        return Kind::RowLocked;
    // PostgreSQL gives this code to a cancelled statement, including one ended by its statement
    // timeout.
    if (code == QLatin1String("57014"))
        return Kind::Timeout;
    // Deadlock and serialisation failure: the server has given up the transaction, so the message
    // can ask for another try.
    if (code == QLatin1String("40P01") || code == QLatin1String("40001"))
        return Kind::Conflict;
    if (code == QLatin1String("28P01") || code == QLatin1String("28000"))
        return Kind::Login;
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01"))
        return Kind::Unreachable;
    if (mentions(text, {"disk image is malformed", "file is not a database"}))
        return Kind::Damaged;
    if (mentions(text, {"database is locked", "database table is locked"}))
        return Kind::Locked;
    if (mentions(text, {"readonly database", "unable to open database file"}))
        return Kind::ReadOnly;
    // Has to come before the next test: a refused password can arrive in a text that also contains
    // "connection to server", which would then count as unreachable.
    if (mentions(text, {"password authentication failed", "no password supplied"}))
        return Kind::Login;
    if (mentions(text, {"could not connect", "connection refused", "connection to server",
                        "server closed the connection", "no connection to the server",
                        "could not translate host name", "timeout expired",
                        "terminating connection", "connection timed out", "server unexpectedly"}))
        return Kind::Unreachable;
    return Kind::Other;
}

QString DbError::damagedMessage(const QString &detail)
{
    return withDetail(QStringLiteral("数据库文件已损坏。为保护其余数据，本程序已停止向它写入，"
                                     "这次操作没有保存。\n请立即联系系统管理员：用 quavik-admin "
                                     "check 检查数据库，并从最近的备份恢复。"),
                      detail);
}

QString DbError::noAnswerMessage(const QString &database, bool atCommit)
{
    const QString where = database.isEmpty() ? QString() : QStringLiteral("（%1）").arg(database);
    // A commit without an answer may still have gone through on the server, so this wording claims
    // neither success nor failure and asks for a look at the records first.
    if (atCommit)
        return QStringLiteral("数据库服务器%1在限定的时间内没有回答，本机已停止等候，无法确定这次"
                              "操作是否已经保存。连接会重新建立，请先查看记录，再决定是否重做；"
                              "若一再发生，请联系系统管理员。")
            .arg(where);
    return QStringLiteral("数据库服务器%1在限定的时间内没有回答，本机已停止等候，这次操作没有完成。"
                          "连接会重新建立，请稍后再试；若一再发生，请联系系统管理员。")
        .arg(where);
}

QString DbError::explain(const QSqlError &e, const QString &database)
{
    const QString raw = rawText(e);
    switch (kindOf(e)) {
    case Kind::Damaged:
        return damagedMessage(raw);
    case Kind::Locked:
        return withDetail(
            QStringLiteral("另一个桌面正在写入数据库，等候已到上限仍未轮到本机，这次操作"
                           "没有完成。请稍后再试。"),
            raw);
    case Kind::ReadOnly: {
        const QString folder = folderOf(database);
        const QString where = folder.isEmpty() ? QStringLiteral("数据库文件")
                                               : QStringLiteral("文件夹 %1").arg(folder);
        return withDetail(QStringLiteral("本程序没有写入%1的权限，这次操作没有完成。数据库本身没有"
                                         "损坏，不要从备份恢复；请让系统管理员检查该文件夹及其中"
                                         "数据库文件的权限。")
                              .arg(where),
                          raw);
    }
    case Kind::Unreachable:
        return withDetail(QStringLiteral("无法连接数据库服务器%1，或与服务器的连接已中断，这次操作没有"
                                         "完成。请检查网络和服务器是否开启后再试；若一再发生，请联系"
                                         "系统管理员。")
                              .arg(database.isEmpty() ? QString()
                                                      : QStringLiteral("（%1）").arg(database)),
                          raw);
    case Kind::Login:
        return withDetail(QStringLiteral("数据库服务器拒绝了本机的连接账号（数据库连接设置中的用户名或"
                                         "密码不对）。请联系系统管理员。"),
                          raw);
    case Kind::RowLocked:
        return withDetail(
            QStringLiteral("另一个桌面正在修改这些记录（例如正在处理同一票货），等候已到上限，"
                           "这次操作没有完成。请稍后再试。"),
            raw);
    case Kind::Timeout:
        return withDetail(QStringLiteral("数据库服务器没有在限定的时间内回答，这次操作没有完成。请稍后"
                                         "再试；若一再发生，请联系系统管理员。"),
                          raw);
    case Kind::Conflict:
        return withDetail(QStringLiteral("另一个桌面同时在修改同一批记录，这次操作没有保存。请再试一次。"),
                          raw);
    case Kind::TooLong:
        return withDetail(QStringLiteral("输入的内容超过了该项允许的长度，没有保存。请缩短后重试。"),
                          raw);
    // kindOf() chose this kind because refusalIn() found something in the same raw text, so the
    // result is not empty here.
    case Kind::Refused:
        // Told as the guarded change tells it: the rule's own words.
        return Lifecycle::refusalIn(raw);
    case Kind::Other:
        break;
    }
    // A lost connection can fail without any text; never show an empty box.
    return raw.isEmpty() ? QStringLiteral("数据库操作失败。") : raw;
}
