/*
 * Copies the linked block sequence into a vector and rebuilds the links both ways from a reordered
 * one.
 */
#include "KXLOPT/REDUCE/block_sequence.h"

#include "BackMain/function_record.h"
#include "IL_Tree/il_walk.h"

bool Reduce_IsFixedBlock(const BBlock* b)
{
    // BB_ENTRY does not count as fixed, so the passes that must not move it test for it
    // themselves.
    switch (b->Kind) {
    case BB_START:
    case BB_END:
    case BB_FUNC_PRO:
    case BB_FUNC_EPI:
    case BB_ENTRY_PRO:
    case BB_ENTRY_EPI: return true;
    default: return false;
    }
}

std::vector<BBlock*> Reduce_Sequence(const FunctionRecord* f)
{
    std::vector<BBlock*> out;
    for (BBlock* b : IL_SequenceBlocks(f))
        out.push_back(b);
    return out;
}

void Reduce_SetSequence(FunctionRecord* f, const std::vector<BBlock*>& order)
{
    BBlock* prev = nullptr;
    for (BBlock* b : order) {
        b->BackSequence = prev;
        if (prev)
            prev->Sequence = b;
        prev = b;
    }
    // The new last block may still point at its old successor, which would close the list into a
    // cycle.
    if (prev)
        prev->Sequence = nullptr;
    f->FirstBBlock = order.empty() ? nullptr : order.front();
    // A LastBBlock that was null stays null.
    if (f->LastBBlock)
        f->LastBBlock = prev;
}
