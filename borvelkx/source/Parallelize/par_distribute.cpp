/*
 * Loop distribution's state (see par_distribute.h).
 */
#include "Parallelize/par_distribute.h"

#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Parallelize/par_entry.h"

Par_DistStateRecord Par_DistState;

void Par_ResetDistribution(void)
{
    if (!opt_par_distribution)
        return;
    Par_DistState.built = 0;
    Par_DistState.nest_root = nullptr;
    Par_DistState.innermost = nullptr;
    Par_DistState.graph = nullptr;
    if (DIST_MemSection)
        FlushMemSection(DIST_MemSection);
}
