/*
 * Level 1 of the alias analysis beside its points-to sets: the closure of
 * the global Objects.  Storage that may be reached from outside the
 * function is global, and so is everything that may be the same storage:
 * every alias of a global Object, and their aliases in turn.
 */
#include <vector>

#include "ANALYZE/DFLOW/alias_level1.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"

void al1_MarkGlobals(void)
{
    std::vector<Object*> work;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY && Obj_Is(o, OF_IsGlobalObject))
            work.push_back(o);
    while (!work.empty()) {
        Object* g = work.back();
        work.pop_back();
        for (const AliasEntry* e = g->AliasObjects; e; e = e->Next) {
            Object* a = e->Object;
            if (!a || a->Kind == OBJ_DUMMY || Obj_Is(a, OF_IsGlobalObject))
                continue;
            a->ObjectFlags |= OF_IsGlobalObject;
            Dflow_ApplyGlobalRule(a);
            work.push_back(a);
        }
    }
}
