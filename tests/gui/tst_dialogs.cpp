/*
 * Tests the dialog service on two levels: against a scripted double that records requests and
 * answers from queues, and against the real Qt dialogs, which are built or actually opened. A test
 * with the double creates a ScriptedDialogs on the stack, which makes itself
 * DialogService::instance(), and then calls the service the way application code would. A test
 * that opens a real modal window must create a WhenModalAppears first, because the call that shows
 * the window blocks until something inside its event loop closes it. The installed service is
 * shared state, so cleanup() resets it between tests. Table-driven tests take their rows from the
 * _data function of the same name.
 */
#include "DbError.h"
#include "DialogService.h"
#include "ScriptedDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>

using Icon = DialogService::Icon;
using Buttons = DialogService::Buttons;
using Answer = DialogService::Answer;

// QTest::addColumn and QFETCH carry these enums in a QVariant, which needs them known to the
// meta-type system. The macro has to stand at global scope, hence its place before the anonymous
// namespace.
Q_DECLARE_METATYPE(DialogService::Icon)
Q_DECLARE_METATYPE(DialogService::Buttons)
Q_DECLARE_METATYPE(DialogService::Answer)

namespace
{

// Acts on the first modal window that appears, from inside its event loop.
// Local to a test, so that it cannot outlive what its action refers to.
class WhenModalAppears
{
public:
    // Polling starts here, but a tick can only arrive once an event loop runs. So the object is
    // created before the blocking call, and act has to bring about the closing of the window, or
    // that call does not return.
    explicit WhenModalAppears(std::function<void(QWidget *)> act)
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this, act] {
            // Without a modal window the tick does nothing and the timer goes on, so the window
            // may take its time to appear.
            if (QWidget *w = QApplication::activeModalWidget()) {
                // Stopped before the action runs: the window may still be modal afterwards, or the
                // action may process events, and a further tick would act on it a second time.
                m_poll.stop();
                act(w);
            }
        });
        m_poll.start();
    }

private:
    // It is the sender of the connection, so destroying this object ends the polling and frees the
    // stored action with it.
    QTimer m_poll;
};

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Called by Qt Test after a test function or one of its data rows has run, also when that run
    // failed.
    void cleanup();

    void convenienceBoxes_data();
    void convenienceBoxes();
    void queuedAnswersInOrderThenDefault();
    void defaultAnswer_data();
    void defaultAnswer();
    void answerNotOfferedIsAScriptFault();
    void standardErrorBox();
    void savePaths_data();
    void savePaths();
    void previewIsRecordedNotShown();
    void doubleInstallsAndRestores();

    void errorOnceDoesNotStackWhileOpen();
    void errorOnceKeysAreIndependent();
    void errorOnceReleasesKeyWhenBoxThrows();

    void realBoxLooksRight_data();
    void realBoxLooksRight();
    void realBoxTitleIsOneLine();
    void realBoxCentredOverItsWindow_data();
    void realBoxCentredOverItsWindow();
    void realBoxReturnsChosenButton_data();
    void realBoxReturnsChosenButton();
    void closedBoxAnswersCautiously_data();
    void closedBoxAnswersCautiously();
    void nameFilters_data();
    void nameFilters();
    void realSaveDialogAppendsSuffix();
    void realTextQuestion_data();
    void realTextQuestion();
};

void TestDialogs::cleanup()
{
    // Drops whatever a test left installed. doubleInstallsAndRestores() relies on this when it
    // expects the Qt service from instance() at its start.
    DialogService::setInstance(nullptr);
}

void TestDialogs::convenienceBoxes_data()
{
    // Selects the branch of the switch in convenienceBoxes(); the other columns are what the
    // double must have recorded afterwards.
    QTest::addColumn<int>("call");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<Icon>("icon");
    QTest::addColumn<Buttons>("buttons");
    QTest::newRow("information, application title")
        << 0 << "Quavik" << Icon::Information << Buttons::Ok;
    QTest::newRow("information, 提示") << 1 << "提示" << Icon::Information << Buttons::Ok;
    QTest::newRow("warning") << 2 << "Quavik" << Icon::Warning << Buttons::Ok;
    QTest::newRow("critical") << 3 << "提示" << Icon::Critical << Buttons::Ok;
    QTest::newRow("question Yes/No") << 4 << "Quavik" << Icon::Question << Buttons::YesNo;
}

void TestDialogs::convenienceBoxes()
{
    QFETCH(int, call);
    QFETCH(QString, caption);
    QFETCH(Icon, icon);
    QFETCH(Buttons, buttons);

    ScriptedDialogs dialogs;
    DialogService *d = DialogService::instance();
    const QString text = QStringLiteral("真的要退出配送系统吗？");
    // Only cases 1 and 3 pass a caption. The others must fall back to the application title by
    // themselves, which is why their rows expect "Quavik".
    switch (call) {
    case 0:
        d->information(text);
        break;
    case 1:
        d->information(text, DialogService::hintCaption());
        break;
    case 2:
        d->warning(text);
        break;
    case 3:
        d->critical(text, DialogService::hintCaption());
        break;
    case 4:
        // Nothing is queued, so the double answers with the first button, Yes, and askYesNo() has
        // to turn that into true.
        QVERIFY(d->askYesNo(text));
        break;
    }
    // Checked first, so that lastMessage() is known to be the one box this call asked for.
    QCOMPARE(dialogs.messages().size(), 1);
    const ScriptedDialogs::Message m = dialogs.lastMessage();
    QCOMPARE(m.text, text);
    QCOMPARE(m.caption, caption);
    QCOMPARE(m.icon, icon);
    QCOMPARE(m.buttons, buttons);
}

void TestDialogs::queuedAnswersInOrderThenDefault()
{
    ScriptedDialogs dialogs;
    // Three answers for five boxes: the last two calls run on an empty queue and show the
    // fallback.
    dialogs.queueAnswers({Answer::No, Answer::Cancel, Answer::Yes});
    DialogService *d = DialogService::instance();
    const QString ask = QStringLiteral("数据已经修改！是否保存？");
    QCOMPARE(d->message(ask, "Quavik", Icon::Question, Buttons::YesNoCancel), Answer::No);
    QCOMPARE(d->message(ask, "Quavik", Icon::Question, Buttons::YesNoCancel), Answer::Cancel);
    // Two boxes have taken one answer each, so one of the three is left.
    QCOMPARE(dialogs.pendingAnswers(), 1);
    QCOMPARE(d->message(ask, "Quavik", Icon::Question, Buttons::YesNoCancel), Answer::Yes);
    // Queue used up: the first button.
    QCOMPARE(d->message(ask, "Quavik", Icon::Question, Buttons::YesNoCancel), Answer::Yes);
    // The fallback depends on the buttons of the box: Yes for the Yes/No/Cancel box above, Ok for
    // this one.
    QCOMPARE(d->message(QStringLiteral("您确认要剔除此票吗！"), "提示", Icon::Information,
                        Buttons::OkCancel),
             Answer::Ok);
    QCOMPARE(dialogs.messages().size(), 5);
    // The record keeps the answer next to the request. Index 1 is the second box, which took
    // Cancel from the queue.
    QCOMPARE(dialogs.messages().at(1).answer, Answer::Cancel);
    QVERIFY(dialogs.scriptErrors().isEmpty());
}

void TestDialogs::defaultAnswer_data()
{
    // The answer set on the double; expected is what a box with the given buttons makes of it.
    QTest::addColumn<Answer>("configured");
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Answer>("expected");
    QTest::newRow("No on Yes/No") << Answer::No << Buttons::YesNo << Answer::No;
    // A box without a No button answers with its own refusal, so a test can configure No once and
    // refuse boxes of both kinds.
    QTest::newRow("No on Ok/Cancel refuses") << Answer::No << Buttons::OkCancel << Answer::Cancel;
    // A single button leaves nothing to refuse with, so Ok comes back although No was configured.
    QTest::newRow("No on Ok only") << Answer::No << Buttons::Ok << Answer::Ok;
    QTest::newRow("Cancel on Yes/No refuses") << Answer::Cancel << Buttons::YesNo << Answer::No;
    QTest::newRow("Cancel on Yes/No/Cancel")
        << Answer::Cancel << Buttons::YesNoCancel << Answer::Cancel;
    // Agreement is carried over in the same way as refusal: Ok becomes Yes where the box has no Ok
    // button.
    QTest::newRow("Ok on Yes/No agrees") << Answer::Ok << Buttons::YesNo << Answer::Yes;
}

void TestDialogs::defaultAnswer()
{
    QFETCH(Answer, configured);
    QFETCH(Buttons, buttons);
    QFETCH(Answer, expected);
    ScriptedDialogs dialogs;
    dialogs.setDefaultAnswer(configured);
    QCOMPARE(DialogService::instance()->message("x", "Quavik", Icon::Question, buttons), expected);
    // Adapting the default answer to the buttons is not a script fault. Only a queued answer is
    // held to the buttons offered, as answerNotOfferedIsAScriptFault() shows.
    QVERIFY(dialogs.scriptErrors().isEmpty());
}

void TestDialogs::answerNotOfferedIsAScriptFault()
{
    ScriptedDialogs dialogs;
    dialogs.queueAnswer(Answer::Cancel);
    // Has to come before the call: it takes the expected warning out of the log, and the test
    // fails if no matching warning arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not offered"));
    // The queued Cancel does not exist on a Yes/No box. The result is the refusal, No, and not the
    // first button, Yes, as it would be with an empty queue.
    QCOMPARE(DialogService::instance()->message(QStringLiteral("真的要删除这条记录吗？"), "Quavik",
                                                Icon::Question, Buttons::YesNo),
             Answer::No);
    QCOMPARE(dialogs.scriptErrors().size(), 1);
    // The fault quotes the text of the box, which tells a reader which question the script did not
    // fit.
    QVERIFY(dialogs.scriptErrors().constFirst().contains(QStringLiteral("真的要删除这条记录吗？")));
}

void TestDialogs::standardErrorBox()
{
    ScriptedDialogs dialogs;
    // The caller gives only the error. Caption, icon and button come from showError(), and the
    // error text must arrive unchanged, with its bracketed prefix.
    DialogService::instance()->showError(
        DbError(QStringLiteral("[Microsoft][ODBC SQL Server Driver]一般性网络错误")));
    const ScriptedDialogs::Message m = dialogs.lastMessage();
    QCOMPARE(m.text, QStringLiteral("[Microsoft][ODBC SQL Server Driver]一般性网络错误"));
    QCOMPARE(m.caption, QStringLiteral("Quavik"));
    QCOMPARE(m.icon, Icon::Critical);
    QCOMPARE(m.buttons, Buttons::Ok);
}

void TestDialogs::savePaths_data()
{
    // The path the scripted user picks; an empty one stands for a cancelled dialog.
    QTest::addColumn<QString>("queued");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("expected");
    // The suffix is added as it was given, capitals included: "/tmp/Quavik" and ".XLS" make
    // "/tmp/Quavik.XLS".
    QTest::newRow("bare name gets the default extension") << "/tmp/Quavik"
                                                          << ".XLS"
                                                          << "/tmp/Quavik.XLS";
    // A missing dot is supplied, so "xls" has the same effect as ".xls" would.
    QTest::newRow("suffix without dot") << "/tmp/清单"
                                        << "xls"
                                        << "/tmp/清单.xls";
    // An extension already present wins over the default, even where the two differ in upper and
    // lower case only.
    QTest::newRow("own extension kept") << "/tmp/list.xls"
                                        << ".XLS"
                                        << "/tmp/list.xls";
    QTest::newRow("no default extension") << "/tmp/list"
                                          << ""
                                          << "/tmp/list";
    // An empty path must stay empty. With the suffix added, a cancelled dialog would look like a
    // choice of a file called ".XLS".
    QTest::newRow("cancelled") << ""
                               << ".XLS"
                               << "";
}

void TestDialogs::savePaths()
{
    QFETCH(QString, queued);
    QFETCH(QString, suffix);
    QFETCH(QString, expected);
    ScriptedDialogs dialogs;
    dialogs.queueSavePath(queued);
    DialogService::SaveRequest r;
    r.filter = QStringLiteral("Execl 文件(*.XLS)|*.XLS");
    r.defaultName = QStringLiteral("Quavik");
    r.defaultSuffix = suffix;
    QCOMPARE(DialogService::instance()->saveFileName(r), expected);
    QCOMPARE(dialogs.saves().size(), 1);
    QCOMPARE(dialogs.saves().constFirst().filter, r.filter);
    QCOMPARE(dialogs.saves().constFirst().defaultName, QStringLiteral("Quavik"));
    // The record holds the path as returned, after the extension was dealt with, and not the path
    // as queued.
    QCOMPARE(dialogs.saves().constFirst().answer, expected);
    // Nothing queued any more: the user cancels.
    QCOMPARE(DialogService::instance()->saveFileName(r), QString());
}

void TestDialogs::previewIsRecordedNotShown()
{
    ScriptedDialogs dialogs;
    QDialog preview;
    bool sawIt = false;
    // Set from inside showPreview(). Comparing addresses shows that the very dialog passed in
    // arrives at the callback.
    dialogs.setOnPreview([&](QWidget *w) { sawIt = (w == &preview); });
    DialogService::instance()->showPreview(&preview);
    QVERIFY(sawIt);
    QVERIFY(!preview.isVisible());
    QCOMPARE(dialogs.previews().size(), 1);
    QCOMPARE(dialogs.previews().constFirst().data(), &preview);
}

void TestDialogs::doubleInstallsAndRestores()
{
    // The cast tells the real service from a double, as instance() is typed as the base class.
    QVERIFY(dynamic_cast<QtDialogService *>(DialogService::instance()));
    {
        ScriptedDialogs outer;
        QCOMPARE(DialogService::instance(), &outer);
        {
            // Leaving this block must bring back outer and not the Qt service, so doubles can be
            // nested as long as they end in reverse order.
            ScriptedDialogs inner;
            QCOMPARE(DialogService::instance(), &inner);
        }
        QCOMPARE(DialogService::instance(), &outer);
        // Passing false creates a double without installing it, so instance() stays with outer.
        ScriptedDialogs passive(false);
        QCOMPARE(DialogService::instance(), &outer);
    }
    QVERIFY(dynamic_cast<QtDialogService *>(DialogService::instance()));
}

void TestDialogs::errorOnceDoesNotStackWhileOpen()
{
    // A source that fails at every tick and re-arms itself before it reports,
    // so it keeps ticking inside the nested event loop of its open box.
    ScriptedDialogs dialogs;
    const QString key = QStringLiteral("Timer1");
    const QString text = QStringLiteral("连接失败");
    int ticks = 0;
    int ticksWhileOpen = 0;
    bool running = true;
    QObject source; // pending ticks die with it
    // A named std::function and not auto, because the lambda refers to itself when it schedules
    // the next tick.
    std::function<void()> tick = [&] {
        if (!running)
            return;
        ++ticks;
        // Asked before showErrorOnce() below. An open key at this point means that the tick came
        // in through the event loop of the box.
        if (DialogService::isErrorOpen(key))
            ++ticksWhileOpen;
        QTimer::singleShot(5, &source, tick);
        DialogService::instance()->showErrorOnce(key, text);
    };
    bool openDuringBox = false;
    int boxesSeen = 0;
    dialogs.setOnMessage([&](const ScriptedDialogs::Message &) {
        ++boxesSeen;
        // Read from inside the box, when the key must already be held; once the box has closed it
        // is free again.
        openDuringBox = DialogService::isErrorOpen(key);
        // The user reads the first box while the source keeps failing.
        if (boxesSeen == 1)
            QTRY_VERIFY_WITH_TIMEOUT(ticksWhileOpen >= 3, 5000);
    });
    // The first tick is only scheduled here. It runs, and opens the box, inside the event loop
    // that the next line keeps turning.
    QTimer::singleShot(0, &source, tick);
    // A second message needs a closed first box, because ticks during the box add none. Reaching
    // two thus shows that the key was released.
    QTRY_VERIFY_WITH_TIMEOUT(dialogs.messages().size() >= 2, 5000);
    // Ticks still pending return at once from now on and open no further box.
    running = false;

    QVERIFY(openDuringBox);
    QVERIFY2(ticksWhileOpen >= 3, qPrintable(QString::number(ticksWhileOpen)));
    // One box for all the ticks while it was open; the first tick after it
    // closed showed the lasting fault again.
    QCOMPARE(dialogs.messages().constFirst().text, text);
    // The callback ran once per recorded box, so no message went past it.
    QCOMPARE(dialogs.messages().size(), boxesSeen);
    // Must be strictly less: the three or more ticks counted while the first box was open produced
    // no box of their own.
    QVERIFY(dialogs.messages().size() < ticks);
    QVERIFY(!DialogService::isErrorOpen(key));
}

void TestDialogs::errorOnceKeysAreIndependent()
{
    ScriptedDialogs dialogs;
    bool innerShown = false;
    // Starts as the opposite of the expected result, as does innerShown, so the test also fails if
    // the callback never runs.
    bool sameKeyShown = true;
    dialogs.setOnMessage([&](const ScriptedDialogs::Message &m) {
        // The "reminder" box passes through this same callback. The condition keeps it from
        // starting the inner calls again.
        if (m.text == QLatin1String("poll")) {
            // The outer box still holds "Timer1", so this call has to return false and show
            // nothing, while "Timer2" below is free.
            sameKeyShown = DialogService::instance()->showErrorOnce("Timer1", "poll again");
            innerShown = DialogService::instance()->showErrorOnce("Timer2", "reminder");
        }
    });
    QVERIFY(DialogService::instance()->showErrorOnce("Timer1", "poll"));
    QVERIFY(!sameKeyShown);
    QVERIFY(innerShown);
    // The outer box is listed first although the inner one finishes sooner. "poll again" is
    // missing, as it was never shown.
    QCOMPARE(dialogs.texts(), QStringList({"poll", "reminder"}));
}

void TestDialogs::errorOnceReleasesKeyWhenBoxThrows()
{
    ScriptedDialogs dialogs;
    dialogs.setOnMessage([](const ScriptedDialogs::Message &) { throw std::runtime_error("x"); });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             DialogService::instance()->showErrorOnce("Timer2", "e"));
    // A key left behind would silence its source for good, since later reports would be taken for
    // repeats of a box that is still open.
    QVERIFY(!DialogService::isErrorOpen("Timer2"));
}

void TestDialogs::realBoxLooksRight_data()
{
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Icon>("icon");
    // The captions in any order, as the test sorts them; defaultText and escapeText name the
    // buttons meant for Enter and Escape.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<QString>("escapeText");
    QTest::newRow("Ok") << Buttons::Ok << Icon::Information << QStringList{"确定"} << "确定"
                        << "确定";
    QTest::newRow("Ok/Cancel") << Buttons::OkCancel << Icon::Question << QStringList{"确定", "取消"}
                               << "确定"
                               << "取消";
    // With no Cancel button, Escape has to land on 否, the refusing one.
    QTest::newRow("Yes/No") << Buttons::YesNo << Icon::Question << QStringList{"是", "否"} << "是"
                            << "否";
    QTest::newRow("Yes/No/Cancel")
        << Buttons::YesNoCancel << Icon::Warning << QStringList{"是", "否", "取消"} << "是"
        << "取消";
}

void TestDialogs::realBoxLooksRight()
{
    QFETCH(Buttons, buttons);
    QFETCH(Icon, icon);
    QFETCH(QStringList, texts);
    QFETCH(QString, defaultText);
    QFETCH(QString, escapeText);

    // The text carries markup-looking user data and a Windows line break.
    const QString text = QStringLiteral("收货人 <b>张三</b>\r\n请及时查看。");
    // The box is built but not shown, so its properties can be read without an event loop. The
    // caller owns it, hence the unique_ptr.
    std::unique_ptr<QMessageBox> box(
        QtDialogService::buildMessageBox(text, QStringLiteral("Quavik"), icon, buttons));
    QCOMPARE(box->windowTitle(), QStringLiteral("Quavik"));
    // Under Qt's automatic detection the tags could be read as rich text and would disappear from
    // the name shown.
    QCOMPARE(box->textFormat(), Qt::PlainText);
    // The tags stay as literal characters, and the pair \r\n has become a single \n.
    QCOMPARE(box->text(), QStringLiteral("收货人 <b>张三</b>\n请及时查看。"));
    const QMessageBox::Icon expectedIcon = icon == Icon::Information ? QMessageBox::Information
                                           : icon == Icon::Warning   ? QMessageBox::Warning
                                           : icon == Icon::Critical  ? QMessageBox::Critical
                                                                     : QMessageBox::Question;
    QCOMPARE(box->icon(), expectedIcon);
    QStringList shown;
    for (QAbstractButton *b : box->buttons())
        shown << b->text();
    // Only the set of captions is compared, as the arrangement of the buttons is left to Qt and
    // the platform.
    shown.sort();
    texts.sort();
    QCOMPARE(shown, texts);
    QCOMPARE(box->defaultButton()->text(), defaultText);
    QCOMPARE(box->escapeButton()->text(), escapeText);
}

void TestDialogs::realBoxTitleIsOneLine()
{
    // A caption ending in a line feed and carriage return shows without them.
    std::unique_ptr<QMessageBox> box(QtDialogService::buildMessageBox(
        QStringLiteral("1--王五--\n\r"), QStringLiteral("已经配车的记录信息有：\n\r"),
        Icon::Information, Buttons::Ok));
    QCOMPARE(box->windowTitle(), QStringLiteral("已经配车的记录信息有："));
}

void TestDialogs::realBoxCentredOverItsWindow_data()
{
    QTest::addColumn<bool>("inner");
    // Here the asking widget is itself the top-level window; in the other row it sits in a
    // sub-window of an MDI area.
    QTest::newRow("a window of its own (login, lock screen)") << false;
    QTest::newRow("an inner window of the main window") << true;
}

void TestDialogs::realBoxCentredOverItsWindow()
{
    QFETCH(bool, inner);
    QWidget main;
    main.setGeometry(20, 20, 700, 500);
    // The widget handed to buildMessageBox() as the one that asks; the box must find the window
    // around it.
    QWidget *raiser = &main;
    QMdiSubWindow *sub = nullptr;
    if (inner) {
        auto *area = new QMdiArea(&main);
        area->setGeometry(0, 0, 700, 500);
        auto *child = new QWidget;
        sub = area->addSubWindow(child);
        sub->setGeometry(300, 200, 300, 200);
        // The content widget is passed, not its frame. The box is still expected over the frame,
        // which is what owner measures below.
        raiser = child;
    }
    main.show();
    // The place on the screen can be relied on only once the window is exposed; the same holds for
    // the box further down.
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    // A short text under a long caption: the box is wide enough for the caption.
    const QString caption = QStringLiteral("一个相当长的提示框标题文字");
    std::unique_ptr<QMessageBox> box(QtDialogService::buildMessageBox(
        QStringLiteral("非法用户！"), caption, Icon::Information, Buttons::Ok, raiser));
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // A sub-window's position is relative to its area, so it is mapped to screen coordinates, in
    // which the box as a top-level window is placed.
    const QRect owner = inner ? QRect(sub->mapToGlobal(QPoint(0, 0)), sub->size())
                              : QRect(main.mapToGlobal(QPoint(0, 0)), main.size());
    // Centring over the wrong window would show: the sub-window's centre lies near (450, 300) and
    // that of the main window at (350, 250), about 100 and 50 pixels apart.
    const QPoint offset = box->geometry().center() - owner.center();
    // Within rounding of the two centres; a box in a corner is hundreds of pixels off.
    QVERIFY2(qAbs(offset.x()) <= 3 && qAbs(offset.y()) <= 3,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    QVERIFY(box->width() > box->fontMetrics().horizontalAdvance(caption));
}

void TestDialogs::realBoxReturnsChosenButton_data()
{
    // The buttons to offer; click is the caption to press, and expected is the answer message()
    // must return for it.
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<QString>("click");
    QTest::addColumn<Answer>("expected");
    QTest::newRow("否") << Buttons::YesNo << "否" << Answer::No;
    QTest::newRow("是") << Buttons::YesNo << "是" << Answer::Yes;
    QTest::newRow("取消") << Buttons::YesNoCancel << "取消" << Answer::Cancel;
    QTest::newRow("确定") << Buttons::OkCancel << "确定" << Answer::Ok;
}

void TestDialogs::realBoxReturnsChosenButton()
{
    QFETCH(Buttons, buttons);
    QFETCH(QString, click);
    QFETCH(Answer, expected);
    QString seenText;
    // Has to exist before message() is called, as that call does not return until the click made
    // here closes the box.
    WhenModalAppears actor([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        seenText = box->text();
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == click)
                b->click();
        }
    });
    // Called directly instead of through instance(), so it need not be installed.
    QtDialogService real;
    QCOMPARE(
        real.message(QStringLiteral("真的要提走这票货吗？"), "Quavik", Icon::Question, buttons),
        expected);
    // Confirms that the box clicked was the one with this question.
    QCOMPARE(seenText, QStringLiteral("真的要提走这票货吗？"));
}

void TestDialogs::closedBoxAnswersCautiously_data()
{
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Answer>("expected");
    // With one button, closing the box can mean nothing but Ok.
    QTest::newRow("Ok") << Buttons::Ok << Answer::Ok;
    QTest::newRow("Ok/Cancel") << Buttons::OkCancel << Answer::Cancel;
    // There is no Cancel to report, so closing counts as No and never as consent.
    QTest::newRow("Yes/No") << Buttons::YesNo << Answer::No;
    QTest::newRow("Yes/No/Cancel") << Buttons::YesNoCancel << Answer::Cancel;
}

void TestDialogs::closedBoxAnswersCautiously()
{
    QFETCH(Buttons, buttons);
    QFETCH(Answer, expected);
    // Checks the mapping by itself, without a window: a result of -1 must give the cautious answer
    // for these buttons.
    QCOMPARE(QtDialogService::answerFor(-1, buttons), expected);
    // Escape gives the same.
    WhenModalAppears actor([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    QtDialogService real;
    QCOMPARE(real.message("x", "Quavik", Icon::Question, buttons), expected);
}

void TestDialogs::nameFilters_data()
{
    // Descriptions and patterns alternate, separated by bars. One pair becomes one Qt filter, with
    // the pattern in brackets after the description.
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    // Brackets inside the description are kept as text. Only the part after the bar is used as the
    // pattern, so both appear in the result.
    QTest::newRow("main window export")
        << "Excel File(*.XLS)|*.xls" << QStringList{"Excel File(*.XLS) (*.xls)"};
    QTest::newRow("deletion log export")
        << "Execl 文件(*.XLS)|*.XLS" << QStringList{"Execl 文件(*.XLS) (*.XLS)"};
    // With no bar there is no pattern, and the filter lets all files through.
    QTest::newRow("description only") << "xls" << QStringList{"xls (*)"};
    // Semicolons between patterns become blanks, the separator Qt uses, and two pairs give two
    // entries.
    QTest::newRow("two pairs, several patterns")
        << "Excel|*.xls;*.XLS|全部|*.*" << QStringList{"Excel (*.xls *.XLS)", "全部 (*.*)"};
    // No filter must give an empty list and not a list with one empty entry.
    QTest::newRow("empty") << "" << QStringList{};
}

void TestDialogs::nameFilters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(qtNameFilters(filter), expected);
}

void TestDialogs::realSaveDialogAppendsSuffix()
{
    // A new, empty folder, so no question about overwriting an existing file can interrupt the
    // dialog.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bare = dir.filePath(QStringLiteral("清单"));
    QString caption;
    QString proposed;
    QString folderType;
    WhenModalAppears actor([&](QWidget *w) {
        auto *dlg = qobject_cast<QFileDialog *>(w);
        QVERIFY(dlg);
        caption = dlg->windowTitle();
        // value(0) gives an empty string if nothing is selected, where an index would be out of
        // range.
        proposed = dlg->selectedFiles().value(0);
        // The type text the dialog shows for a folder; it is compared below to see that this
        // wording is Chinese as well.
        folderType = dlg->iconProvider()->type(QFileInfo(dir.path()));
        // Typed into the name box, as a user does: selectFile() leaves the box
        // as it is while it has the focus, which depends on the window system.
        auto *name = dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(bare);
        // QFileDialog declares accept() as protected, so it is called by name through the
        // meta-object system.
        QMetaObject::invokeMethod(dlg, "accept");
    });
    QtDialogService real;
    DialogService::SaveRequest r;
    r.filter = QStringLiteral("Excel File(*.XLS)|*.xls");
    r.defaultName = QStringLiteral("Quavik");
    r.defaultSuffix = QStringLiteral("xls");
    // The typed name has no extension, so "清单" in the temporary folder comes back as "清单.xls".
    QCOMPARE(real.saveFileName(r), bare + QStringLiteral(".xls"));
    QCOMPARE(caption, QStringLiteral("另存为"));
    QCOMPARE(folderType, QStringLiteral("文件夹"));
    // Whether the proposed name already shows its extension is left to the dialog, so both forms
    // pass.
    QVERIFY2(proposed.endsWith(QStringLiteral("Quavik")) || proposed.endsWith("Quavik.xls"),
             qPrintable(proposed));
}

void TestDialogs::realTextQuestion_data()
{
    QTest::addColumn<QString>("click");
    QTest::addColumn<bool>("answered");
    QTest::newRow("确定: the text as typed") << "确定" << true;
    QTest::newRow("取消: nothing") << "取消" << false;
}

void TestDialogs::realTextQuestion()
{
    QFETCH(QString, click);
    QFETCH(bool, answered);
    QString title;
    QString label;
    QStringList buttons;
    WhenModalAppears actor([&](QWidget *w) {
        auto *dialog = qobject_cast<QInputDialog *>(w);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        label = dialog->labelText();
        // The blanks at both ends are deliberate: the answer must come back untrimmed.
        dialog->findChild<QLineEdit *>()->setText(QStringLiteral(" 客户退票 "));
        for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
            buttons << b->text();
            // The loop goes on after the click and still collects the remaining captions, because
            // askText() can only return once this action has ended.
            if (b->text() == click)
                b->click();
        }
    });
    QtDialogService real;
    // The optional lets a cancelled question be told from an empty text that was confirmed.
    const std::optional<QString> typed =
        real.askText(QStringLiteral("请填写原因："), QStringLiteral("Quavik"));
    QCOMPARE(title, QStringLiteral("Quavik"));
    QCOMPARE(label, QStringLiteral("请填写原因："));
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
    QCOMPARE(typed.has_value(), answered);
    // The comparison above ends the test on a mismatch, so typed is known to hold a value here
    // before it is dereferenced.
    if (answered)
        QCOMPARE(*typed, QStringLiteral(" 客户退票 "));
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
