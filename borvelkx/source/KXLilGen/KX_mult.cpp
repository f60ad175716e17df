/*
 * Products.  A product of two constants folds; by 1 it is the other operand
 * and by 0 the constant 0 when nothing in the other operand must happen.  A
 * constant multiplier of the form 2^k, 2^k +- 1 or 2^k +- 2^j becomes one or
 * two shifts and an addition or subtraction when the shifts are cheap on the
 * model; every other product is a multiply instruction: MULS.W/MULU.W for
 * two halfword values, MULR on the KXM models, MUL.L through MACL elsewhere,
 * or the runtime routine _muli on KXA, which has no 32-bit multiply.
 */
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"

namespace {

ILNode* make(int32_t kind, ILNode* a, ILNode* b, int32_t attr, EvalContext context)
{
    ILNode* ignored = nullptr;
    return lilMakeNode(kind, a, b, attr, &ignored, context);
}

// A null or untyped node counts as a signed 4-byte value, so lilGetNodeAttr is asked about typed
// nodes alone.
int32_t attr_of(const ILNode* n) { return n && IL_KindTable[IL_Kind(n)].typed ? lilGetNodeAttr(n) : ATTR_SIGNED_INT_4; }

ILNode* mac_temp(int32_t index) { return lilGetConventionTemp(index); } /* 8 MACH, 9 MACL */

/* MACL := x * y in attr; the product read back by STS. */
ILNode* product_in_macl(ILNode* x, ILNode* y, int32_t m, int32_t attr)
{
    ILNode* ignored = nullptr;
    // The attribute m selects the multiply: a 2-byte type gives the halfword form with its sign, a
    // 4-byte type the full one. It is independent of attr, the type in which the product is
    // returned.
    ILNode* mpy = make(IL_INT_MPY, x, y, m, CONTEXT_NOT_REQUIRES_LEAF);
    lilMakeNode(IL_LIL_ASSIGN, mac_temp(9), mpy, ATTR_VOID, &ignored, CONTEXT_NO_RESULT);
    ILNode* macl = mac_temp(9);
    const int32_t macl_attr = lilGetNodeAttr(macl);
    // The product is copied out of MACL at once, since the next multiply overwrites that register.
    ILNode* r = make(IL_SPECIAL_COPY, macl, nullptr, macl_attr, CONTEXT_DEFAULT);
    return macl_attr != attr ? make(IL_INT_COPY, r, nullptr, attr, CONTEXT_DEFAULT) : r;
}

/* Through conversions, a value that is a 2-byte integer: kind 1 signed, 2
 * unsigned, the outermost 2-byte conversion deciding. */
ILNode* halfword_operand(ILNode* operand, int32_t* kind)
{
    if (!operand)
        LOGICAL_ERROR(1, "MULノードの子がNULLはおかしい");
    if (!kind)
        LOGICAL_ERROR(1, "is_child_typeにNULLは来ないはず。");
    *kind = 0;
    ILNode* n = operand;
    // Conversions between 2-byte and 4-byte integers are stepped through; one to any other type
    // ends the search with kind 0. For (int)(short)i with a 4-byte i, the outer conversion sets
    // nothing, the inner one sets kind 1, and the node returned is i itself: a halfword multiply
    // reads just the low 16 bits, so the conversion needs no code.
    while (IL_Kind(n) == IL_CONV) {
        const int32_t a = lilGetExprAttrCode(n);
        if (a == ATTR_SIGNED_INT_2 && *kind == 0)
            *kind = 1;
        else if (a == ATTR_UNSIGNED_INT_2 && *kind == 0)
            *kind = 2;
        else if (a != ATTR_SIGNED_INT_2 && a != ATTR_UNSIGNED_INT_2 && a != ATTR_SIGNED_INT_4 &&
                 a != ATTR_UNSIGNED_INT_4) {
            *kind = 0;
            return nullptr;
        }
        n = IL_Op(n, 1);
    }
    // The type of the innermost value decides the kind when no 2-byte conversion was met on the
    // way down.
    const int32_t a = lilGetExprAttrCode(n);
    if (a == ATTR_SIGNED_INT_2) {
        if (*kind == 0)
            *kind = 1;
        return n;
    }
    if (a == ATTR_UNSIGNED_INT_2) {
        if (*kind == 0)
            *kind = 2;
        return n;
    }
    // A 4-byte value qualifies solely because a conversion above it cut it to 2 bytes; a plain int
    // is refused.
    if ((a == ATTR_SIGNED_INT_4 || a == ATTR_UNSIGNED_INT_4) && *kind != 0)
        return n;
    *kind = 0;
    return nullptr;
}

// Every refusal comes before any code is generated, so with *done false the caller can still lower
// the same node another way.
Result mul16(ILNode* node, bool* done)
{
    *done = false;
    const int32_t a = lilGetExprAttrCode(node);
    if (a != ATTR_SIGNED_INT_4 && a != ATTR_UNSIGNED_INT_4)
        return Result{};
    int32_t k1 = 0, k2 = 0;
    ILNode* c1 = halfword_operand(IL_Op(node, 1), &k1);
    if (k1 == 0)
        return Result{};
    ILNode* c2 = halfword_operand(IL_Op(node, 2), &k2);
    // One instruction extends both halfwords alike, so a signed and an unsigned operand cannot
    // share it. Since k1 is not 0 here, this also refuses a second operand that is no halfword.
    if (k2 != k1)
        return Result{};
    if (k1 != 1 && k1 != 2)
        LOGICAL_ERROR(1, "is_child_typeがおかしい");
    // The stripped operands are generated, not the children of node, which leaves out the
    // conversions.
    ILNode* x = lilGenExpr(c1, CONTEXT_DEFAULT).part[0];
    ILNode* y = lilGenExpr(c2, CONTEXT_DEFAULT).part[0];
    *done = true;
    return lilResultOf(product_in_macl(x, y, k1 == 1 ? ATTR_SIGNED_INT_2 : ATTR_UNSIGNED_INT_2, a));
}

bool is_mil_int_const(const ILNode* n)
{
    int32_t v = 0;
    return n && IL_Kind(n) == IL_CONST && lilGetIntConstValue(n, &v);
}

void negative_message(void)
{
    if (opt_back_logical_message)
        LogicalMsg_FormatLine("乗数が定数且つ負数時のシフト命令化", "KXC", "9.04", "03.68", "01", "lilgen", 1);
}

/* The bit-scanning product: the multiplier read from its top bit down as
 * runs of ones, each run a shift and an addition (or, for three ones or
 * more, a shift and a subtraction of the multiplicand).  With x null only
 * the cost is counted; the result is then null and *ok says whether the
 * expansion is acceptable. */
ILNode* mul_bit_const(int32_t c, ILNode* x, int32_t attr, EvalContext context, bool* ok)
{
    // Counting and building run through the same steps, so the cost judged is that of the code
    // later built. Callers must read *ok after the counting call, not after a building one.
    const bool build = x != nullptr;
    *ok = !build;
    const bool negative = c < 0;
    // The magnitude is taken in unsigned arithmetic, where -2^31 becomes 0x80000000 without
    // overflow.
    const uint32_t u = negative ? 0u - (uint32_t)c : (uint32_t)c;
    ILNode* acc = nullptr;
    ILNode* base = nullptr;
    if (build) {
        // acc is shifted and added to, while base keeps the unshifted multiplicand for each
        // combining step.
        acc = make(IL_INT_COPY, x, nullptr, attr, CONTEXT_GLOBAL_TEMP);
        base = make(IL_INT_COPY, lilCopyOperandUnmarked(acc), nullptr, attr, CONTEXT_GLOBAL_TEMP);
    }
    auto shift = [&](int32_t n) {
        if (build && n > 0)
            acc = lilGenConstShift(acc, lilMakeCountConst(n, ATTR_UNSIGNED_INT_4), attr, false, true);
    };
    auto combine = [&](int32_t kind) {
        if (build)
            acc = make(kind, acc, lilCopyOperandUnmarked(base), attr, CONTEXT_DEFAULT);
    };
    // p is the shift still owed to acc: the count of zeros since the last run of ones, or 0 before
    // the first run, when acc already stands for the leading 1.
    int32_t cost = 2, run = 0, p = 0;
    auto emit_run = [&]() {
        if (run <= 2) {
            // One shift covers the zeros and the first 1 of the run. For 10, binary 1010, the
            // first run leaves acc at x, the second shifts by 2 and adds for 5x, and the closing
            // shift by 1 gives 10x.
            if (p != 0) {
                shift(p + 1);
                combine(IL_INT_ADD);
                // This advance serves the cost on the next line; the loop resets p to 1 for the
                // zero that ended the run.
                p += 1;
                cost += lilShiftCost(p) + 1;
            }
            if (run == 2) {
                shift(1);
                combine(IL_INT_ADD);
                cost += 2;
            }
        } else {
            // The zeros are made up for and x added first, so that the shift by run and the
            // subtraction append all the ones at once. With acc = x, p = 3 and run = 3 the steps
            // give 9x, 72x and 71x, binary 1000111.
            if (p != 0) {
                shift(p);
                combine(IL_INT_ADD);
                cost += lilShiftCost(p) + 1;
            }
            // As the first run, p is 0 and this is the whole step: for 14, binary 1110, x << 3
            // minus x is 7x, and the trailing zero doubles it later.
            shift(run);
            combine(IL_INT_SUB);
            cost += lilShiftCost(run) + 1;
        }
    };
    // Leading zeros change nothing, as run and p are both still 0. A multiplier of 0 would leave
    // acc equal to x, so it must not come here; lilGenMulConst turns it away.
    for (int32_t bit = 31; bit >= 0; bit--) {
        if ((u >> bit) & 1u) {
            run++;
        } else if (run > 0) {
            emit_run();
            run = 0;
            p = 1;
        } else if (p != 0) {
            p++;
        }
    }
    // A run that reaches bit 0 has no zero after it to trigger its emission; otherwise the
    // trailing zeros are still owed as a shift.
    if (run > 0) {
        emit_run();
    } else {
        shift(p);
        cost += lilShiftCost(p);
    }
    if (!build) {
        const int32_t total = cost + (negative ? 1 : 0);
        // Two limits apply: the option's maximum, and a fixed ceiling that is higher for
        // magnitudes above 0xFFFF. The final negation counts as 1.
        if (total > opt_lilgen_kxc_mul_max_cost || (u > 0xFFFF ? total > 45 : total > 25))
            *ok = false;
        return nullptr;
    }
    *ok = false;
    return negative ? make(IL_INT_SUB, lilMakeImmediate(0, 0), acc, attr, context) : acc;
}

/* The 64-bit product of two values of 4 bytes or fewer (each converted to
 * the 8-byte type): one DMULS.L or DMULU.L, the words read from MACH and MACL
 * in memory order. */
Result mul_widen(ILNode* x, ILNode* y, int32_t a, EvalContext context, bool* done)
{
    *done = false;
    // The caller passes the operands beneath the conversions, so these are the types before
    // widening.
    const int32_t ax = lilGetExprAttrCode(x), ay = lilGetExprAttrCode(y);
    auto is_signed_word = [](int32_t t) { return t == ATTR_SIGNED_INT_1 || t == ATTR_SIGNED_INT_2 || t == ATTR_SIGNED_INT_4; };
    auto is_unsigned_word = [](int32_t t) {
        return t == ATTR_UNSIGNED_INT_1 || t == ATTR_UNSIGNED_INT_2 || t == ATTR_UNSIGNED_INT_4;
    };
    int32_t op;
    // Both operands must agree in sign with the 8-byte result, because one multiply extends both
    // the same way. An int times an unsigned int is refused before anything is generated, and
    // lilGenMul goes on to the runtime operation.
    if (a == ATTR_SIGNED_INT_8 && is_signed_word(ax) && is_signed_word(ay))
        op = ATTR_SIGNED_INT_4;
    else if (a == ATTR_UNSIGNED_INT_8 && is_unsigned_word(ax) && is_unsigned_word(ay))
        op = ATTR_UNSIGNED_INT_4;
    else
        return Result{};
    ILNode* vx = lilGenExpr(x, CONTEXT_DEFAULT).part[0];
    ILNode* vy = lilGenExpr(y, CONTEXT_DEFAULT).part[0];
    // One multiply fills MACH and MACL together, and both are read back before another multiply
    // can replace them.
    lilAssignToPair(mac_temp(8), mac_temp(9), make(IL_INT_MPY, vx, vy, op, CONTEXT_NOT_REQUIRES_LEAF));
    ILNode* high = make(IL_SPECIAL_COPY, mac_temp(8), nullptr, ATTR_SIGNED_INT_4, CONTEXT_DEFAULT);
    ILNode* low = make(IL_SPECIAL_COPY, mac_temp(9), nullptr, ATTR_SIGNED_INT_4, CONTEXT_DEFAULT);
    ILNode* first = lilTargetIsBigEndian() ? high : low;
    ILNode* second = lilTargetIsBigEndian() ? low : high;
    *done = true;
    Result r = {};
    // For a stack argument the words are stored in the slot and the returned result is empty; done
    // is already set, so the caller must not take the null parts for a refusal.
    if (context & CONTEXT_TO_STACK_ARGS) {
        /* the reserved slot is where the stack pointer now stands */
        lilStoreToStack(first, lilStackTrackOffset(0));
        lilStoreToStack(second, 4 + lilStackTrackOffset(0));
        return r;
    }
    r.part[0] = first;
    r.part[1] = second;
    r.flags = RESULT_LOW_WORD_ONLY; /* the flag of a two-register integer */
    return r;
}

} // namespace

// The cost of a constant shift in instructions. Counts of 1, 2, 8 and 16 have an instruction each
// and others are chained: 3 is 2 + 1, 24 is 16 + 8, 5 is 2 + 2 + 1. Where the model shifts by a
// register, no count from 0 to 31 costs more than 2.
int32_t lilShiftCost(int32_t n)
{
    if (n == 0)
        return 0;
    const bool dynamic = lilCpuHasDynamicShift();
    switch (n) {
    case 1: case 2: case 8: case 16: return 1;
    case 3: case 4: case 9: case 10: case 17: case 18: case 24: return 2;
    case 5: case 6: case 11: case 12: case 19: case 20: case 25: case 26: return dynamic ? 2 : 3;
    case 7: case 13: case 14: case 21: case 22: case 27: case 28: return dynamic ? 2 : 4;
    case 15: case 23: case 29: case 30: return dynamic ? 2 : 5;
    case 31: return dynamic ? 2 : 6;
    default: return dynamic ? 2 : 99;
    }
}

ILNode* lilGenMulReg(ILNode* x, ILNode* y, int32_t attr, EvalContext context)
{
    int32_t m;
    const int32_t ax = attr_of(x), ay = attr_of(y);
    auto small_unsigned = [](int32_t a) { return a == ATTR_UNSIGNED_INT_1 || a == ATTR_UNSIGNED_INT_2; };
    // An unsigned byte counts as signed too, since 0 to 255 fits a signed halfword. An unsigned
    // halfword does not: 40000 would be read as a negative number.
    auto small_signed = [](int32_t a) {
        return a == ATTR_SIGNED_INT_1 || a == ATTR_SIGNED_INT_2 || a == ATTR_UNSIGNED_INT_1;
    };
    // Under this option the type of the product alone chooses the multiply, whatever the operands'
    // types.
    if (opt_lilgen_kxc_exp_attribute && lilCpuHasDmul()) {
        m = attr;
    } else if (small_unsigned(ax) && small_unsigned(ay)) {
        // Tested before the signed case, so two unsigned bytes, which satisfy both tests, use the
        // unsigned multiply.
        m = ATTR_UNSIGNED_INT_2;
    } else if (small_signed(ax) && small_signed(ay)) {
        m = ATTR_SIGNED_INT_2;
    } else {
        m = lilWordAttr();
        if (!lilCpuHasDmul()) {
            // Reached when the operands are too wide for a halfword multiply; halfword products do
            // not need the routine even on a model without the 32-bit one.
            ILNode* r = lilGenRuntimeCall(lilFindRuntimeRoutine("_muli"), nullptr, CONTEXT_FRESH_TEMP, x, y, nullptr,
                                          nullptr).part[0];
            return attr_of(r) != attr ? make(IL_INT_COPY, r, nullptr, attr, CONTEXT_DEFAULT) : r;
        }
    }
    // MULR leaves its product in a general register. A candidate for multiply-and-accumulate is
    // kept out, so that its product still goes through MACL.
    if (MD_CpuIsKxm() && opt_lilgen_kxc_mulr && !(context & CONTEXT_MAC_CANDIDATE)) {
        // The multiply here works on whole words, so a halfword type in m contributes just its
        // sign.
        const int32_t op = (m == ATTR_SIGNED_INT_1 || m == ATTR_SIGNED_INT_2 || m == ATTR_SIGNED_INT_4)
                               ? ATTR_SIGNED_INT_4
                               : ATTR_UNSIGNED_INT_4;
        ILNode* r = make(IL_INT_MPY, x, y, op, CONTEXT_DEFAULT);
        return op != attr ? make(IL_INT_COPY, r, nullptr, attr, CONTEXT_DEFAULT) : r;
    }
    return product_in_macl(x, y, m, attr);
}

ILNode* lilGenMulOperands(ILNode* x, ILNode* y, int32_t attr, EvalContext context)
{
    // Only y is examined, so a caller must pass a constant multiplier second. Note that
    // lilGenMulConst takes the constant first.
    if (lilIsConstNode(y) && lilGetTypeSize(attr_of(y)) <= 4)
        return lilGenMulConst(y, x, attr, context);
    return lilGenMulReg(x, y, attr, context);
}

ILNode* lilGenMulConst(ILNode* cnode, ILNode* x, int32_t attr, EvalContext context)
{
    // How c is made of powers of two, with k the larger exponent and j the smaller: 8 is POWER
    // with k = 3, 7 is MINUS_ONE with k = 3, 9 is PLUS_ONE with k = 3, 10 is SUM with k = 3 and j
    // = 1, and 14 is DIFFERENCE with k = 4 and j = -1.
    enum Form { POWER, MINUS_ONE, PLUS_ONE, SUM, DIFFERENCE };
    int32_t c = lilGetSignedIntConst(cnode);
    bool negative = false;
    if (c <= 0) {
        if (!opt_lilgen_kxc_minusmul_by_shift || c == 0)
            return lilGenMulReg(x, cnode, attr, context);
        // From here on c is the magnitude and negative holds the sign. The subtraction is unsigned
        // because -2^31 has no positive counterpart in 32 bits.
        c = (int32_t)(0u - (uint32_t)c);
        negative = true;
    }
    Form form = POWER;
    int32_t k = lilLog2OfPow2(c), j = 0;
    if (k < 0) {
        // With MULR available a single shift is still used for a power of two, but nothing longer.
        if (MD_CpuIsKxm() && opt_lilgen_kxc_mulr) return lilGenMulReg(x, cnode, attr, context);
        // The order of the tests settles multipliers of two forms: 3 is taken as 4 - 1, not 2 + 1,
        // and 6 below as 4 + 2, not 8 - 2.
        if ((k = lilGetMaskBits(c)) >= 0) {
            form = MINUS_ONE;
        } else if ((k = lilGetPow2Plus1Bits(c)) >= 0) {
            form = PLUS_ONE;
        } else {
            // The search starts from the lowest exponent and the bound keeps c - 2^i positive: for
            // 10, i = 1 leaves 8, so k = 3 and j = 1.
            for (int32_t i = 1; i <= 30 && (int64_t)1 << i < c; i++)
                if ((k = lilLog2OfPow2(c - (1 << i))) >= 0) {
                    form = SUM;
                    j = i;
                    break;
                }
            /* c may be -2^31 here (the multiplier 0x80000000 taken as
             * negative), so the sums are made in 64 bits: the loop bound
             * keeps each one within the 32-bit range */
            if (form != SUM)
                for (int32_t i = 1; i <= 31 && (int64_t)c + ((int64_t)1 << i) <= (1 << 30); i++)
                    if ((k = lilLog2OfPow2((int32_t)((int64_t)c + ((int64_t)1 << i)))) >= 0) {
                        form = DIFFERENCE;
                        // The negative sign marks the subtracted power; the shift further down
                        // uses its magnitude.
                        j = -i;
                        break;
                    }
            if (form != SUM && form != DIFFERENCE)
                return lilGenMulReg(x, cnode, attr, context);
        }
    }
    // A magnitude of 1 needs no shift: the product is a copy of x, or 0 - x for -1.
    if (form == POWER && k == 0) {
        if (!opt_lilgen_kx_const_opt)
            return lilGenMulReg(x, cnode, attr, context);
        if (!negative)
            return make(IL_INT_COPY, x, nullptr, attr, context);
        negative_message();
        return make(IL_INT_SUB, lilMakeImmediate(0, 0), x, attr, context);
    }
    if (opt_lilgen_kx_mul_bit_const && form != POWER) {
        // The sign is put back, since mul_bit_const takes the signed multiplier and negates by
        // itself.
        const int32_t value = negative ? (int32_t)(0u - (uint32_t)c) : c;
        bool ok = false;
        // A counting call with no operand: x is still unused if the expansion is refused, and can
        // go to the multiply instruction.
        mul_bit_const(value, nullptr, attr, context, &ok);
        if (!ok)
            return lilGenMulReg(x, cnode, attr, context);
        ILNode* r;
        if (opt_lilgen_kxc_mul_bit_const_cast && (attr == ATTR_UNSIGNED_INT_1 || attr == ATTR_UNSIGNED_INT_2)) {
            // For 1-byte and 2-byte unsigned types the steps run in 4 bytes with one conversion at
            // the end. The low bits of shifts, sums and differences do not depend on higher bits,
            // so the result is the same as narrowing after each step.
            ILNode* w = make(IL_INT_COPY, x, nullptr, ATTR_UNSIGNED_INT_4, CONTEXT_DEFAULT);
            r = make(IL_INT_COPY, mul_bit_const(value, w, ATTR_UNSIGNED_INT_4, CONTEXT_DEFAULT, &ok), nullptr, attr,
                     context);
        } else {
            r = mul_bit_const(value, x, attr, context, &ok);
        }
        if (negative)
            negative_message();
        return r;
    }
    /* A negative multiplier costs nothing more: the operand is negated where
     * it would be copied, and the sign moves into the combining step, -(2^k -
     * 1)x = (-x << k) + x, -(2^k + 1)x = (-x << k) - x (NEG, shift, ADD: no
     * longer than MOV #imm, MUL.L and STS MACL, and MACL is not touched). */
    const int32_t cost = lilShiftCost(j) + lilShiftCost(k);
    // Checked before any node is made from x, so the multiply instruction can still take it.
    if (cost >= 10 || cost > opt_lilgen_kxc_mul_max_cost)
        return lilGenMulReg(x, cnode, attr, context);
    const bool cast = opt_lilgen_kxc_mul_bit_const_cast && (attr == ATTR_UNSIGNED_INT_1 || attr == ATTR_UNSIGNED_INT_2);
    const int32_t w = cast ? ATTR_UNSIGNED_INT_4 : attr;
    ILNode* t;
    ILNode* u = nullptr;
    if (negative) {
        /* the operand's last use is the combining step (a copy of it when it
         * is shifted too), or the negation when nothing follows */
        if (form == POWER) {
            t = make(IL_INT_SUB, lilMakeImmediate(0, 0), x, w, CONTEXT_DEFAULT);
        } else {
            t = make(IL_INT_SUB, lilMakeImmediate(0, 0), lilCopyOperandUnmarked(x), w, CONTEXT_DEFAULT);
            u = j != 0 ? make(IL_INT_COPY, x, nullptr, w, CONTEXT_DEFAULT) : x;
        }
        negative_message();
    } else {
        t = make(IL_INT_COPY, x, nullptr, w, CONTEXT_DEFAULT);
        // The second copy keeps the multiplicand for the combining step, since t is about to be
        // shifted.
        if (form != POWER)
            u = make(IL_INT_COPY, lilCopyOperandUnmarked(t), nullptr, w, CONTEXT_DEFAULT);
    }
    const int32_t count_attr = lilWordAttr();
    ILNode* a = lilGenConstShift(t, lilMakeCountConst(k, count_attr), w, false, true);
    if (form != POWER) {
        ILNode* b = j != 0 ? lilGenConstShift(u, lilMakeCountConst(j < 0 ? -j : j, count_attr), w, false, true) : u;
        // A negative multiplier swaps the two operations because t already holds -x. For -7, -8x +
        // x is -7x; for -9, -8x - x is -9x; for -14, -16x + 2x is -14x.
        const bool add = (form == PLUS_ONE || form == SUM) != negative;
        a = make(add ? IL_INT_ADD : IL_INT_SUB, a, b, w, CONTEXT_TARGET_1ST_OPERAND);
    }
    if (cast)
        a = make(IL_INT_COPY, a, nullptr, attr, CONTEXT_DEFAULT);
    return a;
}

Result lilGenMul(ILNode* node, EvalContext context)
{
    const int32_t a = lilGetExprAttrCode(node);
    ILNode* op1 = IL_Op(node, 1);
    ILNode* op2 = IL_Op(node, 2);
    if (a == ATTR_SIGNED_INT_8 || a == ATTR_UNSIGNED_INT_8) {
        // Just the outermost conversion of each operand is looked through. When mul_widen
        // declines, nothing has been generated and the runtime operation below takes the node
        // whole.
        if (opt_lilgen_kxc_dmul64 && lilCpuHasDmul() && IL_Kind(op1) == IL_CONV && IL_Kind(op2) == IL_CONV) {
            bool done = false;
            Result r = mul_widen(IL_Op(op1, 1), IL_Op(op2, 1), a, context, &done);
            if (done)
                return r;
        }
        return lilGenInt64RuntimeOp(176, node, context);
    }
    // Constant multipliers bypass the halfword multiply, so that folding and the shift expansion
    // below get to see them.
    if (!is_mil_int_const(op1) && !is_mil_int_const(op2) && opt_lilgen_kxc_2byte_mul
        && !(MD_CpuIsKxm() && opt_lilgen_kxc_mulr && !(context & CONTEXT_MAC_CANDIDATE) && opt_lilgen_kxc_size_mulr)) {
        bool done = false;
        Result r = mul16(node, &done);
        if (done)
            return r;
    }
    const int32_t category = lilGetTypeCategory(a);
    if (category == CAT_INT) {
        int32_t v1 = 0, v2 = 0;
        if (opt_lilgen_kx_const_opt && is_mil_int_const(op1) && is_mil_int_const(op2) && lilGetIntConstValue(op1, &v1) &&
            lilGetIntConstValue(op2, &v2)) {
            // Multiplied as unsigned so that overflow wraps: 65536 * 65536 gives 0. The high word
            // passed along with p below is its sign extension, 0 or -1.
            const int32_t p = (int32_t)((uint32_t)v1 * (uint32_t)v2);
            // A caller that asked for a fresh temporary may overwrite it, so the constant is
            // loaded into one: as an immediate when it fits 8 bits, otherwise as a literal. Other
            // callers get the constant node itself.
            if (context & CONTEXT_FRESH_TEMP) {
                ILNode* c = lilIsImm8(p, false) ? lilMakeImmediate((uint32_t)p, (uint32_t)(p >> 31))
                                                : lilMakeLilConst((uint32_t)p, (uint32_t)(p >> 31), a);
                return lilResultOf(make(IL_LOAD_CONSTANT, c, nullptr, a, CONTEXT_DEFAULT));
            }
            return lilResultOf(lilMakeConstNode((uint32_t)p, (uint32_t)(p >> 31), a));
        }
        // A single constant is moved to the second place, where the tests below and
        // lilGenMulOperands look for it.
        if (is_mil_int_const(op1) && !is_mil_int_const(op2)) {
            ILNode* t = op1;
            op1 = op2;
            op2 = t;
        }
        ILNode* x;
        if (is_mil_int_const(op2)) {
            const int32_t v = lilGetSignedIntConst(op2);
            if (v == 1) {
                // Multiplying by 1 must still yield the product's type, so an operand of another
                // type is copied into it.
                if (lilGetExprAttrCode(op1) != a)
                    return lilResultOf(make(IL_INT_COPY, lilGenExpr(op1, CONTEXT_DEFAULT).part[0], nullptr, a, context));
                return lilGenExpr(op1, context);
            }
            // The 0 operand itself becomes the result and op1 is not generated at all, which is
            // why a call or volatile access in it forbids the shortcut.
            if (v == 0 && opt_lilgen_kx_const_opt && !lilHasCallOrVolatile(op1))
                return lilGenExpr(op2, context);
            x = lilGenExpr(op1, CONTEXT_FRESH_TEMP).part[0];
        } else {
            x = lilGenExpr(op1, CONTEXT_DEFAULT).part[0];
        }
        /* with not_use_integral_const a constant multiplier would arrive loaded
         * into a temporary, hidden from the shift-and-add expansion: it stays a
         * constant node, as the counts of constant shifts do */
        ILNode* y = opt_lilgen_not_use_integral_const && is_mil_int_const(op2) &&
                            lilGetTypeSize(lilGetExprAttrCode(op2)) <= 4
                        ? lilMakeCountConst(lilGetSignedIntConst(op2), lilGetExprAttrCode(op2))
                        : lilGenExpr(op2, CONTEXT_DEFAULT).part[0];
        return lilResultOf(lilGenMulOperands(x, y, a, context));
    }
    if (category == CAT_FLOAT || category == CAT_DOUBLE_PAIR) {
        // Decided before the operands are generated, because this call takes the expression nodes
        // themselves; the single-precision call below takes generated values.
        if (a == ATTR_FLOAT_8 && !MD_CpuHasDoubleFpu())
            return lilGenStackRuntimeCall(lilFindRuntimeRoutine("_muld_a"), node, op1, nullptr, op2, nullptr, context, a);
        ILNode *first, *second;
        EvalContext flags;
        const EvalContext bare = (context & CONTEXT_NOT_REQUIRES_LEAF) ? CONTEXT_NOT_REQUIRES_LEAF : context;
        // In x = y * x the target is made the first operand, so that the product can be formed in
        // its register. This evaluates the right operand before the left, hence not under strict
        // ANSI; x = x * y below keeps the written order and needs no such test.
        if (!opt_lilgen_kxc_strict_ansi && lilIsRhsOfSelfAssign(node, op2)) {
            first = lilGenExpr(op2, CONTEXT_DEFAULT).part[0];
            second = lilGenExpr(op1, CONTEXT_DEFAULT).part[0];
            flags = bare;
        } else if (lilIsRhsOfSelfAssign(node, op1)) {
            first = lilGenExpr(op1, CONTEXT_DEFAULT).part[0];
            second = lilGenExpr(op2, CONTEXT_DEFAULT).part[0];
            flags = bare;
        } else {
            // With no operand to reuse, the first goes into a fresh temporary that the product may
            // overwrite.
            first = lilGenExpr(op1, CONTEXT_FRESH_TEMP).part[0];
            second = lilGenExpr(op2, CONTEXT_DEFAULT).part[0];
            flags = CONTEXT_TARGET_1ST_OPERAND;
        }
        if (a == ATTR_FLOAT_4 && !MD_CpuHasFpu())
            return lilGenRuntimeCall(lilFindRuntimeRoutine("_muls"), nullptr, CONTEXT_FRESH_TEMP, first, second, nullptr,
                                     nullptr);
        if (a == ATTR_FLOAT_8)
            return lilGenDoubleOp(node, first, second, flags);
        return lilResultOf(make(IL_FLOAT_MPY, first, second, a, flags));
    }
    LOGICAL_ERROR(1, "MULの型がおかしい");
}
