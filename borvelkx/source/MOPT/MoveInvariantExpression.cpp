/*
 * The moves of loop-invariant code motion.  An invariant expression is
 * replaced in the loop by a use of a new temporary that the loop's preheader
 * assigns; an invariant assignment moves to the preheader as it is.  Equal
 * expressions moved out of one loop share one temporary.  After every move the
 * statements that may have become invariant go back on the search list, and
 * every integer value moved out of a loop that is not innermost counts against
 * a register-pressure limit.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "ConstFold/calculate.h"
#include "ConstFold/constant_folding.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "MOPT/code_motion.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/soft_float.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

#include <utility>
#include <vector>

int32_t CodeMotionChanged;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/MoveInvariantExpression", line, 1, text, nullptr); }

void message(const char* text, const ILNode* node)
{
    if (opt_back_logical_message)
        LogicalMsg_FormatLine(text, "KXC", "9.04", nullptr, nullptr, IL_IsLilKind(IL_Kind(node)) ? "lopt" : "mopt", 1);
}

bool integer_code(const ILNode* n)
{
    return IL_KindTable[IL_Kind(n)].typed && Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_INTEGER;
}

/* A call in the loop, or an operation that becomes one, outside the tree
 * skip. */
bool loop_calls_besides(const Loop* loop, const ILNode* skip)
{
    for (const BBlockListNode* n = loop->BBlockList; n; n = n->next)
        if (StatementsHaveRuntimeCall(n->block, nullptr, nullptr, skip))
            return true;
    return false;
}

/* Counts one move by the type of the value moved; false when the integer
 * limit of a loop that is not innermost is reached.  A floating value of a
 * model without registers for it takes general registers over the loop and
 * counts as those.  A double there (two registers) stays in a loop that
 * calls (its own operations are calls of the runtime): across the calls its
 * value would take two callee-saved registers or two frame slots, spilled
 * and reloaded, for an operation the loop then still calls for besides. */
bool count_move(const ILNode* value, const ILNode* moved, const Loop* loop)
{
    const int32_t soft = SoftFloatRegisters(value);
    if (soft > 1 && loop_calls_besides(loop, moved))
        return false;
    if (integer_code(value) || soft) {
        const int32_t registers = soft ? soft : 1;
        if (!CflowIsInnerMostLoop(loop) && IntegerMotionCurrent + registers > opt_mopt_max_count_of_gr_for_motion)
            return false;
        IntegerMotionCurrent += registers;
    } else {
        ++FloatMotionCurrent;
    }
    return true;
}

int32_t attr_code(const ILNode* n) { return NodeAttrCode(n); }

bool is_variable_address(const ILNode* e)
{
    return IL_Kind(e) == IL_ADDRESS && IL_Op(e, 1) &&
           (IL_Kind(IL_Op(e, 1)) == IL_OPT_ID || IL_Kind(IL_Op(e, 1)) == IL_CONST);
}

/* An addition, subtraction, bit operation or shift of an integer variable by
 * an integer constant is one instruction on the variable's register, which
 * the loop keeps anyway: a register kept over the whole loop for its value
 * costs more than the instruction (across a call it takes a callee-saved
 * register or a frame slot). */
bool is_one_step_of_variable(const ILNode* e)
{
    switch (IL_Kind(e)) {
    case IL_ADD:
    case IL_SUB:
    case IL_BIT_AND:
    case IL_BIT_OR:
    case IL_BIT_XOR:
    case IL_LSHIFT:
    case IL_RSHIFT:
    case IL_MUL: break;
    default: return false;
    }
    if (!integer_code(e) || Attr_ByteSize(IL_GetNodeType(e)) > 4)
        return false;
    const ILNode* a = IL_Op(e, 1);
    const ILNode* b = IL_Op(e, 2);
    if (a && b && IL_Kind(a) == IL_CONST && IL_Kind(e) != IL_SUB && IL_Kind(e) != IL_LSHIFT && IL_Kind(e) != IL_RSHIFT)
        std::swap(a, b);
    /* the low part of a wider integer variable is the variable's own low
     * word: no computation of its own */
    if (a && IL_Kind(a) == IL_CONV && integer_code(a) && IL_Op(a, 1) && integer_code(IL_Op(a, 1)) &&
        Attr_ByteSize(IL_GetNodeType(a)) <= Attr_ByteSize(IL_GetNodeType(IL_Op(a, 1))))
        a = IL_Op(a, 1);
    if (!(a && b && (IL_Kind(a) == IL_OPT_ID || IL_Kind(a) == IL_OPT_TEMP) && integer_code(a) && IL_Kind(b) == IL_CONST &&
          integer_code(b)))
        return false;
    if (IL_Kind(e) != IL_MUL)
        return true;
    /* a product by 2, 4, 256 or 65536 is one shift (SHLL, SHLL2, SHLL8,
     * SHLL16) */
    const int32_t k = GetIntValueOfConst(b);
    return k == 2 || k == 4 || k == 256 || k == 65536;
}

/* A variable's address plus or minus a constant is one addition to the
 * address (or a displacement of the access): cheaper to compute again in the
 * loop than a register kept over the whole loop, which is often a
 * callee-saved one the function must save. */
bool is_variable_address_plus_constant(const ILNode* e)
{
    if (IL_Kind(e) != IL_ADD && IL_Kind(e) != IL_SUB)
        return false;
    const ILNode* a = IL_Op(e, 1);
    const ILNode* b = IL_Op(e, 2);
    if (a && b && IL_Kind(e) == IL_ADD && IL_Kind(a) == IL_CONST)
        std::swap(a, b);
    return a && b && is_variable_address(a) && IL_Kind(b) == IL_CONST;
}

/* The variables of an integer expression of local scalars and constants,
 * the kind the subexpression elimination places; false for anything else
 * (a memory access, a global, a division that may fault, a wider value). */
bool local_scalar_expression(const ILNode* e, std::vector<const Object*>& leaves)
{
    if (!e)
        return true;
    switch (IL_Kind(e)) {
    case IL_CONST: return integer_code(e);
    case IL_OPT_ID:
    case IL_OPT_TEMP: {
        const Object* o = Dflow_IsRefNode(e) && RP(e) ? RP(e)->Object : nullptr;
        if (!o || Obj_Is(o, OF_IsGlobalObject) || o->AnalysisLevel != FULL_DEPENDENCE || !integer_code(e))
            return false;
        leaves.push_back(o);
        return true;
    }
    case IL_DIV:
    case IL_MOD: return false;
    default: break;
    }
    if (!integer_code(e) || Attr_ByteSize(IL_GetNodeType(e)) > 4 || !IsArithmeticIntNode(e))
        return false;
    const int32_t shape = IL_Shape(e);
    if (shape < IL_SHAPE_UNARY || shape > IL_SHAPE_TERNARY)
        return false;
    for (int i = 1; i < shape; ++i)
        if (!local_scalar_expression(IL_Op(e, i), leaves))
            return false;
    return true;
}

bool tree_holds(const ILNode* tree, const ILNode* e)
{
    return IL_AnyNode(tree, [&](const ILNode* x) { return Hopt_IsSameExp(x, e); });
}

/* Whether block b computes e before it assigns one of e's variables. */
bool block_computes_first(const BBlock* b, const ILNode* e, const std::vector<const Object*>& leaves)
{
    if (!b || !b->Stmt)
        return false;
    for (ILNode* h : IL_Stmts(b)) {
        const ILNode* stmt = IL_Op(h, 1);
        if (!stmt)
            continue;
        if (IL_Kind(stmt) == IL_ASSIGN && tree_holds(IL_Op(stmt, 2), e))
            return true;
        if (IL_Kind(stmt) != IL_ASSIGN && tree_holds(stmt, e))
            return true;
        if (IL_Kind(stmt) == IL_ASSIGN) {
            const ILNode* dest = IL_Op(stmt, 1);
            const Object* o = dest && Dflow_IsRefNode(dest) && RP(dest) ? RP(dest)->Object : nullptr;
            for (const Object* leaf : leaves)
                if (o == leaf)
                    return false;
        }
    }
    return false;
}

/* An expression the subexpression elimination places itself, computed again
 * where the loop's guard goes when it skips the loop, stays in the loop: the
 * elimination then computes it once, above the guard, for the loop and for
 * that block.  Moved, its preheader temporary lies below the guard, and the
 * computation after the loop is redundant on one way into its block only
 * (on the guard's edge around the loop, where the elimination inserts no
 * computation). */
} // namespace

bool PlacedByEliminationAboveGuard(const ILNode* e, const Loop* loop)
{
    if (!opt_mopt_partial_redundancy || !opt_mopt_common_subexp || IL_IsLilKind(IL_Kind(e)))
        return false;
    const BBlock* pre = loop->LoopPreheader;
    if (!pre || BBlock_NumPred(pre) != 1 || !pre->HeadPredList)
        return false;
    const BBlock* guard = pre->HeadPredList->BBlock_;
    if (!guard || BBlock_NumSucc(guard) < 2)
        return false;
    std::vector<const Object*> leaves;
    if (!local_scalar_expression(e, leaves) || leaves.empty())
        return false;
    for (const BBlockEdge* s = guard->HeadSuccList; s; s = s->Next)
        if (s->BBlock_ != pre && block_computes_first(s->BBlock_, e, leaves))
            return true;
    return false;
}

namespace {

void append_to_preheader(ILNode* stmt, Loop* loop) { BBlock_InsertStmt(nullptr, stmt, loop->LoopPreheader, 0); }

bool same_type(const ILNode* a, const ILNode* b)
{
    return attr_code(a) == attr_code(b) && IL_GetNodeType(a).Attribute == IL_GetNodeType(b).Attribute;
}

/* The variable a variable leaf of a loop statement stands for.  A moved
 * assignment's destination is its only definition in the loop, so two
 * preheader copies of one invariant variable into variables of one type hold
 * the same value over the whole loop: the later copy stands for the first. */
uintptr_t copy_representative(const ILNode* leaf)
{
    const Object* object = Dflow_IsRefNode(leaf) && RP(leaf) ? RP(leaf)->Object : nullptr;
    if (!object)
        return 0;
    const UnifiedCell* mine = nullptr;
    for (const UnifiedCell* c = UnifiedHead; c && !mine; c = c->Next)
        if (c->Destination && Dflow_IsRefNode(c->Destination) && RP(c->Destination)->Object == object)
            mine = c;
    if (mine && mine->Expression && IL_Shape(mine->Expression) == IL_SHAPE_LEAF)
        for (const UnifiedCell* c = UnifiedHead; c != mine; c = c->Next)
            if (Dflow_IsRefNode(c->Destination) && c->Expression && IL_Shape(c->Expression) == IL_SHAPE_LEAF &&
                same_type(c->Destination, mine->Destination) && Hopt_IsSameExp(c->Expression, mine->Expression))
                return reinterpret_cast<uintptr_t>(RP(c->Destination)->Object);
    return reinterpret_cast<uintptr_t>(object);
}

/* Hopt_IsSameExp, where variables that moved copies of one variable define
 * are the same variable. */
bool same_moved_exp(const ILNode* a, const ILNode* b)
{
    if (!a || !b)
        return a == b;
    if (IL_Shape(a) == IL_SHAPE_LEAF && IL_Shape(b) == IL_SHAPE_LEAF && !Hopt_IsSameNode(a, b)) {
        if (!Dflow_IsRefNode(a) || !Dflow_IsRefNode(b) || !same_type(a, b))
            return false;
        const uintptr_t ra = copy_representative(a);
        return ra && ra == copy_representative(b);
    }
    if (!Hopt_IsSameNode(a, b))
        return false;
    /* as Hopt_IsSameExp, a list is never the same expression */
    return IL_HasWalkableShape(a) && IL_Shape(a) != IL_SHAPE_LIST &&
           IL_AllChildPairs(a, b, [](const ILNode* x, const ILNode* y) { return same_moved_exp(x, y); });
}

} // namespace

void MoveByInvarianceCode(ILNode* n, int32_t code, Loop* loop)
{
    if (!n || IL_Kind(n) == IL_MIL_PAIR)
        return;
    switch (code) {
    case INV_INVARIANT:
        if (IL_Shape(n) != IL_SHAPE_LEAF)
            MoveInvariantExpression(n, loop);
        return;
    case INV_ADD_INVARIANT:
    case INV_MUL_INVARIANT:
        if (IL_Shape(n) == IL_SHAPE_LEAF)
            fail(__LINE__, "子のないノードが指定された。");
        if (IL_Op(n, 2) && IL_Shape(IL_Op(n, 2)) != IL_SHAPE_LEAF)
            MoveInvariantExpression(IL_Op(n, 2), loop);
        return;
    default: return;
    }
}

void MoveInvariantExpression(ILNode* e, Loop* loop)
{
    if (!e || !loop->LoopPreheader)
        return;
    const int32_t kind = IL_Kind(e);
    if (kind == IL_ASSIGN || kind == IL_LIL_ASSIGN) {
        ILNode* source = IL_Op(e, 2);
        if (source && !IL_IsLilKind(IL_Kind(source))) {
            ConstantFoldingOfTree(source);
            source = IL_Op(e, 2);
        }
        if (!source || !count_move(source, e, loop))
            return;
        CommonMovedExpression(source);
        message("代入文の移動 at CodeMotion", e);
        ILNode* stmt = BBLOCK_NODE_EXTRACT(e);
        append_to_preheader(stmt, loop);
        Register_RefPoints_Of_Tree(stmt);
        Hopt_RegisterTreeToReanalyze(stmt);
        CodeMotionChanged = 1;
        ILNode* dest = IL_Op(stmt, 1);
        if (IL_Kind(dest) == IL_MIL_PAIR) {
            for (int i = 1; i <= 2; ++i) {
                ILNode* element = IL_Op(dest, i);
                if (element && Dflow_IsRefNode(element) && Is_Unique_Def_Of_Object_In_Loop(element, loop)) {
                    MarkVariableInvariant(RP(element)->Object, loop);
                    RequeueUsesOfDefinition(element, loop);
                }
            }
        } else {
            AddToUnifiedList(stmt);
            if (Dflow_IsRefNode(dest) && Is_Unique_Def_Of_Object_In_Loop(dest, loop)) {
                MarkVariableInvariant(RP(dest)->Object, loop);
                RequeueUsesOfDefinition(dest, loop);
            }
        }
        return;
    }

    if (!IL_IsLilKind(kind)) {
        ILNode* folded = ConstantFoldingOfTree(e);
        if (folded)
            e = folded;
    }
    if (IL_Shape(e) == IL_SHAPE_LEAF || !IsArithmeticIntNode(e))
        return;
    /* the address of a variable or constant is a constant of the link: the
     * low-level optimizer loads it once per loop into a register of its own,
     * and a temporary for it would only hold a second register */
    if (is_variable_address(e) || is_variable_address_plus_constant(e) || is_one_step_of_variable(e) ||
        PlacedByEliminationAboveGuard(e, loop))
        return;
    if (CommonMovedExpression(e))
        return;
    if (!count_move(e, e, loop))
        return;
    message("部分式の移動 at CodeMotion", e);
    ILNode* holder = StmtTreeOfNode(e);
    Object* temp = Create_Temp_Object(IL_GetNodeType(e));
    ILNode* def = Make_Ref_Node_Of_Object(temp, REF_DEFINE);
    ILNode* use = Make_Ref_Node_Of_Object(temp, REF_USE);
    RP_SetType(RP(def), TRUE_REF);
    RP(def)->RefFlagWord |= RF_IsKillingDef;
    RP_SetType(RP(use), TRUE_REF);
    Remove_Object_From_Reanalyze_Chain(temp);
    temp->AnalysisLevel = FULL_DEPENDENCE;
    IL_SwapNodes(e, use);
    Register_RefPoints_Of_Tree(use);
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    IL_SetOp(assign, 1, def);
    IL_SetParent(def, assign);
    IL_SetOp(assign, 2, e);
    IL_SetParent(e, assign);
    append_to_preheader(assign, loop);
    Register_RefPoints_Of_Tree(assign);
    Hopt_RegisterTreeToReanalyze(assign);
    Add_Dependence(def, use, FLOW_DEPENDENCE);
    AddToUnifiedList(assign);
    GetVariableKindInLoop(temp, loop);
    CodeMotionChanged = 1;
    if (holder)
        AddToInvSearchList(StmtTreeOfNode(use));
}

bool CommonMovedExpression(ILNode* e)
{
    if (IL_IsLilKind(IL_Kind(e)))
        return false;
    for (UnifiedCell* c = UnifiedHead; c; c = c->Next) {
        if (!c->Destination || !Dflow_IsRefNode(c->Destination) || IL_Kind(c->Destination) == IL_MIL_PAIR)
            continue;
        if (attr_code(e) != attr_code(c->Destination) || !same_moved_exp(e, c->Expression))
            continue;
        message("共通化 at CodeMotion", e);
        ILNode* use = Make_Ref_Node_Of_Object(RP(c->Destination)->Object, REF_USE);
        RP_SetType(RP(use), TRUE_REF);
        IL_SwapNodes(e, use);
        IL_WalkTreePostOrder(e, IL_FreeNode);
        Register_RefPoints_Of_Tree(use);
        Add_Dependence(c->Destination, use, FLOW_DEPENDENCE);
        CodeMotionChanged = 1;
        AddToInvSearchList(StmtTreeOfNode(use));
        return true;
    }
    return false;
}

void MarkVariableInvariant(Object* object, Loop* loop)
{
    for (LoopVariableCell* c = LoopMopt(loop)->VariableList; c; c = c->Next)
        if (c->Object_ == object) {
            c->Kind = VAR_INVARIANT;
            return;
        }
    fail(__LINE__, "対象変数のエントリがない");
}

void AddToUnifiedList(ILNode* assign)
{
    auto* c = static_cast<UnifiedCell*>(AllocSectionMem(MemUnifiedList, (int32_t)sizeof(UnifiedCell)));
    c->Destination = IL_Op(assign, 1);
    c->Expression = IL_Op(assign, 2);
    c->Next = nullptr;
    if (UnifiedTail)
        UnifiedTail->Next = c;
    else
        UnifiedHead = c;
    UnifiedTail = c;
}

void RequeueUsesOfDefinition(ILNode* def, Loop* loop)
{
    if (RP(def)->Object && RP(def)->Object->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
    for (Dependence* d = RP(def)->DependenceList; d; d = d->Next) {
        ILNode* x = d->OppositeSide;
        if (!x || !RP(x) || !RP(x)->RefBlock)
            continue;
        const BBlock* b = RP(x)->RefBlock->BBlock;
        if (!b || !b->Ext || b->Ext->BelongingLoop != loop)
            continue;
        if (RP_Kind(RP(x)) != REF_USE)
            fail(__LINE__, "確定使用以外の参照点がある。");
        if (RP_Type(RP(x)) != ALIAS_REF)
            AddToInvSearchList(StmtTreeOfNode(x));
    }
}
