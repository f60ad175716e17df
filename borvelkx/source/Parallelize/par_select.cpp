/*
 * Choice of the parallel loops of a scope, and the per-loop analysis that
 * feeds it: statement costs, trip-count estimate and the loop's verdict.
 */
#include "Parallelize/par_select.h"
#include "Parallelize/par_outermost.h"
#include "Parallelize/par_pipeline.h"
#include "Parallelize/par_splitting.h"

#include <climits>

#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/dict_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IPS_Parallelize/ips_queries.h"
#include "IL_Tree/il_walk.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Parallelize/par_cost.h"
#include "Parallelize/par_distribute.h"
#include "Parallelize/par_entry.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_transform.h"
#include "Parallelize/par_vars.h"
#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

// Decides for the loop nests of a scope which loop runs in parallel, where its region starts and
// how its iterations are divided. Par_TestLoopNest analyses a nest, marks the choice and returns
// the loop to continue with, which Par_TestLoopList follows. Par_AnalyzeLoop supplies the facts in
// a fixed order: dependences and nest levels, costs, variables, overhead, sync level. Results are
// shared through the flags and figures of the IntraParLoopInfo records, so a reader of a flag must
// run after its writer. When no loop qualifies as it stands, transformations are tried from the
// outer loop inward.
constexpr const char* SOURCE = "Parallelize/parallel_test";
constexpr int32_t DIRECTIVE_PARALLEL = 2;
constexpr int32_t SCHEDULE_CYCLIC = 1;

IntraParLoopInfo* info(const Loop* loop) { return Par_LoopInfo(loop); }
bool has(const Loop* loop, uint32_t flag) { return (info(loop)->flags & flag) != 0; }
// The loop may be const because the flags live in its separate IntraParLoopInfo record, which
// stays writable.
void mark(const Loop* loop, uint32_t flag) { info(loop)->flags |= flag; }

int32_t directive_type(const Loop* loop)
{
    return loop->ParallelDirective_ ? loop->ParallelDirective_->ParallelDirectiveType : 0;
}
const ILNode* coalescing_count(const Loop* loop)
{
    return loop->ParallelDirective_ ? loop->ParallelDirective_->Coalescing : nullptr;
}
bool directive_forced(const Loop* loop)
{
    // A coalescing count forces the loop even when the directive type is not DIRECTIVE_PARALLEL.
    return directive_type(loop) == DIRECTIVE_PARALLEL || coalescing_count(loop) != nullptr;
}

/* Marks the loop unfit and tests its inner loops as nests of their own. */
Loop* go_on(Loop* loop)
{
    // The inner list is tested to its end before the sibling is handed back. Flags of the loop
    // itself are left as the caller set them.
    Par_TestLoopList(loop->FirstChildLoop);
    return loop->NextLoop;
}

bool perfect_do_child(const Loop* child) { return Par_IsPerfectDoChild(child); }

bool const_loop_length(const Loop* loop, int64_t* n)
{
    // The DO form is checked first, and n is written only on success, so callers may keep their
    // own default in it.
    if (!Hopt_IsDoFormLoop(loop) || !Hopt_IsLoopLengthConst(loop))
        return false;
    *n = Hopt_GetConstLoopLength(loop);
    return true;
}

/* Step 1, constant bounds and trip count, and a control variable not needed
 * after the loop: the shape a loop needs to be coalesced by the option. */
bool coalescible_shape(const Loop* loop)
{
    // The value v is scratch: the two bounds are only asked whether they are constant, and the
    // length comes from const_loop_length.
    int64_t step = 0, n = 0, v = 0;
    return Hopt_IsSimpleInductionLoop(loop) && Hopt_GetLoopConstStep(loop, &step) && step == 1 &&
           Hopt_GetIntConstValue(Hopt_GetLoopInitialValue(loop), &v) &&
           Hopt_GetIntConstValue(Hopt_GetLoopTerminationTest(loop), &v) && const_loop_length(loop, &n) &&
           Hopt_CheckLoopControlVarUse(loop);
}

bool bounds_invariant_in(const Loop* inner, const Loop* outer)
{
    int32_t subtracts = 0;
    const ILNode* step = Hopt_GetUpdateStepExp(Hopt_GetLoopUpdateStmt(inner), &subtracts);
    // A step expression that cannot be found counts as varying, so the answer is then false.
    return Hopt_IsLoopInvariantExp(Hopt_GetLoopInitialValue(inner), outer) &&
           Hopt_IsLoopInvariantExp(Hopt_GetLoopTerminationTest(inner), outer) && step &&
           Hopt_IsLoopInvariantExp(step, outer);
}

/* No region of a per-processor array copy is made yet, so none is known to
 * be invariant. */
bool region_known_invariant(const void*, const Loop*) { return false; }

bool is_array(const ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    return o && o->Kind == OBJ_ARRAY;
}

/* The class the loop gives the variable's Object, or -1. */
int32_t class_in(const Loop* loop, const void* object)
{
    for (const ParVarInfo* v = info(loop)->variables; v; v = v->next)
        if (v->object == object)
            return v->var_type;
    return -1;
}

/* The child's variables allow it to run as one loop with the loop. */
bool can_coalesce_with(const Loop* child, const Loop* loop)
{
    // A higher sync_level means that the child needs its region further in than the loop does, and
    // one merged loop can have only one region.
    if (!has(child, IntraParLoopInfo::is_parallelizable) || info(child)->sync_level > info(loop)->sync_level)
        return false;
    for (const ParVarInfo* v = info(child)->variables; v; v = v->next) {
        /* a shared array must be shared in the loop too; the definition
         * region of a private array is not known to be invariant in it */
        if (v->var_type == SHARED) {
            if (is_array(v) && class_in(loop, v->object) != SHARED)
                return false;
            continue;
        }
        if (v->var_type == PRIVATE) {
            // As region_known_invariant answers false, a private array in the child prevents the
            // merge, while a private scalar passes.
            if (is_array(v) && !region_known_invariant(v->def_region, loop))
                return false;
            continue;
        }
        // This is a test on enumerator order: a class placed between REDUCTION_SUM and
        // REDUCTION_ABS_MIN would be accepted here too.
        if (v->var_type >= REDUCTION_SUM && v->var_type <= REDUCTION_ABS_MIN)
            continue;
        return false;
    }
    return true;
}

void clear_chain_marks(Loop* loop)
{
    // Only the loops below are cleared. The mark of the loop itself belongs to Par_TestLoopNest,
    // which sets it after a division has been chosen.
    for (Loop* c = loop->FirstChildLoop; c && perfect_do_child(c); c = c->FirstChildLoop)
        info(c)->flags &= ~IntraParLoopInfo::is_parallel;
}

bool option_coalescing(Loop* loop)
{
    int64_t n = 0;
    if (!opt_par_coalescing || !coalescible_shape(loop) || !const_loop_length(loop, &n))
        return false;
    // The limit is tested before the cast to 32 bits. A loop that already occupies all processors
    // gains nothing from merging, so it is left alone.
    if (n > opt_par_max_coalescing_length || Par_UsesAllProcessors((int32_t)n))
        return false;
    bool taken = false;
    for (Loop* c = loop->FirstChildLoop; c; c = c->FirstChildLoop) {
        int64_t m = 0;
        if (!perfect_do_child(c) || (!opt_par_coalescing_innermost && !c->FirstChildLoop))
            break;
        // No analysis is run here, unlike in directive_coalescing: can_coalesce_with reads the
        // flags and sync_level already recorded for the child, and a child without
        // is_parallelizable ends the walk.
        if (has(c, IntraParLoopInfo::no_parallel) || !bounds_invariant_in(c, loop) || !coalescible_shape(c) ||
            !const_loop_length(c, &m) || !can_coalesce_with(c, loop))
            break;
        mark(c, IntraParLoopInfo::is_parallel);
        taken = true;
        // The product n is the length of the merged loop: lengths 4 and 8 give 32. Once it
        // occupies all processors the walk ends, with this child kept in the merge.
        n *= m;
        if (n > opt_par_max_coalescing_length || Par_UsesAllProcessors((int32_t)n))
            break;
    }
    if (!taken)
        return false;
    // The minimum applies to the product, not to the single loops. Lengths 3 and 4 give 12, so
    // with a minimum of 16 the marks set on the way down have to be removed again.
    if (n >= opt_par_min_loop_length)
        return true;
    clear_chain_marks(loop);
    return false;
}

bool directive_coalescing(Loop* loop, const ILNode* count, bool* one_index)
{
    int64_t k = 0;
    if (!Hopt_GetIntConstValue(count, &k))
        LogicalError(SOURCE, 7007, 1, "一重化指示ネスト数が定数でない", nullptr);
    // Anything that keeps one index from standing for the whole nest clears one_index but does not
    // end the walk; the caller then picks the cyclic form of coalescing.
    int64_t step = 0;
    if (!Hopt_GetLoopConstStep(loop, &step) || step != 1 || !Hopt_CheckLoopControlVarUse(loop))
        *one_index = false;
    bool taken = false;
    Loop* c = loop->FirstChildLoop;
    // The count includes the loop itself, hence the start at 1: a count of 3 takes at most two
    // inner loops.
    for (int64_t i = 1; i < k; ++i, c = c->FirstChildLoop) {
        if (!c || !perfect_do_child(c) || !Par_IsCandidateLoop(c))
            break;
        int64_t s = 0;
        if (!bounds_invariant_in(c, loop) || !Hopt_GetLoopConstStep(c, &s) || s != 1)
            *one_index = false;
        // A directive on the outermost loop is handled before Par_TestLoopNest has walked the
        // inner loops, so the child's flags and variables must be computed here before
        // can_coalesce_with reads them.
        Par_AnalyzeLoop(c);
        if (!can_coalesce_with(c, loop))
            break;
        mark(c, IntraParLoopInfo::is_parallel);
        taken = true;
    }
    if (!taken)
        return false;
    // Without a single index the division is cyclic, so a variable that rules out cyclic
    // assignment rules out the merge as well.
    if (*one_index || !Par_ForbidsCyclic(loop))
        return true;
    /* The loops stay serial: take back the marks the walk set. */
    clear_chain_marks(loop);
    return false;
}

// A missing expression counts as unfit, so a loop whose bound or step cannot be found is no
// candidate.
bool has_def_or_unopt(const ILNode* tree) { return !tree || Hopt_TreeHasDefOrUnoptVar(tree); }

/* The loop of the chain below the loop at the nest level. */
Loop* chain_loop_at_level(Loop* loop, int32_t level)
{
    Loop* at = loop;
    // Levels are counted from the loop's own: from level 1, level 3 is two steps down. If the
    // chain is shorter, its innermost loop is returned.
    for (int32_t l = info(loop)->nest_level; l < level && at->FirstChildLoop; ++l)
        at = at->FirstChildLoop;
    return at;
}

bool mentions(const ILNode* tree, const Object* var)
{
    if (!tree)
        return false;
    if (Hopt_IsOptVarNode(tree) && Get_Object_Of_Node(tree) == var)
        return true;
    bool found = false;
    IL_ForEachChild(tree, [&](const ILNode* c) { found = found || mentions(c, var); });
    return found;
}

/* The variable itself, or sums, differences, products, quotients and
 * negations of it with terms free of it. */
bool is_affine_of(const ILNode* tree, const Object* var)
{
    if (!tree || !var)
        return false;
    if (Hopt_IsOptVarNode(tree) && Get_Object_Of_Node(tree) == var)
        return true;
    switch (IL_Kind(tree)) {
    case IL_ADD: case IL_SUB: case IL_MUL: case IL_DIV: case IL_MINUS: {
        bool affine = false, ok = true;
        // A part that mentions the variable without being affine in it spoils the whole
        // expression: with variable i, n - i is accepted, but i plus a call on i is not.
        IL_ForEachChild(tree, [&](const ILNode* c) {
            if (is_affine_of(c, var))
                affine = true;
            else if (mentions(c, var))
                ok = false;
        });
        return ok && affine;
    }
    default:
        return false;
    }
}

bool inner_bounds_follow(const Loop* loop, const Loop* outer)
{
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop) {
        // Skipping such a loop also skips the loops inside it.
        if (!Hopt_IsDoFormLoop(c) || !Hopt_IsSimpleInductionLoop(c))
            continue;
        const Object* var = Hopt_GetLoopControlVar(outer);
        const ILNode* init = Hopt_GetLoopInitialValue(c);
        const ILNode* limit = Hopt_GetLoopTerminationTest(c);
        // One bound must move with the outer variable while the other stands still, as in an inner
        // loop from i to n. The inner length then changes steadily over the outer iterations, and
        // equal blocks of them would carry unequal work.
        if ((is_affine_of(init, var) && Hopt_IsLoopInvariantExp(limit, outer)) ||
            (is_affine_of(limit, var) && Hopt_IsLoopInvariantExp(init, outer)))
            return true;
        if (inner_bounds_follow(c, outer))
            return true;
    }
    return false;
}

/* The ranges of the control variable that keep every subscript linear in
 * it inside its declared dimension narrow [lo, hi]. */
void narrow_by_array_bounds(const Loop* loop, int64_t* lo, int64_t* hi)
{
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next) {
        const ArrayDict* dims = o->Kind == OBJ_ARRAY && o->Symbol ? o->Symbol->Array : nullptr;
        if (!dims || dims->NumOfDims <= 0)
            continue;
        for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            if (!rb->BBlock || !rb->BBlock->Ext || !Hopt_IsBBlockInLoop(rb->BBlock, loop) ||
                (rb->RefBlockFlags & RBF_RefPointIsOmitted))
                continue;
            // The walk ends at LastRefPoint of this block and does not rely on NextRef being null
            // there.
            for (ILNode* ref = rb->FirstRefPoint; ref; ref = ref == rb->LastRefPoint ? nullptr : RP(ref)->NextRef) {
                const SNF_Vector* snf = SNF_Of_RefPoint(ref);
                if (!snf || snf == SNF_Vector_Unknown || snf->Dimension != dims->NumOfDims)
                    continue;
                for (int32_t d = 0; d < snf->Dimension; ++d) {
                    const ArrayDimension& dim = dims->Dims[d];
                    const ENF* e = snf->Element[d];
                    // Bits 6u mark a dimension without known bounds, as Par_VarCopySize also reads
                    // them, so it cannot limit the variable.
                    if ((dim.Flags & 6u) || !e || e == ENF_Unknown || !e->Linear_Part ||
                        e->Linear_Part == ENF_Linear_Part_Unknown)
                        continue;
                    const ENF_Linear_Part* lin = e->Linear_Part;
                    int64_t c = 0;
                    // Entry is indexed from Low_Level, so with levels 2 to 3 the entry of level 3
                    // is at index 1. A loop not found there leaves c at 0.
                    for (int32_t l = lin->Low_Level; l <= lin->High_Level; ++l)
                        if (lin->Entry[l - lin->Low_Level].Loop == loop)
                            c = lin->Entry[l - lin->Low_Level].Coefficient;
                    // This also keeps zero out of the divisions below.
                    if (c == 0)
                        continue;
                    const int64_t k = e->Constant, lb = dim.LowerBound, ub = dim.UpperBound;
                    // Solves lb <= c*i + k <= ub for i. Subscript 2*i+1 in 1:10 gives 0 to 4. A
                    // negative c swaps the ends: 10-i in 1:10 gives (10-10)/-1 = 0 to (1-10)/-1 =
                    // 9. Division truncates, so the range is an estimate, used for predicting a
                    // length and not for proving one.
                    const int64_t from = c > 0 ? (lb - k) / c : (ub - k) / c;
                    const int64_t to = c > 0 ? (ub - k) / c : (lb - k) / c;
                    if (from > *lo)
                        *lo = from;
                    if (to < *hi)
                        *hi = to;
                }
            }
        }
    }
}

} // namespace

int32_t Par_NestDepth(const Loop* loop)
{
    // The deepest branch counts, whether or not the loops are perfectly nested. A loop without
    // inner loops has depth 1.
    int32_t deepest = 0;
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop) {
        const int32_t d = Par_NestDepth(c);
        if (d > deepest)
            deepest = d;
    }
    return deepest + 1;
}

/* Exit edges run from the target outside (first) to the block inside
 * (second). */
static bool inner_exits_stay_in(const Loop* inner, const Loop* loop)
{
    for (const EdgeListNode* e = inner->ExitEdgeList; e; e = e->next)
        if (!e->first || !Hopt_IsBBlockInLoop(e->first, loop))
            return false;
    for (const Loop* c = inner->FirstChildLoop; c; c = c->NextLoop)
        if (!inner_exits_stay_in(c, loop))
            return false;
    return true;
}

const BBlock* Par_LoopTestBlock(const Loop* loop)
{
    // A loop that tests at its end leaves from the block its single back edge starts in; in other
    // cases the header is taken as the test block.
    if (Hopt_IsDoFormLoop(loop) && !Hopt_IsPretestDoLoop(loop) && loop->NumOfBackEdge == 1 && loop->BackEdgeList)
        return loop->BackEdgeList->second;
    return loop->LoopHeader;
}

bool Par_HasSideExit(const Loop* loop)
{
    // An ordinary end leaves from the test block, so an exit edge from another block is a jump out
    // of the loop's body.
    const BBlock* test = Par_LoopTestBlock(loop);
    for (const EdgeListNode* e = loop->ExitEdgeList; e; e = e->next)
        if (e->second != test)
            return true;
    // Inner loops may exit freely as long as they land inside this loop; a jump further out would
    // end this loop early.
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        if (!inner_exits_stay_in(c, loop))
            return true;
    return false;
}

bool Par_IsCandidateLoop(const Loop* loop)
{
    if (loop->LoopFlags & (LOOP_IS_NONOPTIMIZABLE_LOOP | LOOP_CONTAINS_NONOPTIMIZABLE_LOOP))
        return false;
    if (loop->LoopMarks & LOOP_MARK_IS_IRREDUCIBLE_LOOP)
        return false;
    if (!Hopt_IsDoFormLoop(loop) || !Hopt_IsSimpleInductionLoop(loop))
        return false;
    /* the shape test may move the initialization into the preheader */
    if (!Par_HasCanonicalShape(const_cast<Loop*>(loop)) || Par_HasSideExit(loop))
        return false;
    // The sign in subtracts is not needed here; the variable only satisfies the call.
    int32_t subtracts = 0;
    return !has_def_or_unopt(Hopt_GetLoopInitialValue(loop)) &&
           !has_def_or_unopt(Hopt_GetLoopTerminationTest(loop)) &&
           !has_def_or_unopt(Hopt_GetUpdateStepExp(Hopt_GetLoopUpdateStmt(loop), &subtracts));
}

bool Par_IsEffective(Loop* candidate, const Loop* region_loop)
{
    IntraParLoopInfo* c = info(candidate);
    const IntraParLoopInfo* a = info(region_loop);
    // A DIRECTIVE_PARALLEL on the candidate, or a library call anywhere in the region, overrides
    // the cost estimate.
    if (directive_type(candidate) == DIRECTIVE_PARALLEL || (a->stmt_kinds & PAR_STMT_LIB_CALL)) {
        c->flags |= IntraParLoopInfo::is_effective;
        return true;
    }
    // The candidate pays the overhead, but the work is that of the whole region loop. With
    // overhead 100, minimum 1000 and fork cost 500, region work of 1050 is refused, 1300 is
    // accepted without a flag, and 1600 also sets is_effective.
    const double threshold = c->overhead + opt_par_min_granularity_of_loop;
    if (a->granularity < threshold) {
        c->flags |= IntraParLoopInfo::no_effective;
        return false;
    }
    if (a->granularity >= threshold + opt_par_fork_overhead)
        c->flags |= IntraParLoopInfo::is_effective;
    return true;
}

bool Par_ForbidsCyclic(const Loop* loop)
{
    // Under cyclic assignment a processor's iterations are not adjacent, so processor order no
    // longer follows iteration order. The variable classes listed here exclude that division.
    for (const ParVarInfo* v = info(loop)->variables; v; v = v->next) {
        if (v->var_type == PRIVATE && (v->flags & ParVarInfo::need_conditional_final_value))
            return true;
        if (v->var_type == INDUCTION || v->var_type == REDUCTION_MAX_MIN_LOC)
            return true;
    }
    return false;
}

bool Par_PrefersCyclic(const Loop* loop)
{
    // This comes before the directive check, so even a requested cyclic schedule is not preferred
    // for such a loop.
    if (Par_ForbidsCyclic(loop))
        return false;
    if (loop->ParallelDirective_ && loop->ParallelDirective_->IterationScheduleType == SCHEDULE_CYCLIC)
        return true;
    if (!opt_par_cyclic)
        return false;
    return Hopt_IsDoFormLoop(loop) && inner_bounds_follow(loop, loop);
}

bool Par_TryCoalescing(Loop* loop, bool* one_index)
{
    *one_index = true;
    // A count in the directive takes precedence and does not depend on opt_par_coalescing.
    const ILNode* count = coalescing_count(loop);
    return count ? directive_coalescing(loop, count, one_index) : option_coalescing(loop);
}

bool Par_ChooseDivision(Loop* loop)
{
    IntraParLoopInfo* r = info(loop);
    bool one_index = true;
    // Coalescing goes first because a merged nest can be long enough where the loop alone is not:
    // lengths 4 and 8 give 32, which passes a minimum of 16 that 4 would fail below.
    if (Par_TryCoalescing(loop, &one_index)) {
        r->division_type = one_index ? PAR_DIVISION_COALESCED : PAR_DIVISION_COALESCED_CYCLIC;
        for (const Loop* c = loop->FirstChildLoop; c; c = c->FirstChildLoop)
            if (has(c, IntraParLoopInfo::is_parallel) && info(c)->sync_level > r->sync_level)
                r->sync_level = info(c)->sync_level;
        return true;
    }
    if (r->predicted_loop_length < opt_par_min_loop_length && directive_type(loop) != DIRECTIVE_PARALLEL) {
        r->flags |= IntraParLoopInfo::no_effective;
        return false;
    }
    r->division_type = Par_PrefersCyclic(loop) ? PAR_DIVISION_CYCLIC : PAR_DIVISION_BLOCK;
    return true;
}

Loop* Par_TestLoopNest(Loop* L)
{
    IntraParLoopInfo* r = info(L);
    // The dummy loop is never parallel itself; go_on takes the test to the loops inside it. A null
    // return ends the caller's walk over the list.
    if (Cflow_IsDummyLoop(L)) {
        if (Par_IpsPass == PAR_IPS_PPT && (r->flags & IntraParLoopInfo::parallelize_in_caller))
            return nullptr;
        r->flags |= IntraParLoopInfo::no_parallel;
        return go_on(L);
    }
    if (Par_IpsPass == PAR_IPS_PPT) {
        /* a loop with a call, not rebuilt here, is the interprocedural
         * side's to decide */
        if (!(r->flags & (IntraParLoopInfo::is_permuted | IntraParLoopInfo::is_splitted | IntraParLoopInfo::is_applied_unimodular)) &&
            IPS_LoopHasCall(L))
            return (r->flags & IntraParLoopInfo::is_parallel) ? L->NextLoop : go_on(L);
        // Set only on loops that got past the call test above, so it tells them apart from loops
        // left to the interprocedural side.
        r->flags |= IntraParLoopInfo::tested_locally;
    }
    if (r->flags & (IntraParLoopInfo::no_parallel | IntraParLoopInfo::no_effective))
        return go_on(L);
    // Only this loop is given up. With a limit of 5, a nest of depth 6 loses its outer loop, and
    // the loops inside, now at depth 5, are tested through go_on.
    if (Par_NestDepth(L) > opt_par_max_nest_depth) {
        r->flags |= IntraParLoopInfo::no_parallel;
        r->reasons |= IntraParLoopInfo::exceed_max_nest_depth;
        return go_on(L);
    }
    if (!Par_IsCandidateLoop(L)) {
        r->flags |= IntraParLoopInfo::no_parallel;
        return go_on(L);
    }
    if (Par_IpsPass != PAR_IPS_PPT && !(r->flags & IntraParLoopInfo::analysed)) {
        // Preparation may return a different loop, so the record has to be fetched again and the
        // candidate test repeated on the result.
        L = Par_PrepareLoop(L);
        r = info(L);
        if (!Par_IsCandidateLoop(L)) {
            r->flags |= IntraParLoopInfo::no_parallel;
            return go_on(L);
        }
    }
    Par_ResetDistribution();
    Par_AnalyzeLoop(L);

    Loop* best = nullptr;
    // INT32_MAX lets the first parallelizable inner loop win when the outer one does not qualify.
    int32_t best_level = INT32_MAX;
    if (r->flags & IntraParLoopInfo::is_parallelizable) {
        // If the cost or the division refuses a forced loop, the search goes on as for an ordinary
        // loop, with this one as the first candidate.
        if (directive_forced(L) && Par_IsEffective(L, L) && Par_ChooseDivision(L)) {
            r->flags |= IntraParLoopInfo::is_parallel_nest | IntraParLoopInfo::is_parallel;
            return L->NextLoop;
        }
        best = L;
        best_level = r->sync_level;
    }

    Loop* stop = nullptr;
    // Only the perfectly nested chain is compared. The first loop that breaks it is kept in stop,
    // and its list is tested separately if nothing is chosen for the chain.
    for (Loop* c = L->FirstChildLoop; c; c = c->FirstChildLoop) {
        if (!Par_IsCandidateLoop(c)) {
            mark(c, IntraParLoopInfo::no_parallel);
            stop = c;
            break;
        }
        if (!perfect_do_child(c)) {
            stop = c;
            break;
        }
        Par_AnalyzeLoop(c);
        IntraParLoopInfo* ci = info(c);
        if (!(ci->flags & IntraParLoopInfo::is_parallelizable))
            continue;
        const int32_t s = ci->sync_level;
        if (directive_forced(c)) {
            // The region opens at the sync level but never outside L. With L at level 1 and the
            // forced loop at level 3, a sync level of 2 puts the region on the loop between them.
            Loop* region = r->nest_level >= s ? L : chain_loop_at_level(L, s);
            if (Par_IsEffective(c, region) && Par_ChooseDivision(c)) {
                mark(region, IntraParLoopInfo::is_parallel_nest);
                ci->flags |= IntraParLoopInfo::is_parallel;
                return L->NextLoop;
            }
        }
        // A lower sync level wins, as its region lies further out and is entered less often. On a
        // tie, a loop that fills all processors or has less overhead replaces the current best.
        if (s < best_level) {
            best = c;
            best_level = s;
        } else if (s == best_level && best) {
            const IntraParLoopInfo* bi = info(best);
            if ((!Par_UsesAllProcessors(bi->predicted_loop_length) && Par_UsesAllProcessors(ci->predicted_loop_length)) ||
                ci->overhead < bi->overhead)
                best = c;
        }
    }

    // Work is measured over L, since one region there covers the whole nest. The division is
    // chosen last because it writes marks, and these should only be set for a loop that passed the
    // cost test.
    if (best && best_level <= r->nest_level && Par_IsEffective(best, L) && Par_ChooseDivision(best)) {
        mark(opt_par_parallel_region_level == 1 ? best : L, IntraParLoopInfo::is_parallel_nest);
        mark(best, IntraParLoopInfo::is_parallel);
        return L->NextLoop;
    }

    // On success L becomes both region and parallel loop. Block division is set directly, so the
    // length, coalescing and cyclic checks of Par_ChooseDivision do not apply.
    if (Par_Outermost(L) && Par_IsEffective(L, L)) {
        mark(L, IntraParLoopInfo::is_parallel_nest);
        mark(L, IntraParLoopInfo::is_parallel);
        r->division_type = PAR_DIVISION_BLOCK;
        return L->NextLoop;
    }
    Loop* made = nullptr;
    // The loop handed back in made becomes the next one tested by the caller, so transformed loops
    // go through the whole procedure again.
    if (Par_Splitting(L, &made))
        return made;
    if (Par_Distribute(L, &made, 0))
        return made;
    /* the outer loop carries the dependence: the processors may still run
     * it as a pipeline of blocks of the inner loop */
    int32_t distance = 0, block_size = 0;
    // A pipeline is considered only if no loop of the chain was parallelizable.
    if (!best && Par_TestPipeline(L, &distance, &block_size) && Par_IsEffective(L, L)) {
        mark(L, IntraParLoopInfo::is_parallel_nest);
        mark(L, IntraParLoopInfo::is_parallel);
        r->division_type = PAR_DIVISION_PIPELINE;
        r->pipeline_distance = distance;
        r->pipeline_block_size = block_size;
        return L->NextLoop;
    }

    // The region is now moved inward one loop at a time. With L at level 1 and a best sync level
    // of 2, the test above failed on the level, and the first round here succeeds on it with L's
    // child as region.
    int32_t level = r->nest_level;
    for (Loop* d = L->FirstChildLoop; d; d = d->FirstChildLoop) {
        if (d == stop)
            break;
        ++level;
        if (best && best_level == level && Par_IsEffective(best, d) && Par_ChooseDivision(best)) {
            mark(d, IntraParLoopInfo::is_parallel_nest);
            mark(best, IntraParLoopInfo::is_parallel);
            return L->NextLoop;
        }
        if (Par_Outermost(d) && Par_IsEffective(d, d)) {
            mark(d, IntraParLoopInfo::is_parallel_nest);
            mark(d, IntraParLoopInfo::is_parallel);
            info(d)->division_type = PAR_DIVISION_BLOCK;
            return L->NextLoop;
        }
        if (Par_Splitting(d, &made) || Par_Distribute(d, &made, 0)) {
            // These loops come from inside L, so they are tested here and the caller continues
            // with L's own sibling.
            Par_TestLoopList(made);
            return L->NextLoop;
        }
    }
    /* Nothing else worked: serial PARTs may still leave parallel ones. */
    if (opt_par_partial) {
        if (Par_Distribute(L, &made, 1))
            return made;
        for (Loop* d = L->FirstChildLoop; d && d != stop; d = d->FirstChildLoop)
            if (Par_Distribute(d, &made, 1)) {
                Par_TestLoopList(made);
                return L->NextLoop;
            }
    }
    // The chain stays serial at this point, but the loops from stop inward have not been searched
    // yet.
    if (stop)
        Par_TestLoopList(stop);
    return L->NextLoop;
}

void Par_TestLoopList(Loop* loop)
{
    // The next loop comes from the test and not from NextLoop, because a transformation may have
    // put other loops in place of the tested one.
    while (loop)
        loop = Par_TestLoopNest(loop);
}

void Par_TestScope(void)
{
    Loop* root = Cflow_ScopeRootLoop();
    if (root)
        Par_TestLoopNest(root);
}

/* ---- the per-loop analysis ---------------------------------------------- */

void Par_PrepareDependences(Loop* loop)
{
    // The walk below marks the whole nest, so later calls for inner loops return here and keep the
    // levels counted from the top of the nest.
    if (has(loop, IntraParLoopInfo::analysed))
        return;
    Hopt_UpdateSNFVectorsOfLoop(loop);
    Create_All_Array_DEP_Info_In_Loop_For_Parallelize(loop);
    auto walk = [](auto& self, Loop* l, int32_t level) -> void {
        IntraParLoopInfo* r = info(l);
        r->flags |= IntraParLoopInfo::analysed;
        r->nest_level = level;
        for (Loop* c = l->FirstChildLoop; c; c = c->NextLoop)
            self(self, c, level + 1);
    };
    // The dummy loop gets level 0 so that real outermost loops have level 1 whichever way the
    // analysis was started.
    walk(walk, loop, Cflow_IsDummyLoop(loop) ? 0 : 1);
}

Par_StmtInfo* Par_NewStmtInfo(ILNode* statement, Loop* loop)
{
    auto* s = static_cast<Par_StmtInfo*>(AllocSectionMemZero(PAR_MemSection, (int32_t)sizeof(Par_StmtInfo)));
    s->statement = statement;
    s->cost = Par_StmtCost(statement, loop, &s->kinds, &s->flags);
    // Without a table the record is still returned, and the cost computation can use it.
    if (Par_StmtInfoTable)
        Par_AddStmtInfo(s);
    return s;
}

int32_t Par_PredictLoopLength(const Loop* loop)
{
    if (Cflow_IsDummyLoop(loop))
        return 1;
    int64_t n = 0;
    if (const_loop_length(loop, &n))
        return (int32_t)n;
    if (!Hopt_IsDoFormLoop(loop) || !Hopt_IsSimpleInductionLoop(loop))
        return opt_par_default_loop_length;
    int64_t step = 0;
    if (!Hopt_GetLoopConstStep(loop, &step)) {
        HoptLoopTest test{};
        // With an unknown step only its direction is derived, and a step of one is assumed for the
        // estimate.
        step = Hopt_AnalyzeLoopTerminationTest(loop, &test) ? 1 : -1;
    }
    // The 32-bit limits stand for an end that nothing has narrowed yet.
    int64_t lo = INT32_MIN, hi = INT32_MAX, v = 0;
    narrow_by_array_bounds(loop, &lo, &hi);
    // A constant bound replaces what the subscripts suggested. The starting value is the low end
    // when counting up and the high end when counting down; the limit is consulted only if the
    // start is not constant.
    if (Hopt_GetIntConstValue(Hopt_GetLoopInitialValue(loop), &v)) {
        if (step >= 1)
            lo = v;
        else
            hi = v;
    } else if (Hopt_GetIntConstValue(Hopt_GetLoopTerminationTest(loop), &v)) {
        if (step > 0)
            hi = v;
        else
            lo = v;
    }
    if (lo > INT32_MIN && hi < INT32_MAX && lo < hi && step != 0) {
        const int64_t s = step < 0 ? -step : step;
        // From 1 to 100 by 3 gives (99 + 3) / 3 = 34 iterations. With 4 processors this is rounded
        // down to 32, a multiple of the processor count; a length not above that count is kept.
        n = (hi - lo + s) / s;
        const int64_t p = opt_par_proc_num;
        return (int32_t)(p > 0 && n > p ? n / p * p : n);
    }
    return opt_par_default_loop_length;
}

void Par_ComputeLoopCost(Loop* loop)
{
    IntraParLoopInfo* r = info(loop);
    if (r->flags & IntraParLoopInfo::cost_computed)
        return;
    // Set before the work starts: a second call would add the statements' records again.
    r->flags |= IntraParLoopInfo::cost_computed;
    int64_t n = 0;
    if (Cflow_IsDummyLoop(loop)) {
        r->flags |= IntraParLoopInfo::trip_count_known;
        r->trip_count = 1;
    } else if (const_loop_length(loop, &n)) {
        r->flags |= IntraParLoopInfo::trip_count_known;
        r->trip_count = (int32_t)n;
    }
    double iteration = 0.0;
    for (BBlockListNode* b = loop->BBlockList; b; b = b->next) {
        double cost = 0.0;
        for (ILNode* stmt : IL_Stmts(b->block)) {
            const Par_StmtInfo* s = Par_NewStmtInfo(stmt, loop);
            cost += s->cost;
            r->stmt_kinds |= s->kinds;
            // Kinds and blocking flags are collected from every listed block, even from a header
            // whose cost is left out below.
            if (s->flags & PAR_STMT_BLOCKS)
                r->flags |= IntraParLoopInfo::has_no_parallel_stmt;
            if (s->flags & PAR_STMT_BLOCKS_ALL)
                r->flags |= IntraParLoopInfo::has_all_no_parallel_stmt;
        }
        /* A header that holds only the test is not part of an iteration's
         * work; the header of a loop that tests at its end is. */
        if (b->block != loop->LoopHeader || (Hopt_IsDoFormLoop(loop) && !Hopt_IsPretestDoLoop(loop)))
            iteration += cost;
    }
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop) {
        Par_ComputeLoopCost(c);
        const IntraParLoopInfo* ci = info(c);
        // An inner loop adds its complete work to one outer iteration: 10 iterations of cost 4 add
        // 40, and with 5 of its own and 100 iterations the outer loop reaches 4500.
        iteration += ci->granularity;
        r->stmt_kinds |= ci->stmt_kinds;
        r->flags |= ci->flags & (IntraParLoopInfo::has_no_parallel_stmt | IntraParLoopInfo::has_all_no_parallel_stmt);
    }
    r->predicted_loop_length = Par_PredictLoopLength(loop);
    r->iteration_cost = iteration;
    r->granularity = r->predicted_loop_length * iteration;
}

void Par_AnalyzeLoop(Loop* loop)
{
    IntraParLoopInfo* r = info(loop);
    if (Hopt_IsDoFormLoop(loop) && !Hopt_CheckLoopControlVarUse(loop))
        r->flags |= IntraParLoopInfo::control_var_final_value;
    Par_PrepareDependences(loop);
    // Costs must precede the overhead, which reads predicted_loop_length. Costs and dependences
    // are kept from the first call, while variables and overhead are worked out again when their
    // condition holds.
    Par_ComputeLoopCost(loop);
    const bool forced = opt_par_put_stf || Par_IpsPass != PAR_IPS_NONE ||
                        (loop->ParallelDirective_ && loop->ParallelDirective_->ParallelDirectiveType == 2);
    if (forced || !(r->flags & IntraParLoopInfo::has_all_no_parallel_stmt)) {
        Par_AnalyzeVariables(loop);
        Par_ComputeOverhead(loop);
    }
    if (Par_IsParallelizable(loop)) {
        r->flags |= IntraParLoopInfo::is_parallelizable;
        // The sync level reads the variables' classes and dependence sets, so it follows their
        // analysis; it is set only for parallelizable loops.
        r->sync_level = Par_ComputeSyncLevel(loop);
    } else if (r->flags & (IntraParLoopInfo::has_all_no_parallel_stmt | IntraParLoopInfo::has_all_no_parallel_var)) {
        r->flags |= IntraParLoopInfo::no_parallel;
    } else if (!(r->predicted_loop_length >= opt_par_proc_num && r->granularity >= opt_par_min_granularity_of_loop)) {
        // A loop that is large enough gets neither flag and thus remains open to the
        // transformations in Par_TestLoopNest.
        r->flags |= IntraParLoopInfo::no_effective;
    }
}

double Par_VarCopySize(const ParVarInfo* var)
{
    const Object* o = static_cast<const Object*>(var->object);
    // The size is in elements. Scalars and invariant arrays count as one.
    if (!o || o->Kind != OBJ_ARRAY || (var->flags & ParVarInfo::is_invariant_array))
        return 1.0;
    const ArrayDict* dims = o->Symbol ? o->Symbol->Array : nullptr;
    if (!dims || dims->NumOfDims <= 0)
        return (double)opt_par_default_loop_length;
    double n = 1.0;
    for (int32_t i = 0; i < dims->NumOfDims; ++i) {
        const ArrayDimension& d = dims->Dims[i];
        // An unknown dimension counts with the default loop length: 10 known elements by an
        // unknown dimension and a default of 60 give 600.
        const bool known = !(d.Flags & 6u);
        n *= known ? (double)(d.UpperBound - d.LowerBound + 1) : (double)opt_par_default_loop_length;
    }
    return n;
}

void Par_ComputeOverhead(Loop* loop)
{
    IntraParLoopInfo* r = info(loop);
    r->overhead = 0.0;
    // The overhead then stays zero, and Par_IsEffective compares the work with the minimum
    // granularity alone.
    if (opt_par_no_overhead)
        return;
    const double p = opt_par_proc_num, b = opt_par_barrier_overhead;
    for (const ParVarInfo* v = r->variables; v; v = v->next) {
        const double size = Par_VarCopySize(v);
        const uint32_t f = v->flags;
        if (v->var_type == PRIVATE) {
            if (f & ParVarInfo::need_init_value)
                r->overhead += 5.0 * size;
            // A conditional final value costs more, as it grows with the processors and adds a
            // barrier. For 100 elements, 4 processors and a barrier of 200 it is 10*100*4 + 200 =
            // 4200, against 500 for an unconditional one.
            if (f & ParVarInfo::need_conditional_final_value)
                r->overhead += 10.0 * size * p + b;
            else if (f & ParVarInfo::need_final_value)
                r->overhead += 5.0 * size;
        } else if (v->var_type == INDUCTION) {
            // The barrier belongs to the second alternative only: a known induction value costs
            // 5.0 and nothing more.
            r->overhead += v->induction_value ? 5.0 : 10.0 * r->predicted_loop_length + b;
        } else if (Par_IsReduction(v->var_type)) {
            r->overhead += 5.0 * size * p + b;
        }
    }
}

namespace {

// Both ends of the range must be zero; a range such as -1 to 1 may still carry a dependence.
bool element_is_zero(const DEP_Vector_Element& e) { return e.Min_Distance == 0 && e.Max_Distance == 0; }

/* The nest level of a vector element's loop, 0 when it has none. */
int32_t element_level(const DEP_Vector_Element& e) { return e.Loop ? info(e.Loop)->nest_level : 0; }

/* The copies that L's array variables need can be made once at R. */
bool array_regions_invariant_in(const Loop* L, const Loop* R)
{
    for (const ParVarInfo* v = info(L)->variables; v; v = v->next) {
        const Object* o = static_cast<const Object*>(v->object);
        if (!o || o->Kind != OBJ_ARRAY)
            continue;
        if (v->var_type == PRIVATE) {
            // Private arrays that need neither a starting nor a final value pass without a copy
            // and do not hold the region back.
            if ((v->flags & ParVarInfo::need_init_value) && !region_known_invariant(v->exposed_use_region, R))
                return false;
            if (v->flags & (ParVarInfo::need_final_value | ParVarInfo::is_allocatable_array)) {
                int64_t n = 0;
                // The last iteration supplies the final value, so R must be known to run at least
                // once.
                if (!const_loop_length(R, &n) || n <= 0 || !region_known_invariant(v->def_region, R))
                    return false;
            }
        } else if (v->var_type >= REDUCTION_SUM && v->var_type <= REDUCTION_ABS_MIN) {
            if (!region_known_invariant(v->def_region, R))
                return false;
        }
    }
    return true;
}

/* The loop of L's chain of parents at the nest level. */
const Loop* enclosing_at_level(const Loop* L, int32_t level)
{
    const Loop* l = L;
    while (l && info(l)->nest_level > level)
        l = l->ParentLoop;
    // Null means that the chain has no loop of exactly this level; the result can be L itself.
    return l && info(l)->nest_level == level ? l : nullptr;
}

} // namespace

int32_t Par_ComputeSyncLevel(const Loop* L)
{
    // The loop's own level is the fallback: the region then opens at L and no outer loop has to be
    // crossed.
    const int32_t own = info(L)->nest_level;
    const ParallelDirective* d = L->ParallelDirective_;
    if ((d && (d->Condition || d->Coalescing)) || !L->ParentLoop)
        return own;
    /* How far out the perfect nest around L reaches. */
    const Loop* cur = L;
    // Each step outward needs an analysed parent exactly one level up, a perfect nest, bounds of L
    // that do not vary in that parent, and a control variable not needed afterwards.
    for (const Loop* p = L->ParentLoop; p; p = p->ParentLoop) {
        if (!has(p, IntraParLoopInfo::analysed) || info(p)->nest_level != info(cur)->nest_level - 1 ||
            has(p, IntraParLoopInfo::no_parallel) || !perfect_do_child(cur) || !bounds_invariant_in(L, p) ||
            !Hopt_CheckLoopControlVarUse(cur))
            break;
        cur = p;
    }
    if (cur == L)
        return own;
    /* Each level that carries a dependence of a shared array keeps the
     * region below it. */
    const Loop* R = cur;
    int32_t deepest = 0;
    for (const ParVarInfo* v = info(L)->variables; v; v = v->next) {
        // One variable of these classes is enough to keep the region at L.
        if (v->var_type == SERIAL || v->var_type == INDUCTION || v->var_type == REDUCTION_MAX_MIN_LOC)
            return own;
        const Object* o = static_cast<const Object*>(v->object);
        if (v->var_type != SHARED || !o || o->Kind != OBJ_ARRAY)
            continue;
        for (const ParVectorCell* c = static_cast<const ParVectorCell*>(v->dep_set); c; c = c->next) {
            const DEP_Vector* vec = c->vector;
            int32_t j = 0;
            bool positive_met = false;
            for (int32_t i = 0; i < vec->Dimension; ++i) {
                const DEP_Vector_Element& e = vec->Element[i];
                if (e.Loop == L) {
                    // A zero element for L keeps the dependence within one iteration of L.
                    // Otherwise the region must lie below level j: with distance 1 at level 1, 0
                    // at level 2 and -1 to 1 at L on level 3, R becomes the level 2 loop. Taking
                    // only a larger j keeps the innermost demand of all vectors.
                    if (!element_is_zero(e) && j > deepest) {
                        const Loop* at = enclosing_at_level(L, j);
                        if (at && at->FirstChildLoop) {
                            R = at->FirstChildLoop;
                            deepest = j;
                        }
                    }
                    break;
                }
                // After an outer element that is surely positive, further elements no longer
                // matter, since that loop already carries the dependence.
                if (positive_met || element_is_zero(e))
                    continue;
                j = element_level(e);
                if (e.Min_Distance > 0)
                    positive_met = true;
            }
        }
    }
    // The region moves inward until the array copies can be made once at R, and stops at L at the
    // latest.
    while (R != L && R->FirstChildLoop && !array_regions_invariant_in(L, R))
        R = R->FirstChildLoop;
    return info(R)->nest_level;
}
