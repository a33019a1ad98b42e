#pragma once

#include <QSqlError>
#include <QString>

#include <stdexcept>

/**
 * A database failure carrying the provider's own message. The core throws it
 * where an operation cannot go on; the application catches it at the event
 * loop and shows it in the standard error box, and the program goes on.
 */
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString &message);
    explicit DbError(const QSqlError &error);

    /** Returns the message as the user sees it. */
    QString message() const { return m_message; }

private:
    QString m_message;
};
