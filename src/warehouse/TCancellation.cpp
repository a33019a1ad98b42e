#include "TCancellation.h"

#include "DataSet.h"
#include "DialogService.h"
#include "Dispatch.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "NumberList.h"
#include "ProjectGrid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TCancellation::TCancellation(MainHost *host, QWidget *parent) : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("TCancellation"));
    setWindowTitle(QStringLiteral("收银取消"));

    numberList = new NumberList(panel());

    auto *fields = new QWidget(panel());
    auto *grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    FormBuilder form(fields, grid);
    MemRemark = form.memo(QStringLiteral("MemRemark"), QStringLiteral("作废原因"), 60);
    // The list takes the height the reason does not need.
    MemRemark->setMaximumHeight(80);
    MemRemark->installEventFilter(this);

    bsSkinSpbtnCancellation =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnCancellation"), QStringLiteral("作废"));
    bsSkinSpbtnClear =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnClear"), QStringLiteral("清空"));
    bsSkinSpbtnExit =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnExit"), QStringLiteral("退出"));
    QHBoxLayout *buttons = buttonRow({bsSkinSpbtnCancellation, bsSkinSpbtnClear, bsSkinSpbtnExit});

    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(numberList, 1);
    layout->addWidget(fields);
    layout->addLayout(buttons);

    auto *entry = new FieldEntry(this);
    entry->install(MemRemark, FieldEntry::Handling::ColourOnly);

    connect(bsSkinSpbtnCancellation, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnCancellationClick(); }));
    connect(bsSkinSpbtnClear, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnClearClick(); }));
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, &QWidget::close);

    setClientSize(kSize);
}

bool TCancellation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MemRemark && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guard::run(this, [this] { bsSkinSpbtnCancellationClick(); });
            return true;
        }
    }
    return TChildBasic1::eventFilter(watched, event);
}

void TCancellation::info(const QString &text)
{
    DialogService::instance()->information(text, DialogService::applicationTitle(), this);
}

void TCancellation::bsSkinSpbtnClearClick()
{
    numberList->clear();
    MemRemark->clear();
}

void TCancellation::bsSkinSpbtnCancellationClick()
{
    numberList->saveEntry();
    if (numberList->dataSet()->isEmpty()) {
        info(QStringLiteral("请输入编号！"));
        return;
    }
    QList<qint64> ids;
    QString bad;
    if (!numberList->numbers(ids, &bad)) {
        info(QStringLiteral("编号“%1”不是有效的编号！").arg(bad));
        return;
    }
    if (ids.isEmpty())
        return;
    if (Dispatch::countExisting(ids) == 0) {
        info(QStringLiteral("没有找到匹配记录！"));
        bsSkinSpbtnClearClick();
        return;
    }
    // The confirmation test is the update's own, so a consignment confirmed
    // after the list was typed still stops the whole list.
    const Dispatch::CancelResult result = Dispatch::cancelCash(
        ids, MemRemark->toPlainText(), LoginInfo ? LoginInfo->UserName : QString());
    switch (result.status) {
    case Dispatch::CancelResult::NoneFound:
        info(QStringLiteral("没有找到匹配记录！"));
        bsSkinSpbtnClearClick();
        return;
    case Dispatch::CancelResult::Confirmed:
        info(Dispatch::confirmedVoidText());
        bsSkinSpbtnClearClick();
        return;
    case Dispatch::CancelResult::Voided:
        break;
    }
    bsSkinSpbtnClearClick();
    info(QStringLiteral("恭喜你，返货成功！"));
    if (MainHost *main = host())
        main->refreshResult();
}

TCancellation *openCancellation(MainHost *host)
{
    return openChild<TCancellation>(OpenMode::NonModal, host);
}
