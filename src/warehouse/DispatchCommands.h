#pragma once

/** Wires car matching, the pick-up list and cash cancellation to their menu items. */
void registerDispatchCommands();
