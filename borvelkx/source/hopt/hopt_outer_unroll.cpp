/*
 * Outer unrolling of non-linear loop nests (unroll and jam).
 *
 * A nest whose subscripts are not all linear is out of reach of the
 * unimodular transformations, but its outer loop can still be unrolled and
 * its copies jammed into the inner loops, so that the inner loops run once
 * for several outer iterations.  That is safe when no array written in the
 * nest has a dependence carried by the outer loop and every scalar the
 * nest writes is an inner loop's own (its control variable or start) or
 * can be given to each copy as a variable of its own.
 */
#include "hopt/hopt_outer_unroll.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/logical_message.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "hopt/hopt_estimate.h"
#include "hopt/hopt_loops.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_unroll_jam.h"
#include "hopt/hopt_unroll_rules.h"

namespace {

// Ceiling for both ways of choosing an amount: the automatic search starts from it and only goes
// down, while a directed or listed amount above it is not cut back but leaves the nest as it is,
// so 9 gives no unrolling rather than 8.
constexpr int32_t kMaxCopies = 8;
constexpr int32_t kMaxInnermostStmts = 5;
constexpr int32_t kMaxBetweenStmts = 2;

/* The Unroll directive of the loop with its amount. */
bool unroll_directive(const Loop* loop, int32_t* amount)
{
    // The amount is written only when the answer is true, so callers set their own default (-1 or
    // 0) before the call.
    const LoopOptimizeOptions* o = loop->LoopOptimizeOptions_;
    if (!o || !o->unroll.given)
        return false;
    *amount = o->unroll.value;
    return true;
}

bool expand_off(const Loop* loop)
{
    const LoopOptimizeOptions* o = loop->LoopOptimizeOptions_;
    return o && o->expand.given && o->expand.value == 0;
}

// A null tree or a null object answers false, so a bound or step that is absent counts as not
// reading the variable.
bool reads_object(const ILNode* tree, const Object* o)
{
    return tree && o && IL_AnyNode(tree, [o](const ILNode* n) { return Hopt_IsRefOfObject(n, o); });
}

// Null for a block that ends or branches as well as for a null block, so walks can chain calls and
// stop at the first fork.
BBlock* single_successor(const BBlock* b)
{
    return b && BBlock_NumSucc(b) == 1 ? b->HeadSuccList->BBlock_ : nullptr;
}

/* The statements of the block other than the one left out. */
int32_t count_but(const BBlock* b, const ILNode* left_out)
{
    // The statement left out is told by identity; with null every statement of the block is
    // counted.
    int32_t n = 0;
    for (ILNode* head : IL_Stmts(b))
        if (IL_Op(head, 1) != left_out)
            ++n;
    return n;
}

/* The statements between the loops of a loop with inner loops: at most two,
 * and only with nonperfect_unrolling or an Unroll directive above one. */
bool between_loops_allow(Loop* loop, Loop* top)
{
    /* a header that tests and branches: the loop runs on along its TAKEN edge */
    if (Hopt_GetBBlockExitKind(loop->LoopHeader) != 2)
        return false;
    // The walk follows control through one iteration: current is the block reached so far, and
    // each inner loop in list order must begin there, directly or behind a guard. A block off this
    // path makes the walk miss a preheader or the header at the end, and the nest is refused.
    BBlock* current = Hopt_GetSuccOfEdgeKind(loop->LoopHeader, EDGE_TAKEN);
    if (!current || !Hopt_IsBBlockInLoop(current, loop))
        return false;
    int32_t count = 0;
    BBlock* last_exit = nullptr;
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop) {
        BBlock* pre = c->LoopPreheader;
        BBlock* exit = Hopt_GetLoopExitBBlock(c);
        if (!pre || !exit)
            return false;
        if (pre == current) {
            current = exit;
        } else {
            /* a zero-trip guard of the inner loop */
            const ILNode* guard = Hopt_CountStmtsInBBlock(current) == 1 ? BBlock_GetEndStmt(current, 0) : nullptr;
            // The guard must be the block's only statement, define nothing and test a condition
            // invariant in the top loop, so that its answer is the same for all the outer
            // iterations that are to share one run of the inner loop.
            if (!guard || IL_Kind(guard) != IL_IF || Hopt_GetBBlockExitKind(current) != 2 ||
                Hopt_TreeHasDefOrUnoptVar(guard) ||
                !Hopt_IsLoopInvariantExp(Hopt_GetIfCondition(guard), top))
                return false;
            // Both ways round the guard have to meet again: the edge that skips the inner loop
            // must lead to the same block as the inner loop's exit.
            BBlock* skip = Hopt_GetSuccOfEdgeKind(current, EDGE_NOT_TAKEN);
            if (Hopt_GetSuccOfEdgeKind(current, EDGE_TAKEN) != pre || BBlock_NumPred(pre) != 1 || !skip ||
                single_successor(exit) != skip)
                return false;
            current = skip;
        }
        // last_exit marks an exit block that control has reached but whose statements are not yet
        // in count. After a guarded loop current is the joining block instead, so the mark is
        // null.
        last_exit = pre == c->LoopPreheader && current == exit ? exit : nullptr;
        if (Loop* next = c->NextLoop) {
            BBlock* s = single_successor(current);
            if (s && s == next->LoopPreheader && BBlock_NumPred(s) == 1) {
                current = s;
                last_exit = nullptr;
            }
        }
        // The initialization of an inner loop's control variable belongs to that loop and is not
        // charged as a statement between loops; with any other kind of inner loop the whole
        // preheader is counted.
        const ILNode* init = Hopt_IsControlVarInduction(c) ? Hopt_GetLoopInitStmt(c) : nullptr;
        count += count_but(pre, init);
    }
    if (single_successor(current) != loop->LoopHeader)
        return false;
    const ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    // Here current is the block that leads back to the header. If it is also the last inner loop's
    // exit, its statements besides the update join the count; after a guarded loop it may hold
    // nothing but the update.
    if (current == last_exit) {
        count += count_but(current, update);
    } else if (count_but(current, update) != 0) {
        return false;
    }
    // With count 0 the nest passes without any option; 1 or 2 pass only with the option or with a
    // directed amount of 2 or more; 3 is refused even then.
    int32_t directed = 0;
    const bool directive = unroll_directive(loop, &directed) && directed > 1;
    return count == 0 || (count <= kMaxBetweenStmts && (opt_hopt_nonperfect_unrolling || directive));
}

/* The reference defines the control variable of the loop of its block, or
 * is the initialization of the loop that its block's single successor
 * heads. */
bool loop_own_definition(ILNode* reference, const Object* o)
{
    ILNode* s = Hopt_GetStmtOfRef(reference);
    BBlock* b = s ? IL_GetBBlockOfNode(s) : nullptr;
    if (!b || !b->Ext)
        return false;
    Loop* own = b->Ext->BelongingLoop;
    if (own && Hopt_IsDoFormLoop(own) && Hopt_GetLoopControlVar(own) == o)
        return true;
    // Second accepted form: the definition stands outside the loop it starts. Comparing the
    // successor with the header of its loop rules out a block that merely runs on into the middle
    // of a loop body.
    BBlock* next = single_successor(b);
    Loop* entered = next && next->Ext ? next->Ext->BelongingLoop : nullptr;
    return entered && entered->LoopHeader == next && Hopt_IsDoFormLoop(entered) && Hopt_GetLoopInitStmt(entered) == s;
}

template <class F> void each_reference(const DEP_Object_Record* r, F f)
{
    for (const RefBlock_Cell* c = r->RefBlocks; c; c = c->Next)
        if (c->RefBlock && RB_Kind(c->RefBlock) != DUMMY_REFBLOCK)
            for (ILNode* ref = c->RefBlock->FirstRefPoint; ref; ref = RP(ref)->NextRef)
                f(ref);
}

// Errs towards a write: an unknown reference, or an address taken outside a call, also makes the
// object not read-only.
bool read_only(const DEP_Object_Record* r)
{
    bool only = true;
    each_reference(r, [&](ILNode* ref) {
        const int32_t kind = RP_Kind(RP(ref));
        if (kind == REF_UNKNOWN || kind == REF_DEFINE || kind == REF_DEFINE_AND_USE || Hopt_IsAddressRefOutsideCall(ref))
            only = false;
    });
    return only;
}

/* No pair of the array's references depends across outer iterations. */
bool array_allows(const DEP_Object_Record* r, Loop* loop)
{
    // Pairs are taken in both orders and each reference also with itself, so n references cost n *
    // n dependence queries. A null set counts as no dependence.
    std::vector<ILNode*> refs;
    each_reference(r, [&](ILNode* ref) { refs.push_back(ref); });
    for (ILNode* a : refs)
        for (ILNode* b : refs) {
            const DEP_Vector_Set* s = Make_DEP_Vector_Set_Of_Refs(a, b, loop);
            for (const DEP_Vector* v = s ? s->First : nullptr; v; v = v->Next) {
                int32_t lo = 0, hi = 0;
                // Element 1 is taken as the distance in the outer loop. An upper bound of 0 keeps
                // the pair within one outer iteration; an upper bound of 1 means that jammed
                // copies could run its two accesses in the wrong order, and the array is refused.
                Get_DEP_Vector_Element(v, 1, &lo, &hi);
                if (hi != 0)
                    return false;
            }
        }
    return true;
}

bool scalar_allows(const DEP_Object_Record* r, Loop* loop, OuterUnrollScalar** list)
{
    // Three ways to pass, tried from the cheapest: never written, written only as the inner loops'
    // own control, or private to each copy. Only the last one adds to the list.
    if (read_only(r))
        return true;
    bool own = true;
    // Plain reads do not matter here; a single definition that is not a loop's own, or a single
    // unclear reference, sends the scalar on to the privatization test.
    each_reference(r, [&](ILNode* ref) {
        const int32_t kind = RP_Kind(RP(ref));
        if (kind == REF_UNKNOWN || Hopt_IsAddressRefOutsideCall(ref))
            own = false;
        else if ((kind == REF_DEFINE || kind == REF_DEFINE_AND_USE) && !loop_own_definition(ref, r->Object))
            own = false;
    });
    if (own)
        return true;
    /* private to each copy: set on the way from the body's start that
     * every iteration takes, or in an inner loop, where every iteration of
     * the outer loop that reads it sets it first */
    const auto privatize = [&] {
        // The cell goes in front of what the list already holds, so *list must be null or a valid
        // list on entry. The caller frees the cells, also when a later object makes the whole
        // check fail.
        auto* cell =
            static_cast<OuterUnrollScalar*>(AllocMemZero(CflowFuncMemSection, (int32_t)sizeof(OuterUnrollScalar)));
        cell->object = r->Object;
        cell->next = *list;
        *list = cell;
        return true;
    };
    BBlock* b = Hopt_GetLoopBodyFirstBBlock(loop);
    // Only blocks that every iteration passes are visited, since the walk ends at the first
    // branch. The counter bounds a walk caught in a cycle that never comes back to the header.
    for (int32_t guard = 0; b && b != loop->LoopHeader && guard < 10000; ++guard) {
        const RefBlock* rb = Get_RefBlock_In_BBlock(b, r->Object);
        if (rb && Hopt_IsPrivatizableInLoop(rb, loop))
            return privatize();
        b = single_successor(b);
    }
    for (const RefBlock_Cell* c = r->RefBlocks; c; c = c->Next) {
        const RefBlock* rb = c->RefBlock;
        const Loop* in = rb && rb->BBlock && rb->BBlock->Ext ? rb->BBlock->Ext->BelongingLoop : nullptr;
        if (in && in != loop && Hopt_IsBBlockInLoop(rb->BBlock, loop) && RB_Kind(rb) != DUMMY_REFBLOCK &&
            Hopt_IsPrivatizableInLoop(rb, loop))
            return privatize();
    }
    return false;
}

LoopMessageInfo message_of(const Loop* loop)
{
    LoopMessageInfo info{};
    info.serial = loop->SerialNumber;
    info.statement_num = loop->StatementNum;
    info.statement_line = Hopt_LoopSourceLine(loop);
    return info;
}

// Leaves the unrolling in the loop's low-level record, which is created when absent; if it has no
// Transform part, nothing is noted.
void write_diagnosis(Loop* loop, int32_t copies)
{
    static const char kText[] = "非線形ネスト外側ループ";
    if (!loop->LowLevelLoopInfo_)
        loop->LowLevelLoopInfo_ = CflowNewLowLevelLoopInfo(CflowFuncMemSection);
    auto* t = loop->LowLevelLoopInfo_->Transform;
    if (!t)
        return;
    t->UnrollDone |= 1;
    t->UnrollFactor = copies;
    auto* text = static_cast<char*>(DiagStrDup((int32_t)sizeof kText));
    // sizeof counts the terminating zero, so the copy is a complete string.
    std::memcpy(text, kText, sizeof kText);
    t->UnrollText = text;
}

bool unrolled_and_jammed(Loop* loop, int32_t copies, const OuterUnrollScalar* list)
{
    std::vector<Object*> scalars;
    for (const OuterUnrollScalar* s = list; s; s = s->next)
        scalars.push_back(s->object);
    return Hopt_UnrollAndJamLoop(loop, copies, scalars);
}

// One subscript that is unknown or not linear is enough. A reference without a vector answers
// false, and the unknown vector is a marker that must be recognized before its dimension is asked
// for.
bool nonlinear_element(const ILNode* reference)
{
    const SNF_Vector* v = SNF_Vector_Of_RefPoint(reference);
    if (!v)
        return false;
    if (v == SNF_Vector_Unknown)
        return true;
    for (int32_t d = 1; d <= SNF_Vector_Dimension(v); ++d) {
        const ENF* e = SNF_Vector_Element(v, d);
        if (!e || e == ENF_Unknown || !ENF_Is_Linear(e))
            return true;
    }
    return false;
}

} // namespace

// Lowers *amount to the smallest estimate among the innermost loops and never raises it, so the
// caller must preset it with its ceiling: from 8, innermost loops that allow 4 and 6 leave 4.
void Hopt_MinSwplAmountOfInnerLoops(Loop* loop, int32_t* amount)
{
    if (!loop)
        return;
    if (!loop->FirstChildLoop) {
        int32_t most = 0, reasonable = 0, two_version = 0;
        Hopt_EstimateUnrollAmountForSwpl(loop, &most, &reasonable, &two_version);
        *amount = std::min(*amount, most);
        return;
    }
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        Hopt_MinSwplAmountOfInnerLoops(c, amount);
}

// Goes down the nest with top unchanged, so each inner loop is judged against the loop that is to
// be unrolled. The first call passes the same loop twice; that call makes sure that top has a
// control variable before any inner loop is compared with it.
bool Hopt_IsOuterUnrollableNest(Loop* loop, Loop* top)
{
    if (!loop || !top || !Hopt_IsDoFormLoop(loop) || Hopt_CountStmtsInBBlock(loop->LoopHeader) != 1)
        return false;
    if (loop->FirstChildLoop) {
        if (!between_loops_allow(loop, top))
            return false;
    } else {
        // An innermost loop must have a body of one block that returns straight to the header,
        // because the copies are to be joined into that body.
        BBlock* body = Hopt_GetLoopBodyFirstBBlock(loop);
        if (!body || body == loop->LoopHeader || single_successor(body) != loop->LoopHeader ||
            Hopt_CountStmtsInBBlock(body) > kMaxInnermostStmts)
            return false;
    }
    const Object* v = Hopt_GetLoopControlVar(top);
    if (loop == top) {
        if (!v || Hopt_HasDummyDefInLoop(v, top))
            return false;
    } else {
        // The copies can share an inner loop only if it runs over the same values in each of them,
        // so its start, test and step may not read the outer control variable. An inner loop up to
        // i, for instance, would have different trips for i and i + 1 and is refused.
        const ILNode* init = Hopt_GetLoopInitialValue(loop);
        int32_t subtracts = 0;
        const ILNode* step = Hopt_GetUpdateStepExp(Hopt_GetLoopUpdateStmt(loop), &subtracts);
        if (!Hopt_IsSimpleInductionLoop(loop) || !init || Hopt_TreeHasDefOrUnoptVar(init) || reads_object(init, v) ||
            reads_object(Hopt_GetLoopTerminationTest(loop), v) || reads_object(step, v))
            return false;
    }
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        if (!Hopt_IsOuterUnrollableNest(c, top))
            return false;
    return true;
}

int32_t Hopt_CheckOuterUnrollDependences(Loop* loop, OuterUnrollScalar** list)
{
    /* the jammed copies interleave the outer iterations, which would move,
     * and could merge, the accesses the optimizer may not move */
    if (Hopt_LoopHasFixedAccess(loop))
        return 0;
    // From here on there is a single way out, so the records are freed also when an object is
    // refused; the loop over them stops at the first refusal.
    DEP_Object_Record* records = Collect_Referenced_Objects_In_Loop(loop);
    bool ok = true;
    for (const DEP_Object_Record* r = records; r && ok; r = r->Next) {
        if (!r->Object || r->Object->AnalysisLevel == UNOPTIMIZABLE || Obj_Is(r->Object, OF_IsInvalid))
            ok = false;
        else if (r->Object->Kind == OBJ_ARRAY)
            ok = read_only(r) || array_allows(r, loop);
        else
            ok = scalar_allows(r, loop, list);
    }
    Free_Object_Records(records);
    return ok ? 1 : 0;
}

// An amount of 1 stands for a nest that was not unrolled.
void Hopt_ReportOuterUnrolling(Loop* loop, int32_t copies)
{
    const int32_t line = Hopt_LoopSourceLine(loop);
    char text[64];
    std::snprintf(text, sizeof text, "%d倍の非線形ネスト外側ループ展開", (int)copies);
    if (copies > 1)
        write_diagnosis(loop, copies);
    if (!opt_hopt_unroll_dump) {
        if (copies > 1) {
            if (opt_hopt_diag)
                std::printf("loop is unrolled %d times, line = %d.\n", (int)copies, (int)line);
            if (opt_hopt_loop_diag) {
                const LoopMessageInfo info = message_of(loop);
                LogicalMsg_WriteLow(32, line, &info, std::to_string(copies).c_str());
            }
            Hopt_ReportTransformation(text, true, loop, nullptr);
        } else if (opt_hopt_loop_diag) {
            int32_t amount = -1;
            // A nest left alone gets a message only when a directive asked for that: expansion
            // switched off or an unroll amount of 0. An amount of 1 passes silently here.
            if (expand_off(loop) || (unroll_directive(loop, &amount) && amount == 0)) {
                const LoopMessageInfo info = message_of(loop);
                LogicalMsg_WriteLow(41, line, &info, nullptr);
            }
        }
        return;
    }
    const bool to_stdout = Hopt_LogDumpToStdout();
    {
        // The setting is held for this block only; the report after it goes out once the hold has
        // ended, and is skipped when the dump already goes to standard output.
        const StretchSetting::Hold reports(Hopt_ReportsToStdout);
        Back_PrintSjis(stderr, "ネストの深さ: %d\n", (int)Hopt_GetNestDepth(loop));
        if (copies < 2)
            Hopt_ReportTransformation("レジスタ数の制限により非線形ネスト外側ループ展開", false, loop, nullptr);
        else
            Hopt_ReportTransformation(text, true, loop, nullptr);
    }
    if (!to_stdout && copies > 1)
        Hopt_ReportTransformation(text, true, loop, nullptr);
}

// Answers 1 only when the code was changed. The amount comes from the directive, else from the
// option's list, else from an estimate.
int32_t Outer_Unrolling_for_NonLinear_Nest(Loop* loop)
{
    if (!loop)
        return 0;
    int32_t listed = 0;
    if (!Hopt_LookupListOption(loop, opt_hopt_unroll, 0, &listed))
        listed = 0;
    int32_t directed = -1;
    const bool directive = unroll_directive(loop, &directed);
    // Tested before the option that enables the transformation, so that an excluded loop is
    // reported even with that option off.
    if (expand_off(loop) || (directive && (directed == 0 || directed == 1)) || listed == 1) {
        Hopt_ReportOuterUnrolling(loop, 1);
        return 0;
    }
    if (!opt_hopt_nonlinear_unrolling)
        return 0;
    Hopt_Timer_Start("Outer_Unrolling_for_NonLinear_Nest");
    Hopt_EnsureSubscriptInfo(loop);
    OuterUnrollScalar* scalars = nullptr;
    int32_t done = 0;
    // No amount was asked for, as a listed 1 has already returned above: the inner loops'
    // estimates choose it.
    if (!(directive && directed > 1) && listed <= 1) {
        if (Hopt_IsOuterUnrollableNest(loop, loop) && Hopt_CheckOuterUnrollDependences(loop, &scalars) &&
            Hopt_GetUniformSets(loop)) {
            int32_t a = kMaxCopies;
            Hopt_MinSwplAmountOfInnerLoops(loop, &a);
            // An estimate of 1 or less becomes 1, which means no unrolling; any other is fitted to
            // the trip count, which may bring it down to 1 as well.
            const int32_t c = a > 1 && a <= kMaxCopies ? Hopt_AdjustAmountToLength(a, loop) : 1;
            if (c > 1 && unrolled_and_jammed(loop, c, scalars)) {
                Hopt_ReportOuterUnrolling(loop, c);
                done = 1;
            } else {
                Hopt_ReportOuterUnrolling(loop, 1);
            }
        }
    } else if (Hopt_IsOuterUnrollableNest(loop, loop) && Hopt_CheckOuterUnrollDependences(loop, &scalars)) {
        // The directive wins over the list: 4 directed and 2 listed give 4.
        const int32_t c = directive && directed > 1 ? directed : listed;
        // A constant trip no greater than the amount would leave no further round for the unrolled
        // body: with 4 copies a trip of 4 is left alone, a trip of 5 goes on.
        const bool short_trip = Hopt_IsLoopLengthConst(loop) && Hopt_GetConstLoopLength(loop) <= c;
        if (!short_trip && c <= kMaxCopies && unrolled_and_jammed(loop, c, scalars)) {
            Hopt_ReportOuterUnrolling(loop, c);
            done = 1;
        }
    }
    // Both branches above come through here, so cells collected before a refused check are freed
    // too; next is read before its cell goes.
    for (OuterUnrollScalar* s = scalars; s;) {
        OuterUnrollScalar* next = s->next;
        FreeMem(s);
        s = next;
    }
    Hopt_Timer_Stop("Outer_Unrolling_for_NonLinear_Nest");
    return done;
}

bool Hopt_HasNonLinearSubscript(Loop* nest)
{
    if (!nest)
        return false;
    // The subscript vectors read below depend on this information, so it has to be in place before
    // the first reference is looked at.
    Hopt_EnsureSubscriptInfo(nest);
    std::vector<BBlock*> blocks;
    Hopt_NestBBlocks(nest, &blocks);
    for (BBlock* b : blocks) {
        if (!b->Ext)
            continue;
        for (RefBlock* rb = static_cast<RefBlock*>(b->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB) {
            if (!rb->Object || rb->Object->Kind != OBJ_ARRAY || RB_Kind(rb) == DUMMY_REFBLOCK ||
                RB_Is(rb, RBF_RefPointIsOmitted))
                continue;
            for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
                if (nonlinear_element(r))
                    return true;
        }
    }
    return false;
}

int32_t NonLinear_Optimization(void)
{
    if (!current_scope || !current_scope->RootLoop)
        return 0;
    int32_t changed = 0;
    for (Loop* nest = current_scope->RootLoop->FirstChildLoop; nest;) {
        // Taken before the nest is transformed, since unrolling may change the loop list.
        Loop* next = nest->NextLoop;
        /* without the option only the loops that directives exclude are
         * reported: no subscript vectors for the others */
        int32_t listed = 0, directed = 0;
        // Only whether a directive or a list entry exists counts here; the amounts are read again
        // by the unrolling itself.
        const bool asked = opt_hopt_nonlinear_unrolling || expand_off(nest) || unroll_directive(nest, &directed) ||
                           Hopt_LookupListOption(nest, opt_hopt_unroll, 0, &listed);
        // The subscript test stands last because it has the subscript information built and walks
        // the references of the whole nest.
        if (asked && nest->FirstChildLoop && Hopt_IsNestCandidateLoop(nest) && Hopt_HasNonLinearSubscript(nest))
            changed |= Outer_Unrolling_for_NonLinear_Nest(nest);
        nest = next;
    }
    return changed;
}
