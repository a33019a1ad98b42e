#pragma once

/** Wires arrival check-in, the hand-over sheet and the sign-off check to their menu items. */
void registerArrivalCommands();
