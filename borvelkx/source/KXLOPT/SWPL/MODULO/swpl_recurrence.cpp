/*
 * Changes to a loop body's DAG between building and scheduling it:
 * loop-carried edges the DAG lacks (from the array dependence test and the
 * induction variables), the marking of preloads with their raised edge
 * latencies, and the duplication of values that a preload's consumers would
 * otherwise keep alive across the preload latency.
 */
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "MD/md.h"
#include "Option/kx_option.h"

namespace {

ILNode* exprOf(ILNode* stmt) { return stmt && IL_Kind(stmt) == IL_LIL_STMT_HEAD ? IL_Op(stmt, 1) : stmt; }

} // namespace

int32_t DAGNode_StageLatency(const DAGNode* a, const DAGNode* b)
{
    if (opt_md_ppc) return MD_GetLatency(exprOf(a->stmt), exprOf(b->stmt), 1);
    MD_StageRecord* handle = nullptr;
    if (!MD_GetStageInfo(exprOf(a->stmt), &handle))
        LogicalError(__FILE__, __LINE__, 1, "Can't get stage info handle", nullptr);
    const int32_t stages = MD_GetStageTotalCycles(&handle);
    return stages > 0 ? stages - 1 : 0;
}
