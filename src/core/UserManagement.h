#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class DataSet;

/**
 * The rules of the user and rights administration. Only the level "Super"
 * reaches every branch; anybody else administers the users of his own
 * branch below "Super" and nothing more. That limit is put on the datasets'
 * writes, so it holds in the database whatever the windows offer.
 */
namespace UserManagement
{
/** The level that administers every branch. */
inline const QString kSuper = QStringLiteral("Super");
/** Returns true when \a level is the company-wide level "Super": the one comparison of it. */
inline bool isSuper(const QString &level)
{
    return level == kSuper;
}

/** Who administers: his branch and whether he is "Super". */
struct Actor {
    QString addr;
    bool super = false;
};
/** Returns the logged-in user as administrator. */
Actor currentActor();

/** Returns the levels \a actor may give, "Super" only to a "Super" user. */
QStringList levels(const Actor &actor);
/** Returns the branches \a actor may give new users: every branch for "Super", else his own. */
QStringList branches(const Actor &actor);

/**
 * Opens \a users (UserInfo) on the users \a actor sees, without the
 * password column, keyed by NumID, and limits its writes to what \a actor
 * may write. \a typedPassword returns the password typed for the current
 * row (empty: keep the stored one); the write stores it as a hash in the same
 * transaction, and refuses a login name another user has.
 */
void openUsers(DataSet &users, const Actor &actor, std::function<QString()> typedPassword);
/**
 * Returns what keeps the current row of \a users from being saved by
 * \a actor, empty when nothing: a required field empty ("请填写完整信息！";
 * a new user needs \a typedPassword), a login name of blanks only, a text
 * too long for its column, a branch or level \a actor may not give.
 */
QString rowProblem(const DataSet &users, const Actor &actor, const QString &typedPassword);

/** Opens \a rights (UserPower) on the rows \a actor sees and limits its writes likewise. */
void openRights(DataSet &rights, const Actor &actor);
} // namespace UserManagement
