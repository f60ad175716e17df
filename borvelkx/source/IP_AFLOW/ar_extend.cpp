/*
 * Induction-variable lists of loops: the ranges that stand for all (or all
 * previous) iterations in the certain and the possible part of a region,
 * and the values after the loop.
 */
#include "IP_AFLOW/ipa_extend.h"

#include <cstdint>

#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "BackMain/logical_error.h"
#include "IP_AFLOW/ipa_ineqrgn.h"
#include "Option/kx_option.h"

namespace ipa {

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_AFLOW/ar_extend", line, 1, text, nullptr); }

bool is_cnst(const exp* e) { return e && e->tcode == T_CNST; }

// A null operand gives a null result in the helpers below, so a missing bound passes through a
// chain of them and the caller tests only the end.
exp* normal(exp* e) { return e ? ar_exp_normal(e) : nullptr; }
exp* sub(exp* a, exp* b) { return a && b ? normal(ar_exp_newbin(T_SUB, 1, a, b)) : nullptr; }
exp* add(exp* a, exp* b) { return a && b ? normal(ar_exp_newbin(T_ADD, 1, a, b)) : nullptr; }
exp* mul(exp* a, exp* b) { return a && b ? normal(ar_exp_newbin(T_MUL, 1, a, b)) : nullptr; }

struct Lists {
    ar_listdesc must, may, exit;
};

asgn* range(void* v, exp* lo, exp* hi) { return ar_asgn_new(1, v, nullptr, lo, hi); }
asgn* value(void* v, exp* e) { return ar_asgn_new(0, v, e, nullptr, nullptr); }

/* the entries of one variable */
void ar_extend_biv_basic(Lists& l, void* v, exp* init, exp* final, exp* final2, int direction, bool first_only, bool zero_trip)
{
    // A zero step is an internal error even when a bound is missing. An unknown sign (2) or a
    // missing bound just adds no entries.
    if (direction == 0) fail(__LINE__, "ar_extend_biv_basic");
    if (direction == 2 || !init || !final) return;
    const bool up = direction == 1;
    // The lower end comes first, so a decreasing variable swaps the two: start 10 and last value 1
    // give 1..10.
    ar_list_append(l.may, up ? range(v, init, final) : range(v, final, init));
    if (!first_only) {
        ar_list_append(l.must, up ? range(v, init, final) : range(v, final, init));
        /* a loop that may not run leaves the variable as it was: no value
         * after it can be given */
        if (!zero_trip && final2) ar_list_append(l.exit, value(v, final2));
        return;
    }
    // Only the first iteration is certain here, and the loop may be left at any later one. With
    // start 1 and last value 9, must gets the value 1, while may and exit get 1..9.
    if (!zero_trip) ar_list_append(l.must, value(v, init));
    if (final2 && !zero_trip) ar_list_append(l.exit, up ? range(v, init, final2) : range(v, final2, init));
}

// The value k iterations before the current one, in terms of the variable itself: k 1 and step 2
// give v - 2.
exp* steps_back(void* v, int32_t k, exp* step) { return sub(ar_exp_newid(1, v), mul(ar_exp_newcnst(k), step)); }

void ar_extend_othrbiv(Lists& l, biv* b, exp* n, bool first_only, const IPA_Info* info, int32_t k, int32_t mode)
{
    if (!n) return;
    const bool zero_trip = info->wloopflag & 0x80;
    // Outside mode 1, ar_extend_biv_info has already taken k off n, so 1 is passed here and not k:
    // n iterations make n - 1 steps. Without linit the variable stands for its own start.
    exp* final = mode == 1 ? steps_back(b->lvvar, k, b->lstep)
                           : ar_biv_last_value(b->linit ? b->linit : ar_exp_newid(1, b->lvvar), n, 1, b->lstep);
    ar_extend_biv_basic(l, b->lvvar, b->linit ? b->linit : ar_exp_newid(1, b->lvvar), final, final, ar_biv_sign(b->lstep),
          first_only, zero_trip);
}

void ar_extend_mainbiv_x(Lists& l, biv* b, bool first_only, bool zero_trip, int32_t k, int direction)
{
    exp* x = b->llimit;
    if (x && k != 0) x = sub(x, mul(ar_exp_newcnst(k), b->lstep));
    if (!x || !b->linit || direction == 2) return;
    if (direction == 0) fail(__LINE__, "ar_extend_mainbiv_x");
    void* v = b->lvvar;
    const bool up = direction == 1;
    ar_list_append(l.may, up ? range(v, b->linit, x) : range(v, x, b->linit));
    if (!first_only) {
        // The last value reached may stop short of x by up to one less than the step, and t is the
        // shortest it can stop. Start 1, x 10 and step 4 visit 1, 5, 9: t is 7, must is 1..7 and
        // exit 7..10. Downward, start 10, x 1 and step -4 give t 4 and exit 1..4, which holds the
        // last value 2.
        exp* t = up ? add(sub(x, b->lstep), ar_exp_newcnst(1)) : sub(sub(x, b->lstep), ar_exp_newcnst(1));
        if (!t) return;
        ar_list_append(l.must, up ? range(v, b->linit, t) : range(v, t, b->linit));
        if (!zero_trip) ar_list_append(l.exit, up ? range(v, t, x) : range(v, x, t));
        return;
    }
    if (!zero_trip) {
        ar_list_append(l.must, value(v, b->linit));
        ar_list_append(l.exit, up ? range(v, b->linit, x) : range(v, x, b->linit));
    }
}

void ar_extend_mainbiv(Lists& l, biv* b, exp* n, bool first_only, const IPA_Info* info, int32_t k, int32_t mode)
{
    if (!n) return;
    const bool zero_trip = info->wloopflag & 0x80;
    /* a step of unknown sign is not taken as increasing, whatever the
     * initial value: the ranges would run the wrong way */
    const int direction = ar_biv_sign(b->lstep);
    if (direction == 2) return;
    if (mode == 1) {
        exp* final = steps_back(b->lvvar, k, b->lstep);
        ar_extend_biv_basic(l, b->lvvar, b->linit, final, final, direction, first_only, zero_trip);
        return;
    }
    // These cases give the last value itself; other steps only bound it through the limit. If the
    // constant sum overflows, final is null and the variable gets no entries.
    if (is_cnst(b->lstep) &&
        ((is_cnst(b->linit) && is_cnst(n)) || b->lstep->wcoef == 1 || b->lstep->wcoef == -1)) {
        exp* final = ar_biv_last_value(b->linit, n, 1, b->lstep);
        ar_extend_biv_basic(l, b->lvvar, b->linit, final, final, direction, first_only, zero_trip);
        return;
    }
    ar_extend_mainbiv_x(l, b, first_only, zero_trip, k, direction);
}

// The old list in the slot is overwritten, not let go, so ar_extend_release must have run before.
void hold_into(reflist** slot, ar_listdesc& d)
{
    *slot = ar_reflist_new(TASGN, d);
    ar_hold(*slot);
}

void let_go(reflist** slot)
{
    ar_release(*slot);
    ar_reflist_del0ref(*slot);
    *slot = nullptr;
}

} // namespace

// Returns 1 when e uses no variable of vars; a null e passes, and with null vars each identifier
// does.
int ar_invchk(exp* e, reflist* vars)
{
    if (!e) return 1;
    switch (ar_tclass(e->tcode)) {
    case C_CONST: return 1;
    case C_IDENT: return !(vars && ar_list_member(e->lvdictp, vars->lhead));
    case C_BINARY: return ar_invchk(e->lexp1, vars) && ar_invchk(e->lexp2, vars);
    case C_NARY:
        for (ar_cell* c = e->lexplist; c; c = c->next)
            if (!ar_invchk(static_cast<exp*>(c->elem), vars)) return 0;
        return 1;
    default: fail(__LINE__, "ar_invchk");
    }
}

int ar_biv_sign(exp* e)
{
    if (!is_cnst(e)) return 2;
    return e->wcoef > 0 ? 1 : e->wcoef < 0 ? -1 : 0;
}

exp* ar_biv_last_value(exp* a, exp* n, int32_t k, exp* s)
{
    if (!a || !n || !s) return nullptr;
    if (is_cnst(a) && is_cnst(n) && is_cnst(s)) {
        // Cleared first because the checked operations only set it. Start 1, count 10, k 1 and
        // step 3 give 1 + 9 * 3 = 28.
        ar_overflow = 0;
        const int32_t v = ar_add32(a->wcoef, ar_mul32(ar_sub32(n->wcoef, k), s->wcoef));
        return ar_overflow ? nullptr : ar_exp_newcnst(v);
    }
    exp* count = k != 0 ? sub(n, ar_exp_newcnst(k)) : n;
    return add(a, mul(count, s));
}

void ar_extend_release(IPA_Info* info)
{
    for (reflist** l : {&info->lextmust, &info->lextmay, &info->lextexit})
        if (*l) let_go(l);
    if (info->lextcnt) {
        ar_release(info->lextcnt);
        ar_exp_del0ref(info->lextcnt);
        info->lextcnt = nullptr;
    }
    if (!AR_Is_Sentinel(static_cast<ArrayRegion*>(info->lextsystem)))
        Free_Region_List(static_cast<ArrayRegion*>(info->lextsystem));
    info->lextsystem = nullptr;
    info->wloopflag = static_cast<uint8_t>(info->wloopflag & ~0x20);
}

void ar_extend_biv_info(IPA_Info* info, int32_t k, reflist* vars, int32_t mode)
{
    (void)vars;
    // Bit 0x20 marks the lists as built for this k and mode. A changed count or variable chain is
    // not noticed here: ar_extend_release must clear the bit to force a rebuild.
    if ((info->wloopflag & 0x20) && info->wextk == k && info->wextmode == mode) return;
    ar_extend_release(info);
    exp* n = info->wloopcnt;
    if (n && mode != 1 && k != 0) n = sub(n, ar_exp_newcnst(k));
    info->wextk = k;
    info->wextmode = mode;
    if (opt_ip_aflow_use_ineqrgn) IPA_Make_Loop_Ext_System(info);
    info->lextcnt = n;
    ar_hold(n);
    const bool first_only = (info->wloopflag & 0x40) && !info->lcompexit;
    Lists l;
    for (biv* b = info->wmainbiv; b; b = b->lnext) ar_extend_mainbiv(l, b, n, first_only, info, k, mode);
    for (biv* b = info->wothrbiv; b; b = b->lnext) ar_extend_othrbiv(l, b, n, first_only, info, k, mode);
    // Without a count the lists are stored empty and still marked as built.
    hold_into(&info->lextmust, l.must);
    hold_into(&info->lextmay, l.may);
    hold_into(&info->lextexit, l.exit);
    info->wloopflag = static_cast<uint8_t>(info->wloopflag | 0x20);
}

} // namespace ipa
