#pragma once

#include <QObject>
#include <QString>

#include <atomic>

class QThread;

namespace ReceiptScannerDetail
{
class Worker;
}

/**
 * Scanning signed receipts into the image database, off the user-interface
 * thread. One worker thread does everything slow, in the order it was asked:
 * the search for the scanner and its set-up (start()), then each capture
 * (capture()): scan one page, store it as a bitmap file with AddSignatoryImg
 * on a connection of its own to the image database (a clone of Con_Img, as a
 * connection belongs to the thread that opened it). One capture finishes
 * before the next starts, so the images of a consignment are stored in the
 * order they were scanned; a capture that fails is reported and the next
 * one goes ahead.
 *
 * The scanner library keeps global state: one ReceiptScanner at a time.
 */
class ReceiptScanner : public QObject
{
    Q_OBJECT
public:
    /** Where the search for the scanner stands. */
    enum class State { NotStarted, Searching, Ready, None };

    /** How long quitting waits for captures still queued or running. */
    static constexpr int kQuitWaitMs = 15000;

    explicit ReceiptScanner(QObject *parent = nullptr);
    /** Waits for the captures still queued, as shutDown() does. */
    ~ReceiptScanner() override;

    /** Starts the search for the scanner and its set-up in the background (once). */
    void start();
    /** Returns where the search stands. */
    State state() const { return m_state; }

    /**
     * Queues a capture for consignment \a numId and returns at once; starts
     * the search first when start() was not called. Returns false (and does
     * nothing) once shutDown() has begun.
     */
    bool capture(qint64 numId);
    /** Returns the captures queued or running (and the search, while it runs). */
    int pending() const { return m_pending.load(); }

    /**
     * Lets the captures still queued finish, waiting at most \a boundMs, then
     * releases the scanner and the worker's connection. A capture still
     * running after the bound is cancelled. Returns true when every capture
     * finished. Later calls return at once.
     */
    bool shutDown(int boundMs = kQuitWaitMs);

signals:
    /** The search ended: \a found tells whether there is a scanner. */
    void searchFinished(bool found);
    /** The set-up of the scanner failed with \a message (it is tried again at the next capture). */
    void setUpFailed(const QString &message);
    /** The image of \a numId is stored. */
    void stored(qint64 numId);
    /** The capture of \a numId failed, scanning or storing, with \a message. */
    void failed(qint64 numId, const QString &message);
    /** The capture of \a numId found no scanner. */
    void noScanner(qint64 numId);

private:
    friend class ReceiptScannerDetail::Worker;

    QThread *m_thread = nullptr;
    ReceiptScannerDetail::Worker *m_worker = nullptr;
    State m_state = State::NotStarted;
    std::atomic<int> m_pending{0};
    bool m_closing = false;
    bool m_shutDown = false;
};
