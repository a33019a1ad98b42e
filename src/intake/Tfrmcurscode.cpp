/*
 * Maintains the accounting codes of agents: a grid of code and name, two bound fields and the
 * buttons that change rows. The branch of the logged-in user goes into both the query for the
 * names offered in the combo and the one for the rows. The page is bound and finished first; only
 * then does the shared dataset smpcurscode get its statement and open.
 */
#include "Tfrmcurscode.h"

#include "DataSet.h"
#include "DmQuavik.h"
#include "FieldBinder.h"
#include "FormBuilder.h"
#include "FormRoutines.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "ProjectGrid.h"
#include "ReferenceData.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

using Action = MaintenanceController::Action;

Tfrmcurscode::Tfrmcurscode(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("Tfrmcurscode"));
    setWindowTitle(QStringLiteral("帐务编码"));
    const QString addr = CurrentUser::branch();

    MaintenancePage::Layout layout;
    layout.gridName = QStringLiteral("DBGrid1");
    layout.columns = {{"code", "代理编号", 80}, {"curs", "代理名称", 120}};
    layout.gridWidth = 220;
    layout.buttonsPerRow = 3;
    // The grid shows the rows only: every change goes through the checks of 保存.
    layout.buttons = {{Action::Add, "添加", {}},
                      {Action::Save, "保存", {}},
                      {Action::Cancel, "取消", {}},
                      {Action::Delete, "删除", {}},
                      {Action::Find, "定位", QStringLiteral("bsSkinSpbtnLocate")}};
    layout.findLabel = QStringLiteral("代理名称");
    layout.findNames = {"Panel1", "edtfind", "bsSkinSpbtnFindOk"};
    page = new MaintenancePage(panel(), DmQuavik->smpcurscode, layout);
    auto *l = new QVBoxLayout(panel());
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(page);

    FormBuilder &f = page->form();
    DBEdtcurscode = f.edit("DBEdtcurscode", "代理账务编码");
    DBcbxconsigee = f.combo("DBcbxconsigee", "代理名称");
    // The combo is filled before it is bound, so its names are there when the first row is shown.
    Guard::run(this,
               [&] { FillDBComboFromQuery(DBcbxconsigee, ReferenceData::agentNamesSql(addr)); });
    page->binder()->bind(DBEdtcurscode, "code");
    page->binder()->bind(DBcbxconsigee, "curs");

    MaintenanceSetup setup;
    setup.firstField = DBEdtcurscode;
    setup.required = {static_cast<QWidget *>(DBEdtcurscode), DBcbxconsigee};
    // A code or name made of spaces only counts as missing.
    setup.trimRequired = true;
    setup.requiredMessage = QStringLiteral("客户代码及客户名称不能为空！");
    setup.requiredCaption = DialogService::hintCaption();
    setup.requiredIcon = DialogService::Icon::Critical;
    setup.branchColumn = QStringLiteral("addr");
    // The branch rule applies on each save, not just to new rows as in Tfrmsetother.
    setup.branch = MaintenanceSetup::Branch::EverySave;
    setup.savedMessage.clear();
    setup.deleteQuestion = QStringLiteral("您真地要删除当前记录吗？");
    setup.deleteButtons = DialogService::Buttons::YesNoCancel;
    // The find box searches the agent name, as its label says; the code is not searched.
    setup.findField = QStringLiteral("curs");
    page->finish(setup);

    Guard::run(this, [&] {
        DataSet *ds = DmQuavik->smpcurscode;
        // The shared dataset may still be open from an earlier window, so it is closed before its
        // statement changes.
        ds->close();
        ds->setSql(ReferenceData::accountCodesSql(addr));
        ds->open();
    });

    // Placed as a wide child, at the window's own client size.
    setClientSize(kSize);
}

Tfrmcurscode *openCursCode(MainHost *host)
{
    return openChild<Tfrmcurscode>(OpenMode::NonModal, host);
}
