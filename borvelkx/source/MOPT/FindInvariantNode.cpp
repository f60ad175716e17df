/*
 * Invariance rules of the node kinds that need more than the generic rule:
 * the arithmetic of sums, differences, products and quotients, which is
 * regrouped so that invariant operands come together under one node that can
 * leave the loop as a whole, and the kinds that touch memory, calls and
 * comparisons, whose invariance depends on what the loop writes.
 *
 * The regrouping works with two normal forms: code INV_ADD_INVARIANT says the
 * node is an ADD whose second operand is invariant and whose first is not,
 * INV_MUL_INVARIANT the same for a MUL.  A rule returning one of them leaves
 * the node in exactly that shape, so that its parent can rely on it.  The
 * codes of the two operands combine into a pair code, 16 * first + second.
 */
#include <initializer_list>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/code_motion.h"
#include "MOPT/mopt_utility.h"
#include "Option/kx_option.h"

namespace {

// Decides whether an expression keeps one value through a loop and, when m is set, moves its
// invariant parts out. Each rule first gets codes for its operands from FindInvariantNode, then
// derives the code of its own node. The arithmetic rules regroup the tree whether or not m is set,
// and a rewrite can free the node it was given, so the new root goes back through slot and
// operands must be read again from their parent. A normal form is returned with its invariant
// operand still in place, which lets the parent combine it further before moving it.
[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/findInvariant_node", line, 1, text, nullptr); }

bool is_leaf(const ILNode* n) { return IL_Shape(n) == IL_SHAPE_LEAF; }

// A null or untyped node counts as no pointer. The kind table is consulted before the type is
// read.
bool pointer_node(const ILNode* n)
{
    return n && IL_KindTable[IL_Kind(n)].typed && (IL_GetNodeType(n).TypeCode & TYPECODE_IS_POINTER);
}

bool integer_node(const ILNode* n)
{
    return n && IL_KindTable[IL_Kind(n)].typed && Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_INTEGER;
}

// Gives 0 for a null, untyped or LIL node. In may_rewrite such an operand then differs from a
// sized integer parent and blocks the regrouping.
int32_t size_of(const ILNode* n)
{
    return n && IL_KindTable[IL_Kind(n)].typed && !IL_IsLilKind(IL_Kind(n)) ? Attr_ByteSize(IL_GetNodeType(n)) : 0;
}

void take_type(ILNode* node, const ILNode* from)
{
    const TypePair t = IL_GetNodeType(from);
    IL_SetNodeType(node, t.Attribute, t.TypeCode);
}

/* A new two-operand node over two bare operands, typed as `from`. */
ILNode* make_binary(int32_t kind, ILNode* a, ILNode* b, const ILNode* from)
{
    // Both operands must already be detached from their old parents, because their parent links
    // are overwritten here without the old parent being told.
    ILNode* n = IL_NewNode(kind);
    IL_SetOp(n, 1, a);
    IL_SetParent(a, n);
    IL_SetOp(n, 2, b);
    IL_SetParent(b, n);
    take_type(n, from);
    return n;
}

/* Puts a bare tree in the place of n (in its parent and in the slot) and frees
 * n itself; n's operands were taken away before. */
void replace_node(ILNode** slot, ILNode* n, ILNode* by)
{
    // A node without a parent is the root of its tree, so the slot is then the one link to update.
    if (IL_ParentThroughLinks(n))
        IL_SwapNodes(n, by);
    // The operand links are cleared before the node is freed, so that none of them still leads
    // into a tree that lives on.
    IL_SetOp(n, 1, nullptr);
    IL_SetOp(n, 2, nullptr);
    IL_FreeNode(n);
    *slot = by;
}

void move(ILNode* node, int32_t code, Loop* loop, bool m)
{
    // No pointer comes back from the move, so callers that still need the operand afterwards read
    // it again from its parent.
    if (m)
        MoveByInvarianceCode(node, code, loop);
}

/* The operands of a two-operand node, analysed; false when one is missing. */
void analyse_operands(ILNode* n, Loop* loop, bool m, int32_t* ca, int32_t* cb)
{
    if (!IL_Op(n, 1))
        fail(__LINE__, "１子が NULLである。");
    if (!IL_Op(n, 2))
        fail(__LINE__, "２子が NULLである。");
    // The slot passed down is a local variable. When the operand is replaced, the tree below n is
    // updated by replace_node, but the caller's earlier copies are stale; hence the rules fetch
    // their operands after this call.
    ILNode* a = IL_Op(n, 1);
    *ca = FindInvariantNode(&a, loop, m);
    ILNode* b = IL_Op(n, 2);
    *cb = FindInvariantNode(&b, loop, m);
}

/* Whether the node's operands may be regrouped at all.  Pointer arithmetic is
 * never regrouped: code generation takes a pointer sum's first operand as the
 * base of the address. */
bool may_rewrite(const ILNode* n)
{
    const ILNode* a = IL_Op(n, 1);
    const ILNode* b = IL_Op(n, 2);
    if (!MayReassociate(n))
        return false;
    if (pointer_node(n) || pointer_node(a) || pointer_node(b))
        return false;
    // The rewrites lift operands out of a nested sum, difference or product, so a pointer one
    // level down would lose its place as a base just like a direct one.
    for (const ILNode* x : {a, b})
        if ((IL_Kind(x) == IL_ADD || IL_Kind(x) == IL_SUB || IL_Kind(x) == IL_MUL) &&
            (pointer_node(IL_Op(x, 1)) || pointer_node(IL_Op(x, 2))))
            return false;
    // Regrouping across widths would change where a value wraps. With x = 32767 and i = 1, a
    // two-byte x + i gives -32768, but the same sum formed in four bytes gives 32768.
    if (integer_node(n) && (size_of(n) != size_of(a) || size_of(n) != size_of(b)))
        return false;
    return true;
}

/* makeNegation gives a node: the type has a negation. */
bool negatable(const ILNode* x)
{
    // The list of codes has to match the one in makeNegation. The SUB rule asks here before it
    // changes anything and then uses the negation without a null test.
    const int32_t code = DecideResultType(x, x);
    return code != 2 && code != 4 && code != 6 && code != 7 && code != 18;
}

/* Exchanges the two operands of one node. */
void swap_operands(ILNode* n) { IL_SwapNodes(IL_Op(n, 1), IL_Op(n, 2)); }

// For a normal form nothing is moved here, since the parent may still merge the invariant operand
// with its own: (x + i) + j becomes x + (j + i), and one value leaves the loop instead of two.
void finish(ILNode** slot, Loop* loop, bool m, int32_t result)
{
    Register_RefPoints_Of_Tree(*slot);
    // A variant node offers its parent nothing to combine, so its operands leave now. They are
    // analysed again because a rewrite may have built new ones, such as a - j in the SUB rule; m
    // is false in these calls so that the move happens once, at the operand's root.
    if (m && result == INV_VARIANT && *slot && IL_Shape(*slot) >= IL_SHAPE_BINARY) {
        ILNode* n = *slot;
        ILNode* a = IL_Op(n, 1);
        const int32_t ca = FindInvariantNode(&a, loop, false);
        MoveByInvarianceCode(IL_Op(n, 1), ca, loop);
        ILNode* b = IL_Op(n, 2);
        const int32_t cb = FindInvariantNode(&b, loop, false);
        MoveByInvarianceCode(IL_Op(n, 2), cb, loop);
    }
}

/* The codes of the operands when no rewrite is allowed: moved one by one. */
int32_t keep(ILNode* n, int32_t ca, int32_t cb, Loop* loop, bool m)
{
    // The node itself stays in the loop even if both operands are invariant, which happens when
    // the DIV rule refuses to move a division.
    if (m) {
        MoveByInvarianceCode(IL_Op(n, 1), ca, loop);
        MoveByInvarianceCode(IL_Op(n, 2), cb, loop);
    }
    return INV_VARIANT;
}

} // namespace

int32_t findInvariant_ADD(ILNode** slot, Loop* loop, bool m)
{
    ILNode* n = *slot;
    int32_t ca, cb;
    analyse_operands(n, loop, m, &ca, &cb);
    // As the cases below show, the digit 1 stands for invariant, 2 for the ADD form, 4 for the MUL
    // form and 8 for variant. An invariant first operand and a second of the form y + j thus give
    // 1 * 16 + 2 = 0x12.
    const int32_t pair = ca * 16 + cb;
    if (pair == 0x11)
        return INV_INVARIANT;
    if (!may_rewrite(n))
        return keep(n, ca, cb, loop, m);
    int32_t result;
    ILNode* a = IL_Op(n, 1);
    ILNode* b = IL_Op(n, 2);
    switch (pair) {
    case 0x12: /* a + (y + j) -> y + (a + j) */
        // Exchanging a with y gives y + (a + j) without a new node. The inner ADD now holds a
        // different sum and takes the type of n.
        IL_SwapNodes(a, IL_Op(b, 1));
        take_type(IL_Op(n, 2), n);
        result = INV_ADD_INVARIANT;
        break;
    case 0x14:
    case 0x18: /* a + b -> b + a */
        // The variant operand gives up its own invariant part first, because it becomes the first
        // operand, which the parent will not treat as movable. swap_operands reads both operands
        // afresh after the move.
        move(b, cb, loop, m);
        swap_operands(n);
        result = INV_ADD_INVARIANT;
        break;
    case 0x21: /* (x + i) + b -> x + (b + i) */
        // The first exchange gives (b + i) + x, the second puts the invariant sum behind x.
        IL_SwapNodes(IL_Op(a, 1), b);
        swap_operands(n);
        take_type(IL_Op(n, 2), n);
        result = INV_ADD_INVARIANT;
        break;
    case 0x22: /* (x + i) + (y + j) -> (x + y) + (i + j) */
        IL_SwapNodes(IL_Op(a, 2), IL_Op(b, 1));
        take_type(IL_Op(n, 1), n);
        take_type(IL_Op(n, 2), n);
        result = INV_ADD_INVARIANT;
        break;
    case 0x24:
    case 0x28: /* (x + i) + b -> (x + b) + i */
        move(b, cb, loop, m);
        // Uses the second operand as it is now in n and not b, which the move may have replaced.
        IL_SwapNodes(IL_Op(a, 2), IL_Op(n, 2));
        take_type(IL_Op(n, 1), n);
        result = INV_ADD_INVARIANT;
        break;
    case 0x41:
    case 0x81: /* a + b, b invariant */
        move(a, ca, loop, m);
        result = INV_ADD_INVARIANT;
        break;
    case 0x42:
    case 0x82: /* a + (y + j) -> (y + a) + j */
        move(a, ca, loop, m);
        // Exchanging a with j gives j + (y + a); swapping the operands then yields (y + a) + j.
        IL_SwapNodes(IL_Op(n, 1), IL_Op(b, 2));
        swap_operands(n);
        take_type(IL_Op(n, 1), n);
        result = INV_ADD_INVARIANT;
        break;
    case 0x44:
    case 0x48:
    case 0x84:
    case 0x88: result = INV_VARIANT; break;
    default: fail(__LINE__, "不正な種別の組み合わせである。(ADD)");
    }
    finish(slot, loop, m, result);
    return result;
}

int32_t findInvariant_SUB(ILNode** slot, Loop* loop, bool m)
{
    ILNode* n = *slot;
    int32_t ca, cb;
    analyse_operands(n, loop, m, &ca, &cb);
    const int32_t pair = ca * 16 + cb;
    if (pair == 0x11)
        return INV_INVARIANT;
    if (!may_rewrite(n))
        return keep(n, ca, cb, loop, m);
    int32_t result = INV_VARIANT;
    ILNode* a = IL_Op(n, 1);
    ILNode* b = IL_Op(n, 2);
    switch (pair) {
    case 0x12: { /* a - (y + j) -> (a - j) - y */
        // With a = 10, y = 3 and j = 2, both 10 - (3 + 2) and (10 - 2) - 3 give 5.
        ILNode* y = IL_DetachNode(IL_Op(b, 1));
        ILNode* j = IL_DetachNode(IL_Op(b, 2));
        IL_DetachNode(a);
        IL_DetachNode(b);
        IL_FreeNode(b);
        ILNode* first = make_binary(IL_SUB, a, j, n);
        IL_SetOp(n, 1, first);
        IL_SetParent(first, n);
        IL_SetOp(n, 2, y);
        IL_SetParent(y, n);
        // The invariant part is now the first operand of a SUB, which fits neither normal form.
        // The code is therefore variant, and finish finds a - j invariant and moves it.
        result = INV_VARIANT;
        break;
    }
    case 0x14:
    case 0x18:
    case 0x44:
    case 0x48:
    case 0x84:
    case 0x88: result = INV_VARIANT; break;
    case 0x21:   /* (x + i) - b -> x + (i - b) */
    case 0x22:   /* (x + i) - (y + j) -> (x - y) + (i - j) */
    case 0x24:
    case 0x28: { /* (x + i) - b -> (x - b) + i */
        // b is detached and built into the new tree below, so a pointer from before the move would
        // not do.
        if (pair == 0x24 || pair == 0x28) {
            move(b, cb, loop, m);
            b = IL_Op(n, 2);
        }
        // The parts are taken out of a, b and n before the new tree is built; the emptied nodes
        // are freed afterwards, and replace_node puts the ADD where the SUB stood. From then on n
        // is gone and *slot is the valid root.
        ILNode* x = IL_DetachNode(IL_Op(a, 1));
        ILNode* i = IL_DetachNode(IL_Op(a, 2));
        IL_DetachNode(b);
        ILNode* sum;
        if (pair == 0x21) {
            sum = make_binary(IL_ADD, x, make_binary(IL_SUB, i, b, n), n);
        } else if (pair == 0x22) {
            ILNode* y = IL_DetachNode(IL_Op(b, 1));
            ILNode* j = IL_DetachNode(IL_Op(b, 2));
            IL_FreeNode(b);
            sum = make_binary(IL_ADD, make_binary(IL_SUB, x, y, n), make_binary(IL_SUB, i, j, n), n);
        } else {
            sum = make_binary(IL_ADD, make_binary(IL_SUB, x, b, n), i, n);
        }
        IL_DetachNode(a);
        IL_FreeNode(a);
        replace_node(slot, n, sum);
        result = INV_ADD_INVARIANT;
        break;
    }
    case 0x41:
    case 0x81: { /* a - b -> a + (-b) */
        // Tested before the first change: if the type has no negation, the difference is left
        // whole and finish moves its operands one by one.
        if (!negatable(b)) {
            result = INV_VARIANT;
            break;
        }
        move(a, ca, loop, m);
        // The difference has to become an ADD to reach a normal form, so x - i turns into x +
        // (-i). makeNegation detaches its operand itself.
        a = IL_DetachNode(IL_Op(n, 1));
        ILNode* negated = makeNegation(IL_Op(n, 2));
        replace_node(slot, n, make_binary(IL_ADD, a, negated, n));
        result = INV_ADD_INVARIANT;
        break;
    }
    case 0x42:
    case 0x82: { /* a - (y + j) -> (a - y) + (-j) */
        if (!negatable(IL_Op(b, 2))) {
            result = INV_VARIANT;
            break;
        }
        move(a, ca, loop, m);
        a = IL_DetachNode(IL_Op(n, 1));
        ILNode* y = IL_DetachNode(IL_Op(b, 1));
        // With a = 10, y = 3 and j = 2, the result is (10 - 3) + (-2) = 5, the same as 10 - (3 +
        // 2).
        ILNode* negated = makeNegation(IL_Op(b, 2));
        IL_DetachNode(b);
        IL_FreeNode(b);
        replace_node(slot, n, make_binary(IL_ADD, make_binary(IL_SUB, a, y, n), negated, n));
        result = INV_ADD_INVARIANT;
        break;
    }
    default: fail(__LINE__, "不正な種別の組み合わせである。(SUB)");
    }
    finish(slot, loop, m, result);
    return result;
}

int32_t findInvariant_MUL(ILNode** slot, Loop* loop, bool m)
{
    ILNode* n = *slot;
    int32_t ca, cb;
    analyse_operands(n, loop, m, &ca, &cb);
    const int32_t pair = ca * 16 + cb;
    if (opt_mopt_stop_commonning_for_dmul && IsDmulCandidate(n)) {
        /* the widening multiply keeps its two conversions */
        if (!m)
            return INV_VARIANT;
        // What leaves the loop is the operand below the invariant conversion, not the conversion,
        // so the multiply still sees a conversion on both sides.
        if (pair == 0x18)
            MoveByInvarianceCode(IL_Op(IL_Op(n, 1), 1), INV_INVARIANT, loop);
        else if (pair == 0x81)
            MoveByInvarianceCode(IL_Op(IL_Op(n, 2), 1), INV_INVARIANT, loop);
        else if (pair != 0x88 && pair != 0x11)
            fail(__LINE__, "CONV同士では来るはずのない種別の組み合わせである。");
        return pair == 0x11 ? INV_INVARIANT : INV_VARIANT;
    }
    if (pair == 0x11)
        return INV_INVARIANT;
    if (!may_rewrite(n))
        return keep(n, ca, cb, loop, m);
    int32_t result;
    ILNode* a = IL_Op(n, 1);
    ILNode* b = IL_Op(n, 2);
    switch (pair) {
    case 0x12:
    case 0x21: {
        ILNode* factor = pair == 0x12 ? a : b;
        ILNode* sum = pair == 0x12 ? b : a;
        // Distribution needs the factor twice, so it is done for a leaf, where the copy costs one
        // node. A larger factor stays single and the product becomes (x + i) * b with b as the
        // invariant second operand.
        if (!is_leaf(factor) || IL_Kind(sum) != IL_ADD) {
            /* the sum's invariant part leaves first; the product keeps its form */
            move(sum, pair == 0x12 ? cb : ca, loop, m);
            if (pair == 0x12)
                swap_operands(n);
            result = INV_MUL_INVARIANT;
            break;
        }
        /* distributed: (x + i) * b -> (x * b') + (i * b) */
        ILNode* x = IL_DetachNode(IL_Op(sum, 1));
        ILNode* i = IL_DetachNode(IL_Op(sum, 2));
        IL_DetachNode(factor);
        IL_DetachNode(sum);
        IL_FreeNode(sum);
        // Each product needs a factor of its own, since a node has one parent. For x = 5, i = 3
        // and b = 4, (5 + 3) * 4 becomes 5 * 4 + 3 * 4 = 32, and 3 * 4 can leave the loop.
        ILNode* copy = IL_CopyTreeAlt(factor);
        ILNode* add = make_binary(IL_ADD, make_binary(IL_MUL, x, copy, n), make_binary(IL_MUL, i, factor, n), n);
        replace_node(slot, n, add);
        result = INV_ADD_INVARIANT;
        // The copied factor brings new references, which are registered before the tree is
        // analysed again just below.
        Register_RefPoints_Of_Tree(*slot);
        // The new product x * b may itself regroup: if x is y * k with k invariant, it becomes y *
        // (b * k), and b * k can leave too.
        if (opt_mopt_aggressive_code_motion_for_distribution) {
            ILNode* first = IL_Op(add, 1);
            const int32_t c = FindInvariantNode(&first, loop, m);
            move(IL_Op(add, 1), c, loop, m);
        }
        break;
    }
    case 0x14: /* a * (y * j) -> y * (a * j) */
        // Exchanging a with y gives y * (a * j), whose second operand is invariant as a whole.
        IL_SwapNodes(a, IL_Op(b, 1));
        take_type(IL_Op(n, 2), n);
        result = INV_MUL_INVARIANT;
        break;
    case 0x18: /* a * b -> b * a */
        swap_operands(n);
        result = INV_MUL_INVARIANT;
        break;
    case 0x22:
    case 0x28:
    case 0x82:
    // A sum times a variant factor is not distributed, since neither product would be invariant in
    // both operands for the part that matters; finish moves what the operands hold.
    case 0x88: result = INV_VARIANT; break;
    case 0x24:
    case 0x84: /* a * (y * j) -> (y * a) * j */
        move(a, ca, loop, m);
        IL_SwapNodes(IL_Op(n, 1), IL_Op(b, 2));
        swap_operands(n);
        take_type(IL_Op(n, 1), n);
        result = INV_MUL_INVARIANT;
        break;
    case 0x41: /* (x * i) * b -> x * (b * i) */
        // The exchange gives (b * i) * x, and the swap puts the invariant product second.
        IL_SwapNodes(IL_Op(a, 1), b);
        swap_operands(n);
        take_type(IL_Op(n, 2), n);
        result = INV_MUL_INVARIANT;
        break;
    case 0x42:
    case 0x48: /* (x * i) * b -> (x * b) * i */
        move(b, cb, loop, m);
        IL_SwapNodes(IL_Op(a, 2), IL_Op(n, 2));
        take_type(IL_Op(n, 1), n);
        result = INV_MUL_INVARIANT;
        break;
    case 0x44: /* (x * i) * (y * j) -> (x * y) * (i * j) */
        IL_SwapNodes(IL_Op(a, 2), IL_Op(b, 1));
        take_type(IL_Op(n, 1), n);
        take_type(IL_Op(n, 2), n);
        result = INV_MUL_INVARIANT;
        break;
    case 0x81: result = INV_MUL_INVARIANT; break;
    default: fail(__LINE__, "不正な種別の組み合わせである。(MUL)");
    }
    finish(slot, loop, m, result);
    return result;
}

int32_t findInvariant_DIV(ILNode** slot, Loop* loop, bool m)
{
    ILNode* n = *slot;
    if (!n)
        fail(__LINE__, "入力ノードが NULLである。");
    int32_t ca, cb;
    analyse_operands(n, loop, m, &ca, &cb);
    // A division moved out of a conditional statement runs even when the condition fails. In if
    // (d) q = k / d, it would divide by zero for d = 0, so the loop must permit the motion and,
    // under the option, the division must be unable to raise an exception.
    if (!StmtIsAlwaysExecuted) {
        bool allowed = LoopAllowsExpMove(loop) && LoopAllowsDivMove(loop);
        if (allowed && opt_mopt_no_motion_for_no_exec_exception && MayRaiseDivisionException(n))
            allowed = false;
        if (!allowed)
            return keep(n, ca, cb, loop, m);
    }
    if (ca * 16 + cb == 0x11)
        return INV_INVARIANT;
    /* the quotient is not regrouped: the reciprocal forms change rounding and
     * need the approximation setting, which the shipped sets never give */
    return keep(n, ca, cb, loop, m);
}

// The type comes from x alone, not from the node the negation will be used in. On a null result x
// is untouched and still attached; otherwise it belongs to the new node, which the caller has to
// link into a tree.
ILNode* makeNegation(ILNode* x)
{
    const int32_t code = DecideResultType(x, x);
    if (code == 2 || code == 4 || code == 6 || code == 7 || code == 18)
        return nullptr;
    if (IL_ParentThroughLinks(x))
        IL_DetachNode(x);
    ILNode* minus = IL_NewNode(IL_MINUS);
    IL_SetOp(minus, 1, x);
    IL_SetParent(x, minus);
    uint32_t attribute = 0;
    uint32_t kind = (uint32_t)Attr_FromAttrCode(&attribute, code);
    if (code == 7)
        kind |= TYPECODE_IS_POINTER;
    if (code == 16)
        kind |= TYPECODE_IS_STRUCTURE;
    IL_SetNodeType(minus, attribute, kind);
    return minus;
}

/* --- memory, calls and comparisons ------------------------------------------ */

namespace {

// The replacement root, if there is one, is not handed back. Callers reach it through IL_Op of the
// parent, which is why the rules below name the operand again when they move it.
int32_t analyse(ILNode* node, Loop* loop, bool m)
{
    ILNode* n = node;
    return FindInvariantNode(&n, loop, m);
}

bool memory_is_unchanged(const ILNode* node, Loop* loop)
{
    // Without a usable reference nothing is known about the writes that may hit this memory, so it
    // counts as changed.
    const ILNode* ref = IL_Op(node, 3);
    if (!ref || !Dflow_IsRefNode(ref) || IL_Kind(ref) == IL_MIL_PAIR)
        return false;
    // A volatile access has to take place in every iteration, even if the loop itself never writes
    // the object.
    if (IL_GetNodeType(node).TypeCode & TYPECODE_IS_VOLATILE)
        return false;
    return IsInvariantVariable(ref, loop);
}

} // namespace

// Taking an address reads no memory at x, so stores to the object in the loop do not matter here.
// Unlike the INDEX and INDIRECT rules, this one asks about the base and index or the pointer, and
// not about the contents.
int32_t findInvariant_ADDRESS(ILNode* n, Loop* loop, bool m)
{
    ILNode* x = IL_Op(n, 1);
    if (!x)
        return INV_VARIANT;
    switch (IL_Kind(x)) {
    case IL_BYTE_INDEX:
    case IL_SCALE_INDEX: {
        const int32_t cb = analyse(IL_Op(x, 1), loop, m);
        // An absent index cannot vary and counts as invariant; the same holds in the INDEX rule.
        const int32_t ci = IL_Op(x, 2) ? analyse(IL_Op(x, 2), loop, m) : INV_INVARIANT;
        if (cb == INV_INVARIANT && ci == INV_INVARIANT && IsMovableNode(x, loop))
            return INV_INVARIANT;
        move(IL_Op(x, 1), cb, loop, m);
        if (IL_Op(x, 2))
            move(IL_Op(x, 2), ci, loop, m);
        return INV_VARIANT;
    }
    case IL_CONST:
    // The variable may be assigned in the loop, but its address stays the same.
    case IL_OPT_ID: return INV_INVARIANT;
    case IL_INDIRECT: {
        const int32_t cp = analyse(IL_Op(x, 1), loop, m);
        if (cp == INV_INVARIANT && IsMovableNode(x, loop))
            return INV_INVARIANT;
        move(IL_Op(x, 1), cp, loop, m);
        return INV_VARIANT;
    }
    default: return analyse(x, loop, m);
    }
}

// The call stays in the loop whatever its operands are. The walk over the arguments serves to move
// their invariant parts, so the code of the list is not used.
int32_t findInvariant_CALL(ILNode* n, Loop* loop, bool m)
{
    if (!IL_Op(n, 2))
        fail(__LINE__, "CALLノードの第２子が NULLである。");
    ILNode* args = IL_Op(n, 1);
    if (args) {
        if (IL_Kind(args) == IL_ARG_LIST)
            findInvariant_ARG_LIST(args, loop, m);
        else if (IL_Kind(args) == IL_PARAM_LIST)
            findInvariant_PARAM_LIST(args, loop, m);
        else
            fail(__LINE__, "<ARG_LIST>以外のノードである。");
    }
    const int32_t c = analyse(IL_Op(n, 2), loop, m);
    move(IL_Op(n, 2), c, loop, m);
    return INV_VARIANT;
}

int32_t findInvariant_LIB_CALL(ILNode* n, Loop* loop, bool m)
{
    if (!IL_Op(n, 2))
        fail(__LINE__, "LIB_CALLノードの第２子が NULLである。");
    ILNode* args = IL_Op(n, 1);
    int32_t c = INV_INVARIANT;
    if (args) {
        if (IL_Kind(args) == IL_ARG_LIST)
            c = findInvariant_ARG_LIST(args, loop, m);
        else if (IL_Kind(args) == IL_PARAM_LIST)
            c = findInvariant_PARAM_LIST(args, loop, m);
        else
            fail(__LINE__, "<ARG_LIST>以外のノードである。");
    }
    // Invariant arguments are not enough: the flag bit in word 3 must also be set before the call
    // may count as invariant.
    if (c != INV_INVARIANT || !(IL_Word32(n, 3) & 1))
        return INV_VARIANT;
    // An argument can be an invariant address while the object behind it changes. The alias chain
    // is therefore searched for argument references whose object is defined in the loop, and one
    // such object keeps the call in place.
    for (ILNode* d = IL_Op(n, 3); d && Dflow_IsRefNode(d); d = RP(d)->AliasChain)
        if (RP_Is(RP(d), RF_IsDummyForArg) && RP(d)->Object && Is_Object_Defined_In_Loop(RP(d)->Object, loop))
            return INV_VARIANT;
    return INV_INVARIANT;
}

int32_t findInvariant_COMP(ILNode* n, Loop* loop, bool m)
{
    if (!IL_Op(n, 1))
        fail(__LINE__, "１子が NULLである。");
    if (!IL_Op(n, 2))
        fail(__LINE__, "２子が NULLである。");
    const int32_t ca = analyse(IL_Op(n, 1), loop, m);
    const int32_t cb = analyse(IL_Op(n, 2), loop, m);
    const ILNode* p = IL_ParentThroughLinks(n);
    // A comparison directly below an IF or WHERE stays there as the condition, even with two
    // invariant operands; the operands then leave separately.
    if (ca == INV_INVARIANT && cb == INV_INVARIANT && !(p && (IL_Kind(p) == IL_IF || IL_Kind(p) == IL_WHERE)))
        return INV_INVARIANT;
    move(IL_Op(n, 1), ca, loop, m);
    move(IL_Op(n, 2), cb, loop, m);
    return INV_VARIANT;
}

int32_t findInvariant_INDIRECT(ILNode* n, Loop* loop, bool m)
{
    if (!IL_Op(n, 1))
        fail(__LINE__, "１子が NULLである。");
    const int32_t cp = analyse(IL_Op(n, 1), loop, m);
    int32_t c = cp == INV_INVARIANT && memory_is_unchanged(n, loop) ? INV_INVARIANT : INV_VARIANT;
    // Overrides the result above, so an unmovable access stays in the loop even when address and
    // contents are unchanged.
    if (!IsMovableNode(n, loop))
        c = INV_VARIANT;
    // An invariant integer load takes its address along when it leaves. In the other cases the
    // address is moved on its own.
    if (c == INV_VARIANT || !IsArithmeticIntNode(n))
        move(IL_Op(n, 1), cp, loop, m);
    return c;
}

int32_t findInvariant_INDEX(ILNode* n, Loop* loop, bool m)
{
    if (!IL_Op(n, 1))
        fail(__LINE__, "１子が NULLである。");
    const int32_t cb = analyse(IL_Op(n, 1), loop, m);
    const int32_t ci = IL_Op(n, 2) ? analyse(IL_Op(n, 2), loop, m) : INV_INVARIANT;
    int32_t c = cb == INV_INVARIANT && ci == INV_INVARIANT && memory_is_unchanged(n, loop) ? INV_INVARIANT
                                                                                          : INV_VARIANT;
    if (!IsMovableNode(n, loop))
        c = INV_VARIANT;
    // Same rule as for INDIRECT, applied to base and index separately, since one can be invariant
    // while the other varies.
    if (c == INV_VARIANT || !IsArithmeticIntNode(n)) {
        move(IL_Op(n, 1), cb, loop, m);
        if (IL_Op(n, 2))
            move(IL_Op(n, 2), ci, loop, m);
    }
    return c;
}

int32_t findInvariant_SUBSCRIPT_INDEX(ILNode* n, Loop* loop, bool m)
{
    if (!IL_Op(n, 1))
        fail(__LINE__, "１子が NULLである。");
    if (!IL_Op(n, 2))
        fail(__LINE__, "２子が NULLである。");
    const int32_t cb = analyse(IL_Op(n, 1), loop, m);
    // The list rule has already moved the subscripts when m is set; the code returned here decides
    // about the whole access.
    const int32_t cs = findInvariant_SUBSCRIPT_LIST(IL_Op(n, 2), loop, m);
    int32_t c = INV_VARIANT;
    const ILNode* ref = IL_Op(n, 3);
    if (cb == INV_INVARIANT && cs == INV_INVARIANT && ref && Dflow_IsRefNode(ref) && RP(ref)->Object &&
        !(IL_GetNodeType(n).TypeCode & TYPECODE_IS_VOLATILE)) {
        switch (getVariableKindOfLoop(RP(ref)->Object, loop)) {
        case VAR_INVARIANT: c = INV_INVARIANT; break;
        // For an array the kind does not settle the question, because other elements may be
        // written in the loop. The mark on this particular reference does.
        case VAR_ARRAY: c = RP_Is(RP(ref), RF_IsLoopInvariant) ? INV_INVARIANT : INV_VARIANT; break;
        case VAR_VARIANT: c = INV_VARIANT; break;
        default: fail(__LINE__, "変数種別が不正である。");
        }
    }
    if (!IsMovableNode(n, loop))
        c = INV_VARIANT;
    return c;
}

int32_t findInvariant_SUBSCRIPT_LIST(ILNode* list, Loop* loop, bool m)
{
    // An empty list is invariant. An element in a normal form, such as k + 3 with k varying, makes
    // the list variant although its invariant part may leave.
    int32_t code = INV_INVARIANT;
    for (ILNode* e = IL_ListFirst(list); e;) {
        ILNode* next = IL_NextElement(e);
        int32_t c;
        if (IL_Kind(e) == IL_TRIPLET) {
            c = findInvariant_TRIPLET(e, loop, m);
        } else {
            c = analyse(e, loop, m);
            move(e, c, loop, m);
        }
        if (c != INV_INVARIANT)
            code = INV_VARIANT;
        e = next;
    }
    return code;
}

int32_t findInvariant_TRIPLET(ILNode* t, Loop* loop, bool m)
{
    for (int i = 1; i <= 3; ++i)
        if (IL_Op(t, i)) {
            const int32_t c = analyse(IL_Op(t, i), loop, m);
            move(IL_Op(t, i), c, loop, m);
        }
    return INV_INVARIANT;
}

int32_t findInvariant_ARG_LIST(ILNode* list, Loop* loop, bool m)
{
    int32_t code = INV_INVARIANT;
    for (ILNode* e = IL_ListFirst(list); e;) {
        ILNode* next = IL_NextElement(e);
        if (findInvariant_ARG(e, loop, m) != INV_INVARIANT)
            code = INV_VARIANT;
        e = next;
    }
    return code;
}

int32_t findInvariant_PARAM_LIST(ILNode* list, Loop* loop, bool m)
{
    int32_t code = INV_INVARIANT;
    for (ILNode* e = IL_ListFirst(list); e;) {
        ILNode* next = IL_NextElement(e);
        int32_t c;
        // Parameter lists can be nested; a variant element at any depth makes the outermost list
        // variant.
        if (IL_Kind(e) == IL_PARAM_LIST) {
            c = findInvariant_PARAM_LIST(e, loop, m);
        } else if (IL_Kind(e) == IL_PARAM || IL_Kind(e) == IL_ARG) {
            c = findInvariant_ARG(e, loop, m);
        } else {
            LogicalError("MOPT/findInvariant_node", __LINE__, 1, "<PARAM_LIST> 以外のノードである。", nullptr);
        }
        if (c != INV_INVARIANT)
            code = INV_VARIANT;
        e = next;
    }
    return code;
}

int32_t findInvariant_ARG(ILNode* x, Loop* loop, bool m)
{
    ILNode* value = IL_Op(x, 1);
    if (!value)
        return INV_VARIANT;
    const int32_t c = analyse(value, loop, m);
    // The analysis may have replaced the value, so it is fetched again before its kind is tested
    // or it is moved.
    value = IL_Op(x, 1);
    // With the flag bit set, a value that designates storage stays in the argument, but its code
    // is still reported, so the enclosing list can be invariant without this value having been
    // moved.
    if (m && !((IL_Word32(x, 3) & 1) && isLvalueNode(value)))
        MoveByInvarianceCode(value, c, loop);
    return c;
}

// Judges by the kind of the root and does not look below it, so a TYPE_CAST qualifies whatever it
// covers.
bool isLvalueNode(const ILNode* n)
{
    switch (IL_Kind(n)) {
    case IL_BITFIELD:
    case IL_BYTE_INDEX:
    case IL_CONST:
    case IL_ID:
    case IL_INDIRECT:
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_SCALE_INDEX:
    case IL_SUBSTR:
    case IL_TEMP:
    case IL_TYPE_CAST: return true;
    default: return false;
    }
}

int32_t getVariableKindOfLoop(Object* object, Loop* loop)
{
    // Outside a loop walk the variable list is not consulted, and variant is the answer that
    // permits no motion.
    if (!LoopWalkActive())
        return VAR_VARIANT;
    for (const LoopVariableCell* c = LoopMopt(loop)->VariableList; c; c = c->Next)
        if (c->Object_ == object)
            return c->Kind;
    // An object missing from the list is an internal error and not a variant one: every object
    // asked about during a walk has to be registered beforehand.
    fail(__LINE__, "ループ内変数リストに登録していない変数である。");
}
