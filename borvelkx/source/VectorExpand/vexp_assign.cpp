#include "VectorExpand/vexp_assign.h"

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"
#include "VectorExpand/vexp_entry.h"
#include "VectorExpand/vexp_handoff.h"
#include "VectorExpand/vexp_services.h"
#include "VectorExpand/vexp_shape.h"

namespace {

/* Conditions of COMP nodes. */
enum { COMP_NE = 2, COMP_LE = 5 };
/* Routines whose statement form runs once per element of its first argument. */
enum { LIB_MVBITS = 28, LIB_RANDOM_NUMBER = 37, LIB_DRANDOM_NUMBER = 39 };

bool IsArrayValued(const ILNode* n) { return n && (IL_GetNodeType(n).TypeCode & TYPECODE_IS_ARRAY) != 0; }

void SetArrayMark(ILNode* n, bool on)
{
    TypePair t = IL_GetNodeType(n);
    t.TypeCode = on ? (t.TypeCode | TYPECODE_IS_ARRAY) : (t.TypeCode & ~(uint32_t)TYPECODE_IS_ARRAY);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
}

ILNode* StmtBody(ILNode* head) { return head ? IL_Op(head, 1) : nullptr; }
ILNode* NextStmt(ILNode* stmt) { return StmtBody(IL_NextElement(IL_GetStmtHead(stmt))); }
ILNode* PrevStmt(ILNode* stmt) { return StmtBody(IL_PrevElement(IL_GetStmtHead(stmt))); }

/* The one successor of a block that ends without a branch. */
BBlock* OnlySuccessor(BBlock* b)
{
    if (BBlock_NumSucc(b) != 1)
        LOGICAL_ERROR(1, "ループ末尾のBBの後続が一つでない");
    return b->HeadSuccList->BBlock_;
}

/* The block that starts right after stmt: a new one when statements follow
 * it in its block, else the block's only successor. */
BBlock* SplitAfter(ILNode* stmt)
{
    BBlock* b = IL_GetBBlockOfNode(stmt);
    if (ILNode* next = NextStmt(stmt))
        return BBlock_Split(b, next);
    return OnlySuccessor(b);
}

/* The block that starts with stmt, split off its block when something precedes it. */
BBlock* SplitAt(ILNode* stmt)
{
    BBlock* b = IL_GetBBlockOfNode(stmt);
    return PrevStmt(stmt) ? BBlock_Split(b, stmt) : b;
}

/* b's one outgoing edge becomes TAKEN, and a NOT_TAKEN edge goes to other. */
void Branch(BBlock* b, BBlock* other)
{
    if (BBlock_NumSucc(b) != 1)
        LOGICAL_ERROR(1, "分岐を付けるBBの後続が一つでない");
    b->HeadSuccList->Kind = EDGE_TAKEN;
    BBlock_Connect(b, other, EDGE_NOT_TAKEN);
}

bool IsOneWithoutStride(const ILNode* triplet)
{
    const ILNode* l = IL_Op(triplet, 1);
    if (IL_Op(triplet, 3) || IL_Kind(l) != IL_CONST)
        return false;
    if (Attr_CodeOfType(IL_GetNodeType(l)) != VectorExpand_IndexCode())
        return false;
    const Csym* c = IL_WordPtr<Csym>(l, IL_WORD_SYMBOL);
    return c && VectorExpand_ConstValue(c) == 1;
}

/* (t - 1) * stride + lower, or t itself for a section from 1 without stride. */
ILNode* ElementIndex(const ILNode* triplet, const ILNode* temp)
{
    if (!IL_Op(triplet, 1))
        LOGICAL_ERROR(1, "TRIPLETの下限値が付加されていない");
    if (IsOneWithoutStride(triplet))
        return IL_CopyTree(temp);
    ILNode* offset = VectorExpand_IndexBinary(IL_SUB, IL_CopyTree(temp), VectorExpand_IndexConst(1));
    if (const ILNode* stride = IL_Op(triplet, 3))
        offset = VectorExpand_IndexBinary(IL_MUL, offset, IL_CopyTree(stride));
    return VectorExpand_IndexBinary(IL_ADD, offset, IL_CopyTree(IL_Op(triplet, 1)));
}

void SubstituteSubscripts(ILNode* e, ILNode** temps, int32_t skip)
{
    ILNode* list = IL_Op(e, 2);
    ILNode** cursor = temps;
    bool section_left = false;
    int32_t c = 1;
    for (ILNode* s = list ? IL_ListFirst(list) : nullptr; s;) {
        ILNode* next = IL_NextElement(s);
        const bool triplet = IL_Kind(s) == IL_TRIPLET;
        if (triplet || IsArrayValued(s)) {
            if (!*cursor || c == skip) {
                section_left = true;
            } else {
                if (triplet)
                    IL_ReplaceNode(s, ElementIndex(s, *cursor));
                else
                    VectorExpand_SubstituteIndices(s, cursor, -1);
                ++cursor;
            }
            ++c;
        }
        s = next;
    }
    if (ILNode* base = IL_Op(e, 1))
        VectorExpand_SubstituteIndices(base, temps, skip);
    SetArrayMark(e, section_left);
}

/* Substitutes into every array-valued ARG of a call; the call keeps the OR of
 * their marks. */
void SubstituteArgs(ILNode* call, ILNode** temps, int32_t skip)
{
    bool any = false;
    if (ILNode* list = IL_Op(call, 1))
        for (ILNode* a : IL_Elements(list)) {
            if (IL_Kind(a) != IL_ARG || !IsArrayValued(a))
                continue;
            if (ILNode* v = IL_Op(a, 1)) {
                VectorExpand_SubstituteIndices(v, temps, skip);
                SetArrayMark(a, IsArrayValued(v));
            }
            any = any || IsArrayValued(a);
        }
    SetArrayMark(call, any);
}

/* The extent condition of the zero-trip guard: null when every extent is a
 * non-zero constant. */
ILNode* GuardCondition(const ArrayDict* shape)
{
    ILNode* cond = nullptr;
    for (int32_t d = 1; d <= shape->NumOfDims; ++d) {
        const ArrayDimension& r = shape->Dims[d - 1];
        if (r.Flags & ((1u << 1) | (1u << 2))) {
            ILNode* term = VectorExpand_IndexBinary(IL_COMP, VectorExpand_ExtentNode(shape, d), VectorExpand_IndexConst(0));
            IL_SetWord32(term, 3, COMP_NE);
            cond = cond ? VectorExpand_IndexBinary(IL_BIT_AND, cond, term) : term;
        } else if (r.ExtentSize == 0) {
            if (cond)
                IL_FreeTree(cond);
            return VectorExpand_IndexConst(0);
        }
    }
    return cond;
}

} // namespace

ILNode** VectorExpand_NewLoopParams(ILNode* index, ILNode* start, ILNode* end, ILNode* step, ILNode* trips)
{
    auto** record = static_cast<ILNode**>(AllocSectionMemZero(BBlockMemSection, (int32_t)(5 * sizeof(ILNode*))));
    record[0] = index;
    record[1] = start;
    record[2] = end;
    record[3] = step;
    record[4] = trips;
    return record;
}

ILNode* VectorExpand_MakeLoopTest(ILNode* index, const ArrayDict* shape, int32_t d)
{
    ILNode* comp = VectorExpand_IndexBinary(IL_COMP, index, VectorExpand_ExtentNode(shape, d));
    IL_SetWord32(comp, 3, COMP_LE);
    ILNode* test = IL_NewNode(IL_IF);
    IL_SetOperand(test, 1, comp);
    return test;
}

void VectorExpand_BuildLoop(ILNode* init, ILNode* increment, ILNode* test, ILNode* extent, Csym* line)
{
    ILNode* first = NextStmt(init);
    if (!first)
        LOGICAL_ERROR(1, "ループ本体の文がない");
    BBlock* init_block = IL_GetBBlockOfNode(init);
    BBlock* body = BBlock_Split(init_block, first);
    BBlock* after = SplitAfter(test);
    BBlock* test_block = IL_GetBBlockOfNode(test);
    if (opt_hopt_exec) {
        /* entered at its test: a loop that may run no time at all */
        if (test_block == body)
            test_block = BBlock_Split(body, test);
        else if (PrevStmt(test))
            test_block = BBlock_Split(test_block, test);
        BBlock_DeleteEdge(init_block, body);
        BBlock_Connect(init_block, test_block, EDGE_UNCOND);
    }
    BBlock_DeleteEdge(test_block, after);
    BBlock_Connect(test_block, body, EDGE_TAKEN);
    BBlock_Connect(test_block, after, EDGE_NOT_TAKEN);

    test_block->Kind = BB_LOOP_HEAD;
    test_block->DoLoop = VectorExpand_NewLoopParams(IL_CopyTree(IL_Op(init, 1)), IL_CopyTree(IL_Op(init, 2)),
                                                    IL_CopyTree(IL_Op(IL_Op(test, 1), 2)),
                                                    IL_CopyTree(IL_Op(IL_Op(increment, 2), 2)), IL_CopyTree(extent));
    ILNode* info = IL_NewNode(IL_INFO_LIST);
    IL_SetWordPtr(info, IL_WORD_ATTRIBUTE, line);
    BBlock_InsertStmt(StmtBody(IL_ListFirst(test_block->Stmt)), info, test_block, 1);
}

void VectorExpand_MakeZeroTripGuard(ILNode* stmt, const ArrayDict* shape, ILNode* mask, ILNode* end)
{
    ILNode* cond = GuardCondition(shape);
    if (!cond)
        return;
    ILNode* guard = IL_NewNode(IL_IF);
    IL_SetOperand(guard, 1, cond);
    ILNode* first = mask ? mask : stmt;
    VectorExpand_InsertBefore(first, guard);
    BBlock* guard_block = IL_GetBBlockOfNode(guard);
    BBlock_Split(guard_block, first);
    BBlock* after = SplitAfter(end);
    Branch(guard_block, after);
}

void VectorExpand_MakeMaskTest(ILNode* mask, ILNode* skip_to, ILNode** temps)
{
    ILNode* test = IL_NewNode(IL_IF);
    ILNode* operand = IL_DetachNode(IL_Op(mask, 1));
    IL_SetOperand(test, 1, operand);
    IL_ReplaceNode(mask, test);
    VectorExpand_SubstituteIndices(operand, temps, -1);
    BBlock* test_block = IL_GetBBlockOfNode(test);
    SplitAfter(test);
    BBlock* skip_block = SplitAt(skip_to);
    Branch(test_block, skip_block);
}

void VectorExpand_SubstituteIndices(ILNode* e, ILNode** temps, int32_t skip)
{
    if (!e)
        return;
    bool unary = false;
    if (VectorExpand_IsElementalOperation(IL_Kind(e), &unary)) {
        if (unary) {
            ILNode* op = IL_Op(e, 1);
            VectorExpand_SubstituteIndices(op, temps, skip);
            SetArrayMark(e, IsArrayValued(op));
            return;
        }
        bool any = false;
        IL_ForEachChild(e, [&](ILNode* op) {
            if (IsArrayValued(op))
                VectorExpand_SubstituteIndices(op, temps, skip);
            any = any || IsArrayValued(op);
        });
        SetArrayMark(e, any);
        return;
    }
    switch (IL_Kind(e)) {
    case IL_ARRAY_BASE_MEMBER:
    case IL_ARRAY_CAST:
        if (IsArrayValued(IL_Op(e, 1)))
            VectorExpand_SubstituteIndices(IL_Op(e, 1), temps, skip);
        if (IL_OperandCount(e) >= 2 && IsArrayValued(IL_Op(e, 2)))
            VectorExpand_SubstituteIndices(IL_Op(e, 2), temps, skip);
        return;
    case IL_ARRAY_BASE:
    case IL_ID: return;
    case IL_LIB_CALL: SubstituteArgs(e, temps, skip); return;
    case IL_SUBSCRIPT_INDEX: SubstituteSubscripts(e, temps, skip); return;
    default: LOGICAL_ERROR(1, "想定していないノードが来た");
    }
}

ILNode** VectorExpand_ExpandArrayAssign(ILNode* stmt, ILNode* shape_node, ILNode* end, int32_t skip)
{
    Csym* line = VectorExpand_StmtLine(stmt);
    ILNode* before = PrevStmt(stmt);
    ILNode* mask = before && IL_Kind(before) == IL_WHERE ? before : nullptr;
    ILNode* anchor = mask ? mask : stmt;
    const ArrayDict* shape = VectorExpand_ShapeOf(shape_node, anchor);
    const int32_t rank = shape->NumOfDims;
    ILNode** temps = VectorExpand_NewIndexTemps(rank);

    if ((shape->Flags & (1u << 1)) || shape->TotalNumOfElems == 0)
        VectorExpand_MakeZeroTripGuard(stmt, shape, mask, end);
    ILNode* innermost_increment = nullptr;
    for (int32_t d = 1; d <= rank; ++d) {
        ILNode* init = VectorExpand_MakeConstAssign(temps[d - 1], 1);
        VectorExpand_InsertBefore(anchor, init);
        ILNode* test = VectorExpand_MakeLoopTest(IL_CopyTree(temps[d - 1]), shape, d);
        VectorExpand_InsertAfter(end, test);
        ILNode* increment = VectorExpand_MakeIncrement(IL_CopyTree(temps[d - 1]), IL_CopyTree(IL_Op(init, 2)));
        VectorExpand_InsertAfter(end, increment);
        VectorExpand_BuildLoop(init, increment, test, IL_Op(IL_Op(test, 1), 2), line);
        innermost_increment = increment;
    }
    if (mask)
        VectorExpand_MakeMaskTest(mask, innermost_increment, temps);

    switch (IL_Kind(stmt)) {
    case IL_ASSIGN:
    case IL_STR_ASSIGN:
        if (IsArrayValued(IL_Op(stmt, 1)))
            VectorExpand_SubstituteIndices(IL_Op(stmt, 1), temps, skip);
        if (IsArrayValued(IL_Op(stmt, 2)))
            VectorExpand_SubstituteIndices(IL_Op(stmt, 2), temps, skip);
        break;
    case IL_IF:
    case IL_SWITCH:
        if (IsArrayValued(IL_Op(stmt, 1)))
            VectorExpand_SubstituteIndices(IL_Op(stmt, 1), temps, skip);
        break;
    case IL_LIB_CALL:
        if (IsArrayValued(stmt))
            VectorExpand_SubstituteIndices(stmt, temps, skip);
        else
            SubstituteArgs(stmt, temps, skip);
        break;
    default:
        if (IsArrayValued(stmt))
            VectorExpand_SubstituteIndices(stmt, temps, skip);
        break;
    }
    return temps;
}

void VectorExpand_Pass2Stmt(ILNode* stmt)
{
    switch (IL_Kind(stmt)) {
    case IL_LIB_CALL: {
        const int32_t id = VectorExpand_LibRoutineId(stmt);
        if (id != LIB_MVBITS && id != LIB_RANDOM_NUMBER && id != LIB_DRANDOM_NUMBER)
            return;
        ILNode* list = IL_Op(stmt, 1);
        ILNode* first = list ? IL_ListFirst(list) : nullptr;
        ILNode* operand = first && IL_Kind(first) == IL_ARG ? IL_Op(first, 1) : nullptr;
        if (IsArrayValued(operand))
            VectorExpand_ExpandArrayAssign(stmt, operand, stmt, -1);
        return;
    }
    case IL_ASSIGN:
    case IL_STR_ASSIGN: break;
    default: return;
    }
    ILNode* rhs = IL_Op(stmt, 2);
    switch (rhs ? IL_Kind(rhs) : -1) {
    case IL_ARRAY_CONSTRUCT: VectorExpand_ExpandConstructorAssign(stmt); return;
    case IL_CALL: {
        /* the call fills the left side itself: its appended result argument goes */
        ILNode* list = IL_Op(rhs, 1);
        if (!IsArrayValued(rhs) || !list || !(IL_Header(list) & ARG_LIST_HAS_RETURN_TYPE))
            return;
        IL_FreeTree(IL_DetachNode(IL_ListLast(list)));
        IL_SetHeader(list, IL_Header(list) & ~(uint32_t)ARG_LIST_HAS_RETURN_TYPE);
        if (!IL_ListFirst(list))
            IL_FreeTree(IL_DetachNode(list));
        return;
    }
    case IL_LIB_CALL:
        if (VectorExpand_IsExpandedLibCall(rhs)) {
            VectorExpand_ExpandLibCall(stmt);
            return;
        }
        break;
    default: break;
    }
    if (IsArrayValued(IL_Op(stmt, 1)))
        VectorExpand_ExpandArrayAssign(stmt, IL_Op(stmt, 1), stmt, -1);
}
