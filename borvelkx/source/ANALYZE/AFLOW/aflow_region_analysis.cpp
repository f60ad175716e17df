/*
 * The section-region analysis of one array in one loop: the regions of its
 * references, the elements written and read in the loop nest, the elements
 * written on every path of an iteration, the steps of the privatization
 * and the triplet arrays for the parallelizer.
 */
#include <cstdlib>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <unordered_set>
#include <vector>

#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/AFLOW/aflow_nest_walk.h"
#include "ANALYZE/AFLOW/aflow_region.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/AFLOW/aflow_util.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_services.h"

Triplet_Array Triplet_Array_Empty_Record, Triplet_Array_Unknown_Record;

namespace {
const char* const kSource = "ANALYZE/AFLOW/region_analysis";

[[noreturn]] void fail(int line, const char* text)
{
    LogicalError(kSource, line, 1, text, nullptr);
    std::abort();
}

FILE* out() { return AFLOW_Dump_Stream ? AFLOW_Dump_Stream : stdout; }

struct Region_State {
    Loop* Loop_;
    Object* Object_;
    int32_t Depth;
    Triplet_Region* Mod;
    Triplet_Region* Use;
    Triplet_Region* Kill;
    Triplet_Region* Euse;
    std::unordered_map<const ILNode*, Triplet_Region*> Ref_Regions;
    std::unordered_map<const BBlock*, Triplet_Region*> Block_Writes;
    std::unordered_map<const BBlock*, Triplet_Region*> Kill_Cache;
    std::vector<ILNode*> Use_Stack;
    bool Failed;
    bool Opaque; /* some reference may touch any element */
    Region_Cond* Bound_Cond;
    ENF* Dim_Vars[AFLOW_MAX_LEVEL]; /* null: not made in this selection */
    int32_t Dim_High;
    MemSection* Saved_Section;
    bool Switched;
    bool Read_Only; /* the reference being made only reads */
} S;

bool dump_on() { return opt_aflow_dump_region_analysis != 0; }

void switch_section()
{
    if (S.Switched)
        return;
    S.Saved_Section = SNF_Vector_Mem;
    SNF_Vector_Mem = ArrayRegion_Mem;
    S.Switched = true;
}
void restore_section()
{
    if (!S.Switched)
        return;
    SNF_Vector_Mem = S.Saved_Section;
    S.Switched = false;
}

void clear_selection()
{
    S.Loop_ = nullptr;
    S.Object_ = nullptr;
    S.Mod = S.Use = S.Kill = S.Euse = nullptr;
    S.Ref_Regions.clear();
    S.Block_Writes.clear();
    S.Kill_Cache.clear();
    S.Use_Stack.clear();
    S.Bound_Cond = nullptr;
    for (int32_t d = 0; d < S.Dim_High; ++d)
        S.Dim_Vars[d] = nullptr;
    S.Dim_High = 0;
}

using aflow_nest::accepted;
using aflow_nest::for_each_block_of_nest;
using aflow_nest::refblock_of;

/* --- the region of a reference ------------------------------------------------------------ */
struct Unexpressible {};

int32_t single_level(const ENF* e, int32_t* coefficient, Loop** loop)
{
    int32_t level = -1;
    if (const ENF_Linear_Part* p = e->Linear_Part)
        for (int32_t l = p->Low_Level; l <= p->High_Level; ++l) {
            const ENF_Linear_Entry& x = p->Entry[l - p->Low_Level];
            if (!x.Coefficient)
                continue;
            if (level >= 0)
                throw Unexpressible {};
            level = l;
            *coefficient = x.Coefficient;
            *loop = x.Loop;
        }
    return level;
}

} // namespace

/* A bound is taken as it is when its entries use no index of another loop
 * inside the analysed one.  One that does (a triangular nest) fails: the
 * extreme range of the other loop would say the union of the ranges only
 * where they are contiguous and on one lattice and no other dimension
 * moves with that loop, and a written region that claims more than is
 * written would be a kill that is not one (a read's is farthest_bound's). */
Loop_Bound_Exp* TR_Outer_Bound(const Loop_Bound_Exp* b, bool lower_side)
{
    (void)lower_side;
    if (!b || b == Loop_Bound_Exp_Unknown)
        return nullptr;
    for (int32_t k = 0; k < b->Count; ++k) {
        const ENF* e = b->Entry[k].Enf;
        if (!e || e == ENF_Unknown)
            return nullptr;
        int32_t a = 0;
        Loop* l = nullptr;
        try {
            if (single_level(e, &a, &l) > S.Depth)
                return nullptr;
        } catch (const Unexpressible&) {
            return nullptr;
        }
        if (e->Nonlinear_Part && e->Nonlinear_Part->High_Level > S.Depth && TR_Has_Invariant_Terms(e))
            return nullptr;
    }
    return const_cast<Loop_Bound_Exp*>(b);
}

namespace {
/* The bound a loop's index is at most (most) or at least. */
const Loop_Bound_Exp* bound_on_side(const Loop_Info_Of_AFLOW* li, bool most)
{
    const int32_t want = most ? INDEX_IS_LE_THAN : INDEX_IS_GE_THAN;
    if (li->Lower_Bound_Condition == want)
        return li->Lower_Bound;
    if (li->Upper_Bound_Condition == want)
        return li->Upper_Bound;
    return nullptr;
}

/* The one linear form of a bound of one entry and no divisor. */
const ENF* plain_form(const Loop_Bound_Exp* b)
{
    return b && b != Loop_Bound_Exp_Unknown && b->Count == 1 && b->Entry[0].Divisor == 1 ? b->Entry[0].Enf : nullptr;
}

bool positive_constant(const ENF* e) { return e && e != ENF_Unknown && ENF_Is_Constant(e) && e->Constant > 0; }

/* For a read: the farthest value that the bound b of a loop on its side
 * (lower_side: the index is at least b) takes over the range of the one
 * loop m inside the analysed one that it moves with (k <= j + 2 for
 * j <= 9: k <= 11), other being the loop's bound on the other side, which
 * moves with no such loop.  The ranges over m's are then nested, so the
 * farthest one is their union; m steps by 1 from bounds that move with no
 * such loop, so it reaches its farthest value; and m runs, or when it
 * runs no iteration the farthest range is empty too (m's first value on
 * the near side, one step back, already gives none).  Every element claimed is
 * read, in an array's bounds as the program's reads are.  Null otherwise. */
Loop_Bound_Exp* farthest_bound(const Loop_Bound_Exp* b, bool lower_side, const Loop_Bound_Exp* other)
{
    const ENF* e = plain_form(b);
    const ENF* c = plain_form(other);
    int32_t a = 0;
    Loop* m = nullptr;
    try {
        if (!e || !c || e == ENF_Unknown || single_level(e, &a, &m) <= S.Depth || !m || a == 0)
            return nullptr;
    } catch (const Unexpressible&) {
        return nullptr;
    }
    if (e->Nonlinear_Part && e->Nonlinear_Part->High_Level > S.Depth && TR_Has_Invariant_Terms(e))
        return nullptr;
    const Loop_Info_Of_AFLOW* mi = Loop_Info_Of(m);
    if (!mi || !mi->Increment || mi->Increment == ENF_Unknown || !ENF_Is_Constant(mi->Increment) ||
        (mi->Increment->Constant != 1 && mi->Increment->Constant != -1))
        return nullptr;
    /* a * m is farthest where m is at its most or at its least */
    const bool most = (a > 0) != lower_side;
    const ENF* far = plain_form(TR_Outer_Bound(bound_on_side(mi, most), !most));
    const ENF* near = plain_form(TR_Outer_Bound(bound_on_side(mi, !most), most));
    if (!far || !near || far == ENF_Unknown || near == ENF_Unknown)
        return nullptr;
    ENF rest = *e;
    rest.Linear_Part = nullptr;
    ENF* value = ENF_Add_Multiple(a, far, &rest);
    ENF* back = ENF_Add_Multiple(a, ENF_Add_Multiple(1, near, Create_ENF_Constant(most ? -1 : 1)), &rest);
    if (value == ENF_Unknown || back == ENF_Unknown)
        return nullptr;
    /* m runs, or where it runs no iteration none lies beyond other */
    const ENF* span = most ? ENF_Add_Multiple(-1, near, far) : ENF_Add_Multiple(-1, far, near);
    if (!positive_constant(ENF_Add_Multiple(1, span, Create_ENF_Constant(1))) &&
        !positive_constant(lower_side ? ENF_Add_Multiple(-1, c, back) : ENF_Add_Multiple(-1, back, c)))
        return nullptr;
    return Make_Single_Bound(value, 1);
}
} // namespace

/* A truncating quotient scaled is not the quotient of the scaled value
 * (2 * (3 / 2) is 2, (2 * 3) / 2 is 3, 3 / (4 / 2) is 1): an entry with a
 * divisor is scaled only when its value is a constant, or by 1 or -1
 * (truncation is the same on both sides of zero). */
Loop_Bound_Exp* TR_Scale_Bound(const Loop_Bound_Exp* b, int32_t a)
{
    if (!b || b == Loop_Bound_Exp_Unknown)
        return nullptr;
    Loop_Bound_Exp* r = Create_Loop_Bound_Exp(b->Count);
    r->Bound_OP_Kind = b->Bound_OP_Kind;
    const int32_t m = a < 0 ? -a : a;
    for (int32_t k = 0; k < b->Count; ++k) {
        const Loop_Bound_Entry& e = b->Entry[k];
        Loop_Bound_Entry& x = r->Entry[k];
        if (a == 0)
            x = { ENF_Zero, 1 };
        else if (m == 1 || e.Divisor == 1)
            x = { ENF_Add_Multiple(a, e.Enf, ENF_Zero), e.Divisor };
        else if (ENF_Is_Constant(e.Enf) && e.Divisor != 0) {
            const int64_t v = (int64_t)a * (e.Enf->Constant / e.Divisor);
            if (v < INT32_MIN || v > INT32_MAX)
                return nullptr;
            x = { Create_ENF_Constant((int32_t)v), 1 };
        } else
            return nullptr;
        if (x.Enf == ENF_Unknown)
            return nullptr;
    }
    /* a negative factor turns a maximum into a minimum */
    if (a < 0 && r->Bound_OP_Kind != SINGLE_ENF)
        r->Bound_OP_Kind = r->Bound_OP_Kind == MAX_ENF ? MIN_ENF : MAX_ENF;
    return r;
}

Triplet* TR_Triplet_Of_Inner_Loop(Loop* l, int32_t a)
{
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(l);
    if (!li || li->Increment == ENF_Unknown || !li->Increment)
        return nullptr;
    if (li->Lower_Bound_Condition == CONDITION_UNKNOWN || li->Upper_Bound_Condition == CONDITION_UNKNOWN)
        return nullptr;
    if (!ENF_Is_Constant(li->Increment) || li->Increment->Constant == 0)
        return nullptr;
    const bool lower_is_least = li->Lower_Bound_Condition == INDEX_IS_GE_THAN;
    const bool upper_is_least = li->Upper_Bound_Condition == INDEX_IS_GE_THAN;
    const Loop_Bound_Exp* begin = TR_Outer_Bound(li->Lower_Bound, lower_is_least);
    const Loop_Bound_Exp* end = TR_Outer_Bound(li->Upper_Bound, upper_is_least);
    const int64_t stride = (int64_t)li->Increment->Constant * a;
    /* A read of a triangular nest: the end that moves with another inner
     * loop at its farthest.  A start that moves moves the lattice too. */
    if (S.Read_Only && begin && !end)
        end = farthest_bound(li->Upper_Bound, upper_is_least, begin);
    else if (S.Read_Only && !begin && end && (stride == 1 || stride == -1))
        begin = farthest_bound(li->Lower_Bound, lower_is_least, end);
    /* The lattice of a triplet starts at its lower bound.  When that is the
     * loop's end (a decreasing loop, or a negative factor), it must be an
     * index the loop reaches: j = 10 down to 2 by -3 touches 10, 7, 4, not
     * 2, 5, 8.  Only a constant end can be made the last index reached. */
    if ((a > 0) != lower_is_least && stride != 1 && stride != -1) {
        const Loop_Bound_Exp* start = begin;
        if (!start || !end || start->Count != 1 || end->Count != 1 || !ENF_Is_Constant(start->Entry[0].Enf) ||
            !ENF_Is_Constant(end->Entry[0].Enf) || start->Entry[0].Divisor == 0 || end->Entry[0].Divisor == 0)
            return nullptr;
        const int64_t first = start->Entry[0].Enf->Constant / start->Entry[0].Divisor;
        const int64_t last = end->Entry[0].Enf->Constant / end->Entry[0].Divisor;
        const int64_t trips = (last - first) / li->Increment->Constant;
        if (trips < 0)
            return nullptr;
        const int64_t reached = first + trips * li->Increment->Constant;
        if (reached < INT32_MIN || reached > INT32_MAX)
            return nullptr;
        end = Make_Single_Bound(Create_ENF_Constant((int32_t)reached), 1);
    }
    Loop_Bound_Exp* low = TR_Scale_Bound(begin, a);
    Loop_Bound_Exp* up = TR_Scale_Bound(end, a);
    if (!low || !up)
        return nullptr;
    /* the index lies between the bound it is at least and the one it is at
     * most; a negative factor turns the two round */
    Loop_Bound_Exp* least = lower_is_least ? low : up;
    Loop_Bound_Exp* most = lower_is_least ? up : low;
    Triplet* t = static_cast<Triplet*>(AllocMemZero(ArrayRegion_Mem, sizeof(Triplet)));
    t->Lower = a > 0 ? least : most;
    t->Upper = a > 0 ? most : least;
    const int64_t step = (int64_t)li->Increment->Constant * a;
    if (step < -INT32_MAX || step > INT32_MAX)
        return nullptr;
    t->Step = step == 1 || step == -1 ? ENF_One : Create_ENF_Constant((int32_t)(step < 0 ? -step : step));
    t->Loop = l;
    return t;
}

namespace {
Triplet* new_point(ENF* c)
{
    Triplet* t = static_cast<Triplet*>(AllocMemZero(ArrayRegion_Mem, sizeof(Triplet)));
    t->Lower = Make_Single_Bound(c, 1);
    t->Upper = Make_Single_Bound(c, 1);
    t->Step = ENF_One;
    return t;
}
} // namespace

Triplet* TR_Triplet_Of_Subscript(const ENF* e)
{
    if (!e || e == ENF_Unknown)
        return nullptr;
    int32_t a = 0;
    Loop* l = nullptr;
    int32_t level = -1;
    try {
        level = single_level(e, &a, &l);
    } catch (const Unexpressible&) {
        return nullptr;
    }
    Triplet* t = nullptr;
    if (level > S.Depth) {
        if (!(t = TR_Triplet_Of_Inner_Loop(l, a)))
            return nullptr;
    } else if (level >= 0) {
        /* an index at or outside the analysed loop stays symbolic */
        const Loop_Info_Of_AFLOW* li = Loop_Info_Of(l);
        if (!li || !li->Increment || li->Increment == ENF_Unknown)
            return nullptr;
        ENF* part = Copy_ENF(e);
        part->Constant = 0;
        part->Nonlinear_Part = nullptr;
        Loop_Bound_Exp* b = Make_Single_Bound(part, 1);
        t = static_cast<Triplet*>(AllocMemZero(ArrayRegion_Mem, sizeof(Triplet)));
        t->Lower = t->Upper = b;
        t->Step = ENF_Is_Constant(li->Increment) && li->Increment->Constant == 1 ? ENF_One : li->Increment;
        t->Loop = l;
    }
    ENF rest = *e;
    rest.Linear_Part = nullptr;
    if (rest.Nonlinear_Part && TR_Has_Invariant_Terms(&rest) && rest.Nonlinear_Part->High_Level > S.Depth)
        return nullptr;
    if (!t)
        return new_point(Copy_ENF(&rest));
    /* the constant and the invariant terms move every entry of both bounds */
    for (Loop_Bound_Exp** side : { &t->Lower, &t->Upper }) {
        Loop_Bound_Exp* b = Create_Loop_Bound_Exp((*side)->Count);
        b->Bound_OP_Kind = (*side)->Bound_OP_Kind;
        for (int32_t k = 0; k < (*side)->Count; ++k) {
            const Loop_Bound_Entry& x = (*side)->Entry[k];
            b->Entry[k] = { ENF_Add_Multiple(x.Divisor, &rest, x.Enf), x.Divisor };
            if (b->Entry[k].Enf == ENF_Unknown)
                return nullptr;
        }
        *side = b;
    }
    return t;
}

namespace {
/* The upper bound of a constant triplet as the last index reached. */
void exact_upper_bound(Triplet* t)
{
    if (t == Triplet_None || t->Lower->Bound_OP_Kind != SINGLE_ENF || t->Upper->Bound_OP_Kind != SINGLE_ENF ||
        !ENF_Is_Constant(t->Lower->Entry[0].Enf) || !ENF_Is_Constant(t->Upper->Entry[0].Enf) ||
        !ENF_Is_Constant(t->Step) || t->Step->Constant <= 0)
        return;
    const int32_t l = t->Lower->Entry[0].Enf->Constant / t->Lower->Entry[0].Divisor;
    const int32_t u = t->Upper->Entry[0].Enf->Constant / t->Upper->Entry[0].Divisor;
    const int64_t s = t->Step->Constant;
    t->Lower = Make_Single_Bound(Create_ENF_Constant(l), 1);
    t->Upper = Make_Single_Bound(Create_ENF_Constant(u < l ? u : (int32_t)(l + s * (((int64_t)u - l) / s))), 1);
}
} // namespace

void TR_Normalize_Triplets(Triplet_Region* p)
{
    for (int32_t d = 0; d < p->Ndims; ++d) {
        Triplet* t = p->Dims[d];
        if (t == Triplet_None)
            continue;
        for (Loop_Bound_Exp* b : { t->Lower, t->Upper })
            if (b != Loop_Bound_Exp_Unknown && b->Entry[0].Divisor < 0) {
                b->Entry[0].Divisor = -b->Entry[0].Divisor;
                b->Entry[0].Enf = ENF_Add_Multiple(-1, b->Entry[0].Enf, ENF_Zero);
            }
        exact_upper_bound(t);
        /* a step against the loop's direction counts the same indices
         * from the other end */
        if (ENF_Is_Constant(t->Step) && t->Step->Constant < 0 && t->Step->Constant != INT32_MIN) {
            std::swap(t->Lower, t->Upper);
            t->Step = t->Step->Constant == -1 ? ENF_One : Create_ENF_Constant(-t->Step->Constant);
        }
    }
}

void TR_Exact_Upper_Bounds(Triplet_Region* p)
{
    for (int32_t d = 0; d < p->Ndims; ++d)
        exact_upper_bound(p->Dims[d]);
}

Triplet_Region* TR_Region_Of_Reference_Node(ILNode* reference)
{
    SNF_Vector* v = static_cast<SNF_Vector*>(RP(reference)->SNF_Vector);
    if (!v)
        fail(__LINE__, "SNF_Vectorが設定されていない");
    struct ReadOnly {
        explicit ReadOnly(bool on) { S.Read_Only = on; }
        ~ReadOnly() { S.Read_Only = false; }
    } read_only(RP_IsUse(RP(reference)) && !RP_IsDef(RP(reference)));
    if (v == &SNF_Vector_Unknown_Record)
        return TR_UNKNOWN;
    const int32_t n = SNF_Vector_Dimension(v);
    if (n < 1 || n > AFLOW_MAX_LEVEL)
        return TR_UNKNOWN;
    Triplet_Region* p = TR_New_Element(n);
    for (int32_t d = 1; d <= n; ++d)
        if (!(p->Dims[d - 1] = TR_Triplet_Of_Subscript(SNF_Vector_Element(v, d))))
            return TR_UNKNOWN;
    /* Two dimensions enumerated by one loop move together, which the
     * rectangle alone does not say.  A bound inequality is left off the
     * guard: it need not hold for every element touched (a(j, i) with
     * j <= i would get i <= j) and would lose elements really touched;
     * the rectangle already says such a bound where it is taken. */
    Region_Cond* g = TR_Coupling_Conditions(v, p);
    if (g == COND_FALSE)
        return TR_UNKNOWN;
    Region_Cond* kept = nullptr;
    for (Region_Cond* c = g == COND_TRUE ? nullptr : g; c; c = c->Next)
        if (c->Approximate != COND_APPROX_BOUND) {
            auto* x = static_cast<Region_Cond*>(AllocMemZero(ArrayRegion_Mem, sizeof(Region_Cond)));
            *x = { c->Lhs, c->Rhs, c->Kind, nullptr, nullptr, c->Approximate };
            Cond_Append(&kept, x);
        }
    p->Cond = kept ? kept : COND_TRUE;
    TR_Normalize_Triplets(p);
    Triplet_Region* r = TR_Expand_Max_Min(p);
    for (Triplet_Region* x = r; x != TR_EMPTY && x != TR_UNKNOWN; x = x->Next)
        TR_Exact_Upper_Bounds(x);
    if (dump_on()) {
        Print_Ref_Brief(reference);
        std::fputs("\t配列リージョン:", out());
        TR_Print_Region(r);
        std::fputs("\n", out());
    }
    return r;
}

ENF* TR_Dimension_Variable(int32_t d)
{
    if (d < 1 || d > AFLOW_MAX_LEVEL)
        return nullptr;
    if (ENF* e = S.Dim_Vars[d - 1])
        return e;
    ILNode* t = IL_NewNode(IL_TEMP);
    uint32_t attribute = 0;
    const int32_t code = Attr_FromAttrCode(&attribute, ATTR_SIGNED_INT_4);
    IL_SetNodeType(t, attribute, (uint32_t)code);
    auto* term = static_cast<Invariant_Term*>(AllocMemZero(SNF_Vector_Mem, (int32_t)sizeof(Invariant_Term)));
    term->Tree = t;
    ENF* e = Create_ENF_Of_Term(term, S.Depth > 0 ? S.Depth : 0);
    S.Dim_Vars[d - 1] = e;
    if (d > S.Dim_High)
        S.Dim_High = d;
    return e;
}

namespace {
/* The coefficient and loop of the lowest or highest level of a linear part. */
bool end_level(const ENF* e, bool last, int32_t* coefficient, Loop** loop)
{
    const ENF_Linear_Part* p = e && e != ENF_Unknown ? e->Linear_Part : nullptr;
    if (!p)
        return false;
    const ENF_Linear_Entry& x = p->Entry[last ? p->High_Level - p->Low_Level : 0];
    *coefficient = x.Coefficient;
    *loop = x.Loop;
    return x.Loop != nullptr;
}

/* c + V of a subscript: the form without its linear part. */
ENF* rest_of(const ENF* e)
{
    ENF* r = Create_ENF();
    r->Constant = e->Constant;
    r->Nonlinear_Part = e->Nonlinear_Part;
    return r;
}

Region_Cond* coupling(ENF* lhs, int32_t kind, ENF* rhs, int32_t divisor, int32_t approximate)
{
    if (lhs == ENF_Unknown || rhs == ENF_Unknown)
        return COND_FALSE;
    auto* c = static_cast<Region_Cond*>(AllocMemZero(ArrayRegion_Mem, sizeof(Region_Cond)));
    *c = { Make_Single_Bound(lhs, 1), Make_Single_Bound(rhs, divisor), kind, nullptr, nullptr, approximate };
    return c;
}
} // namespace

Region_Cond* TR_Coupling_Conditions(const SNF_Vector* v, const Triplet_Region* p)
{
    const int32_t n = p->Ndims;
    if (n < 2 || n > AFLOW_MAX_LEVEL)
        return COND_TRUE;
    Region_Cond* list = nullptr;
    auto add = [&list](Region_Cond* c) {
        if (c == COND_FALSE)
            return false;
        Cond_Append(&list, c);
        return true;
    };
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = i + 1; j <= n; ++j) {
            const Triplet* ti = p->Dims[i - 1];
            const Triplet* tj = p->Dims[j - 1];
            if (ti == Triplet_None || tj == Triplet_None || !ti->Loop || ti->Loop != tj->Loop)
                continue;
            /* two points (a symbolic index) already say which element; the
             * equality would only cost the piece its exactness */
            if (TR_Bound_Equal(ti->Lower, ti->Upper) && TR_Bound_Equal(tj->Lower, tj->Upper))
                continue;
            const ENF* xi = SNF_Vector_Element(v, i);
            const ENF* xj = SNF_Vector_Element(v, j);
            int32_t ai = 0, aj = 0;
            Loop* li = nullptr;
            Loop* lj = nullptr;
            if (!end_level(xi, true, &ai, &li) || !end_level(xj, true, &aj, &lj))
                continue;
            /* D_i = a_i L + r_i and D_j = a_j L + r_j: a_j D_i + a_i r_j =
             * a_i D_j + a_j r_i.  (a_j D_i + r_j = a_i D_j + r_i holds only
             * when both factors are 1: a(2j + 3, j + 4) touches (5, 5), where
             * it reads 9 = 13.) */
            if (!add(coupling(ENF_Add_Multiple(aj, TR_Dimension_Variable(i), ENF_Add_Multiple(ai, rest_of(xj), ENF_Zero)),
                              COND_EQ,
                              ENF_Add_Multiple(ai, TR_Dimension_Variable(j), ENF_Add_Multiple(aj, rest_of(xi), ENF_Zero)),
                              1, COND_APPROX_COUPLING)))
                return COND_FALSE;
        }
    for (int32_t i = 1; i <= n; ++i) {
        const ENF* xi = SNF_Vector_Element(v, i);
        int32_t ai = 0;
        Loop* l = nullptr;
        if (!end_level(xi, true, &ai, &l))
            continue;
        const Loop_Info_Of_AFLOW* li = Loop_Info_Of(l);
        const Loop_Bound_Exp* b = li ? li->Upper_Bound : Loop_Bound_Exp_Unknown;
        if (!b || b == Loop_Bound_Exp_Unknown || !b->Entry[0].Enf || b->Entry[0].Enf == ENF_Unknown)
            continue;
        const ENF_Linear_Part* bl = b->Entry[0].Enf->Linear_Part;
        if (!bl)
            continue;
        if (bl->Low_Level != bl->High_Level)
            return COND_FALSE;
        Loop* m = bl->Entry[0].Loop;
        for (int32_t j = 1; j <= n; ++j) {
            const ENF* xj = SNF_Vector_Element(v, j);
            int32_t first_coefficient = 0, aj = 0;
            Loop* first_loop = nullptr;
            Loop* last_loop = nullptr;
            if (!end_level(xj, false, &first_coefficient, &first_loop) || first_loop != m ||
                !end_level(xj, true, &aj, &last_loop))
                continue;
            const Loop_Info_Of_AFLOW* lj = Loop_Info_Of(last_loop);
            const Loop_Bound_Exp* bj = lj ? lj->Upper_Bound : Loop_Bound_Exp_Unknown;
            const int32_t w = bj && bj != Loop_Bound_Exp_Unknown ? bj->Entry[0].Divisor : 1;
            /* D_j <= (a_j D_i + c_j + V_j) / w */
            if (!add(coupling(TR_Dimension_Variable(j), COND_LE,
                              ENF_Add_Multiple(aj, TR_Dimension_Variable(i), rest_of(xj)), w, COND_APPROX_BOUND)))
                return COND_FALSE;
        }
    }
    return list ? list : COND_TRUE;
}

Region_Cond* TR_Loop_Bound_Condition(void)
{
    if (S.Bound_Cond)
        return S.Bound_Cond;
    const Loop_Info_Of_AFLOW* li = S.Loop_ ? Loop_Info_Of(S.Loop_) : nullptr;
    if (!li || li->Lower_Bound == Loop_Bound_Exp_Unknown || li->Upper_Bound == Loop_Bound_Exp_Unknown)
        return S.Bound_Cond = COND_TRUE;
    Loop_Bound_Exp* i = Make_Single_Bound(ENF_Of_Loop_Index(S.Loop_), 1);
    const bool increasing = li->Lower_Bound_Condition == INDEX_IS_GE_THAN;
    Region_Cond* lo = static_cast<Region_Cond*>(AllocMemZero(ArrayRegion_Mem, sizeof(Region_Cond)));
    Region_Cond* hi = static_cast<Region_Cond*>(AllocMemZero(ArrayRegion_Mem, sizeof(Region_Cond)));
    *lo = { increasing ? li->Lower_Bound : li->Upper_Bound, i, COND_LE, hi, nullptr, 0 };
    *hi = { i, increasing ? li->Upper_Bound : li->Lower_Bound, COND_LE, nullptr, lo, 0 };
    return S.Bound_Cond = lo;
}

/* --- selection ------------------------------------------------------------------------------ */
void TR_Set_Loop_And_Object(Loop* loop, Object* object)
{
    S.Loop_ = loop;
    S.Object_ = object;
    S.Depth = loop ? CflowNestLevelInScope(loop) : 0;
    for (int32_t d = 0; d < S.Dim_High; ++d)
        S.Dim_Vars[d] = nullptr;
    S.Dim_High = 0;
}

namespace {
void select(Loop* loop, Object* object, bool compute)
{
    if (S.Loop_ == loop && S.Object_ == object && S.Mod) {
        switch_section();
        return;
    }
    switch_section();
    clear_selection();
    Free_All_Region_Tables();
    FlushMemSection(ArrayRegion_Mem);
    TR_Set_Loop_And_Object(loop, object);
    if (compute)
        TR_Compute_MOD_USE();
}
} // namespace

void TR_Begin_Privatization(Loop* loop, Object* object) { select(loop, object, false); }

void TR_End_Privatization(void) { restore_section(); }

void Release_Region_Analysis(void)
{
    restore_section();
    clear_selection();
    Free_All_Region_Tables();
}

void Reset_Region_Analysis(Loop* loop)
{
    (void)loop;
    Free_All_Region_Tables();
    if (!S.Loop_ && !S.Object_ && opt_aflow_region_analysis_level != 2)
        return;
    switch (opt_aflow_region_analysis_level) {
    case 1:
    case 2:
        clear_selection();
        if (ArrayRegion_Mem && !S.Switched)
            FlushMemSection(ArrayRegion_Mem);
        break;
    default: fail(__LINE__, "リージョン解析レベルが不正");
    }
}

bool TR_Compute_MOD_USE(void)
{
    S.Mod = S.Use = TR_EMPTY;
    S.Failed = S.Opaque = false;
    S.Use_Stack.clear();
    for_each_block_of_nest(S.Loop_, [](BBlock* b) {
        RefBlock* rb = refblock_of(b, S.Object_);
        Triplet_Region* writes = TR_EMPTY;
        /* references left out of the table are not seen */
        if (rb && RB_Is(rb, RBF_RefPointIsOmitted))
            S.Opaque = S.Failed = true;
        else if (rb)
            for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
                /* a reference through an alias, a call or a taken address may
                 * touch any element */
                if (!accepted(r) || (!RP_IsUse(RP(r)) && !RP_IsDef(RP(r)))) {
                    S.Opaque = S.Failed = true;
                    continue;
                }
                Triplet_Region* region = TR_Region_Of_Reference_Node(r);
                if (region == TR_UNKNOWN)
                    S.Failed = true;
                else
                    S.Ref_Regions[r] = region;
                if (RP_IsUse(RP(r))) {
                    S.Use_Stack.push_back(r);
                    S.Use = TR_Union(S.Use, region);
                }
                if (RP_IsDef(RP(r))) {
                    S.Mod = TR_Union(S.Mod, region);
                    writes = TR_Union(writes, region);
                }
            }
        S.Block_Writes[b] = writes;
    });
    if (S.Opaque) {
        S.Mod = S.Use = TR_UNKNOWN;
        for (auto& w : S.Block_Writes)
            w.second = TR_UNKNOWN;
    }
    return !S.Failed;
}

Triplet_Region* TR_USE_Region(void) { return S.Use ? S.Use : TR_EMPTY; }
Triplet_Region* TR_MOD_Region(void) { return S.Mod ? S.Mod : TR_EMPTY; }

ILNode* TR_Pop_Use_Reference(void)
{
    if (S.Use_Stack.empty())
        return nullptr;
    ILNode* r = S.Use_Stack.back();
    S.Use_Stack.pop_back();
    return r;
}

Triplet_Region* TR_Region_Of_Reference(ILNode* reference)
{
    auto it = S.Ref_Regions.find(reference);
    if (it == S.Ref_Regions.end()) {
        /* a read whose region is unknown was not recorded */
        if (S.Failed)
            return TR_UNKNOWN;
        fail(__LINE__, "指定された参照点に対する参照リージョンがない");
    }
    return it->second;
}

/* --- dependence pre-check ----------------------------------------------------------------------- */
namespace {
bool uses_index(const ILNode* r)
{
    const SNF_Vector* v = static_cast<const SNF_Vector*>(RP(r)->SNF_Vector);
    if (!v || v == &SNF_Vector_Unknown_Record)
        return false;
    for (int32_t d = 1; d <= SNF_Vector_Dimension(v); ++d) {
        const ENF* e = SNF_Vector_Element(v, d);
        if (e && e != ENF_Unknown && ENF_Coeff_Of_Loop_Var(e, S.Depth) != 0)
            return true;
    }
    return false;
}
} // namespace

bool TR_Check_Dependences(Loop* loop, int* privatizable, int* needs_copy_in)
{
    /* the dependences of references that may touch any element are not
     * recorded: such an array is not private */
    bool carried = S.Opaque, independent = false, uncertain = false;
    for_each_block_of_nest(loop, [&](BBlock* b) {
        if (carried)
            return;
        RefBlock* rb = refblock_of(b, S.Object_);
        if (!rb || RB_Is(rb, RBF_RefPointIsOmitted))
            return;
        for (ILNode* w = rb->FirstRefPoint; w && !carried; w = RP(w)->NextRef) {
            if (!accepted(w) || RP_Kind(RP(w)) != REF_DEFINE)
                continue;
            for (Dependence* d = RP(w)->DependenceList; d && !carried; d = d->Next) {
                if (Dep_Kind(d) != FLOW_DEPENDENCE || !(d->DependFlagWord & DF_IsSetByAflow) || !d->OppositeSide ||
                    !accepted(d->OppositeSide))
                    continue;
                const DEP_Vector* v = Edge_DEP_Vector_Of(d);
                int32_t level = 0;
                for (int32_t l = 1; v && l <= v->Dimension && !level; ++l)
                    if (v->Element[l - 1].Loop == loop)
                        level = l;
                if (!level)
                    continue;
                const int32_t lo = v->Element[level - 1].Min_Distance, hi = v->Element[level - 1].Max_Distance;
                const bool both = uses_index(w) && uses_index(d->OppositeSide);
                const bool next_negative = level < v->Dimension && v->Element[level].Max_Distance < 0;
                if ((Is_DEP_Distance_Minus_Infinity(lo) && Is_DEP_Distance_Plus_Infinity(hi)) ||
                    (lo == 1 && Is_DEP_Distance_Plus_Infinity(hi) && next_negative)) {
                    if (both)
                        carried = true;
                    else
                        uncertain = true;
                } else if (lo == 0 && hi == 0)
                    independent = true;
                else
                    carried = true;
            }
        }
    });
    if (carried) {
        *privatizable = 0;
        return true;
    }
    if (!independent && !uncertain) {
        *privatizable = 1;
        *needs_copy_in = 1;
        return true;
    }
    if (independent && !uncertain) {
        *privatizable = 1;
        return true;
    }
    return false;
}

/* --- kill ----------------------------------------------------------------------------------------- */
namespace {
/* What the block surely writes before the reference (the whole block
 * without one). */
Triplet_Region* kill_in_block(const ILNode* use, const BBlock* b)
{
    RefBlock* rb = refblock_of(b, S.Object_);
    if (!rb)
        return TR_EMPTY;
    if (RB_Is(rb, RBF_RefPointIsOmitted))
        fail(__LINE__, "参照テーブルが省略されている");
    Triplet_Region* kill = TR_EMPTY;
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        if (r == use)
            break;
        if (!RP_IsDef(RP(r)) || !accepted(r))
            continue;
        auto it = S.Ref_Regions.find(r);
        /* a write without a region kills nothing that is known */
        if (it == S.Ref_Regions.end())
            continue;
        kill = TR_Union(kill, it->second);
    }
    return kill;
}

/* The edge from p to b leaves the test in front of an inner loop that
 * skips the loop when it would run no iteration, on the side that skips it,
 * and the loop's trip count is a positive constant: that way is never
 * taken, and the writes of the loop are made on every path past it. */
bool never_skips(const BBlock* p, const BBlock* b)
{
    if (BBlock_NumSucc(p) != 2)
        return false;
    for (BBlockEdge* e = p->HeadSuccList; e; e = e->Next) {
        const BBlock* pre = e->BBlock_;
        if (pre == b || BBlock_NumSucc(pre) != 1 || !pre->HeadSuccList->BBlock_->Ext)
            continue;
        const Loop* inner = CflowBelongingLoop(pre->HeadSuccList->BBlock_);
        if (inner && inner->LoopPreheader == pre && Hopt_GetZeroTripGuard(inner) == p &&
            Hopt_IsLoopLengthConst(inner) && Hopt_GetConstLoopLength(inner) > 0)
            return true;
    }
    return false;
}

bool is_loop_head(const BBlock* b)
{
    return b->Kind == BB_LOOP_HEAD || (b->Ext && b->Ext->BelongingLoop && b->Ext->BelongingLoop->LoopHeader == b);
}

Triplet_Region* kill_at_block(const BBlock* b, const ILNode* use, std::unordered_set<const BBlock*>& visited)
{
    auto cached = S.Kill_Cache.find(b);
    if (cached != S.Kill_Cache.end())
        return cached->second;
    const bool was_visited = !visited.insert(b).second;
    Triplet_Region* own;
    if (use)
        own = kill_in_block(use, b);
    else {
        auto w = S.Block_Writes.find(b);
        own = w == S.Block_Writes.end() ? TR_EMPTY : w->second;
        if (own == TR_UNKNOWN)
            return TR_UNKNOWN;
    }
    Triplet_Region* result;
    /* the header starts every iteration: what it writes is written on
     * every path, and nothing before it belongs to the iteration */
    if (b == S.Loop_->LoopHeader)
        result = own;
    else {
        std::vector<const BBlock*> preds;
        const bool head = is_loop_head(b);
        if (head && !was_visited) {
            for (EdgeListNode* e = b->Ext->BelongingLoop->BackEdgeList; e; e = e->next)
                preds.push_back(e->second);
        } else
            for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
                if ((!head || (e->BBlock_->Ext && e->BBlock_->Ext->DFN_No < b->Ext->DFN_No)) &&
                    !never_skips(e->BBlock_, b))
                    preds.push_back(e->BBlock_);
        Triplet_Region* in = nullptr;
        for (const BBlock* p : preds) {
            Triplet_Region* k = kill_at_block(p, nullptr, visited);
            in = in ? TR_Intersection(in, k) : k;
            if (in == TR_UNKNOWN)
                break;
        }
        if (in == TR_UNKNOWN)
            result = TR_UNKNOWN;
        else
            result = TR_Union(own, in ? in : TR_EMPTY);
        if (!head)
            S.Kill_Cache[b] = result;
    }
    if (!(was_visited && is_loop_head(b)))
        visited.erase(b);
    return result;
}
} // namespace

Triplet_Region* TR_KILL_Before_Reference(ILNode* reference)
{
    BBlock* b = IL_GetBBlockOfNode(reference);
    std::unordered_set<const BBlock*> visited;
    if (!b || !b->Ext)
        return TR_EMPTY;
    visited.insert(b);
    for (Loop* l = b->Ext->BelongingLoop; l && l->LoopNumber != 0; l = l->ParentLoop)
        visited.insert(l->LoopHeader);
    Triplet_Region* own = kill_in_block(reference, b);
    S.Kill_Cache.erase(b);
    auto saved = S.Block_Writes.find(b);
    Triplet_Region* saved_writes = saved == S.Block_Writes.end() ? nullptr : saved->second;
    S.Block_Writes[b] = own;
    Triplet_Region* result = kill_at_block(b, reference, visited);
    if (saved_writes)
        S.Block_Writes[b] = saved_writes;
    else
        S.Block_Writes.erase(b);
    /* the block's cached answer stood for the reference, not the block */
    S.Kill_Cache.erase(b);
    if (dump_on()) {
        std::fputs("KILLリージョン\n", out());
        TR_Print_Region(result);
        std::fputs("\n\n", out());
    }
    return result;
}

Triplet_Region* TR_KILL_Region(void)
{
    if (S.Kill)
        return S.Kill;
    std::vector<const BBlock*> ends;
    const BBlock* h = S.Loop_->LoopHeader;
    for (BBlockEdge* e = h->HeadPredList; e; e = e->Next)
        if (e->BBlock_->Ext && e->BBlock_->Ext->BelongingLoop == S.Loop_)
            ends.push_back(e->BBlock_);
    for (BBlockListNode* x = S.Loop_->LoopExitList; x; x = x->next)
        for (BBlockEdge* e = x->block ? x->block->HeadPredList : nullptr; e; e = e->Next)
            if (e->BBlock_ != h && e->BBlock_->Ext && e->BBlock_->Ext->BelongingLoop == S.Loop_)
                ends.push_back(e->BBlock_);
    Triplet_Region* kill = nullptr;
    for (const BBlock* p : ends) {
        std::unordered_set<const BBlock*> visited;
        Triplet_Region* k = kill_at_block(p, nullptr, visited);
        kill = kill ? TR_Intersection(kill, k) : k;
        if (kill == TR_UNKNOWN)
            break;
    }
    return S.Kill = kill ? kill : TR_EMPTY;
}

Triplet_Region* TR_Shifted_MOD_Region(void)
{
    Triplet_Region* mod = TR_MOD_Region();
    if (mod == TR_EMPTY || mod == TR_UNKNOWN)
        return mod;
    Triplet_Region* r = TR_Copy_Region(mod);
    for (Triplet_Region* p = r; p != TR_EMPTY; p = p->Next)
        for (int32_t d = 0; d < p->Ndims; ++d) {
            Triplet* t = p->Dims[d];
            if (t == Triplet_None)
                continue;
            for (Loop_Bound_Exp** side : { &t->Lower, &t->Upper }) {
                const Loop_Bound_Exp* b = *side;
                if (b == Loop_Bound_Exp_Unknown)
                    continue;
                Loop_Bound_Exp* x = Create_Loop_Bound_Exp(b->Count);
                x->Bound_OP_Kind = b->Bound_OP_Kind;
                for (int32_t k = 0; k < b->Count; ++k) {
                    const int32_t c = ENF_Coeff_Of_Loop_Var(b->Entry[k].Enf, S.Depth);
                    x->Entry[k] = b->Entry[k];
                    if (c)
                        x->Entry[k].Enf = ENF_Add_Multiple(-c * b->Entry[k].Divisor, t->Step, b->Entry[k].Enf);
                }
                *side = x;
            }
        }
    return r;
}

void TR_Add_To_EUSE(Triplet_Region* region)
{
    S.Euse = S.Euse ? TR_Union(S.Euse, region) : region;
}

void TR_Finish_EUSE(void)
{
    if (!S.Euse || S.Euse == TR_EMPTY || S.Euse == TR_UNKNOWN)
        return;
    Triplet_Region* r = TR_EMPTY;
    for (Triplet_Region* p = S.Euse; p != TR_EMPTY; p = p->Next) {
        for (const Region_Cond* c = p->Cond; c && c != COND_TRUE && c != COND_FALSE; c = c->Next)
            if (c->Approximate) {
                S.Euse = TR_UNKNOWN;
                return;
            }
        Triplet_Region* x = TR_Copy_Element(p);
        x->Cond = COND_TRUE;
        TR_Add_Elements(&r, x);
    }
    S.Euse = r;
}

/* --- triplet arrays ----------------------------------------------------------------------------- */
namespace {
ILNode* node_of_entry(const Loop_Bound_Entry& e)
{
    ILNode* n = Make_Node_Of_ENF(e.Enf);
    if (e.Divisor != 1)
        n = Hopt_MakeBinaryNode(IL_DIV, n, Make_Const_Node(e.Divisor));
    return n;
}

bool invariant_at_depth(const ENF* e)
{
    return ENF_Is_Invariant_In_Nest(e, S.Depth) && ENF_Is_Invariant_In_Level(e, S.Depth);
}
} // namespace

Triplet_Array* TR_Region_To_Triplet_Array(const Triplet_Region* r, bool must)
{
    if (r == TR_EMPTY || !r)
        return Triplet_Array_Empty;
    if (r == TR_UNKNOWN)
        return Triplet_Array_Unknown;
    auto left_out = [must](const Triplet_Region* p) { return must && p->Cond && p->Cond != COND_TRUE; };
    for (const Triplet_Region* p = r; p != TR_EMPTY; p = p->Next) {
        if (left_out(p))
            continue;
        for (const Region_Cond* c = p->Cond; c && c != COND_TRUE && c != COND_FALSE; c = c->Next)
            if (c->Approximate)
                return Triplet_Array_Unknown;
        for (int32_t d = 0; d < p->Ndims; ++d)
            if (p->Dims[d] == Triplet_None || p->Dims[d]->Lower == Loop_Bound_Exp_Unknown ||
                p->Dims[d]->Upper == Loop_Bound_Exp_Unknown)
                return Triplet_Array_Unknown;
    }
    Triplet_Array* head = nullptr;
    Triplet_Array* tail = nullptr;
    for (const Triplet_Region* p = r; p != TR_EMPTY; p = p->Next) {
        if (left_out(p))
            continue;
        auto* a = static_cast<Triplet_Array*>(
            AllocMemZero(DEP_Vector_Mem, (int32_t)(sizeof(Triplet_Array) + sizeof(ILNode*) * (size_t)p->Ndims)));
        a->Count = p->Ndims;
        for (int32_t d = 0; d < p->Ndims; ++d) {
            const Triplet* t = p->Dims[d];
            ILNode* n = IL_NewNode(IL_TRIPLET);
            ILNode* lo = node_of_entry(t->Lower->Entry[0]);
            ILNode* hi = node_of_entry(t->Upper->Entry[0]);
            ILNode* step = invariant_at_depth(t->Lower->Entry[0].Enf) && invariant_at_depth(t->Upper->Entry[0].Enf)
                               ? Make_Node_Of_ENF(t->Step)
                               : Make_Const_Node(0);
            ILNode* ops[] = { lo, hi, step };
            for (int32_t k = 0; k < 3; ++k) {
                IL_SetOp(n, k + 1, ops[k]);
                IL_SetParent(ops[k], n);
            }
            a->Slot[d] = n;
        }
        if (tail)
            tail->Next = a;
        else
            head = a;
        tail = a;
    }
    return head ? head : Triplet_Array_Empty;
}

void Free_Triplet_Arrays(Triplet_Array* list)
{
    if (list == Triplet_Array_Empty || list == Triplet_Array_Unknown)
        return;
    while (list) {
        Triplet_Array* next = list->Next;
        FreeMem(list);
        list = next;
    }
}

void Print_Triplet_Arrays(FILE* f, const Triplet_Array* list)
{
    if (list == Triplet_Array_Empty || !list) {
        std::fputs("φ\n", f);
        return;
    }
    if (list == Triplet_Array_Unknown) {
        std::fputs("不明\n", f);
        return;
    }
    for (const Triplet_Array* a = list; a; a = a->Next) {
        std::fputs(" ( ", f);
        for (int32_t d = 0; d < a->Count; ++d) {
            if (d)
                std::fputs("  ,", f);
            const ILNode* t = a->Slot[d];
            if (!t) {
                std::fputs(" φ", f);
                continue;
            }
            Hopt_DumpExp(f, IL_Op(t, 1));
            std::fputs(" : ", f);
            Hopt_DumpExp(f, IL_Op(t, 2));
            std::fputs(" : ", f);
            Hopt_DumpExp(f, IL_Op(t, 3));
        }
        std::fputs(" )", f);
    }
    std::fputs("\n", f);
}

namespace {
enum Region_Kind { MOD_KIND, KILL_KIND, USE_KIND, EUSE_KIND };

Triplet_Array* query(Loop* loop, Object* object, Region_Kind kind)
{
    /* without the nest's subscript forms nothing is known of its references */
    if (!loop || !Loop_Info_Of(loop) || !LI_Is(Loop_Info_Of(loop), LI_SNF_Vectors_Created))
        return Triplet_Array_Unknown;
    if (opt_aflow_region_analysis_level == 2) {
        ArrayRegion* (*const regions[])(Loop*, Object*) = { Get_MOD_Region, Get_KILL_Region, Get_USE_Region,
                                                            Get_EUSE_Region };
        return Region_List_To_Triplet_Arrays(regions[kind](loop, object), CflowNestLevelInScope(loop),
                                             kind == KILL_KIND);
    }
    select(loop, object, true);
    Triplet_Region* r = TR_EMPTY;
    switch (kind) {
    case MOD_KIND: r = TR_MOD_Region(); break;
    case USE_KIND: r = TR_USE_Region(); break;
    case KILL_KIND:
        if (!S.Kill)
            S.Kill_Cache.clear();
        r = TR_KILL_Region();
        break;
    case EUSE_KIND:
        if (!S.Euse) {
            if (!S.Use)
                fail(__LINE__, "プライベート化解析が行われていない");
            S.Euse = TR_Difference(S.Use, TR_KILL_Region());
        }
        r = S.Euse;
        break;
    }
    Triplet_Array* a = TR_Region_To_Triplet_Array(r, kind == KILL_KIND);
    restore_section();
    return a;
}
} // namespace

Triplet_Array* Get_MOD_Triplets_Of_Loop(Loop* loop, Object* object) { return query(loop, object, MOD_KIND); }
Triplet_Array* Get_USE_Triplets_Of_Loop(Loop* loop, Object* object) { return query(loop, object, USE_KIND); }
Triplet_Array* Get_KILL_Triplets_Of_Loop(Loop* loop, Object* object) { return query(loop, object, KILL_KIND); }
Triplet_Array* Get_EUSE_Triplets_Of_Loop(Loop* loop, Object* object) { return query(loop, object, EUSE_KIND); }

/* --- the region self test ---------------------------------------------------------------------- */
namespace {
void print_inequality_regions(Loop* l, Object* o)
{
    ArrayRegion* (*const queries[])(Loop*, Object*) = { Get_MOD_Region, Get_USE_Region, Get_KILL_Region,
                                                         Get_EUSE_Region };
    const char* const titles[] = { "MODリージョン\t", "USEリージョン\t", "KILLリージョン\t", "EUSEリージョン\t" };
    for (int32_t k = 0; k < 4; ++k) {
        /* the region first: its dumps come before the title */
        ArrayRegion* r = queries[k](l, o);
        std::fputs(titles[k], out());
        Print_Region_List(out(), r);
    }
    std::fputs("\n", out());
}
} // namespace

void AFLOW_Test_Region_Analysis(void)
{
    Loop* root = current_scope ? current_scope->RootLoop : nullptr;
    if (!root)
        return;
    Hopt_Timer_Start("AFLOW_Test_Region_Analysis");
    std::fputs("\n*** AFLOW_Test_Region_Analysis ***\n", out());
    for (Loop* l = root->FirstChildLoop; l; l = l->NextLoop)
        if (!Loop_Info_Of(l)) {
            Set_Up_Loop_Info_Of_Nest(l);
            if (Loop_Info_Of(l))
                Create_SNF_Vectors_Of_Loop(l, l);
        }
    /* the array Objects: only they have subscript forms */
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind != OBJ_ARRAY)
            continue;
        std::unordered_set<const Loop*> reported;
        for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            if (RB_Is(rb, RBF_RefPointIsOmitted) || !rb->BBlock || !rb->BBlock->Ext)
                continue;
            Loop* l = rb->BBlock->Ext->BelongingLoop;
            if (!l || l->LoopNumber == 0)
                continue;
            while (l->ParentLoop && l->ParentLoop->LoopNumber != 0)
                l = l->ParentLoop;
            if (!reported.insert(l).second || !Loop_Info_Of(l))
                continue;
            std::fprintf(out(), "配列%sのリージョン:\n", Dflow_Name_Of_Object(o));
            if (opt_aflow_region_analysis_level == 2) {
                print_inequality_regions(l, o);
                continue;
            }
            Triplet_Array* (*const queries[])(Loop*, Object*) = { Get_MOD_Triplets_Of_Loop, Get_USE_Triplets_Of_Loop,
                                                                  Get_KILL_Triplets_Of_Loop, Get_EUSE_Triplets_Of_Loop };
            const char* const titles[] = { "MODリージョン\t", "USEリージョン\t", "KILLリージョン\t", "EUSEリージョン\t" };
            for (int32_t k = 0; k < 4; ++k) {
                std::fputs(titles[k], out());
                Triplet_Array* a = queries[k](l, o);
                Print_Triplet_Arrays(out(), a);
                Free_Triplet_Arrays(a);
            }
            std::fputs("\n", out());
        }
    }
    Reset_Region_Analysis(root);
    Delete_All_SNF_Vectors_In_Loop(root);
    Hopt_Timer_Stop("AFLOW_Test_Region_Analysis");
}
