/*
 * Level 2's set-up of the function's pointers, and the aliases of the
 * identifiers that directives name with an array descriptor.
 *
 * Every pointer needs an Object that stands for what it points to (its
 * direct target): the Objects reached through the pointer share that
 * Object's alias lists.  A pointer that has none yet takes the member at
 * offset 0 of its pointee or an element reached through it; otherwise a new
 * INDIRECT Object is made for it.  The new Object gets level 0's aliases, as
 * every access through a pointer has them before the levels narrow them.
 *
 * A directive identifier that carries an array descriptor (the descriptor
 * of the storage the directive names) relates its variable to the symbols
 * of that descriptor, upper bound included, as implicit aliases.
 */
#include <vector>

#include "ANALYZE/DFLOW/alias_level2.h"
#include "ANALYZE/DFLOW/alias_level2_classes.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "Option/kx_option.h"

namespace {

/* A directive identifier's words: its symbol and its array descriptor. */
constexpr int kDirectiveSymbolWord = 2, kDirectiveDescriptorWord = 3;

bool level2_pointer(const Object* o)
{
    return o->Kind != OBJ_DUMMY && Obj_Is(o, OF_IsPointer) && !(o->LocationFlags & OLF_IsInternalPointer);
}

/* p->m of the member at offset 0 of p's pointee, at the outermost level of
 * members (the dictionary counts the members of an aggregate from 1). */
Object* member_at_top(const Object* p)
{
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind != OBJ_MEMBER || o->PointedBy != p || !o->ObjectName)
            continue;
        const ILNode* m = IL_Shape(o->ObjectName) >= IL_SHAPE_BINARY ? IL_Op(o->ObjectName, 2) : nullptr;
        if (!m)
            DFLOW_ERROR("２子のないMEMBERオブジェクト");
        const DictSymbol* s = IL_Kind(m) == IL_ID ? IL_WordPtr<DictSymbol>(m, IL_WORD_SYMBOL) : nullptr;
        if (s && s->StructNestLevel <= 1 && o->Offset == 0)
            return o;
    }
    return nullptr;
}

/* p[i]: an element reached through p. */
Object* element_through(const Object* p)
{
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind == OBJ_ARRAY && o->PointedBy == p && o->ObjectName &&
            IL_Kind(o->ObjectName) == IL_SUBSCRIPT_INDEX)
            return o;
    return nullptr;
}

/* The pointer's value as an operand: its variable, its name, or its
 * temporary; none for a pointer that has neither. */
ILNode* pointer_operand(const Object* p)
{
    if (!p->ObjectName && p->Symbol) {
        ILNode* n = IL_NewNode(IL_ID);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, p->Symbol);
        IL_SetNodeType(n, p->Type.Attribute, p->Type.TypeCode);
        return n;
    }
    if (p->TempNo == 0)
        return p->ObjectName ? IL_CopyTree(p->ObjectName) : nullptr;
    ILNode* n = IL_NewNode(IL_TEMP);
    IL_SetWord32(n, IL_WORD_TEMP, p->TempNo);
    IL_SetNodeType(n, p->Type.Attribute, p->Type.TypeCode);
    return n;
}

/* A new Object for what p points to, named *p.  Its node carries no type
 * (the pointee's type is not known here), so no access of the program
 * takes it for its own. */
Object* new_direct_target(Object* p)
{
    ILNode* operand = pointer_operand(p);
    if (!operand)
        return nullptr;
    ILNode* n = IL_NewNode(IL_INDIRECT);
    IL_SetOp(n, 1, operand);
    IL_SetParent(operand, n);
    Object* t = Create_Object_Of_Node(n);
    IL_FreeTree(n);
    if (!t)
        return nullptr;
    t->PointedBy = p;
    if (Obj_Is(t, OF_IsPointer))
        t->LocationFlags |= OLF_IsInternalPointer;
    Alias_Level0_Of_Object(t);
    return t;
}

} // namespace

Object* Alias_New_Indirect_Target(Object* p)
{
    Object* t = p ? new_direct_target(p) : nullptr;
    if (t)
        p->PointTo = t;
    return t;
}

Object* Alias_Level2_Make_Direct_Target(Object* p)
{
    if (!p)
        return nullptr;
    Object* t = member_at_top(p);
    if (!t)
        t = element_through(p);
    if (!t)
        t = new_direct_target(p);
    if (t)
        p->PointTo = t;
    return t;
}

void Alias_Level2_Make_Direct_Targets(void)
{
    if (!Dflow_IsMilLevel)
        return;
    std::vector<Object*> pointers;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (level2_pointer(o) && !o->PointTo)
            pointers.push_back(o);
    for (Object* p : pointers)
        Alias_Level2_Make_Direct_Target(p);
}

std::vector<Alias_Directive_Object> Alias_Collect_Directive_Objects(void)
{
    std::vector<Alias_Directive_Object> list; /* newest first */
    for (BBlock* b = current_function ? current_function->FirstBBlock : nullptr; b; b = b->Sequence)
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h)) {
            const ILNode* stmt = IL_Op(h, 1);
            if (!stmt || IL_Kind(stmt) != IL_PRAGMA)
                continue;
            for (const ILNode* e = IL_ListFirst(stmt); e; e = IL_NextElement(e)) {
                if (IL_Kind(e) != IL_DIRECTIVE_ID)
                    continue;
                const DictSymbol* s = IL_WordPtr<DictSymbol>(e, kDirectiveSymbolWord);
                const ArrayDict* d = IL_WordPtr<ArrayDict>(e, kDirectiveDescriptorWord);
                if (s && s->OptInfo && d)
                    list.insert(list.begin(), {static_cast<Object*>(s->OptInfo), d});
            }
        }
    return list;
}

void Alias_Level2_Directive_Aliases(void)
{
    const std::vector<Alias_Directive_Object> list = Alias_Collect_Directive_Objects();
    const StretchSetting::Hold upper_bounds(Dflow_UpperBoundAliases);
    for (const Alias_Directive_Object& e : list)
        Add_Alias_Of_Array_Descriptor(e.object, e.descriptor, 3);
}
