/*
 * Section names and the section registries of the final output.  Every piece
 * of code or data lands in a named section; the name follows from the section
 * kind (0 to 15), the pragma section of the item, its alignment class, a fixed
 * address or the GBR area.  Two registries keep the sections opened so far,
 * per kind in creation order: the output registry (assembly source and the
 * object's writing pass) and the sizing registry (the object's layout pass,
 * which only measures).  Both are the two halves of SectionTable; a record's
 * `end` is its location counter, `start` its start address, `layout` the
 * alignment class it was created with and `operators` the relocation flag.
 */
#ifndef BORVELKX_KXFINAL_ORV_SECTION_H
#define BORVELKX_KXFINAL_ORV_SECTION_H

#include <cstdint>
#include <string>

#include "KXfinal/final_sections.h"

struct DictSymbol;

/* The pragma marks of a variable in its dictionary word ExtraFlags, as the
 * unit file gives them; Word39 holds the pragma section number (0 and 1: the
 * kind's default section), Word43 the address of `#pragma address`. */
enum : uint32_t {
    SYMX_ABS16 = 1u << 6, SYMX_ABS20 = 1u << 7, SYMX_ABS28 = 1u << 8, SYMX_ABS32 = 1u << 9,
    SYMX_GBR_BASE = 1u << 10, SYMX_GBR_BASE1 = 1u << 11, SYMX_ALIGN8 = 1u << 12, SYMX_ALIGN32 = 1u << 13,
    SYMX_FIXED_ADDRESS = 1u << 26
};
int32_t Sec_SymbolSectionNumber(const DictSymbol* symbol);
/* A constant's section number (the pragma section of the string literal that
 * made it), in its dictionary word Word14; 0 the default section. */
struct Csym;
int32_t Sec_ConstantSectionNumber(const Csym* constant);

enum {
    SEC_NAME_LIMIT = 8192,                   /* base name and pragma suffix together */
    SEC_NAME_BUFFER = SEC_NAME_LIMIT + 3 + 1 /* with a two-character alignment suffix */
};

/* What the section choice needs to know of a data symbol: a fixed address
 * (`#pragma address`), the pragma section number and the alignment flags. */
struct SecSymbolFacts {
    bool absolute;
    uint32_t address;
    int32_t section_number;
    bool align32;
    bool align8;
};
/* The facts of a dictionary symbol as the dictionary holds them. */
SecSymbolFacts Sec_FactsOfSymbol(const DictSymbol* symbol);

/* The per-unit section state that the final-output writers share. */
struct SectionState {
    int16_t current_kind;        /* -1 none */
    uint32_t absolute_address;   /* of the $ADDRESS$ section being opened */
    int32_t alignment_class;     /* 0, 1, 2 or 4 */
    const DictSymbol* data_symbol;
    bool has_data_symbol;
    SecSymbolFacts data_facts;
    bool has_constant_record;
    int32_t constant_section_number;
    int32_t fallback_section_number; /* mode 2 without a constant record: the TBR group's */
    std::string tbr_group_name;      /* section name of the current TBR group, empty none */
    int32_t gbr_flag;
    int32_t pending_g0;
    int32_t layout_run;
    int32_t sizing_pass;
    int32_t output_ordinal;      /* next ordinal of the output registry */
    int32_t sizing_sequence;     /* next sequence number of the sizing registry */
    SectionTableEntry* current[2][SECTION_KIND_COUNT];
    std::string last_selected;   /* the name the section-change operation selected last */
    int32_t align_override;      /* one-shot alignment of the data placement, 0 none */
    int32_t padding_note;        /* padding was emitted since the last symbol record */
};
extern SectionState Sec;

/* Resets the registries and the state at the start of a unit's final output. */
void Sec_ResetUnit(void);
/* Makes a symbol (or none) the current data symbol, with its dictionary facts
 * or with the facts given. */
void Sec_SetDataSymbol(const DictSymbol* symbol);
void Sec_SetDataSymbolFacts(const DictSymbol* symbol, const SecSymbolFacts& facts);

/* Builds the section name of kind for the current item into buffer (at least
 * SEC_NAME_BUFFER characters), checks and selects it; returns the length the
 * listing's section column takes its characters from. */
int32_t Sec_BuildName(char* buffer, int32_t kind, int32_t mode);
/* section_no: the section number of the item that opens the section (the
 * output registry numbers its records by ordinal). */
void Sec_SelectOutput(const char* name, int32_t kind, int32_t section_no = 0);
void Sec_SelectSizing(const char* name, int32_t kind, int32_t mode);
void Sec_CheckKindConflict(const char* name, int32_t kind);
/* The current record of kind in the active registry, or none. */
SectionTableEntry* Sec_CurrentRecord(int32_t table, int32_t kind);
/* The registry that the writers use now: sizing while the layout run is on. */
int32_t Sec_ActiveTable(void);
uint32_t Sec_CurrentLocation(void);
/* Offset of the current location in the current output-registry section. */
uint32_t Sec_CurrentOffset(void);
void Sec_PresetCodeSizes(void);
void Sec_CheckCodeSizes(void);
void Sec_NoteAddressOperator(const char* symbol_name);
void Sec_NoteAddressSection(const char* section_name);
/* The section-address list, for the driver's end-of-unit declarations. */
int32_t Sec_AddressSectionCount(void);
const char* Sec_AddressSectionName(int32_t index);
/* True when some registry holds name for kinds 0 to 4 or 9 to 14. */
bool Sec_IsRegistered(const char* name);

/* The alignment of the unit's code sections: 4, or 16 and 32 under the
 * code-alignment settings, raised to the fetch line where the entries of
 * innermost loops are laid for instruction fetch (their pads count from a
 * section start on that line). */
int32_t Sec_CodeAlignment(void);
/* Whether code may ask for a PS_ALIGN of `alignment` bytes: the 16 and 32
 * of the code-alignment settings, or the fetch line of loop entries. */
bool Sec_IsCodeAlignment(uint32_t alignment);

/* Alignment and padding (orv_section_align.cpp). */
void Sec_PadTo(uint32_t alignment);
void Sec_AlignForSymbol(const DictSymbol* symbol, int32_t code);
void Sec_NoteDirective(const char* name);
int32_t Sec_DirectiveAlign(void);
void Sec_NoteObjectAlign(const char* name, int32_t kind);
void Sec_AlignObjectLayout(void);
/* The object alignment recorded for a section name, 4 when none. */
int32_t Sec_ObjectAlignOf(const char* name);
void Sec_ClearAlignRecords(void);

#endif
