/*
 * Modulo variable expansion: a modulo schedule of a loop body becomes
 * prologue, kernel and epilogue schedules whose copies of the body's
 * statements refer to their own iteration's copies of the variables (the
 * rename table), and those schedules become the blocks that replace the
 * loop, with the trip-count test, the remainder iterations, the initial
 * values of the copies and the copies back into the variables.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_EXPAND_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_EXPAND_H

#include <cstdint>
#include <cstdio>

struct BAG;
struct BBlock;
struct DAG;
struct DAGNode;
struct ILNode;
struct Loop;
struct Schedule;
struct VarInfoTable;

/* Records of the parts that come later (slide registers, load removal,
 * split dependences, virtual prefetches); this expansion only passes them. */
struct PVPRegAllocMap;
struct LoadRemovalInfoSet;
struct SplitDependenceRecord;
struct VirtualPrefetchTable;

/* --- rename table ------------------------------------------------------------ */
struct VarRenameEntry {
    VarRenameEntry* next;
    VarInfoTable* info;
    ILNode* varLeaf;
    ILNode* copy;
    ILNode* increment;
};

struct VarRenameTable {
    VarInfoTable* varInfo;
    int32_t count;
    VarRenameEntry** lists; /* count lists, one per iteration index */
};

VarRenameTable* VarRenameTable_Build(Loop* loop, int32_t SC, int32_t EC, VarInfoTable* info, int32_t pvp,
                                     PVPRegAllocMap* map);
VarRenameEntry* VarRenameEntry_Create(int32_t i, VarInfoTable* info, VarRenameEntry* reuse, int32_t pvp,
                                      PVPRegAllocMap* map);
ILNode* VarRename_NewCopy(const ILNode* leaf);
VarRenameEntry* VarRename_FindEntry(VarRenameTable* table, const ILNode* leaf, int32_t i);
void VarRename_RenameStmt(ILNode* stmt, VarRenameTable* table, int32_t i);
void VarRename_RenameLeaf(ILNode* node);
void VarRenameTable_Dump(FILE* f, const VarRenameTable* table);
void VarRenameTable_Delete(VarRenameTable* table);

/* --- prologue, kernel and epilogue schedules -------------------------------- */
struct ExpandResult {
    Schedule* prologue;
    Schedule* kernel;
    Schedule* epilogue;
    VarRenameTable* rename;
    VirtualPrefetchTable* prefetches;
    int32_t steps; /* expansion steps after the first: SC + EC - 2 */
};

/* The expansion context the rename walk and base commoning read. */
struct ExpandContext {
    Schedule* schedule;
    DAGNode* copiedNode;
    int32_t stageIteration;
    int32_t lastStageIteration;
    Loop* arrayIndexLoop;
};
extern ExpandContext Expand_Context;

int32_t Expand_ModuloSchedule(Loop* loop, DAG* dag, Schedule* S, int32_t II, int32_t SC, int32_t EC, VarInfoTable* info,
                              int32_t virtualPrefetch, int32_t pvp, PVPRegAllocMap* map, char direction, BAG* preloads,
                              SplitDependenceRecord* split, ExpandResult* result);
DAGNode* Expand_CopyNode(VarRenameTable* R, DAGNode* node, DAG* dag, int32_t II, int32_t step);
int32_t Expand_NeededInEpilogue(DAGNode* node, Loop* loop, int32_t last, SplitDependenceRecord* split);
void Modulo_NumberRowSlots(Schedule* s);
void Modulo_SortRows(Schedule* s);
int32_t Modulo_EntryPosition(const DAGNode* node);
/* The prologue, kernel and epilogue cycle ranges of a schedule. */
struct ExpandRanges {
    int32_t pStart, kStart, eStart, eEnd;
};
ExpandRanges Expand_Ranges(int32_t II, int32_t SC, int32_t EC, char direction);

/* --- modulo-variable-expansion driver ----------------------------------------- */
/* What the expansion decided for a loop and how it ended: the per-loop
 * figures the report prints and the outcome the driver records. */
struct SwplExpandFigures {
    int32_t SC, EC, maxLive, minLoopCount, G, F;
    int32_t status; /* per-loop status 1 success, 3-7 failures (0: not reached) */
    int32_t code;   /* result code, 0 for none */
    int32_t detail;
    const char* counter; /* the failure counter: "EXP", "LEN", "REG" (none for success) */
};
extern SwplExpandFigures Swpl_LastExpansion;

int32_t Swpl_ModuloExpand(Schedule* schedule, char direction, DAG* dag, Loop* loop, VarInfoTable* info, int32_t prefetch,
                          int32_t pvp, PVPRegAllocMap* map, BAG* preloads, int32_t preloadLatency,
                          LoadRemovalInfoSet* loadRemoval, SplitDependenceRecord* split);
int32_t Swpl_StageCount(int32_t first, int32_t last, int32_t II);
/* EC from the largest lifetime (steps 3 and 4 of the choice) */
int32_t Swpl_ExpansionCount(int32_t SC, int32_t II, int32_t maxLive, int32_t prefetch);
int32_t Swpl_MaxLive(Schedule* s, VarInfoTable* info, int32_t pvp, PVPRegAllocMap* map);
int32_t Swpl_SimpleLiveCycle(const ILNode* ref, Schedule* s);
int32_t Swpl_LiveCycle(const ILNode* ref, DAGNode* node);
int32_t Swpl_MinLoopCount(int32_t SC, int32_t EC);
int32_t Swpl_DagHasStackAccess(const DAG* dag);

/* --- blocks ------------------------------------------------------------------- */
/* Block roles kept in a block's pipelining record. */
enum { SWPL_ROLE_PROLOGUE = 1, SWPL_ROLE_KERNEL = 2, SWPL_ROLE_EPILOGUE = 3, SWPL_ROLE_TRIP_TEST = 4 };
/* Gives a block the pipeliner made its role and marks (the slide pitch, 0
 * without slide registers), as the block dump shows them. */
void Swpl_SetBlockRole(BBlock* b, int32_t role, int32_t pitch);
/* Kernel-count figures of a known trip count N. */
struct SwplKernelCount {
    int32_t minLoopCount; /* M = SC + EC - 1 */
    int32_t remainder;    /* (N - (SC - 1)) mod EC */
    int32_t counter;      /* initial kernel counter */
    int32_t step;         /* counter step per kernel pass */
};
/* Whether the loop can be rebuilt for N (unknown: -1), and its figures. */
int32_t Swpl_KernelCountOf(int32_t N, int32_t SC, int32_t EC, SwplKernelCount* out);

int32_t Swpl_BuildPipelinedBlocks(Loop* loop, VarRenameTable* T, VirtualPrefetchTable* prefetches, Schedule* P, Schedule* K, Schedule* E,
                                  int32_t SC, int32_t EC, int32_t R, int32_t II, int32_t pitch, int32_t preloadLatency,
                                  LoadRemovalInfoSet* loadRemoval);
void Swpl_EmitInitCopies(VarRenameTable* T, BBlock* X);
void Swpl_EmitInitCopy(BBlock* X, ILNode* d, ILNode* s, ILNode* inc, int32_t k);
void Swpl_InitKernelCount(ILNode* t, Loop* loop, int32_t SC, int32_t EC, BBlock* body, BBlock* X, ILNode* K);
void Swpl_EmitKernelControl(BBlock* body, BBlock* kernel, VarRenameTable* T, int32_t EC, ILNode* t, int32_t known,
                            int32_t hasKernelCount);
void Swpl_EmitLiveOutCopies(VarRenameTable* T, int32_t SC, int32_t EC, int32_t R, BBlock* X, int32_t unknown);
BBlock* Swpl_PostExitBlock(Loop* loop);
void Swpl_CountBodyStatements(BBlock* block, int32_t census[12]);
int32_t Swpl_ClassifyStatement(ILNode* stmt, int32_t* bytes);
int32_t Swpl_AttrByteSize(const ILNode* node);
void Swpl_ConvertDisplacementsToConst(BBlock* block);
void Swpl_MoveLoopPrefetchTable(Loop* old, BBlock* kernel);
void Swpl_TransferLoopResult(Loop* old, BBlock* kernel, int32_t status, const int32_t bounds[3], int32_t preloadLatency,
                             int32_t pitch, int32_t EC, int32_t SC, const int32_t census[12]);
/* Appends a bare statement at the end of a block, its references registered. */
void Swpl_AppendStmt(BBlock* block, ILNode* stmt);
/* The T-bit test of a loop or dispatch block: T = a <code> b; branch while T. */
void Swpl_AppendBranchTest(BBlock* block, int32_t code, const ILNode* a, const ILNode* b);
void Swpl_RegisterBlock(BBlock* block);

/* --- trip-count test and remainder -------------------------------------------------- */
ILNode* Swpl_BuildTripCountTest(BBlock* pre, BBlock* body, BBlock* A, BBlock* post, Loop* loop, int32_t SC, int32_t EC,
                                ILNode** remainder, ILNode** count);
void Swpl_ConnectKnownRemainder(BBlock* pre, BBlock* body, BBlock* A, int32_t r);
void Swpl_AppendRemainderAfter(BBlock* C, BBlock* body, BBlock* post, ILNode* remainder, int32_t EC, int32_t r);
ILNode* Swpl_EmitCountTest(BBlock* block, Loop* loop, int32_t SC, int32_t EC);
void Swpl_EmitRemainder(BBlock* block, ILNode* n, int32_t EC, int32_t SC, ILNode** remainder, ILNode** kernelCount);
void Swpl_BuildRolledCopy(BBlock* X, ILNode* c, BBlock* body, BBlock* P, int32_t kind, BBlock* S);
void Swpl_BuildDispatchChain(BBlock* from, ILNode* c, int32_t lo, int32_t hi, BBlock* body, int32_t kind, float prob,
                             BBlock* target, int32_t isShort);
void Swpl_AppendBodyCopies(BBlock* block, int32_t n, BBlock* body);
void Swpl_AppendBodyCopy(BBlock* block, BBlock* body);
void Swpl_RegisterPrefetchBlock(BBlock* block);
/* The kind and probability of the edge into the first block before the prologue. */
void Swpl_SetPreheaderEdge(int32_t kind, float probability);

/* --- renaming before pipelining ---------------------------------------------------- */
void Swpl_RenameVariables(Loop* loop);
int32_t Swpl_IsRenamableDef(const ILNode* leaf);
int32_t Swpl_IsRenamableUse(const ILNode* leaf);
int32_t Swpl_GetLeafRegNo(const ILNode* leaf);
void Swpl_SetLeafRegNo(ILNode* leaf, int32_t reg);
void Swpl_CopyRegNo(ILNode* target, const ILNode* source);

/* --- prefetch hand-over ------------------------------------------------------------ */
struct BBlockNoList;
struct RemainderBBlockInfoList;
struct SwplPrefetchInfo {
    SwplPrefetchInfo* next;
    BBlock* block;
    int32_t value;
    void* prefetchTable;
    RemainderBBlockInfoList* remainderList;
    BBlockNoList* remainderBlocks;
    int32_t mveCount;
};
void SwplPrefetchInfo_Record(Loop* replaced, BBlock* block, int32_t value);
SwplPrefetchInfo* SwplPrefetchInfo_New(BBlock* block, int32_t value, void* prefetchTable, RemainderBBlockInfoList* remainderList);
void SwplPrefetchInfo_Apply(void);
/* The newest record, or none. */
SwplPrefetchInfo* SwplPrefetchInfo_Current(void);
/* A remainder block of the newest record. */
void SwplPrefetchInfo_PushBlock(int32_t number);

#endif
