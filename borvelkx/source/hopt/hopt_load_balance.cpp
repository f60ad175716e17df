/*
 * Load-balanced distribution for pseudo-vectorization (see
 * hopt_load_balance.h).
 */
#include "hopt/hopt_load_balance.h"

#include <cstdio>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "hopt/hopt_distribute.h"
#include "hopt/hopt_divide.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "hopt/hopt_estimate.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_scalar_expand.h"

namespace {

/* the expressions counted in the current piece */
std::vector<const ILNode*> seen;
// Bounds the linear search in is_new. Once 255 expressions are held, later ones are still reported
// new but not remembered, so their repeats are counted again.
constexpr size_t kSeenRoom = 255;

// Tests and records in one call: a true answer also enters n in seen, so asking again gives false.
// In a chain of conditions it must stand last, as in count_node, or an expression that is not
// counted would be marked as seen.
bool is_new(const ILNode* n)
{
    // Array elements are compared as accesses and only with other elements; everything else is
    // compared as an expression.
    const bool element = IL_Kind(n) == IL_SUBSCRIPT_INDEX;
    for (const ILNode* s : seen)
        if (element ? IL_Kind(s) == IL_SUBSCRIPT_INDEX && Hopt_IsSameAccess(s, n) : Hopt_IsSameExp(s, n))
            return false;
    if (seen.size() < kSeenRoom)
        seen.push_back(n);
    return true;
}

// The number of floating-point values one load of this type brings in: a complex value is two.
// Integers and addresses weigh 0, so they pass through the counting without adding loads.
int32_t weight_of_code(int32_t code)
{
    switch (code) {
    case ATTR_FLOAT_4:
    case ATTR_FLOAT_8: return 1;
    case ATTR_COMPLEX_8:
    case ATTR_COMPLEX_16:
    case ATTR_COMPLEX_32: return 2;
    default: return 0;
    }
}

bool is_complex(int32_t code) { return code == ATTR_COMPLEX_8 || code == ATTR_COMPLEX_16 || code == ATTR_COMPLEX_32; }

// True when the element is what an assignment stores into, directly or under one link node.
// Storing is not loading, so count_node gives such an element weight 0.
bool is_defined_element(const ILNode* n)
{
    const ILNode* p = IL_ParentThroughLinks(n);
    if (!p || IL_Kind(p) != IL_ASSIGN)
        return false;
    const ILNode* target = IL_Op(p, 1);
    if (target && IL_IsLink(target))
        target = IL_Op(target, 1);
    return target == n;
}

/* The statement list of the body with the counts up to each statement
 * within its piece. */
struct Entry {
    ILNode* stmt;
    // The cut lies in front of this statement, which then starts a new piece.
    bool cut;
    LoadCount count;
};
// Set only while balance runs, so that count_node sees the cuts mark has placed so far. When it is
// null, cut_between answers false and reads of expansion candidates cost nothing.
std::vector<Entry>* current_list;

/* A cut lies after the statement from, up to and at the statement to, in
 * the current list. */
bool cut_between(const ILNode* from, const ILNode* to)
{
    if (!current_list)
        return false;
    bool inside = false;
    for (const Entry& e : *current_list) {
        // The cut is tested before from and to are compared: a cut in front of from does not
        // separate the two, one in front of to does.
        if (inside && e.cut)
            return true;
        if (e.stmt == from)
            inside = true;
        if (e.stmt == to)
            return false;
    }
    return false;
}

// Walks the tree and stops at variables, elements and constants, so the subscripts inside an
// element are not counted. For a real a(i) = b(i) * c + d(i) with c invariant: b(i) and d(i) give
// 2 loads, c gives 1 invariant load, and the two reads, the multiply and the add give 4
// operations.
void count_node(LoadCount* c, Loop* loop, const ILNode* n)
{
    if (!n)
        return;
    const int32_t kind = IL_Kind(n);
    /* only a typed node has a type to ask */
    const int32_t code = IL_KindTable[kind].typed ? Hopt_NodeAttrCode(n) : ATTR_VOID;
    const int32_t w = weight_of_code(code);
    if (Hopt_IsOptVarNode(n)) {
        const RefPoint* r = RP(n);
        const Object* o = r ? r->Object : nullptr;
        if (o && RP_Kind(r) == REF_USE && Hopt_IsExpansionCandidate(o)) {
            /* read from its work array once a cut separates it from the
             * definition */
            const RefBlock* rb = r->RefBlock;
            const ILNode* def = rb && rb->FirstRefPoint ? Hopt_GetStmtOfRef(rb->FirstRefPoint) : nullptr;
            if (cut_between(def, Hopt_GetStmtOfRef(n)) && is_new(n)) {
                c->loads += w;
                c->operations += w;
            }
            // Without a cut in between, the value comes straight from its definition in the same
            // piece and adds nothing.
            return;
        }
        if (o && (o->Kind == OBJ_SCALAR || o->Kind == OBJ_TEMPORARY) && Hopt_IsLoopInvariantExp(n, loop) && is_new(n))
            c->invariant_loads += w;
        return;
    }
    if (kind == IL_SUBSCRIPT_INDEX) {
        if (is_new(n)) {
            // A stored element is entered in seen although it weighs 0, so a later read of it in
            // the same piece is not counted as a load.
            const int32_t weight = is_defined_element(n) ? 0 : w;
            if (Hopt_IsLoopInvariantExp(n, loop)) {
                c->invariant_loads += weight;
                return;
            }
            c->loads += weight;
            c->operations += weight;
        }
        return;
    }
    if (kind == IL_CONST) {
        if (is_new(n))
            c->invariant_loads += w;
        return;
    }
    if (kind == IL_ASSIGN) {
        // The value goes before the target: in a(i) = a(i) + 1 the read must be counted before the
        // store enters a(i) in seen, or the load would be lost.
        count_node(c, loop, IL_Op(n, 2));
        count_node(c, loop, IL_Op(n, 1));
        return;
    }
    if (w > 0 && kind != IL_LINK_VARIABLE_CHILD && kind != IL_ARRAY_BASE) {
        if (is_complex(code))
            c->operations += kind == IL_DIV ? 25 : kind == IL_MUL ? 6 : 2;
        else
            c->operations += 1;
    }
    IL_ForEachChild(n, [&](ILNode* child) { count_node(c, loop, child); });
}

void count_stmt(LoadCount* c, Loop* loop, const ILNode* s) { Hopt_CountLoads(c, loop, s); }

// With cumulative the counts run on from the first statement, so the last entry holds the body's
// total and a repeated expression counts once; otherwise each statement is counted alone.
std::vector<Entry> build_list(Loop* loop, BBlock* body, bool cumulative)
{
    std::vector<Entry> list;
    LoadCount c;
    Hopt_ResetSeenLoads();
    for (ILNode* h : IL_Stmts(body)) {
        ILNode* s = IL_Op(h, 1);
        if (!cumulative) {
            c = LoadCount{};
            Hopt_ResetSeenLoads();
        }
        count_stmt(&c, loop, s);
        list.push_back(Entry{s, false, c});
    }
    return list;
}

/* Marks the cuts for the threshold; the penalty of the marking, and
 * whether no piece broke a rule. */
bool mark(std::vector<Entry>* list, Loop* loop, int32_t threshold, int32_t limit, int32_t* penalty)
{
    const ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    const bool dump = opt_hopt_dump_distribution_info == 2;
    if (dump) {
        std::printf("\n");
        std::printf("average of load = %d\n", (int)threshold);
    }
    std::vector<int32_t> pieces;
    LoadCount c;
    Hopt_ResetSeenLoads();
    int32_t previous = 0;
    for (size_t k = 0; k < list->size(); ++k) {
        Entry& e = (*list)[k];
        // Cleared before the counting, because count_node consults the marks through cut_between
        // and a mark left from an earlier threshold would add loads.
        e.cut = false;
        LoadCount here = c;
        count_stmt(&here, loop, e.stmt);
        // Cuts in front of the statement that reaches the threshold if the piece is at least as
        // near to it without that statement. Threshold 10, 8 loads before: reaching 15 cuts (2 <=
        // 5), reaching 11 does not (2 > 1). A statement adding no loads never starts a piece, nor
        // does the loop's update.
        if (k > 0 && here.loads >= threshold && here.loads != previous && e.stmt != update &&
            threshold - previous <= here.loads - threshold) {
            // Must be set before the statement is counted again below: scalars defined ahead of
            // the cut now count as loads from their work arrays.
            e.cut = true;
            pieces.push_back(c.loads);
            if (dump)
                std::printf("----------------------------------- num of load = %d\n", (int)c.loads);
            c = LoadCount{};
            // Copying the counts does not roll back seen, which already holds this statement's
            // expressions; without the reset the new piece would miss them.
            Hopt_ResetSeenLoads();
            here = LoadCount{};
            count_stmt(&here, loop, e.stmt);
        }
        c = here;
        previous = c.loads;
        e.count = c;
        if (dump)
            std::printf("    %s\n", Hopt_TreeText(e.stmt).c_str());
    }
    pieces.push_back(c.loads);
    if (dump)
        std::printf("----------------------------------- num of load = %d\n", (int)c.loads);
    bool good = true;
    *penalty = 0;
    // The penalty is the excess over the limit, the shortfall of pieces with at most half of it,
    // and the spread between largest and smallest. Limit 24 with pieces 30, 20 and 10 gives 6 + 14
    // + 20 = 40. The spread alone does not make a marking bad, and a piece without loads breaks no
    // rule.
    int32_t largest = 0, smallest = pieces.empty() ? 0 : pieces[0];
    for (int32_t loads : pieces) {
        if (loads > limit) {
            *penalty += loads - limit;
            good = false;
        } else if (loads > 0 && (double)limit / loads >= 2.0) {
            *penalty += limit - loads;
            good = false;
        }
        largest = loads > largest ? loads : largest;
        smallest = loads < smallest ? loads : smallest;
    }
    *penalty += largest - smallest;
    return good;
}

int32_t add_points_of(const std::vector<Entry>& list, DistList* points, BBlock* body)
{
    int32_t added = 0;
    // Starts at 1 because a point needs a statement on each side. The list's count goes up here,
    // and only for points that were accepted.
    for (size_t k = 1; k < list.size(); ++k)
        if (list[k].cut && Hopt_AddDistPoint(list[k - 1].stmt, list[k].stmt, body, points, DIST_DO_NOT_MOVE)) {
            ++points->count;
            ++added;
        }
    return added;
}

/* Divides the statements that alone load more than the mean. */
bool divide_heavy(Loop* loop, BBlock* body, int32_t mean, int32_t limit)
{
    const ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    bool divided = false;
    LoadCount c;
    Hopt_ResetSeenLoads();
    bool first = true;
    for (ILNode* s = nullptr, *h = body->Stmt ? IL_ListFirst(body->Stmt) : nullptr; h; h = IL_NextElement(h)) {
        s = IL_Op(h, 1);
        // The update and whatever follows it are left undivided.
        if (s == update)
            break;
        LoadCount alone;
        // Measuring the statement alone needs an empty seen list; the saved one is put back so
        // that the running count of the piece goes on undisturbed.
        std::vector<const ILNode*> saved = seen;
        Hopt_ResetSeenLoads();
        count_stmt(&alone, loop, s);
        seen = saved;
        // The loads the current piece can still take. With a mean of 20, 12 loads so far and a
        // statement of 15, the statement is divided at 8.
        const int32_t room = mean - c.loads;
        int32_t at = 0;
        if (c.loads + alone.loads > mean && room > 1)
            at = room;
        else if (first && alone.loads > limit)
            at = limit;
        first = false;
        if (at > 0) {
            ILNode* made = nullptr;
            if (Hopt_DivideStmtForDistribution(s, loop, at, &made)) {
                divided = true;
                ILNode* lhs = nullptr;
                // The variable that receives the divided part becomes an expansion candidate, so
                // reading it across a cut is counted as a load.
                if (made && Hopt_GetAssignOperands(made, &lhs, nullptr) && lhs && Hopt_IsOptVarNode(lhs) && RP(lhs))
                    Hopt_AddExpansionCandidate(RP(lhs)->Object, s, true);
                // After a division a new piece is counted from s as it now stands.
                c = LoadCount{};
                Hopt_ResetSeenLoads();
                count_stmt(&c, loop, s);
                continue;
            }
        }
        count_stmt(&c, loop, s);
    }
    return divided;
}

int32_t balance(Loop* loop, BBlock* body, DistList* points, int32_t total, bool* changed)
{
    const int32_t limit = Hopt_LoadLimit();
    std::vector<Entry> list = build_list(loop, body, true);
    current_list = &list;
    // Rounded up: 50 loads with a limit of 24 need 3 pieces, for a target of 16. The caller passes
    // a total above a limit of at least 1, so pieces is never zero.
    const int32_t pieces = (total + limit - 1) / limit;
    const int32_t target = total / pieces;
    std::vector<int32_t> thresholds;
    // The target is tried first, then larger thresholds, then smaller ones down to half the limit.
    // For target 16 and limit 24 the order is 16, 19, 22, 13; a body of fewer than four statements
    // gets the target only.
    for (int32_t t = target; t <= limit; t += 3)
        thresholds.push_back(t);
    if (list.size() >= 4)
        for (int32_t t = target - 3; t >= limit / 2; t -= 3)
            thresholds.push_back(t);
    else if (thresholds.size() > 1)
        thresholds.resize(1);
    int32_t best = -1, best_mean = target;
    bool good = false;
    for (int32_t t : thresholds) {
        int32_t penalty = 0;
        // The first marking that breaks no rule ends the search, and its cuts stay in the list.
        if (mark(&list, loop, t, limit, &penalty)) {
            good = true;
            break;
        }
        if (best < 0 || penalty < best) {
            best = penalty;
            best_mean = t;
        }
        for (Entry& e : list)
            e.cut = false;
    }
    if (!good) {
        if (divide_heavy(loop, body, best_mean, limit)) {
            *changed = true;
            // The division changed the statements, so the references are analyzed again before the
            // list is rebuilt from them.
            Register_All_Objects_To_Reanalyze();
            Reanalyze_Registered_Objects();
            list = build_list(loop, body, true);
        }
        int32_t penalty = 0;
        // The search cleared its cuts after each failed try, so the threshold with the least
        // penalty is marked once more.
        mark(&list, loop, best_mean, limit, &penalty);
    }
    const int32_t added = add_points_of(list, points, body);
    // The list is local to this call, so the pointer must not outlive it.
    current_list = nullptr;
    return added;
}

/* Greedy cuts of the statements from first up to (not including) end. */
int32_t greedy(Loop* loop, BBlock* body, DistList* points, ILNode* first, const ILNode* end)
{
    const ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    int32_t added = 0;
    LoadCount c;
    Hopt_ResetSeenLoads();
    ILNode* previous = nullptr;
    bool started = false;
    for (ILNode* h = body->Stmt ? IL_ListFirst(body->Stmt) : nullptr; h; h = IL_NextElement(h)) {
        ILNode* s = IL_Op(h, 1);
        if (s == first)
            started = true;
        if (!started)
            continue;
        if (s == end)
            break;
        LoadCount here = c;
        count_stmt(&here, loop, s);
        // Cuts before the statement that would take the piece over the load or operation limit.
        // With a limit of 24, a piece of 20 and a statement adding 6, the cut goes in front of it.
        // The first statement has no predecessor, so it stays whole even if it exceeds the limit
        // alone.
        if (previous && s != update && Hopt_ExceedsLoadLimit(&here, false)) {
            if (Hopt_AddDistPoint(previous, s, body, points, DIST_DO_NOT_MOVE)) {
                ++points->count;
                ++added;
            }
            c = LoadCount{};
            Hopt_ResetSeenLoads();
            here = LoadCount{};
            count_stmt(&here, loop, s);
        }
        c = here;
        previous = s;
    }
    return added;
}

} // namespace

void Hopt_ResetSeenLoads(void) { seen.clear(); }

void Hopt_CountLoads(LoadCount* count, Loop* loop, const ILNode* node)
{
    if (!count || !node)
        return;
    count_node(count, loop, node);
}

int32_t Hopt_LoadLimit(void) { return opt_hopt_max_preload - 8; }

bool Hopt_ExceedsLoadLimit(const LoadCount* count, bool loads_only)
{
    // Reaching the limit exactly is still allowed.
    if (count->loads > Hopt_LoadLimit())
        return true;
    return !loads_only && count->operations > opt_hopt_max_operations_for_distribution;
}

int32_t Hopt_AddLoadBalancedPoints(DistList* list, Loop* loop, BBlock* body, bool* changed)
{
    if (!list || !loop || !body || !Hopt_IsSwplCandidateAfterPostTest(loop))
        return 0;
    /* a max_preload of 8 or less leaves no load to a piece: there is
     * nothing to balance (and the piece count would divide by zero) */
    if (Hopt_LoadLimit() < 1)
        return 0;
    if (list->count == 0) {
        std::vector<Entry> all = build_list(loop, body, true);
        const int32_t total = all.empty() ? 0 : all.back().count.loads;
        if (total > Hopt_LoadLimit())
            return balance(loop, body, list, total, changed);
        // A body within the load limit may still have too many operations, which greedy checks as
        // well.
        return greedy(loop, body, list, body->Stmt && IL_ListFirst(body->Stmt) ? IL_Op(IL_ListFirst(body->Stmt), 1) : nullptr,
                      nullptr);
    }
    int32_t added = 0;
    for (DistPoint* p = list->head; p;) {
        // Read before greedy adds points, so that it still bounds the partition as it was and the
        // walk goes on from there.
        DistPoint* next = p->next;
        added += greedy(loop, body, list, p->stmt, next ? next->stmt : nullptr);
        /* a partition that was cut goes on in the new partition the cut
         * starts, which the walk reaches through p's new successor */
        p = next;
    }
    return added;
}

bool Hopt_FusionExceedsLoadLimit(Loop* nest1, Loop* nest2)
{
    // One count and one seen list serve both bodies, so an expression found the same in both is
    // loaded once, as in a fused body.
    LoadCount c;
    Hopt_ResetSeenLoads();
    for (Loop* nest : {nest1, nest2}) {
        Loop* inner = nest ? Hopt_GetDeepestInnerLoop(nest) : nullptr;
        if (!inner)
            continue;
        for (const BBlockListNode* b = inner->BBlockList; b; b = b->next) {
            if (!b->block || b->block == inner->LoopHeader || !b->block->Stmt)
                continue;
            for (const ILNode* h : IL_Stmts(b->block))
                count_stmt(&c, inner, IL_Op(h, 1));
        }
    }
    return Hopt_ExceedsLoadLimit(&c, false);
}
