// The lexer: turns source text into token records.  The parsers pull tokens
// through get_tk -> rd_tk, which reads the source (expanding macro names and
// joining adjacent string literals); the preprocessor reads any text buffer
// with lex_buf, where white space, line ends, `#` and `##` are tokens too.
// A token carries parallel category bytes, one per question a parser asks.
#include <cstdlib>
#include <cstring>

#include "frt/lexer.h"

// Resume point of the source scan. lex_tk loads lx_p from here and stores it back after the token,
// so code that reads ahead by itself, such as rd_sizeopt, must write its position here for the
// next token to follow on.
char* lx_pos = src_linebuf;
bool lx_dollar = false;
// Reading modes. lex_tk clears all three; lex_buf sets them for a single token and then puts the
// earlier values back.
bool lx_bufmode = false, lx_nomac = false, lx_dirmode = false;
bool lx_line_directive = false;
bool lx_pp_only = false;
int lx_substate = 0;
int lx_marks = 0;
// The eight bytes beyond the 8192 leave room for the four zeros lex_id writes after a name of full
// length.
char lx_idbuf[8192 + 8];

namespace {

// Set by lex_op when it reported and dropped a character without making a token; lex_tk and
// lex_buf clear it before each scan and start again when they find it set.
bool g_retry = false;
// The token that ended a run of string literals. It was read one step too early, so the next rd_tk
// hands it out before anything else.
Token g_pushback;
bool g_has_pushback = false;
char* g_tokstart = nullptr;

bool in_linebuf(const char* p) { return p >= src_linebuf && p < src_linebuf + sizeof src_linebuf; }

// High bytes are classed as bad before the table is indexed, so a name never takes in a multibyte
// character.
int cls_of(unsigned char c) {
  if (c >= 0x80) return CC_BAD;
  if (c == '$' && lx_dollar) return CC_ALPHA;
  return lx_class[c];
}

// The bytes are copied by walking from artc, so the twelve category fields that start there must
// stay adjacent and in the order of OpDesc's b.
void set_op(Token* t, int op) {
  const OpDesc& d = lx_ops[op];
  int8_t* dst = &t->artc;
  for (int i = 0; i < 12; ++i) dst[i] = d.b[i];
  t->mrec = d.mrec;
}

// The first four categories go to named fields, the other eight to the adjacent bytes from assc
// on; the field order in Token matters here as it does in set_op.
void copy_kw(Token* t, const KwRow* r) {
  t->varc = r->cat[0];
  t->clsc = r->cat[1];
  t->typc = r->cat[2];
  t->ctrc = r->cat[3];
  int8_t* dst = &t->assc;
  for (int i = 0; i < 8; ++i) dst[i] = r->cat[4 + i];
}

// Scans a name into lx_idbuf. A name of 9000 characters is consumed whole, but wdlen becomes 8192
// while wdmlen keeps 9000, so names that agree in their first 8192 characters count as the same.
void lex_id(Token* t) {
  int save = lx_substate;
  lx_substate = 5;
  long n = 0;
  char* p = lx_p;
  while (cls_of((unsigned char)*p) == CC_ALPHA || cls_of((unsigned char)*p) == CC_DIGIT) {
    if (n < 8192) lx_idbuf[n] = *p;
    ++n;
    ++p;
  }
  if (n > 8192) {
    if (!lx_dirmode) lex_msg(1008, nullptr);
    n = 8192;
  }
  for (int i = 0; i < 4; ++i) lx_idbuf[n + i] = 0;
  t->wdlen = (int32_t)n;
  t->wdmlen = (int32_t)(p - lx_p);
  lx_p = p;
  lx_substate = save;
}

// Marks the token as an identifier. An entry of kind 3 or 4 lends its stored name; any other name
// is copied, except in directive mode.
void as_ident(Token* t, SymHdr* e) {
  t->varc = 1;
  t->dclc = (int8_t)0x87;
  t->stac = 3;
  if (e && (e->vtidcode == 3 || e->vtidcode == 4)) {
    SymEntry* s = reinterpret_cast<SymEntry*>(e);
    if (s->vtnamec == 5) t->typc = 12;
    t->wdtext = s->vtnamsp->nmtext;
    return;
  }
  if (lx_dirmode) {
    // No copy is made in directive mode: the text points into the buffer being read and lasts only
    // as long as that buffer's contents.
    t->wdtext = g_tokstart;
  } else {
    t->wdtext = cpy_name(lx_idbuf, t->wdlen);
  }
}

// Classifies the name that lex_id left in lx_idbuf as macro, keyword or identifier, so nothing may
// overwrite that buffer between the two calls.
void chk_id(Token* t) {
  long n = t->wdlen;
  t->wdhash = sym_hash(lx_idbuf, n);
  // Bit 1 admits macro names. Without it a name that is also a macro is classified as whatever
  // else it is, and scan_tk has nothing to expand.
  int mask = lx_nomac ? (2 | 4 | 8) : (1 | 2 | 4 | 8);
  SymHdr* e = lok_sym(t->wdhash, mask, lx_idbuf, n, 0);
  if (e) t->tokf |= 1;
  t->wdsym = e;
  if (!e) {
    as_ident(t, nullptr);
    return;
  }
  if (e->vtidcode == 1) {
    t->varc = 2;
    t->wdtext = e->name->nmtext;
    return;
  }
  if (e->vtidcode == 2) {
    KeywordEntry* k = reinterpret_cast<KeywordEntry*>(e);
    const KwRow* r = k->row;
    // A keyword row with one of these flags stands for a floating constant: one, two or three
    // value words, with the type codes conv_float uses for the suffix f, no suffix and l.
    if (r->flags & (4 | 8 | 16)) {
      int words = (r->flags & 4) ? 1 : (r->flags & 8) ? 2 : 3;
      for (int i = 0; i < words; ++i) t->wdval[i] = k->val[i];
      t->conc = 1;
      t->stac |= 1;
      t->codc = (r->flags & 4) ? 0x22 : (r->flags & 8) ? 0x24 : 0x26;
      t->varc = 0;
      t->wdtext = k->h.name->nmtext;
      return;
    }
    // Directive words are recognized only here. The text points at lx_idbuf, so it is gone once
    // the next name is scanned.
    if (lx_bufmode && lx_dirmode) {
      copy_kw(t, r);
      if (r->code == 13) t->pcdc = 3;
      else if (r->code) { t->pcdc = 2; t->keyc = (int8_t)r->code; }
      t->varc = 0;
      t->wdtext = lx_idbuf;
      return;
    }
    if (r->flags & 1) {
      copy_kw(t, r);
      t->varc = 0;
      t->wdtext = k->h.name->nmtext;
      return;
    }
    // A preprocessor or pragma word in C text is an ordinary name.
    SymHdr* o = lok_sym(t->wdhash, 4 | 8, lx_idbuf, n, 0);
    // This lookup leaves out keywords, so wdsym no longer points at the keyword entry. It is null
    // for a name not yet entered, and as_ident then supplies the text itself.
    t->wdsym = o;
    as_ident(t, o);
    return;
  }
  as_ident(t, e);
}

// Reads an operator or punctuator at lx_p.
void lex_op(Token* t) {
  int save = lx_substate;
  lx_substate = 7;
  char c = *lx_p;
  // The third character is read only if the second is not NUL, which keeps the look-ahead inside
  // the text.
  char c1 = lx_p[1], c2 = c1 ? lx_p[2] : 0;
  // The longest operator wins: for >>= the second and third characters select OP_SHRASG with
  // length 3, while >> followed by anything else has length 2.
  int op = -1, len = 1;
  switch (c) {
    case '(': op = OP_LPAREN; break;
    case ')': op = OP_RPAREN; break;
    case ',': op = OP_COMMA; break;
    case ':': op = OP_COLON; break;
    case ';': op = OP_SEMI; break;
    case '?': op = OP_QUEST; break;
    case '[': op = OP_LBRACK; break;
    case ']': op = OP_RBRACK; break;
    case '{': op = OP_LBRACE; break;
    case '}': op = OP_RBRACE; break;
    case '~': op = OP_TILDE; break;
    case '|': if (c1 == '=') { op = OP_ORASG; len = 2; } else if (c1 == '|') { op = OP_OROR; len = 2; } else op = OP_OR; break;
    case '>':
      if (c1 == '=') { op = OP_GE; len = 2; }
      else if (c1 == '>') { if (c2 == '=') { op = OP_SHRASG; len = 3; } else { op = OP_SHR; len = 2; } }
      else op = OP_GT;
      break;
    case '<':
      if (c1 == '=') { op = OP_LE; len = 2; }
      else if (c1 == '<') { if (c2 == '=') { op = OP_SHLASG; len = 3; } else { op = OP_SHL; len = 2; } }
      else op = OP_LT;
      break;
    case '/': if (c1 == '=') { op = OP_DIVASG; len = 2; } else op = OP_DIV; break;
    case '-':
      if (c1 == '=') { op = OP_SUBASG; len = 2; }
      else if (c1 == '-') { op = OP_DEC; len = 2; }
      else if (c1 == '>') { op = OP_ARROW; len = 2; }
      else op = OP_MINUS;
      break;
    // Two periods without a third give OP_DOT for the first one alone; the second is read by the
    // next call.
    case '.': if (c1 == '.' && c2 == '.') { op = OP_ELLIPSIS; len = 3; } else op = OP_DOT; break;
    case '*': if (c1 == '=') { op = OP_MULASG; len = 2; } else op = OP_STAR; break;
    case '&': if (c1 == '=') { op = OP_ANDASG; len = 2; } else if (c1 == '&') { op = OP_ANDAND; len = 2; } else op = OP_AND; break;
    case '^': if (c1 == '=') { op = OP_XORASG; len = 2; } else op = OP_XOR; break;
    case '%': if (c1 == '=') { op = OP_MODASG; len = 2; } else op = OP_MOD; break;
    case '=': if (c1 == '=') { op = OP_EQ; len = 2; } else op = OP_ASSIGN; break;
    case '+': if (c1 == '=') { op = OP_ADDASG; len = 2; } else if (c1 == '+') { op = OP_INC; len = 2; } else op = OP_PLUS; break;
    case '!': if (c1 == '=') { op = OP_NE; len = 2; } else op = OP_NOT; break;
    // Outside buffer mode op stays -1, and the character goes on to the handling of characters
    // that are no operator.
    case '#':
      if (lx_bufmode) {
        if (c1 == '#') { t->pcdc = 5; lx_p += 2; }
        else { t->pcdc = 4; lx_p += 1; }
        lx_substate = save;
        return;
      }
      break;
    default: break;
  }
  if (op < 0 && lx_pp_only && !lx_dirmode) {
    // A preprocess-only run passes such a character on as a token of its
    // own (the text of an inline_asm body is made of them); the compiler
    // that reads the output judges it.
    set_op(t, OP_TILDE);
    // The spelling is not lost with the borrowed operator entry: both callers record wdraw from
    // the start of the token up to lx_p.
    ++lx_p;
    lx_substate = save;
    return;
  }
  if (op < 0) {
    // `#` in C text, `$` (when not a letter), `@`, backslash and backquote.
    char ins[2] = {c, 0};
    lex_msg(2400, ins);
    ++lx_p;
    g_retry = true;
    lx_substate = save;
    return;
  }
  set_op(t, op);
  lx_p += len;
  lx_substate = save;
}

// C++ scoped names in buffer mode: parts joined by `::` form one identifier.
void lex_qid(Token* t) {
  // Each part overwrites lx_idbuf, so it is appended at once. The :: is taken only when a letter
  // follows directly: a::b is one name of length 4, but a::* yields a and leaves the rest.
  std::string joined;
  int parts = 0;
  for (;;) {
    lex_id(t);
    joined.append(lx_idbuf, t->wdlen);
    ++parts;
    if (lx_p[0] == ':' && lx_p[1] == ':' && cls_of((unsigned char)lx_p[2]) == CC_ALPHA) {
      joined += "::";
      lx_p += 2;
      continue;
    }
    break;
  }
  // With a single part lx_idbuf still holds the whole name, as chk_id requires.
  if (parts == 1) {
    chk_id(t);
    return;
  }
  // A joined name is not looked up: wdsym stays null, and the name is neither a macro nor a
  // keyword here.
  t->varc = 1;
  t->dclc = (int8_t)0x87;
  t->stac = 3;
  t->wdlen = (int32_t)joined.size();
  t->wdtext = lx_dirmode ? g_tokstart : cpy_name(joined.data(), (long)joined.size());
  t->wdhash = sym_hash(joined.data(), (long)joined.size());
}

// Reads one token at lx_p (the character there is not a blank or line end).
void scan_one(Token* t) {
  g_tokstart = lx_p;
  unsigned char c = (unsigned char)*lx_p;
  int k = cls_of(c);
  // This test must come before the one for letters, or the L would be read as an identifier of its
  // own.
  if (c == 'L' && (lx_p[1] == '\'' || lx_p[1] == '"')) {
    // a wide character constant or wide string literal
    ++lx_p;
    // lx_p is at the quote now, where both scanners expect it, since they step over the opening
    // quote themselves.
    if (*lx_p == '"') lex_str(t, true);
    else lex_chr(t, true);
  } else if (k == CC_ALPHA && lx_bufmode && fe_cominf && fe_cominf->compiler == 1) {
    lex_qid(t);
  } else if (k == CC_ALPHA) {
    lex_id(t);
    chk_id(t);
  } else if (k == CC_DIGIT || (c == '.' && cls_of((unsigned char)lx_p[1]) == CC_DIGIT)) {
    // A period starts a number only when a digit follows: .5 comes here, .x goes to lex_op.
    lex_num(t);
  } else if (c == '"') {
    lex_str(t);
  } else if (c == '\'') {
    lex_chr(t);
  } else {
    lex_op(t);
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

bool g_dir_pending = false;
char* g_dir_pos = nullptr;

// Moves the source to the next ordinary line, running directive lines; -1 at end of input.
int advance_line() {
  // A result of 1 means a directive line. A postponed directive enters the loop as if nxt_line had
  // just found it; calling nxt_line first would pass it by.
  int r;
  if (g_dir_pending) {
    g_dir_pending = false;
    lx_p = g_dir_pos;
    r = 1;
  } else {
    r = nxt_line();
  }
  // pp_dirs answers with the same codes, so consecutive directive lines are run in this one loop.
  while (r == 1) {
    lx_pos = lx_p;
    r = pp_dirs();
  }
  lx_bufmode = lx_nomac = lx_dirmode = false;
  return r;
}

}  // namespace

// The expander met a directive line while looking for a `(`: run it before the next token.
void lx_defer_directive(char* after_hash) {
  g_dir_pending = true;
  g_dir_pos = after_hash;
}

// The flags are cleared along with the positions, or a pushed-back token or postponed directive of
// the earlier text would turn up in the new one.
void lex_reset() {
  lx_pos = src_linebuf;
  lx_p = src_linebuf;
  g_has_pushback = false;
  g_dir_pending = false;
  lx_strpend = false;
  lx_bufmode = lx_nomac = lx_dirmode = false;
  lx_substate = 0;
}

// Reads one source token without expanding macros. The outer loop starts over after a comment or a
// dropped character.
char* lex_tk(Token* t) {
  lx_bufmode = lx_nomac = lx_dirmode = false;
  lx_p = lx_pos;
  for (;;) {
    // The scanners set only the fields that concern them and OR bits into stac, so the record must
    // be zero before each attempt.
    memset(t, 0, sizeof *t);
    g_retry = false;
    lx_substate = 1;
    for (;;) {
      while (is_blank(*lx_p)) ++lx_p;
      unsigned char c = (unsigned char)*lx_p;
      // Every text ends with a line feed; a NUL byte before it is a stray byte.
      if (c == '\n') {
        // A directive still pending is run even though the source has already ended.
        if (src_eof && !g_dir_pending) break;
        if (advance_line() == -1) break;
        continue;
      }
      if (cls_of(c) == CC_BAD) {
        lx_badbytes(lx_p);
        continue;
      }
      break;
    }
    lx_substate = 0;
    // The inner loop stops at a line feed only when no input is left, so this is the end-of-input
    // token.
    if (*lx_p == '\n') {
      t->wdeof = 0xFF;
      t->wdfile = src_fileno();
      t->wdline = src_cur_line();
      t->wdlist = pos_list(src_linebuf);
      lx_pos = lx_p;
      return lx_pos;
    }
    if (lx_p[0] == '/' && (lx_p[1] == '*' || lx_p[1] == '/')) {
      if (skp_cmt() == -1) {
        t->wdeof = 0xFF;
        t->wdfile = src_fileno();
        t->wdline = src_cur_line();
        lx_pos = lx_p;
        return lx_pos;
      }
      continue;
    }
    t->wdfile = src_fileno();
    t->wdline = pos_line(lx_p);
    t->wdlist = pos_list(lx_p);
    char* start = lx_p;
    scan_one(t);
    if (g_retry) continue;
    t->wdraw = start;
    t->wdrawlen = (int32_t)(lx_p - start);
    // Constants, operators and keywords take their source spelling as text. A string keeps its
    // converted bytes, and a macro name keeps the symbol's name with its source length in wdmlen.
    if (t->conc != 4 && t->varc == 0) {
      t->wdtext = start;
      t->wdlen = (int32_t)(lx_p - start);
    } else if (t->varc == 2) {
      t->wdmlen = (int32_t)(lx_p - start);
    }
    break;
  }
  lx_pos = lx_p;
  return lx_pos;
}

// Reads one token from any text that ends in a line feed and returns the position after it. In
// sidc, 1 means white space or a comment, 2 a line end and 3 input that ended inside a comment. A
// line end is not stepped over, so reading again from the returned position gives 2 again.
char* lex_buf(char* text, Token* t, int nomac, int dirmode) {
  bool sb = lx_bufmode, sn = lx_nomac, sd = lx_dirmode;
  lx_bufmode = true;
  lx_nomac = nomac != 0;
  lx_dirmode = dirmode != 0;
  lx_p = text;
  memset(t, 0, sizeof *t);
  t->wdfile = src_fileno();
  // Only text in the line buffer has a position of its own; other text, such as the string built
  // by rd_sizeopt, gets the current source line.
  t->wdline = in_linebuf(text) ? pos_line(text) : src_cur_line();
  t->wdlist = in_linebuf(text) ? pos_list(text) : 0;
  char* start = lx_p;
  for (;;) {
    g_retry = false;
    unsigned char c = (unsigned char)*lx_p;
    if (is_blank((char)c)) {
      while (is_blank(*lx_p)) ++lx_p;
      t->sidc = 1;
    } else if (c == '\n') {
      t->sidc = 2;
    } else if (c == '/' && (lx_p[1] == '*' || lx_p[1] == '/')) {
      t->sidc = skp_cmt() == -1 ? 3 : 1;
    } else if (cls_of(c) == CC_BAD) {
      lx_badbytes(lx_p);
      // The bytes are blanks by now, so the next round returns them as white space.
      continue;
    } else {
      scan_one(t);
      if (g_retry) {
        // The dropped character must not count as part of the next token's spelling, so the start
        // moves past it.
        start = lx_p;
        memset(t, 0, sizeof *t);
        t->wdfile = src_fileno();
        t->wdline = in_linebuf(lx_p) ? pos_line(lx_p) : src_cur_line();
        continue;
      }
    }
    break;
  }
  if (lx_p < start || !in_linebuf(start) != !in_linebuf(lx_p)) start = lx_p;  // a comment ran onto a new line
  if (!t->wdtext || (t->conc == 4 && lx_dirmode)) {
    t->wdtext = start;
    t->wdlen = (int32_t)(lx_p - start);
  }
  if (t->varc == 2 || (t->varc == 1 && lx_dirmode) || (t->varc == 0 && t->pcdc == 2) || (t->varc == 0 && t->pcdc == 3)) {
    t->wdmlen = (int32_t)(lx_p - start);
  }
  g_tokstart = start;
  t->wdraw = start;
  t->wdrawlen = (int32_t)(lx_p - start);
  char* end = lx_p;
  // The modes are restored but lx_p is not: it stays just after the token, and rd_sizeopt measures
  // spellings with it.
  lx_bufmode = sb;
  lx_nomac = sn;
  lx_dirmode = sd;
  if (frt_trace & 0x8) {
    printf("\ntoken pointer        ==> %08lx\n", (unsigned long)(uintptr_t)t->wdtext);
    printf("token length         ==> %ld\n", (long)t->wdlen);
    tok_dump(t, "twdptr->");
  }
  return end;
}

// Raw spelling of the last token read by lex_buf.
const char* lx_last_start() { return g_tokstart; }

namespace {
// A nonzero result from mac_next delivers no token; the macro name is then dropped and the next
// source token takes its place.
void scan_tk(Token* t) {
  lex_tk(t);
  while (t->varc == 2 && t->wdeof == 0) {
    Token out;
    if (mac_next(0, t, &out) == 0) {
      *t = out;
      return;
    }
    lex_tk(t);
  }
}
}  // namespace

// Fills the current token from the first source that has one: the pushed-back token, a running
// macro expansion, then the source text. String literals are held back until a token of another
// kind ends the run.
void rd_tk() {
  Token* cur = wd;
  memset(cur, 0, sizeof *cur);
  Token t;
  for (;;) {
    if (g_has_pushback) {
      t = g_pushback;
      g_has_pushback = false;
    } else if (!(mx_expanding && mac_next(0, nullptr, &t) == 0)) {
      scan_tk(&t);
    }
    if (t.conc == 4 && !t.wdeof && lx_pp_only) {
      // Preprocess-only output keeps every literal as it was written.
      lx_strpend = false;
      free(lx_strbuf);
      lx_strbuf = nullptr;
      t.wdtext = t.wdraw;
      t.wdlen = t.wdrawlen;
      *cur = t;
      break;
    }
    if (t.conc != 4 || t.wdeof) {
      if (!lx_strpend) {
        *cur = t;
        break;
      }
      // For "ab" "cd" ; the count is 3 after the first literal, NUL included; the second steps
      // back to 2 and ends at 5. The semicolon waits here while the string of length 5 is
      // returned. The end of input closes a run in the same way.
      g_pushback = t;
      g_has_pushback = true;
      lx_strpend = false;
      memset(cur, 0, sizeof *cur);
      cur->conc = 4;
      cur->stac = 1;
      cur->codc = lx_strwide ? WCHAR_CODE : 0;
      // The position is that of the first literal of the run, not of the token that ended it.
      cur->wdfile = lx_strfile;
      cur->wdline = lx_strline;
      cur->wdlist = lx_strlist;
      cur->wdlen = (int32_t)lx_strcnt;
      char* copy = static_cast<char*>(malloc(lx_strcnt + 4));
      if (!copy) {
        lex_msg(3021, nullptr);
        frt_exit(4);
      }
      memcpy(copy, lx_strbuf, lx_strcnt);
      // The four zeros after the copy let it be read in units of four bytes: a length of 5 is
      // zero-filled up to 8 and beyond.
      memset(copy + lx_strcnt, 0, 4);
      free(lx_strbuf);
      lx_strbuf = nullptr;
      cur->wdtext = copy;
      break;
    }
    // A string literal: keep reading, adjacent literals join the pending run.
  }
  if (frt_trace & 0x8) {
    printf("\ntoken pointer        ==> %08lx\n", (unsigned long)(uintptr_t)cur->wdtext);
    printf("token length         ==> %ld\n", (long)cur->wdlen);
    printf("symbol table pointer ==> %08lx\n", (unsigned long)(uintptr_t)cur->wdsym);
    printf("cut token =============> ");
    for (long i = 0; i < cur->wdlen && cur->wdtext; ++i) putchar(cur->wdtext[i]);
    printf("\n\n");
  }
}

// Returns 1 for a quoted name, 2 for one in angle brackets, the same value negated when the
// closing delimiter is missing, 0 when neither form starts here, and 3 when the input ends inside
// a comment. With 0 only the after position is set, with 3 nothing is.
int scan_incname(char* text, char** start, char** end, char** after) {
  lx_p = text;
  int save = lx_substate;
  for (;;) {
    while (is_blank(*lx_p)) ++lx_p;
    if (lx_p[0] == '/' && (lx_p[1] == '*' || lx_p[1] == '/')) {
      if (skp_cmt() == -1) { lx_substate = save; return 3; }
      continue;
    }
    break;
  }
  char open = *lx_p;
  if (open != '"' && open != '<') {
    *after = lx_p;
    lx_substate = save;
    return 0;
  }
  lx_substate = 8;
  char close = open == '"' ? '"' : '>';
  char* p = lx_p + 1;
  *start = p;
  // A backslash has no special meaning here, so a quote after one still ends the name.
  while (*p != '\n' && *p && *p != close) {
    if ((unsigned char)*p >= 0x80 && lx_mbvalid(p)) {
      int n = mb_len((unsigned char)*p);
      for (int i = 0; i < n && *p != '\n'; ++i) ++p;
    } else {
      ++p;
    }
  }
  *end = p;
  lx_substate = save;
  if (*p == close) {
    *after = p + 1;
    return open == '"' ? 1 : 2;
  }
  *after = p;
  return open == '"' ? -1 : -2;
}

int rd_sizeopt(int32_t* out) {
  // `size = <integer>)` in a #pragma line; the integer may be written with
  // macros.
  Token t;
  char* p = lx_pos;
  auto next = [&]() {
    // Macro lookup is off, so the word size is recognized even when a macro has that name.
    do p = lex_buf(p, &t, 1, 1); while (t.sidc == 1);
  };
  next();
  if (!(t.varc == 1 && t.wdlen == 4 && memcmp(t.wdtext, "size", 4) == 0)) return 1;
  next();
  if (t.assc != 1) return 1;
  // The tokens up to `)`, macro names expanded, white space as one blank.
  std::string text;
  // Relies on lx_p still being at the end of the token just read; from must be the start of that
  // same token.
  auto add = [&](const Token& k, const char* from) {
    if (k.sidc == 1) text += ' ';
    else if (k.sidc == 0) text.append(from, lx_p - from);
  };
  for (;;) {
    char* from = p;
    p = lex_buf(p, &t, 0, 1);
    if (t.sidc == 2 || t.sidc == 3) return 1;
    if (t.delc == 4) break;
    if (t.varc != 2) {
      add(t, from);
      continue;
    }
    // The expander reads on from lx_pos, so the local position is handed over before the call and
    // fetched back after the last token.
    lx_pos = p;
    Token o;
    if (mac_next(1, &t, &o) == 0) {
      do add(o, lx_last_start());
      while (mac_next(1, nullptr, &o) == 0);
    }
    p = lx_pos;
  }
  // What follows the `)` is the caller's: a list of names may go on.
  text += '\n';
  // The pointer is taken after the last append, since appending may move the string's storage. The
  // added line feed gives lex_buf its end.
  char* v = text.data();
  do v = lex_buf(v, &t, 1, 1); while (t.sidc == 1);
  // Just one positive integer constant is accepted: -4 fails here on its sign, and 4+4 fails below
  // because a token follows the first 4.
  if (t.conc != 2 || t.wdival <= 0) return 1;
  int64_t value = t.wdival;
  do v = lex_buf(v, &t, 1, 1); while (t.sidc == 1);
  if (t.sidc != 2) return 1;
  *out = value < 4096 ? (int32_t)value : 0;
  // A size of 4096 or more is accepted but stored as 0, while 4095 is kept. The caller continues
  // right after the closing parenthesis.
  lx_pos = p;
  return 0;
}
