/*
 * The builtins of the product halves, swaps, extract, clips and the T bit
 * (carry, overflow and borrow arithmetic, rotates, shifts, division steps).
 */
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/mil_fields.h"
#include "KXLilGen/KX_builtin_family.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

namespace kxbuiltin {

/* --- Product halves, swaps, extract, clips ------------------------------------------- */

Result dmul_half(ILNode* call, EvalContext context, int32_t id)
{
    ILNode* args[2] = {};
    check_args(call, 2, false, args);
    ILNode* a = lilGenExpr(args[0], CONTEXT_DEFAULT).part[0];
    ILNode* b = lilGenExpr(args[1], CONTEXT_DEFAULT).part[0];
    int32_t attr;
    // Signedness matters for the high half: 0xFFFFFFFF times 2 gives 1 there when unsigned, but
    // 0xFFFFFFFF when signed (-1 * 2 = -2). The low half is 0xFFFFFFFE both ways.
    switch (id) {
    case BUILTIN_DMULU_H:
    case BUILTIN_DMULU_L: attr = ATTR_UNSIGNED_INT_4; break;
    case BUILTIN_DMULS_H:
    case BUILTIN_DMULS_L: attr = ATTR_SIGNED_INT_4; break;
    default: LOGICAL_ERROR(1, "ライブラリコード不正。");
    }
    // The multiply defines both halves in one statement, whichever half the builtin returns. For
    // dmulu with 0x10000 and 0x10000 the product is 0x100000000, so MACH holds 1 and MACL holds 0.
    lilAssignToPair(reg(REG_MACH), reg(REG_MACL), make(IL_INT_MPY, a, b, attr, CONTEXT_NOT_REQUIRES_LEAF));
    const bool high = id == BUILTIN_DMULU_H || id == BUILTIN_DMULS_H;
    Result r = {};
    // The copy must follow the multiply, since it reads the register just defined. Of the caller's
    // context just these two flags are passed on.
    r.part[0] = make(IL_SPECIAL_COPY, reg(high ? REG_MACH : REG_MACL), nullptr, lilGetExprAttrCode(call),
                     context & (CONTEXT_NOT_REQUIRES_LEAF | CONTEXT_GLOBAL_TEMP));
    return r;
}

// Expands the builtins of one integer argument that need no T or CS bit. The trace form shares the
// argument handling but yields no value, so its Result keeps a null part[0].
Result swap(ILNode* call, EvalContext context, int32_t id)
{
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    ILNode* v = lilGenExpr(arg, CONTEXT_DEFAULT).part[0];
    const EvalContext flags = context & (CONTEXT_NOT_REQUIRES_LEAF | CONTEXT_GLOBAL_TEMP);
    Result r = {};
    switch (id) {
    case BUILTIN_TRACE: emit_machine_code(MACHINE_TRACE, v); break;
    case BUILTIN_SWAPB: r.part[0] = make(IL_SWAP, v, nullptr, ATTR_UNSIGNED_INT_2, flags); break;
    case BUILTIN_SWAPW: r.part[0] = make(IL_SWAP, v, nullptr, ATTR_UNSIGNED_INT_4, flags); break;
    // Reverses the four bytes with three swaps: bytes of the low half, then the halves, then bytes
    // of the low half again. 0x12345678 becomes 0x12347856, then 0x78561234, then 0x78563412. The
    // order of steps[] matters, because each swap works on the temporary that the one before it
    // filled.
    case BUILTIN_END_CNVL: {
        ILNode* t = v;
        const int32_t steps[3] = {ATTR_UNSIGNED_INT_2, ATTR_UNSIGNED_INT_4, ATTR_UNSIGNED_INT_2};
        for (int32_t attr : steps) {
            ILNode* temp = lilNewTemp(TEMP_KIND_LOCAL, ATTR_UNSIGNED_INT_4);
            emit_assign(temp, make(IL_SWAP, t, nullptr, attr, CONTEXT_NOT_REQUIRES_LEAF));
            t = lilCopyOperand(temp);
        }
        r.part[0] = t;
        break;
    }
    default: LOGICAL_ERROR(1, "ライブラリコード不正。");
    }
    return r;
}

// Both arguments are expanded even when result_attr is 0, so statements that their evaluation
// emits stay in the program; just the extract node itself is dropped.
ILNode* xtrct(ILNode* call, int32_t result_attr)
{
    ILNode* args[2] = {};
    check_args(call, 2, false, args);
    ILNode* a = lilGenExpr(args[0], CONTEXT_DEFAULT).part[0];
    ILNode* b = lilGenExpr(args[1], CONTEXT_DEFAULT).part[0];
    // The operands go in reversed: the second argument of the builtin is the first operand of the
    // node.
    ILNode* v = make(IL_XTRCT, b, a, ATTR_UNSIGNED_INT_4, CONTEXT_DEFAULT);
    return result_attr ? v : nullptr;
}

// The clipped value and the CS bit are defined by one assignment, which is emitted whether or not
// the caller wants the value, so CS is still updated when the result is ignored.
ILNode* clip(ILNode* call, int32_t result_attr, int32_t id)
{
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    ILNode* v = lilGenExpr(arg, CONTEXT_DEFAULT).part[0];
    // The range test and the comparison below rely on the order of the ids in the table: the
    // signed pair first, then the unsigned pair, with nothing else between. BUILTIN_CLIPUW, for
    // example, is not below BUILTIN_CLIPUB and matches neither byte id, so it becomes an unsigned
    // clip of size 2.
    if (id < BUILTIN_CLIPSB || id > BUILTIN_CLIPUW)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    const bool is_unsigned = id >= BUILTIN_CLIPUB;
    const int32_t size = (id == BUILTIN_CLIPSB || id == BUILTIN_CLIPUB) ? 1 : 2;
    const int32_t attr = is_unsigned ? ATTR_UNSIGNED_INT_4 : ATTR_SIGNED_INT_4;
    ILNode* node = make(IL_CLIP, v, nullptr, attr, CONTEXT_NOT_REQUIRES_LEAF);
    Lil_SetField(node, LF_ClipByteSize, size);
    Lil_SetField(node, LF_ClipIsLogical, is_unsigned ? 1 : 0);
    ILNode* r = lilNewTemp(TEMP_KIND_LOCAL, attr);
    lilAssignToPair(r, reg(REG_CS), node);
    return result_attr ? lilCopyOperand(r) : nullptr;
}

/* --- The T bit ------------------------------------------------------------------------ */

enum { MACHINE_DIV1 = 6, MACHINE_DIV0S = 7, MACHINE_DIV0U = 8, MACHINE_MOVT = 9 };

// One table drives all builtins that compute a value and leave a carry, borrow, overflow or
// shifted-out bit in T. The row gives the operation, the argument count, whether T is an input,
// and whether the builtin returns T in place of the value.
ILNode* t_bit_arith(ILNode* call, int32_t result_attr, int32_t id)
{
    struct Row {
        int32_t kind, count;
        bool reads_t, returns_t, logical;
        int32_t attr;
    };
    // The rows stand in the order of the ids from BUILTIN_ADDC to BUILTIN_SHAR, sixteen in all, so
    // BUILTIN_SHAR has to be BUILTIN_ADDC + 15. An id inserted in that range of the table needs a
    // row at the same place, or each later builtin expands as its neighbour.
    static const Row rows[] = {
        {IL_INT_ADD, 2, true, false, false, SI4},      {IL_INT_ADD, 2, true, true, false, SI4},
        {IL_INT_ADD, 2, false, false, false, SI4},     {IL_INT_ADD, 2, false, true, false, SI4},
        {IL_INT_SUB, 2, true, false, false, SI4},      {IL_INT_SUB, 2, true, true, false, SI4},
        {IL_INT_SUB, 2, false, false, false, SI4},     {IL_INT_SUB, 2, false, true, false, SI4},
        {IL_INT_SUB, 1, true, false, false, SI4},      {IL_LEFT_ROTATE, 1, false, false, false, UI4},
        {IL_RIGHT_ROTATE, 1, false, false, false, UI4}, {IL_LEFT_ROTATE, 1, true, false, false, UI4},
        {IL_RIGHT_ROTATE, 1, true, false, false, UI4}, {IL_LEFT_SHIFT, 1, false, false, true, UI4},
        {IL_RIGHT_SHIFT, 1, false, false, true, UI4},  {IL_RIGHT_SHIFT, 1, false, false, false, SI4},
    };
    if (id < BUILTIN_ADDC || id > BUILTIN_SHAR)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    const Row& row = rows[id - BUILTIN_ADDC];
    ILNode* args[2] = {};
    check_args(call, row.count, false, args);
    ILNode* a = lilGenExpr(args[0], CONTEXT_DEFAULT).part[0];
    // check_args fills just row.count entries, so args[1] is read for the two-argument rows alone.
    ILNode* b = row.count == 2 ? lilGenExpr(args[1], CONTEXT_DEFAULT).part[0] : nullptr;
    ILNode* first = a;
    ILNode* second = b;
    // NEGC is the one-argument subtraction: 0 - a with T as borrow, so the argument moves to the
    // second place. The other one-argument rows are rotates and shifts by the constant 1.
    if (id == BUILTIN_NEGC) {
        first = lilMakeImmediate(0, 0);
        second = a;
    } else if (row.count == 1) {
        second = lilMakeImmediate(1, 0);
    }
    ILNode* node = make(row.kind, first, second, row.attr, CONTEXT_NOT_REQUIRES_LEAF);
    if (row.reads_t)
        lilSetThirdOperand(node, reg(REG_T));
    if (row.kind == IL_LEFT_SHIFT || row.kind == IL_RIGHT_SHIFT)
        lilSetShiftLogical(node, row.logical);
    ILNode* r = lilNewTemp(TEMP_KIND_LOCAL, row.attr);
    // Value and T come from the same node, so they are assigned as a pair. This is emitted before
    // result_attr is looked at, because a later builtin may read T even if this value is unused.
    lilAssignToPair(r, reg(REG_T), node);
    if (!result_attr)
        return nullptr;
    // T is read here after the assignment above has defined it; the value in r is then left
    // unused.
    if (row.returns_t)
        return make(IL_SPECIAL_COPY, reg(REG_T), nullptr, lilWordAttr(), CONTEXT_DEFAULT);
    return lilCopyOperand(r);
}

void set_clear_t(ILNode* call, int32_t id)
{
    check_args(call, 0, false, nullptr);
    if (id != BUILTIN_CLRT && id != BUILTIN_SETT)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    emit_assign(reg(REG_T), make(IL_SPECIAL_COPY, lilMakeImmediate(id == BUILTIN_SETT ? 1 : 0, 0), nullptr, lilWordAttr(),
                                 CONTEXT_NOT_REQUIRES_LEAF));
}

// Builds the node without adding it to the program: the caller places it under an assignment,
// whereas emit_machine_code appends a statement of its own. Null operands are skipped, not kept as
// gaps.
ILNode* machine_code(int32_t code, ILNode* a, ILNode* b, int32_t attr)
{
    ILNode* node = IL_NewNode(IL_MACHINE_CODE);
    lilSetNodeAttr(node, attr);
    Lil_SetField(node, LF_MachineCodeOpCode, code);
    if (a)
        IL_ListAppend(node, a);
    if (b)
        IL_ListAppend(node, b);
    return node;
}

ILNode* movt_get_tbr(ILNode* call, int32_t result_attr, int32_t id)
{
    check_args(call, 0, false, nullptr);
    ILNode* v;
    if (id == BUILTIN_MOVT) {
        ILNode* t = lilNewTemp(TEMP_KIND_LOCAL, lilWordAttr());
        // T is an operand of the node, which makes the dependence on whatever set T last visible
        // in the tree.
        emit_assign(t, machine_code(MACHINE_MOVT, reg(REG_T), nullptr, lilWordAttr()));
        v = lilCopyOperand(t);
    } else if (id == BUILTIN_GET_TBR) {
        v = make(IL_SPECIAL_COPY, reg(18), nullptr, ATTR_POINTER, CONTEXT_DEFAULT);
    } else {
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    }
    return result_attr ? v : nullptr;
}

// The steps of a division pass their state to each other through SR, so each form assigns that
// register, and an expansion is emitted even when its result is not used.
ILNode* div_step(ILNode* call, int32_t result_attr, int32_t id)
{
    if (id == BUILTIN_DIV0U) {
        check_args(call, 0, false, nullptr);
        if (result_attr)
            LOGICAL_ERROR(1, "リターン型不正。");
        emit_assign(reg(REG_SR), machine_code(MACHINE_DIV0U, nullptr, nullptr, lilWordAttr()));
        return nullptr;
    }
    if (id != BUILTIN_DIV1 && id != BUILTIN_DIV0S)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    ILNode* args[2] = {};
    check_args(call, 2, false, args);
    ILNode* a = lilGenExpr(args[0], CONTEXT_DEFAULT).part[0];
    ILNode* b = lilGenExpr(args[1], CONTEXT_DEFAULT).part[0];
    if (id == BUILTIN_DIV1) {
        // The step both reads and rewrites the dividend, so it works on the copy t. The pair
        // receives the new partial remainder and the new SR together.
        ILNode* t = make(IL_INT_COPY, a, nullptr, ATTR_UNSIGNED_INT_4, CONTEXT_DEFAULT);
        lilAssignToPair(lilCopyOperand(t), reg(REG_SR),
                        machine_code(MACHINE_DIV1, lilCopyOperand(t), b, lilWordAttr()));
        return result_attr ? make(IL_INT_COPY, lilCopyOperand(t), nullptr, ATTR_UNSIGNED_INT_4, CONTEXT_DEFAULT)
                           : nullptr;
    }
    emit_assign(reg(REG_SR), machine_code(MACHINE_DIV0S, a, b, lilWordAttr()));
    return result_attr ? make(IL_SPECIAL_COPY, reg(REG_T), nullptr, lilWordAttr(), CONTEXT_DEFAULT) : nullptr;
}

} // namespace kxbuiltin
