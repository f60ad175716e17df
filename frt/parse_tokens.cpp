// The parser's token stream: each token the lexer delivers is copied into a
// small record (kind, spelling, position) and the lexer's copy released, so
// the parsers can look several tokens ahead.
//
// The look-ahead is a ring of records that are reused from token to token,
// so reading a token allocates nothing (the spellings keep their buffers).
// The ring holds pointers: when it grows the records stay where they are,
// and a reference to a token stays good until the token is consumed.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frt/lexer.h"
#include "frt/parse.h"

namespace {
class TokRing {
 public:
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  PTok& operator[](size_t i) { return *slot_[(head_ + i) & (slot_.size() - 1)]; }
  PTok& front() { return (*this)[0]; }
  PTok& back() { return (*this)[count_ - 1]; }
  // A record at the end, holding whatever an earlier token left: the caller
  // assigns it whole.
  PTok& push() {
    if (count_ == slot_.size()) grow();
    ++count_;
    return back();
  }
  void pop_front() {
    head_ = (head_ + 1) & (slot_.size() - 1);
    --count_;
  }
  void clear() { head_ = count_ = 0; }

 private:
  void grow() {
    size_t n = slot_.empty() ? 16 : slot_.size() * 2;
    std::vector<PTok*> slots;
    slots.reserve(n);
    for (size_t i = 0; i < count_; ++i) slots.push_back(&(*this)[i]);
    // the records of the old ring that hold no token are reused too
    for (size_t i = count_; i < slot_.size(); ++i) slots.push_back(slot_[(head_ + i) & (slot_.size() - 1)]);
    while (slots.size() < n) {
      records_.push_back(std::make_unique<PTok>());
      slots.push_back(records_.back().get());
    }
    slot_ = std::move(slots);
    head_ = 0;
  }
  std::vector<std::unique_ptr<PTok>> records_;
  std::vector<PTok*> slot_;  // a power of two long
  size_t head_ = 0;
  size_t count_ = 0;
};

TokRing g_ahead;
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
      const PTok& eof = g_ahead.back();
      g_ahead.push() = eof;
      continue;
    }
    get_tk();
    g_ahead.push() = convert(wd);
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
  return (t.k == PK_OP || t.k == PK_KW) && ps_spelled(t, s);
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

namespace {
// A string literal as written: its bytes between double quotes, the bytes
// that are no printable characters as escapes (the NUL at the end dropped).
std::string literal_text(const PTok& t) {
  std::string out = "\"";
  size_t n = t.bytes.size();
  if (n > 0 && t.bytes[n - 1] == '\0') --n;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = (unsigned char)t.bytes[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}
}  // namespace

void ps_syntax() {
  const PTok& t = ps_tok();
  if (t.k == PK_STR && t.s.empty()) {
    ps_msg(t, 2500, literal_text(t).c_str());
  } else {
    ps_msg(t, 2500, t.k == PK_EOF ? "end of file" : t.s.c_str());
  }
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
