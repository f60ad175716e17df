// Inline tracking over the IL nodes as they are written.  A function start
// (node 4) opens tracking when the function being defined is named by
// #pragma inline (state 1) or, when it is not named by #pragma regsave and
// COMINF's inline node number is not 0, as an automatic candidate (state 2);
// every node counts.  At the function's end (node 9) the function is
// recorded when it may be inlined: its definition has a type that takes no
// variable argument list.  An automatic candidate whose count passes the
// inline node number is dropped.  An explicitly requested function that
// cannot be inlined is warning 1400.
#include "frt/inl_track.h"

#include <cstdint>
#include <cstring>

#include "frt/fe_cmn.h"
#include "frt/frt.h"
#include "frt/ila.h"
#include "frt/ila_write.h"
#include "frt/lexer.h"
#include "frt/pragma.h"
#include "frt/symtab.h"
#include "frt/tyblk.h"

namespace {

struct Tracking {
  int state = 0;               // 0 idle, 1 requested by #pragma inline, 2 automatic
  uint32_t count = 0;          // nodes of the function so far
  long start = 0;              // IL file offset of the function start node
  int32_t symbol = 0;          // the function's symbol number
  // set when a definition begins
  bool inline_named = false;
  bool regsave_named = false;
  bool asm_named = false;
  int32_t asm_value = 0;
  const PrgName* asm_entry = nullptr;
  SymEntry* fn = nullptr;
  std::string name;
} T;

// The function's definition has a type that takes no variable argument list.
bool inl_ok_sym() {
  if (!T.fn) return true;
  TyBlk* t = static_cast<TyBlk*>(T.fn->vttype);
  return t && !(tb_isfunc(t) && (t->tbfunflg & TB_VARARG));
}

// No parameter's address is taken (the expression parser marks none today),
// and the definition passes inl_ok_sym.
bool inl_ok() { return inl_ok_sym(); }

void inl_record(bool asm_list, long offset, int32_t value) {
  if (!fe_inline_push(asm_list, static_cast<int32_t>(offset), value, T.state == 2 ? 1 : 0, T.symbol,
                      asm_list ? 0 : T.count)) {
    frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, 3021, nullptr);
    frt_exit(4);
  }
}

void stop() {
  T.state = 0;
  T.inline_named = false;
}

}  // namespace

void inl_define(const std::string& name, SymEntry* fn) {
  long len = static_cast<long>(name.size());
  T.fn = fn;
  T.name = name;
  T.inline_named = find_inline(name.data(), len) != nullptr;
  PrgName* rs = find_regsave(name.data(), len);
  T.regsave_named = rs && (rs->value & 16);
  PrgName* as = find_inlasm(name.data(), len);
  T.asm_named = as != nullptr;
  T.asm_entry = as;
  T.asm_value = as ? static_cast<int32_t>(as->value) : 0;
}

void inl_track(const FeIlaNode* n, long position) {
  const int kind = n->ndname;
  if (T.state == 0) {
    if (kind != 4) return;
    bool regsave = T.regsave_named;
    T.regsave_named = false;
    T.symbol = nd_number(n);
    if (T.asm_named) {
      // the body's position in the assembler source file
      long at = asl_buf && asl_buf->buffp ? std::ftell(asl_buf->buffp) + asl_buf->bufcnt : 0;
      T.asm_named = false;
      inl_record(true, at, T.asm_value);
      return;
    }
    if (T.inline_named) {
      T.state = 1;
    } else if (!regsave && fe_inline_node_number() != 0) {
      T.state = 2;
    } else {
      return;
    }
    T.start = position;
    T.count = 1;
    return;
  }
  ++T.count;
  // An assembly block read in the function and not yet written out: the
  // function is no candidate.
  if (kind != 9 && !prg_asm_blocks.empty()) {
    stop();
    return;
  }
  if (T.state == 2 && T.count > static_cast<uint32_t>(fe_inline_node_number())) {
    stop();
    return;
  }
  if (kind != 9) return;
  if (inl_ok()) {
    inl_record(false, T.start, 0);
  } else if (T.state == 1 && !inl_ok_sym()) {
    frt_msg(n->ndfile, static_cast<int32_t>(n->ndline), 1400, T.name.c_str());
  }
  stop();
}

void inl_reset() { T = Tracking{}; }

const PrgName* inl_asm_entry() { return T.asm_entry; }

int32_t asm_copy_body(int16_t file, int32_t line, int32_t list) {
  int32_t offset = 0;
  if (asl_buf->buffp) {
    buflsh(asl_buf);
    offset = static_cast<int32_t>(std::ftell(asl_buf->buffp));
  }
  // The body's first line is the rest of the brace's line, unless that is blank.
  char* from = lx_pos;
  const char* q = from;
  while (*q == ' ' || *q == '\t' || *q == '\v' || *q == '\f') ++q;
  const int column = (*q != '\n' && *q != 0) ? static_cast<int>(from - src_linebuf) : 0;
  src_asm_begin(SRC_ASM_BODY, file, line, list, column, from);
  src_asm_header();  // an empty body still has its record
  for (;;) {
    if (nxt_line() == -1) {
      frt_msg(src_fileno(), src_cur_line(), 2001, nullptr);
      src_asm_end();
      lx_pos = lx_p;
      return offset;
    }
    if (const char* brace = src_asm.brace) {
      // What stands in front of the brace is the body's last line.
      const long start = src_asm.column;
      const long end = brace - src_linebuf;
      bool text = false;
      for (long i = start; i < end && !text; ++i)
        text = src_linebuf[i] != ' ' && src_linebuf[i] != '\t' && src_linebuf[i] != '\v' && src_linebuf[i] != '\f';
      if (text) {
        std::string last(src_linebuf, static_cast<size_t>(end));
        last += '\n';
        src_asm_write(last.data(), static_cast<long>(last.size()));
      }
      src_asm_end();
      lx_pos = const_cast<char*>(brace);
      return offset;
    }
    src_asm_write(src_linebuf, static_cast<long>(std::strlen(src_linebuf)));
  }
}
