/*
 * Loop bounds of the array data-flow analysis: a bound is the largest or the
 * smallest of a few linear forms, each divided by a positive divisor, or a
 * single such entry.  This file keeps the loop records on their loops, the
 * algebra of bounds, the adjustment of a bound to the loop's termination
 * condition and the description of a loop in its normalised form (index
 * from 0 with step 1).
 */
#include <cstdlib>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BackMain/logical_error.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/aflow_loop_bound";
[[noreturn]] void fail(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }

// Writes value only on success, so a caller's initial value survives when the form is not a
// constant.
bool is_const(const ENF* e, int32_t* value)
{
    if (!ENF_Is_Constant(e))
        return false;
    *value = e->Constant;
    return true;
}
} // namespace

Loop_Info_Of_AFLOW* Loop_Info_Of(const Loop* loop)
{
    // The record hangs on the loop as an untyped pointer, so this cast is valid only while
    // Set_Loop_Info is the one filling the slot.
    return loop ? static_cast<Loop_Info_Of_AFLOW*>(loop->ExtendedLoopAflow) : nullptr;
}

// Replaces the pointer only; a record already attached is not freed here.
void Set_Loop_Info(Loop* loop, Loop_Info_Of_AFLOW* li) { loop->ExtendedLoopAflow = li; }

// Returns the bound's own form, not a copy, so it must not be used after the bound is freed.
// MAX_ENF and MIN_ENF bounds give ENF_Unknown, while a null bound is an internal error.
ENF* Single_ENF_Of_Bound(const Loop_Bound_Exp* b)
{
    if (!b)
        fail(__LINE__, "ループ境界式がNULL");
    if (b == Loop_Bound_Exp_Unknown || b->Bound_OP_Kind != SINGLE_ENF)
        return ENF_Unknown;
    if (b->Count < 1 || !b->Entry[0].Enf)
        fail(__LINE__, "境界式がおかしい");
    // With a divisor other than 1 the form alone is not the bound's value, so the answer is
    // unknown.
    return b->Entry[0].Divisor == 1 ? b->Entry[0].Enf : ENF_Unknown;
}

// Stores the form itself without copying it, so the caller hands it over. An unknown form yields
// the unknown sentinel instead of a record around it.
Loop_Bound_Exp* Make_Single_Bound(ENF* e, int32_t divisor)
{
    if (e == ENF_Unknown)
        return Loop_Bound_Exp_Unknown;
    Loop_Bound_Exp* b = Create_Loop_Bound_Exp(1);
    b->Bound_OP_Kind = SINGLE_ENF;
    b->Entry[0].Enf = e;
    b->Entry[0].Divisor = divisor;
    return b;
}

// Adding one term to a maximum or minimum shifts every entry alike, max(a, b) + s = max(a + s, b +
// s), so the result keeps the kind and count of bound. Neither argument is changed.
Loop_Bound_Exp* Add_Single_Bound(const Loop_Bound_Exp* single, const Loop_Bound_Exp* bound)
{
    if (single == Loop_Bound_Exp_Unknown || bound == Loop_Bound_Exp_Unknown)
        return Loop_Bound_Exp_Unknown;
    if (single->Bound_OP_Kind != SINGLE_ENF)
        fail(__LINE__, "lbe1 is not SINGLE_ENF");
    const ENF* E = single->Entry[0].Enf;
    const int32_t D = single->Entry[0].Divisor;
    if (D <= 0)
        fail(__LINE__, "div2 > 0 が成り立たない");
    Loop_Bound_Exp* r = Create_Loop_Bound_Exp(bound->Count);
    r->Bound_OP_Kind = bound->Bound_OP_Kind;
    for (int32_t k = 0; k < bound->Count; ++k) {
        const int32_t d = bound->Entry[k].Divisor;
        if (d <= 0)
            fail(__LINE__, "div1 > 0 が成り立たない");
        /* {e, d} + {E, D} = {D*e + d*E, d*D} */
        ENF* de = ENF_Add_Multiple(D, bound->Entry[k].Enf, ENF_Zero);
        // For example, {i, 2} in bound plus the single {j, 3} gives 3*i, then 3*i + 2*j, stored
        // over divisor 6.
        ENF* sum = ENF_Add_Multiple(d, E, de);
        Free_ENF(de);
        if (sum == ENF_Unknown) {
            Free_Loop_Bound_Exp(r);
            return Loop_Bound_Exp_Unknown;
        }
        r->Entry[k].Enf = sum;
        r->Entry[k].Divisor = d * D;
    }
    return r;
}

// Negation reverses order, so a maximum becomes a minimum: -max(3, 5) = min(-3, -5) = -5. The sign
// goes into the forms and divisors stay positive, as Add_Single_Bound requires.
Loop_Bound_Exp* Negate_Bound(const Loop_Bound_Exp* bound)
{
    if (bound == Loop_Bound_Exp_Unknown)
        return Loop_Bound_Exp_Unknown;
    Loop_Bound_Exp* r = Create_Loop_Bound_Exp(bound->Count);
    r->Bound_OP_Kind = bound->Bound_OP_Kind == MAX_ENF   ? MIN_ENF
                       : bound->Bound_OP_Kind == MIN_ENF ? MAX_ENF
                                                         : bound->Bound_OP_Kind;
    for (int32_t k = 0; k < bound->Count; ++k) {
        r->Entry[k].Enf = ENF_Add_Multiple(-1, bound->Entry[k].Enf, ENF_Zero);
        r->Entry[k].Divisor = bound->Entry[k].Divisor;
    }
    return r;
}

// Changes the forms in place. With divisor 4 the constant grows by 3 for INDEX_IS_LE_THAN and
// drops by 3 for any other known condition; entries with divisor 1 stay as they are.
void Adjust_Bound_For_Condition(Loop_Bound_Exp* bound, int32_t condition)
{
    if (!bound || bound == Loop_Bound_Exp_Unknown || condition == CONDITION_UNKNOWN)
        return;
    for (int32_t k = 0; k < bound->Count; ++k) {
        Loop_Bound_Entry& e = bound->Entry[k];
        if (!e.Enf || e.Enf == ENF_Unknown || e.Divisor == 1)
            continue;
        // ENF_Zero and ENF_One are shared records, so the entry needs its own copy before its
        // constant is altered.
        if (e.Enf == ENF_Zero || e.Enf == ENF_One)
            e.Enf = Copy_ENF(e.Enf);
        e.Enf->Constant += condition == INDEX_IS_LE_THAN ? e.Divisor - 1 : 1 - e.Divisor;
    }
}

void Set_Increment_Flags(Loop_Info_Of_AFLOW* li)
{
    // Clearing all four flags first lets the function run again after the increment changes, with
    // no stale sign left behind.
    li->Flags &= ~(LI_Increment_Is_Const | LI_Increment_Is_Positive | LI_Increment_Is_Negative | LI_Already_Normalized);
    int32_t s = 0;
    if (!is_const(li->Increment, &s) || s == 0)
        return; /* a zero step counts as unknown */
    li->Flags |= LI_Increment_Is_Const;
    if (s > 0) {
        li->Flags |= LI_Increment_Is_Positive;
        if (s == 1)
            li->Flags |= LI_Already_Normalized;
    } else
        li->Flags |= LI_Increment_Is_Negative;
}

// Rewrites the record for an index running from 0 by 1. Set_Increment_Flags must have run before,
// since the constant-step flag is tested here. If the step is not a known constant, the lower
// bound and step are still replaced, and the upper bound and index form become unknown.
void Normalize_Loop_Info(Loop* loop, Loop_Info_Of_AFLOW* li)
{
    Loop_Bound_Exp* old_lower = li->Lower_Bound;
    Loop_Bound_Exp* old_upper = li->Upper_Bound;
    ENF* old_step = li->Increment;
    ENF* old_index = li->ENF_Of_RefPoint;
    const ENF* lower = old_lower == Loop_Bound_Exp_Unknown ? ENF_Unknown : Single_ENF_Of_Bound(old_lower);
    const ENF* upper = old_upper == Loop_Bound_Exp_Unknown ? ENF_Unknown : Single_ENF_Of_Bound(old_upper);
    int32_t s = 0;
    Loop_Bound_Exp* new_upper = Loop_Bound_Exp_Unknown;
    ENF* new_index = ENF_Unknown;
    if (LI_Is(li, LI_Increment_Is_Const) && is_const(old_step, &s) && s != 0) {
        ENF* span = ENF_Add_Multiple(-1, lower, upper); /* upper - lower */
        if (span != ENF_Unknown) {
            // A separate form is built because span is still needed if the division fails.
            ENF* numerator = ENF_Add_Multiple(1, ENF_Zero, span);
            numerator->Constant += s;
            // The last index is (upper - lower + s) / s - 1. For 1 to 10 by 3: span 9, numerator
            // 12, quotient 4, upper bound 3, hence indices 0 to 3.
            if (ENF_Divide_Exact(numerator, s)) {
                numerator->Constant -= 1;
                if (ENF_Is_Constant(numerator) && numerator->Constant < 1)
                    numerator->Constant = 0;
                new_upper = Make_Single_Bound(numerator, 1);
                Free_ENF(span);
            } else {
                Free_ENF(numerator);
                // The divisor must be positive, so a negative step moves its sign into the span.
                // For 10 to 1 by -2, span -9 becomes 9 and the bound is {9, 2}.
                if (s < 0) {
                    ENF* negated = ENF_Add_Multiple(-1, span, ENF_Zero);
                    Free_ENF(span);
                    span = negated;
                }
                new_upper = Make_Single_Bound(span, std::abs(s));
            }
        }
        if (lower != ENF_Unknown) {
            ENF* index = ENF_Of_Loop_Index(loop);
            // Expresses the old index value through the new index: with lower 1 and step 3, new
            // index 2 stands for 7.
            new_index = ENF_Add_Multiple(s, index, lower);
            Free_ENF(index);
        }
    }
    li->Lower_Bound = Make_Single_Bound(Create_ENF_Constant(0), 1);
    li->Upper_Bound = new_upper;
    li->ENF_Of_RefPoint = new_index;
    li->Increment = Create_ENF_Constant(1);
    li->Flags |= LI_Lower_Bound_Is_INV | LI_Increment_Is_Const | LI_Increment_Is_Positive;
    li->Flags &= ~(LI_Increment_Is_Negative | LI_Final_Value_Is_INV | LI_Loop_Length_Is_Positive);
    // A bound kept with a divisor above 1 comes back as ENF_Unknown here.
    const ENF* u = new_upper == Loop_Bound_Exp_Unknown ? ENF_Unknown : Single_ENF_Of_Bound(new_upper);
    if (ENF_Is_Invariant_In_Nest(u, AFLOW_Context.Base_Level))
        li->Flags |= LI_Final_Value_Is_INV;
    // Constants below 1 were folded to 0 above, so 0 does not tell one iteration from none and
    // leaves the flag clear.
    if (ENF_Is_Constant(u) && u->Constant > 0)
        li->Flags |= LI_Loop_Length_Is_Positive;
    li->Lower_Bound_Condition = INDEX_IS_GE_THAN;
    li->Upper_Bound_Condition = INDEX_IS_LE_THAN;
    // Freed last because lower and upper point into the old bounds and are read while the new
    // forms are built.
    Free_Loop_Bound_Exp(old_lower);
    Free_Loop_Bound_Exp(old_upper);
    Free_ENF(old_step);
    Free_ENF(old_index);
}
