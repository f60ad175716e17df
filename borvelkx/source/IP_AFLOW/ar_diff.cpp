/*
 * Difference of ranges, regions and region expressions.  The large list of
 * A minus B is A's large list minus B's small list, the small list A's small
 * list minus B's large list.  Cutting a box out of a box can leave two
 * pieces; the second comes back through the module's second-result
 * variables.
 */
#include "BackMain/logical_error.h"
#include "IP_AFLOW/ar_region.h"

namespace ipa {

int ar_sub_split_ok;
int ar_sub_split;
rlu* ar_sub_second_rlu;
rgn* ar_sub_second_rgn;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_AFLOW/ar_diff", line, 1, text, nullptr); }

rlu* range(exp* lo, exp* hi) { return ar_rlu_new(RLU_NORMAL, lo, hi); }

/* [A.lo : B.lo - 1] and [B.hi + 1 : A.hi] */
rlu* below(rlu* a, rlu* b) { return range(a->llower, ar_exp_minus1(b->llower)); }
rlu* above(rlu* a, rlu* b) { return range(ar_exp_plus1(b->lupper), a->lupper); }

rlu* cut(rlu* a, rlu* b)
{
    ar_sub_split = 1;
    ar_sub_second_rlu = above(a, b);
    return below(a, b);
}

bool empty(const rlu* r) { return r->wflags & RLU_EMPTY; }
bool unknown(const rlu* r) { return r->wflags & RLU_WHOLE; }

rlu* uncomparable(rlu* a, rlu* b)
{
    const ar_rlucmp_t& k = ar_rlucmp;
    if (!k.both_known) return a;
    if (k.ll_diff == -1 && k.hh_diff == -1) return below(a, b);
    if (k.ll_diff == 1 && k.hh_diff == 1) return above(a, b);
    return a;
}

rlu* elem(ar_cell* c) { return static_cast<rlu*>(c->elem); }

void fill(ar_listdesc& list, rlu* r, int n)
{
    for (int i = 0; i < n; ++i) ar_list_append(list, r);
}

} // namespace

rlu* ar_sub_small(rlu* a, rlu* b, int* code)
{
    ar_sub_split = 0;
    if (empty(a) || empty(b)) {
        *code = CMP_UNCOMPARABLE;
        return a;
    }
    *code = ar_rlu_comp(a, b);
    const ar_rlucmp_t& k = ar_rlucmp;
    switch (*code) {
    case CMP_NO_OVERLAP:
        return a;
    case CMP_EQUAL:
    case CMP_LESS:
        return gemptyrlu;
    case CMP_GREATER:
        if (k.ll_diff == 0) return above(a, b);
        if (k.hh_diff == 0) return below(a, b);
        return ar_sub_split_ok ? cut(a, b) : below(a, b);
    case CMP_OVERLAP:
        if (!k.ll_known) return gemptyrlu;
        if (k.ll_diff >= 0) {
            if (k.lh_known && k.lh_diff >= 0) return above(a, b);
            if (k.ll_diff > 0) return gemptyrlu;
        }
        if (k.hl_known && k.hl_diff >= 0) return below(a, b);
        return gemptyrlu;
    case CMP_UNCOMPARABLE:
        return uncomparable(a, b);
    default:
        LogicalError("IP_AFLOW/ar_diff", __LINE__, 1, "ar_sub_small", nullptr);
    }
}

rlu* ar_sub_large(rlu* a, rlu* b, int* code)
{
    ar_sub_split = 0;
    if (empty(a) || empty(b)) {
        *code = CMP_UNCOMPARABLE;
        return a;
    }
    *code = ar_rlu_comp(a, b);
    const ar_rlucmp_t& k = ar_rlucmp;
    switch (*code) {
    case CMP_NO_OVERLAP:
        return a;
    case CMP_EQUAL:
    case CMP_LESS:
        return gemptyrlu;
    case CMP_GREATER:
        if (k.ll_diff == 0) return above(a, b);
        if (k.hh_diff == 0) return below(a, b);
        return ar_sub_split_ok ? cut(a, b) : a;
    case CMP_OVERLAP:
        if (!k.both_known) return a;
        if (k.ll_diff < 0) return k.hh_diff <= 0 ? below(a, b) : a;
        return k.hh_diff > 0 ? above(a, b) : a;
    case CMP_UNCOMPARABLE:
        return uncomparable(a, b);
    default:
        LogicalError("IP_AFLOW/ar_diff", __LINE__, 1, "ar_sub_large", nullptr);
    }
}

rgn* ar_rgn_sub(rgn* a, rgn* b)
{
    ar_listdesc temps, l1, l2, s1, s2;
    bool was_cut = false;
    bool skip_small = false;

    /* large list: A's large minus B's small */
    ar_sub_split_ok = 1;
    {
        ar_listdesc p1, p2;
        int n = 0;
        bool disjoint = false;
        ar_cell* bc = b->lsmall;
        for (ar_cell* ac = a->llarge; ac; ac = ac->next, bc = bc->next) {
            if (!bc) fail(__LINE__, "ar_rgn_sub");
            int code = 0;
            rlu* r;
            if (empty(elem(ac)) || unknown(elem(bc))) {
                r = gemptynarlu;
                ar_sub_split = 0;
            } else {
                r = ar_sub_large(elem(ac), elem(bc), &code);
                ar_list_append(temps, r);
            }
            if (empty(r)) {
                ar_list_append(p1, elem(ac));
                ar_list_append(p2, elem(ac));
                continue;
            }
            ++n;
            if (code == CMP_NO_OVERLAP) {
                disjoint = true;
                break;
            }
            if (ar_sub_split) {
                ar_list_append(p1, r);
                ar_list_append(p2, ar_sub_second_rlu);
                ar_list_append(temps, ar_sub_second_rlu);
                ar_sub_split_ok = 0;
                was_cut = true;
            } else {
                ar_list_append(p1, r);
                ar_list_append(p2, r);
            }
        }
        if (disjoint || n >= 2) {
            ar_list_free(p1.lhead);
            ar_list_free(p2.lhead);
            ar_list_copy(a->llarge, l1);
            ar_list_copy(a->llarge, l2);
        } else if (n == 0) {
            ar_list_free(p1.lhead);
            ar_list_free(p2.lhead);
            int dims = ar_list_length(a->llarge);
            fill(l1, gemptyrlu, dims);
            fill(s1, gemptyrlu, dims);
            skip_small = true;
        } else {
            l1 = p1;
            l2 = p2;
        }
    }

    /* small list: A's small minus B's large */
    if (!skip_small) {
        ar_sub_split_ok = 1;
        ar_listdesc q1, q2;
        int m = 0;
        bool disjoint = false;
        ar_cell* bc = b->llarge;
        for (ar_cell* ac = a->lsmall; ac; ac = ac->next, bc = bc->next) {
            if (!bc) fail(__LINE__, "ar_rgn_sub");
            int code = 0;
            rlu* s;
            if (empty(elem(ac)) || unknown(elem(bc))) {
                s = gemptyrlu;
                ar_sub_split = 0;
            } else {
                s = ar_sub_small(elem(ac), elem(bc), &code);
                ar_list_append(temps, s);
            }
            if (empty(s)) {
                ar_list_append(q1, elem(ac));
                ar_list_append(q2, elem(ac));
                continue;
            }
            ++m;
            if (code == CMP_NO_OVERLAP) {
                disjoint = true;
                break;
            }
            if (m > 1) {
                ar_list_append(q1, elem(ac));
                ar_list_append(q2, elem(ac));
            } else if (ar_sub_split) {
                ar_list_append(q1, s);
                ar_list_append(q2, ar_sub_second_rlu);
                ar_list_append(temps, ar_sub_second_rlu);
                ar_sub_split_ok = 0;
                was_cut = true;
            } else {
                ar_list_append(q1, s);
                ar_list_append(q2, s);
            }
        }
        if (disjoint) {
            ar_list_free(q1.lhead);
            ar_list_free(q2.lhead);
            ar_list_copy(a->lsmall, s1);
            ar_list_copy(a->lsmall, s2);
        } else if (m == 0) {
            ar_list_free(q1.lhead);
            ar_list_free(q2.lhead);
            int dims = ar_list_length(a->lsmall);
            fill(s1, gemptyrlu, dims);
            fill(s2, gemptyrlu, dims);
        } else {
            s1 = q1;
            s2 = q2;
        }
    }

    ar_sub_split = was_cut ? 1 : 0;
    ar_sub_second_rgn = nullptr;
    rgn* r1 = ar_remake_rgn(a, ar_rgn_flags(s1, l1), s1, l1);
    rgn* result;
    if (r1 == a) {
        ar_list_free(s2.lhead);
        ar_list_free(l2.lhead);
        ar_sub_split = 0;
        result = a;
    } else {
        ar_hold(a);
        ar_hold(b);
        ar_hold(r1);
        result = ar_rgn_norm(r1);
        ar_hold(result);
        rgn* r2 = nullptr;
        rgn* n2 = nullptr;
        if (was_cut) {
            r2 = ar_rgn_new(ar_rgn_flags(s2, l2), s2, l2.lhead);
            ar_hold(r2);
            n2 = ar_rgn_norm(r2);
            ar_hold(n2);
        } else {
            ar_list_free(s2.lhead);
            ar_list_free(l2.lhead);
        }
        ar_release(r1);
        ar_rgn_del0ref(r1);
        if (r2) {
            ar_release(r2);
            ar_rgn_del0ref(r2);
        }
        ar_release(result);
        ar_release(n2);
        ar_release(a);
        ar_release(b);
        ar_sub_second_rgn = n2;
    }
    ar_hold(result);
    ar_hold(ar_sub_second_rgn);
    ar_list_delall(temps.lhead, TRLU);
    ar_release(ar_sub_second_rgn);
    ar_release(result);
    return result;
}

rgnexp* ar_rgnexp_sub_list(rgnexp* a, rgnexp* b)
{
    if ((a->wflags & RLU_EMPTY) || (b->wflags & RLU_EMPTY)) return a;
    ar_hold(a);
    ar_hold(b);
    ar_listdesc work, unchanged, changed, created;
    for (ar_cell* c = a->lrgnlist; c; c = c->next) ar_list_append(work, c->elem);
    int own = work.count;
    int index = 0;
    for (ar_cell* w = work.lhead; w; w = w->next, ++index) {
        rgn* p = static_cast<rgn*>(w->elem);
        bool is_changed = index >= own;
        bool dropped = false;
        for (ar_cell* q = b->lrgnlist; q; q = q->next) {
            rgn* r = ar_rgn_sub(p, static_cast<rgn*>(q->elem));
            ar_list_append(created, r);
            bool r_empty = r->wflags & RLU_EMPTY;
            if (r != p && !r_empty) is_changed = true;
            if (ar_sub_split) {
                ar_list_append(work, ar_sub_second_rgn);
                ar_list_append(created, ar_sub_second_rgn);
            }
            if (r_empty) {
                dropped = true;
                break;
            }
            p = r;
        }
        if (dropped) continue;
        ar_list_append(is_changed ? changed : unchanged, p);
    }
    ar_list_free(work.lhead);
    rgnexp* result;
    rgnexp* e1 = nullptr;
    rgnexp* e2 = nullptr;
    if (changed.count == 0) {
        result = ar_remake_rgnexp(a, ar_list_flags(unchanged.lhead), unchanged);
    } else {
        e1 = ar_rgnexp_new(ar_list_flags(unchanged.lhead), unchanged);
        e2 = ar_rgnexp_new(ar_list_flags(changed.lhead), changed);
        result = ar_rgnexp_add_list(e1, e2);
    }
    ar_hold(result);
    ar_list_delall(created.lhead, TRGN);
    ar_rgnexp_del0ref(e1);
    ar_rgnexp_del0ref(e2);
    ar_release(result);
    ar_release(a);
    ar_release(b);
    return result;
}

rgnexp* ar_rgnexp_sub(rgnexp* a, rgnexp* b)
{
    if ((a->wflags & RLU_EMPTY) || (b->wflags & RLU_EMPTY)) return a;
    return ar_rgnexp_sub_list(a, b);
}

} // namespace ipa
