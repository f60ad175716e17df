/*
 * Prefetches of a pipelined loop: the table that turns the kernel copies of
 * virtual prefetch nodes into PREFETCH statements, the access-method marks
 * that tell the prefetch pass which requests are handled, the correction of
 * uses of bases commoned between iterations, and the removal of requests
 * that an earlier kernel copy already covers.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_PREFETCH_MARKS_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_PREFETCH_MARKS_H

#include <cstdint>
#include <cstdio>

struct BBlock;
struct DAG;
struct DAGNode;
struct ILNode;
struct Schedule;
struct VarInfoTable;

struct VirtualPrefetchEntry {
    VirtualPrefetchEntry* next;
    DAGNode* virtualNode;
    DAGNode* accessNode;
    DAGNode* prefetchNode;
};

struct VirtualPrefetchTable {
    VirtualPrefetchEntry* entries;
    int32_t count;
};

/* The cache line of all prefetch computations, in bytes. */
int32_t Swpl_CacheLine(void);
/* Kernel iterations a prefetch runs ahead: the latency over II rounded up, plus 1. */
int32_t Vpf_Distance(int32_t latency, int32_t II);
/* The prefetch displacement of an access at offset moving by inc bytes. */
int64_t Vpf_PrefetchOffset(int64_t offset, int64_t inc, int32_t d);

/* The table for EC kernel copies of n virtual prefetch nodes; none when the
 * accesses of the DAG need more entries than it has (the loop then gets no
 * prefetches of its own). */
VirtualPrefetchTable* Vpf_BuildTable(DAG* dag, int32_t II, int32_t n, int32_t EC, VarInfoTable* info);
DAGNode* Vpf_GetPrefetch(VirtualPrefetchTable* t, int32_t e);
void Vpf_SetPrefetchDistance(DAGNode* prefetch, int32_t II, VarInfoTable* info);
void Vpf_Dump(FILE* f, VirtualPrefetchTable* t);
void Vpf_DeleteTable(VirtualPrefetchTable* t);

void AccessMethod_MarkCopiedStmt(ILNode* stmt);
void AccessMethod_MarkCopiedBlock(BBlock* block);
void AccessMethod_MarkRemovedInKernel(ILNode* stmt);
int32_t AccessMethod_NotNeededInCopy(DAGNode* node, int32_t K, int32_t EC, VarInfoTable* info);
void AccessMethod_RemoveRedundant(Schedule* kernel, int32_t II);
/* The increment of v that the statement makes: 1 with *inc set, or 0. */
int32_t AccessMethod_DefIncrement(ILNode* stmt, const ILNode* v, int64_t* inc);

/* Lowers the displacement beside a use of a commoned base by the distance
 * the base has moved since the use's own iteration set it. */
void BaseCommon_AdjustUse(DAGNode* N, Schedule* S, ILNode* L, VarInfoTable* V);

#endif
