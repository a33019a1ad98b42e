#pragma once

#include "DisplaySettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QSerialPort;
class QTimer;

/**
 * The numeric customer display at the counter, on a serial port. An amount
 * is shown with two commands, in this order: the indicator (ESC "s" and one
 * digit) and the amount (ESC "Q" "A", the amount's text, CR).
 *
 * The display never holds up the desk: a port that is missing, cannot be
 * opened or takes no bytes is ignored without a message, every write goes
 * out without waiting, and bytes the port has not taken within a short bound
 * are dropped, so that an old amount can never appear after a new one.
 */
class CustomerDisplay : public QObject
{
    Q_OBJECT
public:
    /** How long bytes may wait for a port that takes nothing before they are dropped. */
    static constexpr int kStuckMs = 1000;

    explicit CustomerDisplay(const DisplaySettings &settings, QObject *parent = nullptr);
    ~CustomerDisplay() override;

    /** Returns the indicator command for \a code: ESC, "s", the code's digit. */
    static QByteArray indicatorCommand(int code);
    /**
     * Returns the amount command for \a amount: ESC, "Q", "A", the text
     * without leading and trailing blanks, CR. Control characters are left
     * out, so that an amount can never end the command early or start another.
     */
    static QByteArray amountCommand(const QString &amount);
    /**
     * Returns the port the display uses for \a configured: that name when it
     * is not blank, else the first serial port of the machine (the lowest
     * ttyS port, else the first port listed); empty when there is none.
     */
    static QString portFor(const QString &configured);

    /** Opens the port; a failure leaves the display closed and silent. Returns true when open. */
    bool open();
    /** Returns true while the port is open. */
    bool isOpen() const;
    /** Returns the port name in use (empty when none was found). */
    QString portName() const;
    /** Sends the indicator \a code and then \a amount; does nothing while closed. */
    void show(int code, const QString &amount);
    /** Returns the bytes written but not yet taken by the port. */
    qint64 pendingBytes() const;
    /** Releases the port, dropping what it has not taken. */
    void close();

private:
    void dropPending();

    DisplaySettings m_settings;
    QSerialPort *m_port = nullptr;
    QTimer *m_stuck = nullptr;
};
