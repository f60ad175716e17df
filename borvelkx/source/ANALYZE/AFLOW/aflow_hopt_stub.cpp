/*
 * Stand-ins of the loop optimizer's DO-loop queries that the array data-flow
 * analysis reads (see aflow_hopt_stub.h).  They answer "unknown": the
 * analysis then builds no loop bounds, which every reader takes as the
 * widest range.
 */
#include "ANALYZE/AFLOW/aflow_hopt_stub.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"

bool Hopt_EnsureObjectAnalyzed(Object* object) { return object && !Obj_Is(object, OF_IsInvalid); }
bool Hopt_IsRefInMarkedSets(const ILNode*) { return false; }
Object* Hopt_GetLoopControlVar(const Loop*) { return nullptr; }
ILNode* Hopt_GetLoopInitStmt(const Loop*) { return nullptr; }
ILNode* Hopt_GetLoopUpdateStmt(const Loop*) { return nullptr; }
ILNode* Hopt_GetLoopInitialValue(const Loop*) { return nullptr; }
bool Hopt_IsSimpleInductionLoop(const Loop*) { return false; }
bool Hopt_IsInitialValueInvariant(const Loop*) { return false; }
ILNode* Hopt_MakeLoopLimitExp(Loop*, int) { return nullptr; }
ILNode* Hopt_MakeStepExp(const ILNode*, int) { return nullptr; }
bool Hopt_IsLoopLengthConst(const Loop*) { return false; }
long Hopt_GetConstLoopLength(const Loop*) { return 0; }
bool Hopt_NeedsPreCondition(const Loop*) { return true; }
int Hopt_AnalyzeLoopTerminationTest(const Loop*) { return 0; }
