/*
 * The dependence test of two references and the narrowing of their
 * dependence vector.  A pair starts with a vector whose levels are
 * unbounded; the subscripts, the loop bounds and the positions of the two
 * references narrow it, and the vector then goes to the use the caller
 * asked for: a set of a nest, dependence edges, or the answer of a pairwise
 * query.  Whatever cannot be told leaves a level as it is, so an unsure pair
 * is always taken as dependent.
 */
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/AFLOW/aflow_range.h"
#include "ANALYZE/AFLOW/aflow_util.h"
#include "ANALYZE/AFLOW/omega.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/aflow_dep_test";

[[noreturn]] void fail(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }

DEP_Test_Context& C = AFLOW_Context;

FILE* out() { return AFLOW_Dump_Stream ? AFLOW_Dump_Stream : stdout; }
bool narrow_dump() { return Aflow_DumpNarrowedDepVector() && Aflow_Dump_On(); }

Loop* scope_root() { return current_scope ? current_scope->RootLoop : nullptr; }

int32_t clamp(int64_t x)
{
    return (int32_t)std::clamp<int64_t>(x, DEP_Distance_Minus_Infinity, DEP_Distance_Plus_Infinity);
}

/* The zero-dimension vector of a scalar tested as an array. */
SNF_Vector empty_vector_record {};
SNF_Vector* const Empty_SNF_Vector = &empty_vector_record;

/* The loop at nest level l on the way up from a loop (itself included). */
Loop* loop_at_level(Loop* from, int32_t l)
{
    for (Loop* x = from; x; x = x->ParentLoop)
        if (CflowNestLevelInScope(x) == l)
            return x;
    return nullptr;
}

/* The one nest level a form's linear part uses with a non-zero coefficient:
 * 0 when it has no such term, -1 when it has several. */
int32_t single_level(const ENF* e, int32_t* coefficient)
{
    const ENF_Linear_Part* p = e->Linear_Part;
    if (!p || p == ENF_Linear_Part_Unknown)
        return p ? -1 : 0;
    int32_t found = 0;
    for (int32_t l = p->Low_Level; l <= p->High_Level; ++l) {
        const int32_t a = p->Entry[l - p->Low_Level].Coefficient;
        if (!a)
            continue;
        if (found)
            return -1;
        found = l;
        *coefficient = a;
    }
    return found ? found : 0;
}

bool has_linear_terms(const ENF* e)
{
    int32_t a = 0;
    return single_level(e, &a) != 0;
}

/* The loop a single form's level names for the reference of that side: its
 * own record when the form keeps it, else the loop of that level around the
 * reference (the forms of a later scope keep only levels). */
Loop* loop_of_level(const ENF* e, int32_t l, Loop* side_loop)
{
    const ENF_Linear_Part* p = e->Linear_Part;
    Loop* named = p->Entry[l - p->Low_Level].Loop;
    Loop* around = loop_at_level(side_loop, l);
    if (named && around && named != around)
        return nullptr;
    return named ? named : around;
}

/* The step of a loop when it is a known constant (0 otherwise). */
int32_t constant_step(const Loop* loop)
{
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(loop);
    if (!li || !LI_Is(li, LI_Increment_Is_Const) || !li->Increment || li->Increment == ENF_Unknown ||
        !ENF_Is_Constant(li->Increment))
        return 0;
    return li->Increment->Constant;
}

void mark_levels_used(DEP_Vector* v, const ENF* e)
{
    const ENF_Linear_Part* p = e->Linear_Part;
    if (!p || p == ENF_Linear_Part_Unknown)
        return;
    for (int32_t l = p->Low_Level; l <= p->High_Level; ++l) {
        if (!p->Entry[l - p->Low_Level].Coefficient || l > C.Innermost_Level)
            continue;
        const int32_t k = l - C.Base_Level + 1;
        if (k >= 1 && k <= v->Dimension)
            v->Element[k - 1].Flags |= Level_Used;
    }
}

/* The distance c1 - c2 of the same element through one loop's index of
 * coefficient a: the level becomes that many iterations, exactly. */
void narrow_by_coefficient(DEP_Vector* v, int64_t d, int32_t l, Loop* loop, int32_t a, bool* independent,
                           bool* exact)
{
    const int32_t k = l - C.Base_Level + 1;
    if (d == 0) {
        *exact = true;
        *independent = Narrow_DEP_Level(v, k, 0, 0, true);
        return;
    }
    if (a == 0)
        fail(__LINE__, "制御変数の係数が0");
    if (a != 1) {
        if (d % a != 0) {
            *independent = true;
            return;
        }
        d /= a;
    }
    if (!loop || !Loop_Info_Of(loop))
        return;
    const int32_t s = constant_step(loop);
    if (s == 0)
        return;
    /* the indices of two iterations lie a multiple of the step apart only
     * when they count from one start: a start that changes within the nest
     * may shift them by any amount */
    if (s != 1 && s != -1 && !LI_Is(Loop_Info_Of(loop), LI_Lower_Bound_Is_INV))
        return;
    if (s != 1) {
        if (d % s != 0) {
            *independent = true;
            return;
        }
        d /= s;
    }
    if (d < DEP_Distance_Minus_Infinity || d > DEP_Distance_Plus_Infinity)
        return;
    *exact = true;
    *independent = Narrow_DEP_Level(v, k, (int32_t)d, (int32_t)d, true);
}

/* The other reference's subscript x lies beyond every value of a * i + c
 * that the loop's bound allows. */
bool subscript_beyond_loop_bound(const ENF* x, const Loop_Bound_Exp* bound, int32_t a, int32_t c,
                                 int32_t condition)
{
    if (!x || x == ENF_Unknown || !bound || bound == Loop_Bound_Exp_Unknown || condition == CONDITION_UNKNOWN)
        return false;
    if (bound->Bound_OP_Kind != SINGLE_ENF) {
        if (condition == INDEX_IS_GE_THAN && bound->Bound_OP_Kind != MAX_ENF)
            return false;
        if (condition == INDEX_IS_LE_THAN && bound->Bound_OP_Kind != MIN_ENF)
            return false;
    }
    for (int32_t n = 0; n < bound->Count; ++n) {
        const Loop_Bound_Entry& entry = bound->Entry[n];
        if (entry.Divisor != 1 || !entry.Enf || entry.Enf == ENF_Unknown)
            continue;
        const int64_t product = (int64_t)a * entry.Enf->Constant;
        if (product < INT32_MIN || product > INT32_MAX)
            continue;
        ENF* t = a == 1 ? nullptr : ENF_Add_Multiple(a, entry.Enf, ENF_Zero);
        if (t == ENF_Unknown)
            continue;
        int32_t diff = 0;
        const ENF* scaled = t ? t : entry.Enf;
        const bool known = ENF_Constant_Difference(x, scaled, C.Base_Level, &diff);
        /* the difference without the wrap of the 32-bit one */
        int64_t delta = (int64_t)x->Constant - (int64_t)scaled->Constant - c;
        if (t)
            Free_ENF(t);
        if (!known)
            continue;
        if (a < 0)
            delta = -delta;
        if (condition == INDEX_IS_LE_THAN) {
            if (delta > 0)
                return true;
        } else if (condition == INDEX_IS_GE_THAN) {
            if (delta < 0)
                return true;
        } else
            fail(__LINE__, "ループ境界の条件が不正");
    }
    return false;
}

/* A single simple form a * i + c of the reference on the given side, with i
 * the index of a loop that has loop information. */
struct Simple_Form {
    int32_t Level;
    int32_t A;
    struct Loop* Loop;
    const Loop_Info_Of_AFLOW* Info;
};
bool simple_form(const ENF* e, Loop* side_loop, Simple_Form* f)
{
    if (e->Nonlinear_Part)
        return false;
    int32_t a = 0;
    const int32_t l = single_level(e, &a);
    if (l <= 0)
        return false;
    Loop* loop = loop_of_level(e, l, side_loop);
    if (!loop || !Loop_Info_Of(loop))
        return false;
    *f = { l, a, loop, Loop_Info_Of(loop) };
    return true;
}

/* x (no loop terms) against the simple form of the other reference. */
bool beyond_bounds(const ENF* x, const ENF* e, Loop* side_loop)
{
    Simple_Form f;
    if (has_linear_terms(x) || !simple_form(e, side_loop, &f))
        return false;
    return subscript_beyond_loop_bound(x, f.Info->Lower_Bound, f.A, e->Constant, f.Info->Lower_Bound_Condition) ||
           subscript_beyond_loop_bound(x, f.Info->Upper_Bound, f.A, e->Constant, f.Info->Upper_Bound_Condition);
}

/* Two simple subscripts i1 + c1 and i2 + c2 of the indexes of two nested
 * loops, coefficient 1 each, where a bound of the inner loop is the outer
 * index plus a constant: the element of the inner reference lies on one side
 * of the outer index, so the outer loop's distance (and the inner one's,
 * when both references are inside the inner loop) has one sign. */
bool triangular_rule(DEP_Vector* v, const ENF* e1, const Simple_Form& f1, const ENF* e2, const Simple_Form& f2)
{
    if (f1.A != 1 || f2.A != 1 || f1.Level == f2.Level || f1.Loop == f2.Loop)
        return false;
    if (f1.Level > C.Innermost_Level && f2.Level > C.Innermost_Level)
        return false;
    for (const Simple_Form* f : { &f1, &f2 })
        if (!LI_Is(f->Info, LI_Increment_Is_Positive) || f->Info->Lower_Bound_Condition != INDEX_IS_GE_THAN ||
            f->Info->Upper_Bound_Condition != INDEX_IS_LE_THAN)
            return false;
    const bool first_inner = f2.Level < f1.Level;
    const Simple_Form& inner = first_inner ? f1 : f2;
    const Simple_Form& outer = first_inner ? f2 : f1;
    const ENF* e_inner = first_inner ? e1 : e2;
    const ENF* e_outer = first_inner ? e2 : e1;
    const int32_t m = outer.Level + 1;
    const int32_t k_outer = outer.Level - C.Base_Level + 1;
    const int32_t k_inner = inner.Level - C.Base_Level + 1;
    const bool both_inside = Loop_Is_Inside(C.Loop1, inner.Loop) && Loop_Is_Inside(C.Loop2, inner.Loop);
    for (int32_t side = 0; side < 2; ++side) {
        const Loop_Bound_Exp* b = side == 0 ? inner.Info->Lower_Bound : inner.Info->Upper_Bound;
        const int32_t wanted = side == 0 ? MAX_ENF : MIN_ENF;
        if (!b || b == Loop_Bound_Exp_Unknown || (b->Bound_OP_Kind != SINGLE_ENF && b->Bound_OP_Kind != wanted))
            continue;
        for (int32_t n = 0; n < b->Count; ++n) {
            const Loop_Bound_Entry& entry = b->Entry[n];
            if (entry.Divisor != 1 || !entry.Enf || entry.Enf == ENF_Unknown)
                continue;
            /* the outer reference's subscript, as the bound sees it */
            int32_t d0 = 0;
            if (!ENF_Constant_Difference(entry.Enf, e_outer, m, &d0))
                continue;
            const int64_t raw = (int64_t)entry.Enf->Constant - e_outer->Constant;
            /* lower bound: the inner element is at least the outer one plus
             * delta; upper bound: at most the outer one minus delta */
            const int64_t delta = side == 0 ? raw + e_inner->Constant : -raw - e_inner->Constant;
            if (delta < 0)
                continue;
            /* the distance of the outer loop's level from the inner
             * reference to the outer one, or the other way */
            const bool positive = (side == 0) == first_inner;
            const int32_t lo = positive ? (delta > 0 ? 1 : 0) : DEP_Distance_Minus_Infinity;
            const int32_t hi = positive ? DEP_Distance_Plus_Infinity : (delta > 0 ? -1 : 0);
            if (Narrow_DEP_Level(v, k_outer, lo, hi, false))
                return true;
            if (both_inside && Narrow_DEP_Level(v, k_inner, lo, hi, false))
                return true;
            return false;
        }
    }
    return false;
}

/* The rules that put a pair apart by the loops' bounds. */
bool bound_rules(DEP_Vector* v, const ENF* e1, const ENF* e2)
{
    if (beyond_bounds(e2, e1, C.Loop1) || beyond_bounds(e1, e2, C.Loop2))
        return true;
    Simple_Form f1, f2;
    return simple_form(e1, C.Loop1, &f1) && simple_form(e2, C.Loop2, &f2) && triangular_rule(v, e1, f1, e2, f2);
}

void print_pair()
{
    Print_Ref_Brief(C.Ref1);
    std::fputs("\t->\t", out());
    Print_Ref_Brief(C.Ref2);
}

/* The last subscript moved by offset elements (an access to the next
 * element of a widened reference). */
void shift_last(SNF_Vector* snf, int32_t offset)
{
    if (offset)
        Shift_Last_Subscript(snf, offset);
}

int32_t access_count(const ILNode* ref)
{
    const int32_t k = (int32_t)((RP(ref)->RefFlagWord & RF_CoalescingMask) >> RF_CoalescingShift);
    /* a count never set is one access, as every new RefPoint has */
    return k == 0 ? 1 : k;
}

/* The pair's vector turned into dependence edges (with the kinds the pair
 * can have). */
/* attach: each edge gets its own copy of the vector (the parallelizer's
 * edges). */
void create_edges_of_vector(const DEP_Vector* v, int32_t kinds, bool exact, bool attach)
{
    Loop* carrier = nullptr;
    int32_t minimum = 0;
    bool uniform = false;
    if (Find_Carrier_Of_DEP_Vector(v, &carrier, &minimum, &uniform))
        Add_DEP_Edges_For_Kinds(C.Ref1, C.Ref2, kinds, carrier, minimum, uniform, exact,
                                attach ? const_cast<DEP_Vector*>(v) : nullptr);
}

bool omega_dump(int32_t level) { return AFLOW_Dump_Stream && Omega_Dump_Level(level); }

/* The pair as an integer problem: false (with no problem left) when the
 * problem has no solution; otherwise the vector is narrowed and the problem
 * is kept while it still has distance columns to split. */
bool omega_narrow(DEP_Vector* v, const SNF_Vector* snf1, const SNF_Vector* snf2, Omega_Problem** kept)
{
    *kept = nullptr;
    Omega_Problem* p = Build_Omega_Problem_Of_Refs(snf1, snf2);
    if (omega_dump(2)) {
        std::fputs("\n＠＠＠＠＠＠＠＠＠＠＠＠＠＠\n＠　ＯＭＥＧＡ　ＴＥＳＴ　＠\n＠＠＠＠＠＠＠＠＠＠＠＠＠＠\n", out());
        print_pair();
        std::fputs("\n", out());
        if (p && omega_dump(3))
            Print_Var_Nums(out());
    }
    if (!p)
        return true;
    int32_t result = 0;
    Simplify_Problem(p, &result);
    if (Omega_Answer_Is_Approximate()) {
        Free_Omega_Problem(p);
        return true;
    }
    if (!result || !Problem_Has_Solution(p)) {
        if (omega_dump(1))
            std::fputs("@@@ OMEGA_Simplify：\t解なし\n", out());
        Free_Omega_Problem(p);
        return false;
    }
    (void)Omega_Result_Is_Unreliable();
    if (!Unprotect_And_Narrow(v, p)) {
        if (omega_dump(1))
            std::fputs("@@@ OMEGA_Unprotect：\t解なし\n", out());
        Free_Omega_Problem(p);
        return false;
    }
    if (omega_dump(1)) {
        std::fputs("@@@ Omega_Dep_Vector:\t", out());
        Print_DEP_Vector(v);
        std::fputs("\n", out());
    }
    if (Omega_Result_Is_Unreliable() || p->num_protected_col == 0)
        Free_Omega_Problem(p);
    else
        *kept = p;
    return true;
}

/* Whether the pair still meets with the base level's distance of the given
 * sign (+1: at least 0, +2: above 0); true when the problem cannot tell. */
bool omega_allows_sign(Omega_Problem* p, int32_t sign)
{
    const int32_t col = Omega_Distance_Column_Of_Base_Level(p);
    const int32_t step = Omega_Step_Of_Base_Level();
    if (!col || step == 0)
        return true;
    Omega_Problem* q = Copy_Omega_Problem(p);
    Add_Sign_Constraint(q, col, step < 0 ? -sign : sign);
    const bool has = Problem_Has_Solution(q) != 0;
    Free_Omega_Problem(q);
    return has;
}

/* The base of the element access that holds a reference: null when the
 * reference is no subscripted element. */
const ILNode* element_base_of(const ILNode* ref)
{
    const ILNode* p = IL_ParentThroughLinks(ref);
    return p && IL_Kind(p) == IL_SUBSCRIPT_INDEX ? IL_Op(p, 1) : nullptr;
}

SNF_Vector* subscript_vector_of(const ILNode* ref)
{
    const Object* o = RP(ref)->Object;
    if (opt_aflow_analyze_scalar_object && o && o->Kind == OBJ_SCALAR)
        return Empty_SNF_Vector;
    auto* v = static_cast<SNF_Vector*>(RP(ref)->SNF_Vector);
    return v == SNF_Vector_Unknown ? nullptr : v;
}
} // namespace

namespace {
/* Two base trees of one value throughout the nest: the same tree of
 * invariant leaves, or the same cast of such a pointer to an array of the
 * same element type. */
bool same_fixed_base(const ILNode* b1, const ILNode* b2, const Loop* nest)
{
    if (!b1 || !b2)
        return false;
    if (IL_Kind(b1) == IL_ARRAY_CAST || IL_Kind(b2) == IL_ARRAY_CAST)
        return IL_Kind(b1) == IL_Kind(b2) && IL_Word(b1, 2) == IL_Word(b2, 2) && IL_Word(b1, 3) == IL_Word(b2, 3) &&
               IL_Op(b1, 2) && IL_Op(b2, 2) && IL_Kind(IL_Op(b1, 2)) == IL_ID &&
               Hopt_IsSameExp(IL_Op(b1, 2), IL_Op(b2, 2)) && same_fixed_base(IL_Op(b1, 1), IL_Op(b2, 1), nest);
    return Hopt_IsSameExp(b1, b2) && Hopt_IsLoopInvariantExp(b1, nest);
}
} // namespace

bool Element_Bases_Are_Same(const ILNode* ref1, const ILNode* ref2, const Loop* nest)
{
    const ILNode* b1 = element_base_of(ref1);
    const ILNode* b2 = element_base_of(ref2);
    if (!nest)
        return false;
    return same_fixed_base(b1, b2, nest);
}

/* --- vectors and distances -------------------------------------------------------- */
DEP_Vector* New_Unbounded_DEP_Vector(int32_t n, Loop* innermost)
{
    DEP_Vector* v = Create_DEP_Vector(n);
    Loop* l = innermost;
    for (int32_t k = n; k >= 1; --k) {
        if (!l)
            fail(__LINE__, "ループのネストがおかしい");
        v->Element[k - 1].Min_Distance = DEP_Distance_Minus_Infinity;
        v->Element[k - 1].Max_Distance = DEP_Distance_Plus_Infinity;
        v->Element[k - 1].Loop = l;
        v->Element[k - 1].Flags = 0;
        l = l->ParentLoop;
    }
    return v;
}

DEP_Vector* Truncate_DEP_Vector(const DEP_Vector* v)
{
    DEP_Vector* t = Create_DEP_Vector(C.Vector_Levels);
    for (int32_t k = 0; k < C.Vector_Levels && k < v->Dimension; ++k) {
        t->Element[k].Min_Distance = v->Element[k].Min_Distance;
        t->Element[k].Max_Distance = v->Element[k].Max_Distance;
        t->Element[k].Loop = v->Element[k].Loop;
    }
    return t;
}

void Shift_Last_Subscript(SNF_Vector* snf, int32_t offset)
{
    if (!snf || snf == SNF_Vector_Unknown || snf->Dimension < 1)
        return;
    ENF* e = snf->Element[snf->Dimension - 1];
    if (!e || e == ENF_Unknown)
        return;
    if (e == ENF_Zero || e == ENF_One) {
        /* the shared forms stay as they are: the vector gets its own */
        e = Create_ENF_Constant(e->Constant);
        snf->Element[snf->Dimension - 1] = e;
    }
    e->Constant += offset;
    if (e->NL_Exp && e->NL_Exp->Exp)
        e->NL_Exp->Exp = NL_Add_Const(e->NL_Exp->Exp, offset);
}

ILNode* Find_Ref_Of_Object_In_Alias_Chain(ILNode* ref, Object* object)
{
    for (ILNode* a = RP(ref)->AliasChain; a && a != ref; a = RP(a)->AliasChain)
        if (RP(a)->Object == object)
            return a;
    return nullptr;
}

bool DEP_Vector_Is_Unbounded(const DEP_Vector* v)
{
    for (int32_t k = 0; k < v->Dimension; ++k)
        if (v->Element[k].Min_Distance != DEP_Distance_Minus_Infinity ||
            v->Element[k].Max_Distance != DEP_Distance_Plus_Infinity)
            return false;
    return true;
}

int32_t Saturated_Multiply(int32_t c, int32_t d)
{
    if (c == 0)
        return 0;
    if (d == DEP_Distance_Plus_Infinity || d == DEP_Distance_Minus_Infinity)
        return c > 0 ? d : -d;
    const double p = (double)c * (double)d;
    if (p > 1073741821.0)
        return DEP_Distance_Plus_Infinity;
    if (p < -1073741821.0)
        return DEP_Distance_Minus_Infinity;
    return (int32_t)p;
}

int32_t Saturated_Add(int32_t a, int32_t b, int32_t limit)
{
    const bool ai = a == DEP_Distance_Plus_Infinity || a == DEP_Distance_Minus_Infinity;
    const bool bi = b == DEP_Distance_Plus_Infinity || b == DEP_Distance_Minus_Infinity;
    if (ai && bi && a != b)
        return limit;
    if (ai)
        return a;
    if (bi)
        return b;
    const int64_t s = (int64_t)a + b;
    if (s > 1073741821)
        return DEP_Distance_Plus_Infinity;
    if (s < -1073741821)
        return DEP_Distance_Minus_Infinity;
    return (int32_t)s;
}

void Add_Scaled_Distance_Range(int32_t c, DEP_Range r, DEP_Range* acc)
{
    auto in_range = [](int32_t x) { return x >= DEP_Distance_Minus_Infinity && x <= DEP_Distance_Plus_Infinity; };
    if (!in_range(c) || !in_range(r.Min) || !in_range(r.Max) || !in_range(acc->Min) || !in_range(acc->Max))
        fail(__LINE__, "依存距離が不正");
    if (r.Min > r.Max || acc->Min > acc->Max)
        fail(__LINE__, "依存範囲の下限が上限を超えている");
    const int32_t x = Saturated_Multiply(c, r.Min), y = Saturated_Multiply(c, r.Max);
    acc->Min = Saturated_Add(acc->Min, std::min(x, y), DEP_Distance_Minus_Infinity);
    acc->Max = Saturated_Add(acc->Max, std::max(x, y), DEP_Distance_Plus_Infinity);
}

namespace {
/* The step of a loop when it is one invariant term times a coefficient. */
const ENF_Nonlinear_Part* symbolic_increment(const Loop* loop)
{
    const Loop_Info_Of_AFLOW* li = loop ? Loop_Info_Of(loop) : nullptr;
    const ENF* s = li ? li->Increment : nullptr;
    if (!s || s == ENF_Unknown || s->Constant != 0 || s->Linear_Part || !s->Nonlinear_Part ||
        s->Nonlinear_Part == ENF_Nonlinear_Part_Unknown)
        return nullptr;
    return s->Nonlinear_Part;
}

/* Both subscripts a * i + c of one loop with the same a and c, their
 * nonlinear parts apart by a multiple of the loop's symbolic step. */
void symbolic_step_rule(DEP_Vector* v, const ENF* e1, const ENF* e2, bool* independent, bool* exact)
{
    int32_t a1 = 0, a2 = 0;
    const int32_t l1 = single_level(e1, &a1), l2 = single_level(e2, &a2);
    if (l1 <= 0 || l1 != l2 || a1 != a2 || e1->Constant != e2->Constant)
        return;
    Loop* x1 = loop_of_level(e1, l1, C.Loop1);
    Loop* x2 = loop_of_level(e2, l2, C.Loop2);
    const ENF_Nonlinear_Part* step = x1 == x2 ? symbolic_increment(x1) : nullptr;
    if (!step)
        return;
    ENF* d = ENF_Add_Multiple(-1, e2, e1);
    if (d == ENF_Unknown)
        return;
    *independent = Narrow_By_Symbolic_Step(v, d->Nonlinear_Part, step, l1, a1, exact);
    Free_ENF(d);
}

/* The one term of a nonlinear part that covers one level with one term. */
const ENF_Term* single_term(const ENF_Nonlinear_Part* p)
{
    if (!p || p == ENF_Nonlinear_Part_Unknown || p->Low_Level != p->High_Level)
        return nullptr;
    const ENF_Term_List* l = p->Entry[0];
    if (!l || l == ENF_Term_List_Unknown || l->Count != 1)
        return nullptr;
    return &l->Entry[0];
}

bool holds_symbol(HashTable* set, const DictSymbol* s)
{
    return set && s && HashLookup(set, reinterpret_cast<HashWord>(s)) != 0;
}

/* A directive that declares level k independent: a level of one distance
 * stays when the subscripts' nonlinear parts agree, and is no dependence
 * when they differ somewhere; any other level becomes [0, 0]. */
bool narrow_level_by_directive(DEP_Vector* v, int32_t k, const SNF_Vector* snf1, const SNF_Vector* snf2)
{
    DEP_Vector_Element& e = v->Element[k - 1];
    if (e.Min_Distance != e.Max_Distance) {
        e.Min_Distance = e.Max_Distance = 0;
        return false;
    }
    if (!snf1 || !snf2)
        return false;
    for (int32_t d = 0; d < snf1->Dimension && d < snf2->Dimension; ++d) {
        const ENF* x = snf1->Element[d];
        const ENF* y = snf2->Element[d];
        if (!x || !y || x == ENF_Unknown || y == ENF_Unknown)
            continue;
        /* the same terms varying in the nest are no different elements */
        if ((x->Nonlinear_Part || y->Nonlinear_Part) &&
            !Nonlinear_Parts_Equal(x->Nonlinear_Part, y->Nonlinear_Part, C.Base_Level) &&
            !Nonlinear_Parts_Equal(x->Nonlinear_Part, y->Nonlinear_Part, AFLOW_MAX_LEVEL + 1))
            return true;
    }
    return false;
}
} // namespace

namespace {

/* Where a block lies against a loop of the nest below the common loop. */
int32_t block_position_to_loop(const BBlock* block, const Loop* loop)
{
    const Loop* own = block && block->Ext ? block->Ext->BelongingLoop : nullptr;
    if (own && CflowNestLevelInScope(own) >= CflowNestLevelInScope(loop))
        return POSITION_INSIDE;
    const BBlock* h = CflowLoopHeader(loop);
    if (!block || !h)
        return POSITION_UNKNOWN;
    const bool before = CflowIsBackwardBBlock(block, h) != 0;
    const bool after = CflowIsBackwardBBlock(h, block) != 0;
    if (before == after)
        return POSITION_UNKNOWN;
    return before ? POSITION_BEFORE : POSITION_AFTER;
}

/* The nest level of the last level of the vector's leading run of [0, 0]
 * levels (the level above the vector's first when there is none). */
int32_t last_zero_prefix_level(const DEP_Vector* v)
{
    int32_t k = 0;
    while (k < v->Dimension && v->Element[k].Min_Distance == 0 && v->Element[k].Max_Distance == 0)
        ++k;
    if (k == 0)
        return v->Dimension >= 1 && v->Element[0].Loop ? CflowNestLevelInScope(v->Element[0].Loop) - 1
                                                       : C.Base_Level - 1;
    return C.Base_Level + k - 1;
}
} // namespace

void Location_Distance_Range(int32_t p1, int32_t p2, bool lower, bool final, bool runs, int32_t* lo, int32_t* hi)
{
    *lo = DEP_Distance_Minus_Infinity;
    *hi = DEP_Distance_Plus_Infinity;
    switch (p1 * 3 + p2) {
    case POSITION_INSIDE * 3 + POSITION_BEFORE:
        if (lower)
            *hi = 0;
        break;
    case POSITION_INSIDE * 3 + POSITION_AFTER:
        if (final)
            *lo = 0;
        break;
    case POSITION_BEFORE * 3 + POSITION_INSIDE:
        if (lower)
            *lo = 0;
        break;
    case POSITION_BEFORE * 3 + POSITION_BEFORE:
        if (lower)
            *lo = *hi = 0;
        break;
    case POSITION_BEFORE * 3 + POSITION_AFTER:
        if (final)
            *lo = runs ? 1 : 0;
        break;
    case POSITION_AFTER * 3 + POSITION_INSIDE:
        if (final)
            *hi = 0;
        break;
    case POSITION_AFTER * 3 + POSITION_BEFORE:
        if (final)
            *hi = runs ? -1 : 0;
        break;
    case POSITION_AFTER * 3 + POSITION_AFTER:
        if (final)
            *lo = *hi = 0;
        break;
    default: break;
    }
}

void Narrow_By_Locations(DEP_Vector* v, bool* independent, bool* improvable)
{
    constexpr int32_t P = DEP_Distance_Plus_Infinity, M = DEP_Distance_Minus_Infinity;
    *independent = false;
    const int32_t m = last_zero_prefix_level(v) + 1;
    int32_t p1 = POSITION_INSIDE, p2 = POSITION_INSIDE;
    for (int32_t l = C.Common_Level + 1; l <= C.Innermost_Level && !*independent; ++l) {
        const int32_t k = l - C.Base_Level + 1;
        if (k < 1 || k > v->Dimension)
            continue;
        const Loop* loop = v->Element[k - 1].Loop;
        if (!loop)
            fail(__LINE__, "依存ループがない");
        const Loop_Info_Of_AFLOW* li = Loop_Info_Of(loop);
        if (!li) {
            if (CflowNestLevelInScope(loop) >= 0 && CflowNestLevelInScope(loop) <= AFLOW_MAX_LEVEL)
                fail(__LINE__, "AFLOWのループ情報が設定されていない");
            continue;
        }
        /* a reference found outside a loop is outside the loops below it */
        if (p1 == POSITION_INSIDE)
            p1 = block_position_to_loop(C.Block1, loop);
        if (p2 == POSITION_INSIDE)
            p2 = block_position_to_loop(C.Block2, loop);
        if (p1 == POSITION_UNKNOWN || p2 == POSITION_UNKNOWN)
            continue;
        const bool lower = LI_Is(li, LI_Lower_Bound_Is_INV) || li->Lower_Bound_INV_Level <= m;
        const bool final = LI_Is(li, LI_Final_Value_Is_INV) || li->Final_Value_INV_Level <= m;
        int32_t lo = M, hi = P;
        Location_Distance_Range(p1, p2, lower, final, LI_Is(li, LI_Loop_Length_Is_Positive), &lo, &hi);
        *independent = Narrow_DEP_Level(v, k, lo, hi, false);
    }
    if (!*independent)
        *improvable = DEP_Vector_Is_Improvable(v);
    if (narrow_dump() && (*independent || !DEP_Vector_Is_Unbounded(v))) {
        std::fputs("    ...\t->\t    ...\tLoc_Narrowed: ", out());
        if (*independent)
            std::fputs("φ", out());
        else {
            Print_DEP_Vector(v);
            std::fputs("\t", out());
            if (*improvable)
                std::fputs("改善可能?", out());
        }
        std::fputs("\n", out());
    }
}

bool Narrow_By_Symbolic_Step(DEP_Vector* v, const ENF_Nonlinear_Part* difference, const ENF_Nonlinear_Part* step,
                             int32_t level, int32_t a, bool* exact)
{
    const ENF_Term* t = single_term(difference);
    const ENF_Term* u = single_term(step);
    if (!t || !u || difference->Low_Level != step->Low_Level || t->Term != u->Term || a == 0 || u->Coefficient == 0)
        return false;
    /* a term that an outer loop of the nest changes makes the loop's
     * iterations of different lengths in different outer iterations */
    if (difference->Low_Level > C.Base_Level)
        return false;
    const int64_t divisor = (int64_t)a * u->Coefficient;
    if (t->Coefficient % divisor != 0)
        return true;
    const int64_t q = t->Coefficient / divisor;
    if (q < DEP_Distance_Minus_Infinity || q > DEP_Distance_Plus_Infinity)
        return false;
    *exact = true;
    return Narrow_DEP_Level(v, level - C.Base_Level + 1, (int32_t)q, (int32_t)q, true);
}

bool Narrow_By_Directive(DEP_Vector* v, const SNF_Vector* snf1, const SNF_Vector* snf2)
{
    if (!opt_aflow_directive || !v)
        return false;
    const DictSymbol* s = C.Pair_Object ? C.Pair_Object->Symbol : nullptr;
    bool independent = false;
    for (int32_t k = 1; k <= v->Dimension && !independent; ++k) {
        const Loop* l = v->Element[k - 1].Loop;
        if (!l)
            continue;
        if (const PseudoVecDirective* d = l->PseudoVecDirective_) {
            if (d->IndepAllSymbol || holds_symbol(d->IndepSpecified, s))
                independent = narrow_level_by_directive(v, k, snf1, snf2);
            if (!independent && d->Vec)
                narrow_level_by_directive(v, k, snf1, snf2);
        }
        if (!independent)
            if (const ParallelDirective* d = l->ParallelDirective_; d && holds_symbol(d->IndepSet, s))
                independent = narrow_level_by_directive(v, k, snf1, snf2);
    }
    if (independent && narrow_dump())
        std::fputs("Narrowed_By_Directive : φ\n", out());
    return independent;
}

/* --- narrowing ------------------------------------------------------------------------- */
bool Narrow_DEP_Level(DEP_Vector* v, int32_t k, int32_t lo, int32_t hi, bool exact)
{
    if (k > v->Dimension)
        return false;
    if (k < 1) {
        if (lo <= 0 && 0 <= hi)
            return false;
        C.Dependence_Possible = 0;
        return true;
    }
    const int32_t requested_hi = hi;
    lo = clamp(lo);
    hi = clamp(hi);
    DEP_Vector_Element& e = v->Element[k - 1];
    if (hi < e.Min_Distance || lo > e.Max_Distance)
        return true;
    if (exact) {
        if (!(e.Flags & Level_Narrowed))
            e.Flags |= Level_Exact;
        else if (!((e.Flags & Level_Exact) && lo == e.Min_Distance && hi == e.Max_Distance))
            e.Flags &= ~Level_Exact;
    } else
        e.Flags &= ~Level_Exact;
    e.Flags |= Level_Narrowed;
    e.Min_Distance = std::max(e.Min_Distance, lo);
    e.Max_Distance = std::min(e.Max_Distance, hi);
    if (requested_hi >= 0)
        return false;
    if (k == 2 && v->Element[0].Min_Distance < 1) {
        if (v->Element[0].Max_Distance < 1)
            return true;
        v->Element[0].Min_Distance = 1;
    }
    for (int32_t j = 1; j < k; ++j)
        if (v->Element[j - 1].Max_Distance > 0)
            return false;
    return true;
}

bool DEP_Vector_Is_Improvable(const DEP_Vector* v)
{
    auto sign = [](int32_t x) { return x < 0 ? -1 : x > 0 ? 1 : 0; };
    for (int32_t k = 0; k < v->Dimension; ++k)
        if ((v->Element[k].Flags & Level_Used) && sign(v->Element[k].Min_Distance) != sign(v->Element[k].Max_Distance))
            return true;
    return false;
}

void Narrow_By_Subscripts(DEP_Vector* v, const SNF_Vector* snf1, const SNF_Vector* snf2, bool* independent,
                          bool* improvable, bool* exact)
{
    *independent = false;
    *improvable = false;
    if (snf1->Dimension != snf2->Dimension)
        fail(__LINE__, "参照1と参照2の添字ベクトルの次元が異なる");
    bool all_exact = true;
    for (int32_t d = 0; d < snf1->Dimension && !*independent; ++d) {
        const ENF* e1 = snf1->Element[d];
        const ENF* e2 = snf2->Element[d];
        if (!e1 || !e2 || e1 == ENF_Unknown || e2 == ENF_Unknown) {
            all_exact = false;
            continue;
        }
        mark_levels_used(v, e1);
        mark_levels_used(v, e2);
        bool dim_exact = false;
        const bool nonlinear_equal = Nonlinear_Parts_Equal(e1->Nonlinear_Part, e2->Nonlinear_Part, C.Base_Level);
        if (nonlinear_equal) {
            int32_t a1 = 0, a2 = 0;
            const int32_t l1 = single_level(e1, &a1), l2 = single_level(e2, &a2);
            if (l1 == 0 && l2 == 0) {
                if (e1->Constant == e2->Constant)
                    dim_exact = true;
                else
                    *independent = true;
            } else if (l1 > 0 && l1 == l2) {
                Loop* x1 = loop_of_level(e1, l1, C.Loop1);
                Loop* x2 = loop_of_level(e2, l2, C.Loop2);
                if (x1 && x1 == x2) {
                    if (a1 == a2)
                        narrow_by_coefficient(v, (int64_t)e1->Constant - e2->Constant, l1, x1, a1, independent,
                                              &dim_exact);
                } else if (!*independent) {
                    *independent = bound_rules(v, e1, e2);
                }
            } else {
                *independent = bound_rules(v, e1, e2);
            }
        } else {
            /* the nonlinear parts differ: a loop stepping by an invariant
             * term may still tell the distance; then the bound rules take
             * the subscripts with their nonlinear parts */
            symbolic_step_rule(v, e1, e2, independent, &dim_exact);
            if (!*independent)
                *independent = bound_rules(v, e1, e2);
        }
        all_exact = all_exact && dim_exact;
    }
    if (!*independent) {
        *improvable = DEP_Vector_Is_Improvable(v);
        *exact = all_exact;
    } else
        *exact = false;
    if (narrow_dump()) {
        print_pair();
        std::fputs("\tSNF_Narrowed: ", out());
        if (*independent)
            std::fputs("φ", out());
        else {
            Print_DEP_Vector(v);
            std::fputs("\t", out());
            if (*improvable)
                std::fputs("改善可能?", out());
            if (*exact)
                std::fputs(" 確定", out());
        }
        std::fputs("\n", out());
    }
}

/* --- the test ---------------------------------------------------------------------------- */
void Test_Dependence_Of_Element_Accesses(int32_t use, int32_t kinds, SNF_Vector* snf1, SNF_Vector* snf2,
                                         ILNode* ref1, ILNode* ref2, int32_t offset1, int32_t offset2)
{
    (void)ref1;
    (void)ref2;
    C.Uniform_Found = 0;
    C.Found_Kinds = 0;
    C.Carried = 0;
    shift_last(snf1, offset1);
    shift_last(snf2, offset2);
    C.Dependence_Possible = 1;
    DEP_Vector* v = nullptr;
    bool exact = false;
    SNF_Vector* copy2 = nullptr;
    bool independent = false;
    bool improvable = false;
    SNF_Vector* s2 = snf2;
    if (snf1 && snf2) {
        v = New_Unbounded_DEP_Vector(C.Vector_Levels, C.Innermost_Loop);
        if (use == USE_FOR_SIBLING_LOOPS && snf2 != Empty_SNF_Vector) {
            copy2 = Copy_SNF_Vector(snf2);
            for (int32_t d = 0; d < copy2->Dimension; ++d) {
                ENF* e = copy2->Element[d];
                if (!e || e == ENF_Unknown || !e->Linear_Part || e->Linear_Part == ENF_Linear_Part_Unknown)
                    continue;
                ENF_Linear_Part* p = e->Linear_Part;
                for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k)
                    if (p->Entry[k].Loop == C.Sibling_Loop2)
                        p->Entry[k].Loop = C.Sibling_Loop1;
            }
            s2 = copy2;
        }
        if (snf1 != Empty_SNF_Vector || s2 != Empty_SNF_Vector) {
            if (snf1->Dimension == s2->Dimension)
                Narrow_By_Subscripts(v, snf1, s2, &independent, &improvable, &exact);
            else
                fail(__LINE__, "参照1と参照2の添字ベクトルの次元が異なる");
            if (opt_aflow_range_test && !independent && !exact && use != USE_FOR_SIBLING_LOOPS &&
                Range_Test_May_Help(v, snf1, s2)) {
                independent = RangeTest_Dep_Vector(v, snf1, s2);
                improvable = true;
            }
            /* the loops below the common loop that one reference lies
             * before or after */
            if (!independent && use != USE_FOR_SIBLING_LOOPS && C.Innermost_Loop != C.Common_Loop &&
                !(C.Ref1_In_Triplet && C.Ref2_In_Triplet) &&
                !(C.Loop1 == C.Innermost_Loop && C.Loop2 == C.Innermost_Loop))
                Narrow_By_Locations(v, &independent, &improvable);
        } else
            exact = true;
        if (independent && C.Sibling_Flag && !C.Carried)
            for (int32_t k = 0; k < v->Dimension; ++k)
                if (v->Element[k].Max_Distance < 0)
                    C.Carried = 1;
    } else {
        if (narrow_dump()) {
            print_pair();
            std::fputs("\tSNF_Narrowed: 添字不明\n", out());
        }
        if (!(use == USE_FOR_DISTANCE_RANGE && C.Vector_Levels == 1))
            v = New_Unbounded_DEP_Vector(C.Vector_Levels, C.Innermost_Loop);
    }
    Omega_Problem* problem = nullptr;
    if (!independent && v && snf1 && s2 && snf1 != Empty_SNF_Vector && s2 != Empty_SNF_Vector &&
        (Aflow_ForceOmegaTest() || (opt_aflow_use_omega_test && improvable)))
        independent = !omega_narrow(v, snf1, s2, &problem);
    if (!independent && v)
        independent = Narrow_By_Directive(v, snf1, s2);
    if (!independent && v)
        independent = Narrow_By_Independent_Objects(v, snf1, s2);
    if (!independent && v) {
        /* the scope's body runs once */
        Loop* root = scope_root();
        if (root && v->Element[0].Loop == root) {
            if (v->Element[0].Min_Distance <= 0 && 0 <= v->Element[0].Max_Distance) {
                v->Element[0].Min_Distance = v->Element[0].Max_Distance = 0;
            } else
                independent = true;
        }
    }
    if (!independent) {
        if (narrow_dump() && v) {
            std::fputs("Final_DEP_Vector -> ", out());
            Print_DEP_Vector(v);
            std::fputs("\n", out());
        }
        switch (use) {
        case USE_FOR_SET:
            if (problem)
                Add_DEP_Vector_By_Omega(v, C.Current_Set, problem);
            else
                Add_DEP_Vector_By_Ranges(v, C.Current_Set);
            v = nullptr;
            break;
        case USE_FOR_EDGES: create_edges_of_vector(v, kinds, exact, false); break;
        case USE_FOR_PARALLELIZE:
            if (!C.Full_Depth_Vectors) {
                create_edges_of_vector(v, kinds, exact, true);
                break;
            }
            /* the whole vector goes to the nest's set; the edges get the
             * part down to the pair's common loop */
            if (problem)
                Add_DEP_Vector_By_Omega(Copy_DEP_Vector(v), C.Current_Set, problem);
            else
                Add_DEP_Vector_By_Ranges(Copy_DEP_Vector(v), C.Current_Set);
            {
                Loop* const innermost = C.Innermost_Loop;
                const int32_t innermost_level = C.Innermost_Level, levels = C.Vector_Levels;
                C.Innermost_Loop = C.Common_Loop;
                C.Innermost_Level = C.Common_Level;
                C.Vector_Levels = C.Common_Level - C.Base_Level + 1;
                DEP_Vector* part = Truncate_DEP_Vector(v);
                create_edges_of_vector(part, kinds, exact, true);
                Free_DEP_Vector(part);
                C.Innermost_Loop = innermost;
                C.Innermost_Level = innermost_level;
                C.Vector_Levels = levels;
            }
            break;
        case USE_FOR_UNIFORM_DISTANCE: {
            Loop* carrier = nullptr;
            int32_t minimum = 0;
            bool uniform = false;
            if (exact && Find_Carrier_Of_DEP_Vector(v, &carrier, &minimum, &uniform) && uniform &&
                carrier == C.Innermost_Loop) {
                C.Uniform_Found = 1;
                C.Uniform_Distance = minimum;
            }
            break;
        }
        case USE_FOR_DISTANCE_RANGE: {
            if (!C.Dependence_Possible)
                break;
            int32_t minimum = 0, maximum = DEP_Distance_Plus_Infinity;
            if (v) {
                maximum = v->Element[0].Max_Distance;
                if (maximum < 0)
                    break;
                minimum = std::max(v->Element[0].Min_Distance, 0);
            }
            if (minimum == 0 && !Ref_Is_Before(C.Ref1, C.Ref2))
                minimum = 1;
            if ((C.Top_Loop == scope_root() && minimum != 0) || minimum > maximum)
                break;
            C.Found_Min_Distance = minimum;
            C.Found_Max_Distance = maximum;
            C.Found_Kinds = C.Wanted_Kinds & kinds;
            if (problem && !omega_allows_sign(problem, minimum == 0 ? 1 : 2))
                C.Found_Kinds = 0;
            break;
        }
        case USE_FOR_SIBLING_LOOPS:
            if (C.Dependence_Possible && v && v->Element[0].Max_Distance > 0) {
                C.Carried = 1;
                if (problem && !C.Sibling_Flag)
                    C.Carried = omega_allows_sign(problem, 2) ? 1 : 0;
            }
            break;
        default: fail(__LINE__, "依存の利用種別が不正");
        }
    }
    if (v)
        Free_DEP_Vector(v);
    if (problem)
        Free_Omega_Problem(problem);
    if (copy2)
        Free_SNF_Vector(copy2);
    shift_last(snf1, -offset1);
    shift_last(snf2, -offset2);
}

void Test_Dependence_Of_Refs(ILNode* ref1, ILNode* ref2, int32_t use)
{
    if (use < USE_FOR_SET || use > USE_FOR_SIBLING_LOOPS)
        fail(__LINE__, "依存の利用種別が不正");
    C.Uniform_Found = 0;
    C.Found_Kinds = 0;
    C.Carried = 0;
    if (use == USE_FOR_DISTANCE_RANGE) {
        C.Found_Min_Distance = DEP_Distance_Plus_Infinity;
        C.Found_Max_Distance = DEP_Distance_Minus_Infinity;
    }
    Object* o1 = RP(ref1)->Object;
    Object* o2 = RP(ref2)->Object;
    if (o1 != o2) {
        /* a reference of another Object stands for this pair only through
         * the alias chain, which names the same access under each Object */
        if (!o1 || !o2)
            return;
        if ((o1->Kind == OBJ_REGISTER) != (o2->Kind == OBJ_REGISTER))
            return;
        if (o1->Kind == OBJ_DUMMY || o2->Kind == OBJ_DUMMY || !Obj_Is(o1, OF_HasAlias) || !Obj_Is(o2, OF_HasAlias))
            return;
        if (ILNode* a = Find_Ref_Of_Object_In_Alias_Chain(ref2, o1)) {
            ref2 = a;
            o2 = o1;
        } else if (ILNode* b = Find_Ref_Of_Object_In_Alias_Chain(ref1, o2)) {
            ref1 = b;
            o1 = o2;
        } else
            return;
        C.Ref1 = ref1;
        C.Ref2 = ref2;
    }
    C.Pair_Object = o1;
    const RefPoint* r1 = RP(ref1);
    const RefPoint* r2 = RP(ref2);
    if (RP_Type(r1) == ALIAS_REF && RP_Type(r2) == ALIAS_REF)
        return;
    if (RP_Is(r1, RF_IsImplicitRef) || RP_Is(r2, RF_IsImplicitRef))
        return;
    auto real = [](const RefPoint* r) { return RP_Type(r) == TRUE_REF || RP_Type(r) == PARTIAL_REF; };
    if ((use == USE_FOR_EDGES || use == USE_FOR_PARALLELIZE) && !real(r1) && !real(r2))
        return;
    const int32_t k1 = RP_Kind(r1), k2 = RP_Kind(r2);
    if (k1 == REF_UNKNOWN || k1 > REF_ADDRESS || k2 == REF_UNKNOWN || k2 > REF_ADDRESS)
        fail(__LINE__, "参照の種類が不正");
    SNF_Vector* snf1 = subscript_vector_of(ref1);
    SNF_Vector* snf2 = subscript_vector_of(ref2);
    /* one Object may stand for the targets of several pointers, or of one
     * pointer that the nest moves: the subscripts tell a distance only from
     * one base that keeps its value throughout the nest */
    if (snf1 && snf2 && snf1 != Empty_SNF_Vector && snf2 != Empty_SNF_Vector &&
        !Element_Bases_Are_Same(ref1, ref2, C.Top_Loop ? C.Top_Loop : scope_root()))
        snf1 = snf2 = nullptr;
    const bool def1 = k1 == REF_DEFINE || k1 == REF_DEFINE_AND_USE;
    const bool use1 = k1 == REF_USE || k1 == REF_DEFINE_AND_USE;
    const bool def2 = k2 == REF_DEFINE || k2 == REF_DEFINE_AND_USE;
    const bool use2 = k2 == REF_USE || k2 == REF_DEFINE_AND_USE;
    int32_t kinds = 0;
    if (def1 && use2)
        kinds |= DEP_FLOW;
    if (use1 && def2)
        kinds |= DEP_ANTI;
    if (def1 && def2)
        kinds |= DEP_OUTPUT;
    if (use1 && use2)
        kinds |= DEP_INPUT;
    if (!(kinds & C.Wanted_Kinds))
        return;
    if (use == USE_FOR_DISTANCE_RANGE && o1->AnalysisLevel == FULL_DEPENDENCE && (kinds & C.Wanted_Kinds) == DEP_FLOW &&
        RP_Type(r1) == TRUE_REF && RP_Type(r2) == TRUE_REF && !Obj_Is(o1, OF_IsInvalid) &&
        !RP_Is(r1, RF_PartOfDependenceIsOmitted) && !RP_Is(r2, RF_PartOfDependenceIsOmitted) &&
        !Dependence_Exists(ref1, ref2, FLOW_DEPENDENCE))
        return;
    int32_t n1 = access_count(ref1), n2 = access_count(ref2);
    if (!snf1 || !snf2)
        n1 = n2 = 1;
    switch (use) {
    case USE_FOR_UNIFORM_DISTANCE:
        if (n1 == n2)
            Test_Dependence_Of_Element_Accesses(use, kinds, snf1, snf2, ref1, ref2, 0, 0);
        break;
    case USE_FOR_DISTANCE_RANGE: {
        int32_t found = 0, lo = DEP_Distance_Plus_Infinity, hi = DEP_Distance_Minus_Infinity;
        for (int32_t j1 = 0; j1 < n1; ++j1)
            for (int32_t j2 = 0; j2 < n2; ++j2) {
                Test_Dependence_Of_Element_Accesses(use, kinds, snf1, snf2, ref1, ref2, j1, j2);
                if (C.Found_Kinds) {
                    found |= C.Found_Kinds;
                    lo = std::min(lo, C.Found_Min_Distance);
                    hi = std::max(hi, C.Found_Max_Distance);
                }
            }
        C.Found_Kinds = found;
        C.Found_Min_Distance = lo;
        C.Found_Max_Distance = hi;
        break;
    }
    case USE_FOR_SIBLING_LOOPS:
        for (int32_t j1 = 0; j1 < n1 && !C.Carried; ++j1)
            for (int32_t j2 = 0; j2 < n2 && !C.Carried; ++j2)
                Test_Dependence_Of_Element_Accesses(use, kinds, snf1, snf2, ref1, ref2, j1, j2);
        break;
    default:
        for (int32_t j1 = 0; j1 < n1; ++j1)
            for (int32_t j2 = 0; j2 < n2; ++j2)
                Test_Dependence_Of_Element_Accesses(use, kinds, snf1, snf2, ref1, ref2, j1, j2);
        break;
    }
}
