/*
 * The function-level register work that follows the allocation of a
 * function's last scope: the registers the function uses, the list of those
 * the prologue saves and the epilogues restore, the multi-register save plan of
 * the KXM models, the final frame size and the correction of every
 * frame-size immediate, the saved-register masks of the function record, and
 * the prolog and epilog records through which the save code and the code
 * placement find their blocks.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_RA_FUNC_H
#define BORVELKX_KXLOPT_ALLOC_RA_FUNC_H

#include <cstdint>

#include "KXLOPT/ALLOC/ra_walk.h"
#include "MEM/mem_mgr.h"

struct BBlock;
struct ILNode;

/* Register numbers of the allocator (the register table's numbering). */
enum : int32_t {
    RA_NO_R0 = 0, RA_NO_R1 = 1, RA_NO_R3 = 3, RA_NO_R7 = 7, RA_NO_R8 = 8, RA_NO_R14 = 14, RA_NO_R15 = 15,
    RA_NO_SR = 17, RA_NO_MACH = 18, RA_NO_MACL = 19, RA_NO_PR = 20, RA_NO_FPSCR = 21, RA_NO_FPUL = 22,
    RA_NO_DR0 = 59, RA_NO_DR10 = 64, RA_NO_DR12 = 65, RA_NO_DR14 = 66, RA_NO_X0 = 67, RA_NO_X1 = 68,
    RA_NO_Y0 = 69, RA_NO_Y1 = 70, RA_NO_A0 = 71, RA_NO_A1 = 72, RA_NO_M0 = 73, RA_NO_M1 = 74
};

/* One entry of the save list; mode 0 saved on its own, 1 and 2 the entries
 * that emit the low- and high-range multi-register save, 3 covered by one. */
struct RA_SaveEntry {
    int32_t reg_no;
    int32_t identifier;
    int32_t mode;
};
enum { RA_SAVE_LIST_MAX = 102 };

struct RA_FuncFrameInfo {
    int32_t callCount;
    int32_t tailBlocked;
    int32_t multiLowEnd;
    int32_t multiHighStart;
    int32_t multiLowCount, multiHighCount;
    int32_t prSaved;
    int32_t prKeptForTailCall;
    int32_t returnsInOtherReg;
    uint32_t callKinds; /* 1 sr_jsr, 2 ordinary call, 4 runtime routine, 8 R0 saved by the stack switch */
};


/* A frame-size immediate: the addend of a stack-pointer update. */
/* The frame-size immediates the control-flow walk recorded. */
using RA_ImmediateCell = RA_FrameImmediateCell;

extern RA_SaveEntry* RA_SaveList;
extern int32_t RA_SaveCount;
/* The function got register save and restore code (set by the allocation,
 * cleared before each function). */
extern int32_t regSaveRestoreNeeded;
extern RA_FuncFrameInfo RA_FuncFrame;
extern RA_ImmediateCell* RA_FrameImmediateList;
extern MemSection* raFuncMemSection;
extern int32_t RA_HasCalls, RA_HasSpecialCall, RA_HasBranchTable, RA_UsesFrameOffset, RA_InterruptStackSwitch,
    RA_GbrReplacement, RA_SpAdjust, RA_KeepSpUpdates, RA_DspWarned, RA_SetCrSeen;
/* The fixed-register marks of the allocator's walk and the other stack-pointer
 * uses; the walk sets them, the function-level work reads them. */
extern int32_t RA_UsesR0, RA_UsesR1, RA_UsesR2, RA_UsesR3, RA_UsesFPSCR, RA_SpUsedOtherwise;

RA_PrologEpilog* raPrologEpilogHead(void);
void raAddSaveEntry(int32_t reg_no, int32_t identifier, int32_t mode);
RA_PrologEpilog* raMakeEpilogRecord(RA_PrologEpilog* list, int32_t kind, BBlock* block);
RA_PrologEpilog* raNewPrologEpilogRecord(RA_PrologEpilog* list, int32_t kind, BBlock* block);
void raCollectFuncRegUsage(void);
void raBuildSaveList(void);
void raPlanMultiSave(void);
void raComputeSaveMasks(void);
void raApplySpAdjust(void);
/* 1 when some frame-size immediate became 0 (the stack-pointer updates can go). */
int32_t raFinishSpAdjust(void);
bool raIsTailCallCandidate(void);
void raDecideTailCall(void);

/* The register table's row of (number, identifier) is used. */
bool raRegUsed(int32_t reg_no, int32_t identifier);
void raMarkRegUsed(int32_t reg_no, int32_t identifier, bool used);
/* The register number of a register code (the identifier through the pointer). */
int32_t raRegNoOfCode(int32_t code, int32_t* identifier);

/* Test access: the two words of the saved-register mask table for a number. */
void raSaveMaskOf(int32_t reg_no, uint32_t* first, uint32_t* second);

/* Register renaming (ra_func_rename.cpp). */
struct RA_RenameEntry {
    int32_t from_no, from_id, to_no, to_id;
};
extern RA_RenameEntry* RA_RenameTable;
extern int32_t RA_RenameCount;
/* Set when the allocator met a base-relative access that GBR must keep. */
extern int32_t RA_GbrAccessSeen;
void raRenameInTree(ILNode* tree, const RA_RenameEntry* table, int32_t count);
void raRenameRnToR3(void);
void raChangeCalleeToCaller(void);
void raRenameCalleeRegisters(void);
void raChangeGbrToGr(void);

/* The prologue and epilogue code (prolog_epilog.cpp). */
void raInsertSaveRestoreCode(RA_FuncFrameInfo* frame);
ILNode* raSingleSaveRestore(int32_t reg_no, int32_t identifier, int32_t restore);
ILNode* raMultiSaveRestoreOfEntry(const RA_SaveEntry* entry, int32_t restore);
ILNode* raMultiSaveRestore(const RA_SaveEntry* entry, int32_t restore);
void raSrBankExit(BBlock* block, ILNode* anchor, int32_t first, int32_t second, int32_t mode);
ILNode* raMakeResbankRestore(void);
void raMarkEpilogStmts(void);
/* The first stack-pointer update of a block (R15 = R15 + immediate), null when none. */
ILNode* raFirstSpUpdate(BBlock* block);
bool raIsSpUpdate(const ILNode* stmt);
/* The immediate of a stack-pointer update, null when it adds none. */
ILNode* raSpUpdateImmediate(const ILNode* stmt);
/* A REG leaf of the register (number, identifier). */
ILNode* raFuncRegLeaf(int32_t reg_no, int32_t identifier);
/* The register (number, identifier) of a REG leaf; false for other nodes. */
bool raFuncRegOfLeaf(const ILNode* leaf, int32_t* reg_no, int32_t* identifier);

#endif
