/*
 * Maintains special prices and collecting persons per sending agent and consignee, for the branch
 * of the logged-in user. Fields, bindings and setup come first, then the shared dataset
 * ADOqrysetother gets the branch's statement and is opened. Unlike the other maintenance windows
 * here it builds on FormBase directly and not on TChildBasic0. It sets its own size and uses the
 * host only to find the place to centre on.
 */
#include "Tfrmsetother.h"

#include "DataSet.h"
#include "DmQuavik.h"
#include "FieldBinder.h"
#include "FormBuilder.h"
#include "FormRoutines.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "ReferenceData.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QScreen>
#include <QVBoxLayout>

using Action = MaintenanceController::Action;

Tfrmsetother::Tfrmsetother(MainHost *host, QWidget *parent) : FormBase(parent)
{
    setObjectName(QStringLiteral("Tfrmsetother"));
    setWindowTitle(QStringLiteral("代收及特价设置"));
    const QString addr = CurrentUser::branch();

    MaintenancePage::Layout layout;
    layout.gridName = QStringLiteral("DBGDsetother");
    layout.columns = {{"send_company", "发货代理", 90},
                      {"frac_name", "收货人", 80},
                      {"scac_name", "代提人", 80},
                      {"price", "特价", 50}};
    layout.gridWidth = 250;
    layout.buttonsPerRow = 3;
    layout.buttons = {{Action::Add, "添加", {}},     {Action::Save, "保存", {}},
                      {Action::Delete, "删除", {}},  {Action::Cancel, "取消", {}},
                      {Action::Refresh, "刷新", {}}, {Action::Find, "查找", {}}};
    layout.findLabel = QStringLiteral("名称");
    // The agents' page of TUsefulData uses the same three names, so a search by object name has to
    // start from the window that is meant.
    layout.findNames = {"bsSkinPa_C", "EdtName_C", "bsSkinSpbtnOk_C"};
    layout.stateName = QStringLiteral("LaState");
    page = new MaintenancePage(panel(), DmQuavik->ADOqrysetother, layout);
    auto *l = new QVBoxLayout(panel());
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(page);

    FormBuilder &f = page->form();
    FieldBinder *b = page->binder();
    DBcbbsend_company = f.combo("DBcbbsend_company", "发货代理：");
    DBEdtfrac_name = f.edit("DBEdtfrac_name", "收货人信息(姓名)：");
    DBMemscac_name = f.memo("DBMemscac_name", "代提人信息：");
    DBEdtprice = f.edit("DBEdtprice", "特殊价格：");
    DBMemremarke = f.memo("DBMemremarke", "备      注：");
    Guard::run(
        this, [&] { FillDBComboFromQuery(DBcbbsend_company, ReferenceData::agentNamesSql(addr)); });
    b->bind(DBcbbsend_company, "send_company");
    b->bind(DBEdtfrac_name, "frac_name");
    b->bind(DBMemscac_name, "scac_name");
    b->bind(DBEdtprice, "price").filter(NumberFilter::Kind::Price).number("特殊价格", 10, 2);
    b->bind(DBMemremarke, "remarke");

    MaintenanceSetup setup;
    setup.firstField = DBcbbsend_company;
    // Only the agent and the consignee must be filled in; a row without a price or a collecting
    // person passes this check.
    setup.required = {static_cast<QWidget *>(DBcbbsend_company), DBEdtfrac_name};
    setup.requiredMessage = QStringLiteral("请输入发货代理及收货人 ！");
    setup.branchColumn = QStringLiteral("addr");
    setup.branch = MaintenanceSetup::Branch::NewRows;
    setup.findField = QStringLiteral("frac_name");
    page->finish(setup);

    Guard::run(this, [&] {
        DataSet *ds = DmQuavik->ADOqrysetother;
        // The dataset may still be open from an earlier window, so it is closed before its
        // statement changes.
        ds->close();
        ds->setSql(ReferenceData::specialPricesSql(addr));
        ds->open();
    });

    // A window of its own of a fixed client size, centred on the main window.
    resize(kSize);
    // Stays a null rectangle when there is neither a host with an MDI area nor a screen; the
    // window is then centred near the origin.
    QRect over;
    if (host && host->mdiArea())
        over = host->mdiArea()->window()->geometry();
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    // For a main window of 1920 x 1080 at 0, 0 the centre is 959, 539; a kSize of 600 x 400, for
    // example, would put the top left corner at 659, 339.
    move(over.center() - QPoint(kSize.width() / 2, kSize.height() / 2));
}

Tfrmsetother *openSetOther(MainHost *host)
{
    return openChild<Tfrmsetother>(OpenMode::NonModal, host);
}
