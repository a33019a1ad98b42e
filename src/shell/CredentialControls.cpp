/*
 * Puts the name and password entries with their OK and Cancel buttons on a form supplied by the
 * caller and returns pointers to them. The form is the parent of all of them and deletes them, so
 * the returned struct must not be used after the form is gone.
 */
#include "CredentialControls.h"

#include "FieldEntry.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

CredentialControls buildCredentialControls(QWidget *form, const std::function<void()> &ok,
                                           const std::function<void()> &cancel)
{
    CredentialControls c;
    c.LaLoginName = new QLabel(QStringLiteral("用户名"), form);
    c.LaLoginName->setObjectName(QStringLiteral("LaLoginName"));
    c.LaLoginName->setGeometry(90, 118, 56, 22);
    c.LaLoginPw = new QLabel(QStringLiteral("密  码"), form);
    c.LaLoginPw->setObjectName(QStringLiteral("LaLoginPw"));
    c.LaLoginPw->setGeometry(90, 158, 56, 22);

    c.EdtLoginName = new QLineEdit(form);
    c.EdtLoginName->setObjectName(QStringLiteral("EdtLoginName"));
    c.EdtLoginName->setGeometry(150, 116, 160, 24);
    c.EdtLoginPw = new QLineEdit(form);
    c.EdtLoginPw->setObjectName(QStringLiteral("EdtLoginPw"));
    c.EdtLoginPw->setEchoMode(QLineEdit::Password);
    c.EdtLoginPw->setGeometry(150, 156, 160, 24);

    c.bsSkinSpbtnOk = new QPushButton(QStringLiteral("确定"), form);
    c.bsSkinSpbtnOk->setObjectName(QStringLiteral("bsSkinSpbtnOk"));
    c.bsSkinSpbtnOk->setGeometry(150, 212, 72, 28);
    c.bsSkinSpbtnCancel = new QPushButton(QStringLiteral("取消"), form);
    c.bsSkinSpbtnCancel->setObjectName(QStringLiteral("bsSkinSpbtnCancel"));
    // The right edge, 238 + 72 = 310, lines up with that of the entries, 150 + 160.
    c.bsSkinSpbtnCancel->setGeometry(238, 212, 72, 28);

    QWidget::setTabOrder(c.EdtLoginName, c.EdtLoginPw);
    QWidget::setTabOrder(c.EdtLoginPw, c.bsSkinSpbtnOk);
    QWidget::setTabOrder(c.bsSkinSpbtnOk, c.bsSkinSpbtnCancel);

    c.entry = new FieldEntry(form);
    c.entry->install({c.EdtLoginName, c.EdtLoginPw});
    // Enter in the password box runs the same function as the OK button, so ok has two ways in.
    c.entry->setEnterAction(c.EdtLoginPw, ok);

    QObject::connect(c.bsSkinSpbtnOk, &QPushButton::clicked, form, ok);
    QObject::connect(c.bsSkinSpbtnCancel, &QPushButton::clicked, form, cancel);

    // Set before the form is shown; Qt applies the focus once the window becomes active.
    c.EdtLoginName->setFocus();
    return c;
}
