#include "TFinanceAffirm.h"

TFinanceAffirm::TFinanceAffirm(MainHost *host, QWidget *parent) : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("TFinanceAffirm"));
    setWindowTitle(QStringLiteral("财务确收"));
}

TFinanceAffirm *openFinanceAffirm()
{
    return openChild<TFinanceAffirm>(OpenMode::NonModal);
}
