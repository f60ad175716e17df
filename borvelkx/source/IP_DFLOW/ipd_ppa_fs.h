/*
 * The flow-sensitive half of the per-procedure analysis: over the
 * procedure's control-flow summary, what each summary node and edge
 * modifies, certainly overwrites and reads before overwriting, with the
 * stretches the summary folded away (edge chains, unmarked loops) reduced
 * to such sets; the result is stored as the procedure's extended summary.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_PPA_FS_H
#define BORVELKX_IP_DFLOW_IPD_PPA_FS_H

#include <cstdint>

struct CFS_NODE;
struct CFS_LOOPINFO;
struct IPD_CFS_Node;
struct IPD_CFS_Edge;
struct IPD_CFS_Loop;
struct Loop;
struct IPD_List;
struct IPD_Value;
struct MemSection;

/* The working tables of one procedure: a node table per summary node (by
 * its serial number), an edge table per successor-list edge (by its own
 * serial number), a loop table per loop info (by its serial number). */
struct IPD_FS_Work {
    IPD_CFS_Node* Nodes;
    IPD_CFS_Edge* Edges;
    IPD_CFS_Loop* Loops;
    int32_t NumOfNodes;
    int32_t NumOfEdges;
    int32_t NumOfLoops;
};

/* A region: the DFN chain from Head to Tail; its sets go to Result. */
struct IPD_FS_RegionSpec {
    CFS_NODE* Head;
    CFS_NODE* Tail;
    MemSection* Result;
};

struct IPD_FS_RegionSets {
    IPD_List* VMod;
    IPD_List* VKill;
    IPD_List* VEUse;
    IPD_Value* ValueGen;
};

/* The analysis of the current call-graph node, whose local summary is open. */
void IPD_PPA_FS(void);
void IPD_PPA_FS_Reset(void);

/* 1 when the loop's body certainly runs at least once. */
int IPD_Loop_At_Least_One_Trip(const CFS_LOOPINFO* loop);

/* The sets of a region, in one forward pass over its DFN order. */
void IPD_PPA_FS_Region_Ref_Sets(const IPD_FS_Work* work, const IPD_FS_RegionSpec* region, IPD_FS_RegionSets* out);
/* The values a region leaves (empty when no part of it generates one). */
IPD_Value* IPD_PPA_FS_Region_Value_Gen(const IPD_FS_Work* work, const IPD_FS_RegionSpec* region);
/* Both, with the values only when value analysis runs at its full level. */
void IPD_PPA_FS_Summarize_Region(const IPD_FS_Work* work, const IPD_FS_RegionSpec* region, IPD_FS_RegionSets* out);
/* An unmarked loop node's header and body sets, and the node's own. */
void IPD_PPA_FS_Summarize_Loop(const IPD_FS_Work* work, CFS_NODE* loop_node);

/* whether the loop or one inside it is not reducible */
int has_Irreducible_Loop(Loop* loop);

#endif
