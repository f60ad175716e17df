/*
 * Stand-in entry points of the low-level optimizer driver until it is built: each does
 * nothing, so the drivers already run the phase in its place.  The component
 * replaces this file when it lands.
 */
#include "BackMain/phase_entries.h"

void LoptForFunction(void) {}
void lopt_main(void) {}

/* Queries of the low-level optimizer that earlier phases ask: before allocation
 * no callee-saved register is in use and no store has been combined. */
#include "MD/md_neighbours.h"
int isCalleeSavedRegUsed(int32_t) { return 0; }
int isPredecrementStoreValue(const ILNode*) { return 0; }
int32_t Lopt_InLastCopyPropagation = 0;
int32_t Lopt_AfterGRA = 0;
