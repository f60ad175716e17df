#include "VectorExpand/vexp_lib_call.h"

#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "IL_Tree/mil_fields.h"
#include "ParamExpand/expand_tools.h"
#include "VectorExpand/vexp_assign.h"
#include "IL_Tree/type_sizes.h"
#include "VectorExpand/vexp_pointer.h"
#include "VectorExpand/vexp_map_array.h"
#include "VectorExpand/vexp_alloc.h"
#include "VectorExpand/vexp_dim_switch.h"
#include "VectorExpand/vexp_get_out.h"
#include "VectorExpand/vexp_handoff.h"
#include "VectorExpand/vexp_routines.h"
#include "VectorExpand/vexp_services.h"
#include "VectorExpand/vexp_shape.h"
#include "VectorExpand/vexp_string_length.h"
#include "VectorExpand/vexp_views.h"

namespace {

enum {
    LIB_LEN = 2,
    LIB_LBOUND = 3,
    LIB_SHAPE = 4,
    LIB_SIZE = 5,
    LIB_UBOUND = 6,
    LIB_ASSOCIATED = 7,
    LIB_MERGE = 8,
    LIB_TRANSFER = 9,
    LIB_DOT_PRODUCT = 10,
    LIB_MATMUL = 11,
    LIB_ALL = 12,
    LIB_ANY = 13,
    LIB_COUNT = 14,
    LIB_MAXVAL = 15,
    LIB_MINVAL = 16,
    LIB_PRODUCT = 17,
    LIB_SUM = 18,
    LIB_MAXLOC = 19,
    LIB_MINLOC = 20,
    LIB_PACK = 21,
    LIB_SPREAD = 22,
    LIB_UNPACK = 23,
    LIB_RESHAPE = 24,
    LIB_CSHIFT = 25,
    LIB_EOSHIFT = 26,
    LIB_TRANSPOSE = 27
};
enum { COMP_GT = 0, COMP_LT = 1, COMP_NE = 2, COMP_EQ = 3, COMP_LE = 5 };

bool Is(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }
bool IsArrayValued(const ILNode* n) { return n && (IL_GetNodeType(n).TypeCode & TYPECODE_IS_ARRAY) != 0; }

ILNode* Arg(const ILNode* call, int position)
{
    const ILNode* list = IL_Op(call, 1);
    int k = 0;
    for (ILNode* a = list ? IL_ListFirst(list) : nullptr; a; a = IL_NextElement(a), ++k)
        if (k == position)
            return a;
    return nullptr;
}

ILNode* Operand(const ILNode* call, int position)
{
    ILNode* a = Arg(call, position);
    return a ? IL_Op(a, 1) : nullptr;
}

/* Bounds seen from outside a value that is not a name: indexed from 1. */
void Rebase(ArrayDict* r)
{
    for (int32_t d = 0; d < r->NumOfDims; ++d) {
        ArrayDimension& dim = r->Dims[d];
        const bool adjustable = dim.Flags & 6;
        dim.LowerBound = 1;
        dim.UpperBound = dim.ExtentSize;
        dim.Flags = (dim.Flags & ~6u) | (adjustable ? 2u : 0u);
    }
}

bool IsNamePassedByAddress(const ILNode* arg)
{
    const ILNode* x = arg ? IL_Op(arg, 1) : nullptr;
    return arg && (IL_Word32(arg, PE_WORD_ARG_FLAGS) & ARG_IS_PASSED_BY_REF) &&
           (Is(x, IL_ID) || Is(x, IL_INDIRECT) || Is(x, IL_MEMBER));
}

using RecordValue = ILNode* (*)(const ArrayDict*, int32_t);

/* The right side of s becomes value, the call freed. */
void ReplaceCall(ILNode* s, ILNode* value) { IL_ReplaceNode(IL_Op(s, 2), value); }

void InsertLined(ILNode* before, ILNode* stmt, Csym* line)
{
    VectorExpand_InsertBefore(before, stmt);
    if (line)
        VectorExpand_SetStmtLine(stmt, line);
}

/* A copy of s with the right side value and, when index is given, the left
 * side's element index. */
ILNode* CopyWith(const ILNode* s, ILNode* value, int64_t index)
{
    ILNode* c = IL_CopyTree(s);
    IL_ReplaceNode(IL_Op(c, 2), value);
    if (index > 0) {
        ILNode* k = VectorExpand_IndexConst(index);
        ILNode* temps[2] = {k, nullptr};
        VectorExpand_SubstituteIndices(IL_Op(c, 1), temps, -1);
        IL_FreeTree(k);
    }
    return c;
}

/* LBOUND, UBOUND, SIZE: without DIM one element per record (or the total for
 * SIZE); with a constant DIM the record's value; with a run-time DIM a branch
 * on it whose default reports a DIM outside 1 ... rank. */
void ExpandInquiry(ILNode* s, RecordValue value, bool rebase, bool total_without_dim)
{
    ILNode* call = IL_Op(s, 2);
    ILNode* array = Operand(call, 0);
    if (!array)
        LOGICAL_ERROR(1, "問合せ関数の引数がない");
    ArrayDict* r = VectorExpand_ShapeOf(array, s);
    if (rebase && !IsNamePassedByAddress(Arg(call, 0)))
        Rebase(r);
    const int32_t rank = r->NumOfDims;
    ILNode* dim = Operand(call, 1);
    Csym* line = VectorExpand_StmtLine(s);
    if (!dim) {
        if (total_without_dim) {
            ReplaceCall(s, VectorExpand_TotalSizeNode(r));
            return;
        }
        for (int32_t d = 1; d <= rank; ++d)
            InsertLined(s, CopyWith(s, value(r, rank - d + 1), d), line);
        BBlock_DeleteStmt(s, 1);
        return;
    }
    if (Is(dim, IL_CONST)) {
        const int64_t c = (int64_t)VectorExpand_ConstValueWide(dim);
        if (c < 1 || c > rank)
            LOGICAL_ERROR(1, "DIMの値が次元数の範囲外");
        ReplaceCall(s, value(r, (int32_t)(rank - c + 1)));
        return;
    }
    ILNode* sw = IL_NewNode(IL_SWITCH);
    IL_SetOperand(sw, 1, IL_CopyTree(dim));
    IL_SetOperand(sw, 2, IL_NewNode(IL_CASE_LIST));
    InsertLined(s, sw, line);
    std::vector<ILNode*> cases;
    for (int32_t k = 1; k <= rank; ++k) {
        ILNode* c = CopyWith(s, value(r, k), 0);
        InsertLined(s, c, line);
        cases.push_back(c);
    }
    ILNode* report = VectorExpand_DimOutOfRange(dim);
    InsertLined(s, report, line);
    VectorExpand_BuildDimSwitch(sw, cases.data(), rank, report, s, nullptr);
    BBlock_DeleteStmt(s, 1);
}

/* The argument's value taken out of the call (null for an absent one); it is
 * expanded once it stands in its new statement. */
ILNode* TakeOperand(const ILNode* call, int position)
{
    ILNode* x = Operand(call, position);
    return x ? IL_DetachNode(x) : nullptr;
}

/* Operand k of n after the expansion of that operand's tree. */
ILNode* Expanded(ILNode* n, int32_t k, ILNode* anchor)
{
    VectorExpand_ExpandTree(IL_Op(n, k), anchor);
    return IL_Op(n, k);
}

ILNode* Typed(int32_t kind, TypePair t, bool array, ILNode* a, ILNode* b)
{
    ILNode* n = IL_NewNode(kind);
    IL_SetNodeType(n, t.Attribute, t.TypeCode | (array ? TYPECODE_IS_ARRAY : 0));
    IL_SetOperand(n, 1, a);
    if (b)
        IL_SetOperand(n, 2, b);
    return n;
}

TypePair ElementType(const ILNode* n)
{
    TypePair t = IL_GetNodeType(n);
    t.TypeCode &= ~(uint32_t)TYPECODE_IS_ARRAY;
    return t;
}

/* The record that a constant DIM selects. */
int32_t ConstDimRecord(const ILNode* dim, int32_t rank)
{
    const int64_t d = (int64_t)VectorExpand_ConstValueWide(dim);
    if (d < 1 || d > rank)
        LOGICAL_ERROR(1, "DIMの値が次元数の範囲外");
    return (int32_t)(rank - d + 1);
}

/* x, taken out of its call, seen through the view of a run-time DIM: the
 * dimension it selects is the last record. */
ILNode* ThroughDimView(const ILNode* dim, ILNode* x, ILNode* s)
{
    ILNode* view = VectorExpand_DimView(dim, x, s);
    IL_FreeTree(x);
    return view;
}

/* A reduction along DIM to an array: along a run-time DIM, *x and an array
 * *mask are seen through its view (-1: no record skipped); a constant DIM
 * gives the record it skips. */
int32_t AlongDim(const ILNode* dim, int32_t rank, ILNode** x, ILNode** mask, ILNode* s)
{
    if (Is(dim, IL_CONST))
        return ConstDimRecord(dim, rank);
    *x = ThroughDimView(dim, *x, s);
    if (*mask && IsArrayValued(*mask))
        *mask = ThroughDimView(dim, *mask, s);
    return -1;
}

/* WHERE (mask) in front of stmt: the loop nest built around stmt then skips
 * the statements up to its increment for a false element.  Gives the mask
 * as it stands after its expansion. */
ILNode* InsertMask(ILNode* stmt, ILNode* mask, Csym* line)
{
    ILNode* where = IL_NewNode(IL_WHERE);
    IL_SetOperand(where, 1, mask);
    InsertLined(stmt, where, line);
    return Expanded(where, 1, where);
}

/* PRODUCT and SUM: r = 1 (0), then r = r op e for every element e of ARRAY
 * that MASK lets through; with DIM on an array of rank above 1, once per
 * element of r along the reduced dimension. */
void ExpandProductOrSum(ILNode* s, int32_t op, int32_t initial)
{
    ILNode* call = IL_Op(s, 2);
    ILNode* r = IL_Op(s, 1);
    ILNode* array = TakeOperand(call, 0);
    ILNode* dim = Operand(call, 1);
    ILNode* mask = TakeOperand(call, 2);
    if (!array)
        LOGICAL_ERROR(1, "集計関数の引数がない");
    Csym* line = VectorExpand_StmtLine(s);
    const int32_t rank = VectorExpand_ShapeOf(array, s)->NumOfDims;
    const bool array_result = dim && rank > 1 && IsArrayValued(r);
    const int32_t skip = array_result ? AlongDim(dim, rank, &array, &mask, s) : -1;
    ILNode* init = VectorExpand_MakeConstAssign(IL_CopyTree(r), initial);
    InsertLined(s, init, line);
    if (mask)
        mask = InsertMask(s, mask, line);
    const TypePair t = ElementType(r);
    ILNode* element = IL_CopyTree(r);
    IL_SetNodeType(element, t.Attribute, t.TypeCode);
    ILNode* accumulate = Typed(IL_ASSIGN, t, false, element, Typed(op, t, true, IL_CopyTree(element), array));
    InsertLined(s, accumulate, line);
    array = Expanded(IL_Op(accumulate, 2), 2, accumulate);
    if (array_result) {
        /* the nest over r's elements holds the initialization and the inner nest */
        ILNode** j = VectorExpand_ExpandArrayAssign(init, r, accumulate, -1);
        VectorExpand_SubstituteIndices(IL_Op(accumulate, 1), j, -1);
        VectorExpand_SubstituteIndices(IL_Op(IL_Op(accumulate, 2), 1), j, -1);
        VectorExpand_SubstituteIndices(array, j, skip);
        if (mask && IsArrayValued(mask))
            VectorExpand_SubstituteIndices(mask, j, skip);
    }
    VectorExpand_ExpandArrayAssign(accumulate, array, accumulate, -1);
    BBlock_DeleteStmt(s, 1);
}

/* MAXLOC and MINLOC: every position starts at 1; a strictly greater (smaller)
 * element that MASK lets through becomes the new extreme and its indices the
 * result, so the first one in array element order is kept. */
void ExpandLocation(ILNode* s, bool maximum)
{
    ILNode* call = IL_Op(s, 2);
    ILNode* r = IL_Op(s, 1);
    ILNode* array = TakeOperand(call, 0);
    ILNode* mask = TakeOperand(call, 1);
    if (!array)
        LOGICAL_ERROR(1, "位置関数の引数がない");
    Csym* line = VectorExpand_StmtLine(s);
    const int32_t rank = VectorExpand_ShapeOf(array, s)->NumOfDims;

    ILNode* init = VectorExpand_MakeConstAssign(IL_CopyTree(r), 1);
    InsertLined(s, init, line);
    if (IsArrayValued(r))
        VectorExpand_ExpandArrayAssign(init, r, init, -1);

    const TypePair t = ElementType(array);
    ILNode* m = IL_NewNode(IL_TEMP);
    IL_SetNodeType(m, t.Attribute, t.TypeCode);
    const int32_t code = Attr_CodeOfType(t);
    ILNode* start = Typed(IL_ASSIGN, t, false, IL_CopyTree(m),
                          maximum ? VectorExpand_MaxValInit(code) : VectorExpand_MinValInit(code));
    InsertLined(s, start, line);

    ILNode* update = Typed(IL_ASSIGN, t, false, IL_CopyTree(m), array);
    InsertLined(s, update, line);
    array = Expanded(update, 2, update);
    ILNode* ctor = IL_NewNode(IL_ARRAY_CONSTRUCT);
    IL_CopyNodeType(ctor, r);
    IL_SetOperand(ctor, 1, IL_NewNode(IL_ITEM_LIST));
    ILNode* found = IL_NewNode(IL_ASSIGN);
    IL_CopyNodeType(found, r);
    IL_SetOperand(found, 1, IL_CopyTree(r));
    IL_SetOperand(found, 2, ctor);
    InsertLined(s, found, line);

    const TypePair i4 = PE_TypeOfCode(ATTR_SIGNED_INT_4);
    ILNode* test = Typed(IL_COMP, i4, true, IL_CopyTree(array), IL_CopyTree(m));
    IL_SetWord32(test, 3, maximum ? COMP_GT : COMP_LT);
    ILNode* where = IL_NewNode(IL_WHERE);
    IL_SetOperand(where, 1, mask ? Typed(IL_BIT_AND, i4, true, mask, test) : test);
    InsertLined(update, where, line);
    if (mask)
        VectorExpand_ExpandTree(IL_Op(IL_Op(where, 1), 1), where);

    ILNode** i = VectorExpand_ExpandArrayAssign(update, array, found, -1);
    ILNode* items = IL_Op(ctor, 1);
    for (int32_t d = 0; d < rank; ++d)
        IL_ListPrepend(items, IL_CopyTree(i[d]));
    BBlock_DeleteStmt(s, 1);
    VectorExpand_ExpandConstructorAssign(found);
}

/* The statement that runs after stmt: the next one of its block, or the first
 * one of the block's only successor. */
ILNode* FollowingStmt(ILNode* stmt)
{
    if (ILNode* next = IL_NextElement(IL_GetStmtHead(stmt)))
        return IL_Op(next, 1);
    BBlock* b = IL_GetBBlockOfNode(stmt);
    BBlock* after = b && b->HeadSuccList ? b->HeadSuccList->BBlock_ : nullptr;
    ILNode* first = after && after->Stmt ? IL_ListFirst(after->Stmt) : nullptr;
    if (!first)
        LOGICAL_ERROR(1, "ループ本体の後の文がない");
    return IL_Op(first, 1);
}

/* The indices with the one of record d replaced by t (copied, null-terminated). */
ILNode** WithIndex(ILNode** temps, int32_t rank, int32_t d, ILNode* t)
{
    auto** c = static_cast<ILNode**>(AllocMem(VectorExpandPhaseWork, (int32_t)sizeof(ILNode*) * (rank + 1)));
    for (int32_t k = 0; k < rank; ++k)
        c[k] = k == d - 1 ? t : temps[k];
    c[rank] = nullptr;
    return c;
}

/* The indices without the one of record d (copied, null-terminated). */
ILNode** WithoutIndex(ILNode** temps, int32_t rank, int32_t d)
{
    auto** c = static_cast<ILNode**>(AllocMem(VectorExpandPhaseWork, (int32_t)sizeof(ILNode*) * (rank + 1)));
    int32_t n = 0;
    for (int32_t k = 0; k < rank; ++k)
        if (k != d - 1)
            c[n++] = temps[k];
    c[n] = nullptr;
    return c;
}

/* CSHIFT and EOSHIFT: r(..., j, ...) = ARRAY(..., t, ...) with t the shifted
 * position along the record of DIM; EOSHIFT stores BOUNDARY (or 0) where t
 * falls outside the array.  Along a run-time DIM, r and ARRAY are seen
 * through views whose last record is the shifted one. */
void ExpandShift(ILNode* s, bool end_off)
{
    ILNode* call = IL_Op(s, 2);
    ILNode* r = IL_Op(s, 1);
    ILNode* array = TakeOperand(call, 0);
    ILNode* shift = TakeOperand(call, 1);
    ILNode* boundary = end_off ? TakeOperand(call, 2) : nullptr;
    ILNode* dim = Operand(call, end_off ? 3 : 2);
    if (!array || !shift)
        LOGICAL_ERROR(1, "シフト関数の引数がない");
    Csym* line = VectorExpand_StmtLine(s);
    const int32_t rank = VectorExpand_ShapeOf(array, s)->NumOfDims;
    int32_t k = rank; /* the shifted record */
    const bool through_views = dim && rank != 1 && !Is(dim, IL_CONST);
    if (dim && rank != 1 && Is(dim, IL_CONST))
        k = ConstDimRecord(dim, rank);
    const TypePair t = ElementType(r);
    const TypePair index = PE_TypeOfCode(VectorExpand_IndexCode());

    ILNode* store = IL_NewNode(IL_ASSIGN);
    IL_SetNodeType(store, t.Attribute, t.TypeCode);
    IL_SetOperand(store, 1, through_views ? VectorExpand_DimView(dim, r, s) : IL_CopyTree(r));
    if (through_views)
        array = ThroughDimView(dim, array, s);
    IL_SetOperand(store, 2, array);
    InsertLined(s, store, line);
    array = Expanded(store, 2, store);
    ILNode* rv = Expanded(store, 1, store);
    ILNode* fill = nullptr;
    if (end_off) {
        if (boundary) {
            fill = Typed(IL_ASSIGN, t, false, IL_CopyTree(rv), boundary);
            InsertLined(store, fill, line);
            boundary = Expanded(fill, 2, fill);
        } else {
            fill = VectorExpand_MakeConstAssign(IL_CopyTree(rv), 0);
            InsertLined(store, fill, line);
        }
    }
    ILNode* e = VectorExpand_ExtentNode(VectorExpand_ShapeOf(array, store), k);
    /* ARRAY takes the shifted indices below, not the loop's */
    const TypePair kept = IL_GetNodeType(array);
    IL_SetNodeType(array, kept.Attribute, kept.TypeCode & ~(uint32_t)TYPECODE_IS_ARRAY);
    ILNode** temps = VectorExpand_ExpandArrayAssign(fill ? fill : store, rv, store, -1);
    IL_SetNodeType(array, kept.Attribute, kept.TypeCode);
    VectorExpand_SubstituteIndices(IL_Op(store, 1), temps, -1);
    const TypePair rt = IL_GetNodeType(IL_Op(store, 1));
    IL_SetNodeType(IL_Op(store, 1), rt.Attribute, rt.TypeCode & ~(uint32_t)TYPECODE_IS_ARRAY);
    ILNode** others = WithoutIndex(temps, rank, k);

    /* the shifted position, from the index of record k */
    ILNode* shifted = IL_NewNode(IL_TEMP);
    IL_SetNodeType(shifted, index.Attribute, index.TypeCode);
    ILNode* j = temps[k - 1];
    ILNode* position;
    ILNode* shift_parent; /* SHIFT is its first or second operand */
    if (end_off) {
        position = Typed(IL_ADD, index, false, IL_CopyTree(j), shift);
        shift_parent = position;
    } else {
        /* MOD(j - 1 + MOD(SHIFT, e) + e, e) + 1: never negative before the outer MOD */
        ILNode* reduced = Typed(IL_MOD, index, false, shift, IL_CopyTree(e));
        shift_parent = reduced;
        ILNode* sum = Typed(IL_ADD, index, false,
                            Typed(IL_ADD, index, false,
                                  Typed(IL_SUB, index, false, IL_CopyTree(j), VectorExpand_IndexConst(1)), reduced),
                            IL_CopyTree(e));
        position = Typed(IL_ADD, index, false, Typed(IL_MOD, index, false, sum, IL_CopyTree(e)),
                         VectorExpand_IndexConst(1));
    }
    ILNode* at = Typed(IL_ASSIGN, index, false, IL_CopyTree(shifted), position);
    InsertLined(fill ? fill : store, at, line);
    if (IsArrayValued(shift)) {
        const int32_t operand = end_off ? 2 : 1;
        VectorExpand_SubstituteIndices(Expanded(shift_parent, operand, at), others, -1);
    }
    VectorExpand_SubstituteIndices(array, WithIndex(temps, rank, k, shifted), -1);
    if (boundary && IsArrayValued(boundary))
        VectorExpand_SubstituteIndices(boundary, others, -1);
    if (end_off) {
        const TypePair i4 = PE_TypeOfCode(ATTR_SIGNED_INT_4);
        ILNode* low = Typed(IL_COMP, i4, false, VectorExpand_IndexConst(1), IL_CopyTree(shifted));
        IL_SetWord32(low, 3, COMP_LE);
        ILNode* high = Typed(IL_COMP, i4, false, IL_CopyTree(shifted), e);
        IL_SetWord32(high, 3, COMP_LE);
        ILNode* where = IL_NewNode(IL_WHERE);
        IL_SetOperand(where, 1, Typed(IL_BIT_AND, i4, false, low, high));
        InsertLined(store, where, line);
        VectorExpand_MakeMaskTest(where, FollowingStmt(store), temps);
    } else {
        IL_FreeTree(e);
    }
    BBlock_DeleteStmt(s, 1);
}

/* TRANSPOSE: r(i1, i2) = MATRIX(i2, i1) over r's shape. */
void ExpandTranspose(ILNode* s)
{
    ILNode* matrix = TakeOperand(IL_Op(s, 2), 0);
    if (!matrix)
        LOGICAL_ERROR(1, "TRANSPOSEの引数がない");
    ReplaceCall(s, matrix);
    matrix = Expanded(s, 2, s);
    const TypePair kept = IL_GetNodeType(matrix);
    IL_SetNodeType(matrix, kept.Attribute, kept.TypeCode & ~(uint32_t)TYPECODE_IS_ARRAY);
    ILNode** temps = VectorExpand_ExpandArrayAssign(s, IL_Op(s, 1), s, -1);
    IL_SetNodeType(matrix, kept.Attribute, kept.TypeCode);
    ILNode** swapped = WithIndex(temps, 2, 1, temps[1]);
    swapped[1] = temps[0];
    VectorExpand_SubstituteIndices(matrix, swapped, -1);
}

/* SPREAD: r = SOURCE once per copy c = 1 ... NCOPIES, the added dimension
 * of r indexed by c; an array SOURCE runs in a loop nest inside the copies. */
void ExpandSpread(ILNode* s)
{
    ILNode* call = IL_Op(s, 2);
    ILNode* r = IL_Op(s, 1);
    ILNode* source = TakeOperand(call, 0);
    ILNode* dim = Operand(call, 1);
    ILNode* copies = TakeOperand(call, 2);
    if (!source || !dim || !copies)
        LOGICAL_ERROR(1, "SPREADの引数がない");
    Csym* line = VectorExpand_StmtLine(s);
    const ArrayDict* shape = VectorExpand_ShapeOf(r, s);
    const int32_t rank = shape->NumOfDims;
    const bool array_source = IsArrayValued(source);
    int32_t skip = -1;
    /* along a run-time DIM the copies go to the last record of r's view */
    ILNode* target = nullptr;
    if (array_source && !Is(dim, IL_CONST))
        target = VectorExpand_DimView(dim, r, s);
    else if (array_source)
        skip = ConstDimRecord(dim, rank);
    ILNode* store = IL_NewNode(IL_ASSIGN);
    IL_CopyNodeType(store, r);
    IL_SetOperand(store, 1, target ? target : IL_CopyTree(r));
    IL_SetOperand(store, 2, source);
    InsertLined(s, store, line);
    source = Expanded(store, 2, store);
    if (target)
        Expanded(store, 1, store);
    if ((shape->Flags & 2) || shape->TotalNumOfElems == 0)
        VectorExpand_MakeZeroTripGuard(store, shape, nullptr, store);

    /* the copies loop */
    ILNode** c = VectorExpand_NewIndexTemps(1);
    ILNode* init = VectorExpand_MakeConstAssign(IL_CopyTree(c[0]), 1);
    InsertLined(store, init, line);
    VectorExpand_ExpandTree(copies, store);
    const TypePair i4 = PE_TypeOfCode(ATTR_SIGNED_INT_4);
    ILNode* more = Typed(IL_COMP, i4, false, IL_CopyTree(c[0]), copies);
    IL_SetWord32(more, 3, COMP_LE);
    ILNode* test = IL_NewNode(IL_IF);
    IL_SetOperand(test, 1, more);
    VectorExpand_InsertAfter(store, test);
    ILNode* increment = VectorExpand_MakeIncrement(IL_CopyTree(c[0]), VectorExpand_IndexConst(1));
    VectorExpand_InsertAfter(store, increment);
    VectorExpand_BuildLoop(init, increment, test, IL_Op(more, 2), line);

    target = IL_Op(store, 1);
    if (array_source) {
        const TypePair kept = IL_GetNodeType(target);
        IL_SetNodeType(target, kept.Attribute, kept.TypeCode & ~(uint32_t)TYPECODE_IS_ARRAY);
        ILNode** temps = VectorExpand_ExpandArrayAssign(store, source, store, -1);
        IL_SetNodeType(target, kept.Attribute, kept.TypeCode);
        VectorExpand_SubstituteIndices(target, temps, skip);
    }
    VectorExpand_SubstituteIndices(target, c, -1);
    BBlock_DeleteStmt(s, 1);
}

/* The constant v typed like n's element. */
ILNode* ConstLike(const ILNode* n, int32_t v)
{
    ILNode* assign = VectorExpand_MakeConstAssign(IL_CopyTree(n), v);
    ILNode* value = IL_DetachNode(IL_Op(assign, 2));
    IL_FreeTree(assign);
    return value;
}

/* x given the single index index (rank 1), x standing in a statement:
 * a whole-array name becomes its section first. */
ILNode* IndexedBy(ILNode* parent, int32_t k, ILNode* index, ILNode* anchor)
{
    ILNode* x = Expanded(parent, k, anchor);
    ILNode* temps[2] = {index, nullptr};
    VectorExpand_SubstituteIndices(x, temps, -1);
    return IL_Op(parent, k);
}

/* An index temporary = value, typed by the index type. */
ILNode* IndexAssign(ILNode* temp, ILNode* value)
{
    return Typed(IL_ASSIGN, PE_TypeOfCode(VectorExpand_IndexCode()), false, temp, value);
}

ILNode* NewIndexTemp() { return VectorExpand_NewIndexTemps(1)[0]; }

/* The element assignment target = value, typed after the target's element. */
ILNode* ElementAssign(ILNode* target, ILNode* value)
{
    ILNode* a = IL_NewNode(IL_ASSIGN);
    const TypePair t = ElementType(target);
    IL_SetNodeType(a, t.Attribute, t.TypeCode);
    IL_SetOperand(a, 1, target);
    IL_SetOperand(a, 2, value);
    return a;
}

/* PACK: the elements of ARRAY that MASK lets through go to r(1), r(2), ...
 * in array element order until r is full; with VECTOR the rest of r takes
 * VECTOR's elements from the first position not filled. */
void ExpandPack(ILNode* s)
{
    ILNode* call = IL_Op(s, 2);
    ILNode* r = IL_Op(s, 1);
    ILNode* array = TakeOperand(call, 0);
    ILNode* mask = TakeOperand(call, 1);
    ILNode* vector = TakeOperand(call, 2);
    if (!array)
        LOGICAL_ERROR(1, "PACKの引数がない");
    Csym* line = VectorExpand_StmtLine(s);
    const ArrayDict* shape = VectorExpand_ShapeOf(r, s);
    const ArrayDict* vshape = vector ? VectorExpand_ShapeOf(vector, s) : nullptr;
    ILNode* k = NewIndexTemp();
    InsertLined(s, VectorExpand_MakeConstAssign(IL_CopyTree(k), 1), line);
    /* a scalar MASK as well as an array one is the mask of the nest */
    if (mask && !IsArrayValued(mask)) {
        ILNode* zero = ConstLike(mask, 0);
        mask = Typed(IL_COMP, PE_TypeOfCode(ATTR_SIGNED_INT_4), false, mask, zero);
        IL_SetWord32(mask, 3, COMP_NE);
    }
    if (mask)
        InsertMask(s, mask, line);
    ILNode* store = ElementAssign(IL_CopyTree(r), array);
    InsertLined(s, store, line);
    IndexedBy(store, 1, k, store);
    Expanded(store, 2, store);
    ILNode* increment = VectorExpand_MakeIncrement(IL_CopyTree(k), VectorExpand_IndexConst(1));
    InsertLined(s, increment, line);
    /* r full: the nest is left */
    ILNode* room = VectorExpand_IndexBinary(IL_COMP, IL_CopyTree(k), VectorExpand_ExtentNode(shape, 1));
    IL_SetWord32(room, 3, COMP_LE);
    ILNode* full = IL_NewNode(IL_WHERE);
    IL_SetOperand(full, 1, room);
    InsertLined(s, full, line);
    ILNode* rest = nullptr; /* the first statement after the nest */
    ILNode* j = nullptr;
    if (vector) {
        j = NewIndexTemp();
        rest = IndexAssign(IL_CopyTree(j), IL_CopyTree(k));
        InsertLined(s, rest, line);
    }
    ILNode** temps = VectorExpand_ExpandArrayAssign(store, IL_Op(store, 2), full, -1);
    VectorExpand_MakeMaskTest(full, rest ? rest : s, temps);
    if (!vector) {
        BBlock_DeleteStmt(s, 1);
        return;
    }
    /* j = k; r(j) = VECTOR(j); j = j + 1 while j <= extent of VECTOR */
    ILNode* copy = ElementAssign(IL_CopyTree(r), vector);
    InsertLined(s, copy, line);
    IndexedBy(copy, 1, j, copy);
    IndexedBy(copy, 2, j, copy);
    ILNode* step = VectorExpand_MakeIncrement(IL_CopyTree(j), VectorExpand_IndexConst(1));
    InsertLined(s, step, line);
    ILNode* more = VectorExpand_MakeLoopTest(IL_CopyTree(j), vshape, 1);
    InsertLined(s, more, line);
    VectorExpand_BuildLoop(rest, step, more, IL_Op(IL_Op(more, 1), 2), line);
    ILNode* guard_test = VectorExpand_IndexBinary(IL_COMP, IL_CopyTree(j), VectorExpand_ExtentNode(vshape, 1));
    IL_SetWord32(guard_test, 3, COMP_LE);
    ILNode* guard = IL_NewNode(IL_WHERE);
    IL_SetOperand(guard, 1, guard_test);
    VectorExpand_InsertAfter(rest, guard);
    VectorExpand_MakeMaskTest(guard, s, nullptr);
    BBlock_DeleteStmt(s, 1);
}

/* UNPACK: r takes FIELD where MASK is false and the next element of VECTOR
 * where it is true; FIELD is stored first and overwritten under the mask. */
void ExpandUnpack(ILNode* s)
{
    ILNode* call = IL_Op(s, 2);
    ILNode* r = IL_Op(s, 1);
    ILNode* vector = TakeOperand(call, 0);
    ILNode* mask = TakeOperand(call, 1);
    ILNode* field = TakeOperand(call, 2);
    if (!vector || !mask || !field)
        LOGICAL_ERROR(1, "UNPACKの引数がない");
    Csym* line = VectorExpand_StmtLine(s);
    ILNode* k = NewIndexTemp();
    InsertLined(s, VectorExpand_MakeConstAssign(IL_CopyTree(k), 1), line);
    ILNode* fill = ElementAssign(IL_CopyTree(r), field);
    InsertLined(s, fill, line);
    field = Expanded(fill, 2, fill);
    ILNode* where = IL_NewNode(IL_WHERE);
    IL_SetOperand(where, 1, mask);
    InsertLined(s, where, line);
    mask = Expanded(where, 1, where);
    ILNode* take = ElementAssign(IL_CopyTree(r), vector);
    InsertLined(s, take, line);
    IndexedBy(take, 2, k, take);
    ILNode* increment = VectorExpand_MakeIncrement(IL_CopyTree(k), VectorExpand_IndexConst(1));
    InsertLined(s, increment, line);
    ILNode** temps = VectorExpand_ExpandArrayAssign(fill, IsArrayValued(field) ? field : mask, increment, -1);
    VectorExpand_SubstituteIndices(IL_Op(take, 1), temps, -1);
    VectorExpand_MakeMaskTest(where, FollowingStmt(increment), temps);
    BBlock_DeleteStmt(s, 1);
}

/* RESHAPE: r in array element order takes SOURCE's elements in array
 * element order, then PAD's over and over; both are read through flat views.
 * With ORDER the result is filled through a view that takes its dimensions
 * in that order. */
void ExpandReshape(ILNode* s)
{
    ILNode* call = IL_Op(s, 2);
    ILNode* r = IL_Op(s, 1);
    ILNode* source = TakeOperand(call, 0);
    ILNode* pad = TakeOperand(call, 2);
    ILNode* order = TakeOperand(call, 3);
    if (!source)
        LOGICAL_ERROR(1, "RESHAPEの引数がない");
    Csym* line = VectorExpand_StmtLine(s);
    ILNode* target = order ? VectorExpand_OrderView(order, r, s) : IL_CopyTree(r);
    ILNode* source_count = VectorExpand_TotalSizeNode(VectorExpand_ShapeOf(source, s));
    ILNode* flat_source = VectorExpand_FlatView(source, s);
    IL_FreeTree(source);
    ILNode* flat_pad = nullptr;
    ILNode* pad_count = nullptr;
    if (pad) {
        pad_count = VectorExpand_TotalSizeNode(VectorExpand_ShapeOf(pad, s));
        flat_pad = VectorExpand_FlatView(pad, s);
        IL_FreeTree(pad);
    }
    ILNode* k = NewIndexTemp();
    InsertLined(s, VectorExpand_MakeConstAssign(IL_CopyTree(k), 1), line);
    ILNode* p = nullptr;
    if (pad) {
        p = NewIndexTemp();
        InsertLined(s, VectorExpand_MakeConstAssign(IL_CopyTree(p), 1), line);
    }
    ILNode* store = ElementAssign(target, flat_source);
    InsertLined(s, store, line);
    ILNode* rv = Expanded(store, 1, store);
    IndexedBy(store, 2, k, store);
    ILNode* increment = VectorExpand_MakeIncrement(IL_CopyTree(k), VectorExpand_IndexConst(1));
    InsertLined(s, increment, line);
    ILNode* padding = nullptr;
    ILNode* wrap = nullptr;
    if (pad) {
        padding = ElementAssign(IL_CopyTree(rv), flat_pad);
        VectorExpand_InsertBefore(increment, padding);
        VectorExpand_SetStmtLine(padding, line);
        IndexedBy(padding, 2, p, padding);
        /* p = MOD(p, count of PAD) + 1: 1, 2, ..., count, 1, 2, ... */
        wrap = IndexAssign(IL_CopyTree(p),
                           VectorExpand_IndexBinary(IL_ADD, VectorExpand_IndexBinary(IL_MOD, IL_CopyTree(p), pad_count),
                                                    VectorExpand_IndexConst(1)));
        VectorExpand_InsertBefore(increment, wrap);
        VectorExpand_SetStmtLine(wrap, line);
    }
    ILNode** temps = VectorExpand_ExpandArrayAssign(store, rv, increment, -1);
    if (padding)
        VectorExpand_SubstituteIndices(IL_Op(padding, 1), temps, -1);
    /* k <= count of SOURCE: from SOURCE, else from PAD (or nothing) */
    ILNode* from_source = VectorExpand_IndexBinary(IL_COMP, IL_CopyTree(k), IL_CopyTree(source_count));
    IL_SetWord32(from_source, 3, COMP_LE);
    ILNode* first = IL_NewNode(IL_WHERE);
    IL_SetOperand(first, 1, from_source);
    VectorExpand_InsertBefore(store, first);
    VectorExpand_MakeMaskTest(first, padding ? padding : increment, temps);
    if (padding) {
        ILNode* past = VectorExpand_IndexBinary(IL_COMP, IL_CopyTree(k), source_count);
        IL_SetWord32(past, 3, COMP_GT);
        ILNode* second = IL_NewNode(IL_WHERE);
        IL_SetOperand(second, 1, past);
        VectorExpand_InsertBefore(padding, second);
        VectorExpand_MakeMaskTest(second, increment, temps);
    } else {
        IL_FreeTree(source_count);
    }
    BBlock_DeleteStmt(s, 1);
}

/* The block that starts right after stmt. */
BBlock* SplitAfterStmt(ILNode* stmt)
{
    BBlock* b = IL_GetBBlockOfNode(stmt);
    if (ILNode* next = IL_NextStmt(stmt))
        return BBlock_Split(b, next);
    if (BBlock_NumSucc(b) != 1)
        LOGICAL_ERROR(1, "文の後のBBが一つでない");
    return b->HeadSuccList->BBlock_;
}

/* The block that starts with stmt, split off when something precedes it. */
BBlock* BlockAt(ILNode* stmt)
{
    BBlock* b = IL_GetBBlockOfNode(stmt);
    ILNode* head = IL_GetStmtHead(stmt);
    return IL_PrevElement(head) ? BBlock_Split(b, stmt) : b;
}

/* The block of stmt ends after it; its fall-through goes to exit instead. */
void LeaveAfter(ILNode* stmt, BBlock* exit)
{
    BBlock* b = IL_GetBBlockOfNode(stmt);
    BBlock* next = IL_NextElement(IL_GetStmtHead(stmt)) ? BBlock_Split(b, IL_NextStmt(stmt)) : nullptr;
    if (!next) {
        if (BBlock_NumSucc(b) != 1)
            LOGICAL_ERROR(1, "抜け出すBBの後続が一つでない");
        next = b->HeadSuccList->BBlock_;
    }
    if (next == exit)
        return;
    BBlock_DeleteEdge(b, next);
    BBlock_Connect(b, exit, EDGE_UNCOND);
}

/* The exit of the loop whose body ends with stmt: the NOT_TAKEN target of
 * the test after it, one UNCOND edge further when needed. */
BBlock* LoopExitAfter(ILNode* stmt)
{
    BBlock* b = IL_GetBBlockOfNode(stmt);
    BBlock* x = IL_NextElement(IL_GetStmtHead(stmt)) ? BBlock_Split(b, IL_NextStmt(stmt)) : b->HeadSuccList->BBlock_;
    for (int depth = 0; depth < 2 && x; ++depth) {
        for (BBlockEdge* e = x->HeadSuccList; e; e = e->Next)
            if (e->Kind == EDGE_NOT_TAKEN)
                return e->BBlock_;
        BBlockEdge* only = x->HeadSuccList;
        x = only && !only->Next && only->Kind == EDGE_UNCOND ? only->BBlock_ : nullptr;
    }
    return nullptr;
}

/* MAXVAL, MINVAL, COUNT, ALL and ANY: r starts at its first value; the body
 * runs for every element (along the reduced dimension) that the test lets
 * through: a greater (smaller) ARRAY element, a true mask element, or for ALL
 * a false one. */
void ExpandSearch(ILNode* s, int32_t id)
{
    ILNode* call = IL_Op(s, 2);
    ILNode* r = IL_Op(s, 1);
    const bool valued = id == LIB_MAXVAL || id == LIB_MINVAL;
    ILNode* source = TakeOperand(call, 0);
    ILNode* dim = Operand(call, 1);
    ILNode* mask = valued ? TakeOperand(call, 2) : nullptr;
    if (!source)
        LOGICAL_ERROR(1, "集計関数の引数がない");
    Csym* line = VectorExpand_StmtLine(s);
    const int32_t rank = VectorExpand_ShapeOf(source, s)->NumOfDims;
    const bool array_result = dim && rank > 1 && IsArrayValued(r);
    const int32_t skip = array_result ? AlongDim(dim, rank, &source, &mask, s) : -1;
    const TypePair t = ElementType(r);
    ILNode* element = IL_CopyTree(r);
    IL_SetNodeType(element, t.Attribute, t.TypeCode);

    ILNode* init;
    if (valued) {
        const int32_t code = Attr_CodeOfType(t);
        init = Typed(IL_ASSIGN, t, false, IL_CopyTree(r),
                     id == LIB_MAXVAL ? VectorExpand_MaxValInit(code) : VectorExpand_MinValInit(code));
    } else {
        init = VectorExpand_MakeConstAssign(IL_CopyTree(r), id == LIB_ALL ? 1 : 0);
    }
    InsertLined(s, init, line);
    const TypePair i4 = PE_TypeOfCode(ATTR_SIGNED_INT_4);
    ILNode* where = IL_NewNode(IL_WHERE);
    InsertLined(s, where, line);
    ILNode* body;
    switch (id) {
    case LIB_COUNT:
        body = Typed(IL_ASSIGN, t, false, IL_CopyTree(element),
                     Typed(IL_ADD, t, false, IL_CopyTree(element), ConstLike(element, 1)));
        break;
    case LIB_ALL: body = VectorExpand_MakeConstAssign(IL_CopyTree(element), 0); break;
    case LIB_ANY: body = VectorExpand_MakeConstAssign(IL_CopyTree(element), 1); break;
    default: body = Typed(IL_ASSIGN, t, false, IL_CopyTree(element), source); break;
    }
    InsertLined(s, body, line);
    ILNode* test;
    if (valued) {
        source = Expanded(body, 2, body);
        test = Typed(IL_COMP, i4, true, IL_CopyTree(source), IL_CopyTree(element));
        IL_SetWord32(test, 3, id == LIB_MAXVAL ? COMP_GT : COMP_LT);
        if (mask)
            test = Typed(IL_BIT_AND, i4, true, mask, test);
        IL_SetOperand(where, 1, test);
        if (mask)
            mask = Expanded(test, 1, where);
    } else {
        if (id == LIB_ALL) {
            test = Typed(IL_COMP, i4, true, source, nullptr);
            IL_SetWord32(test, 3, COMP_EQ);
            IL_SetOperand(where, 1, test);
            source = Expanded(test, 1, where);
            IL_SetOperand(test, 2, ConstLike(source, 0));
        } else {
            IL_SetOperand(where, 1, source);
            source = Expanded(where, 1, where);
        }
        test = IL_Op(where, 1);
    }
    if (array_result) {
        /* the nest over r's elements holds the initialization and the inner nest */
        ILNode** j = VectorExpand_ExpandArrayAssign(init, r, body, -1);
        VectorExpand_SubstituteIndices(IL_Op(body, 1), j, -1);
        if (id == LIB_COUNT)
            VectorExpand_SubstituteIndices(IL_Op(IL_Op(body, 2), 1), j, -1);
        VectorExpand_SubstituteIndices(source, j, skip);
        if (valued) {
            ILNode* comparison = mask ? IL_Op(test, 2) : test;
            VectorExpand_SubstituteIndices(IL_Op(comparison, 1), j, skip);
            VectorExpand_SubstituteIndices(IL_Op(comparison, 2), j, -1);
            if (mask && IsArrayValued(mask))
                VectorExpand_SubstituteIndices(mask, j, skip);
        }
    }
    VectorExpand_ExpandArrayAssign(body, valued ? IL_Op(body, 2) : source, body, -1);
    /* ALL and ANY know their value at the first element that runs the body */
    if (id == LIB_ALL || id == LIB_ANY)
        if (BBlock* exit = array_result ? LoopExitAfter(body) : BlockAt(s))
            LeaveAfter(body, exit);
    BBlock_DeleteStmt(s, 1);
}

/* A scalar condition as a comparison with 0, so that the mask test can take it. */
ILNode* ScalarTest(ILNode* condition)
{
    if (IsArrayValued(condition))
        return condition;
    ILNode* test = Typed(IL_COMP, PE_TypeOfCode(ATTR_SIGNED_INT_4), false, condition, ConstLike(condition, 0));
    IL_SetWord32(test, 3, COMP_NE);
    return test;
}

/* ASSOCIATED(POINTER [, TARGET]): POINTER NE 0, and with TARGET also POINTER
 * EQ the address of TARGET; an array pointer compares its descriptor's base
 * address with 0 and its whole descriptor with one set from TARGET. */
void ExpandAssociated(ILNode* s)
{
    ILNode* call = IL_Op(s, 2);
    ILNode* pointer = TakeOperand(call, 0);
    ILNode* target = TakeOperand(call, 1);
    if (!pointer)
        LOGICAL_ERROR(1, "ASSOCIATEDの引数がない");
    const TypePair i4 = PE_TypeOfCode(ATTR_SIGNED_INT_4);
    const bool array_pointer = IsArrayValued(pointer);
    ILNode* copy = target ? IL_CopyTree(pointer) : nullptr;
    /* the null address: an index-sized 0, as wide as an address */
    ILNode* t1 = Typed(IL_COMP, i4, false, pointer, VectorExpand_IndexConst(0));
    IL_SetWord32(t1, 3, COMP_NE);
    DictSymbol* descriptor = array_pointer ? VectorExpand_ShapeOf(pointer, s)->ArrayDescriptorSymbol : nullptr;
    if (array_pointer) {
        if (!descriptor || !descriptor->MemberList)
            LOGICAL_ERROR(1, "配列ポインタのディスクリプタがない");
        VectorExpand_RetargetRef(pointer, descriptor->MemberList);
    }
    if (!target) {
        ReplaceCall(s, t1);
        return;
    }
    if (!(IL_GetNodeType(target).TypeCode & TYPECODE_IS_POINTER)) {
        const TypePair p = PE_TypeOfCode(ATTR_POINTER);
        ILNode* address = IL_NewNode(IL_ADDRESS);
        IL_SetNodeType(address, p.Attribute,
                       p.TypeCode | TYPECODE_IS_POINTER | (IL_GetNodeType(target).TypeCode & TYPECODE_IS_ARRAY));
        IL_SetOperand(address, 1, target);
        target = address;
    }
    ILNode* t2 = Typed(IL_COMP, i4, false, copy, target);
    IL_SetWord32(t2, 3, COMP_EQ);
    ReplaceCall(s, Typed(IL_BIT_AND, i4, false, t1, t2));
    if (!array_pointer)
        return;
    /* the target's own descriptor, set by a pointer assignment before S */
    target = IL_Op(t2, 2);
    if (Is(target, IL_ADDRESS)) {
        ILNode* set = VectorExpand_GetOut(target, s);
        if (!set)
            LOGICAL_ERROR(1, "ASSOCIATEDの第2引数を取り出せない");
        VectorExpand_ExpandPtrAssign(set);
    }
    const TypePair whole = Dict_GetSymbolType(&descriptor->Attribute);
    VectorExpand_RetypeSource(IL_Op(t2, 1), whole);
    VectorExpand_RetypeSource(IL_Op(t2, 2), whole);
    IL_SetHeader(t2, (IL_Header(t2) & ~0x3FFu) | (uint32_t)IL_STR_COMP);
}

/* MERGE(TSOURCE, FSOURCE, MASK): r = TSOURCE where MASK is true, else r =
 * FSOURCE, element by element when MASK is an array. */
void ExpandMerge(ILNode* s)
{
    ILNode* call = IL_Op(s, 2);
    ILNode* tsource = TakeOperand(call, 0);
    ILNode* fsource = TakeOperand(call, 1);
    ILNode* mask = TakeOperand(call, 2);
    if (!tsource || !fsource || !mask)
        LOGICAL_ERROR(1, "MERGEの引数がない");
    Csym* line = VectorExpand_StmtLine(s);
    ILNode* before = IL_PrevStmt(s);
    ILNode* where_before = before && Is(before, IL_WHERE) ? before : nullptr;
    ILNode* s1 = IL_CopyTree(s);
    IL_ReplaceNode(IL_Op(s1, 2), tsource);
    ReplaceCall(s, fsource);
    InsertLined(s, s1, line);
    tsource = Expanded(s1, 2, s1);
    fsource = Expanded(s, 2, s);
    ILNode* where = IL_NewNode(IL_WHERE);
    IL_SetOperand(where, 1, ScalarTest(mask));
    if (IsArrayValued(mask)) {
        /* one nest over MASK: a false element runs S instead of S1 */
        ILNode** temps = VectorExpand_ExpandArrayAssign(s1, IL_Op(where, 1), s, -1);
        VectorExpand_SubstituteIndices(IL_Op(s, 1), temps, -1);
        if (IsArrayValued(IL_Op(s, 2)))
            VectorExpand_SubstituteIndices(IL_Op(s, 2), temps, -1);
        InsertLined(s1, where, line);
        Expanded(where, 1, where);
        VectorExpand_MakeMaskTest(where, s, temps);
        LeaveAfter(s1, SplitAfterStmt(s));
        return;
    }
    InsertLined(s1, where, line);
    VectorExpand_MakeMaskTest(where, s, nullptr);
    BBlock* after = SplitAfterStmt(s);
    LeaveAfter(s1, after);
    if (!IsArrayValued(IL_Op(s1, 1)))
        return;
    /* an array result under a scalar MASK: a loop nest for each side, under
     * the mask of a masked assignment */
    if (where_before) {
        ILNode* moved = IL_CopyTree(where_before);
        BBlock_DeleteStmt(where_before, 1);
        VectorExpand_InsertBefore(s1, moved);
        VectorExpand_InsertBefore(s, IL_CopyTree(moved));
    }
    VectorExpand_ExpandArrayAssign(s1, IL_Op(s1, 1), s1, -1);
    VectorExpand_ExpandArrayAssign(s, IL_Op(s, 1), s, -1);
}

/* TRANSFER(SOURCE, MOLD [, SIZE]): a byte copy into the result of as many
 * bytes as it holds, from SOURCE's address. */
void ExpandTransfer(ILNode* s)
{
    ILNode* call = IL_Op(s, 2);
    ILNode* source = TakeOperand(call, 0);
    if (!source)
        LOGICAL_ERROR(1, "TRANSFERの引数がない");
    ILNode* lhs = IL_Op(s, 1);
    TypePair string = PE_TypeOfCode(ATTR_STRING);
    DictSymbol* length_symbol = nullptr;
    if (!Is(lhs, IL_ID)) {
        string.Attribute = (uint32_t)IL_NodeByteSize(lhs);
    } else {
        DictSymbol* left = IL_WordPtr<DictSymbol>(lhs, IL_WORD_SYMBOL);
        if (!(left->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH)) {
            string.Attribute = (uint32_t)left->ByteOrBitSize;
        } else {
            string.Attribute = 0xFFFFFFFFu;
            DictSymbol* size = left->SymbolForTotalSize;
            if (!size) {
                if (!left->Array)
                    LOGICAL_ERROR(1, "TRANSFERの結果の大きさが分からない");
                size = VectorExpand_AssignToNewTemp(VectorExpand_ByteSizeExpr(left->Array), s);
            }
            const DictSymbol blank{};
            length_symbol = Dict_NewSymbol(&blank);
            Dict_SetSymbolType(&length_symbol->Attribute, string);
            Sym_SetKind(length_symbol, KIND_TYPE_MEMBER);
            length_symbol->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
            length_symbol->TypeInfo |= TI_IS_COMPILER_GENERATED;
            length_symbol->SymbolForTotalSize = size;
        }
    }
    auto bytes_of = [&](ILNode* x) {
        TypePair t = IL_GetNodeType(x);
        t.TypeCode &= ~(uint32_t)TYPECODE_IS_ARRAY;
        IL_SetNodeType(x, t.Attribute, t.TypeCode);
        const TypePair p = PE_TypeOfCode(ATTR_POINTER);
        ILNode* address = IL_NewNode(IL_ADDRESS);
        IL_SetNodeType(address, p.Attribute, p.TypeCode | TYPECODE_IS_POINTER);
        IL_SetOperand(address, 1, x);
        ILNode* d = IL_NewNode(IL_INDIRECT);
        IL_SetNodeType(d, string.Attribute, string.TypeCode);
        IL_SetOperand(d, 1, address);
        if (length_symbol)
            IL_SetOperand(d, 2, PE_MakeIdOfSymbol(length_symbol));
        return d;
    };
    ILNode* copy = IL_NewNode(IL_STR_ASSIGN);
    IL_SetNodeType(copy, string.Attribute, string.TypeCode);
    IL_SetOperand(copy, 1, bytes_of(IL_CopyTree(lhs)));
    IL_SetOperand(copy, 2, bytes_of(source));
    InsertLined(s, copy, VectorExpand_StmtLine(s));
    BBlock_DeleteStmt(s, 1);
}

/* The product of a and b for DOT_PRODUCT and MATMUL: MUL (with the conjugate
 * of a for complex values), BIT_AND for logical ones. */
ILNode* Product(ILNode* a, ILNode* b, TypePair t, bool logical)
{
    if (logical)
        return Typed(IL_BIT_AND, t, true, a, b);
    if (Attr_KindOfType(t) == ATTR_KIND_COMPLEX) {
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        ILNode* arg = IL_NewNode(IL_ARG);
        IL_CopyNodeType(arg, a);
        IL_SetOperand(arg, 1, a);
        IL_ListAppend(list, arg);
        ILNode* conjugate = Typed(IL_LIB_CALL, t, true, list, nullptr);
        ILNode* routine = PE_MakeIdOfSymbol(VectorExpand_ConjgSymbol());
        const TypePair p = PE_TypeOfCode(ATTR_POINTER);
        IL_SetNodeType(routine, p.Attribute, p.TypeCode);
        IL_SetOperand(conjugate, 2, routine);
        a = conjugate;
    }
    return Typed(IL_MUL, t, true, a, b);
}

/* r = r + P over the loop nest of the shape of P's second operand, or for a logical product r = 1
 * at the first true element, which then leaves the nest for the block of
 * exit.  Inserted before the anchor; column (when given) is substituted into
 * P's second operand first.  Gives back P in its statement. */
ILNode* Accumulate(ILNode* element, ILNode* product, ILNode* anchor, bool logical, ILNode* exit, ILNode** column,
                   Csym* line)
{
    const TypePair t = ElementType(element);
    if (!logical) {
        ILNode* sum = Typed(IL_ASSIGN, t, false, IL_CopyTree(element),
                            Typed(IL_ADD, t, true, IL_CopyTree(element), product));
        InsertLined(anchor, sum, line);
        ILNode* p = Expanded(IL_Op(sum, 2), 2, sum);
        if (column)
            VectorExpand_SubstituteIndices(IL_Op(p, 2), column, -1);
        VectorExpand_ExpandArrayAssign(sum, IL_Op(p, 2), sum, -1);
        return p;
    }
    ILNode* where = IL_NewNode(IL_WHERE);
    IL_SetOperand(where, 1, product);
    InsertLined(anchor, where, line);
    ILNode* p = Expanded(where, 1, where);
    if (column)
        VectorExpand_SubstituteIndices(IL_Op(p, 2), column, -1);
    ILNode* set = VectorExpand_MakeConstAssign(IL_CopyTree(element), 1);
    InsertLined(anchor, set, line);
    VectorExpand_ExpandArrayAssign(set, IL_Op(p, 2), set, -1);
    LeaveAfter(set, BlockAt(exit));
    return p;
}

/* DOT_PRODUCT(A, B): t = 0, then t = t + A(i) * B(i), or for logical vectors
 * t = 1 at the first i where both are true; r = t. */
void ExpandDotProduct(ILNode* s)
{
    ILNode* call = IL_Op(s, 2);
    const bool logical = LibCall_ReturnValueIsLogical(call);
    ILNode* a = TakeOperand(call, 0);
    ILNode* b = TakeOperand(call, 1);
    if (!a || !b)
        LOGICAL_ERROR(1, "DOT_PRODUCTの引数がない");
    Csym* line = VectorExpand_StmtLine(s);
    const TypePair t = ElementType(IL_Op(s, 1));
    const int32_t kind = Attr_KindOfType(t);
    ILNode* total = IL_NewNode(IL_TEMP);
    IL_SetNodeType(total, t.Attribute, t.TypeCode);
    InsertLined(s, VectorExpand_MakeConstAssign(IL_CopyTree(total), 0), line);
    ReplaceCall(s, IL_CopyTree(total));
    if (logical || kind == ATTR_KIND_INTEGER || kind == ATTR_KIND_FLOAT || kind == ATTR_KIND_COMPLEX) {
        Accumulate(total, Product(a, b, t, logical), s, logical, s, nullptr, line);
    } else {
        IL_FreeTree(a);
        IL_FreeTree(b);
    }
    IL_FreeTree(total);
}

/* MATMUL(A, B): r = 0 over r's elements and, inside, the sum over the
 * contracted dimension (for logical values r = 1 at the first true pair).
 * The inner nest gives its index to the first dimension record left in each
 * operand: A's last declared dimension and B's first; B takes r's column
 * index before, A r's row index after. */
void ExpandMatMul(ILNode* s)
{
    ILNode* call = IL_Op(s, 2);
    ILNode* r = IL_Op(s, 1);
    const bool logical = LibCall_ReturnValueIsLogical(call);
    ILNode* a = TakeOperand(call, 0);
    ILNode* b = TakeOperand(call, 1);
    if (!a || !b)
        LOGICAL_ERROR(1, "MATMULの引数がない");
    Csym* line = VectorExpand_StmtLine(s);
    const int32_t result_rank = VectorExpand_ShapeOf(r, s)->NumOfDims;
    const int32_t b_rank = VectorExpand_ShapeOf(b, s)->NumOfDims;
    const TypePair t = ElementType(r);
    ILNode* init = VectorExpand_MakeConstAssign(IL_CopyTree(r), 0);
    InsertLined(s, init, line);
    ILNode** i = VectorExpand_ExpandArrayAssign(init, r, init, -1);
    ILNode* n = IL_NextStmt(init);
    if (!n)
        LOGICAL_ERROR(1, "MATMULのループの文がない");
    ILNode* element = IL_Op(init, 1);
    ILNode* column[2] = {i[0], nullptr};
    ILNode* p = Accumulate(element, Product(a, b, t, logical), n, logical, n, b_rank == 2 ? column : nullptr, line);
    ILNode* row[2] = {result_rank == 2 ? i[1] : i[0], nullptr};
    VectorExpand_SubstituteIndices(IL_Op(p, 1), row, -1);
    BBlock_DeleteStmt(s, 1);
}

} // namespace

void VectorExpand_ExpandAll(ILNode* s) { ExpandSearch(s, LIB_ALL); }
void VectorExpand_ExpandAny(ILNode* s) { ExpandSearch(s, LIB_ANY); }
void VectorExpand_ExpandCount(ILNode* s) { ExpandSearch(s, LIB_COUNT); }
void VectorExpand_ExpandMaxVal(ILNode* s) { ExpandSearch(s, LIB_MAXVAL); }
void VectorExpand_ExpandMinVal(ILNode* s) { ExpandSearch(s, LIB_MINVAL); }
void VectorExpand_ExpandSpread(ILNode* s) { ExpandSpread(s); }
void VectorExpand_ExpandPack(ILNode* s) { ExpandPack(s); }
void VectorExpand_ExpandAssociated(ILNode* s) { ExpandAssociated(s); }
void VectorExpand_ExpandMerge(ILNode* s) { ExpandMerge(s); }
void VectorExpand_ExpandTransfer(ILNode* s) { ExpandTransfer(s); }
void VectorExpand_ExpandDotProduct(ILNode* s) { ExpandDotProduct(s); }
void VectorExpand_ExpandMatMul(ILNode* s) { ExpandMatMul(s); }
void VectorExpand_ExpandUnpack(ILNode* s) { ExpandUnpack(s); }
void VectorExpand_ExpandReshape(ILNode* s) { ExpandReshape(s); }
void VectorExpand_ExpandCShift(ILNode* s) { ExpandShift(s, false); }
void VectorExpand_ExpandEOShift(ILNode* s) { ExpandShift(s, true); }
void VectorExpand_ExpandTranspose(ILNode* s) { ExpandTranspose(s); }
void VectorExpand_ExpandProduct(ILNode* s) { ExpandProductOrSum(s, IL_MUL, 1); }
void VectorExpand_ExpandSum(ILNode* s) { ExpandProductOrSum(s, IL_ADD, 0); }
void VectorExpand_ExpandMaxLoc(ILNode* s) { ExpandLocation(s, true); }
void VectorExpand_ExpandMinLoc(ILNode* s) { ExpandLocation(s, false); }

ILNode* VectorExpand_TotalSizeNode(const ArrayDict* r)
{
    if (!(r->Flags & 2) && r->TotalNumOfElems)
        return VectorExpand_IndexConst((int64_t)r->TotalNumOfElems);
    ILNode* total = nullptr;
    for (int32_t d = 1; d <= r->NumOfDims; ++d) {
        ILNode* e = VectorExpand_ExtentNode(r, d);
        total = total ? VectorExpand_IndexBinary(IL_MUL, total, e) : e;
    }
    return total ? total : VectorExpand_IndexConst(1);
}

ILNode* VectorExpand_UpperBoundNode(const ArrayDict* r, int32_t d)
{
    const ArrayDimension& dim = r->Dims[d - 1];
    if (!(dim.Flags & 2))
        return VectorExpand_IndexConst((int64_t)dim.UpperBound);
    if (dim.UpperBound) {
        ILNode* id = PE_MakeIdOfSymbol(reinterpret_cast<DictSymbol*>(dim.UpperBound));
        const TypePair t = PE_TypeOfCode(VectorExpand_IndexCode());
        IL_SetNodeType(id, t.Attribute, t.TypeCode);
        return id;
    }
    return VectorExpand_IndexBinary(IL_SUB, VectorExpand_IndexBinary(IL_ADD, VectorExpand_ExtentNode(r, d), VectorExpand_LowerBoundNode(r, d)),
                       VectorExpand_IndexConst(1));
}

void VectorExpand_ExpandLen(ILNode* s)
{
    ILNode* x = Operand(IL_Op(s, 2), 0);
    if (!x || (int32_t)IL_GetNodeType(x).Attribute != -1)
        LOGICAL_ERROR(1, "LENの引数が可変長でない");
    ILNode* id = PE_MakeIdOfSymbol(VectorExpand_StringLengthOf(x, s));
    const TypePair t = PE_TypeOfCode(VectorExpand_IndexCode());
    IL_SetNodeType(id, t.Attribute, t.TypeCode);
    ReplaceCall(s, id);
}

void VectorExpand_ExpandLBound(ILNode* s) { ExpandInquiry(s, VectorExpand_LowerBoundNode, true, false); }
void VectorExpand_ExpandUBound(ILNode* s) { ExpandInquiry(s, VectorExpand_UpperBoundNode, true, false); }
void VectorExpand_ExpandSize(ILNode* s) { ExpandInquiry(s, VectorExpand_ExtentNode, false, true); }

void VectorExpand_ExpandShape(ILNode* s)
{
    ILNode* array = Operand(IL_Op(s, 2), 0);
    if (!IsArrayValued(array)) {
        BBlock_DeleteStmt(s, 1);
        return;
    }
    ExpandInquiry(s, VectorExpand_ExtentNode, false, false);
}

void VectorExpand_ExpandLibCall(ILNode* s)
{
    switch (VectorExpand_LibRoutineId(IL_Op(s, 2))) {
    case LIB_LEN: VectorExpand_ExpandLen(s); return;
    case LIB_LBOUND: VectorExpand_ExpandLBound(s); return;
    case LIB_SHAPE: VectorExpand_ExpandShape(s); return;
    case LIB_SIZE: VectorExpand_ExpandSize(s); return;
    case LIB_UBOUND: VectorExpand_ExpandUBound(s); return;
    case LIB_ASSOCIATED: VectorExpand_ExpandAssociated(s); return;
    case LIB_MERGE: VectorExpand_ExpandMerge(s); return;
    case LIB_TRANSFER: VectorExpand_ExpandTransfer(s); return;
    case LIB_DOT_PRODUCT: VectorExpand_ExpandDotProduct(s); return;
    case LIB_MATMUL: VectorExpand_ExpandMatMul(s); return;
    case LIB_ALL: VectorExpand_ExpandAll(s); return;
    case LIB_ANY: VectorExpand_ExpandAny(s); return;
    case LIB_COUNT: VectorExpand_ExpandCount(s); return;
    case LIB_MAXVAL: VectorExpand_ExpandMaxVal(s); return;
    case LIB_MINVAL: VectorExpand_ExpandMinVal(s); return;
    case LIB_PRODUCT: VectorExpand_ExpandProduct(s); return;
    case LIB_SUM: VectorExpand_ExpandSum(s); return;
    case LIB_MAXLOC: VectorExpand_ExpandMaxLoc(s); return;
    case LIB_MINLOC: VectorExpand_ExpandMinLoc(s); return;
    case LIB_PACK: VectorExpand_ExpandPack(s); return;
    case LIB_SPREAD: VectorExpand_ExpandSpread(s); return;
    case LIB_UNPACK: VectorExpand_ExpandUnpack(s); return;
    case LIB_RESHAPE: VectorExpand_ExpandReshape(s); return;
    case LIB_CSHIFT: VectorExpand_ExpandCShift(s); return;
    case LIB_EOSHIFT: VectorExpand_ExpandEOShift(s); return;
    case LIB_TRANSPOSE: VectorExpand_ExpandTranspose(s); return;
    default: break;
    }
    LOGICAL_ERROR(1, "展開できないLIB_CALL");
}
