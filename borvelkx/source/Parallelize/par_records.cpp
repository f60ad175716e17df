/*
 * The loop and variable records of the parallelizer: made, found, moved to
 * another object and returned to zero.
 */
#include "Parallelize/par_records.h"

#include <cstring>

#include "ANALYZE/CFLOW/loop.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "IPS_Parallelize/ips_records.h"
#include "Option/kx_option.h"

// Keeps one IntraParLoopInfo per loop, in space allocated with the loop, and the variable records
// hanging from it. A variable record is reachable in two ways, through the list and through a hash
// table keyed by its object, and the functions here keep the two in step. Resetting a loop drops
// both before the loop's own record is zeroed.
static_assert(sizeof(IntraParLoopInfo) <= CFLOW_PARALLEL_INFO_BYTES, "IntraParLoopInfo outgrew its allocation");

MemSection* PAR_MemSection = nullptr;
int32_t Par_IpsPass = PAR_IPS_NONE;

static const char kSource[] = "Parallelize/parallel_info";
enum { VAR_TABLE_BUCKETS = 128 };

IntraParLoopInfo* Par_LoopInfo(const Loop* loop)
{
    // The record is not made on demand here: a loop without one is an internal error.
    if (!loop || !loop->ParallelInfo)
        LogicalError(kSource, __LINE__, 1, "ループ情報がない", nullptr);
    return static_cast<IntraParLoopInfo*>(loop->ParallelInfo);
}

void Par_CreateVarTable(Loop* loop)
{
    if (!PAR_MemSection)
        LogicalError(kSource, __LINE__, 1, "メモリセクションがない", nullptr);
    Par_LoopInfo(loop)->variable_table = HashCreate(VAR_TABLE_BUCKETS, PAR_MemSection);
}

ParVarInfo* Par_NewVarInfo(void* object, Loop* loop)
{
    IntraParLoopInfo* info = Par_LoopInfo(loop);
    if (!PAR_MemSection)
        LogicalError(kSource, __LINE__, 1, "メモリセクションがない", nullptr);
    if (!info->variable_table)
        Par_CreateVarTable(loop);
    /* the interprocedural decision reads the first pass's records after the
     * scope is gone */
    MemSection* section = Par_IpsPass == PAR_IPS_RDFN ? IPS_InCoreSection() : PAR_MemSection;
    // Zeroed memory means a new record starts as SERIAL, with no flags and no dependences.
    auto* var = static_cast<ParVarInfo*>(AllocSectionMemZero(section, (int32_t)sizeof(ParVarInfo)));
    var->object = object;
    /* a second record of the same object takes the table entry over */
    HashRemove(info->variable_table, (HashWord)object);
    HashInsert(info->variable_table, (HashWord)object, (HashWord)var);
    // An older record of the same object stays in the list although lookups no longer find it.
    var->next = info->variables;
    info->variables = var;
    return var;
}

ParVarInfo* Par_FindVarInfo(void* object, const Loop* loop)
{
    IntraParLoopInfo* info = Par_LoopInfo(loop);
    if (!info->variable_table)
        return nullptr;
    return reinterpret_cast<ParVarInfo*>(HashLookup(info->variable_table, (HashWord)object));
}

void Par_ChangeVarObject(ParVarInfo* var, Loop* loop, void* object)
{
    IntraParLoopInfo* info = Par_LoopInfo(loop);
    if (!info->variable_table)
        Par_CreateVarTable(loop);
    // The old key is removed only while it still leads to this record. When two records swap
    // objects i and j, the first takes over the entry of j; moving the second must not delete that
    // entry.
    if (var->object &&
        reinterpret_cast<ParVarInfo*>(HashLookup(info->variable_table, (HashWord)var->object)) == var)
        HashRemove(info->variable_table, (HashWord)var->object);
    var->object = object;
    HashRemove(info->variable_table, (HashWord)object);
    HashInsert(info->variable_table, (HashWord)object, (HashWord)var);
}

void Par_FreeLoopVariables(Loop* loop)
{
    IntraParLoopInfo* info = Par_LoopInfo(loop);
    // The records themselves are not freed, as they belong to their memory section; their
    // dependence sets are cut off.
    for (ParVarInfo* v = info->variables; v; v = v->next)
        v->dep_set = nullptr;
    if (info->variable_table)
        HashDestroy(info->variable_table);
    info->variables = nullptr;
    info->variable_table = nullptr;
}

void Par_ResetLoop(Loop* loop)
{
    // Must come first: zeroing the record would lose the pointer to the table before it is
    // destroyed.
    Par_FreeLoopVariables(loop);
    if (loop->ExtendedLoopHopt)
        std::memset(loop->ExtendedLoopHopt, 0, CFLOW_EXTENDED_LOOP_HOPT_BYTES);
    IntraParLoopInfo* info = Par_LoopInfo(loop);
    // Outside the interprocedural run everything is zeroed, and in the PAR_IPS_PPT pass ips_loop
    // survives. In the other passes the loop's record stays as it is apart from its variables.
    if (!opt_ips_exec || Par_IpsPass == PAR_IPS_NONE) {
        *info = IntraParLoopInfo{};
    } else if (Par_IpsPass == PAR_IPS_PPT) {
        void* ips_loop = info->ips_loop;
        *info = IntraParLoopInfo{};
        info->ips_loop = ips_loop;
    }
}

void Par_ResetLoopTree(Loop* loop)
{
    Par_ResetLoop(loop);
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        Par_ResetLoopTree(c);
}
