/*
 * Location counters of storage allocation: one per section kind, the frame of
 * the function being compiled with its stack of saved frame counters, the
 * literal pools, and the one routine that places a variable symbol in a
 * section.  Storage allocation calls these while it runs; LIL generation and
 * the low-level optimizer keep calling the frame and literal operations after
 * it, for the temporaries and literals they make.
 *
 * Locations and sizes are signed 32-bit byte counts, boundaries bytes.  Every
 * failed consistency check ends the run through LogicalError; an overflowing
 * literal pool or upward-growing frame is the fatal message 3204 (exit 9).
 */
#ifndef BORVELKX_STORAGE_LOCATION_H
#define BORVELKX_STORAGE_LOCATION_H

#include <cstdint>

struct Csym;
struct DictSymbol;
struct FunctionRecord;

/* Storage classes and symbol kinds are the dictionary's DictClass and
 * DictKind; section kinds its DictSectionKind (SK_NO_LOCATION ... SK_TLOCAL_BSS). */

/* A register parameter that stays in its register, and an automatic variable
 * given no frame slot. */
enum { LOC_IN_REGISTER = -1, LOC_NO_FRAME_SLOT = -2 };

/* Constant kind of the fifth literal pool. */
enum { CSYM_EXTRA_LITERAL = 3 };

int32_t adjustLocation(int32_t location, uint32_t boundary);

int32_t Loc_AllocInSection(int32_t size, uint32_t boundary, int32_t section_kind);
int32_t Loc_AdvanceData(int32_t size, uint32_t boundary);
int32_t Loc_AdvanceShortData(int32_t size, uint32_t boundary);
int32_t Loc_AdvanceShortBss(int32_t size, uint32_t boundary);
int32_t Loc_AdvanceBss(int32_t size, uint32_t boundary);
int32_t Loc_AdvanceTaskLocalBss(int32_t size, uint32_t boundary);
int32_t Loc_AllocConstant(int32_t size, uint32_t boundary, int32_t section_kind);
int32_t Loc_AllocStack(int32_t size, int32_t boundary);
/* The boundary Loc_AllocStack puts a variable of the given boundary on: the
 * frame gives every variable a word of its own at least, whose low end holds
 * a value of 1 or 2 bytes. */
int32_t Loc_StackBoundary(int32_t boundary);
int32_t Loc_AllocDummyStack(int32_t attribute_kind, int32_t size, uint32_t boundary);

void Loc_InitFrame(int32_t start);
void Loc_ReserveLinkArea(void);
void Loc_PushFrame(void);
void Loc_PopFrame(void);
void Loc_ResetFrame(void);
void Loc_AlignFrame4(void);
int32_t Loc_GetFrame(void);
int32_t Loc_GetTaskLocalBss(void);
/* The counter of any section kind 1 to 11 (for dumps and tests). */
int32_t Loc_GetCounter(int32_t section_kind);

void Loc_ResetLiterals(void);
void Loc_ResetData(void);
void Loc_ResetShortData(void);
void Loc_ResetShortBss(void);
void Loc_ResetBss(void);
void Loc_ResetTaskLocalBss(void);
void Loc_SetSectionLocation(int32_t value, FunctionRecord* dict, int32_t section_kind);

void AllocateStorageToSymbol(DictSymbol* symbol, int32_t section_kind);
void Loc_PassLocationToMembers(DictSymbol* aggregate);
void Loc_PassLocationToMembersChain(DictSymbol* first);
void Loc_AllocMembers(DictSymbol* aggregate);
void Loc_AllocMembersChain(DictSymbol* first);
bool Loc_NeedsStorage(const DictSymbol* symbol);
bool Loc_HasOwnStorage(const DictSymbol* symbol);
/* Two array shapes lay their elements out alike: the same dimensions with
 * the same flags, strides and bounds.  No shape is like no other. */
struct ArrayDict;
bool Loc_SameMemberLayout(const ArrayDict* shape1, const ArrayDict* shape2);

uint32_t Loc_ConstBoundary(const Csym* constant);
void Loc_AllocAllConstants(void);
void Loc_AllocConstantList(Csym* first, int32_t section_kind);
void Loc_DropSmallIntConstants(void);
void Loc_DropSmallIntConstantsAll(void);
int Loc_NeedsLiteral(const Csym* constant);
void Loc_SortConstantLists(void);
DictSymbol* Loc_RemoveFromChain(DictSymbol* symbol, DictSymbol* first);

/* The target modes of option storage,target; Storage_TargetError ends the run
 * when a rule needs the mode and the option names neither. */
bool Storage_IsTargetPPC(void);
bool Storage_IsTargetPA(void);
[[noreturn]] void Storage_TargetError(const char* module, int line);
/* The target pointer size: 8 under back,mode64bit, else 4. */
int32_t Storage_PointerSize(void);

/* Symbol field helpers shared by the allocators. */
void Sym_SetSectionKind(DictSymbol* symbol, int32_t section_kind);
int32_t Csym_SectionKind(const Csym* constant);
void Csym_SetSectionKind(Csym* constant, int32_t section_kind);

/* The function dictionary whose frame the counters measure (the current
 * function, else the unit's root record). */
FunctionRecord* Loc_CurrentDict(void);

#endif
