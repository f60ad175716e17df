/*
 * Inversion of canonical expressions back into two-operand chains,
 * renormalisation, and substitution of variables by their known values or
 * bounds from an assignment list.  A substitution that cannot be exact
 * answers no expression, which callers read as undetermined.
 */
#include "BackMain/logical_error.h"
#include "IP_AFLOW/ar_region.h"

namespace ipa {

namespace {

// Substitution runs in two stages: ar_exp_subst1 walks the canonical tree and puts values or
// bounds in place of variables, then ar_exp_renormal turns the outcome into two-operand chains and
// normalises those. The lists and the success flag reach the recursion through shared variables,
// so ar_exp_subst must set them before the walk and two substitutions cannot be interleaved. A
// failure clears gsubstok while the walk goes on, and the partial tree is then dropped.
reflist* gsubstasgn;
reflist* gsubstvars;
int gsubstok;

exp* elem(ar_cell* c) { return static_cast<exp*>(c->elem); }

} // namespace

/* set by the region-information substitution: membership in the modified
 * set is then read from the variables' marks */
int gvarmarks;
int (*ar_var_marked)(void* var);

// An n-ary node becomes a left-leaning chain with its coefficient on the last link only, so
// 3*(a+b+c) turns into 3*((a+b)+c) with 1 on the inner link.
exp* ar_exp_inverse(exp* e)
{
    if (!e) return nullptr;
    switch (ar_tclass(e->tcode)) {
    case C_CONST:
    case C_IDENT:
        return e;
    case C_BINARY:
        return ar_remake_binop(e, e->tcode, e->wcoef, ar_exp_inverse(e->lexp1), ar_exp_inverse(e->lexp2));
    case C_NARY: {
        if (!e->lexplist) return e;
        exp* first = ar_exp_inverse(elem(e->lexplist));
        // A single operand needs no operator, so the two coefficients merge: 2 over 3*x gives 6*x.
        if (!e->lexplist->next) return ar_exp_copy(first, ar_mul32(e->wcoef, first->wcoef));
        int op = e->tcode == T_ADDN ? T_ADD : e->tcode == T_MULN ? T_MUL : e->tcode == T_MAXN ? T_MAX : T_MIN;
        exp* acc = first;
        for (ar_cell* c = e->lexplist->next; c; c = c->next)
            acc = ar_exp_newbin(op, c->next ? 1 : e->wcoef, acc, ar_exp_inverse(elem(c)));
        return acc;
    }
    default:
        LogicalError("IP_AFLOW/ar_exp_inv", __LINE__, 1, "ar_exp_inverse", nullptr);
    }
}

exp* ar_exp_renormal(exp* e)
{
    if (!e || ar_tclass(e->tcode) == C_CONST || ar_tclass(e->tcode) == C_IDENT) return e;
    exp* v = ar_exp_inverse(e);
    exp* r = ar_exp_normal(v);
    // The chain v can share leaves with e and r, so both are held while v is discarded.
    ar_hold(e);
    ar_hold(r);
    ar_exp_del0ref(v);
    ar_release(r);
    ar_release(e);
    return r;
}

// Direction 1 asks for an upper bound, -1 for a lower bound and 0 for an exact value.
exp* ar_exp_subst(exp* e, reflist* asgns, reflist* vars, int direction)
{
    if (!e) return nullptr;
    ar_hold(e);
    gsubstasgn = asgns;
    gsubstvars = vars;
    gsubstok = 1;
    exp* r = ar_exp_subst1(e, direction);
    exp* result = gsubstok ? ar_exp_renormal(r) : nullptr;
    ar_hold(result);
    ar_hold(r);
    ar_release(r);
    if (r != e) ar_exp_del0ref(r);
    ar_release(result);
    ar_release(e);
    return result;
}

namespace {
[[noreturn]] void subst_fail(int line) { LogicalError("IP_AFLOW/ar_exp_subst", line, 1, "ar_exp_subst1", nullptr); }

bool modified(void* var)
{
    if (gvarmarks && ar_var_marked) return ar_var_marked(var);
    return gsubstvars && ar_list_member(var, gsubstvars->lhead);
}
} // namespace

exp* ar_exp_subst1(exp* e, int direction)
{
    ar_hold(e);
    int32_t c = e->wcoef;
    // A negative coefficient swaps the bounds: for -2*x with x in 3..7, direction 1 becomes -1 and
    // picks 3, giving -6.
    int d = c < 0 ? -direction : direction;
    exp* result = nullptr;
    switch (e->tcode) {
    case T_CNST:
        result = e;
        break;
    case T_ID: {
        auto* a = static_cast<asgn*>(gsubstasgn ? ar_list_findkey(e->lvdictp, gsubstasgn->lhead) : nullptr);
        if (!a) {
            // A variable without an assignment may stay as it is only if it is not modified.
            if (modified(e->lvdictp))
                gsubstok = 0;
            else
                result = e;
            break;
        }
        exp* repl = nullptr;
        if (a->wkind == 0) {
            repl = a->lvalue;
        } else {
            if (d == -1)
                repl = a->llower;
            else if (d == 1)
                repl = a->lupper;
            else if (d != 0)
                subst_fail(__LINE__);
        }
        if (!repl) {
            gsubstok = 0;
            break;
        }
        result = ar_exp_copy(repl, ar_mul32(repl->wcoef, c));
        break;
    }
    case T_ADDN:
    case T_MULN: {
        // The signs of the other factors are not known, so operands of a product need exact
        // values.
        int sub = e->tcode == T_ADDN ? d : 0;
        ar_listdesc list;
        for (ar_cell* x = e->lexplist; x; x = x->next) ar_list_append(list, ar_exp_subst1(elem(x), sub));
        result = ar_remake_nop(e, e->tcode, c, list);
        break;
    }
    case T_DIV: {
        exp* divisor = e->lexp2;
        int dd = 0;
        // Dividing by a negative constant reverses the order, and a divisor that is not constant
        // calls for an exact dividend.
        if (divisor->tcode == T_CNST) dd = divisor->wcoef >= 0 ? d : -d;
        exp* l = ar_exp_subst1(e->lexp1, dd);
        exp* r = ar_exp_subst1(divisor, 0);
        result = ar_remake_binop(e, e->tcode, c, l, r);
        break;
    }
    case T_MOD:
        // A remainder does not grow steadily with its operands, so bounds are no use here.
        result = ar_remake_binop(e, e->tcode, c, ar_exp_subst1(e->lexp1, 0), ar_exp_subst1(e->lexp2, 0));
        break;
    case T_MAX:
    case T_MIN:
        result = ar_remake_binop(e, e->tcode, c, ar_exp_subst1(e->lexp1, d), ar_exp_subst1(e->lexp2, d));
        break;
    default:
        subst_fail(__LINE__);
    }
    if (!result) gsubstok = 0;
    ar_release(e);
    return result;
}

} // namespace ipa
