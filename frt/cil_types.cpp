// Type records of the unit writer and the member symbols made from them.
// While the parser writes the symbol file it hands every structure, union,
// array, function and pointer type to cil_registerType, which keeps a record
// of it; when the unit tables are built the records become member symbols,
// array shapes, result symbols and pointer information.
#include "frt/cil_types.h"

#include <cstring>
#include <unordered_map>
#include <utility>

#include "frt/builtin.h"
#include "frt/cil_io.h"
#include "frt/cil_symfile.h"
#include "frt/cil_tab.h"
#include "frt/frt.h"
#include "frt/symtab.h"
#include "frt/tyblk.h"

namespace {

TypeRecord* g_first = nullptr;
TypeRecord* g_last = nullptr;

// conversion state of the member makers
bool g_packed = false;
uint32_t g_attr = 0;
uint32_t g_depth = 0;

// The member index, keyed by base symbol, bit position, member number and
// offset.  A unit of many structures holds tens of thousands of members, so
// the table is wide and the key mixed: the chains stay short.  Members of
// one key keep their order in a chain whatever the width.
constexpr unsigned kMemberHashBits = 14;
CilSymbol* g_member_hash[1u << kMemberHashBits];

uint32_t member_hash(uint32_t base_symno, uint32_t bitpos, uint32_t symno, uint32_t abs_bits) {
  uint32_t h = base_symno * 0x9E3779B1u;
  h = (h ^ symno) * 0x85EBCA77u;
  h = (h ^ abs_bits) * 0xC2B2AE3Du;
  h ^= bitpos;
  h ^= h >> 15;
  return (h * 0x27D4EB2Fu) >> (32 - kMemberHashBits);
}

bool is_aggregate_code(uint16_t t) { return (t & 0xF0) == 0x90; }
bool is_pointer_code(uint16_t t) { return (t & 0xFE) == 0x80; }

uint8_t tag_kind(TyBlk* b) {
  TyBlk* d = def_ty(b);
  return (d && (d->tbflag & TB_TAGMASK) == TB_UNION) ? TRK_UNION : TRK_STRUCT;
}

void set_name(TypeRecord* r, const char* text, int32_t n) {
  if (!text || n <= 0) return;
  r->name_len = n;
  r->name = static_cast<char*>(cil_alloc((size_t)n + 1, 1));
  memcpy(r->name, text, (size_t)n);
}

void chain(TypeRecord*& first, TypeRecord*& last, TypeRecord* r) {
  if (last)
    last->next = r;
  else
    first = r;
  last = r;
}

TypeRecord* basic_record(TyBlk* t) {
  TypeRecord* r = cil_make<TypeRecord>();
  r->kind = TRK_BASIC;
  r->type = (uint16_t)ty_code(t);
  r->size = r->elem_size = (uint32_t)ty_size(t);
  return r;
}

}  // namespace

TypeRecord* cil_typeRecords() { return g_first; }

TypeRecord* cil_structRecord(TyBlk* b, int32_t number, bool tag_only) {
  TypeRecord* r = cil_make<TypeRecord>();
  r->kind = (uint8_t)(tag_kind(b) | (tag_only ? TRK_TAG_ONLY : 0));
  r->symno = number;
  r->size = r->elem_size = (uint32_t)ty_size(b);
  r->type = (uint16_t)ty_code(b);
  TyBlk* d = def_ty(b);
  r->tag = d ? d->tbstflg : 0;
  cil_memberRecords(r, b);
  return r;
}

TypeRecord* cil_arrayRecord(TyBlk* b, int32_t number) {
  TypeRecord* r = cil_make<TypeRecord>();
  r->kind = TRK_ARRAY;
  r->symno = number;
  r->size = (uint32_t)ty_size(b);
  uint32_t n = (uint32_t)(b->tbdmno > 0 ? b->tbdmno : 1);
  r->ndims = n;
  r->dims = static_cast<uint32_t*>(cil_alloc(n, 4));
  r->elsizes = static_cast<uint32_t*>(cil_alloc(n, 4));
  TyBlk* level = b;
  for (uint32_t i = 0; i < n && level && tb_isarray(level); ++i) {
    r->dims[i] = (uint32_t)level->tbeleno;
    r->elsizes[i] = (uint32_t)level->tbelesz;
    level = tb_next(level);
  }
  if (!level) return r;
  r->type = (uint16_t)ty_code(level);
  if (tb_isptr(level)) {
    r->ptr_sub = 0x84;
  } else if (tb_isstruct(level)) {
    r->kind |= tag_kind(level);
    r->elem_size = (uint32_t)ty_size(level);
    TyBlk* d = def_ty(level);
    r->tag = d ? d->tbstflg : 0;
    cil_memberRecords(r, level);
  }
  return r;
}

TypeRecord* cil_functionRecord(TyBlk* b, int32_t number) {
  TypeRecord* r = cil_make<TypeRecord>();
  TyBlk* ret = tb_next(b);
  r->kind = (uint8_t)(TRK_FUNCTION | (tb_isstruct(ret) ? tag_kind(ret) : (uint8_t)TRK_BASIC));
  r->symno = number;
  r->type = ret ? (uint16_t)ty_code(ret) : 0x84;
  r->size = (ret && !tb_isvoid(ret)) ? (uint32_t)ty_size(ret) : 0;
  return r;
}

TypeRecord* cil_prototypeRecords(ProtoArg* p) {
  TypeRecord *first = nullptr, *last = nullptr;
  for (; p; p = p->ptnext) {
    TypeRecord* r = cil_make<TypeRecord>();
    TyBlk* t = p->pttype;
    r->kind = (uint8_t)(TRK_PROTO | (tb_isstruct(t) ? tag_kind(t) : (uint8_t)TRK_BASIC));
    r->type = t ? (uint16_t)ty_code(t) : 0;
    r->size = (t && !tb_isvoid(t)) ? (uint32_t)ty_size(t) : 0;
    chain(first, last, r);
  }
  return first;
}

TypeRecord* cil_pointerRecord(TyBlk* b, int32_t number, bool with_number) {
  TypeRecord* r = cil_make<TypeRecord>();
  r->kind = TRK_POINTER;
  r->ptr_sub = 0x80;
  if (with_number) r->symno = number;
  r->type = (uint16_t)ty_code(b);
  r->size = 4;
  TyBlk* to = tb_next(b);
  if (!to) return r;
  if (tb_isarray(to)) {
    r->ptr_sub |= 0x04;
    uint32_t n = (uint32_t)(to->tbdmno > 0 ? to->tbdmno : 1);
    r->ndims = n;
    r->dims = static_cast<uint32_t*>(cil_alloc(n, 4));
    r->elsizes = static_cast<uint32_t*>(cil_alloc(n, 4));
    TyBlk* level = to;
    for (uint32_t i = 0; i < n && level && tb_isarray(level); ++i) {
      r->dims[i] = (uint32_t)level->tbeleno;
      r->elsizes[i] = (uint32_t)level->tbelesz;
      level = tb_next(level);
    }
    to = level ? level : to;
  }
  if (tb_isstruct(to)) {
    r->ptr_elem_size = (uint32_t)ty_size(to);
    r->ptr_sub |= tag_kind(to) == TRK_UNION ? 0x02 : 0x01;
  } else if (!tb_isvoid(to) && !tb_isfunc(to)) {
    r->ptr_elem_size = (uint32_t)ty_size(to);
  }
  r->ptr_type = (uint16_t)(ty_code(to) & 0x1FF);
  return r;
}

namespace {
// The member list made for each structure definition, with its count.
std::unordered_map<const TyBlk*, std::pair<TypeRecord*, uint32_t>> g_member_lists;
}  // namespace

void cil_memberRecords(TypeRecord* rec, TyBlk* b) {
  const TyBlk* def = def_ty(b);
  if (def) {
    auto known = g_member_lists.find(def);
    if (known != g_member_lists.end()) {
      rec->members = known->second.first;
      rec->nmembers = known->second.second;
      rec->shares_members = true;
      return;
    }
  }
  TypeRecord *first = nullptr, *last = nullptr;
  uint32_t count = 0;
  for (MemBlk* m = mem_list(b); m; m = m->stnext) {
    TyBlk* t = m->sttype;
    TypeRecord* r;
    if (tb_isstruct(t))
      r = cil_structRecord(t, m->stsymtno, false);
    else if (tb_isarray(t))
      r = cil_arrayRecord(t, m->stsymtno);
    else if (tb_isptr(t))
      r = cil_pointerRecord(t, m->stsymtno, true);
    else
      r = basic_record(t);
    r->symno = m->stsymtno;
    set_name(r, m->stnamep, m->stnamel);
    if (m->stbitflg) r->bitmark = 0x80;
    r->bitpos = (uint8_t)m->stbitoff;
    r->bitwidth = (uint8_t)m->stbitsz;
    r->offset = (uint32_t)m->ststroff;
    chain(first, last, r);
    ++count;
  }
  rec->members = first;
  rec->nmembers = count;
  if (def && first) g_member_lists[def] = {first, count};
}

void cil_appendTypeRecord(TypeRecord* r) {
  if (r) chain(g_first, g_last, r);
}

void cil_registerType(SymEntry* e) {
  if (!e || !e->vttype) return;
  TyBlk* t = static_cast<TyBlk*>(e->vttype);
  TypeRecord* r = nullptr;
  if (e->vtnamec == 3) {
    // A tag: its structure under the tag's internal number, the base of the
    // member symbols that accesses through pointers, calls and assignments use.
    if (tb_isstruct(t)) r = cil_structRecord(t, e->vrintrno, true);
  } else if (tb_isstruct(t))
    r = cil_structRecord(t, e->vrsymtno, false);
  else if (tb_isarray(t))
    r = cil_arrayRecord(t, e->vrsymtno);
  else if (tb_isfunc(t)) {
    r = cil_functionRecord(t, e->vrsymtno);
    // A function only declared in the unit keeps its prototype; the
    // built-in declarations made before the first line do not.
    if (e->vrmode == 2 && (t->tbfunflg & TB_PROTO) && e->vrsymtno > bi_last_symno) {
      ProtoArg* first = t->tbargls;
      const bool none = first && !first->ptnext && first->pttype && tb_isvoid(first->pttype) && !first->ptargnp;
      if (first && !none) {
        r->sub = cil_prototypeRecords(first);
        for (TypeRecord* p = r->sub; p; p = p->next) ++r->nproto;
      }
    }
  } else if (tb_isptr(t))
    r = cil_pointerRecord(t, e->vrsymtno, true);
  cil_appendTypeRecord(r);
}

// ---- member symbols -------------------------------------------------------------

CilSymbol* cil_memberSymbol(TypeRecord* m, bool top, CilSymbol* owner) {
  CilSymbol* s = cil_newSymbol();
  const bool pointer = (m->kind & TRK_POINTER) != 0;
  if (pointer) {
    cil_setAttributes(s, 0x80, 4, 4, true);
    // what it points to: the array view of a subscript of the member
    cil_pointerInfo(m, s);
  } else
    cil_setAttributes(s, m->type, is_aggregate_code(m->type) ? m->size : m->elem_size ? m->elem_size : m->size,
                      m->size, true);
  s->symno = m->symno;
  s->fnindex = -1;
  s->type = m->type;
  if (m->name) s->name = searchDidHashTable(m->name, m->name_len);
  uint32_t pos = m->bitpos;
  uint32_t offset = m->offset;
  if (m->bitmark) {
    s->flags |= CSF_BITFIELD;
    s->rawbitpos = m->bitpos;
    s->bitwidth = m->bitwidth;
    offset += pos / 8;
    pos %= 8;
  }
  s->bitpos = (uint8_t)pos;
  s->offset = offset;
  if (top) {
    if (m->symno) {
      if (CilSlot* sl = cil_slot(m->symno)) {
        sl->kind = SLOT_SYMBOL;
        sl->ptr = s;
      }
    }
    s->flags |= CSF_VIEW;
  } else if (owner) {
    s->flags |= CSF_OBJECT | (owner->flags & 0x1F000);
    if (g_attr & 0x4000) s->flags |= CSF_QUAL_A;
    if (g_attr & 0x2000) s->flags |= CSF_QUAL_B;
    s->flags2 |= owner->flags2 & 0x300;
  }
  if (g_packed || (m->tag & 1)) {
    s->packed = 1;
    s->flags2 |= 0x40;
  }
  if (m->tag & 2) s->flags2 |= 0x80;
  return s;
}

ShapeRecord* cil_makeShape(const TypeRecord* r) {
  return cil_newShape(r->ndims, r->dims, r->elsizes);
}

CilSymbol* cil_arrayMemberSymbol(TypeRecord* m, bool top, CilSymbol* owner) {
  CilSymbol* s = cil_memberSymbol(m, top, owner);
  s->flags |= CSF_ARRAY;
  s->shape = cil_makeShape(m);
  if (top) {
    CilSymbol* st = cil_newSymbol();
    st->flags = 0xA000200;
    st->shape = s->shape;
    st->size = s->size;
    st->align = s->align;
    if (g_packed) {
      st->packed = 1;
      st->flags2 |= 0x40;
    }
    cil_appendAggregate(st);
    cil_appendOutput(st);
    s->related = st;
  }
  return s;
}

void cil_setOwner(CilSymbol* s, uint32_t depth) {
  for (CilSymbol* m = s->first_member; m; m = m->next) {
    m->owner = s;
    m->depth = depth;
  }
}

CilSymbol* cil_memberSymbols(TypeRecord* rec, bool top, CilSymbol* owner) {
  const bool saved_packed = g_packed;
  const uint32_t saved_attr = g_attr;
  if (rec->tag & 1) g_packed = true;
  g_attr |= rec->type & 0x7F00;
  ++g_depth;
  CilSymbol *first = nullptr, *last = nullptr;
  uint32_t i = 0;
  for (TypeRecord* m = rec->members; m && i < rec->nmembers; m = m->next, ++i) {
    CilSymbol* s;
    if ((m->kind & TRK_ARRAY) && !(m->kind & (TRK_STRUCT | TRK_UNION))) {
      s = cil_arrayMemberSymbol(m, top, owner);
    } else if (m->kind & (TRK_STRUCT | TRK_UNION)) {
      s = (m->kind & TRK_ARRAY) ? cil_arrayMemberSymbol(m, top, owner) : cil_memberSymbol(m, top, owner);
      if (!is_pointer_code(m->type)) s->flags |= (m->kind & TRK_UNION) ? CSF_UNION : CSF_STRUCT;
      if (m->members) {
        s->first_member = cil_memberSymbols(m, false, s);
        cil_setOwner(s, g_depth);
      }
    } else {
      s = cil_memberSymbol(m, top, owner);
    }
    // members of a union are union members, all others structure members
    s->flags |= (rec->kind & TRK_UNION) ? CSF_MEMBER_B : CSF_MEMBER_A;
    if (top) cil_appendOutput(s);
    s->next = nullptr;
    if (last)
      last->next = s;
    else
      first = s;
    last = s;
  }
  --g_depth;
  g_packed = saved_packed;
  g_attr = saved_attr;
  return first;
}

// ---- the member hash ---------------------------------------------------------------

void cil_hashMember(CilSymbol* base, CilSymbol* m, uint32_t abs_bits) {
  m->base = base;
  const uint32_t i = member_hash((uint32_t)base->symno, m->bitpos, (uint32_t)m->symno, abs_bits);
  m->hash_next = g_member_hash[i];
  g_member_hash[i] = m;
}

namespace {
void make_pending_members(CilSymbol* t) {
  TypeRecord* r = t->pending_members;
  t->pending_members = nullptr;
  t->first_member = cil_memberSymbols(r, false, t);
  cil_setOwner(t, 1);
  cil_indexMembers(t->first_member, 0, t);
}
}  // namespace

CilSymbol* cil_findMember(const CilSymbol* base, uint32_t bitpos, int32_t symno, uint32_t abs_bits,
                          bool (*chain_ok)(const CilSymbol*, const void*), const void* ctx) {
  if (base->pending_members) make_pending_members(const_cast<CilSymbol*>(base));
  const uint32_t i = member_hash((uint32_t)base->symno, bitpos, (uint32_t)symno, abs_bits);
  CilSymbol* candidate = nullptr;
  for (CilSymbol* m = g_member_hash[i]; m; m = m->hash_next) {
    if (m->base != base || m->bitpos != bitpos || m->symno != symno || m->offset * 8 != abs_bits) continue;
    if (!chain_ok) return m;
    // Several members of one base can share number and offset (the same
    // structure type nested twice): the one whose enclosing members match
    // the access chain wins; the last match stands when none is proven.
    if (candidate && chain_ok(candidate, ctx)) return candidate;
    candidate = m;
  }
  return candidate;
}

void cil_indexMembers(CilSymbol* m, uint32_t base, CilSymbol* base_sym) {
  for (; m; m = m->next) {
    const uint32_t abs = base + m->offset;
    if (m->first_member) cil_indexMembers(m->first_member, abs, base_sym);
    cil_hashMember(base_sym, m, abs * 8);
    m->offset = abs;
    m->offset2 = abs * 8 + ((m->flags & CSF_BITFIELD) ? (uint32_t)m->bitpos + m->bitwidth : m->size * 8);
  }
}

void cil_clearMemberHash() { memset(g_member_hash, 0, sizeof g_member_hash); }

// ---- applying the records -----------------------------------------------------------

void cil_pointerInfo(const TypeRecord* r, CilSymbol* s) {
  if (!s) return;
  if (r->ndims) {
    s->ptr_ndims = r->ndims;
    s->ptr_dims = static_cast<uint32_t*>(cil_alloc(r->ndims, 4));
    s->ptr_elsizes = static_cast<uint32_t*>(cil_alloc(r->ndims, 4));
    memcpy(s->ptr_dims, r->dims, 4 * r->ndims);
    memcpy(s->ptr_elsizes, r->elsizes, 4 * r->ndims);
  }
  s->ptr_type = r->ptr_type;
  s->ptr_flags = (uint8_t)(((r->ptr_sub & 0x01) ? 2 : 0) | ((r->ptr_sub & 0x02) ? 1 : 0) | ((r->ptr_sub & 0x04) ? 4 : 0));
  s->ptr_size = r->ptr_elem_size;
  if (r->ptr_sub & 0x100) s->flags2 |= 0x800;
}

void cil_applyTypeRecord(TypeRecord* r) {
  CilUnit* u = cil_unit;
  CilSlot* sl = cil_slot(r->symno);
  CilSymbol* s = (sl && (sl->kind & (SLOT_SYMBOL | SLOT_STORAGE))) ? static_cast<CilSymbol*>(sl->ptr) : nullptr;
  if ((r->kind & TRK_TAG_ONLY) && r->symno > u->nglobal) {
    CilSymbol* t = cil_memberSymbol(r, true, nullptr);
    cil_appendOutput(t);
    // Most tags are never the base of an access: a structure nested in n
    // others would otherwise give member symbols n times over.
    if (r->members) t->pending_members = r;
    cil_appendAggregate(t);
    t->flags |= (r->kind & TRK_UNION) ? CSF_UNION : CSF_STRUCT;
    return;
  }
  if (!s) return;
  if (r->kind & TRK_FUNCTION) {
    FunctionEntry* e = s->func;
    if (!e || !e->result) return;
    if (r->nproto && (r->type & 0xFE) != 0x84 && !e->prototype) e->prototype = cil_prototypeSymbols(r);
    if ((r->kind & (TRK_STRUCT | TRK_UNION)) || (r->type & 0xFE) != 0x84) {
      e->result->size = (r->type & 0xFE) == 0x84 ? 4 : r->size;
      if (r->kind & TRK_STRUCT) e->result->flags |= CSF_STRUCT;
      if (r->kind & TRK_UNION) e->result->flags |= CSF_UNION;
    }
    return;
  }
  if (r->kind & TRK_POINTER) {
    cil_pointerInfo(r, s);
    return;
  }
  if ((r->kind & (TRK_STRUCT | TRK_UNION)) && !(r->kind & TRK_ARRAY)) {
    if (r->members) {
      s->first_member = cil_memberSymbols(r, false, s);
      cil_setOwner(s, 1);
      cil_indexMembers(s->first_member, 0, s);
    }
    s->flags |= (r->kind & TRK_UNION) ? CSF_UNION : CSF_STRUCT;
    return;
  }
  if (r->kind & TRK_ARRAY) {
    if (!(r->kind & (TRK_STRUCT | TRK_UNION)) && !r->ptr_sub) {
      CilSymbol element;
      const uint32_t bytes = (uint32_t)ty_basic_size(r->type & 0xFF);
      cil_setAttributes(&element, r->type, bytes, bytes, false);
      s->elem_attr = element.attr;
      s->elem_kind = element.flags & (CSF_KIND_INT | CSF_KIND_FLOAT | CSF_KIND_FIXED | CSF_KIND_ACCUM);
    }
    if (sl->kind != SLOT_STRING && !s->shape) {
      s->shape = cil_makeShape(r);
      if (!(s->flags & CSF_EXTERN)) {
        CilSymbol* st = cil_newSymbol();
        st->flags = 0xA000200 | ((r->kind & TRK_UNION) ? (uint32_t)CSF_UNION : (r->kind & TRK_STRUCT) ? (uint32_t)CSF_STRUCT : 0u);
        st->shape = s->shape;
        st->size = s->size;
        st->align = s->align;
        cil_appendAggregate(st);
        cil_appendOutput(st);
        s->related = st;
      }
    }
    if ((r->kind & (TRK_STRUCT | TRK_UNION)) && r->members) {
      s->first_member = cil_memberSymbols(r, false, s);
      cil_setOwner(s, 1);
      cil_indexMembers(s->first_member, 0, s);
    }
    if (r->kind & TRK_STRUCT) s->flags |= CSF_STRUCT;
    if (r->kind & TRK_UNION) s->flags |= CSF_UNION;
  }
}

void cil_applyTypeRecords() {
  cil_clearMemberHash();
  cil_adjustFloatTypes(g_first, cil_unit->fpu, cil_unit->double_float);
  for (TypeRecord* r = g_first; r; r = r->next) cil_applyTypeRecord(r);
}

CilSymbol* cil_prototypeSymbols(const TypeRecord* r) {
  CilSymbol *first = nullptr, *last = nullptr;
  for (const TypeRecord* p = (r->kind & TRK_FUNCTION) ? r->sub : nullptr; p; p = p->next) {
    CilSymbol* s = cil_newSymbol();
    cil_setAttributes(s, p->type, p->size, p->size, true);
    s->flags |= CSF_PARAM | CSF_AUTO;
    if (p->kind & TRK_STRUCT) s->flags |= CSF_STRUCT;
    if (p->kind & TRK_UNION) s->flags |= CSF_UNION;
    s->type = p->type;
    if (last) last->next = s;
    else first = s;
    last = s;
  }
  return first;
}

void cil_releaseTypeRecords(TypeRecord* r) {
  while (r) {
    TypeRecord* n = r->next;
    cil_free(r->name);
    cil_free(r->dims);
    cil_free(r->elsizes);
    if (!r->shares_members) cil_releaseTypeRecords(r->members);
    cil_releaseTypeRecords(r->sub);
    cil_free(r);
    r = n;
  }
}

void cil_releaseAllTypeRecords() {
  g_member_lists.clear();
  cil_releaseTypeRecords(g_first);
  g_first = g_last = nullptr;
}

// ---- views, re-typing, numbers --------------------------------------------------------

CilSymbol* cil_arrayView(CilSymbol* ptr, int mode, bool taken) {
  if (!ptr || (mode != 1 && mode != 2)) cil_stop(4108);
  CilSymbol*& slot = ptr->views[(mode - 1) * 2 + (taken ? 1 : 0)];
  if (slot) return slot;
  uint64_t count = 1;
  for (uint32_t i = 0; i < ptr->ptr_ndims; ++i) count *= ptr->ptr_dims[i];
  const uint16_t to = ptr->ptr_type;
  CilSymbol* v = cil_newSymbol();
  const bool aggregate = (ptr->ptr_flags & 3) != 0;
  const uint32_t elem = (to & 0xFE) == 0x84 ? 0 : ptr->ptr_size;
  cil_setAttributes(v, to, elem, elem, true);
  v->flags |= CSF_VIEW | CSF_ARRAY | CSF_COMPILER;
  if (aggregate) v->flags |= (ptr->ptr_flags & 1) ? CSF_UNION : CSF_STRUCT;
  const uint32_t base = mode == 1 ? 1 : 0;
  const uint32_t n = base + ptr->ptr_ndims;
  uint32_t* counts = static_cast<uint32_t*>(cil_alloc(n ? n : 1, 4));
  uint32_t* sizes = static_cast<uint32_t*>(cil_alloc(n ? n : 1, 4));
  if (mode == 1) sizes[0] = (uint32_t)(count * elem);  // an open leading dimension
  for (uint32_t i = 0; i < ptr->ptr_ndims; ++i) {
    counts[base + i] = ptr->ptr_dims[i];
    sizes[base + i] = ptr->ptr_elsizes ? ptr->ptr_elsizes[i] : elem;
  }
  v->shape = cil_newShape(n, counts, sizes);
  cil_free(counts);
  cil_free(sizes);
  cil_numberShape(v->shape);
  v->size = (uint32_t)((uint64_t)v->shape->total * elem);
  cil_appendOutput(v);
  cil_appendAggregate(v);
  slot = v;
  return v;
}

void cil_retype(const TypeRecord* r) {
  if (!cil_unit || r->symno < 1 || r->symno > cil_unit->nglobal) return;
  CilSymbol* s = cil_symbolOf(r->symno);
  if (!s) return;
  s->flags &= ~0x1Fu;
  const uint32_t asize = (r->kind & (TRK_STRUCT | TRK_UNION)) ? r->size : (uint32_t)ty_basic_size(r->type & 0xFF);
  cil_setAttributes(s, r->type, asize, r->size, true);
  if (r->tag & 1) s->flags2 |= 0x40;
}

bool cil_outermostIsParameter(const CilSymbol* s) {
  for (int guard = 0; s && s->owner && guard < 1 << 20; ++guard) s = s->owner;
  return s && (s->flags & CSF_PARAM);
}

int32_t cil_newSymbolNumber() {
  FeCominf* c = fe_cominf;
  if (!c) cil_stop(4108);
  ++c->symbol;
  const int32_t lowest = cil_unit ? cil_unit->lowest_internal : 0x7FFFFFFF;
  if (c->symbol >= lowest) sym_fatal(3015);
  return c->symbol;
}
