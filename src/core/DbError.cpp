#include "DbError.h"

static QString textOf(const QSqlError &e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    if (t.isEmpty())
        t = e.driverText().trimmed();
    // A lost connection can fail without any text; never show an empty box.
    if (t.isEmpty())
        t = QStringLiteral("数据库操作失败。");
    // A bounded column refusing a longer text (SQLSTATE 22001): the server's
    // own words name a type, not what the user can do about it.
    if (e.nativeErrorCode() == QLatin1String("22001"))
        t = QStringLiteral("输入的内容超过了该项允许的长度，没有保存。请缩短后重试。\n（%1）")
                .arg(t);
    return t;
}

DbError::DbError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

DbError::DbError(const QSqlError &error) : DbError(textOf(error)) {}
