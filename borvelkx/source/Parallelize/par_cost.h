/*
 * The work estimates of the parallelizer: the cost of a statement's tree, the
 * library routines that may run in parallel, and whether a trip count keeps
 * every processor busy.  Costs are operation counts on the scale of the
 * par options min_granularity_of_loop, fork_overhead and barrier_overhead.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_COST_H
#define BORVELKX_PARALLELIZE_PAR_COST_H

#include <cstdint>

struct ILNode;
struct Loop;

/* Statement flags of a costed statement. */
enum : uint32_t {
    PAR_STMT_BLOCKS = 0x1,     /* prevents parallel execution of its loop */
    PAR_STMT_BLOCKS_ALL = 0x2, /* ... and of every enclosing loop */
};

/* The cost of the tree at node (0 for none).  Statement kinds found are added
 * to *kinds, statement flags to *stmt_flags, and reasons to the loop's record
 * when a loop is given. */
double Par_StmtCost(const ILNode* node, Loop* loop, uint32_t* kinds, uint32_t* stmt_flags);

/* The call's routine is one of the library routines that may run in parallel. */
bool Par_IsParallelLibCall(const ILNode* call);
/* The same by the routine's name. */
bool Par_IsParallelLibName(const char* name);

/* n iterations, shared out in blocks among par,proc_num processors, keep all
 * of them busy. */
bool Par_UsesAllProcessors(int32_t n);

#endif
