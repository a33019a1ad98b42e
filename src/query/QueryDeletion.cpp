/*
 * Deletes the current consignment row once a reason is given and the user agrees, then takes its
 * figures off the totals shown in the navigation window. All of it runs inside Guard::run on that
 * window, and each early return leaves row and totals unchanged.
 */
#include "QueryDeletion.h"

#include "CombinedSearch.h"
#include "DataSet.h"
#include "Deletion.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "TNavigation.h"

#include <QFrame>
#include <QPlainTextEdit>

void confirmQueryDeletion(TNavigation *w)
{
    Guard::run(w, [w] {
        DialogService *dialogs = DialogService::instance();
        const QString reason = w->MemDelete->toPlainText();
        if (reason.isEmpty()) {
            dialogs->information(QStringLiteral("请填写删除原因！"),
                                 DialogService::applicationTitle(), w);
            w->MemDelete->setFocus();
            return;
        }
        if (!dialogs->askYesNo(QStringLiteral("真的要删除这条记录吗？"),
                               DialogService::applicationTitle(), w))
            return;
        DataSet *goods = DmQuavik ? DmQuavik->SmpDsGoodsInfo : nullptr;
        if (!goods)
            return;
        // The row's figures are read before the deletion, since afterwards the current row is no
        // longer the deleted one. Without a current row an empty share is used.
        const CombinedSearch::TotalsLine share = goods->currentRow() >= 0
                                                     ? CombinedSearch::rowTotals(*goods)
                                                     : CombinedSearch::TotalsLine{};
        Deletion::deleteCurrent(*goods, CurrentUser::id(), CurrentUser::name(), reason);
        // The totals follow the rows: the deleted one's share comes off.
        w->subtractTotals(share.data());
        w->PaLocateDel->hide();
        dialogs->information(QStringLiteral("记录删除成功！"), DialogService::applicationTitle(),
                             w);
    });
}
