/*
 * Runs the tracking commands by name and checks that their windows become MDI sub-windows, that a
 * repeated command reuses the window, and that commands fail once rights are withdrawn. A second
 * test follows a consignment from the goods dataset into the timeline of the tracking window. Both
 * start from a new fixture and main window, with the commands registered and three rights granted
 * before the first runCommand().
 */
#include "DataSet.h"
#include "DmQuavik.h"
#include "Fixtures.h"
#include "TAbnormityTrack.h"
#include "TBackTrack.h"
#include "TFlowTrack.h"
#include "TMain.h"
#include "TNavigation.h"
#include "TestSupport.h"
#include "TrackCommands.h"
#include "WindowFixture.h"

#include <QMdiSubWindow>
#include <QTest>

#include <memory>

// Full tracking, the exceptions and returned goods open from their menu
// commands of the real main window, one window each, with the menu's rights.
class TestTrackCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void commandsOpenTheirWindows();
    void trackingShowsTheQueryWindowsConsignment();

private:
    std::unique_ptr<WindowFixture> m_fx;
    TMain *m_main = nullptr;
};

void TestTrackCommands::init()
{
    const QStringList rights{QStringLiteral("FlowTrack"), QStringLiteral("AbnormityTrack"),
                             QStringLiteral("BackTrack")};
    QUAVIK_WINDOW_FIXTURE(m_fx, rights);
    m_main = new TMain;
    // Runs before each test, so registration has to tolerate being repeated within one process.
    registerTrackCommands();
    QHash<QString, bool> granted;
    for (const QString &r : rights)
        granted.insert(r, true);
    m_main->applyRights(granted);
    m_main->resize(1100, 760);
}

void TestTrackCommands::cleanup()
{
    // Deleted before the fixture is reset, so that the window does not outlive the data module the
    // tests reach through m_fx.
    delete m_main;
    m_main = nullptr;
    m_fx.reset();
}

void TestTrackCommands::commandsOpenTheirWindows()
{
    QVERIFY(m_main->runCommand(QStringLiteral("MiFlowTrack")));
    TFlowTrack *flow = windowRef<TFlowTrack>().get();
    QVERIFY(flow && flow->subWindow());
    QCOMPARE(flow->subWindow()->mdiArea(), m_main->mdiArea());
    QCOMPARE(flow->windowTitle(), QStringLiteral("全程跟踪"));
    QVERIFY(m_main->runCommand(QStringLiteral("MiFlowTrack")));
    QCOMPARE(windowRef<TFlowTrack>().get(), flow); // one at most

    QVERIFY(m_main->runCommand(QStringLiteral("MiAbnormityTrack")));
    TAbnormityTrack *abnormity = windowRef<TAbnormityTrack>().get();
    QVERIFY(abnormity && abnormity->subWindow());
    QCOMPARE(abnormity->windowTitle(), QStringLiteral("异常分析"));

    QVERIFY(m_main->runCommand(QStringLiteral("MiBackTrack")));
    TBackTrack *back = windowRef<TBackTrack>().get();
    QVERIFY(back && back->subWindow());
    QCOMPARE(back->windowTitle(), QStringLiteral("配送返货"));

    QHash<QString, bool> none;
    // An empty map takes back what init() granted. Both windows were opened above, so a false
    // result also shows that an open window does not let its command through.
    m_main->applyRights(none);
    QVERIFY(!m_main->runCommand(QStringLiteral("MiBackTrack")));
    QVERIFY(!m_main->runCommand(QStringLiteral("MiAbnormityTrack")));
}

void TestTrackCommands::trackingShowsTheQueryWindowsConsignment()
{
    const int id = Fixtures::addConsignment({{QStringLiteral("Addr"), QStringLiteral("北京")},
                                             {QStringLiteral("Waybill"), QStringLiteral("999-1")}});
    DataSet *goods = m_fx->dm().SmpDsGoodsInfo;
    // Selecting by NumID leaves the new consignment as the only row. The first run below already
    // has this row and still finds nothing, so the dataset alone is not enough.
    goods->open(QStringLiteral("select * from GoodsInfoSubView where NumID = ?"), {id});
    // Without the query window there is no current consignment to show.
    QVERIFY(m_main->runCommand(QStringLiteral("MiFlowTrack")));
    QVERIFY(!windowRef<TFlowTrack>().get()->timeline().found);
    QVERIFY(openNavigation(m_main));
    QVERIFY(m_main->runCommand(QStringLiteral("MiFlowTrack")));
    // The second command must bring the timeline up to date even when it finds the tracking window
    // already open from the first.
    TFlowTrack *flow = windowRef<TFlowTrack>().get();
    QVERIFY(flow);
    QVERIFY(flow->timeline().found);
    QCOMPARE(flow->timeline().id, qint64(id));
    QCOMPARE(flow->timeline().waybill, QStringLiteral("999-1"));
}

QTEST_MAIN(TestTrackCommands)
#include "tst_trackcommands_db.moc"
