#include "TReworkPw.h"

#include "DbError.h"
#include "DialogService.h"
#include "FieldEntry.h"
#include "LoginInfo.h"
#include "UserAccounts.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

QLineEdit *passwordEdit(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QLabel *label(const char *name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

TReworkPw::TReworkPw(MainHost *host, QWidget *parent) : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("TReworkPw"));
    setWindowTitle(QStringLiteral("修改密码"));

    QWidget *p = panel();
    LaOldPw = label("LaOldPw", QStringLiteral("旧密码"), p);
    LaNewPw = label("LaNewPw", QStringLiteral("新密码"), p);
    LaConfirmPw = label("LaConfirmPw", QStringLiteral("确认密码"), p);
    EdtoldPw = passwordEdit("EdtoldPw", p);
    EdtNewPw = passwordEdit("EdtNewPw", p);
    EdtConfirmPw = passwordEdit("EdtConfirmPw", p);
    bsSkinSpbtnOk = button("bsSkinSpbtnOk", QStringLiteral("确定"), p);
    bsSkinSpbtnClear = button("bsSkinSpbtnClear", QStringLiteral("清空"), p);
    bsSkinSpbtnExit = button("bsSkinSpbtnExit", QStringLiteral("退出"), p);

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
    m_entry->setEnterAction(EdtConfirmPw, [this] { bsSkinSpbtnOkClick(); });

    connect(bsSkinSpbtnOk, &QPushButton::clicked, this, &TReworkPw::bsSkinSpbtnOkClick);
    connect(bsSkinSpbtnClear, &QPushButton::clicked, this, &TReworkPw::bsSkinSpbtnClearClick);
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, &TReworkPw::bsSkinSpbtnExitClick);

    EdtoldPw->setFocus();
}

TReworkPw::~TReworkPw() = default;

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
    if (oldPw.isEmpty() || newPw.isEmpty() || confirmPw.isEmpty())
        return;

    DialogService *dialogs = DialogService::instance();
    const QString title = DialogService::applicationTitle();
    if (!LoginInfo || oldPw != LoginInfo->Password) {
        dialogs->warning(QStringLiteral("密码错误！"), title, this);
        clearFields();
        EdtoldPw->setFocus();
        return;
    }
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

void TReworkPw::closeEvent(QCloseEvent *event)
{
    clearFields();
    event->accept();
}

void openReworkPw()
{
    openChild<TReworkPw>(OpenMode::NonModal);
}
