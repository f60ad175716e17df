// Expressions of the assembly language.  The text is turned once into a
// postfix token list by an operator-precedence parser; the list is evaluated
// whenever a value is needed (pass 1 for sizes and symbol values, pass 2 for
// the bytes).  Values are absolute, relative to a section, external, or a
// relocation expression kept in postfix form for the linker.
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "expr.h"
#include "registers.h"
#include "run.h"
#include "span.h"

namespace asmkx {

namespace {

// Operator codes stay below 0x40 because the parser's stack also holds functions, stored as 0x40
// plus the function number. O_LPAREN exists only on that stack and is never written to the token
// list.
enum Op : uint8_t {
  O_ADD = 1, O_SUB, O_MUL, O_DIV, O_SHL, O_SHR, O_AND, O_OR, O_XOR, O_NEG, O_NOT, O_UPLUS, O_LPAREN
};

// A smaller number binds tighter. Addition binds tighter than the shifts, so 1<<2+3 is 1<<5, that
// is 32. The default of 1 covers the unary operators and the functions.
int precedence(uint8_t op) {
  switch (op) {
    case O_MUL: case O_DIV: return 2;
    case O_ADD: case O_SUB: return 3;
    case O_SHL: case O_SHR: return 4;
    case O_AND: return 5;
    case O_OR: case O_XOR: return 6;
    default: return 1;
  }
}

// A quote, an apostrophe and a dot are not delimiters, so H'1F.W is read as one word. NUL is
// caught by the first test, before strchr could match its own terminator.
bool isDelim(char c) {
  if ((unsigned char)c <= 32 || c == 127) return true;
  return std::strchr("#&()*+,-/:;<>@^|~", c) != nullptr;
}

inline char up(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// 99 is above any radix in use, so callers reject a non-digit with the same k >= radix test that
// rejects an 8 in octal.
int digitOf(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = up(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Reads the digits of a constant in a radix; returns false on a bad digit.
bool readDigits(std::string_view d, int radix, uint64_t* out, bool* tooLong, bool afterMinus) {
  // Leading zeros are skipped so that the length tests below count significant digits only. The
  // last digit is always kept, so 000 still reads as 0.
  size_t i = 0;
  while (i + 1 < d.size() && d[i] == '0') i++;
  if (d.empty()) return false;
  std::string_view s = d.substr(i);
  uint64_t v = 0;
  for (char c : s) {
    int k = digitOf(c);
    if (k >= radix) return false;
    v = v * radix + k;
    if (v > 0xFFFFFFFFFFull) v &= 0xFFFFFFFFFFull;  // keep enough bits to see the overflow
  }
  *tooLong = false;
  // A constant that is too long still returns true: the caller reports it and goes on with the low
  // 32 bits. Eleven octal digits hold 33 bits, so the first may be at most 3 (37777777777 is 2^32
  // - 1). In decimal the length test is needed as well, because the masking above may have brought
  // a longer number back under the limit.
  switch (radix) {
    case 2: *tooLong = s.size() > 32; break;
    case 8: *tooLong = s.size() > 11 || (s.size() == 11 && s[0] > '3'); break;
    case 16: *tooLong = s.size() > 8; break;
    default: *tooLong = s.size() > 10 || v > (afterMinus ? 2147483648ull : 4294967295ull); break;
  }
  if (radix == 10 && afterMinus && !*tooLong && v > 2147483648ull) *tooLong = true;
  *out = v & 0xFFFFFFFFull;
  return true;
}

// Values are held in 64 bits but the arithmetic is 32-bit. This wraps a result and extends its
// sign, so 0xFFFFFFFF becomes -1.
int64_t sx32(int64_t v) { return int64_t(int32_t(uint32_t(v))); }

}  // namespace

// On entry s[i] must be the opening quote; on success i is just past the closing one. A doubled
// quote stands for one, so "a""b" yields a"b. Characters are appended to text, which is not
// cleared first, and false means the closing quote was not found.
bool readQuoted(std::string_view s, size_t& i, std::string& text) {
  for (i++; i < s.size(); i++) {
    if (s[i] == '"') {
      if (i + 1 < s.size() && s[i + 1] == '"') {
        text.push_back('"');
        i++;
        continue;
      }
      i++;
      return true;
    }
    text.push_back(s[i]);
  }
  return false;
}

// The result is a view into the caller's characters, so it is valid only as long as they are. Text
// made of blanks alone gives an empty view.
std::string_view trim(std::string_view s) {
  while (!s.empty() && ((unsigned char)s.front() <= 32 || s.front() == 127)) s.remove_prefix(1);
  while (!s.empty() && ((unsigned char)s.back() <= 32 || s.back() == 127)) s.remove_suffix(1);
  return s;
}

// Mode bits: low nibble the evaluation mode (0 directive, 1 instruction,
// 3..5 data); 0x10 floating-point context, 0x20 double precision, 0x40/0x80
// fixed-point word/long (.XDATA), 0x100 the location counter is refused.
// In the extended mode the location counter in pass 1 stands for a hidden
// label at the current location, so that the span pass moves it with the
// code around it.
static Symbol* hiddenLabel() {
  Sc_ensure();
  for (;;) {
    // The name has room for five hexadecimal digits, so 0xFFFFF is the last number that can be
    // used.
    if (A->hiddenCounter > 0xFFFFF) Er_fatal(953);
    char buf[16];
    std::snprintf(buf, sizeof buf, "_$O%05x", unsigned(A->hiddenCounter++));
    // A name already in the symbol table is passed over and the next number is tried, so an
    // existing symbol is never overwritten.
    if (Sy_find(buf, false)) continue;
    Symbol* s = Sy_find(buf);
    s->flags |= SYM_DEFINED | SYM_GENERATED;
    s->value = int64_t(A->loc);
    s->section = A->cur;
    // The fragment is what lets Ex_value translate this label's recorded offset while the span
    // pass is running; without it the label would keep its pass 1 position.
    s->frag = Sp_currentFragment();
    s->spanSeen = A->cur->spanCount;
    s->defLine = A->lineNo;
    return s;
  }
}

// Operators wait on a stack until one that binds no tighter arrives, so 2+3*4 becomes 2 3 4 * +.
// expectOperand tells at each character whether an operand or an operator may come next. A false
// return goes with out->bad set; range and suffix errors are reported but do not stop the parse.
// out->hasLoc is only ever set here, not cleared.
bool Ex_parse(std::string_view text, Expr* out, int mode) {
  out->toks.clear();
  out->bad = false;
  // A parse that fails leaves operators behind, so the stack has to be emptied on entry.
  static std::vector<uint8_t> ops;  // operator stack, storage kept between expressions
  ops.clear();
  bool expectOperand = true;
  size_t i = 0;
  // Marking the expression bad makes Ex_value return an invalid value at once, without a second
  // message for the same text.
  auto fail = [&](int msg) {
    Er_err(msg);
    out->bad = true;
    return false;
  };
  // A unary operator or function pops nothing, since its operand has not been read yet. A binary
  // one first writes out what binds at least as tightly. Popping on equal precedence makes
  // operators group from the left: 8-3-2 becomes 8 3 - 2 -, that is 3.
  auto pushOp = [&](uint8_t op) {
    int p = precedence(op);
    bool unary = op == O_NEG || op == O_NOT || op == O_UPLUS || op >= 0x40;
    if (!unary) {
      while (!ops.empty() && ops.back() != O_LPAREN && precedence(ops.back()) <= p) {
        uint8_t o = ops.back();
        ops.pop_back();
        out->toks.push_back(ETok{o >= 0x40 ? ETok::Func : ETok::Op, uint8_t(o >= 0x40 ? o - 0x40 : o), 0, 0, nullptr});
      }
    }
    // The limit is on what waits at one time, not on the length of the text: 1+1+1 never has more
    // than one operator waiting.
    if (ops.size() >= 501) return fail(407);
    ops.push_back(op);
    return true;
  };
  // Unary operators are written out as soon as their operand is complete, the nearest first, so
  // they bind tighter than any binary operator: -2*3 gives 2 NEG 3 *, and -~5 gives 5 NOT NEG.
  auto operand = [&](ETok t) {
    out->toks.push_back(t);
    expectOperand = false;
    // unary operators bind to the operand just read
    while (!ops.empty() && (ops.back() == O_NEG || ops.back() == O_NOT || ops.back() == O_UPLUS || ops.back() >= 0x40)) {
      uint8_t o = ops.back();
      ops.pop_back();
      out->toks.push_back(ETok{o >= 0x40 ? ETok::Func : ETok::Op, uint8_t(o >= 0x40 ? o - 0x40 : o), 0, 0, nullptr});
    }
  };
  while (i < text.size()) {
    char c = text[i];
    if ((unsigned char)c <= 32 || c == 127) {
      i++;
      continue;
    }
    if (c == '(') {
      if (!expectOperand) return fail(101);
      ops.push_back(O_LPAREN);
      i++;
      continue;
    }
    if (c == ')') {
      // An operand must have been completed before the closing parenthesis, so both () and (2+)
      // are refused.
      if (expectOperand) return fail(101);
      while (!ops.empty() && ops.back() != O_LPAREN) {
        uint8_t o = ops.back();
        ops.pop_back();
        out->toks.push_back(ETok{o >= 0x40 ? ETok::Func : ETok::Op, uint8_t(o >= 0x40 ? o - 0x40 : o), 0, 0, nullptr});
      }
      if (ops.empty()) return fail(101);
      ops.pop_back();
      i++;
      // a closed group is an operand for the unary operators in front of it
      while (!ops.empty() && (ops.back() == O_NEG || ops.back() == O_NOT || ops.back() == O_UPLUS || ops.back() >= 0x40)) {
        uint8_t o = ops.back();
        ops.pop_back();
        out->toks.push_back(ETok{o >= 0x40 ? ETok::Func : ETok::Op, uint8_t(o >= 0x40 ? o - 0x40 : o), 0, 0, nullptr});
      }
      continue;
    }
    // The position decides the meaning: where an operand is expected these are signs or a
    // complement, otherwise they are binary. Both ~ and ^ mean NOT in front of an operand and
    // exclusive OR between two.
    if (c == '+' || c == '-' || c == '~' || c == '^') {
      if (expectOperand) {
        if (!pushOp(c == '+' ? O_UPLUS : c == '-' ? O_NEG : O_NOT)) return false;
      } else {
        if (!pushOp(c == '+' ? O_ADD : c == '-' ? O_SUB : O_XOR)) return false;
        expectOperand = true;
      }
      i++;
      continue;
    }
    if (c == '*' || c == '/' || c == '&' || c == '|' || c == '<' || c == '>') {
      if (expectOperand) return fail(101);
      uint8_t op;
      // Shift operators are written doubled; a single < or > is an error. The first character is
      // stepped over here and the second by the common i++ below.
      if (c == '<' || c == '>') {
        if (i + 1 >= text.size() || text[i + 1] != c) return fail(101);
        op = c == '<' ? O_SHL : O_SHR;
        i++;
      } else {
        op = c == '*' ? O_MUL : c == '/' ? O_DIV : c == '&' ? O_AND : O_OR;
      }
      i++;
      if (!pushOp(op)) return false;
      expectOperand = true;
      continue;
    }
    // A string of up to four characters is a number with the first character highest: "AB" is
    // 0x4142. A doubled quote counts as one character. Bits shifted out of v by a longer string do
    // not matter, since the length is checked before v is used.
    if (c == '"') {
      if (!expectOperand) return fail(101);
      i++;
      uint64_t v = 0;
      int n = 0;
      bool closed = false;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            i++;
          } else {
            closed = true;
            i++;
            break;
          }
        }
        v = (v << 8) | (unsigned char)text[i];
        n++;
        i++;
      }
      if (!closed) return fail(101);
      if (n > 4) return fail(400);
      operand(ETok{ETok::Num, 0, 0, int64_t(uint32_t(v)), nullptr});
      continue;
    }
    if (isDelim(c)) return fail(101);
    // a name or a number runs to the next delimiter
    size_t j = i;
    if (j + 1 < text.size() && (up(text[j]) == 'F' || up(text[j]) == 'H') && text[j + 1] == '\'' && (mode & 0x10)) {
      // floating constant: allow a signed exponent inside it
      j += 2;
      while (j < text.size()) {
        char d = text[j];
        if ((d == '-' || d == '+') && (j == i + 2 || std::strchr("EeSsDd", text[j - 1]))) {
          j++;
          continue;
        }
        if (isDelim(d)) break;
        j++;
      }
    } else {
      while (j < text.size() && !isDelim(text[j])) j++;
    }
    std::string_view w = text.substr(i, j - i);
    i = j;
    if (!expectOperand) return fail(101);
    char c0 = w[0];
    // This has to be read before operand() takes the minus off the stack. It widens the decimal
    // limits on the negative side, so that -2147483648 is accepted. In -(5) the parenthesis is on
    // top, so the digits do not count as following a minus.
    bool afterMinus = !ops.empty() && ops.back() == O_NEG;
    if ((mode & 0x10) && w.size() >= 2 && w[1] == '\'' && (up(c0) == 'F')) {
      // F'mantissa[exponent]['] in the statement's precision
      std::string_view d = w.substr(2);
      if (!d.empty() && d.back() == '\'') d.remove_suffix(1);
      std::string s(d);
      bool dbl = mode & 0x20;
      // S and D are turned into E before the conversion. The precision comes from mode bit 0x20,
      // not from the letter, so a D exponent does not by itself make the constant double.
      for (auto& ch : s)
        if (ch == 'S' || ch == 's' || ch == 'D' || ch == 'd') ch = 'E';
      int64_t bits = 0;
      if (!Fl_convert(s, dbl, &bits, 0, false)) return fail(101);
      operand(ETok{ETok::Float, 0, uint8_t(dbl ? 2 : 1), bits, nullptr});
      continue;
    }
    // In floating-point context the hexadecimal digits are the bit pattern itself, not a number to
    // convert: H'3F800000 is the single-precision 1.0. This test must come before the general H'
    // constants below, which would give an integer. Anything from the dot on is dropped.
    if ((mode & 0x10) && w.size() >= 2 && w[1] == '\'' && up(c0) == 'H') {
      std::string_view d = w.substr(2);
      bool dbl = mode & 0x20;
      size_t dot = d.find('.');
      if (dot != std::string_view::npos) d = d.substr(0, dot);
      uint64_t v = 0;
      if (d.empty()) return fail(101);
      for (char ch : d) {
        int k = digitOf(ch);
        if (k >= 16) return fail(101);
        v = (v << 4) | uint64_t(k);
      }
      if (!dbl) v &= 0xFFFFFFFFull;
      operand(ETok{ETok::Float, 0, uint8_t(dbl ? 2 : 1), int64_t(v), nullptr});
      continue;
    }
    if (c0 >= '0' && c0 <= '9') {
      if ((mode & 0xC0) && w.find('.') != std::string_view::npos) {
        // fixed-point fraction of .XDATA
        bool lng = mode & 0x80;
        size_t dot = w.find('.');
        std::string_view ip = w.substr(0, dot), fp = w.substr(dot + 1);
        // Digits past the limit are reported and then cut off, and the constant is still used.
        int maxPlaces = lng ? 10 : 5;
        if (int(fp.size()) > maxPlaces) {
          Er_err(839);
          fp = fp.substr(0, maxPlaces);
        }
        long double f = 0;
        for (char ch : ip) {
          if (ch < '0' || ch > '9') return fail(101);
          f = f * 10 + (ch - '0');
        }
        long double scale = 0.1L;
        for (char ch : fp) {
          if (ch < '0' || ch > '9') return fail(101);
          f += (ch - '0') * scale;
          scale /= 10;
        }
        // The fraction is scaled by 2^15 or 2^31 and cut to an integer: 0.5 as a word is 16384.
        // 1.0 would be 32768, which does not fit, so it becomes 32767; after a minus it is left at
        // 32768 and the negation gives -32768.
        long double full = lng ? 2147483648.0L : 32768.0L;
        long double r = f * full;
        int64_t v = int64_t(r);
        if (afterMinus) {
          // -1.0 is the most negative value; the prefix minus negates it later
        } else if (v >= int64_t(full)) {
          v = int64_t(full) - 1;
        }
        operand(ETok{ETok::Num, 0, 0, v, nullptr});
        continue;
      }
      if ((mode & 0x10) && (w.find('.') != std::string_view::npos)) {
        std::string s(w);
        bool dbl = mode & 0x20;
        for (auto& ch : s)
          if (ch == 'S' || ch == 's' || ch == 'D' || ch == 'd') ch = 'E';
        int64_t bits = 0;
        if (!Fl_convert(s, dbl, &bits, 0, false)) return fail(101);
        operand(ETok{ETok::Float, 0, uint8_t(dbl ? 2 : 1), bits, nullptr});
        continue;
      }
      // a number in the current radix, with an optional size suffix
      std::string_view digits = w, suffix;
      size_t dot = w.find('.');
      if (dot != std::string_view::npos) {
        digits = w.substr(0, dot);
        suffix = w.substr(dot + 1);
      }
      // Only words that begin with 0 to 9 come here, so in radix 16 the constant FF is taken as a
      // name and has to be written 0FF.
      int radix = A->radix;
      uint64_t v = 0;
      bool tooLong = false;
      if (!readDigits(digits, radix, &v, &tooLong, afterMinus)) return fail(101);
      if (tooLong) Er_err(402);
      // Bit 0 marks a decimal constant. It selects the signed range check for a size suffix here,
      // and Ex_value passes it on as numericDecimal.
      uint8_t flags = radix == 10 ? 1 : 0;
      int64_t val = int64_t(v);
      if (!suffix.empty()) {
        char s0 = suffix.size() == 1 ? up(suffix[0]) : 0;
        if (s0 == 'B' || s0 == 'W') {
          int bits = s0 == 'B' ? 8 : 16;
          int64_t lo = -(int64_t(1) << (bits - 1)), hi = (int64_t(1) << (bits - 1)) - 1;
          bool ok;
          // A decimal constant must fit the signed range, one in another radix only the unsigned
          // width. Thus 200.B is reported in decimal, while 0C8.B is accepted in radix 16. The
          // minus is applied here for the comparison only; the NEG token does the real negation.
          if (flags & 1) {
            int64_t sv = afterMinus ? -val : val;
            ok = sv >= lo && sv <= hi;
          } else {
            ok = val <= (int64_t(1) << bits) - 1;
          }
          if (!ok) Er_err(836);
          uint64_t m = (uint64_t(1) << bits) - 1;
          val = int64_t(v & m);
          // The value is cut to its size and its sign is extended: 0C8.B is 200 with bit 7 set, so
          // it becomes 200 - 256 = -56.
          if (val & (int64_t(1) << (bits - 1))) val -= int64_t(1) << bits;
          flags |= 2;
        } else if (s0 == 'L') {
          val = sx32(val);
        } else {
          Er_err(808);
        }
      }
      operand(ETok{ETok::Num, 0, flags, val, nullptr});
      continue;
    }
    // The prefix overrides the current radix and lets a constant begin with a letter, as in H'FF.
    // At least one character must follow the apostrophe.
    if (w.size() >= 3 && w[1] == '\'' && std::strchr("BbQqDdHh", c0)) {
      int radix = up(c0) == 'B' ? 2 : up(c0) == 'Q' ? 8 : up(c0) == 'D' ? 10 : 16;
      std::string_view digits = w.substr(2), suffix;
      size_t dot = digits.find('.');
      if (dot != std::string_view::npos) {
        suffix = digits.substr(dot + 1);
        digits = digits.substr(0, dot);
      }
      uint64_t v = 0;
      bool tooLong = false;
      if (!readDigits(digits, radix, &v, &tooLong, afterMinus)) return fail(101);
      if (tooLong) Er_err(402);
      int64_t val = int64_t(v);
      uint8_t flags = radix == 10 ? 1 : 0;
      if (!suffix.empty()) {
        char s0 = suffix.size() == 1 ? up(suffix[0]) : 0;
        if (s0 == 'B' || s0 == 'W') {
          int bits = s0 == 'B' ? 8 : 16;
          // The decimal limit is one higher after a minus: 128 is allowed in -128.B, but 127 is
          // the most without the sign.
          bool ok = (flags & 1) ? (afterMinus ? val <= (int64_t(1) << (bits - 1)) : val < (int64_t(1) << (bits - 1)))
                                : val <= (int64_t(1) << bits) - 1;
          if (!ok) Er_err(836);
          uint64_t m = (uint64_t(1) << bits) - 1;
          val = int64_t(v & m);
          if (val & (int64_t(1) << (bits - 1))) val -= int64_t(1) << bits;
        } else if (s0 != 'L') {
          Er_err(808);
        }
      }
      operand(ETok{ETok::Num, 0, flags, val, nullptr});
      continue;
    }
    // names: reserved words first, then symbols
    RegInfo r;
    // A reserved word is the location counter (number 1) or a function; a register name is not
    // allowed as an operand.
    if (Rg_lookup(w, &r)) {
      if (r.cls == RC_WORD) {
        if (r.number == 1) {
          if (mode & 0x100) return fail(102);
          out->hasLoc = true;
          if (A && A->extended && A->pass == 1)
            operand(ETok{ETok::Sym, 0, 0, 0, hiddenLabel()});
          else
            operand(ETok{ETok::Loc, 0, 0, 0, nullptr});
        } else {
          // A function is stacked like a unary operator and leaves expectOperand true. It
          // therefore applies to the next operand or group only: HIGH X+1 is (HIGH X)+1.
          if (!pushOp(uint8_t(0x40 + r.number))) return false;
        }
        continue;
      }
      return fail(409);
    }
    if (w[0] == '?') {
      if (!Sy_isLocalName(w)) return fail(101);
      Symbol* s = Sy_labelSymbol(w);
      s->referenced = true;
      operand(ETok{ETok::Sym, 0, 0, 0, s});
      continue;
    }
    if (!Sy_isName(w)) return fail(101);
    // A name not seen before is entered now, so forward references parse. Whether it is defined is
    // decided each time Ex_value runs.
    Symbol* s = Sy_find(w);
    s->referenced = true;
    // This catches register names known so far; Ex_value repeats the test for a name that is made
    // one later in the source.
    if (s->flags & (SYM_REG | SYM_REGALIAS)) return fail(409);
    operand(ETok{ETok::Sym, 0, 0, 0, s});
  }
  // Text that is empty, or that ends in an operator, arrives here still waiting for an operand.
  if (expectOperand) return fail(101);
  while (!ops.empty()) {
    uint8_t o = ops.back();
    ops.pop_back();
    // A parenthesis left on the stack was never closed.
    if (o == O_LPAREN) return fail(101);
    out->toks.push_back(ETok{o >= 0x40 ? ETok::Func : ETok::Op, uint8_t(o >= 0x40 ? o - 0x40 : o), 0, 0, nullptr});
  }
  return true;
}

namespace {

// For a relative value, value is the offset from the section's start and addend the offset from
// the symbol. Take a label at 0x20 plus 4: an ordinary label is pushed as label and 4, while a
// local or generated one is pushed as the section symbol and 0x24. The location counter carries no
// symbol and takes the second form too.
Term pushTerm(const Value& v) {
  switch (v.attr) {
    case Attr::Rel:
      if (v.sym && !(v.sym->flags & (SYM_LOCAL | SYM_GENERATED)) && !(v.sym->flags & SYM_SECTION))
        return Term{OP_PUSH, v.sym, v.addend};
      return Term{OP_PUSH, v.section->sym, v.value};
    case Attr::Ext:
      return Term{OP_PUSH, v.sym, v.value};
    default:
      return Term{OP_PUSH, nullptr, v.value};
  }
}

void appendTerms(std::vector<Term>& t, const Value& v) {
  if (v.attr == Attr::Complex)
    t.insert(t.end(), v.terms.begin(), v.terms.end());
  else
    t.push_back(pushTerm(v));
}

// The result is postfix: the terms of a, those of b if there is one, then the operator. Operands
// that are already complex are spliced in whole, so nested expressions stay one flat list.
Value complexOf(const Value& a, const Value* b, uint8_t type) {
  Value r;
  r.attr = Attr::Complex;
  appendTerms(r.terms, a);
  if (b) appendTerms(r.terms, *b);
  r.terms.push_back(Term{type, nullptr, 0});
  return r;
}

Value invalid() {
  Value v;
  v.attr = Attr::Invalid;
  return v;
}

// Only pass 2 with a statement at hand is checked; otherwise the answer is false and the message
// is given. Messages are compared by number alone, so a second error with the same number in one
// statement is not repeated.
bool alreadyReported(int n) {
  if (A->pass != 2 || !A->curStmt || !A->stmtMsgs) return false;
  for (auto& m : *A->stmtMsgs)
    if (m.number == n) return true;
  return false;
}
void reportOnce(int n) {
  if (!alreadyReported(n)) Er_err(n);
}

// For the floating types, value holds the bit pattern, so it is copied byte for byte; an integer
// is converted by its value. This is what allows an integer and a floating constant in one
// operation.
double asDouble(const Value& v) {
  if (v.ftype == FType::Single) {
    float f;
    uint32_t b = uint32_t(v.value);
    std::memcpy(&f, &b, 4);
    return f;
  }
  if (v.ftype == FType::Double) {
    double d;
    uint64_t b = uint64_t(v.value);
    std::memcpy(&d, &b, 8);
    return d;
  }
  return double(v.value);
}

Value floatOp(const Value& a, const Value& b, uint8_t op) {
  bool dbl = a.ftype == FType::Double || b.ftype == FType::Double;
  // The rounding mode belongs to the whole thread, so the old one is kept and put back before
  // returning. With no explicit rounding option the processor decides.
  int old = std::fegetround();
  std::fesetround(A->opt.round == 2 ? FE_TONEAREST
                  : A->opt.round == 1 ? FE_TOWARDZERO
                  : (A->cpu == KXE || A->cpu == KXBF || A->cpu == KXMFPU || A->cpu == KXG) ? FE_TOWARDZERO
                                                                                        : FE_TONEAREST);
  // Flags left by earlier arithmetic would otherwise be reported against this operation.
  std::feclearexcept(FE_ALL_EXCEPT);
  double x = asDouble(a), y = asDouble(b), r = 0;
  if (op == O_DIV && y == 0) Er_err(844);
  Value out;
  out.ftype = dbl ? FType::Double : FType::Single;
  if (dbl) {
    // The volatile operands keep the compiler from working out the result beforehand, which would
    // bypass the rounding mode and the exception flags.
    volatile double vx = x, vy = y;
    r = op == O_ADD ? vx + vy : op == O_SUB ? vx - vy : op == O_MUL ? vx * vy : vx / vy;
    uint64_t bits;
    std::memcpy(&bits, &r, 8);
    out.value = int64_t(bits);
  } else {
    volatile float fx = float(x), fy = float(y);
    float f = op == O_ADD ? fx + fy : op == O_SUB ? fx - fy : op == O_MUL ? fx * fy : fx / fy;
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    out.value = int64_t(bits);
  }
  if (std::fetestexcept(FE_OVERFLOW)) Er_err(840);
  if (std::fetestexcept(FE_UNDERFLOW)) Er_err(841);
  if (std::fetestexcept(FE_INVALID)) Er_err(843);
  std::fesetround(old);
  return out;
}

}  // namespace

// Symbols are read anew on every call, so the same list can give different results in pass 1, in
// the span pass and in pass 2. Errors yield an invalid value, which passes through later operators
// without further messages.
Value Ex_value(const Expr& e, int mode, bool report) {
  (void)report;
  if (e.bad) return invalid();
  // This governs only multiplication, division and shifts of relocatable operands. Sums,
  // differences and negation build a relocation expression in any mode.
  bool complexOk = (mode & 0xF) != 0;
  // fast path: a single constant
  if (e.toks.size() == 1 && e.toks[0].kind == ETok::Num) {
    Value v;
    v.value = e.toks[0].value;
    v.numericDecimal = e.toks[0].flags & 1;
    return v;
  }
  // the evaluation stack keeps its storage from one expression to the next;
  // an .EQU evaluated inside the span pass gets a stack of its own
  static std::vector<Value> shared;
  static int depth = 0;
  std::vector<Value> own;
  // The stack has to be chosen before nest raises depth, or the outermost call would not get the
  // shared one. The guard lowers depth again on every return path.
  std::vector<Value>& st = depth ? own : shared;
  struct Depth {
    Depth() { depth++; }
    ~Depth() { depth--; }
  } nest;
  // An early return may have left values on the shared stack.
  st.clear();
  for (const ETok& t : e.toks) {
    switch (t.kind) {
      case ETok::Num: {
        Value v;
        v.value = t.value;
        v.numericDecimal = t.flags & 1;
        st.push_back(std::move(v));
        break;
      }
      case ETok::Float: {
        Value v;
        v.ftype = t.flags == 2 ? FType::Double : FType::Single;
        v.value = t.value;
        st.push_back(std::move(v));
        break;
      }
      case ETok::Loc: {
        Value v;
        Sc_ensure();
        // In an absolute or dummy section the location is a plain number that needs no relocation.
        if (A->cur->absolute || A->cur->kind == SK_DUMMY) {
          v.value = int64_t(A->loc);
        } else {
          v.attr = Attr::Rel;
          v.section = A->cur;
          v.value = int64_t(A->loc);
          v.sym = nullptr;
        }
        st.push_back(std::move(v));
        break;
      }
      case ETok::Sym: {
        Symbol* s = t.sym;
        Value v;
        // In pass 1 an undefined name may still be defined further down, so it is treated as
        // external for now. In pass 2 it must have been imported, or it is an error.
        if (!(s->flags & SYM_DEFINED)) {
          if (A->pass == 2 && !(s->flags & SYM_IMPORT)) {
            Er_err(200);
            v = invalid();
          } else {
            v.attr = Attr::Ext;
            v.sym = s;
            v.value = 0;
          }
        } else if (s->flags & (SYM_REG | SYM_REGALIAS)) {
          Er_err(409);
          v = invalid();
        } else if (s->flags & SYM_SECTION) {
          Section* sec = s->section;
          if (sec->absolute || sec->kind == SK_DUMMY) {
            v.value = int64_t(sec->start);
          } else {
            v.attr = Attr::Rel;
            v.section = sec;
            v.value = 0;
            v.sym = s;
          }
        } else if (s->extBase) {
          v.attr = Attr::Ext;
          v.sym = s->extBase;
          v.value = s->value;
        } else if (s->section && !s->section->absolute && s->section->kind != SK_DUMMY) {
          v.attr = Attr::Rel;
          v.section = s->section;
          v.value = s->value;
          v.sym = s;
          v.addend = 0;
        } else {
          v.value = s->value;
        }
        if (A->spanActive) {
          // the span pass reads labels and the .EQU made of them where the
          // sizes chosen so far put them
          if (s->frag) {
            v.value = int64_t(Sp_translate(s->frag, uint64_t(s->value)));
          } else if (s->spanExpr && depth < 64) {
            // Only the number is taken from the nested evaluation; the attribute stays as set
            // above. The depth limit ends a chain of definitions that leads back to itself, and
            // the recorded value is then used.
            Value d = Ex_value(*s->spanExpr, mode, false);
            if (d.attr == Attr::Abs || d.attr == Attr::Rel) v.value = d.value;
          }
        }
        // remember the symbol for STARTOF/SIZEOF/$EVEN
        if (v.attr == Attr::Abs) v.sym = s;
        st.push_back(std::move(v));
        break;
      }
      case ETok::Func: {
        if (st.empty()) return invalid();
        Value a = std::move(st.back());
        st.pop_back();
        Value r;
        uint8_t f = t.op;
        if (a.attr == Attr::Invalid) {
          st.push_back(invalid());
          break;
        }
        if (f == 2 || f == 3) {  // STARTOF, SIZEOF
          Symbol* s = a.sym;
          // a section opened further down is not known yet in pass 1: the
          // name is judged in pass 2
          if (A->pass != 2 && s && a.attr == Attr::Ext && !(s->flags & (SYM_DEFINED | SYM_IMPORT))) {
            r.attr = Attr::Complex;
            r.terms.push_back(Term{uint8_t(f == 2 ? OP_STARTOF : OP_SIZEOF), s, 0});
            st.push_back(std::move(r));
            break;
          }
          if (!s || !(s->flags & SYM_SECTION) || (a.attr != Attr::Rel && a.attr != Attr::Abs)) {
            reportOnce(411);
            st.push_back(invalid());
            break;
          }
          Section* sec = s->section;
          // A dummy section's start and size are known here. For other sections the request
          // becomes a term for the linker, which settles their final place and size.
          if (sec->kind == SK_DUMMY) {
            r.value = f == 2 ? int64_t(sec->start) : int64_t(A->pass == 2 ? sec->size : sec->highest);
          } else {
            r.attr = Attr::Complex;
            r.terms.push_back(Term{uint8_t(f == 2 ? OP_STARTOF : OP_SIZEOF), s, 0});
          }
          st.push_back(std::move(r));
          break;
        }
        if (f >= 8) {  // $EVEN $ODD $EVEN2 $ODD2
          Symbol* s = a.sym;
          bool two = f >= 10;
          Section* sec = s ? s->section : nullptr;
          // The test looks at the offset within the section, and that tells the parity of the
          // final address only if the section is aligned to at least 2, or to 4 for the second
          // pair. Generated symbols are refused, except the hidden labels that stand for the
          // location counter.
          bool ok = s && (s->flags & SYM_DEFINED) && !(s->flags & (SYM_SECTION | SYM_IMPORT)) && sec &&
                    !(s->flags & SYM_GENERATED && s->name.rfind("_$O", 0) != 0) &&
                    (sec->absolute || sec->alignment >= (two ? 4u : 2u));
          if (!ok) {
            reportOnce(412);
            st.push_back(invalid());
            break;
          }
          uint64_t addr = uint64_t(s->value);
          // For a symbol at offset 6, $EVEN gives 1, but $EVEN2 gives 0 because 6 is not a
          // multiple of 4; the $ODD forms give the opposite.
          bool even = two ? (addr % 4 == 0) : (addr % 2 == 0);
          r.value = (f == 8 || f == 10) ? (even ? 1 : 0) : (even ? 0 : 1);
          st.push_back(std::move(r));
          break;
        }
        if (a.ftype != FType::Int) {
          Er_err(506);
          st.push_back(invalid());
          break;
        }
        if (a.attr == Attr::Abs) {
          uint32_t v = uint32_t(a.value);
          // For 0x12345678 the functions 4 to 7 give 0x56, 0x78, 0x1234 and 0x5678.
          r.value = f == 4 ? (v >> 8) & 0xFF : f == 5 ? v & 0xFF : f == 6 ? (v >> 16) & 0xFFFF : v & 0xFFFF;
        } else {
          r = complexOf(a, nullptr, f == 4 ? OP_HIGH : f == 5 ? OP_LOW : f == 6 ? OP_HWORD : OP_LWORD);
        }
        st.push_back(std::move(r));
        break;
      }
      case ETok::Op: {
        uint8_t op = t.op;
        if (op == O_NEG || op == O_NOT || op == O_UPLUS) {
          if (st.empty()) return invalid();
          Value& a = st.back();
          if (a.attr == Attr::Invalid) break;
          if (op == O_UPLUS) break;
          if (a.ftype != FType::Int) {
            if (op == O_NOT) {
              Er_err(506);
              a = invalid();
            } else if (a.ftype == FType::Single) {
              // Negating a floating value flips its sign bit only, so no rounding takes place.
              a.value ^= 0x80000000ll;
            } else {
              a.value = int64_t(uint64_t(a.value) ^ 0x8000000000000000ull);
            }
            break;
          }
          if (a.attr == Attr::Abs) {
            a.value = sx32(op == O_NEG ? -a.value : ~a.value);
            if (op == O_NEG) a.negatedLiteral = true;
          } else if (op == O_NEG) {
            a = complexOf(a, nullptr, OP_NEG);
          } else {
            reportOnce(403);
            a = invalid();
          }
          break;
        }
        if (st.size() < 2) return invalid();
        // The right operand was pushed last and comes off first; the order matters for
        // subtraction, division and shifts.
        Value b = std::move(st.back());
        st.pop_back();
        Value a = std::move(st.back());
        st.pop_back();
        if (a.attr == Attr::Invalid || b.attr == Attr::Invalid) {
          st.push_back(invalid());
          break;
        }
        if (a.ftype != FType::Int || b.ftype != FType::Int) {
          if (op == O_ADD || op == O_SUB || op == O_MUL || op == O_DIV) {
            if (a.attr != Attr::Abs || b.attr != Attr::Abs) {
              Er_err(506);
              st.push_back(invalid());
            } else {
              st.push_back(floatOp(a, b, op));
            }
          } else {
            Er_err(506);
            st.push_back(invalid());
          }
          break;
        }
        Value r;
        bool aa = a.attr == Attr::Abs, ba = b.attr == Attr::Abs;
        switch (op) {
          case O_ADD:
            if (aa && ba) {
              r.value = sx32(a.value + b.value);
            } else if ((a.attr == Attr::Rel || a.attr == Attr::Ext) && ba) {
              // Adding a number moves value and addend together, so the result is right whether
              // pushTerm later names the symbol or the section.
              r = a;
              r.value = sx32(a.value + b.value);
              r.addend = sx32(a.addend + b.value);
            } else if (aa && (b.attr == Attr::Rel || b.attr == Attr::Ext)) {
              r = b;
              r.value = sx32(a.value + b.value);
              r.addend = sx32(b.addend + a.value);
            } else {
              r = complexOf(a, &b, OP_ADD);
            }
            break;
          case O_SUB:
            if (aa && ba) {
              r.value = sx32(a.value - b.value);
            } else if ((a.attr == Attr::Rel || a.attr == Attr::Ext) && ba) {
              r = a;
              r.value = sx32(a.value - b.value);
              r.addend = sx32(a.addend - b.value);
            } else if (a.attr == Attr::Rel && b.attr == Attr::Rel && a.section == b.section) {
              // The distance between two places in one section needs no relocation: 0x30 - 0x10 is
              // the plain number 0x20. Places in different sections, or externals, are left to the
              // linker.
              r.value = sx32(a.value - b.value);
            } else {
              r = complexOf(a, &b, OP_SUB);
            }
            break;
          case O_MUL:
          case O_DIV:
          case O_SHL:
          case O_SHR:
            // A shift count must be an absolute number in every mode, even where relocation
            // expressions are allowed.
            if ((op == O_SHL || op == O_SHR) && !ba) {
              reportOnce(412);
              r = invalid();
            } else if (aa && ba) {
              int64_t x = a.value, y = b.value;
              if (op == O_MUL) {
                // the operands may each be as large as 2^32 - 1: the product
                // is made in 32-bit unsigned arithmetic, which wraps
                r.value = sx32(int64_t(uint32_t(x) * uint32_t(y)));
              } else if (op == O_DIV) {
                if (y == 0) {
                  reportOnce(408);
                  r.value = 0;
                } else {
                  // Division is signed and drops the fraction, so -7/2 is -3. Dividing in 64 bits
                  // lets -2147483648 / -1 produce 2^31, which then wraps, where a 32-bit division
                  // would overflow.
                  r.value = sx32(int64_t(int32_t(x)) / int64_t(int32_t(y)));
                }
              } else if (op == O_SHL) {
                r.value = (y < 0 || y > 31) ? 0 : sx32(int64_t(uint64_t(uint32_t(x)) << y));
              } else {
                int32_t xv = int32_t(x);
                // The right shift keeps the sign: -8>>1 is -4. A count outside 0 to 31 is
                // undefined in C++, so the result of shifting everything out, -1 or 0, is given
                // directly.
                r.value = (y < 0 || y > 31) ? (xv < 0 ? -1 : 0) : int64_t(xv >> y);
              }
            } else if (complexOk) {
              r = complexOf(a, &b, op == O_MUL ? OP_MUL : op == O_DIV ? OP_DIV : op == O_SHL ? OP_SHL : OP_SHR);
            } else {
              reportOnce(403);
              r = invalid();
            }
            break;
          default:  // & | ^
            if (aa && ba) {
              r.value = sx32(op == O_AND ? (a.value & b.value) : op == O_OR ? (a.value | b.value) : (a.value ^ b.value));
            } else {
              reportOnce(403);
              r = invalid();
            }
            break;
        }
        st.push_back(std::move(r));
        break;
      }
    }
  }
  // A complete expression leaves exactly one value; an empty token list ends up here as invalid.
  if (st.size() != 1) return invalid();
  Value v = std::move(st.back());
  st.clear();
  // The symbol is passed on only when the expression is that symbol alone. Negation works in place
  // and keeps it, so -X would otherwise still carry X.
  if (v.attr == Attr::Abs && v.sym && !(e.toks.size() == 1)) v.sym = nullptr;
  return v;
}

}  // namespace asmkx
