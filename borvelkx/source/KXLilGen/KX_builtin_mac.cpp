/*
 * The multiply-and-accumulate builtins: unrolled for small constant counts,
 * looped otherwise.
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

/* --- Multiply and accumulate ---------------------------------------------------------- */

/* One step: MACL and both pointers are written by it; a mask then keeps the
 * second pointer inside its ring buffer. */
void mac_step(ILNode* p1, ILNode* p2, ILNode* mask, ILNode* leaf, int32_t element)
{
    // The source and the destination list MACL, the first pointer and the second pointer in the
    // same order. The sources are copies because the nodes p1 and p2 themselves become
    // destinations.
    ILNode* source = pair_of({reg(REG_MACL), lilCopyOperandUnmarked(p1), lilCopyOperandUnmarked(p2)});
    ILNode* mac = make(IL_LIL_MAC, source, lilMakeImmediate(0, 0), element, CONTEXT_NOT_REQUIRES_LEAF);
    lilSetThirdOperand(mac, leaf);
    // With a mask, p2 is written twice, by the step and then by the AND. The step therefore gets a
    // copy, and the original node is kept as the target of the AND.
    emit_assign(pair_of({reg(REG_MACL), p1, mask ? lilCopyOperandUnmarked(p2) : p2}), mac);
    if (mask)
        emit_assign(p2, make(IL_AND, lilCopyOperandUnmarked(p2), mask, lilWordAttr(), CONTEXT_NOT_REQUIRES_LEAF));
}

// Returns the assignment without appending it, so that mac can hand the clears of MACL and MACH to
// lilAppendCombine as one pair.
ILNode* clear_assign(int32_t cls)
{
    ILNode* zero = make(IL_LOAD_CONSTANT, lilMakeImmediate(0, 0), nullptr, lilWordAttr(), CONTEXT_NOT_REQUIRES_LEAF);
    ILNode* assign = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, reg(cls), zero, ATTR_VOID, &assign, CONTEXT_NOT_REQUIRES_LEAF);
    return assign;
}

/* A constant count of up to 32 steps is unrolled; any other count runs a loop
 * that stops when the first pointer reaches the end of its array. */
ILNode* mac(ILNode* call, int32_t result_attr, int32_t id)
{
    // This test and the choice of element below rely on the order of the ids: those up to
    // BUILTIN_MACWL work on 2-byte elements, the later ones on 4-byte elements.
    if (id < BUILTIN_MACW || id > BUILTIN_MACLL)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    ILNode* args[4] = {};
    const int32_t n = collect_args(call, 4, false, args);
    if (n == 4 && lilGetExprAttrCode(args[3]) == ATTR_POINTER)
        LOGICAL_ERROR(1, "引数の型が異なる。");
    const bool ring = id == BUILTIN_MACWL || id == BUILTIN_MACLL;
    // The ring forms need exactly four arguments, the fourth being the mask, and the plain forms
    // exactly three.
    if (n != (ring ? 4 : 3))
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
    int32_t count = -1;
    // The value -1 stands for a count not known here. A constant that is negative or above 32 also
    // fails the range test below and takes the loop.
    if (!(lilIsConstNode(args[2]) && lilGetShortConstValue(args[2], &count)))
        count = -1;
    const int32_t element = id <= BUILTIN_MACWL ? ATTR_SIGNED_INT_2 : ATTR_SIGNED_INT_4;
    // Both halves are cleared before the two forms part, so a count of 0 yields 0 in either of
    // them.
    lilAppendCombine(clear_assign(REG_MACL), clear_assign(REG_MACH), COMBINE_CLEAR_MAC);
    if (count >= 0 && count <= 32) {
        // The steps write the pointers back, so they work on fresh temporaries and leave the
        // variables of the caller unchanged.
        ILNode* p1 = lilGenExpr(args[0], CONTEXT_FRESH_TEMP).part[0];
        ILNode* p2 = lilGenExpr(args[1], CONTEXT_FRESH_TEMP).part[0];
        ILNode* mask = ring ? lilGenExpr(args[3], CONTEXT_FRESH_TEMP).part[0] : nullptr;
        // The unrolled form has several accesses, so the reference is detached once and copied for
        // each step. The loop holds a single step and takes the reference directly.
        ILNode* ref = count > 0 ? detach_reference(call) : nullptr;
        for (int32_t i = 0; i < count; i++) {
            const bool more = i + 1 < count;
            // The operands of the next step are copied before mac_step uses up the present nodes.
            // The last step makes no copies: with count 3, copies are made for i = 0 and 1, and at
            // i = 2 the originals end their life.
            ILNode* next1 = more ? lilCopyOperand(p1) : nullptr;
            ILNode* next2 = more ? lilCopyOperand(p2) : nullptr;
            ILNode* next_mask = more && mask ? lilCopyOperand(mask) : nullptr;
            mac_step(p1, p2, mask, reference_copy(ref), element);
            p1 = next1, p2 = next2, mask = next_mask;
        }
    } else {
        // The count, pointers and mask live across block boundaries, hence the global temporaries.
        const EvalContext loop_value = CONTEXT_FRESH_TEMP | CONTEXT_GLOBAL_TEMP;
        BBlock* entry = lilCurrentBlock();
        ILNode* c = lilGenExpr(args[2], loop_value).part[0];
        // The body tests at its end and would run once even for a count of 0, so that case
        // branches straight to exit.
        lilGenCondition(lilResultOf(lilCopyOperandUnmarked(c)), lilResultOf(lilMakeImmediate(0, 0)), false, COND_EQ,
                        ATTR_SIGNED_INT_4);
        BBlock* exit = lilSplitBlockAfter(entry, call);
        BBlock* setup = BBlock_New();
        BBlock* body = BBlock_New();
        BBlock_Connect(entry, exit, EDGE_TAKEN);
        BBlock_Connect(entry, setup, EDGE_NOT_TAKEN);
        BBlock_Connect(setup, body, EDGE_UNCOND);
        BBlock_Connect(body, body, EDGE_TAKEN);
        BBlock_Connect(body, exit, EDGE_NOT_TAKEN);
        // This order puts setup directly after entry and exit directly after body, so the
        // not-taken edges lead to the following block.
        lilOrderBlockChain({entry, setup, body, exit});
        lilOpenBlock(setup);
        ILNode* p1 = lilGenExpr(args[0], loop_value).part[0];
        ILNode* p2 = lilGenExpr(args[1], loop_value).part[0];
        ILNode* mask = ring ? lilGenExpr(args[3], loop_value).part[0] : nullptr;
        ILNode* end = lilCopyOperandUnmarked(c);
        const int32_t attr = lilGetNodeAttr(end);
        if (element == ATTR_SIGNED_INT_4) {
            // The count becomes a byte length: a count of 40 gives 160 bytes for 4-byte elements,
            // and 80 bytes with the one-bit shift of the other branch.
            end = make(IL_LEFT_SHIFT, end, lilMakeImmediate(2, 0), attr, CONTEXT_TARGET_1ST_OPERAND);
        } else {
            /* the one-bit shift also writes T */
            ILNode* shift = nullptr;
            end = lilGenInPlaceWithT(IL_LEFT_SHIFT, end, lilMakeImmediate(1, 0), attr, false, &shift);
            lilSetShiftLogical(shift, false);
        }
        // The end address has to be computed in setup, before the body moves p1. It lies just past
        // the last element.
        end = make(IL_INT_ADD, end, lilCopyOperandUnmarked(p1), attr, CONTEXT_TARGET_1ST_OPERAND);
        // The end is compared again on every pass, so its use here must not be marked as the last.
        lilClearLastUse(end);
        lilCloseBlock(setup);
        lilOpenBlock(body);
        mac_step(lilCopyOperandUnmarked(p1), lilCopyOperandUnmarked(p2), mask ? lilCopyOperandUnmarked(mask) : nullptr,
                 take_reference(call), element);
        // The branch goes back while end is above p1. With 40 elements of 2 bytes, end is the
        // start plus 80, and p1 reaches it after the 40th step, which leaves the loop.
        lilGenCondition(lilResultOf(lilCopyOperandUnmarked(end)), lilResultOf(lilCopyOperandUnmarked(p1)), true,
                        COND_GT, ATTR_SIGNED_INT_4);
        lilCloseBlock(body);
        lilOpenBlock(exit);
    }
    ILNode* r = lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_INT_4);
    // The sum is moved out of MACL into a temporary at once, in the block where both forms meet
    // again; it is returned if the caller wants a result.
    emit_assign(r, make(IL_SPECIAL_COPY, reg(REG_MACL), nullptr, ATTR_SIGNED_INT_4, CONTEXT_NOT_REQUIRES_LEAF));
    return result_attr ? lilCopyOperand(r) : nullptr;
}

} // namespace kxbuiltin
