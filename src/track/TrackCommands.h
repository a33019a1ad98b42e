#pragma once

/** Wires the tracking windows to their menu items. */
void registerTrackCommands();
