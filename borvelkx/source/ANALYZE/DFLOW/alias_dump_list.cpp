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
    for (size_t i = 0; i < names.size(); ++i)
        std::fprintf(f, "%s %s", i ? "," : "", Dflow_Name_Of_Object(names[i]));
    std::fputs(" }\n", f);
}

} // namespace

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
        for (const AliasEntry* e = o->AliasObjects; e; e = e->Next) {
            if (e->AliasFlags & ALIAS_STATIC)
                statics.push_back(e->Object);
            if (e->AliasFlags & ALIAS_MAY)
                dynamics.push_back(e->Object);
        }
        for (const Object* a = Get_First_Alias(o); a; a = Get_Next_Alias(a))
            walked.push_back(a);
        braced(f, "StaticAlias = {", statics);
        braced(f, "DynamicAlias = {", dynamics);
        braced(f, "AliasList = {", walked);
    }
    std::fputs("\n-----------------------------------------------------------------------\n", f);
}
