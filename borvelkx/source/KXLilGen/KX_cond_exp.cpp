/*
 * Conditions and comparisons of MIL.  The target compares into its T bit, so
 * a COMP becomes "set T" and then one of three uses: a CONDITIONAL that ends
 * the block with a branch on T (the condition of an IF), a 0/1 value in a
 * register (MOVT, with XOR #1 when T came out inverted), or T itself for the
 * one-bit instructions.  The compare emitter reports whether T holds the
 * relation or its negation; everything here only follows that flag.
 *
 * Also here: the comparisons that go to runtime routines (64-bit integers,
 * and doubles on models without double-precision registers), which return 1
 * when the relation holds.
 */
#include "BackMain/commandline.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/mil_fields.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

/* MIL relations of a COMP: 0 >, 1 <, 2 !=, 3 ==, 4 >=, 5 <= */
int32_t mil_relation(const ILNode* comp) { return IL_Word32(comp, 3) & 0xF; }

int32_t type_kind(const ILNode* n) { return IL_KindTable[IL_Kind(n)].typed ? (int32_t)((IL_Header(n) >> 10) & 0x1F) : 0; }

bool attr_is_signed(int32_t attr) { return attr == 1 || attr == 3 || attr == 5 || attr == 8; }
bool attr_is_int64(int32_t attr) { return attr == ATTR_SIGNED_INT_8 || attr == ATTR_UNSIGNED_INT_8; }
int32_t word_attr(void) { return (opt_lilgen_64bit || opt_lilgen_64bit_inst) ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4; }

/* T := T's bit 0 of a 0/1 value: SHLR of a copy, T receives the bit shifted out. */
void load_bit0_to_t(ILNode* value)
{
    ILNode* shift = nullptr;
    lilMakeNode(IL_RIGHT_SHIFT, lilCopyOperand(value), lilMakeImmediate(1, 0), ATTR_UNSIGNED_INT_4, &shift,
                CONTEXT_NOT_REQUIRES_LEAF);
    IL_SetWord(shift, 3, IL_Word(shift, 3) | 1u);
    ILNode* pair = nullptr;
    lilMakeNode(IL_PAIR, lilGetConventionTemp(CONV_SR_T), lilNewTemp(TEMP_KIND_LOCAL, ATTR_UNSIGNED_INT_4),
                ATTR_VOID, &pair, CONTEXT_NOT_REQUIRES_LEAF); /* listed: the temporary, then T */
    ILNode* ignored = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, pair, shift, ATTR_VOID, &ignored, CONTEXT_NO_RESULT);
}

/* An operand of an integer comparison; the constant 0 stays an IMMEDIATE so
 * that the compare emitter can test the other operand against itself. */
Result lower_operand(ILNode* n)
{
    int32_t v = 1;
    if (IL_Kind(n) == IL_CONST && type_kind(n) == ATTR_KIND_INTEGER && lilGetIntConstValue(n, &v) && v == 0)
        return lilResultOf(lilMakeImmediate(0, 0));
    return lilGenExpr(n, CONTEXT_DEFAULT);
}

/* An integer constant of MIL, a negative one standing under MINUS. */
bool int_constant(const ILNode* n, int32_t* value)
{
    if (IL_Kind(n) == IL_MINUS && IL_Op(n, 1) && lilGetIntConstValue(IL_Op(n, 1), value)) {
        *value = (int32_t)(0u - (uint32_t)*value);
        return true;
    }
    return lilGetIntConstValue(n, value);
}

/* The attribute of a comparison operand: an array designator stands for its
 * address, a pointer. */
int32_t operand_attr(const ILNode* n)
{
    const int32_t a = lilGetExprAttrCode(n);
    return a == ATTR_STRING ? ATTR_POINTER : a;
}
int32_t operand_kind(const ILNode* n) { return operand_attr(n) == ATTR_POINTER ? ATTR_KIND_INTEGER : type_kind(n); }

/* The comparison type and signedness of a COMP of two operands. */
void comparison_type(const ILNode* a, const ILNode* b, int32_t* attr, bool* is_unsigned)
{
    if (operand_kind(a) != operand_kind(b))
        LOGICAL_ERROR(1, "COMPノードの１子と２子とでTypeがちゃう。");
    const int32_t aa = operand_attr(a), ab = operand_attr(b);
    if (operand_kind(a) != ATTR_KIND_INTEGER || aa == ATTR_POINTER || ab == ATTR_POINTER) {
        *attr = aa;
        *is_unsigned = operand_kind(a) == ATTR_KIND_INTEGER;
        return;
    }
    const int32_t sa = lilGetTypeSize(aa), sb = lilGetTypeSize(ab);
    const int32_t c = sa > sb ? aa : sb > sa ? ab : (attr_is_signed(aa) ? ab : aa);
    *attr = c;
    if (lilAnsiComparisons())
        *is_unsigned = lilGetTypeSize(c) < 4 ? false : !attr_is_signed(c);
    else
        *is_unsigned = !attr_is_signed(aa) || !attr_is_signed(ab);
}

/* The use of T by the context; `inverted` says T holds the negation. */
Result use_of_t(const ILNode* comp, int32_t inverted, EvalContext context)
{
    Result r = {};
    ILNode* ignored = nullptr;
    if (!(context & CONTEXT_COMP_VALUE)) {
        lilEmitConditional(lilCompCondCode(comp, false), inverted);
        return r;
    }
    if (context & CONTEXT_RESULT_IN_T) {
        if (!inverted)
            return r;
        if (MD_CpuIsKxm() && opt_lilgen_bit_comp_nott) {
            lilMakeNode(IL_NOT, lilGetConventionTemp(CONV_SR_T), nullptr, lilGetNodeAttr(lilGetConventionTemp(CONV_SR_T)),
                        &ignored, CONTEXT_TARGET_1ST_OPERAND | CONTEXT_RETURN_TARGET);
            return r;
        }
        ILNode* t = lilMakeNode(IL_SPECIAL_COPY, lilGetConventionTemp(CONV_SR_T), nullptr, word_attr(), &ignored,
                                CONTEXT_DEFAULT);
        ILNode* test = lilMakeNode(IL_INT_COMP, t, lilCopyOperand(t), word_attr(), &ignored, CONTEXT_NOT_REQUIRES_LEAF);
        Lil_SetField(test, LF_IntCompType, COND_TST);
        lilMakeNode(IL_LIL_ASSIGN, lilGetConventionTemp(CONV_SR_T), test, ATTR_VOID, &ignored, CONTEXT_NO_RESULT);
        return r;
    }
    ILNode* movt = lilMakeNode(IL_SPECIAL_COPY, lilGetConventionTemp(CONV_SR_T), nullptr, ATTR_SIGNED_INT_4, &ignored,
                               CONTEXT_NOT_REQUIRES_LEAF);
    if (!inverted && (context & CONTEXT_NOT_REQUIRES_LEAF)) {
        r.part[0] = movt;
        return r;
    }
    ILNode* t = lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_INT_4);
    if (inverted)
        lilSetNodeRegister(t, KXREG_R0);
    lilMakeNode(IL_LIL_ASSIGN, t, movt, ATTR_VOID, &ignored, CONTEXT_NO_RESULT);
    ILNode* use = lilCopyOperand(t);
    if (inverted) {
        /* XOR #1,R0 in place; the value handed on is not tied to R0 */
        ILNode* x = lilMakeNode(IL_EXCLUSIVE_OR, use, lilMakeImmediate(1, 0), ATTR_SIGNED_INT_4, &ignored,
                                CONTEXT_TARGET_1ST_OPERAND);
        lilSetNodeRegister(x, 0);
        use = x;
    }
    r.part[0] = use;
    return r;
}

} // namespace

int32_t lilCompCondCode(const ILNode* comp, bool swapped)
{
    if (!comp || IL_Kind(comp) != IL_COMP)
        LOGICAL_ERROR(1, "予期せぬノード");
    static const int32_t plain[] = {COND_GT, COND_LT, COND_NE, COND_EQ, COND_GE, COND_LE};
    static const int32_t mirrored[] = {COND_LT, COND_GT, COND_NE, COND_EQ, COND_LE, COND_GE};
    const int32_t rel = mil_relation(comp);
    if (rel > 5)
        LOGICAL_ERROR(1, "条件コードがおかしい");
    return swapped ? mirrored[rel] : plain[rel];
}

static void gen_cond_value(ILNode* cond, EvalContext)
{
    const int32_t attr = lilGetExprAttrCode(cond);
    if (lilGetTypeCategory(attr) != CAT_INT)
        LOGICAL_ERROR(1, "論理型でない");
    Result v = lilGenExpr(cond, CONTEXT_DEFAULT);
    lilGenCondition(v, lilResultOf(lilMakeImmediate(0, 0)), false, COND_NE, attr);
}

void lilGenCondExp(ILNode* cond, EvalContext context)
{
    if (!cond)
        LOGICAL_ERROR(1, "cond_expがNULL");
    switch (IL_Kind(cond)) {
    case IL_COMP: lilGenComp(cond, context); return;
    case IL_DSP:
        if (Dsp_Code(cond) != 2)
            LOGICAL_ERROR(1, "DSPコード不正(DSP_COMP)");
        dspLowerComp(cond, context & ~CONTEXT_COMP_VALUE);
        return;
    case IL_BIT_COMP: LOGICAL_ERROR(1, "BIT_COMPノードは未サポート。");
    case IL_SIZE_CHECK: LOGICAL_ERROR(1, "SIZE_CHECKノードは未サポート。");
    case IL_STR_COMP: LOGICAL_ERROR(1, "STR_COMPノードは未サポート。");
    case IL_TYPE_CHECK: LOGICAL_ERROR(1, "TYPE_CHECKノードは未サポート。");
    default: gen_cond_value(cond, context); return;
    }
}

/* The statement lowering's entry for the condition of an IF. */
void lilGenCondBranch(ILNode* condition, EvalContext context) { lilGenCondExp(condition, context); }

Result lilGenComp(ILNode* comp, EvalContext context)
{
    ILNode* a = IL_Op(comp, 1);
    ILNode* b = IL_Op(comp, 2);
    int32_t c = 0;
    bool is_unsigned = false;
    comparison_type(a, b, &c, &is_unsigned);
    int32_t code = lilCompCondCode(comp, false);
    if (attr_is_int64(c) && (code == COND_EQ || code == COND_NE)) {
        /* a field of a long long container against a constant: the unit
         * that holds it, masked, as for the narrower containers */
        uint64_t v = 0;
        ILNode* f = nullptr;
        if (IL_Kind(a) == IL_BITFIELD && lilInt64GetConst(b, &v))
            f = a;
        else if (IL_Kind(b) == IL_BITFIELD && lilInt64GetConst(a, &v))
            f = b;
        const int64_t k = (int64_t)v;
        Result A = {}, B = {};
        /* the member is known before the name lowering takes the field's leaf */
        const int32_t width = f ? lilBitfieldMember(f)->ByteOrBitSize : 0;
        if (f && k >= INT32_MIN && k <= INT32_MAX && lilGenBitfieldCompareOperands(f, &A, &B, (int32_t)k)) {
            int32_t negate = 0;
            if (width == 1) {
                negate = (code == COND_EQ) == (k != 0) ? 1 : 0;
                code = COND_TST;
            }
            const int32_t t = opt_lilgen_kxc_exp_attribute ? lilGetNodeAttr(A.part[0]) : ATTR_SIGNED_INT_4;
            const int32_t inverted = lilGenCompare(A.part[0], B.part[0], false, code, t, false) ^ negate;
            return use_of_t(comp, inverted, context);
        }
    }
    if (opt_lilgen_kxc_i64_genexp && attr_is_int64(c)) {
        int32_t handled = 0;
        Result r = lilGenInt64(comp, context, &handled);
        if (handled)
            return r;
    }
    if (attr_is_int64(c) || (c == ATTR_FLOAT_8 && !MD_CpuHasDoubleFpu())) {
        Result r = lilGenRuntimeCompare(a, nullptr, b, nullptr, code, c, context);
        if ((context & CONTEXT_COMP_VALUE) && (context & CONTEXT_RESULT_IN_T)) {
            load_bit0_to_t(r.part[0]);
            r.part[0] = nullptr;
        }
        return r;
    }
    const int32_t category = lilGetTypeCategory(c);
    if (category != CAT_INT && category != CAT_FLOAT)
        LOGICAL_ERROR(1, "COMPの型がおかしい");
    int32_t inverted = 0;
    if (c == ATTR_FLOAT_4 || c == ATTR_FLOAT_8) {
        Result A = lilGenExpr(a, CONTEXT_DEFAULT);
        Result B = lilGenExpr(b, CONTEXT_DEFAULT);
        if (MD_CpuHasFpu()) {
            inverted = lilGenCompare(A.part[0], B.part[0], false, code, c, true);
            return use_of_t(comp, inverted, context);
        }
        Result r = lilGenFloatCompareCall(A, B, code, c, context);
        if ((context & CONTEXT_COMP_VALUE) && (context & CONTEXT_RESULT_IN_T)) {
            load_bit0_to_t(r.part[0]);
            r.part[0] = nullptr;
        }
        return r;
    }
    if (lilGenOneBitCompare(a, b, code, &inverted))
        return use_of_t(comp, inverted, context);
    /* (x & m) == 0 and != 0: TST of the AND's operands */
    int32_t negate = 0;
    Result A = {}, B = {};
    bool have = false;
    const int32_t compare_attr = c;
    if (code == COND_EQ || code == COND_NE) {
        ILNode* n = IL_Kind(a) == IL_BIT_AND ? a : IL_Kind(b) == IL_BIT_AND ? b : nullptr;
        if (n) {
            ILNode* z = n == a ? b : a;
            Result V = lower_operand(z);
            int32_t k = 1;
            if ((lilGetImm8Const(V.part[0], &k) || lilGetImmediateValue(V.part[0], &k)) && k == 0) {
                /* TST.B #mask,@(R0,GBR) of a static byte, or its byte and mask */
                const bool gbr = opt_lilgen_kxc_logic_gbr && opt_lilgen_kxc_tst_gbr && lilGenGbrBitLogic(nullptr, n, &A, &B);
                if (gbr && !A.part[0])
                    return use_of_t(comp, code == COND_NE ? 1 : 0, context);
                if (!gbr) {
                    A = lilGenExpr(IL_Op(n, 1), CONTEXT_DEFAULT);
                    B = lilGenExpr(IL_Op(n, 2), CONTEXT_DEFAULT);
                }
                negate = code == COND_NE ? 1 : 0;
                code = COND_TST;
            } else {
                A = V;
                B = lilGenExpr(n, CONTEXT_DEFAULT);
            }
            have = true;
        }
    }
    int32_t compare_type = compare_attr;
    if (!have && (code == COND_EQ || code == COND_NE)) {
        /* a field against a constant: its storage unit masked, never shifted down */
        int32_t k = 0;
        int32_t width = 0;
        /* the member is known before the name lowering takes the field's leaf */
        auto accepts = [&](ILNode* f) {
            width = IL_Kind(f) == IL_BITFIELD ? lilBitfieldMember(f)->ByteOrBitSize : 0;
            return lilGenBitfieldCompareOperands(f, &A, &B, k);
        };
        if ((int_constant(b, &k) && accepts(a)) || (int_constant(a, &k) && accepts(b))) {
            have = true;
            if (opt_lilgen_kxc_exp_attribute)
                compare_type = lilGetNodeAttr(A.part[0]);
            if (width == 1) {
                negate = (code == COND_EQ) == (k != 0) ? 1 : 0;
                code = COND_TST;
            }
        }
    }
    if (!have) {
        A = lower_operand(a);
        B = lower_operand(b);
    }
    if (is_unsigned && !(context & CONTEXT_COMP_VALUE))
        code = lilBranchConditionOfUnsignedZeroTest(A.part[0], B.part[0], code);
    inverted = lilGenCompare(A.part[0], B.part[0], is_unsigned, code, compare_type, false) ^ negate;
    return use_of_t(comp, inverted, context);
}

/* --- Comparisons by runtime routine ------------------------------------------ */

Result lilGenRuntimeCompare(ILNode* a, const Result* A, ILNode* b, const Result* B, int32_t code, int32_t attr,
                            EvalContext context)
{
    struct Row {
        int32_t code;
        int32_t si8, ui8, f8;
    };
    static const Row rows[] = {
        {COND_LT, 193, 194, 68}, {COND_LE, 197, 198, 72}, {COND_EQ, 201, 201, 62},
        {COND_GE, 199, 200, 70}, {COND_GT, 195, 196, 66}, {COND_NE, 202, 202, 64},
    };
    /* with the fixed outgoing area a double travels as two words in two
     * registers, the only form the floating comparison call takes from it */
    if (attr == ATTR_FLOAT_8 && !opt_lilgen_kxc_dynamic_stack) {
        if (!opt_lilgen_kxc_double_2_regs)
            LOGICAL_ERROR(1, "doubleが2_REGとならない場合");
        const Result x = a ? lilGenExpr(a, CONTEXT_DEFAULT) : *A;
        const Result y = b ? lilGenExpr(b, CONTEXT_DEFAULT) : *B;
        return lilGenFloatCompareCall(x, y, code, ATTR_FLOAT_8, context);
    }
    const Row* row = nullptr;
    for (const Row& r : rows)
        if (r.code == code)
            row = &r;
    if (!row)
        LOGICAL_ERROR(1, "比較条件がおかしい");
    int32_t id;
    if (attr == ATTR_SIGNED_INT_8)
        id = row->si8;
    else if (attr == ATTR_UNSIGNED_INT_8)
        id = row->ui8;
    else if (attr == ATTR_FLOAT_8)
        id = row->f8;
    else
        LOGICAL_ERROR(1, "比較の型が64bitでない");
    /* under either stack model; the double routines take the second operand
     * at the lower address (as the single-precision ones take it in the
     * first register) and answer whether the first relates to the second */
    Result R;
    if (attr == ATTR_FLOAT_8)
        R = lilGenStackRuntimeCall(id, nullptr, b, B, a, A, CONTEXT_FRESH_TEMP, ATTR_SIGNED_INT_4);
    else
        R = lilGenStackRuntimeCall(id, nullptr, a, A, b, B, CONTEXT_FRESH_TEMP, ATTR_SIGNED_INT_4);
    if (!(context & CONTEXT_COMP_VALUE)) {
        ILNode* ignored = nullptr;
        /* the routine's value is tested where it arrives: CMP/EQ #0 takes R0 */
        ILNode* value = lilCopyOperand(R.part[0]);
        lilSetNodeRegister(value, KXREG_R0);
        ILNode* comp = lilMakeNode(IL_INT_COMP, value, lilMakeImmediate(0, 0), lilGetNodeAttr(R.part[0]), &ignored,
                                   CONTEXT_NOT_REQUIRES_LEAF);
        Lil_SetField(comp, LF_IntCompType, COND_EQ);
        lilMakeNode(IL_LIL_ASSIGN, lilGetConventionTemp(CONV_SR_T), comp, ATTR_VOID, &ignored, CONTEXT_NO_RESULT);
        lilEmitConditional(code, 1);
    }
    return R;
}
