/*
 * Bundling of multiplications: a common multiplier is factored out of a sum
 * or difference of two products, (X * N) + (Y * N) becoming (X + Y) * N, on
 * the way up each statement's trees, innermost sums first.  Unsigned and
 * pointer operations are left alone, and floating ones unless asked for.
 *
 * On request, a chain of additions is reordered first so that two products
 * with a common factor become neighbours (z + a*n + w + b*n is
 * (b + a)*n + w + z), a product distributes over a sum on the way down so
 * that constants fold ((a + 2)*3 is a*3 + 6), and a pointer sum
 * (i*4 + p) + j*4 adds its two products in their integer type,
 * p + (i*4 + j*4), the pointer staying the first operand (code generation
 * takes the first operand of a pointer sum as its base).
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "ConstFold/calculate.h"
#include "ConstFold/constant_folding.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

// Errors from this code are logged under the component name MOPT/ChangeEvaluationOrder, so search
// for that name. The call does not return, so the argument checks below act as hard preconditions.
[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/ChangeEvaluationOrder", line, 1, text, nullptr); }

int32_t type_kind(const ILNode* n) { return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode); }
bool is_var(const ILNode* n) { return n && (IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP); }
bool is_simple(const ILNode* n) { return n && (is_var(n) || IL_Kind(n) == IL_CONST); }
bool is_mul(const ILNode* n) { return n && IL_Kind(n) == IL_MUL; }

// True when the tree holds a floating constant that is not finite. BundleMulOutside skips the
// whole statement then, folding included.
bool has_non_finite_const(const ILNode* t)
{
    return Hopt_TreeHasNodeWith(t, [](const ILNode* n) {
        return IL_Kind(n) == IL_CONST && type_kind(n) == ATTR_KIND_FLOAT && !Hopt_IsFiniteFloatConst(n);
    });
}

// A tree may be rearranged only if it is present and holds no definition and no unoptimized
// variable. A null tree gives false, so callers must test for an absent optional operand
// themselves.
bool clean(const ILNode* t) { return t && !Hopt_TreeHasDefOrUnoptVar(t); }

bool same_type(const ILNode* a, const ILNode* b) { return NodeAttrCode(a) == NodeAttrCode(b); }

void message(const char* text, const char* pattern)
{
    if (opt_back_logical_message)
        LogicalMsg_FormatLine(text, "KXC", "9.04", "03.27", pattern, "mopt", 1);
}

/* The detailed dump of one change: the statement before, then after. */
ILNode* dump_before(const char* title, const ILNode* n)
{
    if (!opt_mopt_inner_dump_of_bundle_mul_outside)
        return nullptr;
    // The statement is looked up before the rewrite and handed back for dump_after, because the
    // node passed in may have been moved or freed by then.
    const ILNode* head = IL_GetStmtHead(n);
    ILNode* stmt = head ? IL_Op(head, 1) : nullptr;
    FILE* f = MOPT_DumpToFile(9);
    std::fputs(title, f);
    if (stmt)
        Hopt_DumpStmt(f, stmt);
    std::fputs("\n\t\u2192 ", f);
    return stmt;
}

void dump_after(const ILNode* stmt)
{
    if (!opt_mopt_inner_dump_of_bundle_mul_outside)
        return;
    FILE* f = MOPT_DumpToFile(9);
    if (stmt)
        Hopt_DumpStmt(f, stmt);
    std::fputs("\n", f);
}

// Registers the references of a rewritten tree, but only when the tree belongs to a basic block; a
// null or detached tree is passed over.
void reg(ILNode* n)
{
    if (n && IL_GetBBlockOfNode(n))
        Register_RefPoints_Of_Tree(n);
}

// c must be a direct operand of p: when it is not operand 1, operand 1 is returned without a check
// that c is operand 2.
ILNode* other_operand(const ILNode* p, const ILNode* c) { return IL_Op(p, 1) == c ? IL_Op(p, 2) : IL_Op(p, 1); }

} // namespace

// Tells whether a node may take part in a rearrangement. It is asked of sums, products and the
// operands that would move, so one unsigned or pointer operand is enough to stop the rewrite of a
// signed sum.
bool mayBundleMul(const ILNode* n)
{
    if (!n)
        fail(__LINE__, "引数がNULL");
    if (FoldPermutationLevel() <= 0)
        return false;
    if (type_kind(n) == ATTR_KIND_FLOAT && !opt_mopt_bundle_mul_outside_to_float)
        return false;
    // Parentheses in the source fix the evaluation order, so a parenthesized node is left alone
    // unless disbracketing is permitted at it.
    if (!MoptDisbracketAt(n) && (IL_GetNodeType(n).TypeCode & TYPECODE_PARENTHESIZED))
        return false;
    switch (NodeAttrCode(n)) {
    case ATTR_UNSIGNED_INT_1:
    case ATTR_UNSIGNED_INT_2:
    case ATTR_UNSIGNED_INT_4:
    case ATTR_POINTER:
    case ATTR_UNSIGNED_INT_8:
    case ATTR_SIGNED_FIXED_2:
    case ATTR_SIGNED_FIXED_4:
    case ATTR_SIGNED_ACCUM_4:
    case ATTR_SIGNED_ACCUM_8:
        return false;
    default:
        return true;
    }
}

// Tells whether operand a can stand directly under a node of b's type. The test is not symmetric:
// a 2-byte integer fits under a 4-byte product, but a 4-byte integer does not fit under a 2-byte
// one. Floating operands need exactly the same attribute, and kinds other than integer and
// floating are refused.
bool isBundleTypeCompatible(const ILNode* a, const ILNode* b)
{
    if (!IL_KindTable[IL_Kind(a)].typed || !IL_KindTable[IL_Kind(b)].typed)
        return false;
    if (type_kind(a) == ATTR_KIND_INTEGER)
        return type_kind(b) == ATTR_KIND_INTEGER && Attr_ByteSize(IL_GetNodeType(a)) <= Attr_ByteSize(IL_GetNodeType(b));
    if (type_kind(a) == ATTR_KIND_FLOAT)
        return NodeAttrCode(a) == NodeAttrCode(b);
    return false;
}

// Finds a factor shared by the two products and returns the remaining operands, *x lying inside m1
// and *y inside m2. bundleMulPair depends on that placement. Neither output is written when the
// result is false.
bool findCommonFactor(ILNode* m1, ILNode* m2, ILNode** x, ILNode** y)
{
    if (!m1 || !m2)
        fail(__LINE__, "引数がNULL");
    if (!is_mul(m1) || !is_mul(m2))
        fail(__LINE__, "引数がMULじゃない");
    if (NodeAttrCode(m1) != NodeAttrCode(m2))
        fail(__LINE__, "MULノードのAttributeが異なる");
    ILNode* a[2] = {IL_Op(m1, 1), IL_Op(m1, 2)};
    ILNode* b[2] = {IL_Op(m2, 1), IL_Op(m2, 2)};
    if (!a[0] || !a[1] || !b[0] || !b[1])
        return false;
    ILNode *n = nullptr, *xx = nullptr, *yy = nullptr, *twin = nullptr;
    // The first matching pair decides; if it is rejected further down, no other pair is tried.
    // twin is set when the remaining operands match as well, that is, when both products are
    // equal, and it is m2's copy of the factor.
    for (int i = 0; i < 2 && !n; ++i)
        for (int j = 0; j < 2 && !n; ++j)
            if (Hopt_IsSameExp(a[i], b[j])) {
                n = a[i];
                xx = a[1 - i];
                yy = b[1 - j];
                if (Hopt_IsSameExp(xx, yy))
                    twin = b[j];
            }
    if (!n || !mayBundleMul(xx) || !mayBundleMul(yy) || !mayBundleMul(n))
        return false;
    bool keep = false;
    // With equal products either operand could be the factor. For 4*i + 4*i the constant matches
    // first, but keeping it would give (i + i)*4; dropping it gives (4 + 4)*i, which folds to 8*i.
    // A factor that is neither a constant nor a variable is accepted only if the products are
    // equal and their other operand is simple.
    if (IL_Kind(n) == IL_CONST)
        keep = !(twin && is_var(xx));
    else if (is_var(n))
        keep = true;
    else if (!(twin && is_simple(xx)))
        return false;
    if (!keep) {
        /* the simple operand becomes the factor */
        ILNode* former_y = yy;
        // The exchange keeps the placement rule: n came from m1 and becomes x, twin came from m2
        // and becomes y.
        xx = n;
        n = former_y;
        yy = twin;
    }
    if (!isBundleTypeCompatible(xx, m1) || !isBundleTypeCompatible(yy, m1) || !isBundleTypeCompatible(n, m1))
        return false;
    *x = xx;
    *y = yy;
    return true;
}

// Handles the plain case where both operands of the sum are products. Their type must equal that
// of the sum, since bundleMulPair puts the first product in the place of the sum.
bool findCommonFactorOperands(ILNode* n, ILNode** x, ILNode** y)
{
    if (!n)
        fail(__LINE__, "引数がNULL");
    if (IL_Kind(n) != IL_ADD && IL_Kind(n) != IL_SUB)
        fail(__LINE__, "引数がADD/SUBじゃない");
    ILNode* m1 = IL_Op(n, 1);
    ILNode* m2 = IL_Op(n, 2);
    if (!is_mul(m1) || !is_mul(m2) || NodeAttrCode(m1) != NodeAttrCode(n) || NodeAttrCode(m2) != NodeAttrCode(n))
        return false;
    return findCommonFactor(m1, m2, x, y);
}

// Reuses the nodes instead of building new ones. For i*4 - j*4, the first product becomes the
// root, n moves below it as i - j, and the 4 of the first product remains as the factor. x becomes
// operand 1, so the caller must pass the operands in n's order or a subtraction changes sign.
void bundleMulPair(ILNode* n, ILNode* x, ILNode* y)
{
    if (!n || !x || !y)
        fail(__LINE__, "引数がNULL");
    ILNode* m1 = IL_Op(n, 1);
    ILNode* m2 = IL_Op(n, 2);
    if (IL_Parent(x) != m1)
        fail(__LINE__, "mul1はadd_subの1子にして");
    if (IL_Parent(y) != m2)
        fail(__LINE__, "mul2はadd_subの2子にして");
    // y must be detached before m2 is freed, as it would otherwise be released with it. What is
    // freed with m2 is its duplicate of the factor.
    IL_DetachNode(y);
    IL_DetachNode(m1);
    IL_DetachNode(m2);
    IL_FreeTree(m2);
    /* m1 takes n's place; n takes x's place inside m1, over x and y */
    if (IL_Parent(n))
        IL_SwapNodes(n, m1);
    IL_SwapNodes(x, n);
    IL_SetOp(n, 1, x);
    IL_SetParent(x, n);
    IL_SetOp(n, 2, y);
    IL_SetParent(y, n);
    Register_RefPoints_Of_Tree(m1);
}

// Climbs from c towards the root, testing at each level the operand that the climb did not come
// from. c may itself be a subtraction, but the ancestors must be additions of the same type: there
// operands can change places without a change of sign.
bool searchChainForCommonFactor(ILNode* c, ILNode* m, ILNode** m2, ILNode** x, ILNode** y)
{
    if (!c || !m)
        fail(__LINE__, "引数がNULL");
    if (!is_mul(m))
        fail(__LINE__, "MULじゃない");
    if (!same_type(c, m))
        fail(__LINE__, "第1引数と第2引数の型が異なる");
    for (ILNode* at = c;;) {
        ILNode* p = IL_ParentThroughLinks(at);
        if (!p || IL_Kind(p) != IL_ADD || !same_type(p, c))
            return false;
        ILNode* s2 = other_operand(p, at);
        if (is_mul(s2) && same_type(s2, m) && findCommonFactor(m, s2, x, y)) {
            *m2 = s2;
            return true;
        }
        at = p;
    }
}

// Looks for a product m directly under n and a partner m2 higher in the chain. Operand 2 is tried
// before operand 1.
bool findCommonFactorInChain(ILNode* n, ILNode** m, ILNode** m2, ILNode** x, ILNode** y)
{
    if (!n)
        fail(__LINE__, "引数がNULL");
    if (IL_Kind(n) != IL_ADD && IL_Kind(n) != IL_SUB)
        fail(__LINE__, "引数がADD/SUBじゃない");
    for (int i = 2; i >= 1; --i) {
        ILNode* o = IL_Op(n, i);
        ILNode* other = IL_Op(n, 3 - i);
        // The other operand of n may be moved to where m2 stands, so it must be movable itself and
        // fit the type of the products.
        if (!is_mul(o) || !other || !same_type(o, n) || !mayBundleMul(other) || !isBundleTypeCompatible(other, o))
            continue;
        if (searchChainForCommonFactor(n, o, m2, x, y)) {
            *m = o;
            return true;
        }
    }
    return false;
}

// Turns (X + Y)*N or (X - Y)*N into a sum of two products and folds it. The result replaces m,
// which is freed on success, so the caller must continue with the returned node; when nothing
// applies, m itself is returned.
ILNode* distribution_of_Mul(ILNode* m)
{
    if (!m)
        fail(__LINE__, "引数がNULL");
    if (!is_mul(m))
        fail(__LINE__, "引数がMULノードではない");
    if (!mayBundleMul(m))
        return m;
    ILNode* sum = nullptr;
    ILNode* n = nullptr;
    for (int i = 1; i <= 2 && !sum; ++i) {
        ILNode* s2 = IL_Op(m, i);
        ILNode* f = IL_Op(m, 3 - i);
        // The factor is duplicated, so only a variable or a constant qualifies.
        if (s2 && (IL_Kind(s2) == IL_ADD || IL_Kind(s2) == IL_SUB) && is_simple(f)) {
            sum = s2;
            n = f;
        }
    }
    if (!sum || !same_type(sum, m))
        return m;
    ILNode* x = IL_Op(sum, 1);
    ILNode* y = IL_Op(sum, 2);
    if (!x || !y || !mayBundleMul(x) || !mayBundleMul(y) || !mayBundleMul(n) || !isBundleTypeCompatible(x, m) ||
        !isBundleTypeCompatible(y, m) || !isBundleTypeCompatible(n, m))
        return m;
    const ILNode* stmt = dump_before("\n---------- distribution_of_Mul ----------\n", m);
    message("BundleMULOutside.distribution_of_Mul : (X + Y) * N ---> (X * N) + (Y * N)", "03");
    // All four parts are taken out first, so that freeing m later releases only m. The sum node is
    // kept, and with it the choice between addition and subtraction and the order of X and Y.
    IL_DetachNode(sum);
    IL_DetachNode(n);
    IL_DetachNode(x);
    IL_DetachNode(y);
    const TypePair t = IL_GetNodeType(m);
    ILNode* p1 = IL_NewNode(IL_MUL);
    IL_SetNodeType(p1, t.Attribute, t.TypeCode);
    ILNode* p2 = IL_NewNode(IL_MUL);
    IL_SetNodeType(p2, t.Attribute, t.TypeCode);
    ILNode* ncopy = IL_CopyTree(n);
    IL_SetOp(p1, 1, x);
    IL_SetParent(x, p1);
    IL_SetOp(p1, 2, ncopy);
    IL_SetParent(ncopy, p1);
    IL_SetOp(p2, 1, y);
    IL_SetParent(y, p2);
    IL_SetOp(p2, 2, n);
    IL_SetParent(n, p2);
    IL_SetOp(sum, 1, p1);
    IL_SetParent(p1, sum);
    IL_SetOp(sum, 2, p2);
    IL_SetParent(p2, sum);
    if (IL_Parent(m))
        IL_SwapNodes(m, sum);
    IL_FreeTree(m);
    reg(sum);
    ILNode* result = ConstantFoldingOfTree(sum);
    dump_after(stmt);
    return result;
}

// Works on the way down, before the operands are visited, so the integer sum it forms can still be
// bundled in the same walk: p + (i*4 + j*4) may become p + (i + j)*4.
void permuted_Pointer_Add(ILNode* a)
{
    if (!a)
        fail(__LINE__, "引数がNULL");
    if (IL_Kind(a) != IL_ADD)
        fail(__LINE__, "引数がADDノードではない");
    const uint32_t tc = IL_GetNodeType(a).TypeCode;
    const bool pointer = (tc & TYPECODE_IS_POINTER) || (NodeAttrCode(a) == ATTR_POINTER && !(tc & TYPECODE_IS_STRUCTURE));
    if (!pointer || !MayReassociate(a))
        return;
    ILNode* outer = nullptr;
    ILNode* inner = nullptr;
    for (int i = 1; i <= 2 && !outer; ++i)
        if (is_mul(IL_Op(a, i)) && IL_Op(a, 3 - i) && IL_Kind(IL_Op(a, 3 - i)) == IL_ADD && same_type(IL_Op(a, 3 - i), a)) {
            outer = IL_Op(a, i);
            inner = IL_Op(a, 3 - i);
        }
    if (!outer)
        return;
    ILNode* i1 = IL_Op(inner, 1);
    ILNode* i2 = IL_Op(inner, 2);
    // Exactly one operand of the inner sum must be a product; the other one is then the pointer z.
    if (!i1 || !i2 || is_mul(i1) == is_mul(i2))
        return;
    ILNode* product = is_mul(i1) ? i1 : i2;
    ILNode* z = is_mul(i1) ? i2 : i1;
    if (!same_type(product, outer) || (IL_GetNodeType(outer).TypeCode & TYPECODE_IS_POINTER) ||
        NodeAttrCode(outer) == ATTR_POINTER || !IL_KindTable[IL_Kind(z)].typed || !same_type(z, a))
        return;
    const ILNode* stmt = dump_before("\n---------- permuted_Pointer_Add ----------\n", a);
    message("BundleMULOutside.permuted_Pointer_Add : ((X * N) + Z) + (Y * N) ---> Z + ((X * N) + (Y * N))", "04");
    const TypePair ot = IL_GetNodeType(outer);
    // The inner sum held the pointer and had its type. After the swap it adds two integer
    // products, so it takes the type of the outer product.
    IL_SetNodeType(inner, ot.Attribute, ot.TypeCode);
    IL_SwapNodes(z, outer);
    /* the pointer stays the first operand of the sum */
    if (IL_Op(a, 2) == z) {
        IL_SetOp(a, 2, inner);
        IL_SetOp(a, 1, z);
    }
    reg(a);
    dump_after(stmt);
}

// Tries the direct pair first, and the search along the chain only if that fails and the option is
// on. At most one rewrite is made per call.
void bundleMulOutsideAtNode(ILNode* n)
{
    if (!n)
        fail(__LINE__, "引数がNULL");
    if (IL_Kind(n) != IL_ADD && IL_Kind(n) != IL_SUB)
        fail(__LINE__, "引数がADD/SUBじゃない");
    if (!mayBundleMul(n))
        return;
    ILNode *x = nullptr, *y = nullptr;
    if (findCommonFactorOperands(n, &x, &y)) {
        const ILNode* stmt = dump_before("\n---------- BundleMulOutside ----------\n", n);
        message("BundleMULOutside.BundleMulOutside : (X * N) + (Y * N) ---> (X + Y) * N", "01");
        bundleMulPair(n, x, y);
        dump_after(stmt);
        return;
    }
    ILNode *m = nullptr, *m2 = nullptr;
    if (!opt_mopt_change_add_sub_order_and_bundle_mul_outside || !findCommonFactorInChain(n, &m, &m2, &x, &y))
        return;
    const ILNode* stmt = dump_before("\n---------- ChangeAddSubOrderAndBundleMulOutside ----------\n", n);
    message("BundleMULOutside.ChangeAddSubOrderAndBundleMulOutside : Z + (X * N) + \u2026 + (Y * N) ---> (Y + X) * N + "
            "\u2026 + Z",
            "02");
    ILNode* p2 = IL_ParentThroughLinks(m2);
    ILNode* z = other_operand(n, m);
    // M is the minuend here, so exchanging Z with M2 would yield M - M2. Instead the subtraction
    // is moved to the top of the chain and the addition p2 is moved down to join the products.
    if (IL_Kind(n) == IL_SUB && IL_Op(n, 1) == m) {
        /* (M - Z) ... + M2 is ((M + M2) ...) - Z */
        ILNode* s2 = other_operand(p2, m2);
        IL_DetachNode(s2);
        IL_DetachNode(m2);
        // M2 is added directly to n: (M - Z) + M2. The two nodes trade levels, p2 ending up in M's
        // old place under n.
        if (s2 == n) {
            IL_SwapNodes(p2, n);
            IL_SwapNodes(m, p2);
        } else {
            // Other terms lie between, as in ((M - Z) + w) + M2. p2 goes to n's place inside s2, n
            // rises to the top, and s2 becomes its first operand: ((M + M2) + w) - Z.
            IL_SwapNodes(n, p2);
            IL_SwapNodes(m, s2);
        }
        IL_SetOp(p2, 1, m);
        IL_SetParent(m, p2);
        IL_SetOp(p2, 2, m2);
        IL_SetParent(m2, p2);
        reg(n);
        bundleMulPair(p2, x, y);
    } else {
        // Exchanging Z with M2 makes the two products neighbours under n. For (Z - M) + M2 this
        // gives (M2 - M) + Z, so the sign of M is preserved.
        IL_SwapNodes(z, m2);
        reg(p2);
        // x belongs to m and y to m2, so the side on which m stands decides the argument order.
        if (IL_Op(n, 1) == m)
            bundleMulPair(n, x, y);
        else if (IL_Op(n, 2) == m)
            bundleMulPair(n, y, x);
        else
            fail(__LINE__, "ADD/SUBの子供は2人兄弟のはず");
    }
    dump_after(stmt);
}

// Distribution and the pointer rewrite happen before the descent, bundling after it. A product
// split on the way down can therefore be put together again on the way up if its parts did not
// fold.
ILNode* bundleMulOutsideTree(ILNode* n)
{
    if (!n)
        return nullptr;
    if (opt_mopt_distribution_of_mul && is_mul(n))
        n = distribution_of_Mul(n);
    if (opt_mopt_permuted_pointer_add && IL_Kind(n) == IL_ADD)
        permuted_Pointer_Add(n);
    if (!IL_HasWalkableShape(n)) fail(__LINE__, "オペランドの数が変");
    if (IL_Shape(n) == IL_SHAPE_TERNARY) {
        /* a ternary node's third operand is left as it is */
        bundleMulOutsideTree(IL_Op(n, 1));
        bundleMulOutsideTree(IL_Op(n, 2));
    } else {
        IL_ForEachChild(n, [](ILNode* c) { bundleMulOutsideTree(c); });
    }
    if (IL_Kind(n) == IL_ADD || IL_Kind(n) == IL_SUB)
        bundleMulOutsideAtNode(n);
    return n;
}

// Walks the statements of each block in the current scope's DFN order and rewrites their operand
// trees, then folds each statement it did not skip.
void BundleMulOutside(void)
{
    if (!current_scope)
        return;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        if (!b->Stmt)
            continue;
        for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
            ILNode* next = IL_NextElement(h);
            ILNode* s = IL_Op(h, 1);
            h = next;
            if (!s || has_non_finite_const(s))
                continue;
            if (!IL_HasWalkableShape(s))
                fail(__LINE__, "オペランドの数が変");
            /* the statement's children, but not a ternary statement's third
             * operand; an assignment's target is entered only as an address
             * to rewrite */
            const int32_t count = IL_OperandCount(s);
            IL_ForEachChildAt(s, [&](ILNode* a, int operand) {
                if (count == 3 && operand == 3)
                    return;
                // An assignment's target may fail this test as a whole, so the second branch
                // checks only its address operands, allowing operand 2 to be absent.
                if (clean(a)) {
                    bundleMulOutsideTree(a);
                } else if (count == 2 && operand == 1 && a && IL_Kind(s) == IL_ASSIGN &&
                           (IL_Kind(a) == IL_BYTE_INDEX || IL_Kind(a) == IL_SCALE_INDEX || IL_Kind(a) == IL_INDIRECT) &&
                           clean(IL_Op(a, 1)) && (!IL_Op(a, 2) || clean(IL_Op(a, 2)))) {
                    bundleMulOutsideTree(a);
                }
            });
            // Folding comes after bundling because bundling can leave constant sums, such as the
            // (4 + 4) in (4 + 4)*i.
            ConstantFoldingOfTree(s);
        }
    }
    /* the rewritten and folded statements' variables were registered again:
     * their data flow is renewed before the next pass asks it (dead-code
     * elimination stopped on an Object left invalid by the folding) */
    Register_All_Objects_To_Reanalyze();
    Reanalyze_Registered_Objects();
}
