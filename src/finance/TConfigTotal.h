#pragma once

#include "WindowBases.h"

/** "帐务分析". */
class TConfigTotal : public TChildBasic1
{
    Q_OBJECT

public:
    explicit TConfigTotal(MainHost *host, QWidget *parent = nullptr);
};

/** Opens the "帐务分析" window, or brings the open one to the front. */
TConfigTotal *openConfigTotal(MainHost *host);
