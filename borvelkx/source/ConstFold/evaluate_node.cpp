/*
 * The per-kind evaluators of constant folding on MIL.  Each evaluates its
 * operands first (bottom-up through ConstantFoldingOfExpression), replaces
 * its node by a CONST node when the constant arithmetic gives a value, and
 * returns what the node now is: EVAL_CONST, EVAL_ADD_CONST (x + c),
 * EVAL_MUL_CONST (x * c) or EVAL_OTHER.  A fold that is not possible leaves
 * the tree as it was.
 */
#include "ConstFold/evaluate_node.h"

#include "BackMain/checked_arith.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "ConstFold/calculate.h"
#include "ConstFold/constant_folding.h"
#include "ConstFold/loop_options.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"

namespace {

// Callers depend on this not returning: after the default branch of the switch in
// EvaluateBitLogic, for example, r would be read without having been set.
[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/evaluate_node", line, 1, text, nullptr); }

int32_t kind_of_type(const ILNode* n) { return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode); }

// Node kinds that carry no type give 0, which keeps IL_GetNodeType from being asked about a node
// without one.
int32_t size_of(const ILNode* n) { return IL_KindTable[IL_Kind(n)].typed ? Attr_ByteSize(IL_GetNodeType(n)) : 0; }

bool parenthesized(const ILNode* n) { return (IL_GetNodeType(n).TypeCode & TYPECODE_PARENTHESIZED) != 0; }

/* The node in the slot is replaced by k, which takes its place in the tree. */
void replace(ILNode** slot, ILNode* k)
{
    // The old node has to be read before the slot is overwritten. IL_ReplaceNode changes the tree
    // itself, and the slot, often just a local variable of the caller, is then brought into step.
    ILNode* n = *slot;
    IL_ReplaceNode(n, k);
    *slot = k;
}

// The slot handed down is a local copy, so a new operand reaches the caller through the tree and
// not through op. After this call the operand must be fetched again with IL_Op; a pointer taken
// before it may be stale. An absent operand counts as EVAL_OTHER, which leaves the caller to
// decide whether that is an error.
int32_t evaluate_operand(ILNode* n, int i)
{
    ILNode* op = IL_Op(n, i);
    if (!op)
        return EVAL_OTHER;
    return ConstantFoldingOfExpression(&op);
}

/* Re-association is allowed for the node. */
bool permutation_allowed(const ILNode* n)
{
    if (opt_mopt_permutation_level <= 0)
        return false;
    if (opt_mopt_permutation_level == 1 && kind_of_type(n) != ATTR_KIND_INTEGER)
        return false;
    // Parentheses written around the expression hold its grouping unless the disbracket setting
    // applies at this node.
    return MoptDisbracketAt(n) || !parenthesized(n);
}

// Conditions shared by the ADD, SUB and MUL rewrites. Division does not pass through here because
// reassociate_div has stricter tests of its own.
bool reassociation_gate(const ILNode* n)
{
    if (!permutation_allowed(n))
        return false;
    // With a pointer as the second operand the rewrites of SUB would negate it or move it into a
    // new subtraction of the node's type, so such a subtraction keeps its shape.
    if (IL_Kind(n) == IL_SUB && (IL_GetNodeType(IL_Op(n, 2)).TypeCode & TYPECODE_IS_POINTER))
        return false;
    // The rewrites compute constants in the type of n and give that type to the inner node they
    // reuse. With operands of another width this would change the value: a 4-byte x + c may wrap
    // where the same sum in 8 bytes does not.
    if (kind_of_type(n) == ATTR_KIND_INTEGER) {
        const int32_t s = size_of(n);
        if (size_of(IL_Op(n, 1)) != s || size_of(IL_Op(n, 2)) != s)
            return false;
    }
    return true;
}

bool valid_code(int32_t r) { return r == EVAL_CONST || r == EVAL_ADD_CONST || r == EVAL_MUL_CONST || r == EVAL_OTHER; }

/* Exchanges the places of two nodes of the tree. */
void exchange(ILNode* a, ILNode* b) { IL_SwapNodes(a, b); }

/* (pointer)c1 + c2 becomes (pointer)(c1 + c2) where the target's
 * arithmetic gives the sum in the addition's type: the constant address is
 * known whole. */
bool fold_pointer_conversion(ILNode** slot)
{
    ILNode* n = *slot;
    ILNode* conv = IL_Op(n, 1);
    ILNode* c2 = IL_Op(n, 2);
    if (!conv || IL_Kind(conv) != IL_CONV)
        return false;
    const uint32_t tc = IL_GetNodeType(conv).TypeCode;
    // A conversion counts as a pointer cast either by the pointer bit of its type code or, when it
    // is not a structure, by its ATTR code.
    const bool pointer =
        (tc & TYPECODE_IS_POINTER) || (!(tc & TYPECODE_IS_STRUCTURE) && NodeAttrCode(conv) == ATTR_POINTER);
    ILNode* c1 = IL_Op(conv, 1);
    if (!pointer || !c1 || IL_Kind(c1) != IL_CONST || kind_of_type(c1) != ATTR_KIND_INTEGER)
        return false;
    // The sum is taken in the type of the addition, not of c1, and before the tree is touched, so
    // a refusal leaves the node intact. For example (pointer)16 + 8 gives k = 24 and the result
    // (pointer)24.
    ILNode* k = CalculateBinary(NodeAttrCode(n), IL_ADD, c1, c2);
    if (!k)
        return false;
    if (opt_back_logical_message)
        LogicalMsg_FormatLine("ポインタ型キャストを含む定数式の静式評価", "KXC", "9.04", "06.63", "01", "mopt", 1);
    // The swap puts k under the conversion and leaves c1 outside the tree, where it can be freed.
    // The conversion then takes the place of the whole addition and keeps its own pointer type.
    IL_SwapNodes(c1, k);
    IL_FreeTree(c1);
    IL_ReplaceNode(n, conv);
    *slot = conv;
    return true;
}

// Brings a sum to the shape x + c with the constant as second operand, so that the next addition
// outwards can merge its own constant. r1 and r2 are the codes just returned for the operands; two
// constants do not arrive here, since evaluate_binary_arith has dealt with them. EVAL_ADD_CONST
// may be returned only when operand 2 of the node in the slot is a constant, because callers read
// it from there without looking.
int32_t reassociate_add(ILNode** slot, int32_t r1, int32_t r2)
{
    ILNode* n = *slot;
    ILNode* a = IL_Op(n, 1);
    ILNode* b = IL_Op(n, 2);
    const int32_t code = NodeAttrCode(n);
    const bool o1 = r1 == EVAL_MUL_CONST || r1 == EVAL_OTHER;
    const bool o2 = r2 == EVAL_MUL_CONST || r2 == EVAL_OTHER;
    if (r1 == EVAL_CONST && r2 == EVAL_ADD_CONST) {
        /* c1 + (x + c2) */
        ILNode* c2 = IL_Op(b, 2);
        // 3 + (x + 4) becomes x + 7. If the sum of the constants is refused, the operands just
        // change places, giving (x + 4) + 3, which still ends in a constant and so still earns
        // EVAL_ADD_CONST.
        if (ILNode* k = CalculateBinary(code, IL_ADD, a, c2)) {
            ILNode* x = IL_Op(b, 1);
            // x has to leave b before b is freed, or it would go with it; c2 stays in b and is
            // released along with it.
            IL_DetachNode(x);
            IL_SetOperand(n, 1, x);
            IL_SetParent(b, nullptr);
            IL_FreeTree(b);
            IL_FreeTree(a);
            IL_SetOperand(n, 2, k);
        } else {
            exchange(a, b);
        }
        FoldTreeChanged = 1;
        return EVAL_ADD_CONST;
    }
    if (r1 == EVAL_CONST && o2) {
        exchange(a, b);
        FoldTreeChanged = 1;
        return EVAL_ADD_CONST;
    }
    // (x + 3) + 4 becomes x + 7. When the constants cannot be added the tree stays as it is, but
    // its second operand is a constant already, so the code returned is the same.
    if (r1 == EVAL_ADD_CONST && r2 == EVAL_CONST) {
        /* (x + c1) + c2 */
        if (ILNode* k = CalculateBinary(code, IL_ADD, IL_Op(a, 2), b)) {
            ILNode* x = IL_Op(a, 1);
            IL_DetachNode(x);
            IL_SetParent(a, nullptr);
            IL_FreeTree(a);
            IL_FreeTree(b);
            IL_SetOperand(n, 1, x);
            IL_SetOperand(n, 2, k);
        }
        FoldTreeChanged = 1;
        return EVAL_ADD_CONST;
    }
    if (r1 == EVAL_ADD_CONST && r2 == EVAL_ADD_CONST) {
        /* (x + c1) + (y + c2) -> (x + y) + K */
        ILNode* k = CalculateBinary(code, IL_ADD, IL_Op(a, 2), IL_Op(b, 2));
        // Unlike the cases above, a refusal here leaves (x + c1) + (y + c2), whose second operand
        // is not a constant, so the node may not be reported as EVAL_ADD_CONST.
        if (!k)
            return EVAL_OTHER;
        ILNode* y = IL_Op(b, 1);
        ILNode* c1 = IL_Op(a, 2);
        IL_DetachNode(y);
        IL_DetachNode(c1);
        IL_FreeTree(c1);
        // Node a is reused as the inner sum x + y, with y in the place of c1. It was typed for x +
        // c1 and therefore takes the type of n. For example (x + 2) + (y + 5) becomes (x + y) + 7.
        IL_SetOperand(a, 2, y);
        IL_CopyNodeType(a, n);
        IL_SetParent(b, nullptr);
        IL_FreeTree(b);
        IL_SetOperand(n, 2, k);
        FoldTreeChanged = 1;
        return EVAL_ADD_CONST;
    }
    if (r1 == EVAL_ADD_CONST && o2) {
        /* (x + c) + y -> (x + y) + c */
        exchange(IL_Op(a, 2), b);
        IL_CopyNodeType(a, n);
        FoldTreeChanged = 1;
        return EVAL_ADD_CONST;
    }
    // x * c1 + c2 has the wanted shape already, so nothing is moved and just the code is reported.
    if (r1 == EVAL_MUL_CONST && r2 == EVAL_CONST) {
        FoldTreeChanged = 1;
        return EVAL_ADD_CONST;
    }
    // A conversion of a constant that did not fold comes back as EVAL_OTHER, so the pointer cast
    // is looked for here. If it folds, the slot holds a conversion and no longer a sum with a
    // constant, hence EVAL_OTHER.
    if (r1 == EVAL_OTHER && r2 == EVAL_CONST) {
        if (opt_mopt_folding_for_pointer_conv && fold_pointer_conversion(slot))
            return EVAL_OTHER;
        FoldTreeChanged = 1;
        return EVAL_ADD_CONST;
    }
    if (o1 && r2 == EVAL_ADD_CONST) {
        /* y + (x + c) -> (x + y) + c */
        exchange(a, b);
        // The first exchange gives (x + c) + y, with b now on the left. This one trades c for y,
        // leaving b as x + y and c as the second operand of n.
        exchange(IL_Op(b, 2), a);
        IL_CopyNodeType(b, n);
        FoldTreeChanged = 1;
        return EVAL_ADD_CONST;
    }
    return EVAL_OTHER;
}

// Subtractions of a constant are turned into additions, so that the rules of reassociate_add can
// go on merging: y - 3 becomes y + (-3), and an outer + 5 then yields y + 2. Where the result is
// an ADD, the slot receives a different node from the one passed in, and the caller must go on
// with *slot.
int32_t reassociate_sub(ILNode** slot, int32_t r1, int32_t r2)
{
    ILNode* n = *slot;
    ILNode* a = IL_Op(n, 1);
    ILNode* b = IL_Op(n, 2);
    const int32_t code = NodeAttrCode(n);
    const bool o1 = r1 == EVAL_MUL_CONST || r1 == EVAL_OTHER;
    const bool o2 = r2 == EVAL_MUL_CONST || r2 == EVAL_OTHER;
    if (r1 == EVAL_ADD_CONST && r2 == EVAL_CONST) {
        /* (x + c1) - c2 -> x + K */
        ILNode* k = CalculateBinary(code, IL_SUB, IL_Op(a, 2), b);
        // The node is still a SUB when K is refused, and EVAL_ADD_CONST promises an ADD, so the
        // answer is EVAL_OTHER.
        if (!k)
            return EVAL_OTHER;
        ILNode* c1 = IL_Op(a, 2);
        IL_DetachNode(c1);
        IL_FreeTree(c1);
        IL_SetOperand(a, 2, k);
        IL_CopyNodeType(a, n);
        IL_ReplaceNode(n, a);
        *slot = a;
        FoldTreeChanged = 1;
        return EVAL_ADD_CONST;
    }
    if (o1 && r2 == EVAL_CONST) {
        /* y - c -> y + (-c) */
        ILNode* k = CalculateNegate(code, b);
        // Without a representable -c the subtraction is kept, since there is no addition equal to
        // it in this type.
        if (!k)
            return EVAL_OTHER;
        ILNode* add = IL_NewOperationLike(IL_ADD, n, a);
        IL_SetOperand(add, 2, k);
        IL_ReplaceNode(n, add);
        *slot = add;
        FoldTreeChanged = 1;
        return EVAL_ADD_CONST;
    }
    // 10 - (x + 4) becomes 6 - x. The constant ends up on the left of a SUB, a form that has no
    // code of its own, so the result is EVAL_OTHER whether or not the constants could be combined.
    if (r1 == EVAL_CONST && r2 == EVAL_ADD_CONST) {
        /* c1 - (x + c2) -> K - x */
        if (ILNode* k = CalculateBinary(code, IL_SUB, a, IL_Op(b, 2))) {
            ILNode* x = IL_Op(b, 1);
            IL_DetachNode(x);
            IL_DetachNode(a);
            IL_FreeTree(a);
            IL_DetachNode(b);
            IL_FreeTree(b);
            IL_SetOperand(n, 1, k);
            IL_SetOperand(n, 2, x);
        }
        FoldTreeChanged = 1;
        return EVAL_OTHER;
    }
    if (r1 == EVAL_ADD_CONST && r2 == EVAL_ADD_CONST) {
        /* (x + c1) - (y + c2) -> (x - y) + K */
        ILNode* k = CalculateBinary(code, IL_SUB, IL_Op(a, 2), IL_Op(b, 2));
        if (!k)
            return EVAL_OTHER;
        ILNode* x = IL_Op(a, 1);
        ILNode* y = IL_Op(b, 1);
        // The new SUB takes x and y, and node a is kept as the outer ADD that replaces n: (x + 9)
        // - (y + 4) becomes (x - y) + 5.
        ILNode* sub = IL_NewOperationLike(IL_SUB, n, x, y);
        ILNode* c1 = IL_Op(a, 2);
        IL_DetachNode(c1);
        IL_FreeTree(c1);
        IL_SetOperand(a, 1, sub);
        IL_SetOperand(a, 2, k);
        IL_CopyNodeType(a, n);
        IL_ReplaceNode(n, a);
        *slot = a;
        FoldTreeChanged = 1;
        return EVAL_ADD_CONST;
    }
    if (o1 && r2 == EVAL_ADD_CONST) {
        /* y - (x + c) -> (y - x) + K */
        ILNode* k = CalculateNegate(code, IL_Op(b, 2));
        if (!k)
            return EVAL_OTHER;
        ILNode* x = IL_Op(b, 1);
        ILNode* sub = IL_NewOperationLike(IL_SUB, n, a, x);
        ILNode* c = IL_Op(b, 2);
        IL_DetachNode(c);
        IL_FreeTree(c);
        IL_SetOperand(b, 1, sub);
        IL_SetOperand(b, 2, k);
        IL_CopyNodeType(b, n);
        IL_ReplaceNode(n, b);
        *slot = b;
        FoldTreeChanged = 1;
        return EVAL_ADD_CONST;
    }
    // The constant moves outwards unchanged, so no arithmetic is needed and this case cannot be
    // refused.
    if (r1 == EVAL_ADD_CONST && o2) {
        /* (x + c) - y -> (x - y) + c */
        ILNode* x = IL_Op(a, 1);
        ILNode* sub = IL_NewOperationLike(IL_SUB, n, x, b);
        IL_SetOperand(a, 1, sub);
        IL_CopyNodeType(a, n);
        IL_ReplaceNode(n, a);
        *slot = a;
        FoldTreeChanged = 1;
        return EVAL_ADD_CONST;
    }
    return EVAL_OTHER;
}

/* (x + c1) * c2 or c2 * (x + c1), sum the operand that is an ADD and c the
 * constant: (x * c) + K with K = c1 * c, the new product evaluated again. */
int32_t distribute_mul(ILNode** slot, ILNode* sum, ILNode* c)
{
    ILNode* n = *slot;
    // Computed before the tree is changed, because without K = c1 * c the distribution has to be
    // given up as a whole.
    ILNode* k = CalculateBinary(NodeAttrCode(n), IL_MUL, IL_Op(sum, 2), c);
    if (!k)
        return EVAL_OTHER;
    ILNode* x = IL_Op(sum, 1);
    ILNode* c1 = IL_Op(sum, 2);
    ILNode* mul = IL_NewOperationLike(IL_MUL, n, x, c);
    IL_DetachNode(c1);
    IL_FreeTree(c1);
    IL_SetOperand(sum, 1, mul);
    IL_SetOperand(sum, 2, k);
    IL_CopyNodeType(sum, n);
    IL_ReplaceNode(n, sum);
    *slot = sum;
    // x may itself be a product with a constant, which the new multiplication can absorb: (z * 3 +
    // 4) * 5 first gives (z * 3) * 5 + 20 and then z * 15 + 20. The local slot is enough, because
    // a replacement is also made in the tree under sum; the code returned does not matter, since
    // the outer node is x * c + K either way.
    ILNode* product = mul;
    EvaluateMul(&product);
    FoldTreeChanged = 1;
    return EVAL_ADD_CONST;
}

// The counterpart of reassociate_add for products: the constant is brought to operand 2, and
// EVAL_MUL_CONST is returned only when it stands there. A sum with a constant is distributed when
// the other factor is a constant. Two such sums, or one beside an EVAL_OTHER factor, are left
// alone.
int32_t reassociate_mul(ILNode** slot, int32_t r1, int32_t r2)
{
    ILNode* n = *slot;
    ILNode* a = IL_Op(n, 1);
    ILNode* b = IL_Op(n, 2);
    const int32_t code = NodeAttrCode(n);
    if (r1 == EVAL_MUL_CONST && r2 == EVAL_CONST) {
        /* (x * c1) * c2 -> x * K */
        ILNode* k = CalculateBinary(code, IL_MUL, IL_Op(a, 2), b);
        if (!k)
            return EVAL_OTHER;
        ILNode* x = IL_Op(a, 1);
        IL_DetachNode(x);
        IL_DetachNode(a);
        IL_FreeTree(a);
        IL_DetachNode(b);
        IL_FreeTree(b);
        IL_SetOperand(n, 1, x);
        IL_SetOperand(n, 2, k);
        FoldTreeChanged = 1;
        return EVAL_MUL_CONST;
    }
    if (r1 == EVAL_OTHER && r2 == EVAL_CONST) {
        FoldTreeChanged = 1;
        return EVAL_MUL_CONST;
    }
    if (r1 == EVAL_CONST && r2 == EVAL_MUL_CONST) {
        /* c1 * (x * c2) -> x * K */
        ILNode* k = CalculateBinary(code, IL_MUL, a, IL_Op(b, 2));
        if (!k)
            return EVAL_OTHER;
        ILNode* x = IL_Op(b, 1);
        IL_DetachNode(x);
        IL_DetachNode(a);
        IL_FreeTree(a);
        IL_DetachNode(b);
        IL_FreeTree(b);
        IL_SetOperand(n, 1, x);
        IL_SetOperand(n, 2, k);
        FoldTreeChanged = 1;
        return EVAL_MUL_CONST;
    }
    if (r1 == EVAL_CONST && r2 == EVAL_OTHER) {
        exchange(a, b);
        FoldTreeChanged = 1;
        return EVAL_MUL_CONST;
    }
    if (r1 == EVAL_ADD_CONST && r2 == EVAL_CONST)
        return distribute_mul(slot, a, b);
    if (r1 == EVAL_CONST && r2 == EVAL_ADD_CONST)
        return distribute_mul(slot, b, a);
    // (x * 2) * (y * 3) becomes (x * y) * 6, with node a reused for x * y. A refused K leaves both
    // products as they were.
    if (r1 == EVAL_MUL_CONST && r2 == EVAL_MUL_CONST) {
        /* (x * c1) * (y * c2) -> (x * y) * K */
        ILNode* k = CalculateBinary(code, IL_MUL, IL_Op(a, 2), IL_Op(b, 2));
        if (!k)
            return EVAL_OTHER;
        ILNode* y = IL_Op(b, 1);
        ILNode* c1 = IL_Op(a, 2);
        IL_DetachNode(y);
        IL_DetachNode(c1);
        IL_FreeTree(c1);
        IL_SetOperand(a, 2, y);
        IL_CopyNodeType(a, n);
        IL_DetachNode(b);
        IL_FreeTree(b);
        IL_SetOperand(n, 2, k);
        FoldTreeChanged = 1;
        return EVAL_MUL_CONST;
    }
    // A sum with a constant is treated here as an indivisible factor y, so (p + 1) * (x * 3)
    // becomes (x * (p + 1)) * 3. The two exchanges work as in the last case of reassociate_add.
    if ((r1 == EVAL_ADD_CONST || r1 == EVAL_OTHER) && r2 == EVAL_MUL_CONST) {
        /* y * (x * c) -> (x * y) * c */
        exchange(a, b);
        exchange(IL_Op(b, 2), a);
        IL_CopyNodeType(b, n);
        FoldTreeChanged = 1;
        return EVAL_MUL_CONST;
    }
    // Only the inner constant and y trade places, after which a is x * y. No constant is computed,
    // so there is no refusal to handle.
    if (r1 == EVAL_MUL_CONST && (r2 == EVAL_ADD_CONST || r2 == EVAL_OTHER)) {
        /* (x * c) * y -> (x * y) * c */
        exchange(IL_Op(a, 2), b);
        IL_CopyNodeType(a, n);
        FoldTreeChanged = 1;
        return EVAL_MUL_CONST;
    }
    return EVAL_OTHER;
}

// Tells whether a / b leaves no remainder. The divisor 0 and the pair INT32_MIN, -1 are turned
// away before the % operator, whose behaviour is undefined for them in C++.
bool exactly_divisible(const ILNode* a, const ILNode* b)
{
    if (!IsIntTypeUpTo4Bytes(NodeAttrCode(a)) || !IsIntTypeUpTo4Bytes(NodeAttrCode(b)))
        return false;
    const int32_t va = GetIntValueOfConst(a), vb = GetIntValueOfConst(b);
    if (vb == 0 || (va == INT32_MIN && vb == -1))
        return false;
    return va % vb == 0;
}

/* The form of an operand one level below the evaluation codes.  Only an
 * ADD or MUL has the operands asked for: a leaf has no operand slots. */
int32_t form_of_node(const ILNode* n)
{
    if (!n || (IL_Kind(n) != IL_ADD && IL_Kind(n) != IL_MUL) || !IL_Op(n, 2) || IL_Kind(IL_Op(n, 2)) != IL_CONST)
        return EVAL_OTHER;
    return IL_Kind(n) == IL_ADD ? EVAL_ADD_CONST : EVAL_MUL_CONST;
}

bool is_signed_node(const ILNode* n) { return (IL_GetNodeType(n).Attribute & ATTRIB_IS_SIGNED) != 0; }

// Division follows two separate paths. Floating division is rewritten only at permutation level 2
// and where approximation is allowed at the node, since a multiplication by a reciprocal may round
// differently. Integer division is rewritten only for signed 4-byte nodes, and only when the
// constants divide without remainder.
int32_t reassociate_div(ILNode** slot, int32_t r1, int32_t r2)
{
    ILNode* n = *slot;
    ILNode* a = IL_Op(n, 1);
    ILNode* b = IL_Op(n, 2);
    const int32_t code = NodeAttrCode(n);
    if (opt_mopt_permutation_level == 2 && MoptApproxAt(n) && kind_of_type(n) != ATTR_KIND_INTEGER) {
        if ((r1 == EVAL_ADD_CONST || r1 == EVAL_OTHER || r1 == EVAL_MUL_CONST) && r2 == EVAL_CONST) {
            // Combining c1 with c regroups across the parentheses of a, so they must be absent or
            // lifted: (x * 6.0) / 3.0 becomes x * 2.0. If this is not allowed, or c1 / c is
            // refused, control goes on to the reciprocal, which keeps a whole.
            if (r1 == EVAL_MUL_CONST && (MoptDisbracketAt(n) || !parenthesized(a))) {
                if (ILNode* k = CalculateBinary(code, IL_DIV, IL_Op(a, 2), b)) {
                    ILNode* c1 = IL_Op(a, 2);
                    IL_DetachNode(c1);
                    IL_FreeTree(c1);
                    IL_SetOperand(a, 2, k);
                    IL_CopyNodeType(a, n);
                    IL_ReplaceNode(n, a);
                    *slot = a;
                    FoldTreeChanged = 1;
                    return EVAL_MUL_CONST;
                }
            }
            /* y / c -> y * (1 / c) */
            ILNode* r = CalculateReciprocal(code, b);
            if (!r)
                return EVAL_OTHER;
            ILNode* mul = IL_NewOperationLike(IL_MUL, n, a);
            IL_SetOperand(mul, 2, r);
            IL_ReplaceNode(n, mul);
            *slot = mul;
            FoldTreeChanged = 1;
            return EVAL_MUL_CONST;
        }
        return EVAL_OTHER;
    }
    if (opt_mopt_permutation_level < 1 || kind_of_type(n) != ATTR_KIND_INTEGER || code != ATTR_SIGNED_INT_4)
        return EVAL_OTHER;
    const int32_t s = size_of(n);
    if (size_of(a) != s || size_of(b) != s || !(MoptDisbracketAt(n) || !parenthesized(a)))
        return EVAL_OTHER;
    if (r1 == EVAL_MUL_CONST && r2 == EVAL_CONST) {
        /* (x * c1) / c -> x * (c1 / c) when c divides c1 */
        if (!exactly_divisible(IL_Op(a, 2), b))
            return EVAL_OTHER;
        ILNode* k = CalculateBinary(code, IL_DIV, IL_Op(a, 2), b);
        if (!k)
            return EVAL_OTHER;
        // The rewrite holds only if x * c1 does not wrap, which is not given for an unsigned
        // product: with x = 2^30, x * 12 is 0 in 32 bits and so is its quarter, but x * 3 is not.
        // k is not yet in the tree and has to be freed here.
        if (!is_signed_node(a)) {
            IL_FreeTree(k);
            return EVAL_OTHER;
        }
        ILNode* c1 = IL_Op(a, 2);
        IL_DetachNode(c1);
        IL_FreeTree(c1);
        IL_SetOperand(a, 2, k);
        IL_CopyNodeType(a, n);
        IL_ReplaceNode(n, a);
        *slot = a;
        FoldTreeChanged = 1;
        return EVAL_MUL_CONST;
    }
    if ((r1 == EVAL_ADD_CONST || r1 == EVAL_OTHER) && r2 == EVAL_CONST && IL_Kind(a) == IL_ADD) {
        /* ((z * c0) + c1) / c -> (z * K0) + K1, and ((x * c1) + (y * c2)) / c ->
         * (x * K1) + (y * K2), when c divides every constant */
        ILNode* m1 = IL_Op(a, 1);
        ILNode* second = IL_Op(a, 2);
        if (form_of_node(m1) != EVAL_MUL_CONST)
            return EVAL_OTHER;
        // The code of a tells the two shapes apart: EVAL_ADD_CONST means that the second addend is
        // a plain constant, EVAL_OTHER that it must be a product with a constant as well.
        const bool sum_of_products = r1 == EVAL_OTHER;
        if (sum_of_products ? form_of_node(second) != EVAL_MUL_CONST : IL_Kind(second) != IL_CONST)
            return EVAL_OTHER;
        ILNode* ca = IL_Op(m1, 2);
        ILNode* cb = sum_of_products ? IL_Op(second, 2) : second;
        // Both addends must divide exactly, or truncation would make the separate quotients differ
        // from the quotient of the sum. So ((z * 6) + 9) / 3 becomes (z * 2) + 3, and ((x * 4) +
        // (y * 6)) / 2 becomes (x * 2) + (y * 3).
        if (!exactly_divisible(ca, b) || !exactly_divisible(cb, b))
            return EVAL_OTHER;
        ILNode* ka = CalculateBinary(code, IL_DIV, ca, b);
        ILNode* kb = ka ? CalculateBinary(code, IL_DIV, cb, b) : nullptr;
        // Both quotients and the signedness of the sum and its products are settled before the
        // first swap, so the tree is not left half divided.
        if (!ka || !kb || !is_signed_node(a) || !is_signed_node(m1) || (sum_of_products && !is_signed_node(second))) {
            IL_FreeTree(ka);
            IL_FreeTree(kb);
            return EVAL_OTHER;
        }
        IL_SwapNodes(ca, ka);
        IL_FreeTree(ca);
        IL_SwapNodes(cb, kb);
        IL_FreeTree(cb);
        IL_CopyNodeType(m1, n);
        if (sum_of_products)
            IL_CopyNodeType(second, n);
        IL_CopyNodeType(a, n);
        IL_ReplaceNode(n, a);
        *slot = a;
        FoldTreeChanged = 1;
        // A sum of two products does not end in a constant and must not be taken for x + c by the
        // caller.
        return sum_of_products ? EVAL_OTHER : EVAL_ADD_CONST;
    }
    return EVAL_OTHER;
}

// Common path of the four basic operations: fold the operands, compute the node if both became
// constants, otherwise try to regroup. The slot may hold another node on return, even when the
// code is not EVAL_CONST.
int32_t evaluate_binary_arith(ILNode** slot, int32_t kind)
{
    if (!slot || !*slot)
        fail(__LINE__, "入力が NULLである。");
    ILNode* n = *slot;
    if (!IL_Op(n, 1))
        fail(__LINE__, "１子が NULLである。");
    if (!IL_Op(n, 2))
        fail(__LINE__, "２子が NULLである。");
    const int32_t r1 = evaluate_operand(n, 1);
    const int32_t r2 = evaluate_operand(n, 2);
    if (r1 == EVAL_CONST && r2 == EVAL_CONST) {
        ILNode* k = CalculateBinary(NodeAttrCode(n), kind, IL_Op(n, 1), IL_Op(n, 2));
        // A constant pair that cannot be computed stops here, so the regrouping routines are
        // entered with at least one operand that is not a constant.
        if (!k)
            return EVAL_OTHER;
        replace(slot, k);
        return EVAL_CONST;
    }
    if (!valid_code(r1) || !valid_code(r2))
        fail(__LINE__, "不正な種別の組み合わせである。");
    if (kind == IL_DIV)
        return reassociate_div(slot, r1, r2);
    if (!reassociation_gate(n))
        return EVAL_OTHER;
    switch (kind) {
    case IL_ADD: return reassociate_add(slot, r1, r2);
    case IL_SUB: return reassociate_sub(slot, r1, r2);
    default: return reassociate_mul(slot, r1, r2);
    }
}

// Picks a when "a condition b" holds and b otherwise, so with COND_GE or COND_LE equal values
// choose a. On false the comparison could not be made and *chosen has not been set.
bool select_by_condition(const ILNode* a, const ILNode* b, int32_t condition, const ILNode** chosen)
{
    int32_t holds = 0;
    if (!CalculateCompare(a, b, condition, &holds))
        return false;
    *chosen = holds ? a : b;
    return true;
}

void require_op(const ILNode* n, int i)
{
    if (!IL_Op(n, i))
        fail(__LINE__, i == 1 ? "１子が NULLである。" : "２子が NULLである。");
}

/* A one-operand node of a constant: the value the target computes in the
 * node's type, or the node as it is where that cannot be computed. */
int32_t evaluate_unary(ILNode** slot, ILNode* (*calculate)(int32_t, const ILNode*))
{
    ILNode* n = *slot;
    require_op(n, 1);
    if (evaluate_operand(n, 1) != EVAL_CONST)
        return EVAL_OTHER;
    ILNode* k = calculate(NodeAttrCode(n), IL_Op(n, 1));
    if (!k)
        return EVAL_OTHER;
    // The constant is computed while its operand still hangs in the tree; only then is the whole
    // node replaced.
    replace(slot, k);
    return EVAL_CONST;
}

} // namespace

int32_t EvaluateAdd(ILNode** slot) { return evaluate_binary_arith(slot, IL_ADD); }
int32_t EvaluateSub(ILNode** slot) { return evaluate_binary_arith(slot, IL_SUB); }
int32_t EvaluateMul(ILNode** slot) { return evaluate_binary_arith(slot, IL_MUL); }
int32_t EvaluateDiv(ILNode** slot) { return evaluate_binary_arith(slot, IL_DIV); }

// A remainder is folded only when both operands are constants. There is no regrouping for it, so a
// constant on one side is reported as EVAL_OTHER.
int32_t EvaluateMod(ILNode** slot)
{
    ILNode* n = *slot;
    require_op(n, 1);
    require_op(n, 2);
    const int32_t r1 = evaluate_operand(n, 1), r2 = evaluate_operand(n, 2);
    if (r1 != EVAL_CONST || r2 != EVAL_CONST)
        return EVAL_OTHER;
    ILNode* k = CalculateBinary(NodeAttrCode(n), IL_MOD, IL_Op(n, 1), IL_Op(n, 2));
    if (!k)
        return EVAL_OTHER;
    replace(slot, k);
    return EVAL_CONST;
}

int32_t EvaluateConversion(ILNode** slot) { return evaluate_unary(slot, CalculateConversion); }

int32_t EvaluateBitLogic(ILNode** slot)
{
    ILNode* n = *slot;
    const int32_t r1 = evaluate_operand(n, 1), r2 = evaluate_operand(n, 2);
    const ILNode* a = IL_Op(n, 1);
    const ILNode* b = IL_Op(n, 2);
    // Absent operands are caught here rather than before the evaluation, which accepts them. The
    // test applies to operands that are not constant too, so a non-integer one is an error even
    // where nothing could be folded.
    if (!a || !b || kind_of_type(a) != ATTR_KIND_INTEGER || kind_of_type(b) != kind_of_type(a))
        fail(__LINE__, "整数型以外のオペランドが指定された。");
    // The operation below is done in 32 bits, so wider nodes or operands are left in the tree, as
    // are results of pointer type.
    if (r1 != EVAL_CONST || r2 != EVAL_CONST || !IsIntTypeUpTo4Bytes(NodeAttrCode(n)) ||
        !IsIntTypeUpTo4Bytes(NodeAttrCode(a)) || !IsIntTypeUpTo4Bytes(NodeAttrCode(b)) || NodeAttrCode(n) == ATTR_POINTER)
        return EVAL_OTHER;
    const int32_t x = GetIntValueOfConst(a), y = GetIntValueOfConst(b);
    int32_t r;
    switch (IL_Kind(n)) {
    case IL_BIT_AND: r = x & y; break;
    case IL_BIT_OR: r = x | y; break;
    case IL_BIT_XOR: r = x ^ y; break;
    default: fail(__LINE__, "不正なノードである。");
    }
    replace(slot, MakeConstNodeOfAttr(NodeAttrCode(n), r));
    return EVAL_CONST;
}

int32_t EvaluateBitNot(ILNode** slot)
{
    ILNode* n = *slot;
    require_op(n, 1);
    const int32_t r1 = evaluate_operand(n, 1);
    const ILNode* a = IL_Op(n, 1);
    if (kind_of_type(a) != ATTR_KIND_INTEGER)
        fail(__LINE__, "整数型以外のオペランドが指定された。");
    if (r1 != EVAL_CONST || !IsIntTypeUpTo4Bytes(NodeAttrCode(n)) || !IsIntTypeUpTo4Bytes(NodeAttrCode(a)) ||
        NodeAttrCode(n) == ATTR_POINTER)
        return EVAL_OTHER;
    const int32_t v = GetIntValueOfConst(a);
    // The low bit of word 3 selects the logical form, which gives 1 for 0 and 0 for other values;
    // without it the bits are inverted. For 5 the results are 0 and -6.
    const int32_t r = (IL_Word32(n, 3) & 1) ? (v == 0 ? 1 : 0) : ~v;
    replace(slot, MakeConstNodeOfAttr(NodeAttrCode(n), r));
    return EVAL_CONST;
}

int32_t EvaluateShift(ILNode** slot)
{
    ILNode* n = *slot;
    require_op(n, 1);
    require_op(n, 2);
    const int32_t r1 = evaluate_operand(n, 1), r2 = evaluate_operand(n, 2);
    const ILNode* a = IL_Op(n, 1);
    const ILNode* b = IL_Op(n, 2);
    const int32_t kind = IL_Kind(n);
    if (kind != IL_LSHIFT && kind != IL_RSHIFT)
        fail(__LINE__, "主コードが不正。");
    const int32_t code = NodeAttrCode(n);
    // The type of the shift must be that of its left operand; the type of the count is checked
    // separately in the branches below.
    if (code != NodeAttrCode(a) || r1 != EVAL_CONST || r2 != EVAL_CONST)
        return EVAL_OTHER;
    int32_t result = 0, flag = 0;
    if (code == ATTR_SIGNED_INT_4 && NodeAttrCode(b) == ATTR_SIGNED_INT_4) {
        const int32_t v = GetInt4ValueOfConst(a), c = GetInt4ValueOfConst(b);
        // Counts outside 0 to 31 are not folded, here or in the unsigned branch: C++ does not
        // define a 32-bit shift by them.
        if (c < 0 || c > 31)
            return EVAL_OTHER;
        if (kind == IL_LSHIFT)
            Ovf_ShlInt(&flag, &result, v, c);
        else
            Ovf_ShrInt(&flag, &result, v, c);
    } else if (opt_mopt_folding_for_unsigned_shift && code == ATTR_UNSIGNED_INT_4 && IsIntegerAttrCode(NodeAttrCode(b)) &&
               AttrByteSize(NodeAttrCode(b)) <= 4) {
        // The value is shifted as unsigned, so a right shift brings in zeros and a left shift
        // drops the high bits without raising the flag. This branch is taken only under its
        // option.
        const uint32_t v = (uint32_t)GetIntValueOfConst(a);
        const int32_t c = GetIntValueOfConst(b);
        if (c < 0 || c > 31)
            return EVAL_OTHER;
        result = (int32_t)(kind == IL_LSHIFT ? v << c : v >> c);
    } else {
        return EVAL_OTHER;
    }
    if (flag)
        return EVAL_OTHER;
    // An unsigned result is widened through uint32_t to avoid sign extension: 1 << 31 is held in
    // result as -2147483648 but must be passed on as 2147483648.
    replace(slot, MakeConstNodeOfAttr(code, code == ATTR_UNSIGNED_INT_4 ? (int64_t)(uint32_t)result : result));
    return EVAL_CONST;
}

int32_t EvaluatePow(ILNode** slot)
{
    ILNode* n = *slot;
    require_op(n, 1);
    require_op(n, 2);
    const int32_t r1 = evaluate_operand(n, 1), r2 = evaluate_operand(n, 2);
    const ILNode* a = IL_Op(n, 1);
    const ILNode* b = IL_Op(n, 2);
    const int32_t t = NodeAttrCode(n);
    // Base and node must have the same type, and the branches below require the exponent to match
    // it too, so a 4-byte base with an 8-byte exponent stays in the tree.
    if (t != NodeAttrCode(a) || r1 != EVAL_CONST || r2 != EVAL_CONST)
        return EVAL_OTHER;
    /* integer powers only: the floating powers of the host's library are not
     * the target's, so they stay for the target to compute */
    const int32_t e = NodeAttrCode(b);
    int32_t flag = 0;
    if (t == ATTR_SIGNED_INT_4 && e == ATTR_SIGNED_INT_4) {
        const int32_t base = GetInt4ValueOfConst(a), ex = GetInt4ValueOfConst(b);
        int32_t r = 0;
        // Cubes have their own helper. Both helpers report through flag, and a flagged power is
        // left unfolded.
        if (ex == 3)
            Ovf_CubeInt(&flag, &r, base);
        else
            Ovf_PowInt(base, ex, &flag, nullptr, &r);
        if (flag)
            return EVAL_OTHER;
        replace(slot, MakeConstNodeOfAttr(t, r));
        return EVAL_CONST;
    }
    if (t == ATTR_SIGNED_INT_8 && e == ATTR_SIGNED_INT_8) {
        int64_t r = 0;
        Ovf_PowInt64(GetInt8ValueOfConst(a), GetInt8ValueOfConst(b), &flag, nullptr, &r);
        if (flag)
            return EVAL_OTHER;
        replace(slot, MakeConstNodeOfCsym(MakeCsymOfValue(t, (uint64_t)r), t));
        return EVAL_CONST;
    }
    return EVAL_OTHER;
}

int32_t EvaluateMinus(ILNode** slot) { return evaluate_unary(slot, CalculateNegate); }

int32_t EvaluateAbs(ILNode** slot)
{
    ILNode* n = *slot;
    require_op(n, 1);
    if (evaluate_operand(n, 1) != EVAL_CONST)
        return EVAL_OTHER;
    ILNode* a = IL_Op(n, 1);
    const Csym* k = IL_WordPtr<Csym>(a, IL_WORD_SYMBOL);
    const int32_t kind = Csym_Type(k);
    if (kind != ATTR_KIND_INTEGER && kind != ATTR_KIND_FLOAT) {
        if (kind == ATTR_KIND_COMPLEX)
            return EVAL_OTHER; /* the modulus needs a square root the host would round */
        fail(__LINE__, "定数の型が不正。");
    }
    // The sign test follows the code of the dictionary constant, while the later type check and
    // the negation use the codes of the nodes. Integers other than the two signed types listed are
    // not folded.
    const int32_t code = Csym_AttrCode(k);
    bool negative;
    if (code == ATTR_SIGNED_INT_4 || code == ATTR_SIGNED_INT_8)
        negative = GetInt8ValueOfConst(a) < 0;
    else if (code == ATTR_FLOAT_4)
        negative = (Csym_Low(k) & 0x80000000u) && (Csym_Low(k) & 0x7FFFFFFFu) && (Csym_Low(k) & 0x7FFFFFFFu) <= 0x7F800000u;
    else if (code == ATTR_FLOAT_8 || code == ATTR_FLOAT_16) {
        const uint32_t hi = Csym_High(k), lo = Csym_Low(k);
        const uint32_t mag = hi & 0x7FFFFFFFu;
        // The high word decides unless it equals the exponent pattern of infinity, where a nonzero
        // low word makes the value a NaN. Infinity itself is not a NaN, so a negative one is
        // negated. ATTR_FLOAT_16 is tested on the same two words.
        const bool nan = mag > 0x7FF00000u || (mag == 0x7FF00000u && lo);
        negative = (hi & 0x80000000u) && (mag || lo) && !nan;
    } else
        return EVAL_OTHER;
    if (NodeAttrCode(n) != NodeAttrCode(a))
        return EVAL_OTHER;
    if (negative) {
        ILNode* r = CalculateNegate(NodeAttrCode(n), a);
        if (!r)
            return EVAL_OTHER;
        replace(slot, r);
    } else {
        // The operand becomes the result, so it is taken out of the node before it replaces that
        // node.
        IL_DetachNode(a);
        replace(slot, a);
    }
    return EVAL_CONST;
}

int32_t EvaluateSqrt(ILNode** slot)
{
    ILNode* n = *slot;
    require_op(n, 1);
    // The code is ignored on purpose, since the call is made for its effect on the operand: the
    // root of 2.0 * 8.0 can become the root of 16.0.
    evaluate_operand(n, 1);
    /* the square root is left to the target: the host's rounding is not its */
    return EVAL_OTHER;
}

int32_t EvaluateComp(ILNode** slot)
{
    ILNode* n = *slot;
    require_op(n, 1);
    require_op(n, 2);
    const int32_t r1 = evaluate_operand(n, 1), r2 = evaluate_operand(n, 2);
    if (r1 != EVAL_CONST || r2 != EVAL_CONST)
        return EVAL_OTHER;
    // A comparison directly under an IF or WHERE remains a COMP node even with two constant
    // operands, so those statements keep a comparison as their condition.
    const ILNode* p = IL_ParentThroughLinks(n);
    if (p && (IL_Kind(p) == IL_IF || IL_Kind(p) == IL_WHERE))
        return EVAL_OTHER;
    int32_t holds = 0;
    // The condition is the low 4 bits of word 3, read as a signed number: 5 stays 5 (COND_LE),
    // while 15 becomes -1.
    const int32_t condition = (int32_t)((int32_t)(IL_Word32(n, 3) << 28) >> 28);
    if (!CalculateCompare(IL_Op(n, 1), IL_Op(n, 2), condition, &holds))
        return EVAL_OTHER;
    replace(slot, MakeConstNodeOfAttr(ATTR_SIGNED_INT_4, holds));
    return EVAL_CONST;
}

// Folds two constants to the chosen one and merges nested nodes of the same kind. A constant is
// moved to operand 2, the place where the merge looks for it when this node is later the inner
// one. A node that remains returns EVAL_OTHER, since there is no code for a maximum or minimum
// with a constant.
int32_t EvaluateMaxMin(ILNode** slot)
{
    ILNode* n = *slot;
    require_op(n, 1);
    require_op(n, 2);
    const int32_t r1 = evaluate_operand(n, 1), r2 = evaluate_operand(n, 2);
    ILNode* a = IL_Op(n, 1);
    ILNode* b = IL_Op(n, 2);
    const int32_t code = NodeAttrCode(n);
    if (NodeAttrCode(a) != code || NodeAttrCode(b) != code)
        return EVAL_OTHER;
    int32_t condition;
    if (IL_Kind(n) == IL_MAX)
        condition = COND_GE;
    else if (IL_Kind(n) == IL_MIN)
        condition = COND_LE;
    else
        fail(__LINE__, "");
    FoldTreeChanged = 1;
    if (r1 == EVAL_CONST && r2 == EVAL_CONST) {
        const ILNode* chosen = nullptr;
        if (!select_by_condition(a, b, condition, &chosen))
            return EVAL_OTHER;
        ILNode* c = const_cast<ILNode*>(chosen);
        // The chosen operand itself becomes the result, so it must leave the node before taking
        // its place.
        IL_DetachNode(c);
        replace(slot, c);
        return EVAL_CONST;
    }
    if (r1 == EVAL_CONST) {
        exchange(a, b);
        // The exchange changed the operand slots, so both pointers are read again; from here on b
        // is the constant.
        a = IL_Op(n, 1);
        b = IL_Op(n, 2);
    } else if (r2 != EVAL_CONST) {
        return EVAL_OTHER;
    }
    /* M(M(z, c1), c2) -> M(z, chosen) */
    if (IL_Kind(a) == IL_Kind(n) && IL_Op(a, 2) && IL_Kind(IL_Op(a, 2)) == IL_CONST && IL_Op(a, 1)) {
        ILNode* c1 = IL_Op(a, 2);
        const ILNode* chosen = nullptr;
        if (select_by_condition(b, c1, condition, &chosen)) {
            // When the inner constant wins it is moved out before a is freed: MAX(MAX(z, 9), 7)
            // keeps 9 and frees 7. In MAX(MAX(z, 3), 7) the outer 7 stays in place and 3 is
            // released with a.
            if (chosen == c1) {
                IL_DetachNode(c1);
                IL_DetachNode(b);
                IL_FreeTree(b);
                IL_SetOperand(n, 2, c1);
            }
            ILNode* z = IL_Op(a, 1);
            // z survives the inner node and has to be detached before that node is freed.
            IL_DetachNode(z);
            IL_DetachNode(a);
            IL_FreeTree(a);
            IL_SetOperand(n, 1, z);
        }
    }
    return EVAL_OTHER;
}

namespace {

// Only the expression below the element is folded. The element stays linked in its list, so the
// loops may step on from it afterwards.
void evaluate_list_element(ILNode* e)
{
    if (ILNode* op = IL_Op(e, 1))
        ConstantFoldingOfExpression(&op);
}

// Parameter lists may be nested; an inner list is walked by recursion, so expressions at deeper
// levels are folded as well.
void evaluate_param_list(ILNode* list)
{
    for (ILNode* e = IL_ListFirst(list); e; e = IL_NextElement(e)) {
        if (IL_Kind(e) == IL_PARAM)
            evaluate_list_element(e);
        else if (IL_Kind(e) == IL_PARAM_LIST)
            evaluate_param_list(e);
        else
            LogicalError("MOPT/evaluate_LIB_CALL", __LINE__, 1, "<PARAM_LIST> 以外のノードである。", nullptr);
    }
}

} // namespace

// The call itself is not evaluated, even if its arguments become constants; only the argument
// expressions are folded in place. A call without an argument list has nothing to fold, whereas a
// missing second operand is reported as an error.
int32_t EvaluateLibCall(ILNode** slot)
{
    ILNode* n = *slot;
    if (!IL_Op(n, 2))
        LogicalError("MOPT/evaluate_LIB_CALL", __LINE__, 1, "LIB_CALLノードの第２子が NULLである。", nullptr);
    ILNode* list = IL_Op(n, 1);
    if (!list)
        return EVAL_OTHER;
    if (IL_Kind(list) == IL_ARG_LIST) {
        for (ILNode* e = IL_ListFirst(list); e; e = IL_NextElement(e))
            evaluate_list_element(e);
    } else if (IL_Kind(list) == IL_PARAM_LIST) {
        evaluate_param_list(list);
    } else {
        LogicalError("MOPT/evaluate_LIB_CALL", __LINE__, 1, "<ARG_LIST>以外のノードである。", nullptr);
    }
    return EVAL_OTHER;
}
