/*
 * The scope's view of the function-wide alias lists.  Once a scope's
 * references are in their RefBlocks, the lists of what any access, any
 * global access and any access through a pointer may touch are cut to the
 * Objects that the scope references, so the alias walks of the scope's
 * optimizers pass over those only; the function's lists are kept aside and
 * put back when the scope ends.  A cut list is made by putting each entry in
 * front, so it runs in the reverse order, and lives in the scope's section.
 *
 * A scope gains references: an optimizer that refers to an Object the scope
 * did not reference gives it its first RefBlock, and the Object joins the cut
 * lists then, so a walk meets every Object that has references in the scope,
 * as a walk of the whole list would.  Whatever asks whether an Object is on a
 * list at all, or gathers every Object that an access or a call may reach,
 * reads the whole list, since the answer also stands for references made
 * later.  An Object added to a list or taken off it while the lists are cut
 * is added to or taken off the kept list as well.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"

namespace {

bool lists_cut = false;
AliasEntry* kept[3];

AliasEntry** current_list(int list)
{
    return list == 1 ? &Dflow_AnyObjectList : list == 2 ? &Dflow_AnyGlobalList : &Dflow_AnyIndirectList;
}

AliasEntry* cut_entry(Object* o, uint32_t flags, AliasEntry* next)
{
    auto* e = static_cast<AliasEntry*>(AllocSectionMem(DflowMemSectionForScope, (int32_t)sizeof(AliasEntry)));
    *e = AliasEntry{next, flags & ALIAS_MAY, o, 0};
    return e;
}

void unlink(AliasEntry** at, const Object* o)
{
    while (*at)
        if ((*at)->Object == o)
            *at = (*at)->Next;
        else
            at = &(*at)->Next;
}

} // namespace

void Dflow_Reduce_Object_Lists(void)
{
    if (lists_cut)
        return;
    for (int list = 1; list <= 3; ++list) {
        AliasEntry** at = current_list(list);
        kept[list - 1] = *at;
        AliasEntry* cut = nullptr;
        for (const AliasEntry* e = *at; e; e = e->Next)
            if (e->Object && e->Object->RefBlocks)
                cut = cut_entry(e->Object, e->AliasFlags, cut);
        *at = cut;
    }
    lists_cut = true;
}

void Dflow_Restore_Object_Lists(void)
{
    if (!lists_cut)
        return;
    for (int list = 1; list <= 3; ++list)
        *current_list(list) = kept[list - 1];
    lists_cut = false;
}

int Dflow_Object_Lists_Are_Reduced(void) { return lists_cut ? 1 : 0; }

AliasEntry* Dflow_Whole_Any_List(int list) { return lists_cut ? kept[list - 1] : *current_list(list); }

void Dflow_Note_Object_Referenced_In_Scope(Object* o)
{
    if (!lists_cut || !o)
        return;
    for (int list = 1; list <= 3; ++list) {
        AliasEntry** at = current_list(list);
        if (Is_In_Object_List(o, *at))
            continue;
        for (const AliasEntry* e = kept[list - 1]; e; e = e->Next)
            if (e->Object == o) {
                *at = cut_entry(o, e->AliasFlags, *at);
                break;
            }
    }
}

void Dflow_Add_To_Any_List(int list, Object* o)
{
    AliasEntry* e = New_Alias_Entry();
    e->Object = o;
    e->AliasFlags = ALIAS_MAY;
    AliasEntry** whole = lists_cut ? &kept[list - 1] : current_list(list);
    e->Next = *whole;
    *whole = e;
    if (lists_cut && o->RefBlocks)
        *current_list(list) = cut_entry(o, ALIAS_MAY, *current_list(list));
}

void Dflow_Remove_From_Any_List(int list, const Object* o)
{
    if (lists_cut)
        unlink(&kept[list - 1], o);
    unlink(current_list(list), o);
}
