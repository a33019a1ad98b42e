/*
 * Installs one handler that the datasets call while rows are being read, and turns those calls
 * into a wait cursor and later a progress window. State lives in a single static ReadWait, whose
 * valid timer means a wait is running. A final call with done set must end each wait, to restore
 * the cursor and delete the window.
 */
#include "ReadProgress.h"

#include "DataSet.h"
#include "DialogService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>

namespace
{
// A wait shorter than this shows only the wait cursor.
constexpr qint64 kQuietMs = 400;

struct ReadWait {
    QElapsedTimer since;
    QPointer<QProgressDialog> dialog;
};

ReadWait &wait()
{
    static ReadWait w;
    return w;
}

void showProgress(DataSet &, int rows, bool done)
{
    ReadWait &w = wait();
    if (done) {
        // Override cursors stack, so restore only what this wait pushed; done may arrive without
        // any earlier progress call.
        if (w.since.isValid())
            QApplication::restoreOverrideCursor();
        w.since.invalidate();
        delete w.dialog;
        return;
    }
    if (!w.since.isValid()) {
        w.since.start();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Checked only when a call comes in: calls at 0, 300 and 450 ms open the window at the third.
    if (!w.dialog && w.since.elapsed() >= kQuietMs) {
        auto *dialog = new QProgressDialog(QApplication::activeWindow());
        dialog->setWindowTitle(DialogService::applicationTitle());
        dialog->setCancelButton(nullptr);
        dialog->setRange(0, 0);
        dialog->setMinimumDuration(0);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setMinimumWidth(360);
        w.dialog = dialog;
        dialog->show();
    }
    if (w.dialog) {
        w.dialog->setLabelText(QStringLiteral("正在读取其余的查询结果，已读 %1 条……").arg(rows));
        // Painting only: no click may close the window whose rows are read.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}
} // namespace

void installReadProgress()
{
    DataSet::setReadProgressHandler(&showProgress);
}

void reportReadFailures(DataSet *dataSet)
{
    if (!dataSet)
        return;
    QObject::connect(dataSet, &DataSet::readFailed, dataSet, [](const QString &message) {
        DialogService::instance()->warning(
            QStringLiteral("查询结果未能读完，窗口中只有已读到的记录。\n%1").arg(message));
    });
}
