/*
 * Drives the short-message window against a database and checks its fields, the recorded dialogs
 * and the rows of the Message table. Messages are put in through Procedures::SendMessage or by the
 * window itself; LookState is 0 while a message is unread and 1 after it was read. A test opens
 * the window with openMsg, calls its handlers or clicks its buttons, and compares both sides. init
 * builds the fixture first, then adds two more users and hooks the main icon callback, which
 * cleanup takes away again before the fixture goes.
 */
#include "DataSet.h"
#include "Database.h"
#include "DmQuavik.h"
#include "Fixtures.h"
#include "Procedures.h"
#include "ProjectGrid.h"
#include "Sql.h"
#include "TMsg.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <memory>

using Icon = DialogService::Icon;

namespace
{

QSqlDatabase db()
{
    return Database::main();
}

// The tests rely on an empty Message table at their start, so plain totals are enough to show that
// nothing, or exactly one row for each addressee, was written.
int count(const QString &sql, const QVariantList &params = {})
{
    return Sql::scalar(db(), sql, params).toInt();
}

// Must return void, because QVERIFY leaves the function with a bare return. On failure it leaves
// this helper alone: the test is marked as failed, but its next lines still run.
void selectUser(QListWidget *list, const QString &name)
{
    const QList<QListWidgetItem *> items = list->findItems(name, Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    list->setCurrentItem(items.first());
}

} // namespace

// The short-message window: reading the waiting messages, sending, replying,
// the history and the broadcast.
class TestMsg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsUnreadOldestFirst();
    void replyBeforeReadingIsRefused();
    void replyGoesToTheSender();
    void sendChecks_data();
    void sendChecks();
    void sendFailureIsShown();
    void broadcastToTwoUsers();
    void broadcastNeedsItsRight();
    void pollRefreshesOpenWindowWithoutABox();

private:
    std::unique_ptr<WindowFixture> m_fx;
    // Counts the calls of the hook set in init, which stands in for stopping the icon of the main
    // window.
    int m_mainIconStops = 0;
};

// Grants the Broadcast right that broadcastToTwoUsers needs. The added users serve as sender and
// addressees; Li differs from the typed "li" of sendChecks in case only.
void TestMsg::init()
{
    QUAVIK_WINDOW_FIXTURE(m_fx, QStringList{QStringLiteral("Broadcast")});
    Fixtures::addUser(QStringLiteral("wang"), QStringLiteral("王五"), QStringLiteral("上海"));
    Fixtures::addUser(QStringLiteral("li"), QStringLiteral("Li"), QStringLiteral("北京"));
    m_mainIconStops = 0;
    // The hook is static and holds this test object, so it outlives a single window and has to be
    // cleared in cleanup.
    TMsg::setStopMainIcon([this] { ++m_mainIconStops; });
}

void TestMsg::cleanup()
{
    // Cleared before the fixture is destroyed, so closing windows cannot call back into the
    // counter.
    TMsg::setStopMainIcon({});
    m_fx.reset();
}

// Goes through the whole life of three waiting messages: greeting, moving panel, reading one by
// one, then history. Reading runs from the oldest to the newest, the history the other way round.
void TestMsg::readsUnreadOldestFirst()
{
    for (const char *text : {"一", "二", "三"})
        Procedures::SendMessage(db(), QStringLiteral("王五"), QStringLiteral("测试员"),
                                QString::fromUtf8(text));
    // The last one written carries the oldest time: the time decides, not the order of writing.
    Sql::exec(db(), QStringLiteral("update Message set SendDate = '2020-01-02 03:04:05' "
                                   "where Content = '三'"));
    // A message for somebody else. It must not be part of the 3 in the greeting and must still be
    // unread at the end.
    Procedures::SendMessage(db(), QStringLiteral("王五"), QStringLiteral("Li"),
                            QStringLiteral("别人的"));

    TMsg *w = openMsg(&m_fx->host());
    QCOMPARE(m_fx->dialogs().texts(),
             QStringList{QStringLiteral("你好！你有3 条新信息，请及时查看。")});
    QCOMPARE(m_fx->dialogs().lastMessage().caption, DialogService::applicationTitle());
    QVERIFY(!w->PaMsg->isHidden());
    QVERIFY(w->Timer->isActive());
    const QPoint before = w->PaMsg->pos();
    // Calls the timer's handler directly, so the movement is checked without waiting for a real
    // tick.
    w->TimerTimer();
    QVERIFY(w->PaMsg->pos() != before);

    // The send time is shown as every time of the system, to the second,
    // whatever the machine's locale, from its beginning.
    const QLocale usual = QLocale();
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // A date formatted by the default locale would now come out in another form than the expected
    // one.
    QLocale::setDefault(chinese);
    // A failing QCOMPARE returns at once. The guard puts the old locale back in that case too, so
    // later tests are not affected.
    auto restore = qScopeGuard([&] { QLocale::setDefault(usual); });
    const QStringList expected = {QStringLiteral("三"), QStringLiteral("一"), QStringLiteral("二")};
    // One click on the panel shows one message and marks it as read, so LookState = 1 holds for 1,
    // 2 and then 3 rows. The panel must still be visible before each click and disappears after
    // the last.
    for (int i = 0; i < expected.size(); ++i) {
        QVERIFY(!w->PaMsg->isHidden());
        w->ImgMsgClick();
        QCOMPARE(w->MemReceiveMsg->toPlainText(), expected.at(i));
        QCOMPARE(w->EdtSender->text(), QStringLiteral("王五"));
        // Only the first message has a known time, set by the update above. The other two carry
        // the time of sending.
        if (i == 0) {
            QCOMPARE(w->EdtSendDate->text(), QStringLiteral("2020-01-02 03:04:05"));
            // The cursor at 0 keeps the start of the text in view when the field is too narrow for
            // it.
            QCOMPARE(w->EdtSendDate->cursorPosition(), 0);
        }
        QCOMPARE(count("select count(*) from Message where Addressee = '测试员' and LookState = 1"),
                 i + 1);
        // The main icon is stopped once, with the last message: the counter reads 0, 0, 1 over the
        // three rounds.
        QCOMPARE(m_mainIconStops, i == expected.size() - 1 ? 1 : 0);
    }
    QVERIFY(w->PaMsg->isHidden());
    QVERIFY(!w->Timer->isActive());
    QCOMPARE(Procedures::HasMessage(db(), QStringLiteral("测试员")), 0);
    QCOMPARE(Procedures::HasMessage(db(), QStringLiteral("Li")), 1);

    w->bsSkinSpbtnHistory->click();
    QVERIFY(!w->bsSkinPaHistory->isHidden());
    // The history button fills this data set of the shared data module, so it can be read only
    // after the click.
    DataSet *ds = m_fx->dm().SmpDsMsg;
    QStringList order;
    for (int r = 0; r < ds->rowCount(); ++r)
        order.append(ds->value(r, ds->fieldIndex(QStringLiteral("Content"))).toString());
    QCOMPARE(order,
             (QStringList{QStringLiteral("二"), QStringLiteral("一"), QStringLiteral("三")}));
    // The memo shows the current row, which is the first and newest one after opening.
    QCOMPARE(w->DBMemo1->toPlainText(), QStringLiteral("二"));
}

// With no message read there is no sender to answer, so the reply is refused although its text is
// filled in. The history has nothing to show either and keeps its panel closed.
void TestMsg::replyBeforeReadingIsRefused()
{
    TMsg *w = openMsg(&m_fx->host());
    QVERIFY(m_fx->dialogs().texts().isEmpty()); // nothing waits: no greeting
    w->MemMsg->setPlainText(QStringLiteral("好的"));
    w->bsSkinSpbtnWriteBack->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("没有收信人不能回直接回信！"));
    QCOMPARE(count("select count(*) from Message"), 0);

    w->bsSkinSpbtnHistory->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("你没有历史记录！"));
    QVERIFY(w->bsSkinPaHistory->isHidden());
}

// The addressee box is not touched here: the reply takes its addressee from the message that was
// just read. It is stored as unread for 王五.
void TestMsg::replyGoesToTheSender()
{
    Procedures::SendMessage(db(), QStringLiteral("王五"), QStringLiteral("测试员"),
                            QStringLiteral("到了吗"));
    TMsg *w = openMsg(&m_fx->host());
    w->ImgMsgClick();
    w->MemMsg->setPlainText(QStringLiteral("到了"));
    w->bsSkinSpbtnWriteBack->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("恭喜你，发送成功！"));
    QCOMPARE(count("select count(*) from Message where Sender = '测试员' and Addressee = '王五' "
                   "and Content = '到了' and LookState = 0"),
             1);
    // The text is selected, so that typing replaces it.
    QCOMPARE(w->MemMsg->textCursor().selectedText(), QStringLiteral("到了"));
}

// An unknown name is cleared from the box after the message, while a missing text leaves the
// addressee alone. A name typed as "li" is accepted and stored as typed, not changed to Li.
void TestMsg::sendChecks_data()
{
    QTest::addColumn<QString>("addressee");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("storedAddressee"); // empty: nothing written
    QTest::addColumn<QString>("addresseeAfter");

    QTest::newRow("no addressee") << ""
                                  << "hi"
                                  << "请填写 收信人 名称！"
                                  << ""
                                  << "";
    QTest::newRow("unknown addressee") << "nobody"
                                       << "hi"
                                       << "请填写正确的收信人名称！"
                                       << ""
                                       << "";
    QTest::newRow("no text") << "Li"
                             << ""
                             << "请填写 发送内容！"
                             << ""
                             << "Li";
    QTest::newRow("case ignored") << "li"
                                  << "hi"
                                  << "恭喜你，信息发送成功！"
                                  << "li"
                                  << "li";
    QTest::newRow("to oneself") << "测试员"
                                << "备忘"
                                << "恭喜你，信息发送成功！"
                                << "测试员"
                                << "测试员";
    QTest::newRow("quote kept") << "王五"
                                << "it's"
                                << "恭喜你，信息发送成功！"
                                << "王五"
                                << "王五";
}

void TestMsg::sendChecks()
{
    QFETCH(QString, addressee);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, storedAddressee);
    QFETCH(QString, addresseeAfter);

    TMsg *w = openMsg(&m_fx->host());
    // The own name must be among the choices, since the row "to oneself" sends to it. findText
    // gives -1 when it is missing.
    QVERIFY(w->CbxUser->findText(QStringLiteral("测试员")) >= 0);
    w->CbxUser->setEditText(addressee);
    w->MemMsg->setPlainText(text);
    w->bsSkinSpbtnSend->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, message);
    QCOMPARE(m_fx->dialogs().lastMessage().icon, Icon::Information);
    QCOMPARE(w->CbxUser->currentText(), addresseeAfter);
    // An empty storedAddressee marks the refused cases, where the table must stay empty. Otherwise
    // the row must exist with exactly the typed text, which also stays in the memo after sending.
    if (storedAddressee.isEmpty()) {
        QCOMPARE(count("select count(*) from Message"), 0);
    } else {
        QCOMPARE(count("select count(*) from Message where Sender = '测试员' and Addressee = ? "
                       "and Content = ? and LookState = 0",
                       {storedAddressee, text}),
                 1);
        QCOMPARE(w->MemMsg->toPlainText(), text);
    }
}

void TestMsg::sendFailureIsShown()
{
    TMsg *w = openMsg(&m_fx->host());
    // The table is dropped after the window has opened, so the send is the step that fails.
    Sql::exec(db(), QStringLiteral("drop table Message"));
    w->CbxUser->setEditText(QStringLiteral("王五"));
    w->MemMsg->setPlainText(QStringLiteral("在吗"));
    w->bsSkinSpbtnSend->click();
    // Exactly one box with the error icon: no success message may follow the failure. The text
    // stays in the memo, so the user need not type it again.
    QCOMPARE(m_fx->dialogs().messages().size(), 1);
    QCOMPARE(m_fx->dialogs().lastMessage().icon, Icon::Critical);
    QVERIFY(m_fx->dialogs().lastMessage().text != QStringLiteral("恭喜你，信息发送成功！"));
    QCOMPARE(w->MemMsg->toPlainText(), QStringLiteral("在吗"));
}

// Follows the order of the checks, addressees before text, then one real broadcast, and last the
// buttons that change or clear the list.
void TestMsg::broadcastToTwoUsers()
{
    TMsg *w = openMsg(&m_fx->host());
    QVERIFY(w->bsSkinSpbtnBroadcast->isEnabled());
    w->bsSkinSpbtnBroadcast->click();
    QVERIFY(!w->bsSkinPaBroadcast->isHidden());

    w->bsSkinSpbtnBSend->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("请选择收信人！"));

    selectUser(w->LbUser, QStringLiteral("王五"));
    w->bsSkinSpbtnSignIn->click();
    w->bsSkinSpbtnSignIn->click(); // already chosen: not twice
    selectUser(w->LbUser, QStringLiteral("Li"));
    w->bsSkinSpbtnSignIn->click();
    QCOMPARE(w->LbAddressee->count(), 2);

    w->bsSkinSpbtnBSend->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("请填写发送信息！"));
    QCOMPARE(count("select count(*) from Message"), 0);

    // Quotes in the text reach the database as part of the value, never as SQL.
    const QString text = QStringLiteral("明天盘点') , ('x");
    w->MemBMsg->setPlainText(text);
    w->bsSkinSpbtnBSend->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("恭喜你，信息广播成功！"));
    QCOMPARE(count("select count(*) from Message"), 2);
    QCOMPARE(count("select count(*) from Message where Sender = '测试员' and Content = ? "
                   "and LookState = 0 and Addressee in ('王五', 'Li') and SendDate is not null",
                   {text}),
             2);

    // The broadcast leaves the chosen addressees in place, so removing one of the two gives 1.
    selectUser(w->LbAddressee, QStringLiteral("王五"));
    w->bsSkinSpbtnSignOut->click();
    QCOMPARE(w->LbAddressee->count(), 1);
    // Li is still chosen when everybody is added. Equal counts show that this name was not entered
    // a second time.
    w->bsSkinSpbtnMulitIn->click();
    QCOMPARE(w->LbAddressee->count(), w->LbUser->count());
    w->bsSkinSpbtnBHide->click();
    QCOMPARE(w->LbAddressee->count(), 0);
    QVERIFY(w->MemBMsg->toPlainText().isEmpty());
    QVERIFY(w->bsSkinPaBroadcast->isHidden());
}

void TestMsg::broadcastNeedsItsRight()
{
    // The fixture from init has the right, so it is replaced by one without it. Resetting first
    // makes sure that the old one is gone before the new one is built.
    m_fx.reset();
    QUAVIK_WINDOW_FIXTURE(m_fx);
    TMsg *w = openMsg(&m_fx->host());
    QVERIFY(!w->bsSkinSpbtnBroadcast->isEnabled());
}

// refreshOpenMessageWindow tells by its result whether a window took the news: false with none
// open or after closing, true otherwise. An open window shows its panel and starts its timer, but
// no box.
void TestMsg::pollRefreshesOpenWindowWithoutABox()
{
    QVERIFY(!refreshOpenMessageWindow());
    TMsg *w = openMsg(&m_fx->host());
    QVERIFY(w->PaMsg->isHidden());
    Procedures::SendMessage(db(), QStringLiteral("王五"), QStringLiteral("测试员"),
                            QStringLiteral("新的"));
    QVERIFY(refreshOpenMessageWindow());
    QVERIFY(m_fx->dialogs().texts().isEmpty());
    QVERIFY(!w->PaMsg->isHidden());
    QVERIFY(w->Timer->isActive());
    w->ImgMsgClick();
    QCOMPARE(w->MemReceiveMsg->toPlainText(), QStringLiteral("新的"));

    w->close();
    QVERIFY(!refreshOpenMessageWindow());

    // A poll while the window is still opening, its greeting box up, finds
    // it open: no second notice for the messages it is about to show.
    Procedures::SendMessage(db(), QStringLiteral("王五"), QStringLiteral("测试员"),
                            QStringLiteral("再一条"));
    // Starts as false, so the test also fails if the greeting never appears and the callback never
    // runs.
    bool pollAnswered = false;
    m_fx->dialogs().setOnMessage(
        [&](const ScriptedDialogs::Message &) { pollAnswered = refreshOpenMessageWindow(); });
    w = openMsg(&m_fx->host());
    // The callback refers to a local variable of this test, so it must be removed before the
    // function ends.
    m_fx->dialogs().setOnMessage({});
    QVERIFY(pollAnswered);
    // The greeting is the one box of the whole test; the poll made from inside it added none.
    QCOMPARE(m_fx->dialogs().texts().size(), 1);
    QVERIFY(!w->PaMsg->isHidden());
}

QTEST_MAIN(TestMsg)
#include "tst_msg_db.moc"
