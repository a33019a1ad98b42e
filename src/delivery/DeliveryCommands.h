#pragma once

/** Wires the delivery desk and the delivery notice window to their menu items. */
void registerDeliveryCommands();
