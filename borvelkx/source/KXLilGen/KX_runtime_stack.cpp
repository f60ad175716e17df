/*
 * Runtime routines whose operands and result pass through a stack area: the
 * 64-bit and double routines take each operand as 8 bytes at the bottom of
 * the outgoing area (the first operand at offset 0, the second at 8) and
 * leave a two-word result after them; a one-word result comes back in R0.
 * With a dynamic stack the area is pushed around the call (the stack pointer
 * is lowered by its size before the stores and raised after the result is
 * read); otherwise it is the function's fixed outgoing area.
 */
#include <initializer_list>

#include "BackMain/logical_error.h"
#include "Option/kx_option.h"
#include "KXLilGen/lil_gen.h"

namespace {

void adjust_sp(int32_t amount)
{
    ILNode* sum = nullptr;
    lilMakeNode(IL_INT_ADD, lilGetConventionTemp(CONV_SP), lilMakeImmediate((uint32_t)amount, (uint32_t)(amount >> 31)),
                ATTR_POINTER, &sum, CONTEXT_NOT_REQUIRES_LEAF);
    lilGenAssignStmt(lilGetConventionTemp(CONV_SP), sum, ATTR_POINTER);
}

/* The area lies below the frame while the call is made: to the data flow an
 * access of it may touch any object. */
ILNode* area_ref(void) { return opt_back_is_optimize ? lilNewAnyObjectRefPoint() : nullptr; }

int32_t words_of(const Result& r) { return r.part[1] ? 2 : r.part[0] ? 1 : 0; }

void store_words(const Result& r, int32_t offset)
{
    for (int32_t i = 0; i < words_of(r); i++) {
        ILNode* v = r.part[i];
        if (IL_Kind(v) == IL_LIL_CONST || IL_Kind(v) == IL_IMMEDIATE) {
            ILNode* ignored = nullptr;
            v = lilMakeNode(IL_LOAD_CONSTANT, v, nullptr, ATTR_SIGNED_INT_4, &ignored, CONTEXT_DEFAULT);
        }
        /* a pair word by word; a one-register value (a double in a floating
         * register, a word) with its own type */
        const int32_t attr = words_of(r) == 2 || !IL_KindTable[IL_Kind(v)].typed ? ATTR_SIGNED_INT_4 : lilGetNodeAttr(v);
        const int32_t at = offset + (attr == ATTR_SIGNED_INT_4 ? 4 * i : 0);
        lilGenStorePart(lilGetConventionTemp(CONV_SP), lilMakeImmediate((uint32_t)at, 0), v, attr,
                        area_ref());
    }
}

/* An operand given as a MIL tree; a two-word constant is split into its words. */
Result lower_operand(ILNode* n)
{
    const int32_t attr = lilGetExprAttrCode(n);
    if (IL_Kind(n) == IL_CONST && (lilGetTypeCategory(attr) == CAT_INT64 || lilGetTypeCategory(attr) == CAT_DOUBLE_PAIR)) {
        Result r = {};
        lilSplitWideConst(&r, n);
        return r;
    }
    return lilGenExpr(n, CONTEXT_FRESH_TEMP);
}

} // namespace

Result lilGenStackRuntimeCall(int32_t id, ILNode* a, const Result* A, ILNode* b, const Result* B, EvalContext context,
                              int32_t result_attr)
{
    const Result x = a ? lower_operand(a) : A ? *A : Result{};
    const Result y = b ? lower_operand(b) : B ? *B : Result{};
    /* a routine without a register result (the double routines) leaves a
     * value of the caller's type in the area */
    int32_t t = lilGetRuntimeResultType(id);
    if (t == ATTR_VOID && result_attr)
        t = result_attr;
    const int32_t category = lilGetTypeCategory(t);
    const bool pair_result = category == CAT_INT64 || category == CAT_DOUBLE_PAIR;
    const bool area_result = pair_result || (t != lilGetRuntimeResultType(id) && lilGetTypeSize(t) == 8);
    const int32_t result_offset = 8 * ((x.part[0] ? 1 : 0) + (y.part[0] ? 1 : 0));
    const int32_t area = result_offset + (area_result ? 8 : 0);
    const bool dynamic = opt_lilgen_kxc_dynamic_stack != 0;
    if (dynamic)
        adjust_sp(-area);
    int32_t offset = 0;
    for (const Result* r : {&x, &y})
        if (r->part[0]) {
            store_words(*r, offset);
            offset += 8;
        }
    Result out = lilGenRuntimeCall(id, nullptr, area_result ? CONTEXT_NO_RESULT : context, nullptr, nullptr, nullptr,
                                   nullptr);
    if (area_result && !pair_result) {
        MemOperand m = {lilGetConventionTemp(CONV_SP), lilMakeImmediate((uint32_t)result_offset, 0),
                        area_ref(), 8, MEMOP_IN_MEMORY};
        out = lilGenLoad(m, t, CONTEXT_GLOBAL_TEMP);
    } else if (pair_result) {
        out = Result{};
        for (int32_t i = 0; i < 2; i++) {
            const int32_t at = result_offset + 4 * i;
            MemOperand m = {lilGetConventionTemp(CONV_SP), lilMakeImmediate((uint32_t)at, 0),
                            area_ref(), 4, MEMOP_IN_MEMORY};
            out.part[i] = lilGenLoad(m, ATTR_SIGNED_INT_4, CONTEXT_GLOBAL_TEMP).part[0];
        }
        out.flags = category == CAT_INT64 ? (uint32_t)RESULT_LOW_WORD_ONLY : (uint32_t)RESULT_FLOATING_IN_2_REGS;
    }
    if (dynamic)
        adjust_sp(area);
    return out;
}
