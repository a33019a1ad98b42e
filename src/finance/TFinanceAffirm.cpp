#include "TFinanceAffirm.h"

TFinanceAffirm::TFinanceAffirm(MainHost *host, QWidget *parent) : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("TFinanceAffirm"));
    setWindowTitle(QStringLiteral("财务确收"));
}

TFinanceAffirm *openFinanceAffirm(MainHost *host)
{
    return openChild<TFinanceAffirm>(OpenMode::NonModal, host);
}
