/*
 * Invariant expressions of a loop.  FindInvariantNode walks an expression
 * bottom-up and gives every node an invariance code; with motion on, it moves
 * the invariant operands of a node that is not invariant as a whole, so that
 * the largest invariant subtrees leave the loop as one.  FindInvariantExpression
 * is the per-statement step of code motion (a whole invariant assignment may
 * leave the loop); IsInvariantExpression is the same walk as a pure query.
 *
 * Whether a node may be computed in the preheader at all depends on whether its
 * statement runs on every pass through the loop: a memory access or a floating
 * operation of a conditionally executed statement could fault or be wasted
 * where the source never evaluates it.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md.h"
#include "MOPT/code_motion.h"
#include "MOPT/mopt_utility.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

// Picks out what a loop can compute once ahead of its first pass and hands those subtrees or whole
// assignments to the motion routines. FindInvariantExpression dispatches on the kind of statement
// and FindInvariantNode recurses through the operands, asking IsMovableNode whether a node may
// leave and IsInvariantVariable whether a variable keeps its value. The flag below ties them
// together: both entry points set it for the statement in hand from IsExecutedBeforeEveryExit, and
// IsMovableNode and IsMovableAssignment read it. A direct call to FindInvariantNode therefore
// works with whatever the last entry left there.
bool StmtIsAlwaysExecuted;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/FindInvariantExpression", line, 1, text, nullptr); }

const char* const unexpected = "出現するはずのないノードが現れた。";

bool is_memory_access_kind(int32_t k)
{
    switch (k) {
    case IL_BITFIELD:
    case IL_BYTE_INDEX:
    case IL_INDIRECT:
    case IL_MEMBER:
    case IL_SCALE_INDEX:
    case IL_SUBSCRIPT_INDEX:
    case IL_SUBSTR:
    case IL_LOAD:
    case IL_STORE:
    case IL_PRELOAD: return true;
    default: return false;
    }
}

bool integer_type(const ILNode* n)
{
    // The typed test comes first because a node type is only read from kinds the table marks as
    // having one.
    return IL_KindTable[IL_Kind(n)].typed && Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_INTEGER;
}

bool float_type(const ILNode* n)
{
    return IL_KindTable[IL_Kind(n)].typed && Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_FLOAT;
}

/* The loop's own setting of an option when its directive gives one. */
bool loop_setting(const Loop* loop, LoopOption LoopOptimizeOptions::*field, int32_t option)
{
    for (const Loop* l = loop; l; l = l->ParentLoop) {
        if (CflowIsDummyLoop(l))
            break;
        if (l->LoopOptimizeOptions_ && (l->LoopOptimizeOptions_->*field).given)
            return (l->LoopOptimizeOptions_->*field).value != 0;
        break;
    }
    return option != 0;
}

/* Whether a loop nested in L leaves L by one of its exit edges. */
bool inner_loop_exits_loop(const Loop* inner, const Loop* loop)
{
    for (const Loop* c = inner->FirstChildLoop; c; c = c->NextLoop) {
        for (const EdgeListNode* e = c->ExitEdgeList; e; e = e->next) {
            const BBlock* target = e->first;
            const Loop* t = target && target->Ext ? target->Ext->BelongingLoop : nullptr;
            while (t && t != loop)
                t = t->ParentLoop;
            if (!t)
                return true;
        }
        if (inner_loop_exits_loop(c, loop))
            return true;
    }
    return false;
}

} // namespace

bool LoopAllowsExpMove(const Loop* loop) { return loop_setting(loop, &LoopOptimizeOptions::expmove, opt_mopt_expmove); }
bool LoopAllowsDivMove(const Loop* loop) { return loop_setting(loop, &LoopOptimizeOptions::divmove, opt_mopt_divmove); }

ILNode* StmtTreeOfNode(const ILNode* node)
{
    ILNode* h = node ? IL_GetStmtHead(node) : nullptr;
    return h ? IL_Op(h, 1) : nullptr;
}

// Proves by dominance that the loop cannot be left without running the statement. One exit edge
// not dominated by the statement's block is enough to refuse, and so is an exit taken straight out
// of a nested loop.
bool IsExecutedBeforeEveryExit(const ILNode* stmt, const Loop* loop)
{
    if (inner_loop_exits_loop(loop, loop))
        return false;
    if (loop->ExitEdgeList) {
        const BBlock* b = IL_GetBBlockOfNode(stmt);
        if (!b)
            return false;
        for (const EdgeListNode* e = loop->ExitEdgeList; e; e = e->next)
            if (!CflowIsDominator(b, e->second))
                return false;
        return true;
    }
    // With no exit edge there is nothing to dominate, so the answer is no, except for a LIL
    // assignment when address constant motion is on.
    return opt_mopt_address_constant_motion && IL_Kind(stmt) == IL_LIL_ASSIGN;
}

void FindInvariantExpression(ILNode* tree, Loop* loop)
{
    if (!tree)
        return;
    StmtIsAlwaysExecuted = IsExecutedBeforeEveryExit(tree, loop);
    switch (IL_Kind(tree)) {
    case IL_ASSIGN: {
        ILNode* dest = IL_Op(tree, 1);
        ILNode* source = IL_Op(tree, 2);
        // The destination is walked for the invariant parts inside it, such as those of an
        // address. Its own code is dropped, since only the source's code decides whether the
        // assignment can go.
        FindInvariantNode(&dest, loop, true);
        const int32_t code = FindInvariantNode(&source, loop, true);
        // The walk may have moved operands and put other nodes in their place, so both are read
        // from the tree again before they are used.
        dest = IL_Op(tree, 1);
        source = IL_Op(tree, 2);
        if (code == INV_INVARIANT) {
            // A register pair goes as a whole assignment or stays: unlike the branches below, this
            // one does not fall back to moving the source alone.
            if (IL_Kind(dest) == IL_MIL_PAIR || IL_Kind(source) == IL_MIL_PAIR) {
                if (IsMovableAssignment(tree, loop))
                    MoveInvariantExpression(tree, loop);
            } else if ((IL_Kind(dest) == IL_OPT_ID || IL_Kind(dest) == IL_OPT_TEMP) && IsMovableAssignment(tree, loop)) {
                MoveInvariantExpression(tree, loop);
            } else {
                // The value is invariant but the store has to stay, because the destination is not
                // a plain variable or the variable cannot be set just once. Only the source
                // leaves.
                MoveByInvarianceCode(source, INV_INVARIANT, loop);
            }
        } else {
            MoveByInvarianceCode(source, code, loop);
        }
        return;
    }
    case IL_IF:
    case IL_SWITCH:
    case IL_ASSIGNED_GOTO: {
        ILNode* e = IL_Op(tree, 1);
        if (!e)
            return;
        const int32_t code = FindInvariantNode(&e, loop, true);
        MoveByInvarianceCode(IL_Op(tree, 1), code, loop);
        return;
    }
    case IL_STR_ASSIGN: {
        ILNode* a = IL_Op(tree, 1);
        ILNode* b = IL_Op(tree, 2);
        if (a)
            FindInvariantNode(&a, loop, true);
        if (b)
            FindInvariantNode(&b, loop, true);
        return;
    }
    case IL_LIL_ASSIGN: {
        ILNode* dest = IL_Op(tree, 1);
        ILNode* source = IL_Op(tree, 2);
        if (!dest || !source)
            return;
        // The walk is a pure query here, so a LIL assignment that fails one of the later tests is
        // left exactly as it was.
        if (FindInvariantNode(&source, loop, false) != INV_INVARIANT)
            return;
        const int32_t k = IL_Kind(dest);
        if (k != IL_LIL_OPT_ID && k != IL_LIL_OPT_TEMP && k != IL_OPT_REG)
            return;
        if (!IsMovableAssignment(tree, loop))
            return;
        // Assignments to these registers stay even when they pass every other test. Number 22 is
        // the one TreeUsesFPSCR looks for.
        const int32_t reg = MD_GetRegisterNumberOfLeaf(dest);
        if (reg == 16 || reg == 18 || reg == 22 || reg == 92 || reg == 93)
            return;
        MoveInvariantExpression(tree, loop);
        return;
    }
    case IL_BIT_ASSIGN:
    case IL_RETURN:
    case IL_WHERE: fail(__LINE__, unexpected);
    case IL_INFO_LIST:
    case IL_ENTRY_INFO:
    case IL_LIL_ASSIGNED_GOTO:
    case IL_COMBINE:
    case IL_LIL_RETURN:
    case IL_BRANCH_TABLE:
    case IL_MACHINE_CALL:
    case IL_PREFETCH:
    case IL_INT_COMP:
    case IL_BIT_TEST:
    case IL_FLOAT_COMP:
    case IL_FLOAT_TEST:
    case IL_CONDITIONAL:
    case IL_GOTO: return;
    default: {
        /* statements the search has no rule for (labels, pragmas, the LIL
         * control kinds) are left alone; an expression standing as a
         * statement, such as a call, is searched */
        if (IL_IsLilKind(IL_Kind(tree)) || !IL_KindTable[IL_Kind(tree)].typed)
            return;
        ILNode* e = tree;
        const int32_t code = FindInvariantNode(&e, loop, true);
        MoveByInvarianceCode(e, code, loop);
        return;
    }
    }
}

int32_t IsInvariantExpression(ILNode** slot, Loop* loop)
{
    // Although nothing moves, the query overwrites the shared flag, so a later IsMovableAssignment
    // answers for this node's statement until the next entry sets it again. The slot must hold a
    // node.
    StmtIsAlwaysExecuted = IsExecutedBeforeEveryExit(*slot, loop);
    return FindInvariantNode(slot, loop, false);
}

int32_t FindInvariantNode(ILNode** slot, Loop* loop, bool move)
{
    ILNode* n = *slot;
    if (!n)
        return INV_VARIANT;
    const int32_t k = IL_Kind(n);
    switch (k) {
    case IL_ADD: return findInvariant_ADD(slot, loop, move);
    case IL_SUB: return findInvariant_SUB(slot, loop, move);
    case IL_MUL: return findInvariant_MUL(slot, loop, move);
    case IL_DIV: return findInvariant_DIV(slot, loop, move);
    case IL_ADDRESS: return findInvariant_ADDRESS(n, loop, move);
    case IL_CALL: return findInvariant_CALL(n, loop, move);
    case IL_LIB_CALL: return findInvariant_LIB_CALL(n, loop, move);
    case IL_COMP:
    case IL_STR_COMP: return findInvariant_COMP(n, loop, move);
    case IL_INDIRECT: return findInvariant_INDIRECT(n, loop, move);
    case IL_SUBSCRIPT_INDEX: return findInvariant_SUBSCRIPT_INDEX(n, loop, move);
    case IL_BYTE_INDEX:
    case IL_SCALE_INDEX: return findInvariant_INDEX(n, loop, move);
    case IL_ID:
    case IL_TEMP:
    case IL_NATIVE:
    case IL_MACHINE_CALL:
    case IL_STACK_STORE: return INV_VARIANT;
    case IL_OPT_ID:
    case IL_OPT_TEMP: {
        // Under this option a variable that is the divisor of a division is reported as variant,
        // which also keeps the enclosing division from counting as invariant.
        if (opt_mopt_approx_constonly) {
            ILNode* p = IL_ParentThroughLinks(n);
            if (p && IL_Kind(p) == IL_DIV && IL_Op(p, 2) == n)
                return INV_VARIANT;
        }
        return IsMovableNode(n, loop) && IsInvariantVariable(n, loop) ? INV_INVARIANT : INV_VARIANT;
    }
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_OPT_REG: return IsMovableNode(n, loop) && IsInvariantVariable(n, loop) ? INV_INVARIANT : INV_VARIANT;
    case IL_ARRAY_CONSTRUCT:
    case IL_BIT_INDEX:
    case IL_STRUCT_CONSTRUCT: fail(__LINE__, unexpected);
    default: break;
    }

    /* the generic rule, by the node's shape */
    int32_t code = IsMovableNode(n, loop) ? INV_INVARIANT : INV_VARIANT;
    /* a volatile access is read where the source reads it */
    if (IL_KindTable[k].typed && (IL_GetNodeType(n).TypeCode & TYPECODE_IS_VOLATILE))
        code = INV_VARIANT;
    if (!IL_HasWalkableShape(n))
        LogicalError("MOPT/FindInvariantExpression", __LINE__, 1, "ノードの Perspectiveの値が不正である。", nullptr);
    if (IL_IsList(n)) {
        /* each element moves by its own code as soon as it is known */
        IL_ForEachChild(n, [&](ILNode* e) {
            const int32_t c = FindInvariantNode(&e, loop, move);
            if (move)
                MoveByInvarianceCode(e, c, loop);
            if (c != INV_INVARIANT)
                code = INV_VARIANT;
        });
        return code;
    }
    /* the operands' codes, all of them known first, decide which of them move */
    int32_t codes[4] = {0, 0, 0, 0}; /* by operand number */
    IL_ForEachChildAt(n, [&](ILNode* op, int operand) {
        if (!op)
            return;
        codes[operand] = FindInvariantNode(&op, loop, move);
        if (codes[operand] != INV_INVARIANT)
            code = INV_VARIANT;
    });
    if (!move || IL_OperandCount(n) == 0)
        return code;
    // An invariant integer operation keeps its operands and leaves the move to its parent, so the
    // whole subtree goes in one piece. Take an operation on (a & b) and i where only i varies, and
    // let IsArithmeticIntNode accept the inner node: a and b stay put, the outer node turns out
    // variant, and the loop below then passes (a & b) on as invariant.
    if (code == INV_INVARIANT && IsArithmeticIntNode(n))
        return code;
    IL_ForEachChildAt(n, [&](ILNode* op, int operand) {
        if (op)
            MoveByInvarianceCode(op, codes[operand], loop);
    });
    return code;
}

// Answers no whenever it lacks the facts: a reference without a reference point or Object is
// treated as changing in the loop.
bool IsInvariantVariable(const ILNode* ref, Loop* loop)
{
    RefPoint* r = RP(ref);
    if (!r || !r->Object)
        return false;
    Object* o = r->Object;
    if (IsDefinedInLoopHeader(o))
        return false;
    /* a volatile read happens where the source reads it */
    if (o->AnalysisLevel == UNOPTIMIZABLE || (IL_GetNodeType(ref).TypeCode & TYPECODE_IS_VOLATILE))
        return false;
    // During a loop walk the variable list of the loop gives the answer. The alias test precedes
    // it, so a definition through an alias overrides an entry marked invariant. An Object not in
    // the list is taken as variant.
    if (LoopWalkActive()) {
        if (IsAliasDefinedInLoop(ref, loop))
            return false;
        for (const LoopVariableCell* c = LoopMopt(loop)->VariableList; c; c = c->Next) {
            if (c->Object_ != o)
                continue;
            switch (c->Kind) {
            case VAR_INVARIANT: return true;
            // An array as a whole may be both written and read in the loop, so the answer comes
            // from the flag of this one reference.
            case VAR_ARRAY: return RP_Is(r, RF_IsLoopInvariant);
            case VAR_VARIANT: return false;
            default:
                LogicalError("MOPT/FindInvariantExpression", __LINE__, 1, "変数種別が不正である。", nullptr);
            }
        }
        return false;
    }
    // Outside a walk the list is not consulted; the definitions in the loop are asked for
    // directly.
    return !Is_Object_Defined_In_Loop(o, loop) && !IsAliasDefinedInLoop(ref, loop);
}

// Judges only whether the node may be computed elsewhere, not whether its value is constant;
// FindInvariantNode combines the two. Leaves and LIL nodes skip the first test, so for a
// conditional statement it holds back only memory accesses and operations that are not integer.
bool IsMovableNode(const ILNode* node, Loop* loop)
{
    const int32_t k = IL_Kind(node);
    const bool expression = !IL_IsLilKind(k) && IL_KindTable[k].typed && IL_Shape(node) != IL_SHAPE_LEAF;
    if (expression && !StmtIsAlwaysExecuted && !LoopAllowsExpMove(loop)) {
        if (is_memory_access_kind(k))
            return false;
        if (!integer_type(node))
            return false;
    }
    ILNode* p = IL_ParentThroughLinks(node);
    if (p && IL_Kind(p) == IL_MIL_PAIR)
        p = IL_ParentThroughLinks(p);
    // Operand 1 of an assignment is the place written to, not a value to compute early. The shape
    // test limits the operand read to nodes with one to three operands.
    if (p && IL_Kind(p) == IL_ASSIGN) {
        const ILNode* direct = IL_Parent(node);
        if (direct && IL_IsLink(direct))
            direct = IL_LinkList(direct);
        const int32_t shape = direct ? IL_Shape(direct) : 0;
        if (direct && shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY && IL_Op(direct, 1) == node)
            return false;
    }
    /* a division that may fault is computed ahead of its test only when the
     * statement runs on every pass anyway */
    if (!StmtIsAlwaysExecuted && MayRaiseDivisionException(node) &&
        (opt_mopt_no_motion_for_no_exec_exception || !LoopAllowsDivMove(loop)))
        return false;
    if (opt_mopt_no_motion_of_bit_test && IsBitTestCondition(node))
        return false;
    // These values depend on a register as well as on their operands. If the loop changes the
    // stack pointer or GBR, the same offset names another address ahead of the loop, and a
    // floating operation takes its mode from FPSCR.
    if (IL_IsLilKind(k)) {
        if (HasFloatOperation(node) && LoopUsesFPSCR(loop))
            return false;
        if (TreeHasSPOffsetConst(node) && IsStackPointerDefinedInLoop(loop))
            return false;
        if (TreeHasGbrRelativeConst(node) && IsGbrDefinedInLoop(loop))
            return false;
    }
    return true;
}

bool IsSmallConstant(const ILNode* node)
{
    int64_t v = 0;
    // The unsigned cast checks both ends in one comparison: 0 and 255 pass, 256 fails, and -1
    // becomes 4294967295 and fails too.
    return node && Hopt_GetIntConstValue(node, &v) && (uint32_t)v <= 255u;
}

// Matches only an AND tested for being nonzero directly under an IF, with a variable on one side
// and a small constant on the other. The condition (x & 8) != 0 matches; (x & 8) == 0 and (x &
// 256) != 0 do not.
bool IsBitTestCondition(const ILNode* node)
{
    if (!node || IL_Kind(node) != IL_BIT_AND)
        return false;
    const ILNode* comp = IL_ParentThroughLinks(node);
    if (!comp || IL_Kind(comp) != IL_COMP || (IL_Word32(comp, 3) & 0xF) != COND_NE)
        return false;
    int64_t zero = 1;
    if (!IL_Op(comp, 2) || !Hopt_GetIntConstValue(IL_Op(comp, 2), &zero) || zero != 0)
        return false;
    const ILNode* stmt = IL_ParentThroughLinks(comp);
    if (!stmt || IL_Kind(stmt) != IL_IF)
        return false;
    const ILNode* a = IL_Op(node, 1);
    const ILNode* b = IL_Op(node, 2);
    return (Hopt_IsOptVarNode(a) && IsSmallConstant(b)) || (Hopt_IsOptVarNode(b) && IsSmallConstant(a));
}

namespace {

// Searches from the top down and stops at the first hit. The node test sees leaves as well as
// inner nodes, while the leaf test sees leaves only; a null child counts as no hit.
template <class Leaf> bool any_node(const ILNode* tree, Leaf leaf_test, bool (*node_test)(const ILNode*))
{
    if (!tree)
        return false;
    if (node_test && node_test(tree))
        return true;
    if (!IL_HasWalkableShape(tree))
        LogicalError("MOPT/FindInvariantExpression", __LINE__, 1, "オペランドの数が変", nullptr);
    if (IL_Shape(tree) == IL_SHAPE_LEAF) return leaf_test(tree);
    return IL_AnyChild(tree, [&](const ILNode* c) { return any_node(c, leaf_test, node_test); });
}

// Leaves are left out because a floating variable or constant is not an operation and does no
// arithmetic.
bool float_expression(const ILNode* n) { return IL_Shape(n) != IL_SHAPE_LEAF && float_type(n); }

} // namespace

bool HasFloatOperation(const ILNode* tree)
{
    return any_node(tree, [](const ILNode*) { return false; }, float_expression);
}

bool TreeUsesFPSCR(const ILNode* tree)
{
    return any_node(
        tree,
        [](const ILNode* leaf) {
            const int32_t k = IL_Kind(leaf);
            // The register number is asked for only within this range of kinds, so the test relies
            // on the order of the enumeration from IL_LIL_CONST to IL_OPT_REG.
            return k >= IL_LIL_CONST && k <= IL_OPT_REG && MD_GetRegisterNumberOfLeaf(leaf) == 22;
        },
        nullptr);
}

bool LoopUsesFPSCR(const Loop* loop)
{
    // Nested loops are searched too, so a use deep inside counts for every loop around it.
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        if (LoopUsesFPSCR(c))
            return true;
    for (const BBlockListNode* n = loop->BBlockList; n; n = n->next) {
        if (!n->block->Stmt)
            continue;
        for (ILNode* h : IL_Stmts(n->block))
            if (TreeUsesFPSCR(IL_Op(h, 1)))
                return true;
    }
    return false;
}

// Checks that each use in the loop reached by this definition is reached by no other. If x is read
// before it is set in the body, the first pass reads the value from before the loop; two
// definitions reach that read and the answer is no.
bool AreLoopUsesOnlyFrom(ILNode* def, Loop* loop)
{
    if (RP(def)->Object && RP(def)->Object->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
    for (Dependence* d = RP(def)->DependenceList; d; d = d->Next) {
        ILNode* x = d->OppositeSide;
        // Uses outside the loop do not matter here, since the caller has already required that the
        // statement runs before every exit.
        if (!x || !IsNodeInLoop(x, loop))
            continue;
        // A dependence on something other than a use, such as another definition of the variable,
        // rules the motion out.
        if (RP_Kind(RP(x)) != REF_USE)
            return false;
        ILNode* reaching = nullptr;
        if (!Get_Flow_Dep_Chain(x, &reaching) || !reaching)
            return false;
        // The use was found through this definition's own dependences, so a single reaching
        // definition that is a different one means the chains contradict each other.
        if (reaching != def)
            fail(__LINE__, "唯一であるはずの定義点が異なる。");
    }
    return true;
}

// Tests the destination only; the callers must already have found the source invariant. The
// statement has to run on every pass, because ahead of the loop it would set the variable even
// where the source skips it.
bool IsMovableAssignment(const ILNode* assign, Loop* loop)
{
    if (!StmtIsAlwaysExecuted)
        return false;
    ILNode* dest = IL_Op(assign, 1);
    if (!dest)
        return false;
    auto movable = [loop](ILNode* element) {
        if (!Dflow_IsRefNode(element) || !RP(element) || !RP(element)->Object)
            return false;
        if (RP(element)->Object->AnalysisLevel != FULL_DEPENDENCE)
            return false;
        /* an Object whose references an earlier motion of this loop changed
         * (a statement that took its address left the loop) has no chains to
         * ask until the re-analysis after the loop's motion: it stays */
        if (Obj_Is(RP(element)->Object, OF_IsInvalid))
            return false;
        // With a second definition in the loop, each pass needs this one to set the variable
        // again, and a single assignment ahead of the loop would lose that.
        if (!Is_Unique_Def_Of_Object_In_Loop(element, loop))
            return false;
        return AreLoopUsesOnlyFrom(element, loop);
    };
    // Both halves of a pair are set by the one statement, so a half that has to stay keeps the
    // other with it.
    if (IL_Kind(dest) == IL_MIL_PAIR)
        return movable(IL_Op(dest, 1)) && movable(IL_Op(dest, 2));
    return movable(dest);
}
