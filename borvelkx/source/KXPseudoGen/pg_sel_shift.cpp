/*
 * Shifts and rotates.  The target shifts by a constant only by 1, 2, 8 or 16
 * positions in one instruction, and by a register count with the dynamic
 * shifts; a shift by any other constant arrives already broken into such
 * steps.  The left shift by two that scales a switch index is emitted as the
 * case shift, which names the base label of the jump table that follows.
 */
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pg_regstate.h"
#include "KXPseudoGen/pg_selectors.h"
#include "MD/md_lil_fields.h"

#define PG_INT_SOURCE "KXPseudoGen/int_node"

[[noreturn]] static void ShiftError(int line, const char* text) { LogicalError(PG_INT_SOURCE, line, 1, text, nullptr); }

static bool IsKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

static const ILNode* Expression(const ILNode* head) { return head ? IL_Op(head, 1) : nullptr; }

/* The shift scales a switch index: the next statement of the block is the
 * branch table, or a copy followed by the branch table. */
static bool IsCaseShift(const ILNode* node)
{
    const ILNode* head = IL_GetStmtHead(node);
    if (!head)
        return false;
    /* the allocator may leave copies of the index between the shift and the
     * table */
    for (const ILNode* next = IL_NextElement(head); next; next = IL_NextElement(next)) {
        const ILNode* e = Expression(next);
        if (IsKind(e, IL_BRANCH_TABLE))
            return true;
        if (!IsKind(e, IL_LIL_ASSIGN) || !IsKind(IL_Op(e, 2), IL_INT_COPY))
            return false;
    }
    return false;
}

int32_t PGLeftShiftNode(ILNode* expression, ILNode* destination)
{
    PGTwoRegisters r;
    pgTwoRegister(IL_LEFT_SHIFT, expression, destination, &r);
    if (r.destination != r.first)
        ShiftError(__LINE__, "the target register differs from the register of the node's first child");
    const bool logical = Lil_GetField(expression, LF_LeftShiftIsLogical) != 0;
    PsOperand o1, o2;
    if (!r.is_immediate) {
        /* the dynamic shifts exist from the third processor kind on, and on the extended models */
        if (PG_ProcessorKind() < 2 && !PG_IsKxmModel())
            ShiftError(__LINE__, "a shift by a register count on a model without dynamic shifts");
        PS_emit(logical ? KXSHLD : KXSHAD, 0, PS_opnd_reg(&o1, (uint32_t)r.second),
                PS_opnd_reg(&o2, (uint32_t)r.destination));
        PGFreeRegister(r.destination);
        return 0;
    }
    uint32_t code = NULL_PSCODE;
    switch (r.immediate.value) {
    case 1: code = logical ? KXSHLL : KXSHAL; break;
    case 2:
        if (IsCaseShift(expression)) {
            /* the base label of the branch table that comes next: the first
             * of its two labels, or the second on the first model (whose
             * entries are relative to the table) */
            PS_emit(KXCASESHL, 0, PS_opnd_reg(&o1, (uint32_t)r.destination),
                    PS_opnd_label(&o2, PG_get_label_counter() + (PG_ProcessorKind() == 0 ? 1 : 0), 0));
            PGFreeRegister(r.destination);
            return 0;
        }
        code = KXSHLL2;
        break;
    case 8: code = KXSHLL8; break;
    case 16: code = KXSHLL16; break;
    default: ShiftError(__LINE__, "an invalid left shift count");
    }
    PS_emit(code, 0, PS_opnd_reg(&o1, (uint32_t)r.destination));
    PGFreeRegister(r.destination);
    return 0;
}

int32_t PGRightShiftNode(ILNode* expression, ILNode* destination)
{
    PGTwoRegisters r;
    pgTwoRegister(IL_RIGHT_SHIFT, expression, destination, &r);
    if (r.destination != r.first)
        ShiftError(__LINE__, "the target register differs from the register of the node's first child");
    if (!r.is_immediate)
        ShiftError(__LINE__, "an invalid right shift node");
    uint32_t code = NULL_PSCODE;
    switch (r.immediate.value) {
    case 1: code = Lil_GetField(expression, LF_RightShiftIsLogical) ? KXSHLR : KXSHAR; break;
    case 2: code = KXSHLR2; break;
    case 8: code = KXSHLR8; break;
    case 16: code = KXSHLR16; break;
    default: ShiftError(__LINE__, "an invalid right shift count");
    }
    PsOperand o;
    PS_emit(code, 0, PS_opnd_reg(&o, (uint32_t)r.destination));
    PGFreeRegister(r.destination);
    return 0;
}

static void Rotate(int32_t kind, ILNode* expression, ILNode* destination, uint32_t plain, uint32_t through_t)
{
    int32_t s, d;
    pgOneRegister(kind, expression, destination, &s, &d);
    if (d != s)
        ShiftError(__LINE__, "the target register differs from the register of the node's first child");
    uint32_t code = plain;
    if (ILNode* carry = IL_Op(expression, 3)) {
        if (pgOperandRegister(carry, PGGetAttrCode(expression), PGGetRegisterType(expression)) != PG_TRegister())
            ShiftError(__LINE__, "the register of the rotated bit is illegal");
        code = through_t;
    }
    PsOperand o;
    PS_emit(code, 0, PS_opnd_reg(&o, (uint32_t)d));
    PGFreeRegister(d);
}

int32_t PGLeftRotateNode(ILNode* expression, ILNode* destination)
{
    Rotate(IL_LEFT_ROTATE, expression, destination, KXROTL, KXROTCL);
    return 0;
}

int32_t PGRightRotateNode(ILNode* expression, ILNode* destination)
{
    Rotate(IL_RIGHT_ROTATE, expression, destination, KXROTR, KXROTCR);
    return 0;
}
