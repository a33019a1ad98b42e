#include "ReceiptScanner.h"

#include "Database.h"
#include "DbError.h"
#include "Procedures.h"
#include "SaneScanner.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QThread>

#include <memory>
#include <mutex>

namespace ReceiptScannerDetail
{

// Lives on the worker thread; every member is used there only, except
// abort, scanner and owner, which shutDown() touches once the bound has passed.
class Worker : public QObject
{
public:
    explicit Worker(ReceiptScanner *o) : owner(o)
    {
        static QAtomicInt counter;
        m_connection = QStringLiteral("Con_Img_upload_%1").arg(counter.fetchAndAddRelaxed(1));
    }

    std::atomic<bool> abort{false};
    std::atomic<SaneScanner *> scanner{nullptr};
    // Held while the scanner is cancelled from outside and while it is
    // released: releasing ends the scanner library, whose code a cancel
    // arriving at that moment would otherwise run after it is gone.
    std::mutex scannerLock;
    std::atomic<ReceiptScanner *> owner; ///< null once left behind at quitting

    void setUp()
    {
        m_sane = std::make_unique<SaneScanner>();
        scanner = m_sane.get();
        QString error;
        const bool ok = m_sane->setUp(&error);
        const bool found = m_sane->hasDevice();
        post([found, ok, error](ReceiptScanner *s) {
            s->m_state = found ? ReceiptScanner::State::Ready : ReceiptScanner::State::None;
            if (!ok)
                emit s->setUpFailed(error);
            emit s->searchFinished(found);
        });
    }

    void capture(qint64 numId)
    {
        enum class Result { Stored, Failed, NoScanner, Skipped };
        Result result = Result::Stored;
        QString message;
        if (abort) {
            result = Result::Skipped;
        } else if (!m_sane || !m_sane->hasDevice()) {
            result = Result::NoScanner;
        } else {
            QString error;
            const QByteArray bmp = m_sane->scanBmp(&error);
            if (bmp.isEmpty()) {
                result = Result::Failed;
                message = QStringLiteral("扫描签收单失败（编号 %1）：%2").arg(numId).arg(error);
            } else if (!upload(numId, bmp, &error)) {
                result = Result::Failed;
                message = QStringLiteral("签收单图像保存失败（编号 %1）：%2").arg(numId).arg(error);
            }
        }
        post([numId, result, message](ReceiptScanner *s) {
            switch (result) {
            case Result::Stored:
                emit s->stored(numId);
                break;
            case Result::Failed:
                emit s->failed(numId, message);
                break;
            case Result::NoScanner:
                emit s->noScanner(numId);
                break;
            case Result::Skipped:
                break;
            }
        });
    }

    // The last call on the worker thread: the library and the connection
    // belong to it.
    void release()
    {
        {
            const std::lock_guard<std::mutex> hold(scannerLock);
            scanner = nullptr;
            m_sane.reset();
        }
        if (QSqlDatabase::contains(m_connection)) {
            QSqlDatabase::database(m_connection, false).close();
            QSqlDatabase::removeDatabase(m_connection);
        }
    }

private:
    template <class F> void post(F report)
    {
        ReceiptScanner *to = owner.load();
        if (!to)
            return; // left behind at quitting: nobody to tell
        QMetaObject::invokeMethod(
            to,
            [to, report] {
                --to->m_pending;
                report(to);
            },
            Qt::QueuedConnection);
    }

    bool upload(qint64 numId, const QByteArray &bmp, QString *error)
    {
        try {
            if (!QSqlDatabase::contains(m_connection))
                QSqlDatabase::cloneDatabase(Database::kImages, m_connection);
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            if (!db.isOpen() && !db.open())
                throw DbError(db.lastError());
            Procedures::AddSignatoryImg(db, int(numId), bmp);
            return true;
        } catch (const std::exception &e) {
            const DbError *dbError = dynamic_cast<const DbError *>(&e);
            *error = dbError ? dbError->message() : QString::fromLocal8Bit(e.what());
            if (error->trimmed().isEmpty())
                *error = QStringLiteral("图像数据库操作失败。");
            // A connection the server dropped is opened afresh for the next image.
            if (QSqlDatabase::contains(m_connection))
                QSqlDatabase::database(m_connection, false).close();
            return false;
        }
    }

    std::unique_ptr<SaneScanner> m_sane;
    QString m_connection;
};

} // namespace ReceiptScannerDetail

using ReceiptScannerDetail::Worker;

ReceiptScanner::ReceiptScanner(QObject *parent) : QObject(parent)
{
    // Neither has a parent: should a capture outlast the quitting bound, both
    // are left to the end of the process rather than destroyed under it.
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("ReceiptScanner"));
    m_worker = new Worker(this);
    m_worker->moveToThread(m_thread);
}

ReceiptScanner::~ReceiptScanner()
{
    shutDown();
}

void ReceiptScanner::start()
{
    if (m_state != State::NotStarted || m_closing)
        return;
    m_state = State::Searching;
    ++m_pending; // the search counts as work until its result is in
    m_thread->start();
    Worker *w = m_worker;
    QMetaObject::invokeMethod(
        w, [w] { w->setUp(); }, Qt::QueuedConnection);
}

bool ReceiptScanner::capture(qint64 numId)
{
    if (m_closing)
        return false;
    start();
    ++m_pending;
    Worker *w = m_worker;
    QMetaObject::invokeMethod(
        w, [w, numId] { w->capture(numId); }, Qt::QueuedConnection);
    return true;
}

bool ReceiptScanner::shutDown(int boundMs)
{
    if (m_shutDown)
        return true;
    m_shutDown = true;
    m_closing = true;
    if (!m_thread->isRunning()) {
        delete m_worker;
        delete m_thread;
        m_worker = nullptr;
        m_thread = nullptr;
        return true;
    }
    // Queued behind the captures still waiting, so that they are done first.
    Worker *w = m_worker;
    QMetaObject::invokeMethod(
        w,
        [w] {
            w->release();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    bool finished = m_thread->wait(QDeadlineTimer(boundMs));
    if (!finished) {
        // Past the bound: the captures not begun are dropped, a scan in
        // progress is stopped; an upload in progress ends with its statement.
        w->abort = true;
        {
            const std::lock_guard<std::mutex> hold(w->scannerLock);
            if (SaneScanner *s = w->scanner.load())
                s->cancel();
        }
        finished = m_thread->wait(QDeadlineTimer(2000));
    }
    if (!finished) {
        qWarning("receipt scanner: a capture is still running at exit; its image may be missing");
        w->owner = nullptr;
        m_worker = nullptr;
        m_thread = nullptr;
        return false;
    }
    const bool aborted = w->abort;
    delete m_worker;
    delete m_thread;
    m_worker = nullptr;
    m_thread = nullptr;
    return !aborted;
}
