/*
 * Static prediction of two-way branches: each conditional records the side
 * that its edges' probabilities favour ([taken], [not-taken]), or none when
 * they are equal.  The gluing pass and the final output read it.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLOPT/BRANCH/loptglue.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "MD/md_lil_fields.h"

int32_t setPredictionBit(BBlock* b)
{
    if (!b)
        LogicalError("KXLOPT/BRANCH/loptpredict", __LINE__, 1, LOPT_EXCUSE "setPredictionBit: bblock is null.",
                     nullptr);
    ILNode* cond = getConditionalNode(b);
    /* the last element of a combined statement may be no branch */
    if (!cond || IL_Kind(cond) != IL_CONDITIONAL)
        return 0;
    float taken = 0.0f, not_taken = 0.0f;
    for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
        if (e->Kind == EDGE_TAKEN)
            taken = e->BranchProb;
        else if (e->Kind == EDGE_NOT_TAKEN)
            not_taken = e->BranchProb;
        else
            LogicalError("KXLOPT/BRANCH/loptpredict", __LINE__, 1,
                         LOPT_EXCUSE "setPredictionBit: invalid branch kind.", nullptr);
    }
    const int32_t prediction = taken == not_taken ? PREDICT_DEFAULT : taken > not_taken ? PREDICT_TAKEN : PREDICT_NOT_TAKEN;
    Lil_SetField(cond, LF_Prediction, prediction);
    return 1;
}

void BranchPredictionBitSet(void)
{
    for (BBlock* b : IL_DfnBlocks(current_scope)) setPredictionBit(b);
}
