/*
 * Opens the intake windows by their menu commands on a real TMain and checks what kind of window
 * each becomes: an MDI child, a top-level window or a modal one. init() registers the commands and
 * grants the rights that runCommand() depends on. The tests then fetch each window with
 * windowRef(), and running a command twice shows whether its window is reused or made anew.
 */
#include "Database.h"
#include "DmQuavik.h"
#include "IntakeCommands.h"
#include "LoginInfo.h"
#include "Rights.h"
#include "Sql.h"
#include "TDataChange.h"
#include "TDeleteSelect.h"
#include "TFaxInPut.h"
#include "TMain.h"
#include "TPowerSetting.h"
#include "TUsefulData.h"
#include "TUserManage.h"
#include "TestSupport.h"
#include "Tfrmcurscode.h"
#include "Tfrmsetother.h"
#include "Tfrmstop.h"
#include "WindowFixture.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>

#include <memory>

// The intake windows open from their menu commands of the real main window.
class TestIntakeCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void commandsOpenTheirWindows();
    void laterCommandsOpenTheirWindows();

private:
    std::unique_ptr<WindowFixture> m_fx;
    TMain *m_main = nullptr;
};

void TestIntakeCommands::init()
{
    QUAVIK_WINDOW_FIXTURE(m_fx,
                          QStringList{QStringLiteral("UsefulData"), QStringLiteral("setother"),
                                      QStringLiteral("stop"), QStringLiteral("curscode"),
                                      QStringLiteral("FaxInPut"), QStringLiteral("UserManage"),
                                      QStringLiteral("PowerSetting"), QStringLiteral("DataChange"),
                                      QStringLiteral("DeleteSelect")});
    m_main = new TMain;
    registerIntakeCommands();
    QHash<QString, bool> rights;
    // The same nine names as in the list given to the fixture above. A command added to these
    // tests needs its right in both places.
    for (const QString &r : {"UsefulData", "setother", "stop", "curscode", "FaxInPut", "UserManage",
                             "PowerSetting", "DataChange", "DeleteSelect"})
        rights.insert(r, true);
    m_main->applyRights(rights);
    m_main->resize(1100, 760);
}

void TestIntakeCommands::cleanup()
{
    // Deleted before the fixture it was built on; the null pointer keeps a later cleanup() from
    // deleting it twice if init() stops early.
    delete m_main;
    m_main = nullptr;
    m_fx.reset();
}

void TestIntakeCommands::commandsOpenTheirWindows()
{
    QVERIFY(m_main->runCommand(QStringLiteral("MiUsefulData")));
    TUsefulData *useful = windowRef<TUsefulData>().get();
    QVERIFY(useful);
    QVERIFY(useful->subWindow());
    QCOMPARE(useful->subWindow()->mdiArea(), m_main->mdiArea());
    // The first child window is expected in the top left corner of the MDI area.
    QCOMPARE(useful->frameGeometryRect().topLeft(), QPoint(0, 0));
    QVERIFY(m_main->runCommand(QStringLiteral("MiUsefulData")));
    QCOMPARE(windowRef<TUsefulData>().get(), useful); // one at most

    QVERIFY(m_main->runCommand(QStringLiteral("Misetother")));
    Tfrmsetother *setother = windowRef<Tfrmsetother>().get();
    QVERIFY(setother && setother->isWindow() && !setother->subWindow());

    QVERIFY(m_main->runCommand(QStringLiteral("Micurscode")));
    QVERIFY(windowRef<Tfrmcurscode>().get());

    // Modal and fresh on every command.
    QList<QPointer<Tfrmstop>> seen;
    int opened = 0;
    for (int i = 0; i < 2; ++i) {
        // The command below blocks while its modal window is open, so the closing is queued
        // beforehand and runs inside the modal loop. Without it the test would hang. The null
        // check keeps a window that never came up from crashing the callback.
        QTimer::singleShot(0, this, [&seen, &opened] {
            seen << windowRef<Tfrmstop>().get();
            if (seen.last()) {
                ++opened;
                seen.last()->close();
            }
        });
        QVERIFY(m_main->runCommand(QStringLiteral("Mistop")));
        // Counts one window per pass, 1 and then 2, so a command that returned without showing its
        // window is noticed.
        QCOMPARE(opened, i + 1);
        QTRY_VERIFY(!seen.last()); // freed after its run: the next command makes a new one
    }

    // Without the right the command does not run.
    QHash<QString, bool> none;
    // Rights are replaced as a whole: the empty map also withdraws the one for Micurscode, which
    // ran earlier in this test.
    m_main->applyRights(none);
    QVERIFY(!m_main->runCommand(QStringLiteral("Micurscode")));
}

// Waybill entry, users, rights, change notices and the deletion log: each
// command opens its one window (a child of the main window or a window of
// its own, as the window is).
void TestIntakeCommands::laterCommandsOpenTheirWindows()
{
    QVERIFY(m_main->runCommand(QStringLiteral("MiFaxInPut")));
    TFaxInPut *fax = windowRef<TFaxInPut>().get();
    QVERIFY(fax && fax->subWindow());
    QCOMPARE(fax->windowTitle(), QStringLiteral("传真录入"));
    QVERIFY(m_main->runCommand(QStringLiteral("MiFaxInPut")));
    QCOMPARE(windowRef<TFaxInPut>().get(), fax);

    QVERIFY(m_main->runCommand(QStringLiteral("MiUserManage")));
    // The pointer is tested before subWindow() is called on it, so a window that did not open
    // fails the check instead of crashing the test.
    QVERIFY(windowRef<TUserManage>().get() && windowRef<TUserManage>().get()->subWindow());
    QVERIFY(m_main->runCommand(QStringLiteral("MiPowerSetting")));
    QVERIFY(windowRef<TPowerSetting>().get() && windowRef<TPowerSetting>().get()->subWindow());
    QVERIFY(m_main->runCommand(QStringLiteral("MiDataChange")));
    // No subWindow() means that this one stands outside the MDI area, as does the deletion log
    // below.
    QVERIFY(windowRef<TDataChange>().get() && !windowRef<TDataChange>().get()->subWindow());
    QVERIFY(m_main->runCommand(QStringLiteral("MiDeleteSelect")));
    QVERIFY(windowRef<TDeleteSelect>().get() && !windowRef<TDeleteSelect>().get()->subWindow());
}

QTEST_MAIN(TestIntakeCommands)
#include "tst_intakecommands_db.moc"
