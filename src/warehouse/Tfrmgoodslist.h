#pragma once

#include "Dispatch.h"
#include "WindowBases.h"

class DatePicker;
class NumberList;
class NumberListPage;
class QLineEdit;
class QPushButton;

/**
 * "提货清单": the airport pick-up list. Consignments of the branch not yet
 * arrived are gathered into the number list by master waybill or by flight
 * (Enter in either field), or typed; "清单" prints them grouped by master
 * waybill. Nothing is written to the database. A window of its own, placed
 * in the middle of the screen.
 */
class Tfrmgoodslist : public TBasic0
{
    Q_OBJECT

public:
    explicit Tfrmgoodslist(QWidget *parent = nullptr);

    NumberListPage *page = nullptr;
    /** The gathered numbers; its grid is DbgEhBasic. */
    NumberList *numberList = nullptr;
    DatePicker *DtpInputDateFrom = nullptr;
    DatePicker *DtpInputDateTo = nullptr;
    QLineEdit *EdtInputDateFrom = nullptr;
    QLineEdit *EdtInputDateTo = nullptr;
    QLineEdit *Edtwaybill = nullptr;
    QLineEdit *Edtairnum = nullptr;
    QPushButton *bsSkinSpbtnMatchCar = nullptr;
    QPushButton *bsSkinSpbtnClear = nullptr;
    QPushButton *bsSkinSpbtnExit = nullptr;

    /** Enter in Edtwaybill or Edtairnum: adds the consignments found. */
    void addBy(Dispatch::PickUpKey key);
    /** "清单": shows the pick-up list of the numbers. */
    void bsSkinSpbtnMatchCarClick();
    /** "清空": empties the list; the fields keep their contents. */
    void bsSkinSpbtnClearClick();

    /** The client size of the window. */
    static constexpr QSize kSize{300, 430};
};

/** Opens the pick-up list window, or brings the open one to the front. */
Tfrmgoodslist *openGoodsList();
