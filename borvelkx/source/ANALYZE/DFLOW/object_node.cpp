/*
 * The Object of an IL node and of a dictionary symbol.  A named variable's
 * Object hangs on its symbol; a temporary's is found by its temporary number; a
 * register part's in the register table; an access through a pointer (*p) gets
 * one INDIRECT Object per pointer Object and access size, a member access (s.m)
 * one MEMBER Object per enclosing Object and member symbol, an element access
 * the ARRAY Object of its array.  Get_Object_Of_Node only looks; the Create form
 * makes what is missing, with the kind, flags and analysis level of its node.
 */
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "IL_Tree/il_walk.h"
#include "MilGen/bit_region.h"
#include "Option/kx_option.h"

#include <initializer_list>

int Is_Object_Symbol(const DictSymbol* s)
{
    if (!s)
        return 0;
    switch (Sym_Kind(s)) {
    case KIND_OBJECT:
    case KIND_PARAMETER:
    case KIND_FUNC_RETURN:
    case KIND_TYPE_MEMBER:
    case KIND_DEFINED: return 1;
    case KIND_FUNCTION:
    case KIND_ENTRY:
    case KIND_LABEL:
    case KIND_NAMELIST: return 0;
    default: DFLOW_ERROR("シンボル辞書の種類が変");
    }
}

/* A constant lives in memory when its address is taken or it is read through
 * a pointer, and when it is too wide for an immediate: wider integers than a
 * pointer, every floating constant and every string. */
int Is_Memory_Constant(const ILNode* c)
{
    if (!c || (IL_Kind(c) != IL_CONST && IL_Kind(c) != IL_LIL_CONST))
        DFLOW_ERROR("CONST型でないノード");
    if (const ILNode* p = IL_ParentThroughLinks(c); p && (IL_Kind(p) == IL_ADDRESS || IL_Kind(p) == IL_INDIRECT))
        return 1;
    TypePair t = IL_GetNodeType(c);
    /* a constant leaf made without a node type (the loop directives' texts
     * and numbers) has the type of its constant */
    if (Attr_KindOfType(t) == ATTR_KIND_VOID && IL_Kind(c) == IL_CONST)
        if (const Csym* k = IL_WordPtr<Csym>(c, IL_WORD_SYMBOL))
            t = TypePair{k->Attribute, (uint32_t)Csym_Type(k) & TYPECODE_KIND_MASK};
    switch (Attr_KindOfType(t)) {
    case ATTR_KIND_INTEGER:
    case ATTR_KIND_FIXED:
    case ATTR_KIND_ACCUM: return Attr_IntByteSize(t.Attribute) > PointerSize;
    case ATTR_KIND_FLOAT:
    case ATTR_KIND_STRING: return 1;
    case ATTR_KIND_IN_DEC:
    case ATTR_KIND_EX_DEC:
    case ATTR_KIND_BIT_STRING:
    case ATTR_KIND_COMPLEX: return 0;
    case ATTR_KIND_VOID: DFLOW_ERROR("void型の定数があるの？");
    default: DFLOW_ERROR("知らないTypeのノード");
    }
}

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

void set_info_from_symbol(DictSymbol* s, Object* o, bool register_object = true)
{
    if (!Is_Object_Symbol(s))
        DFLOW_ERROR("このシンボルはオブジェクト名ではない");
    if (register_object && symbol_object(s))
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
    if (!register_object)
        return;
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
    Object* o = make_object_of_symbol(s);
    if (o && o->AnalysisLevel == NO_DEPENDENCE)
        DFLOW_ERROR("変数の解析レベルが未設定");
    return o;
}

/* --- the standard form of an access ---------------------------------------------
 * Accesses are named by a copy of their tree with what does not choose the
 * storage taken out: indexes, arithmetic on pointers, value casts, and the
 * reference nodes turned back into the plain leaves they stand for.  Two
 * accesses whose standard forms are equal name one Object. */
namespace {

bool is_pointer_type(const ILNode* n) { return n && (IL_GetNodeType(n).TypeCode & TYPECODE_IS_POINTER) != 0; }

/* A plain leaf that takes no temporary number of its own. */
ILNode* new_leaf(int32_t kind)
{
    const int32_t counter = IL_TempCounter;
    ILNode* n = IL_NewNode(kind);
    IL_TempCounter = counter;
    return n;
}

/* The node alone: its payload without operands or parent. */
ILNode* copy_alone(const ILNode* n) { return IL_CopyNode(n); }

void set_operand(ILNode* parent, int i, ILNode* op)
{
    IL_SetOp(parent, i, op);
    if (op)
        IL_SetParent(op, parent);
}

/* Gives `copy` the standard forms of the operands listed; false (and the copy
 * freed) when one of them has none. */
bool take_operands(ILNode* copy, const ILNode* n, std::initializer_list<int> ops)
{
    for (int i : ops) {
        const ILNode* op = IL_Op(n, i);
        if (!op)
            continue;
        ILNode* f = Make_Standard_Form(op);
        if (!f) {
            IL_FreeTree(copy);
            return false;
        }
        set_operand(copy, i, f);
    }
    return true;
}

ILNode* standard_copy(const ILNode* n, std::initializer_list<int> ops)
{
    ILNode* c = copy_alone(n);
    return take_operands(c, n, ops) ? c : nullptr;
}

bool const_node_equal(const ILNode* a, const ILNode* b)
{
    return IL_Word(a, IL_WORD_SYMBOL) == IL_Word(b, IL_WORD_SYMBOL);
}

} // namespace

ILNode* Make_Standard_Form(const ILNode* n)
{
    if (!n)
        return nullptr;
    switch (IL_Kind(n)) {
    case IL_ABS:
    case IL_BIT_CONV:
    case IL_BIT_NOT:
    case IL_MINUS:
    case IL_ROUND: return nullptr;
    case IL_ADD:
    case IL_BIT_AND:
    case IL_BIT_COMP:
    case IL_BIT_OR:
    case IL_BIT_XOR:
    case IL_COMP:
    case IL_DIV:
    case IL_ISHIFT:
    case IL_LSHIFT:
    case IL_MAX:
    case IL_MIN:
    case IL_MOD:
    case IL_MUL:
    case IL_POW:
    case IL_RSHIFT:
    case IL_STR_COMP:
    case IL_SUB:
        if (is_pointer_type(IL_Op(n, 1)))
            return Make_Standard_Form(IL_Op(n, 1));
        if (is_pointer_type(IL_Op(n, 2)))
            return Make_Standard_Form(IL_Op(n, 2));
        return nullptr;
    case IL_ARRAY_BASE:
    case IL_ID:
    case IL_TEMP:
    case IL_LIL_ID:
    case IL_LIL_TEMP:
    case IL_REG: return copy_alone(n);
    case IL_ARRAY_BASE_MEMBER: {
        ILNode* m = IL_NewNode(IL_MEMBER);
        const TypePair t = IL_GetNodeType(n);
        IL_SetNodeType(m, t.Attribute, t.TypeCode & ~TYPECODE_IS_POINTER);
        return take_operands(m, n, {1, 2}) ? m : nullptr;
    }
    case IL_ARRAY_CAST: return standard_copy(n, {1, 2});
    case IL_BYTE_INDEX:
    case IL_SCALE_INDEX:
    case IL_SUBSCRIPT_INDEX: return standard_copy(n, {1});
    case IL_CALL:
    case IL_LIB_CALL:
    case IL_MACHINE_CALL: return standard_copy(n, {2});
    case IL_CONST: return Is_Memory_Constant(n) ? IL_CopyTree(n) : nullptr;
    case IL_INDIRECT:
    case IL_MEMBER: return standard_copy(n, {1, 2});
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_OPT_REG: {
        const int32_t k = IL_Kind(n);
        const int32_t plain = k == IL_OPT_ID       ? IL_ID
                              : k == IL_OPT_TEMP   ? IL_TEMP
                              : k == IL_LIL_OPT_ID ? IL_LIL_ID
                              : k == IL_LIL_OPT_TEMP ? IL_LIL_TEMP
                                                     : IL_REG;
        ILNode* c = new_leaf(plain);
        if (plain != IL_REG) {
            const TypePair t = IL_GetNodeType(n);
            IL_SetNodeType(c, t.Attribute, t.TypeCode);
        }
        Copy_RefPoint_Info_Of_Node(c, const_cast<ILNode*>(n));
        return c;
    }
    case IL_TYPE_CAST: return is_pointer_type(n) ? Make_Standard_Form(IL_Op(n, 1)) : nullptr;
    case IL_LIL_CONST: {
        if (!Is_Memory_Constant(n))
            return nullptr;
        ILNode* c = IL_NewNode(IL_CONST);
        const TypePair t = IL_GetNodeType(n);
        IL_SetNodeType(c, t.Attribute, t.TypeCode);
        IL_SetWord(c, IL_WORD_SYMBOL, IL_Word(n, IL_WORD_SYMBOL));
        return c;
    }
    default: break;
    }
    if (!IL_HasWalkableShape(n))
        DFLOW_ERROR("ILツリーが壊れている");
    /* the node with the standard forms of all its children, or none when one
     * child has none (no form is made of the children after it) */
    ILNode* c = copy_alone(n);
    if (IL_IsList(n)) {
        IL_SetListFirst(c, nullptr);
        IL_SetListLast(c, nullptr);
        IL_SetParent(c, nullptr);
    }
    bool whole = true;
    IL_ForEachChildAt(n, [&](const ILNode* child, int operand) {
        if (!whole || !child)
            return;
        ILNode* f = Make_Standard_Form(child);
        if (!f)
            whole = false;
        else if (operand)
            set_operand(c, operand, f);
        else
            IL_ListAppend(c, f);
    });
    if (whole)
        return c;
    IL_FreeTree(c);
    return nullptr;
}

int Is_Same_Standard_Form(const ILNode* a, const ILNode* b)
{
    if (a == b)
        return 1;
    if (!a || !b)
        return 0;
    const int32_t ka = IL_Kind(a), kb = IL_Kind(b);
    switch (ka) {
    case IL_ADDRESS: return kb == IL_ADDRESS && Is_Same_Standard_Form(IL_Op(a, 1), IL_Op(b, 1));
    case IL_ARRAY_BASE:
    case IL_ID:
    case IL_LIL_ID: return kb == ka && IL_Word(a, IL_WORD_SYMBOL) == IL_Word(b, IL_WORD_SYMBOL);
    case IL_TEMP: return kb == ka && IL_Word32(a, IL_WORD_TEMP) == IL_Word32(b, IL_WORD_TEMP);
    case IL_LIL_TEMP: return kb == ka && IL_Word32(a, IL_WORD_LIL_TEMP) == IL_Word32(b, IL_WORD_LIL_TEMP);
    case IL_ARRAY_BASE_MEMBER:
    case IL_MEMBER:
        return (kb == IL_ARRAY_BASE_MEMBER || kb == IL_MEMBER) && Is_Same_Standard_Form(IL_Op(a, 2), IL_Op(b, 2)) &&
               Is_Same_Standard_Form(IL_Op(a, 1), IL_Op(b, 1));
    case IL_ARRAY_CAST:
        return kb == IL_ARRAY_CAST && ((IL_Word32(a, 3) ^ IL_Word32(b, 3)) & 0xE) == 0 &&
               IL_Word32(a, 4) == IL_Word32(b, 4) && Is_Same_Standard_Form(IL_Op(a, 1), IL_Op(b, 1)) &&
               Is_Same_Standard_Form(IL_Op(a, 2), IL_Op(b, 2));
    case IL_BYTE_INDEX:
        return kb == IL_BYTE_INDEX && IL_Word32(a, IL_WORD_BYTE) == IL_Word32(b, IL_WORD_BYTE) &&
               Is_Same_Standard_Form(IL_Op(a, 1), IL_Op(b, 1));
    case IL_SCALE_INDEX:
        return kb == IL_SCALE_INDEX && IL_Word32(a, IL_WORD_BYTE) == IL_Word32(b, IL_WORD_BYTE) &&
               IL_Word32(a, IL_WORD_SHIFT) == IL_Word32(b, IL_WORD_SHIFT) &&
               Is_Same_Standard_Form(IL_Op(a, 1), IL_Op(b, 1));
    case IL_SUBSCRIPT_INDEX: return kb == IL_SUBSCRIPT_INDEX && Is_Same_Standard_Form(IL_Op(a, 1), IL_Op(b, 1));
    case IL_CALL:
    case IL_LIB_CALL:
    case IL_MACHINE_CALL: return kb == ka && Is_Same_Standard_Form(IL_Op(a, 2), IL_Op(b, 2));
    case IL_CONST:
        if (kb == IL_LIL_CONST)
            DFLOW_ERROR("LIL_CONSTは標準形ではない");
        return kb == IL_CONST && const_node_equal(a, b);
    case IL_INDIRECT:
        if (kb != IL_INDIRECT)
            return 0;
        if ((IL_Op(a, 2) || IL_Op(b, 2)) && !Is_Same_Standard_Form(IL_Op(a, 2), IL_Op(b, 2)))
            return 0;
        return Is_Same_Standard_Form(IL_Op(a, 1), IL_Op(b, 1));
    case IL_LIL_CONST: DFLOW_ERROR("LIL_CONSTは標準形ではない");
    default: DFLOW_ERROR("標準形でない式");
    }
}

namespace {

/* The length of a standard form's run of accesses down their first
 * operands.  Is_Same_Standard_Form matches each of these kinds only with a
 * kind of the run and compares their first operands, so two forms it finds
 * the same have runs of one length: a search compares the whole forms only
 * where the lengths agree.  (The n Objects of a chain p->p->...->p differ
 * only at the run's end, n levels down: a search compared each name to the
 * depth of the shorter, n * n steps for each node.) */
int32_t form_spine(const ILNode* f)
{
    int32_t n = 0;
    for (; f; f = IL_Op(f, 1), ++n) {
        switch (IL_Kind(f)) {
        case IL_ADDRESS:
        case IL_ARRAY_BASE_MEMBER:
        case IL_MEMBER:
        case IL_ARRAY_CAST:
        case IL_BYTE_INDEX:
        case IL_SCALE_INDEX:
        case IL_SUBSCRIPT_INDEX:
        case IL_INDIRECT: break;
        default: return n + 1;
        }
    }
    return n;
}

int32_t name_spine(const Object* o)
{
    if (o->SpineOf != o->ObjectName) {
        o->Spine = form_spine(o->ObjectName);
        o->SpineOf = o->ObjectName;
    }
    return o->Spine;
}

/* A segment search makes the standard form of its node once for all the
 * Objects it compares. */
const ILNode* searched_node;
ILNode* searched_form;
int32_t searched_spine;
/* or, where the node's form has a class, that class alone */
uint32_t searched_class;

/* The standard form of a node compared with an Object's name; the form made
 * for the comparison is freed at once. */
bool same_form_as_name(const ILNode* n, const Object* o)
{
    if (!o->ObjectName)
        return false;
    if (n == searched_node && searched_class)
        return Dflow_Name_Class(o) == searched_class;
    if (n == searched_node)
        return searched_form && name_spine(o) == searched_spine && Is_Same_Standard_Form(searched_form, o->ObjectName);
    ILNode* f = Make_Standard_Form(n);
    if (!f)
        return false;
    const bool same = Is_Same_Standard_Form(f, o->ObjectName) != 0;
    IL_FreeTree(f);
    return same;
}

bool same_type(TypePair a, TypePair b) { return a.Attribute == b.Attribute && a.TypeCode == b.TypeCode; }

} // namespace

int Is_Name_Of_Object(const ILNode* n, const Object* o)
{
    const DictSymbol* s = nullptr;
    switch (IL_Kind(n)) {
    case IL_ARRAY_BASE: return o->Kind == OBJ_ARRAY && o->Symbol == IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
    case IL_ARRAY_BASE_MEMBER: return o->Kind == OBJ_ARRAY && same_form_as_name(n, o);
    case IL_ARRAY_CAST:
        return IL_Op(n, 2) && same_type(IL_GetNodeType(IL_Op(n, 2)), o->Type) && same_form_as_name(n, o);
    case IL_BYTE_INDEX:
    case IL_SCALE_INDEX: return o->Kind == OBJ_ARRAY && same_form_as_name(n, o);
    case IL_CALL:
    case IL_LIB_CALL:
    case IL_MACHINE_CALL: return o->Kind == OBJ_SCALAR && same_form_as_name(n, o);
    case IL_CONST:
    case IL_LIL_CONST:
        return Obj_Ref(o, ORF_IsConst) && o->ObjectName &&
               IL_Word(o->ObjectName, IL_WORD_SYMBOL) == IL_Word(n, IL_WORD_SYMBOL);
    case IL_ID:
    case IL_LIL_ID:
        s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
        return (o->Kind == OBJ_SCALAR || o->Kind == OBJ_ARRAY) && o->Symbol == s;
    case IL_INDIRECT:
        return same_type(IL_GetNodeType(n), o->Type) &&
               (o->Kind == OBJ_ARRAY || o->Kind == OBJ_MEMBER || o->Kind == OBJ_INDIRECT) && same_form_as_name(n, o);
    case IL_MEMBER: return (o->Kind == OBJ_MEMBER || o->Kind == OBJ_ARRAY) && same_form_as_name(n, o);
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP: return RP(n) && RP(n)->Object == o;
    case IL_SUBSCRIPT_INDEX: {
        if (o->Kind != OBJ_ARRAY)
            return 0;
        const ILNode* base = IL_Op(n, 1);
        if (base && IL_Kind(base) == IL_ARRAY_BASE)
            return o->Symbol == IL_WordPtr<DictSymbol>(base, IL_WORD_SYMBOL);
        if (base && IL_Kind(base) == IL_OPT_ID)
            return RP(base) && RP(base)->Object && RP(base)->Object->PointTo == o;
        return same_form_as_name(n, o);
    }
    case IL_TEMP: return o->Kind == OBJ_TEMPORARY && o->TempNo == IL_Word32(n, IL_WORD_TEMP);
    case IL_LIL_TEMP: return o->Kind == OBJ_TEMPORARY && o->TempNo == IL_Word32(n, IL_WORD_LIL_TEMP);
    default: DFLOW_ERROR("オブジェクト名ではない");
    }
}

namespace {

const DictSymbol* node_symbol(const ILNode* n) { return IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL); }
bool is_array_node(const ILNode* n) { return (IL_GetNodeType(n).TypeCode & TYPECODE_IS_ARRAY) != 0; }

/* The search of one kind segment of the Object list for the Object a node
 * names: forwards from the segment's start or backwards from its end, up to
 * the next sentinel.  Bit-field regions are passed over where asked. */
/* The search by class, for the accesses whose Objects are known by their
 * names alone: among the Objects of the node's class, the one of the segment
 * that the walk of the segment would meet first.  Null in *done when the
 * node's form has no class. */
Object* search_class(const ILNode* n, int end_sentinel, bool backwards, bool skip_bit_regions, bool* done)
{
    *done = false;
    const int32_t k = IL_Kind(n);
    if (k != IL_INDIRECT && k != IL_MEMBER)
        return nullptr;
    const uint32_t cls = Dflow_Name_Class_Of_Node(n);
    const std::vector<Object*>* named = cls ? Dflow_Objects_Of_Name_Class(cls) : nullptr;
    if (!named)
        return nullptr;
    *done = true;
    const ILNode* outer_node = searched_node;
    const uint32_t outer_class = searched_class;
    searched_node = n;
    searched_class = cls;
    Object* found = nullptr;
    for (Object* x : *named) {
        if (x->ChainKey >> Dflow_ChainKeyShift != (uint64_t)end_sentinel ||
            (skip_bit_regions && Obj_Is(x, OF_IsBitRegion)) || !Is_Name_Of_Object(n, x))
            continue;
        if (!found || (backwards ? x->ChainKey > found->ChainKey : x->ChainKey < found->ChainKey))
            found = x;
    }
    searched_node = outer_node;
    searched_class = outer_class;
    return found;
}

Object* search_segment(const ILNode* n, int end_sentinel, bool backwards, bool skip_bit_regions)
{
    Object* end = Dflow_Sentinels[end_sentinel];
    if (!end)
        return nullptr;
    bool done = false;
    if (Object* found = search_class(n, end_sentinel, backwards, skip_bit_regions, &done); done)
        return found;
    Object* x = backwards ? end->Prev : nullptr;
    if (!backwards) {
        /* the segment starts after the sentinel that ends the one before it */
        Object* start = end;
        while (start->Prev && start->Prev->Kind != OBJ_DUMMY)
            start = start->Prev;
        x = start;
    }
    const ILNode* outer_node = searched_node;
    ILNode* outer_form = searched_form;
    const int32_t outer_spine = searched_spine;
    const uint32_t outer_class = searched_class;
    searched_class = 0;
    searched_node = n;
    searched_form = Make_Standard_Form(n);
    searched_spine = form_spine(searched_form);
    Object* found = nullptr;
    for (; x && x->Kind != OBJ_DUMMY && !found; x = backwards ? x->Prev : x->Next) {
        if (skip_bit_regions && Obj_Is(x, OF_IsBitRegion))
            continue;
        if (Is_Name_Of_Object(n, x))
            found = x;
    }
    if (searched_form)
        IL_FreeTree(searched_form);
    searched_node = outer_node;
    searched_form = outer_form;
    searched_spine = outer_spine;
    searched_class = outer_class;
    return found;
}

/* A memory constant's Object: its name is a CONST node of the same constant. */
Object* search_constant(const ILNode* n)
{
    const uintptr_t constant = IL_Word(n, IL_WORD_SYMBOL);
    for (Object* x = Dflow_Sentinels[SENT_START]->Next; x && x->Kind != OBJ_DUMMY; x = x->Next)
        if (Obj_Ref(x, ORF_IsConst) && x->ObjectName && IL_Word(x->ObjectName, IL_WORD_SYMBOL) == constant)
            return x;
    return nullptr;
}

Object* checked_symbol_object(const DictSymbol* s)
{
    Object* o = symbol_object(s);
    if (o && o->SameSymbolObjects)
        DFLOW_ERROR("同一シンボルの変数情報テーブルが複数ある");
    return o;
}

/* A union member without an Object of its own shares the Object of an earlier
 * member at the same location with the same type (and, for bit fields, the
 * same size). */
Object* earlier_union_member_object(const DictSymbol* s, bool bit_field_tests)
{
    if (!Sym_Is(s, TI_IS_UNION_MEMBER) || Sym_Is(s, TI_IS_ARRAY) ||
        Attr_KindOfType(Dict_GetSymbolType(&s->Attribute)) == ATTR_KIND_STRING || !s->Parent)
        return nullptr;
    const TypePair st = Dict_GetSymbolType(&s->Attribute);
    for (const DictSymbol* m = s->Parent->MemberList; m && m != s; m = m->Next) {
        const TypePair mt = Dict_GetSymbolType(&m->Attribute);
        if (m->Location != s->Location || mt.Attribute != st.Attribute || mt.TypeCode != st.TypeCode)
            continue;
        if (bit_field_tests) {
            const bool mb = Sym_Is(m, TI_IS_BIT_FIELD), sb = Sym_Is(s, TI_IS_BIT_FIELD);
            if (mb != sb)
                continue;
            if (mb) {
                const bool ms = (m->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH) != 0;
                const bool ss = (s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH) != 0;
                if (ms == ss && m->ByteOrBitSize != s->ByteOrBitSize)
                    continue;
            }
        }
        return symbol_object(m);
    }
    return nullptr;
}

bool is_access_kind(int32_t k)
{
    return k == IL_BYTE_INDEX || k == IL_SCALE_INDEX || k == IL_SUBSCRIPT_INDEX || k == IL_INDIRECT || k == IL_MEMBER;
}

/* An access whose storage is a variable's own, down its elements and
 * members (a[i].b, s.in.b), not storage reached through a pointer. */
bool in_named_storage(const ILNode* n)
{
    while (n) {
        switch (IL_Kind(n)) {
        case IL_ARRAY_BASE:
        case IL_ID: return true;
        case IL_SUBSCRIPT_INDEX:
        case IL_MEMBER:
        case IL_ARRAY_BASE_MEMBER: n = IL_Op(n, 1); break;
        default: return false;
        }
    }
    return false;
}

/* The BITFIELD region right above a node, when there is one. */
const ILNode* region_above(const ILNode* n)
{
    const ILNode* p = IL_ParentThroughLinks(n);
    return p && IsBitRegion(p) ? p : nullptr;
}

/* The bit-region Object of an access p->m or s[i].m below a region. */
Object* region_object_of_access(const ILNode* n, const ILNode* region)
{
    const ILNode* m = IL_Op(n, 2);
    if (!m || IL_Kind(m) != IL_ID)
        DFLOW_ERROR("ノードコードが変");
    return Get_Object_Of_Bitfield(node_symbol(m), region);
}

} // namespace

Object* Get_Object_Of_Ref_Or_Name(const ILNode* n)
{
    if (!n)
        return nullptr;
    if (Dflow_IsRefNode(n) && RP(n))
        return RP(n)->Object;
    if (IL_Kind(n) == IL_ID) {
        const DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
        return s ? static_cast<Object*>(s->OptInfo) : nullptr;
    }
    return nullptr;
}

Object* Get_Object_Of_Node(const ILNode* n)
{
    if (!n)
        return nullptr;
    const int32_t kind = IL_Kind(n);
    switch (kind) {
    case IL_ADDRESS:
    case IL_SUBSTR:
    case IL_TYPE_CAST: return Get_Object_Of_Node(IL_Op(n, 1));
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_OPT_REG: return RP(n) ? RP(n)->Object : nullptr;
    default: break;
    }
    /* an access that already carries its reference */
    if (is_access_kind(kind) && Dflow_IsRefNode(IL_Op(n, 3)) && RP(IL_Op(n, 3)))
        return RP(IL_Op(n, 3))->Object;
    switch (kind) {
    case IL_BYTE_INDEX:
    case IL_SCALE_INDEX:
    case IL_SUBSCRIPT_INDEX: {
        const ILNode* base = IL_Op(n, 1);
        if (base && IL_Kind(base) != IL_ARRAY_CAST)
            if (Object* o = Get_Object_Of_Node(base); o && o->Kind == OBJ_ARRAY)
                return o;
        return search_segment(n, SENT_ARRAY_END, true, false);
    }
    case IL_INDIRECT:
        if (!IL_Op(n, 2))
            return search_segment(n, SENT_INDIRECT_END, true, false);
        if (const ILNode* region = region_above(n))
            return region_object_of_access(n, region);
        if (IL_Op(n, 1) && IL_Kind(IL_Op(n, 1)) == IL_SUBSCRIPT_INDEX)
            return search_segment(n, SENT_ARRAY_END, true, true);
        return search_segment(n, SENT_MEMBER_END, false, true);
    case IL_MEMBER: {
        if (const ILNode* region = region_above(n))
            return region_object_of_access(n, region);
        const ILNode* m = IL_Op(n, 2);
        const ILNode* base = IL_Op(n, 1);
        if (m && !is_array_node(m) && !(base && IL_Kind(base) == IL_SUBSCRIPT_INDEX))
            return search_segment(n, SENT_MEMBER_END, true, true);
        return search_segment(n, SENT_ARRAY_END, true, true);
    }
    case IL_ARRAY_BASE: {
        const DictSymbol* s = node_symbol(n);
        return s ? checked_symbol_object(s) : nullptr;
    }
    case IL_ARRAY_BASE_MEMBER: return in_named_storage(n) ? search_segment(n, SENT_ARRAY_END, true, true) : nullptr;
    case IL_ID: {
        const DictSymbol* s = node_symbol(n);
        if (!s || Sym_Kind(s) == KIND_FUNCTION || Sym_Kind(s) == KIND_NAMELIST)
            return nullptr;
        if (const ILNode* region = region_above(n))
            return Get_Object_Of_Bitfield(s, region);
        if (symbol_object(s))
            return checked_symbol_object(s);
        return earlier_union_member_object(s, true);
    }
    case IL_LIL_ID: {
        const DictSymbol* s = node_symbol(n);
        if (!s)
            return nullptr;
        if (Object* o = symbol_object(s)) {
            if (o->Symbol != s)
                DFLOW_ERROR("変数情報テーブルとシンボル辞書の対応が変");
            return o;
        }
        return earlier_union_member_object(s, false);
    }
    case IL_TEMP: return Get_Object_Of_Temp(IL_Word32(n, IL_WORD_TEMP));
    case IL_LIL_TEMP: return Get_Object_Of_Temp(IL_Word32(n, IL_WORD_LIL_TEMP));
    case IL_REG: {
        /* registers are Objects only while the allocation tracks them */
        if (!opt_dflow_ppc || !Dflow_RegistersTracked)
            return nullptr;
        const uint32_t h = IL_Header(n);
        int32_t part = (int32_t)((int32_t)(h << 8) >> 28);
        if (part < 0 || part > 4)
            part = DFLOW_WHOLE_REGISTER;
        const int32_t reg = (int32_t)((h >> 10) & 0x3FF);
        return reg < DFLOW_REGISTER_COUNT ? Dflow_RegisterObjects[reg][part] : nullptr;
    }
    case IL_CONST:
    case IL_LIL_CONST: return search_constant(n);
    case IL_MACHINE_CALL: return search_segment(n, SENT_SCALAR_END, false, false);
    default: return nullptr;
    }
}

namespace {

/* The storage unit of a bit field of a variable: a piece of the variable,
 * not the member symbol's own Object, placed and sized by the region. */
Object* make_region_object_of_member(const ILNode* n, DictSymbol* s, const ILNode* region)
{
    Object* owner = s->Parent && Is_Object_Symbol(s->Parent) ? make_object_of_symbol(s->Parent) : nullptr;
    Object* o = New_Object();
    set_info_from_symbol(s, o, false);
    o->Offset = GetBitRegionOffset(region);
    o->ObjectSize = GetBitRegionSize(region);
    o->ObjectFlags |= OF_IsBitRegion;
    o->Type = IL_GetNodeType(n);
    if (Sym_DeclaredType(s) != DT_ARRAY_POINTER) /* storage reached through a descriptor */
        o->LocationFlags |= OLF_HasFixedLocation;
    if (owner) {
        o->Kind = OBJ_MEMBER;
        Link_Child_Object(owner, o);
        Add_Alias_Of_Object(owner, o, 0);
    }
    Link_Object(o);
    if (is_pointer_node(n))
        o->ObjectFlags |= OF_IsPointer;
    set_level_from_kind(o, is_volatile_node(n));
    return o;
}

/* A bit-field region over an access p->m or s[i].m takes its place and size
 * from the region; the member must be a variable's member. */
void set_region_of_access(Object* o, DictSymbol* member, const ILNode* region)
{
    if (!member || Sym_Kind(member) != KIND_OBJECT)
        DFLOW_ERROR("シンボルの属性が変");
    o->Offset = GetBitRegionOffset(region);
    o->ObjectSize = GetBitRegionSize(region);
    o->ObjectFlags |= OF_IsBitRegion;
}

/* The Object of a member access s.m, a[i].m or a[i].b (the array member b
 * named by ARRAY_BASE_MEMBER, which a subscript then indexes): a piece of
 * the Object of the aggregate, so that a store to it is a store to the
 * aggregate's bytes (to the other members of a union among them). */
Object* member_object_of_node(ILNode* n)
{
    Object* parent = Create_Object_Of_Node(IL_Op(n, 1));
    ILNode* m = IL_Op(n, 2);
    if (!parent || !m || IL_Kind(m) != IL_ID)
        return nullptr;
    DictSymbol* ms = IL_WordPtr<DictSymbol>(m, IL_WORD_SYMBOL);
    const ILNode* region = region_above(n);
    /* a member symbol's own Object takes the access's name */
    if (Object* x = region ? nullptr : find_member(parent, ms); x && !x->ObjectName) {
        x->ObjectName = Dflow_Standard_Name(n);
        Dflow_Note_Object_Name(x);
        return x;
    }
    const bool array = is_array_node(m) || (IL_Op(n, 1) && IL_Kind(IL_Op(n, 1)) == IL_SUBSCRIPT_INDEX);
    Object* o = New_Object();
    o->Kind = array ? OBJ_ARRAY : OBJ_MEMBER;
    o->Symbol = ms;
    o->Type = IL_GetNodeType(n);
    o->ObjectName = Dflow_Standard_Name(n);
    o->ObjectSize = ms ? ms->ByteOrBitSize : node_size(n);
    o->Offset = parent->Offset + (ms ? ms->Location : 0);
    if (region)
        set_region_of_access(o, ms, region);
    if (is_pointer_node(n))
        o->ObjectFlags |= OF_IsPointer;
    Link_Child_Object(parent, o);
    Add_Alias_Of_Object(parent, o, 0);
    Link_Object(o);
    set_level_from_kind(o, is_volatile_node(n));
    return o;
}

/* Under dflow,cray_pointer a pointer variable (a symbol of the pointer shape,
 * not an array) is the only way to what it points to, as a restricted
 * pointer is. */
bool is_cray_pointer(const ILNode* n)
{
    if (!opt_dflow_cray_pointer)
        return false;
    const DictSymbol* s = nullptr;
    if (IL_Kind(n) == IL_ID)
        s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
    else if (IL_Kind(n) == IL_OPT_ID && RP(n))
        s = reinterpret_cast<const DictSymbol*>(RP(n)->SymbolWord);
    return s && Sym_DeclaredType(s) == DT_POINTER && !Sym_Is(s, TI_IS_ARRAY);
}

} // namespace

Object* Create_Object_Of_Node(ILNode* n)
{
    if (!n)
        return nullptr;
    const int32_t kind = IL_Kind(n);
    if (Object* o = Get_Object_Of_Node(n)) {
        if (is_cray_pointer(n))
            o->RefFlags |= ORF_IsRestrictPointer;
        if (opt_dflow_unoptimize_volatile_object && is_volatile_node(n))
            o->AnalysisLevel = UNOPTIMIZABLE;
        return o;
    }
    if (kind == IL_CALL || kind == IL_LIB_CALL || kind == IL_MACHINE_CALL)
        DFLOW_ERROR("CALLは変数でない");
    switch (kind) {
    case IL_ID:
    case IL_LIL_ID: {
        DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
        if (!s || !Is_Object_Symbol(s))
            return nullptr;
        if (const ILNode* region = region_above(n))
            return make_region_object_of_member(n, s, region);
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
    case IL_CONST:
    case IL_LIL_CONST: {
        /* a constant in memory: its name is a CONST node of the constant */
        Object* o = New_Object();
        o->Kind = OBJ_SCALAR;
        o->RefFlags |= ORF_IsConst;
        const TypePair t = IL_GetNodeType(n);
        ILNode* name = IL_NewNode(IL_CONST);
        IL_SetNodeType(name, t.Attribute, t.TypeCode);
        IL_SetWord(name, IL_WORD_SYMBOL, IL_Word(n, IL_WORD_SYMBOL));
        o->ObjectName = name;
        o->Type = t;
        o->ObjectSize = node_size(n);
        o->LocationFlags |= OLF_HasFixedLocation;
        Link_Object(o);
        set_level_from_kind(o, is_volatile_node(n));
        return o;
    }
    case IL_INDIRECT: {
        ILNode* member = IL_Op(n, 2);
        if (member && IL_Kind(member) != IL_ID)
            return nullptr;
        Object* p = base_pointer_object(IL_Op(n, 1));
        Object* o = New_Object();
        if (member) {
            /* p->m: a member of the aggregate the pointer reaches */
            DictSymbol* ms = IL_WordPtr<DictSymbol>(member, IL_WORD_SYMBOL);
            o->Kind = IL_Op(n, 1) && IL_Kind(IL_Op(n, 1)) == IL_SUBSCRIPT_INDEX ? OBJ_ARRAY : OBJ_MEMBER;
            if (ms && Is_Object_Symbol(ms)) {
                set_info_from_symbol(ms, o, false);
                o->Kind = IL_Op(n, 1) && IL_Kind(IL_Op(n, 1)) == IL_SUBSCRIPT_INDEX ? OBJ_ARRAY : OBJ_MEMBER;
            }
            if (!ms || (!ms->Parent && ms->StructNestLevel == 0))
                o->ObjectFlags |= OF_IsGlobalObject;
            if (const ILNode* region = region_above(n))
                set_region_of_access(o, ms, region);
        } else {
            o->Kind = OBJ_INDIRECT;
            o->ObjectSize = node_size(n);
        }
        o->Type = IL_GetNodeType(n);
        o->ObjectName = Dflow_Standard_Name(n);
        o->PointedBy = p;
        if (!p || !Obj_Is(p, OF_IsPointer))
            o->ObjectFlags |= OF_IsGlobalObject;
        if (p) {
            if (!member && !p->PointTo)
                p->PointTo = o;
            o->ObjectFlags |= p->ObjectFlags & (OF_IsParameter | OF_IsGlobalObject);
        }
        if (is_pointer_node(n))
            o->ObjectFlags |= OF_IsPointer;
        Link_Object(o);
        set_level_from_kind(o, is_volatile_node(n));
        return o;
    }
    case IL_MEMBER: return member_object_of_node(n);
    case IL_SUBSCRIPT_INDEX:
    case IL_BYTE_INDEX:
    case IL_SCALE_INDEX: {
        ILNode* base = IL_Op(n, 1);
        if (base && IL_Kind(base) == IL_ARRAY_BASE_MEMBER && in_named_storage(base))
            if (Object* o = member_object_of_node(base); o && o->Kind == OBJ_ARRAY)
                return o;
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
        /* an indexed element is named by its whole access, a scaled or byte
         * index by its base */
        const ILNode* named = kind == IL_SUBSCRIPT_INDEX ? n : base;
        o->Type = IL_GetNodeType(named ? named : n);
        o->ObjectName = Make_Standard_Form(named);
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

} // namespace

int Is_Object_Referenced_In_Function(const Object* o)
{
    if (always_referenced(o))
        return 1;
    if (opt_dflow_convert_to_noopt_node_when_scope_terminate)
        return (o->LocationFlags & OLF_TurnedBackToLeaf) != 0;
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
            return (a->LocationFlags & OLF_TurnedBackToLeaf) != 0;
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
    /* x may be a reference not registered yet: the whole lists answer */
    if ((marks & OLF_IsAliasWithAny) && Is_In_Object_List(x, Dflow_Whole_Any_List(1)))
        return true;
    if ((marks & OLF_IsAliasWithGlobal) && Is_In_Object_List(x, Dflow_Whole_Any_List(2)))
        return true;
    if ((marks & OLF_IsAliasWithIndirect) &&
        (Is_In_Object_List(x, Dflow_Whole_Any_List(3)) || !(o->LocationFlags & OLF_HasFixedLocation)))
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
    if (!IL_HasWalkableShape(t))
        DFLOW_ERROR("ILツリーが壊れている");
    return IL_AnyChild(t, [&](const ILNode* c) { return referenced_in_subtree(o, c); });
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

bool walk_live_cells(const Object* o, const BBlockListNode* cells)
{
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

/* The walk's answers for a list, read once: the walk stops at the first cell
 * that holds the Object or is too small for its number, so a cell counts
 * for the numbers below every earlier cell's size and its own (held), and
 * a number at or past the smallest size meets a small cell unless an earlier
 * one holds it. */
struct HeldCells {
    const Scope* scope = nullptr;
    const BBlockListNode* list = nullptr;
    bool valid = false;
    std::vector<uint32_t> held;
    uint32_t smallest = UINT32_MAX;
};
int32_t live_cells_holds;
HeldCells held_cells[2];

void read_cells(HeldCells& h, const BBlockListNode* cells)
{
    h.scope = current_scope;
    h.list = cells;
    h.valid = true;
    h.held.clear();
    h.smallest = UINT32_MAX;
    for (const BBlockListNode* c = cells; c; c = c->next) {
        if (!c->LiveSet)
            continue;
        const uint32_t limit = std::min(h.smallest, BitSet_Size(c->LiveSet));
        h.smallest = limit;
        const uint32_t words = (limit + 31) / 32;
        if (h.held.size() < words)
            h.held.resize(words, 0u);
        for (uint32_t w = 0; w < words; ++w) {
            uint32_t bits = c->LiveSet[1 + w];
            if (w + 1 == words && limit % 32)
                bits &= (1u << (limit % 32)) - 1;
            h.held[w] |= bits;
        }
    }
}

bool live_in_cells(const Object* o, const BBlockListNode* cells, int which)
{
    if (Is_Elimination_Prohibited_Object(o))
        return true;
    if (live_cells_holds <= 0)
        return walk_live_cells(o, cells);
    HeldCells& h = held_cells[which];
    if (!h.valid || h.list != cells || h.scope != current_scope)
        read_cells(h, cells);
    const uint32_t n = (uint32_t)o->ObjectNo;
    const bool answer = (n / 32 < h.held.size() && (h.held[n / 32] >> (n % 32) & 1u)) ||
                        (n >= h.smallest && Obj_Is(o, OF_IsGlobalObject));
    if (opt_dflow_test && answer != walk_live_cells(o, cells))
        DFLOW_ERROR("a held answer of the scope's live cells differs from their walk");
    return answer;
}

} // namespace

Dflow_LiveCellsHold::Dflow_LiveCellsHold()
{
    if (live_cells_holds++ == 0)
        held_cells[0].valid = held_cells[1].valid = false;
}

Dflow_LiveCellsHold::~Dflow_LiveCellsHold()
{
    if (--live_cells_holds == 0)
        held_cells[0].valid = held_cells[1].valid = false;
}

int Is_Object_Live_At_Scope_Entry(const Object* o) { return live_in_cells(o, current_scope->EntryList, 0); }
int Is_Object_Live_At_Scope_Exit(const Object* o) { return live_in_cells(o, current_scope->ExitList, 1); }
