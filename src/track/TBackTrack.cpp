/*
 * Takes a typed list of consignment numbers with one reason and hands both to GoodsReturn, which
 * puts the goods back in the warehouse. The list and the buttons belong to a NumberListPage; the
 * window adds the reason box to that page's form and keeps pointers to the page's widgets. The
 * action button and Enter in the reason box run the same handler, which reads the numbers, checks
 * the reason and asks the user before it calls the update.
 */
#include "TBackTrack.h"

#include "FieldEntry.h"
#include "FormBuilder.h"
#include "GoodsReturn.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "NumberListPage.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TBackTrack::TBackTrack(MainHost *host, QWidget *parent) : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("TBackTrack"));
    setWindowTitle(QStringLiteral("配送返货"));

    page = new NumberListPage({QStringLiteral("bsSkinSpbtnBack"), QStringLiteral("返货"),
                               QStringLiteral("请输入编号！"), QString()},
                              panel());
    numberList = page->numberList();
    MemReason = page->form().memo(QStringLiteral("MemReason"), QStringLiteral("返货原因"), 60);
    MemReason->setMaximumHeight(80);
    // A plain text box takes Enter as a line break, so the window has to see the key before the
    // box does.
    MemReason->installEventFilter(this);
    bsSkinSpbtnBack = page->actionButton();
    bsSkinSpbtnClear = page->clearButton();
    bsSkinSpbtnExit = page->exitButton();
    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);

    auto *entry = new FieldEntry(this);
    entry->install(MemReason, FieldEntry::Handling::ColourOnly);

    connect(bsSkinSpbtnBack, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnBackClick(); }));
    connect(bsSkinSpbtnClear, &QPushButton::clicked, page, &NumberListPage::clear);
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, &QWidget::close);
    // The reason belongs to the list it was typed for: when the page reports itself cleared, the
    // reason goes with it.
    connect(page, &NumberListPage::cleared, MemReason, &QPlainTextEdit::clear);

    setClientSize(kSize);
}

bool TBackTrack::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MemReason && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guard::run(this, [this] { bsSkinSpbtnBackClick(); });
            // Returning true uses the key up, so no line break is added to the reason.
            return true;
        }
    }
    return TChildBasic1::eventFilter(watched, event);
}

void TBackTrack::bsSkinSpbtnBackClick()
{
    // Without a value there is no list to act on, and the handler stops before it looks at the
    // reason.
    const std::optional<QList<qint64>> ids = page->readNumbers();
    if (!ids)
        return;
    // A reason of blanks or line breaks alone counts as none; the list is left as typed.
    if (MemReason->toPlainText().trimmed().isEmpty()) {
        page->info(GoodsReturn::noReasonText());
        MemReason->setFocus();
        return;
    }
    // Goods go back to the warehouse and their delivery is undone: asked
    // first, with the count, so a slip of the list is caught before it acts.
    if (!page->ask(QStringLiteral("确定将这%1个编号的货物返货回仓库吗？").arg(ids->size())))
        return;
    // The rules are the update's own: a consignment paid or confirmed after
    // the list was typed still stops the whole list.
    const GoodsReturn::Result result = GoodsReturn::returnGoods(
        *ids, MemReason->toPlainText(), CurrentUser::name(), CurrentUser::branch());
    switch (result.status) {
    case GoodsReturn::Result::NoReason:
        page->info(GoodsReturn::noReasonText());
        return;
    case GoodsReturn::Result::NoneFound:
        page->info(QStringLiteral("没有找到匹配记录！"));
        page->clear();
        return;
    case GoodsReturn::Result::Refused:
        // The list stays, so the user can take the named rows out and try again.
        page->showLines(result.refusedLines, GoodsReturn::refusedCaption());
        return;
    case GoodsReturn::Result::Returned:
        break;
    }
    page->clear();
    page->info(QStringLiteral("返货成功，货物已回到仓库！"));
    // The host is null when the window was opened without one; then there is no result list to
    // refresh.
    if (MainHost *main = host())
        main->refreshResult();
}

TBackTrack *openBackTrack(MainHost *host)
{
    return openChild<TBackTrack>(OpenMode::NonModal, host);
}
