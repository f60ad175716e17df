/*
 * The loop-nest model and the directive questions of a nest.
 */
#include "hopt/hopt_nest.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "hopt/hopt_doloop.h"
#include "hopt/int_matrix.h"
#include "hopt/hopt_loops.h"
#include "hopt/hopt_services.h"

namespace {

// Marked noreturn so that a function with a result, such as Hopt_GetLevelInNest, may end in this
// call without a return statement.
[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_nest", line, 1, text, nullptr); }

// The result points into the loop's own extended record, so a write through it changes the loop
// even though the parameter is const. It is null for a loop without such a record, and the callers
// below then do nothing or answer false.
ExtendedLoopHopt::LoopNestInfo* nest_of(const Loop* loop)
{
    ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop);
    return x ? &x->Nest : nullptr;
}

// Visits the loops under the given one, each parent before its children. The loop itself is not
// visited: a caller that wants it included applies f to it separately, as
// Hopt_SetSubscriptInfoUsable does.
template <class F> void each_below(Loop* loop, F f)
{
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop) {
        f(c);
        each_below(c, f);
    }
}

// The outermost match wins, and among siblings the subtree of the earlier one is searched
// completely before the next. A loop without an options record cannot match, but its inner loops
// are still searched.
template <class F> Loop* first_preorder(const Loop* loop, F given)
{
    if (!loop)
        return nullptr;
    if (loop->LoopOptimizeOptions_ && given(*loop->LoopOptimizeOptions_))
        return const_cast<Loop*>(loop);
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        if (Loop* found = first_preorder(c, given))
            return found;
    return nullptr;
}

/* The block holds nothing but the one statement (which may be null). */
bool holds_only(const BBlock* b, const ILNode* allowed)
{
    if (!b->Stmt)
        return true;
    for (const ILNode* h = IL_ListFirst(b->Stmt); h; h = IL_NextElement(h))
        if (!allowed || IL_Op(h, 1) != allowed)
            return false;
    return true;
}

} // namespace

/* --- shape -------------------------------------------------------------------- */

Loop* Hopt_FindDeepestLoop(const Loop* nest, int32_t* depth)
{
    // No nest has depth 0, while a single loop has depth 1; Hopt_GetNestLoopAtDepth relies on this
    // when it checks its range.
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
        // The strict comparison keeps the first of several equally deep children. The level
        // functions below all start from this same loop, so they agree on one chain of loops even
        // when the nest branches.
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

// Levels count from the outside: 1 is the nest itself and its depth is the deepest loop. With
// depth 3 and k = 1 the climb takes two steps and ends at the nest. The range is not checked: a k
// above the depth gives the deepest loop, and a k below 1 climbs out of the nest, possibly to
// null.
Loop* Hopt_GetNestLoopAtLevel(const Loop* nest, int32_t k)
{
    int32_t d = 0;
    Loop* l = Hopt_FindDeepestLoop(nest, &d);
    for (int32_t i = 0; l && i < d - k; ++i)
        l = l->ParentLoop;
    return l;
}

// The inverse of Hopt_GetNestLoopAtLevel, for loops on the chain from the deepest loop up to the
// nest. A loop on a side branch is not met on the way up and ends in the logical error, as does a
// null nest.
int32_t Hopt_GetLevelInNest(const Loop* nest, const Loop* inner)
{
    int32_t d = 0;
    const Loop* l = Hopt_FindDeepestLoop(nest, &d);
    for (int32_t level = d; l; --level) {
        if (l == inner)
            return level;
        if (l == nest)
            break;
        l = l->ParentLoop;
    }
    fail(__LINE__, "ループの深さが定義できない");
}

// Counts from the inside, opposite to Hopt_GetNestLoopAtLevel: n = 1 is the deepest loop and n =
// depth the nest itself. In a nest of depth 3, n = 1 here is level 3 there.
Loop* Hopt_GetNestLoopAtDepth(const Loop* nest, int32_t n)
{
    int32_t d = 0;
    Loop* l = Hopt_FindDeepestLoop(nest, &d);
    if (n < 1 || n > d)
        fail(__LINE__, "引数で与えられたネストの深さが正しくない");
    for (int32_t i = 1; i < n; ++i)
        l = l->ParentLoop;
    return l;
}

// Only the chain above the deepest loop is tested; siblings beside it are not asked about
// themselves. A single loop counts as perfect, since there is no pair to test, and a null nest
// does not.
bool Hopt_IsPerfectNest(const Loop* nest)
{
    for (const Loop* l = Hopt_GetDeepestInnerLoop(nest); l && l != nest; l = l->ParentLoop)
        if (!Hopt_IsPerfectlyNestedInParent(l))
            return false;
    return nest != nullptr;
}

// Climbs from the deepest loop for as long as each loop is perfectly nested in its parent. The
// result is the deepest loop itself when its parent already breaks the nesting, and the nest when
// no level does.
Loop* Hopt_GetPerfectNestTop(const Loop* nest)
{
    Loop* l = Hopt_GetDeepestInnerLoop(nest);
    while (l && l != nest && Hopt_IsPerfectlyNestedInParent(l))
        l = l->ParentLoop;
    return l;
}

bool Hopt_IsSingleChainNest(const Loop* nest)
{
    for (const Loop* l = nest ? nest->FirstChildLoop : nullptr; l; l = l->FirstChildLoop)
        if (l->NextLoop)
            return false;
    return nest != nullptr;
}

void Hopt_CopyLoopNestDoInfo(const Loop* from, Loop* to)
{
    if (!from || !to)
        return;
    to->DoLoop = from->DoLoop;
    Loop* t = to->FirstChildLoop;
    // Both nests are walked in step, so they must have the same shape. A loop of the source
    // without a counterpart is a logical error; a surplus loop in the target keeps the DoLoop it
    // had.
    for (const Loop* f = from->FirstChildLoop; f; f = f->NextLoop, t = t->NextLoop) {
        if (!t)
            fail(__LINE__, "ループネストの構造が一致しない");
        Hopt_CopyLoopNestDoInfo(f, t);
    }
}

EdgeListNode* Hopt_GetHeaderExitEdge(const Loop* loop)
{
    // In these edge lists second is the block the edge leaves from and first the block it reaches,
    // so this picks the exit taken by the header.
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

bool Hopt_CheckPerfectNesting(const Loop* inner)
{
    const Loop* outer = inner ? inner->ParentLoop : nullptr;
    if (!outer || !Hopt_IsDoFormLoop(inner) || !Hopt_IsDoFormLoop(outer) || !inner->LoopPreheader)
        return false;
    const ILNode* init = Hopt_IsControlVarInduction(inner) ? Hopt_GetLoopInitStmt(inner) : nullptr;
    const BBlock* top = outer->LoopHeader;
    /* back from the preheader to the parent's header */
    int guard = 0;
    // The step to the predecessor runs only after the body has found exactly one, so HeadPredList
    // is not null there. The guard ends a walk that never meets the parent's header. Without an
    // induction init statement these blocks must be empty.
    for (const BBlock* b = inner->LoopPreheader; b != top; b = b->HeadPredList->BBlock_) {
        if (!holds_only(b, init) || BBlock_NumPred(b) != 1 || ++guard > 1000)
            return false;
    }
    /* on from the loop's exit to the parent's header */
    const ILNode* update = Hopt_GetLoopUpdateStmt(outer);
    const BBlock* b = Hopt_GetLoopExitBBlock(inner);
    // The mirror of the walk above: only the parent's update statement may stand between the inner
    // loop's exit and the parent's header. An exit that leads straight to that header passes at
    // once.
    for (guard = 0; b && b != top; b = b->HeadSuccList->BBlock_) {
        if (!holds_only(b, update) || BBlock_NumSucc(b) != 1 || ++guard > 1000)
            return false;
    }
    if (!b)
        return false;
    // Neither walk looks into the parent's header itself. The strict option adds that its first
    // statement must be the loop test, so nothing is computed ahead of it.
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
    // The answer is computed once and then kept. Hopt_ResetLoopNestInfo does not drop it, so a
    // phase that changes the nesting has to store the new answer with
    // Hopt_SetPerfectlyNestedInParent.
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
    // Clearing reaches further than setting: it first climbs through the parents still marked
    // usable and then clears everything below the topmost. For A around B around C, all usable,
    // clearing C clears all three, and also any siblings inside A.
    Loop* top = loop;
    while (top->ParentLoop && Hopt_IsSubscriptInfoUsable(top->ParentLoop))
        top = top->ParentLoop;
    /* the array data flow keeps no subscript vectors of its own yet: there
     * are none to delete */
    set(top);
    each_below(top, set);
}

void Hopt_EnsureSubscriptInfo(Loop* loop)
{
    if (!Hopt_IsSubscriptInfoUsable(loop))
        Hopt_SetSubscriptInfoUsable(loop, 1);
}

// Marks this one loop, whereas Hopt_SetSubscriptInfoUsable with 1 marks the inner loops too.
void Hopt_UpdateSNFVectorsOfLoop(Loop* loop)
{
    auto* n = nest_of(loop);
    if (!n)
        return;
    if (n->SubscriptInfoUsable && loop->ParentLoop && !Hopt_IsSubscriptInfoUsable(loop->ParentLoop))
        return;
    /* no vectors to delete or build yet (see above) */
    n->SubscriptInfoUsable = 1;
}

bool Hopt_IsUnimodularApplicable(const Loop* loop)
{
    auto* n = nest_of(loop);
    if (!n)
        return false;
    // An answer that nobody has set becomes a valid 0, so a loop counts as unsuited until
    // Hopt_SetUnimodularApplicable says otherwise.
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
    if (value == 1) {
        // Approval goes down the chain of first children only; their siblings keep what they had.
        for (Loop* l = loop->FirstChildLoop; l; l = l->FirstChildLoop)
            if (auto* c = nest_of(l))
                c->UnimodularApplicable.value = 1;
    } else {
        // Any value but 1 withdraws the approval from the enclosing loops as well. Their valid
        // mark is not touched; an item that is not valid reads as 0 anyway.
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
    // Suppression spreads to the whole nest below, but lifting it does not: after a call with 0
    // the inner loops stay suppressed until they are reset one by one.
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
        // The given mark is needed because a value of 0 alone may just mean that there was no
        // directive. One such refusal anywhere in the nest decides for the whole nest.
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
    /* the dependence vector sets and uniform sets are not computed yet: their
     * items only lose their validity */
    n->DepVectorSet = nullptr;
    n->DepVectorPrecision = 0;
    n->UniformSets = {nullptr, 0};
    Hopt_InvalidateUnimodularApplicable(loop);
    // This call also clears the enclosing loops that were marked usable, so the reset is not
    // confined to the given loop.
    Hopt_SetSubscriptInfoUsable(loop, 0);
}

void Hopt_ResetAllLoopNestInfo(Loop* loop)
{
    if (!loop)
        return;
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        Hopt_ResetAllLoopNestInfo(c);
    // A dummy loop is skipped itself, but the loops inside it have been reset by then.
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
        // The vector is matched from its end by the depth remaining below each loop. With three
        // elements and a nest of depth 3, the outermost loop takes position 3 - 3 + 1 = 1, the
        // middle one 2 and the innermost 3. A shallower branch thus takes the last positions.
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
        // With given back at 0, Hopt_FindInterchangeDirectiveLoop no longer stops at this loop.
        o->interchange = {0, 0};
        o->interchange_pattern = nullptr;
        o->interchange_nest_level = 0;
    }
    for (Loop* c = nest->FirstChildLoop; c; c = c->NextLoop)
        Hopt_ClearNestInterchangeDirective(c);
}
