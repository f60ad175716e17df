// The parser's token stream: each token the lexer delivers is copied into a
// small record (kind, spelling, position) and the lexer's copy released, so
// the parsers can look several tokens ahead.
#include <deque>

#include "frt/lexer.h"
#include "frt/parse.h"

namespace {
std::deque<PTok> g_ahead;
long g_consumed = 0;
PTok g_last;  // position of the token consumed last (its spelling is not kept)

PTok convert(const Token* t) {
  PTok p;
  p.file = t->wdfile;
  p.line = t->wdline;
  if (t->wdeof) {
    p.k = PK_EOF;
    return p;
  }
  if (t->wdraw && t->wdrawlen > 0) p.s.assign(t->wdraw, (size_t)t->wdrawlen);
  p.conc = t->conc;
  p.ival = t->wdival;
  p.code = t->codc;
  p.list = t->wdlist;
  if (t->conc == 1) {
    for (int i = 0; i < 3; ++i) p.fval[i] = t->wdval[i];
  } else if (t->conc == 5) {
    p.fix32 = t->wdfix32;
    p.fix64 = t->wdfix64;
  }
  if (t->conc == 4) {
    p.k = PK_STR;
    p.ival = t->wdlen;  // the bytes of the literals joined so far, with the NUL
    if (t->wdtext && t->wdlen > 0) p.bytes.assign(t->wdtext, (size_t)t->wdlen);
  } else if (t->conc != 0) {
    p.k = PK_CONST;
  } else if (t->varc == 1 || t->varc == 2) {
    p.k = PK_ID;
    p.s.assign(t->wdtext, (size_t)t->wdlen);
  } else {
    if (t->wdtext && t->wdlen > 0) p.s.assign(t->wdtext, (size_t)t->wdlen);
    unsigned char c = p.s.empty() ? 0 : (unsigned char)p.s[0];
    p.k = (c == '_' || (c < 0x80 && lx_class[c] == CC_ALPHA)) ? PK_KW : PK_OP;
  }
  return p;
}

void fill(size_t n) {
  while (g_ahead.size() <= n) {
    if (!g_ahead.empty() && g_ahead.back().k == PK_EOF) {
      g_ahead.push_back(g_ahead.back());
      continue;
    }
    get_tk();
    g_ahead.push_back(convert(wd));
    tok_release(wd);
  }
}
}  // namespace

void parse_expr_reset();

void ps_reset() {
  g_ahead.clear();
  g_last = PTok();
  parse_expr_reset();
}

const PTok& ps_tok(int ahead) {
  fill((size_t)ahead);
  return g_ahead[(size_t)ahead];
}

void ps_next() {
  fill(0);
  {
    const PTok& f = g_ahead.front();
    g_last.file = f.file;
    g_last.line = f.line;
    g_last.list = f.list;
  }
  if (g_ahead.front().k != PK_EOF || g_ahead.size() > 1) g_ahead.pop_front();
  ++g_consumed;
}

long ps_consumed() { return g_consumed; }

const PTok& ps_last() { return g_last; }

size_t ps_buffered() { return g_ahead.size(); }

bool ps_is(const char* s) {
  const PTok& t = ps_tok();
  return (t.k == PK_OP || t.k == PK_KW) && t.s == s;
}

bool ps_accept(const char* s) {
  if (!ps_is(s)) return false;
  ps_next();
  return true;
}

void ps_expect(const char* s) {
  if (!ps_accept(s)) ps_syntax();
}

void ps_msg(const PTok& at, int msgno, const char* insertion) { frt_msg(at.file, at.line, msgno, insertion); }

void ps_syntax() {
  const PTok& t = ps_tok();
  ps_msg(t, 2500, t.k == PK_EOF ? "end of file" : t.s.c_str());
  throw ParseError{};
}

void ps_recover() {
  int depth = 0;
  for (;;) {
    const PTok& t = ps_tok();
    if (t.k == PK_EOF) return;
    if (t.k == PK_OP) {
      if (t.s == "(" || t.s == "[" || t.s == "{") ++depth;
      else if ((t.s == ")" || t.s == "]") && depth > 0) --depth;
      else if (t.s == "}") {
        if (depth == 0) return;
        --depth;
        if (depth == 0) {
          ps_next();
          return;
        }
      } else if (t.s == ";" && depth == 0) {
        ps_next();
        return;
      }
    }
    ps_next();
  }
}
