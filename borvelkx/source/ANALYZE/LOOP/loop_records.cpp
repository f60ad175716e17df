/*
 * The loop optimizer's loop record, its records from the record pool, and
 * the nest questions of the low-level passes.  A loop's BBlockList holds only the blocks whose innermost loop it
 * is; a nest is the loop with all loops under it.
 */
#include "ANALYZE/LOOP/loop_records.h"

#include <cstring>

#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "ANALYZE/LOOP/loop_pool.h"
#include "ANALYZE/LOOP/loop_edges.h"

namespace {

/* the control flow allocates the record zeroed */
static_assert(sizeof(ExtendedLoopHopt) <= CFLOW_EXTENDED_LOOP_HOPT_BYTES, "ExtendedLoopHopt outgrew its allocation");

} // namespace

ExtendedLoopHopt* Hopt_ExtendedLoop(const Loop* loop)
{
    return loop ? static_cast<ExtendedLoopHopt*>(loop->ExtendedLoopHopt) : nullptr;
}

int32_t Hopt_CountBBlocksInLoopNest(const Loop* loop)
{
    if (!loop)
        return 0;
    int32_t n = 0;
    for (const BBlockListNode* c = loop->BBlockList; c; c = c->next)
        ++n;
    for (const Loop* child = loop->FirstChildLoop; child; child = child->NextLoop)
        n += Hopt_CountBBlocksInLoopNest(child);
    return n;
}

bool Hopt_IsBBlockInLoop(const BBlock* block, const Loop* loop)
{
    if (!block || !block->Ext || !loop)
        return false;
    for (const Loop* l = block->Ext->BelongingLoop; l; l = l->ParentLoop)
        if (l == loop)
            return true;
    return false;
}

EdgeListNode* Hopt_GetFirstExitEdge(const Loop* loop) { return loop ? loop->ExitEdgeList : nullptr; }

EdgeListNode* Hopt_GetLoopBackEdge(const Loop* loop) { return loop ? loop->BackEdgeList : nullptr; }

Loop* Hopt_GetOuterLoopCoveringBackEdges(const Loop* loop)
{
    if (!loop)
        return nullptr;
    for (Loop* outer = loop->ParentLoop; outer; outer = outer->ParentLoop) {
        bool covers = true;
        for (const EdgeListNode* e = loop->BackEdgeList; e && covers; e = e->next)
            covers = Hopt_IsBBlockInLoop(e->second, outer);
        if (covers)
            return outer;
    }
    return nullptr;
}

BBlockNoList* Hopt_NewBBlockNoList(int32_t blockNumber, BBlockNoList* next)
{
    BBlockNoList* cell = Pfi_NewBBlockNoList();
    cell->next = next;
    cell->number = blockNumber;
    return cell;
}

RemainderBBlockInfoList* Hopt_NewRemainderBBlockInfo(Loop* loop)
{
    RemainderBBlockInfoList* info = Pfi_NewRemainderBBlockInfoList();
    info->loop = loop;
    return info;
}

void* Hopt_CopyDoLoopInfo(const void* info)
{
    if (!info)
        return nullptr;
    const auto* from = static_cast<ILNode* const*>(info);
    auto** to = static_cast<ILNode**>(
        AllocSectionMemZero(BBlockMemSection, (int32_t)(HOPT_DO_LOOP_INFO_TREES * sizeof(ILNode*))));
    for (int32_t i = 0; i < HOPT_DO_LOOP_INFO_TREES; ++i)
        to[i] = from[i] ? IL_CopyTree(from[i]) : nullptr;
    return to;
}

PseudoVecDirective* Hopt_GetPseudoVecDirective(const Loop* loop) { return loop ? loop->PseudoVecDirective_ : nullptr; }

void Hopt_SetPseudoVecDirective(Loop* loop, PseudoVecDirective* record)
{
    if (loop)
        loop->PseudoVecDirective_ = record;
}

ExtendedLoopHopt* Hopt_SaveLoopInfo(const Loop* loop)
{
    const ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop);
    if (!x)
        return nullptr;
    auto* copy = static_cast<ExtendedLoopHopt*>(Pfi_Alloc((int32_t)sizeof(ExtendedLoopHopt), "SavedLoopInfo"));
    *copy = *x;
    if (x->PreRemainderInitialValue.value)
        copy->PreRemainderInitialValue.value = IL_CopyTree(x->PreRemainderInitialValue.value);
    return copy;
}

void Hopt_RestoreLoopInfo(Loop* loop, const ExtendedLoopHopt* copy)
{
    ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop);
    if (!x || !copy || x == copy)
        return;
    ExtendedLoopHopt restored = *copy;
    restored.PrefetchTable = x->PrefetchTable;
    restored.RemainderList = x->RemainderList;
    restored.Nest.DepVectorSet = x->Nest.DepVectorSet;
    restored.Nest.DepVectorPrecision = x->Nest.DepVectorPrecision;
    restored.Nest.UniformSets = x->Nest.UniformSets;
    restored.PreRemainderInitialValue.value =
        copy->PreRemainderInitialValue.value ? IL_CopyTree(copy->PreRemainderInitialValue.value) : nullptr;
    *x = restored;
}

void Hopt_FreeSavedLoopInfo(ExtendedLoopHopt* copy)
{
    if (!copy)
        return;
    if (copy->PreRemainderInitialValue.value)
        IL_FreeTree(copy->PreRemainderInitialValue.value);
    Pfi_Free(copy);
}

void Hopt_FreeCellList(void* list)
{
    while (list) {
        void* next = *static_cast<void**>(list);
        FreeMem(list);
        list = next;
    }
}
