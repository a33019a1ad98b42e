#include "TSettleAccounts.h"

TSettleAccounts::TSettleAccounts(MainHost *host, QWidget *parent) : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("TSettleAccounts"));
    setWindowTitle(QStringLiteral("欠款结账"));
}

TSettleAccounts *openSettleAccounts(MainHost *host)
{
    return openChild<TSettleAccounts>(OpenMode::NonModal, host);
}
