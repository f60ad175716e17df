/*
 * The machine description: what the optimizers ask of the processor model.
 *
 * The model is chosen once per process from md,machine_model and then answers
 * register counts, cache parameters, instruction classes, resource reservations
 * and latencies, and whether a copy may be propagated into a use.  Every answer
 * comes from the data tables of md_model_table.cpp, md_class_tables.cpp and
 * md_resource_tables.cpp; the code here only selects rows.  Inconsistencies are
 * internal errors: no query returns an error code.
 */
#ifndef BORVELKX_MD_MD_H
#define BORVELKX_MD_MD_H

#include <cstdint>

struct ILNode;

/* --- Machine models and cache parameters ----------------------------------- */
enum {
    MD_MODEL_PPC601 = 2, MD_MODEL_PPC604 = 3, MD_MODEL_PPC604E = 4, MD_MODEL_MARLOW = 5,
    MD_MODEL_KXA = 6, MD_MODEL_KXB = 7, MD_MODEL_KXBF = 8, MD_MODEL_KXBDSP = 9,
    MD_MODEL_KXD = 10, MD_MODEL_KXDDSP = 11, MD_MODEL_KXE = 12, MD_MODEL_KXGL = 13,
    MD_MODEL_KXGLDSP = 14, MD_MODEL_KXG = 15, MD_MODEL_KXM = 16, MD_MODEL_KXMFPU = 17,
    MD_MODEL_FIRST = 2, MD_MODEL_LAST = 17
};

int32_t MD_GetMachineModel(void);
/* Refuses a md,machine_model value that names no model, as an internal error
 * that no retry repeats; the compilation asks it before any phase runs, since
 * the model itself is chosen only when a phase first needs it. */
void MD_CheckMachineModel(void);
int32_t MD_GetNumOfIntRegisters(void);
int32_t MD_GetNumOfFloatRegisters(void);
int32_t MD_GetNumOfDoubleRegisters(void);
int32_t MD_GetNumOfCacheLevels(void);
int32_t MD_GetCacheSize(int32_t level);
int32_t MD_GetCacheLineSize(int32_t level);
int32_t MD_GetCacheAssociativity(int32_t level);
int32_t MD_GetMemoryLatency(void);
int32_t MD_IsPrefetchModel(void);
int32_t MD_GetCacheParameter(void);
/* The line that instruction fetch fills on the chosen model: its first-level
 * cache line, whatever md,ppc says (0 for a model without a cache). */
int32_t MD_GetFetchLineSize(void);
/* The boundary that the entry of every innermost loop starts on where the
 * loops are laid for instruction fetch (lopt,adjust_bblock_size_in_loop on
 * the marlow model, with optimization): the model's fetch line, which the
 * code sections are aligned to as well; 0 where nothing is laid so. */
int32_t MD_LoopFetchAlignment(void);

/* 1 when the model (index 2 to 17) has the target instruction of the given
 * pseudo-code instruction code, else 0. */
int32_t MD_ModelHasInstruction(int32_t model, int32_t code);

/* Forgets the chosen model and the installed tables, so that the next query
 * chooses again from md,machine_model (a new compilation in the same process). */
void MD_ResetMachineDescription(void);

/* --- Instruction classes, resources and latencies -------------------------- */
enum { MD_CLASS_COUNT = 131, MD_PATTERN_COUNT = 65, MD_CYCLE_COUNT = 45, MD_CELL_PAIRS = 9 };
enum { MD_DEP_FLOW = 1, MD_DEP_ANTI = 2, MD_DEP_OUTPUT = 4 };

struct MD_InstrClassInfo {
    int32_t issue_group;
    int32_t unused_flag; /* 1 for every class but 91; nothing reads it */
    int32_t pattern;
    int32_t final_stage;
    int32_t write_stage;
    int32_t result_stage;
    int32_t read_stage;
    int32_t last_read_stage;
};

struct MD_ResourceEntry {
    int32_t resource; /* 1 to 57; 0 ends a cell */
    int32_t value;    /* 1 or 2 */
};

struct MD_StmtClass {
    ILNode* statement;
    int32_t instr_class;
};

typedef int32_t (*MD_LatencyFunction)(ILNode* a, int32_t class_a, ILNode* b, int32_t class_b, int32_t kind);

void MD_InstallModelTables(void);
/* Whether the chosen model has scheduling tables (md,machine_model names a KX model). */
int32_t MD_HasModelTables(void);
const MD_InstrClassInfo* MD_CurrentClassTable(void);
/* The (pattern, cycle) cell of the installed reservation table. */
const MD_ResourceEntry* MD_ResourceCell(int32_t pattern, int32_t cycle);
MD_StmtClass MD_GetInstructionClass(ILNode* statement);
int32_t MD_ClassOfLilStatement(ILNode* statement);
int32_t MD_GetLatency(ILNode* a, ILNode* b, int32_t kind);
int32_t MD_GetResourceUsage(int32_t resource);
int32_t MD_GetClassResourceEntries(ILNode* statement, void* ignored, int32_t instr_class);
int32_t MD_GetResourceValue(ILNode* statement, int32_t cycle, int32_t resource, int32_t unread, int32_t instr_class);

int32_t MD_LatencyScalar(ILNode* a, int32_t class_a, ILNode* b, int32_t class_b, int32_t kind);
int32_t MD_LatencyDsp(ILNode* a, int32_t class_a, ILNode* b, int32_t class_b, int32_t kind);
int32_t MD_LatencyDualIssue(ILNode* a, int32_t class_a, ILNode* b, int32_t class_b, int32_t kind);
int32_t MD_LatencyKxg(ILNode* a, int32_t class_a, ILNode* b, int32_t class_b, int32_t kind);
int32_t MD_LatencyKxm(ILNode* a, int32_t class_a, ILNode* b, int32_t class_b, int32_t kind);

/* Statement tests of the latency functions: 1 with the out-arguments set, or 0
 * with them cleared. */
int32_t MD_GetStoredRegister(ILNode* statement, int32_t instr_class, ILNode** store, ILNode** reg);
int32_t MD_GetLoadedRegister(ILNode* statement, int32_t instr_class, ILNode** load, ILNode** reg);
int32_t MD_GetDefinedRegister(ILNode* statement, int32_t instr_class, ILNode** reg);

/* Resource entries of the instruction classes, as the modulo scheduler reads them. */
int32_t MD_GetClassTotalCycles(ILNode* instruction, int32_t unread, int32_t instr_class);
int32_t MD_GetClassResourceValue(ILNode* instruction, int32_t cycle, int32_t resource, int32_t unread,
                                 int32_t instr_class);
MD_ResourceEntry MD_GetClassResourceEntry(ILNode* instruction, int32_t cycle, int32_t slot);
/* The always-true predicate of the decision tables; as the getter of a stage
 * record it reports success without providing one. */
int32_t MD_AlwaysTrue(...);
/* The stage-based description: stages of entries keyed by two words. */
struct MD_StageEntry {
    int32_t key_a, key_b;
    int8_t status;
};
struct MD_Stage {
    MD_StageEntry** entries;
    int32_t count;
};
struct MD_StageRecord {
    MD_Stage* stages;
    int32_t count;
};
int32_t MD_GetStageCount(MD_StageRecord* const* handle);
int32_t MD_GetStageEntryStatus(MD_StageRecord* const* handle, int32_t n, int32_t key_a, int32_t key_b);
/* The pipeliner's view of the same tables: the use word of a resource in a
 * usage row (bit 16 set when used, the kind of use below), the j-th
 * (resource, use) pair at an offset (resource 0 ends the list), and the
 * stage description (a success that leaves the handle empty). */
int32_t MD_GetClassResourceUse(ILNode* instruction, int32_t row, int32_t resource, int32_t instr_class = 0);
MD_ResourceEntry MD_GetResourceEntryAt(ILNode* instruction, int32_t cycle, int32_t j);
int32_t MD_GetStageInfo(ILNode* instruction, MD_StageRecord** handle);
int32_t MD_GetStageTotalCycles(MD_StageRecord* const* handle);
int32_t MD_GetStageResourceUsage(MD_StageRecord* const* handle, int32_t stage, int32_t resource, int32_t unread);

/* Node accessors. */
ILNode* MD_GetNthOperand(ILNode* node, int32_t n);
int32_t MD_GetRegisterNumberOfLeaf(const ILNode* leaf);
int32_t MD_GetRegisterPartOfLeaf(const ILNode* leaf);
int32_t MD_GetValueAttrCode(const ILNode* node);
/* 1 when two leaves refer to the same data-flow object. */
int32_t MD_IsSameObject(const ILNode* a, const ILNode* b);

#endif
