/*
 * Refinements of the modulo scheduler: pairing a floating multiply with an
 * add or subtract that accumulates into its own destination, so that the
 * pair issues as one combined entry; moving nodes of a found schedule later
 * by whole IIs while their successors allow (issue-stage adjustment); and
 * moving the last node so that the stage count has no prime factor from 5
 * to 199 (prime-stage elimination).
 */
#include "KXLOPT/SWPL/MODULO/swpl_modulo.h"

#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "Option/kx_option.h"
#include "MD/md.h"

#include <climits>

namespace {

// Works on nodes and schedules that the scheduler's scan supplies. During the scan Modulo_PairStep
// looks for a partner among nodes already placed, and Modulo_TryMpyXxx with Schedule_PlacePair
// replaces the partner's entry by a combined one, or restores it. On a finished schedule
// Modulo_AdjustIssueStage and Modulo_EliminatePrimeStage take a node out, try a later cycle and
// put it back if there is no room. Each move keeps the slot, the cycle modulo II, and changes only
// the stage. A node that cannot be restored is a logical error.
[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

// Looks through the statement head. A node without a statement, or with one that is no assignment,
// gives null, which sourceKind turns into -1 so that it matches no operator.
ILNode* assignOf(const DAGNode* n)
{
    ILNode* e = n->stmt && IL_Kind(n->stmt) == IL_LIL_STMT_HEAD ? IL_Op(n->stmt, 1) : n->stmt;
    return e && IL_Kind(e) == IL_LIL_ASSIGN ? e : nullptr;
}

int32_t sourceKind(const DAGNode* n)
{
    const ILNode* a = assignOf(n);
    return a && IL_Op(a, 2) ? IL_Kind(IL_Op(a, 2)) : -1;
}

// Cycles can be negative when scheduling runs backwards. With II 5, cycle -3 gives slot 2; the
// outer remainder turns the 5 that cycle -5 would give into 0.
int32_t nonNegativeMod(int32_t c, int32_t II) { return c >= 0 ? c % II : (II - ((-c) % II)) % II; }

// Two header bits take precedence over the code of the machine description.
int32_t destinationAttr(const ILNode* d)
{
    const uint32_t h = IL_Header(d);
    if (h & 0x80000u) return 7;
    if (h & (1u << 21)) return 16;
    return MD_GetValueAttrCode(d);
}

// The -1 at the end stops the loop in Modulo_IsPrimeStageCount and must stay last.
const int32_t kPrimes[] = {5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,
                           61,  67,  71,  73,  79,  83,  89,  97,  101, 103, 107, 109, 113, 127, 131,
                           137, 139, 149, 151, 157, 163, 167, 173, 179, 181, 191, 193, 197, 199, -1};

} // namespace

int32_t Modulo_IsMpy(const DAGNode* n) { return sourceKind(n) == IL_FLOAT_MPY; }

// With opt_md_ppc any floating add or subtract qualifies. Otherwise the destination must be the
// first operand too: d = d + a is accepted, d = a + d is not.
int32_t Modulo_IsSelfAddSub(const DAGNode* n)
{
    const int32_t k = sourceKind(n);
    if (k != IL_FLOAT_ADD && k != IL_FLOAT_SUB) return 0;
    if (opt_md_ppc) return 1;
    const ILNode* a = assignOf(n);
    const ILNode* d = IL_Op(a, 1);
    const ILNode* x = IL_Op(IL_Op(a, 2), 1);
    if (!d || !x || !SwplLil_IsVariableLeaf(d) || !SwplLil_IsVariableLeaf(x)) return 0;
    return SwplLil_IsSameOperand(d, x);
}

int32_t Modulo_SameDestType(const DAGNode* mpy, const DAGNode* add)
{
    const ILNode* a = assignOf(mpy);
    const ILNode* b = assignOf(add);
    if (!a || !b || !IL_Op(a, 1) || !IL_Op(b, 1)) return 0;
    return destinationAttr(IL_Op(a, 1)) == destinationAttr(IL_Op(b, 1));
}

// The list is circular, hence the loop that ends on returning to the head. The first match in list
// order wins.
DAGNodeListElement* Modulo_FindBySlot(DAGNodeList* list, int32_t slot, int32_t II)
{
    if (DAGNodeListElement* e = list->head) {
        do {
            if (nonNegativeMod(e->node->cycle, II) == slot) return e;
            e = e->next;
        } while (e != list->head);
    }
    return nullptr;
}

// Keeps cycles ascending for top-down and descending otherwise. The comparison is strict, so a
// node goes behind those of equal cycle: top-down, 5 lands before 7 in a list of 3 and 7.
void Modulo_InsertByCycle(DAGNodeList* list, DAGNode* node, int32_t topDown)
{
    if (DAGNodeListElement* e = list->head) {
        do {
            if (topDown ? e->node->cycle > node->cycle : e->node->cycle < node->cycle) {
                DAGNodeList_InsertBefore(list, e, node);
                return;
            }
            e = e->next;
        } while (e != list->head);
    }
    DAGNodeList_Append(list, node);
}

void Modulo_TraceJoin(DAGNode* node, DAGNodeList* join, DAGNodeList* mpy, DAGNodeList* xxx)
{
    FILE* f = Swpl_Dump();
    std::fprintf(f, "Add to %s LIST:<<\n", join == mpy ? "MPY" : "XXX");
    DAGNode_Dump(f, node);
    std::fprintf(f, ">>\n");
    std::fprintf(f, "MPY ");
    DAGNodeList_Dump(f, mpy);
    std::fprintf(f, "XXX ");
    DAGNodeList_Dump(f, xxx);
}

// Enters one combined node at the multiply's cycle cA, built from copies of both statements, so
// the originals stay intact if the entry does not fit.
int32_t Schedule_PlacePair(Schedule* s, DAGNode* a, int32_t cA, DAGNode* b, int32_t cB)
{
    ILNode* sa = a->stmt && IL_Kind(a->stmt) == IL_LIL_STMT_HEAD ? IL_Op(a->stmt, 1) : a->stmt;
    ILNode* sb = b->stmt && IL_Kind(b->stmt) == IL_LIL_STMT_HEAD ? IL_Op(b->stmt, 1) : b->stmt;
    ILNode* stmt = SwplLil_MakeCombine(IL_CopyTree(sa), IL_CopyTree(sb));
    /* The machine description has no class of its own for the combined
     * statement: the pair issues as its multiply does, one instruction's
     * resources for the two. */
    DAGNode* c = DAG_AddCombinedNode(a->dag, nullptr, a, b);
    c->stmt = stmt;
    c->instrClass = a->instrClass;
    c->robResidency = a->robResidency;
    if (!Schedule_AddNode(s, cA, c)) {
        // Undoes the steps in turn: the two nodes are released from the combined one before it is
        // deleted, and the copied statement is freed last.
        DAGNode_Uncombine(c);
        DAG_DeleteNode(c, a->dag);
        IL_WalkTreePostOrder(stmt, IL_FreeNode);
        return 0;
    }
    // The schedule was given only cA, so the bounds are widened here for the add, whose cycle cB
    // may lie whole IIs away.
    const int32_t end = cB + Schedule_NodeTotalCycles(b);
    if (cB < s->minCycle) s->minCycle = cB;
    if (end > s->maxCycle) s->maxCycle = end;
    if (cB > s->maxIssueCycle) s->maxIssueCycle = cB;
    return 1;
}

// Moves n to the partner's slot, not necessarily to its cycle. With est 7, II 5, sign 1 and a
// partner at cycle 1, the search passes 7, 8, 9 and 10 and stops at 11, which is slot 1 again. II
// consecutive cycles cover all slots, so the search finds one before end.
int32_t Modulo_TryMpyXxx(DAG*, Schedule* s, DAGNode* p, DAGNode* n, int32_t est, int32_t sign, int32_t II)
{
    FILE* f = Swpl_Dump();
    const int32_t c = p->cycle;
    const int32_t slot = nonNegativeMod(c, II);
    const int32_t end = est + sign * II;
    if (opt_lopt_dump_modulo_schedule) {
        std::fprintf(f, "Try MPYXXX: <\n");
        DAGNode_Dump(f, p);
        DAGNode_Dump(f, n);
        std::fprintf(f, ">\nCurrent ");
        Schedule_Dump(f, s);
    }
    // The partner gives up its own entry first, because the combined node is to take over that
    // slot.
    Schedule_RemoveNode(s, p);
    int32_t t = est;
    while (t != end && nonNegativeMod(t, II) != slot) t += sign;
    DAGNode_Place(n, t);
    DAGNode* mpy = Modulo_IsMpy(p) ? p : n;
    DAGNode* add = mpy == p ? n : p;
    if (!Schedule_PlacePair(s, mpy, mpy->cycle, add, add->cycle)) {
        if (opt_lopt_dump_modulo_schedule) std::fprintf(f, "MPYXXX FAIL\n");
        // On failure the partner returns to its old cycle and n becomes unplaced, so the caller
        // can go on as if no pairing had been tried.
        if (!Schedule_AddNode(s, c, p)) fail("reschedule DAGNode failed");
        DAGNode_Unplace(n);
        return 0;
    }
    if (opt_lopt_dump_modulo_schedule) std::fprintf(f, "MPYXXX[%02d,%02d] OK at %d,%d\n", p->number, n->number, c, t);
    return 1;
}

// A multiply searches the list of adds and the other way round, while *join names the node's own
// list. *join is set before the search and stays set when a pair is made, so the result has to be
// looked at first.
int32_t Modulo_PairStep(DAG* dag, Schedule* s, DAGNode* n, int32_t est, int32_t sign, int32_t II, DAGNodeList* mpy,
                        DAGNodeList* xxx, DAGNodeList** join, int32_t* pairs)
{
    DAGNodeList* search;
    if (Modulo_IsMpy(n)) {
        search = xxx;
        *join = mpy;
    } else if (Modulo_IsSelfAddSub(n)) {
        search = mpy;
        *join = xxx;
        if (opt_lopt_dump_modulo_schedule) {
            std::fprintf(Swpl_Dump(), "May be Self ADD:");
            DAGNode_Dump(Swpl_Dump(), n);
        }
    } else {
        *join = nullptr;
        return 0;
    }
    const int32_t slot = nonNegativeMod(est, II);
    // A partner already in the slot of est is tried first, as n then needs no shift; without one
    // the search starts at the head.
    DAGNodeListElement* e = Modulo_FindBySlot(search, slot, II);
    if (!e) e = search->head;
    // The count taken at the start bounds the walk, since a circular list has no end to run into.
    for (int32_t visits = search->count; e && visits > 0; --visits) {
        // Read before the removal below, which takes e out of the list.
        DAGNodeListElement* next = e->next;
        DAGNode* p = e->node;
        // The scheduler may have driven a listed node out again, so stale entries are dropped when
        // met. After the last one the head is null and next must not be followed.
        if (!(p->flags & DN_PLACED)) {
            DAGNodeList_Remove(search, e);
            e = search->head ? next : nullptr;
            continue;
        }
        const bool same = Modulo_IsMpy(p) ? Modulo_SameDestType(p, n) : Modulo_SameDestType(n, p);
        if (same && Modulo_TryMpyXxx(dag, s, p, n, est, sign, II)) {
            ++*pairs;
            // A node can be in one pair only, so the partner leaves its list.
            DAGNodeList_Remove(search, e);
            return 1;
        }
        e = next;
    }
    return 0;
}

// With issue cycles 0 to 22 and II 5 the length is 23, which gives 4 full stages and a started
// one, 5 in all.
int32_t Modulo_StageCount(const Schedule* s, int32_t II)
{
    const int32_t length = s->maxIssueCycle - s->minCycle + 1;
    return length / II + (length % II > 0 ? 1 : 0);
}

// Any multiple of a listed prime counts, so 10 and 14 do as well as 5 and 7, while 6, 8, 9 and 12
// do not.
int32_t Modulo_IsPrimeStageCount(int32_t count)
{
    if (count < 4) return 0;
    for (const int32_t* p = kPrimes; *p > 0; ++p)
        if (count % *p == 0) return 1;
    return 0;
}

// From 5 the target is 6; from 13 it is 16, because 14 is a multiple of 7 and 15 of 5.
int32_t Modulo_PrimeStageTarget(int32_t K)
{
    if (!Modulo_IsPrimeStageCount(K)) return K;
    int32_t T = K + 1;
    while (Modulo_IsPrimeStageCount(T)) ++T;
    return T;
}

// A node moves by the largest number of whole IIs that its successors leave. With II 4, a node at
// 3 and a successor at 14 with latency 2, the slack is (14 - 2 - 3) / 4 = 2 and the node goes to
// 11.
void Modulo_AdjustIssueStage(Schedule* s, int32_t II)
{
    FILE* f = Swpl_Dump();
    const bool dump = opt_lopt_dump_modulo_kernel != 0;
    if (dump) {
        std::fprintf(f, "KERNEL/BEFORE ADJUST ");
        Schedule_Print(f, s);
    }
    // Z counts the placed nodes below cycle II. One of them may move only while Z is above 1, so
    // that the first stage does not run empty.
    int32_t Z = 0;
    {
        ScheduleNodeIterator it;
        Schedule_NodeIterator_Init(&it, s);
        while (DAGNode* n = Schedule_NodeIterator_Next(&it))
            if ((n->flags & DN_PLACED) && n->cycle < II) ++Z;
    }
    for (bool moved = true; moved;) {
        moved = false;
        if (dump) std::fprintf(f, "---- %sMOVED ---\n", "Not ");
        ScheduleNodeIterator it;
        Schedule_NodeIterator_Init(&it, s);
        while (DAGNode* x = Schedule_NodeIterator_Next(&it)) {
            const int32_t c = x->cycle;
            if (x->kind == '+' || !(x->flags & DN_PLACED) || !(c >= II || Z > 1)) continue;
            if (dump) std::fprintf(f, "NODE-%02d/%02d [", x->number, c);
            int32_t slack = INT_MAX;
            for (const DAGEdge* e = x->succEdges; e; e = e->next) {
                if (dump) std::fprintf(f, " N-%02d/%02d,", e->node->number, e->node->cycle);
                // A latency of 0 is taken as 1, which keeps the node strictly before its
                // successor.
                const int32_t l = DAGEdge_Latency(e) ? DAGEdge_Latency(e) : 1;
                int32_t d = (e->node->cycle - l - c) / II;
                if (d < 1) d = 0;
                if (d < slack) slack = d;
                if (slack == 0) break;
            }
            // Without successors nothing limits the move, and the node stays where it is.
            if (slack == INT_MAX) slack = -1;
            if (dump) std::fprintf(f, "]/ dist = %d\n", slack);
            if (slack <= 0) continue;
            Schedule_RemoveNode(s, x);
            DAGNode_Unplace(x);
            if (Schedule_AddNode(s, c + slack * II, x)) {
                moved = true;
                if (c < II) --Z;
            } else if (!Schedule_AddNode(s, c, x)) {
                fail("can't place node");
            }
            // The iterator is not used further after the schedule was changed. A successful move
            // starts a new scan; a node put back at its old cycle leaves moved false and ends the
            // adjustment.
            break;
        }
        if (dump) std::fprintf(f, "---- %sMOVED ---\n", moved ? "" : "Not ");
        if (!moved) break;
    }
    if (dump) {
        std::fprintf(f, "KERNEL/AFTER ADJUST ");
        Schedule_Print(f, s);
    }
}

// Moves the latest leaf by as many IIs as stages are lacking. With II 4, issue cycles 0 to 25 make
// 7 stages; the target is 8, so the leaf goes from 25 to 29. The result is 1 on each path and does
// not tell whether a node moved.
int32_t Modulo_EliminatePrimeStage(Schedule* s, int32_t II, DAG* dag)
{
    FILE* f = Swpl_Dump();
    const bool dump = opt_lopt_dump_modulo_kernel != 0;
    const int32_t K = Modulo_StageCount(s, II);
    DAGNode* cand = nullptr;
    for (DAGNode* l = DAG_GetLeaves(dag); l; l = l->leafLink) {
        if (!(l->flags & DN_PLACED)) continue;
        // Among leaves of equal cycle one without carried successors is preferred.
        if (!cand || l->cycle > cand->cycle || (l->cycle == cand->cycle && !l->succCarried)) cand = l;
    }
    if (!Modulo_IsPrimeStageCount(K)) {
        if (dump) std::fprintf(f, "; not prime stage/%d\n", K);
        return 1;
    }
    if (!cand) return 1;
    // limit is the latest cycle the edges permit; it stays at INT_MAX when there are none to
    // consider.
    int32_t limit = INT_MAX;
    for (const DAGEdge* e = cand->predCarried; e; e = e->next)
        if (e->node->cycle + II < limit) limit = e->node->cycle + II;
    for (const DAGEdge* e = cand->succEdges; e; e = e->next)
        if (e->node->cycle - DAGEdge_Latency(e) < limit) limit = e->node->cycle - DAGEdge_Latency(e);
    const int32_t T = Modulo_PrimeStageTarget(K);
    const int32_t c = cand->cycle;
    const int32_t to = c + (T - K) * II;
    if (dump) std::fprintf(f, "; prime stage: move DN%d: %d[%d] -> %d[%d]/", cand->number, c, K, to, T);
    if (limit < to) {
        if (dump) std::fprintf(f, "NG -- Max Issue\n");
        return 1;
    }
    Schedule_RemoveNode(s, cand);
    DAGNode_Unplace(cand);
    if (!Schedule_AddNode(s, to, cand)) {
        // No room at the target cycle: the old cycle is taken again and the stage count remains K.
        if (!Schedule_AddNode(s, c, cand)) {
            LogicalError(__FILE__, __LINE__, 1, "can't restore node", nullptr);
        }
        if (dump) std::fprintf(f, "NG -- Add/stage=%d\n", T);
        return 1;
    }
    if (dump) std::fprintf(f, "OK\n");
    return 1;
}
