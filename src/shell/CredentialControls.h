#pragma once

#include <functional>

class FieldEntry;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

/** The name and password fields with their two buttons, as the login and the lock screen show them.
 */
struct CredentialControls {
    QLabel *LaLoginName = nullptr;
    QLabel *LaLoginPw = nullptr;
    QLineEdit *EdtLoginName = nullptr;
    QLineEdit *EdtLoginPw = nullptr;
    QPushButton *bsSkinSpbtnOk = nullptr;
    QPushButton *bsSkinSpbtnCancel = nullptr;
    FieldEntry *entry = nullptr;
};

/**
 * Places the labels "用户名" and "密  码", the two edits and the buttons
 * "确定" and "取消" on \a form, with field entry (Enter in the password runs
 * \a ok) and the buttons connected to \a ok and \a cancel. The name edit
 * gets the focus.
 */
CredentialControls buildCredentialControls(QWidget *form, const std::function<void()> &ok,
                                           const std::function<void()> &cancel);
