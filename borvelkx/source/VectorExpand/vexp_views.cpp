/*
 * Views of arrays through descriptors.  An intrinsic that works along one
 * dimension is expanded for the last dimension record only; when the DIM
 * argument is known only at run time the array is seen through an array
 * pointer whose descriptor a branch on DIM fills with the records in the
 * order that puts the selected one last.  The flat view sees the elements of
 * an array one after the other, in array element order, as a vector.
 */
#include "VectorExpand/vexp_views.h"

#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "ParamExpand/expand_tools.h"
#include "IL_Tree/type_sizes.h"
#include "SubscriptExpand/subscript_expand.h"
#include "VectorExpand/vexp_assign.h"
#include "VectorExpand/vexp_dim_switch.h"
#include "VectorExpand/vexp_get_out.h"
#include "VectorExpand/vexp_map_array.h"
#include "VectorExpand/vexp_pointer.h"
#include "VectorExpand/vexp_services.h"
#include "VectorExpand/vexp_shape.h"
#include "VectorExpand/vexp_string_length.h"
#include "VectorExpand/vexp_work_array.h"

namespace {

enum { ARRAY_ORIGIN = 1u << 0 };

TypePair ElementType(const ILNode* n)
{
    TypePair t = IL_GetNodeType(n);
    t.TypeCode &= ~(uint32_t)TYPECODE_IS_ARRAY;
    return t;
}

/* The array pointer of a view: a symbol of the array's element type whose
 * bounds are the members of a new descriptor of the rank, based at the
 * descriptor's base-address member. */
DictSymbol* NewViewSymbol(ILNode* array, int32_t rank, ILNode* anchor)
{
    const DictSymbol blank{};
    DictSymbol* p = Dict_NewSymbol(&blank);
    Dict_SetSymbolType(&p->Attribute, ElementType(array));
    Sym_SetKind(p, KIND_OBJECT);
    Sym_SetDeclaredType(p, DT_ARRAY_POINTER);
    Sym_SetClass(p, CLASS_AUTO);
    p->TypeInfo |= TI_IS_ARRAY | TI_IS_COMPILER_GENERATED;
    p->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    p->Boundary = 8;
    p->ByteOrBitSize = 0;
    if (current_function)
        p->FuncNo = current_function->FuncNo;
    if ((int32_t)IL_GetNodeType(array).Attribute == -1)
        p->StringLengthSymbol = VectorExpand_StringLengthOf(array, anchor);
    p->Array = VectorExpand_NewDescriptorType(rank, false);
    p->StorageFlags |= SYM_HAS_BASE_SYMBOL;
    p->BaseSymbol = p->Array->ArrayDescriptorSymbol->MemberList;
    return p;
}

ILNode* ViewId(DictSymbol* p, const ILNode* array)
{
    ILNode* id = PE_MakeIdOfSymbol(p);
    const TypePair t = IL_GetNodeType(array);
    IL_SetNodeType(id, t.Attribute, t.TypeCode | TYPECODE_IS_ARRAY);
    return id;
}

/* The address statement stores the address of the array's first selected
 * element in the descriptor's base-address member. */
void FinishAddress(ILNode* address, DictSymbol* p, ILNode* anchor)
{
    VectorExpand_ExpandTree(IL_Op(address, 2), anchor);
    const TypePair t = VectorExpand_RetargetRef(IL_Op(address, 1), p->Array->ArrayDescriptorSymbol->MemberList);
    IL_SetNodeType(address, t.Attribute, t.TypeCode);
    VectorExpand_TripletToLower(IL_Op(address, 2));
}

} // namespace

ILNode* VectorExpand_DimView(const ILNode* dim, ILNode* x, ILNode* s)
{
    ArrayDict* r = VectorExpand_ShapeOf(x, s);
    if ((r->Flags & ARRAY_ORIGIN) && !r->RelativeVirtualOrigin)
        VectorExpand_ComputeOrigin(r, s);
    const int32_t n = r->NumOfDims;
    ILNode* sw = IL_NewNode(IL_SWITCH);
    IL_SetOperand(sw, 1, IL_CopyTree(dim));
    IL_SetOperand(sw, 2, IL_NewNode(IL_CASE_LIST));
    VectorExpand_InsertBefore(s, sw);
    DictSymbol* p = NewViewSymbol(x, n, s);
    ILNode* address = VectorExpand_MakeAddressAssign(PE_MakeIdOfSymbol(p), IL_CopyTree(x));
    VectorExpand_InsertBefore(s, address);

    /* case k: P's records 1 ... k-1 take R's, P's record n R's record k, the
     * others move up by one */
    const ArrayDict* view = p->Array;
    ArrayDict* arranged = VectorExpand_NewTransientRecord(n);
    Dict_CopyType(arranged, view);
    std::vector<ILNode*> cases;
    for (int32_t k = 1; k <= n; ++k) {
        for (int32_t j = 1; j <= n; ++j)
            arranged->Dims[j - 1] = view->Dims[j < k ? j - 1 : j == k ? n - 1 : j - 2];
        ILNode* before = IL_PrevStmt(address);
        VectorExpand_FillDescriptor(arranged, r, address);
        ILNode* first = before ? IL_NextStmt(before) : nullptr;
        if (!first || first == address)
            LOGICAL_ERROR(1, "DIMの場合の文がない");
        cases.push_back(first);
    }
    /* a DIM outside 1 ... rank is reported and the statement is skipped */
    ILNode* report = VectorExpand_DimOutOfRange(dim);
    VectorExpand_InsertBefore(address, report);
    BBlock* after = BBlock_Split(IL_GetBBlockOfNode(s), IL_NextStmt(s));
    VectorExpand_BuildDimSwitch(sw, cases.data(), n, report, address, after);
    FinishAddress(address, p, s);
    return ViewId(p, x);
}

ILNode* VectorExpand_FlatView(ILNode* x, ILNode* anchor)
{
    DictSymbol* p = NewViewSymbol(x, 1, anchor);
    ILNode* target = IL_CopyTree(x);
    ILNode* assign = VectorExpand_MakeAddressAssign(ViewId(p, x), target);
    ILNode* address = IL_Op(assign, 2);
    TypePair t = IL_GetNodeType(address);
    IL_SetNodeType(address, t.Attribute, t.TypeCode | TYPECODE_IS_ARRAY);
    VectorExpand_InsertBefore(anchor, assign);
    VectorExpand_ExpandTree(IL_Op(assign, 2), anchor);
    /* every record but the last at its first element; a whole-array name
     * first becomes the section of all its elements, or the view would take
     * the name's first record, the slowest-varying dimension */
    ILNode* section = IL_Op(IL_Op(assign, 2), 1);
    const int32_t rank = VectorExpand_ShapeOf(section, nullptr)->NumOfDims;
    if (rank > 1 && IL_Kind(section) != IL_SUBSCRIPT_INDEX)
        section = VectorExpand_InsertSubscript(section, section);
    if (rank > 1) {
        ILNode** first = VectorExpand_NewIndexTemps(rank - 1);
        for (int32_t k = 0; k < rank - 1; ++k) {
            IL_FreeTree(first[k]);
            first[k] = VectorExpand_IndexConst(1);
        }
        VectorExpand_SubstituteIndices(section, first, -1);
    }
    VectorExpand_ExpandPtrAssign(assign);
    return ViewId(p, x);
}

ILNode* VectorExpand_OrderView(ILNode* order, ILNode* x, ILNode* s)
{
    ArrayDict* r = VectorExpand_ShapeOf(x, s);
    if ((r->Flags & ARRAY_ORIGIN) && !r->RelativeVirtualOrigin)
        VectorExpand_ComputeOrigin(r, s);
    const int32_t n = r->NumOfDims;
    DictSymbol* v = NewViewSymbol(x, n, s);
    const ArrayDict* view = v->Array;
    ILNode* address = VectorExpand_MakeAddressAssign(PE_MakeIdOfSymbol(v), IL_CopyTree(x));
    VectorExpand_InsertBefore(s, address);

    /* the origin, then per record k its multiplier, lower bound and extent */
    ILNode* before = IL_PrevStmt(address);
    VectorExpand_FillDescriptor(view, r, address);
    std::vector<ILNode*> fills;
    ILNode* block_first = IL_ListFirst(IL_GetBBlockOfNode(address)->Stmt);
    for (ILNode* f = before ? IL_NextStmt(before) : IL_Op(block_first, 1); f && f != address; f = IL_NextStmt(f))
        fills.push_back(f);
    if (fills.size() != (size_t)(1 + 3 * n))
        LOGICAL_ERROR(1, "ディスクリプタの設定文の数が不正");

    /* pm, pl, pe walk the multipliers, lower bounds and extents of the
     * declared dimensions 1, 2, ... */
    const TypePair p = PE_TypeOfCode(ATTR_POINTER);
    const ArrayDimension& first = view->Dims[n - 1];
    const intptr_t members[3] = {first.Multiplier, first.LowerBound, first.ExtentSize};
    ILNode* walkers[3];
    for (int32_t m = 0; m < 3; ++m) {
        walkers[m] = IL_NewNode(IL_TEMP);
        IL_SetNodeType(walkers[m], p.Attribute, p.TypeCode);
        ILNode* at = IL_NewNode(IL_ADDRESS);
        IL_SetNodeType(at, p.Attribute, p.TypeCode | TYPECODE_IS_POINTER);
        IL_SetOperand(at, 1, VectorExpand_IndexId(reinterpret_cast<DictSymbol*>(members[m])));
        ILNode* init = IL_NewNode(IL_ASSIGN);
        IL_SetNodeType(init, p.Attribute, p.TypeCode);
        IL_SetOperand(init, 1, IL_CopyTree(walkers[m]));
        IL_SetOperand(init, 2, at);
        VectorExpand_InsertBefore(fills[1], init);
    }
    /* case k stores record k's values through them */
    std::vector<ILNode*> cases;
    for (int32_t k = 0; k < n; ++k) {
        for (int32_t m = 0; m < 3; ++m) {
            ILNode* store = fills[(size_t)(1 + 3 * k + m)];
            ILNode* through = IL_NewNode(IL_INDIRECT);
            VectorExpand_IndexTyped(through);
            IL_SetOperand(through, 1, IL_CopyTree(walkers[m]));
            IL_ReplaceNode(IL_Op(store, 1), through);
        }
        cases.push_back(fills[(size_t)(1 + 3 * k)]);
    }
    ILNode* sw = IL_NewNode(IL_SWITCH);
    IL_SetOperand(sw, 1, order);
    IL_SetOperand(sw, 2, IL_NewNode(IL_CASE_LIST));
    VectorExpand_InsertBefore(fills[1], sw);
    ILNode* value = IL_CopyTree(order);
    ILNode* report = SubscriptExpand_ReportCall("ORDER", &value, 1);
    VectorExpand_InsertBefore(address, report);
    const int32_t w = AttrCodeByteSize(VectorExpand_IndexCode());
    ILNode* steps[3];
    for (int32_t m = 0; m < 3; ++m) {
        ILNode* next = IL_NewNode(IL_ADD);
        IL_SetNodeType(next, p.Attribute, p.TypeCode);
        IL_SetOperand(next, 1, IL_CopyTree(walkers[m]));
        IL_SetOperand(next, 2, VectorExpand_IndexConst(w));
        steps[m] = IL_NewNode(IL_ASSIGN);
        IL_SetNodeType(steps[m], p.Attribute, p.TypeCode);
        IL_SetOperand(steps[m], 1, IL_CopyTree(walkers[m]));
        IL_SetOperand(steps[m], 2, next);
        VectorExpand_InsertBefore(address, steps[m]);
    }
    for (ILNode* w_node : walkers)
        IL_FreeTree(w_node);
    /* once per element of ORDER; the branch inside the loop body */
    VectorExpand_ExpandTree(IL_Op(sw, 1), sw);
    VectorExpand_ExpandArrayAssign(sw, IL_Op(sw, 1), steps[2], -1);
    BBlock* after = BBlock_Split(IL_GetBBlockOfNode(s), IL_NextStmt(s));
    VectorExpand_BuildDimSwitch(sw, cases.data(), n, report, steps[0], after);
    FinishAddress(address, v, s);
    return ViewId(v, x);
}
