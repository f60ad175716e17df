/*
 * The parallelization log: a per-scope report on the standard output of the
 * loops a run made parallel or left serial, the regions they form and the
 * classes of their variables.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_LOG_H
#define BORVELKX_PARALLELIZE_PAR_LOG_H

#include <cstdint>
#include <cstdio>

struct Loop;
struct Triplet_Array;
struct ParVarInfo;

/* Counts the scopes logged in the back-end run (never reset). */
extern int32_t Par_LogScopeCounter;
/* The region the walk is in (none outside regions). */
extern void* Par_CurrentRegion;
/* The stream the log goes to (the standard output when null). */
extern FILE* Par_LogStream;

/* Log of the current scope, under par,log (the counter also advances under
 * par,message). */
void Par_WriteLog(void);
void Par_LogLoopTree(Loop* loop);
void Par_LogLoop(Loop* loop);
void Par_LogParallelLoop(Loop* loop);
void Par_LogSerialLoop(Loop* loop);
void Par_LogLoopDetails(const Loop* loop);
void Par_LogVariable(const ParVarInfo* var, const Loop* loop);
void Par_LogVariableTo(FILE* stream, const ParVarInfo* var, const Loop* loop);
/* A region's sections, one a line, each dimension as lower:upper:stride;
 * the unknown region as such. */
void Par_LogRangeList(const Triplet_Array* list);

#endif
