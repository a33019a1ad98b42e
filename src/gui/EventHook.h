#pragma once

#include <QObject>

#include <functional>
#include <initializer_list>

class QEvent;

/**
 * Hands the events of the objects it watches to a function, so a window
 * reacts to its pieces' events without a filter class of its own. A window
 * that keeps function keys cannot simply be the filter of its fields: it
 * already filters every event of the application and would see theirs twice.
 *
 * The function returns true to stop the event there, false to pass it on.
 * The hook is a child of its parent and stops with it.
 */
class EventHook : public QObject
{
public:
    using Handler = std::function<bool(QObject *watched, QEvent *event)>;

    EventHook(Handler handler, QObject *parent);

    /** Starts watching \a objects (their events reach the function first). */
    void watch(std::initializer_list<QObject *> objects);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Handler m_handler;
};
