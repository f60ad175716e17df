/*
 * The software prefetch pass of the low-level optimizer: for every innermost
 * loop of a function it finds the loads (and optionally stores) that walk
 * memory by a fixed stride, unrolls the loop so that one prefetch per cache
 * line covers each stream, and places PREFETCH statements far enough ahead
 * of the accesses to hide the memory latency, with the first lines of each
 * stream requested before the loop.  Loop nests that the loop-nest phase
 * marked get a former and a latter loop, the latter prefetching the next
 * loop's first lines.
 *
 * The records come from the pipeliner's typed allocator and are given back
 * together at the end of each function.
 */
#ifndef BORVELKX_KXLOPT_PREFETCH_PREFETCH_H
#define BORVELKX_KXLOPT_PREFETCH_PREFETCH_H

#include <cstdint>
#include <cstdio>
#include <vector>

struct BAG;
struct BBlock;
struct DAG;
struct DAGNode;
struct ILNode;
struct Loop;
struct Object;
struct RefBlock;
struct Vector;
struct RemainderBBlockInfoList;

/* --- the loop-nest phase's records (only read here) ------------------------ */
struct PrefetchObjectList {
    PrefetchObjectList* next;
    Object* object;
};
struct PrefetchDataStreamList {
    PrefetchDataStreamList* next;
    PrefetchDataStreamList* same;
    int32_t id;
    int32_t stride;
    Object* startObject;
    PrefetchObjectList* nestStart;
};
struct PrefetchPostLoopData {
    PrefetchPostLoopData* next;
    Object* object;
    int32_t size;
    Object* second;
};
struct PrefetchTable {
    Loop* nextLoop;
    PrefetchDataStreamList* streams;
    uint32_t continuous; /* bit 0 */
    PrefetchPostLoopData* postLoopData;
    Object* randomAccessDistance;
};

/* --- per-loop records -------------------------------------------------------- */
enum {
    PF_LOOP_N = 1u << 0,
    PF_LOOP_CONTINUOUS = 1u << 1,
    PF_LOOP_HAS_STORE = 1u << 2,
};

struct PrefetchLoopInfo {
    int32_t number;
    Loop* loop;
    PrefetchTable* table;
    RemainderBBlockInfoList* remainder;
    uint32_t flags;
    int32_t II;
    BAG* accesses;
    ILNode* control;
    ILNode* length;
    int32_t streamRequests;
    int32_t rejected;
    int32_t postLoopCount;
    BAG* externalObjects;
    BBlock* insertBlock;
    BAG* mpyCache;
    int32_t remainderUnroll;
    int32_t remainderMve;
};

enum {
    MAI_LOAD = 1u << 0,
    MAI_CONST_OFFSET = 1u << 1,
    MAI_CONST_UPDATE = 1u << 2,
};

struct MemoryAccessInfo {
    uint32_t flags;
    PrefetchLoopInfo* info;
    int32_t L;
    int32_t B;
    ILNode* access;
    ILNode* base;
    ILNode* offset;
    ILNode* inner;
    ILNode* updateVar;
    ILNode* update;
    int64_t Min;
    int64_t U;
    int32_t S;
    uintptr_t word14;
    int64_t LS;
    int64_t PO;
    int32_t C;
    int32_t P;
    int64_t OE;
    ILNode* placeAt;
    uintptr_t word21;
};

struct UpdateMpyInfo {
    ILNode* result;
    ILNode* var;
    int32_t multiplier;
    ILNode* addend;
};

struct UnrollInfo {
    BBlock* preheader;
    BBlock* exit;
    int32_t n;
    Vector* heads;
    Vector* tails;
};

struct ILMap {
    ILNode* stmt;
    Vector* copies;
};

/* --- the pass (prefetch_main) ------------------------------------------------ */
extern int32_t Prefetch_LoopSequenceNumber;
extern BAG* Prefetch_BaseMergeBag;
void Prefetch(void);
void PrefetchLoop(Loop* loop);
PrefetchLoopInfo* PrefetchLoopInfo_Create(int32_t number, Loop* loop);
void PrefetchLoopInfo_Delete(PrefetchLoopInfo* info);
bool Prefetch_IsApplicableLoop(Loop* loop);
bool Prefetch_IsLoopInList(int32_t number, const char* list);
bool Prefetch_IsShortLoop(PrefetchLoopInfo* info, int32_t* required);
bool Prefetch_HasNestedStreams(PrefetchLoopInfo* info);
int32_t Prefetch_FirstBBlockNo(Loop* loop);
void PrefetchLoopInfo_Dump(FILE* f, PrefetchLoopInfo* info);
void Prefetch_CopyDiagnosisRecord(Loop* to, Loop* from);
bool Prefetch_IsCallStmt(ILNode* stmt);
PrefetchTable* Prefetch_TableOf(Loop* loop);

/* function walk and indirect bases */
void PrefetchFunction(Loop* root);
void PrefetchLoopTree(Loop* loop);
void Prefetch_UpdateFlowAndReanalyze(void);
void Prefetch_DumpPoint(const char* name);
void Prefetch_MergeIndirect(Loop* loop);
/* The preheader and the blocks of a loop, for the traces. */
void Prefetch_DumpLoopBlocks(FILE* f, Loop* loop);

/* start objects and the random-access distance */
void Prefetch_SetRandomAccessDistance(Loop* loop);
int32_t Prefetch_CountAccessMethodRefs(Loop* loop);
void Prefetch_RemoveUnusedStartObjects(Loop* loop, BAG* used);
bool Prefetch_IsRemovableStmt(ILNode* stmt);

/* --- loop figures and streams (prefetch_analysis) --------------------------- */
int32_t Prefetch_Latency(int32_t hasStore, int32_t accesses);
int32_t Prefetch_EstimateII(Loop* loop);
int32_t Prefetch_BusCycles(Loop* loop);
int32_t Prefetch_StmtBusClass(ILNode* tree);
bool Prefetch_LoopHasStore(Loop* loop);
ILNode* Prefetch_GetControlVariable(Loop* loop);
ILNode* Prefetch_GetLoopLength(ILNode* control, Loop* loop);

int32_t Prefetch_CacheLine(void);
void Prefetch_CollectAccesses(Loop* loop, BAG* accesses, PrefetchLoopInfo* info);
bool Prefetch_FindMemoryAccess(ILNode* stmt, ILNode** access, ILNode** first, ILNode** second);
bool Prefetch_IsLoopInvariant(Loop* loop, ILNode* expr, int32_t depth, int32_t* secondLevel);
bool Prefetch_AnalyzeInduction(Loop* loop, ILNode* base, ILNode** update, int64_t* updates, int32_t* secondLevel,
                               ILNode** inner, ILNode** updateVar);
bool Prefetch_IsOncePerIteration(BBlock* header, BBlock* block);
bool Prefetch_IsSameIncrement(const ILNode* a, const ILNode* b);
int32_t Prefetch_AccessSize(const ILNode* access);
bool Prefetch_IsConstNode(const ILNode* n);
void MemoryAccessInfo_Dump(FILE* f, MemoryAccessInfo* m);
void MemoryAccessInfo_Delete(MemoryAccessInfo* m);
BAG* Prefetch_SelectStreams(MemoryAccessInfo* m, BAG* accesses);
void Prefetch_GroupAccesses(BAG* accesses);
int32_t Prefetch_CompareAccesses(void* a, void* b);

/* --- insertion and unrolling (prefetch_insert) ------------------------------ */
ILNode* Prefetch_InsertForAccess(BBlock* block, MemoryAccessInfo* m, int64_t distance, const ILNode* address, int32_t atEnd,
                                 int32_t addPO, ILNode* insertAfter, BAG* placeTable, int32_t index, int32_t addConstOffset,
                                 int32_t multiplier);
ILNode* GetMpyAdd(PrefetchLoopInfo* info, ILNode* var, int32_t multiplier, ILNode* addend);
BBlock* Prefetch_PreheaderInsertBlock(Loop* loop);
void Prefetch_InsertInitialPrefetches(BBlock* block, BAG* accesses);
int32_t Prefetch_ExpandExternalData(PrefetchTable* table, BBlock* block, BAG* objects);
bool Prefetch_EndsInBranch(ILNode* stmt);
bool Prefetch_IsPrefetchStmt(ILNode* stmt);
int32_t Prefetch_NextPowerOfTwo(int32_t k);
/* Iterations ahead for a stream whose step is not a constant: the latency in iterations, plus one. */
int32_t Prefetch_IterationDistance(int32_t latency, int32_t II);
bool Prefetch_IsEmptyBlock(const BBlock* block);
ILNode* Prefetch_MakeConst(int64_t value);

UnrollInfo* Prefetch_UnrollLoop(Loop* loop, int32_t n, int32_t fresh, BAG* maps);
BBlock* Prefetch_CopyBBlock(BBlock* block, BAG* maps, int32_t index);
BBlock* Prefetch_LoopHeader(Loop* loop);
BBlock* Prefetch_LoopLatch(Loop* loop);
BBlock* Prefetch_LoopExit(Loop* loop);
int32_t Prefetch_BranchKind(BBlock* a, BBlock* b);
float Prefetch_BranchProbability(BBlock* a, BBlock* b);
void Prefetch_Connect(BBlock* a, BBlock* b, int32_t kind, float probability);
void Prefetch_Disconnect(BBlock* a, BBlock* b);
void UnrollInfo_Dump(FILE* f, UnrollInfo* u);
BAG* ILMap_CreateForAccesses(BAG* accesses, int32_t n);
ILMap* ILMap_Create(ILNode* stmt, int32_t n);
BBlock* UnrollInfo_Head(UnrollInfo* u, int32_t k);
BBlock* UnrollInfo_Tail(UnrollInfo* u, int32_t k);

/* --- the single loop and the preheader (prefetch_loop) ---------------------- */
void PrefetchApplyToLoop(PrefetchLoopInfo* info, BAG* startObjects);
int32_t Prefetch_DesirableUnrollCount(PrefetchLoopInfo* info);
char Prefetch_StmtUnitClass(ILNode* stmt);
void Prefetch_SetStreamDistances(PrefetchLoopInfo* info);
void Prefetch_SetAccessDistance(PrefetchLoopInfo* info, MemoryAccessInfo* m);
int32_t Prefetch_MinLatency(PrefetchLoopInfo* info);
bool Prefetch_IsNotPrefetchedBySibling(PrefetchLoopInfo* info);
void Prefetch_RecordLoopReport(Loop* loop, BBlock* head, int32_t unroll, int32_t streams, int32_t rejected, BAG* objects,
                               int32_t II, int32_t minLatency);
const char* Prefetch_ObjectNameSummary(BAG* objects);
void Prefetch_PlaceInLoop(PrefetchLoopInfo* info, UnrollInfo* u, BAG* maps, BAG* objects, int32_t fixedMultiplier);
void Prefetch_SpreadCopies(UnrollInfo* u);

void Prefetch_InsertInPreheader(PrefetchLoopInfo* info, BBlock* preheader, BAG* accesses, int32_t n, int32_t isShort);
void Prefetch_RearrangePreheader(BBlock* preheader, BAG* groups);

/* --- spreading (prefetch_spread) --------------------------------------------- */
void Prefetch_ScheduleByPenalty(BBlock* block);
void Prefetch_SpreadInBlock(BBlock* block);
void PFSchedule_AddPenalty(int32_t* penalty, int32_t cycle, int32_t cycles, int32_t weight);
int32_t PFSchedule_NextCycle(const int32_t* penalty, int32_t first, int32_t cycles);

/* --- loop nests (prefetch_nest) ---------------------------------------------- */
void PrefetchNestedLoops(PrefetchLoopInfo* info, BAG* startObjects);
int32_t Prefetch_LatterLength(PrefetchLoopInfo* info);
void Prefetch_InitialForNest(PrefetchLoopInfo* info, BAG* startObjects, int32_t n);
int32_t Prefetch_NextLoop(PrefetchLoopInfo* R, PrefetchLoopInfo* N, UnrollInfo* u, BBlock* head, BBlock* preheader,
                          BBlock* exit, BAG* startObjects, BAG* objects);

/* --- shared small helpers ---------------------------------------------------- */
FILE* Prefetch_Out(void);
/* The DAG's nodes in list order (the list is a ring). */
std::vector<DAGNode*> Prefetch_DagNodes(const DAG* dag);
void Prefetch_DumpStmt(FILE* f, const ILNode* stmt);
void Prefetch_DumpExpr(FILE* f, const ILNode* expr);
ILNode* Prefetch_ExprOf(ILNode* stmt);
bool Prefetch_BlockInLoop(const BBlock* block, const Loop* loop);
[[noreturn]] void Prefetch_Fail(const char* text);
/* The calls a RefBlock of the data flow's save_memory mode stands for when
 * it keeps no table: each holds a DEFINE_AND_USE dummy of the variable, so
 * the variable is defined and used there and by no true reference.  0 for a
 * RefBlock with its own references (or none). */
int32_t Prefetch_OmittedCalls(const RefBlock* rb);

#endif
