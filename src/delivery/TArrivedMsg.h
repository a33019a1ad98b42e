#pragma once

#include "WindowBases.h"

class FieldBinder;
class QPlainTextEdit;
class QPushButton;
class StateLabel;

/**
 * "配送信息": the branch's delivery notice text for its staff, one large
 * text field over the branch's ArrivedInfo row. A branch without a row gets
 * one with its own address when the first text is saved. Opens maximised;
 * one instance.
 */
class TArrivedMsg : public TChildBasic1
{
    Q_OBJECT

public:
    explicit TArrivedMsg(MainHost *host, QWidget *parent = nullptr);

    QPlainTextEdit *DBMemo1 = nullptr;
    QPushButton *bsSkinSpbtnSave = nullptr;   ///< "保存"
    QPushButton *bsSkinSpbtnCancel = nullptr; ///< "取消"
    QPushButton *bsSkinSpbtnClose = nullptr;  ///< "退出"
    StateLabel *LaState = nullptr;

    /** "保存": writes the changed text. */
    void bsSkinSpbtnSaveClick();
    /** "取消": discards the changed text. */
    void bsSkinSpbtnCancelClick();

private:
    FieldBinder *m_binder = nullptr;
};

/** Opens the delivery notice window (or brings it to the front). */
TArrivedMsg *openArrivedMsg(MainHost *host);
