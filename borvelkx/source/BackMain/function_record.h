/*
 * The function record and the process-wide current-function state through which
 * every phase finds what it works on.  The drivers set the state; the phases read
 * it.  The unit's root record has the shape of a function record: its next
 * function in declaration order is the unit's first function and its next
 * function in compile order the first one to compile.
 */
#ifndef BORVELKX_BACKMAIN_FUNCTION_RECORD_H
#define BORVELKX_BACKMAIN_FUNCTION_RECORD_H

#include <cstdint>

#include "MEM/mem_mgr.h"

struct BBlock;
struct DictSymbol;

/* A function's own option text (from a pragma or the option file). */
struct FunctionOptions {
    const char* text;
};

struct FunctionRecord {
    BBlock* FirstBBlock;               /* 1: the START block */
    BBlock* LastBBlock;                /* 2: the END block, or none */
    FunctionRecord* NextInList;        /* 3: list of all functions */
    uint32_t Flags1;                   /* 4 */
    uint32_t Flags2;                   /* 5 */
    int32_t MapBaseLimit;              /* 6: address-map base limit, then bases found */
    uint32_t GbrAddress;               /*    the chosen GBR address */
    int32_t FuncNo;                    /* 7 */
    uint32_t Flags3;                   /* 8 */
    uint32_t Flags4;                   /* 9 */
    FunctionRecord* NextDecl;          /* 10 */
    FunctionRecord* FirstNested;       /* 11 */
    FunctionRecord* Origin;            /* 12 */
    DictSymbol* Symbol;                /* 13 */
    int32_t LabelCounter;              /* 14 */
    FunctionOptions* Options;          /* 15 */
    FunctionRecord* NextCompile;       /* 16 */
    uint16_t SourceFileIndex;          /* 17 */
    int32_t SourceLine;
    /* Lists of the unit's symbols that the address map walks (chained by Next). */
    DictSymbol* StaticSymbolList;
    DictSymbol* StaticInitSymbolList;
    DictSymbol* ExternSymbolList;
    DictSymbol* AutoSymbolList;
    DictSymbol* TotalDefParamList;     /* parameter expansion: every parameter of the entries */
    int32_t MaxArgAreaSize; /* outgoing argument area, set by the parameter expansion */
    int32_t MaxSP;          /* the deepest the dynamic outgoing stack reached below the frame */
    FunctionRecord* FuncDeclList;      /* root only: declared functions */
    /* The scope list that control-flow analysis builds (its first scope). */
    struct Scope* FirstScope;
    /* What the unit reader makes of the function's item in the unit file. */
    struct CILNode* FuncTree;          /* the FNCDF tree, until MIL generation */
    int32_t dict_no;                   /* number among all function records of the run */
    FunctionRecord* next_dict;         /* the next function record read */
    FunctionRecord* Related;           /* item words 20 and 64 */
    FunctionRecord* Related2;
    DictSymbol* ReturnSymbol;
    DictSymbol* DeclParamList;
    DictSymbol* TypeSymbolList;
    DictSymbol* LabelSymbolList;
    DictSymbol* ItemSymbol92;          /* item word 92 */
    struct DictEntry* FirstEntry;      /* secondary entry points */
    struct Csym* OptionConst;          /* string constant of the function's option text */
    DictSymbol** DefParams;            /* the item's list of symbols */
    int32_t NumOfParams;
    uint32_t ItemFlags;                /* the item's flag word at byte 4 */
    uint32_t ItemWords[44];            /* the item as read (references unresolved) */
    FunctionOptions OwnOptions;        /* Options points here when the item has an option text */
    /* Storage allocation: the largest frame extent reached, the offset at which
     * the frame starts, and the first by-value parameter position that a
     * variadic function receives on the stack (0: none). */
    int32_t AutoAreaSize;
    int32_t FrameBaseOffset;
    int32_t FirstStackParamPos;
    uint32_t StorageFlags;             /* FRS_ flags */
    /* The register work after allocation: the function's attribute flags
     * (interrupt, register-save and bank attributes, FRA_ below), its
     * register-work flags (FRW_), the final frame and save-area sizes, the
     * stack adjustment of the prologue, the two saved-register masks, the
     * interrupt stack (a symbol plus offset or a constant, by the kind in the
     * attribute flags) and the base-register settings the prologue reads. */
    uint32_t RegAttrFlags;
    uint32_t RegWorkFlags;
    int32_t FinalFrameSize;
    int32_t SaveAreaSize;
    int32_t StackAdjust;
    uint32_t SavedRegMask[2];
    DictSymbol* IntStackSymbol;
    int32_t IntStackValue;
    uint32_t BaseAddressValue;
    int32_t BaseRelativeCount;
    /* The tail-call exclusion mark: LIL generation sets it when the function
     * takes the address of a place in its frame that no symbol's
     * address-taken bit tells of (a member of a local structure). */
    int32_t TailCallExcluded;
    /* Automatic parallelization: set on every parallel function it generates,
     * and the function it was generated from (none for ordinary functions). */
    int32_t IsParallelFunction;
    FunctionRecord* ParallelParent;
    /* LIL generation: how many calls of the function the unit's functions
     * lowered so far make (FRC_ below). */
    uint32_t CallRefFlags;
};

/* Flags1: the function has a descriptor; the two-bit field of the parallel
 * region its descriptor belongs to (0: none). */
enum : uint32_t { FR1_DESCRIPTOR = 1u << 4, FR1_REGION_FIELD = 3u << 5 };

/* CallRefFlags: the count stops at 7; the valid bit tells a count of 0 from
 * none taken. */
enum : uint32_t { FRC_COUNT_MASK = 0xFu, FRC_COUNT_MAX = 7u, FRC_VALID = 1u << 4 };

/* RegAttrFlags. */
enum : uint32_t {
    FRA_INTERRUPT = 1u << 5, FRA_VECT = 1u << 6, FRA_STACK = 1u << 7, FRA_INT_STACK_KIND_SHIFT = 8,
    FRA_RESBANK = 1u << 12, FRA_SR_BANK_EXIT = 1u << 13, FRA_CTRL_SAVE_ON_SR_JSR = 1u << 14,
    FRA_BANK_NO_SAVE = 1u << 15, FRA_NO_FPU_SAVE = 1u << 17, FRA_INLINE_ASM = 1u << 18, FRA_NO_REG_SAVE = 1u << 20,
    FRA_NO_REG_ALLOC = 1u << 21, FRA_REG_SAVE = 1u << 22, FRA_ENT = 1u << 24
};
/* RegWorkFlags. */
enum : uint32_t { FRW_LEAF = 1u << 0, FRW_TAIL_CALL = 1u << 1, FRW_ENDLESS = 1u << 2, FRW_ENDLESS_COPY = 1u << 3 };

enum { FRS_NO_TOC = 1u << 0 };

/* ItemFlags: the function is declared here and defined in another unit;
 * it takes a variable number of arguments. */
enum { FR_ITEM_IS_EXTERNAL = 1u << 18, FR_ITEM_VARIADIC = 1u << 20 };
/* The item's second flag word (RegAttrFlags, FRA_ above, beside these): the
 * entry is a block of assembly text between functions, whose text's position
 * in the front end's side file and size are item words 33 and 34 (words that
 * a function whose body is assembly text, FRA_INLINE_ASM, fills likewise). */
enum : uint32_t { FR_ITEM_ASM_ENTRY = 1u << 23, FR_ITEM_ASM_OFFSET_WORD = 33, FR_ITEM_ASM_SIZE_WORD = 34 };

enum {
    FR1_USES_COMPLEX = 1u << 0,
    FR1_USES_ARRAYS = 1u << 1, /* array-valued expressions: the vector expansion runs */
    FR1_IS_COPY = 1u << 4,
    FR2_END_FLAG_CLEAR = 1u << 2,
    FR3_NO_PROFILE_DUMP = 1u << 18,
    FR4_PSEUDO_ONLY = 1u << 23,
    FR4_ALIGN4_MASK = 7u << 26
};

/* A scope of the scope walks: made by control-flow analysis (ANALYZE/CFLOW). */
struct Scope;

/* Entry record of a secondary entry point (made by MIL generation). */
struct EntryRecord {
    BBlock* PrologueBBlock;
    BBlock* EpilogueBBlock;
    FunctionRecord* Function;
};

/* The process-wide driver state. */
extern FunctionRecord* current_function;
extern const char* current_function_name;
extern MemSection* IL_TreeMemSection;
extern MemSection* BBlockMemSection;
extern int32_t current_scope_no;
extern Scope* current_scope; /* the scope being worked on (CurrentScopeEntry) */
extern int32_t first_scope, last_scope;
extern int32_t walk_pass;
extern int32_t unit_is_optimized;
extern int32_t ipa_pass;
/* The codes of ipa_pass: the passes of an interprocedural compilation, and
 * code generation, which is also the one pass of an ordinary compilation. */
enum IpaPassCode : int32_t {
    IPA_PASS_DFLOW_UNITS = 0x4,          /* interprocedural data flow: every unit analysed */
    IPA_PASS_DFLOW_PROPAGATE = 0x8,      /* ... propagated over the call graph */
    IPA_PASS_DFLOW_UNITS_2 = 0x10,       /* ... a second pass over every unit */
    IPA_PASS_DFLOW_KIND1_ONE = 0x20,     /* ... procedures of kind 1, one unit */
    IPA_PASS_DFLOW_KIND1_LIST = 0x40,    /* ... procedures of kind 1, list order */
    IPA_PASS_CODE_GENERATION = 0x80,
    IPA_PASS_SCALAR_REGION = 0x100,
    IPA_PASS_SCALAR_SUMMARY = 0x200,
    IPA_PASS_ARRAY_REGION = 0x400,
    IPA_PASS_ARRAY_SUMMARY = 0x800,
    IPA_PASS_PARALLEL_DFLOW = 0x1000,    /* interprocedural parallelization: data flow */
    IPA_PASS_PARALLEL_DECISION = 0x2000, /* ... its decision */
};
/* The passes that analyse each procedure on its own: the function's scopes
 * get the first walk, and its analysis is set up as one whole. */
constexpr int32_t IPA_PASSES_PER_PROCEDURE = IPA_PASS_DFLOW_UNITS | IPA_PASS_CODE_GENERATION | IPA_PASS_SCALAR_REGION |
                                             IPA_PASS_ARRAY_REGION | IPA_PASS_PARALLEL_DFLOW;
/* The passes in which the interprocedural parallelizer works on a scope. */
constexpr int32_t IPA_PASSES_OF_PARALLELIZER =
    IPA_PASS_PARALLEL_DFLOW | IPA_PASS_PARALLEL_DECISION | IPA_PASS_CODE_GENERATION;
extern int32_t first_function_pending;
extern int32_t more_functions_follow;
extern int32_t last_function;
extern int32_t function_analysis_active;
extern int32_t function_analysis_ended;
extern FunctionRecord* unit_root;
extern MemSection* BackMainMemSection;

/* Name text of a function record's symbol (empty when it has none). */
const char* Function_Name(const FunctionRecord* f);

#endif
