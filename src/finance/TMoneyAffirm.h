#pragma once

#include "WindowBases.h"

class DataSet;
class DatePicker;
class NumberList;
class NumberListPage;
class ProjectGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

/**
 * "柜台收银": on its first page the cashier looks up the consignments a
 * driver took out on a day, checks the list against the money brought back
 * and records it (cash, cheque or on account) in one all-or-nothing change;
 * on its second page the cashier's takings of a day, every consignment whose
 * money the cashier took, with the totals per payment type, printed as the
 * hand-in sheet that goes to finance with the cash.
 */
class TMoneyAffirm : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TMoneyAffirm(MainHost *host, QWidget *parent = nullptr);

    QTabWidget *bsSkinPageControl = nullptr;

    // --- "司机交款" ---
    QLineEdit *EdtMotorman = nullptr;
    /** The dispatch day looked up; its text box is EdtDeliverDate. */
    DatePicker *DtpDeliverDate = nullptr;
    QLineEdit *EdtDeliverDate = nullptr;
    QPushButton *bsSkinSpbtnFind = nullptr;
    /** The consignments the look-up found, for comparing with the money in hand. */
    DataSet *CdsAwaitingMoney = nullptr;
    ProjectGrid *DbgEhAwaiting = nullptr;
    NumberListPage *page = nullptr;
    /** The numbers to record; its grid is DbgEhBasic. */
    NumberList *numberList = nullptr;
    /** "现金", "支票" or "挂帐". */
    QComboBox *CbxPayType = nullptr;
    QPushButton *bsSkinSpbtnRecord = nullptr;
    QPushButton *bsSkinSpbtnClear = nullptr;
    QPushButton *bsSkinSpbtnExit = nullptr;

    // --- "当日交款" ---
    QLabel *LaCashier = nullptr;
    /** The day of the takings; its text box is EdtTakingDate. */
    DatePicker *DtpTakingDate = nullptr;
    QLineEdit *EdtTakingDate = nullptr;
    QPushButton *bsSkinSpbtnTakings = nullptr;
    QPushButton *bsSkinSpbtnPrint = nullptr;
    QPushButton *bsSkinSpbtnExit2 = nullptr;
    /** The takings, the hand-in sheet's rows. */
    DataSet *CdsMoneyAffirm = nullptr;
    ProjectGrid *DbgEhTakings = nullptr;
    /** The totals per payment type under the takings. */
    QLabel *LaTotals = nullptr;

    /** "查找": fills the list with the driver's consignments of the day awaiting their money. */
    void bsSkinSpbtnFindClick();
    /** "收银": records the money of the listed consignments, all or none. */
    void bsSkinSpbtnRecordClick();
    /** "清空": empties the list and the found consignments. */
    void bsSkinSpbtnClearClick();
    /** "查询": reads the cashier's takings of the day. */
    void bsSkinSpbtnTakingsClick();
    /** "打印": shows the hand-in sheet of the takings read. */
    void bsSkinSpbtnPrintClick();

private:
    QString m_takingDay; // the day the takings shown were read for
};

/** Opens the "柜台收银" window, or brings the open one to the front. */
TMoneyAffirm *openMoneyAffirm(MainHost *host);
