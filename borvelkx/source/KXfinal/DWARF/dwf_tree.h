/*
 * The debugging-information entries of a unit.  The front end describes the
 * unit's types, variables, functions, labels and blocks as DWARF 2 entries in
 * a small ELF debug file; the final output reads it into an editable tree,
 * gives the entries their addresses and locations, drops what did not reach
 * the object, renumbers the abbreviations and writes .debug_info,
 * .debug_abbrev and the sections that go with them.
 */
#ifndef BORVELKX_KXFINAL_DWARF_DWF_TREE_H
#define BORVELKX_KXFINAL_DWARF_DWF_TREE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/* DWARF codes the back end looks at. */
enum : uint32_t {
    DW_TAG_array_type = 0x01, DW_TAG_class_type = 0x02, DW_TAG_enumeration_type = 0x04,
    DW_TAG_formal_parameter = 0x05, DW_TAG_label = 0x0a, DW_TAG_lexical_block = 0x0b,
    DW_TAG_pointer_type = 0x0f, DW_TAG_reference_type = 0x10, DW_TAG_compile_unit = 0x11,
    DW_TAG_structure_type = 0x13, DW_TAG_subroutine_type = 0x15, DW_TAG_typedef = 0x16,
    DW_TAG_union_type = 0x17, DW_TAG_inlined_subroutine = 0x1d, DW_TAG_ptr_to_member_type = 0x1f,
    DW_TAG_base_type = 0x24, DW_TAG_catch_block = 0x25, DW_TAG_const_type = 0x26,
    DW_TAG_subprogram = 0x2e, DW_TAG_thrown_type = 0x31, DW_TAG_try_block = 0x32,
    DW_TAG_variable = 0x34, DW_TAG_volatile_type = 0x35, DW_TAG_MORDASK_saturation_type = 0x4080,
    DW_TAG_MORDASK_circular_type = 0x4081,

    DW_AT_location = 0x02, DW_AT_name = 0x03, DW_AT_stmt_list = 0x10, DW_AT_low_pc = 0x11,
    DW_AT_high_pc = 0x12, DW_AT_containing_type = 0x1d, DW_AT_inline = 0x20, DW_AT_return_addr = 0x2a,
    DW_AT_decl_file = 0x3a, DW_AT_decl_line = 0x3b, DW_AT_declaration = 0x3c, DW_AT_external = 0x3f,
    DW_AT_frame_base = 0x40, DW_AT_macro_info = 0x43, DW_AT_specification = 0x47, DW_AT_type = 0x49,
    DW_AT_symbol_number = 0x7f,

    DW_FORM_addr = 0x01, DW_FORM_block2 = 0x03, DW_FORM_block4 = 0x04, DW_FORM_data2 = 0x05,
    DW_FORM_data4 = 0x06, DW_FORM_data8 = 0x07, DW_FORM_string = 0x08, DW_FORM_block = 0x09,
    DW_FORM_block1 = 0x0a, DW_FORM_data1 = 0x0b, DW_FORM_flag = 0x0c, DW_FORM_sdata = 0x0d,
    DW_FORM_strp = 0x0e, DW_FORM_udata = 0x0f, DW_FORM_ref_addr = 0x10, DW_FORM_ref1 = 0x11,
    DW_FORM_ref2 = 0x12, DW_FORM_ref4 = 0x13, DW_FORM_ref8 = 0x14, DW_FORM_ref_udata = 0x15,
    DW_FORM_indirect = 0x16
};

/* DwarfSectionFlags: which debug sections the unit writes. */
enum : uint32_t {
    DWF_ACTIVE = 0x001, DWF_HAS_INFO = 0x002, DWF_HAS_ABBREV = 0x004, DWF_HAS_LOC = 0x008,
    DWF_LINE_RELOCATED = 0x010, DWF_HAS_MACINFO = 0x020, DWF_HAS_FRAME = 0x040, DWF_HAS_PUBNAMES = 0x080,
    DWF_HAS_ARANGES = 0x100
};
extern uint32_t DwarfSectionFlags;

/* Entry marks. */
enum : uint8_t { DWF_MARK_DROPPED = 1, DWF_MARK_KEEP = 0x02, DWF_MARK_FRAME = 0x04 };

struct DwarfAbbrev {
    int32_t code;
    uint32_t tag;
    uint8_t children;
    std::vector<std::pair<uint32_t, uint32_t>> attrs;  /* attribute, form */
};

struct DwarfEntry {
    int32_t parent = -1, first_child = -1, next_sibling = -1;
    int32_t code = 0;
    uint32_t code_length = 1;
    std::vector<uint8_t> data;
    uint8_t mark = 0;
    uint32_t input_offset = 0, output_offset = 0;
    int32_t dict_no = -1;
    uint32_t low = 0, high = 0;
    int32_t references = 0;
    bool pinned = false, counted = false;
    /* location-list entries whose addresses the object relocates: {list-file offset, begin, end} */
    struct LocReloc {
        uint32_t offset, begin, end;
    };
    std::vector<LocReloc> loc_relocs;
};

struct DwarfPubName {
    uint32_t offset;
    std::string name;
};
struct DwarfArange {
    uint32_t length;
    std::string section;
};

/* The unit's tree, abbreviations and lists. */
struct DwarfUnit {
    std::vector<DwarfAbbrev> abbrevs;
    int32_t highest_code = 0;
    std::vector<DwarfEntry> entries;
    uint8_t header[11] = {};
    uint32_t unit_length = 0;
    std::vector<int32_t> in_use;      /* abbreviation indexes in order of first use */
    std::vector<uint8_t> macinfo;
    std::vector<DwarfPubName> pubnames;
    std::vector<DwarfArange> aranges;
};
extern DwarfUnit Dwf;

/* Reading. */
/* Reads the front end's debug file; 1 when its section-name table was read. */
int32_t Dwf_ReadFrontEndFile(void);
/* Reads the debug file's image (for tests and the reader alike). */
int32_t Dwf_ReadImage(const std::vector<uint8_t>& image);
void Dwf_FreeAll(void);

/* Lookups; entries are named by their index, -1 none. */
int32_t Dwf_FindEntryBySymbol(int32_t dict_no);
int32_t Dwf_FindEntryByOffset(uint32_t input_offset);
int32_t Dwf_EnclosingSubprogram(int32_t entry);
int32_t Dwf_EnclosingFunctionSymbol(int32_t dict_no);
void Dwf_GetDeclPosition(int32_t dict_no, uint32_t* file, uint32_t* line);
const DwarfAbbrev* Dwf_FindAbbrev(int32_t code);
/* The offset of an attribute's value in the entry's data, -1 when absent. */
int32_t Dwf_FindAttributeValue(int32_t entry, uint32_t attribute);
bool Dwf_HasAttribute(int32_t entry, uint32_t attribute);
uint32_t Dwf_EntryTag(int32_t entry);
/* The size of a form's value at bytes (the value's first byte). */
uint32_t Dwf_FormSize(uint32_t form, const uint8_t* bytes);
/* The 32-bit value of a 4-byte attribute (ref_addr, data4, addr), 0 when absent. */
bool Dwf_ReadAttribute32(int32_t entry, uint32_t attribute, uint32_t* value);

/* Editing. */
int32_t Dwf_AddAttribute(int32_t entry, uint32_t attribute, uint32_t form, const uint8_t* value, uint32_t size);
int32_t Dwf_RemoveAttribute(int32_t entry, uint32_t attribute);
int32_t Dwf_AddSymbolAttribute(int32_t dict_no, uint32_t attribute, uint32_t form, const uint8_t* value,
                               uint32_t size);
int32_t Dwf_AddSymbolAddress(int32_t dict_no, uint32_t attribute, uint32_t form, uint32_t value);
void Dwf_MarkFrameEntry(int32_t entry);

/* Completion and pruning. */
void Dwf_MarkEntries(int32_t entry, int32_t mode);
void Dwf_CompleteEntries(void);
void Dwf_DropEntriesWithoutCode(void);
void Dwf_DropUnusedEntries(void);
int32_t Dwf_KeepVariableEntry(int32_t dict_no);
/* Renumbering, output offsets, public names and address ranges. */
void Dwf_FinishInfo(void);

/* Shared symbol lookups. */
int32_t Dwf_DictNumberOfSymbolId(int32_t id);
bool Dwf_HasSymbolRecord(int32_t dict_no);
bool Dwf_SymbolRecordName(int32_t dict_no, std::string* name);
bool Dwf_SymbolRecordRange(int32_t dict_no, uint32_t* low, uint32_t* high);

/* The unit's code sections: name and size; the count is taken before the entries are prepared. */
struct DwfCodeSection {
    std::string name;
    uint32_t size;
};
std::vector<DwfCodeSection> Dwf_CodeSections(void);
/* The size of a named section of a section kind, 0 when there is none. */
uint32_t Dwf_SectionSize(int32_t kind, const std::string& name);
/* Relocated mode: goptimize on or more than one code section. */
bool Dwf_RelocatedMode(void);

#endif
