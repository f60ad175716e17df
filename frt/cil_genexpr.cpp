// CIL generation of expressions, constants and calls: one generator per IL
// kind, each writing its node and then its operands in prefix order, the
// value heads of expression nodes, the conversions that change nothing, and
// the pools of the constants CNST nodes refer to.
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "cmn/cif_format.h"
#include "frt/cil_gen.h"
#include "frt/cil_ilread.h"
#include "frt/cil_io.h"
#include "frt/cil_msg.h"
#include "frt/cil_tab.h"
#include "frt/cil_types.h"
#include "frt/frt.h"
#include "frt/ila.h"
#include "frt/ila_write.h"
#include "frt/unit_write.h"

namespace {

// ---- constant pools ---------------------------------------------------------

// One pool per class (and per signedness or base type where the table says
// so); a constant with the same value words and size is shared.
// A pool finds a constant by its value words and size; a unit of many
// distinct constants (a switch of many cases) must not compare them all.
struct ConstKey {
  uint32_t v0, v1, size;
  bool operator==(const ConstKey& o) const { return v0 == o.v0 && v1 == o.v1 && size == o.size; }
};
struct ConstKeyHash {
  size_t operator()(const ConstKey& k) const {
    uint64_t h = ((uint64_t)k.v1 << 32 | k.v0) * 0x9E3779B97F4A7C15ull;
    return (size_t)(h ^ (h >> 29) ^ ((uint64_t)k.size * 0xC2B2AE3D27D4EB4Full));
  }
};
struct Pool {
  std::unordered_map<ConstKey, CilConst*, ConstKeyHash> known;
  void clear() { known.clear(); }
};
Pool g_pools[7];

int pool_of(int cls, uint16_t type) {
  switch (cls) {
    case CILK_INT: return (type & 1) ? 1 : 0;
    case CILK_FLOAT: return 2;
    case CILK_DOUBLE: return 3;
    case CILK_FIXED: return 4;
    case CILK_ACCUM: return (type & 0xFE) == 0x46 ? 6 : 5;
    default: return -1;
  }
}

// ---- heads ------------------------------------------------------------------

uint32_t int_size(uint16_t t) {
  switch (t & 0xFE) {
    case 0x00: return 1;
    case 0x02: return 2;
    case 0x04: case 0x06: return 4;
    case 0x08: return 8;
    default: return 4;
  }
}

void qualifier_bits(CilHead& h, uint16_t t) {
  const uint32_t hi = t >> 8;
  if (hi & 0x40) h.w[0] |= 1u << 13;
  if (hi & 0x20) h.w[0] |= 1u << 14;
  if (hi & 0x04) h.w[0] |= 1u << 21;
  if (hi & 0x08) h.w[0] |= 1u << 22;
  if (hi & 0x02) h.w[0] |= 1u << 23;
  if (hi & 0x01) h.w[0] |= 1u << 24;
  h.w[0] &= ~(1u << 15);
}

constexpr uint32_t kSigned = 2;

CilHead pointer_head(uint8_t code) {
  CilHead h = cil_head(code, 1, 4u << 20);
  h.w[0] |= 1u << 17;
  return h;
}

CilHead int_head(uint8_t code) { return cil_head(code, 1, (4u << 20) | kSigned); }

bool is_array_type(uint16_t t) { return (t & 0xF0) == 0xA0; }
bool is_struct_type(uint16_t t) { return (t & 0xF0) == 0x90; }
bool is_int_type(uint16_t t) { return (t & 0xF0) == 0x00 && (t & 0xFF) <= 0x09; }
bool is_float_type(uint16_t t) { return (t & 0xF0) == 0x20; }
uint8_t alignment_of(uint16_t t) {
  // Structures and arrays carry their alignment in the low bits of the class.
  switch (t & 0x0E) {
    case 0x00: return 1;
    case 0x02: return 2;
    case 0x04: return 4;
    default: return 8;
  }
}

CilSymbol* symbol_of(const FeIlaNode* n) {
  if (!n || n->ndname != 0x70) return nullptr;
  return cil_symbolOf(nd_number(n));
}

CilSlot* slot_of(const FeIlaNode* n) { return n && n->ndname == 0x70 ? cil_slot(nd_number(n)) : nullptr; }

// ---- relations and operator codes -------------------------------------------

int relation_of(int kind) {
  switch (kind) {
    case 0x60: return CIF_REL_EQ;
    case 0x61: return CIF_REL_NE;
    case 0x64: return CIF_REL_LT;
    case 0x65: return CIF_REL_LE;
    case 0x66: return CIF_REL_GT;
    case 0x67: return CIF_REL_GE;
    default: return -1;
  }
}

int operator_code(int kind) {
  switch (kind) {
    case 0x25: return CILC_MINUS;
    case 0x2D: return CILC_BNOT;
    case 0x40: return CILC_ADD;
    case 0x41: return CILC_SUB;
    case 0x44: return CILC_MUL;
    case 0x46: return CILC_DIV;
    case 0x47: return CILC_MOD;
    case 0x48: return CILC_SFTL;
    case 0x49: return CILC_SFTR;
    case 0x4C: return CILC_BAND;
    case 0x4D: return CILC_BXOR;
    case 0x4E: return CILC_BOR;
    case 0x54: return CILC_AMUL;
    case 0x56: return CILC_ADIV;
    case 0x57: return CILC_AMOD;
    case 0x58: return CILC_ASFTL;
    case 0x59: return CILC_ASFTR;
    case 0x5C: return CILC_ABAND;
    case 0x5D: return CILC_ABXOR;
    case 0x5E: return CILC_ABOR;
    default: return -1;
  }
}

FeIlaNode* operand(const FeIlaNode* n, int i) {
  FeIlaNode* c = n->ndchild;
  while (c && --i > 0) c = c->ndbrother;
  return c;
}

// Whether the parent of an array-typed value uses the value (it then stands
// for the array's address).
bool uses_value(const FeIlaNode* n) {
  const FeIlaNode* p = n->ndfather;
  if (!p) return cil_gen.root_value_used;
  switch (p->ndname) {
    case 0x20: case 0x60: case 0x61: case 0x64: case 0x65: case 0x66: case 0x67: case 0x68: case 0x69:
    case 0x40: case 0x41: case 0x6C: case 0x7F: case 0x78: case 0x2C:
      return true;
    case 0x5F: return p->ndchild != n;
    default: return false;
  }
}

// The array variable whose element holds the member an access names
// (a[i].m, a[i][j].m, a[i].in.m, s.in[i].m): the variable at the bottom of
// the direct accesses and of the subscripts of arrays.  None for a member
// of storage reached through a pointer (p->m, p[i].m) and for a member of a
// variable that is no array element (s.m).
CilSymbol* element_owner(const FeIlaNode* n) {
  bool element = false;
  const FeIlaNode* d = n;
  for (;;) {
    while (d && d->ndname == 0x34) d = d->ndchild;
    if (!d || d->ndname != 0x28) break;
    d = d->ndchild;
    while (d && (d->ndname == 0x40 || d->ndname == 0x20 || d->ndname == 0x29)) d = d->ndchild;
    if (!d || !is_array_type(d->ndtype) || (d->ndname != 0x70 && d->ndname != 0x34 && d->ndname != 0x28))
      return nullptr;
    element = true;
  }
  return element && d && d->ndname == 0x70 ? symbol_of(d) : nullptr;
}

// Every symbol reached through an address expression is address-used; for
// the address of a member of an array element, the array: a store through
// the address changes the element's bytes.
void mark_address_used(FeIlaNode* n) {
  while (n) {
    if (n->ndname == 0x70) {
      if (CilSymbol* s = symbol_of(n)) s->flags |= CSF_ADDR_USED;
      return;
    }
    if (n->ndname == 0x34) {
      if (CilSymbol* s = element_owner(n)) s->flags |= CSF_ADDR_USED;
      return;
    }
    if (n->ndname == 0x20 || n->ndname == 0x28 || n->ndname == 0x29) {
      n = n->ndchild;
    } else if (n->ndname == 0x40 || n->ndname == 0x41) {
      mark_address_used(n->ndchild);
      n = n->ndchild ? n->ndchild->ndbrother : nullptr;
    } else {
      return;
    }
  }
}

bool is_member_access(const FeIlaNode* n) { return n && (n->ndname == 0x34 || n->ndname == 0x35); }

// ---- member access ----------------------------------------------------------------

// The chain test: going down the access's object expressions, every member
// access met names the next enclosing member of the candidate.
bool member_chain_ok(const CilSymbol* m, const void* ctx) {
  const auto* access = static_cast<const FeIlaNode*>(ctx);
  const CilSymbol* at = m;
  for (const FeIlaNode* n = access->ndchild; n; n = n->ndchild) {
    if (n->ndname != 0x34) continue;
    const CilSymbol* outer = at->owner;
    if (!outer || outer->symno != nd_word(n, 3)) return false;
    at = outer;
  }
  return true;
}

// The object the members of an access belong to: the structure variable (or
// array of structures) at the bottom of the access's object expressions, or
// else the outermost structure the stream names (a structure reached through
// a pointer, a call or an assignment).
CilSymbol* access_base(const FeIlaNode* n, int64_t* variable) {
  *variable = -1;
  // Down the chain of direct accesses; through a subscript only to an array
  // variable (a[i].m), whose members lie at the offsets within one element.
  const FeIlaNode* d = n->ndchild;
  while (d && d->ndname == 0x34) d = d->ndchild;
  if (d && d->ndname == 0x28) {
    d = d->ndchild;
    while (d && (d->ndname == 0x40 || d->ndname == 0x20 || d->ndname == 0x29)) d = d->ndchild;
    if (d && d->ndname == 0x70 && !is_array_type(d->ndtype)) d = nullptr;
  }
  CilSymbol* leaf = d && d->ndname == 0x70 ? symbol_of(d) : nullptr;
  if (leaf && leaf->first_member) {
    *variable = nd_number(d);
    return leaf;
  }
  const uint32_t ident = nd_outer_ident(n);
  return ident ? cil_symbolOf((int64_t)ident) : nullptr;
}

CilSymbol* member_of(FeIlaNode* n) {
  if (n->work[3]) return static_cast<CilSymbol*>(n->work[3]);
  int64_t variable = -1;
  CilSymbol* base = access_base(n, &variable);
  if (!base) cil_stop(4108);
  uint32_t bits = (uint32_t)nd_word(n, 2) * 8;
  if (n->ndname == 0x35) bits += nd_bitoff(n);
  CilSymbol* m = cil_findMember(base, bits % 8, nd_word(n, 3), bits - bits % 8, member_chain_ok, n);
  if (!m) cil_stop(4108);
  if (m->outno < 0) cil_registerMembers(m);
  if (variable >= 0) cil_registerSymbol(variable);
  n->work[3] = m;
  return m;
}

void array_to_address(FeIlaNode* n) {
  if (!is_array_type(n->ndtype) || !uses_value(n) || n->work[0]) return;
  cil_exprNode(pointer_head(CILC_AMPER));
  if (is_member_access(n)) member_of(n)->flags |= CSF_ADDR_USED;
  mark_address_used(n);
}

// The access that heads a chain of accesses not yet written: its head is the
// one of the DOT or PPNT the chain writes.
FeIlaNode* g_outer_access = nullptr;

CilHead access_head(FeIlaNode* n, uint8_t code) {
  FeIlaNode* h = g_outer_access ? g_outer_access : n;
  g_outer_access = nullptr;
  CilHead head = cil_typeHead(h, code);
  if (is_array_type(h->ndtype)) {
    head.w[0] = (head.w[0] & ~(0x1Fu << 8)) | (6u << 8);
    head.w[2] = 0;
  }
  return head;
}

struct Subscript;
bool recognise_subscript(FeIlaNode* ind, Subscript& r);
void gen_subscript(FeIlaNode* n, const Subscript& r);
// a[i].m: DOT of the subscript; false when the indirection is no subscript.
bool member_of_subscript(FeIlaNode* access, FeIlaNode* ind);

void gen_member(FeIlaNode* n) {
  const bool top = !is_member_access(n->ndfather);
  if (top) g_outer_access = nullptr;
  CilSymbol* m = member_of(n);
  array_to_address(n);
  FeIlaNode* obj = n->ndchild;
  if (!obj) cil_stop(4114);
  switch (obj->ndname) {
    case 0x28: {
      if (member_of_subscript(n, obj)) break;
      // s->m: the structure the pointer designates, then the member.  The
      // alignment goes where the back end reads the indirection's boundary.
      const uint32_t align = alignment_of(obj->ndtype);
      cil_PPNT(access_head(n, CILC_PPNT), 0, 0, 0, align);
      cil_genExpr(obj->ndchild);
      break;
    }
    case 0x70:
      g_outer_access = nullptr;
      break;
    case 0x30: case 0x6C: case 0x5F: case 0x7F:
      cil_DOT(access_head(n, CILC_DOT));
      cil_genExpr(obj);
      break;
    default:
      if (!g_outer_access) g_outer_access = n;
      cil_genExpr(obj);
      break;
  }
  if (top) cil_ID(m, n, false);
}

// ---- generators ----------------------------------------------------------------

void gen_identifier(FeIlaNode* n) {
  CilSlot* sl = slot_of(n);
  if (!sl || !sl->ptr) cil_stop(4108);
  const FeIlaNode* parent = n->ndfather;
  if (sl->kind == SLOT_STRING) {
    auto* c = static_cast<CilConst*>(sl->ptr);
    if (!parent || parent->ndname != 0x29) {
      cil_CONV(0x80);
      cil_exprNode(pointer_head(CILC_AMPER));
    }
    cil_CNST(c);
    return;
  }
  auto* s = static_cast<CilSymbol*>(sl->ptr);
  if (sl->kind == SLOT_STORAGE && s->constant) {
    cil_CNST(s->constant);
    return;
  }
  const bool in_call = parent && parent->ndname == 0x30 && parent->ndchild == n;
  if (s->func) {
    cil_registerFunction(nd_number(n));
    if (!in_call) s->flags |= CSF_ADDR_USED;
  } else {
    cil_registerSymbol(nd_number(n));
  }
  array_to_address(n);
  cil_ID(cil_useCopy(s), n, in_call);
}

void gen_constant(FeIlaNode* n) {
  const uint16_t t = n->ndtype;
  const int base = t & 0xFE;
  uint32_t v[2] = {(uint32_t)nd_word(n, 0), (uint32_t)nd_word(n, 1)};
  int cls;
  uint32_t size;
  if ((t & 0xF0) == 0x00 && base <= 0x08) {
    cls = CILK_INT;
    size = int_size(t);
    if (size == 1) {
      const uint64_t x = (uint64_t)(int64_t)(int8_t)(uint8_t)v[0];
      v[0] = (uint32_t)x;
      v[1] = (uint32_t)(x >> 32);
    } else if (size < 8) {
      v[1] = 0;
    }
  } else if (base == 0x22) {
    cls = CILK_FLOAT, size = 4, v[1] = 0;
  } else if (base == 0x24 || base == 0x26) {
    // The stream holds a double's bits low word first; the pool keeps them so.
    cls = CILK_DOUBLE, size = 8;
  } else if (base == 0x34) {
    cls = CILK_FIXED, size = 2, v[1] = 0;
  } else if (base == 0x36) {
    cls = CILK_FIXED, size = 4, v[1] = 0;
  } else if (base == 0x44) {
    cls = CILK_ACCUM, size = 4;
  } else if (base == 0x46) {
    cls = CILK_ACCUM, size = 8;
  } else {
    cil_stop(4116);
  }
  cil_CNST(cil_makeConstant(cls, t, v, size));
}

void gen_operator(FeIlaNode* n, int code) {
  CilHead h = cil_typeHead(n, (uint8_t)code);
  if (h.w[0] & (1u << 16)) h.w[0] = (h.w[0] & ~(1u << 16)) | (1u << 17);
  cil_exprNode(h);
  for (FeIlaNode* c = n->ndchild; c; c = c->ndbrother) cil_genExpr(c);
}

CilConst* step_constant(const FeIlaNode* n, bool* reversed) {
  const uint16_t t = n->ndtype;
  const int base = t & 0xFE;
  uint32_t v[2] = {1, 0};
  *reversed = false;
  if ((t & 0xFE) == 0x80) {
    v[0] = (uint32_t)nd_number(n);
    return cil_makeConstant(CILK_INT, 0x06, v, 4);
  }
  switch (base) {
    case 0x22: v[0] = 0x3F800000; return cil_makeConstant(CILK_FLOAT, t, v, 4);
    case 0x24: case 0x26: v[0] = 0; v[1] = 0x3FF00000; return cil_makeConstant(CILK_DOUBLE, t, v, 8);
    case 0x08: return cil_makeConstant(CILK_INT, t, v, 8);
    case 0x34: case 0x36:
      // 1.0 has no fixed-point form: the step is -1.0 and the operation turns round.
      *reversed = true;
      v[0] = 0x80000000;
      return cil_makeConstant(CILK_FIXED, t, v, base == 0x34 ? 2 : 4);
    case 0x44: case 0x46:
      v[0] = 0;
      v[1] = 0x00800000;
      return cil_makeConstant(CILK_ACCUM, t, v, base == 0x44 ? 4 : 8);
    default: return cil_makeConstant(CILK_INT, 0x04, v, 4);
  }
}

void gen_increment(FeIlaNode* n) {
  bool reversed = false;
  CilConst* step = step_constant(n, &reversed);
  const bool up = n->ndname == 0x38 || n->ndname == 0x3C;
  const bool postfix = n->ndname == 0x3C || n->ndname == 0x3D;
  cil_flagNode(cil_typeHead(n, (up != reversed) ? CILC_AADD : CILC_ASUB), postfix ? 0x80 : 0);
  cil_genExpr(n->ndchild);
  cil_CNST(step);
}

void gen_assign(FeIlaNode* n) {
  FeIlaNode* left = operand(n, 1);
  FeIlaNode* right = operand(n, 2);
  if (is_struct_type(n->ndtype) || is_array_type(n->ndtype)) {
    CilHead h = cil_typeHead(n, CILC_SASGN);
    h.w[0] = (h.w[0] & ~((0x1Fu << 8) | (1u << 16) | (1u << 17))) | (6u << 8);
    h.w[2] = cil_aggregateSize(n);
    cil_SASGN(h, alignment_of(n->ndtype));
  } else {
    cil_ASGN(cil_typeHead(n, CILC_ASGN));
  }
  cil_genExpr(left);
  cil_genExpr(right);
}

// ---- subscripts -------------------------------------------------------------------

// The symbol an array or pointer base names: an identifier's symbol or an
// access's member.
CilSymbol* base_symbol(FeIlaNode* n) {
  if (!n) return nullptr;
  if (n->ndname == 0x70) return symbol_of(n);
  if (is_member_access(n)) return member_of(n);
  return nullptr;
}

bool is_scaled_index(const FeIlaNode* n) { return n && (n->ndtype & ~0x4000) == 0x07; }

// The source subscript of a scaled index: its first operand, without the
// widening to the index type.
FeIlaNode* index_of(FeIlaNode* scaled) {
  // A long long index is scaled in its own width and then narrowed: the
  // subscript is the index itself, which the subscript scales once more.
  if (scaled->ndname == 0x20 && scaled->ndchild && scaled->ndchild->ndname == 0x44 &&
      (scaled->ndchild->ndtype & 0xFE) == 0x08)
    return scaled->ndchild->ndchild;
  FeIlaNode* s = scaled->ndchild;
  if (s && s->ndname == 0x20 && is_scaled_index(s) && s->ndchild && is_int_type(s->ndchild->ndtype) &&
      (s->ndchild->ndtype & 0xFE) != 0x08)
    s = s->ndchild;
  return s;
}

constexpr int kMaxSubscripts = 6;
struct Subscript {
  FeIlaNode* base = nullptr;
  FeIlaNode* subs[kMaxSubscripts] = {};  // innermost first; null: index 0
  int count = 0;
};

// Whether the indirection `ind` is a subscript a[i], a[i][j]..., collecting
// the subscripts from the outermost level down to the base.
bool recognise_subscript(FeIlaNode* ind, Subscript& r) {
  for (FeIlaNode* cur = ind;;) {
    FeIlaNode* op = cur->ndchild;
    if (!op) break;
    FeIlaNode* next_base = nullptr;
    FeIlaNode* sub = nullptr;
    if (op->ndname == 0x40) {
      FeIlaNode* a = operand(op, 1);
      FeIlaNode* b = operand(op, 2);
      FeIlaNode *idx = nullptr, *other = nullptr;
      if (is_scaled_index(a)) idx = a, other = b;
      else if (is_scaled_index(b)) idx = b, other = a;
      if (!idx || !other) break;
      const bool array = is_array_type(op->ndtype);
      if (!array && (op->ndtype & 0xFE) != 0x80) break;
      // (*&a)[i] is a[i]: the address-of under the indirection goes with it.
      if (other->ndname == 0x28 && other->ndchild && other->ndchild->ndname == 0x29 && other->ndchild->ndchild)
        other = other->ndchild->ndchild;
      bool ok;
      FeIlaNode* inner = other->ndname == 0x28 ? other->ndchild : nullptr;
      if (array && inner && (inner->ndname == 0x40 || inner->ndname == 0x70 || is_member_access(inner))) {
        ok = true;
      } else {
        CilSymbol* s = base_symbol(other);
        if (!s) return false;
        ok = array ? (s->flags & CSF_ARRAY) != 0 : (s->flags & (CSF_POINTER | CSF_ARRAY)) == CSF_POINTER;
      }
      if (!ok) break;
      sub = index_of(idx);
      if (!sub) break;
      next_base = other;
    } else if (op->ndname == 0x28 && is_array_type(op->ndtype)) {
      next_base = op;
    } else if (op->ndname == 0x70 || is_member_access(op)) {
      CilSymbol* s = base_symbol(op);
      if (!s || !(s->flags & CSF_ARRAY)) break;
      next_base = op;
    } else {
      break;
    }
    // Deeper than the collection holds: written as a pointer access.
    if (r.count == kMaxSubscripts) return false;
    r.subs[r.count++] = sub;
    r.base = next_base;
    if (next_base->ndname != 0x28) break;
    cur = next_base;
  }
  return r.count > 0;
}

// The array *p designates, for a pointer to an array p: the pointer's view
// with the pointer's own dimensions; none when the operand names no pointer.
CilSymbol* deref_view(FeIlaNode* ind) {
  if (!ind || ind->ndname != 0x28 || !is_array_type(ind->ndtype)) return nullptr;
  CilSymbol* s = base_symbol(ind->ndchild);
  if (!s || (s->flags & (CSF_POINTER | CSF_ARRAY)) != CSF_POINTER || s->ptr_ndims == 0) return nullptr;
  return cil_arrayView(s, 2, false);
}

CilHead aggregate_ppnt_head() {
  CilHead h = cil_head(CILC_PPNT, 6, 0);
  h.w[0] |= 1u << 16;
  return h;
}

void gen_subscript(FeIlaNode* n, const Subscript& r) {
  array_to_address(n);
  cil_HINDX(cil_typeHead(n, CILC_HINDX));
  FeIlaNode* base = r.base;
  CilSymbol* s = base_symbol(base);
  uint32_t ndims = 0;
  if (s && (s->flags & (CSF_POINTER | CSF_ARRAY)) == CSF_POINTER) {
    // p[i]: the array the pointer designates, with an open first dimension.
    cil_PPNT(aggregate_ppnt_head(), 0, 0, 0, 0);
    cil_genExpr(base);
    CilSymbol* view = cil_arrayView(s, 1, (n->ndtype & 0xFE) == 0x80);
    cil_ID(view, base, false);
    ndims = view->shape ? view->shape->ndims : 0;
  } else {
    base->work[0] = reinterpret_cast<void*>(1);  // the array itself, not its address
    cil_genExpr(base);
    if (s && s->shape) ndims = s->shape->ndims;
    // (*p)[i]: the dimensions are those of the array the pointer designates.
    else if (const CilSymbol* v = deref_view(base)) ndims = v->shape ? v->shape->ndims : 0;
  }
  cil_SUBSL();
  const uint32_t zero[2] = {0, 0};
  for (int i = r.count; i-- > 0;) {
    if (r.subs[i]) cil_genExpr(r.subs[i]);
    else cil_CNST(cil_makeConstant(CILK_INT, 0x04, zero, 4));
  }
  for (uint32_t k = (uint32_t)r.count; k < ndims; ++k) cil_CNST(cil_makeConstant(CILK_INT, 0x04, zero, 4));
  cil_end();
}

bool member_of_subscript(FeIlaNode* access, FeIlaNode* ind) {
  Subscript r;
  if (!recognise_subscript(ind, r)) return false;
  cil_DOT(access_head(access, CILC_DOT));
  gen_subscript(ind, r);
  return true;
}

void gen_indirection(FeIlaNode* n) {
  FeIlaNode* op = n->ndchild;
  // *&x is x itself; an array x whose value is used stands for its address,
  // which is the address-of itself.
  if (op && op->ndname == 0x29) {
    if (is_array_type(n->ndtype) && uses_value(n) && !n->work[0]) {
      cil_genExpr(op);
      return;
    }
    if (n->work[0] && op->ndchild) op->ndchild->work[0] = n->work[0];
    cil_genExpr(op->ndchild);
    return;
  }
  if ((n->ndtype & 0xFE) != 0x82) {
    Subscript r;
    if (recognise_subscript(n, r)) {
      gen_subscript(n, r);
      return;
    }
  }
  if ((n->ndtype & 0xFE) == 0x82) {  // a function designator
    cil_genExpr(op);
    return;
  }
  // An array reached through a pointer whose value is used ((*p)[i] as a
  // pointer, f()[1] of a pointer to rows) stands for its address: the
  // pointer itself.
  if (is_array_type(n->ndtype) && uses_value(n) && !n->work[0]) {
    cil_genExpr(op);
    return;
  }
  CilHead h = cil_typeHead(n, CILC_PPNT);
  uint32_t align = 0;
  if (is_struct_type(n->ndtype)) align = alignment_of(n->ndtype);
  if (is_array_type(n->ndtype)) {
    h.w[0] = (h.w[0] & ~(0x1Fu << 8)) | (6u << 8);
    h.w[2] = 0;
  }
  cil_PPNT(h, 0, 0, 0, align);
  cil_genExpr(op);
  // An array reached through a pointer to it carries the array's view.
  if (const CilSymbol* v = deref_view(n)) cil_ID(v, op, false);
  else cil_null();
}

void gen_address(FeIlaNode* n) {
  FeIlaNode* op = n->ndchild;
  // &*p is p itself.
  if (op && op->ndname == 0x28) {
    cil_genExpr(op->ndchild);
    return;
  }
  CilSlot* sl = slot_of(op);
  if (!(sl && sl->kind == SLOT_STRING)) mark_address_used(op);
  cil_exprNode(pointer_head(CILC_AMPER));
  op->work[0] = reinterpret_cast<void*>(1);  // the operand's address is taken, not its value
  cil_genExpr(op);
}

void gen_conversion(FeIlaNode* n) {
  FeIlaNode* g = cil_dropConversion(n, n->ndfather == nullptr);
  if (g != n) {
    cil_genExpr(g);
    return;
  }
  if (!cil_CONV(n->ndtype)) {
    // Conversions between structures and other types without a value form
    // leave the operand as it is.
    cil_genExpr(n->ndchild);
    return;
  }
  cil_genExpr(n->ndchild);
}

}  // namespace

void cil_resetConstantPools() {
  for (Pool& p : g_pools) p.clear();
}

CilConst* cil_makeConstant(int cls, uint16_t type, const uint32_t value[2], uint32_t size) {
  const int pi = pool_of(cls, type);
  if (cls == CILK_STRING) return cil_stringConstant(value ? reinterpret_cast<const void*>(value) : nullptr, size, type);
  if (cls == CILK_BLOCK) return cil_blockConstant(size, type, false);
  if (pi < 0) cil_stop(4108);
  const ConstKey key{value[0], value[1], size};
  auto& known = g_pools[pi].known;
  if (auto it = known.find(key); it != known.end()) return it->second;
  CilConst* c;
  if (cls == CILK_INT) {
    c = cil_intConstant((uint64_t)value[0] | ((uint64_t)value[1] << 32), size, !(type & 1));
  } else if (cls == CILK_FLOAT || cls == CILK_DOUBLE) {
    c = cil_floatConstant(cls == CILK_DOUBLE, value[0], value[1]);
    if (cls == CILK_DOUBLE && c->size != size) {
      // Kept in single form: the pool still knows it by its double value.
    }
  } else {
    c = cil_make<CilConst>();
    c->cls = (uint8_t)cls;
    c->kind = cls == CILK_FIXED ? CILV_FIXED : CILV_ACCUM;
    c->size = size;
    c->attr = ((size & 0xFF) << 20) | ((type & 1) ? 0u : kSigned);
    c->value[0] = value[0];
    c->value[1] = value[1];
    cil_addConstant(c);
  }
  c->type = type;
  known.emplace(key, c);
  // The pool compares the size it was asked for.
  if (c->size != size) c->size = size;
  return c;
}

CilHead cil_typeHead(const FeIlaNode* node, uint8_t code) {
  const uint16_t t = node->ndtype;
  const uint32_t cls = t & 0xF0, low = t & 0xFF;
  CilHead h;
  if (cls == 0x20) {
    h = cil_head(code, 5, (low & 0xFE) == 0x22 ? 0 : 1);
  } else if (cls == 0x90) {
    h = cil_head(code, 6, cil_aggregateSize(node));
    h.w[0] |= 1u << 19;
  } else if ((low & 0xFE) == 0x80) {
    h = pointer_head(code);
  } else if ((low & 0xFE) == 0x84) {
    h = cil_head(code, 0, 0);
  } else if ((low & 0xFE) == 0x34 || (low & 0xFE) == 0x36) {
    h = cil_head(code, 8, (((low & 0xFE) == 0x34 ? 2u : 4u) << 20) | ((t & 1) ? 0 : kSigned));
  } else if ((low & 0xFE) == 0x44 || (low & 0xFE) == 0x46) {
    h = cil_head(code, 9, (((low & 0xFE) == 0x44 ? 4u : 8u) << 20) | ((t & 1) ? 0 : kSigned));
  } else {
    h = cil_head(code, 1, (int_size(t) << 20) | ((t & 1) ? 0 : kSigned));
  }
  qualifier_bits(h, t);
  if (cls == 0xA0) {
    h.w[0] |= 1u << 16;
    h.w[2] &= ~kSigned;
  }
  return h;
}

CilHead cil_symbolHead(const CilSymbol* s, uint8_t code) {
  CilHead h = cil_head(code, (uint32_t)cil_valueClass(s), s->attr);
  if (s->flags & CSF_POINTER) h.w[0] |= 1u << 17;
  h.w[0] |= ((s->flags >> 18) & 3u) << 13;
  h.w[0] |= ((s->flags2 >> 8) & 0xFu) << 21;
  if (s->flags & CSF_ARRAY) {
    h.w[0] = (h.w[0] & ~(0x1Fu << 8)) | (1u << 8) | (1u << 17);
    h.w[2] = 4u << 20;
  }
  if (s->flags & (CSF_STRUCT | CSF_UNION)) h.w[0] |= 1u << 19;
  return h;
}

CilConst* cil_zeroConstant(const FeIlaNode* node) {
  const uint16_t t = node->ndtype;
  const uint32_t zero[2] = {0, 0};
  switch (t & 0xFE) {
    case 0x24: case 0x26: return cil_makeConstant(CILK_DOUBLE, t, zero, 8);
    case 0x22: return cil_makeConstant(CILK_FLOAT, t, zero, 4);
    case 0x08: return cil_makeConstant(CILK_INT, t, zero, 8);
    case 0x34: return cil_makeConstant(CILK_FIXED, t, zero, 2);
    case 0x36: return cil_makeConstant(CILK_FIXED, t, zero, 4);
    case 0x44: return cil_makeConstant(CILK_ACCUM, t, zero, 4);
    case 0x46: return cil_makeConstant(CILK_ACCUM, t, zero, 8);
    default: return cil_makeConstant(CILK_INT, 0x04, zero, 4);
  }
}

void cil_truthValue(FeIlaNode* node, uint32_t relation) {
  cil_COMP(int_head(CILC_COMP), relation);
  const bool saved = cil_gen.root_value_used;
  cil_gen.root_value_used = true;
  cil_genExpr(node);
  cil_gen.root_value_used = saved;
  cil_CNST(cil_zeroConstant(node));
}

void cil_condition(FeIlaNode* node) {
  const int k = node->ndname;
  if ((k >= 0x60 && k <= 0x69 && k != 0x62 && k != 0x63) || k == 0x2C) cil_genExpr(node);
  else cil_truthValue(node, CIF_REL_NE);
}

FeIlaNode* cil_dropConversion(FeIlaNode* conv, bool at_root) {
  FeIlaNode* op = conv->ndchild;
  if (!op || at_root || op->ndname == 0x6F) return conv;
  const FeIlaNode* parent = conv->ndfather;
  if (parent && parent->ndname == 0x70) return conv;
  const uint16_t ct = (uint16_t)(conv->ndtype & ~0x4000);
  const uint16_t ot = op->ndtype;
  const bool symref = op->ndname == 0x70;
  auto drop = [&]() {
    cil_gen.conv_dropped = true;
    return op;
  };
  // 1. the same integer type
  if (!symref && is_int_type(ct) && is_int_type(ot) && (ct & 0xFF) == (ot & 0xFF)) return drop();
  // 2. a variable of the conversion's signedness: the sizes decide
  if (symref) {
    if (CilSymbol* s0 = symbol_of(op)) {
      CilSymbol* s = s0->copy ? s0->copy : s0;
      if (s->flags & CSF_ARRAY) return conv;
      const bool s_signed = (s->attr & kSigned) != 0;
      const bool c_signed = !(ct & 1);
      if ((s->flags & 0x1F) == CSF_KIND_INT && !(s->flags & (CSF_STRUCT | CSF_UNION)) && s_signed == c_signed &&
          is_int_type(ct)) {
        const uint32_t csize = int_size(ct);
        return s->size == csize ? drop() : conv;
      }
      // 3. a floating variable of the conversion's precision
      if ((s->flags & 0x1F) == CSF_KIND_FLOAT && is_float_type(ct)) {
        const uint32_t sub = s->attr & 7;
        const uint32_t want = (ct & 0xFE) == 0x22 ? 0 : (ct & 0xFE) == 0x24 ? 1 : 2;
        if (sub == want) return drop();
      }
    }
  }
  // 3. the same floating type
  if (!symref && is_float_type(ct) && ct == ot) return drop();
  // 4. the same fixed-point or accumulator type
  const int cb = ct & 0xFE, ob = ot & 0xFE;
  if ((cb == 0x34 || cb == 0x36) && cb == ob && (ct & 0x200) == (ot & 0x200)) return drop();
  if ((cb == 0x44 || cb == 0x46) && cb == ob) return drop();
  // 5. int and long of one signedness
  if ((ct & 0xFF) >= 0x04 && (ct & 0xFF) <= 0x07 && (ot & 0xFF) >= 0x04 && (ot & 0xFF) <= 0x07 &&
      (ct & 1) == (ot & 1) && (ot & 0xF0) == 0)
    return drop();
  return conv;
}

void cil_genExpr(FeIlaNode* n) {
  if (!n) cil_stop(4114);
  const int k = n->ndname;
  const int code = operator_code(k);
  if (code >= 0) {
    gen_operator(n, code);
    return;
  }
  const int rel = relation_of(k);
  if (rel >= 0) {
    CilHead h = cil_typeHead(n, CILC_COMP);
    cil_COMP(h, (uint32_t)rel);
    cil_genExpr(operand(n, 1));
    cil_genExpr(operand(n, 2));
    return;
  }
  switch (k) {
    case 0x20: gen_conversion(n); return;
    case 0x24: cil_genExpr(n->ndchild); return;
    case 0x28: gen_indirection(n); return;
    case 0x29: gen_address(n); return;
    case 0x2C: cil_truthValue(n->ndchild, CIF_REL_EQ); return;
    case 0x30: cil_genCall(n); return;
    case 0x34: case 0x35: gen_member(n); return;
    case 0x38: case 0x39: case 0x3C: case 0x3D: gen_increment(n); return;
    case 0x50: case 0x51:
      cil_flagNode(cil_typeHead(n, k == 0x50 ? CILC_AADD : CILC_ASUB), 0);
      cil_genExpr(operand(n, 1));
      cil_genExpr(operand(n, 2));
      return;
    case 0x5F: gen_assign(n); return;
    case 0x68: case 0x69:
      cil_exprNode(cil_typeHead(n, k == 0x68 ? CILC_SCAND : CILC_SCOR));
      cil_condition(operand(n, 1));
      cil_condition(operand(n, 2));
      return;
    case 0x6C: {
      CilHead h = cil_typeHead(n, CILC_EXPLST);
      if (h.w[0] & (1u << 16)) {
        h.w[0] = (h.w[0] & ~(1u << 16)) | (1u << 17);
        h.w[2] &= ~kSigned;
      }
      cil_exprNode(h);
      cil_genExpr(operand(n, 1));
      cil_genExpr(operand(n, 2));
      cil_end();
      return;
    }
    case 0x6F: return;
    case 0x70: gen_identifier(n); return;
    case 0x71: gen_constant(n); return;
    case 0x7F: {
      CilHead h = cil_typeHead(n, CILC_COND);
      if (h.w[0] & (1u << 16)) {
        h.w[0] = (h.w[0] & ~(1u << 16)) | (1u << 17);
        h.w[2] &= ~kSigned;
      }
      cil_exprNode(h);
      cil_condition(operand(n, 1));
      cil_genExpr(operand(n, 2));
      cil_genExpr(operand(n, 3));
      return;
    }
    default:
      cil_stop(4114);
  }
}

// ---- calls ---------------------------------------------------------------------

void cil_genCall(FeIlaNode* call) {
  FeIlaNode* callee = operand(call, 1);
  FeIlaNode* args = operand(call, 2);
  bool builtin = false;
  std::string name;
  if (callee && callee->ndname == 0x70) {
    CilSymbol* s = symbol_of(callee);
    if (s && s->name) name.assign(s->name->text, (size_t)s->name->length);
    if (name == "setjmp" || name == "setjmp_a") cil_gen.setjmp_called = true;
    cil_registerFunction(nd_number(callee));
    if (s && s->func && (s->func->flags & CFE_BUILTIN)) builtin = true;
    if (cil_gen.fn && (cil_gen.fn->flags & CFE_IFUNC) && s && s->func && !(s->func->flags & CFE_IFUNC)) {
      static const char* const restricted[] = {
          "_builtin_fipr", "_builtin_ftrv", "_builtin_ftrvadd", "_builtin_ftrvsub", "_builtin_add4",
          "_builtin_sub4", "_builtin_mtrx4mul", "_builtin_mtrx4muladd", "_builtin_mtrx4mulsub",
          "_builtin_ld_ext", "_builtin_st_ext", "_builtin_fsca", "_builtin_fsrra", "_builtin_fabs",
          "_builtin_fabsf", "_builtin_sqrt", "_builtin_sqrtf", "_builtin_fsina", "_builtin_fcosa"};
      bool report = name.compare(0, 9, "_builtin_") != 0;
      for (const char* r : restricted)
        if (!report && name.compare(0, std::strlen(r), r) == 0) report = true;
      if (report) cil_msg(1029, call, name.c_str());
    }
  }
  CilHead head = cil_typeHead(call, CILC_FUNC);
  const uint8_t cf = nd_flagbyte(call);
  std::vector<FeIlaNode*> list;
  if (args)
    for (FeIlaNode* a = args->ndchild; a; a = a->ndbrother)
      if (a->ndname != 0x79) list.push_back(a);
  if (builtin && name != "_builtin_asm") cil_builtinCall(call, name, &list);
  if (name == "_builtin_asm") {
    const uint32_t asm_no = list.size() > 0 ? (uint32_t)nd_ival(list[0]) : 0;
    const uint32_t asm_size = list.size() > 1 ? (uint32_t)nd_ival(list[1]) : 0;
    if (cil_gen.fn && (cil_gen.fn->flags & CFE_ASM_BODY)) {
      cil_gen.fn->asm_no = asm_no;
      cil_gen.fn->asm_size = asm_size;
    }
    cil_FUNC(head, 0, asm_no, asm_size, true, builtin, 0, false, false);
    cil_null();
  } else {
    cil_FUNC(head, 0, 0, 0, false, builtin, (uint32_t)nd_number(call), (cf & 1) != 0, (cf & 2) != 0);
    if (list.empty()) {
      cil_null();
    } else {
      cil_ARGL(0);
      // The list holds the arguments last first; the call takes them in source order.
      for (size_t i = list.size(); i-- > 0;) {
        FeIlaNode* a = list[i];
        CilHead ah;
        if (a->ndname == 0x70) {
          CilSlot* sl = slot_of(a);
          if (sl && sl->kind == SLOT_STRING) ah = pointer_head(CILC_ARG);
          else if (CilSymbol* s = symbol_of(a)) ah = cil_symbolHead(s, CILC_ARG);
          else ah = cil_typeHead(a, CILC_ARG);
        } else if (is_array_type(a->ndtype)) {
          ah = pointer_head(CILC_ARG);
        } else {
          ah = cil_typeHead(a, CILC_ARG);
        }
        cil_ARG(ah, 0x60);
        cil_genExpr(a);
      }
      cil_end();
    }
  }
  cil_genExpr(callee);
}
