#pragma once

#include "WindowBases.h"

class DatePicker;
class NumberList;
class NumberListPage;
class QLineEdit;
class QPushButton;

/**
 * "配车": gives a typed list of consignments to one driver and prints the
 * driver's dispatch list. Acts on the numbers, not on the query window's
 * current row; the query window's result is read again afterwards.
 */
class TMatchCar : public TChildBasic1
{
    Q_OBJECT

public:
    explicit TMatchCar(MainHost *host = nullptr, QWidget *parent = nullptr);

    NumberListPage *page = nullptr;
    /** The typed numbers; its grid is DbgEhBasic. */
    NumberList *numberList = nullptr;
    QLineEdit *EdtMotorman = nullptr;
    /** The matching time; its text box is EdtMatchCarDate. */
    DatePicker *DtpMatchCarDate = nullptr;
    QLineEdit *EdtMatchCarDate = nullptr;
    QPushButton *bsSkinSpbtnMatchCar = nullptr;
    QPushButton *bsSkinSpbtnClear = nullptr;
    QPushButton *bsSkinSpbtnExit = nullptr;

    /** "配车": checks the list, matches it and shows the dispatch list. */
    void bsSkinSpbtnMatchCarClick();
    /** "清空": empties the list and the driver; the time becomes the server's. */
    void bsSkinSpbtnClearClick();

    /** The client size of the window. */
    static constexpr QSize kSize{260, 380};
};

/** Opens the car-matching window, or brings the open one to the front. */
TMatchCar *openMatchCar(MainHost *host = nullptr);
