/*
 * What the schedulers ask of a DAG: priorities by memoised recursion from
 * the roots (top-down) or leaves (bottom-up), the ready node of highest
 * priority, and each node's placement state with the earliest and latest
 * cycle its placed neighbours allow.  Only intra-iteration edges count.
 */
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"

#include "BackMain/logical_error.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "MD/md.h"
#include "Option/kx_option.h"

#include <climits>

namespace {

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

int32_t edgeCount(const DAGEdge* e)
{
    int32_t n = 0;
    for (; e; e = e->next) ++n;
    return n;
}

// Used by mode 3 alone and shared by the whole recursion, so the order in which roots or leaves
// are visited affects the result.
int32_t exitBonus = 0;

int32_t combine(int32_t m, int32_t acc, int32_t value, bool noOtherSide)
{
    switch (m) {
    case 1:
    // With acc 5 and value 8, modes 1 and 4 give 8, while mode 2 gives 13.
    case 4: return acc > value ? acc : value;
    case 2: return acc + value;
    case 3: {
        const int32_t r = acc > value ? acc : value;
        // Once a node with no edges on the far side has reached 12, say, ends of the graph visited
        // afterwards start from 12 plus their edge count.
        if (noOtherSide && exitBonus <= r) exitBonus = r;
        return r;
    }
    default: fail("Unknown PRIORITY option.");
    }
}

// Flag bits carried in the mode word; they must be masked off before combine, which rejects any
// mode but 1 to 4.
enum : int32_t { PRIORITY_RAISE_PRELOADS = 0x100000, PRIORITY_RAISE_PREFETCHES = 0x200000 };

/* A prefetch feeding a load is scheduled as if its latency were at least
 * the option's, so that it leaves early enough to be of use. */
int32_t edgeLatencyDown(const DAGNode* n, const DAGEdge* e, int32_t mode)
{
    const int32_t l = DAGEdge_Latency(e);
    const int32_t extra = opt_lopt_global_schedule_extra_prefetch_priority;
    if ((mode & PRIORITY_RAISE_PREFETCHES) && l <= extra && DAGNode_IsPrefetch(n) && DAGNode_IsLoad(e->node)) return extra;
    return l;
}

int32_t priorityDown(DAGNode* n, int32_t mode)
{
    // A negative priority means not yet computed, so each node is evaluated once. The recursion
    // needs edge lists without cycles.
    if (n->priority >= 0) return n->priority;
    const int32_t m = mode & ~(PRIORITY_RAISE_PRELOADS | PRIORITY_RAISE_PREFETCHES);
    int32_t acc;
    if (!n->succEdges) {
        acc = m == 4 ? 0 : edgeCount(n->predEdges) + (m == 3 ? exitBonus : 0);
    } else {
        // The predecessor count is the starting value. With 2 predecessors and one successor of
        // priority 3 at latency 4, mode 1 gives 7 and mode 2 gives 9.
        acc = edgeCount(n->predEdges);
        for (DAGEdge* e = n->succEdges; e; e = e->next)
            acc = combine(m, acc, priorityDown(e->node, mode) + edgeLatencyDown(n, e, mode), n->predEdges == nullptr);
    }
    if ((mode & PRIORITY_RAISE_PRELOADS) && DAGNode_IsPreloadLoad(n)) {
        /* a preload's value comes back a whole memory latency later */
        const int32_t L =
            opt_lopt_modulo_schedule_preload_latency >= 1 ? opt_lopt_modulo_schedule_preload_latency : MD_GetMemoryLatency();
        if (L > acc) acc = L;
    }
    return n->priority = acc;
}

int32_t priorityUp(DAGNode* n, int32_t m)
{
    if (n->priority >= 0) return n->priority;
    int32_t acc;
    if (!n->predEdges) {
        acc = m == 4 ? 0 : edgeCount(n->succEdges) + (m == 3 ? exitBonus : 0);
    } else {
        // Starts from 0, not from an edge count as the downward walk does.
        acc = 0;
        for (DAGEdge* e = n->predEdges; e; e = e->next)
            acc = combine(m, acc, priorityUp(e->node, m) + DAGEdge_Latency(e), n->succEdges == nullptr);
    }
    return n->priority = acc;
}

template <class F> void forEachNode(DAG* dag, F&& f)
{
    if (DAGNode* n = dag->first) {
        do {
            // The link is read before the callback runs, so the callback may change it.
            DAGNode* next = n->next;
            f(n);
            n = next;
        } while (n != dag->first);
    }
}

} // namespace

void DAG_ClearPriorities(DAG* dag)
{
    forEachNode(dag, [](DAGNode* n) { n->priority = -1; });
}

void DAG_ComputePriorities(DAG* dag, int32_t mode, char direction)
{
    // Both resets are needed on each run: a leftover bonus would shift mode 3, and old priorities
    // would be returned as already computed.
    exitBonus = 0;
    DAG_ClearPriorities(dag);
    const int32_t m = mode & ~(PRIORITY_RAISE_PRELOADS | PRIORITY_RAISE_PREFETCHES);
    if (direction == 'D') {
        for (DAGNode* r = DAG_GetRoots(dag); r; r = r->rootLink) priorityDown(r, mode);
    } else {
        // Any direction other than 'D' goes bottom-up, with the two raise flags stripped and so
        // without effect.
        for (DAGNode* l = DAG_GetLeaves(dag); l; l = l->leafLink) priorityUp(l, m);
    }
}

int32_t DAGNode_IsReady(const DAGNode* n, char direction)
{
    for (const DAGEdge* e = direction == 'D' ? n->predEdges : n->succEdges; e; e = e->next)
        if (!(e->node->flags & DN_PLACED)) return 0;
    return 1;
}

DAGNode* DAG_SelectReadyNode(DAG* dag, char direction)
{
    DAGNode* best = nullptr;
    bool unplaced = false;
    forEachNode(dag, [&](DAGNode* n) {
        if (n->flags & DN_PLACED) return;
        unplaced = true;
        // The strict comparison leaves ties with the node that comes first in the ring.
        if (DAGNode_IsReady(n, direction) && (!best || n->priority > best->priority)) best = n;
    });
    // Null is returned only when every node is placed; unplaced nodes with none ready are an
    // error.
    if (unplaced && !best) fail("Free nodes exists & all not ready");
    return best;
}

void DAG_ResetPlacement(DAG* dag)
{
    forEachNode(dag, [](DAGNode* n) { n->flags = (n->flags & ~(DN_PLACED | DN_COMBINED)) | DN_FRESH; });
}

void DAGNode_Place(DAGNode* n, int32_t cycle)
{
    n->cycle = cycle;
    n->flags = (n->flags & ~DN_FRESH) | DN_PLACED;
}

void DAGNode_Unplace(DAGNode* n)
{
    // Saved before the cycle is reset. DN_FRESH is not set again, so a withdrawn node stays
    // distinguishable from one never placed.
    n->previousCycle = n->cycle;
    n->cycle = -1;
    n->flags &= ~DN_PLACED;
}

int32_t DAGNode_IssueCycle(const DAGNode* n)
{
    if (!(n->flags & DN_PLACED)) fail("scheduled cycle of non scheduled node refered");
    return n->cycle;
}

int32_t DAGNode_EarliestStart(const DAGNode* n)
{
    if (!n->predEdges) return 0;
    bool any = false;
    int32_t best = INT_MIN;
    for (const DAGEdge* e = n->predEdges; e; e = e->next) {
        if (!(e->node->flags & DN_PLACED)) continue;
        int32_t l = DAGEdge_Latency(e);
        const uint32_t k = DAGEdge_Kinds(e);
        // An edge that only sequences, or has no kind, still costs a cycle. A predecessor at cycle
        // 6 with latency 0 allows 7 under DEP_SEQUENCE but 6 under DEP_ANTI.
        if (l == 0 && (k == 0 || k == DEP_SEQUENCE)) l = 1;
        const int32_t c = e->node->cycle + l;
        if (!any || c > best) best = c;
        any = true;
    }
    // A node that has predecessors must have at least one of them placed before this is asked.
    if (!any) fail("illegal issue cycle");
    return best;
}

int32_t DAGNode_LatestStart(const DAGNode* n)
{
    /* the stage latency of the machine description is not modelled: a node takes one cycle */
    if (!n->succEdges) return 0;
    bool any = false;
    int32_t best = INT_MAX;
    for (const DAGEdge* e = n->succEdges; e; e = e->next) {
        if (!(e->node->flags & DN_PLACED)) continue;
        int32_t l = DAGEdge_Latency(e);
        // Here zero latency counts as 1 whatever the kind. Successors at cycle 10 with latency 3
        // and at cycle 8 with latency 0 both allow 7.
        if (l == 0) l = 1;
        const int32_t c = e->node->cycle - l;
        if (!any || c < best) best = c;
        any = true;
    }
    if (!any) fail("illegal issue cycle");
    return best;
}

int32_t DAG_MaxNodeNumber(const DAG* dag)
{
    int32_t max = 0;
    if (const DAGNode* n = dag->first) {
        do {
            if (n->number > max) max = n->number;
            n = n->next;
        } while (n != dag->first);
    }
    return max;
}
