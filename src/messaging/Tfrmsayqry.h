#pragma once

#include "WindowBases.h"

class DataSet;
class DatePicker;
class ProjectGrid;
class QLineEdit;
class QPushButton;

/** "投诉查询": the branch's complaints by complainant, station, day and clerk, with export. */
class Tfrmsayqry : public TChildBasic0
{
    Q_OBJECT

public:
    explicit Tfrmsayqry(MainHost *host);

    QLineEdit *edtcom = nullptr;
    QLineEdit *edtsendaddr = nullptr;
    DatePicker *dtpfrom = nullptr; ///< its text box is Edtfrom
    DatePicker *dtpto = nullptr;   ///< its text box is edtto
    QLineEdit *Edtfrom = nullptr;
    QLineEdit *edtto = nullptr;
    QLineEdit *edtinputman = nullptr;
    QPushButton *RzBitBtn1 = nullptr; ///< "查询&F"
    QPushButton *RzBitBtn2 = nullptr; ///< "导出&O"
    QPushButton *RzBitBtn3 = nullptr; ///< "退出&E"
    ProjectGrid *DBGridEhsayqry = nullptr;

    /** The window's result. */
    DataSet *qrysay = nullptr;

    void RzBitBtn1Click();
    void RzBitBtn2Click();
};

/** Opens the complaint query window, or brings the open one to the front. */
Tfrmsayqry *openSayQry(MainHost *host);
