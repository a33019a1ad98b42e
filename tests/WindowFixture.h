#pragma once

#include "DmQuavik.h"
#include "LoginInfo.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "WindowBases.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <memory>

class QMdiArea;

/** The main window as a working window sees it: an area for children and the bar sizes. */
class TestHost : public QMainWindow, public MainHost
{
public:
    TestHost();
    ~TestHost() override;
    QMdiArea *mdiArea() const override { return m_area; }
    MainMetrics mainMetrics() const override { return metrics; }

    MainMetrics metrics{1000, 700, 20, 22, 32, 9};

private:
    QMdiArea *m_area;
};

/**
 * What a window test stands on: a fresh database as the main connection,
 * the data module, a logged-in user of branch "北京" with the rights asked
 * for, the scripted dialogs, and a main-window host. Create it in init(),
 * destroy it in cleanup(); it closes every window left open.
 */
class WindowFixture
{
public:
    /** Sets everything up; check ok() (false: the database could not be had, see why()). */
    explicit WindowFixture(const QStringList &rights = {},
                           const QString &addr = QStringLiteral("北京"));
    ~WindowFixture();
    WindowFixture(const WindowFixture &) = delete;
    WindowFixture &operator=(const WindowFixture &) = delete;

    bool ok() const { return m_ok; }
    QString why() const { return m_why; }

    ScriptedDialogs &dialogs() { return *m_dialogs; }
    TDmQuavik &dm() { return *m_dm; }
    TLoginInfo &user() { return m_user; }
    TestHost &host() { return *m_host; }
    /** Shows the host and makes it the active window, so focus can be tested; returns false when it
     * did not become active. */
    bool activateHost();

private:
    bool m_ok = false;
    QString m_why;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TDmQuavik> m_dm;
    std::unique_ptr<TestHost> m_host;
    TLoginInfo m_user;
};

/** Creates \a fixture in a test function, skipping or failing with the reason as a fresh database
 * does. */
#define QUAVIK_WINDOW_FIXTURE(fixture, ...)                                                        \
    do {                                                                                           \
        QUAVIK_NEED_BACKEND();                                                                     \
        fixture = std::make_unique<WindowFixture>(__VA_ARGS__);                                    \
        QVERIFY2(fixture->ok(), qPrintable(fixture->why()));                                       \
    } while (0)
