/*
 * Drives the main window by menu command name and checks which windows come up, then follows one
 * message from the database into an open message window. Each test gets a new fixture and a main
 * window wired by StartUp, with the rights in kRights granted before a command runs. The opened
 * windows are looked up through windowRef, so the tests see what the commands left behind and make
 * no window but the main one themselves.
 */
#include "Database.h"
#include "Procedures.h"
#include "StartUp.h"
#include "TClientTrack.h"
#include "TConsigneeInfo.h"
#include "TMain.h"
#include "TMsg.h"
#include "TestSupport.h"
#include "Tfrminputsay.h"
#include "Tfrmsaymanage.h"
#include "Tfrmsayqry.h"
#include "WindowFixture.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <memory>

namespace
{
const QStringList kRights = {"Msg",           "inputsay",      "sayedit",    "findsay",
                             "ConsigneeInfo", "SignatoryInfo", "ClientTrack"};
}

// The message, complaint and analysis windows as the real main window runs them.
class TestMessagingCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void commandsOpenTheirWindows();
    void pollRefreshesTheOpenMessageWindow();

private:
    std::unique_ptr<WindowFixture> m_fx;
    TMain *m_main = nullptr;
};

void TestMessagingCommands::init()
{
    QUAVIK_WINDOW_FIXTURE(m_fx, kRights);
    m_main = new TMain;
    StartUp::wireMainWindow(m_main);
    QHash<QString, bool> rights;
    for (const QString &r : kRights)
        rights.insert(r, true);
    m_main->applyRights(rights);
    m_main->resize(1100, 760);
}

void TestMessagingCommands::cleanup()
{
    // The main window goes first, while the fixture it was built under still exists; the other
    // order would leave it alive without that fixture.
    delete m_main;
    m_main = nullptr;
    m_fx.reset();
}

void TestMessagingCommands::commandsOpenTheirWindows()
{
    QVERIFY(m_main->runCommand(QStringLiteral("MiMsg")));
    QVERIFY(windowRef<TMsg>().get());
    QVERIFY(m_main->runCommand(QStringLiteral("Miinputsay")));
    QVERIFY(windowRef<Tfrminputsay>().get());
    QVERIFY(m_main->runCommand(QStringLiteral("Misayedit")));
    // isWindow() holds only for a top-level widget, so this one must not be embedded in the main
    // window.
    QVERIFY(windowRef<Tfrmsaymanage>().get()->isWindow());
    QVERIFY(m_main->runCommand(QStringLiteral("Mifindsay")));
    QVERIFY(windowRef<Tfrmsayqry>().get());
    QVERIFY(m_main->runCommand(QStringLiteral("MiConsigneeInfo")));
    QVERIFY(windowRef<TConsigneeInfo>().get());
    QVERIFY(m_main->runCommand(QStringLiteral("MiSignatoryInfo")));
    QVERIFY(windowRef<TSignatoryInfo>().get());
    QVERIFY(m_main->runCommand(QStringLiteral("MiClientTrack")));
    QVERIFY(windowRef<TClientTrack>().get());
}

void TestMessagingCommands::pollRefreshesTheOpenMessageWindow()
{
    m_main->show();
    QVERIFY(m_main->runCommand(QStringLiteral("MiMsg")));
    TMsg *w = windowRef<TMsg>().get();
    QVERIFY(w && w->PaMsg->isHidden());

    Procedures::SendMessage(Database::main(), QStringLiteral("王五"), QStringLiteral("测试员"),
                            QStringLiteral("在吗"));
    // Counted just before the poll, which is called directly instead of waiting for a timer. The
    // same count afterwards shows that the poll opened no message box.
    const int boxes = m_fx->dialogs().messages().size();
    m_main->Timer1Timer();
    // The open window takes the news: its envelope moves, the main window's icon stays off.
    QVERIFY(!w->PaMsg->isHidden());
    QVERIFY(m_main->PaParent->isHidden());
    QCOMPARE(m_fx->dialogs().messages().size(), boxes);

    // Reading the last waiting message stops the main window's icon as well.
    m_main->PaParent->show();
    // Panel and timer are switched on by hand because the poll left the panel hidden; otherwise
    // the last two checks could pass without ImgMsgClick() touching the main window.
    m_main->Timer->start();
    w->ImgMsgClick();
    QCOMPARE(w->MemReceiveMsg->toPlainText(), QStringLiteral("在吗"));
    QVERIFY(!m_main->Timer->isActive());
    QVERIFY(m_main->PaParent->isHidden());
}

QTEST_MAIN(TestMessagingCommands)
#include "tst_messagingcommands_db.moc"
