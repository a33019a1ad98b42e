// The customer display: the bytes it sends, through a pseudo-terminal pair,
// and its silence on a port that is missing or takes nothing.
#include "CustomerDisplay.h"
#include "ScriptedDialogs.h"

#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace
{

// A pseudo-terminal pair: the display writes to the terminal end, the test
// reads what arrives at the other end as the display would.
class PtyPair
{
public:
    PtyPair()
    {
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            return;
        m_name = QString::fromLocal8Bit(name);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    bool ok() const { return !m_name.isEmpty(); }
    QString name() const { return m_name; }

    /** Returns what has arrived so far. */
    QByteArray readAll()
    {
        QByteArray out;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_name;
};

DisplaySettings settingsFor(const QString &port)
{
    DisplaySettings s;
    s.port = port;
    return s;
}

QByteArray expected(char code, const QByteArray &amount)
{
    return QByteArray("\x1bs") + code + QByteArray("\x1bQA") + amount + '\r';
}

} // namespace

class TestCustomerDisplay : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void amountsReachThePort_data();
    void amountsReachThePort();
    void amountsKeepTheirOrder();
    void absentPortIsSilent();
    void stuckPortNeverHoldsAnOldAmount();
    void configuredPortIsUsed();
};

void TestCustomerDisplay::commands_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("due") << 3 << "11" << expected('3', "11");
    QTest::newRow("paid, blanks trimmed") << 2 << "  50 " << expected('2', "50");
    QTest::newRow("change with sign and point") << 4 << "-3.5" << expected('4', "-3.5");
    QTest::newRow("change zero") << 4 << "0" << expected('4', "0");
    // A control character inside would end the command early or start another.
    QTest::newRow("control characters left out") << 4
                                                 << QStringLiteral("1\r2\x1b"
                                                                   "3")
                                                 << expected('4', "123");
}

void TestCustomerDisplay::commands()
{
    QFETCH(int, code);
    QFETCH(QString, amount);
    QFETCH(QByteArray, bytes);
    QCOMPARE(CustomerDisplay::indicatorCommand(code) + CustomerDisplay::amountCommand(amount),
             bytes);
}

void TestCustomerDisplay::amountsReachThePort_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("3 due") << 3 << "11" << QByteArray("\x1b\x73\x33\x1b\x51\x41\x31\x31\x0d");
    QTest::newRow("2 paid") << 2 << "100" << QByteArray("\x1b\x73\x32\x1b\x51\x41\x31\x30\x30\x0d");
    QTest::newRow("4 change") << 4 << "89" << QByteArray("\x1b\x73\x34\x1b\x51\x41\x38\x39\x0d");
}

void TestCustomerDisplay::amountsReachThePort()
{
    QFETCH(int, code);
    QFETCH(QString, amount);
    QFETCH(QByteArray, bytes);

    PtyPair pty;
    QVERIFY(pty.ok());
    ScriptedDialogs dialogs;
    CustomerDisplay display(settingsFor(pty.name()));
    QVERIFY(display.open());
    display.show(code, amount);
    QCOMPARE(pty.readAll(), bytes);
    QCOMPARE(display.pendingBytes(), 0);
    QVERIFY(dialogs.messages().isEmpty());
}

void TestCustomerDisplay::amountsKeepTheirOrder()
{
    // One collection: due, paid, change, then the desk closes and opens again.
    PtyPair pty;
    QVERIFY(pty.ok());
    CustomerDisplay display(settingsFor(pty.name()));
    QVERIFY(display.open());
    display.show(3, "11");
    display.show(2, "20");
    display.show(4, "9");
    display.close();
    QVERIFY(!display.isOpen());
    display.show(3, "99"); // released: nothing goes out
    QCOMPARE(pty.readAll(), expected('3', "11") + expected('2', "20") + expected('4', "9"));

    QVERIFY(display.open());
    display.show(3, "7");
    QCOMPARE(pty.readAll(), expected('3', "7"));
}

void TestCustomerDisplay::absentPortIsSilent()
{
    ScriptedDialogs dialogs;
    CustomerDisplay display(settingsFor(QStringLiteral("/dev/quavik-no-such-port")));
    QVERIFY(!display.open());
    display.show(3, "11");
    display.show(4, "0");
    QCOMPARE(display.pendingBytes(), 0);
    display.close();
    QVERIFY(dialogs.messages().isEmpty());
}

void TestCustomerDisplay::stuckPortNeverHoldsAnOldAmount()
{
    // Nobody reads the other end: the terminal's buffer fills, and the port
    // takes nothing more. Sending must still return at once.
    PtyPair pty;
    QVERIFY(pty.ok());
    CustomerDisplay display(settingsFor(pty.name()));
    QVERIFY(display.open());
    const QByteArray one = expected('4', "12345");
    int sent = 0;
    while (display.pendingBytes() == 0 && sent < 200000) {
        display.show(4, "12345");
        ++sent;
    }
    QVERIFY2(display.pendingBytes() > 0, "the terminal never filled up");
    // What waits is never more than the last amount.
    QVERIFY(display.pendingBytes() <= one.size());

    // The display takes bytes again: the next amount arrives alone, not
    // behind the one that was waiting.
    pty.readAll();
    display.show(3, "8");
    QCOMPARE(pty.readAll(), expected('3', "8"));
    QCOMPARE(display.pendingBytes(), 0);

    // Stuck again and left alone: the waiting bytes are dropped after the bound.
    while (display.pendingBytes() == 0 && sent < 400000) {
        display.show(4, "12345");
        ++sent;
    }
    QVERIFY(display.pendingBytes() > 0);
    QTRY_COMPARE_WITH_TIMEOUT(display.pendingBytes(), 0, 10 * CustomerDisplay::kStuckMs);
    display.close();
    QVERIFY(!display.isOpen());
}

void TestCustomerDisplay::configuredPortIsUsed()
{
    QCOMPARE(CustomerDisplay::portFor(QStringLiteral(" ttyUSB3 ")), QStringLiteral("ttyUSB3"));
    QCOMPARE(CustomerDisplay::portFor(QStringLiteral("/dev/ttyS1")), QStringLiteral("/dev/ttyS1"));
}

QTEST_MAIN(TestCustomerDisplay)
#include "tst_customerdisplay.moc"
