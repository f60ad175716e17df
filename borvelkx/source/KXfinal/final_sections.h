/*
 * The unit's section tables as the final output keeps them: per section kind
 * 0 to 15 a list of section entries, in two tables (the real one and the one
 * of the sizing pass), the alignments registered for the section names of the
 * assembly source, and the list of section names the unit used.  The writers
 * of code and data fill them; the driver declares the sections from them and
 * adds the unit's section sizes to the common parameter record.
 */
#ifndef BORVELKX_KXFINAL_FINAL_SECTIONS_H
#define BORVELKX_KXFINAL_FINAL_SECTIONS_H

#include <cstdint>

enum {
    SECTION_KIND_COUNT = 16,
    SECTION_TABLE_REAL = 0,
    SECTION_TABLE_SIZING = 1,
    SECTION_KIND_P = 0, SECTION_KIND_C = 1, SECTION_KIND_D = 2, SECTION_KIND_B = 3, SECTION_KIND_G = 4,
    SECTION_KIND_STACK = 6, SECTION_KIND_XC = 9, SECTION_KIND_YC = 10, SECTION_KIND_XD = 11,
    SECTION_KIND_YD = 12, SECTION_KIND_XB = 13, SECTION_KIND_YB = 14, SECTION_KIND_TBR = 15
};

struct SectionTableEntry {
    char* name;
    int32_t number;      /* ordinal (output table) or section number (sizing table) */
    int32_t sequence;    /* creation sequence of the sizing table */
    int32_t start;
    int32_t end;         /* end, or the current location counter */
    int32_t size_value;  /* the size of a layout-1 or layout-2 entry */
    uint8_t layout;      /* 0 and 4 sized by end - start, 1 and 2 by size_value */
    uint8_t operators;   /* section-operator flags of the relocations */
    int32_t section_no;  /* the section number of the item that opened it (0: none) */
    SectionTableEntry* next;
};
extern SectionTableEntry* SectionTable[2][SECTION_KIND_COUNT];

/* Appends a new entry of kind to table; the name is copied. */
SectionTableEntry* Section_AddEntry(int32_t table, int32_t kind, const char* name, int32_t number);
/* Empties one kind of a table, or the whole table. */
void Section_ClearKind(int32_t table, int32_t kind);
void Section_ClearTable(int32_t table);
/* Registers a section in the real table (once per name and kind). */
void Section_Register(const char* name, int32_t kind);

/* The section names used by the unit, in the order of first use. */
void Section_NoteUsedName(const char* name);
int32_t Section_UsedNameCount(void);
const char* Section_UsedName(int32_t index);
void Section_ClearUsedNames(void);

/* Alignments registered for section names of the assembly source. */
void Section_RegisterAlign(const char* name, int32_t align);
/* The alignment registered for name; 4 when none. */
int32_t Section_RegisteredAlignOf(const char* name);
/* The alignment registered for name, 0 when none. */
int32_t Section_AlignOf(const char* name);

/* Adds the sizes of the real table's sections to the common parameter record. */
void orv_account_section_sizes(void);
/* Adds the X and Y memory sections (ext_dspc). */
void orv_add_dsp_memory_sections(void);

#endif
