/*
 * Condition rules of the CIL optimizer: masked tests of simple variables
 * against 0, repeated tests, negated conjunctions and "?:" tests.  Each rule
 * runs under its own mil_gen option and writes its trace line when it
 * rewrites.
 */
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "MilGen/bitfold.h"
#include "MilGen/bitfold_bits.h"
#include "MilGen/mil_walk.h"
#include "Option/kx_option.h"

namespace {

enum { OP_GT = 0, OP_LT = 1, OP_NE = 2, OP_EQ = 3, OP_GE = 4, OP_LE = 5 };

int32_t mirror_op(int32_t op)
{
    switch (op) {
    case OP_GT: return OP_LT;
    case OP_LT: return OP_GT;
    case OP_GE: return OP_LE;
    case OP_LE: return OP_GE;
    default: return op;
    }
}

int32_t code_of(const CILNode* n)
{
    return cu_AttributeCodeOfCILNode(n);
}

/* The value of a CNST of an integer code, extended by that code. */
bool cnst_value(const CILNode* n, int64_t* value)
{
    if (!n || CIL_Code(n) != CIL_CNST || !CConst(n))
        return false;
    const int32_t code = code_of(n);
    if (!cu_IsIntegerCode(code))
        return false;
    const uint32_t lo = Csym_Low(CConst(n));
    switch (code) {
    case ATTR_SIGNED_INT_1: *value = (int8_t)lo; break;
    case ATTR_UNSIGNED_INT_1: *value = (uint8_t)lo; break;
    case ATTR_SIGNED_INT_2: *value = (int16_t)lo; break;
    case ATTR_UNSIGNED_INT_2: *value = (uint16_t)lo; break;
    case ATTR_SIGNED_INT_4: *value = (int32_t)lo; break;
    default: *value = lo; break;
    }
    return true;
}

/* A constant value: a CNST, or MINUS of an SI2 or SI4 CNST. */
bool const_value(const CILNode* n, int64_t* value)
{
    if (!n)
        return false;
    if (CIL_Code(n) == CIL_CNST)
        return cnst_value(n, value);
    if (CIL_Code(n) == CIL_MINUS && cu_IsIntegerCode(code_of(n))) {
        const CILNode* k = CIL_Op(n, 1);
        const int32_t kc = code_of(k);
        int64_t v;
        if ((kc == ATTR_SIGNED_INT_2 || kc == ATTR_SIGNED_INT_4) && cnst_value(k, &v)) {
            *value = -v;
            return true;
        }
    }
    return false;
}

struct ConstExp {
    CILNode* node = nullptr; /* the whole constant side */
    int64_t value = 0;
    int32_t code = 0;  /* the side's code (the CONV's in form 2) */
    int32_t inner = 0; /* the constant value's own code */
    int form = 0;
};

bool const_exp(CILNode* n, ConstExp* out)
{
    if (!n)
        return false;
    int64_t v;
    const int32_t c = code_of(n);
    if ((c == ATTR_SIGNED_INT_4 || c == ATTR_UNSIGNED_INT_4) && const_value(n, &v)) {
        *out = ConstExp{};
        out->node = n;
        out->value = v;
        out->code = out->inner = c;
        out->form = 1;
        return true;
    }
    if (CIL_Code(n) == CIL_CONV && cu_IsIntegerCode(c)) {
        CILNode* k = CIL_Op(n, 1);
        const int32_t kc = code_of(k);
        if ((kc == ATTR_SIGNED_INT_4 || kc == ATTR_UNSIGNED_INT_4) && const_value(k, &v) && v >= 0) {
            *out = ConstExp{};
            out->node = n;
            out->value = v;
            out->code = c;
            out->inner = kc;
            out->form = 2;
            return true;
        }
    }
    return false;
}

bool plain_const(const ConstExp& k, int32_t code)
{
    return k.form == 1 && k.code == code;
}

bool conv_const(const ConstExp& k, int32_t conv_code, int32_t inner)
{
    return k.form == 2 && k.code == conv_code && k.inner == inner;
}

bool has_volatile(const CILNode* n)
{
    return cu_CountVolatileNodes(n) != 0;
}

/* A simple variable: an ID of an integer code, not a bit-field nor a bit
 * region, and (unless allowed) neither volatile nor of an excluded symbol. */
bool simple_var(const CILNode* n, bool allow_volatile)
{
    if (!n || CIL_Code(n) != CIL_ID || !CSym(n) || !cu_IsIntegerCode(code_of(n)))
        return false;
    if ((Cw(n, 1) >> 20) & 1)
        return false;
    if (Sym_Is(CSym(n), TI_IS_BIT_FIELD))
        return false;
    if (!allow_volatile && (CHeaderBit(n, 13) || cu_IsExcludedSymbol(CSym(n))))
        return false;
    return true;
}

struct Masked {
    CILNode* node = nullptr; /* the bit operation */
    CILNode* var = nullptr;  /* the ID */
    int32_t varCode = 0;
    ConstExp mask;
};

int64_t code_limit_bits(int32_t code)
{
    return 8 * cu_IntCodeSize(code);
}

bool fits_bits(int64_t v, int32_t code)
{
    const int64_t bits = code_limit_bits(code);
    return v >= 0 && (bits >= 63 || v < ((int64_t)1 << bits));
}

bool masked_side(CILNode* vside, CILNode* kside, bool allow_volatile, Masked* out, int* pattern)
{
    ConstExp k;
    if (!const_exp(kside, &k))
        return false;
    CILNode* var = vside;
    bool under_conv = false;
    if (vside && CIL_Code(vside) == CIL_CONV) {
        var = CIL_Op(vside, 1);
        under_conv = true;
    }
    if (!simple_var(var, allow_volatile))
        return false;
    const int32_t vc = code_of(var);
    int p = 0;
    if (under_conv) {
        if (code_of(vside) == ATTR_SIGNED_INT_4 && cu_IntCodeSize(vc) <= 2 && plain_const(k, ATTR_SIGNED_INT_4))
            p = 1;
    } else if (vc == ATTR_SIGNED_INT_4) {
        if (plain_const(k, ATTR_SIGNED_INT_4))
            p = 2;
        else if (conv_const(k, ATTR_SIGNED_INT_4, ATTR_UNSIGNED_INT_4))
            p = 3;
    } else if (vc == ATTR_UNSIGNED_INT_4) {
        if (conv_const(k, ATTR_UNSIGNED_INT_4, ATTR_SIGNED_INT_4))
            p = 4;
        else if (plain_const(k, ATTR_UNSIGNED_INT_4))
            p = 5;
    }
    if (!p || k.value <= 0 || !fits_bits(k.value, vc))
        return false;
    out->var = var;
    out->varCode = vc;
    out->mask = k;
    *pattern = p;
    return true;
}

/* cu_IsSimpleVarBinOpExp: v op c (either order) of the bit operation `op`. */
bool masked_variable(CILNode* n, int32_t op, bool allow_volatile, Masked* out)
{
    if (!n || CIL_Code(n) != op || !cu_IsIntegerCode(code_of(n)))
        return false;
    int pattern = 0;
    if (!masked_side(CIL_Op(n, 1), CIL_Op(n, 2), allow_volatile, out, &pattern) &&
        !masked_side(CIL_Op(n, 2), CIL_Op(n, 1), allow_volatile, out, &pattern))
        return false;
    out->node = n;
    CilOpt_DumpPrintf(0, 3, "cu_IsSimpleVarBinOpExp: pattern:%dに適合した", pattern);
    return true;
}

struct MaskedComp {
    int32_t op = 0;
    Masked m;
    ConstExp k; /* the compared constant */
};

/* cu_IsSimpleVarBitOpComp: (v op c) cmp k, the masked side on the left (or,
 * with cilopt_pattern_match 3 and more, on the right, the operator mirrored). */
bool masked_comparison(CILNode* comp, int32_t op, bool allow_volatile, MaskedComp* out)
{
    if (!comp || CIL_Code(comp) != CIL_COMP || code_of(comp) != ATTR_SIGNED_INT_4)
        return false;
    for (int side = 1; side <= 2; ++side) {
        if (side == 2 && opt_mil_gen_cilopt_pattern_match < 3)
            return false;
        Masked m;
        ConstExp k;
        if (!masked_variable(CIL_Op(comp, side), op, allow_volatile, &m) || !const_exp(CIL_Op(comp, 3 - side), &k))
            continue;
        const int32_t mc = code_of(m.node);
        int pattern = 0;
        if (mc == ATTR_SIGNED_INT_4 && plain_const(k, ATTR_SIGNED_INT_4))
            pattern = 1;
        else if (mc == ATTR_UNSIGNED_INT_4 && plain_const(k, ATTR_UNSIGNED_INT_4))
            pattern = 2;
        else if (mc == ATTR_UNSIGNED_INT_4 && conv_const(k, ATTR_UNSIGNED_INT_4, ATTR_SIGNED_INT_4))
            pattern = 3;
        else if (mc == ATTR_UNSIGNED_INT_4 && plain_const(k, ATTR_SIGNED_INT_4) && k.value == 0)
            pattern = 4;
        if (!pattern)
            continue;
        out->op = side == 1 ? cu_CompareOp(comp) : mirror_op(cu_CompareOp(comp));
        out->m = m;
        out->k = k;
        CilOpt_DumpPrintf(0, 3, "cu_IsSimpleVarBitOpComp: pattern:%dに適合した", pattern);
        return true;
    }
    return false;
}

int64_t max_of_code(int32_t code)
{
    switch (code) {
    case ATTR_SIGNED_INT_1: return 127;
    case ATTR_UNSIGNED_INT_1: return 255;
    case ATTR_SIGNED_INT_2: return 32767;
    case ATTR_UNSIGNED_INT_2: return 65535;
    default: return 2147483647;
    }
}

/* 30.18: (v & c) op 0 with c positive: ">" and "<=" become "!=" and "==";
 * "<" and ">=" are constant and become 0 != 0 and 0 == 0. */
CILNode* transform_band_const_with_zero(CILNode* comp)
{
    if (!opt_mil_gen_cilopt_transform_comp_simple_var_band_const_with_zero)
        return comp;
    MaskedComp mc;
    if (!masked_comparison(comp, CIL_BAND, false, &mc) || mc.k.value != 0)
        return comp;
    if (mc.m.mask.value <= 0 || mc.m.mask.value > max_of_code(mc.m.varCode))
        return comp;
    char form = 0;
    switch (mc.op) {
    case OP_GT: cu_SetCompareOp(comp, OP_NE); form = 'a'; break;
    case OP_LE: cu_SetCompareOp(comp, OP_EQ); form = 'd'; break;
    case OP_LT:
    case OP_GE: {
        if (has_volatile(comp))
            return comp;
        CILNode* zero1 = cu_CreateConstNode(0, ATTR_SIGNED_INT_4);
        CILNode* zero2 = cu_CreateConstNode(0, ATTR_SIGNED_INT_4);
        if (!zero1 || !zero2)
            return comp;
        cu_ReplaceAndFree(CIL_Op(comp, 1), zero1);
        cu_ReplaceAndFree(CIL_Op(comp, 2), zero2);
        form = mc.op == OP_LT ? 'b' : 'c';
        cu_SetCompareOp(comp, mc.op == OP_LT ? OP_NE : OP_EQ);
        break;
    }
    default: return comp;
    }
    cu_TraceRewrite(comp, "cu_Transform_COMP_SimpleVar_BAND_Const_With_Zero(30.18)(%c): stmt:%dを変換した", form,
                  (int)cu_StatementNumber(comp));
    return comp;
}

/* 30.23: (v & m) == m with m a single bit becomes (v & m) != 0. */
CILNode* transform_band_bitmask_eq_bitmask(CILNode* comp)
{
    if (!opt_mil_gen_cilopt_transform_comp_simple_var_band_bitmask_with_bitmask)
        return comp;
    MaskedComp mc;
    if (!masked_comparison(comp, CIL_BAND, true, &mc) || mc.op != OP_EQ)
        return comp;
    const int64_t m = mc.m.mask.value;
    if (mc.k.value != m || m <= 0 || (m & (m - 1)) != 0 || !fits_bits(m, mc.m.varCode))
        return comp;
    CILNode* zero = cu_CreateConstNode(0, code_of(mc.m.node));
    if (!zero)
        return comp;
    cu_ReplaceAndFree(mc.k.node, zero);
    cu_SetCompareOp(comp, OP_NE);
    cu_TraceRewrite(comp, "cu_Transform_COMP_SimpleVar_BAND_Bitmask_EQ_Bitmask(30.23): stmt:%dを変換した",
                  (int)cu_StatementNumber(comp));
    return comp;
}

/* 6.16: an unsigned variable greater than 0 becomes a test against 0 in the
 * variable's own code. */
CILNode* transform_simple_var_with_zero(CILNode* comp)
{
    if (!opt_mil_gen_cilopt_transform_comp_simple_var_with_zero || code_of(comp) != ATTR_SIGNED_INT_4)
        return comp;
    int vside;
    if (cu_CompareOp(comp) == OP_GT)
        vside = 1;
    else if (cu_CompareOp(comp) == OP_LT)
        vside = 2;
    else
        return comp;
    CILNode* v = CIL_Op(comp, vside);
    ConstExp k;
    if (!v || !const_exp(CIL_Op(comp, 3 - vside), &k) || k.value != 0)
        return comp;
    int form = 0;
    CILNode* var = v;
    if (CIL_Code(v) == CIL_CONV && code_of(v) == ATTR_SIGNED_INT_4 && plain_const(k, ATTR_SIGNED_INT_4)) {
        var = CIL_Op(v, 1);
        if (simple_var(var, true) && (code_of(var) == ATTR_UNSIGNED_INT_1 || code_of(var) == ATTR_UNSIGNED_INT_2))
            form = 1;
    } else if (simple_var(v, true) && code_of(v) == ATTR_UNSIGNED_INT_4 && k.form == 2 &&
               k.code == ATTR_UNSIGNED_INT_4) {
        form = 2;
    }
    if (!form)
        return comp;
    CILNode* zero = cu_CreateConstNode(0, code_of(var));
    if (!zero)
        return comp;
    cu_ReplaceAndFree(k.node, zero);
    if (form == 1) {
        CIL_DetachNode(var);
        cu_ReplaceAndFree(v, var);
    }
    cu_SetCompareOp(comp, OP_NE);
    cu_TraceRewrite(comp, "cu_Transform_COMP_SimpleVar_With_Zero(6.16)(%d): stmt:%dを変換した", form,
                  (int)cu_StatementNumber(comp));
    return comp;
}

bool is_si4_const(const CILNode* n, int64_t value)
{
    int64_t v;
    return n && CIL_Code(n) == CIL_CNST && code_of(n) == ATTR_SIGNED_INT_4 && cnst_value(n, &v) && v == value;
}

/* 6.30: (x ? 1 : 0) != 0 becomes x, and == 0 becomes x negated. */
CILNode* transform_cond_with_zero(CILNode* comp)
{
    if (!opt_mil_gen_cilopt_transform_comp_cond_with_zero || code_of(comp) != ATTR_SIGNED_INT_4)
        return comp;
    const int32_t op = cu_CompareOp(comp);
    if (op != OP_NE && op != OP_EQ)
        return comp;
    for (int side = 1; side <= 2; ++side) {
        CILNode* cond = CIL_Op(comp, side);
        if (!cond || CIL_Code(cond) != CIL_COND || code_of(cond) != ATTR_SIGNED_INT_4 ||
            !is_si4_const(CIL_Op(comp, 3 - side), 0))
            continue;
        CILNode* x = CIL_Op(cond, 1);
        if (!x || CIL_Code(x) != CIL_COMP || code_of(x) != ATTR_SIGNED_INT_4 || cu_CompareOp(x) != OP_NE ||
            !is_si4_const(CIL_Op(cond, 2), 1) || !is_si4_const(CIL_Op(cond, 3), 0))
            continue;
        CIL_DetachNode(x);
        if (op == OP_EQ)
            cu_SetCompareOp(x, cu_ReverseLogicalOp(OP_NE));
        cu_ReplaceAndFree(comp, x);
        cu_TraceRewrite(x, "cu_Transform_COMP_COND_With_Zero(6.30): stmt:%dを変換した", (int)cu_StatementNumber(x));
        return x;
    }
    return comp;
}

/* De Morgan: (A && B) == 0 becomes !A || !B, (A || B) == 0 becomes !A && !B,
 * for comparisons A and B of one operator, "==" or "!=". */
CILNode* transform_demorgan(CILNode* comp)
{
    if (!opt_mil_gen_cilopt_transform_logical_not_by_demorgan)
        return comp;
    CILNode* x = CIL_Op(comp, 1);
    if (!x || (CIL_Code(x) != CIL_SCAND && CIL_Code(x) != CIL_SCOR))
        return comp;
    CILNode* a = CIL_Op(x, 1);
    CILNode* b = CIL_Op(x, 2);
    if (!a || !b || CIL_Code(a) != CIL_COMP || CIL_Code(b) != CIL_COMP || code_of(a) != ATTR_SIGNED_INT_4 ||
        code_of(b) != ATTR_SIGNED_INT_4 || cu_CompareOp(a) != cu_CompareOp(b) || (cu_CompareOp(a) != OP_EQ && cu_CompareOp(a) != OP_NE))
        return comp;
    CILNode* logical = CIL_NewNode(CIL_Code(x) == CIL_SCAND ? CIL_SCOR : CIL_SCAND);
    if (!logical)
        return comp;
    CIL_SetNodeType(logical, CType(comp));
    const int32_t negated = cu_ReverseLogicalOp(cu_CompareOp(a));
    CIL_DetachNode(a);
    CIL_DetachNode(b);
    cu_SetCompareOp(a, negated);
    cu_SetCompareOp(b, negated);
    MilGen_SetOperand(logical, 1, a);
    MilGen_SetOperand(logical, 2, b);
    cu_ReplaceAndFree(comp, logical);
    cu_TraceRewrite(logical, "cu_Transform_LogicalNot_By_DeMorgan: stmt:%dを変換した", (int)cu_StatementNumber(logical));
    return logical;
}

bool is_demorgan_shape(const CILNode* comp)
{
    const CILNode* x = CIL_Op(comp, 1);
    ConstExp k;
    return cu_CompareOp(comp) == OP_EQ && x &&
           (CIL_Code(x) == CIL_COMP || CIL_Code(x) == CIL_SCAND || CIL_Code(x) == CIL_SCOR) &&
           const_exp(CIL_Op(comp, 2), &k) && plain_const(k, ATTR_SIGNED_INT_4) && k.value == 0;
}

/* A comparison of a simple variable (alone or under a CONV) with a constant,
 * free of volatile nodes. */
bool simple_comparison(const CILNode* n)
{
    if (!n || CIL_Code(n) != CIL_COMP || code_of(n) != ATTR_SIGNED_INT_4 || has_volatile(n))
        return false;
    const CILNode* l = CIL_Op(n, 1);
    if (l && CIL_Code(l) == CIL_CONV)
        l = CIL_Op(l, 1);
    ConstExp k;
    return simple_var(l, false) && const_exp(CIL_Op(n, 2), &k);
}

/* 2.23: A && A becomes A, (A && B) && B becomes A && B (and with ||). */
CILNode* transform_same_comp(CILNode* n)
{
    if (!n || (CIL_Code(n) != CIL_SCAND && CIL_Code(n) != CIL_SCOR))
        return n;
    for (int i = 1; i <= 2; ++i)
        transform_same_comp(CIL_Op(n, i));
    CILNode* l = CIL_Op(n, 1);
    CILNode* r = CIL_Op(n, 2);
    if (!l || !r)
        return n;
    if (simple_comparison(l) && simple_comparison(r) && cu_IsSameTree(l, r)) {
        CIL_DetachNode(l);
        cu_ReplaceAndFree(n, l);
        cu_TraceRewrite(l, "cu_Transform_Consecutive_Same_COMP(2.23)(%d): stmt:%dを変換した", 1,
                      (int)cu_StatementNumber(l));
        return l;
    }
    if (CIL_Code(l) == CIL_Code(n) && simple_comparison(r) && simple_comparison(CIL_Op(l, 2)) &&
        cu_IsSameTree(CIL_Op(l, 2), r)) {
        CIL_DetachNode(l);
        cu_ReplaceAndFree(n, l);
        cu_TraceRewrite(l, "cu_Transform_Consecutive_Same_COMP(2.23)(%d): stmt:%dを変換した", 2,
                      (int)cu_StatementNumber(l));
        return l;
    }
    return n;
}

/* 30.7: (v & c1) != 0 || (v & c2) != 0 becomes (v & (c1 | c2)) != 0, and
 * (v & c1) == 0 && (v & c2) == 0 becomes (v & (c1 | c2)) == 0. */
CILNode* transform_consecutive_bitop_with_zero(CILNode* n)
{
    if (!opt_mil_gen_cilopt_transform_consecutive_comp_simple_var_bitop_const_with_zero)
        return n;
    const int32_t want = CIL_Code(n) == CIL_SCOR ? OP_NE : OP_EQ;
    CILNode* a = CIL_Op(n, 1);
    CILNode* b = CIL_Op(n, 2);
    MaskedComp ma, mb;
    if (!masked_comparison(a, CIL_BAND, false, &ma) || !masked_comparison(b, CIL_BAND, false, &mb))
        return n;
    if (ma.op != want || mb.op != want || ma.k.value != 0 || mb.k.value != 0)
        return n;
    if (code_of(ma.m.node) != ATTR_SIGNED_INT_4 || code_of(mb.m.node) != ATTR_SIGNED_INT_4)
        return n;
    if (!cu_IsSameTree(ma.m.var, mb.m.var) || ma.m.mask.code != mb.m.mask.code ||
        ma.m.mask.inner != mb.m.mask.inner || ma.m.mask.form != mb.m.mask.form)
        return n;
    if (!cu_IntCodeSigned(mb.m.mask.inner) && cu_IntCodeSigned(ma.m.mask.inner)) {
        CilOpt_DumpPrintf(0, 3, "30.7 第二子のcompを選択した");
        return n;
    }
    if (has_volatile(b))
        return n;
    const int64_t combined = ma.m.mask.value | mb.m.mask.value;
    if (!fits_bits(combined, ma.m.varCode) || combined > max_of_code(ma.m.mask.inner == ATTR_UNSIGNED_INT_4
                                                                         ? ATTR_UNSIGNED_INT_4
                                                                         : ATTR_SIGNED_INT_4))
        return n;
    CILNode* k = cu_CreateConstNode(combined, ma.m.mask.inner);
    if (!k)
        return n;
    CILNode* old = ma.m.mask.form == 2 ? CIL_Op(ma.m.mask.node, 1) : ma.m.mask.node;
    cu_ReplaceAndFree(old, k);
    CIL_DetachNode(a);
    cu_ReplaceAndFree(n, a);
    cu_TraceRewrite(a, "cu_Transform_Consecutive_COMP_SimpleVar_BitOp_Const_With_Zero(30.7): stmt:%dを変換した",
                  (int)cu_StatementNumber(a));
    return a;
}

/* 30.17: ((int)v & ~(int)w) != 0 with v and w of one code UI1 or UI2 is
 * evaluated in that code. */
CILNode* transform_band_bnot_with_zero(CILNode* comp)
{
    if (!opt_mil_gen_cilopt_transform_comp_simple_var_band_bnot_simple_var_with_zero ||
        code_of(comp) != ATTR_SIGNED_INT_4 || cu_CompareOp(comp) != OP_NE)
        return comp;
    for (int side = 1; side <= 2; ++side) {
        CILNode* band = CIL_Op(comp, side);
        CILNode* zero = CIL_Op(comp, 3 - side);
        if (!band || CIL_Code(band) != CIL_BAND || code_of(band) != ATTR_SIGNED_INT_4 || !is_si4_const(zero, 0))
            continue;
        for (int vs = 1; vs <= 2; ++vs) {
            CILNode* cv = CIL_Op(band, vs);
            CILNode* bnot = CIL_Op(band, 3 - vs);
            if (!cv || !bnot || CIL_Code(cv) != CIL_CONV || code_of(cv) != ATTR_SIGNED_INT_4 ||
                CIL_Code(bnot) != CIL_BNOT || code_of(bnot) != ATTR_SIGNED_INT_4)
                continue;
            CILNode* cw = CIL_Op(bnot, 1);
            if (!cw || CIL_Code(cw) != CIL_CONV || code_of(cw) != ATTR_SIGNED_INT_4)
                continue;
            CILNode* v = CIL_Op(cv, 1);
            CILNode* w = CIL_Op(cw, 1);
            if (!simple_var(v, true) || !simple_var(w, true))
                continue;
            const int32_t c = code_of(v);
            if (code_of(w) != c || (c != ATTR_UNSIGNED_INT_1 && c != ATTR_UNSIGNED_INT_2))
                continue;
            CILNode* z = cu_CreateConstNode(0, c);
            if (!z)
                return comp;
            CIL_DetachNode(v);
            cu_ReplaceAndFree(cv, v);
            CIL_DetachNode(w);
            cu_ReplaceAndFree(cw, w);
            cu_SetAttributeCodeOfCILNode(band, c);
            cu_SetAttributeCodeOfCILNode(bnot, c);
            cu_ReplaceAndFree(zero, z);
            cu_TraceRewrite(comp, "cu_Transform_COMP_SimpleVar_BAND_BNOT_SimpleVar_With_Zero(30.17): stmt:%dを変換した",
                          (int)cu_StatementNumber(comp));
            return comp;
        }
    }
    return comp;
}

CILNode* visit_condition(CILNode* n)
{
    if (!n)
        return n;
    const int32_t code = CIL_Code(n);
    if (code == CIL_COMP) {
        if (is_demorgan_shape(n)) {
            visit_condition(CIL_Op(n, 1));
            return transform_demorgan(n);
        }
        if (CIL_Op(n, 1) && CIL_Op(n, 2)) {
            n = cu_TransformBitfieldComparison(n);
            if (CIL_Code(n) != CIL_COMP)
                return n;
            n = transform_band_const_with_zero(n);
            n = transform_band_bitmask_eq_bitmask(n);
            n = transform_band_bnot_with_zero(n);
            n = transform_simple_var_with_zero(n);
            n = transform_cond_with_zero(n);
        }
        return n;
    }
    if (code == CIL_SCAND || code == CIL_SCOR) {
        visit_condition(CIL_Op(n, 1));
        visit_condition(CIL_Op(n, 2));
        return transform_consecutive_bitop_with_zero(n);
    }
    return n;
}

} // namespace

CILNode* cu_OptimizeCondition(CILNode* cond)
{
    if (opt_mil_gen_cilopt_transform_same_comp)
        cond = transform_same_comp(cond);
    cond = cu_TransformBitfieldChains(cond);
    return visit_condition(cond);
}
