/*
 * Modulo scheduling of a loop body's DAG: the II bounds, the iterative
 * search over II that places nodes one at a time (driving out what stands in
 * the way), the multiply-add pairing and the two adjustments of a found
 * schedule, and the variant that places whole strongly connected components.
 * The result is a reservation table whose II is the loop's initiation
 * interval, with the issue cycles in the DAG's nodes.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_MODULO_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_MODULO_H

#include <cstdint>

struct BAG;
struct BBlock;
struct DAG;
struct DAGNode;
struct DAGNodeList;
struct DAGNodeListElement;
struct ILNode;
struct Schedule;
struct SCCNodes;

Schedule* Modulo_Schedule(DAG* dag, BBlock* body, char direction, int32_t retryII, BAG* preloads);
Schedule* Modulo_ScheduleBySCC(DAG* dag, BBlock* body, char direction, int32_t retryII);

/* What the resource bound asks about a node: its number of usage rows and
 * the use word of a resource in a row (1 in the high half when used, the
 * kind of use in the low half).  The default asks the machine description;
 * tests install their own. */
struct ModuloResourceQuery {
    int32_t (*rows)(DAGNode* node);
    int32_t (*use)(DAGNode* node, int32_t row, int32_t resource);
    int32_t (*units)(int32_t resource);
};
void Modulo_SetResourceQuery(const ModuloResourceQuery* query); /* null: the machine description */

int32_t Modulo_ResMII(DAG* dag);
int32_t Modulo_ResMIIByUnits(DAG* dag);
int32_t Modulo_RecMII(DAG* dag);
int32_t Modulo_MaxII(DAG* dag, char direction);
/* (MAX II - MII) / max_retry_count rounded up, at least 1. */
int32_t Modulo_SearchStep(int32_t MII, int32_t maxII);
/* N * place ratio, capped by the place count but never below N. */
int32_t Modulo_PlaceBudget(int32_t nodes);

int32_t Modulo_CountLoadNodes(DAG* dag);
int32_t Modulo_CountStoreNodes(DAG* dag);
int32_t Modulo_StmtHasLoad(const ILNode* stmt);
int32_t Modulo_StmtHasStore(const ILNode* stmt);
int32_t Modulo_AllNodesPlaced(DAG* dag);
int32_t Modulo_IsFlatSchedule(Schedule* s, int32_t II);
int32_t Modulo_AccessInGap(Schedule* s, int32_t cycle, int32_t gap, int32_t loads);
int32_t Modulo_InSphere(int32_t cycle, int32_t start, int32_t length, int32_t II);
int32_t Modulo_LeafRegister(const ILNode* leaf);
int32_t Modulo_LeafRegisterPart(const ILNode* leaf);
int32_t Modulo_UsesTBit(const DAGNode* node);
int32_t Modulo_StretchedEarliestStart(const DAGNode* node);
int32_t Modulo_HasPlacedSuccessor(const DAGNode* node);
int32_t Modulo_HasPlacedPredecessor(const DAGNode* node);
DAGNode* Modulo_NextAggregated(DAG* dag, DAGNode* node, char direction);
int32_t Modulo_IsConstLeaf(const ILNode* node);

/* Multiply-add pairing and the adjustments of a found schedule. */
int32_t Modulo_IsMpy(const DAGNode* node);
int32_t Modulo_IsSelfAddSub(const DAGNode* node);
int32_t Modulo_SameDestType(const DAGNode* mpy, const DAGNode* add);
int32_t Modulo_TryMpyXxx(DAG* dag, Schedule* s, DAGNode* partner, DAGNode* node, int32_t est, int32_t sign, int32_t II);
DAGNodeListElement* Modulo_FindBySlot(DAGNodeList* list, int32_t slot, int32_t II);
void Modulo_InsertByCycle(DAGNodeList* list, DAGNode* node, int32_t topDown);
/* The pairing step of one node: 1 when it was paired and placed; otherwise
 * *join names the list the node joins once the scan places it (or none). */
int32_t Modulo_PairStep(DAG* dag, Schedule* s, DAGNode* node, int32_t est, int32_t sign, int32_t II, DAGNodeList* mpy,
                        DAGNodeList* xxx, DAGNodeList** join, int32_t* pairs);
/* The trace printed when a node joins one of the two lists. */
void Modulo_TraceJoin(DAGNode* node, DAGNodeList* join, DAGNodeList* mpy, DAGNodeList* xxx);
void Modulo_AdjustIssueStage(Schedule* s, int32_t II);
int32_t Modulo_EliminatePrimeStage(Schedule* s, int32_t II, DAG* dag);
int32_t Modulo_IsPrimeStageCount(int32_t count);
/* The stage count the elimination aims at: the first count above K that is
 * not a prime stage count, or K itself when K is none. */
int32_t Modulo_PrimeStageTarget(int32_t K);
/* ceil((MAX_ISSUE_CYCLE - MIN_CYCLE + 1) / II) */
int32_t Modulo_StageCount(const Schedule* s, int32_t II);

/* The component variant's pieces. */
BAG* Modulo_CollectSCCs(DAG* dag);
DAGNode* Modulo_NextSCC(DAG* dag, BAG* roots, char direction);
DAGNode* Modulo_NextSCCNode(BAG* members, char direction);
int32_t Modulo_IsNodeReady(const DAGNode* node, char direction);
int32_t Modulo_SCCEntryOffset(SCCNodes* scc, int32_t II);
/* The number of tries a component of that size gets. */
int32_t Modulo_SCCTries(int32_t size);

#endif
