/*
 * Runtime routines whose operands or result do not fit the runtime argument
 * registers: 64-bit integers, doubles on the models without double-precision
 * registers, the fixed-point values.  Every such routine finds its operands on
 * the stack, the first operand at the lower address, and, when it returns its
 * value in memory, the address of the result area in the word at the stack
 * pointer, below the operands:
 *
 *     @R15      result address (a routine with a result in memory)
 *     @(4,R15)  first operand, @(12,R15) second operand
 *
 * (without a result in memory the operands start at @R15).  With the dynamic
 * stack the result area is reserved first, then the second operand is
 * pushed, then the first, then the result address, and the stack pointer is
 * raised by all of it after the call; the value is then popped from the
 * area.  With the fixed model the same layout is written into the fixed
 * outgoing area at the bottom of the frame (the parameter expansion sized it
 * for the routine calls of the function), and a result that is not assigned
 * straight to a variable lands in the area after the operands.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"

namespace {

bool is_two_word(const Result& r)
{
    return r.part[1] && (r.flags & (RESULT_FLOATING_IN_2_REGS | RESULT_LOW_WORD_ONLY | RESULT_ACCUM_IN_2_REGS));
}

/* A double held in one node on a model without double-precision registers
 * travels through memory as well: the routines read it from the stack. */
bool is_memory_double(ILNode* v)
{
    return v && IL_KindTable[IL_Kind(v)].typed && lilGetNodeAttr(v) == ATTR_FLOAT_8 && !MD_CpuHasDoubleFpu();
}

/* A constant word must be loaded before it can be stored. */
ILNode* storable(ILNode* v)
{
    if (IL_Kind(v) == IL_LIL_CONST || IL_Kind(v) == IL_IMMEDIATE) {
        ILNode* ignored = nullptr;
        const int32_t attr = IL_Kind(v) == IL_LIL_CONST ? lilGetNodeAttr(v) : ATTR_SIGNED_INT_4;
        return lilMakeNode(IL_LOAD_CONSTANT, v, nullptr, attr, &ignored, CONTEXT_DEFAULT);
    }
    return v;
}

/* An operand that names its place in memory: a variable, or an object
 * reached through a pointer (the double a va_arg reads, say). */
bool is_memory_leaf(const ILNode* n)
{
    switch (IL_Kind(n)) {
    case IL_ID:
    case IL_OPT_ID:
    case IL_INDIRECT: return true;
    default: return false;
    }
}

/* Such an operand, or an element of an array. */
bool is_indexed_name(const ILNode* n)
{
    return is_memory_leaf(n) || IL_Kind(n) == IL_BYTE_INDEX || IL_Kind(n) == IL_SCALE_INDEX;
}

/* An operand given as a MIL tree; a two-word constant is split into its
 * words, and a double in memory on a model without double-precision
 * registers is read as its two words, which is how the routines take it.
 * Where the model has double-precision registers a routine takes a double
 * in DR0 (the conversions to 64-bit integers), a constant one too. */
Result lower_operand(ILNode* n, EvalContext context)
{
    const int32_t attr = lilGetExprAttrCode(n);
    if (IL_Kind(n) == IL_CONST &&
        (lilGetTypeCategory(attr) == CAT_INT64 || (attr == ATTR_FLOAT_8 && !MD_CpuHasDoubleFpu()))) {
        Result r = {};
        lilSplitWideConst(&r, n);
        return r;
    }
    if (attr == ATTR_FLOAT_8 && !MD_CpuHasDoubleFpu() && is_memory_leaf(n) && !lilRefersToVolatile(n)
        && !lilMayLiveInRegister(n)) {
        const MemOperand m = lilGenMemOperand(n, CONTEXT_STORAGE);
        int32_t disp = 0;
        if ((m.flags & MEMOP_IN_MEMORY) && (!m.offset || lilGetImmediateValue(m.offset, &disp))) {
            Result r = lilGenLoad(m, ATTR_SIGNED_INT_8, CONTEXT_DEFAULT);
            r.flags = RESULT_FLOATING_IN_2_REGS;
            return r;
        }
    }
    /* With the fixed area the operand is stored there at an offset, which
     * only a word pair can be: a double an element of an array or reached
     * through a pointer, volatile or not, is read as its two words, through
     * its address when an index names it (each word is read once, as the
     * double's own load would read it). */
    if (!opt_lilgen_kxc_dynamic_stack && attr == ATTR_FLOAT_8 && !MD_CpuHasDoubleFpu() && is_indexed_name(n) &&
        !lilMayLiveInRegister(n)) {
        MemOperand m = lilGenMemOperand(n, CONTEXT_STORAGE);
        int32_t disp = 0;
        if ((m.flags & MEMOP_IN_MEMORY) && !(m.flags & MEMOP_PACKED)) {
            if (m.offset && !lilGetImmediateValue(m.offset, &disp)) {
                m.base = lilMakeAddress(m, CONTEXT_DEFAULT);
                m.offset = lilMakeImmediate(0, 0);
            }
            Result r = lilGenLoad(m, ATTR_SIGNED_INT_8, CONTEXT_DEFAULT);
            r.flags = RESULT_FLOATING_IN_2_REGS;
            return r;
        }
    }
    return lilGenExpr(n, context);
}

void chain_slot(ILNode* chain, ILNode* slot_ref, int32_t kind)
{
    if (chain && slot_ref && RP(slot_ref))
        lilNewRefPointFor(chain, RP(slot_ref)->Object, kind);
}

/* --- The dynamic stack ----------------------------------------------------------- */

struct StackOperand {
    ILNode* value; /* the register argument, or none */
    int32_t bytes; /* what the operand left on the stack */
};

/* Pushes a lowered value when it travels on the stack; otherwise it is the
 * register argument. */
StackOperand push_lowered(const Result& r, int32_t type, ILNode* chain)
{
    StackOperand o = {nullptr, 0};
    if (!r.part[0])
        return o;
    if (is_two_word(r)) {
        chain_slot(chain, lilPushValue(storable(r.part[1])), REF_USE);
        chain_slot(chain, lilPushValue(storable(r.part[0])), REF_USE);
        o.bytes = 8;
    } else if (type == ATTR_SIGNED_ACCUM_8 || is_memory_double(r.part[0])) {
        chain_slot(chain, lilPushValue(r.part[0]), REF_USE);
        o.bytes = 8;
    } else if ((r.flags & RESULT_ACCUM_4) || type == ATTR_SIGNED_FIXED_2 || type == ATTR_SIGNED_FIXED_4 ||
               type == ATTR_SIGNED_ACCUM_4) {
        chain_slot(chain, lilPushValue(storable(r.part[0])), REF_USE);
        o.bytes = 4;
    } else {
        o.value = r.part[0];
    }
    if (o.bytes && opt_lilgen_kxc_64bit_runtime_p) {
        /* passed by the address of its words on the stack */
        ILNode* ignored = nullptr;
        o.value = lilMakeNode(IL_INT_COPY, lilGetConventionTemp(CONV_SP), nullptr, ATTR_POINTER, &ignored,
                              CONTEXT_DEFAULT);
    }
    return o;
}

int32_t type_of_result(const Result& r)
{
    if (r.flags & RESULT_FLOATING_IN_2_REGS)
        return ATTR_FLOAT_8;
    if (r.flags & RESULT_LOW_WORD_ONLY)
        return ATTR_SIGNED_INT_8;
    if (r.flags & RESULT_ACCUM_IN_2_REGS)
        return ATTR_SIGNED_ACCUM_8;
    return r.part[0] && IL_KindTable[IL_Kind(r.part[0])].typed ? lilGetNodeAttr(r.part[0]) : ATTR_SIGNED_INT_4;
}

StackOperand stack_operand(ILNode* x, const Result* given, ILNode* chain)
{
    if (!x)
        return given ? push_lowered(*given, type_of_result(*given), chain) : StackOperand{nullptr, 0};
    if (ILNode* address = lilStackArgByAddress(x))
        return StackOperand{address, 0};
    const int32_t tx = lilGetExprAttrCode(x);
    const int32_t s = lilStackReserveArgResult(x, tx);
    const Result r = lower_operand(x, s > 0 ? CONTEXT_TO_STACK_ARGS : CONTEXT_DEFAULT);
    if (!r.part[0] && s > 0) {
        /* the value stands in the reserved slot */
        chain_slot(chain, lilNewStackRefPoint(lilStackTrackOffset(0), tx), REF_USE);
        StackOperand o = {nullptr, s};
        if (opt_lilgen_kxc_64bit_runtime_p) {
            ILNode* ignored = nullptr;
            o.value = lilMakeNode(IL_INT_COPY, lilGetConventionTemp(CONV_SP), nullptr, ATTR_POINTER, &ignored,
                                  CONTEXT_DEFAULT);
        }
        return o;
    }
    if (s > 0)
        lilStackAdjustSP(s, CONTEXT_NO_RESULT);
    return push_lowered(r, tx, chain);
}

/* --- The fixed model ------------------------------------------------------------- */

/* The variable that receives the value of node straight from the routine. */
ILNode* direct_target(ILNode* node, int32_t result_attr)
{
    if (!node)
        return nullptr;
    ILNode* parent = IL_ParentThroughLinks(node);
    if (!parent || IL_Kind(parent) != IL_ASSIGN)
        return nullptr;
    ILNode* target = IL_Op(parent, 1);
    if (IL_Kind(target) != IL_ID && IL_Kind(target) != IL_OPT_ID)
        return nullptr;
    /* the routine stores its result a word at a time: a packed member may
     * lie at any byte, so it takes the value from the area */
    if (lilGetExprAttrCode(target) != result_attr || lilRefersToVolatile(target) || lilMayLiveInRegister(target) ||
        lilIsPackedAccess(target))
        return nullptr;
    return target;
}

ILNode* sp_plus(int32_t offset)
{
    ILNode* ignored = nullptr;
    ILNode* address = lilMakeNode(IL_INT_COPY, lilGetConventionTemp(CONV_SP), nullptr, ATTR_POINTER, &ignored,
                                  CONTEXT_DEFAULT);
    if (offset != 0)
        address = lilMakeNode(IL_INT_ADD, address, lilMakeImmediate((uint32_t)offset, 0), ATTR_POINTER, &ignored,
                              CONTEXT_TARGET_1ST_OPERAND);
    return address;
}

/* Stores an operand into the area when it travels in memory and returns the
 * register argument otherwise. */
ILNode* place_operand(const Result& r, int32_t* offset, ILNode* chain)
{
    if (!r.part[0])
        return nullptr;
    if (is_two_word(r)) {
        for (int32_t i = 0; i < 2; i++)
            chain_slot(chain, lilStoreToStack(storable(r.part[i]), *offset + 4 * i), REF_USE);
        *offset += 8;
        return nullptr;
    }
    if (is_memory_double(r.part[0])) {
        chain_slot(chain, lilStoreToStack(r.part[0], *offset), REF_USE);
        *offset += 8;
        return nullptr;
    }
    return r.part[0];
}

bool fixed_result_in_memory(int32_t attr)
{
    return attr == ATTR_SIGNED_INT_8 || attr == ATTR_UNSIGNED_INT_8 || (attr == ATTR_FLOAT_8 && !MD_CpuHasDoubleFpu());
}

/* The bytes of the outgoing area the call reads, kept with its argument
 * list as a call's stacked arguments are: a call whose operands lie in the
 * frame cannot become the jump of a tail call, which frees the frame first. */
void mark_area_use(int32_t bytes)
{
    ILNode* call = lilLastRuntimeCall();
    if (bytes > 0 && call && IL_Op(call, 1))
        IL_SetWord32(IL_Op(call, 1), LIL_WORD_ARG_LIST_PUSHED, bytes);
}

/* The fixed-model call on lowered operands; pair_result asks for a two-word
 * value instead of one double. */
Result fixed_area_call(int32_t id, ILNode* node, ILNode* ref, const Result& x, const Result& y, const Result* third,
                       int32_t result_attr, bool pair_result, int32_t placed_to = -1)
{
    ILNode* chain = ref ? ref : (opt_back_is_optimize ? lilNewRefPoint() : nullptr);
    const bool in_memory = fixed_result_in_memory(result_attr);
    /* placed_to: the first operand already stands in the area up to there */
    int32_t offset = placed_to >= 0 ? placed_to : in_memory ? 4 : 0;
    ILNode* a = place_operand(x, &offset, chain);
    ILNode* b = place_operand(y, &offset, chain);
    ILNode* c = third ? place_operand(*third, &offset, chain) : nullptr;
    if (!in_memory) {
        const Result r = lilGenRuntimeCall(id, chain, CONTEXT_DEFAULT, a, b, c, nullptr);
        mark_area_use(offset);
        return r;
    }

    ILNode* target = direct_target(node, result_attr);
    ILNode* address;
    if (target) {
        const MemOperand m = lilGenMemOperand(target, CONTEXT_STORAGE);
        address = lilMakeAddress(m, CONTEXT_DEFAULT);
        if (chain && m.ref && RP(m.ref))
            lilNewRefPointFor(chain, RP(m.ref)->Object, REF_DEFINE);
    } else {
        address = sp_plus(offset);
        /* every word of the result is the routine's: a word left out would
         * look as if it still held what was read from there before the
         * call, and a copy of that into the area would be dropped */
        for (int32_t i = 0; i < lilGetTypeSize(result_attr); i += 4)
            chain_slot(chain, lilNewStackRefPoint(offset + i, ATTR_SIGNED_INT_4), REF_DEFINE);
    }
    chain_slot(chain, lilStoreToStack(address, 0), REF_USE);
    lilGenRuntimeCall(id, chain, CONTEXT_NO_RESULT, a, b, c, nullptr);
    mark_area_use(offset);
    Result r = {};
    if (target) {
        r.flags = RESULT_STORED;
        return r;
    }
    if (!pair_result) {
        MemOperand m;
        lilMakeStackOperand(&m, offset, result_attr);
        return lilGenLoad(m, result_attr, CONTEXT_GLOBAL_TEMP);
    }
    for (int32_t i = 0; i < 2; i++) {
        MemOperand m;
        lilMakeStackOperand(&m, offset + 4 * i, ATTR_SIGNED_INT_4);
        r.part[i] = lilGenLoad(m, ATTR_SIGNED_INT_4, CONTEXT_GLOBAL_TEMP).part[0];
    }
    r.flags = result_attr == ATTR_FLOAT_8 ? (uint32_t)RESULT_FLOATING_IN_2_REGS : (uint32_t)RESULT_LOW_WORD_ONLY;
    return r;
}

/* A result in a register, once the stack pointer is back where it was: a
 * copy of it made there, so that a spill of the value is made and read at
 * the same depth of the stack. */
Result after_restore(const Result& r)
{
    ILNode* v = r.part[0];
    if (!v || r.part[1] || IL_Kind(v) != IL_LIL_TEMP || lilGetTypeCategory(lilGetNodeAttr(v)) != CAT_INT)
        return r;
    ILNode* ignored = nullptr;
    return lilResultOf(lilMakeNode(IL_INT_COPY, v, nullptr, lilGetNodeAttr(v), &ignored, CONTEXT_DEFAULT));
}

int32_t result_type_of(int32_t id, int32_t result_attr)
{
    if (result_attr)
        return result_attr;
    return lilGetRuntimeResultType(id);
}

} // namespace

Result lilGenRuntimeOperand(ILNode* node) { return lower_operand(node, CONTEXT_DEFAULT); }

ILNode* lilStackArgByAddress(ILNode* x)
{
    if (!opt_lilgen_kxc_64bit_runtime_p || !x)
        return nullptr;
    const int32_t k = IL_Kind(x);
    if ((k != IL_ID && k != IL_OPT_ID && k != IL_MEMBER && k != IL_BYTE_INDEX) || lilMayLiveInRegister(x))
        return nullptr;
    const int32_t attr = lilGetExprAttrCode(x);
    const int32_t c = lilGetTypeCategory(attr);
    if (c != CAT_INT64 && c != CAT_DOUBLE_PAIR && c != CAT_FIXED && attr != ATTR_SIGNED_ACCUM_4)
        return nullptr;
    return lilMakeAddress(lilGenMemOperand(x, CONTEXT_STORAGE), CONTEXT_DEFAULT);
}

Result lilFinishStackRuntimeCall(int32_t total, bool in_memory, ILNode* dest, int32_t result_attr,
                                 EvalContext context)
{
    lilStackAdjustSP(total, CONTEXT_NO_RESULT);
    Result r = {};
    if (!in_memory)
        return r;
    if (dest) {
        r.flags = RESULT_STORED;
        return r;
    }
    if (context & CONTEXT_TO_STACK_ARGS)
        return r;
    return lilStackPopCallResult(result_attr);
}

/* The place of a result returned through memory: its address pushed after
 * the operands, or (with the routines that take it in a register) passed as
 * the third argument, which is returned. */
static ILNode* result_place(ILNode* dest, int32_t* total, StackRefs* refs)
{
    if (!opt_lilgen_kxc_64bit_runtime_p) {
        lilStackPushResultAddress(dest, *total, refs);
        *total += 4;
        return nullptr;
    }
    return lilStackResultAddress(dest, *total, refs);
}

Result lilGenStackRuntimeCall(int32_t id, ILNode* node, ILNode* a, const Result* A, ILNode* b, const Result* B,
                              EvalContext context, int32_t result_attr)
{
    const int32_t t = result_type_of(id, result_attr);
    if (!opt_lilgen_kxc_dynamic_stack) {
        /* the fixed model: the operands are lowered first, in order; the
         * first is written into the area at once when lowering the second
         * calls no routine that would use the area itself */
        const Result x = a ? lower_operand(a, CONTEXT_DEFAULT) : A ? *A : Result{};
        if (!opt_back_is_optimize && b && (IL_Kind(b) == IL_CONST || is_memory_leaf(b))) {
            int32_t offset = fixed_result_in_memory(t) ? 4 : 0;
            Result placed = {};
            placed.part[0] = place_operand(x, &offset, nullptr);
            const Result y = lower_operand(b, CONTEXT_DEFAULT);
            return fixed_area_call(id, node, nullptr, placed, y, nullptr, t, true, offset);
        }
        const Result y = b ? lower_operand(b, CONTEXT_DEFAULT) : B ? *B : Result{};
        return fixed_area_call(id, node, nullptr, x, y, nullptr, t, true);
    }
    ILNode* chain = opt_back_is_optimize ? lilNewRefPoint() : nullptr;
    const bool in_memory = lilStackTypeInMemory(t);
    ILNode* dest = in_memory ? lilStackReserveCallResult(node, t, context) : nullptr;
    /* the second operand is pushed first, so that the first lies lower */
    const StackOperand sb = stack_operand(b, B, chain);
    const StackOperand sa = stack_operand(a, A, chain);
    int32_t total = sa.bytes + sb.bytes;
    if (!in_memory) {
        const Result r = lilGenRuntimeCall(id, chain, CONTEXT_DEFAULT, sa.value, sb.value, nullptr, nullptr);
        lilFinishStackRuntimeCall(total, false, nullptr, t, context);
        return total ? after_restore(r) : r;
    }
    StackRefs refs = {};
    ILNode* third = result_place(dest, &total, &refs);
    ILNode* second = sb.value;
    if (third && !second) {
        second = third;
        third = nullptr;
    }
    lilGenRuntimeCall(id, chain, CONTEXT_NO_RESULT, sa.value, second, third, nullptr);
    if (chain)
        lilStackRecordRefs(chain, refs);
    return lilFinishStackRuntimeCall(total, true, dest, t, context);
}

Result lilGenInt64ShiftRuntimeCall(int32_t id, ILNode* node, EvalContext context)
{
    if (!opt_lilgen_kxc_dynamic_stack)
        LOGICAL_ERROR(1, "内部オプション指定ミス(dynamic_stack)");
    const int32_t t = result_type_of(id, lilGetExprAttrCode(node));
    ILNode* chain = opt_back_is_optimize ? lilNewRefPoint() : nullptr;
    ILNode* dest = lilStackReserveCallResult(node, t, context);
    /* the value and the result address go onto the stack before the count is
     * computed: a count computed first would live in a register across the
     * pushes, and a spill of it would be read at another depth */
    const StackOperand sa = stack_operand(IL_Op(node, 1), nullptr, chain);
    int32_t total = sa.bytes;
    StackRefs refs = {};
    ILNode* third = result_place(dest, &total, &refs);
    ILNode* count = lower_operand(IL_Op(node, 2), CONTEXT_DEFAULT).part[0];
    lilGenRuntimeCall(id, chain, CONTEXT_NO_RESULT, sa.value, count, third, nullptr);
    if (chain)
        lilStackRecordRefs(chain, refs);
    return lilFinishStackRuntimeCall(total, true, dest, t, context);
}

Result lilGenStackRuntimeCallLowered(int32_t id, ILNode* node, ILNode* chain, ILNode* a, ILNode* b, ILNode* w0,
                                     ILNode* w1, uint32_t flags, int32_t result_attr, EvalContext context)
{
    const int32_t t = result_type_of(id, result_attr);
    if (!opt_lilgen_kxc_dynamic_stack) {
        Result third = {};
        third.part[0] = w0;
        third.part[1] = w1;
        third.flags = flags;
        return fixed_area_call(id, node, chain, lilResultOf(a), lilResultOf(b), w0 ? &third : nullptr, t, true);
    }
    const bool in_memory = lilStackTypeInMemory(t);
    ILNode* dest = in_memory ? lilStackReserveCallResult(node, t, context) : nullptr;
    int32_t total = 0;
    ILNode* c = w0;
    if (flags & RESULT_LOW_WORD_ONLY) {
        chain_slot(chain, lilPushValue(storable(w1)), REF_USE);
        chain_slot(chain, lilPushValue(storable(w0)), REF_USE);
        total = 8;
        c = nullptr;
        if (opt_lilgen_kxc_64bit_runtime_p) {
            ILNode* ignored = nullptr;
            c = lilMakeNode(IL_INT_COPY, lilGetConventionTemp(CONV_SP), nullptr, ATTR_POINTER, &ignored,
                            CONTEXT_DEFAULT);
        }
    }
    if (!in_memory) {
        const Result r = lilGenRuntimeCall(id, chain, CONTEXT_DEFAULT, a, b, c, nullptr);
        lilFinishStackRuntimeCall(total, false, nullptr, t, context);
        return total ? after_restore(r) : r;
    }
    StackRefs refs = {};
    if (!opt_lilgen_kxc_64bit_runtime_p) {
        lilStackPushResultAddress(dest, total, &refs);
        total += 4;
    } else {
        c = lilStackResultAddress(dest, total, &refs);
    }
    lilGenRuntimeCall(id, chain, CONTEXT_NO_RESULT, a, b, c, nullptr);
    if (chain)
        lilStackRecordRefs(chain, refs);
    return lilFinishStackRuntimeCall(total, true, dest, t, context);
}

/* --- The builders with memory operands ---------------------------------------------- */

Result lilGenRuntimeCallMem2(int32_t id, ILNode* node, ILNode* x, ILNode* y, int32_t result_attr)
{
    if (opt_lilgen_kxc_dynamic_stack) {
        /* the same layout, pushed around the call */
        const Result A = lilResultOf(x), B = lilResultOf(y);
        return lilGenStackRuntimeCall(id, node, nullptr, x ? &A : nullptr, nullptr, y ? &B : nullptr, CONTEXT_DEFAULT,
                                      result_attr);
    }
    return fixed_area_call(id, node, nullptr, lilResultOf(x), lilResultOf(y), nullptr, result_attr, false);
}

Result lilGenRuntimeCallPair2(int32_t id, ILNode* node, const Result& x, const Result& y, int32_t result_attr)
{
    if (opt_lilgen_kxc_dynamic_stack)
        LOGICAL_ERROR(1, "内部オプション指定ミス(dynamic_stack)");
    return fixed_area_call(id, node, nullptr, x, y, nullptr, result_attr, true);
}

Result lilGenRuntimeCallPair3(int32_t id, ILNode* node, ILNode* ref, const Result& x, const Result& y,
                              const Result& z, int32_t result_attr)
{
    if (opt_lilgen_kxc_dynamic_stack)
        LOGICAL_ERROR(1, "内部オプション指定ミス(dynamic_stack)");
    return fixed_area_call(id, node, ref, x, y, z.part[0] ? &z : nullptr, result_attr, true);
}

Result lilGenInt64RuntimeOp(int32_t id, ILNode* node, EvalContext context)
{
    const int32_t attr = lilGetExprAttrCode(node);
    if (opt_lilgen_kxc_dynamic_stack)
        return lilGenStackRuntimeCall(id, node, IL_Op(node, 1), nullptr, IL_Op(node, 2), nullptr, context, attr);
    const Result x = lower_operand(IL_Op(node, 1), CONTEXT_DEFAULT);
    const Result y = lower_operand(IL_Op(node, 2), CONTEXT_DEFAULT);
    return lilGenPairRuntimeCall(id, node, x, y, attr);
}

Result lilGenPairRuntimeCall(int32_t id, ILNode* node, const Result& x, const Result& y, int32_t result_attr)
{
    return lilGenRuntimeCallPair3(id, node, nullptr, x, y, Result{}, result_attr);
}
