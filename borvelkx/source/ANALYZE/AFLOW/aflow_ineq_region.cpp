/*
 * Inequality regions: the translation to and from the Omega test,
 * containment, the merging of pieces and the set operations (the records
 * and variable tables are aflow_ineq_records, the printer aflow_ineq_print).
 * A piece stands for the points (coordinates and free variables) that
 * satisfy its constraints for some values of its alpha variables.  What
 * cannot be told exactly becomes a larger region: AR_UNKNOWN, or a piece
 * marked approximate, which a difference never subtracts.
 */
#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/AFLOW/aflow_ineq_local.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_util.h"
#include "ANALYZE/AFLOW/omega.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

ArrayRegion AR_Empty_Record, AR_Unknown_Record;

namespace {

using namespace aflow_ineq;


bool has_alpha_terms(const ArrayRegion* p)
{
    for (const Region_Constraint* lists : { p->EQ, p->GE })
        for (const Region_Constraint* c = lists; c; c = c->Next)
            for (int32_t k = 1; k <= c->N; ++k)
                if (c->Coef[k] && p->Vars[k]->Kind == RV_ALPHA)
                    return true;
    return false;
}

/* --- solving ---------------------------------------------------------------------------- */
enum Answer { NO_SOLUTION, SOLUTION, GAVE_UP };

Answer simplify(Omega_Problem* p)
{
    int32_t r = 0;
    Simplify_Problem(p, &r);
    if (Omega_Answer_Is_Approximate())
        return GAVE_UP;
    if (!r)
        return NO_SOLUTION;
    const int has = Problem_Has_Solution(p);
    if (Omega_Answer_Is_Approximate())
        return GAVE_UP;
    return has ? SOLUTION : NO_SOLUTION;
}

/* Whether the piece may have a point: a give-up answers yes. */
bool may_be_feasible(const ArrayRegion* p)
{
    Omega_Problem* q = Region_To_Omega_Problem(p, true);
    if (!q)
        return true;
    const bool r = Problem_Has_Solution(q) != 0;
    Free_Omega_Problem(q);
    return r;
}

/* The piece simplified: null when it has no point, a copy when the test
 * gives up, AR_UNKNOWN when it is too large for the test. */
ArrayRegion* simplify_piece(const ArrayRegion* x)
{
    Omega_Problem* q = Region_To_Omega_Problem(x, true);
    if (!q)
        return AR_UNKNOWN;
    ArrayRegion* r = nullptr;
    switch (simplify(q)) {
    case NO_SOLUTION: break;
    case GAVE_UP: r = Copy_Region(x); break;
    case SOLUTION:
        r = Omega_Problem_To_Region_Like(q, x);
        break;
    }
    Free_Omega_Problem(q);
    return r;
}

/* The pieces over one table, in order: false when it would exceed the
 * Omega test's columns. */
bool unify_pieces(const std::vector<const ArrayRegion*>& in, std::vector<ArrayRegion*>& out)
{
    std::vector<Region_Variable*> common(1, nullptr);
    int32_t dims = 0;
    for (const ArrayRegion* p : in)
        if (p->Ndims > dims)
            dims = p->Ndims;
    for (int32_t d = 1; d <= dims; ++d) {
        Region_Variable* v = New_Variable();
        v->Kind = RV_DIMENSION;
        v->Value = d;
        common.push_back(v);
    }
    std::vector<std::vector<int32_t>> maps;
    for (const ArrayRegion* p : in) {
        std::vector<int32_t> map((size_t)p->Nvars + 1, 0);
        for (int32_t k = 1; k <= p->Nvars; ++k) {
            const Region_Variable* v = p->Vars[k];
            int32_t slot = 0;
            if (v->Kind != RV_ALPHA)
                for (size_t s = 1; s < common.size() && !slot; ++s)
                    if (same_variable(common[s], v))
                        slot = (int32_t)s;
            if (!slot) {
                common.push_back(copy_variable(v));
                slot = (int32_t)common.size() - 1;
            }
            map[(size_t)k] = slot;
        }
        maps.push_back(map);
    }
    const int32_t n = (int32_t)common.size() - 1;
    if (n > OMEGA_MAX_VARS) {
        for (size_t s = 1; s < common.size(); ++s)
            FreeMem(common[s]);
        return false;
    }
    for (size_t i = 0; i < in.size(); ++i) {
        const ArrayRegion* p = in[i];
        ArrayRegion* r = New_Region(n);
        r->Ndims = dims;
        r->Approximate = p->Approximate;
        for (int32_t k = 1; k <= n; ++k)
            r->Vars[k] = copy_variable(common[(size_t)k]);
        for (int32_t kind = 0; kind < 2; ++kind)
            for (const Region_Constraint* c = kind ? p->GE : p->EQ; c; c = c->Next) {
                Region_Constraint* x = New_Constraint(n);
                x->Coef[0] = c->Coef[0];
                for (int32_t k = 1; k <= c->N; ++k)
                    if (c->Coef[k])
                        x->Coef[maps[i][(size_t)k]] += c->Coef[k];
                Add_Region_Constraint(r, kind == 0, x);
            }
        out.push_back(r);
    }
    for (size_t s = 1; s < common.size(); ++s)
        FreeMem(common[s]);
    return true;
}

Region_Constraint* reversed_constraints(Region_Constraint* list)
{
    Region_Constraint* head = nullptr;
    while (list) {
        Region_Constraint* next = list->Next;
        list->Prev = nullptr;
        list->Next = head;
        if (head)
            head->Prev = list;
        head = list;
        list = next;
    }
    return head;
}


ArrayRegion* list_of(const std::vector<ArrayRegion*>& v)
{
    ArrayRegion* head = nullptr;
    for (ArrayRegion* p : v)
        if (p)
            head = Append_Region_List(head, p);
    return head ? head : AR_EMPTY;
}

/* g < 0 over the integers: -g - 1 >= 0. */
Region_Constraint* negated(const Region_Constraint* g)
{
    Region_Constraint* t = Copy_Constraint(g, 1);
    for (int32_t k = 0; k <= t->N; ++k)
        t->Coef[k] = -t->Coef[k];
    t->Coef[0] -= 1;
    return t;
}

/* The inequalities that together say the same as the piece (each equality
 * as two). */
std::vector<Region_Constraint*> as_inequalities(const ArrayRegion* p)
{
    std::vector<Region_Constraint*> v;
    for (const Region_Constraint* e = p->EQ; e; e = e->Next) {
        v.push_back(Copy_Constraint(e, 1));
        Region_Constraint* m = Copy_Constraint(e, 1);
        for (int32_t k = 0; k <= m->N; ++k)
            m->Coef[k] = -m->Coef[k];
        v.push_back(m);
    }
    for (const Region_Constraint* g = p->GE; g; g = g->Next)
        v.push_back(Copy_Constraint(g, 1));
    return v;
}

bool coefficients_fit(const Region_Constraint* c)
{
    for (int32_t k = 0; k <= c->N; ++k)
        if (c->Coef[k] == INT32_MIN || c->Coef[k] == INT32_MAX)
            return false;
    return true;
}

/* The alpha column of an equality that names exactly one alpha, 0 when it
 * names none, -1 when more. */
int32_t alpha_column(const ArrayRegion* p, const Region_Constraint* c)
{
    int32_t column = 0;
    for (int32_t k = 1; k <= c->N; ++k)
        if (c->Coef[k] && p->Vars[k]->Kind == RV_ALPHA) {
            if (column)
                return -1;
            column = k;
        }
    return column;
}

/* Every alpha of the piece is the stride of one equality and appears
 * nowhere else: the piece is a lattice cut by alpha-free constraints. */
bool alphas_are_own_strides(const ArrayRegion* p)
{
    std::vector<int32_t> uses((size_t)p->Nvars + 1);
    for (const Region_Constraint* lists : { p->EQ, p->GE })
        for (const Region_Constraint* c = lists; c; c = c->Next)
            for (int32_t k = 1; k <= c->N; ++k)
                if (c->Coef[k] && p->Vars[k]->Kind == RV_ALPHA) {
                    if (lists == p->GE)
                        return false;
                    ++uses[(size_t)k];
                }
    for (const Region_Constraint* c = p->EQ; c; c = c->Next)
        if (alpha_column(p, c) < 0)
            return false;
    for (int32_t k = 1; k <= p->Nvars; ++k)
        if (uses[(size_t)k] > 1)
            return false;
    return true;
}

/* The final problems of one split of the Omega test. */
std::vector<Omega_Problem*> split_problems;

void keep_split_problem(Omega_Problem* p) { split_problems.push_back(Copy_Omega_Problem(p)); }

void free_split_problems()
{
    for (Omega_Problem* q : split_problems)
        Free_Omega_Problem(q);
    split_problems.clear();
}

} // namespace

/* The split problems as one per residue class of the substitution they
 * end with, each substitution turned into an equality over a column that
 * takes the substituted variable, its wildcard coefficient positive; false
 * when a problem has another shape. */
bool Normalize_Split_Problems(void)
{
    const int32_t count = (int32_t)split_problems.size();
    if (count == 0 || count >= opt_aflow_region_analysis_limit)
        return false;
    /* the one wildcard column of a problem's one substitution, 0 if none */
    auto wildcard_of = [](const Omega_Problem* q, const Omega_Constraint* c) {
        int32_t column = 0;
        for (int32_t col = 1; col <= q->num_col; ++col)
            if (c->Coef[col] && q->Col_To_Var[col] < 0) {
                if (column)
                    return 0;
                column = col;
            }
        return column;
    };
    if (!split_problems[0]->SUBST)
        return false;
    const int32_t first = wildcard_of(split_problems[0], split_problems[0]->SUBST);
    if (!first)
        return false;
    const int64_t step = std::abs((int64_t)split_problems[0]->SUBST->Coef[first]);
    std::vector<bool> seen((size_t)step, false);
    std::vector<Omega_Problem*> kept;
    bool good = true;
    for (Omega_Problem* q : split_problems) {
        Omega_Constraint* c = q->SUBST;
        const int32_t w = good && c && !c->Next ? wildcard_of(q, c) : 0;
        if (!w || std::abs((int64_t)c->Coef[w]) != step || q->num_col >= OMEGA_MAX_VARS) {
            good = false;
            Free_Omega_Problem(q);
            continue;
        }
        const int64_t residue = ((int64_t)c->Coef[0] % step + step) % step;
        if (seen[(size_t)residue]) {
            Free_Omega_Problem(q);
            continue;
        }
        seen[(size_t)residue] = true;
        /* c . (1, columns) = x_v  becomes  c . (1, columns) - x_v == 0 */
        const int32_t v = c->Subst_Var;
        const int32_t col = Add_Protected_Wildcard_Column(q);
        q->Col_To_Var[col] = (int16_t)v;
        Omega_Constraint* e = New_Omega_Constraint(q, OMEGA_EQ);
        for (int32_t k = 0; k <= q->num_col; ++k)
            e->Coef[k] = c->Coef[k];
        e->Coef[col] = -1;
        Omega_Unlink_Constraint(q, c);
        Free_Omega_Constraint(c);
        Omega_Push_Constraint(q, e);
        Rebuild_Var_To_Col(q);
        kept.push_back(q);
    }
    split_problems = kept;
    if (!good)
        return false;
    /* sigma -> -sigma where it has a negative coefficient, then one step
     * up when the constant is negative: each row of the problem alike */
    for (Omega_Problem* q : split_problems) {
        Omega_Constraint* e = q->EQ;
        for (int32_t col = 1; col <= q->num_col; ++col) {
            if (q->Col_To_Var[col] >= 0 || !e->Coef[col])
                continue;
            if (e->Coef[col] < 0)
                for (Omega_Constraint* lists : { q->EQ, q->GE })
                    for (Omega_Constraint* r = lists; r; r = r->Next)
                        r->Coef[col] = -r->Coef[col];
            if (e->Coef[0] < 0) {
                const int32_t a = e->Coef[col];
                for (Omega_Constraint* lists : { q->EQ, q->GE })
                    for (Omega_Constraint* r = lists; r; r = r->Next)
                        r->Coef[0] += r == e ? a : r->Coef[col];
            }
        }
    }
    return true;
}


/* The points of the prefix p where the stride equality e (its one alpha
 * the stride) has no solution, through the Omega test's split: beta and
 * gamma are the ceiling and the floor of e's rest by the stride s, and
 * beta > gamma says the rest is no multiple of s.  AR_EMPTY for a stride
 * of 1, AR_UNKNOWN when it cannot be told. */
ArrayRegion* Complement_Stride_Equality(const Region_Constraint* e, const ArrayRegion* p)
{
    const int32_t alpha = alpha_column(p, e);
    if (alpha <= 0 || !coefficients_fit(e))
        return AR_UNKNOWN;
    const int32_t a = e->Coef[alpha];
    const int32_t s = a < 0 ? -a : a;
    if (s == 1)
        return AR_EMPTY;
    const int32_t n = p->Nvars + 2;
    if (n > OMEGA_MAX_VARS || s > opt_aflow_region_analysis_limit)
        return AR_UNKNOWN;
    /* base: p with beta (n - 1) and gamma (n); w: their five bounds */
    ArrayRegion* base = Copy_Region(p);
    base->Next = base->Prev = nullptr;
    Add_Wildcard_Variables(base, 2);
    /* r = s * alpha: e scaled to alpha coefficient -s, alpha cleared */
    std::vector<int64_t> r((size_t)n + 1, 0);
    for (int32_t k = 0; k <= e->N; ++k)
        if (k != alpha)
            r[(size_t)k] = a < 0 ? e->Coef[k] : -(int64_t)e->Coef[k];
    const int32_t beta = n - 1, gamma = n;
    Omega_Problem* q = Create_Omega_Problem(n, n - 2);
    if (!q) {
        Free_Region(base);
        return AR_UNKNOWN;
    }
    auto bound = [&](int64_t rs, int64_t bs, int64_t gs, int64_t k0) {
        Omega_Constraint* c = New_Omega_Constraint(q, OMEGA_GE);
        for (int32_t k = 0; k <= n; ++k)
            c->Coef[k] = (int32_t)(rs * r[(size_t)k]);
        c->Coef[0] = (int32_t)(rs * r[0] + k0);
        c->Coef[beta] = (int32_t)bs;
        c->Coef[gamma] = (int32_t)gs;
        Omega_Push_Constraint(q, c);
    };
    bound(0, 1, -1, -1);        /* beta - gamma - 1 >= 0 */
    bound(1, -s, 0, s - 1);     /* r - s beta + s - 1 >= 0 */
    bound(-1, s, 0, 0);         /* -r + s beta >= 0 */
    bound(-1, 0, s, s - 1);     /* -r + s gamma + s - 1 >= 0 */
    bound(1, 0, -s, 0);         /* r - s gamma >= 0 */
    for (int32_t col = q->num_protected_col; col >= 1; --col)
        if (q->Col_To_Var[col] == alpha) {
            Unprotect_Column(q, col);
            break;
        }
    free_split_problems();
    Find_All_Solutions(q, keep_split_problem);
    Free_Omega_Problem(q);
    if (Omega_Answer_Is_Approximate() || !Normalize_Split_Problems()) {
        free_split_problems();
        Free_Region(base);
        return AR_UNKNOWN;
    }
    std::vector<ArrayRegion*> parts;
    bool unknown = false;
    for (Omega_Problem* x : split_problems) {
        if (unknown)
            break;
        ArrayRegion* piece = Omega_Problem_To_Region(x, base->Vars, base->Ndims);
        std::vector<ArrayRegion*> v;
        if (!unify_pieces({ piece, base }, v)) {
            Free_Region(piece);
            unknown = true;
            break;
        }
        Free_Region(piece);
        for (const Region_Constraint* lists : { v[1]->EQ, v[1]->GE })
            for (const Region_Constraint* c = lists; c; c = c->Next)
                Add_Region_Constraint(v[0], lists == v[1]->EQ, Copy_Constraint(c, 1));
        v[0]->Approximate = base->Approximate;
        ArrayRegion* y = simplify_piece(v[0]);
        Free_Region(v[0]);
        Free_Region(v[1]);
        if (y == AR_UNKNOWN)
            unknown = true;
        else if (y)
            parts.insert(parts.begin(), y);
    }
    free_split_problems();
    Free_Region(base);
    if (unknown) {
        for (ArrayRegion* x : parts)
            Free_Region(x);
        return AR_UNKNOWN;
    }
    return list_of(parts);
}

namespace {

/* The complement of one piece as disjoint pieces over its table: the
 * points that meet the piece's first k constraints and fail the next one.
 * AR_EMPTY when the piece holds every point. */
ArrayRegion* complement_piece(const ArrayRegion* x)
{
    std::vector<Region_Constraint*> strides, ges;
    for (const Region_Constraint* e = x->EQ; e; e = e->Next) {
        if (alpha_column(x, e)) {
            strides.push_back(Copy_Constraint(e, 1));
            continue;
        }
        ges.push_back(Copy_Constraint(e, 1));
        Region_Constraint* m = Copy_Constraint(e, 1);
        for (int32_t k = 0; k <= m->N; ++k)
            m->Coef[k] = -m->Coef[k];
        ges.push_back(m);
    }
    for (const Region_Constraint* g = x->GE; g; g = g->Next)
        ges.push_back(Copy_Constraint(g, 1));
    /* the prefix: x's header, the constraints passed so far */
    ArrayRegion* prefix = Copy_Region_Header(x);
    std::vector<ArrayRegion*> parts;
    bool unknown = false;
    for (Region_Constraint* e : strides) {
        ArrayRegion* c = unknown ? AR_UNKNOWN : Complement_Stride_Equality(e, prefix);
        unknown |= c == AR_UNKNOWN;
        for (ArrayRegion* q = AR_Is_Sentinel(c) ? nullptr : c; q;) {
            ArrayRegion* next = q->Next;
            q->Next = q->Prev = nullptr;
            parts.push_back(q);
            q = next;
        }
        Add_Region_Constraint(prefix, true, e);
    }
    for (Region_Constraint* g : ges) {
        if (!unknown && coefficients_fit(g)) {
            ArrayRegion* y = Copy_Region(prefix);
            Add_Region_Constraint(y, false, negated(g));
            ArrayRegion* q = simplify_piece(y);
            Free_Region(y);
            if (q == AR_UNKNOWN)
                unknown = true;
            else if (q)
                parts.push_back(q);
        } else
            unknown = true;
        Add_Region_Constraint(prefix, false, g);
    }
    Free_Region(prefix);
    if (unknown) {
        for (ArrayRegion* q : parts)
            Free_Region(q);
        return AR_UNKNOWN;
    }
    return list_of(parts);
}

/* Drops every piece that lies inside another piece of the list (all over
 * one table). */
void drop_contained_pieces(std::vector<ArrayRegion*>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        for (size_t j = 0; j < v.size() && v[i]; ++j)
            if (i != j && v[j] && Region_Is_Contained(v[i], v[j])) {
                if (v[i]->Approximate)
                    v[j]->Approximate = 1;
                Free_Region(v[i]);
                v[i] = nullptr;
            }
}

/* --- merging two pieces ------------------------------------------------------------------- */

/* Every constraint of one list has its own equal one in the other. */
bool same_constraints(const std::vector<const Region_Constraint*>& a, const std::vector<const Region_Constraint*>& b)
{
    if (a.size() != b.size())
        return false;
    std::vector<bool> taken(b.size());
    for (const Region_Constraint* x : a) {
        size_t j = 0;
        while (j < b.size() && (taken[j] || !Constraints_Are_Equal(x, b[j])))
            ++j;
        if (j == b.size())
            return false;
        taken[j] = true;
    }
    return true;
}


/* A piece seen along column d: the constraints that do not name d, one
 * lower and one upper bound of d of coefficient 1 whose other
 * coefficients are opposite (the range keeps its width as the other
 * variables move), and at most one equality that gives d a stride. */
struct Along_Dimension {
    std::vector<const Region_Constraint*> other_eq, other_ge;
    const Region_Constraint* lower = nullptr;
    const Region_Constraint* upper = nullptr;
    const Region_Constraint* stride = nullptr;
};

bool describe_along(const ArrayRegion* p, int32_t d, Along_Dimension* out)
{
    for (const Region_Constraint* c = p->EQ; c; c = c->Next) {
        if (!c->Coef[d]) {
            out->other_eq.push_back(c);
            continue;
        }
        bool strided = false;
        for (int32_t k = 1; k <= c->N; ++k)
            strided |= c->Coef[k] && k != d && is_stride_variable(p->Vars[k]);
        /* an equality that fixes d is a range of one element */
        if (strided && !out->stride)
            out->stride = c;
        else
            return false;
    }
    for (const Region_Constraint* c = p->GE; c; c = c->Next) {
        if (!c->Coef[d]) {
            out->other_ge.push_back(c);
            continue;
        }
        const Region_Constraint*& side = c->Coef[d] == 1 ? out->lower : out->upper;
        if ((c->Coef[d] != 1 && c->Coef[d] != -1) || side)
            return false;
        side = c;
    }
    if (!out->lower || !out->upper)
        return false;
    for (int32_t k = 1; k <= p->Nvars; ++k)
        if (k != d && out->lower->Coef[k] != -out->upper->Coef[k])
            return false;
    return true;
}

/* A copy of the piece in which each equality that names d without a
 * stride is the pair of inequalities it stands for. */
ArrayRegion* split_fixing_equalities(const ArrayRegion* p, int32_t d)
{
    ArrayRegion* q = Copy_Region(p);
    q->Next = q->Prev = nullptr;
    return Split_Equalities_Of_Dimension(q, d, true);
}

/* The stride variable of a stride equality when the equality is the only
 * constraint of the piece that names it: 0 otherwise. */
int32_t own_stride_column(const ArrayRegion* p, const Region_Constraint* e)
{
    int32_t column = 0;
    for (int32_t k = 1; k <= e->N; ++k)
        if (e->Coef[k] && is_stride_variable(p->Vars[k])) {
            if (column)
                return 0;
            column = k;
        }
    for (const Region_Constraint* lists : { p->EQ, p->GE })
        for (const Region_Constraint* c = lists; c && column; c = c->Next)
            if (c != e && c->Coef[column])
                return 0;
    return column;
}

/* Two stride equalities give one lattice: equal, or equal but for the
 * names of their own stride variables. */
bool same_stride(const ArrayRegion* a, const Region_Constraint* sa, const ArrayRegion* b, const Region_Constraint* sb)
{
    if (Constraints_Are_Equal(sa, sb))
        return true;
    const int32_t ka = own_stride_column(a, sa), kb = own_stride_column(b, sb);
    if (!ka || !kb || sa->N != sb->N || sa->Coef[ka] != sb->Coef[kb])
        return false;
    for (int32_t k = 0; k <= sa->N; ++k)
        if (k != ka && k != kb && sa->Coef[k] != sb->Coef[k])
            return false;
    return (ka == kb || (sa->Coef[kb] == 0 && sb->Coef[ka] == 0));
}

/* Bounds on the alpha of a stride R_d = s * alpha + c, as the Omega test
 * leaves them, said as bounds on R_d instead, in place: the piece keeps its
 * points and the alpha becomes a stride of its own. */
void bounds_through_strides(ArrayRegion* p)
{
    for (const Region_Constraint* e = p->EQ; e; e = e->Next) {
        const int32_t alpha = alpha_column(p, e);
        if (alpha <= 0 || e->Coef[alpha] == INT32_MIN)
            continue;
        int32_t d = 0;
        bool plain = true;
        for (int32_t k = 1; k <= e->N; ++k)
            if (k != alpha && e->Coef[k]) {
                plain &= k <= p->Ndims && !d && (e->Coef[k] == 1 || e->Coef[k] == -1);
                d = k;
            }
        if (!plain || !d)
            continue;
        bool only_bounds = true;
        for (const Region_Constraint* lists : { p->EQ, p->GE })
            for (const Region_Constraint* c = lists; c; c = c->Next) {
                if (c == e || !c->Coef[alpha])
                    continue;
                for (int32_t k = 1; k <= c->N; ++k)
                    only_bounds &= lists == p->GE && (k == alpha || !c->Coef[k]);
            }
        if (!only_bounds)
            continue;
        /* a * alpha = -(c_d R_d + c0); g * alpha + g0 >= 0 times |a| */
        const int64_t a = e->Coef[alpha], sign = a < 0 ? -1 : 1, cd = e->Coef[d], c0 = e->Coef[0];
        for (Region_Constraint* g = p->GE; g; g = g->Next) {
            if (!g->Coef[alpha])
                continue;
            const int64_t ga = g->Coef[alpha];
            const int64_t rd = -ga * sign * cd;
            const int64_t k0 = -ga * sign * c0 + (int64_t)g->Coef[0] * (a * sign);
            if (rd < INT32_MIN + 1 || rd > INT32_MAX || k0 <= INT32_MIN || k0 >= INT32_MAX)
                return; /* the ones done keep the points as well */
            g->Coef[alpha] = 0;
            g->Coef[d] = (int32_t)rd;
            g->Coef[0] = (int32_t)k0;
        }
    }
}

} // namespace

bool Constraints_Differ_By_Multiple(const Region_Constraint* c1, const Region_Constraint* c2, int32_t m, int32_t from)
{
    if (!c1 || !c2 || c1->N != c2->N || m == 0)
        return false;
    for (int32_t k = from + 1; k <= c1->N; ++k)
        if (c1->Coef[k] || c2->Coef[k])
            return false;
    return ((int64_t)c1->Coef[0] - c2->Coef[0]) % m == 0;
}

bool Get_Stride_Constraints_Of_Dimension(ArrayRegion* piece, int32_t d, Stride_Group* arrays, int32_t slot,
                                         int32_t* stride_column, int32_t* stride_coefficient, int32_t* loop_column,
                                         int32_t* loop_coefficient)
{
    *stride_column = *stride_coefficient = *loop_column = *loop_coefficient = 0;
    if (AR_Is_Sentinel(piece) || d < 1 || d > piece->Nvars || slot < 1 || slot > arrays->Count)
        return false;
    Region_Constraint* stride = nullptr;
    Region_Constraint* loop = nullptr;
    for (Region_Constraint* c = piece->EQ; c; c = c->Next) {
        if (!c->Coef[d])
            continue;
        int32_t sc = 0, lc = 0;
        for (int32_t k = 1; k <= c->N; ++k) {
            if (k == d || !c->Coef[k])
                continue;
            const int32_t kind = piece->Vars[k]->Kind;
            if (kind == RV_ALPHA || kind == RV_LOOP_STEP) {
                if (sc)
                    return false;
                sc = k;
            } else if (kind == RV_LOOP) {
                if (lc)
                    return false;
                lc = k;
            }
        }
        /* one equality giving both, or one fixing d by neither */
        if ((sc && lc) || (!sc && !lc))
            return false;
        Region_Constraint*& kept = sc ? stride : loop;
        if (kept)
            return false;
        kept = c;
        if (sc) {
            *stride_column = sc;
            *stride_coefficient = c->Coef[sc];
        } else
            *loop_column = lc;
    }
    if (!stride && !loop)
        return false;
    /* Offsets and coefficients compare only when d is named the same way
     * round: R - 3a = 0 and -R + 3a + 1 = 0 would read as offsets 0 and 1
     * of one stride, yet the second is R = 3a + 1, offset -1.  Both
     * equalities are turned so that d has a positive coefficient. */
    for (Region_Constraint* e : { loop, stride }) {
        if (!e || e->Coef[d] > 0)
            continue;
        for (int32_t k = 0; k <= e->N; ++k)
            if (e->Coef[k] == INT32_MIN)
                return false;
        for (int32_t k = 0; k <= e->N; ++k)
            e->Coef[k] = -e->Coef[k];
    }
    if (stride)
        *stride_coefficient = stride->Coef[*stride_column];
    if (loop)
        *loop_coefficient = loop->Coef[*loop_column];
    const int32_t bound = loop ? *loop_column : d;
    Region_Constraint* lo = nullptr;
    Region_Constraint* hi = nullptr;
    for (Region_Constraint* c = piece->GE; c; c = c->Next) {
        if (!c->Coef[bound])
            continue;
        Region_Constraint*& side = c->Coef[bound] > 0 ? lo : hi;
        if (side)
            return false;
        side = c;
    }
    if (!lo || !hi)
        return false;
    arrays->Member[slot] = piece;
    arrays->Stride[slot] = stride;
    arrays->Loop[slot] = loop;
    arrays->Lower[slot] = lo;
    arrays->Upper[slot] = hi;
    return true;
}

bool Offsets_Form_Complete_Run(Region_Constraint* const* c, int32_t k, const ArrayRegion* piece)
{
    if (k < 1 || !c[0])
        return false;
    int64_t least = c[0]->Coef[0];
    for (int32_t i = 1; i < k; ++i) {
        if (!c[i] || c[i]->N != c[0]->N)
            return false;
        for (int32_t var = 2; var <= piece->Nvars && var <= c[0]->N; ++var)
            if (piece->Vars[var]->Kind != RV_ALPHA && c[i]->Coef[var] != c[0]->Coef[var])
                return false;
        least = std::min(least, (int64_t)c[i]->Coef[0]);
    }
    std::vector<bool> hit((size_t)k);
    for (int32_t i = 0; i < k; ++i) {
        const int64_t x = c[i]->Coef[0] - least;
        if (x >= k || hit[(size_t)x])
            return false;
        hit[(size_t)x] = true;
    }
    return true;
}

/* One piece holding just the elements of a and b (over one table) when
 * they differ only in the range of one dimension and the two ranges
 * overlap or touch; null otherwise. */
bool Regions_Agree_On_Dimension(const ArrayRegion* a, const ArrayRegion* b, int32_t d)
{
    if (a->Nvars != b->Nvars || d < 1 || d > a->Nvars)
        return false;
    for (int32_t kind = 0; kind < 2; ++kind) {
        const Region_Constraint* la = kind ? a->GE : a->EQ;
        const Region_Constraint* lb = kind ? b->GE : b->EQ;
        int32_t na = 0, nb = 0;
        for (const Region_Constraint* c = la; c; c = c->Next)
            na += c->Coef[d] != 0;
        for (const Region_Constraint* c = lb; c; c = c->Next)
            nb += c->Coef[d] != 0;
        if (na != nb)
            return false;
        for (const Region_Constraint* c = la; c; c = c->Next) {
            if (!c->Coef[d])
                continue;
            bool found = false;
            for (const Region_Constraint* x = lb; x && !found; x = x->Next)
                found = x->Coef[d] == c->Coef[d] && Constraints_Are_Equal(c, x);
            if (!found)
                return false;
        }
    }
    return true;
}

ArrayRegion* Merge_Two_Regions(const ArrayRegion* a, const ArrayRegion* b)
{
    if (a->Nvars != b->Nvars || a->Ndims != b->Ndims)
        return AR_UNKNOWN;
    /* A merge along a dimension on which both pieces say the same needs all
     * their other constraints equal too: the pieces are then the same, and
     * any dimension does. So only the dimensions they disagree on are
     * tried, unless there is none. */
    bool differ = false;
    for (int32_t d = 1; d <= a->Ndims && !differ; ++d)
        differ = !Regions_Agree_On_Dimension(a, b, d);
    for (int32_t d = 1; d <= a->Ndims; ++d) {
        if (differ && Regions_Agree_On_Dimension(a, b, d))
            continue;
        ArrayRegion* sa = split_fixing_equalities(a, d);
        ArrayRegion* sb = split_fixing_equalities(b, d);
        ArrayRegion* m = Merge_Regions_Along_Dimension(sa, sb, d);
        Free_Region(sa);
        Free_Region(sb);
        if (m != AR_UNKNOWN)
            return m;
    }
    return AR_UNKNOWN;
}


namespace {
/* Of two pieces whose ranges along a dimension cannot be laid side by
 * side (two bounds on one side, none, or two lattices), the one that
 * holds the other is their union. */
ArrayRegion* merge_by_containment(const ArrayRegion* a, const ArrayRegion* b)
{
    const ArrayRegion* keep = Region_Is_Contained(a, b) ? b : Region_Is_Contained(b, a) ? a : nullptr;
    if (!keep)
        return AR_UNKNOWN;
    ArrayRegion* m = Copy_Region(keep);
    m->Next = m->Prev = nullptr;
    m->Approximate = a->Approximate || b->Approximate;
    return m;
}
} // namespace

namespace {
bool follows_by_one_step(const ArrayRegion* a, const ArrayRegion* b, int32_t d, int64_t lo_a, int64_t hi_a,
                         int64_t lo_b, int64_t hi_b);
} // namespace

ArrayRegion* Merge_Regions_Along_Dimension(const ArrayRegion* a, const ArrayRegion* b, int32_t d)
{
    {
        Along_Dimension x, y;
        if (!describe_along(a, d, &x) || !describe_along(b, d, &y))
            return merge_by_containment(a, b);
        if ((x.stride || y.stride) && !(x.stride && y.stride && same_stride(a, x.stride, b, y.stride)))
            return merge_by_containment(a, b);
        if (!same_constraints(x.other_eq, y.other_eq) || !same_constraints(x.other_ge, y.other_ge))
            return AR_UNKNOWN;
        bool moves_alike = true;
        for (int32_t k = 1; k <= a->Nvars; ++k)
            moves_alike &= x.lower->Coef[k] == y.lower->Coef[k];
        if (!moves_alike)
            return AR_UNKNOWN;
        /* the ranges, both measured from the same moving point */
        const int64_t lo_a = -(int64_t)x.lower->Coef[0], hi_a = x.upper->Coef[0];
        const int64_t lo_b = -(int64_t)y.lower->Coef[0], hi_b = y.upper->Coef[0];
        if (lo_a > hi_a || lo_b > hi_b)
            return AR_UNKNOWN;
        if (std::max(lo_a, lo_b) > std::min(hi_a, hi_b) + 1 && !follows_by_one_step(a, b, d, lo_a, hi_a, lo_b, hi_b))
            return AR_UNKNOWN;
        ArrayRegion* m = Copy_Region(a);
        m->Next = m->Prev = nullptr;
        for (Region_Constraint* c = m->GE; c; c = c->Next)
            if (c->Coef[d] == 1)
                c->Coef[0] = (int32_t)-std::min(lo_a, lo_b);
            else if (c->Coef[d] == -1)
                c->Coef[0] = (int32_t)std::max(hi_a, hi_b);
        m->Approximate = a->Approximate || b->Approximate;
        return m;
    }
}

namespace {

/* A piece seen as a lattice along column d: R_d = stride * alpha +
 * offset within constant bounds lo..hi, the other constraints aside. */
struct Lattice_Along {
    Along_Dimension along;
    int64_t stride = 0, residue = 0, lo = 0, hi = 0;
};

bool describe_lattice(const ArrayRegion* p, int32_t d, Lattice_Along* out)
{
    if (!describe_along(p, d, &out->along) || !out->along.stride)
        return false;
    const Region_Constraint* e = out->along.stride;
    const int32_t alpha = own_stride_column(p, e);
    if (alpha <= 0 || (e->Coef[d] != 1 && e->Coef[d] != -1) || e->Coef[alpha] == INT32_MIN)
        return false;
    for (int32_t k = 1; k <= e->N; ++k)
        if (k != d && k != alpha && e->Coef[k])
            return false;
    for (const Region_Constraint* b : { out->along.lower, out->along.upper })
        for (int32_t k = 1; k <= b->N; ++k)
            if (k != d && b->Coef[k])
                return false;
    /* c_d R_d + a alpha + c0 = 0: R_d = -c_d (a alpha + c0) */
    const int64_t a = e->Coef[alpha];
    out->stride = a < 0 ? -a : a;
    if (out->stride < 2 || out->stride > opt_aflow_region_analysis_limit)
        return false;
    const int64_t offset = -(int64_t)e->Coef[d] * e->Coef[0];
    out->residue = ((offset % out->stride) + out->stride) % out->stride;
    out->lo = -(int64_t)out->along.lower->Coef[0];
    out->hi = out->along.upper->Coef[0];
    return out->lo <= out->hi;
}

/* The first and the last point of the residue class in lo..hi. */
int64_t first_of_class(int64_t lo, int64_t s, int64_t r) { return lo + (((r - lo) % s) + s) % s; }
int64_t last_of_class(int64_t hi, int64_t s, int64_t r) { return hi - (((hi - r) % s) + s) % s; }

/* Two ranges of one lattice of stride m, one starting m after the other
 * ends, are one range of the lattice, but only when that end is a point
 * of the lattice: the odds of 1..6 and of 8..9 leave 7 out. */
bool follows_by_one_step(const ArrayRegion* a, const ArrayRegion* b, int32_t d, int64_t lo_a, int64_t hi_a,
                         int64_t lo_b, int64_t hi_b)
{
    Lattice_Along x, y;
    if (!describe_lattice(a, d, &x) || !describe_lattice(b, d, &y) || x.stride != y.stride || x.residue != y.residue)
        return false;
    const int64_t m = x.stride;
    if (lo_b == hi_a + m)
        return last_of_class(hi_a, m, x.residue) == hi_a;
    if (lo_a == hi_b + m)
        return last_of_class(hi_b, m, x.residue) == hi_b;
    return false;
}

/* Pieces that are the residue classes of one stride, each over the part of
 * one range that holds its points, are that whole range: they become one
 * piece without the stride.  A group is gathered and checked by its
 * stride equalities and bounds: the offsets of the equalities (turned so
 * that the dimension has a positive coefficient) and the upper bounds each
 * a run of consecutive integers.  The runs say nothing of the lower bounds
 * (the evens of 0..8 and the odds of 3..9 run 0, 1 and 8, 9 yet leave 1
 * out), so the members must also be every class of the stride once, each
 * over all its points of the range.  A group whose dimension is tied to a
 * loop index stays apart. */
bool merge_strided_pieces(std::vector<ArrayRegion*>& v)
{
    for (ArrayRegion* p : v)
        if (p)
            bounds_through_strides(p);
    const size_t slots = v.size() + 1;
    std::vector<ArrayRegion*> member(slots);
    std::vector<Region_Constraint*> stride(slots), loop(slots), lower(slots), upper(slots);
    Stride_Group g { (int32_t)v.size(), member.data(), stride.data(), loop.data(), lower.data(), upper.data() };
    for (size_t i = 0; i < v.size(); ++i) {
        if (!v[i])
            continue;
        for (int32_t d = 1; d <= v[i]->Ndims; ++d) {
            int32_t stride_column = 0, stride_coefficient = 0, loop_column = 0, loop_coefficient = 0;
            if (!Get_Stride_Constraints_Of_Dimension(v[i], d, &g, 1, &stride_column, &stride_coefficient, &loop_column,
                                                     &loop_coefficient) ||
                !stride_column || loop_column)
                continue;
            const int64_t s = stride_coefficient < 0 ? -(int64_t)stride_coefficient : stride_coefficient;
            if (s > opt_aflow_region_analysis_limit)
                continue;
            Lattice_Along x;
            if (!describe_lattice(v[i], d, &x))
                continue;
            std::vector<size_t> members(1, i);
            std::vector<Lattice_Along> shapes(1, x);
            for (size_t j = i + 1; j < v.size(); ++j) {
                if (!v[j] || v[j]->Nvars != v[i]->Nvars)
                    continue;
                bool agree = true;
                for (int32_t e = 1; e <= v[i]->Ndims && agree; ++e)
                    agree = e == d || Regions_Agree_On_Dimension(v[i], v[j], e);
                int32_t sc = 0, scoef = 0, lc = 0, lcoef = 0;
                const int32_t slot = (int32_t)members.size() + 1;
                Lattice_Along y;
                if (!agree || !Get_Stride_Constraints_Of_Dimension(v[j], d, &g, slot, &sc, &scoef, &lc, &lcoef) ||
                    !sc || scoef != stride_coefficient || lc != loop_column || lcoef != loop_coefficient ||
                    !describe_lattice(v[j], d, &y) || y.stride != x.stride ||
                    !same_constraints(x.along.other_eq, y.along.other_eq) ||
                    !same_constraints(x.along.other_ge, y.along.other_ge))
                    continue;
                members.push_back(j);
                shapes.push_back(y);
            }
            const int32_t k = (int32_t)members.size();
            if (k < 2 || s > k || !Offsets_Form_Complete_Run(g.Stride + 1, k, v[i]) ||
                !Offsets_Form_Complete_Run(g.Upper + 1, k, v[i]))
                continue;
            /* the residues are every class of the stride, once each */
            std::vector<bool> seen((size_t)x.stride);
            bool every_class = (int64_t)k == x.stride;
            for (const Lattice_Along& m : shapes) {
                every_class &= !seen[(size_t)m.residue];
                seen[(size_t)m.residue] = true;
            }
            if (!every_class)
                continue;
            int64_t lo = x.lo, hi = x.hi;
            for (const Lattice_Along& m : shapes) {
                lo = std::min(lo, m.lo);
                hi = std::max(hi, m.hi);
            }
            /* every class holds all of its points of lo..hi */
            bool whole = lo >= INT32_MIN && hi <= INT32_MAX;
            for (const Lattice_Along& m : shapes)
                whole &= first_of_class(lo, m.stride, m.residue) >= m.lo &&
                         last_of_class(hi, m.stride, m.residue) <= m.hi;
            if (!whole)
                continue;
            ArrayRegion* merged = Copy_Region(v[i]);
            merged->Next = merged->Prev = nullptr;
            for (Region_Constraint* c = merged->GE; c; c = c->Next)
                if (c->Coef[d] == 1)
                    c->Coef[0] = (int32_t)-lo;
                else if (c->Coef[d] == -1)
                    c->Coef[0] = (int32_t)hi;
            /* the stride goes */
            for (Region_Constraint* c = merged->EQ; c; c = c->Next)
                if (c->Coef[d] && own_stride_column(merged, c) > 0) {
                    if (c->Prev)
                        c->Prev->Next = c->Next;
                    else
                        merged->EQ = c->Next;
                    if (c->Next)
                        c->Next->Prev = c->Prev;
                    c->Next = nullptr;
                    Free_Constraint_List(c);
                    break;
                }
            for (size_t m : members) {
                merged->Approximate |= v[m]->Approximate;
                Free_Region(v[m]);
                v[m] = nullptr;
            }
            v[i] = merged;
            return true;
        }
    }
    return false;
}

/* Pieces that together are one piece become that piece, until no pair
 * merges. */
void merge_pieces(std::vector<ArrayRegion*>& v)
{
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < v.size() && !again; ++i)
            for (size_t j = i + 1; j < v.size() && v[i] && !again; ++j) {
                if (!v[j])
                    continue;
                if (ArrayRegion* m = Merge_Two_Regions(v[i], v[j]); m != AR_UNKNOWN) {
                    Free_Region(v[i]);
                    Free_Region(v[j]);
                    v[i] = m;
                    v[j] = nullptr;
                    again = true;
                }
            }
    }
}

} // namespace

void Unify_Region_Variables(const ArrayRegion* a, const ArrayRegion* b, ArrayRegion** a2, ArrayRegion** b2)
{
    std::vector<const ArrayRegion*> in = pieces_of(a);
    const size_t na = in.size();
    for (const ArrayRegion* p : pieces_of(b))
        in.push_back(p);
    std::vector<ArrayRegion*> out;
    if (!unify_pieces(in, out)) {
        *a2 = *b2 = AR_UNKNOWN;
        return;
    }
    /* like the copies, the unified lists come out in reverse: pieces and
     * the constraints of every piece */
    for (ArrayRegion* x : out) {
        x->EQ = reversed_constraints(x->EQ);
        x->GE = reversed_constraints(x->GE);
    }
    std::reverse(out.begin(), out.begin() + (long)na);
    std::reverse(out.begin() + (long)na, out.end());
    *a2 = list_of(std::vector<ArrayRegion*>(out.begin(), out.begin() + (long)na));
    *b2 = list_of(std::vector<ArrayRegion*>(out.begin() + (long)na, out.end()));
}

/* --- the Omega test ------------------------------------------------------------------- */
namespace {
/* Alphas are existential: their columns become wildcards. */
void unprotect_alphas(Omega_Problem* p, Region_Variable* const* table, int32_t n)
{
    for (bool again = true; again;) {
        again = false;
        for (int32_t col = p->num_protected_col; col >= 1 && !again; --col) {
            const int32_t v = p->Col_To_Var[col];
            if (v > 0 && v <= n && table[v]->Kind == RV_ALPHA) {
                Unprotect_Column(p, col);
                again = true;
            }
        }
    }
}

} // namespace

Omega_Problem* Make_Omega_Problem_Of_Two_Regions(const ArrayRegion* a, const ArrayRegion* b, Region_Variable*** table,
                                                 int32_t* n)
{
    *table = Merge_Variable_Tables(a->Vars, a->Nvars, b->Vars, b->Nvars, n);
    if (!*table)
        return nullptr;
    Omega_Problem* p = Create_Omega_Problem(*n, *n);
    if (!p) {
        Free_Variable_Table(*table, *n);
        *table = nullptr;
        *n = 0;
        return nullptr;
    }
    /* b's columns as Merge_Variable_Tables laid them out: an alpha or a
     * variable a lacks takes the next appended slot */
    std::vector<int32_t> bmap((size_t)b->Nvars + 1, 0);
    for (int32_t k = 1, next = a->Nvars; k <= b->Nvars; ++k) {
        const int32_t found = b->Vars[k]->Kind == RV_ALPHA ? 0 : Find_Region_Variable(b->Vars[k], *table, a->Nvars);
        bmap[(size_t)k] = found ? found : ++next;
    }
    auto add = [&](const ArrayRegion* x, bool equality, const std::vector<int32_t>* map) {
        for (const Region_Constraint* c = equality ? x->EQ : x->GE; c; c = c->Next) {
            Omega_Constraint* row = New_Omega_Constraint(p, equality ? OMEGA_EQ : OMEGA_GE);
            row->Coef[0] = c->Coef[0];
            for (int32_t k = 1; k <= c->N; ++k)
                if (c->Coef[k]) {
                    const int32_t col = map ? (*map)[(size_t)k] : k;
                    if (col < 1 || col > *n)
                        fail(__LINE__, "変数テーブルが見つからない");
                    row->Coef[col] = c->Coef[k];
                }
            Omega_Push_Constraint(p, row);
        }
    };
    add(a, false, nullptr);
    add(b, false, &bmap);
    add(a, true, nullptr);
    add(b, true, &bmap);
    return p;
}

void Add_Region_To_Omega_Problem(const ArrayRegion* piece, Omega_Problem* p, bool alphas_existential)
{
    const int32_t n = piece->Nvars;
    for (int32_t kind = 0; kind < 2; ++kind)
        for (const Region_Constraint* c = kind ? piece->EQ : piece->GE; c; c = c->Next) {
            if (c->N != n || n > p->num_col)
                fail(__LINE__, "変数テーブルが見つからない");
            Omega_Constraint* row = New_Omega_Constraint(p, kind ? OMEGA_EQ : OMEGA_GE);
            for (int32_t k = 0; k <= n; ++k)
                row->Coef[k] = c->Coef[k];
            Omega_Push_Constraint(p, row);
        }
    if (alphas_existential)
        unprotect_alphas(p, piece->Vars, n);
}

Omega_Problem* Region_To_Omega_Problem(const ArrayRegion* piece, bool alphas_existential)
{
    const int32_t n = piece->Nvars;
    Omega_Problem* p = Create_Omega_Problem(n, n);
    if (!p)
        return nullptr;
    Add_Region_To_Omega_Problem(piece, p, alphas_existential);
    return p;
}

int32_t Lcm(int32_t a, int32_t b)
{
    const int32_t g = Gcd(a, b);
    return g ? (a / g) * b : 0;
}

bool Eliminate_Column_By_Equality(Omega_Constraint* g, const Omega_Constraint* e, int32_t c, int32_t ncols)
{
    const int32_t a = g->Coef[c], b = e->Coef[c];
    if (!a || !b)
        return false;
    int64_t gm = 1, tm = 1;
    if (a != -b) {
        const int64_t l = (int64_t)(a / Gcd(a, b)) * b;
        gm = l / a < 0 ? -(l / a) : l / a;
        tm = l / b;
        if (gm * a == tm * b)
            tm = -tm;
    }
    int64_t row[OMEGA_COLUMNS];
    for (int32_t k = 0; k <= ncols; ++k) {
        row[k] = gm * g->Coef[k] + tm * e->Coef[k];
        /* a row that would not fit stays as it is: it still holds */
        if (row[k] <= INT32_MIN || row[k] > INT32_MAX)
            return false;
    }
    for (int32_t k = 0; k <= ncols; ++k)
        g->Coef[k] = (int32_t)row[k];
    g->Flags &= ~(OMEGA_N | OMEGA_C | OMEGA_V);
    return true;
}

ArrayRegion* Omega_Problem_To_Region(const Omega_Problem* p, Region_Variable* const* table, int32_t ndims)
{
    const int32_t cols = p->num_col;
    std::vector<int32_t> slot((size_t)cols + 1, 0);
    auto used = [&](int32_t col) {
        for (const Omega_Constraint* lists : { p->EQ, p->GE })
            for (const Omega_Constraint* c = lists; c; c = c->Next)
                if (c->Coef[col])
                    return true;
        return false;
    };
    int32_t next = ndims;
    for (int32_t pass = 0; pass < 2; ++pass)
        for (int32_t col = cols; col >= 1; --col) {
            const int32_t v = p->Col_To_Var[col];
            if (!used(col) || (pass == 0) != (v > 0))
                continue;
            if (v > 0 && table[v]->Kind == RV_DIMENSION && table[v]->Value >= 1 && table[v]->Value <= ndims)
                slot[(size_t)col] = (int32_t)table[v]->Value;
            else
                slot[(size_t)col] = ++next;
        }
    ArrayRegion* r = New_Region(next);
    r->Ndims = ndims;
    for (int32_t d = 1; d <= ndims; ++d) {
        r->Vars[d] = New_Variable();
        r->Vars[d]->Kind = RV_DIMENSION;
        r->Vars[d]->Value = d;
    }
    for (int32_t col = 1; col <= cols; ++col) {
        const int32_t s = slot[(size_t)col];
        if (s <= ndims)
            continue;
        const int32_t v = p->Col_To_Var[col];
        if (v > 0)
            r->Vars[s] = copy_variable(table[v]);
        else {
            r->Vars[s] = New_Variable();
            r->Vars[s]->Kind = RV_ALPHA;
            r->Vars[s]->Value = New_Alpha_Number();
        }
    }
    /* An inequality on an alpha alone, where an equality ties that alpha to
     * a dimension, is said of the dimension instead: the set stays and the
     * bound reads as a bound of the dimension. */
    std::vector<Omega_Constraint> ge;
    for (const Omega_Constraint* c = p->GE; c; c = c->Next)
        ge.push_back(*c);
    auto is_alpha = [&](int32_t col) {
        const int32_t s = slot[(size_t)col];
        return s > ndims && r->Vars[s]->Kind == RV_ALPHA;
    };
    for (const Omega_Constraint* e = p->EQ; e; e = e->Next) {
        int32_t cd = 0, ca = 0;
        for (int32_t col = 1; col <= cols; ++col) {
            if (!e->Coef[col] || !slot[(size_t)col])
                continue;
            if (!cd && slot[(size_t)col] <= ndims)
                cd = col;
            if (!ca && is_alpha(col))
                ca = col;
        }
        if (cd && ca)
            for (Omega_Constraint& g : ge)
                if (g.Coef[ca] && !g.Coef[cd])
                    Eliminate_Column_By_Equality(&g, e, ca, cols);
    }
    std::vector<const Omega_Constraint*> rows[2];
    for (const Omega_Constraint* c = p->EQ; c; c = c->Next)
        rows[0].push_back(c);
    for (const Omega_Constraint& g : ge)
        rows[1].push_back(&g);
    for (int32_t kind = 0; kind < 2; ++kind)
        for (const Omega_Constraint* c : rows[kind]) {
            Region_Constraint* x = New_Constraint(next);
            bool any = false;
            x->Coef[0] = c->Coef[0];
            for (int32_t col = 1; col <= cols; ++col)
                if (c->Coef[col]) {
                    x->Coef[slot[(size_t)col]] = c->Coef[col];
                    any = true;
                }
            if (any)
                Add_Region_Constraint(r, kind == 0, x);
            else
                Free_Constraint_List(x);
        }
    return r;
}

ArrayRegion* Omega_Problem_To_Region_Like(const Omega_Problem* p, const ArrayRegion* piece)
{
    ArrayRegion* r = Omega_Problem_To_Region(p, piece->Vars, piece->Ndims);
    if (!AR_Is_Sentinel(r) && !AR_Is_Sentinel(piece))
        r->Approximate = piece->Approximate;
    return r;
}

ArrayRegion* Normalize_Region_List(const ArrayRegion* list)
{
    if (list == AR_EMPTY || list == AR_UNKNOWN)
        return const_cast<ArrayRegion*>(list);
    std::vector<ArrayRegion*> out;
    for (const ArrayRegion* x : pieces_of(list)) {
        ArrayRegion* s = simplify_piece(x);
        if (s == AR_UNKNOWN) {
            for (ArrayRegion* p : out)
                Free_Region(p);
            return AR_UNKNOWN;
        }
        out.push_back(s);
    }
    return list_of(out);
}

bool Region_Is_Contained(const ArrayRegion* a, const ArrayRegion* b)
{
    /* an alpha of b is quantified inside b: its constraints cannot be
     * refuted one by one */
    if (has_alpha_terms(b))
        return false;
    ArrayRegion* b2 = Copy_Region(b);
    for (int32_t d = 1; d <= b2->Ndims && b2->EQ; ++d)
        if ((b2 = Split_Equalities_Of_Dimension(b2, d, false)) == AR_UNKNOWN)
            return false;
    std::vector<Region_Constraint*> refute = as_inequalities(b2);
    Free_Region(b2);
    for (Region_Constraint* g : refute) {
        if (!coefficients_fit(g))
            return false;
        ArrayRegion* x = Copy_Region(a);
        Add_Region_Constraint(x, false, negated(g));
        Free_Constraint_List(g);
        const bool meets = may_be_feasible(x);
        Free_Region(x);
        if (meets)
            return false;
    }
    return true;
}

bool Region_List_Is_Contained(const ArrayRegion* a, const ArrayRegion* b)
{
    ArrayRegion *a2, *b2;
    Unify_Region_Variables(a, b, &a2, &b2);
    if (a2 == AR_UNKNOWN || b2 == AR_UNKNOWN)
        return false;
    bool all = true;
    for (const ArrayRegion* x : pieces_of(a2)) {
        bool inside = false;
        for (const ArrayRegion* y : pieces_of(b2))
            if ((inside = Region_Is_Contained(x, y)))
                break;
        if (!inside) {
            all = false;
            break;
        }
    }
    Free_Region_List(a2);
    Free_Region_List(b2);
    return all;
}

bool Regions_Overlap(const ArrayRegion* a, const ArrayRegion* b)
{
    Region_Variable** table;
    int32_t n;
    Omega_Problem* p = Make_Omega_Problem_Of_Two_Regions(a, b, &table, &n);
    if (!p)
        return true;
    unprotect_alphas(p, table, n);
    const bool r = Problem_Has_Solution(p) != 0;
    Free_Omega_Problem(p);
    Free_Variable_Table(table, n);
    return r;
}

/* --- the algebra ------------------------------------------------------------------------ */
ArrayRegion* Union_Regions(const ArrayRegion* a, const ArrayRegion* b)
{
    if (a == AR_UNKNOWN || b == AR_UNKNOWN)
        return AR_UNKNOWN;
    if (AR_Is_Sentinel(a))
        return Copy_Region_List(b ? b : AR_EMPTY);
    if (AR_Is_Sentinel(b))
        return Copy_Region_List(a);
    if (Region_List_Is_Contained(a, b))
        return Copy_Region_List(b);
    if (Region_List_Is_Contained(b, a))
        return Copy_Region_List(a);
    std::vector<const ArrayRegion*> in = pieces_of(a);
    for (const ArrayRegion* p : pieces_of(b))
        in.push_back(p);
    if ((int32_t)in.size() > opt_aflow_region_analysis_limit)
        return AR_UNKNOWN;
    std::vector<ArrayRegion*> v;
    if (!unify_pieces(in, v))
        return AR_UNKNOWN;
    drop_contained_pieces(v);
    ArrayRegion* joined = list_of(v);
    Coalesce_Region_Pieces(&joined);
    ArrayRegion* r = Normalize_Region_List(joined);
    Free_Region_List(joined);
    return r;
}

namespace {
/* The pieces of *list taken apart for merging; empty when the list is too
 * long, too short (one piece is enough when alone_too: the strided merge
 * still rewrites its bounds through the strides), or its pieces do not
 * share their variables. */
std::vector<ArrayRegion*> pieces_to_merge(ArrayRegion** list, bool alone_too)
{
    std::vector<ArrayRegion*> v;
    ArrayRegion* head = *list;
    if (AR_Is_Sentinel(head) || !head || (!head->Next && !alone_too) ||
        Count_Region_List(head) >= opt_aflow_region_analysis_limit)
        return v;
    /* the pieces of one list share their variables */
    for (const ArrayRegion* p = head->Next; p; p = p->Next) {
        if (p->Nvars != head->Nvars || p->Ndims != head->Ndims)
            return v;
        for (int32_t k = 1; k <= p->Nvars; ++k)
            if (!same_variable(p->Vars[k], head->Vars[k]))
                return v;
    }
    for (ArrayRegion* p = head; p;) {
        ArrayRegion* next = p->Next;
        p->Next = p->Prev = nullptr;
        v.push_back(p);
        p = next;
    }
    return v;
}
} // namespace

void Merge_Strided_Regions(ArrayRegion** list)
{
    std::vector<ArrayRegion*> v = pieces_to_merge(list, true);
    if (v.empty())
        return;
    while (merge_strided_pieces(v))
        merge_pieces(v);
    *list = list_of(v);
}

void Coalesce_Region_Pieces(ArrayRegion** list)
{
    std::vector<ArrayRegion*> v = pieces_to_merge(list, false);
    if (v.empty())
        return;
    merge_pieces(v);
    *list = list_of(v);
    Merge_Strided_Regions(list);
}

ArrayRegion* Intersect_Regions(const ArrayRegion* a, const ArrayRegion* b)
{
    if (a == AR_UNKNOWN && b == AR_UNKNOWN)
        return AR_UNKNOWN;
    if (a == AR_UNKNOWN || b == AR_UNKNOWN) {
        ArrayRegion* r = Copy_Region_List(a == AR_UNKNOWN ? b : a);
        Mark_Region_List_Approximate(r);
        return r ? r : AR_EMPTY;
    }
    if (AR_Is_Sentinel(a) || AR_Is_Sentinel(b))
        return AR_EMPTY;
    if (Count_Region_List(a) * Count_Region_List(b) > opt_aflow_region_analysis_limit)
        return AR_UNKNOWN;
    std::vector<ArrayRegion*> out;
    for (const ArrayRegion* x : pieces_of(a))
        for (const ArrayRegion* y : pieces_of(b)) {
            Region_Variable** table;
            int32_t n;
            Omega_Problem* q = Make_Omega_Problem_Of_Two_Regions(x, y, &table, &n);
            if (!q) {
                /* what cannot be combined may be all of x */
                ArrayRegion* c = Copy_Region(x);
                c->Approximate = 1;
                c->Next = c->Prev = nullptr;
                out.push_back(c);
                continue;
            }
            unprotect_alphas(q, table, n);
            Omega_Problem* unsimplified = Copy_Omega_Problem(q);
            const int32_t dims = std::max(x->Ndims, y->Ndims);
            ArrayRegion* s = nullptr;
            switch (simplify(q)) {
            case NO_SOLUTION: break;
            /* the test gave up: the conjunction as it stands */
            case GAVE_UP: s = Omega_Problem_To_Region(unsimplified, table, dims); break;
            case SOLUTION: s = Omega_Problem_To_Region(q, table, dims); break;
            }
            if (s)
                s->Approximate = x->Approximate || y->Approximate;
            Free_Omega_Problem(unsimplified);
            Free_Omega_Problem(q);
            Free_Variable_Table(table, n);
            if (s)
                out.push_back(s);
        }
    if (out.empty())
        return AR_EMPTY;
    ArrayRegion* joined = list_of(out);
    ArrayRegion* r = AR_EMPTY;
    for (ArrayRegion* p = joined; p;) {
        ArrayRegion* next = p->Next;
        p->Next = p->Prev = nullptr;
        r = Union_Regions_And_Free(r, p, 1, 1);
        p = next;
    }
    return r;
}

ArrayRegion* Complement_Region_List(const ArrayRegion* region)
{
    if (AR_Is_Sentinel(region))
        return AR_UNKNOWN;
    ArrayRegion* result = nullptr;
    for (const ArrayRegion* x : pieces_of(region)) {
        /* constraints can be negated one by one only when each alpha is
         * fixed by the point: the stride of one equality and nothing else */
        ArrayRegion* c = AR_UNKNOWN;
        if (!has_alpha_terms(x) || alphas_are_own_strides(x))
            c = complement_piece(x);
        if (c == AR_UNKNOWN || c == AR_EMPTY) {
            Free_Region_List(result);
            return c;
        }
        result = result ? Intersect_Regions_And_Free(result, c, 1, 1) : c;
        if (result == AR_UNKNOWN || result == AR_EMPTY)
            return result;
    }
    return result ? result : AR_UNKNOWN;
}

ArrayRegion* Subtract_Regions(const ArrayRegion* a, const ArrayRegion* b)
{
    if (AR_Is_Sentinel(a))
        return const_cast<ArrayRegion*>(a ? a : AR_EMPTY);
    if (b == AR_EMPTY || !b)
        return Copy_Region_List(a);
    auto approximate_copy = [a] {
        ArrayRegion* r = Copy_Region_List(a);
        Mark_Region_List_Approximate(r);
        return r;
    };
    if (b == AR_UNKNOWN)
        return approximate_copy();
    ArrayRegion* meet = Intersect_Regions(a, b);
    const bool disjoint = meet == AR_EMPTY;
    Free_Region_List(meet);
    if (disjoint)
        return Copy_Region_List(a);
    /* exact pieces are taken away through their complement, when each of
     * their alphas is a stride of its own; the others only mark what they
     * meet */
    std::vector<ArrayRegion*> exact, rest;
    for (const ArrayRegion* y : pieces_of(b)) {
        ArrayRegion* c = Copy_Region(y);
        bounds_through_strides(c);
        (c->Approximate || (has_alpha_terms(c) && !alphas_are_own_strides(c)) ? rest : exact).push_back(c);
    }
    ArrayRegion* r;
    if (!exact.empty()) {
        ArrayRegion* e = list_of(exact);
        ArrayRegion* outside = Complement_Region_List(e);
        Free_Region_List(e);
        r = Intersect_Regions(a, outside);
        Free_Region_List(outside);
        /* a - b lies in a */
        if (r == AR_UNKNOWN)
            r = approximate_copy();
    } else
        r = Copy_Region_List(a);
    if (!AR_Is_Sentinel(r))
        for (ArrayRegion* x = r; x; x = x->Next)
            for (const ArrayRegion* y : rest)
                if (!x->Approximate && Regions_Overlap(x, y))
                    x->Approximate = 1;
    for (ArrayRegion* y : rest)
        Free_Region(y);
    return r;
}

int Constraint_Set_Included(const ArrayRegion* a, const ArrayRegion* b)
{
    if (!a || a == AR_EMPTY || b == AR_UNKNOWN)
        return 1;
    if (a == AR_UNKNOWN || !b || b == AR_EMPTY)
        return 0;
    /* a piece inside one piece settles it without the complement */
    if (Region_List_Is_Contained(a, b))
        return 1;
    /* what is left of a outside b is empty; a left over that is only
     * approximate may hold no point, but that cannot be told */
    ArrayRegion* rest = Subtract_Regions(a, b);
    const int inside = rest == AR_EMPTY;
    Free_Region_List(rest);
    return inside;
}

ArrayRegion* Union_Regions_And_Free(ArrayRegion* a, ArrayRegion* b, int free_a, int free_b)
{
    ArrayRegion* r = Union_Regions(a, b);
    if (free_a)
        Free_Region_List(a);
    if (free_b)
        Free_Region_List(b);
    return r;
}

ArrayRegion* Intersect_Regions_And_Free(ArrayRegion* a, ArrayRegion* b, int free_a, int free_b)
{
    ArrayRegion* r = Intersect_Regions(a, b);
    if (free_a)
        Free_Region_List(a);
    if (free_b)
        Free_Region_List(b);
    return r;
}

ArrayRegion* Conjoin_Regions(const ArrayRegion* a, const ArrayRegion* b)
{
    if (a == AR_EMPTY || a == AR_UNKNOWN || !a)
        return const_cast<ArrayRegion*>(a ? a : AR_EMPTY);
    if (b == AR_EMPTY || b == AR_UNKNOWN || !b)
        return Copy_Region_List(a);
    ArrayRegion *a2 = nullptr, *b2 = nullptr;
    Unify_Region_Variables(a, b, &a2, &b2);
    if (a2 == AR_UNKNOWN || b2 == AR_UNKNOWN)
        return AR_UNKNOWN;
    /* only b's first piece joins: the calculator conjoins one system */
    for (ArrayRegion* x = a2; x; x = x->Next) {
        for (int32_t kind = 0; kind < 2; ++kind)
            for (const Region_Constraint* c = kind ? b2->GE : b2->EQ; c; c = c->Next)
                Add_Region_Constraint(x, kind == 0, Copy_Constraint(c, 1));
        if (b2->Approximate)
            x->Approximate = 1;
    }
    Free_Region_List(b2);
    return a2;
}
