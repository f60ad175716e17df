/*
 * Copies of a block of memory of known length: one load and one store when
 * the block fits one access, an inline run of byte, halfword or word moves for
 * short blocks, and otherwise a call of the runtime block-move routine that
 * suits the length and alignment (_quick_mvn for long word-aligned blocks,
 * _quick_evn_mvn and _quick_odd_mvn for short ones, _slow_mvn for the rest).
 */
#include "BackMain/logical_error.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"

int32_t lilUnsignedAttrOfSize(int32_t size)
{
    switch (size) {
    case 1: return ATTR_UNSIGNED_INT_1;
    case 2: return ATTR_UNSIGNED_INT_2;
    case 4: return ATTR_UNSIGNED_INT_4;
    case 8: return ATTR_UNSIGNED_INT_8;
    case 16: return ATTR_SIGNED_INT_16;
    default: LOGICAL_ERROR(1, "型サイズがおかしい");
    }
}

ILNode* lilMakeAddress(const MemOperand& given, EvalContext context)
{
    ILNode* ignored = nullptr;
    MemOperand m = given;
    lilDropGbrBase1(&m);
    ILNode* base = m.base;
    ILNode* d = m.offset;
    int32_t value = 0;
    const bool zero = !d || (lilGetImmediateValue(d, &value) && value == 0) ||
                      (lilIsPlainIntConst(d) && lilGetIntConstValue(d, &value) && value == 0);
    const bool reusable = IL_Kind(base) == IL_LIL_TEMP && lilIsLastUse(base) && lilGetNodeRegister(base) == 0;
    if (zero) {
        if (reusable)
            return base;
        if (IL_Kind(base) == IL_LIL_CONST)
            return lilMakeNode(IL_LOAD_CONSTANT, base, nullptr, ATTR_POINTER, &ignored,
                               context & CONTEXT_NOT_REQUIRES_LEAF);
        return lilMakeNode(IL_INT_COPY, base, nullptr, ATTR_POINTER, &ignored, CONTEXT_DEFAULT);
    }
    int32_t b = 0;
    ILNode* folded = nullptr;
    if (opt_lilgen_kxc_const_base_add && IL_Kind(base) == IL_LIL_CONST && lilIsPlainIntConst(base) &&
        lilGetNodeAttr(base) != ATTR_POINTER && lilGetIntConstValue(base, &b) &&
        (lilIsPlainIntConst(d) || (IL_Kind(d) == IL_IMMEDIATE && !Lil_GetField(d, LF_NeedRevise) &&
                                   !IL_Word(d, LIL_WORD_IMM_MARKS))) &&
        (lilGetImmediateValue(d, &value) || lilGetIntConstValue(d, &value)) && lilConstBaseFolds(b, value, 0, &folded)) {
        if (context & CONTEXT_FRESH_TEMP)
            return lilMakeNode(IL_LOAD_CONSTANT, folded, nullptr, lilGetNodeAttr(base), &ignored, CONTEXT_DEFAULT);
        return folded;
    }
    /* a frame displacement that the frame layout or the moving stack pointer
     * still corrects keeps its marks: as a plain constant it would address
     * the frame as it stands before the prologue's saves (a stack parameter
     * copied by the runtime routine from a large frame) */
    const bool marked = IL_Kind(d) == IL_IMMEDIATE &&
                        (Lil_GetField(d, LF_NeedRevise) || Lil_GetField(d, LF_ImmediateIsOffsetFromSP) ||
                         IL_Word(d, LIL_WORD_IMM_MARKS) != 0);
    if (lilGetImmediateValue(d, &value) && !lilIsImm8(value, false) && !marked)
        d = lilMakeConstNode((uint32_t)value, (uint32_t)(value >> 31), ATTR_SIGNED_INT_4);
    else if (lilIsPlainIntConst(d) && lilGetIntConstValue(d, &value) && lilIsImm8(value, false))
        d = lilMakeImmediate((uint32_t)value, (uint32_t)(value >> 31));
    ILNode* copy = base;
    if (!reusable) {
        if (IL_Kind(base) == IL_LIL_CONST)
            copy = lilMakeNode(IL_LOAD_CONSTANT, base, nullptr, ATTR_POINTER, &ignored, CONTEXT_DEFAULT);
        else if (opt_lilgen_kx_base_copy)
            copy = lilMakeNode(IL_INT_COPY, base, nullptr, ATTR_POINTER, &ignored, CONTEXT_DEFAULT);
        else
            return lilMakeNode(IL_INT_ADD, base, d, ATTR_POINTER, &ignored, context);
    }
    return lilMakeNode(IL_INT_ADD, copy, d, ATTR_POINTER, &ignored, CONTEXT_TARGET_1ST_OPERAND);
}

/* The displacement of unit k of a block: the block's own displacement plus k
 * bytes, with its marks: a frame offset that the frame layout or the moving
 * stack pointer still corrects must stay corrected in every unit, or a copy
 * of a stack parameter (a structure returned by value) reads beside it once
 * the prologue saves registers. */
static ILNode* unit_displacement(const MemOperand& m, int32_t k)
{
    int32_t d0 = 0;
    if (m.offset && !lilGetImmediateValue(m.offset, &d0) && !lilGetIntConstValue(m.offset, &d0))
        LOGICAL_ERROR(1, "オフセットがImmediateでない");
    ILNode* n = lilMakeImmediate((uint32_t)(d0 + k), (uint32_t)((d0 + k) >> 31));
    if (m.offset && IL_Kind(m.offset) == IL_IMMEDIATE) {
        IL_SetWord(n, LIL_WORD_IMM_MARKS, IL_Word(m.offset, LIL_WORD_IMM_MARKS));
        Lil_SetField(n, LF_NeedRevise, Lil_GetField(m.offset, LF_NeedRevise));
        Lil_SetField(n, LF_ImmediateIsOffsetFromSP, Lil_GetField(m.offset, LF_ImmediateIsOffsetFromSP));
    }
    return n;
}

static bool plain_displacement(const MemOperand& m)
{
    int32_t d0 = 0;
    return !m.offset || lilGetImmediateValue(m.offset, &d0) || lilIsPlainIntConst(m.offset);
}

/* A move's displacement field reaches 15 units; each move past it builds its
 * displacement in R0 first (two instructions and a pool word beyond 127).
 * A block with three or more such moves is walked from its own address in a
 * register instead, which costs two instructions once. */
static bool far_block(const MemOperand& m, int32_t n, int32_t u)
{
    int32_t d0 = 0;
    if (!m.offset || (!lilGetImmediateValue(m.offset, &d0) && !lilGetIntConstValue(m.offset, &d0)))
        return false;
    /* a displacement the frame layout still revises would lose its revision
     * in the address built from it */
    if (IL_Kind(m.offset) == IL_IMMEDIATE && Lil_GetField(m.offset, LF_NeedRevise))
        return false;
    int32_t far = 0;
    for (int32_t k = 0; k + u <= n; k += u)
        if (d0 + k < 0 || d0 + k > 15 * u)
            ++far;
    return far >= 3;
}

static bool revised(const MemOperand& m)
{
    return m.offset && IL_Kind(m.offset) == IL_IMMEDIATE && Lil_GetField(m.offset, LF_NeedRevise);
}

static void expand_inline(const MemOperand& src, const MemOperand& dst, int32_t n, int32_t unit_attr)
{
    const int32_t u = lilGetTypeSize(unit_attr);
    /* both blocks are walked from a register base by constant displacements;
     * without kxc_mem_copy_with_disp each block's address is computed first
     * and the moves start from displacement 0, save where the frame layout
     * still revises the displacement (the address would lose the revision) */
    MemOperand s = src, t = dst;
    if ((!opt_lilgen_kxc_mem_copy_with_disp && !revised(src)) || !plain_displacement(src)) {
        s.base = lilMakeAddress(src, CONTEXT_DEFAULT);
        s.offset = nullptr;
    } else if (far_block(src, n, u)) {
        s.base = lilMakeAddress(src, CONTEXT_DEFAULT);
        s.offset = nullptr;
    }
    if ((!opt_lilgen_kxc_mem_copy_with_disp && !revised(dst)) || !plain_displacement(dst)) {
        t.base = lilMakeAddress(dst, CONTEXT_DEFAULT);
        t.offset = nullptr;
    } else if (far_block(dst, n, u)) {
        t.base = lilMakeAddress(dst, CONTEXT_DEFAULT);
        t.offset = nullptr;
    }
    for (int32_t k = 0; k + u <= n; k += u) {
        MemOperand from = {lilCopyOperandUnmarked(s.base), unit_displacement(s, k),
                           s.ref ? lilSplitConstRefPoint(s.ref, u, k, unit_attr) : nullptr, (uintptr_t)u,
                           MEMOP_IN_MEMORY};
        MemOperand to = {lilCopyOperandUnmarked(t.base), unit_displacement(t, k),
                         t.ref ? lilSplitConstRefPoint(t.ref, u, k, unit_attr) : nullptr, (uintptr_t)u,
                         MEMOP_IN_MEMORY};
        const Result value = lilGenLoad(from, unit_attr, CONTEXT_DEFAULT);
        lilGenStore(to, value, unit_attr);
    }
}

bool lilTryInlineCopy(const MemOperand& src, const MemOperand& dst, int32_t n, int32_t a)
{
    if (n > 64)
        return false;
    const bool src_packed = (src.flags & MEMOP_PACKED) != 0;
    int32_t unit = 0;
    if (src_packed) {
        if (!(dst.flags & MEMOP_PACKED) || a != 1 || n > 16)
            return false;
        unit = ATTR_SIGNED_INT_1;
    } else if (a < 4) {
        if (a == 1 && n <= 16)
            unit = ATTR_SIGNED_INT_1;
        else if (a == 2 && n <= 32)
            unit = ATTR_SIGNED_INT_2;
        else
            return false;
    } else {
        unit = ATTR_SIGNED_INT_4;
    }
    const int32_t u = lilGetTypeSize(unit);
    if (n % u != 0)
        return false; /* a tail of smaller moves: left to the runtime routine */
    expand_inline(src, dst, n, unit);
    return true;
}

void lilGenBlockCopy(const MemOperand& src, const MemOperand& dst, int32_t a)
{
    const bool packed = ((src.flags | dst.flags) & MEMOP_PACKED) != 0;
    /* a structure of aligned type may be a member of a packed one, at any
     * byte: the copy can count on no alignment of its own */
    if (packed)
        a = 1;
    if ((src.flags & MEMOP_SIZE_IS_NODE) || (dst.flags & MEMOP_SIZE_IS_NODE))
        LOGICAL_ERROR(1, "長さが不明");
    const int32_t ns = (int32_t)src.size, nd = (int32_t)dst.size;
    int32_t n;
    if (nd <= ns) {
        n = nd;
        if (n == 0)
            return;
    } else {
        n = ns;
    }
    const bool wide = opt_lilgen_64bit || opt_lilgen_64bit_inst;
    if (n <= a && !packed && (n == 1 || n == 2 || n == 4 || (n == 8 && !wide))) {
        const int32_t t = n == 1 ? 1 : n == 2 ? 3 : n == 4 ? 6 : 18;
        if (lilGetTypeCategory(t) == CAT_INT) {
            lilGenStore(dst, lilGenLoad(src, t, CONTEXT_DEFAULT), t);
            return;
        }
    }
    if ((((a == 1 || a == 2 || a == 4) && n == 2 * a) || opt_lilgen_kx_speed_memcpy || opt_lilgen_kxc_blockcopy) &&
        (!packed || n == 1 || !lilPackRuntime())) {
        if (lilTryInlineCopy(src, dst, n, a))
            return;
    }
    ILNode* to = lilMakeAddress(dst, CONTEXT_FRESH_TEMP);
    ILNode* from = lilMakeAddress(src, CONTEXT_FRESH_TEMP);
    ILNode* length = lilMakeConstNode((uint32_t)n, 0, ATTR_SIGNED_INT_4);
    const char* routine = "_slow_mvn";
    if (!packed && a >= 4 && n % 4 == 0)
        routine = n > 64 ? "_quick_mvn" : (n % 8 == 0 ? "_quick_evn_mvn" : "_quick_odd_mvn");
    ILNode* ref = nullptr;
    if (opt_back_is_optimize) {
        ref = lilNewRefPoint();
        if (dst.ref && RP(dst.ref))
            lilNewRefPointFor(ref, RP(dst.ref)->Object, REF_DEFINE);
        if (src.ref && RP(src.ref))
            lilNewRefPointFor(ref, RP(src.ref)->Object, REF_USE);
    }
    lilGenRuntimeCall(lilFindRuntimeRoutine(routine), ref, CONTEXT_NO_RESULT, length, to, from, nullptr);
}
