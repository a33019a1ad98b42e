/*
 * Voids the cash collection of a typed list of consignments through Dispatch::cancelCash, with a
 * remark and the current user's name. A NumberListPage supplies the list and buttons, and the
 * window adds the remark box to its form. The button and Enter in that box lead to the same
 * handler, which reads the numbers, calls the update and turns its status into a message. The
 * update runs without a further question to the user.
 */
#include "TCancellation.h"

#include "Dispatch.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "NumberListPage.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TCancellation::TCancellation(MainHost *host, QWidget *parent) : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("TCancellation"));
    setWindowTitle(QStringLiteral("收银取消"));

    page = new NumberListPage({QStringLiteral("bsSkinSpbtnCancellation"), QStringLiteral("作废"),
                               QStringLiteral("请输入编号！"), QString()},
                              panel());
    numberList = page->numberList();
    MemRemark = page->form().memo(QStringLiteral("MemRemark"), QStringLiteral("作废原因"), 60);
    // The list takes the height the reason does not need.
    MemRemark->setMaximumHeight(80);
    // Lets eventFilter see Enter before the text box turns it into a line break.
    MemRemark->installEventFilter(this);
    bsSkinSpbtnCancellation = page->actionButton();
    bsSkinSpbtnClear = page->clearButton();
    bsSkinSpbtnExit = page->exitButton();
    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);

    auto *entry = new FieldEntry(this);
    entry->install(MemRemark, FieldEntry::Handling::ColourOnly);

    connect(bsSkinSpbtnCancellation, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnCancellationClick(); }));
    connect(bsSkinSpbtnClear, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnClearClick(); }));
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, &QWidget::close);
    // The handler and the clear button only clear the page; this connection empties the remark
    // along with it.
    connect(page, &NumberListPage::cleared, MemRemark, &QPlainTextEdit::clear);

    setClientSize(kSize);
}

bool TCancellation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MemRemark && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guard::run(this, [this] { bsSkinSpbtnCancellationClick(); });
            // The key is used up here, whatever the handler's outcome, so the remark gets no line
            // break.
            return true;
        }
    }
    return TChildBasic1::eventFilter(watched, event);
}

void TCancellation::bsSkinSpbtnClearClick()
{
    page->clear();
}

void TCancellation::bsSkinSpbtnCancellationClick()
{
    // Without a value the handler ends before anything is changed.
    const std::optional<QList<qint64>> ids = page->readNumbers();
    if (!ids)
        return;
    // The confirmation test is the update's own, so a consignment confirmed
    // after the list was typed still stops the whole list.
    const Dispatch::CancelResult result =
        Dispatch::cancelCash(*ids, MemRemark->toPlainText(), CurrentUser::name());
    switch (result.status) {
    case Dispatch::CancelResult::NoneFound:
        page->info(QStringLiteral("没有找到匹配记录！"));
        // None of the numbers matched, so the list is dropped, and the remark with it through the
        // cleared signal.
        page->clear();
        return;
    case Dispatch::CancelResult::Confirmed:
        // The list stays, so the user can take the named rows out and try again.
        page->showLines(result.refusedLines, Dispatch::confirmedVoidText());
        return;
    case Dispatch::CancelResult::Voided:
        break;
    }
    // Reached only with status Voided, since the other two cases return above.
    page->clear();
    page->info(QStringLiteral("恭喜你，返货成功！"));
    // A window opened without a host has no result list to bring up to date.
    if (MainHost *main = host())
        main->refreshResult();
}

TCancellation *openCancellation(MainHost *host)
{
    return openChild<TCancellation>(OpenMode::NonModal, host);
}
