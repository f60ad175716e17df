/*
 * The DWARF sections of the object: which the unit has, their registration
 * with the ELF writer, their relocations and their contents, written at the
 * end of the object's data.
 */
#ifndef BORVELKX_KXFINAL_DWARF_DWF_OUTPUT_H
#define BORVELKX_KXFINAL_DWARF_DWF_OUTPUT_H

#include <cstdint>
#include <string>
#include <vector>

/* One section the debug writer registers. */
struct DwfSectionSpec {
    std::string name;
    uint32_t type;   /* 1 program bits, 4 relocations with addends */
    uint32_t align;
    uint32_t entsize;
};
/* The debug sections of the unit in registration order (empty when inactive). */
std::vector<DwfSectionSpec> Dwf_RegisteredSections(void);

/* A relocation of a debug section: the symbol is a section symbol by name,
 * or a dictionary number (with the code section and the address to fall
 * back on when that symbol is not in the object). */
struct DwarfRelocation {
    uint32_t offset;
    std::string section_symbol;
    int32_t dict_no;
    std::string fallback_section;
    int32_t fallback_addend;
    int32_t addend;
};
/* Lists: 0 .debug_info, 1 .debug_loc, 2 .debug_line, 3 .debug_frame, 4 .debug_pubnames, 5 .debug_aranges. */
void Dwf_AddRelocation(int32_t list, const DwarfRelocation& r);
const std::vector<DwarfRelocation>& Dwf_Relocations(int32_t list);

/* Builds the relocations of the debug sections from the finished tree. */
void Dwf_BuildRelocations(void);
/* The bytes of each debug section as written (after Dwf_BuildRelocations). */
std::vector<uint8_t> Dwf_SectionBytes(const std::string& name);
/* Writes the debug sections and their relocation sections at the object's end. */
void Dwf_FinishOutput(void);

/* The object writer's hook after it encoded one pseudo-instruction: the
 * instruction occupies [start, end) of the code section; an instruction in a
 * delay slot makes no line entry, and one whose slot the next instruction
 * fills covers that instruction too. */
void Dwf_ObjInstruction(uint32_t start, uint32_t end, bool in_delay_slot, bool has_delay_slot);

/* Reset of every debug table of the unit. */
void Dwf_ResetUnit(void);

/* DW_AT_frame_base and DW_AT_return_addr of a function's entry, once. */
void Dwf_AddFrameAttributesOfFunction(int32_t dict_no);

#endif
