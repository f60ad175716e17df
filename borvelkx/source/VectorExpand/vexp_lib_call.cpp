#include "VectorExpand/vexp_lib_call.h"

#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/mil_fields.h"
#include "ParamExpand/expand_tools.h"
#include "VectorExpand/vexp_assign.h"
#include "VectorExpand/vexp_dim_switch.h"
#include "VectorExpand/vexp_handoff.h"
#include "VectorExpand/vexp_services.h"
#include "VectorExpand/vexp_shape.h"
#include "VectorExpand/vexp_string_length.h"

namespace {

enum { LIB_LEN = 2, LIB_LBOUND = 3, LIB_SHAPE = 4, LIB_SIZE = 5, LIB_UBOUND = 6, LIB_LAST_HERE = 16 };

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

ILNode* IndexBinary(int32_t kind, ILNode* a, ILNode* b)
{
    const TypePair t = PE_TypeOfCode(VectorExpand_IndexCode());
    ILNode* n = IL_NewNode(kind);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    IL_SetOperand(n, 1, a);
    IL_SetOperand(n, 2, b);
    return n;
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

} // namespace

ILNode* VectorExpand_TotalSizeNode(const ArrayDict* r)
{
    if (!(r->Flags & 2) && r->TotalNumOfElems)
        return VectorExpand_IndexConst((int64_t)r->TotalNumOfElems);
    ILNode* total = nullptr;
    for (int32_t d = 1; d <= r->NumOfDims; ++d) {
        ILNode* e = VectorExpand_ExtentNode(r, d);
        total = total ? IndexBinary(IL_MUL, total, e) : e;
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
    return IndexBinary(IL_SUB, IndexBinary(IL_ADD, VectorExpand_ExtentNode(r, d), VectorExpand_LowerBoundNode(r, d)),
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
    default: break;
    }
    const int32_t id = VectorExpand_LibRoutineId(IL_Op(s, 2));
    if (id > LIB_UBOUND && id <= 27)
        LogicalErrorf("VectorExpand/expand_lib_call", __LINE__, 1,
                      "inline expansions of the array intrinsic of routine %d are not available", id);
    LOGICAL_ERROR(1, "展開できないLIB_CALL");
}
