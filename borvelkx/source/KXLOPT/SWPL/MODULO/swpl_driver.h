/*
 * Software pipelining of the innermost loops of a LIL scope: the pass entry
 * and its loop walk, the per-loop driver that screens a loop, builds and
 * prepares the DAG of its body and schedules it, and the DAG changes made
 * between building and scheduling (recurrence correction, preload marking,
 * node duplication, the screens and latency adjustments).
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_DRIVER_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_DRIVER_H

#include <cstdint>

struct BAG;
struct BBlock;
struct DAG;
struct DAGNode;
struct ILNode;
struct Loop;
struct Object;
struct Scope;
struct VarInfoTable;

/* --- pass entry and loop preparation ---------------------------------------- */
void ModuloExpansionSWPL(void);
void Swpl_ScheduleScope(Loop* root, int32_t usePrefetch, char direction);
void Swpl_ScheduleLoopTree(Loop* loop, int32_t usePrefetch, char direction);
void Swpl_UpdateFlow(void);
void Swpl_UpdateFlowAndReanalyze(void);
void Swpl_DumpPoint(const char* name);
/* The dump file's name: point, function and scope joined by "_" (path
 * separators of the function name replaced by "_"). */
void Swpl_DumpFileName(char* out, int32_t size, const char* point, const char* function, uint32_t scope);
void Swpl_ClearPreloadFlags(Loop* loop);
void Swpl_RepairLoopLength(Loop* loop);
void Swpl_RegisterBlockForReanalysis(BBlock* block);
/* The list of SWSW initialisations of the scope (none unless both options ask for it). */
extern BAG* Swpl_SwswInitList;

/* --- per-loop driver ---------------------------------------------------------- */
int32_t Swpl_PipelineLoop(Loop* loop, int32_t usePrefetch, char direction);
int32_t Swpl_IsApplicableLoop(Loop* loop);
int32_t Swpl_IsApplicableBody(BBlock* body);
int32_t Swpl_IsInRangeList(int32_t n, const char* list);
int32_t Swpl_LoopUsesFloat8(BBlock* block);
void Swpl_FreeDagStatements(DAG* dag);
/* The preload latency the next try assumes: L times the ratio, truncated,
 * repeated until it changes or reaches 0; L itself when it cannot be
 * lowered (L at 0, or a ratio outside (0, 1)). */
int32_t Swpl_ReducedPreloadLatency(int32_t L, double ratio);
/* The DAG option word and extra arguments of a loop body. */
uint32_t Swpl_BodyDagOptions(int32_t prefetchFlag);

/* --- recurrence correction, preloads and duplication ------------------------ */
void Swpl_CorrectRecurrences(DAG* dag, VarInfoTable* info);
void Swpl_AddMemoryRecurrence(DAGNode* a, DAGNode* b, DAG* dag);
void Swpl_AddScalarRecurrence(DAGNode* a, DAGNode* b, VarInfoTable* info, DAG* dag);
int32_t Swpl_IsPreloadCandidate(ILNode* stmt);
/* Whether t uses a value that n loads (a defined reference of n inside a
 * LIL_ASSIGN of a LOAD whose Object t uses). */
int32_t Swpl_UsesLoadedValue(const DAGNode* n, const DAGNode* t);
BAG* Swpl_MarkPreloads(DAG* dag, int32_t latency, BAG* preloadNodes);
void Swpl_UndoPreloads(BAG* preloadNodes, Loop* loop);
void Swpl_DuplicateNodes(DAG* dag, BAG* preloadNodes, int32_t latency, BAG* raised, VarInfoTable* info);
struct LoadRemovalInfoSet;
int32_t Swpl_MaxLoadRemovalInc(LoadRemovalInfoSet* set);

/* --- screening and DAG adjustments ------------------------------------------ */
int32_t Swpl_HasAliasedVariable(DAG* dag, Loop* loop);
int32_t Swpl_IsWrittenAlias(ILNode* leaf, Loop* loop);
int32_t Swpl_CountGlobals(BBlock* block);
void Swpl_CollectFloatConsts(BAG* bag, ILNode* tree);
int32_t Swpl_CountPreloadCandidates(BBlock* block);
void Swpl_LimitPredCompLatency(DAG* dag, int32_t limit);
int32_t Swpl_IsPredicateCompare(ILNode* stmt);
void Swpl_AdjustRaisedLatencies(BAG* edges, int32_t delta, int32_t threshold);
struct CopyInfo {
    ILNode* stmt;
    Object* object;
    ILNode* newLeaf;
};
CopyInfo* CopyInfo_Create(ILNode* stmt, Object* object, ILNode* leaf);
BAG* Swpl_InsertPreloadCopies(BAG* preloadNodes);
int32_t Swpl_FindConvertOperand(ILNode* stmt, ILNode** operand);
void Swpl_FinishPreloadCopies(BAG* copies, int32_t outcome);
void Swpl_MarkCommonBases(VarInfoTable* table);
int32_t Swpl_ConvertPreloadsToPrefetch(Loop* loop);
int32_t Swpl_ConvertPreloadInStmt(ILNode* stmt);

#endif
