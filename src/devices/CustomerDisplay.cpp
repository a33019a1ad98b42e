#include "CustomerDisplay.h"

#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTimer>

#include <algorithm>

CustomerDisplay::CustomerDisplay(const DisplaySettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings), m_port(new QSerialPort(this)),
      m_stuck(new QTimer(this))
{
    m_stuck->setSingleShot(true);
    connect(m_stuck, &QTimer::timeout, this, [this] {
        if (pendingBytes() > 0)
            dropPending();
    });
    connect(m_port, &QSerialPort::bytesWritten, this, [this] {
        if (m_port->bytesToWrite() == 0)
            m_stuck->stop();
    });
    // A display unplugged while the desk is open: stop talking to it rather
    // than fill a buffer nobody takes.
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::ResourceError)
            QTimer::singleShot(0, this, &CustomerDisplay::close);
    });
}

CustomerDisplay::~CustomerDisplay()
{
    close();
}

QByteArray CustomerDisplay::indicatorCommand(int code)
{
    QByteArray bytes("\x1bs");
    bytes.append(char('0' + code));
    return bytes;
}

QByteArray CustomerDisplay::amountCommand(const QString &amount)
{
    QByteArray bytes("\x1bQA");
    const QByteArray text = amount.trimmed().toLatin1();
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            bytes.append(c);
    }
    bytes.append('\r');
    return bytes;
}

QString CustomerDisplay::portFor(const QString &configured)
{
    if (!configured.trimmed().isEmpty())
        return configured.trimmed();
    QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    if (ports.isEmpty())
        return {};
    // The machine's own first port is what "port 1" has always meant; an
    // adapter stands in only where there is none.
    auto ttyS = [](const QSerialPortInfo &p) {
        const QString n = p.portName();
        bool ok = false;
        const int number = n.startsWith(QLatin1String("ttyS")) ? n.mid(4).toInt(&ok) : -1;
        return ok ? number : -1;
    };
    auto best = std::min_element(ports.cbegin(), ports.cend(), [&](const auto &a, const auto &b) {
        const int na = ttyS(a), nb = ttyS(b);
        if ((na >= 0) != (nb >= 0))
            return na >= 0;
        if (na >= 0)
            return na < nb;
        return false; // keep the system's order among the others
    });
    return best->portName();
}

bool CustomerDisplay::open()
{
    if (m_port->isOpen())
        return true;
    const QString name = portFor(m_settings.port);
    if (name.isEmpty())
        return false;
    m_port->setPortName(name);
    m_port->setBaudRate(m_settings.baudRate > 0 ? m_settings.baudRate : 2400);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    // The port opens without waiting for a carrier; a failure is no concern
    // of the cashier's, the desk works the same without a display.
    return m_port->open(QIODevice::WriteOnly);
}

bool CustomerDisplay::isOpen() const
{
    return m_port->isOpen();
}

QString CustomerDisplay::portName() const
{
    return m_port->portName();
}

void CustomerDisplay::show(int code, const QString &amount)
{
    if (!m_port->isOpen())
        return;
    // What the port has not taken by now belongs to an earlier amount: it
    // must not reach the display after this one.
    if (m_port->bytesToWrite() > 0)
        dropPending();
    m_port->write(indicatorCommand(code));
    m_port->write(amountCommand(amount));
    // Hands the bytes to the port as far as it takes them now, without waiting.
    m_port->flush();
    if (m_port->bytesToWrite() > 0 && !m_stuck->isActive())
        m_stuck->start(kStuckMs);
}

qint64 CustomerDisplay::pendingBytes() const
{
    return m_port->isOpen() ? m_port->bytesToWrite() : 0;
}

void CustomerDisplay::dropPending()
{
    m_stuck->stop();
    if (m_port->isOpen())
        m_port->clear(QSerialPort::Output);
}

void CustomerDisplay::close()
{
    m_stuck->stop();
    if (!m_port->isOpen())
        return;
    m_port->flush();
    // Bytes still waiting here mean the port takes nothing: drop them, so that
    // closing never waits for a display that does not read.
    if (m_port->bytesToWrite() > 0)
        m_port->clear(QSerialPort::Output);
    m_port->close();
}
