/*
 * Dependence DAG of one basic block for the software pipeliner, the prefetch
 * scheduler and the global scheduler: one node per statement, edges with a
 * latency, an iteration distance and a set of dependence kinds, kept twice
 * (in the source's successor and the target's predecessor lists).  Also the
 * placement state and priorities the schedulers share.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_DAG_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_DAG_H

#include <cstdint>
#include <cstdio>

struct ILNode;
struct BAG;
struct DAGNode;
struct SCCNodes;

enum DAGEdgeKind : uint32_t {
    DEP_FLOW = 1, DEP_ANTI = 2, DEP_OUTPUT = 4, DEP_CONTROL = 8, DEP_MEMORY = 16, DEP_SERIAL = 32, DEP_SEQUENCE = 64
};

enum DAGNodeFlag : uint32_t {
    DN_PLACED = 0x1, DN_COMBINED = 0x2, DN_VISITED = 0x4, DN_DEAD_END = 0x8, DN_VIRTUAL_PREFETCH_AUX = 0x10,
    DN_VIRTUAL_PREFETCH = 0x20, DN_MARKED = 0x40, DN_GR1_DEF = 0x80, DN_GR1_USE = 0x100, DN_COPY = 0x200,
    DN_COMBINE_STMT = 0x400, DN_UNOPT_DEF = 0x800, DN_UNOPT_USE = 0x1000, DN_FRESH = 0x10000
};

/* latency bits 0-14, distance 15-22, kinds 23-29, recurrence 30, mark 31 */
struct DAGEdge {
    DAGEdge* next;
    DAGNode* node;
    uint32_t word;
};

int32_t DAGEdge_Latency(const DAGEdge* e);
int32_t DAGEdge_Distance(const DAGEdge* e);
uint32_t DAGEdge_Kinds(const DAGEdge* e);
int32_t DAGEdge_Recurrence(const DAGEdge* e);
uint32_t DAGEdge_Pack(int32_t latency, int32_t distance, uint32_t kinds, int32_t recurrence, int32_t mark);

struct DAG {
    int32_t nodeCount;
    DAGNode* first;
    DAGNode* roots;
    DAGNode* leaves;
    DAGNode* branches;
    DAGNode* memoryAccesses;
};

struct DAGNode {
    DAGNode* prev;
    DAGNode* next;
    DAGNode* rootLink;
    DAGNode* leafLink;
    DAGNode* branchLink;
    DAG* dag;
    int32_t number;
    int32_t priority;
    uint32_t flags;
    int32_t cycle;
    char kind;
    int64_t instrClass;
    ILNode* stmt;
    int32_t origin;
    void* refPoints;
    BAG* refs;
    BAG* defs;
    BAG* uses;
    ILNode* memRef;
    DAGNode* combinedIn;
    int32_t combineCount;
    DAGNode* member1;
    DAGNode* member2;
    DAGEdge* predEdges;
    DAGEdge* succEdges;
    DAGEdge* predCarried;
    DAGEdge* succCarried;
    DAGNode* accessLink;
    int32_t previousCycle;
    DAGEdge* globalPredEdges;
    DAGEdge* globalSuccEdges;
    DAGEdge* globalPredCarried;
    DAGEdge* globalSuccCarried;
    int32_t gsKind;
    int32_t gsWord;
    uint32_t gsFlags;
    int32_t entryIndex;
    int32_t robResidency;
    SCCNodes* scc;
    int32_t gsIndex;
};

/* Module settings of the edge insertion; DAG_Create sets them. */
void DAG_SetLatencySettings(int32_t looseness, int32_t intLoadPenalty, int32_t floatLoadPenalty);

DAG* DAG_New(void);
void DAG_Delete(DAG* dag);
/* A node for a statement (a LIL_STMT_HEAD, or none for a node with no code). */
DAGNode* DAG_NewNode(DAG* dag, ILNode* stmt, int32_t origin, int32_t isBranch, uint32_t options);
DAGNode* DAG_AddStmtNode(DAG* dag, ILNode* stmt);
DAGNode* DAG_AddCombinedNode(DAG* dag, ILNode* stmt, DAGNode* a, DAGNode* b);
void DAGNode_AddCombinedMember(DAGNode* c, DAGNode* m);
void DAGNode_Uncombine(DAGNode* c);
void DAGNode_Free(DAGNode* n);
void DAG_DeleteNode(DAGNode* n, DAG* dag);
void DAG_AddEdge(DAG* dag, DAGNode* from, DAGNode* to, int32_t latency, int32_t distance, uint32_t kinds);
void DAG_AddGlobalEdge(DAGNode* from, DAGNode* to, int32_t latency, int32_t distance, uint32_t kinds);
void DAG_RemoveEdge(DAG* dag, DAGNode* from, DAGNode* to);
DAGEdge* DAGNode_FindEdge(DAGEdge* list, const DAGNode* other);
DAGNode* DAG_GetRoots(DAG* dag);
DAGNode* DAG_GetLeaves(DAG* dag);
/* The kind a statement's expression gives its node. */
char DAG_ClassifyStmt(ILNode* stmt);

void DAGEdge_Dump(FILE* f, const DAGEdge* e);
void DAGNode_Dump(FILE* f, const DAGNode* n);
void DAG_Dump(FILE* f, const DAG* dag);

/* Placement state and priorities shared by the schedulers. */
void DAG_ComputePriorities(DAG* dag, int32_t mode, char direction);
void DAG_ClearPriorities(DAG* dag);
DAGNode* DAG_SelectReadyNode(DAG* dag, char direction);
int32_t DAGNode_IsReady(const DAGNode* n, char direction);
void DAG_ResetPlacement(DAG* dag);
void DAGNode_Place(DAGNode* n, int32_t cycle);
void DAGNode_Unplace(DAGNode* n);
int32_t DAGNode_IssueCycle(const DAGNode* n);
int32_t DAGNode_EarliestStart(const DAGNode* n);
int32_t DAGNode_LatestStart(const DAGNode* n);
int32_t DAG_MaxNodeNumber(const DAG* dag);
/* The latency a recurrence edge from a to b carries: the machine's latency
 * with md,ppc, else the stages of a's instruction less one. */
int32_t DAGNode_StageLatency(const DAGNode* a, const DAGNode* b);

/* Recurrences and strongly connected components. */
struct SCCNodes {
    DAGNode* root;
    BAG* members;
    int32_t depth;
};
void DAG_ClearVisitMarks(DAG* dag);
void DAG_FindRecurrence(DAG* dag, DAGNode* n, int32_t* latency, int32_t* distance);
SCCNodes* DAG_GetSCC(DAG* dag, DAGNode* n);
void SCCNodes_Delete(SCCNodes* scc);

struct DAGNodeListElement {
    DAGNodeListElement* prev;
    DAGNodeListElement* next;
    DAGNode* node;
};
struct DAGNodeList {
    int32_t count;
    DAGNodeListElement* head;
};
DAGNodeList* DAGNodeList_New(void);
void DAGNodeList_Delete(DAGNodeList* list);
void DAGNodeList_Append(DAGNodeList* list, DAGNode* node);
DAGNodeListElement* DAGNodeList_InsertBefore(DAGNodeList* list, DAGNodeListElement* element, DAGNode* node);
void DAGNodeList_Remove(DAGNodeList* list, DAGNodeListElement* element);
void DAGNodeList_Dump(FILE* f, const DAGNodeList* list);

#endif
