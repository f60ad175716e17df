/*
 * Physical register allocation: the candidate list by memory profit, the
 * per-layer register occupancy, the order in which registers are tried, the
 * write-back into the LIL and the reports of what was spilled.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_PHYSICAL_ALLOC_H
#define BORVELKX_KXLOPT_ALLOC_PHYSICAL_ALLOC_H

#include <cstdint>

#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_records.h"

struct BBlock;
struct ILNode;

/* One entry of a layer's candidate list: 8 asks for a callee-saved
 * register, 16 for a caller-saved one. */
struct AllocCandidate {
    int32_t VarNo;
    uint8_t RegClass;
    double Profit;
};
enum : uint8_t { RA_CLASS_CALLEE = 8, RA_CLASS_CALLER = 16 };

/* Register kinds of a register designation. */
enum : uint16_t { RA_KIND_GENERAL = 2, RA_KIND_FIRST_HALF = 4, RA_KIND_SECOND_HALF = 8, RA_KIND_DOUBLE = 16,
                  RA_KIND_DSP_DATA = 0x48, RA_KIND_DSP_ACCUM = 0x50 };

/* Memory profit. */
void CreateProfitSection(void);
void FlushProfitSection(void);
void DeleteProfitSection(void);
void ComputeVariableProfit(int32_t var_no);
void BuildProfitList(int32_t layer_no);
int CompareProfit(const AllocCandidate* a, const AllocCandidate* b);
int32_t LiveRangeLength(const RA_Layer* node, int32_t var_no);
/* Marks the variable's first reference of each span in a prologue block for a store. */
void ForceStoreParameter(int32_t var_no);
bool RA_IsRegisterClassVariable(const RA_Variable& variable);
const AllocCandidate* RA_Candidates(int32_t* count);

/* The accesses to members of packed structures that the rewriting expands
 * byte by byte: their variables stay in memory, a copy takes R1 and R2. */
void markPackedAccesses(void);
bool isPackedCopyPair(int32_t load_var, int32_t store_var);
/* Under the runtime setting the spill code of a packed variable calls the
 * _pack1_ routines, which take the member's address in R1 and a stored word
 * in R2 and change both: no value may stay in them where the variable is
 * referenced. */
void reservePackedRuntimeRegisters(void);

/* Register order and assignment. */
void initRegisterOrder(void);
const int32_t* RA_RegisterOrder(int32_t list, int32_t* length); /* 0 general, 1 floating, 2 condition, 3 DSP */
void allocateLayer(RA_Layer* node);
void allocateVariable(int32_t layer_no, int32_t var_no, RA_VarLayer* record, int32_t reg_class);
int32_t chooseRegister(int32_t layer_no, int32_t var_no, RA_VarLayer* record, int32_t reg_class,
                       uint16_t* kind_out);
bool isRegisterFree(int32_t reg_no, uint16_t kind, int32_t reg_class, const BitSet* points);
bool isRegisterFree(int32_t reg_no, uint16_t kind, int32_t reg_class, const RA_LiveSet* points);
void occupyRegister(const BitSet* points, int32_t reg_no, uint16_t kind);
void occupyRegister(const RA_LiveSet* points, int32_t reg_no, uint16_t kind);
void occupyRegisterRanges(const RA_LiveRangeCell* ranges, int32_t reg_no, uint16_t kind);
void setPreferredOccupancy(const RA_PreferredReg* entries, bool release);
bool crossesCall(const RA_VarLayer* record);
bool isCallClobberedFor(int32_t var_no, int32_t reg_no, uint16_t kind);
/* Whether r is the incoming or outgoing register of another variable still
 * waiting for one whose range meets live after its first point (only in a
 * scope without calls). */
bool RA_PromisedToOther(int32_t r, const RA_Variable& var, const BitSet* live);
bool RA_PromisedToOther(int32_t r, const RA_Variable& var, const RA_LiveSet* live);
/* Whether a variable whose free caller-saved registers are all promised so
 * waits for its callee-saved entry of the candidate pass: in a scope without
 * calls the passes after allocation rename a callee-saved register to a
 * scratch register the function leaves unused. */
bool RA_WaitsForCalleeEntry(const RA_Variable& var, int32_t reg_class);
/* The register a variable joined to this one by a copy already has, when it
 * is free over this one's range (-1 when none is). */
int32_t copyPartnerRegister(int32_t var_no, const RA_VarLayer* record, int32_t reg_class);
/* Bound-variable sharing (the third rule of chooseRegister). */
int32_t shareBoundRegister(int32_t var_no, int32_t layer_no, int32_t reg_class, uint16_t* kind_out);
int32_t pairRegClass(int32_t var_no, int32_t partner);
/* The save-class byte of a register, its used flag, a test of its occupancy
 * alone, and the layer's two scratch sets. */
uint8_t RA_SaveClassOf(int32_t reg_no, uint16_t kind);
void RA_MarkRegisterUsed(int32_t reg_no, uint16_t kind);
bool RA_RegisterFreeOver(int32_t reg_no, uint16_t kind, const BitSet* points);
BitSet* RA_ScratchSet(int32_t which);
/* The occupancy set of a register-table slot in the layer being allocated. */
BitSet* RA_OccupancyOfSlot(int32_t slot);
int32_t RA_OccupancySlotCount(void);

struct BlockExitRegs {
    BBlock* Block;
    BitSet* Regs;
    BlockExitRegs* next;
};
void recordBlockExitRegs(int32_t layer_no);
BlockExitRegs* findBlockExitRegs(const BBlock* block);

/* Extension marks of byte and halfword integers: E on the references whose
 * value must be extended in its register. */
uint32_t extensionClassOf(const RA_Variable& var);
bool usesNeedNoExtension(const RA_Reference* r, int32_t reg_no, uint16_t reg_kind, int32_t byte_size);
void markExtensions(int32_t var_no, RA_VarLayer* record, uint32_t ext_class);
/* The rules that extend only where a wider reading needs it, and move the
 * extension of several uses to their one definition. */
void markExtensionsEconomical(int32_t var_no, RA_VarLayer* record, uint32_t ext_class);
/* The rule set that lopt,not_generate_unnecessary_zero_sign_extend selects. */
void markNarrowExtensions(int32_t var_no, RA_VarLayer* record, uint32_t ext_class);
/* The marks for one variable when it is a narrow integer (nothing else). */
void markVariableExtensions(int32_t var_no, RA_VarLayer* record);

/* Registers for variables left in memory, inside the innermost loops that
 * reference them (lopt,gra_reallocate). */
void RA_ReallocateInnermostLoops(void);
/* A reference inside a loop whose variable takes the register there: the
 * reference becomes dummy and its leaf the register, or, for a leaf bound to
 * another register, that register with a copy to or from the loop's one. */
struct RA_Reference;
void RA_RewriteLoopReference(RA_Reference* r, int32_t reg_no, int32_t kind);

/* Write-back. */
void writeBackLayer(RA_Layer* node);
void queueStmtDeletion(ILNode* stmt);

/* Reports. */
void RA_RaiseFirstRegReport(void);
void writeRegReport(int32_t layer_no, bool first);
void collectSpillStats(void);
/* Drops the spill counts of the last function: the spill notes count nothing until the
 * next collectSpillStats sizes them for its function. */
void RA_ResetSpillStats(void);
void writeSpillReport(void);
void noteRemovedSpillAccess(int32_t type, int32_t block_no, bool is_definition);
void endRemovedSpillAccesses(int32_t var_no);
/* A load or store that the loop code adds for a variable in a block, and
 * the type index its counts go under. */
void noteAddedSpillAccess(int32_t var_no, int32_t block_no, bool is_definition);
int32_t RA_SpillTypeIndex(int32_t var_no);
extern bool RA_FirstRegReport;

/* Called, when set, with 0 once the registers of a pass are chosen and
 * before they are written into the LIL, the one moment at which both the
 * variables' references and their registers can be seen together, and with 1
 * at the end of the scope's allocation, once the calls' register effects are
 * final (a test reads them against the data-flow analysis). */
extern void (*RA_AssignmentInspector)(int32_t allocation_done);

#endif
