/*
 * The initial values of the unit, as the front end's initial-value file gives
 * them: one init record per symbol-table number of the front end with its
 * items in file order, and the map between those numbers and the back end's
 * dictionary symbols and constants.  The data writers find a variable's
 * initial value through its dictionary number.
 */
#ifndef BORVELKX_DICT_INIT_DATA_H
#define BORVELKX_DICT_INIT_DATA_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct DictSymbol;
struct Csym;
struct InitRecord;

enum { INIT_CORE_ADDRESS = 128, INIT_CORE_STRING = 240, INIT_CORE_GAP = 242, INIT_OPEN = 0xF4, INIT_CLOSE = 0xF6 };
enum { SYMT_KIND_SYMBOL = 1, SYMT_KIND_CONSTANT = 2 };

struct SymtDictEntry {
    SymtDictEntry* next_by_symt;
    SymtDictEntry* next_by_dict;
    int32_t symt_no;
    int32_t dict_no;
    InitRecord* record;
    void* entry;           /* the DictSymbol or Csym */
    uint8_t kind;          /* 1 symbol, 2 constant */
    uint8_t constant_class; /* 1 integer, 2 float, 3 literal, 4 aggregate */
};

struct InitItem {
    InitItem* next;
    uint16_t core_type;
    uint8_t width;          /* byte size of a plain value, 0 for addresses and strings */
    uint32_t value[2];      /* plain value, low word first */
    /* address items */
    uint8_t flags;
    uint16_t data_type, cast_type;
    int32_t symt_no;
    int32_t offset;
    InitRecord* referenced;
    SymtDictEntry* referenced_entry;
    /* string items */
    uint16_t length;
    uint8_t* bytes;
};

struct InitRecord {
    InitRecord* next;
    InitRecord* next_in_bucket;
    InitRecord* back_link;
    SymtDictEntry* entry;
    int32_t symt_no;
    InitItem* first;
    int32_t index;
    uint8_t flag;
};

/* Initial values that the back end makes itself (the profile's counter
 * tables): the symbol gets a number below 0, which no symbol of the front end
 * has, and its items are read in with the initial-value file's records.  They
 * are kept for the run. */
struct MadeInitItem {
    uint16_t core_type; /* a plain type (width 1, 2, 4 or 8) or INIT_CORE_STRING */
    uint8_t width;
    uint64_t value;
    const uint8_t* bytes; /* string items: length bytes, kept by the caller */
    uint16_t length;
    /* address items (INIT_CORE_ADDRESS): the number of the record named and
     * the byte offset from it; flags bit 0 with the two type words */
    uint8_t flags;
    uint16_t data_type, cast_type;
    int32_t symt_no;
    int32_t offset;
};
void InitData_AddMadeValue(DictSymbol* symbol, const MadeInitItem* items, int32_t count);
/* The same for a constant that the back end brings in from another unit
 * (a string or an aggregate literal): its items under a number below 0. */
void InitData_AddMadeConstant(Csym* constant, const MadeInitItem* items, int32_t count);
/* The same under a number of the caller's choosing (a record that another
 * unit's constant was given, numbered apart from every record of the run). */
void InitData_AddMadeConstantAs(Csym* constant, int32_t number, const MadeInitItem* items, int32_t count);
/* A number below 0 for a symbol or constant that a made address item names
 * and that has none (a declaration the back end copied): no record has it. */
int32_t InitData_NewMadeNumber(void);
/* An item of a record read apart from the unit's own store: a plain value, a
 * gap, a string or an address (the number of the record it names, with its
 * offset). */
struct InitPlainItem {
    uint16_t core_type;
    uint8_t width;
    uint64_t value;
    std::string bytes;
    uint8_t flags = 0;
    uint16_t data_type = 0, cast_type = 0;
    int32_t symt_no = 0;
    int32_t offset = 0;
};
/* The records of an initial-value file, number -> items.  False when the
 * file cannot be opened; a damaged file is fatal as when the unit's own is
 * read. */
bool InitData_ReadPlainRecords(const char* path, std::unordered_map<int32_t, std::vector<InitPlainItem>>& out);
/* Appends records (number, items) to an initial-value file, as the front
 * end writes them, through a temporary name renamed when complete; false when
 * the file cannot be read or written.  The items are those the plain reader
 * gives, so a record read and appended reads back the same. */
bool InitData_AppendPlainRecords(const char* path,
                                 const std::vector<std::pair<int32_t, std::vector<InitPlainItem>>>& records);
/* Forgets the made values: their symbols die with the unit's dictionary. */
void InitData_ClearMadeValues(void);

/* Opens the unit's initial values once.  collect_usage, when given, runs
 * after the symbol-table map is built and before the compiler's own records
 * are added: the final output's section usage decides some of them. */
void FnInitData_Open(void (*collect_usage)(void) = nullptr);
void FnInitData_Close(void);
bool FnInitData_IsOpen(void);
void FnInitData_ReadFile(const char* path);
void FnInitData_ReadSymbol(FILE* file, int32_t symt_no);
InitRecord* FnInitData_FirstRecord(void);

InitItem* InitData_ReadItem(FILE* file, uint16_t core_type);
/* A record of a symbol-table number, appended to the store, and an item. */
InitRecord* InitData_NewRecord(int32_t symt_no);
InitItem* InitData_NewItem(uint16_t core_type);
/* The initial values that the back end gives variables of its own (from
 * their initializer trees): records under numbers above the front end's. */
void InitData_AddCompilerValues(void);
InitRecord* InitData_FindRecord(int32_t symt_no);
void InitData_LinkRecords(void);
InitRecord* InitData_FindRecordByDict(int32_t dict_no, int32_t kind);
int32_t InitData_MarkReferencedSymbols(int32_t dict_no, int32_t kind);
int32_t InitData_CoreTypeSize(uint16_t core_type);
int32_t InitData_CoreTypeAttr(uint16_t core_type);

void SymtDict_Build(void);
void SymtDict_Free(void);
void SymtDict_Link(void);
SymtDictEntry* SymtDict_FindBySymt(int32_t symt_no, int32_t mask);
SymtDictEntry* SymtDict_FindByDict(int32_t dict_no, int32_t kind);
void SymtDict_AddSymbol(int32_t symt_no, int32_t dict_no);
/* The highest symbol-table number of the map and the store. */
int32_t SymtDict_HighestNumber(void);

#endif
