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
    return t;
}

DbError::DbError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

DbError::DbError(const QSqlError &error) : DbError(textOf(error)) {}
