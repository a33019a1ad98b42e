/*
 * Drives the reference-data window through its real controls and checks the outcome in three
 * places: the controls, the datasets behind them and the database itself. Before a test runs,
 * init() builds a fixture, inserts a small set of rows for the branches 北京 and 上海 and opens the
 * window, so expected counts and names trace back to those rows. Dialogs go through the fixture,
 * where tests queue answers in advance and read back the messages. The helpers simulate typing,
 * pasting and button clicks, and SQL run beside the window plays the part of another user or
 * proves what was stored.
 */
#include "DataSet.h"
#include "Database.h"
#include "DmQuavik.h"
#include "FieldBinder.h"
#include "FindPanel.h"
#include "Fixtures.h"
#include "ProjectGrid.h"
#include "Sql.h"
#include "StateLabel.h"
#include "TUsefulData.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

using Answer = DialogService::Answer;
using Page = ReferenceData::Page;

namespace
{

QSqlDatabase db()
{
    return Database::main();
}

// Reads straight from the database, not through a DataSet, so a value that is still pending in an
// edit cannot pass for a stored one.
QVariant cell(const QString &sql, const QVariantList &params = {})
{
    return Sql::scalar(db(), sql, params);
}

// The fixed columns serve as expected values later: the price 5 is read back in
// ratesReadTheSameOnEveryBackend(), and the remark 原注 is what another desk overwrites while the
// window has the row loaded. The rate is passed as text, so no binary floating-point value comes
// between the literal and the column.
void addDestination(const QString &name, int order, const QString &rate, const QString &addr)
{
    Sql::exec(db(),
              QStringLiteral("insert into DeliverMode (DeliverName, DeliverType, OrderID, "
                             "Percentage, LowestPrice, Remark, Addr) values (?, '送货', ?, ?, 5, "
                             "'原注', ?)"),
              {name, order, rate, addr});
}

// The principal is what clerkFilterSurvivesRefresh() filters on, and addr decides whether the
// agent is listed for the branch.
void addAgent(const QString &company, const QString &principal, const QString &addr)
{
    Sql::exec(db(),
              QStringLiteral("insert into ConsignInfo (Company, Principal, Addr) values (?, ?, ?)"),
              {company, principal, addr});
}

// Types into a bound line edit as the user would (the key filter applies).
void type(QLineEdit *edit, const QString &text)
{
    // The selection makes the new text replace the old content instead of being inserted into it.
    // Empty text sends no key at all, so it would leave the field as it was; clear the edit
    // directly for that.
    edit->setFocus();
    edit->selectAll();
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        QTest::keyClicks(edit, text);
        return;
    }
    // Chinese arrives through the input method, as committed text.
    QInputMethodEvent event;
    // A commit string replaces the selected text, so both paths of this helper end with just the
    // given text in the field.
    event.setCommitString(text);
    QApplication::sendEvent(edit, &event);
}

// Puts text into a field past its key filter, as a paste or a program would.
void paste(QLineEdit *edit, const QString &text)
{
    // setText() emits textChanged but not textEdited, the signal Qt keeps for changes made by the
    // user. It is emitted by hand so that the change counts as the user's own.
    edit->setText(text);
    emit edit->textEdited(text);
}

} // namespace

// The reference-data window, and through it the window kit: bound fields,
// the maintenance controller, the state label and the find panel.
class TestUsefulData : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function and, for data-driven ones,
    // around each data row. Every row therefore gets its own fixture, its own inserts and its own
    // window, and no test may rely on what another left behind.
    void init();
    void cleanup();

    void boundFieldsFollowTheRowAndPostOnlyTheTypedColumn();
    void cancelRestoresTheShownText();
    void pendingChangeQuestion_data();
    void pendingChangeQuestion();
    void requiredNameMessages_data();
    void requiredNameMessages();
    void branchOfNewAndEditedRows();
    void otherBranchesAreNeitherShownNorFound();
    void findByPrefix();
    void deleteOfEmployeeNeedsTheRight();
    void numbersAreCheckedBeforeThePost_data();
    void numbersAreCheckedBeforeThePost();
    void ratesReadTheSameOnEveryBackend();
    void clerkFilterSurvivesRefresh();
    void companyPageFollowsItsRight();

private:
    TUsefulData *open();
    // Looks a control up by its object name. A missing one is logged by name first, because
    // callers use the result at once and the log line then tells which name was wrong.
    template <class T> T *child(const QString &name) const
    {
        T *w = m_window->findChild<T *>(name);
        if (!w)
            qWarning("no control %s", qPrintable(name));
        return w;
    }
    // QPushButton::click() sends no mouse event, does nothing on a disabled button and does not
    // move the focus. Focus checks after a click therefore show where the window's code put it.
    void click(const QString &button) { child<QPushButton>(button)->click(); }

    std::unique_ptr<WindowFixture> m_fx;
    // Plain pointer that deletes nothing. After a test closes the window it must not be used until
    // open() has assigned a new one.
    TUsefulData *m_window = nullptr;
};

void TestUsefulData::init()
{
    // ArrivedInfo is also the UserPower column that companyPageFollowsItsRight() later sets to 0
    // to lose the company page.
    QUAVIK_WINDOW_FIXTURE(m_fx, QStringList{QStringLiteral("ArrivedInfo")});
    // Two destinations and three agents lie in 北京, one of each in 上海. The 上海 rows copy an order
    // number and a principal of the 北京 ones, so a query that forgot the branch would give a wrong
    // count or row.
    addDestination(QStringLiteral("本市"), 1, QStringLiteral("0.28"), QStringLiteral("北京"));
    addDestination(QStringLiteral("郊县"), 2, QStringLiteral("10"), QStringLiteral("北京"));
    addDestination(QStringLiteral("外埠"), 1, QStringLiteral("3"), QStringLiteral("上海"));
    addAgent(QStringLiteral("顺丰北京"), QStringLiteral("王五"), QStringLiteral("北京"));
    addAgent(QStringLiteral("顺达"), QStringLiteral("赵六"), QStringLiteral("北京"));
    addAgent(QStringLiteral("申通"), QStringLiteral("王五"), QStringLiteral("北京"));
    addAgent(QStringLiteral("顺丰上海"), QStringLiteral("王五"), QStringLiteral("上海"));
    Sql::exec(db(), QStringLiteral(
                        "insert into EmployInfo (EName, Department) values ('张三', '配送部')"));
    QVERIFY(m_fx->activateHost());
    m_window = open();
}

void TestUsefulData::cleanup()
{
    // The pointer is dropped before the fixture goes, so it never outlives the host that the
    // window was opened on.
    m_window = nullptr;
    m_fx.reset();
}

TUsefulData *TestUsefulData::open()
{
    TUsefulData *w = openUsefulData(&m_fx->host());
    // The returned page is not needed; the call is made for its effect, before a test looks up a
    // control by name.
    w->page(Page::Destinations); // built
    return w;
}

// Walks two rows to see the fields follow, then saves one changed column. The remark is updated
// behind the dataset's back after the row was loaded: a post that wrote all columns would put 原注
// back over 他人.
void TestUsefulData::boundFieldsFollowTheRowAndPostOnlyTheTypedColumn()
{
    auto *name = child<QLineEdit>("DBEdtName_D");
    auto *rate = child<QLineEdit>("DBEdtPercentage_D");
    DataSet *ds = m_fx->dm().SmpDsDeliverMode;
    QCOMPARE(ds->rowCount(), 2);
    QCOMPARE(name->text(), QStringLiteral("本市"));
    ds->next();
    QCOMPARE(name->text(), QStringLiteral("郊县"));
    QCOMPARE(rate->text(), QStringLiteral("10"));
    ds->prior();
    QCOMPARE(name->text(), QStringLiteral("本市"));

    // Another desk changes the remark meanwhile; the post writes only the rate.
    Sql::exec(db(),
              QStringLiteral("update DeliverMode set Remark = '他人' where DeliverName = '本市'"));
    type(rate, QStringLiteral("1.5"));
    QCOMPARE(ds->state(), DataSet::Edit);
    QCOMPARE(child<StateLabel>("LaState_D")->text(), QStringLiteral("编辑状态"));
    click("bsSkinSpbtnSave_D");
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("保存成功！"));
    QCOMPARE(ds->state(), DataSet::Browse);
    QCOMPARE(child<StateLabel>("LaState_D")->text(), QStringLiteral("浏览。。"));
    QCOMPARE(cell("select Remark from DeliverMode where DeliverName = '本市'").toString(),
             QStringLiteral("他人"));
    // Compared through Decimal, since the backends may return the same number in different forms.
    QCOMPARE(
        Decimal::fromVariant(cell("select Percentage from DeliverMode where DeliverName = '本市'"))
            .toString(),
        QStringLiteral("1.5"));
}

void TestUsefulData::cancelRestoresTheShownText()
{
    auto *name = child<QLineEdit>("DBEdtName_D");
    type(name, QStringLiteral("改过"));
    QCOMPARE(m_fx->dm().SmpDsDeliverMode->state(), DataSet::Edit);
    click("bsSkinSpbtnCancel_D");
    QCOMPARE(name->text(), QStringLiteral("本市"));
    QCOMPARE(m_fx->dm().SmpDsDeliverMode->state(), DataSet::Browse);
    QCOMPARE(cell("select count(*) from DeliverMode where DeliverName = '改过'").toInt(), 0);
}

// The three answers to the save question. "stored" is the database name after the click on Add,
// and "appended" tells whether Add went on to a new, empty row.
void TestUsefulData::pendingChangeQuestion_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("stored"); // the name in the database afterwards
    QTest::addColumn<bool>("appended");
    QTest::newRow("yes saves, then adds") << Answer::Yes << "改过" << true;
    QTest::newRow("no discards, then adds") << Answer::No << "本市" << true;
    QTest::newRow("cancel keeps the edit") << Answer::Cancel << "本市" << false;
}

void TestUsefulData::pendingChangeQuestion()
{
    QFETCH(Answer, answer);
    QFETCH(QString, stored);
    QFETCH(bool, appended);
    m_window->bsSkinPageControl->setCurrentIndex(int(Page::Destinations));
    // Widget focus is settled only in a shown window, so tests that check focusWidget() show the
    // form first.
    m_window->showForm();
    auto *name = child<QLineEdit>("DBEdtName_D");
    DataSet *ds = m_fx->dm().SmpDsDeliverMode;
    type(name, QStringLiteral("改过"));
    // Answers are queued before the click because the question comes up while the click is being
    // handled. The first goes to the save question; Ok stands ready for a box that may follow it,
    // which is also why the checks read the first message and not the last.
    m_fx->dialogs().queueAnswers({answer, Answer::Ok});
    click("bsSkinSpbtnAdd_D");
    const auto &boxes = m_fx->dialogs().messages();
    QVERIFY(!boxes.isEmpty());
    QCOMPARE(boxes.first().text, QStringLiteral("数据已经修改！是否保存？"));
    QCOMPARE(boxes.first().buttons, DialogService::Buttons::YesNoCancel);
    QCOMPARE(boxes.first().icon, DialogService::Icon::Question);
    // The row is found by order number and branch because its name is what may have changed. The
    // order number alone would not do: 外埠 in 上海 also has 1.
    QCOMPARE(
        cell("select DeliverName from DeliverMode where OrderID = 1 and Addr = '北京'").toString(),
        stored);
    QCOMPARE(ds->state(), appended ? DataSet::Insert : DataSet::Edit);
    QCOMPARE(name->text(), appended ? QString() : QStringLiteral("改过"));
    QCOMPARE(QApplication::focusWidget(), name);
}

void TestUsefulData::requiredNameMessages_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("message");
    QTest::newRow("agents") << int(Page::Agents) << "_C"
                            << "请输入 代理名称 ！";
    QTest::newRow("carriers") << int(Page::Carriers) << "_T"
                              << "请输入 名称 ！";
    // This message has no space after 请输入, unlike the other rows. The comparison is exact, so keep
    // the difference.
    QTest::newRow("transfer agents") << int(Page::TransferAgents) << "_G"
                                     << "请输入名称 ！";
    QTest::newRow("employees") << int(Page::Employees) << "_E"
                               << "请输入 员工名称 ！";
    QTest::newRow("destinations") << int(Page::Destinations) << "_D"
                                  << "请输入 名称 ！";
    QTest::newRow("company") << int(Page::CompanyInfo) << "_A"
                             << "请输入 标题 ！";
}

// Runs Add, Save and Cancel on each page with the name left empty. The control names differ only
// in the page's suffix, so "_C" gives bsSkinSpbtnAdd_C, bsSkinSpbtnSave_C and DBEdtName_C.
void TestUsefulData::requiredNameMessages()
{
    QFETCH(int, page);
    QFETCH(QString, suffix);
    QFETCH(QString, message);
    m_window->bsSkinPageControl->setCurrentIndex(page);
    m_window->showForm();
    MaintenancePage *p = m_window->page(Page(page));
    // Taken before Add, to show at the end that Cancel removes the pending row again.
    const int before = p->dataSet()->rowCount();
    click("bsSkinSpbtnAdd" + suffix);
    QCOMPARE(p->dataSet()->state(), DataSet::Insert);
    click("bsSkinSpbtnSave" + suffix);
    QCOMPARE(m_fx->dialogs().lastMessage().text, message);
    QCOMPARE(m_fx->dialogs().lastMessage().caption, DialogService::applicationTitle());
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>("DBEdtName" + suffix));
    QCOMPARE(p->dataSet()->state(), DataSet::Insert); // still pending, nothing written
    click("bsSkinSpbtnCancel" + suffix);
    QCOMPARE(p->dataSet()->rowCount(), before);
}

void TestUsefulData::branchOfNewAndEditedRows()
{
    // Rows of another branch read through the list keep their branch when edited.
    DataSet *ds = m_fx->dm().SmpDsDeliverMode;
    // No branch is typed in, so the 北京 found in the saved row was filled in by the program.
    click("bsSkinSpbtnAdd_D");
    type(child<QLineEdit>("DBEdtName_D"), QStringLiteral("新线"));
    click("bsSkinSpbtnSave_D");
    QCOMPARE(cell("select Addr from DeliverMode where DeliverName = '新线'").toString(),
             QStringLiteral("北京"));

    // The window's own list leaves out 上海 rows, so the dataset is reopened with a query of the
    // test's own. It yields one row, 外埠, which is thus the current row that gets renamed.
    ds->close();
    ds->open(QStringLiteral("select * from DeliverMode where Addr = '上海'"));
    type(child<QLineEdit>("DBEdtName_D"), QStringLiteral("外埠二"));
    click("bsSkinSpbtnSave_D");
    QCOMPARE(cell("select Addr from DeliverMode where DeliverName = '外埠二'").toString(),
             QStringLiteral("上海"));

    // Employees belong to no branch.
    click("bsSkinSpbtnAdd_E");
    type(child<QLineEdit>("DBEdtName_E"), QStringLiteral("李四"));
    click("bsSkinSpbtnSave_E");
    // A negative index means that the dataset has no such column. The count of 2 is 张三 from init()
    // plus the new 李四.
    QVERIFY(m_fx->dm().SmpDsEmployInfo->fieldIndex(QStringLiteral("Addr")) < 0);
    QCOMPARE(cell("select count(*) from EmployInfo").toInt(), 2);
}

void TestUsefulData::otherBranchesAreNeitherShownNorFound()
{
    DataSet *agents = m_fx->dm().SmpDsConsignInfo;
    QCOMPARE(agents->rowCount(), 3);
    QVERIFY(!agents->locate(QStringLiteral("Company"), QStringLiteral("顺丰上海")));
    click("bsSkinSpbtnFind_C");
    auto *box = child<QLineEdit>("EdtName_C");
    // isVisibleTo() looks at the parents below m_window, so the answer does not depend on the
    // window itself being on screen.
    QVERIFY(child<FindPanel>("bsSkinPa_C")->isVisibleTo(m_window));
    // Of the inserted agents, 顺丰上海 alone begins with this text, so a hit here could come only from
    // the other branch.
    box->setText(QStringLiteral("顺丰上"));
    click("bsSkinSpbtnOk_C");
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("找不到匹配信息！"));
    QCOMPARE(agents->text(QStringLiteral("Company")), QStringLiteral("申通")); // unmoved
}

// Covers an empty search, a hit by the Return key, and a miss. A hit empties the box and hides the
// panel, while a miss leaves the panel open for another try.
void TestUsefulData::findByPrefix()
{
    DataSet *agents = m_fx->dm().SmpDsConsignInfo;
    auto *panel = child<FindPanel>("bsSkinPa_C");
    auto *box = child<QLineEdit>("EdtName_C");
    m_window->showForm();
    click("bsSkinSpbtnFind_C");
    click("bsSkinSpbtnOk_C");
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("请填写名称信息！"));
    QCOMPARE(QApplication::focusWidget(), box);

    // The first of several agents beginning with the text, in the list's order.
    box->setText(QStringLiteral("顺"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(agents->text(QStringLiteral("Company")), QStringLiteral("顺丰北京"));
    QVERIFY(box->text().isEmpty());
    QVERIFY(panel->isHidden());

    // Case-sensitive: a lower-case prefix does not match.
    Sql::exec(db(),
              QStringLiteral("insert into ConsignInfo (Company, Addr) values ('Yunda', '北京')"));
    // The row was inserted directly into the database, so the list does not hold it until it is
    // refreshed. Find is then clicked again because the earlier hit closed the panel.
    click("bsSkinSpbtnRefresh_C");
    click("bsSkinSpbtnFind_C");
    box->setText(QStringLiteral("yun"));
    click("bsSkinSpbtnOk_C");
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("找不到匹配信息！"));
    QVERIFY(!panel->isHidden());
    box->setText(QStringLiteral("Yun"));
    click("bsSkinSpbtnOk_C");
    QCOMPARE(agents->text(QStringLiteral("Company")), QStringLiteral("Yunda"));
}

// Without the right the click is refused and the row stays. The right is then granted in the
// database while the window stays open, and the next click already asks for confirmation, so it
// does not depend on reopening the window.
void TestUsefulData::deleteOfEmployeeNeedsTheRight()
{
    click("bsSkinSpbtnDelete_E");
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("你好！你还没有开通这个权限！"));
    QCOMPARE(cell("select count(*) from EmployInfo").toInt(), 1);

    // With the right, only Yes deletes.
    Sql::exec(db(), QStringLiteral("update UserPower set DeleteEmployInfo = 1 where NumID = ?"),
              {m_fx->user().UserID});
    m_fx->dialogs().queueAnswer(Answer::No);
    click("bsSkinSpbtnDelete_E");
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("真的要删除这条记录吗？"));
    QCOMPARE(cell("select count(*) from EmployInfo").toInt(), 1);
    m_fx->dialogs().queueAnswer(Answer::Yes);
    click("bsSkinSpbtnDelete_E");
    QCOMPARE(cell("select count(*) from EmployInfo").toInt(), 0);
}

// "text" is pasted past the key filter to reach the check on saving, while "typed" tests the
// filter itself. From the keys a1.2.3 a rate drops the letter and the second point and stops at
// three characters, giving 1.2. The lowest price has room for the 3 and gives 1.23. The order
// takes digits only and gives 123.
void TestUsefulData::numbersAreCheckedBeforeThePost_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("typed"); // what the keys "a1.2.3" leave in the field
    QTest::newRow("two points") << "DBEdtPercentage_D"
                                << "1.2.3"
                                << "费率必须填写数字！"
                                << "1.2";
    QTest::newRow("letters") << "DBEdtPercentage_D"
                             << "abc"
                             << "费率必须填写数字！"
                             << "1.2";
    QTest::newRow("too many places") << "DBEdtPercentage_D"
                                     << "1.234"
                                     << "费率最多2位小数！"
                                     << "1.2";
    QTest::newRow("too large") << "DBEdtPercentage_D"
                               << "1000"
                               << "费率的数值太大！"
                               << "1.2";
    QTest::newRow("order not whole") << "DBEdtOrderID_D"
                                     << "1.5"
                                     << "次序必须填写整数！"
                                     << "123";
    QTest::newRow("minimum") << "DBEdtLowestPrice_D"
                             << "五元"
                             << "最低票必须填写数字！"
                             << "1.23";
}

void TestUsefulData::numbersAreCheckedBeforeThePost()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, typed);
    m_window->showForm();
    auto *edit = child<QLineEdit>(field);
    // Typed keys could not produce these texts, so they are put in directly.
    paste(edit, text);
    click("bsSkinSpbtnSave_D");
    QCOMPARE(m_fx->dialogs().lastMessage().text, message);
    QCOMPARE(QApplication::focusWidget(), edit);
    // The edit stays open for correction, and the stored order and rate are still those from
    // init(), whichever field was wrong.
    QCOMPARE(m_fx->dm().SmpDsDeliverMode->state(), DataSet::Edit);
    QCOMPARE(cell("select OrderID from DeliverMode where DeliverName = '本市'").toInt(), 1);
    QCOMPARE(
        Decimal::fromVariant(cell("select Percentage from DeliverMode where DeliverName = '本市'"))
            .toString(),
        QStringLiteral("0.28"));

    // The key filter lets only what a number field takes through.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("a1.2.3"));
    QCOMPARE(edit->text(), typed);
}

// Reads the same values through the fields and through the dataset, so formatting done in just one
// of the two places would show up as a difference.
void TestUsefulData::ratesReadTheSameOnEveryBackend()
{
    // Decimal columns come back as "10.00" from one backend and 10 from the
    // other; the fields show the same text on both.
    QCOMPARE(child<QLineEdit>("DBEdtPercentage_D")->text(), QStringLiteral("0.28"));
    QCOMPARE(child<QLineEdit>("DBEdtLowestPrice_D")->text(), QStringLiteral("5"));
    m_fx->dm().SmpDsDeliverMode->next();
    QCOMPARE(child<QLineEdit>("DBEdtPercentage_D")->text(), QStringLiteral("10"));
    // The dataset's own text, which the lists of other windows read, agrees.
    QCOMPARE(m_fx->dm().SmpDsDeliverMode->text(QStringLiteral("Percentage")), QStringLiteral("10"));
    QCOMPARE(m_fx->dm().SmpDsDeliverMode->text(QStringLiteral("LowestPrice")), QStringLiteral("5"));
    // At most three characters typed into a rate.
    auto *rate = child<QLineEdit>("DBEdtPercentage_D");
    // The limit applies to keys, not to pasted text: 1.234 gets into this field in
    // numbersAreCheckedBeforeThePost() and is stopped on saving.
    rate->clear();
    QTest::keyClicks(rate, QStringLiteral("12345"));
    QCOMPARE(rate->text(), QStringLiteral("123"));
}

void TestUsefulData::clerkFilterSurvivesRefresh()
{
    DataSet *agents = m_fx->dm().SmpDsConsignInfo;
    click("bsSkinSpbtnQuery");
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("负责人为空不能执行查询！"));
    QCOMPARE(m_fx->dialogs().lastMessage().icon, DialogService::Icon::Warning);
    // The spaces around the name must not count in the search. Three agents have 王五 as principal,
    // but 顺丰上海 belongs to the other branch, so two remain.
    m_window->edtman->setText(QStringLiteral(" 王五 "));
    click("bsSkinSpbtnQuery");
    QCOMPARE(agents->rowCount(), 2);
    click("bsSkinSpbtnRefresh_C");
    QCOMPARE(agents->rowCount(), 2);
    QCOMPARE(agents->text(QStringLiteral("Company")), QStringLiteral("申通"));
    // Opening the window again brings the whole list back.
    m_window->close();
    // Waits with the event loop running until the closed window is no longer registered, so that
    // open() is called only after the old one has gone. The agents pointer stays usable
    // throughout, as the dataset belongs to the data module and not to the window.
    QTRY_VERIFY(!windowRef<TUsefulData>().get());
    m_window = open();
    QCOMPARE(agents->rowCount(), 3);
}

// Checks the company page with its right and then without it. The right is withdrawn between
// closing and reopening, so the new window has to find it missing when it opens.
void TestUsefulData::companyPageFollowsItsRight()
{
    QVERIFY(m_window->bsSkinPageControl->isTabEnabled(int(Page::CompanyInfo)));
    // Opening the lists is their first state change.
    QCOMPARE(child<StateLabel>("LaState_C")->text(), QStringLiteral("浏览。。"));
    // The company texts are edited and saved with the branch.
    click("bsSkinSpbtnAdd_A");
    type(child<QLineEdit>("DBEdtName_A"), QStringLiteral("示范货运"));
    click("bsSkinSpbtnSave_A");
    QCOMPARE(cell("select Addr from ArrivedInfo where TitleText = '示范货运'").toString(),
             QStringLiteral("北京"));
    m_window->close();
    QTRY_VERIFY(!windowRef<TUsefulData>().get());
    // Closing the window closes the destinations but leaves the company texts open.
    QVERIFY(m_fx->dm().SmpDsArrivedInfo->isOpen());
    QVERIFY(!m_fx->dm().SmpDsDeliverMode->isOpen());

    Sql::exec(db(), QStringLiteral("update UserPower set ArrivedInfo = 0 where NumID = ?"),
              {m_fx->user().UserID});
    m_window = open();
    QVERIFY(!m_window->bsSkinPageControl->isTabEnabled(int(Page::CompanyInfo)));
}

// Supplies main() with the application object that the widgets need. The moc file is included
// after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestUsefulData)
#include "tst_usefuldata_db.moc"
