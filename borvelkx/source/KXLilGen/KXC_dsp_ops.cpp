/*
 * Operations on the DSP fixed-point types: sums, differences, negations and
 * __fixed products are inline DSP operations on operands loaded into DSP
 * registers; the other products, every quotient, sums and differences of two
 * accumulators and long __accum comparisons call their routines.  The other
 * comparisons compare the 32-bit words of the values as integers.
 */
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/mil_fields.h"
#include "KXLilGen/KXC_dsp.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

#include <utility>

namespace {

// Operation codes that Dsp_Code reads from IL_DSP tree nodes. They are numbered differently from
// the DSPOP_ codes of the emitted instructions: addition is 1 here and 2 there, so the two sets
// must not be mixed; add_sub shows the mapping.
enum DspMilCode { DSP_ADD = 1, DSP_COMP = 2, DSP_CONV = 3, DSP_DIV = 4, DSP_MINUS = 5, DSP_MUL = 6, DSP_SUB = 7 };
// Word indexes into two different kinds of node: the first is written on emitted DSP operations,
// the second is read from comparison nodes of the tree.
enum { LIL_WORD_DSP_FLAGS = 4, MIL_WORD_COMP_CODE = 5 };
constexpr int32_t F2 = ATTR_SIGNED_FIXED_2, F4 = ATTR_SIGNED_FIXED_4, A4 = ATTR_SIGNED_ACCUM_4,
                  A8 = ATTR_SIGNED_ACCUM_8, I4 = ATTR_SIGNED_INT_4;

// The returned node is the value to go on with, while where receives the operation node itself.
// Callers that must set a field, a flag word or a saturation bit on the instruction need the
// latter.
ILNode* make(int32_t kind, ILNode* a, ILNode* b, int32_t attr, EvalContext flags, ILNode** where = nullptr)
{
    ILNode* ignored = nullptr;
    return lilMakeNode(kind, a, b, attr, where ? where : &ignored, flags);
}

int32_t attr_of(const ILNode* n) { return lilGetExprAttrCode(n); }

// A null or untyped node yields -1, which matches no kind, so callers can compare the result
// without testing the node first.
int32_t kind_of(const ILNode* n)
{
    if (!n || !IL_KindTable[IL_Kind(n)].typed)
        return -1;
    return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode);
}

bool is_dsp_kind(const ILNode* n) { return kind_of(n) == ATTR_KIND_FIXED || kind_of(n) == ATTR_KIND_ACCUM; }

bool saturating(const ILNode* n) { return (IL_GetNodeType(n).TypeCode & TYPECODE_IS_SATURATE) != 0; }

// Adds the saturation bit to op and leaves all its other type bits alone; it does not clear the
// bit when the source lacks it.
void copy_saturate(ILNode* op, const ILNode* from)
{
    if (!op || !from || !saturating(from))
        return;
    const TypePair t = IL_GetNodeType(op);
    IL_SetNodeType(op, t.Attribute, t.TypeCode | TYPECODE_IS_SATURATE);
}

bool has_flag(const ILNode* n, uint32_t flag)
{
    return n && IL_KindTable[IL_Kind(n)].typed && (IL_GetNodeType(n).TypeCode & flag) != 0;
}

// Rewrites the type of the node itself, so everything that shares the node sees the change. That
// is why dspLoadOperand asks for a temporary of its own before it marks a memory side.
void set_flag(ILNode* n, uint32_t flag, bool on)
{
    const TypePair t = IL_GetNodeType(n);
    IL_SetNodeType(n, t.Attribute, on ? (t.TypeCode | flag) : (t.TypeCode & ~flag));
}

// The second word is the sign extension of the first: imm(-16) passes 0xFFFFFFF0 with 0xFFFFFFFF,
// imm(16) passes 16 with 0.
ILNode* imm(int32_t v) { return lilMakeImmediate((uint32_t)v, (uint32_t)(v >> 31)); }

// With CONTEXT_NO_RESULT in the context dspEmitOp returns null, so a caller that still has to
// negate, convert or shift the value must not hand that bit on.
ILNode* emit_op(int32_t code, ILNode* a, ILNode* b, int32_t attr, EvalContext context = CONTEXT_DEFAULT,
                ILNode** op_out = nullptr)
{
    ILNode* ignored = nullptr;
    return dspEmitOp(code, a, b, attr, context, op_out ? op_out : &ignored);
}

// Takes the bits over under another type without rescaling them. Any shift that aligns the
// fraction has to be done before or after this step.
ILNode* special_copy(ILNode* v, int32_t attr) { return make(IL_SPECIAL_COPY, v, nullptr, attr, CONTEXT_DEFAULT); }

/* A copy of an integer word in a temporary of its own, for the shifts that
 * work in place. */
ILNode* fresh(ILNode* v) { return make(IL_INT_COPY, lilCopyOperand(v), nullptr, ATTR_SIGNED_INT_4, CONTEXT_DEFAULT); }

// Loads a constant or immediate into a register, typed as int when the node has no type of its
// own. Other values, null included, come back unchanged, so a missing value still has to be
// checked by the caller.
ILNode* in_reg(ILNode* v)
{
    if (v && (IL_Kind(v) == IL_LIL_CONST || IL_Kind(v) == IL_IMMEDIATE))
        return make(IL_LOAD_CONSTANT, v, nullptr, lilGetNodeAttr(v) ? lilGetNodeAttr(v) : I4, CONTEXT_DEFAULT);
    return v;
}

/* the two words of a value, each in a register */
void words_of(const Result& r, ILNode** high, ILNode** low)
{
    dspWordsOf(r, high, low);
    *high = in_reg(*high);
    *low = in_reg(*low);
}

bool is_conv(const ILNode* n) { return n && IL_Kind(n) == IL_DSP && Dsp_Code(n) == DSP_CONV; }

// Both words must be zero, so a long __accum whose low word alone is zero does not qualify. A node
// without a constant value gives false.
bool zero_constant(const ILNode* n)
{
    int32_t first = 0, second = 0;
    return dspGetConstValue(n, &first, &second) && first == 0 && second == 0;
}

ILNode* pshl0(ILNode* v)
{
    ILNode* op = nullptr;
    ILNode* r = emit_op(DSPOP_PSHL, v, imm(0), F2, CONTEXT_DEFAULT, &op);
    // The flag word belongs on the operation node, not on the returned temporary, hence the extra
    // op variable.
    IL_SetWord32(op, LIL_WORD_DSP_FLAGS, 2);
    return r;
}

/* long __fixed to __fixed keeps the upper half: rounded by PRND, or with the
 * low half cleared by a logical shift by 0 on the upper half. */
ILNode* narrow_to_fixed2(ILNode* v, EvalContext context)
{
    ILNode* op = nullptr;
    // Rounding takes precedence over clearing. With neither option the value is just copied under
    // the new type, and nothing here touches the low half.
    if (opt_lilgen_dsp_round)
        return emit_op(DSPOP_PRND, v, nullptr, F2, context, &op);
    if (opt_lilgen_dsp_low_16bit_round) {
        ILNode* r = emit_op(DSPOP_PSHL, v, imm(0), F2, context, &op);
        IL_SetWord32(op, LIL_WORD_DSP_FLAGS, 2);
        return r;
    }
    return emit_op(DSPOP_PCOPY, v, nullptr, F2, context, &op);
}

// The type in which two operands can be combined without losing fraction bits; the order of the
// operands does not matter, the order of the tests does. An __accum has 15 fraction bits and a
// long __fixed 31, so that pair needs long __accum, and its test must come before the one that
// settles for __accum.
int32_t binary_type(int32_t a, int32_t b)
{
    if (a == A8 || b == A8)
        return A8;
    if (a == A4 && b == A4)
        return A4;
    if ((a == A4 && b == F4) || (a == F4 && b == A4))
        return A8;
    if (a == A4 || b == A4)
        return A4;
    if (a == F4 || b == F4)
        return F4;
    return F2;
}

/* The operand lowered with context 0 and brought to the type. */
Result converted(ILNode* e, int32_t T) { return dspConvertResult(lilGenExpr(e, CONTEXT_DEFAULT), T); }

/* A routine of two operands of type T: one of the type is lowered by the
 * call builder, another is converted here first. */
Result routine_call(const char* routine, ILNode* n, int32_t T, int32_t result, EvalContext context)
{
    // The operands are read from n itself, so a caller that has swapped or unwrapped them cannot
    // use this function for the changed pair.
    ILNode* a = IL_Op(n, 1);
    ILNode* b = IL_Op(n, 2);
    Result A = {}, B = {};
    // True when the operand is lowered here. Fixed operands are in any case; an accumulator
    // operand is only when its type differs from T. Otherwise the tree node goes to the call
    // builder, so each operand is passed either as a tree or as a Result, not both.
    const bool la = dspIsFixedAttr(T) || attr_of(a) != T, lb = dspIsFixedAttr(T) || attr_of(b) != T;
    if (la)
        A = dspIsFixedAttr(T) ? lilResultOf(dspLoadOperand(a, 0, 0)) : converted(a, T);
    if (lb)
        B = dspIsFixedAttr(T) ? lilResultOf(dspLoadOperand(b, 0, 0)) : converted(b, T);
    // The conversions of fixed operands wait until both operands are loaded, so the code of b
    // comes between the load of a and its conversion.
    if (la && dspIsFixedAttr(T))
        A = dspConvertResult(A, T);
    if (lb && dspIsFixedAttr(T))
        B = dspConvertResult(B, T);
    // The result type is separate from the operand type because a comparison takes two long
    // __accum values and returns an int.
    return lilGenStackRuntimeCall(lilFindRuntimeRoutine(routine), n, la ? nullptr : a, la ? &A : nullptr,
                                  lb ? nullptr : b, lb ? &B : nullptr, context & ~CONTEXT_DSP_REGISTER, result);
}

} // namespace

// Lowers e to a value in a DSP register, accumulators in register form. The arguments x and y tell
// which memory side this use is wanted on; both zero means neither.
ILNode* dspLoadOperand(ILNode* e, int x, int y)
{
    const int32_t T = attr_of(e);
    /* with X/Y memory the operand is delivered in a temporary of its own,
     * so that the side it is wanted on can be written on that use alone */
    const EvalContext fresh = opt_lilgen_dsp_xy_memory ? CONTEXT_DSP_COPY : CONTEXT_DEFAULT;
    const EvalContext c0 = opt_lilgen_dsp_accum_is_reg ? (CONTEXT_DSP_REGISTER | fresh) : CONTEXT_DEFAULT;
    ILNode* v = nullptr;
    // A widening conversion to long __accum is looked through: its source is loaded and widened by
    // one PCOPY, without the detour over the two-word integer form that dspConvertResult would
    // build.
    if (T == A8 && is_conv(e) && is_dsp_kind(IL_Op(e, 1))) {
        ILNode* z = IL_Op(e, 1);
        Result r = lilGenExpr(z, c0);
        ILNode* w = dspIsAccumAttr(attr_of(z)) ? dspIntToAccumReg(r) : in_reg(r.part[0]);
        v = emit_op(DSPOP_PCOPY, w, nullptr, A8);
    } else if (T == A4 && is_conv(e) && attr_of(IL_Op(e, 1)) == F2) {
        // Just __fixed is looked through here. A long __fixed has more fraction bits than __accum
        // can hold, so its conversion has to go the general way, where rounding or clearing is
        // applied.
        v = emit_op(DSPOP_PCOPY, in_reg(lilGenExpr(IL_Op(e, 1), CONTEXT_DEFAULT).part[0]), nullptr, A4);
    } else if (!dspIsAccumAttr(T)) {
        // An operand whose type already carries the wanted side is lowered without asking for a
        // separate temporary.
        const bool placed = (x && has_flag(e, TYPECODE_IS_XMEMORY)) || (y && has_flag(e, TYPECODE_IS_YMEMORY));
        v = in_reg(lilGenExpr(e, placed ? CONTEXT_DEFAULT : fresh).part[0]);
    } else {
        v = dspIntToAccumReg(lilGenExpr(e, c0));
    }
    if (!v)
        LOGICAL_ERROR(1, "DSPオペランドがない");
    if (opt_lilgen_dsp_xy_memory) {
        // Both bits are written, not merely set, so a side left over from an earlier use is
        // cleared when it is not wanted now.
        set_flag(v, TYPECODE_IS_XMEMORY, x != 0);
        set_flag(v, TYPECODE_IS_YMEMORY, y != 0);
    }
    return v;
}

// Negates r in whatever form it has. The node n supplies the saturation bit and leads to the
// accumulator target of an enclosing assignment. The result may be RESULT_STORED without any value
// part, so callers must not assume that part[0] is set.
Result dspNegate(ILNode* n, const Result& r, EvalContext context)
{
    ILNode* v = r.part[0];
    if (!v)
        LOGICAL_ERROR(1, "DSP符号反転の値がない");
    const int32_t a = lilGetNodeAttr(v);
    if (dspIsFixedAttr(a)) {
        ILNode* op = nullptr;
        ILNode* x = emit_op(DSPOP_PNEG, in_reg(v), nullptr, a, context & CONTEXT_NO_RESULT, &op);
        copy_saturate(op, n);
        return lilResultOf(x);
    }
    // In integer form an __accum is a plain two's-complement word, so 0 - n negates it without a
    // DSP register. The flag must be set again, or later code would take the word for an ordinary
    // int.
    if (opt_lilgen_dsp_int_exp && (r.flags & RESULT_ACCUM_4) && !dspIsAccumAttr(a)) {
        Result w = lilResultOf(make(IL_INT_SUB, imm(0), in_reg(v), I4, CONTEXT_DEFAULT));
        w.flags = RESULT_ACCUM_4;
        if (context & CONTEXT_DSP_REGISTER)
            return lilResultOf(dspIntToAccumReg(w));
        return w;
    }
    if (dspIsIntRepr(r) || dspIsAccumAttr(a)) {
        ILNode* w = dspIntToAccumReg(r);
        const int32_t T = lilGetNodeAttr(w);
        // When the enclosing assignment has an accumulator target, PNEG writes straight into it
        // and no value is left to return.
        if (opt_lilgen_dsp_accum_is_reg && dspOpIntoAccumTarget(n, T, DSPOP_PNEG, w, nullptr)) {
            Result stored = {};
            stored.flags = RESULT_STORED;
            return stored;
        }
        ILNode* x = emit_op(DSPOP_PNEG, w, nullptr, T);
        // The integer form is rebuilt only if neither the caller nor the option wants accumulators
        // kept in registers.
        if (!(context & CONTEXT_DSP_REGISTER) && !opt_lilgen_dsp_accum_is_reg)
            return dspAccumRegToInt(x, T);
        return lilResultOf(x);
    }
    LOGICAL_ERROR(1, "DSP符号反転の型がおかしい");
}

namespace {

Result to_type(Result r, int32_t R, EvalContext context)
{
    ILNode* v = r.part[0];
    // A result that was already stored has no value part and passes through untouched.
    if (!v)
        return r;
    // The flags are asked before the node type, because the words of an integer representation are
    // typed as int. A word flagged RESULT_ACCUM_4 therefore counts as __accum here.
    const int32_t S = dspIsIntRepr(r) ? ((r.flags & RESULT_ACCUM_4) ? A4 : A8) : lilGetNodeAttr(v);
    if (S == R)
        return r;
    if (dspIsAccumAttr(R) && (context & CONTEXT_DSP_REGISTER))
        return lilResultOf(dspConvertToAccumReg(r, R));
    return dspConvertResult(r, R);
}

// Lowers a sum or difference in stages: zero operands drop out, conversions that would force a
// routine call or an extra step are peeled off, then two accumulators go to a routine and other
// pairs become one PADD or PSUB. If the operands were exchanged for a subtraction, reversed
// records that the result must be negated; afterwards the result is brought from the working type
// T to the node type R.
Result add_sub(ILNode* n, EvalContext context)
{
    const int32_t code = Dsp_Code(n);
    const int32_t R = attr_of(n);
    ILNode* a = IL_Op(n, 1);
    ILNode* b = IL_Op(n, 2);
    // Both operands normally have the type of the node; operands of another type are accepted for
    // a long __fixed node alone.
    if (!(R == F4 && (attr_of(a) == F2 || attr_of(b) == F2)) && !(attr_of(a) == R && attr_of(b) == R) &&
        !(R == F4 && dspIsFixedAttr(attr_of(a)) && dspIsFixedAttr(attr_of(b))))
        LOGICAL_ERROR(1, "DSP加減算の型が異なる");
    const EvalContext keep = context & CONTEXT_DSP_REGISTER;
    // 0 + b is b itself, and 0 - b becomes a negation if the option allows it. Otherwise the
    // subtraction from zero is emitted like any other.
    if (zero_constant(a) && (code == DSP_ADD || opt_lilgen_dsp_sub_and_neg)) {
        if (code == DSP_ADD)
            return dspFinishResult(n, lilGenExpr(b, keep), context);
        return dspFinishResult(n, dspNegate(n, lilGenExpr(b, keep), keep), context);
    }
    if (zero_constant(b))
        return dspFinishResult(n, lilGenExpr(a, keep), context);
    ILNode* A = a;
    ILNode* B = b;
    bool reversed = false;
    const bool reorder = code == DSP_ADD || opt_lilgen_dsp_sub_and_neg;
    if (dspIsFixedAttr(R)) {
        // The inner conversion from __accum is dropped and the operation done on the accumulator,
        // with one conversion at the end. With R long __fixed and a long __fixed partner, T
        // becomes long __accum and to_type narrows the sum. A saturating node keeps its
        // conversions, since clipping before and after the operation can give different values.
        if (!saturating(n)) {
            if (is_conv(A) && attr_of(IL_Op(A, 1)) == A4) {
                A = IL_Op(A, 1);
            } else if (reorder && is_conv(B) && attr_of(IL_Op(B, 1)) == A4) {
                // The accumulator moves to the first place. For a subtraction this computes the
                // opposite difference: 0.25 - 0.5 is done as 0.5 - 0.25 = 0.25 and negated to
                // -0.25.
                B = a;
                A = IL_Op(b, 1);
                reversed = code == DSP_SUB;
            }
        }
    } else if (dspIsAccumAttr(R)) {
        // Gives the fixed operand beneath a conversion to an accumulator type, or null if the
        // conversion must stay. Success turns a pair of two accumulators into accumulator and
        // fixed, which needs no routine.
        auto unwrap = [&](ILNode* e) -> ILNode* {
            if (!is_conv(e))
                return nullptr;
            ILNode* z = IL_Op(e, 1);
            const int32_t t = attr_of(z);
            // Subtracting a long __fixed from an __accum must drop the extra fraction bits before
            // the subtraction. In units of 2^-15, 1 - 0.5 with the operand cut first is 1 - 0 = 1,
            // but cutting the difference 0.5 gives 0. A sum has no such problem: 1 + 0.5 cut
            // afterwards is still 1.
            if (!dspIsFixedAttr(t) || (code == DSP_SUB && R == A4 && t == F4))
                return nullptr;
            return z;
        };
        // The second operand is tried first because it needs no exchange. Unwrapping the first one
        // swaps the pair and so is subject to reorder.
        if (ILNode* z = unwrap(B)) {
            B = z;
        } else if (ILNode* z2 = reorder ? unwrap(A) : nullptr) {
            A = b;
            B = z2;
            reversed = code == DSP_SUB;
        }
    } else {
        LOGICAL_ERROR(1, "DSP加減算の型がおかしい");
    }
    // Computed from the operands as they are after unwrapping, so it can be wider than R.
    const int32_t T = binary_type(attr_of(A), attr_of(B));
    if (kind_of(A) == ATTR_KIND_ACCUM && kind_of(B) == ATTR_KIND_ACCUM) {
        // routine_call takes the operands from n again, so a swapped pair or a working type other
        // than R would call the routine with the wrong values.
        if (T != R || reversed)
            LOGICAL_ERROR(1, "accum型の加減算の型がおかしい");
        const char* routine = code == DSP_ADD ? (T == A4 ? "_padd24" : "_padd40") : (T == A4 ? "_psub24" : "_psub40");
        return routine_call(routine, n, T, T, context);
    }
    /* an operand already placed on the other side swaps the sources, the
     * negation after a subtraction undoing the swap */
    if (opt_lilgen_dsp_xy_memory && reorder && kind_of(A) == kind_of(B) &&
        (has_flag(A, TYPECODE_IS_YMEMORY) || has_flag(B, TYPECODE_IS_XMEMORY))) {
        std::swap(A, B);
        if (code == DSP_SUB)
            reversed = !reversed;
    }
    // The first operand is marked for X memory and the second for Y; the loads are emitted in that
    // order.
    ILNode* X = dspLoadOperand(A, 1, 0);
    ILNode* Y = dspLoadOperand(B, 0, 1);
    const int32_t opcode = code == DSP_ADD ? DSPOP_PADD : DSPOP_PSUB;
    // Writing directly into the target is possible only when nothing remains to be done to the
    // value: no negation, no change of type and no outgoing stack argument.
    if (dspIsAccumAttr(T) && opt_lilgen_dsp_accum_is_reg && !reversed && !(context & CONTEXT_STACK_ARG) && T == R &&
        dspOpIntoAccumTarget(n, T, opcode, X, Y)) {
        Result stored = {};
        stored.flags = RESULT_STORED;
        return stored;
    }
    ILNode* op = nullptr;
    // Only a plain fixed operation may drop its result. In the other cases the value is still
    // needed below, and dspNegate stops with an error on a missing one.
    const bool plain = dspIsFixedAttr(T) && T == R && !reversed;
    ILNode* v = emit_op(opcode, X, Y, T, plain ? context & CONTEXT_NO_RESULT : CONTEXT_DEFAULT, &op);
    if (dspIsFixedAttr(T))
        copy_saturate(op, n);
    Result r = lilResultOf(v);
    // Negation comes before the conversion to R, in register form, so that it works at the full
    // precision of T.
    if (reversed)
        r = dspNegate(n, r, CONTEXT_DSP_REGISTER);
    if (T != R)
        r = to_type(r, R, context);
    return dspFinishResult(n, r, context);
}

/* A product of the upper halves, doubled: a long __fixed value. */
ILNode* pmuls(ILNode* n, ILNode* x, ILNode* y)
{
    // The multiplication of two 1.15 halves yields 30 fraction bits, and the doubling makes it 31.
    // For 0.5 * 0.5, 0x4000 * 0x4000 is 0x10000000, doubled 0x20000000, which is 0.25 as a long
    // __fixed.
    ILNode* op = nullptr;
    ILNode* r = make(IL_LIL_DSP, x, y, F4, CONTEXT_DEFAULT, &op);
    Lil_SetField(op, LF_LilDspCode, DSPOP_PMULS);
    IL_SetWord32(op, LIL_WORD_DSP_FLAGS, 2);
    copy_saturate(op, n);
    return r;
}

ILNode* fixed_operand(ILNode* e, int32_t to)
{
    ILNode* v = dspLoadOperand(e, 0, 0);
    return dspConvertResult(lilResultOf(v), to).part[0];
}

Result mul(ILNode* n, EvalContext context)
{
    const int32_t R = attr_of(n);
    // PMULS multiplies upper halves, so only two __fixed operands can use it for a long __fixed
    // product; a wider operand would lose its low half.
    const bool halves = attr_of(IL_Op(n, 1)) == F2 && attr_of(IL_Op(n, 2)) == F2;
    switch (R) {
    case F4:
        if (!halves)
            return routine_call(saturating(n) ? "_pmul32_sat" : "_pmul32", n, R, R, context);
        return lilResultOf(pmuls(n, fixed_operand(IL_Op(n, 1), F2), fixed_operand(IL_Op(n, 2), F2)));
    case F2: {
        ILNode* p = pmuls(n, fixed_operand(IL_Op(n, 1), F2), fixed_operand(IL_Op(n, 2), F2));
        // The full product is narrowed to __fixed either by a bare copy or, if rounding of
        // products is enabled and not overridden, by narrow_to_fixed2.
        if (!opt_lilgen_dsp_pmuls_round || KX_Option_Is_FixedNoround()) {
            ILNode* op = nullptr;
            return lilResultOf(emit_op(DSPOP_PCOPY, p, nullptr, F2, context & CONTEXT_NO_RESULT, &op));
        }
        return lilResultOf(narrow_to_fixed2(p, context & CONTEXT_NO_RESULT));
    }
    case A4: return routine_call("_pmul24", n, R, R, context);
    case A8: return routine_call("_pmul40", n, R, R, context);
    default: LOGICAL_ERROR(1, "DSP乗算の型がおかしい");
    }
}

// Division has no inline form. Saturation selects between two routines for the fixed types; each
// accumulator type has a single routine.
Result div(ILNode* n, EvalContext context)
{
    const int32_t R = attr_of(n);
    const bool sat = saturating(n);
    switch (R) {
    case F2: return routine_call(sat ? "_pdiv16_sat" : "_pdiv16", n, R, R, context);
    case F4: return routine_call(sat ? "_pdiv32_sat" : "_pdiv32", n, R, R, context);
    case A4: return routine_call("_pdiv24", n, R, R, context);
    case A8: return routine_call("_pdiv40", n, R, R, context);
    default: LOGICAL_ERROR(1, "DSP除算の型がおかしい");
    }
}

int32_t comp_condition(const ILNode* n)
{
    // Indexed by the low four bits of the comparison word, so code 2 gives COND_NE. Codes 6 to 15
    // stop with an error before the table is read.
    static const int32_t kCond[6] = {COND_GT, COND_LT, COND_NE, COND_EQ, COND_GE, COND_LE};
    const int32_t c = IL_Word32(n, MIL_WORD_COMP_CODE) & 0xF;
    if (c < 0 || c > 5)
        LOGICAL_ERROR(1, "DSP比較条件がおかしい");
    return kCond[c];
}

// The type both sides are brought to. An __accum against a long __fixed gives long __accum, so
// such a comparison ends up in a routine.
int32_t comp_type(int32_t a, int32_t b)
{
    if (a == b)
        return a;
    if (a == F2 && !dspIsFixedAttr(b) && !dspIsAccumAttr(b))
        LOGICAL_ERROR(1, "DSP比較の型がおかしい");
    return binary_type(a, b);
}

/* A value as the 32-bit word it is compared by: the register word of a
 * fixed value, the integer word of an __accum. */
ILNode* compare_word(ILNode* e, int32_t C)
{
    // Zero has the same word in all the types that reach this point, so it is used as an immediate
    // and neither lowered nor converted.
    if (zero_constant(e))
        return imm(0);
    // With both sides in the same type and scale, the signed order of the words is the order of
    // the values: 0.5 is 0x40000000 and -0.5 is 0xC0000000 as long __fixed. Long __accum does not
    // get here, having two words.
    Result r = dspConvertResult(lilGenExpr(e, CONTEXT_DEFAULT), C);
    ILNode* v = in_reg(r.part[0]);
    if (dspIsFixedAttr(lilGetNodeAttr(v)))
        v = special_copy(v, I4);
    return v;
}

} // namespace

// Works in two modes. With CONTEXT_COMP_VALUE the outcome is returned as an int; without it the
// condition is emitted for a branch and the returned Result is empty.
Result dspLowerComp(ILNode* n, EvalContext context)
{
    ILNode* a = IL_Op(n, 1);
    ILNode* b = IL_Op(n, 2);
    if (!is_dsp_kind(a))
        LOGICAL_ERROR(1, "DSP比較の型がおかしい");
    const int32_t C = comp_type(attr_of(a), attr_of(b));
    const int32_t cond = comp_condition(n);
    if (C == A8) {
        const char* routine = nullptr;
        switch (cond) {
        case COND_LT: routine = "_pcmplt40"; break;
        case COND_LE: routine = "_pcmple40"; break;
        case COND_EQ: routine = "_pcmpeq40"; break;
        case COND_GE: routine = "_pcmpge40"; break;
        case COND_GT: routine = "_pcmpgt40"; break;
        case COND_NE: routine = "_pcmpne40"; break;
        default: LOGICAL_ERROR(1, "DSP比較条件がおかしい");
        }
        Result value = routine_call(routine, n, A8, I4, context & CONTEXT_NO_RESULT);
        if (context & CONTEXT_COMP_VALUE)
            return value;
        // The routine has already applied the condition, so what remains is to test its answer
        // against zero.
        lilGenCondition(lilResultOf(in_reg(value.part[0])), lilResultOf(imm(0)), false, COND_NE, I4);
        return Result{};
    }
    ILNode* x = compare_word(a, C);
    ILNode* y = compare_word(b, C);
    if (!(context & CONTEXT_COMP_VALUE)) {
        lilGenCondition(lilResultOf(x), lilResultOf(y), false, cond, I4);
        return Result{};
    }
    // The comparison leaves its outcome in the T bit. A nonzero return means that T holds the
    // opposite of the wanted condition, which the exclusive or with 1 puts right.
    const int32_t inverted = lilGenCompare(x, y, false, cond, I4, false);
    // The copy of T may be dropped only when it is the final value; with an inverted T the
    // exclusive or still needs it.
    ILNode* v = make(IL_SPECIAL_COPY, lilGetConventionTemp(CONV_SR_T), nullptr, I4,
                     inverted ? CONTEXT_DEFAULT : context & CONTEXT_NO_RESULT);
    if (inverted)
        v = make(IL_EXCLUSIVE_OR, v, imm(1), I4, CONTEXT_TARGET_1ST_OPERAND);
    return lilResultOf(v);
}

/* --- Conversions between the DSP types --------------------------------------------- */

Result dspConvertAccumReg(ILNode* v, int32_t T, bool sat)
{
    const int32_t S = lilGetNodeAttr(v);
    if (!dspIsAccumAttr(S))
        LOGICAL_ERROR(1, "accum型でない値を変換しようとした");
    ILNode* op = nullptr;
    // The value passes through long __fixed so that saturation applies to the copy, where the
    // range shrinks. The shift by 0 afterwards changes the low half only and cannot overflow.
    if (S == A8 && T == F2 && opt_lilgen_dsp_low_16bit_round) {
        ILNode* w = emit_op(DSPOP_PCOPY, v, nullptr, F4, CONTEXT_DEFAULT, &op);
        if (sat)
            IL_SetNodeType(op, IL_GetNodeType(op).Attribute, IL_GetNodeType(op).TypeCode | TYPECODE_IS_SATURATE);
        return lilResultOf(pshl0(w));
    }
    // An accumulator target yields the integer form, not a register; dspConvertToAccumReg is the
    // function that stays in register form.
    if (dspIsAccumAttr(T))
        return dspAccumRegToInt(v, T);
    if (dspIsFixedAttr(T)) {
        ILNode* w = emit_op(DSPOP_PCOPY, v, nullptr, T, CONTEXT_DEFAULT, &op);
        if (sat)
            IL_SetNodeType(op, IL_GetNodeType(op).Attribute, IL_GetNodeType(op).TypeCode | TYPECODE_IS_SATURATE);
        return lilResultOf(w);
    }
    LOGICAL_ERROR(1, "固定小数点型でない型への変換");
}

// Brings r to type T, telling the source form by register type first, then by flags, and treating
// the rest as fixed. Accumulator targets come out in integer form. No saturation is applied here,
// so values outside the target range wrap.
Result dspConvertResult(const Result& r, int32_t T)
{
    ILNode* v = r.part[0];
    if (!v)
        LOGICAL_ERROR(1, "DSP変換の値がない");
    const int32_t S = lilGetNodeAttr(v);
    if (dspIsAccumAttr(S))
        return dspConvertAccumReg(v, T, false);
    if (r.flags & RESULT_ACCUM_IN_2_REGS) {
        if (T == A8)
            return r;
        ILNode* high = nullptr;
        ILNode* low = nullptr;
        words_of(r, &high, &low);
        if (T == F2 && opt_lilgen_dsp_low_16bit_round)
            return lilResultOf(pshl0(special_copy(low, F4)));
        // Long __accum and long __fixed both have 31 fraction bits, so the low word already is the
        // answer. The integer part is lost: 1.5 has the low word 0xC0000000, which reads as -0.5.
        if (dspIsFixedAttr(T))
            return lilResultOf(special_copy(low, T));
        if (T == A4) {
            // Extracts the middle 32 bits of the pair, dropping 16 fraction bits. For 1.0 the
            // words 0 and 0x80000000 give 0x00008000, which is 2^15, the __accum form of 1.0.
            Result w = lilResultOf(make(IL_XTRCT, low, high, I4, CONTEXT_DEFAULT));
            w.flags = RESULT_ACCUM_4;
            return w;
        }
        LOGICAL_ERROR(1, "DSP変換の型がおかしい");
    }
    if (r.flags & RESULT_ACCUM_4) {
        if (T == A4)
            return r;
        ILNode* w = in_reg(v);
        // From 15 to 31 fraction bits is a left shift by 16: 0.5 goes from 0x4000 to 0x40000000.
        // The shift works in place, hence the fresh copy.
        if (dspIsFixedAttr(T))
            return lilResultOf(special_copy(lilGenLeftShiftConst(fresh(w), 16, I4), T));
        if (T == A8) {
            // Spreads n * 2^16 over two words. For -1.0, n is 0xFFFF8000, giving low 0x80000000
            // and high 0xFFFFFFFF. Each shift gets its own copy because both start from the same
            // word.
            ILNode* low = lilGenLeftShiftConst(fresh(w), 16, I4);
            ILNode* high = lilGenShift(fresh(w), 16, true, I4);
            return dspWordsInMemoryOrder(high, low, RESULT_ACCUM_IN_2_REGS);
        }
        LOGICAL_ERROR(1, "DSP変換の型がおかしい");
    }
    if (!dspIsFixedAttr(S))
        LOGICAL_ERROR(1, "DSP変換の型がおかしい");
    v = in_reg(v);
    if (S == T)
        return r;
    if (S == F4 && T == F2 && opt_lilgen_dsp_round)
        return lilResultOf(emit_op(DSPOP_PRND, v, nullptr, F2));
    if (T == A4) {
        // A negative PSHA count shifts right arithmetically, so 0x40000000 (0.5) becomes 0x4000. A
        // __fixed value takes the same path, as it sits in the upper half of its register.
        Result w = lilResultOf(special_copy(emit_op(DSPOP_PSHA, v, imm(-16), F4), I4));
        w.flags = RESULT_ACCUM_4;
        return w;
    }
    if (T == A8) {
        ILNode* low = special_copy(v, I4);
        // Shifting right by 32 leaves nothing but copies of the sign, which is the high word: 0 or
        // all ones.
        ILNode* high = special_copy(emit_op(DSPOP_PSHA, lilCopyOperand(v), imm(-32), F4), I4);
        return dspWordsInMemoryOrder(high, low, RESULT_ACCUM_IN_2_REGS);
    }
    if (T == F2 && opt_lilgen_dsp_low_16bit_round)
        return lilResultOf(pshl0(v));
    if (dspIsFixedAttr(T))
        return lilResultOf(emit_op(DSPOP_PCOPY, v, nullptr, T));
    LOGICAL_ERROR(1, "DSP変換の型がおかしい");
}

// The register-form counterpart of dspConvertResult. For a target that is no accumulator it hands
// over to that function and returns the first part of its result.
ILNode* dspConvertToAccumReg(const Result& r, int32_t T)
{
    if (!dspIsAccumAttr(T))
        return dspConvertResult(r, T).part[0];
    ILNode* v = dspIsIntRepr(r) ? dspIntToAccumReg(r) : in_reg(r.part[0]);
    const int32_t S = lilGetNodeAttr(v);
    if (dspIsAccumAttr(S)) {
        if (S == T)
            return v;
        // Shifting right by 16 and back clears the fraction bits an __accum does not have: a low
        // word of 0x12345678 becomes 0x12340000.
        if (S == A8 && T == A4 && opt_lilgen_dsp_low_16bit_round)
            return emit_op(DSPOP_PSHA, emit_op(DSPOP_PSHA, v, imm(-16), A8), imm(16), A4);
        return emit_op(DSPOP_PCOPY, v, nullptr, T);
    }
    if (dspIsFixedAttr(S)) {
        // The surplus fraction bits are rounded or cleared while the value is still fixed, before
        // PCOPY widens it to the accumulator.
        if (S == F4 && T == A4 && opt_lilgen_dsp_low_16bit_round)
            v = opt_lilgen_dsp_round ? emit_op(DSPOP_PRND, v, nullptr, F2) : pshl0(v);
        return emit_op(DSPOP_PCOPY, v, nullptr, T);
    }
    LOGICAL_ERROR(1, "DSP変換の型がおかしい");
}

/* --- Conversions with integers --------------------------------------------------------- */

namespace {

// The position counts from the most significant bit, so position 24 with length 8 is the lowest
// byte. Both fields go on the operation node, which make returns through get.
ILNode* bitfield(ILNode* v, int32_t position, int32_t length, int32_t attr)
{
    ILNode* get = nullptr;
    ILNode* r = make(IL_BITFIELD_GET, v, nullptr, attr, CONTEXT_DEFAULT, &get);
    Lil_SetField(get, LF_BitfieldGetBitPosition, position);
    Lil_SetField(get, LF_BitfieldGetBitLength, length);
    return r;
}

ILNode* sign_extend(ILNode* v, int32_t bytes, int32_t attr)
{
    ILNode* n = nullptr;
    ILNode* r = make(IL_SIGN_EXTEND, v, nullptr, attr, CONTEXT_DEFAULT, &n);
    Lil_SetField(n, LF_SourceByteSize, bytes);
    return r;
}

ILNode* and_const(ILNode* v, uint32_t mask)
{
    return make(IL_AND, v, lilMakeConstNode(mask, 0, I4), I4, CONTEXT_DEFAULT);
}

/* An integer of the working word narrowed to the target type; a 64-bit
 * target gets the sign word as well. */
Result narrow(ILNode* q, int32_t T)
{
    if (T == ATTR_SIGNED_INT_8 || T == ATTR_UNSIGNED_INT_8) {
        // The sign word is made from a copy, because q itself still serves as the low word. For -3
        // the high word is 0xFFFFFFFF.
        ILNode* high = lilGenShift(fresh(q), 31, true, I4);
        return dspWordsInMemoryOrder(high, q, RESULT_LOW_WORD_ONLY);
    }
    if (T == ATTR_SIGNED_INT_4 || T == ATTR_UNSIGNED_INT_4 || T == ATTR_POINTER)
        return lilResultOf(q);
    return lilGenIntToInt(lilResultOf(q), T);
}

/* The integer part of an accumulator, truncated toward zero. */
Result accum_to_int(Result r, int32_t T)
{
    // A register value is first brought to integer form, so the two cases below cover both
    // accumulator types.
    if (r.part[0] && dspIsAccumAttr(lilGetNodeAttr(r.part[0])))
        r = dspAccumRegToInt(r.part[0], lilGetNodeAttr(r.part[0]));
    if (r.flags & RESULT_ACCUM_4) {
        /* n / 2^15: a negative n is biased by 2^15 - 1 before the shift */
        ILNode* w = in_reg(r.part[0]);
        // The mask turns the sign word into 0 or 0x7FFF. For n = -32769 the sum is -2 and the
        // shift gives -1; without the bias it would give -2, rounding down instead of toward zero.
        ILNode* bias = and_const(lilGenShift(fresh(w), 31, true, I4), 0x7FFFu);
        ILNode* sum = make(IL_INT_ADD, fresh(w), bias, I4, CONTEXT_DEFAULT);
        return narrow(lilGenShift(sum, 15, true, I4), T);
    }
    if (r.flags & RESULT_ACCUM_IN_2_REGS) {
        /* n / 2^31 rounded down from the two words, plus one when n is
         * negative and has a fraction */
        ILNode* high = nullptr;
        ILNode* low = nullptr;
        words_of(r, &high, &low);
        // Joins the low 31 bits of high with the top bit of low. For -1.5 the words are 0xFFFFFFFF
        // and 0x40000000, so down is 0xFFFFFFFE, that is -2; the correction below adds 1 and gives
        // -1.
        ILNode* down = make(IL_OR, lilGenLeftShiftConst(fresh(high), 1, I4), lilGenShift(fresh(low), 31, false, I4), I4,
                            CONTEXT_DEFAULT);
        ILNode* frac = and_const(fresh(low), 0x7FFFFFFFu);
        // frac or its negation has bit 31 set exactly when frac is not zero, so the logical shift
        // by 31 yields 1 or 0 without a branch.
        ILNode* neg = make(IL_INT_SUB, imm(0), lilCopyOperand(frac), I4, CONTEXT_DEFAULT);
        ILNode* any = lilGenShift(make(IL_OR, frac, neg, I4, CONTEXT_DEFAULT), 31, false, I4);
        ILNode* sign = lilGenShift(fresh(high), 31, true, I4);
        // The sign word is 0 or all ones and so lets the 1 through only for a negative value.
        ILNode* add = make(IL_AND, any, sign, I4, CONTEXT_DEFAULT);
        return narrow(make(IL_INT_ADD, down, add, I4, CONTEXT_DEFAULT), T);
    }
    LOGICAL_ERROR(1, "accum型の整数変換の値がおかしい");
}

/* A fixed value is -1 when it is exactly -1.0 and 0 otherwise. */
Result fixed_to_int(ILNode* v, int32_t T)
{
    if (!dspIsFixedAttr(lilGetNodeAttr(v)))
        LOGICAL_ERROR(1, "固定小数点型でない値を整数に変換しようとした");
    // Fixed values lie from -1.0 up to but not including 1.0, so truncation leaves a nonzero
    // integer for -1.0 alone. The test is for the whole word 0x80000000, which for a __fixed
    // requires a zero low half.
    ILNode* w = special_copy(in_reg(v), I4);
    ILNode* k = in_reg(lilMakeConstNode(0x80000000u, 0, I4));
    const int32_t inverted = lilGenCompare(w, k, false, COND_EQ, I4, false);
    ILNode* t = special_copy(lilGetConventionTemp(CONV_SR_T), I4);
    if (inverted)
        t = make(IL_EXCLUSIVE_OR, t, imm(1), I4, CONTEXT_TARGET_1ST_OPERAND);
    // Turns the 1 or 0 of the comparison into -1 or 0 before narrowing to the target type.
    return narrow(make(IL_INT_SUB, imm(0), t, I4, CONTEXT_DEFAULT), T);
}

/* An integer becomes -1.0 when it is negative, else 0: the sign rotated out
 * into T and back into bit 31. */
ILNode* int_to_fixed(ILNode* v, int32_t S, int32_t T)
{
    // An unsigned source cannot be negative, so the result is a cleared register whatever the
    // value is.
    if (lilIsUnsignedAttr(S))
        return emit_op(DSPOP_PCLR, nullptr, nullptr, T);
    v = in_reg(v);
    ILNode* w = lilNewTemp(TEMP_KIND_LOCAL, I4);
    // The rotate defines both its result and T, so it is assigned to the pair. For -5 bit 31 is
    // set and T becomes 1; the copy of T is then 1, and rotating that right by one gives
    // 0x80000000, which is -1.0.
    lilAssignToPair(w, lilGetConventionTemp(CONV_SR_T),
                    make(IL_LEFT_ROTATE, v, imm(1), I4, CONTEXT_NOT_REQUIRES_LEAF));
    ILNode* s = special_copy(lilGetConventionTemp(CONV_SR_T), I4);
    ILNode* top = lilNewTemp(TEMP_KIND_LOCAL, I4);
    lilAssignToPair(top, lilGetConventionTemp(CONV_SR_T),
                    make(IL_RIGHT_ROTATE, s, imm(1), I4, CONTEXT_NOT_REQUIRES_LEAF));
    return special_copy(lilCopyOperand(top), T);
}

} // namespace

Result dspConvDspToInt(ILNode* operand, int32_t T)
{
    Result r = lilGenExpr(operand, CONTEXT_DEFAULT);
    // The kind is taken from the tree operand, because a lowered accumulator may consist of int
    // words.
    if (kind_of(operand) == ATTR_KIND_FIXED)
        return fixed_to_int(r.part[0], T);
    if (kind_of(operand) == ATTR_KIND_ACCUM)
        return accum_to_int(r, T);
    LOGICAL_ERROR(1, "DSP型でない値の整数変換");
}

/* An integer modulo 512, as a 9-bit two's-complement number, scaled to the
 * accumulator. */
Result dspConvIntToDsp(const Result& r, int32_t S, int32_t T)
{
    ILNode* v = r.part[0];
    if (S == ATTR_SIGNED_INT_8 || S == ATTR_UNSIGNED_INT_8) {
        ILNode* high = nullptr;
        ILNode* low = nullptr;
        words_of(r, &high, &low);
        // A fixed target depends on the sign alone, which is in the high word, while an
        // accumulator uses the low nine bits. S then becomes the matching 32-bit type for the
        // tests that follow.
        v = dspIsFixedAttr(T) ? high : low;
        S = S == ATTR_SIGNED_INT_8 ? ATTR_SIGNED_INT_4 : ATTR_UNSIGNED_INT_4;
    }
    if (dspIsFixedAttr(T))
        return lilResultOf(int_to_fixed(v, S, T));
    v = in_reg(v);
    // Bit 8 acts as the sign in the shifts below, so a byte must be extended first: unsigned 255
    // needs it clear, signed -1 needs it set.
    if (S == ATTR_UNSIGNED_INT_1)
        v = bitfield(v, 24, 8, ATTR_UNSIGNED_INT_4);
    else if (S == ATTR_SIGNED_INT_1)
        v = sign_extend(v, 1, I4);
    if (T == A4) {
        // Left by 23 puts bit 8 into the sign position, and right by 8 leaves a net scale of 2^15.
        // An input of 3 gives 0x00018000, which is 3.0; 256 gives 0xFF800000, which is -256.
        Result w = lilResultOf(lilGenShift(lilGenLeftShiftConst(fresh(v), 23, I4), 8, true, I4));
        w.flags = RESULT_ACCUM_4;
        return w;
    }
    if (T == A8) {
        // The low word takes bit 0 of the integer and the high word bits 1 to 8, sign-extended. An
        // input of 3 gives high 1 and low 0x80000000, together 3 * 2^31.
        ILNode* low = lilGenLeftShiftConst(fresh(v), 31, I4);
        ILNode* high = lilGenShift(lilGenLeftShiftConst(fresh(v), 23, I4), 24, true, I4);
        return dspWordsInMemoryOrder(high, low, RESULT_ACCUM_IN_2_REGS);
    }
    LOGICAL_ERROR(1, "DSP変換の型がおかしい");
}

/* --- The conversion node ------------------------------------------------------------- */

namespace {

const char* float_routine(int32_t dsp, bool to_float, bool single)
{
    static const char* const kTo[2][4] = {{"_pconv16w", "_pconv32w", "_pconv24w", "_pconv40w"},
                                         {"_pconv16s", "_pconv32s", "_pconv24s", "_pconv40s"}};
    static const char* const kFrom[2][4] = {{"_pconvw16", "_pconvw32", "_pconvw24", "_pconvw40"},
                                           {"_pconvs16", "_pconvs32", "_pconvs24", "_pconvs40"}};
    // Relies on the four DSP type codes being consecutive in the order __fixed, long __fixed,
    // __accum, long __accum, which is also the column order of the tables. An __accum to single
    // float has index 2 and picks _pconv24s.
    const int i = dsp - F2;
    if (i < 0 || i > 3)
        LOGICAL_ERROR(1, "DSP変換の型がおかしい");
    return to_float ? kTo[single][i] : kFrom[single][i];
}

// Tries to put the converted value straight into the accumulator target of the enclosing
// assignment. The refusals come before any code is emitted, so the caller can carry on with r;
// once conversion has begun, a failure is an error.
bool conv_assign_to_target(ILNode* n, const Result& r)
{
    if (!dspFindAccumTarget(n))
        return false;
    const int32_t T = attr_of(n);
    ILNode* v = r.part[0];
    if (!dspIsAccumAttr(T) || !v || !(dspIsFixedAttr(lilGetNodeAttr(v)) || dspIsAccumAttr(lilGetNodeAttr(v))))
        return false;
    if (!dspAssignToAccumTarget(n, dspConvertToAccumReg(r, T)))
        LOGICAL_ERROR(1, "変換結果を accum型の代入先に格納できない");
    return true;
}

// Sorts by source kind first, since integer and floating sources have their own paths, then by an
// integer target. What is left converts between two DSP types, and fixed to fixed is finished
// without the accumulator handling below.
Result conv(ILNode* n, EvalContext context)
{
    const int32_t T = attr_of(n);
    ILNode* o = IL_Op(n, 1);
    const int32_t S = attr_of(o);
    switch (kind_of(o)) {
    case ATTR_KIND_INTEGER: {
        Result r = lilGenExpr(o, (context | CONTEXT_GLOBAL_TEMP) & ~CONTEXT_NOT_REQUIRES_LEAF);
        return dspConvIntToDsp(r, S, T);
    }
    case ATTR_KIND_FLOAT:
        return lilGenStackRuntimeCall(lilFindRuntimeRoutine(float_routine(T, false, S == ATTR_FLOAT_4)), n, o, nullptr,
                                      nullptr, nullptr, context & ~CONTEXT_DSP_REGISTER, T);
    default: break;
    }
    if (kind_of(n) == ATTR_KIND_INTEGER)
        return dspConvDspToInt(o, T);
    if (!is_dsp_kind(o))
        LOGICAL_ERROR(1, "DSP変換の型がおかしい");
    if (dspIsFixedAttr(S) && dspIsFixedAttr(T)) {
        ILNode* v = dspLoadOperand(o, 0, 0);
        if (S == T)
            return lilResultOf(v);
        if (T == F2)
            return lilResultOf(narrow_to_fixed2(v, context & CONTEXT_NO_RESULT));
        ILNode* op = nullptr;
        return lilResultOf(emit_op(DSPOP_PCOPY, v, nullptr, T, context & CONTEXT_NO_RESULT, &op));
    }
    Result r;
    if (!opt_lilgen_dsp_accum_is_reg) {
        r = lilGenExpr(o, CONTEXT_DSP_COPY);
    } else {
        r = lilGenExpr(o, CONTEXT_DSP_REGISTER | CONTEXT_DSP_COPY);
        if (conv_assign_to_target(n, r)) {
            Result stored = {};
            stored.flags = RESULT_STORED;
            return stored;
        }
    }
    Result v;
    // A saturating conversion from an accumulator to a fixed type is done from register form,
    // because dspConvertResult would ignore the saturation and take the bits as they are.
    if (dspIsAccumAttr(T) && (context & CONTEXT_DSP_REGISTER))
        v = lilResultOf(dspConvertToAccumReg(r, T));
    else if (saturating(n) && kind_of(o) == ATTR_KIND_ACCUM && dspIsFixedAttr(T))
        v = dspConvertAccumReg(dspIntToAccumReg(r), T, true);
    else
        v = dspConvertResult(r, T);
    return dspFinishResult(n, v, context);
}

} // namespace

/* A fixed-point or accumulator value converted to a floating type calls its
 * routine. */
Result dspConvertToFloat(ILNode* n, ILNode* operand, int32_t T, EvalContext context)
{
    if (T != ATTR_FLOAT_4 && T != ATTR_FLOAT_8)
        LOGICAL_ERROR(1, "DSP変換の型がおかしい");
    return lilGenStackRuntimeCall(lilFindRuntimeRoutine(float_routine(attr_of(operand), true, T == ATTR_FLOAT_4)), n,
                                  operand, nullptr, nullptr, nullptr, context, T);
}

/* --- The dispatcher ------------------------------------------------------------------ */

namespace {

/* The memory that an assignment of constant n puts a value of n's own type
 * into: an aggregate's member or an array element that no circular buffer
 * holds (a member of a C aggregate is the member's own name), or none. */
ILNode* fixed_store_target(ILNode* n)
{
    ILNode* p = IL_ParentThroughLinks(n);
    if (!p || IL_Kind(p) != IL_ASSIGN)
        return nullptr;
    ILNode* t = IL_Op(p, 1);
    // Rejects the case where n is itself the target, targets in a circular buffer, and targets of
    // another type, whose value would have to be converted before the store.
    if (!t || t == n || has_flag(t, TYPECODE_IS_CIRCULAR) || attr_of(t) != attr_of(n))
        return nullptr;
    switch (IL_Kind(t)) {
    case IL_MEMBER:
    case IL_BYTE_INDEX: return t;
    case IL_ID:
    case IL_OPT_ID: {
        const DictSymbol* s = lilGetSymbolOfIdNode(t);
        const bool member = s && (s->TypeInfo & (TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER));
        // A member kept in a register variable has no memory to store into unless this access must
        // go to memory.
        return member && (!lilIsRegisterVariable(s) || lilNeedsMemoryAccess(t)) ? t : nullptr;
    }
    default: return nullptr;
    }
}

Result fixed_constant(ILNode* n, EvalContext context)
{
    const int32_t t = attr_of(n);
    int32_t first = 0, second = 0;
    if (!dspGetConstValue(n, &first, &second))
        LOGICAL_ERROR(1, "DSP定数の辞書がない");
    if (opt_lilgen_dsp_fixed_store_is_int) {
        if (ILNode* target = fixed_store_target(n)) {
            /* the memory holds the fixed value as the integer n itself: it is
             * stored as one, no DSP register between */
            const uint32_t word = t == F2 ? (uint32_t)first & 0xFFFFu : (uint32_t)first;
            // A __fixed constant keeps its low 16 bits and is stored as a 2-byte integer: -0.5
            // becomes 0xC000. This is the memory layout, unshifted, in contrast to the register
            // layout used further down.
            ILNode* v = lilMakeConstNode(word, (uint32_t)((int32_t)word >> 31), lilWordAttr());
            if (IL_Kind(v) == IL_IMMEDIATE)
                v = make(IL_LOAD_CONSTANT, v, nullptr, lilWordAttr(), CONTEXT_DEFAULT);
            lilGenStore(lilGenMemOperand(target, CONTEXT_DEFAULT), lilResultOf(v),
                        t == F2 ? ATTR_SIGNED_INT_2 : ATTR_SIGNED_INT_4);
            Result stored = {};
            stored.flags = RESULT_STORED;
            return stored;
        }
    }
    // Zero needs no constant load, since PCLR clears the register directly.
    if (first == 0) {
        ILNode* op = nullptr;
        return lilResultOf(emit_op(DSPOP_PCLR, nullptr, nullptr, t, context, &op));
    }
    // In a register a __fixed occupies the upper half, so 0.5 goes from 0x4000 to 0x40000000; a
    // long __fixed fills the word as it is.
    const uint32_t word = t == F2 ? (uint32_t)first << 16 : (uint32_t)first;
    ILNode* k = lilMakeConstNode(word, 0, lilWordAttr());
    if (IL_Kind(k) == IL_LIL_CONST || IL_Kind(k) == IL_IMMEDIATE)
        k = make(IL_LOAD_CONSTANT, k, nullptr, lilWordAttr(), CONTEXT_DEFAULT);
    return lilResultOf(make(IL_SPECIAL_COPY, k, nullptr, t, context));
}

Result minus(ILNode* n, EvalContext context)
{
    // The operand is lowered with the register request alone. CONTEXT_NO_RESULT is withheld from
    // it, as the negation needs its value, and is given to dspNegate instead.
    const EvalContext keep = context & CONTEXT_DSP_REGISTER;
    Result r = lilGenExpr(IL_Op(n, 1), keep);
    if (dspIsFixedAttr(attr_of(n)))
        r.part[0] = in_reg(r.part[0]);
    return dspFinishResult(n, dspNegate(n, r, keep | (context & CONTEXT_NO_RESULT)), context);
}

} // namespace

// Entry point for expressions of DSP type: constants and variables are handled as leaves, and
// IL_DSP nodes are passed on by operation code. Any other kind of node is an error.
Result dspLowerExp(ILNode* node, EvalContext context)
{
    if (!node)
        LOGICAL_ERROR(1, "DSPノードがNULL");
    switch (IL_Kind(node)) {
    case IL_CONST:
        // With this option the constant is returned as a constant node, not loaded, so users of a
        // lowered value must be ready to pass it through in_reg.
        if (opt_lilgen_dsp_const_node) {
            Result r;
            lilMakeLilConstOf(&r, node);
            return r;
        }
        if (kind_of(node) == ATTR_KIND_ACCUM)
            return dspLowerAccumLeaf(node, context);
        return fixed_constant(node, context);
    case IL_ID:
    case IL_OPT_ID:
    case IL_TEMP:
    case IL_OPT_TEMP: return dspLowerAccumLeaf(node, context);
    case IL_DSP: break;
    default: LOGICAL_ERROR(1, "DSPノードの種類がおかしい");
    }
    switch (Dsp_Code(node)) {
    case DSP_ADD:
    case DSP_SUB: return add_sub(node, context);
    // A comparison reached as an expression must yield its value, so the bit is added here;
    // without it dspLowerComp would emit a branch condition and return an empty Result.
    case DSP_COMP: return dspLowerComp(node, context | CONTEXT_COMP_VALUE);
    case DSP_CONV: return conv(node, context);
    case DSP_DIV: return div(node, context);
    case DSP_MINUS: return minus(node, context);
    case DSP_MUL: return mul(node, context);
    default: LOGICAL_ERROR(1, "DSPコード不正");
    }
}
