/*
 * Defines the global pointer to the current-user record and reads through it afresh on each call,
 * keeping no copy, so a change to the record shows in the next answer.
 */
#include "LoginInfo.h"

TLoginInfo *LoginInfo = nullptr;

namespace CurrentUser
{

QString name()
{
    return LoginInfo ? LoginInfo->UserName : QString();
}

QString branch()
{
    return LoginInfo ? LoginInfo->Addr : QString();
}

int id()
{
    return LoginInfo ? LoginInfo->UserID : 0;
}

QString level()
{
    return LoginInfo ? LoginInfo->UserLevel : QString();
}

QString company()
{
    return LoginInfo ? LoginInfo->CompanyName : QString();
}

QString exeVersion()
{
    return LoginInfo ? LoginInfo->ExeVersion : QString();
}

QStringList agents()
{
    return LoginInfo ? LoginInfo->ConsignList : QStringList();
}

} // namespace CurrentUser
