// Small helpers of the declaration parser: derivation levels, integer
// widths, the removal of a prototype argument, enumerator lists, and the
// checks of whether an integer constant fits a target integer type (by
// width, whatever the signedness, or by exact value range).
#include <cstring>

#include "frt/decl.h"
#include "frt/frt.h"
#include "frt/ila_write.h"

namespace {

// The parser-routine trace frames the routines with banners.
struct Banner {
  const char* name;
  bool wide;
  // START is printed on construction and END on destruction, so a routine with several returns
  // still prints its closing line on each of them.
  Banner(const char* n, bool w = true) : name(n), wide(w) { print("START"); }
  ~Banner() { print("END"); }
  void print(const char* what) const {
    if (!(frt_trace & 0x80)) return;
    if (wide) printf("############ %s() : %s ##################\n", name, what);
    else printf("########## %s() : %s ##########\n", name, what);
  }
};

// The node mk_emmem appended last, kept so that the next one is linked without walking the list.
// It is shared by all enumerations, so the constants of one must be added before those of another
// begin.
EnumNode* g_last_enum = nullptr;

bool is_int_code(int code) { return (code & 0xFF) < 0x10; }

}  // namespace

// Counts the leading blocks with codes 0x80 to 0x83 or 0xA0 to 0xAF and stops at the first other
// block; a null chain gives 0.
int16_t get_mods(TyBlk* t) {
  Banner b("get_mods");
  int16_t n = 0;
  for (; t; t = tb_next(t)) {
    int c = t->tbtype & 0xFF;
    if ((c & 0xFE) != 0x80 && (c & 0xFE) != 0x82 && (c & 0xF0) != 0xA0) break;
    ++n;
  }
  return n;
}

// Width in bits; 0 marks a code without one, which cns_notInRange takes as nothing to check.
int16_t intTYPE(int code) {
  Banner b("intTYPE");
  switch (code & 0xFF) {
    case 0x00: case 0x01: return 8;
    case 0x02: case 0x03: return 16;
    case 0x04: case 0x05: case 0x06: case 0x07: return 32;
    case 0x08: case 0x09: return 64;
    default: return 0;
  }
}

// The areas may overlap; a zero or negative length copies nothing.
void cpy_blk(void* dst, const void* src, int16_t n) {
  Banner b("cpy_blk");
  if (n > 0) std::memmove(dst, src, (size_t)n);
}

// `arg` must be on the list of `f`: the counts drop and the entry is freed without a check that it
// was found. The successor is returned so that a caller walking the list can go on.
ProtoArg* chg_prot(TyBlk* f, ProtoArg* arg) {
  Banner b("chg_prot");
  if (!f || !arg) return nullptr;
  ProtoArg* next = arg->ptnext;
  if (f->tbargls == arg) {
    f->tbargls = next;
  } else {
    for (ProtoArg* p = f->tbargls; p; p = p->ptnext)
      if (p->ptnext == arg) {
        p->ptnext = next;
        break;
      }
  }
  if (f->tbpargno != 0) {
    --f->tbpargno;
    --f->tbargno;
  } else if (f->tbargno != 0) {
    --f->tbargno;
  }
  fre_ty(arg->pttype);
  tb_freearg(arg);
  return next;
}

void mk_emmem(TyBlk* e, SymEntry* sym) {
  Banner b("mk_emmem", false);
  EnumNode* n = tb_newenum();
  n->SYB_POINT = sym;
  TyBlk* d = enum_def(e);
  // An enumeration without a list yet starts one, whatever node an earlier enumeration left in
  // g_last_enum.
  if (!enum_lst(e) || !g_last_enum) {
    d->tbemls = n;
  } else {
    g_last_enum->NEXT_POINT = n;
  }
  g_last_enum = n;
}

int cns_notInWidth(int target, int source, uint32_t lo, uint32_t hi) {
  if (!is_int_code(target) || !is_int_code(source)) return cv_need(target, source);
  int64_t v = (int64_t)((uint64_t)hi << 32 | lo);
  // Dropping the low bit treats the signed and unsigned type alike, so each range joins both: for
  // 8 bits, -128 and 255 fit while 256 does not.
  switch (target & 0xFE) {
    case 0x00: return v < -128 || v > 255;
    case 0x02: return v < -32768 || v > 65535;
    case 0x04: case 0x06: return v < -(int64_t)0x80000000LL || v > (int64_t)0xFFFFFFFFLL;
    default: return 0;
  }
}

int cns_notInRange(int target, int source, uint32_t lo, uint32_t hi) {
  uint64_t u = (uint64_t)hi << 32 | lo;
  bool src_unsigned = is_int_code(source) && (source & 1);
  // The value as the source type reads it.
  int sbits = is_int_code(source) ? intTYPE(source) : 64;
  // Cuts the constant to the source width and extends its sign. For source 0x00, 0xFF becomes -1,
  // which target 0x01 refuses and target 0x02 accepts. A 64-bit source skips this, as a shift by
  // 64 is undefined.
  if (sbits < 64) {
    uint64_t mask = (1ULL << sbits) - 1;
    u &= mask;
    if (!src_unsigned && (u >> (sbits - 1)) & 1) u |= ~mask;
  }
  int64_t s = (int64_t)u;
  bool negative = !src_unsigned && s < 0;
  int tbits = intTYPE(target);
  if (tbits == 0) return 0;
  bool tgt_unsigned = target & 1;
  if (tbits == 64) {
    if (tgt_unsigned) return negative;
    return src_unsigned && u > 0x7FFFFFFFFFFFFFFFULL;
  }
  if (tgt_unsigned) {
    if (negative) return 1;
    return u > ((1ULL << tbits) - 1);
  }
  int64_t lo_lim = -(int64_t)(1ULL << (tbits - 1)), hi_lim = (int64_t)((1ULL << (tbits - 1)) - 1);
  // Compared unsigned, since a large unsigned value would look negative in `s`.
  if (src_unsigned) return u > (uint64_t)hi_lim;
  return s < lo_lim || s > hi_lim;
}

int cns_eachValue(int target, const FeIlaNode* n, int (*check)(int, int, uint32_t, uint32_t)) {
  if (!n) return 1;
  switch (n->ndname) {
    case 0x2C: case 0x60: case 0x61: case 0x64: case 0x65: case 0x66: case 0x67: case 0x68: case 0x69:
      return 0;  // 0 or 1: every integer type holds it
    case 0x6C: return cns_eachValue(target, n->ndchild ? n->ndchild->ndbrother : nullptr, check);
    case 0x7F: {
      const FeIlaNode* a = n->ndchild ? n->ndchild->ndbrother : nullptr;
      const FeIlaNode* b = a ? a->ndbrother : nullptr;
      return cns_eachValue(target, a, check) || cns_eachValue(target, b, check);
    }
    case 0x71: {
      if (!is_int_code(n->ndtype)) return 1;
      uint64_t u = static_cast<uint64_t>(nd_ival(n));
      return check(target, n->ndtype & 0xFF, static_cast<uint32_t>(u), static_cast<uint32_t>(u >> 32));
    }
    default: return 1;  // a value known only at run time
  }
}

int cns_exprNotInRange(int target, int source, const FeIlaNode* n) {
  if (!is_int_code(target) || !is_int_code(source)) return 1;
  // Spares the walk over the expression when the types alone settle the answer.
  if (!cv_need(target, source)) return 0;  // every value of the source fits
  return cns_eachValue(target, n, cns_notInRange);
}
