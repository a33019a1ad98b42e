#pragma once

#include "Procedures.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

/**
 * The statements and rules of the short messages between users. Names and
 * texts always reach SQL as bound parameters.
 */
namespace Messages
{

/** Returns the statement of all user names, for the addressee lists. */
QString userNamesSql();

/**
 * Returns the unread messages of \a addressee, oldest first (messages of the
 * same second in the order they were written).
 */
Procedures::Statement unread(const QString &addressee);

/** Returns the messages \a addressee has read, newest first. */
Procedures::Statement history(const QString &addressee);

/** Returns true when \a name is one of \a names, letter case not distinguished. */
bool isKnownName(const QStringList &names, const QString &name);

/**
 * Writes, in one statement, one unread message from \a sender with \a content
 * for every user row whose name is one of \a names (a name that occurs twice
 * among the users receives two rows, an unknown name none). Returns the
 * number of rows written. Throws DbError when the database refuses.
 */
int broadcast(const QSqlDatabase &db, const QString &sender, const QStringList &names,
              const QString &content);

/**
 * Returns the greeting shown when unread messages wait:
 * "你好！你有" + count + " 条新信息，请及时查看。".
 */
QString greeting(int count);

/** Returns the send time \a sendDate (yyyy-MM-dd hh:mm:ss) in the short date and time form of
 * the client's locale. */
QString sendDateText(const QString &sendDate);

} // namespace Messages
