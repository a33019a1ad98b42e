/*
 * Lets the logged-in user replace his password after typing the old one once and the new one
 * twice. The constructor builds the form, and both the OK button and Enter in the last field lead
 * to bsSkinSpbtnOkClick(). That handler checks the entries against the password held in LoginInfo,
 * passes the new one to UserAccounts and updates LoginInfo only after that call returns without a
 * DbError. LoginInfo->Password is the shared state here: the next change is checked against it, so
 * it has to follow what was stored.
 */
#include "TReworkPw.h"

#include "DbError.h"
#include "DialogService.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "LoginInfo.h"
#include "UserAccounts.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TReworkPw::TReworkPw(MainHost *host, QWidget *parent) : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("TReworkPw"));
    setWindowTitle(QStringLiteral("修改密码"));

    QWidget *p = panel();
    LaOldPw = makeLabel(p, QStringLiteral("LaOldPw"), QStringLiteral("旧密码"));
    LaNewPw = makeLabel(p, QStringLiteral("LaNewPw"), QStringLiteral("新密码"));
    LaConfirmPw = makeLabel(p, QStringLiteral("LaConfirmPw"), QStringLiteral("确认密码"));
    EdtoldPw = makeEdit(p, QStringLiteral("EdtoldPw"));
    EdtNewPw = makeEdit(p, QStringLiteral("EdtNewPw"));
    EdtConfirmPw = makeEdit(p, QStringLiteral("EdtConfirmPw"));
    for (QLineEdit *e : {EdtoldPw, EdtNewPw, EdtConfirmPw})
        e->setEchoMode(QLineEdit::Password);
    bsSkinSpbtnOk = makeButton(p, QStringLiteral("bsSkinSpbtnOk"), QStringLiteral("确定"));
    bsSkinSpbtnClear = makeButton(p, QStringLiteral("bsSkinSpbtnClear"), QStringLiteral("清空"));
    bsSkinSpbtnExit = makeButton(p, QStringLiteral("bsSkinSpbtnExit"), QStringLiteral("退出"));

    auto *fields = new QGridLayout;
    fields->setVerticalSpacing(14);
    fields->addWidget(LaOldPw, 0, 0);
    fields->addWidget(EdtoldPw, 0, 1);
    fields->addWidget(LaNewPw, 1, 0);
    fields->addWidget(EdtNewPw, 1, 1);
    fields->addWidget(LaConfirmPw, 2, 0);
    fields->addWidget(EdtConfirmPw, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bsSkinSpbtnOk);
    buttons->addWidget(bsSkinSpbtnClear);
    buttons->addWidget(bsSkinSpbtnExit);
    auto *layout = new QVBoxLayout(p);
    layout->setContentsMargins(16, 40, 16, 16);
    layout->addLayout(fields);
    layout->addSpacing(24);
    layout->addLayout(buttons);
    layout->addStretch(1);

    setTabOrder(EdtoldPw, EdtNewPw);
    setTabOrder(EdtNewPw, EdtConfirmPw);
    setTabOrder(EdtConfirmPw, bsSkinSpbtnOk);
    setTabOrder(bsSkinSpbtnOk, bsSkinSpbtnClear);
    setTabOrder(bsSkinSpbtnClear, bsSkinSpbtnExit);

    m_entry = new FieldEntry(this);
    m_entry->install({EdtoldPw, EdtNewPw, EdtConfirmPw});
    // Enter in the last field runs the same handler as the OK button, so both ways pass the same
    // checks.
    m_entry->setEnterAction(EdtConfirmPw, [this] { bsSkinSpbtnOkClick(); });

    connect(bsSkinSpbtnOk, &QPushButton::clicked, this, &TReworkPw::bsSkinSpbtnOkClick);
    connect(bsSkinSpbtnClear, &QPushButton::clicked, this, &TReworkPw::bsSkinSpbtnClearClick);
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, &TReworkPw::bsSkinSpbtnExitClick);

    EdtoldPw->setFocus();
}

TReworkPw::~TReworkPw() = default;

// Runs after a failed check, after a successful change, on the clear button and on closing. After
// a DbError it does not run, so the entries stay and OK can be pressed again.
void TReworkPw::clearFields()
{
    EdtoldPw->clear();
    EdtNewPw->clear();
    EdtConfirmPw->clear();
}

void TReworkPw::bsSkinSpbtnOkClick()
{
    const QString oldPw = EdtoldPw->text();
    const QString newPw = EdtNewPw->text();
    const QString confirmPw = EdtConfirmPw->text();
    // An empty field ends the attempt without a message and leaves the other entries alone.
    // Nothing is trimmed, so a single space counts as filled.
    if (oldPw.isEmpty() || newPw.isEmpty() || confirmPw.isEmpty())
        return;

    DialogService *dialogs = DialogService::instance();
    const QString title = DialogService::applicationTitle();
    // The null test comes first and guards the comparison; past this block LoginInfo can be
    // dereferenced. The comparison is exact, so "Abc" does not match "abc".
    if (!LoginInfo || oldPw != LoginInfo->Password) {
        dialogs->warning(QStringLiteral("密码错误！"), title, this);
        clearFields();
        EdtoldPw->setFocus();
        return;
    }
    // Reached only with a correct old password, so an attempt with both mistakes reports just the
    // first.
    if (confirmPw != newPw) {
        dialogs->warning(QStringLiteral("确认密码错误！"), title, this);
        clearFields();
        EdtoldPw->setFocus();
        return;
    }
    try {
        UserAccounts::changePassword(LoginInfo->UserID, confirmPw);
    } catch (const DbError &e) {
        // Nothing was stored, so the password of this run stays the old one.
        dialogs->showError(e, this);
        return;
    }
    // Has to follow the storing: set earlier, a DbError would leave this run expecting a password
    // that was not stored.
    LoginInfo->Password = confirmPw;
    dialogs->information(QStringLiteral("恭喜你，修改密码成功！"), title, this);
    clearFields();
}

void TReworkPw::bsSkinSpbtnClearClick()
{
    clearFields();
    EdtoldPw->setFocus();
}

void TReworkPw::bsSkinSpbtnExitClick()
{
    close();
}

// Accepts without asking, so entries not yet confirmed are dropped.
void TReworkPw::closeEvent(QCloseEvent *event)
{
    clearFields();
    event->accept();
}

void openReworkPw(MainHost *host)
{
    openChild<TReworkPw>(OpenMode::NonModal, host);
}
