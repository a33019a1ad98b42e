/*
 * Takes down a customer's or agent's complaint and stores it under the current user and branch.
 * The constructor builds three line fields, a memo with a length limit and three buttons. Adding
 * trims the fields, requires the complainant and the content, has Complaints check the lengths,
 * and only then calls the stored procedure. After a success the form is emptied by the same
 * handler as the cancel button, ready for the next complaint.
 */
#include "Tfrminputsay.h"

#include "Complaints.h"
#include "Database.h"
#include "DialogService.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "Procedures.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// Counted in QString units of 16 bits, so a character outside the basic plane takes two.
constexpr int kMaxContent = 2000;
}

Tfrminputsay::Tfrminputsay(MainHost *host) : TChildBasic0(host)
{
    setObjectName(QStringLiteral("Tfrminputsay"));
    setWindowTitle(QStringLiteral("投诉录入"));
    auto *outer = new QVBoxLayout(panel());
    auto *grid = new QGridLayout;
    outer->addLayout(grid);
    FormBuilder f(panel(), grid);
    Edit1 = f.edit(QStringLiteral("Edit1"), QStringLiteral("投诉客户/代理："));
    Edit2 = f.edit(QStringLiteral("Edit2"), QStringLiteral("货物始发站："));
    Edit3 = f.edit(QStringLiteral("Edit3"), QStringLiteral("货物单号："));
    Memo1 = f.memo(QStringLiteral("Memo1"), QStringLiteral("客户/代理投诉内容："), 160);
    // The memo takes no more than the table keeps.
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        // setPlainText() raises textChanged again, and the length test ends that: pasting 2001
        // characters cuts the text to 2000, and the second call finds nothing to cut.
        const QString t = Memo1->toPlainText();
        if (t.size() > kMaxContent)
            Memo1->setPlainText(t.left(kMaxContent));
    });
    auto *buttons = new QHBoxLayout;
    RzBitBtn1 = new QPushButton(QStringLiteral("添加&S"), panel());
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    RzBitBtn2 = new QPushButton(QStringLiteral("取消&C"), panel());
    RzBitBtn2->setObjectName(QStringLiteral("RzBitBtn2"));
    RzBitBtn3 = new QPushButton(QStringLiteral("退出&E"), panel());
    RzBitBtn3->setObjectName(QStringLiteral("RzBitBtn3"));
    buttons->addStretch();
    buttons->addWidget(RzBitBtn1);
    buttons->addWidget(RzBitBtn2);
    buttons->addWidget(RzBitBtn3);
    outer->addLayout(buttons);
    outer->addStretch();

    auto *entry = new FieldEntry(this);
    entry->install({Edit1, Edit2, Edit3, Memo1});

    connect(RzBitBtn1, &QPushButton::clicked, this,
            Guard::slot(this, [this] { RzBitBtn1Click(); }));
    connect(RzBitBtn2, &QPushButton::clicked, this,
            Guard::slot(this, [this] { RzBitBtn2Click(); }));
    connect(RzBitBtn3, &QPushButton::clicked, this, [this] { close(); });

    // Centred on the screen.
    const MainMetrics m = metrics();
    // On a 1280 x 800 area the frame goes to x = (1280 - 420) / 2 = 430 and y = (800 - 330) / 2 =
    // 235.
    const QSize size(420, 330);
    setFrameGeometry(QRect((m.clientWidth - size.width()) / 2, (m.clientHeight - size.height()) / 2,
                           size.width(), size.height()));
}

void Tfrminputsay::RzBitBtn1Click()
{
    auto *dialogs = DialogService::instance();
    // The trimmed values are both checked and stored, so a field of blanks counts as empty.
    // Station and number are optional.
    const QString sayman = Edit1->text().trimmed();
    const QString station = Edit2->text().trimmed();
    const QString num = Edit3->text().trimmed();
    const QString content = Memo1->toPlainText().trimmed();
    if (sayman.isEmpty()) {
        dialogs->information(QStringLiteral("投诉公司/代理不能为空！"),
                             DialogService::applicationTitle(), this);
        Edit1->setFocus();
        return;
    }
    if (content.isEmpty()) {
        dialogs->information(QStringLiteral("投诉内容不能为空！"),
                             DialogService::applicationTitle(), this);
        Memo1->setFocus();
        return;
    }
    const QString user = CurrentUser::name();
    // An empty result means that all values fit; otherwise the returned text is shown and the form
    // keeps its content for correction.
    const QString tooLong = Complaints::lengthProblem(sayman, station, num, user, content);
    if (!tooLong.isEmpty()) {
        dialogs->information(tooLong, DialogService::applicationTitle(), this);
        return;
    }
    Procedures::addsayinput(Database::main(), sayman, station, num, user, content,
                            CurrentUser::branch());
    dialogs->information(QStringLiteral("恭喜你，投诉录入成功！"),
                         DialogService::applicationTitle(), this);
    // Reached only when the procedure did not throw, so a failed call leaves the complaint in the
    // form.
    RzBitBtn2Click();
}

// Serves the cancel button and the reset after a successful add; the window stays open in both
// cases.
void Tfrminputsay::RzBitBtn2Click()
{
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    Memo1->clear();
    Edit1->setFocus();
}

Tfrminputsay *openInputSay(MainHost *host)
{
    return openChild<Tfrminputsay>(OpenMode::NonModal, host);
}
