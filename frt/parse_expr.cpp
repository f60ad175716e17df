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
#include <cstring>

#include "frt/decl.h"
#include "frt/parse.h"

namespace {

// Binary operators by precedence level, lowest first (above `?:`).
const char* const kLevels[][5] = {
    {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="}, {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"},
};
const int kLevelCount = (int)(sizeof kLevels / sizeof kLevels[0]);

const char* const kAssign[] = {"=", "*=", "/=", "%=", "+=", "-=", "<<=", ">>=", "&=", "^=", "|="};

int g_depth = 0;  // nesting of sub-expressions, against runaway recursion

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
    if (t.s == ops[i]) return true;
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
bool is_objptr(TyBlk* t) { return is_pointerish(t) && !tb_isvoid(tb_next(t)) && !tb_isfunc(tb_next(t)); }
bool is_voidptr(TyBlk* t) { return is_pointerish(t) && tb_isvoid(tb_next(t)); }
bool is_null_const(const CVal& v) { return is_integer(v.ty) && v.kind == CV_INT && v.v == 0; }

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
  } else if (op == "||" || op == "&&") {
    if (!is_scalar(a) || !is_scalar(b)) ps_msg(at, 2226, ins);
  } else if (op == "==" || op == "!=") {
    bool pa = is_pointerish(a) || tb_isfunc(a), pb = is_pointerish(b) || tb_isfunc(b);
    if (is_arith(a) && is_arith(b)) return;
    if (pa && pb) return;
    if ((pa && is_null_const(r)) || (pb && is_null_const(l))) return;
    if ((pa && is_integer(b)) || (pb && is_integer(a))) ps_msg(at, 1001, nullptr);
    else ps_msg(at, 2227, nullptr);
  } else if (op == "<" || op == ">" || op == "<=" || op == ">=") {
    if (is_arith(a) && is_arith(b)) return;
    if (is_pointerish(a) && is_pointerish(b)) return;
    ps_msg(at, 2228, nullptr);
  }
}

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
      return;
    }
    if (is_pointerish(a) && (is_pointerish(b) || tb_isfunc(b))) {
      if (!asg_ty(a, b) && !is_voidptr(a) && !is_voidptr(b)) ps_msg(at, 1000, nullptr);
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
      if (v.kind == CV_NONE) v.lv = lvalue_of(v.ty);  // not an enumeration constant
      g_designator = v.ty != nullptr;
      sc_use(t.s);
      ps_next();
      return v;
    }
    case PK_CONST: {
      // integer and character constants have their value; floating and
      // fixed-point constants are constants of another type
      CVal v{(t.conc == 2 || t.conc == 3) ? CV_INT : CV_OTHER, t.ival};
      if (t.conc == 2 || t.conc == 3 || t.conc == 1) v.ty = tb_basic(t.code & 0xFF);
      ps_next();
      return v;
    }
    case PK_STR: {
      // an array of char holding the joined literals and their NUL
      PTok at = t;
      long n = 1;
      while (ps_tok().k == PK_STR) {
        n = ps_tok().ival;
        ps_next();
      }
      g_designator = true;
      return CVal{CV_NONE, 0, ty_keep(mk_aryty(tb_basic(0x00), (int32_t)n, at.file, at.line)), 2};
    }
    case PK_OP:
      if (t.s == "(") {
        ps_next();
        CVal v = parse_expr();
        ps_expect(")");
        return v;
      }
      break;
    default:
      break;
  }
  ps_syntax();
}

// The arguments of a call against the callee's prototype: 2202 for too few
// or too many.
void parse_args(const PTok& at, TyBlk* fn) {
  int given = 0;
  if (!ps_accept(")")) {
    for (;;) {
      parse_assign();
      ++given;
      if (ps_accept(")")) break;
      ps_expect(",");
    }
  }
  if (!fn || !(fn->tbfunflg & TB_PROTO)) return;
  int want = fn->tbpargno;
  ProtoArg* first = fn->tbargls;
  if (want == 1 && first && first->pttype && tb_isvoid(first->pttype) && !first->ptargnp) want = 0;
  bool vararg = fn->tbfunflg & TB_VARARG;
  if (given < want || (given > want && !vararg)) ps_msg(at, 2202, nullptr);
}

// The postfix operators after a primary expression; any of them makes the
// value no constant.
CVal postfix_tail(CVal v) {
  for (;;) {
    if (ps_is("[") || ps_is("(") || ps_is(".") || ps_is("->") || ps_is("++") || ps_is("--")) v.kind = CV_NONE;
    PTok at = ps_tok();
    if (ps_accept("[")) {
      TyBlk* base = v.ty;
      CVal i = parse_expr();
      ps_expect("]");
      if (is_integer(base) && is_pointerish(i.ty)) std::swap(base, i.ty);
      if (base && i.ty && !is_integer(i.ty)) ps_msg(at, 2200, nullptr);
      if (base && !(is_pointerish(base) && !tb_isvoid(tb_next(base)) && !tb_isfunc(tb_next(base)))) {
        ps_msg(at, 2233, nullptr);
        v = CVal{};
      } else {
        TyBlk* e = base ? tb_next(base) : nullptr;
        v = CVal{CV_NONE, 0, e, lvalue_of(e)};
        g_designator = true;
      }
    } else if (ps_accept("(")) {
      TyBlk* fn = v.ty;
      if (tb_isptr(fn) && tb_isfunc(tb_next(fn))) fn = tb_next(fn);
      if (fn && !tb_isfunc(fn)) {
        ps_msg(at, 2230, nullptr);
        fn = nullptr;
      }
      parse_args(at, fn);
      v = CVal{CV_NONE, 0, fn ? tb_next(fn) : nullptr};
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
      if (st) {
        MemBlk* m = st_member(st, name.data(), (int32_t)name.size());
        if (!m && struct_complete(st)) ps_msg(nt, 2205, name.c_str());
        if (m) mt = m->sttype;
      }
      uint8_t lv = lvalue_of(mt);
      if (!arrow) lv &= v.lv;
      if (st && (ty_code(st) & TY_CONST)) lv &= 2;
      v = CVal{CV_NONE, 0, mt, lv};
      g_designator = mt != nullptr;
    } else if (ps_is("++") || ps_is("--")) {
      if (v.ty && (!(v.lv & 1) || !is_scalar(v.ty))) ps_msg(at, 2206, at.s.c_str());
      ps_next();
      v.lv = 0;
      g_designator = false;
    } else {
      return v;
    }
  }
}

CVal parse_postfix() { return postfix_tail(parse_primary()); }

CVal parse_unary() {
  Nest nest;
  const PTok& t = ps_tok();
  if (t.k == PK_OP && (t.s == "++" || t.s == "--")) {
    PTok at = t;
    ps_next();
    CVal v = parse_unary();
    if (v.ty && (!(v.lv & 1) || !is_scalar(v.ty))) ps_msg(at, 2221, at.s.c_str());
    g_designator = false;
    return CVal{CV_NONE, 0, v.ty};
  }
  if (t.k == PK_OP && (t.s == "&" || t.s == "*" || t.s == "+" || t.s == "-" || t.s == "~" || t.s == "!")) {
    char op = t.s[0];
    PTok at = t;
    ps_next();
    CVal v = parse_cast();
    if (op == '&') {
      TyBlk* p = v.ty ? ty_keep(mk_point(v.ty, 0, at.file, at.line)) : nullptr;
      g_designator = false;
      return CVal{CV_NONE, 0, p};
    }
    if (op == '*') {
      TyBlk* p = nullptr;
      if (is_pointerish(v.ty)) p = tb_next(v.ty);
      else if (tb_isfunc(v.ty)) p = v.ty;
      g_designator = p != nullptr;
      return CVal{CV_NONE, 0, p, lvalue_of(p)};
    }
    g_designator = false;
    TyBlk* ty = op == '!' ? int_ty() : promoted(v.ty);
    if (v.kind != CV_INT) return v.kind == CV_NONE ? CVal{CV_NONE, 0, ty} : CVal{op == '!' ? CV_SIZE : v.kind, 0, ty};
    uint64_t u = (uint64_t)v.v;
    if (op == '-') v.v = (int64_t)(0 - u);
    else if (op == '~') v.v = (int64_t)~u;
    else if (op == '!') v.v = v.v == 0;
    v.ty = ty;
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
          return size_of_type(at, ty);
        }
        CVal e = parse_expr();
        ps_expect(")");
        e = postfix_tail(e);
        return size_of_expr(at, e.ty, g_designator);
      }
    }
    CVal e = parse_unary();
    return size_of_expr(at, e.ty, g_designator);
  }
  if (t.k == PK_KW && (t.s == "__sectop" || t.s == "__secend" || t.s == "__secsize")) {
    // section address operators: ( "section name" )
    ps_next();
    ps_expect("(");
    if (ps_tok().k != PK_STR) ps_syntax();
    while (ps_tok().k == PK_STR) ps_next();
    ps_expect(")");
    return CVal{};
  }
  return parse_postfix();
}

CVal parse_cast() {
  Nest nest;
  if (ps_is("(")) {
    const PTok& n = ps_tok(1);
    if (n.k == PK_KW || n.k == PK_ID) {
      // Look past the `(`: a type name makes this a cast.
      ps_next();
      if (ps_type_name_start()) {
        TyBlk* ty = parse_type_name();
        ps_expect(")");
        CVal v = parse_cast();
        g_designator = false;
        // an integer constant cast to an integer type keeps its value, cut
        // to the type; another cast leaves a constant whose value is not
        // tracked here
        if (v.kind == CV_INT && is_integer(ty)) v.v = cut_to(v.v, code_of(ty));
        else if (v.kind == CV_INT || v.kind == CV_OTHER) v.kind = is_arith(ty) && !is_integer(ty) ? CV_OTHER : CV_SIZE;
        v.ty = ty;
        v.lv = 0;
        return v;
      }
      CVal v = parse_expr();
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
    if (is_pointerish(a) && is_integer(b)) return tb_isarray(a) ? nullptr : a;
    if (op == "+" && is_integer(a) && is_pointerish(b)) return tb_isarray(b) ? nullptr : b;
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
  uint64_t a = (uint64_t)l.v, b = (uint64_t)r.v;
  int64_t x = l.v, y = r.v, v = 0;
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
    check_binary(at, op, v, r);
    v = combine(op, v, r);
    g_designator = false;
  }
  return v;
}

}  // namespace

void parse_expr_reset() {
  g_depth = 0;
  g_designator = false;
}

CVal parse_cond_expr() {
  Nest nest;
  CVal c = parse_binary(0);
  PTok q = ps_tok();
  if (!ps_accept("?")) return c;
  if (c.ty && !is_scalar(c.ty)) ps_msg(q, 2218, nullptr);
  CVal a = parse_expr();
  ps_expect(":");
  CVal b = parse_cond_expr();
  g_designator = false;
  TyBlk* ty = is_arith(a.ty) && is_arith(b.ty) ? balanced(a.ty, b.ty) : a.ty;
  if (c.kind == CV_NONE || a.kind == CV_NONE || b.kind == CV_NONE) return CVal{CV_NONE, 0, ty};
  if (c.kind == CV_INT && a.kind == CV_INT && b.kind == CV_INT) return CVal{CV_INT, c.v ? a.v : b.v, ty};
  return CVal{(a.kind == CV_OTHER || b.kind == CV_OTHER) ? CV_OTHER : CV_SIZE, 0, ty};
}

CVal parse_assign() {
  Nest nest;
  CVal v = parse_cond_expr();
  if (is_one_of(kAssign, (int)(sizeof kAssign / sizeof kAssign[0]))) {
    PTok at = ps_tok();
    ps_next();
    CVal r = parse_assign();
    check_assign(at, at.s, v, r);
    g_designator = false;
    return CVal{CV_NONE, 0, v.ty};
  }
  return v;
}

CVal parse_expr() {
  CVal v = parse_assign();
  // a comma operator makes no constant expression
  while (ps_accept(",")) {
    v = parse_assign();
    v.kind = CV_NONE;
    v.lv = 0;
    g_designator = false;
  }
  return v;
}
