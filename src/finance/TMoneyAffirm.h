#pragma once

#include "WindowBases.h"

/** "柜台收银". */
class TMoneyAffirm : public TChildBasic1
{
    Q_OBJECT

public:
    explicit TMoneyAffirm(MainHost *host, QWidget *parent = nullptr);
};

/** Opens the "柜台收银" window, or brings the open one to the front. */
TMoneyAffirm *openMoneyAffirm(MainHost *host);
