/*
 * Checks the rules for deleting, renaming and staffing the departments of a branch, first by
 * calling Departments::remove directly and then by clicking through the TDepart window. Each run
 * starts from the same rows: init builds the window fixture and inserts three departments and
 * three employees, and cleanup drops the fixture. The tests act through the window or the function
 * and then read the tables back with idOf and departmentOf, so a result is judged by what was
 * stored as well as by the dialog text. Dialogs are scripted through the fixture, which records
 * messages and supplies queued answers.
 */
#include "DataSet.h"
#include "Database.h"
#include "Departments.h"
#include "MaintenanceController.h"
#include "Sql.h"
#include "TDepart.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using Answer = DialogService::Answer;
using Icon = DialogService::Icon;
using Action = MaintenanceController::Action;

namespace
{

QSqlDatabase db()
{
    return Database::main();
}

// The values are bound in the order of the column list, so order goes before addr although the
// parameters come the other way round.
void addDepartment(const QString &name, const QString &addr, int order)
{
    Sql::exec(db(),
              QStringLiteral("insert into DepartInfo (DepName, Manager, Tel, OrderID, Addr) "
                             "values (?, '经理', '010-1', ?, ?)"),
              {name, order, addr});
}

// An empty name, whether "" or QString(), is bound as a null string, which stands for an employee
// in no department.
void addEmployee(const QString &name, const QString &department)
{
    Sql::exec(
        db(),
        QStringLiteral("insert into EmployInfo (EName, Department, Job) values (?, ?, '职员')"),
        {name, department.isEmpty() ? QVariant(QString()) : QVariant(department)});
}

// The tests use isValid() on the result to ask whether the row exists. Leaving out addr asks about
// 北京, the branch whose departments the window shows.
QVariant idOf(const QString &name, const QString &addr = QStringLiteral("北京"))
{
    return Sql::scalar(db(),
                       QStringLiteral("select ID from DepartInfo where DepName = ? and Addr = ?"),
                       {name, addr});
}

// An employee is tied to a department by its name, not its ID. A null column reads back as an
// empty string, so comparing with QString() checks that someone is in no department.
QString departmentOf(const QString &employee)
{
    return Sql::scalar(db(), QStringLiteral("select Department from EmployInfo where EName = ?"),
                       {employee})
        .toString();
}

// Enters text the way an input method does, which suits Chinese names and follows the field's
// editing path rather than setText(). Selecting everything first makes the committed string
// replace the old content instead of being inserted into it.
void commit(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(field, &event);
}

// The whole refusal for 配送部 as init fills it: the count 2 and both names come from the employees
// inserted there, so changing those rows means changing this text.
const QString kHeld = QStringLiteral(
    "部门“配送部”还有 2 "
    "名员工（司机甲、司机乙），不能删除。\n请先在右侧的员工列表中把他们调到其他部门。");

} // namespace

// The departments of a branch and the employees in them: a department that
// still holds employees keeps its name and is not deleted.
class TestDepartments : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // QTest pairs a test with its table by the _data suffix, so both must be renamed together.
    void removeRefusedWithEmployees_data();
    void removeRefusedWithEmployees();
    void deleteThroughWindow_data();
    void deleteThroughWindow();
    void joinLeaveAndRename();

private:
    // Set by init and released by cleanup, so every data row gets a fixture of its own.
    std::unique_ptr<WindowFixture> m_fx;
};

void TestDepartments::init()
{
    QUAVIK_WINDOW_FIXTURE(m_fx, QStringList{QStringLiteral("depart")});
    QVERIFY(m_fx->activateHost());
    addDepartment(QStringLiteral("配送部"), QStringLiteral("北京"), 1);
    addDepartment(QStringLiteral("客服部"), QStringLiteral("北京"), 2);
    addDepartment(QStringLiteral("财务部"), QStringLiteral("上海"), 1);
    // Two employees hold 配送部, while 客服部 stays empty and 郑强 belongs nowhere; the tests need one
    // case of each.
    addEmployee(QStringLiteral("司机甲"), QStringLiteral("配送部"));
    addEmployee(QStringLiteral("司机乙"), QStringLiteral("配送部"));
    addEmployee(QStringLiteral("郑强"), QString());
}

void TestDepartments::cleanup()
{
    m_fx.reset();
}

void TestDepartments::removeRefusedWithEmployees_data()
{
    QTest::addColumn<QString>("department");
    QTest::addColumn<bool>("otherBranchHasIt");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("no employees") << "客服部" << false << QString();
    QTest::newRow("employees") << "配送部" << false << kHeld;
    // Employees store just the department name, so with 配送部 also present in 上海 the name stays
    // valid for them and the 北京 row may go.
    QTest::newRow("employees, another branch has the name") << "配送部" << true << QString();
}

void TestDepartments::removeRefusedWithEmployees()
{
    QFETCH(QString, department);
    QFETCH(bool, otherBranchHasIt);
    QFETCH(QString, refusal);
    if (otherBranchHasIt)
        addDepartment(department, QStringLiteral("上海"), 5);
    // Read before the delete, since the ID can't be looked up once the row is gone.
    const QVariant id = idOf(department);
    QCOMPARE(Departments::remove(db(), id, QStringLiteral("北京")), refusal);
    // An empty refusal must mean the row is gone, and a text must mean it is still there.
    QCOMPARE(idOf(department).isValid(), !refusal.isEmpty());
    // The employees are never touched by a delete.
    QCOMPARE(departmentOf(QStringLiteral("司机甲")), QStringLiteral("配送部"));
    // Another branch's department is out of reach.
    QCOMPARE(Departments::remove(db(), idOf(QStringLiteral("财务部"), QStringLiteral("上海")),
                                 QStringLiteral("北京")),
             QString());
    // An empty return is not proof of a delete: for a department of another branch, remove gives
    // no text and leaves the row, so the row itself is checked.
    QVERIFY(idOf(QStringLiteral("财务部"), QStringLiteral("上海")).isValid());
}

void TestDepartments::deleteThroughWindow_data()
{
    QTest::addColumn<QString>("department");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("gone");
    // -1 means that no answer is queued, because the refusal comes without a question. The column
    // is an int to leave room for this value beside the Answer values.
    QTest::newRow("holds employees: refused, no question") << "配送部" << -1 << false;
    QTest::newRow("empty, answered No") << "客服部" << int(Answer::No) << false;
    QTest::newRow("empty, answered Yes") << "客服部" << int(Answer::Yes) << true;
}

void TestDepartments::deleteThroughWindow()
{
    QFETCH(QString, department);
    QFETCH(int, answer);
    QFETCH(bool, gone);
    TDepart *w = openDepart(&m_fx->host());
    QVERIFY(w);
    QCOMPARE(w->SmpDsDepart->rowCount(), 2); // the other branch's department is not shown
    QVERIFY(w->SmpDsDepart->locate(QStringLiteral("DepName"), department));
    // Queued before the click, because click() runs the delete handler, dialog included, before it
    // returns.
    if (answer >= 0)
        m_fx->dialogs().queueAnswer(Answer(answer));
    w->page->button(Action::Delete)->click();
    // One message covers each case: the refusal replaces the question, and a confirmed delete
    // reports nothing more.
    QCOMPARE(m_fx->dialogs().messages().size(), 1);
    const ScriptedDialogs::Message m = m_fx->dialogs().lastMessage();
    QCOMPARE(m.caption, QStringLiteral("部门管理"));
    if (answer < 0) {
        QCOMPARE(m.text, kHeld);
        QCOMPARE(m.icon, Icon::Warning);
    } else {
        QCOMPARE(m.text, QStringLiteral("真的要删除部门“%1”吗？").arg(department));
        QCOMPARE(m.icon, Icon::Question);
    }
    QCOMPARE(idOf(department).isValid(), !gone);
    QCOMPARE(w->SmpDsDepart->rowCount(), gone ? 1 : 2);
}

// Employees go into a department and out of it from the window; a department
// holding employees keeps its name, an empty one may be renamed.
void TestDepartments::joinLeaveAndRename()
{
    TDepart *w = openDepart(&m_fx->host());
    QVERIFY(w->SmpDsDepart->locate(QStringLiteral("DepName"), QStringLiteral("客服部")));
    QVERIFY(w->SmpDsEmploy->locate(QStringLiteral("EName"), QStringLiteral("郑强")));
    // Join works on the current row of both data sets, so the two locate calls above choose who
    // goes where.
    w->bsSkinSpbtnJoin->click();
    QCOMPARE(departmentOf(QStringLiteral("郑强")), QStringLiteral("客服部"));
    // The employee list must show the new department and still stand on 郑强 after the join.
    QCOMPARE(w->SmpDsEmploy->value(QStringLiteral("EName")).toString(), QStringLiteral("郑强"));
    QCOMPARE(w->SmpDsEmploy->value(QStringLiteral("Department")).toString(),
             QStringLiteral("客服部"));

    commit(w->DBEdtDepName, QStringLiteral("客户部"));
    w->page->button(Action::Save)->click();
    QVERIFY2(m_fx->dialogs().lastMessage().text.startsWith(
                 QStringLiteral("部门“客服部”还有 1 名员工，不能改名。")),
             qPrintable(m_fx->dialogs().lastMessage().text));
    QVERIFY(idOf(QStringLiteral("客服部")).isValid());
    QVERIFY(!idOf(QStringLiteral("客户部")).isValid());
    // Drops the refused name, so that the next steps work with 客服部 again.
    w->page->button(Action::Cancel)->click();

    // Taking out someone of another department is refused.
    QVERIFY(w->SmpDsEmploy->locate(QStringLiteral("EName"), QStringLiteral("司机甲")));
    w->bsSkinSpbtnLeave->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("该员工不在部门“客服部”中！"));
    QCOMPARE(departmentOf(QStringLiteral("司机甲")), QStringLiteral("配送部"));

    // With 郑强 taken out, 客服部 is empty, and the same rename that was refused above now goes
    // through.
    QVERIFY(w->SmpDsEmploy->locate(QStringLiteral("EName"), QStringLiteral("郑强")));
    w->bsSkinSpbtnLeave->click();
    QCOMPARE(departmentOf(QStringLiteral("郑强")), QString());
    QVERIFY(w->SmpDsDepart->locate(QStringLiteral("DepName"), QStringLiteral("客服部")));
    commit(w->DBEdtDepName, QStringLiteral("客户部"));
    w->page->button(Action::Save)->click();
    QVERIFY(idOf(QStringLiteral("客户部")).isValid());
    QVERIFY(!idOf(QStringLiteral("客服部")).isValid());

    // A second department of one name in the branch is refused before it is written.
    w->page->button(Action::Add)->click();
    commit(w->DBEdtDepName, QStringLiteral("配送部"));
    w->page->button(Action::Save)->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("部门“配送部”已存在！"));
    // Still two: 配送部 and the renamed 客户部. The 上海 department is outside the count.
    QCOMPARE(
        Sql::scalar(db(), QStringLiteral("select count(*) from DepartInfo where Addr = '北京'"))
            .toInt(),
        2);
    w->page->button(Action::Cancel)->click();

    // A new department gets the user's branch.
    w->page->button(Action::Add)->click();
    commit(w->DBEdtDepName, QStringLiteral("仓储部"));
    w->page->button(Action::Save)->click();
    // Just the name was typed, and idOf looks in 北京, so a valid ID shows that the branch was
    // filled in on saving.
    QVERIFY(idOf(QStringLiteral("仓储部")).isValid());
}

// The test class is declared in a .cpp file, so its .moc file has to be included here, after the
// class.
QTEST_MAIN(TestDepartments)
#include "tst_departments_db.moc"
