/*
 * The low-level optimizer's pass driver and its services: the state the
 * passes read, the start and end of a driver run, the option check, the dump
 * points and the re-analysis after a pass.
 */
#ifndef BORVELKX_KXLOPT_MAIN_LOPT_MAIN_H
#define BORVELKX_KXLOPT_MAIN_LOPT_MAIN_H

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

void lopt_main(void);
/* One row of the pass table as the table states it: the step's number, its
 * status ("built", "stand-in", "other target"), the routine that does its
 * work and the file that defines that routine. */
struct Lopt_StepFacts {
    int32_t number;
    const char* status;
    const char* entry;
    const char* file;
};
int32_t Lopt_StepCount(void);
Lopt_StepFacts Lopt_StepFactsOf(int32_t index);
struct PassRunner;
/* How the low-level optimizer's passes dump and time: every timed step runs
 * through Pass_Run with it. */
extern const PassRunner Lopt_Runner;
void LoptForFunction(void);

void LOPT_Start(void);
void LOPT_End(void);
void LOPT_ResetDumpAt(void);
void LOPT_Dump(const char* label);
int LOPT_IsNameInOptionList(const char* name, const char* list);
void LOPT_CheckOptions(void);
void reAnalyzeFLOW(void);
void LOPT_FindGbrTemp(void);
void allILWalk(void);

/* The allocator's entries into the LIL dumper, and the node conversion and
 * pair expansion for a function that global allocation did not handle. */
void raDumpLilFunction(FILE* file, FunctionRecord* function);
void ConvertOptNodesToNoopt(void);
void ExpandPairLoadStore(void);

#endif
