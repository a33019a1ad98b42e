#include "TReckoning.h"

TReckoning::TReckoning(MainHost *host, QWidget *parent) : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("TReckoning"));
    setWindowTitle(QStringLiteral("帐单查询"));
}

TReckoning *openReckoning(MainHost *host)
{
    return openChild<TReckoning>(OpenMode::NonModal, host);
}
