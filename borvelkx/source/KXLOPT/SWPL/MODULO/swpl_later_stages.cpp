/*
 * Stand-ins for the pipeliner's stages behind options that are off by
 * default and not built yet: base segregation and the splitting of flow
 * dependences change nothing, and the follow-up transformations leave the
 * pipelined code as it is.
 */
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"

int32_t Swpl_SegregateBases(BBlock*, DAG*, Loop*) { return 0; }
SplitDependenceRecord* Swpl_SplitFlowDependences(DAG*) { return nullptr; }
void Swpl_UndoSplitDependences(SplitDependenceRecord*) {}
void Swpl_DeleteSplitDependences(SplitDependenceRecord*) {}
void Swpl_MoveInvariantIFs(void) {}
void Swpl_PeelNestedLoops(void) {}
void Swpl_MergeBlocks(void) {}
void Swpl_MoveSwswInits(Loop*, BAG*) {}
