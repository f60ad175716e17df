/*
 * The target instruction table: for every instruction code of the pseudo-code
 * stream its assembler mnemonic, operand format, operand kinds, base machine
 * encoding, operand size and the bit positions of its operand fields, and one
 * terminator row for the pseudo-operations (code 30000).  The assembly writer
 * takes mnemonics and formats from it, the object writer the encodings.
 */
#ifndef BORVELKX_KXFINAL_INSN_TABLE_H
#define BORVELKX_KXFINAL_INSN_TABLE_H

#include <cstdint>

struct InsnTableEntry {
    uint16_t code;
    char mnemonic[10];
    uint16_t format;
    uint8_t kinds[3];
    uint32_t opcode;
    int16_t size;
    uint8_t fields[4];
};

enum {
    INSN_ROW_COUNT = 449,        /* instruction rows; the terminator follows */
    INSN_TERMINATOR_CODE = 30000,
    INSN_NO_FIELD = 0xFF,
    INSN_FORMAT_PSEUDO = 0x42,
    INSN_KIND_DELAYED = 0x15     /* second kind of a branch with a delay slot */
};

extern const InsnTableEntry orv_insn_table[INSN_ROW_COUNT + 1];

/* The position of the row of code, -1 when no row has it. */
int32_t orv_find_instruction(uint16_t code);

/* Whether the PC load `here` opens a position-independent address sequence
 * (MOVA, ADD and the MOVA_FC record follow, pseudo-operations aside). */
struct PseudoCode;
bool orv_opens_pic_sequence(const PseudoCode* here);

bool Insn_IsPseudo(const InsnTableEntry& row);
bool Insn_Is32Bit(const InsnTableEntry& row);
bool Insn_IsDelayedBranch(const InsnTableEntry& row);
/* A KX-M instruction: codes 384 to 448 but those every model has. */
bool Insn_IsKxmOnly(uint32_t code);
bool Insn_IsDsp(uint32_t code);

#endif
