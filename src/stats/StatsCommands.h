#pragma once

/** Wires the statistics and the combined report to their menu items. */
void registerStatsCommands();
