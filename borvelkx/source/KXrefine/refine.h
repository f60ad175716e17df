/*
 * The refiner: once per unit, after the last function's pseudo-code, it sizes
 * every record of the stream over four runs of the core pass, places the
 * literal pools within reach of their loads, gives every branch, call and
 * constant load its shortest form, fills delay slots and records the final
 * offsets of labels and functions for the final output.
 *
 * This header holds the refiner's tables (location, index, PROC, literal and
 * range tables), the state of a run of the core pass and the pool placement,
 * and every operation the phases share.
 */
#ifndef BORVELKX_KXREFINE_REFINE_H
#define BORVELKX_KXREFINE_REFINE_H

#include <cstdint>

#include "KXPseudoGen/pseudo_code.h"

struct DictSymbol;
struct FunctionRecord;
struct MemSection;

/* --- Code attribute table ------------------------------------------------------- */

struct RfCodeAttr {
    uint16_t code;
    char mnemonic[12];
    uint8_t cls;     /* operand-format class; 66 marks the pseudo-operation entry */
    uint16_t format; /* with the class, the instruction table's format word */
    uint16_t second;
    uint16_t access; /* high byte: memory access size in bytes */
};
enum { RF_CODE_ENTRIES = 451, RF_PSEUDO_CLASS = 66 };
extern RfCodeAttr RF_CodeAttrTable[RF_CODE_ENTRIES];

int32_t RF_find_code_entry(uint32_t code);
bool RF_is_32bit_class(int32_t cls);
/* The class of a record's code; an unknown code is an internal error. */
int32_t RF_class_of(const PseudoCode* p);
int32_t RF_usable_imm_form(int32_t form);

/* --- Tables ------------------------------------------------------------------------- */

enum { RF_BLOCK_RECORDS = 50, RF_INDEX_SLOTS = 512, RF_HASH_CHAINS = 127, RF_SECTIONS = 2052 };

struct RfLocation {
    uint32_t location;
    uint32_t section;
    PseudoCode* record;
    uint32_t referenced;
    uint32_t data_base;
};
struct RfLocationBlock {
    RfLocationBlock* next;
    uint32_t count;
    RfLocation records[RF_BLOCK_RECORDS];
};
struct RfIndexSlot {
    uint32_t label;
    RfLocation* item;
};
struct RfIndexPage {
    RfIndexPage* next;
    RfIndexSlot slots[RF_INDEX_SLOTS];
};
struct RfProc {
    RfProc* next;
    const DictSymbol* pSym;
    uint32_t pLocation;
    uint32_t section;
    uint32_t size;
    uint32_t external;
    uint32_t check_saves;
};
struct RfLiteral {
    RfLiteral* next;
    RfLiteral* hash_next;
    uint32_t kind;
    uint32_t value1;
    uint32_t value2;
    uint32_t position;
    const void* object;
    uint32_t uses;
};
struct RfLitTable {
    RfLiteral* head;
    RfLiteral* tail;
    uint32_t size; /* in units: 2 bytes for a 16-bit table, 4 for a 32-bit one */
    RfLiteral* chains[RF_HASH_CHAINS];
};
struct RfPoolNode {
    PseudoCode* record;
    RfPoolNode* next;
};
struct RfRange {
    uint32_t key;
    int32_t high;
    int32_t low;
};
struct RfRangeBlock {
    RfRangeBlock* next;
    uint32_t count;
    RfRange entries[RF_BLOCK_RECORDS];
};

/* Literal kinds. */
enum {
    RFLIT_INT = 0, RFLIT_DICT_INT = 1, RFLIT_FLOAT = 2, RFLIT_DICT_OTHER = 3, RFLIT_DICT_INT2 = 4,
    RFLIT_SYMBOL = 5, RFLIT_LABEL = 6, RFLIT_LABEL_DIFF = 7, RFLIT_SYMBOL_DIFF = 8, RFLIT_DOUBLE = 9,
    RFLIT_ENTRY = 10, RFLIT_GBR16 = 11, RFLIT_GBR32 = 12, RFLIT_G0_16 = 13, RFLIT_ABS32 = 14
};

struct RfTables {
    MemSection* section;
    RfLocationBlock* label_top;
    RfLocationBlock* label_cur;
    RfIndexPage* index_top;
    RfIndexPage* index_last;
    RfProc* proc_head;
    RfProc* proc_tail;
    RfProc* proc_cur;
    RfPoolNode* chain_head;
    RfPoolNode* chain_cursor;
    RfRangeBlock* range_top;
    RfRangeBlock* range_cur;
    RfLitTable* lit[3];
    uint32_t* loc;   /* per-section location counters */
    uint32_t* saved; /* per-section saved bytes */
    uint32_t* third;
    uint32_t total;
    uint32_t location_count; /* location records entered */
};
extern RfTables RF_Tables;

void RF_init_tables(void);
void RF_reset_tables(void);
RfLitTable* RF_new_lit_table(void);
void RF_clear_lit_table(RfLitTable* table);
RfLocation* RF_add_location(uint32_t label, uint32_t section, uint32_t location, PseudoCode* record, uint32_t a5,
                            uint32_t a6);
RfLocation* RF_find_location(uint32_t label);
/* The location record entered index-th since the tables were reset (0 first). */
RfLocation* RF_location_at(uint32_t index);
RfLiteral* RF_add_literal(RfLitTable* table, uint32_t kind, uint32_t value1, uint32_t value2, const void* object);
RfLiteral* RF_find_literal(const RfLitTable* table, uint32_t kind, uint32_t value1, uint32_t value2,
                           const void* object);
RfRange* RF_find_range(uint32_t key);
void RF_note_range(uint32_t key, int32_t value);
void RF_chain_pool(PseudoCode* record);
RfProc* RF_add_proc(const DictSymbol* symbol, uint32_t location, uint32_t section);
RfProc* RF_find_proc(const DictSymbol* symbol);
/* The PROC list's length and its index-th entry (0 first). */
uint32_t RF_proc_count(void);
RfProc* RF_proc_at(uint32_t index);
void RF_dump_tables(const char* title);
void RF_dump_proc_table(const RfProc* list, const char* title);
/* Closes the refine dump file (the next dump opens it anew). */
void RF_close_dump(void);
uint32_t RF_total_size(void);

/* --- Common services ------------------------------------------------------------- */

PseudoCode* RF_prev_code(PseudoCode* record);
PseudoCode* RF_set_current_to_prev(void);
void RF_move_record_after(PseudoCode* record, PseudoCode* anchor);
PseudoCode* RF_prev_significant(PseudoCode* record);
struct PsOperand;
PseudoCode* RF_make_code(uint32_t code, uint32_t revise, const PsOperand* o1, const PsOperand* o2,
                         const PsOperand* o3, const PsOperand* o4, uint32_t line);
PseudoCode* RF_make_code_at(PseudoCode* position, uint32_t code, uint32_t revise, const PsOperand* o1,
                            const PsOperand* o2, const PsOperand* o3, const PsOperand* o4, int32_t value,
                            uint32_t line);
int32_t RF_split_movi20s_value(int32_t value, int32_t* high, int32_t* low, uint32_t code);
int32_t RF_is_16bit_only_pool(const PseudoCode* record);
void RF_align_branch_target(PseudoCode* label);
/* The align4 mode of the function being refined: its own pragma's, else the
 * unit's setting (the field the generator reads when it marks labels). */
int32_t RF_function_mode(void);
int32_t RF_get_map_address(const DictSymbol* storage, int32_t offset, uint32_t* address, int32_t* displacement);
/* The record is an instruction (not a pseudo-operation, not deleted). */
inline bool RF_is_insn(const PseudoCode* p) { return p && p->Code != PS_PSEUDO_OP && p->Code != PS_DELETED; }

/* --- Core pass ---------------------------------------------------------------------- */

/* Branch-form and delay-slot bits of RefineFlags[3]. */
enum {
    RFF_IN_SLOT = 0x01, RFF_SLOT_FILLED = 0x02, RFF_LONG = 0x04, RFF_SHORT_COND = 0x08, RFF_SHORT_CALL = 0x10,
    RFF_PIC_LONG = 0x20
};
enum { GENFLAG_FPU_BRANCH = 0x01, GENFLAG_ALIGN_FOLLOWS = 0x04, GENFLAG_LAST_INSN = 0x08, GENFLAG_AFTER_REPEAT = 0x20 };
enum { GENFLAG2_MOVI20S_CONSTANT = 0x02, GENFLAG2_OR_PAIR = 0x04, GENFLAG2_ADD_PAIR = 0x08, GENFLAG2_POOL_BRANCH = 0x40, GENFLAG2_MOVI20 = 0x80, GENFLAG3_INNER_LOOP = 0x02 };
/* A call that found its target's literal already paid for keeps the literal. */
enum { GENFLAG3_NO_MOVI20 = 0x01 };
enum { PSLABEL_ALIGN4 = 0x600, PSLABEL_MERGED = 0x800 };

struct RfPass {
    int32_t stage, sub, provisional;
    uint32_t section;
    int32_t code_align; /* 4, 16 or 32 */
    int32_t fetch_line; /* the boundary of innermost loop entries laid for instruction fetch, else 0 */
    const FunctionRecord* function;
    const DictSymbol* fsym;
    RfProc* proc;
    int32_t frame_adjust;
    int32_t fpu_function;
    int32_t statement;
    int32_t pad;
    int32_t align_due;
    int32_t uncond_met;
    int32_t taken_back; /* the pad after an unconditional branch was taken back at an unreferenced label */
    int32_t suspended_align;  /* the code alignment while an align4 function lowers it to 4, else 0 */
    int32_t pragma_met;       /* a function of the unit had the align4 pragma */
    int32_t align_request;
    int32_t rts_slot_follows;
    int32_t in_cent;
    int32_t in_case_table;
    int32_t case_shift_met;     /* the index shift of the case table ahead was met */
    int32_t case_entries_short; /* its entries are 2 bytes wide */
    int32_t in_para;
    int32_t para_count_pending;
    uint32_t repeat_start, repeat_end;
    PseudoCode* ldrs;
    int32_t ldre_seen;
    int32_t mark_after_repeat;
    int32_t pool_position; /* shared with the pool placement */
    int32_t call_met;
    int32_t sp_save_met;
    PseudoCode* last_proc_end;
    PseudoCode* prev_end; /* the PS_PROC_END of the function before, in this run */
    RfProc* prev_proc;
    int32_t save_check_wanted;
    int32_t section_changed;
    uint32_t label_count;
    RfLitTable *pend16, *pend32; /* stage 1 pending tables */
    RfLitTable *pool16, *pool32; /* the current pool's tables */
    RfLitTable* empty;
};
extern RfPass RF_Pass;

void kx_main(int32_t stage, int32_t sub);
/* A unit-wide label number shared with pseudo-code generation. */
uint32_t RF_new_label(void);
/* Sizes of a pool placed now (modes 0 both, 2 16-bit part, 4 32-bit part). */
int32_t RF_pool_size(void);
int32_t RF_pool_part_size(int32_t part);
int32_t RF_pool_size_at_label(int32_t extra, int32_t mode);
/* Pool layout word set by the pool sizes: 0 both, 1 16-bit only, 2 32-bit only. */
extern int32_t RF_PoolKind;
/* Inserts a PS_LITDATA before the stream's current record. */
PseudoCode* RF_insert_litdata(uint32_t label, int32_t size, RfLitTable* t16, RfLitTable* t32, int32_t kind);

/* --- Pool placement and look-aheads ------------------------------------------------ */

struct RfPoolState {
    uint32_t base16, base32, last_point;
    PseudoCode* barrier;
    uint32_t barrier_index;
    int32_t added_after_barrier;
    int32_t branch_reserve;
    int32_t last_asm_size;
};
extern RfPoolState RF_PoolState;

void RF_pool_begin_unit(void);
void RF_check_literal_pool(void);
void RF_place_pool_at_barrier(uint32_t code, int32_t part);
void RF_flush_pool_before(PseudoCode* record);
void RF_check_barrier_reach(void);
void RF_commit_pending_literals(void);
void RF_shift_locations(int32_t delta);
uint32_t RF_line_near(PseudoCode* record);
int32_t RF_line_of(const PseudoCode* record, uint32_t* line);
int32_t RF_range_size(PseudoCode* first, PseudoCode* last);
int32_t RF_repeat_loop_rest_size(void);

/* --- Branch spans and loads --------------------------------------------------------- */

int32_t RF_size_branch_stage2(uint32_t code);
int32_t RF_size_branch_stage3(uint32_t code, int32_t preliminary);
void RF_enter_branch_label_here(void);
void RF_move_branch_label(int32_t m);
int32_t RF_next_insn_size(void);
int32_t RF_symbol_load_size(const void* symbol, int32_t add, int32_t pending, int32_t count);
int32_t RF_call_target_load_size(const void* symbol, int32_t add, int32_t pending, int32_t count);
void RF_add_symbol_literal(const void* symbol, RfLitTable* table);
/* The four literal-section symbols of storage allocation; the final stage
 * of the core pass marks each one that a load of the unit's code refers to,
 * and the section information reads the marks. */
enum { RF_LIT_SECTION_INT, RF_LIT_SECTION_FLOAT, RF_LIT_SECTION_STRING, RF_LIT_SECTION_AGGREGATE, RF_LIT_SECTIONS };
extern int32_t RF_LiteralSectionUsed[RF_LIT_SECTIONS];
/* Marks the literal section that the current record's symbol is, if any. */
void RF_note_literal_section_use(void);
void RF_reset_literal_section_use(void);
/* Address loads of symbols: stage 1 sizes the record and reserves its
 * literal (marking a 20-bit candidate); stage 2 turns a candidate whose
 * literal serves no other load into its 20-bit form (the size, or 0 when it
 * keeps the literal). */
int32_t RF_symbol_load_stage1(PseudoCode* record);
int32_t RF_reform_movi20(PseudoCode* record);
int32_t RF_to_movi20(PseudoCode* record);
/* The address map of a previous link: 1 when the current record's symbol
 * address fits a 2-byte literal; the range its address plus value may take
 * at the next link. */
int32_t RF_map_literal_fits_16(void);
/* 1 when both symbols lie in one section of the previous link's map. */
int32_t RF_same_map_section(const DictSymbol* a, const DictSymbol* b);
/* The distance from the current call to the callee by the map addresses of
 * the current function and the callee (kept 680 bytes inside by the callers). */
int64_t RF_map_call_distance(const DictSymbol* callee, int32_t first_form_only);
/* 1 after entering an outside callee that the map puts within BSR reach of
 * the current call into the PROC table; 0 otherwise. */
int32_t RF_map_call_in_reach(void);
int32_t RF_map_address_range(const DictSymbol* symbol, int32_t value, int64_t* low, int64_t* high);
/* The cheapest form that puts a value into a register: KXMOVI, KXMOVI20,
 * KXMOVI20S, KXORI8S or KXADDI8S (a shifted 20-bit load and an 8-bit OR or
 * ADD), or 0 for a literal. */
int32_t RF_imm_load_form(int32_t value, uint32_t reg);
int32_t RF_local_offset(void);
/* Frame-local loads and stores (s: 0 byte, 1 word, 2 long); with expand the
 * sequence is inserted before the macro record. */
int32_t RF_local_load_size(int32_t s, int32_t expand, int32_t count);
int32_t RF_local_store_size(int32_t s, int32_t expand, int32_t count);
/* A bit operation on a byte at a 12-bit displacement whose displacement
 * must be built; with expand the record is replaced by the sequence that
 * builds it and the last instruction of it becomes current. */
int32_t RF_bitop_disp_size(int32_t expand, int32_t count);
/* A load or store of the current record that the frame adjustment still
 * reaches and that is no frame-local macro: the adjustment (and its
 * displacement) built in a work register beside the access; the bytes of
 * what is made. */
int32_t RF_frame_access(void);

/* --- Delay slots --------------------------------------------------------------------- */

struct RfMask {
    uint32_t low, high;
};
void RF_delay_slot_select(void);
void RF_delay_slot_move(void);
int32_t RF_fill_delay_slot(uint32_t branch_code, PseudoCode* start);
int32_t RF_no_conflict(void);
bool RF_has_delay_slot(uint32_t code);
void RF_insn_masks(const PseudoCode* record, uint32_t code, RfMask* mask, int32_t mode);
int32_t RF_slot_barrier(const PseudoCode* record, int32_t cls, uint32_t branch_code);
/* Recognizes a register save or restore through the stack pointer. */
bool RF_is_sp_save_restore(const PseudoCode* record);
/* The mask bits of a register; false for one without bits of its own. */
bool RF_register_mask(uint16_t reg, RfMask* mask);
/* Every register the instruction may write, also through the forms the
 * refiner may still give it; what cannot be named counts as written. */
void RF_insn_writes(const PseudoCode* record, RfMask* mask);

/* --- Removal of unneeded register saves ---------------------------------------- */

/* The register a prologue push (push 1) or an epilogue pop (push 0) through
 * the stack pointer saves or restores, or PS_NO_REG. */
uint16_t RF_saved_register(const PseudoCode* record, int32_t* push);
/* The register's bit in the function's saved-register masks (word 0 or 1);
 * false when the register's saves are never removed. */
bool RF_save_mask_bit(uint16_t reg, int32_t* word, uint32_t* bit);
void RF_gather_register_use(const PseudoCode* record, RfMask* written);
/* Deletes the saves and restores of the function's saved registers that no
 * other instruction writes; returns the bytes the frame loses. */
int32_t RF_remove_unused_saves(PseudoCode* proc, PseudoCode* end, const RfMask& written);
/* The phase over the unit: the number of functions whose saves were checked. */
int32_t RF_remove_unneeded_saves(void);

/* --- Tail-call refinement --------------------------------------------------------- */

void RF_tailcall_opt(void);

/* --- Pattern match -------------------------------------------------------------------- */

int32_t RF_insn_writes_register(const PseudoCode* record, uint32_t reg);
int32_t RF_is_plain_movi(const PseudoCode* record);
void RF_delete_same_movi(void);
void RF_delete_unnecessary_branch_code(void);

/* --- Pseudo-code control flow ----------------------------------------------------- */

struct PsBlock;
void PS_BuildControlFlow(void);
PsBlock* PS_BlockOfBranchTarget(PseudoCode* branch);
/* 1 when the control-flow phase met a stream it could not follow. */
int32_t PS_ControlFlowError(void);
/* Deletes the memory section of the control flow, when it exists. */
void PS_DeleteControlFlow(void);

/* --- Driver --------------------------------------------------------------------------- */

void RF_drive(void);
/* The section information: clears the alignment byte of every named section
 * kind that the unit places literals or data into. */
void KX_secinf_phase(void);
/* Kinds: 0 program, 1 constants, 2 initialized data, 3 uninitialized data;
 * mode 1 the current data symbol, 2 the current literal. */
void KX_secinf_mark_used(int32_t kind, int32_t mode);
void RF_print_time(long start, long end, const char* label, ...);
long RF_clock_ms(void);
void RF_combine_sp_adds(void);
void RF_delete_unreferenced_labels(void);
void RF_mark_branches_to_end_labels(void);
PseudoCode* RF_find_branch_to(PseudoCode* label, PseudoCode* from);

/* The refiner's entry, once per unit. */
void RF_pre(void);

#endif
