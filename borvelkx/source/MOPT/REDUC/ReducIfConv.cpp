/*
 * The always-executed blocks of a loop and the if-conversion test of the
 * induction-variable reduction.
 */
#include "IL_Tree/il_walk.h"
#include "MOPT/REDUC/reduc_ifconv.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/deadcode.h"
#include "Option/kx_option.h"

// The blocks of one loop that run whenever its header does, in ascending DFN_No.
// MakeReducBlockList rebuilds it for the loop it is given, and the two queries below read it, so
// that call must come first.
ReducBlockCell* ReducBlockList;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/ReducIfConv", line, 1, text, nullptr); }

// A block without Ext counts as number 0.
int32_t dfn(const BBlock* b) { return b->Ext ? b->Ext->DFN_No : 0; }

bool block_calls(const BBlock* b)
{
    for (ILNode* h : IL_Stmts(b))
        if (TreeHasCall(IL_Op(h, 1))) return true;
    return false;
}

/* Whether a block reached from `from` without passing `to`, within from's
 * innermost loop, calls. */
bool call_between(const BBlock* from, const BBlock* to)
{
    // seen is both the visited set and the work queue: entries before next have been expanded,
    // those from next to count still wait.
    enum { MAX_SEEN = 256 };
    const BBlock* seen[MAX_SEEN];
    int32_t count = 0, next = 0;
    const Loop* loop = from->Ext ? from->Ext->BelongingLoop : nullptr;
    seen[count++] = from;
    while (next < count) {
        const BBlock* b = seen[next++];
        for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            const BBlock* s = e->BBlock_;
            // Blocks of an inner loop are neither tested nor followed, and calls in the two end
            // blocks themselves do not count.
            if (!s || s == to || s == from || !s->Ext || s->Ext->BelongingLoop != loop) continue;
            bool known = false;
            for (int32_t i = 0; i < count && !known; ++i) known = seen[i] == s;
            if (known) continue;
            /* too many to follow: as if one called */
            if (count == MAX_SEEN) return true;
            if (block_calls(s)) return true;
            seen[count++] = s;
        }
    }
    return false;
}

} // namespace

void MakeReducBlockList(Loop* loop)
{
    ReducBlockList = nullptr;
    BBlock* header = loop->LoopHeader;
    for (const BBlockListNode* n = loop->BBlockList; n; n = n->next) {
        BBlock* b = n->block;
        // The header dominating b is not enough, as a branch may still bypass b; b must also
        // post-dominate the header.
        if (b != header && !(CflowIsDominator(header, b) && CflowIsPostDominator(b, header))) continue;
        auto* cell = static_cast<ReducBlockCell*>(newReducMemory(MEM_BLOCK));
        cell->Block = b;
        // Insertion keeps the order, with equal numbers in order of arrival; IsIfConvertibleBlock
        // relies on Next being the following always-executed block.
        ReducBlockCell** link = &ReducBlockList;
        while (*link && dfn((*link)->Block) <= dfn(b)) link = &(*link)->Next;
        cell->Next = *link;
        *link = cell;
    }
}

ReducBlockCell* NearestAlwaysExecutedCell(const BBlock* b)
{
    if (!ReducBlockList) fail(__LINE__, "節点リストが無い。");
    ReducBlockCell* best = nullptr;
    for (ReducBlockCell* c = ReducBlockList; c; c = c->Next) {
        const int32_t d = dfn(b) - dfn(c->Block);
        // Only strictly smaller numbers qualify: with cells 1, 4 and 9, block 7 gives 4, and block
        // 4 itself gives 1. With none smaller, the first cell is returned.
        if (d > 0 && (!best || d < dfn(b) - dfn(best->Block))) best = c;
    }
    return best ? best : ReducBlockList;
}

bool IsIfConvertibleBlock(const BBlock* b)
{
    const ReducBlockCell* c = NearestAlwaysExecutedCell(b);
    // After the last cell neither the distance nor the calls are checked.
    if (!c->Next) return true;
    if (dfn(b) - dfn(c->Block) > opt_mopt_reduction_if_conv_max_distance) return false;
    return !(opt_mopt_mopt_if_conv_exclude_call && call_between(c->Block, c->Next->Block));
}
