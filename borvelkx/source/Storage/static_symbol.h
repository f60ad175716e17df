/*
 * Static variables of one dictionary (the file scope at unit start, each
 * function when it is compiled), the chain utilities of the symbol arrays, and
 * the common definitions collected into the last function dictionary.
 */
#ifndef BORVELKX_STORAGE_STATIC_SYMBOL_H
#define BORVELKX_STORAGE_STATIC_SYMBOL_H

#include <cstdint>

struct DictSymbol;
struct FunctionRecord;
struct MemSection;

/* Chain identifiers. */
enum { STATIC_CHAIN_STATIC = 1, STATIC_CHAIN_STATIC_INIT = 2, STATIC_CHAIN_AUTO = 4 };

void AllocateStaticChain(FunctionRecord* dict, int32_t chain);
void Static_ClassifyChain(DictSymbol* first, int32_t chain, int32_t* long_count, int32_t* short_count,
                          int32_t long_section, int32_t short_section);
void Static_FillArrays(DictSymbol* first, DictSymbol** long_array, DictSymbol** short_array, int32_t long_count,
                       int32_t short_count);
void Static_CommonsLast(DictSymbol** array, int32_t count);
void Static_AllocArray(DictSymbol** array, int32_t count);
void Static_Rechain(FunctionRecord* dict, int32_t chain, DictSymbol** array, int32_t count);
void Static_OrderByStorage(int32_t chain, FunctionRecord* dict);
void Static_DropExcluded(FunctionRecord* dict);
bool Static_IsConstLiteral(const DictSymbol* symbol);
int Static_CompareBoundary(const void* a, const void* b);
DictSymbol** Static_NewArray(MemSection* section, int32_t count);
/* The head of a chain of the dictionary, by identifier. */
DictSymbol** Static_ChainOf(FunctionRecord* dict, int32_t chain);

void Common_ClearOwner(void);
void Common_ClearChains(void);
void Common_SetOwner(FunctionRecord* dict);
FunctionRecord* Common_GetOwner(void);
DictSymbol* Common_GetChain(int32_t chain);
void Common_PushChain(DictSymbol* symbol, int32_t chain);

#endif
