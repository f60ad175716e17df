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

#include "frt/fe_cmn.h"
#include "frt/frt.h"
#include "frt/ila.h"
#include "frt/ila_write.h"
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
