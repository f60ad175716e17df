/*
 * Absolute value, maximum, minimum and square root.  Floating-point absolute
 * value and square root are single instructions (FABS, FSQRT); integer
 * absolute value and every maximum and minimum are a compare and a branch
 * around a conditional block of one or two assignments: the branch is taken
 * past the block when the condition holds, so the block runs only when it
 * does not (negate the value, or take the second operand).
 */
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Option/kx_option.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"

namespace {

// The width in which lilGenAbs compares its operand with 0: the 8-byte type under either of the
// two 64-bit options, otherwise 4 bytes.
int32_t word_attr(void) { return (opt_lilgen_64bit || opt_lilgen_64bit_inst) ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4; }

/* After the compare-and-branch that ended the current block: the conditional
 * block is opened; close_conditional continues in the join block. */
BBlock* open_conditional(ILNode* node)
{
    BBlock* cur = lilCurrentBlock();
    // The join block is split off after node first, because both edges leaving cur need a target
    // for the path that rejoins.
    BBlock* join = lilSplitBlockAfter(cur, node);
    BBlock* cond = BBlock_New();
    // Falling through enters the conditional block and the taken branch skips it, so a caller must
    // pass the condition under which the value already held is the right one.
    BBlock_Connect(cur, cond, EDGE_NOT_TAKEN);
    BBlock_Connect(cur, join, EDGE_TAKEN);
    BBlock_Connect(cond, join, EDGE_UNCOND);
    lilOpenBlock(cond);
    // The join block is returned unopened: the caller generates the conditional statements first
    // and then hands it to close_conditional.
    return join;
}

// No edge is added here, since open_conditional has already joined the conditional block to join;
// what is generated between the two calls should therefore stay in that one block.
void close_conditional(BBlock* join)
{
    lilCloseBlock(lilCurrentBlock());
    lilOpenBlock(join);
}

// True when node is the right side of an assignment back to its own operand, as in x = abs(x). The
// old value is then dead after the operation, so the callers need no protecting copy. A differing
// node kind, even for the same variable, answers false and costs just a copy.
bool is_in_place(ILNode* node, ILNode* operand)
{
    const int32_t k = IL_Kind(operand);
    if (k != IL_ID && k != IL_OPT_ID && k != IL_TEMP && k != IL_OPT_TEMP)
        return false;
    ILNode* parent = IL_Parent(node);
    if (!parent || IL_Kind(parent) != IL_ASSIGN || IL_Op(parent, 2) != node)
        return false;
    ILNode* target = IL_Op(parent, 1);
    if (!target || IL_Kind(target) != k)
        return false;
    if (k == IL_ID || k == IL_OPT_ID)
        return lilGetSymbolOfIdNode(target) == lilGetSymbolOfIdNode(operand);
    // Temporaries are matched by word 2 of their nodes, where variables are matched by symbol.
    return IL_Word(target, 2) == IL_Word(operand, 2);
}

// The instruction leaves its result in the register of its operand. Unless the operand is also the
// assignment's target, it is evaluated into a fresh temporary, so that the variable it came from
// keeps its value.
Result float_unary(ILNode* node, int32_t kind)
{
    ILNode* op = IL_Op(node, 1);
    const bool in_place = is_in_place(node, op);
    Result v = lilGenExpr(op, in_place ? CONTEXT_DEFAULT : CONTEXT_FRESH_TEMP);
    const EvalContext flags = in_place ? CONTEXT_NOT_REQUIRES_LEAF : (CONTEXT_FRESH_TEMP | CONTEXT_TARGET_1ST_OPERAND);
    ILNode* ignored = nullptr;
    Result r = {};
    r.part[0] = lilMakeNode(kind, v.part[0], nullptr, lilGetExprAttrCode(node), &ignored, flags);
    return r;
}

} // namespace

Result lilGenAbs(ILNode* node, EvalContext context)
{
    const int32_t attr = lilGetExprAttrCode(node);
    ILNode* op = IL_Op(node, 1);
    // Tested before the category switch, which has no case for 8-byte integers.
    if (attr == ATTR_SIGNED_INT_8 || attr == ATTR_UNSIGNED_INT_8)
        return lilGenStackRuntimeCall(173, node, op, nullptr, nullptr, nullptr, context, attr);
    switch (lilGetTypeCategory(attr)) {
    case CAT_INT: {
        const bool in_place = is_in_place(node, op);
        // The register is set before the branch, rewritten in the conditional block and read in
        // the join block, hence a temporary that lives across blocks.
        Result v = lilGenExpr(op, in_place ? CONTEXT_GLOBAL_TEMP : (CONTEXT_FRESH_TEMP | CONTEXT_GLOBAL_TEMP));
        ILNode* reg = v.part[0];
        // A value that is not in a temporary is copied, or the negation below would change the
        // operand itself; in place that change is what the assignment wants.
        if (IL_Kind(reg) != IL_LIL_TEMP && !in_place) {
            ILNode* ignored = nullptr;
            reg = lilMakeNode(IL_INT_COPY, reg, nullptr, attr, &ignored, CONTEXT_GLOBAL_TEMP);
        }
        // Signed compare with 0: 5 branches past the negation, -5 falls into it and becomes 0 -
        // (-5) = 5, and 0 falls into it and stays 0. The most negative value wraps back to itself.
        lilGenCondition(lilResultOf(lilCopyOperand(reg)), lilResultOf(lilMakeImmediate(0, 0)), false, COND_GT,
                        word_attr());
        BBlock* join = open_conditional(node);
        ILNode* neg = nullptr;
        // The second operand is the target, so the negated value lands in reg and the join block
        // finds the result there on both paths; neg itself is not needed.
        lilMakeNode(IL_INT_SUB, lilMakeImmediate(0, 0), lilCopyOperand(reg), attr, &neg, CONTEXT_TARGET_2ND_OPERAND);
        close_conditional(join);
        Result r = {};
        r.part[0] = reg;
        return r;
    }
    case CAT_FLOAT: return float_unary(node, IL_FLOAT_ABS);
    default: LOGICAL_ERROR(1, "ABSの型がおかしい");
    }
}

Result lilGenMaxMin(ILNode* node, EvalContext, int32_t selector)
{
    const int32_t attr = lilGetExprAttrCode(node);
    // The condition under which the first operand stays. For the maximum of 3 and 7, 3 > 7 fails
    // and the block takes 7; equal operands also run the block, which copies an equal value.
    const int32_t cond = selector ? COND_GT : COND_LT;
    ILNode* ignored = nullptr;
    const int32_t category = lilGetTypeCategory(attr);
    if (attr == ATTR_SIGNED_ACCUM_8 || (category != CAT_INT && category != CAT_INT64 && category != CAT_FLOAT &&
                                        category != CAT_DOUBLE_PAIR))
        LOGICAL_ERROR(1, "MAX/MINの型がおかしい");
    Result a = lilGenExpr(IL_Op(node, 1), CONTEXT_GLOBAL_TEMP);
    const bool two = category == CAT_INT64 || category == CAT_DOUBLE_PAIR;
    const int32_t copy_kind = category == CAT_FLOAT ? IL_FLOAT_COPY : IL_INT_COPY;
    // The result temporaries receive the first operand before the branch, so the taken path
    // reaches the join block with the answer already in place.
    ILNode* t1 = lilMakeNode(copy_kind, lilCopyOperand(a.part[0]), nullptr,
                             two ? ATTR_SIGNED_INT_4 : attr, &ignored, CONTEXT_GLOBAL_TEMP);
    ILNode* t2 = two ? lilMakeNode(IL_INT_COPY, lilCopyOperand(a.part[1]), nullptr, ATTR_SIGNED_INT_4, &ignored,
                                   CONTEXT_GLOBAL_TEMP)
                     : nullptr;
    // The second operand is evaluated ahead of the compare, not in the conditional block: its
    // calls and stores happen whichever operand wins.
    Result b = lilGenExpr(IL_Op(node, 2), CONTEXT_GLOBAL_TEMP);
    if (two) {
        // The words are copied because b is used again in the conditional block; the flag tells
        // the compare whether the pair is an integer or a floating value.
        Result b2 = {};
        b2.part[0] = lilCopyOperand(b.part[0]);
        b2.part[1] = lilCopyOperand(b.part[1]);
        b2.flags = category == CAT_INT64 ? (uint32_t)RESULT_LOW_WORD_ONLY : (uint32_t)RESULT_FLOATING_IN_2_REGS;
        lilGenRuntimeCompare(nullptr, &a, nullptr, &b2, cond, attr, CONTEXT_DEFAULT);
    } else {
        /* unsigned words (and addresses) order by the unsigned compare */
        lilGenCondition(a, lilResultOf(lilCopyOperand(b.part[0])), category == CAT_INT && lilIsUnsignedAttr(attr),
                        cond, attr);
    }
    BBlock* join = open_conditional(node);
    lilGenAssignStmt(lilCopyOperand(t1),
                     lilMakeNode(copy_kind, lilCopyOperand(b.part[0]), nullptr, lilGetNodeAttr(t1), &ignored,
                                 CONTEXT_NOT_REQUIRES_LEAF),
                     lilGetNodeAttr(t1));
    // Both words must be replaced in the same block, or the result would mix halves of the two
    // operands.
    if (two)
        lilGenAssignStmt(lilCopyOperand(t2),
                         lilMakeNode(IL_INT_COPY, lilCopyOperand(b.part[1]), nullptr, ATTR_SIGNED_INT_4, &ignored,
                                     CONTEXT_NOT_REQUIRES_LEAF),
                         ATTR_SIGNED_INT_4);
    close_conditional(join);
    Result r = {};
    r.part[0] = t1;
    r.part[1] = t2;
    // A one-register result has a null second part and no flag; a pair carries the same flag as
    // the operands compared above.
    r.flags = !two ? 0u : category == CAT_INT64 ? (uint32_t)RESULT_LOW_WORD_ONLY : (uint32_t)RESULT_FLOATING_IN_2_REGS;
    return r;
}

Result lilGenSquareRoot(ILNode* node)
{
    // Any category other than CAT_FLOAT, a double held as a register pair included, is an internal
    // error here.
    if (lilGetTypeCategory(lilGetExprAttrCode(node)) != CAT_FLOAT)
        LOGICAL_ERROR(1, "SQUARE_ROOTの型がおかしい");
    return float_unary(node, IL_FLOAT_SQRT);
}
