// The packed work file: statement records as byte strings.
//
// A record starts with a field mask (a variable-length integer) that tells
// which fields follow, then the kind and the flag bits in one byte and the
// line number as the difference to the previous record's; every other field
// is written only when it is not its default.  Numbers are variable-length
// integers (signed ones zigzag coded), the form and mnemonic of an
// instruction are numbered in a small table of their own, symbols go by
// their place in the run's symbol list, and the operand expressions,
// expression lists and byte lists follow in line.  A record kept whole is a mask with only
// the kept bit set.
#include "workfile.h"

#include <cstring>

#include "instr.h"
#include "messages.h"
#include "run.h"

namespace asmkx {

namespace {

// field mask bits, the common ones of an instruction first so that its mask
// takes one byte
enum : uint32_t {
  F_OPS = 1u << 0, F_LENGTH = 1u << 1, F_CODE4 = 1u << 2, F_W0 = 1u << 3, F_W1 = 1u << 4, F_CODE = 1u << 5,
  F_OPSIZE = 1u << 6, F_SIZELETTER = 1u << 7, F_COND = 1u << 8, F_SIZE = 1u << 9, F_W2 = 1u << 10,
  F_W3 = 1u << 11, F_EXPRS = 1u << 12, F_BYTES = 1u << 13, F_FILE = 1u << 14, F_MSGS = 1u << 15,
  F_KEPT = 1u << 16, F_CODE2 = 1u << 17
};

constexpr size_t kChunk = size_t(1) << 20;
constexpr int kMaxOps = 4;

// Records are written straight into the work file's chunk through a
// pointer: the room a record may take is reserved before it is packed
// (`bound`) and what it left unused is given back afterwards.
inline void putV(uint8_t*& p, uint64_t v) {
  while (v >= 0x80) {
    *p++ = uint8_t(v) | 0x80;
    v >>= 7;
  }
  *p++ = uint8_t(v);
}
constexpr size_t kMaxV = 10;  // bytes of the longest variable-length integer
inline uint64_t getV(const uint8_t*& p) {
  uint64_t v = 0;
  int s = 0;
  for (;;) {
    uint8_t c = *p++;
    v |= uint64_t(c & 0x7F) << s;
    if (!(c & 0x80)) return v;
    s += 7;
  }
}
inline uint64_t zig(int64_t v) { return (uint64_t(v) << 1) ^ uint64_t(v >> 63); }
inline int64_t unzig(uint64_t v) { return int64_t(v >> 1) ^ -int64_t(v & 1); }
inline uint64_t ptrBits(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }
template <class T>
inline T* bitsPtr(uint64_t v) {
  return reinterpret_cast<T*>(uintptr_t(v));
}

// token header: kind in bits 0-2, then which of the fields follow
// (a symbol of the run's list by its place in it, any other by its address)
enum : uint8_t { T_OP = 0x08, T_FLAGS = 0x10, T_VALUE = 0x20, T_SYM = 0x40, T_SYMADDR = 0x80 };

inline bool listed(const Symbol* s) { return s->ordinal < A->symbols.size() && &A->symbols[s->ordinal] == s; }

// the most bytes putExpr writes for `e`
inline size_t exprBound(const Expr& e) { return kMaxV + e.toks.size() * (3 + 2 * kMaxV); }

void putExpr(uint8_t*& b, const Expr& e) {
  putV(b, (uint64_t(e.toks.size()) << 2) | (e.bad ? 1 : 0) | (e.hasLoc ? 2 : 0));
  for (const ETok& t : e.toks) {
    uint8_t h = uint8_t(t.kind);
    if (t.op) h |= T_OP;
    if (t.flags) h |= T_FLAGS;
    if (t.value) h |= T_VALUE;
    bool byPlace = t.sym && listed(t.sym);
    if (t.sym) h |= byPlace ? T_SYM : T_SYMADDR;
    *b++ = h;
    if (t.op) *b++ = t.op;
    if (t.flags) *b++ = t.flags;
    if (t.value) putV(b, zig(t.value));
    if (t.sym) putV(b, byPlace ? t.sym->ordinal : ptrBits(t.sym));
  }
}
void getExpr(const uint8_t*& p, Expr& e) {
  uint64_t h = getV(p);
  e.toks.clear();
  e.bad = (h & 1) != 0;
  e.hasLoc = (h & 2) != 0;
  for (uint64_t n = h >> 2; n; n--) {
    uint8_t th = *p++;
    ETok t{};
    t.kind = ETok::Kind(th & 7);
    t.op = (th & T_OP) ? *p++ : 0;
    t.flags = (th & T_FLAGS) ? *p++ : 0;
    t.value = (th & T_VALUE) ? unzig(getV(p)) : 0;
    t.sym = (th & T_SYM) ? &A->symbols[size_t(getV(p))] : (th & T_SYMADDR) ? bitsPtr<Symbol>(getV(p)) : nullptr;
    e.toks.push_back(t);
  }
}

inline bool blank(const Expr& e) { return e.toks.empty() && !e.bad && !e.hasLoc; }

}  // namespace

WorkFile::WorkFile(Arena* arena)
    : m_arena(arena), m_kept(new std::deque<Stmt, ArenaAlloc<Stmt>>(ArenaAlloc<Stmt>(arena))) {}

WorkFile::~WorkFile() { delete m_kept; }

uint8_t* WorkFile::room(size_t n) {
  if (m_chunks.empty() || m_chunks.back().cap - m_chunks.back().used < n) {
    size_t cap = n > kChunk ? n : kChunk;
    m_chunks.push_back(Chunk{static_cast<uint8_t*>(m_arena->take(cap, 8)), 0, cap});
  }
  Chunk& c = m_chunks.back();
  uint8_t* p = c.data + c.used;
  c.used += n;
  return p;
}

// The table of forms and mnemonics is small and asked twice per
// instruction: open addressing over the addresses, at most half full.
uint32_t WorkFile::dictIndex(uint64_t v) {
  if (m_dictSlots.empty()) m_dictSlots.assign(256, 0);
  size_t mask = m_dictSlots.size() - 1;
  size_t i = size_t((v >> 3) * 0x9E3779B97F4A7C15ull >> 32) & mask;
  for (;; i = (i + 1) & mask) {
    uint32_t slot = m_dictSlots[i];
    if (!slot) break;
    if (m_dictValues[slot - 1] == v) return slot - 1;
  }
  uint32_t index = uint32_t(m_dictValues.size());
  m_dictValues.push_back(v);
  m_dictSlots[i] = index + 1;
  if (2 * m_dictValues.size() > m_dictSlots.size()) {
    m_dictSlots.assign(2 * m_dictSlots.size(), 0);
    mask = m_dictSlots.size() - 1;
    for (uint32_t k = 0; k < m_dictValues.size(); k++) {
      size_t j = size_t((m_dictValues[k] >> 3) * 0x9E3779B97F4A7C15ull >> 32) & mask;
      while (m_dictSlots[j]) j = (j + 1) & mask;
      m_dictSlots[j] = k + 1;
    }
  }
  return index;
}

Stmt* WorkFile::push(Stmt& st, bool keep) {
  m_count++;
  if (keep) {
    uint8_t* p = room(kMaxV);
    uint8_t* e = p;
    putV(e, F_KEPT);
    m_chunks.back().used -= kMaxV - size_t(e - p);
    m_kept->push_back(std::move(st));
    return &m_kept->back();
  }
  // an instruction's first two words are its form and mnemonic; the third
  // points to its operands when it has some
  bool instr = st.kind <= 1;
  bool ops = st.nops != 0;
  if (st.nops > kMaxOps) Er_fatal(992);
  uint32_t mask = 0;
  if (ops) mask |= F_OPS;
  if (st.length) mask |= F_LENGTH;
  uint32_t code4;
  std::memcpy(&code4, st.code4, 4);
  if (code4) mask |= (st.code4[2] || st.code4[3]) ? F_CODE4 : F_CODE2;
  if (st.fields[0]) mask |= F_W0;
  if (st.fields[1]) mask |= F_W1;
  if (st.fields[2] && !ops) mask |= F_W2;
  if (st.fields[3]) mask |= F_W3;
  if (st.code) mask |= F_CODE;
  if (st.opSize != 4) mask |= F_OPSIZE;
  if (st.sizeLetter != -1) mask |= F_SIZELETTER;
  if (st.condCode) mask |= F_COND;
  if (st.size) mask |= F_SIZE;
  if (st.exprs) mask |= F_EXPRS;
  if (st.bytes) mask |= F_BYTES;
  if (st.file != m_file) mask |= F_FILE;
  if (st.msgList) mask |= F_MSGS;
  // the most the record can take: the fixed fields, then the lists
  size_t bound = 12 * kMaxV + 2;
  if (ops)
    for (int k = 0; k < st.nops; k++) bound += exprBound(st.ops[k].expr);
  if (st.exprs) {
    bound += kMaxV;
    for (const Expr& e : *st.exprs) bound += exprBound(e);
  }
  if (st.bytes) bound += kMaxV + st.bytes->size();
  uint8_t* start = room(bound);
  uint8_t* b = start;
  putV(b, mask);
  *b++ = uint8_t(st.kind | (st.inDelaySlot ? 0x08 : 0) | (st.isLiteral ? 0x10 : 0) | (st.expanded ? 0x20 : 0) |
                 (st.spanShort ? 0x40 : 0));
  putV(b, zig(int64_t(st.line) - int64_t(m_line)));
  m_line = st.line;
  if (mask & F_FILE) {
    putV(b, st.file);
    m_file = st.file;
  }
  if (mask & F_MSGS) putV(b, st.msgList);
  if (mask & F_LENGTH) *b++ = st.length;
  if (mask & F_CODE4) {
    std::memcpy(b, st.code4, 4);
    b += 4;
  }
  if (mask & F_CODE2) {
    std::memcpy(b, st.code4, 2);
    b += 2;
  }
  if (mask & F_CODE) *b++ = st.code;
  if (mask & F_OPSIZE) *b++ = st.opSize;
  if (mask & F_SIZELETTER) *b++ = uint8_t(st.sizeLetter);
  if (mask & F_COND) *b++ = st.condCode;
  if (mask & F_SIZE) *b++ = uint8_t(st.size);
  // a directive's first two words are numbers
  if (mask & F_W0) putV(b, instr ? dictIndex(st.fields[0]) : zig(int64_t(st.fields[0])));
  if (mask & F_W1) putV(b, instr ? dictIndex(st.fields[1]) : zig(int64_t(st.fields[1])));
  if (mask & F_W2) putV(b, st.fields[2]);
  if (mask & F_W3) putV(b, st.fields[3]);
  if (ops) {
    // pass 2 reads an operand's expression only; its shape and register
    // served pass 1
    uint8_t has = 0;
    for (int k = 0; k < st.nops; k++) {
      if (st.ops[k].hasExpr) has |= uint8_t(1 << k);
      if (!blank(st.ops[k].expr)) has |= uint8_t(0x10 << k);
    }
    *b++ = st.nops;
    *b++ = has;
    for (int k = 0; k < st.nops; k++)
      if (has & (0x10 << k)) putExpr(b, st.ops[k].expr);
  }
  if (st.exprs) {
    putV(b, st.exprs->size());
    for (const Expr& e : *st.exprs) putExpr(b, e);
  }
  if (st.bytes) {
    putV(b, st.bytes->size());
    if (!st.bytes->empty()) std::memcpy(b, st.bytes->data(), st.bytes->size());
    b += st.bytes->size();
  }
  m_chunks.back().used -= bound - size_t(b - start);
  // the operands stay where pass 1 put them; the lists go with the record
  st.ops = nullptr;
  st.nops = 0;
  delete st.exprs;
  st.exprs = nullptr;
  delete st.bytes;
  st.bytes = nullptr;
  return nullptr;
}

WorkFile::Reader::Reader(WorkFile& w)
    : m_w(w), m_st(new Stmt), m_ops(new Operand[kMaxOps]), m_exprs(new std::vector<Expr>),
      m_bytes(new std::vector<uint8_t>) {
  if (!w.m_chunks.empty()) m_p = w.m_chunks[0].data;
}

WorkFile::Reader::~Reader() {
  m_st->exprs = nullptr;
  m_st->bytes = nullptr;
  delete m_st;
  delete[] m_ops;
  delete m_exprs;
  delete m_bytes;
}

Stmt* WorkFile::Reader::next() {
  if (m_chunk >= m_w.m_chunks.size()) return nullptr;
  const Chunk* c = &m_w.m_chunks[m_chunk];
  if (m_p == c->data + c->used) {
    if (++m_chunk >= m_w.m_chunks.size()) return nullptr;
    c = &m_w.m_chunks[m_chunk];
    m_p = c->data;
    if (c->used == 0) return nullptr;
  }
  const uint8_t* p = m_p;
  uint32_t mask = uint32_t(getV(p));
  if (mask & F_KEPT) {
    m_p = p;
    return &(*m_w.m_kept)[m_kept++];
  }
  Stmt& st = *m_st;
  uint8_t kb = *p++;
  st.kind = kb & 7;
  st.inDelaySlot = (kb & 0x08) != 0;
  st.isLiteral = (kb & 0x10) != 0;
  st.expanded = (kb & 0x20) != 0;
  st.spanShort = (kb & 0x40) != 0;
  bool instr = st.kind <= 1;
  m_line = uint32_t(int64_t(m_line) + unzig(getV(p)));
  st.line = m_line;
  if (mask & F_FILE) m_file = uint16_t(getV(p));
  st.file = m_file;
  st.msgList = (mask & F_MSGS) ? uint32_t(getV(p)) : 0;
  st.length = (mask & F_LENGTH) ? *p++ : 0;
  if (mask & F_CODE4) {
    std::memcpy(st.code4, p, 4);
    p += 4;
  } else if (mask & F_CODE2) {
    std::memcpy(st.code4, p, 2);
    st.code4[2] = st.code4[3] = 0;
    p += 2;
  } else {
    std::memset(st.code4, 0, 4);
  }
  st.code = (mask & F_CODE) ? *p++ : 0;
  st.opSize = (mask & F_OPSIZE) ? *p++ : 4;
  st.sizeLetter = (mask & F_SIZELETTER) ? int8_t(*p++) : int8_t(-1);
  st.condCode = (mask & F_COND) ? *p++ : 0;
  st.size = (mask & F_SIZE) ? int8_t(*p++) : int8_t(0);
  uint64_t w0 = (mask & F_W0) ? getV(p) : 0, w1 = (mask & F_W1) ? getV(p) : 0;
  st.fields[0] = !(mask & F_W0) ? 0 : instr ? m_w.m_dictValues[w0] : uint64_t(unzig(w0));
  st.fields[1] = !(mask & F_W1) ? 0 : instr ? m_w.m_dictValues[w1] : uint64_t(unzig(w1));
  st.fields[2] = (mask & F_W2) ? getV(p) : 0;
  st.fields[3] = (mask & F_W3) ? getV(p) : 0;
  st.nops = 0;
  if (mask & F_OPS) {
    st.nops = *p++;
    uint8_t has = *p++;
    for (int k = 0; k < st.nops; k++) {
      Operand& o = m_ops[k];
      o.hasExpr = (has & (1 << k)) != 0;
      if (has & (0x10 << k)) {
        getExpr(p, o.expr);
      } else {
        o.expr.toks.clear();
        o.expr.bad = o.expr.hasLoc = false;
      }
    }
    st.ops = m_ops;
  }
  st.exprs = nullptr;
  if (mask & F_EXPRS) {
    size_t n = size_t(getV(p));
    m_exprs->resize(n);
    for (size_t k = 0; k < n; k++) getExpr(p, (*m_exprs)[k]);
    st.exprs = m_exprs;
  }
  st.bytes = nullptr;
  if (mask & F_BYTES) {
    size_t n = size_t(getV(p));
    m_bytes->assign(p, p + n);
    p += n;
    st.bytes = m_bytes;
  }
  m_p = p;
  return &st;
}

}  // namespace asmkx
