/*
 * Drives the user and rights windows against the test database and checks both what the clerk is
 * shown and what UserInfo and UserPower hold afterwards. Before each test init() builds a fixture
 * and adds two branches and three users beside the fixture's own user, tester. A test opens a
 * window, moves the dataset it shares with f->dm() to a row, edits through the dataset or the
 * widgets, and saves by the page's controller or buttons. Results are read back by SQL or by a
 * login attempt. An answer to a question has to be queued before the click that raises it.
 */
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "DmQuavik.h"
#include "Fixtures.h"
#include "Password.h"
#include "Public.h"
#include "Sql.h"
#include "TPowerSetting.h"
#include "TUserManage.h"
#include "TestSupport.h"
#include "UserAccounts.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using Answer = DialogService::Answer;

namespace
{

// Fetched anew on every call, so no handle is kept from one test's fixture to the next.
QSqlDatabase db()
{
    return Database::main();
}

// toInt() turns a null or non-numeric result into 0, so this suits count(*) queries, which return
// one row whatever they match.
int count(const QString &sql, const QVariantList &params = {})
{
    return Sql::scalar(db(), sql, params).toInt();
}

// The texts in list order. Comparing the whole list also catches a surplus entry or a changed
// order, which a search for one name would miss.
QStringList items(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// One field of every row, top to bottom, read by row number and not by moving the current row. The
// result keeps the dataset's order, so comparisons with it check the sorting as well.
QStringList column(DataSet *ds, const QString &field)
{
    QStringList out;
    for (int r = 0; r < ds->rowCount(); ++r)
        out << ds->value(r, ds->fieldIndex(field)).toString();
    return out;
}

} // namespace

// Users and rights: who sees and may write which users, the password kept as
// a hash only, and the rights row that goes with each user.
class TestUserManage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and for a function with
    // a _data partner around each of its data rows. No row therefore sees what an earlier one
    // stored.
    void init();
    void cleanup();

    void branchUserSeesOwnBranchBelowSuper();
    void superSeesEveryBranch();
    void limitsHoldInTheDatabase_data();
    void limitsHoldInTheDatabase();
    void newUserPasswordIsStoredAsHash();
    void passwordChangesOnlyWhenTyped();
    void incompleteOrBadUserIsRefused_data();
    void incompleteOrBadUserIsRefused();
    void duplicateLoginIsRefused();
    void deletingUserRemovesRights();
    void findExactOrPrefix();
    void rightsWindowShowsBranchAndSavesRights();

private:
    // The fixture of the running test: host window, data module, scripted dialogs and the
    // logged-in user. It is null between tests.
    std::unique_ptr<WindowFixture> f;
    // NumIDs of the users added by init(), set again for each test because the rows are inserted
    // anew.
    int superId = 0;
    int otherBranchId = 0;
    int colleagueId = 0;
};

void TestUserManage::init()
{
    QUAVIK_WINDOW_FIXTURE(
        f, QStringList{QStringLiteral("UserManage"), QStringLiteral("PowerSetting")});
    Sql::exec(db(), QStringLiteral("insert into depart (depname) values ('北京')"));
    Sql::exec(db(), QStringLiteral("insert into depart (depname) values ('上海')"));
    // The three users differ from tester in one respect at a time. boss is in the same branch but
    // Super, sh has another branch, and mate is an ordinary colleague. A refusal can so be traced
    // to the level or to the branch.
    superId = Fixtures::addUser(QStringLiteral("boss"), QStringLiteral("老板"),
                                QStringLiteral("北京"), {}, QStringLiteral("Super"));
    otherBranchId =
        Fixtures::addUser(QStringLiteral("sh"), QStringLiteral("上海员"), QStringLiteral("上海"));
    colleagueId =
        Fixtures::addUser(QStringLiteral("mate"), QStringLiteral("张三丰"), QStringLiteral("北京"));
}

// Drops the fixture here and not at the next init(), so that the windows and the data module are
// gone before the following test builds its own.
void TestUserManage::cleanup()
{
    f.reset();
}

// What tester, a user of 北京 below Super, gets on opening the window: the rows, the two choice
// lists and the fields of the dataset.
void TestUserManage::branchUserSeesOwnBranchBelowSuper()
{
    TUserManage *w = openUserManage(&f->host());
    QVERIFY(w);
    DataSet *ds = f->dm().SmpDsUserInfo;
    QVERIFY2(f->dialogs().messages().isEmpty(),
             qPrintable(f->dialogs().texts().join(QLatin1Char('|'))));
    // boss is listed although he is Super: a branch user sees that row but may not change it, as
    // limitsHoldInTheDatabase() shows. sh of 上海 is missing.
    QCOMPARE(
        column(ds, QStringLiteral("LoginName")),
        QStringList({QStringLiteral("tester"), QStringLiteral("boss"), QStringLiteral("mate")}));
    // Neither list offers what the database would refuse from this user: another branch or the
    // level Super.
    QCOMPARE(items(w->DBCbxAddr), QStringList{QStringLiteral("北京")});
    QVERIFY(!items(w->DBCbxUserLevel).contains(QStringLiteral("Super")));
    QVERIFY(items(w->DBCbxUserLevel).contains(QStringLiteral("Users")));
    // The password never reaches the window.
    QCOMPARE(ds->fieldIndex(QStringLiteral("Pw")), -1);
    // A counter-check for the line above. fieldIndex() gives -1 for a missing field, so a dataset
    // without fields would pass that line too; finding NumID shows that the fields are there.
    QVERIFY(ds->fieldIndex(QStringLiteral("NumID")) >= 0);
    QVERIFY(w->DBEdtPw->text().isEmpty());
}

void TestUserManage::superSeesEveryBranch()
{
    // Set before the window opens, because the rows and both lists are checked as the opening left
    // them.
    f->user().UserLevel = QStringLiteral("Super");
    TUserManage *w = openUserManage(&f->host());
    QVERIFY(w);
    // tester, boss, sh and mate: 4 rows, where a branch user gets 3.
    QCOMPARE(f->dm().SmpDsUserInfo->rowCount(), 4);
    QCOMPARE(items(w->DBCbxAddr), QStringList({QStringLiteral("北京"), QStringLiteral("上海")}));
    QVERIFY(items(w->DBCbxUserLevel).contains(QStringLiteral("Super")));
    // A Super user may edit another branch's user.
    DataSet *ds = f->dm().SmpDsUserInfo;
    QVERIFY(ds->locate(QStringLiteral("NumID"), otherBranchId));
    ds->setValue(QStringLiteral("Job"), QStringLiteral("经理"));
    ds->post();
    // Read by SQL and not from the dataset, which could show the edit without its having been
    // stored.
    QCOMPARE(Sql::scalar(db(), QStringLiteral("select Job from UserInfo where NumID = ?"),
                         {otherBranchId})
                 .toString(),
             QStringLiteral("经理"));
}

// Straight through the dataset, past whatever the window's lists offer.
void TestUserManage::limitsHoldInTheDatabase_data()
{
    // The text picks a branch in limitsHoldInTheDatabase(). The two add cases share its last
    // branch, which also takes any text it does not know.
    QTest::addColumn<QString>("action");
    QTest::newRow("edit a Super user") << "editSuper";
    QTest::newRow("delete a Super user") << "deleteSuper";
    QTest::newRow("move a colleague to another branch") << "moveColleague";
    QTest::newRow("raise a colleague to Super") << "raiseColleague";
    QTest::newRow("add a user of another branch") << "addOther";
    QTest::newRow("add a Super user") << "addSuper";
}

// Makes one forbidden change per data row as tester and expects a DbError from post() or remove().
// An exception is not enough by itself, so the state of both tables is compared with that from
// before the attempt.
void TestUserManage::limitsHoldInTheDatabase()
{
    QFETCH(QString, action);
    TUserManage *w = openUserManage(&f->host());
    QVERIFY(w);
    DataSet *ds = f->dm().SmpDsUserInfo;
    // Folds UserInfo into one text: number of users, lowest and highest branch, number of Super
    // users, highest Job. The same query runs again after the refusal. Only the two texts are
    // compared, so it does not matter how the database sorts Chinese text.
    const QString before =
        Sql::scalar(db(),
                    QStringLiteral("select count(*) || '/' || min(Addr) || max(Addr) || '/' || "
                                   "sum(case when UserLevel = 'Super' then 1 else 0 end) || '/' || "
                                   "max(Job) from UserInfo"))
            .toString();
    const int users = count(QStringLiteral("select count(*) from UserInfo"));

    if (action == "editSuper") {
        QVERIFY(ds->locate(QStringLiteral("NumID"), superId));
        ds->setValue(QStringLiteral("Job"), QStringLiteral("改了"));
        QVERIFY_THROWS_EXCEPTION(DbError, ds->post());
    } else if (action == "deleteSuper") {
        QVERIFY(ds->locate(QStringLiteral("NumID"), superId));
        QVERIFY_THROWS_EXCEPTION(DbError, ds->remove());
    } else if (action == "moveColleague") {
        QVERIFY(ds->locate(QStringLiteral("NumID"), colleagueId));
        ds->setValue(QStringLiteral("Addr"), QStringLiteral("上海"));
        QVERIFY_THROWS_EXCEPTION(DbError, ds->post());
    } else if (action == "raiseColleague") {
        QVERIFY(ds->locate(QStringLiteral("NumID"), colleagueId));
        ds->setValue(QStringLiteral("UserLevel"), QStringLiteral("Super"));
        QVERIFY_THROWS_EXCEPTION(DbError, ds->post());
    } else {
        // One value is wrong in each case: addOther has 上海 with the level Users, addSuper has 北京
        // with the level Super. With both wrong at once the test could not tell which rule refused
        // the row.
        ds->append();
        ds->setValue(QStringLiteral("LoginName"), QStringLiteral("intruder"));
        ds->setValue(QStringLiteral("UserName"), QStringLiteral("外人"));
        ds->setValue(QStringLiteral("Addr"),
                     action == "addOther" ? QStringLiteral("上海") : QStringLiteral("北京"));
        ds->setValue(QStringLiteral("UserLevel"),
                     action == "addSuper" ? QStringLiteral("Super") : QStringLiteral("Users"));
        QVERIFY_THROWS_EXCEPTION(DbError, ds->post());
    }
    QCOMPARE(count(QStringLiteral("select count(*) from UserInfo")), users);
    const QString after =
        Sql::scalar(db(),
                    QStringLiteral("select count(*) || '/' || min(Addr) || max(Addr) || '/' || "
                                   "sum(case when UserLevel = 'Super' then 1 else 0 end) || '/' || "
                                   "max(Job) from UserInfo"))
            .toString();
    QCOMPARE(after, before);
    // Each user has one rights row. A refused delete must not have taken it away, and a refused
    // insert must not have left one behind.
    QCOMPARE(count(QStringLiteral("select count(*) from UserPower")), users);
}

// Adds a user the way a clerk does, then checks the stored text, a login with the same password
// and the rights row. The password goes through its own box, since the dataset has no field for
// it.
void TestUserManage::newUserPasswordIsStoredAsHash()
{
    TUserManage *w = openUserManage(&f->host());
    QVERIFY(w);
    w->page->button(MaintenanceController::Action::Add)->click();
    DataSet *ds = f->dm().SmpDsUserInfo;
    ds->setValue(QStringLiteral("LoginName"), QStringLiteral("newbie"));
    ds->setValue(QStringLiteral("UserName"), QStringLiteral("新人"));
    ds->setValue(QStringLiteral("Addr"), QStringLiteral("北京"));
    ds->setValue(QStringLiteral("Department"), QStringLiteral("配送部"));
    ds->setValue(QStringLiteral("Job"), QStringLiteral("文员"));
    ds->setValue(QStringLiteral("UserLevel"), QStringLiteral("Users"));
    // The apostrophe would end a string literal if the password were pasted into SQL. The Chinese
    // character shows up a text conversion that differs between saving and logging in, as the
    // login below would then fail.
    w->DBEdtPw->setText(QStringLiteral("s3cret'密"));
    QVERIFY(w->page->controller()->save());
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("保存成功!"));
    // The box must be empty again, because text left in it would count as a new password at the
    // next save.
    QVERIFY(w->DBEdtPw->text().isEmpty());

    const QString stored = Sql::scalar(db(), QStringLiteral("select Pw from UserInfo where "
                                                            "LoginName = 'newbie'"))
                               .toString();
    QVERIFY(Password::isHash(stored));
    // isHash() judges the form of the stored text; this makes sure that the typed word is not part
    // of it.
    QVERIFY(!stored.contains(QStringLiteral("s3cret")));
    // A validValue of 1 is a login accepted, 0 one refused. The result also brings the NumID given
    // to the new user, which the rights checks below need.
    const Procedures::ValidUserResult r =
        UserAccounts::validUser(QStringLiteral("newbie"), QStringLiteral("s3cret'密"));
    QCOMPARE(r.validValue, 1);
    QCOMPARE(r.addr, QStringLiteral("北京"));
    // Its rights row came with it, every right off.
    QCOMPARE(count(QStringLiteral("select count(*) from UserPower where NumID = ?"), {r.userId}),
             1);
    QVERIFY(!HasRight(r.userId, QStringLiteral("FaxInPut")));
}

void TestUserManage::passwordChangesOnlyWhenTyped()
{
    // Sets a known password first, so that a login can tell later whether it was kept.
    UserAccounts::changePassword(colleagueId, QStringLiteral("old"));
    TUserManage *w = openUserManage(&f->host());
    QVERIFY(w);
    DataSet *ds = f->dm().SmpDsUserInfo;
    QVERIFY(ds->locate(QStringLiteral("NumID"), colleagueId));
    ds->setValue(QStringLiteral("Job"), QStringLiteral("主管"));
    // The box is empty during this save: Job is written and the old password still works.
    QVERIFY(w->page->controller()->save());
    QCOMPARE(UserAccounts::validUser(QStringLiteral("mate"), QStringLiteral("old")).validValue, 1);

    // Only the password typed: it alone is saved.
    w->DBEdtPw->setText(QStringLiteral("new"));
    QCOMPARE(w->DBEdtPw->text(), QStringLiteral("new"));
    // No field of the row is edited at this point, so the text in the box must count as a pending
    // change by itself, or save() would have nothing to do.
    QVERIFY(w->page->controller()->hasPending());
    QVERIFY(w->page->controller()->save());
    QCOMPARE(UserAccounts::validUser(QStringLiteral("mate"), QStringLiteral("new")).validValue, 1);
    // Both logins are needed: the new password is accepted and the old one no longer is.
    QCOMPARE(UserAccounts::validUser(QStringLiteral("mate"), QStringLiteral("old")).validValue, 0);

    // Nor can it be reset for a Super user.
    QVERIFY(ds->locate(QStringLiteral("NumID"), superId));
    // Kept for comparison with the value after both attempts. An unchanged text shows that neither
    // of them wrote a password.
    const QString superPw =
        Sql::scalar(db(), QStringLiteral("select Pw from UserInfo where NumID = ?"), {superId})
            .toString();
    w->DBEdtPw->setText(QStringLiteral("taken"));
    f->dialogs().clear();
    w->page->button(MaintenanceController::Action::Save)->click();
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("您不能设置这个用户级别！"));
    // Past the window's check, the database write refuses it as well.
    w->DBEdtPw->setText(QStringLiteral("taken"));
    // edit() opens the row for post() without changing a field, so the typed password is the one
    // thing the database has to refuse.
    ds->edit();
    QVERIFY_THROWS_EXCEPTION(DbError, ds->post());
    QCOMPARE(Sql::scalar(db(), QStringLiteral("select Pw from UserInfo where NumID = ?"), {superId})
                 .toString(),
             superPw);
}

// Each row spoils one value of an otherwise acceptable new user and names the message expected for
// it.
void TestUserManage::incompleteOrBadUserIsRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");

    QTest::newRow("no job") << "Job"
                            << ""
                            << "pw"
                            << "请填写完整信息！";
    // Job gets the value it has anyway, so that the empty password is all that is missing.
    QTest::newRow("no password") << "Job"
                                 << "文员"
                                 << ""
                                 << "请填写完整信息！";
    QTest::newRow("login of blanks") << "LoginName"
                                     << "   "
                                     << "pw"
                                     << "登陆名称不能只有空格！";
    // 101 is one above the limit of 100. The row after it is one above the tighter limit: "->现金"
    // has 4 characters, so 96 + 4 = 100 still fits the column and 97 + 4 = 101 does not.
    QTest::newRow("name too long") << "UserName" << QString(101, QChar(0x540D)) << "pw"
                                   << "姓名最多100个字符！";
    // A cashier's name is stored with "->现金" after it in a column of 100.
    QTest::newRow("name leaves no room for the way of payment")
        << "UserName" << QString(97, QChar(0x540D)) << "pw"
        << "姓名最多96个字符（收银时姓名后还要记下收款方式）！";
    QTest::newRow("level Super") << "UserLevel"
                                 << "Super"
                                 << "pw"
                                 << "您不能设置这个用户级别！";
    // The branch list offers no other branch: the row is incomplete.
    QTest::newRow("other branch") << "Addr"
                                  << "上海"
                                  << "pw"
                                  << "请填写完整信息！";
}

// Fills in a good user, replaces one field by the value of the data row and tries to save. save()
// must return false, show the expected message and leave the number of users as it was.
void TestUserManage::incompleteOrBadUserIsRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, password);
    QFETCH(QString, message);

    TUserManage *w = openUserManage(&f->host());
    QVERIFY(w);
    const int users = count(QStringLiteral("select count(*) from UserInfo"));
    DataSet *ds = f->dm().SmpDsUserInfo;
    w->page->controller()->add();
    // A quote, the LIKE wildcards % and _ and a backslash: a login that would upset a query built
    // by pasting it in. It must not change which message appears.
    ds->setValue(QStringLiteral("LoginName"), QStringLiteral("o'neil%_\\"));
    ds->setValue(QStringLiteral("UserName"), QStringLiteral("新人"));
    ds->setValue(QStringLiteral("Addr"), QStringLiteral("北京"));
    ds->setValue(QStringLiteral("Department"), QStringLiteral("配送部"));
    ds->setValue(QStringLiteral("Job"), QStringLiteral("文员"));
    // Has to come after the good values, since it overwrites one of them.
    ds->setValue(field, value);
    w->DBEdtPw->setText(password);
    QVERIFY(!w->page->controller()->save());
    QCOMPARE(f->dialogs().lastMessage().text, message);
    QCOMPARE(count(QStringLiteral("select count(*) from UserInfo")), users);
}

// The row is filled in and differs from an acceptable one by its login alone, which mate already
// has. The count by login shows that no second mate was stored.
void TestUserManage::duplicateLoginIsRefused()
{
    TUserManage *w = openUserManage(&f->host());
    QVERIFY(w);
    DataSet *ds = f->dm().SmpDsUserInfo;
    w->page->controller()->add();
    ds->setValue(QStringLiteral("LoginName"), QStringLiteral("mate"));
    ds->setValue(QStringLiteral("UserName"), QStringLiteral("李四"));
    ds->setValue(QStringLiteral("Addr"), QStringLiteral("北京"));
    ds->setValue(QStringLiteral("Department"), QStringLiteral("配送部"));
    ds->setValue(QStringLiteral("Job"), QStringLiteral("文员"));
    w->DBEdtPw->setText(QStringLiteral("pw"));
    f->dialogs().clear();
    w->page->button(MaintenanceController::Action::Save)->click();
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("登陆名称已经有人使用，请换一个！"));
    QCOMPARE(count(QStringLiteral("select count(*) from UserInfo where LoginName = 'mate'")), 1);
    // The row stays for the clerk to correct.
    QCOMPARE(ds->state(), DataSet::Insert);
}

void TestUserManage::deletingUserRemovesRights()
{
    TUserManage *w = openUserManage(&f->host());
    QVERIFY(w);
    DataSet *ds = f->dm().SmpDsUserInfo;
    QVERIFY(ds->locate(QStringLiteral("NumID"), colleagueId));
    // Queued before the click, as the question is asked and answered while click() runs.
    f->dialogs().queueAnswer(Answer::Yes);
    w->page->button(MaintenanceController::Action::Delete)->click();
    // As this is the last message, no error box followed the question.
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("真的要删除这条记录吗？"));
    QCOMPARE(count(QStringLiteral("select count(*) from UserInfo where NumID = ?"), {colleagueId}),
             0);
    QCOMPARE(count(QStringLiteral("select count(*) from UserPower where NumID = ?"), {colleagueId}),
             0);
}

// Searches the user name 张三丰 by its beginning 张三. The exact search finds nothing, the search with
// chkLike ticked finds the row, and an empty search text is refused with a message of its own.
void TestUserManage::findExactOrPrefix()
{
    TUserManage *w = openUserManage(&f->host());
    QVERIFY(w);
    DataSet *ds = f->dm().SmpDsUserInfo;
    // Starts on tester's row, so that standing on mate afterwards shows that the search moved
    // there.
    ds->first();
    w->EdtName->setText(QStringLiteral("张三"));
    w->findClick();
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("找不到匹配记录！"));
    w->chkLike->setChecked(true);
    w->findClick();
    QCOMPARE(ds->value(QStringLiteral("NumID")).toInt(), colleagueId);
    w->EdtName->clear();
    w->findClick();
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("请填写所查找的用户名称！"));
}

// Changes one right of a colleague and then tries the same on boss. The window lists both, so the
// refusal has to come when saving.
void TestUserManage::rightsWindowShowsBranchAndSavesRights()
{
    TPowerSetting *w = openPowerSetting(&f->host());
    QVERIFY(w);
    DataSet *ds = f->dm().SmpDsUserPower;
    QCOMPARE(ds->rowCount(), 3); // tester, boss, mate: not the other branch
    QCOMPARE(w->checks.size(), 58);
    // The check boxes belong to the current row, so the row is located before a box is ticked.
    QVERIFY(ds->locate(QStringLiteral("NumID"), colleagueId));
    w->checks.value(QStringLiteral("FaxInPut"))->setChecked(true);
    QVERIFY(w->page->controller()->save());
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("保存成功！"));
    QVERIFY(HasRight(colleagueId, QStringLiteral("FaxInPut")));

    // A Super user's rights are not this user's to change.
    QVERIFY(ds->locate(QStringLiteral("NumID"), superId));
    w->checks.value(QStringLiteral("FaxInPut"))->setChecked(true);
    f->dialogs().clear();
    w->page->button(MaintenanceController::Action::Save)->click();
    QCOMPARE(f->dialogs().lastMessage().icon, DialogService::Icon::Critical);
    QVERIFY(!HasRight(superId, QStringLiteral("FaxInPut")));
}

// The class with Q_OBJECT is declared in this .cpp and not in a header, so the code moc generates
// for it is included below; without it the program does not link.
QTEST_MAIN(TestUserManage)
#include "tst_usermanage_db.moc"
