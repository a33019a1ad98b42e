/*
 * Shows the rights of a user as check boxes and saves them through a maintenance page over the
 * shared SmpDsUserPower dataset. The constructor opens the dataset for the current actor, then
 * creates and binds one box per entry of Rights::all(); page->finish() comes after the binding.
 * The dataset belongs to the data module and can outlive the window, so closing cancels an unsaved
 * change and the destructor clears the write guard.
 */
#include "TPowerSetting.h"

#include "DataSet.h"
#include "DmQuavik.h"
#include "FieldBinder.h"
#include "FormBuilder.h"
#include "Guard.h"
#include "Rights.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

using Action = MaintenanceController::Action;

TPowerSetting::TPowerSetting(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("TPowerSetting"));
    setWindowTitle(QStringLiteral("权限设置"));

    MaintenancePage::Layout layout;
    layout.gridName = QStringLiteral("DbgEhBasic");
    layout.columns = {{"NumID", "编号", 50}, {"UserName", "名称", 90}};
    layout.countFooter = true;
    layout.gridWidth = 180;
    layout.buttons = {{Action::Save, "保存", {}}, {Action::Cancel, "取消", {}}};
    layout.stateName = QStringLiteral("LaState");
    layout.stateInitial = QStringLiteral("浏览...");
    DataSet *ds = DmQuavik->SmpDsUserPower;
    page = new MaintenancePage(panel(), ds, layout);
    auto *l = new QVBoxLayout(panel());
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(page);

    Guard::run(this, [ds] { UserManagement::openRights(*ds, UserManagement::currentActor()); });

    // Three columns, top to bottom, the left one first.
    const QList<Rights::Right> &all = Rights::all();
    // Rounds up so that three columns are enough: 7 rights give (7 + 2) / 3 = 3 rows, and index 3
    // lands in row 0 of column 1. An empty list gives 0, but then the loop that divides by it does
    // not run.
    const int perColumn = int((all.size() + 2) / 3);
    auto *grid = new QGridLayout;
    for (int i = 0; i < all.size(); ++i) {
        auto *c = new QCheckBox(all[i].caption, this);
        c->setObjectName(QStringLiteral("chk") + all[i].name);
        grid->addWidget(c, i % perColumn, i / perColumn);
        page->binder()->bind(c, all[i].name);
        checks.insert(all[i].name, c);
    }
    // rowCount() is the first row below those in use, so the boxes go under whatever the layout
    // already holds.
    page->fieldsLayout()->addLayout(grid, page->fieldsLayout()->rowCount(), 0, 1, 2);

    bsSkinSpbtnClose = makeButton(this, QStringLiteral("bsSkinSpbtnClose"), QStringLiteral("退出"));
    page->sideLayout()->addWidget(bsSkinSpbtnClose);
    connect(bsSkinSpbtnClose, &QPushButton::clicked, this, [this] { close(); });

    MaintenanceSetup setup;
    setup.savedMessage = QStringLiteral("保存成功！");
    page->finish(setup);
    resize(760, 560);
}

TPowerSetting::~TPowerSetting()
{
    // The shared dataset forgets this window's limits with it.
    if (DmQuavik && DmQuavik->SmpDsUserPower)
        DmQuavik->SmpDsUserPower->setWriteGuard(QString());
}

void TPowerSetting::closeEvent(QCloseEvent *event)
{
    // Runs before the base handler; a row left in edit would stay so in the shared dataset.
    if (DmQuavik && DmQuavik->SmpDsUserPower && DmQuavik->SmpDsUserPower->isOpen())
        DmQuavik->SmpDsUserPower->cancel();
    TChildBasic0::closeEvent(event);
}

TPowerSetting *openPowerSetting(MainHost *host)
{
    return openChild<TPowerSetting>(OpenMode::NonModal, host);
}
