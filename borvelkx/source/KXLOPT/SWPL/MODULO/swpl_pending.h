/*
 * Entries of the pipeliner's later stages that the driver calls: the
 * modulo variable expansion and its block
 * construction, renaming before pipelining and the prefetch hand-over; and,
 * behind options that are off by default, load removal, base segregation,
 * the splitting of flow dependences, slide-register allocation and the
 * follow-up transformations of the pipelined code.  The expansion, the
 * renaming, the census and the hand-over are built (swpl_mve, swpl_blocks,
 * swpl_rename_before, swpl_prefetch_info), and so are the stages behind
 * the options, each in a file of its own.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_PENDING_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_PENDING_H

#include <cstdint>
#include <cstdio>

struct BAG;
struct BBlock;
struct DAG;
struct Loop;
struct Schedule;
struct VarInfoTable;
struct PVPRegAllocMap;
struct LoadRemovalInfoSet;
struct SplitDependenceRecord;

int32_t Swpl_ModuloExpand(Schedule* schedule, char direction, DAG* dag, Loop* loop, VarInfoTable* info, int32_t prefetch,
                          int32_t pvp, PVPRegAllocMap* map, BAG* preloads, int32_t preloadLatency,
                          LoadRemovalInfoSet* loadRemoval, SplitDependenceRecord* split);
void Swpl_RenameVariables(Loop* loop);
void Swpl_CountBodyStatements(BBlock* block, int32_t census[12]);
void SwplPrefetchInfo_Apply(void);

LoadRemovalInfoSet* LoadRemoval_BuildSet(BBlock* body);
void LoadRemoval_DumpSet(LoadRemovalInfoSet* set);
void LoadRemoval_UpdateDAG(DAG* dag, LoadRemovalInfoSet* set);
void LoadRemovalInfoSet_Delete(LoadRemovalInfoSet* set);
int32_t Swpl_SegregateBases(BBlock* body, DAG* dag, Loop* loop);
SplitDependenceRecord* Swpl_SplitFlowDependences(DAG* dag);
void Swpl_UndoSplitDependences(SplitDependenceRecord* record);
void Swpl_DeleteSplitDependences(SplitDependenceRecord* record);
PVPRegAllocMap* PVPRegAllocMap_Create(void);
void PVPRegAllocMap_Delete(PVPRegAllocMap* map);
int32_t PVPAlloc_AllocateRegisters(Schedule* s, DAG* dag, BAG* preloads, int32_t latency, void* unused,
                                   PVPRegAllocMap* map);
void PVPAlloc_InitStatistics(void);
void PVPAlloc_DumpStatistics(FILE* f);
void Swpl_MoveInvariantIFs(void);
void Swpl_PeelNestedLoops(void);
void Swpl_MergeBlocks(void);
/* every successor edge of a leads to b and every predecessor edge of b comes from a */
int32_t Swpl_OnlyEdgeBetween(const BBlock* a, const BBlock* b);
int32_t Swpl_StmtCount(const BBlock* block);
int32_t Swpl_CollectPeelCandidates(BAG* candidates, Loop* loop);
int32_t Swpl_HasPipelinedBlock(Loop* loop);
void Swpl_PeelLoop(Loop* loop);
void Swpl_MoveSwswInits(Loop* root, BAG* list);

#endif
