/*
 * The builtins of the DSP unit: single DSP instructions on long __fixed
 * values (absolute value, most-significant-bit detection, arithmetic shift,
 * rounding), the bit-exact reinterpretation between long __fixed and int,
 * and the control registers of the unit: modulo addressing through MOD and
 * its enable bits in SR, and the condition-select field of DSR.
 *
 * A DSP operation is emitted as an assignment to the pair of its result
 * temporary and DSR, so that data flow sees it define the status register
 * too.  The instructions on accumulator values take the accumulator's
 * register form.
 */
#include "KXLilGen/KXC_dsp.h"
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/mil_fields.h"
#include "KXLilGen/KX_builtin.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

#include <utility>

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
    require_category(arg, id == BUILTIN_LONG_AS_LFIXED ? CAT_INT : CAT_FIXED);
    if (is_accumulator(lilGetExprAttrCode(arg)))
        LOGICAL_ERROR(1, "引数の型が異なる。");
    ILNode* v = dsp_operand(arg);
    const int32_t attr = result_attr ? result_attr : (id == BUILTIN_LONG_AS_LFIXED ? ATTR_SIGNED_FIXED_4 : ATTR_SIGNED_INT_4);
    return lilResultOf(make(IL_SPECIAL_COPY, v, nullptr, attr, context));
}

Result one_operand(ILNode* call, int32_t id, int32_t result_attr, EvalContext context)
{
    ILNode* arg = nullptr;
    dsp_args(call, 1, &arg);
    const int32_t want = (id == BUILTIN_PABS_LA || id == BUILTIN_PDMSB_LA) ? ATTR_SIGNED_ACCUM_8 : id == BUILTIN_RNDTOA ? -1 : ATTR_SIGNED_FIXED_4;
    const int32_t a = lilGetExprAttrCode(arg);
    if ((want == -1 && !is_accumulator(a) && lilGetTypeCategory(a) != CAT_FIXED) ||
        (want == ATTR_SIGNED_ACCUM_8 && !is_accumulator(a)) || (want == ATTR_SIGNED_FIXED_4 && lilGetTypeCategory(a) != CAT_FIXED))
        LOGICAL_ERROR(1, "引数の型が異なる。");
    const int32_t code = (id == BUILTIN_PABS_LF || id == BUILTIN_PABS_LA) ? PABS : (id == BUILTIN_PDMSB_LF || id == BUILTIN_PDMSB_LA) ? PDMSB : PRND;
    const int32_t attr = result_attr ? result_attr
                         : id == BUILTIN_PABS_LF  ? ATTR_SIGNED_FIXED_4
                         : id == BUILTIN_PABS_LA  ? ATTR_SIGNED_ACCUM_8
                         : id == BUILTIN_RNDTOA  ? ATTR_SIGNED_ACCUM_4
                                     : ATTR_SIGNED_FIXED_2;
    ILNode* r = dspEmitOp(code, dspLoadOperand(arg, 0, 0), nullptr, attr,
                          is_accumulator(attr) ? CONTEXT_DEFAULT : context & CONTEXT_NO_RESULT);
    return dspFinishResult(call, lilResultOf(r), context);
}

/* The value comes first and the count second, as the builtin is declared. */
Result shift(ILNode* call, int32_t id, int32_t result_attr, EvalContext context)
{
    ILNode* args[2] = {};
    dsp_args(call, 2, args);
    const int32_t want = id == BUILTIN_PSHA_LA ? ATTR_SIGNED_ACCUM_8 : ATTR_SIGNED_FIXED_4;
    if (lilGetExprAttrCode(args[0]) != want)
        LOGICAL_ERROR(1, "引数の型が異なる。");
    require_category(args[1], CAT_INT);
    ILNode* v = dspLoadOperand(args[0], 0, 0);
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
    /* a run-time count is the Y source beside the shifted X value */
    if (opt_lilgen_dsp_xy_memory && IL_Kind(count) != IL_IMMEDIATE) {
        for (auto [node, side] : {std::pair{v, (uint32_t)TYPECODE_IS_XMEMORY}, std::pair{count, (uint32_t)TYPECODE_IS_YMEMORY}}) {
            const TypePair t = IL_GetNodeType(node);
            if (!(t.TypeCode & side))
                IL_SetNodeType(node, t.Attribute, t.TypeCode | side);
        }
    }
    const int32_t attr = result_attr ? result_attr : want;
    ILNode* r = dspEmitOp(PSHA, v, count, attr, is_accumulator(attr) ? CONTEXT_DEFAULT : context & CONTEXT_NO_RESULT);
    return dspFinishResult(call, lilResultOf(r), context);
}

} // namespace

Result dspLowerBuiltin(ILNode* call, int32_t result_attr, EvalContext context, int32_t id, const char* name)
{
    (void)name;
    switch (id) {
    case BUILTIN_PABS_LF: case BUILTIN_PABS_LA: case BUILTIN_PDMSB_LF: case BUILTIN_PDMSB_LA: case BUILTIN_RNDTOF: case BUILTIN_RNDTOA: return one_operand(call, id, result_attr, context);
    case BUILTIN_PSHA_LF: case BUILTIN_PSHA_LA: return shift(call, id, result_attr, context);
    case BUILTIN_LONG_AS_LFIXED: case BUILTIN_LFIXED_AS_LONG: return reinterpret(call, id, result_attr, context);
    case BUILTIN_SET_CIRC_X: case BUILTIN_SET_CIRC_Y: set_circ(call, id == BUILTIN_SET_CIRC_Y); break;
    case BUILTIN_CLR_CIRC: clr_circ(call); break;
    case BUILTIN_SET_CS: set_cs(call); break;
    default: LOGICAL_ERROR(1, "ライブラリコード不正。");
    }
    return Result{};
}

