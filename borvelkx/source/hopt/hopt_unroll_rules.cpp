/*
 * The unrolling questions of a loop and the fitting of an amount to its trip
 * count.  An outer loop may be unrolled when its copies can be jammed into
 * its inner loops: the innermost loop is one block, the inner loops run
 * alike in each of its iterations, and the levels from it down form a fully
 * permutable band of the nest's dependence vectors.
 */
#include "hopt/hopt_unroll_rules.h"

#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "Option/kx_option.h"
#include "hopt/cache_conflict.h"
#include "hopt/hopt_accumulator.h"
#include "hopt/hopt_back_subst.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "hopt/hopt_loops.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/loop_pool.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "hopt/hopt_reuse.h"
#include "ANALYZE/LOOP/int_matrix.h"
#include "hopt/hopt_report.h"
#include "ANALYZE/LOOP/loop_services.h"

// While this setting is held, the maximum reads as 1. The overflow product in
// Hopt_IsUnrollApplicable is then 0 x step, which fits for each step, and an unsigned bound has to
// hold just one step.
StretchSetting Hopt_OneCopyUnrolling;
int32_t Hopt_UnrollMaxAmount(void) { return Hopt_OneCopyUnrolling.held() ? 1 : opt_hopt_unroll_max_amount; }

namespace {

bool is_innermost(const Loop* loop) { return loop && !loop->FirstChildLoop; }

// Returns -1 for a trip count that is not constant; callers test for a negative length, since 0 is
// a real trip count.
int64_t constant_length(const Loop* loop)
{
    return Hopt_IsLoopLengthConst(loop) ? Hopt_GetConstLoopLength(loop) : -1;
}

// Returns false each time, so a caller can report the reason and refuse in one return statement;
// in functions returning int32_t it becomes 0.
bool refuse(const char* reason, Loop* loop)
{
    Hopt_ReportTransformation(reason, false, loop, nullptr);
    return false;
}

/* The block ending with the loop's update statement is the source of its
 * back edge, which it leaves by an unconditional jump. */
bool update_ends_latch(const Loop* loop)
{
    const EdgeListNode* back = Hopt_GetLoopBackEdge(loop);
    ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    if (!back || !update || !back->second)
        return false;
    bool found = false;
    // Statements count from 1, and the null behind the last one ends the walk.
    for (int32_t n = 1; ILNode* s = Hopt_GetNthStmtFromStart(back->second, n); ++n)
        if (s == update)
            found = true;
    return found && Hopt_GetBBlockExitKind(back->second) == HOPT_EXIT_UNCOND;
}

// Descends into the child loops, so a library call in an inner loop counts for the outer one too.
// Hopt_FitAmountToLength uses the answer to rule out odd amounts.
bool calls_library(const Loop* loop)
{
    for (const BBlockListNode* b = loop->BBlockList; b; b = b->next)
        if (b->block && b->block->Stmt)
            for (const ILNode* h : IL_Stmts(b->block))
                if (IL_AnyNode(IL_Op(h, 1), [](const ILNode* n) { return IL_Kind(n) == IL_LIB_CALL; }))
                    return true;
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        if (calls_library(c))
            return true;
    return false;
}

/* The unsigned checks of the control variable, the bound and the step. */
bool unsigned_bounds_allow(Loop* loop, int64_t length, int32_t subtracts, const ILNode* step)
{
    // The order of the tests matters: a constant trip of 0 or 1 and the all-unsigned form are
    // accepted first, then an unsigned control variable refuses, and what follows may take the
    // control variable as signed. A missing operand counts as a signed 4-byte integer.
    HoptLoopTest parts{};
    Hopt_AnalyzeLoopTerminationTest(loop, &parts);
    const int32_t control = parts.control ? Hopt_NodeAttrCode(parts.control) : ATTR_SIGNED_INT_4;
    const ILNode* ub = Hopt_GetLoopTerminationTest(loop);
    const int32_t bound = ub ? Hopt_NodeAttrCode(ub) : ATTR_SIGNED_INT_4;
    const int32_t by = step ? Hopt_NodeAttrCode(step) : ATTR_SIGNED_INT_4;
    if (opt_hopt_resolve_unsigned_control_var_loop && length >= 0 && length <= 1)
        return true;
    if (opt_hopt_unroll_unsigned_long_control_variable_loop && control == ATTR_UNSIGNED_INT_4 &&
        bound == ATTR_UNSIGNED_INT_4 && by == ATTR_UNSIGNED_INT_4)
        return true;
    if (Hopt_IsUnsignedAttr(control))
        return refuse("（制御変数がunsignedな為）ループ展開", loop);
    if (Hopt_IsUnsignedAttr(bound)) {
        if (!opt_hopt_unroll_unsigned_upper_bound_loop)
            return refuse("（UBがunsignedな為）ループ展開", loop);
        int64_t ub_value = 0, step_value = 0;
        if (!Hopt_GetIntConstValue(ub, &ub_value) || !step || !Hopt_GetIntConstValue(step, &step_value))
            return refuse("（UBがunsignedかつUB/Stepが定数でない為）ループ展開", loop);
        if (step_value <= 0 || subtracts)
            return refuse("（UBがunsignedかつ減るループな為）ループ展開", loop);
        // The unrolled loop tests against its limit less (amount - 1) x step, which must not drop
        // below zero in an unsigned type. With a maximum of 8 and a step of 4 the bound must be at
        // least 32; a bound of 20 would move to 20 - 28 and wrap. The step is known to be positive
        // here, so its cast keeps the value, and the product is formed in 64 bits.
        if ((uint64_t)(uint32_t)ub_value < (uint64_t)Hopt_UnrollMaxAmount() * (uint64_t)step_value)
            return refuse("（UBがunsignedかつStep×最大展開数がUBを超える為）ループ展開", loop);
        return true;
    }
    // Reached with a signed control variable and a signed bound; an unsigned bound that passed its
    // own checks has already returned, whatever the type of the step.
    if (Hopt_IsUnsignedAttr(by))
        return refuse("（Stepがunsignedな為）ループ展開", loop);
    return true;
}

} // namespace

// Pointers count as unsigned, so a loop controlled by one meets the unsigned refusals.
bool Hopt_IsUnsignedAttr(int32_t code)
{
    return code == ATTR_UNSIGNED_INT_1 || code == ATTR_UNSIGNED_INT_2 || code == ATTR_UNSIGNED_INT_4 ||
           code == ATTR_POINTER || code == ATTR_UNSIGNED_INT_8;
}

// The pseudo-vectorization directive's value goes before the loop's loop_min. Values that are not
// positive are passed over, which leaves 0 free to mean that no directive was given.
int32_t Hopt_GetDirectiveLoopValue(const Loop* loop)
{
    if (!loop)
        return 0;
    if (const PseudoVecDirective* p = Hopt_GetPseudoVecDirective(loop))
        if (p->LOOP > 0)
            return p->LOOP;
    if (const LoopOptimizeOptions* o = loop->LoopOptimizeOptions_)
        if (o->loop_min.given && o->loop_min.value > 0)
            return o->loop_min.value;
    return 0;
}

// When the innermost loop is a single block, or none is given, the answer is yes without looking
// at the uses of the control variable; otherwise Hopt_CheckLoopControlVarUse decides.
int32_t Hopt_CanKeepExitValue(const Loop* loop, const Loop* inner)
{
    if (!inner || !Hopt_IsMultiBlockLoop(inner))
        return 1;
    return Hopt_CheckLoopControlVarUse(loop) ? 1 : 0;
}

namespace {

bool refers_to(const ILNode* tree, const Object* o)
{
    return tree && o && IL_AnyNode(tree, [o](const ILNode* n) { return Hopt_IsRefOfObject(n, o); });
}

/* An outer loop of the nest may be unrolled: the innermost loop is a loop
 * of one block; every loop below it on the first-child chain is a simple
 * induction loop whose start, bound and step hold no definition, no
 * variable the optimizer cannot treat and no reference to the outer control
 * variable; and the levels from the loop down form a fully permutable
 * band. */
bool outer_loop_unrollable(Loop* loop, Loop* nest)
{
    // Without a nest the loop is its own top, and levels are then counted from it.
    Loop* top = nest ? nest : loop;
    /* the copies of an outer loop are jammed into its inner loops */
    if (Hopt_IsMultiBlockLoop(Hopt_GetDeepestInnerLoop(top)) || Hopt_LoopHasFixedAccess(loop))
        return false;
    const Object* control = Hopt_GetLoopControlVar(loop);
    if (!control || control->AnalysisLevel != FULL_DEPENDENCE ||
        Hopt_TreeHasDefOrUnoptVar(Hopt_GetLoopTerminationTest(loop)))
        return false;
    // Follows first children and does not look at their siblings; Hopt_CanUnrollAndJam checks each
    // loop below the outer one before the copies are jammed. If an inner start, bound or step read
    // the outer control variable, the copies would need different inner trips and could not share
    // one inner loop.
    for (Loop* l = loop->FirstChildLoop; l; l = l->FirstChildLoop) {
        const Object* c = Hopt_GetLoopControlVar(l);
        if (!Hopt_IsDoFormLoop(l) || !Hopt_IsSimpleInductionLoop(l) || !c || c->AnalysisLevel != FULL_DEPENDENCE)
            return false;
        const ILNode* init = Hopt_GetLoopInitialValue(l);
        const ILNode* bound = Hopt_GetLoopTerminationTest(l);
        int32_t subtracts = 0;
        const ILNode* step = Hopt_GetUpdateStepExp(Hopt_GetLoopUpdateStmt(l), &subtracts);
        if (!init || !bound || !step || Hopt_TreeHasDefOrUnoptVar(init) || Hopt_TreeHasDefOrUnoptVar(bound) ||
            refers_to(init, control) || refers_to(bound, control) || refers_to(step, control))
            return false;
    }
    /* the loop's level on the chain up from the deepest loop */
    const int32_t depth = Hopt_GetNestDepth(top);
    int32_t level = 0;
    int32_t k = depth;
    // Levels count from 1 at the top, so the walk starts at the depth and goes up through the
    // parents. In a nest of depth 3 the middle loop is met with k = 2, and levels 2 to 3 must form
    // the band. A loop that is not on this chain leaves the level at 0 and is refused.
    for (const Loop* l = Hopt_GetDeepestInnerLoop(top); l; l = l->ParentLoop, --k) {
        if (l == loop)
            level = k;
        if (l == loop || l == top)
            break;
    }
    return level > 0 && Hopt_IsFullyPermutableBand(top, level, depth);
}

} // namespace

// The early exits, for a dummy loop, an option that switches unrolling off or a loop of the wrong
// form, return 0 without a report; later refusals go through refuse and are reported. Asking about
// a loop can therefore add to the report. A null nest means the loop stands for its own nest.
int32_t Hopt_IsUnrollApplicable(Loop* loop, Loop* nest)
{
    if (!loop || (loop->LoopFlags & LOOP_IS_DUMMY_LOOP))
        return 0;
    const LoopOptimizeOptions* o = loop->LoopOptimizeOptions_;
    if (o && o->unroll.given && o->unroll.value <= 1)
        return 0;
    // The loop's own expand setting overrides the global option in both directions.
    const bool enabled = o && o->expand.given ? o->expand.value != 0 : opt_hopt_unrolling != 0;
    if (!enabled || !Hopt_IsDoFormLoop(loop) || !Hopt_IsSimpleInductionLoop(loop))
        return 0;
    /* a loop that a directive says is short but whose trip is not known
     * (0 is no directive: every loop of a trip not known would stop here) */
    const int64_t length = constant_length(loop);
    if (length < 0) {
        const int32_t value = Hopt_GetDirectiveLoopValue(loop);
        if (value > 0 && value < opt_hopt_resolve_max_amount)
            return 0;
    }
    if (Hopt_CountStmtsInBBlock(loop->LoopHeader) != 1)
        return refuse("（ヘッダに複数文ある為）ループ展開", loop);
    Loop* inner = Hopt_GetDeepestInnerLoop(nest ? nest : loop);
    // An innermost loop whose exit value cannot be kept this way still passes when the option for
    // setting it is on and the update stands in a latch that jumps back unconditionally.
    if (!Hopt_CanKeepExitValue(loop, inner) &&
        !(opt_hopt_normal_unroll_set_loop_exit_value && loop == inner && update_ends_latch(loop)))
        return refuse("（抜け出し値保証不可の為）ループ展開", loop);
    Object* control = Hopt_GetLoopControlVar(loop);
    if (!control || control->AnalysisLevel != FULL_DEPENDENCE || Hopt_HasDummyDefInLoop(control, loop) ||
        !Hopt_IsAliasFreeInLoop(control, inner))
        return refuse("（制御変数置換が不可の為）ループ展開", loop);
    int32_t subtracts = 0;
    const ILNode* step = Hopt_GetUpdateStepExp(Hopt_GetLoopUpdateStmt(loop), &subtracts);
    if (!unsigned_bounds_allow(loop, length, subtracts, step))
        return 0;
    int64_t step_value = 0;
    // A simple induction loop is expected to have a constant step, so another kind of step is an
    // internal error and not a refusal.
    if (!step || !Hopt_GetIntConstValue(step, &step_value))
        LogicalError(__FILE__, __LINE__, 1, "ステップが整数定数でない", nullptr);
    /* (unroll_max_amount - 1) x step as a 4-byte product */
    const int64_t product = (int64_t)(Hopt_UnrollMaxAmount() - 1) * step_value;
    const bool fits = Hopt_IsUnsignedAttr(Hopt_NodeAttrCode(step)) ? product >= 0 && product <= 0xFFFFFFFFll
                                                                      : product >= INT32_MIN && product <= INT32_MAX;
    if (!fits)
        return refuse("（新UBがOverflowしそうな為）ループ展開", loop);
    if (Hopt_TreeHasDefOrUnoptVar(Hopt_GetLoopTerminationTest(loop)))
        return refuse("（UBがUnoptな為）ループ展開", loop);
    if (!is_innermost(loop) && !outer_loop_unrollable(loop, nest))
        return refuse("（外側ループ展開不可の為）ループ展開", loop);
    return 1;
}

// Returns 1 when the user gave an amount and 0 when not, with the amount then left at -1. An
// amount of 0 is an answer in itself, a request not to unroll. The loop's own settings go before
// the option list, and a switched-off expand goes before an unroll amount.
int32_t Hopt_GetUnrollDirective(const Loop* loop, int32_t* amount)
{
    *amount = -1;
    if (!loop)
        return 0;
    if (const LoopOptimizeOptions* o = loop->LoopOptimizeOptions_) {
        if (o->expand.given && o->expand.value == 0) {
            *amount = 0;
            return 1;
        }
        if (o->unroll.given && o->unroll.value >= 0) {
            *amount = o->unroll.value;
            return 1;
        }
    }
    int32_t listed = 0;
    // An entry of 1 in the list asks for a single copy, which is handed on as 0, no unrolling.
    if (Hopt_LookupListOption(loop, opt_hopt_unroll, 0, &listed) && listed > 0) {
        *amount = listed == 1 ? 0 : listed;
        return 1;
    }
    return 0;
}

// An expand setting counts even when it switches unrolling off, since that is a directive too.
// Nested loops are searched as well, but the option list that Hopt_GetUnrollDirective reads is
// not.
int32_t Hopt_NestHasUnrollDirective(const Loop* loop)
{
    if (!loop)
        return 0;
    if (const LoopOptimizeOptions* o = loop->LoopOptimizeOptions_)
        if (o->expand.given || (o->unroll.given && o->unroll.value >= 0))
            return 1;
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        if (Hopt_NestHasUnrollDirective(c))
            return 1;
    return 0;
}

// Both limits hold together. If opt_hopt_resolve_max_amount were 16 and the factor 1.5, a
// max_amount of 8 would allow trips up to 12. A negative length, a trip not known, is refused.
bool Hopt_IsResolvableLength(int64_t length, int32_t max_amount)
{
    return length >= 0 && length <= opt_hopt_resolve_max_amount &&
           (double)length <= (double)max_amount * opt_hopt_resolution_factor;
}

// The length is tested before Hopt_IsUnrollApplicable, so a loop of unsuitable length leaves no
// refusal in the report. Directly under a dummy loop, a trip above 2 also needs the option for
// single loop nests.
int32_t Hopt_CanResolveLoop(Loop* loop, Loop* nest, int32_t max_amount)
{
    if (!loop || !Hopt_IsLoopLengthConst(loop) || !Hopt_IsResolvableLength(Hopt_GetConstLoopLength(loop), max_amount))
        return 0;
    const Loop* parent = loop->ParentLoop;
    if (parent && (parent->LoopFlags & LOOP_IS_DUMMY_LOOP) && !opt_hopt_loop_resolution_for_single_loopnest &&
        Hopt_GetConstLoopLength(loop) > 2)
        return 0;
    return Hopt_IsUnrollApplicable(loop, nest);
}

bool Hopt_HasAccessMethodRelation(const Loop* loop, const Loop* next)
{
    (void)loop;
    (void)next;
    return false;
}

int32_t Hopt_CanPeelLoop(const Loop* loop, int32_t kind)
{
    if (!loop)
        return 0;
    if (!is_innermost(loop) && Hopt_NestForbidsReordering(loop))
        return 0;
    if (kind == HOPT_PEEL_FRONT)
        return 1;
    if (kind == HOPT_PEEL_BACK) {
        /* last_iteration_peeling and last_peeling set the one switch */
        if (!opt_hopt_last_peeling)
            return 0;
        ILNode* test = Hopt_GetLoopTestStmt(loop);
        if (!Hopt_IsDoFormLoop(loop) || !test)
            return 0;
        // The last iteration can be peeled when the block that ends in the loop's test holds
        // nothing else. The first block ending in the test decides.
        for (const BBlockListNode* b = loop->BBlockList; b; b = b->next)
            if (Hopt_GetNthStmtFromEnd(b->block, 1) == test)
                return Hopt_CountStmtsInBBlock(b->block) == 1 ? 1 : 0;
        return 0;
    }
    LogicalError(__FILE__, __LINE__, 1, "ピーリング種別が変", nullptr);
}

// The result is at least 1, even for zero or a negative n, so callers get a usable amount from an
// empty trip. 13 gives 8. The bound on p keeps the doubling from overflowing and makes 2^30 the
// largest result.
int32_t Hopt_FloorPowerOf2(int64_t n)
{
    int32_t p = 1;
    while (p <= INT32_MAX / 2 && (int64_t)p * 2 <= n)
        p *= 2;
    return p;
}

// Tries downwards from n, so the first hit is the largest: length 30 with n = 8 gives 6. For n of
// zero or less there is no candidate and the result is 0.
int64_t Hopt_LargestDivisorUpTo(int64_t length, int64_t n)
{
    for (int64_t d = n; d > 0; --d)
        if (length % d == 0)
            return d;
    return 0;
}

// Prefers an amount that divides the trip count and so leaves no remainder, falling back to a
// power of two. A trip not known gets the power of two at once.
int32_t Hopt_FitAmountToLength(int32_t amount, int64_t length, bool library_calls)
{
    if (length < 0)
        return Hopt_FloorPowerOf2(amount);
    // Half the length is the cap, so that the unrolled loop runs at least two rounds. A length of
    // 0 or 1 makes m zero; p is then 1 and d is 0, and the result is 1.
    const int64_t m = amount < length / 2 ? amount : length / 2;
    const int32_t p = Hopt_FloorPowerOf2(m);
    const int64_t d = Hopt_LargestDivisorUpTo(length, m);
    // A divisor somewhat below the power of two still wins. Amount 8 with length 21 gives p = 8
    // and d = 7; 8 < 10.5, so 7 is taken, or 8 when library calls rule out the odd divisor. With
    // length 22, d is 2 and 8 < 3 fails, so 8 stays and a remainder is left.
    if ((d % 2 == 0 || !library_calls) && (p <= d || p < 1.5 * (double)d))
        return (int32_t)d;
    return p;
}

int32_t Hopt_FitAmountWithPeel(int32_t amount, int32_t peel, int64_t length)
{
    if (length < 0)
        return Hopt_FloorPowerOf2(amount);
    // The amount is fitted to what is left after peeling. The rule is stricter than in
    // Hopt_FitAmountToLength: the divisor must be even and no smaller than the power of two.
    // Amount 8, peel 1 and length 13 leave 12, so m = 6, p = 4, d = 6 and the result is 6; length
    // 22 leaves 21, whose divisor 7 loses to 8.
    const int64_t rest = length - peel;
    const int64_t m = amount < rest / 2 ? amount : rest / 2;
    const int32_t p = Hopt_FloorPowerOf2(m);
    const int64_t d = Hopt_LargestDivisorUpTo(rest, m);
    return p <= d && d % 2 == 0 ? (int32_t)d : p;
}

int32_t Hopt_AdjustAmountToLength(int32_t amount, const Loop* loop)
{
    const int64_t length = constant_length(loop);
    // The library calls are looked for when the length is known; otherwise they have no bearing on
    // the result.
    return Hopt_FitAmountToLength(amount, length, length >= 0 && calls_library(loop));
}

int32_t Hopt_AdjustAmountWithPeel(int32_t amount, int32_t peel, const Loop* loop)
{
    return Hopt_FitAmountWithPeel(amount, peel, constant_length(loop));
}

UnrollDecision* Hopt_AddUnrollDecision(Loop* loop, int32_t kind, int32_t amount, int32_t peel, int32_t swpl,
                                       int32_t accumulator_mode, void* groups, UnrollDecision** list)
{
    auto* d = static_cast<UnrollDecision*>(Pfi_Alloc((int32_t)sizeof(UnrollDecision), "UnrollDecision"));
    // The test option replaces the amount before the comparison with the trip count below, so that
    // the kind is settled with the amount that is stored.
    if (peel == 0 && opt_hopt_unroll_amount_for_test >= 2)
        amount = opt_hopt_unroll_amount_for_test;
    // When the peeled iterations and one round of copies cover the whole trip, no loop remains and
    // the decision becomes a resolution: length 8 with peel 0 and amount 8 is resolved, length 9
    // stays unrolled.
    if (kind == HOPT_UNROLL && loop && Hopt_IsLoopLengthConst(loop) &&
        Hopt_GetConstLoopLength(loop) <= (int64_t)peel + amount)
        kind = HOPT_RESOLVE;
    if (kind == HOPT_RESOLVE && accumulator_mode == HOPT_ACC_EXPANSION)
        accumulator_mode = HOPT_ACC_NONE;
    d->loop = loop;
    d->kind = kind;
    d->amount = amount;
    d->peel = peel;
    d->swpl = swpl;
    d->accumulator_mode = accumulator_mode;
    // The decision takes over the groups: Hopt_FreeUnrollDecisions releases them with it, so the
    // caller must not free them as well.
    d->accumulator_groups = groups;
    // Walks to the null link at the end, so decisions keep the order in which they were added. The
    // list head must be null before the first call.
    UnrollDecision** slot = list;
    while (*slot)
        slot = &(*slot)->next;
    *slot = d;
    return d;
}

void Hopt_FreeUnrollDecisions(UnrollDecision* list)
{
    while (list) {
        // The link is read before the node holding it is freed.
        UnrollDecision* next = list->next;
        Hopt_FreeAccumulatorGroups(static_cast<AccumulatorGroup*>(list->accumulator_groups));
        Hopt_FreeBackSubstitution(reinterpret_cast<BackSubstChain**>(&list->back_substitution));
        Pfi_Free(list);
        list = next;
    }
}

// Adds to counts[j] when unrolling level j can make two references meet on one element. They must
// differ in exactly one dimension, by one or two elements, and that dimension must move with loop
// j by a coefficient of 1 or -1. Levels and dimensions count from 1, so counts needs depth + 1
// entries.
void Hopt_CountCommonPair(const UniformSet* s, const UniformSetMember* m1, const UniformSetMember* m2, Loop* top,
                          int32_t depth, std::vector<int64_t>* counts)
{
    int32_t k = 0, nonzero = 0;
    int64_t xk = 0;
    for (int32_t r = 1; r <= s->dimensions; ++r) {
        const int64_t x = (int64_t)Hopt_VectorAt(m1->offset, r) - Hopt_VectorAt(m2->offset, r);
        if (x != 0) {
            ++nonzero;
            k = r;
            xk = x;
        }
    }
    if (nonzero != 1 || xk < -2 || xk > 2)
        return;
    for (int32_t j = 1; j <= depth && j <= s->levels; ++j) {
        const int32_t h = Hopt_MatrixAt(s->matrix, k, j);
        if (h != 1 && h != -1)
            continue;
        // A step that is not constant is treated as 1.
        int64_t step = 1;
        if (!Hopt_GetLoopConstStep(Hopt_GetNestLoopAtLevel(top, j), &step))
            step = 1;
        // For A[i] and A[i+2], a step of 2 brings the references together in neighbouring copies
        // and a step of 1 two copies apart. At a distance of 1, a step of 2 would pass over the
        // element, so a step of 1 or -1 is required.
        if (((xk == 1 || xk == -1) && (step == 1 || step == -1)) || ((xk == 2 || xk == -2) && step > -3 && step < 3))
            (*counts)[(size_t)j] += 1;
    }
}

std::vector<int64_t> Hopt_CommonArrayCounts(const UniformSet* sets, Loop* top)
{
    const int32_t depth = Hopt_GetNestDepth(top);
    // Slot 0 stays unused so that levels index the vector directly.
    std::vector<int64_t> counts((size_t)(depth < 0 ? 0 : depth) + 1, 0);
    if (depth < 1)
        return counts;
    const double weight = opt_hopt_unroll_invariant_subscript_weight;
    /* references that stay put while a loop runs are common to its copies */
    if (weight >= 0) {
        // A negative weight switches this part off. A level counts a set's members when its matrix
        // column is all zero, meaning the subscripts do not change with that loop.
        bool added = false;
        for (const UniformSet* s = sets; s; s = s->next) {
            int64_t members = 0;
            for (const UniformSetMember* m = s->members; m && members < 1000; m = m->next)
                ++members;
            for (int32_t j = depth; j >= 1 && j <= s->levels; --j) {
                bool zero = true;
                for (int32_t r = 1; r <= s->dimensions && zero; ++r)
                    zero = Hopt_MatrixAt(s->matrix, r, j) == 0;
                if (!zero)
                    continue;
                counts[(size_t)j] += members;
                added = true;
                // References that stay put in the deepest loop are credited to that loop and to no
                // outer one.
                if (j == depth)
                    break;
            }
        }
        // Scaling comes before the pairs are added, so the weight touches the counts of unmoving
        // references alone. Fractions are cut off: 3 at a weight of 0.5 becomes 1.
        if (added && weight != 1.0)
            for (int64_t& c : counts)
                c = (int64_t)((double)c * weight);
    }
    /* members one or two elements apart along a dimension the loop walks */
    for (const UniformSet* s = sets; s; s = s->next) {
        int32_t pairs = 0;
        // Starting m2 behind m1 visits each pair once. The limit of 1000 pairs per set bounds the
        // quadratic work.
        for (const UniformSetMember* m1 = s->members; m1 && pairs < 1000; m1 = m1->next)
            for (const UniformSetMember* m2 = m1->next; m2 && pairs < 1000; m2 = m2->next, ++pairs)
                Hopt_CountCommonPair(s, m1, m2, top, depth, &counts);
    }
    return counts;
}

int32_t Hopt_CommonArrayLevel(const UniformSet* sets, Loop* top)
{
    const int32_t depth = Hopt_GetNestDepth(top);
    if (depth < 1)
        return 0;
    std::vector<int64_t> counts = Hopt_CommonArrayCounts(sets, top);
    int32_t best = 0;
    for (int32_t j = 1; j <= depth; ++j) {
        Loop* at = Hopt_GetNestLoopAtLevel(top, j);
        // Levels that cannot be unrolled are cleared before the comparison, so a high count there
        // cannot hide a usable level.
        if ((j < depth && !opt_hopt_outer_unrolling_for_common_array_element) || !Hopt_IsUnrollApplicable(at, top))
            counts[(size_t)j] = 0;
        // The strict comparison keeps the outer level on a tie: counts of 0, 4, 4 for levels 1 to
        // 3 give level 2. When no count is positive the result is 0, no level.
        if (counts[(size_t)j] > 0 && (best == 0 || counts[(size_t)j] > counts[(size_t)best]))
            best = j;
    }
    return best;
}

Loop* Hopt_FindCommonArrayOuterLoop(Loop* top)
{
    if (!top)
        return nullptr;
    const int32_t level = Hopt_CommonArrayLevel(Hopt_GetUniformSets(top), top);
    return level ? Hopt_GetNestLoopAtLevel(top, level) : nullptr;
}

Loop* Hopt_FindPseudoVecOuterLoop(Loop* top)
{
    /* the first loop above the deepest that can be unrolled */
    Loop* deepest = Hopt_GetDeepestInnerLoop(top);
    // Goes from the top inwards, so the outermost suitable loop wins. A nest of a single loop
    // gives null.
    for (Loop* l = top; l && l != deepest; l = l->FirstChildLoop)
        if (Hopt_IsUnrollApplicable(l, top))
            return l;
    return nullptr;
}

bool Hopt_FindCoalescingCandidate(const Loop*, void** candidate)
{
    /* there is no coalescing analysis, so no loop has a candidate */
    if (candidate)
        *candidate = nullptr;
    return false;
}

// Looks for a 4-byte float reference that walks its array's last dimension element by element in
// the inner loop. The first one found settles the answer, and peel tells whether one iteration
// should run ahead so that the remaining ones start on an 8-byte boundary.
bool Hopt_FindLdStTwiceRef(Loop* inner, Loop* top, int32_t* peel)
{
    *peel = 0;
    if (!inner || !inner->LoopHeader || !Hopt_IsUnrollApplicable(inner, top) || !Hopt_IsSimpleInductionLoop(inner))
        return false;
    /* the body's first block comes straight back to the header */
    BBlock* h = inner->LoopHeader;
    BBlock* first = nullptr;
    for (const BBlockEdge* e = h->HeadSuccList; e; e = e->Next)
        if (Hopt_IsBBlockInLoop(e->BBlock_, inner))
            first = e->BBlock_;
    if (!first || BBlock_NumSucc(first) != 1 || !BBlock_HasEdge(first, h))
        return false;
    int64_t i0 = 0, step = 0;
    // The start must be a constant because its parity enters the peel count.
    if (!Hopt_GetIntConstValue(Hopt_GetLoopInitialValue(inner), &i0) || !Hopt_GetLoopConstStep(inner, &step) ||
        step != 1)
        return false;
    for (const UniformSet* set = Hopt_GetUniformSets(top); set; set = set->next) {
        const Object* o = set->object;
        if (!o || (o->Kind != OBJ_ARRAY && o->Kind != OBJ_INDIRECT) || set->dimensions < 1 || set->levels < 1 ||
            Hopt_GetNestLoopAtLevel(top, set->levels) != inner)
            continue;
        /* the control variable moves the last subscript by 1 and no other */
        bool along_last = true;
        // The inner loop's matrix column must be zero except for a 1 in the last dimension.
        for (int32_t r = 1; r <= set->dimensions; ++r)
            along_last = along_last &&
                         Hopt_MatrixAt(set->matrix, r, set->levels) == (r == set->dimensions ? 1 : 0);
        if (!along_last)
            continue;
        for (const UniformSetMember* m = set->members; m; m = m->next) {
            const ILNode* access = IL_ParentThroughLinks(m->reference);
            if (!access || Hopt_NodeAttrCode(access) != ATTR_FLOAT_4)
                continue;
            int32_t boundary = 0, offset = 0;
            const ArrayDict* shape = set->shape;
            const ArrayDimension* last = shape && shape->NumOfDims > 0 ? &shape->Dims[shape->NumOfDims - 1] : nullptr;
            // Without a known 8-byte boundary for the symbol the reference still counts, but peel
            // stays 0.
            if (Hopt_CanPeelLoop(inner, HOPT_PEEL_FRONT) && last && !(last->Flags & 7u) && o->Symbol &&
                Hopt_SymbolBoundary(o->Symbol, &boundary, &offset) && boundary == 8) {
                // Only the parity of the first element's position matters, so adding the lower
                // bound serves as well as subtracting it, and a symbol offset of 4 bytes shifts by
                // one element. Lower bound 0, subscript offset 1, symbol offset 0 and start 0 give
                // x = 1 and peel 1. The second remainder step turns the -1 of a negative odd x
                // into 1.
                const int64_t x = (int64_t)last->LowerBound + Hopt_VectorAt(m->offset, set->dimensions) +
                                  (offset == 4 ? 1 : 0) + i0;
                *peel = (int32_t)(((x % 2) + 2) % 2);
            }
            return true;
        }
    }
    return false;
}
