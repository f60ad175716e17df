/*
 * Fewer floating divisions under approximate floating-point optimization:
 * divisions move outward through additions, subtractions, negations and
 * multiplications and merge, so a / b + c / d is (a * d + c * b) / (b * d),
 * (a / b) / c is a / (b * c) and (a / b) * (c / d) is (a * c) / (b * d).
 *
 * Each node exports the division that its ancestors may still bring up: a
 * floating DIV exports itself; ADD, SUB, MUL and MINUS pass on what their
 * operands export; everything else (and a bracketed expression, unless
 * disbracket applies) exports nothing.  A divisor used twice goes into a
 * temporary assigned before the statement unless it is a leaf; a tree in no
 * statement (or seen from outside the middle-level driver) merges only
 * divisions by leaves.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_walk.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/algebra.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/Algebra", line, 1, text, nullptr); }

int32_t kind(const ILNode* n) { return IL_Kind(n); }
bool float_kind(const ILNode* n) { return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_FLOAT; }
bool is_leaf(const ILNode* n) { return n && IL_Shape(n) == IL_SHAPE_LEAF; }

void set_op(ILNode* parent, int i, ILNode* child)
{
    IL_SetOp(parent, i, child);
    if (child)
        IL_SetParent(child, parent);
}

ILNode* detach(ILNode* n)
{
    if (n && IL_Parent(n))
        IL_DetachNode(n);
    return n;
}

/* A new node typed from the ATTR code of `like`. */
ILNode* new_of(int32_t k, const ILNode* like)
{
    ILNode* n = IL_NewNode(k);
    const int32_t code = NodeAttrCode(like);
    TypePair t{0, 0};
    t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, code);
    if (code == ATTR_POINTER)
        t.TypeCode |= TYPECODE_IS_POINTER;
    if (code == ATTR_STRUCTURE)
        t.TypeCode |= TYPECODE_IS_STRUCTURE;
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

ILNode* binary(int32_t k, const ILNode* like, ILNode* a, ILNode* b)
{
    ILNode* n = new_of(k, like);
    set_op(n, 1, a);
    set_op(n, 2, b);
    return n;
}

void reg(ILNode* n)
{
    if (!TreeIsDetached && n)
        Register_RefPoints_Of_Tree(n);
}

bool merges_only_leaves() { return TreeIsDetached || !InMoptPhase; }

/* Whether d can be brought up to the target: only ADD, SUB, MINUS and MUL
 * lie between, and an ADD or SUB needs d's divisor in a temporary, which a
 * tree in no statement cannot have unless the divisor is a leaf. */
bool liftable_to(const ILNode* d, const ILNode* target)
{
    for (const ILNode* p = IL_ParentThroughLinks(d); p != target; p = IL_ParentThroughLinks(p)) {
        if (!p)
            return false;
        switch (kind(p)) {
        case IL_ADD:
        case IL_SUB:
            if (merges_only_leaves() && !is_leaf(IL_Op(d, 2)))
                return false;
            break;
        case IL_MINUS:
        case IL_MUL: break;
        default: return false;
        }
    }
    return true;
}

/* d (a DIV) takes the place of its parent p, which is freed. */
void take_place(ILNode* d, ILNode* p)
{
    detach(d);
    IL_SwapNodes(p, d);
    IL_FreeTree(p);
}

} // namespace

ILNode* HoistExpressionToTemp(ILNode* e)
{
    if (is_leaf(e))
        return detach(e);
    ILNode* head = IL_GetStmtHead(e);
    ILNode* stmt = head ? IL_Op(head, 1) : nullptr;
    BBlock* block = IL_GetBBlockOfNode(e);
    if (!stmt || !block)
        fail(__LINE__, "式が文の中にない。");
    return Make_Ref_Node_Of_Object(AssignToTempBefore(e, stmt, block), REF_USE);
}

void LiftDivision(ILNode* d, ILNode* target)
{
    while (IL_ParentThroughLinks(d) != target) {
        ILNode* p = IL_ParentThroughLinks(d);
        if (!p)
            fail(__LINE__, "除算の持ち上げ先が見つからない。");
        const bool first = IL_Op(p, 1) == d;
        switch (kind(p)) {
        case IL_ADD:
        case IL_SUB: {
            /* (A / B) op E is (A op E * B) / B; E op (A / B) is (E * B op A) / B */
            ILNode* b = HoistExpressionToTemp(IL_Op(d, 2));
            set_op(d, 2, b);
            ILNode* e = detach(IL_Op(p, first ? 2 : 1));
            ILNode* a = detach(IL_Op(d, 1));
            ILNode* mul = binary(IL_MUL, p, e, IL_CopyTree(b));
            ILNode* q = first ? binary(kind(p), p, a, mul) : binary(kind(p), p, mul, a);
            set_op(d, 1, q);
            take_place(d, p);
            break;
        }
        case IL_MINUS: {
            ILNode* a = detach(IL_Op(d, 1));
            ILNode* m = new_of(IL_MINUS, p);
            set_op(m, 1, a);
            set_op(d, 1, m);
            take_place(d, p);
            break;
        }
        case IL_MUL: {
            ILNode* e = detach(IL_Op(p, first ? 2 : 1));
            ILNode* a = detach(IL_Op(d, 1));
            set_op(d, 1, binary(IL_MUL, p, a, e));
            take_place(d, p);
            break;
        }
        default: fail(__LINE__, "除算の持ち上げで扱えないノード。");
        }
    }
}

ILNode* ReduceDivisions(ILNode* n, ILNode** exported)
{
    *exported = nullptr;
    if (!n)
        return nullptr;
    ILNode* d1 = nullptr;
    ILNode* d2 = nullptr;
    ILNode* unused = nullptr;
    /* each operand exports its division to its own slot, right to left */
    IL_ForEachChildAtRightToLeft(n, [&](ILNode* c, int operand) {
        ReduceDivisions(c, operand == 3 ? &unused : operand == 2 ? &d2 : &d1);
    });
    if (IL_IsList(n))
        d1 = nullptr; /* a list is no expression: what its elements export stays there */
    const int32_t k = kind(n);
    if ((k != IL_ADD && k != IL_SUB && k != IL_MUL && k != IL_DIV && k != IL_MINUS) || !float_kind(n))
        return n;
    ILNode* out = nullptr;
    switch (k) {
    case IL_ADD:
    case IL_SUB:
        if (merges_only_leaves() && ((d1 && !is_leaf(IL_Op(d1, 2))) || (d2 && !is_leaf(IL_Op(d2, 2)))))
            return n;
        if (!d1 || !d2) {
            out = d1 ? d1 : d2;
            break;
        }
        if (!liftable_to(d1, n) || !liftable_to(d2, n))
            return n;
        LiftDivision(d1, n);
        LiftDivision(d2, n);
        {
            /* (A / B) op (C / D) is (A * D op C * B) / (B * D) */
            ILNode* b = HoistExpressionToTemp(IL_Op(d1, 2));
            ILNode* dd = HoistExpressionToTemp(IL_Op(d2, 2));
            ILNode* cb = IL_CopyTree(b);
            ILNode* cd = IL_CopyTree(dd);
            set_op(d1, 2, dd);
            set_op(d2, 2, b);
            ChangeBinaryNodeKind(&d1, IL_MUL);
            ChangeBinaryNodeKind(&d2, IL_MUL);
            ILNode* m1 = detach(d1);
            ILNode* m2 = detach(d2);
            set_op(n, 1, binary(k, n, m1, m2));
            set_op(n, 2, binary(IL_MUL, n, cb, cd));
            ChangeBinaryNodeKind(&n, IL_DIV);
            reg(n);
            out = n;
        }
        break;
    case IL_MUL:
        if (!d1 || !d2) {
            out = d1 ? d1 : d2;
            break;
        }
        if (!liftable_to(d1, n) || !liftable_to(d2, n))
            return n;
        LiftDivision(d1, n);
        LiftDivision(d2, n);
        /* (A / B) * (C / D) is (A * C) / (B * D) */
        IL_SwapNodes(IL_Op(d1, 2), IL_Op(d2, 1));
        ChangeBinaryNodeKind(&d1, IL_MUL);
        ChangeBinaryNodeKind(&d2, IL_MUL);
        ChangeBinaryNodeKind(&n, IL_DIV);
        reg(n);
        out = n;
        break;
    case IL_DIV: {
        const bool with_divisor = opt_mopt_simplification_with_divisor != 0;
        if (with_divisor && d1 && d2 && liftable_to(d1, n) && liftable_to(d2, n)) {
            LiftDivision(d1, n);
            LiftDivision(d2, n);
            /* (A / B) / (C / D) is (A * D) / (C * B) */
            IL_SwapNodes(IL_Op(d1, 2), IL_Op(d2, 2));
            ChangeBinaryNodeKind(&d1, IL_MUL);
            ChangeBinaryNodeKind(&d2, IL_MUL);
            reg(n);
        } else if (d1 && liftable_to(d1, n)) {
            LiftDivision(d1, n);
            /* (A / B) / C is A / (B * C) */
            ILNode* c = detach(IL_Op(n, 2));
            ILNode* b = detach(IL_Op(d1, 2));
            ILNode* a = detach(IL_Op(d1, 1));
            set_op(n, 2, binary(IL_MUL, n, b, c));
            IL_SwapNodes(d1, a);
            IL_FreeTree(d1);
            reg(n);
        } else if (!d1 && d2 && with_divisor && liftable_to(d2, n)) {
            LiftDivision(d2, n);
            /* A / (C / D) is (A * D) / C */
            ILNode* a = detach(IL_Op(n, 1));
            ILNode* dd = detach(IL_Op(d2, 2));
            ILNode* c = detach(IL_Op(d2, 1));
            set_op(n, 1, binary(IL_MUL, n, a, dd));
            IL_SwapNodes(d2, c);
            IL_FreeTree(d2);
            reg(n);
        }
        out = n;
        break;
    }
    case IL_MINUS: out = d1; break;
    default: break;
    }
    if ((IL_GetNodeType(n).TypeCode & TYPECODE_PARENTHESIZED) && !MoptDisbracketAt(n))
        out = nullptr;
    *exported = out;
    return n;
}
