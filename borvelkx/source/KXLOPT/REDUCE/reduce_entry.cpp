/*
 * Stand-ins for the reduce, reorder and scheduling passes of the
 * low-level optimizer until they are built: each changes no code and keeps the
 * block order, so the pass driver already runs its whole order.
 */
#include "KXLOPT/COMMON/lopt_passes.h"

void RegionSchedulePrepass(int32_t) {}
void Adjust_BBlock_Size(void) {}
void Live_Range_Analysis(void) {}
void Insert_Nop(void) {}
void DeleteEmptyBBlocks(void) {}
void Reorder(void) {}
void AdjustSequenceForLoop(void) {}
void AdjustSequenceForSwitch(void) {}
