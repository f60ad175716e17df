/*
 * Stand-ins for the pipeliner's stages behind options that are off by
 * default and not built yet: load removal finds nothing to remove, base
 * segregation and the splitting of flow dependences change nothing, the
 * slide-register allocation gives no registers (so a loop in PVP mode
 * lowers its preload latency until it is pipelined without preloads), and
 * the follow-up transformations leave the pipelined code as it is.
 */
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"

LoadRemovalInfoSet* LoadRemoval_BuildSet(BBlock*) { return nullptr; }
void LoadRemoval_DumpSet(LoadRemovalInfoSet*) {}
void LoadRemoval_UpdateDAG(DAG*, LoadRemovalInfoSet*) {}
void LoadRemovalInfoSet_Delete(LoadRemovalInfoSet*) {}
int32_t Swpl_SegregateBases(BBlock*, DAG*, Loop*) { return 0; }
SplitDependenceRecord* Swpl_SplitFlowDependences(DAG*) { return nullptr; }
void Swpl_UndoSplitDependences(SplitDependenceRecord*) {}
void Swpl_DeleteSplitDependences(SplitDependenceRecord*) {}
PVPRegAllocMap* PVPRegAllocMap_Create(void) { return nullptr; }
void PVPRegAllocMap_Delete(PVPRegAllocMap*) {}
int32_t PVPAlloc_AllocateRegisters(Schedule*, DAG*, BAG*, int32_t, void*, PVPRegAllocMap*) { return 0; }
void PVPAlloc_InitStatistics(void) {}
void PVPAlloc_DumpStatistics(FILE*) {}
void Swpl_MoveInvariantIFs(void) {}
void Swpl_PeelNestedLoops(void) {}
void Swpl_MergeBlocks(void) {}
void Swpl_MoveSwswInits(Loop*, BAG*) {}
