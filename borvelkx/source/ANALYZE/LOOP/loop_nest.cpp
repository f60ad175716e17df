/*
 * The loop-nest model and the directive questions of a nest.
 */
#include "ANALYZE/LOOP/loop_nest.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/hash_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/int_matrix.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_hooks.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

// Answers shape, legality and directive questions about a tree of loops, mostly along its deepest
// path, and keeps the answers in the extended record of the loop asked about. Shape walks over
// blocks and edges decide perfect nesting. Dependence vectors are built on demand: cut from an
// enclosing nest's set if there is one, otherwise induction substitution runs first, then the
// subscript vectors, then the set itself. Two file-wide tables mark statements and reduction
// scalars to be left out, and they stay filled until destroyed. A transformation that changes a
// nest has to call the reset or forget functions, or later questions get the old answers.
[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_nest", line, 1, text, nullptr); }

// Null when the loop carries no extended record; callers then answer "no" or do nothing, so
// questions may be put to loops that were never prepared.
ExtendedLoopHopt::LoopNestInfo* nest_of(const Loop* loop)
{
    ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop);
    return x ? &x->Nest : nullptr;
}

// Visits inner loops parents first and leaves out the loop itself, which callers handle
// separately. The links are read after f returns, so f must not unlink the loop it is given.
template <class F> void each_below(Loop* loop, F f)
{
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop) {
        f(c);
        each_below(c, f);
    }
}

template <class F> Loop* first_preorder(const Loop* loop, F given)
{
    if (!loop)
        return nullptr;
    // A loop without a directive record is passed over, but the loops inside it are still
    // searched.
    if (loop->LoopOptimizeOptions_ && given(*loop->LoopOptimizeOptions_))
        return const_cast<Loop*>(loop);
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        if (Loop* found = first_preorder(c, given))
            return found;
    return nullptr;
}

/* The block holds nothing but the given statements (which may be null). */
bool holds_only(const BBlock* b, const ILNode* one, const ILNode* other)
{
    if (!b->Stmt)
        return true;
    for (const ILNode* h = IL_ListFirst(b->Stmt); h; h = IL_NextElement(h)) {
        const ILNode* s = IL_Op(h, 1);
        // A list element without a statement counts as foreign. This keeps a null "one" or "other"
        // from matching it by accident.
        if (!s || (s != one && s != other))
            return false;
    }
    return true;
}

} // namespace

/* --- shape -------------------------------------------------------------------- */

Loop* Hopt_FindDeepestLoop(const Loop* nest, int32_t* depth)
{
    if (!nest) {
        if (depth)
            *depth = 0;
        return nullptr;
    }
    Loop* best = const_cast<Loop*>(nest);
    int32_t best_depth = 0;
    for (const Loop* c = nest->FirstChildLoop; c; c = c->NextLoop) {
        int32_t d = 0;
        Loop* deepest = Hopt_FindDeepestLoop(c, &d);
        // Strictly greater keeps the earlier sibling on a tie. With inner loops B (no children)
        // and C (holding D), B gives 1, C gives 2 and replaces it, so the result is D with depth
        // 3.
        if (d > best_depth) {
            best_depth = d;
            best = deepest;
        }
    }
    if (depth)
        *depth = best_depth + 1;
    return best;
}

Loop* Hopt_GetDeepestInnerLoop(const Loop* nest) { return Hopt_FindDeepestLoop(nest, nullptr); }

int32_t Hopt_GetNestDepth(const Loop* nest)
{
    int32_t d = 0;
    Hopt_FindDeepestLoop(nest, &d);
    return d;
}

Loop* Hopt_GetNestLoopAtLevel(const Loop* nest, int32_t k)
{
    int32_t d = 0;
    Loop* l = Hopt_FindDeepestLoop(nest, &d);
    // Climbs d - k parents from the bottom: in a nest of depth 3, level 1 takes two steps and
    // gives the root, while level 3 or more takes none. Level 0 would leave the nest and give its
    // parent.
    for (int32_t i = 0; l && i < d - k; ++i)
        l = l->ParentLoop;
    return l;
}

int32_t Hopt_GetLevelInNest(const Loop* nest, const Loop* inner)
{
    int32_t d = 0;
    const Loop* l = Hopt_FindDeepestLoop(nest, &d);
    // The level counts down while the walk goes up, and the walk ends at the nest's root so that
    // an enclosing loop is never given a level. A loop on a shorter side branch is not met either
    // and ends in the internal error.
    for (int32_t level = d; l; --level) {
        if (l == inner)
            return level;
        if (l == nest)
            break;
        l = l->ParentLoop;
    }
    fail(__LINE__, "ループの深さが定義できない");
}

Loop* Hopt_GetNestLoopAtDepth(const Loop* nest, int32_t n)
{
    int32_t d = 0;
    Loop* l = Hopt_FindDeepestLoop(nest, &d);
    // Here n counts from the bottom, the reverse of Hopt_GetNestLoopAtLevel: in depth 3, n = 1 is
    // the deepest loop and n = 3 the root. A null nest has depth 0, so every n is refused.
    if (n < 1 || n > d)
        fail(__LINE__, "引数で与えられたネストの深さが正しくない");
    for (int32_t i = 1; i < n; ++i)
        l = l->ParentLoop;
    return l;
}

bool Hopt_IsPerfectNest(const Loop* nest)
{
    // Each link from the deepest loop up to the root must be perfect. A single loop has no link to
    // test and counts as perfect; a null nest does not.
    for (const Loop* l = Hopt_GetDeepestInnerLoop(nest); l && l != nest; l = l->ParentLoop)
        if (!Hopt_IsPerfectlyNestedInParent(l))
            return false;
    return nest != nullptr;
}

Loop* Hopt_GetPerfectNestTop(const Loop* nest)
{
    Loop* l = Hopt_GetDeepestInnerLoop(nest);
    // Stops at the first imperfect link. If level 3 is perfect in level 2 but level 2 is not
    // perfect in level 1, the result is level 2.
    while (l && l != nest && Hopt_IsPerfectlyNestedInParent(l))
        l = l->ParentLoop;
    return l;
}

void Hopt_CopyLoopNestDoInfo(const Loop* from, Loop* to)
{
    if (!from || !to)
        return;
    to->DoLoop = from->DoLoop;
    Loop* t = to->FirstChildLoop;
    for (const Loop* f = from->FirstChildLoop; f; f = f->NextLoop, t = t->NextLoop) {
        // Tested before the recursive call, because that call returns silently on null and the
        // mismatch would go unnoticed. Surplus inner loops of "to" are left as they are.
        if (!t)
            fail(__LINE__, "ループネストの構造が一致しない");
        Hopt_CopyLoopNestDoInfo(f, t);
    }
}

EdgeListNode* Hopt_GetHeaderExitEdge(const Loop* loop)
{
    // In an exit edge, second is the block inside the loop that is left and first is the block
    // reached.
    for (EdgeListNode* e = loop ? loop->ExitEdgeList : nullptr; e; e = e->next)
        if (e->second == loop->LoopHeader)
            return e;
    return nullptr;
}

BBlock* Hopt_GetLoopExitBBlock(const Loop* loop)
{
    const EdgeListNode* e = Hopt_GetHeaderExitEdge(loop);
    return e ? e->first : nullptr;
}

BBlock* Hopt_GetLoopLatch(const Loop* loop)
{
    return loop && loop->BackEdgeList ? loop->BackEdgeList->second : nullptr;
}

bool Hopt_TestsAtEnd(const Loop* loop)
{
    const BBlock* latch = Hopt_GetLoopLatch(loop);
    const ILNode* test = Hopt_IsDoFormLoop(loop) ? Hopt_GetLoopTestStmt(loop) : nullptr;
    // The latch must end with the loop's own test and have two ways on, back into the loop and out
    // of it. A latch with one successor merely jumps back, so the loop is tested elsewhere.
    return latch && test && BBlock_GetEndStmt(latch, 0) == test && BBlock_NumSucc(latch) == 2;
}

BBlock* Hopt_GetLoopEndExitBBlock(const Loop* loop)
{
    const BBlock* latch = Hopt_GetLoopLatch(loop);
    for (EdgeListNode* e = loop && latch ? loop->ExitEdgeList : nullptr; e; e = e->next)
        if (e->second == latch)
            return e->first;
    return nullptr;
}

BBlock* Hopt_GetZeroTripGuard(const Loop* loop)
{
    if (!Hopt_TestsAtEnd(loop) || !loop->LoopPreheader)
        return nullptr;
    const Object* v = Hopt_GetLoopControlVar(loop);
    const ILNode* init = Hopt_GetLoopInitStmt(loop);
    BBlock* b = loop->LoopPreheader;
    // Walks backwards from the preheader over straight-line blocks, looking at no more than 8 of
    // them.
    for (int k = 0; b && k < 8; ++k) {
        const ILNode* last = BBlock_GetEndStmt(b, 0);
        // A two-way block ends the search either way: it is the guard if its closing IF mentions
        // the control variable, otherwise there is none. This comes before the search for the
        // initialization, so a block that sets the variable and then tests it still qualifies.
        if (BBlock_NumSucc(b) == 2)
            return last && IL_Kind(last) == IL_IF && v && Is_Object_Referenced_In_Tree(v, last) ? b : nullptr;
        if (BBlock_NumSucc(b) != 1)
            return nullptr;
        for (ILNode* h : IL_Stmts(b))
            if (IL_Op(h, 1) == init)
                return nullptr; /* the initialization comes first: no guard */
        // With several predecessors, control could arrive without passing the guard, and the first
        // entry of the predecessor list would be only one of the paths.
        if (BBlock_NumPred(b) != 1)
            return nullptr;
        b = b->HeadPredList->BBlock_;
    }
    return nullptr;
}

/* The loop is perfectly nested in its parent when nothing but its own
 * initialization (and, for a loop tested at its end, the test that skips it
 * when it would run no iteration) stands between the parent's top and the
 * loop, and nothing but the parent's update (and, for a parent tested at its
 * end, its test) stands after it.  A parent tested at its end has no header
 * of its own: its first body block starts the walk back. */
bool Hopt_CheckPerfectNesting(const Loop* inner)
{
    const Loop* outer = inner ? inner->ParentLoop : nullptr;
    if (!outer || !Hopt_IsDoFormLoop(inner) || !Hopt_IsDoFormLoop(outer) || !inner->LoopPreheader)
        return false;
    const bool inner_at_end = Hopt_TestsAtEnd(inner);
    const bool outer_at_end = Hopt_TestsAtEnd(outer);
    // The initialization is tolerated between the loops only when the control variable is an
    // induction variable; otherwise init is null and that statement makes the nest imperfect.
    const ILNode* init = Hopt_IsControlVarInduction(inner) ? Hopt_GetLoopInitStmt(inner) : nullptr;
    const BBlock* guard = inner_at_end ? Hopt_GetZeroTripGuard(inner) : nullptr;
    const ILNode* guard_test = guard ? BBlock_GetEndStmt(guard, 0) : nullptr;
    const BBlock* top = outer->LoopHeader;
    /* back from the preheader to the parent's header; the guard's other
     * successor is where the loop is skipped to */
    int steps = 0;
    const BBlock* skip = nullptr;
    const BBlock* prev = nullptr;
    // The step reads the first predecessor, which is sound because the body has just required
    // exactly one. The step limit ends a walk that runs into a cycle without meeting the top.
    for (const BBlock* b = inner->LoopPreheader; b != top; prev = b, b = b->HeadPredList->BBlock_) {
        if (!holds_only(b, init, guard_test) || BBlock_NumPred(b) != 1 || ++steps > 1000)
            return false;
        if (b == guard) {
            for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
                if (e->BBlock_ != prev)
                    skip = e->BBlock_;
        } else if (BBlock_NumSucc(b) != 1) {
            // Apart from the guard, a block with a second way out would let control go round the
            // inner loop.
            return false;
        }
    }
    // The walk stops before looking at the top. A header-tested parent has its test there, but for
    // a parent tested at its end the top is ordinary body code and must pass the same check, and
    // it may itself be the guard.
    if (outer_at_end) {
        if (!holds_only(top, init, guard_test))
            return false;
        if (top == guard)
            for (const BBlockEdge* e = top->HeadSuccList; e; e = e->Next)
                if (e->BBlock_ != prev && e->BBlock_ != inner->LoopPreheader)
                    skip = e->BBlock_;
    }
    if (guard && !skip)
        return false;
    /* on from the loop's exit to the parent's header, or to the block its
     * test ends when it tests at its end */
    const ILNode* update = Hopt_GetLoopUpdateStmt(outer);
    // The forward walk ends at the latch for a parent tested at its end, since the update and the
    // test are checked there together; for the other form it ends at the header.
    const BBlock* end = outer_at_end ? Hopt_GetLoopLatch(outer) : top;
    const BBlock* b = nullptr;
    bool skip_met = false;
    b = inner_at_end ? Hopt_GetLoopEndExitBBlock(inner) : Hopt_GetLoopExitBBlock(inner);
    for (steps = 0; b && b != end; b = b->HeadSuccList->BBlock_) {
        // Remembers whether the path after the inner loop passes the block to which the guard
        // jumps. The skipping path has to rejoin this path, or reach its end directly, for both to
        // do the same work afterwards.
        skip_met |= b == skip;
        if (!holds_only(b, outer_at_end ? nullptr : update, nullptr) || BBlock_NumSucc(b) != 1 || ++steps > 1000)
            return false;
    }
    // b is null when the inner loop has no exit edge of the expected kind, which also means not
    // perfect.
    if (!b || (guard && !skip_met && skip != end))
        return false;
    if (outer_at_end)
        return holds_only(end, update, Hopt_GetLoopTestStmt(outer));
    // Under the strict option, the parent's header must begin with its test, so a statement placed
    // before the test in that block breaks the perfect nesting.
    if (opt_hopt_check_perfect_nest_strictly) {
        const ILNode* test = Hopt_GetLoopTestStmt(outer);
        const BBlock* t = outer->LoopHeader;
        if (!t->Stmt || IL_Op(IL_ListFirst(t->Stmt), 1) != test)
            return false;
    }
    return true;
}

bool Hopt_IsPerfectlyNestedInParent(const Loop* loop)
{
    ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop);
    if (!x)
        return Hopt_CheckPerfectNesting(loop);
    // Computed once and then kept. Hopt_ResetLoopNestInfo does not touch this answer; code that
    // changes the shape replaces it through Hopt_SetPerfectlyNestedInParent.
    if (!x->PerfectlyNestedInParent.valid)
        x->PerfectlyNestedInParent = {Hopt_CheckPerfectNesting(loop) ? 1 : 0, 1};
    return x->PerfectlyNestedInParent.value != 0;
}

void Hopt_SetPerfectlyNestedInParent(Loop* loop, int32_t value)
{
    if (ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop))
        x->PerfectlyNestedInParent = {value, 1};
}

/* --- the nest items ------------------------------------------------------------- */

bool Hopt_IsSubscriptInfoUsable(const Loop* loop)
{
    const auto* n = nest_of(loop);
    return n && n->SubscriptInfoUsable;
}

void Hopt_SetSubscriptInfoUsable(Loop* loop, int32_t value)
{
    if (!loop)
        return;
    auto set = [value](Loop* l) {
        if (auto* n = nest_of(l))
            n->SubscriptInfoUsable = value ? 1 : 0;
    };
    if (value) {
        set(loop);
        each_below(loop, set);
        return;
    }
    // Setting the flag covers a whole subtree, so clearing climbs to the top of the flagged
    // region. With levels 1 to 3 flagged, clearing level 3 climbs to level 1 and clears all three.
    Loop* top = loop;
    while (top->ParentLoop && Hopt_IsSubscriptInfoUsable(top->ParentLoop))
        top = top->ParentLoop;
    /* vectors are built only with the flag set: a nest without it has none */
    bool built = Hopt_IsSubscriptInfoUsable(top);
    // The top may be unflagged while a loop inside it is flagged, so the whole subtree is searched
    // before deciding whether there are vectors to delete.
    each_below(top, [&built](Loop* l) { built = built || Hopt_IsSubscriptInfoUsable(l); });
    if (built && current_scope)
        Delete_All_SNF_Vectors_In_Loop(top);
    set(top);
    each_below(top, set);
}

namespace {

void rebuild_vectors(Loop* loop)
{
    /* outside a scope there are no references to give vectors */
    if (!current_scope) {
        // The flag is set all the same, so Hopt_EnsureSubscriptInfo does not come back here on
        // each request.
        Hopt_SetSubscriptInfoUsable(loop, 1);
        return;
    }
    // The old vectors go before new ones are made, and the flag is set last, once the vectors it
    // vouches for exist.
    Delete_All_SNF_Vectors_In_Loop(loop);
    Create_All_SNF_Vectors_In_Loop_For_HOPT(loop);
    Hopt_SetSubscriptInfoUsable(loop, 1);
}

} // namespace

void Hopt_EnsureSubscriptInfo(Loop* loop)
{
    if (nest_of(loop) && !Hopt_IsSubscriptInfoUsable(loop)) {
        /* the subscript forms read the data-flow chains, which a change
         * to an earlier nest of the scope may have left to be analysed
         * again */
        Reanalyze_Registered_Objects();
        rebuild_vectors(loop);
    }
}

void Hopt_UpdateSNFVectorsOfLoop(Loop* loop)
{
    auto* n = nest_of(loop);
    if (!n)
        return;
    // A flagged loop under an unflagged parent is the top of its flagged region and keeps its
    // vectors. An unflagged loop, or one flagged together with its parent, is rebuilt.
    if (n->SubscriptInfoUsable && loop->ParentLoop && !Hopt_IsSubscriptInfoUsable(loop->ParentLoop))
        return;
    rebuild_vectors(loop);
}

bool Hopt_IsUnimodularApplicable(const Loop* loop)
{
    auto* n = nest_of(loop);
    if (!n)
        return false;
    // Nothing is worked out here: an unknown answer becomes a stored "no", and "yes" has to come
    // from Hopt_SetUnimodularApplicable.
    if (!n->UnimodularApplicable.valid)
        n->UnimodularApplicable = {0, 1};
    return n->UnimodularApplicable.value != 0;
}

void Hopt_SetUnimodularApplicable(Loop* loop, int32_t value)
{
    auto* n = nest_of(loop);
    if (!n)
        return;
    n->UnimodularApplicable = {value, 1};
    // A "yes" holds for the chain of first inner loops as well. Any other value goes the opposite
    // way, to the enclosing loops, because a nest cannot qualify when a nest inside it does not.
    if (value == 1) {
        for (Loop* l = loop->FirstChildLoop; l; l = l->FirstChildLoop)
            if (auto* c = nest_of(l))
                c->UnimodularApplicable.value = 1;
    } else {
        for (Loop* l = loop->ParentLoop; l; l = l->ParentLoop)
            if (auto* p = nest_of(l))
                p->UnimodularApplicable.value = 0;
    }
}

void Hopt_InvalidateUnimodularApplicable(Loop* loop)
{
    if (auto* n = nest_of(loop))
        n->UnimodularApplicable.valid = 0;
}

bool Hopt_IsLoopOptSuppressed(const Loop* loop)
{
    const auto* n = nest_of(loop);
    return n && n->SkipLoopOpt != 0;
}

void Hopt_SetLoopOptSuppressed(Loop* loop, int32_t value)
{
    auto* n = nest_of(loop);
    if (!n)
        return;
    n->SkipLoopOpt = value;
    // Only 1 is passed down. Storing another value changes this loop alone and leaves marks on
    // inner loops standing.
    if (value == 1)
        each_below(loop, [](Loop* l) {
            if (auto* c = nest_of(l))
                c->SkipLoopOpt = 1;
        });
}

bool Hopt_NestForbidsReordering(const Loop* nest)
{
    if (!nest)
        return false;
    if (const LoopOptimizeOptions* o = nest->LoopOptimizeOptions_) {
        // Only an explicit NO- counts; a directive that was not given leaves reordering open. The
        // search covers every inner loop, not just the deepest path.
        auto no = [](const LoopOption& d) { return d.given && d.value == 0; };
        if (no(o->approx) || no(o->disbracket) || no(o->divmove) || no(o->expmove))
            return true;
    }
    for (const Loop* c = nest->FirstChildLoop; c; c = c->NextLoop)
        if (Hopt_NestForbidsReordering(c))
            return true;
    return false;
}

void Hopt_ResetLoopNestInfo(Loop* loop)
{
    auto* n = nest_of(loop);
    if (!n)
        return;
    // These calls reach beyond the loop: the set frees also cover its ancestors, and clearing the
    // subscript flag covers the whole flagged region around it. The unimodular answer is
    // invalidated for this loop alone.
    Hopt_FreeNestDepVectorSets(loop);
    Hopt_FreeUniformSets(loop);
    Hopt_InvalidateUnimodularApplicable(loop);
    Hopt_SetSubscriptInfoUsable(loop, 0);
}

void Hopt_ResetAllLoopNestInfo(Loop* loop)
{
    if (!loop)
        return;
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        Hopt_ResetAllLoopNestInfo(c);
    // A dummy loop has no nest of its own to reset, yet its inner loops have been handled above.
    if (!(loop->LoopFlags & LOOP_IS_DUMMY_LOOP))
        Hopt_ResetLoopNestInfo(loop);
}

/* --- directives of a nest ---------------------------------------------------- */

Loop* Hopt_FindRerollDirectiveLoop(const Loop* nest)
{
    return first_preorder(nest, [](const LoopOptimizeOptions& o) { return o.reroll.given != 0; });
}

Loop* Hopt_FindDistributeDirectiveLoop(const Loop* nest)
{
    return first_preorder(nest, [](const LoopOptimizeOptions& o) { return o.distribute.given != 0; });
}

Loop* Hopt_FindInterchangeDirectiveLoop(const Loop* nest)
{
    return first_preorder(nest, [](const LoopOptimizeOptions& o) { return o.interchange.given != 0; });
}

void Hopt_SetNestInterchangeDirective(Loop* nest, int32_t value, const IntVector* levels)
{
    if (!nest)
        return;
    if (LoopOptimizeOptions* o = nest->LoopOptimizeOptions_) {
        const int32_t depth = Hopt_GetNestDepth(nest);
        if (!levels || levels->Count < depth)
            LogicalError(__FILE__, __LINE__, 1, "ネストレベルのベクトルの要素が足りない", nullptr);
        o->interchange.given = 1;
        o->interchange.value = value;
        if (value == 0)
            o->interchange_pattern = nullptr;
        // The levels are matched from the innermost end. With three levels, the root of a depth-3
        // nest takes element 1, the middle loop element 2 and the deepest element 3; a childless
        // loop higher up on a side branch also takes element 3.
        o->interchange_nest_level = Hopt_VectorAt(levels, levels->Count - depth + 1);
    }
    for (Loop* c = nest->FirstChildLoop; c; c = c->NextLoop)
        Hopt_SetNestInterchangeDirective(c, value, levels);
}

void Hopt_ClearNestInterchangeDirective(Loop* nest)
{
    if (!nest)
        return;
    if (LoopOptimizeOptions* o = nest->LoopOptimizeOptions_) {
        o->interchange = {0, 0};
        o->interchange_pattern = nullptr;
        o->interchange_nest_level = 0;
    }
    for (Loop* c = nest->FirstChildLoop; c; c = c->NextLoop)
        Hopt_ClearNestInterchangeDirective(c);
}

/* --- dependence vectors of a nest ------------------------------------------------- */

namespace {

void free_own_set(Loop* l)
{
    auto* n = nest_of(l);
    // The precision, not the pointer, says that a set was computed: a null set with a precision
    // means "computed, no vectors".
    if (!n || n->DepVectorPrecision == DEP_PRECISION_NONE)
        return;
    n->DepVectorPrecision = DEP_PRECISION_NONE;
    if (n->DepVectorSet)
        Free_DEP_Vector_Set(static_cast<DEP_Vector_Set*>(n->DepVectorSet));
    n->DepVectorSet = nullptr;
}

bool is_root(const Loop* l) { return !l || (l->LoopFlags & LOOP_IS_DUMMY_LOOP); }

/* The vectors of the enclosing nest's set that no outer level carries, cut
 * to the levels of the loop; null (and no precision) when no enclosing nest
 * has a set. */
DEP_Vector_Set* derive_from_outer(Loop* loop, int32_t* precision)
{
    for (Loop* a = loop->ParentLoop; !is_root(a); a = a->ParentLoop) {
        const auto* n = nest_of(a);
        // An enclosing nest without a computed set is passed over, and the next one out is tried.
        if (!n || n->DepVectorPrecision == DEP_PRECISION_NONE)
            continue;
        *precision = n->DepVectorPrecision;
        const auto* outer = static_cast<const DEP_Vector_Set*>(n->DepVectorSet);
        // An outer result without a set leaves nothing to cut, so the caller computes the loop's
        // own.
        if (!outer)
            return nullptr;
        // k is the number of outer levels to drop: under an enclosing nest of depth 3, a loop of
        // depth 1 drops 2. A vector with no more than k levels says nothing about the inner loop.
        const int32_t k = Hopt_GetNestDepth(a) - Hopt_GetNestDepth(loop);
        DEP_Vector_Set* set = Create_DEP_Vector_Set();
        for (const DEP_Vector* v = outer->First; v; v = v->Next) {
            if (v->Dimension <= k)
                continue;
            bool uncarried = true;
            // The distance range must include 0 at every dropped level. A range of 1 to 1 means
            // the outer loop carries the dependence and the vector is left out; 0 to 2 can still
            // occur within one outer iteration and is kept.
            for (int32_t l = 0; l < k; ++l)
                uncarried = uncarried && v->Element[l].Min_Distance <= 0 && v->Element[l].Max_Distance >= 0;
            if (!uncarried)
                continue;
            DEP_Vector* w = Create_DEP_Vector(v->Dimension - k);
            for (int32_t l = k; l < v->Dimension; ++l)
                w->Element[l - k] = v->Element[l];
            // The signature holds two bits per level with the outermost level lowest, so shifting
            // by 2k drops the same levels as the element copy. For k = 1, binary 1001 becomes 10.
            w->Direction_Signature = v->Direction_Signature >> (2 * k);
            Add_DEP_Vector_To_Set(w, set);
        }
        return set;
    }
    return nullptr;
}

// Null means nothing is marked. The marks affect which references dependence vectors cover, so a
// set cached under one marking must not be used under another.
HashTable* excluded_stmts;
HashTable* reduction_objects;

bool in_set(HashTable* t, const void* key) { return t && HashLookup(t, reinterpret_cast<HashWord>(key)) != 0; }

void put_in(HashTable** t, const void* key)
{
    if (!*t)
        *t = HashCreate(100, DflowMemSectionForFunction);
    // Keeps each key in the table once, however often it is marked.
    if (!in_set(*t, key))
        HashInsert(*t, reinterpret_cast<HashWord>(key), 1);
}

void destroy(HashTable** t)
{
    if (*t)
        HashDestroy(*t);
    *t = nullptr;
}

/* DISBRACKET is allowed for the loop. */
bool disbracket_allowed(const Loop* l)
{
    // A DISBRACKET directive on the loop, either way, overrides the option.
    const LoopOptimizeOptions* o = l->LoopOptimizeOptions_;
    if (o && o->disbracket.given)
        return o->disbracket.value == 1;
    return opt_hopt_disbracket != 0;
}

bool has_refpoint_in_own_blocks(const Object* o, const Loop* l)
{
    // Counts only blocks that belong directly to the loop; a reference inside an inner loop does
    // not count for the outer one.
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        if (rb->BBlock && rb->BBlock->Ext && rb->BBlock->Ext->BelongingLoop == l && rb->FirstRefPoint)
            return true;
    return false;
}

/* A scalar of the deepest loop of the nest that it defines, other than that
 * loop's control variable. */
bool candidate_of(Object* o, Loop* deepest)
{
    if (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY)
        return false;
    if (Hopt_IsDoFormLoop(deepest) && Hopt_GetLoopControlVar(deepest) == o)
        return false;
    return Is_Object_Defined_In_Loop(o, deepest) != 0;
}

} // namespace

DEP_Vector_Set* Hopt_GetNestDepVectorSet(Loop* loop)
{
    auto* n = nest_of(loop);
    if (!n)
        return nullptr;
    // A stored precision ends the search even when the set is null, so a nest without vectors is
    // not analysed again.
    if (n->DepVectorPrecision != DEP_PRECISION_NONE)
        return static_cast<DEP_Vector_Set*>(n->DepVectorSet);
    int32_t precision = DEP_PRECISION_NONE;
    DEP_Vector_Set* set = derive_from_outer(loop, &precision);
    if (!set) {
        /* the induction variables first become forms of the control
         * variables (under hopt,induction) */
        Loop_SubstituteInduction(loop);
        // Comes after the substitution so that the subscript vectors describe the rewritten
        // subscripts.
        Hopt_EnsureSubscriptInfo(loop);
        set = DEP_Vector_Set_Of_Loop(loop);
        precision = DEP_PRECISION_EXACT;
    }
    n->DepVectorSet = set;
    n->DepVectorPrecision = precision;
    return set;
}

void Hopt_SetNestDepVectorSet(Loop* loop, DEP_Vector_Set* set)
{
    Hopt_FreeNestDepVectorSets(loop);
    // Freeing has just cleared the precision. The caller must follow with
    // Hopt_SetDepVectorPrecision, because until then Hopt_GetNestDepVectorSet takes the set as not
    // computed.
    if (auto* n = nest_of(loop))
        n->DepVectorSet = set;
}

void Hopt_FreeNestDepVectorSets(Loop* loop)
{
    if (!loop)
        return;
    // Ancestors are included because an inner set may have been cut from theirs, and the inner
    // chain because its sets may have been cut from this one. Sibling loops off the
    // first-inner-loop chain are not reached.
    for (Loop* a = loop; !is_root(a); a = a->ParentLoop)
        free_own_set(a);
    for (Loop* c = loop->FirstChildLoop; c; c = c->FirstChildLoop)
        free_own_set(c);
}

int32_t Hopt_GetDepVectorPrecision(const Loop* loop)
{
    const auto* n = nest_of(loop);
    return n ? n->DepVectorPrecision : DEP_PRECISION_NONE;
}

void Hopt_SetDepVectorPrecision(Loop* loop, int32_t precision)
{
    auto* n = nest_of(loop);
    if (!n)
        return;
    const auto* set = static_cast<const DEP_Vector_Set*>(n->DepVectorSet);
    if (precision == DEP_PRECISION_APPROXIMATE) {
        if (!set)
            fail(__LINE__, "依存ベクトル集合が計算されていない");
        // With no vectors there is nothing inexact, so an empty set is recorded as exact.
        if (!set->First)
            precision = DEP_PRECISION_EXACT;
    }
    n->DepVectorPrecision = precision;
}

bool Hopt_IsFullyPermutableBand(Loop* nest, int32_t from, int32_t to)
{
    Hopt_CollectReductionObjects(nest);
    const bool reductions = reduction_objects != nullptr;
    // A set cached earlier may still hold the reduction scalars' dependences, so it is dropped and
    // computed again with the marks in place.
    if (reductions)
        Hopt_FreeNestDepVectorSets(nest);
    const DEP_Vector_Set* set = Hopt_GetNestDepVectorSet(nest);
    bool permutable = set != nullptr;
    for (const DEP_Vector* v = set ? set->First : nullptr; v && permutable; v = v->Next) {
        // A vector with a positive lower bound outside the band is already satisfied there and
        // cannot be broken by reordering inside. For a band of levels 2 to 3, (1,-1,0) is skipped,
        // while (0,1,-1) has a negative level 3 and makes the band not permutable.
        bool carried_outside = false;
        for (int32_t l = 1; l < from && l <= v->Dimension; ++l)
            carried_outside = carried_outside || v->Element[l - 1].Min_Distance > 0;
        if (carried_outside)
            continue;
        for (int32_t l = from; l <= to && l <= v->Dimension; ++l)
            if (v->Element[l - 1].Min_Distance < 0)
                permutable = false;
    }
    // The set computed under the marks lacks the reductions, so it is thrown away with them;
    // otherwise later callers would get it from the cache.
    if (reductions) {
        Hopt_DestroyReductionObjectSet();
        Hopt_FreeNestDepVectorSets(nest);
    }
    return permutable;
}

UniformSet* Hopt_GetUniformSets(Loop* loop)
{
    auto* n = nest_of(loop);
    if (!n)
        return nullptr;
    // The valid mark is kept apart from the pointer, so a null result is also remembered.
    if (!n->UniformSets.valid)
        n->UniformSets = {Loop_ComputeUniformSets(loop), 1};
    return static_cast<UniformSet*>(n->UniformSets.value);
}

void Hopt_FreeUniformSets(Loop* loop)
{
    auto clear = [](Loop* l) {
        if (auto* n = nest_of(l)) {
            if (n->UniformSets.valid)
                Loop_FreeUniformSets(static_cast<UniformSet*>(n->UniformSets.value));
            n->UniformSets = {nullptr, 0};
        }
    };
    if (!loop)
        return;
    Loop* top = loop;
    // Climbs to the outermost real loop, then clears everything below it. Loops on the way may be
    // cleared twice, which does no harm since the first pass resets their valid mark.
    for (Loop* a = loop; !is_root(a); a = a->ParentLoop) {
        clear(a);
        top = a;
    }
    each_below(top, clear);
}

/* --- references the dependence vectors leave out --------------------------------- */

bool Hopt_IsRefInMarkedSets(const ILNode* reference)
{
    if (!reference)
        return false;
    if (excluded_stmts && in_set(excluded_stmts, Hopt_GetStmtOfRef(reference)))
        return true;
    return reduction_objects && in_set(reduction_objects, Get_Object_Of_Node(reference));
}

void Hopt_AddExcludedStmt(const ILNode* statement) { put_in(&excluded_stmts, statement); }
void Hopt_DestroyExcludedStmtSet(void) { destroy(&excluded_stmts); }
void Hopt_DestroyReductionObjectSet(void) { destroy(&reduction_objects); }

ILNode* Hopt_GetAccumulatorOperand(const ILNode* statement)
{
    if (!statement || IL_Kind(statement) != IL_ASSIGN)
        return nullptr;
    const ILNode* left = IL_Op(statement, 1);
    const ILNode* right = IL_Op(statement, 2);
    if (!left || !right || !Hopt_IsOptVarNode(left) || !RP(left))
        return nullptr;
    const Object* o = RP(left)->Object;
    const int32_t kind = IL_Kind(right);
    if (kind != IL_ADD && kind != IL_SUB && kind != IL_MUL)
        return nullptr;
    auto is_o = [o](const ILNode* n) { return n && Hopt_IsOptVarNode(n) && RP(n) && RP(n)->Object == o; };
    auto mentions = [&](const ILNode* t) { return IL_AnyNode(t, [&](const ILNode* n) { return is_o(n); }); };
    ILNode* a = IL_Op(right, 1);
    ILNode* b = IL_Op(right, 2);
    // The other operand must not mention the variable: "x = x + e" qualifies, "x = x + x" does
    // not.
    if (is_o(a) && !mentions(b))
        return a;
    // Subtraction is left out here because "x = e - x" flips the sign of x each time instead of
    // accumulating.
    if (kind != IL_SUB && is_o(b) && !mentions(a))
        return b;
    return nullptr;
}

bool Hopt_IsAccumulatorOfNest(const Object* object, Loop* nest)
{
    Loop* deepest = Hopt_GetDeepestInnerLoop(nest);
    // Treating a variable as a reduction lets its operations be regrouped, so DISBRACKET has to be
    // allowed for the deepest loop.
    if (!object || !deepest || !disbracket_allowed(deepest))
        return false;
    // A reference in an outer loop's own blocks could see or change a partial result, which
    // depends on the iteration order.
    for (Loop* l = nest; l && l != deepest; l = l->FirstChildLoop)
        if (has_refpoint_in_own_blocks(object, l))
            return false;
    for (const RefBlock* rb = object->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!rb->BBlock || !rb->BBlock->Ext || rb->BBlock->Ext->BelongingLoop != deepest)
            continue;
        for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            // Any reference that is not a true one disqualifies the object.
            if (RP_Type(RP(r)) != TRUE_REF)
                return false;
            const ILNode* s = Hopt_GetStmtOfRef(r);
            if (!s || IL_Kind(s) != IL_ASSIGN)
                return false;
            const ILNode* left = IL_Op(s, 1);
            const bool assigns_o = left && Hopt_IsOptVarNode(left) && RP(left) && RP(left)->Object == object;
            const ILNode* accumulator = assigns_o ? Hopt_GetAccumulatorOperand(s) : nullptr;
            // A definition must be the left side of an accumulating assignment, and anything else
            // must be exactly the accumulator use. In "s = s + a", both references to s pass; a
            // further "t = s" in the loop fails, since that statement does not assign s.
            if (RP_Kind(RP(r)) == REF_DEFINE ? r != left || !accumulator
                                              : RP_Kind(RP(r)) != REF_USE || r != accumulator)
                return false;
        }
    }
    // Also reached when the deepest loop holds no reference at all; the collecting functions rule
    // that out first through candidate_of, which requires a definition there.
    return true;
}

void Hopt_CollectReductionObjects(Loop* nest)
{
    Loop* deepest = Hopt_GetDeepestInnerLoop(nest);
    if (!deepest)
        return;
    // Adds to marks already present and clears none; the caller destroys the table when done.
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (candidate_of(o, deepest) && Hopt_IsAccumulatorOfNest(o, nest))
            put_in(&reduction_objects, o);
}

void Hopt_CollectReductionObjectsOfPair(Loop* nest1, Loop* nest2)
{
    Loop* d1 = Hopt_GetDeepestInnerLoop(nest1);
    Loop* d2 = Hopt_GetDeepestInnerLoop(nest2);
    if (!d1 || !d2)
        return;
    // The scalar must qualify in both nests, since a variable accumulated in one but read normally
    // in the other still orders them.
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (candidate_of(o, d1) && candidate_of(o, d2) && Hopt_IsAccumulatorOfNest(o, nest1) &&
            Hopt_IsAccumulatorOfNest(o, nest2))
            put_in(&reduction_objects, o);
}

void Hopt_NestBBlocks(const Loop* loop, std::vector<BBlock*>* out)
{
    // Blocks are appended to whatever the vector already holds, and list entries without a block
    // are skipped.
    for (const BBlockListNode* n = loop->BBlockList; n; n = n->next)
        if (n->block)
            out->push_back(n->block);
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        Hopt_NestBBlocks(c, out);
}

void Hopt_ForgetNestShapeInParent(Loop* loop)
{
    // Stores a firm "no" rather than forgetting the answer, so the shape is not examined again
    // until a new value is set.
    Hopt_SetPerfectlyNestedInParent(loop, 0);
    if (Loop* parent = loop->ParentLoop)
        if (!(parent->LoopFlags & LOOP_IS_DUMMY_LOOP)) {
            // Dropped on the parent because its nest contains the changed loop. The calls also
            // carry the change further out: to the ancestors' sets and unimodular answers, and to
            // the flagged region above.
            Hopt_FreeUniformSets(parent);
            Hopt_FreeNestDepVectorSets(parent);
            Hopt_SetSubscriptInfoUsable(parent, 0);
            Hopt_SetUnimodularApplicable(parent, 0);
        }
}
