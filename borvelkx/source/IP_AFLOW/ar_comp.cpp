/*
 * Comparison of ranges, regions and region expressions, the equality tests
 * the union and intersection use to drop duplicates, and the reuse-or-make
 * constructors that let a rewriting step hand back the very object it was
 * given when nothing changed.
 *
 * Two bounds are ordered only when their difference is a known constant.
 */
#include "BackMain/logical_error.h"
#include "IP_AFLOW/ar_region.h"

namespace ipa {

ar_rlucmp_t ar_rlucmp;

namespace {

bool is_empty(const rlu* r) { return r->wflags & RLU_EMPTY; }
bool is_unknown(const rlu* r) { return r->wflags & RLU_WHOLE; }
bool low_open(const rlu* r) { return r->wflags & RLU_LOW_OPEN; }
bool high_open(const rlu* r) { return r->wflags & RLU_HIGH_OPEN; }
bool is_point(const rlu* r) { return r->wflags & RLU_POINT; }

/* a - b as a known constant */
bool const_diff(exp* a, exp* b, int32_t* d)
{
    if (!a || !b || !ar_exp_cnstdiff_chk(a, b)) return false;
    *d = ar_exp_cnstdiff(a, b);
    return true;
}

ar_cell* pick(rgn* r, int sel) { return sel == 1 ? r->lsmall : r->llarge; }

} // namespace

int ar_rlu_comp(rlu* a, rlu* b)
{
    ar_rlucmp.hl_known = ar_rlucmp.lh_known = ar_rlucmp.ll_known = ar_rlucmp.hh_known = ar_rlucmp.both_known = 0;
    if (is_empty(a) || is_empty(b)) return CMP_NO_OVERLAP;
    if (is_unknown(a)) {
        ar_rlucmp.ll_known = ar_rlucmp.hh_known = ar_rlucmp.both_known = 1;
        if (is_unknown(b)) {
            ar_rlucmp.ll_diff = ar_rlucmp.hh_diff = 0;
            return CMP_EQUAL;
        }
        ar_rlucmp.ll_diff = low_open(b) ? 0 : -99;
        ar_rlucmp.hh_diff = high_open(b) ? 0 : 99;
        return CMP_GREATER;
    }
    if (is_unknown(b)) {
        ar_rlucmp.ll_known = ar_rlucmp.hh_known = ar_rlucmp.both_known = 1;
        ar_rlucmp.ll_diff = low_open(a) ? 0 : 99;
        ar_rlucmp.hh_diff = high_open(a) ? 0 : -99;
        return CMP_LESS;
    }
    int32_t c;
    if (const_diff(a->lupper, b->llower, &c)) {
        ar_rlucmp.hl_known = 1;
        ar_rlucmp.hl_diff = c;
        if (c < 0) return CMP_NO_OVERLAP;
    }
    if (const_diff(b->lupper, a->llower, &c)) {
        ar_rlucmp.lh_known = 1;
        ar_rlucmp.lh_diff = c;
        if (c < 0) return CMP_NO_OVERLAP;
    }
    return ar_rlu_comp_bounds(a, b);
}

int ar_rlu_comp_bounds(rlu* a, rlu* b)
{
    ar_rlucmp_t& k = ar_rlucmp;
    int32_t c;
    if (const_diff(a->llower, b->llower, &c)) {
        k.ll_known = 1;
        k.ll_diff = c;
    } else if (low_open(a)) {
        if (low_open(b)) {
            k.ll_diff = 0;
        } else {
            k.ll_diff = -99;
            k.ll_known = 1;
        }
    } else if (low_open(b)) {
        k.ll_diff = 99;
        k.ll_known = 1;
    } else {
        k.ll_diff = 0;
        k.ll_known = 0;
    }
    if (const_diff(a->lupper, b->lupper, &c)) {
        k.hh_known = 1;
        k.hh_diff = c;
    } else if (high_open(a)) {
        k.hh_diff = high_open(b) ? 0 : 99;
        k.hh_known = 1;
    } else if (high_open(b)) {
        k.hh_diff = -99;
        k.hh_known = 1;
    } else {
        k.hh_diff = 0;
        k.hh_known = 0;
    }
    int32_t dl = k.ll_diff, du = k.hh_diff;
    if (k.ll_known && k.hh_known) {
        k.both_known = 1;
        if (dl < 0) return du >= 0 ? CMP_GREATER : (k.hl_known && k.hl_diff >= 0 ? CMP_OVERLAP : CMP_UNCOMPARABLE);
        if (dl == 0) return du < 0 ? CMP_LESS : du == 0 ? CMP_EQUAL : CMP_GREATER;
        return du <= 0 ? CMP_LESS : (k.lh_known && k.lh_diff >= 0 ? CMP_OVERLAP : CMP_UNCOMPARABLE);
    }
    if ((k.ll_known && dl == 0) || (k.hh_known && du == 0)) {
        if (is_point(a)) return CMP_LESS;
        if (is_point(b)) return CMP_GREATER;
        return CMP_OVERLAP;
    }
    if (k.lh_known) {
        if (k.lh_diff == 0 || (k.ll_known && dl >= 0) || (k.hh_known && du >= 0)) return CMP_OVERLAP;
        return CMP_UNCOMPARABLE;
    }
    if (k.hl_known) {
        if (k.hl_diff == 0 || (k.ll_known && dl <= 0) || (k.hh_known && du <= 0)) return CMP_OVERLAP;
        return CMP_UNCOMPARABLE;
    }
    return CMP_UNCOMPARABLE;
}

int ar_rgn_comp(rgn* a, int sela, rgn* b, int selb)
{
    ar_cell* la = pick(a, sela);
    int bits = 0;
    for (ar_cell* lb = pick(b, selb); lb; lb = lb->next, la = la->next) {
        if (!la) LogicalError("IP_AFLOW/ar_comp", __LINE__, 1, "ar_rgn_comp", nullptr);
        bits |= ar_rlu_comp(static_cast<rlu*>(la->elem), static_cast<rlu*>(lb->elem));
    }
    if (bits & CMP_NO_OVERLAP) return CMP_NO_OVERLAP;
    if (bits & CMP_UNCOMPARABLE) return CMP_UNCOMPARABLE;
    if (bits & CMP_OVERLAP) return CMP_OVERLAP;
    if (bits & CMP_LESS) return (bits & CMP_GREATER) ? CMP_OVERLAP : CMP_LESS;
    if (bits & CMP_GREATER) return CMP_GREATER;
    return CMP_EQUAL;
}

int ar_rgnexp_comp(rgnexp* a, int sela, rgnexp* b, int selb)
{
    ar_listdesc cells;
    for (ar_cell* q = b->lrgnlist; q; q = q->next) ar_list_append(cells, nullptr);
    if (!a->lrgnlist) {
        ar_list_free(cells.lhead);
        return CMP_NO_OVERLAP;
    }
    int overall_or = 0, overall_and = ~0;
    bool a_covered = true;
    for (ar_cell* p = a->lrgnlist; p; p = p->next) {
        int per_or = 0, per_and = ~0;
        ar_cell* acc = cells.lhead;
        for (ar_cell* q = b->lrgnlist; q; q = q->next, acc = acc->next) {
            int code = ar_rgn_comp(static_cast<rgn*>(p->elem), sela, static_cast<rgn*>(q->elem), selb);
            acc->elem = reinterpret_cast<void*>(reinterpret_cast<intptr_t>(acc->elem) | code);
            per_or |= code;
            per_and &= code;
            overall_or |= code;
        }
        overall_and &= per_and;
        if (!(per_or & (CMP_EQUAL | CMP_LESS))) a_covered = false;
    }
    int result;
    if (overall_and & CMP_NO_OVERLAP) {
        result = CMP_NO_OVERLAP;
    } else {
        bool b_covered = true;
        for (ar_cell* acc = cells.lhead; acc; acc = acc->next)
            if (!(reinterpret_cast<intptr_t>(acc->elem) & (CMP_EQUAL | CMP_GREATER))) b_covered = false;
        if (a_covered && b_covered)
            result = CMP_EQUAL;
        else if (a_covered)
            result = CMP_LESS;
        else if (b_covered)
            result = CMP_GREATER;
        else
            result = (overall_or & (CMP_EQUAL | CMP_GREATER | CMP_LESS | CMP_OVERLAP)) ? CMP_OVERLAP : CMP_UNCOMPARABLE;
    }
    ar_list_free(cells.lhead);
    return result;
}

int ar_rlu_equ(rlu* a, rlu* b)
{
    if (a == b) return 1;
    if (a->wflags != b->wflags) return 0;
    auto same = [](exp* x, exp* y) { return x == y || !exp1_ne_exp2(x, y); };
    return same(a->llower, b->llower) && same(a->lupper, b->lupper);
}

int ar_rlulist_equ(ar_cell* a, ar_cell* b)
{
    for (; b; b = b->next, a = a->next) {
        if (!a) LogicalError("IP_AFLOW/ar_add", __LINE__, 1, "ar_rlulist_equ", nullptr);
        if (!ar_rlu_equ(static_cast<rlu*>(a->elem), static_cast<rlu*>(b->elem))) return 0;
    }
    return 1;
}

int ar_rgn_equ(rgn* a, rgn* b)
{
    if (!ar_rlulist_equ(a->lsmall, b->lsmall)) return 0;
    return ar_rlulist_equ(a->llarge, b->llarge);
}

/* ---- reuse or make ---- */

exp* ar_remake_cnst(exp* old, int32_t value)
{
    if (old && old->tcode == T_CNST && old->wcoef == value) return old;
    return ar_exp_newcnst(value);
}

exp* ar_remake_id(exp* old, int32_t coef, void* id)
{
    if (old && old->tcode == T_ID && old->wcoef == coef && old->lvdictp == id) return old;
    return ar_exp_newid(coef, id);
}

exp* ar_remake_binop(exp* old, int tcode, int32_t coef, exp* left, exp* right)
{
    if (old && old->tcode == tcode && old->wcoef == coef && old->lexp1 == left && old->lexp2 == right) return old;
    return ar_exp_newbin(tcode, coef, left, right);
}

exp* ar_remake_nop(exp* old, int tcode, int32_t coef, ar_listdesc list)
{
    if (old && old->tcode == tcode && old->wcoef == coef && old->wcount == list.count &&
        ar_list_equ(old->lexplist, list.lhead)) {
        ar_list_free(list.lhead);
        return old;
    }
    return ar_exp_newnary(tcode, coef, list);
}

asgn* ar_remake_asgn(asgn* old, int kind, void* var, exp* value, exp* lower, exp* upper)
{
    if (old && old->wkind == kind && old->lvvar == var && old->lvalue == value && old->llower == lower &&
        old->lupper == upper)
        return old;
    return ar_asgn_new(kind, var, value, lower, upper);
}

rlu* ar_remake_rlu(rlu* old, uint16_t flags, exp* lower, exp* upper)
{
    if (flags == 0x11 && !lower && !upper) return gemptyrlu;
    if (old && old->wflags == flags && old->llower == lower && old->lupper == upper) return old;
    return ar_rlu_new(flags, lower, upper);
}

rgn* ar_remake_rgn(rgn* old, uint16_t flags, ar_listdesc small, ar_listdesc large)
{
    if (old && old->wflags == flags && ar_list_equ(old->lsmall, small.lhead) &&
        ar_list_equ(old->llarge, large.lhead)) {
        ar_list_free(small.lhead);
        if (large.lhead != small.lhead) ar_list_free(large.lhead);
        return old;
    }
    return ar_rgn_new(flags, small, large.lhead);
}

rgnexp* ar_remake_rgnexp(rgnexp* old, uint16_t flags, ar_listdesc regions)
{
    if (old && old->wflags == flags && old->wcount == regions.count && ar_list_equ(old->lrgnlist, regions.lhead)) {
        ar_list_free(regions.lhead);
        return old;
    }
    return ar_rgnexp_new(flags, regions);
}

rgnwid* ar_remake_rgnwid(rgnwid* old, uint16_t flags, void* array, rgnexp* e)
{
    if (old && old->wflags == flags && old->lvarray == array && old->lrgnexp == e) return old;
    return ar_rgnwid_new(flags, array, e);
}

rgnset* ar_remake_rgnset(rgnset* old, uint16_t flags, ar_listdesc members)
{
    if (flags == 0x15 && members.count == 0) {
        ar_list_free(members.lhead);
        return gemptyrgnset;
    }
    if (old && old->wflags == flags && old->wcount == members.count && ar_list_equ(old->lrgnwidlist, members.lhead)) {
        ar_list_free(members.lhead);
        return old;
    }
    return ar_rgnset_new(flags, members);
}

reflist* ar_remake_reflist(reflist* old, int type, ar_listdesc list)
{
    if (list.count == 0 && (type == TOTHER || type == TASGN)) {
        ar_list_free(list.lhead);
        return type == TOTHER ? gemptyvarlist : gemptyasgnlist;
    }
    if (old && old->wtype == type && old->wcount == list.count && ar_list_equ(old->lhead, list.lhead)) {
        ar_list_free(list.lhead);
        return old;
    }
    return ar_reflist_new(type, list);
}

} // namespace ipa
