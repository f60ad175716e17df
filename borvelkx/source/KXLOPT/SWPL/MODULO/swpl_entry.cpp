/*
 * Stand-in for software pipelining until the scheduler is built: the modulo
 * expansion changes no loop.  It already builds the dependence DAG of every
 * single-block innermost loop body as the pipeliner will, with the same
 * option word, so that the DAG can be looked at on compiled code
 * (dump_modulo_kernel prints it as the pipeliner's bound search will).
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "KXLOPT/MAIN/lopt_passes.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "Option/kx_option.h"

namespace {

uint32_t bodyOptions(void)
{
    uint32_t options = DAG_OPT_EXCLUDE_BRANCH | DAG_OPT_OMIT_COUNTER_UPDATE | DAG_OPT_LOOSENESS | DAG_OPT_LOAD_PENALTY |
                       DAG_OPT_FPSCR_ORDER | DAG_OPT_SEQUENCING;
    if (opt_lopt_modulo_check_all_refpoints) options |= DAG_OPT_CHECK_ALL_REFPOINTS;
    if (!opt_lopt_modulo_schedule_correct_recurrence) options |= DAG_OPT_LOOP_CARRIED_REGISTER_DEPENDENCE;
    return options;
}

DAGExtraArgs bodyArguments(void)
{
    DAGExtraArgs a;
    a.sequencing = (opt_lopt_modulo_schedule_load_sequencing ? 1 : 0) | (opt_lopt_modulo_schedule_store_sequencing ? 2 : 0) |
                   (opt_lopt_modulo_schedule_strict_sequencing ? 4 : 0) |
                   (opt_lopt_modulo_schedule_sequencing_for_small_store ? 8 : 0);
    a.looseness = opt_lopt_dag_looseness;
    a.loadPenalty = opt_lopt_modulo_schedule_load_penalty;
    return a;
}

void walk(Loop* loop)
{
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop) walk(c);
    if (!CflowIsInnerMostLoop(loop) || CflowIsDummyLoop(loop) || !loop->BBlockList || loop->BBlockList->next) return;
    DAG* dag = DAG_Create(loop->BBlockList->block, bodyOptions(), bodyArguments());
    if (opt_lopt_dump_modulo_kernel) {
        std::fprintf(Swpl_Dump(), "List SCHEDULE/");
        DAG_Dump(Swpl_Dump(), dag);
    }
    DAG_Delete(dag);
}

} // namespace

void ModuloExpansionSWPL(void)
{
    if (Loop* root = CflowRootLoop())
        for (Loop* c = root->FirstChildLoop; c; c = c->NextLoop) walk(c);
    SwplMem_ReleaseAll();
}
