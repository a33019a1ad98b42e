#pragma once

#include "MaintenancePage.h"
#include "UserManagement.h"
#include "WindowBases.h"

#include <QHash>

class QCheckBox;

/**
 * "权限设置": the rights of each user the administrator sees, one check box
 * per right of the program's list, in three columns.
 */
class TPowerSetting : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TPowerSetting(MainHost *host, QWidget *parent = nullptr);
    ~TPowerSetting() override;

    MaintenancePage *page = nullptr;
    QPushButton *bsSkinSpbtnClose = nullptr;
    /** The check box of each right, by its column name. */
    QHash<QString, QCheckBox *> checks;

protected:
    void closeEvent(QCloseEvent *event) override;
};

/** Opens the rights window (or brings it to the front). */
TPowerSetting *openPowerSetting(MainHost *host);
