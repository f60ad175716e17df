// The CIL node writers: every node of a function body or initializer is
// built in a zero-filled buffer, written with exactly its encoded size and
// counted.  Flag arguments are bytes whose bits count from the top (flag 0 =
// 0x80) and go into the node from a given bit upwards.
#include <cstring>

#include "cmn/bytes.h"
#include "cmn/cif_format.h"
#include "frt/cil_io.h"
#include "frt/cil_tab.h"
#include "frt/ila.h"
#include "frt/unit_write.h"

namespace {

// Encodes tree nodes as 32-bit words and appends them to the unit stream. The public writers start
// a node from plain or with_head, fill in its words and pass it to emit, which looks up the
// encoded size by the code in byte 0. One 12-byte node and one PPNT can be held back in cil_out,
// and emit flushes them before its own node so that they are not overtaken. tree_pos and
// node_count advance as bytes go out, and cil_LOOP returns such a position for cil_patchLOOP to
// queue a new first word.
struct Node {
  uint8_t b[32] = {};
  uint32_t get(int i) const { return Bytes_Get32(b + 4 * i); }
  void set(int i, uint32_t v) { Bytes_Put32(b + 4 * i, v); }
  void orw(int i, uint32_t v) { set(i, get(i) | v); }
};

// Flags 0xA0 with count 4 and first_bit 8 have flags 0 and 2 set, which gives bits 8 and 10, or
// 0x500.
uint32_t flag_bits(uint8_t flags, int count, int first_bit) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i)
    if (flags & (0x80 >> i)) v |= 1u << (first_bit + i);
  return v;
}

// Writes without flushing, because cil_flushPending itself uses it. Going through emit there would
// send a held PPNT ahead of the 12-byte node being flushed.
void emit_raw(const uint8_t* bytes, size_t size) {
  cil_write(bytes, size, cil_out.fp);
  cil_out.tree_pos += (long)size;
  ++cil_out.node_count;
}

void emit(const Node& n) {
  cil_flushPending();
  emit_raw(n.b, Cif_NodeSize[n.b[0]]);
}

bool keeps_qualifiers(uint8_t code) {
  switch (code) {
    case CILC_ID:
    case CILC_TEMP:
    case CILC_SUBSTR:
    case CILC_AINDX:
    case CILC_BINDX:
    case CILC_PPNT:
    case CILC_HINDX:
    case CILC_DOT: return true;
    default: return false;
  }
}

// Word 0 takes the given code in place of the head's own, and words 1 and 2 are copied. Bits 13,
// 14, 21, 22 and 24 survive just for the codes that keeps_qualifiers accepts.
Node with_head(const CilHead& head, uint8_t code) {
  Node n;
  uint32_t w0 = (head.w[0] & ~0xFFu) | code;
  if (!keeps_qualifiers(code)) w0 &= ~((1u << 13) | (1u << 14) | (1u << 21) | (1u << 22) | (1u << 24));
  n.set(0, w0);
  n.set(1, head.w[1]);
  n.set(2, head.w[2]);
  return n;
}

Node plain(uint8_t code) {
  Node n;
  n.b[0] = code;
  return n;
}

uint8_t head_code(const CilHead& head) { return (uint8_t)(head.w[0] & 0xFF); }

// A negative outno means the symbol has no number in the output tables, and that ends the run
// before a dangling reference is written.
uint32_t symbol_ref(const CilSymbol* s) {
  if (!s || s->outno < 0) cil_stop(4108);  // a reference to a symbol the tables will not hold
  return Cif_Ref(CIFK_SYMBOL, (uint32_t)s->outno);
}

uint32_t symbol_ref_of(int64_t n) { return symbol_ref(cil_symbolOf(n)); }

}  // namespace

CilHead cil_head(uint8_t code, uint32_t value_class, uint32_t attr) {
  CilHead h;
  h.w[0] = code | ((value_class & 0x1F) << 8);
  h.w[2] = attr;
  return h;
}

int cil_valueClass(const CilSymbol* s) {
  switch (s->flags & 0x1F) {
    case 0: return 0;
    case CSF_KIND_INT: return 1;
    case CSF_KIND_FLOAT: return 5;
    case CSF_KIND_AGGR: return 6;
    case CSF_KIND_FIXED: return 8;
    case CSF_KIND_ACCUM: return 9;
    default: cil_stop(4118);
  }
}

// The 12-byte node goes out before the PPNT, whichever was held first. Clearing hold_allowed here
// means that any emitted node ends the permission a hold had set.
void cil_flushPending() {
  if (cil_out.has_held12) {
    cil_out.has_held12 = false;
    emit_raw(cil_out.held12, 12);
  }
  if (cil_out.has_heldppnt) {
    cil_out.has_heldppnt = false;
    emit_raw(cil_out.heldppnt, 16);
    cil_out.ppnt_written = true;
  }
  cil_out.hold_allowed = false;
}

// A second 12-byte node pushes out the first, together with a held PPNT. The head's size is not
// checked, and just the first 12 bytes are kept.
void cil_holdNode(const CilHead& head) {
  if (cil_out.has_held12) cil_flushPending();
  Node n = with_head(head, head_code(head));
  memcpy(cil_out.held12, n.b, 12);
  cil_out.has_held12 = true;
  cil_out.hold_allowed = true;
}

// In word 1, a goes to bits 20-27, the top bit of b to bit 28 and d to bits 12-19. With a = 3, b =
// 0x80 and d = 1 that adds 0x10301000.
void cil_holdPPNT(const CilHead& head, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  if (cil_out.has_heldppnt) cil_flushPending();
  Node n = with_head(head, CILC_PPNT);
  n.orw(1, ((a & 0xFF) << 20) | ((b & 0x80) ? 1u << 28 : 0) | ((d & 0xFF) << 12));
  n.set(3, c);
  memcpy(cil_out.heldppnt, n.b, 16);
  cil_out.has_heldppnt = true;
  cil_out.hold_allowed = true;
}

// Held nodes have not yet been counted in tree_pos or node_count, so forgetting them needs no
// correction there.
void cil_dropHeld() {
  cil_out.has_held12 = false;
  cil_out.has_heldppnt = false;
}

void cil_FNCDF(const FunctionEntry* fn) {
  Node n = plain(CILC_FNCDF);
  n.set(1, Cif_Ref(CIFK_FUNCTION, (uint32_t)fn->index));
  emit(n);
}

void cil_BLOCK() { emit(plain(CILC_BLOCK)); }

// Besides the node, a position record joins the end of the list in cil_out, so the records stand
// in the order in which the statements were written.
void cil_STMTH(uint8_t flags, uint32_t stmt_no, uint32_t value, uint32_t line, uint16_t file) {
  Node n = plain(CILC_STMTH);
  n.orw(0, flag_bits(flags, 4, 8));
  n.set(1, stmt_no);
  n.set(2, value);
  emit(n);
  auto* p = cil_make<UnitPosition>();
  p->line = line;
  p->file = file;
  p->stmt = stmt_no;
  if (cil_out.pos_last)
    cil_out.pos_last->next = p;
  else
    cil_out.pos_first = p;
  cil_out.pos_last = p;
}

void cil_OPLST() { emit(plain(CILC_OPLST)); }

void cil_LABDF(uint8_t flags, uint32_t label) {
  Node n = plain(CILC_LABDF);
  n.orw(0, flag_bits(flags, 1, 8));
  n.set(1, label);
  emit(n);
}

namespace {
// Shared by cil_LOOP and cil_patchLOOP, so that a patched first word has the same layout as the
// one it replaces: flags from bit 8, value in bits 16-31.
Node loop_node(uint8_t flags, uint32_t value) {
  Node n = plain(CILC_LOOP);
  n.orw(0, flag_bits(flags, 5, 8) | ((value & 0xFFFF) << 16));
  return n;
}
}  // namespace

// The flush must come before the position is read. Otherwise emit would write the held nodes at
// that position and a later patch would hit one of them.
long cil_LOOP(uint8_t flags, uint32_t value) {
  cil_flushPending();
  const long at = cil_out.tree_pos;
  emit(loop_node(flags, value));
  return at;
}

// Nothing is written here. The four bytes of word 0 are queued with their position.
void cil_patchLOOP(uint8_t flags, uint32_t value, long position) {
  Node n = loop_node(flags, value);
  UnitWriter::LoopPatch p{position, {n.b[0], n.b[1], n.b[2], n.b[3]}};
  cil_out.loop_patches.push_back(p);
}

void cil_loopPart(uint8_t code) {
  if (code != CILC_LOOPH && code != CILC_LOOPE && code != CILC_ITRAT && code != CILC_EXTBL) cil_stop(4108);
  emit(plain(code));
}

void cil_BREAK(uint8_t flags, uint32_t value) {
  Node n = plain(CILC_BREAK);
  n.orw(0, flag_bits(flags, 2, 8) | ((value & 0xFFFF) << 16));
  emit(n);
}

// The range test must stand first, because the code indexes the size table. Just the codes whose
// node is a single word pass.
void cil_jumpNode(uint8_t code) {
  if (code >= CIF_NODE_CODES || Cif_NodeSize[code] != 4) cil_stop(4108);
  emit(plain(code));
}

void cil_IF() { emit(plain(CILC_IF)); }

void cil_GOTO(uint8_t flags, uint32_t label, uint32_t value) {
  Node n = plain(CILC_GOTO);
  n.orw(0, flag_bits(flags, 1, 8));
  n.set(1, label);
  n.set(2, value);
  emit(n);
}

void cil_RETURN() { emit(plain(CILC_RETURN)); }

void cil_SWITCH(uint8_t flags) {
  Node n = plain(CILC_SWITCH);
  n.orw(0, flag_bits(flags, 1, 8));
  emit(n);
}

void cil_CASEL(uint32_t count, uint32_t value, uint32_t max_lo, uint32_t max_hi, uint32_t min_lo, uint32_t min_hi) {
  Node n = plain(CILC_CASEL);
  n.set(1, count);
  n.set(2, value);
  n.set(4, max_lo);
  n.set(5, max_hi);
  n.set(6, min_lo);
  n.set(7, min_hi);
  emit(n);
}

void cil_CLAB(uint8_t flags, uint32_t a, uint32_t b) {
  Node n = plain(CILC_CLAB);
  n.orw(0, flag_bits(flags, 1, 8));
  n.set(1, a);
  n.set(2, b);
  emit(n);
}

// SFUNC takes two flags in word 1 and ignores the remaining arguments. For FUNC, word 4 tells what
// is present: 1 for f1, 2 for f2, 4 for a and b in words 6 and 7, 8 for f8.
void cil_FUNC(const CilHead& head, uint8_t flags, uint32_t a, uint32_t b, bool with_ab, bool f8, uint32_t count,
              bool f1, bool f2) {
  const uint8_t code = head_code(head);
  if (code != CILC_FUNC && code != CILC_SFUNC) cil_stop(4108);
  Node n = with_head(head, code);
  if (code == CILC_SFUNC) {
    n.orw(1, flag_bits(flags, 2, 20));
    emit(n);
    return;
  }
  uint32_t call = 0;
  if (with_ab) {
    call |= 4;
    n.set(6, a);
    n.set(7, b);
  }
  if (f8) call |= 8;
  if (f1) call |= 1;
  if (f2) call |= 2;
  n.set(4, call);
  if (count) n.set(5, count);
  emit(n);
}

void cil_ARGL(uint8_t flags) {
  Node n = plain(CILC_ARGL);
  n.orw(0, flag_bits(flags, 1, 8));
  emit(n);
}

void cil_ARG(const CilHead& head, uint8_t flags) {
  Node n = with_head(head, CILC_ARG);
  n.orw(1, flag_bits(flags, 6, 20));
  emit(n);
}

// The relation replaces bits 20-23 instead of being or-ed in, so leftover head bits cannot mix
// into the operator.
void cil_COMP(const CilHead& head, uint32_t relation) {
  Node n = with_head(head, CILC_COMP);
  n.set(1, (n.get(1) & ~(0xFu << 20)) | ((relation & 0xF) << 20));
  emit(n);
}

void cil_SCOMP(const CilHead& head, uint32_t relation) {
  // The reader takes the comparison operator of SCOMP from bits 20-23 as
  // for COMP; bit 24 is a flag of its own and stays clear.
  Node n = with_head(head, CILC_SCOMP);
  n.set(1, (n.get(1) & ~(0x1Fu << 20)) | ((relation & 0xF) << 20));
  n.set(3, 0);
  emit(n);
}

// The flag lives in word 1 of a three-word node, so codes of another encoded size end the run.
void cil_flagNode(const CilHead& head, uint8_t flags) {
  Node n = with_head(head, head_code(head));
  if (Cif_NodeSize[n.b[0]] != 12) cil_stop(4108);
  n.orw(1, flag_bits(flags, 1, 20));
  emit(n);
}

void cil_ASGN(const CilHead& head) {
  Node n = with_head(head, CILC_ASGN);
  n.set(3, 0);
  emit(n);
}

void cil_exprNode(const CilHead& head) {
  Node n = with_head(head, head_code(head));
  if (Cif_NodeSize[n.b[0]] != 12) cil_stop(4108);
  emit(n);
}

// Word 0 is put together from the symbol's flags, not through with_head. A function gets value
// class 6 and its sizeword in word 2, while other symbols get their own class and attribute.
void cil_ID(const CilSymbol* s, const FeIlaNode* context, bool in_call) {
  if (!s) cil_stop(4108);
  Node n;
  const uint32_t f = s->flags;
  uint32_t w0 = CILC_ID | (((f >> 18) & 3) << 13) | (((f >> 25) & 1) << 16);
  const bool function = s->func != nullptr;
  if (!function) w0 |= ((f >> 11) & 1) << 17;
  if (f & (3u << 21)) w0 |= 1u << 19;
  w0 |= ((s->flags2 >> 8) & 0xF) << 21;
  if (function) {
    w0 |= 6u << 8;
    // Outside a call, a function directly under an assignment (kind 0x5F) with a type code of the
    // 0xA0 group loses bit 16.
    if (context && !in_call && context->ndfather && context->ndfather->ndname == 0x5F &&
        (context->ndfather->ndtype & 0xF0) == 0xA0)
      w0 &= ~(1u << 16);
    n.set(2, s->sizeword);
  } else {
    w0 |= (uint32_t)cil_valueClass(s) << 8;
    n.set(2, s->attr);
  }
  n.set(0, w0);
  n.set(3, symbol_ref(s));
  emit(n);
}

void cil_CNST(const CilConst* c) {
  if (!c || c->outno < 0) cil_stop(4108);
  Node n;
  n.set(0, CILC_CNST | ((c->kind & 0x1F) << 8));
  n.set(2, c->attr);
  n.set(3, Cif_Ref(CIFK_CONST, (uint32_t)c->outno));
  emit(n);
}

void cil_PPNT(const CilHead& head, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  Node n = with_head(head, CILC_PPNT);
  n.orw(1, ((a & 0xFF) << 20) | ((b & 0x80) ? 1u << 28 : 0) | ((d & 0xFF) << 12));
  n.set(3, c);
  emit(n);
}

// A symbol number of -1 means no symbol: words 1 and 2 stay zero and no number is taken from
// init_counter, which cil_INIT shares.
void cil_INITL(int64_t symbol_no) {
  Node n = plain(CILC_INITL);
  if (symbol_no != -1) {
    n.set(1, symbol_ref_of(symbol_no));
    n.set(2, ++cil_out.init_counter);
  }
  emit(n);
}

void cil_INITLconst(const CilConst* c) {
  if (!c || c->outno < 0) cil_stop(4108);
  Node n = plain(CILC_INITL);
  n.set(1, Cif_Ref(CIFK_CONST, (uint32_t)c->outno));
  emit(n);
}

void cil_INIT(uint8_t code, int64_t symbol_no, uint8_t b1, uint8_t b2, uint32_t v1, uint32_t v2, uint32_t v4,
              uint8_t flags) {
  Node n = plain(code);
  if (code == CILC_INIT) {
    n.orw(0, ((uint32_t)b1 << 8) | ((uint32_t)b2 << 16));
    n.set(1, v1);
    n.set(2, v2);
    n.set(4, v4);
    n.b[24] = flags & 0x1E;
    if (symbol_no != -1) {
      n.set(3, symbol_ref_of(symbol_no));
      n.set(5, ++cil_out.init_counter);
    }
  } else if (code == CILC_AINIT) {
    n.set(1, v1);
    n.set(2, v2);
    if (symbol_no != -1) {
      n.set(3, symbol_ref_of(symbol_no));
      n.set(4, ++cil_out.init_counter);
    }
  } else {
    cil_stop(4108);
  }
  emit(n);
}

// Types without a form here return false before anything is emitted or flushed, so the caller can
// still choose another node.
bool cil_CONV(uint16_t t) {
  const uint32_t cls = t & 0xF0;
  const uint32_t low = t & 0xFF;
  Node n;
  uint32_t w0 = CILC_CONV;
  uint32_t attr = 0;
  if (cls == 0x00 && low <= 0x09) {
    w0 |= 1u << 8;
    const uint32_t k = low & 0xFE;
    const uint32_t size = k == 0 ? 1 : k == 2 ? 2 : (k == 4 || k == 6) ? 4 : 8;
    // The size goes in from bit 20, with 2 added for signed codes: type 0x04 gives 0x400002 and
    // type 0x03 gives 0x200000.
    attr = (size << 20) | ((t & 1) ? 0 : 2);
  } else if (cls == 0x20) {
    w0 |= 5u << 8;
    attr = low == 0x22 ? 0 : 1;
  } else if ((low & 0xFE) == 0x80) {
    w0 |= (1u << 8) | (1u << 17);
    attr = 4u << 20;
  } else {
    return false;
  }
  if (t & 0x4000) w0 |= 1u << 13;
  if (t & 0x2000) w0 |= 1u << 14;
  if (t & 0x400) w0 |= 1u << 21;
  if (t & 0x800) w0 |= 1u << 22;
  if (t & 0x200) w0 |= 1u << 23;
  if (t & 0x100) w0 |= 1u << 24;
  w0 &= ~(1u << 15);
  n.set(0, w0);
  n.set(2, attr);
  emit(n);
  return true;
}

void cil_null() { emit(plain(CILC_NULL_MARKER)); }
void cil_end() { emit(plain(CILC_END_VAR)); }
void cil_DOT(const CilHead& head) { emit(with_head(head, CILC_DOT)); }
void cil_SUBSL() { emit(plain(CILC_SUBSL)); }
void cil_HINDX(const CilHead& head) { emit(with_head(head, CILC_HINDX)); }

void cil_SASGN(const CilHead& head, uint8_t align) {
  Node n = with_head(head, CILC_SASGN);
  n.set(3, align);
  emit(n);
}
