/*
 * Structural comparison of canonical expressions: the sorting order of terms
 * and factors, the same-term test, structural inequality, and the test that
 * two expressions differ only by a constant, with that constant.
 */
#include "BackMain/logical_error.h"
#include "IP_AFLOW/ar_region.h"

namespace ipa {

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_AFLOW/ar_exp_comp", line, 1, text, nullptr); }

int32_t sign_of(int64_t d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

/* the constant term of x, times the coefficient of its sum */
bool constant_term(exp* x, int32_t* k)
{
    int saved = ar_overflow;
    ar_overflow = 0;
    *k = 0;
    if (x->tcode == T_CNST)
        *k = x->wcoef;
    else if (x->tcode == T_ADDN && x->lexplist && static_cast<exp*>(x->lexplist->elem)->tcode == T_CNST)
        *k = ar_mul32(static_cast<exp*>(x->lexplist->elem)->wcoef, x->wcoef);
    bool ok = !ar_overflow;
    ar_overflow = saved;
    return ok;
}

ar_cell* without_constant(exp* s, int* count)
{
    ar_cell* c = s->lexplist;
    *count = s->wcount;
    if (c && static_cast<exp*>(c->elem)->tcode == T_CNST) {
        c = c->next;
        --*count;
    }
    return c;
}

} // namespace

int32_t compare1(exp* a, exp* b)
{
    if (!a || !b) return 1;
    if (a->tcode != b->tcode) return a->tcode - b->tcode;
    switch (ar_tclass(a->tcode)) {
    case C_CONST:
        return sign_of(static_cast<int64_t>(a->wcoef) - b->wcoef);
    case C_IDENT:
        if (a->lvdictp != b->lvdictp) return ar_id_order(a->lvdictp, b->lvdictp);
        return sign_of(static_cast<int64_t>(a->wcoef) - b->wcoef);
    case C_BINARY: {
        int32_t r = compare1(a->lexp1, b->lexp1);
        if (r == 0) r = compare1(a->lexp2, b->lexp2);
        if (r == 0) r = sign_of(static_cast<int64_t>(a->wcoef) - b->wcoef);
        return r;
    }
    case C_NARY: {
        if (a->wcount != b->wcount) return a->wcount - b->wcount;
        for (ar_cell *x = a->lexplist, *y = b->lexplist; x && y; x = x->next, y = y->next) {
            int32_t r = compare1(static_cast<exp*>(x->elem), static_cast<exp*>(y->elem));
            if (r) return r;
        }
        return sign_of(static_cast<int64_t>(a->wcoef) - b->wcoef);
    }
    default:
        fail(__LINE__, "compare1");
    }
}

int compare0(exp* a, exp* b)
{
    if (!a || !b || a->tcode != b->tcode) return 0;
    switch (ar_tclass(a->tcode)) {
    case C_CONST:
        return 1;
    case C_IDENT:
        return a->lvdictp == b->lvdictp;
    case C_BINARY:
        return !exp1_ne_exp2(a->lexp1, b->lexp1) && !exp1_ne_exp2(a->lexp2, b->lexp2);
    case C_NARY: {
        if (a->wcount != b->wcount) return 0;
        ar_cell *x = a->lexplist, *y = b->lexplist;
        for (; x && y; x = x->next, y = y->next)
            if (exp1_ne_exp2(static_cast<exp*>(x->elem), static_cast<exp*>(y->elem))) return 0;
        return !x && !y;
    }
    default:
        fail(__LINE__, "compare0");
    }
}

int exp1_ne_exp2(exp* a, exp* b)
{
    if (!a || !b) return 1;
    if (a->tcode != b->tcode || a->wcoef != b->wcoef) return 1;
    switch (ar_tclass(a->tcode)) {
    case C_CONST:
        return 0;
    case C_IDENT:
        return a->lvdictp != b->lvdictp;
    case C_BINARY: {
        int r = exp1_ne_exp2(a->lexp1, b->lexp1);
        return r ? r : exp1_ne_exp2(a->lexp2, b->lexp2);
    }
    case C_NARY: {
        if (a->wcount != b->wcount) return 1;
        for (ar_cell *x = a->lexplist, *y = b->lexplist; x && y; x = x->next, y = y->next) {
            int r = exp1_ne_exp2(static_cast<exp*>(x->elem), static_cast<exp*>(y->elem));
            if (r) return r;
        }
        return 0;
    }
    default:
        fail(__LINE__, "exp1_ne_exp2");
    }
}

int compare4(exp* a, exp* b)
{
    if (!a || !b || a->tcode != b->tcode) return 0;
    switch (ar_tclass(a->tcode)) {
    case C_CONST:
        return 1;
    case C_IDENT:
        return a->wcoef == b->wcoef && a->lvdictp == b->lvdictp;
    case C_BINARY:
        return a->wcoef == b->wcoef && !exp1_ne_exp2(a->lexp1, b->lexp1) && !exp1_ne_exp2(a->lexp2, b->lexp2);
    case C_NARY:
        if (a->tcode == T_MULN) return a->wcoef == b->wcoef && compare0(a, b);
        [[fallthrough]];
    default:
        fail(__LINE__, "compare4");
    }
}

int ar_exp_cnstdiff_chk(exp* a, exp* b)
{
    if (!a || !b) return 0;
    int ok;
    bool sa = a->tcode == T_ADDN, sb = b->tcode == T_ADDN;
    if (!sa && !sb) {
        ok = compare4(a, b);
    } else if ((sa && b->tcode == T_CNST) || (sb && a->tcode == T_CNST)) {
        ok = 0;
    } else if (sa && sb) {
        int na, nb;
        ar_cell* x = without_constant(a, &na);
        ar_cell* y = without_constant(b, &nb);
        ok = na == nb;
        for (; ok && x && y; x = x->next, y = y->next) {
            auto* tx = static_cast<exp*>(x->elem);
            auto* ty = static_cast<exp*>(y->elem);
            if (static_cast<int64_t>(tx->wcoef) * a->wcoef != static_cast<int64_t>(ty->wcoef) * b->wcoef ||
                !compare0(tx, ty))
                ok = 0;
        }
    } else {
        exp* s = sa ? a : b;
        exp* o = sa ? b : a;
        int n;
        ar_cell* t = without_constant(s, &n);
        ok = n == 1 && t && static_cast<int64_t>(static_cast<exp*>(t->elem)->wcoef) * s->wcoef == o->wcoef &&
             compare0(static_cast<exp*>(t->elem), o);
    }
    if (!ok) return 0;
    /* a difference that does not fit 32 bits is no known constant */
    int32_t ka, kb;
    if (!constant_term(a, &ka) || !constant_term(b, &kb)) return 0;
    int64_t d = static_cast<int64_t>(ka) - kb;
    return d >= INT32_MIN && d <= INT32_MAX;
}

int32_t ar_exp_cnstdiff(exp* a, exp* b)
{
    int32_t ka, kb;
    constant_term(a, &ka);
    constant_term(b, &kb);
    return static_cast<int32_t>(static_cast<uint32_t>(ka) - static_cast<uint32_t>(kb));
}

} // namespace ipa
