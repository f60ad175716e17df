// The unit tables: functions (kind 2), symbols (kind 4), names (kind 5) and
// array shapes (kind 8), each one chunk whose record is rewritten with its
// data size at the end.  Items are numbered from 0 in the order written; those
// numbers are what the references of the other records carry.
#include <cstring>

#include "cmn/bytes.h"
#include "cmn/cif_format.h"
#include "frt/cil_io.h"
#include "frt/cil_tab.h"
#include "frt/cil_types.h"
#include "frt/unit_write.h"

namespace {

// Record writes of the tables report 4117.
constexpr int kTableWriteMsg = 4117;

uint32_t sref(const CilSymbol* s) { return s && s->outno >= 0 ? Cif_Ref(CIFK_SYMBOL, (uint32_t)s->outno) : 0; }
uint32_t fref(const FunctionEntry* e) { return e ? Cif_Ref(CIFK_FUNCTION, (uint32_t)e->index) : 0; }

uint32_t bit(uint32_t word, int from, int to) { return ((word >> from) & 1u) << to; }

uint32_t round_up(uint32_t v, uint32_t m) { return (v + m - 1) / m * m; }

struct Table {
  int kind;
  long start = 0;
  long data_start = 0;
  uint32_t items = 0;
  int32_t item_size = CIF_ITEMSIZE_VARYING;
};

void table_begin(Table& t) {
  t.start = cil_tell(cil_out.fp);
  cil_out.sec_offset[t.kind] = (uint32_t)t.start;
  cil_writeChunk(t.kind, 0, t.items, t.item_size);
  t.data_start = cil_tell(cil_out.fp);
}

void table_end(Table& t) {
  const long end = cil_tell(cil_out.fp);
  cil_seek(cil_out.fp, t.start, SEEK_SET);
  cil_writeChunk(t.kind, (uint32_t)(end - t.data_start), t.items, t.item_size);
  cil_seek(cil_out.fp, end, SEEK_SET);
  cil_out.sec_count[t.kind] = t.items;
  cil_out.tables_end = end;
}

void put_record(const void* bytes, size_t n) { cil_writeAs(bytes, n, cil_out.fp, kTableWriteMsg); }

// ---- functions ---------------------------------------------------------------

uint32_t list_size(const CilSymbol* s, uint32_t need_flags) {
  uint32_t sum = 0;
  for (int guard = 0; s && guard < 1 << 24; s = s->next, ++guard)
    if (!need_flags || (s->flags & need_flags)) sum += s->size;
  return sum;
}

void put_function(FunctionEntry* e) {
  const bool root = e == cil_unit->root;
  const uint32_t f = e->flags;
  e->static_size = round_up(list_size(e->data1, CSF_STATIC), 4);
  // The other two sizes are rounded up, never below their sums.
  e->data2_size = round_up(list_size(e->data2, 0), 8);
  uint32_t frame = e->local_size;
  for (CilSymbol* p = e->first_param; p; p = p->next)
    if ((p->flags & 0x1F) == CSF_KIND_AGGR && (p->flags & CSF_PARAM)) frame += p->size;
  e->frame_size = round_up(frame, 4);

  uint8_t r[CIFB_FUNCTION_ITEM] = {};
  Bytes_Put32(r + 0, (uint32_t)e->index);
  uint32_t w1 = ((f & 0x1F) << 16) | bit(f, 8, 24) | bit(f, 11, 27);
  if (e->index > 0 && !(f & CFE_ASM_ENTRY)) w1 |= 1u << 25;
  Bytes_Put32(r + 4, w1);
  uint32_t w2 = bit(f, 20, 16) | bit(f, 21, 24) | bit(f, 19, 17) | bit(f, 26, 20) | bit(f, 27, 21) | bit(f, 28, 22) |
                bit(f, 29, 23) | bit(f, 24, 18) | bit(f, 25, 19) | bit(f, 31, 5) | ((uint32_t)(e->align4 & 7) << 26);
  const uint32_t ia = e->intr_flags;
  w2 |= bit(ia, 0, 6);
  if ((ia & 2) && !(ia & 4)) w2 |= (1u << 7) | (1u << 9);
  if ((ia & 2) && (ia & 4)) w2 |= (1u << 7) | (1u << 8);
  w2 |= bit(ia, 3, 11) | bit(ia, 5, 12) | bit(ia, 6, 14) | bit(ia, 7, 13) | bit(ia, 8, 15);
  Bytes_Put32(r + 8, w2);
  Bytes_Put32(r + 12, fref(root ? cil_unit->first_defined : e->next));
  Bytes_Put32(r + 24, sref(e->sym));
  Bytes_Put32(r + 28, sref(e->result));
  Bytes_Put32(r + 32, sref(e->first_param));
  Bytes_Put32(r + 36, sref(e->data1));
  Bytes_Put32(r + 40, sref(e->data2));
  Bytes_Put32(r + 44, sref(e->ext_visible));
  Bytes_Put32(r + 48, sref(e->first_local));
  Bytes_Put32(r + 52, sref(e->aggregates));
  Bytes_Put32(r + 56, sref(e->labels));
  Bytes_Put32(r + 64, fref(e->first_refonly));
  Bytes_Put32(r + 68, e->static_size);
  Bytes_Put32(r + 72, e->data2_size);
  Bytes_Put32(r + 76, e->frame_size);
  if (e->label_count > 1) Bytes_Put32(r + 80, (uint32_t)e->label_count);
  if (e->nparams > 0) {
    Bytes_Put32(r + 88, e->nparams);
    Bytes_Put32(r + 92, sref(e->first_param));
  }
  if (ia & 2) {
    if (ia & 4)
      Bytes_Put32(r + 120, sref(cil_symbolOf(e->intr_vals[0])));
    else
      Bytes_Put32(r + 120, e->intr_vals[0]);
  }
  if ((ia & 0x16) == 0x16) Bytes_Put32(r + 124, e->intr_vals[1]);
  if (ia & 1) Bytes_Put32(r + 128, e->intr_vals[2]);
  if (f & (CFE_ASM_BODY | CFE_ASM_ENTRY)) {
    Bytes_Put32(r + 132, e->asm_no);
    Bytes_Put32(r + 136, e->asm_size);
  }
  Bytes_Put32(r + 144, fref(e->src_next));
  Bytes_Put16(r + 148, e->start_file);
  Bytes_Put32(r + 152, e->start_line);
  Bytes_Put32(r + 156, e->first_stmt);
  Bytes_Put16(r + 160, e->end_file);
  Bytes_Put32(r + 164, e->end_line);
  Bytes_Put32(r + 168, e->last_stmt);
  Bytes_Put32(r + 172, e->nparams);
  put_record(r, sizeof r);
  for (uint32_t i = 0; i < e->nparams; ++i) {
    uint8_t w[4] = {};
    Bytes_Put32(w, sref(cil_symbolOf(e->param_nos ? e->param_nos[i] : 0)));
    put_record(w, 4);
  }
}

// ---- symbols -----------------------------------------------------------------

const CilSymbol* outermost(const CilSymbol* s) {
  for (int guard = 0; s->owner && guard < 1 << 20; ++guard) s = s->owner;
  return s;
}

uint32_t value_class_of(uint32_t flags) {
  uint32_t v = 0;
  if (flags & CSF_KIND_INT) v = 1;
  if (flags & CSF_KIND_FLOAT) v = 5;
  if (flags & CSF_KIND_AGGR) v = 6;
  if (flags & CSF_KIND_FIXED) v = 8;
  if (flags & CSF_KIND_ACCUM) v = 9;
  return v;
}

uint32_t symbol_kind_of(const CilSymbol* s) {
  const uint32_t f = s->flags;
  if (f & CSF_OBJECT) return (outermost(s)->flags & CSF_PARAM) ? 3 : 2;
  if (f & CSF_PARAM) return 3;
  if (f & CSF_RESULT) return 4;
  if (f & CSF_LABEL) return 5;
  if (f & CSF_VIEW) return 6;
  if (f & CSF_PARAM_COPY) return 7;
  return 0;
}

uint32_t storage_class_of(uint32_t f) {
  if (f & CSF_EXTERN) return 1;
  if (f & CSF_GLOBAL_DEF) return 2;
  if (f & CSF_STATIC) return 3;
  if (f & CSF_AUTO) return 4;
  if (f & CSF_REGISTER) return 5;
  return 0;
}

void put_symbol(CilSymbol* s) {
  uint8_t r[CIFB_SYMBOL] = {};
  const uint32_t f = s->flags;
  const bool numbers = (f & CSF_ARRAY) && s->elem_kind && !(f & 0x1F);
  const uint32_t vc = value_class_of(numbers ? s->elem_kind : f);
  const uint32_t attr = numbers ? s->elem_attr : s->attr;
  uint32_t w0 = 0;
  if (vc == 1 || vc == 8 || vc == 9) w0 = attr & (2u | (0xFFu << 20));
  if (vc == 5) w0 = attr & 7;
  if (vc == 6) w0 = s->attr;
  Bytes_Put32(r + 0, w0);
  const uint32_t kind = symbol_kind_of(s);
  uint32_t w1 = vc | (kind << 5) | ((f & CSF_POINTER) ? 5u << 10 : 0) | (storage_class_of(f) << 15) | bit(f, 18, 19) |
                bit(f, 19, 20) | (((f >> 21) & 0xFF) << 22) | bit(f, 30, 31);
  Bytes_Put32(r + 4, w1);
  if (kind == 3 || kind == 7) Bytes_Put32(r + 8, 6);
  r[12] = s->align;
  r[13] = s->bitpos;
  const CilSymbol* top = outermost(s);
  const bool member = s->owner != nullptr;
  Bytes_Put32(r + 16, s->depth);
  int32_t fn = 0;
  if (member && top->fnindex != 0 && top->fnindex != -1)
    fn = top->fnindex;
  else if (!member && s->func && !(s->func->flags & CFE_DECLARED))
    fn = s->func->index - 1;
  else if (s->fnindex != 0 && s->fnindex != -1)
    fn = s->fnindex;
  Bytes_Put32(r + 20, (uint32_t)fn);
  Bytes_Put32(r + 24, top->block_serial);
  Bytes_Put32(r + 28, top->block_depth);
  if (s->shape) Bytes_Put32(r + 32, Cif_Ref(CIFK_SHAPE, (uint32_t)cil_numberShape(s->shape)));
  Bytes_Put32(r + 40, s->offset);
  Bytes_Put32(r + 44, (f & CSF_BITFIELD) ? s->bitwidth : s->size);
  if (s->label >= 0) Bytes_Put32(r + 48, (uint32_t)s->label);
  Bytes_Put32(r + 52, sref(s->next));
  Bytes_Put32(r + 56, sref(s->owner));
  if (s->name) Bytes_Put32(r + 60, Cif_Ref(CIFK_NAME, (uint32_t)cil_numberName(s->name)));
  if (kind == 0 && s->func) Bytes_Put32(r + 64, fref(s->func));
  Bytes_Put32(r + 68, sref(s->first_member));
  const uint32_t g = s->flags2;
  uint32_t x = bit(g, 0, 6) | bit(g, 12, 7) | bit(g, 13, 8) | bit(g, 14, 9) | bit(g, 1, 10) | bit(g, 2, 11) |
               bit(g, 3, 12) | bit(g, 4, 13) | bit(g, 5, 14) | bit(g, 6, 16) | bit(g, 7, 19) | (((g >> 8) & 0xF) << 20);
  if (s->flagbyte3 & 0x40) x |= 1u << 15;
  if (g & (1u << 15)) {
    if (s->addr_width == 2) {
      x |= 3u << 24;
      Bytes_Put16(r + 116, s->address);
    } else {
      x |= 1u << 24;
      Bytes_Put32(r + 112, s->address);
    }
  }
  if (g & (1u << 16)) {
    x |= 1u << 26;
    Bytes_Put32(r + 120, s->pragma_addr);
  }
  Bytes_Put32(r + 84, x);
  Bytes_Put32(r + 88, s->offset2);
  r[92] = s->rawbitpos;
  Bytes_Put32(r + 96, s->decl2);
  if (s->symno >= 1 && s->symno <= cil_unit->nglobal) Bytes_Put32(r + 100, (uint32_t)s->symno);
  if ((g & 6) || s->section) Bytes_Put32(r + 104, s->section);
  if (s->greg != -1) Bytes_Put32(r + 108, (uint32_t)s->greg);
  put_record(r, sizeof r);
}

}  // namespace

void cil_putTables() {
  CilUnit* u = cil_unit;
  if (!u || !u->root) cil_stop(4108);
  FunctionEntry* root = u->root;
  if (!root->ext_visible) root->ext_visible = u->ext_first;
  if (!root->aggregates) root->aggregates = u->aggr_first;
  if (!root->first_refonly) root->first_refonly = u->refonly_first;
  if (!root->labels) root->labels = u->labels_first;

  Table fn{CIFK_FUNCTION};
  fn.items = (uint32_t)u->fn_count;
  table_begin(fn);
  uint32_t written = 0;
  for (FunctionEntry* e = u->fn_out_first; e; e = e->out_next) {
    if (e->index != (int32_t)written) cil_stop(4108);  // ordinals and function indices must agree
    put_function(e);
    ++written;
  }
  if (written != fn.items) cil_stop(4108);
  table_end(fn);

  // Symbols number their shapes and names as they are written.
  Table sy{CIFK_SYMBOL};
  sy.items = (uint32_t)u->sym_counter;
  sy.item_size = CIF_ITEMSIZE_SYMBOL;
  table_begin(sy);
  written = 0;
  for (CilSymbol* s = u->out_first; s; s = s->out_next) {
    put_symbol(s);
    ++written;
  }
  if (written != sy.items) cil_stop(4108);
  table_end(sy);

  Table nm{CIFK_NAME};
  nm.items = (uint32_t)u->name_counter;
  table_begin(nm);
  for (DidEntry* d = u->numbered_first; d; d = d->out_next) {
    uint8_t r[CIFB_NAME] = {};
    Bytes_Put32(r + 4, (uint32_t)d->length);
    put_record(r, sizeof r);
    put_record(d->text, (size_t)d->length);
  }
  table_end(nm);

  // Shapes in the order of their numbers, so that every reference finds its
  // descriptor at its ordinal.
  Table sh{CIFK_SHAPE};
  sh.items = (uint32_t)u->shape_counter;
  table_begin(sh);
  for (ShapeRecord* s = u->shape_out_first; s; s = s->out_next) {
    uint8_t r[CIFB_SHAPE] = {};
    Bytes_Put32(r + 4, s->flags & 2);
    Bytes_Put32(r + 12, s->total);
    Bytes_Put32(r + 16, s->ndims);
    put_record(r, sizeof r);
    for (uint32_t i = 0; i < s->ndims; ++i) {
      const ShapeDim& d = s->dims[i];
      uint8_t w[CIFB_SHAPE_DIM] = {};
      Bytes_Put32(w + 0, (d.count == 0 && (s->flags & 2)) ? 2u : 0u);
      Bytes_Put32(w + 4, d.elem_size);
      Bytes_Put32(w + 8, d.upper);
      Bytes_Put32(w + 16, d.count);
      put_record(w, sizeof w);
    }
  }
  table_end(sh);

  for (int k : {CIFK_FUNCTION, CIFK_SYMBOL, CIFK_NAME, CIFK_SHAPE}) {
    cil_seek(cil_out.fp, cil_out.table_pos + (long)CIFB_ENTRY * (k - 1), SEEK_SET);
    cil_putSection(1, k);
  }
  cil_seek(cil_out.fp, cil_out.tables_end, SEEK_SET);
  cil_releaseAllTypeRecords();
}
