#pragma once

#include "MaintenancePage.h"
#include "WindowBases.h"

class QComboBox;
class QLineEdit;

/** "帐务编码": the accounting code of each agent of the branch. */
class Tfrmcurscode : public TChildBasic0
{
    Q_OBJECT

public:
    explicit Tfrmcurscode(MainHost *host, QWidget *parent = nullptr);

    MaintenancePage *page = nullptr;
    QLineEdit *DBEdtcurscode = nullptr;
    QComboBox *DBcbxconsigee = nullptr;

    /** The client size of the window. */
    static constexpr QSize kSize{466, 531};
};

/** Opens the window, or brings the open one to the front. */
Tfrmcurscode *openCursCode(MainHost *host);
