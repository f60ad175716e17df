// The debugging-information entries of a unit: one builder per kind of
// entry (variables, functions, parameters, structures, unions,
// enumerations, typedefs, members, arrays, modifiers, labels), each sharing
// one abbreviation per shape, and the type walk that turns a declarator
// chain into the modifier, array and subroutine-type entries, innermost
// first.  Entries go to the model of frt/dbg_dwarf.h.
#pragma once
#include <cstdint>
#include <string>

#include "frt/dbg_dwarf.h"

struct TyBlk;
struct SymEntry;

// A type as written: a base-type index (number below 50; 49 is void) or an entry.
struct DwTypeRef {
  DwEntry* entry = nullptr;
  uint32_t number = DW_BASE_VOID;
};
inline bool dw_is_void(DwTypeRef r) { return r.number == DW_BASE_VOID; }

// Declaration contexts, filled before a builder is called.
struct DwObjectCtx {
  int file = 0;
  int line = 0;
  bool external = false;
  std::string name;
  int32_t symno = 0;
  int state = 1;  // 1 first description, 2 repeated declaration of a described external
};
struct DwMemberCtx {
  bool bitfield = false;
  int bit_offset = 0;
  int bit_size = 0;
  uint32_t byte_offset = 0;
  int file = 0;
  int line = 0;
  std::string name;
};
struct DwParamCtx {
  int file = 0;
  int line = 0;
  std::string name;
  int32_t symno = 0;
  bool in_prototype = false;  // describing the parameter list of a function type
};
struct DwTagCtx {
  std::string name;  // empty: anonymous
  int file = 0;
  int line = 0;
  uint32_t size = 0;
};
struct DwTypedefCtx {
  int file = 0;
  int line = 0;
  std::string name;
  const SymEntry* sym = nullptr;  // the typedef name's entry
};
extern DwObjectCtx dw_object;
extern DwMemberCtx dw_member;
extern DwParamCtx dw_param;
extern DwTagCtx dw_tag;
extern DwTypedefCtx dw_typedef;

// Forgets the shapes and lists of an earlier unit (with dw_reset).
void dw_entries_reset();

// Base-type reference of an index, marking the base type as used.
DwTypeRef dw_base_ref(int index);

// Modifier entry: kind is its tag (const, volatile, pointer, saturation,
// circular).  With a void base and not_first 0 it has no type attribute.
DwTypeRef dw_modifier_entry(uint32_t kind, DwTypeRef ref, uint32_t base_number, int not_first);
DwTypeRef dw_array_entry(DwTypeRef element);
void dw_subrange_entry(uint32_t count);
// Subroutine type: children when the function type has a parameter list.
DwTypeRef dw_subroutine_type_entry(DwTypeRef result, const TyBlk* ftype);
DwTypeRef dw_typedef_entry(DwTypeRef ref);
void dw_member_entry(DwTypeRef ref);
void dw_variable_entry(DwTypeRef ref);
// Owns children (parameters, then the body's entries); the caller closes them.
void dw_subprogram_entry(DwTypeRef ref, const TyBlk* ftype);
// Nothing for a void reference (the `(void)` list).
void dw_param_entry(DwTypeRef ref);
void dw_varargs_entry();
void dw_label_entry(const std::string& name, int32_t number);

// Enumerations, keyed by their defining type block.
DwTypeRef dw_enum_entry(const void* key, bool anonymous);
void dw_enumerator_entry(int64_t value, int file, int line, const std::string& name);
DwTypeRef dw_enum_lookup(const void* key);

// Structures and unions, keyed by their defining type block.
// The defined record, else a pending reservation, else none (number 0).
DwTypeRef dw_struct_find(const void* key, bool is_union);
// Reserves an entry and a number for a reference before the definition.
DwTypeRef dw_struct_forward(const void* key, bool is_union, const DwTagCtx& where);
// Opens the definition from dw_tag: takes over a pending reservation.
DwTypeRef dw_struct_begin(const void* key, bool is_union, bool anonymous);
// Appends a declaration-only entry for every reservation still pending;
// `complete` says which of them got their members meanwhile, and
// `describe` writes those in full instead.
void dw_struct_close_pending(bool (*complete)(const void* key), void (*describe)(const void* key));

// Typedefs (a typedef name reached in a type chain refers to its entry);
// the qualifiers kept are those the last type walk of the typedef collected.
void dw_typedef_remember(const SymEntry* sym, DwTypeRef ref);
DwTypeRef dw_typedef_lookup(const SymEntry* sym);
uint32_t dw_typedef_quals(const SymEntry* sym);

// External names already described, and function types whose parameters are.
void dw_extern_add(const std::string& name);
bool dw_extern_known(const std::string& name);
void dw_functype_add(const TyBlk* ftype);
bool dw_functype_known(const TyBlk* ftype);

// Describes the array bounds and parameter lists met by the type walk
// (the front end's record routines provide it).
void dw_describe_array(TyBlk* array);
void dw_describe_params(TyBlk* ftype);

// The type walk: T is the declared chain, B its base as written, C the
// kind (1 object, 7 function, 8 typedef, 0x0e member, 0x1d parameter),
// state the declaration state.  Returns the type as written.
DwTypeRef dw_type_chain(TyBlk* T, DwTypeRef B, int C, int state);
