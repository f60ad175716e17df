/*
 * The loop optimizer's record of a loop (the control flow allocates it with
 * the loop) and the loop questions that the low-level passes and the analyses
 * ask of it: how many blocks a loop nest holds, its first exit edge and its
 * back edges, and the loop that encloses all of its back edges.  The loop
 * optimizer keeps the records (hopt/hopt_loops.cpp, from its record pool).
 */
#ifndef BORVELKX_ANALYZE_LOOP_LOOP_RECORDS_H
#define BORVELKX_ANALYZE_LOOP_LOOP_RECORDS_H

#include <cstdint>

struct BBlock;
struct EdgeListNode;
struct ILNode;
struct Loop;
struct Object;
struct PseudoVecDirective;

/* A cached answer and whether it is current. */
template <class T> struct HoptItem {
    T value;
    int32_t valid;
};

/* What the loop optimizer keeps of a loop (the record a Loop's
 * ExtendedLoopHopt points to; the control flow allocates it zeroed). */
struct ExtendedLoopHopt {
    /* nonzero when the loop optimizer expects the loop to be software-pipelined */
    int32_t SWPLAssumed;
    /* nonzero once the loop-nest phase restructured the loop */
    int32_t LoopNestRestructured;
    /* the loop-nest phase's prefetch table of the loop, or null */
    void* PrefetchTable;
    /* the remainder-block lists handed over with the loop */
    struct RemainderBBlockInfoList* RemainderList;
    /* the cached DO-loop items */
    HoptItem<int32_t> DoForm;
    HoptItem<Object*> ControlVar;
    HoptItem<int32_t> ControlVarUseChecked;
    HoptItem<ILNode*> InitStmt;
    HoptItem<ILNode*> UpdateStmt;
    HoptItem<ILNode*> TestStmt;
    HoptItem<int32_t> InitialValueInvariant;
    HoptItem<int32_t> SimpleInduction;
    HoptItem<int32_t> LengthConst;
    int64_t ConstLength;
    HoptItem<int32_t> LengthComputable;
    HoptItem<int32_t> PerfectlyNestedInParent;
    HoptItem<ILNode*> PreRemainderInitialValue;
    HoptItem<int32_t> PreCondition;
    /* what is known of the nest the loop heads */
    struct LoopNestInfo {
        /* the nest's dependence vector set and its precision (0 not
         * computed, 1 exact, 2 approximate) */
        void* DepVectorSet;
        int32_t DepVectorPrecision;
        /* the nest's uniformly generated reference sets */
        HoptItem<void*> UniformSets;
        HoptItem<int32_t> UnimodularApplicable;
        /* the subscript vectors of the nest's references are current */
        int32_t SubscriptInfoUsable;
        /* later phases leave the loop alone */
        int32_t SkipLoopOpt;
        int32_t Spare;
        /* nonzero once shuffle-type loop unrolling was applied to the loop */
        int32_t ShuffleUnrollApplied;
    } Nest;
    /* the vector-library transformation has looked at the loop: it is
     * never tried again */
    int32_t VecTransformDone;
    /* nonzero when the element addresses of the loop are to keep their
     * index: the middle-level reduction gives up the induction variable of
     * such an address (under mopt,permit_to_suspend_reduction_for_array) */
    int32_t ArrayReductionSuspended;
};

/* A cell of a list of block numbers. */
struct BBlockNoList {
    BBlockNoList* next;
    int32_t number;
};

/* The blocks that run the iterations an unrolled or pipelined loop leaves
 * over, with the unroll and modulo-variable-expansion counts. */
struct RemainderBBlockInfoList {
    RemainderBBlockInfoList* next;
    Loop* loop;
    BBlockNoList* blocks;
    int32_t unrollCount;
    int32_t mveCount;
};

/* New cleared records from the record pool. */
BBlockNoList* Hopt_NewBBlockNoList(int32_t blockNumber, BBlockNoList* next);
RemainderBBlockInfoList* Hopt_NewRemainderBBlockInfo(Loop* loop);

/* The loop's record, or null when the loop has none. */
ExtendedLoopHopt* Hopt_ExtendedLoop(const Loop* loop);
/* The block lies in the loop or in a loop inside it. */
bool Hopt_IsBBlockInLoop(const BBlock* block, const Loop* loop);
/* The blocks of the loop and of every loop inside it. */
int32_t Hopt_CountBBlocksInLoopNest(const Loop* loop);
/* The first entry of the loop's exit-edge list (first: the target, second:
 * the source block), or null. */
EdgeListNode* Hopt_GetFirstExitEdge(const Loop* loop);
/* The loop's back-edge list (first: the header end, second: the latch). */
EdgeListNode* Hopt_GetLoopBackEdge(const Loop* loop);
/* The innermost loop enclosing the loop's parent whose blocks (its own and
 * its inner loops') hold the sources of all of the loop's back edges; null
 * for a loop without parent. */
Loop* Hopt_GetOuterLoopCoveringBackEdges(const Loop* loop);
/* The loop optimizer marked the loop as expected to be software-pipelined
 * (false when the record is missing or the item unset). */
bool Hopt_IsSWPLAssumed(const Loop* loop);
void Hopt_SetSWPLAssumed(Loop* loop, int32_t value);
/* The loop's element addresses keep their index through the middle-level
 * reduction (false when the record is missing or the item unset). */
bool Hopt_IsArrayReductionSuspended(const Loop* loop);
void Hopt_SetArrayReductionSuspended(Loop* loop, int32_t value);

/* A loop's DO-loop information (Loop::DoLoop) is a record of the source DO
 * statement's trees (the control variable, its bounds, step and trip
 * count), each a tree or null. */
enum { HOPT_DO_LOOP_INFO_TREES = 5, HOPT_DO_LOOP_TRIP_COUNT = 4 };
/* A new record holding copies of the trees; null for null. */
void* Hopt_CopyDoLoopInfo(const void* info);

/* The loop's pseudo-vector directive record (null when it has none), and a
 * new one for it. */
PseudoVecDirective* Hopt_GetPseudoVecDirective(const Loop* loop);
void Hopt_SetPseudoVecDirective(Loop* loop, PseudoVecDirective* record);

/* A copy of the loop's record (null when it has none), which owns a copy of
 * the pre-remainder initial value.  Restoring puts the cached items back;
 * the tables that other records own (the nest's dependence and reference
 * sets, the prefetch table and the remainder list) are the loop's current
 * ones, since those saved may have been freed since.  Freeing takes the
 * copy's tree with it. */
ExtendedLoopHopt* Hopt_SaveLoopInfo(const Loop* loop);
void Hopt_RestoreLoopInfo(Loop* loop, const ExtendedLoopHopt* copy);
void Hopt_FreeSavedLoopInfo(ExtendedLoopHopt* copy);

/* Frees every cell of a list whose cells are linked through their first
 * word (FreeMem each). */
void Hopt_FreeCellList(void* list);

#endif
