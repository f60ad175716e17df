/*
 * Stand-ins for the modulo variable expansion, renaming before pipelining,
 * the body census and the prefetch hand-over until they are built: no
 * schedule is expanded, so every loop keeps its code.
 */
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"

#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_stats.h"
#include "Option/kx_option.h"

int32_t Swpl_ModuloExpand(Schedule*, char, DAG*, Loop*, VarInfoTable*, int32_t, int32_t, PVPRegAllocMap*, BAG*, int32_t,
                          LoadRemovalInfoSet*, SplitDependenceRecord*)
{
    /* the schedule is found but cannot be expanded yet: the loop counts as
     * one the pass could not apply */
    ++Swpl_Statistics.notApplicable;
    Swpl_LoopRecord.status = SWPL_STAT_UNAPPLICABLE;
    if (opt_lopt_dump_modulo_loop_info)
        std::fprintf(Swpl_Dump(), "; modulo variable expansion is not available: the loop keeps its code\n");
    return 0;
}
void Swpl_RenameVariables(Loop*) {}
void Swpl_CountBodyStatements(BBlock*, int32_t census[12])
{
    for (int32_t i = 0; i < 12; ++i) census[i] = 0;
}
void SwplPrefetchInfo_Apply(void) {}
