#pragma once

#include <QString>
#include <QStringList>

/**
 * The current-user record: who is logged in, which branch address scopes the
 * data, and the agent and destination lists of that address. One instance
 * lives for the whole run, reached through ::LoginInfo.
 */
class TLoginInfo
{
public:
    int UserID = 0;
    QString UserName;
    QString LoginName;
    /** The password as typed at login; the lock screen compares against it. Never shown or logged.
     */
    QString Password;
    QString Department;
    QString Addr;
    QString UserLevel;
    QString ExeVersion;
    bool LoggedIn = false;
    QString CompanyName;
    QStringList ConsignList; ///< agent names of Addr, in query order
    QStringList DeliverList; ///< destination names of Addr, in OrderID order

    /** Empties every field, as at start-up. */
    void clear() { *this = TLoginInfo(); }
};

/** The one current-user record; null until the data module creates it. */
extern TLoginInfo *LoginInfo;

/**
 * The current user as the windows and rules read it: the fields of
 * ::LoginInfo, empty (0 for the id) while there is no record, so no caller
 * has to test for one.
 */
namespace CurrentUser
{

/** The user's name (UserName), as stamps and log lines show it. */
QString name();
/** The branch address (Addr) that scopes the user's data. */
QString branch();
/** The user's id (UserID) that rights are read for; 0 without a user. */
int id();
/** The user's level (UserLevel): Super, Administrators, Users or Guest. */
QString level();
/** The company name the windows are headed with (CompanyName). */
QString company();
/** The version stamp of the running program (ExeVersion). */
QString exeVersion();
/** The agents of the user's branch, in query order (ConsignList). */
QStringList agents();

} // namespace CurrentUser
