/*
 * Region scheduling; region_schedule.cpp does the work.  The other routines
 * of this group are beside the passes they share their records with: the
 * live-range analysis for the linker's optimizer (live_range_analysis.cpp),
 * the NOP insertion between slide instructions (nop_insertion.cpp) and the
 * block-size adjustment for instruction fetch (MAIN/KX_blockinf.cpp).
 */
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/REDUCE/region_schedule.h"

void RegionSchedulePrepass(int32_t postpass) { RegionScheduleScope(postpass); }
