// The CIL tables of the unit writer: the records the front end builds from
// its symbol file before it writes the unit file (.cif), and the output
// numbering that gives every symbol, function, name, shape and constant its
// ordinal in the file.  Everything is allocated through the fail-stop
// operations of cil_io.h and released at the end of the unit.
#pragma once
#include <cstdint>
#include <cstdio>

struct CilSymbol;
struct FunctionEntry;

// One distinct identifier (the "did" table).
struct DidEntry {
  int32_t outno = -1;          // name ordinal in the file, -1 until numbered
  int32_t length = 0;
  char* text = nullptr;        // private, terminated copy
  DidEntry* hash_next = nullptr;
  DidEntry* list_next = nullptr;  // output list of names
  DidEntry* out_next = nullptr;   // numbering order
  uint8_t listed = 0;
};

struct ShapeDim {
  uint32_t elem_size = 0;      // step of the dimension
  uint32_t upper = 0;          // count - 1
  uint32_t count = 0;
  uint32_t flags = 0;          // bit 1: the count is 0
};

struct ShapeRecord {
  int32_t outno = -1;
  uint32_t flags = 0;          // bit 1: some dimension has size 0
  uint32_t total = 0;          // element count
  uint32_t ndims = 0;
  ShapeDim* dims = nullptr;
  ShapeRecord* next = nullptr;      // creation order
  ShapeRecord* out_next = nullptr;  // numbering order
};

// Constant classes under which the generators register constants; the file
// information names the head of four chains of them.
enum CilConstClass : uint8_t {
  CILK_INT = 1, CILK_FLOAT = 2, CILK_DOUBLE = 3, CILK_STRING = 5, CILK_BLOCK = 6, CILK_FIXED = 7, CILK_ACCUM = 8
};
// Constant kinds as the unit file states them (bits 0-4 of the type word).
enum : uint32_t { CILV_INT = 1, CILV_FLOAT = 5, CILV_BYTES = 6, CILV_FIXED = 8, CILV_ACCUM = 9 };

struct CilConst {
  int32_t outno = -1;          // ordinal in the constant table (creation order)
  uint8_t cls = 0;             // CilConstClass
  uint32_t attr = 0;           // attribute word: bit 1 signed, bits 0-2 float sub-kind, bits 20-27 size
  uint32_t kind = 0;           // CILV_*
  uint32_t subkind = 0;        // 2: storage block without data
  uint32_t size = 0;           // value bytes
  uint32_t value[2] = {0, 0};  // scalar value, low word first
  uint8_t* bytes = nullptr;    // string and block values
  int32_t align = 0;
  CilSymbol* owner = nullptr;
  int32_t block = 0;
  uint16_t type = 0;           // front-end type code
  uint32_t section = 0;
  int32_t owner_no = 0;        // front-end number of the owner
  CilConst* class_next = nullptr;
  CilConst* all_next = nullptr;
};

// Storage bits of the CIL symbol flag word.
enum : uint32_t {
  CSF_KIND_INT = 0x01, CSF_KIND_FLOAT = 0x02, CSF_KIND_AGGR = 0x04, CSF_KIND_FIXED = 0x08, CSF_KIND_ACCUM = 0x10,
  CSF_OBJECT = 0x20, CSF_PARAM = 0x40, CSF_RESULT = 0x80, CSF_LABEL = 0x100, CSF_VIEW = 0x200, CSF_PARAM_COPY = 0x400,
  CSF_POINTER = 0x800, CSF_EXTERN = 0x1000, CSF_GLOBAL_DEF = 0x2000, CSF_STATIC = 0x4000, CSF_AUTO = 0x8000,
  CSF_REGISTER = 0x10000, CSF_QUAL_A = 0x40000, CSF_QUAL_B = 0x80000, CSF_STRUCT = 0x200000, CSF_UNION = 0x400000,
  CSF_MEMBER_A = 0x800000, CSF_MEMBER_B = 0x1000000, CSF_ARRAY = 0x2000000, CSF_BITFIELD = 0x4000000,
  CSF_COMPILER = 0x8000000, CSF_STRLIT = 0x10000000, CSF_ADDR_USED = 0x40000000
};

struct CilSymbol {
  int32_t outno = -1;          // symbol ordinal, -1 until numbered
  int32_t symno = -1;          // front-end symbol number
  uint32_t attr = 0;
  uint32_t flags = 0;
  uint8_t align = 0;
  int32_t fnindex = -1;
  uint32_t block_serial = 0, block_depth = 0;
  uint32_t depth = 0;          // member depth
  ShapeRecord* shape = nullptr;
  uint32_t offset = 0, offset2 = 0;
  uint32_t size = 0;
  uint8_t bitpos = 0, rawbitpos = 0, bitwidth = 0;
  int32_t label = -1;
  uint8_t block_static = 0;
  uint8_t flagbyte3 = 0;       // bit 6 gives extra flag 15
  uint8_t packed = 0;
  uint8_t addr_width = 4;
  CilSymbol* next = nullptr;   // the list the symbol belongs to
  CilSymbol* base = nullptr;
  CilSymbol* owner = nullptr;  // enclosing member
  CilSymbol* related = nullptr;
  DidEntry* name = nullptr;
  FunctionEntry* func = nullptr;
  CilSymbol* first_member = nullptr;
  uint32_t flags2 = 0;
  CilSymbol* copy = nullptr;
  CilConst* constant = nullptr;
  CilSymbol* views[4] = {};
  CilSymbol* out_next = nullptr;
  CilSymbol* hash_next = nullptr;
  CilSymbol* all_next = nullptr;  // every symbol of the unit (release)
  uint32_t section = 0;
  int32_t greg = -1;
  uint32_t address = 0;
  uint32_t pragma_addr = 0;
  uint16_t type = 0;
  uint32_t sizeword = 0;
  uint32_t decl2 = 0;
  // an array of numbers: the attribute word and kind bits of its element,
  // which its symbol record carries as its own type
  uint32_t elem_attr = 0;
  uint32_t elem_kind = 0;
  // pointer information
  uint16_t ptr_type = 0;
  uint8_t ptr_flags = 0;
  uint32_t ptr_size = 0;
  uint32_t ptr_ndims = 0;
  uint32_t* ptr_dims = nullptr;
  uint32_t* ptr_elsizes = nullptr;
  // A tag's member symbols are made when a member access first needs them.
  struct TypeRecord* pending_members = nullptr;
};

// Function entry flag word.
enum : uint32_t {
  CFE_MAIN = 0x1, CFE_SETJMP = 0x2, CFE_DECLARED = 0x4, CFE_VARIADIC = 0x118, CFE_ALWAYS = 0x200,
  CFE_INLINE = 0x800, CFE_IFUNC = 0x80000, CFE_ASM_BODY = 0x1000000, CFE_ASM_ENTRY = 0x20000000,
  CFE_BUILTIN = 0x40000000, CFE_INTERRUPT = 0x80000000
};

struct FunctionEntry {
  int32_t outer_block = 0;
  int32_t index = 0;
  uint32_t flags = 0;
  uint8_t align4 = 0;
  FunctionEntry* next = nullptr;       // the entry's function list (defined / referenced only)
  FunctionEntry* out_next = nullptr;   // output order of the function table
  FunctionEntry* src_next = nullptr;   // source order, inline-assembly entries included
  FunctionEntry* asm_next = nullptr;   // inline-assembly entries behind this one
  FunctionEntry* all_next = nullptr;   // every entry of the unit (release)
  CilSymbol* sym = nullptr;
  CilSymbol* result = nullptr;
  CilSymbol* first_param = nullptr;
  CilSymbol* data1 = nullptr;          // root: named globals, flag 0 clear
  CilSymbol* data2 = nullptr;          // root: named globals, flag 0 set
  CilSymbol* ext_visible = nullptr;    // root
  CilSymbol* first_local = nullptr;
  CilSymbol* aggregates = nullptr;     // root
  CilSymbol* labels = nullptr;         // root
  FunctionEntry* first_refonly = nullptr;  // root
  uint32_t static_size = 0, data2_size = 0, frame_size = 0, local_size = 0;
  int32_t label_count = 0;
  uint32_t nparams = 0;
  uint32_t* param_nos = nullptr;       // front-end numbers of the parameters
  uint32_t nlabels = 0;
  uint32_t* label_nos = nullptr;
  CilSymbol* prototype = nullptr;
  uint16_t intr_flags = 0;  // the interrupt list's flags (0x100 rts is the highest)
  uint32_t intr_vals[3] = {0, 0, 0};
  uint32_t asm_no = 0, asm_size = 0;
  uint16_t start_file = 0, end_file = 0;
  uint32_t start_line = 0, end_line = 0;
  uint32_t first_stmt = 0, last_stmt = 0;
};

struct BlockEntry {
  uint32_t number = 0;
  uint8_t mode = 10;
  uint32_t ninner = 0;
  uint32_t* inner = nullptr;
  uint32_t nobjects = 0;
  uint32_t* objects = nullptr;         // front-end numbers
  uint8_t* object_flags = nullptr;
};

// Slot kinds of the slot table.
enum : uint8_t { SLOT_SYMBOL = 1, SLOT_BLOCK = 2, SLOT_STRING = 4, SLOT_STORAGE = 8 };

struct CilSlot {
  uint8_t kind = 0;
  void* ptr = nullptr;
};

// The unit's tables and counters.
struct CilUnit {
  int32_t nglobal = 0;         // N: global symbol numbers 1..N
  int32_t lowest_internal = 0x7FFFFFFF;  // B
  uint32_t nslots = 0;
  CilSlot* slots = nullptr;
  DidEntry* did_hash[1024] = {};
  DidEntry *names_first = nullptr, *names_last = nullptr;      // output list of names
  DidEntry *numbered_first = nullptr, *numbered_last = nullptr;
  ShapeRecord *shapes_first = nullptr, *shapes_last = nullptr;  // creation order
  ShapeRecord *shape_out_first = nullptr, *shape_out_last = nullptr;
  CilConst *consts_first = nullptr, *consts_last = nullptr;
  CilConst* class_first[4] = {};   // integer-like, floating, string, storage block
  CilConst* class_last[4] = {};
  int32_t sym_counter = 0, fn_counter = 1, name_counter = 0, shape_counter = 0, const_counter = 0;
  int32_t fn_count = 1;            // entries in the function table
  CilSymbol *out_first = nullptr, *out_last = nullptr;
  FunctionEntry* root = nullptr;
  FunctionEntry *fn_out_first = nullptr, *fn_out_last = nullptr;
  FunctionEntry *defined_first = nullptr, *defined_last = nullptr;
  FunctionEntry *refonly_first = nullptr, *refonly_last = nullptr;
  FunctionEntry* first_defined = nullptr;
  FunctionEntry* current = nullptr;
  CilSymbol *data1_last = nullptr, *data2_last = nullptr, *ext_last = nullptr, *aggr_last = nullptr,
            *labels_last = nullptr;
  CilSymbol *data1_first = nullptr, *data2_first = nullptr, *ext_first = nullptr, *aggr_first = nullptr,
            *labels_first = nullptr;
  int32_t local_count = 0;
  CilSymbol* all_symbols = nullptr;
  FunctionEntry* all_entries = nullptr;
  uint8_t fpu = 0, double_float = 0;
};

extern CilUnit* cil_unit;

// ---- tables (cil_table.cpp) -------------------------------------------------
// Starts empty tables for a unit with global numbers 1..nglobal and internal
// numbers down to lowest_internal.
void cil_openTables(int32_t nglobal, int32_t lowest_internal);
// The slot of front-end symbol number n, or null when n lies outside the table.
CilSlot* cil_slot(int64_t n);
int64_t cil_slotIndex(int64_t n, int32_t nglobal, int32_t lowest_internal);
CilSymbol* cil_symbolOf(int64_t n);
CilSymbol* cil_newSymbol();
FunctionEntry* cil_newFunctionEntry();
DidEntry* searchDidHashTable(const char* text, int32_t length);
DidEntry* cil_listName(const char* text, int32_t length);
ShapeRecord* cil_newShape(uint32_t ndims, const uint32_t* counts, const uint32_t* elem_sizes);
void cil_appendOutput(CilSymbol* s);
void cil_registerSymbol(int64_t n);
void cil_registerFunction(int64_t n);
void cil_registerTypeSymbol(CilSymbol* t);
void cil_registerMembers(CilSymbol* s);
void cil_numberChain(CilSymbol* first);
int32_t cil_numberName(DidEntry* d);
int32_t cil_numberShape(ShapeRecord* s);
void cil_appendAggregate(CilSymbol* s);
CilSymbol* cil_useCopy(CilSymbol* s);
int cil_hasTwoStorageFlags(int64_t n);
// Constants: registered in creation order under their class.
CilConst* cil_addConstant(CilConst* c);
CilConst* cil_intConstant(uint64_t value, uint32_t size, bool is_signed);
CilConst* cil_floatConstant(bool is_double, uint32_t lo, uint32_t hi);
CilConst* cil_stringConstant(const void* bytes, uint32_t size, uint16_t type);
CilConst* cil_blockConstant(uint32_t size, uint16_t type, bool with_data);
// Every table and record back to the system.
void cil_releaseTables();

// A type the parser registered while writing the symbol file, or a member of
// a registered structure.
enum : uint8_t {
  TRK_STRUCT = 0x01, TRK_UNION = 0x02, TRK_ARRAY = 0x04, TRK_BASIC = 0x08, TRK_TAG_ONLY = 0x10,
  TRK_FUNCTION = 0x20, TRK_PROTO = 0x40, TRK_POINTER = 0x80
};
struct TypeRecord {
  uint8_t kind = 0;
  uint16_t type = 0;           // element, return or pointed-to type
  uint16_t ptr_sub = 0;
  uint16_t ptr_type = 0;       // pointed-to type of a pointer record
  int32_t symno = 0;
  uint32_t ptr_elem_size = 0;
  uint32_t size = 0, elem_size = 0;
  uint32_t ndims = 0;
  uint32_t* dims = nullptr;
  uint32_t* elsizes = nullptr;
  uint32_t nmembers = 0, nproto = 0;
  TypeRecord* members = nullptr;
  TypeRecord* sub = nullptr;   // return record or prototype records
  int32_t name_len = 0;
  char* name = nullptr;
  uint32_t tag = 0;
  uint8_t bitpos = 0, bitwidth = 0, bitmark = 0;
  uint32_t offset = 0;
  TypeRecord* next = nullptr;
  // The member list is that of every record of the same structure type,
  // owned by the first one (a structure nested in many others is held once).
  bool shares_members = false;
  bool float_mapped = false;   // its floating types are mapped already
};
