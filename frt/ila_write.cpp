// The IL stream record writer.  The stream is reread by the CIL generation of
// the same run, so every field below has a fixed width and byte order.  On
// the way out the writer maps floating types onto the formats the target
// has, takes away the conversions the expression parser left on the left of
// assignments and under `&` and `++`/`--`, and reports a few late checks.
#include "frt/ila_write.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "cmn/arith.h"
#include "frt/frt.h"
#include "frt/inl_track.h"
#include "frt/symtab.h"
#include "frt/tyblk.h"

bool ila_fprestrict = false;

void nd_setmember(FeIlaNode* n, const NdMember& m) {
  n->payload[2] = m.bitoff;
  n->payload[3] = m.bitsz;
  nd_setword(n, 1, m.stroff);
  nd_setword(n, 2, m.outer_offset);
  nd_setword(n, 3, m.member_no);
  nd_setword(n, 4, static_cast<int32_t>(m.ident[0]));
  nd_setword(n, 5, static_cast<int32_t>(m.ident[1]));
}

uint32_t nd_outer_ident(const FeIlaNode* n) {
  uint32_t a = static_cast<uint32_t>(nd_word(n, 4));
  return a ? a : static_cast<uint32_t>(nd_word(n, 5));
}

namespace {

void msg_here(int msgno, const char* insertion) {
  frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, msgno, insertion);
}

bool is_floating(uint16_t type) { return (type & 0xF0) == 0x20; }
bool is_struct(uint16_t type) { return (type & 0xF0) == 0x90; }
bool is_array(uint16_t type) { return (type & 0xF0) == 0xA0; }

// The target format of a floating type: long double has no format of its own.
uint16_t float_target(uint16_t type) {
  int low = type & 0xFF, base = low & 0xFE;
  int fpu = fe_cominf ? fe_cominf->fpu : 0;
  bool dbl_is_float = fe_cominf && fe_cominf->double_float;
  int to = base;
  if (base == 0x26) to = fpu == 1 ? 0x22 : 0x24;
  else if (base == 0x24 && (fpu == 1 || dbl_is_float)) to = 0x22;
  else if (base == 0x22 && fpu == 2) to = 0x24;
  return static_cast<uint16_t>((type & 0xFF00) | to | (low & 1));
}

// A constant whose floating type changes format gets its value converted.
void convert_value(FeIlaNode* n, int from, int to) {
  if (from == to) return;
  uint32_t cell[2], out[2] = {0, 0};
  if (from == 0x22) {
    cell[0] = nd_fval32(n);
    Cns_FloatToDouble(cell, out);
    uint64_t v = (static_cast<uint64_t>(out[0]) << 32) | out[1];
    std::memcpy(n->payload, &v, 8);
    return;
  }
  uint64_t v = nd_fval64(n);  // double and long double: the double cell
  cell[0] = static_cast<uint32_t>(v >> 32);
  cell[1] = static_cast<uint32_t>(v);
  if (to == 0x22) {
    Cns_DoubleToFloat(cell, out);
    std::memset(n->payload, 0, 12);
    nd_setword(n, 0, static_cast<int32_t>(out[0]));
  }
}

void normalise_float(FeIlaNode* n) {
  if (!is_floating(n->ndtype)) return;
  uint16_t to = float_target(n->ndtype);
  if (n->ndname == 0x71) {
    int a = n->ndtype & 0xFE, b = to & 0xFE;
    // long double and double share a cell: only a change of width converts
    int wa = a == 0x22 ? 4 : 8, wb = b == 0x22 ? 4 : 8;
    if (wa != wb) convert_value(n, a == 0x22 ? 0x22 : 0x24, b);
  }
  n->ndtype = to;
}

// The size written after the type of an aggregate: the type size of the
// node's type block, 0 for an array whose element count is not known.
int32_t aggregate_size(const FeIlaNode* n) {
  TyBlk* t = static_cast<TyBlk*>(n->ndattr);
  if (!t) return 0;
  TyBlk* d = def_ty(t);
  if (is_array(n->ndtype) && d && tb_isarray(d) && d->tbeleno == 0) return 0;
  return static_cast<int32_t>(ty_size(t));
}

const char* assign_op(int kind) {
  switch (kind) {
    case 0x50: return "+=";
    case 0x51: return "-=";
    case 0x54: return "*=";
    case 0x56: return "/=";
    case 0x57: return "%=";
    case 0x58: return "<<=";
    case 0x59: return ">>=";
    case 0x5C: return "&=";
    case 0x5D: return "^=";
    case 0x5E: return "|=";
    case 0x5F: return "=";
    default: return nullptr;
  }
}

// The conversions marked with `mask` on the first child are taken away.
void strip_first(FeIlaNode* n, int mask, int msgno, const char* insertion) {
  FeIlaNode* operand = n->ndchild;
  if (!operand || operand->ndname != 0x20 || !(operand->ndflag & mask)) return;
  msg_here(msgno, insertion);
  del_cnv(operand, mask);
}


// Bytes of the record, collected before they are written.
struct Rec {
  unsigned char b[48];
  int n = 0;
  void put(uint64_t v, int width) {
    for (int i = 0; i < width; ++i) b[n++] = static_cast<unsigned char>(v >> (8 * i));
  }
};

void dump_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void dump_line(const char* fmt, ...) {
  std::fputs("<<< IL node >>> ", stdout);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stdout, fmt, ap);
  va_end(ap);
}

const char* kRule = "node.node.node.node.node.node.node.node.node.node.node.node.\n";

}  // namespace

IlaPayload ila_payload_of(int kind) {
  switch (kind) {
    case 0x00: case 0x01: case 0x09: case 0x0F: case 0x12: case 0x14: case 0x16: case 0x17:
    case 0x19: case 0x1A: case 0x6F: case 0x78: case 0x79:
      return P_NONE;
    case 0x04: case 0x08: case 0x1B: case 0x1C: case 0x70: case 0x10: case 0x1D: case 0x1E:
      return P_NUMBER;
    case 0x05: return P_ASM;
    case 0x18: case 0x24: case 0x25: case 0x28: case 0x29: case 0x2C: case 0x2D: case 0x40:
    case 0x41: case 0x44: case 0x46: case 0x47: case 0x48: case 0x49: case 0x4C: case 0x4D:
    case 0x4E: case 0x50: case 0x51: case 0x54: case 0x56: case 0x57: case 0x58: case 0x59:
    case 0x5C: case 0x5D: case 0x5E: case 0x5F: case 0x60: case 0x61: case 0x64: case 0x65:
    case 0x66: case 0x67: case 0x68: case 0x69: case 0x6C: case 0x7F:
      return P_TYPE;
    case 0x20: return P_CNV;
    case 0x30: return P_CALL;
    case 0x34: return P_MEMBER;
    case 0x35: return P_MEMPTR;
    case 0x38: case 0x39: case 0x3C: case 0x3D: return P_INCR;
    case 0x71: return P_CONST;
    default: return P_BAD;
  }
}

void chk_gbrfn(SymEntry* e) {
  static const char* const names[] = {
      "_builtin_set_gbr",        "_builtin_get_gbr",        "_builtin_gbr_or_byte",
      "_builtin_gbr_and_byte",   "_builtin_gbr_xor_byte",   "_builtin_gbr_tst_byte",
      "_builtin_gbr_read_byte",  "_builtin_gbr_read_word",  "_builtin_gbr_read_long",
      "_builtin_gbr_write_byte", "_builtin_gbr_write_word", "_builtin_gbr_write_long"};
  if (!e || !e->h.name) return;
  const NameRec* nm = e->h.name;
  for (const char* s : names) {
    long len = static_cast<long>(std::strlen(s));
    if (nm->nmlen == len && std::memcmp(nm->nmtext, s, static_cast<size_t>(len)) == 0) {
      msg_here(2799, nullptr);
      return;
    }
  }
}

void out_node(FeIlaNode* n) {
  IlaPayload p = ila_payload_of(n->ndname);
  if (p == P_BAD) {
    msg_here(4421, nullptr);
    frt_exit(5);
  }
  // A conversion to void has no record; its operand's records follow.
  if (n->ndname == 0x20 && ((n->ndtype & 0xFE) == 0x84)) return;
  const bool dump = (frt_trace & 0x1) != 0;
  const uint16_t type_before = n->ndtype;
  normalise_float(n);
  const int kind = n->ndname;

  // Late checks and the conversions taken away.
  if (kind == 0x70) {
    if (ila_fprestrict && is_floating(n->ndtype)) msg_here(2843, nullptr);
    if (fe_cominf && fe_cominf->gbr == 0 && nd_symentry(n)) chk_gbrfn(nd_symentry(n));
  } else if (kind == 0x30) {
    if (n->ndchild && (n->ndchild->ndflag & 0x40)) msg_here(2704, nullptr);
  } else if (p == P_INCR) {
    strip_first(n, 0x01, 1022, (kind == 0x38 || kind == 0x3C) ? "++" : "--");
  } else if (assign_op(kind)) {
    strip_first(n, 0x01, 2220, assign_op(kind));
  } else if (kind == 0x29) {
    strip_first(n, 0x02, 2220, "&");
  }

  Rec r;
  r.put(static_cast<uint64_t>(kind), 1);
  if (dump) {
    std::printf("\n%s", kRule);
    std::printf("<<< IL node >>> address :==> %lx\n", (unsigned long)(uintptr_t)n);
    std::printf("<<< IL node >>> father pointer :==> %lx\n", (unsigned long)(uintptr_t)n->ndfather);
    std::printf("<<< IL node >>> child pointer :==> %lx\n", (unsigned long)(uintptr_t)n->ndchild);
    std::printf("<<< IL node >>> brother pointer :==> %lx\n", (unsigned long)(uintptr_t)n->ndbrother);
    std::printf("<<< IL node >>> node name :==> %x\n", kind);
  }
  auto type_and_size = [&](bool with_size) {
    r.put(n->ndtype, 2);
    if (dump) dump_line("type name :==> %x\n", type_before);
    if (with_size) {
      int32_t sz = aggregate_size(n);
      r.put(static_cast<uint32_t>(sz), 4);
      if (dump) dump_line("attribute size :==> %d\n", sz);
    }
  };
  const bool agg = is_struct(n->ndtype) || is_array(n->ndtype);
  switch (p) {
    case P_NONE: case P_BAD:
      break;
    case P_NUMBER: {
      int32_t v = nd_number(n);
      r.put(static_cast<uint32_t>(v), 4);
      if (dump) {
        if (kind == 0x10) dump_line("switch table No. :==> %d\n", v);
        else if (kind == 0x1D || kind == 0x1E) dump_line("internal label No. :==> %d\n", v);
        else dump_line("symbol table No. :==> %d\n", v);
      }
      break;
    }
    case P_ASM:
      r.put(static_cast<uint32_t>(nd_number(n)), 4);
      r.put(static_cast<uint32_t>(nd_asmsz(n)), 4);
      if (dump) {
        dump_line("asm indicate No. :==> %d\n", nd_number(n));
        dump_line("asm size :==> %d\n", nd_asmsz(n));
      }
      break;
    case P_TYPE:
      // The type node itself carries a size for structures and arrays alike;
      // the dump shows it only for structures.
      if (kind == 0x18) {
        r.put(n->ndtype, 2);
        if (dump) dump_line("type name :==> %x\n", type_before);
        if (agg) {
          int32_t sz = aggregate_size(n);
          r.put(static_cast<uint32_t>(sz), 4);
          if (dump && is_struct(n->ndtype)) dump_line("attribute size :==> %d\n", sz);
        }
      } else {
        type_and_size(agg);
      }
      break;
    case P_CNV:
      type_and_size(agg);
      r.put(nd_flagbyte(n), 1);
      if (dump) dump_line("implicit flag :==> %x\n", nd_flagbyte(n));
      break;
    case P_CALL:
      type_and_size(is_struct(n->ndtype));
      r.put(static_cast<uint32_t>(nd_number(n)), 4);
      r.put(nd_flagbyte(n), 1);
      if (dump) {
        dump_line("number of argument :==> %d\n", nd_number(n));
        dump_line("flag of argument :==> %x\n", nd_flagbyte(n));
      }
      break;
    case P_MEMBER:
      type_and_size(agg);
      r.put(static_cast<uint32_t>(nd_word(n, 2)), 4);
      r.put(static_cast<uint32_t>(nd_word(n, 3)), 4);
      r.put(nd_outer_ident(n), 4);
      if (dump) dump_line("struct offset :==> %d\n", nd_stroff(n));
      break;
    case P_MEMPTR:
      type_and_size(false);
      r.put(static_cast<uint32_t>(nd_word(n, 2)), 4);
      r.put(static_cast<uint32_t>(nd_word(n, 3)), 4);
      r.put(nd_outer_ident(n), 4);
      r.put(nd_bitoff(n), 1);
      r.put(nd_bitsz(n), 1);
      if (dump) {
        dump_line("struct offset :==> %d\n", nd_stroff(n));
        dump_line("bit offset :==> %d\n", nd_bitoff(n));
        dump_line("bit size :==> %d\n", nd_bitsz(n));
      }
      break;
    case P_INCR:
      type_and_size(false);
      r.put(static_cast<uint32_t>(nd_number(n)), 4);
      if (dump) dump_line("increment size :==> %d\n", nd_number(n));
      break;
    case P_CONST: {
      type_and_size(false);
      int cls = n->ndtype & 0xF0, low = n->ndtype & 0xFE;
      if (cls == 0x20) {
        if (low == 0x22) {
          uint32_t bits = nd_fval32(n);
          r.put(bits, 4);
          float f;
          std::memcpy(&f, &bits, 4);
          if (dump) dump_line("value :==> %f\n", static_cast<double>(f));
        } else {
          uint64_t bits = nd_fval64(n);
          r.put(bits, 8);
          double d;
          std::memcpy(&d, &bits, 8);
          if (dump) dump_line("value :==> %f\n", d);
        }
      } else if (cls == 0x00) {
        r.put(static_cast<uint64_t>(nd_ival(n)), 8);
        if (dump) dump_line("value :==> %" PRId64 "\n", nd_ival(n));
      } else if (cls == 0x30) {
        r.put(static_cast<uint32_t>(nd_word(n, 0)), 4);
        if (dump) dump_line("value :==> %x\n", static_cast<uint32_t>(nd_word(n, 0)));
      } else if (cls == 0x40) {
        r.put(static_cast<uint64_t>(nd_ival(n)), 8);
        if (dump) dump_line("value :==> %" PRIx64 "\n", static_cast<uint64_t>(nd_ival(n)));
      } else if (cls == 0x80) {
        r.put(static_cast<uint32_t>(nd_ptrsym(n)), 4);
        r.put(static_cast<uint32_t>(nd_ptroff(n)), 4);
        if (dump) {
          dump_line("symbol table No. :==> %d\n", nd_ptrsym(n));
          dump_line("pointer offset :==> %d\n", nd_ptroff(n));
        }
      } else {
        // A constant of a type the stream cannot hold.
        msg_here(4421, nullptr);
        frt_exit(5);
      }
      break;
    }
  }
  if ((kind == 0x20 || kind == 0x34 || kind == 0x30 || kind == 0x71) && ila_fprestrict &&
      is_floating(n->ndtype))
    msg_here(2843, nullptr);
  r.put(static_cast<uint16_t>(n->ndfile), 2);
  r.put(n->ndline, 4);
  r.put(n->ndlist, 4);
  // the node's offset in the stream: where an inlined function's IL starts.
  // Tracking reads it only at a function's start node (4), and asking the
  // stream costs a system call, so other nodes pass 0.
  inl_track(n, n->ndname == 4 && ila_buf->buffp ? std::ftell(ila_buf->buffp) + ila_buf->bufcnt : 0);
  if (dump) {
    std::printf("<<< IL node >>> file No. :==> %d\n", n->ndfile);
    std::printf("<<< IL node >>> line No. :==> %u\n", n->ndline);
    std::printf("<<< IL node >>> list No. :==> %u\n", n->ndlist);
    std::printf("%s\n", kRule);
    return;
  }
  bufwrt(ila_buf, r.b, r.n);
}
