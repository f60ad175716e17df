/*
 * Works out the shape of an array expression as a record of bounds, extents, multipliers and an
 * element count. VectorExpand_ShapeOf walks down from the expression to the node that decides its
 * shape, then copies a symbol's record or hands over to the code for sections, constructors or
 * library calls, which may call it again for their arguments. Sizes known now are stored as
 * numbers; others become temporaries whose assignments are placed before the anchor statement. A
 * null anchor lets a caller ask for rank or constant counts, and the temporaries then get no
 * value. The records live in the phase's work section, which must exist before a shape is asked
 * for.
 */
#include "VectorExpand/vexp_shape.h"

#include <algorithm>
#include <vector>

#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IL_Tree/type_sizes.h"
#include "IL_Tree/il_rewrite.h"
#include "MEM/mem_mgr.h"
#include "ParamExpand/expand_tools.h"
#include "BBlock/bblock_mgr.h"
#include "VectorExpand/vexp_dim_switch.h"
#include "VectorExpand/vexp_assign.h"
#include "VectorExpand/vexp_lib_call.h"
#include "VectorExpand/vexp_routines.h"
#include "VectorExpand/vexp_alloc.h"
#include "VectorExpand/vexp_fold.h"
#include "VectorExpand/vexp_get_out.h"
#include "VectorExpand/vexp_map_array.h"
#include "VectorExpand/vexp_pointer.h"
#include "VectorExpand/vexp_services.h"
#include "VectorExpand/vexp_string_length.h"
#include "VectorExpand/vexp_work_array.h"

// A macro rather than a function, so that __LINE__ gives the place of the failed check.
#define ShapeError(text) LogicalError("VectorExpand/create_array_id", __LINE__, 1, (text), nullptr)

namespace {

// A set flag means that the matching field holds a symbol's address instead of a number; DIM_UPPER
// covers both UpperBound and ExtentSize. Flag and field must change together.
constexpr uint32_t DIM_MULTIPLIER = VEXP_DIM_ADJ_MULTIPLIER, DIM_UPPER = VEXP_DIM_ADJ_UPPER, DIM_LOWER = VEXP_DIM_ADJ_LOWER;
// These follow the same rule for the origin and the element count of the whole record. A set flag
// with a field of 0 stands for a run-time value that has not been computed yet.
constexpr uint32_t ARRAY_ORIGIN = VEXP_ARRAY_ADJ_ORIGIN, ARRAY_COUNT = VEXP_ARRAY_ADJ_COUNT;

// Record numbers start at 1 and are not range-checked here.
ArrayDimension& Record(ArrayDict* type, int32_t k) { return type->Dims[k - 1]; }
const ArrayDimension& Record(const ArrayDict* type, int32_t k) { return type->Dims[k - 1]; }

bool IsArrayValued(const ILNode* n) { return n && (IL_GetNodeType(n).TypeCode & TYPECODE_IS_ARRAY) != 0; }

ILNode* IndexId(const void* symbol) { return VectorExpand_IndexId(static_cast<const DictSymbol*>(symbol)); }

bool IsConst(const ILNode* n) { return n && IL_Kind(n) == IL_CONST; }

// The caller must have checked that n is a CONST. Constants under 8 bytes use the low word with
// its sign: FFFFFFFF gives -1. For wider ones both words are joined.
int64_t ConstValue(const ILNode* n)
{
    const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
    const uint64_t low = Csym_Low(c), high = Csym_High(c);
    if (c->ByteSize >= 8)
        return (int64_t)(low | high << 32);
    return (int64_t)(int32_t)low;
}

ILNode* Assign(ILNode* target, ILNode* source)
{
    ILNode* a = IL_NewNode(IL_ASSIGN);
    const TypePair t = IL_GetNodeType(target);
    IL_SetNodeType(a, t.Attribute, t.TypeCode);
    IL_SetOperand(a, 1, target);
    IL_SetOperand(a, 2, source);
    return a;
}

/* t = value before the anchor; without an anchor the statement is dropped. */
void AssignBefore(ILNode* anchor, DictSymbol* t, ILNode* value)
{
    // The statement is built even without an anchor, so that value has an owner and is freed with
    // it. Either way the caller must not use value again.
    ILNode* statement = Assign(IndexId(t), value);
    if (anchor)
        VectorExpand_InsertBefore(anchor, statement);
    else
        IL_FreeTree(statement);
}

// The shape code changes flags, bounds and origins of the records it gets. Working on a copy keeps
// the symbol's own declaration unchanged.
ArrayDict* CopyOfArray(const DictSymbol* s)
{
    if (!s || !s->Array)
        ShapeError("配列シンボルにArray辞書へのポインタがない。");
    ArrayDict* copy = VectorExpand_NewTransientRecord(s->Array->NumOfDims);
    Dict_CopyType(copy, s->Array);
    return copy;
}

const DictSymbol* SymbolOf(const ILNode* n)
{
    return n && (IL_Kind(n) == IL_ID || IL_Kind(n) == IL_ARRAY_BASE) ? IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL)
                                                                      : nullptr;
}

/* The chain of a symbol and its enclosing aggregates: the first (or last) array. */
const DictSymbol* ArrayOfChain(const DictSymbol* s, bool last)
{
    const DictSymbol* found = nullptr;
    for (const DictSymbol* c = s; c; c = c->Parent) {
        if (Sym_Is(c, TI_IS_ARRAY)) {
            found = c;
            if (!last)
                break;
        }
    }
    // With no array in the chain the symbol itself comes back, and CopyOfArray then reports the
    // absent record.
    return found ? found : s;
}

// Positions start at 0. Null stands both for a position past the end of the list and for an
// argument left empty, so an optional argument is tested the same way in either case.
ILNode* ArgOperand(const ILNode* call, size_t position)
{
    size_t k = 0;
    for (ILNode* a : IL_Elements(IL_Op(call, 1)))
        if (k++ == position)
            return IL_Op(a, 1);
    return nullptr;
}

/* A rank-1 record of n constant elements of the index type. */
ArrayDict* IndexVector(int64_t n)
{
    ArrayDict* r = VectorExpand_NewTransientRecord(1);
    // The elements lie side by side, so the multiplier is the element width w. The origin is lower
    // bound 1 times w. For a rank of 3 and a 4-byte index this gives 3 elements, multiplier 4 and
    // origin 4.
    const int32_t w = AttrCodeByteSize(VectorExpand_IndexCode());
    r->NumOfDims = 1;
    r->TotalNumOfElems = (intptr_t)n;
    r->RelativeVirtualOrigin = w;
    r->Dims[0] = {0, w, (intptr_t)n, 1, (intptr_t)n};
    return r;
}

size_t ArgCount(const ILNode* call) { return IL_Op(call, 1) ? (size_t)IL_ListLength(IL_Op(call, 1)) : 0; }

/* A new record of the extent of record k of a shape, lower bound 1. */
ArrayDimension ExtentRecord(const ArrayDict* shape, int32_t k)
{
    const ArrayDimension& from = Record(shape, k);
    ArrayDimension r{};
    r.LowerBound = 1;
    // Moving the lower bound to 1 makes the upper bound equal to the extent, so 0:4 becomes 1:5.
    // The extent is a symbol if either source bound is a run-time value, and then DIM_UPPER has to
    // be set. The multiplier stays 0.
    if (from.Flags & (DIM_UPPER | DIM_LOWER))
        r.Flags = DIM_UPPER;
    r.UpperBound = r.ExtentSize = from.ExtentSize;
    return r;
}

/* The record of a constant DIM (a run-time DIM takes the branch forms). */
int32_t DimRecordOf(const ILNode* dim, int32_t rank, bool spread)
{
    if (!IsConst(dim))
        ShapeError("DIMが定数でない。");
    int32_t record = 0;
    // SPREAD adds a dimension, so its DIM may be one higher than the rank of the source; for a
    // reduction the rank is the limit.
    if (!VectorExpand_DimRecord(spread ? rank + 1 : rank, ConstValue(dim), &record))
        ShapeError("次元数が範囲外");
    return record;
}

/* A shape that depends on a DIM known only at run time: its bounds live in
 * a descriptor of the given rank that a branch on the DIM value fills, case
 * k (DIM value n - k + 1, n the number of cases) with the record that
 * case_record makes (its statements before the address statement); a DIM
 * outside 1 ... n is reported and the statement that needs the shape does
 * not run. */
template <typename CaseRecord>
ArrayDict* RunTimeShape(ILNode* array, const ILNode* dim, int32_t rank, int32_t n, ILNode* anchor,
                        CaseRecord case_record)
{
    // The anchor must be a real statement here, since the switch and the cases are inserted before
    // it. DIM is copied because the original still belongs to the call.
    ILNode* sw = IL_NewNode(IL_SWITCH);
    IL_SetOperand(sw, 1, IL_CopyTree(dim));
    IL_SetOperand(sw, 2, IL_NewNode(IL_CASE_LIST));
    VectorExpand_InsertBefore(anchor, sw);
    // A made-up pointer variable whose descriptor receives the bounds. Whichever case runs, later
    // code reads the same descriptor, so it needs no knowledge of the DIM value.
    auto* result = static_cast<DictSymbol*>(AllocSectionMemZero(VectorExpandPhaseWork, (int32_t)sizeof(DictSymbol)));
    TypePair element = IL_GetNodeType(array);
    element.TypeCode &= ~(uint32_t)TYPECODE_IS_ARRAY;
    Dict_SetSymbolType(&result->Attribute, element);
    result->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    Sym_SetKind(result, KIND_OBJECT);
    Sym_SetDeclaredType(result, DT_ARRAY_POINTER);
    Sym_SetClass(result, CLASS_AUTO);
    result->TypeInfo |= TI_IS_ARRAY | TI_IS_COMPILER_GENERATED;
    result->Array = VectorExpand_NewDescriptorType(rank, false);
    ILNode* lhs = PE_MakeIdOfSymbol(result);
    ILNode* address = VectorExpand_MakeAddressAssign(lhs, IL_CopyTree(array));
    VectorExpand_InsertBefore(anchor, address);
    std::vector<ILNode*> cases;
    for (int32_t k = 1; k <= n; ++k) {
        // The statement in front of the address assignment is noted before the case is built.
        // Whatever follows it afterwards is the first statement of this case and becomes its
        // branch target. A case that made no statement would leave the switch without a target,
        // hence the error.
        ILNode* before = IL_PrevStmt(address);
        ArrayDict* record = case_record(k, result, address);
        VectorExpand_FillDescriptor(result->Array, record, address);
        ILNode* first = before ? IL_NextStmt(before) : nullptr;
        if (!first || first == address)
            ShapeError("DIMの場合の文がない");
        cases.push_back(first);
    }
    ILNode* report = VectorExpand_DimOutOfRange(dim);
    // By now the order is switch, cases 1 to n, report, address assignment, anchor. The blocks are
    // cut from this order.
    VectorExpand_InsertBefore(address, report);
    BBlock* anchor_block = IL_GetBBlockOfNode(anchor);
    // The split behind the anchor provides the block where an out-of-range DIM continues, past the
    // statement that needs the shape.
    BBlock* after = BBlock_Split(anchor_block, IL_NextStmt(anchor));
    VectorExpand_BuildDimSwitch(sw, cases.data(), n, report, address, after);
    VectorExpand_ExpandTree(IL_Op(address, 2), anchor);
    DictSymbol* descriptor = result->Array->ArrayDescriptorSymbol;
    if (descriptor && descriptor->MemberList) {
        // The data address belongs in the first member of the descriptor, so the target is changed
        // from the pointer to that member. The assignment takes over the type that this returns.
        const TypePair t = VectorExpand_RetargetRef(IL_Op(address, 1), descriptor->MemberList);
        IL_SetNodeType(address, t.Attribute, t.TypeCode);
    }
    VectorExpand_TripletToLower(IL_Op(address, 2));
    return result->Array;
}

/* A reduction along a run-time DIM: case k leaves record k out. */
ArrayDict* RunTimeReducedShape(ILNode* array, const ILNode* dim, ArrayDict* a, ILNode* anchor)
{
    const int32_t r = a->NumOfDims;
    // There are as many cases as the array has dimensions, but the descriptor has one dimension
    // fewer. For rank 3, a DIM of 1 selects case 3, which leaves record 3 out.
    return RunTimeShape(array, dim, r - 1, r, anchor, [&](int32_t k, DictSymbol*, ILNode* address) {
        ArrayDict* record = VectorExpand_NewTransientRecord(r - 1);
        VectorExpand_CopyDimsExcept(record, a, k);
        record->NumOfDims = r - 1;
        record->Flags |= ARRAY_ORIGIN;
        VectorExpand_ComputeOrigin(record, address);
        return record;
    });
}

/* SPREAD along a run-time DIM: case k makes record k the copies, laid out as
 * a new array. */
ArrayDict* RunTimeSpreadShape(ILNode* source, const ILNode* dim, const ArrayDict* s, ILNode* count, ILNode* anchor)
{
    const int32_t r = s->NumOfDims;
    // The copies may go before, between or after the dimensions of the source, so there is one
    // case more than the source has dimensions.
    return RunTimeShape(source, dim, r + 1, r + 1, anchor, [&](int32_t k, DictSymbol* result, ILNode* address) {
        ArrayDict* record = VectorExpand_NewTransientRecord(r + 1);
        VectorExpand_CopyDimsInsert(record, s, count, k);
        DictSymbol* laid = static_cast<DictSymbol*>(AllocSectionMemZero(VectorExpandPhaseWork, (int32_t)sizeof(DictSymbol)));
        *laid = *result;
        // The layout is computed on a copy of the symbol that carries this case's record. The
        // shared result must keep its descriptor type, because the following cases fill the same
        // one.
        laid->Array = record;
        // An Attribute of -1 marks a string whose length is known only at run time. The layout
        // then needs a symbol for that length.
        if ((int32_t)IL_GetNodeType(source).Attribute == -1)
            laid->StringLengthSymbol = VectorExpand_StringLengthOf(source, address);
        VectorExpand_MapArray(laid, address);
        return record;
    });
}

ArrayDict* ReducedShape(ILNode* array, const ILNode* dim, ILNode* anchor)
{
    ArrayDict* a = VectorExpand_ShapeOf(array, anchor);
    if ((a->Flags & ARRAY_ORIGIN) && !a->RelativeVirtualOrigin)
        VectorExpand_ComputeOrigin(a, anchor);
    if (!IsConst(dim))
        return RunTimeReducedShape(array, dim, a, anchor);
    const int32_t record = DimRecordOf(dim, a->NumOfDims, false);
    ArrayDict* r = VectorExpand_NewTransientRecord(a->NumOfDims - 1);
    VectorExpand_CopyDimsExcept(r, a, record);
    r->NumOfDims = a->NumOfDims - 1;
    r->Flags |= ARRAY_ORIGIN;
    return r;
}

ArrayDict* SpreadShape(ILNode* source, const ILNode* dim, ILNode* ncopies, ILNode* anchor)
{
    // A scalar source is treated as an array of rank 0, so the result has just the dimension of
    // the copies. NewTransientRecord still gives a rank 0 record room for one dimension.
    ArrayDict* s = IsArrayValued(source) ? VectorExpand_ShapeOf(source, anchor) : VectorExpand_NewTransientRecord(0);
    if (IsArrayValued(source) && (s->Flags & ARRAY_ORIGIN) && !s->RelativeVirtualOrigin)
        VectorExpand_ComputeOrigin(s, anchor);
    const int32_t rank = IsArrayValued(source) ? s->NumOfDims : 0;
    s->NumOfDims = rank;
    if (!IsConst(dim)) {
        ILNode* count = VectorExpand_NonNegativeCount(ncopies, anchor);
        ArrayDict* r = RunTimeSpreadShape(source, dim, s, count, anchor);
        // A different pointer means that the count was moved to a temporary and this ID only
        // carried its symbol. A constant comes back as the argument itself, which still belongs to
        // the call and must not be freed.
        if (count != ncopies)
            IL_FreeTree(count);
        return r;
    }
    const int32_t record = DimRecordOf(dim, rank, true);
    ILNode* count = VectorExpand_NonNegativeCount(ncopies, anchor);
    ArrayDict* r = VectorExpand_NewTransientRecord(rank + 1);
    VectorExpand_CopyDimsInsert(r, s, count, record);
    if (count != ncopies)
        IL_FreeTree(count);
    // CopyDimsInsert fills the dimensions and the rank but no origin. The flag with an origin of 0
    // marks it as still to be computed.
    r->Flags |= ARRAY_ORIGIN;
    return r;
}

/* A rank-1 record from 1 whose count, upper bound and extent are t. */
ArrayDict* CountedVector(DictSymbol* t)
{
    ArrayDict* r = VectorExpand_NewTransientRecord(1);
    r->NumOfDims = 1;
    r->Flags |= ARRAY_COUNT;
    r->TotalNumOfElems = reinterpret_cast<intptr_t>(t);
    r->Dims[0].Flags = DIM_UPPER;
    r->Dims[0].LowerBound = 1;
    r->Dims[0].UpperBound = r->Dims[0].ExtentSize = reinterpret_cast<intptr_t>(t);
    return r;
}

/* PACK without VECTOR and without MASK: as many elements as the array. */
ArrayDict* PackCountAll(ILNode* array, ILNode* anchor)
{
    const ArrayDict* a = VectorExpand_ShapeOf(array, anchor);
    // The count is a run-time value without a symbol, as SectionShape leaves it, so the total is
    // computed into a temporary. In the other cases the existing number or symbol is reused
    // together with its flag.
    if ((a->Flags & ARRAY_COUNT) && !a->TotalNumOfElems) {
        DictSymbol* t = VectorExpand_NewIntTemp();
        AssignBefore(anchor, t, VectorExpand_TotalSizeNode(a));
        return CountedVector(t);
    }
    ArrayDict* r = VectorExpand_NewTransientRecord(1);
    r->NumOfDims = 1;
    r->Flags |= a->Flags & ARRAY_COUNT;
    r->TotalNumOfElems = a->TotalNumOfElems;
    r->Dims[0].Flags = (a->Flags & ARRAY_COUNT) ? DIM_UPPER : 0;
    r->Dims[0].LowerBound = 1;
    r->Dims[0].UpperBound = r->Dims[0].ExtentSize = a->TotalNumOfElems;
    return r;
}

/* PACK with an array MASK: as many elements as MASK has true ones. */
ArrayDict* PackCountMask(ILNode* mask, ILNode* anchor)
{
    DictSymbol* t = VectorExpand_NewIntTemp();
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    ILNode* arg = IL_NewNode(IL_ARG);
    IL_CopyNodeType(arg, mask);
    // The mask is copied because the original stays an argument of PACK.
    IL_SetOperand(arg, 1, IL_CopyTree(mask));
    IL_ListAppend(list, arg);
    // The empty second argument stands for an absent DIM, so the whole mask is counted into one
    // number.
    IL_ListAppend(list, IL_NewNode(IL_ARG));
    ILNode* call = IL_NewNode(IL_LIB_CALL);
    VectorExpand_IndexTyped(call);
    IL_SetOperand(call, 1, list);
    ILNode* routine = PE_MakeIdOfSymbol(VectorExpand_CountSymbol());
    const TypePair p = PE_TypeOfCode(ATTR_POINTER);
    IL_SetNodeType(routine, p.Attribute, p.TypeCode);
    IL_SetOperand(call, 2, routine);
    AssignBefore(anchor, t, call);
    return CountedVector(t);
}

/* PACK with a scalar MASK: all the array's elements or none. */
ArrayDict* PackCountScalarMask(ILNode* mask, ILNode* array, ILNode* anchor)
{
    DictSymbol* t = VectorExpand_NewIntTemp();
    // Without an anchor no branch can be built. Rank and flags of the result are still right, but
    // t has no value.
    if (!anchor)
        return CountedVector(t);
    ILNode* test = IL_NewNode(IL_IF);
    IL_SetOperand(test, 1, IL_CopyTree(mask));
    VectorExpand_InsertBefore(anchor, test);
    ILNode* all = Assign(IndexId(t), VectorExpand_TotalSizeNode(VectorExpand_ShapeOf(array, anchor)));
    VectorExpand_InsertBefore(anchor, all);
    ILNode* none = Assign(IndexId(t), VectorExpand_IndexConst(0));
    VectorExpand_InsertBefore(anchor, none);
    BBlock* test_block = IL_GetBBlockOfNode(test);
    // The splits leave the blocks chained in order: test, all, none, join. The first successor
    // edge of the test becomes the true branch and a false branch to the second assignment is
    // added. The edge from all to none is replaced by one to join, since otherwise the count would
    // be overwritten with 0. The edge from none to join is kept.
    BBlock* all_block = BBlock_Split(test_block, all);
    BBlock* none_block = BBlock_Split(all_block, none);
    BBlock* join = BBlock_Split(none_block, anchor);
    test_block->HeadSuccList->Kind = EDGE_TAKEN;
    BBlock_Connect(test_block, none_block, EDGE_NOT_TAKEN);
    BBlock_DeleteEdge(all_block, none_block);
    BBlock_Connect(all_block, join, EDGE_UNCOND);
    return CountedVector(t);
}

/* The element count of TRANSFER(SOURCE, MOLD [, SIZE]): SIZE, or as many
 * elements of MOLD's type as SOURCE's bytes fill, the last one partly. */
ArrayDict* TransferShape(ILNode* call, ILNode* anchor)
{
    ILNode* source = ArgOperand(call, 0);
    ILNode* mold = ArgOperand(call, 1);
    ILNode* size = ArgOperand(call, 2);
    ArrayDict* r = VectorExpand_NewTransientRecord(1);
    r->NumOfDims = 1;
    r->Dims[0].LowerBound = 1;
    // Enters one count as total, upper bound and extent, which agree because the lower bound is 1.
    // A constant below 0 becomes 0. Anything else must be an ID node, as NonNegativeCount returns
    // it, and its symbol is stored.
    auto counted = [&](ILNode* count) {
        if (IsConst(count)) {
            const int64_t n = std::max<int64_t>(ConstValue(count), 0);
            r->TotalNumOfElems = r->Dims[0].UpperBound = r->Dims[0].ExtentSize = (intptr_t)n;
            return r;
        }
        const intptr_t t = reinterpret_cast<intptr_t>(IL_WordPtr<void>(count, IL_WORD_SYMBOL));
        r->Flags |= ARRAY_COUNT;
        r->Dims[0].Flags = DIM_UPPER;
        r->TotalNumOfElems = r->Dims[0].UpperBound = r->Dims[0].ExtentSize = t;
        return r;
    };
    // SIZE alone decides the count when present; SOURCE and MOLD are then not looked at.
    if (size) {
        ILNode* count = VectorExpand_NonNegativeCount(size, anchor);
        counted(count);
        if (count != size)
            IL_FreeTree(count);
        return r;
    }
    if (!source || !mold)
        ShapeError("TRANSFERの引数がない。");
    const int32_t m = IL_NodeByteSize(mold);
    ILNode* divisor = nullptr;
    ILNode* less_one = nullptr;
    // The division has to round up, so the divisor less one is prepared along with the divisor. A
    // byte size of -1 means a string with a run-time length, and both are then built from its
    // length symbol.
    if (m == -1) {
        DictSymbol* length = VectorExpand_StringLengthOf(mold, anchor);
        divisor = IndexId(length);
        less_one = VectorExpand_IndexBinary(IL_SUB, IndexId(length), VectorExpand_IndexConst(1));
    } else {
        divisor = VectorExpand_IndexConst(m);
        less_one = VectorExpand_IndexConst(m > 0 ? m - 1 : 0);
    }
    ILNode* bytes = nullptr;
    // For a name the size of the whole variable is needed. It comes from the fixed size, from the
    // symbol that holds the total, or from an expression over the array record.
    if (IL_Kind(source) == IL_ID) {
        const DictSymbol* s = IL_WordPtr<DictSymbol>(source, IL_WORD_SYMBOL);
        if (!(s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH))
            bytes = VectorExpand_IndexConst(s->ByteOrBitSize);
        else if (s->SymbolForTotalSize)
            bytes = IndexId(s->SymbolForTotalSize);
        else
            bytes = VectorExpand_ByteSizeExpr(s->Array);
    } else {
        const int32_t b = IL_NodeByteSize(source);
        if (b == -1)
            ShapeError("TRANSFERの第1引数が名前でない可変長の式。");
        bytes = VectorExpand_IndexConst(b);
    }
    // With both sizes known no statement is needed and the prepared trees are freed. For 10 bytes
    // and a 4-byte MOLD the count is (10 + 3) / 4 = 3, the last element partly filled. A MOLD of 0
    // bytes gives 0 elements.
    if (IsConst(bytes) && m >= 0) {
        const int64_t b = ConstValue(bytes);
        IL_FreeTree(bytes);
        IL_FreeTree(divisor);
        IL_FreeTree(less_one);
        const int64_t n = m == 0 ? 0 : (b + m - 1) / m;
        r->TotalNumOfElems = r->Dims[0].UpperBound = r->Dims[0].ExtentSize = (intptr_t)n;
        return r;
    }
    ILNode* count = VectorExpand_IndexBinary(IL_DIV, VectorExpand_IndexBinary(IL_ADD, bytes, less_one), divisor);
    DictSymbol* t = anchor ? VectorExpand_AssignToNewTemp(count, anchor) : VectorExpand_NewIntTemp();
    if (!anchor)
        IL_FreeTree(count);
    r->Flags |= ARRAY_COUNT;
    r->Dims[0].Flags = DIM_UPPER;
    r->TotalNumOfElems = r->Dims[0].UpperBound = r->Dims[0].ExtentSize = reinterpret_cast<intptr_t>(t);
    return r;
}

/* RESHAPE: as many dimensions as SHAPE has elements; record k takes
 * SHAPE(n - k + 1), so SHAPE's first element gives the first declared
 * dimension. */
ArrayDict* ReshapeShape(ILNode* call, ILNode* anchor)
{
    ILNode* shape = ArgOperand(call, 1);
    if (!shape)
        ShapeError("RESHAPEの第2引数がない。");
    const ArrayDict* s = VectorExpand_ShapeOf(shape, anchor);
    // The extent of SHAPE becomes the rank of the result, and a record needs a fixed rank. Its
    // extent must therefore be a constant, though the values of its elements may be run-time ones.
    if (s->NumOfDims != 1 || (Record(s, 1).Flags & (DIM_UPPER | DIM_LOWER)))
        ShapeError("RESHAPEの第2引数の要素数が確定していない。");
    const int32_t n = (int32_t)Record(s, 1).ExtentSize;
    ArrayDict* r = VectorExpand_NewTransientRecord(n);
    r->NumOfDims = n;
    // The total is marked as a run-time value and left at 0, because the extents are read only
    // when the program runs.
    r->Flags |= ARRAY_COUNT;
    /* a whole-array name is given its section with a parent that is no argument */
    ILNode* arg = IL_ParentThroughLinks(shape);
    ILNode* holder = IL_NewNode(IL_CONV);
    IL_CopyNodeType(holder, shape);
    IL_SetOperand(holder, 1, IL_DetachNode(shape));
    VectorExpand_ExpandTree(IL_Op(holder, 1), anchor);
    // The operand is read back from the holder instead of reusing the old pointer, since the
    // expansion may have put another node there. It then returns to its argument.
    shape = IL_DetachNode(IL_Op(holder, 1));
    IL_FreeTree(holder);
    IL_SetOperand(arg, 1, shape);
    for (int32_t k = 1; k <= n; ++k) {
        ILNode* element = IL_CopyTree(shape);
        // For a SHAPE of 3 elements, record 1 reads SHAPE(3), record 2 reads SHAPE(2) and record 3
        // reads SHAPE(1).
        ILNode* position = VectorExpand_IndexConst(n - k + 1);
        ILNode* temps[2] = {position, nullptr};
        VectorExpand_SubstituteIndices(element, temps, -1);
        IL_FreeTree(position);
        // Each element goes to a temporary of its own before the anchor, so the extents are read
        // once. Without an anchor the temporaries stay unset and just the rank can be used.
        DictSymbol* t = anchor ? VectorExpand_AssignToNewTemp(element, anchor) : VectorExpand_NewIntTemp();
        if (!anchor)
            IL_FreeTree(element);
        ArrayDimension& d = Record(r, k);
        d.Flags = DIM_UPPER;
        d.LowerBound = 1;
        d.UpperBound = d.ExtentSize = reinterpret_cast<intptr_t>(t);
    }
    return r;
}

ArrayDict* MatmulShape(ILNode* call, ILNode* anchor)
{
    const ArrayDict* a = VectorExpand_ShapeOf(ArgOperand(call, 0), anchor);
    // The second factor is taken as the last argument, whatever stands between the two.
    const ArrayDict* b = VectorExpand_ShapeOf(ArgOperand(call, ArgCount(call) - 1), anchor);
    const bool rank2 = a->NumOfDims == 2 && b->NumOfDims == 2;
    ArrayDict* r = VectorExpand_NewTransientRecord(rank2 ? 2 : 1);
    r->NumOfDims = rank2 ? 2 : 1;
    // Record 1 is the last declared dimension. For a(2,3) times b(3,4), record 2 of a is 2 and
    // record 1 of b is 4, so the result has the records 4 and 2, which is shape (2,4). With a
    // vector on one side, only the extent from the matrix remains.
    if (a->NumOfDims != 2) {
        r->Dims[0] = ExtentRecord(b, 1);
    } else if (b->NumOfDims != 2) {
        r->Dims[0] = ExtentRecord(a, 2);
    } else {
        r->Dims[0] = ExtentRecord(b, 1);
        r->Dims[1] = ExtentRecord(a, 2);
    }
    return r;
}

ArrayDict* LibCallShape(ILNode* call, ILNode* anchor)
{
    // This comes before the switch because routines unknown to the table are elemental too and
    // have no case label below. The first array argument gives the shape.
    if (VectorExpand_IsElementalLibCall(call)) {
        for (ILNode* a : IL_Elements(IL_Op(call, 1)))
            if (IsArrayValued(IL_Op(a, 1)))
                return VectorExpand_ShapeOf(IL_Op(a, 1), anchor);
        ShapeError("要素別処理の組込み関数に配列の引数がない。");
    }
    switch (VectorExpand_LibRoutineId(call)) {
    case 3:
    case 4:
    case 6:
    case 19:
    case 20: {
        ILNode* first = ArgOperand(call, 0);
        // These results have one element per dimension of the argument, so its rank is enough. The
        // null anchor keeps the query from inserting statements. A scalar argument gives an empty
        // vector.
        const int64_t rank = IsArrayValued(first) ? VectorExpand_ShapeOf(first, nullptr)->NumOfDims : 0;
        return IndexVector(rank);
    }
    case 10:
    case 25:
    case 26: return VectorExpand_ShapeOf(ArgOperand(call, 0), anchor);
    // UNPACK has the shape of its MASK, the second argument.
    case 23: return VectorExpand_ShapeOf(ArgOperand(call, 1), anchor);
    case 27: {
        const ArrayDict* a = VectorExpand_ShapeOf(ArgOperand(call, 0), anchor);
        if (a->NumOfDims != 2)
            ShapeError("TRANSPOSEの引数が2次元でない。");
        ArrayDict* r = VectorExpand_NewTransientRecord(2);
        r->NumOfDims = 2;
        // Whole records are swapped, so each multiplier and its flags stay with their extent. Only
        // the low three flag bits are kept.
        r->Dims[0] = a->Dims[1];
        r->Dims[1] = a->Dims[0];
        r->Dims[0].Flags &= 7;
        r->Dims[1].Flags &= 7;
        return r;
    }
    case 11: return MatmulShape(call, anchor);
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18: return ReducedShape(ArgOperand(call, 0), ArgOperand(call, 1), anchor);
    case 22: return SpreadShape(ArgOperand(call, 0), ArgOperand(call, 1), ArgOperand(call, 2), anchor);
    case 9: return TransferShape(call, anchor);
    case 21: {
        // VECTOR fixes the size of the result when given, so MASK need not be counted.
        if (ILNode* vector = ArgOperand(call, 2))
            return VectorExpand_ShapeOf(vector, anchor);
        ILNode* mask = ArgOperand(call, 1);
        if (!mask)
            return PackCountAll(ArgOperand(call, 0), anchor);
        if (IsArrayValued(mask))
            return PackCountMask(mask, anchor);
        return PackCountScalarMask(mask, ArgOperand(call, 0), anchor);
    }
    case 24: return ReshapeShape(call, anchor);
    default: ShapeError("不適切なLIB_CALLが出現した。");
    }
}

/* The divisor of a section or implied-DO count: a constant 0 is refused. */
void CheckStep(const ILNode* step, const char* what)
{
    // An absent or run-time step passes. The test has to come before the counts are folded, since
    // they divide by this value.
    if (IsConst(step) && ConstValue(step) == 0)
        LogicalErrorf("VectorExpand/create_array_id", __LINE__, 1, "a %s of 0 has no element count", what);
}

} // namespace

bool VectorExpand_IsElementalOperation(int32_t kind, bool* unary)
{
    // The unary flag is written only when the answer is true, so callers set it beforehand. Unary
    // here means that operand 1 alone decides the shape, even for a node such as SUBSTR.
    switch (kind) {
    case IL_ABS:
    case IL_BIT_NOT:
    case IL_CONV:
    case IL_MINUS:
    case IL_SQUARE_ROOT:
    case IL_SUBSTR:
    case IL_TYPE_CAST: *unary = true; return true;
    case IL_ADD:
    case IL_BIT_AND:
    case IL_BIT_OR:
    case IL_BIT_XOR:
    case IL_COMP:
    case IL_DIV:
    case IL_INDIRECT:
    case IL_ISHIFT:
    case IL_MAX:
    case IL_MEMBER:
    case IL_MIN:
    case IL_MOD:
    case IL_MUL:
    case IL_POW:
    case IL_STR_COMP:
    case IL_SUB: *unary = false; return true;
    default: return false;
    }
}

ArrayDict* VectorExpand_NewTransientRecord(int32_t rank)
{
    if (!VectorExpandPhaseWork)
        ShapeError("作業領域がない。");
    // ArrayDict already contains one dimension, so rank 3 adds two more, and ranks 0 and 1 add
    // none. The memory starts as zero, and the shape code relies on that for unset flags, origins
    // and counts.
    const int32_t bytes = (int32_t)(sizeof(ArrayDict) + sizeof(ArrayDimension) * (size_t)std::max(rank - 1, 0));
    auto* r = static_cast<ArrayDict*>(AllocSectionMemZero(VectorExpandPhaseWork, bytes));
    r->NumOfDims = rank;
    return r;
}

// The stride becomes part of the product, so a caller that still needs it passes a copy.
ILNode* VectorExpand_MulByMultiplier(const ArrayDict* source, int32_t j, ILNode* stride)
{
    const ArrayDimension& s = Record(source, j);
    ILNode* multiplier = (s.Flags & DIM_MULTIPLIER) ? IndexId(reinterpret_cast<void*>(s.Multiplier))
                                                     : VectorExpand_IndexConst((int64_t)s.Multiplier);
    return VectorExpand_IndexBinary(IL_MUL, stride, multiplier);
}

ILNode* VectorExpand_NonNegativeCount(ILNode* count, ILNode* anchor)
{
    // A constant is returned as it is, even when negative; the users of the result raise it to 0
    // themselves.
    if (IsConst(count))
        return count;
    DictSymbol* t = VectorExpand_NewIntTemp();
    ILNode* id = IndexId(t);
    // The temporary takes the place of count in the call before count moves into the MAX. The
    // expression is thus evaluated once, and later readers of the argument see the limited value.
    // The node returned is a separate ID that the caller must free.
    PE_TakePlaceOf(count, id);
    AssignBefore(anchor, t, VectorExpand_IndexBinary(IL_MAX, count, VectorExpand_IndexConst(0)));
    return IndexId(t);
}

// Fills record k of the section from one triplet on dimension j of the source. It also changes the
// triplet itself: an absent lower bound is written in, whichever path is taken.
void VectorExpand_TripletDim(ArrayDict* section, int32_t k, const ArrayDict* source, int32_t j, ILNode* triplet,
                             ILNode* anchor)
{
    const ArrayDimension& s = Record(source, j);
    ArrayDimension& n = Record(section, k);
    ILNode* stride = IL_Op(triplet, 3);
    CheckStep(stride, "section stride");
    /* everything constant: folded without statements */
    const ILNode* parts[] = {IL_Op(triplet, 1), IL_Op(triplet, 2), stride};
    if ((!parts[0] || IsConst(parts[0])) && (!parts[1] || IsConst(parts[1])) && (!stride || IsConst(stride))) {
        const VexpTriplet t{parts[0] != nullptr, parts[1] != nullptr, stride != nullptr,
                            parts[0] ? ConstValue(parts[0]) : 0, parts[1] ? ConstValue(parts[1]) : 0,
                            stride ? ConstValue(stride) : 0};
        // If the folding declines, control falls through and the general steps below fill the
        // record.
        if (VectorExpand_TripletDimConst(&n, &s, &t) == VEXP_FOLDED) {
            if (!parts[0])
                IL_SetOperand(triplet, 1, VectorExpand_LowerBoundNode(source, j));
            return;
        }
    }
    /* 1, 2: lower bound 1 and the multiplier */
    n.Flags &= ~DIM_LOWER;
    n.LowerBound = 1;
    // Without a stride neighbouring elements are as far apart as in the source, so number or
    // symbol and flag are taken over together.
    if (!stride) {
        n.Flags = (n.Flags & ~DIM_MULTIPLIER) | (s.Flags & DIM_MULTIPLIER);
        n.Multiplier = s.Multiplier;
    } else if (IsConst(stride) && !(s.Flags & DIM_MULTIPLIER)) {
        if (PE_NodeAttrCode(stride) != VectorExpand_IndexCode())
            ShapeError("添字定数の属性エラー");
        n.Flags &= ~DIM_MULTIPLIER;
        // Both factors are known: a stride of 2 over a multiplier of 4 gives 8.
        n.Multiplier = (intptr_t)(ConstValue(stride) * (int64_t)s.Multiplier);
    } else {
        DictSymbol* t = VectorExpand_NewIntTemp();
        n.Flags |= DIM_MULTIPLIER;
        n.Multiplier = reinterpret_cast<intptr_t>(t);
        AssignBefore(anchor, t, VectorExpand_MulByMultiplier(source, j, IL_CopyTree(stride)));
    }
    /* 3: the lower bound, written into the triplet when absent */
    if (!IL_Op(triplet, 1))
        IL_SetOperand(triplet, 1, VectorExpand_LowerBoundNode(source, j));
    // The copy goes into the difference below, while the original stays in the triplet. Each
    // branch must either use the copy or free it.
    ILNode* lower = IL_CopyTree(IL_Op(triplet, 1));
    // True when the section starts at the declared lower bound: an equal number, or the same
    // symbol for a run-time bound. Then upper less lower is the declared extent less 1, and the
    // upper bound itself is not needed.
    const bool at_declared = (!(s.Flags & DIM_LOWER) && IsConst(lower) && ConstValue(lower) == (int64_t)s.LowerBound) ||
                             ((s.Flags & DIM_LOWER) && IL_Kind(lower) == IL_ID &&
                              IL_WordPtr<void>(lower, IL_WORD_SYMBOL) == reinterpret_cast<void*>(s.LowerBound));
    /* 4: the difference upper - lower */
    const ILNode* upper = IL_Op(triplet, 2);
    ILNode* d = nullptr;
    ILNode* shortcut = nullptr;
    const bool adjustable = s.Flags & (DIM_UPPER | DIM_LOWER);
    if (!upper && at_declared && adjustable && s.ExtentSize) {
        IL_FreeTree(lower);
        if (!stride) {
            /* the whole declared extent: t = E */
            DictSymbol* t = VectorExpand_NewIntTemp();
            n.Flags |= DIM_UPPER;
            n.UpperBound = n.ExtentSize = reinterpret_cast<intptr_t>(t);
            AssignBefore(anchor, t, IndexId(reinterpret_cast<void*>(s.ExtentSize)));
            return;
        }
        shortcut = IndexId(reinterpret_cast<void*>(s.ExtentSize));
        d = VectorExpand_IndexBinary(IL_SUB, shortcut, VectorExpand_IndexConst(1));
    } else if (!upper && at_declared && !adjustable) {
        d = VectorExpand_IndexConst((int64_t)s.ExtentSize - 1);
        IL_FreeTree(lower);
    } else if (!upper) {
        if (!(s.Flags & DIM_UPPER)) {
            d = IsConst(lower) ? VectorExpand_IndexConst((int64_t)s.UpperBound - ConstValue(lower))
                               : VectorExpand_IndexBinary(IL_SUB, VectorExpand_IndexConst((int64_t)s.UpperBound), lower);
            if (IsConst(lower))
                IL_FreeTree(lower);
        } else {
            ILNode* u = nullptr;
            // Without a symbol for the upper bound it is rebuilt as extent + lower - 1.
            if (s.UpperBound) {
                u = IndexId(reinterpret_cast<void*>(s.UpperBound));
            } else {
                if (!s.ExtentSize)
                    ShapeError("要素数を求められない。");
                u = VectorExpand_IndexBinary(IL_SUB,
                                VectorExpand_IndexBinary(IL_ADD, IndexId(reinterpret_cast<void*>(s.ExtentSize)),
                                            VectorExpand_LowerBoundNode(source, j)),
                                VectorExpand_IndexConst(1));
            }
            d = VectorExpand_IndexBinary(IL_SUB, u, lower);
        }
    } else if (IsConst(upper) && IsConst(lower)) {
        d = VectorExpand_IndexConst(ConstValue(upper) - ConstValue(lower));
        IL_FreeTree(lower);
    } else {
        d = VectorExpand_IndexBinary(IL_SUB, IL_CopyTree(upper), lower);
    }
    /* 5: the count */
    ILNode* count = nullptr;
    // The count is (upper - lower + stride) / stride. For 2:10:3 this is (8 + 3) / 3 = 3, elements
    // 2, 5 and 8. For 10:2:-3 it is (-8 - 3) / -3 = 3 as well. Without a stride it is the
    // difference plus 1.
    if (IsConst(d) && (!stride || IsConst(stride))) {
        const int64_t v = ConstValue(d);
        count = VectorExpand_IndexConst(stride ? (v + ConstValue(stride)) / ConstValue(stride) : v + 1);
        IL_FreeTree(d);
    } else if (stride) {
        // The stride is used twice here and also stays in the triplet, so each use gets its own
        // copy.
        count = VectorExpand_IndexBinary(IL_DIV, VectorExpand_IndexBinary(IL_ADD, d, IL_CopyTree(stride)), IL_CopyTree(stride));
    } else {
        count = VectorExpand_IndexBinary(IL_ADD, d, VectorExpand_IndexConst(1));
    }
    /* 6: the extent */
    if (IsConst(count)) {
        n.Flags &= ~DIM_UPPER;
        // An empty section such as 5:2 gives -3 + 1 = -2, which must become an extent of 0. The
        // run-time form below does the same with MAX.
        n.UpperBound = n.ExtentSize = (intptr_t)std::max<int64_t>(ConstValue(count), 0);
        IL_FreeTree(count);
    } else {
        DictSymbol* t = VectorExpand_NewIntTemp();
        n.Flags |= DIM_UPPER;
        n.UpperBound = n.ExtentSize = reinterpret_cast<intptr_t>(t);
        AssignBefore(anchor, t, VectorExpand_IndexBinary(IL_MAX, count, VectorExpand_IndexConst(0)));
    }
}

ArrayDict* VectorExpand_SectionShape(ILNode* reference, ILNode* anchor)
{
    const ILNode* base = IL_Op(reference, 1);
    const DictSymbol* s = nullptr;
    switch (base ? IL_Kind(base) : 0) {
    case IL_ARRAY_BASE: s = IL_WordPtr<DictSymbol>(base, IL_WORD_SYMBOL); break;
    case IL_ARRAY_BASE_MEMBER: s = SymbolOf(IL_Op(base, 2)); break;
    case IL_ARRAY_CAST: s = SymbolOf(IL_Op(base, 2) ? IL_Op(base, 2) : IL_Op(base, 1)); break;
    default: ShapeError("部分配列の基底ノードが不正。");
    }
    if (!s || !s->Array)
        ShapeError("配列シンボルにArray辞書へのポインタがない。");
    const ArrayDict* source = s->Array;
    // Room is taken for the full rank of the source, since the number of scalar subscripts is not
    // known yet. The rank is corrected after the loop.
    ArrayDict* section = VectorExpand_NewTransientRecord(source->NumOfDims);
    int32_t j = 0, k = 1;
    bool any = false;
    // j counts the subscripts and k the dimensions that remain. A scalar subscript advances j
    // alone, so a triplet, a scalar and a vector subscript give a section of rank 2.
    for (ILNode* sub : IL_Elements(IL_Op(reference, 2))) {
        ++j;
        if (j > source->NumOfDims)
            break;
        if (IL_Kind(sub) == IL_TRIPLET) {
            VectorExpand_TripletDim(section, k++, source, j, sub, anchor);
            any = true;
        } else if (IsArrayValued(sub)) {
            const ArrayDict* v = VectorExpand_ShapeOf(sub, anchor);
            ArrayDimension& n = Record(section, k++);
            // A vector subscript can pick elements in any order, so no multiplier fits. Just the
            // extent and its flag are recorded.
            n = {};
            if (v->Dims[0].Flags & (DIM_UPPER | DIM_LOWER))
                n.Flags |= DIM_UPPER;
            n.ExtentSize = v->Dims[0].ExtentSize;
            any = true;
        }
    }
    // One subscript too many leaves the loop with j above the rank, and too few leave it below, so
    // this one test finds both. A reference with scalar subscripts only is not a section either.
    if (!any || j != source->NumOfDims)
        ShapeError("部分配列の添字並びが不正。");
    section->NumOfDims = k - 1;
    int64_t total = 1;
    bool adjustable = false;
    for (int32_t r = 1; r <= section->NumOfDims; ++r) {
        if (Record(section, r).Flags & DIM_UPPER)
            adjustable = true;
        else
            total *= (int64_t)Record(section, r).ExtentSize;
    }
    // One run-time extent makes the total a run-time value. It is then left at 0, and whoever
    // needs it computes it. The origin is always left open in this way.
    section->TotalNumOfElems = adjustable ? 0 : (intptr_t)total;
    section->Flags = (adjustable ? ARRAY_COUNT : 0u) | ARRAY_ORIGIN;
    section->RelativeVirtualOrigin = 0;
    return section;
}

int64_t VectorExpand_ConstructorCount(ILNode* items)
{
    int64_t count = 0;
    for (ILNode* item : IL_Elements(items)) {
        const int32_t kind = IL_Kind(item);
        // Assignments among the items are statements placed inside an implied-DO, not elements.
        if (kind == IL_ASSIGN || kind == IL_STR_ASSIGN)
            continue;
        if (kind == IL_IMPLIED_DO) {
            const ILNode* head = IL_Op(item, 1);
            const ILNode* param = head ? IL_Op(head, 2) : nullptr;
            const ILNode* start = param ? IL_Op(param, 1) : nullptr;
            const ILNode* end = param ? IL_Op(param, 2) : nullptr;
            const ILNode* step = param ? IL_Op(param, 3) : nullptr;
            CheckStep(step, "implied-DO step");
            const int64_t inner = VectorExpand_ConstructorCount(IL_Op(item, 2));
            // One unknown bound, step or inner count makes the whole count unknown, which -1
            // reports. The caller must test for it before using the number.
            if (!IsConst(start) || !IsConst(end) || (step && !IsConst(step)) || inner < 0)
                return -1;
            int64_t trips = 0;
            if (VectorExpand_ImpliedDoTrips(ConstValue(start), ConstValue(end), step != nullptr,
                                            step ? ConstValue(step) : 1, &trips) != VEXP_FOLDED)
                return -1;
            // Nested loops multiply through the recursion: 2 inner elements and 4 trips add 8.
            count += inner * trips;
            continue;
        }
        const TypePair t = IL_GetNodeType(item);
        if (t.Attribute == 0 && t.TypeCode == 0)
            continue;
        if (IsArrayValued(item)) {
            // Only a count is wanted, so the null anchor keeps statements from being inserted.
            const ArrayDict* shape = VectorExpand_ShapeOf(item, nullptr);
            if (shape->Flags & ARRAY_COUNT)
                return -1;
            count += (int64_t)shape->TotalNumOfElems;
            continue;
        }
        ++count;
    }
    return count;
}

ArrayDict* VectorExpand_ConstructorShape(ILNode* items)
{
    ArrayDict* r = VectorExpand_NewTransientRecord(1);
    r->NumOfDims = 1;
    r->Dims[0].LowerBound = 1;
    const int64_t c = VectorExpand_ConstructorCount(items);
    if (c >= 0) {
        r->TotalNumOfElems = (intptr_t)c;
        r->Dims[0].UpperBound = r->Dims[0].ExtentSize = (intptr_t)c;
        return r;
    }
    DictSymbol* t = VectorExpand_NewIntTemp();
    // No statement here gives t its value. The flag marks its extent as undecided.
    t->StorageFlags |= SYM_IS_UNDECIDE_EXTENT_SIZE;
    r->Flags |= ARRAY_COUNT;
    r->TotalNumOfElems = reinterpret_cast<intptr_t>(t);
    r->Dims[0].Flags |= DIM_UPPER;
    r->Dims[0].UpperBound = r->Dims[0].ExtentSize = reinterpret_cast<intptr_t>(t);
    return r;
}

ArrayDict* VectorExpand_ShapeOf(ILNode* expression, ILNode* anchor)
{
    ILNode* n = expression;
    // Set after a subscript list with scalar subscripts only. The dimensions of that array are
    // then used up, so the array that gives the shape has to be found elsewhere in the reference.
    bool element_selected = false;
    for (;;) {
        if (!n)
            ShapeError("配列式のノードがない。");
        const int32_t kind = IL_Kind(n);
        bool unary = false;
        if (VectorExpand_IsElementalOperation(kind, &unary)) {
            if (!IsArrayValued(n))
                ShapeError("配列式がスカラになった。");
            // For a binary operation the first array operand decides, as in 2 * A, where operand 1
            // is scalar and the walk goes on to A. The shapes of two array operands are not
            // compared.
            n = unary || IsArrayValued(IL_Op(n, 1)) ? IL_Op(n, 1) : IL_Op(n, 2);
            element_selected = false;
            continue;
        }
        switch (kind) {
        case IL_SUBSCRIPT_INDEX: {
            if (!IsArrayValued(n))
                ShapeError("配列式がスカラになった。");
            bool section = false;
            // One triplet or vector subscript is enough to make the reference a section, which
            // ends the walk.
            for (ILNode* sub : IL_Elements(IL_Op(n, 2)))
                if (IL_Kind(sub) == IL_TRIPLET || IsArrayValued(sub))
                    section = true;
            if (section)
                return VectorExpand_SectionShape(n, anchor);
            n = IL_Op(n, 1);
            element_selected = true;
            continue;
        }
        case IL_ARRAY_CAST: {
            ILNode* second = IL_Op(n, 2);
            if (element_selected || (second && IsArrayValued(second))) {
                n = second;
            } else {
                n = IL_Op(n, 1);
                element_selected = false;
            }
            continue;
        }
        case IL_ARRAY_BASE_MEMBER: {
            ILNode* base = IL_Op(n, 2);
            if (IsArrayValued(base) && (!element_selected || !IsArrayValued(IL_Op(n, 1))))
                n = base;
            else
                n = IL_Op(n, 1);
            element_selected = false;
            continue;
        }
        case IL_ARRAY_BASE: {
            const DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
            // The element's own array is done with, so the search starts at the enclosing
            // aggregate.
            if (element_selected && s)
                s = s->Parent;
            return CopyOfArray(ArrayOfChain(s, true));
        }
        case IL_ID:
            if (!IsArrayValued(n))
                ShapeError("配列式がスカラになった。");
            // A plain name takes the nearest array of its chain, while an array base takes the
            // outermost one.
            return CopyOfArray(ArrayOfChain(IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL), false));
        case IL_CALL: {
            if (!IsArrayValued(n))
                ShapeError("配列式がスカラになった。");
            const ILNode* list = IL_Op(n, 1);
            // The result of an array-valued function is passed as the last argument, and header
            // bit 10 has to mark the list accordingly. The symbol of that argument supplies the
            // shape.
            if (!list || !(IL_Header(list) & (1u << 10)) || !IL_ListLast(list))
                ShapeError("配列値関数の引数並びに結果の引数がない。");
            return CopyOfArray(SymbolOf(IL_Op(IL_ListLast(list), 1)));
        }
        case IL_ARRAY_CONSTRUCT:
            if (!IsArrayValued(n))
                ShapeError("配列式がスカラになった。");
            return VectorExpand_ConstructorShape(IL_Op(n, 1));
        case IL_LIB_CALL:
            if (!IsArrayValued(n))
                ShapeError("配列式がスカラになった。");
            return LibCallShape(n, anchor);
        default: ShapeError("配列式に予期しないノードが出現した。");
        }
    }
}

void VectorExpand_CopyDimsInsert(ArrayDict* destination, const ArrayDict* source, ILNode* count, int32_t k)
{
    const int32_t rank = source->NumOfDims + 1;
    int32_t s = 1;
    for (int32_t d = 1; d <= rank; ++d) {
        ArrayDimension& to = Record(destination, d);
        if (d == k) {
            to = {};
            // The multiplier is flagged as a run-time value but left at 0, as the layout has not
            // been made yet.
            to.Flags = DIM_MULTIPLIER;
            to.LowerBound = 1;
            if (IsConst(count)) {
                to.UpperBound = to.ExtentSize = (intptr_t)std::max<int64_t>(ConstValue(count), 0);
            } else {
                to.Flags |= DIM_UPPER;
                to.UpperBound = to.ExtentSize = reinterpret_cast<intptr_t>(IL_WordPtr<void>(count, IL_WORD_SYMBOL));
            }
            continue;
        }
        // s advances only when a source record is used. With source extents 3 and 4, a count of 5
        // and k = 2, the destination gets 3, 5 and 4.
        to = Record(source, s++);
        to.Flags &= 7;
    }
    destination->NumOfDims = rank;
}
