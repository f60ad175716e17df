/*
 * The builtins of the DSP unit: single DSP instructions on long __fixed
 * values (absolute value, most-significant-bit detection, arithmetic shift,
 * rounding), the bit-exact reinterpretation between long __fixed and int,
 * and the control registers of the unit: modulo addressing through MOD and
 * its enable bits in SR, and the condition-select field of DSR.
 *
 * A DSP operation is emitted as an assignment to the pair of its result
 * temporary and DSR, so that data flow sees it define the status register
 * too.  The instructions on accumulator values need the accumulator's
 * register form, which this lowering does not build yet: such a builtin ends
 * with an internal error that names it.
 */
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "ParamExpand/mil_fields.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"

namespace {

enum DspOp { PABS = 1, PDMSB = 8, PRND = 13, PSHA = 14 };

constexpr uint32_t SR_CIRCULAR_MASK = 0xFFFFF3FFu; /* clears the X and Y enable bits 10 and 11 */
constexpr uint32_t SR_CIRCULAR_X = 0x400u, SR_CIRCULAR_Y = 0x800u;
constexpr uint32_t DSR_CS_MASK = 0xFFFFFFF1u; /* clears the condition-select bits 1-3 */

ILNode* make(int32_t kind, ILNode* a, ILNode* b, int32_t attr, EvalContext flags, ILNode** where = nullptr)
{
    ILNode* ignored = nullptr;
    return lilMakeNode(kind, a, b, attr, where ? where : &ignored, flags);
}

void emit_assign(ILNode* target, ILNode* value) { make(IL_LIL_ASSIGN, target, value, ATTR_VOID, CONTEXT_NO_RESULT); }

/* The argument expressions of the call, exactly `count` of them, none passed
 * by address. */
void dsp_args(ILNode* call, int32_t count, ILNode** out)
{
    ILNode* list = IL_Op(call, 1);
    int32_t n = 0;
    if (list) {
        for (ILNode* arg = IL_ListFirst(list); arg; arg = IL_NextElement(arg)) {
            if (n == count)
                LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
            if (Arg_IsPassedByRef(arg))
                LOGICAL_ERROR(1, "引数がアドレス渡し。");
            out[n++] = IL_Op(arg, 1);
        }
    }
    if (n != count)
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
}

void require_category(const ILNode* arg, int32_t category)
{
    if (lilGetTypeCategory(lilGetExprAttrCode(arg)) != category)
        LOGICAL_ERROR(1, "引数の型が異なる。");
}

bool is_accumulator(int32_t attr) { return attr == ATTR_SIGNED_ACCUM_4 || attr == ATTR_SIGNED_ACCUM_8; }

[[noreturn]] void accumulator_not_available(const char* name)
{
    LogicalErrorf(__FILE__, __LINE__, 1, "LIL generation of the builtin %s on accumulator values is not available yet",
                  name);
}

/* A value of a DSP operation in a register: a constant is loaded first. */
ILNode* dsp_operand(ILNode* arg)
{
    ILNode* v = lilGenExpr(arg, CONTEXT_DEFAULT).part[0];
    if (v && IL_Kind(v) == IL_LIL_CONST)
        v = make(IL_LOAD_CONSTANT, v, nullptr, lilGetNodeAttr(v), CONTEXT_DEFAULT);
    return v;
}

} // namespace

ILNode* dspEmitOp(int32_t code, ILNode* op1, ILNode* op2, int32_t attr, EvalContext context, ILNode** op_out)
{
    ILNode* op = make(IL_LIL_DSP, op1, op2, attr, CONTEXT_NOT_REQUIRES_LEAF);
    if (op_out)
        *op_out = op;
    Lil_SetField(op, LF_LilDspCode, code);
    ILNode* target = nullptr;
    if ((context & CONTEXT_TARGET_1ST_OPERAND) && op1 && IL_Kind(op1) == IL_LIL_TEMP && lilGetNodeRegister(op1) == 0)
        target = lilCopyOperand(op1);
    else
        target = lilNewTemp(TEMP_KIND_LOCAL, attr);
    ILNode* pair = make(IL_PAIR, lilGetConventionTemp(CONV_DSR), target, ATTR_VOID, CONTEXT_NOT_REQUIRES_LEAF);
    emit_assign(pair, op);
    return (context & CONTEXT_NO_RESULT) ? nullptr : lilCopyOperand(target);
}

void dspAssignSysReg(ILNode* reg, ILNode* value, ILNode* call)
{
    const int32_t attr = lilGetNodeAttr(reg);
    if (!opt_lilgen_dsp_sys_code_set || !call) {
        emit_assign(reg, make(IL_SPECIAL_COPY, value, nullptr, attr, CONTEXT_NOT_REQUIRES_LEAF));
        return;
    }
    ILNode* code = make(IL_SYS_CODE, value, nullptr, attr, CONTEXT_NOT_REQUIRES_LEAF);
    /* data flow, which runs only with optimization, sees the register defined */
    if (opt_back_is_optimize)
        lilSetThirdOperand(code, lilNewRefPoint());
    IL_SetWordPtr(code, LIL_WORD_SYS_CODE_SYMBOL, lilGetSymbolOfIdNode(IL_Op(call, 2)));
    emit_assign(reg, code);
}

void dspUpdateSysReg(ILNode* reg, const uint32_t* mask, const uint32_t* value, ILNode* call)
{
    const int32_t attr = lilGetNodeAttr(reg);
    const int32_t word = lilWordAttr();
    ILNode* t = make(IL_SPECIAL_COPY, reg, nullptr, attr, CONTEXT_DEFAULT);
    if (mask) {
        make(IL_AND, t, lilMakeConstNode(*mask, 0, word), attr, CONTEXT_TARGET_1ST_OPERAND);
        t = lilCopyOperand(t);
    }
    if (value) {
        make(IL_OR, t, lilMakeConstNode(*value, 0, word), attr, CONTEXT_TARGET_1ST_OPERAND);
        t = lilCopyOperand(t);
    }
    dspAssignSysReg(IL_CopyNode(reg), t, call);
}

namespace {

/* MOD holds the end address of the buffer's last 16-bit element in its upper
 * half and the start address in its lower half. */
void set_circ(ILNode* call, bool y_memory)
{
    ILNode* args[2] = {};
    dsp_args(call, 2, args);
    require_category(args[0], CAT_INT);
    require_category(args[1], CAT_INT);
    ILNode* p = lilGenExpr(args[0], CONTEXT_DEFAULT).part[0];
    ILNode* n = lilGenExpr(args[1], CONTEXT_DEFAULT).part[0];
    const int32_t u = ATTR_UNSIGNED_INT_4;
    ILNode* t = make(IL_INT_COPY, p, nullptr, u, CONTEXT_DEFAULT);
    ILNode* end = make(IL_INT_ADD, lilCopyOperand(t), n, u, CONTEXT_DEFAULT);
    end = make(IL_INT_ADD, end, lilMakeImmediate((uint32_t)-2, (uint32_t)-1), u, CONTEXT_DEFAULT);
    end = make(IL_LEFT_SHIFT, end, lilMakeImmediate(16, 0), u, CONTEXT_DEFAULT);
    ILNode* get = nullptr;
    ILNode* start = make(IL_BITFIELD_GET, lilCopyOperand(t), nullptr, u, CONTEXT_DEFAULT, &get);
    Lil_SetField(get, LF_BitfieldGetBitPosition, 16);
    Lil_SetField(get, LF_BitfieldGetBitLength, 16);
    ILNode* mod = make(IL_INT_ADD, start, end, u, CONTEXT_DEFAULT);
    dspAssignSysReg(lilGetConventionTemp(CONV_MOD), mod, call);
    const uint32_t mask = SR_CIRCULAR_MASK, bit = y_memory ? SR_CIRCULAR_Y : SR_CIRCULAR_X;
    dspUpdateSysReg(lilGetConventionTemp(CONV_SR), &mask, &bit, call);
}

void clr_circ(ILNode* call)
{
    dsp_args(call, 0, nullptr);
    const uint32_t mask = SR_CIRCULAR_MASK;
    dspUpdateSysReg(lilGetConventionTemp(CONV_SR), &mask, nullptr, call);
}

void set_cs(ILNode* call)
{
    ILNode* arg = nullptr;
    dsp_args(call, 1, &arg);
    require_category(arg, CAT_INT);
    const uint32_t cs = (uint32_t)lilBuiltinConstant(arg, 5, 1);
    const uint32_t mask = DSR_CS_MASK, value = cs * 2;
    dspUpdateSysReg(lilGetConventionTemp(CONV_DSR), &mask, &value, call);
}

/* The word of a long __fixed taken over as an int, and back. */
Result reinterpret(ILNode* call, int32_t id, int32_t result_attr, EvalContext context)
{
    ILNode* arg = nullptr;
    dsp_args(call, 1, &arg);
    require_category(arg, id == 67 ? CAT_INT : CAT_FIXED);
    if (is_accumulator(lilGetExprAttrCode(arg)))
        LOGICAL_ERROR(1, "引数の型が異なる。");
    ILNode* v = dsp_operand(arg);
    const int32_t attr = result_attr ? result_attr : (id == 67 ? ATTR_SIGNED_FIXED_4 : ATTR_SIGNED_INT_4);
    return lilResultOf(make(IL_SPECIAL_COPY, v, nullptr, attr, context));
}

Result one_operand(ILNode* call, int32_t id, int32_t result_attr, EvalContext context, const char* name)
{
    ILNode* arg = nullptr;
    dsp_args(call, 1, &arg);
    if (is_accumulator(lilGetExprAttrCode(arg)) || is_accumulator(result_attr))
        accumulator_not_available(name);
    require_category(arg, CAT_FIXED);
    const int32_t code = (id == 61 || id == 62) ? PABS : (id == 63 || id == 64) ? PDMSB : PRND;
    const int32_t attr = result_attr ? result_attr : (id == 61 ? ATTR_SIGNED_FIXED_4 : ATTR_SIGNED_FIXED_2);
    return lilResultOf(dspEmitOp(code, dsp_operand(arg), nullptr, attr, context & CONTEXT_NO_RESULT));
}

/* The value comes first and the count second, as the builtin is declared. */
Result shift(ILNode* call, int32_t result_attr, EvalContext context, const char* name)
{
    ILNode* args[2] = {};
    dsp_args(call, 2, args);
    if (is_accumulator(lilGetExprAttrCode(args[0])) || is_accumulator(result_attr))
        accumulator_not_available(name);
    require_category(args[0], CAT_FIXED);
    require_category(args[1], CAT_INT);
    ILNode* v = dsp_operand(args[0]);
    int32_t c = 0;
    ILNode* count = nullptr;
    if (lilIsConstNode(args[1]) && lilGetIntConstValue(args[1], &c) && c >= -32 && c <= 32) {
        count = lilMakeImmediate((uint32_t)c, (uint32_t)(c >> 31));
    } else {
        /* a count computed at run time goes to the upper half of a DSP register */
        ILNode* n = lilGenExpr(args[1], CONTEXT_DEFAULT).part[0];
        if (n && IL_Kind(n) == IL_LIL_CONST)
            n = make(IL_LOAD_CONSTANT, n, nullptr, ATTR_SIGNED_INT_4, CONTEXT_DEFAULT);
        n = make(IL_LEFT_SHIFT, n, lilMakeImmediate(16, 0), ATTR_SIGNED_INT_4, CONTEXT_DEFAULT);
        count = make(IL_SPECIAL_COPY, n, nullptr, ATTR_SIGNED_FIXED_4, CONTEXT_DEFAULT);
    }
    const int32_t attr = result_attr ? result_attr : ATTR_SIGNED_FIXED_4;
    return lilResultOf(dspEmitOp(PSHA, v, count, attr, context & CONTEXT_NO_RESULT));
}

} // namespace

Result dspLowerBuiltin(ILNode* call, int32_t result_attr, EvalContext context, int32_t id, const char* name)
{
    switch (id) {
    case 61: case 62: case 63: case 64: case 69: case 70: return one_operand(call, id, result_attr, context, name);
    case 65: case 66: return shift(call, result_attr, context, name);
    case 67: case 68: return reinterpret(call, id, result_attr, context);
    case 71: case 72: set_circ(call, id == 72); break;
    case 73: clr_circ(call); break;
    case 74: set_cs(call); break;
    default: LOGICAL_ERROR(1, "ライブラリコード不正。");
    }
    return Result{};
}

/* --- Operations on fixed-point values ---------------------------------------------
 *
 * A __fixed value lives in the upper half of a DSP register (the low half
 * zero) and a long __fixed value fills the 32-bit part, so the two mix in
 * one operation without any shifting: additions, subtractions, negations
 * and __fixed products are inline DSP operations, the other products and
 * every quotient call their routines.  Accumulator values need their
 * register form and integer representation, which are not built yet: an
 * operation on one ends with an internal error that names it. */

namespace {

enum DspMilCode { DSP_ADD = 1, DSP_COMP = 2, DSP_CONV = 3, DSP_DIV = 4, DSP_MINUS = 5, DSP_MUL = 6, DSP_SUB = 7 };
enum DspOpMore { PADD = 2, PCLR = 4, PCOPY = 6, PMULS = 10, PNEG = 11, PSHL = 15, PSUB = 16 };
enum { LIL_WORD_DSP_FLAGS = 4, MIL_WORD_COMP_CODE = 5 };

bool is_fixed(int32_t attr) { return attr == ATTR_SIGNED_FIXED_2 || attr == ATTR_SIGNED_FIXED_4; }

[[noreturn]] void accumulator_values(void)
{
    LOGICAL_ERROR(1, "LIL generation of DSP operations on accumulator values is not available yet");
}

int32_t attr_of(const ILNode* n) { return lilGetExprAttrCode(n); }

bool saturating(const ILNode* n) { return (IL_GetNodeType(n).TypeCode & TYPECODE_IS_SATURATE) != 0; }

/* The Saturate mark of the MIL node carried over to the DSP operation. */
void copy_saturate(ILNode* op, const ILNode* from)
{
    if (!op || !saturating(from))
        return;
    const TypePair t = IL_GetNodeType(op);
    IL_SetNodeType(op, t.Attribute, t.TypeCode | TYPECODE_IS_SATURATE);
}

/* dspEmitOp that also hands back the operation node. */
ILNode* emit_op(int32_t code, ILNode* a, ILNode* b, int32_t attr, EvalContext context, ILNode** op_out)
{
    return dspEmitOp(code, a, b, attr, context, op_out);
}

ILNode* fixed_operand(ILNode* e)
{
    const int32_t t = attr_of(e);
    if (!is_fixed(t))
        accumulator_values();
    ILNode* v = lilGenExpr(e, CONTEXT_DEFAULT).part[0];
    if (!v)
        LOGICAL_ERROR(1, "DSPオペランドがない");
    return v;
}

/* long __fixed to __fixed keeps the upper half: rounded by PRND, or with the
 * low half cleared by a logical shift by 0 on the upper half. */
ILNode* narrow_to_fixed2(ILNode* v, EvalContext context)
{
    ILNode* op = nullptr;
    if (opt_lilgen_dsp_round)
        return emit_op(PRND, v, nullptr, ATTR_SIGNED_FIXED_2, context, &op);
    if (opt_lilgen_dsp_low_16bit_round) {
        ILNode* r = emit_op(PSHL, v, lilMakeImmediate(0, 0), ATTR_SIGNED_FIXED_2, context, &op);
        IL_SetWord32(op, LIL_WORD_DSP_FLAGS, 2);
        return r;
    }
    return emit_op(PCOPY, v, nullptr, ATTR_SIGNED_FIXED_2, context, &op);
}

ILNode* convert_fixed(ILNode* v, int32_t to, EvalContext context)
{
    const int32_t from = lilGetNodeAttr(v);
    if (from == to)
        return v;
    if (!is_fixed(from) || !is_fixed(to))
        accumulator_values();
    if (to == ATTR_SIGNED_FIXED_2)
        return narrow_to_fixed2(v, context);
    ILNode* op = nullptr;
    return emit_op(PCOPY, v, nullptr, to, context, &op);
}

bool zero_constant(const ILNode* n)
{
    int32_t first = 0, second = 0;
    return dspGetConstValue(n, &first, &second) && first == 0 && second == 0;
}

Result constant(ILNode* n, EvalContext context)
{
    const int32_t t = attr_of(n);
    if (!is_fixed(t))
        accumulator_values();
    int32_t first = 0, second = 0;
    if (!dspGetConstValue(n, &first, &second))
        LOGICAL_ERROR(1, "DSP定数の辞書がない");
    if (first == 0) {
        ILNode* op = nullptr;
        return lilResultOf(emit_op(PCLR, nullptr, nullptr, t, context, &op));
    }
    const uint32_t word = t == ATTR_SIGNED_FIXED_2 ? (uint32_t)first << 16 : (uint32_t)first;
    ILNode* k = lilMakeConstNode(word, 0, lilWordAttr());
    if (IL_Kind(k) == IL_LIL_CONST || IL_Kind(k) == IL_IMMEDIATE)
        k = make(IL_LOAD_CONSTANT, k, nullptr, lilWordAttr(), CONTEXT_DEFAULT);
    return lilResultOf(make(IL_SPECIAL_COPY, k, nullptr, t, context));
}

Result negate(const ILNode* n, ILNode* v, EvalContext context)
{
    if (!is_fixed(lilGetNodeAttr(v)))
        accumulator_values();
    ILNode* op = nullptr;
    ILNode* r = emit_op(PNEG, v, nullptr, lilGetNodeAttr(v), context, &op);
    copy_saturate(op, n);
    return lilResultOf(r);
}

Result add_sub(ILNode* n, EvalContext context)
{
    const int32_t code = Dsp_Code(n);
    const int32_t R = attr_of(n);
    ILNode* a = IL_Op(n, 1);
    ILNode* b = IL_Op(n, 2);
    if (!is_fixed(R) || !is_fixed(attr_of(a)) || !is_fixed(attr_of(b)))
        accumulator_values();
    if (!((attr_of(a) == R && attr_of(b) == R) || R == ATTR_SIGNED_FIXED_4))
        LOGICAL_ERROR(1, "DSP加減算の型が異なる");
    const EvalContext keep = context & CONTEXT_DSP_REGISTER;
    if (zero_constant(a) && (code == DSP_ADD || opt_lilgen_dsp_sub_and_neg)) {
        if (code == DSP_ADD)
            return lilGenExpr(b, keep);
        return negate(n, fixed_operand(b), keep);
    }
    if (zero_constant(b))
        return lilGenExpr(a, keep);
    ILNode* x = fixed_operand(a);
    ILNode* y = fixed_operand(b);
    ILNode* op = nullptr;
    ILNode* r = emit_op(code == DSP_ADD ? PADD : PSUB, x, y, R, context & CONTEXT_NO_RESULT, &op);
    copy_saturate(op, n);
    return lilResultOf(r);
}

/* A product of the upper halves, doubled: a long __fixed value. */
ILNode* pmuls(ILNode* n, ILNode* x, ILNode* y)
{
    ILNode* op = nullptr;
    ILNode* r = make(IL_LIL_DSP, x, y, ATTR_SIGNED_FIXED_4, CONTEXT_DEFAULT, &op);
    Lil_SetField(op, LF_LilDspCode, PMULS);
    IL_SetWord32(op, LIL_WORD_DSP_FLAGS, 2);
    copy_saturate(op, n);
    return r;
}

/* The operands of a routine, each brought to the operation's type. */
Result routine_call(const char* routine, ILNode* n, int32_t R, EvalContext context)
{
    Result A = lilResultOf(convert_fixed(fixed_operand(IL_Op(n, 1)), R, CONTEXT_DEFAULT));
    Result B = lilResultOf(convert_fixed(fixed_operand(IL_Op(n, 2)), R, CONTEXT_DEFAULT));
    return lilGenStackRuntimeCall(lilFindRuntimeRoutine(routine), n, nullptr, &A, nullptr, &B, context, R);
}

Result mul(ILNode* n, EvalContext context)
{
    const int32_t R = attr_of(n);
    if (!is_fixed(R) || !is_fixed(attr_of(IL_Op(n, 1))) || !is_fixed(attr_of(IL_Op(n, 2))))
        accumulator_values();
    const bool halves = attr_of(IL_Op(n, 1)) == ATTR_SIGNED_FIXED_2 && attr_of(IL_Op(n, 2)) == ATTR_SIGNED_FIXED_2;
    if (R == ATTR_SIGNED_FIXED_4 && !halves)
        return routine_call(saturating(n) ? "_pmul32_sat" : "_pmul32", n, R, context);
    ILNode* x = convert_fixed(fixed_operand(IL_Op(n, 1)), ATTR_SIGNED_FIXED_2, CONTEXT_DEFAULT);
    ILNode* y = convert_fixed(fixed_operand(IL_Op(n, 2)), ATTR_SIGNED_FIXED_2, CONTEXT_DEFAULT);
    ILNode* p = pmuls(n, x, y);
    if (R == ATTR_SIGNED_FIXED_4)
        return lilResultOf(p);
    if (!opt_lilgen_dsp_pmuls_round || KX_Option_Is_FixedNoround()) {
        ILNode* op = nullptr;
        return lilResultOf(emit_op(PCOPY, p, nullptr, ATTR_SIGNED_FIXED_2, context, &op));
    }
    return lilResultOf(narrow_to_fixed2(p, context));
}

Result div(ILNode* n, EvalContext context)
{
    const int32_t R = attr_of(n);
    if (!is_fixed(R))
        accumulator_values();
    const bool sat = saturating(n);
    const char* routine = R == ATTR_SIGNED_FIXED_2 ? (sat ? "_pdiv16_sat" : "_pdiv16") : (sat ? "_pdiv32_sat" : "_pdiv32");
    return routine_call(routine, n, R, context);
}

/* An integer becomes -1.0 when it is negative, else 0: the sign rotated out
 * into T and back into bit 31. */
ILNode* int_to_fixed(ILNode* o, int32_t T, EvalContext context)
{
    const int32_t S = attr_of(o);
    if (lilGetTypeCategory(S) != CAT_INT)
        LOGICAL_ERROR(1, "LIL generation of conversions of 64-bit integers to fixed-point values is not available yet");
    ILNode* v = lilGenExpr(o, (context | CONTEXT_GLOBAL_TEMP) & ~CONTEXT_NOT_REQUIRES_LEAF).part[0];
    if (lilIsUnsignedAttr(S)) {
        ILNode* op = nullptr;
        return emit_op(PCLR, nullptr, nullptr, T, CONTEXT_DEFAULT, &op);
    }
    if (v && (IL_Kind(v) == IL_LIL_CONST || IL_Kind(v) == IL_IMMEDIATE))
        v = make(IL_LOAD_CONSTANT, v, nullptr, ATTR_SIGNED_INT_4, CONTEXT_DEFAULT);
    ILNode* t = lilGetConventionTemp(CONV_SR_T);
    ILNode* w = lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_INT_4);
    lilAssignToPair(w, t, make(IL_LEFT_ROTATE, v, lilMakeImmediate(1, 0), ATTR_SIGNED_INT_4, CONTEXT_NOT_REQUIRES_LEAF));
    ILNode* s = make(IL_SPECIAL_COPY, lilGetConventionTemp(CONV_SR_T), nullptr, ATTR_SIGNED_INT_4, CONTEXT_DEFAULT);
    ILNode* top = lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_INT_4);
    lilAssignToPair(top, lilGetConventionTemp(CONV_SR_T),
                    make(IL_RIGHT_ROTATE, s, lilMakeImmediate(1, 0), ATTR_SIGNED_INT_4, CONTEXT_NOT_REQUIRES_LEAF));
    return make(IL_SPECIAL_COPY, lilCopyOperand(top), nullptr, T, CONTEXT_DEFAULT);
}

Result conv(ILNode* n, EvalContext context)
{
    const int32_t T = attr_of(n);
    ILNode* o = IL_Op(n, 1);
    const int32_t S = attr_of(o);
    if (!is_fixed(T))
        accumulator_values();
    switch (lilGetTypeCategory(S)) {
    case CAT_INT: return lilResultOf(int_to_fixed(o, T, context));
    case CAT_FLOAT:
    case CAT_DOUBLE_PAIR: {
        const bool single = S == ATTR_FLOAT_4;
        const char* routine = T == ATTR_SIGNED_FIXED_2 ? (single ? "_pconvs16" : "_pconvw16")
                                                       : (single ? "_pconvs32" : "_pconvw32");
        return lilGenStackRuntimeCall(lilFindRuntimeRoutine(routine), n, o, nullptr, nullptr, nullptr, context, T);
    }
    default: break;
    }
    if (!is_fixed(S))
        accumulator_values();
    return lilResultOf(convert_fixed(fixed_operand(o), T, context & CONTEXT_NO_RESULT));
}

int32_t comp_condition(const ILNode* n)
{
    static const int32_t kCond[6] = {COND_GT, COND_LT, COND_NE, COND_EQ, COND_GE, COND_LE};
    const int32_t c = IL_Word32(n, MIL_WORD_COMP_CODE) & 0xF;
    if (c < 0 || c > 5)
        LOGICAL_ERROR(1, "DSP比較条件がおかしい");
    return kCond[c];
}

/* A fixed value as the 32-bit word of its register, for an integer compare. */
ILNode* compare_word(ILNode* e, int32_t C)
{
    if (zero_constant(e))
        return lilMakeImmediate(0, 0);
    ILNode* v = convert_fixed(fixed_operand(e), C, CONTEXT_DEFAULT);
    return make(IL_SPECIAL_COPY, v, nullptr, ATTR_SIGNED_INT_4, CONTEXT_DEFAULT);
}

} // namespace

bool dspGetConstValue(const ILNode* node, int32_t* first, int32_t* second)
{
    if (!node || (IL_Kind(node) != IL_CONST && IL_Kind(node) != IL_LIL_CONST))
        return false;
    const Csym* c = IL_WordPtr<Csym>(node, IL_WORD_SYMBOL);
    if (!c)
        return false;
    const uint32_t low = Csym_Low(c), high = Csym_High(c);
    *second = 0;
    switch (lilGetExprAttrCode(node)) {
    case ATTR_SIGNED_FIXED_2: *first = (int16_t)low; return true;
    case ATTR_SIGNED_FIXED_4: *first = (int32_t)low; return true;
    case ATTR_SIGNED_ACCUM_4: *first = (int32_t)low >> 8; return true;
    case ATTR_SIGNED_ACCUM_8: {
        const int64_t v = (int64_t)(((uint64_t)high << 32) | low) >> 24;
        const int32_t hi = (int32_t)(v >> 32), lo = (int32_t)(uint32_t)v;
        const bool big = lilTargetIsBigEndian();
        *first = big ? hi : lo;
        *second = big ? lo : hi;
        return true;
    }
    default: return false;
    }
}

Result dspLowerComp(ILNode* n, EvalContext context)
{
    ILNode* a = IL_Op(n, 1);
    ILNode* b = IL_Op(n, 2);
    const int32_t sa = attr_of(a), sb = attr_of(b);
    if (!is_fixed(sa) && sa != ATTR_SIGNED_ACCUM_4 && sa != ATTR_SIGNED_ACCUM_8)
        LOGICAL_ERROR(1, "DSP比較の型がおかしい");
    if (!is_fixed(sa) || !is_fixed(sb))
        accumulator_values();
    const int32_t C = (sa == ATTR_SIGNED_FIXED_4 || sb == ATTR_SIGNED_FIXED_4) ? ATTR_SIGNED_FIXED_4 : ATTR_SIGNED_FIXED_2;
    const int32_t cond = comp_condition(n);
    ILNode* x = compare_word(a, C);
    ILNode* y = compare_word(b, C);
    if (!(context & CONTEXT_COMP_VALUE)) {
        lilGenCondition(lilResultOf(x), lilResultOf(y), false, cond, ATTR_SIGNED_INT_4);
        return Result{};
    }
    const int32_t inverted = lilGenCompare(x, y, false, cond, ATTR_SIGNED_INT_4, false);
    ILNode* v = make(IL_SPECIAL_COPY, lilGetConventionTemp(CONV_SR_T), nullptr, ATTR_SIGNED_INT_4,
                     inverted ? CONTEXT_DEFAULT : context & CONTEXT_NO_RESULT);
    if (inverted)
        v = make(IL_EXCLUSIVE_OR, v, lilMakeImmediate(1, 0), ATTR_SIGNED_INT_4, CONTEXT_TARGET_1ST_OPERAND);
    return lilResultOf(v);
}

Result dspLowerExp(ILNode* node, EvalContext context)
{
    if (!node)
        LOGICAL_ERROR(1, "DSPノードがNULL");
    switch (IL_Kind(node)) {
    case IL_CONST: return constant(node, context);
    case IL_DSP: break;
    default: LOGICAL_ERROR(1, "DSPノードの種類がおかしい");
    }
    switch (Dsp_Code(node)) {
    case DSP_ADD:
    case DSP_SUB: return add_sub(node, context);
    case DSP_COMP: return dspLowerComp(node, context | CONTEXT_COMP_VALUE);
    case DSP_CONV: return conv(node, context);
    case DSP_DIV: return div(node, context);
    case DSP_MINUS: return negate(node, fixed_operand(IL_Op(node, 1)), context & CONTEXT_DSP_REGISTER);
    case DSP_MUL: return mul(node, context);
    default: LOGICAL_ERROR(1, "DSPコード不正");
    }
}

/* A fixed-point value converted to a floating type calls its routine. */
Result dspConvertToFloat(ILNode* n, ILNode* operand, int32_t T, EvalContext context)
{
    const int32_t S = attr_of(operand);
    if (!is_fixed(S))
        accumulator_values();
    if (T != ATTR_FLOAT_4 && T != ATTR_FLOAT_8)
        LOGICAL_ERROR(1, "DSP変換の型がおかしい");
    const bool single = T == ATTR_FLOAT_4;
    const char* routine = S == ATTR_SIGNED_FIXED_2 ? (single ? "_pconv16s" : "_pconv16w")
                                                   : (single ? "_pconv32s" : "_pconv32w");
    return lilGenStackRuntimeCall(lilFindRuntimeRoutine(routine), n, operand, nullptr, nullptr, nullptr, context, T);
}
