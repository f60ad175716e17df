/*
 * The per-loop pipelining driver: decides whether an innermost loop can be
 * pipelined at all, builds the DAG of its body in attempts, prepares it,
 * schedules it and hands the schedule to the modulo variable expansion.  A
 * loop that cannot be pipelined keeps its code and gets an outcome code in
 * its diagnosis record, the counters and a per-loop status.
 */
#include "KXLOPT/SWPL/MODULO/swpl_driver.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_modulo.h"
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/SWPL/MODULO/swpl_stats.h"
#include "KXLOPT/SWPL/MODULO/swpl_varinfo.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_services.h"

#include <csetjmp>

namespace {

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

// Null passes straight through, so closingCompare can hand over the result of IL_PrevElement
// without testing it first.
ILNode* exprOf(ILNode* stmt) { return stmt && IL_Kind(stmt) == IL_LIL_STMT_HEAD ? IL_Op(stmt, 1) : stmt; }

/* The applicability walk leaves by a jump carrying the failing node; the
 * code to record waits beside the buffer. */
std::jmp_buf bodyCheckExit;
// checkStmt returns this value, and its caller reads 0 as "statement passed", so a code handed to
// leaveBodyCheck must not be 0. The buffer and the code are shared by the whole file, so only one
// walk can be in progress at a time.
int32_t bodyCheckCode = 0;
ILNode* bodyCheckNode = nullptr;

// May be called only while checkStmt is still on the stack, since that frame holds the jump
// target. The jump runs no destructors, so nothing between checkStmt and this call may own a
// resource that needs one.
[[noreturn]] void leaveBodyCheck(ILNode* node, int32_t code)
{
    bodyCheckNode = node;
    bodyCheckCode = code;
    std::longjmp(bodyCheckExit, 1);
}

bool fixedType(const ILNode* n)
{
    const int32_t k = Lil_TypeKind(n);
    return k == ATTR_KIND_FIXED || k == ATTR_KIND_ACCUM;
}

// A leaf without a reference point is not a use. checkNode therefore treats it as a definition,
// the stricter of the two cases.
bool isUse(const ILNode* leaf) { return RP(leaf) && RP_Kind(RP(leaf)) == REF_USE; }

/* The compare that closes the block: the LIL_ASSIGN of an INT_COMP just before its CONDITIONAL. */
ILNode* closingCompare(BBlock* block, ILNode** conditional)
{
    ILNode* last = BBlock_GetEndStmt(block, 0);
    *conditional = nullptr;
    if (!last) return nullptr;
    last = IL_GetStmtHead(last);
    ILNode* c = exprOf(last);
    if (!c || IL_Kind(c) != IL_CONDITIONAL) return nullptr;
    *conditional = last;
    // The conditional is already reported at this point, so a null result can still come with a
    // non-null *conditional. Callers that need both have to test the result itself.
    ILNode* before = IL_PrevElement(last);
    ILNode* a = exprOf(before);
    if (!a || IL_Kind(a) != IL_LIL_ASSIGN || !IL_Op(a, 2) || IL_Kind(IL_Op(a, 2)) != IL_INT_COMP) return nullptr;
    return before;
}

// Returning accepts the node; rejecting it jumps back to checkStmt. Kinds without a case of their
// own are accepted.
void checkNode(ILNode* n, BBlock* block)
{
    switch (IL_Kind(n)) {
    case IL_LIL_CONST:
        if (fixedType(n)) leaveBodyCheck(n, SWPL_RESULT_REGISTER_DEF);
        return;
    case IL_LIL_ID:
    case IL_LIL_TEMP:
        if (fixedType(n) || MD_GetRegisterNumberOfLeaf(n) != 0) leaveBodyCheck(n, SWPL_RESULT_REGISTER_DEF);
        return;
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP: {
        if (fixedType(n)) leaveBodyCheck(n, SWPL_RESULT_REGISTER_DEF);
        // An optimised leaf that is bound to a register may be read freely. Only a definition goes
        // on to the tests below, whereas the plain LIL_ID and LIL_TEMP leaves above are refused
        // for reads as well.
        if (MD_GetRegisterNumberOfLeaf(n) == 0 || isUse(n)) return;
        const bool tbit = Modulo_LeafRegister(n) == 18 && Modulo_LeafRegisterPart(n) == 0;
        if (!tbit) leaveBodyCheck(n, SWPL_RESULT_REGISTER_DEF);
        ILNode* conditional = nullptr;
        ILNode* compare = closingCompare(block, &conditional);
        // The one register definition allowed belongs to the compare that closes the block or to
        // its conditional. Any other definition is refused, and the case needs no break after that
        // because leaveBodyCheck does not return.
        if (compare && (CflowIsSameStmt(n, IL_Op(compare, 1)) || CflowIsSameStmt(n, conditional))) return;
        leaveBodyCheck(n, SWPL_RESULT_REGISTER_DEF);
    }
    case IL_REG:
        if (fixedType(n) || ((IL_Header(n) >> 10) & 0x3ff)) leaveBodyCheck(n, SWPL_RESULT_REGISTER_DEF);
        return;
    case IL_OPT_REG:
        if (fixedType(n) || !isUse(n)) leaveBodyCheck(n, SWPL_RESULT_REGISTER_DEF);
        return;
    case IL_ENTRY_INFO:
    case IL_LIL_ASSIGNED_GOTO:
    case IL_LIL_RETURN:
    case IL_BRANCH_TABLE:
    case IL_MACHINE_CALL:
    case IL_MULTIPLE:
    case IL_MACHINE_CODE:
    case IL_MEM_DIRECT:
    case IL_LIL_MAC:
    case IL_SYS_CODE:
    case IL_LIL_DSP:
    // All these kinds share one result code, so the diagnosis of a loop refused for a return or a
    // branch table reads the same as that of one refused for a machine call.
    case IL_LIL_MEM: leaveBodyCheck(n, SWPL_RESULT_CALL);
    default: return;
    }
}

// Swpl_IsApplicableBody asks with 0x40 for nodes that define the carry and with 0x80 for nodes
// that use it.
bool carryNode(const ILNode* n, uint32_t bit)
{
    if (Lil_IsCarryKind(IL_Kind(n))) return (static_cast<uint32_t>(IL_Word32(n, 3)) & bit) != 0;
    /* a right shift sets the carry when asked; it never reads it */
    return bit == 0x40u && IL_Kind(n) == IL_RIGHT_SHIFT && (static_cast<uint32_t>(IL_Word32(n, 3)) & 0x2u);
}

/* 0, or the code of the first node of the statement that fails the check */
int32_t checkStmt(ILNode* stmt, BBlock* body)
{
    // setjmp yields 0 on the direct call, which starts the walk, and 1 when leaveBodyCheck jumps
    // back. The walk is then abandoned at the first failing node.
    if (setjmp(bodyCheckExit)) return bodyCheckCode;
    IL_VisitPreOrder(stmt, [body](ILNode* n) { checkNode(n, body); });
    return 0;
}

// Raises the specific reason and the overall total together so that the two stay in step. It
// stores no result code in the loop; callers that have one call Swpl_SetLoopResult as well.
void countNotApplicable(int32_t& reason)
{
    ++reason;
    ++Swpl_Statistics.notApplicable;
    Swpl_LoopRecord.status = SWPL_STAT_UNAPPLICABLE;
}

// The conversion itself is done by the caller while it evaluates the count argument. A loop
// without a prefetch record therefore still has its preloads converted, and only the count is
// dropped.
void recordConversion(Loop* loop, int32_t count)
{
    if (loop->LowLevelLoopInfo_ && loop->LowLevelLoopInfo_->Prefetch)
        loop->LowLevelLoopInfo_->Prefetch->StreamsToPrefetch = count;
}

bool inRange(const char* list)
{
    // The option lists select loops by the running count in the statistics, not by a block or loop
    // number.
    return Swpl_IsInRangeList(Swpl_Statistics.loops, list) != 0;
}

} // namespace

void Swpl_StorePvResult(Loop* loop, int32_t code)
{
    // The range test relies on the order of the result codes: SWPL_RESULT_PIPELINED has to stay
    // the lowest and SWPL_RESULT_NO_VARIABLE_INFO the highest. A code outside the range leaves the
    // earlier result of the loop untouched.
    if (!loop || code < SWPL_RESULT_PIPELINED || code > SWPL_RESULT_NO_VARIABLE_INFO)
        return;
    const bool pipelined = code == SWPL_RESULT_PIPELINED || code == SWPL_RESULT_MULTI_EXIT;
    loop->PvResult = pipelined ? LOOP_PV_VECTORIZED : LOOP_PV_NOT_VECTORIZED;
    loop->PvReason = code;
}

// The loop must not be null here, although Swpl_StorePvResult tolerates it. A loop without a
// low-level record gets only the two PV fields.
void Swpl_SetLoopResult(Loop* loop, int32_t code, int32_t detail)
{
    Swpl_StorePvResult(loop, code);
    if (!loop->LowLevelLoopInfo_ || !loop->LowLevelLoopInfo_->Swpl) return;
    auto* r = loop->LowLevelLoopInfo_->Swpl;
    r->SwplStatus = code;
    // Swpl_PipelineLoop clears these bounds before it screens a loop, so a loop refused ahead of
    // scheduling shows zeros rather than the intervals of the loop before it.
    r->ResourceII = Modulo_Bounds.resourceII;
    r->RecurrenceII = Modulo_Bounds.recurrenceII;
    r->PredictedII = Modulo_Bounds.maxII;
    // The meaning of detail depends on the code: an expansion count, a number of registers or a
    // minimum loop length. For the other codes it is ignored.
    switch (code) {
    case SWPL_RESULT_TOO_MANY_EXPANSIONS: r->ModuloVariableExpansions = detail; break;
    case SWPL_RESULT_GREG_SHORT: r->IntRegsNeeded = detail; break;
    case SWPL_RESULT_FREG_SHORT: r->FloatRegsNeeded = detail; break;
    case SWPL_RESULT_TOO_SHORT: r->MinLoopLength = detail; break;
    default: break;
    }
    // Starting from zeros means that a loop without a body block overwrites the old counts with 0.
    int32_t census[12] = {};
    if (loop->BBlockList && loop->BBlockList->block) Swpl_CountBodyStatements(loop->BBlockList->block, census);
    // The order of these pointers must match the index order in which Swpl_CountBodyStatements
    // fills the census. Moving one entry stores counts under the wrong name.
    int32_t* words[12] = {&r->LdSt0,   &r->LdSt1,        &r->LdSt2,       &r->LdSt3,        &r->AddSubCount, &r->MulCount,
                          &r->MulAddCount, &r->DivSqrtCount, &r->MiscFopCount, &r->BranchCount, &r->OtherCount,
                          &r->BytesMoved};
    for (int32_t i = 0; i < 12; ++i) *words[i] = census[i];
}

// Takes single numbers and ranges separated by ":". With "3:7-9" and n = 8, the 3 fails to match
// at the colon, "-" saves 7 as the start, and the end of the text compares 7 <= 8 <= 9 and returns
// 1. A match returns at once, so errors later in the list go unreported. A null list matches
// nothing, while an empty one is an error.
int32_t Swpl_IsInRangeList(int32_t n, const char* list)
{
    if (!list) return 0;
    const char* p = list;
    if (!(*p >= '0' && *p <= '9')) fail("unexpected character");
    bool haveStart = false;
    int64_t start = 0, number = 0;
    for (;; ++p) {
        const char ch = *p;
        if (ch >= '0' && ch <= '9') {
            /* a number too long for any loop ordinal is not a number of this list */
            if (number > 100000000) fail("unexpected character");
            // The test above runs before the multiplication, so the largest value that can arise
            // is 100000000 * 10 + 9, well within 64 bits.
            number = number * 10 + (ch - '0');
        } else if (ch == '-') {
            // A second dash within one item, as in "1-2-3", is refused.
            if (haveStart) fail("unexpected character");
            start = number;
            haveStart = true;
            number = 0;
        } else if (ch == ':' || ch == '\0') {
            if (haveStart) {
                // A range must rise strictly: "5-5" is an error, and a single loop is written as
                // "5".
                if (start >= number) fail("Illegal range of region");
                if (start <= n && n <= number) return 1;
            } else if (number == n) {
                return 1;
            }
            if (ch == '\0') return 0;
            /* an item needs a digit to begin it */
            if (!(p[1] >= '0' && p[1] <= '9')) fail("unexpected character");
            haveStart = false;
            number = 0;
        } else {
            fail("unexpected character");
        }
        // An open range such as "3-" stops here, because the character after the dash is the end
        // of the text.
        if (ch == '-' && !(p[1] >= '0' && p[1] <= '9')) fail("unexpected character");
    }
}

int32_t Swpl_LoopUsesFloat8(BBlock* block)
{
    for (auto* rb = block->Ext ? static_cast<RefBlock*>(block->Ext->RefBlockChain) : nullptr; rb; rb = rb->NextRefBlockInBB) {
        // With its reference points omitted, a block cannot show whether it uses such a value, so
        // this is a logical error and not an answer of 0.
        if (RB_Is(rb, RBF_RefPointIsOmitted)) fail("参照テーブルが省略されている");
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const uint32_t h = IL_Header(r);
            if (h & (0x80000u | (1u << 21))) continue;
            if (MD_GetValueAttrCode(r) == ATTR_FLOAT_8) return 1;
            if (r == rb->LastRefPoint) break;
        }
    }
    return 0;
}

// The checks run in order and the first one that fails decides both the counter and the result
// code. Swpl_LoopRecord.loop must already be set, because the body check at the end takes the loop
// from there.
int32_t Swpl_IsApplicableLoop(Loop* loop)
{
    SwplStatistics& st = Swpl_Statistics;
    const ExtendedLoopHopt* h = Hopt_ExtendedLoop(loop);
    auto notApplicable = [&](int32_t& reason, int32_t code) {
        countNotApplicable(reason);
        Swpl_SetLoopResult(loop, code, 0);
        return 0;
    };
    if (loop->NumOfBackEdge != 1 || (h && h->LoopNestRestructured)) return notApplicable(st.naLoop, SWPL_RESULT_TOO_COMPLEX);
    // Any one of the three is enough: a length fixed at entry, a constant length, or an object
    // that holds the length.
    if (!CflowIsLoopLengthFixedAtEntry(loop) && !CflowIsLoopLengthConstant(loop) && !loop->LoopLengthObject)
        return notApplicable(st.naBct, SWPL_RESULT_NO_TRIP_COUNT);
    if (!CflowIsInnerMostLoop(loop)) return notApplicable(st.naBct, SWPL_RESULT_NO_TRIP_COUNT);
    // The body must be exactly one block. The code after this point, here and in
    // Swpl_PipelineLoop, uses the first list entry as the entire loop.
    if (!loop->BBlockList || loop->BBlockList->next) return notApplicable(st.naIf, SWPL_RESULT_BRANCH);
    BBlock* body = loop->BBlockList->block;
    if (opt_md_ppc) {
        ILNode* conditional = nullptr;
        ILNode* compare = closingCompare(body, &conditional);
        const ILNode* c = exprOf(conditional);
        // The branch has to test the same object that the compare just before it sets; otherwise
        // the pair does not control the loop in the expected form.
        if (!compare || !c || Get_Object_Of_Node(IL_Op(exprOf(compare), 1)) != Get_Object_Of_Node(IL_Op(c, 1)))
            return notApplicable(st.naBct, SWPL_RESULT_NO_TRIP_COUNT);
    }
    return Swpl_IsApplicableBody(body);
}

int32_t Swpl_IsApplicableBody(BBlock* body)
{
    SwplStatistics& st = Swpl_Statistics;
    // The loop may be null here. The body is then screened and counted as usual, but no result
    // code is stored.
    Loop* loop = Swpl_LoopRecord.loop;
    // A target list admits only the loops it names, and an ignore list removes the ones it names,
    // even when they are also targets. Such a loop is counted but gets no result code.
    if ((opt_lopt_modulo_schedule_target_loops && !inRange(opt_lopt_modulo_schedule_target_loops)) ||
        (opt_lopt_modulo_schedule_ignore_loops && inRange(opt_lopt_modulo_schedule_ignore_loops))) {
        countNotApplicable(st.naExp);
        return 0;
    }
    int32_t definers = 0, users = 0;
    for (ILNode* stmt : IL_Stmts(body)) {
        if (const int32_t code = checkStmt(stmt, body)) {
            countNotApplicable(st.naInst);
            if (loop) Swpl_SetLoopResult(loop, code, 0);
            return 0;
        }
        if (IL_AnyNode(stmt, [](const ILNode* n) { return carryNode(n, 0x40u); })) ++definers;
        if (IL_AnyNode(stmt, [](const ILNode* n) { return carryNode(n, 0x80u); })) ++users;
        // Testing after each statement with running counts catches a definer and a user in either
        // order, or both in one statement. A single definer without a user passes; two definers
        // without a user pass only when the option to ignore this dependence is set.
        if ((definers > 0 && users > 0) || (!opt_lopt_modulo_schedule_ignore_loop_exit_cb_dependence && definers > 1)) {
            countNotApplicable(st.naInst);
            if (loop) Swpl_SetLoopResult(loop, SWPL_RESULT_CARRY, 0);
            return 0;
        }
    }
    for (auto* rb = body->Ext ? static_cast<RefBlock*>(body->Ext->RefBlockChain) : nullptr; rb; rb = rb->NextRefBlockInBB) {
        if (rb->Object && rb->Object->AnalysisLevel == UNOPTIMIZABLE) {
            countNotApplicable(st.naInst);
            if (loop) Swpl_SetLoopResult(loop, SWPL_RESULT_UNOPTIMIZABLE, 0);
            return 0;
        }
    }
    return 1;
}

uint32_t Swpl_BodyDagOptions(int32_t prefetchFlag)
{
    uint32_t options = DAG_OPT_EXCLUDE_BRANCH | DAG_OPT_OMIT_COUNTER_UPDATE | DAG_OPT_LOOSENESS | DAG_OPT_LOAD_PENALTY |
                       DAG_OPT_FPSCR_ORDER | DAG_OPT_SEQUENCING;
    if (opt_lopt_modulo_check_all_refpoints) options |= DAG_OPT_CHECK_ALL_REFPOINTS;
    // The register dependences carried round the loop come from one of two places: from the DAG
    // build when the correction option is off, or from Swpl_CorrectRecurrences in
    // Swpl_PipelineLoop when it is on.
    if (!opt_lopt_modulo_schedule_correct_recurrence) options |= DAG_OPT_LOOP_CARRIED_REGISTER_DEPENDENCE;
    if (prefetchFlag) options |= DAG_OPT_VIRTUAL_PREFETCH_SPACED;
    return options;
}

// Frees only the statements of copy nodes and '+' nodes; the others still belong to the block. It
// must run before DAG_Delete, since it finds the statements through the nodes.
void Swpl_FreeDagStatements(DAG* dag)
{
    if (DAGNode* n = dag->first) {
        // The node list is circular, so the walk ends on returning to the first node and not at a
        // null link.
        do {
            if (((n->flags & DN_COPY) || n->kind == '+') && n->stmt) {
                ILNode* s = n->stmt;
                if (IL_Parent(s)) IL_DetachNode(s);
                // Post-order frees the children before their parent, whose links are needed to
                // reach them. Clearing the pointer afterwards makes a second call harmless.
                IL_WalkTreePostOrder(s, IL_FreeNode);
                n->stmt = nullptr;
            }
            n = n->next;
        } while (n != dag->first);
    }
}

int32_t Swpl_ReducedPreloadLatency(int32_t L, double ratio)
{
    // Written as a negation so that a ratio that is not a number also returns L unchanged.
    if (!(ratio > 0.0 && ratio < 1.0) || L <= 0) return L;
    int32_t reduced = L;
    // Truncation normally lowers a positive latency in one pass: 5 * 0.9 = 4.5 gives 4, and 1 *
    // 0.9 gives 0. The loop covers a ratio so near 1 that the product rounds back to the same
    // integer.
    do reduced = static_cast<int32_t>(reduced * ratio);
    while (reduced == L && reduced != 0);
    return reduced;
}

// Returns 1 only when Swpl_ModuloExpand succeeds. The outer loop builds a fresh DAG for each
// attempt, while the inner loop reschedules the same DAG with a lower preload latency until the
// registers suffice or the attempt is given up.
int32_t Swpl_PipelineLoop(Loop* loop, int32_t usePrefetch, char direction)
{
    FILE* f = Swpl_Dump();
    SwplStatistics& st = Swpl_Statistics;
    SwplLoopRecord& rec = Swpl_LoopRecord;
    Swpl_ClearLoopRecord();
    rec.loop = loop;
    rec.startTime = Swpl_ClockMs();
    Modulo_Bounds = {0, 0, 0};
    const int32_t L0 = opt_lopt_modulo_schedule_preload_latency > 0 ? opt_lopt_modulo_schedule_preload_latency
                                                                    : MD_GetMemoryLatency();
    if (!Swpl_IsApplicableLoop(loop)) {
        if (opt_lopt_modulo_schedule_preload_to_prefetch_when_failed) recordConversion(loop, Swpl_ConvertPreloadsToPrefetch(loop));
        return 0;
    }
    // Renaming comes before the candidates are counted and the DAG is built, so both see the
    // renamed body.
    if (opt_lopt_modulo_schedule_rename_variables_before) Swpl_RenameVariables(loop);
    const int32_t dagPrefetch = usePrefetch ? 4 : 0;
    BBlock* body = loop->BBlockList->block;
    const int32_t C = Swpl_CountPreloadCandidates(body);
    const int32_t float8 = Swpl_LoopUsesFloat8(body);
    const int32_t G = Swpl_CountGlobals(body);
    const bool float8Test = (opt_lopt_modulo_schedule_use_slide_register_for_loops_without_float8 || float8) &&
                            G <= opt_lopt_modulo_schedule_max_global_to_apply_preload;
    bool pvp = (opt_lopt_modulo_schedule_use_preload || opt_lopt_modulo_schedule_use_slide_register) &&
               (opt_lopt_modulo_schedule_use_slide_register_when_no_candidate || C >= 1) && float8Test;
    if (pvp && opt_lopt_modulo_schedule_estimate_pvp_reg && !opt_md_ppc) {
        /* a loop whose values would go to slide registers: this target has
         * no slide window, so the loop is scheduled without preloads */
        if (opt_lopt_modulo_schedule_pvp_trace_level > 0) std::fprintf(f, "; PVP -> Normal: no slide register\n");
        // Since pvp is cleared here whenever the estimate option is on without opt_md_ppc, the
        // register allocation in the scheduling loop below is reached only with opt_md_ppc set.
        pvp = false;
    }
    bool duplication = pvp && opt_lopt_modulo_schedule_gr_live_range_reduction_by_duplication;
    int32_t L = pvp ? L0 : 0;
    if (opt_lopt_modulo_schedule_pvp_trace_level > 0) {
        if (!float8) std::fprintf(f, "; PVP -> Normal: no F8\n");
        else if (G > opt_lopt_modulo_schedule_max_global_to_apply_preload)
            std::fprintf(f, "; PVP -> Normal: too many global(%d)\n", G);
    }
    if (opt_lopt_modulo_schedule_pvp_trace_level > 5) std::fprintf(f, "; Preload Candidate: %d\n", C);
    // The loop is not given up here. It goes on to be scheduled without preloads, because pvp also
    // needs float8Test.
    if (opt_lopt_modulo_schedule_preload_to_prefetch_when_failed && !float8Test)
        recordConversion(loop, Swpl_ConvertPreloadsToPrefetch(loop));
    rec.bodyBlock = body->Number;

    // Zero on the first attempt. After an expansion that fails, it carries the initiation interval
    // of the rejected schedule into the next one.
    int32_t retryII = 0;
    // Base segregation is tried once per loop. Without this flag, a body that keeps changing could
    // restart the attempts for ever.
    bool segregated = false;
    int32_t outcome = 0;
    bool reported = false;
    /* the records of the attempt in hand, freed by the clean-up */
    DAG* dag = nullptr;
    VarInfoTable* info = nullptr;
    LoadRemovalInfoSet* loadRemoval = nullptr;
    BAG* preloadNodes = nullptr;
    BAG* raised = nullptr;
    // Unlike the other records, the copies outlive an attempt: they gather over the rebuilds and
    // are handed to Swpl_FinishPreloadCopies together with the outcome.
    BAG* copies = nullptr;
    SplitDependenceRecord* split = nullptr;
    Schedule* schedule = nullptr;
    PVPRegAllocMap* map = nullptr;
    // Each pointer is cleared after its release, so this can run at any stage of an attempt and
    // more than once. The calls that pass false all come before node duplication; the later ones
    // pass true so that statements held by copy nodes are freed before their DAG.
    auto discardAttempt = [&](bool freeStatements) {
        if (schedule) Schedule_Delete(schedule);
        schedule = nullptr;
        if (map) PVPRegAllocMap_Delete(map);
        map = nullptr;
        if (raised) BAG_Delete(raised);
        raised = nullptr;
        if (preloadNodes) BAG_Delete(preloadNodes);
        preloadNodes = nullptr;
        if (split) Swpl_DeleteSplitDependences(split);
        split = nullptr;
        if (dag) {
            if (freeStatements) Swpl_FreeDagStatements(dag);
            DAG_Delete(dag);
        }
        dag = nullptr;
        if (info) VarInfoTable_Delete(info);
        info = nullptr;
        if (loadRemoval) LoadRemovalInfoSet_Delete(loadRemoval);
        loadRemoval = nullptr;
    };
    auto notApplicable = [&](int32_t& reason, int32_t code) {
        countNotApplicable(reason);
        if (opt_lopt_dump_modulo_loop_info) Swpl_PrintLoopReport();
        reported = true;
        Swpl_SetLoopResult(loop, code, 0);
    };

    // Four things lead to another attempt: copies inserted for preloads, segregated bases, a lower
    // latency that turns off duplication or preloads, and a retry after a failed expansion. The
    // DAG is rebuilt from the body each time.
    for (int32_t attempt = 0;; ++attempt) {
        if (pvp && opt_lopt_modulo_schedule_load_removal) {
            loadRemoval = LoadRemoval_BuildSet(body);
            if (opt_lopt_modulo_schedule_load_removal_trace_level > 0) LoadRemoval_DumpSet(loadRemoval);
        }
        if (attempt > 0 && opt_lopt_dump_modulo_schedule) std::fprintf(f, ";  Retry from DAG\n");
        DAGExtraArgs extra;
        // Each option owns one bit. Load sequencing together with strict sequencing, for example,
        // gives 1 + 4 = 5.
        extra.sequencing = (opt_lopt_modulo_schedule_load_sequencing ? 1 : 0) |
                           (opt_lopt_modulo_schedule_store_sequencing ? 2 : 0) |
                           (opt_lopt_modulo_schedule_strict_sequencing ? 4 : 0) |
                           (opt_lopt_modulo_schedule_sequencing_for_small_store ? 8 : 0);
        extra.looseness = opt_lopt_dag_looseness;
        extra.loadPenalty = opt_lopt_modulo_schedule_load_penalty;
        dag = DAG_Create(body, Swpl_BodyDagOptions(dagPrefetch), extra);
        if (!dag) break;
        const int32_t N = dag->nodeCount;
        rec.dagNodes = N;
        ++st.dags;
        Swpl_UpdateMax(st.maxDagNodes, N);
        st.sumDagNodes += N;
        if (N == 0) {
            countNotApplicable(st.naNode);
            discardAttempt(false);
            return 0;
        }
        if (N > opt_lopt_modulo_schedule_max_node_count) {
            notApplicable(st.naNode, SWPL_RESULT_TOO_LARGE);
            discardAttempt(false);
            return 0;
        }
        if (!opt_lopt_modulo_schedule_apply_alias && Swpl_HasAliasedVariable(dag, loop)) {
            notApplicable(st.naAlias, SWPL_RESULT_ALIAS);
            discardAttempt(false);
            return 0;
        }
        info = VarInfoTable_Build(loop);
        if (opt_lopt_dump_modulo_var_info) VarInfoTable_Dump(f, info);
        if (!info) {
            ++st.fail;
            ++st.failInd;
            rec.status = SWPL_STAT_INDUCTION_FAIL;
            Swpl_SetLoopResult(loop, SWPL_RESULT_NO_VARIABLE_INFO, 0);
            break;
        }
        if (opt_lopt_modulo_schedule_correct_recurrence) Swpl_CorrectRecurrences(dag, info);
        if (opt_lopt_modulo_schedule_pred_comp_latency > 0)
            Swpl_LimitPredCompLatency(dag, opt_lopt_modulo_schedule_pred_comp_latency);
        if (pvp) {
            preloadNodes = BAG_Create(20);
            if (opt_lopt_modulo_schedule_load_removal) LoadRemoval_UpdateDAG(dag, loadRemoval);
            if (opt_lopt_modulo_schedule_use_preload) raised = Swpl_MarkPreloads(dag, L, preloadNodes);
            if (opt_lopt_modulo_schedule_insert_copy_for_preload) {
                // Inserted copies change the body, so the DAG in hand no longer describes it and
                // is thrown away. The rebuilding ends once no further copy is made.
                if (BAG* made = Swpl_InsertPreloadCopies(preloadNodes)) {
                    if (copies) {
                        for (int32_t i = 0; i < BAG_Size(made); ++i) BAG_Add(copies, BAG_At(made, i));
                        BAG_Delete(made);
                    } else {
                        copies = made;
                    }
                    discardAttempt(false);
                    continue;
                }
            }
            if (opt_lopt_modulo_schedule_apply_base_segregation && !segregated) {
                // Set before the call, so that the attempt that follows a successful segregation
                // does not try it again.
                segregated = true;
                if (Swpl_SegregateBases(body, dag, loop)) {
                    discardAttempt(false);
                    continue;
                }
            }
            if (duplication) {
                if (opt_lopt_modulo_schedule_node_duplication_trace_level > 0) {
                    std::fprintf(f, "Before Node Duplication");
                    DAG_Dump(f, dag);
                }
                Swpl_DuplicateNodes(dag, preloadNodes, L, raised, info);
                if (opt_lopt_modulo_schedule_node_duplication_trace_level > 0) {
                    std::fprintf(f, "After Node Duplication");
                    DAG_Dump(f, dag);
                }
            }
            if (opt_lopt_dump_modulo_schedule) {
                std::fprintf(f, "After Update Preload");
                DAG_Dump(f, dag);
            }
        }
        if (opt_lopt_modulo_schedule_split_inter_iteration_flow_dependence) split = Swpl_SplitFlowDependences(dag);

        bool allocationFailed = false;
        bool restart = false;
        for (;;) {
            schedule = opt_lopt_modulo_schedule_kernel_creation_mode == 0
                           ? Modulo_Schedule(dag, body, direction, retryII, preloadNodes)
                           : Modulo_ScheduleBySCC(dag, body, direction, retryII);
            if (!schedule) break;
            if (!(pvp && opt_lopt_modulo_schedule_estimate_pvp_reg)) break;
            map = PVPRegAllocMap_Create();
            if (PVPAlloc_AllocateRegisters(schedule, dag, preloadNodes, L, nullptr, map)) break;
            /* Lower the preload latency.  The reduction must make progress:
             * a ratio outside (0, 1) or a latency already at 0 cannot lower
             * it, and the loop is then short of float registers. */
            const int32_t L1 = Swpl_ReducedPreloadLatency(L, opt_lopt_modulo_schedule_preload_latency_reduction_ratio);
            const bool progress = L1 < L;
            if (progress && duplication && L1 < opt_lopt_modulo_schedule_min_cycle_for_duplication) {
                duplication = false;
                L = L1;
                restart = true;
            } else if (progress && L1 < opt_lopt_modulo_schedule_min_preload_latency) {
                pvp = false;
                duplication = false;
                Swpl_UndoPreloads(preloadNodes, loop);
                L = L1;
                restart = true;
            } else if (!progress || L1 < 0) {
                ++st.fail;
                ++st.failReg;
                rec.status = SWPL_STAT_REG_FAIL;
                Swpl_SetLoopResult(loop, SWPL_RESULT_FREG_SHORT, 0);
                // The schedule still exists in this case, so the flag is what keeps it from being
                // expanded or retried with another interval.
                allocationFailed = true;
                break;
            } else {
                Schedule_Delete(schedule);
                schedule = nullptr;
                PVPRegAllocMap_Delete(map);
                map = nullptr;
                // The DAG is kept, so its raised edges are lowered in place. This has to happen
                // before L is overwritten, because it needs the difference: going from 20 to 10
                // passes -10.
                if (raised) Swpl_AdjustRaisedLatencies(raised, L1 - L, L1);
                L = L1;
                continue;
            }
            break;
        }
        if (restart) {
            discardAttempt(true);
            continue;
        }
        if (!schedule) {
            ++st.fail;
            ++st.failKernel;
            rec.status = SWPL_STAT_KERNEL_FAIL;
            Swpl_SetLoopResult(loop, SWPL_RESULT_NO_GAIN, 0);
            // The split dependences are undone only when no schedule was found. Otherwise the
            // expansion receives the record.
            if (split) Swpl_UndoSplitDependences(split);
            break;
        }
        const int32_t virtualPrefetches = DAG_CountVirtualPrefetchNodes(dag);
        // The map is null unless the register estimate ran. The latency is passed as 0 when the
        // body had no preload candidate at the start.
        if (!allocationFailed &&
            Swpl_ModuloExpand(schedule, direction, dag, loop, info, dagPrefetch && virtualPrefetches > 0, pvp, map,
                              preloadNodes, C >= 1 ? L : 0, loadRemoval, split)) {
            outcome = 1;
            break;
        }
        if (!opt_lopt_modulo_schedule_retry_ii_when_reg_shortage || allocationFailed) break;
        // The interval must be read before the clean-up on the next line deletes the schedule.
        retryII = Schedule_GetII(schedule);
        discardAttempt(true);
    }
    Swpl_FinishPreloadCopies(copies, outcome);
    discardAttempt(true);
    if (opt_lopt_dump_modulo_loop_info && !reported) {
        /* an expansion that stopped without an outcome (a trip count not
         * known and an expansion count that is no power of two) reports as
         * a loop the pass could not apply */
        if (rec.status == 0) rec.status = SWPL_STAT_UNAPPLICABLE;
        Swpl_PrintLoopReport();
    }
    // Only a loop that was not pipelined gets this word; it holds the largest interval bound,
    // which is 0 if scheduling never set it.
    if (!outcome) loop->SwplLoopWord = Modulo_Bounds.maxII;
    return outcome;
}
