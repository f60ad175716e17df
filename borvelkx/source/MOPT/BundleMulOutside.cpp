/*
 * Bundling of multiplications: a common multiplier is factored out of a sum
 * or difference of two products, (X * N) + (Y * N) becoming (X + Y) * N, on
 * the way up each statement's trees, innermost sums first.  Unsigned and
 * pointer operations are left alone, and floating ones unless asked for.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "BackMain/phase_services.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/calculate.h"
#include "MOPT/constant_folding.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "hopt/hopt_services.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/ChangeEvaluationOrder", line, 1, text, nullptr); }

int32_t type_kind(const ILNode* n) { return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode); }
bool is_var(const ILNode* n) { return n && (IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP); }
bool is_simple(const ILNode* n) { return n && (is_var(n) || IL_Kind(n) == IL_CONST); }
bool is_mul(const ILNode* n) { return n && IL_Kind(n) == IL_MUL; }

bool has_non_finite_const(const ILNode* t)
{
    return Hopt_TreeHasNodeWith(t, [](const ILNode* n) {
        return IL_Kind(n) == IL_CONST && type_kind(n) == ATTR_KIND_FLOAT && !Hopt_IsFiniteFloatConst(n);
    });
}

bool clean(const ILNode* t) { return t && !Hopt_TreeHasDefOrUnoptVar(t); }

} // namespace

bool mayBundleMul(const ILNode* n)
{
    if (!n)
        fail(__LINE__, "引数がNULL");
    if (opt_mopt_permutation_level <= 0)
        return false;
    if (type_kind(n) == ATTR_KIND_FLOAT && !opt_mopt_bundle_mul_outside_to_float)
        return false;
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
    if (IL_Kind(n) == IL_CONST)
        keep = !(twin && is_var(xx));
    else if (is_var(n))
        keep = true;
    else if (!(twin && is_simple(xx)))
        return false;
    if (!keep) {
        /* the simple operand becomes the factor */
        ILNode* former_y = yy;
        xx = n;
        yy = twin;
        (void)former_y;
    }
    if (!isBundleTypeCompatible(xx, m1) || !isBundleTypeCompatible(yy, m1) || !isBundleTypeCompatible(n, m1))
        return false;
    *x = xx;
    *y = yy;
    return true;
}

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
        if (opt_back_logical_message)
            LogicalMsg_FormatLine("BundleMULOutside.BundleMulOutside : (X * N) + (Y * N) ---> (X + Y) * N", "KXC",
                                  "9.04", "03.27", "01", "mopt", 1);
        bundleMulPair(n, x, y);
    }
}

void bundleMulOutsideTree(ILNode* n)
{
    if (!n)
        return;
    switch (IL_Shape(n)) {
    case IL_SHAPE_LEAF:
        break;
    case IL_SHAPE_UNARY:
        bundleMulOutsideTree(IL_Op(n, 1));
        break;
    case IL_SHAPE_BINARY:
    case IL_SHAPE_TERNARY:
        bundleMulOutsideTree(IL_Op(n, 1));
        bundleMulOutsideTree(IL_Op(n, 2));
        break;
    case IL_SHAPE_LIST:
        for (ILNode* e = IL_ListFirst(n); e;) {
            ILNode* next = IL_NextElement(e);
            bundleMulOutsideTree(e);
            e = next;
        }
        break;
    default:
        fail(__LINE__, "オペランドの数が変");
    }
    if (IL_Kind(n) == IL_ADD || IL_Kind(n) == IL_SUB)
        bundleMulOutsideAtNode(n);
}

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
            switch (IL_Shape(s)) {
            case IL_SHAPE_LEAF:
                break;
            case IL_SHAPE_UNARY:
                if (clean(IL_Op(s, 1)))
                    bundleMulOutsideTree(IL_Op(s, 1));
                break;
            case IL_SHAPE_BINARY: {
                ILNode* a = IL_Op(s, 1);
                if (clean(a)) {
                    bundleMulOutsideTree(a);
                } else if (a && IL_Kind(s) == IL_ASSIGN &&
                           (IL_Kind(a) == IL_BYTE_INDEX || IL_Kind(a) == IL_SCALE_INDEX || IL_Kind(a) == IL_INDIRECT) &&
                           clean(IL_Op(a, 1)) && (!IL_Op(a, 2) || clean(IL_Op(a, 2)))) {
                    bundleMulOutsideTree(a);
                }
                if (clean(IL_Op(s, 2)))
                    bundleMulOutsideTree(IL_Op(s, 2));
                break;
            }
            case IL_SHAPE_TERNARY:
                for (int i = 1; i <= 2; ++i)
                    if (clean(IL_Op(s, i)))
                        bundleMulOutsideTree(IL_Op(s, i));
                break;
            case IL_SHAPE_LIST:
                for (ILNode* e = IL_ListFirst(s); e; e = IL_NextElement(e))
                    if (clean(e))
                        bundleMulOutsideTree(e);
                break;
            default:
                fail(__LINE__, "オペランドの数が変");
            }
            ConstantFoldingOfTree(s);
        }
    }
}
