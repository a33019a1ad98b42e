#pragma once

#include "WindowBases.h"

#include <QRect>

class NumberList;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * The sign-off check "签收单返回录入": when signed delivery receipts come
 * back, the clerk lists each consignment number with the number of sheets
 * returned; "确定" records them on the consignments with a log text and
 * offers the printed list of what was recorded. The list lives in the
 * window. A new window is made on every command.
 */
class Tsinglecheck : public TChildBasic1
{
    Q_OBJECT

public:
    explicit Tsinglecheck(MainHost *host, QWidget *parent = nullptr);
    ~Tsinglecheck() override;

    /** Returns the window's place: its size centred in the main window's area. */
    static QRect placement(const MainMetrics &m);

    QLabel *Label1 = nullptr; ///< "确收人员"
    QLineEdit *edtsingleman = nullptr;
    QLabel *Label2 = nullptr; ///< "确收时间"
    QLineEdit *edtsingletime = nullptr;
    /** The list (faxno, number); its grid is named EH1. */
    NumberList *EH1List = nullptr;
    QPushButton *TRzB1 = nullptr; ///< "确定"

    /** Records the listed receipts, reports what could not be, and offers the printed list. */
    void TRzB1Click();
};

/** Opens a new sign-off window. The command Misingle calls this. */
void openSingleCheck(MainHost *host);
