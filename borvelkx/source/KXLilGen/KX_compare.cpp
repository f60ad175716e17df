/*
 * Comparisons: a comparison sets the T bit, and a CONDITIONAL statement tells
 * the following branch or value which condition T stands for.  The compare
 * instructions know only equal, greater-or-equal, greater and the bit test
 * (floating point: equal and greater), so every other condition is rewritten
 * into one of them, with operands swapped or the result negated.  Floating
 * comparisons on processors without the floating-point unit call the runtime
 * comparison routines and test their result.
 */
#include "BackMain/logical_error.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

bool is_constant(const ILNode* n) { return n && (IL_Kind(n) == IL_IMMEDIATE || lilIsConstNode(n)); }

bool is_zero(const ILNode* n)
{
    int32_t v = 1;
    if (lilGetImmediateValue(n, &v))
        return v == 0;
    return lilIsPlainIntConst(n) && lilGetIntConstValue(n, &v) && v == 0;
}

ILNode* widen(ILNode* n)
{
    if (opt_lilgen_kxc_exp_attribute || !IL_KindTable[IL_Kind(n)].typed)
        return n;
    const int32_t attr = lilGetNodeAttr(n);
    ILNode* ignored = nullptr;
    if (attr == ATTR_SIGNED_INT_1 || attr == ATTR_SIGNED_INT_2)
        return lilMakeNode(IL_INT_COPY, n, nullptr, ATTR_SIGNED_INT_4, &ignored, CONTEXT_DEFAULT);
    if (attr == ATTR_UNSIGNED_INT_1 || attr == ATTR_UNSIGNED_INT_2)
        return lilMakeNode(IL_INT_COPY, n, nullptr, ATTR_UNSIGNED_INT_4, &ignored, CONTEXT_DEFAULT);
    return n;
}

[[noreturn]] void bad_condition(void) { LOGICAL_ERROR(1, "条件コードがおかしい"); }

int32_t word_attr(void) { return (opt_lilgen_64bit || opt_lilgen_64bit_inst) ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4; }

} // namespace

/* A branch on an unsigned value above 0 is one on a value that is not 0, a
 * TST without a register loaded with the 0 (a value of the comparison would
 * need its T bit inverted, so that keeps the compare). */
int32_t lilBranchConditionOfUnsignedZeroTest(const ILNode* a, const ILNode* b, int32_t c)
{
    if (!a || !b)
        return c;
    if (!is_constant(a) && is_zero(b) && (c == COND_GT || c == COND_LE))
        return c == COND_GT ? COND_NE : COND_EQ;
    if (is_zero(a) && !is_constant(b) && (c == COND_LT || c == COND_GE))
        return c == COND_LT ? COND_NE : COND_EQ;
    return c;
}

void lilEmitConditional(int32_t condition, int32_t branch_false)
{
    ILNode* cond = IL_NewNode(IL_CONDITIONAL);
    ILNode* t = lilGetConventionTemp(CONV_SR_T);
    IL_SetOp(cond, 1, t);
    IL_SetParent(t, cond);
    Lil_SetField(cond, LF_CompCondition, condition);
    Lil_SetField(cond, LF_IsBranchFalse, branch_false & 1);
    Lil_SetField(cond, LF_Prediction, 0);
    lilAppendStmt(cond);
}

int32_t lilGenCompare(ILNode* a, ILNode* b, bool is_unsigned, int32_t c, int32_t attr, bool floating)
{
    int32_t negated = 0;
    ILNode* ignored = nullptr;
    if (!floating) {
        if (!is_constant(b))
            b = widen(b);
        if (is_constant(a) && !is_constant(b)) {
            ILNode* x = a;
            a = b;
            b = x;
            if (c == COND_LT) c = COND_GT;
            else if (c == COND_GT) c = COND_LT;
            else if (c == COND_LE) c = COND_GE;
            else if (c == COND_GE) c = COND_LE;
        }
        if (!is_constant(a)) {
            if ((c == COND_EQ || c == COND_NE) && is_zero(b)) {
                if (IL_Kind(a) == IL_LIL_ID || IL_Kind(a) == IL_LIL_OPT_ID)
                    a = lilMakeNode(IL_INT_COPY, a, nullptr, lilGetNodeAttr(a), &ignored, CONTEXT_DEFAULT);
                b = lilCopyOperand(a);
                negated = c == COND_NE ? 1 : 0;
                c = COND_TST;
            } else {
                a = widen(a);
            }
        }
    } else {
        int32_t v = 0;
        if (lilGetImmediateValue(b, &v))
            b = lilMakeConstNode((uint32_t)v, (uint32_t)(v >> 31), attr);
        if (lilGetImmediateValue(a, &v))
            a = lilMakeConstNode((uint32_t)v, (uint32_t)(v >> 31), attr);
    }
    if (c > COND_TST)
        bad_condition();
    auto zero_rule = [&]() {
        int32_t v = 1;
        if (lilIsPlainIntConst(b) && lilGetIntConstValue(b, &v) && v == 0)
            b = lilMakeImmediate(0, 0);
    };
    if (!floating) {
        /* a < b and a <= b of two values are b > a and b >= a: T then holds
         * the relation itself, and a value of it needs no XOR #1 after the
         * MOVT (a constant operand keeps its place: CMP/PZ, CMP/PL) */
        const bool swap = !is_constant(a) && !is_constant(b) && (c == COND_LT || c == COND_LE);
        if (swap) {
            ILNode* x = a;
            a = b;
            b = x;
        }
        switch (c) {
        case COND_LT:
            if (swap) c = COND_GT;
            else { c = COND_GE; negated ^= 1; zero_rule(); }
            break;
        case COND_LE:
            if (swap) c = COND_GE;
            else { c = COND_GT; negated ^= 1; zero_rule(); }
            break;
        case COND_EQ: break;
        case COND_GE: zero_rule(); break;
        case COND_GT: zero_rule(); break;
        case COND_NE: c = COND_EQ; negated ^= 1; break;
        case COND_TST: break;
        default: bad_condition();
        }
    } else {
        ILNode* x = a;
        switch (c) {
        case COND_LT: a = b; b = x; c = COND_GT; break;
        case COND_LE: c = COND_GT; negated = 1; zero_rule(); break;
        case COND_EQ: break;
        case COND_GE: a = b; b = x; c = COND_GT; negated = 1; break;
        case COND_GT: break;
        case COND_NE: c = COND_EQ; negated = 1; break;
        default: bad_condition();
        }
    }
    ILNode* comp;
    if (!floating) {
        const int32_t comp_attr = opt_lilgen_kxc_comp_attribute ? attr : (is_unsigned ? ATTR_UNSIGNED_INT_4
                                                                                      : ATTR_SIGNED_INT_4);
        comp = lilMakeNode(IL_INT_COMP, a, b, comp_attr, &ignored, CONTEXT_NOT_REQUIRES_LEAF);
        Lil_SetField(comp, LF_IntCompType, c);
        Lil_SetField(comp, LF_IntCompIsLogical, is_unsigned ? 1 : 0);
    } else {
        comp = lilMakeNode(IL_FLOAT_COMP, a, b, attr, &ignored, CONTEXT_NOT_REQUIRES_LEAF);
        Lil_SetField(comp, LF_IntCompType, c);
        Lil_SetField(comp, LF_IntCompIsLogical, is_unsigned ? 1 : 0); /* [Ordered] */
    }
    lilMakeNode(IL_LIL_ASSIGN, lilGetConventionTemp(CONV_SR_T), comp, ATTR_VOID, &ignored, CONTEXT_NO_RESULT);
    return negated;
}

static bool is_floating(const Result& r, int32_t attr)
{
    if (r.part[0] && IL_Kind(r.part[0]) == IL_IMMEDIATE)
        return false;
    return ((r.flags & RESULT_FLOATING_IN_2_REGS) && r.part[1]) || attr == ATTR_FLOAT_8 || attr == ATTR_FLOAT_4;
}

Result lilGenFloatCompareCall(const Result& x, const Result& y, int32_t c, int32_t attr, EvalContext context)
{
    static const char* const kFloat[] = {"_lts", "_les", "_eqs", "_ges", "_gts", nullptr, "_nes"};
    static const char* const kDouble[] = {"_ltd_a", "_led_a", "_eqd_a", "_ged_a", "_gtd_a", nullptr, "_ned_a"};
    if (c < 0 || c > 6 || c == 5)
        LOGICAL_ERROR(1, "比較条件がおかしい");
    Result r;
    if (attr == ATTR_FLOAT_8) {
        /* the operands through the stack area, in the order of the
         * single-precision call (second operand first) */
        const int32_t id = lilFindRuntimeRoutine(kDouble[c]);
        const bool words = (x.part[1] && (x.flags & RESULT_FLOATING_IN_2_REGS)) ||
                           (y.part[1] && (y.flags & RESULT_FLOATING_IN_2_REGS));
        if ((words || lilGetTypeCategory(ATTR_FLOAT_8) == CAT_DOUBLE_PAIR) && !opt_lilgen_kxc_dynamic_stack)
            r = lilGenRuntimeCallPair2(id, nullptr, y, x, word_attr());
        else if (opt_lilgen_kxc_dynamic_stack)
            r = lilGenStackRuntimeCall(id, nullptr, nullptr, &y, nullptr, &x, CONTEXT_FRESH_TEMP, word_attr());
        else
            r = lilGenRuntimeCallMem2(id, nullptr, y.part[0], x.part[0], word_attr());
    } else {
        r = lilGenRuntimeCall(lilFindRuntimeRoutine(kFloat[c]), nullptr, CONTEXT_FRESH_TEMP, y.part[0], x.part[0],
                              nullptr, nullptr);
    }
    if (!(context & CONTEXT_COMP_VALUE)) {
        ILNode* ignored = nullptr;
        /* the routine's value is tested where it arrives: CMP/EQ #0 takes R0 */
        ILNode* value = lilCopyOperand(r.part[0]);
        lilSetNodeRegister(value, KXREG_R0);
        ILNode* comp = lilMakeNode(IL_INT_COMP, value, lilMakeImmediate(0, 0), word_attr(), &ignored,
                                   CONTEXT_NOT_REQUIRES_LEAF);
        Lil_SetField(comp, LF_IntCompType, COND_EQ);
        lilMakeNode(IL_LIL_ASSIGN, lilGetConventionTemp(CONV_SR_T), comp, ATTR_VOID, &ignored, CONTEXT_NO_RESULT);
        lilEmitConditional(c, 1);
    }
    return r;
}

void lilGenCondition(const Result& x, const Result& y, bool is_unsigned, int32_t c, int32_t attr)
{
    const int32_t ax = x.part[0] && IL_KindTable[IL_Kind(x.part[0])].typed ? lilGetNodeAttr(x.part[0]) : attr;
    const int32_t ay = y.part[0] && IL_KindTable[IL_Kind(y.part[0])].typed ? lilGetNodeAttr(y.part[0]) : attr;
    const bool floating = is_floating(x, ax) || is_floating(y, ay);
    const bool is_double = ax == ATTR_FLOAT_8 || ay == ATTR_FLOAT_8;
    if ((floating && !MD_CpuHasFpu()) || (is_double && !MD_CpuHasDoubleFpu())) {
        lilGenFloatCompareCall(x, y, c, attr, CONTEXT_DEFAULT);
        return;
    }
    if (is_unsigned && !floating)
        c = lilBranchConditionOfUnsignedZeroTest(x.part[0], y.part[0], c);
    const int32_t negated = lilGenCompare(x.part[0], y.part[0], is_unsigned, c, attr, floating);
    lilEmitConditional(c, negated);
}
