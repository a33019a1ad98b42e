/*
 * Drives the lock window and the password window the way a user would, by filling fields and
 * clicking buttons, then checks the window, the recorded messages, the login record and the stored
 * row. Before a test runs, a new database gets one user row and LoginInfo is pointed at a matching
 * record, so both windows work from a known login. Message boxes go to a recorder, which is why a
 * click returns at once and its texts can be counted. Afterwards the windows are deleted first and
 * the database is dropped last. The data-driven tests take their rows from the method of the same
 * name ending in _data.
 */
#include "Database.h"
#include "LoginInfo.h"
#include "Password.h"
#include "ScriptedDialogs.h"
#include "Sql.h"
#include "TLock.h"
#include "TReworkPw.h"
#include "TestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

using Msg = ScriptedDialogs::Message;
using Icon = DialogService::Icon;

namespace
{

// Used both for the inserted row and for the login record, so the two agree at the start of a
// test.
const QString kLogin = QStringLiteral("li");
const QString kPassword = QStringLiteral("Secret1");

QSqlDatabase db()
{
    return Database::main();
}

} // namespace

// The lock screen and the password change against a real database: the
// lock compares with this run's login exactly, and a changed password is
// stored as a hash and becomes the only one that unlocks.
class TestLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void unlock_data();
    void unlock();
    void attemptsAreUnlimited();
    void cancelEmptiesBothFields();
    void closingIsRefused();
    void keys();
    void showLockScreenIsModalAndFreshEachTime();

    void changePassword_data();
    void changePassword();
    void changePasswordDatabaseErrorKeepsPassword();
    void clearAndExit();
    void fieldsAreEmptiedWhenClosed();
    void enterInConfirmationConfirms();
    void onlyOneWindow();
    void afterChangeOnlyTheNewPasswordUnlocks();

private:
    QString storedPw() const;
    TLock *newLock();
    TReworkPw *newRework();

    // Created anew for each test, so message counts start from zero.
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    // LoginInfo points at this member while a test runs. The windows and the checks therefore see
    // the same record, and a changed password shows up here at once.
    TLoginInfo m_info;
    // Hashed once for the whole run and stored again before each test. The rows may share it
    // because each test starts with a new database.
    QString m_initialHash;
};

void TestLock::initTestCase()
{
    m_initialHash = Password::hash(kPassword);
}

// The database must exist before the insert, and the row before its NumID can be read back into
// the login record. LoginInfo is set last, when the record is complete.
void TestLock::init()
{
    QUAVIK_FRESH_DB(Database::kMain);
    m_dialogs = std::make_unique<ScriptedDialogs>();
    Sql::exec(db(),
              QStringLiteral("insert into UserInfo (LoginName, Department, Job, UserLevel, "
                             "UserName, Pw, Addr) values (?, '配送部', '文员', 'Users', ?, ?, ?)"),
              {kLogin, QStringLiteral("李四"), m_initialHash, QStringLiteral("北京")});
    // What this run's login left in the current-user record.
    m_info.clear();
    // The query has no where clause, so it relies on the row just inserted being the only one in
    // the table.
    m_info.UserID = Sql::scalar(db(), QStringLiteral("select NumID from UserInfo")).toInt();
    m_info.UserName = QStringLiteral("李四");
    m_info.LoginName = kLogin;
    // The record holds the password as typed, while the row holds its hash. Tests compare this
    // field with plain text and the column through Password::verify.
    m_info.Password = kPassword;
    m_info.LoggedIn = true;
    LoginInfo = &m_info;
}

// Windows go first, while the login record, the dialogs and the database are still there for their
// destructors. This also removes windows that a failed test left open, so that they cannot reach
// into the next one.
void TestLock::cleanup()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        delete w;
    LoginInfo = nullptr;
    m_dialogs.reset();
    TestSupport::dropDatabase(Database::kMain);
}

// Reads the column from the database and not from m_info, so a test can tell a stored change from
// one made only in memory.
QString TestLock::storedPw() const
{
    return Sql::scalar(db(), QStringLiteral("select Pw from UserInfo where NumID = ?"),
                       {m_info.UserID})
        .toString();
}

// The lock has no parent. It is released after a successful unlock, otherwise cleanup() deletes
// it, so callers keep it in a QPointer that turns null by itself.
TLock *TestLock::newLock()
{
    auto *lock = new TLock;
    lock->show();
    return lock;
}

// Opened without a main window, so it is a top-level widget that cleanup() finds if the test
// leaves it open.
TReworkPw *TestLock::newRework()
{
    auto *w = new TReworkPw(nullptr);
    w->showForm();
    return w;
}

// The two flags give three outcomes: unlocked, refused with a message, or ignored without one. A
// row with both flags false expects the third.
void TestLock::unlock_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pw");
    QTest::addColumn<bool>("unlocks");
    QTest::addColumn<bool>("refused"); // false: nothing happens at all

    QTest::newRow("this run's login") << kLogin << kPassword << true << false;
    // The comparison is exact: "secret1" against "Secret1" differs in one letter's case and is
    // refused, and so is a single trailing blank further down.
    QTest::newRow("password in another case")
        << kLogin << QStringLiteral("secret1") << false << true;
    QTest::newRow("name in another case") << QStringLiteral("LI") << kPassword << false << true;
    QTest::newRow("blank after the password")
        << kLogin << QStringLiteral("Secret1 ") << false << true;
    QTest::newRow("another user's name") << QStringLiteral("wang") << kPassword << false << true;
    // One empty field is enough to make the button do nothing, so these rows expect neither a
    // message nor an unlock.
    QTest::newRow("empty password") << kLogin << QString() << false << false;
    QTest::newRow("empty name") << QString() << kPassword << false << false;
    QTest::newRow("both empty") << QString() << QString() << false << false;
}

void TestLock::unlock()
{
    QFETCH(QString, name);
    QFETCH(QString, pw);
    QFETCH(bool, unlocks);
    QFETCH(bool, refused);

    QPointer<TLock> lock = newLock();
    QCOMPARE(lock->windowTitle(), QStringLiteral("系统锁定"));
    QVERIFY(lock->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(lock->EdtLoginPw->echoMode(), QLineEdit::Password);
    lock->EdtLoginName->setText(name);
    lock->EdtLoginPw->setText(pw);
    // click() runs the button's handler before it returns, so the result can be checked on the
    // next line.
    lock->bsSkinSpbtnOk->click();

    if (unlocks) {
        QVERIFY(m_dialogs->messages().isEmpty());
        QVERIFY(lock->isUnlocked());
        QVERIFY(!lock->isVisible());
        // The window is hidden at once but may be deleted later, from the event loop. QTRY_VERIFY
        // keeps processing events until the pointer is null or the time runs out.
        QTRY_VERIFY(lock.isNull()); // released after unlocking
        return;
    }
    QVERIFY(!lock->isUnlocked());
    QVERIFY(lock->isVisible());
    if (!refused) {
        QVERIFY(m_dialogs->messages().isEmpty());
        return;
    }
    QCOMPARE(m_dialogs->messages().size(), 1);
    const Msg m = m_dialogs->lastMessage();
    QCOMPARE(m.text, QStringLiteral("非法用户！"));
    QCOMPARE(m.caption, DialogService::applicationTitle());
    QCOMPARE(m.icon, Icon::Information);
    // focusWidget() gives the child that has or would get the focus, so this check does not need
    // the window to be active.
    QCOMPARE(lock->focusWidget(), lock->EdtLoginName);
}

// Ten wrong passwords, "wrong0" to "wrong9", give ten messages and leave the lock up. The right
// one must still work after them, unlike at the login, where the third failure ends the program.
void TestLock::attemptsAreUnlimited()
{
    QPointer<TLock> lock = newLock();
    for (int i = 0; i < 10; ++i) {
        lock->EdtLoginName->setText(kLogin);
        lock->EdtLoginPw->setText(QStringLiteral("wrong%1").arg(i));
        lock->bsSkinSpbtnOk->click();
    }
    QCOMPARE(m_dialogs->messages().size(), 10);
    QVERIFY(lock->isVisible());
    // The name is not typed again, so this also needs the last refusal to have left it in its
    // field.
    lock->EdtLoginPw->setText(kPassword);
    lock->bsSkinSpbtnOk->click();
    QVERIFY(lock->isUnlocked());
    // Still ten: a successful unlock shows no message of its own.
    QCOMPARE(m_dialogs->messages().size(), 10);
}

void TestLock::cancelEmptiesBothFields()
{
    QPointer<TLock> lock = newLock();
    lock->EdtLoginName->setText(kLogin);
    lock->EdtLoginPw->setText(QStringLiteral("half"));
    lock->bsSkinSpbtnCancel->click();
    QCOMPARE(lock->EdtLoginName->text(), QString());
    QCOMPARE(lock->EdtLoginPw->text(), QString());
    QVERIFY(lock->isVisible());
    QVERIFY(!lock->isUnlocked());
    QVERIFY(m_dialogs->messages().isEmpty());
}

// Tries the three ways out of a dialog: close(), which returns false when the close event is
// ignored, the Escape key, and a direct reject(). The lock must survive them in a row.
void TestLock::closingIsRefused()
{
    QPointer<TLock> lock = newLock();
    // Key events and focus changes depend on an active window, so the test waits for activation
    // before it sends any.
    QApplication::setActiveWindow(lock);
    QVERIFY(QTest::qWaitForWindowActive(lock));
    QVERIFY(!lock->close());
    QTest::keyClick(lock, Qt::Key_Escape);
    lock->reject();
    QVERIFY(lock->isVisible());
    QVERIFY(!lock->isUnlocked());
}

// Return and Down move from the name to the password and Up moves back. Return in the password
// field confirms, so the whole unlock works without the mouse.
void TestLock::keys()
{
    QPointer<TLock> lock = newLock();
    QApplication::setActiveWindow(lock);
    QVERIFY(QTest::qWaitForWindowActive(lock));
    lock->EdtLoginName->setFocus();
    QTest::keyClicks(lock->EdtLoginName, kLogin);
    QTest::keyClick(lock->EdtLoginName, Qt::Key_Return);
    QCOMPARE(lock->focusWidget(), lock->EdtLoginPw);
    QTest::keyClick(lock->EdtLoginPw, Qt::Key_Up);
    QCOMPARE(lock->focusWidget(), lock->EdtLoginName);
    QTest::keyClick(lock->EdtLoginName, Qt::Key_Down);
    QCOMPARE(lock->focusWidget(), lock->EdtLoginPw);
    QTest::keyClicks(lock->EdtLoginPw, kPassword);
    QTest::keyClick(lock->EdtLoginPw, Qt::Key_Return);
    QVERIFY(lock->isUnlocked());
}

void TestLock::showLockScreenIsModalAndFreshEachTime()
{
    // QPointers, so that a lock freed between the rounds reads as null and does not dangle.
    QList<QPointer<TLock>> seen;
    for (int round = 0; round < 2; ++round) {
        // showLockScreen() does not return until the lock is done, so the work is queued
        // beforehand. The zero timer fires once the event loop inside that call runs, when the
        // lock is already showing.
        QTimer::singleShot(0, [&] {
            TLock *lock = windowRef<TLock>().get();
            QVERIFY(lock);
            seen << lock;
            QVERIFY(lock->isVisible());
            QCOMPARE(lock->windowModality(), Qt::ApplicationModal);
            // In the middle of the screen, the halves rounded toward zero.
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            // Integer division drops the half pixel: with a screen 1366 wide and a lock 401 wide
            // the offset is 965 / 2 = 482. The screen's own x and y are added because the
            // available area need not start at 0.
            QCOMPARE(lock->pos(), QPoint(screen.x() + (screen.width() - lock->width()) / 2,
                                         screen.y() + (screen.height() - lock->height()) / 2));
            lock->EdtLoginName->setText(kLogin);
            // A wrong password first, then the right one, so each round leaves exactly one message
            // and then ends the modal run.
            lock->EdtLoginPw->setText(QStringLiteral("bad"));
            lock->bsSkinSpbtnOk->click();
            lock->EdtLoginPw->setText(kPassword);
            lock->bsSkinSpbtnOk->click();
        });
        showLockScreen();
        QCOMPARE(seen.size(), round + 1);
        // Either state is accepted here, because the lock may already be freed or may still be
        // waiting for its deletion.
        QVERIFY(seen.last().isNull() || seen.last()->isUnlocked());
        // The reference has to be clear before the next round, otherwise the lambda could pick up
        // the old lock in place of a new one.
        QTRY_VERIFY(!windowRef<TLock>().get());
    }
    QCOMPARE(m_dialogs->texts(),
             (QStringList{QStringLiteral("非法用户！"), QStringLiteral("非法用户！")}));
    QTRY_VERIFY(seen.at(0).isNull() && seen.at(1).isNull());
}

// An empty message means that the click is ignored; its icon value 0 is then not looked at. The
// remaining rows name the text and icon of the one message expected.
void TestLock::changePassword_data()
{
    QTest::addColumn<QString>("oldPw");
    QTest::addColumn<QString>("newPw");
    QTest::addColumn<QString>("confirmPw");
    QTest::addColumn<QString>("message"); // empty: nothing happens
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("changed");

    const int warning = int(Icon::Warning);
    const int info = int(Icon::Information);
    QTest::newRow("old empty") << QString() << "n"
                               << "n" << QString() << 0 << false;
    QTest::newRow("new empty") << kPassword << QString() << "n" << QString() << 0 << false;
    QTest::newRow("confirmation empty") << kPassword << "n" << QString() << QString() << 0 << false;
    QTest::newRow("old wrong") << QStringLiteral("secret1") << "n"
                               << "n" << QStringLiteral("密码错误！") << warning << false;
    // Both mistakes at once: the message about the old password wins, so that check comes before
    // the comparison of the two new entries.
    QTest::newRow("old wrong and confirmation differs")
        << QStringLiteral("x") << "n1"
        << "n2" << QStringLiteral("密码错误！") << warning << false;
    QTest::newRow("confirmation differs")
        << kPassword << "n1"
        << "n2" << QStringLiteral("确认密码错误！") << warning << false;
    QTest::newRow("confirmation differs in case")
        << kPassword << "Neu"
        << "neu" << QStringLiteral("确认密码错误！") << warning << false;
    QTest::newRow("success") << kPassword << QStringLiteral("新密码9") << QStringLiteral("新密码9")
                             << QStringLiteral("恭喜你，修改密码成功！") << info << true;
    // Both kinds of quote must reach the hash unchanged. Password::verify on the stored value
    // proves it, since a lost or doubled character would no longer match.
    QTest::newRow("success with a quote")
        << kPassword << QStringLiteral("a'b\"c") << QStringLiteral("a'b\"c")
        << QStringLiteral("恭喜你，修改密码成功！") << info << true;
}

void TestLock::changePassword()
{
    QFETCH(QString, oldPw);
    QFETCH(QString, newPw);
    QFETCH(QString, confirmPw);
    QFETCH(QString, message);
    QFETCH(int, icon);
    QFETCH(bool, changed);

    QPointer<TReworkPw> w = newRework();
    QCOMPARE(w->windowTitle(), QStringLiteral("修改密码"));
    for (QLineEdit *e : {w->EdtoldPw, w->EdtNewPw, w->EdtConfirmPw})
        QCOMPARE(e->echoMode(), QLineEdit::Password);
    QCOMPARE(w->bsSkinSpbtnOk->text(), QStringLiteral("确定"));
    QCOMPARE(w->bsSkinSpbtnClear->text(), QStringLiteral("清空"));
    QCOMPARE(w->bsSkinSpbtnExit->text(), QStringLiteral("退出"));

    // Taken before the click, as the reference for whether the row was touched.
    const QString before = storedPw();
    w->EdtoldPw->setText(oldPw);
    w->EdtNewPw->setText(newPw);
    w->EdtConfirmPw->setText(confirmPw);
    w->bsSkinSpbtnOk->click();

    // An ignored click leaves the three texts in place, so the user can fill in the missing one.
    if (message.isEmpty()) {
        QVERIFY(m_dialogs->messages().isEmpty());
        QCOMPARE(w->EdtoldPw->text(), oldPw);
        QCOMPARE(w->EdtNewPw->text(), newPw);
        QCOMPARE(w->EdtConfirmPw->text(), confirmPw);
    } else {
        QCOMPARE(m_dialogs->messages().size(), 1);
        const Msg m = m_dialogs->lastMessage();
        QCOMPARE(m.text, message);
        QCOMPARE(m.caption, DialogService::applicationTitle());
        QCOMPARE(int(m.icon), icon);
        // Once a message has been shown the fields are emptied, after a refusal as well as after
        // success. A refusal also puts the cursor back into the first field.
        for (QLineEdit *e : {w->EdtoldPw, w->EdtNewPw, w->EdtConfirmPw})
            QCOMPARE(e->text(), QString());
        if (!changed)
            QCOMPARE(w->focusWidget(), w->EdtoldPw);
    }

    const QString after = storedPw();
    if (!changed) {
        QCOMPARE(after, before);
        QCOMPARE(m_info.Password, kPassword);
        return;
    }
    // The stored value must be a new hash that does not contain the typed text, accepts the new
    // password and no longer accepts the old one.
    QVERIFY(after != before);
    QVERIFY(Password::isHash(after));
    QVERIFY(!after.contains(newPw));
    QVERIFY(Password::verify(after, newPw));
    QVERIFY(!Password::verify(after, kPassword));
    // The record of this run must follow the database, because the lock and the next change are
    // checked against it.
    QCOMPARE(m_info.Password, newPw);
    QVERIFY(w->isVisible());
}

// Two ways for the update to fail: a closed connection and a missing row. In both cases the record
// in memory must keep the old password, so it may change only after the database has accepted the
// new one.
void TestLock::changePasswordDatabaseErrorKeepsPassword()
{
    QPointer<TReworkPw> w = newRework();
    const QString before = storedPw();
    // Copies of a QSqlDatabase share one connection, so closing this copy closes it for the
    // window's code too.
    db().close();
    w->EdtoldPw->setText(kPassword);
    w->EdtNewPw->setText(QStringLiteral("neu"));
    w->EdtConfirmPw->setText(QStringLiteral("neu"));
    w->bsSkinSpbtnOk->click();
    QCOMPARE(m_dialogs->messages().size(), 1);
    const Msg m = m_dialogs->lastMessage();
    QCOMPARE(m.icon, Icon::Critical);
    QCOMPARE(m.caption, DialogService::applicationTitle());
    QVERIFY(!m.text.contains(QStringLiteral("恭喜")));
    QCOMPARE(m_info.Password, kPassword);
    // Opened again so that storedPw() can read the row and show that nothing was written.
    QVERIFY(db().open());
    QCOMPARE(storedPw(), before);

    // A removed user record is no success either.
    Sql::exec(db(), QStringLiteral("delete from UserInfo"));
    w->EdtoldPw->setText(kPassword);
    w->EdtNewPw->setText(QStringLiteral("neu"));
    w->EdtConfirmPw->setText(QStringLiteral("neu"));
    w->bsSkinSpbtnOk->click();
    // An update that matches no row raises no SQL error by itself, so this second message shows
    // that the missing row is noticed all the same.
    QCOMPARE(m_dialogs->messages().size(), 2);
    QCOMPARE(m_dialogs->lastMessage().icon, Icon::Critical);
    QCOMPARE(m_info.Password, kPassword);
}

void TestLock::clearAndExit()
{
    QPointer<TReworkPw> w = newRework();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->EdtoldPw->setText(QStringLiteral("a"));
    w->EdtNewPw->setText(QStringLiteral("b"));
    w->EdtConfirmPw->setText(QStringLiteral("c"));
    // The focus is put in the last field on purpose, so that finding it in the first one
    // afterwards proves that the clear button moved it.
    w->EdtConfirmPw->setFocus();
    w->bsSkinSpbtnClear->click();
    for (QLineEdit *e : {w->EdtoldPw, w->EdtNewPw, w->EdtConfirmPw})
        QCOMPARE(e->text(), QString());
    QCOMPARE(w->focusWidget(), w->EdtoldPw);
    QVERIFY(m_dialogs->messages().isEmpty());

    w->bsSkinSpbtnExit->click();
    // The window reference is empty right after the click, while the object itself may live on
    // until the event loop deletes it. Hence the plain check here and the waiting one below.
    QVERIFY(!windowRef<TReworkPw>().get());
    QTRY_VERIFY(w.isNull());
}

void TestLock::fieldsAreEmptiedWhenClosed()
{
    QPointer<TReworkPw> w = newRework();
    w->EdtoldPw->setText(QStringLiteral("a"));
    w->EdtNewPw->setText(QStringLiteral("b"));
    w->EdtConfirmPw->setText(QStringLiteral("c"));
    QStringList atClose;
    // The texts are copied while the closed signal is being handled, because the fields are gone
    // once the window is deleted. Three empty strings mean that they were emptied before the
    // signal.
    connect(w, &FormBase::closed, this, [&] {
        atClose = {w->EdtoldPw->text(), w->EdtNewPw->text(), w->EdtConfirmPw->text()};
    });
    QVERIFY(w->close());
    QCOMPARE(atClose, (QStringList{QString(), QString(), QString()}));
    QTRY_VERIFY(w.isNull());
}

// Walks the form by keyboard alone. Return moves on from the first two fields and confirms only in
// the last.
void TestLock::enterInConfirmationConfirms()
{
    QPointer<TReworkPw> w = newRework();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->EdtoldPw->setFocus();
    QTest::keyClicks(w->EdtoldPw, kPassword);
    QTest::keyClick(w->EdtoldPw, Qt::Key_Return);
    QCOMPARE(w->focusWidget(), w->EdtNewPw);
    QTest::keyClicks(w->EdtNewPw, QStringLiteral("neu"));
    QTest::keyClick(w->EdtNewPw, Qt::Key_Down);
    QCOMPARE(w->focusWidget(), w->EdtConfirmPw);
    QTest::keyClick(w->EdtConfirmPw, Qt::Key_Up);
    QCOMPARE(w->focusWidget(), w->EdtNewPw);
    QTest::keyClick(w->EdtNewPw, Qt::Key_Return);
    // No message yet: Return in the second field has moved the focus and has not started the
    // change.
    QVERIFY(m_dialogs->messages().isEmpty());
    QTest::keyClicks(w->EdtConfirmPw, QStringLiteral("neu"));
    QTest::keyClick(w->EdtConfirmPw, Qt::Key_Return);
    QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("恭喜你，修改密码成功！")});
    QCOMPARE(m_info.Password, QStringLiteral("neu"));
}

// A second open call must give back the existing window. After that one has closed and been freed,
// another call must create a window again.
void TestLock::onlyOneWindow()
{
    openReworkPw(nullptr);
    QPointer<TReworkPw> first = windowRef<TReworkPw>().get();
    QVERIFY(first);
    openReworkPw(nullptr);
    QCOMPARE(windowRef<TReworkPw>().get(), first.data());
    first->close();
    QTRY_VERIFY(first.isNull());
    openReworkPw(nullptr);
    QVERIFY(windowRef<TReworkPw>().get());
}

// Runs both windows against the same login record: the change in one must at once decide what the
// other accepts.
void TestLock::afterChangeOnlyTheNewPasswordUnlocks()
{
    QPointer<TReworkPw> w = newRework();
    w->EdtoldPw->setText(kPassword);
    w->EdtNewPw->setText(QStringLiteral("Neu2"));
    w->EdtConfirmPw->setText(QStringLiteral("Neu2"));
    w->bsSkinSpbtnOk->click();
    QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("恭喜你，修改密码成功！")});
    // Drops the success message, so that the list compared below holds just the two refusals.
    m_dialogs->clear();

    QPointer<TLock> lock = newLock();
    // Tries the old password and the new one in the wrong case, "neu2" against "Neu2". Both must
    // be refused.
    for (const QString &refused : {kPassword, QStringLiteral("neu2")}) {
        lock->EdtLoginName->setText(kLogin);
        lock->EdtLoginPw->setText(refused);
        lock->bsSkinSpbtnOk->click();
        QVERIFY(!lock->isUnlocked());
    }
    QCOMPARE(m_dialogs->texts(),
             (QStringList{QStringLiteral("非法用户！"), QStringLiteral("非法用户！")}));
    lock->EdtLoginPw->setText(QStringLiteral("Neu2"));
    lock->bsSkinSpbtnOk->click();
    QVERIFY(lock->isUnlocked());

    // The old password is refused by the next change as well.
    w->EdtoldPw->setText(kPassword);
    // The password window stayed open after its success and is used again here without being
    // reopened.
    w->EdtNewPw->setText(QStringLiteral("x"));
    w->EdtConfirmPw->setText(QStringLiteral("x"));
    w->bsSkinSpbtnOk->click();
    QCOMPARE(m_dialogs->lastMessage().text, QStringLiteral("密码错误！"));
}

// Creates a QApplication and runs the slots of TestLock. The moc file is included below because
// the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestLock)
#include "tst_lock_db.moc"
