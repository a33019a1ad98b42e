/*
 * Runs the login dialog against a real database and a real main window, and checks what an attempt
 * leaves in the counter, the messages, the login record and the menu. Before each test the
 * database, the scripted dialogs, the login record, the data module, the main window and the login
 * are built in that order, and they are torn down in reverse. Most login tests go through
 * attempt(), which fills both fields and clicks the button. The request to quit is replaced by a
 * counter, so a test can go on after the program would have ended. Further tests cover the
 * application object, the synopsis window, start-up with an ini file and the menu commands.
 */
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "DmLocal.h"
#include "DmQuavik.h"
#include "LoginInfo.h"
#include "Password.h"
#include "QuavikApplication.h"
#include "Rights.h"
#include "ScriptedDialogs.h"
#include "Sql.h"
#include "StartUp.h"
#include "TLock.h"
#include "TLogin.h"
#include "TMain.h"
#include "TReworkPw.h"
#include "TSysSynopsis.h"
#include "TestSupport.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <stdexcept>

using Msg = ScriptedDialogs::Message;
using Icon = DialogService::Icon;

namespace
{

const QString kCompany = QStringLiteral("华运");
// Shown for a refused attempt that leaves the program running; the next constant is the text of
// the refusal that ends it.
const QString kIllegal = QStringLiteral("非法用户！！");
const QString kClosing = QStringLiteral("非法用户！系统即将关闭！");

// Hashing is slow on purpose; each password is hashed once per run.
QString hashOf(const QString &pw)
{
    // Static, so the cache outlives the single test: users inserted by later tests with the same
    // password reuse the hash.
    static QHash<QString, QString> cache;
    auto it = cache.find(pw);
    if (it == cache.end())
        it = cache.insert(pw, Password::hash(pw));
    return it.value();
}

QSqlDatabase db()
{
    return Database::main();
}

// An object whose event handler throws what a test asks for.
class Thrower : public QObject
{
public:
    // Left empty, the object handles its event normally; otherwise the function is called and its
    // exception leaves event().
    std::function<void()> toThrow;
    // Counted before the exception is thrown, so a failed delivery is included.
    int events = 0;

protected:
    bool event(QEvent *e) override
    {
        // Only User events are counted and may throw. Others take the normal path, so events that
        // Qt sends by itself do not disturb the count.
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++events;
        if (toThrow)
            toThrow();
        return true;
    }
};

// The file is closed when f goes out of scope, so the content is on disk before the caller starts
// reading. A failed QVERIFY leaves just this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

// The login against a real database and a real main window: counting of
// attempts, the end of the program after the third failure, what a
// successful login fills and switches, and the start-up pieces around it.
class TestLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void emptyNameAndPasswordDoNothing();
    void failedAttemptCounts_data();
    void failedAttemptCounts();
    void onlyPasswordChecksTheEmptyName();
    void twoFailuresThenSuccess();
    void thirdFailureEndsTheProgram_data();
    void thirdFailureEndsTheProgram();
    void databaseErrorCountsAsAttempt();
    void failureAfterErrorOnThirdAttemptEnds();
    void welcome_data();
    void welcome();
    void rightsSwitchCommandsAndButtons_data();
    void rightsSwitchCommandsAndButtons();
    void missingRightsColumnKeepsLoginOpen();
    void branchListsAndNoticesAreLoaded();
    void enterMovesAndLogsIn();
    void arrowsMove();
    void cancelEndsTheProgram();
    void closingIsRefused();
    void execLoginResult_data();
    void execLoginResult();

    void applicationShowsEscapedFailures_data();
    void applicationShowsEscapedFailures();
    void applicationSpeaksChinese();

    void synopsisPlacement_data();
    void synopsisPlacement();
    void synopsisByConfiguration_data();
    void synopsisByConfiguration();
    void sqlServerIniGivesClearMessageAndLoginFailsCleanly();
    void mainWindowCommandsAreWired();

private:
    // Stores the hash of pw, never the text, and returns the NumID of the new row. The default
    // address is the branch that the tests expect the user to belong to.
    int addUser(const QString &login, const QString &pw, const QString &name,
                const QString &addr = QStringLiteral("北京"));
    // Only updates, so it needs the UserPower row that is there once the user has been inserted.
    // With an empty list it changes nothing.
    void grant(int userId, const QStringList &rights);
    void attempt(const QString &name, const QString &pw);

    // Owned here and created anew for each test, so message lists and counts start empty.
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    // The global LoginInfo points at this object during a test; whoever replaces the pointer must
    // put it back before the test ends.
    std::unique_ptr<TLoginInfo> m_info;
    TDmQuavik *m_dm = nullptr;
    TMain *m_main = nullptr;
    TLogin *m_login = nullptr;
    // Number of times the login asked for the program to end.
    int m_quits = 0;
    // NumID of the standard user that init() adds.
    int m_userId = 0;
};

// LoginInfo has to be set before the data module, the windows and the login are built, so that
// they find a valid record whenever they read it.
void TestLogin::init()
{
    QUAVIK_FRESH_DB(Database::kMain);
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_info = std::make_unique<TLoginInfo>();
    // The welcome text and its caption begin with this name, so tests can compare with kCompany.
    m_info->CompanyName = kCompany;
    LoginInfo = m_info.get();
    m_dm = new TDmQuavik;
    m_main = new TMain;
    m_main->Timer1->stop(); // the message poll is not under test here
    m_login = new TLogin(m_main, m_main);
    m_quits = 0;
    // Installed before the login is shown. Without it, ending the program would also end the test
    // run's event loop.
    m_login->setQuitApplication([this] { ++m_quits; });
    m_login->show();
    m_userId = addUser(QStringLiteral("li"), QStringLiteral("Secret1"), QStringLiteral("李四"));
}

// Takes down the login before the main window it was built on, then the data module. The record
// and the dialogs go after the windows that use them, and the database is dropped when nothing
// needs it any more.
void TestLogin::cleanup()
{
    delete m_login;
    m_login = nullptr;
    delete m_main;
    m_main = nullptr;
    // One test deletes the data module itself and sets the pointer to null, which makes this
    // delete do nothing.
    delete m_dm;
    m_dm = nullptr;
    LoginInfo = nullptr;
    m_info.reset();
    m_dialogs.reset();
    TestSupport::dropDatabase(Database::kMain);
}

int TestLogin::addUser(const QString &login, const QString &pw, const QString &name,
                       const QString &addr)
{
    Sql::exec(db(),
              QStringLiteral("insert into UserInfo (LoginName, Department, Job, UserLevel, "
                             "UserName, Pw, Addr) values (?, '配送部', '文员', '操作员', ?, ?, ?)"),
              {login, name, hashOf(pw), addr});
    // The highest NumID is taken as that of the row just inserted. This holds as long as the
    // numbers grow and nobody else writes to the test database.
    return Sql::scalar(db(), QStringLiteral("select max(NumID) from UserInfo")).toInt();
}

void TestLogin::grant(int userId, const QStringList &rights)
{
    for (const QString &right : rights) {
        // A column name cannot be bound as a parameter, so it is put into the statement as text.
        // Checking it against the known rights first catches a misspelt name in a test.
        QVERIFY(Rights::isRightName(right));
        Sql::exec(db(), QStringLiteral("update UserPower set %1 = 1 where NumID = ?").arg(right),
                  {userId});
    }
}

// The click handler and its scripted messages are finished when this returns, so callers can check
// the result directly.
void TestLogin::attempt(const QString &name, const QString &pw)
{
    m_login->EdtLoginName->setText(name);
    m_login->EdtLoginPw->setText(pw);
    m_login->bsSkinSpbtnOk->click();
}

// With both fields empty the click is ignored completely. Three such clicks would reach the limit
// if they counted, so three are made.
void TestLogin::emptyNameAndPasswordDoNothing()
{
    attempt(QString(), QString());
    attempt(QString(), QString());
    attempt(QString(), QString());
    QCOMPARE(m_login->attempts(), 0);
    QVERIFY(m_dialogs->messages().isEmpty());
    QVERIFY(m_login->isVisible());
    QCOMPARE(m_quits, 0);
    // The counter has not moved: two real failures still do not end the program.
    attempt(QStringLiteral("li"), QStringLiteral("x"));
    attempt(QStringLiteral("li"), QStringLiteral("y"));
    QCOMPARE(m_dialogs->texts(), (QStringList{kIllegal, kIllegal}));
    QCOMPARE(m_quits, 0);
}

// One filled field is enough for a real attempt, in contrast to two empty ones. Each of these rows
// must cost one try.
void TestLogin::failedAttemptCounts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pw");

    QTest::newRow("only a password") << QString() << QStringLiteral("Secret1");
    QTest::newRow("only a name") << QStringLiteral("li") << QString();
    QTest::newRow("wrong password") << QStringLiteral("li") << QStringLiteral("Secret2");
    QTest::newRow("password in another case") << QStringLiteral("li") << QStringLiteral("secret1");
    QTest::newRow("name in another case") << QStringLiteral("LI") << QStringLiteral("Secret1");
    // Names are not trimmed: " li" is not "li", and a single blank counts as a filled field in the
    // next row.
    QTest::newRow("blank before the name") << QStringLiteral(" li") << QStringLiteral("Secret1");
    QTest::newRow("a blank only") << QStringLiteral(" ") << QString();
    // The quotes must be treated as ordinary characters, so this name matches no user and is
    // refused like a misspelt one.
    QTest::newRow("quote in the name")
        << QStringLiteral("li' or '1'='1") << QStringLiteral("x' or '1'='1");
}

void TestLogin::failedAttemptCounts()
{
    QFETCH(QString, name);
    QFETCH(QString, pw);
    attempt(name, pw);
    // Each data row starts with a login from init(), so one attempt gives exactly 1.
    QCOMPARE(m_login->attempts(), 1);
    QCOMPARE(m_dialogs->messages().size(), 1);
    const Msg m = m_dialogs->lastMessage();
    QCOMPARE(m.text, kIllegal);
    QCOMPARE(m.caption, DialogService::applicationTitle());
    QCOMPARE(m.icon, Icon::Information);
    // Both sides must agree: the window's own flag and the shared record stay logged out.
    QVERIFY(!m_login->loggedIn());
    QVERIFY(!m_info->LoggedIn);
    QVERIFY(m_login->isVisible());
    // The texts stay for the user to correct.
    QCOMPARE(m_login->EdtLoginName->text(), name);
    QCOMPARE(m_login->EdtLoginPw->text(), pw);
    QCOMPARE(m_login->focusWidget(), m_login->EdtLoginName);
}

void TestLogin::onlyPasswordChecksTheEmptyName()
{
    // A user whose login name is empty can only be reached when the check
    // really gets the empty name.
    const int id = addUser(QStringLiteral(""), QStringLiteral("solo"), QStringLiteral("无名"));
    // Attempt and success in one: a check that skipped empty names would find no user here.
    attempt(QString(), QStringLiteral("solo"));
    QCOMPARE(m_login->attempts(), 1);
    QVERIFY(m_login->loggedIn());
    QCOMPARE(m_info->UserID, id);
    QCOMPARE(m_info->UserName, QStringLiteral("无名"));
    QCOMPARE(m_info->LoginName, QString());
}

// The limit is about failures, not tries: the third attempt may still succeed, and then nothing
// quits.
void TestLogin::twoFailuresThenSuccess()
{
    attempt(QStringLiteral("li"), QStringLiteral("bad"));
    // The password is right for another user but the name is unknown, so the pair must be refused.
    attempt(QStringLiteral("zhang"), QStringLiteral("Secret1"));
    attempt(QStringLiteral("li"), QStringLiteral("Secret1"));

    // The successful try is counted as well, which makes two failures and one success 3.
    QCOMPARE(m_login->attempts(), 3);
    QCOMPARE(m_quits, 0);
    QVERIFY(m_login->loggedIn());
    QVERIFY(!m_login->isVisible());
    QCOMPARE(m_login->result(), int(QDialog::Accepted));

    // The record is filled from the user's row, except for the password: the row has its hash,
    // while the record keeps what was typed.
    QCOMPARE(m_info->UserID, m_userId);
    QCOMPARE(m_info->UserName, QStringLiteral("李四"));
    QCOMPARE(m_info->LoginName, QStringLiteral("li"));
    QCOMPARE(m_info->Password, QStringLiteral("Secret1"));
    QCOMPARE(m_info->Department, QStringLiteral("配送部"));
    QCOMPARE(m_info->Addr, QStringLiteral("北京"));
    QCOMPARE(m_info->UserLevel, QStringLiteral("操作员"));
    QVERIFY(m_info->LoggedIn);

    // Two refusals, then the welcome, so success adds one message and the closing text does not
    // appear.
    QCOMPARE(m_dialogs->texts(),
             (QStringList{kIllegal, kIllegal, kCompany + QStringLiteral("配送系统欢迎您使用！")}));
    const Msg welcome = m_dialogs->lastMessage();
    QCOMPARE(welcome.caption, kCompany + QStringLiteral("配送系统"));
    QCOMPARE(welcome.icon, Icon::Information);
    // The main window shows the user's display name, not the login name.
    QCOMPARE(m_main->bsSkinSauPa1->text(), QStringLiteral("李四"));

    // Nothing stored the typed password in clear.
    QVERIFY(Password::isHash(
        Sql::scalar(db(), QStringLiteral("select Pw from UserInfo where NumID = ?"), {m_userId})
            .toString()));
}

void TestLogin::thirdFailureEndsTheProgram_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("passwords");

    QTest::newRow("same name") << QStringList{"li", "li", "li"} << QStringList{"a", "b", "c"};
    // The last try has an empty name but a password, so it counts and is the third failure.
    QTest::newRow("different names each time")
        << QStringList{"wang", "li", QString()} << QStringList{"Secret1", "x", "y"};
    // Five clicks, but the second and fourth have two empty fields. The counter goes 1, 1, 2, 2,
    // 3, and the program ends at the fifth.
    QTest::newRow("empty tries in between do not count")
        << QStringList{"li", QString(), "li", QString(), "x"}
        << QStringList{"a", QString(), "b", QString(), "c"};
}

void TestLogin::thirdFailureEndsTheProgram()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, passwords);
    for (int i = 0; i < names.size(); ++i) {
        // Checked before each try, so a quit that comes too early fails here and not just in the
        // total at the end.
        QCOMPARE(m_quits, 0);
        attempt(names.at(i), passwords.at(i));
    }
    // Exactly three messages: the last failure shows the closing text in place of the usual one,
    // not in addition to it.
    QCOMPARE(m_login->attempts(), 3);
    QCOMPARE(m_dialogs->texts(), (QStringList{kIllegal, kIllegal, kClosing}));
    const Msg last = m_dialogs->lastMessage();
    QCOMPARE(last.caption, DialogService::applicationTitle());
    QCOMPARE(last.icon, Icon::Information);
    QCOMPARE(m_quits, 1);
    // The login is hidden and marked as ended, yet nobody is logged in; execLogin() callers can
    // tell this apart from success.
    QVERIFY(m_login->endedApplication());
    QVERIFY(!m_login->loggedIn());
    QVERIFY(!m_login->isVisible());
    QVERIFY(!m_info->LoggedIn);
    // Nothing happens any more, even with the right password.
    attempt(QStringLiteral("li"), QStringLiteral("Secret1"));
    QCOMPARE(m_login->attempts(), 3);
    QVERIFY(!m_info->LoggedIn);
}

// The failed query uses up one try, so two wrong passwords afterwards are enough: 1 for the error,
// then 2, then 3 with the closing text.
void TestLogin::databaseErrorCountsAsAttempt()
{
    db().close();
    attempt(QStringLiteral("li"), QStringLiteral("Secret1"));
    QCOMPARE(m_login->attempts(), 1);
    const Msg error = m_dialogs->lastMessage();
    QCOMPARE(error.text, QStringLiteral("数据库未连接。"));
    QCOMPARE(error.caption, DialogService::applicationTitle());
    QCOMPARE(error.icon, Icon::Critical);
    QVERIFY(m_login->isVisible());
    QVERIFY(!m_info->LoggedIn);

    // The same connection is opened again, so the following attempts fail because of the password
    // and not because of the database.
    QVERIFY(db().open());
    attempt(QStringLiteral("li"), QStringLiteral("bad"));
    QCOMPARE(m_quits, 0);
    attempt(QStringLiteral("li"), QStringLiteral("bad"));
    QCOMPARE(m_login->attempts(), 3);
    QCOMPARE(m_dialogs->lastMessage().text, kClosing);
    QCOMPARE(m_quits, 1);
}

// The third try ends in a database error, which reports the error but does not quit. The fourth is
// a real refusal and must end the program, so the limit has to hold for counts above three too,
// not just for exactly three.
void TestLogin::failureAfterErrorOnThirdAttemptEnds()
{
    attempt(QStringLiteral("li"), QStringLiteral("bad"));
    attempt(QStringLiteral("li"), QStringLiteral("bad"));
    db().close();
    attempt(QStringLiteral("li"), QStringLiteral("bad"));
    QCOMPARE(m_login->attempts(), 3);
    QCOMPARE(m_quits, 0);
    QVERIFY(db().open());
    // A failing database gives no further tries: the next failure ends it.
    attempt(QStringLiteral("li"), QStringLiteral("bad"));
    QCOMPARE(m_dialogs->lastMessage().text, kClosing);
    QCOMPARE(m_quits, 1);
}

void TestLogin::welcome_data()
{
    QTest::addColumn<QString>("company");
    QTest::newRow("Chinese") << QStringLiteral("顺达物流");
    QTest::newRow("Latin") << QStringLiteral("X");
    QTest::newRow("none") << QString();
}

void TestLogin::welcome()
{
    QFETCH(QString, company);
    // Changed after the login was built, so the name must be read when the welcome is shown and
    // not earlier.
    m_info->CompanyName = company;
    attempt(QStringLiteral("li"), QStringLiteral("Secret1"));
    QCOMPARE(m_dialogs->messages().size(), 1);
    const Msg m = m_dialogs->lastMessage();
    QCOMPARE(m.text, company + QStringLiteral("配送系统欢迎您使用！"));
    QCOMPARE(m.caption, company + QStringLiteral("配送系统"));
    QCOMPARE(m.icon, Icon::Information);
    QCOMPARE(m.buttons, DialogService::Buttons::Ok);
}

// hasRow tells a user without a UserPower row from one whose row grants nothing. Both must end
// with the commands switched off.
void TestLogin::rightsSwitchCommandsAndButtons_data()
{
    QTest::addColumn<bool>("hasRow");
    QTest::addColumn<QStringList>("granted");

    QTest::newRow("no rights row") << false << QStringList{};
    QTest::newRow("row without rights") << true << QStringList{};
    QTest::newRow("some commands, reminder and export")
        << true << QStringList{"FaxInPut", "Driver", "ReworkPw", "TimeHint", "MainExport", "stop"};
    QTest::newRow("delete and print only") << true << QStringList{"DeleteRed", "PrintData"};
    // Takes the list from Rights itself, so a right added there is covered without a change here.
    QTest::newRow("everything") << true << Rights::names();
}

// Compares the commands before and after the login. They start enabled unless marked Unbuilt, so a
// command found disabled afterwards was switched by the login.
void TestLogin::rightsSwitchCommandsAndButtons()
{
    QFETCH(bool, hasRow);
    QFETCH(QStringList, granted);
    if (hasRow)
        grant(m_userId, granted);
    else
        Sql::exec(db(), QStringLiteral("delete from UserPower where NumID = ?"), {m_userId});

    const QList<QAction *> items = m_main->tag1000Items();
    // An empty list would let the loops below pass without checking anything.
    QVERIFY(!items.isEmpty());
    for (QAction *a : items)
        QVERIFY(a->isEnabled() || a->property("Unbuilt").toBool()); // everything built starts on
    QVERIFY(!m_main->Timer2->isActive());

    attempt(QStringLiteral("li"), QStringLiteral("Secret1"));
    QVERIFY(m_login->loggedIn());

    for (QAction *a : items) {
        // Drops the two-letter prefix to get the column: "MiReworkPw" gives "ReworkPw".
        const QString column = a->objectName().mid(2);
        // A command with no window behind it stays greyed whatever the rights.
        const bool built = !a->property("Unbuilt").toBool();
        // QVERIFY2 prints the name of the command, since the line alone would not say which one in
        // the loop failed.
        QVERIFY2(a->isEnabled() == (built && granted.contains(column)),
                 qPrintable(a->objectName()));
    }
    // These three buttons have rights of their own and are not among the menu items checked above.
    QCOMPARE(m_main->bsSkinSpbtnExport->isEnabled(), granted.contains("MainExport"));
    QCOMPARE(m_main->bsSkinSpbtnDelete->isEnabled(), granted.contains("DeleteRed"));
    QCOMPARE(m_main->bsSkinSpbtnPrint->isEnabled(), granted.contains("PrintData"));
    // Items outside the rights keep their state.
    QVERIFY(m_main->menuItem(QStringLiteral("MiCalculator"))->isEnabled());
    QVERIFY(m_main->menuItem(QStringLiteral("MiSysSynopsis"))->isEnabled());
    // The reminder runs only for users with its right, who may also switch it.
    QCOMPARE(m_main->Timer2->isActive(), granted.contains("TimeHint"));
    QCOMPARE(m_main->menuItem(QStringLiteral("MiTimeHint"))->isEnabled(),
             granted.contains("TimeHint"));
}

// The rights are read after the password was accepted and the welcome shown, so an error there
// comes late. The login must then be taken back: window open, record logged out, and no quit.
void TestLogin::missingRightsColumnKeepsLoginOpen()
{
    Sql::exec(db(), QStringLiteral("alter table UserPower drop column FaxInPut"));
    attempt(QStringLiteral("li"), QStringLiteral("Secret1"));

    // The welcome comes first and the error second; the error text has to name the missing column.
    QCOMPARE(m_dialogs->messages().size(), 2);
    QCOMPARE(m_dialogs->messages().at(0).text, kCompany + QStringLiteral("配送系统欢迎您使用！"));
    const Msg error = m_dialogs->lastMessage();
    QCOMPARE(error.icon, Icon::Critical);
    QCOMPARE(error.caption, DialogService::applicationTitle());
    QVERIFY(error.text.contains(QStringLiteral("FaxInPut")));

    // The main window must not open with its commands unswitched.
    QVERIFY(m_login->isVisible());
    QVERIFY(!m_login->loggedIn());
    QVERIFY(!m_info->LoggedIn);
    // The failed login does not loosen the rule that the window cannot simply be closed.
    QVERIFY(!m_login->close());
    QVERIFY(m_login->isVisible());
    QCOMPARE(m_quits, 0);

    // Cancel stays the way out and asks for the end of the program once.
    m_login->bsSkinSpbtnCancel->click();
    QCOMPARE(m_quits, 1);
    QVERIFY(!m_login->isVisible());
}

// The user belongs to one branch, and each table also gets a row of another. Those foreign rows
// must not turn up in the lists or in the opened data set.
void TestLogin::branchListsAndNoticesAreLoaded()
{
    const auto exec = [](const QString &sql, const QVariantList &params) {
        Sql::exec(db(), sql, params);
    };
    const QString consign = QStringLiteral("insert into ConsignInfo (Company, Addr) values (?, ?)");
    const QString deliver =
        QStringLiteral("insert into DeliverMode (DeliverName, OrderID, Addr) values (?, ?, ?)");
    const QString notice =
        QStringLiteral("insert into ArrivedInfo (TitleText, Addr) values (?, ?)");
    exec(consign, {QStringLiteral("东航"), QStringLiteral("北京")});
    exec(consign, {QStringLiteral("国航"), QStringLiteral("上海")});
    // Inserted in the wrong order on purpose: OrderID 2 first, then 1. The loaded list must have 1
    // before 2, so it is sorted by that column and not by insertion.
    exec(deliver, {QStringLiteral("外埠"), 2, QStringLiteral("北京")});
    exec(deliver, {QStringLiteral("市区"), 1, QStringLiteral("北京")});
    exec(deliver, {QStringLiteral("浦东"), 1, QStringLiteral("上海")});
    exec(notice, {QStringLiteral("北京通知"), QStringLiteral("北京")});
    exec(notice, {QStringLiteral("上海通知"), QStringLiteral("上海")});

    attempt(QStringLiteral("li"), QStringLiteral("Secret1"));
    QVERIFY(m_login->loggedIn());
    QCOMPARE(m_info->ConsignList, QStringList{QStringLiteral("东航")});
    QCOMPARE(m_info->DeliverList, (QStringList{QStringLiteral("市区"), QStringLiteral("外埠")}));
    DataSet *arrived = m_dm->SmpDsArrivedInfo;
    QVERIFY(arrived->isOpen());
    // Two notices were inserted, one of them for the other branch, so one row is left.
    QCOMPARE(arrived->rowCount(), 1);
    QCOMPARE(arrived->text(QStringLiteral("TitleText")), QStringLiteral("北京通知"));
}

void TestLogin::enterMovesAndLogsIn()
{
    // Without an active window the simulated keys would not move the focus reliably, so activation
    // is awaited first.
    QApplication::setActiveWindow(m_login);
    QVERIFY(QTest::qWaitForWindowActive(m_login));
    m_login->EdtLoginName->setFocus();
    QTest::keyClicks(m_login->EdtLoginName, QStringLiteral("li"));
    QTest::keyClick(m_login->EdtLoginName, Qt::Key_Return);
    QCOMPARE(m_login->focusWidget(), m_login->EdtLoginPw);
    // Return in the name field only moves on; an attempt here would cost the user a try.
    QCOMPARE(m_login->attempts(), 0);
    QTest::keyClicks(m_login->EdtLoginPw, QStringLiteral("Secret1"));
    QCOMPARE(m_login->EdtLoginPw->echoMode(), QLineEdit::Password);
    QTest::keyClick(m_login->EdtLoginPw, Qt::Key_Return);
    QCOMPARE(m_login->attempts(), 1);
    QVERIFY(m_login->loggedIn());
    QCOMPARE(m_info->LoginName, QStringLiteral("li"));
}

void TestLogin::arrowsMove()
{
    QApplication::setActiveWindow(m_login);
    QVERIFY(QTest::qWaitForWindowActive(m_login));
    m_login->EdtLoginName->setFocus();
    QTest::keyClick(m_login->EdtLoginName, Qt::Key_Down);
    QCOMPARE(m_login->focusWidget(), m_login->EdtLoginPw);
    QTest::keyClick(m_login->EdtLoginPw, Qt::Key_Up);
    QCOMPARE(m_login->focusWidget(), m_login->EdtLoginName);
    // From the name, two presses of Down lead through the password to the button. The button gets
    // the focus but is not pressed, as the counter shows.
    QTest::keyClick(m_login->EdtLoginName, Qt::Key_Down);
    QTest::keyClick(m_login->EdtLoginPw, Qt::Key_Down);
    QCOMPARE(m_login->focusWidget(), m_login->bsSkinSpbtnOk);
    QCOMPARE(m_login->attempts(), 0);
}

void TestLogin::cancelEndsTheProgram()
{
    // One real failure first, so the later check for 1 shows that cancelling neither counts as a
    // try nor resets the counter.
    attempt(QStringLiteral("li"), QStringLiteral("bad"));
    m_dialogs->clear();
    m_login->bsSkinSpbtnCancel->click();
    QCOMPARE(m_quits, 1);
    // Ended and done, but not logged in: the window is finished without a user.
    QVERIFY(m_login->endedApplication());
    QVERIFY(m_login->isDone());
    QVERIFY(!m_login->loggedIn());
    QVERIFY(!m_login->isVisible());
    QCOMPARE(m_login->attempts(), 1);
    QVERIFY(m_dialogs->messages().isEmpty());
}

// Close, Escape and reject() are all ignored. None may end the program or mark the login as done,
// so the user has to log in or use the cancel button.
void TestLogin::closingIsRefused()
{
    QApplication::setActiveWindow(m_login);
    QVERIFY(QTest::qWaitForWindowActive(m_login));
    QVERIFY(!m_login->close());
    QVERIFY(m_login->isVisible());
    QTest::keyClick(m_login, Qt::Key_Escape);
    QVERIFY(m_login->isVisible());
    m_login->reject();
    QVERIFY(m_login->isVisible());
    QCOMPARE(m_quits, 0);
    QVERIFY(!m_login->isDone());
}

void TestLogin::execLoginResult_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pw");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("loggedIn");

    QTest::newRow("success") << QStringLiteral("li") << QStringLiteral("Secret1") << false << true;
    QTest::newRow("cancel") << QString() << QString() << true << false;
}

// Checks the return value of the blocking call, which is true only for the row that logs in.
void TestLogin::execLoginResult()
{
    QFETCH(QString, name);
    QFETCH(QString, pw);
    QFETCH(bool, cancel);
    QFETCH(bool, loggedIn);
    // init() has already shown the window without a modal loop; it is hidden so that execLogin()
    // can open it itself.
    m_login->hide();
    // The modal run: act once it is showing.
    QTimer::singleShot(0, m_login, [&] {
        if (cancel)
            m_login->bsSkinSpbtnCancel->click();
        else
            attempt(name, pw);
    });
    QCOMPARE(m_login->execLogin(), loggedIn);
    // Cancelling makes no attempt but asks for one quit; the successful login is the opposite.
    QCOMPARE(m_login->attempts(), cancel ? 0 : 1);
    QCOMPARE(m_quits, cancel ? 1 : 0);
    QCOMPARE(m_info->LoggedIn, loggedIn);
}

// The kind selects what is thrown: 0 a DbError, 1 a standard exception, 2 something that is
// neither. The last carries no text, so a general message is expected.
void TestLogin::applicationShowsEscapedFailures_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("database error") << 0 << QStringLiteral("关系 \"GoodsInfo\" 不存在");
    QTest::newRow("standard exception") << 1 << QStringLiteral("内存不足");
    QTest::newRow("unknown exception") << 2 << QStringLiteral("程序发生未知错误。");
}

void TestLogin::applicationShowsEscapedFailures()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    // Works because main() creates a QuavikApplication; with a plain QApplication the cast would
    // give null.
    auto *app = qobject_cast<QuavikApplication *>(QCoreApplication::instance());
    QVERIFY(app);
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Quavik"));

    Thrower thrower;
    // Captures by value, so the function does not depend on the lifetime of the fetched variables.
    thrower.toThrow = [kind, message] {
        if (kind == 0)
            throw DbError(message);
        if (kind == 1)
            throw std::runtime_error(message.toStdString());
        // An int does not derive from std::exception, so it can only be caught by a catch-all
        // handler.
        throw 42;
    };
    QEvent event(QEvent::User);
    // notify() is called directly to see its return value. The exception must not come out of it:
    // it turns into one message and the result false.
    QCOMPARE(app->notify(&thrower, &event), false);
    QCOMPARE(m_dialogs->messages().size(), 1);
    const Msg m = m_dialogs->lastMessage();
    QCOMPARE(m.text, message);
    QCOMPARE(m.caption, DialogService::applicationTitle());
    QCOMPARE(m.icon, Icon::Critical);

    // The program goes on: later events are delivered as before.
    thrower.toThrow = nullptr;
    // postEvent() takes ownership, so this event is allocated, unlike the one on the stack above.
    // The count reaches 2 because the throwing event was counted as well.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTRY_COMPARE(thrower.events, 2);
    QCOMPARE(m_dialogs->messages().size(), 1);
}

void TestLogin::synopsisPlacement_data()
{
    QTest::addColumn<QSize>("mainSize");
    QTest::addColumn<QRect>("expected");

    // The window is 400 by 350: (1200 - 400) / 2 = 400 and (800 - 350) / 2 = 225.
    QTest::newRow("even") << QSize(1200, 800) << QRect(400, 225, 400, 350);
    // 625 / 2 gives 312 and 419 / 2 gives 209; the halves are dropped.
    QTest::newRow("odd halves truncate") << QSize(1025, 769) << QRect(312, 209, 400, 350);
    // A smaller main window gives negative offsets: -99 / 2 is -49, where rounding down would give
    // -50, and -100 / 2 is -50.
    QTest::newRow("smaller than the window truncates toward zero")
        << QSize(301, 250) << QRect(-49, -50, 400, 350);
}

void TestLogin::synopsisPlacement()
{
    QFETCH(QSize, mainSize);
    QFETCH(QRect, expected);
    QCOMPARE(TSysSynopsis::placement(mainSize), expected);
}

// The synopsis appears unless ShowSynopsis is 0, so a missing file or a missing key also shows it.
// An empty text column means that the wording is not compared.
void TestLogin::synopsisByConfiguration_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("text");

    QTest::newRow("no config.ini") << QByteArray() << true << QString();
    // One configuration uses Windows line ends and the next plain ones, so both are read.
    QTest::newRow("ShowSynopsis=0")
        << QByteArray("[Help]\r\nShowSynopsis=0\r\n") << false << QString();
    QTest::newRow("ShowSynopsis=1 with a text")
        << QByteArray("[Help]\nShowSynopsis=1\nSynopsis=本系统用于到货配送\n") << true
        << QStringLiteral("本系统用于到货配送");
    QTest::newRow("key missing") << QByteArray("[Delay]\nDays=3\n") << true << QString();
}

// Starts from a temporary directory, so the result depends only on the config.ini written here, or
// on there being none.
void TestLogin::synopsisByConfiguration()
{
    QFETCH(QByteArray, config);
    QFETCH(bool, shown);
    QFETCH(QString, text);
    QTemporaryDir dir;
    if (!config.isEmpty())
        writeFile(dir.filePath(QStringLiteral("config.ini")), config);
    // Gives the main window a definite size before the synopsis is placed relative to it.
    m_main->resize(1000, 700);

    QPointer<TSysSynopsis> w = StartUp::openSynopsis(dir.path(), m_main);
    QCOMPARE(!w.isNull(), shown);
    // With the synopsis switched off nothing was created, so there is nothing more to check.
    if (!w)
        return;
    QCOMPARE(windowRef<TSysSynopsis>().get(), w.data());
    QCOMPARE(w->windowTitle(), QStringLiteral("系统简介"));
    QVERIFY(w->frame()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Uses the same size function as the start-up code, so the check follows what counts as the
    // main window's size there.
    QCOMPARE(w->frameGeometryRect(), TSysSynopsis::placement(StartUp::mainWindowSize(m_main)));
    // Holds for the rows without a configured text too, so some text is shown in that case.
    QVERIFY(!w->LaSynopsis->text().isEmpty());
    if (!text.isEmpty())
        QCOMPARE(w->LaSynopsis->text(), text);
    QVERIFY(w->LaSynopsis->font().bold());
    QCOMPARE(w->LaSynopsis->palette().color(QPalette::WindowText), QColor(Qt::red));
    // A child window: freed on close, its reference cleared.
    w->close();
    QVERIFY(!windowRef<TSysSynopsis>().get());
    QTRY_VERIFY(w.isNull());
}

// Starts the data modules from an ini file without a backend choice. One message must explain the
// problem, the modules must still exist, and a login afterwards must fail in the ordinary way and
// not crash.
void TestLogin::sqlServerIniGivesClearMessageAndLoginFailsCleanly()
{
    QTemporaryDir dir;
    // An installation from before the backend choice: no Backend key.
    writeFile(dir.filePath(QStringLiteral("Quavik.ini")),
              "[LocalSvr]\r\nHostName=server1\r\nDataBase=Arrive\r\nUser_Name=sa\r\n"
              "Password=xxxxxxxxxxxxxxsecret12\r\n");
    writeFile(dir.filePath(QStringLiteral("config.ini")), "[Company]\r\nName=顺达\r\n");
    // The main connection of this test stays untouched by the failed start.
    delete m_dm;
    m_dm = nullptr;
    // Cleared so that the check below proves that createDataModules() has set a record of its own.
    LoginInfo = nullptr;
    // Parent handed to the new data modules; children of a QObject are deleted with it, here at
    // the end of the test.
    QObject modules;
    StartUp::createDataModules(dir.path(), &modules);
    QVERIFY(DmQuavik);
    QVERIFY(DmLocal);
    QVERIFY(LoginInfo);
    // Takes ownership of the new record, so that it is freed even if a later check leaves the test
    // early.
    std::unique_ptr<TLoginInfo> created(LoginInfo);
    QCOMPARE(m_dialogs->texts(),
             QStringList{Database::sqlServerUnsupportedMessage(QStringLiteral("Quavik.ini"))});
    QCOMPARE(m_dialogs->lastMessage().icon, Icon::Critical);
    QCOMPARE(m_dialogs->lastMessage().caption, DialogService::applicationTitle());

    // Without the main connection the login fails with a database error.
    db().close();
    // Forgets the start-up message, so the next list holds only what the attempt reports.
    m_dialogs->clear();
    attempt(QStringLiteral("li"), QStringLiteral("Secret1"));
    QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("数据库未连接。")});
    QCOMPARE(m_login->attempts(), 1);
    QVERIFY(m_login->isVisible());
    // The global pointer goes back to the fixture's record before the temporary one is freed, so
    // it does not dangle in between.
    LoginInfo = m_info.get();
    created.reset();
}

// Goes from the menu to the windows. The user gets no rights, so the command is disabled by the
// login and has to be enabled by hand further down.
void TestLogin::mainWindowCommandsAreWired()
{
    // Connects the command names to the functions that open windows; done before the first
    // runCommand().
    StartUp::registerCommands();
    attempt(QStringLiteral("li"), QStringLiteral("Secret1"));
    QVERIFY(m_login->loggedIn());

    // Without the right the command does nothing.
    QVERIFY(!m_main->runCommand(QStringLiteral("MiReworkPw")));
    QVERIFY(!windowRef<TReworkPw>().get());
    // Sets the state that the ReworkPw right would give.
    m_main->menuItem(QStringLiteral("MiReworkPw"))->setEnabled(true);
    QVERIFY(m_main->runCommand(QStringLiteral("MiReworkPw")));
    QPointer<TReworkPw> rework = windowRef<TReworkPw>().get();
    QVERIFY(rework);
    // Opened from the main window it sits in an MDI frame, in contrast to a window opened without
    // a parent.
    QCOMPARE(rework->subWindow() != nullptr, true);
    // The command succeeds again but brings back the same window and does not open a second one.
    QVERIFY(m_main->runCommand(QStringLiteral("MiReworkPw")));
    QCOMPARE(windowRef<TReworkPw>().get(), rework.data());
    rework->close();
    QTRY_VERIFY(rework.isNull());

    // The lock button locks until the user gives his login again.
    bool sawLock = false;
    // Clicking the lock button blocks until the lock is released, so the unlocking is queued first
    // and runs inside that modal loop.
    QTimer::singleShot(0, [&] {
        TLock *lock = windowRef<TLock>().get();
        QVERIFY(lock);
        QVERIFY(lock->isVisible());
        QVERIFY(lock->isModal());
        // Set only after the checks above have passed. If one fails, the lambda is left early and
        // the flag stays false.
        sawLock = true;
        lock->EdtLoginName->setText(QStringLiteral("li"));
        lock->EdtLoginPw->setText(QStringLiteral("Secret1"));
        lock->bsSkinSpbtnOk->click();
    });
    m_main->bsSkinSpbtnLock->click();
    QVERIFY(sawLock);
    QTRY_VERIFY(!windowRef<TLock>().get());
}

// A desk's machine often runs in the C or an English locale: the client's
// own dialogs from Qt (files, printing, calendars) must be Chinese all the same.
void TestLogin::applicationSpeaksChinese()
{
    // A default-constructed QLocale is the application's default locale, so this does not depend
    // on the machine's settings.
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    QCOMPARE(QLocale().territory(), QLocale::China);
    QDateEdit picker;
    picker.setCalendarPopup(true);
    QCOMPARE(picker.locale().monthName(12), QStringLiteral("十二月"));
    QCOMPARE(picker.calendarWidget()->locale().language(), QLocale::Chinese);
    // Qt's translations are a runtime package of the client: the file
    // dialog's labels and buttons come out Chinese.
    auto chinese = [](const char *context, const char *text) {
        // translate() returns the source text when it finds no translation. "Look in:" would then
        // begin with a Latin letter, 0x4C, far below the limit on the next line, and the check
        // would fail.
        const QString t = QCoreApplication::translate(context, text);
        return !t.isEmpty() && t.at(0).unicode() >= 0x2E80;
    };
    QVERIFY(chinese("QFileDialog", "Look in:"));
    QVERIFY(chinese("QFileDialog", "File &name:"));
    // The standard button labels are looked up in a different context from the dialog's own texts,
    // so both are tried.
    QVERIFY(chinese("QPlatformTheme", "Cancel"));
    QVERIFY(chinese("QPrintDialog", "Print"));
    // Every window carries the program's own icon.
    QVERIFY(!QApplication::windowIcon().isNull());
    QVERIFY(QApplication::windowIcon().availableSizes().contains(QSize(32, 32)));
}

// Written out in place of QTEST_MAIN because the tests need a QuavikApplication: its notify(),
// locale and icon are under test. It is created before the test object, since widgets need an
// existing application.
int main(int argc, char **argv)
{
    QuavikApplication app(argc, argv);
    TestLogin test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_login_db.moc"
