/*
 * Normalisation of symbolic expressions into the one canonical form the
 * structural comparisons rely on: no subtraction, products distributed over
 * sums, signs moved outward, sorted n-ary sums and products, like terms
 * combined, an optional common divisor factored out, and a last bottom-up
 * pass that folds constants and simplifies quotients, remainders, maxima
 * and minima.
 *
 * Intermediate nodes that a step builds and drops are recorded in a scratch
 * list and deleted at the end of the run when nothing references them; the
 * input is held for the whole run, so nothing reachable from it is lost.
 *
 * Coefficient arithmetic is checked: a result that does not fit 32 bits
 * makes the whole normalisation answer "undetermined" (no expression).
 */
#include <cstdlib>

#include "BackMain/logical_error.h"
#include "IP_AFLOW/ar_region.h"

namespace ipa {

int ar_overflow;

int32_t ar_add32(int32_t a, int32_t b)
{
    int64_t r = static_cast<int64_t>(a) + b;
    if (r < INT32_MIN || r > INT32_MAX) ar_overflow = 1;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
}

int32_t ar_sub32(int32_t a, int32_t b)
{
    int64_t r = static_cast<int64_t>(a) - b;
    if (r < INT32_MIN || r > INT32_MAX) ar_overflow = 1;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
}

int32_t ar_mul32(int32_t a, int32_t b)
{
    int64_t r = static_cast<int64_t>(a) * b;
    if (r < INT32_MIN || r > INT32_MAX) ar_overflow = 1;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
}

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_AFLOW/ar_exp_norm", line, 1, text, nullptr); }

ar_listdesc gnormlist;

/* notes a node that may be dropped; deleted at the end when unreferenced */
exp* R(exp* x)
{
    if (x && x->wrefcnt == 0) ar_list_append(gnormlist, x);
    return x;
}

int32_t div32(int32_t a, int32_t b)
{
    if (a == INT32_MIN && b == -1) {
        ar_overflow = 1;
        return a;
    }
    return a / b;
}

int32_t mod32(int32_t a, int32_t b) { return (a == INT32_MIN && b == -1) ? 0 : a % b; }

int32_t abs32(int32_t a)
{
    if (a == INT32_MIN) {
        ar_overflow = 1;
        return a;
    }
    return a < 0 ? -a : a;
}

exp* elem(ar_cell* c) { return static_cast<exp*>(c->elem); }

int binop_of(int ntcode)
{
    switch (ntcode) {
    case T_ADDN: return T_ADD;
    case T_MULN: return T_MUL;
    case T_MAXN: return T_MAX;
    default: return T_MIN;
    }
}

/* inserts x before the first element it does not order after */
void sorted_insert(ar_listdesc* list, exp* key, exp* x)
{
    ar_cell* cell = ar_cell_new(x);
    ar_cell** link = &list->lhead;
    ar_cell* prev = nullptr;
    while (*link && compare1(key, elem(*link)) > 0) {
        prev = *link;
        link = &(*link)->next;
    }
    cell->next = *link;
    *link = cell;
    if (!cell->next) list->ltail = cell;
    (void)prev;
    ++list->count;
}

/* left-deep chain of two-operand nodes over the elements, already stepped */
exp* chain_of(int op, int32_t coef, ar_cell* first, exp* (*step)(exp*))
{
    exp* acc = step(elem(first));
    for (ar_cell* c = first->next; c; c = c->next) {
        exp* next = step(elem(c));
        acc = R(ar_exp_newbin(op, c->next ? 1 : coef, acc, next));
    }
    return acc;
}

} // namespace

int32_t ar_gcd(int32_t a, int32_t b)
{
    while (b != 0) {
        int32_t t = mod32(a, b);
        a = b;
        b = t;
    }
    return a;
}

int32_t ar_exp_gcd(int32_t a, int32_t b) { return ar_sw_factorize ? ar_gcd(a, b) : 1; }

exp* ar_exp_copy(exp* e, int32_t c)
{
    if (!e) return nullptr;
    if (e->wcoef == c) return e;
    switch (ar_tclass(e->tcode)) {
    case C_CONST:
        return ar_exp_newcnst(c);
    case C_IDENT:
        return c == 0 ? ar_exp_newcnst(0) : ar_exp_newid(c, e->lvdictp);
    case C_BINARY:
        return c == 0 ? ar_exp_newcnst(0) : ar_exp_newbin(e->tcode, c, e->lexp1, e->lexp2);
    case C_NARY: {
        if (c == 0) return ar_exp_newcnst(0);
        ar_listdesc d;
        ar_list_copy(e->lexplist, d);
        return ar_exp_newnary(e->tcode, c, d);
    }
    default:
        fail(__LINE__, "ar_exp_copy");
    }
}

/* step 1: no subtraction, n-ary nodes back to two-operand chains */
exp* ar_exp_normal1(exp* e)
{
    switch (ar_tclass(e->tcode)) {
    case C_CONST:
    case C_IDENT:
        return e;
    case C_BINARY: {
        exp* l = ar_exp_normal1(e->lexp1);
        exp* r = ar_exp_normal1(e->lexp2);
        if (e->tcode == T_SUB) {
            exp* neg = R(ar_exp_copy(r, ar_mul32(r->wcoef, -1)));
            R(r);
            return R(ar_exp_newbin(T_ADD, e->wcoef, l, neg));
        }
        return R(ar_remake_binop(e, e->tcode, e->wcoef, l, r));
    }
    case C_NARY: {
        if (!e->lexplist) return e;
        if (!e->lexplist->next) {
            exp* x = ar_exp_normal1(elem(e->lexplist));
            return R(ar_exp_copy(x, ar_mul32(e->wcoef, x->wcoef)));
        }
        return chain_of(binop_of(e->tcode), e->wcoef, e->lexplist, ar_exp_normal1);
    }
    default:
        fail(__LINE__, "ar_exp_normal1");
    }
}

/* step 2: products distributed over sums */
exp* ar_exp_normal2(exp* e)
{
    switch (ar_tclass(e->tcode)) {
    case C_CONST:
    case C_IDENT:
        return e;
    case C_BINARY: {
        exp* l = ar_exp_normal2(e->lexp1);
        exp* r = ar_exp_normal2(e->lexp2);
        int32_t c = e->wcoef;
        if (e->tcode == T_MUL && l->tcode == T_ADD) {
            exp* p1 = ar_exp_normal2(R(ar_exp_newbin(T_MUL, c, l->lexp1, r)));
            exp* p2 = ar_exp_normal2(R(ar_exp_newbin(T_MUL, c, l->lexp2, r)));
            return R(ar_exp_newbin(T_ADD, l->wcoef, p1, p2));
        }
        if (e->tcode == T_MUL && r->tcode == T_ADD) {
            exp* p1 = ar_exp_normal2(R(ar_exp_newbin(T_MUL, c, l, r->lexp1)));
            exp* p2 = ar_exp_normal2(R(ar_exp_newbin(T_MUL, c, l, r->lexp2)));
            return R(ar_exp_newbin(T_ADD, r->wcoef, p1, p2));
        }
        return R(ar_remake_binop(e, e->tcode, c, l, r));
    }
    default:
        fail(__LINE__, "ar_exp_normal2");
    }
}

/* step 3: signs moved outward */
exp* ar_exp_normal3(exp* e, int* sign, int strip)
{
    switch (ar_tclass(e->tcode)) {
    case C_CONST:
    case C_IDENT:
        if (!strip) {
            *sign = 1;
            return e;
        }
        *sign = e->wcoef < 0 ? -1 : 1;
        if (e->tcode == T_ID) return R(ar_remake_id(e, abs32(e->wcoef), e->lvdictp));
        if (e->tcode == T_CNST) return R(ar_remake_cnst(e, abs32(e->wcoef)));
        return e;
    case C_BINARY: {
        int child_strip = (e->tcode == T_ADD || e->tcode == T_MAX || e->tcode == T_MIN) ? 0 : 1;
        int s1 = 1, s2 = 1;
        exp* l = ar_exp_normal3(e->lexp1, &s1, child_strip);
        exp* r = ar_exp_normal3(e->lexp2, &s2, child_strip);
        int32_t c = ar_mul32(ar_mul32(e->wcoef, s1), s2);
        if (strip) {
            *sign = c < 0 ? -1 : 1;
            c = abs32(c);
        } else {
            *sign = 1;
        }
        return R(ar_remake_binop(e, e->tcode, c, l, r));
    }
    default:
        fail(__LINE__, "ar_exp_normal3");
    }
}

void ar_exp_factor_put(exp* x, ar_listdesc* list, int32_t* acc)
{
    if (!list) return;
    *acc = ar_mul32(*acc, x->wcoef);
    if (ar_tclass(x->tcode) == C_CONST) return;
    sorted_insert(list, x, R(ar_exp_copy(x, 1)));
}

void ar_exp_term_put(exp* x, ar_listdesc* list)
{
    if (!list) return;
    sorted_insert(list, x, x);
}

/* step 4: products flattened into sorted "*N" nodes */
exp* ar_exp_normal4(exp* e, ar_listdesc* list, int32_t* acc)
{
    switch (ar_tclass(e->tcode)) {
    case C_CONST:
    case C_IDENT:
        ar_exp_factor_put(e, list, acc);
        return e;
    case C_BINARY: {
        if (e->tcode == T_MUL && !list) {
            ar_listdesc factors;
            int32_t a = e->wcoef;
            ar_exp_normal4(e->lexp1, &factors, &a);
            ar_exp_normal4(e->lexp2, &factors, &a);
            if (factors.count == 0) return R(ar_exp_newcnst(a));
            if (factors.count == 1) {
                exp* f = elem(factors.lhead);
                ar_list_free(factors.lhead);
                return R(ar_exp_copy(f, a));
            }
            return R(ar_exp_newnary(T_MULN, a, factors));
        }
        if (e->tcode == T_MUL) {
            *acc = ar_mul32(*acc, e->wcoef);
            ar_exp_normal4(e->lexp1, list, acc);
            ar_exp_normal4(e->lexp2, list, acc);
            return e;
        }
        exp* l = ar_exp_normal4(e->lexp1, nullptr, nullptr);
        exp* r = ar_exp_normal4(e->lexp2, nullptr, nullptr);
        exp* rb = R(ar_remake_binop(e, e->tcode, e->wcoef, l, r));
        ar_exp_factor_put(rb, list, acc);
        return rb;
    }
    default:
        fail(__LINE__, "ar_exp_normal4");
    }
}

/* step 5: sums flattened into sorted "+N" nodes */
exp* ar_exp_normal5(exp* e, ar_listdesc* list)
{
    switch (ar_tclass(e->tcode)) {
    case C_CONST:
    case C_IDENT:
        ar_exp_term_put(e, list);
        return e;
    case C_BINARY: {
        if (e->tcode == T_ADD && !list) {
            ar_listdesc terms;
            ar_exp_normal5(e->lexp1, &terms);
            ar_exp_normal5(e->lexp2, &terms);
            return R(ar_exp_newnary(T_ADDN, e->wcoef, terms));
        }
        if (e->tcode == T_ADD) {
            exp* l = R(ar_exp_copy(e->lexp1, ar_mul32(e->lexp1->wcoef, e->wcoef)));
            exp* r = R(ar_exp_copy(e->lexp2, ar_mul32(e->lexp2->wcoef, e->wcoef)));
            ar_exp_normal5(l, list);
            ar_exp_normal5(r, list);
            return e;
        }
        exp* l = ar_exp_normal5(e->lexp1, nullptr);
        exp* r = ar_exp_normal5(e->lexp2, nullptr);
        exp* rb = R(ar_remake_binop(e, e->tcode, e->wcoef, l, r));
        ar_exp_term_put(rb, list);
        return rb;
    }
    case C_NARY: {
        ar_listdesc elems;
        for (ar_cell* c = e->lexplist; c; c = c->next) ar_list_append(elems, ar_exp_normal5(elem(c), nullptr));
        exp* rb = R(ar_remake_nop(e, e->tcode, e->wcoef, elems));
        ar_exp_term_put(rb, list);
        return rb;
    }
    default:
        fail(__LINE__, "ar_exp_normal5");
    }
}

/* step 6: like terms combined */
exp* ar_exp_normal6(exp* e)
{
    switch (ar_tclass(e->tcode)) {
    case C_CONST:
    case C_IDENT:
        return e;
    case C_BINARY:
        return R(ar_remake_binop(e, e->tcode, e->wcoef, ar_exp_normal6(e->lexp1), ar_exp_normal6(e->lexp2)));
    case C_NARY: {
        if (e->tcode != T_ADDN || !e->lexplist) return e;
        ar_listdesc out;
        exp* t = elem(e->lexplist);
        int32_t a = t->wcoef;
        for (ar_cell* c = e->lexplist->next; c; c = c->next) {
            exp* x = elem(c);
            if (x->tcode == T_CNST) {
                a = ar_add32(a, x->wcoef);
            } else if (compare0(t, x)) {
                a = ar_add32(a, x->wcoef);
            } else {
                if (a != 0) ar_list_append(out, R(ar_exp_copy(t, a)));
                t = x;
                a = x->wcoef;
            }
        }
        if (a != 0 || out.count == 0) ar_list_append(out, R(ar_exp_copy(t, a)));
        if (out.count == 1) {
            exp* only = elem(out.lhead);
            ar_list_free(out.lhead);
            return R(ar_exp_copy(only, ar_mul32(only->wcoef, e->wcoef)));
        }
        return R(ar_remake_nop(e, T_ADDN, e->wcoef, out));
    }
    default:
        fail(__LINE__, "ar_exp_normal6");
    }
}

/* step 7: a common divisor factored out of a sum */
exp* ar_exp_normal7(exp* e)
{
    switch (ar_tclass(e->tcode)) {
    case C_CONST:
    case C_IDENT:
        return e;
    case C_BINARY:
        return R(ar_remake_binop(e, e->tcode, e->wcoef, ar_exp_normal7(e->lexp1), ar_exp_normal7(e->lexp2)));
    case C_NARY: {
        if (e->tcode != T_ADDN || !e->lexplist) return e;
        int32_t g = elem(e->lexplist)->wcoef;
        for (ar_cell* c = e->lexplist->next; c && g != 1 && g != -1; c = c->next) g = ar_exp_gcd(g, elem(c)->wcoef);
        if (g == 1 || g == -1 || g == 0) return e;
        g = abs32(g);
        ar_listdesc terms;
        for (ar_cell* c = e->lexplist; c; c = c->next) ar_list_append(terms, R(ar_exp_copy(elem(c), elem(c)->wcoef / g)));
        return R(ar_exp_newnary(T_ADDN, ar_mul32(e->wcoef, g), terms));
    }
    default:
        fail(__LINE__, "ar_exp_normal7");
    }
}

exp* ar_exp_max2(exp* e, int32_t c, exp* l, exp* r)
{
    if (ar_exp_cnstdiff_chk(l, r)) {
        exp* pick = ar_exp_cnstdiff(l, r) > 0 ? l : r;
        return R(ar_exp_copy(pick, ar_mul32(pick->wcoef, c)));
    }
    return R(ar_remake_binop(e, e->tcode, c, l, r));
}

exp* ar_exp_min2(exp* e, int32_t c, exp* l, exp* r)
{
    if (ar_exp_cnstdiff_chk(l, r)) {
        exp* pick = ar_exp_cnstdiff(l, r) < 0 ? l : r;
        return R(ar_exp_copy(pick, ar_mul32(pick->wcoef, c)));
    }
    return R(ar_remake_binop(e, e->tcode, c, l, r));
}

namespace {

bool multiple(int32_t n, int32_t d) { return d != 0 && mod32(n, d) == 0; }

/* the divisor's factors: its own list, or one cell holding it */
ar_cell* divisor_factors(exp* d, bool* one_cell)
{
    *one_cell = d->tcode != T_MULN;
    if (!*one_cell) return d->lexplist;
    return ar_cell_new(R(ar_exp_copy(d, 1)));
}

exp* newbin(int op, int32_t c, exp* l, exp* r) { return R(ar_exp_newbin(op, c, l, r)); }

exp* product_of(ar_listdesc& list, int32_t coef)
{
    if (list.count == 0) return R(ar_exp_newcnst(coef));
    if (list.count == 1) {
        exp* f = elem(list.lhead);
        ar_list_free(list.lhead);
        return R(ar_exp_copy(f, ar_mul32(f->wcoef, coef)));
    }
    return R(ar_exp_newnary(T_MULN, coef, list));
}

exp* quotient_rule(exp* e, int32_t c, exp* l, exp* r)
{
    if (ar_exp_divchk_priv(l, r)) {
        exp* q = ar_exp_divcalc_priv(l, r);
        if (c == 1) return q;
        return R(ar_exp_copy(R(q), ar_mul32(q->wcoef, c)));
    }
    return R(ar_remake_binop(e, e->tcode, c, l, r));
}

exp* cancellation(exp* e, int32_t c, exp* l, exp* r)
{
    int32_t ca = l->wcoef, cb = r->wcoef;
    for (ar_cell* f = l->lexplist; f; f = f->next) ca = ar_mul32(ca, elem(f)->wcoef);
    for (ar_cell* f = r->lexplist; f; f = f->next) cb = ar_mul32(cb, elem(f)->wcoef);
    if (cb == 0) return R(ar_remake_binop(e, e->tcode, c, l, r));
    ar_listdesc num, den;
    ar_cell *x = l->lexplist, *y = r->lexplist;
    while (x && y) {
        if (compare0(elem(x), elem(y))) {
            x = x->next;
            y = y->next;
        } else if (compare1(elem(x), elem(y)) < 0) {
            ar_list_append(num, R(ar_exp_copy(elem(x), 1)));
            x = x->next;
        } else {
            ar_list_append(den, R(ar_exp_copy(elem(y), 1)));
            y = y->next;
        }
    }
    for (; x; x = x->next) ar_list_append(num, R(ar_exp_copy(elem(x), 1)));
    for (; y; y = y->next) ar_list_append(den, R(ar_exp_copy(elem(y), 1)));
    exp* n = product_of(num, 1);
    if (den.count == 0 && multiple(ca, cb)) return R(ar_exp_copy(n, ar_mul32(div32(ca, cb), c)));
    int32_t g = ar_exp_gcd(ca, cb);
    if (g == 0) g = 1;
    exp* dividend = R(ar_exp_copy(n, div32(ca, g)));
    exp* divisor;
    if (den.count == 0)
        divisor = R(ar_exp_newcnst(div32(cb, g)));
    else if (den.count == 1) {
        exp* f = elem(den.lhead);
        ar_list_free(den.lhead);
        divisor = R(ar_exp_copy(f, div32(cb, g)));
    } else
        divisor = R(ar_exp_newnary(T_MULN, div32(cb, g), den));
    return newbin(T_DIV, c, dividend, divisor);
}

exp* fold_constants(exp* e, int32_t c, int32_t a, int32_t b, exp* l, exp* r)
{
    switch (e->tcode) {
    case T_DIV:
        if (b == 0) break;
        return R(ar_exp_newcnst(ar_mul32(div32(a, b), c)));
    case T_MOD:
        if (b == 0) break;
        return R(ar_exp_newcnst(ar_mul32(mod32(a, b), c)));
    case T_MAX:
        return R(ar_exp_newcnst(ar_mul32(a > b ? a : b, c)));
    case T_MIN:
        return R(ar_exp_newcnst(ar_mul32(a < b ? a : b, c)));
    default:
        break;
    }
    return R(ar_remake_binop(e, e->tcode, c, l, r));
}

/* "/" and "MOD" of the same term apart from the coefficients */
exp* same_term(exp* e, int32_t c, int32_t a, int32_t b, exp* l, exp* r)
{
    if (b == 0) return R(ar_remake_binop(e, e->tcode, c, l, r));
    if (e->tcode == T_DIV) return R(ar_exp_newcnst(ar_mul32(div32(a, b), c)));
    if (e->tcode == T_MOD) {
        int32_t m = mod32(a, b);
        if (m == 0) return R(ar_exp_newcnst(0));
        return R(ar_exp_copy(l, ar_mul32(m, c)));
    }
    return R(ar_remake_binop(e, e->tcode, c, l, r));
}

exp* fold_binary(exp* e)
{
    int32_t c = e->wcoef;
    exp* l = R(ar_exp_normal8(e->lexp1));
    exp* r = R(ar_exp_normal8(e->lexp2));
    int32_t a = l->wcoef, b = r->wcoef;
    int op = e->tcode;
    auto rebuilt = [&] { return R(ar_remake_binop(e, op, c, l, r)); };
    auto exchanged = [&] { return newbin(op, c, r, l); };
    auto maxmin = [&] { return op == T_MAX ? ar_exp_max2(e, c, l, r) : ar_exp_min2(e, c, l, r); };
    if (op != T_DIV && op != T_MOD && op != T_MAX && op != T_MIN) return rebuilt();
    if (l->tcode > r->tcode) {
        if (op == T_DIV) return quotient_rule(e, c, l, r);
        if (op == T_MOD) return rebuilt();
        return maxmin();
    }
    if (l->tcode < r->tcode) {
        if (op == T_DIV) return quotient_rule(e, c, l, r);
        if (op == T_MOD) return rebuilt();
        return exchanged();
    }
    if (l->tcode == T_CNST) return fold_constants(e, c, a, b, l, r);
    if (l->tcode == T_ID) {
        if (l->lvdictp == r->lvdictp) {
            if (op == T_DIV || op == T_MOD) return same_term(e, c, a, b, l, r);
            return rebuilt();
        }
        if (ar_id_order(l->lvdictp, r->lvdictp) > 0) return (op == T_DIV || op == T_MOD) ? rebuilt() : exchanged();
        return rebuilt();
    }
    if (compare0(l, r)) {
        if (op == T_DIV || op == T_MOD) return same_term(e, c, a, b, l, r);
        return rebuilt();
    }
    if (l->tcode == T_MULN) {
        if (op == T_DIV) return cancellation(e, c, l, r);
        if (op == T_MOD) return rebuilt();
        return maxmin();
    }
    if (op == T_DIV || op == T_MOD) return rebuilt();
    return maxmin();
}

} // namespace

/* step 8: fold and simplify, bottom-up */
exp* ar_exp_normal8(exp* e)
{
    switch (ar_tclass(e->tcode)) {
    case C_CONST:
    case C_IDENT:
        return e;
    case C_BINARY:
        return fold_binary(e);
    case C_NARY: {
        exp* rb;
        if (e->tcode == T_ADDN) {
            ar_listdesc terms;
            for (ar_cell* c = e->lexplist; c; c = c->next) {
                exp* t = R(ar_exp_normal8(elem(c)));
                if (t->tcode == T_ADDN) {
                    for (ar_cell* i = t->lexplist; i; i = i->next)
                        ar_exp_term_put(R(ar_exp_copy(elem(i), ar_mul32(elem(i)->wcoef, t->wcoef))), &terms);
                } else {
                    ar_exp_term_put(t, &terms);
                }
            }
            rb = R(ar_remake_nop(e, T_ADDN, e->wcoef, terms));
        } else if (e->tcode == T_MULN) {
            int32_t acc = e->wcoef;
            ar_listdesc factors;
            for (ar_cell* c = e->lexplist; c; c = c->next) {
                exp* f = R(ar_exp_normal8(elem(c)));
                if (f->tcode == T_MULN) {
                    acc = ar_mul32(acc, f->wcoef);
                    for (ar_cell* i = f->lexplist; i; i = i->next) ar_exp_factor_put(elem(i), &factors, &acc);
                } else {
                    ar_exp_factor_put(f, &factors, &acc);
                }
            }
            if (factors.count == 0)
                rb = R(ar_exp_newcnst(acc));
            else if (factors.count == 1) {
                exp* f = elem(factors.lhead);
                ar_list_free(factors.lhead);
                rb = R(ar_exp_copy(f, acc));
            } else
                rb = R(ar_remake_nop(e, T_MULN, acc, factors));
        } else {
            return e;
        }
        return R(ar_exp_normal7(R(ar_exp_normal6(rb))));
    }
    default:
        fail(__LINE__, "ar_exp_normal8");
    }
}

int ar_exp_divchk_priv(exp* n, exp* d)
{
    if (!n || !d) return 0;
    if (compare0(n, d) || d->tcode == T_CNST) return multiple(n->wcoef, d->wcoef);
    switch (n->tcode) {
    case T_CNST:
    case T_ID:
    case T_MOD:
    case T_MAX:
    case T_MIN:
        return 0;
    case T_ADDN: {
        int32_t g = ar_exp_gcd(n->wcoef, d->wcoef);
        if (g == 0) return 0;
        exp* d2 = R(ar_exp_copy(d, div32(d->wcoef, g)));
        for (ar_cell* c = n->lexplist; c; c = c->next)
            if (!ar_exp_divchk_priv(elem(c), d2)) return 0;
        return 1;
    }
    case T_MULN: {
        if (!multiple(n->wcoef, d->wcoef)) return 0;
        bool one;
        ar_cell* df = divisor_factors(d, &one);
        ar_cell* head = df;
        ar_cell* nf = n->lexplist;
        int result = 1;
        while (nf && df) {
            if (compare0(elem(nf), elem(df))) {
                if (!multiple(elem(nf)->wcoef, elem(df)->wcoef)) {
                    result = 0;
                    break;
                }
                nf = nf->next;
                df = df->next;
            } else {
                int32_t k = compare1(elem(nf), elem(df));
                if (k < 0)
                    nf = nf->next;
                else if (k > 0) {
                    result = 0;
                    break;
                } else
                    fail(__LINE__, "ar_exp_divchk_priv");
            }
        }
        if (result && df) result = 0;
        if (one) ar_list_free(head);
        return result;
    }
    case T_DIV: {
        int32_t g = ar_exp_gcd(n->wcoef, d->wcoef);
        if (g == 0) return 0;
        exp* d2 = R(ar_exp_copy(d, div32(d->wcoef, g)));
        return ar_exp_divchk_priv(n->lexp1, d2);
    }
    default:
        fail(__LINE__, "ar_exp_divchk_priv");
    }
}

exp* ar_exp_divcalc_priv(exp* n, exp* d)
{
    if (!n || !d) fail(__LINE__, "ar_exp_divcalc_priv");
    if (compare0(n, d)) {
        if (!multiple(n->wcoef, d->wcoef)) fail(__LINE__, "ar_exp_divcalc_priv");
        return R(ar_exp_newcnst(div32(n->wcoef, d->wcoef)));
    }
    if (d->tcode == T_CNST) {
        if (!multiple(n->wcoef, d->wcoef)) fail(__LINE__, "ar_exp_divcalc_priv");
        return R(ar_exp_copy(n, div32(n->wcoef, d->wcoef)));
    }
    switch (n->tcode) {
    case T_DIV: {
        int32_t g = ar_exp_gcd(n->wcoef, d->wcoef);
        exp* d2 = R(ar_exp_copy(d, div32(d->wcoef, g)));
        return newbin(T_DIV, div32(n->wcoef, g), ar_exp_divcalc_priv(n->lexp1, d2), n->lexp2);
    }
    case T_ADDN: {
        int32_t g = ar_exp_gcd(n->wcoef, d->wcoef);
        exp* d2 = R(ar_exp_copy(d, div32(d->wcoef, g)));
        ar_listdesc terms;
        for (ar_cell* c = n->lexplist; c; c = c->next) ar_list_append(terms, ar_exp_divcalc_priv(elem(c), d2));
        return R(ar_exp_newnary(T_ADDN, div32(n->wcoef, g), terms));
    }
    case T_MULN: {
        if (!multiple(n->wcoef, d->wcoef)) fail(__LINE__, "ar_exp_divcalc_priv");
        bool one;
        ar_cell* df = divisor_factors(d, &one);
        ar_cell* head = df;
        ar_listdesc kept;
        ar_cell* nf = n->lexplist;
        while (nf && df) {
            if (compare0(elem(nf), elem(df))) {
                if (!multiple(elem(nf)->wcoef, elem(df)->wcoef)) fail(__LINE__, "ar_exp_divcalc_priv");
                nf = nf->next;
                df = df->next;
            } else if (compare1(elem(nf), elem(df)) < 0) {
                ar_list_append(kept, elem(nf));
                nf = nf->next;
            } else {
                fail(__LINE__, "ar_exp_divcalc_priv");
            }
        }
        if (df) fail(__LINE__, "ar_exp_divcalc_priv");
        for (; nf; nf = nf->next) ar_list_append(kept, elem(nf));
        if (one) ar_list_free(head);
        return product_of(kept, div32(n->wcoef, d->wcoef));
    }
    default:
        fail(__LINE__, "ar_exp_divcalc_priv");
    }
}

exp* ar_exp_normal(exp* e)
{
    if (!e) return nullptr;
    ar_hold(e);
    gnormlist = ar_listdesc{};
    int saved = ar_overflow;
    ar_overflow = 0;
    int sign = 1;
    exp* x = R(ar_exp_normal1(e));
    x = R(ar_exp_normal2(x));
    x = R(ar_exp_normal3(x, &sign, 0));
    x = R(ar_exp_normal4(x, nullptr, nullptr));
    x = R(ar_exp_normal5(x, nullptr));
    x = R(ar_exp_normal6(x));
    x = R(ar_exp_normal7(x));
    x = R(ar_exp_normal8(x));
    bool overflowed = ar_overflow;
    ar_overflow = saved;
    if (overflowed) x = nullptr;
    ar_hold(x);
    ar_list_delall(gnormlist.lhead, TEXP);
    gnormlist = ar_listdesc{};
    ar_release(x);
    ar_release(e);
    return x;
}

void ar_exp_normal_owned(exp** slot)
{
    exp* old = *slot;
    exp* r = ar_exp_normal(old);
    ar_hold(r);
    ar_release(old);
    ar_exp_del0ref(old);
    *slot = r;
}

void ar_exp_normal_inplace(exp** slot)
{
    exp* old = *slot;
    exp* r = ar_exp_normal(old);
    ar_hold(r);
    ar_exp_del0ref(old);
    ar_release(r);
    *slot = r;
}

namespace {
exp* plus_minus(exp* e, int op)
{
    if (!e) return nullptr;
    ar_hold(e);
    exp* v = ar_exp_inverse(e);
    exp* b = ar_exp_newbin(op, 1, v, ar_exp_newcnst(1));
    exp* r = ar_exp_normal(b);
    ar_hold(r);
    ar_exp_del0ref(b);
    ar_release(r);
    ar_release(e);
    return r;
}
} // namespace

exp* ar_exp_plus1(exp* e) { return plus_minus(e, T_ADD); }

exp* ar_exp_minus1(exp* e) { return plus_minus(e, T_SUB); }

} // namespace ipa
