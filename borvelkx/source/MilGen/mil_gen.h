/*
 * MIL generation: the unit named by -f becomes MIL, function by function.
 */
#ifndef BORVELKX_MILGEN_MIL_GEN_H
#define BORVELKX_MILGEN_MIL_GEN_H

#include <cstdint>

#include "BackMain/function_record.h"

extern struct MemSection* MilGenMemSection;
/* The highest TEMP number used so far in the run. */
extern int32_t MilGen_HighestTemp;

void MilGenMain(void);
/* Set while the inliner lowers a unit other than the one being compiled: its
 * option texts then apply to its own functions only, never to the run. */
extern bool MilGen_LoweringOtherUnit;
void MilGenFunction(FunctionRecord* f);
void MilGen_MapUnitDicts(void);
/* The set of symbols that bound the current function's arrays. */
void MilGen_InitFuncHash(void);
void MilGen_TermFuncHash(void);

#endif
