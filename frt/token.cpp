// The token record and the one-token look-back the parsers rely on: two
// static slots, a current and a previous pointer, and a pushed-back flag.
#include <cstring>

#include "frt/lexer.h"

namespace {
Token g_slots[2];
bool g_pushed = false;
}  // namespace

Token* wd = &g_slots[0];
Token* wd_prev = &g_slots[1];

void tok_init() {
  memset(g_slots, 0, sizeof g_slots);
  wd = &g_slots[0];
  wd_prev = &g_slots[1];
  g_pushed = false;
}

void get_tk() {
  Token* t = wd;
  wd = wd_prev;
  wd_prev = t;
  if (g_pushed) {
    g_pushed = false;
    return;
  }
  rd_tk();
  if (frt_trace & 0x8) tok_dump(wd, "wd->");
}

// Only one token can be pushed back; a second push before the next get_tk
// is ignored, since swapping again would lose the current token.
void bak_tk() {
  if (g_pushed) return;
  Token* t = wd;
  wd = wd_prev;
  wd_prev = t;
  g_pushed = true;
}

void tok_dump(const Token* t, const char* pfx) {
  printf("====== %svarc =====: %d", pfx, t->varc);
  printf("====== %sclsc =====: %d", pfx, t->clsc);
  printf("====== %stypc =====: %d", pfx, t->typc);
  printf("====== %sctrc =====: %d", pfx, t->ctrc);
  printf("====== %sartc =====: %d\n", pfx, t->artc);
  printf("====== %scmpc =====: %d", pfx, t->cmpc);
  printf("====== %ssftc =====: %d", pfx, t->sftc);
  printf("====== %slogc =====: %d", pfx, t->logc);
  printf("====== %sassc =====: %d", pfx, t->assc);
  printf("====== %sothc =====: %d\n", pfx, t->othc);
  printf("====== %sdelc =====: %d", pfx, t->delc);
  printf("====== %sstac =====: %d", pfx, t->stac);
  printf("====== %sexpc =====: %d", pfx, t->expc);
  printf("====== %sconc =====: %d", pfx, t->conc);
  printf("====== %scodc =====: %x", pfx, t->codc);
  if (t->conc == 1) {
    printf("!!!!! floating value == ");
    frt_hexdump(t->wdval, t->codc == 0x22 ? 4 : t->codc == 0x24 ? 8 : 12);
  }
  printf("====== %stokf =====: %d\n", pfx, t->tokf);
  printf("====== file no. =====: %d\n", t->wdfile);
  printf("====== linen no.=====: %d\n", t->wdline);
  printf("====== list  no.=====: %d\n", t->wdlist);
}
