/*
 * Emission of pseudo-instructions and pseudo-operations.
 *
 * Every selector (and the refiner when it creates instructions) goes through
 * PS_emit: the instruction code and up to four operand descriptors in
 * assembler order, sources first and the destination last.  The code's
 * template row says which part of which operand lands in which record field,
 * so emission has no per-code paths.  The emitter stamps the record with the
 * current line, the pending stack offset, the block-kind and marking flags and
 * the pending comment.
 */
#ifndef BORVELKX_KXPSEUDOGEN_PS_EMIT_H
#define BORVELKX_KXPSEUDOGEN_PS_EMIT_H

#include <cstdint>

#include "KXPseudoGen/pseudo_code.h"

struct BBlock;
struct DictSymbol;
struct FunctionRecord;
struct ILNode;

enum {
    PSOPND_REG = 0x20,
    PSOPND_IMM = 0x40,
    PSOPND_MEM = 0x60,
    PSOPND_REG_IMM = 0x90,
    PSOPND_LABEL = 0xc0
};

struct PsOperand {
    uint8_t kind;
    uint16_t reg;
    AddressOperand addr;
    int32_t imm;
};

/* Template selectors. */
enum {
    PST_NONE = 0, PST_REVISE = 1, PST_ZERO = 2,
    PST_OP1_REG = 3, PST_OP1_ADDR = 4, PST_OP1_IMM = 5,
    PST_OP2_REG = 6, PST_OP2_ADDR = 7, PST_OP2_IMM = 8,
    PST_OP3_REG = 9, PST_OP3_IMM = 10, PST_OP4_REG = 11, PST_OP4_IMM = 12
};
/* Selectors of the fields Revise, Reg1, Reg2, Reg3, Reg4, Reg5, Imm, Addr. */
struct PsTemplateRow {
    uint8_t revise, reg1, reg2, reg3, reg4, reg5, imm, addr;
};
extern const PsTemplateRow PS_TemplateTable[PS_INSTRUCTION_LAST + 1];

/* Operand constructors: each fills the caller's descriptor and returns it. */
extern const PsOperand PS_EmptyOperand;
PsOperand* PS_opnd_reg(PsOperand* o, uint32_t reg);
PsOperand* PS_opnd_imm(PsOperand* o, int32_t value);
PsOperand* PS_opnd_reg_imm(PsOperand* o, uint32_t reg, int32_t value);
PsOperand* PS_opnd_label(PsOperand* o, uint32_t label, int32_t disp);
PsOperand* PS_opnd_label_diff(PsOperand* o, uint32_t label, uint32_t label2, int32_t disp);
PsOperand* PS_opnd_symbol_mem(PsOperand* o, uint32_t temp, const DictSymbol* symbol, int32_t disp);
PsOperand* PS_opnd_symbol_kind5(PsOperand* o, const DictSymbol* symbol);
PsOperand* PS_opnd_symbol_kind6(PsOperand* o, const void* symbol);
PsOperand* PS_opnd_mem(PsOperand* o, uint32_t temp, uint32_t base, uint32_t index, int32_t mode, int32_t disp,
                       const DictSymbol* symbol);

/* Emitter state. */
enum { PS_EMIT_APPEND = 1, PS_EMIT_INSERT = 2 };
struct PsEmitter {
    int32_t mode;
    int32_t post_pass_insert;
    int32_t pending_stack_offset;
    uint32_t line;
    int32_t block_kind;
    int32_t stack_adjust_pair; /* StackAdjustPair */
    int32_t mem_access_mark;   /* MemAccessMark */
    char pending_comment[201];
    PseudoCode* last_label;
    PseudoCode* first_label;
    BBlock* current_block; /* the block being generated, for its labels */
};
extern PsEmitter PS_Emitter;

PseudoCode* PS_new_code(uint32_t code, int32_t mode);
PseudoCode* PS_emit(uint32_t code, uint32_t revise, const PsOperand* op1, const PsOperand* op2 = nullptr,
                    const PsOperand* op3 = nullptr, const PsOperand* op4 = nullptr);
void PS_set_emit_append(void);
void PS_set_emit_insert(void);
void PS_set_stack_offset(int32_t value);
int32_t PS_take_stack_offset(void);
void PS_set_block_kind(int32_t kind);
int32_t PS_get_block_kind(void);
int32_t PGAccessMarkOf(const ILNode* reference);

/* Pseudo-operation constructors. */
PseudoCode* PS_emit_proc(const FunctionRecord* function);
PseudoCode* PS_emit_alt_entry(const void* entry);
PseudoCode* PS_emit_exit(const FunctionRecord* function, const uint32_t* exit_information);
PseudoCode* PS_emit_proc_end(const FunctionRecord* function);
PseudoCode* PS_emit_comment(const char* text);
PseudoCode* PS_emit_label(uint32_t label);
PseudoCode* PS_emit_label_ex(uint32_t label, uintptr_t value, int32_t secondary);
PseudoCode* PS_emit_block_label(uint32_t label, uintptr_t value);
PseudoCode* PS_emit_brtab_top(uint32_t table);
PseudoCode* PS_emit_brtab_end(void);
PseudoCode* PS_emit_statement(int32_t statement);
PseudoCode* PS_emit_bb_end(void);
PseudoCode* PS_emit_begin_no_opt(void);
PseudoCode* PS_emit_end_no_opt(void);
PseudoCode* PS_emit_align(int32_t alignment);
PseudoCode* PS_emit_epilog_line_start(void);
PseudoCode* PS_emit_epilog_line_end(void);
PseudoCode* PS_emit_litdata(uintptr_t a1, uintptr_t a2, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8);
PseudoCode* PS_emit_para_start(void);
PseudoCode* PS_emit_para_end(void);

#endif
