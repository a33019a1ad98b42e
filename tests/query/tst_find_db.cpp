/*
 * Tests the combined search window on a fresh database. For each test init builds a login, the
 * data module, scripted dialogs, a fake main window and a query window, and cleanup takes them
 * down again. A test typically loads the consignments of addFixture, opens the search window,
 * fills fields and clicks a button. The outcome is read from the data module's data sets, the
 * recorded message boxes, the commands the fake main window received, and the grid and totals of
 * the query window. Fixture dates count back from the server's day, so the expected rows do not
 * depend on when the test runs.
 */
#include "Fixtures.h"
#include "TFind.h"

#include "DataSet.h"
#include "Database.h"
#include "DmQuavik.h"
#include "LoginInfo.h"
#include "Public.h"
#include "ScriptedDialogs.h"
#include "Sql.h"
#include "TNavigation.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace
{

// Both the address of the login and the default Addr of addGoods. A row with another address must
// not turn up in a result.
const QString kAddr = QStringLiteral("北京");
const QString kNotFound = QStringLiteral("找不到匹配记录！");

// The main window as the search sees it: an MDI area to open in, metrics to size itself by, and a
// command entry that records the item instead of carrying it out.
class FakeMain : public QMainWindow, public MainHost
{
public:
    FakeMain()
    {
        // setCentralWidget takes ownership, so the area is deleted together with the window.
        area = new QMdiArea;
        setCentralWidget(area);
        resize(1200, 800);
        // Fixed figures in place of the real layout: a width, a height, and four heights to be
        // taken off it. The size expected in form() follows from them and not from the resize
        // above.
        metrics = {1100, 760, 20, 22, 32, 9};
    }
    QMdiArea *mdiArea() const override { return area; }
    MainMetrics mainMetrics() const override { return metrics; }
    bool runCommand(const QString &item) override
    {
        commands << item;
        return true;
    }

    QMdiArea *area;
    MainMetrics metrics;
    /** The main window's commands the search ran. */
    QStringList commands;
};

// What a previous search left in the query window.
// Counts whole, weight and money with their one place, as the totals line writes them.
const QStringList kEarlierTotals = {"1",   "2",   "3.0", "4.0", "5.0",
                                    "6.0", "7.0", "8.0", "9.0", "10.0"};

// Sorts its own copy. It serves searches whose rows are compared as a set; where the order
// matters, the result of bills is compared directly.
QStringList sorted(QStringList l)
{
    std::sort(l.begin(), l.end());
    return l;
}

} // namespace

// The combined search window on a real database: its form, the default dates,
// what each button loads and leaves behind, the keys, clearing, and what it
// tells the query window.
class TestFind : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void controls_data();
    void controls();
    void lists();
    void singleInstance();

    void defaultDates_data();
    void defaultDates();
    void pickerWritesItsEdit();

    void plainSearchFindsAndCloses();
    void noMatchKeepsWindowOpen();
    void fixedSearch_data();
    void fixedSearch();
    void billSearch();
    void billSearchNoMatch();
    void searchDiscardsPendingEdits();
    void databaseErrorIsShown();
    void searchWithoutQueryWindow();

    void functionKeys();
    void clearKeepsRate();
    void rateWithoutOperatorIsRefused();
    void keyFilters_data();
    void keyFilters();
    void pastedRateIsChecked();
    void enterMovesThroughRows();

private:
    void addGoods(const QVariantMap &values);
    QString day(int days, const QString &time = {}) const;
    void addFixture();
    void writeConfig(const QString &text);
    TFind *open();
    static QStringList bills(const DataSet &ds);
    /** Returns the ten values of the query window's totals line as shown. */
    QStringList totalsShown() const;
    /** Puts an earlier result on the query window: its grid shown, totals kEarlierTotals. */
    void showEarlierResult();
    // Gives null when no window was opened or the window has been freed, because m_find is a
    // QPointer. Callers check the result before using it.
    template <class T> T *child(const char *name) const
    {
        return m_find ? m_find->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    void click(const char *button);

    // Created in init and deleted in cleanup. The two windows further down are QPointers instead,
    // since a window closed by a test may already be freed, and the pointer is then null rather
    // than dangling.
    TLoginInfo *m_login = nullptr;
    TDmQuavik *m_dm = nullptr;
    ScriptedDialogs *m_dialogs = nullptr;
    FakeMain *m_main = nullptr;
    QTemporaryDir *m_dir = nullptr;
    QPointer<TFind> m_find;
    QPointer<TNavigation> m_query;
    // Fetched once per test; the dates made by day count back from it.
    QDate m_today;
};

void TestFind::init()
{
    // Comes first, because the data module and the server time asked for below work on this
    // database.
    QUAVIK_FRESH_DB(Database::kMain);
    m_login = new TLoginInfo;
    m_login->Addr = kAddr;
    m_login->UserName = QStringLiteral("张三");
    m_login->ConsignList = {QStringLiteral("AirA"), QStringLiteral("AirB")};
    m_login->DeliverList = {QStringLiteral("市区"), QStringLiteral("郊县"), QStringLiteral("外省")};
    // The global only borrows the login; m_login stays the owner. It is set before any search
    // window opens, as the form's agent and direction lists are expected to come from it.
    LoginInfo = m_login;
    m_dm = new TDmQuavik;
    m_dialogs = new ScriptedDialogs;
    m_main = new FakeMain;
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // The query window the search fills, as a window of its own so the
    // search is the only child of the main window.
    m_query = new TNavigation(nullptr);
    // Asked of the server and not of the local clock, which could already be on another day than
    // the default dates the window fills in.
    m_today = QDate::fromString(ServerTimeText().left(10), QStringLiteral("yyyy-MM-dd"));
    QVERIFY(m_today.isValid());
}

// Takes things down from the users to what they use: windows, main window, dialogs, data module,
// login, database. Deleting null does nothing, so a window the test has already freed needs no
// check. LoginInfo is set to null before its object goes, so it does not point to a deleted login.
void TestFind::cleanup()
{
    delete m_find.data();
    delete m_query.data();
    delete m_main;
    m_main = nullptr;
    delete m_dir;
    m_dir = nullptr;
    delete m_dialogs;
    m_dialogs = nullptr;
    delete m_dm;
    m_dm = nullptr;
    LoginInfo = nullptr;
    delete m_login;
    m_login = nullptr;
    TestSupport::dropDatabase(Database::kMain);
}

// Inserts one consignment from a map of column names to values, so a test names just the columns
// it cares about. Addr and Consign get a default when they are missing.
void TestFind::addGoods(const QVariantMap &values)
{
    QVariantMap v = values;
    if (!v.contains(QStringLiteral("Addr")))
        v.insert(QStringLiteral("Addr"), kAddr);
    if (!v.contains(QStringLiteral("Consign")))
        v.insert(QStringLiteral("Consign"), QStringLiteral("AirA"));
    QStringList cols;
    QStringList marks;
    QVariantList params;
    // Names, marks and values are collected in one pass, which keeps the n-th mark in step with
    // the n-th column. The names become part of the statement's text, while the values are bound.
    for (auto it = v.cbegin(); it != v.cend(); ++it) {
        cols << it.key();
        marks << QStringLiteral("?");
        params << it.value();
    }
    Fixtures::pastRules(Database::main(),
              QStringLiteral("insert into GoodsInfo (%1) values (%2)")
                  .arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
              params);
}

// Counts backwards from m_today. If that is 2026-03-01, day(2) is 2026-02-27 and day(1,
// "10:00:00") is "2026-02-28 10:00:00".
QString TestFind::day(int days, const QString &time) const
{
    const QString d = m_today.addDays(-days).toString(QStringLiteral("yyyy-MM-dd"));
    return time.isEmpty() ? d : d + QLatin1Char(' ') + time;
}

// Around the default period of two days: A, B, C inside it, D just before it,
// F long ago; X belongs to another address.
void TestFind::addFixture()
{
    // Arrived in full, 5 of 5. No other row has amounts of money, so the money totals of a result
    // that includes A come from A alone.
    addGoods({{"BillID", "A"},
              {"InputDate", day(0, "09:00:00")},
              {"GoodsCount", 5},
              {"ArrivedCount", 5},
              {"GoodsWeight", 12.5},
              {"ServiceCharge", 30},
              {"ArriveFreight", 200},
              {"ForeordainFreight", 50},
              {"TransferCost", 12.5},
              {"PickUpCost", 10},
              {"ConsigneeInfo", QStringLiteral("张三")},
              {"FlowNote", QStringLiteral("(@)李四 打印提货单;")}});
    // Nothing of B has arrived, and it is the one row with the agent AirB.
    addGoods({{"BillID", "B"},
              {"Consign", "AirB"},
              {"InputDate", day(1, "10:00:00")},
              {"GoodsCount", 3},
              {"ConsigneeInfo", ""}});
    // Sits exactly on the lower edge of the default period, midnight two days ago, and so checks
    // that the start is included. 2 of its 4 pieces have arrived.
    addGoods({{"BillID", "C"},
              {"InputDate", day(2, "00:00:00")},
              {"GoodsCount", 4},
              {"ArrivedCount", 2},
              {"ConsigneeInfo", QStringLiteral("李雷")}});
    // One second earlier than C, the last moment outside the default period. Nothing has arrived.
    addGoods({{"BillID", "D"},
              {"InputDate", day(3, "23:59:59")},
              {"GoodsCount", 1},
              {"ConsigneeInfo", QStringLiteral("韩梅梅")}});
    // Marked 已到 although 1 of 2 pieces is there, and the one row with a GetMoneyMan. At 40 days
    // old it is found once the input dates are emptied.
    addGoods({{"BillID", "F"},
              {"InputDate", day(40, "08:00:00")},
              {"ArrivedState", QStringLiteral("已到")},
              {"GoodsCount", 2},
              {"ArrivedCount", 1},
              {"GetMoneyMan", QStringLiteral("王五挂帐")},
              {"ConsigneeInfo", QStringLiteral("赵六")}});
    // Input today with 1 of 9 pieces arrived, so it would match like C does if a search forgot the
    // address.
    addGoods({{"BillID", "X"},
              {"Addr", QStringLiteral("上海")},
              {"InputDate", day(0, "09:00:00")},
              {"GoodsCount", 9},
              {"ArrivedCount", 1}});
}

// Has to run before open(), which hands the directory to the window. The QFile closes, and so
// flushes, when it goes out of scope here.
void TestFind::writeConfig(const QString &text)
{
    QFile f(m_dir->filePath(QStringLiteral("config.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

TFind *TestFind::open()
{
    m_find = openFind(m_main, m_dir->path());
    return m_find;
}

QStringList TestFind::totalsShown() const
{
    QStringList out;
    for (int i = 0; i < TNavigation::kTotalsValues; ++i)
        out << m_query->totalsValue(i)->text();
    return out;
}

void TestFind::showEarlierResult()
{
    double earlier[TNavigation::kTotalsValues];
    // Ten different values, 1 to 10, so that one changed or swapped total already shows in a
    // comparison with kEarlierTotals.
    for (int i = 0; i < TNavigation::kTotalsValues; ++i)
        earlier[i] = i + 1;
    m_query->setTotals(earlier);
    m_query->showGrid(true);
}

QStringList TestFind::bills(const DataSet &ds)
{
    QStringList out;
    for (int r = 0; r < ds.rowCount(); ++r)
        out << ds.value(r, ds.fieldIndex(QStringLiteral("BillID"))).toString();
    return out;
}

// Clicks the real button, so its connection is tested along with the search. If the button is
// missing, the failure is recorded, but QVERIFY2 returns from this helper only and the test
// function goes on.
void TestFind::click(const char *button)
{
    auto *b = child<QToolButton>(button);
    QVERIFY2(b, button);
    b->click();
}

// --- the form ---------------------------------------------------------------------

void TestFind::form()
{
    TFind *w = open();
    QVERIFY(w);
    QCOMPARE(w->objectName(), QStringLiteral("Find"));
    QCOMPARE(w->windowTitle(), QStringLiteral("数据查询"));
    // The whole client area below the bars: 760 − 20 − 22 − 32 − 9.
    QCOMPARE(w->frameGeometryRect(), QRect(0, 0, 1100, 677));
    // The same sum with other figures: 600 − 10 − 20 − 30 − 5 = 535, at the full width of 800.
    QCOMPARE(TFind::findGeometry({800, 600, 10, 20, 30, 5}), QRect(0, 0, 800, 535));
    QVERIFY(w->subWindow());

    // Every caption of the thirty-six rows is on the form.
    QStringList labels;
    // Labels are collected by text from the whole form. This shows that a caption exists, not
    // where it stands or which field it belongs to.
    for (QLabel *l : w->findChildren<QLabel *>())
        labels << l->text();
    for (const char *caption :
         {"应到件数", "实到件数", "进库件数", "打印次数",   "编    号", "提送费率", "到达情况",
          "通知情况", "送货方式", "送货要求", "签收单情况", "操作时间", "输单日期", "到达日期",
          "送货日期", "配车时间", "收银日期", "确收日期",   "结帐日期", "主 单 号", "子 单 号",
          "发货代理", "运输公司", "航班车次", "收货人信息", "预计去向", "实际去向", "配送司机",
          "签 收 人", "打 单 人", "收 银 员", "确 收 员",   "结 帐 员", "客服人员", "流程记录"})
        QVERIFY2(labels.contains(QString::fromUtf8(caption)), caption);
    QCOMPARE(w->bsSkinChbTotalMoney->text(), QStringLiteral("无款收"));
    QVERIFY(!w->bsSkinChbTotalMoney->isChecked());

    QCOMPARE(w->bsSkinRgCondition->title(), QStringLiteral("查找方式"));
    // Mode 0 is 模糊 and mode 1 is 精确. The click must arrive in matchMode and also in the conditions
    // built from the form.
    const QList<QRadioButton *> modes = w->bsSkinRgCondition->findChildren<QRadioButton *>();
    QCOMPARE(modes.size(), 2);
    QCOMPARE(modes.at(0)->text(), QStringLiteral("模糊"));
    QCOMPARE(modes.at(1)->text(), QStringLiteral("精确"));
    QCOMPARE(w->matchMode(), 0);
    modes.at(1)->click();
    QCOMPARE(w->matchMode(), 1);
    QVERIFY(w->conditions().exact);

    // Seven date rows with a start and an end picker each.
    QCOMPARE(w->datePickers().size(), 14);
    QVERIFY(w->Aim->isHidden());
    // Focus goes to the consignee when the window shows.
    QCOMPARE(w->focusWidget(), w->EdtConsigneeInfo);
}

void TestFind::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption"); // button caption; empty for a field
    QTest::addColumn<bool>("cleared");    // carries Tag 100

    // Object names as findChild looks them up, case included, which is why a few are all lower
    // case. A new field that 取消 should empty belongs in this list.
    const char *fields[] = {"EdtGoodsCountFrom",
                            "EdtGoodsCountTo",
                            "EdtArrivedCountFrom",
                            "EdtArrivedCountTo",
                            "EdtComeInCountFrom",
                            "EdtComeInCountTo",
                            "EdtPrintCountFrom",
                            "EdtPrintCountTo",
                            "EdtNumIDFrom",
                            "EdtNumIDTo",
                            "cbxratetype",
                            "CbxArrivedState",
                            "CbxInformState",
                            "CbxDeliverMode",
                            "CbxDeliverRequest",
                            "CbxLabelState",
                            "CbxUpdateTime",
                            "EdtInputDateFrom",
                            "EdtInputDateTo",
                            "EdtArrivedDateFrom",
                            "EdtArrivedDateTo",
                            "EdtDeliverDateFrom",
                            "EdtDeliverDateTo",
                            "EdtMatchCarDateFrom",
                            "EdtMatchCarDateTo",
                            "EdtGetMoneyDateFrom",
                            "EdtGetMoneyDateTo",
                            "EdtConfirmDateFrom",
                            "EdtConfirmDateTo",
                            "EdtSettleAccountsDateFrom",
                            "EdtSettleAccountsDateTo",
                            "EdtWaybill",
                            "EdtBillID",
                            "CbxConsign",
                            "EdtTransit",
                            "EdtScheduledFlight",
                            "EdtConsigneeInfo",
                            "CbxDirection",
                            "CbxFactDirection",
                            "EdtMotorman",
                            "EdtSignatory",
                            "EdtPrintMan",
                            "EdtGetMoneyMan",
                            "EdtConfirmMan",
                            "EdtSettleAccountsMan",
                            "edtdutyman"};
    for (const char *f : fields)
        QTest::newRow(f) << QString::fromLatin1(f) << QString() << true;
    // These three are search conditions as well but carry no Tag 100. clearKeepsRate checks that
    // clearing leaves their values alone.
    QTest::newRow("edtrate") << "edtrate" << QString() << false;
    QTest::newRow("MemFlowNote") << "MemFlowNote" << QString() << false;
    QTest::newRow("bsSkinChbTotalMoney") << "bsSkinChbTotalMoney" << QString() << false;
    for (const char *picker :
         {"DtpInputDateFrom", "DtpInputDateTo", "DtpArrivedDateFrom", "DtpArrivedDateTo",
          "DtpDeliverDateFrom", "DtpDeliverDateTo", "DtpMatchCarDateFrom", "DtpMatchCarDateTo",
          "DtpGetMoneyDateFrom", "DtpGetMoneyDateTo", "DtpConfirmDateFrom", "DtpConfirmDateTo",
          "DtpSettleAccountsDateFrom", "DtpSettleAccountsDateTo"})
        QTest::newRow(picker) << QString::fromLatin1(picker) << QString() << false;

    const std::pair<const char *, const char *> buttons[] = {
        {"bsSkinSpbtnFilter", "查询"},
        {"bsSkinSpbtnMerchandise", "查存货"},
        {"bsSkinSpbtnInformState", "未通知单"},
        {"bsSkinSpbtnOvertime", "超时未到"},
        {"bsSkinSpbtnMatchCar", "未配车单"},
        {"bsSkinSpbtnArrivedCount", "实到异常"},
        {"bsSkinSpbtnReckoningFilter", "帐单查询"},
        {"bsSkinSpbtnConfirm", "查应交帐"},
        {"bstbtnnosingle", "签收单未返"},
        {"bsSkinSpbtnShouldSA", "查应收款"},
        {"bstbtnsingleok", "签收单确认"},
        {"bsSkinSpbtnSettleAccounts", "查欠款"},
        {"bsSkinSpbtnArrearage", "挂帐查询"},
        {"bsSkinSpbtnClear", "取消"},
        {"bsSkinSpbtnClose", "退出"},
    };
    for (const auto &[name, caption] : buttons)
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(caption) << false;
}

void TestFind::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(bool, cleared);
    open();
    QWidget *w = m_find->findChild<QWidget *>(name);
    QVERIFY(w);
    // A control without the property yields 0 here and so counts as not cleared.
    QCOMPARE(w->property("Tag").toInt() == 100, cleared);
    if (auto *b = qobject_cast<QToolButton *>(w)) {
        QCOMPARE(b->text(), caption);
        // Speed buttons never take the focus from a field.
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }
}

void TestFind::lists()
{
    TFind *w = open();
    QStringList update;
    for (int i = 0; i < w->CbxUpdateTime->count(); ++i)
        update << w->CbxUpdateTime->itemText(i);
    QCOMPARE(update, CombinedSearch::updateTimeCaptions());
    // Comparing the box with the search's own list cannot notice a change to that list; the two
    // literal entries can.
    QCOMPARE(update.at(1), QStringLiteral("= 录入日期"));
    QCOMPARE(update.at(14), QStringLiteral("<> 结帐日期"));
    QCOMPARE(w->CbxUpdateTime->currentIndex(), 0);
    QVERIFY(!w->CbxUpdateTime->isEditable());

    QCOMPARE(w->cbxratetype->count(), 5);
    // The operator starts on "=". After clearing it has no entry at all, which clearKeepsRate and
    // rateWithoutOperatorIsRefused deal with.
    QCOMPARE(w->cbxratetype->currentText(), QStringLiteral("="));
    QVERIFY(!w->cbxratetype->isEditable());

    const auto items = [](QComboBox *c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l;
    };
    QCOMPARE(items(w->CbxArrivedState), (QStringList{"未到", "已到"}));
    QCOMPARE(items(w->CbxDeliverMode), (QStringList{"提货", "送货", "中转", "未填写"}));
    QCOMPARE(items(w->CbxDeliverRequest), (QStringList{"一般", "较急", "很急", "加急"}));
    QCOMPARE(items(w->CbxLabelState), (QStringList{"原件签收", "传真返回"}));
    QCOMPARE(items(w->CbxConsign), m_login->ConsignList);
    QCOMPARE(items(w->CbxDirection), m_login->DeliverList);
    QCOMPARE(items(w->CbxFactDirection), m_login->DeliverList);
    // These boxes accept text that is not in their lists. They start empty and then restrict
    // nothing, as the plain search with untouched fields shows.
    for (QComboBox *c :
         {w->CbxArrivedState, w->CbxInformState, w->CbxDeliverMode, w->CbxDeliverRequest,
          w->CbxLabelState, w->CbxConsign, w->CbxDirection, w->CbxFactDirection}) {
        QVERIFY(c->isEditable());
        QVERIFY(c->currentText().isEmpty());
    }
}

void TestFind::singleInstance()
{
    TFind *first = open();
    // A second open while the window exists must return the same object and add no further MDI
    // window.
    QCOMPARE(openFind(m_main, m_dir->path()), first);
    QCOMPARE(m_main->area->subWindowList().size(), 1);
    first->EdtWaybill->setText(QStringLiteral("typed"));
    first->bsSkinSpbtnClose->click();
    // Closing only schedules the deletion, and no event loop is running to carry it out, so the
    // test delivers the event itself. After that m_find is null and the next open has to build a
    // new window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!m_find); // freed on close
    // The next command creates a new window with empty fields.
    TFind *second = open();
    QVERIFY(second);
    QVERIFY(!second->isClosed());
    QVERIFY(second->EdtWaybill->text().isEmpty());
}

// --- dates --------------------------------------------------------------------------

void TestFind::defaultDates_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<int>("days");

    QTest::newRow("no config.ini") << QString() << 2;
    QTest::newRow("Days=5") << "[Delay]\nDays=5\n" << 5;
    QTest::newRow("no Days key") << "[Delay]\n" << 2;
    // 0 is a setting of its own and must not be taken for a missing value. Start and end are then
    // both today, not two days apart.
    QTest::newRow("Days=0") << "[Delay]\nDays=0\n" << 0;
}

void TestFind::defaultDates()
{
    QFETCH(QString, config);
    QFETCH(int, days);
    // An empty config text creates no file at all, which is a different case from a file whose
    // section has no Days key.
    if (!config.isEmpty())
        writeConfig(config);
    TFind *w = open();
    QCOMPARE(w->delayDays(), days);
    QCOMPARE(w->EdtInputDateFrom->text(), day(days));
    QCOMPARE(w->EdtInputDateTo->text(), day(0));
    for (QDateEdit *p : w->datePickers())
        QCOMPARE(p->date(), m_today);
    // The other date edits are not touched.
    for (QLineEdit *e : {w->EdtArrivedDateFrom, w->EdtArrivedDateTo, w->EdtSettleAccountsDateTo})
        QVERIFY(e->text().isEmpty());
}

void TestFind::pickerWritesItsEdit()
{
    TFind *w = open();
    auto *picker = child<QDateEdit>("DtpArrivedDateFrom");
    QVERIFY(picker);
    picker->setDate(QDate(2024, 2, 29));
    QCOMPARE(w->EdtArrivedDateFrom->text(), QStringLiteral("2024-02-29"));
    QVERIFY(w->EdtArrivedDateTo->text().isEmpty());

    // Picking the date the picker already shows still fills the edit.
    auto *to = child<QDateEdit>("DtpDeliverDateTo");
    QVERIFY(to && to->calendarWidget());
    // Choosing the date already set changes nothing, so no date change is signalled. The edit has
    // to be filled from the calendar's clicked signal, which is emitted here in place of a mouse
    // click.
    emit to->calendarWidget()->clicked(to->date());
    QCOMPARE(w->EdtDeliverDateTo->text(), m_today.toString(QStringLiteral("yyyy-MM-dd")));

    // Setting the defaults again moves the pickers without writing their edits.
    w->EdtDeliverDateTo->clear();
    // Resetting moves the arrival picker back from 2024-02-29 to today. If that counted as a
    // choice by the user, its edit would lose 2024-02-29 and the emptied delivery date would be
    // filled again.
    w->SetDefaultDates();
    QVERIFY(w->EdtDeliverDateTo->text().isEmpty());
    QCOMPARE(w->EdtArrivedDateFrom->text(), QStringLiteral("2024-02-29"));
}

// --- searches -------------------------------------------------------------------------

void TestFind::plainSearchFindsAndCloses()
{
    addFixture();
    TFind *w = open();
    // Attached before the click, as the window closes during it. The object is freed later by a
    // deferred delete, so w can still be read at the end of the test, although windowRef no longer
    // knows it.
    QSignalSpy closed(w, &FormBase::closed);
    QVERIFY(!m_query->isGridShown());
    click("bsSkinSpbtnFilter");

    QVERIFY(m_dialogs->messages().isEmpty());
    QCOMPARE(closed.count(), 1);
    QVERIFY(!windowRef<TFind>().get());
    DataSet *goods = m_dm->SmpDsGoodsInfo;
    // Not in order of time: B was input between C and A but comes last, with AirB after the two
    // AirA rows. D misses the period by a second, F is 40 days old and X has another address.
    QCOMPARE(bills(*goods), (QStringList{"C", "A", "B"}));
    QVERIFY(m_query->isGridShown());
    const QStringList line = totalsShown();
    QCOMPARE(line[0], QStringLiteral("3"));     // 票数
    // 5 + 3 + 4 = 12 pieces. The two amounts below come from A, the only one of the three rows
    // with money in it.
    QCOMPARE(line[1], QStringLiteral("12"));    // 件数
    QCOMPARE(line[8], QStringLiteral("207.5")); // 收银
    QCOMPARE(line[9], QStringLiteral("57.5"));  // 毛利
    QVERIFY(w->Aim->isHidden());
}

void TestFind::noMatchKeepsWindowOpen()
{
    addFixture();
    // Gives the search something to replace. Finding nothing turns these totals into zeros and
    // hides the grid, whereas a database error leaves both as they were.
    showEarlierResult();
    TFind *w = open();
    w->EdtConsigneeInfo->setText(QStringLiteral("无此人"));
    // Moves the focus away from the consignee first, so the check below sees the search bring it
    // back.
    w->EdtWaybill->setFocus();
    click("bsSkinSpbtnFilter");

    QCOMPARE(m_dialogs->texts(), QStringList{kNotFound});
    QCOMPARE(m_dialogs->lastMessage().caption, DialogService::applicationTitle());
    QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Information);
    QVERIFY(!w->isClosed());
    QCOMPARE(windowRef<TFind>().get(), w);
    QCOMPARE(w->focusWidget(), w->EdtConsigneeInfo);
    QCOMPARE(w->EdtConsigneeInfo->text(), QStringLiteral("无此人"));
    // The emptied result is not shown; its totals are all 0.
    QVERIFY(!m_query->isGridShown());
    QCOMPARE(totalsShown(), (QStringList{"0", "0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0",
                                         "0.0", "0.0"}));
    QVERIFY(m_dm->SmpDsGoodsInfo->isEmpty());
}

void TestFind::fixedSearch_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("clearFirst"); // every field emptied by hand
    QTest::addColumn<QStringList>("expected");

    // C has 2 of 4 pieces. A with all 5 and B with none are not listed, so the search means partly
    // arrived. With the dates emptied F joins, with 1 of 2.
    QTest::newRow("实到异常, default fields")
        << "bsSkinSpbtnArrivedCount" << false << QStringList{"C"};
    QTest::newRow("实到异常, no fields: no date limit")
        << "bsSkinSpbtnArrivedCount" << true << QStringList{"C", "F"};
    // D from three days ago is listed and C from two days ago is not. F is much older but marked
    // 已到.
    QTest::newRow("超时未到, no fields") << "bsSkinSpbtnOvertime" << true << QStringList{"D"};
    // F is the one row with a GetMoneyMan, and that text contains 挂帐.
    QTest::newRow("挂帐查询, no fields") << "bsSkinSpbtnArrearage" << true << QStringList{"F"};
    QTest::newRow("查应收款, no fields") << "bsSkinSpbtnShouldSA" << true << QStringList{"F"};
    QTest::newRow("签收单未返, default fields")
        << "bstbtnnosingle" << false << QStringList{"A", "B", "C"};
    QTest::newRow("签收单确认: nothing returned") << "bstbtnsingleok" << false << QStringList{};
    // The default start of two days ago shuts out D, the one overdue row, so the date fields do
    // narrow this search.
    QTest::newRow("超时未到, default fields: nothing")
        << "bsSkinSpbtnOvertime" << false << QStringList{};
}

void TestFind::fixedSearch()
{
    QFETCH(QString, button);
    QFETCH(bool, clearFirst);
    QFETCH(QStringList, expected);
    addFixture();
    // The grid starts the other way round, so the search is seen to set it.
    m_query->showGrid(expected.isEmpty());
    TFind *w = open();
    // Emptying both input dates removes the default period, and rows of whatever age can then
    // match.
    if (clearFirst) {
        w->EdtInputDateFrom->clear();
        w->EdtInputDateTo->clear();
    }
    click(button.toLatin1().constData());

    // One expected list decides all the checks. With rows the grid is shown, the window closes and
    // no box appears; without rows the grid is hidden, the window stays and one box reports it.
    QCOMPARE(sorted(bills(*m_dm->SmpDsGoodsInfo)), expected);
    QCOMPARE(totalsShown().at(0), QString::number(expected.size()));
    QCOMPARE(m_query->isGridShown(), !expected.isEmpty());
    QCOMPARE(w->isClosed(), !expected.isEmpty());
    QCOMPARE(m_dialogs->texts(), expected.isEmpty() ? QStringList{kNotFound} : QStringList{});
}

void TestFind::billSearch()
{
    addFixture();
    showEarlierResult();
    TFind *w = open();
    w->setMatchMode(1);
    w->EdtWaybill->setText(QString());
    // Exact AirA within the default dates leaves A and C: B went with AirB, and D and F are too
    // old.
    w->CbxConsign->setEditText(QStringLiteral("AirA"));
    click("bsSkinSpbtnReckoningFilter");

    QVERIFY(m_dialogs->messages().isEmpty());
    QCOMPARE(sorted(bills(*m_dm->SmpDsReckoning)), (QStringList{"A", "C"}));
    // The bill columns, in order (PostgreSQL folds the names to lower case).
    QCOMPARE(m_dm->SmpDsReckoning->fieldNames().join(',').toLower(),
             QStringLiteral("Consign,Waybill,BillID,NumID,GoodsCount,GoodsWeight,ArriveFreight,"
                            "ForeordainFreight,AccountPayable,ConsigneeInfo,InputDate,"
                            "ServiceCharge,TransferCost")
                 .toLower());
    // The bill search passes its result on by running a main window command, and not through the
    // query window as the other searches do.
    QCOMPARE(m_main->commands, QStringList{QStringLiteral("MiReckoningExport")});
    // The query window is not touched.
    QCOMPARE(totalsShown(), kEarlierTotals);
    QVERIFY(m_query->isGridShown());
    // The conditions were cleared before the window closed.
    QVERIFY(w->isClosed());
    QCOMPARE(w->matchMode(), 0);
    QVERIFY(w->CbxConsign->currentText().isEmpty());
}

void TestFind::billSearchNoMatch()
{
    addFixture();
    showEarlierResult();
    TFind *w = open();
    // With nothing found the condition stays for correction and no command runs, while billSearch
    // ends with emptied fields. The query window keeps its earlier result in both cases.
    w->EdtBillID->setText(QStringLiteral("none"));
    click("bsSkinSpbtnReckoningFilter");
    QCOMPARE(m_dialogs->texts(), QStringList{kNotFound});
    QVERIFY(!w->isClosed());
    QCOMPARE(w->EdtBillID->text(), QStringLiteral("none"));
    QCOMPARE(w->focusWidget(), w->EdtConsigneeInfo);
    QVERIFY(m_main->commands.isEmpty());
    QVERIFY(m_query->isGridShown());
    QCOMPARE(totalsShown(), kEarlierTotals);
}

void TestFind::searchDiscardsPendingEdits()
{
    addFixture();
    DataSet *goods = m_dm->SmpDsGoodsInfo;
    // Leaves the data set the search is about to reload with a changed but unsaved value.
    goods->open(QStringLiteral("select * from GoodsInfo where BillID = 'A'"));
    goods->setValue(QStringLiteral("ConsigneeInfo"), QStringLiteral("未保存"));
    open();
    click("bsSkinSpbtnFilter");
    // Browse shows that the edit has ended. Reading the table itself then shows that the change
    // was dropped and not saved, as the name is still 张三.
    QCOMPARE(goods->state(), DataSet::Browse);
    QCOMPARE(Sql::scalar(Database::main(),
                         QStringLiteral("select ConsigneeInfo from GoodsInfo where BillID = 'A'"))
                 .toString(),
             QStringLiteral("张三"));
}

void TestFind::databaseErrorIsShown()
{
    showEarlierResult();
    TFind *w = open();
    // Dropped after the window is open, so that it is the search by 查存货 that fails. The error must
    // leave the window open and the earlier totals in place.
    Sql::exec(Database::main(), QStringLiteral("drop view GoodsInfoSubView"));
    click("bsSkinSpbtnMerchandise");
    QCOMPARE(m_dialogs->messages().size(), 1);
    QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Critical);
    QVERIFY(!w->isClosed());
    QVERIFY(w->Aim->isHidden());
    QCOMPARE(totalsShown(), kEarlierTotals);
    QVERIFY(m_query->isGridShown());
}

// The query window closed meanwhile: the search still loads the result and
// closes; there is simply nothing to show it in.
void TestFind::searchWithoutQueryWindow()
{
    addFixture();
    // Closing has to clear the reference the search looks up. The assertion on it matters, because
    // m_query may still point to the closed object.
    m_query->close();
    QVERIFY(!windowRef<TNavigation>().get());
    TFind *w = open();
    click("bsSkinSpbtnFilter");
    QVERIFY(w->isClosed());
    QCOMPARE(bills(*m_dm->SmpDsGoodsInfo), (QStringList{"C", "A", "B"}));
    QVERIFY(m_dialogs->messages().isEmpty());
}

// --- keys and clearing ----------------------------------------------------------------

void TestFind::functionKeys()
{
    addFixture();
    TFind *w = open();
    w->EdtWaybill->setText(QStringLiteral("typed"));
    w->setMatchMode(1);
    // F2 in a combo box clears, as "取消".
    QTest::keyClick(w->CbxConsign, Qt::Key_F2);
    QVERIFY(w->EdtWaybill->text().isEmpty());
    QCOMPARE(w->matchMode(), 0);
    QVERIFY(m_dialogs->messages().isEmpty());

    // F1 in the memo runs the plain search.
    QTest::keyClick(w->MemFlowNote, Qt::Key_F1);
    QVERIFY(w->isClosed());
    // F2 also brought back the default dates and fuzzy matching, so F1 finds the same rows as the
    // plain search on a new window.
    QCOMPARE(bills(*m_dm->SmpDsGoodsInfo), (QStringList{"C", "A", "B"}));
    QVERIFY(w->MemFlowNote->toPlainText().isEmpty());
}

void TestFind::clearKeepsRate()
{
    TFind *w = open();
    // Changes fields of several kinds: plain edits, editable and fixed lists, input dates and
    // another date, and the three controls that clearing passes over.
    w->setMatchMode(1);
    w->EdtGoodsCountFrom->setText(QStringLiteral("3"));
    w->edtrate->setText(QStringLiteral("0.5"));
    w->cbxratetype->setCurrentIndex(3);
    w->CbxArrivedState->setEditText(QStringLiteral("已到"));
    w->CbxLabelState->setCurrentIndex(1);
    w->CbxUpdateTime->setCurrentIndex(9);
    w->CbxConsign->setCurrentIndex(1);
    w->EdtInputDateFrom->setText(QStringLiteral("2020-01-01"));
    w->EdtSettleAccountsDateTo->setText(QStringLiteral("2020-01-02"));
    w->EdtConsigneeInfo->setText(QStringLiteral("张三"));
    w->edtdutyman->setText(QStringLiteral("客服"));
    w->bsSkinChbTotalMoney->setChecked(true);
    w->MemFlowNote->setPlainText(QStringLiteral("打印"));

    click("bsSkinSpbtnClear");

    QCOMPARE(w->matchMode(), 0);
    QVERIFY(w->EdtGoodsCountFrom->text().isEmpty());
    // No entry is left, not even the "=" the box started with. Since the rate itself is kept, the
    // next search with a rate is refused until an operator is chosen.
    QCOMPARE(w->cbxratetype->currentIndex(), -1);
    QVERIFY(w->cbxratetype->currentText().isEmpty());
    QVERIFY(w->CbxArrivedState->currentText().isEmpty());
    QVERIFY(w->CbxLabelState->currentText().isEmpty());
    // This box cannot be edited, so it returns to its first entry and does not go blank.
    QCOMPARE(w->CbxUpdateTime->currentIndex(), 0);
    QVERIFY(w->CbxConsign->currentText().isEmpty());
    QCOMPARE(w->CbxConsign->count(), 2); // the list itself stays
    // The input dates return to the default period of two days, while the settlement date is
    // emptied.
    QCOMPARE(w->EdtInputDateFrom->text(), day(2));
    QCOMPARE(w->EdtInputDateTo->text(), day(0));
    QVERIFY(w->EdtSettleAccountsDateTo->text().isEmpty());
    QVERIFY(w->EdtConsigneeInfo->text().isEmpty());
    QVERIFY(w->edtdutyman->text().isEmpty());
    // Outside the cleared controls.
    QCOMPARE(w->edtrate->text(), QStringLiteral("0.5"));
    QVERIFY(w->bsSkinChbTotalMoney->isChecked());
    QCOMPARE(w->MemFlowNote->toPlainText(), QStringLiteral("打印"));
}

void TestFind::rateWithoutOperatorIsRefused()
{
    addFixture();
    showEarlierResult();
    TFind *w = open();
    w->edtrate->setText(QStringLiteral("0.5"));
    // Clearing keeps the rate of 0.5 but takes away the operator, which produces the state the
    // search must refuse.
    click("bsSkinSpbtnClear");
    click("bsSkinSpbtnFilter");

    QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("请选择提送费率的比较方式！")});
    QCOMPARE(w->focusWidget(), w->cbxratetype);
    QVERIFY(!w->isClosed());
    // The refusal comes before the query: the data set was never opened and the earlier totals are
    // still there.
    QVERIFY(!m_dm->SmpDsGoodsInfo->isOpen());
    QCOMPARE(totalsShown(), kEarlierTotals);

    // With an operator chosen again the rate applies.
    w->cbxratetype->setCurrentIndex(0);
    // F was input 40 days ago, so both dates must be emptied before the rate can find it.
    w->EdtInputDateFrom->clear();
    w->EdtInputDateTo->clear();
    Fixtures::pastRules(Database::main(),
              QStringLiteral("update GoodsInfo set SPercentage = 0.5 where BillID = 'F'"));
    click("bsSkinSpbtnFilter");
    QCOMPARE(bills(*m_dm->SmpDsGoodsInfo), QStringList{"F"});
}

void TestFind::keyFilters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    // Keys are dropped one at a time: from 1a2.3- the digits 1, 2 and 3 remain and join up to 123,
    // not 12.3.
    QTest::newRow("count: digits only") << "EdtGoodsCountFrom"
                                        << "1a2.3-"
                                        << "123";
    QTest::newRow("number: digits only") << "EdtNumIDTo"
                                         << "x9 8"
                                         << "98";
    QTest::newRow("rate: digits and point") << "edtrate"
                                            << "1a.5x-"
                                            << "1.5";
    QTest::newRow("text field: anything") << "EdtWaybill"
                                          << "a1.-"
                                          << "a1.-";
}

void TestFind::keyFilters()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    open();
    auto *edit = m_find->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), expected);
    // Backspace has to pass the filter as well: 123 becomes 12, and a1.- becomes a1.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), expected.chopped(1));
}

void TestFind::pastedRateIsChecked()
{
    addFixture();
    TFind *w = open();
    // Pasted text passes the key filter; the search refuses it.
    w->edtrate->setText(QStringLiteral("1.2.3"));
    click("bsSkinSpbtnFilter");
    QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("提送费率必须填写数字！")});
    QCOMPARE(w->focusWidget(), w->edtrate);
    QVERIFY(!w->isClosed());
    QVERIFY(!m_dm->SmpDsGoodsInfo->isOpen());

    // Drops the first message, so that the list compared below holds the second one alone. The
    // rate is emptied too, as its text would still be refused.
    m_dialogs->clear();
    w->edtrate->clear();
    w->EdtPrintCountTo->setText(QStringLiteral("2'--"));
    // A different button from the first half, which shows that the fixed searches check their
    // numbers before querying too.
    click("bsSkinSpbtnOvertime");
    QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("打印次数必须填写整数！")});
    QCOMPARE(w->focusWidget(), w->EdtPrintCountTo);
    QVERIFY(!m_dm->SmpDsGoodsInfo->isOpen());
}

void TestFind::enterMovesThroughRows()
{
    TFind *w = open();
    // QApplication::focusWidget is null while no window of the program is active. The other tests
    // ask the search window for its own focusWidget, which needs no activation.
    QApplication::setActiveWindow(m_main);
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    w->EdtGoodsCountFrom->setFocus();
    QTest::keyClick(w->EdtGoodsCountFrom, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w->EdtGoodsCountTo);
    // Down moves on just like Return, here from the last edit of one row to the first of the next.
    QTest::keyClick(w->EdtGoodsCountTo, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), w->EdtArrivedCountFrom);
    // The pickers are left out: from one date edit to the next.
    w->EdtInputDateFrom->setFocus();
    QTest::keyClick(w->EdtInputDateFrom, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w->EdtInputDateTo);
    // Enter in the memo starts a new line.
    w->MemFlowNote->setFocus();
    QTest::keyClicks(w->MemFlowNote, QStringLiteral("a"));
    QTest::keyClick(w->MemFlowNote, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w->MemFlowNote);
    QCOMPARE(w->MemFlowNote->toPlainText(), QStringLiteral("a\n"));
}

// Supplies main with the application object that widgets need, and runs the slots in the order of
// their declaration.
QTEST_MAIN(TestFind)
#include "tst_find_db.moc"
