/*
 * Region scheduling (region_schedule.cpp does the work; the live-range
 * analysis for the linker's optimizer is in live_range_analysis.cpp and the
 * NOP insertion between slide instructions in nop_insertion.cpp), and the
 * block-size adjustment for instruction fetch, which keeps its cautious
 * form: it changes no code and keeps the block order, which is always a
 * correct answer (the code is only laid out less well).
 */
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/REDUCE/region_schedule.h"

void RegionSchedulePrepass(int32_t postpass) { RegionScheduleScope(postpass); }
void Adjust_BBlock_Size(void) {}
