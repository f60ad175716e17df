/*
 * What the parts of the pseudo-code generator share: the driver's state, the
 * per-function facts that the generator reads of the function being
 * generated, labels, the trace-back table, the block walk, the dispatch of
 * statements and expressions, the register numbering and state, the operand
 * tests and the dumps.
 *
 * The generator's input is allocated LIL: every operand that needs a register
 * arrives as a REG, OPT_REG or PAIR node whose register the low-level
 * optimizer chose; the generator emits on those registers and never repairs
 * an allocation.
 */
#ifndef BORVELKX_KXPSEUDOGEN_PSEUDO_GEN_H
#define BORVELKX_KXPSEUDOGEN_PSEUDO_GEN_H

#include <cstdint>
#include <cstdio>

#include "KXPseudoGen/ps_emit.h"
#include "KXPseudoGen/ps_mgr.h"

struct BBlock;
struct DictSymbol;
struct FunctionRecord;
struct ILNode;

#define PG_MAIN_SOURCE "KXPseudoGen/pseudo_gen_main"

/* --- Facts of the function being generated ------------------------------------
 * What the generator reads of a function beyond its blocks: the frame the
 * allocator settled, the markings of the call lowering and the function's
 * attributes.  The LIL generation and the low-level optimizer fill them for the
 * current function; PG_ResetFunctionFacts clears them. */
struct PGFunctionFacts {
    int32_t frame_size;        /* bytes added to frame-relative offsets */
    int32_t frame_word;        /* the frame-information word of the selectors */
    int32_t has_tail_calls;
    int32_t inline_asm;        /* the entry is a block of assembly text between functions */
    int32_t asm_body;          /* a static function whose body is assembly text: it is
                                  expanded where it is called and has no code of its own */
    int32_t dynamic_stack;
    int32_t clobber_all_calls; /* every call uses and clobbers every register */
    uint32_t trace_back_word;
    uint32_t flag_word_bit24;  /* the function record's flag bit 24 (trace-back word 3 bit 15) */
    /* The function's return and interrupt attributes. */
    int32_t no_return_instruction;
    int32_t interrupt;
    int32_t interrupt_trap;         /* the interrupt function ends with a trap */
    int32_t interrupt_trap_number;
    int32_t interrupt_plain_return; /* the interrupt function ends with a plain return */
    uint32_t saved_register_mask;   /* bit n: the function saves Rn */
};
extern PGFunctionFacts PG_Facts;
void PG_ResetFunctionFacts(void);
/* Fills the facts of a function from its record: the attributes that the unit
 * gives it and the save mask of its register work. */
void PG_SetFunctionFacts(const FunctionRecord* function);
/* A function whose pseudo-code is its inline assembly alone. */
int32_t PG_FunctionIsInlineAsm(const FunctionRecord* function);

/* Block fields: the flag word, the stack depth at entry, the second flag word. */
enum { BBF_STACK_DEPTH = 0x80, BBF_TAIL_CALL_END = 0x100, BBF_TAIL_REACHED = 0x200, BBF_LABEL_MARK = 0x400,
       BBF_FETCH_LINE = 0x800 };
inline uint32_t PG_BlockFlags(const BBlock* b);
inline int32_t PG_BlockStackDepth(const BBlock* b);
inline uint32_t PG_BlockFlags2(const BBlock* b);

/* LIL_STMT_HEAD: statement number (word 2) and flag word (word 4). */
enum { STMT_TRACE_LABEL = 0x04, STMT_EPILOG_LINE_START = 0x08, STMT_EPILOG_LINE_END = 0x10 };
int32_t PG_StmtNumber(const ILNode* head);
uint32_t PG_StmtFlags(const ILNode* head);

/* --- Driver (pseudo_gen_main) --------------------------------------------------- */
struct PGDriverState {
    int32_t first_function;
    int32_t run_lra;           /* PGRunLRA */
    PseudoCode* start_mark;    /* the record before the function's first record */
    int32_t cond_branch;       /* a conditional branch was emitted */
    int32_t discard;           /* the body is an inline-assembly expansion */
    int32_t unit_first_entry;
    int32_t last_function;     /* the function is the unit's last one */
};
extern PGDriverState PG_Driver;

void PGInitUnit(void);
void PGGenerateFunction(void);
void PGAdjustDebugLocations(DictSymbol* list);
void PGMoveRepeatEndLabel(uint32_t label);
int32_t PGFunctionUsesFPU(PseudoCode* record);
int32_t PGIsGlobalRegister(int32_t lil_register);
/* The record the function's records follow (the head for the unit's first). */
PseudoCode* PG_FunctionStart(void);
/* Folds the frame size into the stack-offset pairs and frame-relative
 * displacements of the records after start. */
void PG_FrameOffsetPass(PseudoCode* start);

/* --- Labels (pg_label) -------------------------------------------------------------- */
extern int32_t PG_PublishedNextLabel;
void PG_label_begin_unit(void);
void PG_label_drop_block_map(void);
void PGLabelBeginFunction(int32_t label_count);
uint32_t PGLabelOf(int32_t n);
uint32_t PGBlockLabel(BBlock* block);
uint32_t PG_new_label_no(void);
uint32_t PG_get_label_counter(void);
/* Sets the next label number (a pass that is run again makes its labels again). */
void PG_set_label_counter(uint32_t next);
BBlock* PG_label_block_of(uint32_t label);
int32_t PG_label_stack_depth(uint32_t label);
void PG_label_end_function(int32_t last);

/* --- Trace-back table and register use order (pg_traceback) --------------------- */
void PG_trace_back_reset(void);
void PGNoteFloatUse(void);
void PGSetTraceBackParams(ILNode* entry_info);
void PGSetTraceBackTable(const FunctionRecord* function);
const uint32_t* PG_trace_back_block(void);
extern uint32_t PG_RegisterUsageWord;

/* --- Block walk (pg_blocks) ------------------------------------------------------------ */
struct BranchInfo {
    uint32_t Label0;
    int32_t Kind0;
    uint32_t Label1;
    int32_t Kind1;
};
struct PGWalkState {
    BBlock* block;
    int32_t current_line;
    int32_t highest_line;
    int32_t source_line; /* the recorded source line of the statement, -1 none */
    int32_t tail_call_emitted;
};
extern PGWalkState PG_Walk;
void PGGenerateBlocks(FunctionRecord* function);
BranchInfo* PGBranchInfo(BBlock* block, BranchInfo* out);
void PGGenerateLabelList(ILNode* list);
void PGGenerateLabelDef(ILNode* definition);
void PGGenerateStatements(ILNode* list, int32_t frame_word, FunctionRecord* function, BranchInfo* info);
int32_t PGGenerateStatement(ILNode* statement, int32_t frame_word, FunctionRecord* function, BranchInfo* info);
void PGEmitBlockBranch(int32_t handled, const BranchInfo* info);
void PGMarkTailCallReach(BBlock* block);
void PGEmitTailCall(const DictSymbol* callee, ILNode* call, int32_t target, int32_t second);

/* --- Dispatch (pg_assign) and the selectors ----------------------------------------- */
int32_t PGAssignNode(ILNode* node);
/* Ends the run for a node whose selector is not built yet, naming its kind. */
[[noreturn]] void PG_NoSelector(const ILNode* node, const char* selector);

/* Statement selectors. */
int32_t PGEntryInfoNode(ILNode* node, FunctionRecord* function);
int32_t PGCombineNode(ILNode* node, BranchInfo* info);
int32_t PGReturnNode(ILNode* node, FunctionRecord* function);
int32_t PGBranchTableNode(ILNode* node);
int32_t PGMachineCallNode(ILNode* node, ILNode* destination);
int32_t PGPrefetchNode(ILNode* node);
int32_t PGFloatCompNode(ILNode* node, ILNode* destination);
int32_t PGConditionalNode(ILNode* node, BranchInfo* info, BBlock* block);
int32_t PGMachineCodeNode(ILNode* node, ILNode* destination);
int32_t PGMemDirectNode(ILNode* node);
int32_t PGSysCodeNode(ILNode* node, ILNode* destination);

/* --- Access comments, additional information, called symbols (pg_comment) ------ */
struct AddInfoTable {
    uintptr_t word0;
    uintptr_t value; /* an IL value of the load-constant and call selectors */
};
struct AddInfoRecord {
    const char* comment;
    AddInfoTable* table;
};
AddInfoRecord* PS_get_add_info(PseudoCode* record);
AddInfoTable* PS_get_add_info_table(AddInfoRecord* info);
void PGMakeAccessComment(ILNode* node);
int32_t PGExprName(const ILNode* expression, char* out);
void PGSymbolName(char* out, const DictSymbol* symbol);
struct PGCallListElement {
    const DictSymbol* symbol;
    PGCallListElement* next;
};
void PG_call_list_start(void);
void PG_call_list_add(const DictSymbol* symbol);
int32_t PG_call_list_started(void);
PGCallListElement* PG_call_list_head(void);
int32_t PG_call_list_count(void);
/* Ends the unit's list (deletes its section); the final output calls it. */
void PG_call_list_end(void);

/* --- Dumps (pg_dump) --------------------------------------------------------------------- */
void PGDumpPseudo(PseudoCode* start);
void PGDumpAllocInfo(DictSymbol* list);
/* The location dump of one function (the unit's global area first). */
void PGDumpLocations(const FunctionRecord* function);
/* The dump's line for one record, without the trailing newline rules of the file. */
void PG_DumpRecord(FILE* out, const PseudoCode* record);
/* A source name with its last two characters replaced by suffix. */
void PG_DumpFileName(char* out, size_t size, const char* source, const char* suffix);
void PG_DumpInlineAsmFunction(const FunctionRecord* function);

/* --- Inline block accessors ------------------------------------------------------------ */
#include "BBlock/bblock_mgr.h"
inline uint32_t PG_BlockFlags(const BBlock* b) { return (uint32_t)b->Words[0]; }
inline int32_t PG_BlockStackDepth(const BBlock* b) { return (int32_t)b->Words[1]; }
inline uint32_t PG_BlockFlags2(const BBlock* b) { return (uint32_t)b->Words[2]; }

#endif
