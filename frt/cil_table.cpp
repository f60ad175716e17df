// The CIL tables of the unit writer: the slot table that maps front-end
// symbol numbers to CIL records, the name table, shapes, constants, and the
// registration that numbers symbols, functions, names and shapes in the order
// the unit file first needs them.
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "frt/cil_io.h"
#include "frt/cil_msg.h"
#include "frt/cil_tab.h"
#include "frt/frt.h"
#include "frt/symtab.h"

// Holds one unit's CIL records and hands out their ordinals for the output. Each record sits on a
// list that fixes its lifetime, while separate output lists and counters in cil_unit fix its place
// in the file. An ordinal is given on first registration, and a value of 0 or more then marks the
// record as done, so callers may register again freely. The order of the registering calls is
// therefore the order of the file. cil_openTables must run before anything is created, and
// cil_releaseTables ends the life of every pointer handed out here.
CilUnit* cil_unit = nullptr;

// Packs two distant number ranges into one dense index, globals first and internals behind them.
// With nglobal 10 and lowest_internal 0x7FFFFFF0, number 10 gives 9, 0x7FFFFFF0 gives 10 and
// 0x7FFFFFFF gives 25. Numbers in the gap, zero and negatives give -1.
int64_t cil_slotIndex(int64_t n, int32_t nglobal, int32_t lowest_internal) {
  if (n >= 1 && n <= nglobal) return n - 1;
  if (n > nglobal && n >= lowest_internal) return (int64_t)nglobal + n - lowest_internal;
  return -1;
}

void cil_openTables(int32_t nglobal, int32_t lowest_internal) {
  if (cil_unit) cil_releaseTables();
  cil_unit = cil_make<CilUnit>();
  if (nglobal < 0) nglobal = 0;
  // A bound that overlaps the globals would map two meanings onto one number, so the internal
  // range shrinks to its single top slot.
  if (lowest_internal <= nglobal || lowest_internal > 0x7FFFFFFF) lowest_internal = 0x7FFFFFFF;
  cil_unit->nglobal = nglobal;
  cil_unit->lowest_internal = lowest_internal;
  // Internal numbers are handed out below 0x7FFFFFFF; one slot more keeps the
  // counter's start value addressable too.
  cil_unit->nslots = (uint32_t)((int64_t)nglobal - lowest_internal + 0x7FFFFFFF + 1);
  cil_unit->slots = static_cast<CilSlot*>(cil_alloc(cil_unit->nslots, sizeof(CilSlot)));
}

CilSlot* cil_slot(int64_t n) {
  if (!cil_unit) return nullptr;
  int64_t i = cil_slotIndex(n, cil_unit->nglobal, cil_unit->lowest_internal);
  // The upper test matters because n is 64 bits wide: a number above 0x7FFFFFFF passes the range
  // test but lands behind the last slot.
  if (i < 0 || i >= (int64_t)cil_unit->nslots) return nullptr;
  return &cil_unit->slots[i];
}

CilSymbol* cil_symbolOf(int64_t n) {
  CilSlot* s = cil_slot(n);
  // The slot pointer is untyped, so the kind must be tested before the cast; block and string
  // slots yield null.
  if (!s || !(s->kind & (SLOT_SYMBOL | SLOT_STORAGE))) return nullptr;
  return static_cast<CilSymbol*>(s->ptr);
}

CilSymbol* cil_newSymbol() {
  CilSymbol* s = cil_make<CilSymbol>();
  // The all_next chain owns the symbol. It is apart from next, which registration relinks, so
  // release finds symbols that no other list reached.
  s->all_next = cil_unit->all_symbols;
  cil_unit->all_symbols = s;
  return s;
}

FunctionEntry* cil_newFunctionEntry() {
  FunctionEntry* e = cil_make<FunctionEntry>();
  e->all_next = cil_unit->all_entries;
  cil_unit->all_entries = e;
  return e;
}

namespace {
// The unit's names by their text, beside the chains of the hash table: the
// chains are few and long in a unit of many names.
std::unordered_map<std::string_view, DidEntry*> g_did_index;

// Weights each character by its position, so that the same letters in another order usually
// differ: "ab" gives 97 + 2 * 98 = 293, "ba" gives 98 + 2 * 97 = 292. The mask must match the 1024
// chains of did_hash.
uint32_t did_hash(const char* text, int32_t length) {
  // Unsigned, so that a long name wraps instead of overflowing: the low bits
  // are those of the signed sum.
  uint32_t h = 0;
  for (int32_t i = 0; i < length; ++i) h += (uint32_t)(int32_t)(signed char)text[i] * (uint32_t)(i + 1);
  return h & 0x3FF;
}
}  // namespace

// Finds the entry of a name or creates it, so equal texts share one entry and can be compared by
// pointer. The lookup goes through g_did_index; the hash chain is still filled because release
// walks it.
DidEntry* searchDidHashTable(const char* text, int32_t length) {
  if (length <= 0 || !text) {
    if (!text)
      printf("searchDidHashTable: string is NULL!!!!!!\n");
    else
      printf("searchDidHashTable: length is <%d>!!!!!!\n", (int)length);
    cil_stop(4108);
  }
  auto found = g_did_index.find(std::string_view(text, (size_t)length));
  if (found != g_did_index.end()) return found->second;
  uint32_t h = did_hash(text, length);
  DidEntry* d = cil_make<DidEntry>();
  d->length = length;
  // No terminator is written here, so the extra byte has to come zeroed from cil_alloc.
  d->text = static_cast<char*>(cil_alloc((size_t)length + 1, 1));
  memcpy(d->text, text, (size_t)length);
  d->hash_next = cil_unit->did_hash[h];
  cil_unit->did_hash[h] = d;
  // The key views the entry's own copy, not the caller's buffer, which may be gone by the next
  // lookup.
  g_did_index.emplace(std::string_view(d->text, (size_t)length), d);
  return d;
}

DidEntry* cil_listName(const char* text, int32_t length) {
  DidEntry* d = searchDidHashTable(text, length);
  // The flag guards against a second append, which would bend the list back on itself. Listing
  // gives no ordinal; that is left to cil_numberName.
  if (!d->listed) {
    d->listed = 1;
    if (cil_unit->names_last)
      cil_unit->names_last->list_next = d;
    else
      cil_unit->names_first = d;
    cil_unit->names_last = d;
  }
  return d;
}

int32_t cil_numberName(DidEntry* d) {
  if (!d) return -1;
  if (d->outno < 0) {
    d->outno = cil_unit->name_counter++;
    if (cil_unit->numbered_last)
      cil_unit->numbered_last->out_next = d;
    else
      cil_unit->numbered_first = d;
    cil_unit->numbered_last = d;
  }
  return d->outno;
}

ShapeRecord* cil_newShape(uint32_t ndims, const uint32_t* counts, const uint32_t* elem_sizes) {
  ShapeRecord* s = cil_make<ShapeRecord>();
  s->ndims = ndims;
  s->dims = static_cast<ShapeDim*>(cil_alloc(ndims ? ndims : 1, sizeof(ShapeDim)));
  // Counts {3, 4} give uppers 2 and 3 and a total of 12. Without dimensions the total starts at 0,
  // so the shape gets flag bit 1 as well.
  uint64_t total = ndims ? 1 : 0;
  for (uint32_t i = 0; i < ndims; ++i) {
    ShapeDim& d = s->dims[i];
    d.count = counts[i];
    // For a count of 0 this wraps to 0xFFFFFFFF; flag bit 1 tells that case apart.
    d.upper = counts[i] - 1;
    d.elem_size = elem_sizes ? elem_sizes[i] : 0;
    if (counts[i] == 0) d.flags |= 2;
    total *= counts[i];
  }
  s->total = (uint32_t)total;
  if (s->total == 0) s->flags |= 2;
  if (cil_unit->shapes_last)
    cil_unit->shapes_last->next = s;
  else
    cil_unit->shapes_first = s;
  cil_unit->shapes_last = s;
  return s;
}

int32_t cil_numberShape(ShapeRecord* s) {
  if (!s) return -1;
  // A shape that is never passed here keeps -1 and stays out of the output list, though it remains
  // on the creation list for release.
  if (s->outno < 0) {
    s->outno = cil_unit->shape_counter++;
    if (cil_unit->shape_out_last)
      cil_unit->shape_out_last->out_next = s;
    else
      cil_unit->shape_out_first = s;
    cil_unit->shape_out_last = s;
  }
  return s->outno;
}

void cil_appendOutput(CilSymbol* s) {
  if (!s || s->outno >= 0) return;
  s->outno = cil_unit->sym_counter++;
  if (cil_unit->out_last)
    cil_unit->out_last->out_next = s;
  else
    cil_unit->out_first = s;
  cil_unit->out_last = s;
}

// Links through next without a check for duplicates: the symbol must not be on another next list,
// nor here already. cil_registerTypeSymbol ensures the latter by testing outno first.
void cil_appendAggregate(CilSymbol* s) {
  if (cil_unit->aggr_last)
    cil_unit->aggr_last->next = s;
  else
    cil_unit->aggr_first = s;
  cil_unit->aggr_last = s;
}

void cil_registerTypeSymbol(CilSymbol* t) {
  if (!t || t->outno >= 0) return;
  cil_appendOutput(t);
  cil_appendAggregate(t);
}

void cil_registerSymbol(int64_t n) {
  CilSymbol* s = cil_symbolOf(n);
  // The outno test also protects the external list below, which has no check of its own. A symbol
  // without a name is left unnumbered.
  if (!s || s->outno >= 0 || !s->name) return;
  cil_appendOutput(s);
  if (cil_unit->ext_last)
    cil_unit->ext_last->next = s;
  else
    cil_unit->ext_first = s;
  cil_unit->ext_last = s;
  // The structure or union tag is numbered straight after the first symbol that needs it.
  if (s->related && (s->related->flags & (CSF_STRUCT | CSF_UNION))) cil_registerTypeSymbol(s->related);
}

void cil_numberChain(CilSymbol* first) {
  for (CilSymbol* s = first; s; s = s->next) cil_appendOutput(s);
}

// Numbers the function symbol, its result and its parameters in one run: with the counter at 0 and
// two parameters they get 0, 1, then 2 and 3. The entry's index comes from a separate counter that
// starts at 1, as 0 belongs to the root entry.
void cil_registerFunction(int64_t n) {
  CilSymbol* s = cil_symbolOf(n);
  if (!s || s->outno >= 0) return;
  FunctionEntry* e = s->func;
  cil_appendOutput(s);
  if (!e) return;
  if (cil_unit->refonly_last)
    cil_unit->refonly_last->next = e;
  else
    cil_unit->refonly_first = e;
  cil_unit->refonly_last = e;
  if (e->result) cil_appendOutput(e->result);
  e->index = cil_unit->fn_counter++;
  ++cil_unit->fn_count;
  if (cil_unit->fn_out_last)
    cil_unit->fn_out_last->out_next = e;
  else
    cil_unit->fn_out_first = e;
  cil_unit->fn_out_last = e;
  cil_numberChain(e->first_param);
}

namespace {
// Goes depth first, so nested members follow their parent: a, b with inner c, then d are numbered
// a, b, c, d.
void register_member_chain(CilSymbol* m) {
  for (; m; m = m->next) {
    cil_appendOutput(m);
    register_member_chain(m->first_member);
  }
}
}  // namespace

void cil_registerMembers(CilSymbol* s) {
  if (!s) return;
  // Any member leads to the whole outermost structure, so the climb comes first. The limit ends it
  // even if the owner links form a ring.
  int guard = 0;
  while (s->owner && guard++ < 10000) s = s->owner;
  register_member_chain(s->first_member);
}

// The body of a function names a narrow parameter's copy, never the widened
// parameter: the copy has the declared type, so a store into it narrows the
// value (p++ on an unsigned char wraps at 256), and a reference before the
// parameter's address is taken sees the same object as one after it.
CilSymbol* cil_useCopy(CilSymbol* s) {
  if (s && s->copy) {
    // Callers go on with the copy, so a mark set on the parameter must be carried over or it would
    // be lost to them.
    if (s->flags & CSF_ADDR_USED) s->copy->flags |= CSF_ADDR_USED;
    return s->copy;
  }
  return s;
}

int cil_hasTwoStorageFlags(int64_t n) {
  CilSymbol* s = cil_symbolOf(n);
  // Both bits must be set; one alone gives 0, as does a number without a symbol.
  return s && (s->flags2 & 0x06) == 0x06;
}

// ---- constants -------------------------------------------------------------

namespace {
// The result indexes class_first and class_last; integer, fixed and accum constants share chain 0.
int chain_of(uint8_t cls) {
  switch (cls) {
    case CILK_INT:
    case CILK_FIXED:
    case CILK_ACCUM: return 0;
    case CILK_FLOAT:
    case CILK_DOUBLE: return 1;
    case CILK_STRING: return 2;
    case CILK_BLOCK: return 3;
    default: return -1;
  }
}
}  // namespace

// Takes over the record and links it into two chains, all_next for ordinals and release and
// class_next for its class. Equal values are not merged, so each call uses up an ordinal.
CilConst* cil_addConstant(CilConst* c) {
  int k = chain_of(c->cls);
  if (k < 0) cil_stop(4108);
  c->outno = cil_unit->const_counter++;
  if (cil_unit->consts_last)
    cil_unit->consts_last->all_next = c;
  else
    cil_unit->consts_first = c;
  cil_unit->consts_last = c;
  if (cil_unit->class_last[k])
    cil_unit->class_last[k]->class_next = c;
  else
    cil_unit->class_first[k] = c;
  cil_unit->class_last[k] = c;
  return c;
}

CilConst* cil_intConstant(uint64_t value, uint32_t size, bool is_signed) {
  CilConst* c = cil_make<CilConst>();
  c->cls = CILK_INT;
  c->kind = CILV_INT;
  c->size = size;
  // A signed 4-byte integer gives 0x00400002.
  c->attr = ((size & 0xFF) << 20) | (is_signed ? 2u : 0u);
  c->value[0] = (uint32_t)value;
  c->value[1] = (uint32_t)(value >> 32);
  return cil_addConstant(c);
}

CilConst* cil_floatConstant(bool is_double, uint32_t lo, uint32_t hi) {
  CilConst* c = cil_make<CilConst>();
  c->cls = is_double ? CILK_DOUBLE : CILK_FLOAT;
  c->kind = CILV_FLOAT;
  // The sub-kind stays 1 for a double even when its size is set to 4 below.
  c->attr = is_double ? 1u : 0u;
  // A double is held as the 4-byte single form when the target has only
  // single precision, so its size must say 4 for the reader to stay in step.
  c->size = (is_double && cil_unit->fpu != 1) ? 8 : 4;
  c->value[0] = lo;
  c->value[1] = hi;
  return cil_addConstant(c);
}

CilConst* cil_stringConstant(const void* bytes, uint32_t size, uint16_t type) {
  CilConst* c = cil_make<CilConst>();
  c->cls = CILK_STRING;
  c->kind = CILV_BYTES;
  c->size = size;
  c->type = type;
  c->bytes = static_cast<uint8_t*>(cil_alloc(size ? size : 1, 1));
  if (bytes && size) memcpy(c->bytes, bytes, size);
  return cil_addConstant(c);
}

// With data, the caller fills bytes through the returned record; without, bytes stays null and
// subkind 2 says so.
CilConst* cil_blockConstant(uint32_t size, uint16_t type, bool with_data) {
  CilConst* c = cil_make<CilConst>();
  c->cls = CILK_BLOCK;
  c->kind = CILV_BYTES;
  c->subkind = with_data ? 0 : 2;
  c->size = size;
  c->type = type;
  if (with_data) c->bytes = static_cast<uint8_t*>(cil_alloc(size ? size : 1, 1));
  return cil_addConstant(c);
}

// ---- release ---------------------------------------------------------------

void cil_releaseTables() {
  CilUnit* u = cil_unit;
  if (!u) return;
  for (CilSymbol* s = u->all_symbols; s;) {
    CilSymbol* n = s->all_next;
    cil_free(s->ptr_dims);
    cil_free(s->ptr_elsizes);
    cil_free(s);
    s = n;
  }
  for (FunctionEntry* e = u->all_entries; e;) {
    FunctionEntry* n = e->all_next;
    cil_free(e->param_nos);
    cil_free(e->label_nos);
    cil_free(e);
    e = n;
  }
  for (uint32_t i = 0; i < u->nslots; ++i) {
    CilSlot& sl = u->slots[i];
    // Blocks have no list of their own, so the slot owns them. Symbols were freed above through
    // all_next and must not be freed again from their slots.
    if (sl.kind == SLOT_BLOCK && sl.ptr) {
      auto* b = static_cast<BlockEntry*>(sl.ptr);
      cil_free(b->inner);
      cil_free(b->objects);
      cil_free(b->object_flags);
      cil_free(b);
    }
  }
  cil_free(u->slots);
  // The keys view the texts freed next, so the index has to be emptied first.
  g_did_index.clear();
  for (DidEntry*& head : u->did_hash)
    for (DidEntry* d = head; d;) {
      DidEntry* n = d->hash_next;
      cil_free(d->text);
      cil_free(d);
      d = n;
    }
  for (ShapeRecord* s = u->shapes_first; s;) {
    ShapeRecord* n = s->next;
    cil_free(s->dims);
    cil_free(s);
    s = n;
  }
  for (CilConst* c = u->consts_first; c;) {
    CilConst* n = c->all_next;
    cil_free(c->bytes);
    cil_free(c);
    c = n;
  }
  cil_free(u);
  // Makes a repeated release do nothing and lets cil_openTables start afresh.
  cil_unit = nullptr;
}
