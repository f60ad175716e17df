/*
 * What the low-level passes read of their driver: the state of the current
 * driver run, the dump points, the option-list question and the re-analysis
 * after a pass.  The driver (KXLOPT/MAIN) keeps them.
 */
#ifndef BORVELKX_KXLOPT_COMMON_LOPT_STATE_H
#define BORVELKX_KXLOPT_COMMON_LOPT_STATE_H

#include <cstdint>
#include <cstdio>

#include "MD/md_neighbours.h"

struct FunctionRecord;
struct ILNode;

extern int32_t Lopt_DflowReanalyze;
extern int32_t Lopt_InGlobalRegisterAlloc;
extern int32_t Lopt_InCodeMotion;
extern int32_t Lopt_LastCopyPropagation;
extern ILNode* Lopt_GbrTemp;
extern int32_t Lopt_DumpAtArmed;
extern int32_t Lopt_DumpFileNo;
extern FILE* Lopt_DumpAllFile;
extern int32_t Lopt_FrameLoc;
extern int32_t Lopt_FrameLocDelta;

struct PassRunner;
/* How the low-level optimizer's passes dump and time: every timed step runs
 * through Pass_Run with it. */
extern const PassRunner Lopt_Runner;

void LOPT_Dump(const char* label);
int LOPT_IsNameInOptionList(const char* name, const char* list);
void reAnalyzeFLOW(void);
void LOPT_FindGbrTemp(void);
void allILWalk(void);
/* The allocator's entry into the LIL dumper. */
void raDumpLilFunction(FILE* file, FunctionRecord* function);

#endif
