/*
 * Lists the users the current actor may manage and lets them be added, changed, deleted and
 * searched by name. The maintenance page handles the bound fields; the password box has no
 * binding, so it is joined in by hand: openUsers() gets a callback that reads it, the row check
 * looks at it, and it counts as a pending change. The box is emptied when the dataset moves or
 * returns to browsing. The destructor takes the limits off the shared SmpDsUserInfo and closes it.
 */
#include "TUserManage.h"

#include "DataSet.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "FieldBinder.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "Guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using Action = MaintenanceController::Action;

// The actor is read once, before any control is built, so the level list, the branch list, the
// user list and the row check all go by the same one.
TUserManage::TUserManage(MainHost *host, QWidget *parent)
    : TChildBasic0(host, parent), m_actor(UserManagement::currentActor())
{
    setObjectName(QStringLiteral("TUserManage"));
    setWindowTitle(QStringLiteral("用户管理"));

    MaintenancePage::Layout layout;
    layout.gridName = QStringLiteral("DbgEhUserInfo");
    layout.columns = {{"LoginName", "登陆名称", 90}, {"Department", "部门", 80},
                      {"Addr", "地址", 80},          {"Job", "职位", 80},
                      {"UserName", "名称", 80},      {"UserLevel", "用户级别", 90}};
    layout.gridWidth = 520;
    layout.buttonsPerRow = 4;
    layout.buttons = {{Action::Add, "添加", {}},     {Action::Save, "保存", {}},
                      {Action::Cancel, "取消", {}},  {Action::Delete, "删除", {}},
                      {Action::First, "第一条", {}}, {Action::Prior, "上一条", {}},
                      {Action::Next, "下一条", {}},  {Action::Last, "最后条", {}}};
    layout.stateName = QStringLiteral("LaState");
    DataSet *ds = DmQuavik->SmpDsUserInfo;
    page = new MaintenancePage(panel(), ds, layout);
    auto *l = new QVBoxLayout(panel());
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(page);

    FormBuilder &f = page->form();
    DBEdtLoginName = f.edit(QStringLiteral("DBEdtLoginName"), QStringLiteral("登陆名称"));
    DBEdtPw = f.edit(QStringLiteral("DBEdtPw"), QStringLiteral("密码"));
    DBEdtPw->setEchoMode(QLineEdit::Password);
    DBEdtPw->setPlaceholderText(QStringLiteral("不改密码请留空"));
    DBEdtUserName = f.edit(QStringLiteral("DBEdtUserName"), QStringLiteral("姓名"));
    DBCbxAddr = f.combo(QStringLiteral("DBCbxAddr"), QStringLiteral("地址"), {}, false);
    DBEdtDepartment = f.edit(QStringLiteral("DBEdtDepartment"), QStringLiteral("部门"));
    DBEdtJob = f.edit(QStringLiteral("DBEdtJob"), QStringLiteral("职位"));
    DBCbxUserLevel = f.combo(QStringLiteral("DBCbxUserLevel"), QStringLiteral("用户级别"),
                             UserManagement::levels(m_actor), false);

    auto *findRow = new QHBoxLayout;
    EdtName = new QLineEdit(this);
    EdtName->setObjectName(QStringLiteral("EdtName"));
    chkLike = new QCheckBox(QStringLiteral("模糊查找"), this);
    chkLike->setObjectName(QStringLiteral("chkLike"));
    bsSkinSpbtnFind = makeButton(this, QStringLiteral("bsSkinSpbtnFind"), QStringLiteral("查找"));
    findRow->addWidget(new QLabel(QStringLiteral("名称"), this));
    findRow->addWidget(EdtName);
    findRow->addWidget(chkLike);
    findRow->addWidget(bsSkinSpbtnFind);
    page->sideLayout()->addLayout(findRow);

    Guard::run(this, [this, ds] {
        DBCbxAddr->addItems(UserManagement::branches(m_actor));
        // The callback reads the box when it is called, not now, so it yields what is typed at
        // that moment.
        UserManagement::openUsers(*ds, m_actor, [this] { return DBEdtPw->text(); });
    });
    FieldBinder *b = page->binder();
    b->bind(DBEdtLoginName, QStringLiteral("LoginName")).maxLength(100);
    b->bind(DBEdtUserName, QStringLiteral("UserName")).maxLength(100);
    b->bind(DBCbxAddr, QStringLiteral("Addr"));
    b->bind(DBEdtDepartment, QStringLiteral("Department")).maxLength(100);
    b->bind(DBEdtJob, QStringLiteral("Job")).maxLength(100);
    b->bind(DBCbxUserLevel, QStringLiteral("UserLevel"));

    MaintenanceSetup setup;
    setup.firstField = DBEdtLoginName;
    setup.required = {DBEdtLoginName, DBCbxAddr, DBEdtDepartment, DBEdtJob, DBEdtUserName};
    setup.requiredMessage = QStringLiteral("请填写完整信息！");
    setup.savedMessage = QStringLiteral("保存成功!");
    setup.check = [this, ds](QWidget **) {
        return UserManagement::rowProblem(*ds, m_actor, DBEdtPw->text());
    };
    // Without this, a typed password alone would leave the dataset unchanged and the page would
    // see nothing to save.
    setup.extraPending = [this] { return !DBEdtPw->text().isEmpty(); };
    page->finish(setup);
    // Added by hand, as the box has no binding.
    page->entry()->install(DBEdtPw);
    // Enter in the branch box saves the row at once; in EdtName it starts the search.
    page->entry()->setEnterAction(DBCbxAddr,
                                  Guard::slot(this, [this] { page->controller()->save(); }));
    page->entry()->setEnterAction(EdtName, Guard::slot(this, [this] { findClick(); }));

    // A typed password belongs to the row it was typed for: any move, save
    // or cancel forgets it.
    connect(ds, &DataSet::afterScroll, DBEdtPw, &QLineEdit::clear);
    // Only the return to Browse clears the box. Clearing it on the change to Edit or Insert as
    // well would wipe a password typed just before another field was changed.
    connect(ds, &DataSet::stateChanged, DBEdtPw, [this](DataSet::State s) {
        if (s == DataSet::Browse)
            DBEdtPw->clear();
    });
    // With only a password typed the dataset can still be in Browse, so cancelling need not bring
    // a state change and the button clears the box itself.
    connect(page->button(Action::Cancel), &QPushButton::clicked, DBEdtPw, &QLineEdit::clear);
    connect(bsSkinSpbtnFind, &QPushButton::clicked, this,
            Guard::slot(this, [this] { findClick(); }));
    resize(760, 420);
}

// The callback given to openUsers() reads DBEdtPw, so the dataset's write check is removed here,
// before the child widgets are destroyed.
TUserManage::~TUserManage()
{
    if (DmQuavik && DmQuavik->SmpDsUserInfo) {
        // The shared dataset forgets this window's limits with it.
        DmQuavik->SmpDsUserInfo->setWriteCheck(nullptr);
        DmQuavik->SmpDsUserInfo->setWriteGuard(QString());
        DmQuavik->SmpDsUserInfo->close();
    }
}

// Finding a user moves the dataset to another row, so pending changes, a typed password included,
// are settled before the search. The name is taken as typed, without cutting spaces.
void TUserManage::findClick()
{
    DataSet *ds = DmQuavik->SmpDsUserInfo;
    const QString text = EdtName->text();
    if (text.isEmpty()) {
        DialogService::instance()->information(QStringLiteral("请填写所查找的用户名称！"),
                                               DialogService::applicationTitle(), this);
        return;
    }
    if (!ds->isOpen() || ds->isEmpty())
        return;
    MaintenanceController *c = page->controller();
    if (c->hasPending()) {
        const DialogService::Answer a = DialogService::instance()->message(
            QStringLiteral("数据已经改变！是否保存？"), DialogService::applicationTitle(),
            DialogService::Icon::Question, DialogService::Buttons::YesNoCancel, this);
        if (a == DialogService::Answer::Yes) {
            // The search ends here even when the save succeeds, and the clerk presses 查找 again. A
            // row whose save was refused thus stays current.
            c->save();
            return;
        }
        // Any answer but Yes and No leaves the row and the password as they are.
        if (a != DialogService::Answer::No)
            return;
        c->cancel();
        // Needed for a password typed with no other change, where cancel() may bring no state
        // change that clears it.
        DBEdtPw->clear();
    }
    const DataSet::LocateOptions options =
        chkLike->isChecked() ? DataSet::PartialKey : DataSet::NoOptions;
    if (!ds->locate(QStringLiteral("UserName"), text, options)) {
        DialogService::instance()->information(QStringLiteral("找不到匹配记录！"),
                                               DialogService::applicationTitle(), this);
        EdtName->setFocus();
    }
}

TUserManage *openUserManage(MainHost *host)
{
    return openChild<TUserManage>(OpenMode::NonModal, host);
}
