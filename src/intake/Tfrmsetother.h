#pragma once

#include "MaintenancePage.h"
#include "WindowBases.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

/**
 * "代收及特价设置": the branch's agreements per agent and consignee (who may
 * collect on the consignee's behalf, a special price). A window of its own,
 * centred on the main window.
 */
class Tfrmsetother : public FormBase
{
    Q_OBJECT

public:
    explicit Tfrmsetother(MainHost *host, QWidget *parent = nullptr);

    MaintenancePage *page = nullptr;
    QComboBox *DBcbbsend_company = nullptr;
    QLineEdit *DBEdtfrac_name = nullptr;
    QPlainTextEdit *DBMemscac_name = nullptr;
    QLineEdit *DBEdtprice = nullptr;
    QPlainTextEdit *DBMemremarke = nullptr;

    /** The client size of the window. */
    static constexpr QSize kSize{601, 383};
};

/** Opens the window, or brings the open one to the front. */
Tfrmsetother *openSetOther(MainHost *host);
