/*
 * Empty blocks of the finished function: a block without statements that
 * only passes control on to one other block goes, its predecessors and its
 * labels moving to that block.  The output places jumps from the edges and
 * the block order, so a predecessor reaches the successor directly.
 */
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/REDUCE/block_sequence.h"

namespace {

/* The one successor of an empty block that can go, or none. */
BBlock* removable_successor(const BBlock* b)
{
    if (Reduce_IsFixedBlock(b) || (b->Stmt && IL_ListFirst(b->Stmt)))
        return nullptr;
    if (b->Ext && (b->Ext->BlockFlags & (EXT_BB_SCOPE_ENTRY | EXT_BB_SCOPE_EXIT)))
        return nullptr;
    const BBlockEdge* out = b->HeadSuccList;
    if (!out || out->Next || out->BBlock_ == b)
        return nullptr;
    BBlock* s = out->BBlock_;
    /* a predecessor that already reaches the successor would get two edges
     * to one block: its branch would lose a target */
    for (const BBlockEdge* p = b->HeadPredList; p; p = p->Next)
        for (const BBlockEdge* e = p->BBlock_->HeadSuccList; e; e = e->Next)
            if (e->BBlock_ == s)
                return nullptr;
    return s;
}

} // namespace

void DeleteEmptyBBlocks(void)
{
    FunctionRecord* f = current_function;
    if (!f)
        return;
    /* the sequence changes under the walk: the blocks are taken first */
    std::vector<BBlock*> blocks;
    for (BBlock* b : IL_SequenceBlocks(f))
        blocks.push_back(b);
    for (BBlock* b : blocks) {
        BBlock* s = removable_successor(b);
        if (!s)
            continue;
        BBlock_MovePredEdges(b, s);
        BBlock_MoveLabels(b, s, 1);
        BBlock_Delete(b);
    }
}
