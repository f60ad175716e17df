/*
 * The assembly-instruction writer: one pseudo-code record of the stream
 * becomes one or more lines of the assembly source, with its mnemonic, its
 * operand text, the literal-pool references and the far forms of branches and
 * calls.  The pieces share the line being built and the writer's state of the
 * unit, both held here.
 *
 * The pseudo-code record's fields, as the writer reads them: register A, B
 * and C are Reg1, Reg2 and Reg3; the immediate is Imm; the target kind, the
 * target and the second target word are AddrKind, AddrLabel and AddrLabel2;
 * the displacement with its index and base registers AddrDisp, AddrIndex and
 * AddrBase; the form flags are RefineFlags[3], the literal width mark
 * RefineFlags[1] and the position flags RefineFlags[2]; the comment hangs
 * from AddInfo; a pseudo-operation holds its value in Args[0].
 */
#ifndef BORVELKX_KXFINAL_ORV_ASM_H
#define BORVELKX_KXFINAL_ORV_ASM_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "KXPseudoGen/pseudo_code.h"

struct DictSymbol;
struct FunctionRecord;
struct RfLitTable;
struct SectionTableEntry;

/* The line being built: an empty text is an empty field. */
struct AsmLine {
    std::string label;
    std::string mnemonic;
    std::string operand;
    std::string comment;
};

/* A literal pool as the refiner placed it (a PS_LITDATA record). */
struct AsmPool {
    uint32_t label;
    const RfLitTable* words;
    const RfLitTable* longs;
    int32_t odd_start;   /* the pool begins at an address of the form 4k+2 */
    int32_t reserved;    /* one reserved word follows the pool */
    const PseudoCode* record;
};

struct AsmWriterState {
    AsmLine line;
    std::string pending_label;
    int32_t delay_slot;
    int32_t para_open;
    uint32_t para_opcodes;
    int32_t pending_load;   /* 0 none, 1 MOV.W, 2 MOV.L */
    int32_t long_entry;     /* the jump-table entry just composed is 4 bytes */
    int32_t width_mark;
    int32_t pic_sequence;
    int32_t inline_asm;
    int32_t stream_ended;
    const FunctionRecord* function;
    SectionTableEntry* section;   /* the current section: its end is the location counter */
    uint32_t location_fallback;
    /* literal pools */
    AsmPool current;
    AsmPool home;
    int32_t switch_mark;
    const PseudoCode* const* ahead;  /* the pools still ahead, in stream order */
    int32_t ahead_count;
    int32_t ahead_first;
    int32_t stack_end_used;
};
extern AsmWriterState Asm;

/* Prepares the writer for a unit (the pools of the stream, the state). */
void orv_asm_begin_unit(void);

/* Instruction lines (orv_asm_instr.cpp). */
void orv_asm_instruction(void);
bool orv_find_literal_pool(const PseudoCode* record);
void orv_flush_asm_line(void);
void orv_compose_instruction(void);
uint32_t& orv_location(void);
/* The register's name: the name table's entry, NULL_PSCODE beyond it. */
const char* orv_reg_name(uint32_t reg);
/* Label texts and decimal offsets as operand pieces. */
std::string orv_label(uint32_t number);
std::string orv_pool_reference(int32_t offset);
const char* orv_record_comment(const PseudoCode& record);

/* Operand texts (orv_asm_operand.cpp). */
void orv_compose_operands(void);
void orv_put_reg(uint32_t r);
void orv_put_comma_reg(uint32_t r);
void orv_put_ind(uint32_t r);
void orv_put_disp(int32_t displacement, uint32_t r);
void orv_put_imm(int32_t value);
void orv_put_call_target(void);
void orv_put_pc_relative(uintptr_t target, uint32_t r);

/* Literal pools (orv_asm_pool.cpp). */
int32_t orv_literal_find(int32_t size, uint32_t dataid, uint32_t value, uint32_t addend, const void* symbol);
int32_t orv_literal_find_any(int32_t size, uint32_t dataid, uint32_t value, uint32_t addend, const void* symbol);
void orv_write_literal_pool(void);
void orv_select_literal_load(void);
int32_t orv_symbol_label(const DictSymbol* symbol);
uint32_t orv_label_address(uint32_t label);
void orv_make_pool_current(const PseudoCode* record);

/* Far branches, jump tables, calls and checks (orv_asm_branch.cpp). */
void orv_far_branch(void);
void orv_far_branch_braf(void);
void orv_jump_table_entry(void);
void orv_put_repeat_label(void);
uint32_t orv_put_call(void);
void orv_check_dsp_operands(const uint32_t operands[3]);
void orv_check_reg_operands(void);
uint32_t orv_proc_value(const DictSymbol* symbol);
/* The displacement checks of the PC-relative forms (none once inline assembly
 * was written); bits 8 and 12 for branches, 0 for MOVA. */
void orv_check_branch_reach(uint32_t label, int32_t bits);
void orv_check_literal_reach(int32_t offset, int32_t size);

/* Function header and local-static labels (orv_asm_func.cpp). */
void orv_function_header(const FunctionRecord* function);
/* Whether a function is one of the entry functions of the program (#pragma entry). */
bool orv_is_entry_function(const DictSymbol* symbol);
int32_t orv_frame_size(const FunctionRecord* function);
std::string orv_function_label(const DictSymbol* symbol);
int32_t orv_find_static_label(const void* entry, int32_t offset_low, int32_t offset_high);
int32_t orv_new_static_label(const DictSymbol* symbol, int32_t offset_low, int32_t offset_high);
int32_t orv_static_label_current(void);
void orv_reset_static_labels(void);
/* The labels made so far, and the return to that state (a pass that is run
 * again makes its labels again). */
size_t orv_static_label_count(void);
void orv_truncate_static_labels(size_t count);

/* Source-line records (orv_asm_line.cpp). */
void orv_line_records(void);
void orv_line_at_function_start(const FunctionRecord* function);
std::string orv_source_path(uint16_t file);

/* The code-section selection of the section writer. */
void orv_section_directive(int32_t kind, int32_t mode);

#endif
