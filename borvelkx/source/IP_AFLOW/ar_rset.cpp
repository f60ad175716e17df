/*
 * Region sets: the per-array regions of a piece of code, one per array in
 * ascending order of the array record, and their union, intersection and
 * difference array by array.
 *
 * A result shares every member an operation leaves unchanged, and is the
 * first input itself (or the shared empty set) when it holds the same
 * members, so callers hold a result before they let go of the inputs.
 */
#include <cstdint>
#include <cstdio>

#include "BackMain/logical_error.h"
#include "IP_AFLOW/ar_region.h"
#include "IP_AFLOW/ipa_ineqrgn.h"
#include "IP_AFLOW/ipa_object_info.h"

namespace ipa {

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_AFLOW/ar_rset", line, 1, text, nullptr); }

/* Array records are host addresses: they are ordered by their whole signed
 * width, so that two records never compare equal by a truncated part. */
int order(const rgnwid* a, const rgnwid* b)
{
    const intptr_t x = reinterpret_cast<intptr_t>(a->lvarray), y = reinterpret_cast<intptr_t>(b->lvarray);
    return x < y ? -1 : x > y ? 1 : 0;
}

rgnwid* member(ar_cell* c) { return static_cast<rgnwid*>(c->elem); }

bool certainly_empty(const rgnexp* e) { return (e->wflags & RLU_EMPTY) && (e->wflags & RLU_EXACT); }

/* The declared bounds of the array are the clipping bounds of the region
 * operation run on it; an array without them is clipped by nothing. */
template <typename F>
rgnexp* on_array(void* array, F f)
{
    IPA_Object_Info* info = IPA_Object_Info_Of(array);
    gdimrlulist = info && info->ldimrlus ? info->ldimrlus : gunkrlulist;
    rgnexp* r = f();
    gdimrlulist = gunkrlulist;
    return r;
}

/* The member for the array with region expression e, the given member when
 * it already says that; nothing for a certainly empty region. */
void put(ar_listdesc& out, rgnwid* like, rgnexp* e)
{
    if (certainly_empty(e)) {
        ar_rgnexp_del0ref(e);
        return;
    }
    ar_list_append(out, ar_remake_rgnwid(like, e->wflags, like->lvarray, e));
}

rgnset* result(rgnset* first, ar_listdesc& out) { return ar_remake_rgnset(first, ar_list_flags(out.lhead), out); }

void check_order(rgnset* s, const char* operation)
{
    if (!ar_rgnwidlist_sorted(s)) fail(__LINE__, operation);
}

} // namespace

int ar_rgnwidlist_sorted(rgnset* s)
{
    for (ar_cell* c = s->lrgnwidlist; c && c->next; c = c->next)
        if (order(member(c), member(c->next)) >= 0) return 0;
    return 1;
}

void ar_rgnwid_dimchk(rgnwid* irgnwid1, rgnwid* irgnwid2)
{
    rgnexp* a = irgnwid1->lrgnexp;
    rgnexp* b = irgnwid2->lrgnexp;
    if (!a || !b || (a->wflags & 0x400) || (b->wflags & 0x400) || !a->lrgnlist || !b->lrgnlist) return;
    const rgn* x = static_cast<rgn*>(a->lrgnlist->elem);
    const rgn* y = static_cast<rgn*>(b->lrgnlist->elem);
    if (!x || !y || x->wdims == y->wdims) return;
    std::fputs("Different Dimensions:\n", ar_out);
    std::fputs("irgnwid1: ", ar_out);
    ar_rgnwid_print(irgnwid1);
    std::fputs("irgnwid2: ", ar_out);
    ar_rgnwid_print(irgnwid2);
    std::fflush(ar_out);
    fail(__LINE__, "Different Dimensions");
}

namespace {
/* One walk over both ordered lists: an array in one set only is kept when
 * the operation keeps that side's own members, and an array in both gets
 * the combination of its two region expressions. */
template <class Combine>
rgnset* walk_sets(rgnset* set1, rgnset* set2, const char* operation, bool keep_first, bool keep_second,
                  Combine combine)
{
    check_order(set1, operation);
    check_order(set2, operation);
    ar_listdesc out;
    ar_cell* p = set1->lrgnwidlist;
    ar_cell* q = set2->lrgnwidlist;
    while (p && q) {
        const int o = order(member(p), member(q));
        if (o < 0) {
            if (keep_first)
                ar_list_append(out, member(p));
            p = p->next;
        } else if (o > 0) {
            if (keep_second)
                ar_list_append(out, member(q));
            q = q->next;
        } else {
            rgnwid* a = member(p);
            rgnwid* b = member(q);
            ar_rgnwid_dimchk(a, b);
            put(out, a, on_array(a->lvarray, [a, b, &combine] { return combine(a->lrgnexp, b->lrgnexp); }));
            p = p->next;
            q = q->next;
        }
    }
    for (; keep_first && p; p = p->next) ar_list_append(out, member(p));
    for (; keep_second && q; q = q->next) ar_list_append(out, member(q));
    return result(set1, out);
}
} // namespace

/* A member in the inequality form has no region list: the operations that
 * also know that form combine the members, else it would count as
 * empty. */
rgnset* ar_adds(rgnset* set1, rgnset* set2)
{
    return walk_sets(set1, set2, "ar_adds", true, true, ar_rgnexp_add_ineq);
}

rgnset* ar_mults(rgnset* set1, rgnset* set2)
{
    return walk_sets(set1, set2, "ar_mults", false, false, ar_rgnexp_mult_ineq);
}

rgnset* ar_diffs(rgnset* set1, rgnset* set2)
{
    return walk_sets(set1, set2, "ar_diffs", true, false, ar_rgnexp_sub_ineq);
}

namespace {
/* the slot's set becomes the new one: held before the old one goes */
void replace(rgnset** slot, rgnset* next)
{
    rgnset* old = *slot;
    ar_hold(next);
    *slot = next;
    ar_release(old);
    ar_rgnset_del0ref(old);
}
} // namespace

void ar_adds_to(rgnset** slot, rgnset* set) { replace(slot, ar_adds(*slot, set)); }

void ar_diffs_to(rgnset** slot, rgnset* set) { replace(slot, ar_diffs(*slot, set)); }

} // namespace ipa
