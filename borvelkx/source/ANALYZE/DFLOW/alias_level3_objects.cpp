/*
 * Level 3 beside its pairs: the values the function's statics start with
 * at the entry of the graph, and the marks that the Objects of a function
 * that may be entered again, and its unaddressed automatics, get after the
 * pairs have been turned into aliases.
 *
 * A static keeps what earlier calls stored in it, so its initializer is one
 * of its values at the entry, not all of them: its pairs are followed (they
 * reach what it holds) but never believed to be complete, since its block
 * is no holder (alias_level3.cpp).
 */
#include <cstdio>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/alias_level3.h"
#include "ANALYZE/DFLOW/alias_recursion.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"

namespace {

Al3Location* first_location(Object* o, Al3Set* pairs)
{
    Al3Set* l = al3_LocationsOfObject(o, pairs, 0);
    return l->Count() ? static_cast<Al3LocationEx*>(al3_SetFirst(l))->Location : nullptr;
}

/* The value an initializer gives a scalar: the location of the variable
 * whose address it holds, none for a null pointer, else unknown. */
Al3Location* initial_value(const ILNode* init, Al3Set* pairs, bool* none)
{
    *none = false;
    if (!init || IL_Kind(init) != IL_INIT)
        return al3_Model->Unknown;
    const ILNode* x = IL_Op(init, 1);
    while (x && IL_Kind(x) == IL_CONV)
        x = IL_Op(x, 1);
    if (!x)
        return al3_Model->Unknown;
    if (IL_Kind(x) == IL_CONST && al3_IsNullConstant(x)) {
        *none = true;
        return nullptr;
    }
    if (IL_Kind(x) == IL_ADDRESS && IL_Op(x, 1) && IL_Kind(IL_Op(x, 1)) == IL_ID) {
        const DictSymbol* s = IL_WordPtr<DictSymbol>(IL_Op(x, 1), IL_WORD_SYMBOL);
        Object* o = s ? static_cast<Object*>(s->OptInfo) : nullptr;
        if (o && o->Kind != OBJ_DUMMY) {
            Al3Set* l = al3_LocationsOfObject(o, pairs, 0);
            if (l->Count() == 1)
                return static_cast<Al3LocationEx*>(al3_SetFirst(l))->Location;
        }
    }
    return al3_Model->Unknown;
}

/* The pair of an Object and its value; an Object inside a structure gives
 * the value to every Object of the structure at its place and unknown to
 * those that only overlap it. */
void give(Object* o, Al3Location* value, Al3Set* pairs)
{
    if (!o->Parent) {
        al3_AddAlias(pairs, first_location(o, pairs), value, 1);
        return;
    }
    Object* root = al3_RootObject(o);
    for (Object* m = root; m; m = m->SameStructChain) {
        if (m->Offset == o->Offset)
            al3_AddAlias(pairs, first_location(m, pairs), value, 1);
        else if (Is_Overlap_Object(m, o, 0))
            al3_AddAlias(pairs, first_location(m, pairs), al3_Model->Unknown, 1);
    }
}

bool aggregate(const DictSymbol* s) { return Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION); }

} // namespace

void al3_ApplyInitializer(DictSymbol* symbol, const ILNode* init, Al3Set* pairs)
{
    Object* o = static_cast<Object*>(symbol->OptInfo);
    if (!o || o->Kind == OBJ_DUMMY)
        return;
    if (aggregate(symbol) && !Sym_Is(symbol, TI_IS_ARRAY)) {
        /* the members' own values are not read apart: every Object of the
         * aggregate starts unknown */
        Object* root = al3_RootObject(o);
        for (Object* m = root; m; m = m->SameStructChain)
            al3_AddAlias(pairs, first_location(m, pairs), al3_Model->Unknown, 1);
        return;
    }
    bool none = false;
    Al3Location* value = initial_value(init, pairs, &none);
    if (none)
        return;
    give(o, value, pairs);
}

void al3_ApplyInitializers(Al3Graph* graph, FunctionRecord* f)
{
    if (!graph || !graph->First || !f)
        return;
    Al3CfgNode* entry = static_cast<Al3CfgNode*>(graph->First->Data);
    /* the statics of a function are on its own list of initialized statics
     * (and, for some units, on the unit's), not on its symbol lists */
    std::vector<FunctionRecord*> owners{f};
    if (unit_root && unit_root != f)
        owners.push_back(unit_root);
    for (FunctionRecord* owner : owners)
        for (DictSymbol* s = owner->StaticInitSymbolList; s; s = s->Next) {
            if (s->FuncNo != f->FuncNo || !s->OptInfo || !s->Init_IL_Tree || !Sym_Is(s, TI_HAS_INIT_VALUE))
                continue;
            const ILNode* init = static_cast<const ILNode*>(s->Init_IL_Tree);
            al3_Report(2, std::string("初期化式の適用 ") + Dflow_Name_Of_Object(static_cast<Object*>(s->OptInfo)));
            /* the input keeps them when a back edge widens the entry again */
            al3_ApplyInitializer(s, init, entry->InputAlias);
            al3_ApplyInitializer(s, init, entry->Alias);
        }
}

void al3_FilterAliases(void)
{
    al_MarkStaticsOfReenteredFunction(true);
    const FunctionRecord* f = current_function;
    const bool reentered = al_CurrentFunctionMayRecurse();
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        const DictSymbol* s = o->Symbol;
        if (!s || o->Kind == OBJ_DUMMY)
            continue;
        const int32_t c = Sym_Class(s);
        if (c != CLASS_AUTO && c != CLASS_REGISTER)
            continue;
        /* parameters and the compiler's temporaries carry no function
         * number: they are the current function's */
        const bool elsewhere = f && s->FuncNo != 0 && s->FuncNo != f->FuncNo && !Obj_Is(o, OF_IsParameter);
        if (elsewhere || reentered)
            o->ObjectFlags |= OF_IsGlobalObject;
        if (opt_dflow_alias_filtering <= 0 || elsewhere || reentered)
            continue;
        if (Sym_Is(s, TI_ADDRESS_IS_TAKEN) || Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION) ||
            Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER) || Sym_Is(s, TI_IS_ARRAY))
            continue;
        /* no pointer reaches an automatic scalar whose address is never
         * taken: it aliases no storage without a place of its own */
        o->ObjectFlags &= ~OF_IsGlobalObject;
        o->LocationFlags &= ~(OLF_IsAliasWithAny | OLF_IsAliasWithGlobal | OLF_IsAliasWithIndirect);
        std::vector<Object*> gone;
        for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
            if (e->Object != o && !(e->Object->LocationFlags & OLF_HasFixedLocation))
                gone.push_back(e->Object);
        for (Object* x : gone) {
            char text[64];
            std::snprintf(text, sizeof text, "remove alias: %d and %d", (int)o->ObjectNo, (int)x->ObjectNo);
            al3_Report(1, text);
            al3_RemoveAliasBoth(o, x);
        }
    }
}
