#pragma once

#include "WindowBases.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

/** "投诉录入": records a customer's or agent's complaint for the user's branch. */
class Tfrminputsay : public TChildBasic0
{
    Q_OBJECT

public:
    explicit Tfrminputsay(MainHost *host);

    QLineEdit *Edit1 = nullptr; ///< complainant
    QLineEdit *Edit2 = nullptr; ///< station of origin
    QLineEdit *Edit3 = nullptr; ///< document number
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *RzBitBtn1 = nullptr; ///< "添加&S"
    QPushButton *RzBitBtn2 = nullptr; ///< "取消&C"
    QPushButton *RzBitBtn3 = nullptr; ///< "退出&E"

    void RzBitBtn1Click();
    void RzBitBtn2Click();
};

/** Opens the complaint entry window, or brings the open one to the front. */
Tfrminputsay *openInputSay(MainHost *host);
