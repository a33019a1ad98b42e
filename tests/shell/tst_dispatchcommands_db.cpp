/*
 * Runs menu commands on a real TMain and looks up the windows they open through windowRef().
 * init() has to register the commands and grant the rights before runCommand() can succeed.
 * Matching and cancellation must sit in the main window's MDI area, while the pick-up list must be
 * a window of its own.
 */
#include "DispatchCommands.h"
#include "NumberList.h"
#include "TCancellation.h"
#include "TMain.h"
#include "TMatchCar.h"
#include "TestSupport.h"
#include "Tfrmgoodslist.h"
#include "WindowFixture.h"

#include <QMdiSubWindow>
#include <QTest>

#include <memory>

// Car matching, cash cancellation and the pick-up list open from their menu
// commands of the real main window, one window each.
class TestDispatchCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void commandsOpenTheirWindows();

private:
    std::unique_ptr<WindowFixture> m_fx;
    TMain *m_main = nullptr;
};

void TestDispatchCommands::init()
{
    // One list feeds both the fixture and applyRights(), so the two cannot drift apart.
    const QStringList rights{QStringLiteral("MatchCar"), QStringLiteral("Cancellation"),
                             QStringLiteral("goodslist")};
    QUAVIK_WINDOW_FIXTURE(m_fx, rights);
    m_main = new TMain;
    registerDispatchCommands();
    QHash<QString, bool> granted;
    for (const QString &r : rights)
        granted.insert(r, true);
    m_main->applyRights(granted);
    m_main->resize(1100, 760);
}

void TestDispatchCommands::cleanup()
{
    // The main window was made after the fixture and goes before it, while what the fixture
    // provides still exists.
    delete m_main;
    m_main = nullptr;
    m_fx.reset();
}

void TestDispatchCommands::commandsOpenTheirWindows()
{
    QVERIFY(m_main->runCommand(QStringLiteral("MiMatchCar")));
    TMatchCar *match = windowRef<TMatchCar>().get();
    QVERIFY(match && match->subWindow());
    QCOMPARE(match->subWindow()->mdiArea(), m_main->mdiArea());
    QCOMPARE(match->windowTitle(), QStringLiteral("配车"));
    QVERIFY(m_main->runCommand(QStringLiteral("MiMatchCar")));
    // The same pointer shows that the second command brought back the open window instead of
    // making another.
    QCOMPARE(windowRef<TMatchCar>().get(), match); // one at most

    QVERIFY(m_main->runCommand(QStringLiteral("MiCancellation")));
    TCancellation *cancel = windowRef<TCancellation>().get();
    QVERIFY(cancel && cancel->subWindow());
    QCOMPARE(cancel->windowTitle(), QStringLiteral("收银取消"));

    QVERIFY(m_main->runCommand(QStringLiteral("Migoodslist")));
    Tfrmgoodslist *list = windowRef<Tfrmgoodslist>().get();
    QVERIFY(list && list->isWindow() && !list->subWindow());
    QCOMPARE(list->windowTitle(), QStringLiteral("提货清单"));
    QVERIFY(m_main->runCommand(QStringLiteral("Migoodslist")));
    QCOMPARE(windowRef<Tfrmgoodslist>().get(), list);

    // Each window has its own number list: typing into one leaves the other's alone.
    match->numberList->appendNumber(7);
    QVERIFY(cancel->numberList->entries().isEmpty());

    // An empty map takes every right away, so a command that ran a moment ago must now return
    // false.
    QHash<QString, bool> none;
    m_main->applyRights(none);
    QVERIFY(!m_main->runCommand(QStringLiteral("MiCancellation")));
}

QTEST_MAIN(TestDispatchCommands)
#include "tst_dispatchcommands_db.moc"
