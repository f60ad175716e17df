/*
 * A formal array's regions on the actual array: the formal's origin taken
 * off, the actual element's offsets put on, innermost dimensions of equal
 * extent matched one for one, a many-dimensional formal laid out as one
 * stretch of offsets over a one-dimensional actual, and the whole actual
 * array wherever the two shapes cannot be related.
 */
#include <vector>

#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IP_AFLOW/ipa_callmap.h"
#include "IP_AFLOW/ipa_convert.h"
#include "IP_AFLOW/ipa_ineqrgn.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_DFLOW/ipd_object_mgr.h"

namespace ipa {

namespace {

rlu* elem(ar_cell* c) { return static_cast<rlu*>(c->elem); }
exp* held(exp* e)
{
    ar_hold(e);
    return e;
}
// The hold is taken before the cell exists, so the list owns a count on each element; release_list
// is the counterpart that gives it back.
void append_held(ar_listdesc& d, void* x)
{
    ar_hold(x);
    ar_list_append(d, x);
}
// The elements' holds come off before ar_list_delall gets the cells, with type saying what the
// cells carry. The descriptor is left empty, so a second release finds nothing to walk.
void release_list(ar_listdesc& d, int type)
{
    for (ar_cell* c = d.lhead; c; c = c->next) ar_release(c->elem);
    ar_list_delall(d.lhead, type);
    d = ar_listdesc{};
}

// A null on either side counts as different, so two unknown bounds are not taken for equal ones.
bool same(exp* a, exp* b) { return a && b && !exp1_ne_exp2(a, b); }

/* a op b normalised; null when either is */
exp* arith(int op, exp* a, exp* b)
{
    if (!a || !b) return nullptr;
    exp* e = ar_exp_newbin(op, 1, a, b);
    ar_exp_normal_inplace(&e);
    return e;
}
// Upper minus lower, which is one less than the number of elements: 1:10 gives 9. Callers that
// need the count add 1. A missing bound gives null through arith.
exp* extent(rlu* r) { return r ? arith(T_SUB, r->lupper, r->llower) : nullptr; }

std::vector<rlu*> as_vector(ar_cell* c)
{
    std::vector<rlu*> v;
    for (; c; c = c->next) v.push_back(elem(c));
    return v;
}

// Type casts and substrings are peeled off first, as they hide the subscripted reference. Null
// means that X names the array without subscripts, or that there is no X.
ILNode* subscripts_of(ILNode* x)
{
    while (x && (IL_Kind(x) == IL_TYPE_CAST || IL_Kind(x) == IL_SUBSTR)) x = IL_Op(x, 1);
    return x && IL_Kind(x) == IL_SUBSCRIPT_INDEX ? IL_Op(x, 2) : nullptr;
}

/* the upper bound, which a point range may leave to its lower one */
exp* lower_or_point(rlu* r) { return (r->wflags & RLU_POINT) && !r->lupper ? r->llower : r->lupper; }

bool point(rlu* r) { return (r->wflags & RLU_POINT) || same(r->llower, r->lupper); }

/* [0 : upper - lower] of the dimension */
bool whole_zero_based(rlu* r, rlu* dim)
{
    // The region must already be zero based: for a dimension declared 1:10 the range 0:9 passes,
    // while 1:10 fails here because its lower bound is not the constant 0.
    if (!r->llower || r->llower->tcode != T_CNST || r->llower->wcoef != 0) return false;
    exp* e = extent(dim);
    const bool whole = same(r->lupper, e);
    ar_exp_del0ref(e);
    return whole;
}

/* sum over k of stride_k * bound_k (bounds innermost first) */
exp* weighted_sum(const std::vector<exp*>& strides, const std::vector<exp*>& bounds)
{
    // One unknown term makes the whole sum unknown. Strides 1 and 10 with bounds 2 and 3 give 2 +
    // 30 = 32.
    exp* acc = nullptr;
    for (size_t k = 0; k < bounds.size(); ++k) {
        exp* term = arith(T_MUL, strides[k], bounds[k]);
        if (!term) {
            ar_exp_del0ref(acc);
            return nullptr;
        }
        acc = acc ? arith(T_ADD, acc, term) : term;
    }
    return acc;
}

/* the may list's innermost range within the array's innermost declared
 * range: both differences constant, not below and not above */
bool inside_innermost(rgn* r, ar_cell* dims)
{
    // Both lists run outermost first, so the last cell reached is the innermost one. A range 3:12
    // against a dimension 1:10 is refused, because 10 - 12 is below zero.
    rlu* inner = nullptr;
    for (ar_cell* c = r->llarge; c; c = c->next) inner = elem(c);
    rlu* dim = nullptr;
    for (ar_cell* c = dims; c; c = c->next) dim = elem(c);
    // An empty range lies inside whatever the bounds are; a missing range or dimension does not.
    if (!inner || !dim || (inner->wflags & RLU_EMPTY)) return inner && (inner->wflags & RLU_EMPTY);
    if (!inner->llower || !inner->lupper || !dim->llower || !dim->lupper) return false;
    // Bounds whose difference is not a constant cannot be compared, so the answer is no and the
    // caller gives the region up.
    if (!ar_exp_cnstdiff_chk(dim->llower, inner->llower) || !ar_exp_cnstdiff_chk(inner->lupper, dim->lupper)) return false;
    /* ar_exp_cnstdiff(a, b) is a - b */
    return ar_exp_cnstdiff(inner->llower, dim->llower) >= 0 && ar_exp_cnstdiff(dim->lupper, inner->lupper) >= 0;
}

rgn* normalised(rgn* made)
{
    // ar_rgn_norm may hand back made itself. The hold on n, taken before made is let go, then
    // keeps ar_rgn_del0ref from freeing the result. The last release returns n without a hold, for
    // the caller to place.
    ar_hold(made);
    rgn* n = ar_rgn_norm(made);
    ar_hold(n);
    ar_release(made);
    ar_rgn_del0ref(made);
    ar_release(n);
    return n;
}

/* The one region r of the formal on A, or null when the shapes cannot be
 * related; gdimrlulist is A's. */
rgn* map_region(rgn* r)
{
    // The region first becomes zero based on the formal, then moves to the actual element. For a
    // formal declared 1:5 passed A(3), the region 2:4 becomes 1:3 and then 4:6. Every null from
    // here makes IPA_Map_Formal_Array fall back to the whole actual array.
    IPA_Shape& s = IPA_CallMapCtx.shape;
    rgn* base = IPA_Shift_Rgn(r, s.formal_origin.lhead, 0);
    if (!base) return nullptr;
    ar_hold(base);
    rgn* out = nullptr;
    if (s.nA == 1 && s.nF == 1) {
        out = IPA_Shift_Rgn(base, s.offsets.lhead, 1);
    } else if (s.nA == 1) {
        // On a one-dimensional actual the formal's elements lie one after another, so the region
        // is turned into linear offsets, which needs the zero-based form made above.
        rgn* line = IPA_Linearize_Rgn(base, s.formal_dims.lhead);
        if (line) {
            ar_hold(line);
            out = IPA_Shift_Rgn(line, s.offsets.lhead, 1);
            ar_release(line);
            if (out != line) ar_rgn_del0ref(line);
        }
    } else if (s.nF == 1) {
        // The extra offsets become outer points, so the result is a stretch within one innermost
        // row of A. A stretch that runs past the row's end would continue in the next row, which
        // this form cannot say; it is refused.
        out = IPA_Shift_Rgn(base, s.offsets.lhead, 1);
        if (out && !inside_innermost(out, s.actual_dims)) {
            ar_rgn_del0ref(out);
            out = nullptr;
        }
    } else if (s.nF <= s.nA && s.nF <= s.formal_matched) {
        // With all of the formal's dimensions matched, positions agree dimension by dimension and
        // the offsets can simply be added. Any other pair of shapes leaves out null.
        out = IPA_Shift_Rgn(base, s.offsets.lhead, 1);
    }
    ar_release(base);
    if (out != base) ar_rgn_del0ref(base);
    return out ? normalised(out) : nullptr;
}

/* A formal's region held as constraints goes onto an actual of the same
 * shape moved by constant offsets, its variables renamed to the caller's;
 * any other pair through the relation of their elements. */
rgnwid* map_system(rgnwid* W, IP_Object* A, ILNode* X)
{
    IPA_Shape& s = IPA_CallMapCtx.shape;
    // matched equals nA only if every dimension inside the outermost has the same extent in both
    // arrays; otherwise moving each index by a constant would not reach the same element.
    if (s.nA != s.nF || s.matched != s.nA) return IPA_Map_Formal_Array_Ineq(W, A, X);
    std::vector<int32_t> shift;
    ar_cell* o = s.offsets.lhead;
    for (ar_cell* f = s.formal_origin.lhead; f; f = f->next, o = o ? o->next : nullptr) {
        auto* fo = static_cast<exp*>(f->elem);
        auto* ao = o ? static_cast<exp*>(o->elem) : nullptr;
        if (!fo || !ao || !ar_exp_cnstdiff_chk(ao, fo)) return IPA_Map_Formal_Array_Ineq(W, A, X);
        // The formal's origin comes off and the actual offset goes on in one step: origin 1 and
        // offset 3 give a shift of 2.
        shift.push_back(ar_exp_cnstdiff(ao, fo));
    }
    if (static_cast<int>(shift.size()) != s.nA) return nullptr;
    // Without an argument the constraints are taken as they stand, so e may be the member's own
    // expression. That one must survive, hence the test before e is deleted below.
    rgnexp* e = X ? IPA_Map_Rgnexp(W->lrgnexp) : W->lrgnexp;
    if (!e) return nullptr;
    ar_hold(e);
    rgnexp* moved = IPA_Shift_Ineq_Dims(e, shift);
    ar_hold(moved);
    ar_release(e);
    if (e != W->lrgnexp && e != moved) ar_rgnexp_del0ref(e);
    ar_release(moved);
    return moved ? ar_rgnwid_new(moved->wflags, A, moved) : nullptr;
}

} // namespace

// Needs the shape that IPA_Shape_Setup left in IPA_CallMapCtx. The callee's variables are replaced
// by the caller's, the system is joined to the relation between the two arrays' elements, and the
// variables collected in V are projected away. Null tells the caller to take the whole array.
rgnwid* IPA_Map_Formal_Array_Ineq(rgnwid* W, IP_Object* A, ILNode* X)
{
    IPA_Shape& s = IPA_CallMapCtx.shape;
    const IPA_Object_Info* iF = IPA_Object_Info_Of(W->lvarray);
    if (!iF || !iF->ldimrlus) return nullptr;
    /* the member's own system: it is read, marked for the time of the
     * substitution and left as it was */
    ArrayRegion* S = IPA_Rgnexp_To_System(W->lrgnexp);
    // An unknown system skips all the steps below and reaches IPA_System_To_Rgnexp still as
    // AR_UNKNOWN.
    ArrayRegion* P = AR_UNKNOWN;
    if (S != AR_UNKNOWN) {
        // V starts as the shared empty list, which must not be deleted; both clean-ups therefore
        // compare it with gemptyvarlist first.
        reflist* V = gemptyvarlist;
        ArrayRegion* R;
        if (X) {
            ArrayRegion* T = IPA_Map_System_Vars(S, V);
            IPA_System_Protect_Assigned(S, T);
            R = Substitute_Regions(S, T);
            if (R == AR_UNKNOWN) R = Copy_Region_List(S);
            if (!AR_Is_Sentinel(T)) Free_Region_List(T);
            IPA_System_Unprotect_All(S);
        } else {
            // R has to be a list of its own, since its index variables are renamed and it is freed
            // below while S stays with the member.
            R = Copy_Region_List(S);
        }
        ar_hold(V);
        /* the formal's index variables as the relation names the second
         * array's */
        if (!AR_Is_Sentinel(R)) Rename_Index_Variables(R);
        ArrayRegion* Q = IPA_Shape_Relation(s.nA, s.nF, s.actual_dims, iF->ldimrlus, s.offsets.lhead);
        if (Q == AR_UNKNOWN) {
            /* the elements cannot be related: the caller takes the whole
             * actual */
            if (!AR_Is_Sentinel(R)) Free_Region_List(R);
            ar_release(V);
            if (V != gemptyvarlist) ar_reflist_del0ref(V);
            return nullptr;
        }
        ArrayRegion* C = Substitute_Regions(Q, R);
        // If the substitution yields nothing usable, the relation alone is kept, without the
        // constraints of R.
        if (C == AR_UNKNOWN) C = Copy_Region_List(Q);
        P = IPA_Project_And_Widen(C, V);
        if (!AR_Is_Sentinel(R)) Free_Region_List(R);
        if (!AR_Is_Sentinel(Q)) Free_Region_List(Q);
        if (!AR_Is_Sentinel(C)) Free_Region_List(C);
        ar_release(V);
        if (V != gemptyvarlist) ar_reflist_del0ref(V);
    }
    rgnexp* E = IPA_System_To_Rgnexp(P);
    // An empty result also goes back as null, so the caller widens it to the whole array.
    if (E->wflags & RLU_EMPTY) return nullptr;
    return ar_rgnwid_new(E->wflags, A, E);
}

// A positive n is the number of outer dimensions to add, a negative one the number to leave alone.
// Adding the vector (5, 3) to the one-dimensional region 1:4 gives 5:5 outside and 4:7 inside.
rgn* IPA_Shift_Rgn(rgn* r, ar_cell* vector, int add)
{
    const int n = ar_list_length(vector) - r->wdims;
    ar_listdesc small, large;
    ar_cell* v = vector;
    for (int k = 0; k < n; ++k, v = v->next) {
        auto* e = static_cast<exp*>(v->elem);
        // One range object serves both the certain and the possible list, since an added outer
        // point is the same in both.
        rlu* p = ar_rlu_new(RLU_NORMAL, e, e);
        ar_list_append(small, p);
        ar_list_append(large, p);
    }
    /* with a shorter vector the outer ranges stay as they are */
    int keep = n < 0 ? -n : 0;
    // The possible list drives the loop; where the certain list is shorter, the empty range stands
    // in for it.
    ar_cell* sc = r->lsmall;
    for (ar_cell* lc = r->llarge; lc; lc = lc->next, sc = sc ? sc->next : nullptr) {
        rlu* pair[2] = {sc ? elem(sc) : gemptyrlu, elem(lc)};
        if (keep > 0) {
            --keep;
            ar_list_append(small, pair[0]);
            ar_list_append(large, pair[1]);
            continue;
        }
        auto* d = static_cast<exp*>(v ? v->elem : nullptr);
        for (int side = 0; side < 2; ++side) {
            rlu* x = pair[side];
            rlu* y = x;
            if (!(x->wflags & RLU_EMPTY)) {
                const int op = add ? T_ADD : T_SUB;
                // A point that stores only its lower bound gets both bounds here. A null bound or
                // vector element gives a null bound, not a wrong number.
                y = ar_rlu_new(RLU_NORMAL, arith(op, x->llower, d), arith(op, lower_or_point(x), d));
            }
            ar_list_append(side ? large : small, y);
        }
        if (v) v = v->next;
    }
    return ar_rgn_new(ar_rgn_flags(small, large), small, large.lhead);
}

// Going outward, each range short of the outermost must fill its dimension until a point appears,
// and after a point only points may follow. With two dimensions of 10, 0:9 then 2:3 passes, but
// the point 4 then 0:9 fails, as it touches every tenth element.
bool IPA_Rlulist_Contiguous(ar_cell* ranges, ar_cell* dims)
{
    bool seen_point = false;
    for (ar_cell* c = ranges, *d = dims; c; c = c->next, d = d ? d->next : nullptr) {
        rlu* r = elem(c);
        const bool outermost = !c->next;
        const bool is_point = point(r);
        if (seen_point && !is_point) return false;
        if (!outermost && !is_point && !(d && whole_zero_based(r, elem(d)))) return false;
        if (is_point) seen_point = true;
    }
    return true;
}

// Expects a zero-based region, both lists outermost first. With an inner dimension of 10, inner
// range 2:4 and outer range 1:3, the possible offsets run from 2 + 10 = 12 to 4 + 30 = 34, while
// only 12:14 is certain.
rgn* IPA_Linearize_Rgn(rgn* r, ar_cell* dims)
{
    /* innermost first */
    std::vector<rlu*> small = as_vector(r->lsmall), large = as_vector(r->llarge), dim = as_vector(dims);
    std::vector<rlu*> rs(small.rbegin(), small.rend()), rl(large.rbegin(), large.rend()), rd(dim.rbegin(), dim.rend());
    const size_t n = rl.size();
    // Certain and possible ranges are paired by position and each needs a declared dimension, so
    // differing lengths cannot be laid out.
    if (rs.size() != n || rd.size() < n) return nullptr;
    for (rlu* x : rl)
        if (x->wflags & RLU_EMPTY) return nullptr;
    std::vector<exp*> strides;
    exp* stride = held(ar_exp_newcnst(1));
    for (size_t k = 0; k < n; ++k) {
        strides.push_back(stride);
        // The outermost extent is not needed for any stride, so a formal whose last-varying
        // dimension has no known upper bound can still be laid out.
        if (k + 1 == n) break;
        exp* size = nullptr;
        if (exp* e = extent(rd[k])) size = arith(T_ADD, e, ar_exp_newcnst(1));
        stride = arith(T_MUL, stride, size);
        if (!stride) {
            ar_exp_del0ref(size);
            for (exp* s : strides) {
                ar_release(s);
                ar_exp_del0ref(s);
            }
            return nullptr;
        }
        ar_hold(stride);
    }
    auto lower = [](const std::vector<rlu*>& v) {
        std::vector<exp*> b;
        for (rlu* x : v) b.push_back(x->llower);
        return b;
    };
    auto upper = [](const std::vector<rlu*>& v) {
        std::vector<exp*> b;
        for (rlu* x : v) b.push_back((x->wflags & RLU_POINT) && !x->lupper ? x->llower : x->lupper);
        return b;
    };
    /* the ranges as linear offsets need the zero-based view of each one */
    auto to_cells = [](const std::vector<rlu*>& v) {
        ar_listdesc d;
        for (rlu* x : v) ar_list_append(d, x);
        return d;
    };
    ar_listdesc rld = to_cells(rl), rsd = to_cells(rs), rdd = to_cells(rd);
    const bool may_contiguous = IPA_Rlulist_Contiguous(rld.lhead, rdd.lhead);
    exp* may_lo = weighted_sum(strides, lower(rl));
    exp* may_hi = weighted_sum(strides, upper(rl));
    exp* must_lo = nullptr;
    exp* must_hi = nullptr;
    bool must_empty = false;
    for (rlu* x : rs)
        if (x->wflags & RLU_EMPTY) must_empty = true;
    const bool must_contiguous = !must_empty && IPA_Rlulist_Contiguous(rsd.lhead, rdd.lhead);
    if (!must_empty && must_contiguous) {
        must_lo = weighted_sum(strides, lower(rs));
        must_hi = weighted_sum(strides, upper(rs));
    } else if (!must_empty) {
        /* only the first row at the lower corner of the outer dimensions is
         * certain */
        size_t m = 0;
        while (m < n && point(rs[m])) ++m;
        // If the innermost range is no point, it is kept whole and the outer ones collapse to
        // their lower bounds. If it is a point, all that is certain is the single element at the
        // lower corner.
        if (m == 0) m = 1;
        std::vector<exp*> lo = lower(rs), hi = upper(rs);
        for (size_t k = m; k < n; ++k) hi[k] = lo[k];
        must_lo = weighted_sum(strides, lo);
        must_hi = weighted_sum(strides, hi);
    }
    // Only the temporary cells go; the ranges in them still belong to r and dims.
    ar_list_free(rld.lhead);
    ar_list_free(rsd.lhead);
    ar_list_free(rdd.lhead);
    ar_listdesc s1, l1;
    ar_list_append(l1, ar_rlu_new(RLU_NORMAL, may_lo, may_hi));
    ar_list_append(s1, must_empty ? ar_rlu_new(RLU_EMPTY | RLU_NORMAL, nullptr, nullptr)
                                  : ar_rlu_new(RLU_NORMAL, must_lo, must_hi));
    uint16_t flags = ar_rgn_flags(s1, l1);
    // A stretch with gaps covers elements the region does not have, such as offset 15 in 12:34
    // above, and a cut certain part leaves some out. Either way the line must not claim to be
    // exact.
    if (!may_contiguous || !must_contiguous) flags = static_cast<uint16_t>(flags & ~RLU_EXACT);
    rgn* line = ar_rgn_new(flags, s1, l1.lhead);
    for (exp* s : strides) {
        ar_release(s);
        ar_exp_del0ref(s);
    }
    return line;
}

// Also runs at the start of each set-up, so a shape left from an earlier pair cannot leak in.
// actual_dims belongs to the object's info and is dropped without a release. gdimrlulist goes back
// to the unknown dimensions.
void IPA_Shape_Release()
{
    IPA_Shape& s = IPA_CallMapCtx.shape;
    release_list(s.formal_dims, TRLU);
    release_list(s.offsets, TEXP);
    release_list(s.formal_origin, TEXP);
    s = IPA_Shape{};
    gdimrlulist = gunkrlulist;
}

// Both objects must have an IPA_Object_Info, which is read unchecked here; IPA_Map_Formal_Array
// tests that first. Each set-up needs an IPA_Shape_Release once the mapping is done.
void IPA_Shape_Setup(IP_Object* A, IP_Object* F, ILNode* X)
{
    IPA_Shape_Release();
    IPA_Shape& s = IPA_CallMapCtx.shape;
    const IPA_Object_Info* ia = IPA_Object_Info_Of(A);
    const IPA_Object_Info* iF = IPA_Object_Info_Of(F);
    s.nA = ia->wndims;
    s.nF = iF->wndims;
    s.actual_dims = ia->ldimrlus;
    s.actual = X;
    for (ar_cell* c = iF->ldimrlus; c; c = c->next) {
        rlu* d = elem(c);
        append_held(s.formal_dims, ar_rlu_new(d->wflags, IPA_Map_Exp(d->llower), IPA_Map_Exp(d->lupper)));
    }
    if (ILNode* subs = subscripts_of(X)) {
        const bool is_list = IL_IsList(subs);
        ar_cell* d = ia->ldimrlus;
        for (ILNode* e = is_list ? IL_ListFirst(subs) : subs; e; e = is_list ? IL_NextElement(e) : nullptr) {
            exp* x = IPA_Convert_MIL_Exp_Raw(e);
            ar_exp_normal_inplace(&x);
            append_held(s.offsets, x);
            // Counts the unbroken run of innermost subscripts that sit on their lower bound. With
            // both lower bounds 1, the subscripts (3, 1), outermost first, give 1 and (1, 3) give
            // 0.
            if (d && same(x, elem(d)->llower))
                ++s.trailing_origin;
            else
                s.trailing_origin = 0;
            if (d) d = d->next;
        }
    } else {
        // An array passed without subscripts starts at its first element, so its own lower bounds
        // serve as offsets.
        for (ar_cell* d = ia->ldimrlus; d; d = d->next) append_held(s.offsets, elem(d)->llower);
        s.trailing_origin = s.nA;
    }
    for (ar_cell* d = s.formal_dims.lhead; d; d = d->next) append_held(s.formal_origin, elem(d)->llower);
    /* innermost dimensions of equal extent, counted from the outside in
     * and started again at every mismatch */
    std::vector<rlu*> da = as_vector(ia->ldimrlus), df = as_vector(s.formal_dims.lhead);
    // The longer list skips its extra outer dimensions so that the innermost ones line up: three
    // dimensions against two start at index 1 and 0.
    size_t ia_k = da.size() > df.size() ? da.size() - df.size() : 0;
    size_t if_k = df.size() > da.size() ? df.size() - da.size() : 0;
    int count = 0;
    // With equal ranks the outermost pair is taken as matched unseen, because its extent does not
    // affect where an element lies. For two dimensions the count ends at 2 if the inner extents
    // agree and at 0 if not.
    if (s.nA == s.nF) {
        ++ia_k;
        ++if_k;
        count = 1;
    }
    for (; ia_k < da.size() && if_k < df.size(); ++ia_k, ++if_k) {
        exp* ea = extent(da[ia_k]);
        exp* ef = extent(df[if_k]);
        count = same(ea, ef) ? count + 1 : 0;
        ar_exp_del0ref(ea);
        ar_exp_del0ref(ef);
    }
    s.matched = count;
    s.formal_matched = count;
    // A missing outermost upper bound fails the comparison above although it has no effect on the
    // layout. A formal with an open outer and a matching inner dimension on a three-dimensional
    // actual has matched 1, but formal_matched 2, which lets map_region shift it.
    if (count == s.nF - 1 && s.nF <= s.nA && s.nF >= 2 && iF->ldimrlus && !elem(iF->ldimrlus)->lupper)
        ++s.formal_matched;
}

rgnwid* IPA_Map_Formal_Array(rgnwid* W, IP_Object* A, ILNode* X)
{
    auto* F = static_cast<IP_Object*>(W->lvarray);
    const IPA_Object_Info* ia = IPA_Object_Info_Of(A);
    const IPA_Object_Info* iF = IPA_Object_Info_Of(F);
    if (!ia || !iF || !(A->Flags & IPO_IsArray) || !(F->Flags & IPO_IsArray)) return IPA_Whole_Array_Rgnwid(A);
    const int32_t size = IPA_Element_Size(A);
    // Bounds count elements, not bytes, so they carry over only between arrays whose element sizes
    // are known and equal.
    if (size <= 0 || size != IPA_Element_Size(F)) return IPA_Whole_Array_Rgnwid(A);
    IPA_Shape_Setup(A, F, X);
    IPA_Shape& s = IPA_CallMapCtx.shape;
    // The offsets are paired with A's dimensions by position, so a subscript count other than nA
    // leaves nothing to pair. This must be checked before a region is moved.
    if (subscripts_of(X) && ar_list_length(s.offsets.lhead) != s.nA) {
        IPA_Shape_Release();
        return IPA_Whole_Array_Rgnwid(A);
    }
    if (W->lrgnexp->wflags & RGNEXP_INEQ) {
        rgnwid* w = map_system(W, A, X);
        IPA_Shape_Release();
        return w ? w : IPA_Whole_Array_Rgnwid(A);
    }
    rgnexp* e = W->lrgnexp;
    if (X) {
        // The expression is still about the formal here, so it is normalised under the formal's
        // dimensions. The global is reset at once, and A's dimensions are set further down for the
        // moved regions.
        gdimrlulist = s.formal_dims.lhead ? s.formal_dims.lhead : gunkrlulist;
        e = IPA_Map_Rgnexp(e);
        gdimrlulist = gunkrlulist;
        if (!e) {
            IPA_Shape_Release();
            return IPA_Whole_Array_Rgnwid(A);
        }
    }
    ar_hold(e);
    gdimrlulist = ia->ldimrlus ? ia->ldimrlus : gunkrlulist;
    ar_listdesc mapped;
    bool failed = false;
    for (ar_cell* c = e->lrgnlist; c && !failed; c = c->next) {
        rgn* r = map_region(static_cast<rgn*>(c->elem));
        if (!r) {
            // One region that cannot be mapped spoils the whole list: leaving it out would hide
            // elements the callee may touch.
            failed = true;
            break;
        }
        if (r->wflags & RLU_EMPTY) {
            ar_rgn_del0ref(r);
            continue;
        }
        ar_list_append(mapped, r);
    }
    gdimrlulist = gunkrlulist;
    ar_release(e);
    if (e != W->lrgnexp) ar_rgnexp_del0ref(e);
    IPA_Shape_Release();
    // A list that ends up with no regions, because all came out empty, is treated like a failure
    // and widens to the whole array.
    if (failed || !mapped.lhead) {
        for (ar_cell* c = mapped.lhead; c; c = c->next) ar_rgn_del0ref(static_cast<rgn*>(c->elem));
        ar_list_free(mapped.lhead);
        return IPA_Whole_Array_Rgnwid(A);
    }
    const uint16_t f = ar_list_flags(mapped.lhead);
    return ar_rgnwid_new(f, A, ar_rgnexp_new(f, mapped));
}

} // namespace ipa
