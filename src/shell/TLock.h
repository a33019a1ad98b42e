#pragma once

#include <QDialog>

class FieldEntry;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * The lock screen: a frameless modal window in the middle of the screen
 * that covers the work until the logged-in user types his login name and
 * password again. Both must equal those of this run's login exactly (letter
 * case included); there is no limit on attempts, and the window closes only
 * after a successful unlock. It frees itself when it closes.
 */
class TLock : public QDialog
{
    Q_OBJECT

public:
    explicit TLock(QWidget *parent = nullptr);
    ~TLock() override;

    QLabel *LaLoginName = nullptr; ///< "用户名"
    QLabel *LaLoginPw = nullptr;   ///< "密  码"
    QLineEdit *EdtLoginName = nullptr;
    QLineEdit *EdtLoginPw = nullptr;
    QPushButton *bsSkinSpbtnOk = nullptr;
    QPushButton *bsSkinSpbtnCancel = nullptr;

    /** Unlocks when both fields match the current user's login; "非法用户！" otherwise. */
    void bsSkinSpbtnOkClick();
    /** Empties both fields. */
    void bsSkinSpbtnCancelClick();

    /** Returns true once the right login name and password were given. */
    bool isUnlocked() const { return m_unlocked; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

public Q_SLOTS:
    /** Refuses the Escape key and every other dismissal until unlocked. */
    void reject() override;

private:
    FieldEntry *m_entry = nullptr;
    bool m_unlocked = false;
};

/**
 * Paints the background shared by the login and the lock screen over the
 * whole of \a window: a vertical blue gradient with a thin border.
 */
void paintLoginBackground(QWidget *window);
/**
 * Returns the top-left corner that centres a window of \a size on \a owner
 * when it is shown, otherwise on the available area of the screen.
 */
QPoint centredPosition(const QSize &size, const QWidget *owner);

/**
 * Locks the program: opens the one lock screen modally and returns once the
 * user has unlocked it. The main window's lock command calls this.
 */
void showLockScreen();
