/*
 * The final block order of a function taken from the depth-first order, for
 * the low-level optimizer's per-function completion.  The walk marks blocks
 * in their control-flow records, which every block of an analysed function
 * has; a block without one would be read through a null record, so it is
 * refused first.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BackMain/function_record.h"
#include "IL_Tree/il_walk.h"

namespace {

bool every_block_analysed(FunctionRecord* f)
{
    for (BBlock* b : IL_SequenceBlocks(f))
        if (!b->Ext)
            return false;
    return true;
}

void set_sequence(bool keep_branches)
{
    FunctionRecord* f = current_function;
    if (!f || !f->FirstBBlock)
        return;
    if (!every_block_analysed(f))
        CFLOW_ERROR("a block without its control-flow record in the function's sequence");
    if (keep_branches)
        CflowSequenceInDFNKeepBranches();
    else
        CflowSequenceInDFN();
}

} // namespace

void CflowSetSequenceByDfn(void) { set_sequence(false); }

/* A switch lowered to compares leaves two-way blocks marked to keep their
 * not-taken successor next: the walk takes those successors in edge order. */
void CflowSetSequenceByDfnForSwitch(void) { set_sequence(true); }
