/*
 * Keeps one process-wide table from item name to handler; adding under a name already present
 * replaces the earlier handler.
 */
#include "Commands.h"

#include <QHash>

namespace Commands
{

namespace
{
QHash<QString, Handler> &registry()
{
    // Built on first use, so registering during static initialisation works too.
    static QHash<QString, Handler> handlers;
    return handlers;
}
} // namespace

void add(const QString &item, Handler handler)
{
    if (handler)
        registry().insert(item, std::move(handler));
    else
        registry().remove(item);
}

Handler find(const QString &item)
{
    return registry().value(item);
}

} // namespace Commands
