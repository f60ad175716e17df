/*
 * The modulo scheduler that places whole strongly connected components: for
 * each II, the components are placed one after another in priority order,
 * each within a window of its depth plus II; when the components after one
 * cannot be placed, it is taken out and tried again from a later start.  A
 * component that finds no room drives out what conflicts with it, and the
 * components of the nodes it evicted are placed again later.  A shared
 * budget of node placements bounds the whole search of one II.
 *
 * Bottom-up scheduling is scheduled top-down, as in the default variant.
 */
#include "KXLOPT/SWPL/MODULO/swpl_modulo.h"

#include "BackMain/logical_error.h"
#include "KXLOPT/SWPL/MODULO/swpl_bit_vector.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/SWPL/MODULO/swpl_stats.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "Option/kx_option.h"

#include <climits>

namespace {

// Does not return, so placeNodes needs no recovery path after calling it.
[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

DAGNode* member(BAG* b, int32_t i) { return static_cast<DAGNode*>(BAG_At(b, i)); }

// Scans the bag by pointer identity; driveOut and Modulo_NextSCC use it to tell a neighbour inside
// the component from one outside.
bool isMember(const SCCNodes* scc, const DAGNode* n)
{
    for (int32_t i = 0; i < BAG_Size(scc->members); ++i)
        if (BAG_At(scc->members, i) == n) return true;
    return false;
}

// Skips members that are not placed, so it may be called on a half-placed component or on one that
// a deeper level has already driven out.
void unplaceMembers(Schedule* s, SCCNodes* scc)
{
    for (int32_t i = 0; i < BAG_Size(scc->members); ++i) {
        DAGNode* m = member(scc->members, i);
        if (!(m->flags & DN_PLACED)) continue;
        // Schedule_RemoveNode finds the rows to clear from the node's cycle, so it has to run
        // while the placement is still recorded.
        Schedule_RemoveNode(s, m);
        DAGNode_Unplace(m);
    }
}

int32_t compareNumbers(void* a, void* b)
{
    return static_cast<DAGNode*>(a)->number - static_cast<DAGNode*>(b)->number;
}

// Prints the root first and the other members in braces, for example N4: {N5, N7}; a component of
// one node gives empty braces.
void dumpSCC(FILE* f, const SCCNodes* scc)
{
    std::fprintf(f, "N%d: {", scc->root->number);
    bool first = true;
    for (int32_t i = 0; i < BAG_Size(scc->members); ++i) {
        const DAGNode* m = member(scc->members, i);
        if (m == scc->root) continue;
        std::fprintf(f, "%sN%d", first ? "" : ", ", m->number);
        first = false;
    }
    std::fprintf(f, "}\n");
}

// State of the search for one II. placeSCCs picks a component, has placeNodes place its members
// and then recurses for the remaining components; placeNodes turns to driveOut when its window is
// used up. All three work on the same table and on the placement flags in the DAG, so a level that
// fails has to take its own component out before it tries again.
struct SccSearch {
    Schedule* table;
    DAG* dag;
    // Borrowed from Modulo_ScheduleBySCC, which deletes the bag once no further II is tried.
    BAG* roots;
    int32_t II;
    bool loadSpacing, storeSpacing;
    int32_t loads, stores;
    // Lowered by one for each node that placeNodes tries, at every recursion level. At 0 one more
    // try is still allowed; a negative value ends the search.
    int32_t budget;

    // Places the members one by one, highest priority first among the ready ones. A member that
    // finds no cycle takes the whole component out, and the next round begins one cycle later,
    // until the root's first window is passed.
    bool placeNodes(DAGNode* root, int32_t start)
    {
        SCCNodes* scc = DAG_GetSCC(dag, root);
        FILE* f = Swpl_Dump();
        bool loadSp = loadSpacing, storeSp = storeSpacing;
        // E is the earliest cycle of the current round and INT_MIN until a round has set it.
        // rootLimit is fixed by the first try of the root; while it is INT_MAX only the budget
        // ends the retries.
        int32_t E = INT_MIN, rootLimit = INT_MAX;
        for (;;) {
            DAGNode* n = Modulo_NextSCCNode(scc->members, 'D');
            // No member is ready any more: the root's flag alone decides whether the component
            // counts as placed.
            if (!n) return (root->flags & DN_PLACED) != 0;
            const int32_t est = DAGNode_EarliestStart(n);
            int32_t lo = est;
            if (E != INT_MIN && E > lo) lo = E;
            if (start > lo) lo = start;
            // The window is inclusive at both ends: with lo 3, depth 5 and II 4 the cycles 3 to 12
            // are tried.
            const int32_t hi = lo + scc->depth + II;
            if (n == root) {
                E = lo;
                // Set only once, so later rounds cannot push the limit ahead of themselves. With a
                // first window of 3 to 12, rounds may begin up to cycle 11, and at 12 the
                // drive-out follows.
                if (rootLimit == INT_MAX) rootLimit = hi;
            }
            if (opt_lopt_modulo_schedule_table_trace_level > 1) std::fprintf(f, "Try Node-%02d: [%d-%d]\n", n->number, lo, hi);
            const bool load = Modulo_StmtHasLoad(n->stmt);
            const bool store = Modulo_StmtHasStore(n->stmt);
            // The gap is the even share of II: 2 loads in an II of 8 give 4. The test for zero
            // guards the division.
            const int32_t loadGap = loads ? II / loads : 0;
            const int32_t storeGap = stores ? II / stores : 0;
            int32_t fallback = INT_MIN;
            bool placed = false;
            for (int32_t c = lo; c <= hi; ++c) {
                if (Schedule_CanAdd(table, c, n)) {
                    if ((load && loadSp && Modulo_AccessInGap(table, c, loadGap, 1)) ||
                        (store && storeSp && Modulo_AccessInGap(table, c, storeGap, 0))) {
                        // The first cycle that is possible but badly spaced is kept, in case no
                        // well-spaced one turns up in the window.
                        if (fallback == INT_MIN) fallback = c;
                        continue;
                    }
                    if (Schedule_AddNode(table, c, n)) {
                        placed = true;
                        break;
                    }
                } else if (!Schedule_CheckRecurrence(table, c, n)) {
                    // A resource refusal may vanish at the next cycle, but a carried successor's
                    // limit refuses every later cycle as well, so a recurrence refusal ends the
                    // scan.
                    break;
                }
            }
            // Read before the decrement. With the budget already negative even a node that was
            // just placed is given up, together with its component.
            const bool exhausted = budget < 0;
            --budget;
            if (placed && !exhausted) continue;
            if (!placed && fallback != INT_MIN && !exhausted) {
                // The scan has added nothing since the fallback passed its check, so a refusal
                // here means the table is inconsistent.
                if (!Schedule_AddNode(table, fallback, n)) fail("Can't place load/store");
                continue;
            }
            unplaceMembers(table, scc);
            if (exhausted) return false;
            // No root has been tried in any round yet, so the next round is counted from this
            // node's lower bound.
            if (E == INT_MIN) E = lo;
            ++E;
            // The failing node's kind of access loses its spacing wish for the remaining rounds,
            // which makes more cycles acceptable.
            if (load) loadSp = false;
            if (store) storeSp = false;
            if (E < rootLimit) continue;
            if (!opt_lopt_modulo_schedule_drive_out_conflicting_nodes) return false;
            return driveOut(scc);
        }
    }

    // Forces the members in and lets Schedule_ForceAdd remove what conflicts. It expects the
    // component to be out of the table on entry, as placeNodes leaves it.
    bool driveOut(SCCNodes* scc)
    {
        const int32_t size = DAG_MaxNodeNumber(dag) + 1;
        // Remembers which nodes were placed before, indexed by node number, so that the evicted
        // ones can be told from those that were never placed.
        BitVector* before = BitVector_Create(size);
        if (DAGNode* n = dag->first) {
            do {
                if (n->flags & DN_PLACED) BitVector_Set(before, n->number);
                n = n->next;
            } while (n != dag->first);
        }
        int32_t remaining = BAG_Size(scc->members);
        bool ok = true;
        while (DAGNode* n = Modulo_NextSCCNode(scc->members, 'D')) {
            const int32_t c = n == scc->root ? Modulo_SCCEntryOffset(scc, II) : DAGNode_EarliestStart(n);
            // Members can evict each other, which makes them ready again and could go on forever.
            // At most as many forced placements as there are members are accepted: with 3 members,
            // the fourth ends the attempt.
            if (!Schedule_ForceAdd(table, c, n) || --remaining < 0) {
                ok = false;
                break;
            }
        }
        // The loop also ends when no member is ready, so it has to be checked that none was left
        // outside.
        for (int32_t i = 0; ok && i < BAG_Size(scc->members); ++i)
            if (!(member(scc->members, i)->flags & DN_PLACED)) ok = false;
        if (!ok) {
            unplaceMembers(table, scc);
        } else if (DAGNode* n = dag->first) {
            do {
                // A component stays in the table only as a whole: if one of its nodes was evicted,
                // its other nodes are taken out too, and Modulo_NextSCC can offer it again once
                // its root is unplaced.
                if (BitVector_Test(before, n->number) && !(n->flags & DN_PLACED) && !isMember(scc, n))
                    unplaceMembers(table, DAG_GetSCC(dag, n));
                n = n->next;
            } while (n != dag->first);
        }
        BitVector_Delete(before);
        return ok;
    }

    // Each recursion level holds one component. A level whose successors fail moves its component
    // to a later start; a level that cannot place its own returns false, and the level above moves
    // instead.
    bool placeSCCs()
    {
        DAGNode* root = Modulo_NextSCC(dag, roots, 'D');
        // Also reached when components remain but none is ready, so the caller checks the
        // placement of all nodes itself.
        if (!root) return true;
        SCCNodes* scc = DAG_GetSCC(dag, root);
        const int32_t size = BAG_Size(scc->members);
        int32_t tries = Modulo_SCCTries(size);
        // Spreads the tries over one II, rounded up: II 10 with 4 tries gives step 3. If the root
        // first lands at 5 and then at each start asked for, the starts are 8, 11 and 14, and 17
        // is past the limit of 15.
        const int32_t step = tries < II ? II / tries + (II % tries > 0 ? 1 : 0) : 1;
        int32_t start = -1;
        int32_t startLimit = INT_MIN;
        FILE* f = Swpl_Dump();
        for (;;) {
            if (budget < 0 || tries < 0) return false;
            if (opt_lopt_modulo_schedule_table_trace_level > 0) {
                std::fprintf(f, "; place SCC[%3d:%2d]/Depth=%2d/DN%d: {", budget, tries, scc->depth, root->number);
                for (int32_t i = 0; i < size; ++i) std::fprintf(f, "%sDN%d", i ? ", " : "", member(scc->members, i)->number);
                std::fprintf(f, "} at %d.\n", start);
            }
            --tries;
            if (!placeNodes(root, start)) return false;
            // Read before the recursion, because a deeper level may drive this component out and
            // the root's cycle would then no longer be valid.
            const int32_t rc = root->cycle;
            if (startLimit == INT_MIN) startLimit = rc + II;
            /* the components after this one are tried before its next start
             * is: with a single start allowed (II 1) it still gets its try */
            if (placeSCCs()) return true;
            unplaceMembers(table, scc);
            if (rc + step >= startLimit) return false;
            start = rc + step;
        }
    }
};

} // namespace

// The ratio sets the number of tries, the count option bounds it per member, and a result below
// the size is raised to one and a half times the size. The result is at least 1, which placeSCCs
// needs as a divisor.
int32_t Modulo_SCCTries(int32_t size)
{
    int32_t tries = static_cast<int32_t>(size * opt_lopt_modulo_schedule_max_scc_place_ratio);
    if (tries > opt_lopt_modulo_schedule_max_scc_place_count) tries = opt_lopt_modulo_schedule_max_scc_place_count * size;
    if (tries < size) tries = static_cast<int32_t>(size * 1.5);
    return tries < 1 ? 1 : tries;
}

int32_t Modulo_IsNodeReady(const DAGNode* n, char direction)
{
    if (n->flags & DN_PLACED) return 0;
    return DAGNode_IsReady(n, direction);
}

// On equal priority the member that comes first in the bag wins. Returns null when each member is
// placed or still waits for a neighbour.
DAGNode* Modulo_NextSCCNode(BAG* members, char direction)
{
    DAGNode* best = nullptr;
    for (int32_t i = 0; i < BAG_Size(members); ++i) {
        DAGNode* m = member(members, i);
        if (!Modulo_IsNodeReady(m, direction)) continue;
        if (!best || m->priority > best->priority) best = m;
    }
    return best;
}

// Gives one root per component, in the order in which the DAG's ring first meets them. The caller
// owns the bag.
BAG* Modulo_CollectSCCs(DAG* dag)
{
    BAG* roots = BAG_Create(dag->nodeCount > 0 ? dag->nodeCount : 1);
    if (DAGNode* n = dag->first) {
        do {
            DAGNode* root = DAG_GetSCC(dag, n)->root;
            bool seen = false;
            for (int32_t i = 0; i < BAG_Size(roots) && !seen; ++i) seen = BAG_At(roots, i) == root;
            if (!seen) BAG_Add(roots, root);
            n = n->next;
        } while (n != dag->first);
    }
    return roots;
}

// Picks the unplaced root of highest priority whose component has all its outside predecessors
// placed. Only the root's flag is looked at to tell whether a component is placed.
DAGNode* Modulo_NextSCC(DAG* dag, BAG* roots, char direction)
{
    DAGNode* best = nullptr;
    for (int32_t i = 0; i < BAG_Size(roots); ++i) {
        DAGNode* r = member(roots, i);
        if (r->flags & DN_PLACED) continue;
        if (best && r->priority <= best->priority) continue;
        SCCNodes* scc = DAG_GetSCC(dag, r);
        bool ready = true;
        for (int32_t j = 0; j < BAG_Size(scc->members) && ready; ++j) {
            DAGNode* m = member(scc->members, j);
            if (Modulo_IsNodeReady(m, direction)) continue;
            // A member may wait for another member, since they are placed together; only an
            // unplaced predecessor outside holds the component back.
            for (DAGEdge* e = m->predEdges; e && ready; e = e->next)
                if (!(e->node->flags & DN_PLACED) && !isMember(scc, e->node)) ready = false;
        }
        if (ready) best = r;
    }
    return best;
}

// Start for a forced root: the latest cycle at which a placed predecessor's result is due, less
// the component's depth, and never below 0. Results due at 9 and 12 with depth 5 give 7.
int32_t Modulo_SCCEntryOffset(SCCNodes* scc, int32_t)
{
    int32_t best = 0;
    for (int32_t i = 0; i < BAG_Size(scc->members); ++i)
        for (DAGEdge* e = member(scc->members, i)->predEdges; e; e = e->next)
            if ((e->node->flags & DN_PLACED) && e->node->cycle + DAGEdge_Latency(e) > best)
                best = e->node->cycle + DAGEdge_Latency(e);
    const int32_t offset = best - scc->depth;
    return offset > 0 ? offset : 0;
}

// Tries one II after another from the lower bound and returns the first complete table, which the
// caller then owns, or null. A positive retryII resumes the search above an II that was tried
// before.
Schedule* Modulo_ScheduleBySCC(DAG* dag, BBlock*, char direction, int32_t retryII)
{
    FILE* f = Swpl_Dump();
    direction = 'D';
    const int32_t resII = Modulo_ResMIIByUnits(dag);
    const int32_t recII = Modulo_RecMII(dag);
    int32_t MII = recII > resII ? recII : resII;
    const int32_t maxII = Modulo_MaxII(dag, direction);
    const int32_t step = Modulo_SearchStep(MII, maxII);
    const int32_t loads = Modulo_CountLoadNodes(dag);
    const int32_t stores = Modulo_CountStoreNodes(dag);
    Modulo_Bounds = {resII, recII, maxII};
    if (retryII > 0) {
        if (retryII + step > MII) MII = retryII + step;
        if (MII >= maxII) return nullptr;
    } else {
        Swpl_LoopRecord.MII = MII;
        Swpl_LoopRecord.maxII = maxII;
    }
    if (MII == 0) return nullptr;
    DAG_ComputePriorities(dag, 1, direction);
    BAG* roots = Modulo_CollectSCCs(dag);
    if (opt_lopt_dump_modulo_kernel) {
        std::fprintf(f, "; SCC: <<\n");
        for (int32_t i = 0; i < BAG_Size(roots); ++i) {
            SCCNodes* scc = DAG_GetSCC(dag, member(roots, i));
            BAG_Sort(scc->members, compareNumbers);
            std::fprintf(f, ";  ");
            dumpSCC(f, scc);
        }
        std::fprintf(f, "; >>\n");
    }
    if (opt_lopt_dump_modulo_kernel || opt_lopt_dump_modulo_ii) {
        std::fprintf(f, "MODULO SCHEDULE/");
        DAG_Dump(f, dag);
        std::fprintf(f, "MIN II = %d/MAX II = %d/STEP = %d\n", MII, maxII, step);
    }
    for (int32_t II = MII;; II += step) {
        // With the force option the upper bound does not stop the search, and only the overflow
        // check further down does.
        if (!opt_lopt_force_modulo_schedule && II >= maxII) {
            if (opt_lopt_dump_modulo_kernel) std::fprintf(f, "KERNEL CREATION failed.\n");
            BAG_Delete(roots);
            return nullptr;
        }
        SccSearch search{};
        search.table = Schedule_Create(direction, 0);
        search.dag = dag;
        search.roots = roots;
        search.II = II;
        search.loads = loads;
        search.stores = stores;
        // Spacing is asked for only while there are fewer than two loads per cycle of II: with II
        // 4, up to 7 loads.
        search.loadSpacing = opt_lopt_modulo_schedule_load_distribution && loads < 2 * II;
        search.storeSpacing = opt_lopt_modulo_schedule_store_distribution && stores < 2 * II;
        search.budget = Modulo_PlaceBudget(dag->nodeCount);
        if (opt_lopt_dump_modulo_kernel || opt_lopt_dump_modulo_ii)
            std::fprintf(f, "Try II = %d/NODE=%d/ MAX NODE PLACE = %d\n", II, dag->nodeCount, search.budget);
        // Clears the placements left by the II before, whose table is gone; otherwise their nodes
        // would count as placed.
        DAG_ResetPlacement(dag);
        // Has to precede the first placement, since both the row of a cycle and the recurrence
        // limits are computed from II.
        Schedule_SetII(search.table, II);
        search.placeSCCs();
        if (!Modulo_AllNodesPlaced(dag)) {
            if (opt_lopt_dump_modulo_kernel) std::fprintf(f, "KERNEL CREATION failed for II=%d.\n", II);
            Schedule_Delete(search.table);
            ++Swpl_LoopRecord.failedII;
            ++Swpl_Statistics.retries;
            // Checked before the loop adds the step, because signed overflow is undefined.
            if (II > INT_MAX - step) {
                BAG_Delete(roots);
                return nullptr;
            }
            continue;
        }
        Schedule* table = search.table;
        SwplStatistics& st = Swpl_Statistics;
        ++st.kernels;
        Swpl_LoopRecord.II = II;
        Modulo_Bounds.maxII = II;
        Swpl_UpdateMax(st.maxIIMinusMII, II - MII);
        Swpl_UpdateMin(st.minIIMinusMII, II - MII);
        st.sumIIMinusMII += II - MII;
        Swpl_UpdateMax(st.maxMaxIIMinusII, maxII - II);
        Swpl_UpdateMin(st.minMaxIIMinusII, maxII - II);
        st.sumMaxIIMinusII += maxII - II;
        if (opt_lopt_modulo_schedule_adjust_issue_stage) Modulo_AdjustIssueStage(table, II);
        if (opt_lopt_dump_modulo_kernel) {
            std::fprintf(f, "KERNEL ");
            Schedule_Dump(f, table);
            std::fprintf(f, "KERNEL ");
            Schedule_Print(f, table);
        }
        BAG_Delete(roots);
        // A flat schedule is dropped only after the record and the statistics have been updated,
        // so it is counted there as well.
        if (Modulo_IsFlatSchedule(table, II)) {
            if (opt_lopt_dump_modulo_kernel) std::fprintf(f, "# Flat Schedule\n");
            Schedule_Delete(table);
            return nullptr;
        }
        return table;
    }
}
