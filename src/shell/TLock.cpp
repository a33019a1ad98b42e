/*
 * Shows the lock screen and supplies the background and the centring that the login uses too. The
 * flag m_unlocked decides whether the window may go: closeEvent() and reject() both refuse while
 * it is false, and only a match in bsSkinSpbtnOkClick() sets it. The typed texts are compared with
 * LoginInfo, so unlocking needs no database access.
 */
#include "TLock.h"

#include "CredentialControls.h"

#include "DialogService.h"
#include "FieldEntry.h"
#include "LoginInfo.h"
#include "WindowBases.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace
{

constexpr int kWidth = 400;
constexpr int kHeight = 300;

} // namespace

void paintLoginBackground(QWidget *window)
{
    QPainter p(window);
    const QRect r = window->rect();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, QColor(58, 110, 165));
    g.setColorAt(0.45, QColor(168, 202, 236));
    g.setColorAt(1.0, QColor(236, 244, 252));
    p.fillRect(r, g);
    p.setPen(QColor(40, 70, 110));
    // The outline of a one-pixel pen reaches one pixel past the rectangle's width and height;
    // without the -1 the right and bottom edges would fall outside the window.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

QPoint centredPosition(const QSize &size, const QWidget *owner)
{
    QRect area;
    if (owner && owner->isVisible()) {
        area = owner->frameGeometry();
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    // A 400 × 300 window on an area of 1920 × 1040 at 0,0 lands at 760,370. With neither a visible
    // owner nor a screen the area stays empty and the result is -200,-150.
    return QPoint(area.x() + (area.width() - size.width()) / 2,
                  area.y() + (area.height() - size.height()) / 2);
}

TLock::TLock(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TLock"));
    setWindowTitle(QStringLiteral("系统锁定"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setFixedSize(kWidth, kHeight);

    const CredentialControls c = buildCredentialControls(
        this, [this] { bsSkinSpbtnOkClick(); }, [this] { bsSkinSpbtnCancelClick(); });
    LaLoginName = c.LaLoginName;
    LaLoginPw = c.LaLoginPw;
    EdtLoginName = c.EdtLoginName;
    EdtLoginPw = c.EdtLoginPw;
    bsSkinSpbtnOk = c.bsSkinSpbtnOk;
    bsSkinSpbtnCancel = c.bsSkinSpbtnCancel;
    m_entry = c.entry;
}

TLock::~TLock() = default;

void TLock::bsSkinSpbtnOkClick()
{
    if (m_unlocked)
        return;
    const QString loginName = EdtLoginName->text();
    const QString password = EdtLoginPw->text();
    // One empty field is enough to ignore the click without a message, whereas the login ignores
    // it only when both are empty.
    if (loginName.isEmpty() || password.isEmpty())
        return;
    // Compared with what was typed at this run's login, kept in memory only:
    // exact texts, so another letter case does not unlock.
    const bool match =
        LoginInfo && loginName == LoginInfo->LoginName && password == LoginInfo->Password;
    if (match) {
        // Set before accept(), since closing is refused as long as the flag is false.
        m_unlocked = true;
        accept();
        return;
    }
    DialogService::instance()->information(QStringLiteral("非法用户！"),
                                           DialogService::applicationTitle(), this);
    EdtLoginName->setFocus();
}

void TLock::bsSkinSpbtnCancelClick()
{
    EdtLoginName->clear();
    EdtLoginPw->clear();
}

void TLock::closeEvent(QCloseEvent *event)
{
    if (!m_unlocked) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TLock::reject()
{
    // Escape reaches a dialog through reject() without passing closeEvent() first, so the flag has
    // to be tested here as well.
    if (m_unlocked)
        QDialog::reject();
}

void TLock::showEvent(QShowEvent *event)
{
    // The null owner centres the window on the screen even when it has a parent.
    move(centredPosition(size(), nullptr));
    QDialog::showEvent(event);
}

void TLock::paintEvent(QPaintEvent *)
{
    paintLoginBackground(this);
}

void showLockScreen()
{
    openChild<TLock>(OpenMode::Modal);
}
