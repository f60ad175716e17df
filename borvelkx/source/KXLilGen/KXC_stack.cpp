/*
 * The dynamic outgoing stack: instead of a fixed argument area in the frame,
 * a call moves the stack pointer down for each stack argument it pushes (and
 * for the memory that receives a result returned in memory) and back up once
 * the call is done.  The generator keeps a running account of how far the
 * pointer stands below its value at the function's entry, so that frame
 * accesses made meanwhile can be marked as shifted and the function's largest
 * extent is known to the frame layout.
 *
 * Stack layout at a call, from the stack pointer upward: the address of the
 * result area (when the call passes one), the stack arguments (first argument
 * lowest), then the reserved result area.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/type_sizes.h"
#include "KXLilGen/KXC_dsp.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

static int32_t running_offset;

void lilStackReset(void) { running_offset = 0; }

int32_t lilStackTrackOffset(int32_t delta)
{
    running_offset += delta;
    if (current_function && (uint32_t)-running_offset > (uint32_t)current_function->MaxSP)
        current_function->MaxSP = -running_offset;
    return running_offset;
}

static int32_t word_attr(void) { return (opt_lilgen_64bit || opt_lilgen_64bit_inst) ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4; }

static ILNode* sp_constant(int32_t delta)
{
    if (lilIsImm8(delta, false))
        return lilMakeImmediate((uint32_t)delta, (uint32_t)(delta >> 31));
    return lilMakeLilConst((uint32_t)delta, (uint32_t)(delta >> 31), word_attr());
}

ILNode* lilStackAdjustSP(int32_t delta, EvalContext context)
{
    if (delta == 0 && (context & CONTEXT_NO_RESULT))
        return nullptr;
    ILNode* sp = lilGetConventionTemp(CONV_SP);
    ILNode* sum = nullptr;
    lilMakeNode(IL_INT_ADD, sp, sp_constant(delta), lilGetNodeAttr(sp), &sum, CONTEXT_NOT_REQUIRES_LEAF);
    IL_SetWord32(sum, LIL_WORD_INT_ADD_STACK_SIZE, delta);
    ILNode* assign = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, lilGetConventionTemp(CONV_SP), sum, ATTR_VOID, &assign, CONTEXT_NOT_REQUIRES_LEAF);
    lilStackTrackOffset(delta);
    if (context & CONTEXT_NOT_REQUIRES_LEAF)
        return assign;
    lilAppendStmt(assign);
    if (context & CONTEXT_NO_RESULT)
        return nullptr;
    return lilGetConventionTemp(CONV_SP);
}

bool lilStackTypeInMemory(int32_t attr)
{
    switch (attr) {
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8:
    case ATTR_STRUCTURE:
    case ATTR_SIGNED_FIXED_2:
    case ATTR_SIGNED_FIXED_4:
    case ATTR_SIGNED_ACCUM_4:
    case ATTR_SIGNED_ACCUM_8: return true;
    case ATTR_FLOAT_8:
        return !MD_CpuHasDoubleFpu();
    default: return false;
    }
}

static int32_t round4(int32_t n) { return (n + 3) & ~3; }

/* The target of the assignment that receives a call's value, or none. */
static ILNode* assigned_target(ILNode* call)
{
    if (!call)
        return nullptr;
    ILNode* parent = IL_ParentThroughLinks(call);
    if (!parent || IL_Kind(parent) != IL_ASSIGN)
        return nullptr;
    return IL_Op(parent, 1);
}

/* Whether the target can take the whole result: MIL leaves the narrowing of
 * a long long to an int implicit, and such a target has room for its low
 * word only (the callee would store the high word beside it). */
static bool holds_result(ILNode* target, int32_t attr)
{
    if (attr == ATTR_STRUCTURE)
        return true;
    const int32_t t = lilGetExprAttrCode(target);
    return lilGetTypeCategory(t) == lilGetTypeCategory(attr) && lilGetTypeSize(t) == lilGetTypeSize(attr);
}

ILNode* lilStackReserveCallResult(ILNode* call, int32_t attr, EvalContext context)
{
    ILNode* target = assigned_target(call);
    if (attr != ATTR_SIGNED_FIXED_2 && target && holds_result(target, attr)) {
        const int32_t k = IL_Kind(target);
        /* the routine stores the words of its result whole: a packed member
         * may lie at any byte, so it receives the result from a stack area */
        /* a variable that may live in a register takes the result from the
         * stack area too: written in its frame slot, the register allocator
         * would not see it defined */
        if ((k == IL_ID || k == IL_OPT_ID || k == IL_BYTE_INDEX || k == IL_INDIRECT) && !lilRefersToVolatile(target) &&
            !lilIsPackedAccess(target) && !lilMayLiveInRegister(target))
            return target;
    }
    if (context & CONTEXT_TO_STACK_ARGS)
        return nullptr;
    int32_t size = 0;
    switch (attr) {
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8:
    case ATTR_FLOAT_8:
    case ATTR_SIGNED_ACCUM_8: size = 8; break;
    case ATTR_SIGNED_FIXED_2:
    case ATTR_SIGNED_FIXED_4:
    case ATTR_SIGNED_ACCUM_4: size = 4; break;
    case ATTR_STRUCTURE:
        if (target) {
            size = round4(IL_NodeByteSize(target));
            break;
        }
        [[fallthrough]];
    default: LOGICAL_ERROR(1, "リターン値型エラー");
    }
    lilStackAdjustSP(-size, CONTEXT_NO_RESULT);
    return nullptr;
}

int32_t lilStackArgResultSize(ILNode* expr)
{
    const int32_t attr = lilGetExprAttrCode(expr);
    const int32_t k = IL_Kind(expr);
    if (attr == ATTR_SIGNED_INT_8 || attr == ATTR_UNSIGNED_INT_8) {
        switch (k) {
        case IL_ABS: case IL_ADD: case IL_SUB: case IL_DIV: case IL_MUL: case IL_MINUS: case IL_BIT_AND:
        case IL_BIT_OR: case IL_BIT_XOR: case IL_BIT_NOT: case IL_CONV: case IL_LSHIFT: case IL_RSHIFT:
        case IL_BITFIELD: return 8;
        default: return 0;
        }
    }
    if (attr == ATTR_FLOAT_8 && !MD_CpuHasDoubleFpu()) {
        switch (k) {
        case IL_ADD: case IL_SUB: case IL_DIV: case IL_MUL: case IL_MINUS: case IL_CONV: return 8;
        default: return 0;
        }
    }
    /* the DSP operations that leave their value on the stack are lowered by
     * the DSP generator, which reports its own sizes */
    return 0;
}

int32_t lilStackReserveArgResult(ILNode* expr, int32_t attr)
{
    if (!opt_lilgen_kxc_dynamic_stack)
        return 0;
    int32_t size = 0;
    if (IL_Kind(expr) == IL_CALL) {
        if (lilGetTypeCategory(attr) == CAT_AGGREGATE) {
            const int32_t n = IL_NodeByteSize(expr);
            if (n == -1)
                LOGICAL_ERROR(1, "引数のサイズが定数でない");
            size = round4(n);
        } else {
            switch (attr) {
            case ATTR_FLOAT_8:
                size = MD_CpuHasDoubleFpu() ? 0 : 8;
                break;
            case ATTR_SIGNED_INT_8:
            case ATTR_UNSIGNED_INT_8:
            case ATTR_SIGNED_ACCUM_8: size = 8; break;
            case ATTR_SIGNED_FIXED_4:
            case ATTR_SIGNED_ACCUM_4: size = 4; break;
            default: size = 0; break;
            }
        }
    } else {
        size = lilStackArgResultSize(expr);
    }
    if (size)
        lilStackAdjustSP(-size, CONTEXT_NO_RESULT);
    return size;
}

/* What a call defines and uses of its stack slots and result area, recorded on
 * the call's reference chain once the call is built. */
static void note_object(StackRefs* refs, ILNode* ref, int32_t kind)
{
    if (!refs || !ref || !RP(ref) || !RP(ref)->Object || refs->count >= StackRefs::kMax)
        return;
    refs->object[refs->count] = RP(ref)->Object;
    refs->kind[refs->count] = kind;
    refs->count++;
}

void lilStackRecordRefs(ILNode* call_ref, const StackRefs& refs)
{
    for (int32_t i = 0; i < refs.count; i++)
        lilNewRefPointFor(call_ref, refs.object[i], refs.kind[i]);
}

ILNode* lilStackResultAddress(ILNode* dest, int32_t offset, StackRefs* refs)
{
    if (dest) {
        const MemOperand m = lilGenMemOperand(dest, CONTEXT_STORAGE);
        ILNode* address = lilMakeAddress(m, CONTEXT_DEFAULT);
        if (opt_back_is_optimize)
            note_object(refs, m.ref, REF_DEFINE);
        return address;
    }
    ILNode* copy = nullptr;
    ILNode* address =
        lilMakeNode(IL_INT_COPY, lilGetConventionTemp(CONV_SP), nullptr, ATTR_POINTER, &copy, CONTEXT_DEFAULT);
    if (offset != 0) {
        ILNode* sum = nullptr;
        address = lilMakeNode(IL_INT_ADD, address, sp_constant(offset), ATTR_POINTER, &sum,
                              CONTEXT_TARGET_1ST_OPERAND);
    }
    if (opt_back_is_optimize)
        note_object(refs, lilNewStackRefPoint(running_offset + offset, ATTR_SIGNED_INT_4), REF_DEFINE);
    return address;
}

void lilStackPushResultAddress(ILNode* dest, int32_t offset, StackRefs* refs)
{
    ILNode* address = lilStackResultAddress(dest, offset, refs);
    ILNode* slot = lilPushValue(address);
    if (opt_back_is_optimize)
        note_object(refs, slot, REF_USE);
}

Result lilStackPopCallResult(int32_t attr)
{
    Result r = {};
    Result word = {};
    switch (attr) {
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8:
    case ATTR_SIGNED_ACCUM_8:
    case ATTR_FLOAT_8:
        if (attr == ATTR_FLOAT_8 && MD_CpuHasDoubleFpu()) LOGICAL_ERROR(1, "64bit以外をTEMPでリターンしている");
        lilPopValue(&word, ATTR_SIGNED_INT_4);
        r.part[0] = word.part[0];
        lilPopValue(&word, ATTR_SIGNED_INT_4);
        r.part[1] = word.part[0];
        r.flags = attr == ATTR_SIGNED_ACCUM_8 ? RESULT_ACCUM_IN_2_REGS
                  : attr == ATTR_FLOAT_8      ? RESULT_FLOATING_IN_2_REGS
                                              : RESULT_LOW_WORD_ONLY;
        return r;
    case ATTR_SIGNED_FIXED_2:
    case ATTR_SIGNED_FIXED_4: lilPopValue(&r, attr); return r;
    case ATTR_SIGNED_ACCUM_4:
        lilPopValue(&r, ATTR_SIGNED_INT_4);
        r.flags = RESULT_ACCUM_4;
        return r;
    default: LOGICAL_ERROR(1, "64bit以外をTEMPでリターンしている");
    }
}

/* --- Push and pop through the stack pointer ---------------------------------------- */

/* A COMBINE of two assignments that one instruction performs, in the order
 * it performs them: the decrement of the stack pointer and the store (a push),
 * or the load and the increment (a pop). */
void lilAppendCombine(ILNode* first, ILNode* second, uint32_t type)
{
    ILNode* combine = IL_NewNode(IL_COMBINE);
    IL_SetHeader(combine, (IL_Header(combine) & ~(0x1Fu << 10)) | (type << 10));
    IL_ListAppend(combine, first);
    IL_ListAppend(combine, second);
    lilAppendStmt(combine);
}

static void emit_combined(ILNode* first, ILNode* second) { lilAppendCombine(first, second, 7); }

ILNode* lilPushValue(ILNode* v)
{
    int32_t attr = lilGetNodeAttr(v);
    if ((attr == ATTR_SIGNED_ACCUM_4 || attr == ATTR_SIGNED_ACCUM_8) && !opt_lilgen_dsp_reg_to_stack) {
        /* the accumulator goes on the stack as its integer words, laid out
         * as the register's own 8-byte store lays them: the word that
         * comes first in memory is pushed last */
        const Result words = dspAccumRegToInt(v, attr);
        if (attr == ATTR_SIGNED_ACCUM_8)
            lilPushValue(words.part[1]);
        return lilPushValue(words.part[0]);
    }
    if (attr == ATTR_SIGNED_FIXED_2) {
        /* a __fixed goes on the stack as a short does: its 16 bits (the
         * upper half of the register word) sign-extended */
        ILNode* ignored = nullptr;
        ILNode* word = lilMakeNode(IL_SPECIAL_COPY, v, nullptr, ATTR_SIGNED_INT_4, &ignored, CONTEXT_DEFAULT);
        v = lilGenShift(word, 16, true, ATTR_SIGNED_INT_4);
        attr = ATTR_SIGNED_INT_4;
    }
    if (opt_lilgen_kx_float_const_store && IL_Kind(v) == IL_LIL_CONST &&
        ((attr >= ATTR_SIGNED_INT_1 && attr <= ATTR_UNSIGNED_INT_2) || attr == ATTR_FLOAT_4)) {
        v = lilConstBitsAsInt(v);
        attr = ATTR_SIGNED_INT_4;
    }
    const int32_t size = (attr == ATTR_FLOAT_8 || attr == ATTR_SIGNED_ACCUM_8) ? 8 : 4;
    if (attr >= ATTR_SIGNED_INT_1 && attr <= ATTR_UNSIGNED_INT_2)
        attr = ATTR_SIGNED_INT_4;
    else if (attr == ATTR_SIGNED_FIXED_2)
        attr = ATTR_SIGNED_FIXED_4;
    ILNode* adjust = lilStackAdjustSP(-size, CONTEXT_NOT_REQUIRES_LEAF);
    ILNode* ref = lilNewStackRefPoint(running_offset, attr);
    ILNode* store = IL_NewNode(IL_STORE);
    ILNode* sp = lilGetConventionTemp(CONV_SP);
    /* a DSP register is stored through an address register of the DSP
     * transfers, not the stack pointer */
    const bool fixed = attr == ATTR_SIGNED_FIXED_4;
    if (fixed) {
        lilAppendStmt(adjust);
        ILNode* ignored = nullptr;
        sp = lilMakeNode(IL_INT_COPY, sp, nullptr, ATTR_POINTER, &ignored, CONTEXT_DEFAULT);
    }
    IL_SetOp(store, 1, sp);
    IL_SetParent(sp, store);
    ILNode* zero = lilMakeImmediate(0, 0);
    IL_SetOp(store, 2, zero);
    IL_SetParent(zero, store);
    lilSetNodeAttr(store, attr);
    Lil_SetField(store, LF_StoreByteSize, size);
    lilSetThirdOperand(store, ref);
    ILNode* assign = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, store, v, ATTR_VOID, &assign, CONTEXT_NOT_REQUIRES_LEAF);
    if (fixed) {
        lilAppendStmt(assign);
    } else if (attr == ATTR_SIGNED_ACCUM_4 || attr == ATTR_SIGNED_ACCUM_8) {
        lilAppendStmt(adjust);
        lilAppendStmt(assign);
    } else {
        emit_combined(adjust, assign);
    }
    return ref;
}

void lilPopValue(Result* out, int32_t attr)
{
    switch (attr) {
    case ATTR_SIGNED_INT_1: case ATTR_UNSIGNED_INT_1: case ATTR_SIGNED_INT_2: case ATTR_UNSIGNED_INT_2:
    case ATTR_SIGNED_INT_8: case ATTR_FLOAT_4: case ATTR_FLOAT_8: case ATTR_UNSIGNED_INT_8:
    case ATTR_SIGNED_ACCUM_4: case ATTR_SIGNED_ACCUM_8: LOGICAL_ERROR(1, "ロード型エラー");
    default: break;
    }
    const int32_t size = attr == ATTR_SIGNED_FIXED_2 ? 2 : 4;
    ILNode* base = lilGetConventionTemp(CONV_SP);
    if (attr == ATTR_SIGNED_FIXED_2 || attr == ATTR_SIGNED_FIXED_4) {
        ILNode* ignored = nullptr;
        base = lilMakeNode(IL_INT_COPY, base, nullptr, ATTR_POINTER, &ignored, CONTEXT_DEFAULT);
    }
    ILNode* ref = lilNewStackRefPoint(running_offset, attr);
    ILNode* load = nullptr;
    lilMakeNode(IL_LOAD, base, lilMakeImmediate(0, 0), attr, &load, CONTEXT_NOT_REQUIRES_LEAF);
    Lil_SetField(load, LF_LoadByteSize, size);
    Lil_SetField(load, LF_IsSignExtended, 1);
    lilSetThirdOperand(load, ref);
    ILNode* temp = lilNewTemp(TEMP_KIND_LOCAL, attr);
    ILNode* assign = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, temp, load, ATTR_VOID, &assign, CONTEXT_NOT_REQUIRES_LEAF);
    ILNode* adjust = lilStackAdjustSP(4, CONTEXT_NOT_REQUIRES_LEAF);
    if (attr == ATTR_SIGNED_FIXED_2 || attr == ATTR_SIGNED_FIXED_4) {
        lilAppendStmt(assign);
        lilAppendStmt(adjust);
    } else {
        emit_combined(assign, adjust);
    }
    *out = lilResultOf(lilCopyOperand(temp));
}
