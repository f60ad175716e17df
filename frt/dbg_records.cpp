// Debug records of the front end: what the parsers hand over, turned into
// the entries of frt/dbg_entries.h and the symbol records of the type
// information file.
#include "frt/dbg_records.h"

#include <cstdio>
#include <map>
#include <vector>

#include "frt/builtin.h"
#include "frt/dbg_dwarf.h"
#include "frt/dbg_dwi.h"
#include "frt/dbg_entries.h"
#include "frt/frt.h"
#include "frt/symtab.h"
#include "frt/tyblk.h"

namespace {

// Turns symbols, tags, enumerators, typedefs and block boundaries from the parsers into debug
// entries. A declaration fills one of the global dw_ contexts and goes through outDTY to outDBT,
// which resolves the base type, has dw_type_chain build the derived types and then calls the entry
// builder for its kind. The walk can come back here through outDRV for arrays and parameter lists,
// so contexts are saved and restored around nested work. Tag names and enumerators are collected
// in maps until their type is described. dbg_types_end has to run while type blocks still exist,
// before dbg_dps(0x80) writes the file.
struct TagName {
  std::string name;
  int file = 0;
  int line = 0;
};
struct Enumerator {
  std::string name;
  int64_t value;
  int file, line;
};

std::map<const void*, TagName> g_tag_names;             // by defining block
std::map<const void*, std::vector<Enumerator>> g_enums;  // constants read so far
// Per open block: 1 a lexical block was opened, 2 the block is the body of
// the function whose subprogram entry is open, 0 nothing to close.
std::vector<int> g_blocks;
bool g_defining = false;        // describing a function definition
bool g_subprogram_open = false; // its entry waits for the body's end

// The fifth letter of the routine name picks the end text: only outDPS has a P there among the
// names passed in.
void banner(const char* routine, bool start) {
  if (!(frt_trace & 0x1)) return;
  if (start) printf("########## %s(): START #################\n", routine);
  else if (routine[4] == 'P') printf("########## outDPS(): END  ################\n");
  else printf("########## %s(): END #################\n", routine);
}

std::string name_of(const NameRec* n) { return n && n->nmtext ? std::string(n->nmtext, (size_t)n->nmlen) : ""; }

// Base-type index of a basic type block, -1 when the code has none.
int base_index(const TyBlk* b) {
  const bool sgn = (b->tbflag & TB_SIGNED) != 0;
  switch (b->tbtype & 0xFF) {
    case 0x00: return sgn ? 1 : 0;
    case 0x01: return 2;
    case 0x02: return sgn ? 4 : 3;
    case 0x03: return 5;
    case 0x04: return sgn ? 7 : 6;
    case 0x05: return 8;
    case 0x06: return sgn ? 10 : 9;
    case 0x07: return 11;
    case 0x08: return sgn ? 17 : 16;
    case 0x09: return 18;
    case 0x22: case 0x23: return 14;
    case 0x24: case 0x25: return 12;
    case 0x26: case 0x27: return 13;
    case 0x34: case 0x35: return 19;
    case 0x36: case 0x37: return 20;
    case 0x44: case 0x45: return 21;
    case 0x46: case 0x47: return 22;
    case 0x84: return (int)DW_BASE_VOID;
    default: return -1;
  }
}

bool is_union(const TyBlk* d) { return (d->tbflag & TB_TAGMASK) == TB_UNION; }

// The entry builders take their input from these five globals, and describing one type can start
// describing another. A copy by value, names included, lets the outer description go on with its
// own data.
struct Contexts {
  DwObjectCtx object;
  DwMemberCtx member;
  DwParamCtx param;
  DwTagCtx tag;
  DwTypedefCtx td;
};
Contexts save() { return Contexts{dw_object, dw_member, dw_param, dw_tag, dw_typedef}; }
void restore(const Contexts& c) {
  dw_object = c.object;
  dw_member = c.member;
  dw_param = c.param;
  dw_tag = c.tag;
  dw_typedef = c.td;
}

void begin_unit() {
  if (!dw_state.begun) dw_begin_unit();
}

// A complete structure or union: its entry, then its members.
void describe_struct(const void* key) {
  TyBlk* d = const_cast<TyBlk*>(static_cast<const TyBlk*>(key));
  auto f = g_tag_names.find(d);
  const bool anonymous = f == g_tag_names.end();
  dw_tag = DwTagCtx();
  dw_tag.size = (uint32_t)d->tbstsize;
  if (!anonymous) {
    dw_tag.name = f->second.name;
    dw_tag.file = f->second.file;
    dw_tag.line = f->second.line;
  } else if (MemBlk* m = mem_list(d)) {
    dw_tag.file = m->stfileno;
    dw_tag.line = m->stlineno;
  }
  dw_struct_begin(d, is_union(d), anonymous);
  if (fe_cominf->dwarf) dwi_note_tag(d);
  outDRV(d);
  dw_end_children();
}

bool struct_complete(const void* key) {
  return mem_list(const_cast<TyBlk*>(static_cast<const TyBlk*>(key))) != nullptr;
}

// Looks up by defining block, so every mention of a tag shares one entry. A reservation whose
// members have arrived since is written in full now; a type still without members gets, or keeps,
// a reservation that dbg_types_end or the end of the unit settles.
DwTypeRef struct_ref(TyBlk* b) {
  TyBlk* d = def_ty(b);
  const bool u = is_union(d);
  DwTypeRef r = dw_struct_find(d, u);
  const bool complete = struct_complete(d);
  // The number is tested first because a reference with number 0 means no record was found, and
  // then there is no entry to look into.
  if (r.number && (r.entry->abbrev || !complete)) return r;  // written, or still only reserved
  if (complete) {
    const Contexts keep = save();
    describe_struct(d);
    restore(keep);
    return dw_struct_find(d, u);
  }
  DwTagCtx where;
  auto f = g_tag_names.find(d);
  if (f != g_tag_names.end()) {
    where.name = f->second.name;
    where.file = f->second.file;
    where.line = f->second.line;
  }
  return dw_struct_forward(d, u, where);
}

// The named parameters of a function definition, from its parameter list.
void definition_params(TyBlk* ftype) {
  for (ProtoArg* a = ftype->tbargls; a; a = a->ptnext) {
    SymEntry* p = a->ptsymep;
    if (!p) continue;
    dw_param = DwParamCtx();
    dw_param.file = p->vtfileno;
    dw_param.line = p->vtlineno;
    dw_param.name = name_of(p->vtnamsp);
    dw_param.symno = p->vrsymtno;
    outDTY(static_cast<TyBlk*>(p->vttype), DBG_PARAM, p->vrsymtno);
  }
  if (ftype->tbfunflg & TB_VARARG) dw_varargs_entry();
}

}  // namespace

// A single counted error turns the records off for the rest of the unit, and so does the finished
// flag that dbg_dps(0x80) sets.
bool dbg_active() {
  const FeCominf* c = fe_cominf;
  return c && c->debug && c->error == 0 && !dw_state.finished;
}

// The maps are keyed by block address, which a later unit may use again for another type; an entry
// left behind would then give that type a wrong name.
void dbg_records_reset() {
  g_tag_names.clear();
  g_enums.clear();
  g_blocks.clear();
  g_defining = false;
  g_subprogram_open = false;
  dw_entries_reset();
}

// Flags: 0 starts the unit, 4 opens a block, 0x84 closes one, 0x80 ends the unit. For a function
// body with one inner block, g_blocks takes 2 and then 1; the first 0x84 pops 1 and closes the
// lexical block, the second pops 2, closes the subprogram entry and clears g_subprogram_open.
void dbg_dps(int flag) {
  if (!dbg_active()) return;
  if (frt_trace & 0x1) {
    banner("outDPS", true);
    printf(" dps_flg == <%04x>\n", (unsigned)flag);
  }
  if (flag == 0) {
    begin_unit();
  } else if (flag == 4) {
    begin_unit();
    if (sym_blklvl != 1) {
      dw_begin_block();
      g_blocks.push_back(1);
    } else {
      // A body without an open subprogram entry pushes 0, so its closing brace pops the stack but
      // ends no entry.
      g_blocks.push_back(g_subprogram_open ? 2 : 0);
    }
  } else if (flag == 0x84) {
    const int open = g_blocks.empty() ? 0 : g_blocks.back();
    if (!g_blocks.empty()) g_blocks.pop_back();
    if (open) dw_end_children();
    if (open == 2) g_subprogram_open = false;
  } else if (flag == 0x80) {
    begin_unit();
    // The types are released by now: what is still reserved becomes a declaration.
    dw_struct_close_pending(nullptr, nullptr);
    dw_end_children();
    dw_state.finished = true;
    dw_write_file();
  }
  banner("outDPS", false);
}

// Passes the callbacks that inspect member lists, so a structure completed after its first mention
// is still written in full.
void dbg_types_end() {
  if (!dbg_active()) return;
  begin_unit();
  dw_struct_close_pending(struct_complete, describe_struct);
}

// vrmode decides linkage and state. In mode 1 a function's second appearance gets state 2, for
// which outDBT writes no subprogram entry, while a variable stays at state 1. Mode 2 is external
// and always state 2; modes 5 and 6 keep the defaults, not external and state 1. Any other mode
// ends the run with message 4482.
void outDSY(SymEntry* e) {
  if (!dbg_active() || !e) return;
  if (e->vtnamec != 1 && e->vtnamec != 2) return;  // tags, constants and typedefs come apart
  if (e->vrsymtno <= bi_last_symno) return;        // the built-ins are not the unit's own
  banner("outDSY", true);
  begin_unit();
  dw_object = DwObjectCtx();
  TyBlk* t = static_cast<TyBlk*>(e->vttype);
  const bool fn = tb_isfunc(t);
  const std::string name = name_of(e->vtnamsp);
  switch (e->vrmode) {
    case 1:
      dw_object.external = true;
      dw_object.state = fn && dw_extern_known(name) ? 2 : 1;
      if (fn && dw_object.state == 1) dw_extern_add(name);
      break;
    case 2:
      dw_object.external = true;
      dw_object.state = 2;
      break;
    case 3:
    case 4:
      if (fn) {
        // A static function is described at its definition, so that its
        // parameters and body are the children of its entry.
        if (!g_defining) {
          banner("outDSY", false);
          return;
        }
        dw_object.state = dw_extern_known(name) ? 2 : 1;
        if (dw_object.state == 1) dw_extern_add(name);
      }
      break;
    case 5:
    case 6: break;
    default:
      frt_msg(e->vtfileno, e->vtlineno, 4482, nullptr);
      frt_exit(5);
  }
  dw_object.file = e->vtfileno;
  dw_object.line = e->vtlineno;
  dw_object.name = name;
  dw_object.symno = e->vrsymtno;
  if (t) outDTY(t, fn ? DBG_FUNCTION : DBG_OBJECT, e->vrsymtno);
  banner("outDSY", false);
}

// The flag covers just this call. It lets static functions through outDSY and makes outDBT leave
// the subprogram entry open, to be closed by the 0x84 call for the body.
void dbg_function_definition(SymEntry* fn) {
  if (!dbg_active() || !fn) return;
  g_defining = true;
  outDSY(fn);
  g_defining = false;
}

void outDLBL(LabelEntry* l) {
  if (!dbg_active() || !l) return;
  banner("outDLBL", true);
  begin_unit();
  dw_label_entry(name_of(l->ltnamsp), l->ltsymtno);
  banner("outDLBL", false);
}

void outDTY(TyBlk* type, int kind, int32_t number) {
  if (!type) return;
  banner("outDTY", true);
  // A number of 0 keeps a type out of the symbol records: typedefs and prototype parameters pass
  // 0, while variables, members and a definition's parameters pass their symbol number.
  if (fe_cominf->dwarf && kind != DBG_ENUMERATOR) {
    if (kind == DBG_TAG) dwi_note_tag(type);
    else if (number) dwi_symbol(number, type);
  }
  outDBT(type, kind);
  banner("outDTY", false);
}

void outDBT(TyBlk* type, int kind) {
  banner("outDBT", true);
  const Contexts keep = save();
  TyBlk* b = type;
  while (b && !tb_isstruct(b) && tb_next(b)) b = tb_next(b);
  DwTypeRef B;
  if (tb_isstruct(b)) {
    B = struct_ref(b);
  } else {
    if (tb_isenum(b) && kind != DBG_ENUMERATOR) B = dw_enum_lookup(enum_def(b));
    // Reached by plain types and by an enumeration that has no entry yet; the latter is then
    // described by the base type its own block encodes.
    if (!B.number || B.number == DW_BASE_VOID) {
      const int idx = base_index(b);
      if (idx < 0) {
        frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, 4485, nullptr);
        frt_exit(5);
      }
      B = dw_base_ref(idx);
    }
  }
  restore(keep);
  const DwTypeRef R = dw_type_chain(type, B, kind, dw_object.state);
  // The walk may have described parameter lists on its way and overwritten the contexts, which the
  // builders below are about to read.
  restore(keep);
  switch (kind) {
    case DBG_TYPEDEF: dw_typedef_remember(dw_typedef.sym, dw_typedef_entry(R)); break;
    case DBG_MEMBER: dw_member_entry(R); break;
    case DBG_OBJECT: dw_variable_entry(R); break;
    case DBG_PARAM: dw_param_entry(R); break;
    case DBG_FUNCTION:
      if (dw_object.state != 1) break;  // only the first description has an entry
      dw_subprogram_entry(R, type);
      if (g_defining) {
        definition_params(type);
        g_subprogram_open = true;  // the body's entries follow
      } else {
        if (type->tbfunflg & TB_PROTO) outDARG(type->tbargls, (type->tbfunflg & TB_VARARG) != 0);
        dw_end_children();
      }
      break;
    default: break;
  }
  banner("outDBT", false);
}

void outDRV(TyBlk* type) {
  if (!type) return;
  banner("outDRV", true);
  if (tb_isarray(type)) {
    dw_subrange_entry((uint32_t)(type->tbeleno < 0 ? 0 : type->tbeleno));
  } else if (tb_isfunc(type) && (type->tbfunflg & TB_PROTO)) {
    // The type is marked as known before its parameters are visited, so a parameter that leads
    // back to the same function type does not start the list again.
    if (!dw_functype_known(type)) {
      dw_functype_add(type);
      outDARG(type->tbargls, (type->tbfunflg & TB_VARARG) != 0);
    }
  } else if (tb_isstruct(type)) {
    outDMEM(mem_list(type));
  }
  banner("outDRV", false);
}

void outDARG(ProtoArg* list, bool variadic) {
  banner("outDARG", true);
  const DwParamCtx keep = dw_param;
  for (ProtoArg* a = list; a; a = a->ptnext) {
    if (!a->pttype) continue;
    // Only a void that is the sole argument means an empty list.
    if (tb_isvoid(a->pttype) && a == list && !a->ptnext) break;  // (void)
    dw_param = DwParamCtx();
    dw_param.in_prototype = true;
    outDTY(a->pttype, DBG_PARAM, 0);
  }
  if (variadic) dw_varargs_entry();
  dw_param = keep;
  banner("outDARG", false);
}

void outDMEM(MemBlk* members) {
  banner("outDMEM", true);
  for (MemBlk* m = members; m; m = m->stnext) {
    if (m->stnamel <= 0 || !m->stnamep || !m->sttype) continue;  // unnamed bit fields pad only
    dw_member = DwMemberCtx();
    dw_member.bitfield = m->stbitflg != 0;
    // Going through uint8_t keeps offset and size within 0 to 255, so a stored -1 would arrive as
    // 255.
    dw_member.bit_offset = (uint8_t)m->stbitoff;
    dw_member.bit_size = (uint8_t)m->stbitsz;
    dw_member.byte_offset = (uint32_t)m->ststroff;
    dw_member.file = m->stfileno;
    dw_member.line = m->stlineno;
    dw_member.name.assign(m->stnamep, (size_t)m->stnamel);
    outDTY(m->sttype, DBG_MEMBER, m->stsymtno);
  }
  banner("outDMEM", false);
}

// Uses the same defining-block keys as struct_ref and dbg_enum_end, so the name must be given
// before the type is described. It asks only for the debug option, not for dbg_active.
void dbg_tag_name(TyBlk* type, const std::string& name, int file, int line) {
  if (!type || !fe_cominf || !fe_cominf->debug) return;
  const void* key = tb_isenum(type) ? (const void*)enum_def(type) : (const void*)def_ty(type);
  g_tag_names.emplace(key, TagName{name, file, line});  // the first mention names it
}

void dbg_enumerator(TyBlk* type, const std::string& name, int64_t value, int file, int line) {
  if (!type || !dbg_active()) return;
  g_enums[enum_def(type)].push_back(Enumerator{name, value, file, line});
}

void dbg_enum_end(TyBlk* type) {
  if (!type) return;
  TyBlk* d = enum_def(type);
  std::vector<Enumerator> list;
  auto f = g_enums.find(d);
  // The constants are taken out of the map before the activity test, so they are dropped even when
  // no entry is written.
  if (f != g_enums.end()) {
    list.swap(f->second);
    g_enums.erase(f);
  }
  if (!dbg_active()) return;
  begin_unit();
  auto n = g_tag_names.find(d);
  const bool anonymous = n == g_tag_names.end();
  const Contexts keep = save();
  dw_tag = DwTagCtx();
  dw_tag.size = (uint32_t)ty_size(d);
  if (!anonymous) {
    dw_tag.name = n->second.name;
    dw_tag.file = n->second.file;
    dw_tag.line = n->second.line;
  } else if (!list.empty()) {
    dw_tag.file = list.front().file;
    dw_tag.line = list.front().line;
  }
  if (fe_cominf->dwarf) dwi_note_tag(d);
  dw_enum_entry(d, anonymous);
  for (const Enumerator& e : list) dw_enumerator_entry(e.value, e.file, e.line, e.name);
  dw_end_children();
  restore(keep);
}

// dw_typedef must be set before outDTY, since outDBT builds the entry from it and files the result
// under its symbol for later uses of the name.
void dbg_typedef_decl(const std::string& name, TyBlk* type, int file, int line, const SymEntry* entry) {
  if (!type || !dbg_active()) return;
  begin_unit();
  const DwTypedefCtx keep = dw_typedef;
  dw_typedef = DwTypedefCtx{file, line, name, entry};
  outDTY(type, DBG_TYPEDEF, 0);
  dw_typedef = keep;
}

// Called by dw_type_chain, these two close the loop from the type walk back to outDRV.
void dw_describe_array(TyBlk* array) { outDRV(array); }
void dw_describe_params(TyBlk* ftype) { outDRV(ftype); }
