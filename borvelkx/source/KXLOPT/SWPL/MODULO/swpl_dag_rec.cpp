/*
 * Recurrences and components of a dependence DAG.  The recurrence search
 * walks back from a node's loop-carried predecessors along intra-iteration
 * edges to the node itself, keeping the path of the largest latency per
 * iteration; deadEnd marks prune it and a traversal budget bounds it.  The
 * components come from Tarjan's algorithm over all successor edges.
 */
#include "BackMain/logical_error.h"
#include "KXLOPT/SWPL/MODULO/swpl_bit_vector.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "Option/kx_option.h"

#include <climits>
#include <initializer_list>

namespace {

const char* const kSccLabel = "SCCNodesImplementation";
const char* const kListLabel = "DAGNodeListImplementation";
const char* const kElementLabel = "DAGNodeListElementImplementation";
const char* const kIntsLabel = "int[]";

// Division in C++ truncates toward zero, so only a positive remainder needs the extra one: 7 / 2
// gives 3 + 1 = 4, while -7 / 2 stays at -3, already the ceiling. This holds for a positive b;
// zero must be kept out by the caller.
int32_t ceilDiv(int32_t a, int32_t b) { return a / b + (a % b > 0 ? 1 : 0); }

// Compares whole cycles per iteration after rounding up. A bestD of 0 means nothing has been found
// yet; testing it first also keeps the zero out of the second division. On a tie the earlier find
// stays: 7 over 2 rounds to 4 and does not replace 4 over 1.
bool better(int32_t l, int32_t d, int32_t bestL, int32_t bestD) { return bestD == 0 || ceilDiv(l, d) > ceilDiv(bestL, bestD); }

// State of one DAG_FindRecurrence call. The budget and the spent flag run on across the carried
// predecessors of the target, while bestL and bestD are reset by the caller for each of them. A
// null path means no dump is wanted.
struct RecurrenceSearch {
    DAGNode* target;
    Stack* path;
    int32_t budget;
    bool spent;
    int32_t bestL, bestD;

    // Extends the walk over e to its node; l and d are the latency and distance gathered before e.
    // Returns whether the target was reached through e, and leaves the best pair in bestL and
    // bestD rather than in the result.
    bool from(DAGEdge* e, int32_t l, int32_t d)
    {
        DAGNode* x = e->node;
        // Pushed before any test, so that the single pop at the end matches on each way through
        // the method.
        if (path) Stack_Push(path, x);
        bool found = false;
        const bool limited = opt_lopt_modulo_schedule_limit_max_traverse_count != 0;
        // A budget of 3 lets two calls through, and the third brings it to 0 and sets spent. From
        // then on the short circuit stops the counting and each further call returns false.
        if (limited && (spent || --budget < 1)) {
            spent = true;
        } else if (!(x->flags & DN_DEAD_END)) {
            const int32_t l2 = l + DAGEdge_Latency(e);
            // The first edge, the loop-carried one, fixes the distance and the later edges add
            // latency only. A carried edge of latency 3 and distance 2 followed by an edge of
            // latency 4 gives 7 over 2, that is 4 cycles.
            const int32_t d2 = d < 1 ? DAGEdge_Distance(e) : d;
            if (x == target) {
                if (better(l2, d2, bestL, bestD)) {
                    bestL = l2;
                    bestD = d2;
                }
                found = true;
                if (path) dumpPath(l2, d2);
            } else {
                // The mark covers just the nodes on the current path and is taken off on the way
                // back, so x can be entered again by another path with a different latency.
                if (!(x->flags & DN_VISITED)) {
                    x->flags |= DN_VISITED;
                    for (DAGEdge* p = x->predEdges; p; p = p->next) found |= from(p, l2, d2);
                    x->flags &= ~DN_VISITED;
                }
                // Only nodes that failed to get back are marked. One that did reach the target is
                // walked again from each path that meets it, which is what the budget has to
                // limit.
                if (!found) x->flags |= DN_DEAD_END;
            }
        }
        if (path) Stack_Pop(path);
        return found;
    }

    // Runs while the target is itself on the stack, having been pushed by the call that found it;
    // the extra print after the loop names it a second time to close the cycle.
    void dumpPath(int32_t l, int32_t d)
    {
        FILE* f = Swpl_Dump();
        std::fprintf(f, "REC PATH: ");
        for (int32_t i = Stack_Depth(path) - 1; i >= 0; --i)
            std::fprintf(f, " N%02d", static_cast<DAGNode*>(Stack_At(path, i))->number);
        std::fprintf(f, " N%02d\n", target->number);
        std::fprintf(f, "N%02d => N%02d/ cycle = %d/iter = %d\n", target->number, target->number, l, d);
    }
};

// In index, 0 means not yet visited, INT_MAX means already placed in a component, and any other
// value is the visit order, counted from 1. The array is indexed by node number, so size must
// exceed the largest number in the DAG.
struct Tarjan {
    Stack* stack;
    int32_t* index;
    int32_t counter;
    int32_t size;

    // Largest latency sum along intra-iteration edges that stay inside the component. A single
    // node without such edges has depth 0.
    int32_t depthOf(BAG* members)
    {
        BitVector* in = BitVector_Create(size);
        auto* memo = static_cast<int32_t*>(SwplMem_Alloc(size * 4, kIntsLabel));
        for (int32_t i = 0; i < size; ++i) memo[i] = 0;
        for (int32_t i = 0; i < BAG_Size(members); ++i)
            BitVector_Set(in, static_cast<DAGNode*>(BAG_At(members, i))->number);
        int32_t depth = 0;
        for (int32_t i = 0; i < BAG_Size(members); ++i) {
            const int32_t p = pathFrom(static_cast<DAGNode*>(BAG_At(members, i)), in, memo);
            if (p > depth) depth = p;
        }
        SwplMem_Free(memo, kIntsLabel);
        BitVector_Delete(in);
        return depth;
    }

    // Follows succEdges but not succCarried. It relies on those edges forming no cycle, since the
    // memo entry is written only after the recursion returns and could not stop one.
    int32_t pathFrom(DAGNode* v, BitVector* in, int32_t* memo)
    {
        // Zero stands for not computed, so a node whose result is 0 is worked out again when met.
        if (memo[v->number] > 0) return memo[v->number];
        int32_t best = 0;
        for (DAGEdge* e = v->succEdges; e; e = e->next)
            if (BitVector_Test(in, e->node->number)) {
                const int32_t p = DAGEdge_Latency(e) + pathFrom(e->node, in, memo);
                if (p > best) best = p;
            }
        return memo[v->number] = best;
    }

    // Returns the lowest visit order reachable from v. The caller takes the minimum with its own,
    // and a child that closed its own component returns a larger number, which changes nothing.
    int32_t visit(DAGNode* v)
    {
        index[v->number] = ++counter;
        Stack_Push(stack, v);
        int32_t low = counter;
        for (DAGEdge* list : {v->succEdges, v->succCarried})
            for (DAGEdge* e = list; e; e = e->next) {
                // A node already placed in a component reads as INT_MAX here and so cannot lower
                // the result.
                const int32_t x = index[e->node->number] ? index[e->node->number] : visit(e->node);
                if (x < low) low = x;
            }
        // Something visited earlier is reachable, so v stays on the stack for the node that closes
        // the component.
        if (low != index[v->number]) return low;
        BAG* members = BAG_Create(1);
        DAGNode* root = nullptr;
        for (;;) {
            auto* m = static_cast<DAGNode*>(Stack_Pop(stack));
            index[m->number] = INT_MAX;
            BAG_Add(members, m);
            // The highest priority wins and ties go to the lower number, so the choice does not
            // depend on the order of popping.
            if (!root || m->priority > root->priority || (m->priority == root->priority && m->number < root->number))
                root = m;
            if (m == v) break;
        }
        const int32_t depth = depthOf(members);
        for (int32_t i = 0; i < BAG_Size(members); ++i) {
            auto* scc = static_cast<SCCNodes*>(SwplMem_Alloc(sizeof(SCCNodes), kSccLabel));
            scc->root = root;
            // Each member gets a record and a copy of the bag of its own, so that SCCNodes_Delete
            // can free one without touching those of the other members.
            scc->members = BAG_Copy(members);
            scc->depth = depth;
            static_cast<DAGNode*>(BAG_At(members, i))->scc = scc;
        }
        BAG_Delete(members);
        return low;
    }
};

} // namespace

// The node list is a ring, hence the test at the bottom of the loop; an empty DAG is skipped.
void DAG_ClearVisitMarks(DAG* dag)
{
    if (DAGNode* n = dag->first) {
        do {
            n->flags &= ~(DN_VISITED | DN_DEAD_END);
            n = n->next;
        } while (n != dag->first);
    }
}

// Gives 0 and 0 when no recurrence is found. Dead-end marks are kept from one carried predecessor
// to the next, because whether a node leads back to n does not depend on where the walk began.
// They stay set until the next clearing.
void DAG_FindRecurrence(DAG* dag, DAGNode* n, int32_t* latency, int32_t* distance)
{
    RecurrenceSearch rs{n, opt_lopt_dump_modulo_ii ? Stack_Create(1024) : nullptr,
                        opt_lopt_modulo_schedule_max_recurrence_node_traverse_count, false, 0, 0};
    DAG_ClearVisitMarks(dag);
    n->flags |= DN_VISITED;
    int32_t bestL = 0, bestD = 0;
    for (DAGEdge* e = n->predCarried; e; e = e->next) {
        if (e->node == n || !DAGEdge_Recurrence(e)) continue;
        // Reset per edge, so the test of bestD below tells whether this very edge closes a
        // recurrence.
        rs.bestL = rs.bestD = 0;
        if (!rs.from(e, 0, 0)) break;
        if (rs.bestD < 1) continue;
        if (better(rs.bestL, rs.bestD, bestL, bestD)) {
            bestL = rs.bestL;
            bestD = rs.bestD;
        }
        // The same dependence is held as an edge in both nodes' lists, so the bit is set on the
        // successor side too.
        e->word |= 1u << 30;
        if (DAGEdge* back = DAGNode_FindEdge(e->node->succCarried, n)) back->word |= 1u << 30;
    }
    *latency = bestL;
    *distance = bestD;
    if (rs.path) Stack_Delete(rs.path);
}

// Computed on first request and then kept in the node. One run fills in scc for all nodes
// reachable from n, not just for n's own component.
SCCNodes* DAG_GetSCC(DAG* dag, DAGNode* n)
{
    if (n->scc) return n->scc;
    const int32_t size = DAG_MaxNodeNumber(dag) + 1;
    Tarjan t{Stack_Create(size), static_cast<int32_t*>(SwplMem_Alloc(size * 4, kIntsLabel)), 0, size};
    for (int32_t i = 0; i < size; ++i) t.index[i] = 0;
    t.visit(n);
    SwplMem_Free(t.index, kIntsLabel);
    Stack_Delete(t.stack);
    return n->scc;
}

void SCCNodes_Delete(SCCNodes* scc)
{
    BAG_Delete(scc->members);
    SwplMem_Free(scc, kSccLabel);
}

DAGNodeList* DAGNodeList_New(void)
{
    auto* list = static_cast<DAGNodeList*>(SwplMem_Alloc(sizeof(DAGNodeList), kListLabel));
    list->count = 0;
    list->head = nullptr;
    return list;
}

// Frees the elements and the list; the DAG nodes they refer to are left alone.
void DAGNodeList_Delete(DAGNodeList* list)
{
    while (list->head) DAGNodeList_Remove(list, list->head);
    SwplMem_Free(list, kListLabel);
}

namespace {

// A new element is a ring of one, which is the form Append needs for an empty list.
DAGNodeListElement* newElement(DAGNode* node)
{
    auto* e = static_cast<DAGNodeListElement*>(SwplMem_Alloc(sizeof(DAGNodeListElement), kElementLabel));
    e->prev = e->next = e;
    e->node = node;
    return e;
}

// The old predecessor must be read and relinked before at->prev is overwritten.
void linkBefore(DAGNodeListElement* at, DAGNodeListElement* e)
{
    e->prev = at->prev;
    e->next = at;
    at->prev->next = e;
    at->prev = e;
}

} // namespace

// In a ring the place before the head is the tail, so the head stays as it is.
void DAGNodeList_Append(DAGNodeList* list, DAGNode* node)
{
    DAGNodeListElement* e = newElement(node);
    if (list->head) linkBefore(list->head, e);
    else list->head = e;
    ++list->count;
}

DAGNodeListElement* DAGNodeList_InsertBefore(DAGNodeList* list, DAGNodeListElement* element, DAGNode* node)
{
    DAGNodeListElement* e = newElement(node);
    linkBefore(element, e);
    // Inserting before the head makes a new first element; without this the node would end up
    // last.
    if (list->head == element) list->head = e;
    ++list->count;
    return e;
}

// Frees the element, so a caller walking the list has to fetch next beforehand.
void DAGNodeList_Remove(DAGNodeList* list, DAGNodeListElement* element)
{
    // The last element points to itself; the head must become null, as the other loops take that
    // for the empty list.
    if (element->next == element) {
        list->head = nullptr;
    } else {
        if (list->head == element) list->head = element->next;
        element->prev->next = element->next;
        element->next->prev = element->prev;
    }
    --list->count;
    SwplMem_Free(element, kElementLabel);
}

void DAGNodeList_Dump(FILE* f, const DAGNodeList* list)
{
    std::fprintf(f, "DAG Node List:<<\n");
    if (const DAGNodeListElement* e = list->head) {
        do {
            DAGNode_Dump(f, e->node);
            e = e->next;
        } while (e != list->head);
    }
    std::fprintf(f, ">>\n");
}
