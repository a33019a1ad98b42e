#pragma once

#include "WindowBases.h"

class DatePicker;
class ProjectGrid;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

/**
 * "客户跟踪": the branch's business per agent and month, and per consignee,
 * computed by the statistics procedures and shown in four grids with bold
 * red footer totals.
 */
class TClientTrack : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TClientTrack(MainHost *host);

    QTabWidget *bsSkinPageControl1 = nullptr;
    QWidget *bsSkinTabConsignCompany = nullptr;
    QWidget *BsSkinTabConsignee = nullptr;
    QComboBox *CbxConsign = nullptr;
    DatePicker *DtpInputDateFrom = nullptr;
    DatePicker *DtpInputDateTo = nullptr;
    QLineEdit *EdtInputDateFrom = nullptr;
    QLineEdit *EdtInputDateTo = nullptr;
    DatePicker *DtpDateFrom_C = nullptr;
    DatePicker *DtpDateTo_C = nullptr;
    QLineEdit *EdtDateFrom_C = nullptr;
    QLineEdit *EdtDateTo_C = nullptr;
    QPushButton *bsSkinSpbtnStat = nullptr;
    QPushButton *bsSkinSpbtnExit = nullptr;
    QPushButton *bsSkinSpeedButton1 = nullptr;
    ProjectGrid *DbgEhConsignMonStat = nullptr;
    ProjectGrid *DbgEhConsignArrearageList = nullptr;
    ProjectGrid *DbgEhConsigneeInfo = nullptr;
    ProjectGrid *DbgEhConsigneeInfo_Addr = nullptr;

    /** "统计" of the agent page. */
    void bsSkinSpbtnStatClick();
    /** "统计" of the consignee page. */
    void bsSkinSpeedButton1Click();
};

/** Opens the statistics window, or brings the open one to the front. */
TClientTrack *openClientTrack(MainHost *host);
