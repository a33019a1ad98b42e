#pragma once

#include "WindowBases.h"

/** "帐单查询". */
class TReckoning : public TChildBasic1
{
    Q_OBJECT

public:
    explicit TReckoning(MainHost *host, QWidget *parent = nullptr);
};

/** Opens the "帐单查询" window, or brings the open one to the front. */
TReckoning *openReckoning(MainHost *host);
