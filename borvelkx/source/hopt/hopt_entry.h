/*
 * The loop optimizer's entries that the drivers call.  The optimizer itself
 * is not built: these are stand-ins in hopt_entry.cpp.
 */
#ifndef BORVELKX_HOPT_HOPT_ENTRY_H
#define BORVELKX_HOPT_HOPT_ENTRY_H

void Hopt_ResetUnitTables(void);
void Hopt_AllocateToCombuf(void);
void Hopt_PhaseList(void);

#endif
