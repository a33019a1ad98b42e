#pragma once

#include <functional>

/**
 * Wires the message and complaint windows to their menu items.
 * \a stopMainIcon stops the main window's message-icon animation; the
 * message window runs it once the last waiting message is read.
 */
void registerMessagingCommands(std::function<void()> stopMainIcon);
