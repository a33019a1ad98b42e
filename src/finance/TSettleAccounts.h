#pragma once

#include "WindowBases.h"

/** "欠款结账". */
class TSettleAccounts : public TChildBasic1
{
    Q_OBJECT

public:
    explicit TSettleAccounts(MainHost *host, QWidget *parent = nullptr);
};

/** Opens the "欠款结账" window, or brings the open one to the front. */
TSettleAccounts *openSettleAccounts(MainHost *host);
