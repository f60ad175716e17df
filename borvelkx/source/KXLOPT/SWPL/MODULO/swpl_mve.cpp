/*
 * The modulo-variable-expansion driver: from a modulo schedule that fits,
 * the stage count SC (how many II-long stages one iteration spans) and the
 * expansion count EC (how many iterations' copies of the variables the
 * kernel holds: enough that no copy is written again before its last read),
 * then the expansion into prologue, kernel and epilogue, the register check
 * of the kernel and the blocks.  Every way out leaves its outcome in
 * Swpl_LastExpansion for the per-loop driver, which records and counts it.
 */
#include "KXLOPT/SWPL/MODULO/swpl_expand.h"
#include "KXLOPT/SWPL/MODULO/swpl_driver.h"

#include <cstring>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/checked_arith.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_prefetch_marks.h"
#include "KXLOPT/SWPL/MODULO/swpl_pvp.h"
#include "KXLOPT/SWPL/MODULO/swpl_multi_exit.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/SWPL/MODULO/swpl_stats.h"
#include "KXLOPT/SWPL/MODULO/swpl_varinfo.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/KX_dump.h"
#include "Option/kx_option.h"

// Decides whether and how far a scheduled loop is expanded, and runs the expansion.
// Swpl_ModuloExpand derives the stage count from the schedule's cycle range and the expansion
// count from the longest live range, rejects loops that break a limit, then takes either the
// multi-exit route or the one with a single prologue, kernel and epilogue. On both routes the
// register pressure is checked before any block is built. Results pass through outcome, which
// fills this record together with the global statistics and the loop record, so the figures
// describe only the latest loop.
SwplExpandFigures Swpl_LastExpansion = {};

namespace {

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

// Gives null for a null node, for a node that is no reference and for a reference without object
// information.
Object* objectOf(const ILNode* n) { return n && Dflow_IsRefNode(n) && RP(n) ? RP(n)->Object : nullptr; }

// The member pointer chooses which of the node's reference bags is searched, so one loop serves
// uses, definitions and all references. A missing bag counts as empty.
bool refersTo(const DAGNode* n, const Object* o, BAG* DAGNode::*list)
{
    BAG* bag = n->*list;
    for (int32_t i = 0; bag && i < BAG_Size(bag); ++i)
        if (objectOf(static_cast<const ILNode*>(BAG_At(bag, i))) == o) return true;
    return false;
}


// Finds the next count that divides sc evenly: 4 with sc = 6 passes 5 and ends at 6, while 2 stays
// 2. A count of sc or more comes back unchanged. ec must be at least 1, as it is the divisor.
int32_t raiseToDivisorOf(int32_t ec, int32_t sc)
{
    while (ec < sc && sc % ec != 0) ++ec;
    return ec;
}

// 5 with sc = 3 becomes 6. sc must not be zero.
int32_t raiseToMultipleOf(int32_t ec, int32_t sc)
{
    while (ec % sc != 0) ++ec;
    return ec;
}

/* Records how the expansion of the loop ended: its per-loop status, the
 * counters of the statistics and, for a failure, the loop's result. */
int32_t outcome(Loop* loop, int32_t status, int32_t code, int32_t detail, const char* counter)
{
    Swpl_LastExpansion.status = status;
    Swpl_LastExpansion.code = code;
    Swpl_LastExpansion.detail = detail;
    Swpl_LastExpansion.counter = counter;
    SwplStatistics& st = Swpl_Statistics;
    Swpl_LoopRecord.status = status;
    // Success leaves before the counter name is compared, so its callers may pass null; every
    // other status needs a real string.
    if (status == SWPL_STAT_APPLIED) {
        ++st.success;
        return 1;
    }
    ++st.fail;
    // Any name other than EXP and LEN is counted as a register failure.
    if (std::strcmp(counter, "EXP") == 0) ++st.failExp;
    else if (std::strcmp(counter, "LEN") == 0) ++st.failLen;
    else ++st.failReg;
    Swpl_SetLoopResult(loop, code, detail);
    return 0;
}

/* Records the register pressure of the expanded loop.  An expansion within
 * the register limits counts in the statistics and answers true; one beyond
 * them records the loop's REG failure, its result in *result. */
bool registersFit(Loop* loop, int32_t G, int32_t F, int32_t EC, int32_t pvp, int32_t* result)
{
    Swpl_LastExpansion.G = G;
    Swpl_LastExpansion.F = F;
    Swpl_LoopRecord.EC = EC;
    Swpl_LoopRecord.GR = G;
    Swpl_LoopRecord.FR = F;
    const bool gOk = G <= opt_lopt_modulo_schedule_max_greg_num;
    // The second limit is waived when pvp is set and the estimate option is on; G has no such
    // exception.
    const bool fOk = F <= opt_lopt_modulo_schedule_max_freg_num || (pvp && opt_lopt_modulo_schedule_estimate_pvp_reg);
    if (gOk && fOk) {
        // Maxima and sums grow only for expansions that fit, so a rejected loop does not distort
        // them.
        SwplStatistics& st = Swpl_Statistics;
        Swpl_UpdateMax(st.maxExpansions, EC);
        st.sumExpansions += EC;
        Swpl_UpdateMax(st.maxGR, G);
        st.sumGR += G;
        Swpl_UpdateMax(st.maxFR, F);
        st.sumFR += F;
        return true;
    }
    if (opt_lopt_dump_modulo_expand) std::fprintf(Swpl_Dump(), "Modulo Expansion Failed/REG\n");
    *result = !gOk ? outcome(loop, 5, 6, G, "REG") : outcome(loop, 5, 7, F / 2, "REG");
    return false;
}

void cycleRange(Schedule* s, int32_t* first, int32_t* last)
{
    bool any = false;
    ScheduleNodeIterator it;
    Schedule_NodeIterator_Init(&it, s);
    for (DAGNode* n = Schedule_NodeIterator_Next(&it); n; n = Schedule_NodeIterator_Next(&it)) {
        if (!any || n->cycle < *first) *first = n->cycle;
        if (!any || n->cycle > *last) *last = n->cycle;
        any = true;
    }
    // An empty schedule yields the range 0 to 0, one cycle long. That gives one stage for any
    // positive II, and the expansion then ends as a LEN failure.
    if (!any) *first = *last = 0;
}

} // namespace

// The prologue starts SC - 1 iterations and one full kernel starts EC more: SC = 3 and EC = 4 need
// 6.
int32_t Swpl_MinLoopCount(int32_t SC, int32_t EC) { return SC + EC - 1; }

// Rounds the inclusive cycle range up to whole stages. Cycles 0 to 9 with II = 4 are 10 cycles,
// and 13 / 4 gives 3 stages. An II of zero or less yields 0 instead of dividing.
int32_t Swpl_StageCount(int32_t first, int32_t last, int32_t II)
{
    const int32_t length = last - first + 1;
    return II > 0 ? (length + II - 1) / II : 0;
}

// Starts from one copy per stage, or from the longest live range when expansion is to be reduced,
// and then adjusts the count so that it divides SC or is a multiple of it. A reduced count above
// SC is left alone unless prefetching asks for more.
int32_t Swpl_ExpansionCount(int32_t SC, int32_t II, int32_t maxLive, int32_t prefetch)
{
    int32_t EC = SC;
    if (opt_lopt_modulo_schedule_reduce_expansion) {
        // Rounds (maxLive + 1) / II up. With maxLive = 13 and II = 4 this is 17 / 4 = 4, and with
        // SC = 6 the next step raises it to 6, because neither 4 nor 5 divides 6.
        EC = (maxLive + 1 + II - 1) / II;
        if (EC < 1) EC = 1;
        if (EC <= SC) EC = raiseToDivisorOf(EC, SC);
    }
    if (prefetch) {
        const bool marlow = opt_md_machine_model && std::strcmp(opt_md_machine_model, "marlow") == 0;
        // k is 16 for the named model and 4 otherwise, including when no model is set.
        const int32_t k = (marlow ? 128 : 32) / 8;
        if (opt_lopt_reduce_prefetch_expansion) {
            // Here k is only a lower bound, while the other branch makes the count a multiple of
            // it. With SC = 3, a count of 3 and k = 4, this branch goes to 4 and then 6; the other
            // one goes to 12.
            if (EC < k) EC = k;
            EC = SC < EC ? raiseToMultipleOf(EC, SC) : raiseToDivisorOf(EC, SC);
        } else {
            EC = SwplLil_Lcm(EC, k);
            EC = SC < EC ? SwplLil_Lcm(EC, SC) : raiseToDivisorOf(EC, SC);
        }
    }
    return EC;
}

// Takes the span between the earliest and latest node that refer to the variable, both ends
// included: references at cycles 2 and 7 give 6. It ignores the dependence edges, and a variable
// that no node refers to is an internal error.
int32_t Swpl_SimpleLiveCycle(const ILNode* ref, Schedule* s)
{
    const Object* o = objectOf(ref);
    int32_t lo = 0, hi = 0;
    bool found = false;
    ScheduleNodeIterator it;
    Schedule_NodeIterator_Init(&it, s);
    for (DAGNode* n = Schedule_NodeIterator_Next(&it); n; n = Schedule_NodeIterator_Next(&it)) {
        if (!refersTo(n, o, &DAGNode::refs)) continue;
        if (!found || n->cycle < lo) lo = n->cycle;
        if (!found || n->cycle > hi) hi = n->cycle;
        found = true;
    }
    if (!found) fail("illegal cycle");
    return hi - lo + 1;
}

// Follows the dependence edges from the defining node to successors that use the same object and
// keeps the greatest distance in cycles. No such use gives 0.
int32_t Swpl_LiveCycle(const ILNode* ref, DAGNode* node)
{
    const Object* o = objectOf(ref);
    int32_t result = 0;
    for (DAGEdge* list : {node->succEdges, node->succCarried})
        for (DAGEdge* e = list; e; e = e->next) {
            DAGNode* s = e->node;
            const int32_t d = s->cycle - node->cycle;
            if (!refersTo(s, o, &DAGNode::uses)) continue;
            if (d > result) result = d;
            /* a successor that defines it again carries the value on, unless it is the node itself */
            if (s != node && refersTo(s, o, &DAGNode::defs)) {
                // Adds the life of the redefined value: a definition at 2, an update at 5 and a
                // last use at 9 give 3 + 4 = 7. Leaving out the node itself keeps a
                // self-dependence from recursing forever.
                const int32_t further = d + Swpl_LiveCycle(ref, s);
                if (further > result) result = further;
            }
        }
    return result;
}

int32_t Swpl_MaxLive(Schedule* s, VarInfoTable* info, int32_t pvp, PVPRegAllocMap* map)
{
    (void)pvp;
    (void)map; /* no variable lives in slide registers before they are allocated */
    if (opt_lopt_dump_modulo_kernel) VarInfoTable_Dump(Swpl_Dump(), info);
    // The result is at least 1, even when nothing is defined or no value is read later.
    int32_t longest = 1;
    ScheduleNodeIterator it;
    Schedule_NodeIterator_Init(&it, s);
    for (DAGNode* n = Schedule_NodeIterator_Next(&it); n; n = Schedule_NodeIterator_Next(&it)) {
        for (int32_t i = 0; n->defs && i < BAG_Size(n->defs); ++i) {
            const ILNode* ref = static_cast<const ILNode*>(BAG_At(n->defs, i));
            const VarInfoTable* e = VarInfoTable_Find(info, ref);
            // A variable that is both recurrent and commoned does not count toward the longest
            // life; one flag alone does not exempt it.
            if (e && (e->flags & VI_RECURRENT) && (e->flags & VI_COMMONED)) continue;
            const int32_t live = opt_lopt_modulo_schedule_use_simple_variable_live_cycle ? Swpl_SimpleLiveCycle(ref, s)
                                                                                         : Swpl_LiveCycle(ref, n);
            if (opt_lopt_dump_modulo_kernel) {
                std::fprintf(Swpl_Dump(), "Live/");
                LIL_DumpOperation(Swpl_Dump(), ref);
                std::fprintf(Swpl_Dump(), ": %d\n", live);
            }
            if (live > longest) longest = live;
        }
    }
    if (opt_lopt_dump_modulo_kernel) std::fprintf(Swpl_Dump(), "MAX Live: %d\n", longest);
    return longest;
}

int32_t Swpl_DagHasStackAccess(const DAG* dag)
{
    const DAGNode* n = dag->first;
    if (!n) return 0;
    // The node list is circular, so the walk ends on returning to the first node; the empty list
    // was handled above.
    do {
        const ILNode* s = n->stmt;
        // Looks through the statement head and then through an assignment to its source, so a
        // stack load is found whether or not its value is assigned.
        if (s && IL_Kind(s) == IL_LIL_STMT_HEAD) s = IL_Op(s, 1);
        if (s && IL_Kind(s) == IL_LIL_ASSIGN) s = IL_Op(s, 2);
        if (s && (IL_Kind(s) == IL_STACK_LOAD || IL_Kind(s) == IL_STACK_STORE)) return 1;
        n = n->next;
    } while (n != dag->first);
    return 0;
}

int32_t Swpl_ModuloExpand(Schedule* schedule, char direction, DAG* dag, Loop* loop, VarInfoTable* info, int32_t prefetch,
                          int32_t pvp, PVPRegAllocMap* map, BAG* preloads, int32_t preloadLatency,
                          LoadRemovalInfoSet* loadRemoval, SplitDependenceRecord* split)
{
    // Cleared first, so that an early return cannot leave figures of the previous loop behind.
    Swpl_LastExpansion = SwplExpandFigures{};
    const int32_t II = Schedule_GetII(schedule);
    int32_t first = 0, last = 0;
    cycleRange(schedule, &first, &last);
    const int32_t SC = Swpl_StageCount(first, last, II);
    Swpl_LastExpansion.SC = SC;
    // The lifetimes and common bases are settled before Swpl_MaxLive reads the flags in info.
    VarInfoTable_SetLifetimes(schedule, info);
    if (opt_lopt_modulo_schedule_inter_iteration_base_commonning) Swpl_MarkCommonBases(info);

    // Without reduction SC * II is only recorded and dumped; Swpl_ExpansionCount does not use it
    // then.
    const int32_t maxLive = opt_lopt_modulo_schedule_reduce_expansion ? Swpl_MaxLive(schedule, info, pvp, map) : SC * II;
    int32_t EC = Swpl_ExpansionCount(SC, II, maxLive, prefetch);
    Swpl_LastExpansion.maxLive = maxLive;
    Swpl_LastExpansion.EC = EC;
    // The limit is applied to the computed count, before the multiplier and the stack adjustment
    // below enlarge it.
    if (EC > opt_lopt_modulo_schedule_max_expansion_count) return outcome(loop, 3, 5, EC, "EXP");
    if (opt_lopt_modulo_schedule_mpy_value_of_expansion_count > 0) EC *= opt_lopt_modulo_schedule_mpy_value_of_expansion_count;
    // -1 marks an unknown trip count. In that case a count of 6 ends the expansion while 8 goes
    // on.
    const int32_t N = CflowIsLoopLengthConstant(loop) ? loop->PredictedLoopLength : -1;
    /* the remainder of an unknown trip count is made for powers of two only;
     * the loop keeps its code and says why */
    if (N == -1 && !(EC > 0 && IsPowerOfTwo(EC))) return outcome(loop, 3, 5, EC, "EXP");
    const int32_t M0 = opt_lopt_modulo_schedule_min_ii_for_stack_distribution;
    // Multiplies the count until one kernel round lasts at least M0 cycles. With EC = 4, II = 3
    // and M0 = 30 a round is 12 cycles, the factor is 41 / 12 = 3, and 12 copies give 36 cycles.
    if (M0 > 0 && Swpl_DagHasStackAccess(dag) && EC * II < M0) EC *= (M0 + EC * II - 1) / (EC * II);
    const int32_t M = Swpl_MinLoopCount(SC, EC);
    Swpl_LastExpansion.EC = EC;
    Swpl_LastExpansion.minLoopCount = M;
    // With a single stage no iterations overlap, so there is nothing to pipeline. The test comes
    // after M is computed because M is the detail reported.
    if (SC < 2) return outcome(loop, 3, 8, M, "LEN");
    SwplStatistics& st = Swpl_Statistics;
    st.sumStages += SC;
    Swpl_UpdateMax(st.maxStages, SC);
    Swpl_LoopRecord.SC = SC;
    if (opt_lopt_dump_modulo_expand)
        std::fprintf(Swpl_Dump(), "MVE: MIN CYCLE = %d/MAX CYCLE=%d/ II=%d/ SC=%d/ MAX LIVE=%d/ EC=%d/ MIN LC=%d\n", first, last,
                     II, SC, maxLive, EC, M);

    if (loadRemoval) LoadRemoval_FinalizePairs(loadRemoval);
    /* the slide pitch of the blocks: the map's, when it placed objects in slide registers */
    const int32_t pitch = map && PVPRegAllocMap_HasSlideObjects(map) ? PVPRegAllocMap_GetPitch(map) : 0;

    if (opt_lopt_modulo_schedule_multi_exit_modulo_expansion) {
        MultiExitResult m;
        Swpl_BuildPhaseSchedules(loop, dag, schedule, II, SC, EC, info, pvp, map, direction, preloads, split, &m);
        ++st.regAllocs;
        /* the register need of the first phase, as the block construction
         * emits it first */
        int32_t G = 0, F = 0;
        PhaseScheduleInfo* first = m.prologue && Vector_Size(m.prologue) > 0
                                       ? static_cast<PhaseScheduleInfo*>(Vector_At(m.prologue, 0))
                                       : nullptr;
        // Phase 0 of the kernel stands in when there is no first prologue phase.
        if (!first && m.kernel) first = static_cast<PhaseScheduleInfo*>(Vector_At(m.kernel, 0));
        // The pressure has to be measured now, since the block construction deletes each phase's
        // schedule after emitting it.
        if (first) Schedule_RegisterPressure(first->Schedule_, &G, &F);
        int32_t result;
        if (registersFit(loop, G, F, EC, pvp, &result))
            result = Swpl_BuildMultiExitBlocks(loop, &m, SC, EC, II, pitch, preloadLatency, loadRemoval)
                         ? outcome(loop, 1, 1, 0, nullptr)
                         : outcome(loop, 7, 8, EC, "LEN");
        // Runs for success and failure alike. After a register failure the phase schedules are
        // still present and are released here.
        Swpl_DeletePhaseVectors(&m);
        VarRenameTable_Delete(m.rename);
        if (SwplPrefetchInfo* p = SwplPrefetchInfo_Current()) p->mveCount = EC - 1;
        return result;
    }

    ExpandResult x;
    if (!Expand_ModuloSchedule(loop, dag, schedule, II, SC, EC, info, prefetch, pvp, map, direction, preloads, split, &x))
        return outcome(loop, 4, 8, EC, "EXP");
    if (opt_lopt_dump_modulo_expand) {
        std::fprintf(Swpl_Dump(), "PROLOGUE ");
        Schedule_Print(Swpl_Dump(), x.prologue);
        std::fprintf(Swpl_Dump(), "KERNEL ");
        Schedule_Print(Swpl_Dump(), x.kernel);
        std::fprintf(Swpl_Dump(), "EPILOGUE ");
        Schedule_Print(Swpl_Dump(), x.epilogue);
    }
    ++st.regAllocs;
    int32_t G = 0, F = 0;
    // On this route the kernel decides the register need, and it is measured before any block is
    // built.
    Schedule_RegisterPressure(x.kernel, &G, &F);
    int32_t result;
    if (registersFit(loop, G, F, EC, pvp, &result)) {
        if (Swpl_BuildPipelinedBlocks(loop, x.rename, x.prefetches, x.prologue, x.kernel, x.epilogue, SC, EC, x.steps, II, pitch,
                                      preloadLatency, loadRemoval))
            result = outcome(loop, 1, 1, 0, nullptr);
        else
            result = outcome(loop, 7, 8, EC, "LEN");
    }
    // The schedules, the rename table and the prefetch table remain this function's to free,
    // whatever the outcome.
    Schedule_Delete(x.prologue);
    Schedule_Delete(x.kernel);
    Schedule_Delete(x.epilogue);
    VarRenameTable_Delete(x.rename);
    Vpf_DeleteTable(x.prefetches);
    // Looked up again after the blocks are built, and left alone when there is no current prefetch
    // record.
    if (SwplPrefetchInfo* p = SwplPrefetchInfo_Current()) p->mveCount = EC - 1;
    return result;
}
