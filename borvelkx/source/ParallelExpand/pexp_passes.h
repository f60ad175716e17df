/*
 * The passes of the parallel expansion over one function, in the order the
 * entry runs them, and the queries they share.
 *
 * Pass 1 records every reference of a variable or TEMP with its kind, marks
 * the variables that must stay shared and registers each region with its
 * sections; pass 2 turns the TEMPs that sections share into variables; pass
 * 3 gives sections their task-local copies; pass 4 picks the variables the
 * fork passes by address; pass 5 moves every section into its own function
 * and forks them in place of the region.
 */
#ifndef BORVELKX_PARALLELEXPAND_PEXP_PASSES_H
#define BORVELKX_PARALLELEXPAND_PEXP_PASSES_H

#include <cstdint>

struct ArrayDict;
struct BBlock;
struct DictSymbol;
struct ILNode;
struct ParallelRegion;
struct ParallelRegionRef;
struct ParallelSection;
struct ParallelSectionRef;
struct TlocalJudge;

/* --- pass 1 and 2: references and shared temporaries ------------------------ */

void Pexp_WalkFunction(void);
void Pexp_WalkTree(ILNode* node);
/* The kind of the reference that node makes (ParallelRefType); false when it
 * makes none, kind then UNKNOWN. */
bool Pexp_JudgeRefType(const ILNode* node, uint32_t* kind);
/* The variable an address, member, indirection or element expression is
 * based on, or none. */
DictSymbol* Pexp_BaseSymbol(const ILNode* expr);
void Pexp_AddSymbolRefPoint(ILNode* node, bool classify);
void Pexp_AddTempRefPoint(ILNode* temp);
void Pexp_AddMayHasAlias(const ILNode* expr);
void Pexp_AddParalCntrl(DictSymbol* symbol);
void Pexp_AddNoTlocal(DictSymbol* symbol);
void Pexp_ClearTlocalMark(DictSymbol* symbol);
/* Calls of the run-time's synchronization and allocation routines. */
bool Pexp_IsSyncCall(const ILNode* libcall);
bool Pexp_IsAllocateCall(const ILNode* libcall);
void Pexp_ConvertSharedTemps(void);
/* A synchronization call: its first two arguments are walked as usual, the
 * variables it names are kept from localization. */
void Pexp_WalkSyncCall(ILNode* call);
/* Every reference point of the counter's TEMP becomes an ID of one new
 * anonymous variable. */
void Pexp_ReplaceTempByID(struct RefPointCounter* counter);
/* The TEMP's judge and its reference point at temp move to the variable s
 * whose ID took its place; *moved is s's counter, made at the first move. */
void Pexp_MoveTempJudge(ILNode* id, ILNode* temp, DictSymbol* s, struct RefPointCounter* counter,
                        struct RefPointCounter** moved);

/* The judge stored under the key in the table, checked to carry that key;
 * none when there is none. */
TlocalJudge* Pexp_FindJudge(void* table, uintptr_t key);

/* --- regions, sections and the fork ----------------------------------------- */

void Pexp_RegisterRegion(ILNode* section_list);
void Pexp_CollectLocalizeDirective(void* target, ILNode* pragma, bool region_level);
void Pexp_CreateSectionFunction(ParallelSection* section);
void Pexp_JudgeReference(ILNode* node, ParallelSection* section);
void Pexp_AddJudgeRefPoint(ILNode* node, TlocalJudge* judge, ParallelSection* section);
void Pexp_MergeRefType(uint32_t kind, ParallelRegionRef* region_ref);
void Pexp_RegisterDummySymbols(void);
void Pexp_ParallelizeSections(void);
/* Each variable of the parent's frame that the fork passes by address is
 * reached in the section function through the matching pointer parameter. */
void Pexp_ReachParentFrame(ParallelSection* section);
/* An automatic of the parent that is still named in the section function
 * after that is referred to nowhere else: it becomes the function's own. */
void Pexp_AdoptSectionLocals(ParallelSection* section);
struct SectionBlockPair* Pexp_FindBlockPair(const BBlock* block, const ParallelSection* section);
/* The run-wide number of section functions made so far. */
extern int32_t Pexp_SectionFunctionCounter;
/* A directive item's symbol and dimension record. */
DictSymbol* Pexp_DirectiveSymbol(const ILNode* item);
ArrayDict* Pexp_DirectiveDims(const ILNode* item);

/* --- task-local copies ------------------------------------------------------ */

void Pexp_TaskLocalize(void);
void Pexp_LocalizeVariable(ParallelSectionRef* ref, DictSymbol* symbol, ArrayDict* dims);
void Pexp_LocalizeStructVariable(ParallelSectionRef* ref, DictSymbol* symbol, ArrayDict* dims);
bool Pexp_IsParalCntrl(DictSymbol* symbol);
bool Pexp_IsNoTlocal(DictSymbol* symbol);
bool Pexp_MayHaveAlias(DictSymbol* symbol);
bool Pexp_IsDynamicAllocateArray(const DictSymbol* symbol);
ParallelSectionRef* Pexp_FindSectionRef(const ParallelSection* section, DictSymbol* symbol, bool exact);
/* The type an array is reached by through a pointer: ARRAY_CAST(pointer, type). */
DictSymbol* Pexp_NewTlocalTypeSymbol(DictSymbol* v);

#endif
