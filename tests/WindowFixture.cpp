/*
 * Sets up what a window test needs and takes it down again: database, scripted dialogs, data
 * module, the user behind the global LoginInfo, and the host window. If the database cannot be
 * opened, the constructor returns early with the other pointers still null, so the accessors may
 * be used only once ok() is true.
 */
#include "WindowFixture.h"

#include "Database.h"
#include "Fixtures.h"
#include "TestSupport.h"

#include <QApplication>
#include <QMdiArea>
#include <QPointer>
#include <QTest>

TestHost::TestHost() : m_area(new QMdiArea)
{
    prepareMdiArea(m_area);
    setCentralWidget(m_area);
    resize(1000, 700);
}

TestHost::~TestHost() = default;

WindowFixture::WindowFixture(const QStringList &rights, const QString &addr)
{
    QString why;
    if (!TestSupport::openFreshDatabase(Database::kMain, &why)) {
        m_why = why;
        return;
    }
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_dm = std::make_unique<TDmQuavik>();
    m_user.UserID =
        Fixtures::addUser(QStringLiteral("tester"), QStringLiteral("测试员"), addr, rights);
    m_user.UserName = QStringLiteral("测试员");
    m_user.LoginName = QStringLiteral("tester");
    m_user.Addr = addr;
    m_user.LoggedIn = true;
    LoginInfo = &m_user;
    m_host = std::make_unique<TestHost>();
    m_ok = true;
}

bool WindowFixture::activateHost()
{
    m_host->show();
    QApplication::setActiveWindow(m_host.get());
    return QTest::qWaitForWindowActive(m_host.get());
}

WindowFixture::~WindowFixture()
{
    // Windows first: they may still reach the data module and the user as they go.
    // Popups (a combo box's list) are top-level too but go with their owner.
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != m_host.get() && !w->parent())
            windows.append(w);
    // Deleting one window may destroy another in the list; its QPointer is then null and the
    // delete does nothing.
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
    m_host.reset();
    // Another user set meanwhile is left in place; only the pointer to this fixture's member would
    // dangle.
    if (LoginInfo == &m_user)
        LoginInfo = nullptr;
    m_dm.reset();
    m_dialogs.reset();
    if (m_ok)
        TestSupport::dropDatabase(Database::kMain);
}
