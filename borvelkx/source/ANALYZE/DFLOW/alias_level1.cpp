/*
 * Level 1 of the alias analysis beside its points-to sets: the dump of what
 * the level leaves, its sets and the aliases of every Object.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/alias_level1.h"
#include "ANALYZE/DFLOW/alias_level2.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Option/kx_option.h"

namespace {

bool by_number(const Object* a, const Object* b) { return a->ObjectNo < b->ObjectNo; }

/* The Objects of the function that pass a test, by ObjectNo. */
template <class Test>
std::vector<const Object*> objects_where(Test test)
{
    std::vector<const Object*> out;
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY && test(o))
            out.push_back(o);
    std::sort(out.begin(), out.end(), by_number);
    return out;
}

void names(FILE* f, const char* opener, const std::vector<const Object*>& list, const char* closer)
{
    std::fputs(opener, f);
    for (size_t i = 0; i < list.size(); ++i)
        std::fprintf(f, "%s%s", i ? ", " : "", std::string(Dflow_Name_Of_Object(list[i])).c_str());
    std::fputs(closer, f);
}

std::vector<const Object*> aliases_of(const Object* o, bool statics)
{
    std::vector<const Object*> out;
    for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
        if (e->Object != o && e->Object->Kind != OBJ_DUMMY && ((e->AliasFlags & ALIAS_STATIC) != 0) == statics)
            out.push_back(e->Object);
    std::sort(out.begin(), out.end(), by_number);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool through_pointer(const Object* o)
{
    return (o->Kind == OBJ_INDIRECT && !Obj_Is(o, OF_IsOnGbr)) || (o->Kind == OBJ_ARRAY && !o->Symbol);
}

} // namespace

void al1_DumpGeneratedAliases(FILE* f, std::vector<const Object*> pointers)
{
    if (!f)
        return;
    std::sort(pointers.begin(), pointers.end(), by_number);
    if (opt_dflow_alias_dump > 1) {
        names(f, "\nTarget = { ", objects_where([](const Object* o) { return Alias_Is_Target(o) != 0; }), " }");
        names(f, "\nDeref = { ", objects_where(through_pointer), " }");
    }
    names(f, "\nPointer_Plus = { ", pointers, " }\n");
    names(f, "\nGlobal = { ", objects_where([](const Object* o) { return Obj_Is(o, OF_IsGlobalObject); }), " }\n");
    std::fputs("\ngenerated Aliases\n", f);
    for (const Object* o : objects_where([](const Object*) { return true; })) {
        const std::vector<const Object*> statics = aliases_of(o, true);
        if (!statics.empty())
            names(f, ("StaticAlias(" + std::string(Dflow_Name_Of_Object(o)) + ") = { ").c_str(), statics, " }\n");
    }
    for (const Object* o : objects_where([](const Object*) { return true; })) {
        const std::vector<const Object*> may = aliases_of(o, false);
        if (!may.empty())
            names(f, ("Alias(" + std::string(Dflow_Name_Of_Object(o)) + ") = { ").c_str(), may, " }\n");
    }
}
