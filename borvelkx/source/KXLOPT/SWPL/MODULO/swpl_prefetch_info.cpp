/*
 * Prefetch hand-over after pipelining: the prefetch pass, which runs after
 * software pipelining, reads a loop's recorded II and remainder blocks from
 * its loop record, but pipelining replaces the loop by new blocks.  One
 * record per pipelined loop keeps what the new loop must get; at the end of
 * the function's pipelining the records are written into the loops that
 * the new kernel blocks belong to.  The records outlive the pipeliner's
 * allocator (released after every scope), so they have their own section;
 * the block cells and remainder entries are the loop optimizer's, which
 * live as long as the loops.
 */
#include "KXLOPT/SWPL/MODULO/swpl_expand.h"

#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "MEM/mem_mgr.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "Option/kx_option.h"

namespace {

MemSection* prefetchInfoSection = nullptr;
SwplPrefetchInfo* records = nullptr;

void* allocate(int32_t size)
{
    if (!prefetchInfoSection) CreateMemSection(&prefetchInfoSection, "&prefetchInfoSection");
    return AllocMem(prefetchInfoSection, size);
}

} // namespace

SwplPrefetchInfo* SwplPrefetchInfo_New(BBlock* block, int32_t value, void* prefetchTable, RemainderBBlockInfoList* remainderList)
{
    auto* p = static_cast<SwplPrefetchInfo*>(allocate(sizeof(SwplPrefetchInfo)));
    p->next = nullptr;
    p->block = block;
    p->value = value;
    p->prefetchTable = prefetchTable;
    p->remainderList = remainderList;
    p->remainderBlocks = nullptr;
    p->mveCount = 0;
    return p;
}

void SwplPrefetchInfo_Record(Loop* replaced, BBlock* block, int32_t value)
{
    if (!opt_lopt_prefetch) return;
    const ExtendedLoopHopt* h = Hopt_ExtendedLoop(replaced);
    SwplPrefetchInfo* p = SwplPrefetchInfo_New(block, value, h ? h->PrefetchTable : nullptr, h ? h->RemainderList : nullptr);
    p->next = records;
    records = p;
}

SwplPrefetchInfo* SwplPrefetchInfo_Current(void) { return records; }

void SwplPrefetchInfo_PushBlock(int32_t number)
{
    if (records) records->remainderBlocks = Hopt_NewBBlockNoList(number, records->remainderBlocks);
}

void SwplPrefetchInfo_Apply(void)
{
    for (SwplPrefetchInfo* p = records; p; p = p->next) {
        Loop* L = p->block && p->block->Ext ? p->block->Ext->BelongingLoop : nullptr;
        RemainderBBlockInfoList* R = p->remainderList;
        if (p->remainderBlocks) {
            RemainderBBlockInfoList* e = Hopt_NewRemainderBBlockInfo(nullptr);
            e->next = R;
            e->blocks = p->remainderBlocks;
            e->unrollCount = R ? R->unrollCount : 0;
            R = e;
        }
        if (L) {
            L->SwplLoopWord = p->value;
            if (ExtendedLoopHopt* h = Hopt_ExtendedLoop(L)) {
                h->PrefetchTable = p->prefetchTable;
                h->RemainderList = R;
            }
        }
        for (RemainderBBlockInfoList* e = R; e; e = e->next) e->mveCount = p->mveCount;
    }
    records = nullptr;
    if (prefetchInfoSection) DeleteMemSection(prefetchInfoSection);
    prefetchInfoSection = nullptr;
}
