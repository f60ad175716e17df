/*
 * The default modulo scheduler: bounds of II from the resources and the
 * recurrences, then an upward search over II in which each attempt places
 * the ready node of highest priority in the first cycle of its window that
 * the reservation table accepts, and otherwise forces it in at its earliest
 * start, driving out what conflicts (those nodes are placed again later).
 *
 * Bottom-up scheduling ('U') is scheduled top-down: the reversed window and
 * scan were never settled, and a search that could not end is worse than
 * one that ignores the direction.
 */
#include "KXLOPT/SWPL/MODULO/swpl_modulo.h"

#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/SWPL/MODULO/swpl_stats.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "MD/md.h"
#include "Option/kx_option.h"

#include <climits>
#include <initializer_list>

namespace {

const char* const kTBitLabel = "TBitRefInfoImplementation";

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

// One entry of Attempt::tbits. The stage is cycle / II rounded down, and scan compares it to keep
// all T-bit users in one stage.
struct TBitRefInfo {
    DAGNode* node;
    int32_t stage;
};

TBitRefInfo* TBitRefInfo_Create(DAGNode* node, int32_t stage)
{
    auto* t = static_cast<TBitRefInfo*>(SwplMem_Alloc(sizeof(TBitRefInfo), kTBitLabel));
    t->node = node;
    t->stage = stage;
    return t;
}

// The node list is a ring, so the walk ends on coming back to dag->first, and an empty graph has a
// null first. The link is read before f runs, so f may change n->next.
template <class F> void forEachNode(DAG* dag, F&& f)
{
    if (DAGNode* n = dag->first) {
        do {
            DAGNode* next = n->next;
            f(n);
            n = next;
        } while (n != dag->first);
    }
}

// A statement head wraps its expression as operand 1; a bare expression is returned as it is, so
// callers can pass either form.
ILNode* exprOf(const ILNode* stmt)
{
    if (!stmt) return nullptr;
    return IL_Kind(stmt) == IL_LIL_STMT_HEAD ? IL_Op(stmt, 1) : const_cast<ILNode*>(stmt);
}

/* Descends LIL_STMT_HEAD, LIL_ASSIGN (source or destination) and COMBINE to a node of kind k. */
bool reaches(const ILNode* n, int32_t k, bool destination)
{
    if (!n) return false;
    switch (IL_Kind(n)) {
    case IL_LIL_STMT_HEAD: return reaches(IL_Op(n, 1), k, destination);
    case IL_LIL_ASSIGN: return reaches(IL_Op(n, destination ? 1 : 2), k, destination);
    case IL_COMBINE:
        for (ILNode* e = IL_ListFirst(n); e; e = IL_NextElement(e))
            if (reaches(e, k, destination)) return true;
        return false;
    // Other kinds are compared but not entered, so a load nested under an arithmetic operator is
    // not found.
    default: return IL_Kind(n) == k;
    }
}

// Looks only at the top operator of the assigned value: a multiply below an add makes this an add,
// not a multiply.
bool isAssignOf(const DAGNode* n, std::initializer_list<int32_t> kinds)
{
    const ILNode* e = exprOf(n->stmt);
    if (!e || IL_Kind(e) != IL_LIL_ASSIGN || !IL_Op(e, 2)) return false;
    for (int32_t k : kinds)
        if (IL_Kind(IL_Op(e, 2)) == k) return true;
    return false;
}

// Rounds up for positive b: 7/3 gives 2 + 1 = 3 and 6/3 stays 2. A negative a needs no correction
// because C++ division already truncates towards zero.
int32_t ceilDiv(int32_t a, int32_t b) { return a / b + (a % b > 0 ? 1 : 0); }

/* The larger of the multiply and the add counts: what pairing takes off resource 4. */
int32_t expectedPairs(DAG* dag)
{
    int32_t m = 0, a = 0;
    forEachNode(dag, [&](DAGNode* n) {
        if (isAssignOf(n, {IL_FLOAT_MPY})) ++m;
        if (isAssignOf(n, {IL_FLOAT_ADD, IL_FLOAT_SUB})) ++a;
    });
    return m > a ? m : a;
}

// Compares by pointer identity; a null bag contains nothing, which is how a loop without preloads
// is passed in.
bool inBag(BAG* bag, const void* x)
{
    if (!bag) return false;
    for (int32_t i = 0; i < BAG_Size(bag); ++i)
        if (BAG_At(bag, i) == x) return true;
    return false;
}

// Maps a cycle to its slot 0..II-1 in the kernel, where plain % would give a negative result for a
// negative cycle. With II = 8, -3 gives 5; -8 gives 8 - 0 = 8, which the outer % brings back to 0.
// II must be positive.
int32_t nonNegativeMod(int32_t c, int32_t II) { return c >= 0 ? c % II : (II - ((-c) % II)) % II; }

int32_t mdRows(DAGNode* n)
{
    /* without a model's tables no class has usage rows */
    ILNode* instr = exprOf(n->stmt);
    if (!instr || !MD_HasModelTables()) return 0;
    return MD_GetClassResourceEntries(instr, nullptr, static_cast<int32_t>(n->instrClass >> 32));
}

// The upper 32 bits of instrClass select the class, as in mdRows; the row and resource numbers are
// passed on unchanged.
int32_t mdUse(DAGNode* n, int32_t row, int32_t resource)
{
    return MD_GetClassResourceUse(exprOf(n->stmt), row, resource, static_cast<int32_t>(n->instrClass >> 32));
}

// One unit per resource when there are no tables, so dividing by the result leaves a count
// unchanged.
int32_t mdUnits(int32_t resource) { return MD_HasModelTables() ? MD_GetResourceUsage(resource) : 1; }

const ModuloResourceQuery mdQuery = {mdRows, mdUse, mdUnits};
// Source of all resource data for the two ResMII functions. It is shared by the whole process, so
// a replacement stays in force until it is set again.
const ModuloResourceQuery* query = &mdQuery;

} // namespace

// Null restores the machine description tables. Only the pointer is kept, so the caller's
// structure must outlive its use.
void Modulo_SetResourceQuery(const ModuloResourceQuery* q) { query = q ? q : &mdQuery; }

int32_t Modulo_IsConstLeaf(const ILNode* n) { return n && (IL_Kind(n) == IL_LIL_CONST || IL_Kind(n) == IL_IMMEDIATE); }

// Loads are looked for on the source side of an assignment and stores on the destination side, so
// a statement that copies memory to memory counts as both.
int32_t Modulo_StmtHasLoad(const ILNode* stmt) { return reaches(stmt, IL_LOAD, false); }
int32_t Modulo_StmtHasStore(const ILNode* stmt) { return reaches(stmt, IL_STORE, true); }

int32_t Modulo_CountLoadNodes(DAG* dag)
{
    int32_t n = 0;
    forEachNode(dag, [&](DAGNode* d) { n += Modulo_StmtHasLoad(d->stmt) ? 1 : 0; });
    return n;
}

int32_t Modulo_CountStoreNodes(DAG* dag)
{
    int32_t n = 0;
    forEachNode(dag, [&](DAGNode* d) { n += Modulo_StmtHasStore(d->stmt) ? 1 : 0; });
    return n;
}

// True for an empty graph. The scheduler's loop can stop for several reasons, and this test is
// what tells success from giving up.
int32_t Modulo_AllNodesPlaced(DAG* dag)
{
    bool all = true;
    forEachNode(dag, [&](DAGNode* n) { all = all && (n->flags & DN_PLACED); });
    return all;
}

// A schedule is flat when its placed nodes span fewer than II cycles, so that successive
// iterations do not overlap. With II = 8, cycles 2 to 9 are flat (7 < 8) and cycles 2 to 10 are
// not.
int32_t Modulo_IsFlatSchedule(Schedule* s, int32_t II)
{
    int32_t lo = INT_MAX, hi = INT_MIN;
    ScheduleNodeIterator it;
    Schedule_NodeIterator_Init(&it, s);
    auto take = [&](const DAGNode* m) {
        if (!m || !(m->flags & DN_PLACED)) return;
        if (m->cycle < lo) lo = m->cycle;
        if (m->cycle > hi) hi = m->cycle;
    };
    while (DAGNode* n = Schedule_NodeIterator_Next(&it)) {
        // A '+' entry stands for two joined nodes, and the cycles that matter are those of its
        // members.
        if (n->kind == '+') {
            take(n->member1);
            take(n->member2);
        } else {
            take(n);
        }
    }
    // No placed node was seen, so lo and hi still hold their starting values and hi - lo would
    // overflow.
    if (lo > hi) return II > 1;
    return hi - lo < II;
}

// Tells whether the kernel already has a load (or a store, when loads is 0) within a window of gap
// cycles around cycle. For cycle 5 and gap 4 the window is 3, 4, 5, 6, each wrapped to its slot.
int32_t Modulo_AccessInGap(Schedule* s, int32_t cycle, int32_t gap, int32_t loads)
{
    const int32_t II = s->II;
    if (II <= 0) return 0;
    const int32_t from = cycle - gap / 2;
    // The ends fall on the same slot when gap is 0 or a multiple of II. A single access gets gap
    // II / 1 = II, so it is not restricted by this test.
    if (nonNegativeMod(from, II) == nonNegativeMod(from + gap, II)) return 0;
    for (int32_t c = from; c < from + gap; ++c) {
        ScheduleEntry* e = Schedule_GetCycleEntries(s, nonNegativeMod(c, II));
        for (int32_t i = 0; i < ScheduleEntry_NodeCount(e); ++i) {
            const DAGNode* n = ScheduleEntry_GetNode(e, i);
            if (loads ? Modulo_StmtHasLoad(n->stmt) : Modulo_StmtHasStore(n->stmt)) return 1;
        }
    }
    return 0;
}

// Tests whether the slot of cycle lies in an arc of length slots from start, which must already be
// in 0..II-1. With II = 8, start 6 and length 4 the end is 2, so the arc wraps and holds slots 6,
// 7, 0 and 1.
int32_t Modulo_InSphere(int32_t cycle, int32_t start, int32_t length, int32_t II)
{
    const int32_t slot = nonNegativeMod(cycle, II);
    const int32_t end = nonNegativeMod(start + length, II);
    if (start < end) return start <= slot && slot < end;
    // Also taken when start equals end, which a length of 0 or of II gives; every slot is then
    // accepted.
    return slot < end || slot >= start;
}

int32_t Modulo_LeafRegister(const ILNode* leaf) { return MD_GetRegisterNumberOfLeaf(leaf) & 0x3ff; }
int32_t Modulo_LeafRegisterPart(const ILNode* leaf)
{
    switch (IL_Kind(leaf)) {
    case IL_LIL_CONST:
    case IL_LIL_ID:
    case IL_LIL_TEMP:
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_OPT_REG:
    case IL_REG: return MD_GetRegisterPartOfLeaf(leaf) & 0xf;
    // Leaves of other kinds get part 4, which can never match the part 0 that Modulo_UsesTBit asks
    // for.
    default: return 4;
    }
}

// The T bit is recognised as register 18, part 0, among the node's references. Both numbers must
// match.
int32_t Modulo_UsesTBit(const DAGNode* node)
{
    if (!node->refs) return 0;
    for (int32_t i = 0; i < BAG_Size(node->refs); ++i) {
        const auto* leaf = static_cast<const ILNode*>(BAG_At(node->refs, i));
        if (leaf && Modulo_LeafRegister(leaf) == 18 && Modulo_LeafRegisterPart(leaf) == 0) return 1;
    }
    return 0;
}

// Latest of cycle + stretched latency over the placed predecessors, or 0 if none is placed. The
// product is truncated: latency 3 at a ratio of 1.5 counts as 4.
int32_t Modulo_StretchedEarliestStart(const DAGNode* node)
{
    int32_t best = 0;
    // A separate flag is needed because cycles may be negative, so 0 in best cannot mean that
    // nothing was found.
    bool any = false;
    for (const DAGEdge* e = node->predEdges; e; e = e->next) {
        if (!(e->node->flags & DN_PLACED)) continue;
        int32_t k = static_cast<int32_t>(DAGEdge_Latency(e) * opt_lopt_modulo_schedule_latency_stretch_ratio);
        // Keeps at least one cycle between the two nodes, even for an edge of zero latency or a
        // ratio that truncates to 0.
        if (k == 0) k = 1;
        const int32_t c = e->node->cycle + k;
        if (!any || c > best) best = c;
        any = true;
    }
    return any ? best : 0;
}

int32_t Modulo_HasPlacedSuccessor(const DAGNode* node)
{
    for (const DAGEdge* e = node->succEdges; e; e = e->next)
        if (e->node->flags & DN_PLACED) return 1;
    return 0;
}

int32_t Modulo_HasPlacedPredecessor(const DAGNode* node)
{
    for (const DAGEdge* e = node->predEdges; e; e = e->next)
        if (e->node->flags & DN_PLACED) return 1;
    return 0;
}

// Picks the unplaced, ready neighbour of highest priority, so that a run of related accesses is
// placed back to back. On equal priority the first edge wins. Null sends the caller back to the
// normal ready selection.
DAGNode* Modulo_NextAggregated(DAG*, DAGNode* node, char direction)
{
    DAGNode* best = nullptr;
    for (const DAGEdge* e = direction == 'U' ? node->predEdges : node->succEdges; e; e = e->next) {
        DAGNode* t = e->node;
        /* the kinds field read as a signed 7-bit field */
        if (DAGEdge_Kinds(e) == 0 || (t->flags & DN_PLACED) || !DAGNode_IsReady(t, direction)) continue;
        if (!best || t->priority > best->priority) best = t;
    }
    return best;
}

// Divides the range from MII to maxII into at most the configured number of attempts, rounding up.
// For 10 to 31 with 5 attempts, 21/5 gives step 5 and the values 10, 15, 20, 25, 30. The step is
// at least 1, even when maxII is not above MII, since the search would otherwise never advance.
int32_t Modulo_SearchStep(int32_t MII, int32_t maxII)
{
    const int32_t count = opt_lopt_modulo_schedule_max_retry_count > 0 ? opt_lopt_modulo_schedule_max_retry_count : 1;
    const int32_t d = maxII - MII;
    int32_t step = d / count + (d % count > 0 ? 1 : 0);
    return step < 1 ? 1 : step;
}

// Limits how many placements one attempt may make, counting nodes placed again after being driven
// out. With 20 nodes, ratio 3 and a limit of 50, 60 is cut to 50; a limit of 10 is raised to 20,
// because each node needs at least one placement.
int32_t Modulo_PlaceBudget(int32_t nodes)
{
    int32_t budget = static_cast<int32_t>(nodes * opt_lopt_modulo_schedule_max_node_place_ratio);
    if (budget > opt_lopt_modulo_schedule_max_node_place_count) budget = opt_lopt_modulo_schedule_max_node_place_count;
    return budget < nodes ? nodes : budget;
}

// Resource bound for targets other than PPC: sums the usage rows of all nodes per resource and
// returns the largest A count. B and C are kept for the dump only.
int32_t Modulo_ResMII(DAG* dag)
{
    int32_t A[11] = {}, B[11] = {}, C[11] = {};
    FILE* f = Swpl_Dump();
    const bool stageInfo = opt_lopt_dump_modulo_pipeline_stage_info != 0;
    if (stageInfo) std::fprintf(f, "DAG/STAGE INFO <<\n");
    forEachNode(dag, [&](DAGNode* n) {
        // Virtual prefetch nodes add nothing to the resource counts.
        if (n->flags & DN_VIRTUAL_PREFETCH) return;
        if (stageInfo) DAGNode_Dump(f, n);
        const int32_t rows = query->rows(n);
        for (int32_t r = 1; r <= rows; ++r) {
            if (stageInfo) std::fprintf(f, "\t%2d: ", r - 1);
            for (int32_t k = opt_md_ppc ? 1 : 3; k <= 10; ++k) {
                if (stageInfo && k > (opt_md_ppc ? 1 : 3)) std::fprintf(f, ", ");
                const int32_t use = query->use(n, r, k);
                if (stageInfo) std::fprintf(f, "%d/", k);
                // The upper half is 1 when the row uses the resource, and the lower half says
                // which counters it goes to: 0x10002 adds to B alone, 0x10000 to all three.
                if ((static_cast<uint32_t>(use) >> 16) != 1) {
                    if (stageInfo) std::fprintf(f, "-");
                    continue;
                }
                switch (use & 0xffff) {
                case 0:
                    ++A[k], ++B[k], ++C[k];
                    if (stageInfo) std::fprintf(f, "*");
                    break;
                case 1:
                    ++A[k];
                    if (stageInfo) std::fprintf(f, "A,");
                    break;
                case 2:
                    ++B[k];
                    if (stageInfo) std::fprintf(f, "B");
                    break;
                case 3:
                    ++C[k];
                    if (stageInfo) std::fprintf(f, "C");
                    break;
                default: fail("Unknown status of resource");
                }
            }
            if (stageInfo) std::fprintf(f, "\n");
        }
    });
    if (stageInfo) std::fprintf(f, ">>\n");
    if (opt_lopt_modulo_schedule_use_mpyxxx) {
        const int32_t p = expectedPairs(dag);
        A[4] -= p, B[4] -= p, C[4] -= p;
    }
    int32_t bound = 0;
    for (int32_t k = 0; k <= 10; ++k)
        if (A[k] > bound) bound = A[k];
    if (opt_lopt_dump_modulo_ii) {
        std::fprintf(f, "RES: ");
        for (int32_t k = 0; k <= 10; ++k) std::fprintf(f, "%d[%d/%d/%d]%s", k, A[k], B[k], C[k], k < 10 ? "," : "");
        std::fprintf(f, "\n");
    }
    return bound;
}

// Resource bound for PPC, where a resource may have several units: the uses of each resource are
// divided by its number of units and the largest quotient is returned.
int32_t Modulo_ResMIIByUnits(DAG* dag)
{
    int32_t count[63] = {};
    FILE* f = Swpl_Dump();
    const bool stageInfo = opt_lopt_dump_modulo_pipeline_stage_info != 0;
    if (stageInfo) std::fprintf(f, "DAG/STAGE INFO <<\n");
    forEachNode(dag, [&](DAGNode* n) {
        if (n->flags & DN_VIRTUAL_PREFETCH) return;
        if (stageInfo) DAGNode_Dump(f, n);
        const int32_t rows = query->rows(n);
        for (int32_t r = 0; r < rows; ++r) {
            if (stageInfo) std::fprintf(f, "\t%2d: ", r);
            bool first = true;
            for (int32_t k = 1; k <= 62; ++k) {
                // Resources 56 to 61 take no part in the bound. The loop over the totals below
                // skips the same range, and the two must stay in step.
                if (k >= 56 && k <= 61) continue;
                if (stageInfo) std::fprintf(f, "%s%d/", first ? "" : ", ", k);
                first = false;
                const int32_t use = query->use(n, r, k);
                // Only the code 1 in the lower half counts as a use here, unlike the four codes
                // that Modulo_ResMII accepts.
                const bool used = (static_cast<uint32_t>(use) >> 16) == 1 && (use & 0xffff) == 1;
                if (used) ++count[k];
                if (stageInfo) std::fprintf(f, used ? "A," : "-");
            }
            if (stageInfo) std::fprintf(f, "\n");
        }
    });
    if (stageInfo) std::fprintf(f, ">>\n");
    if (opt_lopt_modulo_schedule_use_mpyxxx) count[4] -= expectedPairs(dag);
    int32_t bound = 0;
    if (opt_lopt_dump_modulo_ii) std::fprintf(f, "RES: ");
    for (int32_t k = 1; k <= 62; ++k) {
        if (k >= 56 && k <= 61) continue;
        const int32_t units = query->units(k);
        // A resource reported with no units is treated as having one, which also avoids dividing
        // by zero.
        const int32_t q = units > 0 ? count[k] / units : count[k];
        if (q > bound) bound = q;
        if (opt_lopt_dump_modulo_ii) std::fprintf(f, "%d[%d/%d=%d]%s", k, count[k], units, q, k < 62 ? "," : "");
    }
    if (opt_lopt_dump_modulo_ii) std::fprintf(f, "\n");
    return bound;
}

// Recurrence bound: a cycle in the graph with total latency 7 that spans 2 iterations needs an II
// of at least 4. The largest such value over all nodes is returned.
int32_t Modulo_RecMII(DAG* dag)
{
    int32_t bound = 0;
    forEachNode(dag, [&](DAGNode* n) {
        int32_t latency = 0, distance = 0;
        DAG_FindRecurrence(dag, n, &latency, &distance);
        // A distance of 0 means there is nothing to divide by, and the node gives no bound.
        if (distance > 0) {
            const int32_t b = ceilDiv(latency, distance);
            if (b > bound) bound = b;
        }
    });
    if (opt_lopt_dump_modulo_ii) std::fprintf(Swpl_Dump(), "REC MII: %d\n", bound);
    return bound;
}

// Upper limit for the search: the span of a plain list schedule. A kernel with an II that long
// would gain nothing over scheduling the body without overlap. The list schedule itself is thrown
// away.
int32_t Modulo_MaxII(DAG* dag, char direction)
{
    if (opt_lopt_dump_modulo_kernel) {
        std::fprintf(Swpl_Dump(), "List SCHEDULE/");
        DAG_Dump(Swpl_Dump(), dag);
    }
    Schedule* list = Schedule_ListSchedule(dag, direction);
    if (!list) fail("ListSchedule failed");
    const int32_t maxII = list->maxCycle - list->minCycle;
    Schedule_Delete(list);
    return maxII;
}

namespace {

// State of one attempt at a fixed II. Modulo_Schedule fills it in, run picks nodes and windows,
// and scan looks for a cycle within a window. All of it is rebuilt for the next II, so nothing
// learned at one II carries over.
struct Attempt {
    DAG* dag;
    int32_t II;
    Schedule* table;
    DAGNodeList* mpy;
    DAGNodeList* xxx;
    BAG* tbits;
    int32_t budget;
    bool loadSpacing, storeSpacing, sphere;
    int32_t loadLength, storeLength, loadStart, storeStart;
    int32_t pairs;
    DAGNode* lastScanPlaced;
    int32_t P, L, S, Q;
    bool pairing;
    BAG* preloads;

    // The table is left out because it outlives the attempt on success; on failure the caller
    // deletes it separately. The pointers are cleared, so a second call does nothing.
    void deleteParts()
    {
        if (mpy) DAGNodeList_Delete(mpy);
        if (xxx) DAGNodeList_Delete(xxx);
        if (tbits) BAG_Delete(tbits);
        mpy = xxx = nullptr;
        tbits = nullptr;
    }

    /* false: the attempt fails at once (stage limit or a second T-bit stage) */
    bool scan(DAGNode* n, int32_t est, int32_t end, DAGNodeList* join, bool* placed)
    {
        FILE* f = Swpl_Dump();
        const bool preload = inBag(preloads, n);
        // A preload is grouped with the stores, not with the loads, in line with the counts L and
        // Q.
        const bool load = !preload && Modulo_StmtHasLoad(n->stmt);
        const bool store = Modulo_StmtHasStore(n->stmt);
        int32_t loadGap, storeGap;
        if (sphere) {
            // Average spacing inside the sphere: 6 slots for 2 loads give a gap of 3. With more
            // accesses than slots no spacing is possible, and -1 turns the gap test off while the
            // sphere test still applies.
            loadGap = L == 0 ? 0 : loadLength < L ? -1 : loadLength / L;
            storeGap = Q == 0 ? 0 : storeLength < Q ? -1 : storeLength / Q;
        } else {
            loadGap = L > 0 && opt_lopt_modulo_schedule_wide_load_distribution ? II / L : 0;
            storeGap = Q > 0 ? II / Q : 0;
        }
        // First cycle that the table accepts but the spacing rules refuse; INT_MIN means none so
        // far.
        int32_t fallback = INT_MIN;
        *placed = false;
        for (int32_t c = est; c < end; ++c) {
            // Rounded up, so with II = 8 cycle 16 is stage 2 and cycle 17 stage 3. Later cycles
            // can only have higher stages, so passing the limit ends the attempt at once instead
            // of skipping this cycle.
            const int32_t stage = c / II + (c % II > 0 ? 1 : 0);
            if (stage > opt_lopt_modulo_schedule_max_stage_count) return false;
            if (Modulo_UsesTBit(n)) {
                for (int32_t i = 0; i < BAG_Size(tbits); ++i)
                    if (static_cast<TBitRefInfo*>(BAG_At(tbits, i))->stage != c / II) return false;
                BAG_Add(tbits, TBitRefInfo_Create(n, c / II));
            }
            if (!Schedule_CanAdd(table, c, n)) continue;
            // The first memory access that fits fixes both spheres for the rest of the attempt.
            // With II = 8, loadLength 5 and a first load at cycle 10, loads own slots 2 to 6 and
            // stores start at (5 + 2) % 8 = 7, covering 7, 0 and 1.
            if (sphere && loadStart == INT_MIN) {
                if (load) {
                    loadStart = nonNegativeMod(c, II);
                    storeStart = (loadLength + nonNegativeMod(c, II)) % II;
                } else if (store || preload) {
                    storeStart = nonNegativeMod(c, II);
                    loadStart = (storeLength + nonNegativeMod(c, II)) % II;
                }
            }
            if (opt_lopt_modulo_schedule_ldst_sphere_separation_trace_level > 0 && (load || store || preload)) {
                std::fprintf(f, "; Sphere: II=%d <<\n", II);
                std::fprintf(f, ";  LD    /%2d: %2d[%2d]/dist=%2d\n", L, loadStart, loadLength, loadGap);
                std::fprintf(f, ";  ST-PLD/%2d: %2d[%2d]/dist=%2d\n", Q, storeStart, storeLength, storeGap);
                std::fprintf(f, "; >>\n");
            }
            bool reject = false;
            if (loadSpacing && load && Modulo_AccessInGap(table, c, loadGap, 1)) reject = true;
            if (!reject && sphere && load &&
                ((loadGap >= 0 && Modulo_AccessInGap(table, c, loadGap, 1)) ||
                 (loadStart != INT_MIN && !Modulo_InSphere(c, loadStart, loadLength, II))))
                reject = true;
            if (!reject && storeSpacing && store && Modulo_AccessInGap(table, c, storeGap, 0)) reject = true;
            if (!reject && sphere && (store || preload) &&
                ((storeGap >= 0 && Modulo_AccessInGap(table, c, storeGap, 0)) ||
                 (storeStart != INT_MIN && !Modulo_InSphere(c, storeStart, storeLength, II))))
                reject = true;
            if (reject) {
                if (fallback == INT_MIN) fallback = c;
                continue;
            }
            if (!Schedule_AddNode(table, c, n)) continue;
            lastScanPlaced = n;
            *placed = true;
            // A pairing candidate that ends up placed on its own is entered in its list in cycle
            // order, where later pairing steps can find it.
            if (join) {
                Modulo_InsertByCycle(join, n, 1);
                Modulo_TraceJoin(n, join, mpy, xxx);
            }
            return true;
        }
        // Spacing is a preference and not a constraint: if no cycle met it, the first one the
        // table accepted is used. Nothing was added to the table since that check, so a refusal
        // now is an internal error.
        if (fallback != INT_MIN) {
            if (!Schedule_AddNode(table, fallback, n)) fail("Can't place load/store");
            lastScanPlaced = n;
            *placed = true;
        }
        // True with *placed still false means the window is used up; run then decides whether to
        // force the node in.
        return true;
    }

    /* true when every node was placed */
    bool run()
    {
        FILE* f = Swpl_Dump();
        DAGNode* next = nullptr;
        const bool driveOut = opt_lopt_modulo_schedule_drive_out_conflicting_nodes != 0;
        for (;;) {
            DAGNode* n = next ? next : DAG_SelectReadyNode(dag, 'D');
            next = nullptr;
            if (!n) break;
            if (driveOut) {
                // Nodes that drive each other out could go on for ever, so the budget is what
                // guarantees an end.
                if (budget <= 0) break;
                --budget;
            }
            const int32_t est = DAGNode_EarliestStart(n);
            // Without a placed successor II cycles are enough, because the table repeats with
            // period II and a later cycle would meet the same slots again.
            int32_t end = Modulo_HasPlacedSuccessor(n) ? DAGNode_LatestStart(n) : est + II;
            if (opt_lopt_modulo_schedule_drive_out_on_latency) {
                // Shortens the window so that a node is forced in early rather than drifting late.
                // With est 4, end 12 and s = 7, only cycles 4 to 6 are tried.
                const int32_t s = Modulo_StretchedEarliestStart(n);
                if (est < s && s < end) {
                    if (opt_lopt_dump_modulo_kernel)
                        std::fprintf(f, "; Last cycle/DN-%02d: %d <- %d\n", n->number, s, end);
                    end = s;
                }
            }
            if (opt_lopt_modulo_schedule_table_trace_level > 1)
                std::fprintf(f, "Try Node-%02d: [%d-%d]\n", n->number, est, end);
            bool placed = false;
            DAGNodeList* join = nullptr;
            // Pairing is tried first. If it does not place the node, join may name the list that
            // scan has to enter it in.
            if (pairing && Modulo_PairStep(dag, table, n, est, 1, II, mpy, xxx, &join, &pairs)) placed = true;
            if (!placed) {
                if (!scan(n, est, end, join, &placed)) return false;
            }
            if (!placed) {
                if (!driveOut) break;
                int32_t c = est;
                // A node that was placed before and driven out moves at least one cycle past its
                // old place; forcing it into the same cycle could repeat the same conflict. With
                // est 4 and previousCycle 6 it goes to 7.
                if (!(n->flags & DN_FRESH) && n->previousCycle >= est) c = n->previousCycle + 1;
                if (!Schedule_ForceAdd(table, c, n)) break;
            }
            if ((opt_lopt_modulo_schedule_load_aggregation && n->kind == 'L') ||
                (opt_lopt_modulo_schedule_store_aggregation && n->kind == 'S'))
                next = Modulo_NextAggregated(dag, n, 'D');
        }
        return Modulo_AllNodesPlaced(dag) != 0;
    }
};

} // namespace

// Returns the kernel, which the caller then owns, or null when no useful one exists. A positive
// retryII continues the search above an II that was tried before.
Schedule* Modulo_Schedule(DAG* dag, BBlock* /*body*/, char direction, int32_t retryII, BAG* preloads)
{
    FILE* f = Swpl_Dump();
    /* see the file comment: 'U' is scheduled as 'D' */
    direction = 'D';
    const int32_t resII = opt_md_ppc ? Modulo_ResMIIByUnits(dag) : Modulo_ResMII(dag);
    const int32_t recII = Modulo_RecMII(dag);
    int32_t MII = recII > resII ? recII : resII;
    const int32_t maxII = Modulo_MaxII(dag, direction);
    const int32_t step = Modulo_SearchStep(MII, maxII);
    // Pairing lowers resource use only, so it is worthwhile only when resources, and not a
    // recurrence, set the minimum.
    const bool pairing = opt_lopt_modulo_schedule_use_mpyxxx && recII < resII;
    const int32_t P = preloads ? BAG_Size(preloads) : 0;
    // Preloads are taken out of the loads here and added to the stores in Q, so each access is
    // counted in one sphere.
    const int32_t L = Modulo_CountLoadNodes(dag) - P;
    const int32_t S = Modulo_CountStoreNodes(dag);
    const int32_t Q = S + P;
    Modulo_Bounds = {resII, recII, maxII};
    if (retryII > 0) {
        // Resumes one step above the earlier II but never below the computed minimum: retryII 12
        // with step 3 starts at 15.
        if (retryII + step >= MII) MII = retryII + step;
        if (MII >= maxII) return nullptr;
    } else {
        Swpl_LoopRecord.MII = MII;
        Swpl_LoopRecord.maxII = maxII;
    }
    // Slots are computed modulo II, so a search must not start at 0.
    if (MII == 0) return nullptr;
    DAG_ComputePriorities(dag, 1, direction);
    if (opt_lopt_dump_modulo_kernel) {
        std::fprintf(f, "MODULO SCHEDULE/");
        DAG_Dump(f, dag);
        std::fprintf(f, "MIN II = %d/MAX II = %d/STEP = %d\n", MII, maxII, step);
    }
    // Has no condition of its own: it ends with a return on success, at maxII, or when a forced
    // search runs out of range.
    for (int32_t II = MII;; II += step) {
        if (!opt_lopt_force_modulo_schedule && II >= maxII) {
            if (opt_lopt_dump_modulo_kernel) std::fprintf(f, "KERNEL CREATION failed.\n");
            return nullptr;
        }
        Attempt a{};
        a.dag = dag;
        a.II = II;
        a.preloads = preloads;
        a.P = P, a.L = L, a.S = S, a.Q = Q;
        a.pairing = pairing;
        a.mpy = DAGNodeList_New();
        a.xxx = DAGNodeList_New();
        a.table = Schedule_Create(direction, 0);
        // Spreading loads out is tried only with fewer than two loads per kernel cycle; the store
        // test below follows the same rule.
        a.loadSpacing = opt_lopt_modulo_schedule_load_distribution && L < 2 * II;
        a.storeSpacing = opt_lopt_modulo_schedule_store_distribution && S < 2 * II;
        a.sphere = opt_lopt_modulo_schedule_ldst_sphere_separation != 0;
        a.loadStart = a.storeStart = INT_MIN;
        if (a.sphere) {
            // Splits the II slots in proportion to the accesses: II = 8 with L = 5 and Q = 3 gives
            // stores 3 slots and loads 5. With no accesses at all, the loads formally get the
            // whole kernel.
            a.storeLength = Q + L ? Q * II / (Q + L) : 0;
            a.loadLength = II - a.storeLength;
            // The sphere branch of scan does its own gap tests, so the plain spacing rules are
            // switched off.
            a.loadSpacing = a.storeSpacing = false;
        }
        a.budget = Modulo_PlaceBudget(dag->nodeCount);
        a.tbits = BAG_Create(20);
        if (opt_lopt_dump_modulo_kernel || opt_lopt_dump_modulo_ii)
            std::fprintf(f, "Try II = %d/NODE=%d/ MAX NODE PLACE = %d\n", II, dag->nodeCount, a.budget);
        if (!a.table) {
            a.deleteParts();
            return nullptr;
        }
        // Placement is recorded in the nodes and not in the table. Marks left from an earlier
        // attempt would make nodes look placed and distort windows and ready selection, so this
        // must come before run.
        DAG_ResetPlacement(dag);
        Schedule_SetII(a.table, II);
        if (!a.run()) {
            if (opt_lopt_dump_modulo_kernel) std::fprintf(f, "KERNEL CREATION failed for II=%d.\n", II);
            a.deleteParts();
            Schedule_Delete(a.table);
            ++Swpl_LoopRecord.failedII;
            ++Swpl_Statistics.retries;
            // A forced search ignores maxII, so the increment made by continue has to be checked
            // for overflow here.
            if (opt_lopt_force_modulo_schedule && II > INT_MAX - step) return nullptr;
            continue;
        }
        SwplStatistics& st = Swpl_Statistics;
        ++st.kernels;
        Swpl_LoopRecord.II = II;
        // From here on the published upper bound is the II achieved; the statistics below still
        // use the local maxII from the list schedule.
        Modulo_Bounds.maxII = II;
        Swpl_LoopRecord.mpyxxx += a.pairs;
        st.mpyxxx += a.pairs;
        Swpl_UpdateMax(st.maxIIMinusMII, II - MII);
        Swpl_UpdateMin(st.minIIMinusMII, II - MII);
        st.sumIIMinusMII += II - MII;
        Swpl_UpdateMax(st.maxMaxIIMinusII, maxII - II);
        Swpl_UpdateMin(st.minMaxIIMinusII, maxII - II);
        st.sumMaxIIMinusII += maxII - II;
        {
            const StretchSetting::Hold in_order(Schedule_InOrderIssue);
            if (opt_lopt_modulo_schedule_adjust_issue_stage) Modulo_AdjustIssueStage(a.table, II);
            // lastScanPlaced is null when scan placed no node, that is, when each was paired or
            // forced in, and the stage pass is then skipped.
            if (opt_lopt_modulo_schedule_eliminate_prime_stage_number && a.lastScanPlaced)
                Modulo_EliminatePrimeStage(a.table, II, dag);
        }
        DAGNodeList_Delete(a.mpy);
        DAGNodeList_Delete(a.xxx);
        if (opt_lopt_dump_modulo_kernel) {
            std::fprintf(f, "KERNEL ");
            Schedule_Dump(f, a.table);
            std::fprintf(f, "KERNEL ");
            Schedule_Print(f, a.table);
        }
        BAG_Delete(a.tbits);
        // Tested after the adjustments above because they may move nodes. A flat kernel overlaps
        // no iterations and so brings no gain, and the caller gets null as for a failed search.
        if (Modulo_IsFlatSchedule(a.table, II)) {
            if (opt_lopt_dump_modulo_kernel) std::fprintf(f, "# Flat Schedule\n");
            Schedule_Delete(a.table);
            return nullptr;
        }
        return a.table;
    }
}
