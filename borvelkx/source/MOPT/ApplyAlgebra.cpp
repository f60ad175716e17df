/*
 * Algebraic simplification of the scope's expressions.
 *
 * A bottom-up walk hands every node, after its operands, to the handler of
 * its kind; a handler applies at most one rule.  A rule that fires detaches
 * the subtree that survives, puts the result into the node's place, frees the
 * node with everything still under it and registers the reference points of
 * the result again (not for a constant, and not while the tree hangs in no
 * statement).  A kept operand whose type differs from the node's is wrapped in
 * a CONV of the node's type; for floating types that is an internal error.
 */
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "MD/md_cpu.h"
#include "MOPT/algebra.h"

#include <cstring>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "BackMain/phase_timer.h"
#include "ConstFold/calculate.h"
#include "ConstFold/constant_folding.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

// While this is set, reg() does nothing, so a tree without a parent gets no reference points.
// ApplyAlgebraToTree sets it for each root it is given, and detached() sets it for the time of one
// handler call. It describes the tree in hand, so a handler called directly depends on the value
// left by the last caller.
bool TreeIsDetached;
// ApplyAlgebraToTree folds constants before its walk while this is true. ApplyAlgebra clears it
// for its own pass and afterwards sets it to true, whatever it was before.
bool FoldBeforeAlgebra = true;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/Algebra", line, 1, text, nullptr); }

int32_t kind(const ILNode* n) { return IL_Kind(n); }
int32_t attr(const ILNode* n) { return NodeAttrCode(n); }
int32_t type_kind(const ILNode* n) { return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode); }
bool int_kind(const ILNode* n) { return type_kind(n) == ATTR_KIND_INTEGER; }
bool float_kind(const ILNode* n) { return type_kind(n) == ATTR_KIND_FLOAT; }
bool is_signed(const ILNode* n) { return (IL_GetNodeType(n).Attribute & ATTRIB_IS_SIGNED) != 0; }
bool unsigned_int(const ILNode* n) { return int_kind(n) && !is_signed(n); }
int32_t size_of(const ILNode* n) { return Attr_ByteSize(IL_GetNodeType(n)); }
bool is_const(const ILNode* n) { return n && kind(n) == IL_CONST; }
bool is_var(const ILNode* n) { return n && (kind(n) == IL_OPT_ID || kind(n) == IL_OPT_TEMP); }
// Attribute codes are compared together with this test where a rule must be sure that the node is
// neither a pointer nor a structure.
bool plain(const ILNode* n) { return !(IL_GetNodeType(n).TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE)); }

bool arith(const ILNode* n) { return IsAlgebraArithType(n); }
bool arith_or_pointer(const ILNode* n) { return IsAlgebraArithType(n) || attr(n) == ATTR_POINTER; }

// The constant tests accept null, because is_const looks at the pointer first; type_kind, attr and
// size_of need a real node.
bool int_const(const ILNode* c, int32_t v) { return is_const(c) && int_kind(c) && IsIntConstEqual(c, v); }
bool signed_int_const(const ILNode* c, int32_t v) { return int_const(c, v) && is_signed(c); }
bool float_const(const ILNode* c, double v) { return is_const(c) && float_kind(c) && IsFloatConstEqual(c, v); }
bool int_const_any(const ILNode* c) { return is_const(c) && int_kind(c); }
bool float_zero_allowed() { return opt_mopt_algebra_for_float_zero != 0; }
// An integer 0 counts without any option. A floating 0.0 needs the option, since the identities
// built on it are not exact: -0.0 + 0.0 is +0.0, and infinity * 0.0 is not 0.
bool zero(const ILNode* c) { return int_const(c, 0) || (float_zero_allowed() && float_const(c, 0.0)); }

// True when the option lifts the restriction or when the tree holds no unoptimizable reference.
// The option is tested first, so the tree is not searched when it is on.
bool unopt_check(const ILNode* t) { return opt_mopt_algebra_for_unoptimizable_node || !TreeHasUnoptimizableRef(t); }
// Rules that throw an operand away ask this first, because a definition inside the operand would
// be lost with it.
bool no_side_effects(const ILNode* t) { return !Hopt_TreeHasDefOrUnoptVar(t); }

bool level_ok(const Object* o) { return opt_mopt_algebra_for_unoptimizable_node || o->AnalysisLevel != UNOPTIMIZABLE; }

/* Two leaves of one optimizer variable. */
bool same_variable(const ILNode* a, const ILNode* b)
{
    // The kinds must be equal too: an OPT_ID and an OPT_TEMP do not match, even with one Object
    // behind them. A leaf without an Object matches nothing.
    if (!is_var(a) || !b || kind(a) != kind(b))
        return false;
    const Object* oa = Get_Object_Of_Node(a);
    return oa && oa == Get_Object_Of_Node(b) && level_ok(oa);
}

/* The same Object without the option's override of the analysis level. */
bool same_object_strict(const ILNode* a, const ILNode* b)
{
    if (!is_var(a) || !b || kind(a) != kind(b))
        return false;
    const Object* oa = Get_Object_Of_Node(a);
    return oa && oa == Get_Object_Of_Node(b) && oa->AnalysisLevel != UNOPTIMIZABLE;
}

bool var_level_ok(const ILNode* v)
{
    if (!is_var(v))
        return false;
    const Object* o = Get_Object_Of_Node(v);
    return o && level_ok(o);
}

void message(const char* text, const char* tool, const char* version, const char* item, const char* id)
{
    if (opt_back_logical_message)
        LogicalMsg_FormatLine(text, tool, version, item, id, "mopt", 1);
}

void reg(ILNode* n)
{
    // Rules call this after the result stands in its final place. Null is accepted, and the
    // constant test spares callers from checking what a rule has left over.
    if (!TreeIsDetached && n && kind(n) != IL_CONST)
        Register_RefPoints_Of_Tree(n);
}

ILNode* new_of_code(int32_t k, int32_t code)
{
    // Attr_FromAttrCode returns the type code and fills the attribute word through its pointer.
    // The pointer and structure flags are added by hand, and plain() relies on them.
    ILNode* n = IL_NewNode(k);
    TypePair t{0, 0};
    t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, code);
    if (code == ATTR_POINTER)
        t.TypeCode |= TYPECODE_IS_POINTER;
    if (code == ATTR_STRUCTURE)
        t.TypeCode |= TYPECODE_IS_STRUCTURE;
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

ILNode* int_node(int32_t code, int64_t v) { return MakeConstNodeOfAttr(code, v); }

/* A node standing in the tree gives way to its own operand. */
void collapse_unary(ILNode* u)
{
    // The operand has to leave u before u is replaced, since replacing a node frees what still
    // hangs under it. Afterwards u is gone, so callers must read the operand again from the
    // parent.
    ILNode* a = IL_Op(u, 1);
    IL_DetachNode(a);
    IL_ReplaceNode(u, a);
}

/* The cast rule: x kept in n's place, as itself or as (cast)x. */
ILNode* keep_operand(ILNode* n, ILNode* x, const char* same_text, const char* same_tool, const char* same_version,
                     const char* same_item, const char* cast_text, const char* id)
{
    // With equal types x itself moves up. Otherwise a CONV of n's type goes in between: a 2-byte x
    // in a 4-byte x * 1 becomes (4-byte)x, so that the parent still sees the type it was built
    // for. Either way n is gone and the returned node stands in its place.
    if (attr(x) == attr(n)) {
        message(same_text, same_tool, same_version, same_item, id);
        IL_DetachNode(x);
        IL_ReplaceNode(n, x);
        reg(x);
        return x;
    }
    message(cast_text, "WZC", "1.00", "04.08", id);
    if (float_kind(n))
        fail(__LINE__, "浮動小数点型では，オペランドと結果の型が一致しなければならない。");
    ILNode* conv = IL_NewOperationLike(IL_CONV, n, x);
    IL_ReplaceNode(n, conv);
    reg(conv);
    return conv;
}

/* A new constant of n's type replaces n. */
ILNode* replace_by_int(ILNode* n, int64_t v) { return IL_ReplaceNode(n, int_node(attr(n), v)); }

/* A commutative node's constant goes second. */
void canonical_order(ILNode* n)
{
    // The handlers look for a constant in operand 2 only, so they call this before reading their
    // operands. Two constants are left in their order, and a missing operand is tolerated.
    ILNode* a = IL_Op(n, 1);
    ILNode* b = IL_Op(n, 2);
    if (a && b && is_const(a) && !is_const(b)) {
        IL_SwapNodes(a, b);
        reg(n);
    }
}

/* A node built by a rule, simplified by another handler as a detached tree. */
template <class Handler> ILNode* detached(Handler h, ILNode* built)
{
    // The walk does not visit nodes that a rule has just made, so a rule that builds something
    // simplifiable passes it through here. Registration is held back because the new tree has no
    // statement yet; the caller inserts the returned node, which may differ from the one built,
    // and registers it then. Restoring the old value rather than false keeps a tree that was
    // already detached unregistered.
    const bool saved = TreeIsDetached;
    TreeIsDetached = true;
    ILNode* r = h(built);
    TreeIsDetached = saved;
    return r;
}

// The comparison condition occupies the low four bits of word 3. The setter below leaves the other
// bits of that word as they are.
int32_t condition_of(const ILNode* n) { return IL_Word32(n, 3) & 0xF; }
void set_condition(ILNode* n, int32_t c) { IL_SetWord32(n, 3, (IL_Word32(n, 3) & ~0xF) | (c & 0xF)); }

/* ---- ADD, SUB, MINUS, MUL ------------------------------------------------ */

/* x op (-y): the MINUS gives way to its operand and n becomes the kind. */
ILNode* absorb_minus(ILNode* n, int32_t new_kind)
{
    // Only operand 2 is treated, so a caller with the MINUS on the left swaps the operands first.
    // The kind change makes a new node and stores it in the local n; callers have to return this
    // result, not their own pointer.
    collapse_unary(IL_Op(n, 2));
    ChangeBinaryNodeKind(&n, new_kind);
    reg(n);
    return n;
}

} // namespace

// The integer codes 1 to 6 and the two floating codes count as arithmetic. Pointers do not, and
// rules that also hold for them use arith_or_pointer.
bool IsAlgebraArithType(const ILNode* node)
{
    const int32_t c = attr(node);
    return (c >= 1 && c <= 6) || c == ATTR_FLOAT_4 || c == ATTR_FLOAT_8;
}

// Returns 0 for 1, for zero, for negative values and for anything that is no power of two, so
// callers must test for a result above 0. Example: 8 goes to 4, 2, 1 and gives 3; 12 goes to 6 and
// 3, where the odd rest gives 0.
int32_t Log2OfPowerOfTwo(int64_t value)
{
    if (value < 2)
        return 0;
    int32_t n = 0;
    while (value >= 2) {
        if (value % 2)
            return 0;
        value /= 2;
        ++n;
    }
    return n;
}

ILNode* MakeFloatConstNode(int32_t code, double value)
{
    // The value is not stored in the node: the node refers to the dictionary's entry for this type
    // code and value.
    ILNode* n = new_of_code(IL_CONST, code);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupFloatConst(code, value));
    return n;
}

// A node of the new kind is made in n's type, takes over both operands and replaces n, which may
// also be a root. Since the old node is gone, the new address is written back through slot; any
// other copy of the old pointer is dead.
void ChangeBinaryNodeKind(ILNode** slot, int32_t new_kind)
{
    ILNode* n = *slot;
    if (!n || IL_Shape(n) != IL_SHAPE_BINARY)
        fail(__LINE__, "２項演算ノードでない。");
    ILNode* k = IL_NewOperationLike(new_kind, n);
    ILNode* a = IL_Op(n, 1);
    ILNode* b = IL_Op(n, 2);
    // Both operands are taken out before the replacement, otherwise they would be freed along with
    // n. Either of them may be missing.
    if (a)
        IL_DetachNode(a);
    if (b)
        IL_DetachNode(b);
    IL_SetOperand(k, 1, a);
    IL_SetOperand(k, 2, b);
    IL_ReplaceNode(n, k);
    *slot = k;
}

ILNode* AlgebraAdd(ILNode* n)
{
    // After this a lone constant is operand 2, which A1 and A4 take for granted.
    canonical_order(n);
    ILNode* x = IL_Op(n, 1);
    ILNode* c = IL_Op(n, 2);
    if (!x || !c)
        return n;
    /* A1 */
    if (arith_or_pointer(n) && attr(x) == attr(n) && zero(c)) {
        // This needs equal types: with another type for x the ADD stays, because no CONV is built
        // here.
        IL_DetachNode(x);
        IL_ReplaceNode(n, x);
        reg(x);
        return x;
    }
    /* A2 */
    if (kind(x) == IL_MINUS && attr(x) == attr(n)) {
        // (-a) + b is first turned into b + (-a), so that absorb_minus finds the MINUS in operand
        // 2 and makes b - a.
        IL_SwapNodes(x, c);
        return absorb_minus(n, IL_SUB);
    }
    if (kind(c) == IL_MINUS && attr(c) == attr(n))
        return absorb_minus(n, IL_SUB);
    /* A3: ((-a) - c) + b -> (b - c) - a */
    if (kind(x) == IL_SUB && IL_Op(x, 1) && kind(IL_Op(x, 1)) == IL_MINUS && attr(n) == attr(x) &&
        attr(x) == attr(IL_Op(x, 1)) && (int_kind(n) || MoptApproxAt(n))) {
        // Here x is the SUB, m the MINUS in it and c the b of the rule. Example: ((-2) - 3) + 10
        // is 5, and (10 - 3) - 2 is 5 as well. For floating types the changed order may round
        // differently, hence the approximation test.
        ILNode* m = IL_Op(x, 1);
        ILNode* a = IL_Op(m, 1);
        IL_DetachNode(a);
        IL_DetachNode(c);
        // b takes the place of the MINUS inside the SUB. The MINUS is then loose and already
        // empty, so freeing it does not touch a.
        IL_SwapNodes(m, c);
        IL_FreeTree(m);
        IL_SetOperand(n, 2, a);
        IL_CopyNodeType(x, n);
        ChangeBinaryNodeKind(&n, IL_SUB);
        reg(n);
        return n;
    }
    /* A4: (~x) + 1 -> -x */
    if (opt_mopt_algebra_for_not_add_one && arith(n) && int_kind(n) && is_signed(n) && kind(x) == IL_BIT_NOT &&
        int_const(c, 1) && IL_Op(x, 1) && attr(n) == attr(x) && attr(x) == attr(IL_Op(x, 1))) {
        // In two's complement ~x is -x - 1: for x = 5, ~5 is -6 and adding 1 gives -5. The three
        // types must agree, because the identity holds within one width.
        ILNode* v = IL_Op(x, 1);
        ILNode* m = IL_NewOperationLike(IL_MINUS, n, v);
        IL_ReplaceNode(n, m);
        reg(m);
        return m;
    }
    return n;
}

ILNode* AlgebraSub(ILNode* n)
{
    ILNode* x = IL_Op(n, 1);
    ILNode* y = IL_Op(n, 2);
    if (!x || !y)
        return n;
    /* S1 */
    if (arith_or_pointer(n) && attr(x) == attr(n) && zero(y)) {
        // As in AlgebraAdd, an operand of another type leaves the node unchanged.
        IL_DetachNode(x);
        IL_ReplaceNode(n, x);
        reg(x);
        return x;
    }
    /* S2 */
    if (arith(n) && (float_zero_allowed() || !float_kind(n))) {
        // v - v is 0 for integers. For a floating v that is infinite or not a number the
        // difference is not 0.0, so that case waits for the option. Two array bases with the same
        // symbol word cancel like two uses of one variable.
        const bool bases = kind(x) == IL_ARRAY_BASE && kind(y) == IL_ARRAY_BASE &&
                           IL_Word(x, IL_WORD_SYMBOL) == IL_Word(y, IL_WORD_SYMBOL);
        if (bases || same_variable(x, y)) {
            if (int_kind(n) || bases)
                return replace_by_int(n, 0);
            return IL_ReplaceNode(n, MakeFloatConstNode(attr(n), 0.0));
        }
    }
    /* S3 */
    if (arith(n) && zero(x)) {
        // 0 - y becomes -y. For floating types zero() needs the option: with y = 0.0 the
        // subtraction gives +0.0 but the negation -0.0.
        ILNode* m = IL_NewOperationLike(IL_MINUS, n, y);
        IL_ReplaceNode(n, m);
        reg(m);
        return m;
    }
    /* S4 */
    if (kind(y) == IL_MINUS && attr(y) == attr(n))
        return absorb_minus(n, IL_ADD);
    /* S5: x - (y * z) -> x + ((-y) * z), the multiply-accumulate form */
    if (MD_CpuHasFpu() && opt_mopt_algebra_convert_to_fmac && kind(y) == IL_MUL && IL_Op(y, 1) && IL_Op(y, 2)) {
        // The sign moves onto the first factor so that the outer operation is an addition of a
        // product: x - (a * b) becomes x + ((-a) * b).
        ILNode* a = IL_Op(y, 1);
        ILNode* b = IL_Op(y, 2);
        // All five nodes must be plain 4-byte floats, so that no conversion stands between the
        // multiplication and the addition.
        auto f4 = [](const ILNode* e) { return float_kind(e) && plain(e) && attr(e) == ATTR_FLOAT_4; };
        if (f4(n) && f4(x) && f4(y) && f4(a) && f4(b)) {
            ILNode* m = new_of_code(IL_MINUS, ATTR_FLOAT_4);
            // a is taken out first; the slot it leaves in the MUL is then filled by the MINUS that
            // now holds it.
            IL_DetachNode(a);
            IL_SetOperand(m, 1, a);
            IL_SetOperand(y, 1, m);
            ChangeBinaryNodeKind(&n, IL_ADD);
            IL_SetNodeType(n, IL_GetNodeType(m).Attribute, IL_GetNodeType(m).TypeCode);
            reg(n);
            return n;
        }
    }
    return n;
}

ILNode* AlgebraMinus(ILNode* n)
{
    ILNode* x = IL_Op(n, 1);
    if (!x)
        return n;
    /* N1: -(a - b) -> b - a */
    if (kind(x) == IL_SUB && attr(x) == attr(n) && IL_Op(x, 1) && IL_Op(x, 2)) {
        // The SUB node is kept and its operands change places: -(7 - 3) is 3 - 7. It then moves up
        // into the place of the MINUS.
        IL_SwapNodes(IL_Op(x, 1), IL_Op(x, 2));
        IL_DetachNode(x);
        IL_ReplaceNode(n, x);
        reg(x);
        return x;
    }
    /* N2: -(-a) -> a */
    if (kind(x) == IL_MINUS && attr(x) == attr(n)) {
        // Both MINUS nodes and the operand must have one type. If a differs the node stays, since
        // the inner negation was then done in another type.
        ILNode* a = IL_Op(x, 1);
        if (!a || attr(a) != attr(n))
            return n;
        IL_DetachNode(a);
        IL_ReplaceNode(n, a);
        reg(a);
        return a;
    }
    /* N3: -(c * a) -> (-c) * a */
    if (arith(n) && kind(x) == IL_MUL && attr(x) == attr(n) && IL_Op(x, 1) && IL_Op(x, 2) &&
        (is_const(IL_Op(x, 1)) || is_const(IL_Op(x, 2)))) {
        // The constant is brought to the front of the product. This order remains even if the
        // folding below gives up, and it does not change the value.
        if (!is_const(IL_Op(x, 1))) {
            IL_SwapNodes(IL_Op(x, 1), IL_Op(x, 2));
            reg(IL_Op(x, 2));
        }
        ILNode* k = IL_Op(x, 1);
        ILNode* m = IL_NewOperationLike(IL_MINUS, n);
        // The negation is tried on a copy of the constant, so the product is still intact when
        // folding yields no constant. The folded node is taken from the return value, as folding
        // may replace the root.
        IL_SetOperand(m, 1, IL_CopyTree(k));
        ILNode* folded = ConstantFoldingOfTree(m);
        if (!is_const(folded)) {
            IL_FreeTree(folded);
            return n;
        }
        // The negated constant goes into the MUL and the old one comes out loose, to be freed by
        // itself. Example: -(3 * a) ends as (-3) * a.
        IL_SwapNodes(k, folded);
        IL_FreeTree(k);
        IL_DetachNode(x);
        IL_ReplaceNode(n, x);
        reg(x);
        return x;
    }
    /* N4 */
    if (arith(n) && is_const(x))
        return ConstantFoldingOfTree(n);
    return n;
}

ILNode* AlgebraMul(ILNode* n)
{
    // M1, M2 and M4 look for their constant in operand 2, so the order is settled first.
    canonical_order(n);
    ILNode* x = IL_Op(n, 1);
    ILNode* c = IL_Op(n, 2);
    if (!x || !c)
        return n;
    /* M1 */
    if (arith(n) && is_const(c) && unopt_check(n) && zero(c) && no_side_effects(x)) {
        // x is discarded here, which is why the rule asks that it holds no definition. A zero of
        // the right type is reused as the result; otherwise a new zero in n's type is made, which
        // is possible for integers only.
        if (attr(c) == attr(n)) {
            message("Algebra.MUL : X * 0 ---> 0", nullptr, nullptr, nullptr, "01");
            IL_DetachNode(c);
            return IL_ReplaceNode(n, c);
        }
        message("Algebra.MUL : X * 0 ---> 0", "WZC", "1.00", "04.08", "01");
        if (float_kind(n))
            fail(__LINE__, "浮動小数点型では，オペランドと結果の型が一致しなければならない。");
        return replace_by_int(n, 0);
    }
    /* M2 */
    if (arith(n) && (int_const(c, 1) || float_const(c, 1.0)))
        return keep_operand(n, x, "Algebra.MUL : X * 1 ---> X", nullptr, nullptr, nullptr,
                            "Algebra.MUL : X * 1 ---> (cast)X", "03");
    /* M3 */
    if (kind(x) == IL_MINUS && kind(c) == IL_MINUS && attr(x) == attr(n) && attr(c) == attr(n)) {
        // (-a) * (-b) is a * b. The node n stays and both signs vanish; x and c must not be used
        // after this.
        collapse_unary(x);
        collapse_unary(c);
        reg(n);
        return n;
    }
    /* M4: x * -1 -> -x */
    if (arith(n) && (signed_int_const(c, -1) || float_const(c, -1.0))) {
        // The new MINUS goes through its own handler at once, so (a - b) * -1 ends as b - a in a
        // single visit instead of leaving -(a - b) behind.
        ILNode* m = IL_NewOperationLike(IL_MINUS, n, x);
        ILNode* r = detached(AlgebraMinus, m);
        IL_ReplaceNode(n, r);
        reg(r);
        return r;
    }
    /* M5: sqrt(a) * sqrt(b) -> sqrt(a * b) */
    if (opt_mopt_merge_sqrt_node && kind(x) == IL_SQUARE_ROOT && kind(c) == IL_SQUARE_ROOT && float_kind(n) &&
        MayReassociate(x) && MayReassociate(c)) {
        // The left root is reused for the result and the right one is freed with n: sqrt(2) *
        // sqrt(8) becomes sqrt(2 * 8).
        ILNode* a = IL_Op(x, 1);
        ILNode* b = IL_Op(c, 1);
        IL_DetachNode(a);
        IL_DetachNode(b);
        ILNode* m = IL_NewOperationLike(IL_MUL, n);
        IL_SetOperand(m, 1, a);
        IL_SetOperand(m, 2, b);
        IL_SetOperand(x, 1, m);
        const TypePair tx = IL_GetNodeType(x);
        // The result stands where n stood, so it takes over n's parenthesis flag instead of the
        // flag of the old left root.
        const uint32_t paren = IL_GetNodeType(n).TypeCode & TYPECODE_PARENTHESIZED;
        IL_SetNodeType(x, tx.Attribute, (tx.TypeCode & ~TYPECODE_PARENTHESIZED) | paren);
        IL_DetachNode(x);
        IL_ReplaceNode(n, x);
        reg(x);
        return x;
    }
    /* M6: (1.0 / d) * y -> y / d */
    if (MoptApproxAt(n) && float_kind(n)) {
        // Both operands are checked before anything is changed: a DIV under this MUL must have the
        // MUL's type, or the tree is malformed and the compilation ends.
        for (int i = 1; i <= 2; ++i) {
            ILNode* d = IL_Op(n, i);
            if (kind(d) == IL_DIV && attr(d) != attr(n))
                fail(__LINE__, "MULとDIVの型が一致しなければならない。");
        }
        // The reciprocal may be either operand. Dividing once rounds once instead of twice, so the
        // result can differ in the last bits and the rule needs the approximation permission.
        for (int i = 1; i <= 2; ++i) {
            ILNode* d = IL_Op(n, i);
            if (kind(d) != IL_DIV || !float_const(IL_Op(d, 1), 1.0))
                continue;
            // 3 - i names the other operand: 2 for 1, and 1 for 2.
            ILNode* other = IL_Op(n, 3 - i);
            IL_DetachNode(other);
            ILNode* one = IL_Op(d, 1);
            // y takes the place of the 1.0 in the DIV, which turns 1.0 / d into y / d; the loose
            // 1.0 is freed separately.
            IL_SwapNodes(one, other);
            IL_FreeTree(one);
            // The DIV must leave n before n is replaced. It is then simplified again, because y
            // may itself be a quotient: (a / b) / d can go on to a / (b * d).
            IL_DetachNode(d);
            ILNode* r = detached(AlgebraDiv, d);
            IL_ReplaceNode(n, r);
            reg(r);
            return r;
        }
    }
    return n;
}

// No tree given to the walk may contain a POW; one that does ends the compilation as an internal
// error.
ILNode* AlgebraPow(ILNode*) { fail(__LINE__, "POWノードが生成された。"); }

/* ---- DIV, MOD ------------------------------------------------------------ */

bool NeedsConvBeforeFloat(const ILNode* operand, const ILNode* div)
{
    // Tells whether an operand must first be converted to the division's integer type before it
    // goes to floating point. That is so when this conversion can change the value: a signed
    // 1-byte -1 in an unsigned 4-byte division has to count as 4294967295, not as -1.0. A narrower
    // operand that keeps its value can be converted directly.
    if (!int_kind(operand) || !int_kind(div) || !arith(operand) || !arith(div) || attr(operand) == attr(div))
        return false;
    return size_of(operand) >= size_of(div) || (is_signed(operand) && !is_signed(div));
}

bool IsCancellableDivisor(const ILNode* divisor)
{
    // The caller must pass operand 2 of a DIV that is still in place; anything else is an internal
    // error.
    const ILNode* p = IL_ParentThroughLinks(divisor);
    if (!p || kind(p) != IL_DIV || IL_Op(p, 2) != divisor)
        fail(__LINE__, "除数でない。");
    const int32_t k = kind(divisor);
    // Just constants and optimizer variables qualify, and 8-byte integers are refused. The check
    // for unoptimizable references at the end is made directly, so the option that relaxes
    // unopt_check has no effect here.
    if (k != IL_CONST && k != IL_OPT_ID && k != IL_OPT_TEMP)
        return false;
    if (!int_kind(divisor))
        return false;
    if (plain(divisor) && (attr(divisor) == ATTR_SIGNED_INT_8 || attr(divisor) == ATTR_UNSIGNED_INT_8))
        return false;
    return !TreeHasUnoptimizableRef(divisor);
}

namespace {

/* (int)((float)x / (float)y) on processors with a floating-point unit. */
ILNode* int_div_in_float(ILNode* n)
{
    ILNode* x = IL_Op(n, 1);
    ILNode* y = IL_Op(n, 2);
    int32_t fcode = ATTR_FLOAT_8;
    // Without double precision the division is done in 4-byte floats. Their 24 significant bits
    // hold each 2-byte integer exactly but not each 4-byte one, so wider operands leave the node
    // as it is.
    if (!KX_Option_Is_FpuDouble()) {
        fcode = ATTR_FLOAT_4;
        if (size_of(x) > 2 || size_of(y) > 2)
            return n;
    }
    for (int i = 1; i <= 2; ++i) {
        ILNode* e = IL_Op(n, i);
        if (NeedsConvBeforeFloat(e, n)) {
            ILNode* conv = IL_NewOperationLike(IL_CONV, n, e);
            IL_SetOperand(n, i, conv);
        }
    }
    // The loop may have put CONV nodes above the operands, so both are read again.
    x = IL_Op(n, 1);
    y = IL_Op(n, 2);
    // This outer CONV takes its type from n and must be made while n still has its integer type; n
    // becomes a floating division further down. Converting back cuts the fraction off: 7 / 2 gives
    // 3.5 and then 3.
    ILNode* c0 = IL_NewOperationLike(IL_CONV, n);
    ILNode* c1 = new_of_code(IL_CONV, fcode);
    ILNode* c2 = new_of_code(IL_CONV, fcode);
    IL_DetachNode(x);
    IL_DetachNode(y);
    IL_SetOperand(c1, 1, x);
    IL_SetOperand(c2, 1, y);
    IL_SetOperand(n, 1, c1);
    IL_SetOperand(n, 2, c2);
    // n is reused as the floating division. c0 first takes its place in the parent and n is then
    // hung under c0; for a root there is no place to take, and the caller goes on with the
    // returned c0.
    if (IL_Parent(n))
        IL_SwapNodes(n, c0);
    const TypePair ft = IL_GetNodeType(c1);
    IL_SetNodeType(n, ft.Attribute, ft.TypeCode);
    IL_SetOperand(c0, 1, n);
    reg(c0);
    return c0;
}

/* (y * x) / y -> (cast)x when the product cannot overflow. */
ILNode* cancel_any_type(ILNode* n)
{
    ILNode* m = IL_Op(n, 1);
    ILNode* y = IL_Op(n, 2);
    if (kind(m) != IL_MUL || !IL_Op(m, 1) || !IL_Op(m, 2) || attr(n) != attr(m))
        return n;
    // Only 4-byte products are considered. An unsigned one must be known not to overflow, since it
    // wraps: with x = y = 65536 the product is 0 and 0 / y is 0, not x.
    const bool signed_mul = plain(m) && attr(m) == ATTR_SIGNED_INT_4;
    if (!signed_mul && !(attr(m) == ATTR_UNSIGNED_INT_4 && IsOverflowFreeBinary(m)))
        return n;
    ILNode* kept = nullptr;
    // A signed product that might overflow is cancelled only while FoldOverflowingConstants is
    // set; ApplyAlgebra sets that from an option for its pass.
    const bool may_fold = FoldOverflowingConstants || IsOverflowFreeBinary(m);
    // The divisor is compared with the first factor and then with the second; the factor that is
    // left over is kept. A leftover factor containing a definition stops the match on that side.
    if (!Hopt_TreeHasDefNode(IL_Op(m, 2)) && IsCancellableDivisor(y) && Hopt_IsSameExp(IL_Op(m, 1), y) && may_fold)
        kept = IL_Op(m, 2);
    else if (!Hopt_TreeHasDefNode(IL_Op(m, 1)) && IsCancellableDivisor(y) && Hopt_IsSameExp(IL_Op(m, 2), y) && may_fold)
        kept = IL_Op(m, 1);
    if (!kept)
        return n;
    IL_DetachNode(kept);
    ILNode* r = kept;
    // The kept factor may be of another type than the division, for instance a 2-byte variable
    // widened by the multiplication. The CONV gives the parent the type it expects.
    if (attr(kept) != attr(n)) {
        r = IL_NewOperationLike(IL_CONV, n);
        IL_SetOperand(r, 1, kept);
    }
    IL_ReplaceNode(n, r);
    reg(r);
    return r;
}

} // namespace

ILNode* AlgebraDiv(ILNode* n)
{
    // The rules are tried in order and the first that fires returns. Later ones therefore see only
    // the divisions that the earlier ones left alone.
    ILNode* x = IL_Op(n, 1);
    ILNode* y = IL_Op(n, 2);
    if (!x || !y)
        return n;
    /* D1 */
    if (arith(n) && (int_const(y, 1) || float_const(y, 1.0)))
        return keep_operand(n, x, "Algebra.DIV : X / 1 ---> X", nullptr, nullptr, nullptr,
                            "Algebra.DIV : X / 1 ---> (cast)X", "01");
    /* D2 */
    if (arith(n) && (signed_int_const(y, -1) || float_const(y, -1.0))) {
        // Handled like a product with -1: the new MINUS is simplified before it is inserted, so (a
        // - b) / -1 becomes b - a.
        ILNode* m = IL_NewOperationLike(IL_MINUS, n, x);
        ILNode* r = detached(AlgebraMinus, m);
        IL_ReplaceNode(n, r);
        reg(r);
        return r;
    }
    /* D3 */
    if (kind(x) == IL_MINUS && kind(y) == IL_MINUS && attr(x) == attr(n) && attr(y) == attr(n) &&
        (float_kind(n) || (int_kind(n) && plain(n) && attr(n) == ATTR_SIGNED_INT_4))) {
        // Unsigned types are excluded because negation wraps there: the 4-byte values of -6 and -3
        // are 4294967290 and 4294967293, whose quotient is 0 and not 2.
        collapse_unary(x);
        collapse_unary(y);
        reg(n);
        return n;
    }
    /* D4: (a / b) / c -> a / (b * c) */
    if (kind(x) == IL_DIV && float_kind(n) && MoptApproxAt(n) && IL_Op(x, 1) && IL_Op(x, 2)) {
        // n remains the outer division: a takes the place of the inner DIV, and b and c meet in a
        // new MUL. Example: (24 / 4) / 3 and 24 / (4 * 3) are both 2. One rounding is replaced by
        // another, hence the approximation test.
        ILNode* a = IL_Op(x, 1);
        ILNode* b = IL_Op(x, 2);
        IL_DetachNode(a);
        IL_DetachNode(b);
        IL_DetachNode(y);
        ILNode* m = IL_NewOperationLike(IL_MUL, n);
        IL_SetOperand(m, 1, b);
        IL_SetOperand(m, 2, y);
        IL_SetOperand(n, 2, m);
        IL_SwapNodes(x, a);
        IL_FreeTree(x);
        reg(n);
        return n;
    }
    /* D5: (c * b) / c -> b */
    bool skip_sqrt = false;
    if (arith(n) && int_const_any(y) && !int_const(y, 0) && kind(x) == IL_MUL) {
        skip_sqrt = true;
        // This is limited to signed 4-byte nodes, and the kept factor must already have that type,
        // so no CONV is needed.
        if (attr(x) == attr(n) && attr(n) == ATTR_SIGNED_INT_4 && IL_Op(x, 1) && IL_Op(x, 2)) {
            const int32_t v = GetIntValueOfConst(y);
            // The constant may be either factor of the product: both (6 * b) / 6 and (b * 6) / 6
            // give b.
            for (int i = 1; i <= 2; ++i) {
                ILNode* k = IL_Op(x, i);
                ILNode* kept = IL_Op(x, 3 - i);
                if (int_const_any(k) && GetIntValueOfConst(k) == v && attr(kept) == attr(n)) {
                    IL_DetachNode(kept);
                    IL_ReplaceNode(n, kept);
                    reg(kept);
                    return kept;
                }
            }
        }
    }
    /* D6: sqrt(a) / sqrt(b) -> sqrt(a / b) */
    if (!skip_sqrt && opt_mopt_merge_sqrt_node && kind(x) == IL_SQUARE_ROOT && kind(y) == IL_SQUARE_ROOT &&
        float_kind(n) && MayReassociate(x) && MayReassociate(y)) {
        // This follows the same steps as the product of two roots: the left root is kept around
        // the new quotient, and the right one is freed with n.
        ILNode* a = IL_Op(x, 1);
        ILNode* b = IL_Op(y, 1);
        IL_DetachNode(a);
        IL_DetachNode(b);
        ILNode* d = IL_NewOperationLike(IL_DIV, n);
        IL_SetOperand(d, 1, a);
        IL_SetOperand(d, 2, b);
        IL_SetOperand(x, 1, d);
        const TypePair tx = IL_GetNodeType(x);
        const uint32_t paren = IL_GetNodeType(n).TypeCode & TYPECODE_PARENTHESIZED;
        IL_SetNodeType(x, tx.Attribute, (tx.TypeCode & ~TYPECODE_PARENTHESIZED) | paren);
        IL_DetachNode(x);
        IL_ReplaceNode(n, x);
        reg(x);
        return x;
    }
    /* D7: x / 2^n -> x >> n for a dividend that cannot be negative */
    {
        // A shift rounds down and a division rounds towards zero, so they agree only for dividends
        // that are not negative: -7 / 2 is -3, while -7 >> 1 is -4.
        bool unsigned_dividend = unsigned_int(x);
        if (!unsigned_dividend && opt_mopt_algebra_div_to_shift_for_int_conv_node && kind(x) == IL_CONV &&
            int_kind(x) && is_signed(x) && IL_Op(x, 1)) {
            // A signed CONV of a strictly narrower unsigned value cannot be negative either, for
            // example a 1-byte unsigned value widened to 4 bytes.
            const ILNode* z = IL_Op(x, 1);
            unsigned_dividend = unsigned_int(z) && size_of(z) < size_of(x);
        }
        /* a signed division of an unsigned operand of the division's own width
         * divides a value that may be negative: that is no shift */
        const bool value_kept = !is_signed(n) || size_of(x) < size_of(n) ||
                                (kind(x) == IL_CONV && unsigned_dividend && !unsigned_int(x));
        if (unsigned_dividend && value_kept && int_const_any(y) && int_kind(n)) {
            const int64_t v = GetInt8ValueOfConst(y);
            // A divisor of 8 gives a shift of 3. For 1 and for values that are no power of two the
            // result is 0 and the division stays.
            const int32_t shift = v > 0 ? Log2OfPowerOfTwo(v) : 0;
            if (shift > 0) {
                IL_DetachNode(x);
                ILNode* r = new_of_code(IL_RSHIFT, attr(n));
                IL_SetOperand(r, 1, x);
                IL_SetOperand(r, 2, int_node(attr(n), shift));
                IL_ReplaceNode(n, r);
                // Registering x is enough, as the shift count is a constant.
                reg(x);
                return r;
            }
        }
    }
    /* D8: 0 / v -> 0 */
    if (opt_mopt_simplification_with_divisor && arith(n) && attr(x) == attr(n) && zero(x) && is_var(y) &&
        unopt_check(y) && no_side_effects(y)) {
        // This drops the divisor, and with it whatever a division by a zero v would do at run
        // time. That is why the rule has its own option, shared with v / v.
        IL_DetachNode(x);
        return IL_ReplaceNode(n, x);
    }
    /* D9: v / v -> 1 */
    if (opt_mopt_simplification_with_divisor && arith(n) && (float_zero_allowed() || !float_kind(n)) && is_var(x) &&
        kind(x) == kind(y) && Get_Object_Of_Node(x) && Get_Object_Of_Node(x) == Get_Object_Of_Node(y) &&
        unopt_check(x)) {
        // v / v is 1 for any v but 0, which the option accepts. Floating types also need the
        // floating-zero option, since infinity / infinity is not 1.
        if (int_kind(n))
            return replace_by_int(n, 1);
        return IL_ReplaceNode(n, MakeFloatConstNode(attr(n), 1.0));
    }
    /* D10 */
    if (MD_CpuHasFpu() && opt_mopt_algebra_int_div_to_float_div && current_function
        && !(current_function->Flags1 & 0x20000) && arith(n) && int_kind(n) && int_kind(x) && int_kind(y))
        return int_div_in_float(n);
    /* D11 */
    if (opt_mopt_algebra_cancel_out_even_if_results_attr_is_different)
        return cancel_any_type(n);
    return n;
}

// Replaces x % 2^n by x & (2^n - 1) and tells whether it did. *result is the node now standing in
// the place: the new BIT_AND, or n itself when nothing was done. With allow_signed the new value
// may differ from the remainder for negative x, so that is meant for a comparison with zero: -3 %
// 8 is -3 but -3 & 7 is 5, while -8 gives 0 both ways.
bool ModToBitAnd(ILNode* n, ILNode** result, bool allow_signed)
{
    if (!n || kind(n) != IL_MOD)
        fail(__LINE__, "MODノードでない。");
    *result = n;
    ILNode* x = IL_Op(n, 1);
    ILNode* y = IL_Op(n, 2);
    if (!x || !y || !arith(n) || !int_kind(x) || attr(x) != attr(y) || !int_const_any(y))
        return false;
    const int64_t v = GetInt8ValueOfConst(y);
    // A divisor of 1 is refused here as well, because its logarithm is 0.
    if (v <= 0 || Log2OfPowerOfTwo(v) <= 0)
        return false;
    // For a bit-field or a conversion the sign test looks at the variable underneath, not at the
    // outer node.
    auto sign_ok = [&](const ILNode* e) { return allow_signed || !is_signed(e); };
    switch (kind(x)) {
    case IL_BITFIELD: {
        const ILNode* z = IL_Op(x, 1);
        if (!opt_mopt_algebra_mod_to_bitand_for_bitfield || !z || !int_kind(z) || !sign_ok(z) || !is_var(z))
            return false;
        break;
    }
    case IL_CONV: {
        // The source must be strictly narrower than the converted value. A conversion between
        // equal widths could turn a large unsigned value into a negative one.
        const ILNode* z = IL_Op(x, 1);
        if (!opt_mopt_algebra_mod_to_bitand_for_conv_to_int || !z || !int_kind(z) || size_of(z) >= size_of(x) ||
            !sign_ok(z) || !is_var(z))
            return false;
        break;
    }
    case IL_OPT_ID:
    case IL_OPT_TEMP:
        if (!sign_ok(x))
            return false;
        break;
    default:
        return false;
    }
    // The divisor's type is read before the replacement, as y is freed with n.
    const int32_t ycode = attr(y);
    IL_DetachNode(x);
    ILNode* r = new_of_code(IL_BIT_AND, attr(n));
    IL_SetOperand(r, 1, x);
    IL_SetOperand(r, 2, int_node(ycode, v - 1));
    IL_ReplaceNode(n, r);
    reg(x);
    *result = r;
    return true;
}

ILNode* AlgebraMod(ILNode* n)
{
    // Remainders known to be 0 come first, then the masks for powers of two. The expansion into a
    // division comes last, because it also accepts divisors for which a mask is cheaper.
    ILNode* x = IL_Op(n, 1);
    ILNode* y = IL_Op(n, 2);
    if (!x || !y)
        return n;
    /* R1 */
    if (arith(n) && is_var(x) && unopt_check(x) && int_const(y, 1))
        return replace_by_int(n, 0);
    /* R2 */
    if (arith(n) && attr(x) == attr(n) && int_kind(x) && is_signed(x) && is_var(x) && unopt_check(x) &&
        signed_int_const(y, -1))
        return replace_by_int(n, 0);
    /* R3 */
    if (arith(n) && int_kind(x) && int_kind(y) && same_variable(x, y))
        return replace_by_int(n, 0);
    /* R4 */
    if (opt_mopt_simplification_with_divisor && arith(n) && attr(x) == attr(n) && int_const(x, 0) && var_level_ok(y) &&
        no_side_effects(y)) {
        // 0 % v is 0. The divisor disappears, so v may hold no definition, and the divisor option
        // has to permit it.
        IL_DetachNode(x);
        return IL_ReplaceNode(n, x);
    }
    /* R5 */
    if (opt_mopt_algebra_mod_to_bitand_for_conv_to_int || opt_mopt_algebra_mod_to_bitand_for_bitfield) {
        // The remainder's own value is used here, so signed variables are not allowed.
        ILNode* r = n;
        if (ModToBitAnd(n, &r, false))
            return r;
    }
    /* R6: v % 2^n -> v & (2^n - 1), for a dividend that cannot be negative */
    if (arith(n) && unsigned_int(x) && is_var(x) && int_const_any(y) && (!is_signed(n) || size_of(x) < size_of(n))) {
        // Only an unsigned variable gets here, and with a signed remainder it must be narrower
        // than n so that widening keeps its value. Unlike ModToBitAnd, the types of x and y may
        // differ. Example: 37 % 16 is 5, and so is 37 & 15.
        const int64_t v = GetInt8ValueOfConst(y);
        if (v > 0 && Log2OfPowerOfTwo(v) > 0) {
            const int32_t ycode = attr(y);
            IL_DetachNode(x);
            ILNode* r = new_of_code(IL_BIT_AND, attr(n));
            IL_SetOperand(r, 1, x);
            IL_SetOperand(r, 2, int_node(ycode, v - 1));
            IL_ReplaceNode(n, r);
            reg(x);
            return r;
        }
    }
    /* R7: x % y -> x - ((x / y) * y), inside the scope passes only */
    if (opt_mopt_algebra_mod_to_sub_mul_div && InMoptPhase && unopt_check(n) && arith(n) && int_kind(n) &&
        attr(x) == attr(n) && attr(y) == attr(n) && (is_var(x) || is_const(x)) &&
        (is_var(y) || (is_const(y) && !int_const(y, 0)))) {
        message("Algebra.MOD : X % Y ---> X - ((X / Y) * Y)", "KXC", "9.04", "03.56", "06");
        const int32_t code = attr(n);
        ILNode* d = new_of_code(IL_DIV, code);
        // x and y each occur twice in the result, which is why only variables and constants are
        // accepted. The copies go into the division and the originals into the SUB and the MUL.
        // Example: for 17 % 5 the quotient is 3, 3 * 5 is 15, and 17 - 15 is 2.
        IL_SetOperand(d, 1, IL_CopyTreeAlt(x));
        IL_SetOperand(d, 2, IL_CopyTreeAlt(y));
        IL_DetachNode(x);
        IL_DetachNode(y);
        ILNode* m = new_of_code(IL_MUL, code);
        IL_SetOperand(m, 1, d);
        IL_SetOperand(m, 2, y);
        ILNode* s = new_of_code(IL_SUB, code);
        IL_SetOperand(s, 1, x);
        IL_SetOperand(s, 2, m);
        IL_ReplaceNode(n, s);
        reg(s);
        return s;
    }
    return n;
}

/* ---- COMP ---------------------------------------------------------------- */

namespace {

int32_t complement(int32_t c)
{
    // Gives the condition that holds exactly when c does not; an unknown code gives -1, which the
    // caller reports. For floating operands that are not numbers both conditions can be false, so
    // the caller restricts itself to integers unless the option allows more.
    switch (c) {
    case COND_GT: return COND_LE;
    case COND_LE: return COND_GT;
    case COND_LT: return COND_GE;
    case COND_GE: return COND_LT;
    case COND_NE: return COND_EQ;
    case COND_EQ: return COND_NE;
    default: return -1;
    }
}

/* C1: the operand ranges decide the comparison; null when they do not. */
ILNode* range_decision(ILNode* n, ILNode* x, ILNode* y)
{
    // The caller has made sure that both operands are integers of the same signedness and hold no
    // definitions: the bounds are compared as signed 64-bit values, and the operands are dropped
    // when the answer is known.
    const int32_t c = condition_of(n);
    const int64_t lx = BoundOfIntExp(x, false), ux = BoundOfIntExp(x, true);
    const int64_t ly = BoundOfIntExp(y, false), uy = BoundOfIntExp(y, true);
    auto result = [&](int64_t v, const char* text) {
        message(text, "WZC", "1.00", "04.07", "10");
        return replace_by_int(n, v);
    };
    switch (c) {
    case COND_NE:
        // Ranges that do not touch decide equality: with x in 0..255 and y = 300, ux is below ly
        // and x != y becomes 1. Overlapping ranges leave it open.
        if (lx > uy || ux < ly)
            return result(1, "Algebra.COMP(A) : X != Y ---> 1");
        return nullptr;
    case COND_EQ:
        if (lx > uy || ux < ly)
            return result(0, "Algebra.COMP(B) : X == Y ---> 0");
        return nullptr;
    case COND_GT:
    case COND_LT: {
        const bool gt = c == COND_GT;
        // x < y is treated as y > x: p is the side that should be larger and q the other. If the
        // lowest p exceeds the highest q the answer is 1; if the highest p does not exceed the
        // lowest q it is 0.
        const int64_t lp = gt ? lx : ly, up = gt ? ux : uy, lq = gt ? ly : lx, uq = gt ? uy : ux;
        if (lp > uq)
            return result(1, "Algebra.COMP(C) : X > Y ---> 1");
        if (up <= lq)
            return result(0, "Algebra.COMP(D) : X > Y ---> 0");
        return nullptr;
    }
    case COND_GE:
    case COND_LE: {
        const bool ge = c == COND_GE;
        // The same exchange for x <= y, with the equal case on the other side: the lowest p
        // reaching the highest q is enough for 1, and 0 needs the highest p strictly below the
        // lowest q.
        const int64_t lp = ge ? lx : ly, up = ge ? ux : uy, lq = ge ? ly : lx, uq = ge ? uy : ux;
        if (lp >= uq)
            return result(1, "Algebra.COMP(E) : X >= Y ---> 1");
        if (up < lq)
            return result(0, "Algebra.COMP(F) : X >= Y ---> 0");
        return nullptr;
    }
    default:
        fail(__LINE__, "比較の条件コードが誤っている。");
    }
}

/* C2 and C3: (a - b) cmp 0 -> a cmp b, the SUB being op `side` of n. */
enum class SubRule { NotApplicable, Unchanged, Rewritten };

// NotApplicable means that this side is not a difference compared with zero, so other rules may be
// tried. Unchanged means that the shape fits but the rewrite could alter the result. The caller
// stops for both Unchanged and Rewritten.
SubRule sub_against_zero(ILNode* n, int side)
{
    ILNode* s = IL_Op(n, side);
    ILNode* k = IL_Op(n, 3 - side);
    if (kind(s) != IL_SUB || !is_const(k) || !arith(k) || !IL_Op(s, 1) || !IL_Op(s, 2))
        return SubRule::NotApplicable;
    const int32_t c = condition_of(n);
    // Equality survives a wrapping subtraction, since a - b is 0 just when a equals b. The order
    // does not, so the tests below are stricter for the other conditions.
    const bool equality = c == COND_EQ || c == COND_NE;
    ILNode* a = IL_Op(s, 1);
    ILNode* b = IL_Op(s, 2);
    const bool int_zero = int_const(k, 0) && int_kind(a) == int_kind(b) && type_kind(a) == type_kind(b) &&
                          attr(s) == DecideResultType(a, b) && (equality || size_of(s) == 4);
    if (!int_zero && !(float_zero_allowed() && float_const(k, 0.0)))
        return SubRule::NotApplicable;
    if (int_kind(s)) {
        // Example: 2147483647 - (-1) wraps to -2147483648 in 4 bytes, which is below 0 although
        // the first operand is the larger one. An order comparison therefore needs a proof against
        // overflow or the aggressive option.
        if (!opt_mopt_aggressive_algebra_for_comp_of_overflow_sub_with_0 && !equality && !IsOverflowFreeBinary(s))
            return SubRule::Unchanged;
    } else if (float_kind(s) && !float_zero_allowed()) {
        fail(__LINE__, "浮動小数点型はオプション指定時のみである。");
    }
    if (unsigned_int(s)) {
        if (!opt_mopt_simplify_of_comp_for_unsigned || !is_var(a) || !is_var(b) || attr(a) != attr(b))
            return SubRule::Unchanged;
        // An unsigned difference compared with zero does not express the order: 3 - 5 wraps to
        // 4294967294, which is above 0 although 3 < 5.
        if (unsigned_int(a) && unsigned_int(b) && !equality)
            return SubRule::Unchanged;
    }
    IL_DetachNode(a);
    IL_DetachNode(b);
    // The operands are placed so that the condition can stay as it is. With the SUB on the left,
    // (a - b) < 0 becomes a < b; with it on the right, 0 < (a - b) becomes b < a.
    if (side == 1) {
        IL_SwapNodes(s, a);
        IL_SwapNodes(k, b);
    } else {
        IL_SwapNodes(k, b);
        IL_SwapNodes(s, a);
    }
    // After the swaps the SUB is empty and the zero is loose; neither belongs to the tree any
    // more.
    IL_FreeTree(s);
    IL_FreeTree(k);
    reg(n);
    return SubRule::Rewritten;
}

} // namespace

ILNode* AlgebraComp(ILNode* n)
{
    ILNode* x = IL_Op(n, 1);
    ILNode* y = IL_Op(n, 2);
    if (!x || !y)
        return n;
    /* C1 */
    if (opt_mopt_algebra_simplify_of_comp_using_strict_range && arith(n) && int_kind(x) && arith(x) && arith(y) &&
        int_kind(y) && is_signed(x) == is_signed(y) && no_side_effects(x) && no_side_effects(y)) {
        // Null means that the ranges left the comparison open. Otherwise n has been replaced by a
        // constant and must not be touched again.
        if (ILNode* r = range_decision(n, x, y))
            return r;
    }
    /* C2, C3 */
    for (int side = 1; side <= 2; ++side) {
        const SubRule r = sub_against_zero(n, side);
        // A matching shape ends the work on this node even when nothing was rewritten, so the
        // rules below do not see it.
        if (r != SubRule::NotApplicable)
            return n;
    }
    const int32_t c = condition_of(n);
    /* C4, C5 */
    if (arith(n) && (c == COND_EQ || c == COND_NE) && int_kind(x) && same_variable(x, y))
        return replace_by_int(n, c == COND_EQ ? 1 : 0);
    /* C6: (p cmp q) == 0 -> p (complement) q */
    if (arith(n) && c == COND_EQ && kind(x) == IL_COMP && attr(x) == attr(n) && arith(y) && int_const(y, 0) &&
        (float_zero_allowed() || (IL_Op(x, 1) && IL_Op(x, 2) && int_kind(IL_Op(x, 1)) && int_kind(IL_Op(x, 2))))) {
        // The inner comparison takes the place of the outer one with its condition reversed: (a <
        // b) == 0 becomes a >= b.
        const int32_t inverse = complement(condition_of(x));
        if (inverse < 0)
            fail(__LINE__, "比較の種類が誤っている。");
        set_condition(x, inverse);
        IL_DetachNode(x);
        IL_ReplaceNode(n, x);
        reg(x);
        return x;
    }
    /* C7, C8: a variable against a constant, by the variable's type */
    for (int side = 1; side <= 2; ++side) {
        ILNode* v = IL_Op(n, side);
        ILNode* k = IL_Op(n, 3 - side);
        if (!arith(n) || attr(x) != attr(y) || (plain(x) && attr(x) == ATTR_UNSIGNED_INT_8) || !no_side_effects(v) ||
            !var_level_ok(v) || !arith(k) || !int_const_any(k))
            continue;
        // The variable is known only by the limits of its type. Unsigned 8-byte operands were
        // excluded above because their largest value does not fit into int64_t.
        const int64_t max = MaxOfIntNodeType(v), min = MinOfIntNodeType(v), kv = GetInt8ValueOfConst(k);
        // -1 stands for undecided; 0 and 1 are the value of the comparison. Equality conditions
        // fall to the default and stay undecided.
        int32_t result = -1;
        // Here the comparison reads v cmp k. For a v with the range 0..255, v < 0 is 0 because min
        // >= kv, and v <= 255 is 1 because max <= kv.
        if (side == 1) {
            switch (c) {
            case COND_GT: result = kv < min ? 1 : kv >= max ? 0 : -1; break;
            case COND_LT: result = max < kv ? 1 : min >= kv ? 0 : -1; break;
            case COND_GE: result = min >= kv ? 1 : max < kv ? 0 : -1; break;
            case COND_LE: result = max <= kv ? 1 : min > kv ? 0 : -1; break;
            default: break;
            }
        } else {
            // Here it reads k cmp v, so each test is mirrored: k > v is certain when k lies above
            // the maximum and impossible when k is at or below the minimum.
            switch (c) {
            case COND_GT: result = kv > max ? 1 : kv <= min ? 0 : -1; break;
            case COND_LT: result = kv < min ? 1 : max <= kv ? 0 : -1; break;
            case COND_GE: result = kv >= max ? 1 : kv < min ? 0 : -1; break;
            case COND_LE: result = kv <= min ? 1 : max < kv ? 0 : -1; break;
            default: break;
            }
        }
        if (result < 0)
            return n;
        return replace_by_int(n, result);
    }
    /* C9: (x % 2^n) == 0 -> (x & (2^n - 1)) == 0, also for signed x */
    if (opt_mopt_algebra_mod_to_bitand_for_equal_zero_comp && (c == COND_EQ || c == COND_NE)) {
        // ModToBitAnd works in place under the comparison, so n stays valid and r is not needed
        // further. Signed operands are allowed because only the question of being zero matters.
        // The right side is tried only if the left one was not rewritten.
        ILNode* r = nullptr;
        bool done = false;
        if (int_const(y, 0) && kind(x) == IL_MOD)
            done = ModToBitAnd(x, &r, true);
        if (!done && int_const(x, 0) && kind(y) == IL_MOD)
            ModToBitAnd(y, &r, true);
    }
    return n;
}

/* ---- bit operations and shifts ------------------------------------------- */

bool IsOneBitFieldAndOne(const ILNode* n)
{
    // Calling this for another kind is an internal error. A match means that an unsigned field of
    // one bit is combined with the constant 1; since such a field is 0 or 1, the AND changes
    // nothing.
    if (!n || kind(n) != IL_BIT_AND)
        fail(__LINE__, "BIT_ANDノードでない。");
    const ILNode* x = IL_Op(n, 1);
    const ILNode* c = IL_Op(n, 2);
    if (!arith(n) || !x || kind(x) != IL_BITFIELD || !is_const(c) || !arith(c) || !int_const(c, 1))
        return false;
    if (IL_Word32(x, 3) & 1)
        return false;
    const ILNode* v = IL_Op(x, 1);
    // The sign is tested on the variable under the bit-field: a signed field of one bit would not
    // hold the value 1.
    if (!v || kind(v) != IL_OPT_ID || !arith(v) || is_signed(v))
        return false;
    const Object* o = Get_Object_Of_Node(v);
    // The width comes from the variable's symbol, so an Object without a symbol does not qualify.
    return o && o->Symbol && o->Symbol->ByteOrBitSize == 1;
}

bool IsOneBitFieldOrOne(const ILNode* n)
{
    // The operand test is the same as for AND, so it runs on a copy whose kind is changed. The
    // tree itself is not altered, and the copy is freed with the new node that the kind change
    // stored in it.
    ILNode* copy = IL_CopyTree(n);
    ChangeBinaryNodeKind(&copy, IL_BIT_AND);
    const bool answer = IsOneBitFieldAndOne(copy);
    IL_FreeTree(copy);
    return answer;
}

namespace {

/* (x op c1) op c2 -> x op (c1 op c2) for AND and OR. */
ILNode* merge_constants(ILNode* n, int32_t k, bool is_and)
{
    // Returns null when the shape does not fit, so that the caller goes on with its next rule.
    // Examples: (x & 0xF0) & 0x3C becomes x & 0x30, and (x | 1) | 2 becomes x | 3.
    ILNode* inner = IL_Op(n, 1);
    ILNode* c2 = IL_Op(n, 2);
    if (!arith(n) || kind(inner) != k || attr(inner) != attr(n) || !int_const_any(c2) || !IL_Op(inner, 1) ||
        !IL_Op(inner, 2))
        return nullptr;
    ILNode* c1 = nullptr;
    // The inner constant may stand on either side but must have the type of the outer one. It is
    // moved to operand 2 to keep the usual order.
    if (is_const(IL_Op(inner, 1)) && attr(IL_Op(inner, 1)) == attr(c2)) {
        c1 = IL_Op(inner, 1);
        if (!is_const(IL_Op(inner, 2))) {
            IL_SwapNodes(IL_Op(inner, 1), IL_Op(inner, 2));
            reg(n);
        }
    } else if (is_const(IL_Op(inner, 2)) && attr(IL_Op(inner, 2)) == attr(c2)) {
        c1 = IL_Op(inner, 2);
    }
    if (!c1 || !int_const_any(c1))
        return nullptr;
    const uint32_t a = (uint32_t)GetInt8ValueOfConst(c1), b = (uint32_t)GetInt8ValueOfConst(c2);
    const uint32_t v = is_and ? (a & b) : (a | b);
    // The type is read now, because the outer constant is freed with n two steps later.
    const int32_t code = attr(c2);
    IL_DetachNode(inner);
    IL_ReplaceNode(n, inner);
    // For a signed type the result is extended with its sign, so a value with all 32 bits set
    // becomes -1; for an unsigned type it is extended with zeros.
    ILNode* k_new = int_node(code, IsIntegerAttrCode(code) && !(code == ATTR_SIGNED_INT_1 || code == ATTR_SIGNED_INT_2 ||
                                                                 code == ATTR_SIGNED_INT_4 || code == ATTR_SIGNED_INT_8)
                                       ? (int64_t)v
                                       : (int64_t)(int32_t)v);
    IL_SwapNodes(c1, k_new);
    IL_FreeTree(c1);
    reg(inner);
    return inner;
}

} // namespace

ILNode* AlgebraBitAnd(ILNode* n)
{
    canonical_order(n);
    ILNode* x = IL_Op(n, 1);
    ILNode* c = IL_Op(n, 2);
    if (!x || !c)
        return n;
    /* B1 */
    if (arith_or_pointer(n) && unopt_check(x) && int_const(c, 0) && size_of(x) <= size_of(c) && no_side_effects(x)) {
        // The zero in the tree is reused if it has n's type. x is dropped, so it must hold no
        // definition.
        if (attr(c) == attr(n)) {
            IL_DetachNode(c);
            return IL_ReplaceNode(n, c);
        }
        return replace_by_int(n, 0);
    }
    /* B2 */
    if (arith_or_pointer(n) && attr(x) == attr(n) && int_const(c, -1) && size_of(c) >= size_of(x)) {
        // -1 has each bit set and keeps x as it is, provided that the constant is not narrower
        // than x.
        IL_DetachNode(x);
        IL_ReplaceNode(n, x);
        reg(x);
        return x;
    }
    /* B3 */
    if (arith(n) && attr(x) == attr(n) && int_kind(x) && int_kind(c) && same_object_strict(x, c)) {
        // v & v is v. The strict comparison is used, so an unoptimizable variable is refused
        // whatever the option says.
        IL_DetachNode(x);
        IL_ReplaceNode(n, x);
        reg(x);
        return x;
    }
    /* B4 */
    if (opt_mopt_algebra_for_const_and)
        if (ILNode* r = merge_constants(n, IL_BIT_AND, true))
            return r;
    /* B5 */
    if (opt_mopt_algebra_delete_unnecessary_bitand_const_for_bitfield && IsOneBitFieldAndOne(n)) {
        ILNode* r = x;
        IL_DetachNode(x);
        // The type compared is that of the variable under the bit-field. If it differs from n's, a
        // CONV keeps the type that the parent expects.
        if (attr(IL_Op(x, 1)) != attr(n)) {
            r = IL_NewOperationLike(IL_CONV, n);
            IL_SetOperand(r, 1, x);
        }
        IL_ReplaceNode(n, r);
        reg(r);
        return r;
    }
    return n;
}

ILNode* AlgebraBitOr(ILNode* n)
{
    canonical_order(n);
    ILNode* x = IL_Op(n, 1);
    ILNode* c = IL_Op(n, 2);
    if (!x || !c)
        return n;
    /* O1 */
    if (arith_or_pointer(n) && int_const(c, 0))
        return keep_operand(n, x, "Algebra.BIT_OR : X or 0 ---> X", "KXC", "7.00", "34.04",
                            "Algebra.BIT_OR : X or 0 ---> (cast)X", "01");
    /* O2 */
    if (arith_or_pointer(n) && unopt_check(x) && attr(c) == attr(n) && int_const(c, -1) && size_of(x) <= size_of(c) &&
        no_side_effects(x)) {
        // x | -1 is -1, so here the constant survives and x goes; x must therefore be free of
        // definitions.
        IL_DetachNode(c);
        return IL_ReplaceNode(n, c);
    }
    /* O3 */
    if (arith(n) && attr(x) == attr(n) && same_object_strict(x, c)) {
        IL_DetachNode(x);
        IL_ReplaceNode(n, x);
        reg(x);
        return x;
    }
    /* O4, O5 */
    if (arith_or_pointer(n)) {
        // x | ~x has all bits set: 5 | ~5 is 5 | -6, which is -1. As soon as one operand is a
        // BIT_NOT of n's type the handler is finished, even if the variables differ.
        if (kind(c) == IL_BIT_NOT && attr(c) == attr(n))
            return same_variable(x, IL_Op(c, 1)) ? replace_by_int(n, -1) : n;
        if (kind(x) == IL_BIT_NOT && attr(x) == attr(n))
            return same_variable(IL_Op(x, 1), c) ? replace_by_int(n, -1) : n;
    }
    /* O6 */
    if (opt_mopt_algebra_for_const_or)
        if (ILNode* r = merge_constants(n, IL_BIT_OR, false))
            return r;
    /* O7 */
    if (opt_mopt_algebra_delete_unnecessary_bitor_const_for_bitfield) {
        if (!unopt_check(n))
            return n;
        if (IsOneBitFieldOrOne(n)) {
            // A field that is 0 or 1 gives 1 in both cases, so the whole node becomes a constant.
            message("Algebra.BIT_OR : 1bit-field(X) or 1 ---> 1", "KXC", "9.04", "06.63", "08");
            return replace_by_int(n, 1);
        }
    }
    return n;
}

ILNode* AlgebraBitXor(ILNode* n)
{
    canonical_order(n);
    ILNode* x = IL_Op(n, 1);
    ILNode* c = IL_Op(n, 2);
    if (!x || !c)
        return n;
    /* X1 */
    if (arith_or_pointer(n) && int_const(c, 0))
        return keep_operand(n, x, "Algebra.BIT_XOR : X xor 0 ---> X", "KXC", "7.00", "34.04",
                            "Algebra.BIT_XOR : X xor 0 ---> (cast)X", "01");
    /* X2 */
    if (arith(n) && int_kind(x) && int_kind(c) && is_var(x) && kind(x) == kind(c)) {
        // v ^ v is 0. The Objects are compared directly, as both nodes are already known to be
        // variables of one kind.
        const Object* o = Get_Object_Of_Node(x);
        if (o && o == Get_Object_Of_Node(c) && level_ok(o))
            return replace_by_int(n, 0);
    }
    /* X3 */
    if (arith_or_pointer(n) && attr(x) == attr(n) && int_const(c, -1) && size_of(c) == size_of(x)) {
        // Inverting all bits is what XOR with -1 does. The widths must be equal, so that no bit is
        // left out or added.
        ILNode* r = IL_NewOperationLike(IL_BIT_NOT, n, x);
        IL_ReplaceNode(n, r);
        reg(x);
        return r;
    }
    /* X4, X5 */
    if (arith_or_pointer(n)) {
        // v ^ ~v has all bits set and becomes -1. The unchanged n comes back when the operands are
        // not one variable.
        auto pair = [&](ILNode* v, ILNode* w) {
            if (!w || (!float_zero_allowed() && (!int_kind(v) || !int_kind(w))))
                return n;
            return same_variable(v, w) ? replace_by_int(n, -1) : n;
        };
        if (kind(c) == IL_BIT_NOT && attr(c) == attr(n))
            return pair(x, IL_Op(c, 1));
        if (kind(x) == IL_BIT_NOT && attr(x) == attr(n))
            return pair(IL_Op(x, 1), c);
    }
    return n;
}

ILNode* AlgebraBitNot(ILNode* n)
{
    ILNode* inner = IL_Op(n, 1);
    // Both inversions and the operand must have the same type, so no conversion between them can
    // have cut or extended bits.
    if (arith_or_pointer(n) && inner && kind(inner) == IL_BIT_NOT && attr(inner) == attr(n) && IL_Op(inner, 1) &&
        attr(IL_Op(inner, 1)) == attr(n)) {
        ILNode* x = IL_Op(inner, 1);
        IL_DetachNode(x);
        IL_ReplaceNode(n, x);
        reg(x);
        return x;
    }
    return n;
}

namespace {

/* (x << c1) << c2 -> x << (c1 + c2), the same for >>. */
ILNode* merge_shifts(ILNode* n)
{
    ILNode* inner = IL_Op(n, 1);
    ILNode* c2 = IL_Op(n, 2);
    if (!arith_or_pointer(n) || kind(inner) != kind(n) || attr(inner) != attr(n) || !IL_Op(inner, 1) || !IL_Op(inner, 2))
        return nullptr;
    ILNode* x = IL_Op(inner, 1);
    ILNode* c1 = IL_Op(inner, 2);
    // The width of x in bits; without the option for counts out of range, each of the two counts
    // must lie in 0..w - 1.
    const int64_t w = 8 * (int64_t)size_of(x);
    const bool known = int_const_any(c1) && int_const_any(c2);
    const int64_t v1 = known ? GetIntValueOfConst(c1) : 0, v2 = known ? GetIntValueOfConst(c2) : 0;
    if (!(known && v1 + v2 >= 0 && v1 + v2 <= w - 1) && MsgTrace(16))
        return nullptr;
    if (!opt_mopt_algebra_for_add_shift_out_of_attr_range &&
        !(known && v1 >= 0 && v1 <= w - 1 && v2 >= 0 && v2 <= w - 1))
        return nullptr;
    IL_DetachNode(c1);
    IL_DetachNode(c2);
    // The counts are joined in a signed 4-byte ADD, which folding reduces when both are constants:
    // (x << 3) << 4 gets 3 + 4 = 7.
    ILNode* sum = new_of_code(IL_ADD, ATTR_SIGNED_INT_4);
    IL_SetOperand(sum, 1, c1);
    IL_SetOperand(sum, 2, c2);
    sum = ConstantFoldingOfTree(sum);
    IL_DetachNode(x);
    // x takes the place of the inner shift, which is empty and loose afterwards. n stays the outer
    // shift and receives the sum as its count.
    IL_SwapNodes(inner, x);
    IL_FreeTree(inner);
    IL_SetOperand(n, 2, sum);
    reg(n);
    return n;
}

ILNode* shift_rules(ILNode* n, bool left)
{
    // Both shift directions share this code. The flag selects the message texts and the two rules
    // that hold for one direction only.
    ILNode* x = IL_Op(n, 1);
    ILNode* s = IL_Op(n, 2);
    if (!x || !s)
        return n;
    /* L1 / R1 */
    if (arith_or_pointer(n) && int_const(s, 0))
        return left ? keep_operand(n, x, "Algebra.LSHIFT : X << 0 ---> X", "KXC", "7.00", "34.04",
                                   "Algebra.LSHIFT : X << 0 ---> (cast)X", "01")
                    : keep_operand(n, x, "Algebra.RSHIFT : X >> 0 ---> X", "KXC", "7.00", "34.04",
                                   "Algebra.RSHIFT : X >> 0 ---> (cast)X", "01");
    /* L2 / R2 */
    if (arith_or_pointer(n) && int_const(x, 0) && no_side_effects(s) && unopt_check(s)) {
        // Shifting 0 gives 0 for either direction. The count is dropped, so it must hold no
        // definition and no unoptimizable reference.
        if (attr(x) == attr(n)) {
            IL_DetachNode(x);
            return IL_ReplaceNode(n, x);
        }
        return replace_by_int(n, 0);
    }
    /* R3 */
    if (!left && arith_or_pointer(n) && attr(x) == attr(n) && signed_int_const(x, -1) && no_side_effects(s) &&
        unopt_check(s)) {
        // A right shift of a signed -1 fills in copies of the sign bit and gives -1 again. A left
        // shift would bring in zeros, so the rule is for the right direction.
        IL_DetachNode(x);
        return IL_ReplaceNode(n, x);
    }
    /* L3 / R4 */
    if (ILNode* r = merge_shifts(n))
        return r;
    /* L4: (unsigned)(m) << s -> (unsigned)(m * 2^s) */
    if (left && opt_mopt_algebra_for_mul_shift && arith(n) && attr(x) == attr(n) && int_const_any(s) &&
        kind(x) == IL_CONV && plain(x) && attr(x) == ATTR_UNSIGNED_INT_4) {
        ILNode* m = IL_Op(x, 1);
        // The count is read before n is replaced, since s is freed together with n.
        const int32_t v = (int32_t)(uint32_t)GetInt8ValueOfConst(s);
        if (v >= 1 && v <= 29 && m && kind(m) == IL_MUL && plain(m) && attr(m) == ATTR_SIGNED_INT_4 &&
            is_const(IL_Op(m, 2))) {
            IL_DetachNode(x);
            IL_ReplaceNode(n, x);
            // The product m becomes the first factor of a new MUL in m's type: (unsigned)(a * 5)
            // << 3 turns into (unsigned)((a * 5) * 8). The limit of 29 keeps the power of two
            // within a signed 4-byte constant.
            ILNode* mul = IL_NewOperationLike(IL_MUL, m, m);
            IL_SetOperand(mul, 2, int_node(attr(m), (int64_t)1 << v));
            IL_SetOperand(x, 1, mul);
            reg(mul);
            return x;
        }
    }
    return n;
}

} // namespace

ILNode* AlgebraLShift(ILNode* n) { return shift_rules(n, true); }
ILNode* AlgebraRShift(ILNode* n) { return shift_rules(n, false); }

/* ---- the walk and the pass ------------------------------------------------ */

ILNode* AlgebraWalk(ILNode* node)
{
    if (!node)
        return nullptr;
    // The operands come first, so a handler sees them already simplified. Their results need not
    // be collected here, because a handler puts its result into the tree itself. The callback may
    // thus replace the very child it was given.
    IL_ForEachChild(node, [](ILNode* c) { AlgebraWalk(c); });
    // The returned node stands where node stood and may be a different one. A caller holding the
    // root of a tree without a parent has no other way to find the result.
    switch (kind(node)) {
    case IL_ADD: return AlgebraAdd(node);
    case IL_SUB: return AlgebraSub(node);
    case IL_MINUS: return AlgebraMinus(node);
    case IL_MUL: return AlgebraMul(node);
    case IL_POW: return AlgebraPow(node);
    case IL_DIV: return AlgebraDiv(node);
    case IL_MOD: return AlgebraMod(node);
    case IL_COMP: return AlgebraComp(node);
    case IL_BIT_AND: return AlgebraBitAnd(node);
    case IL_BIT_OR: return AlgebraBitOr(node);
    case IL_BIT_XOR: return AlgebraBitXor(node);
    case IL_BIT_NOT: return AlgebraBitNot(node);
    case IL_LSHIFT: return AlgebraLShift(node);
    case IL_RSHIFT: return AlgebraRShift(node);
    default: return node;
    }
}

ILNode* ApplyAlgebraToTree(ILNode* root)
{
    if (!root)
        return nullptr;
    // This is decided from the root as passed in, before folding can replace it. The flag is not
    // reset at the end; the next call sets it anew.
    TreeIsDetached = IL_Parent(root) == nullptr;
    if (FoldBeforeAlgebra)
        root = ConstantFoldingOfTree(root);
    ILNode* result = AlgebraWalk(root);
    // Gathering divisions is done once on the whole simplified tree, not at each node. It needs
    // its option, permutation level 2 and a permission to approximate that is not limited to
    // constants.
    if (result && opt_mopt_aggressive_simplification_for_div && FoldPermutationLevel() == 2 &&
        MoptApproxAt(result) && !opt_mopt_approx_constonly) {
        ILNode* exported = nullptr;
        result = ReduceDivisions(result, &exported);
    }
    return result;
}

void ApplyAlgebraToStmt(BBlock* block)
{
    if (!block || !block->Stmt)
        return;
    // What CombineSinCos has collected must not carry over from another block or across a call, so
    // the table is emptied here and at each call statement.
    ClearSinCosTable();
    for (ILNode* head = IL_ListFirst(block->Stmt); head;) {
        // The successor is fetched before the statement's trees are rewritten.
        ILNode* next = IL_NextElement(head);
        ILNode* s = IL_Op(head, 1);
        if (s) {
            const int32_t k = kind(s);
            if (k == IL_CALL)
                ClearSinCosTable();
            if (k == IL_ASSIGN && IL_Op(s, 2)) {
                // Operand 2 is the assigned value. CombineSinCos must get the returned node, since
                // the old root may have been replaced.
                ILNode* value = ApplyAlgebraToTree(IL_Op(s, 2));
                if (opt_mopt_libsncs && value)
                    CombineSinCos(value, block);
            } else if (k == IL_IF && IL_Op(s, 1))
                ApplyAlgebraToTree(IL_Op(s, 1));
            // Operand 1 of these statements, such as the target of an assignment, is treated only
            // with this option. It may be missing for a call or a return, but for an assignment or
            // a switch that is an internal error.
            if (opt_mopt_apply_algebra_to_forgotten_parts &&
                (k == IL_ASSIGN || k == IL_CALL || k == IL_RETURN || k == IL_SWITCH)) {
                if (IL_Op(s, 1))
                    ApplyAlgebraToTree(IL_Op(s, 1));
                else if (k == IL_ASSIGN || k == IL_SWITCH)
                    fail(__LINE__, "文に第１オペランドがない。");
            }
        }
        head = next;
    }
}

void ApplyAlgebra(void)
{
    // The folding mode is global and other code reads it too, so the pass sets it from its own
    // option and puts the old value back at the end.
    const int32_t saved = FoldOverflowingConstants;
    FoldOverflowingConstants = opt_mopt_optimize_for_overflow_exp_at_scope_algebra;
    // The trees in this pass are walked without constant folding beforehand; single rules still
    // call the folder where they need it.
    FoldBeforeAlgebra = false;
    if (current_scope)
        for (BBlock* b = current_scope->DFN_FirstBB; b;) {
            // The next block in the order is read before the statements are changed. A block
            // without the extra record ends the loop, and without a current scope no block is
            // visited.
            BBlock* next = b->Ext ? b->Ext->DFN_Next : nullptr;
            ApplyAlgebraToStmt(b);
            b = next;
        }
    FoldOverflowingConstants = saved;
    FoldBeforeAlgebra = true;
}
