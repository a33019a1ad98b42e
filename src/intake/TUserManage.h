#pragma once

#include "MaintenancePage.h"
#include "UserManagement.h"
#include "WindowBases.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

/**
 * "用户管理": the users of the branch (every branch for a "Super" user),
 * with login name, name, branch, department, job and level. The password is
 * never read back: what is typed is stored as a hash when the row is saved.
 */
class TUserManage : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TUserManage(MainHost *host, QWidget *parent = nullptr);
    ~TUserManage() override;

    MaintenancePage *page = nullptr;
    QLineEdit *DBEdtLoginName = nullptr;
    QLineEdit *DBEdtPw = nullptr; ///< unbound: typed only, never filled from the database
    QLineEdit *DBEdtUserName = nullptr;
    QComboBox *DBCbxAddr = nullptr;
    QLineEdit *DBEdtDepartment = nullptr;
    QLineEdit *DBEdtJob = nullptr;
    QComboBox *DBCbxUserLevel = nullptr;
    QLineEdit *EdtName = nullptr;
    QCheckBox *chkLike = nullptr;
    QPushButton *bsSkinSpbtnFind = nullptr;

    /** "查找": moves to the user of the name typed in EdtName. */
    void findClick();

private:
    UserManagement::Actor m_actor;
};

/** Opens the user window (or brings it to the front). */
TUserManage *openUserManage(MainHost *host);
