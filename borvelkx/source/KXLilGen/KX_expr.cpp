/*
 * What every expression operator of LIL generation shares: the model
 * classes the handlers choose by, the word type, constants that later steps
 * read back, instructions that write a second register (the T bit, MACH and
 * MACL), the in-place rule of the two-address instructions, and the check
 * that warns of a division by a constant zero before the division is lowered.
 *
 * The in-place rule: the target's arithmetic overwrites its first operand.
 * When the expression is the source of x = x op y the operation may work on
 * x's own register and be handed back bare, for the assignment to place;
 * otherwise the first operand is copied into a fresh register and the
 * operation writes into that copy.
 */
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"

#include "cmn/message.h"

/* --- Models and word types ------------------------------------------------ */

bool lilCpuHasDynamicShift(void) { return MD_CpuHasDynamicShift(); }

bool lilCpuHasDmul(void) { return !MD_CpuIs(MD_CPU_KXA); }

int32_t lilWordAttr(void) { return (opt_lilgen_64bit || opt_lilgen_64bit_inst) ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4; }

bool lilIsUnsignedAttr(int32_t attr)
{
    switch (attr) {
    case ATTR_UNSIGNED_INT_1: case ATTR_UNSIGNED_INT_2: case ATTR_UNSIGNED_INT_4: case ATTR_POINTER:
    case ATTR_UNSIGNED_INT_8: return true;
    default: return false;
    }
}

ILNode* lilMakeCountConst(int32_t value, int32_t attr)
{
    return lilMakeLilConst((uint32_t)value, (uint32_t)(value >> 31), attr);
}

void lilAssignToPair(ILNode* first, ILNode* second, ILNode* value)
{
    ILNode* ignored = nullptr;
    /* a PAIR lists its second operand first */
    ILNode* pair = lilMakeNode(IL_PAIR, second, first, ATTR_VOID, &ignored, CONTEXT_NOT_REQUIRES_LEAF);
    lilMakeNode(IL_LIL_ASSIGN, pair, value, ATTR_VOID, &ignored, CONTEXT_NO_RESULT);
}

ILNode* lilGenInPlaceWithT(int32_t kind, ILNode* value, ILNode* b, int32_t attr, bool reads_t, ILNode** op_out)
{
    ILNode* ignored = nullptr;
    lilClearLastUse(value);
    ILNode* target = lilCopyOperandUnmarked(value);
    ILNode* result = lilCopyOperandUnmarked(value);
    ILNode* op = lilMakeNode(kind, value, b, attr, &ignored, CONTEXT_NOT_REQUIRES_LEAF);
    if (op_out)
        *op_out = op;
    if (reads_t)
        lilSetThirdOperand(op, lilGetConventionTemp(CONV_SR_T));
    lilAssignToPair(target, lilGetConventionTemp(CONV_SR_T), op);
    lilSetLastUse(result);
    return result;
}

/* Whether a tree holds a call: its evaluation may change any memory. */
bool lilTreeHasCall(const ILNode* n)
{
    if (!n)
        return false;
    if (IL_Kind(n) == IL_CALL || IL_Kind(n) == IL_LIB_CALL)
        return true;
    return IL_AnyChild(n, lilTreeHasCall);
}

bool lilHasCallOrVolatile(const ILNode* tree) { return lilHasVolatileReference(tree) || lilTreeHasCall(tree); }

/* --- The in-place rule -------------------------------------------------------- */

ILNode* lilGenFirstOperand(ILNode* node, ILNode* operand, bool in_place, int32_t attr, bool compare_attr,
                           EvalContext context, EvalContext* flags)
{
    (void)node;
    if (in_place) {
        *flags = CONTEXT_NOT_REQUIRES_LEAF;
        return lilGenExpr(operand, CONTEXT_DEFAULT).part[0];
    }
    ILNode* first = lilGenExpr(operand, CONTEXT_FRESH_TEMP).part[0];
    const bool same = !compare_attr || (IL_KindTable[IL_Kind(first)].typed && lilGetNodeAttr(first) == attr);
    /* a constant or an address constant stays where it is: nothing to write into */
    if (same && first && IL_Kind(first) != IL_LIL_CONST && IL_Kind(first) != IL_IMMEDIATE)
        *flags = CONTEXT_TARGET_1ST_OPERAND;
    else
        *flags = context;
    return first;
}

/* --- Division by a constant zero ------------------------------------------------ */

static bool is_zero_constant(const ILNode* c)
{
    const int32_t attr = lilGetNodeAttr(c);
    switch (attr) {
    case 1: case 2: case 3: case 4: case 5: case 6: return lilGetSignedIntConst(c) == 0;
    case 8: case 18: return lilGetUnsignedIntConst(c) == 0;
    case 9: case 10: {
        double v = 1.0;
        bool single = false;
        if (!lilGetFloatConstValue(c, &v, &single))
            return false;
        return v == 0.0; /* a NaN compares unequal */
    }
    case 19: case 20: case 21: case 22: {
        const Csym* s = IL_WordPtr<Csym>(c, IL_WORD_SYMBOL);
        return s && Csym_Low(s) == 0 && Csym_High(s) == 0;
    }
    default: LOGICAL_ERROR(1, "CONSTの型不正");
    }
}

void lilCheckZeroDivisor(ILNode* divisor, int32_t line, int32_t file)
{
    while (divisor && (IL_Kind(divisor) == IL_CONV || IL_Kind(divisor) == IL_MINUS))
        divisor = IL_Op(divisor, 1);
    if (!divisor || IL_Kind(divisor) != IL_CONST)
        return;
    if (is_zero_constant(divisor))
        Msg_Output(KX_FindFunctionEntry((int16_t)file), line, 1501, nullptr);
}

/* The source position of the MIL statement that holds the node: the unit's
 * position table, one record per statement number. */
void lilStatementPosition(const ILNode* node, int32_t* line, int32_t* file)
{
    *line = 0;
    *file = 0;
    const ILNode* head = IL_GetStmtHead(node);
    if (!head || !StatementPositionTable)
        return;
    const int32_t n = IL_Word32(head, IL_WORD_STMT_NO);
    const int32_t count = MilGen_FileInfo ? MilGen_FileInfo->NumOfStmts : 0;
    if (n <= 0 || n >= count)
        return;
    *line = (int32_t)(StatementPositionTable[2 * n] >> 8);
    *file = (int32_t)(StatementPositionTable[2 * n + 1] & 0xFFFF);
}

void lilCheckDivisionByZero(ILNode* node)
{
    if (!opt_lilgen_kxc_check_division_by_zero || (KX_Cominf && KX_Option_Is_LangCpp()))
        return;
    const int32_t k = IL_Kind(node);
    if (k != IL_DIV && k != IL_MOD)
        return;
    int32_t line = 0, file = 0;
    lilStatementPosition(node, &line, &file);
    lilCheckZeroDivisor(IL_Op(node, 2), line, file);
}
