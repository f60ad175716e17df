/*
 * The data-size pass of the CIL optimizer: an expression stored into a char
 * or short variable is computed in that size where the low bits it keeps do
 * not depend on the promotion to int, so that byte and halfword operations
 * can be used; conditions of if statements test a masked char or short
 * variable in its own size.
 */
#include <cstdio>

#include "BackMain/function_record.h"
#include "MilGen/bitfold.h"
#include "MilGen/bitfold_bits.h"
#include "MilGen/mil_walk.h"
#include "Option/kx_option.h"

namespace {

// Narrows integer arithmetic to the char or short it is stored in, and tests masked small
// variables in their own size. cu_DataShrink walks an OPLST with two callbacks: shrink_expression
// for assignments and calls, shrink_statement for the conditions of IF nodes. An assigned value
// goes through shrink twice, first as a dry run and then with apply set, so rewriting starts after
// the whole value was accepted. The flag here is shared by the rewriting helpers:
// shrink_expression clears it before each attempt and reads it afterwards to decide whether to
// trace.
bool changed = false;

int32_t code_of(const CILNode* n)
{
    return cu_AttributeCodeOfCILNode(n);
}

const char* code_name(int32_t code)
{
    // The code is the index, so the order must follow the numbering of codes 0 to 6. The text is
    // used in traces alone.
    static const char* const names[] = {"VOID", "SI1", "UI1", "SI2", "UI2", "SI4", "UI4"};
    return code >= 0 && code <= 6 ? names[code] : "OTHER";
}

/* The value of an integer CNST, extended by its code. */
bool cnst_value(const CILNode* n, int64_t* v)
{
    if (!n || CIL_Code(n) != CIL_CNST || !CConst(n) || !cu_IsIntegerCode(code_of(n)))
        return false;
    // The low word is extended by the node's own code: 0xFF is -1 under SI1 but 255 under UI1, and
    // 0xFFFFFFFF under UI4 takes the default case as 4294967295.
    const uint32_t lo = Csym_Low(CConst(n));
    switch (code_of(n)) {
    case ATTR_SIGNED_INT_1: *v = (int8_t)lo; break;
    case ATTR_UNSIGNED_INT_1: *v = (uint8_t)lo; break;
    case ATTR_SIGNED_INT_2: *v = (int16_t)lo; break;
    case ATTR_UNSIGNED_INT_2: *v = (uint16_t)lo; break;
    case ATTR_SIGNED_INT_4: *v = (int32_t)lo; break;
    default: *v = lo; break;
    }
    return true;
}

bool value_fits(int64_t v, int32_t code)
{
    // A code without an integer size gives 0 bits and is refused. SI1 accepts -128 to 127, UI1
    // accepts 0 to 255.
    const int bits = 8 * cu_IntCodeSize(code);
    if (bits == 0)
        return false;
    if (cu_IntCodeSigned(code))
        return v >= -((int64_t)1 << (bits - 1)) && v < ((int64_t)1 << (bits - 1));
    return v >= 0 && v < ((int64_t)1 << bits);
}

void set_code(CILNode* n, int32_t t)
{
    if (code_of(n) != t) {
        cu_SetAttributeCodeOfCILNode(n, t);
        changed = true;
    }
}

/* cu_DataShrinkEXP2: whether n can be computed in t; with `apply` it is. */
bool shrink(CILNode* n, int32_t t, bool apply)
{
    // Without apply nothing is modified. A call with apply must follow a dry run that returned
    // true, since the operators below do not check the results of their applied calls.
    if (!n || !cu_IsIntegerCode(t) || !cu_IsIntegerCode(code_of(n)))
        return false;
    switch (CIL_Code(n)) {
    case CIL_ASGN:
        if (code_of(CIL_Op(n, 1)) != t || !shrink(CIL_Op(n, 2), t, apply))
            return false;
        if (apply)
            set_code(n, t);
        return true;
    case CIL_CONV: {
        // A CONV narrower than t has to stay: when (char)x goes into a short, the cut to 8 bits is
        // part of the value.
        CILNode* x = CIL_Op(n, 1);
        /* a conversion from another kind (a floating value) keeps its own size */
        if (cu_IntCodeSize(code_of(n)) < cu_IntCodeSize(t) || !x || !cu_IsIntegerCode(code_of(x)))
            return false;
        if (!apply)
            return true;
        // A refusal by the operand does no harm, because the CONV itself can still deliver code t.
        if (shrink(x, t, false))
            shrink(x, t, true);
        // Narrowing may have replaced the operand node, so it is fetched again.
        x = CIL_Op(n, 1);
        const int32_t old = code_of(n);
        /* an operand already of code t needs no conversion either */
        if (code_of(x) == t) {
            // x is detached first, since freeing n takes what is still below it.
            CIL_DetachNode(x);
            MilGen_Replace(n, x);
            MilGen_FreeTree(n);
            if (!opt_mil_gen_no_cast_deleted)
                CwSet(x, 0, CHeader(x) | 1u << 15);
            changed = true;
            CilOpt_DumpPrintf(0, 3, "cu_DataShrinkEXP2: stmt:%dの%sノードの上のCONVを除去した。%s -> %s",
                              (int)cu_StatementNumber(x), Cif_NodeName[CIL_Code(x)], code_name(old), code_name(t));
        } else {
            // The operand has another code, so the CONV is retargeted: (int)s of a short s, stored
            // in a char, becomes (char)s.
            set_code(n, t);
            CilOpt_DumpPrintf(0, 3, "cu_DataShrinkEXP2: stmt:%dの%sノードを縮小した。%s -> %s",
                              (int)cu_StatementNumber(n), Cif_NodeName[CIL_Code(n)], code_name(old), code_name(t));
        }
        return true;
    }
    case CIL_BAND: case CIL_BOR: case CIL_BXOR: case CIL_ADD: case CIL_SUB: case CIL_MUL:
        // The low bits of these results depend only on the low bits of the operands: 200 + 100 is
        // 300, and its low byte 44 is also what a byte addition gives. Both operands must pass
        // before either is rewritten, or a refusal by the second would leave the first one
        // narrowed alone.
        if (!shrink(CIL_Op(n, 1), t, false) || !shrink(CIL_Op(n, 2), t, false))
            return false;
        if (apply) {
            shrink(CIL_Op(n, 1), t, true);
            shrink(CIL_Op(n, 2), t, true);
            set_code(n, t);
        }
        return true;
    case CIL_BNOT:
        if (!shrink(CIL_Op(n, 1), t, apply))
            return false;
        if (apply)
            set_code(n, t);
        return true;
    case CIL_DIV: case CIL_MOD: {
        CILNode* a = CIL_Op(n, 1);
        CILNode* b = CIL_Op(n, 2);
        // Quotients depend on the high bits too: 300 / 7 is 42, but with 300 cut to 44 it would be
        // 6. So both operands must be int conversions of values that already have code t, where
        // nothing is cut.
        if (!a || !b || CIL_Code(a) != CIL_CONV || CIL_Code(b) != CIL_CONV || code_of(n) != ATTR_SIGNED_INT_4 ||
            code_of(a) != ATTR_SIGNED_INT_4 || code_of(b) != ATTR_SIGNED_INT_4 || code_of(CIL_Op(a, 1)) != t ||
            code_of(CIL_Op(b, 1)) != t || cu_IntCodeSize(t) > 2)
            return false;
        if (!shrink(a, t, false) || !shrink(b, t, false))
            return false;
        if (apply) {
            shrink(a, t, true);
            shrink(b, t, true);
            set_code(n, t);
        }
        return true;
    }
    case CIL_ID: {
        const DictSymbol* s = CSym(n);
        // A variable's node keeps its own code even with apply set; the answer only says whether
        // its low bits can serve. One smaller than t is refused, as it would need widening.
        if (!s || Sym_Is(s, TI_IS_BIT_FIELD) || CHeaderBit(n, 13) || ((Cw(n, 1) >> 20) & 1))
            return false;
        if (opt_mil_gen_unoptimize_global_var && Sym_Class(s) != CLASS_AUTO && Sym_Class(s) != 5)
            return false;
        return cu_IntCodeSize(t) <= cu_IntCodeSize(code_of(n));
    }
    case CIL_CNST: {
        int64_t v;
        // A constant must keep its value in t. For UI1, 255 passes, while 256 and -1 make the
        // operator above refuse.
        if (!cnst_value(n, &v) || !value_fits(v, t) || !value_fits(v, code_of(n)))
            return false;
        if (apply && code_of(n) != t) {
            CILNode* k = cu_CreateConstNode(v, t);
            if (!k)
                return false;
            MilGen_Replace(n, k);
            MilGen_FreeTree(n);
            changed = true;
        }
        return true;
    }
    default:
        return false;
    }
}

bool is_compound(int32_t code)
{
    // Compound operators whose low result bits follow from the low bits of both sides; division
    // and shifts are not among them.
    return code == CIL_AADD || code == CIL_ASUB || code == CIL_AMUL || code == CIL_ABOR || code == CIL_ABAND ||
           code == CIL_ABXOR;
}

/* cu_DataShrinkSH: (uchar)((int)v >> c) shifts v in its own size. */
void shrink_shift(CILNode* outer, CILNode* asgn)
{
    if (!outer || CIL_Code(outer) != CIL_CONV)
        return;
    const int32_t oc = code_of(outer);
    CILNode* sh = CIL_Op(outer, 1);
    // Only unsigned codes qualify: v is zero-extended to int, so the right shift brings in zeros
    // in either size, and 200 >> 3 is 25 both ways. shrink refuses shift nodes, so a shift still
    // has its int code here.
    if ((oc != ATTR_UNSIGNED_INT_1 && oc != ATTR_UNSIGNED_INT_2) || !sh || CIL_Code(sh) != CIL_SFTR ||
        code_of(sh) != ATTR_SIGNED_INT_4)
        return;
    CILNode* inner = CIL_Op(sh, 1);
    CILNode* c = CIL_Op(sh, 2);
    if (!inner || CIL_Code(inner) != CIL_CONV || code_of(inner) != ATTR_SIGNED_INT_4 || !c || CIL_Code(c) != CIL_CNST ||
        code_of(c) != ATTR_SIGNED_INT_4)
        return;
    CILNode* v = CIL_Op(inner, 1);
    if (!v || CIL_Code(v) != CIL_ID || code_of(v) != oc || !CSym(v) || Sym_Is(CSym(v), TI_IS_BIT_FIELD))
        return;
    CILNode* target = asgn ? CIL_Op(asgn, 1) : nullptr;
    // The shift takes the small code itself when its result goes straight into a plain variable of
    // that code; for another target, such as an int, it is done as UI4.
    const bool same = asgn && CIL_Op(asgn, 2) == outer && target && CIL_Code(target) == CIL_ID && CSym(target) &&
                      !Sym_Is(CSym(target), TI_IS_BIT_FIELD) && code_of(target) == oc;
    CIL_DetachNode(v);
    MilGen_Replace(inner, v);
    MilGen_FreeTree(inner);
    cu_SetAttributeCodeOfCILNode(sh, same ? oc : ATTR_UNSIGNED_INT_4);
    changed = true;
    CilOpt_DumpPrintf(0, 1, "cu_DataShrinkSH:2(3) stmt:%dを変換した", (int)cu_StatementNumber(sh));
}

/* cu_DataShrinkOfFUNC: the arguments of a call of a function whose
 * parameters are known keep the width of their parameters: when every
 * argument's value has the integer code of its parameter, an argument of
 * another code takes its value's code. */
void shrink_call_arguments(CILNode* call)
{
    const CILNode* callee = CIL_Op(call, 2);
    const DictSymbol* f = callee && CIL_Code(callee) == CIL_ID ? CSym(callee) : nullptr;
    if (!f || Sym_Kind(f) != KIND_FUNCTION || !f->Func)
        return;
    const DictSymbol* first = static_cast<const FunctionRecord*>(f->Func)->DeclParamList;
    CILNode* args = CIL_Op(call, 1);
    if (!first || !args || CIL_Arity(args) != CIL_LIST)
        return;
    const DictSymbol* p = first;
    CILNode* a = CIL_ListFirst(args);
    // This loop only checks. One argument that is not an integer, or whose parameter has another
    // code, leaves the whole call unchanged.
    for (; a && p; a = CIL_Next(a), p = p->Next) {
        const int32_t code = code_of(CIL_Op(a, 1));
        if (CIL_Code(a) != CIL_ARG || !CIL_Op(a, 1) || !cu_IsIntegerCode(code) || Sym_Kind(p) != KIND_PARAMETER ||
            Attr_CodeOfType(Dict_GetSymbolType(&p->Attribute)) != code)
            return;
    }
    // Both lists must end together, so a call with more or fewer arguments than declared
    // parameters is left alone.
    if (a || p)
        return;
    bool any = false;
    for (a = CIL_ListFirst(args); a; a = CIL_Next(a)) {
        const int32_t code = code_of(CIL_Op(a, 1));
        if (code_of(a) != code) {
            cu_SetAttributeCodeOfCILNode(a, code);
            any = true;
        }
    }
    if (any)
        CilOpt_DumpPrintf(0, 1, "cu_DataShrinkOfFUNC: stmt:%dを変換した", (int)cu_StatementNumber(call));
}

CILNode* shrink_expression(CILNode* n)
{
    const int32_t code = CIL_Code(n);
    if (code == CIL_ASGN || is_compound(code)) {
        const int32_t t = code_of(CIL_Op(n, 1));
        CILNode* value = CIL_Op(n, 2);
        // In plain and compound assignments alike, only the right side is rewritten.
        if (cu_IsIntegerCode(t) && cu_IsIntegerCode(code_of(value)) && cu_IntCodeSize(t) <= 2) {
            changed = false;
            if (shrink(value, t, false))
                shrink(CIL_Op(n, 2), t, true);
            if (changed) {
                CilOpt_DumpPrintf(0, 1, "cu_DataShrinkOfEXP: stmt:%dを変換した", (int)cu_StatementNumber(n));
                CilOpt_DumpTree(0, 2, n);
            }
        }
    }
    // This runs after the narrowing and for integer targets of any size, so int i = (uchar)(v >>
    // 3) is handled too.
    if (code == CIL_ASGN && cu_IsIntegerCode(code_of(n)))
        shrink_shift(CIL_Op(n, 2), n);
    if (code == CIL_FUNC && opt_mil_gen_cilopt_data_shrink_func_param)
        shrink_call_arguments(n);
    return n;
}

/* 30.10: ((int)v op c1) cmp c2 is tested in v's own code. */
CILNode* bitop_const_with_const(CILNode* comp)
{
    if (!opt_mil_gen_cilopt_transform_comp_simple_var_bitop_const_with_const || CIL_Code(comp) != CIL_COMP ||
        code_of(comp) != ATTR_SIGNED_INT_4)
        return comp;
    CILNode* op = CIL_Op(comp, 1);
    CILNode* c2 = CIL_Op(comp, 2);
    if (!op || (CIL_Code(op) != CIL_BAND && CIL_Code(op) != CIL_BOR && CIL_Code(op) != CIL_BXOR) ||
        code_of(op) != ATTR_SIGNED_INT_4)
        return comp;
    CILNode* cv = CIL_Op(op, 1);
    CILNode* c1 = CIL_Op(op, 2);
    if (!cv || CIL_Code(cv) != CIL_CONV || code_of(cv) != ATTR_SIGNED_INT_4)
        return comp;
    CILNode* v = CIL_Op(cv, 1);
    const int32_t vc = code_of(v);
    if (!v || CIL_Code(v) != CIL_ID || !CSym(v) || Sym_Is(CSym(v), TI_IS_BIT_FIELD) || ((Cw(v, 1) >> 20) & 1) ||
        (vc != ATTR_SIGNED_INT_1 && vc != ATTR_UNSIGNED_INT_1 && vc != ATTR_SIGNED_INT_2 && vc != ATTR_UNSIGNED_INT_2))
        return comp;
    int64_t k1, k2;
    // Both constants must fit v's code. For an unsigned char v, (v & 0x80) compared with 0x80
    // passes, while a comparison with 256 stays in int.
    if (code_of(c1) != ATTR_SIGNED_INT_4 || code_of(c2) != ATTR_SIGNED_INT_4 || !cnst_value(c1, &k1) ||
        !cnst_value(c2, &k2) || !value_fits(k1, vc) || !value_fits(k2, vc))
        return comp;
    // Both constants are made before the tree is touched, so a failure leaves comp whole.
    CILNode* n1 = cu_CreateConstNode(k1, vc);
    CILNode* n2 = cu_CreateConstNode(k2, vc);
    if (!n1 || !n2)
        return comp;
    CIL_DetachNode(v);
    MilGen_Replace(cv, v);
    MilGen_FreeTree(cv);
    MilGen_Replace(c1, n1);
    MilGen_FreeTree(c1);
    MilGen_Replace(c2, n2);
    MilGen_FreeTree(c2);
    cu_SetAttributeCodeOfCILNode(op, vc);
    const int form = CIL_Code(op) == CIL_BAND ? 1 : CIL_Code(op) == CIL_BOR ? 2 : 3;
    CilOpt_DumpPrintf(0, 1, "cu_Transform_COMP_SimpleVar_BitOp_Const_With_Const(30.10)(%d): stmt:%dを変換した", form,
                      (int)cu_StatementNumber(comp));
    CilOpt_DumpTree(0, 2, comp);
    return comp;
}

bool is_zero_test(const CILNode* comp)
{
    const CILNode* x = CIL_Op(comp, 1);
    int64_t v;
    return ((Cw(comp, 1) >> 20) & 0xF) == 3 && x &&
           (CIL_Code(x) == CIL_COMP || CIL_Code(x) == CIL_SCAND || CIL_Code(x) == CIL_SCOR) &&
           cnst_value(CIL_Op(comp, 2), &v) && v == 0;
}

CILNode* shrink_condition(CILNode* n)
{
    if (!n)
        return n;
    if (CIL_Code(n) == CIL_SCAND || CIL_Code(n) == CIL_SCOR) {
        // The results can be dropped, because the rewrite works below the COMP and hands back the
        // same node.
        shrink_condition(CIL_Op(n, 1));
        shrink_condition(CIL_Op(n, 2));
        return n;
    }
    if (CIL_Code(n) != CIL_COMP)
        return n;
    if (is_zero_test(n)) {
        // A condition compared with 0 only wraps another one, so the inner condition is the one to
        // narrow.
        shrink_condition(CIL_Op(n, 1));
        return n;
    }
    return bitop_const_with_const(n);
}

CILNode* shrink_statement(CILNode* n)
{
    if (CIL_Code(n) == CIL_IF && CIL_Op(n, 1))
        shrink_condition(CIL_Op(n, 1));
    return n;
}

} // namespace

CILNode* cu_DataShrink(CILNode* list)
{
    // Anything but an OPLST, null included, comes back untouched.
    if (!list || CIL_Code(list) != CIL_OPLST)
        return list;
    CilOpt_DumpPrintf(0, 0, "cu_DataShrink(): 開始");
    static const CuWalkTable table = {nullptr, nullptr, shrink_statement, nullptr, shrink_expression, nullptr};
    list = cu_WalkCIL(list, &table);
    CilOpt_DumpPrintf(0, 0, "cu_DataShrink(): 終了");
    return list;
}
