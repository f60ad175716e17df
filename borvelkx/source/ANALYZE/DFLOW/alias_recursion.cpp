/*
 * A static of a function keeps its value from one call to the next; while
 * the function runs, only the function itself changes it, unless something
 * enters the function again.  The functions nested in a function reach its
 * storage directly, so one of them that may enter its host again makes the
 * host's statics (and automatics, for the flow-sensitive level) global
 * Objects.  A C function has no nested functions: its recursion goes through
 * calls, whose side effects already reach the function's statics.
 */
#include "ANALYZE/DFLOW/alias_recursion.h"

#include <set>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "Option/kx_option.h"

int al_FunctionMayRecurse(const DictSymbol* function)
{
    if (!function || Sym_Kind(function) != KIND_FUNCTION)
        return 0;
    /* a chain read from a unit file may loop: each member is seen once */
    std::set<const DictSymbol*> seen;
    for (const DictSymbol* m = static_cast<const DictSymbol*>(function->ChildFunc); m && seen.insert(m).second;
         m = m->Next)
        if (!(m->SymbolFlags & SF_NESTED_NEVER_REENTERS_HOST))
            return 1;
    return 0;
}

bool al_CurrentFunctionMayRecurse(void)
{
    return !current_function || al_FunctionMayRecurse(current_function->Symbol);
}

void al_MarkStaticsOfReenteredFunction(bool with_option)
{
    if (with_option && opt_dflow_no_recursive_call)
        return;
    const FunctionRecord* f = current_function;
    const bool reentered = al_CurrentFunctionMayRecurse();
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (!o->Symbol || !Obj_Is(o, OF_IsStaticInFunction))
            continue;
        if (reentered || o->Symbol->FuncNo != f->FuncNo) /* reentered when there is no function */
            o->ObjectFlags |= OF_IsGlobalObject;
    }
}
