/*
 * The immediate-load forms of the processors with 20-bit immediates (MOVI20,
 * MOVI20S and the MOVI20S pairs with OR #imm8,R0 or ADD #imm8,Rn): which form
 * can load a value or an address, the check that a record's value fits its
 * form, the operand text of these instructions, their immediate bits and
 * relocations in the object; and the one spelling of a symbol operand (a
 * name, or a section-address operator) that every writer of final output
 * uses.
 */
#ifndef BORVELKX_MD_INSN_FORMAT_IMM_H
#define BORVELKX_MD_INSN_FORMAT_IMM_H

#include <cstdint>
#include <string>

struct PseudoCode;

enum ImmFormFlags : uint32_t {
    IMM_FORM_MOV8 = 0x00001,
    IMM_FORM_MOVI20 = 0x00010,
    IMM_FORM_MOVI20S = 0x00100,
    IMM_FORM_MOVI20S_OR = 0x01000,
    IMM_FORM_MOVI20S_ADD = 0x10000
};

enum : uint16_t { PS_MOVI8 = 102, PS_MOVI20 = 434, PS_MOVI20S = 435, PS_ORI8S = 436, PS_ADDI8S = 437 };

/* Pair flags of a MOVI20S: alone, first half of an OR pair, of an ADD pair. */
enum { IMM_PAIR_PLAIN = 0x02, IMM_PAIR_OR = 0x04, IMM_PAIR_ADD = 0x08 };

uint32_t orv_imm_range_forms(int64_t low, int64_t high);
/* The width of the absolute address that reaches a dictionary symbol: 16,
 * 20, 28 or 32, or 0 when no setting gives one. */
int32_t orv_symbol_address_class(const void* symbol);
/* 1 when the symbol's address, at the current record's displacement, may be
 * loaded from a 2-byte literal. */
int32_t orv_symbol_fits_16(const void* symbol);
uint32_t orv_symbol_imm_forms(const void* symbol, int32_t value);
/* The pseudo-code of the shortest form, 0 when the value needs a pool. */
uint16_t orv_pseudo_code_of_operand(const void* symbol, int32_t value, uint32_t reg);

/* 1 when the record's value or symbol fits its form; 0 with the reason in
 * orv_imm20_check_text. */
int32_t orv_check_imm20_operand(const PseudoCode* record);
const char* orv_imm20_check_text(void);

/* The operand ("#..." without the register) and the comment of codes 434 to
 * 437; orv_imm20_operand_text puts them into the current line. */
void orv_imm20_operand_strings(const PseudoCode* record, std::string* operand, std::string* comment);
void orv_imm20_operand_text(const PseudoCode* record);
/* The immediate bits of the instruction word; in the object pass records
 * the relocations of a symbol operand. */
uint32_t orv_imm20_operand_bits(const PseudoCode* record);
/* Writes the load of the record's symbol address into reg as the
 * instruction(s) of code (the form orv_pseudo_code_of_operand chose): with
 * put_line only their lines, through it (the writers that keep their own
 * lines: the assembly source and the object listing); otherwise in object
 * output their words and relocations, in assembly output their lines. */
typedef void (*Imm20LineWriter)(const char* mnemonic, const std::string& operand, const std::string& comment);
void orv_expand_imm20_load(const PseudoCode* record, uint16_t code, uint32_t reg, Imm20LineWriter put_line);

/* The text of a symbol operand and its operator kind (0 name, 1 start, 2 end,
 * 3 size of a section); the internal label number, or -1 for a name. */
int32_t orv_symbol_text(std::string* text, int32_t* kind, const void* symbol, int32_t offset);
int32_t orv_current_symbol_text(std::string* text, int32_t* kind);

const char* orv_label_text(int32_t n);
void orv_decimal_text(int32_t v, char* out);
void orv_short_decimal_text(int32_t v, char* out);
void orv_small_decimal_text(int32_t v, char* out);
const char* orv_internal_error_text(int32_t code, uint32_t value);

#endif
