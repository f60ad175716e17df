// Debugging-information entries and the type walk.
#include "frt/dbg_entries.h"

#include <algorithm>
#include <map>
#include <vector>

#include "frt/frt.h"
#include "frt/tyblk.h"

// Turns declarations and type chains into debugging entries. Callers fill one of these context
// records and then call the matching entry function, which builds an attribute list and passes it
// to emit; emit finds or makes the abbreviation and fills the entry. dw_type_chain builds the
// entries for pointers, qualifiers, arrays and functions around a base type and returns the
// reference the object's entry needs. The lists in g remember which tags, typedefs, externs and
// function types were described, and hold reservations for structures referred to before their
// definition.
DwObjectCtx dw_object;
DwMemberCtx dw_member;
DwParamCtx dw_param;
DwTagCtx dw_tag;
DwTypedefCtx dw_typedef;

namespace {

struct Attr {
  uint32_t at;
  uint8_t form;
  DwValue v;
  bool base = false;  // a type attribute naming a base type
};

// Tags are matched by the address in key alone. A structure or union is in a pending list or a
// defined list; dw_struct_begin moves it from one to the other.
struct TagRec {
  const void* key;
  DwTypeRef ref;
  DwTagCtx where;  // pending reservations: the place of the first reference
};

struct TypedefRec {
  const SymEntry* sym;
  DwTypeRef ref;
  // Bits as in dw_type_chain: 1 const, 2 volatile, 4 saturation, 8 circular.
  uint32_t quals;
};

// Handed from dw_type_chain to dw_typedef_remember, so no other walk may come between the two
// calls for a typedef.
uint32_t g_last_quals = 0;  // qualifiers of a typedef collected by the last walk

struct Lists {
  std::map<std::string, DwAbbrev*> shapes;
  std::vector<TagRec> structs, unions;                  // defined
  std::vector<TagRec> pending_structs, pending_unions;  // reserved
  std::vector<TagRec> enums;
  std::vector<TypedefRec> typedefs;
  std::vector<std::string> externs;
  std::vector<const TyBlk*> functypes;
} g;

[[noreturn]] void out_of_memory() {
  dw_state.mem_exhausted = true;
  frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, 3021, nullptr);
  frt_exit(4);
}

// The abbreviation of a shape, made the first time the shape is needed.
DwAbbrev* shape(uint32_t tag, bool children, const std::vector<Attr>& attrs) {
  // The key spells out tag, children and each attribute with its form, in order. A pointer entry
  // with a type has the key "15-:73/16". The same attributes in another order make a second
  // abbreviation.
  std::string key = std::to_string(tag) + (children ? "+" : "-");
  for (const Attr& a : attrs) {
    key += ':';
    key += std::to_string(a.at);
    key += '/';
    key += std::to_string(a.form);
  }
  auto f = g.shapes.find(key);
  if (f != g.shapes.end()) return f->second;
  DwAbbrev* a = dw_new_abbrev();
  a->tag = tag;
  a->children = children ? 1 : 0;
  // The last slot stays empty, so the list always has an end mark for the writer.
  for (size_t i = 0; i < attrs.size() && i < (size_t)DW_SLOTS - 1; ++i)
    a->attrs[i] = DwSpec{attrs[i].at, 2, attrs[i].form};
  a->code = ++dw_state.abbrev_counter;
  g.shapes.emplace(key, a);
  return a;
}

// Fills an entry (a new one at the end of the document, or the given
// reserved one) with its shape and values.
DwEntry* emit(uint32_t tag, bool children, const std::vector<Attr>& attrs, DwEntry* into = nullptr) {
  DwAbbrev* a = shape(tag, children, attrs);
  DwEntry* e = into ? into : dw_new_entry();
  e->abbrev = a;
  e->abbrev_code = a->code;
  // A reserved entry keeps the number it got in dw_struct_forward, because references to it
  // already carry that number.
  if (!e->number) e->number = ++dw_state.entry_counter;
  for (size_t i = 0; i < attrs.size() && i < (size_t)DW_SLOTS - 1; ++i) {
    e->values[i] = attrs[i].v;
    // The mark holds for the whole entry, which works because an entry has at most one type
    // attribute.
    if (attrs[i].base) e->base_type = 1;
  }
  return e;
}

Attr num(uint32_t at, uint8_t form, int64_t v) {
  Attr a{at, form, {}};
  a.v.num = v;
  return a;
}
Attr str(uint32_t at, const std::string& s) {
  Attr a{at, DW_FORM_string, {}};
  a.v.str = s;
  return a;
}
Attr flag(uint32_t at) { return num(at, DW_FORM_flag, 1); }
Attr type(DwTypeRef r) {
  Attr a{DW_AT_type, DW_FORM_ref_addr, {}};
  // Numbers below 50 are base-type indexes and are marked as used; others refer to an entry. Void
  // is 49 and would land here without a base entry behind it, which is why callers that can meet
  // void test dw_is_void and leave the attribute off.
  if (r.number < DW_FIRST_ENTRY) {
    a.v.num = r.number;
    a.base = true;
    dw_use_base((int)r.number);
  } else {
    a.v.ref = r.entry;
  }
  return a;
}
Attr file(int f) { return num(DW_AT_decl_file, DW_FORM_udata, (uint32_t)f); }
Attr line(int l) { return num(DW_AT_decl_line, DW_FORM_udata, (uint32_t)l); }

DwTypeRef ref_of(DwEntry* e) { return DwTypeRef{e, e->number}; }

TagRec* find_tag(std::vector<TagRec>& list, const void* key) {
  for (TagRec& r : list)
    if (r.key == key) return &r;
  return nullptr;
}

bool has_params(const TyBlk* f) { return f && (f->tbfunflg & TB_PROTO); }

// One record of the modifier list.
struct Mod {
  uint32_t kind;  // a modifier tag, 1 array, 0x15 function
  TyBlk* t;
};

}  // namespace

// g.shapes and the tag lists hold pointers into dw_state, so this has to go together with
// dw_reset; a kept shape would point to a freed abbreviation.
void dw_entries_reset() {
  g = Lists();
  g_last_quals = 0;
}

DwTypeRef dw_base_ref(int index) {
  if (index != (int)DW_BASE_VOID) dw_use_base(index);
  return DwTypeRef{nullptr, (uint32_t)index};
}

DwTypeRef dw_modifier_entry(uint32_t kind, DwTypeRef ref, uint32_t base_number, int not_first) {
  std::vector<Attr> attrs;
  // A modifier applied directly to void gets no type. For const void * the const entry has none,
  // while the pointer, built second, refers to the const entry.
  if (!(base_number == DW_BASE_VOID && not_first == 0) && !dw_is_void(ref)) attrs.push_back(type(ref));
  return ref_of(emit(kind, false, attrs));
}

// The entry is marked as having children, so the caller must add the subranges and a closing
// dw_end_children.
DwTypeRef dw_array_entry(DwTypeRef element) { return ref_of(emit(DW_TAG_array_type, true, {type(element)})); }

void dw_subrange_entry(uint32_t count) { emit(DW_TAG_subrange_type, false, {num(DW_AT_count, DW_FORM_udata, count)}); }

DwTypeRef dw_subroutine_type_entry(DwTypeRef result, const TyBlk* ftype) {
  std::vector<Attr> attrs;
  if (!dw_is_void(result)) attrs.push_back(type(result));
  const bool params = has_params(ftype);
  if (params) attrs.push_back(flag(DW_AT_prototyped));
  // Children are announced only with a prototype; dw_type_chain tests the same condition before it
  // writes parameters and the closing null entry.
  return ref_of(emit(DW_TAG_subroutine_type, params, attrs));
}

DwTypeRef dw_typedef_entry(DwTypeRef ref) {
  std::vector<Attr> attrs = {file(dw_typedef.file), line(dw_typedef.line), str(DW_AT_name, dw_typedef.name)};
  if (!dw_is_void(ref)) attrs.push_back(type(ref));
  return ref_of(emit(DW_TAG_typedef, false, attrs));
}

void dw_member_entry(DwTypeRef ref) {
  const DwMemberCtx& m = dw_member;
  Attr loc{DW_AT_data_member_location, DW_FORM_block1, {}};
  uint8_t leb[8];
  const int n = dw_uleb(m.byte_offset, leb);
  // The length byte counts the operator and the LEB128 bytes. Offset 200 encodes as C8 01, so the
  // block is 03 23 C8 01.
  loc.v.block.push_back((uint8_t)(n + 1));
  loc.v.block.push_back(0x23);  // DW_OP_plus_uconst
  loc.v.block.insert(loc.v.block.end(), leb, leb + n);
  std::vector<Attr> attrs;
  if (m.bitfield) {
    attrs.push_back(num(DW_AT_bit_offset, DW_FORM_data1, m.bit_offset));
    attrs.push_back(num(DW_AT_bit_size, DW_FORM_data1, m.bit_size));
  }
  attrs.push_back(loc);
  attrs.push_back(file(m.file));
  attrs.push_back(line(m.line));
  attrs.push_back(str(DW_AT_name, m.name));
  attrs.push_back(type(ref));
  emit(DW_TAG_member, false, attrs);
}

void dw_variable_entry(DwTypeRef ref) {
  const DwObjectCtx& o = dw_object;
  std::vector<Attr> attrs = {file(o.file), line(o.line), num(DW_AT_symbol_number, DW_FORM_data4, o.symno)};
  if (o.external) attrs.push_back(flag(DW_AT_external));
  attrs.push_back(str(DW_AT_name, o.name));
  if (!dw_is_void(ref)) attrs.push_back(type(ref));
  if (o.external && o.state == 2) attrs.push_back(flag(DW_AT_declaration));
  emit(DW_TAG_variable, false, attrs);
}

void dw_subprogram_entry(DwTypeRef ref, const TyBlk* ftype) {
  const DwObjectCtx& o = dw_object;
  std::vector<Attr> attrs = {file(o.file), line(o.line), num(DW_AT_symbol_number, DW_FORM_data4, o.symno)};
  if (o.external) attrs.push_back(flag(DW_AT_external));
  attrs.push_back(str(DW_AT_name, o.name));
  if (!dw_is_void(ref)) attrs.push_back(type(ref));
  if (has_params(ftype)) attrs.push_back(flag(DW_AT_prototyped));
  // Always marked as having children, even without parameters, so a dw_end_children has to follow
  // later.
  emit(DW_TAG_subprogram, true, attrs);
}

void dw_param_entry(DwTypeRef ref) {
  if (dw_is_void(ref)) return;
  DwParamCtx& p = dw_param;
  if (p.in_prototype) {
    // Prototype parameters have no symbol of their own: they get the number -2 and neither name
    // nor position.
    emit(DW_TAG_formal_parameter, false, {type(ref), num(DW_AT_symbol_number, DW_FORM_data4, -2)});
    return;
  }
  emit(DW_TAG_formal_parameter, false,
       {file(p.file), line(p.line), num(DW_AT_symbol_number, DW_FORM_data4, p.symno), str(DW_AT_name, p.name), type(ref)});
  // Cleared after use so that nothing of this parameter carries over to the next one.
  p = DwParamCtx();
}

void dw_varargs_entry() { emit(DW_TAG_unspecified_parameters, false, {}); }

void dw_label_entry(const std::string& name, int32_t number) {
  emit(DW_TAG_label, false, {str(DW_AT_name, name), num(DW_AT_symbol_number, DW_FORM_data4, number)});
}

DwTypeRef dw_enum_entry(const void* key, bool anonymous) {
  std::vector<Attr> attrs = {num(DW_AT_byte_size, DW_FORM_data1, dw_tag.size), file(dw_tag.file), line(dw_tag.line)};
  if (!anonymous) attrs.push_back(str(DW_AT_name, dw_tag.name));
  DwTypeRef r = ref_of(emit(DW_TAG_enumeration_type, true, attrs));
  g.enums.push_back(TagRec{key, r, {}});
  return r;
}

void dw_enumerator_entry(int64_t value, int f, int l, const std::string& name) {
  emit(DW_TAG_enumerator, false, {num(DW_AT_const_value, DW_FORM_sdata, value), file(f), line(l), str(DW_AT_name, name)});
}

DwTypeRef dw_enum_lookup(const void* key) {
  TagRec* r = find_tag(g.enums, key);
  // Number 0 means not found. It must be tested before use, since type() would take it for base
  // type 0, char.
  return r ? r->ref : DwTypeRef{nullptr, 0};
}

DwTypeRef dw_struct_find(const void* key, bool is_union) {
  if (TagRec* r = find_tag(is_union ? g.unions : g.structs, key)) return r->ref;
  if (TagRec* r = find_tag(is_union ? g.pending_unions : g.pending_structs, key)) return r->ref;
  return DwTypeRef{nullptr, 0};
}

// Gives out a number and an entry at once, so that pointers to the structure can be described, but
// leaves the entry out of the document until dw_struct_begin or dw_struct_close_pending places it.
DwTypeRef dw_struct_forward(const void* key, bool is_union, const DwTagCtx& where) {
  DwEntry* e = dw_reserve_entry();
  e->number = ++dw_state.entry_counter;
  TagRec r{key, ref_of(e), where};
  (is_union ? g.pending_unions : g.pending_structs).push_back(r);
  return r.ref;
}

DwTypeRef dw_struct_begin(const void* key, bool is_union, bool anonymous) {
  std::vector<TagRec>& pending = is_union ? g.pending_unions : g.pending_structs;
  DwEntry* into = nullptr;
  for (size_t i = 0; i < pending.size(); ++i)
    if (pending[i].key == key) {
      into = pending[i].ref.entry;
      pending.erase(pending.begin() + (long)i);
      // Placed here and not at the reservation, because the members that follow must stand
      // directly behind their structure.
      dw_place_entry(into);
      break;
    }
  std::vector<Attr> attrs = {num(DW_AT_byte_size, DW_FORM_udata, dw_tag.size), file(dw_tag.file), line(dw_tag.line)};
  if (!anonymous) attrs.push_back(str(DW_AT_name, dw_tag.name));
  DwTypeRef r = ref_of(emit(is_union ? DW_TAG_union_type : DW_TAG_structure_type, true, attrs, into));
  (is_union ? g.unions : g.structs).push_back(TagRec{key, r, {}});
  return r;
}

void dw_struct_close_pending(bool (*complete)(const void* key), void (*describe)(const void* key)) {
  // Describing one structure can reserve others, of either kind.
  while (!g.pending_structs.empty() || !g.pending_unions.empty()) {
    const int u = g.pending_structs.empty() ? 1 : 0;
    std::vector<TagRec>& pending = u ? g.pending_unions : g.pending_structs;
    // A copy, because describe can add to or remove from the pending lists and so invalidate a
    // reference into them.
    TagRec r = pending.front();
    if (complete && describe && complete(r.key)) {
      // describe has to reach dw_struct_begin for this key; that removes the reservation, and
      // without it the loop would meet the same record again and never end.
      describe(r.key);  // takes the reservation over
      continue;
    }
    pending.erase(pending.begin());
    dw_place_entry(r.ref.entry);
    // Never completed in this unit: written as a declaration without size or members, at the place
    // of its first reference.
    std::vector<Attr> attrs = {file(r.where.file), line(r.where.line), flag(DW_AT_declaration)};
    if (!r.where.name.empty()) attrs.push_back(str(DW_AT_name, r.where.name));
    emit(u ? DW_TAG_union_type : DW_TAG_structure_type, false, attrs, r.ref.entry);
  }
}

void dw_typedef_remember(const SymEntry* sym, DwTypeRef ref) {
  if (!sym) return;
  // A block's typedef entry is given back with its block and can come again
  // for a later typedef: the newest description counts.
  for (TypedefRec& r : g.typedefs)
    if (r.sym == sym) {
      r = TypedefRec{sym, ref, g_last_quals};
      return;
    }
  g.typedefs.push_back(TypedefRec{sym, ref, g_last_quals});
}

DwTypeRef dw_typedef_lookup(const SymEntry* sym) {
  for (const TypedefRec& r : g.typedefs)
    if (r.sym == sym) return r.ref;
  return DwTypeRef{nullptr, 0};
}

uint32_t dw_typedef_quals(const SymEntry* sym) {
  for (const TypedefRec& r : g.typedefs)
    if (r.sym == sym) return r.quals;
  return 0;
}

void dw_extern_add(const std::string& name) {
  try {
    g.externs.push_back(name);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}

bool dw_extern_known(const std::string& name) {
  return std::find(g.externs.begin(), g.externs.end(), name) != g.externs.end();
}

void dw_functype_add(const TyBlk* ftype) { g.functypes.push_back(ftype); }

bool dw_functype_known(const TyBlk* ftype) {
  return std::find(g.functypes.begin(), g.functypes.end(), ftype) != g.functypes.end();
}

// Works in two passes. The first follows the chain from the outside in and lists its modifiers;
// the second builds entries from the innermost out, each referring to the one before. An array of
// pointers to const int lists array, pointer, const and creates const, pointer, array. B is the
// base the chain ends in, replaced when a described typedef is reached first.
DwTypeRef dw_type_chain(TyBlk* T, DwTypeRef B, int C, int state) {
  std::vector<Mod> mods;
  uint32_t accumulated = 0;
  bool typedef_reached = false;
  bool outermost = true;
  for (TyBlk* t = T; t;) {
    // a typedef name not described (none is, before the unit starts) is seen through
    const SymEntry* td = t->tbtdsym && dw_typedef_lookup(t->tbtdsym).number ? t->tbtdsym : nullptr;
    const uint32_t td_quals = td ? dw_typedef_quals(td) : 0;
    const struct {
      bool on;
      uint32_t kind, bit;
    } quals[4] = {{(t->tbtype & TY_CONST) || (t->tbflag & TB_CONST), DW_TAG_const_type, 1},
                  {(t->tbtype & TY_VOLATILE) || (t->tbflag & TB_VOLATILE), DW_TAG_volatile_type, 2},
                  {(t->tbtype & TY_SAT) != 0, DW_TAG_MORDASK_saturation_type, 4},
                  {(t->tbtype & TY_CIRC) != 0, DW_TAG_MORDASK_circular_type, 8}};
    for (const auto& q : quals) {
      if (!q.on) continue;
      if (td) {
        // Qualifiers the typedef already contains are not repeated: if it stands for const int
        // (bits 1) and is used with volatile, only volatile is added.
        if (!(td_quals & q.bit)) mods.push_back(Mod{q.kind, t});
      } else if (!tb_isarray(t)) {
        mods.push_back(Mod{q.kind, t});  // a qualified array is described on its elements
      }
      // Only for a typedef's own type (C is 8): collects the qualifiers down to the first level
      // that is not an array, for dw_typedef_remember.
      if (C == 8 && outermost && !tb_isarray(t)) accumulated |= q.bit;
    }
    if (tb_isptr(t) && !td) mods.push_back(Mod{DW_TAG_pointer_type, t});
    if (tb_isarray(t)) {
      if (!td) mods.push_back(Mod{1, t});
    } else {
      outermost = false;
    }
    if (td) {
      B = dw_typedef_lookup(td);
      typedef_reached = true;
      // The typedef's entry covers everything below it, so the walk ends here.
      break;
    }
    if (tb_isfunc(t) && (C == 1 || C == 8 || C == 0x1d || C == 0x0e || (C == 7 && t != T)))
      mods.push_back(Mod{0x15, t});
    t = tb_next(t);
  }
  g_last_quals = accumulated;
  // An empty list also covers a null T, which is therefore never passed to tb_isfunc. For a
  // function on the outside, entries are built only with state 1 or C 8; otherwise the base comes
  // back unchanged.
  if (mods.empty() || (tb_isfunc(T) && state != 1 && C != 8)) return B;

  DwTypeRef R = B;
  uint32_t base_number = typedef_reached ? 0 : B.number;
  int not_first = typedef_reached ? 1 : 0;
  for (size_t i = mods.size(); i-- > 0; ++not_first) {
    const Mod& m = mods[i];
    if (m.kind == 1) {
      // A run of arrays: one array entry, a subrange per level, outermost first.
      size_t first = i;
      while (first > 0 && mods[first - 1].kind == 1) --first;
      R = dw_array_entry(R);
      // For int a[2][3] this gives one array entry with a subrange for 2 and then one for 3. These
      // must come directly after dw_array_entry, as they are its children.
      for (size_t k = first; k <= i; ++k) dw_describe_array(mods[k].t);
      dw_end_children();
      // Skips the arrays just handled; the loop's own decrement then moves to the next modifier
      // outside them.
      i = first;
    } else if (m.kind == 0x15) {
      R = dw_subroutine_type_entry(R, m.t);
      if (base_number == DW_BASE_VOID) base_number = 0;
      if (has_params(m.t)) {
        dw_describe_params(m.t);
        dw_end_children();
      }
    } else {
      R = dw_modifier_entry(m.kind, R, base_number, not_first);
    }
  }
  return R;
}
