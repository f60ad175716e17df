/*
 * Shifts by constant counts.  The KX processors shift a register by a fixed
 * amount only by 1, 2, 8 or 16 bits (arithmetically only by one), so a shift
 * by any other count is a chain of those steps, a rotation through the T bit,
 * a halfword swap with a sign extension, the upper word of a 64-bit product,
 * or, on the models with a dynamic shifter, one SHAD/SHLD by the count held
 * as a constant.  Where a chain would be longer than the option allows, the
 * models without a dynamic shifter call the static-shift routine of the
 * count instead.
 *
 * A single-bit shift or rotation writes the T bit as well, so it is assigned
 * to the pair (value, T) and works in place; the longer steps give new
 * temporaries.  The T mask is 0 or -1 made from T (SUBC of a register from
 * itself).
 */
#include "BackMain/logical_error.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "KXLilGen/lil_ops.h"

namespace {

int32_t attr_of(const ILNode* n) { return n && IL_KindTable[IL_Kind(n)].typed ? lilGetNodeAttr(n) : ATTR_SIGNED_INT_4; }

ILNode* make(int32_t kind, ILNode* a, ILNode* b, int32_t attr, EvalContext context, ILNode** where = nullptr)
{
    ILNode* ignored = nullptr;
    return lilMakeNode(kind, a, b, attr, where ? where : &ignored, context);
}

ILNode* copy_to(ILNode* v, int32_t attr) { return make(IL_INT_COPY, v, nullptr, attr, CONTEXT_DEFAULT); }

/* One step by 2, 8 or 16 into a new temporary. */
ILNode* shift_step(int32_t kind, ILNode* value, int32_t amount, bool arithmetic, int32_t attr)
{
    if (!value)
        LOGICAL_ERROR(1, "sourceがNULL");
    ILNode* op = nullptr;
    ILNode* r = make(kind, value, lilMakeImmediate((uint32_t)amount, 0), attr, CONTEXT_DEFAULT, &op);
    lilSetShiftFlag(op, !arithmetic);
    return r;
}

/* A shift by one, in place, writing T. */
ILNode* shift_one(int32_t kind, ILNode* value, bool arithmetic, int32_t attr)
{
    if (!value)
        LOGICAL_ERROR(1, "sourceがNULL");
    ILNode* op = nullptr;
    ILNode* r = lilGenInPlaceWithT(kind, value, lilMakeImmediate(1, 0), attr, false, &op);
    lilSetShiftFlag(op, !arithmetic);
    return r;
}

/* ROTL/ROTR by one, in place with T; through T (ROTCL/ROTCR) when asked. */
ILNode* rotate_step(int32_t kind, ILNode* value, bool through_t, int32_t attr)
{
    return lilGenInPlaceWithT(kind, value, lilMakeImmediate(1, 0), attr, through_t);
}

/* kind(value, b) in place into value, without T. */
ILNode* in_place(int32_t kind, ILNode* value, ILNode* b, int32_t attr)
{
    return make(kind, value, b, attr, CONTEXT_TARGET_1ST_OPERAND);
}

ILNode* sign_extend(ILNode* value, int32_t width, int32_t attr, bool into_value)
{
    ILNode* op = nullptr;
    ILNode* r = make(IL_SIGN_EXTEND, value, nullptr, attr, into_value ? CONTEXT_TARGET_1ST_OPERAND : CONTEXT_DEFAULT, &op);
    IL_SetWord(op, 3, ((uint32_t)IL_Word(op, 3) & ~0xFFu) | (uint32_t)width);
    return r;
}

ILNode* swap_words(ILNode* value, int32_t attr)
{
    (void)attr;
    const int32_t a = attr_of(value) == ATTR_UNSIGNED_INT_4 ? ATTR_UNSIGNED_INT_4 : ATTR_SIGNED_INT_4;
    return make(IL_SWAP, value, nullptr, a, CONTEXT_DEFAULT);
}

/* into := (from << 16) | (into >> 16, logical), in place into `into`. */
ILNode* xtrct_into(ILNode* from, ILNode* into, int32_t attr) { return in_place(IL_XTRCT, into, from, attr); }

/* MACH:MACL := a * b (DMULS.L); the upper word. */
ILNode* dmul_to_mac(ILNode* a, ILNode* b, int32_t attr)
{
    ILNode* product = make(IL_INT_MPY, a, b, attr, CONTEXT_NOT_REQUIRES_LEAF);
    lilAssignToPair(lilGetConventionTemp(8), lilGetConventionTemp(9), product);
    return lilGetConventionTemp(8);
}

ILNode* load_constant(int32_t value, int32_t attr)
{
    ILNode* v = lilIsImm8(value, false) ? lilMakeImmediate((uint32_t)value, (uint32_t)(value >> 31))
                                        : lilMakeCountConst(value, attr);
    return make(IL_LOAD_CONSTANT, v, nullptr, attr, CONTEXT_DEFAULT);
}

[[noreturn]] void too_wide(void) { LOGICAL_ERROR(1, "シフト幅が32以上"); }

/* The greedy steps of a left or logical right shift by 1..28: 16, 8s, 2s, 1. */
int32_t fixed_steps(int32_t n, int32_t* steps)
{
    int32_t k = 0;
    if (n >= 16) {
        steps[k++] = 16;
        n -= 16;
    }
    while (n >= 8) {
        steps[k++] = 8;
        n -= 8;
    }
    while (n >= 2) {
        steps[k++] = 2;
        n -= 2;
    }
    if (n)
        steps[k++] = 1;
    return k;
}

ILNode* fixed_chain(int32_t kind, ILNode* x, int32_t n, int32_t work, int32_t attr)
{
    int32_t steps[8];
    const int32_t k = fixed_steps(n, steps);
    for (int32_t i = 0; i < k; i++) {
        const int32_t a = i == k - 1 ? attr : work;
        x = steps[i] == 1 ? shift_one(kind, x, false, a) : shift_step(kind, x, steps[i], false, a);
    }
    return x;
}

ILNode* shift_right_logical(ILNode* x, int32_t n, int32_t attr)
{
    const int32_t work = attr_of(x);
    if (n >= 1 && n <= 28)
        return fixed_chain(IL_RIGHT_SHIFT, x, n, work, attr);
    if (n < 29 || n > 31)
        too_wide();
    for (int32_t i = 0; i < 32 - n; i++)
        x = rotate_step(IL_LEFT_ROTATE, x, false, work);
    const int32_t m = (1 << (32 - n)) - 1;
    return in_place(IL_AND, x, lilMakeImmediate((uint32_t)m, 0), attr);
}

ILNode* shar_times(ILNode* x, int32_t times, int32_t attr)
{
    for (int32_t i = 0; i < times; i++)
        x = shift_one(IL_RIGHT_SHIFT, x, true, i == times - 1 ? attr : ATTR_SIGNED_INT_4);
    return x;
}

ILNode* shift_right_arith(ILNode* x, int32_t n, int32_t attr)
{
    const int32_t S = ATTR_SIGNED_INT_4;
    if (n >= 1 && n <= 6)
        return shar_times(x, n, attr);
    switch (n) {
    case 7:
    case 12: {
        if (opt_lilgen_kxc_dmul && lilCpuHasDmul()) {
            ILNode* c = load_constant(n == 7 ? 2 : 16, S);
            if (n == 7)
                c = shift_step(IL_LEFT_SHIFT, c, 8, false, S);
            c = shift_step(IL_LEFT_SHIFT, c, 16, false, S); /* 2^25 or 2^20 */
            ILNode* mach = dmul_to_mac(x, c, S);
            return make(IL_SPECIAL_COPY, mach, nullptr, attr, CONTEXT_DEFAULT);
        }
        if (n == 7) {
            x = shift_one(IL_LEFT_SHIFT, x, false, S); /* T = the sign */
            ILNode* m = lilGenTMask(nullptr, S);
            x = shift_step(IL_RIGHT_SHIFT, x, 8, false, S);
            m = shift_step(IL_LEFT_SHIFT, m, 16, false, S);
            m = shift_step(IL_LEFT_SHIFT, m, 8, false, S);
            return make(IL_OR, x, m, attr, CONTEXT_DEFAULT);
        }
        x = shift_step(IL_RIGHT_SHIFT, x, 8, false, S);
        x = shift_step(IL_RIGHT_SHIFT, x, 2, false, S);
        x = shift_step(IL_RIGHT_SHIFT, x, 2, false, S);
        /* sign extension from bit 19 */
        ILNode* k = make(IL_LOAD_CONSTANT, lilMakeCountConst(-524288, S), nullptr, S, CONTEXT_DEFAULT);
        x = make(IL_INT_ADD, x, k, S, CONTEXT_DEFAULT);
        return make(IL_EXCLUSIVE_OR, x, lilCopyOperand(k), attr, CONTEXT_DEFAULT);
    }
    case 8:
    case 9:
    case 10:
    case 11: {
        ILNode* u = shift_step(IL_RIGHT_SHIFT, x, 8, false, S);
        u = swap_words(u, S);
        ILNode* v = sign_extend(lilCopyOperand(u), 1, S, false);
        u = xtrct_into(v, u, n == 8 ? attr : S);
        return n == 8 ? u : shar_times(u, n - 8, attr);
    }
    case 13:
    case 14:
    case 15: {
        x = shift_one(IL_LEFT_SHIFT, x, false, S);
        ILNode* m = lilGenTMask(nullptr, S);
        for (int32_t i = 0; i < 15 - n; i++) {
            x = shift_one(IL_LEFT_SHIFT, x, false, S);
            m = rotate_step(IL_LEFT_ROTATE, m, true, S);
        }
        return xtrct_into(m, x, attr);
    }
    default: break;
    }
    if (n >= 16 && n <= 23) {
        ILNode* u = swap_words(x, S);
        u = sign_extend(u, 2, n == 16 ? attr : S, true);
        if (n <= 19)
            return n == 16 ? u : shar_times(u, n - 16, attr);
        if (n <= 21) {
            u = shift_step(IL_RIGHT_SHIFT, u, 2, false, S);
            u = shift_step(IL_RIGHT_SHIFT, u, 2, false, S);
            if (n == 21)
                u = shift_one(IL_RIGHT_SHIFT, u, true, S);
        } else {
            u = n == 22 ? shift_step(IL_LEFT_SHIFT, u, 2, false, S) : shift_one(IL_LEFT_SHIFT, u, false, S);
            u = shift_step(IL_RIGHT_SHIFT, u, 8, false, S);
        }
        return sign_extend(u, 2, attr, true);
    }
    if (n >= 24 && n <= 28) {
        ILNode* u = swap_words(x, S);
        u = shift_step(IL_RIGHT_SHIFT, u, 8, false, S);
        u = sign_extend(u, 1, n == 24 ? attr : S, true);
        if (n <= 27)
            return n == 24 ? u : shar_times(u, n - 24, attr);
        u = shift_step(IL_RIGHT_SHIFT, u, 2, false, S);
        u = shift_step(IL_RIGHT_SHIFT, u, 2, false, S);
        return sign_extend(u, 2, attr, true);
    }
    if (n == 29 || n == 30) {
        x = shift_one(IL_LEFT_SHIFT, x, false, S);
        ILNode* m = lilGenTMask(nullptr, S);
        const int32_t more = n == 29 ? 2 : 1;
        for (int32_t i = 0; i < more; i++) {
            x = shift_one(IL_LEFT_SHIFT, x, false, S);
            m = rotate_step(IL_LEFT_ROTATE, m, true, i == more - 1 ? attr : S);
        }
        return m;
    }
    if (n == 31) {
        rotate_step(IL_LEFT_ROTATE, x, false, S); /* T = the sign */
        return lilGenTMask(nullptr, attr);
    }
    too_wide();
}

int32_t widened(int32_t attr)
{
    switch (attr) {
    case ATTR_SIGNED_INT_1: case ATTR_SIGNED_INT_2: case ATTR_SIGNED_INT_4: return ATTR_SIGNED_INT_4;
    case ATTR_UNSIGNED_INT_1: case ATTR_UNSIGNED_INT_2: case ATTR_UNSIGNED_INT_4: return ATTR_UNSIGNED_INT_4;
    default: LOGICAL_ERROR(1, "シフトの型エラー");
    }
}

ILNode* finish(ILNode* r, int32_t attr) { return attr_of(r) != attr ? copy_to(r, attr) : r; }

/* The dynamic-shift models: SHAD/SHLD by the count, or the few steps that are
 * cheaper. */
ILNode* dynamic_model_shift(ILNode* value, ILNode* count, int32_t n, int32_t attr, bool is_right, bool is_unsigned)
{
    ILNode* s = lilNarrowOperand(attr, value);
    int32_t w = is_unsigned ? ATTR_UNSIGNED_INT_4 : ATTR_SIGNED_INT_4;
    const int32_t sa = attr_of(s);
    if (is_unsigned && is_right && opt_lilgen_kxc_unsigned_right_shift &&
        (sa == ATTR_UNSIGNED_INT_1 || sa == ATTR_UNSIGNED_INT_2))
        w = sa;
    const bool reusable = IL_Kind(s) == IL_LIL_TEMP && !(IL_Word(s, LIL_WORD_TEMP_MARKS) & TEMP_GLOBAL) &&
                          lilIsLastUse(s) && sa == w;
    ILNode* x;
    if (reusable)
        x = s;
    else if (IL_Kind(s) == IL_LIL_CONST || IL_Kind(s) == IL_IMMEDIATE)
        x = make(IL_LOAD_CONSTANT, s, nullptr, w, CONTEXT_DEFAULT);
    else
        x = copy_to(s, w);
    const bool arithmetic = is_right && !is_unsigned;
    const int32_t kind = is_right ? IL_RIGHT_SHIFT : IL_LEFT_SHIFT;
    auto dynamic = [&](ILNode* v) {
        ILNode* c = is_right ? lilMakeCountConst(-n, ATTR_SIGNED_INT_4) : count;
        ILNode* op = nullptr;
        ILNode* r = make(IL_LEFT_SHIFT, v, c, w, CONTEXT_TARGET_1ST_OPERAND, &op);
        lilSetShiftFlag(op, is_unsigned);
        return r;
    };
    auto steps = [&](ILNode* v) {
        int32_t st[8];
        const int32_t k = fixed_steps(n, st);
        for (int32_t i = 0; i < k; i++) {
            if (st[i] == 1) {
                v = shift_one(kind, v, !is_unsigned, w);
            } else {
                ILNode* op = nullptr;
                v = make(kind, v, lilMakeImmediate((uint32_t)st[i], 0), w, CONTEXT_TARGET_1ST_OPERAND, &op);
                lilSetShiftFlag(op, true);
            }
        }
        return v;
    };
    ILNode* r = x;
    if (n == 0) {
        r = x;
    } else if (arithmetic) {
        if (n == 1 || n == 2) {
            for (int32_t i = 0; i < n; i++)
                r = shift_one(IL_RIGHT_SHIFT, r, true, w);
        } else if (n == 16) {
            ILNode* op = nullptr;
            r = make(IL_RIGHT_SHIFT, r, lilMakeImmediate(16, 0), w, CONTEXT_TARGET_1ST_OPERAND, &op);
            lilSetShiftFlag(op, true);
            r = sign_extend(r, 2, w, true);
        } else if (n == 31) {
            r = rotate_step(IL_LEFT_ROTATE, r, false, w);
            /* SUBC of the value from itself: 0 or -1 */
            ILNode* sub = make(IL_INT_SUB, r, lilCopyOperandUnmarked(r), w, CONTEXT_NOT_REQUIRES_LEAF);
            lilSetThirdOperand(sub, lilGetConventionTemp(CONV_SR_T));
            ILNode* target = lilCopyOperandUnmarked(r);
            ILNode* use = lilCopyOperandUnmarked(r);
            lilAssignToPair(target, lilGetConventionTemp(CONV_SR_T), sub);
            lilSetLastUse(use);
            r = use;
        } else {
            r = dynamic(r);
        }
    } else {
        switch (n) {
        case 1: case 2: case 3: case 4: case 8: case 9: case 10: case 16: case 17: case 18: case 24: r = steps(r); break;
        case 31:
            if (is_right) {
                r = rotate_step(IL_LEFT_ROTATE, r, false, w);
                r = in_place(IL_AND, r, lilMakeImmediate(1, 0), w);
            } else {
                lilSetNodeRegister(r, KXREG_R0);
                r = in_place(IL_AND, r, lilMakeImmediate(1, 0), w);
                lilSetNodeRegister(r, 0);
                r = rotate_step(IL_RIGHT_ROTATE, r, false, w);
            }
            break;
        default: r = dynamic(r); break;
        }
    }
    return finish(r, attr);
}

} // namespace

void lilSetShiftFlag(ILNode* shift, bool logical)
{
    IL_SetWord(shift, 3, ((uint32_t)IL_Word(shift, 3) & ~1u) | (logical ? 1u : 0u));
}

ILNode* lilGenTMask(ILNode* target, int32_t attr)
{
    ILNode* t = target ? target : lilNewTemp(TEMP_KIND_LOCAL, attr);
    ILNode* value;
    if (opt_lilgen_kxc_special_copy_to_subc) {
        value = make(IL_SPECIAL_COPY, lilGetConventionTemp(CONV_SR_T), nullptr, attr, CONTEXT_NOT_REQUIRES_LEAF);
        IL_SetWord(value, 3, (uint32_t)IL_Word(value, 3) | 0x10u);
    } else {
        value = make(IL_INT_SUB, lilCopyOperandUnmarked(t), lilCopyOperandUnmarked(t), attr, CONTEXT_NOT_REQUIRES_LEAF);
        lilSetThirdOperand(value, lilGetConventionTemp(CONV_SR_T));
    }
    ILNode* use = lilCopyOperandUnmarked(t);
    lilAssignToPair(t, lilGetConventionTemp(CONV_SR_T), value);
    lilSetLastUse(use);
    return use;
}

bool lilShiftWorthExpanding(bool is_right, bool is_signed, int32_t n)
{
    if (opt_lilgen_kxc_shift_level == 0 || n < 1 || n > 31)
        return false;
    int32_t cost = 1;
    if (is_right && is_signed) {
        switch (n) {
        case 3: case 15: case 17: case 24: cost = 3; break;
        case 4: case 8: case 18: case 25: case 30: cost = 4; break;
        case 5: case 9: case 14: case 19: case 20: case 22: case 23: case 26: cost = 5; break;
        case 6: case 10: case 21: case 27: case 28: case 29: cost = 6; break;
        case 7: case 11: case 12: case 13: cost = 7; break;
        default: cost = 1; break;
        }
    } else {
        switch (n) {
        case 5: case 6: case 11: case 12: case 19: case 20: case 25: case 26: case 30: cost = 3; break;
        case 7: case 13: case 14: case 21: case 22: case 27: case 28: case 29: cost = 4; break;
        case 15: case 23: cost = 5; break;
        default: cost = 1; break;
        }
    }
    return cost <= opt_lilgen_kxc_shift_level;
}

int32_t lilStaticLeftShiftRoutine(int32_t n) { return n >= 0 && n <= 31 ? 77 + n : 33; }
int32_t lilStaticLogicalRightShiftRoutine(int32_t n) { return n >= 0 && n <= 31 ? 109 + n : 35; }
int32_t lilStaticArithRightShiftRoutine(int32_t n) { return n >= 0 && n <= 31 ? 141 + n : 34; }

ILNode* lilGenStaticShiftCall(ILNode* value, ILNode* count_node, int32_t count, bool is_right, bool is_logical)
{
    const int32_t id = !is_right    ? lilStaticLeftShiftRoutine(count)
                       : is_logical ? lilStaticLogicalRightShiftRoutine(count)
                                    : lilStaticArithRightShiftRoutine(count);
    const bool generic = id == 33 || id == 34 || id == 35;
    return lilGenRuntimeCall(id, nullptr, CONTEXT_FRESH_TEMP, value, generic ? count_node : nullptr, nullptr, nullptr)
        .part[0];
}

ILNode* lilGenShift(ILNode* value, int32_t count, bool is_arithmetic, int32_t attr)
{
    if (!value)
        LOGICAL_ERROR(1, "sourceがNULL");
    const int32_t a = attr_of(value);
    if (a == ATTR_SIGNED_INT_1 || a == ATTR_SIGNED_INT_2)
        value = copy_to(value, ATTR_SIGNED_INT_4);
    else if ((a == ATTR_UNSIGNED_INT_1 || a == ATTR_UNSIGNED_INT_2) && !opt_lilgen_kxc_unsigned_right_shift)
        value = copy_to(value, ATTR_UNSIGNED_INT_4);
    if (count != 0)
        value = is_arithmetic ? shift_right_arith(value, count, attr) : shift_right_logical(value, count, attr);
    return finish(value, attr);
}

ILNode* lilGenLeftShiftConst(ILNode* value, int32_t n, int32_t attr)
{
    const int32_t work = opt_lilgen_kxc_4byte_left_shift ? widened(attr_of(value)) : attr;
    ILNode* x = value;
    if (n >= 1 && n <= 28) {
        x = fixed_chain(IL_LEFT_SHIFT, x, n, work, opt_lilgen_kxc_4byte_left_shift ? work : attr);
    } else if (n >= 29 && n <= 31) {
        const int32_t m = (1 << (32 - n)) - 1;
        x = in_place(IL_AND, x, lilMakeImmediate((uint32_t)m, 0), work);
        for (int32_t i = 0; i < 32 - n; i++)
            x = rotate_step(IL_RIGHT_ROTATE, x, false, work);
    } else {
        too_wide();
    }
    return finish(x, attr);
}

ILNode* lilGenConstShift(ILNode* value, ILNode* count, int32_t attr, bool is_right, bool is_unsigned)
{
    if (attr == ATTR_SIGNED_INT_8 || attr == ATTR_UNSIGNED_INT_8)
        LOGICAL_ERROR(1, "定数シフトの型が long long");
    const int32_t n = lilGetSignedIntConst(count);
    if (lilCpuHasDynamicShift())
        return dynamic_model_shift(value, count, n, attr, is_right, is_unsigned);
    bool expand;
    if (opt_lilgen_kxc_shift && n >= 1 && n <= 31)
        expand = true;
    else
        expand = n >= 1 && n <= 31 && lilShiftWorthExpanding(is_right, !is_unsigned, n);
    if (!expand)
        return lilGenStaticShiftCall(value, count, n, is_right, is_unsigned);
    ILNode* t = copy_to(value, attr);
    return is_right ? lilGenShift(t, n, !is_unsigned, attr) : lilGenLeftShiftConst(t, n, attr);
}
