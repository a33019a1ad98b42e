#pragma once

#include "WindowBases.h"

#include <QSize>
#include <functional>

class FieldEntry;
class ProjectGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;

/**
 * "短消息": the user's unread messages one at a time behind a moving
 * envelope, sending, replying, the history of read messages and the
 * broadcast to chosen users. A window of its own above the main window.
 */
class TMsg : public FormBase
{
    Q_OBJECT

public:
    /** \a host is the main window the window is centred over (nullptr: the screen). */
    explicit TMsg(MainHost *host, QWidget *parent = nullptr);
    ~TMsg() override;

    QComboBox *CbxUser = nullptr;
    QPlainTextEdit *MemMsg = nullptr;
    QPushButton *bsSkinSpbtnSend = nullptr;
    QPushButton *bsSkinSpbtnCancel = nullptr;
    QPushButton *bsSkinSpbtnBroadcast = nullptr;
    QPushButton *bsSkinSpbtnHistory = nullptr;
    QPushButton *bsSkinSpbtnWriteBack = nullptr;
    QPushButton *bsSkinSpbtnRefurbish = nullptr;
    QPlainTextEdit *MemReceiveMsg = nullptr;
    QLineEdit *EdtSender = nullptr;
    QLineEdit *EdtSendDate = nullptr;
    QWidget *PaMsg = nullptr;
    QLabel *ImgMsg = nullptr;

    QWidget *bsSkinPaHistory = nullptr;
    ProjectGrid *DBgMsgHistory = nullptr;
    QPlainTextEdit *DBMemo1 = nullptr;

    QWidget *bsSkinPaBroadcast = nullptr;
    QListWidget *LbUser = nullptr;
    QListWidget *LbAddressee = nullptr;
    QPushButton *bsSkinSpbtnSignIn = nullptr;
    QPushButton *bsSkinSpbtnSignOut = nullptr;
    QPushButton *bsSkinSpbtnMulitIn = nullptr;
    QPushButton *bsSkinSpbtnMulitOut = nullptr;
    QPlainTextEdit *MemBMsg = nullptr;
    QPushButton *bsSkinSpbtnBSend = nullptr;
    QPushButton *bsSkinSpbtnBCancel = nullptr;
    QPushButton *bsSkinSpbtnBHide = nullptr;

    QTimer *Timer = nullptr; ///< moves the envelope, 500 ms

    /** The handlers, callable directly by tests. */
    void bsSkinSpbtnSendClick();
    void bsSkinSpbtnCancelClick();
    void bsSkinSpbtnWriteBackClick();
    void bsSkinSpbtnRefurbishClick();
    void bsSkinSpbtnHistoryClick();
    void bsSkinSpbtnBroadcastClick();
    void ImgMsgClick();
    void TimerTimer();
    void bsSkinSpbtnSignInClick();
    void bsSkinSpbtnSignOutClick();
    void bsSkinSpbtnMulitInClick();
    void bsSkinSpbtnMulitOutClick();
    void bsSkinSpbtnBSendClick();
    void bsSkinSpbtnBCancelClick();
    void bsSkinSpbtnBHideClick();

    /**
     * Sets what stops the main window's own message-icon animation; it runs
     * when the last waiting message has been read.
     */
    static void setStopMainIcon(std::function<void()> stop);

    static constexpr QSize kSize{250, 350};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend bool refreshOpenMessageWindow();
    friend TMsg *openMsg(MainHost *host);
    // Greets the user about the unread messages once the window shows.
    void greetAfterOpening();
    // True until the window is up and has greeted the user.
    bool m_opening = true;

    void loadUnread(bool greet);
    void showEnvelope(bool on);
    bool send(const QString &addressee, const QString &emptyMessage, const QString &unknownMessage,
              const QString &success, bool clearAddresseeOnUnknown);
    void info(const QString &text);
    QStringList userNames() const;

    FieldEntry *m_entry = nullptr;
};

/** Opens the message window, or brings the open one to the front. */
TMsg *openMsg(MainHost *host);
/**
 * Refreshes the open message window as its "刷新" does, without a box, and
 * returns true; returns false when no message window is open. A window still
 * opening (its greeting box up) counts as open and is left alone: it is
 * about to show the messages the poll found.
 */
bool refreshOpenMessageWindow();
