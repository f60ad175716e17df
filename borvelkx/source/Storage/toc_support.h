/*
 * The table of contents of the PowerPC target mode: a chain of pointer-sized
 * TOC symbols, one per data section and literal pool (the section symbols
 * "_Sec_..."), and one per external or common name, per label asked for and
 * per static function whose address is taken.  The queries tell the code
 * generator through which TOC symbol a symbol or constant is addressed.  In
 * minimum-TOC mode there is one base symbol "_COM_TOC" and an address table
 * "_ADDR_TBL" instead.
 */
#ifndef BORVELKX_STORAGE_TOC_SUPPORT_H
#define BORVELKX_STORAGE_TOC_SUPPORT_H

#include <cstdint>

struct Csym;
struct DictSymbol;
struct FunctionRecord;

void Toc_Init(void);
void Toc_CreateSectionSymbols(void);
void Toc_CreateEntries(void);
int Toc_GetAccessKind(DictSymbol* symbol);
DictSymbol* Toc_GetAddressingSymbol(const DictSymbol* symbol);
DictSymbol* Toc_GetSymbol(const Csym* constant);
DictSymbol* Toc_GetOffsetSymbol(const Csym* constant);
DictSymbol* Toc_GetMinimumToc(void);
DictSymbol* Toc_GetTocBase(void);
DictSymbol* Toc_GetAddressTableEntry(const DictSymbol* symbol);
DictSymbol* Toc_GetChain(void);
DictSymbol* Toc_GetMinimumTocSymbol(void);
void Toc_DropEmptyTaskLocalSection(void);
/* One of the symbols of the unit's literal pools (or the minimum TOC that
 * stands for them): its displacement names a constant of the pool, which
 * the pool writes under the constant's own label, so it is no byte offset
 * to which another may be added. */
bool Toc_IsLiteralSectionSymbol(const DictSymbol* symbol);
const char* Toc_InternName(const DictSymbol* symbol);
uint32_t Toc_NameHash(const char* name, int32_t length);
/* Forgets the TOC state (the unit driver's end of a unit, and tests). */
void Toc_Term(void);

#endif
