/*
 * Loop splitting at the dependent iterations of the serial arrays.
 */
#include "Parallelize/par_splitting.h"

#include <cstdio>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/par_const.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_transform.h"
#include "Parallelize/par_vars.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_replicate.h"
#include "ANALYZE/LOOP/loop_hooks.h"

// A range list travels through the file in three states: null for no range, a chain of records, or
// Par_SplitWhole when the dependent iterations can't be bounded or ordered. Par_SplitWhole is
// recognized by address, so it must not be inserted into, walked as a list or freed. Ranges are
// collected from the dependences, merged, checked, and only then turned into pieces that the loop
// is copied for.
Par_SplitRange Par_SplitWholeRecord {};
// Set only while Par_SplitLoopByDependence is running. new_range allocates from it, so the
// functions that build ranges need that section to be open.
MemSection* split_MemSection = nullptr;

namespace {

constexpr const char* kSource = "Parallelize/parallel_splitting";
// Largest upper minus lower, in steps, of a range worth cutting off. With step 1, 1..6 has width 5
// and is accepted, while 1..7 is not.
constexpr int32_t kMaxWidth = 5;
constexpr int32_t NOPARALLEL_DIRECTIVE = 1;
constexpr int32_t COMP_LE = 5;

/* The step the preconditions found, for the one attempt under way. */
int64_t split_step = 1;

Par_SplitRange* new_range(ILNode* lower, ILNode* upper, uint32_t flags)
{
    /* the records go with the attempt's section as a whole */
    auto* r = static_cast<Par_SplitRange*>(AllocSectionMemZero(split_MemSection, (int32_t)sizeof(Par_SplitRange)));
    *r = {lower, upper, nullptr, flags};
    return r;
}

// Releases just the two trees, as the record's memory goes with the section. Nulling the bounds
// makes a second call harmless, and next stays readable.
void free_range(Par_SplitRange* r)
{
    if (r->lower)
        IL_FreeTree(r->lower);
    if (r->upper)
        IL_FreeTree(r->upper);
    r->lower = r->upper = nullptr;
}

// Deep copy, so that the source list and the copy can each be freed on their own. The copy starts
// unlinked.
Par_SplitRange* copy_range(const Par_SplitRange* r)
{
    return new_range(r->lower ? IL_CopyTree(r->lower) : nullptr, r->upper ? IL_CopyTree(r->upper) : nullptr, r->flags);
}

bool int_const(const ILNode* n, int64_t* v) { return n && Hopt_GetIntConstValue(n, v); }

/* b + c, c + b or b - c with c an integer constant: c (negated for a
 * subtraction) and b. */
bool offset_form(const ILNode* a, const ILNode* b, int64_t* c)
{
    if (!a || (IL_Kind(a) != IL_ADD && IL_Kind(a) != IL_SUB))
        return false;
    const ILNode* x = IL_Op(a, 1);
    const ILNode* y = IL_Op(a, 2);
    int64_t k = 0;
    if (IL_Kind(a) == IL_ADD) {
        if (Hopt_IsSameExp(x, b) && int_const(y, &k)) {
            *c = k;
            return true;
        }
        if (Hopt_IsSameExp(y, b) && int_const(x, &k)) {
            *c = k;
            return true;
        }
        return false;
    }
    // Only b may stand on the left here: c - b contains b negated and is no constant offset from
    // it. For a = n - 3 and b = n this yields -3.
    if (Hopt_IsSameExp(x, b) && int_const(y, &k)) {
        *c = -k;
        return true;
    }
    return false;
}

ILNode* step_const(int64_t v) { return Par_MakeIntConstNode(v, opt_par_64bit_mode ? 8 : 5); }

/* x + k as a new simplified tree (x is copied). */
ILNode* plus(const ILNode* x, int64_t k)
{
    // The constant is kept non-negative and the sign goes into the operator, so plus(n, -3) builds
    // n - 3 rather than n + (-3).
    ILNode* sum = Par_NewTypedBinaryNode(k < 0 ? IL_SUB : IL_ADD, IL_CopyTree(x), step_const(k < 0 ? -k : k));
    return Loop_SimplifyExp(sum);
}

// Takes over a as an operand but copies b, so the caller may assign the result back to the
// variable that held a.
ILNode* bound_op(int32_t kind, ILNode* a, const ILNode* b) { return Par_NewTypedBinaryNode(kind, a, IL_CopyTree(b)); }

/* The comparison's side that the loop's limit is. */
ILNode** limit_slot(ILNode* test, ILNode* limit, ILNode** a, ILNode** b)
{
    int32_t condition = 0;
    if (!Hopt_DecomposeIfCondition(test, a, b, &condition))
        return nullptr;
    // Matched by node identity, not by equal expressions: limit must be the very node inside this
    // test. That is why a copied test has to go through same_side.
    return *a == limit ? a : *b == limit ? b : nullptr;
}

/* The limit of the copy of a test whose limit stands on the same side as
 * in the loop's own test. */
ILNode* same_side(ILNode* original_test, ILNode* copy_test, ILNode* limit)
{
    ILNode *a = nullptr, *b = nullptr, *ca = nullptr, *cb = nullptr;
    ILNode** side = limit_slot(original_test, limit, &a, &b);
    int32_t condition = 0;
    if (!side || !Hopt_DecomposeIfCondition(copy_test, &ca, &cb, &condition))
        return nullptr;
    return side == &a ? ca : cb;
}

} // namespace

/* The piece's limit is in the scope's trees already: its references are
 * registered at once. */
void Par_SetLoopUpperBound(ILNode* limit, ILNode* bound)
{
    // The bound itself is linked into the tree, so the caller must pass a tree it gives away.
    // Par_SetLoopLowerBound, by contrast, copies its argument.
    IL_ReplaceNode(limit, bound);
    Register_RefPoints_Of_Tree(bound);
    Hopt_RegisterTreeToReanalyze(bound);
}

/* The initialization is a new statement not yet in a block: its references
 * are registered when the whole statement is. */
void Par_SetLoopLowerBound(ILNode* init, const ILNode* lower)
{
    ILNode *target = nullptr, *value = nullptr;
    Hopt_GetAssignOperands(init, &target, &value);
    IL_ReplaceNode(value, IL_CopyTree(lower));
}

void Par_MarkNoEffective(Loop* loop)
{
    // Inner loops are marked too, since each has its own record and would otherwise still count as
    // a candidate for itself.
    Par_LoopInfo(loop)->flags |= IntraParLoopInfo::no_effective;
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        Par_MarkNoEffective(c);
}

namespace {

bool ref_in_loop(const ILNode* ref, const Loop* loop)
{
    // A null reference, one without a reference record, or one whose block has no loop data counts
    // as outside the loop.
    const RefPoint* r = ref ? RP(ref) : nullptr;
    const BBlock* b = r && r->RefBlock ? r->RefBlock->BBlock : nullptr;
    return b && b->Ext && Par_IsInsideLoop(b->Ext->BelongingLoop, loop);
}

/* One piece of the cut loop: its bounds and whether it holds dependent
 * iterations. */
struct Piece {
    // Both trees belong to the piece, and Par_SplitLoopAtRanges frees them on its refusal path as
    // well as after the cut.
    ILNode* lower;
    ILNode* upper;
    bool dependent;
};

/* The pieces of the ranges with their bounds, in order, before the guards
 * against each other and the limit. */
std::vector<Piece> pieces_of(const Par_SplitRange* list, const Loop* loop)
{
    std::vector<Piece> pieces;
    const ILNode* init = Hopt_GetLoopInitialValue(loop);
    const ILNode* limit = Hopt_GetLoopLimitExp(loop);
    const int64_t s = split_step;
    // Without a range at the start, the iterations before the first range form an independent
    // piece. For i = 1..n with range n-2..n that piece is 1..n-3.
    if (!(list->flags & PAR_SPLIT_AT_START))
        pieces.push_back({IL_CopyTree(init), plus(list->lower, -s), false});
    for (const Par_SplitRange* r = list; r; r = r->next) {
        pieces.push_back({IL_CopyTree(r->lower), IL_CopyTree(r->upper), true});
        // The independent piece after a range reaches up to the next range or to the loop's limit.
        // Ranges 1..3 and n-2..n give the pieces 1..3, 4..n-3 and n-2..n, which adjoin without a
        // gap.
        if (!(r->flags & PAR_SPLIT_AT_END))
            pieces.push_back({plus(r->upper, s), r->next ? plus(r->next->lower, -s) : IL_CopyTree(limit), false});
    }
    return pieces;
}

/* The block chain the loop's copies are entered through: the exit of the
 * loop leads to the first copy's start block, and so on; for a loop that
 * tests at its end, each start block goes on to its copy only when the
 * copy has an iteration to run. */
struct Cut {
    Loop* loop;
    BBlock* header;
    BBlock* exit;
    ILNode* init;
    ILNode* test;
    // This node lies inside test, and same_side finds the limit's side by its address. It must
    // therefore stay in place until the last start block has been built.
    ILNode* limit;
    bool tested_at_end;
};

/* i = lower, then (for a loop that tests at its end) the piece's test, in
 * a new block that leaves to the piece's header or to next. */
BBlock* start_block(const Cut& c, BBlock* header_copy, ILNode* lower, ILNode* upper, BBlock* next, bool guard)
{
    BBlock* start = BBlock_New();
    ILNode* init = IL_CopyTree(c.init);
    Par_SetLoopLowerBound(init, lower);
    Hopt_AppendStmtToBBlock(init, start);
    Hopt_RegisterTreeToReanalyze(init);
    // Without a guard the copy is entered unconditionally. That suits a loop that tests before its
    // body, or a piece known to have at least one iteration.
    if (!guard) {
        BBlock_Connect(start, header_copy, EDGE_UNCOND);
        return start;
    }
    ILNode* test = IL_CopyTree(c.test);
    ILNode* limit = same_side(c.test, test, c.limit);
    if (!limit)
        LogicalError(kSource, __LINE__, 1, "分割ループの上限式を作成できない", nullptr);
    // The guard compares against this piece's own upper bound, so an empty piece is passed over
    // and control goes straight to next.
    IL_ReplaceNode(limit, IL_CopyTree(upper));
    Hopt_AppendStmtToBBlock(test, start);
    Hopt_RegisterTreeToReanalyze(test);
    BBlock* pre = BBlock_New();
    BBlock_Connect(start, pre, EDGE_TAKEN);
    BBlock_Connect(start, next, EDGE_NOT_TAKEN);
    BBlock_Connect(pre, header_copy, EDGE_UNCOND);
    return start;
}

} // namespace

/* ---- ranges ---------------------------------------------------------------- */

bool Par_ExpDifference(const ILNode* a, const ILNode* b, int64_t* difference)
{
    if (!a || !b)
        return false;
    int64_t x = 0, y = 0, c = 0;
    if (Hopt_IsSameExp(a, b)) {
        *difference = 0;
        return true;
    }
    if (int_const(a, &x) && int_const(b, &y)) {
        *difference = x - y;
        return true;
    }
    // The difference is a - b, so a = b + c gives c, and the mirrored test below for b = a + c
    // gives -c. For a = n and b = n - 2 the second one finds -2 and reports 2.
    if (offset_form(a, b, &c)) {
        *difference = c;
        return true;
    }
    if (offset_form(b, a, &c)) {
        *difference = -c;
        return true;
    }
    return false;
}

// Returns 0 for equal, 1 for a greater, 2 for a less and 3 when the difference is no known
// constant. n - 3 against n gives 2, but n against 4 gives 3, so callers must treat 3 as a case of
// its own.
int Par_CompareExps(const ILNode* a, const ILNode* b)
{
    int64_t d = 0;
    if (!Par_ExpDifference(a, b, &d))
        return 3;
    return d == 0 ? 0 : d > 0 ? 1 : 2;
}

void Par_FreeSplitRanges(Par_SplitRange* list)
{
    if (list == Par_SplitWhole)
        return;
    while (list) {
        // The link is read before the record is given up, so the walk does not depend on what
        // free_range leaves in it.
        Par_SplitRange* next = list->next;
        free_range(list);
        list = next;
    }
}

// Takes over both list and r, and the caller must go on with the returned head. Neither argument
// may be Par_SplitWhole. Callers therefore stop inserting as soon as that value comes back.
Par_SplitRange* Par_InsertSplitRange(Par_SplitRange* list, Par_SplitRange* r)
{
    // When two bounds can't be ordered, there is no telling which range is wider or comes first,
    // so everything gathered is dropped in favour of the unknown result.
    auto whole = [&]() {
        Par_FreeSplitRanges(list);
        free_range(r);
        return Par_SplitWhole;
    };
    r->next = nullptr;
    if (!list)
        return r;
    if (r->flags & PAR_SPLIT_AT_START) {
        if (!(list->flags & PAR_SPLIT_AT_START)) {
            r->next = list;
            return r;
        }
        // Both ranges begin at the initial value, so the larger upper bound decides. With 1..2 in
        // the list and 1..4 coming in, the swap leaves 1..4 and the old bound is freed along with
        // r.
        const int cmp = Par_CompareExps(r->upper, list->upper);
        if (cmp == 3)
            return whole();
        if (cmp == 1)
            std::swap(list->upper, r->upper);
        free_range(r);
        return list;
    }
    if (r->flags & PAR_SPLIT_AT_END) {
        Par_SplitRange* last = list;
        while (last->next)
            last = last->next;
        if (!(last->flags & PAR_SPLIT_AT_END)) {
            last->next = r;
            return list;
        }
        // The mirror case: both ranges end at the limit, so the smaller lower bound wins. n-3..n
        // replaces n-1..n.
        const int cmp = Par_CompareExps(r->lower, last->lower);
        if (cmp == 3)
            return whole();
        if (cmp == 2)
            std::swap(last->lower, r->lower);
        free_range(r);
        return list;
    }
    // A start range precedes any inner range by its position, so it is stepped over without a
    // comparison that might fail on symbolic bounds. An end range stops the search below for the
    // same reason.
    Par_SplitRange** at = &list;
    while (*at && ((*at)->flags & PAR_SPLIT_AT_START))
        at = &(*at)->next;
    for (; *at; at = &(*at)->next) {
        if ((*at)->flags & PAR_SPLIT_AT_END)
            break;
        const int cmp = Par_CompareExps((*at)->lower, r->lower);
        if (cmp == 3)
            return whole();
        // The entry begins later than r, so r belongs in front of it. This keeps the inner ranges
        // in rising order of their lower bounds.
        if (cmp == 1)
            break;
        if (cmp == 0) {
            const int up = Par_CompareExps(r->upper, (*at)->upper);
            if (up == 3)
                return whole();
            if (up == 1)
                std::swap((*at)->upper, r->upper);
            free_range(r);
            return list;
        }
    }
    r->next = *at;
    *at = r;
    return list;
}

// Consumes a but only reads b, whose ranges are copied one by one. The caller still has to free b.
Par_SplitRange* Par_UniteSplitRanges(Par_SplitRange* a, const Par_SplitRange* b)
{
    if (!b)
        return a;
    if (a == Par_SplitWhole)
        return a;
    if (b == Par_SplitWhole) {
        // An unknown b makes the union unknown, so the ranges of a are of no more use and are
        // freed here.
        Par_FreeSplitRanges(a);
        return Par_SplitWhole;
    }
    for (const Par_SplitRange* r = b; r; r = r->next) {
        a = Par_InsertSplitRange(a, copy_range(r));
        if (a == Par_SplitWhole)
            return a;
    }
    return a;
}

void Par_MergeSplitRanges(Par_SplitRange* list)
{
    if (!list || list == Par_SplitWhole)
        return;
    for (Par_SplitRange* r = list; r && r->next;) {
        Par_SplitRange* n = r->next;
        int64_t d = 0;
        // The distance from one upper bound to the next lower bound decides. After 1..3, a range
        // starting at 4 has distance 1 and is joined. One starting at 5 has distance 2 and leaves
        // iteration 4 between them. An unknown distance keeps the ranges apart.
        if (Par_ExpDifference(n->lower, r->upper, &d) && d < 2) {
            std::swap(r->upper, n->upper);
            r->flags |= n->flags & PAR_SPLIT_AT_END;
            r->next = n->next;
            free_range(n);
            // r is not advanced, because with its new upper bound it may now meet the following
            // range as well.
            continue;
        }
        r = n;
    }
}

void Par_DumpSplitRange(const Par_SplitRange* r)
{
    Back_PrintSjis(stdout, "***** 分割イタレーション *****\n");
    if (r->flags & PAR_SPLIT_AT_START)
        Back_PrintSjis(stdout, "前端点\n");
    if (r->flags & PAR_SPLIT_AT_END)
        Back_PrintSjis(stdout, "後端点\n");
    const ILNode* bounds[] = {r->lower, r->upper};
    const char* labels[] = {"下限値 : ", "上限値 : "};
    for (int k = 0; k < 2; ++k) {
        Back_PrintSjis(stdout, "%s", labels[k]);
        if (bounds[k])
            Hopt_DumpExp(stdout, bounds[k]);
        else
            Back_PrintSjis(stdout, "無し");
        Back_PrintSjis(stdout, "\n");
    }
}

void Par_DumpSplitRanges(const Par_SplitRange* list)
{
    Back_PrintSjis(stdout, "***** ループ分割情報 *****\n");
    if (list == Par_SplitWhole) {
        Back_PrintSjis(stdout, "範囲不明\n");
        return;
    }
    for (const Par_SplitRange* r = list; r; r = r->next)
        Par_DumpSplitRange(r);
}

Par_SplitRange* Par_NewSplitRange(const ILNode* triplet, const Loop* loop)
{
    if (!triplet || IL_Kind(triplet) != IL_TRIPLET)
        LogicalError(kSource, __LINE__, 1, "イタレーション範囲式がTRIPLETでない", nullptr);
    const ILNode* lower = IL_Op(triplet, 1);
    const ILNode* upper = IL_Op(triplet, 2);
    const ILNode* step = IL_Op(triplet, 3);
    if (step) {
        int64_t s = 0;
        // A step that is not a constant leaves the direction open, so it can't be told which end
        // is the lower one.
        if (!int_const(step, &s))
            return Par_SplitWhole;
        // A descending triplet lists its high end first. 9:1:-2 becomes the range 1..9, and the
        // stride is not kept, so the skipped iterations count as dependent too.
        if (s < 0)
            std::swap(lower, upper);
    }
    if (!lower || !upper)
        return Par_SplitWhole;
    uint32_t flags = 0;
    // The flags rest on the bounds being the same expressions as the loop's own. A range that
    // starts at the first iteration in some other notation is treated as an inner one.
    if (Hopt_IsDoFormLoop(loop) && Hopt_IsSameExp(lower, Hopt_GetLoopInitialValue(loop)))
        flags |= PAR_SPLIT_AT_START;
    if (Hopt_IsDoFormLoop(loop) && Hopt_IsSameExp(upper, Hopt_GetLoopLimitExp(loop)))
        flags |= PAR_SPLIT_AT_END;
    Par_SplitRange* r = new_range(IL_CopyTree(lower), IL_CopyTree(upper), flags);
    if (opt_par_splitting_dump)
        Par_DumpSplitRange(r);
    return r;
}

Par_SplitRange* Par_RangesOfProjection(const Region_Triplet* projection, const Loop* loop)
{
    if (!projection || projection == Region_Triplet_Empty)
        return nullptr;
    if (projection == Region_Triplet_Unknown)
        return Par_SplitWhole;
    Par_SplitRange* list = nullptr;
    for (const Region_Triplet* t = projection; t; t = t->Next)
        for (int32_t k = 0; k < t->Count; ++k) {
            if (!t->Entry[k].Triplet)
                continue;
            Par_SplitRange* one = Par_NewSplitRange(t->Entry[k].Triplet, loop);
            if (one == Par_SplitWhole) {
                // One triplet without usable bounds makes the whole projection unknown, and the
                // ranges gathered so far must be released first.
                Par_FreeSplitRanges(list);
                return Par_SplitWhole;
            }
            list = Par_InsertSplitRange(list, one);
            if (list == Par_SplitWhole)
                return list;
        }
    return list;
}

Par_SplitRange* Par_SplitRangesOfObject(Object* object, Loop* loop)
{
    if (!object || object->Kind != OBJ_ARRAY || !Setup_Regions_Of_Object_In_Loop(loop, object))
        return nullptr;
    Par_SplitRange* ranges = nullptr;
    for (const RefBlock* rb = object->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        const BBlock* home = rb->BBlock;
        if (!home || !home->Ext || !Par_IsInsideLoop(home->Ext->BelongingLoop, loop))
            continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            LogicalError(kSource, __LINE__, 1, "参照テーブルが省略されている", nullptr);
        for (ILNode* ref = rb->FirstRefPoint; ref; ref = RP(ref)->NextRef) {
            for (const Dependence* d = RP(ref)->DependenceList; d; d = d->Next) {
                const int32_t kind = Dep_Kind(d);
                if (kind != FLOW_DEPENDENCE && kind != ANTI_DEPENDENCE && kind != OUTPUT_DEPENDENCE)
                    continue;
                ILNode* other = d->OppositeSide;
                if (other && RP(other) && RP(other)->Object && RP(other)->Object->Kind == OBJ_DUMMY)
                    LogicalError(kSource, __LINE__, 1, "ダミー変数には依存はない", nullptr);
                // Only dependences between different iterations of this loop, with both ends
                // inside it, restrict parallel running. One with distance zero stays within a
                // single iteration.
                if (!Par_HasNonzeroDistanceAtLoop(d, loop) || !ref_in_loop(other, loop))
                    continue;
                ArrayRegion* here = Region_Of_Reference_In_Loop(loop, ref);
                ArrayRegion* there = Region_Of_Reference_In_Loop(loop, other);
                // Only elements touched by both references matter. Their intersection is then
                // projected back onto the loop to find the iterations that reach them.
                ArrayRegion* both = Intersect_Regions(here, there);
                if (!both || both == AR_EMPTY)
                    continue;
                Region_Triplet* projection = Project_Region_On_Loop(both, ref, loop);
                // The same elements seen through the other reference's subscripts may still give a
                // usable range.
                if (projection == Region_Triplet_Unknown)
                    projection = Project_Region_On_Loop(both, other, loop);
                Par_SplitRange* found = Par_RangesOfProjection(projection, loop);
                // The unknown and empty results are shared markers, not allocated ones, and must
                // not be freed. The same holds for AR_UNKNOWN below.
                if (projection != Region_Triplet_Unknown && projection != Region_Triplet_Empty)
                    Free_Projection(projection);
                if (both != AR_UNKNOWN)
                    Free_Region(both);
                if (found == Par_SplitWhole) {
                    Par_FreeSplitRanges(ranges);
                    return Par_SplitWhole;
                }
                ranges = Par_UniteSplitRanges(ranges, found);
                Par_FreeSplitRanges(found);
                if (ranges == Par_SplitWhole)
                    return ranges;
            }
            // The chain is followed only up to this block's last reference, as it need not end
            // there.
            if (ref == rb->LastRefPoint)
                break;
        }
    }
    return ranges;
}

Par_SplitRange* Par_CollectSplitRanges(Loop* loop)
{
    Par_SplitRange* ranges = nullptr;
    // The walk ends as soon as the result is unknown, since no further array could narrow it
    // again.
    for (const ParVarInfo* v = Par_LoopInfo(loop)->variables; v && ranges != Par_SplitWhole; v = v->next) {
        if (v->var_type != SERIAL)
            continue;
        Par_SplitRange* found = Par_SplitRangesOfObject(static_cast<Object*>(v->object), loop);
        ranges = Par_UniteSplitRanges(ranges, found);
        Par_FreeSplitRanges(found);
    }
    Free_Region_Cache_Of_Loop(loop);
    // Merging waits until all arrays have contributed, because ranges of different arrays may
    // touch or overlap.
    Par_MergeSplitRanges(ranges);
    if (opt_par_splitting_dump)
        Par_DumpSplitRanges(ranges);
    return ranges;
}

/* ---- the cut ------------------------------------------------------------------ */

bool Par_IsSplitAcceptable(const Par_SplitRange* list)
{
    if (!list || list == Par_SplitWhole)
        return false;
    // A single range from the first to the last iteration leaves nothing to run in parallel.
    if ((list->flags & PAR_SPLIT_AT_START) && (list->flags & PAR_SPLIT_AT_END))
        return false;
    for (const Par_SplitRange* r = list; r; r = r->next) {
        // Inner ranges are refused, so a cut peels iterations only off the front, the back or
        // both.
        if (!(r->flags & (PAR_SPLIT_AT_START | PAR_SPLIT_AT_END)))
            return false;
        int64_t width = 0;
        // The width must be a known constant. n-2..n passes with width 2 although n is unknown,
        // while 1..n fails.
        if (!Par_ExpDifference(r->upper, r->lower, &width) || width < 0 || width > kMaxWidth * split_step)
            return false;
    }
    return true;
}

int32_t Par_CountSplitPieces(const Par_SplitRange* list)
{
    if (!list || list == Par_SplitWhole)
        return 0;
    // Must count just as pieces_of builds. A start range alone gives 0 + 2 = 2, an end range alone
    // 1 + 1 = 2, and both together 0 + 2 + 1 = 3.
    int32_t count = (list->flags & PAR_SPLIT_AT_START) ? 0 : 1;
    for (const Par_SplitRange* r = list; r; r = r->next)
        count += (r->flags & PAR_SPLIT_AT_END) ? 1 : 2;
    return count;
}

bool Par_IsSplittableLoop(Loop* loop)
{
    int64_t step = 0;
    if (!Hopt_IsDoFormLoop(loop) || !Hopt_IsInitialValueInvariant(loop) || !Hopt_GetLoopConstStep(loop, &step) ||
        step != 1)
        return false;
    ILNode* test = Hopt_GetLoopTestStmt(loop);
    ILNode *a = nullptr, *b = nullptr;
    int32_t condition = -1;
    // With this comparison the limit is itself the last iteration, so a piece's upper bound can be
    // put in its place unchanged.
    if (!test || !Hopt_DecomposeIfCondition(test, &a, &b, &condition) || condition != COMP_LE)
        return false;
    const IntraParLoopInfo* r = Par_LoopInfo(loop);
    // Without the collected variables the scan below would find no serial ones and prove nothing.
    if (!(r->flags & IntraParLoopInfo::variables_collected))
        return false;
    for (const ParVarInfo* v = r->variables; v; v = v->next) {
        if (v->var_type != SERIAL)
            continue;
        const auto* o = static_cast<const Object*>(v->object);
        // Par_SplitRangesOfObject handles arrays only and stops with an error on omitted reference
        // tables and dummy objects, so loops with such variables are turned away beforehand.
        if (!o || o->Kind != OBJ_ARRAY ||
            (v->flags & (ParVarInfo::has_alias_ref | ParVarInfo::has_dummy_ref | ParVarInfo::has_omitted_ref |
                         ParVarInfo::has_omitted_dep)))
            return false;
    }
    // Stored only on success. pieces_of and Par_IsSplitAcceptable read it later, so this test has
    // to run before them.
    split_step = step;
    return true;
}

int Par_SplitLoopAtRanges(Loop* loop, Par_SplitRange* list)
{
    if (!Par_IsSplitAcceptable(list))
        return 0;
    const int32_t count = Par_CountSplitPieces(list);
    if (count < 2 || count > 3)
        return 0;

    /* (the shape test may move the initialization) */
    if (!Par_HasCanonicalShape(loop))
        return 0;
    Cut c {loop, loop->LoopHeader, nullptr, Hopt_GetLoopInitStmt(loop),
           Hopt_GetLoopTestStmt(loop), Hopt_GetLoopLimitExp(loop), !Hopt_IsPretestDoLoop(loop)};
    Loop* outer = Hopt_GetOuterLoopCoveringBackEdges(loop);
    /* The copies are chained through the exit edge of the test's block. */
    BBlock* leaves = nullptr;
    // leaves receives the block whose exit edge is redirected once for each copy.
    c.exit = Par_TestExitBlock(loop, &leaves);
    if (!c.header || !c.exit || !c.init || !c.test || !c.limit || !outer || !leaves ||
        !Hopt_GetLoopInitialValue(loop) || !Hopt_CanCopyLoopBlocks(loop))
        return 0;

    std::vector<Piece> pieces = pieces_of(list, loop);
    /* Bounds that cannot be ordered are kept from crossing the previous
     * piece's start and the loop's limit. */
    for (size_t k = 0; k < pieces.size(); ++k) {
        // Take 1..3, 4..n-3 and n-2..n. n-2 can't be ordered against 4, so the last piece starts
        // at MAX(n-2, 4), and the first ends at MIN(3, n). For n = 5 the pieces run 1..3, nothing,
        // and 4..5, so no iteration is repeated.
        if (k > 0 && Par_CompareExps(pieces[k].lower, pieces[k - 1].lower) != 1)
            pieces[k].lower = bound_op(IL_MAX, pieces[k].lower, pieces[k - 1].lower);
        if (k + 1 < pieces.size() && Par_CompareExps(pieces[k].upper, c.limit) != 2)
            pieces[k].upper = bound_op(IL_MIN, pieces[k].upper, c.limit);
    }
    /* A loop that tests at its end runs its first iteration unasked.  The
     * first piece starts where the loop did; when a piece before the
     * ranges may have no iteration of its own, the cut is not made. */
    auto may_be_empty = [](const Piece& p) {
        // Equal bounds mean one iteration and a smaller lower bound means several. A greater or
        // unknown one may mean none.
        const int cmp = Par_CompareExps(p.lower, p.upper);
        return cmp != 0 && cmp != 2;
    };
    // The original loop serves as the first piece and gets no guard block, so a possibly empty
    // first piece would still run its body once. A dependent first piece starts at the loop's own
    // initial value, where the loop ran an iteration anyway.
    if (c.tested_at_end && !pieces[0].dependent && may_be_empty(pieces[0])) {
        for (Piece& p : pieces) {
            IL_FreeTree(p.lower);
            IL_FreeTree(p.upper);
        }
        return 0;
    }

    // Every refusal lies above this point. From here on the loop is being changed, and the cut is
    // carried through.
    Delete_All_Array_DEP_Info_In_Loop(loop);
    Delete_All_SNF_Vectors_In_Loop(loop);

    /* The copies of the later pieces, the last one first: each copy leaves
     * to the start of the one made before it. */
    std::vector<BBlock*> headers(pieces.size(), nullptr);
    std::vector<ILNode*> limits(pieces.size(), nullptr);
    headers[0] = c.header;
    limits[0] = c.limit;
    BBlock* target = c.exit;
    // With three pieces, the last copy is made while the loop still leaves to the exit, then the
    // loop is redirected to that copy's start. The middle copy, made next, therefore leaves there
    // too. The order at run time is loop, middle copy, last copy, exit.
    for (size_t k = pieces.size() - 1; k >= 1; --k) {
        HashTable* table = Hopt_MakeLoopBBlockTable(loop);
        if (!table)
            LogicalError(kSource, __LINE__, 1, "ループの複写ができない", nullptr);
        // The table leads from the loop's blocks to their copies. Both the header and the test
        // must be looked up before it is destroyed.
        headers[k] = reinterpret_cast<BBlock*>(HashLookup(table, reinterpret_cast<HashWord>(c.header)));
        ILNode* test_copy = Hopt_MapStmtToCopy(table, c.test);
        HashDestroy(table);
        ILNode* limit_copy = same_side(c.test, test_copy, c.limit);
        if (!limit_copy)
            LogicalError(kSource, __LINE__, 1, "分割ループの上限式を作成できない", nullptr);
        limits[k] = limit_copy;
        const bool guard = c.tested_at_end && may_be_empty(pieces[k]);
        BBlock* start = start_block(c, headers[k], pieces[k].lower, pieces[k].upper, target, guard);
        // Only the original loop's exit is moved, and only after copying, so the copy keeps the
        // old target as its own exit.
        Hopt_RedirectEdge(leaves, target, start);
        target = start;
    }
    CflowUpdateLoop(outer, 16);
    std::vector<Loop*> made(pieces.size(), nullptr);
    for (size_t k = 0; k < pieces.size(); ++k) {
        // The copies become loops only through the update above, so each is looked up by its
        // header. A header that belongs to another loop means the copy was not recognized.
        Loop* piece = headers[k]->Ext ? headers[k]->Ext->BelongingLoop : nullptr;
        if (!piece || piece->LoopHeader != headers[k])
            LogicalError(kSource, __LINE__, 1, "コピーのループが見つからない", nullptr);
        if (k > 0) {
            Par_CopyLoopInfo(loop, piece);
        }
        made[k] = piece;
    }
    CflowUpdateScope(25);
    /* the limits once every block is in the scope again */
    for (size_t k = 0; k < pieces.size(); ++k)
        Par_SetLoopUpperBound(limits[k], IL_CopyTree(pieces[k].upper));
    for (size_t k = 0; k < pieces.size(); ++k) {
        IL_FreeTree(pieces[k].lower);
        IL_FreeTree(pieces[k].upper);
        Par_ResetLoopTree(made[k]);
        // Marks every piece, the original loop included, so that Par_Splitting does not cut it
        // again.
        Par_LoopInfo(made[k])->flags |= IntraParLoopInfo::is_splitted;
        // Dependent pieces hold only a few iterations and must run in order, so they and their
        // inner loops are kept out of the parallel choice.
        if (pieces[k].dependent)
            Par_MarkNoEffective(made[k]);
    }
    // Comes last, when blocks, bounds and loop records agree, and covers the trees registered
    // while the pieces were built.
    Register_All_Objects_To_Reanalyze();
    Reanalyze_Registered_Objects();
    return 1;
}

int Par_SplitLoopByDependence(Loop* loop)
{
    if (!Par_IsSplittableLoop(loop))
        return 0;
    CreateMemSection(&split_MemSection, "&split_MemSection");
    Par_SplitRange* ranges = Par_CollectSplitRanges(loop);
    const int result = Par_SplitLoopAtRanges(loop, ranges);
    // The section holds the records but does not release their trees, so the list is freed first,
    // while its links can still be read.
    Par_FreeSplitRanges(ranges);
    DeleteMemSection(split_MemSection);
    split_MemSection = nullptr;
    split_step = 1;
    return result;
}

int Par_Splitting(Loop* loop, Loop** out)
{
    if (!opt_par_splitting || !loop)
        return 0;
    const IntraParLoopInfo* r = Par_LoopInfo(loop);
    // Pieces of an earlier cut carry is_splitted, and dependent ones no_effective as well, so they
    // are turned away here.
    if ((r->flags & (IntraParLoopInfo::no_parallel | IntraParLoopInfo::no_effective | IntraParLoopInfo::is_splitted)) ||
        (loop->ParallelDirective_ && loop->ParallelDirective_->ParallelDirectiveType == NOPARALLEL_DIRECTIVE))
        return 0;
    // The original loop lives on as the first piece, so it is the one handed back. out may be
    // null.
    if (Par_SplitLoopByDependence(loop)) {
        if (out)
            *out = loop;
        return 1;
    }
    // Reached when no cut at dependent iterations was made, and the other way of splitting then
    // decides the result.
    return Par_SplitLoop(loop, out);
}
