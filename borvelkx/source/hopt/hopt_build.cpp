/*
 * Node builders, node questions and statement editing of the loop optimizer
 * (see hopt_build.h).
 */
#include "hopt/hopt_build.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "hopt/hopt_services.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_build", line, 1, text, nullptr); }

bool ends_block(const ILNode* s)
{
    switch (IL_Kind(s)) {
    case IL_IF:
    case IL_GOTO:
    case IL_SWITCH:
    case IL_ASSIGNED_GOTO:
    case IL_RETURN:
        return true;
    default:
        return false;
    }
}

/* A statement that stands in no block yet; its tree's variables are to be
 * analysed again. */
void placed(ILNode* statement) { Hopt_RegisterTreeToReanalyze(statement); }

} // namespace

ILNode* Hopt_MakeBinaryNode(int32_t kind, ILNode* a, ILNode* b)
{
    if (!a || !b)
        fail(__LINE__, "二項ノードのオペランドがない");
    if (kind != IL_ASSIGN && Hopt_NodeAttrCode(a) != Hopt_NodeAttrCode(b))
        fail(__LINE__, "二項ノードのオペランドの型が一致しない");
    return IL_NewOperationLike(kind, a, a, b);
}

ILNode* Hopt_MakeUnaryNode(int32_t kind, ILNode* a)
{
    if (!a)
        fail(__LINE__, "単項ノードのオペランドがない");
    return IL_NewOperationLike(kind, a, a);
}

ILNode* Hopt_MakeCompNode(ILNode* a, ILNode* b, int32_t condition)
{
    if (!a || !b)
        fail(__LINE__, "比較ノードのオペランドがない");
    ILNode* comp = IL_NewNode(IL_COMP);
    IL_SetNodeType(comp, ATTR_SIGNED_INT_4, 0);
    IL_DetachNode(a);
    IL_DetachNode(b);
    IL_SetOperand(comp, 1, a);
    IL_SetOperand(comp, 2, b);
    IL_SetWord32(comp, 3, condition & 0xF);
    return comp;
}

ILNode* Hopt_MakeNewTempNode(TypePair type)
{
    Object* t = Create_Temp_Object(type, 1);
    return Make_Ref_Node_Of_Object(t, REF_USE);
}

Object* Hopt_NewIntTemp(void) { return Create_Temp_Object(TypePair{ATTR_SIGNED_INT_4, 0}, 1); }

Object* Hopt_CaptureEntryValue(Object* object, BBlock* block)
{
    if (!object || !block)
        fail(__LINE__, "取り込む変数またはブロックがない");
    Object* t = Create_Temp_Object(object->Type, 1);
    ILNode* def = Make_Ref_Node_Of_Object(t, REF_DEFINE);
    RP_SetType(RP(def), TRUE_REF);
    RP(def)->RefFlagWord |= RF_IsKillingDef;
    ILNode* use = Make_Ref_Node_Of_Object(object, REF_USE);
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    IL_CopyNodeType(assign, def);
    IL_SetOperand(assign, 1, def);
    IL_SetOperand(assign, 2, use);
    Hopt_AppendStmtToBBlock(assign, block);
    RegisterObjectToReanalyze(t);
    return t;
}

void Hopt_ReplaceNode(ILNode* old_tree, ILNode* new_tree, int32_t mode)
{
    if (!old_tree || !new_tree)
        fail(__LINE__, "置き換えるノードがない");
    if (mode == 1) {
        IL_ReplaceNode(old_tree, new_tree);
        return;
    }
    if (IL_Parent(new_tree))
        IL_DetachNode(new_tree);
    if (IL_Parent(old_tree))
        IL_SwapNodes(old_tree, new_tree);
}

void Hopt_AttachOperand(ILNode* parent, ILNode* node, int32_t position)
{
    if (!parent || position < 1 || position > 4)
        fail(__LINE__, "オペランドの位置が正しくない");
    if (node && IL_Parent(node))
        IL_DetachNode(node);
    IL_SetOperand(parent, position, node);
}

void Hopt_RemoveStmt(ILNode* statement)
{
    if (!statement || !IL_GetBBlockOfNode(statement))
        fail(__LINE__, "ブロックにない文は削除できない");
    BBlock_DeleteStmt(statement, 1);
}

void Hopt_InsertStmtBefore(ILNode* statement, ILNode* position)
{
    BBlock* b = position ? IL_GetBBlockOfNode(position) : nullptr;
    if (!b)
        fail(__LINE__, "挿入位置の文がブロックにない");
    BBlock_InsertStmt(position, statement, b, 1);
    placed(statement);
}

void Hopt_InsertStmtAfter(ILNode* statement, ILNode* position)
{
    BBlock* b = position ? IL_GetBBlockOfNode(position) : nullptr;
    if (!b)
        fail(__LINE__, "挿入位置の文がブロックにない");
    BBlock_InsertStmt(position, statement, b, 0);
    placed(statement);
}

void Hopt_PrependStmtToBBlock(ILNode* statement, BBlock* block)
{
    BBlock_InsertStmt(nullptr, statement, block, 1);
    placed(statement);
}

void Hopt_AppendStmtToBBlock(ILNode* statement, BBlock* block)
{
    ILNode* last = BBlock_GetEndStmt(block, 0);
    if (last && ends_block(last))
        BBlock_InsertStmt(last, statement, block, 1);
    else
        BBlock_InsertStmt(nullptr, statement, block, 0);
    placed(statement);
}

bool Hopt_GetAssignOperands(const ILNode* statement, ILNode** left, ILNode** right)
{
    return Hopt_GetOperandsOfKind(IL_ASSIGN, statement, left, right);
}

bool Hopt_GetOperandOfKind(int32_t kind, const ILNode* node, ILNode** a)
{
    if (!node || IL_Kind(node) != kind || IL_Shape(node) < 2)
        return false;
    if (a)
        *a = IL_Op(node, 1);
    return true;
}

bool Hopt_GetOperandsOfKind(int32_t kind, const ILNode* node, ILNode** a, ILNode** b)
{
    if (!node || IL_Kind(node) != kind || IL_OperandCount(node) < 2)
        return false;
    if (a)
        *a = IL_Op(node, 1);
    if (b)
        *b = IL_Op(node, 2);
    return true;
}

bool Hopt_IsRefOfObject(const ILNode* node, const Object* object)
{
    return node && object && Hopt_IsOptVarNode(node) && RP(node) && RP(node)->Object == object;
}

ILNode* Hopt_GetIfCondition(const ILNode* statement)
{
    return statement && IL_Kind(statement) == IL_IF ? IL_Op(statement, 1) : nullptr;
}

bool Hopt_DecomposeCompNode(const ILNode* comp, ILNode** a, ILNode** b, int32_t* condition)
{
    if (!Hopt_GetOperandsOfKind(IL_COMP, comp, a, b))
        return false;
    if (condition)
        *condition = IL_Word32(comp, 3) & 0xF;
    return true;
}

bool Hopt_DecomposeIfCondition(const ILNode* statement, ILNode** a, ILNode** b, int32_t* condition)
{
    return Hopt_DecomposeCompNode(Hopt_GetIfCondition(statement), a, b, condition);
}

DictSymbol* Hopt_GetSymbolOfNode(const ILNode* node)
{
    if (!node)
        return nullptr;
    switch (IL_Kind(node)) {
    case IL_ID:
    case IL_ARRAY_BASE:
        return IL_WordPtr<DictSymbol>(node, IL_WORD_SYMBOL);
    case IL_OPT_ID:
        return RP(node) ? reinterpret_cast<DictSymbol*>(RP(node)->SymbolWord) : nullptr;
    default:
        return nullptr;
    }
}

int32_t Hopt_CountListElements(const ILNode* list) { return list ? IL_ListLength(list) : 0; }

BBlockEdge* Hopt_GetEdgeBetween(const BBlock* a, const BBlock* b)
{
    for (BBlockEdge* e = a ? a->HeadSuccList : nullptr; e; e = e->Next)
        if (e->BBlock_ == b)
            return e;
    fail(__LINE__, "ブロック間にエッジがない");
}

bool Hopt_HasPredEdgeOfKind(const BBlock* block, const BBlock* predecessor, int32_t kind)
{
    /* the kind is the predecessor's successor edge's */
    for (const BBlockEdge* e = predecessor ? predecessor->HeadSuccList : nullptr; e; e = e->Next)
        if (e->BBlock_ == block && e->Kind == kind)
            return true;
    return false;
}
