/*
 * Replaces the assignment of a structure constructor by one assignment per component, inserted
 * before an anchor, and then deletes the original statement. The left side serves as a template:
 * VectorExpand_StructTarget finds or builds the node in it that names the variable, and the
 * expansion loop renames and retypes that node for each component before copying the whole tree. A
 * component declared as an array descriptor first goes through VectorExpand_DescriptorView, so its
 * assignment refers to an array pointer and not to the descriptor structure.
 */
#include "VectorExpand/vexp_struct.h"

#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "MEM/mem_mgr.h"
#include "VectorExpand/vexp_services.h"
#include "VectorExpand/vexp_shape.h"


namespace {

bool Is(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }
DictSymbol* SymbolOf(const ILNode* n) { return IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL); }

void SetArrayMark(ILNode* n, bool on)
{
    TypePair t = IL_GetNodeType(n);
    t.TypeCode = on ? (t.TypeCode | TYPECODE_IS_ARRAY) : (t.TypeCode & ~(uint32_t)TYPECODE_IS_ARRAY);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
}

int32_t MemberCount(const DictSymbol* s)
{
    int32_t n = 0;
    for (const DictSymbol* m = s->MemberList; m; m = m->Next)
        ++n;
    return n;
}

/* Gives t the symbol s (an ID or ARRAY_BASE names it directly). */
void Name(ILNode* t, DictSymbol* s) { IL_SetWordPtr(t, IL_WORD_SYMBOL, s); }

ILNode* TypeId(const ILNode* construct)
{
    DictSymbol* type = SymbolOf(IL_Op(construct, 2));
    ILNode* id = IL_NewNode(IL_ID);
    IL_SetWordPtr(id, IL_WORD_SYMBOL, type);
    TypePair t = Dict_GetSymbolType(&type->Attribute);
    t.TypeCode &= ~(uint32_t)TYPECODE_IS_POINTER;
    IL_SetNodeType(id, t.Attribute, t.TypeCode);
    return id;
}

} // namespace

// Relies on the member order of a descriptor: one member that is skipped here, the origin, then r
// multipliers, r extents and r lower bounds, each group running from the last dimension record to
// the first. That makes 2 + 3r members, so 8 members give r = 2 and the third member is the
// multiplier of Dims[1]. Fewer than 5 members end in the logical error.
DictSymbol* VectorExpand_DescriptorView(DictSymbol* x)
{
    const int32_t n = MemberCount(x);
    const int32_t r = (n - 2) / 3;
    if (r < 1)
        LOGICAL_ERROR(1, "配列ディスクリプタの次元数エラー");
    ArrayDict* view = VectorExpand_NewTransientRecord(r);
    view->ArrayDescriptorSymbol = x;
    view->Flags |= 1u | (1u << 1);
    DictSymbol* m = x->MemberList->Next;
    view->RelativeVirtualOrigin = (intptr_t)m;
    view->TotalNumOfElems = 0;
    m = m->Next;
    for (int32_t k = r; k >= 1; --k, m = m->Next) {
        // The record's fields take member symbols cast to integers, not numbers, and the flag bits
        // mark them as such.
        view->Dims[k - 1].Flags |= 1u;
        view->Dims[k - 1].Multiplier = (intptr_t)m;
    }
    for (int32_t k = r; k >= 1; --k, m = m->Next) {
        view->Dims[k - 1].Flags |= 1u << 1;
        // No member holds an upper bound, so the field stays 0 and the extent member is given
        // instead.
        view->Dims[k - 1].UpperBound = 0;
        view->Dims[k - 1].ExtentSize = (intptr_t)m;
    }
    for (int32_t k = r; k >= 1; --k, m = m->Next) {
        view->Dims[k - 1].Flags |= 1u << 2;
        view->Dims[k - 1].LowerBound = (intptr_t)m;
    }
    auto* p = static_cast<DictSymbol*>(AllocSectionMemZero(VectorExpandPhaseWork, (int32_t)sizeof(DictSymbol)));
    Dict_SetSymbolType(&p->Attribute, PE_TypeOfCode(ATTR_POINTER));
    Sym_SetKind(p, KIND_OBJECT);
    Sym_SetDeclaredType(p, DT_ARRAY_POINTER);
    p->TypeInfo |= TI_IS_ARRAY | TI_IS_COMPILER_GENERATED;
    p->SymbolFlags &= ~(uint32_t)SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    p->ByteOrBitSize = PointerSize;
    p->Array = view;
    return p;
}

ILNode* VectorExpand_StructTarget(ILNode* x, ILNode* construct)
{
    ILNode* n = x;
    while (Is(n, IL_SUBSCRIPT_INDEX))
        n = IL_Op(n, 1);
    ILNode* target = nullptr;
    switch (n ? IL_Kind(n) : -1) {
    case IL_ARRAY_BASE:
    case IL_ID: target = n; break;
    case IL_ARRAY_BASE_MEMBER:
    case IL_MEMBER: target = IL_Op(n, 2); break;
    case IL_ARRAY_CAST:
    case IL_INDIRECT:
        // An indirect reference may name no variable; an ID of the constructor's type is then
        // attached, which gives the caller a symbol with a member list and a node to rename.
        if (!IL_Op(n, 2))
            IL_SetOperand(n, 2, TypeId(construct));
        target = IL_Op(n, 2);
        break;
    default: LOGICAL_ERROR(1, "構造体構成子の代入先として想定していないノードが現われた");
    }
    if (!Is(x, IL_SUBSCRIPT_INDEX))
        return target;
    /* an element of an array of structures: its member is named under a MEMBER */
    ILNode* name;
    if (Is(target, IL_ARRAY_BASE)) {
        name = IL_NewNode(IL_ID);
        Name(name, SymbolOf(target));
    } else if (Is(target, IL_ID)) {
        name = IL_CopyNode(target);
    } else {
        name = target;
    }
    IL_CopyNodeType(name, x);
    ILNode* member = IL_NewNode(IL_MEMBER);
    IL_CopyNodeType(member, x);
    // The MEMBER must take x's place in the statement before x becomes its operand. The caller's
    // pointer to the left side is stale afterwards and has to be read again.
    IL_SwapNodes(x, member);
    IL_SetOperand(member, 1, x);
    if (IL_Parent(name))
        IL_DetachNode(name);
    IL_SetOperand(member, 2, name);
    return name;
}

void VectorExpand_ExpandStructConstruct(ILNode* s, ILNode* anchor)
{
    ILNode* construct = IL_Op(s, 2);
    ILNode* x = IL_Op(s, 1);
    ILNode* t = VectorExpand_StructTarget(x, construct);
    x = IL_Op(s, 1); /* a MEMBER may have taken its place */
    DictSymbol* v = SymbolOf(t);
    if (!v->MemberList)
        v->MemberList = Dict_CopySymbol(SymbolOf(IL_Op(construct, 2)))->MemberList;
    DictSymbol* m = v->MemberList;
    ILNode* values = IL_Op(construct, 1);
    for (ILNode* value = values ? IL_ListFirst(values) : nullptr; value && m;
         value = IL_NextElement(value), m = m->Next) {
        DictSymbol* target = Sym_DeclaredType(m) == DT_ARRAY_DESCRIPTOR ? VectorExpand_DescriptorView(m) : m;
        // This overwrites the symbol in the template, which is why v and its member list were
        // fetched before the loop.
        Name(t, target);
        IL_CopyNodeType(t, value);
        IL_CopyNodeType(x, value);
        const bool string = Attr_KindOfType(IL_GetNodeType(value)) == ATTR_KIND_STRING;
        if (string) {
            // For characters the attribute word carries the length, so it comes from the
            // component: a 3-character value assigned to a 10-character component keeps 10 on the
            // left side.
            const TypePair mt = Dict_GetSymbolType(&target->Attribute);
            TypePair xt = IL_GetNodeType(x);
            IL_SetNodeType(x, mt.Attribute, xt.TypeCode);
            TypePair tt = IL_GetNodeType(t);
            IL_SetNodeType(t, mt.Attribute, tt.TypeCode);
        }
        SetArrayMark(x, Sym_Is(target, TI_IS_ARRAY));
        SetArrayMark(t, Sym_Is(target, TI_IS_ARRAY));
        ILNode* assign = IL_NewNode(string ? IL_STR_ASSIGN : IL_ASSIGN);
        IL_CopyNodeType(assign, x);
        IL_SetOperand(assign, 1, IL_CopyTree(x));
        // The value is copied because the constructor goes away with s below.
        IL_SetOperand(assign, 2, IL_CopyTree(value));
        VectorExpand_InsertBefore(anchor, assign);
    }
    BBlock_DeleteStmt(s, 1);
}
