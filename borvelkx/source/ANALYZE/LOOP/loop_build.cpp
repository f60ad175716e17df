/*
 * Node builders, node questions and statement editing of the loop optimizer
 * (see loop_build.h).
 */
#include "ANALYZE/LOOP/loop_build.h"

#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_hooks.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/loop_services.h"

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

ILNode* Hopt_MakeConvNode(int32_t code, ILNode* a)
{
    if (!a)
        fail(__LINE__, "変換ノードのオペランドがない");
    if (Hopt_NodeAttrCode(a) == code)
        return a;
    ILNode* conv = IL_NewNode(IL_CONV);
    TypePair type{0, 0};
    type.TypeCode = (uint32_t)Attr_FromAttrCode(&type.Attribute, code);
    IL_SetNodeType(conv, type.Attribute, type.TypeCode);
    IL_DetachNode(a);
    IL_SetOperand(conv, 1, a);
    return conv;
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

ILNode* Hopt_MakeTrueRefOfObject(Object* object, int32_t kind)
{
    ILNode* n = Make_Ref_Node_Of_Object(object, kind);
    RP_SetType(RP(n), TRUE_REF);
    if (kind == REF_DEFINE)
        RP(n)->RefFlagWord |= RF_IsKillingDef;
    return n;
}

ILNode* Hopt_MakeAssignToObject(Object* object, ILNode* value)
{
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    IL_SetOperand(assign, 1, Hopt_MakeTrueRefOfObject(object, REF_DEFINE));
    IL_SetOperand(assign, 2, Loop_SimplifyExp(value));
    return assign;
}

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
    IL_SetOperand(assign, 1, def);
    IL_SetOperand(assign, 2, use);
    Hopt_AppendStmtToBBlock(assign, block);
    RegisterObjectToReanalyze(t);
    return t;
}

ILNode* Hopt_GetControlVarInitValue(const Loop* loop, BBlock* entry)
{
    Object* v = loop ? Hopt_GetLoopControlVar(loop) : nullptr;
    if (!v)
        fail(__LINE__, "制御変数がない");
    const ILNode* init = Hopt_GetLoopInitialValue(loop);
    int64_t value = 0;
    if (init && Hopt_GetIntConstValue(init, &value))
        return IL_CopyTree(init);
    return Make_Ref_Node_Of_Object(Hopt_CaptureEntryValue(v, entry), REF_USE);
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
    if (!node || IL_Kind(node) != kind || IL_OperandCount(node) < 1)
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

namespace {

bool copyable(const BBlock* b)
{
    const ILNode* last = BBlock_GetEndStmt(b, 0);
    return !last || (IL_Kind(last) != IL_SWITCH && IL_Kind(last) != IL_ASSIGNED_GOTO);
}

BBlock* copy_statements(const BBlock* block)
{
    BBlock* b = BBlock_New();
    for (ILNode* head : IL_Stmts(block)) {
        ILNode* copy = IL_CopyTree(IL_Op(head, 1));
        BBlock_InsertStmt(nullptr, copy, b, 0);
        if (ILNode* new_head = IL_GetStmtHead(copy))
            IL_SetWord32(new_head, IL_WORD_STMT_NO, IL_Word32(head, IL_WORD_STMT_NO));
        Hopt_RegisterTreeToReanalyze(copy);
    }
    return b;
}

} // namespace

BBlock* Hopt_DuplicateBBlock(BBlock* block)
{
    if (!block || !copyable(block))
        return nullptr;
    BBlock* b = copy_statements(block);
    for (const BBlockEdge* e = block->HeadSuccList; e; e = e->Next)
        BBlock_Connect(b, e->BBlock_, e->Kind);
    return b;
}

bool Hopt_CanCopyLoopBlocks(const Loop* loop)
{
    if (!loop)
        return false;
    std::vector<BBlock*> blocks;
    Hopt_NestBBlocks(loop, &blocks);
    for (const BBlock* b : blocks)
        if (!copyable(b))
            return false;
    return true;
}

HashTable* Hopt_MakeLoopBBlockTable(const Loop* loop)
{
    if (!loop)
        return nullptr;
    std::vector<BBlock*> blocks;
    Hopt_NestBBlocks(loop, &blocks);
    for (const BBlock* b : blocks)
        if (!copyable(b))
            return nullptr;
    HashTable* table = HashCreate((int32_t)blocks.size() + 1, DflowMemSectionForFunction);
    for (BBlock* b : blocks)
        HashInsert(table, reinterpret_cast<HashWord>(b), reinterpret_cast<HashWord>(copy_statements(b)));
    for (BBlock* b : blocks) {
        BBlock* copy = reinterpret_cast<BBlock*>(HashLookup(table, reinterpret_cast<HashWord>(b)));
        for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            BBlock* to = reinterpret_cast<BBlock*>(HashLookup(table, reinterpret_cast<HashWord>(e->BBlock_)));
            BBlock_Connect(copy, to ? to : e->BBlock_, e->Kind);
        }
    }
    return table;
}

ILNode* Hopt_MapStmtToCopy(HashTable* table, const ILNode* statement)
{
    const BBlock* b = statement ? IL_GetBBlockOfNode(statement) : nullptr;
    const BBlock* copy = table && b ? reinterpret_cast<const BBlock*>(HashLookup(table, reinterpret_cast<HashWord>(b)))
                                    : nullptr;
    if (copy) {
        ILNode* h = copy->Stmt ? IL_ListFirst(copy->Stmt) : nullptr;
        for (ILNode* head : IL_Stmts(b)) {
            if (!h)
                break;
            if (IL_Op(head, 1) == statement)
                return IL_Op(h, 1);
            h = IL_NextElement(h);
        }
    }
    fail(__LINE__, "文の複写がない");
}

bool Hopt_MergeWithSuccessor(BBlock* block)
{
    if (!block || BBlock_NumSucc(block) != 1 || block->HeadSuccList->Kind != EDGE_UNCOND)
        return false;
    BBlock* next = block->HeadSuccList->BBlock_;
    if (BBlock_NumPred(next) != 1)
        return false;
    return BBlock_MergeWithSucc(block, next) != 0;
}

bool Hopt_MergeIntoPredecessor(BBlock* block, BBlock** merged)
{
    if (merged)
        *merged = nullptr;
    if (!block || BBlock_NumPred(block) != 1)
        return false;
    BBlock* pred = block->HeadPredList->BBlock_;
    if (!pred || pred == block || BBlock_NumSucc(pred) != 1 || pred->HeadSuccList->Kind != EDGE_UNCOND)
        return false;
    for (const BBlock* b : {pred, block}) {
        if (b->Kind == BB_LOOP_HEAD || b->Kind == BB_MILGEN_DIVIDED)
            return false;
        if (b->Ext && b->Ext->BelongingLoop && b->Ext->BelongingLoop->LoopHeader == b)
            return false;
    }
    if (!pred->Ext != !block->Ext)
        return false;
    if (pred->Ext &&
        (pred->Ext->BelongingScope != block->Ext->BelongingScope ||
         pred->Ext->BelongingLoop != block->Ext->BelongingLoop))
        return false;
    std::vector<ILNode*> moved;
    for (ILNode* head : IL_Stmts(block))
        moved.push_back(IL_Op(head, 1));
    if (!BBlock_MergeWithSucc(pred, block))
        return false;
    /* the moved statements' references now lie in another block */
    for (const ILNode* s : moved)
        Hopt_RegisterTreeToReanalyze(s);
    if (merged)
        *merged = pred;
    return true;
}

bool Hopt_MergeBBlocksOfScope(void)
{
    if (!current_scope)
        return false;
    std::vector<BBlock*> blocks;
    for (BBlock* b : IL_DfnBlocks(current_scope))
        if (b->Ext && b->Ext->BelongingLoop && !CflowIsDummyLoop(b->Ext->BelongingLoop))
            blocks.push_back(b);
    /* only the block in hand is deleted by its merge */
    bool merged = false;
    for (BBlock* b : blocks)
        merged = Hopt_MergeIntoPredecessor(b, nullptr) || merged;
    if (merged) {
        CflowUpdateScope(1 | 8 | 16);
        Reanalyze_Registered_Objects();
        Hopt_ResetAllLoopInfo();
    }
    return merged;
}

bool Hopt_IsBeforeInFlow(const ILNode* a, const ILNode* b)
{
    const ILNode* ha = a ? IL_GetStmtHead(a) : nullptr;
    const ILNode* hb = b ? IL_GetStmtHead(b) : nullptr;
    const BBlock* ba = ha ? IL_GetBBlockOfNode(a) : nullptr;
    const BBlock* bb = hb ? IL_GetBBlockOfNode(b) : nullptr;
    if (!ba || !bb)
        fail(__LINE__, "ブロックにない文の順序は分からない");
    if (ba == bb) {
        for (ILNode* head : IL_Stmts(ba)) {
            if (head == hb)
                return false;
            if (head == ha)
                return true;
        }
        return false;
    }
    return !Hopt_Dominates(bb, ba);
}

ILNode* Hopt_GetSiblingOperand(const ILNode* node, int32_t* position)
{
    if (position)
        *position = 0;
    if (!node)
        fail(__LINE__, "ノードがない");
    const ILNode* parent = IL_Parent(node);
    if (!parent)
        fail(__LINE__, "親ノードがない");
    const int32_t count = IL_OperandCount(parent);
    if (count < 2)
        return nullptr;
    int32_t other = 0;
    if (IL_Op(parent, 1) == node)
        other = 2;
    else if (IL_Op(parent, 2) == node)
        other = 1;
    if (!other)
        return nullptr;
    if (position)
        *position = other;
    return IL_Op(parent, other);
}

int64_t Hopt_GetConstNodeAsInt64(const ILNode* node)
{
    int64_t v = 0;
    if (!node || IL_Kind(node) != IL_CONST || !Hopt_GetIntConstValue(node, &v))
        fail(__LINE__, "整数定数ノードでない");
    return v;
}

int32_t Hopt_GetConstNodeAsInt(const ILNode* node) { return (int32_t)Hopt_GetConstNodeAsInt64(node); }

bool Hopt_IsFloatTypeKind(int32_t attr_code) { return attr_code == ATTR_FLOAT_4 || attr_code == ATTR_FLOAT_8; }

bool Hopt_HasComplexType(const ILNode* node)
{
    const int32_t c = node ? Hopt_NodeAttrCode(node) : 0;
    return c >= ATTR_COMPLEX_8 && c <= ATTR_COMPLEX_32;
}

bool Hopt_HasRefPointNode(const ILNode* tree)
{
    return tree && IL_AnyNode(tree, [](const ILNode* n) { return Dflow_IsRefNode(n) && RP(n) != nullptr; });
}

BBlock* Hopt_GetHeaderExitBBlock(const Loop* loop) { return loop ? Hopt_GetLoopExitBBlock(loop) : nullptr; }

bool Hopt_IsHeaderExitSource(const BBlock* block, const Loop* loop)
{
    return block && loop && block == loop->LoopHeader && Hopt_GetHeaderExitEdge(loop) != nullptr;
}

ILNode* Hopt_GetLoopLimitExp(const Loop* loop)
{
    HoptLoopTest parts{};
    if (!loop || !Hopt_IsDoFormLoop(loop))
        fail(__LINE__, "ループの判定文を分解できない");
    Hopt_AnalyzeLoopTerminationTest(loop, &parts);
    if (!parts.limit)
        fail(__LINE__, "ループの判定文を分解できない");
    return parts.limit;
}

bool Hopt_LoopHasLabelRef(const Loop* loop)
{
    if (!loop)
        return false;
    std::vector<BBlock*> blocks;
    Hopt_NestBBlocks(loop, &blocks);
    for (const BBlock* b : blocks)
        for (ILNode* head : IL_Stmts(b))
            if (IL_AnyNode(IL_Op(head, 1), [](const ILNode* n) {
                    return IL_Kind(n) == IL_ASSIGNED_GOTO || IL_Kind(n) == IL_LABEL_REF;
                }))
                return true;
    return false;
}

Loop* Hopt_GetEnclosingLoopOf(const Loop* loop, const Loop* other)
{
    if (!other || !other->LoopHeader)
        return nullptr;
    for (const Loop* l = loop; l; l = l->ParentLoop)
        if (Hopt_IsBBlockInLoop(other->LoopHeader, l))
            return const_cast<Loop*>(l);
    return nullptr;
}
