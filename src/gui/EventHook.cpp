/*
 * Offers the watched objects' events to a handler function first; only when that returns false
 * does QObject's own filter decide.
 */
#include "EventHook.h"

EventHook::EventHook(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler))
{
}

void EventHook::watch(std::initializer_list<QObject *> objects)
{
    for (QObject *o : objects)
        o->installEventFilter(this);
}

bool EventHook::eventFilter(QObject *watched, QEvent *event)
{
    return m_handler(watched, event) || QObject::eventFilter(watched, event);
}
