/*
 * The unit and function drivers: the order in which the back end's phases run,
 * on what, and under which switches.  backMain (declared with the start-up's
 * view in unit_driver.h) compiles the unit named by -f; CompileFunction runs the
 * per-function phases with the function's own options, walking its scopes once
 * on MIL and once on LIL.
 */
#ifndef BORVELKX_DRIVERS_FUNCTION_DRIVER_H
#define BORVELKX_DRIVERS_FUNCTION_DRIVER_H

#include <cstdint>

#include "BackMain/function_record.h"
#include "Drivers/unit_driver.h"

void CompileFunction(FunctionRecord* f);
void MilScopeWalk(void);
void LilScopeWalk(void);
void BackMain_SetCurrentFunction(FunctionRecord* f);
void FindOptimizedFunctions(FunctionRecord* first);
void SaveIpoOptionString(FunctionRecord* f);
int32_t ScanCifDirectory(int32_t reuse_mil);


/* The step that loads the unit and lowers it to MIL (the unit reader's
 * InlineMain); tests that build a unit in memory install their own. */
extern void (*BackMain_UnitLoader)(void);
/* The unit files found in interprocedural mode, in listing order. */
extern int32_t BackMain_UnitCount;
const char* BackMain_UnitFileName(int32_t index);
/* One pass of the interprocedural mode over one unit file (numbered from 1):
 * the unit mapped, set up and its functions compiled as far as the pass
 * goes. */
void CompileCifUnit(int32_t unit_index, int32_t pass);
/* One pass over the function of one call-graph node: its unit mapped for the
 * pass unless it already is, and kept mapped for the next node. */
struct CG_Node;
void CompileCGNodeUnit(CG_Node* node, int32_t pass);
/* Unmaps the unit the driver works on, if any, and forgets it. */
void UnmapCurrentCifUnit(void);
/* The scratch block of constant folding, taken per unit. */
extern void* BackMain_ScratchBlock;
enum { BACKMAIN_SCRATCH_BYTES = 4088 };

#endif
