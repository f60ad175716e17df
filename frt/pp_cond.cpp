// Conditional inclusion: the stack of group states behind #if, #ifdef,
// #ifndef, #elif, #else and #endif, and the evaluator of #if expressions, an
// operator-precedence machine on 64-bit values.  As in C, every operand is
// signed or unsigned (a constant by its type: suffix `u`, or too large for a
// signed type), and an operator with an unsigned operand works unsigned: -1 <
// 0u is false, because the -1 is converted to the largest unsigned value.
#include <cstring>
#include <string>

#include "frt/lexer.h"

namespace {

// Group states: 0 no branch taken yet, 1 the branch is taken, 2 the whole
// conditional lies in an excluded group, 3 in #else with no branch taken
// before, 4 in #else after a taken branch, 5 in #elif after a taken branch,
// 6 in the #else of a conditional inside an excluded group (kept apart from 2
// so that a second #else, or an #elif after it, is found there too).
int16_t g_cond[32];
int g_depth = 0;

// ---- expression evaluator ----
struct Item {
  int64_t value;
  int op;      // 0 value, else operator code
  bool live;   // the value is evaluated (not on the dead side of && || ?:)
  bool uns;    // the value is unsigned
};
Item g_stk[512];
int g_n = 0;
int g_pushed = 0;
bool g_err = false, g_over = false;
int g_parens = 0;

int prio(int op) {
  switch (op) {
    case 3: case 4: case 5: case 6: return 26;
    case 7: case 8: case 9: return 22;
    case 10: case 11: return 19;
    case 12: case 13: return 17;
    case 14: case 15: case 16: case 17: return 15;
    case 18: case 19: return 11;
    case 20: return 9;
    case 21: return 8;
    case 22: return 7;
    case 23: return 6;
    case 24: return 5;
    case 25: case 26: return 4;
    default: return 0;
  }
}

void ie_push(int op, int64_t value, bool live = true, bool uns = false) {
  if (++g_pushed > 512 && !g_over) {
    pp_dmsg(2016, nullptr);
    g_err = true;
    g_over = true;
    return;
  }
  if (g_n >= 512) {
    if (!g_over) pp_dmsg(2016, nullptr);
    g_err = g_over = true;
    return;
  }
  g_stk[g_n++] = Item{value, op, live, uns};
}

bool ie_pop(Item* out) {
  if (g_n == 0) {
    if (!g_err) pp_dmsg(2001, nullptr);
    g_err = true;
    return false;
  }
  *out = g_stk[--g_n];
  return true;
}

int top_op() {
  for (int i = g_n - 1; i >= 0; --i)
    if (g_stk[i].op) return g_stk[i].op;
  return 0;
}

// Whether the operand being read now is evaluated: not on the dead side of
// a pending `&&`, `||` or conditional.
bool cur_live() {
  // The left operands and conditions pending on the stack decide.
  bool live = true;
  for (int i = 0; i < g_n; ++i) {
    if (!g_stk[i].op) continue;
    int op = g_stk[i].op;
    if (i == 0 || g_stk[i - 1].op) continue;
    const Item& l = g_stk[i - 1];
    if (!l.live) live = false;
    if (op == 23 && l.value == 0) live = false;
    if (op == 24 && l.value != 0) live = false;
    if (op == 25 && l.value == 0) live = false;
    if (op == 26) {
      // cond ? mid : <here>
      if (i >= 3 && g_stk[i - 2].op == 25 && g_stk[i - 3].value != 0) live = false;
    }
  }
  return live;
}

// Whether the result of an operator is unsigned: the usual arithmetic
// conversions for the arithmetic and bitwise operators, the left operand's
// type for the shifts, int for comparisons and logical operators.
bool ie_unsigned(int op, bool runs, bool luns) {
  switch (op) {
    case 3: case 4: case 6: return runs;
    case 7: case 8: case 9: case 10: case 11: case 20: case 21: case 22: return luns || runs;
    case 12: case 13: return luns;
    default: return false;
  }
}

// Applies an operator.  `uns` says whether the operands are compared or
// divided as unsigned (either operand is unsigned), `luns` and `runs` give
// the left operand's type for a shift and the count's.
int64_t ie_apply(int op, int64_t r, int64_t l, bool live, bool luns = false, bool runs = false) {
  uint64_t ur = (uint64_t)r, ul = (uint64_t)l;
  bool uns = luns || runs;
  switch (op) {
    case 3: return r;
    case 4: return (int64_t)(0 - ur);
    case 5: return r == 0;
    case 6: return (int64_t)~ur;
    case 7: return (int64_t)(ul * ur);
    case 8:
    case 9:
      if (r == 0) {
        if (live) pp_dmsg(2501, nullptr);
        return 1;
      }
      if (uns) return (int64_t)(op == 8 ? ul / ur : ul % ur);
      if (r == -1) return op == 8 ? (int64_t)(0 - ul) : 0;
      return op == 8 ? l / r : l % r;
    case 10: return (int64_t)(ul + ur);
    case 11: return (int64_t)(ul - ur);
    case 12:
    case 13: {
      bool left = op == 12;
      // An unsigned count is never negative; an unsigned left operand
      // shifts right logically.
      uint64_t cnt = ur;
      if (!runs && r < 0) { left = !left; cnt = 0 - ur; }
      if (cnt >= 64) return left || luns ? 0 : (l < 0 ? -1 : 0);
      if (left) return (int64_t)(ul << cnt);
      return luns ? (int64_t)(ul >> cnt) : (l >> cnt);
    }
    case 14: return uns ? ul < ur : l < r;
    case 15: return uns ? ul > ur : l > r;
    case 16: return uns ? ul <= ur : l <= r;
    case 17: return uns ? ul >= ur : l >= r;
    case 18: return l == r;
    case 19: return l != r;
    case 20: return (int64_t)(ul & ur);
    case 21: return (int64_t)(ul ^ ur);
    case 22: return (int64_t)(ul | ur);
    case 23: return l && r;
    case 24: return l || r;
    default:
      pp_dmsg(4106, nullptr);
      frt_exit(5);
  }
}

bool ie_reduce(Item* res) {
  Item r;
  if (!ie_pop(&r)) return false;
  if (g_n == 0) { *res = r; return true; }
  Item o;
  if (!ie_pop(&o)) return false;
  if (o.op == 0) {
    if (!g_err) pp_dmsg(2001, nullptr);
    g_err = true;
    return false;
  }
  if (o.op == 26) {
    Item mid, q, cond;
    if (!ie_pop(&mid) || !ie_pop(&q)) return false;
    if (q.op != 25) {
      if (!g_err) pp_dmsg(2001, nullptr);
      g_err = true;
      return false;
    }
    if (!ie_pop(&cond)) return false;
    *res = cond.value ? mid : r;
    res->live = cond.live;
    // The result has the type both branches convert to.
    res->uns = mid.uns || r.uns;
    return true;
  }
  if (o.op == 25) {
    if (!g_err) pp_dmsg(2001, nullptr);
    g_err = true;
    res->value = 0;
    return false;
  }
  if (o.op == 1) {
    g_stk[g_n++] = o;
    *res = r;
    return true;
  }
  if (o.op >= 3 && o.op <= 6) {
    *res = Item{ie_apply(o.op, r.value, 0, r.live), 0, r.live, ie_unsigned(o.op, r.uns, false)};
    return true;
  }
  Item l;
  if (!ie_pop(&l)) return false;
  if (l.op) {
    if (!g_err) pp_dmsg(2001, nullptr);
    g_err = true;
    return false;
  }
  bool live = l.live && r.live;
  if (o.op == 23) live = l.live;
  if (o.op == 24) live = l.live;
  *res = Item{ie_apply(o.op, r.value, l.value, r.live && l.live, l.uns, r.uns), 0, live,
              ie_unsigned(o.op, r.uns, l.uns)};
  return true;
}

bool reduce_push() {
  Item v;
  if (!ie_reduce(&v)) return false;
  g_stk[g_n++] = Item{v.value, 0, v.live, v.uns};
  return true;
}

// Token source of the evaluator: the directive line, through the expander.
char* g_pos = nullptr;
// A running expansion delivers its tokens first, also the operand of a
// `defined` it produced (the expander leaves that operand unexpanded).
bool next_token(Token* t, bool expand) {
  for (;;) {
    if (mx_expanding) {
      if (mac_next(1, nullptr, t) == 0) {
        if (t->sidc == 1) continue;
        return true;
      }
      g_pos = lx_pos;
    }
    g_pos = lex_buf(g_pos, t, expand ? 0 : 1, 1);
    lx_pos = g_pos;
    if (t->sidc == 1) continue;
    if (t->varc == 2 && expand) {
      Token out;
      if (mac_next(1, t, &out) == 0) {
        *t = out;
        if (t->sidc == 1) continue;
        return true;
      }
      g_pos = lx_pos;
      continue;
    }
    return true;
  }
}

int64_t evaluate(bool* error) {
  g_n = 0;
  g_pushed = 0;
  g_err = g_over = false;
  g_parens = 0;
  bool operand = true;
  Token t;
  int64_t result = 0;
  for (;;) {
    next_token(&t, true);
    if (operand) {
      if ((t.conc == 2 || t.conc == 3) && !(t.stac & 4)) {
        // The low bit of an integer constant's type code marks it unsigned;
        // a character constant is an int.
        ie_push(0, t.wdival, cur_live(), t.conc == 2 && (t.codc & 1));
        operand = false;
      } else if (t.artc == 4 || t.artc == 5) {
        ie_push(t.artc == 4 ? 3 : 4, 0);
      } else if (t.mrec == 5 || t.mrec == 6) {
        ie_push(t.mrec, 0);
      } else if (t.delc == 3) {
        ie_push(1, 0);
        ++g_parens;
      } else if (t.pcdc == 3) {
        Token n;
        next_token(&n, false);
        bool paren = false;
        if (n.delc == 3) {
          paren = true;
          next_token(&n, false);
        }
        int64_t v = 0;
        bool ok = true;
        if (n.varc == 1 || n.varc == 0) {
          const char* s = lx_last_start();
          long len = (long)(lx_p - s);
          bool ident = (n.varc == 1) || (n.wdsym && n.wdsym->vtidcode == 2) || n.pcdc == 2 || n.pcdc == 3;
          if (!ident || n.sidc || n.conc || n.delc || n.othc || n.artc || n.cmpc || n.logc || n.sftc || n.assc) {
            ok = false;
          } else {
            SymHdr* e = lok_sym(sym_hash(s, len), 1, s, len, 0);
            v = (e && reinterpret_cast<MacroEntry*>(e)->kind != 0) ? 1 : 0;
          }
        } else {
          ok = false;
        }
        if (!ok) {
          pp_dmsg(2001, nullptr);
          g_err = true;
        } else {
          if (paren) {
            Token c;
            char* save = g_pos;
            next_token(&c, false);
            if (c.delc != 4) {
              pp_dmsg(2003, nullptr);
              g_pos = save;
              lx_pos = save;
            }
          }
          ie_push(0, v, cur_live());
          operand = false;
        }
      } else if (t.varc == 1 || (t.varc == 0 && (t.pcdc == 2 || (t.wdsym && t.wdsym->vtidcode == 2)))) {
        // A name that is no macro (also a keyword) stands for 0, on the
        // evaluated and the unevaluated side alike, as in standard C.
        ie_push(0, 0, cur_live());
        operand = false;
      } else {
        pp_dmsg(2001, nullptr);
        g_err = true;
      }
    } else {
      if (t.delc == 4) {
        if (g_parens == 0) {
          pp_dmsg(2001, nullptr);
          g_err = true;
        } else {
          while (!g_err && !(g_n >= 2 && g_stk[g_n - 2].op == 1)) if (!reduce_push()) break;
          if (!g_err) {
            Item v = g_stk[--g_n];
            --g_n;  // the `(`
            g_stk[g_n++] = v;
            --g_parens;
          }
        }
      } else if (t.sidc == 2 || t.sidc == 3) {
        if (g_parens) {
          pp_dmsg(2001, nullptr);
          g_err = true;
        } else {
          while (!g_err && g_n > 1) if (!reduce_push()) break;
          if (!g_err) {
            Item v;
            ie_pop(&v);
            result = v.value;
          }
          break;
        }
      } else if (t.mrec >= 3) {
        int c = t.mrec;
        for (;;) {
          if (g_err) break;
          int tp = top_op();
          bool go;
          if (c == 25) go = !(tp == 25 || tp == 26) && prio(tp) >= 4;
          else if (c == 26) go = prio(tp) > 4 || tp == 26;
          else go = prio(tp) >= prio(c) && tp != 0 && tp != 1;
          if (tp == 1 || tp == 0) go = false;
          if (!go) break;
          if (!reduce_push()) break;
        }
        ie_push(c, 0);
        operand = true;
      } else {
        pp_dmsg(2001, nullptr);
        g_err = true;
      }
    }
    if (g_err) break;
  }
  if (g_err) {
    Token d;
    while (mx_expanding && mac_next(1, nullptr, &d) == 0) {}
    *error = true;
    return 0;
  }
  *error = false;
  return result;
}

Token g_tk;

char* skip_ws(char* p, Token* t, int nomac) {
  do p = lex_buf(p, t, nomac, 1); while (t->sidc == 1);
  return p;
}

bool push_cond() {
  if (g_depth >= 32) {
    pp_dmsg(3002, nullptr);
    pp_abort(4);
  }
  g_cond[g_depth++] = 0;
  return true;
}

// `#else`/`#endif` lines must end after the word.
bool line_ends() {
  Token t;
  skip_ws(lx_pos, &t, 1);
  return t.sidc == 2 || t.sidc == 3;
}

// Reads past the rest of the line, as skipped text inside a group being skipped.
void finish_line() {
  if (pp_skipflag) pp_skip(); else pp_eol();
}

// A group directive with no `#if` open: reported and the line read past.
bool no_open_group(int message) {
  if (g_depth != 0) return false;
  pp_dmsg(message, nullptr);
  pp_eol();
  return true;
}

// Text after `#else`/`#endif`: reported and the directive ignored.
bool extra_text() {
  if (line_ends()) return false;
  pp_dmsg(2001, nullptr);
  finish_line();
  return true;
}

void ifdef_common(bool want_defined) {
  push_cond();
  if (pp_skipflag) {
    g_cond[g_depth - 1] = 2;
    pp_skip();
    return;
  }
  char* p = skip_ws(lx_pos, &g_tk, 0);
  Token t;
  skip_ws(p, &t, 1);
  if (t.sidc != 2 && t.sidc != 3) {
    pp_dmsg(2001, nullptr);
    --g_depth;
    pp_eol();
    return;
  }
  bool defined;
  if (g_tk.varc == 2) {
    defined = reinterpret_cast<MacroEntry*>(g_tk.wdsym)->kind != 0;
  } else if (g_tk.varc == 1 || (g_tk.varc == 0 && (g_tk.pcdc == 2 || g_tk.pcdc == 3 || (g_tk.wdsym && g_tk.wdsym->vtidcode == 2)))) {
    defined = false;
  } else {
    --g_depth;
    pp_dmsg(2001, nullptr);
    pp_eol();
    return;
  }
  bool take = defined == want_defined;
  g_cond[g_depth - 1] = take ? 1 : 0;
  if (take) pp_eol(); else pp_skip();
}

}  // namespace

int pp_cond_depth() { return g_depth; }

void pp_reset() {
  g_depth = 0;
  pp_skipflag = 0;
  pp_status = 0;
}

short pp_ifexpr() {
  g_pos = lx_pos;
  bool err = false;
  int64_t v = evaluate(&err);
  lx_pos = g_pos;
  return (!err && v != 0) ? 1 : 0;
}

int64_t ie_eval_text(const std::string& text, bool* error) {
  // The buffer grows with the text: a long expression is evaluated whole.
  static std::string buf;
  buf.assign(text);
  buf += '\n';
  buf.append(8, '\0');  // the lexer may look a few bytes past the line end
  g_pos = buf.data();
  lx_pos = buf.data();
  return evaluate(error);
}

void pp_if() {
  push_cond();
  if (pp_skipflag) {
    g_cond[g_depth - 1] = 2;
    pp_skip();
    return;
  }
  short s = pp_ifexpr();
  g_cond[g_depth - 1] = s;
  if (s == 1) pp_eol(); else pp_skip();
}

void pp_ifdef() { ifdef_common(true); }
void pp_ifndef() { ifdef_common(false); }

void pp_elif() {
  if (no_open_group(2008)) return;
  int16_t& st = g_cond[g_depth - 1];
  switch (st) {
    case 0:
      st = pp_ifexpr();
      pp_skipflag = 0;
      if (st != 1) pp_skip(); else pp_eol();
      break;
    case 1: case 5: st = 5; pp_skip(); break;
    case 2: pp_skip(); break;
    case 3: case 4: case 6:
      pp_dmsg(2008, nullptr);
      finish_line();
      break;
    default:
      pp_dmsg(4104, nullptr);
      pp_abort(5);
  }
}

void pp_else() {
  if (no_open_group(2009)) return;
  if (extra_text()) return;
  int16_t& st = g_cond[g_depth - 1];
  switch (st) {
    case 0: st = 3; pp_skipflag = 0; pp_eol(); break;
    case 1: case 5: st = 4; pp_skip(); break;
    case 2: st = 6; pp_skip(); break;
    case 3: case 4: case 6:
      pp_dmsg(2009, nullptr);
      finish_line();
      break;
    default:
      pp_dmsg(4103, nullptr);
      pp_abort(5);
  }
}

void pp_endif() {
  if (no_open_group(2013)) return;
  if (extra_text()) return;
  --g_depth;
  if (pp_skipflag && g_depth > 0) {
    int16_t st = g_cond[g_depth - 1];
    if (st == 0 || st == 2 || st == 4 || st == 5 || st == 6) {
      pp_skip();
      return;
    }
  }
  pp_skipflag = 0;
  pp_eol();
}
