/*
 * The record pool.  The prefetch records' layouts belong to their users:
 * the pool hands out their sizes only.
 */
#include "ANALYZE/LOOP/loop_pool.h"

#include "MEM/mem_mgr.h"
#include "ANALYZE/LOOP/loop_records.h"

namespace {

MemSection* pool;

/* the bytes of the records the pool knows no type of */
constexpr int32_t kPrefetchTableBytes = 20;
constexpr int32_t kPrefetchDataStreamListBytes = 24;
constexpr int32_t kPrefetchObjectListBytes = 16;

} // namespace

void* Pfi_Alloc(int32_t size, const char*)
{
    if (!pool)
        CreateMemSection(&pool, "&pfiSection");
    return AllocMemZero(pool, size);
}

void Pfi_Free(void* record) { FreeMem(record); }

MemSection* Pfi_Section(void) { return pool; }

BBlockNoList* Pfi_NewBBlockNoList(void)
{
    return static_cast<BBlockNoList*>(Pfi_Alloc((int32_t)sizeof(BBlockNoList), "BBlockNoListImplementation"));
}

void* Pfi_NewPrefetchTable(void) { return Pfi_Alloc(kPrefetchTableBytes, "PrefetchTableImplementation"); }

void* Pfi_NewPrefetchDataStreamList(void)
{
    return Pfi_Alloc(kPrefetchDataStreamListBytes, "PrefetchDataStreamListImplementation");
}

void* Pfi_NewPrefetchObjectList(void) { return Pfi_Alloc(kPrefetchObjectListBytes, "PrefetchObjectListImplementation"); }

RemainderBBlockInfoList* Pfi_NewRemainderBBlockInfoList(void)
{
    return static_cast<RemainderBBlockInfoList*>(
        Pfi_Alloc((int32_t)sizeof(RemainderBBlockInfoList), "RemainderBBlockInfoListImplementation"));
}
