/*
 * Complex multiplication and division, expanded inline into floating
 * operations on part temporaries.  A product folds negated operands into the
 * signs of its part products and skips the products that a real operand makes
 * zero.  A quotient by a complex value divides by the larger of the divisor's
 * two parts, chosen at run time, which keeps the intermediate values in range
 * where the textbook formula would overflow:
 *
 *   |c| >= |d|:  r = d/c, den = c + d*r, re = (a + b*r)/den, im = (b - a*r)/den
 *
 * for (a + bi) / (c + di); otherwise both operands are first multiplied by -i.
 */
#include <string_view>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "ComplexExpand/complex_expand.h"
#include "Dict/dict_mgr.h"
#include "Option/kx_option.h"

namespace {

/* A real value converted to complex: a CONV of a non-pointer FLOAT value of the
 * CONV's precision.  The CONV is removed and the value given back. */
ILNode* StripRealOperand(ILNode* operand, bool* is_real)
{
    *is_real = false;
    if (!operand || IL_Kind(operand) != IL_CONV || !Cx_IsComplex(operand))
        return operand;
    ILNode* value = IL_Op(operand, 1);
    const TypePair t = IL_GetNodeType(value);
    if (Attr_KindOfTypeCode(t.TypeCode) != ATTR_KIND_FLOAT || (t.TypeCode & TYPECODE_IS_POINTER) ||
        Attr_FloatClass(t.Attribute) != Cx_Precision(operand))
        return operand;
    IL_DetachNode(value);
    Cx_Replace(operand, value);
    IL_FreeNode(operand);
    *is_real = true;
    return value;
}

/* temp := value, inserted before the statement being expanded; gives back a
 * template of the temporary (copies of it are what the expressions use). */
ILNode* Assign(ILNode* value)
{
    ILNode* temp = Cx_NewTempOfType(value);
    ILNode* stmt = IL_NewNode(IL_ASSIGN);
    IL_SetOp(stmt, 1, temp);
    IL_SetParent(temp, stmt);
    IL_SetOp(stmt, 2, value);
    IL_SetParent(value, stmt);
    Cx_InsertBefore(stmt);
    return IL_CopyNode(temp);
}

ILNode* NewAssign(ILNode* target, ILNode* value)
{
    ILNode* stmt = IL_NewNode(IL_ASSIGN);
    IL_SetOp(stmt, 1, target);
    IL_SetParent(target, stmt);
    IL_SetOp(stmt, 2, value);
    IL_SetParent(value, stmt);
    return stmt;
}

ILNode* C(const ILNode* n) { return IL_CopyTree(n); }
ILNode* Mul(const ILNode* a, const ILNode* b) { return Cx_Binary(IL_MUL, C(a), C(b), a); }
ILNode* Neg(ILNode* a) { return Cx_Unary(IL_MINUS, a, a); }

bool StripMinus(ILNode** value)
{
    if (!*value || IL_Kind(*value) != IL_MINUS)
        return false;
    ILNode* inner = IL_DetachNode(IL_Op(*value, 1));
    IL_FreeNode(*value);
    *value = inner;
    return true;
}

/* The result temporaries rr and ri of a product or quotient, put in its place
 * as the context asks; gives back templates of the wanted ones. */
ILNode* ResultTemps(ILNode* node, ILNode** rr, ILNode** ri)
{
    ILNode* placed = ComplexExpand_NewPartTemps(node);
    *rr = *ri = nullptr;
    if (Cx.is_real && Cx.is_imag) {
        *rr = IL_CopyNode(placed);
        *ri = IL_CopyNode(Cx_PeekImag(placed));
    } else if (Cx.is_real) {
        *rr = IL_CopyNode(placed);
    } else {
        *ri = IL_CopyNode(placed);
    }
    return placed;
}

void Free(ILNode* n)
{
    if (n)
        IL_FreeTree(n);
}

/* Moves a block to just after pos in the layout chain (a new block starts
 * out chained in front of the function's epilogue). */
void LinkAfter(BBlock* b, BBlock* pos)
{
    if (b->BackSequence)
        b->BackSequence->Sequence = b->Sequence;
    if (b->Sequence)
        b->Sequence->BackSequence = b->BackSequence;
    b->Sequence = pos->Sequence;
    b->BackSequence = pos;
    if (pos->Sequence)
        pos->Sequence->BackSequence = b;
    pos->Sequence = b;
}

void Append(BBlock* block, ILNode* stmt) { BBlock_InsertStmt(nullptr, stmt, block, 0); }

} // namespace

ILNode* ComplexExpand_CombineProducts(ILNode* p, ILNode* q, bool p_negated, bool q_subtracted)
{
    if (!p_negated)
        return Cx_Binary(q_subtracted ? IL_SUB : IL_ADD, p, q, p);
    if (!q_subtracted)
        return Cx_Binary(IL_SUB, q, p, p);
    return Cx_Binary(IL_SUB, Neg(p), q, p);
}

ILNode* ComplexExpand_Mul(ILNode* mul)
{
    bool a_real = false, b_real = false;
    StripRealOperand(IL_Op(mul, 1), &a_real);
    StripRealOperand(IL_Op(mul, 2), &b_real);
    ILNode* a = IL_Op(mul, 1);
    ILNode* b = IL_Op(mul, 2);
    if (IL_Kind(a) == IL_LIB_CALL && IL_Kind(b) == IL_LIB_CALL && Cx_CalleeName(a) &&
        std::string_view(Cx_CalleeName(a)) == "_tk_conjg" && Cx_CalleeName(b) &&
        std::string_view(Cx_CalleeName(b)) == "_tk_conjg") {
        /* conj(x) * conj(y) = conj(x * y) */
        ILNode* first_arg = IL_ListFirst(IL_Op(a, 1));
        ILNode* x = IL_DetachNode(IL_Op(first_arg, 1));
        ILNode* y = IL_DetachNode(IL_Op(IL_ListFirst(IL_Op(b, 1)), 1));
        IL_DetachNode(a);
        IL_DetachNode(b);
        IL_FreeTree(b);
        Cx_Replace(mul, a);
        IL_SetOp(mul, 1, x);
        IL_SetParent(x, mul);
        IL_SetOp(mul, 2, y);
        IL_SetParent(y, mul);
        IL_SetOp(first_arg, 1, mul);
        IL_SetParent(mul, first_arg);
        bool whole = false;
        return ComplexExpand_LibCall(a, Cx_Precision(a), &whole);
    }
    ComplexExpand_PushPairTable();
    const bool re = Cx.is_real, im = Cx.is_imag, hoist = Cx.hoist;
    auto operand = [&](int k, bool real) {
        Cx.is_real = Cx.is_imag = !real;
        Cx.hoist = real;
        Cx_Expr(IL_Op(mul, k), false);
    };
    operand(1, a_real);
    operand(2, b_real);
    Cx.is_real = re;
    Cx.is_imag = im;
    Cx.hoist = hoist;
    ILNode* ar = IL_DetachNode(IL_Op(mul, 1));
    ILNode* br = IL_DetachNode(IL_Op(mul, 2));
    ILNode* ai = a_real ? nullptr : Cx_TakeImag(ar);
    ILNode* bi = b_real ? nullptr : Cx_TakeImag(br);
    ComplexExpand_PopPairTable();
    const bool n_ar = StripMinus(&ar), n_br = StripMinus(&br);
    const bool n_ai = StripMinus(&ai), n_bi = StripMinus(&bi);
    const bool s_rr = n_ar != n_br, s_ii = n_ai != n_bi, s_ri = n_ar != n_bi, s_ir = n_ai != n_br;
    ILNode* t1 = Assign(ar);
    ILNode* t2 = Assign(br);
    ILNode* t3 = a_real ? nullptr : Assign(ai);
    ILNode* t4 = b_real ? nullptr : Assign(bi);
    ILNode *rr = nullptr, *ri = nullptr;
    ILNode* result = ResultTemps(mul, &rr, &ri);
    IL_FreeNode(mul);
    if (rr) {
        ILNode* p = Mul(t1, t2);
        ILNode* value = nullptr;
        if (a_real || b_real)
            value = s_rr ? Neg(p) : p;
        else
            value = ComplexExpand_CombineProducts(p, Mul(t3, t4), s_rr, !s_ii);
        Cx_InsertBefore(NewAssign(rr, value));
    }
    if (ri) {
        ILNode* value = nullptr;
        if (a_real && b_real) {
            value = Cx_FloatZero((int32_t)(IL_GetNodeType(ri).Attribute & 7));
        } else if (a_real) {
            ILNode* p2 = Mul(t1, t4);
            value = s_ri ? Neg(p2) : p2;
        } else if (b_real) {
            ILNode* q2 = Mul(t3, t2);
            value = s_ir ? Neg(q2) : q2;
        } else {
            value = ComplexExpand_CombineProducts(Mul(t1, t4), Mul(t3, t2), s_ri, s_ir);
        }
        Cx_InsertBefore(NewAssign(ri, value));
    }
    Free(t1);
    Free(t2);
    Free(t3);
    Free(t4);
    return result;
}

ILNode* ComplexExpand_Div(ILNode* div)
{
    bool b_real = false;
    StripRealOperand(IL_Op(div, 2), &b_real);
    ComplexExpand_PushPairTable();
    const bool re = Cx.is_real, im = Cx.is_imag, hoist = Cx.hoist;
    Cx.is_real = Cx.is_imag = true;
    Cx.hoist = false;
    Cx_Expr(IL_Op(div, 1), false);
    Cx.is_real = Cx.is_imag = !b_real;
    Cx.hoist = b_real;
    Cx_Expr(IL_Op(div, 2), false);
    Cx.is_real = re;
    Cx.is_imag = im;
    Cx.hoist = hoist;
    ILNode* ar = IL_DetachNode(IL_Op(div, 1));
    ILNode* br = IL_DetachNode(IL_Op(div, 2));
    ILNode* ai = Cx_TakeImag(ar);
    ILNode* bi = b_real ? nullptr : Cx_TakeImag(br);
    ComplexExpand_PopPairTable();
    ILNode *rr = nullptr, *ri = nullptr;
    if (b_real) {
        ILNode* result = ResultTemps(div, &rr, &ri);
        IL_FreeNode(div);
        if (rr)
            Cx_InsertBefore(NewAssign(rr, Cx_Binary(IL_DIV, C(ar), C(br), ar)));
        if (ri)
            Cx_InsertBefore(NewAssign(ri, Cx_Binary(IL_DIV, C(ai), C(br), ai)));
        Free(ar);
        Free(ai);
        Free(br);
        return result;
    }
    ILNode* stmt = Cx_CurrentStatement();
    BBlock* head = IL_GetBBlockOfNode(stmt);
    BBlock* join = BBlock_Split(head, stmt);
    if (head->Sequence != join)
        LinkAfter(join, head);
    ILNode* result = ResultTemps(div, &rr, &ri);
    IL_FreeNode(div);
    const int32_t pattern = opt_complex_div_pattern == 0 ? 0 : 1;
    ILNode* t1 = Cx_NewTempOfType(br);
    ILNode* t2 = Cx_NewTempOfType(bi);
    ILNode* t3 = Cx_NewTempOfType(ar);
    ILNode* t4 = Cx_NewTempOfType(ai);
    BBlock* b1 = BBlock_New();
    BBlock* b2 = BBlock_New();
    if (pattern == 1) {
        Append(head, NewAssign(C(t1), C(br)));
        Append(head, NewAssign(C(t2), C(bi)));
        Append(head, NewAssign(C(t3), C(ar)));
        Append(head, NewAssign(C(t4), C(ai)));
    }
    ILNode* comp = IL_NewNode(IL_COMP);
    {
        uint32_t attribute = 0;
        const int32_t kind = Attr_FromAttrCode(&attribute, ATTR_SIGNED_INT_4);
        IL_SetNodeType(comp, attribute, (uint32_t)kind);
    }
    IL_SetWord32(comp, CX_WORD_COMP_RELATION, CX_COMP_GE);
    ILNode* abs_r = Cx_Unary(IL_ABS, C(br), br);
    ILNode* abs_i = Cx_Unary(IL_ABS, C(bi), bi);
    IL_SetOp(comp, 1, abs_r);
    IL_SetParent(abs_r, comp);
    IL_SetOp(comp, 2, abs_i);
    IL_SetParent(abs_i, comp);
    ILNode* branch = IL_NewNode(IL_IF);
    IL_SetOp(branch, 1, comp);
    IL_SetParent(comp, branch);
    Append(head, branch);
    BBlock_Connect(head, b1, EDGE_TAKEN);
    BBlock_Connect(b1, join, EDGE_UNCOND);
    BBlock_Connect(head, b2, EDGE_NOT_TAKEN);
    BBlock_Connect(b2, join, EDGE_UNCOND);
    BBlock_DeleteEdge(head, join);
    /* the layout: head, B1, B2, join (connecting a new block moves it, too) */
    LinkAfter(b1, head);
    LinkAfter(b2, b1);
    Cx.block = join;
    if (pattern == 0) {
        Append(b1, NewAssign(C(t1), C(br)));
        Append(b1, NewAssign(C(t2), C(bi)));
        Append(b1, NewAssign(C(t3), C(ar)));
        Append(b1, NewAssign(C(t4), C(ai)));
        Append(b2, NewAssign(C(t1), C(bi)));
        Append(b2, NewAssign(C(t2), Neg(C(br))));
        Append(b2, NewAssign(C(t3), C(ai)));
        Append(b2, NewAssign(C(t4), Neg(C(ar))));
    } else {
        ILNode* t5 = Cx_NewTempOfType(t1);
        ILNode* t6 = Cx_NewTempOfType(t3);
        Append(b2, NewAssign(C(t5), C(t1)));
        Append(b2, NewAssign(C(t1), C(t2)));
        Append(b2, NewAssign(C(t2), Neg(C(t5))));
        Append(b2, NewAssign(C(t6), C(t3)));
        Append(b2, NewAssign(C(t3), C(t4)));
        Append(b2, NewAssign(C(t4), Neg(C(t6))));
        Free(t5);
        Free(t6);
    }
    ILNode* t7 = Cx_NewTempOfType(t2);
    ILNode* t8 = Cx_NewTempOfType(t7);
    std::vector<ILNode*> quotient;
    quotient.push_back(NewAssign(C(t7), Cx_Binary(IL_DIV, C(t2), C(t1), t2)));
    quotient.push_back(NewAssign(C(t8), Cx_Binary(IL_ADD, Mul(t7, t2), C(t1), t7)));
    if (rr)
        quotient.push_back(
            NewAssign(C(rr), Cx_Binary(IL_DIV, Cx_Binary(IL_ADD, Mul(t7, t4), C(t3), t7), C(t8), t7)));
    if (ri)
        quotient.push_back(
            NewAssign(C(ri), Cx_Binary(IL_DIV, Cx_Binary(IL_SUB, C(t4), Mul(t7, t3), t4), C(t8), t4)));
    for (ILNode* s : quotient) {
        if (pattern == 0) {
            Cx_InsertBefore(s);
        } else {
            Append(b2, IL_CopyTree(s));
            Append(b1, s);
        }
    }
    for (ILNode* n : {t1, t2, t3, t4, t7, t8, ar, ai, br, bi, rr, ri})
        Free(n);
    return result;
}
