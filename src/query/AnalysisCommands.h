#pragma once

/** Wires the analysis windows (consignees, signatories, agent statistics) to their menu items. */
void registerAnalysisCommands();
