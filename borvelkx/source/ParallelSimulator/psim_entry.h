/* The parallelization simulator's entry, not built: a stand-in in psim_entry.cpp. */
#ifndef BORVELKX_PARALLELSIMULATOR_PSIM_ENTRY_H
#define BORVELKX_PARALLELSIMULATOR_PSIM_ENTRY_H

void ParallelSimulator(void);

#endif
