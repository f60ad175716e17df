/*
 * Multiplies, divides and multiply-accumulates.  The target multiplies into
 * MACL (the 32-bit product) or MACH:MACL (the 64-bit product); reading the
 * product back is a special-register copy of its own.  Only the extended
 * models multiply into a general register and divide in hardware.
 */
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pg_regstate.h"
#include "KXPseudoGen/pg_selectors.h"
#include "MD/md_lil_fields.h"

// Emits the pseudo instructions for integer multiply, divide and multiply-accumulate nodes; a
// multiply takes a second one when its product has to land in a general register. The multiply and
// divide selectors get their registers from pgTwoRegister, while the multiply-accumulate collects
// three from the list under its PAIR child. Registers, operand sizes and the processor model are
// tested before the instruction goes out, and a mismatch ends in MpyError. Each selector also ends
// the use of registers it holds, so a register number must not be looked up again after that
// point.
#define PG_INT_SOURCE "KXPseudoGen/int_node"

// Must stay noreturn: the guards below have no else path, and code would still be NULL_PSCODE at
// the emit if an error came back.
[[noreturn]] static void MpyError(int line, const char* text) { LogicalError(PG_INT_SOURCE, line, 1, text, nullptr); }

static bool IsKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

int32_t PGIntMpyNode(ILNode* expression, ILNode* destination)
{
    PGTwoRegisters r;
    pgTwoRegister(IL_INT_MPY, expression, destination, &r);
    PsOperand o1, o2;
    if (PG_IsKxmModel() && Lil_GetField(expression, LF_IntMpyTargetIsReg)) {
        // This form has no field for the second factor, which is fixed to R0. The operands go out
        // second before first, the reverse of the plain multiply further down.
        if (r.second != PSR_R0)
            MpyError(__LINE__, "KXMULR with a register other than R0");
        PS_emit(KXMULR, 0, PS_opnd_reg(&o1, (uint32_t)r.second), PS_opnd_reg(&o2, (uint32_t)r.first));
        PGFreeRegister(r.destination);
        return 0;
    }
    const bool pair = IsKind(destination, IL_PAIR);
    // The multiply overwrites MACL, and MACH too when the target is a PAIR, so neither may hold a
    // factor. MACH is tested only for a PAIR because the 32-bit product is read from MACL alone.
    if (r.first == PSR_MACL || r.second == PSR_MACL)
        MpyError(__LINE__, "MACL allocated to something other than the target");
    if (pair && (r.first == PSR_MACH || r.second == PSR_MACH))
        MpyError(__LINE__, "MACH allocated to something other than the target");
    const uint32_t attribute = (uint32_t)IL_Word(expression, IL_WORD_ATTRIBUTE);
    const int32_t size = Attr_IntByteSize(attribute);
    const bool is_signed = (attribute & ATTRIB_IS_SIGNED) != 0;
    uint32_t code = NULL_PSCODE;
    // The PAIR test comes before the size test, since a 4-byte operand fits both forms. A signed
    // 4-byte node gives KXDMULS with a PAIR target and KXMUL without one; an unsigned 2-byte node
    // aimed at R3 gives KXMULUW, then KXSTSMACL from MACL to R3.
    if (pair) {
        if (PG_ProcessorKind() == 0)
            MpyError(__LINE__, "a 64-bit multiply on a model without one");
        if (size != 4)
            MpyError(__LINE__, "an invalid arithmetic byte size");
        code = is_signed ? KXDMULS : KXDMULU;
    } else if (size == 4) {
        /* the first model multiplies only 16-bit factors */
        if (PG_ProcessorKind() == 0)
            MpyError(__LINE__, "a 32-bit multiply on a model without one");
        code = KXMUL;
    } else if (size == 1 || size == 2) {
        code = is_signed ? KXMULSW : KXMULUW;
    } else {
        MpyError(__LINE__, "an invalid arithmetic byte size");
    }
    PS_emit(code, 0, PS_opnd_reg(&o1, (uint32_t)r.first), PS_opnd_reg(&o2, (uint32_t)r.second));
    /* a product whose target is a general register (the extended models'
     * multiply without MULR, as the block-local allocation leaves it) is
     * read back from MACL; the multiply alone leaves the target unset */
    if (!pair && r.destination >= PSR_R0 && r.destination <= PSR_R15)
        PS_emit(KXSTSMACL, 0, PS_opnd_reg(&o1, PSR_MACL), PS_opnd_reg(&o2, (uint32_t)r.destination));
    PGFreeRegister(r.destination);
    return 0;
}

int32_t PGIntDivNode(ILNode* expression, ILNode* destination)
{
    if (!PG_IsKxmModel())
        MpyError(__LINE__, "a division node on a model without divide instructions");
    PGTwoRegisters r;
    pgTwoRegister(IL_INT_DIV, expression, destination, &r);
    PsOperand o1, o2;
    // The divisor goes first and the dividend second, so the pair is swapped against the order of
    // the node's children.
    PS_emit(Lil_GetField(expression, LF_IntDivIsLogical) ? KXDIVU : KXDIVS, 0, PS_opnd_reg(&o1, (uint32_t)r.second),
            PS_opnd_reg(&o2, (uint32_t)r.first));
    PGFreeRegister(r.destination);
    return 0;
}

int32_t PGLilMacNode(ILNode* expression, ILNode* /*destination*/)
{
    if (!IsKind(expression, IL_LIL_MAC))
        MpyError(__LINE__, "a node of the wrong kind");
    ILNode* pair = IL_Op(expression, 1);
    if (!IsKind(pair, IL_PAIR))
        MpyError(__LINE__, "the first child of a multiply-accumulate is not a PAIR");
    // The mark is global emitter state that records pick up as they are emitted. It has to be set
    // before PS_emit and cleared at the end, or later unrelated records would carry it.
    PS_Emitter.mem_access_mark = PGAccessMarkOf(IL_Op(expression, 3));
    const int32_t type = PGGetAttrCode(expression);
    const int32_t reg_type = PGGetRegisterType(expression);
    ILNode* e[3] = {};
    int32_t n = 0;
    // The bound keeps a longer list from running past e; a shorter one is rejected just below.
    for (ILNode* x = IL_ListFirst(pair); x && n < 3; x = IL_NextElement(x))
        e[n++] = x;
    if (n != 3)
        MpyError(__LINE__, "a multiply-accumulate without three registers");
    int32_t reg[3];
    // Three separate passes: all registers are required before any is looked up, and none is
    // released while another is still being searched. The requirement uses the attribute type, the
    // search the register type.
    for (int32_t i = 0; i < 3; ++i)
        PGRequireRegister(e[i], PGRequiredRegNo(e[i]), type);
    for (int32_t i = 0; i < 3; ++i)
        reg[i] = PGSearchRegister(e[i], reg_type);
    for (int32_t i = 0; i < 3; ++i)
        PGFreeRegister(reg[i]);
    PsOperand o1, o2;
    // Signedness does not matter here: both 2-byte types give KXMACW and both 4-byte types KXMACL.
    // Only the second and third registers are named as operands; the first list element is just
    // required and released.
    if (type == ATTR_SIGNED_INT_2 || type == ATTR_UNSIGNED_INT_2)
        PS_emit(KXMACW, 0, PS_opnd_reg(&o1, (uint32_t)reg[1]), PS_opnd_reg(&o2, (uint32_t)reg[2]));
    else if ((type == ATTR_SIGNED_INT_4 || type == ATTR_UNSIGNED_INT_4) && PG_ProcessorKind() == 0)
        MpyError(__LINE__, "a 32-bit multiply-accumulate on a model without one");
    else if (type == ATTR_SIGNED_INT_4 || type == ATTR_UNSIGNED_INT_4)
        PS_emit(KXMACL, 0, PS_opnd_reg(&o1, (uint32_t)reg[1]), PS_opnd_reg(&o2, (uint32_t)reg[2]));
    PS_Emitter.mem_access_mark = 0;
    return 0;
}
