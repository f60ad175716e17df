/*
 * The alias driver and the alias lists.  An alias is recorded in both
 * directions with the same flags (may, must, static).  At the default level 0
 * every access through a pointer may touch every Object visible outside the
 * function and every other access through a pointer; named variables whose
 * address is never taken alias nothing.  Alias reference points then carry
 * these relations into each scope as alias references chained from the true
 * reference.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Option/kx_option.h"

namespace {

AliasEntry* alias_free;

void add_entry(Object* a, Object* b, uint32_t flags)
{
    for (AliasEntry* e = a->AliasObjects; e; e = e->Next)
        if (e->Object == b) {
            e->AliasFlags |= flags;
            return;
        }
    AliasEntry* e = alias_free;
    if (e)
        alias_free = e->Next;
    else
        e = static_cast<AliasEntry*>(AllocSectionMem(DflowMemSectionForFunction, (int32_t)sizeof(AliasEntry)));
    *e = AliasEntry{a->AliasObjects, flags, b, 0};
    a->AliasObjects = e;
    a->ObjectFlags |= OF_HasAlias;
    a->RefFlags &= ~ORF_IsAliasFree;
    if (flags & ALIAS_STATIC)
        a->ObjectFlags |= OF_HasStaticAlias;
}

bool reached_through_pointer(const Object* o)
{
    return (o->Kind == OBJ_INDIRECT && !Obj_Is(o, OF_IsOnGbr)) || (o->Kind == OBJ_ARRAY && !o->Symbol);
}

} // namespace

void Dflow_ResetAliasFreeList(void) { alias_free = nullptr; }

/* kind 0 static (a must alias of overlapping storage), 1 may, 2 must */
void Add_Alias_Of_Object(Object* a, Object* b, int32_t kind)
{
    if (!a || !b || a == b)
        return;
    const uint32_t flags = kind == 0 ? (ALIAS_STATIC | ALIAS_MUST) : kind == 2 ? ALIAS_MUST : ALIAS_MAY;
    add_entry(a, b, flags);
    add_entry(b, a, flags);
}

AliasEntry* Find_Alias_Entry(const Object* a, const Object* b)
{
    for (AliasEntry* e = a->AliasObjects; e; e = e->Next)
        if (e->Object == b)
            return e;
    return nullptr;
}

void Inherit_Alias_Of_Object(Object* from, Object* to)
{
    if (!from || !to)
        return;
    for (AliasEntry* e = from->AliasObjects; e; e = e->Next)
        if (e->Object != to && !(e->AliasFlags & ALIAS_STATIC))
            Add_Alias_Of_Object(e->Object, to, (e->AliasFlags & ALIAS_MUST) ? 2 : 1);
}

void Propagate_May_Alias(Object* a, Object* b)
{
    for (AliasEntry* e = a->AliasObjects; e; e = e->Next)
        if (e->Object != b && !Find_Alias_Entry(e->Object, b) && !(e->AliasFlags & ALIAS_STATIC))
            Add_Alias_Of_Object(e->Object, b, 1);
}

int Is_Type_Compatible(const Object*, const Object*) { return 1; }

void Analyze_Alias(FunctionRecord*)
{
    for (Object* p = Dflow_FirstObject(); p; p = p->Next) {
        if (!reached_through_pointer(p))
            continue;
        p->LocationFlags |= OLF_IsAliasWithGlobal | OLF_IsAliasWithIndirect;
        for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
            if (o == p || o->Kind == OBJ_DUMMY || o->Kind == OBJ_REGISTER || Obj_Is(o, OF_IsTemp))
                continue;
            if (Obj_Is(o, OF_IsGlobalObject) || reached_through_pointer(o))
                Add_Alias_Of_Object(p, o, 1);
        }
    }
}

/* --- alias reference points of a scope ------------------------------------------ */
void Make_Alias_RefPoints_Of_Ref(ILNode* t)
{
    RefPoint* r = RP(t);
    if (!r || r->TrueRefPoint || RP_Type(r) == DUMMY_REF || RP_Type(r) == ALIAS_REF)
        return;
    Object* o = r->Object;
    for (AliasEntry* e = o->AliasObjects; e; e = e->Next) {
        if (e->Object->Kind == OBJ_DUMMY)
            continue;
        bool present = false;
        for (ILNode* a = r->AliasChain; a && !present; a = RP(a)->AliasChain)
            present = RP(a)->Object == e->Object;
        if (present)
            continue;
        ILNode* a = Make_Ref_Node_Of_Object(e->Object, RP_Kind(r));
        Set_Alias_RefPoint(t, a, (e->AliasFlags & ALIAS_MAY) ? 1 : 0);
    }
    if (Dflow_IsActive && r->RefBlock)
        Register_Alias_RefPoints(t);
}

void Make_Alias_RefPoints_Of_Scope(void)
{
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (!o->AliasObjects)
            continue;
        for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
            for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
                Make_Alias_RefPoints_Of_Ref(n);
    }
}
