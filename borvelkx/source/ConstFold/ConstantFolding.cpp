/*
 * The constant-folding driver.  The scope and function walks fold every
 * statement (the successor taken first, so that a statement that folding
 * replaces does not break the walk); ConstantFoldingOfExpression dispatches
 * each node kind to its evaluator, and the reference points of a tree that an
 * evaluator restructured are registered again afterwards.
 */
#include "ConstFold/constant_folding.h"
#include "IL_Tree/il_walk.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "ConstFold/evaluate_node.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"

// Set when a tree without a parent is folded; register_if_changed then leaves the reference points
// alone, whatever was changed.
int32_t FoldTreeDetached;
// Cleared at the start of each tree or condition fold; nonzero afterwards means the tree's
// reference points must be registered again.
int32_t FoldTreeChanged;

StretchSetting FoldIntegerPermutationOnly;
// A held setting takes precedence over the option and pins the level to 1.
int32_t FoldPermutationLevel(void) { return FoldIntegerPermutationOnly.held() ? 1 : opt_mopt_permutation_level; }

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/ConstantFolding", line, 1, text, nullptr); }

enum { DSP_CONV = 3 };

// Null means that no subtree is skipped. Otherwise ConstantFoldingOfExpression asks it about each
// node it is given.
bool (*settled_subtree)(const ILNode*);

void fold_statements(BBlock* b)
{
    if (!b->Stmt)
        return;
    for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
        ILNode* next = IL_NextElement(h);
        if (ILNode* s = IL_Op(h, 1))
            ConstantFoldingOfTree(s);
        h = next;
    }
}

// The slot passed down is a local copy of the operand pointer, so nothing here stores a
// replacement back into n. A caller that needs the folded operand reads it again with IL_Op, as
// ConstantFoldingOfCondition does. An absent operand counts as EVAL_OTHER.
int32_t fold_operand(ILNode* n, int i)
{
    ILNode* op = IL_Op(n, i);
    return op ? ConstantFoldingOfExpression(&op) : EVAL_OTHER;
}

void register_if_changed(ILNode* n)
{
    if (!FoldTreeDetached && FoldTreeChanged)
        Register_RefPoints_Of_Tree(n);
}

} // namespace

void ConstantFoldingInScope(void)
{
    // CalculateBinary reads this global, so the scope's setting is put in place for this walk only
    // and the caller's value restored at the end.
    const int32_t saved = FoldOverflowingConstants;
    FoldOverflowingConstants = opt_mopt_optimize_for_overflow_exp_at_scope_constant_folding;
    if (current_scope)
        for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr)
            fold_statements(b);
    FoldOverflowingConstants = saved;
}

void ConstantFoldingInFunction(void)
{
    if (!current_function)
        return;
    for (BBlock* b : IL_SequenceBlocks(current_function)) fold_statements(b);
}

// The previous predicate is saved and restored, so a call made while another predicate is active
// does not lose it.
ILNode* ConstantFoldingOfTreeAbove(ILNode* tree, bool (*settled)(const ILNode*))
{
    bool (*const saved)(const ILNode*) = settled_subtree;
    settled_subtree = settled;
    ILNode* result = ConstantFoldingOfTree(tree);
    settled_subtree = saved;
    return result;
}

ILNode* ConstantFoldingOfTree(ILNode* tree)
{
    if (!tree)
        return tree;
    FoldTreeDetached = IL_ParentThroughLinks(tree) ? 0 : 1;
    FoldTreeChanged = 0;
    ILNode* result = tree;
    switch (IL_Kind(tree)) {
    // Only the operands are folded for a statement node; the node itself is never replaced, so
    // result stays equal to tree.
    case IL_ASSIGN:
    case IL_STR_ASSIGN:
        fold_operand(tree, 1);
        fold_operand(tree, 2);
        break;
    case IL_ASSIGNED_GOTO:
    case IL_IF:
    case IL_SWITCH:
    case IL_WHERE:
    case IL_RETURN:
        fold_operand(tree, 1);
        break;
    case IL_INFO_LIST:
        break;
    case IL_BIT_ASSIGN:
        fail(__LINE__, "現われてはならないノードが現われた。");
    default:
        ConstantFoldingOfExpression(&result);
        break;
    }
    // The root may have been replaced in the default case, so the registration starts from result
    // and not from tree.
    register_if_changed(result);
    return result;
}

int32_t ConstantFoldingOfExpression(ILNode** slot)
{
    if (!slot || !*slot)
        fail(__LINE__, "入力が NULLである。");
    ILNode* n = *slot;
    // Asked before the dispatch, so a settled node is neither evaluated nor descended into, and
    // even a constant one reports EVAL_OTHER.
    if (settled_subtree && settled_subtree(n))
        return EVAL_OTHER;
    switch (IL_Kind(n)) {
    case IL_ABS: return EvaluateAbs(slot);
    case IL_ADD: return EvaluateAdd(slot);
    case IL_BIT_AND:
    case IL_BIT_OR:
    case IL_BIT_XOR: return EvaluateBitLogic(slot);
    case IL_BIT_NOT: return EvaluateBitNot(slot);
    case IL_COMP: return EvaluateComp(slot);
    case IL_CONST: return EVAL_CONST;
    case IL_CONV: return EvaluateConversion(slot);
    case IL_DIV: return EvaluateDiv(slot);
    case IL_LIB_CALL: return EvaluateLibCall(slot);
    case IL_LSHIFT:
    case IL_RSHIFT: return EvaluateShift(slot);
    case IL_MAX:
    case IL_MIN: return EvaluateMaxMin(slot);
    case IL_MINUS: return EvaluateMinus(slot);
    case IL_MOD: return EvaluateMod(slot);
    case IL_MUL: return EvaluateMul(slot);
    case IL_POW: return EvaluatePow(slot);
    case IL_SQUARE_ROOT: return EvaluateSqrt(slot);
    case IL_SUB: return EvaluateSub(slot);
    // Other DSP operations, and this one with the option off, leave the switch and only have their
    // children folded.
    case IL_DSP:
        if (opt_mopt_folding_for_zero_to_fixed && IL_Word32(n, 3) == DSP_CONV)
            return EvaluateConversion(slot);
        break;
    default:
        break;
    }
    if (IL_Shape(n) == IL_SHAPE_LEAF) return EVAL_OTHER;
    if (!IL_HasWalkableShape(n)) fail(__LINE__, "");
    // The children's results are dropped: a node without an evaluator reports EVAL_OTHER even when
    // all its children became constants.
    IL_ForEachChild(n, [](ILNode* c) {
        if (c) {
            ILNode* el = c;
            ConstantFoldingOfExpression(&el);
        }
    });
    return EVAL_OTHER;
}

// The return value tells whether the condition is decided; *truth carries the answer only when it
// is 1.
int32_t ConstantFoldingOfCondition(ILNode* c, int32_t* truth)
{
    // A condition is treated as attached to its statement, so any change leads to registration
    // without a parent check.
    FoldTreeDetached = 0;
    *truth = 0;
    FoldTreeChanged = 0;
    if (!c)
        return 0;
    if (IL_Kind(c) == IL_COMP) {
        if (!IL_Op(c, 1))
            fail(__LINE__, "第１子が NULLである。");
        if (!IL_Op(c, 2))
            fail(__LINE__, "第２子が NULLである。");
        // The condition code is the low four bits of the word, sign-extended: 0xF becomes -1 and
        // 0x7 stays 7.
        const int32_t condition = (int32_t)((int32_t)(IL_Word32(c, 3) << 28) >> 28);
        // Two label references are decided by identity: equal words give true, different words
        // give false, and both count as known.
        if (IL_Kind(IL_Op(c, 1)) == IL_LABEL_REF && IL_Kind(IL_Op(c, 2)) == IL_LABEL_REF) {
            if (condition != COND_EQ)
                fail(__LINE__, "COMPの比較条件が COND_EQ以外である。");
            if (IL_Word32(IL_Op(c, 1), 3) == IL_Word32(IL_Op(c, 2), 3))
                *truth = 1;
            return 1;
        }
        const int32_t r1 = fold_operand(c, 1), r2 = fold_operand(c, 2);
        int32_t known = 0;
        // CalculateCompare may still decline, for instance when an option forbids unsigned
        // comparisons; the condition then stays undecided.
        if (r1 == EVAL_CONST && r2 == EVAL_CONST) {
            int32_t holds = 0;
            if (CalculateCompare(IL_Op(c, 1), IL_Op(c, 2), condition, &holds)) {
                *truth = holds;
                known = 1;
            }
        }
        if (FoldTreeChanged)
            Register_RefPoints_Of_Tree(c);
        return known;
    }
    if (IL_Kind(c) == IL_CONST) {
        const TypePair t = IL_GetNodeType(c);
        // Only a plain signed four-byte constant is decided here; a pointer, a structure or any
        // other type is reported as undecided.
        if (!(t.TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE)) && NodeAttrCode(c) == ATTR_SIGNED_INT_4) {
            if (GetIntValueOfConst(c) != 0)
                *truth = 1;
            return 1;
        }
        return 0;
    }
    if (IL_Shape(c) == IL_SHAPE_LEAF)
        return 0;
    ILNode* n = c;
    // Any other condition is simplified in place, but this call still answers undecided.
    ConstantFoldingOfExpression(&n);
    if (FoldTreeChanged)
        Register_RefPoints_Of_Tree(n);
    return 0;
}
