/*
 * The Object of an IL node and of a dictionary symbol.  A named variable's
 * Object hangs on its symbol; a temporary's is found by its temporary number; a
 * register part's in the register table; an access through a pointer (*p) gets
 * one INDIRECT Object per pointer Object and access size, a member access (s.m)
 * one MEMBER Object per enclosing Object and member symbol, an element access
 * the ARRAY Object of its array.  Get_Object_Of_Node only looks; the Create form
 * makes what is missing, with the kind, flags and analysis level of its node.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "Option/kx_option.h"

int Is_Object_Symbol(const DictSymbol* s)
{
    if (!s)
        return 0;
    const int32_t k = Sym_Kind(s);
    return k == KIND_OBJECT || k == KIND_PARAMETER || k == KIND_FUNC_RETURN || k == KIND_TYPE_MEMBER;
}

/* Memory constants get no Object of their own in this back end: every constant
 * is a value leaf. */
int Is_Memory_Constant(const ILNode*) { return 0; }

namespace {

Object* symbol_object(const DictSymbol* s) { return static_cast<Object*>(s->OptInfo); }

bool is_volatile_node(const ILNode* n) { return (IL_Header(n) >> 15) & 1; }
bool is_pointer_node(const ILNode* n) { return (IL_Header(n) >> 19) & 1; }

void set_level_from_kind(Object* o, bool volatile_node)
{
    const bool volatile_symbol = o->Symbol && Sym_Is(o->Symbol, TI_IS_VOLATILE_QUALIFIED);
    if (volatile_node) {
        o->AnalysisLevel = UNOPTIMIZABLE;
    } else {
        switch (o->Kind) {
        case OBJ_SCALAR:
            o->AnalysisLevel = volatile_symbol || (o->Symbol && Sym_Is(o->Symbol, TI_IS_COMPILER_GENERATED) &&
                                                   !opt_dflow_optimize_comp_gen)
                                   ? UNOPTIMIZABLE
                                   : FULL_DEPENDENCE;
            break;
        case OBJ_TEMPORARY:
        case OBJ_REGISTER: o->AnalysisLevel = FULL_DEPENDENCE; break;
        case OBJ_ARRAY:
        case OBJ_MEMBER:
        case OBJ_INDIRECT: o->AnalysisLevel = volatile_symbol ? UNOPTIMIZABLE : PARTIAL_DEPENDENCE; break;
        default: DFLOW_ERROR("変数の種類が変");
        }
    }
    Dflow_ApplyGlobalRule(o);
}

void set_info_from_symbol(DictSymbol* s, Object* o)
{
    if (!Is_Object_Symbol(s))
        DFLOW_ERROR("このシンボルはオブジェクト名ではない");
    if (symbol_object(s))
        DFLOW_ERROR("このシンボルの変数情報テーブルは一つだけ");
    if (o->Kind == OBJ_UNKNOWN)
        o->Kind = Sym_Is(s, TI_IS_ARRAY) ? OBJ_ARRAY : OBJ_SCALAR;
    if (Sym_Kind(s) == KIND_PARAMETER) {
        o->ObjectFlags |= OF_IsParameter;
        if (!(s->SymbolFlags & SF_IS_PASSED_BY_VALUE) && !opt_dflow_no_shared_common_params)
            o->ObjectFlags |= OF_IsGlobalObject;
    }
    if (Sym_Is(s, TI_ADDRESS_IS_TAKEN) || Sym_Is(s, TI_IS_TARGET_QUALIFIED))
        o->ObjectFlags |= OF_IsGlobalObject;
    if (Sym_DeclaredType(s) == DT_POINTER)
        o->ObjectFlags |= OF_IsPointer;
    o->ObjectSize = (s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH) ? 0 : s->ByteOrBitSize;
    if (Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER)) {
        int32_t base = 0;
        if (Sym_Class(s) == CLASS_STATIC) {
            const DictSymbol* outer = s;
            while (outer->Parent)
                outer = outer->Parent;
            base = outer->Location;
        }
        o->Offset = s->Location - base;
    }
    if (Sym_Is(s, TI_IS_COMPILER_GENERATED))
        o->CompilerGenNo = Dflow_NextCompilerGenNo++;
    switch (Sym_Class(s)) {
    case CLASS_EXTERN_DEF:
    case CLASS_EXTERN_DECL:
    case CLASS_FORMAL_EXTERN:
    case CLASS_COMMON_DEF:
        o->ObjectFlags |= OF_IsGlobalObject;
        if (Sym_Kind(s) != KIND_TYPE_MEMBER)
            o->LocationFlags |= OLF_IsExternal;
        break;
    case CLASS_STATIC:
        if (s->FuncNo == 0) {
            o->LocationFlags |= OLF_IsExternal;
            o->ObjectFlags |= OF_IsGlobalObject;
        } else {
            o->ObjectFlags |= OF_IsStaticInFunction;
            if (!current_function || s->FuncNo != current_function->FuncNo)
                o->ObjectFlags |= OF_IsGlobalObject;
        }
        break;
    case CLASS_REGISTER: o->RefFlags |= ORF_IsAliasFree; break;
    default: break;
    }
    o->Type = Dict_GetSymbolType(&s->Attribute);
    o->Symbol = s;
    s->OptInfo = o;
    if (s->Parent && symbol_object(s->Parent) && !o->Parent) {
        Link_Child_Object(symbol_object(s->Parent), o);
        Add_Alias_Of_Object(symbol_object(s->Parent), o, 0);
    }
}

Object* make_object_of_symbol(DictSymbol* s)
{
    if (!Is_Object_Symbol(s))
        DFLOW_ERROR("オブジェクト名でないシンボル");
    if (Object* o = symbol_object(s))
        return o;
    if (s->Parent && Is_Object_Symbol(s->Parent)) {
        make_object_of_symbol(s->Parent);
        if (Object* o = symbol_object(s))
            return o;
    }
    Object* o = New_Object();
    set_info_from_symbol(s, o);
    if (s->Parent && symbol_object(s->Parent))
        o->Kind = Sym_Is(s, TI_IS_ARRAY) ? OBJ_ARRAY : OBJ_MEMBER;
    o->LocationFlags |= OLF_HasFixedLocation;
    Link_Object(o);
    set_level_from_kind(o, false);
    return o;
}

/* The Object of the pointer an access goes through: none for the address of
 * known storage. */
Object* base_pointer_object(ILNode* e)
{
    while (e) {
        switch (IL_Kind(e)) {
        case IL_ADDRESS:
        case IL_ARRAY_BASE:
        case IL_ARRAY_BASE_MEMBER: return nullptr;
        case IL_ADD:
        case IL_SUB:
        case IL_TYPE_CAST:
        case IL_CONV: e = IL_Op(e, 1); break;
        default: return Get_Object_Of_Node(e);
        }
    }
    return nullptr;
}

/* The INDIRECT Object of *p for the pointer Object and access size. */
Object* find_indirect(const Object* pointer, int32_t size)
{
    for (Object* x = Dflow_Sentinels[SENT_MEMBER_END]->Next; x->Kind != OBJ_DUMMY; x = x->Next)
        if (!Obj_Is(x, OF_IsOnGbr) && x->PointedBy == pointer && x->ObjectSize == size && !x->Symbol)
            return x;
    return nullptr;
}

Object* find_member(const Object* parent, const DictSymbol* member)
{
    for (Object* x = parent ? parent->SameStructChain : nullptr; x; x = x->SameStructChain)
        if (x->Parent == parent && x->Symbol == member)
            return x;
    return nullptr;
}

/* The byte size of a node's type; 0 for a type without size (void, or none). */
int32_t node_size(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    if (!IL_KindTable[IL_Kind(n)].typed)
        return 0;
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return PointerSize;
    switch (Attr_KindOfType(t)) {
    case ATTR_KIND_INTEGER:
    case ATTR_KIND_FIXED:
    case ATTR_KIND_ACCUM: return Attr_IntByteSize(t.Attribute);
    case ATTR_KIND_FLOAT:
    case ATTR_KIND_COMPLEX: {
        const int32_t cls = Attr_FloatClass(t.Attribute);
        return cls < 0 || cls > 2 ? 0 : (Attr_KindOfType(t) == ATTR_KIND_FLOAT ? 4 : 8) << cls;
    }
    default: return 0;
    }
}

} // namespace

Object* Get_Object_Of_Symbol(DictSymbol* s)
{
    if (!Is_Object_Symbol(s))
        DFLOW_ERROR("オブジェクト名のシンボルではない");
    return make_object_of_symbol(s);
}

Object* Get_Object_Of_Node(const ILNode* n)
{
    if (!n)
        return nullptr;
    switch (IL_Kind(n)) {
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_OPT_REG: return RP(n) ? RP(n)->Object : nullptr;
    case IL_ID:
    case IL_LIL_ID: {
        const DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
        return s && Is_Object_Symbol(s) ? symbol_object(s) : nullptr;
    }
    case IL_TEMP: return Get_Object_Of_Temp(IL_Word32(n, IL_WORD_TEMP));
    case IL_LIL_TEMP: return Get_Object_Of_Temp(IL_Word32(n, IL_WORD_LIL_TEMP));
    case IL_REG: {
        const uint32_t h = IL_Header(n);
        const int32_t reg = (int32_t)((h >> 10) & 0x3FF);
        int32_t part = (int32_t)((int32_t)(h << 8) >> 28);
        if (part < 0 || part > 4)
            part = DFLOW_WHOLE_REGISTER;
        return reg < DFLOW_REGISTER_COUNT ? Dflow_RegisterObjects[reg][part] : nullptr;
    }
    default: break;
    }
    /* an access that already carries its reference */
    if (IL_Shape(n) == IL_SHAPE_TERNARY && Dflow_IsRefNode(IL_Op(n, 3)))
        return RP(IL_Op(n, 3))->Object;
    switch (IL_Kind(n)) {
    case IL_INDIRECT: {
        const Object* p = base_pointer_object(IL_Op(n, 1));
        if (!IL_Op(n, 2))
            return find_indirect(p, node_size(n));
        return nullptr;
    }
    case IL_MEMBER: {
        const Object* parent = Get_Object_Of_Node(IL_Op(n, 1));
        const ILNode* m = IL_Op(n, 2);
        return parent && m && IL_Kind(m) == IL_ID ? find_member(parent, IL_WordPtr<DictSymbol>(m, IL_WORD_SYMBOL))
                                                  : nullptr;
    }
    case IL_SUBSCRIPT_INDEX:
    case IL_BYTE_INDEX:
    case IL_SCALE_INDEX: {
        const ILNode* base = IL_Op(n, 1);
        if (base && IL_Kind(base) == IL_ARRAY_BASE) {
            const DictSymbol* s = IL_WordPtr<DictSymbol>(base, IL_WORD_SYMBOL);
            return s ? symbol_object(s) : nullptr;
        }
        return nullptr;
    }
    default: return nullptr;
    }
}

Object* Create_Object_Of_Node(ILNode* n)
{
    if (!n)
        return nullptr;
    const int32_t kind = IL_Kind(n);
    if (kind == IL_CALL || kind == IL_LIB_CALL || kind == IL_MACHINE_CALL)
        DFLOW_ERROR("CALLは変数でない");
    if (Object* o = Get_Object_Of_Node(n)) {
        if (opt_dflow_unoptimize_volatile_object && is_volatile_node(n))
            o->AnalysisLevel = UNOPTIMIZABLE;
        return o;
    }
    switch (kind) {
    case IL_ID:
    case IL_LIL_ID: {
        DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
        if (!s || !Is_Object_Symbol(s))
            return nullptr;
        Object* o = make_object_of_symbol(s);
        if (is_volatile_node(n))
            o->AnalysisLevel = UNOPTIMIZABLE;
        return o;
    }
    case IL_TEMP:
    case IL_LIL_TEMP: {
        Object* o = New_Object();
        o->Kind = OBJ_TEMPORARY;
        o->TempNo = IL_Word32(n, kind == IL_TEMP ? IL_WORD_TEMP : IL_WORD_LIL_TEMP);
        o->ObjectFlags |= OF_IsTemp | OF_TempMark | (is_pointer_node(n) ? OF_IsPointer : 0);
        o->LocationFlags |= OLF_HasFixedLocation;
        o->Type = IL_GetNodeType(n);
        o->ObjectSize = node_size(n);
        Link_Object(o);
        set_level_from_kind(o, is_volatile_node(n));
        return o;
    }
    case IL_REG: {
        const uint32_t h = IL_Header(n);
        int32_t part = (int32_t)((int32_t)(h << 8) >> 28);
        if (part < 0 || part > 4)
            part = DFLOW_WHOLE_REGISTER;
        return Get_Object_Of_Register((int32_t)((h >> 10) & 0x3FF), part);
    }
    case IL_INDIRECT: {
        if (IL_Op(n, 2))
            return nullptr;
        Object* p = base_pointer_object(IL_Op(n, 1));
        Object* o = New_Object();
        o->Kind = OBJ_INDIRECT;
        o->Type = IL_GetNodeType(n);
        o->ObjectSize = node_size(n);
        o->PointedBy = p;
        if (!p)
            o->ObjectFlags |= OF_IsGlobalObject;
        else {
            if (!p->PointTo)
                p->PointTo = o;
            if (Obj_Is(p, OF_IsParameter))
                o->ObjectFlags |= OF_IsParameter;
        }
        if (is_pointer_node(n))
            o->ObjectFlags |= OF_IsPointer;
        Link_Object(o);
        set_level_from_kind(o, is_volatile_node(n));
        return o;
    }
    case IL_MEMBER: {
        Object* parent = Create_Object_Of_Node(IL_Op(n, 1));
        ILNode* m = IL_Op(n, 2);
        if (!parent || !m || IL_Kind(m) != IL_ID)
            return nullptr;
        DictSymbol* ms = IL_WordPtr<DictSymbol>(m, IL_WORD_SYMBOL);
        Object* o = New_Object();
        o->Kind = OBJ_MEMBER;
        o->Symbol = ms;
        o->Type = IL_GetNodeType(n);
        o->ObjectSize = ms ? ms->ByteOrBitSize : node_size(n);
        o->Offset = parent->Offset + (ms ? ms->Location : 0);
        if (is_pointer_node(n))
            o->ObjectFlags |= OF_IsPointer;
        Link_Child_Object(parent, o);
        Add_Alias_Of_Object(parent, o, 0);
        Link_Object(o);
        set_level_from_kind(o, is_volatile_node(n));
        return o;
    }
    case IL_SUBSCRIPT_INDEX:
    case IL_BYTE_INDEX:
    case IL_SCALE_INDEX: {
        ILNode* base = IL_Op(n, 1);
        if (base && IL_Kind(base) == IL_ARRAY_BASE) {
            DictSymbol* s = IL_WordPtr<DictSymbol>(base, IL_WORD_SYMBOL);
            if (!s || !Is_Object_Symbol(s))
                return nullptr;
            Object* o = make_object_of_symbol(s);
            if (kind == IL_BYTE_INDEX)
                o->AnalysisLevel = UNOPTIMIZABLE;
            return o;
        }
        /* an element reached through a pointer: one ARRAY Object per pointer */
        Object* p = base_pointer_object(base);
        for (Object* x = Dflow_Sentinels[SENT_SCALAR_END]->Next; x->Kind != OBJ_DUMMY; x = x->Next)
            if (!x->Symbol && x->PointedBy == p)
                return x;
        Object* o = New_Object();
        o->Kind = OBJ_ARRAY;
        o->Type = IL_GetNodeType(n);
        o->PointedBy = p;
        if (!p)
            o->ObjectFlags |= OF_IsGlobalObject;
        Link_Object(o);
        set_level_from_kind(o, is_volatile_node(n));
        return o;
    }
    default: DFLOW_ERROR("このILの変数情報テーブルは作れません");
    }
}

void Create_Objects_Of_Function_Symbols(FunctionRecord* f)
{
    for (DictSymbol* s = f->TotalDefParamList; s; s = s->Next)
        if (Is_Object_Symbol(s))
            make_object_of_symbol(s);
}

/* A compiler temporary of the given type: the leaf that numbers it is made
 * and freed again, the caller makes the references it needs of the Object. */
Object* Create_Temp_Object(TypePair type, int32_t no_alias)
{
    ILNode* leaf = IL_NewNode(Dflow_IsMilLevel ? IL_TEMP : IL_LIL_TEMP);
    IL_SetNodeType(leaf, type.Attribute, type.TypeCode);
    Object* o = Create_Object_Of_Node(leaf);
    o->Type = type;
    o->Kind = OBJ_TEMPORARY;
    if (no_alias) {
        o->RefFlags |= ORF_IsAliasFree;
        o->ObjectFlags |= OF_HasNoAlias;
    } else {
        o->RefFlags &= ~ORF_IsAliasFree;
        o->ObjectFlags &= ~OF_HasNoAlias;
    }
    o->ObjectFlags |= OF_TempMark;
    o->TempNo = IL_Word32(leaf, Dflow_IsMilLevel ? IL_WORD_TEMP : IL_WORD_LIL_TEMP);
    IL_FreeNode(leaf);
    return o;
}

/* --- the alias walks ------------------------------------------------------------- */
AliasEntry* Dflow_AnyObjectList;
AliasEntry* Dflow_AnyGlobalList;
AliasEntry* Dflow_AnyIndirectList;

namespace {

struct AliasWalk {
    const Object* object;    /* whose aliases are walked */
    const AliasEntry* cell;  /* the current cell */
    int list;                /* 0 the Object's own list, else the any-list entered (1 object, 2 global, 3 indirect) */
    const Object* last;      /* the alias returned last by Get_First_Alias / Get_Next_Alias */
};
AliasWalk walks[2];

AliasEntry* any_list(int list)
{
    return list == 1 ? Dflow_AnyObjectList : list == 2 ? Dflow_AnyGlobalList : Dflow_AnyIndirectList;
}

bool has_mark(const Object* o, int list)
{
    const uint32_t mark = list == 1 ? OLF_IsAliasWithAny : list == 2 ? OLF_IsAliasWithGlobal : OLF_IsAliasWithIndirect;
    return (o->LocationFlags & mark) != 0;
}

const AliasEntry* own_from(const AliasEntry* e)
{
    if (!Dflow_IsMilLevel)
        while (e && (e->AliasFlags2 & ALIAS_IMPLICIT))
            e = e->Next;
    return e;
}

const AliasEntry* acceptable_from(const AliasWalk& w, const AliasEntry* e)
{
    while (e && (e->Object == w.object || (opt_dflow_ansi_alias && !Is_Type_Compatible(w.object, e->Object))))
        e = e->Next;
    return e;
}

/* Enters the any-lists from `list` on that the Object's marks ask for.  With
 * `go_on` clear the walk stops at the first list entered, except that an
 * any-global list without an acceptable cell passes on to the any-indirect
 * list; with it set every list is tried until one yields a cell. */
AliasEntry* enter_any_lists(AliasWalk& w, int list, bool go_on)
{
    for (; list <= 3; ++list) {
        if (!has_mark(w.object, list) || !any_list(list))
            continue;
        w.list = list;
        w.cell = acceptable_from(w, any_list(list));
        if (w.cell || (!go_on && list != 2))
            break;
    }
    return const_cast<AliasEntry*>(w.cell);
}

AliasEntry* first_entry(AliasWalk& w, const Object* o)
{
    if (!o)
        DFLOW_ERROR("引数がNULL");
    w = AliasWalk{o, nullptr, 0, nullptr};
    if (const AliasEntry* e = own_from(o->AliasObjects)) {
        if (e->Object == o)
            DFLOW_ERROR("自分自身が別名リストに登録されている");
        w.cell = e;
        return const_cast<AliasEntry*>(e);
    }
    return enter_any_lists(w, 1, false);
}

AliasEntry* next_entry(AliasWalk& w, const AliasEntry* e)
{
    if (!w.object || !w.cell || e != w.cell)
        DFLOW_ERROR("別名リストのたどり方がおかしい");
    if (w.list == 0) {
        if (const AliasEntry* n = own_from(e->Next)) {
            w.cell = n;
            return const_cast<AliasEntry*>(n);
        }
        w.cell = nullptr;
        return enter_any_lists(w, 1, true);
    }
    w.cell = acceptable_from(w, e->Next);
    return const_cast<AliasEntry*>(w.cell);
}

} // namespace

AliasEntry* Get_First_Alias_Entry(const Object* o) { return first_entry(walks[0], o); }
AliasEntry* Get_Next_Alias_Entry(const AliasEntry* e) { return next_entry(walks[0], e); }
AliasEntry* Get_First_Alias_Entry_For_Make(const Object* o) { return first_entry(walks[1], o); }
AliasEntry* Get_Next_Alias_Entry_For_Make(const AliasEntry* e) { return next_entry(walks[1], e); }

Object* Get_First_Alias(const Object* o)
{
    const AliasEntry* e = Get_First_Alias_Entry(o);
    Object* a = e ? e->Object : nullptr;
    if (a == o)
        DFLOW_ERROR("別名リストに自分自身が登録されている");
    walks[0].last = a;
    return a;
}

Object* Get_Next_Alias(const Object* alias)
{
    AliasWalk& w = walks[0];
    if (!alias || alias != w.last || !w.cell)
        DFLOW_ERROR("別名リストのたどり方がまずい");
    const AliasEntry* e = Get_Next_Alias_Entry(w.cell);
    Object* a = e ? e->Object : nullptr;
    if (a && a == w.object)
        DFLOW_ERROR("別名リストに自分自身が登録されている");
    w.last = a;
    return a;
}

/* --- tests on Objects ---------------------------------------------------------- */
int Object_Has_No_Def_In_Scope(const Object* o)
{
    return Obj_Is(o, OF_NoDefsInFunc) && current_function && current_function->FirstScope &&
           !current_function->FirstScope->NextScope;
}

namespace {

/* Objects whose references the function may hold anywhere: the global ones,
 * parameters passed by reference, and what the analysis gave up on. */
bool always_referenced(const Object* o)
{
    if (Obj_Is(o, OF_IsGlobalObject) || o->AnalysisLevel == UNOPTIMIZABLE)
        return true;
    return Obj_Is(o, OF_IsParameter) && o->Symbol && !(o->Symbol->SymbolFlags & SF_IS_PASSED_BY_VALUE);
}

constexpr uint32_t kTurnedBackToLeaf = 1u << 22; /* LocationFlags: a reference became a plain leaf again */

} // namespace

int Is_Object_Referenced_In_Function(const Object* o)
{
    if (always_referenced(o))
        return 1;
    if (opt_dflow_convert_to_noopt_node_when_scope_terminate)
        return (o->LocationFlags & kTurnedBackToLeaf) != 0;
    for (const ILNode* r = o->DanglingRefPoints; r; r = RP(r)->NextRef) {
        const ILNode* t = RP(r)->TrueRefPoint ? RP(r)->TrueRefPoint : r;
        if (Dflow_ParentAboveLinks(t))
            return 1;
    }
    if (o->LocationFlags & (OLF_IsAliasWithAny | OLF_IsAliasWithGlobal | OLF_IsAliasWithIndirect))
        return 1;
    for (const AliasEntry* e = o->AliasObjects; e; e = e->Next) {
        const Object* a = e->Object;
        if (always_referenced(a))
            return 1;
        if (opt_dflow_convert_to_noopt_node_when_scope_terminate)
            return (a->LocationFlags & kTurnedBackToLeaf) != 0;
        for (const ILNode* r = a->DanglingRefPoints; r; r = RP(r)->NextRef) {
            const ILNode* t = RP(r)->TrueRefPoint ? RP(r)->TrueRefPoint : r;
            if (IL_GetBBlockOfNode(t))
                return 1;
        }
    }
    return 0;
}

namespace {

/* The Object asked about: its any-marks decide for every Object tested on
 * its behalf. */
const Object* asked_object;

bool reference_belongs(const Object* x, const Object* o)
{
    if (x == o)
        return true;
    const uint32_t marks = asked_object->LocationFlags;
    if ((marks & OLF_IsAliasWithAny) && Is_In_Object_List(x, Dflow_AnyObjectList))
        return true;
    if ((marks & OLF_IsAliasWithGlobal) && Is_In_Object_List(x, Dflow_AnyGlobalList))
        return true;
    if ((marks & OLF_IsAliasWithIndirect) &&
        (Is_In_Object_List(x, Dflow_AnyIndirectList) || !(o->LocationFlags & OLF_HasFixedLocation)))
        return true;
    return Is_In_Object_List(x, o->AliasObjects);
}

bool referenced_in_subtree(const Object* o, const ILNode* t)
{
    if (!t)
        return false;
    switch (IL_Kind(t)) {
    case IL_CALL:
    case IL_LIB_CALL:
    case IL_MACHINE_CALL:
        if (const ILNode* d = IL_Op(t, 3); d && Dflow_IsRefNode(d) && RP(d)) {
            for (const ILNode* a = d; a; a = RP(a)->AliasChain)
                if (RP(a)->Object == o)
                    return true;
        }
        return referenced_in_subtree(o, IL_Op(t, 1)) || referenced_in_subtree(o, IL_Op(t, 2));
    default: break;
    }
    if (Dflow_IsRefNode(t) && RP(t))
        return reference_belongs(RP(t)->Object, o);
    switch (IL_Shape(t)) {
    case IL_SHAPE_LEAF: return false;
    case IL_SHAPE_UNARY:
    case IL_SHAPE_BINARY:
    case IL_SHAPE_TERNARY:
        for (int i = 1; i <= IL_Shape(t) - 1; ++i)
            if (referenced_in_subtree(o, IL_Op(t, i)))
                return true;
        return false;
    case IL_SHAPE_LIST:
        for (const ILNode* e = IL_ListFirst(t); e; e = IL_NextElement(e))
            if (referenced_in_subtree(o, e))
                return true;
        return false;
    default: DFLOW_ERROR("ILツリーが壊れている");
    }
}

bool any_listed_object_referenced(const AliasEntry* list, const ILNode* tree)
{
    for (const AliasEntry* e = list; e; e = e->Next)
        if (e->Object->RefBlocks && referenced_in_subtree(e->Object, tree))
            return true;
    return false;
}

} // namespace

int Is_Object_Referenced_In_Subtree(const Object* o, const ILNode* tree)
{
    asked_object = o;
    return referenced_in_subtree(o, tree);
}

int Is_Object_Referenced_In_Tree(const Object* o, const ILNode* tree)
{
    if (!o || !tree)
        DFLOW_ERROR("引数がNULL");
    if (o->RefBlocks || !Dflow_IsActive)
        return Is_Object_Referenced_In_Subtree(o, tree);
    asked_object = o;
    const AliasEntry* list = (o->LocationFlags & OLF_IsAliasWithAny)        ? Dflow_AnyObjectList
                             : (o->LocationFlags & OLF_IsAliasWithGlobal)   ? Dflow_AnyGlobalList
                             : (o->LocationFlags & OLF_IsAliasWithIndirect) ? Dflow_AnyIndirectList
                                                                            : nullptr;
    if (any_listed_object_referenced(list, tree))
        return 1;
    return any_listed_object_referenced(o->AliasObjects, tree);
}

int Is_Object_Of_Node_Referenced_In_Tree(const ILNode* node, const ILNode* tree)
{
    if (!node || !tree)
        DFLOW_ERROR("引数がNULL");
    const Object* o = Get_Object_Of_Node(node);
    if (!o)
        DFLOW_ERROR("参照点ではない");
    return o->RefBlocks ? Is_Object_Referenced_In_Subtree(o, tree) : Is_Object_Referenced_In_Tree(o, tree);
}

namespace {

bool live_in_cells(const Object* o, const BBlockListNode* cells)
{
    if (Is_Elimination_Prohibited_Object(o))
        return true;
    for (const BBlockListNode* c = cells; c; c = c->next) {
        if (!c->LiveSet)
            continue;
        if ((uint32_t)o->ObjectNo >= BitSet_Size(c->LiveSet))
            return Obj_Is(o, OF_IsGlobalObject); /* made after the live sets */
        if (BitSet_Contains(c->LiveSet, (uint32_t)o->ObjectNo))
            return true;
    }
    return false;
}

} // namespace

int Is_Object_Live_At_Scope_Entry(const Object* o) { return live_in_cells(o, current_scope->EntryList); }
int Is_Object_Live_At_Scope_Exit(const Object* o) { return live_in_cells(o, current_scope->ExitList); }
