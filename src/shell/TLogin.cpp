#include "TLogin.h"

#include "CredentialControls.h"

#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "FieldEntry.h"
#include "Generation.h"
#include "LoginInfo.h"
#include "Public.h"
#include "TLock.h"
#include "TMain.h"
#include "UserAccounts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <exception>

namespace
{

constexpr int kWidth = 400;
constexpr int kHeight = 300;

void defaultQuit()
{
    QCoreApplication::exit(0);
}

} // namespace

TLogin::TLogin(TMain *main, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), m_main(main), m_quit(&defaultQuit)
{
    setObjectName(QStringLiteral("TLogin"));
    setWindowTitle(QStringLiteral("用户登录"));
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

TLogin::~TLogin() = default;

void TLogin::setQuitApplication(std::function<void()> quit)
{
    m_quit = quit ? std::move(quit) : std::function<void()>(&defaultQuit);
}

bool TLogin::execLogin()
{
    m_attempts = 0;
    m_done = false;
    m_loggedIn = false;
    m_ended = false;
    EdtLoginName->setFocus();
    exec();
    // Whatever ended the modal run, only a completed login opens the program.
    return m_loggedIn;
}

void TLogin::bsSkinSpbtnOkClick()
{
    if (m_loggedIn || m_ended)
        return;
    const QString loginName = EdtLoginName->text();
    const QString password = EdtLoginPw->text();
    if (loginName.isEmpty() && password.isEmpty())
        return;
    ++m_attempts;

    DialogService *dialogs = DialogService::instance();
    Procedures::ValidUserResult user;
    try {
        user = UserAccounts::validUser(loginName, password);
    } catch (const DbError &e) {
        // The attempt has been counted: a failing database gives no free tries.
        dialogs->showError(e, this);
        return;
    } catch (const std::exception &e) {
        dialogs->showError(QString::fromUtf8(e.what()), this);
        return;
    }

    if (user.validValue != 0) {
        completeLogin(user);
        return;
    }

    // Attempts that ended in a database error count as well, so the end comes
    // at the first failure from the third attempt on.
    if (m_attempts >= kMaxAttempts) {
        dialogs->information(QStringLiteral("非法用户！系统即将关闭！"),
                             DialogService::applicationTitle(), this);
        m_done = true;
        close();
        endApplication();
        return;
    }
    dialogs->information(QStringLiteral("非法用户！！"), DialogService::applicationTitle(), this);
    EdtLoginName->setFocus();
}

void TLogin::completeLogin(const Procedures::ValidUserResult &user)
{
    m_done = true;
    if (!LoginInfo)
        LoginInfo = new TLoginInfo;
    LoginInfo->UserID = user.userId;
    LoginInfo->UserName = user.userName;
    LoginInfo->Department = user.department;
    LoginInfo->Addr = user.addr;
    LoginInfo->UserLevel = user.userLevel;
    LoginInfo->LoginName = EdtLoginName->text();
    LoginInfo->Password = EdtLoginPw->text();
    LoginInfo->LoggedIn = true;
    // The session works in the database as it is now; a restore after this
    // makes every change refused until the next login.
    try {
        Generation::remember(Database::main());
        Generation::remember(Database::images());
    } catch (const DbError &) {
        // Taken by the first change instead.
    }

    DialogService *dialogs = DialogService::instance();
    const QString company = LoginInfo->CompanyName;
    dialogs->information(company + QStringLiteral("配送系统欢迎您使用！"),
                         company + QStringLiteral("配送系统"), this);

    try {
        if (m_main && m_main->bsSkinSauPa1)
            m_main->bsSkinSauPa1->setText(LoginInfo->UserName);
        if (m_main && m_main->Timer2) {
            if (HasRight(LoginInfo->UserID, QStringLiteral("TimeHint")))
                m_main->Timer2->start();
            else
                m_main->Timer2->stop();
        }
        if (DmQuavik) {
            DmQuavik->SmpDsArrivedInfo->close();
            DmQuavik->SmpDsArrivedInfo->open(UserAccounts::arrivedInfoSql(LoginInfo->Addr));
        }
        LoginInfo->ConsignList = UserAccounts::consignList(LoginInfo->Addr);
        LoginInfo->DeliverList = UserAccounts::deliverList(LoginInfo->Addr);
        const QHash<QString, bool> rights = UserAccounts::readRights(LoginInfo->UserID);
        if (m_main)
            m_main->applyRights(rights);
    } catch (const DbError &e) {
        // The commands could not be set by the user's rights: the main window
        // must not open with them as they are, so the login stays open and
        // can only be retried or cancelled.
        m_done = false;
        LoginInfo->LoggedIn = false;
        dialogs->showError(e, this);
        return;
    }

    m_loggedIn = true;
    accept();
}

void TLogin::bsSkinSpbtnCancelClick()
{
    m_done = true;
    close();
    endApplication();
}

void TLogin::endApplication()
{
    m_ended = true;
    const std::function<void()> quit = m_quit;
    if (quit)
        quit();
}

void TLogin::closeEvent(QCloseEvent *event)
{
    if (!m_done) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TLogin::reject()
{
    if (m_done)
        QDialog::reject();
}

void TLogin::showEvent(QShowEvent *event)
{
    move(centredPosition(size(), parentWidget()));
    QDialog::showEvent(event);
}

void TLogin::paintEvent(QPaintEvent *)
{
    paintLoginBackground(this);
}
