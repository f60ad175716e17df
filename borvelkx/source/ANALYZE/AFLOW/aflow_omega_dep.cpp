/*
 * The Omega formulation of the dependence of two references.  The pair under
 * test (AFLOW_Context) becomes an integer problem: one variable per loop
 * index and side, per step quotient and per invariant term, and one
 * protected variable per nest level that holds the distance of the two
 * iterations in index units.  The subscripts give equalities, the loop bounds
 * inequalities; the projection onto the distance variables narrows the
 * vector, and for a nest's set the vector is split into directions that are
 * each checked for an integer solution.
 *
 * The numbering lives in one file-level table: one problem at a time, as the
 * Omega test itself.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/AFLOW/aflow_util.h"
#include "ANALYZE/AFLOW/omega.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "ANALYZE/LOOP/loop_dump.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/aflow_omega_dep";

[[noreturn]] void fail(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }

// The pair under test is read through this alias everywhere below, so the context must be filled
// before a problem is built and stay the same until its vectors are merged.
DEP_Test_Context& C = AFLOW_Context;

FILE* out() { return AFLOW_Dump_Stream ? AFLOW_Dump_Stream : stdout; }
bool omega_dump(int32_t level) { return AFLOW_Dump_Stream && Omega_Dump_Level(level); }

/* One nest level of the numbering: 0 is "no variable". */
struct Level_Row {
    int16_t Distance;
    // Above the base level both entries hold the same number, since the two references share those
    // iterations.
    int16_t Index[2];
    // Equal to the index variable when the step needs no variable of its own.
    int16_t Quotient[2];
    Loop* Side_Loop[2];
    // 0 stands for a step that is not a known constant.
    int32_t Step[2];
};
struct Term_Variable {
    Invariant_Term* Term;
    int16_t Var;
};
// Variables are numbered from 1 to Count, and column 0 of a constraint holds the constant. After
// compact_numbers the distances are 1 to Distance_Count, and Level_Of_Distance leads from such a
// number back to its nest level.
struct Numbering {
    Level_Row Row[AFLOW_MAX_LEVEL + 1];
    Term_Variable Terms[OMEGA_MAX_VARS];
    int32_t Term_Count;
    int32_t Count;
    int32_t Distance_Count;
    int32_t Deepest;
    int32_t First_Info_Level;
    int32_t Level_Of_Distance[OMEGA_MAX_VARS + 1];
};
// The table outlives the building: narrowing, merging and the dumps read it. Building another
// problem overwrites it, and the columns of an earlier one can then no longer be interpreted.
Numbering N;

/* A limit was hit: no problem is built. */
struct Limit_Hit {};

int32_t level_of(const Loop* l) { return CflowNestLevelInScope(l); }

int16_t new_variable()
{
    // Running out of numbers ends the attempt by an exception, which Build_Omega_Problem_Of_Refs
    // turns into a null result.
    if (N.Count >= OMEGA_MAX_VARS)
        throw Limit_Hit {};
    return (int16_t)++N.Count;
}

/* A form the problem can hold: known in every part and invariant from the
 * base level. */
bool usable_enf(const ENF* e)
{
    if (!ENF_Is_Invariant_In_Level(e, C.Base_Level))
        return false;
    if (e->Linear_Part == ENF_Linear_Part_Unknown || e->Nonlinear_Part == ENF_Nonlinear_Part_Unknown)
        return false;
    // A level without a term list has no terms and is accepted. A term with coefficient 0 is
    // ignored even when the term itself is unknown, as it adds nothing.
    if (const ENF_Nonlinear_Part* p = e->Nonlinear_Part)
        for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k) {
            const ENF_Term_List* t = p->Entry[k];
            if (t == ENF_Term_List_Unknown)
                return false;
            for (int32_t j = 0; t && j < t->Count; ++j)
                if (t->Entry[j].Coefficient && (!t->Entry[j].Term || t->Entry[j].Term == Invariant_Term_Unknown))
                    return false;
        }
    return true;
}

// x >= max(a, b) means x >= a and x >= b, which a list of inequalities can hold, and so does x <=
// min(a, b). The opposite pairings would need an "or" and are refused.
bool usable_bound(const Loop_Bound_Exp* b, int32_t condition)
{
    if (!b || b == Loop_Bound_Exp_Unknown || condition == CONDITION_UNKNOWN)
        return false;
    return b->Bound_OP_Kind == SINGLE_ENF || (b->Bound_OP_Kind == MAX_ENF && condition == INDEX_IS_GE_THAN) ||
           (b->Bound_OP_Kind == MIN_ENF && condition == INDEX_IS_LE_THAN);
}

/* The index variable of a level and side; above the nest both sides share
 * one. */
int16_t& index_slot(int32_t l, int32_t side)
{
    // Levels above the base use slot 0 for either side, which makes both references run in the
    // same outer iteration.
    return N.Row[l].Index[l < C.Base_Level ? 0 : side];
}
int16_t index_variable(int32_t l, int32_t side)
{
    int16_t& v = index_slot(l, side);
    if (!v)
        v = new_variable();
    // The shared number is mirrored into the second slot for code that reads the row directly
    // instead of through index_slot.
    if (l < C.Base_Level)
        N.Row[l].Index[1] = v;
    return v;
}

int16_t term_variable(Invariant_Term* t, bool create)
{
    // Terms are matched by pointer, so the same Invariant_Term in both subscripts gets one
    // variable and can cancel out.
    for (int32_t n = 0; n < N.Term_Count; ++n)
        if (N.Terms[n].Term == t)
            return N.Terms[n].Var;
    if (!create)
        return 0;
    // The table of terms cannot overflow: each entry takes a variable number, and new_variable
    // throws before there are more than OMEGA_MAX_VARS.
    const int16_t v = new_variable();
    N.Terms[N.Term_Count++] = { t, v };
    return v;
}

// Forms are filtered by the same usable_enf test as when the constraints are written. The two must
// agree, or a constraint meets an index or term without a number and stops with an internal error.
void number_enf(const ENF* e, int32_t side)
{
    if (!usable_enf(e))
        return;
    if (const ENF_Linear_Part* p = e->Linear_Part) {
        // Levels outside the rows in use have no place in the table, so the whole problem is given
        // up.
        if (p->High_Level > N.Deepest || p->Low_Level < 0)
            throw Limit_Hit {};
        for (int32_t l = p->Low_Level; l <= p->High_Level; ++l)
            if (p->Entry[l - p->Low_Level].Coefficient)
                index_variable(l, side);
    }
    if (const ENF_Nonlinear_Part* p = e->Nonlinear_Part) {
        if (p->High_Level > N.Deepest)
            throw Limit_Hit {};
        for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k)
            for (int32_t j = 0; p->Entry[k] && j < p->Entry[k]->Count; ++j)
                if (p->Entry[k]->Entry[j].Coefficient)
                    term_variable(p->Entry[k]->Entry[j].Term, true);
    }
}

void number_bound(const Loop_Bound_Exp* b, int32_t condition, int32_t side)
{
    if (!usable_bound(b, condition))
        return;
    for (int32_t n = 0; n < b->Count; ++n)
        number_enf(b->Entry[n].Enf, side);
}

/* The constant step of a loop, 0 when it is not known. */
int32_t step_of(const Loop_Info_Of_AFLOW* li)
{
    if (!LI_Is(li, LI_Increment_Is_Const) || !li->Increment || li->Increment == ENF_Unknown ||
        !ENF_Is_Constant(li->Increment))
        return 0;
    return li->Increment->Constant;
}

// A step of 1 or -1 reaches every integer between the bounds, so the inequalities suffice. A step
// of 3 from 2 visits 2, 5, 8, and only an extra variable q with x = 2 + 3q leaves out 3 and 4.
// That needs a lower bound made of a single form.
bool step_needs_quotient(const Loop_Info_Of_AFLOW* li, int32_t s)
{
    return (s > 1 || s < -1) && li->Lower_Bound && li->Lower_Bound != Loop_Bound_Exp_Unknown &&
           li->Lower_Bound->Bound_OP_Kind == SINGLE_ENF && li->Lower_Bound->Count >= 1;
}

// A reference outside the inner loops still gets the path from the innermost loop, so that its
// side has an index variable at each level where a distance may be formed.
Loop* deepest_loop_of_side(int32_t side)
{
    Loop* l = side == 0 ? C.Loop1 : C.Loop2;
    if (!l || level_of(l) < C.Innermost_Level)
        l = C.Innermost_Loop;
    return l;
}

// Renumbers the variables so that the distances come first. If two indexes were given 1 and 2 and
// their distance 3, the distance becomes 1 and the indexes 2 and 3.
void compact_numbers()
{
    int16_t map[OMEGA_MAX_VARS + 1] = {};
    int16_t next = 0;
    auto give = [&](int16_t& v) {
        if (!v)
            return;
        // Only the first visit of a number counts, so shared indexes and quotients that equal
        // their index may be offered repeatedly.
        if (!map[v])
            map[v] = ++next;
    };
    for (int32_t l = C.Base_Level; l <= C.Innermost_Level; ++l)
        if (N.Row[l].Distance) {
            give(N.Row[l].Distance);
            // Entered under the new number, because that is the one the solver's columns are read
            // back with.
            N.Level_Of_Distance[map[N.Row[l].Distance]] = l;
        }
    // Fewer distances found than were counted would shift the border between distances and other
    // variables.
    if (next != N.Distance_Count)
        fail(__LINE__, "内部矛盾");
    for (int32_t l = std::max(N.First_Info_Level, 0); l < C.Base_Level; ++l) {
        give(N.Row[l].Index[0]);
        give(N.Row[l].Quotient[0]);
        give(N.Row[l].Quotient[1]);
    }
    for (int32_t side = 0; side < 2; ++side)
        for (int32_t l = C.Base_Level; l <= N.Deepest; ++l) {
            give(N.Row[l].Index[side]);
            give(N.Row[l].Quotient[side]);
        }
    for (int32_t n = 0; n < N.Term_Count; ++n)
        give(N.Terms[n].Var);
    /* nothing may stay behind (levels above the first with information) */
    for (int32_t l = 0; l <= AFLOW_MAX_LEVEL; ++l) {
        give(N.Row[l].Index[0]);
        give(N.Row[l].Index[1]);
        give(N.Row[l].Quotient[0]);
        give(N.Row[l].Quotient[1]);
    }
    // Each number handed out must have been met in some slot; one left over would have no new
    // number.
    if (next != N.Count)
        fail(__LINE__, "内部矛盾");
    // The slots are rewritten only after the map is complete, and each exactly once, as a second
    // pass would map a new number as if it were an old one.
    for (Level_Row& r : N.Row)
        for (int16_t* v : { &r.Distance, &r.Index[0], &r.Index[1], &r.Quotient[0], &r.Quotient[1] })
            if (*v)
                *v = map[*v];
    for (int32_t n = 0; n < N.Term_Count; ++n)
        N.Terms[n].Var = map[N.Terms[n].Var];
}

void number_omega_variables(const SNF_Vector* snf1, const SNF_Vector* snf2)
{
    // Numbers left from the previous pair would be taken for variables of this one.
    std::memset(&N, 0, sizeof N);
    Loop* deepest[2] = { deepest_loop_of_side(0), deepest_loop_of_side(1) };
    if (!deepest[0] || !deepest[1] || !C.Top_Loop)
        throw Limit_Hit {};
    N.Deepest = std::max(level_of(deepest[0]), level_of(deepest[1]));
    if (N.Deepest > AFLOW_MAX_LEVEL || C.Base_Level < 0 || C.Innermost_Level > N.Deepest)
        throw Limit_Hit {};
    N.First_Info_Level = C.Base_Level;
    // Climbs from above the top loop while loops have a record, and so ends at the outermost level
    // of that unbroken chain.
    for (Loop* x = C.Top_Loop->ParentLoop; x; x = x->ParentLoop) {
        if (!Loop_Info_Of(x))
            break;
        N.First_Info_Level = level_of(x);
    }
    const SNF_Vector* sides[2] = { snf1, snf2 };
    for (int32_t side = 0; side < 2; ++side)
        for (int32_t d = 0; d < sides[side]->Dimension; ++d)
            number_enf(sides[side]->Element[d], side);
    // This must stand between the subscripts and the loop bounds. Only levels whose index occurs
    // in a subscript have a variable by now; after the bounds are numbered, every recorded level
    // would have one and get a distance too.
    for (int32_t l = C.Base_Level; l <= C.Innermost_Level; ++l)
        if (N.Row[l].Index[0] || N.Row[l].Index[1]) {
            N.Row[l].Distance = new_variable();
            ++N.Distance_Count;
        }
    for (int32_t side = 0; side < 2; ++side)
        for (Loop* x = deepest[side]; x; x = x->ParentLoop) {
            const int32_t l = level_of(x);
            const Loop_Info_Of_AFLOW* li = Loop_Info_Of(x);
            /* the scope's root loop has no record: the loops above the
             * first one without it give no variables */
            if (!li)
                break;
            if (l < 0 || l > AFLOW_MAX_LEVEL)
                continue;
            Level_Row& r = N.Row[l];
            r.Side_Loop[side] = x;
            const int16_t v = index_variable(l, side);
            const int32_t s = step_of(li);
            r.Step[side] = s;
            // Reusing the index number marks that no separate quotient exists; the printing code
            // tests for this equality.
            if (!r.Quotient[side])
                r.Quotient[side] = step_needs_quotient(li, s) ? new_variable() : v;
            number_bound(li->Lower_Bound, li->Lower_Bound_Condition, side);
            number_bound(li->Upper_Bound, li->Upper_Bound_Condition, side);
        }
    compact_numbers();
}

/* The step of a distance's level: 0 when the two sides do not agree on a
 * constant one. */
int32_t level_step(int32_t l)
{
    // With a loop on one side only, that side's step decides. Steps 2 and 2 give 2, while 2 and -2
    // give 0.
    const Level_Row& r = N.Row[l];
    if (!r.Side_Loop[0])
        return r.Step[1];
    if (!r.Side_Loop[1])
        return r.Step[0];
    return r.Step[0] == r.Step[1] ? r.Step[0] : 0;
}

/* --- constraints -------------------------------------------------------------------- */
/* A coefficient that does not fit gives the problem up. */
struct Coefficient_Overflow {};

void add_to(Omega_Constraint* c, int32_t column, int64_t a)
{
    // The sum is formed in 64 bits before it is tested. The limit is half the 32-bit range, so two
    // accepted coefficients can still be added without overflow.
    const int64_t s = (int64_t)c->Coef[column] + a;
    if (s > INT32_MAX / 2 || s < -(INT32_MAX / 2))
        throw Coefficient_Overflow {};
    c->Coef[column] = (int32_t)s;
}

// Adds sign times the form onto what the constraint already holds, so two calls with opposite
// signs build a difference of two forms.
void add_enf_to_constraint(Omega_Constraint* c, const ENF* e, int32_t side, int32_t sign)
{
    if (!usable_enf(e))
        fail(__LINE__, "ENFが不正");
    add_to(c, 0, (int64_t)sign * e->Constant);
    if (const ENF_Linear_Part* p = e->Linear_Part)
        for (int32_t l = p->Low_Level; l <= p->High_Level; ++l) {
            const int32_t a = p->Entry[l - p->Low_Level].Coefficient;
            if (!a)
                continue;
            const int16_t v = l >= 0 && l <= AFLOW_MAX_LEVEL ? index_slot(l, side) : 0;
            if (!v)
                fail(__LINE__, "変数が登録されていない");
            add_to(c, v, (int64_t)sign * a);
        }
    if (const ENF_Nonlinear_Part* p = e->Nonlinear_Part)
        for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k)
            for (int32_t j = 0; p->Entry[k] && j < p->Entry[k]->Count; ++j) {
                const ENF_Term& t = p->Entry[k]->Entry[j];
                if (!t.Coefficient)
                    continue;
                const int16_t v = term_variable(t.Term, false);
                if (!v)
                    fail(__LINE__, "変数が登録されていない");
                add_to(c, v, (int64_t)sign * t.Coefficient);
            }
}

// The constraint is in the problem before its coefficients are filled in, so callers go on writing
// through the returned pointer.
Omega_Constraint* push(Omega_Problem* p, int32_t kind)
{
    Omega_Constraint* c = New_Omega_Constraint(p, kind);
    Omega_Push_Constraint(p, c);
    return c;
}

void add_bound_constraints_of_loop(Omega_Problem* p, const Loop* x, int32_t side)
{
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(x);
    const int32_t l = level_of(x);
    if (!li || l < 0 || l > AFLOW_MAX_LEVEL)
        return;
    const int16_t v = index_slot(l, side);
    if (!v)
        fail(__LINE__, "変数が登録されていない");
    for (int32_t which = 0; which < 2; ++which) {
        const Loop_Bound_Exp* b = which == 0 ? li->Lower_Bound : li->Upper_Bound;
        const int32_t condition = which == 0 ? li->Lower_Bound_Condition : li->Upper_Bound_Condition;
        if (!usable_bound(b, condition))
            continue;
        for (int32_t n = 0; n < b->Count; ++n) {
            const Loop_Bound_Entry& entry = b->Entry[n];
            // Leaving out an inequality only admits more solutions, so an unusable bound may cost
            // precision but cannot hide a dependence.
            if (!usable_enf(entry.Enf))
                continue;
            if (entry.Divisor <= 0)
                fail(__LINE__, "ループ境界式の除数が0以下");
            /* divisor * x - e >= 0 or e - divisor * x >= 0 */
            const int32_t sign = condition == INDEX_IS_GE_THAN ? 1 : -1;
            // For a lower bound of form 5 and divisor 2 this gives 2x - 5 >= 0; the same form as
            // an upper bound gives 5 - 2x >= 0.
            Omega_Constraint* c = push(p, OMEGA_GE);
            add_to(c, v, (int64_t)sign * entry.Divisor);
            add_enf_to_constraint(c, entry.Enf, side, -sign);
        }
    }
    const int32_t s = step_of(li);
    if (step_needs_quotient(li, s) && usable_enf(li->Lower_Bound->Entry[0].Enf)) {
        const Loop_Bound_Entry& entry = li->Lower_Bound->Entry[0];
        if (entry.Divisor <= 0)
            fail(__LINE__, "ループ境界式の除数が0以下");
        const int16_t q = N.Row[l].Quotient[side];
        // The numbering decides by the same step test, so a missing or shared quotient here means
        // the two passes disagree.
        if (!q || q == v)
            fail(__LINE__, "変数が登録されていない");
        /* e + s * q - divisor * x = 0 */
        Omega_Constraint* c = push(p, OMEGA_EQ);
        add_enf_to_constraint(c, entry.Enf, side, 1);
        add_to(c, q, s);
        add_to(c, v, -(int64_t)entry.Divisor);
    }
}

void add_loop_bound_constraints(Omega_Problem* p, const BBlock* block, Loop* side_loop, Loop* stop, int32_t side)
{
    // Bounds are added from the reference's own loop outwards, up to and including stop; if stop
    // is not on the path, the walk ends at the outermost loop.
    for (Loop* x = side_loop; x; x = x->ParentLoop) {
        add_bound_constraints_of_loop(p, x, side);
        if (x == stop)
            break;
    }
    if (!side_loop || level_of(side_loop) >= C.Innermost_Level || !block)
        return;
    /* the reference lies outside the inner loops: its index there is the
     * loop's initial value before the loop and its final value after it */
    for (Loop* y = C.Innermost_Loop; y && y != side_loop; y = y->ParentLoop) {
        const BBlock* h = CflowLoopHeader(y);
        const Loop_Info_Of_AFLOW* li = Loop_Info_Of(y);
        const int32_t l = level_of(y);
        if (!h || !li || l < 0 || l > AFLOW_MAX_LEVEL)
            continue;
        // Exactly one of the two block orders must hold. When both or neither do, the block cannot
        // be placed before or after the loop, and its index stays unfixed.
        const bool after = CflowIsBackwardBBlock(h, block) && !CflowIsBackwardBBlock(block, h);
        const bool before = CflowIsBackwardBBlock(block, h) && !CflowIsBackwardBBlock(h, block);
        if (!after && !before)
            continue;
        const Loop_Bound_Exp* b = after ? li->Upper_Bound : li->Lower_Bound;
        const int32_t condition = after ? li->Upper_Bound_Condition : li->Lower_Bound_Condition;
        // An index can be set equal to one form only, so bounds made of several forms are passed
        // over here, though they could serve as inequalities.
        if (!b || b == Loop_Bound_Exp_Unknown || condition == CONDITION_UNKNOWN || b->Bound_OP_Kind != SINGLE_ENF ||
            b->Count < 1 || !usable_enf(b->Entry[0].Enf))
            continue;
        const int16_t v = index_slot(l, side);
        if (!v)
            fail(__LINE__, "変数が登録されていない");
        Omega_Constraint* c = push(p, OMEGA_EQ);
        add_enf_to_constraint(c, b->Entry[0].Enf, side, 1);
        add_to(c, v, -(int64_t)b->Entry[0].Divisor);
    }
}

// A column's position need not equal the variable's number, so it is looked up through Col_To_Var.
// 0 means that the variable is not, or no longer, protected.
int32_t protected_column_of(const Omega_Problem* p, int32_t v)
{
    if (v <= 0)
        return 0;
    for (int32_t c = 1; c <= p->num_protected_col; ++c)
        if (p->Col_To_Var[c] == v)
            return c;
    return 0;
}

/* The answer of the last solver call cannot be relied on further: the
 * problem is dropped and the ranges stand. */
bool Unreliable = false;

std::string variable_name(const Loop* loop)
{
    if (!loop)
        return "?";
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(loop);
    // The percent sign marks a loop shown by its number or a control variable whose loop will be
    // normalized.
    if (!li || !li->Control_Variable)
        return "%" + std::to_string(loop->LoopNumber);
    std::string name = Dflow_Name_Of_Object(li->Control_Variable);
    return LI_Is(li, LI_Will_Be_Normalized) ? "%" + name : name;
}
} // namespace

/* --- building -------------------------------------------------------------------------- */
Omega_Problem* Build_Omega_Problem_Of_Refs(const SNF_Vector* snf1, const SNF_Vector* snf2)
{
    // Callers must sort out unknown vectors and unequal dimensions beforehand; these stop with an
    // internal error, while a null result means only that no problem could be built.
    if (!snf1 || !snf2 || snf1 == SNF_Vector_Unknown || snf2 == SNF_Vector_Unknown ||
        snf1->Dimension != snf2->Dimension)
        fail(__LINE__, "添字ベクトルが不正");
    try {
        number_omega_variables(snf1, snf2);
    } catch (const Limit_Hit&) {
        std::memset(&N, 0, sizeof N);
        return nullptr;
    }
    Omega_Problem* p = Create_Omega_Problem(N.Count, N.Distance_Count);
    if (!p)
        return nullptr;
    try {
        // Ties each distance to its two indexes: iterations with index 3 on the first side and 5
        // on the second give d = 2.
        for (int32_t l = C.Base_Level; l <= C.Innermost_Level; ++l) {
            const Level_Row& r = N.Row[l];
            if (!r.Distance)
                continue;
            if (!r.Index[0] || !r.Index[1])
                throw Limit_Hit {};
            /* x1 - x0 - d = 0 */
            Omega_Constraint* c = push(p, OMEGA_EQ);
            add_to(c, r.Index[1], 1);
            add_to(c, r.Index[0], -1);
            add_to(c, r.Distance, -1);
        }
        for (int32_t d = 0; d < snf1->Dimension; ++d) {
            const ENF* e0 = snf1->Element[d];
            const ENF* e1 = snf2->Element[d];
            // A dimension that cannot be expressed gives no equation. The problem then has more
            // solutions, which is the cautious direction.
            if (!usable_enf(e0) || !usable_enf(e1))
                continue;
            // Both references touch the same element when e1 - e0 = 0. For subscripts i+1 and i
            // this reads x1 - x0 - 1 = 0, and with the distance equation d = 1.
            Omega_Constraint* c = push(p, OMEGA_EQ);
            add_enf_to_constraint(c, e1, 1, 1);
            add_enf_to_constraint(c, e0, 0, -1);
        }
        // Each side is bounded up to its sibling loop when there is one, else up to the top loop.
        add_loop_bound_constraints(p, C.Block1, C.Loop1, C.Sibling_Loop1 ? C.Sibling_Loop1 : C.Top_Loop, 0);
        add_loop_bound_constraints(p, C.Block2, C.Loop2, C.Sibling_Loop2 ? C.Sibling_Loop2 : C.Top_Loop, 1);
    } catch (const Coefficient_Overflow&) {
        Free_Omega_Problem(p);
        return nullptr;
    } catch (const Limit_Hit&) {
        Free_Omega_Problem(p);
        return nullptr;
    }
    return p;
}

/* --- narrowing ---------------------------------------------------------------------------- */
bool Narrow_Level_By_Omega_Bounds(DEP_Vector* v, int32_t var, int32_t lo, int32_t hi)
{
    // The bounds come in index units and the vector counts iterations, so they are converted by
    // the step first. True means that the two ranges do not meet and the dependence is ruled out;
    // false means that it stands, narrowed or not.
    if (var < 1 || var > N.Distance_Count)
        fail(__LINE__, "変数番号が不正");
    const int32_t l = N.Level_Of_Distance[var];
    if (l < C.Base_Level || l > C.Innermost_Level)
        fail(__LINE__, "ネストレベルが不正");
    lo = std::clamp(lo, DEP_Distance_Minus_Infinity, DEP_Distance_Plus_Infinity);
    hi = std::clamp(hi, DEP_Distance_Minus_Infinity, DEP_Distance_Plus_Infinity);
    // Bounds open at both ends tell nothing, so the element keeps its range and flags.
    if (lo == DEP_Distance_Minus_Infinity && hi == DEP_Distance_Plus_Infinity)
        return false;
    auto infinite = [](int32_t x) { return x == DEP_Distance_Minus_Infinity || x == DEP_Distance_Plus_Infinity; };
    int32_t s = level_step(l);
    // With a negative step a growing index means earlier iterations. Index distances 2 to 6 at
    // step -2 become -6 to -2 with step 2, and then iteration distances -3 to -1.
    if (s < 0) {
        const int32_t t = lo;
        lo = -hi;
        hi = -t;
        s = -s;
    }
    // With an unknown step neither sign nor scale is known. A nonzero integer step cannot make the
    // iteration distance larger than the index distance, so 2 to 6 becomes -6 to 6.
    if (s == 0) {
        const int32_t m = std::max(lo < 0 ? -lo : lo, hi < 0 ? -hi : hi);
        lo = -m;
        hi = m;
    } else if (s > 1) {
        // Rounding goes outwards: index distances 3 to 7 at step 2 give 1 to 4, which may be wider
        // than needed but loses no distance. Infinite ends are not divided.
        auto floor_div = [](int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
        auto ceil_div = [](int32_t a, int32_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); };
        if (!infinite(lo))
            lo = floor_div(lo, s);
        if (!infinite(hi))
            hi = ceil_div(hi, s);
    }
    // The base level is the vector's first element.
    const int32_t k = l - C.Base_Level + 1;
    if (k < 1 || k > v->Dimension)
        fail(__LINE__, "ネストレベルが不正");
    DEP_Vector_Element& e = v->Element[k - 1];
    if (lo > hi || hi < e.Min_Distance || lo > e.Max_Distance)
        return true;
    const int32_t nlo = std::max(lo, e.Min_Distance), nhi = std::min(hi, e.Max_Distance);
    if (nlo != e.Min_Distance || nhi != e.Max_Distance) {
        e.Min_Distance = nlo;
        e.Max_Distance = nhi;
        // A range cut by the solver is no longer the one the exact mark was given for.
        e.Flags &= ~Level_Exact;
        e.Flags |= Level_Narrowed;
    }
    return false;
}

// Moves what the solver knows of the protected distances into the vector and releases those
// columns. False means that no solution is left. True means that one is possible, or, with
// Unreliable set, that the solver could not tell.
bool Unprotect_And_Narrow(DEP_Vector* v, Omega_Problem* p)
{
    for (;;) {
        bool changed = false, repeat = false;
        for (int32_t col = p->num_protected_col; col >= 1; --col) {
            const int32_t var = p->Col_To_Var[col];
            if (var < 1 || var > N.Distance_Count)
                continue;
            int32_t lo = 0, hi = 0, coupled = 0;
            Get_Protected_Column_Bounds(p, col, &lo, &hi, &coupled);
            // Counts the signs the distance may have: 1 to 4 gives one, 0 to 3 gives two, -1 to 3
            // gives three. A coupled column with more than one stays protected, for
            // Omega_Merge_Dep_Vector to split by direction.
            const int32_t directions = (lo < 0) + (lo <= 0 && 0 <= hi) + (hi > 0);
            if (coupled && directions != 1)
                continue;
            if (Narrow_Level_By_Omega_Bounds(v, var, lo, hi)) {
                if (omega_dump(2))
                    std::fputs("\n@@@ unprotect_Uncoupled_... : 解なし\n", out());
                return false;
            }
            Unprotect_Column(p, col);
            changed = true;
            // Releasing a coupled column can change what is known of the others, so their bounds
            // are read again after simplifying.
            if (coupled)
                repeat = true;
        }
        if (!changed)
            return true;
        int32_t result = 0;
        Simplify_Problem(p, &result);
        // Tested before the result: a "no solution" from an approximate answer must not remove a
        // dependence.
        if (Omega_Answer_Is_Approximate()) {
            Unreliable = true;
            return true;
        }
        if (!result) {
            if (omega_dump(2))
                std::fputs("\n@@@ unprotect_Uncoupled_... : 解なし\n", out());
            return false;
        }
        if (!repeat) {
            if (omega_dump(2)) {
                std::fputs("\n@@@ Dep_Vector After Unprotect : ", out());
                Print_DEP_Vector(v);
                std::fputs("\n\n", out());
            }
            return true;
        }
    }
}

// Works through the levels from k on and splits the vector by sign. It takes over v, which is
// freed or handed on along every path, while p stays with the caller. positive_seen tells that an
// outer level has, or may have, a positive distance.
void Omega_Merge_Dep_Vector(DEP_Vector* v, DEP_Vector_Set* set, int32_t k, bool positive_seen, Omega_Problem* p)
{
    if (k > v->Dimension) {
        if (!positive_seen && v->Element[v->Dimension - 1].Max_Distance < 1) {
            Free_DEP_Vector(v);
            return;
        }
        if (omega_dump(1)) {
            std::fputs("@@@ Omega_Merge_Dep_Vector:\t", out());
            Print_DEP_Vector(v);
            std::fputs("\n", out());
        }
        Add_DEP_Vector_By_Ranges(v, set);
        return;
    }
    const int32_t l = C.Base_Level + k - 1;
    const int32_t var = l >= 0 && l <= AFLOW_MAX_LEVEL ? N.Row[l].Distance : 0;
    const int32_t col = protected_column_of(p, var);
    // A level without a protected column has no direction to split. Its range stands, and a range
    // reaching 1 or more counts as possibly positive.
    if (!col) {
        Omega_Merge_Dep_Vector(v, set, k + 1, positive_seen || v->Element[k - 1].Max_Distance >= 1, p);
        return;
    }
    int32_t lo = 0, hi = 0, coupled = 0;
    Get_Protected_Column_Bounds(p, col, &lo, &hi, &coupled);
    if (Narrow_Level_By_Omega_Bounds(v, var, lo, hi)) {
        Free_DEP_Vector(v);
        return;
    }
    const int32_t step = level_step(l);
    if (step == 0) {
        /* the sign of an index distance says nothing of the iterations'
         * order when the step is not known */
        Omega_Merge_Dep_Vector(v, set, k + 1, positive_seen || v->Element[k - 1].Max_Distance >= 1, p);
        return;
    }
    // The first nonzero distance must be positive for the second reference to run later, so (1,
    // -2) is kept and (-1, 2) is not. Negative is therefore taken only below a positive level, and
    // zero at the common level only below one or when Ref1 comes before Ref2.
    const int32_t a = v->Element[k - 1].Min_Distance, b = v->Element[k - 1].Max_Distance;
    const bool negative = positive_seen && a < 0;
    const bool zero = a <= 0 && 0 <= b && (positive_seen || l != C.Common_Level || Ref_Is_Before(C.Ref1, C.Ref2));
    const bool positive = b > 0;
    const bool chosen[3] = { negative, zero, positive };
    int32_t last = -1;
    for (int32_t d = 0; d < 3; ++d)
        if (chosen[d])
            last = d;
    if (last < 0) {
        Free_DEP_Vector(v);
        return;
    }
    static const char* const lines[3] = { "\n@@ NEGATIVE DIR LEV(%d)\n", "\n@@ ZERO     DIR LEV(%d)\n",
                                          "\n@@ POSITIVE DIR LEV(%d)\n" };
    for (int32_t d = 0; d <= last; ++d) {
        if (!chosen[d])
            continue;
        if (omega_dump(2))
            std::fprintf(out(), lines[d], l);
        // The last chosen direction uses v itself and the earlier ones use copies, so v is still
        // whole for each copy and is given away once.
        DEP_Vector* piece = d == last ? v : Copy_DEP_Vector(v);
        // The vector counts iterations but the solver's column holds an index distance, so a
        // negative step turns the sign round.
        int32_t sign = d == 0 ? -2 : d == 1 ? 0 : 2;
        if (step < 0)
            sign = -sign;
        /* a direction the index distance cannot take has no piece */
        const bool possible = sign < 0 ? lo < 0 : sign == 0 ? lo <= 0 && 0 <= hi : hi > 0;
        if (!possible) {
            Free_DEP_Vector(piece);
            continue;
        }
        // The sign constraint and the releasing of columns change the problem, so each direction
        // gets its own copy and p stays usable for the next one.
        Omega_Problem* q = Copy_Omega_Problem(p);
        Add_Sign_Constraint(q, col, sign);
        // An earlier give-up must not be charged to this piece.
        Unreliable = false;
        if (Unprotect_And_Narrow(piece, q)) {
            if (Unreliable) {
                /* the solver gave up: the piece goes by its ranges */
                Unreliable = false;
                Add_DEP_Vector_By_Ranges(piece, set);
            } else
                Omega_Merge_Dep_Vector(piece, set, k + 1, positive_seen || d == 2, q);
        } else
            Free_DEP_Vector(piece);
        Free_Omega_Problem(q);
    }
}

// Starts at the first level with no positive distance seen. The vector is taken over; the problem
// is not freed here.
void Add_DEP_Vector_By_Omega(DEP_Vector* v, DEP_Vector_Set* set, Omega_Problem* p)
{
    Omega_Merge_Dep_Vector(v, set, 1, false, p);
}

// 0 when the base level has no distance or its column is no longer protected.
int32_t Omega_Distance_Column_Of_Base_Level(const Omega_Problem* p)
{
    if (C.Base_Level < 0 || C.Base_Level > AFLOW_MAX_LEVEL)
        return 0;
    return protected_column_of(p, N.Row[C.Base_Level].Distance);
}

// 0 when the base level is out of range or its step is not a constant both sides agree on.
int32_t Omega_Step_Of_Base_Level(void)
{
    if (C.Base_Level < 0 || C.Base_Level > AFLOW_MAX_LEVEL)
        return 0;
    return level_step(C.Base_Level);
}

// Reading clears the mark, so a second call in a row gives false; a caller that needs the answer
// twice must keep it.
bool Omega_Result_Is_Unreliable(void)
{
    const bool u = Unreliable;
    Unreliable = false;
    return u;
}

/* --- dumps ----------------------------------------------------------------------------------- */
void Print_Var_Nums(FILE* stream)
{
    std::string names[OMEGA_MAX_VARS + 1];
    for (int32_t l = 0; l <= AFLOW_MAX_LEVEL; ++l) {
        const Level_Row& r = N.Row[l];
        const Loop* loop = r.Side_Loop[0] ? r.Side_Loop[0] : r.Side_Loop[1];
        if (r.Distance)
            names[r.Distance] = "Δ" + variable_name(loop);
        // Outer levels have one index for both sides, so its name carries no side suffix, though
        // each side may still have its own quotient.
        if (l < C.Base_Level) {
            if (r.Index[0])
                names[r.Index[0]] = variable_name(loop);
            for (int32_t side = 0; side < 2; ++side)
                if (r.Quotient[side] && r.Quotient[side] != r.Index[0])
                    names[r.Quotient[side]] = variable_name(loop) + (side == 0 ? "_1B" : "_2B");
            continue;
        }
        // For a loop over i the names are i_1 and i_2 for the indexes and i_1B and i_2B for the
        // quotients. A quotient that is the index variable is skipped so that it does not
        // overwrite the name.
        for (int32_t side = 0; side < 2; ++side) {
            const Loop* own = r.Side_Loop[side] ? r.Side_Loop[side] : loop;
            if (r.Index[side])
                names[r.Index[side]] = variable_name(own) + (side == 0 ? "_1" : "_2");
            if (r.Quotient[side] && r.Quotient[side] != r.Index[side])
                names[r.Quotient[side]] = variable_name(own) + (side == 0 ? "_1B" : "_2B");
        }
    }
    std::fputs("\n================= Print_Var_Nums ===================\n", stream);
    std::fputs("@@@ Index Variables:\n", stream);
    // Numbers without a name belong to invariant terms, which the second list prints from their
    // own table.
    for (int32_t v = 1; v <= N.Count; ++v)
        if (!names[v].empty())
            std::fprintf(stream, "%2d:\t%s\n", v, names[v].c_str());
    std::fputs("@@@ Invariant Expressions:\n", stream);
    for (int32_t n = 0; n < N.Term_Count; ++n) {
        const Invariant_Term* t = N.Terms[n].Term;
        std::fprintf(stream, "%2d:\t%s\n", N.Terms[n].Var, Hopt_TreeText(t ? t->Tree : nullptr).c_str());
    }
    std::fputs("\n", stream);
}
