/*
 * Section regions: records, construction from subscript forms, algebra,
 * guard conditions and printing.
 */
#include "ANALYZE/AFLOW/aflow_region.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>
#include <cstring>

#include "ANALYZE/AFLOW/aflow_util.h"
#include "ANALYZE/AFLOW/omega.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"

// Does set arithmetic on array sections. A region is a list of pieces whose union it stands for,
// and a piece is a product of lower:upper:step triplets under a guard, a list of conditions that
// hold together. Union, intersection and difference go pair by pair over the pieces and end in
// TR_Normalize_Region, which drops pieces whose guard TR_Check_Conditions finds unsolvable. MAX
// and MIN bounds arise on the way and are split into guarded pieces by TR_Expand_Max_Min. The
// empty and unknown regions are told by address, and list operations relink the nodes they
// receive, so a piece needed later is copied first.
Region_Cond Cond_True_Record, Cond_False_Record;
Triplet Triplet_None_Record;
Triplet_Region TR_Empty_Record, TR_Unknown_Record;

namespace {
const char* const kSource = "ANALYZE/AFLOW/region_analysis";

// The abort keeps the promise of noreturn even if the error report comes back.
[[noreturn]] void fail(int line, const char* text)
{
    LogicalError(kSource, line, 1, text, nullptr);
    std::abort();
}

// Null counts as a sentinel together with the empty and the unknown region. Code that must tell
// unknown from empty has to test for TR_UNKNOWN before it asks this.
bool is_sentinel(const Triplet_Region* r) { return r == TR_EMPTY || r == TR_UNKNOWN || !r; }
bool is_cond_list(const Region_Cond* c) { return c && c != COND_TRUE && c != COND_FALSE; }

// The memory is zeroed, so a field that a constructor leaves out reads as null or 0; the links of
// a new condition rely on that.
template <class T> T* zeroed(size_t bytes) { return static_cast<T*>(AllocMemZero(ArrayRegion_Mem, (int32_t)bytes)); }

const Loop_Bound_Entry& first(const Loop_Bound_Exp* b) { return b->Entry[0]; }
bool single(const Loop_Bound_Exp* b) { return b != Loop_Bound_Exp_Unknown && b->Bound_OP_Kind == SINGLE_ENF; }
// Holds for lists too, when each entry is a constant. A zero divisor is refused because value_of
// divides by it.
bool constant_bound(const Loop_Bound_Exp* b)
{
    if (b == Loop_Bound_Exp_Unknown)
        return false;
    for (int32_t k = 0; k < b->Count; ++k)
        if (!ENF_Is_Constant(b->Entry[k].Enf) || b->Entry[k].Divisor == 0)
            return false;
    return true;
}
// A bound stands for its form divided by its divisor. The integer division cuts toward zero: 7 / 2
// is 3 and -7 / 2 is -3. The form has to be constant and the divisor nonzero, which constant_bound
// checks.
int32_t value_of(const Loop_Bound_Entry& e) { return e.Enf->Constant / e.Divisor; }

Loop_Bound_Exp* one_value(ENF* e, int32_t divisor) { return Make_Single_Bound(e, divisor); }
Loop_Bound_Exp* constant(int32_t c) { return one_value(Create_ENF_Constant(c), 1); }

/* E + c */
ENF* plus_constant(const ENF* e, int32_t c)
{
    ENF* r = Copy_ENF(e);
    r->Constant += c;
    return r;
}
ENF* scaled(const ENF* e, int32_t a) { return ENF_Add_Multiple(a, e, ENF_Zero); }

// A linear part may be present with nothing but zero coefficients, so its presence alone does not
// mean that an index occurs.
bool has_linear(const ENF* e)
{
    if (!e->Linear_Part)
        return false;
    for (int32_t k = 0; k <= e->Linear_Part->High_Level - e->Linear_Part->Low_Level; ++k)
        if (e->Linear_Part->Entry[k].Coefficient)
            return true;
    return false;
}
} // namespace

// Goes by the number of terms in the lists and, unlike has_linear, does not look at their
// coefficients.
bool TR_Has_Invariant_Terms(const ENF* e)
{
    if (!e->Nonlinear_Part)
        return false;
    for (int32_t k = 0; k <= e->Nonlinear_Part->High_Level - e->Nonlinear_Part->Low_Level; ++k)
        if (e->Nonlinear_Part->Entry[k] && e->Nonlinear_Part->Entry[k]->Count)
            return true;
    return false;
}

/* --- forms and bounds ---------------------------------------------------------------- */
bool TR_Forms_Equal(const ENF* a, const ENF* b)
{
    // The unknown form equals itself here. TR_Bound_Equal is stricter and lets the unknown bound
    // equal nothing, not even itself.
    if (a == ENF_Unknown || b == ENF_Unknown)
        return a == b;
    return a->Constant == b->Constant && Linear_Parts_Equal(a->Linear_Part, b->Linear_Part, AFLOW_MAX_LEVEL + 1) &&
           Nonlinear_Parts_Equal(a->Nonlinear_Part, b->Nonlinear_Part, AFLOW_MAX_LEVEL);
}

// The order of entries does not matter: MAX of n and 5 equals MAX of 5 and n. Divisors are
// compared as they are, so 2 * n over 2 is not recognised as n over 1. False therefore means not
// shown equal.
bool TR_Bound_Equal(const Loop_Bound_Exp* a, const Loop_Bound_Exp* b)
{
    if (a == Loop_Bound_Exp_Unknown || b == Loop_Bound_Exp_Unknown)
        return false;
    if (a == b)
        return true;
    if (a->Bound_OP_Kind != b->Bound_OP_Kind || a->Count != b->Count)
        return false;
    for (int32_t i = 0; i < a->Count; ++i) {
        bool found = false;
        for (int32_t j = 0; j < b->Count && !found; ++j)
            found = a->Entry[i].Divisor == b->Entry[j].Divisor && TR_Forms_Equal(a->Entry[i].Enf, b->Entry[j].Enf);
        if (!found)
            return false;
    }
    return true;
}

namespace {
/* 1 when a > b surely, 0 when surely not, -1 undecided. */
int32_t bound_gt(const Loop_Bound_Exp* a, const Loop_Bound_Exp* b)
{
    if (a->Count != 1 && b->Count != 1)
        return -1;
    const ENF* x = first(a).Enf;
    const ENF* y = first(b).Enf;
    if (x == ENF_Unknown || y == ENF_Unknown)
        return -1;
    if (first(a).Divisor != first(b).Divisor)
        return -1;
    // Both the invariant terms and the index terms must agree before the constants say anything
    // about the order.
    if (!Nonlinear_Parts_Equal(x->Nonlinear_Part, y->Nonlinear_Part, AFLOW_MAX_LEVEL))
        return -1;
    const bool lx = has_linear(x), ly = has_linear(y);
    if (lx != ly)
        return -1;
    // With all variable parts alike the difference is that of the constants: i + 3 against i + 1
    // gives 1, and i + 1 against i + 3 gives 0.
    if (!lx || Linear_Parts_Equal(x->Linear_Part, y->Linear_Part, AFLOW_MAX_LEVEL + 1))
        return x->Constant > y->Constant ? 1 : 0;
    /* different index terms: their values are not compared */
    return -1;
}
} // namespace

// True is a proof; false means either smaller or undecided, so the reverse order may not be read
// from it. Constants are compared by their values, so 7 over 2 counts as 3 and is at least 6 over
// 2.
bool TR_Bound_GE(const Loop_Bound_Exp* a, const Loop_Bound_Exp* b)
{
    if (a == Loop_Bound_Exp_Unknown || b == Loop_Bound_Exp_Unknown)
        return false;
    if (TR_Bound_Equal(a, b))
        return true;
    if (constant_bound(a) && constant_bound(b) && single(a) && single(b))
        return value_of(first(a)) >= value_of(first(b));
    return bound_gt(a, b) == 1;
}

namespace {
Loop_Bound_Exp* max_min(Loop_Bound_Exp* a, Loop_Bound_Exp* b, bool maximum)
{
    // Lists are not nested, so callers test both bounds for a single entry first; a list arriving
    // here stops the compilation.
    if (!single(a) || !single(b))
        fail(__LINE__, maximum ? "MAXをとれない境界が与えられた" : "MINをとれない境界が与えられた");
    if (constant_bound(a) && constant_bound(b)) {
        const int32_t x = value_of(first(a)), y = value_of(first(b));
        if (maximum)
            return x > y ? a : b;
        return x < y ? a : b;
    }
    if (first(a).Divisor == first(b).Divisor && TR_Forms_Equal(first(a).Enf, first(b).Enf))
        return a;
    /* forms that differ in their constants alone are ordered by them */
    if (first(a).Divisor == first(b).Divisor) {
        const int32_t gt = bound_gt(a, b);
        const int32_t lt = bound_gt(b, a);
        if (gt == 1)
            return maximum ? a : b;
        if (lt == 1)
            return maximum ? b : a;
    }
    // The order is open, so both entries are kept: the maximum of n and 5 becomes a MAX list of
    // the two. Callers either refuse such a result or pass it on to TR_Expand_Max_Min.
    Loop_Bound_Exp* r = Create_Loop_Bound_Exp(2);
    r->Bound_OP_Kind = maximum ? MAX_ENF : MIN_ENF;
    r->Entry[0] = first(a);
    r->Entry[1] = first(b);
    return r;
}
} // namespace

Loop_Bound_Exp* TR_Bound_Max(Loop_Bound_Exp* a, Loop_Bound_Exp* b) { return max_min(a, b, true); }
Loop_Bound_Exp* TR_Bound_Min(Loop_Bound_Exp* a, Loop_Bound_Exp* b) { return max_min(a, b, false); }

// Adds sign * step to the value of the bound. The step is multiplied by the divisor because it
// goes into the numerator: n / 2 moved up by 3 is (n + 6) / 2. Shifting each entry shifts a MAX or
// MIN as a whole, since max(x, y) + s = max(x + s, y + s).
Loop_Bound_Exp* TR_Shift_Bound(const Loop_Bound_Exp* b, const ENF* step, int32_t sign)
{
    if (b == Loop_Bound_Exp_Unknown || step == ENF_Unknown)
        return Loop_Bound_Exp_Unknown;
    Loop_Bound_Exp* r = Create_Loop_Bound_Exp(b->Count);
    r->Bound_OP_Kind = b->Bound_OP_Kind;
    for (int32_t k = 0; k < b->Count; ++k) {
        r->Entry[k].Divisor = b->Entry[k].Divisor;
        r->Entry[k].Enf = ENF_Add_Multiple(sign * b->Entry[k].Divisor, step, b->Entry[k].Enf);
        if (r->Entry[k].Enf == ENF_Unknown)
            return Loop_Bound_Exp_Unknown;
    }
    return r;
}

// For constants this is plain divisibility: 6 is a multiple of 3, and 0 of any nonzero y. A y
// whose constant is 0 is refused, which also keeps the remainder below from dividing by zero.
bool TR_Is_Multiple_Of(const ENF* x, const ENF* y)
{
    if (x == ENF_Unknown || y == ENF_Unknown || y->Constant == 0)
        return false;
    if (x->Constant != 0 && x->Constant % y->Constant != 0)
        return false;
    /* steps with index or invariant terms: only equal forms count */
    if (has_linear(x) || has_linear(y) || TR_Has_Invariant_Terms(x) || TR_Has_Invariant_Terms(y))
        return TR_Forms_Equal(x, y);
    return true;
}

namespace {
// Checks for the shared ENF_One first and then for a separate constant form of value 1, since
// steps come in both shapes.
bool is_one(const ENF* e) { return e == ENF_One || (ENF_Is_Constant(e) && e->Constant == 1); }
bool constant_step(const ENF* e) { return ENF_Is_Constant(e) && e->Constant != 0; }

// Stores the pointers it is given. Bounds and steps are thus shared between triplets, and code
// that changes one puts in a new bound instead of editing the old.
Triplet* new_triplet(Loop_Bound_Exp* lower, Loop_Bound_Exp* upper, ENF* step, Loop* loop)
{
    Triplet* t = zeroed<Triplet>(sizeof(Triplet));
    t->Lower = lower;
    t->Upper = upper;
    t->Step = step;
    t->Loop = loop;
    return t;
}
// Copies the record and not the bounds behind it. Replacing a bound in the copy leaves the
// original triplet as it was.
Triplet* copy_triplet(const Triplet* t)
{
    return t == Triplet_None ? Triplet_None : new_triplet(t->Lower, t->Upper, t->Step, t->Loop);
}

/* The last index a constant triplet reaches. */
void exact_upper(Triplet* t)
{
    if (t == Triplet_None || !single(t->Lower) || !single(t->Upper) || !constant_bound(t->Lower) ||
        !constant_bound(t->Upper) || !constant_step(t->Step))
        return;
    // For 1:10:4 this gives 1 + 4 * ((10 - 1 + 4) / 4 - 1) = 1 + 4 * 2 = 9, the last of 1, 5, 9.
    // Steps that are not positive leave the triplet alone.
    const int32_t l = value_of(first(t->Lower)), u = value_of(first(t->Upper)), s = t->Step->Constant;
    if (s <= 0)
        return;
    // An empty range keeps its upper end below its lower one; the formula below is meant for
    // ranges with at least one index.
    if (u < l) {
        t->Upper = constant(u);
        return;
    }
    t->Upper = constant(l + s * ((u - l + s) / s - 1));
}
} // namespace

Triplet* TR_Constant_Triplet(int32_t lower, int32_t upper, int32_t step)
{
    return new_triplet(constant(lower), constant(upper), step == 1 ? ENF_One : Create_ENF_Constant(step), nullptr);
}

/* --- conditions ------------------------------------------------------------------------ */
namespace {
Region_Cond* new_cond(Loop_Bound_Exp* lhs, int32_t kind, Loop_Bound_Exp* rhs, int32_t approximate)
{
    Region_Cond* c = zeroed<Region_Cond>(sizeof(Region_Cond));
    c->Lhs = lhs;
    c->Rhs = rhs;
    c->Kind = kind;
    c->Approximate = approximate;
    return c;
}
Region_Cond* copy_one(const Region_Cond* c) { return new_cond(c->Lhs, c->Kind, c->Rhs, c->Approximate); }
// Overwrites both links of c, so a caller walking a list has to read c->Next beforehand. A true,
// false or null list head is simply replaced by c.
void push_front(Region_Cond** list, Region_Cond* c)
{
    c->Prev = nullptr;
    c->Next = is_cond_list(*list) ? *list : nullptr;
    if (c->Next)
        c->Next->Prev = c;
    *list = c;
}
// Also true for the sentinels and null, which have no sides that would need splitting.
bool all_single_sides(const Region_Cond* c)
{
    for (; is_cond_list(c); c = c->Next)
        if (!single(c->Lhs) || !single(c->Rhs))
            return false;
    return true;
}
int32_t count_conds(const Region_Cond* c)
{
    int32_t n = 0;
    for (; is_cond_list(c); c = c->Next)
        ++n;
    return n;
}
} // namespace

// Copies the nodes in their order and shares their sides. The order matters because guards are
// compared position by position. The true and false sentinels and null come back as they are.
Region_Cond* Copy_Cond_List(const Region_Cond* c)
{
    if (!is_cond_list(c))
        return const_cast<Region_Cond*>(c);
    Region_Cond* head = nullptr;
    Region_Cond* tail = nullptr;
    for (; c; c = c->Next) {
        Region_Cond* n = copy_one(c);
        n->Prev = tail;
        if (tail)
            tail->Next = n;
        else
            head = n;
        tail = n;
    }
    return head;
}

// Compares one condition with one condition and ignores what is linked behind them.
bool Cond_Equal(const Region_Cond* c1, const Region_Cond* c2)
{
    if (!is_cond_list(c1) || !is_cond_list(c2))
        return c1 == c2;
    if (c1->Kind != c2->Kind)
        return false;
    if (TR_Bound_Equal(c1->Lhs, c2->Lhs) && TR_Bound_Equal(c1->Rhs, c2->Rhs))
        return true;
    if (!single(c1->Lhs) || !single(c1->Rhs) || !single(c2->Lhs) || !single(c2->Rhs))
        return false;
    // Conditions of one kind are also equal when right minus left, cross-multiplied by the
    // divisors, is the same form: i < n and i + 1 < n + 1 both give n - i. The sides are not
    // swapped, so i = n and n = i are not matched.
    auto difference = [](const Region_Cond* c) {
        return ENF_Add_Multiple(-first(c->Rhs).Divisor, first(c->Lhs).Enf,
                                scaled(first(c->Rhs).Enf, first(c->Lhs).Divisor));
    };
    return TR_Forms_Equal(difference(c1), difference(c2));
}

// Takes over the nodes of c, which the caller may not use as a list afterwards. False absorbs
// everything, while true and null are neutral.
void Cond_Append(Region_Cond** list, Region_Cond* c)
{
    if (c == COND_TRUE || !c || c == *list)
        return;
    if (!*list || *list == COND_TRUE || c == COND_FALSE || *list == COND_FALSE) {
        if (*list != COND_FALSE)
            *list = c;
        return;
    }
    for (Region_Cond* x = c; x;) {
        // The successor is read before push_front rewrites the links. New conditions land in front
        // one by one, so appending b, c to a gives c, b, a.
        Region_Cond* next = x->Next;
        bool present = false;
        for (const Region_Cond* y = *list; y && !present; y = y->Next)
            present = Cond_Equal(x, y);
        if (!present)
            push_front(list, x);
        x = next;
    }
}

// Decides the first condition of the list alone and gives true, false or c itself when it stays
// open. Lists of MAX or MIN entries are left open until they have been split.
Region_Cond* Cond_Evaluate(Region_Cond* c)
{
    if (!is_cond_list(c) || !single(c->Lhs) || !single(c->Rhs))
        return c;
    const Loop_Bound_Entry& l = first(c->Lhs);
    const Loop_Bound_Entry& r = first(c->Rhs);
    auto decide = [c](int32_t x, int32_t y) -> Region_Cond* {
        switch (c->Kind) {
        case COND_EQ: return x == y ? COND_TRUE : x > y ? COND_FALSE : c;
        case COND_LT: return x < y ? COND_TRUE : COND_FALSE;
        case COND_LE: return x <= y ? COND_TRUE : COND_FALSE;
        default: return c;
        }
    };
    if (constant_bound(c->Lhs) && constant_bound(c->Rhs))
        return decide(value_of(l), value_of(r));
    // With different divisors or an unknown form the numerators say nothing about the order, so
    // the condition stays open.
    if (l.Divisor != r.Divisor || l.Enf == ENF_Unknown || r.Enf == ENF_Unknown)
        return c;
    if (TR_Forms_Equal(l.Enf, r.Enf))
        return c->Kind == COND_EQ || c->Kind == COND_LE ? COND_TRUE : c->Kind == COND_NE ? c : COND_FALSE;
    // The variable parts cancel, leaving a question about the constants: n + 1 <= n + 3 is decided
    // as 1 <= 3.
    if (Linear_Parts_Equal(l.Enf->Linear_Part, r.Enf->Linear_Part, AFLOW_MAX_LEVEL + 1) &&
        Nonlinear_Parts_Equal(l.Enf->Nonlinear_Part, r.Enf->Nonlinear_Part, AFLOW_MAX_LEVEL))
        return decide(l.Enf->Constant, r.Enf->Constant);
    return c;
}

// Negates each condition by itself, on a copy. A guard means that all its conditions hold, so the
// result has to be read as alternatives, one of which holds; region_and_not_cond takes them one at
// a time. An a < b becomes b <= a, with the sides exchanged.
Region_Cond* Cond_Not(Region_Cond* c)
{
    if (c == COND_TRUE)
        return COND_FALSE;
    if (c == COND_FALSE)
        return COND_TRUE;
    if (!c)
        return nullptr;
    Region_Cond* r = Copy_Cond_List(c);
    for (Region_Cond* x = r; x; x = x->Next) {
        Loop_Bound_Exp* l = x->Lhs;
        switch (x->Kind) {
        case COND_EQ: x->Kind = COND_NE; break;
        case COND_NE: x->Kind = COND_EQ; break;
        case COND_LT: x->Kind = COND_LE; x->Lhs = x->Rhs; x->Rhs = l; break;
        case COND_LE: x->Kind = COND_LT; x->Lhs = x->Rhs; x->Rhs = l; break;
        default: fail(__LINE__, "条件コードが不正");
        }
    }
    return r;
}

// Leaves both inputs alone and returns a sentinel or a fresh list. Null counts as true. The solver
// is asked only when both sides bring conditions, since one list by itself gains nothing new.
Region_Cond* Cond_And(Region_Cond* c1, Region_Cond* c2)
{
    if (c1 == COND_FALSE || c2 == COND_FALSE)
        return COND_FALSE;
    if (!c1 || c1 == COND_TRUE)
        return c2 ? Copy_Cond_List(c2) : COND_TRUE;
    if (!c2 || c2 == COND_TRUE)
        return Copy_Cond_List(c1);
    Region_Cond* list = Copy_Cond_List(c1);
    Cond_Append(&list, Copy_Cond_List(c2));
    return TR_Check_Conditions(list);
}

namespace {
/* Omega columns of the loop indices and invariant terms of a guard list. */
struct Guard_Vars {
    // Loops[x] is column x + 1 and Terms[x] is column Loop_Count + x + 1; column 0 is the
    // constant. With two loops the first term is column 3. The terms' columns are therefore
    // settled only when all loops have been recorded.
    Loop* Loops[OMEGA_MAX_VARS];
    int32_t Loop_Count;
    const Invariant_Term* Terms[OMEGA_MAX_VARS];
    int32_t Levels[OMEGA_MAX_VARS]; /* the nest level each term was met at */
    int32_t Term_Count;
    // Set when the columns run out and also when a form is unknown; either way the guard cannot be
    // written as rows.
    bool Overflow;
};

// Declared ahead because the two functions call each other: a form names loops, and a loop's
// bounds are forms.
void record_form(Guard_Vars& v, const ENF* e, bool with_bounds);

void record_loop(Guard_Vars& v, Loop* l, bool with_bounds)
{
    for (int32_t k = 0; k < v.Loop_Count; ++k)
        if (v.Loops[k] == l)
            return;
    if (v.Loop_Count + v.Term_Count >= OMEGA_MAX_VARS) {
        v.Overflow = true;
        return;
    }
    // The loop is entered before its bounds are visited, so a loop reached again through a bound
    // is found by the search above and the recursion ends.
    v.Loops[v.Loop_Count++] = l;
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(l);
    if (!with_bounds || !li)
        return;
    // The bounds are visited because checked_guard adds them as rows later, and each variable in a
    // row needs a column.
    for (const Loop_Bound_Exp* b : { li->Upper_Bound, li->Lower_Bound })
        if (b && b != Loop_Bound_Exp_Unknown)
            for (int32_t k = 0; k < b->Count; ++k)
                record_form(v, b->Entry[k].Enf, true);
}

void record_form(Guard_Vars& v, const ENF* e, bool with_bounds)
{
    if (!e || e == ENF_Unknown) {
        v.Overflow = true;
        return;
    }
    if (const ENF_Linear_Part* p = e->Linear_Part)
        for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k)
            if (p->Entry[k].Coefficient && p->Entry[k].Loop)
                record_loop(v, p->Entry[k].Loop, with_bounds);
    if (const ENF_Nonlinear_Part* p = e->Nonlinear_Part)
        for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k)
            for (int32_t j = 0; p->Entry[k] && j < p->Entry[k]->Count; ++j) {
                const Invariant_Term* t = p->Entry[k]->Entry[j].Term;
                bool known = false;
                // Two terms are one variable when they are the same record or share the same
                // expression tree. add_form uses the same test; if the two differed, a recorded
                // term might not find its column again.
                for (int32_t x = 0; x < v.Term_Count && !known; ++x)
                    known = v.Terms[x] == t || (t && v.Terms[x] && t->Tree && t->Tree == v.Terms[x]->Tree);
                if (known)
                    continue;
                if (v.Loop_Count + v.Term_Count >= OMEGA_MAX_VARS) {
                    v.Overflow = true;
                    return;
                }
                // The level is kept because form_of_row needs it to build the term's form again.
                v.Levels[v.Term_Count] = p->Low_Level + k;
                v.Terms[v.Term_Count++] = t;
            }
}

// Thrown when a coefficient grows too large or a variable has no column. checked_guard catches it
// and reports that the guard cannot be checked.
struct Column_Overflow {};

// The sum is formed in 64 bits and has to stay within half the 32-bit range. Scaling by divisors
// can push it out, and then the whole guard is given up instead of being wrapped around.
void add_coef(Omega_Constraint* c, int32_t col, int64_t a)
{
    const int64_t s = (int64_t)c->Coef[col] + a;
    if (s > INT32_MAX / 2 || s < -(INT32_MAX / 2))
        throw Column_Overflow {};
    c->Coef[col] = (int32_t)s;
}

/* sign * factor * e into a row. */
void add_form(const Guard_Vars& v, Omega_Constraint* c, const ENF* e, int64_t factor)
{
    // Adds to what the row already holds, so a row is built by several calls, one per side of the
    // condition.
    add_coef(c, 0, factor * e->Constant);
    if (const ENF_Linear_Part* p = e->Linear_Part)
        for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k) {
            if (!p->Entry[k].Coefficient)
                continue;
            int32_t col = 0;
            for (int32_t x = 0; x < v.Loop_Count && !col; ++x)
                if (v.Loops[x] == p->Entry[k].Loop)
                    col = x + 1;
            // An index without a column cannot be dropped silently: the row would then state
            // something else.
            if (!col)
                throw Column_Overflow {};
            add_coef(c, col, factor * p->Entry[k].Coefficient);
        }
    if (const ENF_Nonlinear_Part* p = e->Nonlinear_Part)
        for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k)
            for (int32_t j = 0; p->Entry[k] && j < p->Entry[k]->Count; ++j) {
                const Invariant_Term* t = p->Entry[k]->Entry[j].Term;
                int32_t col = 0;
                for (int32_t x = 0; x < v.Term_Count && !col; ++x)
                    if (v.Terms[x] == t || (t && v.Terms[x] && t->Tree && t->Tree == v.Terms[x]->Tree))
                        col = v.Loop_Count + x + 1;
                if (!col)
                    throw Column_Overflow {};
                add_coef(c, col, factor * p->Entry[k]->Entry[j].Coefficient);
            }
}

Omega_Constraint* push_row(Omega_Problem* p, int32_t kind)
{
    // The row is linked into the problem while still empty, and the caller fills it through the
    // pointer returned.
    Omega_Constraint* c = New_Omega_Constraint(p, kind);
    Omega_Push_Constraint(p, c);
    return c;
}

/* The row as a form over the recorded columns; null when it uses a column
 * the solver made up (a wildcard), which no condition can name. */
ENF* form_of_row(const Guard_Vars& v, const Omega_Problem* p, const Omega_Constraint* row)
{
    ENF* f = Create_ENF_Constant(row->Coef[0]);
    for (int32_t col = 1; col <= p->num_col; ++col) {
        const int32_t a = row->Coef[col];
        if (!a)
            continue;
        // The solver may have moved or removed columns, so the position is translated back to the
        // variable it was set up with. Numbers beyond the recorded loops and terms are variables
        // of the solver's own.
        const int32_t var = p->Col_To_Var[col];
        if (var < 1 || var > v.Loop_Count + v.Term_Count)
            return nullptr;
        ENF* term = nullptr;
        if (var <= v.Loop_Count)
            term = ENF_Of_Loop_Index(v.Loops[var - 1]);
        else {
            const int32_t x = var - v.Loop_Count - 1;
            term = Create_ENF_Of_Term(const_cast<Invariant_Term*>(v.Terms[x]), v.Levels[x]);
        }
        f = ENF_Add_Multiple(a, term, f);
        if (f == ENF_Unknown)
            return nullptr;
    }
    return f;
}

/* The guard as the Omega test leaves it: COND_FALSE when it has no
 * solution, null when the list cannot be checked or said again exactly
 * (the caller keeps it as it is), else the simplified conditions.  The
 * problem holds the rows of the loops' own bounds, so a condition that
 * those bounds imply may go and one that they sharpen may come back
 * sharper; the guard only ever holds inside those loops. */
/* The guard cannot be said again exactly. */
struct Kept_As_Is {};

Region_Cond* checked_guard(const Region_Cond* list)
{
    Guard_Vars v {};
    for (const Region_Cond* c = list; c; c = c->Next) {
        record_form(v, first(c->Lhs).Enf, true);
        record_form(v, first(c->Rhs).Enf, true);
    }
    // No variable at all means a guard of constants, which Cond_Evaluate decides without the
    // solver.
    if (v.Overflow || v.Loop_Count + v.Term_Count == 0)
        return nullptr;
    const int32_t n = v.Loop_Count + v.Term_Count;
    Omega_Problem* p = Create_Omega_Problem(n, n);
    if (!p)
        return nullptr;
    /* x != y holds on either side of y: no single row says it.  Left out
     * of the problem it can only let a solution through that the guard
     * lacks, and it is said again, unchanged, beside the simplified rows. */
    bool approximate = false;
    // One approximate condition marks the whole list, since the solver mixes the rows and a
    // simplified row no longer shows where it came from.
    for (const Region_Cond* c = list; c; c = c->Next)
        approximate = approximate || c->Approximate;
    Region_Cond* result = nullptr;
    try {
        for (const Region_Cond* c = list; c; c = c->Next) {
            if (c->Kind == COND_NE)
                continue;
            if (c->Kind != COND_EQ && c->Kind != COND_LT && c->Kind != COND_LE)
                fail(__LINE__, "制約の種類がおかしい");
            const Loop_Bound_Entry& l = first(c->Lhs);
            const Loop_Bound_Entry& r = first(c->Rhs);
            // With unequal divisors the condition is cross-multiplied: i / 2 <= n / 3 becomes 2 *
            // n - 3 * i >= 0. Here f2 = 2 scales the right side and f1 = 3 the left one. Equal
            // divisors need no factor.
            const int64_t f1 = l.Divisor == r.Divisor ? 1 : r.Divisor;
            const int64_t f2 = l.Divisor == r.Divisor ? 1 : l.Divisor;
            Omega_Constraint* row = push_row(p, c->Kind == COND_EQ ? OMEGA_EQ : OMEGA_GE);
            add_form(v, row, r.Enf, f2);
            add_form(v, row, l.Enf, -f1);
            // Over the integers x < y is y - x - 1 >= 0, so a strict condition fits the same kind
            // of row.
            if (c->Kind == COND_LT)
                add_coef(row, 0, -1);
        }
        for (int32_t x = 0; x < v.Loop_Count; ++x) {
            const Loop_Info_Of_AFLOW* li = Loop_Info_Of(v.Loops[x]);
            if (!li)
                continue;
            for (int32_t which = 0; which < 2; ++which) {
                const Loop_Bound_Exp* b = which ? li->Lower_Bound : li->Upper_Bound;
                const int32_t condition = which ? li->Lower_Bound_Condition : li->Upper_Bound_Condition;
                if (!b || b == Loop_Bound_Exp_Unknown || condition == CONDITION_UNKNOWN)
                    continue;
                const bool ge = condition == INDEX_IS_GE_THAN;
                // An index at least MAX(a, b) is at least a and at least b, which gives one row
                // each. An index at least MIN(a, b) need only exceed one of them, which rows
                // cannot say; it is left out, and that can only admit more solutions.
                if (ge ? b->Bound_OP_Kind == MIN_ENF : b->Bound_OP_Kind == MAX_ENF)
                    continue;
                for (int32_t k = 0; k < b->Count; ++k) {
                    if (b->Entry[k].Divisor < 1)
                        fail(__LINE__, "ループ上下限式の除数が０以下");
                    Omega_Constraint* row = push_row(p, OMEGA_GE);
                    // A bound i <= n / 2 becomes n - 2 * i >= 0, and a bound i >= n / 2 becomes 2
                    // * i - n >= 0.
                    add_coef(row, x + 1, ge ? b->Entry[k].Divisor : -b->Entry[k].Divisor);
                    add_form(v, row, b->Entry[k].Enf, ge ? -1 : 1);
                }
            }
        }
        int32_t solved = 0;
        Simplify_Problem(p, &solved);
        // An approximate answer decides neither that there is no solution nor that the remaining
        // rows say the same as the guard.
        if (Omega_Answer_Is_Approximate())
            throw Kept_As_Is {};
        // This verdict holds even with approximate or x != y conditions in the list: the latter
        // were left out, and a problem with fewer rows that has no solution has none with more.
        if (!solved || !Problem_Has_Solution(p)) {
            Free_Omega_Problem(p);
            return COND_FALSE;
        }
        if (Omega_Answer_Is_Approximate())
            throw Kept_As_Is {};
        /* conditions over the dimension variables only approximate how
         * dimensions move together: those keep the form they were made in */
        if (approximate)
            throw Kept_As_Is {};
        // What is left is read back as 0 = f for the equality rows and 0 <= f for the others. The
        // new conditions carry the form on the right side and zero on the left.
        for (int32_t kind = 0; kind < 2; ++kind)
            for (const Omega_Constraint* row = kind ? p->GE : p->EQ; row; row = row->Next) {
                ENF* f = form_of_row(v, p, row);
                if (!f)
                    throw Kept_As_Is {};
                push_front(&result, new_cond(Make_Single_Bound(ENF_Zero, 1), kind ? COND_LE : COND_EQ,
                                             Make_Single_Bound(f, 1), 0));
            }
        for (const Region_Cond* c = list; c; c = c->Next)
            if (c->Kind == COND_NE)
                push_front(&result, copy_one(c));
    } catch (const Column_Overflow&) {
        Free_Omega_Problem(p);
        return nullptr;
    } catch (const Kept_As_Is&) {
        Free_Omega_Problem(p);
        return nullptr;
    }
    Free_Omega_Problem(p);
    // No remaining row means that the loops' bounds already imply the guard, so it is true inside
    // those loops.
    return result ? result : COND_TRUE;
}
} // namespace

// Returns a sentinel or a new list and leaves the given nodes as they are, so callers may go on
// using them. Null comes back as null.
Region_Cond* TR_Check_Conditions(Region_Cond* list)
{
    if (!is_cond_list(list))
        return list;
    // The conditions hold together, so one that is false settles the whole list.
    for (Region_Cond* c = list; c; c = c->Next)
        if (Cond_Evaluate(c) == COND_FALSE)
            return COND_FALSE;
    /* the Omega problem leaves x != y out, so x = y beside it is told here */
    for (const Region_Cond* c = list; c; c = c->Next) {
        if (c->Kind != COND_NE)
            continue;
        // A copy on the stack is given the kind of an equality so that Cond_Equal can look for x =
        // y beside x != y. Its links are cleared because it belongs to no list.
        Region_Cond eq = *c;
        eq.Kind = COND_EQ;
        eq.Next = eq.Prev = nullptr;
        for (const Region_Cond* d = list; d; d = d->Next)
            if (d->Kind == COND_EQ && Cond_Equal(&eq, d))
                return COND_FALSE;
    }
    // A single condition has nothing to contradict it in the list, and sides with MAX or MIN
    // entries have no row; both cases skip the solver.
    if (count_conds(list) < 2 || !all_single_sides(list))
        return Copy_Cond_List(list);
    Region_Cond* checked = checked_guard(list);
    return checked ? checked : Copy_Cond_List(list);
}

/* --- pieces and lists ----------------------------------------------------------------- */
Triplet_Region* TR_New_Element(int32_t ndims)
{
    // The triplets trail the record, with room for at least one. They start as null, which is not
    // the same as the empty Triplet_None, so the caller has to fill each dimension.
    Triplet_Region* p = zeroed<Triplet_Region>(sizeof(Triplet_Region) + sizeof(Triplet*) * (size_t)(ndims > 0 ? ndims : 1));
    p->Ndims = ndims;
    p->Next = p->Prev = TR_EMPTY;
    p->Cond = COND_TRUE;
    return p;
}

// The copy stands alone: its links are empty, whatever list p is in. It has its own guard nodes
// and triplet records, so both may be changed without touching p.
Triplet_Region* TR_Copy_Element(const Triplet_Region* p)
{
    if (is_sentinel(p))
        return const_cast<Triplet_Region*>(p ? p : TR_EMPTY);
    Triplet_Region* r = TR_New_Element(p->Ndims);
    r->Cond = Copy_Cond_List(p->Cond);
    for (int32_t d = 0; d < p->Ndims; ++d)
        r->Dims[d] = copy_triplet(p->Dims[d]);
    return r;
}

void TR_Free_Region(Triplet_Region* r)
{
    /* everything lives in the region section, which is flushed as a whole */
    (void)r;
}

namespace {
// Lists of pieces end in TR_EMPTY at both ends and not in null; walks over them test for that
// address.
void link_front(Triplet_Region** list, Triplet_Region* p)
{
    p->Prev = TR_EMPTY;
    p->Next = is_sentinel(*list) ? TR_EMPTY : *list;
    if (p->Next != TR_EMPTY)
        p->Next->Prev = p;
    *list = p;
}
void unlink(Triplet_Region** list, Triplet_Region* p)
{
    // A piece without a predecessor has to be the head of this very list. If not, it belongs to
    // another list or the links are broken, and going on would lose pieces.
    if (p->Prev == TR_EMPTY) {
        if (*list != p)
            fail(__LINE__, "リージョンリストが矛盾している");
        *list = p->Next;
    } else
        p->Prev->Next = p->Next;
    if (p->Next != TR_EMPTY)
        p->Next->Prev = p->Prev;
    p->Next = p->Prev = TR_EMPTY;
}
int32_t count_pieces(const Triplet_Region* r)
{
    int32_t n = 0;
    for (; !is_sentinel(r); r = r->Next)
        ++n;
    return n;
}
} // namespace

// Takes over the nodes of pieces. It drops exact doubles but joins nothing, which is the business
// of TR_Union. Unknown on either side makes the list unknown.
void TR_Add_Elements(Triplet_Region** list, Triplet_Region* pieces)
{
    if (*list == TR_UNKNOWN)
        return;
    if (pieces == TR_UNKNOWN) {
        *list = TR_UNKNOWN;
        return;
    }
    if (is_sentinel(pieces))
        return;
    // An empty list adopts the pieces as they stand, with their links and order.
    if (is_sentinel(*list)) {
        *list = pieces;
        return;
    }
    for (Triplet_Region* p = pieces; p != TR_EMPTY;) {
        Triplet_Region* next = p->Next;
        bool present = false;
        for (const Triplet_Region* q = *list; q != TR_EMPTY && !present; q = q->Next)
            present = TR_Elements_Equal(p, q);
        if (!present)
            link_front(list, p);
        p = next;
    }
}

Triplet_Region* TR_Copy_Region(const Triplet_Region* r)
{
    if (is_sentinel(r))
        return const_cast<Triplet_Region*>(r ? r : TR_EMPTY);
    Triplet_Region* out = TR_EMPTY;
    // Each copy is put in front of the ones before, so the copy of p, q is q, p, and pieces that
    // are equal appear once. Code that depends on the order of a region should not expect it to
    // survive copying.
    for (const Triplet_Region* p = r; p != TR_EMPTY; p = p->Next)
        TR_Add_Elements(&out, TR_Copy_Element(p));
    return out;
}

// Compares dimension by dimension and then the guards in their order; the same conditions in
// another order count as different. An unequal answer may therefore be given for pieces that hold
// the same elements.
bool TR_Elements_Equal(const Triplet_Region* a, const Triplet_Region* b)
{
    if (a == b)
        return true;
    if (is_sentinel(a) || is_sentinel(b) || a->Ndims != b->Ndims)
        return false;
    for (int32_t d = 0; d < a->Ndims; ++d) {
        const Triplet* x = a->Dims[d];
        const Triplet* y = b->Dims[d];
        if (x == Triplet_None || y == Triplet_None) {
            if (x != y)
                return false;
            continue;
        }
        if (!TR_Bound_Equal(x->Upper, y->Upper) || !TR_Bound_Equal(x->Lower, y->Lower) ||
            !TR_Forms_Equal(x->Step, y->Step))
            return false;
    }
    // A null guard and the true guard mean the same.
    if (!is_cond_list(a->Cond) || !is_cond_list(b->Cond))
        return a->Cond == b->Cond || (!a->Cond && b->Cond == COND_TRUE) || (a->Cond == COND_TRUE && !b->Cond);
    if (count_conds(a->Cond) != count_conds(b->Cond))
        return false;
    for (const Region_Cond *x = a->Cond, *y = b->Cond; x; x = x->Next, y = y->Next)
        if (!Cond_Equal(x, y))
            return false;
    return true;
}

// Goes by position, so the same pieces in another order are not recognised. In TR_Union that
// merely costs the shortcut.
bool TR_Regions_Equal(const Triplet_Region* a, const Triplet_Region* b)
{
    if (is_sentinel(a) || is_sentinel(b))
        return a == b;
    if (count_pieces(a) != count_pieces(b))
        return false;
    for (; a != TR_EMPTY; a = a->Next, b = b->Next)
        if (!TR_Elements_Equal(a, b))
            return false;
    return true;
}

/* --- restriction by conditions, expansion, normalization ------------------------------- */
namespace {
// Narrows the piece in place and returns it, or TR_EMPTY when the two conditions exclude each
// other. The condition c is copied and stays with the caller.
Triplet_Region* and_cond_piece(Triplet_Region* p, Region_Cond* c)
{
    if (c == COND_FALSE || p->Cond == COND_FALSE)
        return TR_EMPTY;
    if (c == COND_TRUE || !c)
        return p;
    if (p->Cond == COND_TRUE || !p->Cond) {
        p->Cond = TR_Check_Conditions(Copy_Cond_List(c));
        return p->Cond == COND_FALSE ? TR_EMPTY : p;
    }
    Region_Cond* list = Copy_Cond_List(p->Cond);
    Cond_Append(&list, Copy_Cond_List(c));
    // A guard with MAX or MIN sides is kept without asking the solver; once TR_Expand_Max_Min has
    // split it, it can be checked.
    list = all_single_sides(list) ? TR_Check_Conditions(list) : list;
    if (list == COND_FALSE)
        return TR_EMPTY;
    p->Cond = list;
    return p;
}
} // namespace

// Replaces the region by the part on which c holds. The pieces themselves are narrowed and
// relinked, so other pointers into the old list no longer describe it. The unknown region stays
// unknown unchanged.
void TR_Region_And_Cond(Triplet_Region** r, Region_Cond* c)
{
    if (is_sentinel(*r))
        return;
    if (c == COND_FALSE) {
        *r = TR_EMPTY;
        return;
    }
    if (c == COND_TRUE || !c)
        return;
    Triplet_Region* out = TR_EMPTY;
    for (Triplet_Region* p = *r; p != TR_EMPTY;) {
        // Each piece is detached before it is narrowed, because TR_Add_Elements would otherwise
        // take the rest of the list along with it.
        Triplet_Region* next = p->Next;
        p->Next = p->Prev = TR_EMPTY;
        Triplet_Region* x = and_cond_piece(p, c);
        if (x != TR_EMPTY)
            TR_Add_Elements(&out, x);
        p = next;
    }
    *r = out;
    TR_Normalize_Region(r);
}

namespace {
// The part of p where c fails. The negation of 1 <= n and n <= 5 is n < 1 or 5 < n, so p is copied
// once for each alternative and the results are joined. A true or null condition never fails and
// leaves nothing.
Triplet_Region* region_and_not_cond(Triplet_Region* p, Region_Cond* c)
{
    if (!c || c == COND_TRUE)
        return TR_EMPTY;
    if (c == COND_FALSE)
        return p;
    Region_Cond* negated = Cond_Not(c);
    Triplet_Region* out = TR_EMPTY;
    for (Region_Cond* n = negated; n;) {
        Region_Cond* next = n->Next;
        // Each alternative is cut out of the list, since linked together they would be read as
        // holding at the same time.
        n->Next = n->Prev = nullptr;
        Triplet_Region* x = TR_Copy_Element(p);
        TR_Region_And_Cond(&x, n);
        if (!is_sentinel(x)) {
            Triplet_Region* u = TR_Union(out, x);
            out = u;
        }
        n = next;
    }
    return out;
}

/* The cases of a MAX or MIN bound of two entries. */
struct Split_Case {
    // While Cond holds, the bound has the value of Replacement.
    Region_Cond* Cond;
    Loop_Bound_Exp* Replacement;
};
int32_t split_cases(const Loop_Bound_Exp* b, Split_Case out[2])
{
    if (b == Loop_Bound_Exp_Unknown)
        fail(__LINE__, "境界が不明");
    if (b->Bound_OP_Kind == SINGLE_ENF)
        fail(__LINE__, "展開対象境界式がMAX_LIST,MIN_LISTではない");
    if (b->Bound_OP_Kind != MAX_ENF && b->Bound_OP_Kind != MIN_ENF)
        fail(__LINE__, "境界値の種別がおかしい");
    Loop_Bound_Exp* x = one_value(b->Entry[0].Enf, b->Entry[0].Divisor);
    Loop_Bound_Exp* y = b->Count > 1 ? one_value(b->Entry[1].Enf, b->Entry[1].Divisor) : x;
    const bool maximum = b->Bound_OP_Kind == MAX_ENF;
    // MAX of n and 5 gives the cases n <= 5 with value 5 and 5 <= n with value n. Both hold at n =
    // 5, where they agree on the value, so a region gains nothing from the overlap. For MIN the
    // two replacements change places.
    out[0] = { new_cond(x, COND_LE, y, 0), maximum ? y : x };
    out[1] = { new_cond(y, COND_LE, x, 0), maximum ? x : y };
    return 2;
}

Triplet_Region* split_piece(const Triplet_Region* p, const Loop_Bound_Exp* b)
{
    Split_Case cases[2];
    split_cases(b, cases);
    Triplet_Region* out = TR_EMPTY;
    for (const Split_Case& sc : cases) {
        // When the entries can be compared, one case falls away here and the piece is not doubled.
        Region_Cond* c = Cond_Evaluate(sc.Cond);
        if (c == COND_FALSE)
            continue;
        Triplet_Region* q = TR_Copy_Element(p);
        bool dropped = false;
        for (Region_Cond* g = is_cond_list(q->Cond) ? q->Cond : nullptr; g; g = g->Next) {
            // The guard sides are matched by address, which works because copying a guard shares
            // its sides. The triplet bounds below are compared by content.
            if (g->Lhs == b)
                g->Lhs = sc.Replacement;
            if (g->Rhs == b)
                g->Rhs = sc.Replacement;
            // A guard that becomes false with the chosen value rules out this case for the piece.
            if (Cond_Evaluate(g) == COND_FALSE)
                dropped = true;
        }
        if (dropped)
            continue;
        for (int32_t d = 0; d < q->Ndims; ++d) {
            Triplet* t = q->Dims[d];
            if (t == Triplet_None)
                continue;
            if (TR_Bound_Equal(t->Upper, b))
                t->Upper = sc.Replacement;
            if (TR_Bound_Equal(t->Lower, b))
                t->Lower = sc.Replacement;
        }
        // The case's own condition joins the guard, without which the piece would claim the
        // replacement value everywhere.
        q = and_cond_piece(q, c);
        if (q != TR_EMPTY)
            TR_Add_Elements(&out, q);
    }
    return out;
}

// Looks through the guard first and then the dimensions. An unknown bound is not single either, so
// it is returned as well and the caller has to test for it.
const Loop_Bound_Exp* bound_to_split(const Triplet_Region* p)
{
    for (const Region_Cond* g = is_cond_list(p->Cond) ? p->Cond : nullptr; g; g = g->Next)
        if (!single(g->Lhs))
            return g->Lhs;
    for (const Region_Cond* g = is_cond_list(p->Cond) ? p->Cond : nullptr; g; g = g->Next)
        if (!single(g->Rhs))
            return g->Rhs;
    for (int32_t d = 0; d < p->Ndims; ++d) {
        const Triplet* t = p->Dims[d];
        if (t == Triplet_None)
            continue;
        if (!single(t->Upper))
            return t->Upper;
        if (!single(t->Lower))
            return t->Lower;
    }
    return nullptr;
}
} // namespace

// A piece with range 1:MIN(n, 10) becomes 1:n under n <= 10 and 1:10 under 10 <= n. The pieces of
// r are relinked, so the caller goes on with the list returned.
Triplet_Region* TR_Expand_Max_Min(Triplet_Region* r)
{
    if (is_sentinel(r))
        return r;
    for (bool again = true; again;) {
        again = false;
        for (Triplet_Region* p = r; p != TR_EMPTY; p = p->Next) {
            const Loop_Bound_Exp* b = bound_to_split(p);
            if (!b)
                continue;
            // An unknown bound cannot be split into cases, and one such piece makes the whole
            // region unknown.
            if (b == Loop_Bound_Exp_Unknown)
                return TR_UNKNOWN;
            Triplet_Region* parts = split_piece(p, b);
            unlink(&r, p);
            if (is_sentinel(r))
                r = TR_EMPTY;
            TR_Add_Elements(&r, parts);
            // The list has changed under the walk, so it starts again from the head. A bound that
            // was split is replaced by single entries, so the repetition comes to an end.
            again = true;
            break;
        }
        if (is_sentinel(r))
            return TR_EMPTY;
    }
    return r;
}

/* --- equalities of a guard put into the bounds ------------------------------------------ */
namespace {
/* The coefficient of an invariant term (by record or by tree) in the form,
 * 0 when it has none; the level it sits at in *level. */
int32_t invariant_coefficient(const ENF* e, const Invariant_Term* t, int32_t* level)
{
    const ENF_Nonlinear_Part* p = e->Nonlinear_Part;
    if (!p)
        return 0;
    for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k)
        for (int32_t j = 0; p->Entry[k] && j < p->Entry[k]->Count; ++j) {
            const Invariant_Term* u = p->Entry[k]->Entry[j].Term;
            if (u == t || (u && t && u->Tree && u->Tree == t->Tree)) {
                *level = p->Low_Level + k;
                return p->Entry[k]->Entry[j].Coefficient;
            }
        }
    return 0;
}

/* The one variable of D that says how often D occurs in a form: its one
 * loop level, or, without one, its one invariant term. */
struct Anchor {
    int32_t level = -1;                  /* a loop level, or -1 */
    const Invariant_Term* term = nullptr; /* the term otherwise */
    int32_t coefficient = 0;
};

// Fails when two loop levels occur, or, without any level, two invariant terms: one coefficient
// would then not fix how often D is contained. In i - n the anchor is i, with coefficient 1; the
// invariant n is ignored because an index is present.
bool anchor_of(const ENF* d, Anchor* a)
{
    if (has_linear(d)) {
        const ENF_Linear_Part* l = d->Linear_Part;
        for (int32_t k = 0; k <= l->High_Level - l->Low_Level; ++k)
            if (l->Entry[k].Coefficient) {
                if (a->level >= 0)
                    return false;
                a->level = l->Low_Level + k;
                a->coefficient = l->Entry[k].Coefficient;
            }
        return true;
    }
    if (!TR_Has_Invariant_Terms(d))
        return false;
    const ENF_Nonlinear_Part* p = d->Nonlinear_Part;
    for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k)
        for (int32_t j = 0; p->Entry[k] && j < p->Entry[k]->Count; ++j)
            if (p->Entry[k]->Entry[j].Coefficient) {
                if (a->term)
                    return false;
                a->term = p->Entry[k]->Entry[j].Term;
                a->coefficient = p->Entry[k]->Entry[j].Coefficient;
            }
    return a->term != nullptr;
}

bool fits(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
} // namespace

bool TR_Substitute_Equality(Triplet_Region* piece, const Region_Cond* c)
{
    /* an approximate equality only says how dimensions tend to move
     * together; bounds rewritten by it would claim what is not known */
    if (!is_cond_list(c) || c->Kind != COND_EQ || c->Approximate || !single(c->Lhs) || !single(c->Rhs))
        return false;
    const Loop_Bound_Entry &x = first(c->Lhs), &y = first(c->Rhs);
    if (x.Enf == ENF_Unknown || y.Enf == ENF_Unknown || x.Divisor == 0 || y.Divisor == 0)
        return false;
    /* x dy - y dx = 0: D (the variable part) equals k on the piece */
    ENF* xd = scaled(x.Enf, y.Divisor);
    ENF* yd = scaled(y.Enf, x.Divisor);
    const int64_t k = (int64_t)yd->Constant - xd->Constant;
    ENF* d = ENF_Add_Multiple(-1, yd, xd);
    d->Constant = 0;
    Anchor a;
    if (!fits(k) || !anchor_of(d, &a) || a.coefficient == 0)
        return false;
    bool changed = false;
    for (int32_t dim = 0; dim < piece->Ndims; ++dim) {
        Triplet* t = piece->Dims[dim];
        if (t == Triplet_None)
            continue;
        for (Loop_Bound_Exp** side : { &t->Lower, &t->Upper }) {
            /* a list of entries keeps its other entries only as a list */
            if (!single(*side))
                continue;
            // The bound i + 1 contains D = i - n once, so q is 1 and the new form is i + 1 - (i -
            // n) + 2 = n + 3, which is i + 1 when i = n + 2.
            const Loop_Bound_Entry& e = first(*side);
            if (e.Enf == ENF_Unknown)
                continue;
            int32_t level = -1;
            const int32_t ce =
                a.level >= 0 ? ENF_Coeff_Of_Loop_Var(e.Enf, a.level) : invariant_coefficient(e.Enf, a.term, &level);
            // D has to be contained a whole number of times: the equality 2 * i = n cannot be used
            // on a bound that holds i once.
            if (ce == 0 || ce % a.coefficient != 0)
                continue;
            const int64_t q = ce / a.coefficient;
            // A result beyond 32 bits leaves the bound as it was. That is still right, merely less
            // simplified.
            if (!fits(q * k) || !fits(e.Enf->Constant + q * k))
                continue;
            ENF* v = ENF_Add_Multiple((int32_t)-q, d, e.Enf);
            v->Constant += (int32_t)(q * k);
            int32_t divisor = e.Divisor;
            // A constant that the divisor divides evenly is written without it, so 6 over 2
            // becomes 3 over 1 and equals other constants of that value.
            if (ENF_Is_Constant(v) && divisor != 1 && v->Constant % divisor == 0) {
                v->Constant /= divisor;
                divisor = 1;
            }
            Triplet* u = copy_triplet(t);
            (side == &t->Lower ? u->Lower : u->Upper) = one_value(v, divisor);
            // Later sides work on the new triplet; starting from the old one again would lose the
            // change to the lower bound when the upper one is replaced.
            piece->Dims[dim] = t = u;
            changed = true;
        }
    }
    return changed;
}

// Handles exactly two pieces of one dimension, each a single point. It removes one when the other
// already holds its point or can be widened to hold it. True means that a piece was taken off the
// list.
bool TR_Merge_Guarded_Pair(Triplet_Region** list)
{
    Triplet_Region* p = *list;
    if (is_sentinel(p) || p->Next == TR_EMPTY || p->Next->Next != TR_EMPTY)
        return false;
    Triplet_Region* q = p->Next;
    auto point = [](const Triplet_Region* x) -> const Triplet* {
        if (x->Ndims != 1 || x->Dims[0] == Triplet_None)
            return nullptr;
        const Triplet* t = x->Dims[0];
        return single(t->Lower) && single(t->Upper) && TR_Bound_Equal(t->Lower, t->Upper) ? t : nullptr;
    };
    auto single_guard = [](const Region_Cond* g) { return g == COND_TRUE || (is_cond_list(g) && !g->Next); };
    const Triplet *tp = point(p), *tq = point(q);
    if (!tp || !tq || !TR_Forms_Equal(tp->Step, tq->Step) || !single_guard(p->Cond) || !single_guard(q->Cond))
        return false;
    /* the guarded point goes only when it is the other point wherever its
     * guard holds; otherwise both stay, which is the union as it is */
    auto equal_under = [](const Region_Cond* g, Loop_Bound_Exp* a, Loop_Bound_Exp* b) {
        if (g->Approximate || !all_single_sides(g))
            return false;
        // Two points are equal under a guard when neither may be the smaller: the guard is tested
        // together with b < a and then with a < b, and both have to be unsolvable.
        for (int32_t side = 0; side < 2; ++side) {
            Region_Cond* list = copy_one(g);
            Region_Cond* apart = side ? new_cond(a, COND_LT, b, 0) : new_cond(b, COND_LT, a, 0);
            list->Next = apart;
            apart->Prev = list;
            if (TR_Check_Conditions(list) != COND_FALSE)
                return false;
        }
        return true;
    };
    auto same_point_under = [&](const Region_Cond* g, const Triplet* a, const Triplet* b) {
        return equal_under(g, a->Upper, b->Upper);
    };
    auto remove = [list](Triplet_Region* x) {
        unlink(list, x);
        if (is_sentinel(*list))
            *list = TR_EMPTY;
        return true;
    };
    // For the pieces n without a guard and 5 under n = 5, the second goes, since its point is n
    // itself wherever its guard holds.
    if (p->Cond == COND_TRUE || q->Cond == COND_TRUE) {
        if (p->Cond == q->Cond)
            return false;
        const bool p_free = p->Cond == COND_TRUE;
        Triplet_Region* kept = p_free ? p : q;
        Triplet_Region* guarded = p_free ? q : p;
        const ENF* kv = first(kept->Dims[0]->Upper).Enf;
        const ENF* gv = first(guarded->Dims[0]->Upper).Enf;
        if (kv->Constant != 0 || has_linear(kv) || has_linear(gv) || TR_Has_Invariant_Terms(gv))
            return false;
        if (!same_point_under(guarded->Cond, kept->Dims[0], guarded->Dims[0]))
            return false;
        return remove(guarded);
    }
    // Takes one equality and one guard of another kind. The point 5 under n = 5 beside the point n
    // under n < 5 ends as the point n under n - 1 < 5, that is n <= 5.
    const bool p_eq = p->Cond->Kind == COND_EQ, q_eq = q->Cond->Kind == COND_EQ;
    if (p_eq == q_eq)
        return false;
    Triplet_Region* eq = p_eq ? p : q;
    Triplet_Region* other = p_eq ? q : p;
    const Region_Cond* o = other->Cond;
    if (o->Approximate || eq->Cond->Approximate || !all_single_sides(o) || !all_single_sides(eq->Cond))
        return false;
    /* x < y read as x - 1 < y, that is x <= y: the other guard widened by
     * the equality's case */
    Region_Cond* n = copy_one(o);
    if (n->Kind == COND_LT) {
        const Loop_Bound_Entry& l = first(n->Lhs);
        n->Lhs = one_value(plus_constant(l.Enf, -l.Divisor), l.Divisor);
    }
    /* the equality's case must lie in the widened guard: the equality
     * with the widened guard failing has no solution */
    Region_Cond* widened = copy_one(n);
    Region_Cond* outside = Cond_Not(n);
    // The test below uses the failing case as one condition, so its negation has to be a single
    // condition too.
    if (!is_cond_list(outside) || outside->Next)
        return false;
    Region_Cond* e = copy_one(eq->Cond);
    e->Next = outside;
    outside->Prev = e;
    if (TR_Check_Conditions(e) != COND_FALSE)
        return false;
    /* and what the widening adds, x = y, must be the equality's case, or
     * the other piece would hold its point where neither piece was */
    if (o->Kind == COND_LT && !equal_under(new_cond(o->Lhs, COND_EQ, o->Rhs, 0), eq->Cond->Lhs, eq->Cond->Rhs))
        return false;
    /* the equality's case lies in the widened guard; the point of that
     * case must be the other point there, and the other piece then holds
     * it under the widened guard */
    if (!same_point_under(eq->Cond, other->Dims[0], eq->Dims[0]))
        return false;
    other->Cond = widened;
    return remove(eq);
}

// Cleans the list in place: pieces shown empty go, guards are simplified, and equalities of a
// guard are put into the bounds. It can leave TR_EMPTY in *r, so callers read the region again
// afterwards.
void TR_Normalize_Region(Triplet_Region** r)
{
    if (is_sentinel(*r))
        return;
    for (Triplet_Region* p = *r; p != TR_EMPTY;) {
        Triplet_Region* next = p->Next;
        bool remove = p->Cond == COND_FALSE;
        // The emptiness test compares lower with upper and needs single entries on both; a piece
        // with MAX or MIN bounds or guards is left as it is here.
        bool simple = all_single_sides(p->Cond);
        for (int32_t d = 0; d < p->Ndims && simple; ++d)
            simple = p->Dims[d] == Triplet_None || (single(p->Dims[d]->Lower) && single(p->Dims[d]->Upper));
        // A piece is a product, so one empty dimension makes all of it empty. Pieces that carry a
        // single dimension, with Triplet_None in the others, must therefore not be passed in.
        for (int32_t d = 0; d < p->Ndims; ++d)
            if (p->Dims[d] == Triplet_None)
                remove = true;
        if (!remove && simple) {
            Region_Cond* undecided = nullptr;
            for (int32_t d = 0; d < p->Ndims && !remove; ++d) {
                // A range such as 5:3 is shown empty and its piece goes. A range such as 1:n stays
                // open, and 1 <= n is then added to a guard that already has conditions, so that
                // the solver sees both. A piece without a guard keeps none.
                Region_Cond* c = Cond_Evaluate(new_cond(p->Dims[d]->Lower, COND_LE, p->Dims[d]->Upper, 0));
                if (c == COND_FALSE)
                    remove = true;
                else if (c != COND_TRUE && is_cond_list(p->Cond))
                    Cond_Append(&undecided, c);
            }
            if (!remove && is_cond_list(p->Cond)) {
                Region_Cond* list = Copy_Cond_List(p->Cond);
                Cond_Append(&list, undecided);
                list = TR_Check_Conditions(list);
                if (list == COND_FALSE)
                    remove = true;
                else
                    p->Cond = list;
            }
        }
        if (remove) {
            unlink(r, p);
            if (is_sentinel(*r)) {
                *r = TR_EMPTY;
                return;
            }
        }
        p = next;
    }
    bool substituted = false;
    // Done after the first walk, so that bounds are rewritten only in the pieces that are left.
    for (Triplet_Region* p = *r; p != TR_EMPTY; p = p->Next)
        for (const Region_Cond* c = p->Cond; is_cond_list(c); c = c->Next)
            substituted |= TR_Substitute_Equality(p, c);
    if (!substituted)
        return;
    /* pieces rewritten may now join: the region is built again */
    Triplet_Region* rest = (*r)->Next;
    // The head is cut off as a region of one piece and the rest are joined to it one by one. Each
    // is detached first, or TR_Union would take the pieces behind it as well.
    Triplet_Region* w = *r;
    w->Next = w->Prev = TR_EMPTY;
    if (rest != TR_EMPTY)
        rest->Prev = TR_EMPTY;
    for (Triplet_Region* p = rest; p != TR_EMPTY && w != TR_UNKNOWN;) {
        Triplet_Region* next = p->Next;
        p->Next = p->Prev = TR_EMPTY;
        w = TR_Union(w, p);
        p = next;
    }
    *r = w;
}

/* --- union ------------------------------------------------------------------------------ */
namespace {
// Null counts as true. Conditions are compared position by position, so guards listed in different
// orders are not recognised as equal.
bool guards_equal(const Region_Cond* a, const Region_Cond* b)
{
    if (!is_cond_list(a) || !is_cond_list(b))
        return (a ? a : COND_TRUE) == (b ? b : COND_TRUE);
    if (count_conds(a) != count_conds(b))
        return false;
    for (; a; a = a->Next, b = b->Next)
        if (!Cond_Equal(a, b))
            return false;
    return true;
}

bool triplets_equal(const Triplet* x, const Triplet* y)
{
    if (x == Triplet_None || y == Triplet_None)
        return x == y;
    return TR_Bound_Equal(x->Upper, y->Upper) && TR_Bound_Equal(x->Lower, y->Lower) && TR_Forms_Equal(x->Step, y->Step);
}

/* A bound plus one. */
Loop_Bound_Exp* plus_one(const Loop_Bound_Exp* b)
{
    if (b == Loop_Bound_Exp_Unknown)
        return Loop_Bound_Exp_Unknown;
    // One is added to the value of the bound, which means adding the divisor to the numerator: n /
    // 2 + 1 is (n + 2) / 2. The first entry alone is used, so the bound has to be single.
    return one_value(plus_constant(first(b).Enf, first(b).Divisor), first(b).Divisor);
}

bool lower_bounds_aligned(const Triplet* a, const Triplet* b)
{
    // The question makes sense for one common step only, so callers bring both triplets to equal
    // steps first.
    if (!TR_Forms_Equal(a->Step, b->Step))
        fail(__LINE__, "下限の差を求めるリージョンのステップ値が異なる");
    if (!single(a->Lower) || !single(b->Lower))
        return false;
    ENF* d = ENF_Add_Multiple(-first(b->Lower).Divisor, first(a->Lower).Enf,
                              scaled(first(b->Lower).Enf, first(a->Lower).Divisor));
    if (d == ENF_Unknown)
        return false;
    // Lower bounds a whole number of steps apart put both triplets on one lattice: 1 and 7 with
    // step 3 differ by 6. A difference of zero needs no look at the step.
    if (!has_linear(d) && !TR_Has_Invariant_Terms(d) && d->Constant == 0)
        return true;
    return TR_Is_Multiple_Of(d, a->Step);
}

/* Whether the lattices of two triplets of equal steps meet: 1 they are one
 * lattice, 0 they surely are not (constant offset off the constant step),
 * -1 it cannot be told. */
int32_t lattices_meet(const Triplet* a, const Triplet* b)
{
    if (is_one(a->Step) || TR_Bound_Equal(a->Lower, b->Lower) || lower_bounds_aligned(a, b))
        return 1;
    if (!single(a->Lower) || !single(b->Lower) || !constant_step(a->Step))
        return -1;
    ENF* d = ENF_Add_Multiple(-first(b->Lower).Divisor, first(a->Lower).Enf,
                              scaled(first(b->Lower).Enf, first(a->Lower).Divisor));
    if (d == ENF_Unknown || has_linear(d) || TR_Has_Invariant_Terms(d) || first(a->Lower).Divisor != 1 ||
        first(b->Lower).Divisor != 1)
        return -1;
    // The lower bounds 1 and 2 with step 2 are off by 1, so the odd and the even indices share
    // nothing; 1 and 5 are on the same lattice.
    return d->Constant % a->Step->Constant == 0 ? 1 : 0;
}

/* Whether every index of the coarser triplet x lies on the lattice of the
 * finer y, whose step divides x's: y of unit step, or x's lower bound a
 * constant number of y's steps from y's. */
bool on_finer_lattice(const Triplet* x, const Triplet* y)
{
    if (is_one(y->Step))
        return true;
    if (!single(x->Lower) || !single(y->Lower) || !constant_step(y->Step) || first(x->Lower).Divisor != 1 ||
        first(y->Lower).Divisor != 1)
        return false;
    // For x = 3:11:4 and y = 1:11:2 the offset is 1 - 3 = -2, a multiple of 2, so each index of x
    // is one that y can reach. The sign of the offset does not matter for a remainder of zero.
    ENF* d = ENF_Add_Multiple(-1, first(x->Lower).Enf, first(y->Lower).Enf);
    return d != ENF_Unknown && !has_linear(d) && !TR_Has_Invariant_Terms(d) && d->Constant % y->Step->Constant == 0;
}

// Neighbouring ranges count as touching: for 1:4 and 5:9 the upper end 4 plus one reaches 5. Equal
// lower or equal upper bounds are accepted without comparing the other ends.
bool ranges_touch(const Triplet* a, const Triplet* b)
{
    return (TR_Bound_GE(plus_one(b->Upper), a->Lower) && TR_Bound_GE(plus_one(a->Upper), b->Lower)) ||
           TR_Bound_Equal(a->Lower, b->Lower) || TR_Bound_Equal(a->Upper, b->Upper);
}

/* Which of the two pieces contains the other: 1 a, 2 b, 0 neither. */
int32_t containing(const Triplet_Region* a, const Triplet_Region* b)
{
    // Each dimension votes and the votes must not conflict. [1:10, 1:5] holds [2:3, 1:5], but
    // [1:10, 2:3] and [2:3, 1:10] each win one dimension, so neither holds the other.
    bool a_has_b = false, b_has_a = false, equal = false;
    for (int32_t d = 0; d < a->Ndims; ++d) {
        const Triplet* x = a->Dims[d];
        const Triplet* y = b->Dims[d];
        if (x == Triplet_None || y == Triplet_None)
            return 0;
        const bool steps_equal = TR_Forms_Equal(x->Step, y->Step);
        if (TR_Bound_Equal(x->Upper, y->Upper) && TR_Bound_Equal(x->Lower, y->Lower)) {
            if (steps_equal)
                equal = true;
            else if (TR_Is_Multiple_Of(x->Step, y->Step))
                b_has_a = true;
            else if (TR_Is_Multiple_Of(y->Step, x->Step))
                a_has_b = true;
            else
                return 0;
        } else if (TR_Bound_GE(x->Upper, y->Upper) && TR_Bound_GE(y->Lower, x->Lower)) {
            // With unequal steps a wider range is accepted as the container only if it has unit
            // step, for then no index of the other can fall between its own.
            if (steps_equal ? (is_one(x->Step) || lower_bounds_aligned(x, y))
                            : (constant_step(x->Step) && constant_step(y->Step) && TR_Is_Multiple_Of(y->Step, x->Step) &&
                               is_one(x->Step)))
                a_has_b = true;
            else
                return 0;
        } else if (TR_Bound_GE(y->Upper, x->Upper) && TR_Bound_GE(x->Lower, y->Lower)) {
            if (steps_equal ? (is_one(y->Step) || lower_bounds_aligned(x, y))
                            : (constant_step(x->Step) && constant_step(y->Step) && TR_Is_Multiple_Of(x->Step, y->Step) &&
                               is_one(y->Step)))
                b_has_a = true;
            else
                return 0;
        } else
            return 0;
    }
    if (a_has_b && !b_has_a)
        return 1;
    if (b_has_a && !a_has_b)
        return 2;
    // Pieces equal in all dimensions hold each other; the first is named.
    if (equal && !a_has_b && !b_has_a)
        return 1;
    return 0;
}

/* One piece holding exactly the two, or TR_EMPTY. */
Triplet_Region* element_union(const Triplet_Region* a, const Triplet_Region* b)
{
    // A joined piece has one guard, so different guards rule it out.
    if (a->Ndims != b->Ndims || !guards_equal(a->Cond, b->Cond))
        return TR_EMPTY;
    int32_t differing = -1, count = 0;
    for (int32_t d = 0; d < a->Ndims; ++d)
        if (!triplets_equal(a->Dims[d], b->Dims[d])) {
            differing = d;
            ++count;
        }
    if (count == 0)
        return TR_Copy_Element(a);
    // Two boxes that differ in more than one dimension form no box together, unless one holds the
    // other.
    if (count > 1) {
        const int32_t c = containing(a, b);
        return c == 1 ? TR_Copy_Element(a) : c == 2 ? TR_Copy_Element(b) : TR_EMPTY;
    }
    const Triplet* x = a->Dims[differing];
    const Triplet* y = b->Dims[differing];
    if (x == Triplet_None || y == Triplet_None)
        return TR_EMPTY;
    if (!single(x->Lower) || !single(x->Upper) || !single(y->Lower) || !single(y->Upper))
        return TR_EMPTY;
    Triplet_Region* r = TR_Copy_Element(a);
    if (TR_Forms_Equal(x->Step, y->Step)) {
        const bool unit = is_one(x->Step);
        /* one range continuing the other: only when neither can be empty
         * beyond it, else the joined range would lose the other's indices */
        if (unit && TR_Bound_Equal(x->Lower, plus_one(y->Upper)) && TR_Bound_GE(x->Lower, y->Lower) &&
            TR_Bound_GE(x->Upper, y->Upper)) {
            r->Dims[differing] = new_triplet(y->Lower, x->Upper, x->Step, x->Loop);
            return r;
        }
        if (unit && TR_Bound_Equal(y->Lower, plus_one(x->Upper)) && TR_Bound_GE(y->Lower, x->Lower) &&
            TR_Bound_GE(y->Upper, x->Upper)) {
            r->Dims[differing] = new_triplet(x->Lower, y->Upper, x->Step, x->Loop);
            return r;
        }
        if (ranges_touch(x, y) && (unit || TR_Bound_Equal(x->Lower, y->Lower) || lower_bounds_aligned(x, y))) {
            /* the hull of overlapping ranges: only when it is one piece */
            if (containing(a, b) == 1)
                return r;
            if (containing(a, b) == 2)
                return TR_Copy_Element(b);
            Loop_Bound_Exp* lo = TR_Bound_Min(x->Lower, y->Lower);
            Loop_Bound_Exp* hi = TR_Bound_Max(x->Upper, y->Upper);
            // Bounds that cannot be ordered come back as lists; the two pieces then stay apart,
            // which is correct as a union.
            if (!single(lo) || !single(hi))
                return TR_EMPTY;
            r->Dims[differing] = new_triplet(lo, hi, x->Step, x->Loop);
            return r;
        }
        return TR_EMPTY;
    }
    // Different steps have no common hull as one triplet, so containment is the one way left.
    const int32_t c = containing(a, b);
    return c == 1 ? r : c == 2 ? TR_Copy_Element(b) : TR_EMPTY;
}
} // namespace

// Works on copies, so neither operand is changed and the result may be altered freely. Unknown on
// either side makes the result unknown.
Triplet_Region* TR_Union(const Triplet_Region* a, const Triplet_Region* b)
{
    if (a == TR_UNKNOWN || b == TR_UNKNOWN)
        return TR_UNKNOWN;
    if (is_sentinel(a))
        return TR_Copy_Region(b);
    if (is_sentinel(b))
        return TR_Copy_Region(a);
    if (TR_Regions_Equal(a, b))
        return TR_Copy_Region(a);
    Triplet_Region* w = TR_Copy_Region(a);
    TR_Add_Elements(&w, TR_Copy_Region(b));
    // After a join the list has changed, so the search starts again. Two pieces go and one comes,
    // which bounds the number of rounds.
    for (bool merged = true; merged;) {
        merged = false;
        for (Triplet_Region* p = w; p != TR_EMPTY && !merged; p = p->Next)
            for (Triplet_Region* q = p->Next; q != TR_EMPTY && !merged; q = q->Next) {
                Triplet_Region* m = element_union(p, q);
                if (m == TR_EMPTY)
                    continue;
                unlink(&w, p);
                unlink(&w, q);
                if (is_sentinel(w))
                    w = TR_EMPTY;
                TR_Add_Elements(&w, m);
                merged = true;
            }
    }
    // The pair is joined before the clean-up, which may rewrite bounds by the equalities that this
    // step looks for.
    TR_Merge_Guarded_Pair(&w);
    TR_Normalize_Region(&w);
    return w;
}

/* --- intersection --------------------------------------------------------------------- */
namespace {
/* The residue classes of a triplet of constant step split by step t. */
Triplet_Region* split_by_residue(const Triplet* x, const ENF* t, int32_t ndims, int32_t d)
{
    // An empty answer means that the split could not be made, not that the triplet has no indices;
    // callers have to keep the two apart.
    if (!constant_step(x->Step) || !ENF_Is_Constant(t) || !single(x->Lower) || !single(x->Upper))
        return TR_EMPTY;
    const int32_t s = x->Step->Constant;
    // Splitting 1:10:1 by step 3 gives three classes, 1:10:3, 2:8:3 and 3:9:3, where exact_upper
    // has pulled the ends onto each class.
    const int32_t n = t->Constant / s;
    Triplet_Region* out = TR_EMPTY;
    Triplet_Region* tail = TR_EMPTY;
    for (int32_t k = 0; k < n; ++k) {
        Triplet_Region* p = TR_New_Element(ndims);
        // The pieces merely carry dimension d. Normalising them would throw them away as empty
        // because of the other dimensions.
        for (int32_t e = 0; e < ndims; ++e)
            p->Dims[e] = Triplet_None;
        const Loop_Bound_Entry& l = first(x->Lower);
        Triplet* c = new_triplet(one_value(ENF_Add_Multiple(l.Divisor * k, x->Step, l.Enf), l.Divisor),
                                 one_value(first(x->Upper).Enf, first(x->Upper).Divisor), Copy_ENF(t), x->Loop);
        exact_upper(c);
        p->Dims[d] = c;
        if (tail == TR_EMPTY)
            out = p;
        else {
            tail->Next = p;
            p->Prev = tail;
        }
        tail = p;
    }
    return out;
}

/* The meet of two triplets of equal steps; the guard it needs is added. */
Triplet* dimension_intersection(const Triplet* x, const Triplet* y, Region_Cond** guard)
{
    // Gives three different answers: a triplet, Triplet_None for no common index, and null when a
    // bound is a list. Both triplets have to lie on one lattice, which the callers check.
    if (triplets_equal(x, y))
        return copy_triplet(x);
    if (!single(x->Lower) || !single(y->Lower) || !single(x->Upper) || !single(y->Upper))
        return nullptr;
    Loop_Bound_Exp* lo = TR_Bound_Max(x->Lower, y->Lower);
    Loop_Bound_Exp* hi = TR_Bound_Min(x->Upper, y->Upper);
    // For 1:10 and 5:n, lo is 5 and hi is MIN of 10 and n. The condition lo <= hi stays open and
    // goes into the guard, since the meet is empty for a small n.
    Region_Cond* c = Cond_Evaluate(new_cond(lo, COND_LE, hi, 0));
    if (c == COND_FALSE)
        return Triplet_None;
    if (c != COND_TRUE)
        Cond_Append(guard, c);
    return new_triplet(lo, hi, x->Step, x->Loop ? x->Loop : y->Loop);
}

/* null when the meet cannot be told */
Triplet* strided_intersection(const Triplet* p, const Triplet* q, int32_t ndims, int32_t d, Region_Cond** guard)
{
    // p is the finer triplet and is split into classes of q's step, which are disjoint. The first
    // class on q's lattice holds the whole meet, so the search ends there; a class that cannot be
    // decided makes the answer null.
    Triplet_Region* classes = split_by_residue(p, q->Step, ndims, d);
    /* no classes: the steps are not constants that split, which is not
     * the same as no meet */
    if (classes == TR_EMPTY)
        return nullptr;
    for (Triplet_Region* c = classes; c != TR_EMPTY; c = c->Next)
        switch (lattices_meet(c->Dims[d], q)) {
        case 1: return dimension_intersection(c->Dims[d], q, guard);
        case -1: return nullptr;
        default: break;
        }
    return Triplet_None;
}

Triplet_Region* element_intersection(const Triplet_Region* a, const Triplet_Region* b)
{
    if (a->Ndims != b->Ndims)
        return TR_UNKNOWN;
    Triplet_Region* r = TR_New_Element(a->Ndims);
    // One guard is collected over all dimensions, because the meet is empty as soon as one of them
    // is.
    Region_Cond* guard = nullptr;
    for (int32_t d = 0; d < a->Ndims; ++d) {
        const Triplet* x = a->Dims[d];
        const Triplet* y = b->Dims[d];
        if (x == Triplet_None || y == Triplet_None)
            return TR_EMPTY;
        Triplet* t = nullptr;
        if (TR_Forms_Equal(x->Step, y->Step)) {
            /* lattices that cannot be shown apart may meet */
            const int32_t meet = lattices_meet(x, y);
            if (meet < 0)
                return TR_UNKNOWN;
            if (!meet)
                return TR_EMPTY;
            t = dimension_intersection(x, y, &guard);
        } else if (TR_Is_Multiple_Of(x->Step, y->Step)) {
            /* the coarser whole only when its indices are on the finer's
             * lattice, not from its bounds alone */
            t = TR_Bound_GE(x->Lower, y->Lower) && TR_Bound_GE(y->Upper, x->Upper) && on_finer_lattice(x, y)
                    ? copy_triplet(x)
                    : strided_intersection(y, x, a->Ndims, d, &guard);
        } else if (TR_Is_Multiple_Of(y->Step, x->Step)) {
            t = TR_Bound_GE(y->Lower, x->Lower) && TR_Bound_GE(x->Upper, y->Upper) && on_finer_lattice(y, x)
                    ? copy_triplet(y)
                    : strided_intersection(x, y, a->Ndims, d, &guard);
        } else
            return TR_UNKNOWN;
        // Null, a meet that cannot be told, has to become unknown here; treating it as empty would
        // lose elements.
        if (!t)
            return TR_UNKNOWN;
        if (t == Triplet_None)
            return TR_EMPTY;
        r->Dims[d] = t;
    }
    if (guard)
        r->Cond = guard;
    // The meet may have brought in MAX or MIN bounds, so one pair of pieces can give several.
    return TR_Expand_Max_Min(r);
}
} // namespace

// Meets each piece of a with each of b and joins the results. A single pair that cannot be decided
// makes the whole answer unknown, for the other pairs cannot make up for it.
Triplet_Region* TR_Intersection(const Triplet_Region* a, const Triplet_Region* b)
{
    if (a == TR_UNKNOWN || b == TR_UNKNOWN)
        return TR_UNKNOWN;
    if (is_sentinel(a) || is_sentinel(b))
        return TR_EMPTY;
    Triplet_Region* result = TR_EMPTY;
    for (const Triplet_Region* x = a; x != TR_EMPTY; x = x->Next)
        for (const Triplet_Region* y = b; y != TR_EMPTY; y = y->Next) {
            // Guards that exclude each other settle the pair before any bounds are compared.
            Region_Cond* g = Cond_And(x->Cond, y->Cond);
            if (g == COND_FALSE)
                continue;
            Triplet_Region* m = element_intersection(x, y);
            if (m == TR_UNKNOWN)
                return TR_UNKNOWN;
            TR_Region_And_Cond(&m, g);
            if (!is_sentinel(m))
                result = TR_Union(result, m);
            if (result == TR_UNKNOWN)
                return TR_UNKNOWN;
        }
    TR_Normalize_Region(&result);
    return result;
}

/* --- writes of every earlier iteration ------------------------------------------------------ */
namespace {
// An unknown bound counts as using the index, so its dimension goes through the order test and is
// not taken as fixed over the iterations.
bool uses_index(const Loop_Bound_Exp* b, int32_t depth)
{
    if (b == Loop_Bound_Exp_Unknown)
        return true;
    for (int32_t k = 0; k < b->Count; ++k)
        if (b->Entry[k].Enf == ENF_Unknown || ENF_Coeff_Of_Loop_Var(b->Entry[k].Enf, depth) != 0)
            return true;
    return false;
}

/* The bound b moved back by one iteration of step s and then by one more
 * element towards the far side (sign +1 above, -1 below). */
Loop_Bound_Exp* beyond_previous(const Loop_Bound_Exp* b, int32_t depth, int32_t step, int32_t sign)
{
    const Loop_Bound_Entry& e = first(b);
    // For an upper bound i with step 1 and divisor 1, the shift is 1 and k is 1 - 1 = 0: the
    // previous iteration ended at i - 1 and the first element beyond it is i.
    const int64_t shift = (int64_t)ENF_Coeff_Of_Loop_Var(e.Enf, depth) * step * e.Divisor;
    const int64_t k = sign * (int64_t)e.Divisor - shift;
    // A shift that does not fit 32 bits gives null, which the caller takes as no proof.
    if (k < INT32_MIN || k > INT32_MAX)
        return nullptr;
    ENF* x = ENF_Add_Multiple(1, Create_ENF_Constant((int32_t)k), e.Enf);
    return x == ENF_Unknown ? nullptr : one_value(x, e.Divisor);
}

/* True when every element the triplet t holds in some earlier iteration
 * lies on one side of u. */
bool apart_by_order(const Triplet* t, const Triplet* u, int32_t depth, int32_t step)
{
    // A step of zero tells nothing about which values came earlier.
    if (!step)
        return false;
    if (single(t->Upper) && single(u->Lower)) {
        // When the upper bound does not fall from one iteration to the next, the previous
        // iteration reached furthest, and comparing with it covers the earlier ones too. Otherwise
        // no claim is made on this side.
        const int64_t c = (int64_t)ENF_Coeff_Of_Loop_Var(first(t->Upper).Enf, depth) * step;
        Loop_Bound_Exp* above = c >= 0 ? beyond_previous(t->Upper, depth, step, 1) : nullptr;
        if (above && TR_Bound_GE(u->Lower, above))
            return true;
    }
    if (single(t->Lower) && single(u->Upper)) {
        // The mirror case: a lower bound that does not rise was lowest in the previous iteration,
        // so elements of u at or below the one beneath it are apart from all earlier ones.
        const int64_t c = (int64_t)ENF_Coeff_Of_Loop_Var(first(t->Lower).Enf, depth) * step;
        Loop_Bound_Exp* below = c <= 0 ? beyond_previous(t->Lower, depth, step, -1) : nullptr;
        if (below && TR_Bound_GE(below, u->Upper))
            return true;
    }
    return false;
}
} // namespace

// False is a proof that no earlier iteration wrote an exposed element; true also covers what could
// not be decided. Writes of a(i) and a read of a(i) with step 1 are apart, since earlier writes
// end at i - 1.
bool TR_Earlier_Writes_Meet(const Triplet_Region* mod, const Triplet_Region* exposed, int32_t depth, int32_t step)
{
    if (mod == TR_UNKNOWN || exposed == TR_UNKNOWN)
        return true;
    if (is_sentinel(mod) || is_sentinel(exposed))
        return false;
    for (const Triplet_Region* x = mod; x != TR_EMPTY; x = x->Next)
        for (const Triplet_Region* y = exposed; y != TR_EMPTY; y = y->Next) {
            if (x->Ndims != y->Ndims)
                return true;
            /* the dimensions over the index meet unless ordered apart; the
             * others are intersected as they are */
            Triplet_Region* rest = TR_Copy_Element(x);
            bool apart = false;
            for (int32_t d = 0; d < x->Ndims && !apart; ++d) {
                const Triplet* t = x->Dims[d];
                const Triplet* u = y->Dims[d];
                if (t == Triplet_None || u == Triplet_None)
                    apart = true;
                else if (uses_index(t->Lower, depth) || uses_index(t->Upper, depth)) {
                    apart = apart_by_order(t, u, depth, step);
                    // The dimension has been dealt with by order, so it is set to the reader's own
                    // triplet and cannot make the intersection below empty.
                    rest->Dims[d] = copy_triplet(u);
                }
            }
            if (apart)
                continue;
            // The unknown region differs from TR_EMPTY as well, so an undecided meet counts as a
            // meet.
            if (TR_Intersection(rest, TR_Copy_Element(y)) != TR_EMPTY)
                return true;
        }
    return false;
}

/* --- difference -------------------------------------------------------------------------- */
namespace {
/* rhs - lhs of a condition, its first entries, or null when not one form */
ENF* cond_difference(const Region_Cond* c)
{
    if (!single(c->Lhs) || !single(c->Rhs) || first(c->Lhs).Divisor != first(c->Rhs).Divisor)
        return nullptr;
    ENF* d = ENF_Add_Multiple(-1, first(c->Lhs).Enf, first(c->Rhs).Enf);
    return d == ENF_Unknown ? nullptr : d;
}
} // namespace

// Says whether b may be subtracted from a as far as their approximate conditions go. TR_Difference
// keeps a piece whole when the answer is false.
bool Approximations_Match(const Triplet_Region* a, const Triplet_Region* b)
{
    std::vector<const Region_Cond*> x, y;
    for (const Region_Cond* c = is_cond_list(a->Cond) ? a->Cond : nullptr; c; c = c->Next)
        if (c->Approximate)
            x.push_back(c);
    for (const Region_Cond* c = is_cond_list(b->Cond) ? b->Cond : nullptr; c; c = c->Next)
        if (c->Approximate)
            y.push_back(c);
    /* A bound inequality over the dimension variables may hold where no
     * element is touched: taken away, it would take elements never written
     * and a read that is really exposed would look covered.  A coupling
     * equality says exactly which elements of the rectangle are touched,
     * and the difference keeps the rest (where the equality fails). */
    for (const Region_Cond* c : y)
        if (c->Approximate == COND_APPROX_BOUND)
            return false;
    if (x.empty() || y.empty())
        return true;
    // Each coupling of a needs an equal one in b, so unequal numbers settle it.
    if (x.size() != y.size())
        return false;
    for (const Region_Cond* c : x) {
        ENF* dc = cond_difference(c);
        bool found = false;
        for (const Region_Cond* e : y) {
            if (e->Kind != c->Kind || !dc)
                continue;
            ENF* de = cond_difference(e);
            // An equality is the same with its sides exchanged, so the negated difference is
            // accepted too: j - i = 0 matches i - j = 0. An inequality would change its meaning.
            if (de && (TR_Forms_Equal(dc, de) ||
                       (c->Kind == COND_EQ && TR_Forms_Equal(dc, ENF_Add_Multiple(-1, de, ENF_Zero)))))
                found = true;
        }
        if (!found)
            return false;
    }
    return true;
}

namespace {
// The other dimensions are placeholders. The caller fills them in or takes over the triplet of
// dimension d, and the piece must not be normalised before that.
Triplet_Region* one_dim_piece(int32_t ndims, int32_t d, Triplet* t, Region_Cond* g)
{
    Triplet_Region* p = TR_New_Element(ndims);
    for (int32_t e = 0; e < ndims; ++e)
        p->Dims[e] = Triplet_None;
    p->Dims[d] = t;
    p->Cond = g ? g : COND_TRUE;
    return p;
}

/* Whether the upper bound of a triplet is one of its indices, so that one
 * step past it is the next index of its lattice. */
bool upper_on_lattice(const Triplet* t)
{
    if (is_one(t->Step))
        return true;
    if (!single(t->Lower) || !single(t->Upper) || !constant_step(t->Step) ||
        first(t->Lower).Divisor != first(t->Upper).Divisor)
        return false;
    ENF* d = ENF_Add_Multiple(-1, first(t->Lower).Enf, first(t->Upper).Enf);
    return d != ENF_Unknown && !has_linear(d) && !TR_Has_Invariant_Terms(d) && first(t->Upper).Divisor == 1 &&
           d->Constant % t->Step->Constant == 0;
}

/* A's indices in dimension d outside B's, equal steps: pieces holding only
 * dimension d. */
Triplet_Region* dimension_difference(const Triplet* x, const Triplet* y, int32_t ndims, int32_t d)
{
    // Expects bounds that have been split already; a list on either triplet makes the answer
    // unknown.
    if (!single(x->Lower) || !single(x->Upper) || !single(y->Lower) || !single(y->Upper))
        return TR_UNKNOWN;
    /* what lies above B starts one step past B's last index: an upper
     * bound off B's lattice is brought onto it, and one that cannot be
     * keeps A whole */
    Triplet* exact = copy_triplet(y);
    exact_upper(exact);
    if (!upper_on_lattice(exact))
        return one_dim_piece(ndims, d, copy_triplet(x), COND_TRUE);
    y = exact;
    Triplet_Region* out = TR_EMPTY;
    /* below the other's range */
    Loop_Bound_Exp* hi = TR_Bound_Max(x->Lower, y->Lower);
    Region_Cond* below = Cond_Evaluate(new_cond(x->Lower, COND_LT, hi, 0));
    if (below != COND_FALSE) {
        Triplet_Region* p = one_dim_piece(ndims, d, new_triplet(x->Lower, hi, x->Step, x->Loop),
                                          below == COND_TRUE ? COND_TRUE : below);
        p = TR_Expand_Max_Min(p);
        for (Triplet_Region* q = p; !is_sentinel(q); q = q->Next) {
            Triplet* t = q->Dims[d];
            t->Upper = TR_Shift_Bound(t->Upper, t->Step, -1);
            /* never past the piece's own upper end */
            if (single(t->Upper) && single(x->Upper) && TR_Bound_GE(t->Upper, x->Upper))
                t->Upper = x->Upper;
            exact_upper(t);
        }
        TR_Add_Elements(&out, p);
    }
    // In the first example the smaller upper bound is 6, and one step up it starts the part 7:10.
    // When y reaches at least as far as x, the condition is false and no part is made.
    Loop_Bound_Exp* lo = TR_Bound_Min(x->Upper, y->Upper);
    Region_Cond* above = Cond_Evaluate(new_cond(lo, COND_LT, x->Upper, 0));
    if (above != COND_FALSE) {
        Triplet_Region* p = one_dim_piece(ndims, d, new_triplet(lo, x->Upper, x->Step, x->Loop),
                                          above == COND_TRUE ? COND_TRUE : above);
        p = TR_Expand_Max_Min(p);
        for (Triplet_Region* q = p; !is_sentinel(q); q = q->Next) {
            Triplet* t = q->Dims[d];
            t->Lower = TR_Shift_Bound(t->Lower, t->Step, +1);
            // With x = 8:10 and y = 1:5 the start would be 6, below x, and is raised to 8.
            if (single(t->Lower) && single(x->Lower) && TR_Bound_GE(x->Lower, t->Lower))
                t->Lower = x->Lower;
        }
        TR_Add_Elements(&out, p);
    }
    return out;
}

Triplet_Region* strided_difference(const Triplet* x, const Triplet* y, int32_t ndims, int32_t d)
{
    Triplet_Region* out = TR_EMPTY;
    bool took_part = false;
    // x is the coarser triplet: y is split into classes of x's step, and those on x's lattice are
    // subtracted. For x = 1:9:4 and y = 1:9:2 the class 1:9:4 removes all of x, while 3:7:4 plays
    // no part.
    if (TR_Is_Multiple_Of(x->Step, y->Step)) {
        for (Triplet_Region* c = split_by_residue(y, x->Step, ndims, d); c != TR_EMPTY; c = c->Next)
            if (lower_bounds_aligned(x, c->Dims[d])) {
                took_part = true;
                Triplet_Region* part = dimension_difference(x, c->Dims[d], ndims, d);
                if (part == TR_UNKNOWN)
                    return TR_UNKNOWN;
                TR_Add_Elements(&out, part);
            }
    } else if (TR_Is_Multiple_Of(y->Step, x->Step)) {
        // x is the finer triplet and is split instead. For x = 1:6:1 and y = 2:6:2, the class
        // 1:5:2 stays whole because y does not meet it, and 2:6:2 is removed.
        for (Triplet_Region* c = split_by_residue(x, y->Step, ndims, d); c != TR_EMPTY;) {
            Triplet_Region* next = c->Next;
            took_part = true;
            if (lower_bounds_aligned(c->Dims[d], y)) {
                Triplet_Region* part = dimension_difference(c->Dims[d], y, ndims, d);
                if (part == TR_UNKNOWN)
                    return TR_UNKNOWN;
                TR_Add_Elements(&out, part);
            } else
                TR_Add_Elements(&out, one_dim_piece(ndims, d, c->Dims[d], COND_TRUE));
            c = next;
        }
    }
    // No class could be compared, so nothing is subtracted: the difference may then hold too much,
    // not too little.
    if (!took_part)
        return one_dim_piece(ndims, d, copy_triplet(x), COND_TRUE);
    return out;
}

/* The parts of a outside b. */
Triplet_Region* element_difference(const Triplet_Region* a, const Triplet_Region* b)
{
    if (a->Ndims != b->Ndims)
        return TR_UNKNOWN;
    // Peels off one dimension at a time: for d, the dimensions before it are the meet of a and b,
    // d itself is outside b, and those after it are a's. [1:4, 1:4] without [2:3, 2:3] gives [1:1,
    // 1:4], [4:4, 1:4], [2:3, 1:1] and [2:3, 4:4].
    Triplet_Region* out = TR_EMPTY;
    for (int32_t d = 0; d < a->Ndims; ++d) {
        const Triplet* x = a->Dims[d];
        const Triplet* y = b->Dims[d];
        if (x == Triplet_None)
            return TR_EMPTY;
        // An empty dimension makes b empty as a whole, so all of a remains.
        if (y == Triplet_None)
            return TR_Copy_Element(a);
        Triplet_Region* parts;
        if (!TR_Forms_Equal(x->Step, y->Step))
            parts = strided_difference(x, y, a->Ndims, d);
        else if (is_one(x->Step) || TR_Bound_Equal(x->Lower, y->Lower) || lower_bounds_aligned(x, y))
            parts = dimension_difference(x, y, a->Ndims, d);
        else
            parts = one_dim_piece(a->Ndims, d, copy_triplet(x), COND_TRUE);
        if (parts == TR_UNKNOWN)
            return TR_UNKNOWN;
        for (Triplet_Region* px = parts; !is_sentinel(px); px = px->Next) {
            Triplet_Region* p = TR_New_Element(a->Ndims);
            /* the dimensions before d meet both pieces, those after are a's */
            bool empty = false;
            Region_Cond* guard = nullptr;
            for (int32_t e = 0; e < d && !empty; ++e) {
                // Where the meet cannot be formed, a's whole dimension is used. The pieces may
                // then overlap, but no element of the difference is lost.
                Triplet* m = TR_Forms_Equal(a->Dims[e]->Step, b->Dims[e]->Step)
                                 ? dimension_intersection(a->Dims[e], b->Dims[e], &guard)
                                 : copy_triplet(a->Dims[e]);
                if (!m)
                    m = copy_triplet(a->Dims[e]);
                if (m == Triplet_None)
                    empty = true;
                p->Dims[e] = m;
            }
            if (empty)
                continue;
            for (int32_t e = d + 1; e < a->Ndims; ++e)
                p->Dims[e] = copy_triplet(a->Dims[e]);
            p->Dims[d] = px->Dims[d];
            // Both the condition of the part in dimension d and those of the meets before it have
            // to hold, otherwise the piece would exist where one of its ranges is empty.
            Region_Cond* g = Cond_And(COND_TRUE, px->Cond);
            if (guard)
                g = Cond_And(g, guard);
            if (g == COND_FALSE)
                continue;
            p->Cond = g;
            p = TR_Expand_Max_Min(p);
            TR_Add_Elements(&out, p);
        }
    }
    return out;
}
} // namespace

// Keeps of each piece of a what lies outside all pieces of b, as the intersection of x without y
// over all y. An element is removed only when that is shown, so the result may be larger than the
// exact difference.
Triplet_Region* TR_Difference(const Triplet_Region* a, const Triplet_Region* b)
{
    if (is_sentinel(a))
        return const_cast<Triplet_Region*>(a ? a : TR_EMPTY);
    // An unknown b is treated like an empty one: nothing is known to be covered, so a stays whole.
    if (is_sentinel(b))
        return TR_Copy_Region(a);
    Triplet_Region* result = TR_EMPTY;
    for (const Triplet_Region* x = a; x != TR_EMPTY; x = x->Next) {
        // Null means that no piece of b has been looked at yet, which is different from TR_EMPTY,
        // where nothing of x is left.
        Triplet_Region* rest = nullptr;
        for (const Triplet_Region* y = b; y != TR_EMPTY; y = y->Next) {
            /* how the dimensions of the two move together is told apart
             * differently: nothing of x is taken away */
            if (!Approximations_Match(x, y)) {
                Triplet_Region* whole = TR_Copy_Element(x);
                rest = rest ? TR_Intersection(rest, whole) : whole;
                if (rest == TR_UNKNOWN)
                    return TR_UNKNOWN;
                continue;
            }
            Triplet_Region* part = TR_EMPTY;
            // Subtraction takes place only where both guards hold together; with guards that
            // exclude each other this part stays empty and the part outside y's guard gives back
            // x.
            Region_Cond* g = Cond_And(x->Cond, y->Cond);
            if (g != COND_FALSE) {
                part = element_difference(x, y);
                if (part == TR_UNKNOWN)
                    return TR_UNKNOWN;
                TR_Region_And_Cond(&part, g);
            }
            /* where the other piece does not exist */
            Triplet_Region* copy = TR_Copy_Element(x);
            // The copy starts without a guard so that the negation of y's guard is applied by
            // itself; x's own guard is added afterwards. For x = 1:10 and y = 1:10 under n < 5,
            // the first part is empty and this one gives 1:10 under 5 <= n.
            copy->Cond = COND_TRUE;
            Triplet_Region* outside = region_and_not_cond(copy, y->Cond);
            TR_Region_And_Cond(&outside, x->Cond);
            if (outside == TR_UNKNOWN)
                return TR_UNKNOWN;
            if (!is_sentinel(outside))
                part = TR_Union(part, outside);
            // An element survives only if it is outside each y, hence the intersection and not a
            // union.
            rest = rest ? TR_Intersection(rest, part) : part;
            if (rest == TR_UNKNOWN)
                return TR_UNKNOWN;
        }
        result = TR_Union(result, rest ? rest : TR_Copy_Element(x));
        if (result == TR_UNKNOWN)
            return TR_UNKNOWN;
    }
    TR_Normalize_Region(&result);
    return result;
}

/* --- printing ------------------------------------------------------------------------------ */
namespace {
void print_bound(FILE* f, const Loop_Bound_Exp* b)
{
    if (b == Loop_Bound_Exp_Unknown || !b)
        std::fputs("不定", f);
    else
        Print_Loop_Bound_Exp(f, b);
}
} // namespace

void TR_Print_Region_To_File(FILE* f, const Triplet_Region* r)
{
    // Null prints like the empty region. The two sentinels are handled first because they have no
    // dimensions to walk through.
    if (r == TR_EMPTY || !r) {
        std::fputs("(φ)\n", f);
        return;
    }
    if (r == TR_UNKNOWN) {
        std::fputs("(不明)\n", f);
        return;
    }
    for (const Triplet_Region* p = r; p != TR_EMPTY; p = p->Next) {
        std::fputs("( ", f);
        if (p->Cond == COND_TRUE)
            std::fputs("TRUE", f);
        else if (p->Cond == COND_FALSE)
            std::fputs("FALSE", f);
        else
            for (const Region_Cond* c = p->Cond; c; c = c->Next) {
                print_bound(f, c->Lhs);
                // The table is indexed by the kind, so its order has to follow the COND_ codes
                // from COND_EQ to COND_LE. A kind outside that span prints no operator.
                static const char* const ops[] = { "", "", "=", "!=", "<", "<=" };
                std::fputs(c->Kind >= COND_EQ && c->Kind <= COND_LE ? ops[c->Kind] : "", f);
                print_bound(f, c->Rhs);
                if (c->Next)
                    std::fputs(", ", f);
            }
        std::fputs("::", f);
        for (int32_t d = 0; d < p->Ndims; ++d) {
            if (d)
                std::fputs(", ", f);
            const Triplet* t = p->Dims[d];
            if (t == Triplet_None) {
                std::fputs("φ", f);
                continue;
            }
            print_bound(f, t->Lower);
            std::fputs(" : ", f);
            print_bound(f, t->Upper);
            // A unit step is left out, so a range with two parts in the dump has step 1.
            if (!is_one(t->Step)) {
                std::fputs(" : ", f);
                Print_ENF_To_File(f, t->Step);
            }
        }
        std::fputs(" )", f);
    }
}

// Without an open dump stream the text goes to standard output, so this can be called at any time,
// for instance from a debugger.
void TR_Print_Region(const Triplet_Region* r) { TR_Print_Region_To_File(AFLOW_Dump_Stream ? AFLOW_Dump_Stream : stdout, r); }
