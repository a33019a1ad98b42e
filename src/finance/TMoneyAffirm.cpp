#include "TMoneyAffirm.h"

TMoneyAffirm::TMoneyAffirm(MainHost *host, QWidget *parent) : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("TMoneyAffirm"));
    setWindowTitle(QStringLiteral("柜台收银"));
}

TMoneyAffirm *openMoneyAffirm(MainHost *host)
{
    return openChild<TMoneyAffirm>(OpenMode::NonModal, host);
}
