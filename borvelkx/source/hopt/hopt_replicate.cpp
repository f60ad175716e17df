/*
 * Loop replication (see hopt_replicate.h).
 */
#include "hopt/hopt_replicate.h"

#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "BackMain/hash_mgr.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_nest.h"

namespace {

/* The flags an optimizer pass sets on a loop; the others the control flow
 * derives from the blocks. */
constexpr uint32_t kCopiedFlags = LOOP_IS_LOOP_LENGTH_CONSTANT | LOOP_IS_LOOP_LENGTH_FIXED_AT_ENTRY |
                                  LOOP_IS_CONVERTED_TO_POSTTEST | LOOP_CONTAINS_VEC_INST | LOOP_IS_COPIED |
                                  LOOP_HAS_DO_LABEL | LOOP_IS_DUPLICATED;

// Looks a block up in the table Hopt_MakeLoopBBlockTable returns: the key is the address of the
// original block, the entry the address of its copy.
BBlock* copy_of(HashTable* table, const BBlock* b)
{
    return reinterpret_cast<BBlock*>(HashLookup(table, reinterpret_cast<HashWord>(b)));
}

} // namespace

void Hopt_CopyLoopInfo(const Loop* from, Loop* to, int32_t)
{
    // Copying a loop onto itself would wipe its own dependence and prefetch records further down,
    // so that case leaves as early as null does.
    if (!from || !to || from == to)
        return;
    // A flag inside the mask is also cleared in the target when the source lacks it; the target's
    // bits outside the mask stay as they are.
    to->LoopFlags = (to->LoopFlags & ~kCopiedFlags) | (from->LoopFlags & kCopiedFlags);
    to->StatementNum = from->StatementNum;
    to->StfIdWord = from->StfIdWord;
    to->DoLoop = from->DoLoop;
    to->DoLoopNumber = from->DoLoopNumber;
    to->LoopOptimizeOptions_ = from->LoopOptimizeOptions_;
    Hopt_SetPseudoVecDirective(to, Hopt_GetPseudoVecDirective(from));
    to->BackOptionStrings = from->BackOptionStrings;
    to->SplitDirectiveText = from->SplitDirectiveText;
    const ExtendedLoopHopt* f = Hopt_ExtendedLoop(from);
    ExtendedLoopHopt* t = Hopt_ExtendedLoop(to);
    if (!f || !t)
        return;
    *t = *f;
    // The assignment above has just brought over the source's pointers. They are dropped here and
    // not freed, because the source still owns what they point to. Precision 0 goes with the null
    // vector set and means that nothing is computed.
    t->PrefetchTable = nullptr;
    t->RemainderList = nullptr;
    t->Nest.DepVectorSet = nullptr;
    t->Nest.DepVectorPrecision = 0;
    t->Nest.UniformSets = {nullptr, 0};
    t->Nest.SubscriptInfoUsable = 0;
    t->Nest.UnimodularApplicable.valid = 0;
    // The mask names the items that stay current. The four taken out of it point at statements in
    // the source loop's code.
    Hopt_InvalidateLoopInfoExcept(to, HOPT_ITEMS_ALL & ~(HOPT_ITEM_INIT_STMT | HOPT_ITEM_UPDATE_STMT |
                                                         HOPT_ITEM_TEST_STMT | HOPT_ITEM_PRE_REMAINDER_INIT));
}

bool Hopt_ReplicateLoop(Loop* loop, int32_t n)
{
    BBlock* h = loop ? loop->LoopHeader : nullptr;
    BBlock* exit = Hopt_GetLoopExitBBlock(loop);
    ILNode* init = Hopt_GetLoopInitStmt(loop);
    Loop* outer = Hopt_GetOuterLoopCoveringBackEdges(loop);
    if (!h || !exit || !init || !outer || n < 0)
        return false;
    PseudoVecDirective* pv = CflowIsInnerMostLoop(loop) ? Hopt_GetPseudoVecDirective(loop) : nullptr;
    const char* text = loop->BackOptionStrings;

    std::vector<BBlock*> headers;
    BBlock* target = exit;
    for (int32_t k = 1; k <= n; ++k) {
        // The table has to be made before this round redirects the header's edge, because the copy
        // takes over the exit target of that moment. With n = 2, copy 1 leaves to the old exit and
        // the loop is turned to p1; copy 2 then leaves to p1 and the loop is turned to p2. The run
        // order is loop, copy 2, copy 1, exit.
        HashTable* table = Hopt_MakeLoopBBlockTable(loop);
        if (!table)
            return false; /* the same blocks for every copy: only the first can fail */
        BBlock* hk = copy_of(table, h);
        HashDestroy(table);
        BBlock* pk = BBlock_New();
        BBlock_Connect(pk, hk, EDGE_UNCOND);
        Hopt_PrependStmtToBBlock(IL_CopyTree(init), pk);
        Hopt_RedirectEdge(h, target, pk);
        target = pk;
        headers.push_back(hk);
    }
    CflowUpdateLoop(outer, 16);
    // The records wait for this second pass because the copied headers get their loops from the
    // update above. A header that does not head a loop of its own is passed over.
    for (BBlock* hk : headers) {
        Loop* copy = hk->Ext ? hk->Ext->BelongingLoop : nullptr;
        if (!copy || copy == loop || copy->LoopHeader != hk)
            continue;
        Hopt_CopyLoopInfo(loop, copy, 0);
        if (pv)
            Hopt_SetPseudoVecDirective(copy, pv);
        if (text)
            copy->BackOptionStrings = text;
    }
    return true;
}
