/*
 * The phases that the allocation driver runs between its own steps and that
 * live in other modules of the allocator: the layer tree, the data flow and
 * physical assignment, local allocation, the fix-ups after allocation and the
 * function-level register work.  Each is a phase of its own module; the
 * few small entries without one are in alloc_phase_entries.cpp.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_ALLOC_PHASES_H
#define BORVELKX_KXLOPT_ALLOC_ALLOC_PHASES_H

#include <cstdint>
#include <cstdio>

#include "MOPT/moptlil.h"

struct BBlock;
struct ILNode;

/* The layer tree and the allocator's own data flow and assignment. */
void BuildLayer(int32_t divide);
void DeleteLayerSection(void);
void DataFlow(void);
void PhysicalRegisterAllocate(void);
void InitPhysicalRegisterOrder(void);
void DeleteDeferredStatements(void);
void GRA_StructureDump(FILE* file, int32_t flag);
void GRA_LiveRangeDump(FILE* file);
void GRA_LiveRangeOfVarDump(FILE* file, char** list);
/* The local live-range chart of a layer's blocks, "LIVE_LOCAL_<function>.txt":
 * written anew for the first chart of a function (fresh), appended after. */
void LiveLocalDump(int32_t layer_no, bool fresh);
void RecordParameterLocationsForDebug(void);
void RecordVariableLocationsForDebug(void);
void RecordVariableLocationsForDebugAllSpill(void);
void initializeNewLocalAlloc(void);
void LocalRegisterAlloc(void);

/* Phases of the allocator's own walk and fix-ups. */
void ControlFlow(void);
void useImmediateForIntegralConst(void);
void CommonLoadconstant(void);
void RA_DivideGlobalVariables(void);
void takeOverTempOffset(int32_t mode);
void freeTempInfo(void);
void clearTempHandOver(void);
void commonBase(void);
int32_t commonBaseMade(void);
void checkPair(void);
/* One 16-byte PAIR load or store as four 4-byte update transfers (other
 * assignments are left alone); with bookkeeping the statement leaves the
 * combine table first. */
void raExpandPairTransfer(ILNode* stmt, BBlock* block, int32_t bookkeeping);
/* The combine-table slot that holds the statement of the node is emptied. */
void raForgetCombineStmt(ILNode* node);
void localAllocate(void);
void checkRegForPower(void);
void placePrologEpilogCode(void);
void moveStmtFromPrologEpilog(void* list_head);
void checkCombine(void);
/* The forms of bringing a split combine's members together again (each true
 * when the members stand next to each other afterwards, the spill forwarding
 * when it rewrote the reload), and the end of a set-condition group that
 * stays split. */
bool raHoistBeforeSecond(ILNode* h1, ILNode* h2);
bool raForwardSpillReload(ILNode* h1, ILNode* h2);
void giveUpSetCondition(ILNode* h1);
/* Whether the leaf belongs to a combined statement: a split one while
 * allocation runs, else by its reference's mark. */
bool raIsCombineStmt(const ILNode* leaf);
/* Whether the address-update combining may route a value through R0 (the
 * KXM models' pre-decrement load and post-increment store, by option). */
bool raUpdatesThroughR0(void);
void ChangeDRtoFRforKX(void);
void raClearFunctionMarks(void);

/* Partial-redundancy elimination on LIL (the middle-level optimizer's):
 * MOPT/moptlil.h. */

/* The function-level register work after the last scope. */
void raFuncMain(void);

/* Live-range division of a variable that found no register, and the
 * rewriting of a variable's references after physical allocation. */
void divideLocalVariable(int32_t var_no);
void divideLiveRange(int32_t var_no);
void divideAtDummyReferences(int32_t var_no);
struct RA_VarLayer;
void rewriteVariableRefs(int32_t var_no, RA_VarLayer* record);
void rewriteVariableRefsEconomical(int32_t var_no);
/* Brings allocated LIL into the forms local allocation and the selectors
 * take: address-constant bases and stored values in temporaries, unsigned
 * narrow loads zero-extended. */
void raPrepareLocalForms(void);
/* A load or store of the assignment s based on an address constant (a static
 * variable's) takes the address from a register: the constant is loaded into a
 * temporary that new_temp makes, in a statement of block b before s. */
void raLoadConstantBases(BBlock* b, ILNode* s, ILNode* (*new_temp)(int32_t attr));

#endif
