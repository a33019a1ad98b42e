#include "LoginInfo.h"

TLoginInfo *LoginInfo = nullptr;
