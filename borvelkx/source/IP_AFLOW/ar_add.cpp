/*
 * Union of ranges, regions and region expressions.  Regions are merged into
 * one wherever the merged region is exact or, once an expression has grown
 * beyond the size limits, an acceptable approximation.
 */
#include "BackMain/logical_error.h"
#include "IP_AFLOW/ar_region.h"
#include "Option/kx_option.h"

namespace ipa {

int32_t ar_max_rgnnum1 = 15;
int32_t ar_max_rgnnum2 = 40;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_AFLOW/ar_add", line, 1, text, nullptr); }

ar_listdesc ar_add_created;

rlu* range(exp* lo, exp* hi) { return ar_rlu_new(RLU_NORMAL, lo, hi); }

exp* lower_of(rlu* a, rlu* b) { return ar_rlucmp.ll_diff <= 0 ? a->llower : b->llower; }
exp* upper_of(rlu* a, rlu* b) { return ar_rlucmp.hh_diff >= 0 ? a->lupper : b->lupper; }

int abs_le1(int32_t v) { return v >= -1 && v <= 1; }

/* the start common to both unions; true when it decided */
bool common_start(rlu* a, rlu* b, int* code, rlu** result, int* cmp)
{
    if (a->wflags & RLU_EMPTY) {
        *code = (b->wflags & RLU_EMPTY) ? 0 : 2;
        *result = *code == 0 ? a : b;
        return true;
    }
    if (b->wflags & RLU_EMPTY) {
        *code = 1;
        *result = a;
        return true;
    }
    if (a->wflags & RLU_WHOLE) {
        *code = (b->wflags & RLU_WHOLE) ? 0 : 1;
        *result = a;
        return true;
    }
    if (b->wflags & RLU_WHOLE) {
        *code = 2;
        *result = b;
        return true;
    }
    *cmp = ar_rlu_comp(a, b);
    switch (*cmp) {
    case CMP_EQUAL: *code = 0; *result = a; return true;
    case CMP_GREATER: *code = 1; *result = a; return true;
    case CMP_LESS: *code = 2; *result = b; return true;
    default: return false;
    }
}

/* the merge rules shared after OVERLAP */
bool shared_merge(rlu* a, rlu* b, int* code, rlu** result)
{
    const ar_rlucmp_t& k = ar_rlucmp;
    if ((a->wflags & RLU_LOW_OPEN) && (b->wflags & RLU_HIGH_OPEN) && k.hl_known && k.hl_diff >= 0) {
        *code = 3;
        *result = range(a->llower, b->lupper);
    } else if ((b->wflags & RLU_LOW_OPEN) && (a->wflags & RLU_HIGH_OPEN) && k.lh_known && k.lh_diff >= 0) {
        *code = 3;
        *result = range(b->llower, a->lupper);
    } else if (k.lh_known && k.lh_diff == 0) {
        *code = 3;
        *result = range(b->llower, a->lupper);
    } else if (k.hl_known && k.hl_diff == 0) {
        *code = 3;
        *result = range(a->llower, b->lupper);
    } else if (k.both_known) {
        *code = abs_le1(k.ll_diff) && abs_le1(k.hh_diff) ? 3 : 4;
        *result = range(lower_of(a, b), upper_of(a, b));
    } else {
        return false;
    }
    return true;
}

bool adjacent(rlu* a, rlu* b, int* code, rlu** result)
{
    const ar_rlucmp_t& k = ar_rlucmp;
    if (k.lh_known && k.lh_diff == -1) {
        *code = 3;
        *result = range(b->llower, a->lupper);
        return true;
    }
    if (k.hl_known && k.hl_diff == -1) {
        *code = 3;
        *result = range(a->llower, b->lupper);
        return true;
    }
    return false;
}

const int transition_approx[6][6] = {{0, 1, 2, 3, 4, 5}, {1, 1, 4, 4, 4, 5}, {2, 4, 2, 4, 4, 5},
                                     {3, 4, 4, 4, 4, 5}, {4, 4, 4, 4, 4, 5}, {5, 5, 5, 5, 5, 5}};
const int transition_exact[6][6] = {{0, 1, 2, 3, 5, 5}, {1, 1, 5, 5, 5, 5}, {2, 5, 2, 5, 5, 5},
                                    {3, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5}};
const int final_approx[6][6] = {{0, 1, 2, 3, 4, 5}, {1, 1, 4, 4, 4, 5}, {2, 4, 2, 4, 4, 5},
                                {3, 4, 4, 3, 4, 5}, {4, 4, 4, 4, 4, 5}, {5, 5, 5, 5, 5, 5}};
const int final_exact[6][6] = {{0, 1, 2, 3, 5, 5}, {1, 1, 4, 4, 5, 5}, {2, 4, 2, 4, 5, 5},
                               {3, 4, 4, 3, 5, 5}, {5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5}};

rgn* rgn_of(ar_cell* c) { return static_cast<rgn*>(c->elem); }

int mode_for(int32_t n)
{
    if (n > ar_max_rgnnum2) return 2;
    if (n > ar_max_rgnnum1) return 1;
    return 0;
}

rgnexp* expression_of(ar_listdesc& list) { return ar_rgnexp_new(ar_list_flags(list.lhead), list); }

} // namespace

rlu* ar_add_small(rlu* a, rlu* b, int* code)
{
    rlu* result = a;
    int cmp = 0;
    if (common_start(a, b, code, &result, &cmp)) return result;
    switch (cmp) {
    case CMP_NO_OVERLAP:
        if (adjacent(a, b, code, &result)) return result;
        *code = 5;
        return a;
    case CMP_OVERLAP:
        if (shared_merge(a, b, code, &result)) return result;
        *code = 5;
        return a;
    case CMP_UNCOMPARABLE: {
        const ar_rlucmp_t& k = ar_rlucmp;
        if (k.both_known && k.ll_diff == -1 && k.hh_diff == -1) {
            *code = 3;
            return range(a->llower, b->lupper);
        }
        if (k.both_known && k.ll_diff == 1 && k.hh_diff == 1) {
            *code = 3;
            return range(b->llower, a->lupper);
        }
        *code = 5;
        return a;
    }
    default:
        fail(__LINE__, "ar_add_small");
    }
}

rlu* ar_add_large(rlu* a, rlu* b, int* code, int approximate)
{
    rlu* result = a;
    int cmp = 0;
    if (common_start(a, b, code, &result, &cmp)) return result;
    ar_rlucmp_t& k = ar_rlucmp;
    switch (cmp) {
    case CMP_NO_OVERLAP: {
        if (adjacent(a, b, code, &result)) return result;
        if (!approximate) {
            *code = 5;
            return gunkrlu;
        }
        bool lo_known = a->llower && b->llower && ar_exp_cnstdiff_chk(a->llower, b->llower);
        if (lo_known) k.ll_diff = ar_exp_cnstdiff(a->llower, b->llower);
        bool hi_known = a->lupper && b->lupper && ar_exp_cnstdiff_chk(a->lupper, b->lupper);
        if (hi_known) k.hh_diff = ar_exp_cnstdiff(a->lupper, b->lupper);
        exp* lo = lo_known ? lower_of(a, b) : nullptr;
        exp* hi = hi_known ? upper_of(a, b) : nullptr;
        if (!lo && !hi) {
            *code = 5;
            return gunkrlu;
        }
        *code = 4;
        return range(lo, hi);
    }
    case CMP_OVERLAP:
    case CMP_UNCOMPARABLE: {
        if (shared_merge(a, b, code, &result)) return result;
        if (approximate) {
            exp* lo = k.ll_known ? lower_of(a, b) : nullptr;
            exp* hi = k.hh_known ? upper_of(a, b) : nullptr;
            if (lo || hi) {
                *code = 4;
                return range(lo, hi);
            }
        }
        *code = 5;
        return gunkrlu;
    }
    default:
        fail(__LINE__, "ar_add_large");
    }
}

rgn* ar_rgn_add(rgn* a, rgn* b, int* code, int mode)
{
    bool approximate = mode >= 2 || (mode == 1 && !(a->wflags & RLU_EXACT) && !(b->wflags & RLU_EXACT));
    const int(*trans)[6] = approximate ? transition_approx : transition_exact;
    const int(*fin)[6] = approximate ? final_approx : final_exact;

    ar_listdesc small, large;
    int s = 0;
    ar_cell* ac = a->lsmall;
    for (ar_cell* bc = b->lsmall; bc; bc = bc->next, ac = ac->next) {
        if (!ac) fail(__LINE__, "ar_rgn_add");
        int c = -1;
        rlu* r = ar_add_small(static_cast<rlu*>(ac->elem), static_cast<rlu*>(bc->elem), &c);
        if (c < 0 || c > 5) fail(__LINE__, "ar_rgn_add");
        s = trans[s][c];
        if (s == 4 || s == 5) {
            ar_rlu_del0ref(r);
            if (approximate) {
                ar_list_delall(small.lhead, TRLU);
                ar_list_copy(a->lsmall, small);
                s = 4;
            }
            break;
        }
        ar_list_append(small, r);
    }
    int l = 0;
    ac = a->llarge;
    for (ar_cell* bc = b->llarge; bc; bc = bc->next, ac = ac->next) {
        if (!ac) fail(__LINE__, "ar_rgn_add");
        int c = -1;
        rlu* r = ar_add_large(static_cast<rlu*>(ac->elem), static_cast<rlu*>(bc->elem), &c, approximate);
        if (c < 0 || c > 5) fail(__LINE__, "ar_rgn_add");
        l = trans[l][c];
        if (l == 5) {
            ar_rlu_del0ref(r);
            break;
        }
        ar_list_append(large, r);
    }
    bool ax = a->wflags & RLU_EXACT, bx = b->wflags & RLU_EXACT;
    int final_code;
    if (ax && (l == 0 || l == 1))
        final_code = 1;
    else if (bx && (l == 0 || l == 2))
        final_code = 2;
    else if (ax && (s == 0 || s == 2))
        final_code = 2;
    else if (bx && (s == 0 || s == 1))
        final_code = 1;
    else
        final_code = fin[s][l];
    *code = final_code;
    if (final_code <= 2 || final_code == 5) {
        ar_list_delall(small.lhead, TRLU);
        ar_list_delall(large.lhead, TRLU);
        if (final_code == 5) return nullptr;
        return final_code == 2 ? b : a;
    }
    ar_hold(a);
    ar_hold(b);
    rgn* made = ar_rgn_new(ar_rgn_flags(small, large), small, large.lhead);
    rgn* normal = ar_rgn_norm(made);
    ar_hold(normal);
    ar_rgn_del0ref(made);
    ar_release(normal);
    ar_release(a);
    ar_release(b);
    return normal;
}

void ar_rgnlistcb_add(ar_listdesc& acc, ar_cell* list, int mode)
{
    for (ar_cell* rc = list; rc; rc = rc->next) {
        rgn* r = rgn_of(rc);
        if (r->wflags & RLU_EMPTY) continue;
        bool dup = false;
        for (ar_cell* q = acc.lhead; q && !dup; q = q->next) dup = ar_rgn_equ(rgn_of(q), r);
        if (dup) continue;
        for (;;) {
            ar_listdesc n;
            bool merged = false, absorbed = false;
            for (ar_cell* q = acc.lhead; q; q = q->next) {
                int code = -1;
                rgn* m = ar_rgn_add(rgn_of(q), r, &code, mode);
                if (code == 0 || code == 1) {
                    for (ar_cell* rest = q; rest; rest = rest->next) ar_list_append(n, rest->elem);
                    absorbed = true;
                    break;
                }
                if (code == 2) continue;
                if (code == 3 || code == 4) {
                    r = m;
                    ar_list_append(ar_add_created, m);
                    merged = true;
                    continue;
                }
                if (code == 5) {
                    ar_list_append(n, q->elem);
                    continue;
                }
                fail(__LINE__, "ar_rgnlistcb_add");
            }
            if (absorbed) {
                ar_list_free(acc.lhead);
                acc = n;
                break;
            }
            if (merged) {
                ar_list_free(acc.lhead);
                acc = n;
                continue;
            }
            ar_list_append(n, r);
            ar_list_free(acc.lhead);
            acc = n;
            break;
        }
    }
}

rgnexp* ar_rgnexp_compact(rgnexp* e)
{
    if ((e->wflags & RLU_EMPTY) || e->wcount == 1) return e;
    ar_add_created = ar_listdesc{};
    int mode = mode_for(e->wcount);
    ar_listdesc acc;
    ar_rgnlistcb_add(acc, e->lrgnlist, mode);
    rgnexp* result = expression_of(acc);
    ar_list_delall(ar_add_created.lhead, TRGN);
    ar_add_created = ar_listdesc{};
    return result;
}

rgnexp* ar_rgnexp_add_list(rgnexp* a, rgnexp* b)
{
    if (a->wcount < b->wcount) {
        rgnexp* t = a;
        a = b;
        b = t;
    }
    ar_add_created = ar_listdesc{};
    ar_listdesc acc;
    for (ar_cell* c = a->lrgnlist; c; c = c->next)
        if (!(rgn_of(c)->wflags & RLU_EMPTY)) ar_list_append(acc, c->elem);
    if (!a->lrgnlist) {
        ar_list_free(acc.lhead);
        return gemptyrgnexp;
    }
    int dims = rgn_of(a->lrgnlist)->wdims;
    int mode = mode_for((b->wcount + acc.count) * dims);
    ar_rgnlistcb_add(acc, b->lrgnlist, mode);
    rgnexp* result = expression_of(acc);
    ar_list_delall(ar_add_created.lhead, TRGN);
    ar_add_created = ar_listdesc{};
    return result;
}

rgnexp* ar_rgnexp_add(rgnexp* a, rgnexp* b)
{
    if (a->wflags & RLU_EMPTY) return b;
    if (b->wflags & RLU_EMPTY) return a;
    ar_max_rgnnum1 = opt_ip_aflow_max_rgnnum1;
    ar_max_rgnnum2 = opt_ip_aflow_max_rgnnum2;
    return ar_rgnexp_add_list(a, b);
}

} // namespace ipa
