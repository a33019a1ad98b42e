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
