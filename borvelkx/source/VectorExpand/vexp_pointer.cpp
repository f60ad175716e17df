#include "VectorExpand/vexp_pointer.h"

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"
#include "VectorExpand/vexp_get_out.h"
#include "VectorExpand/vexp_map_array.h"
#include "VectorExpand/vexp_services.h"
#include "VectorExpand/vexp_shape.h"

namespace {

enum { DIM_MULTIPLIER = 1u << 0, DIM_UPPER = 1u << 1, DIM_LOWER = 1u << 2 };
enum { ARRAY_ORIGIN = 1u << 0 };

bool Is(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }
DictSymbol* SymbolOf(const ILNode* n) { return IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL); }
bool IsArrayValued(const ILNode* n) { return n && (IL_GetNodeType(n).TypeCode & TYPECODE_IS_ARRAY) != 0; }

void SetArrayMark(ILNode* n, bool on)
{
    TypePair t = IL_GetNodeType(n);
    t.TypeCode = on ? (t.TypeCode | TYPECODE_IS_ARRAY) : (t.TypeCode & ~(uint32_t)TYPECODE_IS_ARRAY);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
}

void SetKind(ILNode* n, int32_t kind) { IL_SetHeader(n, (IL_Header(n) & ~0x3FFu) | (uint32_t)kind); }

/* The value the multiplier member of a disassociated pointer holds: only bit 31 of its low word. */
Csym* DisassociationValue()
{
    if (!opt_vexp_mode64bit)
        return Dict_LookupIntConst(ATTR_SIGNED_INT_4, 0x80000000u, 0xFFFFFFFFu);
    return Dict_LookupIntConst(ATTR_SIGNED_INT_8, 0x80000000u, 0);
}

/* A CONST of the index type of a fixed field: sign-extended or, for an
 * extent, with a zero high word. */
ILNode* FieldConst(intptr_t value, bool zero_high)
{
    const int32_t code = VectorExpand_IndexCode();
    const uint32_t low = (uint32_t)(int32_t)value;
    const uint32_t high = zero_high || (int32_t)value >= 0 ? 0 : 0xFFFFFFFFu;
    ILNode* n = IL_NewNode(IL_CONST);
    const TypePair t = PE_TypeOfCode(code);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupIntConst(code, low, high));
    return n;
}

ILNode* SymbolId(DictSymbol* s)
{
    ILNode* id = PE_MakeIdOfSymbol(s);
    const TypePair t = Dict_GetSymbolType(&s->Attribute);
    IL_SetNodeType(id, t.Attribute, t.TypeCode);
    return id;
}

/* One field assignment made from the template: left side member, right side value. */
void FieldAssign(const ILNode* templ, DictSymbol* member, ILNode* value, ILNode* stmt)
{
    ILNode* copy = IL_CopyTree(templ);
    VectorExpand_RetargetRef(IL_Op(copy, 1), member);
    IL_ReplaceNode(IL_Op(copy, 2), value);
    IL_CopyNodeType(copy, IL_Op(copy, 1));
    VectorExpand_InsertBefore(stmt, copy);
}

} // namespace

TypePair VectorExpand_RetargetRef(ILNode* r, DictSymbol* s)
{
    ILNode* n = r;
    for (;;) {
        if (Is(n, IL_ID)) {
            IL_SetWordPtr(n, IL_WORD_SYMBOL, s);
            break;
        }
        if (Is(n, IL_INDIRECT) && (Sym_DeclaredType(s) == DT_ARRAY_DESCRIPTOR ||
                                   (s->Parent && Sym_DeclaredType(s->Parent) == DT_ARRAY_DESCRIPTOR)) &&
            IL_Op(n, 2)) {
            n = IL_Op(n, 2);
            continue;
        }
        if (Is(n, IL_MEMBER) && (!IsArrayValued(n) || IsArrayValued(IL_Op(n, 2)))) {
            n = IL_Op(n, 2);
            continue;
        }
        n = IL_ReplaceNode(n, PE_MakeIdOfSymbol(s));
        break;
    }
    const TypePair t = Dict_GetSymbolType(&s->Attribute);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    if (n != r)
        IL_SetNodeType(r, t.Attribute, t.TypeCode);
    return t;
}

void VectorExpand_RetypeSource(ILNode* y, TypePair type)
{
    for (;;) {
        IL_SetNodeType(y, type.Attribute, type.TypeCode);
        switch (IL_Kind(y)) {
        case IL_CALL: {
            ILNode* list = IL_Op(y, 1);
            if (!list || !(IL_Header(list) & ARG_LIST_HAS_RETURN_TYPE) || !IL_ListLast(list))
                LOGICAL_ERROR(1, "返却値型symbolがない");
            IL_SetHeader(list, IL_Header(list) & ~(uint32_t)ARG_LIST_HAS_RETURN_TYPE);
            IL_FreeTree(IL_DetachNode(IL_ListLast(list)));
            return;
        }
        case IL_CONST: return;
        case IL_ID: {
            DictSymbol* s = SymbolOf(y);
            if (!s->Array || !s->Array->ArrayDescriptorSymbol)
                LOGICAL_ERROR(1, "配列ポインタ代入元にあるまじきノード");
            IL_SetWordPtr(y, IL_WORD_SYMBOL, s->Array->ArrayDescriptorSymbol);
            return;
        }
        case IL_INDIRECT:
        case IL_MEMBER: y = IL_Op(y, 2); break;
        default: LOGICAL_ERROR(1, "配列ポインタ代入元にあるまじきノード");
        }
    }
}

void VectorExpand_PtrAssignFromPtr(ILNode* s)
{
    ILNode* x = IL_Op(s, 1);
    ILNode* y = IL_Op(s, 2);
    const ArrayDict* dp = VectorExpand_ShapeOf(x, s);
    DictSymbol* descriptor = dp->ArrayDescriptorSymbol;
    if (!descriptor || !descriptor->MemberList)
        LOGICAL_ERROR(1, "配列ポインタのディスクリプタがない");
    const bool null_pointer = Is(y, IL_CONST);
    const TypePair type = VectorExpand_RetargetRef(x, null_pointer ? descriptor->MemberList : descriptor);
    VectorExpand_RetypeSource(y, type);
    IL_SetNodeType(s, type.Attribute, type.TypeCode);
    if (!null_pointer) {
        SetKind(s, IL_STR_ASSIGN);
        return;
    }
    /* base address = null, then the first multiplier marks the pointer disassociated */
    VectorExpand_InsertBefore(s, IL_CopyTree(s));
    DictSymbol* marker = descriptor->MemberList->Next ? descriptor->MemberList->Next->Next : nullptr;
    if (!marker)
        LOGICAL_ERROR(1, "配列ポインタのディスクリプタがない");
    const TypePair mt = VectorExpand_RetargetRef(IL_Op(s, 1), marker);
    ILNode* value = IL_Op(s, 2);
    IL_SetNodeType(value, mt.Attribute, mt.TypeCode);
    IL_SetWordPtr(value, IL_WORD_SYMBOL, DisassociationValue());
    const TypePair vt = PE_TypeOfCode(opt_vexp_mode64bit ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4);
    IL_SetNodeType(value, vt.Attribute, vt.TypeCode);
    IL_SetNodeType(s, mt.Attribute, mt.TypeCode);
}

void VectorExpand_FillDescriptor(const ArrayDict* dp, const ArrayDict* dt, ILNode* s)
{
    ILNode* templ = IL_NewNode(IL_ASSIGN);
    IL_SetOperand(templ, 1, IL_CopyTree(IL_Op(s, 1)));
    IL_SetOperand(templ, 2, IL_CopyTree(IL_Op(IL_Op(s, 2), 1)));
    if (dp->Flags & ARRAY_ORIGIN)
        FieldAssign(templ, reinterpret_cast<DictSymbol*>(dp->RelativeVirtualOrigin),
                    dt->Flags & ARRAY_ORIGIN ? SymbolId(reinterpret_cast<DictSymbol*>(dt->RelativeVirtualOrigin))
                                             : FieldConst(dt->RelativeVirtualOrigin, false),
                    s);
    for (int32_t d = 1; d <= dp->NumOfDims; ++d) {
        const ArrayDimension& p = dp->Dims[d - 1];
        const ArrayDimension& t = dt->Dims[d - 1];
        if (p.Flags & DIM_MULTIPLIER)
            FieldAssign(templ, reinterpret_cast<DictSymbol*>(p.Multiplier),
                        t.Flags & DIM_MULTIPLIER ? SymbolId(reinterpret_cast<DictSymbol*>(t.Multiplier))
                                                 : FieldConst(t.Multiplier, false),
                        s);
        if (p.Flags & DIM_LOWER)
            FieldAssign(templ, reinterpret_cast<DictSymbol*>(p.LowerBound),
                        t.Flags & DIM_LOWER ? SymbolId(reinterpret_cast<DictSymbol*>(t.LowerBound))
                                            : FieldConst(t.LowerBound, false),
                        s);
        if (p.Flags & (DIM_UPPER | DIM_LOWER))
            FieldAssign(templ, reinterpret_cast<DictSymbol*>(p.ExtentSize),
                        t.Flags & (DIM_UPPER | DIM_LOWER) ? SymbolId(reinterpret_cast<DictSymbol*>(t.ExtentSize))
                                                          : FieldConst(t.ExtentSize, true),
                        s);
    }
    IL_FreeTree(templ);
}

void VectorExpand_PtrAssignTarget(ILNode* s)
{
    ILNode* x = IL_Op(s, 1);
    ILNode* address = IL_Op(s, 2);
    ILNode* t = IL_Op(address, 1);
    const ArrayDict* dp = VectorExpand_ShapeOf(x, s);
    ArrayDict* dt = nullptr;
    switch (t ? IL_Kind(t) : -1) {
    case IL_ID:
    case IL_INDIRECT:
    case IL_MEMBER: dt = VectorExpand_ShapeOf(t, s); break;
    case IL_SUBSCRIPT_INDEX:
    case IL_SUBSTR:
        VectorExpand_ExpandTree(address, nullptr);
        dt = VectorExpand_ShapeOf(IL_Op(IL_Op(s, 2), 1), s);
        /* a pointer to a section is indexed from 1 */
        for (int32_t d = 1; d <= dt->NumOfDims; ++d) {
            dt->Dims[d - 1].Flags &= ~(uint32_t)DIM_LOWER;
            dt->Dims[d - 1].LowerBound = 1;
        }
        break;
    default: LOGICAL_ERROR(1, "配列ポインタ代入のADDRESSの下に想定していないノードがある");
    }
    if ((dt->Flags & ARRAY_ORIGIN) && !dt->RelativeVirtualOrigin)
        VectorExpand_ComputeOrigin(dt, s);
    VectorExpand_FillDescriptor(dp, dt, s);

    address = IL_Op(s, 2);
    t = IL_Op(address, 1);
    ILNode* minus = IL_NewOperationLike(IL_MINUS, address, t);
    IL_ReplaceNode(address, minus);
    if (!(Is(t, IL_ID) && SymbolOf(t) && Sym_Is(SymbolOf(t), TI_IS_ARRAY)))
        VectorExpand_ExpandTree(minus, nullptr);
    DictSymbol* descriptor = dp->ArrayDescriptorSymbol;
    const TypePair type = VectorExpand_RetargetRef(IL_Op(s, 1), descriptor->MemberList);
    IL_SetNodeType(s, type.Attribute, type.TypeCode);
    /* the target becomes its first element */
    VectorExpand_TripletToLower(IL_Op(minus, 1));
    ILNode* operand = IL_Op(minus, 1);
    SetArrayMark(operand, false);
    ILNode* new_address = IL_NewOperationLike(IL_ADDRESS, minus, operand);
    const TypePair p = PE_TypeOfCode(ATTR_POINTER);
    IL_SetNodeType(new_address, p.Attribute, p.TypeCode | TYPECODE_IS_POINTER);
    IL_ReplaceNode(minus, new_address);
}

void VectorExpand_TripletToLower(ILNode* tree)
{
    IL_VisitPostOrder(tree, [](ILNode* n) {
        if (!Is(n, IL_SUBSCRIPT_LIST))
            return;
        bool had_triplet = false;
        for (ILNode* e = IL_ListFirst(n); e;) {
            ILNode* next = IL_NextElement(e);
            if (Is(e, IL_TRIPLET)) {
                had_triplet = true;
                IL_ReplaceNode(e, IL_DetachNode(IL_Op(e, 1)));
            }
            e = next;
        }
        if (had_triplet)
            SetArrayMark(IL_ParentThroughLinks(n), false);
    });
}

void VectorExpand_ExpandPtrAssign(ILNode* s)
{
    if (Is(IL_Op(s, 2), IL_ADDRESS))
        VectorExpand_PtrAssignTarget(s);
    else
        VectorExpand_PtrAssignFromPtr(s);
}

DictSymbol* VectorExpand_FindMemberAt(DictSymbol* list, const DictSymbol* m, int32_t base)
{
    auto code = [](const DictSymbol* s) {
        if (Sym_DeclaredType(s) == DT_POINTER)
            return (int32_t)ATTR_POINTER;
        if (Sym_Is(s, TI_IS_STRUCT | TI_IS_UNION))
            return (int32_t)ATTR_STRUCTURE;
        return Attr_CodeOfType(Dict_GetSymbolType(&s->Attribute));
    };
    for (DictSymbol* x = list; x; x = x->Next) {
        if (x->Location - base == m->Location && code(x) == code(m) && x->ByteOrBitSize == m->ByteOrBitSize)
            return x;
        if (Sym_Is(x, TI_IS_STRUCT | TI_IS_UNION))
            if (DictSymbol* inner = VectorExpand_FindMemberAt(x->MemberList, m, base))
                return inner;
    }
    return nullptr;
}

void VectorExpand_ExpandPtrRef(ILNode* n)
{
    ILNode* pointer = IL_Op(n, 1);
    DictSymbol* p = SymbolOf(pointer);
    ILNode* member = IL_OperandCount(n) >= 2 ? IL_Op(n, 2) : nullptr;
    if (!(p->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH)) {
        TypePair type;
        if (member) {
            const DictSymbol* outer = SymbolOf(member);
            while (outer->Parent)
                outer = outer->Parent;
            type = Dict_GetSymbolType(&outer->Attribute);
            type.TypeCode |= TYPECODE_IS_ARRAY;
        } else if (Is(n, IL_ARRAY_CAST)) {
            type = IL_GetNodeType(IL_ParentThroughLinks(n));
            type.TypeCode |= TYPECODE_IS_ARRAY;
        } else {
            type = IL_GetNodeType(n);
        }
        Dict_SetSymbolType(&p->Attribute, type);
        p->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
        p->ByteOrBitSize = 0;
        Sym_SetKind(p, KIND_OBJECT);
        Sym_SetDeclaredType(p, DT_ARRAY_POINTER);
        p->TypeInfo |= TI_IS_COMPILER_GENERATED;
        if (p->Next)
            LOGICAL_ERROR(1, "配列ポインタsymbolがチェインに繋がっている");
        if (current_function) {
            p->Next = current_function->TypeSymbolList;
            current_function->TypeSymbolList = p;
        }
    }
    IL_DetachNode(pointer);
    if (member) {
        const DictSymbol* m = SymbolOf(member);
        const DictSymbol* outer = m;
        while (outer->Parent)
            outer = outer->Parent;
        if (Sym_Is(p, TI_IS_STRUCT | TI_IS_UNION) && !p->MemberList)
            Dict_CopyMemberList(p, outer, -p->Location);
        DictSymbol* at = VectorExpand_FindMemberAt(p->MemberList, m, p->Location);
        if (!at)
            LOGICAL_ERROR(1, "該当するメンバが無い");
        IL_SetWordPtr(pointer, IL_WORD_SYMBOL, at);
    }
    IL_CopyNodeType(pointer, n);
    IL_ReplaceNode(n, pointer);
    if (!Is(IL_ParentThroughLinks(pointer), IL_SUBSCRIPT_INDEX))
        VectorExpand_InsertSubscript(pointer, pointer);
    else
        VectorExpand_ToArrayBase(pointer);
}
