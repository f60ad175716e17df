/*
 * The global register allocator's driver state and services: the pass loop of
 * GlobalRegisterAlloc, the function, scope and pass set-up, the memory
 * sections of a pass, the data-flow refreshes between phases and the phase
 * dumps.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_ALLOC_MAIN_H
#define BORVELKX_KXLOPT_ALLOC_ALLOC_MAIN_H

#include <cstdint>

#include "Dict/attr_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/stretch_setting.h"

struct HashTable;
struct ILNode;

/* The allocator's settings over its options, as the run under way takes
 * them.  Local allocation keeps every live range as a bit set over all the
 * variables at once (lopt,live_range_represent_list, lopt,gra_max_bitset_size),
 * and the local allocators, which hold RA_LocalAllocation, run without the
 * partial-redundancy elimination of global allocation
 * (lopt,PR_elimination_in_gra).  Global allocation, which holds
 * RA_GlobalAllocation, keeps one pair of floating registers fewer for
 * local allocation on a unit of single precision (lopt,number_of_reserved_FR).
 * A function compiled without optimization, which holds
 * RA_ScratchRegistersReserved over its block-local allocation, has the
 * scratch registers reserved where the usual three are
 * (lopt,number_of_reserved_GR). */
bool RA_LiveRangesAsLists(void);
int32_t RA_MaxBitSetSize(void);
bool RA_PREInAllocation(void);
int32_t RA_ReservedFR(void);
int32_t RA_ReservedGR(void);
extern StretchSetting RA_LocalAllocation, RA_GlobalAllocation, RA_ScratchRegistersReserved;

extern int32_t RA_AllocPass;
extern int32_t RA_NeedAnotherPass;
extern int32_t RA_AfterPRE;
extern int32_t RA_InLocalAlloc;
extern int32_t RA_Allocating;
extern int32_t RA_FunctionSetUp;
extern int32_t RA_ScopeEntriesAreStart;
extern char RA_FunctionScopeName[132];
extern double RA_EntryFrequency;
extern HashTable* RA_ParamHash;
/* The frame slot of each spilled temporary, by temporary number, for the
 * whole function: a temporary live across scopes is one value in one slot. */
extern HashTable* RA_TempSlotHash;
extern int32_t RA_VariableSectionToggle;
/* The variable table: last number in use (-1 empty), capacity. */
extern int32_t RA_VariableLast, RA_VariableCapacity;
/* Statements the physical assignment asks to delete once it has finished. */
struct RA_StmtCell {
    RA_StmtCell* next;
    ILNode* stmt;
};
extern RA_StmtCell* RA_DeferredDeletions;
extern void* RA_CallList;
extern void* RA_PrologEpilogList;

extern TypePair RA_TypeInt32, RA_TypeInt64, RA_TypeFloat, RA_TypeDouble, RA_TypeFloat16, RA_TypeFixed16,
    RA_TypeFixed32, RA_TypeAccum32, RA_TypeAccum64;

extern MemSection *RA_MemLayer, *RA_MemLoop, *RA_MemBBlock, *RA_MemVariable, *RA_MemPPoint, *RA_MemReference,
    *RA_MemBitSet, *RA_MemRangeList, *RA_MemCall, *RA_MemVariable_Work1, *RA_MemVariable_Work2, *RA_MemAddr,
    *RA_MemStore, *RA_MemPair, *RA_MemImmd, *RA_MemCallList;

void GlobalRegisterAlloc(void);
void initializeFunctionAlloc(void);
void initializeScopeAlloc(void);
void initializeAllocate(void);
void freeMemSection(void);
void UpdateDflowInAlloc(int32_t mode);
void reAnalyzeFlow(void);
/* Partial-redundancy elimination over the address computations that the
 * control-flow walk listed (lopt,pre_for_addr_node). */
void PREforAddrNode(void);
bool isAllocPhaseDumped(const char* label);
void GRA_DumpStructure(const char* label, int32_t flag);
void GRA_DumpLIL(const char* label);
void GRA_DumpDflow(const char* label);
void GRA_DumpLiveRange(const char* label);
void GRA_DumpLiveRangeOfVar(const char* label, char** list);
/* The end of the function's allocation state: deletes "&RA_MemFunction" with
 * the register table and clears the function set-up. */
void raEndFunctionAlloc(void);

/* Forgets what the global allocator keeps from one unit to the next. */
void GRA_ResetUnit(void);

/* The allocator's node conversion and pair expansion for a function that
 * global allocation did not handle. */
void ConvertOptNodesToNoopt(void);
void ExpandPairLoadStore(void);

#endif
