// CIL generation of static initial values: the initial-value file read from
// its start, each initialized variable written as one initializer tree of
// INITL lists and INIT/AINIT items with their constants or addresses.
#include <cstring>
#include <vector>

#include "cmn/bytes.h"
#include "cmn/cif_format.h"
#include "frt/cil_gen.h"
#include "frt/cil_io.h"
#include "frt/cil_msg.h"
#include "frt/cil_tab.h"
#include "frt/frt.h"
#include "frt/unit_write.h"

namespace {

enum : uint16_t { I_OPEN = 0xF4, I_CLOSE = 0xF6, I_GAP = 0xF2, I_STRING = 0xF0, I_ADDRESS = 0x80 };

struct Item {
  uint16_t code = 0;
  uint32_t size = 0;
  uint32_t value[2] = {0, 0};
  std::vector<uint8_t> bytes;
  uint8_t aflags = 0;
  uint16_t cast = 0, cast2 = 0;
  uint32_t symbol = 0, offset = 0;
};

struct Reader {
  FILE* fp = nullptr;
  int nesting = 0;
  uint32_t offset = 0;
  Item item;
  int pushed = -1;
  CilConst* string_const = nullptr;
  bool bitmode = false;
  uint32_t bit_pos = 0, bit_width = 0, bit_start = 0, bit_end = 0;
  CilSymbol placeholder;
} R;

std::vector<int32_t> g_address_refs;

uint64_t rd(int width) {
  unsigned char b[8];
  cil_readExact(b, (size_t)width, R.fp);
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}

uint16_t next_code() {
  if (R.pushed >= 0) {
    const uint16_t c = (uint16_t)R.pushed;
    R.pushed = -1;
    return c;
  }
  return (uint16_t)(rd(2) & ~1u);
}

// Consumes gaps and braces up to the next item; 1 when the variable's data ended.
int skip_marks() {
  for (;;) {
    if (R.nesting <= 0) return 1;
    const uint16_t c = next_code();
    if (c == I_GAP) {
      R.offset += (uint32_t)rd(4);
    } else if (c == I_OPEN) {
      ++R.nesting;
    } else if (c == I_CLOSE) {
      if (--R.nesting <= 0) return 1;
    } else {
      R.pushed = c;
      return 0;
    }
  }
}

// The next item into R.item; 1 at the end of the variable's data.
int read_item() {
  if (skip_marks()) return 1;
  Item& it = R.item;
  it = Item{};
  it.code = next_code();
  switch (it.code) {
    case 0x00: case 0x02: case 0x04: case 0x06: case 0x08: case 0x44: {
      const uint64_t v = rd(8);
      it.value[0] = (uint32_t)v;
      it.value[1] = (uint32_t)(v >> 32);
      it.size = it.code == 0x00 ? 1 : it.code == 0x02 ? 2 : it.code == 0x08 ? 8 : 4;
      break;
    }
    case 0x22: it.value[0] = (uint32_t)rd(4); it.size = 4; break;
    case 0x24: {
      const uint64_t v = rd(8);
      it.value[0] = (uint32_t)v;
      it.value[1] = (uint32_t)(v >> 32);
      it.size = 8;
      break;
    }
    case 0x34: it.value[0] = (uint32_t)rd(4); it.size = 2; break;
    case 0x36: it.value[0] = (uint32_t)rd(4); it.size = 4; break;
    case 0x46: {
      const uint64_t v = rd(8);
      it.value[0] = (uint32_t)v;
      it.value[1] = (uint32_t)(v >> 32);
      it.size = 8;
      break;
    }
    case I_STRING: {
      const uint32_t n = (uint32_t)rd(2);
      it.bytes.resize(n);
      if (n) cil_readExact(it.bytes.data(), n, R.fp);
      it.size = n;
      break;
    }
    case I_ADDRESS: {
      it.aflags = (uint8_t)rd(1);
      it.size = 4;
      if (it.aflags & 1) {
        it.cast = (uint16_t)rd(2);
        it.cast2 = (uint16_t)rd(2);
        switch (it.cast & 0xFE) {
          case 0x00: it.size = 1; break;
          case 0x02: it.size = 2; break;
          case 0x04: case 0x06: case 0x80: it.size = 4; break;
          case 0x08: it.size = 8; break;
          default: cil_stop(4217);
        }
      }
      it.symbol = (uint32_t)rd(4);
      it.offset = (uint32_t)rd(4);
      break;
    }
    default: cil_stop(4212);
  }
  return 0;
}

int64_t top_no(const CilSymbol* s, bool nested) { return nested || !s || s->symno <= 0 ? -1 : s->symno; }

void init_constant() {
  const Item& it = R.item;
  int cls;
  uint32_t v[2] = {it.value[0], it.value[1]};
  switch (it.code) {
    case 0x00: {
      const uint64_t x = (uint64_t)(int64_t)(int8_t)(uint8_t)v[0];
      v[0] = (uint32_t)x, v[1] = (uint32_t)(x >> 32);
      cls = CILK_INT;
      break;
    }
    case 0x02: case 0x04: case 0x06: v[1] = 0; cls = CILK_INT; break;
    case 0x08: cls = CILK_INT; break;
    case 0x22: cls = CILK_FLOAT; break;
    case 0x24: cls = CILK_DOUBLE; break;
    case 0x34: case 0x36: cls = CILK_FIXED; break;
    case 0x44: case 0x46: cls = CILK_ACCUM; break;
    default:
      cil_msgNoNode(4099);
      frt_exit(5);
  }
  cil_CNST(cil_makeConstant(cls, it.code, v, it.size));
}

CilHead ptr_head(uint8_t code) {
  CilHead h = cil_head(code, 1, 4u << 20);
  h.w[0] |= 1u << 17;
  return h;
}

void init_value(const CilSymbol* sym, bool nested, const CilSymbol* member) {
  const Item& it = R.item;
  const int64_t no = top_no(sym, nested);
  if (it.code == I_ADDRESS) {
    cil_INIT(CILC_INIT, no, 0, 0, R.offset, 0, it.size, it.aflags);
    if (it.aflags & 1) cil_CONV(it.cast2);
    CilSlot* sl = cil_slot(it.symbol);
    if (!sl || !sl->ptr) cil_stop(4108);
    const uint32_t zero[2] = {it.offset, 0};
    if (sl->kind == SLOT_STRING) {
      if (it.offset) cil_exprNode(cil_head(CILC_ADD, 0, 0));
      cil_exprNode(ptr_head(CILC_AMPER));
      cil_CNST(static_cast<CilConst*>(sl->ptr));
      if (it.offset) cil_CNST(cil_makeConstant(CILK_INT, 0x04, zero, 4));
      return;
    }
    auto* s = static_cast<CilSymbol*>(sl->ptr);
    if (s->func) {
      cil_registerFunction(it.symbol);
      s->flags |= CSF_ADDR_USED;
      cil_ID(s, nullptr, false);
      return;
    }
    cil_registerSymbol(it.symbol);
    CilHead h = ptr_head(CILC_AMPER);
    h.w[0] |= ((s->flags >> 18) & 3u) << 13;
    h.w[0] |= ((s->flags2 >> 8) & 0xFu) << 21;
    if (it.offset) {
      CilHead a = h;
      a.w[0] = (a.w[0] & ~0xFFu) | CILC_ADD;
      cil_exprNode(a);
    }
    cil_exprNode(h);
    s->flags |= CSF_ADDR_USED;
    cil_ID(s, nullptr, false);
    if (it.offset) cil_CNST(cil_makeConstant(CILK_INT, 0x04, zero, 4));
    return;
  }
  if (R.bitmode) {
    cil_INIT(CILC_INIT, no, (uint8_t)R.bit_width, (uint8_t)R.bit_pos, R.bit_end, R.bit_start, 0, 0);
  } else if (member && (member->flags & CSF_BITFIELD)) {
    cil_INIT(CILC_INIT, no, member->bitwidth, member->bitpos, R.offset, R.offset, 0, 0);
  } else {
    cil_INIT(CILC_INIT, no, 0, 0, R.offset, R.offset, it.size, 0);
  }
  init_constant();
}

void init_string(const CilSymbol* sym, bool nested) {
  const Item& it = R.item;
  if (!R.string_const) {
    cil_INIT(CILC_AINIT, top_no(sym, nested), 0, 0, it.size, R.offset, 0, 0);
    cil_CNST(cil_stringConstant(it.bytes.data(), it.size, 0xA0));
    return;
  }
  CilConst* c = R.string_const;
  if (c->size != it.size) cil_stop(4216);
  if (c->bytes) cil_free(c->bytes);
  c->bytes = static_cast<uint8_t*>(cil_alloc(it.size ? it.size : 1, 1));
  if (it.size) std::memcpy(c->bytes, it.bytes.data(), it.size);
  c->kind = CILV_BYTES;
}

void write_item(const CilSymbol* sym, bool nested, const CilSymbol* member) {
  if (R.item.code == I_STRING) init_string(sym, nested);
  else init_value(sym, nested, member);
  R.offset += R.item.size;
}

void init_scalar(const CilSymbol* sym, bool nested, const CilSymbol* member) {
  if (read_item()) return;
  write_item(sym, nested, member);
}

void open_list(const CilSymbol* sym, bool nested) {
  if (!nested && sym && sym->constant) cil_INITLconst(sym->constant);
  else cil_INITL(top_no(sym, nested));
}

void init_array(const CilSymbol* sym, bool nested) {
  if (skip_marks()) return;
  open_list(sym, nested);
  uint32_t total = 0;
  while (total < sym->size && !read_item()) {
    write_item(sym, true, nullptr);
    total += R.item.size;
  }
  cil_end();
}

uint32_t element_count(const CilSymbol* s) {
  if (s->shape && s->shape->total) return s->shape->total;
  return 1;
}

uint32_t own_offset(const CilSymbol* s) { return s->owner ? s->offset : 0; }

void init_aggregate(const CilSymbol* sym, int mode, uint32_t base, bool nested);

void init_aggregate_array(const CilSymbol* sym, int mode, uint32_t base, bool nested) {
  if (skip_marks()) return;
  if (base + sym->size <= R.offset) return;
  open_list(sym, nested || sym->owner);
  const uint32_t n = element_count(sym);
  const uint32_t elem = n ? sym->size / n : sym->size;
  for (uint32_t i = 0; i < n && R.offset < base + sym->size; ++i) init_aggregate(sym, mode, base + i * elem, true);
  cil_end();
}

// A group of bit-fields read from one integer item.
const CilSymbol* init_bitfields(const CilSymbol* first) {
  if (read_item()) return nullptr;
  const Item& it = R.item;
  if (it.code > 0x08) cil_stop(4210);
  const uint64_t value = (uint64_t)it.value[0] | ((uint64_t)it.value[1] << 32);
  R.bitmode = true;
  const CilSymbol* m = first;
  const CilSymbol* last = nullptr;
  const uint32_t unit = first->size ? first->size : it.size;
  uint32_t widths = 0;
  while (m && (m->flags & CSF_BITFIELD) && m->size == unit && m->offset - first->offset < unit &&
         widths + m->bitwidth <= it.size * 8) {
    const uint32_t within = m->offset - first->offset;
    // Bit positions count from the most significant bit of the storage unit.
    const int left = 64 + (int)m->bitpos + 8 * (int)within - 8 * (int)it.size;
    const uint64_t bits = left >= 64 ? 0 : left <= 0 ? value : value << left;
    const int right = 64 - (int)m->bitwidth;
    uint64_t field;
    if (m->attr & 2) field = (uint64_t)((int64_t)bits >> right);
    else field = bits >> right;
    R.bit_pos = m->bitpos;
    R.bit_width = m->bitwidth;
    R.bit_start = R.offset;
    R.bit_end = R.offset + within;
    Item saved = R.item;
    R.item.value[0] = (uint32_t)field;
    R.item.value[1] = (uint32_t)(field >> 32);
    init_value(nullptr, true, m);
    R.item = saved;
    widths += m->bitwidth;
    last = m;
    m = m->next;
  }
  if (!last) cil_stop(4211);
  R.offset += it.size;
  R.bitmode = false;
  return last;
}

void init_aggregate(const CilSymbol* sym, int mode, uint32_t base, bool nested) {
  if (skip_marks()) return;
  const uint32_t n = (sym->flags & CSF_ARRAY) ? element_count(sym) : 1;
  const uint32_t elem = n ? sym->size / n : sym->size;
  if (base + elem <= R.offset) return;
  open_list(sym, nested || sym->owner || (sym->flags & CSF_ARRAY));
  const uint32_t parent_off = own_offset(sym);
  for (const CilSymbol* m = sym->first_member; m; m = m->next) {
    const uint32_t at = base + (m->offset - parent_off);
    if ((m->flags & (CSF_STRUCT | CSF_UNION)) && !(m->flags & CSF_POINTER)) {
      const int sub = (m->flags & CSF_UNION) ? 2 : 1;
      if (m->flags & CSF_ARRAY) init_aggregate_array(m, sub, at, true);
      else init_aggregate(m, sub, at, true);
    } else if (mode == 1 && (m->flags & CSF_BITFIELD)) {
      const CilSymbol* last = init_bitfields(m);
      if (!last) break;
      m = last;
    } else if (m->flags & CSF_ARRAY) {
      // an array member whose elements are pointers is still an array
      init_array(m, true);
    } else {
      init_scalar(m, true, m);
    }
    if (R.nesting <= 0) break;
    if (R.offset >= base + elem) break;
    if (mode == 2) break;
  }
  cil_end();
}

void gen_initializer(CilSymbol* sym) {
  R.offset = 0;
  const bool aggregate = (sym->flags & (CSF_STRUCT | CSF_UNION)) && !(sym->flags & CSF_POINTER);
  if (!aggregate) {
    if ((sym->flags & CSF_ARRAY) && !(sym->flags & CSF_POINTER)) init_array(sym, false);
    else init_scalar(sym, false, nullptr);
  } else {
    const int mode = (sym->flags & CSF_UNION) ? 2 : 1;
    if (sym->flags & CSF_ARRAY) init_aggregate_array(sym, mode, 0, false);
    else init_aggregate(sym, mode, 0, false);
  }
  while (R.nesting > 0) {
    const uint16_t c = next_code();
    if (c == I_GAP) R.offset += (uint32_t)rd(4);
    else if (c == I_CLOSE) --R.nesting;
    else if (c == I_OPEN) ++R.nesting;
    else cil_stop(4208);
  }
}

}  // namespace

void cil_noteAddressRef(int32_t symbol_no) { g_address_refs.push_back(symbol_no); }

void cil_registerAddressRefs() {
  for (int32_t n : g_address_refs) {
    CilSlot* sl = cil_slot(n);
    if (!sl || sl->kind == SLOT_STRING || !sl->ptr) continue;
    auto* s = static_cast<CilSymbol*>(sl->ptr);
    s->flags |= CSF_ADDR_USED;
    if (s->func) cil_registerFunction(n);
    else cil_registerSymbol(n);
  }
  g_address_refs.clear();
}

void cil_genInitializers() {
  R = Reader{};
  R.fp = cil_gen.in.init;
  g_address_refs.clear();
  if (!R.fp) return;
  cil_seek(R.fp, cil_gen.in.init_start, SEEK_SET);
  for (;;) {
    unsigned char b[4];
    if (cil_readOrEnd(b, 4, R.fp) == 0) break;
    const uint32_t no = Bytes_Get32(b);
    CilSlot* sl = cil_slot(no);
    if (!sl || !sl->ptr) cil_stop(4108);
    CilSymbol* sym;
    R.string_const = nullptr;
    if (sl->kind == SLOT_STRING) {
      R.placeholder = CilSymbol{};
      sym = &R.placeholder;
      R.string_const = static_cast<CilConst*>(sl->ptr);
      sym->size = R.string_const->size;
    } else {
      sym = static_cast<CilSymbol*>(sl->ptr);
      if (sl->kind == SLOT_SYMBOL) {
        cil_registerSymbol(no);
        cil_registerMembers(sym);
      }
    }
    R.pushed = -1;
    if (next_code() != I_OPEN) cil_stop(4214);
    R.nesting = 1;
    gen_initializer(sym);
  }
}
