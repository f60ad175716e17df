/*
 * Barrier placement in the sections of a parallel region.
 */
#include "Parallelize/par_barrier.h"

#include <algorithm>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_region.h"
#include "Parallelize/par_section.h"
#include "Parallelize/par_select.h"
#include "Parallelize/par_transform.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_services.h"

// Decides where the sections of a parallel region wait for each other, recording the result as
// flag bits on the ParSection tree. Par_PlaceAllBarriers flags an entry barrier on nearly every
// section; Par_ReduceBarriers flags one where two sections conflict over a variable or a loop
// bound, plus some fixed cases. Both use Par_NeedsFinalBarrier, and Par_ApplyBarrierDirectives
// lays the user's loop directives over the flags. The reduction works through siblings from first
// to last, because each decision reads the flags already settled on earlier sections and inside
// nested ones. A conflict query first splits both sections down to leaves, then compares the
// leaves' references pairwise.
static const char kSource[] = "Parallelize/parallel_region";

// True when at least one bit of the mask is set, so a combined mask asks "either of these". A null
// section has no flags.
static bool Has(const ParSection* s, uint32_t flag) { return s && (s->flags & flag) != 0; }
static void Set(ParSection* s, uint32_t flag) { s->flags |= flag; }
static void Clear(ParSection* s, uint32_t flag) { s->flags &= ~flag; }

bool Par_SectionHasEntryBarrier(const ParSection* s) { return Has(s, PAR_SECTION_NEED_BARRIER_AT_ENTRY); }

// A section's end also counts as a barrier when the serial section right after it waits: at its
// entry, or at its exit if that serial section is the last sibling. ClearExitBarrier undoes the
// same combinations, apart from the final barrier flag, so the two have to change together.
bool Par_SectionHasExitBarrier(const ParSection* s)
{
    if (Has(s, PAR_SECTION_NEED_BARRIER_AT_EXIT | PAR_SECTION_NEED_FINAL_BARRIER))
        return true;
    const ParSection* n = s->next;
    if (!n || n->kind != PAR_SECTION_SERIAL)
        return false;
    return Has(n, PAR_SECTION_NEED_BARRIER_AT_ENTRY) || (!n->next && Has(n, PAR_SECTION_NEED_BARRIER_AT_EXIT));
}

// Applies to loop sections only. The variables are recorded on the parallel loop, so for a serial
// loop the search first goes down the chain of first children until it meets that loop; finding
// none is a logical error.
bool Par_NeedsFinalBarrier(const ParSection* s)
{
    if (s->kind != PAR_SECTION_PARALLEL_LOOP && s->kind != PAR_SECTION_SERIAL_LOOP)
        return false;
    const Loop* loop = s->object;
    while (loop && !(Par_LoopInfo(loop)->flags & IntraParLoopInfo::is_parallel))
        loop = loop->FirstChildLoop;
    if (!loop)
        LogicalError(kSource, __LINE__, 1, "逐次ループ内に並列ループがない", nullptr);
    for (const ParVarInfo* v = Par_LoopInfo(loop)->variables; v; v = v->next) {
        // A private or induction variable forces the barrier if its final value is conditional, or
        // if it takes both an initial and a final value. A final value on its own does not:
        // leaf_conflict handles it when a later section refers to the variable.
        if (v->var_type == PRIVATE || v->var_type == INDUCTION) {
            if ((v->flags & ParVarInfo::need_conditional_final_value) ||
                ((v->flags & ParVarInfo::need_init_value) && (v->flags & ParVarInfo::need_final_value)))
                return true;
        } else if (v->var_type >= REDUCTION_SUM && v->var_type <= REDUCTION_ABS_MIN) {
            return true;
        }
    }
    return false;
}

// Works without any dependence test. Sections of the listed kinds get an entry barrier, and the
// walk goes into branches, serial loops that are not parallel nests, and the remaining container
// kinds.
void Par_PlaceAllBarriers(ParSection* s)
{
    for (ParSection* c = s->first_child; c; c = c->next) {
        switch (c->kind) {
        case PAR_SECTION_BRANCH:
            Set(c, PAR_SECTION_NEED_BARRIER_AT_ENTRY);
            Par_PlaceAllBarriers(c);
            break;
        case PAR_SECTION_PARALLEL_LOOP:
            Set(c, PAR_SECTION_NEED_BARRIER_AT_ENTRY);
            if (Par_NeedsFinalBarrier(c))
                Set(c, PAR_SECTION_NEED_FINAL_BARRIER);
            break;
        case PAR_SECTION_SERIAL_LOOP:
            Set(c, PAR_SECTION_NEED_BARRIER_AT_ENTRY);
            // A parallel nest is treated as one unit, so its inner sections get no barriers of
            // their own. Any other serial loop has its body handled like a nested sequence.
            if (c->object && (Par_LoopInfo(c->object)->flags & IntraParLoopInfo::is_parallel_nest)) {
                if (Par_NeedsFinalBarrier(c))
                    Set(c, PAR_SECTION_NEED_FINAL_BARRIER);
            } else {
                Par_PlaceAllBarriers(c);
            }
            break;
        case PAR_SECTION_SERIAL:
            Set(c, PAR_SECTION_NEED_BARRIER_AT_ENTRY);
            break;
        case PAR_SECTION_PARALLEL_CALLEE:
            LogicalError(kSource, __LINE__, 1, "セクションの種類がおかしい", nullptr);
        default:
            Par_PlaceAllBarriers(c);
            break;
        }
    }
    // The first section of the region has no earlier sibling to wait for. This must follow the
    // loop above, which has just set the flag.
    if (s->kind == PAR_SECTION_REGION_CONTROL && s->first_child)
        Clear(s->first_child, PAR_SECTION_NEED_BARRIER_AT_ENTRY);
    // The last section of a control sequence, such as a loop body, closes it with an exit barrier,
    // so what runs next, the following iteration included, starts after all its work is done.
    if (s->kind == PAR_SECTION_CONTROL && s->first_child) {
        ParSection* last = s->first_child;
        while (last->next)
            last = last->next;
        Set(last, PAR_SECTION_NEED_BARRIER_AT_EXIT);
    }
}

/* Clearing a loop's exit barrier clears the waiting of the serial code after it. */
static void ClearExitBarrier(ParSection* s)
{
    Clear(s, PAR_SECTION_NEED_BARRIER_AT_EXIT);
    ParSection* n = s->next;
    // The serial section's own flags count as this section's exit barrier in
    // Par_SectionHasExitBarrier; leaving them set would keep the wait that was just removed. Its
    // exit flag counts only when it is the last sibling, hence the inner test.
    if (n && n->kind == PAR_SECTION_SERIAL) {
        Clear(n, PAR_SECTION_NEED_BARRIER_AT_ENTRY);
        if (!n->next)
            Clear(n, PAR_SECTION_NEED_BARRIER_AT_EXIT);
    }
}

// Changes flags that are already there, so it has to run after placement. It visits the whole
// tree, but only loop sections with a loop object can carry a directive.
void Par_ApplyBarrierDirectives(ParSection* s)
{
    const bool loop_section = s->kind == PAR_SECTION_PARALLEL_LOOP || s->kind == PAR_SECTION_SERIAL_LOOP;
    const ParallelDirective* d = loop_section && s->object ? s->object->ParallelDirective_ : nullptr;
    if (d) {
        switch (d->BarrierPosition) {
        case PAR_BARRIER_AT_BOTH:
            Set(s, PAR_SECTION_NEED_BARRIER_AT_ENTRY | PAR_SECTION_NEED_BARRIER_AT_EXIT);
            break;
        case PAR_BARRIER_AT_ENTRY: Set(s, PAR_SECTION_NEED_BARRIER_AT_ENTRY); break;
        case PAR_BARRIER_AT_EXIT: Set(s, PAR_SECTION_NEED_BARRIER_AT_EXIT); break;
        default: break;
        }
        // Handled after the barrier request, so a "no barrier" position wins where both name the
        // same one: a request for both ends with no barrier at entry leaves just the exit barrier.
        switch (d->NoBarrierPosition) {
        case PAR_BARRIER_AT_ENTRY: Clear(s, PAR_SECTION_NEED_BARRIER_AT_ENTRY); break;
        case PAR_BARRIER_AT_EXIT: ClearExitBarrier(s); break;
        case PAR_BARRIER_AT_BOTH:
            Clear(s, PAR_SECTION_NEED_BARRIER_AT_ENTRY);
            ClearExitBarrier(s);
            break;
        default: break;
        }
    }
    for (ParSection* c = s->first_child; c; c = c->next)
        Par_ApplyBarrierDirectives(c);
}

/* ---- barriers reduced to the dependences between sections ---------------- */

ParRegion* Par_BarrierRegion = nullptr;

namespace {

IntraParLoopInfo* loop_info(const Loop* loop) { return Par_LoopInfo(loop); }
bool loop_has(const Loop* loop, uint32_t flag) { return loop && (loop_info(loop)->flags & flag) != 0; }

bool is_loop_section(const ParSection* s)
{
    return s->kind == PAR_SECTION_PARALLEL_LOOP || s->kind == PAR_SECTION_SERIAL_LOOP;
}

bool is_parallel_nest_section(const ParSection* s)
{
    return s->kind == PAR_SECTION_SERIAL_LOOP && loop_has(s->object, IntraParLoopInfo::is_parallel_nest);
}

/* The blocks of a section from its first to its last, in depth-first order. */
template <class F> void for_each_block(const ParSection* s, F&& f)
{
    // The last block is visited before the walk stops. A section without a first block yields
    // nothing, and a block without its extension record ends the walk early.
    for (BBlock* b = s->first_block; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        f(b);
        if (b == s->last_block)
            break;
    }
}

/* The reference points of the section's blocks, in order. */
std::vector<ILNode*> reference_points(const ParSection* s)
{
    std::vector<ILNode*> points;
    for_each_block(s, [&](BBlock* b) {
        for (ILNode* head : IL_Stmts(b))
            IL_VisitPreOrder(IL_Op(head, 1), [&](ILNode* n) {
                // Nodes without a reference point or an Object are dropped here, which lets
                // object_of dereference both without a check.
                if (Hopt_IsOptVarNode(n) && RP(n) && RP(n)->Object)
                    points.push_back(n);
            });
    });
    return points;
}

Object* object_of(const ILNode* p) { return RP(p)->Object; }

/* The Object is defined in one of the section's blocks. */
bool defined_in(const Object* o, const ParSection* s)
{
    bool defined = false;
    for_each_block(s, [&](BBlock* b) {
        for (const RefBlock* rb = o->RefBlocks; rb && !defined; rb = rb->NextRefBlockOfObject) {
            if (rb->BBlock != b)
                continue;
            // With its reference points omitted, the block cannot show whether it defines the
            // Object, so it counts as a definition. The answer errs towards "defined", which can
            // cost a barrier but not lose one.
            if (RB_Is(rb, RBF_RefPointIsOmitted)) {
                defined = true;
                break;
            }
            for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
                if (RP_IsDef(RP(r)))
                    defined = true;
        }
    });
    return defined;
}

// The parallel loop is stored through the pointer only when the answer is true; callers must not
// use it after a false one.
bool bounds_free_in(const Loop* loop, const ParSection* s, const Loop** parallel)
{
    /* a parallel nest: every loop of its chain down to the parallel one */
    for (const Loop* l = loop; l; l = l->FirstChildLoop) {
        if (!Par_AreLoopBoundsInvariantIn(l, s))
            return false;
        if (loop_has(l, IntraParLoopInfo::is_parallel)) {
            *parallel = l;
            return true;
        }
    }
    LogicalError(kSource, __LINE__, 1, "逐次ループ内に並列ループがない", nullptr);
    return false;
}

// Relies on the order of the enumerators: every reduction type has to lie between REDUCTION_SUM
// and REDUCTION_ABS_MIN. Par_NeedsFinalBarrier tests the same range.
bool is_reduction(int32_t type) { return type >= REDUCTION_SUM && type <= REDUCTION_ABS_MIN; }

// A serial leaf has no loop and passes null here, which gives no variable record.
const ParVarInfo* var_of(const Loop* loop, const Object* o)
{
    return loop ? Par_FindVarInfo(const_cast<Object*>(o), loop) : nullptr;
}

/* The loop's own copies of the variable settle it: a private without
 * initial and final value, or a sum, product, all or any reduction. */
bool settled_by_copies(const Loop* loop, const Object* o)
{
    const ParVarInfo* v = var_of(loop, o);
    if (!v)
        return false;
    if (v->var_type == PRIVATE && !(v->flags & (ParVarInfo::need_init_value | ParVarInfo::need_final_value)))
        return true;
    // A narrower range than is_reduction: the types after REDUCTION_ANY still take part in
    // conflicts. A new enumerator placed between SUM and ANY would silently be treated as settled.
    return v->var_type >= REDUCTION_SUM && v->var_type <= REDUCTION_ANY;
}

bool has_division_clause(const Loop* loop)
{
    const ParallelDirective* d = loop->ParallelDirective_;
    return d && d->LoopdivList;
}

/* Both loops take the same index range, in the same way. */
bool aligned(const Loop* a, const Loop* b)
{
    // A division clause can shift iterations to other processors, so equal bounds would prove
    // nothing. Serial leaves, having no loop, are not aligned with anything.
    if (!a || !b || has_division_clause(a) || has_division_clause(b))
        return false;
    const int32_t da = loop_info(a)->division_type, db = loop_info(b)->division_type;
    // Even two equal division types count only if they are block or cyclic; other types give no
    // fixed mapping to build on.
    if (da != db || (da != PAR_DIVISION_BLOCK && da != PAR_DIVISION_CYCLIC))
        return false;
    return Par_HaveSameBounds(a, b);
}

/* The subscript uses no loop variable but the loop's own: its coefficient. */
bool own_coefficient(const ENF* e, const Loop* loop, int32_t* c)
{
    // Any nonlinear term makes the subscript unusable for the comparison. A true result with a
    // coefficient of 0 means the subscript does not vary with the loop.
    if (!e || !ENF_Is_Linear(e) || e->Nonlinear_Part || e->NL_Exp)
        return false;
    *c = 0;
    if (const ENF_Linear_Part* lp = e->Linear_Part)
        for (int32_t level = lp->Low_Level; level <= lp->High_Level; ++level) {
            // Entries are stored from Low_Level on: with levels 2 to 3, level 2 is Entry[0] and
            // level 3 is Entry[1]. Zero coefficients are skipped, since a loop that contributes
            // nothing does not disturb the subscript.
            const ENF_Linear_Entry& entry = lp->Entry[level - lp->Low_Level];
            if (entry.Coefficient == 0)
                continue;
            if (entry.Loop != loop)
                return false;
            *c = entry.Coefficient;
        }
    return true;
}

/* Two references of aligned loops that touch an element only in the same
 * iteration, which one processor runs. */
bool same_iteration_only(const ILNode* p, const ILNode* q, const Loop* la, const Loop* lb)
{
    const SNF_Vector* sp = SNF_Of_RefPoint(p);
    const SNF_Vector* sq = SNF_Of_RefPoint(q);
    if (!sp || !sq || sp == &SNF_Vector_Unknown_Record || sq == &SNF_Vector_Unknown_Record)
        return false;
    const int32_t n = SNF_Vector_Dimension(sp);
    if (n != SNF_Vector_Dimension(sq))
        return false;
    // One suitable dimension is enough, because two references meet only if all their subscripts
    // agree. A dimension that cannot be judged is passed over rather than ending the test.
    for (int32_t d = 1; d <= n; ++d) {
        int32_t ca = 0, cb = 0;
        const ENF* ep = SNF_Vector_Element(sp, d);
        const ENF* eq = SNF_Vector_Element(sq, d);
        if (!own_coefficient(ep, la, &ca) || !own_coefficient(eq, lb, &cb))
            continue;
        // For A(2*i+1) in both loops the coefficients are 2 and the constants 1, so 2*i+1 = 2*k+1
        // forces i = k. For A(i) against A(i+1) the constants 0 and 1 differ and iteration 2 meets
        // iteration 1, so nothing is proven. A zero coefficient would let all iterations meet.
        if (ca != 0 && ca == cb && ENF_Constant_Part(ep) == ENF_Constant_Part(eq))
            return true;
    }
    return false;
}

/* A section reduced to what it runs, with the loop whose variables it
 * holds; for a section with parts, the answer of its parts. */
struct Reduced {
    // Selects which of the other fields counts: a leaf carries loop, null for serial code, and
    // still has to be compared; otherwise answer is already the final result.
    bool leaf;
    bool answer;
    const Loop* loop;
};

bool conflict(const ParSection* a, const ParSection* b, bool precise);

// Splits the earlier section while the later one stays whole. A leaf is handed back to conflict
// for comparison; a section with parts is answered here by calling conflict for each part.
Reduced reduce_earlier(const ParSection* a, const ParSection* b, bool precise)
{
    switch (a->kind) {
    case PAR_SECTION_REGION_CONTROL:
    case PAR_SECTION_CONTROL: {
        const ParSection* last = a->first_child;
        while (last && last->next)
            last = last->next;
        // Runs backwards, since the parts nearest the end are the ones that can still be running
        // when the later section starts. An exit barrier cuts off the part itself and all before
        // it; an entry barrier cuts off only those before it, so it is tested after the part's own
        // conflict.
        for (const ParSection* c = last; c; c = c->previous) {
            if (Has(c, PAR_SECTION_NEED_BARRIER_AT_EXIT))
                return {false, false, nullptr};
            if (conflict(c, b, precise))
                return {false, true, nullptr};
            if (Has(c, PAR_SECTION_NEED_BARRIER_AT_ENTRY))
                return {false, false, nullptr};
        }
        return {false, false, nullptr};
    }
    case PAR_SECTION_BRANCH:
        for (const ParSection* c = a->first_child; c; c = c->next)
            if (conflict(c, b, precise))
                return {false, true, nullptr};
        return {false, false, nullptr};
    case PAR_SECTION_PARALLEL_LOOP:
        // If the later section changes a value that the loop's bounds are computed from, a
        // processor arriving late could see the new value. That is a conflict on its own, with no
        // need to look at references.
        if (!Par_AreLoopBoundsInvariantIn(a->object, b))
            return {false, true, nullptr};
        return {true, false, a->object};
    case PAR_SECTION_SERIAL_LOOP: {
        if (is_parallel_nest_section(a)) {
            const Loop* parallel = nullptr;
            if (!bounds_free_in(a->object, b, &parallel))
                return {false, true, nullptr};
            return {true, false, parallel};
        }
        if (!Par_AreLoopBoundsInvariantIn(a->object, b))
            return {false, true, nullptr};
        for (const ParSection* c = a->first_child; c; c = c->next)
            if (conflict(c, b, precise))
                return {false, true, nullptr};
        return {false, false, nullptr};
    }
    case PAR_SECTION_SERIAL:
        // Two serial sections are not in conflict. Here only a later section that is itself serial
        // is caught; serial parts inside a larger one are caught by the matching test in
        // reduce_later.
        if (b->kind == PAR_SECTION_SERIAL)
            return {false, false, nullptr};
        return {true, false, nullptr};
    case PAR_SECTION_PARALLEL_CALLEE:
        LogicalError(kSource, __LINE__, 1, "セクションの種類がおかしい", nullptr);
        return {false, true, nullptr};
    default:
        // Kinds not listed, link sections among them, are answered as a conflict: an extra barrier
        // costs time, a lost one costs correctness.
        return {false, true, nullptr};
    }
}

bool leaf_conflict(const ParSection* a, const Loop* la, const ParSection* b, const Loop* lb, bool precise);

/* As above for the later section, the earlier one a leaf. */
Reduced reduce_later(const ParSection* a, const Loop* la, const ParSection* b, bool precise)
{
    // Each part may split further, so the recursion goes on until a leaf is reached and compared
    // with the earlier leaf, or the parts have given an answer.
    auto parts = [&](const ParSection* c) {
        Reduced r = reduce_later(a, la, c, precise);
        return r.leaf ? leaf_conflict(a, la, c, r.loop, precise) : r.answer;
    };
    switch (b->kind) {
    case PAR_SECTION_REGION_CONTROL:
    case PAR_SECTION_CONTROL:
        // The mirror of the walk in reduce_earlier: forwards, with the entry barrier tested before
        // the part, as it already separates that part from the earlier leaf, and the exit barrier
        // after it.
        for (const ParSection* c = b->first_child; c; c = c->next) {
            if (Has(c, PAR_SECTION_NEED_BARRIER_AT_ENTRY))
                return {false, false, nullptr};
            if (parts(c))
                return {false, true, nullptr};
            if (Has(c, PAR_SECTION_NEED_BARRIER_AT_EXIT))
                return {false, false, nullptr};
        }
        return {false, false, nullptr};
    case PAR_SECTION_BRANCH:
        for (const ParSection* c = b->first_child; c; c = c->next)
            if (parts(c))
                return {false, true, nullptr};
        return {false, false, nullptr};
    case PAR_SECTION_PARALLEL_LOOP:
        if (!Par_AreLoopBoundsInvariantIn(b->object, a))
            return {false, true, nullptr};
        return {true, false, b->object};
    case PAR_SECTION_SERIAL_LOOP: {
        if (is_parallel_nest_section(b)) {
            const Loop* parallel = nullptr;
            if (!bounds_free_in(b->object, a, &parallel))
                return {false, true, nullptr};
            return {true, false, parallel};
        }
        if (!Par_AreLoopBoundsInvariantIn(b->object, a))
            return {false, true, nullptr};
        for (const ParSection* c = b->first_child; c; c = c->next)
            if (parts(c))
                return {false, true, nullptr};
        return {false, false, nullptr};
    }
    case PAR_SECTION_SERIAL:
        if (a->kind == PAR_SECTION_SERIAL)
            return {false, false, nullptr};
        return {true, false, nullptr};
    case PAR_SECTION_PARALLEL_CALLEE:
        LogicalError(kSource, __LINE__, 1, "セクションの種類がおかしい", nullptr);
        return {false, true, nullptr};
    default:
        return {false, true, nullptr};
    }
}

bool leaf_conflict(const ParSection* a, const Loop* la, const ParSection* b, const Loop* lb, bool precise)
{
    const std::vector<ILNode*> later = reference_points(b);
    // Depends on the earlier section's final barrier flag being settled before later sections are
    // tested, which Par_ReduceBarriers ensures by going in sibling order.
    if (Has(a, PAR_SECTION_NEED_FINAL_BARRIER)) {
        /* after the final barrier only the final values and results are new */
        for (const ILNode* q : later) {
            const ParVarInfo* v = var_of(la, object_of(q));
            if (v && (((v->var_type == PRIVATE || v->var_type == INDUCTION) && (v->flags & ParVarInfo::need_final_value)) ||
                      is_reduction(v->var_type)))
                return true;
        }
        return false;
    }
    // Computed once for the pair of loops, since the same answer holds for every pair of
    // references below.
    const bool same_range = aligned(la, lb);
    const std::vector<ILNode*> earlier = reference_points(a);
    for (const ILNode* p : earlier)
        for (const ILNode* q : later)
            if (Par_RefsConflict(p, q, la, lb, same_range, precise))
                return true;
    return false;
}

// The earlier section is reduced first, so reduce_later can rely on it being a leaf. Argument
// order matters: the barrier cut-offs run backwards through the first section and forwards through
// the second.
bool conflict(const ParSection* a, const ParSection* b, bool precise)
{
    const Reduced ra = reduce_earlier(a, b, precise);
    if (!ra.leaf)
        return ra.answer;
    const Reduced rb = reduce_later(a, ra.loop, b, precise);
    if (!rb.leaf)
        return rb.answer;
    return leaf_conflict(a, ra.loop, b, rb.loop, precise);
}

// Only adds the flag. A false condition leaves a flag that is already set as it is, so such a
// barrier stays and also ends later searches.
void mark_if(ParSection* s, uint32_t flag, bool condition)
{
    if (condition)
        Set(s, flag);
}

/* The first loop section inside a loop section's body. */
ParSection* Par_FirstInnerLoopSection(const ParSection* s)
{
    // The loop section's first child is its body, and only the body's direct children are
    // searched; loops inside a branch are not found.
    const ParSection* body = s->first_child;
    for (ParSection* c = body ? body->first_child : nullptr; c; c = c->next)
        if (is_loop_section(c))
            return c;
    return nullptr;
}

void reduce_serial_loop(ParSection* s)
{
    ParSection* p = s;
    // Goes down through perfectly nested serial loops to a parallel nest. It stops at the first
    // loop that has no inner loop section or whose inner loop is not a perfect child.
    while (!loop_has(p->object, IntraParLoopInfo::is_parallel_nest)) {
        ParSection* q = Par_FirstInnerLoopSection(p);
        if (!q || !Par_IsPerfectDoChild(q->object))
            break;
        p = q;
    }
    if (loop_has(p->object, IntraParLoopInfo::is_parallel_nest)) {
        // The entry barrier goes on the outermost section, while the final or exit barrier goes on
        // the nest found inside. If the nest lies deeper than s, it runs again for each iteration
        // of the loops around it, and the exit barrier separates those runs.
        mark_if(s, PAR_SECTION_NEED_BARRIER_AT_ENTRY, Par_NeedsEntryBarrier(s));
        if (Par_NeedsFinalBarrier(p))
            Set(p, PAR_SECTION_NEED_FINAL_BARRIER);
        else if (p != s)
            Set(p, PAR_SECTION_NEED_BARRIER_AT_EXIT);
        return;
    }
    ParSection* body = p->first_child;
    if (body) {
        // The body comes first: the barrier positions below, and the entry test of s at the end,
        // are read from the flags this call sets.
        Par_ReduceBarriers(body);
        std::vector<ParSection*> parts;
        for (ParSection* c = body->first_child; c; c = c->next)
            if (!Has(c, PAR_SECTION_IS_EMPTY))
                parts.push_back(c);
        const size_t n = parts.size();
        // Barriers are numbered by the gap they stand in: entry of part i is gap i, its exit gap
        // i+1. With four parts, an entry barrier on part 1 and an exit barrier on part 2 give gaps
        // 1 and 3, so first = 1 and last = 3: only part 3 can run into part 0 of the next
        // iteration.
        size_t first = n, last = 0;
        bool any = false;
        for (size_t i = 0; i < n; ++i) {
            size_t points[2];
            size_t count = 0;
            if (Has(parts[i], PAR_SECTION_NEED_BARRIER_AT_ENTRY))
                points[count++] = i;
            if (Has(parts[i], PAR_SECTION_NEED_BARRIER_AT_EXIT))
                points[count++] = i + 1;
            for (size_t k = 0; k < count; ++k) {
                first = any ? std::min(first, points[k]) : points[k];
                last = any ? std::max(last, points[k]) : points[k];
                any = true;
            }
        }
        if (!any) {
            first = n;
            last = 0;
        }
        // A branch, a parallel loop or a nest without a final barrier after the last gap is enough
        // to close the iteration with a barrier, and the reference comparison is then skipped.
        bool pending = false;
        for (size_t i = last; i < n; ++i) {
            const ParSection* c = parts[i];
            if (c->kind == PAR_SECTION_BRANCH || c->kind == PAR_SECTION_PARALLEL_LOOP ||
                (is_parallel_nest_section(c) && !Has(c, PAR_SECTION_NEED_FINAL_BARRIER)))
                pending = true;
        }
        /* the sections after the last barrier of one iteration against those
         * before the first barrier of the next */
        bool carried = false;
        // Passes false for precise, so array references to the same Object count as dependent
        // without consulting the dependence lists. Without any barrier in the body, every part is
        // compared with every part, itself included.
        for (size_t i = last; i < n && !pending && !carried; ++i)
            for (size_t j = 0; j < first && !carried; ++j)
                carried = conflict(parts[i], parts[j], false);
        // Placed on the last non-empty part, so one barrier at the end of the body covers the step
        // to the next iteration.
        if (n && (pending || carried))
            Set(parts[n - 1], PAR_SECTION_NEED_BARRIER_AT_EXIT);
    }
    mark_if(s, PAR_SECTION_NEED_BARRIER_AT_ENTRY, Par_NeedsEntryBarrier(s));
}

/* The condition the branching block tests, or null. */
const ILNode* branch_condition(const ParSection* s)
{
    // Only a block with a taken, not-taken or switch edge has a condition. It is read from the
    // block's last statement: the condition of an IF, otherwise the first operand, or the
    // statement itself if it has no operands.
    const BBlock* b = s->first_block;
    bool conditional = false;
    for (const BBlockEdge* e = b ? b->HeadSuccList : nullptr; e; e = e->Next)
        conditional = conditional || e->Kind == EDGE_TAKEN || e->Kind == EDGE_NOT_TAKEN || e->Kind == EDGE_SWITCH;
    if (!conditional)
        return nullptr;
    ILNode* last = nullptr;
    for (ILNode* head : IL_Stmts(const_cast<BBlock*>(b)))
        last = IL_Op(head, 1);
    if (!last)
        return nullptr;
    if (IL_Kind(last) == IL_IF)
        return Hopt_GetIfCondition(last);
    return IL_OperandCount(last) > 0 ? IL_Op(last, 1) : last;
}

void reduce_branch(ParSection* s)
{
    // Set without testing for conflicts. If the branch opens the region, Par_ReduceBarriers takes
    // the flag away again afterwards.
    Set(s, PAR_SECTION_NEED_BARRIER_AT_ENTRY);
    // The arms have to be reduced first, because the search below stops at the barriers found in
    // them.
    for (ParSection* c = s->first_child; c; c = c->next)
        Par_ReduceBarriers(c);
    const ILNode* condition = branch_condition(s);
    if (!condition)
        return;
    /* every processor tests the branch: what an arm changes of the test
     * waits until all have taken it */
    for (ParSection* arm = s->first_child; arm; arm = arm->next)
        for (ParSection* y = arm->first_child; y && !Has(y, PAR_SECTION_NEED_BARRIER_AT_ENTRY); y = y->next) {
            // If an arm tests N > 0 and its second section assigns N, that section gets an entry
            // barrier, so no processor reads the new N in the test. Sections behind an existing
            // barrier need no check, as all processors have passed the test by then.
            if (!Par_IsExprInvariantIn(condition, y)) {
                Set(y, PAR_SECTION_NEED_BARRIER_AT_ENTRY);
                break;
            }
            if (Has(y, PAR_SECTION_NEED_BARRIER_AT_EXIT))
                break;
        }
}

} // namespace

bool Par_IsDefRef(const ILNode* p) { return RP_IsDef(RP(p)); }

// Looks at the loops around the reference from the inside out and stops before the loop of the
// region's control section, whose own control variable therefore does not count. With no region
// set, the search goes out to the outermost loop.
bool Par_IsOuterControlVarRef(const ILNode* p)
{
    const Object* o = object_of(p);
    const BBlock* b = IL_GetBBlockOfNode(p);
    const Loop* stop = Par_BarrierRegion && Par_BarrierRegion->control_section ? Par_BarrierRegion->control_section->object
                                                                               : nullptr;
    for (const Loop* l = b && b->Ext ? b->Ext->BelongingLoop : nullptr; l && l != stop; l = l->ParentLoop)
        if (Hopt_IsDoFormLoop(l) && Hopt_GetLoopControlVar(l) == o)
            return true;
    return false;
}

// Expects two references to the same Object, which Par_RefsConflict checks beforehand; only the
// Object of p is examined. Two uses are independent.
bool Par_RefsDependent(const ILNode* p, const ILNode* q, bool precise)
{
    if (!Par_IsDefRef(p) && !Par_IsDefRef(q))
        return false;
    const Object* o = object_of(p);
    if (o->Kind == OBJ_DUMMY)
        LogicalError(kSource, __LINE__, 1, "ダミー変数には依存はない", nullptr);
    // The dependence lists are consulted only for arrays and only in precise mode. Scalars, and
    // arrays outside an analysed nest, count as dependent as soon as one side is a definition.
    if (o->Kind != OBJ_ARRAY || !precise)
        return true;
    // A dependence may be recorded at either end, so both lists have to be searched before the
    // pair is declared independent.
    for (const Dependence* d = RP(p)->DependenceList; d; d = d->Next)
        if (d->OppositeSide == q)
            return true;
    for (const Dependence* d = RP(q)->DependenceList; d; d = d->Next)
        if (d->OppositeSide == p)
            return true;
    return false;
}

// Starts from "conflict" and looks for a reason to drop it: different Objects, control variables,
// no dependence, the loop's own copies, or aligned access. Whatever is left needs a barrier.
bool Par_RefsConflict(const ILNode* p, const ILNode* q, const Loop* la, const Loop* lb, bool same_range, bool precise)
{
    const Object* o = object_of(p);
    if (o != object_of(q) || Par_IsOuterControlVarRef(p) || Par_IsOuterControlVarRef(q) ||
        !Par_RefsDependent(p, q, precise))
        return false;
    if (settled_by_copies(la, o) || settled_by_copies(lb, o))
        return false;
    // If one loop writes A(i) and an aligned one reads A(i), each element stays on one processor
    // and no barrier is needed; reading A(i+1) crosses to another iteration and conflicts. Both
    // loops must hold the array as shared, since private copies would not be the same elements.
    if (same_range && o->Kind == OBJ_ARRAY) {
        const ParVarInfo* va = var_of(la, o);
        const ParVarInfo* vb = var_of(lb, o);
        if (va && vb && va->var_type == SHARED && vb->var_type == SHARED && same_iteration_only(p, q, la, lb))
            return false;
    }
    return true;
}

bool Par_SectionsConflict(const ParSection* a, const ParSection* b, bool precise) { return conflict(a, b, precise); }

// Requires the flag on every loop of the nest and levels that rise by exactly one per step, so a
// loop at level 1 whose child is recorded at level 3 fails. Null gives false, which leads to the
// coarser dependence test.
bool Par_IsAnalysedNest(const Loop* loop)
{
    if (!loop_has(loop, IntraParLoopInfo::analysed))
        return false;
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        if (loop_info(c)->nest_level != loop_info(loop)->nest_level + 1 || !Par_IsAnalysedNest(c))
            return false;
    return true;
}

bool Par_IsExprInvariantIn(const ILNode* e, const ParSection* s)
{
    // A missing expression has nothing that could change; Par_AreLoopBoundsInvariantIn relies on
    // this when no step is found.
    if (!e)
        return true;
    if (s->kind == PAR_SECTION_PARALLEL_LOOP || s->kind == PAR_SECTION_SERIAL_LOOP || s->kind == PAR_SECTION_SERIAL) {
        bool invariant = true;
        IL_VisitPreOrder(e, [&](const ILNode* n) {
            // Only the leaves of the expression matter. Constants pass, while a leaf that cannot
            // be traced to an Object counts as changing.
            if (!invariant || IL_OperandCount(n) > 0 || IL_Kind(n) == IL_CONST)
                return;
            const Object* o = Hopt_IsOptVarNode(n) && RP(n) ? RP(n)->Object : nullptr;
            if (!o || defined_in(o, s))
                invariant = false;
        });
        return invariant;
    }
    // Other kinds are judged by their children, so a section without children changes nothing.
    for (const ParSection* c = s->first_child; c; c = c->next)
        if (!Par_IsExprInvariantIn(e, c))
            return false;
    return true;
}

// The bounds are the initial value, the termination test and the step. A loop not in DO form gives
// false, which the callers turn into a conflict and so into a barrier.
bool Par_AreLoopBoundsInvariantIn(const Loop* loop, const ParSection* s)
{
    if (!loop || !Hopt_IsDoFormLoop(loop))
        return false;
    const ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    int32_t subtracts = 0;
    const ILNode* step = update ? Hopt_GetUpdateStepExp(update, &subtracts) : nullptr;
    return Par_IsExprInvariantIn(Hopt_GetLoopInitialValue(loop), s) &&
           Par_IsExprInvariantIn(Hopt_GetLoopTerminationTest(loop), s) && Par_IsExprInvariantIn(step, s);
}

// Searches backwards through the siblings until a conflict or a barrier is met. If L1 writes A,
// and L2 reads A behind an entry barrier, then L3 reading A stops at L2 and needs none, as that
// barrier already covers L1. Sections ahead of the parent are compared when the parent itself is
// tested.
bool Par_NeedsEntryBarrier(const ParSection* s)
{
    const bool precise = s->parent && s->parent->object ? Par_IsAnalysedNest(s->parent->object) : false;
    for (const ParSection* p = s->previous; p; p = p->previous) {
        if (Has(p, PAR_SECTION_NEED_BARRIER_AT_EXIT))
            return false;
        if (Par_SectionsConflict(p, s, precise))
            return true;
        // Tested after the conflict, because an entry barrier of p separates s from what precedes
        // p but not from p itself.
        if (Has(p, PAR_SECTION_NEED_BARRIER_AT_ENTRY))
            return false;
    }
    return false;
}

// Loop and serial sections are decided in their control sequence, where their earlier siblings are
// at hand; called directly on a parallel loop or serial section, this does nothing.
void Par_ReduceBarriers(ParSection* s)
{
    switch (s->kind) {
    case PAR_SECTION_REGION_CONTROL:
    case PAR_SECTION_CONTROL:
        for (ParSection* c = s->first_child; c; c = c->next) {
            switch (c->kind) {
            case PAR_SECTION_BRANCH:
            case PAR_SECTION_SERIAL_LOOP:
                Par_ReduceBarriers(c);
                break;
            case PAR_SECTION_PARALLEL_LOOP:
                // The final barrier flag is set right here, before the next sibling is looked at,
                // as it decides which references of this loop still count in leaf_conflict.
                mark_if(c, PAR_SECTION_NEED_BARRIER_AT_ENTRY, Par_NeedsEntryBarrier(c));
                mark_if(c, PAR_SECTION_NEED_FINAL_BARRIER, Par_NeedsFinalBarrier(c));
                break;
            case PAR_SECTION_SERIAL:
                mark_if(c, PAR_SECTION_NEED_BARRIER_AT_ENTRY,
                        !Has(c, PAR_SECTION_IS_EMPTY) && Par_NeedsEntryBarrier(c));
                break;
            case PAR_SECTION_LINK:
                /* a join reached again: no blocks of its own */
                break;
            default:
                LogicalError(kSource, __LINE__, 1, "セクションの種類がおかしい", nullptr);
            }
        }
        // Barriers at the outer edges of the region are dropped after all siblings are settled;
        // doing it earlier would change what the searches between siblings find. A final barrier
        // on the last section stays.
        if (s->kind == PAR_SECTION_REGION_CONTROL && s->first_child) {
            ParSection* last = s->first_child;
            while (last->next)
                last = last->next;
            Clear(s->first_child, PAR_SECTION_NEED_BARRIER_AT_ENTRY);
            Clear(last, PAR_SECTION_NEED_BARRIER_AT_EXIT);
        }
        break;
    case PAR_SECTION_BRANCH:
        reduce_branch(s);
        break;
    case PAR_SECTION_SERIAL_LOOP:
        reduce_serial_loop(s);
        break;
    default:
        break;
    }
}
