/*
 * The alias lists as the level-2 analysis leaves them: the function-wide
 * lists of targets, global targets and accesses without a fixed place, then
 * per Object its marks, its static and dynamic aliases and what the alias
 * walk gives for it (its own list and the function-wide list its mark names).
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/alias_level2.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"

namespace {

// Prints the entries in list order, unsorted and with duplicates kept. The opener has to end in "{
// " because no blank goes before the first name; a null list therefore prints as "{  }" with two
// blanks.
void entry_names(FILE* f, const char* opener, const AliasEntry* list)
{
    std::fputs(opener, f);
    bool first = true;
    for (const AliasEntry* e = list; e; e = e->Next) {
        std::fprintf(f, "%s%s", first ? "" : ", ", Dflow_Name_Of_Object(e->Object));
        first = false;
    }
    std::fputs(" }\n", f);
}

/* " a, b" after the opener: a comma before every name but the first. */
void braced(FILE* f, const char* opener, const std::vector<const Object*>& names)
{
    std::fputs(opener, f);
    // The blank belongs to each name here, so the opener must stop at the bare "{": two names give
    // "{ a, b }" and none gives "{ }".
    for (size_t i = 0; i < names.size(); ++i)
        std::fprintf(f, "%s %s", i ? "," : "", Dflow_Name_Of_Object(names[i]));
    std::fputs(" }\n", f);
}

} // namespace

// Does nothing on a null stream. Otherwise it only reads the Objects and their lists, so the
// output shows their state at the moment of the call.
void dump_Alias_List(FILE* f)
{
    if (!f)
        return;
    std::fputs("\n--- dump_Alias_List() ------------------------------------------------\n", f);
    entry_names(f, "\nTargetObjects = { ", Dflow_AnyObjectList);
    entry_names(f, "\nGlobalTargets = { ", Dflow_AnyGlobalList);
    entry_names(f, "\nIndirectObjects = { ", Dflow_AnyIndirectList);
    std::vector<const Object*> objects;
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY)
            objects.push_back(o);
    // Rows go by ascending ObjectNo, so their order does not depend on how the Objects are
    // chained.
    std::sort(objects.begin(), objects.end(),
              [](const Object* a, const Object* b) { return a->ObjectNo < b->ObjectNo; });
    for (const Object* o : objects) {
        std::fprintf(f, "[%s]", std::string(Dflow_Name_Of_Object(o)).c_str());
        if (Obj_Is(o, OF_HasNoAlias))
            std::fputs("  no_alias", f);
        if (o->LocationFlags & OLF_IsAliasWithAny)
            std::fputs("  alias_with_any", f);
        if (o->LocationFlags & OLF_IsAliasWithGlobal)
            std::fputs("  alias_with_global", f);
        if (o->LocationFlags & OLF_IsAliasWithIndirect)
            std::fputs("  alias_with_indirect", f);
        std::fputs("\n", f);
        std::vector<const Object*> statics, dynamics, walked;
        // The two tests are independent: an entry with both flags is listed twice, once under each
        // heading, and one with neither shows up at most in the walk below.
        for (const AliasEntry* e = o->AliasObjects; e; e = e->Next) {
            if (e->AliasFlags & ALIAS_STATIC)
                statics.push_back(e->Object);
            if (e->AliasFlags & ALIAS_MAY)
                dynamics.push_back(e->Object);
        }
        // Get_Next_Alias is handed only the last alias, not o, so the walk is run to its end and
        // collected before anything is printed from it.
        for (const Object* a = Get_First_Alias(o); a; a = Get_Next_Alias(a))
            walked.push_back(a);
        braced(f, "StaticAlias = {", statics);
        braced(f, "DynamicAlias = {", dynamics);
        braced(f, "AliasList = {", walked);
    }
    std::fputs("\n-----------------------------------------------------------------------\n", f);
}

namespace {

/* An Object list as level 2 keeps its sets: by descending ObjectNo, with its
 * reference count and length. */
void object_list(FILE* f, std::vector<const Object*> list)
{
    // The list is a copy, so sorting leaves the caller's vector alone. Sorting also brings repeats
    // of one Object together, which the unique step needs: numbers 3, 7, 3 become 7, 3 and end in
    // "(R1:L2)".
    std::sort(list.begin(), list.end(), [](const Object* a, const Object* b) { return a->ObjectNo > b->ObjectNo; });
    list.erase(std::unique(list.begin(), list.end()), list.end());
    std::fputs("{ ", f);
    for (size_t i = 0; i < list.size(); ++i)
        std::fprintf(f, i ? ", %s" : "%s", std::string(Dflow_Name_Of_Object(list[i])).c_str());
    // A vector carries no reference count, so R is the constant 1; L is the length after repeats
    // are dropped.
    std::fprintf(f, " } (R%d:L%d)\n", 1, (int)list.size());
}

// Accepts an indirect Object unless it is marked OF_IsOnGbr, and an array only when it has no
// Symbol of its own.
bool through_pointer(const Object* o)
{
    return (o->Kind == OBJ_INDIRECT && !Obj_Is(o, OF_IsOnGbr)) || (o->Kind == OBJ_ARRAY && !o->Symbol);
}

// Results come in chain order; whoever needs another order sorts them afterwards, as object_list
// and the table below do.
template <class Test>
std::vector<const Object*> objects_where(Test test)
{
    std::vector<const Object*> out;
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY && test(o))
            out.push_back(o);
    return out;
}

// The set starts with o itself, so it is never empty: an Object without a matching alias prints
// alone with L1. Number 4 with static aliases 2 and 9 prints as 9, 4, 2 with L3. An entry naming o
// again is merged by object_list.
std::vector<const Object*> entries_of(const Object* o, uint32_t flags)
{
    std::vector<const Object*> out{o};
    for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
        if (e->AliasFlags & flags)
            out.push_back(e->Object);
    return out;
}

} // namespace

// The two pointer sets come from the caller, in any order; every other set is worked out here from
// the Objects' present marks and alias entries.
void dump_Alias_Info(FILE* f, const std::vector<const Object*>& pointers,
                     const std::vector<const Object*>& global_pointers)
{
    if (!f)
        return;
    const auto target = [](const Object* o) { return Alias_Is_Target(o) != 0; };
    const auto global = [](const Object* o) { return Obj_Is(o, OF_IsGlobalObject); };
    std::fputs("\n--- dump_Alias_Info() -------------------------------------------------\n", f);
    std::fputs("pointer_Plus = ", f);
    object_list(f, pointers);
    std::fputs("\ntarget_Objects = ", f);
    object_list(f, objects_where(target));
    std::fputs("\nindirect_Objects = ", f);
    object_list(f, objects_where(through_pointer));
    std::fputs("\nglobal_Objects = ", f);
    object_list(f, objects_where(global));
    std::fputs("\nglobal_Targets = ", f);
    object_list(f, objects_where([&](const Object* o) { return target(o) && global(o); }));
    std::fputs("\nAliasInfoTable:\n", f);
    std::vector<const Object*> all = objects_where([](const Object*) { return true; });
    // The table's rows ascend by ObjectNo, while the sets inside each row descend, since
    // object_list sorts them its own way.
    std::sort(all.begin(), all.end(), [](const Object* a, const Object* b) { return a->ObjectNo < b->ObjectNo; });
    for (const Object* o : all) {
        std::fprintf(f, "[%s]", std::string(Dflow_Name_Of_Object(o)).c_str());
        if (std::find(global_pointers.begin(), global_pointers.end(), o) != global_pointers.end())
            std::fputs("  global_pointer", f);
        if (target(o))
            std::fputs("  target", f);
        if (global(o))
            std::fputs("  global", f);
        // The global mark comes before the any mark here, the reverse of dump_Alias_List, which
        // matters when the two dumps are compared as text.
        if (o->LocationFlags & OLF_IsAliasWithGlobal)
            std::fputs("  alias_with_global", f);
        if (o->LocationFlags & OLF_IsAliasWithAny)
            std::fputs("  alias_with_any", f);
        if (o->LocationFlags & OLF_IsAliasWithIndirect)
            std::fputs("  alias_with_indirect", f);
        std::fputs("\nStaticAlias = ", f);
        object_list(f, entries_of(o, ALIAS_STATIC));
        std::fputs("DynamicAlias = ", f);
        object_list(f, entries_of(o, ALIAS_MAY));
    }
    std::fputs("-------------------------------------------------------------------------\n", f);
}
