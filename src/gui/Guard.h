#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class DataSet;
class QWidget;

/**
 * The busy indicator of long reads: the wait cursor while an object lives.
 * Nested indicators keep the cursor until the last one goes; hideAll()
 * takes it away at once (a failure must never leave the desk with a wait cursor).
 */
class BusyIndicator
{
public:
    BusyIndicator();
    ~BusyIndicator();
    BusyIndicator(const BusyIndicator &) = delete;
    BusyIndicator &operator=(const BusyIndicator &) = delete;

    /** Returns true while any indicator shows. */
    static bool isShown();
    /** Hides every indicator now; the objects still alive then do nothing more. */
    static void hideAll();

private:
    int m_generation;
};

/**
 * The wrapper of every button handler and timer of the windows: nothing
 * thrown crosses a slot. A database failure, a conversion error or any
 * other exception is shown in the application's standard error box with
 * its text, the busy indicator is hidden, and the pending edit of
 * \a pending (when given) is cancelled.
 */
namespace Guard
{

/** Runs \a action; returns false when it failed (the failure has been shown). */
bool run(QWidget *window, const std::function<void()> &action, DataSet *pending = nullptr);

/** Returns a slot that runs \a action through run(). */
template <class F> auto slot(QWidget *window, F action, DataSet *pending = nullptr)
{
    QPointer<QWidget> w(window);
    return [w, action, pending] { run(w.data(), action, pending); };
}

} // namespace Guard
