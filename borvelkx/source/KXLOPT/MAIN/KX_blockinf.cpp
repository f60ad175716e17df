/*
 * Block facts the low-level optimizer leaves for pseudo-code generation once
 * the blocks of a scope no longer change: which blocks start on a 4-byte
 * boundary (every block, loop entries, or entries of innermost loops, as the
 * function's align-4 mode says), and which blocks lie in an innermost loop
 * that the loop optimizer may treat as such.  Both are bits of the block's
 * flag words; this pass only ever sets them.  The block-size adjustment for
 * instruction fetch sets the first for the entries of innermost loops, with
 * the mark that starts them on a fetch line.
 */
#include <cstdint>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "KXLOPT/COMMON/lopt_passes.h"

namespace {

enum : uint32_t { ALIGN_4_BYTES = 0x400, FETCH_LINE_START = 0x800, IN_INNERMOST_LOOP = 0x1 };

/* The loops of a tree in post-order: children before their parent. */
template <class F> void post_order(Loop* loop, F&& visit)
{
    for (Loop* c = loop ? loop->FirstChildLoop : nullptr; c; c = c->NextLoop)
        post_order(c, visit);
    if (loop)
        visit(loop);
}

} // namespace

int32_t LOPT_MarkInnerMostLoopBlocks(Loop* loop)
{
    for (BBlockListNode* c = loop->BBlockList; c; c = c->next)
        if (c->block)
            c->block->Words[2] |= IN_INNERMOST_LOOP;
    return 1;
}

void LoptAlign_4byte_Information_Added(void)
{
    if (!current_scope)
        return;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        const FunctionRecord* f = b->Func ? b->Func : current_function;
        const int32_t mode = KX_GetFunctionMode(f ? f->Flags4 : 0);
        const ExtendedBBlock* x = Cflow_Ext(b);
        const bool entry = (x->BlockFlags & EXT_BB_LOOP_ENTRY) != 0;
        switch (mode) {
        case 0:
            break;
        case 1:
            b->Words[0] |= ALIGN_4_BYTES;
            break;
        case 2:
            if (entry)
                b->Words[0] |= ALIGN_4_BYTES;
            break;
        case 3:
            if (entry && x->BelongingLoop && CflowIsInnerMostLoop(x->BelongingLoop))
                b->Words[0] |= ALIGN_4_BYTES;
            break;
        default:
            LOGICAL_ERROR(1, "the return value of the align4 decision is invalid");
        }
    }
}

/* On the model whose instruction fetch the loop bodies are fitted to, the
 * entry of every innermost loop gets the 4-byte boundary mark, the one the
 * align-4 information gives, and the mark of a fetch-line start (its label
 * carries both on to the refiner, which pads the code before it up to the
 * model's fetch line, MD_LoopFetchAlignment): the loop's first fetch then
 * brings in as much of the loop as a line holds, and a loop no longer than
 * a line is fetched in one. */
void Adjust_BBlock_Size(void)
{
    if (!current_scope)
        return;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        const ExtendedBBlock* x = Cflow_Ext(b);
        if ((x->BlockFlags & EXT_BB_LOOP_ENTRY) && x->BelongingLoop && CflowIsInnerMostLoop(x->BelongingLoop))
            b->Words[0] |= ALIGN_4_BYTES | FETCH_LINE_START;
    }
}

void LOPT_SetInnerMostLoopInfo(void)
{
    if (!current_scope)
        return;
    post_order(current_scope->RootLoop, [](Loop* l) {
        if (!CflowIsDummyLoop(l) && CflowIsInnerMostLoop(l) && !CflowContainsNonoptimizableLoop(l))
            LOPT_MarkInnerMostLoopBlocks(l);
    });
}
