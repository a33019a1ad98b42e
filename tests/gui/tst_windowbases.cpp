#include "WindowBases.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace
{

// The main window as the child windows see it: an area for them and the
// sizes of the bars, set by each test.
class FakeMain : public QMainWindow, public MainHost
{
public:
    FakeMain()
    {
        area = new QMdiArea;
        prepareMdiArea(area);
        // The main window takes ownership of the area here, so deleting it also deletes the area
        // and the sub-windows inside.
        setCentralWidget(area);
        resize(1200, 800);
        // Independent of the 1200 × 800 above: a 650 wide child lands at x = (1000 - 650) / 2 =
        // 175. Enlarging the real window would not change the expected rectangles.
        metrics = {1000, 700, 20, 22, 32, 9};
    }
    QMdiArea *mdiArea() const override { return area; }
    MainMetrics mainMetrics() const override { return metrics; }

    QMdiArea *area;
    MainMetrics metrics;
};

// Working windows of each base, counting how often their close handler ran.
class WideWindow : public TChildBasic0
{
public:
    using TChildBasic0::TChildBasic0;
    int closes = 0;
    // While set, the close handler ignores the event, which makes close() return false and keeps
    // the window alive.
    bool refuse = false;

protected:
    void closeEvent(QCloseEvent *e) override
    {
        // Counted before the decision, so refused attempts are included.
        ++closes;
        if (refuse)
            e->ignore();
        else
            TChildBasic0::closeEvent(e);
    }
};

class SmallWindow : public TChildBasic1
{
public:
    using TChildBasic1::TChildBasic1;
};

class OwnWindow : public TBasic0
{
public:
    using TBasic0::TBasic0;
};

} // namespace

// Needed to carry the struct through the test data table. It has to stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(MainMetrics)

class TestWindowBases : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void placement_data();
    void placement();

    void childIsPlacedInTheArea();
    void smallChildIsPlacedBelowTheDocks();
    void secondCommandBringsTheOpenWindowToTheFront();
    void windowOpensAtItsSizeOverAMaximisedOne();
    void closingFromInsideFreesWindowAndFrame();
    void closingTheFrameFreesBoth();
    void refusedCloseKeepsBoth();
    void reopenedWindowStartsAtTheBasePlace();
    void resizedMainPlacesTheNextWindow();
    void ownWindowIsMaximisedAndFreed();
    void childWithoutMainWindowIsAWindowOfItsOwn();
    void derivedWindowMayBecomeItsOwnWindow();
    void modalRunEndsWhenTheWindowCloses();

private:
    FakeMain *m_main = nullptr;
};

void TestWindowBases::init()
{
    m_main = new FakeMain;
    m_main->show();
}

// Runs after each test, also after a failed one, so a window left open by an early return is still
// removed.
void TestWindowBases::cleanup()
{
    delete m_main;
    m_main = nullptr;
    // Deferred deletions normally wait for the event loop. Delivering them here, for all objects,
    // keeps a window closed in one test from still existing in the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Both windows are centred: x is half of client width minus window width. The wide one takes the
// height left after all four bars, 700 - 20 - 22 - 32 - 9 = 617; the small one keeps 250 × 350 and
// starts below both docks, at 32 + 9 = 41.
void TestWindowBases::placement_data()
{
    QTest::addColumn<MainMetrics>("m");
    QTest::addColumn<QRect>("wide");
    QTest::addColumn<QRect>("small");
    // client width, client height, status bar, menu bar, dock 1, dock 2
    QTest::newRow("1000 wide") << MainMetrics{1000, 700, 20, 22, 32, 9} << QRect(175, 0, 650, 617)
                               << QRect(375, 41, 250, 350);
    // 351 / 2 and 751 / 2 drop their remainder, giving the same 175 and 375 as a width of 1000.
    QTest::newRow("odd width truncates") << MainMetrics{1001, 700, 20, 22, 32, 9}
                                         << QRect(175, 0, 650, 617) << QRect(375, 41, 250, 350);
    QTest::newRow("1024 × 768 desktop") << MainMetrics{1016, 734, 19, 20, 32, 9}
                                        << QRect(183, 0, 650, 654) << QRect(383, 41, 250, 350);
    QTest::newRow("exactly the window width")
        << MainMetrics{650, 500, 0, 0, 0, 0} << QRect(0, 0, 650, 500) << QRect(200, 0, 250, 350);
    // Narrower than the window: the half is negative and rounds toward zero.
    QTest::newRow("one pixel narrower")
        << MainMetrics{649, 500, 0, 0, 0, 0} << QRect(0, 0, 650, 500) << QRect(199, 0, 250, 350);
    // (599 - 650) / 2 is -25 in integer division; rounding down would give -26. The height is 500
    // - 10 - 10 - 32 - 9 = 439.
    QTest::newRow("narrow, odd") << MainMetrics{599, 500, 10, 10, 32, 9} << QRect(-25, 0, 650, 439)
                                 << QRect(174, 41, 250, 350);
    QTest::newRow("narrower than the small window")
        << MainMetrics{249, 400, 0, 0, 5, 6} << QRect(-200, 0, 650, 389) << QRect(0, 11, 250, 350);
}

void TestWindowBases::placement()
{
    QFETCH(MainMetrics, m);
    QFETCH(QRect, wide);
    QFETCH(QRect, small);
    QCOMPARE(childBasic0Geometry(m), wide);
    QCOMPARE(childBasic1Geometry(m), small);
}

void TestWindowBases::childIsPlacedInTheArea()
{
    WideWindow *w = openChild<WideWindow>(OpenMode::NonModal, m_main);
    QVERIFY(w);
    QCOMPARE(windowRef<WideWindow>().get(), w);
    QMdiSubWindow *sub = w->subWindow();
    QVERIFY(sub);
    QCOMPARE(sub->mdiArea(), m_main->area);
    QCOMPARE(m_main->area->subWindowList().size(), 1);
    QCOMPARE(sub->geometry(), QRect(175, 0, 650, 617));
    QVERIFY(sub->isVisible());
    QVERIFY(w->isVisible());
    QWidget *panel = w->findChild<QWidget *>(QStringLiteral("bsSkinPaBasic"));
    QVERIFY(panel);
    QCOMPARE(panel, w->panel());
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
}

void TestWindowBases::smallChildIsPlacedBelowTheDocks()
{
    SmallWindow *w = openChild<SmallWindow>(OpenMode::NonModal, m_main);
    QVERIFY(w->subWindow());
    QCOMPARE(w->frameGeometryRect(), QRect(375, 41, 250, 350));
}

void TestWindowBases::secondCommandBringsTheOpenWindowToTheFront()
{
    WideWindow *wide = openChild<WideWindow>(OpenMode::NonModal, m_main);
    SmallWindow *small = openChild<SmallWindow>(OpenMode::NonModal, m_main);
    QCOMPARE(m_main->area->activeSubWindow(), small->subWindow());
    // The same pointer and an unchanged count of two show that the existing window was reused
    // instead of a second one being created.
    QCOMPARE(openChild<WideWindow>(OpenMode::NonModal, m_main), wide);
    QCOMPARE(m_main->area->subWindowList().size(), 2);
    QCOMPARE(m_main->area->activeSubWindow(), wide->subWindow());
}

void TestWindowBases::windowOpensAtItsSizeOverAMaximisedOne()
{
    WideWindow *wide = openChild<WideWindow>(OpenMode::NonModal, m_main);
    // By default QMdiArea passes the maximised state on to the next sub-window activated, which
    // would spoil the fixed size of the small one.
    wide->subWindow()->showMaximized();
    SmallWindow *small = openChild<SmallWindow>(OpenMode::NonModal, m_main);
    QCOMPARE(m_main->area->activeSubWindow(), small->subWindow());
    QVERIFY(!small->subWindow()->isMaximized());
    QCOMPARE(small->frameGeometryRect().size(), QSize(250, 350));
    // Back to the maximised one and again to the small one: each keeps its state.
    bringToFront(wide);
    QVERIFY(wide->subWindow()->isMaximized());
    bringToFront(small);
    QVERIFY(!small->subWindow()->isMaximized());
}

void TestWindowBases::closingFromInsideFreesWindowAndFrame()
{
    // The window's own exit button calls close().
    WideWindow *w = openChild<WideWindow>(OpenMode::NonModal, m_main);
    auto *exit = new QPushButton(QStringLiteral("退出"), w->panel());
    connect(exit, &QPushButton::clicked, w, &QWidget::close);
    // QPointer turns null when the object is destroyed, so the checks below tell a freed window
    // from one that is merely hidden.
    QPointer<WideWindow> window(w);
    QPointer<QMdiSubWindow> frame(w->subWindow());
    exit->click();
    // The reference is empty at once, before the window is gone.
    QVERIFY(!windowRef<WideWindow>());
    QTRY_VERIFY(window.isNull());
    QTRY_VERIFY(frame.isNull());
    QVERIFY(m_main->area->subWindowList().isEmpty());
}

void TestWindowBases::closingTheFrameFreesBoth()
{
    WideWindow *w = openChild<WideWindow>(OpenMode::NonModal, m_main);
    QPointer<WideWindow> window(w);
    QPointer<QMdiSubWindow> frame(w->subWindow());
    QVERIFY(frame->close());
    // Closing the frame must reach the inner window's handler exactly once. Reading w is still
    // valid here because its deletion waits for the event loop.
    QCOMPARE(w->closes, 1);
    QVERIFY(!windowRef<WideWindow>());
    QTRY_VERIFY(window.isNull());
    QTRY_VERIFY(frame.isNull());
    QVERIFY(m_main->area->subWindowList().isEmpty());
}

void TestWindowBases::refusedCloseKeepsBoth()
{
    WideWindow *w = openChild<WideWindow>(OpenMode::NonModal, m_main);
    w->refuse = true;
    QPointer<WideWindow> window(w);
    QPointer<QMdiSubWindow> frame(w->subWindow());
    // Refusal is tried from both sides: through the frame, which has to ask its inner window, and
    // on the window itself.
    QVERIFY(!frame->close());
    QVERIFY(!w->close());
    // Lets the event loop run, so a deletion wrongly scheduled by a refused close would show up in
    // the next check.
    QTest::qWait(20);
    QVERIFY(window && frame && frame->isVisible() && w->isVisible());
    QCOMPARE(windowRef<WideWindow>().get(), w);
    // Once it agrees, the close handler has run once for that close.
    w->refuse = false;
    // Read before the final close, since w may not be used once the event loop has run. The value
    // is 2, one for each refused attempt.
    const int before = w->closes;
    QVERIFY(w->close());
    QTRY_VERIFY(frame.isNull());
    QVERIFY(window.isNull());
    QCOMPARE(before, 2);
}

void TestWindowBases::reopenedWindowStartsAtTheBasePlace()
{
    WideWindow *w = openChild<WideWindow>(OpenMode::NonModal, m_main);
    w->subWindow()->move(5, 60);
    QPointer<WideWindow> old(w);
    w->close();
    // The old window must be gone first, so that the next open has to build a new one.
    QTRY_VERIFY(old.isNull());
    WideWindow *again = openChild<WideWindow>(OpenMode::NonModal, m_main);
    QVERIFY(again);
    QCOMPARE(again->frameGeometryRect(), QRect(175, 0, 650, 617));
    // A zero counter proves a fresh object; comparing addresses would not, as the allocator may
    // reuse the old one.
    QCOMPARE(again->closes, 0);
}

void TestWindowBases::resizedMainPlacesTheNextWindow()
{
    // Changed after the main window was built, to show that the sizes are read when a child opens:
    // (1280 - 250) / 2 = 515, (1280 - 650) / 2 = 315 and 900 - 83 = 817.
    m_main->metrics = {1280, 900, 20, 22, 32, 9};
    SmallWindow *w = openChild<SmallWindow>(OpenMode::NonModal, m_main);
    QCOMPARE(w->frameGeometryRect(), QRect(515, 41, 250, 350));
    WideWindow *wide = openChild<WideWindow>(OpenMode::NonModal, m_main);
    QCOMPARE(wide->frameGeometryRect(), QRect(315, 0, 650, 817));
}

void TestWindowBases::ownWindowIsMaximisedAndFreed()
{
    OwnWindow *w = openChild<OwnWindow>(OpenMode::NonModal);
    QVERIFY(w->isWindow());
    QVERIFY(!w->subWindow());
    QVERIFY(w->windowState() & Qt::WindowMaximized);
    QVERIFY(w->panel());
    QPointer<OwnWindow> window(w);
    w->close();
    QVERIFY(!windowRef<OwnWindow>());
    QTRY_VERIFY(window.isNull());
}

void TestWindowBases::childWithoutMainWindowIsAWindowOfItsOwn()
{
    // Built directly, without a main window to supply bar sizes, so only the size is checked and
    // not the position.
    auto *w = new SmallWindow(nullptr);
    QVERIFY(w->isWindow());
    QVERIFY(!w->subWindow());
    QCOMPARE(w->size(), QSize(250, 350));
    // Never closed, so delete-on-close does not apply and the test frees it itself.
    delete w;
}

void TestWindowBases::derivedWindowMayBecomeItsOwnWindow()
{
    // The short-message window is a small child that lives as a window of its own.
    auto *w = new SmallWindow(m_main);
    QVERIFY(w->subWindow());
    QPointer<QMdiSubWindow> frame(w->subWindow());
    w->makeOwnWindow();
    // Checked without waiting: the frame has to be gone by the time makeOwnWindow returns, while
    // the window itself lives on.
    QVERIFY(frame.isNull());
    QVERIFY(w->isWindow());
    QCOMPARE(w->size(), QSize(250, 350));
    QVERIFY(m_main->area->subWindowList().isEmpty());
    QPointer<SmallWindow> window(w);
    w->showForm();
    w->close();
    QTRY_VERIFY(window.isNull());
}

void TestWindowBases::modalRunEndsWhenTheWindowCloses()
{
    // The lock screen derives from no base and is opened modally.
    class Lock : public QWidget
    {
    public:
        Lock() : QWidget(nullptr, Qt::Window) { setAttribute(Qt::WA_DeleteOnClose); }
    };
    bool wasOpen = false;
    // Queued before the modal open, because that call does not return until the window closes; the
    // timer fires inside its nested event loop. The result goes into a flag since a failing
    // QVERIFY in the lambda would only leave the lambda. Capturing locals by reference works
    // because they outlive the blocking call.
    QTimer::singleShot(30, this, [&] {
        Lock *open = windowRef<Lock>().get();
        wasOpen = open && open->isVisible() && open->isModal();
        if (open)
            open->close();
    });
    openChild<Lock>(OpenMode::Modal);
    QVERIFY(wasOpen);
    QTRY_VERIFY(!windowRef<Lock>());
}

// Creates the application object the widgets need and runs the test slots. The moc include below
// is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestWindowBases)
#include "tst_windowbases.moc"
