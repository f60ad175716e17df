/*
 * Profile feedback of the back end.  Two modes exclude each other: the
 * counting mode instruments every function with edge counters, whose run-time
 * routines leave a profile information file when the program runs; the
 * feedback mode reads that file back, one record per function, into the
 * current function's trip-count table (keyed by block number), from which the
 * blocks take their trip counts and their successor edges their branch
 * probabilities, and which the branch-probability estimation queries.
 */
#ifndef BORVELKX_PROFILE_PROFILE_H
#define BORVELKX_PROFILE_PROFILE_H

#include <cstdint>
#include <cstdio>

struct HashTable;
struct MemSection;
struct FunctionRecord;
struct DictSymbol;

/* One measured control-flow edge of a function record. */
struct CountPoint {
    double count;
    int32_t source;
    int32_t target;
};

/* The current function's trip-count table, shared with the control-flow
 * analysis: none when the function has no profile. */
extern HashTable* tripCountTable;
extern MemSection* tripCountMemSection;
/* Where one record is read and turned into a table. */
extern MemSection* ProfileMemSection;

/* The run's steps, called by the drivers while a profile mode is on. */
void Profile_CheckOptions(void);
void Profile_InitUnit(void);
void Profile_ReadForFunction(void);
void Profile_RunPhase(int32_t level);
void Profile_Apply_To_Unit(void);
/* The modes and names of the run, over the options as the reader set them:
 * once Profile_CheckOptions refused the two modes asked for at once neither
 * runs for the rest of the run, and the file and phase names have their
 * defaults. */
bool Profile_Counting(void);
bool Profile_SetsProbability(void);
const char* Profile_FileName(void);
const char* Profile_PhaseName(void);

/* The name that the records and the dumps give the unit: stable from run to
 * run although the driver's unit file is a temporary (see docs/borvelkx-internals.md). */
const char* Profile_UnitName(void);

/* The profile information file. */
CountPoint* Profile_ReadFile(int32_t* count);
/* The record of one function of one unit from an open file: the array (in
 * section) and its length, or null with a message when there is none or it is
 * malformed. */
CountPoint* Profile_ReadRecord(
    std::FILE* file, const char* unit_name, const char* function_name, MemSection* section, int32_t* count);

/* The trip-count table and its queries. */
void Profile_BuildTable(const CountPoint* points, int32_t count);
double Profile_GetTripCount(int32_t block_number, HashTable* table);
int32_t Profile_GetSuccCount(int32_t block_number, HashTable* table);
double Profile_GetBranchProb(int32_t source, int32_t target, HashTable* table);
void Profile_SetTripCount(int32_t block_number, float value, HashTable* table);
void Profile_SetSuccCount(int32_t block_number, int32_t value, HashTable* table);
void Profile_SetEdgeCount(int32_t source, int32_t target, float count, HashTable* table);
void Profile_SetBranchProb(int32_t source, int32_t target, float probability, HashTable* table);

/* Dumps and the call profile. */
void Profile_DumpStatic(const char* dump_name);
void Profile_DumpDynamic(const char* dump_name);
std::FILE* Profile_OpenDumpFile(const char* dump_name);
void Profile_CloseDumpFile(void);
void Profile_DumpIL(const char* dump_name, int32_t level);
void Profile_WriteCallProfile(int32_t level);
/* The name of a profile dump file of a unit ("%s_%s" less its last 4 characters). */
const char* Profile_DumpFileName(const char* dump_name, const char* unit_name);

/* Counter instrumentation. */
void Profile_InsertCountersMil(FunctionRecord* f, int32_t level);
void Profile_InsertCountersLil(FunctionRecord* f, int32_t level);
/* Forgets the symbols and texts of the last run's instrumentation (both levels). */
void Profile_ResetCounters(void);
void Profile_ResetCountersMil(void);
/* Whether a call of s ends the program, by the unit's language: the result
 * printer goes in front of it. */
bool Profile_EndsProgram(const DictSymbol* s);

/* Set while a unit starts: cleared by the function driver when it starts and
 * ends a function; a dump made while it is set starts its file anew. */
extern int32_t Profile_UnitStartFlag;

#endif
