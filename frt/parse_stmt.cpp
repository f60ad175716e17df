// Statements: compound statements with their declarations, labels, the
// selection, iteration and jump statements.  A context stack tells whether
// `break`, `continue`, `case` and `default` have their enclosing loop or
// switch; the labels of a function are checked when its body ends.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frt/parse.h"
#include "frt/symreg.h"

namespace {

struct Context {
  bool loop;        // a loop (else a switch)
  bool has_default;
  std::set<int64_t> cases;  // the case values of a switch
};
std::vector<Context> g_ctx;
std::map<std::string, bool> g_labels;   // defined
std::map<std::string, PTok> g_gotos;    // first use of each label
int g_nest = 0;
bool g_returns_void = false;  // the function being parsed returns void

void parse_statement();

// Each compound statement is a block of the symbol table; the function's
// outermost block holds its parameters.  When it closes, the function's
// record is written first, while the parameters are still there.
void open_block() {
  ++sym_blklvl;
  ent_sym(0, 6, nullptr, 0, 0);
}
void close_block() {
  if (sym_blklvl <= 1) sym_end_function(nullptr);
  end_blk();
  --sym_blklvl;
}

bool in_loop() {
  for (const Context& c : g_ctx)
    if (c.loop) return true;
  return false;
}

Context* innermost_switch() {
  for (auto it = g_ctx.rbegin(); it != g_ctx.rend(); ++it)
    if (!it->loop) return &*it;
  return nullptr;
}

void paren_expr() {
  if (!ps_is("(")) {
    ps_msg(ps_tok(), 2312, nullptr);  // parsing goes on as if it were there
  } else {
    ps_next();
  }
  parse_expr();
  ps_expect(")");
}

void body_in(bool loop) {
  g_ctx.push_back(Context{loop, false, {}});
  try {
    parse_statement();
  } catch (...) {
    g_ctx.pop_back();
    throw;
  }
  g_ctx.pop_back();
}

void parse_statement_or_recover() {
  try {
    parse_statement();
  } catch (const ParseError&) {
    ps_recover();
  }
}

void parse_statement() {
  if (++g_nest > 4096) {
    ps_msg(ps_tok(), ps_is("{") ? 3001 : 3000, nullptr);
    frt_exit(4);
  }
  struct Leave {
    ~Leave() { --g_nest; }
  } leave;
  const PTok t = ps_tok();
  if (t.k == PK_ID && ps_tok(1).k == PK_OP && ps_tok(1).s == ":" && !sc_is_typedef(t.s)) {
    if (g_labels.count(t.s)) ps_msg(t, 2302, nullptr);
    g_labels[t.s] = true;
    ps_next();
    ps_next();
    parse_statement();
    return;
  }
  if (t.k == PK_OP && t.s == "{") {
    parse_compound();
    return;
  }
  if (t.k == PK_OP && t.s == ";") {
    ps_next();
    return;
  }
  if (t.k == PK_KW) {
    const std::string& w = t.s;
    if (w == "if") {
      ps_next();
      paren_expr();
      parse_statement();
      if (ps_accept("else")) parse_statement();
      return;
    }
    if (w == "switch") {
      ps_next();
      paren_expr();
      body_in(false);
      return;
    }
    if (w == "while") {
      ps_next();
      paren_expr();
      body_in(true);
      return;
    }
    if (w == "do") {
      ps_next();
      body_in(true);
      if (!ps_is("while")) ps_syntax();
      ps_next();
      paren_expr();
      if (!ps_accept(";")) {
        ps_msg(ps_tok(), 2313, nullptr);
        throw ParseError{};
      }
      return;
    }
    if (w == "for") {
      ps_next();
      if (!ps_accept("(")) ps_msg(ps_tok(), 2312, nullptr);
      if (!ps_is(";")) parse_expr();
      ps_expect(";");
      if (!ps_is(";")) parse_expr();
      ps_expect(";");
      if (!ps_is(")")) parse_expr();
      ps_expect(")");
      body_in(true);
      return;
    }
    if (w == "case") {
      ps_next();
      CVal v = parse_cond_expr();
      ps_expect(":");
      Context* sw = innermost_switch();
      if (!sw) ps_msg(t, 2300, nullptr);
      else if (v.kind == CV_NONE || v.kind == CV_OTHER) ps_msg(t, 2306, nullptr);
      else if (v.kind == CV_INT && !sw->cases.insert(v.v).second) ps_msg(t, 2307, nullptr);
      parse_statement();
      return;
    }
    if (w == "default") {
      ps_next();
      ps_expect(":");
      Context* sw = innermost_switch();
      if (!sw) ps_msg(t, 2301, nullptr);
      else if (sw->has_default) ps_msg(t, 2308, nullptr);
      else sw->has_default = true;
      parse_statement();
      return;
    }
    if (w == "break" || w == "continue") {
      ps_next();
      if (w == "break" && g_ctx.empty()) ps_msg(t, 2304, nullptr);
      if (w == "continue" && !in_loop()) ps_msg(t, 2303, nullptr);
      ps_expect(";");
      return;
    }
    if (w == "return") {
      ps_next();
      if (!ps_is(";")) {
        if (g_returns_void) ps_msg(t, 2305, nullptr);
        parse_expr();
      }
      ps_expect(";");
      return;
    }
    if (w == "goto") {
      ps_next();
      const PTok& l = ps_tok();
      if (l.k != PK_ID) ps_syntax();
      if (!g_gotos.count(l.s)) g_gotos[l.s] = l;
      ps_next();
      ps_expect(";");
      return;
    }
    if (w == "else") ps_syntax();
  }
  parse_expr();
  ps_expect(";");
}

// The declarations and statements of a block, up to its `}`.
void block_items() {
  while (ps_decl_start()) {
    try {
      parse_block_decl();
    } catch (const ParseError&) {
      ps_recover();
    }
  }
  while (!ps_is("}")) {
    if (ps_tok().k == PK_EOF) ps_syntax();
    long before = ps_consumed();
    parse_statement_or_recover();
    if (ps_consumed() == before) ps_next();  // recovery always moves on
  }
  ps_next();
}

}  // namespace

void parse_compound() {
  ps_expect("{");
  sc_push();
  open_block();
  try {
    block_items();
  } catch (...) {
    close_block();
    sc_pop();
    throw;
  }
  close_block();
  sc_pop();
}

void parse_function_body(bool returns_void) {
  g_returns_void = returns_void;
  g_ctx.clear();
  g_labels.clear();
  g_gotos.clear();
  g_nest = 0;
  ps_expect("{");
  open_block();
  try {
    block_items();
  } catch (...) {
    close_block();
    throw;
  }
  close_block();
  for (const auto& g : g_gotos)
    if (!g_labels.count(g.first)) ps_msg(g.second, 2309, g.first.c_str());
}
