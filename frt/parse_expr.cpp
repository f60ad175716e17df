// Expressions: a recursive-descent parser by precedence level, from the
// comma operator down to primary expressions.  A name must be declared,
// except directly before `(`, where C89 declares it implicitly as a
// function returning int; an undeclared name elsewhere is message 2225.
// Each level gives back what it knows of its value as an integer constant
// expression, so that case labels, array bounds, bit-field widths and
// enumerator values can be checked.
#include <cstring>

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

CVal parse_cast();

CVal parse_primary() {
  const PTok& t = ps_tok();
  switch (t.k) {
    case PK_ID: {
      if (sc_is_typedef(t.s)) {
        ps_msg(t, 2234, nullptr);  // a type name used as an expression
        ps_next();
        return CVal{};
      }
      if (!sc_known(t.s) && !(ps_tok(1).k == PK_OP && ps_tok(1).s == "(")) ps_msg(t, 2225, t.s.c_str());
      CVal v = sc_enum_value(t.s);
      sc_use(t.s);
      ps_next();
      return v;
    }
    case PK_CONST: {
      // integer and character constants have their value; floating and
      // fixed-point constants are constants of another type
      CVal v{(t.conc == 2 || t.conc == 3) ? CV_INT : CV_OTHER, t.ival};
      ps_next();
      return v;
    }
    case PK_STR:
      while (ps_tok().k == PK_STR) ps_next();
      return CVal{};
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

// The postfix operators after a primary expression; any of them makes the
// value no constant.
CVal postfix_tail(CVal v) {
  for (;;) {
    if (ps_is("[") || ps_is("(") || ps_is(".") || ps_is("->") || ps_is("++") || ps_is("--")) v = CVal{};
    if (ps_accept("[")) {
      parse_expr();
      ps_expect("]");
    } else if (ps_accept("(")) {
      if (!ps_accept(")")) {
        for (;;) {
          parse_assign();
          if (ps_accept(")")) break;
          ps_expect(",");
        }
      }
    } else if (ps_is(".") || ps_is("->")) {
      ps_next();
      if (ps_tok().k != PK_ID) ps_syntax();
      ps_next();
    } else if (ps_is("++") || ps_is("--")) {
      ps_next();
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
    ps_next();
    parse_unary();
    return CVal{};
  }
  if (t.k == PK_OP && (t.s == "&" || t.s == "*" || t.s == "+" || t.s == "-" || t.s == "~" || t.s == "!")) {
    char op = t.s[0];
    ps_next();
    CVal v = parse_cast();
    if (op == '&' || op == '*') return CVal{};
    if (v.kind != CV_INT) return v.kind == CV_NONE ? v : CVal{op == '!' ? CV_SIZE : v.kind, 0};
    uint64_t u = (uint64_t)v.v;
    if (op == '-') v.v = (int64_t)(0 - u);
    else if (op == '~') v.v = (int64_t)~u;
    else if (op == '!') v.v = v.v == 0;
    return v;
  }
  if (t.k == PK_KW && t.s == "sizeof") {
    // an integer constant whose value needs the types
    ps_next();
    if (ps_is("(")) {
      const PTok& n = ps_tok(1);
      if (n.k == PK_KW || n.k == PK_ID) {
        ps_next();
        if (ps_type_name_start()) {
          parse_type_name();
          ps_expect(")");
          return CVal{CV_SIZE, 0};
        }
        parse_expr();
        ps_expect(")");
        postfix_tail(CVal{});
        return CVal{CV_SIZE, 0};
      }
    }
    parse_unary();
    return CVal{CV_SIZE, 0};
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
        parse_type_name();
        ps_expect(")");
        CVal v = parse_cast();
        // the target type is not known here: the value stays an integer
        // constant whose value is not tracked
        if (v.kind == CV_INT || v.kind == CV_OTHER) v = CVal{CV_SIZE, 0};
        return v;
      }
      CVal v = parse_expr();
      ps_expect(")");
      return postfix_tail(v);
    }
  }
  return parse_unary();
}

CVal combine(const std::string& op, CVal l, CVal r) {
  if (l.kind == CV_NONE || r.kind == CV_NONE) return CVal{};
  bool logical = op == "&&" || op == "||" || op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=";
  if (l.kind != CV_INT || r.kind != CV_INT) {
    if (logical) return CVal{CV_SIZE, 0};
    return CVal{(l.kind == CV_OTHER || r.kind == CV_OTHER) ? CV_OTHER : CV_SIZE, 0};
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
    if (y == 0) return CVal{CV_SIZE, 0};  // reported where the types are known
    if (y == -1) v = op == "/" ? (int64_t)(0 - a) : 0;
    else v = op == "/" ? x / y : x % y;
  }
  return CVal{CV_INT, v};
}

CVal parse_binary(int level) {
  if (level >= kLevelCount) return parse_cast();
  Nest nest;
  CVal v = parse_binary(level + 1);
  while (is_one_of(kLevels[level], 5)) {
    std::string op = ps_tok().s;
    ps_next();
    v = combine(op, v, parse_binary(level + 1));
  }
  return v;
}

}  // namespace

void parse_expr_reset() { g_depth = 0; }

CVal parse_cond_expr() {
  Nest nest;
  CVal c = parse_binary(0);
  if (!ps_accept("?")) return c;
  CVal a = parse_expr();
  ps_expect(":");
  CVal b = parse_cond_expr();
  if (c.kind == CV_NONE || a.kind == CV_NONE || b.kind == CV_NONE) return CVal{};
  if (c.kind == CV_INT && a.kind == CV_INT && b.kind == CV_INT) return c.v ? a : b;
  return CVal{(a.kind == CV_OTHER || b.kind == CV_OTHER) ? CV_OTHER : CV_SIZE, 0};
}

CVal parse_assign() {
  Nest nest;
  CVal v = parse_cond_expr();
  if (is_one_of(kAssign, (int)(sizeof kAssign / sizeof kAssign[0]))) {
    ps_next();
    parse_assign();
    return CVal{};
  }
  return v;
}

CVal parse_expr() {
  CVal v = parse_assign();
  // a comma operator makes no constant expression
  while (ps_accept(",")) {
    parse_assign();
    v = CVal{};
  }
  return v;
}
