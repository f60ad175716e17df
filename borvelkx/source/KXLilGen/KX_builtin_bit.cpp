/*
 * The bit builtins: set, clear and copy a bit of a byte in memory.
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

/* --- Bit manipulation ------------------------------------------------------------------- */

enum { BIT_OP_CLR = 4, BIT_OP_SET = 5, BIT_OP_ST = 6, BIT_OP_LD = 7, BIT_OP_LDNOT = 10 };

/* A bit number the instruction holds: a small constant from 0 to 7. */
ILNode* bit_number(ILNode* arg)
{
    int32_t n = 0;
    if (!(lilIsConstNode(arg) && lilGetShortConstValue(arg, &n)) || n < 0 || n > 7)
        LOGICAL_ERROR(1, "引数が定数値でない。");
    return lilMakeImmediate((uint32_t)n, 0);
}

/* A constant as the front end leaves it in an address: a number, or sums,
 * differences and products of numbers (&a[10] is a + 10 * 1). */
bool constant_term(const ILNode* n, int64_t* value)
{
    int32_t c = 0;
    if (lilIsConstNode(n) && lilGetIntConstValue(n, &c)) {
        *value = c;
        return true;
    }
    int64_t a = 0, b = 0;
    const int32_t k = IL_Kind(n);
    if ((k != IL_ADD && k != IL_SUB && k != IL_MUL) || !constant_term(IL_Op(n, 1), &a) ||
        !constant_term(IL_Op(n, 2), &b))
        return false;
    /* a byte displacement: nothing near the 32-bit range */
    const int64_t limit = 1 << 20;
    if (a <= -limit || a >= limit || b <= -limit || b >= limit)
        return false;
    *value = k == IL_ADD ? a + b : k == IL_SUB ? a - b : a * b;
    return true;
}

/* The byte that a bit builtin's address names: p + k with a constant k that
 * the bit instructions' 12-bit displacement holds is p's register and k. */
MemOperand bit_byte(ILNode* arg, ILNode* ref)
{
    int64_t k = 0;
    if (IL_Kind(arg) == IL_ADD && (IL_GetNodeType(IL_Op(arg, 1)).TypeCode & TYPECODE_IS_POINTER) &&
        constant_term(IL_Op(arg, 2), &k) && k >= 0 && k <= 4095)
        return memory_at(lilGenExpr(IL_Op(arg, 1), CONTEXT_FRESH_TEMP).part[0], (int32_t)k, ref, 1);
    return memory_at(lilGenExpr(arg, CONTEXT_FRESH_TEMP).part[0], 0, ref, 1);
}

void bit_builtin(ILNode* call, int32_t id)
{
    ILNode* args[4] = {};
    const int32_t n = collect_args(call, 4, false, args);
    /* the reference operand stays on the CALL: each byte gets a copy */
    ILNode* ref = IL_Op(call, 3);
    if (ref && IL_Kind(ref) != IL_OPT_ID)
        LOGICAL_ERROR(1, "callの第３子がopt_idでない");
    MemOperand bytes[2] = {};
    ILNode* values[4] = {};
    for (int32_t i = 0; i < n; i++) {
        if (i % 2 == 0)
            bytes[i / 2] = bit_byte(args[i], reference_copy(ref));
        else
            values[i] = bit_number(args[i]);
    }
    auto byte_at = [&](int32_t i) { return bytes[i / 2]; };
    switch (id) {
    case BUILTIN_BSET:
    case BUILTIN_BCLR: {
        if (n != 2)
            LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
        const MemOperand m = byte_at(0);
        lilGenBitOp(id == BUILTIN_BSET ? BIT_OP_SET : BIT_OP_CLR, nullptr, &m, values[1], nullptr, ATTR_UNSIGNED_INT_1,
                    CONTEXT_NO_RESULT);
        break;
    }
    case BUILTIN_BCOPY:
    case BUILTIN_BNOTCOPY: {
        if (n != 4)
            LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
        /* the memory form of BLD reads the source bit straight into T */
        const MemOperand from = byte_at(0);
        {
            const StretchSetting::Hold memory_form(lilMemoryBitLoads);
            lilGenBitOp(id == BUILTIN_BCOPY ? BIT_OP_LD : BIT_OP_LDNOT, nullptr, &from, values[1], nullptr,
                        ATTR_UNSIGNED_INT_1, CONTEXT_NO_RESULT);
        }
        const MemOperand to = byte_at(2);
        lilGenBitOp(BIT_OP_ST, nullptr, &to, values[3], reg(REG_T), ATTR_UNSIGNED_INT_1, CONTEXT_NO_RESULT);
        break;
    }
    default: LOGICAL_ERROR(1, "組み込み関数番号不正。");
    }
}

} // namespace kxbuiltin
