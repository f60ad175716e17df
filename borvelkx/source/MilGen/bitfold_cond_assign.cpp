/*
 * A 1-bit field set from a ?: test, flag = cond ? 1 : 0, becomes
 * if (cond) flag = 1; else flag = 0;: two stores of a constant, each of which
 * the code generator makes one bit set or clear, in place of building 0 or 1
 * in a register and inserting it into the field.
 */
#include "BackMain/logical_error.h"
#include "MilGen/bitfold.h"
#include "MilGen/bitfold_bits.h"
#include "MilGen/mil_walk.h"
#include "Option/kx_option.h"

namespace {

bool is_condition(const CILNode* n)
{
    if (!n)
        return false;
    const int32_t c = CIL_Code(n);
    return c == CIL_COMP || c == CIL_SCAND || c == CIL_SCOR;
}

/* An SI4 CNST of value 0 or 1. */
bool zero_or_one(const CILNode* n)
{
    if (!n || CIL_Code(n) != CIL_CNST || !CConst(n) || cu_AttributeCodeOfCILNode(n) != ATTR_SIGNED_INT_4)
        return false;
    const uint32_t v = Csym_Low(CConst(n));
    return v == 0 || v == 1;
}

/* One branch of the new IF: OPLST(STMTH(target = value)), value under a copy
 * of `conv` when there is one. */
CILNode* branch(CILNode* target, const CILNode* asgn, CILNode* value, const CILNode* conv)
{
    if (conv) {
        CILNode* c = CIL_CopyNode(conv);
        if (!c)
            return nullptr;
        MilGen_SetOperand(c, 1, value);
        value = c;
    }
    CILNode* store = CIL_CopyNode(asgn);
    CILNode* stmt = CIL_NewNode(CIL_STMTH);
    CILNode* list = CIL_NewNode(CIL_OPLST);
    if (!store || !stmt || !list)
        return nullptr;
    MilGen_SetOperand(store, 1, target);
    MilGen_SetOperand(store, 2, value);
    CwSet(stmt, 1, 0);
    CIL_ListAppend(stmt, store);
    CIL_ListAppend(list, stmt);
    return list;
}

} // namespace

CILNode* cu_Transform_ConditionalConstAssign_To_Bitfield(CILNode* n)
{
    if (opt_mil_gen_cilopt_transform_conditional_const_assign_to_bitfield < 1 || !n || CIL_Code(n) != CIL_ASGN)
        return n;
    CILNode* holder = CIL_Parent(n);
    if (!holder || CIL_Code(holder) != CIL_STMTH)
        return n;
    CuBitfield b;
    if (!cu_DescribeBitfield(CIL_Op(n, 1), true, &b) || b.bitSize != 1)
        return n;
    CILNode* value = CIL_Op(n, 2);
    const CILNode* conv = nullptr;
    int form = 0;
    switch (b.code) {
    case ATTR_SIGNED_INT_1:
    case ATTR_UNSIGNED_INT_1:
    case ATTR_SIGNED_INT_2:
    case ATTR_UNSIGNED_INT_2:
    case ATTR_UNSIGNED_INT_4:
        if (!value || CIL_Code(value) != CIL_CONV || cu_AttributeCodeOfCILNode(value) != b.code)
            return n;
        conv = value;
        value = CIL_Op(value, 1);
        form = 1;
        break;
    case ATTR_SIGNED_INT_4: form = 2; break;
    default: return n;
    }
    if (!value || CIL_Code(value) != CIL_COND || cu_AttributeCodeOfCILNode(value) != ATTR_SIGNED_INT_4)
        return n;
    CILNode* test = CIL_Op(value, 1);
    CILNode* c1 = CIL_Op(value, 2);
    CILNode* c2 = CIL_Op(value, 3);
    if (!is_condition(test) || !zero_or_one(c1) || !zero_or_one(c2))
        return n;
    CILNode* then_list = branch(CIL_CopyTree(CIL_Op(n, 1)), n, CIL_CopyTree(c1), conv);
    CILNode* else_list = branch(CIL_CopyTree(CIL_Op(n, 1)), n, CIL_CopyTree(c2), conv);
    CILNode* choice = CIL_NewNode(CIL_IF);
    if (!then_list || !else_list || !choice) {
        if (then_list)
            MilGen_FreeTree(then_list);
        if (else_list)
            MilGen_FreeTree(else_list);
        return n;
    }
    MilGen_SetOperand(choice, 1, CIL_DetachNode(test));
    MilGen_SetOperand(choice, 2, then_list);
    MilGen_SetOperand(choice, 3, else_list);
    const int64_t before = cu_CountVolatileNodes(n);
    cu_ReplaceAndFree(n, choice);
    cu_VolatileAdjust += cu_CountVolatileNodes(choice) - before;
    cu_TraceRewrite(choice, "cu_Transform_ConditionalConstAssign_To_Bitfield(30.2)(%d): stmt:%dを変換した", form,
                    (int)cu_StatementNumber(choice));
    return choice;
}
