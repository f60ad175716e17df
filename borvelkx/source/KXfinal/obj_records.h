/*
 * Object symbol, definition and relocation records.  The writers of code and
 * data describe each symbol, each symbol definition and each relocation of
 * the object through these records; the ELF writer turns them into the
 * symbol table and the relocation sections at the end of the unit.  The
 * relocations of one instruction or datum are queued while it is put and all
 * carry the offset at which it starts.
 */
#ifndef BORVELKX_KXFINAL_OBJ_RECORDS_H
#define BORVELKX_KXFINAL_OBJ_RECORDS_H

#include <cstdint>
#include <string>

struct DictSymbol;
struct SectionTableEntry;

struct ObjectSymbolRecord {
    std::string name;
    std::string section;   /* empty: none */
    uint32_t size;
    uint32_t value;        /* section offset at creation */
    uint8_t binding;       /* 0 local, 1 global */
    uint8_t type;          /* 0 none, 1 data object, 2 function, 14 special */
    int32_t number;        /* symbol number, -1 none */
    int32_t value_a;
    int16_t value_b;
    uint8_t padding;       /* section padding was written right after the symbol */
    uint8_t code;          /* 1 for symbol kinds 0, 1 and 2 */
    int32_t minus_one;
    int32_t value_c;
    uint8_t later_byte;
    int16_t later_word;
    int32_t later[5];
    ObjectSymbolRecord* next;      /* list order */
};

struct DefinitionRecord {
    std::string section;   /* empty: none */
    std::string name;      /* empty: none */
    bool has_section;
    bool has_name;
    int32_t number;
    int32_t value;
    DefinitionRecord* next;
};

struct PendingRelocation {
    std::string name;      /* empty: none */
    int32_t addend;
    uint16_t type;
    uint16_t field;
    int32_t number;
    PendingRelocation* next;
};

/* The dictionary numbers of the two special symbols whose records get type 14
 * (-1 none); set from the parameter record's identifiers when they are known. */
extern int32_t ObjRec_SpecialNumber[2];
/* Offset of the queued relocations, -1 when the queue is empty. */
extern int64_t ObjRec_PendingOffset;

void ObjRec_Reset(void);
ObjectSymbolRecord* ObjRec_NewSymbol(const char* name, int32_t kind, uint32_t size, int32_t number, int32_t value_a,
                                     int32_t value_b, int32_t value_c);
DefinitionRecord* ObjRec_NewDefinition(int32_t number, const char* name, int32_t mode);
DefinitionRecord* ObjRec_FindDefinition(int32_t number);
ObjectSymbolRecord* ObjRec_FindSymbol(int32_t number);
/* The first record of a number in list order (ObjRec_FindSymbol gives the last). */
ObjectSymbolRecord* ObjRec_FirstSymbolOfNumber(int32_t number);
ObjectSymbolRecord* ObjRec_FirstSymbol(void);
ObjectSymbolRecord* ObjRec_LastSymbol(void);
DefinitionRecord* ObjRec_FirstDefinition(void);
/* Section records of the output registry by number (low 10 bits of the
 * number pick the bucket) and by name (the sum of its characters). */
SectionTableEntry* ObjRec_FindSectionByNumber(int32_t number);
SectionTableEntry* ObjRec_FindSectionByName(uint32_t hash, const char* name);
uint32_t ObjRec_SectionNameHash(const char* name);
void ObjRec_QueueRelocation(const char* name, int32_t addend, int32_t type, int32_t field, int32_t number);
void ObjRec_FlushRelocations(void);
/* Hands the symbol records to the ELF writer as its symbol candidates. */
void ObjRec_HandOverSymbols(void);

void Sec_RecordSymbolPlace(DictSymbol* symbol, uint32_t offset);
void Sec_CheckSymbolPlace(const DictSymbol* symbol, uint32_t offset);
int32_t Sym_IsAbs16Reachable(const DictSymbol* symbol);

#endif
