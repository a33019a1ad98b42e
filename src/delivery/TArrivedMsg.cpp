/*
 * Edits a branch's notice text through a dataset shared with other parts of the program. The
 * constructor opens the dataset if needed and binds the large text field to its Info column, so
 * typing puts the dataset into edit or insert state. Saving then depends on that state: an
 * existing row is posted, a new one goes through Delivery::addBranchNotice. Cancelling and closing
 * both drop a pending change but leave the dataset open.
 */
#include "TArrivedMsg.h"

#include "DataSet.h"
#include "Delivery.h"
#include "DmQuavik.h"
#include "FieldBinder.h"
#include "FormBuilder.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "StateLabel.h"
#include "UserAccounts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

DataSet *notices()
{
    return DmQuavik->SmpDsArrivedInfo;
}

// True for a changed existing row as well as for a new one that is not stored yet; save, cancel
// and close all test this before they touch the dataset.
bool editing(const DataSet *ds)
{
    return ds->state() == DataSet::Edit || ds->state() == DataSet::Insert;
}

} // namespace

TArrivedMsg::TArrivedMsg(MainHost *host, QWidget *parent) : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("TArrivedMsg"));
    setWindowTitle(QStringLiteral("配送信息"));
    setStartMaximized(true);
    DataSet *ds = notices();

    auto *outer = new QVBoxLayout(panel());
    DBMemo1 = new QPlainTextEdit(panel());
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    DBMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DBMemo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(DBMemo1, 1);

    auto *bottom = new QHBoxLayout;
    outer->addLayout(bottom);
    bottom->addWidget(new QLabel(QStringLiteral("状态"), panel()));
    LaState = new StateLabel(panel());
    LaState->setObjectName(QStringLiteral("LaState"));
    bottom->addWidget(LaState);
    bottom->addStretch(1);
    bsSkinSpbtnSave =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnSave"), QStringLiteral("保存"));
    bsSkinSpbtnCancel =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnCancel"), QStringLiteral("取消"));
    bsSkinSpbtnClose =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnClose"), QStringLiteral("退出"));
    for (QPushButton *b : {bsSkinSpbtnSave, bsSkinSpbtnCancel, bsSkinSpbtnClose})
        bottom->addWidget(b);

    // An already open dataset is used as it is, with its current contents; only a closed one is
    // queried for the user's branch.
    Guard::run(this, [ds] {
        if (!ds->isOpen())
            ds->open(UserAccounts::arrivedInfoSql(CurrentUser::branch()));
    });
    m_binder = new FieldBinder(ds, this);
    m_binder->bind(DBMemo1, QStringLiteral("Info"));
    LaState->watch(ds, QStringLiteral("浏览..."));

    connect(bsSkinSpbtnSave, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnSaveClick(); }));
    connect(bsSkinSpbtnCancel, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnCancelClick(); }));
    connect(bsSkinSpbtnClose, &QPushButton::clicked, this, [this] { close(); });
    // The dataset stays open for the delivery note; only the unsaved text goes.
    connect(this, &FormBase::closed, this, [] {
        if (editing(notices()))
            notices()->cancel();
    });
}

void TArrivedMsg::bsSkinSpbtnSaveClick()
{
    DataSet *ds = notices();
    // Saving with nothing typed, or a second time in a row, ends here without a write or a
    // message.
    if (!editing(ds) || !ds->isModified())
        return;
    if (ds->state() == DataSet::Edit) {
        ds->post(); // the changed column only
        return;
    }
    // Typing into a branch without a row started one: it becomes the
    // branch's row, with the branch's address.
    const QString info = ds->text(QStringLiteral("Info"));
    Delivery::addBranchNotice(CurrentUser::branch(), info);
    // The pending local row must go before the refresh loads the stored one. If storing throws,
    // neither step runs, so the typed text is still there for another try.
    ds->cancel();
    ds->refresh();
}

void TArrivedMsg::bsSkinSpbtnCancelClick()
{
    DataSet *ds = notices();
    if (editing(ds))
        ds->cancel();
}

TArrivedMsg *openArrivedMsg(MainHost *host)
{
    return openChild<TArrivedMsg>(OpenMode::NonModal, host);
}
