#include "TConfigTotal.h"

TConfigTotal::TConfigTotal(MainHost *host, QWidget *parent) : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("TConfigTotal"));
    setWindowTitle(QStringLiteral("帐务分析"));
}

TConfigTotal *openConfigTotal(MainHost *host)
{
    return openChild<TConfigTotal>(OpenMode::NonModal, host);
}
