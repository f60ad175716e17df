/*
 * The instruction format table of the object code emitter and the operand
 * encoders that build instruction words from it.  The records are the rows of
 * the target instruction table (MD/md_insn.def: mnemonic, base opcode, operand
 * size, field positions and operand classes) seen with the object side's own
 * operand format, which groups the instructions by how their operand fields
 * are filled rather than by how their operands are spelled.  Code n is record
 * n - 1, the pseudo-op record (30000) is last.
 */
#ifndef BORVELKX_KXFINAL_INSN_FORMAT_H
#define BORVELKX_KXFINAL_INSN_FORMAT_H

#include <cstdint>

struct PseudoCode;

struct InstrFormatEntry {
    uint16_t id;
    char mnemonic[10];
    uint16_t format;
    uint8_t class1;
    uint8_t class2;
    uint32_t extra;
    uint32_t opcode;
    int16_t size;
    int8_t shift[4]; /* -1 no field */
};

enum {
    FORMAT_RECORD_COUNT = 450,
    FORMAT_PSEUDO_OP = 0x42,
    FORMAT_BRANCH = 0x45,
    CLASS_SIGNED_IMM8 = 3,
    CLASS_UNSIGNED_IMM8 = 4,
    CLASS_DISPLACEMENT = 10,
    CLASS_GBR_DISP = 12,
    CLASS_DELAYED = 21,
    CLASS_IMM3 = 57
};

/* The record at an index (0 to 449). */
const InstrFormatEntry& orv_format_entry(int32_t index);
/* The index of the record of an instruction id, -1 when there is none. */
int32_t orv_find_format(uint16_t id);

/* The field of a register shifted to its position; 0 without a field. */
uint32_t obj_reg_field(uint32_t reg, int32_t shift);
/* word with the current instruction's immediate encoded by the entry's first
 * operand class. */
uint32_t obj_imm_field(int32_t imm, uint32_t word);
/* The instruction word of the current instruction by its operand format (the
 * fields ORed into the base opcode), without writing it.  The object pass and
 * the listing pass both build words here. */
uint32_t obj_operand_word(void);
/* Encodes the current instruction by its format and writes it. */
void obj_emit_operands(void);

#endif
