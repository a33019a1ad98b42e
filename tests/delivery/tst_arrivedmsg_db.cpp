/*
 * Drives the notice window as a user would, by typing into its memo and clicking its buttons, and
 * then looks at the state label, the shared data set and the ArrivedInfo table. Each test starts
 * from a new window fixture that already holds another branch's row, so a write to the wrong
 * branch would show. The window is opened through its menu command. Covered are changing an
 * existing notice, adding the first one, and dropping unsaved text by cancelling or closing.
 */
#include "Commands.h"
#include "DataSet.h"
#include "Database.h"
#include "DeliveryCommands.h"
#include "DmQuavik.h"
#include "Sql.h"
#include "StateLabel.h"
#include "TArrivedMsg.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace
{

QSqlDatabase db()
{
    return Database::main();
}

// Replaces the whole text: the commit string of an input method takes the place of the selection.
// It passes through the editor's event handling like typed Chinese, which a key press per
// character could not produce.
void type(QPlainTextEdit *memo, const QString &text)
{
    memo->setFocus();
    memo->selectAll();
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(memo, &event);
}

int rowsOf(const QString &addr)
{
    return Sql::scalar(db(), QStringLiteral("select count(*) from ArrivedInfo where Addr = ?"),
                       {addr})
        .toInt();
}

// A column name cannot be a bound parameter, so it is put into the SQL text; the callers pass
// literals. The address is bound.
QVariant column(const QString &addr, const char *name)
{
    return Sql::scalar(
        db(), QStringLiteral("select %1 from ArrivedInfo where Addr = ?").arg(QLatin1String(name)),
        {addr});
}

} // namespace

// The branch's delivery notice text.
class TestArrivedMsg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void editsTheBranchText();
    void branchWithoutRowGetsItsOwn();
    void unsavedTextIsDropped_data();
    void unsavedTextIsDropped();

private:
    TArrivedMsg *open();
    std::unique_ptr<WindowFixture> m_fx;
};

void TestArrivedMsg::init()
{
    QUAVIK_WINDOW_FIXTURE(m_fx);
    QVERIFY(m_fx->activateHost());
    // A row of a branch other than 北京, the one the tests work in. It must come through unchanged
    // and must not be shown in the window.
    Sql::exec(db(), QStringLiteral("insert into ArrivedInfo (TitleText, TouchInfo, Info, Addr) "
                                   "values ('上海分公司', '电话 021', '上海的通知', '上海')"));
}

void TestArrivedMsg::cleanup()
{
    m_fx.reset();
}

// Looks the command up by name and runs it on the host, then fetches the window it registered. The
// result may be null, so callers verify it first.
TArrivedMsg *TestArrivedMsg::open()
{
    registerDeliveryCommands();
    Commands::find(QStringLiteral("MiArrivedMsg"))(&m_fx->host());
    TArrivedMsg *w = windowRef<TArrivedMsg>().get();
    // The memo needs an active window to take the focus that type() sets.
    if (w)
        QApplication::setActiveWindow(w);
    return w;
}

void TestArrivedMsg::editsTheBranchText()
{
    Sql::exec(db(), QStringLiteral("insert into ArrivedInfo (TitleText, TouchInfo, Info, Addr) "
                                   "values ('北京分公司', '电话 010', '旧通知', '北京')"));
    TArrivedMsg *w = open();
    QVERIFY(w);
    QVERIFY(w->startsMaximized());
    QCOMPARE(w->windowTitle(), QStringLiteral("配送信息"));
    QCOMPARE(w->DBMemo1->toPlainText(), QStringLiteral("旧通知"));
    QCOMPARE(w->LaState->text(), QStringLiteral("浏览..."));

    type(w->DBMemo1, QStringLiteral("明天停电，改为下午送货"));
    // Typing alone must switch the data set to editing; no button has been pressed yet.
    QCOMPARE(w->LaState->text(), QStringLiteral("编辑状态"));
    // The title is changed meanwhile in the reference data: the notice
    // writes its own column only and leaves the new title alone.
    Sql::exec(db(), QStringLiteral(
                        "update ArrivedInfo set TitleText = '北京新标题' where Addr = '北京'"));
    w->bsSkinSpbtnSave->click();
    QCOMPARE(column(QStringLiteral("北京"), "Info").toString(),
             QStringLiteral("明天停电，改为下午送货"));
    QCOMPARE(column(QStringLiteral("北京"), "TitleText").toString(), QStringLiteral("北京新标题"));
    QCOMPARE(column(QStringLiteral("上海"), "Info").toString(), QStringLiteral("上海的通知"));
    // Not the text from the start: after saving, the label ends in two full-width stops instead of
    // three dots.
    QCOMPARE(w->LaState->text(), QStringLiteral("浏览。。"));
    QVERIFY(m_fx->dialogs().messages().isEmpty());
}

void TestArrivedMsg::branchWithoutRowGetsItsOwn()
{
    TArrivedMsg *w = open();
    QVERIFY(w);
    QCOMPARE(w->DBMemo1->toPlainText(), QString());
    type(w->DBMemo1, QStringLiteral("第一条通知"));
    // With no row for the branch, the first typing starts a new record instead of an edit.
    QCOMPARE(w->LaState->text(), QStringLiteral("正在添加"));
    w->bsSkinSpbtnSave->click();
    QCOMPARE(rowsOf(QStringLiteral("北京")), 1);
    QCOMPARE(column(QStringLiteral("北京"), "Info").toString(), QStringLiteral("第一条通知"));
    QCOMPARE(rowsOf(QStringLiteral("上海")), 1);
    // The table now has two rows, but the window's data set holds just its own branch's.
    QCOMPARE(m_fx->dm().SmpDsArrivedInfo->rowCount(), 1);

    // From then on the branch's row is edited, never added again.
    type(w->DBMemo1, QStringLiteral("第二条通知"));
    w->bsSkinSpbtnSave->click();
    QCOMPARE(rowsOf(QStringLiteral("北京")), 1);
    QCOMPARE(column(QStringLiteral("北京"), "Info").toString(), QStringLiteral("第二条通知"));
}

// Named after the two buttons: 取消 cancels and leaves the window open, 退出 closes it.
void TestArrivedMsg::unsavedTextIsDropped_data()
{
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("取消") << false;
    QTest::newRow("退出") << true;
}

void TestArrivedMsg::unsavedTextIsDropped()
{
    QFETCH(bool, byClosing);
    Sql::exec(db(),
              QStringLiteral("insert into ArrivedInfo (Info, Addr) values ('旧通知', '北京')"));
    TArrivedMsg *w = open();
    QVERIFY(w);
    type(w->DBMemo1, QStringLiteral("不要了"));
    (byClosing ? w->bsSkinSpbtnClose : w->bsSkinSpbtnCancel)->click();
    DataSet *ds = m_fx->dm().SmpDsArrivedInfo;
    // The old text must be back in the data set as well as in the table, because the data set
    // belongs to the data module and outlives the window.
    QCOMPARE(ds->state(), DataSet::Browse);
    QCOMPARE(ds->text(QStringLiteral("Info")), QStringLiteral("旧通知"));
    QCOMPARE(column(QStringLiteral("北京"), "Info").toString(), QStringLiteral("旧通知"));
    if (byClosing) {
        // After closing, w must not be touched any more; the memo is therefore looked at only in
        // the other branch.
        QVERIFY(!windowRef<TArrivedMsg>().get());
        QVERIFY(ds->isOpen()); // the delivery note still finds the branch's texts
    } else {
        QCOMPARE(w->DBMemo1->toPlainText(), QStringLiteral("旧通知"));
    }
}

// Real widgets are used here, so a full QApplication is needed.
QTEST_MAIN(TestArrivedMsg)
#include "tst_arrivedmsg_db.moc"
