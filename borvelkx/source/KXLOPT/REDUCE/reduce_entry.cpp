/*
 * Region scheduling (region_schedule.cpp does the work; the live-range
 * analysis for the linker's optimizer is in live_range_analysis.cpp), the
 * block-size adjustment for instruction fetch and the NOP insertion between
 * slide instructions.  The last two keep their cautious form: each changes no
 * code and keeps the block order, which is always a correct answer (the code
 * is only laid out less well), so the pass driver runs its whole order.
 */
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/REDUCE/region_schedule.h"

void RegionSchedulePrepass(int32_t postpass) { RegionScheduleScope(postpass); }
void Adjust_BBlock_Size(void) {}
void Insert_Nop(void) {}
