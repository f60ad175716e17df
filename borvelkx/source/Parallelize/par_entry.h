/*
 * The automatic-parallelization phase: its entry, the prologue and epilogue of
 * one run, the run's statement-information table and deferred-free list.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_ENTRY_H
#define BORVELKX_PARALLELIZE_PAR_ENTRY_H

#include <cstdint>

struct ILNode;
struct MemSection;
struct HashTable;

/* Number of runs so far in the process (incremented at the start of each). */
extern int32_t scope_no;
/* 1 from the end of the prologue to the end of the epilogue, else 0. */
extern int32_t Par_IsRunning;
extern MemSection* DIST_MemSection;
extern HashTable* Par_StmtInfoTable;

/* One run over the current MIL scope of the current function. */
void Parallelize(void);
void Par_Prologue(void);
void Par_Epilogue(void);
/* The interprocedural parallelization's preparation of a function: the
 * prologue and the preparatory passes it shares with a run. */
void Par_PrepareForIPS(void);
void Par_EpilogueForIPS(void);

void Par_CreateStmtInfoTable(void);
void Par_DestroyStmtInfoTable(void);
/* Enters a record whose first field is its statement. */
void Par_AddStmtInfo(void* record);
/* The statement's record, null when absent. */
void* Par_GetStmtInfo(const ILNode* stmt);

#endif
