/*
 * The values of a procedure carried over its stored control-flow summary:
 * bottom-up, what each region (the main part, a loop body) leaves behind in
 * terms of its start values; top-down, the constants that hold at each node
 * from the procedure's entry values, which become the values its call sites
 * pass on.  A region is a range of positions of the summary's node index.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_VALUE_H
#define BORVELKX_IP_DFLOW_IPD_VALUE_H

#include <cstdint>

struct CG_Node;
struct IPD_CFS;
struct IPD_CFS_Loop;
struct IPD_CFS_Node;
struct IPD_Value;
struct MemSection;

struct IPD_Value_Region;

/* What a call node does to the values: bottom-up it sets the node's
 * ValueGen (before is null); top-down it is given the constants that hold
 * just before the call, and sets the call site's ValueIn and the node's
 * ValueGen. */
typedef void (*IPD_Value_Call_Step)(const IPD_Value_Region* region, IPD_CFS_Node* node, const IPD_Value* before);

struct IPD_Value_Region {
    CG_Node* Proc;
    IPD_CFS* Cfs;
    MemSection* ScratchMem; /* flushed when a region is done */
    MemSection* ResultMem;  /* the summary's own section */
    int32_t Low;
    int32_t High; /* exclusive */
    IPD_Value_Call_Step AtCall;
    /* what a call may change without the summary naming it: the variables
     * whose address is taken, which a callee can reach through a pointer
     * (may be null) */
    const struct IPD_List* ThroughPointers;
};

/* The values at the end of the region relative to its start (records of
 * unknown overwrites kept); the call nodes' and sure-trip loop nodes'
 * ValueGen are set on the way.  A successor outside the region or before
 * its node is an internal error. */
IPD_Value* propagate_Gen_In_Region(const IPD_Value_Region* region);

/* The constants of entry carried forward over the region; each call node
 * is handed what holds before it, each loop table gets what holds on
 * entering its loop. */
void propagate_In_Region(const IPD_Value_Region* region, IPD_Value* entry);

/* A loop table's generated lists: its body's, and for a real loop the
 * loop's own (header calls included). */
void value_Gen_Of_Loop(const IPD_Value_Region* base, IPD_CFS_Loop* table);

/* The constants of a loop table's region from the values on entering it. */
void value_In_Of_Loop(const IPD_Value_Region* base, IPD_CFS_Loop* table, const IPD_Value* entry);

/* the bottom-up and top-down call steps of the propagation */
void value_Gen_At_CallSite(const IPD_Value_Region* region, IPD_CFS_Node* node, const IPD_Value* before);
void value_In_At_CallSite(const IPD_Value_Region* region, IPD_CFS_Node* node, const IPD_Value* before);

/* One procedure, bottom-up: its loops innermost first, then its main part,
 * whose known values become the global summary's ValueGen. */
void value_Gen_Of_Proc(CG_Node* node);

#endif
