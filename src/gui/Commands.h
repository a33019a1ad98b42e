#pragma once

#include <QString>

#include <functional>

class MainHost;

/**
 * The commands of the main window's menu items and toolbar buttons: each
 * window wires itself to its item with one call, and the main window runs
 * whatever is registered under the item's name (a stand-in otherwise).
 */
namespace Commands
{

/** Runs a command for the main window \a host, which the windows it opens live in. */
using Handler = std::function<void(MainHost *host)>;

/** Makes the menu item \a item run \a handler; an empty handler removes it. */
void add(const QString &item, Handler handler);
/** Returns the handler of \a item, empty when none is registered. */
Handler find(const QString &item);

} // namespace Commands
