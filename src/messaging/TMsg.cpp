/*
 * Runs the short-message window: reading unread messages, sending, replying, browsing history and
 * broadcasting to several users. Unread messages and history share one data set,
 * DmQuavik->SmpDsMsg, and whether the history grid is attached to it tells the code which of the
 * two it holds. Opening or refreshing loads the unread rows and shows a moving envelope; each
 * click on it displays one row and marks it read, until none is left and the main window's icon is
 * stopped. Single sends and replies share one checked path, while a broadcast has its own panel
 * and checks.
 */
#include "TMsg.h"

#include "DataSet.h"
#include "Database.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "FormRoutines.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "Messages.h"
#include "ProjectGrid.h"
#include "Public.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace
{

// Holds the callback in a function-local static, so it exists before the first window opens and
// survives each window's closing. It is empty until setStopMainIcon() fills it, and callers must
// test it before calling. The reference return lets the same function serve for reading and for
// assignment.
std::function<void()> &stopMainIcon()
{
    static std::function<void()> stop;
    return stop;
}

} // namespace

// Places the controls by fixed coordinates, connects the handlers, and loads the users and unread
// messages last, because loadUnread() touches the envelope, its timer, the history panel and the
// grid, which must all exist by then.
TMsg::TMsg(MainHost *host, QWidget *parent) : FormBase(parent)
{
    setObjectName(QStringLiteral("TMsg"));
    setWindowTitle(QStringLiteral("短消息"));
    // Known as the open message window from the start: the main window's
    // poll runs while the greeting box is up and must not announce the same
    // messages again with its own notice.
    if (!windowRef<TMsg>().get())
        windowRef<TMsg>().set(this);
    QWidget *p = panel();

    makeLabel(p, {}, QStringLiteral("收信人"), {6, 6, 50, 20});
    CbxUser = new QComboBox(p);
    CbxUser->setObjectName(QStringLiteral("CbxUser"));
    CbxUser->setEditable(true);
    // Pressing Enter on a typed name must not add it to the list: userNames() takes the list items
    // as the known recipients, so an inserted name would pass the check in send().
    CbxUser->setInsertPolicy(QComboBox::NoInsert);
    CbxUser->setGeometry(60, 6, 184, 22);
    makeLabel(p, {}, QStringLiteral("发送内容（按 Alt 键 发送信息）"), {6, 32, 238, 18});
    MemMsg = new QPlainTextEdit(p);
    MemMsg->setObjectName(QStringLiteral("MemMsg"));
    MemMsg->setGeometry(6, 50, 238, 70);
    bsSkinSpbtnSend =
        makeButton(p, QStringLiteral("bsSkinSpbtnSend"), QStringLiteral("发送"), {6, 124, 56, 24});
    bsSkinSpbtnCancel = makeButton(p, QStringLiteral("bsSkinSpbtnCancel"), QStringLiteral("取消"),
                                   {66, 124, 56, 24});
    bsSkinSpbtnBroadcast = makeButton(p, QStringLiteral("bsSkinSpbtnBroadcast"),
                                      QStringLiteral("广播"), {126, 124, 56, 24});
    bsSkinSpbtnHistory = makeButton(p, QStringLiteral("bsSkinSpbtnHistory"),
                                    QStringLiteral("历史记录"), {186, 124, 58, 24});
    makeLabel(p, {}, QStringLiteral("收信内容"), {6, 152, 80, 18});
    MemReceiveMsg = new QPlainTextEdit(p);
    MemReceiveMsg->setObjectName(QStringLiteral("MemReceiveMsg"));
    MemReceiveMsg->setReadOnly(true);
    MemReceiveMsg->setGeometry(6, 170, 238, 70);
    makeLabel(p, {}, QStringLiteral("发 送 人"), {6, 244, 56, 20});
    EdtSender = new QLineEdit(p);
    EdtSender->setObjectName(QStringLiteral("EdtSender"));
    EdtSender->setReadOnly(true);
    EdtSender->setGeometry(62, 244, 110, 20);
    makeLabel(p, {}, QStringLiteral("发送时间"), {6, 268, 56, 20});
    EdtSendDate = new QLineEdit(p);
    EdtSendDate->setObjectName(QStringLiteral("EdtSendDate"));
    EdtSendDate->setReadOnly(true);
    EdtSendDate->setGeometry(62, 268, 182, 20); // the time to the second
    bsSkinSpbtnWriteBack = makeButton(p, QStringLiteral("bsSkinSpbtnWriteBack"),
                                      QStringLiteral("回复"), {6, 300, 56, 24});
    bsSkinSpbtnRefurbish = makeButton(p, QStringLiteral("bsSkinSpbtnRefurbish"),
                                      QStringLiteral("刷新"), {66, 300, 56, 24});

    PaMsg = new QWidget(p);
    PaMsg->setObjectName(QStringLiteral("PaMsg"));
    // TimerTimer() compares the y position with this 294, so the two values must be changed
    // together.
    PaMsg->setGeometry(182, 294, 40, 32);
    ImgMsg = new QLabel(QStringLiteral("✉"), PaMsg);
    ImgMsg->setObjectName(QStringLiteral("ImgMsg"));
    ImgMsg->setGeometry(0, 0, 40, 32);
    ImgMsg->setCursor(Qt::PointingHandCursor);
    ImgMsg->setStyleSheet(QStringLiteral("font-size: 24px; color: #c00000;"));
    // A QLabel has no clicked signal, so presses on the envelope are picked up in eventFilter().
    ImgMsg->installEventFilter(this);
    PaMsg->hide();

    // The history panel lies over the other controls at the top left corner.
    bsSkinPaHistory = new QWidget(p);
    bsSkinPaHistory->setObjectName(QStringLiteral("bsSkinPaHistory"));
    bsSkinPaHistory->setAutoFillBackground(true);
    bsSkinPaHistory->setGeometry(0, 0, kSize.width(), kSize.height());
    DBgMsgHistory = new ProjectGrid(bsSkinPaHistory);
    DBgMsgHistory->setObjectName(QStringLiteral("DBgMsgHistory"));
    DBgMsgHistory->setGeometry(4, 4, 242, 200);
    DBgMsgHistory->setColumns({{QStringLiteral("Sender"), QStringLiteral("发信人"), 80},
                               {QStringLiteral("SendDate"), QStringLiteral("发送时间"), 140}});
    DBMemo1 = new QPlainTextEdit(bsSkinPaHistory);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setReadOnly(true);
    DBMemo1->setGeometry(4, 208, 242, 138);
    // Mouse events in a text edit go to its viewport, so the filter has to sit there to see the
    // double click that closes the history.
    DBMemo1->viewport()->installEventFilter(this);
    bsSkinPaHistory->hide();

    bsSkinPaBroadcast = new QWidget(p);
    bsSkinPaBroadcast->setObjectName(QStringLiteral("bsSkinPaBroadcast"));
    bsSkinPaBroadcast->setAutoFillBackground(true);
    bsSkinPaBroadcast->setGeometry(0, 0, kSize.width(), kSize.height());
    LbUser = new QListWidget(bsSkinPaBroadcast);
    LbUser->setObjectName(QStringLiteral("LbUser"));
    LbUser->setGeometry(4, 4, 95, 180);
    LbAddressee = new QListWidget(bsSkinPaBroadcast);
    LbAddressee->setObjectName(QStringLiteral("LbAddressee"));
    LbAddressee->setGeometry(151, 4, 95, 180);
    bsSkinSpbtnSignIn = makeButton(bsSkinPaBroadcast, QStringLiteral("bsSkinSpbtnSignIn"),
                                   QStringLiteral("-->"), {103, 20, 44, 24});
    bsSkinSpbtnSignOut = makeButton(bsSkinPaBroadcast, QStringLiteral("bsSkinSpbtnSignOut"),
                                    QStringLiteral("<--"), {103, 60, 44, 24});
    bsSkinSpbtnMulitIn = makeButton(bsSkinPaBroadcast, QStringLiteral("bsSkinSpbtnMulitIn"),
                                    QStringLiteral("-->>"), {103, 100, 44, 24});
    bsSkinSpbtnMulitOut = makeButton(bsSkinPaBroadcast, QStringLiteral("bsSkinSpbtnMulitOut"),
                                     QStringLiteral("<<--"), {103, 140, 44, 24});
    MemBMsg = new QPlainTextEdit(bsSkinPaBroadcast);
    MemBMsg->setObjectName(QStringLiteral("MemBMsg"));
    MemBMsg->setGeometry(4, 190, 242, 120);
    bsSkinSpbtnBSend = makeButton(bsSkinPaBroadcast, QStringLiteral("bsSkinSpbtnBSend"),
                                  QStringLiteral("发送"), {4, 316, 76, 26});
    bsSkinSpbtnBCancel = makeButton(bsSkinPaBroadcast, QStringLiteral("bsSkinSpbtnBCancel"),
                                    QStringLiteral("取消"), {87, 316, 76, 26});
    bsSkinSpbtnBHide = makeButton(bsSkinPaBroadcast, QStringLiteral("bsSkinSpbtnBHide"),
                                  QStringLiteral("隐藏"), {170, 316, 76, 26});
    bsSkinPaBroadcast->hide();

    // Only set up here; showEnvelope() starts and stops it together with the envelope.
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(500);

    m_entry = new FieldEntry(this);
    m_entry->install({CbxUser, MemMsg, MemReceiveMsg, EdtSender, EdtSendDate});

    connect(bsSkinSpbtnSend, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnSendClick(); }));
    connect(bsSkinSpbtnCancel, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnCancelClick(); }));
    connect(bsSkinSpbtnBroadcast, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnBroadcastClick(); }));
    connect(bsSkinSpbtnHistory, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnHistoryClick(); }));
    connect(bsSkinSpbtnWriteBack, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnWriteBackClick(); }));
    connect(bsSkinSpbtnRefurbish, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnRefurbishClick(); }));
    connect(bsSkinSpbtnSignIn, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnSignInClick(); }));
    connect(LbUser, &QListWidget::itemDoubleClicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnSignInClick(); }));
    connect(bsSkinSpbtnSignOut, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnSignOutClick(); }));
    connect(LbAddressee, &QListWidget::itemDoubleClicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnSignOutClick(); }));
    connect(bsSkinSpbtnMulitIn, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnMulitInClick(); }));
    connect(bsSkinSpbtnMulitOut, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnMulitOutClick(); }));
    connect(bsSkinSpbtnBSend, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnBSendClick(); }));
    connect(bsSkinSpbtnBCancel, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnBCancelClick(); }));
    connect(bsSkinSpbtnBHide, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnBHideClick(); }));
    connect(Timer, &QTimer::timeout, this, Guard::slot(this, [this] { TimerTimer(); }));
    connect(DBgMsgHistory, &ProjectGrid::gridDoubleClicked, this,
            [this] { bsSkinPaHistory->hide(); });
    DataSet *msgs = DmQuavik->SmpDsMsg;
    // Keeps the history text in step with the selected grid row, and blanks it when the set is
    // closed or empty. The data set outlives this window, so passing this as the context object
    // matters: Qt then drops the connection when the window is destroyed.
    connect(msgs, &DataSet::afterScroll, this, [this, msgs] {
        if (bsSkinPaHistory->isVisible() || DBgMsgHistory->dataSet() == msgs)
            DBMemo1->setPlainText(msgs->isOpen() && !msgs->isEmpty()
                                      ? msgs->text(QStringLiteral("Content"))
                                      : QString());
    });
    // The grid is detached before the set is closed, so that it no longer refers to a set that
    // other code may reopen with different columns.
    connect(this, &FormBase::closed, this, [this] {
        Timer->stop();
        DBgMsgHistory->setDataSet(nullptr);
        DmQuavik->SmpDsMsg->close();
    });
    // Alt anywhere in the window sends, whichever control has the focus.
    qApp->installEventFilter(this);

    // A window of its own, centred over the main window.
    makeOwnWindow();
    // With a client area of 1280 x 800 and a menu bar of 24, the window goes to x = (1280 - 250) /
    // 2 = 515 and y = (800 - 250) / 2 - 24 = 251.
    const MainMetrics m = host ? host->mainMetrics() : screenMetrics();
    setFrameGeometry(QRect((m.clientWidth - 250) / 2, (m.clientHeight - 250) / 2 - m.menuBarHeight,
                           kSize.width(), kSize.height()));
    setClientSize(kSize);
    // Its controls are laid out for this size: a resizable frame only shows
    // the window manager's grip strip under them.
    setFixedSize(kSize);

    Guard::run(this, [this] {
        // Without login information the broadcast button stays disabled; the null test also keeps
        // UserID from being read through a null pointer.
        bsSkinSpbtnBroadcast->setEnabled(LoginInfo &&
                                         HasRight(LoginInfo->UserID, QStringLiteral("Broadcast")));
        FillComboFromQuery(CbxUser, Messages::userNamesSql());
        // Filling can leave the first user current, so the choice is cleared to keep a message
        // from going to someone nobody picked.
        CbxUser->setCurrentIndex(-1);
        CbxUser->clearEditText();
        for (int i = 0; i < CbxUser->count(); ++i)
            LbUser->addItem(CbxUser->itemText(i));
        // The greeting comes once the window is up (openMsg), not before it.
        loadUnread(false);
    });
}

// Shows the greeting with the number of rows loaded by the constructor, if there are any. The flag
// is cleared only after the box has been closed, so a poll that fires while the box is up still
// finds m_opening set and leaves the rows alone.
void TMsg::greetAfterOpening()
{
    if (m_opening && DmQuavik->SmpDsMsg->isOpen() && DmQuavik->SmpDsMsg->rowCount() > 0)
        info(Messages::greeting(DmQuavik->SmpDsMsg->rowCount()));
    m_opening = false;
}

TMsg::~TMsg()
{
    // Undoes the application-wide filter set in the constructor before the base class deletes the
    // child controls that eventFilter() looks at.
    qApp->removeEventFilter(this);
}

void TMsg::setStopMainIcon(std::function<void()> stop)
{
    stopMainIcon() = std::move(stop);
}

void TMsg::info(const QString &text)
{
    DialogService::instance()->information(text, DialogService::applicationTitle(), this);
}

// Rebuilt from the combo on each call. The combo is filled once, in the constructor, so a user
// created later is unknown here until the window is opened anew.
QStringList TMsg::userNames() const
{
    QStringList names;
    for (int i = 0; i < CbxUser->count(); ++i)
        names.append(CbxUser->itemText(i));
    return names;
}

// Visibility and timer change together, so the timer does not go on moving a hidden envelope.
void TMsg::showEnvelope(bool on)
{
    PaMsg->setVisible(on);
    if (on)
        Timer->start();
    else
        Timer->stop();
}

// Puts the window back into its unread state, whatever the data set held before. The envelope and
// history are hidden and the grid detached first; the detached grid is what tells ImgMsgClick()
// that the rows are unread messages. The envelope returns only if the query finds rows, and greet
// decides whether a box announces their number first.
void TMsg::loadUnread(bool greet)
{
    showEnvelope(false);
    bsSkinPaHistory->hide();
    DataSet *ds = DmQuavik->SmpDsMsg;
    DBgMsgHistory->setDataSet(nullptr);
    ds->close();
    const Procedures::Statement s = Messages::unread(CurrentUser::name());
    ds->open(s.sql, s.params);
    if (ds->rowCount() > 0) {
        if (greet)
            info(Messages::greeting(ds->rowCount()));
        showEnvelope(true);
    }
}

void TMsg::bsSkinSpbtnRefurbishClick()
{
    loadUnread(false);
}

void TMsg::TimerTimer()
{
    // Swaps between two places three pixels apart: from (182, 294) to (185, 297) on one tick and
    // back on the next.
    if (PaMsg->y() == 294)
        PaMsg->move(185, 297);
    else
        PaMsg->move(182, 294);
}

// Shows the next unread message and marks it read. With two waiting, the first click shows one and
// the envelope stays, because a row with LookState 0 remains; the second click shows the other,
// finds none left, hides the envelope, stops the main icon and closes the set.
void TMsg::ImgMsgClick()
{
    DataSet *ds = DmQuavik->SmpDsMsg;
    // An attached grid means the set holds history, which must not be searched or marked here.
    const bool found =
        ds->isOpen() && !DBgMsgHistory->dataSet() && ds->locate(QStringLiteral("LookState"), 0);
    if (found) {
        MemReceiveMsg->setPlainText(ds->text(QStringLiteral("Content")));
        EdtSender->setText(ds->text(QStringLiteral("Sender")));
        EdtSendDate->setText(Messages::sendDateText(ds->text(QStringLiteral("SendDate"))));
        // Setting the text leaves the cursor at its end; moving it to the start keeps the
        // beginning of the date in view.
        EdtSendDate->setCursorPosition(0);
        // The mark must be posted before the next search for LookState 0, which would otherwise
        // find this same row again and never reach the end.
        ds->edit();
        ds->setValue(QStringLiteral("LookState"), 1);
        ds->post();
        if (!ds->locate(QStringLiteral("LookState"), 0)) {
            showEnvelope(false);
            // Calling an empty std::function throws, so the callback is tested first.
            if (stopMainIcon())
                stopMainIcon()();
            ds->close();
        }
    } else {
        showEnvelope(false);
        // The set stays open while the grid is attached, since the history is still reading from
        // it.
        if (!DBgMsgHistory->dataSet())
            ds->close();
    }
    MemMsg->setFocus();
}

// Common path for sending and replying: checks for an empty addressee, then an unknown one, then
// an empty text, and stops at the first failure with false. The flag clearAddresseeOnUnknown also
// decides whether focus goes to the combo when the addressee is empty. It is true for the send
// button and false for a reply, whose addressee comes from the read-only sender field and cannot
// be corrected there.
bool TMsg::send(const QString &addressee, const QString &emptyMessage,
                const QString &unknownMessage, const QString &success, bool clearAddresseeOnUnknown)
{
    if (addressee.isEmpty()) {
        info(emptyMessage);
        if (clearAddresseeOnUnknown)
            CbxUser->setFocus();
        return false;
    }
    if (!Messages::isKnownName(userNames(), addressee)) {
        info(unknownMessage);
        if (clearAddresseeOnUnknown) {
            CbxUser->setCurrentIndex(-1);
            CbxUser->clearEditText();
            CbxUser->setFocus();
        }
        return false;
    }
    if (MemMsg->toPlainText().isEmpty()) {
        info(QStringLiteral("请填写 发送内容！"));
        MemMsg->setFocus();
        return false;
    }
    // A refused call throws: the guard of the button shows why, and the text stays.
    Procedures::SendMessage(Database::main(), CurrentUser::name(), addressee,
                            MemMsg->toPlainText());
    info(success);
    // The sent text stays but is selected: typing replaces it, while choosing another addressee
    // sends it again unchanged.
    MemMsg->setFocus();
    MemMsg->selectAll();
    return true;
}

void TMsg::bsSkinSpbtnSendClick()
{
    send(CbxUser->currentText(), QStringLiteral("请填写 收信人 名称！"),
         QStringLiteral("请填写正确的收信人名称！"), QStringLiteral("恭喜你，信息发送成功！"),
         true);
}

// A reply takes its text from the same MemMsg box as a new message; only the addressee differs.
// The sender field is empty until a message has been read, which leads to the first of the
// messages below.
void TMsg::bsSkinSpbtnWriteBackClick()
{
    send(EdtSender->text(), QStringLiteral("没有收信人不能回直接回信！"),
         QStringLiteral("收信人名称有误！"), QStringLiteral("恭喜你，发送成功！"), false);
}

void TMsg::bsSkinSpbtnCancelClick()
{
    CbxUser->setCurrentIndex(-1);
    CbxUser->clearEditText();
    MemMsg->clear();
    CbxUser->setFocus();
}

// Reopens the shared set with the history statement, so the unread rows are gone from it and the
// envelope is hidden first. Hiding the history panel does not bring them back; that takes another
// loadUnread(), for example through the refresh button.
void TMsg::bsSkinSpbtnHistoryClick()
{
    showEnvelope(false);
    DataSet *ds = DmQuavik->SmpDsMsg;
    ds->close();
    const Procedures::Statement s = Messages::history(CurrentUser::name());
    ds->open(s.sql, s.params);
    if (ds->rowCount() > 0) {
        // Attached only when there are rows, so an empty history leaves the grid detached and the
        // set closed.
        DBgMsgHistory->setDataSet(ds);
        ds->first();
        // Filled directly as well, so the first text does not depend on first() causing a scroll
        // signal when the set already stands on its first row.
        DBMemo1->setPlainText(ds->text(QStringLiteral("Content")));
        bsSkinPaHistory->raise();
        bsSkinPaHistory->show();
    } else {
        info(QStringLiteral("你没有历史记录！"));
        ds->close();
    }
}

void TMsg::bsSkinSpbtnBroadcastClick()
{
    // The panel covers the whole client area and must lie above its siblings, including the
    // history panel if that was raised earlier.
    bsSkinPaBroadcast->raise();
    bsSkinPaBroadcast->show();
}

void TMsg::bsSkinSpbtnSignInClick()
{
    // A list can have a current item that is not selected, so both are tested. A name already
    // among the addressees is skipped, otherwise that user would be listed twice.
    QListWidgetItem *item = LbUser->currentItem();
    if (!item || !item->isSelected())
        return;
    if (LbAddressee->findItems(item->text(), Qt::MatchExactly).isEmpty())
        LbAddressee->addItem(item->text());
}

void TMsg::bsSkinSpbtnSignOutClick()
{
    // takeItem() hands ownership to the caller, so the item has to be deleted here.
    if (QListWidgetItem *item = LbAddressee->currentItem(); item && item->isSelected())
        delete LbAddressee->takeItem(LbAddressee->row(item));
}

void TMsg::bsSkinSpbtnMulitInClick()
{
    // Emptying the list first keeps names moved over one by one from appearing twice.
    LbAddressee->clear();
    for (int i = 0; i < LbUser->count(); ++i)
        LbAddressee->addItem(LbUser->item(i)->text());
}

void TMsg::bsSkinSpbtnMulitOutClick()
{
    LbAddressee->clear();
}

// Needs at least one addressee and a text that is not empty. The names are not checked against the
// known users, because the list is filled only from LbUser. After success the addressees stay and
// the text is selected, ready for another broadcast to the same people.
void TMsg::bsSkinSpbtnBSendClick()
{
    if (LbAddressee->count() == 0) {
        info(QStringLiteral("请选择收信人！"));
        LbUser->setFocus();
        return;
    }
    if (MemBMsg->toPlainText().isEmpty()) {
        info(QStringLiteral("请填写发送信息！"));
        MemBMsg->setFocus();
        return;
    }
    QStringList names;
    for (int i = 0; i < LbAddressee->count(); ++i)
        names.append(LbAddressee->item(i)->text());
    Messages::broadcast(Database::main(), CurrentUser::name(), names, MemBMsg->toPlainText());
    info(QStringLiteral("恭喜你，信息广播成功！"));
    MemBMsg->setFocus();
    MemBMsg->selectAll();
}

void TMsg::bsSkinSpbtnBCancelClick()
{
    MemBMsg->clear();
    MemBMsg->setFocus();
}

// Unlike the cancel button, this also drops the chosen addressees, so the panel is empty when it
// is next shown.
void TMsg::bsSkinSpbtnBHideClick()
{
    MemBMsg->clear();
    LbAddressee->clear();
    bsSkinPaBroadcast->hide();
}

// Receives the events of the whole application, because the constructor installs it on qApp, so
// each branch must first establish that the event belongs to this window. Whatever matches no
// branch goes on to the base class.
bool TMsg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ImgMsg && event->type() == QEvent::MouseButtonPress) {
        Guard::run(this, [this] { ImgMsgClick(); });
        return true;
    }
    if (watched == DBMemo1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        bsSkinPaHistory->hide();
        return true;
    }
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Alt) {
        // The watched object may belong to another window or be no widget at all; the cast and the
        // window() comparison drop both. Auto-repeat is ignored, so holding Alt sends once.
        // Returning true consumes the key, which would otherwise travel to the parent widgets and
        // pass this filter again. The handler is that of the send button, so Alt addresses the
        // user in CbxUser even while the broadcast panel is showing.
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == this && !static_cast<QKeyEvent *>(event)->isAutoRepeat()) {
            Guard::run(this, [this] { bsSkinSpbtnSendClick(); });
            return true;
        }
    }
    return FormBase::eventFilter(watched, event);
}

TMsg *openMsg(MainHost *host)
{
    // Must be read before openChild(), since the new window registers itself while it is being
    // constructed. Without it, bringing an open window to the front would count as a first
    // opening.
    const bool wasOpen = windowRef<TMsg>().get() != nullptr;
    TMsg *w = openChild<TMsg>(OpenMode::NonModal, host);
    if (w && !wasOpen)
        Guard::run(w, [w] { w->greetAfterOpening(); });
    return w;
}

// Reloads only after greetAfterOpening() has cleared m_opening; a reload during the greeting would
// replace the rows that were just counted.
bool refreshOpenMessageWindow()
{
    TMsg *w = windowRef<TMsg>().get();
    if (!w)
        return false;
    if (w->m_opening)
        return true;
    Guard::run(w, [w] { w->bsSkinSpbtnRefurbishClick(); });
    return true;
}
