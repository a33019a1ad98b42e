#pragma once

#include "MaintenancePage.h"
#include "WindowBases.h"

class DataSet;
class ProjectGrid;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

/**
 * "部门管理": the departments of the user's branch (name, head, telephone,
 * order, remark) on the maintenance page, and beside them the employees of
 * the reference data, each of whom can be put into the current department
 * or taken out of it. A department that still holds employees is not
 * deleted.
 */
class TDepart : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TDepart(MainHost *host, QWidget *parent = nullptr);

    MaintenancePage *page = nullptr;
    DataSet *SmpDsDepart = nullptr;
    DataSet *SmpDsEmploy = nullptr;
    QLineEdit *DBEdtDepName = nullptr;
    QLineEdit *DBEdtManager = nullptr;
    QLineEdit *DBEdtTel = nullptr;
    QLineEdit *DBEdtOrderID = nullptr;
    QPlainTextEdit *DBMemRemark = nullptr;
    ProjectGrid *DBGridEmploy = nullptr;
    QPushButton *bsSkinSpbtnJoin = nullptr;
    QPushButton *bsSkinSpbtnLeave = nullptr;

    /** Deletes the current department after the question, unless it holds employees. */
    void deleteClick();
    /** Puts the employee selected in the employee grid into the current department. */
    void joinClick();
    /** Takes the selected employee out of the current department. */
    void leaveClick();

    static constexpr QSize kSize{900, 540};

private:
    void assignSelected(bool join);
    QString m_oldName;
};

/** Opens the window, or brings the open one to the front. */
TDepart *openDepart(MainHost *host);
