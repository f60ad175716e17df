/*
 * Normalisation of regions against the declared bounds of their array, and
 * the sorted variable sets the summaries keep of modified scalars.
 */
#include "BackMain/logical_error.h"
#include "IP_AFLOW/ar_region.h"

namespace ipa {

namespace {

// Measures the ranges of a region against the declared bounds of the dimensions, and keeps sorted
// lists of variables. ar_rgn_norm walks the large ranges, the small ranges and gdimrlulist in
// step, sets gdimrlu for the dimension at hand, and calls ar_rlu_norm_large before
// ar_rlu_norm_small, which needs its result. Both read the declared bounds from gdimrlu, so it
// must be set before either is called. mrlput keeps a variable list in ar_id_order without
// duplicates, and the subset, union and merge functions depend on that order.
constexpr uint32_t SHARE_LIMIT = 1073741823u;

/* the shared empty range, replaced by a fresh one before its count overflows */
rlu* shared_empty(rlu*& shared, uint16_t flags)
{
    // Holders of the old object keep it; the hold on the new one stands for the global that now
    // points to it.
    if (shared->wrefcnt >= SHARE_LIMIT) {
        shared = ar_rlu_new(flags, nullptr, nullptr);
        ar_hold(shared);
    }
    return shared;
}

bool both_const(exp* a, exp* b) { return a && b && a->tcode == T_CNST && b->tcode == T_CNST; }

bool same(exp* a, exp* b) { return !exp1_ne_exp2(a, b); }

/* the extent of [lo:hi]: empty, a point or a known length */
uint16_t extent_flags(exp* lo, exp* hi, uint16_t flags)
{
    if (ar_exp_cnstdiff_chk(lo, hi)) {
        // The difference is low minus high: [5:3] gives 2 and is empty, [4:4] gives 0 and is a
        // point as well as a known extent.
        int32_t d = ar_exp_cnstdiff(lo, hi);
        if (d > 0) return static_cast<uint16_t>(flags | RLU_EMPTY | RLU_EXACT);
        flags |= RLU_EXTENT;
        if (d == 0) flags |= RLU_POINT;
    }
    return flags;
}

/* a bound measured against the declared one: a missing bound becomes the
 * declared bound, one at or beyond it is clamped; the bit says it reaches it */
void clamp(exp*& bound, exp* declared, bool lower, uint16_t bit, uint16_t& flags)
{
    // With a declared low bound of 1, a low bound of 0 becomes 1. A symbolic bound that differs
    // from the declared one passes through unchanged and sets no bit, since its order is unknown.
    if (!bound) {
        bound = declared;
        flags |= bit;
    } else if (same(bound, declared)) {
        flags |= bit;
    } else if (both_const(bound, declared) && (lower ? bound->wcoef < declared->wcoef : bound->wcoef > declared->wcoef)) {
        bound = declared;
        flags |= bit;
    }
}

/* both bounds clamped: the whole dimension, or the extent of [lo:hi] */
uint16_t settle(exp*& lo, exp*& hi, exp* dl, exp* du, uint16_t flags)
{
    // Clamping comes before the extent test, which is how a range outside the array turns out
    // empty: [12:15] in [1:10] becomes [12:10], whose difference is 2.
    clamp(lo, dl, true, RLU_LOW_OPEN, flags);
    clamp(hi, du, false, RLU_HIGH_OPEN, flags);
    if ((flags & RLU_LOW_OPEN) && (flags & RLU_HIGH_OPEN)) {
        lo = dl;
        hi = du;
        return 0x1B8;
    }
    return extent_flags(lo, hi, flags);
}

rlu* elem(ar_cell* c) { return static_cast<rlu*>(c->elem); }

} // namespace

rlu* ar_rlu_norm_large(rlu* r, rlu* s)
{
    rlu* dim = gdimrlu;
    exp* dl = dim->llower;
    exp* du = dim->lupper;
    uint16_t flags = RLU_NORMAL;
    exp* lo = nullptr;
    exp* hi = nullptr;
    if (r->wflags & RLU_EMPTY) {
        flags = 0x15;
    } else {
        lo = r->llower;
        hi = r->lupper;
        flags = settle(lo, hi, dl, du, flags);
    }
    if (flags & RLU_EMPTY) return shared_empty(gemptynarlu, 0x15);
    // The exact bit set here makes ar_rlu_norm_small return this same range for the small side.
    if (s && same(lo, s->llower) && same(hi, s->lupper)) flags |= RLU_EXACT;
    return ar_remake_rlu((flags & RLU_WHOLE) ? dim : r, flags, lo, hi);
}

rlu* ar_rlu_norm_small(rlu* s, rlu* l)
{
    if (l->wflags & RLU_EXACT) return l;
    rlu* dim = gdimrlu;
    exp* dl = dim->llower;
    exp* du = dim->lupper;
    uint16_t flags = RLU_NORMAL;
    exp* lo = nullptr;
    exp* hi = nullptr;
    // A missing bound makes the small range empty, whereas the large range takes the declared
    // bound instead: the small side may not claim elements that are not known to be covered.
    if ((s->wflags & RLU_EMPTY) || !s->llower || !s->lupper) {
        flags = 0x11;
    } else {
        lo = s->llower;
        hi = s->lupper;
        flags = settle(lo, hi, dl, du, flags);
    }
    if (flags & RLU_EMPTY) return shared_empty(gemptyrlu, 0x11);
    return ar_remake_rlu(s, flags, lo, hi);
}

rgn* ar_rgn_norm(rgn* r)
{
    ar_listdesc large, small;
    uint16_t l_or = 0, l_and = 0xFFFF, s_or = 0, s_and = 0xFFFF;
    ar_cell* sc = r->lsmall;
    ar_cell* dc = gdimrlulist;
    for (ar_cell* lc = r->llarge; lc; lc = lc->next, sc = sc->next) {
        // The small list must be at least as long as the large one. A region may have fewer
        // dimensions than gdimrlulist, but not more.
        if (!sc) LogicalError("IP_AFLOW/ar_rgn_norm", __LINE__, 1, "ar_rgn_norm", nullptr);
        if (!dc) LogicalError("IP_AFLOW/ar_rgn_norm", __LINE__, 1, "ar_rgn_norm: more dimensions than declared", nullptr);
        gdimrlu = elem(dc);
        dc = dc->next;
        rlu* l = ar_rlu_norm_large(elem(lc), elem(sc));
        rlu* s = ar_rlu_norm_small(elem(sc), l);
        ar_list_append(large, l);
        ar_list_append(small, s);
        l_or = static_cast<uint16_t>(l_or | l->wflags);
        l_and = static_cast<uint16_t>(l_and & l->wflags);
        s_or = static_cast<uint16_t>(s_or | s->wflags);
        s_and = static_cast<uint16_t>(s_and & s->wflags);
    }
    gdimrlu = gunkrlu;
    // One empty dimension empties the whole region, so a mix such as (1:5, empty) is rewritten
    // with the empty range in every dimension. If all are empty already, nothing needs rebuilding.
    if ((l_or & RLU_EMPTY) && !(l_and & RLU_EMPTY)) {
        ar_listdesc nl, ns;
        for (int i = 0; i < large.count; ++i) {
            ar_list_append(nl, gemptynarlu);
            ar_list_append(ns, gemptynarlu);
        }
        ar_list_delall(large.lhead, TRLU);
        ar_list_delall(small.lhead, TRLU);
        large = nl;
        small = ns;
    } else if ((s_or & RLU_EMPTY) && !(s_and & RLU_EMPTY)) {
        ar_listdesc nl, ns;
        for (ar_cell* c = large.lhead; c; c = c->next) {
            rlu* l = elem(c);
            // The small side is now empty while the large side is not, so the two no longer agree
            // and the exact bit has to go.
            ar_list_append(nl, ar_remake_rlu(l, static_cast<uint16_t>(l->wflags & ~RLU_EXACT), l->llower, l->lupper));
            ar_list_append(ns, gemptyrlu);
        }
        /* the replaced ranges go once the new lists hold theirs */
        ar_cell* old_large = large.lhead;
        ar_cell* old_small = small.lhead;
        // A remade range may be the old object itself; this temporary hold keeps it alive while
        // the old lists are deleted.
        for (ar_cell* c = nl.lhead; c; c = c->next) ar_hold(c->elem);
        ar_list_delall(old_large, TRLU);
        ar_list_delall(old_small, TRLU);
        for (ar_cell* c = nl.lhead; c; c = c->next) ar_release(c->elem);
        large = nl;
        small = ns;
    }
    uint16_t flags = ar_rgn_flags(small, large);
    return ar_remake_rgn(r, flags, small, large);
}

/* ---- variable sets ---- */

reflist* ar_varlist_new() { return ar_reflist_new(TOTHER, ar_listdesc{}); }

void ar_reflist_getlist(reflist* l, ar_listdesc& d)
{
    d.lhead = l->lhead;
    d.ltail = l->ltail;
    d.count = l->wcount;
}

void ar_reflist_setlist(const ar_listdesc& d, reflist* l)
{
    l->lhead = d.lhead;
    l->ltail = d.ltail;
    l->wcount = d.count;
}

namespace {
bool var_below(void* a, void* b) { return ar_id_order(a, b) < 0; }
} // namespace

void mrlput(reflist* list, void* v)
{
    // The list is changed in place, so a second holder would see its set change.
    if (list->wrefcnt > 1) LogicalError("IP_AFLOW/ar_mset", __LINE__, 1, "mrlput", nullptr);
    ar_listdesc d;
    ar_reflist_getlist(list, d);
    // The link may point into the local descriptor, so a new first cell reaches the list only
    // through ar_reflist_setlist at the end.
    ar_cell** link = &d.lhead;
    while (*link) {
        if ((*link)->elem == v) return;
        if (var_below(v, (*link)->elem)) break;
        link = &(*link)->next;
    }
    ar_cell* c = ar_cell_new(v);
    c->next = *link;
    *link = c;
    if (!c->next) d.ltail = c;
    ++d.count;
    ar_reflist_setlist(d, list);
}

int ar_varlist_subset(reflist* a, reflist* b)
{
    ar_cell* x = a->lhead;
    ar_cell* y = b->lhead;
    while (x) {
        if (!y) return 0;
        if (x->elem == y->elem) {
            x = x->next;
            y = y->next;
        } else if (var_below(x->elem, y->elem)) {
            // Both lists ascend, so once b has passed x, x cannot follow: {2,5} against {2,3,6}
            // fails at 6.
            return 0;
        } else {
            y = y->next;
        }
    }
    return 1;
}

reflist* ar_varlist_union(reflist* a, reflist* b)
{
    // If one set contains the other, that input itself is returned, so the result is not
    // necessarily a new list.
    if (ar_varlist_subset(a, b)) return b;
    if (ar_varlist_subset(b, a)) return a;
    ar_listdesc d;
    ar_cell* x = a->lhead;
    ar_cell* y = b->lhead;
    while (x || y) {
        if (x && y && x->elem == y->elem) {
            ar_list_append(d, x->elem);
            x = x->next;
            y = y->next;
        } else if (x && (!y || var_below(x->elem, y->elem))) {
            ar_list_append(d, x->elem);
            x = x->next;
        } else {
            ar_list_append(d, y->elem);
            y = y->next;
        }
    }
    return ar_reflist_new(TOTHER, d);
}

void ar_varlist_merge(reflist** slot, reflist* b)
{
    reflist* old = *slot;
    reflist* u = ar_varlist_union(old, b);
    // The union may be the old list itself; holding it first keeps its count above zero through
    // the release and the delete.
    ar_hold(u);
    ar_release(old);
    ar_reflist_del0ref(old);
    *slot = u;
}

} // namespace ipa
