/*
 * The software-pipelining pass of a LIL scope (ModuloExpansionSWPL): walks
 * the scope's loop tree, hands every innermost loop to the per-loop driver
 * and runs the optional follow-up transformations of the pipelined code.
 * Also the small services the pipeliner's other parts use: the flow
 * updates, the re-analysis of a block, the named dump points and the
 * loop-length repair.
 */
#include "KXLOPT/SWPL/MODULO/swpl_driver.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/COMMON/lopt_state.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_modulo.h"
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"
#include "KXLOPT/SWPL/MODULO/swpl_stats.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_services.h"

#include <cstring>

// Drives pipelining from the scope down to the single loop: ModuloExpansionSWPL picks the
// direction, Swpl_ScheduleScope sets up and releases the shared state, and Swpl_ScheduleLoopTree
// recurses to the innermost loops and handles success or failure of each. The follow-up
// transformations then run in a fixed order, each behind its own option and each after a flow
// update, because the step before it may have changed blocks or statements. The list below is
// shared state of that walk: it is null unless Swpl_ScheduleScope has created it, and it is null
// again when the scope is done.
BAG* Swpl_SwswInitList = nullptr;

namespace {

// Set once and not reset, so the PVP statistics add up over the scopes handled afterwards instead
// of starting anew with each.
bool pvpStatisticsStarted = false;

// Takes a statement head or a bare expression and gives the expression; null stays null.
ILNode* exprOf(ILNode* stmt) { return stmt && IL_Kind(stmt) == IL_LIL_STMT_HEAD ? IL_Op(stmt, 1) : stmt; }

/* The one definition reaching a use, or none (also for more than one). */
ILNode* singleReachingDef(const ILNode* use)
{
    if (!use || !Dflow_IsRefNode(use) || !RP(use)) return nullptr;
    if (RP(use)->Object && RP(use)->Object->Kind == OBJ_DUMMY)
        LogicalError(__FILE__, __LINE__, 1, "ダミー変数には依存はない", nullptr);
    ILNode* found = nullptr;
    for (const Dependence* d = RP(use)->DependenceList; d; d = d->Next) {
        // Seen from a use, the reverse flow edges lead to its definitions; other kinds of edge say
        // nothing about where the value comes from.
        if (Dep_Kind(d) != REVERSE_FLOW_DEPENDENCE) continue;
        if (found) return nullptr;
        found = d->OppositeSide;
    }
    return found;
}

/* The LIL_ASSIGN whose destination is the leaf, or none. */
ILNode* assignOfDestination(ILNode* leaf)
{
    // The operand check matters: a leaf read on the right-hand side also has an assignment above
    // it, but gives null here.
    ILNode* p = leaf ? IL_ParentThroughLinks(leaf) : nullptr;
    return p && IL_Kind(p) == IL_LIL_ASSIGN && IL_Op(p, 1) == leaf ? p : nullptr;
}

bool isConstZero(const ILNode* n) { return n && SwplLil_IsConstLeaf(n) && SwplLil_GetConstValue(n) == 0; }
bool isConstMinusOne(const ILNode* n) { return n && SwplLil_IsConstLeaf(n) && SwplLil_GetConstValue(n) == -1; }

void clearPreloadsIn(ILNode* n)
{
    // Descends only through statement heads, assignment sources and combined elements. A load
    // nested under another operator ends in the default case and keeps its flag.
    if (!n) return;
    switch (IL_Kind(n)) {
    case IL_LIL_STMT_HEAD: clearPreloadsIn(IL_Op(n, 1)); return;
    case IL_LIL_ASSIGN: clearPreloadsIn(IL_Op(n, 2)); return;
    case IL_COMBINE:
        for (ILNode* e = IL_ListFirst(n); e; e = IL_NextElement(e)) clearPreloadsIn(e);
        return;
    // Clears bit 11 of word 3 and keeps the rest: 0x803 becomes 0x003.
    case IL_LOAD: IL_SetWord(n, 3, IL_Word(n, 3) & ~(uintptr_t{1} << 11)); return;
    default: return;
    }
}

void printPvpFailureCount(Loop* loop)
{
    // The call does the conversion itself; its count is kept only if the loop has a prefetch
    // record, but the loads are converted either way.
    const int32_t count = Swpl_ConvertPreloadsToPrefetch(loop);
    if (loop->LowLevelLoopInfo_ && loop->LowLevelLoopInfo_->Prefetch)
        loop->LowLevelLoopInfo_->Prefetch->StreamsToPrefetch = count;
}

} // namespace

void Swpl_UpdateFlow(void) { CflowUpdateScope(57); }

void Swpl_UpdateFlowAndReanalyze(void)
{
    // The control flow comes first, because the objects are then re-analysed over the updated
    // blocks.
    Swpl_UpdateFlow();
    Reanalyze_Registered_Objects();
}

// Registers the objects on the block's reference chain and then the references found in its
// present statements. Nothing is analysed here; that waits for Reanalyze_Registered_Objects, as
// run by Swpl_UpdateFlowAndReanalyze.
void Swpl_RegisterBlockForReanalysis(BBlock* block)
{
    for (auto* rb = block->Ext ? static_cast<RefBlock*>(block->Ext->RefBlockChain) : nullptr; rb; rb = rb->NextRefBlockInBB)
        if (rb->Object) RegisterObjectToReanalyze(rb->Object);
    for (ILNode* s : IL_Stmts(block)) Register_RefPoints_Of_Tree(s);
}

void Swpl_DumpFileName(char* out, int32_t size, const char* point, const char* function, uint32_t scope)
{
    char name[1025];
    std::strncpy(name, function ? function : "", 1024);
    // strncpy leaves no terminator when the name has 1024 characters or more, so the last byte is
    // set by hand.
    name[1024] = '\0';
    /* a function name never names a folder of the dump file */
    for (char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') *p = '_';
    // Point "LOPT_AfterBBMerge", function "a::b" and scope 3 give "LOPT_AfterBBMerge_a__b_3". A
    // longer result is cut to size.
    std::snprintf(out, static_cast<size_t>(size), "%s_%s_%u", point, name, scope);
}

void Swpl_DumpPoint(const char* name)
{
    // Without a function list every function is dumped; with one, only those named in it.
    if (opt_lopt_dump_functions && !LOPT_IsNameInOptionList(current_function_name, opt_lopt_dump_functions)) return;
    char file[1200];
    Swpl_DumpFileName(file, sizeof file, name, current_function_name,
                      static_cast<uint32_t>(current_scope ? current_scope->ScopeNumber : 0));
    // Opened for writing from the start, so a second dump of the same point, function and scope
    // replaces the first.
    FILE* f = std::fopen(file, "w");
    if (!f) {
        char text[300];
        std::snprintf(text, sizeof text, "%s_xxxがOPENできない。", name);
        LogicalError(__FILE__, __LINE__, 1, text, nullptr);
    }
    if (opt_md_ppc) LIL_DumpFunction(f, current_function);
    else raDumpLilFunction(f, current_function);
    std::fclose(f);
}

void Swpl_ClearPreloadFlags(Loop* loop)
{
    for (BBlockListNode* c = loop->BBlockList; c; c = c->next)
        for (ILNode* s : IL_Stmts(c->block)) clearPreloadsIn(s);
}

/* An INT_COMP that tests one variable with itself, the zero test of TST. */
static bool isSelfTest(ILNode* comp)
{
    if (Lil_GetField(comp, LF_IntCompType) != COND_TST) return false;
    ILNode* x = IL_Op(comp, 1);
    ILNode* y = IL_Op(comp, 2);
    return x && y && SwplLil_IsVariableLeaf(x) && SwplLil_IsVariableLeaf(y) && Get_Object_Of_Node(x) &&
           Get_Object_Of_Node(x) == Get_Object_Of_Node(y);
}

// Finds the trip count by walking backwards from the closing branch: condition, comparison with
// zero, decrement by one, and the counter's single definition outside the loop. With n = 8 before
// the loop and n = n - 1, t = (n == 0), branch on t inside it, the length becomes 8. Each mismatch
// returns before the first write, so a loop of another shape keeps its old length data.
void Swpl_RepairLoopLength(Loop* loop)
{
    if (!loop->BBlockList || loop->BBlockList->next) return;
    BBlock* body = loop->BBlockList->block;
    ILNode* last = BBlock_GetEndStmt(body, 0);
    ILNode* cond = exprOf(last ? IL_GetStmtHead(last) : nullptr);
    if (!cond || IL_Kind(cond) != IL_CONDITIONAL) return;
    // A conditional with an assignment as its third operand guards that assignment and does not
    // close the loop.
    if (IL_Op(cond, 3) && IL_Kind(IL_Op(cond, 3)) == IL_LIL_ASSIGN) return;
    ILNode* def = singleReachingDef(IL_Op(cond, 1));
    ILNode* a = assignOfDestination(def);
    if (!a || !IL_Op(a, 2) || IL_Kind(IL_Op(a, 2)) != IL_INT_COMP) return;
    ILNode* x = IL_Op(IL_Op(a, 2), 1);
    ILNode* y = IL_Op(IL_Op(a, 2), 2);
    ILNode* var = SwplLil_IsVariableLeaf(x) && isConstZero(y) ? x : SwplLil_IsVariableLeaf(y) && isConstZero(x) ? y : nullptr;
    /* KX tests a counter against zero by testing it with itself (TST Rn,Rn,
     * DT Rn once the decrement is combined): T is set when it is zero */
    if (!var && isSelfTest(IL_Op(a, 2))) var = x;
    if (!var) return;
    // The tested variable must itself be the result of the decrement. Since the test sees the
    // value after the step, a counter entering with n reaches zero on trip n.
    ILNode* upd = assignOfDestination(singleReachingDef(var));
    if (!upd || !IL_Op(upd, 2) || IL_Kind(IL_Op(upd, 2)) != IL_INT_ADD) return;
    ILNode* p = IL_Op(IL_Op(upd, 2), 1);
    ILNode* q = IL_Op(IL_Op(upd, 2), 2);
    // Either operand order is accepted, but only a step of -1: with another step the entry value
    // would not be the number of trips.
    ILNode* counter = SwplLil_IsVariableLeaf(p) && isConstMinusOne(q) ? p
                      : SwplLil_IsVariableLeaf(q) && isConstMinusOne(p) ? q
                                                                         : nullptr;
    if (!counter || !Dflow_IsRefNode(counter) || !RP(counter)) return;
    ILNode* entry = nullptr;
    for (const Dependence* d = RP(counter)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != REVERSE_FLOW_DEPENDENCE) continue;
        ILNode* o = d->OppositeSide;
        // The counter's own statement reaches it again around the loop; this is the decrement of
        // the previous trip and is expected.
        if (CflowIsSameStmt(o, counter)) continue;
        // Another definition in the body makes the count unpredictable, and a second one from
        // outside leaves the entry value ambiguous; both give up.
        if (IL_GetBBlockOfNode(o) == body) return;
        if (entry) return;
        entry = o;
    }
    if (!entry) return;
    ILNode* value = entry;
    // Looks through one constant load or copy to the value behind it. For other sources the
    // defined variable itself stands for the length.
    if (ILNode* ea = assignOfDestination(entry)) {
        ILNode* src = IL_Op(ea, 2);
        if (src && (IL_Kind(src) == IL_LOAD_CONSTANT || IL_Kind(src) == IL_INT_COPY)) value = IL_Op(src, 1);
    }
    const int32_t code = static_cast<int32_t>(Lil_GetField(cond, LF_CompCondition));
    if (code != 4 && code != 6) return;
    if (value && SwplLil_IsConstLeaf(value)) {
        loop->PredictedLoopLength = static_cast<int32_t>(SwplLil_GetConstValue(value));
        loop->LoopLengthObject = nullptr;
        loop->LoopFlags |= LOOP_IS_LOOP_LENGTH_CONSTANT | LOOP_IS_LOOP_LENGTH_FIXED_AT_ENTRY;
    } else if (value && SwplLil_IsVariableLeaf(value) && Get_Object_Of_Node(value)) {
        // The length is known only at run time: the object holds it, the prediction is zeroed, and
        // a constant flag left from earlier must go.
        loop->PredictedLoopLength = 0;
        loop->LoopLengthObject = Get_Object_Of_Node(value);
        loop->LoopFlags = (loop->LoopFlags & ~LOOP_IS_LOOP_LENGTH_CONSTANT) | LOOP_IS_LOOP_LENGTH_FIXED_AT_ENTRY;
    }
}

// Recurses into the children of an outer loop and pipelines only innermost ones. Dummy loops and
// loops that cannot be optimized return before the count, so they do not appear in the statistics.
void Swpl_ScheduleLoopTree(Loop* loop, int32_t usePrefetch, char direction)
{
    if (!CflowIsInnerMostLoop(loop)) {
        for (Loop* c = loop->FirstChildLoop; c;) {
            // Read before the call, so that the walk does not depend on what scheduling leaves in
            // the child's links.
            Loop* next = c->NextLoop;
            Swpl_ScheduleLoopTree(c, usePrefetch, direction);
            c = next;
        }
        return;
    }
    if (CflowIsDummyLoop(loop) || CflowContainsNonoptimizableLoop(loop)) return;
    SwplStatistics& st = Swpl_Statistics;
    ++st.loops;
    // With the respect option on, a loop must also be marked for pipelining; with it off, only
    // suppression excludes it. A loop turned down here counts in loops as well as in the two
    // not-applicable totals.
    if (Hopt_IsLoopOptSuppressed(loop) || (opt_lopt_modulo_schedule_respect_hopt_flag && !Hopt_IsSWPLAssumed(loop))) {
        ++st.naExp;
        ++st.notApplicable;
        Swpl_LoopRecord.status = SWPL_STAT_UNAPPLICABLE;
        return;
    }
    FILE* f = Swpl_Dump();
    if (opt_lopt_dump_modulo_memory_info) {
        std::fprintf(f, "Before Schedule/");
        SwplMem_Dump();
    }
    // Must precede the driver call, which is to see the repaired length.
    if (opt_lopt_modulo_schedule_repair_loop_length) Swpl_RepairLoopLength(loop);
    const int32_t result = Swpl_PipelineLoop(loop, usePrefetch, direction);
    if (opt_lopt_dump_modulo_memory_info) {
        std::fprintf(f, "After Schedule/");
        SwplMem_Dump();
    }
    if (result) {
        if (opt_lopt_reanalyze_flow_in_modulo_schedule) Swpl_UpdateFlowAndReanalyze();
        return;
    }
    // Reached only when the driver returned zero. The loop then stays unpipelined, so preload
    // marks on its loads are withdrawn and, if asked for, turned into prefetches.
    if (opt_lopt_modulo_schedule_use_preload) Swpl_ClearPreloadFlags(loop);
    if (opt_lopt_modulo_schedule_preload_to_prefetch_when_failed) printPvpFailureCount(loop);
}

void Swpl_ScheduleScope(Loop* root, int32_t usePrefetch, char direction)
{
    FILE* f = Swpl_Dump();
    if (opt_lopt_dump_modulo_schedule) raDumpLilFunction(f, current_function);
    if (opt_lopt_reanalyze_flow_before_modulo_schedule) {
        Register_All_Objects_To_Reanalyze();
        Swpl_UpdateFlowAndReanalyze();
    }
    if (opt_lopt_modulo_schedule_dump_pvp_statistics && !pvpStatisticsStarted) {
        PVPAlloc_InitStatistics();
        pvpStatisticsStarted = true;
    }
    Swpl_SwswInitList = nullptr;
    // Both options are needed. Without the list the whole move step after the walk is skipped.
    if (opt_lopt_modulo_schedule_move_swsw_init && opt_lopt_modulo_schedule_use_preload)
        Swpl_SwswInitList = BAG_Create(20);
    if (root) Swpl_ScheduleLoopTree(root, usePrefetch, direction);
    if (Swpl_SwswInitList) {
        // The walk may have changed the blocks, so the flow is updated before the collected
        // initialisations are moved.
        Swpl_UpdateFlow();
        Swpl_MoveSwswInits(root, Swpl_SwswInitList);
        BAG_Delete(Swpl_SwswInitList);
        // Cleared with the deletion, because the pointer is global and would otherwise dangle
        // until the next scope.
        Swpl_SwswInitList = nullptr;
    }
    SwplMem_ReleaseAll();
    if (opt_lopt_dump_modulo_schedule) {
        // The dump option therefore also refreshes the flow and object information, not just the
        // listing.
        Swpl_UpdateFlowAndReanalyze();
        raDumpLilFunction(f, current_function);
    }
    if (opt_lopt_dump_modulo_statistics) Swpl_PrintStatistics(f);
    if (opt_lopt_modulo_schedule_dump_pvp_statistics) PVPAlloc_DumpStatistics(f);
}

void ModuloExpansionSWPL(void)
{
    // This letter travels unchanged through the whole tree walk to the driver; Expand_Ranges tells
    // the directions apart by comparing with 'D'.
    const char direction = opt_lopt_modulo_schedule_bottomup ? 'U' : 'D';
    if (opt_lopt_modulo_schedule_unify_consts_before) CommonLoadconstant();
    Swpl_ScheduleScope(CflowRootLoop(), opt_lopt_use_prefetch, direction);
    if (opt_lopt_prefetch) {
        Swpl_UpdateFlow();
        SwplPrefetchInfo_Apply();
    }
    if (opt_lopt_modulo_schedule_move_invariant_if) {
        // Moving invariant conditions gets re-analysed objects too, where the other follow-up
        // steps get only the flow update.
        Swpl_UpdateFlowAndReanalyze();
        if (opt_lopt_inner_dump) Swpl_DumpPoint("LOPT_BeforeMoveInvIF");
        Swpl_MoveInvariantIFs();
        if (opt_lopt_inner_dump) {
            Swpl_UpdateFlow();
            Swpl_DumpPoint("LOPT_AfterMoveInvIF");
        }
    }
    if (opt_lopt_modulo_schedule_peeling_for_nested_loops) {
        Swpl_UpdateFlow();
        Swpl_PeelNestedLoops();
    }
    if (opt_lopt_modulo_schedule_perform_bblock_merge) {
        Swpl_UpdateFlow();
        Swpl_MergeBlocks();
        // After the merge the flow is updated only for the dump, so with dumps off it is not
        // refreshed before returning.
        if (opt_lopt_inner_dump) {
            Swpl_UpdateFlow();
            Swpl_DumpPoint("LOPT_AfterBBMerge");
        }
    }
}
