/*
 * Builds a maintenance window for the departments of one branch, with the employees in a second
 * grid beside it. The constructor opens both data sets and hands the page its field rules. On a
 * save, beforePost keeps the name from before the edit in m_oldName, and the write check reads it
 * inside the transaction. Deleting a department and moving an employee do not go through the data
 * sets: they call Departments, which answers with a refusal text, empty when the change was made.
 * These handlers first settle pending edits with resolvePending and refresh the grid only after
 * success.
 */
#include "TDepart.h"

#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Departments.h"
#include "DialogService.h"
#include "FieldBinder.h"
#include "FormBuilder.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "ProjectGrid.h"
#include "Sql.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using Action = MaintenanceController::Action;

namespace
{

const QString kCaption = QStringLiteral("部门管理");

} // namespace

TDepart::TDepart(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("TDepart"));
    setWindowTitle(kCaption);
    // Read once here and captured by value below, so the list, the write guard and the duplicate
    // check all work with the same branch.
    const QString addr = CurrentUser::branch();

    SmpDsDepart = new DataSet(QStringLiteral("SmpDsDepart"), this);
    SmpDsDepart->setBaseTable(QStringLiteral("DepartInfo"), QStringLiteral("ID"));
    SmpDsDepart->setSql(Departments::listSql());
    // A desk writes the departments of its own branch only.
    SmpDsDepart->setWriteGuard(QStringLiteral("Addr = ?"), {addr});
    // This set has no branch condition and no write guard, because the window only reads it. An
    // employee's department is changed through Departments::assign, and the set is then refreshed.
    // ID as the last sort key keeps employees of the same name in a fixed order.
    SmpDsEmploy = new DataSet(QStringLiteral("SmpDsEmploy"), this);
    SmpDsEmploy->setSql(QStringLiteral(
        "select ID, EName, Department, Job from EmployInfo order by Department, EName, ID"));

    MaintenancePage::Layout layout;
    layout.gridName = QStringLiteral("DBGridDepart");
    layout.columns = {{"DepName", "部门名称", 110},
                      {"Manager", "负责人", 70},
                      {"Tel", "电话", 100},
                      {"OrderID", "排序", 40}};
    layout.countFooter = true;
    layout.gridWidth = 340;
    layout.buttonsPerRow = 3;
    layout.buttons = {{Action::Add, "添加", {}},     {Action::Save, "保存", {}},
                      {Action::Cancel, "取消", {}},  {Action::Delete, "删除", {}, true},
                      {Action::Refresh, "刷新", {}}, {Action::Find, "查找", {}}};
    layout.findLabel = QStringLiteral("部门名称");
    layout.findNames = {"PaFind", "EdtFind", "bsSkinSpbtnFindOk"};
    layout.stateName = QStringLiteral("LaState");
    page = new MaintenancePage(panel(), SmpDsDepart, layout);

    FormBuilder &f = page->form();
    DBEdtDepName = f.edit("DBEdtDepName", "部门名称");
    DBEdtManager = f.edit("DBEdtManager", "负责人");
    DBEdtTel = f.edit("DBEdtTel", "电话");
    DBEdtOrderID = f.edit("DBEdtOrderID", "排序");
    DBMemRemark = f.memo("DBMemRemark", "备注");
    page->binder()->bind(DBEdtDepName, "DepName");
    page->binder()->bind(DBEdtManager, "Manager");
    page->binder()->bind(DBEdtTel, "Tel");
    page->binder()->bind(DBEdtOrderID, "OrderID");
    page->binder()->bind(DBMemRemark, "Remark");

    // The employees, beside the fields: who is in which department.
    auto *staff = new QGroupBox(QStringLiteral("员工（选中后调入或调出当前部门）"), panel());
    staff->setObjectName(QStringLiteral("GbEmploy"));
    auto *staffLayout = new QVBoxLayout(staff);
    DBGridEmploy = new ProjectGrid(staff);
    DBGridEmploy->setObjectName(QStringLiteral("DBGridEmploy"));
    DBGridEmploy->setDataSet(SmpDsEmploy);
    DBGridEmploy->setColumns(
        {{"EName", "姓名", 80}, {"Department", "部门", 90}, {"Job", "职务", 80}});
    staffLayout->addWidget(DBGridEmploy, 1);
    auto *staffButtons = new QHBoxLayout;
    bsSkinSpbtnJoin = new QPushButton(QStringLiteral("调入本部门"), staff);
    bsSkinSpbtnJoin->setObjectName(QStringLiteral("bsSkinSpbtnJoin"));
    bsSkinSpbtnLeave = new QPushButton(QStringLiteral("调出本部门"), staff);
    bsSkinSpbtnLeave->setObjectName(QStringLiteral("bsSkinSpbtnLeave"));
    staffButtons->addWidget(bsSkinSpbtnJoin);
    staffButtons->addWidget(bsSkinSpbtnLeave);
    staffButtons->addStretch(1);
    staffLayout->addLayout(staffButtons);

    // The stretch factors share the width 3 to 2: of the 900 pixels of kSize about 540 go to the
    // page and 360 to the employees, spacing and minimum widths aside.
    auto *l = new QHBoxLayout(panel());
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(page, 3);
    l->addWidget(staff, 2);

    MaintenanceSetup setup;
    setup.firstField = DBEdtDepName;
    setup.required = {static_cast<QWidget *>(DBEdtDepName)};
    setup.trimRequired = true;
    setup.requiredMessage = QStringLiteral("部门名称不能为空！");
    setup.requiredCaption = kCaption;
    setup.requiredIcon = DialogService::Icon::Warning;
    setup.branchColumn = QStringLiteral("Addr");
    setup.branch = MaintenanceSetup::Branch::NewRows;
    setup.findField = QStringLiteral("DepName");
    setup.findEmptyMessage = QStringLiteral("请填写部门名称！");
    // Refuses a second department of the same name in the branch. An empty result lets the save go
    // on; otherwise the text is the message and focus names the field to return to.
    setup.check = [this, addr](QWidget **focus) {
        const QString name = DBEdtDepName->text().trimmed();
        // The row being saved must not count as its own duplicate: when row 7 is edited and keeps
        // its name, "ID <> 7" leaves it out and the count is 0. A new row is compared with -1
        // instead, because a null ID would make the SQL comparison unknown for all rows, and no
        // duplicate would be found.
        const QVariant id = SmpDsDepart->state() == DataSet::Insert
                                ? QVariant(-1)
                                : SmpDsDepart->value(QStringLiteral("ID"));
        if (Sql::scalar(Database::main(),
                        QStringLiteral("select count(*) from DepartInfo where Addr = ? and "
                                       "DepName = ? and ID <> ?"),
                        {addr, name, id})
                .toInt() > 0) {
            *focus = DBEdtDepName;
            return QStringLiteral("部门“%1”已存在！").arg(name);
        }
        return QString();
    };
    setup.beforePost = [this] {
        // Only an edit has an earlier name. For a new row the member is emptied, so that the name
        // from a previous edit does not reach the write check.
        m_oldName = SmpDsDepart->state() == DataSet::Edit
                        ? SmpDsDepart->oldValue(QStringLiteral("DepName")).toString()
                        : QString();
        // The duplicate check compares the trimmed text, so the trimmed text must also be what is
        // stored. Otherwise a name saved with a trailing space would not match the same name typed
        // later.
        SmpDsDepart->setValue(QStringLiteral("DepName"),
                              SmpDsDepart->value(QStringLiteral("DepName")).toString().trimmed());
    };
    // Inside the save's transaction: a rename leaves no employee behind.
    SmpDsDepart->setWriteCheck([this](const QVariant &) {
        // Gets the name before the edit and the trimmed one now in the row. This relies on
        // beforePost having run for the same save.
        Departments::checkWrite(Database::main(), m_oldName,
                                SmpDsDepart->value(QStringLiteral("DepName")).toString());
    });
    page->finish(setup);

    connect(page->button(Action::Delete), &QPushButton::clicked, this, &TDepart::deleteClick);
    connect(bsSkinSpbtnJoin, &QPushButton::clicked, this, &TDepart::joinClick);
    connect(bsSkinSpbtnLeave, &QPushButton::clicked, this, &TDepart::leaveClick);
    // A saved rename can change the department shown beside an employee, so the second grid is
    // read again after each save.
    connect(page->controller(), &MaintenanceController::saved, this,
            [this] { Guard::run(this, [this] { SmpDsEmploy->refresh(); }); });

    Guard::run(this, [&] {
        SmpDsDepart->open(QVariantList{addr});
        SmpDsEmploy->open();
    });
    setClientSize(kSize);
}

// Asks for a refusal twice: holdRefusal before the question, so that nobody confirms a delete that
// cannot happen, and Departments::remove after it. Both texts end in the same warning below.
void TDepart::deleteClick()
{
    Guard::run(this, [this] {
        MaintenanceController *c = page->controller();
        // Emptiness is tested after the pending edit is settled, since giving up a new row may
        // leave the list without any.
        if (!c->resolvePending() || SmpDsDepart->isEmpty())
            return;
        const QString name = SmpDsDepart->value(QStringLiteral("DepName")).toString();
        DialogService *dialogs = DialogService::instance();
        QString refusal = Departments::holdRefusal(Database::main(), name, QStringLiteral("删除"));
        if (refusal.isEmpty()) {
            if (dialogs->message(QStringLiteral("真的要删除部门“%1”吗？").arg(name), kCaption,
                                 DialogService::Icon::Question, DialogService::Buttons::YesNo,
                                 this) != DialogService::Answer::Yes)
                return;
            // Checked again under the lock: another desk may have moved someone in.
            refusal = Departments::remove(
                Database::main(), SmpDsDepart->value(QStringLiteral("ID")), CurrentUser::branch());
        }
        if (!refusal.isEmpty()) {
            dialogs->message(refusal, kCaption, DialogService::Icon::Warning,
                             DialogService::Buttons::Ok, this);
            return;
        }
        // The row was removed in the database and not through this data set, so the grid shows it
        // until the refresh.
        SmpDsDepart->refresh();
    });
}

void TDepart::joinClick()
{
    assignSelected(true);
}

void TDepart::leaveClick()
{
    assignSelected(false);
}

// Serves both buttons. Joining passes the department's ID to Departments::assign, leaving passes a
// null QVariant; the refusals, the refresh and the reselection are shared.
void TDepart::assignSelected(bool join)
{
    Guard::run(this, [this, join] {
        DialogService *dialogs = DialogService::instance();
        MaintenanceController *c = page->controller();
        // Pending edits come first because the name and ID read below should be those of a stored
        // department, not of a half-typed one.
        if (!c->resolvePending())
            return;
        if (SmpDsEmploy->isEmpty()) {
            dialogs->message(QStringLiteral("请先选择员工！"), kCaption,
                             DialogService::Icon::Information, DialogService::Buttons::Ok, this);
            return;
        }
        if (SmpDsDepart->isEmpty()) {
            dialogs->message(QStringLiteral("请先添加并选择部门！"), kCaption,
                             DialogService::Icon::Information, DialogService::Buttons::Ok, this);
            return;
        }
        const QString depName = SmpDsDepart->value(QStringLiteral("DepName")).toString();
        const QString current = SmpDsEmploy->value(QStringLiteral("Department")).toString();
        // Membership is compared by name, as the employee row holds the department's name and not
        // its ID. Someone in another department cannot be taken out from here, but can be joined
        // directly, without leaving the old department first.
        if (!join && current != depName) {
            dialogs->message(QStringLiteral("该员工不在部门“%1”中！").arg(depName), kCaption,
                             DialogService::Icon::Information, DialogService::Buttons::Ok, this);
            return;
        }
        // Kept before the refresh, to find the employee again afterwards. The grid is sorted by
        // department, so a moved employee usually lands on another row and the old row number
        // would select someone else.
        const QVariant employee = SmpDsEmploy->value(QStringLiteral("ID"));
        const QString refusal =
            Departments::assign(Database::main(), employee,
                                join ? SmpDsDepart->value(QStringLiteral("ID")) : QVariant());
        if (!refusal.isEmpty()) {
            dialogs->message(refusal, kCaption, DialogService::Icon::Warning,
                             DialogService::Buttons::Ok, this);
            return;
        }
        SmpDsEmploy->refresh();
        SmpDsEmploy->locate(QStringLiteral("ID"), employee);
    });
}

TDepart *openDepart(MainHost *host)
{
    return openChild<TDepart>(OpenMode::NonModal, host);
}
