#include "Guard.h"

#include "DataSet.h"
#include "DbError.h"
#include "DialogService.h"
#include "Public.h"

#include <QApplication>
#include <QGuiApplication>

namespace
{
int s_shown = 0;
int s_generation = 0;
} // namespace

BusyIndicator::BusyIndicator() : m_generation(s_generation)
{
    if (s_shown++ == 0 && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyIndicator::~BusyIndicator()
{
    if (m_generation != s_generation || s_shown == 0)
        return;
    if (--s_shown == 0 && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

bool BusyIndicator::isShown()
{
    return s_shown > 0;
}

void BusyIndicator::hideAll()
{
    if (s_shown > 0 && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
    s_shown = 0;
    ++s_generation;
}

namespace Guard
{

namespace
{

void fail(QWidget *window, const QString &text, DataSet *pending)
{
    BusyIndicator::hideAll();
    if (pending && (pending->state() == DataSet::Edit || pending->state() == DataSet::Insert)) {
        try {
            pending->cancel();
        } catch (...) {
        }
    }
    // Some failures (a lost connection) carry no text of their own; an empty
    // box would tell the user nothing.
    DialogService::instance()->showError(
        text.trimmed().isEmpty() ? QStringLiteral("操作失败。") : text, window);
}

} // namespace

bool run(QWidget *window, const std::function<void()> &action, DataSet *pending)
{
    try {
        action();
        return true;
    } catch (const DbError &e) {
        if (e.kind() == DbError::Kind::Refused) {
            // The database kept a rule of the consignment's life: told as a
            // refusal of the guarded change is, not as a failure.
            BusyIndicator::hideAll();
            if (pending &&
                (pending->state() == DataSet::Edit || pending->state() == DataSet::Insert))
                pending->cancel();
            DialogService::instance()->information(e.message(),
                                                   DialogService::applicationTitle(), window);
            return false;
        }
        fail(window, e.message(), pending);
    } catch (const ConversionError &e) {
        fail(window, e.message(), pending);
    } catch (const std::exception &e) {
        fail(window, QString::fromUtf8(e.what()), pending);
    }
    return false;
}

} // namespace Guard
