// The IL expression simplifier.
#include "frt/cil_simplify.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "cmn/arith.h"
#include "frt/cil_msg.h"
#include "frt/cil_tab.h"
#include "frt/cil_tree.h"
#include "frt/frt.h"
#include "frt/ila.h"

// Rewrites an expression tree in place, from the operands upwards. cil_simplify first tries index
// arithmetic and narrowing while a node's operands still have their original shape, then
// simplifies the operands, and at last runs simplify_once, which drops dead values, folds
// constants, reorders chains and applies algebraic rules. The effect, volatile and used flags
// stored on the nodes decide what may be dropped, moved or copied, so they are recomputed on the
// way. Callers must go on with the returned node, since the one passed in may have been replaced.
CilSimplifySettings cil_simplifySettings;

// A null record leaves the earlier settings in force. The aggressive setting, which rw_float_div
// tests, is not filled in here.
void cil_simplifySetup(const FeCominf* c) {
  if (!c) return;
  cil_simplifySettings.information = c->information;
  cil_simplifySettings.optimize = c->optimize;
  cil_simplifySettings.fpu_type = (uint8_t)c->fpu_type;
  cil_simplifySettings.cpu_type = c->cpu_type;
}

namespace {

// ---- kinds and types --------------------------------------------------------
enum : int {
  K_CONV = 0x20, K_NEG = 0x25, K_IND = 0x28, K_ADDR = 0x29, K_LNOT = 0x2C, K_BNOT = 0x2D, K_CALL = 0x30,
  K_MEM1 = 0x34, K_MEM2 = 0x35, K_PREINC = 0x38, K_PREDEC = 0x39, K_POSTINC = 0x3C, K_POSTDEC = 0x3D,
  K_ADD = 0x40, K_SUB = 0x41, K_MUL = 0x44, K_DIV = 0x46, K_REM = 0x47, K_SHL = 0x48, K_SHR = 0x49,
  K_AND = 0x4C, K_XOR = 0x4D, K_OR = 0x4E, K_ASG = 0x5F, K_EQ = 0x60, K_NE = 0x61, K_LT = 0x64, K_LE = 0x65,
  K_GT = 0x66, K_GE = 0x67, K_LAND = 0x68, K_LOR = 0x69, K_SEQ = 0x6C, K_EMPTY = 0x6F, K_VAR = 0x70,
  K_CNST = 0x71, K_INTR = 0x78, K_COND = 0x7F
};

constexpr uint16_t T_INT = 0x04, T_ULONG = 0x07, T_FLOAT = 0x22;

// Type tests compare the low byte alone, since the upper byte carries qualifiers such as 0x4000
// for volatile.
int low(uint16_t t) { return t & 0xFF; }
bool is_int(uint16_t t) { return low(t) <= 0x09; }
bool is_ptr(uint16_t t) { return low(t) == 0x80; }
bool is_array(uint16_t t) { return (low(t) & 0xF0) == 0xA0; }
bool is_float(uint16_t t) { return low(t) == 0x22 || low(t) == 0x24 || low(t) == 0x26; }
// Odd integer codes are unsigned and even ones signed, and an address counts as unsigned.
bool is_unsigned(uint16_t t) { return (is_int(t) && (t & 1)) || is_ptr(t); }
bool is_signed_int(uint16_t t) { return is_int(t) && !(t & 1); }
bool is_char(uint16_t t) { return low(t) <= 0x01; }
bool is_short(uint16_t t) { return low(t) == 0x02 || low(t) == 0x03; }
bool is_intlong(uint16_t t) { return low(t) >= 0x04 && low(t) <= 0x07; }
bool is_volatile(uint16_t t) { return (t & 0x4000) != 0; }
bool is_relation(int k) { return k == K_EQ || k == K_NE || (k >= K_LT && k <= K_GE); }
// The first range also takes in K_MEM1 and K_MEM2, so such a node counts as an effect like a call
// or an increment.
bool side_effect_kind(int k) { return (k >= 0x30 && k <= 0x3D) || (k >= 0x50 && k <= 0x5F); }
bool is_compound(int k) { return k >= 0x50 && k <= 0x5E; }
// A built-in call may act on the machine (interrupt mask, control registers):
// it counts as an effect, so an unused one is never removed.
bool effect_kind(int k) { return side_effect_kind(k) || k == K_INTR; }

FeIlaNode* kid(const FeIlaNode* n, int i) {
  FeIlaNode* c = n->ndchild;
  while (c && i-- > 0) c = c->ndbrother;
  return c;
}
int size_of(uint16_t t) { return is_ptr(t) ? 4 : ty_basic_size(low(t)); }

void set_pos(FeIlaNode* to, const FeIlaNode* from) {
  to->ndfile = from->ndfile;
  to->ndline = from->ndline;
  to->ndlist = from->ndlist;
}

// A volatile access counts as an effect here, so that neither may be dropped or reordered.
bool side(const FeIlaNode* n) { return (cil_optFlags(n) & (CILF_SIDE_EFFECT | CILF_VOLATILE)) != 0; }
bool used(const FeIlaNode* n) { return (cil_optFlags(n) & CILF_USED) != 0; }

bool has_float(const FeIlaNode* n) {
  if (is_float(n->ndtype)) return true;
  for (FeIlaNode* c = n->ndchild; c; c = c->ndbrother)
    if (has_float(c)) return true;
  return false;
}

// Two volatile reads of one symbol may yield different values, so they never count as the same.
// Rules that drop or merge operands rely on that.
bool same_var(const FeIlaNode* a, const FeIlaNode* b) {
  return a && b && a->ndname == K_VAR && b->ndname == K_VAR && cil_nodeSymbol(a) == cil_nodeSymbol(b) &&
         !is_volatile(a->ndtype) && !is_volatile(b->ndtype);
}
bool is_cnst(const FeIlaNode* n) { return n && n->ndname == K_CNST; }
bool nonvolatile_var(const FeIlaNode* n) { return n && n->ndname == K_VAR && !is_volatile(n->ndtype); }

// ---- constant values --------------------------------------------------------
struct Val {
  // The words mirror the first 12 bytes of a constant's payload. An integer fills the first two,
  // and set clears the third so that no remains of a longer value are stored back.
  uint32_t w[3] = {0, 0, 0};
  int64_t i() const {
    int64_t v;
    memcpy(&v, w, 8);
    return v;
  }
  void set(int64_t v) {
    memcpy(w, &v, 8);
    w[2] = 0;
  }
};
Val val_of(const FeIlaNode* n) {
  Val v;
  memcpy(v.w, n->payload, 12);
  return v;
}
void put_val(FeIlaNode* n, const Val& v) { memcpy(n->payload, v.w, 12); }

// Converts a constant value between types; after a conversion to an integer
// type the value is cut to its width and signedness.
int convert(const Val& in, uint16_t from, uint16_t to, Val& out) {
  const int fc = cil_typeClass(from), tc = cil_typeClass(to);
  const_status st = CNS_OK;
  out = in;
  const int64_t iv = in.i();
  const uint64_t uv = (uint64_t)iv;
  int64_t r = 0;
  if (fc <= 1) {
    if (tc == 2) st = fc == 0 ? Cns_IntToFloat(&iv, out.w) : Cns_UIntToFloat(&uv, out.w);
    else if (tc == 3) st = fc == 0 ? Cns_IntToDouble(&iv, out.w) : Cns_UIntToDouble(&uv, out.w);
    else if (tc == 4) st = fc == 0 ? Cns_IntToLongDouble(&iv, out.w) : Cns_UIntToLongDouble(&uv, out.w);
  } else if (fc == 2) {
    if (tc == 0) { st = Cns_FloatToInt(in.w, &r); out.set(r); }
    else if (tc == 1) { uint64_t u = 0; st = Cns_FloatToUInt(in.w, &u); out.set((int64_t)u); }
    else if (tc == 3 || tc == 4) st = Cns_FloatToDouble(in.w, out.w);
  } else if (fc == 3 || fc == 4) {
    if (tc == 0) { st = fc == 3 ? Cns_DoubleToInt(in.w, &r) : Cns_LongDoubleToInt(in.w, &r); out.set(r); }
    else if (tc == 1) { uint64_t u = 0; st = Cns_LongDoubleToUInt(in.w, &u); out.set((int64_t)u); }
    else if (tc == 2) st = Cns_DoubleToFloat(in.w, out.w);
  }
  if (tc <= 1 && (is_int(to) || is_ptr(to))) out.set(cil_cutInt(out.i(), to));
  return st;
}

// The folding table: the operation of kind on operands of class cls; -1 when
// the table has no entry.
int fold(int kind, int cls, const Val& a, const Val* b, Val& out) {
  int64_t r = 0;
  const int64_t x = a.i(), y = b ? b->i() : 0;
  const uint64_t ux = (uint64_t)x, uy = (uint64_t)y;
  uint64_t ur = 0;
  const_status st = CNS_OK;
  if (cls == 0 || cls == 1) {
    const bool u = cls == 1;
    switch (kind) {
      case K_NEG: st = Cns_NegInt64(&x, &r); break;
      case K_LNOT: st = Cns_NotInt64(&x, &r); break;
      case K_BNOT: st = Cns_ComplInt64(&x, &r); break;
      case K_ADD: st = Cns_AddInt64(&x, &y, &r); break;
      case K_SUB: st = Cns_SubInt64(&x, &y, &r); break;
      case K_MUL: st = Cns_MulInt64(&x, &y, &r); break;
      case K_DIV:
        if (u) { st = Cns_DivUInt64(&ux, &uy, &ur); r = (int64_t)ur; }
        else st = Cns_DivInt64(&x, &y, &r);
        break;
      case K_REM:
        if (u) { st = Cns_RemUInt64(&ux, &uy, &ur); r = (int64_t)ur; }
        else st = Cns_RemInt64(&x, &y, &r);
        break;
      case K_SHL: st = Cns_ShlInt64(&x, &y, &r); break;
      case K_SHR:
        if (u) { st = Cns_ShrUInt64(&ux, &y, &ur); r = (int64_t)ur; }
        else st = Cns_ShrInt64(&x, &y, &r);
        break;
      case K_AND: st = Cns_AndInt64(&x, &y, &r); break;
      case K_XOR: st = Cns_XorInt64(&x, &y, &r); break;
      case K_OR: st = Cns_OrInt64(&x, &y, &r); break;
      case K_EQ: st = Cns_EqInt64(&x, &y, &r); break;
      case K_NE: st = Cns_NeInt64(&x, &y, &r); break;
      case K_LT: st = u ? Cns_LtUInt64(&ux, &uy, &r) : Cns_LtInt64(&x, &y, &r); break;
      case K_LE: st = u ? Cns_LeUInt64(&ux, &uy, &r) : Cns_LeInt64(&x, &y, &r); break;
      case K_GT: st = u ? Cns_GtUInt64(&ux, &uy, &r) : Cns_GtInt64(&x, &y, &r); break;
      case K_GE: st = u ? Cns_GeUInt64(&ux, &uy, &r) : Cns_GeInt64(&x, &y, &r); break;
      default: return -1;
    }
    out.set(r);
    return st;
  }
  if (cls == 2 || cls == 3 || cls == 4) {
    const bool f = cls == 2;
    const uint32_t* bw = b ? b->w : nullptr;
    // The floating routines write to out directly, so words they may leave alone are cleared
    // first. Relations and logical not deliver an integer in r instead and store it below.
    out = Val{};
    switch (kind) {
      case K_NEG: st = f ? Cns_NegFloat(a.w, out.w) : Cns_NegDouble(a.w, out.w); return st;
      case K_LNOT: st = f ? Cns_NotFloat(a.w, &r) : Cns_NotDouble(a.w, &r); break;
      case K_ADD: return f ? Cns_AddFloat(a.w, bw, out.w) : Cns_AddDouble(a.w, bw, out.w);
      case K_SUB: return f ? Cns_SubFloat(a.w, bw, out.w) : Cns_SubDouble(a.w, bw, out.w);
      case K_MUL: return f ? Cns_MulFloat(a.w, bw, out.w) : Cns_MulDouble(a.w, bw, out.w);
      case K_DIV: return f ? Cns_DivFloat(a.w, bw, out.w) : Cns_DivDouble(a.w, bw, out.w);
      case K_EQ: st = f ? Cns_EqFloat(a.w, bw, &r) : Cns_EqDouble(a.w, bw, &r); break;
      case K_NE: st = f ? Cns_NeFloat(a.w, bw, &r) : Cns_NeDouble(a.w, bw, &r); break;
      case K_LT: st = f ? Cns_LtFloat(a.w, bw, &r) : Cns_LtDouble(a.w, bw, &r); break;
      case K_LE: st = f ? Cns_LeFloat(a.w, bw, &r) : Cns_LeDouble(a.w, bw, &r); break;
      case K_GT: st = f ? Cns_GtFloat(a.w, bw, &r) : Cns_GtDouble(a.w, bw, &r); break;
      case K_GE: st = f ? Cns_GeFloat(a.w, bw, &r) : Cns_GeDouble(a.w, bw, &r); break;
      default: return -1;
    }
    out.set(r);
    return st;
  }
  return -1;  // the fixed-point and accumulator types are not folded here
}

// The bits add up in cil_msgstate.fold_status and are never cleared here, so one folded overflow
// stays visible after later folds that succeed.
void note_status(int st) {
  if (st == CNS_OVERFLOW) cil_msgstate.fold_status |= CIL_FOLD_OVERFLOW;
  else if (st == CNS_DIVZERO_FP || st == CNS_DIVZERO_INT) cil_msgstate.fold_status |= CIL_FOLD_DIVZERO;
  else if (st == CNS_INVALID) cil_msgstate.fold_status |= CIL_FOLD_INVALID;
}

bool foldable_kind(int k) {
  switch (k) {
    case K_NEG: case K_LNOT: case K_BNOT: case K_ADD: case K_SUB: case K_MUL: case K_DIV: case K_REM:
    case K_SHL: case K_SHR: case K_AND: case K_XOR: case K_OR: case K_EQ: case K_NE: case K_LT: case K_LE:
    case K_GT: case K_GE: return true;
    default: return false;
  }
}

// A constant of type holding the integer v (converted to a floating type when
// the type is one).
FeIlaNode* int_const(uint16_t type, int64_t v, const FeIlaNode* at) {
  FeIlaNode* c = cil_newConstant(type, (uint32_t)v, (uint32_t)((uint64_t)v >> 32));
  if (at) set_pos(c, at);
  return c;
}

FeIlaNode* op(int kind, uint16_t type, FeIlaNode* x, FeIlaNode* y, const FeIlaNode* at) {
  FeIlaNode* n = cil_newOperator(kind, type, x, y, nullptr);
  if (at) set_pos(n, at);
  return n;
}

// Puts x where n was (x keeps n's position and value-used flag).
FeIlaNode* put(FeIlaNode* n, FeIlaNode* x) {
  if (n == x) return n;
  cil_replace(n, x);
  set_pos(x, n);
  return x;
}
// (x, c): x evaluated for its effects, the constant c of n's type as value.
FeIlaNode* seq_const(FeIlaNode* n, FeIlaNode* x, int64_t c, uint16_t ctype) {
  FeIlaNode* k = int_const(ctype, c, n);
  FeIlaNode* s = op(K_SEQ, n->ndtype, nullptr, nullptr, n);
  cil_replace(n, s);
  s->ndchild = x;
  x->ndfather = s;
  x->ndbrother = k;
  k->ndfather = s;
  k->ndbrother = nullptr;
  cil_setOptFlags(s, cil_optFlags(s) | (cil_optFlags(x) & (CILF_SIDE_EFFECT | CILF_VOLATILE | CILF_CALL)));
  cil_setSubtreeSize(s, (uint8_t)(1 + cil_subtreeSize(x) + 1));
  return s;
}

// ---- dead values ------------------------------------------------------------
FeIlaNode* dead_value(FeIlaNode* n) {
  const int k = n->ndname;
  if (k == K_EMPTY || used(n) || is_volatile(n->ndtype) || effect_kind(k) || k < 0x20)
    return n;
  FeIlaNode* a = kid(n, 0);
  FeIlaNode* b = a ? a->ndbrother : nullptr;
  const bool sa = a && side(a), sb = b && side(b);
  bool other = false;  // a third operand with effects
  for (FeIlaNode* c = b ? b->ndbrother : nullptr; c; c = c->ndbrother) other |= side(c);
  if (!sa && !sb && !other) {
    CilMsgState& m = cil_msgstate;
    // Information message 10 appears at most once in a row for the same line, since several dead
    // nodes often come from one statement.
    if (cil_simplifySettings.information == 1 && n->ndline != 0 && !m.no_info10 && n->ndline != m.info10_line) {
      cil_msg(10, n, nullptr);
      m.info10_line = n->ndline;
    }
    FeIlaNode* e = cil_newNode(K_EMPTY, n->ndtype);
    return put(n, e);
  }
  // The logical operators and the conditional decide which operand runs at all, so none of their
  // operands may be lifted out.
  if (k != K_LAND && k != K_LOR && k != K_COND && !other) {
    if (sa && !sb) return put(n, a);
    if (sb && !sa) return put(n, b);
    if (sa && sb && b && !b->ndbrother) n->ndname = K_SEQ;
  }
  // The operator stays or has become a sequence, so its effect flags are completed from its kind,
  // type and operands for the nodes above it.
  uint32_t f = cil_optFlags(n);
  if (effect_kind(n->ndname)) f |= CILF_SIDE_EFFECT;
  if (is_volatile(n->ndtype)) f |= CILF_VOLATILE;
  for (FeIlaNode* c = n->ndchild; c; c = c->ndbrother) f |= cil_optFlags(c) & (CILF_SIDE_EFFECT | CILF_VOLATILE);
  cil_setOptFlags(n, f);
  return n;
}

// ---- constant folding --------------------------------------------------------
FeIlaNode* fold_node(FeIlaNode* n) {
  const int k = n->ndname;
  if (k != K_CONV && !foldable_kind(k)) return n;
  if (low(n->ndtype) == 0x84) return n;
  FeIlaNode* a = kid(n, 0);
  FeIlaNode* b = a ? a->ndbrother : nullptr;
  if (!is_cnst(a) || (b && !is_cnst(b)) || (b && b->ndbrother)) return n;
  const bool unary = k == K_CONV || k == K_NEG || k == K_LNOT || k == K_BNOT;
  if (unary != (b == nullptr)) return n;
  uint16_t type = n->ndtype;
  // An address of array type is computed as an unsigned 32-bit value, and the constant gets that
  // type.
  if (low(type) == 0xA0 || low(type) == 0xA4) type = T_ULONG;
  Val r;
  if (k == K_CONV) {
    // The fixed-point and accumulator conversions have no entry here.
    if (cil_typeClass(a->ndtype) >= 5 || cil_typeClass(type) >= 5) return n;
    note_status(convert(val_of(a), a->ndtype, type, r));
  } else {
    // A relation is computed in the type of its operands, because its own type describes just the
    // truth value. With the wrong one, an unsigned comparison would be done as signed.
    const uint16_t optype = (is_relation(k) || k == K_LNOT) ? a->ndtype : type;
    Val bv = b ? val_of(b) : Val{};
    // raw holds the 64-bit result. For 200 + 100 in type 0x01 that is 300, and the conversion
    // below cuts it to 44.
    Val raw;
    const int st = fold(k, cil_typeClass(optype), val_of(a), b ? &bv : nullptr, raw);
    if (st < 0) return n;
    note_status(st);
    // Relations and logical not yield an integer truth value.
    if (is_relation(k) || k == K_LNOT)
      convert(raw, 0x08, type, r);
    else
      convert(raw, type, type, r);
  }
  FeIlaNode* c = cil_newNode(K_CNST, type);
  put_val(c, r);
  return put(n, c);
}

// ---- chains of like operators ---------------------------------------------------
int family(const FeIlaNode* n) {
  if (!n) return 0;
  switch (n->ndname) {
    case K_ADD:
    case K_SUB: return 1;
    case K_MUL: {
      const FeIlaNode* p = n->ndfather;
      // A product directly below a left shift by a constant stays out of the chains, unless its
      // own right operand is the constant zero.
      if (p && p->ndname == K_SHL && p->ndchild == n && is_cnst(kid(p, 1))) {
        const FeIlaNode* y = kid(n, 1);
        if (!(is_cnst(y) && cil_isConstant(y, 0, 0, y->ndtype))) return 0;
      }
      return 2;
    }
    case K_AND: return 3;
    case K_OR: return 4;
    case K_XOR: return 5;
    case K_NEG: {
      const FeIlaNode* x = n->ndchild;
      if (x && (x->ndname == K_ADD || x->ndname == K_SUB)) return 1;
      if (x && x->ndname == K_MUL) return 2;
      return 0;
    }
    default: return 0;
  }
}

struct Cell {
  int kind;  // the operation that brings the leaf into the chain
  FeIlaNode* leaf;
};

// The flat form of one operator tree. With effects set, the leaves that are not constant keep
// their written order. signs counts the negations taken out of a product, and ok turns false when
// a constant cannot be folded, upon which reassociate keeps the old tree.
struct Chain {
  int fam = 0;
  FeIlaNode* top = nullptr;
  bool effects = false;
  int signs = 0;
  std::vector<Cell> cells;
  bool ok = true;
};

// A nested operator is flattened just if it computes in the type of the top node; otherwise a cut
// between the two would be lost. In sums, pointer and array types may mix, since both are
// addresses.
bool descend(const Chain& ch, const FeIlaNode* n) {
  if (family(n) != ch.fam || n == nullptr) return false;
  if (low(n->ndtype) == low(ch.top->ndtype)) return true;
  return ch.fam == 1 && (is_ptr(n->ndtype) || is_array(n->ndtype)) &&
         (is_ptr(ch.top->ndtype) || is_array(ch.top->ndtype));
}

int neg_kind_of(int fam) { return fam == 1 ? K_SUB : fam == 2 ? K_MUL : fam == 3 ? K_AND : fam == 4 ? K_OR : K_XOR; }
int add_kind_of(int fam) { return fam == 1 ? K_ADD : neg_kind_of(fam); }

// Keeps at most one constant, at the end, and puts the other leaves before it, with larger
// subtrees first and variables of equal size by symbol. From a + 3 + b + 4 the cells become a, b,
// 7 if the symbol of a does not come after that of b.
void place(Chain& ch, Cell c) {
  std::vector<Cell>& v = ch.cells;
  size_t const_at = v.size();
  for (size_t i = 0; i < v.size(); ++i)
    if (is_cnst(v[i].leaf)) const_at = i;
  if (is_cnst(c.leaf)) {
    if (const_at < v.size()) {
      Cell& old = v[const_at];
      const uint16_t t = old.leaf->ndtype;
      Val cv;
      // The new constant is brought to the type of the one already held, and the sum is cut to
      // that type again before it is stored.
      convert(val_of(c.leaf), c.leaf->ndtype, t, cv);
      Val r;
      const int st = fold(c.kind == K_SUB ? K_ADD : c.kind, cil_typeClass(t), val_of(old.leaf), &cv, r);
      if (st < 0) { ch.ok = false; return; }
      note_status(st);
      Val norm;
      convert(r, t, t, norm);
      put_val(old.leaf, norm);
      return;
    }
    v.push_back(c);
    return;
  }
  size_t at = const_at;
  if (!ch.effects) {
    for (size_t i = 0; i < const_at; ++i) {
      FeIlaNode* e = v[i].leaf;
      // A variable met twice cancels in a ^ a and in a - a, where the kinds differ, and is kept
      // just once in a & a and a | a. In a + a both cells stay.
      if (same_var(e, c.leaf)) {
        if ((ch.fam == 1 && e != nullptr && v[i].kind != c.kind) || ch.fam == 5) {
          v.erase(v.begin() + (long)i);
          return;
        }
        if (ch.fam == 3 || ch.fam == 4) return;
      }
    }
    for (size_t i = 0; i < const_at; ++i) {
      FeIlaNode* e = v[i].leaf;
      if ((int8_t)cil_subtreeSize(e) < (int8_t)cil_subtreeSize(c.leaf)) { at = i; break; }
      if (e->ndname == K_VAR && c.leaf->ndname == K_VAR && cil_nodeSymbol(e) > cil_nodeSymbol(c.leaf)) {
        at = i;
        break;
      }
    }
  }
  v.insert(v.begin() + (long)at, c);
}

// Moves signs out of the constants, so that a sum holds just added constants and a signed product
// just non-negative ones. In x - 3 the cell becomes +(-3), and in x * -3 it becomes 3 with one
// more sign.
void leaf(Chain& ch, FeIlaNode* n, bool negated) {
  if (!ch.ok) return;
  if (is_cnst(n)) {
    // The constant is changed as a copy, so the original tree is still intact if the chain is
    // given up.
    FeIlaNode* c = cil_copyTree(1, n);
    const int cls = cil_typeClass(c->ndtype);
    if (ch.fam == 1 && negated) {
      Val r;
      const int st = fold(K_NEG, cls, val_of(c), nullptr, r);
      if (st < 0) { place(ch, Cell{K_SUB, n}); return; }
      Val norm;
      convert(r, c->ndtype, c->ndtype, norm);
      put_val(c, norm);
      negated = false;
    } else if (ch.fam == 2 && cls == 0 && val_of(c).i() < 0) {
      Val r;
      fold(K_NEG, cls, val_of(c), nullptr, r);
      Val norm;
      convert(r, c->ndtype, c->ndtype, norm);
      put_val(c, norm);
      ++ch.signs;
    }
    place(ch, Cell{ch.fam == 1 ? K_ADD : add_kind_of(ch.fam), c});
    return;
  }
  place(ch, Cell{negated ? K_SUB : add_kind_of(ch.fam), n});
}

// Visits the leaves from left to right and carries the sign down. A subtraction turns it for its
// right side, so a - (b - c) yields +a, -b, +c. In a product a negation is counted instead of
// carried.
void walk(Chain& ch, FeIlaNode* n, bool negated, bool is_top) {
  if (!is_top && !descend(ch, n)) {
    leaf(ch, n, negated);
    return;
  }
  FeIlaNode* a = kid(n, 0);
  FeIlaNode* b = a ? a->ndbrother : nullptr;
  if (n->ndname == K_NEG) {
    if (ch.fam == 2) ++ch.signs;
    walk(ch, a, ch.fam == 1 ? !negated : negated, false);
    return;
  }
  walk(ch, a, negated, false);
  walk(ch, b, n->ndname == K_SUB ? !negated : negated, false);
}

// An address plus or minus an offset stays an address, while the difference of two addresses takes
// the type of the top node.
uint16_t chain_type(int kind, uint16_t so_far, uint16_t leaf_type, uint16_t top) {
  const bool pa = is_ptr(so_far) || is_array(so_far), pb = is_ptr(leaf_type) || is_array(leaf_type);
  if (kind == K_ADD) {
    if (pa) return so_far;
    if (pb) return leaf_type;
    return leaf_type;
  }
  if (kind == K_SUB) {
    if (pa && pb) return top;  // the difference of two addresses
    if (pa) return so_far;
  }
  return leaf_type;
}

FeIlaNode* simplify_once(FeIlaNode* n);
FeIlaNode* rewrite(FeIlaNode* n);

// Sets the value-used flag of a node from its parent and position.
void refresh_used(FeIlaNode* n) {
  uint32_t f = cil_optFlags(n) & ~CILF_USED;
  if (!n->ndfather || cil_valueUsed(n->ndfather, cil_childIndex(n))) f |= CILF_USED;
  cil_setOptFlags(n, f);
}

// Flattens a tree of like operators, merges what place can merge and builds it up again leaning to
// the left, with the constant last. Just the topmost node of a group does this, so the leaves are
// collected once.
FeIlaNode* reassociate(FeIlaNode* n) {
  const int fam = family(n);
  if (!fam) return n;
  if (family(n->ndfather) == fam) return n;
  if (has_float(n)) return n;  // floating arithmetic is not associative
  Chain ch;
  ch.fam = fam;
  ch.top = n;
  ch.effects = side(n);
  walk(ch, n, false, true);
  if (!ch.ok) return n;
  std::vector<Cell>& v = ch.cells;
  // Every leaf has cancelled, as in a - a or a ^ a, which leaves zero.
  if (v.empty()) return put(n, int_const(n->ndtype, 0, n));
  // An added leaf is moved to the front, so that -a + b is built as b - a and needs no negation.
  // With effects present the order has to stay.
  if (fam == 1 && v[0].kind == K_SUB && !ch.effects) {
    for (size_t i = 1; i < v.size(); ++i)
      if (v[i].kind == K_ADD) {
        Cell c = v[i];
        v.erase(v.begin() + (long)i);
        v.insert(v.begin(), c);
        break;
      }
  }
  if (fam == 1 && (is_ptr(n->ndtype) || is_array(n->ndtype)) && !ch.effects) {
    // An address stays the first operand of the address arithmetic.
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i].kind == K_ADD && (is_ptr(v[i].leaf->ndtype) || is_array(v[i].leaf->ndtype))) {
        Cell c = v[i];
        v.erase(v.begin() + (long)i);
        v.insert(v.begin(), c);
        break;
      }
  }
  const FeIlaNode* first_leaf = v[0].leaf;
  FeIlaNode* chain = v[0].leaf;
  // No added leaf could be moved to the front, so the first one needs a negation of its own.
  if (v[0].kind == K_SUB) chain = op(K_NEG, chain->ndtype, chain, nullptr, first_leaf);
  for (size_t i = 1; i < v.size(); ++i) {
    const uint16_t t = chain_type(v[i].kind, chain->ndtype, v[i].leaf->ndtype, n->ndtype);
    chain = op(v[i].kind, t, chain, v[i].leaf, first_leaf);
  }
  // Signs cancel in pairs: -a * -3 has two and becomes a * 3, while a * -3 has one and becomes -(a
  // * 3).
  if (fam == 2 && (ch.signs & 1)) {
    chain = op(K_NEG, chain->ndtype, chain, nullptr, first_leaf);
    chain = put(n, chain);
    return rewrite(chain);
  }
  return put(n, chain);
}

// Joins nested shifts in one direction, so that (x << 2) << 3 becomes x << 5. Just the outermost
// shift of a chain acts, and effects in any operand prevent it because the counts are moved away
// from their shifts.
FeIlaNode* shift_chain(FeIlaNode* n) {
  const int k = n->ndname;
  if ((k != K_SHL && k != K_SHR) || side(n)) return n;
  FeIlaNode* a = kid(n, 0);
  if (!a || a->ndname != k || (n->ndfather && n->ndfather->ndname == k)) return n;
  std::vector<FeIlaNode*> counts;
  FeIlaNode* inner = n;
  while (inner->ndname == k) {
    counts.push_back(kid(inner, 1));
    inner = kid(inner, 0);
  }
  FeIlaNode* sum = counts.back();
  // The counts were collected from the outside in, so the last one is the innermost, and adding
  // starts there.
  for (size_t i = counts.size() - 1; i-- > 0;) sum = op(K_ADD, sum->ndtype, sum, counts[i], counts[i]);
  FeIlaNode* s = op(k, n->ndtype, inner, sum, n);
  s = put(n, s);
  // The new sum was not part of the operands already simplified, so it is folded and gets its
  // flags here, now that it hangs below the new shift.
  FeIlaNode* folded = reassociate(sum);
  refresh_used(folded);
  simplify_once(folded);
  return s;
}

// ---- algebraic rewrites -----------------------------------------------------------
bool cnst_is(const FeIlaNode* c, int64_t v) {
  return is_cnst(c) && cil_isConstant(c, (uint32_t)v, (uint32_t)((uint64_t)v >> 32), c->ndtype);
}
// The constant's value as a signed 64-bit integer (integer constants only).
int64_t ival(const FeIlaNode* c) { return cil_nodeValue(c); }
bool int_cnst(const FeIlaNode* c) { return is_cnst(c) && (is_int(c->ndtype) || is_ptr(c->ndtype)); }

// Orders types by width, so that rw_conv can tell narrowing from widening. With float6 set, type
// 0x22 ranks above the 64-bit integers instead of level with the 32-bit ones.
int rank(uint16_t t, bool float6) {
  const int l = low(t);
  if (l == 0x84) return 1;
  if (l <= 1) return 2;
  if (l <= 3) return 3;
  if (l <= 7 || l == 0x80) return 4;
  if (l <= 9) return 5;
  if (l == 0x22) return float6 ? 6 : 4;
  if (l == 0x24) return 7;
  if (l == 0x26) return 8;
  return 0;
}

// Removes conversions that change nothing and inner ones of a pair that the outer one makes
// needless. The result of a conversion is a value and not an object, so its volatile bit is
// dropped first; the comparison with the operand's type depends on that.
FeIlaNode* rw_conv(FeIlaNode* n) {
  n->ndtype &= (uint16_t)~0x4000;
  FeIlaNode* x = n->ndchild;
  if (!x) return n;
  if ((x->ndtype & ~0x4000) == n->ndtype) return put(n, x);
  // Codes 0x04 and 0x06, like 0x05 and 0x07, have the same width and sign, so converting between
  // them does nothing as long as the upper type bytes agree.
  if (is_intlong(n->ndtype) && is_intlong(x->ndtype) && (n->ndtype & 1) == (x->ndtype & 1) &&
      (n->ndtype & 0xFF00) == (x->ndtype & 0xFF00))
    return put(n, x);
  FeIlaNode* p = n->ndfather;
  if (p && p->ndname == K_CONV && !has_float(n) && !is_float(p->ndtype)) {
    const uint16_t xt = x->ndtype, ct = n->ndtype, pt = p->ndtype;
    const bool xint = is_int(xt), xptr = is_ptr(xt);
    // A step narrower than both ends cuts bits for good: going from int through char back to int
    // has to keep the char.
    if (rank(ct, false) < rank(xt, false) && rank(ct, false) < rank(pt, false)) return n;
    const uint16_t ts[3] = {xt, ct, pt};
    for (int i = 0; i < 3; ++i)
      for (int j = i + 1; j < 3; ++j)
        if (rank(ts[i], true) == rank(ts[j], true) && low(ts[i]) != low(ts[j])) return n;
    // Widening in two steps through an unsigned type is not the same as in one: a signed char -1
    // becomes 65535 as an unsigned short and stays so in a long, while the direct way gives -1.
    if (is_signed_int(xt) && is_unsigned(ct) && rank(ct, true) < rank(pt, true)) return n;
    if ((xptr || (xint && (xt & 1))) && is_signed_int(ct) && rank(ct, true) < rank(pt, true) &&
        rank(ct, true) == rank(xt, true))
      return n;
    if (!xint && !xptr && !is_float(xt) && low(xt) != 0x84) return n;
    return put(n, x);
  }
  return n;
}

// Two equal unary operators cancel, and -(a - b) becomes b - a. Floating operands are left out,
// since for a equal to b the two forms give zeros of opposite sign.
FeIlaNode* rw_unary(FeIlaNode* n) {
  FeIlaNode* x = n->ndchild;
  if (!x) return n;
  if (x->ndname == n->ndname && x->ndchild) return put(n, x->ndchild);
  if (n->ndname == K_NEG && x->ndname == K_SUB && !has_float(x)) {
    cil_swapOperands(x);
    x->ndtype = n->ndtype;
    return put(n, x);
  }
  return n;
}

// An indirection and an address-of that meet cancel in either order.
FeIlaNode* rw_ind_addr(FeIlaNode* n) {
  FeIlaNode* x = n->ndchild;
  if (!x) return n;
  if (n->ndname == K_IND && x->ndname == K_ADDR && x->ndchild) {
    FeIlaNode* y = x->ndchild;
    // The operand now stands for the indirection and so takes over its type code and its size
    // word. A K_VAR keeps its size in another payload word, as cil_aggregateSize shows, so there
    // the pair stays as it is.
    if (low(y->ndtype) != low(n->ndtype) || memcmp(y->payload, n->payload, 4) != 0) {
      if (y->ndname == K_VAR) return n;
      y->ndtype = (uint16_t)((y->ndtype & 0xFF00) | low(n->ndtype));
      memcpy(y->payload, n->payload, 4);
    }
    return put(n, y);
  }
  if (n->ndname == K_ADDR && x->ndname == K_IND && x->ndchild) return put(n, x->ndchild);
  return n;
}

// Turns !(a < b) into a >= b. Both operands must be integers, because with a floating NaN both
// relations are false and the two forms differ.
FeIlaNode* rw_lnot(FeIlaNode* n) {
  FeIlaNode* x = n->ndchild;
  if (x && is_relation(x->ndname) && x->ndchild && is_int(x->ndchild->ndtype) && kid(x, 1) &&
      is_int(kid(x, 1)->ndtype)) {
    x->ndname = (uint8_t)cil_swapRelation(x->ndname, true);
    x->ndtype = n->ndtype;
    return put(n, x);
  }
  return n;
}

// Valid just for operators whose operands may change places. Afterwards the rules need to look for
// a constant on the right side alone.
void swap_const_left(FeIlaNode* n) {
  FeIlaNode* a = kid(n, 0);
  FeIlaNode* b = kid(n, 1);
  if (is_cnst(a) && b && !is_cnst(b)) cil_swapOperands(n);
}

FeIlaNode* neg_of(FeIlaNode* n, FeIlaNode* x) { return put(n, op(K_NEG, n->ndtype, x, nullptr, n)); }

// The truth-value rule: whether the node's value is used only as a truth value.
bool truth_only(const FeIlaNode* n) {
  const FeIlaNode* p = n->ndfather;
  if (!p) return false;
  const int i = cil_childIndex(n);
  switch (p->ndname) {
    case 0x12:
    case K_COND: return i == 1;
    case 0x14: return i == 4;
    case 0x16:
    case 0x17: return i != 1;
    default: return false;
  }
}

// Applies the first rule that matches and returns. Rules that drop an operand test for the same
// non-volatile variable or keep the operand through seq_const.
FeIlaNode* rw_binary(FeIlaNode* n) {
  const int k = n->ndname;
  FeIlaNode* x = kid(n, 0);
  FeIlaNode* y = x ? x->ndbrother : nullptr;
  if (!x || !y) return n;
  const uint16_t t = n->ndtype;
  const uint32_t ow = cil_msgstate.option_word;
  switch (k) {
    case K_ADD:
      if (cnst_is(y, 0)) return put(n, x);
      if (cnst_is(x, 0)) return put(n, y);
      return n;
    case K_SUB:
      if (same_var(x, y)) return put(n, int_const(t, 0, n));
      if (cnst_is(x, 0)) return neg_of(n, y);
      if (cnst_is(y, 0)) return put(n, x);
      return n;
    case K_MUL: {
      // Bit 8 of the option word keeps multiplications as written; rw_compound tests it for kind
      // 0x54 too.
      if (ow & 8) return n;
      const FeIlaNode* p = n->ndfather;
      if (p && (p->ndname == K_MUL || (p->ndname == K_SHL && is_cnst(kid(p, 1))))) return n;
      swap_const_left(n);
      x = kid(n, 0);
      y = kid(n, 1);
      if (cnst_is(y, -1)) return neg_of(n, x);
      // Not a plain zero, since x may contain a call or another effect.
      if (cnst_is(y, 0)) return seq_const(n, x, 0, t);
      if (cnst_is(y, 1)) return put(n, x);
      return n;
    }
    case K_DIV: {
      if (same_var(x, y) && (is_int(t) || is_ptr(t))) return put(n, int_const(t, 1, n));
      if (cnst_is(y, 1)) {
        // The quotient had the type of n, so x has to be converted when its own type differs.
        if (low(x->ndtype) != low(t)) return put(n, op(K_CONV, t, x, nullptr, n));
        return put(n, x);
      }
      if (is_signed_int(t) && cnst_is(y, -1)) return neg_of(n, x);
      if (int_cnst(y)) {
        const int64_t v = ival(y);
        // cil_powerOfTwo returns the exponent plus one, or 0 for no power. Dividing by 8 yields 4
        // and thus a shift by 3.
        const int p2 = cil_powerOfTwo((uint32_t)v, (uint32_t)((uint64_t)v >> 32), false);
        // An unsigned char or short variable stays non-negative after widening, so the shift is
        // exact even if the division itself is signed. For other signed values it would round
        // negative quotients differently.
        const bool narrow_var = x->ndname == K_CONV && x->ndchild && x->ndchild->ndname == K_VAR &&
                                (low(x->ndchild->ndtype) == 0x01 || low(x->ndchild->ndtype) == 0x03);
        if (p2 && (is_unsigned(t) || narrow_var)) {
          FeIlaNode* s = op(K_SHR, t, x, int_const(T_INT, p2 - 1, y), n);
          return put(n, s);
        }
      }
      return n;
    }
    case K_REM: {
      if (same_var(x, y)) return put(n, int_const(t, 0, n));
      if (cnst_is(y, 1) || (is_signed_int(t) && cnst_is(y, -1))) return seq_const(n, x, 0, t);
      if (is_unsigned(t) && int_cnst(y)) {
        const int64_t v = ival(y);
        // An unsigned remainder by a power of two is a mask: x % 8 becomes x & 7.
        if (cil_powerOfTwo((uint32_t)v, (uint32_t)((uint64_t)v >> 32), false))
          return put(n, op(K_AND, t, x, int_const(y->ndtype, v - 1, y), n));
      }
      return n;
    }
    case K_SHL:
    case K_SHR:
      if (cnst_is(y, 0)) return put(n, x);
      // These two rules drop the count y altogether, so it has to be a variable whose reading has
      // no effect.
      if (nonvolatile_var(y)) {
        // An arithmetic right shift fills with the sign bit, so -1 stays -1 for any count.
        if (k == K_SHR && is_signed_int(x->ndtype) && cnst_is(x, -1)) return put(n, int_const(t, -1, n));
        if (cnst_is(x, 0)) return put(n, int_const(t, 0, n));
      }
      return n;
    case K_AND:
    case K_OR: {
      swap_const_left(n);
      x = kid(n, 0);
      y = kid(n, 1);
      if (same_var(x, y)) return put(n, x);
      if (k == K_AND && cnst_is(y, 0)) return seq_const(n, x, 0, t);
      if (k == K_OR && cnst_is(y, -1)) return seq_const(n, x, -1, t);
      if ((k == K_AND && cnst_is(y, -1)) || (k == K_OR && cnst_is(y, 0))) {
        // For a truth test the widening of the member changes nothing, as zero stays zero.
        if (truth_only(n) && x->ndname == K_CONV && x->ndchild &&
            (x->ndchild->ndname == K_MEM1 || x->ndchild->ndname == K_MEM2))
          return put(n, x->ndchild);
        return put(n, x);
      }
      if (k == K_OR && ((y->ndname == K_BNOT && same_var(x, y->ndchild)) ||
                        (x->ndname == K_BNOT && same_var(x->ndchild, y))))
        return put(n, int_const(t, -1, n));
      if (k == K_AND && int_cnst(y)) {
        // The conversion above keeps just the low byte or short, so a mask that covers those bits
        // is needless: in (char)(x & 0x1FF), 0x1FF & 0xFF is 0xFF and x alone remains.
        const FeIlaNode* p = n->ndfather;
        if (p && p->ndname == K_CONV && (is_char(p->ndtype) || is_short(p->ndtype))) {
          const int64_t mask = is_char(p->ndtype) ? 0xFF : 0xFFFF;
          if ((ival(y) & mask) == mask) return put(n, x);
        }
        const int64_t v = ival(y);
        // A mask of 0xFF or 0xFFFF becomes a conversion to unsigned char or unsigned short and
        // back. It applies just where the type is wider than the mask.
        if ((v == 0xFFFF || v == 0xFF) && size_of(t) > (v == 0xFF ? 1 : 2)) {
          FeIlaNode* narrow = op(K_CONV, v == 0xFF ? 0x01 : 0x03, x, nullptr, n);
          return put(n, op(K_CONV, t, narrow, nullptr, n));
        }
      }
      return n;
    }
    case K_XOR:
      swap_const_left(n);
      x = kid(n, 0);
      y = kid(n, 1);
      if (same_var(x, y)) return put(n, int_const(t, 0, n));
      if (cnst_is(y, 0)) return put(n, x);
      if (cnst_is(y, -1)) return put(n, op(K_BNOT, t, x, nullptr, n));
      if ((y->ndname == K_BNOT && same_var(x, y->ndchild)) || (x->ndname == K_BNOT && same_var(x->ndchild, y)))
        return put(n, int_const(t, -1, n));
      return n;
    default: return n;
  }
}

// Compound assignments: x op= y.
FeIlaNode* assign_of(FeIlaNode* n, FeIlaNode* x, FeIlaNode* value) {
  return put(n, op(K_ASG, n->ndtype, x, value, n));
}

// The kinds 0x50 to 0x5E are the binary kinds plus 0x10, so 0x56 is x /= y. Most rules turn the
// node into a plain assignment, a cheaper operator or just x.
FeIlaNode* rw_compound(FeIlaNode* n) {
  const int k = n->ndname;
  FeIlaNode* x = kid(n, 0);
  FeIlaNode* y = x ? x->ndbrother : nullptr;
  if (!x || !y) return n;
  const uint16_t t = n->ndtype;
  // x_plain allows the store or the old read of x to vanish, because nothing in x is volatile.
  // x_pure also excludes effects, which is required where x is copied and thus evaluated twice.
  const bool x_plain = !(cil_optFlags(x) & CILF_VOLATILE);
  const bool x_pure = !(cil_optFlags(x) & CILF_SIDE_EFFECT) && x_plain;
  switch (k) {
    case 0x50:
    case 0x51:
      if (cnst_is(y, 0) && x_plain) return put(n, x);
      // Adding a negated value is subtracting it and the other way round. The node is renamed in
      // place, so x is not touched or evaluated again.
      if (y->ndname == K_NEG && y->ndchild) {
        n->ndname = (uint8_t)(k == 0x50 ? 0x51 : 0x50);
        FeIlaNode* inner = y->ndchild;
        cil_replace(y, inner);
        return n;
      }
      if (k == 0x51 && same_var(x, y)) return assign_of(n, x, int_const(t, 0, n));
      return n;
    case 0x54:
      if (cil_msgstate.option_word & 8) return n;
      if (cnst_is(y, 0) && x_plain) return assign_of(n, x, int_const(t, 0, n));
      if (cnst_is(y, 1) && x_plain) return put(n, x);
      // x *= 2 becomes x += x. The copy reads x a second time, hence the limit to a non-volatile
      // variable.
      if (cnst_is(y, 2) && nonvolatile_var(x)) {
        n->ndname = 0x50;
        cil_replace(y, cil_copyTree(0, x));
        return n;
      }
      if (is_signed_int(t) && cnst_is(y, -1) && x_pure)
        return assign_of(n, x, op(K_NEG, t, cil_copyTree(0, x), nullptr, n));
      return n;
    case 0x56:
      if (same_var(x, y) && (is_int(t) || is_ptr(t))) return assign_of(n, x, int_const(t, 1, n));
      if (cnst_is(y, 1) && x_plain) return put(n, x);
      if (is_unsigned(t) && int_cnst(y)) {
        const int64_t v = ival(y);
        const int p2 = cil_powerOfTwo((uint32_t)v, (uint32_t)((uint64_t)v >> 32), false);
        // As in rw_binary, x /= 8 becomes x >>= 3, with p2 being 4. The node keeps its identity,
        // and just the kind and the right operand change.
        if (p2) {
          n->ndname = 0x59;
          cil_replace(y, int_const(T_INT, p2 - 1, y));
          return n;
        }
      }
      if (is_signed_int(t) && cnst_is(y, -1) && x_pure)
        return assign_of(n, x, op(K_NEG, t, cil_copyTree(0, x), nullptr, n));
      return n;
    case 0x57:
      if ((same_var(x, y) || cnst_is(y, 1) || (!is_unsigned(t) && cnst_is(y, -1))) && x_plain)
        return assign_of(n, x, int_const(t, 0, n));
      if (is_unsigned(t) && is_unsigned(x->ndtype) && int_cnst(y)) {
        const int64_t v = ival(y);
        // An unsigned x %= 8 becomes x &= 7.
        if (cil_powerOfTwo((uint32_t)v, (uint32_t)((uint64_t)v >> 32), false)) {
          n->ndname = 0x5C;
          cil_replace(y, int_const(y->ndtype, v - 1, y));
          return n;
        }
      }
      return n;
    case 0x58:
    case 0x59:
      if (cnst_is(y, 0) && x_plain) return put(n, x);
      return n;
    case 0x5C:
    case 0x5E:
      if (same_var(x, y)) return put(n, x);
      if (k == 0x5C && cnst_is(y, 0) && x_plain) return assign_of(n, x, int_const(t, 0, n));
      if (k == 0x5E && cnst_is(y, -1) && x_plain) return assign_of(n, x, int_const(t, -1, n));
      if (((k == 0x5C && cnst_is(y, -1)) || (k == 0x5E && cnst_is(y, 0))) && x_plain) return put(n, x);
      // x &= 0xFF is written as an assignment of x converted to unsigned char and back, which
      // needs a second copy of x.
      if (k == 0x5C && int_cnst(y) && x_pure && (ival(y) == 0xFF || ival(y) == 0xFFFF) &&
          size_of(t) > (ival(y) == 0xFF ? 1 : 2)) {
        FeIlaNode* narrow = op(K_CONV, ival(y) == 0xFF ? 0x01 : 0x03, cil_copyTree(0, x), nullptr, n);
        return assign_of(n, x, op(K_CONV, t, narrow, nullptr, n));
      }
      return n;
    case 0x5D:
      if (same_var(x, y)) return assign_of(n, x, int_const(t, 0, n));
      if (cnst_is(y, 0) && x_plain) return put(n, x);
      return n;
    case K_ASG:
      if (same_var(x, y)) return put(n, x);
      return n;
    default: return n;
  }
}

// Whether a constant of an integer type code lies outside that code's range.
bool out_of_range(const FeIlaNode* c, bool* above) {
  const uint16_t t = c->ndtype;
  const int64_t v = ival(c);
  if (is_unsigned(t)) {
    const int bits = 8 * size_of(t);
    if (bits >= 64) return false;
    if ((uint64_t)v >> bits) {
      *above = true;
      return true;
    }
    return false;
  }
  if (v > cil_typeMax(false, t)) {
    *above = true;
    return true;
  }
  if (v < cil_typeMax(true, t)) {
    *above = false;
    return true;
  }
  return false;
}

// Settles comparisons whose outcome follows from the range of the constant's type, and turns tests
// against zero into logical nots.
FeIlaNode* rw_relation(FeIlaNode* n) {
  const int k = n->ndname;
  FeIlaNode* x = kid(n, 0);
  FeIlaNode* y = x ? x->ndbrother : nullptr;
  if (!x || !y) return n;
  // The constant goes to the right and the relation is mirrored, so 3 < x becomes x > 3. The
  // recursion ends there, because the left side is then no constant.
  if (is_cnst(x) && !is_cnst(y)) {
    cil_swapOperands(n);
    n->ndname = (uint8_t)cil_swapRelation(k, false);
    return rw_relation(n);
  }
  if (same_var(x, y) && (k == K_EQ || k == K_NE)) return put(n, int_const(n->ndtype, k == K_EQ, n));
  if (!int_cnst(y) || !(is_int(y->ndtype) || is_ptr(y->ndtype))) return n;
  const uint16_t yt = y->ndtype;
  bool above = false;
  const bool outside = is_int(yt) && low(yt) <= 0x07 && out_of_range(y, &above);
  if (k == K_EQ || k == K_NE) {
    // A value that the type cannot hold is never equal, so == gives 0 and != gives 1, after x has
    // been evaluated.
    if (outside) return seq_const(n, x, k == K_NE, T_INT);
    if (cnst_is(y, 0)) {
      FeIlaNode* operand = x;
      uint16_t nt = n->ndtype;
      if (truth_only(n) && x->ndname == K_CONV && x->ndchild &&
          (x->ndchild->ndname == K_MEM1 || x->ndchild->ndname == K_MEM2) &&
          (k == K_NE || is_unsigned(x->ndchild->ndtype))) {
        operand = x->ndchild;
        nt = operand->ndtype;
      }
      // x == 0 becomes !x, and x != 0 becomes !!x, which still delivers 0 or 1.
      FeIlaNode* r = op(K_LNOT, nt, operand, nullptr, n);
      if (k == K_NE) r = op(K_LNOT, nt, r, nullptr, n);
      return put(n, r);
    }
    return n;
  }
  int known = -1;
  if (outside) {
    // If the constant lies above the range, x < c and x <= c hold for every x; if it lies below, x
    // > c and x >= c do.
    known = above ? (k == K_LT || k == K_LE) : (k == K_GT || k == K_GE);
  } else if (is_int(yt) || is_ptr(yt)) {
    // At the ends of the range half of the relations are settled: for type 0x01, x > 255 is 0 and
    // x <= 255 is 1. An unsigned 64-bit hi is -1, which still matches, because just equal bit
    // patterns are compared.
    const int64_t v = ival(y), lo = cil_typeMax(true, yt), hi = cil_typeMax(false, yt);
    if ((k == K_LT && v == lo) || (k == K_GT && v == hi)) known = 0;
    if ((k == K_GE && v == lo) || (k == K_LE && v == hi)) known = 1;
  }
  if (known < 0) return n;
  return seq_const(n, x, known, T_INT);
}

// A constant on the left decides the result or leaves the right side alone. For 0 && y and 1 || y
// the right side would never run, so it may go even if it has effects.
FeIlaNode* rw_logical(FeIlaNode* n) {
  const int k = n->ndname;
  FeIlaNode* x = kid(n, 0);
  FeIlaNode* y = x ? x->ndbrother : nullptr;
  if (!x || !y) return n;
  const uint16_t t = n->ndtype;
  if (int_cnst(x)) {
    const bool nz = ival(x) != 0;
    if (k == K_LAND && !nz) return put(n, int_const(t, 0, n));
    if (k == K_LOR && nz) return put(n, int_const(t, 1, n));
    if (int_cnst(y)) return put(n, int_const(t, ival(y) != 0, n));
    // The value of y decides, but the result has to be 0 or 1, so two logical nots normalize it.
    FeIlaNode* r = op(K_LNOT, t, op(K_LNOT, t, y, nullptr, n), nullptr, n);
    return put(n, r);
  }
  if (k == K_LOR) {
    // (v & c1) || (v & c2) and (v | c1) || (v | c2) on one variable.
    auto unwrap = [](FeIlaNode* e) {
      if (e->ndname == K_LNOT && e->ndchild && e->ndchild->ndname == K_LNOT) return e->ndchild->ndchild;
      return e;
    };
    FeIlaNode* a = unwrap(x);
    FeIlaNode* b = unwrap(y);
    // Two tests of one variable become one: (v & 1) || (v & 4) turns into !!(v & 5). The or form
    // must not have been unwrapped from a double not, and the variable must not be volatile
    // because it is read just once afterwards.
    if (a && b && a->ndname == b->ndname && (a->ndname == K_AND || (a->ndname == K_OR && a == x && b == y)) &&
        same_var(kid(a, 0), kid(b, 0)) && int_cnst(kid(a, 1)) && int_cnst(kid(b, 1))) {
      FeIlaNode* c1 = kid(a, 1);
      const int64_t m = cil_cutInt(ival(c1) | ival(kid(b, 1)), c1->ndtype);
      FeIlaNode* mask = int_const(c1->ndtype, m, c1);
      if (a->ndname == K_AND) {
        FeIlaNode* both = op(K_AND, a->ndtype, kid(a, 0), mask, a);
        return put(n, op(K_LNOT, t, op(K_LNOT, t, both, nullptr, n), nullptr, n));
      }
      return put(n, op(K_LOR, t, kid(a, 0), mask, n));
    }
  }
  return n;
}

// Just the chosen arm would have run, so the other one is dropped together with its effects.
FeIlaNode* rw_cond(FeIlaNode* n) {
  FeIlaNode* c = kid(n, 0);
  if (!int_cnst(c) || !kid(n, 2)) return n;
  return put(n, ival(c) ? kid(n, 1) : kid(n, 2));
}

// Replaces a division by a floating constant with a multiplication by its reciprocal: x / 4
// becomes x * 0.25. For a divisor such as 3 the reciprocal is rounded, so the last digits may
// differ, and bit 2 of the aggressive setting has to ask for it.
FeIlaNode* rw_float_div(FeIlaNode* n) {
  if (!(cil_simplifySettings.aggressive & 2)) return n;
  const int k = n->ndname;
  if (k != K_DIV && k != 0x56) return n;
  FeIlaNode* x = kid(n, 0);
  FeIlaNode* y = x ? x->ndbrother : nullptr;
  if (!x || !is_cnst(y) || !is_float(y->ndtype) || low(x->ndtype) != low(n->ndtype) ||
      low(y->ndtype) != low(n->ndtype))
    return n;
  Val ione, one;
  ione.set(1);
  convert(ione, 0x04, y->ndtype, one);
  const Val yv = val_of(y);
  Val r;
  const int st = fold(K_DIV, cil_typeClass(y->ndtype), one, &yv, r);
  if (st < 0) return n;
  note_status(st);
  FeIlaNode* c = cil_newNode(K_CNST, y->ndtype);
  put_val(c, r);
  set_pos(c, y);
  cil_replace(y, c);
  n->ndname = (uint8_t)(k == K_DIV ? K_MUL : 0x54);
  return n;
}

// Picks the rule set by kind. If anything below n is floating, just the reciprocal rule is tried,
// because the algebraic rules hold for integers; conversions go on to rw_conv, which makes its own
// test.
FeIlaNode* rewrite(FeIlaNode* n) {
  const int k = n->ndname;
  if (k != K_CONV && has_float(n)) return rw_float_div(n);
  if (is_compound(k) || k == K_ASG) {
    FeIlaNode* x = n->ndchild;
    // The compound rules build values in the node's type and store them in x, so both must have
    // the same type code.
    if (!x || low(x->ndtype) != low(n->ndtype)) return n;
  }
  switch (k) {
    case K_CONV: return rw_conv(n);
    case K_NEG:
    case K_BNOT: return rw_unary(n);
    case K_IND:
    case K_ADDR: return rw_ind_addr(n);
    case K_LNOT: return rw_lnot(n);
    case K_POSTINC:
    case K_POSTDEC:
      // Nobody reads the old value, so it need not be kept, and the prefix form does the same
      // work.
      if (!used(n)) n->ndname = (uint8_t)(k == K_POSTINC ? K_PREINC : K_PREDEC);
      return n;
    case K_ADD: case K_SUB: case K_MUL: case K_DIV: case K_REM: case K_SHL: case K_SHR: case K_AND: case K_XOR:
    case K_OR: return rw_binary(n);
    case 0x50: case 0x51: case 0x54: case 0x56: case 0x57: case 0x58: case 0x59: case 0x5C: case 0x5D: case 0x5E:
    case K_ASG: return rw_compound(n);
    case K_EQ: case K_NE: case K_LT: case K_LE: case K_GT: case K_GE: return rw_relation(n);
    case K_LAND:
    case K_LOR: return rw_logical(n);
    case K_COND: return rw_cond(n);
    default: return n;
  }
}

// ---- unsigned conversions with float ------------------------------------------------
bool wide_unsigned(uint16_t t) { return is_int(t) && (t & 1) && low(t) != 0x01 && low(t) != 0x03; }

// The pattern is the bit image of a type 0x22 value, which is converted when the constant needs
// another floating type.
FeIlaNode* float_const(uint16_t type, uint32_t pattern, const FeIlaNode* at) {
  FeIlaNode* c = cil_newNode(K_CNST, type);
  Val f;
  f.w[0] = pattern;
  Val out = f;
  if (low(type) != 0x22) convert(f, T_FLOAT, type, out);
  put_val(c, out);
  set_pos(c, at);
  return c;
}

// Expresses conversions between unsigned integers and type 0x22 through signed ones, just in
// assignments, with optimization on and bit 4 of fpu_type set. The adjusted value passes through a
// temporary, so the operand is still evaluated once.
FeIlaNode* unsigned_float(FeIlaNode* n) {
  if (n->ndname != K_ASG || cil_simplifySettings.optimize == 0 || !(cil_simplifySettings.fpu_type & 4)) return n;
  FeIlaNode* r = kid(n, 1);
  if (!r || r->ndname != K_CONV || !r->ndchild) return n;
  FeIlaNode* x = r->ndchild;
  if (low(n->ndtype) == 0x22 && low(r->ndtype) == 0x22 && wide_unsigned(x->ndtype)) {
    FeIlaNode* t = cil_newTemporary(T_FLOAT);
    set_pos(t, x);
    FeIlaNode* xc = cil_copyTree(0, x);
    // The operand is converted as if it were signed and kept in t. A negative result shows that
    // its top bit was set, and then the condition adds the correcting constant.
    FeIlaNode* set = op(K_ASG, T_FLOAT, t, op(K_CONV, T_FLOAT, op(K_CONV, 0x06, xc, nullptr, x), nullptr, x), x);
    FeIlaNode* zero = op(K_CONV, T_FLOAT, int_const(T_INT, 0, x), nullptr, x);
    FeIlaNode* test = op(K_LT, T_INT, set, zero, x);
    FeIlaNode* fix = op(K_ADD, T_FLOAT, cil_copyTree(0, t), float_const(T_FLOAT, 0x4F800000, x), x);
    FeIlaNode* cond = cil_newOperator(K_COND, T_FLOAT, test, fix, cil_copyTree(0, t));
    set_pos(cond, x);
    cil_replace(x, cond);
    return n;
  }
  if (wide_unsigned(n->ndtype) && wide_unsigned(r->ndtype) && low(x->ndtype) == 0x22) {
    const uint16_t xt = x->ndtype;
    FeIlaNode* t = cil_newTemporary(xt);
    set_pos(t, x);
    FeIlaNode* set = op(K_ASG, xt, t, cil_copyTree(0, x), x);
    // In the other direction, a value above the limit is lowered before the signed conversion, and
    // other values go through unchanged.
    FeIlaNode* test = op(K_GT, T_INT, set, float_const(xt, 0x4F000000, x), x);
    FeIlaNode* fix = op(K_SUB, xt, cil_copyTree(0, t), float_const(xt, 0x4F800000, x), x);
    FeIlaNode* cond = cil_newOperator(K_COND, xt, test, fix, cil_copyTree(0, t));
    set_pos(cond, x);
    FeIlaNode* to_long = op(K_CONV, 0x06, cond, nullptr, x);
    cil_replace(x, to_long);
    return n;
  }
  return n;
}

// ---- operand narrowing --------------------------------------------------------------
int narrow_class(uint16_t t, uint16_t o, const uint16_t* u) {
  if (!is_int(t) || !is_int(o)) return 0;
  int c = 0;
  if (!u || size_of(*u) == size_of(t)) {
    if ((is_char(t) && is_int(o)) || (is_short(t) && (is_intlong(o) || low(o) == 0x08 || low(o) == 0x09))) c = 1;
  } else if (is_char(t) && is_short(*u)) {
    if (is_intlong(o)) c = 3;
  } else if (is_short(t) && is_char(*u)) {
    if (is_intlong(o)) c = 5;
  }
  if (c && (t & 1) == (o & 1) && (!u || (*u & 1) == (t & 1))) ++c;
  return c;
}

// Computes (char)(a + b) in char instead of int, when the operands were widened from char or are
// wrapped to it. The low bits of these operators depend just on the low bits of their operands;
// division and remainder do not have that property and face stricter tests.
FeIlaNode* narrow_operator(FeIlaNode* n) {
  const int k = n->ndname;
  FeIlaNode* p = n->ndfather;
  if (!p || p->ndname != K_CONV) return n;
  switch (k) {
    case K_NEG: case K_BNOT: case K_ADD: case K_SUB: case K_MUL: case K_DIV: case K_REM: case K_AND: case K_XOR:
    case K_OR: break;
    default: return n;
  }
  const uint16_t P = p->ndtype;
  // For these kinds the operands must come from exactly the target type, while the others tolerate
  // a difference in sign.
  const bool exact = k == K_NEG || k == K_BNOT || k == K_DIV || k == K_REM;
  for (FeIlaNode* c = n->ndchild; c; c = c->ndbrother) {
    if (c->ndname == K_CONV && c->ndchild) {
      const uint16_t s = c->ndchild->ndtype;
      if (exact ? (s != P) : ((s & ~1) != (P & ~1))) return n;
    } else if (k == K_DIV || k == K_REM) {
      return n;
    }
  }
  const int cls = narrow_class(P, n->ndtype, nullptr);
  if (cls != 1 && cls != 2) return n;
  if ((k == K_DIV || k == K_REM) && cls != 2) return n;
  // The operands are listed first, because replacing or wrapping one changes the brother links
  // that the loop would follow.
  std::vector<FeIlaNode*> kids;
  for (FeIlaNode* c = n->ndchild; c; c = c->ndbrother) kids.push_back(c);
  for (FeIlaNode* c : kids) {
    if (c->ndname == K_CONV && c->ndchild) {
      if (c->ndchild->ndtype == P)
        cil_replace(c, c->ndchild);
      else
        c->ndtype = (uint16_t)((c->ndtype & 0xFF00) | low(P));
    } else {
      FeIlaNode* w = cil_newNode(K_CONV, P);
      set_pos(w, c);
      cil_wrap(c, w);
    }
  }
  n->ndtype = (uint16_t)((n->ndtype & 0xFF00) | low(P));
  // The operator now delivers the target type itself and takes the place of the conversion above.
  // cil_simplify notices this by the changed father.
  cil_replace(p, n);
  return n;
}

// x op= (T)y and x op= (arithmetic wider than short) done in the target's type.
void narrow_compound(FeIlaNode* n) {
  const int k = n->ndname;
  if (!is_compound(k) || k == 0x58 || k == 0x59) return;
  FeIlaNode* x = kid(n, 0);
  FeIlaNode* r = x ? x->ndbrother : nullptr;
  if (!r) return;
  const uint16_t t = x->ndtype;
  const bool divides = k == 0x56 || k == 0x57;
  if (r->ndname == K_CONV && r->ndchild) {
    const uint16_t u = r->ndchild->ndtype;
    const int c = narrow_class(t, r->ndtype, &u);
    // Division needs the even classes, where the signs agree, because a different reading of the
    // top bit changes the quotient.
    if (c == 0 || (divides && (c & 1))) return;
    // Up to class 4 the source is used without its conversion. In classes 5 and 6 it is narrower
    // than the target, so the conversion stays and is aimed at the target's type.
    if (c <= 4)
      cil_replace(r, r->ndchild);
    else
      r->ndtype = (uint16_t)((r->ndtype & 0xFF00) | low(t));
    return;
  }
  if (size_of(r->ndtype) <= 2) return;
  const int c = narrow_class(t, r->ndtype, nullptr);
  if (c != 1 && c != 2) return;
  const int rk = r->ndname;
  // The low bits of these operators follow from the low bits of the right side, so its arithmetic
  // may be done in the narrow type, with its operands converted first.
  if (k == 0x50 || k == 0x51 || k == 0x54 || k == 0x5C || k == 0x5D || k == 0x5E) {
    if (rk != K_ADD && rk != K_SUB && rk != K_MUL && rk != K_AND && rk != K_XOR && rk != K_OR && rk != K_NEG &&
        rk != K_BNOT)
      return;
    r->ndtype = (uint16_t)((r->ndtype & 0xFF00) | low(t));
    std::vector<FeIlaNode*> ops;
    for (FeIlaNode* o = r->ndchild; o; o = o->ndbrother) ops.push_back(o);
    for (FeIlaNode* o : ops) {
      if (o->ndname == K_CONV) {
        o->ndtype = (uint16_t)((o->ndtype & 0xFF00) | low(t));
      } else {
        FeIlaNode* w = cil_newNode(K_CONV, (uint16_t)low(t));
        set_pos(w, o);
        cil_wrap(o, w);
      }
    }
    return;
  }
  if (divides && (t & 1) == (r->ndtype & 1) && (rk == K_NEG || rk == K_BNOT) && r->ndchild &&
      r->ndchild->ndname == K_CONV && r->ndchild->ndchild) {
    FeIlaNode* cv = r->ndchild;
    const uint16_t u = cv->ndchild->ndtype;
    const int cc = narrow_class(t, cv->ndtype, &u);
    if (cc != 2 && cc != 6) return;
    r->ndtype = (uint16_t)((r->ndtype & 0xFF00) | low(t));
    cv->ndchild->ndtype = (uint16_t)((cv->ndchild->ndtype & 0xFF00) | low(t));
    cil_replace(cv, cv->ndchild);
  }
}

// A bitwise and tested only for truth, of a char variable and a small mask.
void narrow_truth_and(FeIlaNode* n) {
  if (n->ndname != K_AND || !truth_only(n)) return;
  FeIlaNode* a = kid(n, 0);
  FeIlaNode* b = a ? a->ndbrother : nullptr;
  if (!b) return;
  auto bare = [](FeIlaNode* e) { return e->ndname == K_CONV && e->ndchild ? e->ndchild : e; };
  FeIlaNode* va = bare(a);
  FeIlaNode* vb = bare(b);
  // The variable may stand on either side, so the pairs are exchanged together to keep a and va
  // matched.
  if (!(va->ndname == K_VAR)) {
    std::swap(a, b);
    std::swap(va, vb);
  }
  if (va->ndname != K_VAR || !is_char(va->ndtype) || !cil_hasTwoStorageFlags(cil_nodeSymbol(va))) return;
  if (!int_cnst(vb) || ival(vb) < 0 || ival(vb) > 255) return;
  const uint16_t ct = (uint16_t)low(va->ndtype);
  if (a != va) cil_replace(a, va);
  FeIlaNode* c = int_const(ct, ival(vb), vb);
  cil_replace(b, c);
  n->ndtype = (uint16_t)((n->ndtype & 0xFF00) | ct);
}

// narrow_operator comes last because it may remove the father of n, while the two before it change
// the tree just below n.
FeIlaNode* narrow(FeIlaNode* n) {
  if (n->ndname < 0x20) return n;
  narrow_compound(n);
  narrow_truth_and(n);
  return narrow_operator(n);
}

// ---- index arithmetic -------------------------------------------------------------
// An array-typed operator carries its size in bytes in its first payload word.
int32_t array_bytes(const FeIlaNode* n) {
  int32_t v;
  memcpy(&v, n->payload, 4);
  return v;
}
bool index_type(uint16_t t) { return is_ptr(t) || low(t) == 0xA0 || low(t) == 0xA4; }

// An existing conversion is aimed at the new type instead of being wrapped in a second one.
void retype_operand(FeIlaNode* o, uint16_t t) {
  if (o->ndname == K_CONV) {
    o->ndtype = (uint16_t)((o->ndtype & 0xFF00) | low(t));
    return;
  }
  FeIlaNode* w = cil_newNode(K_CONV, t);
  set_pos(w, o);
  cil_wrap(o, w);
}

// Handles base + index * size. A constant inside the index is moved out, so that (x + 1) * 4
// becomes x * 4 + 4, and the multiplication is narrowed if the bounds of the array show that a
// short type can hold the product.
void index_add(FeIlaNode* nn) {
  FeIlaNode* base = kid(nn, 0);
  FeIlaNode* m = base ? base->ndbrother : nullptr;
  if (!base || !m || !index_type(nn->ndtype) || !index_type(base->ndtype)) return;
  if (!is_ptr(nn->ndtype) && array_bytes(nn) <= 0) return;
  if (m->ndname != K_MUL || !int_cnst(kid(m, 1))) return;
  const int64_t sz = ival(kid(m, 1));
  // An array limits the offset by its size in bytes, whereas for a pointer just the largest signed
  // 32-bit value is assumed.
  const int64_t n = is_array(base->ndtype) ? array_bytes(nn) : 0x7FFFFFFF;
  FeIlaNode* idx = kid(m, 0);
  FeIlaNode* looked = idx->ndname == K_CONV && idx->ndchild ? idx->ndchild : idx;
  FeIlaNode* cnode = nullptr;
  int64_t c = 0;
  if (looked->ndname == K_ADD && !has_float(looked)) {
    swap_const_left(looked);
    FeIlaNode* k2 = kid(looked, 1);
    if (int_cnst(k2) && ival(k2) != 0) {
      cnode = k2;
      c = ival(k2);
    }
  }
  // The bounds apply to the whole offset, so the part without the constant is shifted: for 40
  // bytes, size 4 and c = 1 it lies between -4 and 36, which fits type 0x00.
  const int64_t lo = cnode ? -c * sz : 0, hi = cnode ? n - c * sz : n;
  static const struct {
    uint16_t type;
    int64_t largest, smallest;
  } table[] = {{0x00, 127, -128}, {0x01, 255, 0}, {0x02, 32767, -32768}, {0x03, 65535, 0}};
  int taken = -1;
  bool fallback = false;
  // The table runs from narrow to wide, and the first fit wins. Without a constant, 200 bytes need
  // type 0x01 and 400 bytes type 0x02.
  for (int i = 0; i < 4 && taken < 0; ++i) {
    const int64_t L = table[i].largest;
    if (cnode) {
      const bool admits = c > 0 ? sz < L / c : (sz > L / c && c * sz + L > n);
      if (!admits) continue;
      fallback = true;
    }
    if (hi <= L && table[i].smallest <= lo) taken = i;
  }
  // A constant that passed the size test is still moved out, even if no short type fits; without
  // one there is nothing left to do.
  if (taken < 0 && !fallback) return;
  FeIlaNode* mul = m;
  if (cnode) {
    // x * s + c * s: m becomes the addition, the former x + c the multiplication.
    FeIlaNode* s_node = kid(m, 1);
    cil_replace(s_node, int_const(s_node->ndtype, c * sz, s_node));
    m->ndname = K_ADD;
    looked->ndname = K_MUL;
    cil_replace(cnode, int_const(cnode->ndtype, sz, cnode));
    mul = looked;
  }
  const bool power = cil_powerOfTwo((uint32_t)sz, (uint32_t)((uint64_t)sz >> 32), false) != 0;
  // Sizes that are powers of two are excluded from the narrow multiplication, as is any cpu_type
  // other than 0.
  if (cil_simplifySettings.cpu_type == 0 && taken >= 0 && !power) {
    const uint16_t nt = table[taken].type;
    mul->ndtype = (uint16_t)((mul->ndtype & 0xFF00) | nt);
    FeIlaNode* s_node = kid(mul, 1);
    if (!s_node) return;
    Val v;
    convert(val_of(s_node), T_ULONG, nt, v);
    FeIlaNode* ns = cil_newNode(K_CNST, nt);
    put_val(ns, v);
    set_pos(ns, s_node);
    cil_replace(s_node, ns);
    retype_operand(kid(mul, 0), nt);
    // The addition above expects a 32-bit value, so the short product is widened again unless a
    // conversion already does that.
    if (!(mul->ndfather && mul->ndfather->ndname == K_CONV)) {
      FeIlaNode* w = cil_newNode(K_CONV, T_ULONG);
      set_pos(w, mul);
      cil_wrap(mul, w);
    }
    return;
  }
  // The product stays wide here, so the conversion above it is moved down to each operand and the
  // multiplication is done in the converted type.
  if (cnode && mul->ndfather && mul->ndfather->ndname == K_CONV) {
    FeIlaNode* p = mul->ndfather;
    const uint16_t pt = p->ndtype;
    mul->ndtype = pt;
    std::vector<FeIlaNode*> ops;
    for (FeIlaNode* o = mul->ndchild; o; o = o->ndbrother) ops.push_back(o);
    for (FeIlaNode* o : ops) {
      FeIlaNode* w = cil_newNode(K_CONV, pt);
      set_pos(w, o);
      cil_wrap(o, w);
    }
    cil_replace(p, mul);
  }
}

// Moves the constant offset out of an indirection with an array type, where it can join the other
// constants of the address sum.
FeIlaNode* index_indirection(FeIlaNode* n) {
  if (n->ndname != K_IND || (low(n->ndtype) != 0xA0 && low(n->ndtype) != 0xA4)) return n;
  FeIlaNode* a = n->ndchild;
  if (!a || a->ndname != K_ADD || !int_cnst(kid(a, 1))) return n;
  // *(p + k) becomes (*p) + k.
  FeIlaNode* p = kid(a, 0);
  FeIlaNode* k = kid(a, 1);
  FeIlaNode* ind = cil_newNode(K_IND, n->ndtype);
  memcpy(ind->payload, n->payload, sizeof n->payload);
  ind->ndattr = n->ndattr;
  set_pos(ind, n);
  FeIlaNode* top = cil_newOperator(K_ADD, a->ndtype, nullptr, nullptr, nullptr);
  memcpy(top->payload, a->payload, sizeof a->payload);
  set_pos(top, a);
  // n must be replaced while the new top is still empty; p and k are then taken over from the old
  // nodes by setting their links.
  cil_replace(n, top);
  // link: top(ind(p), k)
  top->ndchild = ind;
  ind->ndfather = top;
  ind->ndbrother = k;
  k->ndfather = top;
  k->ndbrother = nullptr;
  ind->ndchild = p;
  p->ndfather = ind;
  p->ndbrother = nullptr;
  // Links set by hand do not update the stored sizes, and place sorts by them, so they are
  // computed here from the inside out.
  cil_setSubtreeSize(ind, (uint8_t)(1 + cil_subtreeSize(p)));
  cil_setSubtreeSize(top, (uint8_t)(1 + cil_subtreeSize(ind) + cil_subtreeSize(k)));
  return top;
}

FeIlaNode* index_arithmetic(FeIlaNode* n) {
  if (n->ndname == K_ADD) {
    index_add(n);
    return n;
  }
  return index_indirection(n);
}

// ---- the walk ----------------------------------------------------------------------------
FeIlaNode* finish(FeIlaNode* n) {
  unsigned size = 1;
  uint32_t f = cil_optFlags(n) & ~CILF_CALL;
  if (n->ndname == K_CALL || n->ndname == K_INTR) f |= CILF_CALL;
  for (FeIlaNode* c = n->ndchild; c; c = c->ndbrother) {
    size += cil_subtreeSize(c);
    f |= cil_optFlags(c) & CILF_CALL;
  }
  cil_setSubtreeSize(n, (uint8_t)size);
  cil_setOptFlags(n, f);
  return n;
}

// Step 4 on a node whose operands are simplified.
FeIlaNode* simplify_once(FeIlaNode* n) {
  if (n->ndname < 0x20) return finish(n);
  n = dead_value(n);
  const int k = n->ndname;
  if (k != K_VAR && k != K_CNST && k != K_EMPTY) {
    n = fold_node(n);
    if (n->ndname != K_CNST) n = shift_chain(n);
    if (n->ndname != K_CNST) n = reassociate(n);
    if (n->ndname >= 0x20 && n->ndname != K_CNST && n->ndname != K_VAR && n->ndname != K_EMPTY) n = rewrite(n);
    if (n->ndname == K_ASG) n = unsigned_float(n);
    n = dead_value(n);
  }
  return finish(n);
}

}  // namespace

// Works on the whole subtree and returns the node that now stands in its place; null comes back as
// null.
FeIlaNode* cil_simplify(FeIlaNode* n) {
  if (!n) return n;
  // These flags are rebuilt from the simplified operands below; left as they were, they would keep
  // an effect that no longer exists.
  cil_setOptFlags(n, cil_optFlags(n) & ~(CILF_SIDE_EFFECT | CILF_VOLATILE | CILF_CALL));
  n = index_arithmetic(n);
  n = narrow(n);
  // Narrowing may have put n under another father, so its used flag is determined after that and
  // before the operands ask for theirs.
  refresh_used(n);
  for (FeIlaNode* c = n->ndchild; c;) {
    FeIlaNode* r = cil_simplify(c);
    // The returned node is already simplified, and n itself is out of the tree, so nothing more
    // may be done with n.
    if (r->ndfather != n) return r;  // the child's narrowing took this node's place
    c = r->ndbrother;
  }
  // The operands' effects, as they are now.
  uint32_t f = cil_optFlags(n);
  if (effect_kind(n->ndname)) f |= CILF_SIDE_EFFECT;
  if (is_volatile(n->ndtype)) f |= CILF_VOLATILE;
  for (FeIlaNode* c = n->ndchild; c; c = c->ndbrother) f |= cil_optFlags(c) & (CILF_SIDE_EFFECT | CILF_VOLATILE);
  cil_setOptFlags(n, f);
  return simplify_once(n);
}

// The classes select the arithmetic in convert and fold, which know 0 to 4. Type bit 0x200 moves
// the codes 0x34 and 0x36 to classes of their own. A type without a class ends the run with
// message 4127.
int cil_typeClass(uint16_t type) {
  switch (low(type)) {
    case 0x22: return 2;
    case 0x24: return 3;
    case 0x26: return 4;
    case 0x34: return (type & 0x200) ? 9 : 5;
    case 0x36: return (type & 0x200) ? 10 : 6;
    case 0x44: return 7;
    case 0x46: return 8;
    case 0x80: return 1;
    default:
      if (is_int(type)) return (type & 1) ? 1 : 0;
      cil_msgNoNode(4127);
      frt_exit(4);
  }
}

// lo and hi hold an integer that is brought to the given type before the comparison. Floating
// values are compared bit by bit, so a negative zero does not match 0.
bool cil_isConstant(const FeIlaNode* node, uint32_t lo, uint32_t hi, uint16_t type) {
  if (!node || node->ndname != K_CNST) return false;
  const int64_t v = (int64_t)(((uint64_t)hi << 32) | lo);
  if (is_float(type)) {
    Val in, want;
    in.set(v);
    convert(in, 0x08, type, want);
    Val have = val_of(node);
    if (low(node->ndtype) != low(type)) convert(val_of(node), node->ndtype, type, have);
    const int words = low(type) == 0x22 ? 1 : 2;
    return memcmp(want.w, have.w, 4 * (size_t)words) == 0;
  }
  if (is_float(node->ndtype)) return false;
  if (!is_int(type) && !is_ptr(type)) {
    // Fixed-point and accumulator values: only zero is the same in every form.
    return v == 0 && cil_nodeValue(node) == 0;
  }
  // Cutting both sides makes 255 and -1 equal in type 0x01.
  return cil_cutInt(cil_nodeValue(node), type) == cil_cutInt(v, type);
}

// Returns the exponent plus one, so that 0 can mean no power of two: 1 gives 1, 8 gives 4 and 6
// gives 0. With is_signed set, the sign bit alone does not count as a power.
int cil_powerOfTwo(uint32_t lo, uint32_t hi, bool is_signed) {
  const uint64_t v = ((uint64_t)hi << 32) | lo;
  if (v == 0 || (v & (v - 1))) return 0;
  int k = 0;
  while (!((v >> k) & 1)) ++k;
  if (is_signed && k == 63) return 0;
  return k + 1;
}

// Gives the upper or, with minimum set, the lower end of a type's range: 127 and -128 for type
// 0x00, 65535 and 0 for type 0x03. The largest unsigned 64-bit value does not fit the result and
// is returned as -1, with all bits set.
int64_t cil_typeMax(bool minimum, uint16_t type) {
  const int size = size_of(type);
  if (is_unsigned(type) || is_ptr(type)) {
    if (minimum) return 0;
    return size >= 8 ? -1 : (int64_t)((1ull << (8 * size)) - 1);
  }
  if (size >= 8) return minimum ? INT64_MIN : INT64_MAX;
  const int64_t hi = (int64_t)((1ull << (8 * size - 1)) - 1);
  return minimum ? -hi - 1 : hi;
}

// Does two different things: with negate it gives the relation that holds when the first does not,
// so < becomes >=. Without it, it gives the relation for exchanged operands, so < becomes > and
// equality stays.
int cil_swapRelation(int kind, bool negate) {
  if (negate) {
    switch (kind) {
      case K_EQ: return K_NE;
      case K_NE: return K_EQ;
      case K_LT: return K_GE;
      case K_GE: return K_LT;
      case K_LE: return K_GT;
      case K_GT: return K_LE;
      default: return kind;
    }
  }
  switch (kind) {
    case K_LT: return K_GT;
    case K_GT: return K_LT;
    case K_LE: return K_GE;
    case K_GE: return K_LE;
    default: return kind;
  }
}
