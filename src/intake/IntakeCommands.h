#pragma once

/** Wires the intake windows to their menu commands. */
void registerIntakeCommands();
