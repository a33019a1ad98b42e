#pragma once

#include <QString>

/**
 * Password hashing for UserInfo.Pw. The column holds only argon2id hash
 * strings; a typed password is never stored or compared as plain text.
 */
namespace Password
{

/**
 * Returns the argon2id hash string of \a plain (a fresh random salt each time,
 * the interactive cost limits). Throws std::runtime_error when the hashing
 * library cannot start or runs out of memory.
 */
QString hash(const QString &plain);

/**
 * Returns true when \a typed is the password whose hash string is \a stored.
 * An empty, malformed or plain-text \a stored value gives false.
 */
bool verify(const QString &stored, const QString &typed);

/**
 * Spends on \a typed the work of one verify() against a real hash and
 * returns false: the login calls it for a name that does not exist, so that
 * the time a failed login takes does not tell whether the name exists.
 */
bool verifyUnknownUser(const QString &typed);

/**
 * Returns the argon2id hash string \a typed gives under \a settings, a
 * stored hash string without its hash part ("$argon2id$v=19$m=..,t=..,p=1$salt"):
 * equal to the stored string exactly when \a typed is its password. Lets a
 * server that cannot compute argon2id compare a proof of the old password
 * without handing the stored hash out. Empty for settings it cannot use.
 */
QString hashWithSettings(const QString &settings, const QString &typed);

/** Returns true when \a stored looks like a hash string this module writes or reads. */
bool isHash(const QString &stored);

} // namespace Password
