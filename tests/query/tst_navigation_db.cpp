#include "DataSet.h"
#include "Database.h"
#include "DmQuavik.h"
#include "FieldEntry.h"
#include "Fixtures.h"
#include "LoginInfo.h"
#include "ProjectGrid.h"
#include "Public.h"
#include "ScriptedDialogs.h"
#include "Sql.h"
#include "TNavigation.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace
{

// Address of the logged-in desk and the default address of rows made by addGoods. The same text is
// written out inside kGoodsSql, so the two have to change together or the result comes up empty.
const QString kAddr = QStringLiteral("总部");
// Login name that the flow log is expected to carry in front of its time stamp. It also begins row
// A's consignee text, which is a separate use of the same characters.
const QString kUser = QStringLiteral("张三");
const QString kSaved = QStringLiteral("签收信息保存成功！");
// Shared by the search and the signatory panel. locate() also uses it to tell apart the failures
// that put the focus on the number field from the one whose focus is not checked.
const QString kNotFound = QStringLiteral("找不到匹配记录！");
// Ordering by NumID makes row positions predictable: rows 0, 1 and 2 are m_a, m_b and m_c. Tests
// that call moveTo(0) and then read column(m_a, ...) depend on this order.
const QString kGoodsSql =
    QStringLiteral("select * from GoodsInfoSubView where Addr = '总部' order by NumID");

// Inserts one goods row from a column-to-value map and returns its number. The number is read back
// as the highest NumID in the table, which is the new row only while numbers grow with each insert
// and nothing else inserts in between.
int addGoods(const QVariantMap &values)
{
    // Works on a copy because the default address may have to be added. An address given by the
    // caller wins, which is how init() places a row outside the result.
    QVariantMap v = values;
    if (!v.contains(QStringLiteral("Addr")))
        v.insert(QStringLiteral("Addr"), kAddr);
    // The three lists are filled in one pass over the map, so column, placeholder and value stay
    // in step. For example {Consign: x} becomes "insert into GoodsInfo (Addr,Consign) values
    // (?,?)" with the values 总部 and x, as the map iterates in key order.
    QStringList cols;
    QStringList marks;
    QVariantList params;
    for (auto it = v.cbegin(); it != v.cend(); ++it) {
        cols << it.key();
        marks << QStringLiteral("?");
        params << it.value();
    }
    Fixtures::pastRules(Database::main(),
              QStringLiteral("insert into GoodsInfo (%1) values (%2)")
                  .arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
              params);
    return Sql::scalar(Database::main(), QStringLiteral("select max(NumID) from GoodsInfo"))
        .toInt();
}

// Reads one field straight from the table, past the result set, so a test can tell what was really
// stored from what the list merely shows. The QVariant is returned unconverted because several
// tests need to tell null from an empty text.
QVariant column(int numId, const char *name)
{
    // A column name cannot be bound as a parameter, so it is put into the statement text; the row
    // number is bound. Pass only fixed column names here.
    return Sql::scalar(
        Database::main(),
        QStringLiteral("select %1 from GoodsInfo where NumID = ?").arg(QLatin1String(name)),
        {numId});
}

// The main window as the query window sees it: an area and the bar sizes.
class FakeMain : public QMainWindow, public MainHost
{
public:
    FakeMain()
    {
        // setCentralWidget takes ownership of the area, so there is no delete for it. The raw
        // pointer stays usable as long as this main window lives.
        area = new QMdiArea;
        setCentralWidget(area);
        resize(1000, 700);
        // Order as the placement test uses it: client width, client height, status bar, menu bar
        // and the two docks. The numbers are fixed and do not follow the widget, so a test that
        // resizes the window has to set them as well.
        metrics = {1000, 700, 20, 22, 32, 9};
    }
    QMdiArea *mdiArea() const override { return area; }
    MainMetrics mainMetrics() const override { return metrics; }

    QMdiArea *area;
    MainMetrics metrics;
};

// A main window that writes down what the query window asks of it; the
// windows made for it are windows of their own, placed by the screen.
class RecordingMain : public MainHost
{
public:
    // With no area to sit in, the query window opens as a window of its own, which lets the key
    // tests run without an MDI frame around it.
    QMdiArea *mdiArea() const override { return nullptr; }
    MainMetrics mainMetrics() const override { return screenMetrics(); }
    bool runCommand(const QString &item) override
    {
        // Menu commands are noted under their item name and the other requests under a short fixed
        // word, so a single list shows both which request came and how many.
        ran << item;
        return true;
    }
    void lockScreen() override { ran << QStringLiteral("lock"); }
    void refreshResult() override { ran << QStringLiteral("refresh"); }
    void openSearch() override { ran << QStringLiteral("search"); }

    QStringList ran;
};

// Collects the captions in list order, so a whole totals line can be compared at once and a
// failure shows which entry differs.
QStringList texts(const QList<QLabel *> &labels)
{
    QStringList out;
    for (const QLabel *l : labels)
        out << l->text();
    return out;
}

} // namespace

// Holds the fixture shared by the tests. Qt Test calls initTestCase() and cleanupTestCase() once
// around the run, and init() and cleanup() around each test function and each of its data rows, so
// no test sees rows, messages or windows left by another.
class TestNavigation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void creation();
    void columns();
    void totalsLinePanels();
    void placementInMainWindow();
    void closeEmptiesTheReference();
    void openNavigationOpensOnce();

    // Qt Test pairs slots by name: the one ending in _data fills a table first, then its partner
    // runs once for each row of it.
    void currentRowColourAndHint_data();
    void currentRowColourAndHint();
    void sortTwiceGivesDescending();
    void sortClickCounter();
    void refreshTakesTheSortArrowAway();
    void sortCalculatedFieldKeepsOrder();
    void sortCancelsPendingEdit();

    void locate_data();
    void locate();
    void locatePanelBackgroundClick();
    void numberFieldsTakeDigitsOnly();
    void readOnlyFieldsKeepTheirColour();

    void signatoryNeedsSomething();
    void signatoryOfCurrentRow();
    void signatoryByNumberInResult();
    void signatoryKeepsLinesOfOtherDesks();
    void signatoryOutsideResult();
    void signatoryMissingNumber();
    void signatoryWithClosedResult();
    void signatoryCancelClears();
    void signatoryDatePicker();

    void agentTotals();
    void copyCell();
    void functionKeys_data();
    void functionKeys();
    void gridDisabledWhileEditing();
    void gridHiddenWhenResultEmpties();
    void setTotals();
    void exportGrid();

private:
    TNavigation *makeWindow(bool showGrid = true, MainHost *host = nullptr);
    // The window works on this same object, as creation() checks, so moving or closing it here
    // acts on what the window shows.
    DataSet *goods() const { return m_dm->SmpDsGoodsInfo; }

    TLoginInfo m_login;
    std::unique_ptr<TDmQuavik> m_dm;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    // A QPointer, because some tests close or delete the window themselves. It then turns null,
    // and the delete in cleanup() has nothing left to do.
    QPointer<TNavigation> m_window;
    int m_a = 0;     // 甲: arrived, not notified
    int m_b = 0;     // 乙: settled and confirmed
    int m_c = 0;     // 丙: not arrived
    int m_other = 0; // another address: outside every result
};

void TestNavigation::initTestCase()
{
    // The global points into this test object, so the login can be changed through m_login without
    // touching the global again. It is set back to null at the end, before the object goes away.
    LoginInfo = &m_login;
    // Lets the state enum travel as a signal argument inside a QVariant, as QSignalSpy and queued
    // connections need.
    qRegisterMetaType<DataSet::State>();
}

void TestNavigation::cleanupTestCase()
{
    LoginInfo = nullptr;
}

void TestNavigation::init()
{
    // The database comes first: the data module, the inserts and the opening query below all work
    // on it.
    QUAVIK_FRESH_DB(Database::kMain);
    // Clears what an earlier test may have left in the login, then sets the two fields these tests
    // rely on: the address and the name written to the flow log.
    m_login.clear();
    m_login.Addr = kAddr;
    m_login.UserName = kUser;
    m_dm = std::make_unique<TDmQuavik>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    // Row A carries the fullest set of values. Its remark and flow log start out filled, so the
    // signatory tests can prove that new text is added behind the old and does not replace it.
    m_a = addGoods({{"Consign", QStringLiteral("国航货运")},
                    {"ConsigneeInfo", QStringLiteral("张三/13800000000")},
                    {"ArrivedState", QStringLiteral("已到")},
                    {"InformState", QStringLiteral("未通知")},
                    {"ServiceCharge", 30.0},
                    {"ArriveFreight", 200.0},
                    {"ForeordainFreight", 50.0},
                    {"TransferCost", 12.5},
                    {"PickUpCost", 10.0},
                    {"GoodsCount", 3},
                    {"GoodsWeight", 45.5},
                    {"Remark", QStringLiteral("原备注")},
                    {"FlowNote", QStringLiteral("(@)录单 2024-03-01 09:00:00 录入;")}});
    // Row B has both a settling and a confirming name, and the lowest service charge. It stands
    // second by number but first once sorted by that charge.
    m_b = addGoods({{"Consign", QStringLiteral("东方物流")},
                    {"ConsigneeInfo", QStringLiteral("李四/13900000000")},
                    {"ArrivedState", QStringLiteral("已到")},
                    {"SettleAccountsMan", QStringLiteral("结帐甲")},
                    {"ConfirmMan", QStringLiteral("确收乙")},
                    {"ServiceCharge", 8.0},
                    {"ArriveFreight", 15.0},
                    {"ForeordainFreight", 4.0},
                    {"GoodsCount", 1},
                    {"GoodsWeight", 2.0}});
    // Row C shares its agent with row A, so the agent totals have two rows to add up and one, row
    // B, to leave out. Its consignee starts with small Latin letters for the case-sensitive
    // search.
    m_c = addGoods({{"Consign", QStringLiteral("国航货运")},
                    {"ConsigneeInfo", QStringLiteral("abc公司")},
                    {"ArrivedState", QStringLiteral("未到")},
                    {"ServiceCharge", 25.0},
                    {"ArriveFreight", 0.0},
                    {"ForeordainFreight", 10.5},
                    {"TransferCost", 3.0},
                    {"PickUpCost", 2.5},
                    {"GoodsCount", 5},
                    {"GoodsWeight", 12.5}});
    // This row has A's agent too but another address. It can be reached by number in the table,
    // yet must not turn up in the list or in the agent totals.
    m_other = addGoods({{"Addr", QStringLiteral("上海")},
                        {"Consign", QStringLiteral("国航货运")},
                        {"ConsigneeInfo", QStringLiteral("王五")},
                        {"Remark", QStringLiteral("沪")}});
    // Opened last, so the three matching rows are in the result before a window is made. Rows
    // added later by a test need a refresh to appear.
    goods()->open(kGoodsSql);
}

void TestNavigation::cleanup()
{
    // The window goes first because it still refers to the data set and its signals. Deleting a
    // null pointer is harmless, so this also suits tests that made no window or have already lost
    // it.
    delete m_window.data();
    // A closed window may be waiting for its deferred deletion. Delivering that now keeps it from
    // outliving the data module, which is destroyed just below; the database is dropped after
    // everything that uses it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_dialogs.reset();
    m_dm.reset();
    TestSupport::dropDatabase(Database::kMain);
}

// Makes the window, remembers it for cleanup() and returns it. Without a host it stands alone. The
// grid starts hidden and a test usually needs it, so it is shown here unless the caller wants to
// see the window's starting state.
TNavigation *TestNavigation::makeWindow(bool showGrid, MainHost *host)
{
    m_window = new TNavigation(host);
    m_window->resize(1000, 600);
    m_window->show();
    if (showGrid)
        m_window->dbgrdgoodsinfo->show();
    // Lets the pending show and layout events run, so that sizes and positions read afterwards are
    // the final ones.
    QCoreApplication::processEvents();
    return m_window;
}

void TestNavigation::creation()
{
    // The grid is not shown here, because its hidden starting state is one of the things checked.
    TNavigation *w = makeWindow(false);
    QCOMPARE(w->windowTitle(), QStringLiteral("数据导航"));
    QCOMPARE(w->objectName(), QStringLiteral("Navigation"));
    QCOMPARE(windowRef<TNavigation>().get(), w);
    // The grid waits for the next search or refresh that finds rows.
    QVERIFY(!w->dbgrdgoodsinfo->isVisibleTo(w));
    QCOMPARE(w->findChild<ProjectGrid *>(QStringLiteral("dbgrdgoodsinfo")), w->dbgrdgoodsinfo);
    QCOMPARE(w->dbgrdgoodsinfo->gridColour(), QColor(0xDB, 0xE4, 0xF2));
    QCOMPARE(w->dbgrdgoodsinfo->dataSet(), goods());
    QCOMPARE(w->lastSortedField(), QString());
    QCOMPARE(w->sortClickCount(), 0);
    QCOMPARE(w->DtpSignForDate->date(), QDate::currentDate());
    // The picker starts on today while the text field stays empty: giving the picker its first
    // date must not count as the user choosing one.
    QVERIFY(w->EdtSignForDate->text().isEmpty());

    QCOMPARE(w->PmNvg->objectName(), QStringLiteral("PmNvg"));
    QCOMPARE(w->MiCopy->objectName(), QStringLiteral("MiCopy"));
    QCOMPARE(w->MiCopy->text(), QStringLiteral("复制"));
    QCOMPARE(w->PmSignatoryInfo->objectName(), QStringLiteral("PmSignatoryInfo"));
    QCOMPARE(w->PmSignatoryInfo->text(), QStringLiteral("签收信息"));

    // The three panels share one cell of the window's work, each opened on demand. isHidden() asks
    // for the panel's own state, so it does not depend on whether the window itself is visible.
    for (QWidget *panel :
         {static_cast<QWidget *>(w->PaLocateDel), static_cast<QWidget *>(w->PaSignatory),
          static_cast<QWidget *>(w->PaConsignDate)})
        QVERIFY2(panel->isHidden(), qPrintable(panel->objectName()));
    QVERIFY(w->LaDelete->isHidden());
    QVERIFY(w->MemDelete->isHidden());
    QCOMPARE(w->LaDelete->text(), QStringLiteral("请填入删除原因"));
    QCOMPARE(w->PaLocateDel->palette().color(QPalette::Window), QColor(0xDB, 0xE4, 0xF2));
    // Looks the controls up by object name, not by member, so renaming one in the window breaks
    // this test even if the member stays. The failing name is printed as the message.
    for (const char *name : {"LaID",
                             "EdtId",
                             "LaInfo",
                             "EdtInfo",
                             "LaDelete",
                             "MemDelete",
                             "SpbtnOk",
                             "SpbtnCancel",
                             "EdtNumID",
                             "EdtSignatory",
                             "EdtSignForDate",
                             "DtpSignForDate",
                             "MemRemark",
                             "SpbtnSave",
                             "SpbtnCancelSave",
                             "LaConsign",
                             "EdtRedCount",
                             "EdtGoodCount",
                             "EdtGoodWeight",
                             "EdtArriveFreight",
                             "EdtForeordainFreight",
                             "EdtCharge",
                             "EdtTotal",
                             "total1",
                             "total2"})
        QVERIFY2(w->findChild<QWidget *>(QLatin1String(name)), name);
    QCOMPARE(w->SpbtnOk->text(), QStringLiteral("确定"));
    QCOMPARE(w->SpbtnSave->text(), QStringLiteral("保存"));
    QCOMPARE(w->SpbtnCancelSave->text(), QStringLiteral("取消"));

    // Tab order of the signatory panel: number, signatory, time, remark, picker.
    QCOMPARE(w->EdtNumID->nextInFocusChain(), static_cast<QWidget *>(w->EdtSignatory));
    QCOMPARE(w->EdtSignatory->nextInFocusChain(), static_cast<QWidget *>(w->EdtSignForDate));
    QCOMPARE(w->EdtSignForDate->nextInFocusChain(), static_cast<QWidget *>(w->MemRemark));
    // The memo is a scroll area with inner widgets that may follow it in the focus chain. The loop
    // steps over those, then accepts either the picker or a widget inside it as the next stop.
    QWidget *afterRemark = w->MemRemark->nextInFocusChain();
    while (afterRemark && afterRemark->parentWidget() == w->MemRemark)
        afterRemark = afterRemark->nextInFocusChain(); // the memo's own viewport
    QVERIFY(afterRemark == w->DtpSignForDate || w->DtpSignForDate->isAncestorOf(afterRemark));
}

void TestNavigation::columns()
{
    TNavigation *w = makeWindow();
    const ProjectGrid *g = w->dbgrdgoodsinfo;
    // Fields, titles and widths are parallel lists: entry n of each describes grid column n.
    // Adding or moving a column means changing all three at the same place, and the count of 42
    // when one is added.
    const QStringList fields{"NumID",
                             "Consign",
                             "Transit",
                             "ConsigneeInfo",
                             "ScheduledFlight",
                             "Waybill",
                             "BillID",
                             "FactDirection",
                             "Direction",
                             "GoodsCount",
                             "ArrivedCount",
                             "ComeInCount",
                             "GoodsWeight",
                             "PPercentage",
                             "PickUpCost",
                             "SPercentage",
                             "ServiceCharge",
                             "ArriveFreight",
                             "ForeordainFreight",
                             "TPercentage",
                             "TransferCost",
                             "GetMoneyTotal",
                             "Gain",
                             "InputDate",
                             "LabelState",
                             "DeliverRequest",
                             "ArrivedState",
                             "ArrivedDate",
                             "InformState",
                             "DeliverDate",
                             "Motorman",
                             "MatchCarDate",
                             "Signatory",
                             "SignForDate",
                             "GetMoneyMan",
                             "GetMoneyDate",
                             "PrintMan",
                             "PrintCount",
                             "ConfirmMan",
                             "ConfirmDate",
                             "SettleAccountsMan",
                             "SettleAccountsDate"};
    const QStringList titles{
        "编号",     "代理名称", "运输公司", "收货人信息", "航班号",   "运单号",   "分单号",
        "实际去向", "去向",     "件数",     "实到件数",   "进仓件数", "重量",     "提货费率",
        "提货成本", "费率",     "提送费",   "到付费",     "预付费",   "中转费率", "中转成本",
        "收银合计", "毛利",     "录入日期", "签收单情况", "送货要求", "到达情况", "到达日期",
        "通知情况", "送货日期", "司机",     "配车时间",   "签收人",   "签收日期", "收银员",
        "收银时间", "打单人",   "打单次数", "确收员",     "确收时间", "结账人",   "结账时间"};
    const QList<int> widths{23, 100, 10, 96, 10, 55, 48, 40, 35, 40, 50, 50, 40, 40,
                            40, 20,  40, 40, 40, 20, 40, 64, 64, 20, 20, 20, 20, 20,
                            20, 56,  58, 56, 59, 61, 20, 20, 20, 20, 20, 20, 20, 20};
    QCOMPARE(g->gridColumnCount(), 42);
    QStringList gotFields;
    QStringList gotTitles;
    QList<int> gotWidths;
    for (int c = 0; c < g->gridColumnCount(); ++c) {
        gotFields << g->columnField(c);
        gotTitles << g->columnTitle(c);
        // The starting widths (none given: 64); the shown grid widens them
        // to their titles and values.
        const int start = g->dataModel()->columns().at(c).width;
        // A column without a starting width counts as 64, as happens for the two calculated ones
        // at positions 21 and 22. The size on screen is only required not to be smaller, since the
        // shown grid may widen it.
        gotWidths << (start > 0 ? start : 64);
        QVERIFY(g->horizontalHeader()->sectionSize(c) >= gotWidths.last());
        QCOMPARE(
            g->model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::Alignment(Qt::AlignCenter));
        // Every column finds its field in the result set.
        QVERIFY2(g->dataModel()->fieldIndex(c) >= 0, qPrintable(g->columnField(c)));
    }
    QCOMPARE(gotFields, fields);
    QCOMPARE(gotTitles, titles);
    QCOMPARE(gotWidths, widths);
    // Positions 21 and 22 are read for row 0, row A. With its values, 200 + 30 - 12.5 - 10 gives
    // 207.5 and 50 + 30 - 12.5 - 10 gives 57.5.
    QCOMPARE(g->dataModel()->displayText(0, 21), QStringLiteral("207.5")); // GetMoneyTotal
    QCOMPARE(g->dataModel()->displayText(0, 22), QStringLiteral("57.5"));  // Gain
}

void TestNavigation::totalsLinePanels()
{
    TNavigation *w = makeWindow();
    QList<QLabel *> line1;
    QList<QLabel *> line2;
    QList<int> widths;
    // Both lines must agree in width panel by panel, otherwise the captions of the second line
    // would not stand under those of the first.
    for (int i = 0; i < TNavigation::kTotalsPanels; ++i) {
        line1 << w->totalsPanel(1, i);
        line2 << w->totalsPanel(2, i);
        widths << w->totalsPanel(1, i)->width();
        QCOMPARE(w->totalsPanel(2, i)->width(), widths.last());
        QCOMPARE(line1.last()->parentWidget(), static_cast<QWidget *>(w->total1));
        QCOMPARE(line1.last()->objectName(), QStringLiteral("total1_%1").arg(i));
    }
    // Each line is five groups of caption, value and unit. The value panels are empty until totals
    // are set, which is why every second text of a group is blank.
    QCOMPARE(texts(line1), (QStringList{"票数", "", "票", "件数", "", "件", "重量", "", "KG",
                                        "到付", "", "元", "预付", "", "元"}));
    QCOMPARE(texts(line2), (QStringList{"中转", "", "元", "提送", "", "元", "运费", "", "元",
                                        "收银", "", "元", "毛利", "", "元"}));
    // The usual widths, wider only where a caption or unit would be cut ("KG").
    const QList<int> usual{30, 100, 20, 30, 100, 20, 30, 100, 20, 30, 100, 20, 30, 100, 50};
    for (int i = 0; i < usual.size(); ++i) {
        QVERIFY(widths.at(i) >= usual.at(i));
        // Text width plus the frame on both sides has to fit the panel. The panels of both lines
        // are checked against one width, since that width is shared.
        for (QLabel *l : {line1.at(i), line2.at(i)})
            QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) + 2 * l->frameWidth() <=
                         widths.at(i),
                     qPrintable(l->text()));
    }
    QCOMPARE(widths.at(5), 20); // "件" and "元" fit the usual width
    QCOMPARE(w->total1->palette().color(QPalette::Window), QColor(0xBD, 0xCF, 0xE8));
    QCOMPARE(w->totalsValue(0), w->totalsPanel(1, 1));
    QCOMPARE(w->totalsValue(4), w->totalsPanel(1, 13));
    QCOMPARE(w->totalsValue(5), w->totalsPanel(2, 1));
    QCOMPARE(w->totalsValue(9), w->totalsPanel(2, 13));
    // An unknown line or a value number past the last one gives a null pointer, so callers can
    // test for it.
    QVERIFY(!w->totalsPanel(3, 0));
    QVERIFY(!w->totalsValue(10));
    // The totals lines sit under the grid.
    QVERIFY(w->total1->geometry().top() >=
            w->dbgrdgoodsinfo->mapTo(w->panel(), QPoint(0, 0)).y() + w->dbgrdgoodsinfo->height());
    QVERIFY(w->total2->geometry().top() > w->total1->geometry().top());
}

void TestNavigation::placementInMainWindow()
{
    // Made inside an MDI area this time, so the window is wrapped in a frameless sub-window and
    // its place is reckoned from the host's metrics.
    FakeMain main;
    main.show();
    m_window = new TNavigation(&main);
    QMdiSubWindow *sub = m_window->subWindow();
    QVERIFY(sub);
    QCOMPARE(sub->mdiArea(), main.area);
    QVERIFY(sub->windowFlags().testFlag(Qt::FramelessWindowHint));
    // Client width; client height less status bar, menu bar and both docks.
    QCOMPARE(m_window->frameGeometryRect(), QRect(0, 0, 1000, 700 - 20 - 22 - 32 - 9));
    // The same rule called directly with other numbers: 500 - 10 - 20 - 30 - 5 = 435, at full
    // width and from the top left corner.
    QCOMPARE(TNavigation::navigationGeometry({800, 500, 10, 20, 30, 5}), QRect(0, 0, 800, 435));
    // A larger main window: the window still fills its client area.
    main.metrics = {1200, 800, 20, 22, 32, 9};
    main.resize(1200, 800);
    QCoreApplication::processEvents();
    // Waits for the rectangle instead of reading it once, as the new size may reach the window
    // only after further events.
    QTRY_COMPARE(m_window->frameGeometryRect(), QRect(0, 0, 1200, 800 - 20 - 22 - 32 - 9));
    // The host is a local and dies when this function returns, before cleanup() runs. The window
    // has to go while its host still exists.
    delete m_window.data();
}

void TestNavigation::closeEmptiesTheReference()
{
    TNavigation *w = makeWindow();
    QCOMPARE(windowRef<TNavigation>().get(), w); // what the delivery desk asks
    QVERIFY(w->close());
    // The reference is already empty here, before the object itself is gone, so nobody can pick up
    // a window that is on its way out.
    QVERIFY(!windowRef<TNavigation>().get());
    // Delivers the deferred deletion by hand, since the test does not return to an event loop
    // before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!m_window);
    // The result set outlives the window.
    QVERIFY(goods()->isOpen());
    QCOMPARE(goods()->rowCount(), 3);
}

void TestNavigation::openNavigationOpensOnce()
{
    TNavigation *w = openNavigation(nullptr);
    // This window was not made by makeWindow(), so it is recorded here for cleanup() to delete.
    m_window = w;
    QVERIFY(w);
    QCOMPARE(openNavigation(nullptr), w);
    QCOMPARE(windowRef<TNavigation>().get(), w);
}

// Each row sets only the fields that decide its case. Together they show the order of the rules:
// settled beats confirmed, and a delivery date without a print man does not count as sent, so the
// arrival rules apply.
void TestNavigation::currentRowColourAndHint_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QString>("hint");
    QTest::newRow("settled and confirmed: settled")
        << QVariantMap{{"SettleAccountsMan", "结帐甲"}, {"ConfirmMan", "确收乙"}}
        << QColor(0x7B, 0x8D, 0xC7) << QStringLiteral("这票货物已经结帐，结帐员：结帐甲");
    QTest::newRow("delivered without print man: arrival rules")
        << QVariantMap{{"DeliverDate", "2024-03-02 10:00:00"},
                       {"ArrivedState", "已到"},
                       {"InformState", "已通知"},
                       {"Direction", "北京"}}
        << QColor(0xF8, 0xE2, 0xC2)
        << QStringLiteral("这票货物已经到达仓库，并且已经通知客户！目的地是：北京！");
    QTest::newRow("dispatched with driver")
        << QVariantMap{{"DeliverDate", "2024-03-02 10:00:00"},
                       {"PrintMan", "打单丁"},
                       {"Motorman", "司机戊"}}
        << QColor(0xCE, 0xD5, 0xEA)
        << QStringLiteral("这票货物已经送走，现在在司机：司机戊 车上！");
    // The transfer cost and the missing driver separate this case from the one above. The colour
    // is the same for both; the hint differs and names the actual destination.
    QTest::newRow("transferred") << QVariantMap{{"DeliverDate", "2024-03-02 10:00:00"},
                                                {"PrintMan", "打单丁"},
                                                {"TransferCost", 12.5},
                                                {"FactDirection", "天津"}}
                                 << QColor(0xCE, 0xD5, 0xEA)
                                 << QStringLiteral("这票货物已经中转，目的地是：天津！");
    QTest::newRow("not arrived") << QVariantMap{{"ArrivedState", "未到"}}
                                 << QColor(0xF0, 0xC2, 0x7D)
                                 << QStringLiteral("这票货物还没有到达！");
    // An empty arrival state gives the same hint as 未到 but a colour of its own, so the two cases
    // must not be folded into one.
    QTest::newRow("empty arrival state")
        << QVariantMap{{"ArrivedState", ""}} << QColor(0xEA, 0xA9, 0x48)
        << QStringLiteral("这票货物还没有到达！");
}

void TestNavigation::currentRowColourAndHint()
{
    QFETCH(QVariantMap, values);
    QFETCH(QColor, background);
    QFETCH(QString, hint);
    values.insert(QStringLiteral("ConsigneeInfo"), QStringLiteral("测试行"));
    // No address is given, so the row gets the default one and belongs to the result. The list was
    // read in init(), hence the refresh before the window is made.
    const int id = addGoods(values);
    goods()->refresh();
    TNavigation *w = makeWindow();
    // The special colours belong to the current row alone, so the new row has to be made current
    // before they are asked for.
    QVERIFY(goods()->locate(QStringLiteral("NumID"), id));
    // The position is taken from the data set instead of assumed, which keeps the test right
    // whatever place the new row gets.
    const int row = goods()->currentRow();
    const ProjectGrid::RowColours c = w->dbgrdgoodsinfo->rowColours(row);
    QCOMPARE(c.background, background);
    QCOMPARE(c.foreground, QColor(0x26, 0x0B, 0x26));
    QCOMPARE(w->currentRowState().hint, hint);
    // The hint shows wherever the mouse rests on the grid.
    QCOMPARE(w->dbgrdgoodsinfo->hintAt(0, 3), hint);
    QCOMPARE(w->dbgrdgoodsinfo->hintAt(-1, -1), hint);
    // Other rows keep the grid's normal painting.
    const int other = row == 0 ? 1 : 0;
    // An invalid colour means the grid paints the row as usual. The comparison row is 0, or 1 if
    // the tested row is itself at 0.
    QVERIFY(!w->dbgrdgoodsinfo->rowColours(other).background.isValid());
    QVERIFY(!w->dbgrdgoodsinfo->rowColours(other).foreground.isValid());
}

void TestNavigation::sortTwiceGivesDescending()
{
    TNavigation *w = makeWindow();
    ProjectGrid *g = w->dbgrdgoodsinfo;
    const int col = g->columnOfField(QStringLiteral("ServiceCharge"));
    // Reads the whole column in its present order, as displayed. The lambda runs anew at each
    // check, so it reflects the latest sort.
    auto charges = [&] {
        QStringList out;
        for (int r = 0; r < goods()->rowCount(); ++r)
            out << g->dataModel()->displayText(r, col);
        return out;
    };
    g->clickTitle(col);
    QCOMPARE(g->columnTitle(col), QStringLiteral("▲提送费"));
    // Rows B, C and A in that order. Sorted as text, "25.0" and "30.0" would come before "8.0", so
    // this also proves a numeric sort.
    QCOMPARE(charges(), (QStringList{"8.0", "25.0", "30.0"}));
    g->clickTitle(col);
    QCOMPARE(g->columnTitle(col), QStringLiteral("▼提送费"));
    QCOMPARE(charges(), (QStringList{"30.0", "25.0", "8.0"}));
    // The third click starts again ascending.
    g->clickTitle(col);
    QCOMPARE(g->columnTitle(col), QStringLiteral("▲提送费"));
    QCOMPARE(charges(), (QStringList{"8.0", "25.0", "30.0"}));
    // A real click on the title does the same as the handler.
    QHeaderView *h = g->horizontalHeader();
    // The column lies far to the right. It is scrolled into view first, because the click point
    // below is computed from the section's position in the visible part of the header.
    h->setOffset(0);
    g->scrollTo(g->model()->index(0, col));
    QCoreApplication::processEvents();
    const QPoint at(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    // This is the fourth click on the same column, so it completes the second pair and gives
    // descending again.
    QCOMPARE(g->columnTitle(col), QStringLiteral("▼提送费"));
}

void TestNavigation::sortClickCounter()
{
    TNavigation *w = makeWindow();
    ProjectGrid *g = w->dbgrdgoodsinfo;
    const int consign = g->columnOfField(QStringLiteral("Consign"));
    const int numId = g->columnOfField(QStringLiteral("NumID"));
    // Calls the handler directly, so that the stored field name and the click count can be
    // followed step by step. A second click ends a pair, and both are then cleared.
    w->dbgrdgoodsinfoTitleClick(consign);
    QCOMPARE(w->lastSortedField(), QStringLiteral("Consign"));
    QCOMPARE(w->sortClickCount(), 1);
    // Another column: ascending, and the memory is cleared at this second click.
    w->dbgrdgoodsinfoTitleClick(numId);
    QCOMPARE(g->columnTitle(numId), QStringLiteral("▲编号"));
    QCOMPARE(g->columnTitle(consign), QStringLiteral("代理名称"));
    QCOMPARE(w->lastSortedField(), QString());
    QCOMPARE(w->sortClickCount(), 0);
    // So the same column once more is ascending again.
    w->dbgrdgoodsinfoTitleClick(numId);
    // Two clicks in a row on this column, yet still ascending: the first of them closed the pair
    // begun on the other column, so this one starts a new pair.
    QCOMPARE(g->columnTitle(numId), QStringLiteral("▲编号"));
    QCOMPARE(w->lastSortedField(), QStringLiteral("NumID"));
    QCOMPARE(w->sortClickCount(), 1);
    // A closed result set is not sorted and changes no state.
    goods()->close();
    w->dbgrdgoodsinfoTitleClick(consign);
    QCOMPARE(w->sortClickCount(), 1);
    QCOMPARE(g->columnTitle(consign), QStringLiteral("代理名称"));
}

// After a sort, a refresh or a new search shows the rows in the search's
// order again: the title must not go on claiming the sorted order.
void TestNavigation::refreshTakesTheSortArrowAway()
{
    TNavigation *w = makeWindow();
    ProjectGrid *g = w->dbgrdgoodsinfo;
    const int col = g->columnOfField(QStringLiteral("ServiceCharge"));
    // Two clicks bring the column to descending, so the refresh has an arrow to take away.
    w->dbgrdgoodsinfoTitleClick(col);
    w->dbgrdgoodsinfoTitleClick(col);
    QCOMPARE(g->columnTitle(col), QStringLiteral("▼提送费"));
    goods()->refresh();
    QCOMPARE(g->columnTitle(col), QStringLiteral("提送费"));
    // The export takes its titles from a separate call, so it is checked too; otherwise a file
    // could still carry the arrow.
    QCOMPARE(g->exportColumns().at(col).title, QStringLiteral("提送费"));
    QCOMPARE(w->lastSortedField(), QString());
    // With the click memory emptied by the refresh, this counts as a first click and sorts
    // ascending, not as a third one on an old pair.
    w->dbgrdgoodsinfoTitleClick(col);
    QCOMPARE(g->columnTitle(col), QStringLiteral("▲提送费"));
}

void TestNavigation::sortCalculatedFieldKeepsOrder()
{
    TNavigation *w = makeWindow();
    ProjectGrid *g = w->dbgrdgoodsinfo;
    // This column is calculated, and sorting by it is expected to leave the rows where they are.
    // The title still gets its arrow and no message appears.
    const int total = g->columnOfField(QStringLiteral("GetMoneyTotal"));
    // Column 0 is the row number, so its three texts identify the rows and their order.
    const QStringList before{g->dataModel()->displayText(0, 0), g->dataModel()->displayText(1, 0),
                             g->dataModel()->displayText(2, 0)};
    w->dbgrdgoodsinfoTitleClick(total);
    QCOMPARE(g->columnTitle(total), QStringLiteral("▲收银合计"));
    const QStringList after{g->dataModel()->displayText(0, 0), g->dataModel()->displayText(1, 0),
                            g->dataModel()->displayText(2, 0)};
    QCOMPARE(after, before);
    QVERIFY(m_dialogs->messages().isEmpty());
    // The next sort takes the arrow away again.
    w->dbgrdgoodsinfoTitleClick(0);
    QCOMPARE(g->columnTitle(total), QStringLiteral("收银合计"));
}

void TestNavigation::sortCancelsPendingEdit()
{
    TNavigation *w = makeWindow();
    // The value is changed but not posted, so it exists only in the result set. The sort has to
    // drop it and return to browsing, and the table must never receive it.
    goods()->setValue(QStringLiteral("Signatory"), QStringLiteral("未保存"));
    w->dbgrdgoodsinfoTitleClick(0);
    QCOMPARE(goods()->state(), DataSet::Browse);
    QVERIFY(column(m_a, "Signatory").toString().isEmpty());
}

// In the texts, @A and @C stand for the numbers of rows A and C, which are known only after init()
// has inserted them; locate() fills them in. An empty message means the search should succeed.
void TestNavigation::locate_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("foundConsignee"); // "" when the position stays
    QTest::addColumn<QString>("idAfter");

    // Only this failure empties the number field. The failures that find no row leave the typed
    // text in place so it can be corrected.
    QTest::newRow("pasted text is no number") << "12a"
                                              << ""
                                              << "非法编号！"
                                              << ""
                                              << "";
    QTest::newRow("both empty") << ""
                                << ""
                                << "请填写条件！"
                                << ""
                                << "";
    QTest::newRow("number not in the result") << "9999"
                                              << ""
                                              << "找不到匹配记录！"
                                              << ""
                                              << "9999";
    QTest::newRow("fraction matches no number") << "@C.5"
                                                << ""
                                                << "找不到匹配记录！"
                                                << ""
                                                << "@C.5";
    QTest::newRow("by number") << "@C"
                               << ""
                               << ""
                               << "abc公司"
                               << "@C";
    // Blanks around the number are ignored for the search but stay in the field, as idAfter shows.
    QTest::newRow("by number, blanks around") << " @C "
                                              << ""
                                              << ""
                                              << "abc公司"
                                              << " @C ";
    QTest::newRow("by consignee prefix") << ""
                                         << "李"
                                         << ""
                                         << "李四/13900000000"
                                         << "";
    QTest::newRow("consignee is a prefix, not a part") << ""
                                                       << "13900000000"
                                                       << "找不到匹配记录！"
                                                       << ""
                                                       << "";
    QTest::newRow("consignee prefix is case-sensitive") << ""
                                                        << "ABC"
                                                        << "找不到匹配记录！"
                                                        << ""
                                                        << "";
    // With both fields filled, both have to fit the same row. Here the single character begins A's
    // consignee text; in the next case the number alone would match, yet the search still fails.
    QTest::newRow("number and one matching character") << "@A"
                                                       << "张"
                                                       << ""
                                                       << "张三/13800000000"
                                                       << "@A";
    QTest::newRow("number and one other character") << "@A"
                                                    << "李"
                                                    << "找不到匹配记录！"
                                                    << ""
                                                    << "@A";
}

void TestNavigation::locate()
{
    QFETCH(QString, id);
    QFETCH(QString, info);
    QFETCH(QString, message);
    QFETCH(QString, foundConsignee);
    QFETCH(QString, idAfter);
    // Turns the marks into real numbers. If row C had number 3, "@C.5" would become "3.5", a valid
    // number that no row can have.
    auto expand = [this](QString s) {
        return s.replace(QStringLiteral("@A"), QString::number(m_a))
            .replace(QStringLiteral("@C"), QString::number(m_c));
    };
    id = expand(id);
    idAfter = expand(idAfter);
    TNavigation *w = makeWindow();
    // The window must be on screen and active before focusWidget() is asked further down.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    // Starts on row B, so a hit on A or C shows as a move and a miss shows as the position staying
    // at 1.
    goods()->moveTo(1);
    w->PaLocateDel->show();
    w->EdtId->setText(id); // as pasted: the key filter does not see it
    w->EdtInfo->setText(info);
    w->SpbtnOkClick();
    if (message.isEmpty()) {
        QVERIFY(m_dialogs->messages().isEmpty());
        QCOMPARE(goods()->text(QStringLiteral("ConsigneeInfo")), foundConsignee);
        QVERIFY(w->PaLocateDel->isHidden());
    } else {
        // A failed search gives exactly one message box, keeps the current row and leaves the
        // panel open for another try.
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QCOMPARE(m_dialogs->lastMessage().caption, DialogService::applicationTitle());
        QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Information);
        QCOMPARE(goods()->currentRow(), 1);
        QVERIFY(!w->PaLocateDel->isHidden());
        if (message != kNotFound)
            QCOMPARE(w->focusWidget(), static_cast<QWidget *>(w->EdtId));
    }
    QCOMPARE(w->EdtId->text(), idAfter);
}

void TestNavigation::locatePanelBackgroundClick()
{
    TNavigation *w = makeWindow();
    w->PaLocateDel->show();
    w->EdtId->setText(QStringLiteral("12"));
    w->EdtInfo->setText(QStringLiteral("张"));
    w->MemDelete->setPlainText(QStringLiteral("原因"));
    // A click on a label is not a click on the panel.
    QTest::mouseClick(w->LaInfo, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(!w->PaLocateDel->isHidden());
    // A point near the corner that hits the panel's own background. It hides the panel and empties
    // its fields, including the hidden delete reason.
    QTest::mouseClick(w->PaLocateDel, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(w->PaLocateDel->isHidden());
    QVERIFY(w->EdtId->text().isEmpty());
    QVERIFY(w->EdtInfo->text().isEmpty());
    QVERIFY(w->MemDelete->toPlainText().isEmpty());

    // In delete mode "确定" belongs to the deletion, not to the search.
    QSignalSpy deletes(w, &TNavigation::deleteRequested);
    w->LaDelete->show();
    w->MemDelete->show();
    // Not a number, so a search would have complained about it. That the only message is the one
    // about the missing reason shows that no search was started.
    w->EdtId->setText(QStringLiteral("x"));
    w->SpbtnOkClick();
    QCOMPARE(deletes.count(), 1);
    // The deletion itself asks for its reason first; no search ran.
    QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("请填写删除原因！")});
}

void TestNavigation::numberFieldsTakeDigitsOnly()
{
    TNavigation *w = makeWindow();
    w->PaLocateDel->show();
    w->PaSignatory->show();
    // Put on the clipboard so that the paste below has something to insert. Paste is blocked as a
    // whole: not even the two digits arrive.
    QApplication::clipboard()->setText(QStringLiteral("77x"));
    for (QLineEdit *edit : {w->EdtId, w->EdtNumID}) {
        // Letters, minus, point and blank are swallowed one by one while the digits pass, leaving
        // 1234.
        QTest::keyClicks(edit, QStringLiteral("1a2-3.b 4"));
        QCOMPARE(edit->text(), QStringLiteral("1234"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("1234"));
        // The cursor moves between 3 and 4. Backspace then removes the 3 and Delete the 4, which
        // shows that the filter lets the editing keys through.
        QTest::keyClick(edit, Qt::Key_Left);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("124"));
        QTest::keyClick(edit, Qt::Key_Delete);
        QCOMPARE(edit->text(), QStringLiteral("12"));
    }
    // The other fields take any text.
    QTest::keyClicks(w->EdtInfo, QStringLiteral("a1"));
    QCOMPARE(w->EdtInfo->text(), QStringLiteral("a1"));
}

void TestNavigation::readOnlyFieldsKeepTheirColour()
{
    TNavigation *w = makeWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    // Focus events reach the fields only in an active window, and the colours checked below change
    // on those events.
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->PaLocateDel->show();
    w->PaConsignDate->show();
    // Remembered before the field gets the focus, so the later comparisons show whether the focus
    // changed it.
    const QColor readOnly = FieldEntry::fieldColour(w->EdtTotal);
    QVERIFY(readOnly != FieldEntry::standardColour(w->EdtTotal));
    w->EdtTotal->setFocus();
    QTRY_VERIFY(w->EdtTotal->hasFocus());
    QCOMPARE(FieldEntry::fieldColour(w->EdtTotal), readOnly);
    w->EdtId->setFocus();
    QTRY_VERIFY(w->EdtId->hasFocus());
    QCOMPARE(FieldEntry::fieldColour(w->EdtId), FieldEntry::entryColour());
    QCOMPARE(FieldEntry::fieldColour(w->EdtTotal), readOnly);
    // Enter moves on to the next field.
    QTest::keyClick(w->EdtId, Qt::Key_Return);
    QTRY_VERIFY(w->EdtInfo->hasFocus());
    QCOMPARE(FieldEntry::fieldColour(w->EdtId), FieldEntry::standardColour(w->EdtId));
}

void TestNavigation::signatoryNeedsSomething()
{
    TNavigation *w = makeWindow();
    w->PmSignatoryInfoClick();
    // Blanks and line breaks alone count as empty. With the date field empty as well there is
    // nothing to save, so the user is asked for input and the row stays untouched.
    w->EdtSignatory->setText(QStringLiteral("  "));
    w->MemRemark->setPlainText(QStringLiteral(" \n "));
    w->SpbtnSaveClick();
    QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("请填写签收信息！")});
    QCOMPARE(m_dialogs->lastMessage().caption, DialogService::applicationTitle());
    QCOMPARE(w->focusWidget(), static_cast<QWidget *>(w->EdtSignatory));
    QVERIFY(column(m_a, "Signatory").isNull());
}

void TestNavigation::signatoryOfCurrentRow()
{
    // The number field stays empty here, which makes the current row the one to be saved.
    TNavigation *w = makeWindow();
    w->PmSignatoryInfoClick();
    QVERIFY(!w->PaSignatory->isHidden());
    // Centred on the grid by its own size.
    const QRect grid(w->dbgrdgoodsinfo->mapTo(w->panel(), QPoint(0, 0)), w->dbgrdgoodsinfo->size());
    QCOMPARE(w->PaSignatory->x(), grid.x() + (grid.width() - w->PaSignatory->width()) / 2);
    QCOMPARE(w->PaSignatory->y(), grid.y() + (grid.height() - w->PaSignatory->height()) / 2);

    goods()->moveTo(0);
    // The blanks around the texts are deliberate: the columns store them trimmed, while the log
    // line keeps them as typed.
    w->EdtSignatory->setText(QStringLiteral(" 王五 "));
    w->EdtSignForDate->setText(QStringLiteral("2024-03-05 10:00:00"));
    w->MemRemark->setPlainText(QStringLiteral(" 已签 "));
    w->SpbtnSaveClick();
    QCOMPARE(m_dialogs->texts(), QStringList{kSaved});
    QCOMPARE(column(m_a, "Signatory").toString(), QStringLiteral("王五"));
    QCOMPARE(column(m_a, "SignForDate").toString(), QStringLiteral("2024-03-05 10:00:00"));
    // The remark is added behind the old one: 原备注 and 已签 become 原备注已签.
    QCOMPARE(column(m_a, "Remark").toString(), QStringLiteral("原备注已签"));
    const QString flow = column(m_a, "FlowNote").toString();
    // The old log entry must still stand in front, followed by exactly one new entry. The time is
    // the moment of saving, so only its shape is matched; the anchors at both ends rule out extra
    // text.
    const QRegularExpression line(QStringLiteral(
        "^\\(@\\)录单 2024-03-01 09:00:00 录入;\\(@\\)张三 \\d{4}-\\d\\d-\\d\\d "
        "\\d\\d:\\d\\d:\\d\\d "
        "对签收人信息进行了修改，修改内容为：\\{ 王五 ,2024-03-05 10:00:00, 已签 \\}$"));
    QVERIFY2(line.match(flow).hasMatch(), qPrintable(flow));
    // The result row shows the new values and is posted.
    QCOMPARE(goods()->state(), DataSet::Browse);
    QCOMPARE(goods()->currentRow(), 0);
    QCOMPARE(goods()->text(QStringLiteral("Signatory")), QStringLiteral("王五"));
    QCOMPARE(goods()->text(QStringLiteral("SignForDate")), QStringLiteral("2024-03-05 10:00:00"));
    QCOMPARE(goods()->text(QStringLiteral("Remark")), QStringLiteral("原备注已签"));
    QVERIFY(!w->PaSignatory->isHidden()); // stays open after saving
    QCOMPARE(w->EdtSignatory->text(), QStringLiteral(" 王五 "));
}

void TestNavigation::signatoryByNumberInResult()
{
    TNavigation *w = makeWindow();
    w->PmSignatoryInfoClick();
    // The current row is A, while the number typed below is C's. This proves that a given number
    // takes precedence over the current row.
    goods()->moveTo(0);
    w->EdtNumID->setText(QString::number(m_c));
    w->EdtSignatory->setText(QStringLiteral("赵六"));
    w->SpbtnSaveClick();
    QCOMPARE(m_dialogs->texts(), QStringList{kSaved});
    QCOMPARE(goods()->value(QStringLiteral("NumID")).toInt(), m_c); // it became current
    QCOMPARE(goods()->text(QStringLiteral("Signatory")), QStringLiteral("赵六"));
    QCOMPARE(goods()->state(), DataSet::Browse);
    QCOMPARE(column(m_c, "Signatory").toString(), QStringLiteral("赵六"));
    QVERIFY(column(m_a, "Signatory").isNull());
}

void TestNavigation::signatoryKeepsLinesOfOtherDesks()
{
    TNavigation *w = makeWindow();
    goods()->moveTo(0);
    // Another desk appends to the remark and the log after the list was read.
    Fixtures::pastRules(Database::main(),
              QStringLiteral("update GoodsInfo set Remark = Remark || ?, FlowNote = FlowNote || ? "
                             "where NumID = ?"),
              {QStringLiteral("他台"), QStringLiteral("(@)李四 他台的记录;"), m_a});
    w->PmSignatoryInfoClick();
    w->EdtSignatory->setText(QStringLiteral("王五"));
    w->MemRemark->setPlainText(QStringLiteral("本台"));
    w->SpbtnSaveClick();
    QCOMPARE(m_dialogs->texts(), QStringList{kSaved});
    // The three parts stand in the order they were written: the original, the other desk's and
    // this desk's. So the new text was joined to what the table held at saving time.
    QCOMPARE(column(m_a, "Remark").toString(), QStringLiteral("原备注他台本台"));
    const QString flow = column(m_a, "FlowNote").toString();
    QVERIFY2(flow.contains(QStringLiteral("(@)李四 他台的记录;(@)张三 ")), qPrintable(flow));
    // The row in the list now shows what the database holds.
    QCOMPARE(goods()->text(QStringLiteral("Remark")), QStringLiteral("原备注他台本台"));
}

void TestNavigation::signatoryOutsideResult()
{
    TNavigation *w = makeWindow();
    // The position is set before the spy is attached, so that this move does not count as a row
    // change.
    goods()->moveTo(1);
    QSignalSpy changed(goods(), &DataSet::rowChanged);
    w->PmSignatoryInfoClick();
    w->EdtNumID->setText(QString::number(m_other));
    w->EdtSignatory->setText(QStringLiteral("钱七 "));
    w->EdtSignForDate->setText(QStringLiteral("2024-03-06 08:00:00"));
    w->MemRemark->setPlainText(QStringLiteral("外地"));
    w->SpbtnSaveClick();
    QCOMPARE(m_dialogs->texts(), QStringList{kSaved});
    QCOMPARE(column(m_other, "Signatory").toString(), QStringLiteral("钱七"));
    QCOMPARE(column(m_other, "SignForDate").toString(), QStringLiteral("2024-03-06 08:00:00"));
    QCOMPARE(column(m_other, "Remark").toString(), QStringLiteral("沪外地"));
    // As with a row in the list, the log keeps the blank typed after the name although the column
    // does not.
    QVERIFY(column(m_other, "FlowNote")
                .toString()
                .contains(QStringLiteral("修改内容为：{钱七 ,2024-03-06 08:00:00,外地}")));
    // The list is left as it was until the next refresh.
    QCOMPARE(goods()->currentRow(), 1);
    QCOMPARE(goods()->rowCount(), 3);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(goods()->state(), DataSet::Browse);
}

void TestNavigation::signatoryMissingNumber()
{
    TNavigation *w = makeWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    w->PmSignatoryInfoClick();
    w->EdtNumID->setText(QStringLiteral("99999"));
    w->EdtSignatory->setText(QStringLiteral("王五"));
    // The focus is put on another field first, so finding it on the number field afterwards shows
    // that the failed save moved it there.
    w->EdtSignatory->setFocus();
    w->SpbtnSaveClick();
    QCOMPARE(m_dialogs->texts(), QStringList{kNotFound});
    QCOMPARE(w->focusWidget(), static_cast<QWidget *>(w->EdtNumID));
    // Counts over the whole table, not just one row, so a write to the wrong row would be noticed
    // as well.
    QCOMPARE(
        Sql::scalar(Database::main(),
                    QStringLiteral("select count(*) from GoodsInfo where Signatory is not null"))
            .toInt(),
        0);
}

void TestNavigation::signatoryWithClosedResult()
{
    TNavigation *w = makeWindow();
    // With the result closed, saving does nothing and says nothing, even though the typed number
    // exists in the table.
    goods()->close();
    w->EdtNumID->setText(QString::number(m_a));
    w->EdtSignatory->setText(QStringLiteral("王五"));
    w->SpbtnSaveClick();
    QVERIFY(m_dialogs->messages().isEmpty());
    QVERIFY(column(m_a, "Signatory").isNull());
}

void TestNavigation::signatoryCancelClears()
{
    TNavigation *w = makeWindow();
    w->PmSignatoryInfoClick();
    w->EdtNumID->setText(QStringLiteral("1"));
    w->EdtSignatory->setText(QStringLiteral("王五"));
    w->EdtSignForDate->setText(QStringLiteral("2024-03-05 10:00:00"));
    w->MemRemark->setPlainText(QStringLiteral("备注"));
    const QDate picked(2024, 3, 5);
    // Setting the picker also writes into the date field. Cancel has to empty that field, but the
    // picker itself keeps its date.
    w->DtpSignForDate->setDate(picked);
    w->SpbtnCancelSaveClick();
    QVERIFY(w->PaSignatory->isHidden());
    for (QLineEdit *e : {w->EdtNumID, w->EdtSignatory, w->EdtSignForDate})
        QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
    QVERIFY(w->MemRemark->toPlainText().isEmpty());
    QCOMPARE(w->DtpSignForDate->date(), picked);
    // A click on the panel's background does the same.
    w->PmSignatoryInfoClick();
    w->EdtSignatory->setText(QStringLiteral("王五"));
    // The background closes the panel in the same way as the cancel button, so typed text is
    // dropped here too.
    QTest::mouseClick(w->PaSignatory, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(w->PaSignatory->isHidden());
    QVERIFY(w->EdtSignatory->text().isEmpty());
}

void TestNavigation::signatoryDatePicker()
{
    TNavigation *w = makeWindow();
    // Choosing a date fills the text field with that day and a time. The time is not fixed in
    // advance, so only its form is checked.
    w->DtpSignForDate->setDate(QDate(2024, 2, 29));
    const QRegularExpression shape(QStringLiteral("^2024-02-29 \\d\\d:\\d\\d:\\d\\d$"));
    QVERIFY2(shape.match(w->EdtSignForDate->text()).hasMatch(),
             qPrintable(w->EdtSignForDate->text()));
}

void TestNavigation::agentTotals()
{
    TNavigation *w = makeWindow();
    goods()->moveTo(0); // 国航货运: rows A and C
    // Column 1 is the agent's name. The cell's rectangle is in viewport coordinates, which is why
    // the double click goes to the viewport and not to the grid.
    const QRect cell = w->dbgrdgoodsinfo->visualRect(w->dbgrdgoodsinfo->model()->index(0, 1));
    QTest::mouseDClick(w->dbgrdgoodsinfo->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(!w->PaConsignDate->isHidden());
    QCOMPARE(w->LaConsign->text(), QStringLiteral("国航货运"));
    // Sums over A and C: pieces 3 + 5 = 8, weight 45.5 + 12.5 = 58.0, charge 30 + 25 = 55.0,
    // prepaid freight 50 + 10.5 = 60.5. The row of the same agent at the other address is not
    // counted.
    QCOMPARE(w->EdtRedCount->text(), QStringLiteral("2"));
    QCOMPARE(w->EdtGoodCount->text(), QStringLiteral("8"));
    QCOMPARE(w->EdtGoodWeight->text(), QStringLiteral("58.0"));
    QCOMPARE(w->EdtCharge->text(), QStringLiteral("55.0"));
    QCOMPARE(w->EdtArriveFreight->text(), QStringLiteral("200.0"));
    QCOMPARE(w->EdtForeordainFreight->text(), QStringLiteral("60.5"));
    // The total is 55.0 + 60.5 = 115.5. The 200.0 of freight due on arrival is shown beside it but
    // is not part of it.
    QCOMPARE(w->EdtTotal->text(), QStringLiteral("115.5"));
    const QPoint grid = w->dbgrdgoodsinfo->mapTo(w->panel(), QPoint(0, 0));
    QCOMPARE(w->PaConsignDate->pos(),
             grid + QPoint((w->dbgrdgoodsinfo->width() - w->PaConsignDate->width()) / 2,
                           (w->dbgrdgoodsinfo->height() - w->PaConsignDate->height()) / 2));
    QTest::mouseClick(w->PaConsignDate, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(w->PaConsignDate->isHidden());

    // Nothing to total: the panel stays hidden.
    goods()->close();
    // The return value tells the caller that nothing was shown, so a closed result leads neither
    // to an empty panel nor to a message.
    QVERIFY(!w->ShowConsignTotals());
    QVERIFY(w->PaConsignDate->isHidden());
}

void TestNavigation::copyCell()
{
    TNavigation *w = makeWindow();
    ProjectGrid *g = w->dbgrdgoodsinfo;
    // A known old text, so a copy that did nothing could not pass by chance.
    QApplication::clipboard()->setText(QStringLiteral("旧"));
    g->setCurrentIndex(g->model()->index(2, g->columnOfField(QStringLiteral("ConsigneeInfo"))));
    // Choosing a cell in the grid also moves the data set, so the copied cell and the current row
    // belong together.
    QCOMPARE(goods()->currentRow(), 2);
    w->MiCopy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("abc公司"));
    g->setCurrentIndex(g->model()->index(0, g->columnOfField(QStringLiteral("ServiceCharge"))));
    w->MiCopyClick();
    // The grid displays this value as 30.0, but the copy gives 30: it takes the plain value, not
    // the displayed text.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("30"));
}

// The second column is the word that RecordingMain notes for the key. An empty one means that the
// key must not reach the main window at all.
void TestNavigation::functionKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("action");
    QTest::newRow("F1") << int(Qt::Key_F1) << "search";
    QTest::newRow("F2") << int(Qt::Key_F2) << "MiDriver";
    QTest::newRow("F3") << int(Qt::Key_F3) << "MiFaxInPut";
    QTest::newRow("F4") << int(Qt::Key_F4) << "lock";
    QTest::newRow("F5") << int(Qt::Key_F5) << "refresh";
    QTest::newRow("F8") << int(Qt::Key_F8) << "MiFlowTrack";
    QTest::newRow("F6 is no command") << int(Qt::Key_F6) << "";
}

// Presses one key with the focus target being the grid, a text field and the window itself, and
// expects the same single request from the host each time.
void TestNavigation::functionKeys()
{
    QFETCH(int, key);
    QFETCH(QString, action);
    RecordingMain main;
    QStringList &ran = main.ran;
    TNavigation *w = makeWindow(true, &main);
    // The text field lies on this panel, which starts hidden, so it is shown before a key is sent
    // to it.
    w->PaLocateDel->show();
    // Seen by the window whichever of its controls has the key.
    for (QWidget *target : {static_cast<QWidget *>(w->dbgrdgoodsinfo),
                            static_cast<QWidget *>(w->EdtId), static_cast<QWidget *>(w)}) {
        ran.clear();
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(ran, action.isEmpty() ? QStringList() : QStringList{action});
    }
    // Without a main window the keys do nothing.
    delete w;
    w = makeWindow();
    ran.clear();
    QTest::keyClick(w->dbgrdgoodsinfo, Qt::Key(key));
    QVERIFY(ran.isEmpty());
}

void TestNavigation::gridDisabledWhileEditing()
{
    TNavigation *w = makeWindow();
    QVERIFY(w->dbgrdgoodsinfo->isEnabled());
    // Both ways into an edit are tried, changing a row and adding one. Leaving either by cancel
    // has to free the grid again, or the list would stay locked.
    goods()->edit();
    QVERIFY(!w->dbgrdgoodsinfo->isEnabled());
    goods()->cancel();
    QVERIFY(w->dbgrdgoodsinfo->isEnabled());
    goods()->append();
    QVERIFY(!w->dbgrdgoodsinfo->isEnabled());
    goods()->cancel();
    QVERIFY(w->dbgrdgoodsinfo->isEnabled());
}

void TestNavigation::gridHiddenWhenResultEmpties()
{
    TNavigation *w = makeWindow();
    QVERIFY(w->dbgrdgoodsinfo->isVisible());
    // No row has this address, so the result is open but empty, which hides the grid.
    goods()->open(QStringLiteral("select * from GoodsInfoSubView where Addr = '北京'"));
    QVERIFY(!w->dbgrdgoodsinfo->isVisibleTo(w));
    // Rows again: showing the grid is the search's and the refresh's business.
    goods()->open(kGoodsSql);
    QVERIFY(!w->dbgrdgoodsinfo->isVisibleTo(w));
    // The rows are in the model although the grid stays hidden, so showing it later needs no
    // further loading.
    QCOMPARE(w->dbgrdgoodsinfo->model()->rowCount(), 3);
}

void TestNavigation::setTotals()
{
    TNavigation *w = makeWindow();
    // 票数, 件数, 重量, 到付, 预付 | 中转, 提送, 运费, 收银, 毛利
    const double values[TNavigation::kTotalsValues] = {3,    9,  60.0, 215, 64.5,
                                                       15.5, 63, 12.5, 250, 0.1 + 0.2};
    w->setTotals(values);
    QStringList shown;
    for (int i = 0; i < TNavigation::kTotalsValues; ++i)
        shown << w->totalsValue(i)->text();
    // The first two values are counts and appear without decimals; the others get one decimal
    // place, so 215 becomes 215.0.
    QCOMPARE(shown,
             (QStringList{"3", "9", "60.0", "215.0", "64.5", "15.5", "63.0", "12.5", "250.0", "0.3"}));
    QCOMPARE(w->totalsPanel(2, 13)->text(), QStringLiteral("0.3"));
    QCOMPARE(w->totalsPanel(2, 12)->text(), QStringLiteral("毛利"));
    w->clearTotals();
    QCOMPARE(w->totalsValue(0)->text(), QString());
}

void TestNavigation::exportGrid()
{
    // Without an open query window there is no grid to export, so the call returns false. This has
    // to stand before makeWindow().
    QVERIFY(!exportQueryGrid(QStringLiteral("/tmp/never.xls"))); // no query window
    TNavigation *w = makeWindow();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("结果.xls"));
    // Sorted on purpose, so that a title with an arrow is among those written to the file.
    w->dbgrdgoodsinfoTitleClick(w->dbgrdgoodsinfo->columnOfField(QStringLiteral("ServiceCharge")));
    // The export has to go through the rows without disturbing the user. Both the data set and the
    // grid are checked afterwards to be still on row 1.
    goods()->moveTo(1);
    QVERIFY(exportQueryGrid(path));
    QVERIFY(m_dialogs->messages().isEmpty());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith(QByteArray::fromHex("090808000000100000000000")));
    // Column titles as the grid shows them, in GBK.
    QVERIFY(bytes.contains(QByteArray::fromHex("B1E0BAC5")));         // 编号
    QVERIFY(bytes.contains(QByteArray::fromHex("A1F8CCE1CBCDB7D1"))); // ▲提送费
    QCOMPARE(goods()->currentRow(), 1);
    QCOMPARE(w->dbgrdgoodsinfo->currentIndex().row(), 1);

    // A file that cannot be written: the exporter's reason in an information box.
    const QString bad = dir.filePath(QStringLiteral("无此目录/结果.xls"));
    QVERIFY(!exportQueryGrid(bad));
    QCOMPARE(m_dialogs->messages().size(), 1);
    QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Information);
    QVERIFY(m_dialogs->lastMessage().text.contains(QStringLiteral("无此目录")));
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below it
// because the test class is declared in this source file and not in a header.
QTEST_MAIN(TestNavigation)
#include "tst_navigation_db.moc"
