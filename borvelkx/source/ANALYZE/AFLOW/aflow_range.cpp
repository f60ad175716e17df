/*
 * The value ranges of the array data-flow analysis for its range test.  A
 * linear form becomes the sum of its constant, its loop indexes (each the
 * control variable of its loop) and its invariant terms; a loop's record
 * holds its control variable's lowest and highest value and its step, and
 * a loop whose bounds the nest keeps gets a second record for the one
 * variable that its trip count depends on.
 */
#include "ANALYZE/AFLOW/aflow_range.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "IL_Tree/node_mgr.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {
// Builds nonlinear-engine trees from program expressions, linear forms and loop bounds, and
// compares the extremes of two subscripts to narrow a dependence vector. Set_Loop_Range_Info keeps
// a range list on a loop record; Collect_Loop_Ranges merges those lists along a chain of parent
// loops into a context that its caller frees. RangeTest_Dep_Vector works on forms that
// Attach_NL_Range_Record has already given a tree and passes over dimensions without one. The
// loops come from the shared AFLOW_Context and SNF_Work, which have to be set beforehand. A value
// that cannot be expressed becomes the unknown node.
NL_Tree* unknown() { return NL_Wrap_Head(NL_New_Node(NL_UNKNOWN)); }
NL_Tree* constant(int32_t c) { return NL_Wrap_Head(NL_New_Const(c)); }

// Simplifies under the same head node, so the caller's pointer stays good. No range context is
// passed, so the result does not depend on the ranges of loop variables.
NL_Tree* simplified(NL_Tree* h)
{
    NL_Simplify(h, nullptr, NOT_APPROX);
    return h;
}

/* a op b of two forms, both taken */
NL_Tree* binary(int32_t kind, NL_Tree* a, NL_Tree* b)
{
    NL_Tree* n = NL_New_Node(kind);
    NL_Set_Op1(n, NL_Unwrap_Head(a));
    NL_Set_Op2(n, NL_Unwrap_Head(b));
    return simplified(NL_Wrap_Head(n));
}

// Takes x: with a factor of 1 the very same tree comes back, otherwise it becomes an operand of
// the product.
NL_Tree* scaled(int32_t c, NL_Tree* x) { return c == 1 ? x : binary(NL_MUL, constant(c), x); }

// Looks at one node, the one under the head, and counts an absent tree as unknown too. Limits are
// tested with it before they are compared or summarised.
bool is_unknown(const NL_Tree* h)
{
    const NL_Tree* t = h && NL_Kind_Of(h) == NL_HEAD ? h->op1 : h;
    return !t || NL_Kind_Of(t) == NL_UNKNOWN;
}

NL_Tree* variable(Object* o) { return o ? NL_Wrap_Head(NL_New_ID(o)) : unknown(); }

Object* control_variable(const Loop* loop)
{
    const Loop_Info_Of_AFLOW* li = loop ? Loop_Info_Of(loop) : nullptr;
    return li ? li->Control_Variable : nullptr;
}

auto* range_of(const Loop_Info_Of_AFLOW* li) { return li ? static_cast<NL_Range_Entry*>(li->Range_Info) : nullptr; }
} // namespace

// Recurses over the expression and combines the operands' forms; an operator outside the listed
// kinds gives the unknown node. The caller owns the tree returned.
NL_Tree* NL_Of_Node(const ILNode* n)
{
    if (!n)
        return unknown();
    const ILNode* a = IL_Op(n, 1);
    const ILNode* b = IL_Op(n, 2);
    int64_t v = 0;
    switch (IL_Kind(n)) {
    case IL_CONST:
        // Constant nodes of the nonlinear engine are built from 32-bit values here, so a wider
        // constant is given up rather than cut off.
        if (Hopt_GetIntConstValue(n, &v) && v >= INT32_MIN && v <= INT32_MAX)
            return constant((int32_t)v);
        return unknown();
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_ID:
    case IL_TEMP: return variable(RP(n) ? RP(n)->Object : nullptr);
    case IL_ADD: return NL_Add(NL_Of_Node(a), NL_Of_Node(b));
    case IL_SUB: return NL_Sub(NL_Of_Node(a), NL_Of_Node(b));
    case IL_MINUS: return NL_Sub(constant(0), NL_Of_Node(a));
    case IL_MUL: return binary(NL_MUL, NL_Of_Node(a), NL_Of_Node(b));
    case IL_DIV: return binary(NL_DIV, NL_Of_Node(a), NL_Of_Node(b));
    case IL_LSHIFT:
        // A shift becomes a multiplication, so a << 3 is a * 8. The count stops at 30 because 1 <<
        // 31 no longer fits a positive 32-bit constant.
        if (Hopt_GetIntConstValue(b, &v) && v >= 0 && v <= 30)
            return binary(NL_MUL, NL_Of_Node(a), constant((int32_t)(1 << v)));
        return unknown();
    default: return unknown();
    }
}

NL_Tree* NL_Of_ENF(const ENF* e)
{
    if (!e || e == ENF_Unknown || e->Linear_Part == ENF_Linear_Part_Unknown ||
        e->Nonlinear_Part == ENF_Nonlinear_Part_Unknown)
        return unknown();
    NL_Tree* sum = constant(e->Constant);
    if (const ENF_Linear_Part* p = e->Linear_Part)
        for (int32_t l = p->Low_Level; l <= p->High_Level; ++l) {
            // Entries are packed from Low_Level on: with levels 2 to 3, level 2 is Entry[0] and
            // level 3 is Entry[1].
            const ENF_Linear_Entry& x = p->Entry[l - p->Low_Level];
            if (x.Coefficient)
                sum = NL_Add(sum, scaled(x.Coefficient, variable(control_variable(x.Loop))));
        }
    if (const ENF_Nonlinear_Part* p = e->Nonlinear_Part)
        for (int32_t l = p->Low_Level; l <= p->High_Level; ++l) {
            const ENF_Term_List* list = p->Entry[l - p->Low_Level];
            if (list == ENF_Term_List_Unknown) {
                // The partly built sum is owned here and would be lost on the early return.
                NL_Free_Tree(sum);
                return unknown();
            }
            for (int32_t k = 0; list && k < list->Count; ++k) {
                const ENF_Term& t = list->Entry[k];
                sum = NL_Add(sum, scaled(t.Coefficient, NL_Of_Node(t.Term ? t.Term->Tree : nullptr)));
            }
        }
    return simplified(sum);
}

// A list of MAX or MIN entries has no single tree, so it ends as unknown. An entry n + 1 with
// divisor 2 becomes the tree (n + 1) / 2; with divisor 1 no division node is made.
NL_Tree* NL_Of_Bound(const Loop_Bound_Exp* b)
{
    if (!b || b == Loop_Bound_Exp_Unknown || b->Bound_OP_Kind != SINGLE_ENF || b->Count != 1 || b->Entry[0].Divisor < 1)
        return unknown();
    NL_Tree* x = NL_Of_ENF(b->Entry[0].Enf);
    return b->Entry[0].Divisor == 1 ? x : binary(NL_DIV, x, constant(b->Entry[0].Divisor));
}

NL_Range_Entry* Collect_Loop_Ranges(const Loop* inner, const Loop* outer)
{
    if (!inner || !outer || CflowNestLevelInScope(inner) < CflowNestLevelInScope(outer))
        return nullptr;
    NL_Range_Entry* list = nullptr;
    // The walk takes in both end loops. It stops at outer or, when outer is not on the chain of
    // parents, after the outermost loop.
    for (const Loop* l = inner; l; l = l->ParentLoop) {
        if (NL_Range_Entry* r = range_of(Loop_Info_Of(l)))
            list = NL_Merge_Range_Lists(list, r);
        if (l == outer)
            break;
    }
    return list;
}

int32_t Increment_Direction(const NL_Tree* x)
{
    const Loop* current = SNF_Work.Current_Loop;
    const Loop* top = AFLOW_Context.Top_Loop;
    if (!current || current == top)
        return NL_MONO_UNKNOWN;
    // The value -1 means that no loop has been combined yet; it is turned into unknown at the end
    // if the walk found none.
    int32_t answer = -1;
    for (const Loop* l = current->ParentLoop; l; l = l->ParentLoop) {
        NL_Range_Entry* context = Collect_Loop_Ranges(l, top);
        const Object* v = control_variable(l);
        const int32_t m = v ? NL_Monotonicity(x, v, context) : NL_MONO_UNKNOWN;
        NL_Free_Range_List(context);
        // The first loop sets the answer and a later one may only confirm it or be invariant.
        // Increasing followed by invariant stays increasing; increasing followed by decreasing
        // becomes unknown, and unknown is not left again.
        if (answer < 0)
            answer = m;
        else if (m != answer && m != NL_MONO_INVARIANT)
            answer = NL_MONO_UNKNOWN;
        if (m == NL_MONO_UNKNOWN)
            answer = NL_MONO_UNKNOWN;
        if (l == top)
            break;
    }
    return answer < 0 ? NL_MONO_UNKNOWN : answer;
}

// With upper - lower = 2 * n - 6, a is 2 and k is -6, so q is 3 and n gets the range 3 to
// infinity. With -2 * n + 7 the quotient is -3, q is 3, and n gets minus infinity to 3.
void Make_Range_Summary(NL_Range_Entry* record)
{
    if (!record || !record->lower || !record->upper)
        return;
    NL_Tree* d = simplified(NL_Sub(NL_Copy_Tree(record->upper), NL_Copy_Tree(record->lower)));
    const NL_Tree* sum = d->op1;
    const NL_Tree* x = nullptr;
    const NL_Tree* c = nullptr;
    // Accepts a sum of exactly two operands, chained through next; one has to be a variable to the
    // first power and the other a constant for the step below to run.
    if (sum && NL_Kind_Of(sum) == NL_ADD && sum->op1 && sum->op1->next && !sum->op1->next->next) {
        for (const NL_Tree* e = sum->op1; e; e = e->next)
            if (NL_Kind_Of(e) == NL_ID && e->power == 1)
                x = e;
            else if (NL_Kind_Of(e) == NL_CONST)
                c = e;
    }
    if (x && c && x->coeff != 0) {
        const int32_t a = x->coeff;
        const int32_t k = (int32_t)(intptr_t)c->value * c->coeff;
        /* a * x + c >= 0 while the loop runs: x >= -(c / a) for a > 0,
         * x <= -(c / a) for a < 0 (the quotient toward zero only widens) */
        const int64_t q = -((int64_t)k / a);
        // Negating the quotient can leave the 32-bit range: k = INT32_MIN with a = 1 gives 2^31.
        // In that case no second record is made.
        if (q >= INT32_MIN && q <= INT32_MAX) {
            NL_Range_Entry* s = NL_New_Range_Entry();
            s->variable = reinterpret_cast<Object*>(x->value);
            s->lower = a > 0 ? NL_Wrap_Head(NL_New_Const((int32_t)q)) : NL_Wrap_Head(NL_New_Infinity(-1));
            s->upper = a > 0 ? NL_Wrap_Head(NL_New_Infinity(1)) : NL_Wrap_Head(NL_New_Const((int32_t)q));
            s->step = constant(1);
            s->next = record->next;
            // The new record goes directly behind the first, so the control variable's record
            // stays at the head, where range_of finds it.
            if (record->next)
                record->next->prev = s;
            record->next = s;
            s->prev = record;
        }
    }
    // The new record took over the variable's Object and freshly made constants, and no node of d,
    // so d can go.
    NL_Free_Tree(d);
}

void Set_Loop_Range_Info(Loop* loop, Loop_Info_Of_AFLOW* li)
{
    (void)loop;
    // The record may be filled a second time; its earlier list is released before the pointer is
    // overwritten.
    Free_Range_Info(li);
    if (!li->Control_Variable)
        return;
    NL_Range_Entry* r = NL_New_Range_Entry();
    r->variable = li->Control_Variable;
    // The infinite limits stay in place on a side whose bound condition is unknown.
    r->lower = NL_Wrap_Head(NL_New_Infinity(-1));
    r->upper = NL_Wrap_Head(NL_New_Infinity(1));
    r->lower_mono = r->upper_mono = NL_MONO_INVARIANT;
    // The condition, not the name of the bound, decides the side: a Lower_Bound whose condition is
    // not INDEX_IS_GE_THAN becomes the upper limit. The limit it replaces is freed, and the
    // limit's monotonicity over the outer loops is kept beside it.
    auto place = [&](const Loop_Bound_Exp* b, int32_t condition, bool invariant) {
        if (condition == CONDITION_UNKNOWN)
            return;
        NL_Tree* x = NL_Of_Bound(b);
        const int32_t mono = invariant ? NL_MONO_INVARIANT : Increment_Direction(x);
        NL_Tree*& limit = condition == INDEX_IS_GE_THAN ? r->lower : r->upper;
        NL_Free_Tree(limit);
        limit = x;
        (condition == INDEX_IS_GE_THAN ? r->lower_mono : r->upper_mono) = mono;
    };
    place(li->Lower_Bound, li->Lower_Bound_Condition, LI_Is(li, LI_Lower_Bound_Is_INV));
    place(li->Upper_Bound, li->Upper_Bound_Condition, LI_Is(li, LI_Final_Value_Is_INV));
    r->step = NL_Of_ENF(li->Increment);
    li->Range_Info = r;
    // The summary reads upper - lower as a fixed quantity of the loop, which holds only when
    // neither bound changes and both could be expressed.
    if (LI_Is(li, LI_Lower_Bound_Is_INV) && LI_Is(li, LI_Final_Value_Is_INV) && !is_unknown(r->lower) &&
        !is_unknown(r->upper))
        Make_Range_Summary(r);
}

void Free_Range_Info(Loop_Info_Of_AFLOW* li)
{
    if (li && li->Range_Info) {
        NL_Free_Range_List(static_cast<NL_Range_Entry*>(li->Range_Info));
        li->Range_Info = nullptr;
    }
}

/* --- the range test -------------------------------------------------------------------- */
namespace {
DEP_Test_Context& C = AFLOW_Context;

int32_t level_of(const Loop* l) { return CflowNestLevelInScope(l); }

// Gives null for the unknown form and for a form without an attached tree, so the range test can
// skip that dimension.
const NonLinear_Exp* form_of(const ENF* e)
{
    return e && e != ENF_Unknown && e->NL_Exp && e->NL_Exp->Exp ? e->NL_Exp : nullptr;
}

/* The listed monotonicity of a form in a loop: -1 when the loop is not listed. */
int32_t listed(const NonLinear_Exp* f, const Loop* l)
{
    for (int32_t k = 0; k < f->Count; ++k)
        if (f->Entry[k].Loop == l)
            return f->Entry[k].Monotonicity;
    return -1;
}

/* The child of the common loop on the path of a loop (none when the loop is
 * the common loop or not inside it). */
const Loop* child_of_common(const Loop* l)
{
    for (; l; l = l->ParentLoop)
        if (l->ParentLoop == C.Common_Loop)
            return l;
    return nullptr;
}

// Replaces the loop variables one by one, from the reference loop outwards, by the limit that
// gives the extreme. For the largest 2 * i + j with j in 1..i and i in 1..10, j becomes i, which
// gives 3 * i, and then i becomes 10, which gives 30. The caller frees the result.
NL_Tree* extreme_over_inner_loops(const NonLinear_Exp* f, const Loop* reference, const Loop* upper, bool largest)
{
    if (!upper)
        upper = child_of_common(reference);
    // Without a loop inside the common loop there is nothing to replace, and the form is its own
    // extreme.
    if (!upper)
        return NL_Copy_Tree(f->Exp);
    NL_Range_Entry* context = Collect_Loop_Ranges(reference, upper);
    NL_Tree* e = NL_Copy_Tree(f->Exp);
    /* the remembered monotonicities, loop by loop */
    std::vector<std::pair<const Loop*, int32_t>> memo;
    // Works on a copy of the listed monotonicities, because substitutions below make some of them
    // invalid while the form f is shared by later tests.
    for (int32_t k = 0; k < f->Count; ++k)
        memo.emplace_back(f->Entry[k].Loop, f->Entry[k].Monotonicity);
    for (const Loop* x = reference; x; x = x->ParentLoop) {
        const Loop_Info_Of_AFLOW* li = Loop_Info_Of(x);
        const NL_Range_Entry* r = range_of(li);
        Object* v = li ? li->Control_Variable : nullptr;
        int32_t m = 0;
        bool is_listed = false;
        for (auto& p : memo)
            if (p.first == x) {
                is_listed = true;
                m = p.second;
            }
        /* a loop without a range record: its variable's values are not known */
        if (!v || !r)
            m = NL_MONO_UNKNOWN;
        else if (!is_listed || m == NL_MONO_UNKNOWN)
            m = NL_Monotonicity(e, v, context);
        if (m == NL_MONO_UNKNOWN) {
            NL_Free_Tree(e);
            e = unknown();
        } else if (m == NL_MONO_INCREASING || m == NL_MONO_DECREASING) {
            /* the largest value of an increasing form is at the highest
             * value of the variable, the smallest at the lowest */
            const bool high = (m == NL_MONO_INCREASING) == largest;
            NL_Substitute(e, v, high ? r->upper : r->lower);
            const int32_t limit = high ? r->upper_mono : r->lower_mono;
            // The limit put in may contain variables of outer loops. A remembered monotonicity
            // stays good only if the limit moves the same way; otherwise it is set to unknown,
            // which makes the walk compute it afresh from the changed tree.
            for (auto& p : memo)
                if (limit == NL_MONO_UNKNOWN || ((limit == NL_MONO_INCREASING || limit == NL_MONO_DECREASING) &&
                                                p.second != limit))
                    p.second = NL_MONO_UNKNOWN;
        }
        for (auto& p : memo)
            if (p.first == x)
                p.second = NL_MONO_INVARIANT;
        if (x == upper)
            break;
    }
    NL_Simplify(e, context, NOT_APPROX);
    NL_Free_Range_List(context);
    return e;
}

// True is a proof. False covers both a smaller value and one that cannot be compared, so callers
// may not conclude the opposite from it.
bool greater(const NL_Tree* a, const NL_Tree* b, NL_Range_Entry* context)
{
    return !is_unknown(a) && !is_unknown(b) && NL_Compare(a, b, context, NOT_APPROX) == NL_CMP_GREATER;
}

// Compares the extremes over the loops out to and including l. Subscripts covering 1..10 and
// 21..30 are apart because the second minimum 21 exceeds the first maximum 10. The four trees are
// owned here and freed.
bool range_test_disjoint(const NonLinear_Exp* f1, const NonLinear_Exp* f2, const Loop* l, NL_Range_Entry* context)
{
    NL_Tree* max1 = Max_Over_Inner_Loops(f1, C.Loop1, l);
    NL_Tree* min1 = Min_Over_Inner_Loops(f1, C.Loop1, l);
    NL_Tree* max2 = Max_Over_Inner_Loops(f2, C.Loop2, l);
    NL_Tree* min2 = Min_Over_Inner_Loops(f2, C.Loop2, l);
    const bool disjoint = greater(min2, max1, context) || greater(min1, max2, context);
    for (NL_Tree* t : { max1, min1, max2, min2 })
        NL_Free_Tree(t);
    return disjoint;
}

// Shows that the smallest fb one iteration of l further on lies above the largest fa of this
// iteration. For 10 * i + j with j in 1..10 and step 1, the maximum is 10 * i + 10 and the shifted
// minimum 10 * (i + 1) + 1 = 10 * i + 11, so it is proved. The loop before is the one just inside
// l; null stands for the child of the common loop.
bool range_test_compare(const NonLinear_Exp* fa, const NonLinear_Exp* fb, const Loop* la, const Loop* lb, const Loop* l,
                        const Loop* before, NL_Range_Entry* context)
{
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(l);
    const NL_Range_Entry* r = range_of(li);
    // Without a known step the next iteration's value cannot be written down.
    if (!r || !r->step || is_unknown(r->step))
        return false;
    NL_Tree* a = Max_Over_Inner_Loops(fa, la, before);
    NL_Tree* b = Min_Over_Inner_Loops(fb, lb, before);
    Object* i = li->Control_Variable;
    const int32_t m = NL_Monotonicity(b, i, context);
    // The shift goes in the direction in which b grows, i + step or i - step. A b that is not
    // monotonic in i is compared as it stands.
    if (m == NL_MONO_INCREASING || m == NL_MONO_DECREASING) {
        NL_Tree* next = m == NL_MONO_INCREASING ? NL_Add(NL_New_ID(i), NL_Copy_Tree(r->step))
                                                : NL_Sub(NL_New_ID(i), NL_Copy_Tree(r->step));
        NL_Substitute(b, i, next);
        NL_Free_Tree(next);
        NL_Simplify(b, context, NOT_APPROX);
    }
    const bool proved = greater(b, a, context);
    NL_Free_Tree(a);
    NL_Free_Tree(b);
    return proved;
}

// Where the loop is listed for both forms they must rise together or fall together in it. The
// comparison is then made both ways, because either reference may be the one in the later
// iteration.
bool range_test_monotonic(const NonLinear_Exp* f1, const NonLinear_Exp* f2, const Loop* l, const Loop* before,
                          NL_Range_Entry* context)
{
    const int32_t m1 = listed(f1, l), m2 = listed(f2, l);
    if ((m1 < 0) != (m2 < 0))
        return false;
    if (m1 >= 0 && (m1 == NL_MONO_UNKNOWN || m1 == NL_MONO_INVARIANT || m1 != m2))
        return false;
    return range_test_compare(f1, f2, C.Loop1, C.Loop2, l, before, context) &&
           range_test_compare(f2, f1, C.Loop2, C.Loop1, l, before, context);
}

bool has_term_above(const SNF_Vector* snf, int32_t level)
{
    for (int32_t d = 0; snf && d < snf->Dimension; ++d) {
        const ENF* e = snf->Element[d];
        if (e && e != ENF_Unknown && e->Nonlinear_Part && e->Nonlinear_Part != ENF_Nonlinear_Part_Unknown &&
            e->Nonlinear_Part->High_Level > level)
            return true;
    }
    return false;
}
} // namespace

void Attach_NL_Range_Record(ENF* e)
{
    // ENF_Zero and ENF_One are shared by many users, so a tree must not be hung on them. Forms
    // without nonlinear terms, or with terms from below the base level, get none either.
    if (!e || e == ENF_Unknown || e == ENF_Zero || e == ENF_One || !e->Nonlinear_Part ||
        e->Nonlinear_Part == ENF_Nonlinear_Part_Unknown || e->Nonlinear_Part->Low_Level < C.Base_Level)
        return;
    Loop* current = SNF_Work.Current_Loop;
    int32_t n = 0;
    for (const Loop* l = current; l; l = l->ParentLoop) {
        ++n;
        if (l == C.Top_Loop)
            break;
    }
    // Entry is declared with one element and used as a trailing array, so the size is its offset
    // plus one element per loop from the current loop out to the top loop.
    const size_t bytes = offsetof(NonLinear_Exp, Entry) + sizeof(NL_Loop_Monotonicity) * (size_t)(n ? n : 1);
    auto* f = static_cast<NonLinear_Exp*>(AllocMemZero(SNF_Vector_Mem, (int32_t)bytes));
    f->Exp = NL_Of_ENF(e);
    /* the monotonicity in an outer loop's variable needs that variable's
     * range too: a variable without one would count as constant */
    NL_Range_Entry* context = Collect_Loop_Ranges(current, C.Top_Loop);
    for (Loop* l = current; l && f->Count < n; l = l->ParentLoop) {
        const Object* v = control_variable(l);
        f->Entry[f->Count].Loop = l;
        f->Entry[f->Count].Monotonicity = v ? NL_Monotonicity(f->Exp, v, context) : NL_MONO_UNKNOWN;
        ++f->Count;
    }
    NL_Free_Range_List(context);
    e->NL_Exp = f;
}

NL_Tree* Max_Over_Inner_Loops(const NonLinear_Exp* f, const Loop* reference, const Loop* upper)
{
    return extreme_over_inner_loops(f, reference, upper, true);
}

NL_Tree* Min_Over_Inner_Loops(const NonLinear_Exp* f, const Loop* reference, const Loop* upper)
{
    return extreme_over_inner_loops(f, reference, upper, false);
}

// A filter run before the costly test: it asks for a level still open to plus infinity, and for a
// nonlinear term from a level deeper than that loop. Levels count from 1, so Element[k] is the
// level after k.
bool Range_Test_May_Help(const DEP_Vector* v, const SNF_Vector* snf1, const SNF_Vector* snf2)
{
    for (int32_t k = 1; k <= v->Dimension; ++k) {
        const DEP_Vector_Element& e = v->Element[k - 1];
        if (e.Max_Distance != DEP_Distance_Plus_Infinity)
            continue;
        const bool open = e.Min_Distance == DEP_Distance_Minus_Infinity ||
                          (e.Min_Distance == 1 && k < v->Dimension && v->Element[k].Max_Distance < 0);
        if (!open || !e.Loop)
            continue;
        const int32_t l = level_of(e.Loop);
        if (has_term_above(snf1, l) || has_term_above(snf2, l))
            return true;
    }
    return false;
}

bool RangeTest_Dep_Vector(DEP_Vector* v, const SNF_Vector* snf1, const SNF_Vector* snf2)
{
    NL_Range_Entry* context = Collect_Loop_Ranges(C.Common_Loop, C.Top_Loop);
    std::vector<const Loop*> proved;
    const Loop* before = nullptr;
    for (const Loop* l = C.Common_Loop; l; before = l, l = l->ParentLoop) {
        for (int32_t d = 0; d < snf1->Dimension && d < snf2->Dimension; ++d) {
            const NonLinear_Exp* f1 = form_of(snf1->Element[d]);
            const NonLinear_Exp* f2 = form_of(snf2->Element[d]);
            // One dimension is enough for a loop, since two references touch the same element only
            // when they agree in every dimension.
            if (f1 && f2 &&
                (range_test_disjoint(f1, f2, l, context) || range_test_monotonic(f1, f2, l, before, context))) {
                proved.push_back(l);
                break;
            }
        }
        if (l == C.Top_Loop)
            break;
    }
    NL_Free_Range_List(context);
    /* a proof for a loop holds for references in one iteration of each
     * loop around it: a level becomes [0, 0] only below levels that are */
    bool independent = false;
    const Loop* root = current_scope ? current_scope->RootLoop : nullptr;
    // Goes from the outermost level inwards. If level 1 is [0, 0] and the loop of level 2 is
    // proved, level 2 is narrowed to [0, 0]; if level 1 is open and not proved, the walk ends
    // there.
    for (int32_t k = 1; k <= v->Dimension && !independent; ++k) {
        DEP_Vector_Element& e = v->Element[k - 1];
        const bool is_proved = std::find(proved.begin(), proved.end(), e.Loop) != proved.end();
        if (e.Loop && e.Loop == root)
            continue; /* the scope's body runs once */
        if (is_proved)
            independent = Narrow_DEP_Level(v, k, 0, 0, false);
        else if (e.Min_Distance != 0 || e.Max_Distance != 0)
            break;
    }
    if (Aflow_DumpNarrowedDepVector() && Aflow_Dump_On()) {
        std::fputs("@@@ RangeTest_Dep_Vector:\t", AFLOW_Dump_Stream);
        Print_DEP_Vector(v);
        std::fputs("\n", AFLOW_Dump_Stream);
    }
    return independent;
}
