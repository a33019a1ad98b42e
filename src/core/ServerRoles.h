#pragma once

#include "Config.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

/**
 * Each user signs in to a PostgreSQL server as a login role of their own.
 *
 * The role of user "wang" on database "quavik" is "wang@quavik": the desk
 * knows it from the typed login name and its ini file, the database name
 * keeps two Quavik databases on one server apart. Every user role is a member
 * of the group "quavik_desks@<database>", which holds the table privileges;
 * row-level policies keep a role to its branch and the server-side rights
 * check (quavik_has_right) to what the user's rights row allows. Roles are
 * created, renamed and disabled by a trigger on UserInfo, and get their
 * password only as a SCRAM-SHA-256 verifier made on the desk.
 *
 * The embedded SQLite database has none of this: it is one desk's file.
 */
namespace ServerRoles
{

/** The longest role name the server keeps whole (bytes). */
inline constexpr int kMaxRoleBytes = 63;

/** Returns the server role of \a login on \a database. */
QString roleName(const QString &login, const QString &database);
/** Returns the group role of the desks of \a database. */
QString groupRole(const QString &database);
/** Returns the role through which a moved user's first login claims their role. */
QString firstLoginRole(const QString &database);
/** Returns true when the role of \a login on \a database fits the server's name length. */
bool fits(const QString &login, const QString &database);

/**
 * The statements of the server-only objects: the identity and rights
 * functions, the triggers that keep roles, rights, money and logs, and the
 * row policies (made, but enforced only once enable() switches them on).
 * Empty for SQLite.
 */
QStringList schemaStatements(Backend backend);

/** Returns true when \a db is a server on which users sign in as their own roles. */
bool active(const QSqlDatabase &db);

/** What enable() did, for the administrator. */
struct Moved {
    int users = 0;          ///< roles made for existing users
    int pending = 0;        ///< of them, still to claim their role at first login
    bool sharedRevoked = false;
};

/**
 * Turns an installation into one where every user signs in as a role of
 * their own: the desks' group role and its privileges, the policies on, a
 * role for each existing user (waiting for a password: the user claims it at
 * the first login with the old password, or the administrator sets one), the
 * first-login door, and, when \a sharedRole names the account the desks
 * shared and it is not the administrator's own, that account's privileges
 * and login taken away. Runs as the administrator (who must be allowed to
 * create roles); safe to run again. Throws DbError.
 */
Moved enable(const QSqlDatabase &db, const QString &sharedRole);

/**
 * Returns the SCRAM-SHA-256 verifier of \a password for \a role, made here by
 * the client library (\a db must be an open server connection), so that the
 * password itself never reaches a statement. Throws DbError.
 */
QString scramVerifier(const QSqlDatabase &db, const QString &role, const QString &password);

/**
 * Sets the password of user \a userId's role: the verifier is made here and
 * handed to the server's quavik_set_password, which checks that the caller
 * is the user or may administer that user. Throws DbError.
 */
void setPassword(const QSqlDatabase &db, int userId, const QString &password);

/** What a sign-in came to. */
enum class SignIn { Connected, Refused, FirstLogin };

/**
 * Opens the connection \a name of \a settings (a server connection without
 * a user) as the role of \a login with \a password. Refused: the server did
 * not accept name and password. When the user's role still waits to be
 * claimed and \a password is the one the old installation kept for the user,
 * the role is claimed with it and the connection made (FirstLogin). Other
 * failures throw DbError with the server's message.
 */
SignIn signIn(const ConnectionSettings &settings, const QString &name, bool images,
              const QString &login, const QString &password);

/**
 * Returns the ini text of \a original (Quavik.ini or LocalSvr.ini) without
 * the user, the password and its padding: what a desk of an installation of
 * per-user roles keeps.
 */
QByteArray deskIni(const QByteArray &original);

} // namespace ServerRoles
