/*
 * The address map of a previous link and the choice of base addresses.
 *
 * The linker's binary map (.bls) tells where the previous link placed the
 * unit's global and static objects.  With it, or without a map among the
 * constant addresses the program itself uses, the back end chooses per function
 * a GBR value and up to back,address_map_base_max base addresses so that many of
 * the function's accesses to static data become short register-relative ones.
 */
#ifndef BORVELKX_BACKMAIN_KXC_MAP_H
#define BORVELKX_BACKMAIN_KXC_MAP_H

#include <cstdint>

struct DictSymbol;

/* One symbol entry of the map (global, file-static or function-local). */
struct MapSymbolEntry {
    uint32_t name;    /* offset into the name-string table */
    uint32_t address;
    uint32_t section; /* 1 to S */
};

struct MapSectionEntry {
    uint32_t name;
    uint32_t start;
    uint8_t kind; /* 0 not continued, 1 continued by the next, 2 code follows */
};

struct MapFunctionEntry {
    int32_t func_no; /* the unit's function of that name, 0 when none */
    uint32_t name;
    uint32_t count;
    MapSymbolEntry* symbols;
};

/* A chosen base: address, section type (-1 constant), the symbol it is
 * expressed against and its offset from that symbol's map address. */
struct MapBase {
    uint32_t address;
    int32_t type;
    DictSymbol* symbol;
    int32_t offset;
};

void Map_SetGbrThreshold(int32_t threshold);
void Map_ReadFile(const char* file_name);
void Map_Close(const char* file_name);
int Map_IsLoaded(void);
int Map_IsEnabled(void);
uint32_t Map_GetSymbolAddress(DictSymbol* symbol, uint32_t* section);
void Map_AssignAddresses(void);
/* A function that the unit only declares gets its map place when a call to
 * it is first judged (the map was read before the unit named it); the
 * symbol is given back. */
const DictSymbol* Map_PlaceSymbol(const DictSymbol* symbol);
void Map_AddSymbolRefByAttr(DictSymbol* symbol);
void Map_AddSymbolRef(DictSymbol* symbol, int32_t offset, int32_t attr_code);
/* count references to the constant address; entry is the constant that
 * names it (the base of a constant address is expressed by its value) */
void Map_CountReference(uint32_t address, int32_t count, const void* entry);
void Map_SelectBaseAddress(void);
int Map_GetBaseAccessByAttr(DictSymbol* symbol, uint32_t* base, DictSymbol** base_symbol, int32_t* base_offset,
                            int32_t* displacement);
int Map_GetBaseAccess(DictSymbol* symbol, uint32_t* base, DictSymbol** base_symbol, int32_t* base_offset,
                      int32_t* displacement, int32_t offset, int32_t attr_code);
int Map_GetBaseAddress(DictSymbol** symbol, int32_t* offset);
int Map_GetBaseDisplacement(uint32_t address, uint32_t* base, int32_t* displacement);
int32_t Map_SectionType(int32_t section);
int Map_GetSymbolSection(DictSymbol* symbol, uint8_t* kind, uint32_t* address);
/* The kind byte and start address of map section 1 to S; 0 for another number. */
int Map_GetSectionEntry(uint32_t section, uint8_t* kind, uint32_t* address);
int Map_GetSectionOffset(DictSymbol* symbol, int32_t* offset);
int Map_GetAddressOffset(uint32_t address, int32_t* offset);
void Map_Dump(const char* file_name);
void Map_DumpFunctionRefs(void);

/* Read-only views for reports and tests. */
int32_t Map_GlobalCount(void);
int32_t Map_FileStaticCount(void);
int32_t Map_FunctionCount(void);
const MapBase* Map_Base(int32_t index);
const MapBase* Map_Gbr(void);

#endif
