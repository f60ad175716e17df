// Scanners for numeric constants, character constants, string literals,
// escape sequences and comments, and the rules for multibyte characters and
// illegal bytes.  They work on the lexer's scan pointer and fill the token
// record under construction; in directive mode their conversion messages and
// heap use are suppressed.
#include <cstdlib>
#include <cstring>
#include <string>

#include "frt/lexer.h"
#include "frt/lit_float.h"
#include "frt/lit_int.h"

char* lx_p = src_linebuf;
bool lx_strpend = false;
bool lx_strwide = false;
bool lx_litquiet = false;
unsigned char* lx_strbuf = nullptr;
long lx_strcnt = 0;
int16_t lx_strfile = 0;
int32_t lx_strline = 0, lx_strlist = 0;

namespace {

int charcode() { return fe_cominf ? fe_cominf->language : 2; }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hexval(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Integer type codes by suffix row and value range.
const int8_t kIntDec[6][4] = {{4, 8, 8, 9}, {5, 5, 9, 9}, {6, 8, 8, 9}, {7, 7, 9, 9}, {8, 8, 8, 9}, {9, 9, 9, 9}};
const int8_t kIntHex[6][4] = {{4, 5, 8, 9}, {5, 5, 9, 9}, {6, 7, 8, 9}, {7, 7, 9, 9}, {8, 8, 8, 9}, {9, 9, 9, 9}};

// Converts the digits of an integer constant; false when the value needs more than 64 bits.
bool conv_int(const char* s, const char* e, int base, uint64_t* out) {
  std::string digits(s, (size_t)(e - s));
  lit_errno = 0;
  *out = lit_strtoll(digits.c_str(), nullptr, base);
  return lit_errno != 1100;
}

void put_words(Token* t, const uint32_t* words, int count) {
  for (int w = 0; w < 3; ++w) t->wdval[w] = w < count ? words[w] : 0;
}

// The floating conversion: the value in the target's format, in the precision
// the record's floating-point settings and the suffix select (value words
// most significant first).
void conv_float(Token* t, const char* text, long len, char suffix) {
  std::string s(text, (size_t)len);
  if (suffix) s += suffix;
  lit_errno = 0;
  const uint32_t* w = lit_strtod(s.c_str(), nullptr);
  FeCominf* c = fe_cominf;
  if (suffix == 'f' || suffix == 'F') {
    t->codc = 0x22;
    put_words(t, w, c && c->fpu == 2 ? 2 : 1);
  } else {
    t->codc = (suffix == 'l' || suffix == 'L') ? 0x26 : 0x24;
    put_words(t, w, 2);
  }
  int msg = 0;
  switch (lit_errno) {
    case 1100: case 1204: case 1206: case 1210: case 1230: msg = 1012; break;
    case 1220: case 1240: msg = 1015; break;
    case 1202: msg = 1024; break;
    default: break;
  }
  if (msg && !lx_dirmode) lex_msg(msg, nullptr);
}

// Fixed-point conversion: suffix r/R/a/A selects the width and class; the
// converter fills the current token, so `t` stands in for it meanwhile.
void conv_fixed(Token* t, const char* text, long len, char suffix) {
  std::string s(text, (size_t)len);
  s += suffix;
  lit_errno = 0;
  Token* keep = wd;
  wd = t;
  lit_fixed(s.c_str());
  wd = keep;
  if (lx_dirmode) return;
  if (lit_errno == 1100 || lit_errno == 1230) lex_msg(1703, nullptr);
  else if (lit_errno == 1202) lex_msg(1704, nullptr);
}

// Resolves an escape sequence after the backslash at lx_p; stores one byte (or a multibyte character).
void esc_seq(std::string& out) {
  char c = *lx_p;
  switch (c) {
    case '\'': case '"': case '?': case '\\': out += c; ++lx_p; return;
    case 'a': out += '\a'; ++lx_p; return;
    case 'b': out += '\b'; ++lx_p; return;
    case 'f': out += '\f'; ++lx_p; return;
    case 'n': out += '\n'; ++lx_p; return;
    case 'r': out += '\r'; ++lx_p; return;
    case 't': out += '\t'; ++lx_p; return;
    case 'v': out += '\v'; ++lx_p; return;
    default: break;
  }
  if (c == 'x') {
    if (!is_hex(lx_p[1])) {
      lex_msg(1005, nullptr);
      out += 'x';
      ++lx_p;
      return;
    }
    ++lx_p;
    int v = 0;
    for (int i = 0; i < 3 && is_hex(*lx_p); ++i) v = v * 16 + hexval(*lx_p++);
    if (v > 0xFF) lex_msg(1014, nullptr);
    out += (char)(v & 0xFF);
    return;
  }
  if (c >= '0' && c <= '7') {
    int v = 0;
    for (int i = 0; i < 3 && *lx_p >= '0' && *lx_p <= '7'; ++i) v = v * 8 + (*lx_p++ - '0');
    if (v > 0xFF) lex_msg(1014, nullptr);
    out += (char)(v & 0xFF);
    return;
  }
  if (c == '\n') return;  // a backslash at the line end: the literal ends there
  lex_msg(1005, nullptr);
  int n = ((unsigned char)c >= 0x80 && lx_mbvalid(lx_p)) ? mb_len((unsigned char)c) : 1;
  out.append(lx_p, n);
  lx_p += n;
}

// One character of a wide literal at lx_p (not its closing quote nor the
// line end): its code, or -1 for illegal bytes passed over.  A hexadecimal
// escape takes up to four digits and an octal one up to three, so every
// value fits wchar_t; a multibyte character is its code, first byte high.
int32_t wide_char() {
  unsigned char c = (unsigned char)*lx_p;
  if (c == '\\') {
    ++lx_p;
    if (*lx_p == 'x' && is_hex(lx_p[1])) {
      ++lx_p;
      int32_t v = 0;
      for (int i = 0; i < 4 && is_hex(*lx_p); ++i) v = v * 16 + hexval(*lx_p++);
      return v;
    }
    if (*lx_p >= '0' && *lx_p <= '7') {
      int32_t v = 0;
      for (int i = 0; i < 3 && *lx_p >= '0' && *lx_p <= '7'; ++i) v = v * 8 + (*lx_p++ - '0');
      return v;
    }
    char* at = lx_p;
    std::string one;
    esc_seq(one);
    if (one.empty()) return -1;
    if (one.size() == 1) return (unsigned char)one[0];
    lx_p = at;  // an unknown escape of a multibyte character: the character
    c = (unsigned char)*lx_p;
  }
  if (c >= 0x80 && lx_mbvalid(lx_p)) {
    int n = mb_len(c);
    int32_t v = 0;
    for (int i = 0; i < n && *lx_p != '\n'; ++i) v = ((v << 8) | (unsigned char)*lx_p++) & 0xFFFF;
    return v;
  }
  if (c >= 0x80 || lx_class[c] == CC_BAD) {
    lx_badbytes(lx_p);
    return -1;
  }
  ++lx_p;
  return c;
}

// A wide character in the string buffer, in the target's byte order.
void put_wide(unsigned char* at, int32_t code) {
  const bool little = fe_cominf && fe_cominf->endian == 1;
  at[little ? 0 : 1] = (unsigned char)(code & 0xFF);
  at[little ? 1 : 0] = (unsigned char)((code >> 8) & 0xFF);
}

// The pending run of narrow literals becomes a wide one (a wide literal
// joins it): each character one wide character.
void widen_run() {
  std::string narrow((const char*)lx_strbuf, (size_t)lx_strcnt);
  narrow.append(4, '\0');
  long n = 0;
  for (size_t i = 0; i < (size_t)lx_strcnt;) {
    int32_t code = (unsigned char)narrow[i];
    size_t len = 1;
    if (code >= 0x80 && lx_mbvalid(&narrow[i])) {
      len = (size_t)mb_len((unsigned char)code);
      code = 0;
      for (size_t k = 0; k < len; ++k) code = ((code << 8) | (unsigned char)narrow[i + k]) & 0xFFFF;
    }
    if (2 * n + 2 > 32766) {
      lex_msg(3009, nullptr);
      frt_exit(4);
    }
    put_wide(lx_strbuf + 2 * n, code);
    ++n;
    i += len;
  }
  lx_strcnt = 2 * n;
  lx_strwide = true;
}

}  // namespace

void lex_msg(int msgno, const char* ins) { frt_msg(src_fileno(), pos_line(lx_p), msgno, ins); }

int is_mblead(unsigned char c) {
  int cc = charcode();
  if (cc == 0) return c >= 0x80;
  if (cc == 1) return c >= 0x80 && !(c >= 0xA0 && c <= 0xDF);
  return 0;
}

int mb_len(unsigned char c) {
  int cc = charcode();
  if (cc == 0 && c == 0x8F) return 3;
  if (is_mblead(c)) return 2;
  return 1;
}

int mb_width(const unsigned char* p) {
  int cc = charcode();
  if (cc == 2) return 1;
  if (cc == 1) {
    if (p[0] >= 0xA0 && p[0] <= 0xDF) return 1;
    if (p[0] == 0x85 && p[1] >= 0x40 && p[1] <= 0xFC) return 1;
    if (p[0] == 0x86 && p[1] >= 0x40 && p[1] <= 0x9E) return 1;
    return 2;
  }
  return p[0] == 0x8E ? 1 : 2;
}

void hex2(unsigned char c, char* out) {
  static const char d[] = "0123456789ABCDEF";
  out[0] = d[c >> 4];
  out[1] = d[c & 15];
  out[2] = 0;
}

// A valid multibyte character at p (for the character code in force).
int lx_mbvalid(const char* p) {
  unsigned char c = (unsigned char)p[0];
  int cc = charcode();
  if (cc == 2) return c >= 0xA0;
  if (!is_mblead(c)) return cc == 1 && c >= 0xA0 && c <= 0xDF;
  int n = mb_len(c);
  for (int i = 1; i < n; ++i) {
    unsigned char t = (unsigned char)p[i];
    if (cc == 0 && !(t & 0x80)) return 0;
    if (cc == 1 && !((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC))) return 0;
  }
  return 1;
}

// An illegal byte outside literals and comments: message 2404, the bytes become blanks.
void lx_badbytes(char* p) {
  char h[3];
  hex2((unsigned char)*p, h);
  lex_msg(2404, h);
  if ((unsigned char)*p < 0x80) {
    *p = ' ';
    return;
  }
  while ((unsigned char)*p >= 0x80) *p++ = ' ';
}

namespace {
// The end of the preprocessing number that starts at `p`: digits, letters,
// underscores, periods, and a sign right after an exponent letter.
const char* ppnum_end(const char* p) {
  ++p;
  for (;;) {
    char c = *p;
    if ((c == 'e' || c == 'E') && (p[1] == '+' || p[1] == '-')) {
      p += 2;
    } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
               c == '.') {
      ++p;
    } else {
      return p;
    }
  }
}

// A preprocessing number is one token even where no constant reads it whole
// (`0x1E+1`, `1e`): the token takes all of it and is marked as no valid
// constant, which is an error wherever it is compiled.
void keep_ppnum_whole(Token* t, const char* start) {
  const char* end = ppnum_end(start);
  if (end <= lx_p) return;
  lx_p = const_cast<char*>(end);
  t->stac |= 4;
  if (!lx_dirmode && !lx_pp_only) lex_msg(2500, std::string(start, end).c_str());
}
}  // namespace

void lex_num(Token* t) {
  int save = lx_substate;
  lx_substate = 6;
  char* start = lx_p;
  char* p = lx_p;
  int kind = 1;  // 1 decimal, 2 octal, 3 hex
  char* digits = p;
  char* sfx = nullptr;
  bool floating = false;
  if (*p == '.') {
    floating = true;
  } else if (*p == '0') {
    while (p[0] == '0' && p[1] == '0') ++p;
    digits = p;
    if ((p[1] == 'x' || p[1] == 'X') && is_hex(p[2])) {
      kind = 3;
      p += 2;
      digits = p;
      while (is_hex(*p)) ++p;
      sfx = p;
    } else if (p[1] >= '0' && p[1] <= '9') {
      kind = 2;
      ++p;
      digits = p;
      while (*p >= '0' && *p <= '7') ++p;
      sfx = p;
      while (*p >= '0' && *p <= '9') ++p;
    } else {
      kind = 2;
      ++p;
      sfx = p;
    }
  } else {
    while (*p >= '0' && *p <= '9') ++p;
    sfx = p;
  }
  // Fraction and exponent (not for hexadecimal constants).
  bool frac = false, expo = false;
  char* q = p;
  if (kind != 3) {
    if (*q == '.') {
      frac = true;
      ++q;
      while (*q >= '0' && *q <= '9') ++q;
    }
    if (*q == 'e' || *q == 'E') {
      char* r = q + 1;
      if (*r == '+' || *r == '-') ++r;
      if (*r >= '0' && *r <= '9') {
        while (*r >= '0' && *r <= '9') ++r;
        q = r;
        expo = true;
      }
    }
  }
  uint8_t dsp = fe_cominf ? fe_cominf->dsp_option : 0;
  if (floating || frac || expo) {
    char sl = *q;
    bool fixed_sfx = frac && !expo && (dsp & 2) && (sl == 'r' || sl == 'R' || sl == 'a' || sl == 'A');
    if (fixed_sfx) {
      t->conc = 5;
      conv_fixed(t, start, q - start, sl);
      lx_p = q + 1;
    } else if (frac && !expo && (dsp & 16) && !(sl == 'f' || sl == 'F' || sl == 'l' || sl == 'L')) {
      t->conc = 5;
      conv_fixed(t, start, q - start, 'R');
      lx_p = q;
    } else {
      t->conc = 1;
      char sf = (sl == 'f' || sl == 'F' || sl == 'l' || sl == 'L') ? sl : 0;
      conv_float(t, start, q - start, sf);
      lx_p = sf ? q + 1 : q;
    }
    t->stac |= 1;
    keep_ppnum_whole(t, start);
    lx_substate = save;
    return;
  }
  // Integer constant: the value from the digits, the type by suffix and range.
  t->conc = 2;
  t->stac |= 1;
  uint64_t v = 0;
  bool ok = conv_int(kind == 3 ? digits : digits, sfx, kind == 3 ? 16 : kind == 2 ? 8 : 10, &v);
  if (kind == 2 && digits == sfx) v = 0;
  p = sfx;
  int row = 0;
  auto is = [&](const char* s) {
    size_t n = strlen(s);
    for (size_t i = 0; i < n; ++i)
      if ((p[i] | 0x20) != s[i]) return false;
    return true;
  };
  int len = 0;
  if (is("ull")) { row = 5; len = 3; }
  else if (is("llu")) { row = 5; len = 3; }
  else if (is("ul")) { row = 3; len = 2; }
  else if (is("lu")) { row = 3; len = 2; }
  else if (is("ll")) { row = 4; len = 2; }
  else if (is("u")) { row = 1; len = 1; }
  else if (is("l")) { row = 2; len = 1; }
  p += len;
  lx_p = p;
  t->wdival = (int64_t)v;
  if (!ok) {
    t->codc = (row == 1 || row == 3 || row == 5 || (int64_t)v < 0) ? 9 : 8;
    if (!lx_dirmode) lex_msg(1013, nullptr);
  } else {
    int range = v <= 0x7FFFFFFFull ? 0 : v <= 0xFFFFFFFFull ? 1 : v <= 0x7FFFFFFFFFFFFFFFull ? 2 : 3;
    t->codc = (kind == 1 ? kIntDec : kIntHex)[row][range];
  }
  keep_ppnum_whole(t, start);
  lx_substate = save;
}

void lex_chr(Token* t, bool wide) {
  int save = lx_substate;
  lx_substate = 4;
  ++lx_p;  // opening quote
  if (wide) {
    // the value of the last character (two or more: message 1007)
    bool closed = false;
    int chars = 0;
    int32_t v = 0;
    while (*lx_p != '\n') {
      if (*lx_p == '\'') {
        closed = true;
        ++lx_p;
        break;
      }
      int32_t code = wide_char();
      if (code < 0) continue;
      v = code;
      ++chars;
    }
    if (!closed && !lx_dirmode && !lx_litquiet) lex_msg(2401, nullptr);
    if (closed && !lx_dirmode) {
      if (chars == 0) lex_msg(2405, nullptr);
      else if (chars >= 2) lex_msg(1007, nullptr);
    }
    t->wdival = v;
    t->conc = 3;
    t->codc = WCHAR_CODE;
    t->stac |= 1;
    lx_substate = save;
    return;
  }
  std::string bytes;
  bool closed = false, toolong = false;
  int chars = 0;
  while (*lx_p != '\n') {
    if (*lx_p == '\'') { closed = true; ++lx_p; break; }
    if (bytes.size() >= 4) {
      toolong = true;
      // A fifth character: skip to the closing quote, or to the line end.
      char* q = lx_p;
      while (*q != '\n' && *q != '\'') {
        if (*q == '\\' && q[1] != '\n') ++q;
        ++q;
      }
      if (*q == '\'') {
        if (!lx_dirmode) lex_msg(1010, nullptr);
        lx_p = q + 1;
        closed = true;
      } else {
        if (!lx_dirmode) lex_msg(2401, nullptr);
        lx_p = q;
        closed = true;  // reported
      }
      break;
    }
    ++chars;
    if (*lx_p == '\\') {
      ++lx_p;
      esc_seq(bytes);
    } else if ((unsigned char)*lx_p >= 0x80 && lx_mbvalid(lx_p)) {
      int n = mb_len((unsigned char)*lx_p);
      for (int i = 0; i < n && *lx_p != '\n'; ++i) bytes += *lx_p++;
    } else if (lx_class[(unsigned char)*lx_p & 0x7F] == CC_BAD || (unsigned char)*lx_p >= 0x80) {
      --chars;
      lx_badbytes(lx_p);
    } else {
      bytes += *lx_p++;
    }
  }
  if (!closed && !lx_dirmode && !lx_litquiet) lex_msg(2401, nullptr);
  int64_t v = 0;
  size_t n = bytes.size() > 4 ? 4 : bytes.size();
  for (size_t i = 0; i < n; ++i) v = v * 256 + (unsigned char)bytes[i];
  if (n > 0 && n < 8) {
    int sh = (int)(64 - 8 * n);
    v = (int64_t)((uint64_t)v << sh) >> sh;
  }
  if (closed && !lx_dirmode) {
    if (n == 0) lex_msg(2405, nullptr);
    else if (chars >= 2 && !toolong) lex_msg(1007, nullptr);
  }
  t->wdival = v;
  t->conc = 3;
  t->codc = 4;
  t->stac |= 1;
  lx_substate = save;
}

void lex_str(Token* t, bool wide) {
  int save = lx_substate;
  lx_substate = 3;
  t->conc = 4;
  t->stac |= 1;
  ++lx_p;
  if (lx_dirmode) {
    while (*lx_p != '\n' && *lx_p != '"') {
      if (*lx_p == '\\' && (lx_p[1] == '"' || lx_p[1] == '\\')) ++lx_p;
      ++lx_p;
    }
    if (*lx_p == '"') ++lx_p;
    lx_substate = save;
    return;
  }
  bool join = lx_strpend && !lx_line_directive;
  if (join) {
    // Step back over the terminator and padding of the pending run; a
    // narrow run that a wide literal joins becomes wide.
    if (lx_strcnt > 0) lx_strcnt -= lx_strwide ? 2 : 1;
    if (wide && !lx_strwide) widen_run();
  } else {
    if (lx_strpend && lx_line_directive) free(lx_strbuf);
    lx_strbuf = static_cast<unsigned char*>(malloc(65536));
    if (!lx_strbuf) {
      lex_msg(3021, nullptr);
      frt_exit(4);
    }
    lx_strcnt = 0;
    lx_strpend = true;
    lx_strwide = wide;
    lx_strfile = t->wdfile;
    lx_strline = pos_line(lx_p - 1);
    lx_strlist = pos_list(lx_p - 1);
  }
  std::string tmp;
  bool closed = false;
  const bool widen = lx_strwide;  // a narrow literal joining a wide run
  while (*lx_p != '\n') {
    if (*lx_p == '"') { closed = true; ++lx_p; break; }
    tmp.clear();
    if (widen) {
      int32_t code = -1;
      if (wide) {
        code = wide_char();
      } else {
        // a character of a narrow literal: its bytes make one code
        std::string one;
        if (*lx_p == '\\') {
          ++lx_p;
          esc_seq(one);
        } else if ((unsigned char)*lx_p >= 0x80 && lx_mbvalid(lx_p)) {
          int n = mb_len((unsigned char)*lx_p);
          for (int i = 0; i < n && *lx_p != '\n'; ++i) one += *lx_p++;
        } else if ((unsigned char)*lx_p >= 0x80 || lx_class[(unsigned char)*lx_p] == CC_BAD) {
          lx_badbytes(lx_p);
        } else {
          one += *lx_p++;
        }
        if (!one.empty()) {
          code = 0;
          for (unsigned char b : one) code = ((code << 8) | b) & 0xFFFF;
        }
      }
      if (code < 0) continue;
      tmp.assign(2, '\0');
      put_wide(reinterpret_cast<unsigned char*>(&tmp[0]), code);
    } else if (*lx_p == '\\') {
      ++lx_p;
      esc_seq(tmp);
    } else if ((unsigned char)*lx_p >= 0x80 && lx_mbvalid(lx_p)) {
      int n = mb_len((unsigned char)*lx_p);
      for (int i = 0; i < n && *lx_p != '\n'; ++i) tmp += *lx_p++;
    } else if ((unsigned char)*lx_p >= 0x80 || lx_class[(unsigned char)*lx_p] == CC_BAD) {
      lx_badbytes(lx_p);
      continue;
    } else {
      tmp += *lx_p++;
    }
    if (lx_strcnt + (long)tmp.size() > 32766) {
      lex_msg(3009, nullptr);
      frt_exit(4);
    }
    memcpy(lx_strbuf + lx_strcnt, tmp.data(), tmp.size());
    lx_strcnt += (long)tmp.size();
  }
  if (!closed && !lx_litquiet) lex_msg(2402, nullptr);
  // NUL (a wide one of two bytes) and zero padding to a multiple of four.
  long pad = 4 - (lx_strcnt % 4);
  if (lx_strwide && pad < 2) pad += 4;
  for (long i = 0; i < pad; ++i) lx_strbuf[lx_strcnt + i] = 0;
  lx_strcnt += lx_strwide ? 2 : 1;
  t->wdtext = reinterpret_cast<char*>(lx_strbuf);
  t->wdlen = (int32_t)lx_strcnt;
  lx_substate = save;
}

// Steps over one character of a comment: a multibyte character whole; a
// control byte, or a high byte that starts no valid character, is reported
// and becomes a blank like anywhere else in the text.
static void cmt_char() {
  unsigned char c = (unsigned char)*lx_p;
  if (c >= 0x80 && lx_mbvalid(lx_p)) {
    int n = mb_len(c);
    for (int i = 0; i < n && *lx_p != '\n'; ++i) ++lx_p;
    return;
  }
  if (c >= 0x80 || lx_class[c] == CC_BAD) {
    lx_badbytes(lx_p);
    return;
  }
  ++lx_p;
}

// Skips the comment at lx_p.  A block comment may run over line ends; in source
// text the next lines are read.  Returns -1 when the input ends inside it.
int skp_cmt() {
  int save = lx_substate;
  lx_substate = 2;
  bool nest = fe_cominf && fe_cominf->comment_nest;
  if (lx_p[1] == '/') {
    lx_p += 2;
    while (*lx_p != '\n') {
      if (lx_p[0] == '/' && lx_p[1] == '*') lex_msg(1, "/*");
      else if (lx_p[0] == '*' && lx_p[1] == '/') lex_msg(1, "*/");
      cmt_char();
    }
    lx_substate = save;
    return 0;
  }
  lx_p += 2;
  int depth = 1;
  bool in_line = lx_p >= src_linebuf && lx_p < src_linebuf + sizeof src_linebuf;
  for (;;) {
    char c = *lx_p;
    if (c == '\n') {
      int16_t lastfile = src_fileno();
      int32_t lastline = pos_line(lx_p);
      if (!in_line || rd_line() == -1) {
        if (in_line) {
          frt_msg(lastfile, lastline, 2403, nullptr);
          lx_p = src_linebuf;
        }
        lx_substate = save;
        return -1;
      }
      lx_p = src_linebuf;
      continue;
    }
    if (c == '/' && lx_p[1] == '*') {
      if (!nest) {
        lex_msg(1, "/*");
      } else if (depth < 256) {
        if (++depth == 256) lex_msg(2408, nullptr);
      }
      lx_p += 2;
      continue;
    }
    if (c == '*' && lx_p[1] == '/') {
      lx_p += 2;
      if (!nest) break;
      if (depth == 256) depth = 255;
      if (--depth == 0) break;
      continue;
    }
    cmt_char();
  }
  lx_substate = save;
  return 0;
}
