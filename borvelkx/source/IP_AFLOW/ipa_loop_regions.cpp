/*
 * The region queries of a loop (see ipa_loop_regions.h).
 */
#include "IP_AFLOW/ipa_loop_regions.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"

using namespace ipa;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_AFLOW/IPA_loop", line, 1, text, nullptr); }

IPA_Info* loop_infos;

void same_array(const rgnwid* a, const rgnwid* b)
{
    if (!a || !b)
        fail(__LINE__, "領域がNULL");
    if (a->lvarray != b->lvarray)
        fail(__LINE__, "異なる配列の領域");
}

} // namespace

void IPA_Set_Loop_Info_Chain(IPA_Info* first) { loop_infos = first; }

IPA_Info* IPA_Loop_Info_Of_Loop(const Loop* loop)
{
    for (IPA_Info* i = loop_infos; i; i = i->lnext)
        if (i->lloop == loop)
            return i;
    fail(__LINE__, "ループの領域情報がない");
}

rgnwid* IPA_Region_Of_Object(rgnset* set, const Object* object)
{
    if (!set)
        fail(__LINE__, "領域集合がNULL");
    const void* key = object ? static_cast<const void*>(object->Symbol) : nullptr;
    for (ar_cell* c = set->lrgnwidlist; key && c; c = c->next) {
        rgnwid* w = static_cast<rgnwid*>(c->elem);
        if (w && w->lvarray == key)
            return w;
    }
    return nullptr;
}

rgnwid* IPA_Region_For_Loop(rgnwid* region, const Loop*) { return region; }

bool IPA_Region_Is_Empty(const rgnwid* region)
{
    if (!region)
        fail(__LINE__, "領域がNULL");
    return !region->lrgnexp || !region->lrgnexp->lrgnlist;
}

rgnwid* IPA_Region_Intersection(rgnwid* a, rgnwid* b)
{
    same_array(a, b);
    if (IPA_Region_Is_Empty(a))
        return a;
    if (IPA_Region_Is_Empty(b))
        return b;
    return ar_rgnwid_new(a->wflags, a->lvarray, ar_rgnexp_mult(a->lrgnexp, b->lrgnexp));
}

int IPA_Compare_Regions(rgnwid* a, int mode_a, rgnwid* b, int mode_b)
{
    same_array(a, b);
    if (!a->lrgnexp || !b->lrgnexp)
        return CMP_UNCOMPARABLE;
    return ar_rgnexp_comp(a->lrgnexp, mode_a, b->lrgnexp, mode_b);
}

/* The region objects are shared and never changed, so the copy is a new
 * record over the same region expression, drawn from the region pool. */
rgnwid* IPA_Copy_Region(rgnwid* region, MemSection*)
{
    if (!region)
        fail(__LINE__, "領域がNULL");
    return ar_rgnwid_new(region->wflags, region->lvarray, region->lrgnexp);
}
