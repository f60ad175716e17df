// Expressions: a recursive-descent parser by precedence level, from the
// comma operator down to primary expressions.  A name must be declared,
// except directly before `(`, where C89 declares it implicitly as a
// function returning int; an undeclared name elsewhere is message 2225.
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

void parse_cast();

void parse_primary() {
  const PTok& t = ps_tok();
  switch (t.k) {
    case PK_ID: {
      if (sc_is_typedef(t.s)) {
        ps_msg(t, 2234, nullptr);  // a type name used as an expression
        ps_next();
        return;
      }
      if (!sc_known(t.s) && !(ps_tok(1).k == PK_OP && ps_tok(1).s == "(")) ps_msg(t, 2225, t.s.c_str());
      ps_next();
      return;
    }
    case PK_CONST:
      ps_next();
      return;
    case PK_STR:
      while (ps_tok().k == PK_STR) ps_next();
      return;
    case PK_OP:
      if (t.s == "(") {
        ps_next();
        parse_expr();
        ps_expect(")");
        return;
      }
      break;
    default:
      break;
  }
  ps_syntax();
}

// The postfix operators after a primary expression.
void postfix_tail() {
  for (;;) {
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
      return;
    }
  }
}

void parse_postfix() {
  parse_primary();
  postfix_tail();
}

void parse_unary() {
  Nest nest;
  const PTok& t = ps_tok();
  if (t.k == PK_OP && (t.s == "++" || t.s == "--")) {
    ps_next();
    parse_unary();
    return;
  }
  if (t.k == PK_OP && (t.s == "&" || t.s == "*" || t.s == "+" || t.s == "-" || t.s == "~" || t.s == "!")) {
    ps_next();
    parse_cast();
    return;
  }
  if (t.k == PK_KW && t.s == "sizeof") {
    ps_next();
    if (ps_is("(")) {
      // sizeof ( type-name ) or sizeof of a parenthesised expression
      const PTok& n = ps_tok(1);
      bool type = false;
      if (n.k == PK_KW || n.k == PK_ID) {
        ps_next();
        type = ps_type_name_start();
        if (type) {
          parse_type_name();
          ps_expect(")");
          return;
        }
        parse_expr();
        ps_expect(")");
        postfix_tail();
        return;
      }
    }
    parse_unary();
    return;
  }
  if (t.k == PK_KW && (t.s == "__sectop" || t.s == "__secend" || t.s == "__secsize")) {
    // section address operators: ( "section name" )
    ps_next();
    ps_expect("(");
    if (ps_tok().k != PK_STR) ps_syntax();
    while (ps_tok().k == PK_STR) ps_next();
    ps_expect(")");
    return;
  }
  parse_postfix();
}

void parse_cast() {
  Nest nest;
  if (ps_is("(")) {
    const PTok& n = ps_tok(1);
    if (n.k == PK_KW || n.k == PK_ID) {
      // Look past the `(`: a type name makes this a cast.
      ps_next();
      if (ps_type_name_start()) {
        parse_type_name();
        ps_expect(")");
        parse_cast();
        return;
      }
      parse_expr();
      ps_expect(")");
      postfix_tail();
      return;
    }
  }
  parse_unary();
}

void parse_binary(int level) {
  if (level >= kLevelCount) {
    parse_cast();
    return;
  }
  Nest nest;
  parse_binary(level + 1);
  while (is_one_of(kLevels[level], 5)) {
    ps_next();
    parse_binary(level + 1);
  }
}

}  // namespace

void parse_cond_expr() {
  Nest nest;
  parse_binary(0);
  if (ps_accept("?")) {
    parse_expr();
    ps_expect(":");
    parse_cond_expr();
  }
}

void parse_assign() {
  Nest nest;
  parse_cond_expr();
  if (is_one_of(kAssign, (int)(sizeof kAssign / sizeof kAssign[0]))) {
    ps_next();
    parse_assign();
  }
}

void parse_expr() {
  parse_assign();
  while (ps_accept(",")) parse_assign();
}
