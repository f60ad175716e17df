/*
 * Base commoning: variables of a function that the optimizer wants addressed
 * from one base register are registered here before storage allocation and
 * learn their offsets from the group's start at once; when the function's
 * statics and automatics are placed, each group's members are moved next to
 * each other and placed at exactly those offsets.  Optional padding keeps
 * arrays apart against cache and memory-bank conflicts.
 */
#ifndef BORVELKX_STORAGE_ARRAY_BASE_COMMONNING_H
#define BORVELKX_STORAGE_ARRAY_BASE_COMMONNING_H

#include <cstdint>

struct DictSymbol;
struct MemSection;

/* Groups, by the chain identifiers of the static allocation. */
enum { BASE_GROUP_STATIC = 1, BASE_GROUP_STATIC_INIT = 2, BASE_GROUP_AUTO = 4 };

struct BaseEntry {
    DictSymbol* symbol;
    int32_t offset;
    int32_t size;
    BaseEntry* newer;
    BaseEntry* older;
};

void Base_Init(void);
void Base_Reset(void);
void Base_Term(void);
int32_t Loc_GetCommonBase(DictSymbol* variable);
bool Loc_HasCommonBase(const DictSymbol* variable);
int32_t Base_GetOffset(const DictSymbol* variable);
int32_t Base_GetSize(const DictSymbol* variable);
bool Base_HasAutoGroup(void);
void Base_PlaceGroup(DictSymbol** array, int32_t chain, int32_t count, MemSection* section);
DictSymbol* Base_GetGroupHead(void);
uint8_t Base_GetGroupBoundary(void);
void Base_SetGroupHead(DictSymbol* variable, uint8_t boundary);
int32_t Base_Align(int32_t location, uint32_t boundary);

int32_t Base_BankPadding(const DictSymbol* variable);
int32_t Base_AccessWeight(const DictSymbol* variable);
bool Loc_SameAccessLayout(const DictSymbol* x, const DictSymbol* y);
bool Base_SameTrailingLayout(const DictSymbol* x, const DictSymbol* y);
int32_t Base_PadAgainstConflict(const BaseEntry* entry, int32_t candidate, int32_t weight);
int32_t Base_CacheOffset(int32_t running, const DictSymbol* variable, const BaseEntry* head);

#endif
