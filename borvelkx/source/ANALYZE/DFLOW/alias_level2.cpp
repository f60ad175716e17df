/*
 * Level 2 beside its points-to sets.
 *
 * The function-wide lists: the targets (Objects whose address a pointer may
 * hold), the global ones among them, and the accesses through pointers (no
 * fixed place).  The alias walk gives an Object marked as aliasing any
 * global or any access through a pointer the members of those lists.  An
 * access whose targets the points-to sets know has lost those marks and
 * keeps its own list.
 *
 * The closure of the global Objects: storage that may be reached from
 * outside the function is global, and so is everything that may be the
 * same storage, every alias of a global Object and their aliases in turn.
 *
 * The simple answer.  Above a number of pointers, computing the
 * points-to sets costs more than it can give back: every Object that a
 * pointer could reach is then left alone by the optimizer (unoptimizable),
 * may alias any other such Object (the function's list of targets) and is
 * taken as global.  Only the plain arithmetic locals, which no pointer can
 * reach, keep their level.
 */
#include "ANALYZE/DFLOW/alias_level2.h"

#include <initializer_list>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Option/kx_option.h"

namespace {

bool arithmetic(TypePair t)
{
    const int32_t k = Attr_KindOfType(t);
    return k == ATTR_KIND_INTEGER || k == ATTR_KIND_FLOAT;
}

/* An Object that no pointer can reach: an arithmetic temporary, or an
 * arithmetic auto or register variable whose address is never taken and
 * that is no member. */
bool unreachable(const Object* o)
{
    if (o->Kind == OBJ_TEMPORARY)
        return arithmetic(o->Type);
    if (o->Kind != OBJ_SCALAR || !o->Symbol)
        return false;
    const DictSymbol* s = o->Symbol;
    const int32_t c = Sym_Class(s);
    return (c == CLASS_AUTO || c == CLASS_REGISTER) && !Sym_Is(s, TI_ADDRESS_IS_TAKEN) && arithmetic(o->Type) &&
           !Sym_Is(s, TI_IS_STRUCT_MEMBER) && !Sym_Is(s, TI_IS_UNION_MEMBER);
}

bool is_target(const Object* o) { return Alias_Is_Target(o) != 0; }

bool reached_through_pointer(const Object* o)
{
    return (o->Kind == OBJ_INDIRECT && !Obj_Is(o, OF_IsOnGbr)) || (o->Kind == OBJ_ARRAY && !o->Symbol);
}

void append(AliasEntry**& tail, Object* o)
{
    AliasEntry* e = New_Alias_Entry();
    e->Object = o;
    e->AliasFlags = ALIAS_MAY;
    *tail = e;
    tail = &e->Next;
}

} // namespace

int Alias_Is_Target(const Object* o)
{
    if (o->Kind == OBJ_DUMMY || o->Kind == OBJ_REGISTER)
        return false;
    const DictSymbol* s = o->Symbol;
    if (!s)
        return !Obj_Is(o, OF_IsTemp);
    const int32_t c = Sym_Class(s);
    if (c == CLASS_REGISTER)
        return false;
    const bool local = c == CLASS_AUTO || Obj_Is(o, OF_IsStaticInFunction);
    return !local || Sym_Is(s, TI_ADDRESS_IS_TAKEN);
}

void Alias_Make_Target_Lists(void)
{
    AliasEntry** targets = &Dflow_AnyObjectList;
    AliasEntry** globals = &Dflow_AnyGlobalList;
    AliasEntry** indirect = &Dflow_AnyIndirectList;
    for (AliasEntry*** tail : {&targets, &globals, &indirect})
        while (**tail)
            *tail = &(**tail)->Next;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind == OBJ_DUMMY || Obj_Is(o, OF_IsTemp))
            continue;
        if (is_target(o)) {
            append(targets, o);
            if (Obj_Is(o, OF_IsGlobalObject))
                append(globals, o);
        }
        if (reached_through_pointer(o))
            append(indirect, o);
    }
}

void close_Global_Objects(void)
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

void Alias_Give_Up_Targets(void)
{
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (Alias_Is_Target(o))
            o->LocationFlags |= (o->LocationFlags & OLF_HasFixedLocation) ? OLF_IsAliasWithIndirect : OLF_IsAliasWithAny;
}

bool Alias_Output_Simply_Applies(int32_t pointers)
{
    return opt_dflow_output_alias_simply >= 1 && pointers > opt_dflow_max_pointers_to_output_alias_simply;
}

void output_Alias_Simply(void)
{
    AliasEntry** tail = &Dflow_AnyObjectList;
    while (*tail)
        tail = &(*tail)->Next;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind == OBJ_DUMMY || unreachable(o))
            continue;
        o->AnalysisLevel = UNOPTIMIZABLE;
        o->LocationFlags |= OLF_IsAliasWithAny;
        o->ObjectFlags |= OF_HasAlias | OF_IsGlobalObject;
        o->RefFlags &= ~ORF_IsAliasFree;
        AliasEntry* e = New_Alias_Entry();
        e->Object = o;
        e->AliasFlags = ALIAS_MAY;
        e->Next = nullptr;
        *tail = e;
        tail = &e->Next;
    }
}
