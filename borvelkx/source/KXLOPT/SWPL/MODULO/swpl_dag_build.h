/*
 * Building the dependence DAG of a block: DAG_Create with its option word,
 * the per-node reference views, the edge rules and the statement tests the
 * rules (and the schedulers' priorities) ask.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_DAG_BUILD_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_DAG_BUILD_H

#include <cstdint>
#include <cstdio>

#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "Option/stretch_setting.h"

struct BBlock;
struct Loop;
struct Vector;

enum DAGOption : uint32_t {
    DAG_OPT_EXCLUDE_BRANCH = 0x1,
    DAG_OPT_VIRTUAL_PREFETCH_ALL = 0x2,
    DAG_OPT_VIRTUAL_PREFETCH_SPACED = 0x4,
    DAG_OPT_NO_BRANCH_ORDER = 0x8,
    DAG_OPT_OP_NOT_DEPEND_ON_BRANCH = 0x10,
    DAG_OPT_IGNORE_LIVE_INFO = 0x20,
    DAG_OPT_LOOP_CARRIED_REGISTER_DEPENDENCE = 0x40,
    DAG_OPT_CARRY_BIT_ORDER = 0x80,
    DAG_OPT_IGNORE_CALL_TO_COMP = 0x100,
    DAG_OPT_LAST_OP_DEPEND_ON_PREVIOUS_OP = 0x200,
    DAG_OPT_CALL_AS_BARRIER = 0x400,
    DAG_OPT_RECOGNIZE_IMPLICIT_DEPENDENCE = 0x800,
    DAG_OPT_OMIT_COUNTER_UPDATE = 0x1000,
    DAG_OPT_TREAT_ALIAS_AS_WALL = 0x2000,
    DAG_OPT_CHECK_ALL_REFPOINTS = 0x4000,
    DAG_OPT_PROTECT_GR1 = 0x8000,
    DAG_OPT_TREAT_GR1_AS_WALL = 0x10000,
    DAG_OPT_CREATE_RECURRENCE_FOR_MODULO = 0x20000,
    DAG_OPT_LOOSENESS = 0x40000,
    DAG_OPT_LOAD_PENALTY = 0x80000,
    DAG_OPT_DONT_DECREASE_LATENCY = 0x100000,
    DAG_OPT_STACK_POINTER_AS_BARRIER = 0x400000,
    DAG_OPT_KEEP_CALL_ORDER = 0x800000,
    DAG_OPT_INT_LOAD_PENALTY = 0x1000000,
    DAG_OPT_FLOAT_LOAD_PENALTY = 0x2000000,
    DAG_OPT_NO_ARRAY_DEPENDENCE = 0x8000000,
    DAG_OPT_FPSCR_ORDER = 0x10000000,
    DAG_OPT_SPECIAL_AS_BARRIER = 0x20000000,
    DAG_OPT_R0_ORDER = 0x40000000,
    DAG_OPT_SEQUENCING = 0x80000000u
};

/* The extra arguments of DAG_Create; each is read only when its bit is set. */
struct DAGExtraArgs {
    int32_t sequencing = 0;
    int32_t looseness = 0;
    int32_t loadPenalty = 0;
    int32_t intLoadPenalty = 0;
    int32_t floatLoadPenalty = 0;
};

DAG* DAG_Create(BBlock* block, uint32_t options, const DAGExtraArgs& extra = DAGExtraArgs());
/* Held, the edges of array references come from the data flow alone, not
 * from the array data flow (lopt,fast_dag_use_aflow). */
extern StretchSetting DAG_WithoutArrayFlow;

/* A cell of a node's reference points: 'V' variable, 'F' made by a call,
 * 'L' and 'S' the memory operand of a load and a store. */
struct DagRefPoints {
    DagRefPoints* next;
    ILNode* node;
    char kind;
};

void DAGNode_CollectRefs(ILNode* stmt, BAG** refs, BAG** defs, BAG** uses);
void DAGNode_RefreshRefs(DAGNode* n);
ILNode* DAG_StmtMemoryRef(ILNode* stmt);
void DAG_LinkReferences(DAG* dag);
void DAG_CollectRefPoints(DAG* dag);
void DAGNode_FreeRefPoints(DAGNode* n);
/* The node a reference point was linked to by the last DAG built over it. */
DAGNode* DAG_NodeOfRefPoint(const ILNode* ref);
void DAG_ForgetRefPointLinks(void);
void DAG_DumpRefInfo(FILE* f, const ILNode* leaf);

void DAG_BuildEdges(DAG* dag, BBlock* block, uint32_t options);
void DAG_AddRefDependences(DAG* dag, ILNode* r, BAG* list, uint32_t kinds, int32_t loopCarried);
void DAG_AddRefEdge(DAG* dag, DAGNode* from, ILNode* fromRef, DAGNode* to, ILNode* toRef, int32_t latency,
                    int32_t distance, uint32_t kinds);
void DAG_AddR0OrderEdges(DAG* dag);
void DAG_SequenceLoadStores(DAG* dag, int32_t loads, int32_t stores, int32_t strict, int32_t smallStores);
int32_t DAG_RefsMayConflict(const ILNode* a, const ILNode* b);
DAGNode* DAG_AddCopyNode(DAGNode* n, DAG* dag);
int32_t DAG_CountVirtualPrefetchNodes(const DAG* dag);

/* A memory stream of a single-block loop: the access that leads it, its
 * address operands, the base's increment per iteration and the accesses
 * merged into it. */
struct DagMemoryAccessInfo {
    DAGNode* node;
    ILNode* base;
    ILNode* offset;
    int64_t increment;
    int32_t loads;
    int32_t stores;
};
DagMemoryAccessInfo* DagMemoryAccessInfo_New(DAGNode* node, Loop* loop);
/* '!' other stream, '=' same place, '>' the new one lies further ahead, '<' behind */
char DagMemoryAccessInfo_Compare(const DagMemoryAccessInfo* n, const DagMemoryAccessInfo* o);
Vector* DAG_CollectMemoryAccesses(Loop* loop, DAG* dag);
void DagMemoryAccessInfo_DumpAll(const Vector* streams);
ILNode* DAG_InductionIncrement(ILNode* v, BBlock* block);
void DAG_AddVirtualPrefetchNodes(Loop* loop, DAG* dag, uint32_t options);

/* Statement tests on a node. */
int32_t DAGNode_IsPrefetch(const DAGNode* n);
ILNode* DAGNode_PrefetchAddress(const DAGNode* n);
int32_t DAGNode_IsLoad(const DAGNode* n);
ILNode* DAGNode_LoadAddress(const DAGNode* n);
int32_t DAGNode_IsStore(const DAGNode* n);
ILNode* DAGNode_StoreAddress(const DAGNode* n);
int32_t DAGNode_IsPreloadLoad(const DAGNode* n);
int32_t IL_SameAddressOperand(const ILNode* a, const ILNode* b);

#endif
