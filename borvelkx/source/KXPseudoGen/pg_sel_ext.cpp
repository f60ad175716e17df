/*
 * The selectors that change the width or arrangement of an integer: sign and
 * zero extensions, byte and half swaps, the middle word of a register pair and
 * saturation.  Each reads one register and writes another, so the
 * two-address rule does not apply, except to saturation, which works in place.
 */
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pg_regstate.h"
#include "KXPseudoGen/pg_selectors.h"
#include "MD/md_lil_fields.h"

// Emits the integer instructions that extend, swap, extract or saturate a register. Most selectors
// validate the node, choose an opcode from a size or type held in it, and hand over to OneToOne,
// which obtains the registers, emits source then destination and releases the destination. The
// extraction and the saturation fetch registers themselves because their operand lists differ.
// ExtError does not return, so no path emits with NULL_PSCODE.
#define PG_INT_SOURCE "KXPseudoGen/int_node"

[[noreturn]] static void ExtError(int line, const char* text) { LogicalError(PG_INT_SOURCE, line, 1, text, nullptr); }

static bool IsKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

// The kind is passed on to pgOneRegister together with the node. The destination is held until
// after the emission, and it is the only register released here.
static void OneToOne(int32_t kind, ILNode* expression, ILNode* destination, uint32_t code)
{
    int32_t s, d;
    pgOneRegister(kind, expression, destination, &s, &d);
    PsOperand o1, o2;
    PS_emit(code, 0, PS_opnd_reg(&o1, (uint32_t)s), PS_opnd_reg(&o2, (uint32_t)d));
    PGFreeRegister(d);
}

int32_t PGSignExtendNode(ILNode* expression, ILNode* destination)
{
    uint32_t code = NULL_PSCODE;
    // A node of another kind is turned into size 0, so a single default case reports both a wrong
    // kind and an unsupported size.
    switch (IsKind(expression, IL_SIGN_EXTEND) ? Lil_GetField(expression, LF_SourceByteSize) : 0) {
    case 1: code = KXEXTSB; break;
    case 2: code = KXEXTSW; break;
    default: ExtError(__LINE__, "an invalid size before extension");
    }
    OneToOne(IL_SIGN_EXTEND, expression, destination, code);
    return 0;
}

// Serves as the zero extension: a field of 8 bits becomes EXTUB and one of 16 bits EXTUW. Other
// lengths are refused, as are left-aligned results and 8-byte results, before any register is
// touched.
int32_t PGBitfieldGetNode(ILNode* expression, ILNode* destination)
{
    if (!IsKind(expression, IL_BITFIELD_GET))
        ExtError(__LINE__, "a node of the wrong kind");
    if (Lil_GetField(expression, LF_BitfieldGetLeftAligned))
        ExtError(__LINE__, "the target cannot store an extended result left-aligned");
    if (Attr_IntByteSize((uint32_t)IL_Word(expression, IL_WORD_ATTRIBUTE)) == 8)
        ExtError(__LINE__, "no extending load to 8 bytes");
    uint32_t code = NULL_PSCODE;
    switch (Lil_GetField(expression, LF_BitfieldGetBitLength)) {
    case 8: code = KXEXTUB; break;
    case 16: code = KXEXTUW; break;
    default: ExtError(__LINE__, "only 1- and 2-byte extensions");
    }
    OneToOne(IL_BITFIELD_GET, expression, destination, code);
    return 0;
}

int32_t PGSwapNode(ILNode* expression, ILNode* destination)
{
    if (!IsKind(expression, IL_SWAP))
        ExtError(__LINE__, "a node of the wrong kind");
    if (Lil_TypeKind(expression) != ATTR_KIND_INTEGER)
        ExtError(__LINE__, "a swap of a value that is not an integer");
    uint32_t code = NULL_PSCODE;
    // The type decides what is exchanged: bytes for a 2-byte value, so 0x1234 becomes 0x3412, and
    // halves for a 4-byte value, so 0x12345678 becomes 0x56781234. Signedness makes no difference.
    switch (PGGetAttrCode(expression)) {
    case ATTR_SIGNED_INT_2:
    case ATTR_UNSIGNED_INT_2: code = KXSWAPB; break;
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4: code = KXSWAPW; break;
    default: ExtError(__LINE__, "a swap of an invalid type");
    }
    OneToOne(IL_SWAP, expression, destination, code);
    return 0;
}

int32_t PGXtrctNode(ILNode* expression, ILNode* destination)
{
    PGTwoRegisters r;
    pgTwoRegister(IL_XTRCT, expression, destination, &r);
    PsOperand o1, o2;
    // Only the second source and the destination are written as operands. For a pair holding
    // 0x1122334455667788 the middle word is 0x33445566.
    PS_emit(KXXTRCT, 0, PS_opnd_reg(&o1, (uint32_t)r.second), PS_opnd_reg(&o2, (uint32_t)r.destination));
    PGFreeRegister(r.destination);
    return 0;
}

int32_t PGClipNode(ILNode* expression, ILNode* destination)
{
    // Saturation yields more than the value, hence the demand for a PAIR destination, which is
    // checked before the registers are requested.
    if (!IsKind(expression, IL_CLIP) || !IsKind(destination, IL_PAIR))
        ExtError(__LINE__, "a saturation node of the wrong kind or without a PAIR destination");
    int32_t s, d;
    pgOneRegister(IL_CLIP, expression, destination, &s, &d);
    if (Lil_TypeKind(expression) != ATTR_KIND_INTEGER)
        ExtError(__LINE__, "a saturation of a value that is not an integer");
    // Selects between the unsigned and signed limits: for one byte, 300 saturates to 255 with the
    // unsigned form and to 127 with the signed one.
    const bool logical = Lil_GetField(expression, LF_ClipIsLogical) != 0;
    uint32_t code = NULL_PSCODE;
    switch (Lil_GetField(expression, LF_ClipByteSize)) {
    case 1: code = logical ? KXCLIPUB : KXCLIPSB; break;
    case 2: code = logical ? KXCLIPUW : KXCLIPSW; break;
    default: ExtError(__LINE__, "an invalid saturation size");
    }
    if (PG_RegisterClass(s) != RCLASS_GENERAL || !PG_IsKxmModel())
        ExtError(__LINE__, "an illegal register or processor for a saturation");
    PsOperand o;
    // The instruction has a single operand, read and rewritten in place, so the source register is
    // the one named and d is merely released.
    PS_emit(code, 0, PS_opnd_reg(&o, (uint32_t)s));
    PGFreeRegister(d);
    return 0;
}
