// Directive dispatcher: runs every directive line and the run of directive
// lines after it, and passes over the lines of excluded conditional groups,
// where only the conditional directives are read.
#include "frt/lexer.h"
#include "frt/pragma.h"

int pp_status = 0;
uint8_t pp_skipflag = 0;
int16_t pp_dfile = 0;
int32_t pp_dline = 0, pp_dlist = 0;

namespace {
Token g_word;

void read_word() {
  do lx_pos = lex_buf(lx_pos, &g_word, 1, 1); while (g_word.sidc == 1);
  pp_dfile = g_word.wdfile;
  pp_dline = g_word.wdline;
  pp_dlist = g_word.wdlist;
}
}  // namespace

void pp_dmsg(int msgno, const char* ins) { frt_msg(pp_dfile, pp_dline, msgno, ins); }

int pp_eol() {
  pp_status = nxt_line();
  lx_pos = lx_p;
  return pp_status;
}

int pp_skip() {
  pp_skipflag = 1;
  int r;
  do r = nxt_line(); while (r == 0);
  lx_pos = lx_p;
  pp_status = r;
  return r;
}

void pp_abort(int level) { frt_exit(level); }

void pp_term(int fileno, int32_t line) {
  if (pp_cond_depth() > 0) frt_msg(fileno, line, 2014, nullptr);
}

// The group directives, the only ones obeyed inside a group being skipped;
// false when the word is none of them.
static bool pp_group_directive(int code) {
  switch (code) {
    case 4: pp_if(); return true;
    case 5: pp_ifdef(); return true;
    case 6: pp_ifndef(); return true;
    case 7: pp_elif(); return true;
    case 8: pp_else(); return true;
    case 9: pp_endif(); return true;
    default: return false;
  }
}

int pp_dirs() {
  mac_reset();
  pp_status = 1;
  for (;;) {
    read_word();
    int code = g_word.pcdc == 2 ? g_word.keyc : 0;
    switch (code) {
      case 1: pp_include(); break;
      case 2: pp_define(); break;
      case 3: pp_undef(); break;
      case 10: pp_line(); break;
      case 11: pp_pragma(); break;
      case 12: pp_error(); break;
      default:
        if (pp_group_directive(code)) break;
        if (g_word.sidc != 2) pp_dmsg(2000, nullptr);
        pp_eol();
        break;
    }
    while (pp_skipflag == 1) {
      if (pp_status != 1) {
        pp_skipflag = 0;
        pp_status = -1;
        return -1;
      }
      read_word();
      if (!pp_group_directive(g_word.pcdc == 2 ? g_word.keyc : 0)) pp_skip();
    }
    if (pp_status != 1) return pp_status;
  }
}

void (*pp_pragma_hook)(int16_t fileno, int32_t line, const char* text, long length) = nullptr;
void (*pp_text_hook)(int16_t fileno, int32_t line, const char* text, long length) = nullptr;

void pp_pragma() {
  // A preprocess-only run passes the line on, so that the compiler that
  // reads its output obeys it there.
  if (pp_pragma_hook) {
    if (pp_text_hook && prg_pass_asm_block(pp_pragma_hook, pp_text_hook)) return;
    const char* e = lx_pos;
    while (*e != '\n') ++e;
    pp_pragma_hook(pp_dfile, pp_dline, lx_pos, (long)(e - lx_pos));
    pp_eol();
    return;
  }
  prg_dispatch();
}
