/*
 * Stand-ins for the phases that the allocation driver runs but that are not
 * built yet.  Each does no work, under the phase's real name, so the driver
 * already runs its whole order; the phase replaces its stand-in when it lands.
 *
 * - the layer tree, the allocator's data flow and physical assignment, the new
 *   local allocator, the allocator dumps and the debugging-location records
 *   (the second share of the allocator);
 * - the control-flow walk: it records no variable, so every scope has an empty
 *   variable table and neither data flow nor physical assignment runs;
 * - the spill code, the prologue and epilogue work and the fix-ups after
 *   allocation, the classic local allocator, the temporary hand-over, the
 *   common base and load-constant phases;
 * - partial-redundancy elimination on LIL (the middle-level optimizer's).
 */
#include "KXLOPT/ALLOC/alloc_phases.h"

#include "KXLOPT/ALLOC/alloc_main.h"
#include "MD/md_neighbours.h"

void BuildLayer(int32_t) {}
void DeleteLayerSection(void) {}
void DataFlow(void) {}
void PhysicalRegisterAllocate(void) {}
void InitPhysicalRegisterOrder(void) {}
void DeleteDeferredStatements(void) {}
void GRA_StructureDump(FILE*, int32_t) {}
void GRA_LiveRangeDump(FILE*) {}
void GRA_LiveRangeOfVarDump(FILE*, char**) {}
void RecordParameterLocationsForDebug(void) {}
void RecordVariableLocationsForDebug(void) {}
void RecordVariableLocationsForDebugAllSpill(void) {}
void initializeNewLocalAlloc(void) {}
void LocalRegisterAlloc(void) {}
void ChangeBaseAddress(void) {}
void CommonAddil(void) {}
int32_t CommonAddilRunPRE(void) { return 0; }
void CommonLoad(void) {}

void ControlFlow(void) {}
void useImmediateForIntegralConst(void) {}
void CommonLoadconstant(void) {}
void raNoAllocGlobalVariables(void) {}
void takeOverTempOffset(int32_t) {}
void freeTempInfo(void) {}
void clearTempHandOver(void) {}
void commonBase(void) {}
int32_t commonBaseMade(void) { return 0; }
void clearCommonBaseCandidates(void) {}
void checkPair(void) {}
void checkRegForPower(void) {}
void placePrologEpilogCode(void) {}
void moveStmtFromPrologEpilog(void*) {}
void checkCombine(void) {}
void ChangeDRtoFRforKX(void) {}
void raClearFunctionMarks(void) {}

void initialPREinLIL(void) {}
int32_t runPREinLIL(void) { return 0; }
void terminatePREinLIL(void) {}
void putSubexpToPRE(ILNode*) {}

/* The function-level register work: of it only the end of the function's
 * allocation state is built. */
void raFuncMain(void) { raEndFunctionAlloc(); }

/* Before the function-level work exists no preserved register is in the
 * function's save mask, and no store has been combined with its update. */
int isCalleeSavedRegUsed(int32_t) { return 0; }
int isPredecrementStoreValue(const ILNode*) { return 0; }
