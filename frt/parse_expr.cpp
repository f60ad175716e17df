// Expressions: a recursive-descent parser by precedence level, from the
// comma operator down to primary expressions.  A name must be declared,
// except directly before `(`, where C89 declares it implicitly as a
// function returning int; an undeclared name elsewhere is message 2225.
// Each level gives back what it knows of its value as an integer constant
// expression, so that case labels, array bounds, bit-field widths and
// enumerator values can be checked, and the expression's type where the
// declarations tell it: `sizeof` is a constant of known value then, and
// member access, subscripts and calls are checked against the types.  An
// operand of unknown type is never reported.
//
// Every operator also becomes at once a node of the IL tree that the
// statement parser writes to the IL stream: the node carries the result's
// type code, and the conversions that the operand types ask for are put
// over the operands as conversion nodes.
#include <cctype>
#include <cstdint>
#include <cstring>

#include "cmn/arith.h"
#include "frt/decl.h"
#include "frt/fold.h"
#include "frt/ila.h"
#include "frt/ila_write.h"
#include "frt/parse.h"
#include "frt/pragma.h"
#include "frt/symreg.h"
#include "frt/symtab.h"

namespace {

// Binary operators by precedence level, lowest first (above `?:`).
const char* const kLevels[][5] = {
    {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="}, {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"},
};
const int kLevelCount = (int)(sizeof kLevels / sizeof kLevels[0]);

const char* const kAssign[] = {"=", "*=", "/=", "%=", "+=", "-=", "<<=", ">>=", "&=", "^=", "|="};

CVal parse_cond_t();
CVal parse_assign_t();
CVal parse_expr_t();
bool is_relational(const std::string& op);

int g_depth = 0;  // nesting of sub-expressions, against runaway recursion

// The tag entry of a structure or union, whose internal number identifies
// the outermost structure of a member access.  Every structure gets its tag
// entry where its specifier is read; one whose block-scope tag was given
// back with its block gets an anonymous one at file scope here, so that it
// lives as long as the type.
uint32_t g_access_tags = 0;
SymEntry* access_tag(TyBlk* st) {
  TyBlk* d = def_ty(st);
  if (!d || !tb_isstruct(d)) return nullptr;
  if (d->tbsymptr) return d->tbsymptr;
  const std::string name = mk_dnm(++g_access_tags);
  auto* e = static_cast<SymEntry*>(ent_sym(sym_hash(name.data(), 8), 4, name.data(), 8, 3));
  e->vttype = d;
  e->vrflag = 0x08;
  d->tbsymptr = e;
  return e;
}

struct Nest {
  Nest() {
    if (++g_depth > 4096) {
      --g_depth;
      ps_msg(ps_tok(), 3022, nullptr);
      frt_exit(4);
    }
  }
  ~Nest() { --g_depth; }
};

bool is_one_of(const char* const* ops, int n) {
  const PTok& t = ps_tok();
  if (t.k != PK_OP) return false;
  for (int i = 0; i < n && ops[i]; ++i)
    if (ps_spelled(t, ops[i])) return true;
  return false;
}

// ---- types of operands ----

int code_of(TyBlk* t) { return t ? ty_code(t) & 0xFF : -1; }
bool is_integer(TyBlk* t) { return t && code_of(t) < 0x10; }
bool is_arith(TyBlk* t) { return t && code_of(t) < 0x50 && !tb_isstruct(t); }
bool is_pointerish(TyBlk* t) { return tb_isptr(t) || tb_isarray(t); }
TyBlk* int_ty() { return tb_basic(0x04); }

// The type after the integer promotions.
TyBlk* promoted(TyBlk* t) {
  if (!is_arith(t)) return t;
  int c = code_of(t);
  return tb_basic(c < 0x04 ? 0x04 : c);
}

// The integer promotions of a bit-field: one of an unsigned type narrower
// than int holds only values an int holds, so its value is an int.  The
// operators that promote their operands take it so.
bool narrow_unsigned_field(const CVal& v) {
  const FeIlaNode* n = v.nd;
  if (!n || n->ndname != 0x35 || !is_integer(v.ty)) return false;
  const int c = code_of(v.ty);
  return (c & 1) && c <= 0x07 && n->payload[3] < 32;
}

// The usual arithmetic conversions of two arithmetic operands.
TyBlk* balanced(TyBlk* a, TyBlk* b) {
  if (!is_arith(a) || !is_arith(b)) return nullptr;
  int c = bal_code(code_of(a), code_of(b));
  return c < 0 ? nullptr : tb_basic(c & 0xFF);
}

// A structure or union under a pointer or array, or null.
TyBlk* pointed_struct(TyBlk* t) {
  if (!is_pointerish(t)) return nullptr;
  TyBlk* p = tb_next(t);
  return tb_isstruct(p) ? p : nullptr;
}

bool struct_complete(TyBlk* s) {
  TyBlk* d = def_ty(s);
  return mem_list(d) || d->tbstsize > 0;
}

// The lvalue flags of an object of this type: modifiable unless an array,
// a function or const.
uint8_t lvalue_of(TyBlk* t) {
  if (!t || tb_isfunc(t)) return 0;
  if (tb_isarray(t) || (ty_code(t) & TY_CONST)) return 2;
  return 3;
}

bool is_scalar(TyBlk* t) { return is_arith(t) || is_pointerish(t) || tb_isfunc(t); }
// A pointer (or array) to an object: not to void or a function.
// (An incomplete structure is no object yet: nothing can be counted in it.)
bool is_objptr(TyBlk* t) {
  if (!is_pointerish(t)) return false;
  TyBlk* e = tb_next(t);
  return !tb_isvoid(e) && !tb_isfunc(e) && !(tb_isstruct(e) && !struct_complete(e));
}
bool is_voidptr(TyBlk* t) { return is_pointerish(t) && tb_isvoid(tb_next(t)); }
bool is_null_const(const CVal& v) { return is_integer(v.ty) && v.kind == CV_INT && v.v == 0; }
// A null pointer constant cast to a pointer type: `(char *)0`.
bool is_null_cast(const CVal& v) {
  const FeIlaNode* n = v.nd;
  if (!n || n->ndname != 0x20 || !is_pointerish(v.ty)) return false;
  const FeIlaNode* k = n->ndchild;
  return k && k->ndname == 0x71 && (k->ndtype & 0xF0) == 0x00 && nd_ival(k) == 0;
}

// The operand checks of a binary operator, where both types are known.
void check_binary(const PTok& at, const std::string& op, const CVal& l, const CVal& r) {
  TyBlk* a = l.ty;
  TyBlk* b = r.ty;
  if (!a || !b) return;
  const char* ins = op.c_str();
  if (op == "*" || op == "/") {
    if (!is_arith(a) || !is_arith(b)) ps_msg(at, 2213, ins);
  } else if (op == "%" || op == "|" || op == "^" || op == "&" || op == "<<" || op == ">>") {
    if (!is_integer(a) || !is_integer(b)) ps_msg(at, 2214, ins);
  } else if (op == "+") {
    if (!(is_arith(a) && is_arith(b)) && !(is_objptr(a) && is_integer(b)) && !(is_integer(a) && is_objptr(b)))
      ps_msg(at, 2215, nullptr);
  } else if (op == "-") {
    if (!(is_arith(a) && is_arith(b)) && !(is_objptr(a) && is_integer(b)) && !(is_objptr(a) && is_objptr(b)))
      ps_msg(at, 2217, nullptr);
    else if (is_objptr(a) && is_objptr(b) && !asg_pointee(a, b))
      ps_msg(at, 1002, "-");
  } else if (op == "||" || op == "&&") {
    if (!is_scalar(a) || !is_scalar(b)) ps_msg(at, 2226, ins);
  } else if (op == "==" || op == "!=") {
    bool pa = is_pointerish(a) || tb_isfunc(a), pb = is_pointerish(b) || tb_isfunc(b);
    if (is_arith(a) && is_arith(b)) return;
    if (pa && pb) {
      // void pointers and null pointer casts compare with any pointer
      if (!is_voidptr(a) && !is_voidptr(b) && !is_null_cast(l) && !is_null_cast(r) && !asg_pointee(a, b))
        ps_msg(at, 1002, nullptr);
      return;
    }
    if ((pa && is_null_const(r)) || (pb && is_null_const(l))) return;
    if ((pa && is_integer(b)) || (pb && is_integer(a))) ps_msg(at, 1001, nullptr);
    else ps_msg(at, 2227, nullptr);
  } else if (op == "<" || op == ">" || op == "<=" || op == ">=") {
    if (is_arith(a) && is_arith(b)) return;
    if (is_pointerish(a) && is_pointerish(b)) {
      if (!(is_voidptr(a) && is_voidptr(b)) && !asg_pointee(a, b)) ps_msg(at, 1002, nullptr);
      return;
    }
    ps_msg(at, 2228, nullptr);
  }
}

// A structure or union with a const member, also in a member structure or
// an array of them: no assignment may store into it as a whole.
bool has_const_member(TyBlk* st) {
  for (MemBlk* m = mem_list(def_ty(st)); m; m = m->stnext) {
    TyBlk* t = m->sttype;
    while (tb_isarray(t)) {
      if (ty_code(t) & TY_CONST) return true;
      t = tb_next(t);
    }
    if (t && (ty_code(t) & TY_CONST)) return true;
    if (tb_isstruct(t) && has_const_member(t)) return true;
  }
  return false;
}

}  // namespace

// A pointer converted as by assignment, to a pointer from a pointer, an
// array or a function: pointed-to types that are not compatible give
// `incompatible` (not when either side points to void), else qualifiers
// that the conversion drops give 1026; then the memory attributes.
void ps_pointer_conversion(const PTok& at, TyBlk* to, TyBlk* from, int incompatible, const char* insertion) {
  if (!asg_ty(to, from) && !is_voidptr(to) && !is_voidptr(from)) ps_msg(at, incompatible, insertion);
  else if (qual_lost(to, from)) ps_msg(at, 1026, nullptr);
  // __X against __Y, an __X or __Y the value lacks, a __circ the target lacks
  const int mem = chk_mem(to, from);
  if (mem & 8) ps_msg(at, 2900, nullptr);
  if (mem & 4) ps_msg(at, 1701, nullptr);
  if (mem & 2) ps_msg(at, 1702, nullptr);
}

namespace {

// The checks of an assignment: the left side a modifiable lvalue, and the
// operand types of the operator.
void check_assign(const PTok& at, const std::string& op, const CVal& l, const CVal& r) {
  if (l.ty && !(l.lv & 1)) {
    ps_msg(at, 2220, op.c_str());
    return;
  }
  TyBlk* a = l.ty;
  TyBlk* b = r.ty;
  if (!a || !b) return;
  if (op == "=") {
    if (is_arith(a) && is_arith(b)) return;
    if (tb_isstruct(a) || tb_isstruct(b)) {
      if (!(tb_isstruct(a) && tb_isstruct(b) && same_def(a, b))) ps_msg(at, 2222, nullptr);
      else if (has_const_member(a)) ps_msg(at, 2220, op.c_str());
      return;
    }
    if (is_pointerish(a) && (is_pointerish(b) || tb_isfunc(b))) {
      ps_pointer_conversion(at, a, b, 1000, nullptr);
      return;
    }
    if (is_pointerish(a) && is_null_const(r)) return;
    ps_msg(at, 2222, nullptr);
  } else if (op == "+=" || op == "-=") {
    if (!(is_arith(a) && is_arith(b)) && !(is_objptr(a) && is_integer(b))) ps_msg(at, 2224, op.c_str());
  } else if (op == "*=" || op == "/=") {
    if (!is_arith(a) || !is_arith(b)) ps_msg(at, 2213, op.c_str());
  } else {
    if (!is_integer(a) || !is_integer(b)) ps_msg(at, 2214, op.c_str());
  }
}

// An integer constant converted to an integer type: cut to its width.
int64_t cut_to(int64_t v, int code) {
  int bits = intTYPE(code);
  if (bits == 0 || bits >= 64) return v;
  uint64_t mask = (1ULL << bits) - 1;
  uint64_t u = (uint64_t)v & mask;
  if (!(code & 1) && (u >> (bits - 1)) & 1) u |= ~mask;
  return (int64_t)u;
}

// Whether a signed operation of constants in a type of `bits` bits (the
// operands already within it) has a value the type cannot hold: a sum,
// difference or product out of its range, the quotient or remainder of the
// most negative value by -1, a left shift whose bits pass the sign bit (a
// one shifted into it, as 1 << 31, stays the type's pattern) or whose count
// reaches the width.
bool signed_overflow(const std::string& op, int64_t x, int64_t y, int bits) {
  const int64_t hi = bits >= 64 ? INT64_MAX : (int64_t)((1ULL << (bits - 1)) - 1), lo = -hi - 1;
  int64_t v = 0;
  if (op == "+") return __builtin_add_overflow(x, y, &v) || v < lo || v > hi;
  if (op == "-") return __builtin_sub_overflow(x, y, &v) || v < lo || v > hi;
  if (op == "*") return __builtin_mul_overflow(x, y, &v) || v < lo || v > hi;
  if (op == "/" || op == "%") return y == -1 && x == lo;
  if (op == "<<") {
    if (y < 0 || x == 0) return false;
    if (y >= bits) return true;
    if (y == 0) return false;
    return x > 0 ? (x >> (bits - y)) != 0 : (x >> (bits - 1 - y)) != -1;
  }
  return false;
}

// The value of sizeof for an expression's type.
CVal size_of_expr(const PTok& at, TyBlk* t, bool designator) {
  CVal v{CV_SIZE, 0, tb_basic(0x07)};
  if (!t) return v;
  long size;
  if (tb_isptr(t)) {
    size = 4;
  } else if (tb_isfunc(t) || tb_isvoid(t) || (tb_isstruct(t) && !struct_complete(t))) {
    ps_msg(at, 2211, nullptr);
    size = 4;
  } else if (tb_isarray(t)) {
    if (t->tbeleno == 0 || !designator) {
      if (t->tbeleno == 0) ps_msg(at, 2211, nullptr);
      size = 4;
    } else {
      size = ty_size(t);
    }
  } else {
    size = get_size(t);
  }
  v.kind = CV_INT;
  v.v = size;
  return v;
}

CVal size_of_type(const PTok& at, TyBlk* t) {
  CVal v{CV_INT, 4, tb_basic(0x07)};
  if (!t) return CVal{CV_SIZE, 0, v.ty};
  if (tb_isfunc(t) || tb_isvoid(t) || (tb_isarray(t) && t->tbeleno == 0)) {
    ps_msg(at, 2211, nullptr);
    return v;
  }
  TyBlk* e = t;
  while (tb_isarray(e)) e = tb_next(e);
  if (tb_isstruct(e) && !struct_complete(e)) {
    ps_msg(at, 2223, nullptr);
    return v;
  }
  v.v = ty_size(t);
  return v;
}


// ---- IL nodes ----

FeIlaNode* new_nd(int kind, const PTok& at) {
  FeIlaNode* n = Ila_NewNode(kind);
  n->ndfile = at.file;
  n->ndline = (uint32_t)at.line;
  n->ndlist = (uint32_t)at.list;
  return n;
}

uint16_t code16(TyBlk* t) { return t ? (uint16_t)ty_code(t) : (uint16_t)0x04; }

void set_ty(FeIlaNode* n, TyBlk* t) {
  if (!n) return;
  n->ndtype = code16(t);
  n->ndattr = t;
}

void drop(FeIlaNode* n) {
  if (n) fre_tree(0, n);
}

// A node over one or two operands; none when an operand has no tree.
FeIlaNode* op_nd(int kind, const PTok& at, TyBlk* ty, FeIlaNode* a, FeIlaNode* b = nullptr, bool two = false) {
  if (!a || (two && !b)) {
    drop(a);
    drop(b);
    return nullptr;
  }
  FeIlaNode* n = new_nd(kind, at);
  set_ty(n, ty);
  set_kids(two ? 2 : 1, n, a, b, nullptr);
  return n;
}

// The operand converted to a type code, when its own differs.
FeIlaNode* conv_to(FeIlaNode* n, int code) {
  if (!n || (n->ndtype & 0xFF) == (code & 0xFF)) return n;
  return mk_cnv(code & 0xFF, n);
}

// A copy of a tree without side effects.
FeIlaNode* copy_tree(const FeIlaNode* n) {
  FeIlaNode* c = Ila_NewNode(n->ndname);
  *c = *n;
  c->ndfather = c->ndchild = c->ndbrother = nullptr;
  FeIlaNode* last = nullptr;
  for (const FeIlaNode* k = n->ndchild; k; k = k->ndbrother) {
    FeIlaNode* x = copy_tree(k);
    x->ndfather = c;
    if (last) last->ndbrother = x;
    else c->ndchild = x;
    last = x;
  }
  return c;
}

// An integer constant of int's range that is not negative.
bool nonnegative_int_const(const CVal& v) {
  return v.kind == CV_INT && is_integer(v.ty) && v.v >= 0 && v.v <= 0x7FFFFFFF && code_of(v.ty) <= 0x05;
}

void promote_field(CVal& v) {
  if (!narrow_unsigned_field(v)) return;
  v.ty = int_ty();
  v.nd = conv_to(v.nd, 0x04);
  v.lv = 0;
}

FeIlaNode* const_nd(const PTok& at, uint16_t code, int64_t v) {
  FeIlaNode* n = new_nd(0x71, at);
  n->ndtype = code;
  nd_setival(n, v);
  return n;
}

// The integer operand of pointer arithmetic scaled by the size of what the
// pointer operand points to; a long long product becomes unsigned long.
FeIlaNode* scaled(const PTok& at, FeIlaNode* ptr, FeIlaNode* i) {
  if (!ptr || !i) return i;
  TyBlk* pt = static_cast<TyBlk*>(ptr->ndattr);
  long size = 1;
  if (pt && tb_next(pt)) {
    TyBlk* e = tb_next(pt);
    size = tb_isvoid(e) || tb_isfunc(e) ? 1 : ty_size(e);
  }
  FeIlaNode* k = const_nd(at, 0x07, size);
  int code = bal_ty(&i, &k);
  FeIlaNode* m = new_nd(0x44, at);
  m->ndtype = (uint16_t)code;
  set_kids(2, m, i, k, nullptr);
  if ((code & 0xFE) == 0x08) m = mk_cnv(0x07, m);
  return m;
}

int node_kind(const std::string& op) {
  static const struct {
    const char* op;
    int kind;
  } kinds[] = {{"+", 0x40},   {"-", 0x41},   {"*", 0x44},   {"/", 0x46},   {"%", 0x47},  {"<<", 0x48},
               {">>", 0x49},  {"&", 0x4C},   {"^", 0x4D},   {"|", 0x4E},   {"+=", 0x50}, {"-=", 0x51},
               {"*=", 0x54},  {"/=", 0x56},  {"%=", 0x57},  {"<<=", 0x58}, {">>=", 0x59}, {"&=", 0x5C},
               {"^=", 0x5D},  {"|=", 0x5E},  {"=", 0x5F},   {"==", 0x60},  {"!=", 0x61}, {"<", 0x64},
               {"<=", 0x65},  {">", 0x66},   {">=", 0x67},  {"&&", 0x68},  {"||", 0x69}};
  for (const auto& k : kinds)
    if (op == k.op) return k.kind;
  frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, 4300, nullptr);
  frt_exit(5);
}

// The tree of a binary operator over two operand trees of known types.
FeIlaNode* binary_nd(const PTok& at, const std::string& op, CVal& l, CVal& r, TyBlk* ty) {
  FeIlaNode* a = l.nd;
  FeIlaNode* b = r.nd;
  l.nd = r.nd = nullptr;
  if (!a || !b) {
    drop(a);
    drop(b);
    return nullptr;
  }
  const int kind = node_kind(op);
  TyBlk* la = l.ty;
  TyBlk* rb = r.ty;
  FeIlaNode* n = new_nd(kind, at);
  if (op == "<<" || op == ">>") {
    if (is_integer(la)) a = conv_to(a, code_of(promoted(la)));
    if (is_integer(rb)) b = conv_to(b, 0x04);
    set_ty(n, ty);
  } else if (op == "&&" || op == "||") {
    set_ty(n, int_ty());
  } else if ((op == "+" || op == "-") && is_pointerish(la) && is_integer(rb)) {
    b = scaled(at, a, b);
    set_ty(n, ty ? ty : la);
  } else if (op == "+" && is_integer(la) && is_pointerish(rb)) {
    a = scaled(at, b, a);
    set_ty(n, ty ? ty : rb);
  } else if (op == "-" && is_pointerish(la) && is_pointerish(rb)) {
    // the difference of the addresses divided by the element size
    n->ndtype = 0x04;
    set_kids(2, n, a, b, nullptr);
    TyBlk* e = tb_next(la);
    long size = e && !tb_isvoid(e) && !tb_isfunc(e) ? ty_size(e) : 1;
    FeIlaNode* d = new_nd(0x46, at);
    d->ndtype = 0x04;
    set_kids(2, d, n, const_nd(at, 0x07, size), nullptr);
    return d;
  } else if (is_arith(la) && is_arith(rb)) {
    int code = bal_ty(&a, &b);
    n->ndtype = (uint16_t)code;
    if (is_relational(op)) set_ty(n, int_ty());
  } else {
    set_ty(n, ty);
    if (is_relational(op)) set_ty(n, int_ty());
  }
  set_kids(2, n, a, b, nullptr);
  return n;
}

int64_t float_bits(const PTok& t) {
  return (int64_t)(((uint64_t)t.fval[0] << 32) | t.fval[1]);
}

// Whether the literal conversion gave a double or long double constant of
// type `code` the single format (as the conversion chooses its precision).
bool single_literal(int code) {
  int mode = fe_cominf ? fe_cominf->fpu : 0;
  if (mode == 1) return true;
  if (mode == 2) return false;
  return (code & 0xFE) == 0x24 && fe_cominf && fe_cominf->double_float;
}

FeIlaNode* constant_nd(const PTok& t) {
  FeIlaNode* n = new_nd(0x71, t);
  n->ndtype = (uint16_t)t.code;
  int cls = t.code & 0xF0;
  if (t.conc == 1) {
    // a float constant is held as its single pattern, whatever form the
    // literal was converted to; the stream writer widens it where float
    // has the double format
    if ((t.code & 0xFE) == 0x22 && fe_cominf && fe_cominf->fpu == 2) {
      uint32_t cell[2] = {t.fval[0], t.fval[1]}, out[2] = {0, 0};
      Cns_DoubleToFloat(cell, out);
      nd_setword(n, 0, (int32_t)out[0]);
    } else if ((t.code & 0xFE) == 0x22) {
      nd_setword(n, 0, (int32_t)t.fval[0]);
    } else if (single_literal(t.code)) {
      // a double or long double constant converted to the single format
      // (double as float, a single-precision unit) is held as the double
      // of that value, as every double constant is; it is exact
      uint32_t cell[2] = {t.fval[0], 0}, out[2] = {0, 0};
      Cns_FloatToDouble(cell, out);
      nd_setival(n, (int64_t)(((uint64_t)out[0] << 32) | out[1]));
    } else {
      nd_setival(n, float_bits(t));
    }
  } else if (cls == 0x30) {
    nd_setword(n, 0, (int32_t)t.fix32);
  } else if (cls == 0x40) {
    nd_setival(n, t.fix64);
  } else {
    nd_setival(n, t.ival);
  }
  return n;
}

// The symbol-table entry of an object or function name in scope.
SymEntry* entry_of(const std::string& name) {
  long len = (long)name.size();
  SymHdr* h = lok_sym(sym_hash(name.data(), len), 12, name.data(), len, 0);
  return h && (h->vtidcode == 3 || h->vtidcode == 4) ? reinterpret_cast<SymEntry*>(h) : nullptr;
}

FeIlaNode* ident_nd(const PTok& t, TyBlk* ty) {
  FeIlaNode* n = new_nd(0x70, t);
  set_ty(n, ty);
  SymEntry* e = entry_of(t.s);
  if (e) {
    nd_setnumber(n, e->vrsymtno);
    nd_setsymentry(n, e);
  }
  if (tb_isfunc(ty)) n->ndflag |= 0x04;
  return n;
}

// The step of ++ and --: the size of what a pointer points to, else 1.
int32_t step_of(TyBlk* t) {
  if (!tb_isptr(t)) return 1;
  TyBlk* e = tb_next(t);
  return e && !tb_isvoid(e) && !tb_isfunc(e) ? (int32_t)ty_size(e) : 1;
}

CVal parse_cast();

// Whether the last primary was a designator of an object (identifier,
// indirection or member): sizeof of an array takes its whole size then.
bool g_designator = false;

CVal parse_primary() {
  const PTok& t = ps_tok();
  g_designator = false;
  switch (t.k) {
    case PK_ID: {
      if (sc_is_typedef(t.s)) {
        ps_msg(t, 2234, nullptr);  // a type name used as an expression
        ps_next();
        return CVal{};
      }
      if (!sc_known(t.s) && !(ps_tok(1).k == PK_OP && ps_tok(1).s == "(")) ps_msg(t, 2225, t.s.c_str());
      CVal v = sc_enum_value(t.s);
      v.ty = sc_known(t.s) ? sc_type(t.s) : nullptr;
      if (v.kind == CV_NONE) {
        v.lv = lvalue_of(v.ty);  // not an enumeration constant
        // an undeclared name before `(` is a function returning int
        TyBlk* nt = v.ty;
        bool implicit = !sc_known(t.s) && ps_tok(1).k == PK_OP && ps_tok(1).s == "(";
        if (implicit) {
          nt = ty_keep(mk_tyblk(0x82, int_ty()));
          sc_declare_implicit(t.s, nt, t);
        }
        v.nd = ident_nd(t, nt);
        if (implicit) v.ty = nt;
      } else {
        v.nd = const_nd(t, 0x04, v.v);
        if (!v.ty) v.ty = int_ty();
      }
      g_designator = v.ty != nullptr && v.kind == CV_NONE;
      sc_use(t.s);
      ps_next();
      return v;
    }
    case PK_CONST: {
      // integer and character constants have their value; floating and
      // fixed-point constants are constants of another type
      CVal v{(t.conc == 2 || t.conc == 3) ? CV_INT : CV_OTHER, t.ival};
      if (t.conc == 2 || t.conc == 3 || t.conc == 1 || t.conc == 5) v.ty = tb_basic(t.code & 0xFF);
      v.nd = constant_nd(t);
      ps_next();
      return v;
    }
    case PK_STR: {
      // an array of char holding the joined literals and their NUL; a wide
      // string an array of wchar_t
      PTok at = t;
      long n = 1;
      bool wide = false;
      std::string bytes;
      while (ps_tok().k == PK_STR) {
        n = ps_tok().ival;
        bytes = ps_tok().bytes;
        wide = ps_tok().code == WCHAR_CODE;
        ps_next();
      }
      g_designator = true;
      TyBlk* element = tb_basic(wide ? WCHAR_CODE : 0x00);
      CVal v{CV_NONE, 0, ty_keep(mk_aryty(element, (int32_t)(wide ? n / 2 : n), at.file, at.line)), 2};
      int32_t number = 0;
      // the records go to the temporary initializer file, which joins the
      // initial-value file at the end of the run, so that a literal met while
      // an initializer's records are being written cannot split them
      if (ent_str(n, bytes.data(), wide ? 0xA2 : 0xA0, &number)) put_strobj(number, n, bytes.data());
      v.nd = new_nd(0x70, at);
      set_ty(v.nd, v.ty);
      nd_setnumber(v.nd, number);
      v.nd->ndflag |= 0x02;
      return v;
    }
    case PK_OP:
      if (t.s == "(") {
        ps_next();
        CVal v = parse_expr_tree();
        ps_expect(")");
        return v;
      }
      break;
    default:
      break;
  }
  ps_syntax();
}

// One argument converted as if assigned to its parameter (`param`, null
// where no prototype gives one): a void argument is 2216; against a
// prototype, an argument that no assignment could convert is 2201 with its
// number, and a pointer argument is checked as a pointer assignment is
// (1016 with the number for pointed-to types that do not agree).
void check_arg(const PTok& at, int number, TyBlk* param, const CVal& a) {
  if (tb_isvoid(a.ty)) {
    ps_msg(at, 2216, nullptr);
    return;
  }
  if (!param || tb_isvoid(param)) return;
  const std::string n = std::to_string(number);
  bool fits;
  if (tb_isstruct(param) || tb_isstruct(a.ty)) {
    fits = tb_isstruct(param) && tb_isstruct(a.ty) && same_def(param, a.ty);
  } else if (is_pointerish(param)) {
    if (is_pointerish(a.ty) || tb_isfunc(a.ty)) {
      ps_pointer_conversion(at, param, a.ty, 1016, n.c_str());
      return;
    }
    fits = is_null_const(a);
  } else {
    fits = is_arith(param) && is_arith(a.ty);
  }
  if (!fits) ps_msg(at, 2201, n.c_str());
}

// The arguments of a call against the callee's prototype: 2202 for too few
// or too many.  They are converted as the prototype (or the default
// promotions) say and held in the list node last argument first.
FeIlaNode* parse_args(const PTok& at, TyBlk* fn, int* count) {
  FeIlaNode* list = new_nd(0x78, at);
  int given = 0;
  bool proto = fn && (fn->tbfunflg & TB_PROTO);
  ProtoArg* param = proto ? fn->tbargls : nullptr;
  if (param && param->pttype && tb_isvoid(param->pttype) && !param->ptargnp) param = nullptr;
  bool broken = false;
  if (!ps_accept(")")) {
    for (;;) {
      const PTok arg_at = ps_tok();
      CVal a = parse_assign_tree();
      ++given;
      if (a.ty) check_arg(arg_at, given, param ? param->pttype : nullptr, a);
      FeIlaNode* n = a.nd;
      if (!n) broken = true;
      if (n && a.ty) {
        if (param && param->pttype) {
          TyBlk* pt = param->pttype;
          if (is_arith(pt) && is_arith(a.ty) && code_of(pt) != code_of(a.ty)) n = mk_cnv(code_of(pt), n);
        } else if (is_integer(a.ty) && code_of(a.ty) < 0x04) {
          n = mk_cnv(0x04, n);
        } else if ((code_of(a.ty) & 0xFE) == 0x22) {
          n = mk_cnv(0x24, n);
        }
      }
      if (n) Ila_InsertFirst(list, n);
      if (param) param = param->ptnext;
      if (ps_accept(")")) break;
      ps_expect(",");
    }
  }
  Ila_AppendChild(list, new_nd(0x79, at));
  *count = given;
  if (broken) {
    drop(list);
    list = nullptr;
  }
  if (!fn || !(fn->tbfunflg & TB_PROTO)) return list;
  int want = fn->tbpargno;
  ProtoArg* first = fn->tbargls;
  if (want == 1 && first && first->pttype && tb_isvoid(first->pttype) && !first->ptargnp) want = 0;
  bool vararg = fn->tbfunflg & TB_VARARG;
  if (given < want || (given > want && !vararg)) ps_msg(at, 2202, nullptr);
  return list;
}

}  // namespace

uint8_t ps_callflags[2] = {0x04, 0};

void ps_note_call(const FeIlaNode* callee) {
  SymEntry* e = callee && callee->ndname == 0x70 && (callee->ndflag & 0x04) ? nd_symentry(callee) : nullptr;
  const NameRec* nr = e ? e->h.name : nullptr;
  if (!nr) {
    ps_callflags[0] = 0;  // through a pointer
    return;
  }
  const char* name = nr->nmtext;
  const long len = nr->nmlen;
  if (bi_trapa_svc_symno != 0 && e->vrsymtno == bi_trapa_svc_symno) {
    ps_callflags[1] |= 0x20;
    return;
  }
  if (find_inlasm(name, len)) {
    ps_callflags[1] |= 0x80;
    return;
  }
  const bool builtin = len > 9 && std::memcmp(name, "_builtin_", 9) == 0;
  if (!builtin || (len >= 15 && std::memcmp(name, "_builtin_strcmp", 15) == 0)) ps_callflags[0] = 0;
}

namespace {

// The postfix operators after a primary expression; any of them makes the
// value no constant.
CVal postfix_tail(CVal v) {
  for (;;) {
    if (ps_is("[") || ps_is("(") || ps_is(".") || ps_is("->") || ps_is("++") || ps_is("--")) v.kind = CV_NONE;
    PTok at = ps_tok();
    if (ps_accept("[")) {
      TyBlk* base = v.ty;
      CVal i = parse_expr_tree();
      ps_expect("]");
      FeIlaNode* bn = v.nd;
      FeIlaNode* in = i.nd;
      if (is_integer(base) && is_pointerish(i.ty)) {
        std::swap(base, i.ty);
        std::swap(bn, in);
      }
      if (base && i.ty && !is_integer(i.ty)) ps_msg(at, 2200, nullptr);
      if (base && !is_objptr(base)) {
        ps_msg(at, 2233, nullptr);
        drop(bn);
        drop(in);
        v = CVal{};
      } else {
        TyBlk* e = base ? tb_next(base) : nullptr;
        FeIlaNode* sum = nullptr;
        if (bn && in) {
          if (is_integer(i.ty)) in = scaled(at, bn, in);
          sum = new_nd(0x40, at);
          set_ty(sum, base);
          set_kids(2, sum, bn, in, nullptr);
        } else {
          drop(bn);
          drop(in);
        }
        v = CVal{CV_NONE, 0, e, lvalue_of(e)};
        v.nd = op_nd(0x28, at, e, sum);
        g_designator = true;
      }
    } else if (ps_accept("(")) {
      TyBlk* fn = v.ty;
      FeIlaNode* callee = v.nd;
      ps_note_call(callee);
      if (tb_isptr(fn) && tb_isfunc(tb_next(fn))) {
        fn = tb_next(fn);
        callee = op_nd(0x28, at, fn, callee);
      }
      if (fn && !tb_isfunc(fn)) {
        ps_msg(at, 2230, nullptr);
        fn = nullptr;
      }
      int count = 0;
      FeIlaNode* args = parse_args(at, fn, &count);
      TyBlk* result = fn ? tb_next(fn) : nullptr;
      v = CVal{CV_NONE, 0, result};
      if (callee && args) {
        v.nd = new_nd(0x30, at);
        set_ty(v.nd, result);
        // The count comes from the function type: after a prototype with
        // "...", the number of its named parameters, which is where the
        // callee's stacked arguments begin.
        nd_setnumber(v.nd, fn && (fn->tbfunflg & TB_VARARG) ? fn->tbargno : count);
        uint8_t flags = 0;
        if (fn && !(fn->tbfunflg & TB_PROTO)) flags |= 0x01;
        if (fn && (fn->tbfunflg & TB_VARARG)) flags |= 0x02;
        nd_setflagbyte(v.nd, flags);
        set_kids(2, v.nd, callee, args, nullptr);
      } else {
        drop(callee);
        drop(args);
      }
      g_designator = false;
    } else if (ps_is(".") || ps_is("->")) {
      bool arrow = ps_is("->");
      ps_next();
      if (ps_tok().k != PK_ID) ps_syntax();
      std::string name = ps_tok().s;
      PTok nt = ps_tok();
      ps_next();
      TyBlk* st = nullptr;
      if (v.ty) {
        st = arrow ? pointed_struct(v.ty) : (tb_isstruct(v.ty) ? v.ty : nullptr);
        if (!st) ps_msg(at, arrow ? 2204 : 2203, nullptr);
      }
      TyBlk* mt = nullptr;
      MemBlk* m = nullptr;
      if (st) {
        m = st_member(st, name.data(), (int32_t)name.size());
        // an incomplete structure has no members to name yet
        if (!m) ps_msg(nt, 2205, name.c_str());
        if (m) mt = m->sttype;
      }
      uint8_t lv = lvalue_of(mt);
      if (!arrow) lv &= v.lv;
      if (st && (ty_code(st) & TY_CONST)) lv &= 2;
      FeIlaNode* object = v.nd;
      int32_t outer = 0;
      // The outermost structure of a chain of accesses is identified by the
      // object it names, else by its tag's internal number.
      uint32_t ident[2] = {0, 0};
      if (object && arrow) {
        object = op_nd(0x28, at, st, object);
      } else if (object && object->ndname == 0x34) {
        outer = nd_word(object, 2);
        ident[0] = (uint32_t)nd_word(object, 4);
        ident[1] = (uint32_t)nd_word(object, 5);
      } else if (object && object->ndname == 0x70) {
        ident[0] = (uint32_t)nd_number(object);
      }
      if (object && object->ndname != 0x34 && st)
        if (SymEntry* tag = access_tag(st)) ident[1] = (uint32_t)tag->vrintrno;
      v = CVal{CV_NONE, 0, mt, lv};
      if (object && m) {
        v.nd = new_nd(m->stbitflg ? 0x35 : 0x34, nt);
        set_ty(v.nd, mt);
        NdMember d{};
        d.bitoff = (uint8_t)m->stbitoff;
        d.bitsz = (uint8_t)m->stbitsz;
        d.stroff = m->ststroff;
        d.outer_offset = outer + m->ststroff;
        d.member_no = m->stsymtno;
        d.ident[0] = ident[0];
        d.ident[1] = ident[1];
        nd_setmember(v.nd, d);
        Ila_InsertFirst(v.nd, object);
      } else {
        drop(object);
      }
      g_designator = mt != nullptr;
    } else if (ps_is("++") || ps_is("--")) {
      if (v.ty && !(v.lv & 1)) ps_msg(at, 2206, at.s.c_str());
      else if (v.ty && !is_arith(v.ty) && !is_objptr(v.ty)) ps_msg(at, 2221, at.s.c_str());
      ps_next();
      v.nd = op_nd(at.s == "++" ? 0x3C : 0x3D, at, v.ty, v.nd);
      if (v.nd) nd_setnumber(v.nd, step_of(v.ty));
      v.lv = 0;
      g_designator = false;
    } else {
      return v;
    }
  }
}

CVal parse_postfix() { return postfix_tail(parse_primary()); }

CVal sizeof_value(CVal v, FeIlaNode* operand, const PTok& at) {
  drop(operand);
  v.nd = const_nd(at, 0x07, v.kind == CV_INT ? v.v : 4);
  return v;
}

CVal parse_unary() {
  Nest nest;
  const PTok& t = ps_tok();
  if (t.k == PK_OP && (t.s == "++" || t.s == "--")) {
    PTok at = t;
    ps_next();
    CVal v = parse_unary();
    if (v.ty && !(v.lv & 1)) ps_msg(at, 2206, at.s.c_str());
    else if (v.ty && !is_arith(v.ty) && !is_objptr(v.ty)) ps_msg(at, 2232, at.s.c_str());
    g_designator = false;
    CVal r{CV_NONE, 0, v.ty};
    r.nd = op_nd(at.s == "++" ? 0x38 : 0x39, at, v.ty, v.nd);
    if (r.nd) nd_setnumber(r.nd, step_of(v.ty));
    return r;
  }
  if (t.k == PK_OP && (t.s == "&" || t.s == "*" || t.s == "+" || t.s == "-" || t.s == "~" || t.s == "!")) {
    char op = t.s[0];
    PTok at = t;
    ps_next();
    CVal v = parse_cast();
    if (op == '&') {
      // an lvalue or a function designator: not a value (&&a, &3, &(a + 1),
      // &n++), nor a bit-field
      if (v.ty && !(v.lv & 2) && !tb_isfunc(v.ty)) {
        ps_msg(at, 2238, "&");
        v.lv = 0;
        return v;
      }
      if (v.nd && v.nd->ndname == 0x35) {
        ps_msg(at, 2231, nullptr);
        v.lv = 0;
        return v;
      }
      TyBlk* p = v.ty ? ty_keep(mk_point(v.ty, 0, at.file, at.line)) : nullptr;
      g_designator = false;
      CVal r{CV_NONE, 0, p};
      // A register variable has no address; the node is still built.
      const FeIlaNode* designated = v.nd;
      while (designated && designated->ndname == 0x20) designated = designated->ndchild;
      if (designated && designated->ndname == 0x70) {
        const SymEntry* e = nd_symentry(designated);
        if (e && (e->vrmode == 6 || e->vrmode == 8)) ps_msg(at, 2101, nullptr);
      }
      if (v.nd && v.nd->ndname == 0x70 && (v.nd->ndflag & 0x04)) {
        r.nd = v.nd;  // the address of a function is its designator
        r.nd->ndflag &= (uint8_t)~0x04;
      } else {
        r.nd = op_nd(0x29, at, p, v.nd);
      }
      return r;
    }
    if (op == '*') {
      TyBlk* p = nullptr;
      if (is_pointerish(v.ty)) p = tb_next(v.ty);
      else if (tb_isfunc(v.ty)) p = v.ty;
      else if (v.ty) ps_msg(at, 2208, nullptr);
      g_designator = p != nullptr;
      CVal r{CV_NONE, 0, p, lvalue_of(p)};
      r.nd = tb_isfunc(v.ty) ? v.nd : op_nd(0x28, at, p, v.nd);
      return r;
    }
    g_designator = false;
    promote_field(v);
    // ! takes a scalar, ~ an integer, unary + and - an arithmetic operand
    if (v.ty) {
      if (op == '!' && !is_scalar(v.ty)) ps_msg(at, 2207, "!");
      else if (op == '~' && !is_integer(v.ty)) ps_msg(at, 2210, "~");
      else if ((op == '+' || op == '-') && !is_arith(v.ty)) ps_msg(at, 2209, op == '+' ? "+" : "-");
    }
    TyBlk* ty = op == '!' ? int_ty() : promoted(v.ty);
    FeIlaNode* operand = v.nd;
    if (op != '!' && ty && is_arith(ty)) operand = conv_to(operand, code_of(ty));
    FeIlaNode* n = op_nd(op == '+' ? 0x24 : op == '-' ? 0x25 : op == '~' ? 0x2D : 0x2C, at, ty, operand);
    if (v.kind != CV_INT) {
      CVal r = v.kind == CV_NONE ? CVal{CV_NONE, 0, ty} : CVal{op == '!' ? CV_SIZE : v.kind, 0, ty};
      r.nd = n;
      return r;
    }
    uint64_t u = (uint64_t)v.v;
    if (op == '-' && !v.overflow && is_integer(ty) && !(code_of(ty) & 1) && intTYPE(code_of(ty)) >= 32 &&
        signed_overflow("-", 0, cut_to(v.v, code_of(ty)), intTYPE(code_of(ty)))) {
      ps_msg(at, 1201, nullptr);
      v.overflow = true;
    }
    if (op == '-') v.v = (int64_t)(0 - u);
    else if (op == '~') v.v = (int64_t)~u;
    else if (op == '!') v.v = v.v == 0;
    v.ty = ty;
    v.nd = n;
    return v;
  }
  if (t.k == PK_KW && t.s == "sizeof") {
    // an integer constant; its value is known when the operand's type is
    PTok at = t;
    ps_next();
    if (ps_is("(")) {
      const PTok& n = ps_tok(1);
      if (n.k == PK_KW || n.k == PK_ID) {
        ps_next();
        if (ps_type_name_start()) {
          TyBlk* ty = parse_type_name();
          ps_expect(")");
          return sizeof_value(size_of_type(at, ty), nullptr, at);
        }
        CVal e = parse_expr_tree();
        ps_expect(")");
        e = postfix_tail(e);
        return sizeof_value(size_of_expr(at, e.ty, g_designator), e.nd, at);
      }
    }
    CVal e = parse_unary();
    return sizeof_value(size_of_expr(at, e.ty, g_designator), e.nd, at);
  }
  if (t.k == PK_KW && (t.s == "__sectop" || t.s == "__secend" || t.s == "__secsize")) {
    // section address operators: ( "section name" ); the value is the
    // address of an external symbol the linker defines for the section
    PTok at = t;
    const char* prefix = t.s == "__sectop" ? "#top" : t.s == "__secend" ? "#end" : "#siz";
    bool size = t.s == "__secsize";
    ps_next();
    ps_expect("(");
    if (ps_tok().k != PK_STR) ps_syntax();
    PTok str = ps_tok();
    std::string bytes;
    while (ps_tok().k == PK_STR) {
      bytes = ps_tok().bytes;
      ps_next();
    }
    ps_expect(")");
    std::string section = bytes.substr(0, bytes.find('\0'));
    auto ident_head = [](unsigned char c) { return c == '_' || c == '$' || (c < 0x80 && std::isalpha(c)); };
    bool valid = !section.empty() && section.size() == bytes.size() - (bytes.empty() ? 0 : 1) && ident_head((unsigned char)section[0]);
    for (unsigned char c : section) valid = valid && (ident_head(c) || (c < 0x80 && std::isdigit(c)));
    if (!valid) {
      ps_msg(str, 2239, nullptr);
      return CVal{};
    }
    if (section.size() > 8192) {
      ps_msg(str, 2710, nullptr);
      return CVal{};
    }
    PTok sym = at;
    sym.s = prefix + section;
    TyBlk* void_ty = tb_basic(0x84);
    if (!entry_of(sym.s)) sc_declare_extern_object(sym.s, void_ty, at);
    sc_use(sym.s);
    TyBlk* p = ty_keep(mk_point(void_ty, 0, at.file, at.line));
    CVal r{CV_NONE, 0, p};
    r.nd = op_nd(0x29, at, p, ident_nd(sym, void_ty));
    if (size && !(fe_cominf && fe_cominf->compiler == 1)) {
      r.ty = tb_basic(0x07);
      r.nd = conv_to(r.nd, 0x07);
    }
    g_designator = false;
    return r;
  }
  return parse_postfix();
}

// The value of a floating constant (also negated) converted to an integer
// type, toward zero as the conversion goes: a floating constant that is the
// operand of a cast belongs to an integer constant expression, so an array
// bound or an enumerator value may be one.  False for any other operand.
bool cast_float_constant(const FeIlaNode* n, int code, int64_t* out) {
  bool negate = false;
  if (n && n->ndname == 0x25 && n->ndchild && !n->ndchild->ndbrother) {
    negate = true;
    n = n->ndchild;
  }
  if (!n || n->ndname != 0x71 || (n->ndtype & 0xF0) != 0x20) return false;
  int64_t v = 0;
  if ((n->ndtype & 0xFE) == 0x22) {
    const uint32_t single = nd_fval32(n);
    if (Cns_FloatToInt(&single, &v) != CNS_OK) return false;
  } else {
    const uint64_t bits = nd_fval64(n);
    const uint32_t cell[2] = {(uint32_t)(bits >> 32), (uint32_t)bits};
    if (Cns_DoubleToInt(cell, &v) != CNS_OK) return false;
  }
  *out = cut_to(negate ? (int64_t)(0 - (uint64_t)v) : v, code);
  return true;
}

// The offset of a member reached from a null pointer, `&((T *)0)->m.n`, as
// offsetof writes it: cast to an integer type it is an integer constant, so
// an enumerator value or an array bound may be one.  False for any other
// operand.
bool null_member_offset(const FeIlaNode* n, int64_t* out) {
  if (!n || n->ndname != 0x29 || !n->ndchild || n->ndchild->ndname != 0x34) return false;
  const FeIlaNode* top = n->ndchild;
  const FeIlaNode* m = top;
  while (m->ndchild && m->ndchild->ndname == 0x34) m = m->ndchild;
  const FeIlaNode* base = m->ndchild;  // the indirection of the first ->
  if (!base || base->ndname != 0x28 || !base->ndchild) return false;
  const FeIlaNode* p = base->ndchild;
  while (p->ndname == 0x20 && p->ndchild) p = p->ndchild;
  if (p->ndname != 0x71 || (p->ndtype & 0xF0) != 0x00 || nd_ival(p) != 0) return false;
  *out = nd_word(top, 2);
  return true;
}

CVal parse_cast() {
  Nest nest;
  if (ps_is("(")) {
    const PTok& n = ps_tok(1);
    if (n.k == PK_KW || n.k == PK_ID) {
      // Look past the `(`: a type name makes this a cast.
      PTok at = ps_tok();
      ps_next();
      if (ps_type_name_start()) {
        TyBlk* ty = ty_keep(parse_type_name());
        ps_expect(")");
        CVal v = parse_cast();
        g_designator = false;
        // a cast to a scalar (or void) of a scalar: not to or from a
        // structure, nor between a pointer and a floating value
        if (ty && v.ty && !tb_isvoid(ty)) {
          if (!is_scalar(ty) || tb_isfunc(ty) || !is_scalar(v.ty) || tb_isvoid(v.ty)) {
            ps_msg(at, 2212, nullptr);
          } else if ((is_pointerish(ty) && is_arith(v.ty) && !is_integer(v.ty)) ||
                     ((is_pointerish(v.ty) || tb_isfunc(v.ty)) && is_arith(ty) && !is_integer(ty))) {
            ps_msg(at, 2235, nullptr);
          }
        }
        // an integer constant cast to an integer type keeps its value, cut
        // to the type, and so do a floating constant and a member offset
        // from a null pointer; another cast leaves a constant whose value is
        // not tracked here
        int64_t converted = 0;
        if (v.kind == CV_INT && is_integer(ty)) {
          v.v = cut_to(v.v, code_of(ty));
        } else if (v.kind == CV_OTHER && is_integer(ty) && cast_float_constant(v.nd, code_of(ty), &converted)) {
          v.kind = CV_INT;
          v.v = converted;
        } else if (v.kind == CV_NONE && is_integer(ty) && null_member_offset(v.nd, &converted)) {
          v.kind = CV_INT;
          v.v = cut_to(converted, code_of(ty));
        } else if (v.kind == CV_INT || v.kind == CV_OTHER) {
          v.kind = is_arith(ty) && !is_integer(ty) ? CV_OTHER : CV_SIZE;
        }
        v.ty = ty;
        v.lv = 0;
        if (v.nd && ty) v.nd = mk_cast(ty, v.nd);
        return v;
      }
      CVal v = parse_expr_tree();
      ps_expect(")");
      return postfix_tail(v);
    }
  }
  return parse_unary();
}

bool is_relational(const std::string& op) {
  return op == "&&" || op == "||" || op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=";
}

// The type of a binary operation, where the operands' types tell it.
TyBlk* binary_type(const std::string& op, TyBlk* a, TyBlk* b) {
  if (is_relational(op)) return int_ty();
  if (op == "<<" || op == ">>") return promoted(a);
  if (op == "+" || op == "-") {
    if (is_pointerish(a) && is_integer(b)) return tb_isarray(a) ? ty_keep(mk_point(tb_next(a), 0, 0, 0)) : a;
    if (op == "+" && is_integer(a) && is_pointerish(b)) return tb_isarray(b) ? ty_keep(mk_point(tb_next(b), 0, 0, 0)) : b;
    if (op == "-" && is_pointerish(a) && is_pointerish(b)) return int_ty();
  }
  return balanced(a, b);
}

CVal combine(const std::string& op, CVal l, CVal r) {
  TyBlk* ty = binary_type(op, l.ty, r.ty);
  if (l.kind == CV_NONE || r.kind == CV_NONE) return CVal{CV_NONE, 0, ty};
  bool logical = is_relational(op);
  if (l.kind != CV_INT || r.kind != CV_INT) {
    if (logical) return CVal{CV_SIZE, 0, ty};
    return CVal{(l.kind == CV_OTHER || r.kind == CV_OTHER) ? CV_OTHER : CV_SIZE, 0, ty};
  }
  // The operands in the type the operation is done in: the usual arithmetic
  // conversions, or for a shift each operand promoted on its own.  An
  // unsigned type makes the comparison, division and right shift unsigned:
  // -1 < 0u is false, as the -1 becomes the largest unsigned int.
  bool shift = op == "<<" || op == ">>";
  TyBlk* lt = shift ? promoted(l.ty) : (op == "&&" || op == "||") ? nullptr : balanced(l.ty, r.ty);
  TyBlk* rt = shift ? promoted(r.ty) : lt;
  bool uns = is_integer(lt) && (code_of(lt) & 1);
  if (is_integer(lt)) l.v = cut_to(l.v, code_of(lt));
  if (is_integer(rt)) r.v = cut_to(r.v, code_of(rt));
  uint64_t a = (uint64_t)l.v, b = (uint64_t)r.v;
  int64_t x = l.v, y = r.v, v = 0;
  if (uns && (op == "<" || op == ">" || op == "<=" || op == ">=" || op == "/" || op == "%" || op == ">>")) {
    if ((op == "/" || op == "%") && b == 0) return CVal{CV_SIZE, 0, ty};  // reported where the types are known
    if (op == "<") v = a < b;
    else if (op == ">") v = a > b;
    else if (op == "<=") v = a <= b;
    else if (op == ">=") v = a >= b;
    else if (op == "/") v = (int64_t)(a / b);
    else if (op == "%") v = (int64_t)(a % b);
    else v = b >= 64 ? 0 : (int64_t)(a >> b);
    return CVal{CV_INT, v, ty};
  }
  if (op == "||") v = x || y;
  else if (op == "&&") v = x && y;
  else if (op == "|") v = (int64_t)(a | b);
  else if (op == "^") v = (int64_t)(a ^ b);
  else if (op == "&") v = (int64_t)(a & b);
  else if (op == "==") v = x == y;
  else if (op == "!=") v = x != y;
  else if (op == "<") v = x < y;
  else if (op == ">") v = x > y;
  else if (op == "<=") v = x <= y;
  else if (op == ">=") v = x >= y;
  else if (op == "<<") v = (b >= 64) ? 0 : (int64_t)(a << b);
  else if (op == ">>") v = (b >= 64) ? (x < 0 ? -1 : 0) : (x >> b);
  else if (op == "+") v = (int64_t)(a + b);
  else if (op == "-") v = (int64_t)(a - b);
  else if (op == "*") v = (int64_t)(a * b);
  else if (op == "/" || op == "%") {
    if (y == 0) return CVal{CV_SIZE, 0, ty};  // reported where the types are known
    if (y == -1) v = op == "/" ? (int64_t)(0 - a) : 0;
    else v = op == "/" ? x / y : x % y;
  }
  return CVal{CV_INT, v, ty};
}

CVal parse_binary(int level) {
  if (level >= kLevelCount) return parse_cast();
  Nest nest;
  CVal v = parse_binary(level + 1);
  while (is_one_of(kLevels[level], 5)) {
    PTok at = ps_tok();
    std::string op = at.s;
    ps_next();
    CVal r = parse_binary(level + 1);
    // Where both operands are narrow unsigned fields or constants an int
    // holds without their sign, the operation gives the same value in the
    // field's own type: a comparison is taken so, and a bitwise operation's
    // value is then converted to int.  The back end then sees the field
    // itself and keeps its bit and mask forms.
    const bool same_either_way = (op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" ||
                                  op == ">=" || op == "&" || op == "|" || op == "^") &&
                                 (narrow_unsigned_field(v) || narrow_unsigned_field(r)) &&
                                 (narrow_unsigned_field(v) || nonnegative_int_const(v)) &&
                                 (narrow_unsigned_field(r) || nonnegative_int_const(r));
    if (!same_either_way) {
      promote_field(v);
      promote_field(r);
    }
    check_binary(at, op, v, r);
    CVal c = combine(op, v, r);
    c.overflow = v.overflow || r.overflow;
    if (!c.overflow && c.kind == CV_INT && v.kind == CV_INT && r.kind == CV_INT) {
      // the operation's own type (a shift's is its left operand's)
      TyBlk* in = op == "<<" ? promoted(v.ty) : balanced(v.ty, r.ty);
      const int bits = is_integer(in) && !(code_of(in) & 1) ? intTYPE(code_of(in)) : 0;
      if (bits >= 32 && signed_overflow(op, cut_to(v.v, code_of(in)), cut_to(r.v, code_of(op == "<<" ? promoted(r.ty) : in)), bits)) {
        ps_msg(at, 1201, nullptr);
        c.overflow = true;
      }
    }
    c.nd = binary_nd(at, op, v, r, c.ty);
    if (same_either_way && (op == "&" || op == "|" || op == "^")) {
      c.ty = int_ty();
      FeIlaNode* done = c.nd;
      if (c.nd) c.nd = conv_to(c.nd, 0x04);
      c.field_bits = c.nd && c.nd != done;
      c.lv = 0;
    }
    v = c;
    g_designator = false;
  }
  return v;
}

// The type of `c ? a : b`: the common type of two arithmetic operands, void
// for two voids, the left one for structures of one tag, for pointers the
// one that is not a void pointer, a null pointer cast or a null pointer
// constant (the left one when both point to compatible types; a function
// is a pointer to it).  Operands that do not go together are 2219 and int.
TyBlk* cond_type(const PTok& q, const CVal& a, const CVal& b) {
  TyBlk* x = a.ty;
  TyBlk* y = b.ty;
  if (!x || !y) return x;
  if (is_arith(x) && is_arith(y)) return balanced(x, y);
  if (tb_isvoid(x) && tb_isvoid(y)) return x;
  if (tb_isstruct(x) && tb_isstruct(y) && same_def(x, y)) return x;
  auto decayed = [&q](TyBlk* t) { return tb_isfunc(t) ? ty_keep(mk_point(t, 0, q.file, q.line)) : t; };
  const bool px = is_pointerish(x) || tb_isfunc(x), py = is_pointerish(y) || tb_isfunc(y);
  if (px && py) {
    if (asg_pointee(x, y) || is_voidptr(y) || is_null_cast(b)) return decayed(x);
    if (is_voidptr(x) || is_null_cast(a)) return decayed(y);
  } else if (px && is_null_const(b)) {
    return decayed(x);
  } else if (py && is_null_const(a)) {
    return decayed(y);
  }
  ps_msg(q, 2219, nullptr);
  return int_ty();
}

CVal parse_cond_t() {
  Nest nest;
  CVal c = parse_binary(0);
  PTok q = ps_tok();
  if (!ps_accept("?")) return c;
  if (c.ty && !is_scalar(c.ty)) ps_msg(q, 2218, nullptr);
  CVal a = parse_expr_tree();
  ps_expect(":");
  CVal b = parse_cond_t();
  g_designator = false;
  if (is_arith(a.ty) && is_arith(b.ty)) {
    promote_field(a);
    promote_field(b);
  }
  TyBlk* ty = cond_type(q, a, b);
  FeIlaNode* n = nullptr;
  if (c.nd && a.nd && b.nd) {
    FeIlaNode* x = a.nd;
    FeIlaNode* y = b.nd;
    n = new_nd(0x7F, q);
    if (is_arith(a.ty) && is_arith(b.ty)) n->ndtype = (uint16_t)bal_ty(&x, &y);
    else set_ty(n, ty);
    set_kids(3, n, c.nd, x, y);
  } else {
    drop(c.nd);
    drop(a.nd);
    drop(b.nd);
  }
  CVal r;
  if (c.kind == CV_NONE || a.kind == CV_NONE || b.kind == CV_NONE) r = CVal{CV_NONE, 0, ty};
  else if (c.kind == CV_INT && a.kind == CV_INT && b.kind == CV_INT) r = CVal{CV_INT, c.v ? a.v : b.v, ty};
  else r = CVal{(a.kind == CV_OTHER || b.kind == CV_OTHER) ? CV_OTHER : CV_SIZE, 0, ty};
  r.nd = n;
  return r;
}

CVal parse_assign_t() {
  Nest nest;
  CVal v = parse_cond_t();
  if (is_one_of(kAssign, (int)(sizeof kAssign / sizeof kAssign[0]))) {
    PTok at = ps_tok();
    ps_next();
    CVal r = parse_assign_t();
    check_assign(at, at.s, v, r);
    g_designator = false;
    CVal out{CV_NONE, 0, v.ty};
    FeIlaNode* a = v.nd;
    FeIlaNode* b = r.nd;
    if (a && b) {
      const std::string& op = at.s;
      // A narrow unsigned bit-field is divided as an int: `f /= e` is
      // written `f = (int)f / e` (the field is read once either way).
      if ((op == "/=" || op == "%=") && narrow_unsigned_field(v) && is_integer(r.ty) && chk_cns(a)) {
        CVal f{CV_NONE, 0, v.ty, 0, copy_tree(a)};
        promote_field(f);
        CVal d = r;
        TyBlk* ty = balanced(f.ty, d.ty);
        FeIlaNode* q = binary_nd(at, op == "/=" ? "/" : "%", f, d, ty);
        FeIlaNode* n = new_nd(0x5F, at);
        set_ty(n, v.ty);
        set_kids(2, n, a, conv_to(q, code_of(v.ty)), nullptr);
        out.nd = n;
        return out;
      }
      FeIlaNode* n = new_nd(node_kind(op), at);
      set_ty(n, v.ty);
      if (is_arith(v.ty) && is_arith(r.ty)) {
        int target = code_of(v.ty);
        if (op == "<<=" || op == ">>=") {
          target = 0x04;  // the shift count is an int
        } else if (op != "=") {
          // a narrow unsigned bit-field takes part as an int
          int common = bal_code(narrow_unsigned_field(v) ? 0x04 : code_of(v.ty), code_of(r.ty));
          target = common < 0 ? 0x04 : common;
        }
        // a bitwise value of narrow unsigned fields is stored as the
        // operation gave it: its conversion to int changes no value
        if (op == "=" && r.field_bits && is_integer(v.ty) && target <= 0x07 && b->ndname == 0x20 &&
            (b->ndtype & 0xFF) == 0x04 && b->payload[4] == 1 && b->ndchild && !b->ndchild->ndbrother &&
            (b->ndchild->ndtype & 0xFF) == 0x05) {
          FeIlaNode* inner = b->ndchild;
          inner->ndfather = nullptr;
          inner->ndbrother = nullptr;
          b->ndchild = nullptr;
          b = inner;
        }
        b = conv_to(b, target);
      } else if ((op == "+=" || op == "-=") && is_pointerish(v.ty) && is_integer(r.ty)) {
        b = scaled(at, a, b);
      }
      set_kids(2, n, a, b, nullptr);
      out.nd = n;
    } else {
      drop(a);
      drop(b);
    }
    return out;
  }
  return v;
}

CVal parse_expr_t() {
  CVal v = parse_assign_t();
  // a comma operator makes no constant expression
  while (ps_is(",")) {
    PTok at = ps_tok();
    ps_next();
    FeIlaNode* left = v.nd;
    v = parse_assign_t();
    v.kind = CV_NONE;
    v.lv = 0;
    g_designator = false;
    if (left && v.nd) {
      FeIlaNode* n = new_nd(0x6C, at);
      n->ndtype = v.nd->ndtype;
      n->ndattr = v.nd->ndattr;
      set_kids(2, n, left, v.nd, nullptr);
      v.nd = n;
    } else {
      drop(left);
      drop(v.nd);
      v.nd = nullptr;
    }
  }
  return v;
}

// An entry of the parser: the tree is kept only when no error was reported
// while the expression was read.
template <typename F>
CVal tree_entry(F parse) {
  int32_t errors = fe_cominf ? fe_cominf->error : 0;
  CVal v = parse();
  if (fe_cominf && fe_cominf->error != errors) {
    drop(v.nd);
    v.nd = nullptr;
  }
  return v;
}

template <typename F>
CVal value_entry(F parse) {
  CVal v = parse();
  drop(v.nd);
  v.nd = nullptr;
  return v;
}

}  // namespace

void parse_expr_reset() {
  g_depth = 0;
  g_access_tags = 0;
  g_designator = false;
}

CVal parse_expr_tree() { return tree_entry(parse_expr_t); }
CVal parse_cond_expr_tree() { return tree_entry(parse_cond_t); }
CVal parse_assign_tree() { return tree_entry(parse_assign_t); }
CVal parse_cond_expr() { return value_entry(parse_cond_t); }
CVal parse_assign() { return value_entry(parse_assign_t); }
CVal parse_expr() { return value_entry(parse_expr_t); }
