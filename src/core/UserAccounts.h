#pragma once

#include "Config.h"
#include "Procedures.h"

#include <QHash>
#include <QString>
#include <QStringList>

/**
 * The statements behind the login and the password change, all on the main
 * connection: the check of a login, the rights row of a user, the agent and
 * destination lists of a branch address, the branch's delivery notices and
 * the change of a user's password.
 */
namespace UserAccounts
{

/**
 * Checks \a loginName and \a pw through Procedures::ValidUser on the main
 * connection. Throws DbError when the main connection is not open or the
 * database fails.
 *
 * On a server where users sign in as their own roles (signInAtLogin() was
 * given its settings) the server checks them instead: the main connection
 * (and the image connection of imagesAtLogin()) is opened as the user's
 * role with \a pw, and the user's row is read through it. A name or
 * password the server refuses gives validValue 0.
 */
Procedures::ValidUserResult validUser(const QString &loginName, const QString &pw);

/** The main connection is made at the login, as the user (ini file without a user). */
void signInAtLogin(const ConnectionSettings &main);
/** The image connection is made at the login, as the user. */
void imagesAtLogin(const ConnectionSettings &images);

/**
 * Returns the rights of user \a userId: every name of Rights::names() with
 * the value of its UserPower column. A user without a rights row gets an
 * empty map, so that every right reads false. Throws DbError when the table
 * lacks the column of one of the rights or the database fails.
 */
QHash<QString, bool> readRights(int userId);

/**
 * Returns the agent names (ConsignInfo.Company) of \a addr in the order the
 * database returns them. A database failure is not reported: the list holds
 * what was read up to it.
 */
QStringList consignList(const QString &addr);

/**
 * Returns the destination names (DeliverMode.DeliverName) of \a addr in
 * OrderID order. A database failure is not reported: the list holds what was
 * read up to it.
 */
QStringList deliverList(const QString &addr);

/** Returns the statement of the delivery notices of \a addr (the data module's SmpDsArrivedInfo).
 */
QString arrivedInfoSql(const QString &addr);

/**
 * Stores \a newPassword as the password of user \a userId: one update of
 * UserInfo.Pw with its argon2id hash, in a transaction. Where users sign in
 * as server roles, the role's password instead, handed over as a SCRAM
 * verifier (and the connections of this desk use it from now on when the
 * user is the one signed in). Throws DbError for
 * an empty \a newPassword, when the hash cannot be made, when there is no such user, or when the
 * database fails; the stored password is then unchanged.
 */
void changePassword(int userId, const QString &newPassword);

} // namespace UserAccounts
