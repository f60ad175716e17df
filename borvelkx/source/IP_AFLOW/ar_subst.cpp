/*
 * Substitution of known scalar values into regions, assignments, region
 * sets and region-information records, and the composition of records in
 * sequence and at merges.
 *
 * A must (certain) part only shrinks under a substitution and a may part
 * only grows: a bound that cannot be expressed empties the certain range
 * of its dimension and opens the possible one.
 */
#include <cstdint>

#include "BackMain/logical_error.h"
#include "IP_AFLOW/ar_region.h"
#include "IP_AFLOW/ipa_extend.h"
#include "IP_AFLOW/ipa_ineqrgn.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_AFLOW/ipa_subst.h"

namespace ipa {

extern int gvarmarks;
extern int (*ar_var_marked)(void* var);

namespace {

/* The region made of the new lists, normalised, or r itself (the new lists
 * freed) when nothing in them changed. */
rgn* remade(rgn* r, ar_listdesc& small, ar_listdesc& large, bool changed)
{
    if (!changed) {
        ar_list_free(small.lhead);
        ar_list_free(large.lhead);
        return r;
    }
    rgn* made = ar_rgn_new(0, small, large.lhead);
    ar_hold(made);
    rgn* normal = ar_rgn_norm(made);
    ar_hold(normal);
    ar_release(made);
    ar_rgn_del0ref(made);
    ar_release(normal);
    return normal;
}

/* The expression made of the new region list, compacted, or e itself (the
 * list freed) when no region in it changed. */
rgnexp* remade_exp(rgnexp* e, ar_listdesc& regions, bool changed)
{
    if (!changed) {
        ar_list_free(regions.lhead);
        return e;
    }
    rgnexp* made = ar_rgnexp_new(ar_list_flags(regions.lhead), regions);
    ar_hold(made);
    rgnexp* result = ar_rgnexp_compact(made);
    ar_hold(result);
    ar_release(made);
    ar_rgnexp_del0ref(made);
    ar_release(result);
    return result;
}

[[noreturn]] void fail(const char* file, int line, const char* text) { LogicalError(file, line, 1, text, nullptr); }

int marked(void* var)
{
    const IPA_Object_Info* info = IPA_Object_Info_Of(var);
    return info && info->wchanging;
}

void set_marks(reflist* a, reflist* v, uint8_t to)
{
    for (reflist* l : {a, v})
        for (ar_cell* c = l ? l->lhead : nullptr; c; c = c->next) {
            void* var = l == a ? static_cast<asgn*>(c->elem)->lvvar : c->elem;
            if (IPA_Object_Info* info = IPA_Object_Info_Of(var)) info->wchanging = to;
        }
}

bool no_entries(const reflist* l) { return !l || l->wcount == 0; }

bool certainly_empty(const rgnset* s) { return !s || ((s->wflags & RLU_EMPTY) && (s->wflags & RLU_EXACT)); }

/* a range substituted in the direction d (its lower bound in -d) */
rlu* rlu_subst(rlu* r, reflist* a, reflist* v, int d, bool must, bool* changed)
{
    if (r->llower && r->llower == r->lupper) d = 1;
    exp* lo = r->llower ? ar_exp_subst(r->llower, a, v, -d) : nullptr;
    exp* hi = r->lupper ? ar_exp_subst(r->lupper, a, v, d) : nullptr;
    if (lo == r->llower && hi == r->lupper) return r;
    *changed = true;
    /* a certain range whose bound cannot be expressed holds nothing surely */
    if (must && ((r->llower && !lo) || (r->lupper && !hi))) {
        ar_exp_del0ref(lo);
        ar_exp_del0ref(hi);
        return gemptyrlu;
    }
    return ar_rlu_new(0, lo, hi);
}

/* Every range substituted in the direction d; d = -1 is the certain part,
 * which shrinks. True when a range changed. */
bool ar_rlulist_subst(ar_cell* ranges, reflist* a, reflist* v, int d, ar_listdesc& out)
{
    bool changed = false;
    for (ar_cell* c = ranges; c; c = c->next)
        ar_list_append(out, rlu_subst(static_cast<rlu*>(c->elem), a, v, d, d == -1, &changed));
    return changed;
}

rgn* ar_rgn_subst(rgn* r, reflist* a, reflist* v)
{
    if (gvarmarks && !ar_rgn_will_change(r)) return r;
    ar_listdesc small, large;
    bool changed = ar_rlulist_subst(r->lsmall, a, v, -1, small);
    changed |= ar_rlulist_subst(r->llarge, a, v, 1, large);
    return remade(r, small, large, changed);
}

} // namespace

void ar_mark_changing(reflist* a, reflist* v)
{
    set_marks(a, v, 1);
    ar_var_marked = marked;
    gvarmarks = 1;
}

void ar_unmark_changing(reflist* a, reflist* v)
{
    set_marks(a, v, 0);
    gvarmarks = 0;
}

int ar_exp_will_change(exp* e)
{
    if (!e) return 0;
    switch (ar_tclass(e->tcode)) {
    case C_CONST: return 0;
    case C_IDENT: return marked(e->lvdictp);
    case C_BINARY: return ar_exp_will_change(e->lexp1) || ar_exp_will_change(e->lexp2);
    case C_NARY:
        for (ar_cell* c = e->lexplist; c; c = c->next)
            if (ar_exp_will_change(static_cast<exp*>(c->elem))) return 1;
        return 0;
    default: fail("IP_AFLOW/ar_subst", __LINE__, "ar_exp_will_change");
    }
}

int ar_rgn_will_change(rgn* r)
{
    for (ar_cell* list : {r->lsmall, r->llarge})
        for (ar_cell* c = list; c; c = c->next) {
            rlu* x = static_cast<rlu*>(c->elem);
            if (ar_exp_will_change(x->llower) || ar_exp_will_change(x->lupper)) return 1;
        }
    return 0;
}

int ar_rgnexp_will_change(rgnexp* e)
{
    if (e->wflags & RGNEXP_INEQ) return IPA_Rgnexp_Names_Changing(e);
    for (ar_cell* c = e->lrgnlist; c; c = c->next)
        if (ar_rgn_will_change(static_cast<rgn*>(c->elem))) return 1;
    return 0;
}

rgnexp* ar_rgnexp_subst(rgnexp* e, reflist* a, reflist* v)
{
    if ((e->wflags & RLU_EMPTY) || (no_entries(a) && no_entries(v))) return e;
    return ar_rgnexp_subst_ineq(e, a, v);
}

rgnexp* ar_rgnexp_subst_exact(rgnexp* e, reflist* a, reflist* v)
{
    ar_mark_changing(a, v);
    rgnexp* result = e;
    if (ar_rgnexp_will_change(e)) {
        ar_listdesc regions;
        bool changed = false;
        for (ar_cell* c = e->lrgnlist; c; c = c->next) {
            rgn* r = static_cast<rgn*>(c->elem);
            rgn* s = ar_rgn_subst(r, a, v);
            changed |= s != r;
            ar_list_append(regions, s);
        }
        result = remade_exp(e, regions, changed);
    }
    ar_unmark_changing(a, v);
    return result;
}

asgn* ar_asgn_subst(asgn* x, reflist* a, reflist* v)
{
    exp* lo0 = x->wkind == 0 ? x->lvalue : x->llower;
    exp* hi0 = x->wkind == 0 ? x->lvalue : x->lupper;
    exp* lo = lo0 ? ar_exp_subst(lo0, a, v, -1) : nullptr;
    exp* hi = hi0 ? ar_exp_subst(hi0, a, v, 1) : nullptr;
    if (!lo || !hi) {
        ar_exp_del0ref(lo);
        ar_exp_del0ref(hi);
        return nullptr;
    }
    if (lo == hi || compare1(lo, hi) == 0) {
        if (lo != hi) ar_exp_del0ref(hi);
        return ar_remake_asgn(x, 0, x->lvvar, lo, nullptr, nullptr);
    }
    return ar_remake_asgn(x, 1, x->lvvar, nullptr, lo, hi);
}

rgnset* ar_substs(rgnset* s, reflist* a, reflist* v)
{
    if (!ar_rgnwidlist_sorted(s)) fail("IP_AFLOW/ar_rset", __LINE__, "ar_substs");
    if (no_entries(a) && no_entries(v)) return s;
    ar_listdesc out;
    for (ar_cell* c = s->lrgnwidlist; c; c = c->next) {
        rgnwid* w = static_cast<rgnwid*>(c->elem);
        IPA_Object_Info* info = IPA_Object_Info_Of(w->lvarray);
        gdimrlulist = info && info->ldimrlus ? info->ldimrlus : gunkrlulist;
        rgnexp* e = ar_rgnexp_subst(w->lrgnexp, a, v);
        gdimrlulist = gunkrlulist;
        if ((e->wflags & RLU_EMPTY) && (e->wflags & RLU_EXACT)) {
            ar_rgnexp_del0ref(e);
            continue;
        }
        ar_list_append(out, ar_remake_rgnwid(w, e->wflags, w->lvarray, e));
    }
    return ar_remake_rgnset(s, ar_list_flags(out.lhead), out);
}

reflist* ar_asgn_substs(reflist* l, reflist* a, reflist* v)
{
    if (no_entries(a) && no_entries(v)) return l;
    ar_listdesc out;
    for (ar_cell* c = l ? l->lhead : nullptr; c; c = c->next)
        if (asgn* x = ar_asgn_subst(static_cast<asgn*>(c->elem), a, v)) ar_list_append(out, x);
    return ar_remake_reflist(l, TASGN, out);
}

int ar_rgninf_isempty(rgninf* r)
{
    for (rgnset* s : {r->lrkill, r->lrmod, r->lruse, r->lreuse})
        if (!certainly_empty(s)) return 0;
    return no_entries(r->lvval) && no_entries(r->lvmod) && no_entries(r->lsubst);
}

namespace {
rgninf* new_record()
{
    rgninf blank{};
    rgninf* r = ar_rgninf_copy(&blank);
    return r;
}
void take(rgnset** field, rgnset* s)
{
    ar_hold(s);
    *field = s;
}
/* a set made only to be used once more */
void drop(rgnset* s)
{
    ar_rgnset_del0ref(s);
}
} // namespace

rgninf* ar_rgninf_substs(rgninf* r, reflist* a, reflist* v)
{
    rgninf* n = new_record();
    take(&n->lrkill, ar_substs(r->lrkill, a, v));
    take(&n->lrmod, ar_substs(r->lrmod, a, v));
    take(&n->lruse, ar_substs(r->lruse, a, v));
    take(&n->lreuse, ar_substs(r->lreuse, a, v));
    return n;
}

rgninf* ar_rgninf_seq(rgninf* later, rgninf* earlier)
{
    if (ar_rgninf_isempty(earlier)) return ar_rgninf_copy(later);
    rgninf* a = ar_rgninf_substs(later, earlier->lvval, earlier->lvmod);
    rgninf* n = new_record();
    take(&n->lrkill, ar_adds(a->lrkill, earlier->lrkill));
    take(&n->lrmod, ar_adds(a->lrmod, earlier->lrmod));
    take(&n->lruse, ar_adds(a->lruse, earlier->lruse));
    rgnset* exposed = ar_diffs(a->lreuse, earlier->lrkill);
    ar_hold(exposed);
    take(&n->lreuse, ar_adds(exposed, earlier->lreuse));
    ar_release(exposed);
    drop(exposed);
    ar_rgninf_del(a);
    return n;
}

rgninf* ar_rgninf_join(rgninf* a, rgninf* b)
{
    rgninf* n = new_record();
    take(&n->lrkill, ar_mults(a->lrkill, b->lrkill));
    take(&n->lrmod, ar_adds(a->lrmod, b->lrmod));
    take(&n->lruse, ar_adds(a->lruse, b->lruse));
    take(&n->lreuse, ar_adds(a->lreuse, b->lreuse));
    return n;
}

void ar_split(rgnset* s1, rgnset* s2, rgnset** out1, rgnset** out2)
{
    if (!ar_rgnwidlist_sorted(s1) || !ar_rgnwidlist_sorted(s2)) fail("IP_AFLOW/IPA_rgninf", __LINE__, "ar_split");
    ar_listdesc not_in, in;
    ar_cell* q = s2->lrgnwidlist;
    for (ar_cell* p = s1->lrgnwidlist; p; p = p->next) {
        rgnwid* w = static_cast<rgnwid*>(p->elem);
        const intptr_t x = reinterpret_cast<intptr_t>(w->lvarray);
        while (q && reinterpret_cast<intptr_t>(static_cast<rgnwid*>(q->elem)->lvarray) < x) q = q->next;
        const bool common = q && static_cast<rgnwid*>(q->elem)->lvarray == w->lvarray;
        ar_list_append(common ? in : not_in, w);
    }
    *out1 = ar_remake_rgnset(s1, ar_list_flags(not_in.lhead), not_in);
    *out2 = ar_remake_rgnset(s1, ar_list_flags(in.lhead), in);
}

namespace {
intptr_t key(ar_cell* c) { return reinterpret_cast<intptr_t>(static_cast<asgn*>(c->elem)->lvvar); }
bool names(reflist* v, void* var) { return v && ar_list_member(var, v->lhead); }
} // namespace

void ar_asgnlist_put(reflist** place, asgn* x)
{
    reflist* old = *place;
    const intptr_t k = reinterpret_cast<intptr_t>(x->lvvar);
    ar_listdesc out;
    bool put = false;
    for (ar_cell* c = old ? old->lhead : nullptr; c; c = c->next) {
        if (!put && key(c) >= k) {
            ar_list_append(out, x);
            put = true;
            if (key(c) == k) continue;
        }
        ar_list_append(out, c->elem);
    }
    if (!put) ar_list_append(out, x);
    reflist* n = ar_remake_reflist(old, TASGN, out);
    ar_hold(n);
    *place = n;
    ar_release(old);
    ar_reflist_del0ref(old);
}

reflist* ar_asgnlist_merge(reflist* a, reflist* v, reflist* b)
{
    ar_listdesc out;
    ar_cell* p = a ? a->lhead : nullptr;
    ar_cell* q = b ? b->lhead : nullptr;
    while (p || q) {
        if (p && (!q || key(p) < key(q))) {
            ar_list_append(out, p->elem);
            p = p->next;
        } else if (q && (!p || key(q) < key(p))) {
            if (!names(v, static_cast<asgn*>(q->elem)->lvvar)) ar_list_append(out, q->elem);
            q = q->next;
        } else {
            ar_list_append(out, p->elem);
            p = p->next;
            q = q->next;
        }
    }
    const int16_t na = a ? a->wcount : 0;
    if (out.count != na && b && out.count == b->wcount && ar_list_equ(b->lhead, out.lhead)) {
        ar_list_free(out.lhead);
        return b;
    }
    return ar_remake_reflist(a, TASGN, out);
}

asgn* ar_asgn_hull(asgn* x, asgn* y)
{
    auto range_of = [](asgn* z) {
        exp* lo = z->wkind == 0 ? z->lvalue : z->llower;
        exp* hi = z->wkind == 0 ? z->lvalue : z->lupper;
        return ar_rlu_new(static_cast<uint16_t>(lo && lo == hi ? 0x5C : 0x1C), lo, hi);
    };
    rlu* a = range_of(x);
    rlu* b = range_of(y);
    ar_hold(a);
    ar_hold(b);
    int code = 0;
    rlu* h = ar_add_large(a, b, &code, 1);
    ar_hold(h);
    asgn* result = nullptr;
    if (h && h != gunkrlu && (h->llower || h->lupper)) {
        exp* lo = h->llower;
        exp* hi = h->lupper;
        if (lo && hi && (lo == hi || compare1(lo, hi) == 0))
            result = ar_remake_asgn(x, 0, x->lvvar, lo, nullptr, nullptr);
        else
            result = ar_remake_asgn(x, 1, x->lvvar, nullptr, lo, hi);
    }
    /* the result holds its bounds before the ranges go */
    ar_hold(result);
    for (rlu* r : {h, a, b}) {
        ar_release(r);
        if (r != gunkrlu) ar_rlu_del0ref(r);
    }
    ar_release(result);
    return result;
}

reflist* ar_asgnlist_join(reflist* a, reflist* b)
{
    ar_listdesc out;
    ar_cell* p = a ? a->lhead : nullptr;
    ar_cell* q = b ? b->lhead : nullptr;
    while (p && q) {
        if (key(p) < key(q))
            p = p->next;
        else if (key(q) < key(p))
            q = q->next;
        else {
            if (asgn* h = ar_asgn_hull(static_cast<asgn*>(p->elem), static_cast<asgn*>(q->elem)))
                ar_list_append(out, h);
            p = p->next;
            q = q->next;
        }
    }
    return ar_remake_reflist(a, TASGN, out);
}

rgninf* ar_rgninf_live_before(rgninf* after, rgninf* block)
{
    if (ar_rgninf_isempty(block)) return ar_rgninf_copy(after);
    rgninf* n = new_record();
    rgnset* s = ar_substs(after->lrlive ? after->lrlive : gemptyrgnset, block->lvval, block->lvmod);
    ar_hold(s);
    rgnset* d = ar_diffs(s, block->lrkill);
    ar_hold(d);
    take(&n->lrlive, ar_adds(d, block->lreuse));
    ar_release(d);
    drop(d);
    ar_release(s);
    drop(s);
    return n;
}

void ar_rgninf_live_join(rgninf* a, rgninf* b)
{
    if (!a->lrlive) {
        take(&a->lrlive, b->lrlive);
        return;
    }
    ar_adds_to(&a->lrlive, b->lrlive ? b->lrlive : gemptyrgnset);
}

namespace {
/* a range widened under the lists: lower bound to its least, upper to its
 * greatest value */
rlu* rlu_widen(rlu* r, reflist* a, reflist* v, bool must, bool* changed)
{
    exp* lo = r->llower ? ar_exp_subst(r->llower, a, v, -1) : nullptr;
    exp* hi = r->lupper ? ar_exp_subst(r->lupper, a, v, 1) : nullptr;
    if (lo == r->llower && hi == r->lupper) return r;
    *changed = true;
    if (must && ((r->llower && !lo) || (r->lupper && !hi))) {
        ar_exp_del0ref(lo);
        ar_exp_del0ref(hi);
        return gemptyrlu;
    }
    return ar_rlu_new(0, lo, hi);
}

bool constant_at_most_one(exp* a, exp* b)
{
    if (!a || !b) return false;
    exp* d = ar_exp_normal(ar_exp_newbin(T_SUB, 1, a, b));
    const bool ok = d && d->tcode == T_CNST && d->wcoef <= 1;
    ar_exp_del0ref(d);
    return ok;
}
} // namespace

int ar_extend_must_ok(ar_cell* must, reflist* body_values, reflist* v)
{
    rlu* varying = nullptr;
    for (ar_cell* c = must; c; c = c->next) {
        rlu* r = static_cast<rlu*>(c->elem);
        if (ar_invchk(r->llower, v) && ar_invchk(r->lupper, v)) continue;
        if (varying) return 0;
        varying = r;
    }
    if (!varying) return 1;
    exp* lo = varying->llower;
    exp* hi = varying->lupper;
    if (!lo || !hi) return 0;
    /* the next iteration's range starts at most one past this one's end,
     * and the other way round */
    exp* lo2 = ar_exp_subst(lo, body_values, v, 1);
    ar_hold(lo2);
    exp* hi2 = ar_exp_subst(hi, body_values, v, -1);
    ar_hold(hi2);
    const bool ok = constant_at_most_one(lo2, hi) && constant_at_most_one(lo, hi2);
    for (exp* e : {lo2, hi2}) {
        ar_release(e);
        ar_exp_del0ref(e);
    }
    return ok;
}

rgn* ar_extend_rgn(rgn* r, IPA_Info* info, reflist* body_values, reflist* v)
{
    if (r->wflags & RLU_EMPTY) return r;
    /* a stretch that is not contiguous is certain in the first iteration
     * only, and only when the loop surely runs */
    reflist* must_list = ar_extend_must_ok(r->lsmall, body_values, v) ? info->lextmust
                         : (info->wloopflag & 0x80)                   ? nullptr
                                                                      : info->lmaininit;
    bool changed = false;
    ar_listdesc small, large;
    for (ar_cell* c = r->lsmall; c; c = c->next) {
        rlu* x = static_cast<rlu*>(c->elem);
        ar_list_append(small, must_list ? rlu_widen(x, must_list, v, true, &changed) : gemptyrlu);
        changed |= !must_list;
    }
    for (ar_cell* c = r->llarge; c; c = c->next)
        ar_list_append(large, rlu_widen(static_cast<rlu*>(c->elem), info->lextmay ? info->lextmay : gemptyasgnlist, v,
                                        false, &changed));
    return remade(r, small, large, changed);
}

namespace {
rgnexp* extend_list(rgnexp* e, IPA_Info* info, reflist* body_values, reflist* v);
}

rgnexp* ar_extend_rgnexp(rgnexp* e, IPA_Info* info, reflist* body_values, reflist* v)
{
    return ar_rgnexp_extend_ineq(e, info, v, [=] { return extend_list(e, info, body_values, v); });
}

namespace {
rgnexp* extend_list(rgnexp* e, IPA_Info* info, reflist* body_values, reflist* v)
{
    ar_mark_changing(nullptr, v);
    ar_listdesc regions;
    bool changed = false;
    for (ar_cell* c = e->lrgnlist; c; c = c->next) {
        rgn* r = static_cast<rgn*>(c->elem);
        rgn* x = ar_extend_rgn(r, info, body_values, v);
        changed |= x != r;
        ar_list_append(regions, x);
    }
    rgnexp* result = remade_exp(e, regions, changed);
    ar_unmark_changing(nullptr, v);
    return result;
}
} // namespace

void ar_substs_to(rgnset** slot, reflist* a, reflist* v)
{
    rgnset* old = *slot;
    rgnset* next = ar_substs(old, a, v);
    ar_hold(next);
    *slot = next;
    ar_release(old);
    ar_rgnset_del0ref(old);
}

void ar_asgn_substs_to(reflist** slot, reflist* a, reflist* v)
{
    reflist* old = *slot;
    reflist* next = ar_asgn_substs(old, a, v);
    ar_hold(next);
    *slot = next;
    ar_release(old);
    ar_reflist_del0ref(old);
}

void ar_asgn_subst_to(asgn** slot, reflist* a, reflist* v)
{
    asgn* old = *slot;
    asgn* next = ar_asgn_subst(old, a, v);
    ar_hold(next);
    *slot = next;
    ar_release(old);
    ar_asgn_del0ref(old);
}

void ar_asgnlist_join_to(reflist** slot, reflist* b)
{
    reflist* old = *slot;
    reflist* next = ar_asgnlist_join(old, b);
    ar_hold(next);
    *slot = next;
    ar_release(old);
    ar_reflist_del0ref(old);
}

} // namespace ipa
