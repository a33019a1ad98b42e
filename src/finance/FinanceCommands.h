#pragma once

/** Wires the money windows to their menu items. */
void registerFinanceCommands();
