/*
 * Drives a real TMain window over a database prepared for each test and checks what the user would
 * see and what ends up in the tables. init() builds the login data, the data module, the scripted
 * dialogs and the main window in that order, and cleanup() takes them down in reverse. The tests
 * act through menu items, toolbar buttons, keys or direct calls of the timer handlers. They then
 * read the outcome from the shared data set SmpDsGoodsInfo, the recorded dialogs, the open windows
 * and plain SQL. Rights decide which commands run, so most tests call applyRights() before using
 * one. A slot ending in _data supplies the rows for the slot of the same name.
 */
#include "Commands.h"
#include "DataSet.h"
#include "Database.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "Fixtures.h"
#include "LoginInfo.h"
#include "MsnMsg.h"
#include "Placeholders.h"
#include "Procedures.h"
#include "ProjectGrid.h"
#include "Public.h"
#include "Rights.h"
#include "ScriptedDialogs.h"
#include "Sql.h"
#include "StartUp.h"
#include "TFind.h"
#include "TLock.h"
#include "TMain.h"
#include "TNavigation.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace
{

using Answer = DialogService::Answer;
using Icon = DialogService::Icon;

// The text expected when a record command runs while no query window is open.
const QString kNoQuery = QStringLiteral("请先执行查询！");
// The user's display name, separate from the login name. Short messages are addressed to it, and
// the reprint entry in FlowNote begins with it.
const QString kUser = QStringLiteral("张三");
// Every row from addGoods() carries this address. The unsettled reminder counts rows of this
// address only, so a row for "分部" is used there as the counterexample.
const QString kAddr = QStringLiteral("总部");
// The login and password go into LoginInfo in init() and are typed again by unlockWhenShown(), so
// both places must keep using the same constants.
const QString kLogin = QStringLiteral("zhang");
const QString kPassword = QStringLiteral("Secret1");

// Builds a rights row with every known right granted. The keys are right names such as "FaxInPut",
// not menu item names such as "MiFaxInPut". Tests that need one right withheld take this row and
// overwrite a single entry.
QHash<QString, bool> allRights()
{
    QHash<QString, bool> rights;
    for (const QString &name : Rights::names())
        rights.insert(name, true);
    return rights;
}

// Flattens a menu into strings so that names, captions, order and grouping are compared in one
// step. An item gives "objectName:text", for example "MiWord:Word", and a separator gives "-".
QStringList itemsOf(const QMenu *menu)
{
    QStringList items;
    for (const QAction *a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-")
                                   : a->objectName() + QLatin1Char(':') + a->text());
    return items;
}

} // namespace

using RightsRow = QHash<QString, bool>;

// Qt Test runs each private slot as a test and calls init() and cleanup() around every data row,
// not just around every slot. Two rows of one table therefore never share a window or a database.
// A new slot needs only its declaration here, plus a _data partner if it reads values with QFETCH.
class TestMain : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void creation();
    void statusBarParts();
    void menuBar();
    void menuStructure_data();
    void menuStructure();
    void tag1000Items();
    void toolbarButtons_data();
    void toolbarButtons();

    void applyRights_data();
    void applyRights();
    void applyRightsNeverEnablesButtons();

    void commandOpensOneWindow_data();
    void commandOpensOneWindow();
    void disabledCommandDoesNothing();
    void closedWindowIsCreatedAgain();
    void freshWindowOnEveryUse();
    void ownWindowCommands();
    void agentSuspensionIsModal();
    void commandsThatDoNothing_data();
    void commandsThatDoNothing();
    void commandHandlerReplacesPlaceholder();
    void searchCommand();
    void finishedSearchLeavesTheQueryWindowInFront();
    void tabsFollowChildWindows();

    void recordCommandsNeedQueryWindow_data();
    void recordCommandsNeedQueryWindow();
    void windowCommandsNeedShownGrid_data();
    void windowCommandsNeedShownGrid();
    void navigation_data();
    void navigation();
    void navigationNeedsRowsAndShownGrid_data();
    void navigationNeedsRowsAndShownGrid();
    void locateAndDeletePanel();
    void refresh_data();
    void refresh();
    void exportAsksForFile();
    void reprint_data();
    void reprint();
    void printButtonObeysItsItem();

    void realQueryWindowFromSearchToDelete();
    void queryWindowKeysRunMainCommands_data();
    void queryWindowKeysRunMainCommands();
    void queryWindowRefreshAndLockKeys();

    void timeHint_data();
    void timeHint();
    void messagePoll_data();
    void messagePoll();
    void messagePollRefreshesOpenMessageWindow();
    void unsettledReminder_data();
    void unsettledReminder();
    void timerErrorShowsOneBoxAtATime_data();
    void timerErrorShowsOneBoxAtATime();
    void blink_data();
    void blink();
    void iconClick_data();
    void iconClick();

    void closeAsks_data();
    void closeAsks();
    void logoutEndsTheSession_data();
    void logoutEndsTheSession();
    void windowThatStaysKeepsTheSession();
    void officePrograms_data();
    void officePrograms();
    void toolbarsShownAgain_data();
    void toolbarsShownAgain();
    void lockButton();

private:
    // Returns the NumID of the inserted row. By default the row has never been printed and has no
    // confirming person.
    int addGoods(const QString &consignee, int printCount = 0, const QString &confirmMan = {});
    void openGoods();
    int currentNumId() const;
    TNavigation *openQuery(bool gridShown = true);
    // Call this before the action that opens the lock screen. The variable behind seen is written
    // later, so it must still exist when the lock appears.
    void unlockWhenShown(bool *seen);
    void showMain();
    // The sub-windows come in creation order, which is the default of subWindowList(). The list
    // can also hold closed ones that are not destroyed yet, which is why the logout test asks each
    // for its visibility.
    QList<QMdiSubWindow *> children() const { return m_main->mdiArea()->subWindowList(); }

    // These three are created in init() and deleted in cleanup(). They are valid throughout a test
    // and null between tests.
    TDmQuavik *m_dm = nullptr;
    ScriptedDialogs *m_dialogs = nullptr;
    TMain *m_main = nullptr;
    // A guarded pointer, because this class never deletes the query window itself. It turns null
    // by itself when the window is destroyed.
    QPointer<TNavigation> m_query;
};

// Prepares the surroundings of one test. The order matters: TMain reads LoginInfo while it is
// being constructed, as creation() finds the company name in the title and the version in the
// status bar without any further call. LoginInfo must therefore be filled before the last line.
void TestMain::init()
{
    QUAVIK_FRESH_DB(Database::kMain);
    LoginInfo = new TLoginInfo;
    LoginInfo->CompanyName = QStringLiteral("远航物流");
    LoginInfo->ExeVersion = QStringLiteral("1.0.0.7");
    LoginInfo->UserName = kUser;
    LoginInfo->LoginName = kLogin;
    LoginInfo->Password = kPassword;
    LoginInfo->Addr = kAddr;
    LoginInfo->LoggedIn = true;
    m_dm = new TDmQuavik;
    // The object is never handed to the main window, so creating it is what puts it in place. It
    // comes before TMain so that boxes raised from then on are recorded.
    m_dialogs = new ScriptedDialogs;
    m_main = new TMain;
}

// Qt Test calls this after a failed test too. A failing QVERIFY or QCOMPARE leaves the test
// function at once, so handlers a test installed may still be registered here. They are reset
// through the menu's item names, which is why this has to happen while m_main still exists.
void TestMain::cleanup()
{
    // Every command goes back to its stand-in for the next test.
    for (QAction *top : m_main->MainMenu->actions())
        for (QAction *item : top->menu()->actions())
            if (!item->objectName().isEmpty())
                Commands::add(item->objectName(), {});
    // The main window goes first, before the dialogs, the data module and the login data it works
    // with.
    delete m_main;
    m_main = nullptr;
    // Message notices are top-level windows and can outlast the main window. Left alone, one could
    // be found by the search for a visible notice in a later messagePoll() row. topLevelWidgets()
    // returns its list by value, so deleting entries does not disturb the loop.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TMsgForm *>(w))
            delete w;
    delete m_dialogs;
    m_dialogs = nullptr;
    delete m_dm;
    m_dm = nullptr;
    delete LoginInfo;
    LoginInfo = nullptr;
    // The database goes last, after the data module that reads from it.
    TestSupport::dropDatabase(Database::kMain);
}

// Inserts one consignment for the user's address directly in the table and returns its number. The
// open data set does not change: callers open or refresh it afterwards to see the row.
int TestMain::addGoods(const QString &consignee, int printCount, const QString &confirmMan)
{
    // An empty confirmMan is bound as a typed null, not as an empty string, so the column holds
    // NULL for a consignment nobody has confirmed.
    Fixtures::pastRules(
        Database::main(),
        QStringLiteral("insert into GoodsInfo (Addr, ConsigneeInfo, PrintCount, ConfirmMan) "
                       "values (?, ?, ?, ?)"),
        {kAddr, consignee, printCount,
         confirmMan.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(confirmMan)});
    // The new row is taken to be the one with the highest NumID. This holds because rows are
    // inserted one at a time and their numbers rise.
    return Sql::scalar(Database::main(), QStringLiteral("select max(NumID) from GoodsInfo"))
        .toInt();
}

// Sorting by NumID makes the row index equal the order of insertion: after adding 甲, 乙 and 丙 they
// are rows 0, 1 and 2. The navigation tests depend on that.
void TestMain::openGoods()
{
    m_dm->SmpDsGoodsInfo->open(QStringLiteral("select * from GoodsInfo order by NumID"));
}

// Identifies the current consignment by its number and not by its row index, since an index may
// point to a different consignment after a refresh.
int TestMain::currentNumId() const
{
    return m_dm->SmpDsGoodsInfo->value(QStringLiteral("NumID")).toInt();
}

// The real query window in the main window's area, its grid shown or not.
TNavigation *TestMain::openQuery(bool gridShown)
{
    // Goes straight to the window, past the menu command and its rights check, so a test can have
    // a query window without granting any right.
    m_query = openNavigation(m_main);
    // The grid state is set explicitly because many commands depend on it, and a query window
    // opened by the search command starts with its grid hidden.
    m_query->showGrid(gridShown);
    return m_query;
}

// Types this run's login into the lock screen once it is up, as the user does.
void TestMain::unlockWhenShown(bool *seen)
{
    // The lock screen blocks its caller until it is closed, so the login has to be queued
    // beforehand. The zero timer cannot fire until an event loop runs, and the first one to run is
    // the lock screen's own.
    QTimer::singleShot(0, this, [seen] {
        TLock *lock = windowRef<TLock>().get();
        *seen = lock && lock->isVisible() && lock->isModal();
        // With no lock screen open, the flag has just been set to false, so the caller's check of
        // it fails instead of this code using a null pointer.
        if (!lock)
            return;
        // Typed from the same constants that init() stored in LoginInfo, which is the login the
        // lock screen compares with.
        lock->EdtLoginName->setText(kLogin);
        lock->EdtLoginPw->setText(kPassword);
        lock->bsSkinSpbtnOk->click();
    });
}

// Tests about geometry, focus, visibility or mouse clicks need a window that is really on the
// screen. Waiting for exposure makes sure that layout and sizes are settled before they are read.
void TestMain::showMain()
{
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
}

// --- creation ------------------------------------------------------------------------------

void TestMain::creation()
{
    // The title is the company name from LoginInfo followed directly by "Quavik", with no space
    // between them.
    QCOMPARE(m_main->windowTitle(), QStringLiteral("远航物流Quavik"));
    // The window has not been shown yet. The maximised state is already set and takes effect when
    // it is.
    QVERIFY(m_main->windowState().testFlag(Qt::WindowMaximized));
    // The global Main must point to the window under test, as it is set by constructing the window
    // and nothing here assigns it.
    QCOMPARE(Main, m_main);
    QCOMPARE(m_main->centralWidget(), m_main->mdiArea());

    QCOMPARE(m_main->bsSkinSauPa3->text(), QStringLiteral("版本号：1.0.0.7"));
    // The first ten characters of the server's time are its date, so the status bar shows the
    // server's day and not that of the local machine.
    QCOMPARE(m_main->bsSkinSauPa2->text(), ServerTimeText().left(10));
    QVERIFY(m_main->bsSkinSauPa1->text().isEmpty());

    // Of the three timers only the message poll, Timer1, runs from the start, every 5 seconds.
    // Timer, which moves the message icon every half second, waits for an unread message. Timer2,
    // the unsettled reminder, waits until it is switched on and then fires every 30 seconds.
    QCOMPARE(m_main->Timer1->interval(), 5000);
    QVERIFY(m_main->Timer1->isActive());
    QCOMPARE(m_main->Timer->interval(), 500);
    QVERIFY(!m_main->Timer->isActive());
    QCOMPARE(m_main->Timer2->interval(), 30000);
    QVERIFY(!m_main->Timer2->isActive());

    TMSN_Msg *msn = m_main->MSN_Msg;
    QCOMPARE(msn->objectName(), QStringLiteral("MSN_Msg"));
    QCOMPARE(msn->showDelay(), 3);
    QCOMPARE(msn->position(), spRightTop);
    QVERIFY(msn->autoClose());
    QCOMPARE(msn->showKind(), mkInfo);
    QCOMPARE(msn->style(), msXpBlue);
    QCOMPARE(msn->msgFont().CaptionFont.font.pixelSize(), 19);
    QVERIFY(msn->msgFont().CaptionFont.font.bold());
    QCOMPARE(msn->msgFont().CaptionFont.color, QColor(0x80, 0x00, 0x80));
    QCOMPARE(msn->msgFont().InfoFont.font.pixelSize(), 13);
    QVERIFY(!msn->msgFont().InfoFont.font.bold());
    QCOMPARE(msn->msgFont().InfoFont.color, QColor(0x00, 0x00, 0xFF));

    QCOMPARE(m_main->TBToolbar1->windowTitle(), QStringLiteral("主工具栏"));
    QCOMPARE(m_main->TBToolbar2->windowTitle(), QStringLiteral("辅助工具栏"));
    QCOMPARE(m_main->toolBarArea(m_main->TBToolbar1), Qt::TopToolBarArea);
    QCOMPARE(m_main->toolBarArea(m_main->TBToolbar2), Qt::TopToolBarArea);
}

// Checks the status bar's fixed parts, then how the tab bar and the message icon follow the
// window's width. The tab bar takes what is left between the three text panels and the icon.
void TestMain::statusBarParts()
{
    showMain();
    QCOMPARE(m_main->bsSkinSauPa1->width(), 98);
    QCOMPARE(m_main->bsSkinSauPa2->width(), 77);
    QCOMPARE(m_main->bsSkinSauPa3->width(), 103);
    QCOMPARE(m_main->PaParent->size(), QSize(25, 25));
    // The message icon's holder takes up its 25 pixels even while hidden, so the tab bar need not
    // move when a message arrives.
    QVERIFY(m_main->PaParent->isHidden());
    QCOMPARE(m_main->PaParent->parentWidget(), m_main->bsSkinSBar);
    QCOMPARE(m_main->PaMsg->pos(), QPoint(1, 1));
    QVERIFY(m_main->bsSkinMDIBar->isMovable());

    // Two sizes are tried, so a position that was right only at start-up would show.
    for (const QSize size : {QSize(900, 600), QSize(700, 500)}) {
        // The window starts maximised, and a maximised window does not keep a size given by
        // resize(), so it is put back to normal first.
        m_main->showNormal();
        m_main->resize(size);
        // The window system may apply the new size later, so the test waits for it before reading
        // any positions.
        QTRY_COMPARE(m_main->width(), size.width());
        const int w = m_main->bsSkinSBar->width();
        QCOMPARE(m_main->PaParent->pos(), QPoint(w - 25, 0));
        const QRect tabs = m_main->bsSkinMDIBar->geometry();
        // The panels take 98 + 77 + 103 = 278 pixels, and a gap of 10 puts the first tab at x =
        // 288.
        QCOMPARE(tabs.topLeft(), QPoint(98 + 77 + 103 + 10, 3));
        // With a bar 900 wide, the tabs get 900 - 278 - 25 - 20 = 577 pixels. They run from 288 to
        // 865, which leaves 10 pixels before the icon at 875.
        QCOMPARE(tabs.width(), w - 98 - 77 - 103 - 25 - 20);
    }
}

// --- menus and buttons -------------------------------------------------------------------------

void TestMain::menuBar()
{
    // The list is compared as a whole, so both the set of top menus and their order from left to
    // right are fixed.
    QStringList names;
    for (const QAction *a : m_main->MainMenu->actions())
        names << a->objectName();
    QCOMPARE(names, (QStringList{"MiFaxNote", "MiGoodsArrived", "MiGoodsTrack", "MiFinanceManage",
                                 "MiReport", "MiDateDemand", "MiSysManage", "MiDataMaintenance",
                                 "MiTools", "MiHelp"}));
    // Captions stay as typed: no automatic hot keys are added.
    for (const QAction *top : m_main->MainMenu->actions())
        for (const QAction *a : top->menu()->actions())
            QVERIFY2(!a->text().contains(QLatin1Char('&')), qPrintable(a->text()));
}

// One row for each top menu. The trailing spaces in most captions, sometimes two or three, belong
// to the expected text, because menuStructure() compares exactly. Trimming them here would make
// the rows fail.
void TestMain::menuStructure_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("MiFaxNote") << "MiFaxNote"
                               << "基本数据 "
                               << QStringList{"MiFaxInPut:单据录入",  "MiUsefulData:初始数据", "-",
                                              "Mistop:代理停用",      "Misetother:代收特价",   "-",
                                              "MiArrivedMsg:配送信息"};
    QTest::newRow("MiGoodsArrived")
        << "MiGoodsArrived"
        << "物流配送  " << QStringList{"MiGoodsLand:货物进仓",   "-",
                                       "MiMatchCar:派送配车",    "MiDriver:货物配送",
                                       "Micheckconfig:单据交接", "Misingle:签收确收"};
    QTest::newRow("MiGoodsTrack") << "MiGoodsTrack"
                                  << "配送跟踪 "
                                  << QStringList{"MiFlowTrack:全程跟踪",
                                                 "MiAbnormityTrack:异常分析",
                                                 "-",
                                                 "MiDataChange:数据更改",
                                                 "MiBackTrack:配送返货",
                                                 "MiCancellation:收银取消",
                                                 "-",
                                                 "MiMsg:短消息",
                                                 "Miinputsay:客户投诉",
                                                 "Misayedit:投诉处理",
                                                 "Mifindsay:投诉查询"};
    QTest::newRow("MiFinanceManage")
        << "MiFinanceManage"
        << "帐务管理  " << QStringList{"MiMoneyAffirm:柜台收银",   "-",
                                       "MiFinanceAffirm:财务确收", "MiSettleAccounts:欠款结账",
                                       "Micurscode:帐务代码",      "Miconfigtotal:帐务分析"};
    QTest::newRow("MiReport") << "MiReport"
                              << "数据分析 "
                              << QStringList{"MiRepPrint:综合报表", "MiReckoningExport:帐单查询",
                                             "-", "MiConsigneeInfo:收货人分析",
                                             "MiSignatoryInfo:签收人分析"};
    QTest::newRow("MiDateDemand") << "MiDateDemand"
                                  << "数据查询  "
                                  << QStringList{
                                         "MiColligateSelect:万能查询", "MiDataStat:数据分析",
                                         "MiClientTrack:代理分析",     "-",
                                         "MiSuperSelect:超级查询",     "MiSuperStat:超级统计",
                                         "MiSuperRework:超级修改",     "Milostcurs:流失客户",
                                         "Migoodslist:提货清单"};
    QTest::newRow("MiSysManage") << "MiSysManage"
                                 << "系统管理  "
                                 << QStringList{"MiReworkPw:修改密码",
                                                "MiUserManage:用户设置",
                                                "MiPowerSetting:权限分配",
                                                "Midepart:部门管理",
                                                "-",
                                                "MiTimeHint:暂停提示",
                                                "-",
                                                "MiSysUpdate:系统升级"};
    QTest::newRow("MiDataMaintenance")
        << "MiDataMaintenance"
        << "系统维护 " << QStringList{"MiDeleteRed:删除",        "MiPrintData:打印",
                                      "MiDeleteSelect:删除查询", "-",
                                      "MiSysBackup:系统备份",    "MiSysRestore:系统恢复"};
    QTest::newRow("MiTools") << "MiTools"
                             << "系统工具" << QStringList{"MiWord:Word",         "MiExcel:Excel",
                                                          "MiCalculator:计算器", "-",
                                                          "MiWebSite:公司网站",  "N2:主工具栏",
                                                          "N3:辅工具栏"};
    QTest::newRow("MiHelp") << "MiHelp"
                            << "系统帮助   "
                            << QStringList{"MiSysHelp:系统帮助", "MiSysSynopsis:系统简介"};
}

// Finds the menu by its object name and compares its caption and its flattened item list with the
// row. An item that is moved, renamed or regrouped around a separator shows up as a difference in
// the list.
void TestMain::menuStructure()
{
    QFETCH(QString, menu);
    QFETCH(QString, caption);
    QFETCH(QStringList, items);

    QAction *top = m_main->menuItem(menu);
    // Both pointers are checked before use, since a wrong menu name would otherwise end the whole
    // test run and not just this row.
    QVERIFY(top && top->menu());
    QCOMPARE(top->menu()->title(), caption);
    QCOMPARE(top->text(), caption);
    QCOMPARE(itemsOf(top->menu()), items);
}

// Checks which items are controlled by rights. applyRights() works on this list, so an item absent
// from it would stay enabled for every user.
void TestMain::tag1000Items()
{
    const QList<QAction *> tagged = m_main->tag1000Items();
    // This equals the items, without separators, of the eight controlled menus in
    // menuStructure_data(): 5 + 5 + 9 + 5 + 4 + 8 + 6 + 5 = 47. Adding a controlled item means
    // changing this number as well as that table.
    QCOMPARE(tagged.size(), 47);
    // A set, so each menu counts once however many of its items are tagged. Ten menus less the
    // tools and help menus leaves eight.
    QSet<QString> menusWithTags;
    for (QAction *a : tagged) {
        // The rights column of an item is its name less two letters, and it
        // must be one of the program's rights.
        QVERIFY2(Rights::isRightName(a->objectName().mid(2)), qPrintable(a->objectName()));
        for (const QAction *top : m_main->MainMenu->actions())
            if (top->menu()->actions().contains(a))
                menusWithTags << top->objectName();
    }
    QCOMPARE(menusWithTags.size(), 8);
    QVERIFY(!menusWithTags.contains(QStringLiteral("MiTools")));
    QVERIFY(!menusWithTags.contains(QStringLiteral("MiHelp")));
    // toInt() gives 0 for an unset property as well as for a zero, so an item without any tag
    // passes here too.
    for (const char *name : {"MiWord", "MiSysHelp", "N2"})
        QCOMPARE(m_main->menuItem(QLatin1String(name))->property("Tag").toInt(), 0);
}

// The tool tips are listed for every button, including those that show only a picture, where the
// tip is the only text the user gets. Three tips also name a function key, which
// queryWindowKeysRunMainCommands() tries out for F1, F2 and F3.
void TestMain::toolbarButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("toolbar");
    QTest::addColumn<QString>("caption"); // empty: picture only
    QTest::addColumn<QString>("hint");

    QTest::newRow("ArrivedMsg") << "bsSkinSpBtnArrivedMsg"
                                << "TBToolbar1"
                                << ""
                                << "信息";
    QTest::newRow("Find") << "bsSkinSpbtnFind"
                          << "TBToolbar1"
                          << "查询"
                          << "查询F1";
    QTest::newRow("Driver") << "bsSkinSpbtnDriver"
                            << "TBToolbar1"
                            << "配送"
                            << "配送F2";
    QTest::newRow("FaxInPut") << "bsSkinSpbtnFaxInPut"
                              << "TBToolbar1"
                              << "录单"
                              << "录入F3";
    QTest::newRow("Locate") << "bsSkinSpbtnLocate"
                            << "TBToolbar1"
                            << "定位"
                            << "定位";
    QTest::newRow("Delete") << "bsSkinSpbtnDelete"
                            << "TBToolbar1"
                            << ""
                            << "删除";
    QTest::newRow("Print") << "bsSkinSpbtnPrint"
                           << "TBToolbar1"
                           << ""
                           << "打印";
    QTest::newRow("Refurbish") << "bsSkinSpbtnRefurbish"
                               << "TBToolbar1"
                               << ""
                               << "刷新";
    QTest::newRow("Export") << "bsSkinSpbtnExport"
                            << "TBToolbar1"
                            << ""
                            << "导出";
    QTest::newRow("First") << "bsSkinSpbtnFirst"
                           << "TBToolbar2"
                           << "第一条"
                           << "第一条";
    QTest::newRow("Prior") << "bsSkinSpbtnPrior"
                           << "TBToolbar2"
                           << "上一条"
                           << "上一条";
    QTest::newRow("Next") << "bsSkinSpbtnNext"
                          << "TBToolbar2"
                          << "下一条"
                          << "下一条";
    QTest::newRow("Last") << "bsSkinSpbtnLast"
                          << "TBToolbar2"
                          << "最后条"
                          << "最后条";
    QTest::newRow("Lock") << "bsSkinSpbtnLock"
                          << "TBToolbar2"
                          << "锁定"
                          << "锁定";
    QTest::newRow("Exit") << "bsSkinSpbtnExit"
                          << "TBToolbar2"
                          << "退出"
                          << "退出";
}

void TestMain::toolbarButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, toolbar);
    QFETCH(QString, caption);
    QFETCH(QString, hint);

    // The button is searched for inside this toolbar only, so finding it also proves that it sits
    // on the right bar.
    auto *bar = m_main->findChild<QToolBar *>(toolbar);
    QVERIFY(bar);
    auto *b = bar->findChild<QToolButton *>(button);
    QVERIFY(b);
    QCOMPARE(b->toolTip(), hint);
    // For a picture-only button just the style is checked. Its text is not compared, because it is
    // not displayed.
    if (caption.isEmpty()) {
        QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
    } else {
        QCOMPARE(b->text(), caption);
        QVERIFY(b->toolButtonStyle() != Qt::ToolButtonIconOnly);
    }
    // Buttons start enabled, as no rights have been applied at this point. Tests that never call
    // applyRights() rely on this when they click them.
    QVERIFY(b->isEnabled());
}

// --- rights ------------------------------------------------------------------------------------

void TestMain::applyRights_data()
{
    QTest::addColumn<RightsRow>("rights");
    QTest::addColumn<bool>("exportOn");
    QTest::addColumn<bool>("deleteOn");
    QTest::addColumn<bool>("printOn");

    // An empty row stands for a user without a rights record: every controlled command is off.
    QTest::newRow("missing row") << RightsRow() << false << false << false;
    QTest::newRow("every right") << allRights() << true << true << true;
    // Mixes granted, refused and unlisted rights. An unlisted one such as "Driver" must count as
    // refused. "MainExport" has no menu item of its own and governs only the export button, while
    // "PrintData" and "DeleteRed" each govern an item and a button.
    RightsRow some{{"FaxInPut", true},  {"TimeHint", true},       {"stop", true},
                   {"PrintData", true}, {"DeleteRed", false},     {"MainExport", false},
                   {"Msg", false},      {"ColligateSelect", true}};
    QTest::newRow("some") << some << false << false << true;
    // Grants only what the export and delete buttons need, so the print button must go off on its
    // own.
    RightsRow buttonsOnly{{"MainExport", true}, {"DeleteRed", true}};
    QTest::newRow("export and delete only") << buttonsOnly << true << true << false;
}

void TestMain::applyRights()
{
    QFETCH(RightsRow, rights);
    QFETCH(bool, exportOn);
    QFETCH(bool, deleteOn);
    QFETCH(bool, printOn);

    m_main->applyRights(rights);
    // The commands with no window behind them stay greyed whatever the rights.
    const QStringList unbuilt = {QStringLiteral("MiSuperStat"), QStringLiteral("MiSuperRework")};
    // The right's name is the item's name without its first two letters: "MiFaxInPut" looks up
    // "FaxInPut" and "Mistop" looks up "stop". value() with a default of false makes an unlisted
    // right count as refused.
    for (QAction *a : m_main->tag1000Items())
        QVERIFY2(a->isEnabled() == (rights.value(a->objectName().mid(2), false) &&
                                    !unbuilt.contains(a->objectName())),
                 qPrintable(a->objectName()));
    QCOMPARE(m_main->bsSkinSpbtnExport->isEnabled(), exportOn);
    QCOMPARE(m_main->bsSkinSpbtnDelete->isEnabled(), deleteOn);
    QCOMPARE(m_main->bsSkinSpbtnPrint->isEnabled(), printOn);
    // The buttons that open a menu item's window follow its right.
    const struct {
        QToolButton *button;
        const char *right;
    } opening[] = {{m_main->bsSkinSpbtnFaxInPut, "FaxInPut"},
                   {m_main->bsSkinSpbtnDriver, "Driver"},
                   {m_main->bsSkinSpbtnFind, "ColligateSelect"}};
    // These three buttons have no right of their own. Each takes the right of the menu item whose
    // command it runs, so button and item are on or off together.
    for (const auto &o : opening)
        QVERIFY2(o.button->isEnabled() == rights.value(QLatin1String(o.right), false), o.right);
    // Tools and help are not rights-controlled.
    for (const char *name : {"MiWord", "MiExcel", "MiCalculator", "N2", "N3", "MiSysHelp"})
        QVERIFY(m_main->menuItem(QLatin1String(name))->isEnabled());
}

// Going from no rights to all rights brings the menu items back but leaves the export, delete and
// print buttons greyed. For these three, applyRights() only switches off. In the "every right" row
// of applyRights() they are enabled because they started so, not because the call enabled them.
void TestMain::applyRightsNeverEnablesButtons()
{
    m_main->applyRights({});
    m_main->applyRights(allRights());
    QVERIFY(m_main->menuItem(QStringLiteral("MiFaxInPut"))->isEnabled());
    QVERIFY(!m_main->bsSkinSpbtnExport->isEnabled());
    QVERIFY(!m_main->bsSkinSpbtnDelete->isEnabled());
    QVERIFY(!m_main->bsSkinSpbtnPrint->isEnabled());
}

// --- child windows -----------------------------------------------------------------------------

void TestMain::commandOpensOneWindow_data()
{
    // Each row names a command that keeps a single window. The trigger column lets some rows go
    // through the toolbar button, so that both ways into a command are covered.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("trigger"); // a toolbar button that runs it, or empty
    // Chooses between the two standard child geometries that commandOpensOneWindow() compares
    // with.
    QTest::addColumn<bool>("small");

    QTest::newRow("waybill entry") << "MiFaxInPut"
                                   << "bsSkinSpbtnFaxInPut" << false;
    QTest::newRow("reference data") << "MiUsefulData"
                                    << "" << false;
    QTest::newRow("delivery notice") << "MiArrivedMsg"
                                     << "bsSkinSpBtnArrivedMsg" << true;
    QTest::newRow("car matching") << "MiMatchCar"
                                  << "" << true;
    QTest::newRow("rights") << "MiPowerSetting"
                            << "" << false;
}

void TestMain::commandOpensOneWindow()
{
    QFETCH(QString, item);
    QFETCH(QString, trigger);
    QFETCH(bool, small);

    // The main window has to be on screen first, because the expected child geometry is computed
    // from its real measurements.
    showMain();
    m_main->applyRights(allRights());
    // Runs the command the way the row asks for: through the menu item, or through a click on the
    // toolbar button.
    auto run = [&] {
        if (trigger.isEmpty())
            m_main->menuItem(item)->trigger();
        else
            m_main->findChild<QToolButton *>(trigger)->click();
    };

    run();
    // Looks up the window now registered for this command. Each later check compares with this
    // pointer to tell a reused window from a new one.
    FormBase *first = Placeholders::window(item);
    QVERIFY(first);
    QCOMPARE(first->windowTitle(), m_main->menuItem(item)->text());
    // The window must live inside this main window's area, not as a window of its own.
    QCOMPARE(first->subWindow()->mdiArea(), m_main->mdiArea());
    const MainMetrics metrics = m_main->mainMetrics();
    QCOMPARE(first->frameGeometryRect(),
             small ? childBasic1Geometry(metrics) : childBasic0Geometry(metrics));
    if (!small) // a wide child is exactly as high as the area between the bars
        QCOMPARE(first->frameGeometryRect().height(), m_main->mdiArea()->viewport()->height());

    m_main->menuItem(QStringLiteral("MiMsg"))->trigger();
    // The message window now has the focus. Without this step the last check could not tell
    // bringing a window forward from leaving it where it was.
    QCOMPARE(children().size(), 2);
    QVERIFY(m_main->mdiArea()->activeSubWindow() != first->subWindow());

    run();
    // The same pointer and an unchanged count of 2 show that the second run reused the window, and
    // the last line shows that it was brought to the front.
    QCOMPARE(Placeholders::window(item), first);
    QCOMPARE(children().size(), 2);
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), first->subWindow());
}

void TestMain::disabledCommandDoesNothing()
{
    showMain();
    // With no rights, four ways in are tried: the command by name, the menu item and two toolbar
    // buttons. None may open a window or show a message, and runCommand() reports the refusal by
    // returning false.
    m_main->applyRights({});
    QVERIFY(!m_main->runCommand(QStringLiteral("MiFaxInPut")));
    m_main->menuItem(QStringLiteral("MiFaxInPut"))->trigger();
    m_main->bsSkinSpbtnFaxInPut->click();
    m_main->bsSkinSpbtnFind->click();
    QVERIFY(children().isEmpty());
    QVERIFY(m_dialogs->messages().isEmpty());

    // The same button works as soon as its right is granted, which shows that the earlier silence
    // came from the rights alone.
    m_main->applyRights({{QStringLiteral("FaxInPut"), true}});
    m_main->bsSkinSpbtnFaxInPut->click();
    QCOMPARE(children().size(), 1);
}

void TestMain::closedWindowIsCreatedAgain()
{
    // A closed window must not be reused. The command has to build a new one at the standard
    // position.
    showMain();
    m_main->applyRights(allRights());
    QVERIFY(m_main->runCommand(QStringLiteral("MiUserManage")));
    QPointer<FormBase> first = Placeholders::window(QStringLiteral("MiUserManage"));
    QVERIFY(first);
    // Moved away from its standard place on purpose: if the old window came back, the geometry
    // check below would reveal it.
    first->subWindow()->move(40, 40);
    first->close();
    // The window leaves the registry as soon as it is closed, so the command can be used again at
    // once. The object itself is destroyed later from the event loop, hence the waiting check that
    // follows.
    QVERIFY(!Placeholders::window(QStringLiteral("MiUserManage")));
    QTRY_VERIFY(!first);

    QVERIFY(m_main->runCommand(QStringLiteral("MiUserManage")));
    FormBase *second = Placeholders::window(QStringLiteral("MiUserManage"));
    QVERIFY(second);
    QCOMPARE(second->frameGeometryRect(), childBasic0Geometry(m_main->mainMetrics()));
    QCOMPARE(children().size(), 1);
}

void TestMain::freshWindowOnEveryUse()
{
    // This command differs from those in commandOpensOneWindow(): every run opens another window
    // and the earlier ones stay open. The lookup by name then returns the newest.
    showMain();
    m_main->applyRights(allRights());
    m_main->runCommand(QStringLiteral("Micheckconfig"));
    FormBase *first = Placeholders::window(QStringLiteral("Micheckconfig"));
    m_main->runCommand(QStringLiteral("Micheckconfig"));
    FormBase *second = Placeholders::window(QStringLiteral("Micheckconfig"));
    QVERIFY(first && second && first != second);
    QCOMPARE(children().size(), 2);
    QCOMPARE(second->windowTitle(), QStringLiteral("单据交接"));
}

void TestMain::ownWindowCommands()
{
    // This command opens a window outside the main window's area. It has no sub-window, the count
    // of child windows stays at zero, and a second run returns to the same window.
    showMain();
    m_main->applyRights(allRights());
    QVERIFY(m_main->runCommand(QStringLiteral("MiDeleteSelect")));
    FormBase *log = Placeholders::window(QStringLiteral("MiDeleteSelect"));
    QVERIFY(log);
    QVERIFY(log->isWindow());
    QVERIFY(!log->subWindow());
    // Asks what the window intends at start-up and not its present state, so the answer does not
    // depend on how the platform shows it.
    QVERIFY(log->startsMaximized());
    QCOMPARE(log->windowTitle(), QStringLiteral("删除查询"));
    QVERIFY(children().isEmpty());
    QVERIFY(m_main->runCommand(QStringLiteral("MiDeleteSelect")));
    QCOMPARE(Placeholders::window(QStringLiteral("MiDeleteSelect")), log);
}

void TestMain::agentSuspensionIsModal()
{
    // The command blocks until its window is closed, so everything about the open window has to be
    // observed from a timer that fires inside the call. The results are collected in lists and
    // compared afterwards.
    showMain();
    m_main->applyRights(allRights());
    QList<bool> seen;
    QList<bool> modal;
    QList<bool> maximised;
    // Two rounds show that the command opens its window again after it was closed. The lists must
    // then hold exactly two entries, one for each round.
    for (int run = 0; run < 2; ++run) {
        // Queued before the command starts, as no code after runCommand() would run while the
        // window is open.
        QTimer::singleShot(0, this, [&] {
            FormBase *w = Placeholders::window(QStringLiteral("Mistop"));
            seen << (w != nullptr);
            // Runs inside the command: it returns only once the window is closed.
            modal << (w && w->isVisible() && w->windowModality() == Qt::ApplicationModal);
            maximised << (w && w->isMaximized());
            // Closing the window is what lets runCommand() return. Without it the test would hang
            // here.
            if (w)
                w->close();
        });
        QVERIFY(m_main->runCommand(QStringLiteral("Mistop")));
    }
    QCOMPARE(seen, (QList<bool>{true, true}));
    QCOMPARE(modal, (QList<bool>{true, true}));
    QCOMPARE(maximised, (QList<bool>{false, false}));
    QVERIFY(!Placeholders::window(QStringLiteral("Mistop")));
}

// Two kinds of command open nothing: those greyed for every user, and one that is enabled but has
// no visible effect.
void TestMain::commandsThatDoNothing_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("greyed");
    QTest::newRow("MiSuperStat") << QStringLiteral("MiSuperStat") << true;
    QTest::newRow("MiSuperRework") << QStringLiteral("MiSuperRework") << true;
    QTest::newRow("MiWebSite") << QStringLiteral("MiWebSite") << false;
}

void TestMain::commandsThatDoNothing()
{
    QFETCH(QString, item);
    QFETCH(bool, greyed);
    showMain();
    // Greyed even for a user given every right.
    m_main->applyRights(allRights());
    QCOMPARE(m_main->menuItem(item)->isEnabled(), !greyed);
    // Counted just before the command, so that a window outside the main area would be noticed as
    // well as a child window.
    const int windows = QApplication::topLevelWidgets().size();
    // The result tells whether the command was allowed to run, not whether anything opened:
    // "MiWebSite" returns true and still leaves the screen unchanged.
    QCOMPARE(m_main->runCommand(item), !greyed);
    QVERIFY(children().isEmpty());
    QVERIFY(m_dialogs->messages().isEmpty());
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
}

void TestMain::commandHandlerReplacesPlaceholder()
{
    // Follows one command through three stages: a registered handler runs in place of the
    // placeholder window, rights still stand before the handler, and removing the handler brings
    // the placeholder back.
    showMain();
    m_main->applyRights(allRights());
    int runs = 0;
    MainHost *ranFor = nullptr;
    Commands::add(QStringLiteral("MiFaxInPut"), [&runs, &ranFor](MainHost *host) {
        ++runs;
        ranFor = host;
    });
    m_main->bsSkinSpbtnFaxInPut->click();
    QCOMPARE(runs, 1);
    // The command's windows live in the main window that ran it.
    QCOMPARE(ranFor, static_cast<MainHost *>(m_main));
    QVERIFY(children().isEmpty());

    // The count stays at 1, so rights are checked before a registered handler is reached. A
    // handler need not check them itself.
    m_main->applyRights({});
    m_main->bsSkinSpbtnFaxInPut->click();
    QCOMPARE(runs, 1);

    m_main->applyRights(allRights());
    // Registering an empty function removes the handler. cleanup() uses the same call for all menu
    // items.
    Commands::add(QStringLiteral("MiFaxInPut"), {});
    m_main->bsSkinSpbtnFaxInPut->click();
    QCOMPARE(runs, 1);
    QVERIFY(Placeholders::window(QStringLiteral("MiFaxInPut")));
}

void TestMain::searchCommand()
{
    showMain();
    m_main->applyRights(allRights());
    // The button and the menu item lead to the same command: the first run by button opens the
    // window, and the second run by name finds it, so the count stays at 1.
    m_main->bsSkinSpbtnFind->click();
    FormBase *search = Placeholders::window(QStringLiteral("MiColligateSelect"));
    QVERIFY(search);
    QCOMPARE(search->windowTitle(), QStringLiteral("万能查询"));
    m_main->runCommand(QStringLiteral("MiColligateSelect"));
    QCOMPARE(children().size(), 1);
}

// The introduction stays on top and was active before the search: when the
// search window closes after finding rows, the result must be in front.
void TestMain::finishedSearchLeavesTheQueryWindowInFront()
{
    showMain();
    m_main->applyRights(allRights());
    // The area gets three windows: one that stays on top, the query window and the search window.
    // Closing the search must activate the query window and not the one on top, which was active
    // before.
    QMdiArea *area = m_main->mdiArea();
    QMdiSubWindow *intro = area->addSubWindow(new QWidget);
    intro->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    intro->show();
    area->setActiveSubWindow(intro);

    QPointer<TNavigation> query;
    QPointer<QMdiSubWindow> search;
    // Plays the part of a search that finds rows: the query window is opened first and the search
    // window is then put in front of it. The handler writes to local variables of this test by
    // reference.
    Commands::add(QStringLiteral("MiColligateSelect"), [&](MainHost *) {
        query = openQuery();
        search = area->addSubWindow(new QWidget);
        // Destroys the sub-window once it is closed, which turns the guarded pointer null and lets
        // the test wait for that moment.
        search->setAttribute(Qt::WA_DeleteOnClose);
        search->show();
        area->setActiveSubWindow(search);
    });
    m_main->bsSkinSpbtnFind->click();
    QVERIFY(search);
    QCOMPARE(area->activeSubWindow(), search.data());
    search->close();
    QTRY_VERIFY(!search);
    // Activation can change again after the search window is gone, so the final state is waited
    // for and not read at once.
    QTRY_COMPARE(area->activeSubWindow(), query->subWindow());
    // The handler refers to variables that end with this function, so it is taken out here. If a
    // check above fails first, cleanup() removes it.
    Commands::add(QStringLiteral("MiColligateSelect"), {});
}

void TestMain::tabsFollowChildWindows()
{
    // Each child window has a tab with the window's title, in the order of opening. The active
    // window's tab is the current one, and clicking a tab activates its window.
    showMain();
    m_main->applyRights(allRights());
    QTabBar *tabs = m_main->bsSkinMDIBar;
    m_main->runCommand(QStringLiteral("MiFaxInPut"));
    m_main->runCommand(QStringLiteral("MiMatchCar"));
    // The tabs may be updated from the event loop after a window opens, so the count is waited
    // for.
    QTRY_COMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("单据录入"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("派送配车"));
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(tabs->tabRect(0).width(), 100);

    // Clicked in the middle of the first tab, as a user would. Setting the index in code would not
    // show that the mouse reaches the window behind the tab.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QCOMPARE(m_main->mdiArea()->activeSubWindow(),
             Placeholders::window(QStringLiteral("MiFaxInPut"))->subWindow());

    Placeholders::window(QStringLiteral("MiFaxInPut"))->close();
    // Once the first window is gone, the second one's tab moves up to index 0.
    QTRY_COMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabText(0), QStringLiteral("派送配车"));
}

// --- the current consignment -------------------------------------------------------------------

void TestMain::recordCommandsNeedQueryWindow_data()
{
    // The list mixes object names of toolbar buttons with names of menu items. The test tells them
    // apart by looking for a button first.
    QTest::addColumn<QString>("button"); // a toolbar button, or a menu item
    for (const char *b :
         {"bsSkinSpbtnFirst", "bsSkinSpbtnPrior", "bsSkinSpbtnNext", "bsSkinSpbtnLast",
          "bsSkinSpbtnLocate", "bsSkinSpbtnRefurbish", "bsSkinSpbtnExport", "bsSkinSpbtnPrint",
          "bsSkinSpbtnDelete", "MiPrintData", "MiDeleteRed", "MiGoodsLand", "MiDriver",
          "bsSkinSpbtnDriver"})
        QTest::newRow(b) << QString::fromLatin1(b);
}

void TestMain::recordCommandsNeedQueryWindow()
{
    QFETCH(QString, button);
    showMain();
    m_main->applyRights(allRights());
    // Printed once and not confirmed, so a reprint would be allowed by the rules seen in
    // reprint(). Only the absence of a query window can stop it here.
    addGoods(QStringLiteral("甲"), 1);
    addGoods(QStringLiteral("乙"), 1);
    openGoods();
    // Moves to the second of two rows, where a wrongly accepted "first" or "prior" would change
    // the current number.
    m_dm->SmpDsGoodsInfo->next();
    const int before = currentNumId();

    // If no button has this name, it is a menu item and is run as a command. runCommand() returns
    // true here although the command ends in a message, because the user has the right to it.
    if (auto *b = m_main->findChild<QToolButton *>(button))
        b->click();
    else
        QVERIFY(m_main->runCommand(button));

    QCOMPARE(m_dialogs->messages().size(), 1);
    QCOMPARE(m_dialogs->lastMessage().text, kNoQuery);
    QCOMPARE(m_dialogs->lastMessage().caption, QStringLiteral("提示"));
    QCOMPARE(m_dialogs->lastMessage().icon, Icon::Information);
    // Beyond the single message, nothing may have happened: no file dialog, no window, no move, no
    // row deleted and no print counted.
    QVERIFY(m_dialogs->saves().isEmpty());
    QVERIFY(children().isEmpty());
    QCOMPARE(currentNumId(), before);
    QCOMPARE(m_dm->SmpDsGoodsInfo->rowCount(), 2);
    QCOMPARE(Sql::scalar(Database::main(), QStringLiteral("select max(PrintCount) from GoodsInfo"))
                 .toInt(),
             1);
}

// For these commands a query window alone is not enough. Its grid must be shown too, and a hidden
// grid means that nothing happens, without a message.
void TestMain::windowCommandsNeedShownGrid_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("gridShown");
    QTest::addColumn<bool>("opens");
    QTest::newRow("arrival, grid shown") << "MiGoodsLand" << true << true;
    QTest::newRow("arrival, grid hidden") << "MiGoodsLand" << false << false;
    QTest::newRow("desk, grid shown") << "MiDriver" << true << true;
    QTest::newRow("desk, grid hidden") << "MiDriver" << false << false;
}

void TestMain::windowCommandsNeedShownGrid()
{
    QFETCH(QString, item);
    QFETCH(bool, gridShown);
    QFETCH(bool, opens);
    showMain();
    m_main->applyRights(allRights());
    // No consignments are loaded in this test, so the visibility of the grid is the only thing
    // that differs between a row that opens and one that does not.
    openQuery(gridShown);

    QVERIFY(m_main->runCommand(item));
    QCOMPARE(Placeholders::window(item) != nullptr, opens);
    QVERIFY(m_dialogs->messages().isEmpty());
}

// Row numbers count from 0, and the test adds three consignments, so 2 is the last row. "Prior at
// top" and "next at end" must stay where they are and not wrap round.
void TestMain::navigation_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("expectedRow");

    QTest::newRow("first") << "bsSkinSpbtnFirst" << 2 << 0;
    QTest::newRow("prior") << "bsSkinSpbtnPrior" << 2 << 1;
    QTest::newRow("prior at top") << "bsSkinSpbtnPrior" << 0 << 0;
    QTest::newRow("next") << "bsSkinSpbtnNext" << 0 << 1;
    QTest::newRow("next at end") << "bsSkinSpbtnNext" << 2 << 2;
    QTest::newRow("last") << "bsSkinSpbtnLast" << 0 << 2;
}

void TestMain::navigation()
{
    QFETCH(QString, button);
    QFETCH(int, startRow);
    QFETCH(int, expectedRow);

    // Kept to check at the end that row 0 is still the same consignment, so the move changed the
    // position and not the rows.
    const int id = addGoods(QStringLiteral("甲"));
    addGoods(QStringLiteral("乙"));
    addGoods(QStringLiteral("丙"));
    openGoods();
    openQuery();
    DataSet *ds = m_dm->SmpDsGoodsInfo;
    ds->moveTo(startRow);
    // A pending edit is dropped before moving, never posted.
    ds->setValue(QStringLiteral("ConsigneeInfo"), QStringLiteral("改过"));

    m_main->findChild<QToolButton *>(button)->click();
    QCOMPARE(ds->currentRow(), expectedRow);
    // Back in Browse state, so the edit was given up before the move. The count of 0 for the
    // edited text then shows that it was not written to the table either.
    QCOMPARE(ds->state(), DataSet::Browse);
    QCOMPARE(Sql::scalar(Database::main(),
                         QStringLiteral("select count(*) from GoodsInfo where ConsigneeInfo = ?"),
                         {QStringLiteral("改过")})
                 .toInt(),
             0);
    QCOMPARE(ds->value(0, ds->fieldIndex(QStringLiteral("NumID"))).toInt(), id);
    // The query window's grid follows the move.
    QCOMPARE(m_query->dbgrdgoodsinfo->currentIndex().row(), expectedRow);
    QVERIFY(m_dialogs->messages().isEmpty());
}

void TestMain::navigationNeedsRowsAndShownGrid_data()
{
    // Three ways in which there is nothing to navigate: the grid is hidden, the result is empty,
    // or the data set was never opened. Unlike the case without a query window, these pass without
    // a message.
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("gridShown");
    QTest::newRow("grid hidden") << 3 << true << false;
    QTest::newRow("no rows") << 0 << true << true;
    QTest::newRow("closed") << 3 << false << true;
}

void TestMain::navigationNeedsRowsAndShownGrid()
{
    QFETCH(int, rows);
    QFETCH(bool, open);
    QFETCH(bool, gridShown);
    for (int i = 0; i < rows; ++i)
        addGoods(QStringLiteral("收货人%1").arg(i));
    if (open)
        openGoods();
    openQuery(gridShown);
    const int before = m_dm->SmpDsGoodsInfo->currentRow();

    // One moving button and the locate button stand for the group: neither may change the row or
    // bring up the panel.
    m_main->bsSkinSpbtnLast->click();
    m_main->bsSkinSpbtnLocate->click();
    QCOMPARE(m_dm->SmpDsGoodsInfo->currentRow(), before);
    // isHidden() tells whether the panel itself was hidden. isVisible() would prove nothing, since
    // the main window is not shown in this test and no child of it can be visible.
    QVERIFY(m_query->PaLocateDel->isHidden());
    QVERIFY(m_dialogs->messages().isEmpty());
}

void TestMain::locateAndDeletePanel()
{
    // The locate and delete commands share one panel and swap its fields. The test opens it for
    // locating, resizes the main window, then opens it for deleting without closing it in between.
    showMain();
    addGoods(QStringLiteral("甲"));
    openGoods();
    TNavigation *q = openQuery();
    DataSet *ds = m_dm->SmpDsGoodsInfo;
    // An edit left pending, to check that opening the panel drops it.
    ds->setValue(QStringLiteral("ConsigneeInfo"), QStringLiteral("改过"));
    // A reason left over from an earlier use. Opening the delete mode must keep it, as the check
    // near the end shows.
    q->MemDelete->setPlainText(QStringLiteral("上次的原因"));
    QWidget *panel = q->PaLocateDel;
    QWidget *grid = q->dbgrdgoodsinfo;
    // Centred on the grid by both sizes, halves rounded toward zero.
    auto centred = [&] {
        // Integer division cuts toward zero: a grid 801 wide with a panel 300 wide gives 501 / 2 =
        // 250. When the panel is wider, as with 301 and 400, the result is -99 / 2 = -49. Sizes
        // are read on each call, so the same lambda serves after the resize.
        return QPoint((grid->width() - panel->width()) / 2, (grid->height() - panel->height()) / 2);
    };

    m_main->bsSkinSpbtnLocate->click();
    QCOMPARE(ds->state(), DataSet::Browse);
    QVERIFY(!panel->isHidden());
    QCOMPARE(panel->pos(), centred());
    for (QWidget *w : {static_cast<QWidget *>(q->LaInfo), static_cast<QWidget *>(q->LaID),
                       static_cast<QWidget *>(q->EdtId), static_cast<QWidget *>(q->EdtInfo)})
        QVERIFY(!w->isHidden());
    QVERIFY(q->LaDelete->isHidden());
    QVERIFY(q->MemDelete->isHidden());
    // focusWidget() reports the child that last received the focus within this window. It
    // therefore does not depend on the test's window being the active one on the desktop.
    QCOMPARE(q->focusWidget(), q->EdtId);

    // Another size of the main window: the panel is centred on the grid as it now is.
    const QSize gridBefore = grid->size();
    // A maximised window would not keep the new size, so it is restored first. The size is derived
    // from the grid's present one to make a clear change, and the next check waits until the grid
    // has really followed.
    m_main->showNormal();
    m_main->resize(gridBefore.width() / 2 + 300, gridBefore.height() / 2 + 300);
    QTRY_VERIFY(grid->size() != gridBefore);
    m_main->applyRights(allRights());
    m_main->bsSkinSpbtnDelete->click();
    QVERIFY(!panel->isHidden());
    QCOMPARE(panel->pos(), centred());
    QVERIFY(q->EdtId->isHidden());
    QVERIFY(q->EdtInfo->isHidden());
    QVERIFY(q->LaID->isHidden());
    QVERIFY(q->LaInfo->isHidden());
    QVERIFY(!q->LaDelete->isHidden());
    QVERIFY(!q->MemDelete->isHidden());
    QCOMPARE(q->focusWidget(), q->MemDelete);
    QCOMPARE(q->MemDelete->toPlainText(), QStringLiteral("上次的原因"));
    QCOMPARE(ds->rowCount(), 1); // the deletion itself waits for the panel's OK
    QVERIFY(m_dialogs->messages().isEmpty());
}

void TestMain::refresh_data()
{
    // Run behind the data set's back after it was opened, so only a refresh can make the change
    // visible. An empty string means that no statement is run.
    QTest::addColumn<QString>("otherDesk"); // what another client did meanwhile
    QTest::addColumn<bool>("gridHiddenBefore");
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<bool>("keepsCurrent");
    QTest::addColumn<bool>("gridShownAfter");

    // The test starts with three consignments and stands on the second. Adding one gives 4 rows,
    // and the current consignment stays current.
    QTest::newRow("a row added")
        << "insert into GoodsInfo (Addr, ConsigneeInfo) values ('总部', '丁')" << false << 4 << true
        << true;
    // The current consignment no longer exists, so 2 rows remain and the position must be on
    // another one.
    QTest::newRow("current row deleted")
        << "delete from GoodsInfo where ConsigneeInfo = '乙'" << false << 2 << false << true;
    // With no rows left, the refresh also hides the grid.
    QTest::newRow("every row deleted") << "delete from GoodsInfo" << false << 0 << false << false;
    // Nothing changed in the table, but refreshing a result that has rows shows a hidden grid
    // again.
    QTest::newRow("hidden grid comes back") << "" << true << 3 << true << true;
}

void TestMain::refresh()
{
    QFETCH(QString, otherDesk);
    QFETCH(bool, gridHiddenBefore);
    QFETCH(int, rowsAfter);
    QFETCH(bool, keepsCurrent);
    QFETCH(bool, gridShownAfter);

    addGoods(QStringLiteral("甲"));
    // The middle consignment is made current, and its number is kept to recognise it after the
    // refresh, whatever row it is then on.
    const int current = addGoods(QStringLiteral("乙"));
    addGoods(QStringLiteral("丙"));
    openGoods();
    openQuery(!gridHiddenBefore);
    DataSet *ds = m_dm->SmpDsGoodsInfo;
    QVERIFY(ds->locate(QStringLiteral("NumID"), current));
    // A pending edit that the refresh must drop. Afterwards the field has to read 乙 as stored, not
    // the typed text.
    ds->setValue(QStringLiteral("ConsigneeInfo"), QStringLiteral("改过"));
    if (!otherDesk.isEmpty())
        Fixtures::pastRules(Database::main(), otherDesk);

    m_main->bsSkinSpbtnRefurbish->click();
    QVERIFY(m_dialogs->messages().isEmpty());
    QCOMPARE(ds->state(), DataSet::Browse);
    QCOMPARE(ds->rowCount(), rowsAfter);
    // Compares a truth value with the expected one, so the same line covers rows where the
    // consignment stays and rows where it is gone.
    QCOMPARE(currentNumId() == current, keepsCurrent);
    if (rowsAfter > 0 && keepsCurrent)
        QCOMPARE(ds->text(QStringLiteral("ConsigneeInfo")), QStringLiteral("乙"));
    QCOMPARE(m_query->isGridShown(), gridShownAfter);
}

void TestMain::exportAsksForFile()
{
    // Three clicks on the export button are compared: with a closed data set, with a chosen file
    // and with a cancelled dialog.
    addGoods(QStringLiteral("甲"));
    openQuery();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("结果.xls"));

    // Closed result set: nothing at all.
    m_main->bsSkinSpbtnExport->click();
    QVERIFY(m_dialogs->saves().isEmpty());

    openGoods();
    // The dialog's answer is queued before the click, because the click asks for the file name and
    // uses it within the same call.
    m_dialogs->queueSavePath(path);
    m_main->bsSkinSpbtnExport->click();
    QCOMPARE(m_dialogs->saves().size(), 1);
    QCOMPARE(m_dialogs->saves().at(0).filter,
             QStringLiteral("Excel File(*.XLS)|*.xls|Excel 工作簿(*.XLSX)|*.xlsx"));
    QCOMPARE(m_dialogs->saves().at(0).defaultSuffix, QStringLiteral("xls"));
    // The query window's grid went into the file, as a worksheet.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only the first two bytes are compared, which is enough to see that a file of the expected
    // kind was written. The contents of the cells are not checked here.
    QVERIFY(file.readAll().startsWith(QByteArray::fromHex("0908")));
    file.close();
    // Removed so that the folder is empty before the cancelled export. Otherwise the final check
    // could not tell an old file from a new one.
    QVERIFY(QFile::remove(path));

    m_dialogs->queueSavePath(QString()); // cancelled
    m_main->bsSkinSpbtnExport->click();
    // The second dialog was really shown and cancelled: two requests are recorded, yet the folder
    // is still empty and no message appeared.
    QCOMPARE(m_dialogs->saves().size(), 2);
    QVERIFY(QDir(dir.path()).isEmpty());
    QVERIFY(m_dialogs->messages().isEmpty());
}

// The rows mark the limits. A count of 0 is refused because the goods were not delivered yet, 3 is
// printed and becomes 4, and 4 is refused. A confirmed consignment is refused even at a count of
// 1.
void TestMain::reprint_data()
{
    QTest::addColumn<int>("printCount");
    QTest::addColumn<QString>("confirmMan");
    QTest::addColumn<QString>("refusal"); // empty: printed
    QTest::addColumn<int>("countAfter");

    QTest::newRow("never printed")
        << 0 << QString() << QStringLiteral("这票货物还没有配送，不能重打印！") << 0;
    QTest::newRow("third reprint") << 3 << QString() << QString() << 4;
    QTest::newRow("four prints") << 4 << QString()
                                 << QStringLiteral("这票货物已经打印了4次，不能再打印！") << 4;
    QTest::newRow("confirmed") << 1 << QStringLiteral("李四")
                               << QStringLiteral("这票货物已经确收，不能再打印！") << 1;
}

void TestMain::reprint()
{
    QFETCH(int, printCount);
    QFETCH(QString, confirmMan);
    QFETCH(QString, refusal);
    QFETCH(int, countAfter);

    const int id = addGoods(QStringLiteral("甲"), printCount, confirmMan);
    openGoods();
    openQuery();
    m_main->applyRights(allRights());
    int previews = 0;
    // Called when the print preview would open, in place of a real one. The fixed 4 is right
    // because only the "third reprint" row gets this far, going from 3 to 4. It also shows that
    // the count is raised before the note is displayed.
    m_dialogs->setOnPreview([this, &previews](QWidget *) {
        // The note shows the row as it now stands.
        QCOMPARE(m_dm->SmpDsGoodsInfo->value(QStringLiteral("PrintCount")).toInt(), 4);
        ++previews;
    });

    m_main->bsSkinSpbtnPrint->click();
    // The count is checked in the table and in the open data set, since raising it in only one of
    // them would leave the screen and the database apart.
    const QVariant stored = Sql::scalar(
        Database::main(), QStringLiteral("select PrintCount from GoodsInfo where NumID = ?"), {id});
    QCOMPARE(stored.toInt(), countAfter);
    QCOMPARE(m_dm->SmpDsGoodsInfo->value(QStringLiteral("PrintCount")).toInt(), countAfter);
    if (refusal.isEmpty()) {
        QVERIFY(m_dialogs->messages().isEmpty());
        QCOMPARE(previews, 1);
        const QString log =
            Sql::scalar(Database::main(),
                        QStringLiteral("select FlowNote from GoodsInfo where NumID = ?"), {id})
                .toString();
        // The log entry is matched from beginning to end: the mark, the user's name, a date and
        // time of any value, and the number of this print. The time is matched by shape because it
        // cannot be known in advance.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^\\(@\\)张三 \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "
                                    "重打印单据，本次打印是第 4 次;$"))
                     .match(log)
                     .hasMatch(),
                 qPrintable(log));
    } else {
        // A refusal must come before the preview, with exactly one message that gives the reason.
        QCOMPARE(previews, 0);
        QCOMPARE(m_dialogs->messages().size(), 1);
        QCOMPARE(m_dialogs->lastMessage().text, refusal);
        QCOMPARE(m_dialogs->lastMessage().caption, QStringLiteral("Quavik"));
        QCOMPARE(m_dialogs->lastMessage().icon, Icon::Information);
    }
}

void TestMain::printButtonObeysItsItem()
{
    // A count of 2 would allow another print, so the withheld right is the only thing that can
    // stop it.
    const int id = addGoods(QStringLiteral("甲"), 2);
    openGoods();
    openQuery();
    QHash<QString, bool> rights = allRights();
    // Only this one right is taken away. The print button and the menu item must both stop
    // working, and the stored count must remain 2.
    rights.insert(QStringLiteral("PrintData"), false);
    m_main->applyRights(rights);
    m_main->bsSkinSpbtnPrint->click();
    QVERIFY(!m_main->runCommand(QStringLiteral("MiPrintData")));
    QCOMPARE(Sql::scalar(Database::main(),
                         QStringLiteral("select PrintCount from GoodsInfo where NumID = ?"), {id})
                 .toInt(),
             2);
    QVERIFY(m_dialogs->messages().isEmpty());
}

// --- the main window with the real query window -----------------------------------------------

// The path of a working day: the search fills the query window, whose panel
// the main window then shows for locating and deleting, and whose current
// row the record buttons move.
void TestMain::realQueryWindowFromSearchToDelete()
{
    // Installs the program's own commands in place of the placeholder windows, so the search opens
    // the real search and query windows. cleanup() takes the handlers out again.
    StartUp::registerCommands();
    showMain();
    m_main->applyRights(allRights());
    // Dated on the server's current day, because the search below runs with the conditions the
    // window opens with and must find all three.
    const QString today = ServerTimeText().left(10) + QStringLiteral(" 09:00:00");
    QList<int> ids;
    for (const char *consignee : {"甲", "乙", "丙"})
        ids << Fixtures::addConsignment(
            {{QStringLiteral("Addr"), kAddr},
             {QStringLiteral("InputDate"), today},
             {QStringLiteral("GoodsCount"), 2},
             {QStringLiteral("ConsigneeInfo"), QString::fromUtf8(consignee)}});

    m_main->bsSkinSpbtnFind->click();
    TNavigation *q = windowRef<TNavigation>().get();
    TFind *find = windowRef<TFind>().get();
    QVERIFY(q && find);
    QCOMPARE(q->subWindow()->mdiArea(), m_main->mdiArea());
    // The query window is already open behind the search window, but its grid stays hidden until
    // there are results.
    QVERIFY(!q->isGridShown());
    // Runs the search with nothing typed in. It loads the shared data set, closes the search
    // window and shows the grid, as the next checks confirm.
    find->bsSkinSpbtnFilter->click();
    QVERIFY(m_dialogs->messages().isEmpty());
    QVERIFY(!windowRef<TFind>().get());
    DataSet *ds = m_dm->SmpDsGoodsInfo;
    QCOMPARE(ds->rowCount(), 3);
    QVERIFY(q->isGridShown());
    // The totals come from the rows found: three consignments of 2 pieces each give 3 and 3 x 2 =
    // 6.
    QCOMPARE(q->totalsValue(0)->text(), QStringLiteral("3")); // 票数
    QCOMPARE(q->totalsValue(1)->text(), QStringLiteral("6")); // 件数

    // Locate: the panel over the grid, the number typed, "确定" moves the row.
    m_main->bsSkinSpbtnLocate->click();
    QVERIFY(q->PaLocateDel->isVisible());
    QVERIFY(q->EdtId->isVisible());
    QVERIFY(!q->MemDelete->isVisible());
    QCOMPARE(q->PaLocateDel->pos(),
             QPoint((q->dbgrdgoodsinfo->width() - q->PaLocateDel->width()) / 2,
                    (q->dbgrdgoodsinfo->height() - q->PaLocateDel->height()) / 2));
    QCOMPARE(q->focusWidget(), q->EdtId);
    // The second of the three numbers is used, so there is a row on either side of it. The step to
    // the next row below then has somewhere to go.
    QTest::keyClicks(q->EdtId, QString::number(ids.at(1)));
    q->SpbtnOk->click();
    // Confirming closes the panel and moves both the data set and the grid to the consignment with
    // that number.
    QVERIFY(!q->PaLocateDel->isVisible());
    QCOMPARE(currentNumId(), ids.at(1));
    QCOMPARE(q->dbgrdgoodsinfo->currentIndex().row(), ds->currentRow());

    // The record buttons move the query window's row.
    const int located = ds->currentRow();
    m_main->bsSkinSpbtnNext->click();
    // Next, first, last and prior are used in turn, ending at row 1 of the rows 0 to 2.
    QCOMPARE(ds->currentRow(), located + 1);
    m_main->bsSkinSpbtnFirst->click();
    QCOMPARE(ds->currentRow(), 0);
    QCOMPARE(q->dbgrdgoodsinfo->currentIndex().row(), 0);
    m_main->bsSkinSpbtnLast->click();
    QCOMPARE(ds->currentRow(), 2);
    m_main->bsSkinSpbtnPrior->click();
    QCOMPARE(ds->currentRow(), 1);

    // Delete: the same panel asks for the reason; its "确定" is the deletion's.
    QSignalSpy deletions(q, &TNavigation::deleteRequested);
    // Uses the menu item this time. It must bring up the same panel as the delete button, now
    // asking for a reason and not for a number.
    m_main->menuItem(QStringLiteral("MiDeleteRed"))->trigger();
    QVERIFY(q->PaLocateDel->isVisible());
    QVERIFY(q->MemDelete->isVisible());
    QVERIFY(!q->EdtId->isVisible());
    QCOMPARE(q->focusWidget(), q->MemDelete);
    q->MemDelete->setPlainText(QStringLiteral("重复录入"));
    const int before = ds->rowCount();
    // Answers the question whether to delete. The refusal that follows it needs only to be
    // acknowledged.
    m_dialogs->queueAnswer(DialogService::Answer::Yes);
    q->SpbtnOk->click();
    // The panel asks for the deletion exactly once, even though the deletion itself is then
    // refused and the row count stays the same.
    QCOMPARE(deletions.count(), 1);
    // The deletion checks the user's own right in the database: this user has none.
    QCOMPARE(m_dialogs->texts(), QStringList({QStringLiteral("真的要删除这条记录吗？"),
                                              QStringLiteral("你好！你还没有开通这个权限！")}));
    QCOMPARE(ds->rowCount(), before);
    // Empties the record of messages, so that the last check in this test sees only what comes
    // afterwards.
    m_dialogs->clear();
    // Locate again: the panel is back in its locate mode.
    m_main->bsSkinSpbtnLocate->click();
    QVERIFY(q->EdtId->isVisible());
    QVERIFY(q->LaInfo->isVisible());
    QVERIFY(!q->MemDelete->isVisible());
    QVERIFY(!q->LaDelete->isVisible());
    QCOMPARE(q->focusWidget(), q->EdtId);

    // Once the query window is closed, the record commands ask for a query.
    q->close();
    // The window is destroyed some time after close() returns. Clicking earlier could still find
    // it and give no message.
    QTRY_VERIFY(!windowRef<TNavigation>().get());
    m_main->bsSkinSpbtnNext->click();
    QCOMPARE(m_dialogs->texts(), QStringList{kNoQuery});
}

// The rows pair each key with a menu command and vary the right and the grid. F2 does nothing over
// a hidden grid, because the delivery desk needs a shown one, while F8 works there as well.
void TestMain::queryWindowKeysRunMainCommands_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("gridShown");
    QTest::addColumn<bool>("opens");

    QTest::newRow("F2 delivery desk") << int(Qt::Key_F2) << "MiDriver" << true << true << true;
    QTest::newRow("F2 without the right")
        << int(Qt::Key_F2) << "MiDriver" << false << true << false;
    QTest::newRow("F2 over a hidden grid")
        << int(Qt::Key_F2) << "MiDriver" << true << false << false;
    QTest::newRow("F3 waybill entry") << int(Qt::Key_F3) << "MiFaxInPut" << true << true << true;
    QTest::newRow("F3 without the right")
        << int(Qt::Key_F3) << "MiFaxInPut" << false << true << false;
    QTest::newRow("F8 full tracking") << int(Qt::Key_F8) << "MiFlowTrack" << true << false << true;
    QTest::newRow("F8 without the right")
        << int(Qt::Key_F8) << "MiFlowTrack" << false << true << false;
    QTest::newRow("F1 search") << int(Qt::Key_F1) << "MiColligateSelect" << true << true << true;
    QTest::newRow("F1 without the right")
        << int(Qt::Key_F1) << "MiColligateSelect" << false << true << false;
}

// The query window's function keys are the main window's commands, with the
// menu's rights and conditions.
void TestMain::queryWindowKeysRunMainCommands()
{
    QFETCH(int, key);
    QFETCH(QString, item);
    QFETCH(bool, right);
    QFETCH(bool, gridShown);
    QFETCH(bool, opens);

    showMain();
    // Starts from all rights and, where the row asks for it, refuses only the one named after the
    // item: "MiDriver" needs "Driver".
    QHash<QString, bool> rights = allRights();
    if (!right)
        rights.insert(item.mid(2), false);
    m_main->applyRights(rights);
    TNavigation *q = openQuery(gridShown);
    // The key goes to the grid if it is shown, as that is where the user's focus would be, and
    // otherwise to the query window itself. The keys must work from either place.
    QTest::keyClick(gridShown ? static_cast<QWidget *>(q->dbgrdgoodsinfo) : q, Qt::Key(key));
    // Compares whether the command's window exists with what the row expects. A refused key leaves
    // no window and, as the next line checks, no message.
    QCOMPARE(Placeholders::window(item) != nullptr, opens);
    QVERIFY(m_dialogs->messages().isEmpty());
}

void TestMain::queryWindowRefreshAndLockKeys()
{
    showMain();
    // Two consignments are loaded and a third is added later without reloading, so the count of 3
    // can only come from the F5 key.
    addGoods(QStringLiteral("甲"));
    const int current = addGoods(QStringLiteral("乙"));
    openGoods();
    TNavigation *q = openQuery();
    DataSet *ds = m_dm->SmpDsGoodsInfo;
    QVERIFY(ds->locate(QStringLiteral("NumID"), current));

    // F5: another desk's new consignment comes in, the current one stays.
    addGoods(QStringLiteral("丙"));
    QTest::keyClick(q->dbgrdgoodsinfo, Qt::Key_F5);
    QCOMPARE(ds->rowCount(), 3);
    QCOMPARE(currentNumId(), current);
    QVERIFY(q->isGridShown());

    // F4: the lock screen, until the user gives his login again.
    bool locked = false;
    // Queued before the key press, since F4 does not return until the lock screen is closed.
    unlockWhenShown(&locked);
    QTest::keyClick(q->dbgrdgoodsinfo, Qt::Key_F4);
    // Already set when the key press returns, because the login was typed while the lock screen
    // was holding the call.
    QVERIFY(locked);
    QTRY_VERIFY(!windowRef<TLock>().get());
    QVERIFY(m_dialogs->messages().isEmpty());
}

// --- timers ------------------------------------------------------------------------------------

void TestMain::timeHint_data()
{
    // The caption names what the next use will do, and it alone decides. With "暂停提示" the timer is
    // stopped, even if it was idle already, and with "定时提示" it is started.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("captionAfter");
    QTest::addColumn<bool>("runningAfter");

    QTest::newRow("pause a running reminder") << "暂停提示" << true << "定时提示" << false;
    QTest::newRow("pause caption stops even when idle")
        << "暂停提示" << false << "定时提示" << false;
    QTest::newRow("resume") << "定时提示" << false << "暂停提示" << true;
}

void TestMain::timeHint()
{
    QFETCH(QString, caption);
    QFETCH(bool, running);
    QFETCH(QString, captionAfter);
    QFETCH(bool, runningAfter);

    QAction *item = m_main->menuItem(QStringLiteral("MiTimeHint"));
    // The starting caption offers to pause although the timer is not running at start-up. The
    // "even when idle" row covers just that first use.
    QCOMPARE(item->text(), QStringLiteral("暂停提示"));
    // Sets the starting state by hand, so each row is independent of how the item got into it.
    item->setText(caption);
    if (running)
        m_main->Timer2->start();
    m_main->applyRights(allRights());
    QVERIFY(m_main->runCommand(QStringLiteral("MiTimeHint")));
    QCOMPARE(item->text(), captionAfter);
    QCOMPARE(m_main->Timer2->isActive(), runningAfter);

    // Without the right the switch does nothing.
    m_main->applyRights({});
    // Triggered without the right: neither the caption nor the timer may change.
    item->trigger();
    QCOMPARE(item->text(), captionAfter);
    QCOMPARE(m_main->Timer2->isActive(), runningAfter);
}

void TestMain::messagePoll_data()
{
    // A notice needs three things together: the message is for this user, it is unread, and the
    // main window is shown. Each refusing row breaks one of them.
    QTest::addColumn<QString>("addressee");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("notifies");

    QTest::newRow("unread for the user") << kUser << false << true << true;
    QTest::newRow("main window not shown") << kUser << false << false << false;
    QTest::newRow("already read") << kUser << true << true << false;
    QTest::newRow("for someone else") << "王五" << false << true << false;
}

void TestMain::messagePoll()
{
    QFETCH(QString, addressee);
    QFETCH(bool, read);
    QFETCH(bool, shown);
    QFETCH(bool, notifies);

    // Stopped so that the poll runs only when the test calls its handler. Otherwise the 5-second
    // beat could add a poll in the middle of the checks.
    m_main->Timer1->stop();
    Procedures::SendMessage(Database::main(), QStringLiteral("李四"), addressee,
                            QStringLiteral("明天开会"));
    if (read)
        Sql::exec(Database::main(), QStringLiteral("update Message set LookState = 1"));
    if (shown)
        showMain();

    // Calling the handler directly stands for one beat of the timer, without waiting for it.
    m_main->Timer1Timer();
    if (notifies) {
        QCOMPARE(m_main->MSN_Msg->msgCaption(), QStringLiteral("新短消息："));
        QCOMPARE(m_main->MSN_Msg->msgInfo(),
                 QStringLiteral("你好！你有新的短消息！\r\r请及时查看。。。"));
        // The notice is a top-level window that the test has no pointer to, so it is looked for
        // among all of the application's windows.
        bool notice = false;
        for (QWidget *w : QApplication::topLevelWidgets())
            notice = notice || (qobject_cast<TMsgForm *>(w) && w->isVisible());
        QVERIFY(notice);
        // A new message also brings up the status bar icon and starts the timer that makes it
        // move.
        QVERIFY(!m_main->PaParent->isHidden());
        QVERIFY(m_main->Timer->isActive());
    } else {
        QVERIFY(m_main->MSN_Msg->msgCaption().isEmpty());
        // isHidden() is used because one row never shows the main window, where isVisible() would
        // be false in any case.
        QVERIFY(m_main->PaParent->isHidden());
        QVERIFY(!m_main->Timer->isActive());
    }
    QVERIFY(m_dialogs->messages().isEmpty());
}

void TestMain::messagePollRefreshesOpenMessageWindow()
{
    m_main->Timer1->stop();
    Procedures::SendMessage(Database::main(), QStringLiteral("李四"), kUser,
                            QStringLiteral("明天开会"));
    showMain();
    int refreshes = 0;
    // The hook is asked on a poll that finds an unread message. Returning true says that an open
    // message window has taken it over, so neither the notice nor the icon appears.
    m_main->setMessageWindowHook([&refreshes] {
        ++refreshes;
        return true;
    });
    m_main->Timer1Timer();
    QCOMPARE(refreshes, 1);
    QVERIFY(m_main->MSN_Msg->msgCaption().isEmpty());
    QVERIFY(m_main->PaParent->isHidden());

    // A closed message window: the notifier appears after all.
    m_main->setMessageWindowHook([&refreshes] {
        ++refreshes;
        return false;
    });
    m_main->Timer1Timer();
    // The hook was asked again, but this time it declined, so the poll went on to show the notice.
    QCOMPARE(refreshes, 2);
    QCOMPARE(m_main->MSN_Msg->msgCaption(), QStringLiteral("新短消息："));
}

void TestMain::unsettledReminder_data()
{
    // Each entry becomes one consignment. The number in the notice is the number of such rows for
    // the user's own address.
    QTest::addColumn<QStringList>("cashiers"); // one consignment of the user's address each
    QTest::addColumn<QString>("text");         // empty: no notice

    QTest::newRow("two waiting") << QStringList{"王->现金", "赵->现金"}
                                 << "系统上有2条未交帐记录！\r\r请及时查看。。。";
    QTest::newRow("none waiting") << QStringList{} << QString();
}

void TestMain::unsettledReminder()
{
    QFETCH(QStringList, cashiers);
    QFETCH(QString, text);

    // With two cashiers the table ends up with three rows, counting the one from the other
    // address. The notice must still say 2, and with an empty list it must not appear at all.
    for (const QString &cashier : cashiers)
        Fixtures::pastRules(Database::main(),
                  QStringLiteral("insert into GoodsInfo (Addr, GetMoneyMan) values (?, ?)"),
                  {kAddr, cashier});
    // Another address's consignment is not the user's business.
    Fixtures::pastRules(Database::main(),
              QStringLiteral("insert into GoodsInfo (Addr, GetMoneyMan) values (?, ?)"),
              {QStringLiteral("分部"), QStringLiteral("钱->现金")});
    showMain();

    // Called directly, so the reminder is checked although its timer has not been started.
    m_main->Timer2Timer();
    if (text.isEmpty()) {
        QVERIFY(m_main->MSN_Msg->msgCaption().isEmpty());
    } else {
        QCOMPARE(m_main->MSN_Msg->msgCaption(), QStringLiteral("温馨提示："));
        QCOMPARE(m_main->MSN_Msg->msgInfo(), text);
    }
    QVERIFY(m_dialogs->messages().isEmpty());
}

void TestMain::timerErrorShowsOneBoxAtATime_data()
{
    // Both polling timers are covered, as each has its own handler and its own mark for an open
    // error box.
    QTest::addColumn<QString>("timer");
    QTest::newRow("message poll") << "Timer1";
    QTest::newRow("unsettled reminder") << "Timer2";
}

void TestMain::timerErrorShowsOneBoxAtATime()
{
    QFETCH(QString, timer);
    showMain();
    m_main->Timer1->stop();
    // The name is captured by value, so the callback below can keep its own copy of this lambda.
    auto tick = [this, timer] {
        if (timer == QLatin1String("Timer1"))
            m_main->Timer1Timer();
        else
            m_main->Timer2Timer();
    };
    QSqlDatabase db = Database::main();
    // QSqlDatabase objects with the same connection name share one connection, so closing it here
    // makes the query inside the timer handler fail.
    db.close();

    // The timer fires twice more while the first box is still open.
    m_dialogs->setOnMessage([tick](const ScriptedDialogs::Message &) {
        // Counts how deeply the callback is nested. Only the outermost call ticks again. If a
        // second box did open, it would be recorded and fail the count below, but it could not
        // start an endless chain.
        static int depth = 0;
        if (depth++ == 0) {
            tick();
            tick();
        }
        --depth;
    });
    tick();
    // Three ticks failed, one directly and two during the box, yet only one box was shown.
    QCOMPARE(m_dialogs->messages().size(), 1);
    QCOMPARE(m_dialogs->lastMessage().caption, QStringLiteral("Quavik"));
    QCOMPARE(m_dialogs->lastMessage().icon, Icon::Critical);
    QVERIFY(!m_dialogs->lastMessage().text.isEmpty());
    // The mark for this timer is cleared once its box is closed. If it stayed set, later errors of
    // the same timer would never be shown.
    QVERIFY(!DialogService::isErrorOpen(timer));

    // Once the box is closed, the next failing tick shows it again.
    m_dialogs->setOnMessage({});
    tick();
    QCOMPARE(m_dialogs->messages().size(), 2);
    // Opened again so that cleanup() and the tests after this one find the connection in its usual
    // state.
    QVERIFY(db.open());
}

// Only the vertical position decides. From top 1 the picture goes to (3, 3), and from any other
// top it goes to (1, 1). The row starting at (3, 1) shows that the left position plays no part.
void TestMain::blink_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("top 1") << QPoint(1, 1) << QPoint(3, 3);
    QTest::newRow("top 3") << QPoint(3, 3) << QPoint(1, 1);
    QTest::newRow("elsewhere") << QPoint(2, 2) << QPoint(1, 1);
    QTest::newRow("left 3, top 1") << QPoint(3, 1) << QPoint(3, 3);
}

void TestMain::blink()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    m_main->PaMsg->move(from);
    m_main->TimerTimer();
    QCOMPARE(m_main->PaMsg->pos(), to);
}

void TestMain::iconClick_data()
{
    // Either the message window is open and is only refreshed, or it is closed and the click runs
    // the message command, which then depends on the right.
    QTest::addColumn<bool>("windowOpen");
    QTest::addColumn<bool>("msgRight");
    QTest::addColumn<bool>("opensWindow");
    QTest::newRow("message window open") << true << true << false;
    QTest::newRow("closed, with the right") << false << true << true;
    QTest::newRow("closed, without the right") << false << false << false;
}

void TestMain::iconClick()
{
    QFETCH(bool, windowOpen);
    QFETCH(bool, msgRight);
    QFETCH(bool, opensWindow);

    m_main->Timer1->stop();
    Procedures::SendMessage(Database::main(), QStringLiteral("李四"), kUser,
                            QStringLiteral("明天开会"));
    showMain();
    // The icon has to be on screen before it can be clicked. No hook is set yet, so this poll
    // takes the path that shows it.
    m_main->Timer1Timer();
    QVERIFY(m_main->PaParent->isVisible());
    m_main->applyRights(msgRight ? allRights() : QHash<QString, bool>());
    int refreshes = 0;
    // Reports whether a message window is open, and counts a refresh only in that case.
    m_main->setMessageWindowHook([&refreshes, windowOpen] {
        if (windowOpen)
            ++refreshes;
        return windowOpen;
    });

    QTest::mouseClick(m_main->ImgMsg, Qt::LeftButton);
    // The icon disappears and stops moving in all three rows, even when the user has no right to
    // open the messages.
    QTRY_VERIFY(m_main->PaParent->isHidden());
    QVERIFY(!m_main->Timer->isActive());
    QCOMPARE(refreshes, windowOpen ? 1 : 0);
    QCOMPARE(Placeholders::window(QStringLiteral("MiMsg")) != nullptr, opensWindow);
}

// --- closing, tools, lock ------------------------------------------------------------------------

void TestMain::closeAsks_data()
{
    // The window's own close and the exit button must behave alike, so both answers are tried for
    // each.
    QTest::addColumn<bool>("viaExitButton");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("stillOpen");
    QTest::newRow("no keeps it open") << false << Answer::No << true;
    QTest::newRow("yes closes") << false << Answer::Yes << false;
    QTest::newRow("exit button, no") << true << Answer::No << true;
    QTest::newRow("exit button, yes") << true << Answer::Yes << false;
}

void TestMain::closeAsks()
{
    QFETCH(bool, viaExitButton);
    QFETCH(Answer, answer);
    QFETCH(bool, stillOpen);

    showMain();
    // The answer has to be waiting before the window is closed, since the question is asked and
    // answered within that call.
    m_dialogs->queueAnswer(answer);
    if (viaExitButton)
        m_main->bsSkinSpbtnExit->click();
    else
        m_main->close();

    // Exactly one question, also through the exit button, which must not ask once itself and once
    // more when the window closes.
    QCOMPARE(m_dialogs->messages().size(), 1);
    const ScriptedDialogs::Message box = m_dialogs->lastMessage();
    QCOMPARE(box.text, QStringLiteral("真的要退出配送系统吗？"));
    QCOMPARE(box.caption, QStringLiteral("Quavik"));
    QCOMPARE(box.icon, Icon::Question);
    QCOMPARE(box.buttons, DialogService::Buttons::YesNo);
    QCOMPARE(m_main->isVisible(), stillOpen);
    // The message poll stops with the session, but a refused close must leave it running.
    QCOMPARE(m_main->Timer1->isActive(), stillOpen);
}

void TestMain::logoutEndsTheSession_data()
{
    QTest::addColumn<QString>("item"); // a command opening a window of its own
    // (The consignee, signatory and agent analyses open theirs on a result only.)
    for (const char *item :
         {"Misetother", "MiDataChange", "Misayedit", "Migoodslist", "MiDeleteSelect"})
        QTest::newRow(item) << QString::fromLatin1(item);
}

// 退出 → 是 ends the session: the working windows and those of their own
// close with the main window, nothing of the session keeps the program
// running, and the user is forgotten.
void TestMain::logoutEndsTheSession()
{
    QFETCH(QString, item);
    StartUp::registerCommands();
    showMain();
    m_main->applyRights(allRights());
    // Puts one working window inside the main area, while the row's command opens one outside it.
    // Both kinds must close at logout.
    QVERIFY(m_main->runCommand(QStringLiteral("MiFlowTrack")));
    QVERIFY(m_main->runCommand(item));
    // Opening the windows may have produced messages. Clearing them lets the count below stand for
    // the exit question alone.
    m_dialogs->clear();
    // Guarded pointers, because some of these windows may be destroyed when they close and others
    // may merely be hidden. Either counts as closed.
    QList<QPointer<QWidget>> own;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != m_main && w->isVisible())
            own << w;
    // Without this check the test would also pass for a command that opened nothing, and would
    // then prove nothing.
    QVERIFY2(!own.isEmpty(), "the command opened no window of its own");
    QVERIFY(!children().isEmpty());

    m_dialogs->queueAnswer(Answer::Yes);
    m_main->bsSkinSpbtnExit->click();
    QCOMPARE(m_dialogs->messages().size(), 1);
    QVERIFY(!m_main->isVisible());
    for (const QPointer<QWidget> &w : own)
        QVERIFY2(!w || !w->isVisible(), w ? qPrintable(w->windowTitle()) : "");
    // Looks at every top-level window again, not only those collected above. By Qt's default the
    // application ends with its last visible window, so one left open would keep it running.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName() + QLatin1Char(' ') + w->windowTitle()));
    for (QMdiSubWindow *sub : children())
        QVERIFY(!sub->isVisible());
    // Name, login, password and the logged-in flag are cleared. The company name stays, because it
    // does not belong to the user.
    QVERIFY(LoginInfo->UserName.isEmpty());
    QVERIFY(LoginInfo->LoginName.isEmpty());
    QVERIFY(LoginInfo->Password.isEmpty());
    QVERIFY(!LoginInfo->LoggedIn);
    QCOMPARE(LoginInfo->CompanyName, QStringLiteral("远航物流"));
}

namespace
{

// A window whose user keeps it open (unsaved work he means to keep).
class StayingWindow : public QWidget
{
protected:
    // Ignoring the event makes QWidget::close() return false and leaves the window visible, which
    // is how the logout learns that it must stop.
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

} // namespace

// A window that will not close keeps the session: the main window stays,
// and so does the user.
void TestMain::windowThatStaysKeepsTheSession()
{
    showMain();
    // Has no parent, so it is a top-level window that the logout has to close along with the
    // others.
    StayingWindow staying;
    staying.show();
    // The user agrees to leave, so it is only the refusing window that keeps the session alive.
    m_dialogs->queueAnswer(Answer::Yes);
    m_main->bsSkinSpbtnExit->click();
    QVERIFY(m_main->isVisible());
    QVERIFY(staying.isVisible());
    QCOMPARE(LoginInfo->UserName, kUser);
    QVERIFY(m_main->Timer1->isActive());
}

void TestMain::officePrograms_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("candidates");
    // The candidates before this index are tried and fail. With -1 every candidate fails and the
    // user gets a message.
    QTest::addColumn<int>("starts"); // index of the candidate that starts, -1 none

    QTest::newRow("word, first starts") << "MiWord" << TMain::wordCandidates() << 0;
    QTest::newRow("word, second starts") << "MiWord" << TMain::wordCandidates() << 1;
    QTest::newRow("word, none") << "MiWord" << TMain::wordCandidates() << -1;
    QTest::newRow("spreadsheet, second starts") << "MiExcel" << TMain::excelCandidates() << 1;
    QTest::newRow("spreadsheet, none") << "MiExcel" << TMain::excelCandidates() << -1;
    QTest::newRow("calculator, last starts") << "MiCalculator" << TMain::calculatorCandidates()
                                             << int(TMain::calculatorCandidates().size() - 1);
    QTest::newRow("calculator, none") << "MiCalculator" << TMain::calculatorCandidates() << -1;
}

void TestMain::officePrograms()
{
    QFETCH(QString, item);
    QFETCH(QStringList, candidates);
    QFETCH(int, starts);

    // The "second starts" rows need at least two candidates, or the index into the list would be
    // out of range.
    QVERIFY(candidates.size() >= 2);
    QStringList tried;
    // Replaces the real start of a program, so nothing is launched. It notes each name in order
    // and succeeds only for the chosen one. Testing starts first keeps at() from being called with
    // -1.
    m_main->setProgramStarter([&](const QString &program) {
        tried << program;
        return starts >= 0 && program == candidates.at(starts);
    });
    QVERIFY(m_main->runCommand(item));
    if (starts >= 0) {
        // The search must stop at the first success: with starts at 1, mid(0, 2) gives the first
        // two candidates, and no later one may have been tried.
        QCOMPARE(tried, candidates.mid(0, starts + 1));
        QVERIFY(m_dialogs->messages().isEmpty());
    } else {
        // All candidates are tried in their order before a single message is shown.
        QCOMPARE(tried, candidates);
        QCOMPARE(m_dialogs->messages().size(), 1);
        QCOMPARE(m_dialogs->lastMessage().text, QStringLiteral("找不到应用软件！"));
        QCOMPARE(m_dialogs->lastMessage().caption, QStringLiteral("Quavik"));
        QCOMPARE(m_dialogs->lastMessage().icon, Icon::Information);
    }
}

// Each item is paired with the toolbar it brings back.
void TestMain::toolbarsShownAgain_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("toolbar");
    QTest::newRow("main") << "N2"
                          << "TBToolbar1";
    QTest::newRow("auxiliary") << "N3"
                               << "TBToolbar2";
}

void TestMain::toolbarsShownAgain()
{
    QFETCH(QString, item);
    QFETCH(QString, toolbar);
    showMain();
    auto *bar = m_main->findChild<QToolBar *>(toolbar);
    // Hidden directly, as if the user had closed the bar. The item must then show it, and a second
    // use must not hide it again: it shows the bar and does not toggle it.
    bar->hide();
    QVERIFY(m_main->runCommand(item));
    QVERIFY(bar->isVisible());
    QVERIFY(m_main->runCommand(item)); // already shown: stays so
    QVERIFY(bar->isVisible());
}

void TestMain::lockButton()
{
    showMain();
    bool locked = false;
    // Has to come before the click, which is held up by the lock screen until the login has been
    // typed.
    unlockWhenShown(&locked);
    m_main->bsSkinSpbtnLock->click();
    // The click returns only once the user has unlocked.
    QVERIFY(locked);
    // The lock screen is destroyed from the event loop after it closes, so its disappearance is
    // waited for.
    QTRY_VERIFY(!windowRef<TLock>().get());
    QVERIFY(m_dialogs->messages().isEmpty());
}

// Supplies main() with a QApplication, which the widgets in these tests need. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMain)
#include "tst_main_db.moc"
