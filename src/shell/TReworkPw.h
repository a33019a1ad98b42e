#pragma once

#include "WindowBases.h"

class FieldEntry;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * The password change: a small child window in which the logged-in user
 * types his old password and the new one twice. The new password is stored
 * as a hash and becomes the password of this run at once, so the lock
 * screen accepts only the new one. The fields are emptied when the window
 * closes; the window is freed then.
 */
class TReworkPw : public TChildBasic1
{
    Q_OBJECT

public:
    explicit TReworkPw(MainHost *host, QWidget *parent = nullptr);
    ~TReworkPw() override;

    QLabel *LaOldPw = nullptr;     ///< "旧密码"
    QLabel *LaNewPw = nullptr;     ///< "新密码"
    QLabel *LaConfirmPw = nullptr; ///< "确认密码"
    QLineEdit *EdtoldPw = nullptr;
    QLineEdit *EdtNewPw = nullptr;
    QLineEdit *EdtConfirmPw = nullptr;
    QPushButton *bsSkinSpbtnOk = nullptr;    ///< "确定"
    QPushButton *bsSkinSpbtnClear = nullptr; ///< "清空"
    QPushButton *bsSkinSpbtnExit = nullptr;  ///< "退出"

    /** Checks the three fields and changes the password. */
    void bsSkinSpbtnOkClick();
    /** Empties the three fields and puts the focus into the old-password field. */
    void bsSkinSpbtnClearClick();
    /** Closes the window. */
    void bsSkinSpbtnExitClick();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void clearFields();

    FieldEntry *m_entry = nullptr;
};

/**
 * Opens the one password-change window, or brings it to the front when it
 * is open. The main window's command MiReworkPw calls this.
 */
void openReworkPw(MainHost *host);
