// The CIL symbol table built from the symbol file: one CIL symbol, block or
// function entry per record, the name table, the global data lists, the
// parameter and local chains.  The symbol file is read from its start with
// the fail-stop reads; a short file ends the run with 4111.
#include <cstring>

#include "cmn/bytes.h"
#include "frt/cil_io.h"
#include "frt/cil_symfile.h"
#include "frt/cil_tab.h"
#include "frt/cil_types.h"
#include "frt/frt.h"
#include "frt/pragma.h"

namespace {

uint32_t rd32(FILE* fp) {
  uint8_t b[4];
  cil_readExact(b, 4, fp);
  return Bytes_Get32(b);
}
uint16_t rd16(FILE* fp) {
  uint8_t b[2];
  cil_readExact(b, 2, fp);
  return Bytes_Get16(b);
}
uint8_t rd8(FILE* fp) {
  uint8_t b;
  cil_readExact(&b, 1, fp);
  return b;
}

bool is_aggregate(uint16_t t) { return (t & 0xF0) == 0x90; }
bool is_array(uint16_t t) { return (t & 0xF0) == 0xA0; }
bool is_function(uint16_t t) { return (t & 0xFE) == 0x82; }
bool is_pointer(uint16_t t) { return (t & 0xFE) == 0x80; }
bool is_void(uint16_t t) { return (t & 0xFE) == 0x84; }

// Records larger than the file cannot be real; the symbol file is read back
// in the same run, so this only guards against a damaged file.
constexpr uint32_t kMaxList = 1u << 24;

uint32_t rd_count(FILE* fp) {
  uint32_t n = rd32(fp);
  if (n > kMaxList) cil_stop(4111);
  return n;
}

void append(CilSymbol*& first, CilSymbol*& last, CilSymbol* s) {
  if (last)
    last->next = s;
  else
    first = s;
  last = s;
}

}  // namespace

void cil_readSymbolRecord(FILE* fp, SymRecord& r) {
  r = SymRecord{};
  r.number = rd32(fp);
  r.mode = rd8(fp);
  if (r.mode == 3 || r.mode == 4 || r.mode == 9 || r.mode == 11) r.internal = rd32(fp);
  uint32_t n = rd32(fp);
  if (n > kMaxList) cil_stop(4111);
  r.name.resize(n);
  if (n) cil_readExact(r.name.data(), n, fp);
  r.type = rd16(fp);
  if (is_aggregate(r.type) || is_array(r.type)) r.size = rd32(fp);
  r.flag0 = rd8(fp);
  r.fnflags = rd8(fp);
  r.storage = rd8(fp);
  r.regflags = rd8(fp);
  r.access = rd8(fp);
  r.pragma = rd32(fp);
  r.section = rd32(fp);
  r.greg = rd8(fp);
  r.defno = rd32(fp);
}

void cil_readBlockPart(FILE* fp, BlockEntry* b) {
  b->ninner = rd_count(fp);
  b->inner = static_cast<uint32_t*>(cil_alloc(b->ninner ? b->ninner : 1, 4));
  for (uint32_t i = 0; i < b->ninner; ++i) b->inner[i] = rd32(fp);
  b->nobjects = rd_count(fp);
  b->objects = static_cast<uint32_t*>(cil_alloc(b->nobjects ? b->nobjects : 1, 4));
  b->object_flags = static_cast<uint8_t*>(cil_alloc(b->nobjects ? b->nobjects : 1, 1));
  for (uint32_t i = 0; i < b->nobjects; ++i) {
    b->objects[i] = rd32(fp);
    b->object_flags[i] = rd8(fp);
  }
}

void cil_readFunctionPart(FILE* fp, const SymRecord& r, FunctionEntry* e, uint16_t* ret_type, uint32_t* ret_size) {
  *ret_type = rd16(fp);
  *ret_size = (is_aggregate(*ret_type) || is_array(*ret_type)) ? rd32(fp) : 0;
  const uint32_t pargno = rd32(fp);
  const uint32_t argno = rd_count(fp);
  (void)pargno;
  e->nparams = argno;
  e->param_nos = static_cast<uint32_t*>(cil_alloc(argno ? argno : 1, 4));
  for (uint32_t i = 0; i < argno; ++i) {
    e->param_nos[i] = rd32(fp);
    (void)rd8(fp);
  }
  e->nlabels = rd_count(fp);
  e->label_nos = static_cast<uint32_t*>(cil_alloc(e->nlabels ? e->nlabels : 1, 4));
  for (uint32_t i = 0; i < e->nlabels; ++i) e->label_nos[i] = rd32(fp);
  e->label_count = (int32_t)e->nlabels;
  if (r.fnflags & 0x10) {
    const uint32_t f = rd32(fp);
    e->intr_flags = (uint16_t)f;
    if (f & 2) e->intr_vals[0] = rd32(fp);
    if (f & 1) e->intr_vals[2] = rd32(fp);
    if (f & 0x10) e->intr_vals[1] = rd32(fp);
  }
}

void cil_setAttributes(CilSymbol* s, uint16_t t, uint32_t asize, uint32_t size, bool qualifiers) {
  const uint16_t low = t & 0xFF;
  s->align = (uint8_t)ty_align(low);
  s->size = size;
  if (is_void(low)) {
  } else if (is_aggregate(low)) {
    // an aggregate's attribute word is its byte size, which the back end reads
    // as the size of every node that names the object
    s->flags |= CSF_KIND_AGGR;
    s->attr = asize;
  } else if ((low & 0xF0) == 0x20) {
    s->flags |= CSF_KIND_FLOAT;
    s->attr = (s->attr & ~7u) | (low == 0x22 ? 0u : 1u);
  } else if (is_pointer(low)) {
    s->flags |= CSF_KIND_INT | CSF_POINTER;
    s->attr = (s->attr & ~(0xFFu << 20)) | ((asize & 0xFF) << 20);
  } else if (is_array(low)) {
    s->flags |= CSF_ARRAY;
  } else {
    const uint32_t cls = low & 0xF0;
    s->flags |= cls == 0x30 ? CSF_KIND_FIXED : cls == 0x40 ? CSF_KIND_ACCUM : CSF_KIND_INT;
    s->attr = (s->attr & ~(0xFFu << 20)) | ((asize & 0xFF) << 20);
    if (!(low & 1)) s->attr |= 2;
  }
  if (qualifiers) {
    if (t & 0x4000) s->flags |= CSF_QUAL_A;
    if (t & 0x2000) s->flags |= CSF_QUAL_B;
    if (t & 0x400) s->flags2 |= 0x100;
    if (t & 0x800) s->flags2 |= 0x200;
    if (t & 0x200) s->flags2 |= 0x400;
    if (t & 0x100) s->flags2 |= 0x800;
  }
}

namespace {

void set_slot(int64_t n, uint8_t kind, void* p) {
  CilSlot* sl = cil_slot(n);
  if (!sl) cil_stop(4108);  // a number outside the unit's numbering
  sl->kind = kind;
  sl->ptr = p;
}

void link_name(CilSymbol* s, const SymRecord& r) {
  if (!r.name.empty()) s->name = cil_listName(r.name.data(), (int32_t)r.name.size());
}

void make_block(FILE* fp, const SymRecord& r) {
  auto* b = cil_make<BlockEntry>();
  b->number = r.number;
  b->mode = r.mode;
  cil_readBlockPart(fp, b);
  set_slot(r.number, SLOT_BLOCK, b);
}

void make_data_symbol(FILE* fp, const SymRecord& r) {
  CilUnit* u = cil_unit;
  uint32_t address = 0;
  if (r.pragma & 1) address = rd32(fp);
  if (r.mode == 9) {
    (void)rd32(fp);  // initial size; the value comes with the initializers
    CilConst* c = cil_stringConstant(nullptr, r.size, r.type);
    c->section = r.section;
    c->owner_no = (int32_t)r.number;
    set_slot(r.number, SLOT_STRING, c);
    return;
  }
  CilSymbol* s = cil_newSymbol();
  link_name(s, r);
  s->symno = (int32_t)r.number;
  s->type = r.type;
  s->sizeword = r.size;
  const bool named = !r.name.empty();
  if ((r.mode == 1 || r.mode == 3 || r.mode == 4) && named) {
    if (r.flag0)
      append(u->data2_first, u->data2_last, s);
    else
      append(u->data1_first, u->data1_last, s);
  }
  uint8_t slot_kind = SLOT_SYMBOL;
  if (r.mode == 4 && !named) {
    CilConst* c = cil_blockConstant(r.size, r.type, false);
    c->section = r.section;
    c->owner_no = (int32_t)r.number;
    c->owner = s;
    s->constant = c;
    slot_kind = SLOT_STORAGE;
  } else if (r.mode != 2) {
    cil_appendOutput(s);
  }
  if (r.mode == 11) {
    s->label = -1;
    append(u->labels_first, u->labels_last, s);
  } else {
    const uint16_t t = r.type;
    uint32_t size = 0, asize = 0;
    if (is_aggregate(t)) {
      size = asize = r.size;
    } else if (is_array(t)) {
      size = r.size;
    } else if (is_void(t)) {
    } else if (is_pointer(t)) {
      size = asize = 4;
    } else {
      size = asize = (uint32_t)ty_basic_size(t & 0xFF);
    }
    cil_setAttributes(s, t, asize, size, true);
  }
  switch (r.mode) {
    case 1: s->flags |= CSF_OBJECT | (r.flag0 ? 0u : (uint32_t)CSF_GLOBAL_DEF); break;
    case 2: s->flags |= CSF_EXTERN | CSF_OBJECT; break;
    case 3: s->flags |= CSF_STATIC | CSF_OBJECT; break;
    case 4:
      s->flags |= CSF_STATIC | CSF_OBJECT;
      s->block_static = 0x40;
      break;
    case 6: s->flags |= CSF_REGISTER | CSF_OBJECT; break;
    case 7:
    case 8: s->flags |= CSF_AUTO | CSF_PARAM; break;
    case 11: s->flags |= CSF_LABEL | CSF_KIND_INT; break;
    default: s->flags |= CSF_AUTO | CSF_OBJECT; break;
  }
  if (r.flag0) s->flags |= CSF_STRLIT;
  if (r.storage & 0x01) s->flags2 |= 0x02;
  if (r.storage & 0x02) s->flags2 |= 0x04;
  if (r.storage & 0x40) {
    s->flags2 |= 0x08;
    s->align = 8;
  }
  if (r.regflags & 0x04) {
    s->flags2 |= 0x10;
    s->align = 32;
  }
  if (r.regflags & 0x40) s->flags2 |= 0x20;
  if (r.access & 0x02) s->flags2 |= 0x40;
  if (r.access & 0x04) s->flags2 |= 0x80;
  if (r.access & 0x08) s->flags2 |= 0x01;
  if (r.access & 0x10) s->flags2 |= 0x1000;
  if (r.access & 0x20) s->flags2 |= 0x2000;
  if (r.access & 0x40) s->flags2 |= 0x4000;
  if (r.pragma & 1) {
    s->flags2 |= 0x10000;
    s->pragma_addr = address;
  }
  s->section = r.section;
  if (r.greg != 0xFF && r.greg > 0) s->greg = r.greg;
  s->decl2 = r.defno;
  set_slot(r.number, slot_kind, s);
}

CilSymbol* make_result(const SymRecord& r, uint16_t ret_type, uint32_t ret_size) {
  CilSymbol* s = cil_newSymbol();
  s->flags = CSF_COMPILER | CSF_RESULT;
  uint32_t size = is_void(ret_type)                                  ? 0
                  : (is_aggregate(ret_type) || is_array(ret_type))   ? ret_size
                  : is_pointer(ret_type)                             ? 4
                                                                     : (uint32_t)ty_basic_size(ret_type & 0xFF);
  cil_setAttributes(s, ret_type, size, size, true);
  s->type = ret_type;
  if (r.mode != 2) cil_appendOutput(s);
  return s;
}

void make_function(FILE* fp, const SymRecord& r) {
  CilUnit* u = cil_unit;
  uint32_t address = 0;
  if (r.pragma & 1) address = rd32(fp);
  (void)address;
  uint16_t tbr_kind = 0;
  uint32_t tbr_value = 0;
  if (r.access & 0x80) {
    tbr_kind = rd16(fp);
    tbr_value = tbr_kind == 2 ? rd16(fp) : rd32(fp);
  }
  FunctionEntry* e = cil_newFunctionEntry();
  uint16_t ret_type = 0x84;
  uint32_t ret_size = 0;
  if (r.mode == 1 || r.mode == 3) cil_readFunctionPart(fp, r, e, &ret_type, &ret_size);

  CilSymbol* s = cil_newSymbol();
  s->symno = (int32_t)r.number;
  s->type = r.type;
  s->flags = CSF_KIND_INT | (r.mode == 2 ? (uint32_t)CSF_EXTERN : 0u) | ((r.mode == 3 || r.mode == 4) ? (uint32_t)CSF_STATIC : 0u);
  s->attr = 4u << 20;
  s->size = 4;
  s->sizeword = 4;
  s->align = 4;
  s->label = -1;
  link_name(s, r);
  if (r.access & 0x08) s->flags2 |= 0x01;
  if (r.access & 0x10) s->flags2 |= 0x1000;
  if (r.access & 0x20) s->flags2 |= 0x2000;
  if (r.access & 0x40) s->flags2 |= 0x4000;
  if (r.access & 0x80) {
    s->flags2 |= 0x8000;
    s->addr_width = tbr_kind == 2 ? 2 : 4;
    s->address = tbr_value;
  }
  s->section = r.section;

  // the function entry
  uint32_t f = CFE_ALWAYS;
  if (r.name == "main") f |= CFE_MAIN;
  if (r.mode == 2) f |= CFE_DECLARED;
  if (r.fnflags & 0x02) f |= CFE_VARIADIC;
  if (r.fnflags & 0x10) f |= CFE_INTERRUPT;
  if (r.fnflags & 0x80) f |= 0x2000000;
  if (r.fnflags & 0x40) f |= CFE_ASM_BODY;
  if (r.storage & 0x04) f |= 0x4000000;
  if (r.storage & 0x08) f |= 0x8000000;
  if (r.storage & 0x10) f |= 0x10000000;
  if (r.regflags & 0x20) f |= 0x200000;
  if (r.regflags & 0x80) f |= 0x100000;
  if (r.access & 0x01) f |= CFE_IFUNC;
  if (!r.name.empty() && is_builtin(r.name.data(), (long)r.name.size())) f |= CFE_BUILTIN;
  e->flags = f;
  if (r.pragma & 0x02) e->align4 = 1;
  if (r.pragma & 0x04) e->align4 = 2;
  if (r.pragma & 0x08) e->align4 = 3;
  e->result = make_result(r, ret_type, ret_size);
  if (r.mode != 2) {
    e->index = u->fn_counter++;
    ++u->fn_count;
    e->result->fnindex = e->index;
    if (u->defined_last) {
      u->defined_last->next = e;
      u->defined_last->src_next = e;
    } else {
      u->defined_first = e;
    }
    u->defined_last = e;
    if (!u->first_defined) u->first_defined = e;
    if (u->fn_out_last)
      u->fn_out_last->out_next = e;
    else
      u->fn_out_first = e;
    u->fn_out_last = e;
    cil_appendOutput(s);
  }
  e->sym = s;
  s->func = e;
  set_slot(r.number, SLOT_SYMBOL, s);
}

}  // namespace

void cil_readSymbolFile(FILE* fp, uint32_t record_count) {
  for (uint32_t i = 0; i < record_count; ++i) {
    SymRecord r;
    cil_readSymbolRecord(fp, r);
    if (r.mode == 10)
      make_block(fp, r);
    else if (is_function(r.type))
      make_function(fp, r);
    else
      make_data_symbol(fp, r);
  }
}

CilSymbol* cil_copyParameter(CilSymbol* p) {
  CilSymbol* c = cil_newSymbol();
  CilSymbol* keep = c->all_next;
  *c = *p;
  c->all_next = keep;
  c->next = nullptr;
  c->out_next = nullptr;
  c->outno = -1;
  c->flags = (c->flags & ~0x7E0u) | CSF_PARAM_COPY;
  c->related = p;
  cil_appendOutput(c);
  p->copy = c;
  p->attr = (p->attr & ~(0xFFu << 20)) | (4u << 20) | 2u;
  p->align = 4;
  p->size = 4;
  return c;
}

void cil_chainParameters(FunctionEntry* e) {
  CilSymbol *first = nullptr, *last = nullptr, *cfirst = nullptr, *clast = nullptr;
  for (uint32_t i = 0; i < e->nparams; ++i) {
    CilSymbol* p = cil_symbolOf(e->param_nos[i]);
    if (!p) cil_stop(4108);
    p->next = nullptr;
    append(first, last, p);
  }
  for (uint32_t i = 0; i < e->nparams; ++i) {
    CilSymbol* p = cil_symbolOf(e->param_nos[i]);
    if ((p->flags & 0x1F) == CSF_KIND_INT && p->align < 4 && !p->copy) append(cfirst, clast, cil_copyParameter(p));
  }
  if (last && cfirst) last->next = cfirst;
  e->first_param = first;
}

FunctionEntry* cil_rootEntry() {
  CilUnit* u = cil_unit;
  if (u->root) return u->root;
  FunctionEntry* root = cil_newFunctionEntry();
  root->index = 0;
  root->data1 = u->data1_first;
  root->data2 = u->data2_first;
  root->labels = u->labels_first;
  root->next = u->first_defined;
  root->src_next = u->first_defined;
  root->out_next = u->fn_out_first;
  u->fn_out_first = root;
  if (!u->fn_out_last) u->fn_out_last = root;
  u->root = root;
  return root;
}

namespace {
CilSymbol* collect_locals(FunctionEntry* e, uint32_t block_no, uint32_t& serial, uint32_t depth, int nest) {
  CilSlot* sl = cil_slot(block_no);
  if (!sl || sl->kind != SLOT_BLOCK || nest > 4000) cil_stop(4118);
  auto* b = static_cast<BlockEntry*>(sl->ptr);
  cil_unit->local_count += (int32_t)b->nobjects;
  CilSymbol *first = nullptr, *last = nullptr;
  const uint32_t my_serial = serial;
  for (uint32_t i = 0; i < b->nobjects; ++i) {
    CilSymbol* s = cil_symbolOf(b->objects[i]);
    if (!s) continue;
    s->fnindex = e->index;
    s->block_serial = my_serial;
    s->block_depth = depth;
    if (s->flags & CSF_STATIC) continue;
    s->next = nullptr;
    append(first, last, s);
  }
  for (uint32_t i = 0; i < b->ninner; ++i) {
    ++serial;
    CilSymbol* inner = collect_locals(e, b->inner[i], serial, depth + 1, nest + 1);
    if (!inner) continue;
    if (last)
      last->next = inner;
    else
      first = inner;
    last = inner;
    while (last->next) last = last->next;
  }
  return first;
}
}  // namespace

void cil_beginFunction(FunctionEntry* e, uint32_t outer_block) {
  cil_unit->local_count = 0;
  cil_unit->current = e;
  e->outer_block = (int32_t)outer_block;
  uint32_t serial = 1;
  e->first_local = outer_block ? collect_locals(e, outer_block, serial, 1, 0) : nullptr;
  uint32_t sum = 0;
  for (CilSymbol* s = e->first_local; s; s = s->next) sum += s->size;
  e->local_size = sum;
}

void cil_buildTables(FILE* sym_fp, uint32_t record_count, int32_t nglobal, int32_t lowest_internal) {
  cil_openTables(nglobal, lowest_internal);
  if (fe_cominf) {
    cil_unit->fpu = (uint8_t)fe_cominf->fpu;
    cil_unit->double_float = fe_cominf->double_float;
  }
  if (sym_fp) {
    cil_seek(sym_fp, 0, SEEK_SET);
    cil_readSymbolFile(sym_fp, record_count);
  }
  cil_applyTypeRecords();
  cil_rootEntry();
  for (FunctionEntry* e = cil_unit->defined_first; e; e = e->next)
    if (e->nparams) cil_chainParameters(e);
  // the functions `#pragma inline` names reach the back end as such: its
  // inliner takes them whatever the inlining options
  const std::vector<uint32_t> listed = fe_pragma_inline_symbols();
  cil_markInlineFunctions(listed.data(), static_cast<uint32_t>(listed.size()));
}

void cil_markInlineFunctions(const uint32_t* numbers, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (CilSymbol* s = cil_symbolOf(numbers[i]))
      if (s->func) s->func->flags |= CFE_INLINE;
}

FunctionEntry* cil_addAsmEntry(int32_t fn, uint32_t asm_no, uint32_t asm_size) {
  CilUnit* u = cil_unit;
  FunctionEntry* e = cil_newFunctionEntry();
  e->flags = CFE_ASM_ENTRY;
  e->asm_no = asm_no;
  e->asm_size = asm_size;
  FunctionEntry* pred;
  if (fn >= 1)
    pred = u->current ? u->current : u->root;
  else
    pred = (u->root->asm_next || !u->first_defined) ? u->root : u->first_defined;
  // behind the inline-assembly entries that already follow the predecessor
  FunctionEntry* after = pred;
  while (after->asm_next) after = after->asm_next;
  after->asm_next = e;
  e->index = after->index + 1;
  // every entry behind it in function order moves up by one
  for (FunctionEntry* f = after->out_next; f; f = f->out_next) ++f->index;
  e->out_next = after->out_next;
  after->out_next = e;
  if (u->fn_out_last == after) u->fn_out_last = e;
  e->src_next = after->src_next;
  after->src_next = e;
  ++u->fn_count;
  ++u->fn_counter;
  return e;
}
