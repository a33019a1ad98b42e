#pragma once

#include "WindowBases.h"

/** "财务确收". */
class TFinanceAffirm : public TChildBasic1
{
    Q_OBJECT

public:
    explicit TFinanceAffirm(MainHost *host, QWidget *parent = nullptr);
};

/** Opens the "财务确收" window, or brings the open one to the front. */
TFinanceAffirm *openFinanceAffirm(MainHost *host);
