// The DWARF 2 debugging-information file of a unit: abbreviations and
// entries kept in memory while the unit is parsed, written at unit end as a
// small relocatable ELF file holding .debug_abbrev, .debug_info and
// .shstrtab.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// DWARF codes in use.
enum : uint32_t {
  DW_TAG_array_type = 0x01,
  DW_TAG_enumeration_type = 0x04,
  DW_TAG_formal_parameter = 0x05,
  DW_TAG_label = 0x0a,
  DW_TAG_lexical_block = 0x0b,
  DW_TAG_member = 0x0d,
  DW_TAG_pointer_type = 0x0f,
  DW_TAG_compile_unit = 0x11,
  DW_TAG_structure_type = 0x13,
  DW_TAG_subroutine_type = 0x15,
  DW_TAG_typedef = 0x16,
  DW_TAG_union_type = 0x17,
  DW_TAG_unspecified_parameters = 0x18,
  DW_TAG_subrange_type = 0x21,
  DW_TAG_base_type = 0x24,
  DW_TAG_const_type = 0x26,
  DW_TAG_enumerator = 0x28,
  DW_TAG_subprogram = 0x2e,
  DW_TAG_variable = 0x34,
  DW_TAG_volatile_type = 0x35,
  DW_TAG_MORDASK_saturation_type = 0x4080,
  DW_TAG_MORDASK_circular_type = 0x4081,
  DW_AT_name = 0x03,
  DW_AT_byte_size = 0x0b,
  DW_AT_bit_offset = 0x0c,
  DW_AT_bit_size = 0x0d,
  DW_AT_comp_dir = 0x1b,
  DW_AT_const_value = 0x1c,
  DW_AT_producer = 0x25,
  DW_AT_prototyped = 0x27,
  DW_AT_count = 0x37,
  DW_AT_data_member_location = 0x38,
  DW_AT_decl_file = 0x3a,
  DW_AT_decl_line = 0x3b,
  DW_AT_declaration = 0x3c,
  DW_AT_encoding = 0x3e,
  DW_AT_external = 0x3f,
  DW_AT_language = 0x13,
  DW_AT_type = 0x49,
  DW_AT_symbol_number = 0x7f,
  DW_AT_MORDASK_scale = 0x2000,
  DW_FORM_data2 = 0x05,
  DW_FORM_data4 = 0x06,
  DW_FORM_string = 0x08,
  DW_FORM_block1 = 0x0a,
  DW_FORM_data1 = 0x0b,
  DW_FORM_flag = 0x0c,
  DW_FORM_sdata = 0x0d,
  DW_FORM_udata = 0x0f,
  DW_FORM_ref_addr = 0x10,
};

constexpr int DW_SLOTS = 20;
constexpr uint32_t DW_FIRST_ENTRY = 50;  // numbers below name base types
constexpr int DW_BASE_COUNT = 23;
constexpr uint32_t DW_BASE_VOID = 49;

struct DwSpec {
  uint32_t attr = 0;
  uint8_t state = 0;  // 2 present, 0 end of list
  uint8_t form = 0;
};

struct DwAbbrev {
  uint32_t tag = 0;
  uint8_t children = 0;
  DwSpec attrs[DW_SLOTS];
  uint32_t code = 0;
};

struct DwEntry;
struct DwValue {
  int64_t num = 0;
  std::string str;              // string form
  std::vector<uint8_t> block;   // block1 form: length byte first
  DwEntry* ref = nullptr;       // ref_addr form: the target entry
};

struct DwEntry {
  DwValue values[DW_SLOTS];
  uint32_t abbrev_code = 0;  // 0: a null entry
  uint32_t number = 0;
  uint8_t base_type = 0;     // the DW_AT_type value is a base-type index
  uint32_t offset = 0;       // from the start of .debug_info, once written
  DwAbbrev* abbrev = nullptr;
};

struct DwBaseSlot {
  uint8_t used = 0;
  uint32_t offset = 0;
};

struct DwState {
  uint32_t abbrev_counter = 0;
  uint32_t entry_counter = 0;
  std::deque<DwAbbrev> abbrevs;  // creation order; addresses stay put
  std::deque<DwEntry> store;     // every entry made; addresses stay put
  std::vector<DwEntry*> order;   // the entries placed, in document order
  DwBaseSlot base[DW_BASE_COUNT];
  DwAbbrev* block_abbrev = nullptr;
  bool big_endian = false;
  bool base_written = false;
  bool fixed_written = false;
  bool mem_exhausted = false;
  bool begun = false;
  bool finished = false;
};
extern DwState dw_state;

// Clears the writer for a new unit.
void dw_reset();

DwAbbrev* dw_new_abbrev();
// A cleared entry placed at the end of the document.
DwEntry* dw_new_entry();
// A cleared entry kept apart (a reservation for a later definition) until
// dw_place_entry puts it at the end of the document.
DwEntry* dw_reserve_entry();
void dw_place_entry(DwEntry* e);

// The compile-unit abbreviation and entry, head of both lists.
void dw_begin_unit();
// A lexical-block entry owning children.
void dw_begin_block();
// A null entry closing the children of the entry before.
void dw_end_children();
// Marks a base type as referred to, so that it is written.
void dw_use_base(int index);

// LEB128: the encoding into buf (a 0 byte is stored behind it), its length.
int dw_uleb(uint32_t value, uint8_t* buf);
int dw_sleb(int32_t value, uint8_t* buf);
// Decodes at most 5 bytes.
uint32_t dw_read_uleb(const uint8_t* bytes, uint32_t* out);
void dw_copy_reversed(const void* source, void* destination, int n);

// The whole file as bytes (also stores the written offsets).
std::vector<uint8_t> dw_image();
// Writes the file into the front end's debug file record.
void dw_write_file();

// Patch mode (C++ units): reads the index of the places in the C++ front
// end's debug file that wait for symbol numbers (3300 when it cannot be
// opened, 3301 when it cannot be closed).
void dw_read_patch_index();
// Writes value, in the target byte order, at the places recorded under the
// name; with all 0 only at the first.  The name "this" takes a place only
// after a record of the function the symbol file wrote last.
void dw_patch_symbol(uint32_t value, long length, const char* name, int all);
// The symbol-file writer wrote a symbol or label: patch its places.
struct SymHdr;
void dbg_patch_written(SymHdr* item);

// The unit-boundary marks of the debug records: 0 starts the unit, 0x84 ends
// a block, 0x80 ends the unit and writes the file (once).
void dbg_dps(int flag);
