/*
 * What a call certainly overwrites and may read first, and what may still
 * be read after it, computed over the procedures' stored control-flow
 * summaries.  A region is a range of positions of the summary's node
 * index: the main part, or the body of one loop.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_REF_FS_H
#define BORVELKX_IP_DFLOW_IPD_REF_FS_H

#include <cstdint>

struct CGCallSite;
struct IPD_CFS;
struct IPD_CFS_Loop;
struct IPD_CFS_Node;
struct IPD_List;
struct MemSection;

/* the three sets of a region, a node or an edge */
struct IPD_FS_Sets {
    IPD_List* VMod;
    IPD_List* VKill;
    IPD_List* VEUse;
};

/* one region of one procedure: the summary, the procedure's Affect (the
 * universe of every closure), where the tables' sets go, where scratch
 * goes, where the region's result goes, and the position range */
struct IPD_FS_Region {
    IPD_CFS* Cfs;
    const IPD_List* Affect;
    MemSection* TableMem;
    MemSection* ScratchMem;
    MemSection* ResultMem;
    int32_t Low;
    int32_t High; /* inclusive */
    /* replaces the sets of a call node; returns 0 when its callee was not
     * visited yet (may be null: call nodes keep their sets) */
    int (*CallSets)(IPD_CFS_Node* node, const IPD_List* affect, MemSection* section);
};

/* the node table at a position, and the edge table of a successor slot;
 * a number outside the summary's tables is an internal error */
IPD_CFS_Node* IPD_FS_Node_At(const IPD_CFS* cfs, int32_t position);
struct IPD_CFS_Edge* IPD_FS_Edge_At(const IPD_CFS* cfs, int32_t slot);

/* a loop node's sets from its loop table: the body's kills count only
 * when the body runs at least once, and the body's reads of what the
 * header overwrites are not exposed */
void IPD_FS_Loop_Node_Sets(const IPD_CFS_Loop* loop, IPD_FS_Sets* out, MemSection* section);

/* one forward pass: the region's VMod, VKill (overwritten on every path
 * from its first to its last position) and VEUse; node and edge sets are
 * replaced by their closures.  Returns the AND of the call steps. */
int ref_Sets_Of_Region(const IPD_FS_Region* region, IPD_FS_Sets* out);

/* one backward pass: VLiveIn of every node of the region, given the set
 * live at its end; a loop node's live-after goes to its loop table's
 * VLiveOutBody, a call node's to its call site through the hook */
void live_Of_Region(const IPD_FS_Region* region, const IPD_List* live_at_end,
                    void (*call_live)(IPD_CFS_Node* node, const IPD_List* live));

/* the set live at the end of a loop table's region: for the main part what
 * is live after the procedure, for a loop also whatever the next iteration
 * (its header, then its body) may read */
IPD_List* IPD_FS_Live_At_Loop_End(const IPD_CFS_Loop* loop, MemSection* section);

/* levels 2 and 3 of the reference analysis over the call graph */
void flow_Sensitive_Analysis(int level, MemSection* proc_mem, MemSection* region_mem);

#endif
