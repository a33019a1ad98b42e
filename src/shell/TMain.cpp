/*
 * Builds the main window of a delivery system and routes its commands, its child windows and its
 * polling. A static table describes the menus; each menu action leads to dispatch(), which opens a
 * window through Commands or Placeholders or calls a method here, and toolbar buttons standing for
 * a menu command trigger that same action, so its enabled state guards both ways in. Commands on
 * the current consignment share one result set in DmQuavik and first ask for the query window.
 * Timers poll the database for messages and open records, while an event hook keeps a tab bar in
 * step with the MDI child windows. The constructor builds the hook, then the menus, the toolbars
 * and the status bar, because each later step uses earlier ones.
 */
#include "TMain.h"

#include <algorithm>

#include "Commands.h"
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "EventHook.h"
#include "LoginInfo.h"
#include "MsnMsg.h"
#include "NoteReprint.h"
#include "Placeholders.h"
#include "Procedures.h"
#include "Public.h"
#include "ReportPreview.h"
#include "TLock.h"
#include "TNavigation.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

// The constructor points this at the new window; the destructor clears it only if it still points
// at the window being destroyed, so a newer one would keep its place.
TMain *Main = nullptr;

namespace
{

using Placeholders::Kind;

// Widths of the three status panels; the tabs bar starts after them.
constexpr int kPanel1Width = 98;
constexpr int kPanel2Width = 77;
constexpr int kPanel3Width = 103;
// Side of the square holding the message icon. It also sets the least height of the status bar (25
// + 2 = 27), so the square fits inside.
constexpr int kIconPanelSize = 25;
constexpr int kTabWidth = 100;

const QString kNoQuery = QStringLiteral("请先执行查询！");
// The caption names what the next click will do, and MiTimeHintClick() reads it back as its state.
// The two texts must therefore stay different.
const QString kTimeHintOn = QStringLiteral("暂停提示");
const QString kTimeHintOff = QStringLiteral("定时提示");
// Two carriage returns: the notifier turns a lone "\r" into a line break.
const QString kTwoBreaks = QStringLiteral("\r\r");

// What a menu command does when triggered. dispatch() has one case per value and no default
// branch, so a new value needs its own case there or the command silently does nothing.
enum class Act {
    Open,           // its window, once
    OpenFresh,      // a new window on every use
    OpenFreshModal, // a new window on every use, shown modally
    NeedsGrid,      // its window, once, only over a shown query grid
    Query,          // the query window, then the combined search
    Nothing,
    TimeHint,
    DeleteRed,
    PrintData,
    Word,
    Excel,
    Calculator,
    ShowMainBar,
    ShowAuxBar
};

// One command of a menu. The name is the key used throughout: object name of the action, key in
// Private::items, key for Commands::find() and Placeholders::open(), and, without its first two
// letters, the key of the user's right. It must be unique, since findItem() returns the first
// match while the hash keeps the last one inserted. The table fills the fields by position, so
// their order matters.
struct Item {
    QString name;
    QString caption;
    Act act;
    Kind kind = Kind::Wide;
    bool separatorAfter = false;
};

// One top-level menu with its commands in display order.
struct MenuDef {
    QString name;
    QString caption;
    // Commands in a menu without this mark are not touched by applyRights() and stay enabled for
    // any user.
    bool rights; // its commands carry Tag 1000
    QList<Item> items;
};

// The menu bar, item by item. The kind is the base of the window the
// command will open, which decides where its stand-in appears.
const QList<MenuDef> &menuDefs()
{
    // Built on the first call and kept until the program ends, so the Item pointers handed out by
    // findItem() stay valid.
    static const QList<MenuDef> menus = {
        {"MiFaxNote",
         "基本数据 ",
         true,
         {{"MiFaxInPut", "单据录入", Act::Open, Kind::Wide},
          {"MiUsefulData", "初始数据", Act::Open, Kind::Wide, true},
          {"Mistop", "代理停用", Act::OpenFreshModal, Kind::Own},
          {"Misetother", "代收特价", Act::Open, Kind::Own, true},
          {"MiArrivedMsg", "配送信息", Act::Open, Kind::Small}}},
        {"MiGoodsArrived",
         "物流配送  ",
         true,
         {{"MiGoodsLand", "货物进仓", Act::NeedsGrid, Kind::Small, true},
          {"MiMatchCar", "派送配车", Act::Open, Kind::Small},
          {"MiDriver", "货物配送", Act::NeedsGrid, Kind::Wide},
          {"Micheckconfig", "单据交接", Act::OpenFresh, Kind::Small},
          {"Misingle", "签收确收", Act::OpenFresh, Kind::Small}}},
        {"MiGoodsTrack",
         "配送跟踪 ",
         true,
         {{"MiFlowTrack", "全程跟踪", Act::Open, Kind::Wide},
          {"MiAbnormityTrack", "异常分析", Act::Open, Kind::Wide, true},
          {"MiDataChange", "数据更改", Act::Open, Kind::Own},
          {"MiBackTrack", "配送返货", Act::Open, Kind::Wide},
          {"MiCancellation", "收银取消", Act::Open, Kind::Small, true},
          {"MiMsg", "短消息", Act::Open, Kind::Small},
          // Complaint entry and search are children of the main window
          // although their base is the plain window.
          {"Miinputsay", "客户投诉", Act::Open, Kind::Wide},
          {"Misayedit", "投诉处理", Act::Open, Kind::Own},
          {"Mifindsay", "投诉查询", Act::Open, Kind::Wide}}},
        {"MiFinanceManage",
         "帐务管理  ",
         true,
         {{"MiMoneyAffirm", "柜台收银", Act::Open, Kind::Wide, true},
          {"MiFinanceAffirm", "财务确收", Act::Open, Kind::Wide},
          {"MiSettleAccounts", "欠款结账", Act::Open, Kind::Wide},
          {"Micurscode", "帐务代码", Act::Open, Kind::Wide},
          {"Miconfigtotal", "帐务分析", Act::Open, Kind::Wide}}},
        {"MiReport",
         "数据分析 ",
         true,
         {{"MiRepPrint", "综合报表", Act::Open, Kind::Wide},
          {"MiReckoningExport", "帐单查询", Act::Open, Kind::Wide, true},
          {"MiConsigneeInfo", "收货人分析", Act::Open, Kind::Own},
          {"MiSignatoryInfo", "签收人分析", Act::Open, Kind::Own}}},
        {"MiDateDemand",
         "数据查询  ",
         true,
         {{"MiColligateSelect", "万能查询", Act::Query, Kind::Wide},
          {"MiDataStat", "数据分析", Act::Open, Kind::Wide},
          {"MiClientTrack", "代理分析", Act::Open, Kind::Own, true},
          {"MiSuperSelect", "超级查询", Act::Open, Kind::Wide},
          {"MiSuperStat", "超级统计", Act::Nothing},
          {"MiSuperRework", "超级修改", Act::Nothing},
          {"Milostcurs", "流失客户", Act::Open, Kind::Wide},
          {"Migoodslist", "提货清单", Act::Open, Kind::Own}}},
        {"MiSysManage",
         "系统管理  ",
         true,
         {{"MiReworkPw", "修改密码", Act::Open, Kind::Small},
          {"MiUserManage", "用户设置", Act::Open, Kind::Wide},
          {"MiPowerSetting", "权限分配", Act::Open, Kind::Wide},
          {"Midepart", "部门管理", Act::Open, Kind::Wide, true},
          {"MiTimeHint", kTimeHintOn, Act::TimeHint, Kind::Wide, true},
          {"MiSysUpdate", "系统升级", Act::Open, Kind::Wide}}},
        {"MiDataMaintenance",
         "系统维护 ",
         true,
         {{"MiDeleteRed", "删除", Act::DeleteRed},
          {"MiPrintData", "打印", Act::PrintData},
          {"MiDeleteSelect", "删除查询", Act::Open, Kind::Own, true},
          {"MiSysBackup", "系统备份", Act::Open, Kind::Small},
          {"MiSysRestore", "系统恢复", Act::Open, Kind::Small}}},
        {"MiTools",
         "系统工具",
         false,
         {{"MiWord", "Word", Act::Word},
          {"MiExcel", "Excel", Act::Excel},
          {"MiCalculator", "计算器", Act::Calculator, Kind::Wide, true},
          {"MiWebSite", "公司网站", Act::Nothing},
          {"N2", "主工具栏", Act::ShowMainBar},
          {"N3", "辅工具栏", Act::ShowAuxBar}}},
        {"MiHelp",
         "系统帮助   ",
         false,
         {{"MiSysHelp", "系统帮助", Act::Open, Kind::Wide},
          {"MiSysSynopsis", "系统简介", Act::Open, Kind::Small}}},
    };
    return menus;
}

// Linear search over the commands; the names of the menus themselves are not matched. Returns
// nullptr for an unknown name, which dispatch() takes as nothing to do.
const Item *findItem(const QString &name)
{
    for (const MenuDef &m : menuDefs())
        for (const Item &i : m.items)
            if (i.name == name)
                return &i;
    return nullptr;
}

// Tabs of one width, wider only for a caption that would be cut
// ("签收单返回录入").
class FixedWidthTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;

protected:
    // Takes the larger of the fixed and the natural width: a caption needing 80 pixels gets 100,
    // one needing 128 keeps its 128. The height is left to the style.
    QSize tabSizeHint(int index) const override
    {
        const QSize natural = QTabBar::tabSizeHint(index);
        return QSize(std::max(kTabWidth, natural.width()), natural.height());
    }
};

// Draws the message icon, 19 by 19 pixels, to sit centred in the 21 by 21 label of the status bar.
// The two lines run from the top corners of the rectangle to the point (9, 10) and form the flap.
QPixmap envelopePixmap()
{
    QPixmap pm(19, 19);
    // A new pixmap has undefined contents, so it is cleared before painting; otherwise the border
    // around the envelope could show stray pixels.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x80, 0x50, 0x00), 1));
    p.setBrush(QColor(0xFF, 0xE0, 0x70));
    p.drawRect(1, 4, 16, 11);
    p.drawLine(1, 4, 9, 10);
    p.drawLine(17, 4, 9, 10);
    return pm;
}

// Some failures (a lost connection refusing a transaction) carry no text of
// their own; an empty error box would tell the user nothing.
QString errorText(const DbError &e)
{
    // Trimming serves the test only: a text of blanks counts as empty, while a real message is
    // shown exactly as it came.
    return e.message().trimmed().isEmpty() ? QStringLiteral("数据库操作失败。") : e.message();
}

// The buttons and fields of the visible windows, in screen coordinates.
QList<QRect> workingControls()
{
    // Collects what the reminder slide must not cover; Timer2Timer() passes the list to
    // MsnSlide::freePosition(). The slide's own form is skipped, or a slide still on screen would
    // count as an obstacle.
    QList<QRect> rects;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || qobject_cast<TMsgForm *>(top))
            continue;
        // A control on a hidden page or inside a hidden parent reports itself as not visible and
        // takes no room. Positions are mapped to the screen because the controls come from
        // different windows.
        const auto add = [&rects](const QWidget *w) {
            if (w->isVisible())
                rects << QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
        };
        // The title bar the window manager draws (close, maximise, minimise)
        // belongs to no widget; it is the frame above the window's contents.
        const QRect frame = top->frameGeometry();
        // The frame includes the title bar and the geometry does not, so a frame top at 100 and a
        // contents top at 130 give a strip 30 pixels high. A window without a title bar gives 0
        // and adds no strip.
        const int titleHeight = top->geometry().top() - frame.top();
        if (titleHeight > 0)
            rects << QRect(frame.left(), frame.top(), frame.width(), titleHeight);
        for (const QAbstractButton *b : top->findChildren<QAbstractButton *>())
            add(b);
        for (const QLineEdit *e : top->findChildren<QLineEdit *>())
            add(e);
        for (const QComboBox *c : top->findChildren<QComboBox *>())
            add(c);
    }
    return rects;
}

// The default program starter. The command line is split by QProcess's quoting rules, so
// "libreoffice --writer" becomes the program "libreoffice" with one argument. The result is false
// when the program cannot be started, which lets startOfficeProgram() go on to its next candidate.
bool startDetached(const QString &command)
{
    QStringList args = QProcess::splitCommand(command);
    // An empty or blank command splits into nothing, and takeFirst() must not be called on an
    // empty list.
    if (args.isEmpty())
        return false;
    const QString program = args.takeFirst();
    return QProcess::startDetached(program, args);
}

} // namespace

// State and helpers of the main window. The window creates it first and deletes it last in its
// destructor, after cutting the connections and deleting the objects whose late events would still
// use it.
struct TMain::Private {
    TMain *q = nullptr;
    QMdiArea *area = nullptr;
    QToolBar *thinBar = nullptr;
    EventHook *hook = nullptr;
    // Actions by name, for the menus as well as their commands. runCommand() tells the two apart
    // by asking the action for its menu.
    QHash<QString, QAction *> items;
    // Entry i is the child window behind tab i. Whatever adds, removes or moves a tab must do the
    // same here, or clicks reach the wrong window. The guarded pointers turn null when a child
    // window is destroyed, and the next syncTabs() drops those entries.
    QList<QPointer<QMdiSubWindow>> tabSubs;
    // True while syncTabs() changes the tab bar, so the currentChanged signals it causes are not
    // taken for the user choosing a tab.
    bool syncing = false;
    // True from the first request for a tab update until syncTabs() starts, so that a burst of
    // events leads to a single run.
    bool syncPending = false;

    // Returns true when an open message window has taken over the news; the popup, or opening that
    // window again, is then left out. It may be empty, so callers test it first.
    std::function<bool()> messageRefresh;
    // Starts one office command line and reports success. setProgramStarter() can replace it, and
    // an empty replacement brings back the default.
    ProgramStarter starter = &startDetached;

    void buildMenus();
    void buildToolbars();
    void buildStatusBar();
    QToolButton *addButton(QToolBar *bar, const QString &name, const QString &caption,
                           const QString &hint, QStyle::StandardPixmap icon);

    void dispatch(const QString &name);
    void openWindow(const Item &item, Placeholders::Reuse reuse, OpenMode mode);
    void openQuerySearch();

    // The query window, or nullptr after telling the user to run a query.
    TNavigation *requireQueryWindow();
    // The result set shared by the record commands, or nullptr as long as the data module does not
    // exist.
    static DataSet *goods() { return DmQuavik ? DmQuavik->SmpDsGoodsInfo : nullptr; }
    // The order of the tests matters: a missing set is ruled out before it is asked anything, and
    // emptiness is only asked of an open one.
    static bool hasRows(const DataSet *ds) { return ds && ds->isOpen() && !ds->isEmpty(); }
    static void cancelPending(DataSet *ds);
    // The query window when the result set has rows and its grid is shown.
    TNavigation *readyQueryWindow();
    void move(void (DataSet::*step)());
    void showPanel(bool deleting);

    void placeStatusParts();
    void scheduleTabSync();
    void syncTabs();
    int tabOf(const QMdiSubWindow *sub) const;
    void activateTab(int index);

    void notify(const QString &caption, const QString &text);
};

// --- construction ------------------------------------------------------------------------

TMain::TMain(QWidget *parent) : QMainWindow(parent), d(new Private)
{
    d->q = this;
    setObjectName(QStringLiteral("Main"));
    Main = this;

    d->area = new QMdiArea(this);
    d->area->setObjectName(QStringLiteral("MdiArea"));
    d->area->setFrameShape(QFrame::NoFrame);
    prepareMdiArea(d->area);
    setCentralWidget(d->area);

    // Serves the area's viewport, the child windows, the status bar and the message icon alike,
    // telling them apart by the watched object. It only observes, returning false for whatever it
    // sees. It has to exist before buildStatusBar(), which installs it on the bar and the icon.
    d->hook = new EventHook(
        [this](QObject *watched, QEvent *event) {
            switch (event->type()) {
            case QEvent::ChildAdded:
            case QEvent::ChildRemoved:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::WindowTitleChange:
                // Events of the status bar itself say nothing about child windows, so they start
                // no tab update.
                if (watched != bsSkinSBar)
                    d->scheduleTabSync();
                break;
            case QEvent::Resize:
                if (watched == bsSkinSBar)
                    d->placeStatusParts();
                break;
            case QEvent::MouseButtonRelease:
                // The click is handled once the release event is done, because ImgMsgClick() hides
                // the panel around the label and may open a window.
                if (watched == ImgMsg)
                    QTimer::singleShot(0, this, [this] { ImgMsgClick(); });
                break;
            default:
                break;
            }
            return false;
        },
        this);
    // Child windows are children of the viewport, not of the area, so their coming and going is
    // seen here. syncTabs() installs the same hook on each of them for titles and visibility.
    d->area->viewport()->installEventFilter(d->hook);
    connect(d->area, &QMdiArea::subWindowActivated, this, [this] { d->scheduleTabSync(); });

    // The menus come first: buildToolbars() looks up the finished actions in d->items to tie its
    // buttons to them, and a name not found there would leave a button unlinked.
    d->buildMenus();
    d->buildToolbars();
    d->buildStatusBar();

    MSN_Msg = new TMSN_Msg(this);
    MSN_Msg->setObjectName(QStringLiteral("MSN_Msg"));
    TFontSet fonts;
    fonts.CaptionFont = {TFontSet::songFont(19, true), QColor(0x80, 0x00, 0x80)};
    fonts.InfoFont = {TFontSet::songFont(13), QColor(0x00, 0x00, 0xFF)};
    MSN_Msg->setMsgFont(fonts);
    MSN_Msg->setShowDelay(3);
    MSN_Msg->setPosition(spRightTop);
    MSN_Msg->setAutoClose(true);

    // Makes the message icon jump twice a second. It runs only from the moment Timer1Timer() finds
    // a message until the icon is clicked or the window closes.
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, &TMain::TimerTimer);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, &TMain::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(30000);
    connect(Timer2, &QTimer::timeout, this, &TMain::Timer2Timer);

    // Created before the login: only the company name and the version are known.
    setWindowTitle(CurrentUser::company() + QStringLiteral("Quavik"));
    setWindowState(windowState() | Qt::WindowMaximized);
    bsSkinSauPa3->setText(QStringLiteral("版本号：") + CurrentUser::exeVersion());
    bsSkinSauPa2->setText(ServerTimeText().left(10));
    // Polling starts before the login is done; Timer1Timer() returns at once as long as the window
    // is not visible.
    Timer1->start();
}

TMain::~TMain()
{
    if (Main == this)
        Main = nullptr;
    // The area and its children go before the private part: their last
    // events must not reach a tab list that no longer exists.
    delete d->hook;
    d->hook = nullptr;
    // These two objects have connections whose lambdas use the private part. They are cut before
    // the area is deleted, and the tab bar, a child of this window, outlives the private part
    // until the base class destroys it.
    QObject::disconnect(d->area, nullptr, this, nullptr);
    QObject::disconnect(bsSkinMDIBar, nullptr, this, nullptr);
    delete d->area;
    d->area = nullptr;
    delete d;
}

// Turns the table into menus. Each action carries the command's name as object name, and the
// triggered signal passes that name to dispatch(), so a new table entry needs no connection of its
// own.
void TMain::Private::buildMenus()
{
    q->MainMenu = new QMenuBar(q);
    q->MainMenu->setObjectName(QStringLiteral("MainMenu"));
    // Child windows are placed below the menu bar, so it stays inside the window.
    q->MainMenu->setNativeMenuBar(false);
    q->setMenuBar(q->MainMenu);
    for (const MenuDef &def : menuDefs()) {
        QMenu *menu = q->MainMenu->addMenu(def.caption);
        menu->setObjectName(def.name);
        menu->menuAction()->setObjectName(def.name);
        items.insert(def.name, menu->menuAction());
        for (const Item &item : def.items) {
            QAction *a = menu->addAction(item.caption);
            a->setObjectName(item.name);
            // The mark that tag1000Items() looks for. An action without it is beyond the reach of
            // applyRights().
            if (def.rights)
                a->setProperty("Tag", 1000);
            // A command with no window behind it is shown greyed, whatever
            // the user's rights: a click that does nothing looks like a fault.
            if (def.rights && item.act == Act::Nothing) {
                // Remembered as a property because applyRights() sets the enabled state anew and
                // would otherwise wake the command for a user who has the right.
                a->setProperty("Unbuilt", true);
                a->setEnabled(false);
            }
            // The lambda keeps its own copy of the name and looks the command up again when
            // triggered.
            const QString name = item.name;
            QObject::connect(a, &QAction::triggered, q, [this, name] { dispatch(name); });
            items.insert(item.name, a);
            if (item.separatorAfter)
                menu->addSeparator();
        }
    }
}

// Creates a button, adds it to the bar and returns it. With an empty caption the hint becomes the
// button's text, although only the icon is drawn.
QToolButton *TMain::Private::addButton(QToolBar *bar, const QString &name, const QString &caption,
                                       const QString &hint, QStyle::StandardPixmap icon)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(name);
    b->setIcon(q->style()->standardIcon(icon));
    // A button with a hint alone shows its picture only.
    b->setText(caption.isEmpty() ? hint : caption);
    b->setToolTip(hint);
    b->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly
                                            : Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    bar->addWidget(b);
    return b;
}

// Creates both toolbars and the thin row below them, then connects the buttons. Those standing for
// a menu command are tied to its name; the others go straight to a slot.
void TMain::Private::buildToolbars()
{
    q->TBToolbar1 = new QToolBar(QStringLiteral("主工具栏"), q);
    q->TBToolbar1->setObjectName(QStringLiteral("TBToolbar1"));
    q->TBToolbar2 = new QToolBar(QStringLiteral("辅助工具栏"), q);
    q->TBToolbar2->setObjectName(QStringLiteral("TBToolbar2"));
    q->addToolBar(Qt::TopToolBarArea, q->TBToolbar1);
    q->addToolBar(Qt::TopToolBarArea, q->TBToolbar2);
    // Without the break the thin bar would join the row of the two toolbars instead of starting
    // its own.
    q->addToolBarBreak(Qt::TopToolBarArea);
    // The second, thin dock row: room to drop a toolbar, empty otherwise.
    thinBar = new QToolBar(q);
    thinBar->setObjectName(QStringLiteral("toolbar2"));
    thinBar->setFixedHeight(9);
    thinBar->setMovable(false);
    // Takes the thin bar out of the toolbar context menu, so the user cannot hide it there.
    thinBar->toggleViewAction()->setVisible(false);
    q->addToolBar(Qt::TopToolBarArea, thinBar);

    QToolBar *t1 = q->TBToolbar1;
    q->bsSkinSpBtnArrivedMsg =
        addButton(t1, "bsSkinSpBtnArrivedMsg", {}, "信息", QStyle::SP_MessageBoxInformation);
    q->bsSkinSpbtnFind =
        addButton(t1, "bsSkinSpbtnFind", "查询", "查询F1", QStyle::SP_FileDialogContentsView);
    q->bsSkinSpbtnDriver =
        addButton(t1, "bsSkinSpbtnDriver", "配送", "配送F2", QStyle::SP_ArrowForward);
    q->bsSkinSpbtnFaxInPut =
        addButton(t1, "bsSkinSpbtnFaxInPut", "录单", "录入F3", QStyle::SP_FileIcon);
    q->bsSkinSpbtnLocate =
        addButton(t1, "bsSkinSpbtnLocate", "定位", "定位", QStyle::SP_FileDialogDetailedView);
    q->bsSkinSpbtnDelete = addButton(t1, "bsSkinSpbtnDelete", {}, "删除", QStyle::SP_TrashIcon);
    q->bsSkinSpbtnPrint =
        addButton(t1, "bsSkinSpbtnPrint", {}, "打印", QStyle::SP_FileDialogListView);
    // The style has no printer picture; the program brings its own.
    q->bsSkinSpbtnPrint->setIcon(QIcon(QStringLiteral(":/quavik/icons/printer-24.png")));
    q->bsSkinSpbtnRefurbish =
        addButton(t1, "bsSkinSpbtnRefurbish", {}, "刷新", QStyle::SP_BrowserReload);
    q->bsSkinSpbtnExport =
        addButton(t1, "bsSkinSpbtnExport", {}, "导出", QStyle::SP_DialogSaveButton);

    QToolBar *t2 = q->TBToolbar2;
    q->bsSkinSpbtnFirst =
        addButton(t2, "bsSkinSpbtnFirst", "第一条", "第一条", QStyle::SP_MediaSkipBackward);
    q->bsSkinSpbtnPrior =
        addButton(t2, "bsSkinSpbtnPrior", "上一条", "上一条", QStyle::SP_MediaSeekBackward);
    q->bsSkinSpbtnNext =
        addButton(t2, "bsSkinSpbtnNext", "下一条", "下一条", QStyle::SP_MediaSeekForward);
    q->bsSkinSpbtnLast =
        addButton(t2, "bsSkinSpbtnLast", "最后条", "最后条", QStyle::SP_MediaSkipForward);
    q->bsSkinSpbtnLock =
        addButton(t2, "bsSkinSpbtnLock", "锁定", "锁定", QStyle::SP_DialogNoButton);
    q->bsSkinSpbtnExit =
        addButton(t2, "bsSkinSpbtnExit", "退出", "退出", QStyle::SP_DialogCloseButton);

    // A button that opens a menu command's window is enabled as its menu
    // item is (the user's rights), so it never looks usable and does nothing.
    // Deleting and printing keep their own rule (applyRights).
    auto command = [this](QToolButton *b, const char *item, bool followItem = true) {
        const QString name = QString::fromLatin1(item);
        QObject::connect(b, &QToolButton::clicked, q, [this, name] { q->runCommand(name); });
        if (QAction *a = followItem ? items.value(name) : nullptr) {
            // The signal reports later changes only, so the present state is copied once. This is
            // how buttons of unbuilt or forbidden commands turn grey together with their menu
            // item.
            b->setEnabled(a->isEnabled());
            QObject::connect(a, &QAction::enabledChanged, b, &QToolButton::setEnabled);
        }
    };
    command(q->bsSkinSpBtnArrivedMsg, "MiArrivedMsg");
    command(q->bsSkinSpbtnFind, "MiColligateSelect");
    command(q->bsSkinSpbtnDriver, "MiDriver");
    command(q->bsSkinSpbtnFaxInPut, "MiFaxInPut");
    command(q->bsSkinSpbtnDelete, "MiDeleteRed", false);
    command(q->bsSkinSpbtnPrint, "MiPrintData", false);
    QObject::connect(q->bsSkinSpbtnLocate, &QToolButton::clicked, q,
                     &TMain::bsSkinSpbtnLocateClick);
    QObject::connect(q->bsSkinSpbtnRefurbish, &QToolButton::clicked, q,
                     &TMain::bsSkinSpbtnRefurbishClick);
    QObject::connect(q->bsSkinSpbtnExport, &QToolButton::clicked, q,
                     &TMain::bsSkinSpbtnExportClick);
    QObject::connect(q->bsSkinSpbtnFirst, &QToolButton::clicked, q, &TMain::bsSkinSpbtnFirstClick);
    QObject::connect(q->bsSkinSpbtnPrior, &QToolButton::clicked, q, &TMain::bsSkinSpbtnPriorClick);
    QObject::connect(q->bsSkinSpbtnNext, &QToolButton::clicked, q, &TMain::bsSkinSpbtnNextClick);
    QObject::connect(q->bsSkinSpbtnLast, &QToolButton::clicked, q, &TMain::bsSkinSpbtnLastClick);
    QObject::connect(q->bsSkinSpbtnLock, &QToolButton::clicked, q, &TMain::lockScreen);
    // Closing through QWidget::close() leads to closeEvent(), so this button asks the same
    // question as the title bar's close button.
    QObject::connect(q->bsSkinSpbtnExit, &QToolButton::clicked, q, &QWidget::close);
}

void TMain::Private::buildStatusBar()
{
    QStatusBar *bar = new QStatusBar(q);
    bar->setObjectName(QStringLiteral("bsSkinSBar"));
    bar->setSizeGripEnabled(false);
    bar->setMinimumHeight(kIconPanelSize + 2);
    q->setStatusBar(bar);
    q->bsSkinSBar = bar;

    // The fixed widths matter: placeStatusParts() computes where the tabs begin from these
    // constants, not from the labels.
    auto panel = [bar](const char *name, int width) {
        auto *label = new QLabel(bar);
        label->setObjectName(QLatin1String(name));
        label->setFixedWidth(width);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        bar->addWidget(label);
        return label;
    };
    q->bsSkinSauPa1 = panel("bsSkinSauPa1", kPanel1Width);
    q->bsSkinSauPa2 = panel("bsSkinSauPa2", kPanel2Width);
    q->bsSkinSauPa3 = panel("bsSkinSauPa3", kPanel3Width);

    // The tabs bar and the icon panel are placed by hand inside the status
    // bar, beside the panels its own layout manages.
    auto *tabs = new FixedWidthTabBar(bar);
    tabs->setObjectName(QStringLiteral("bsSkinMDIBar"));
    tabs->setMovable(true);
    tabs->setExpanding(false);
    tabs->setDrawBase(false);
    tabs->setUsesScrollButtons(true);
    tabs->setElideMode(Qt::ElideRight);
    tabs->setFocusPolicy(Qt::NoFocus);
    q->bsSkinMDIBar = tabs;
    // Fired when the user drags a tab. The window list makes the same move, so index i still means
    // the same window in both.
    QObject::connect(tabs, &QTabBar::tabMoved, q, [this](int from, int to) {
        if (from >= 0 && from < tabSubs.size() && to >= 0 && to < tabSubs.size())
            tabSubs.move(from, to);
    });
    // Needed besides currentChanged, which stays silent when the current tab is clicked; this way
    // such a click still restores a minimised window. A click beside the tabs gives -1, which
    // activateTab() rejects.
    QObject::connect(tabs, &QTabBar::tabBarClicked, q, [this](int i) { activateTab(i); });
    QObject::connect(tabs, &QTabBar::currentChanged, q, [this](int i) {
        if (!syncing)
            activateTab(i);
    });

    // Three nested parts: the outer panel is shown and hidden, the inner frame is what
    // TimerTimer() moves, and the label holds the picture.
    auto *parent = new QFrame(bar);
    parent->setObjectName(QStringLiteral("PaParent"));
    parent->setFixedSize(kIconPanelSize, kIconPanelSize);
    auto *msg = new QFrame(parent);
    msg->setObjectName(QStringLiteral("PaMsg"));
    // 21 pixels wide inside 25, which leaves the frame room to jump by two pixels without being
    // cut off.
    msg->setGeometry(1, 1, kIconPanelSize - 4, kIconPanelSize - 4);
    auto *img = new QLabel(msg);
    img->setObjectName(QStringLiteral("ImgMsg"));
    img->setPixmap(envelopePixmap());
    img->setAlignment(Qt::AlignCenter);
    img->setGeometry(0, 0, msg->width(), msg->height());
    img->setCursor(Qt::PointingHandCursor);
    img->setToolTip(QStringLiteral("新短消息"));
    // A QLabel has no clicked signal, so the hook watches for the mouse release.
    img->installEventFilter(hook);
    parent->hide();
    q->PaParent = parent;
    q->PaMsg = msg;
    q->ImgMsg = img;

    bar->installEventFilter(hook);
    placeStatusParts();
}

// Places the tab bar and the icon panel by hand. The three labels take 98 + 77 + 103 = 278 pixels,
// so the tabs start at 288. In a bar 1000 wide they get 1000 - 278 - 25 - 20 = 677 and end at 965,
// ten pixels before the icon panel at 975. A bar too narrow gives the tabs a width of 0, never a
// negative one.
void TMain::Private::placeStatusParts()
{
    QStatusBar *bar = q->bsSkinSBar;
    // Resize events can arrive before the parts exist, so the method then leaves things as they
    // are.
    if (!bar || !q->PaParent || !q->bsSkinMDIBar)
        return;
    const int panels = kPanel1Width + kPanel2Width + kPanel3Width;
    q->PaParent->move(bar->width() - kIconPanelSize, 0);
    q->PaParent->raise();
    q->bsSkinMDIBar->setGeometry(panels + 10, 3,
                                 qMax(0, bar->width() - panels - kIconPanelSize - 20),
                                 qMax(0, bar->height() - 3));
}

void TMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    d->placeStatusParts();
}

// --- MainHost ------------------------------------------------------------------------------

QMdiArea *TMain::mdiArea() const
{
    return d->area;
}

// Measures the bars for placing child windows. With a menu bar 24 high and the area starting at
// 69, the docks share 45 pixels: a thin row of 9 takes 9 and the toolbars get the other 36.
MainMetrics TMain::mainMetrics() const
{
    // Before the window is first shown its bars have no place yet.
    if (QLayout *l = layout())
        l->activate();
    MainMetrics m;
    m.clientWidth = width();
    m.clientHeight = height();
    // isHidden() is asked rather than isVisible(), because before the window is shown every bar is
    // not yet visible, while only one hidden on purpose counts as hidden.
    m.statusBarHeight = bsSkinSBar->isHidden() ? 0 : bsSkinSBar->height();
    m.menuBarHeight = MainMenu->isHidden() ? 0 : MainMenu->height();
    // Whatever the toolbars leave between the menu bar and the area is the
    // docks' share, so a wide child fills the area's height exactly.
    const int docks = qMax(0, d->area->geometry().top() -
                                  (MainMenu->isHidden() ? 0 : MainMenu->geometry().bottom() + 1));
    // The thin row never claims more than the docks really have, so the first dock's height cannot
    // turn negative.
    m.dock2Height = d->thinBar->isHidden() ? 0 : qMin(docks, d->thinBar->height());
    m.dock1Height = docks - m.dock2Height;
    return m;
}

// --- menu items and rights -------------------------------------------------------------------

QAction *TMain::menuItem(const QString &name) const
{
    // Returns nullptr for an unknown name.
    return d->items.value(name);
}

// Looks one level down, at the direct entries of the top menus. Separators and unmarked commands
// have no such property, which reads as 0.
QList<QAction *> TMain::tag1000Items() const
{
    QList<QAction *> result;
    for (QAction *top : MainMenu->actions()) {
        if (!top->menu())
            continue;
        for (QAction *a : top->menu()->actions())
            if (a->property("Tag").toInt() == 1000)
                result << a;
    }
    return result;
}

// Enables the marked commands according to the user's rights. The key is the action's name without
// its first two letters: "MiFaxInPut" is looked up as "FaxInPut" and "Mistop" as "stop", with
// upper and lower case kept apart. A right missing from the table counts as refused. Buttons that
// follow a menu item change with it through the enabledChanged signal.
void TMain::applyRights(const QHash<QString, bool> &rights)
{
    for (QAction *a : tag1000Items())
        a->setEnabled(!a->property("Unbuilt").toBool() &&
                      rights.value(a->objectName().mid(2), false));
    // These three buttons do not follow a menu item, so their rights are looked up separately.
    if (!rights.value(QStringLiteral("MainExport"), false))
        bsSkinSpbtnExport->setEnabled(false);
    if (!rights.value(QStringLiteral("DeleteRed"), false))
        bsSkinSpbtnDelete->setEnabled(false);
    if (!rights.value(QStringLiteral("PrintData"), false))
        bsSkinSpbtnPrint->setEnabled(false);
}

// --- what the windows ask of the main window ------------------------------------------------

void TMain::lockScreen()
{
    showLockScreen();
}

void TMain::refreshResult()
{
    // Windows that changed consignments ask for this; without a query window
    // there is no list to bring up to date and nothing to tell the user.
    if (windowRef<TNavigation>())
        bsSkinSpbtnRefurbishClick();
}

void TMain::openSearch()
{
    // Going through runCommand() keeps the search subject to the user's right; without it nothing
    // happens.
    runCommand(QStringLiteral("MiColligateSelect"));
}

void TMain::setMessageWindowHook(std::function<bool()> refreshIfOpen)
{
    d->messageRefresh = std::move(refreshIfOpen);
}

void TMain::setProgramStarter(ProgramStarter starter)
{
    d->starter = starter ? std::move(starter) : ProgramStarter(&startDetached);
}

// --- command dispatch ------------------------------------------------------------------------

bool TMain::runCommand(const QString &item)
{
    QAction *a = menuItem(item);
    if (!a || a->menu() || !a->isEnabled())
        return false;
    a->trigger();
    return true;
}

// Carries out a triggered command according to its Act. Rights are not checked here, since a
// disabled action is never triggered.
void TMain::Private::dispatch(const QString &name)
{
    const Item *item = findItem(name);
    if (!item)
        return;
    switch (item->act) {
    case Act::Open:
        openWindow(*item, Placeholders::Reuse::Single, OpenMode::NonModal);
        break;
    case Act::OpenFresh:
        openWindow(*item, Placeholders::Reuse::Fresh, OpenMode::NonModal);
        break;
    case Act::OpenFreshModal:
        openWindow(*item, Placeholders::Reuse::Fresh, OpenMode::Modal);
        break;
    case Act::NeedsGrid: {
        // A missing query window is reported to the user by requireQueryWindow(); a hidden grid
        // stops the command without a message.
        TNavigation *qw = requireQueryWindow();
        if (qw && qw->isGridShown())
            openWindow(*item, Placeholders::Reuse::Single, OpenMode::NonModal);
        break;
    }
    case Act::Query:
        openQuerySearch();
        break;
    case Act::Nothing:
        break;
    case Act::TimeHint:
        q->MiTimeHintClick();
        break;
    case Act::DeleteRed:
        q->MiDeleteRedClick();
        break;
    case Act::PrintData:
        q->MiPrintDataClick();
        break;
    case Act::Word:
        q->startOfficeProgram(TMain::wordCandidates());
        break;
    case Act::Excel:
        q->startOfficeProgram(TMain::excelCandidates());
        break;
    case Act::Calculator:
        q->startOfficeProgram(TMain::calculatorCandidates());
        break;
    case Act::ShowMainBar:
        // The command only brings the bar back. It does not toggle, so choosing it with the bar on
        // screen changes nothing.
        if (q->TBToolbar1->isHidden())
            q->TBToolbar1->show();
        break;
    case Act::ShowAuxBar:
        if (q->TBToolbar2->isHidden())
            q->TBToolbar2->show();
        break;
    }
}

void TMain::Private::openWindow(const Item &item, Placeholders::Reuse reuse, OpenMode mode)
{
    if (const auto handler = Commands::find(item.name)) {
        handler(q);
        return;
    }
    Placeholders::open(item.name, item.caption, item.kind, q, reuse, mode, q);
}

// The search command: the query window when it does not exist yet, then the
// combined search over it. Both windows plug in here.
void TMain::Private::openQuerySearch()
{
    if (const auto handler = Commands::find(QStringLiteral("MiColligateSelect"))) {
        handler(q);
        // The search window closes itself once a search finds rows. The area
        // would then activate the window in front before it (the
        // introduction, which stays on top); the result is what the user
        // searched for, so the query window comes to the front instead.
        if (QMdiSubWindow *search = area->activeSubWindow()) {
            QObject::connect(search, &QObject::destroyed, q, [this] {
                // Queued, so that it runs after the area has chosen its next active window;
                // raising the query window at once could be undone by that choice. The query
                // window is looked up only then, because it may have been closed in the meantime.
                QMetaObject::invokeMethod(
                    q,
                    [this] {
                        TNavigation *qw = windowRef<TNavigation>().get();
                        if (qw && qw->isGridShown())
                            bringToFront(qw);
                    },
                    Qt::QueuedConnection);
            });
        }
        return;
    }
    Placeholders::open(QStringLiteral("MiColligateSelect"), QStringLiteral("万能查询"), Kind::Wide,
                       q);
}

// --- the current consignment ---------------------------------------------------------------

TNavigation *TMain::Private::requireQueryWindow()
{
    TNavigation *qw = windowRef<TNavigation>().get();
    if (!qw)
        DialogService::instance()->information(kNoQuery, DialogService::hintCaption(), q);
    return qw;
}

// Drops an unfinished edit or insert instead of saving it. The set must not be null; the callers
// have it checked by readyQueryWindow() first.
void TMain::Private::cancelPending(DataSet *ds)
{
    if (ds->state() == DataSet::Edit || ds->state() == DataSet::Insert)
        ds->cancel();
}

// The guard shared by moving, locating, deleting and printing. A non-null result also means that
// goods() is open and has rows, so callers use it without testing again. Only a missing query
// window is reported; an empty result or a hidden grid just gives nullptr.
TNavigation *TMain::Private::readyQueryWindow()
{
    TNavigation *qw = requireQueryWindow();
    if (!qw || !hasRows(goods()) || !qw->isGridShown())
        return nullptr;
    return qw;
}

// One body for the four navigation buttons, which differ only in the DataSet method they pass. An
// edit in progress is cancelled before the position changes.
void TMain::Private::move(void (DataSet::*step)())
{
    if (!readyQueryWindow())
        return;
    DataSet *ds = goods();
    cancelPending(ds);
    (ds->*step)();
}

void TMain::bsSkinSpbtnFirstClick()
{
    d->move(&DataSet::first);
}

void TMain::bsSkinSpbtnPriorClick()
{
    d->move(&DataSet::prior);
}

void TMain::bsSkinSpbtnNextClick()
{
    d->move(&DataSet::next);
}

void TMain::bsSkinSpbtnLastClick()
{
    d->move(&DataSet::last);
}

// The query window's panel serves two commands: locate (number and
// consignee fields) and delete (the reason memo).
void TMain::Private::showPanel(bool deleting)
{
    // As with moving, an edit in progress is cancelled before either panel appears.
    TNavigation *qw = readyQueryWindow();
    if (!qw)
        return;
    cancelPending(goods());
    if (deleting)
        qw->showDeletePanel();
    else
        qw->showLocatePanel();
}

void TMain::bsSkinSpbtnLocateClick()
{
    d->showPanel(false);
}

void TMain::MiDeleteRedClick()
{
    d->showPanel(true);
}

void TMain::bsSkinSpbtnRefurbishClick()
{
    // Asked first, so the user gets the hint to run a query even when there is no result set to
    // refresh.
    TNavigation *qw = d->requireQueryWindow();
    DataSet *ds = d->goods();
    if (!qw || !ds || !ds->isOpen() || ds->sql().trimmed().isEmpty())
        return;
    // A consignment deleted meanwhile is simply not found; the position stays
    // where reopening put it.
    try {
        RefreshKeepingCurrent(*ds);
    } catch (const DbError &e) {
        DialogService::instance()->showError(errorText(e), this);
        return;
    }
    // Reopening may find no rows left, and the grid is then hidden. After a database error this
    // line is not reached and the grid stays as it was.
    qw->showGrid(!ds->isEmpty());
}

void TMain::bsSkinSpbtnExportClick()
{
    if (!d->requireQueryWindow())
        return;
    // Unlike printing, exporting asks neither for rows nor for a visible grid; an open result set
    // is enough.
    DataSet *ds = d->goods();
    if (!ds || !ds->isOpen())
        return;
    DialogService::SaveRequest request;
    // Both formats: .xls for the oldest spreadsheet programs, .xlsx for
    // results beyond the 65,534 rows an .xls sheet holds.
    request.filter =
        QStringLiteral("Excel File(*.XLS)|*.xls|Excel 工作簿(*.XLSX)|*.xlsx");
    request.defaultSuffix = QStringLiteral("xls");
    request.parent = this;
    const QString path = DialogService::instance()->saveFileName(request);
    // An empty path means the user cancelled the file dialog.
    if (path.isEmpty())
        return;
    try {
        // A file that cannot be written is told to the user by the exporter.
        exportQueryGrid(path);
    } catch (const DbError &e) {
        DialogService::instance()->showError(errorText(e), this);
    }
}

void TMain::MiPrintDataClick()
{
    if (!d->readyQueryWindow())
        return;
    bool printed = false;
    try {
        printed = reprintNote(this, *d->goods(), Reprint::Caller::MainWindow);
    } catch (const DbError &e) {
        DialogService::instance()->showError(errorText(e), this);
        return;
    }
    // The preview follows only when the reprint reports success; a false result ends the command
    // quietly.
    if (printed)
        previewPickUpNote();
}

void TMain::MiTimeHintClick()
{
    QAction *item = menuItem(QStringLiteral("MiTimeHint"));
    // The caption is the only state kept: "定时提示" means the reminder is off and this click starts
    // it, while any other text takes the stop branch. Changing the text elsewhere would therefore
    // upset the switch.
    if (item->text() == kTimeHintOff) {
        Timer2->start();
        item->setText(kTimeHintOn);
    } else {
        Timer2->stop();
        item->setText(kTimeHintOff);
    }
}

// --- office programs -------------------------------------------------------------------------

QStringList TMain::wordCandidates()
{
    // Tried from left to right. The first three are different names for starting the same office
    // program, since installations differ in which of them they provide; the last is another
    // program.
    return {QStringLiteral("libreoffice --writer"), QStringLiteral("lowriter"),
            QStringLiteral("soffice --writer"), QStringLiteral("abiword")};
}

QStringList TMain::excelCandidates()
{
    return {QStringLiteral("libreoffice --calc"), QStringLiteral("localc"),
            QStringLiteral("soffice --calc"), QStringLiteral("gnumeric")};
}

QStringList TMain::calculatorCandidates()
{
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
            QStringLiteral("galculator"),       QStringLiteral("mate-calc"),
            QStringLiteral("qalculate-gtk"),    QStringLiteral("xcalc")};
}

// Starts the first candidate that works and ignores the rest. Only when none can be started, or
// the list is empty, is the user told and false returned.
bool TMain::startOfficeProgram(const QStringList &candidates)
{
    for (const QString &program : candidates)
        if (d->starter(program))
            return true;
    DialogService::instance()->information(QStringLiteral("找不到应用软件！"),
                                           DialogService::applicationTitle(), this);
    return false;
}

// --- timers ----------------------------------------------------------------------------------

void TMain::Private::notify(const QString &caption, const QString &text)
{
    q->MSN_Msg->setMsgCaption(caption);
    q->MSN_Msg->setMsgInfo(text);
    q->MSN_Msg->Show();
}

void TMain::TimerTimer()
{
    // Swaps the frame between (1, 1) and (3, 3), taking its own y as the state. The size of 21
    // still fits at 3, since 3 + 21 = 24 of 25 pixels.
    PaMsg->move(PaMsg->y() == 1 ? QPoint(3, 3) : QPoint(1, 1));
}

// Looks for new messages every five seconds. An open message window is refreshed through the hook
// and nothing else happens; otherwise the popup appears and the icon starts to jump.
void TMain::Timer1Timer()
{
    if (!isVisible())
        return;
    int waiting = 0;
    try {
        waiting = Procedures::HasMessage(Database::main(), CurrentUser::name());
    } catch (const DbError &e) {
        // The poll goes on; one box at a time however long the fault lasts.
        DialogService::instance()->showErrorOnce(QStringLiteral("Timer1"), errorText(e), this);
        return;
    }
    if (waiting == 0)
        return;
    if (d->messageRefresh && d->messageRefresh())
        return;
    d->notify(QStringLiteral("新短消息："), QStringLiteral("你好！你有新的短消息！") + kTwoBreaks +
                                                QStringLiteral("请及时查看。。。"));
    PaParent->show();
    // The next poll may find the same message while the icon is already moving; starting the timer
    // again would only reset its interval.
    if (!Timer->isActive())
        Timer->start();
}

// Reminds the user of records not yet settled in the branch. A count of 3 gives "系统上有3条未交帐记录！";
// zero or less shows nothing.
void TMain::Timer2Timer()
{
    if (!isVisible())
        return;
    int count = 0;
    try {
        count = Procedures::NotConfirmCount(Database::main(), CurrentUser::branch());
    } catch (const DbError &e) {
        DialogService::instance()->showErrorOnce(QStringLiteral("Timer2"), errorText(e), this);
        return;
    }
    if (count <= 0)
        return;
    // The reminder comes back every half minute over whatever the user works
    // in: it rests only where it hides no button or field of an open window,
    // and waits for the next round when there is no such place.
    const QRect area = screen() ? screen()->availableGeometry() : QRect();
    const std::optional<TShowPos> free = MsnSlide::freePosition(
        area, TMsgForm::kBaseSize, workingControls(),
        {spRightTop, spRightBottom, spRight, spLeft});
    if (!free)
        return;
    MSN_Msg->setPosition(*free);
    d->notify(QStringLiteral("温馨提示："), QStringLiteral("系统上有") + QString::number(count) +
                                                QStringLiteral("条未交帐记录！") + kTwoBreaks +
                                                QStringLiteral("请及时查看。。。"));
    // Put back after each reminder, because the message notice of Timer1Timer() sets no position
    // of its own.
    MSN_Msg->setPosition(spRightTop);
}

// Clears the icon first, then shows the messages: in their window if it is already open, otherwise
// through the menu command, which does nothing if the user lacks that right.
void TMain::ImgMsgClick()
{
    Timer->stop();
    PaParent->hide();
    if (d->messageRefresh && d->messageRefresh())
        return;
    runCommand(QStringLiteral("MiMsg"));
}

// --- the tabs of the child windows -----------------------------------------------------------

void TMain::Private::scheduleTabSync()
{
    if (syncPending)
        return;
    syncPending = true;
    // Waits for the event loop, because a ChildAdded event can arrive before the new window is
    // fully constructed, with its title or contents still missing.
    QTimer::singleShot(0, q, [this] { syncTabs(); });
}

int TMain::Private::tabOf(const QMdiSubWindow *sub) const
{
    for (int i = 0; i < tabSubs.size(); ++i)
        if (tabSubs.at(i) == sub)
            return i;
    return -1;
}

// Brings the tabs in line with the child windows in three steps: remove the tabs of windows that
// are gone or hidden, add or rename the rest, then mark the active one. Existing tabs keep their
// place, so an order the user dragged them into survives.
void TMain::Private::syncTabs()
{
    // Cleared at the start, so that events caused by this run can request another one.
    syncPending = false;
    if (!area)
        return;
    const QList<QMdiSubWindow *> subs = area->subWindowList();
    QTabBar *tabs = q->bsSkinMDIBar;
    syncing = true;
    // Runs from the end, so removing an entry does not shift those still to be checked. With tabs
    // A, B, C and both A and C hidden, index 2 goes, 1 stays and 0 goes.
    for (int i = tabSubs.size() - 1; i >= 0; --i) {
        QMdiSubWindow *sub = tabSubs.at(i);
        if (!sub || !subs.contains(sub) || sub->isHidden()) {
            tabSubs.removeAt(i);
            tabs->removeTab(i);
        }
    }
    for (QMdiSubWindow *sub : subs) {
        // Done before the hidden ones are skipped, so that showing such a window later is noticed
        // and gives it its tab. Repeating it does no harm: Qt keeps one entry per filter object
        // and object watched.
        sub->installEventFilter(hook);
        if (sub->isHidden())
            continue;
        QString title = sub->windowTitle();
        if (title.isEmpty() && sub->widget())
            title = sub->widget()->windowTitle();
        int i = tabOf(sub);
        if (i < 0) {
            i = tabs->addTab(title);
            tabSubs.append(sub);
        } else if (tabs->tabText(i) != title) {
            tabs->setTabText(i, title);
        }
        tabs->setTabToolTip(i, title);
    }
    // With no active window this looks for a null pointer. Entries that turned null were removed
    // above, so the answer is -1 and the current tab stays as it is.
    const int active = tabOf(area->activeSubWindow());
    if (active >= 0)
        tabs->setCurrentIndex(active);
    syncing = false;
}

// Brings the window of a tab to the front, ignoring an index out of range and a window destroyed
// before the next tab update.
void TMain::Private::activateTab(int index)
{
    if (index < 0 || index >= tabSubs.size() || !tabSubs.at(index))
        return;
    QMdiSubWindow *sub = tabSubs.at(index);
    // Restored first, because activating alone would leave it minimised.
    if (sub->isMinimized())
        sub->showNormal();
    area->setActiveSubWindow(sub);
}

// --- closing -----------------------------------------------------------------------------------

void TMain::closeEvent(QCloseEvent *event)
{
    const DialogService::Answer answer = DialogService::instance()->message(
        QStringLiteral("真的要退出配送系统吗？"), DialogService::applicationTitle(),
        DialogService::Icon::Question, DialogService::Buttons::YesNo, this);
    if (answer != DialogService::Answer::Yes) {
        event->ignore();
        return;
    }
    // Logging out ends the session: every window of it goes, those of their
    // own (the pick-up list, a print preview) too, so none stays behind
    // printing under this user's name or keeps the program running. A window
    // that will not close (its user kept unsaved edits) keeps the session.
    if (!closeSessionWindows()) {
        event->ignore();
        return;
    }
    Timer->stop();
    Timer1->stop();
    Timer2->stop();
    // The user is forgotten; the program's own facts stay.
    if (LoginInfo) {
        // Starts from a fresh record and copies back only what belongs to the program. A field
        // added to TLoginInfo later is thus forgotten at logout unless it is copied here too.
        TLoginInfo kept;
        kept.CompanyName = LoginInfo->CompanyName;
        kept.ExeVersion = LoginInfo->ExeVersion;
        *LoginInfo = kept;
    }
    event->accept();
}

// Returns true once no other window of the program is left visible. It stops at the first one that
// refuses; those closed before it stay closed.
bool TMain::closeSessionWindows()
{
    // This call does not report refusals, so the loop below looks for child windows that are still
    // visible.
    d->area->closeAllSubWindows();
    for (QMdiSubWindow *sub : d->area->subWindowList())
        if (sub->isVisible())
            return false;
    // The windows are listed before any is closed, and guarded pointers are used because closing
    // one may destroy others on the list.
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            windows << w;
    for (const QPointer<QWidget> &w : windows)
        if (w && w->isVisible() && !w->close())
            return false;
    return true;
}
