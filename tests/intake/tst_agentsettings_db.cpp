/*
 * Drives the special price, suspension and account code windows through their own controls, then
 * checks the messages shown and the rows left in the database. Each test starts on a new fixture
 * that init() seeds with agents of two branches, 北京 and 上海, and the windows are expected to show
 * and change the 北京 side only. Message boxes are read back from the fixture's dialog service, and
 * an answer has to be queued before the click that asks for it. The suspension window blocks while
 * it is open, so its tests put their steps in a zero timer before opening it.
 */
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "DmQuavik.h"
#include "FindPanel.h"
#include "Guard.h"
#include "ProjectGrid.h"
#include "ReferenceData.h"
#include "Sql.h"
#include "StateLabel.h"
#include "TestSupport.h"
#include "Tfrmcurscode.h"
#include "Tfrmsetother.h"
#include "Tfrmstop.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using Answer = DialogService::Answer;
using Icon = DialogService::Icon;

namespace
{

QSqlDatabase db()
{
    return Database::main();
}

// A null or non-numeric result reads as 0 here, so an expected 0 is only as good as the query
// behind it.
int count(const QString &sql)
{
    return Sql::scalar(db(), sql).toInt();
}

// Enters text the way an input method does. QTest::keyClicks() goes through Latin-1, which would
// lose Chinese characters, and setText() would bypass the widget's input handling. The event is
// sent, not posted, so it has been handled when commit() returns.
void commit(QWidget *field, const QString &text)
{
    field->setFocus();
    // Selecting first makes the committed text replace the old one. A combo box fails this cast
    // and gets the text at its cursor, so the tests use it there on a box still empty.
    if (auto *e = qobject_cast<QLineEdit *>(field))
        e->selectAll();
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(field, &event);
}

// Looks through all descendants of the window for this type and object name. On a miss the name is
// logged before null goes back, so the output tells which control was asked for.
template <class T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        qWarning("no control %s", name);
    return c;
}

} // namespace

// The agents' special prices, suspensions and account codes: three windows
// of the maintenance pattern with their own differences.
class TestAgentSettings : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() before and cleanup() after every test function, and again for each data
    // row, so no row sees what another one stored.
    void init();
    void cleanup();

    void specialPricesOfTheBranch();
    void specialPriceWindowIsOwnAndReused();
    void suspensions();
    // QtTest pairs a function with its table by the _data suffix; renaming one means renaming the
    // other.
    void suspensionFindIsExact_data();
    void suspensionFindIsExact();
    void accountCodes();
    void accountCodeDeleteOnlyOnYes_data();
    void accountCodeDeleteOnlyOnYes();
    void guardShowsErrorsAndHidesBusy();

private:
    // Created in init() and dropped in cleanup(); the test object itself lives through the whole
    // run.
    std::unique_ptr<WindowFixture> m_fx;
};

// Leaves three agents, two in 北京 and one in 上海, and a single price agreement, which belongs to 上海.
// The counts in the tests build on these numbers.
void TestAgentSettings::init()
{
    QUAVIK_WINDOW_FIXTURE(m_fx);
    // QApplication::focusWidget() gives a widget only while a window of the application is active,
    // and several tests compare it.
    QVERIFY(m_fx->activateHost());
    for (const char *agent : {"顺丰", "申通"})
        Sql::exec(db(),
                  QStringLiteral("insert into ConsignInfo (Company, Addr) values (?, '北京')"),
                  {QString::fromUtf8(agent)});
    Sql::exec(db(),
              QStringLiteral("insert into ConsignInfo (Company, Addr) values ('圆通', '上海')"));
    Sql::exec(db(), QStringLiteral("insert into setother (send_company, frac_name, price, addr) "
                                   "values ('圆通', '王先生', 8, '上海')"));
}

// Runs after a failed test too, so the next init() does not start beside an old fixture.
void TestAgentSettings::cleanup()
{
    m_fx.reset();
}

// Takes one new agreement through three saves: refused without a consignee, refused for its price,
// then accepted. The row stays in the window between the attempts, so each step fills in only what
// the last one lacked.
void TestAgentSettings::specialPricesOfTheBranch()
{
    Tfrmsetother *w = openSetOther(&m_fx->host());
    // The price window is a window of its own, so activating the host in init() is not enough for
    // the focus checks below.
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    DataSet *ds = m_fx->dm().ADOqrysetother;
    QCOMPARE(ds->rowCount(), 0); // the other branch's agreement is not shown
    // 顺丰 and 申通; the third seeded agent, 圆通, is registered in 上海.
    QCOMPARE(w->DBcbbsend_company->count(), 2);

    w->page->button(MaintenanceController::Action::Add)->click();
    QCOMPARE(child<StateLabel>(w, "LaState")->text(), QStringLiteral("正在添加"));
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the signal is sent by hand.
    w->DBcbbsend_company->setCurrentIndex(w->DBcbbsend_company->findText(QStringLiteral("顺丰")));
    emit w->DBcbbsend_company->activated(w->DBcbbsend_company->currentIndex());
    w->page->button(MaintenanceController::Action::Save)->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("请输入发货代理及收货人 ！"));
    // One message covers agent and consignee, and the focus goes to the agent box even though the
    // consignee is what is missing here.
    QCOMPARE(QApplication::focusWidget(), w->DBcbbsend_company);

    commit(w->DBEdtfrac_name, QStringLiteral("李小姐"));
    // A price passes the key filter with two points; the check before the post refuses it.
    w->DBEdtprice->setFocus();
    // The x is dropped while typing and both points stay: 1x2.5.0 becomes 12.5.0, which is not a
    // number.
    QTest::keyClicks(w->DBEdtprice, QStringLiteral("1x2.5.0"));
    QCOMPARE(w->DBEdtprice->text(), QStringLiteral("12.5.0"));
    w->page->button(MaintenanceController::Action::Save)->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("特殊价格必须填写数字！"));
    // Still the seeded 上海 row alone: the refused save wrote nothing.
    QCOMPARE(count("select count(*) from setother"), 1);

    w->DBEdtprice->clear();
    QTest::keyClicks(w->DBEdtprice, QStringLiteral("12.5"));
    w->page->button(MaintenanceController::Action::Save)->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("保存成功！"));
    // The test never entered a branch, so 北京 must have been filled in by the window or its save.
    QCOMPARE(
        Sql::scalar(db(), QStringLiteral("select addr from setother where frac_name = '李小姐'"))
            .toString(),
        QStringLiteral("北京"));
    QCOMPARE(child<StateLabel>(w, "LaState")->text(), QStringLiteral("浏览。。"));

    // Find by the consignee name; the other branch's is not found.
    w->page->button(MaintenanceController::Action::Find)->click();
    // 王 begins the seeded 王先生 of 上海, so a hit here would mean the search looks beyond the branch.
    child<QLineEdit>(w, "EdtName_C")->setText(QStringLiteral("王"));
    child<QPushButton>(w, "bsSkinSpbtnOk_C")->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("找不到匹配信息！"));
}

// Unlike the account codes, this window does not live inside the MDI area. A second open must hand
// back the same object, not build another.
void TestAgentSettings::specialPriceWindowIsOwnAndReused()
{
    Tfrmsetother *w = openSetOther(&m_fx->host());
    QVERIFY(!w->subWindow());
    QVERIFY(w->isWindow());
    QCOMPARE(w->size(), Tfrmsetother::kSize);
    // Centred within a pixel or two (odd sizes halve unevenly).
    QVERIFY((w->geometry().center() - m_fx->host().geometry().center()).manhattanLength() <= 4);
    QCOMPARE(openSetOther(&m_fx->host()), w);
}

// Everything done by hand happens in the timer's lambda; what is checked after openStop() is the
// state the closed window left behind.
void TestAgentSettings::suspensions()
{
    // The window is modal: the test acts while it runs.
    int boxesBeforeDelete = -1;
    // The zero timer fires once openStop() runs its event loop. Capturing locals by reference
    // works because openStop() returns only after the window has closed.
    QTimer::singleShot(0, this, [&] {
        auto *w = windowRef<Tfrmstop>().get();
        QVERIFY(w);
        QVERIFY(w->isModal() || w->windowModality() != Qt::NonModal);
        QCOMPARE(w->size(), Tfrmstop::kSize);
        QCOMPARE(w->cbbcurs->count(), 2);

        // Delete on the empty list does nothing, and no box either.
        child<QPushButton>(w, "btndel")->click();
        // Taken before the first save, which does show a box; compared after closing with the
        // number from before opening.
        boxesBeforeDelete = int(m_fx->dialogs().messages().size());

        child<QPushButton>(w, "btnsave")->click();
        QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("代理不能为空！"));
        QCOMPARE(m_fx->dialogs().lastMessage().caption, QStringLiteral("提示"));

        for (int i = 0; i < 2; ++i) {
            // The blanks around the name must not be stored: the query after closing looks for the
            // bare 顺丰 and expects both rows.
            w->cbbcurs->setEditText(QStringLiteral(" 顺丰 "));
            w->mmo->setPlainText(QStringLiteral("欠款"));
            child<QPushButton>(w, "btnsave")->click();
            QVERIFY(w->cbbcurs->currentText().isEmpty()); // emptied for the next one
            QVERIFY(w->mmo->toPlainText().isEmpty());
        }
        // A name outside the list is allowed; a reason too long is refused with a message.
        w->cbbcurs->setEditText(QStringLiteral("未登记代理"));
        // 101 characters, one more than the reason may have.
        w->mmo->setPlainText(QString(101, QChar(0x5B57)));
        child<QPushButton>(w, "btnsave")->click();
        QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("停用原因不能超过100个字！"));
        // The reason alone is entered again, so the refused save must have kept the agent's name
        // in its box.
        w->mmo->setPlainText(QStringLiteral("试用"));
        child<QPushButton>(w, "btnsave")->click();
        // Two rows for 顺丰 and one for the unregistered agent; the refused attempts added none.
        QCOMPARE(m_fx->dm().qrystop->rowCount(), 3);

        // Delete takes the current row, so the row to go is made current first.
        QVERIFY(m_fx->dm().qrystop->locate(QStringLiteral("name"), QStringLiteral("未登记代理")));
        child<QPushButton>(w, "btndel")->click(); // at once, no question
        // Ends the modal loop; without it openStop() would not return.
        w->close();
    });
    const int boxes = int(m_fx->dialogs().messages().size());
    openStop();
    QCOMPARE(boxesBeforeDelete, boxes);
    QVERIFY(!windowRef<Tfrmstop>().get());
    // Three rows saved, one deleted.
    QCOMPARE(count("select count(*) from stopcompany where addr = '北京'"), 2);
    // Suspending twice gives two rows; the agent is suspended all the same.
    QCOMPARE(count("select count(*) from stopcompany where name = '顺丰' and memo = '欠款'"), 2);
    QVERIFY(ReferenceData::isSuspended(QStringLiteral("顺丰"), QStringLiteral("北京")));
    QVERIFY(!ReferenceData::isSuspended(QStringLiteral("未登记代理"), QStringLiteral("北京")));
    // A suspension holds for its branch only: the same agent is free in 上海.
    QVERIFY(!ReferenceData::isSuspended(QStringLiteral("顺丰"), QStringLiteral("上海")));
    // The list keeps the branch's statement for waybill entry.
    QVERIFY(m_fx->dm().qrystop->sql().contains(QStringLiteral("'北京'")));
}

void TestAgentSettings::suspensionFindIsExact_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    // Only the whole name counts, once the blanks are trimmed: 申 does not find 申通, and 圆通 is
    // suspended but in the other branch.
    QTest::newRow("exact, blanks trimmed") << " 申通 " << true;
    QTest::newRow("prefix") << "申" << false;
    QTest::newRow("other branch") << "圆通" << false;
}

void TestAgentSettings::suspensionFindIsExact()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    ReferenceData::suspendAgent(QStringLiteral("顺丰"), {}, QStringLiteral("北京"));
    ReferenceData::suspendAgent(QStringLiteral("申通"), {}, QStringLiteral("北京"));
    ReferenceData::suspendAgent(QStringLiteral("圆通"), {}, QStringLiteral("上海"));
    // Both are filled while the window is open and compared after it has closed, outside the
    // lambda.
    QString current;
    bool panelHidden = false;
    QTimer::singleShot(0, this, [&] {
        auto *w = windowRef<Tfrmstop>().get();
        // The list has no order of its own: a miss leaves the row where it was.
        m_fx->dm().qrystop->locate(QStringLiteral("name"), QStringLiteral("顺丰"));
        child<QPushButton>(w, "btnfind")->click();
        auto *box = child<QComboBox>(w, "cbbqry");
        box->setEditText(text);
        child<QPushButton>(w, "btnok")->click();
        current = m_fx->dm().qrystop->text(QStringLiteral("name"));
        panelHidden = child<FindPanel>(w, "pnl1")->isHidden();
        w->close();
    });
    openStop();
    QVERIFY(panelHidden);
    // The search starts on 顺丰, so a hit shows as a move to 申通 and a miss as no move at all.
    QCOMPARE(current, found ? QStringLiteral("申通") : QStringLiteral("顺丰"));
    QCOMPARE(m_fx->dialogs().texts().contains(QStringLiteral("没有找到相关记录！")), !found);
}

// Covers a refused and an accepted save of a new code. This window is a subwindow of the MDI area.
void TestAgentSettings::accountCodes()
{
    Tfrmcurscode *w = openCursCode(&m_fx->host());
    QVERIFY(w->subWindow());
    auto *save = w->page->button(MaintenanceController::Action::Save);
    w->page->button(MaintenanceController::Action::Add)->click();
    QCOMPARE(QApplication::focusWidget(), w->DBEdtcurscode);
    // Three blanks are not an empty string, so this reaches the trimming in the check.
    commit(w->DBEdtcurscode, QStringLiteral("   "));
    save->click();
    const auto refused = m_fx->dialogs().lastMessage();
    QCOMPARE(refused.text, QStringLiteral("客户代码及客户名称不能为空！"));
    QCOMPARE(refused.caption, QStringLiteral("提示"));
    QCOMPARE(refused.icon, Icon::Critical);

    // Blanks around the code are kept (only the check trims); no message on success.
    commit(w->DBEdtcurscode, QStringLiteral(" A01 "));
    commit(w->DBcbxconsigee, QStringLiteral("顺丰"));
    // Success is silent here, unlike with the special prices, so the number of boxes before and
    // after the save is compared.
    const int boxes = int(m_fx->dialogs().messages().size());
    save->click();
    QCOMPARE(int(m_fx->dialogs().messages().size()), boxes);
    QCOMPARE(Sql::scalar(db(), QStringLiteral("select code from curscode where addr = '北京'"))
                 .toString(),
             QStringLiteral(" A01 "));
    // The grid only shows: in-place edits would bypass these checks.
    QCOMPARE(w->page->grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// The second column is the number of 北京 rows left. Cancel has to act like No, not like Yes.
void TestAgentSettings::accountCodeDeleteOnlyOnYes_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("left");
    QTest::newRow("yes") << Answer::Yes << 0;
    QTest::newRow("no") << Answer::No << 1;
    QTest::newRow("cancel") << Answer::Cancel << 1;
}

void TestAgentSettings::accountCodeDeleteOnlyOnYes()
{
    QFETCH(Answer, answer);
    QFETCH(int, left);
    Sql::exec(db(), QStringLiteral(
                        "insert into curscode (code, curs, addr) values ('B2', '申通', '北京')"));
    Sql::exec(db(), QStringLiteral(
                        "insert into curscode (code, curs, addr) values ('C3', '圆通', '上海')"));
    Tfrmcurscode *w = openCursCode(&m_fx->host());
    QCOMPARE(m_fx->dm().smpcurscode->rowCount(), 1);
    // The click asks and takes the answer before it returns, so the answer must already be
    // waiting.
    m_fx->dialogs().queueAnswer(answer);
    w->page->button(MaintenanceController::Action::Delete)->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("您真地要删除当前记录吗？"));
    QCOMPARE(m_fx->dialogs().lastMessage().buttons, DialogService::Buttons::YesNoCancel);
    QCOMPARE(count("select count(*) from curscode where addr = '北京'"), left);
    // The 上海 code stays whatever the answer was.
    QCOMPARE(count("select count(*) from curscode where addr = '上海'"), 1);
}

// An error thrown inside Guard::run() must end in four things: a false result, no busy indicator,
// a dataset out of its edit, and a critical box with the error's text.
void TestAgentSettings::guardShowsErrorsAndHidesBusy()
{
    DataSet *ds = m_fx->dm().smpcurscode;
    ds->open(QStringLiteral("select * from curscode"));
    // Leaves the set with an unposted row, so that the return to Browse below proves something.
    ds->append();
    ds->setValue(QStringLiteral("code"), QStringLiteral("X"));
    const bool ok = Guard::run(
        nullptr,
        [] {
            // Goes out of scope as the exception leaves the lambda, which is what takes the
            // indicator away.
            BusyIndicator busy;
            QVERIFY(BusyIndicator::isShown());
            throw DbError(QStringLiteral("连接已断开"));
        },
        ds);
    QVERIFY(!ok);
    QVERIFY(!BusyIndicator::isShown());
    QCOMPARE(ds->state(), DataSet::Browse);
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("连接已断开"));
    QCOMPARE(m_fx->dialogs().lastMessage().icon, Icon::Critical);
}

// The class has Q_OBJECT in a .cpp file, so the generated .moc must be included below it or the
// program does not link.
QTEST_MAIN(TestAgentSettings)
#include "tst_agentsettings_db.moc"
