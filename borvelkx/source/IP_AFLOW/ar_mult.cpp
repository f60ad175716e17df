/*
 * Intersection of ranges, regions and region expressions.  Where the
 * intersection of two ranges cannot be decided, the small list takes the
 * empty range (nothing is certainly in both) and the large list keeps the
 * first range (nothing outside it can be in both).
 */
#include "BackMain/logical_error.h"
#include "IP_AFLOW/ar_region.h"

namespace ipa {

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_AFLOW/ar_mult", line, 1, text, nullptr); }

rlu* range(exp* lo, exp* hi) { return ar_rlu_new(RLU_NORMAL, lo, hi); }

bool empty(const rlu* r) { return r->wflags & RLU_EMPTY; }
bool unknown(const rlu* r) { return r->wflags & RLU_WHOLE; }

/* the later start and the earlier end */
rlu* inner(rlu* a, rlu* b)
{
    // Reads the differences left by the last ar_rlu_comp, so it must follow that call with the
    // same operands in the same order. For 1..10 and 5..20, ll_diff is negative and picks 5,
    // hh_diff is negative and keeps 10.
    return range(ar_rlucmp.ll_diff < 0 ? b->llower : a->llower, ar_rlucmp.hh_diff > 0 ? b->lupper : a->lupper);
}

rlu* elem(ar_cell* c) { return static_cast<rlu*>(c->elem); }

void fill(ar_listdesc& list, rlu* r, int n)
{
    for (int i = 0; i < n; ++i) ar_list_append(list, r);
}

} // namespace

rlu* ar_mult_small(rlu* a, rlu* b)
{
    if (empty(a) || empty(b)) return gemptyrlu;
    // A reference to the global record, so it shows what the ar_rlu_comp call in the switch
    // stores.
    const ar_rlucmp_t& k = ar_rlucmp;
    switch (ar_rlu_comp(a, b)) {
    case CMP_NO_OVERLAP:
    case CMP_UNCOMPARABLE:
        return gemptyrlu;
    case CMP_EQUAL:
    case CMP_LESS:
        return a;
    case CMP_GREATER:
        return b;
    case CMP_OVERLAP:
        if (k.both_known) return inner(a, b);
        // The ranges touch in one point: 5..n and m..5 share 5. The next line is the same case at
        // the other end.
        if (k.lh_known && k.lh_diff == 0) return range(a->llower, a->llower);
        if (k.hl_known && k.hl_diff == 0) return range(a->lupper, a->lupper);
        return gemptyrlu;
    default:
        fail(__LINE__, "ar_mult_small");
    }
}

rlu* ar_mult_large(rlu* a, rlu* b)
{
    if (empty(a) || empty(b)) return gemptynarlu;
    const ar_rlucmp_t& k = ar_rlucmp;
    switch (ar_rlu_comp(a, b)) {
    case CMP_NO_OVERLAP:
        return gemptyrlu;
    case CMP_EQUAL:
    case CMP_LESS:
    case CMP_UNCOMPARABLE:
        return a;
    case CMP_GREATER:
        return b;
    case CMP_OVERLAP:
        if (k.both_known) return inner(a, b);
        // One known pair of ends is enough to tighten that side; the other side keeps the end of
        // a, which can only make the result too large. For 1..n and 5..m this gives 5..n.
        if (k.ll_known) return range(k.ll_diff < 0 ? b->llower : a->llower, a->lupper);
        if (k.hh_known) return range(a->llower, k.hh_diff > 0 ? b->lupper : a->lupper);
        if (k.lh_known && k.lh_diff == 0) return range(a->llower, a->llower);
        if (k.hl_known && k.hl_diff == 0) return range(a->lupper, a->lupper);
        return a;
    default:
        fail(__LINE__, "ar_mult_large");
    }
}

rgn* ar_rgn_mult(rgn* a, rgn* b)
{
    // large and small collect the real result; all_large and all_small replace them with as many
    // empty ranges once a dimension is empty. temps remembers the ranges to clean up at the end.
    ar_listdesc large, small, all_large, all_small, temps;
    bool large_empty = false, small_empty = false;
    ar_cell* bl = b->llarge;
    ar_cell* as = a->lsmall;
    ar_cell* bs = b->lsmall;
    int done = 0;
    for (ar_cell* al = a->llarge; al; al = al->next, bl = bl->next, as = as->next, bs = bs->next, ++done) {
        if (!bl || !as || !bs) fail(__LINE__, "ar_rgn_mult");
        // One empty dimension empties the whole region, so the rest are only padded to keep the
        // dimension count.
        if (large_empty) {
            ar_list_append(all_large, gemptynarlu);
            ar_list_append(all_small, gemptynarlu);
            continue;
        }
        rlu* r;
        if (unknown(elem(al)))
            r = elem(bl);
        else if (unknown(elem(bl)))
            r = elem(al);
        else {
            r = ar_mult_large(elem(al), elem(bl));
            ar_list_append(temps, r);
        }
        if (empty(r)) {
            large_empty = true;
            // all_small may already hold gemptyrlu entries from an empty small range, so it is
            // rebuilt. If the second of three dimensions is empty, done is 1, two entries are
            // filled in here and the third pass adds the last.
            ar_list_free(all_small.lhead);
            all_small = ar_listdesc{};
            fill(all_large, gemptynarlu, done + 1);
            fill(all_small, gemptynarlu, done + 1);
            ar_list_free(large.lhead);
            ar_list_free(small.lhead);
            large = small = ar_listdesc{};
            continue;
        }
        ar_list_append(large, r);
        if (small_empty) {
            ar_list_append(all_small, gemptyrlu);
            continue;
        }
        rlu* s;
        if (unknown(elem(as)))
            s = elem(bs);
        else if (unknown(elem(bs)))
            s = elem(as);
        else {
            s = ar_mult_small(elem(as), elem(bs));
            ar_list_append(temps, s);
        }
        if (empty(s)) {
            small_empty = true;
            fill(all_small, gemptyrlu, done + 1);
            ar_list_free(small.lhead);
            small = ar_listdesc{};
            continue;
        }
        ar_list_append(small, s);
    }
    ar_listdesc rs = (large_empty || small_empty) ? all_small : small;
    ar_listdesc rl = large_empty ? all_large : large;
    rgn* result;
    // Handing back an operand when nothing changed is what lets ar_rgnexp_mult_list test m == pr.
    if (ar_list_equ(rs.lhead, a->lsmall) && ar_list_equ(rl.lhead, a->llarge)) {
        ar_list_free(rs.lhead);
        ar_list_free(rl.lhead);
        result = a;
    } else if (ar_list_equ(rs.lhead, b->lsmall) && ar_list_equ(rl.lhead, b->llarge)) {
        ar_list_free(rs.lhead);
        ar_list_free(rl.lhead);
        result = b;
    } else {
        ar_hold(a);
        ar_hold(b);
        rgn* made = ar_rgn_new(RLU_NORMAL, rs, rl.lhead);
        result = ar_rgn_norm(made);
        // ar_rgn_norm may return made itself; the hold keeps the result when made is deleted.
        ar_hold(result);
        ar_rgn_del0ref(made);
        ar_release(result);
        ar_release(a);
        ar_release(b);
    }
    ar_hold(result);
    // Ranges stored in the result are counted by it and survive; unused ones are freed.
    ar_list_delall(temps.lhead, TRLU);
    ar_release(result);
    return result;
}

rgnexp* ar_rgnexp_mult_list(rgnexp* a, rgnexp* b)
{
    ar_hold(a);
    ar_hold(b);
    ar_listdesc out, created;
    for (ar_cell* p = a->lrgnlist; p; p = p->next) {
        rgn* pr = static_cast<rgn*>(p->elem);
        bool equal = false;
        for (ar_cell* q = b->lrgnlist; q && !equal; q = q->next) equal = ar_rgn_equ(static_cast<rgn*>(q->elem), pr);
        // A region that also occurs in b is its own intersection with b, so no products are
        // needed.
        if (equal) {
            ar_list_append(out, pr);
            continue;
        }
        for (ar_cell* q = b->lrgnlist; q; q = q->next) {
            rgn* m = ar_rgn_mult(pr, static_cast<rgn*>(q->elem));
            // pr came back unchanged, so it lies within this region of b and further products
            // could add nothing.
            if (m == pr) {
                ar_list_append(out, pr);
                break;
            }
            ar_list_append(out, m);
            // m may be a region of b itself; the count that b has on it keeps it through the later
            // deletion.
            ar_list_append(created, m);
        }
    }
    ar_listdesc kept;
    for (ar_cell* c = out.lhead; c; c = c->next)
        if (!(static_cast<rgn*>(c->elem)->wflags & RLU_EMPTY)) ar_list_append(kept, c->elem);
    ar_list_free(out.lhead);
    rgnexp* e = ar_rgnexp_new(ar_list_flags(kept.lhead), kept);
    rgnexp* result = ar_rgnexp_compact(e);
    // The compacted expression may be e itself, so it is held first. The created regions are swept
    // while e still counts those it stores, and only then is e deleted.
    ar_hold(result);
    ar_list_delall(created.lhead, TRGN);
    ar_rgnexp_del0ref(e);
    ar_release(result);
    ar_release(a);
    ar_release(b);
    return result;
}

rgnexp* ar_rgnexp_mult(rgnexp* a, rgnexp* b)
{
    // An empty operand is returned as it is, with no new object.
    if (a->wflags & RLU_EMPTY) return a;
    if (b->wflags & RLU_EMPTY) return b;
    return ar_rgnexp_mult_list(a, b);
}

} // namespace ipa
