#pragma once

/** Wires the super search and the lost customers to their menu items. */
void registerSearchCommands();
