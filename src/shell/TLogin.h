#pragma once

#include "Procedures.h"

#include <QDialog>

#include <functional>

class FieldEntry;
class QLabel;
class QLineEdit;
class QPushButton;
class TMain;

/**
 * The login: a frameless 400 × 300 window that asks for the login name and
 * the password before the main window can be used. A successful login fills
 * the current-user record, greets the user, shows the name in the main
 * window's first status panel, starts the unsettled-records reminder for
 * users with that right, loads the branch's notices and lists and switches
 * the main window's commands by the user's rights. Cancelling, or the third
 * failed attempt, ends the program. The window cannot be closed any other way.
 */
class TLogin : public QDialog
{
    Q_OBJECT

public:
    /** Failed attempts after which the program ends. */
    static constexpr int kMaxAttempts = 3;

    /** Creates the login for \a main, the main window whose commands it switches. */
    explicit TLogin(TMain *main, QWidget *owner = nullptr);
    ~TLogin() override;

    QLabel *LaLoginName = nullptr; ///< "用户名"
    QLabel *LaLoginPw = nullptr;   ///< "密  码"
    QLineEdit *EdtLoginName = nullptr;
    QLineEdit *EdtLoginPw = nullptr;
    QPushButton *bsSkinSpbtnOk = nullptr;
    QPushButton *bsSkinSpbtnCancel = nullptr;

    /**
     * Resets the attempt counter and the done flag, shows the window modally
     * and returns when the login has ended: true when the user is logged in,
     * false when the program is to end.
     */
    bool execLogin();

    /** Runs one login attempt with the texts of the two edits. */
    void bsSkinSpbtnOkClick();
    /** Gives up: closes the window and ends the program. */
    void bsSkinSpbtnCancelClick();

    /** Returns the number of attempts counted so far. */
    int attempts() const { return m_attempts; }
    /** Returns true once the window may close (logged in or given up). */
    bool isDone() const { return m_done; }
    /** Returns true when a login has completed. */
    bool loggedIn() const { return m_loggedIn; }
    /** Returns true when the login asked the program to end. */
    bool endedApplication() const { return m_ended; }

    /**
     * Replaces the function that ends the program (by default
     * QCoreApplication::exit(0)), so that a test can observe the end
     * without leaving its own process.
     */
    void setQuitApplication(std::function<void()> quit);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

public Q_SLOTS:
    /** Refuses the Escape key and every other dismissal while the login has not ended. */
    void reject() override;

private:
    void completeLogin(const Procedures::ValidUserResult &user);
    void endApplication();

    TMain *m_main;
    FieldEntry *m_entry = nullptr;
    int m_attempts = 0;
    bool m_done = false;
    bool m_loggedIn = false;
    bool m_ended = false;
    std::function<void()> m_quit;
};
