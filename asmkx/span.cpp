// Span-dependent sizing of the extended mode (KXM, KXMFPU).
//
// Pass 1 lays every span-dependent MOV out in its 32-bit form and every
// literal pool with the alignment word its pass-1 placement needs.  Each
// section is cut into fragments (its start, .ORG, .ALIGN, re-entry after
// .ORG); within a fragment pass-1 locations only grow, so a location is
// moved by the size changes of the records before it in its fragment plus
// the move of the fragment's start.  The changes are kept in a Fenwick tree
// per fragment, so that translating a location costs a binary search and a
// prefix sum however many records changed.
//
// The walks follow the classic scheme: two walks that may choose any form,
// then walks that only let a record grow until nothing changes; since sizes
// only grow in those walks, they end.  Afterwards every label takes its
// final address and every statement its final length, so that pass 2 runs
// over final locations only.
#include "span.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include "cmn/bytes.h"
#include "expr.h"
#include "instr.h"
#include "run.h"

namespace asmkx {

namespace {

struct Fragment {
  Section* sec = nullptr;
  uint8_t kind = 0;
  uint64_t p1start = 0, p1end = 0, align = 1;
  int64_t finalStart = 0;
  std::vector<uint32_t> recs;  // records in location order
  std::vector<uint64_t> keys;  // a record moves the locations above its key
  std::vector<int64_t> tree;   // Fenwick tree of the records' size changes
  void add(size_t i, int64_t d) {
    for (size_t k = i + 1; k <= tree.size(); k += k & (~k + 1)) tree[k - 1] += d;
  }
  int64_t prefix(size_t n) const {
    int64_t s = 0;
    for (size_t k = n; k > 0; k -= k & (~k + 1)) s += tree[k - 1];
    return s;
  }
};

struct SpanRecord {
  uint32_t frag = 0;      // index into the fragments
  uint32_t index = 0;     // position in its fragment
  uint16_t kind = 0;
  uint64_t loc = 0;       // pass-1 location
  uint8_t p1size = 0, size = 0;
  bool changed = false;
  const Expr* disp = nullptr;
  Stmt* st = nullptr;
};

struct EquRecord {
  Symbol* sym;
  Expr expr;
  Stmt* st = nullptr;
};

// The 16-bit and 32-bit variants of the six MOV kinds: displacement ranges
// in bytes and the edits that turn the 32-bit code into the 16-bit one.
struct EditStep {
  uint8_t pos, width, op, value;  // op 1 write value, 2 copy from bit `value`, 3 delete
};
struct MovVariant {
  int32_t shortMax, longMax;
  EditStep edits[5];
};
constexpr uint8_t kEnd = 0xFF;
const MovVariant kMov[6] = {
    {15, 4095, {{0, 4, 1, 8}, {8, 4, 2, 4}, {4, 4, 1, 0}, {12, 4, 2, 20}, {16, 16, 3, 0}}},
    {30, 8190, {{0, 4, 1, 8}, {8, 4, 2, 4}, {4, 4, 1, 1}, {12, 4, 2, 20}, {16, 16, 3, 0}}},
    {60, 16380, {{0, 4, 1, 1}, {12, 4, 2, 20}, {16, 16, 3, 0}, {kEnd, 0, 0, 0}, {kEnd, 0, 0, 0}}},
    {15, 4095, {{0, 8, 1, 0x84}, {12, 4, 2, 20}, {16, 16, 3, 0}, {kEnd, 0, 0, 0}, {kEnd, 0, 0, 0}}},
    {30, 8190, {{0, 8, 1, 0x85}, {12, 4, 2, 20}, {16, 16, 3, 0}, {kEnd, 0, 0, 0}, {kEnd, 0, 0, 0}}},
    {60, 16380, {{0, 4, 1, 5}, {12, 4, 2, 20}, {16, 16, 3, 0}, {kEnd, 0, 0, 0}, {kEnd, 0, 0, 0}}},
};

}  // namespace

struct SpanState {
  std::vector<Fragment> frags;
  std::vector<SpanRecord> recs;
  std::vector<uint32_t> unbound;  // records waiting for their statement
  std::deque<EquRecord> equs;
  std::vector<uint32_t> equUnbound;
};

namespace {

SpanState& S() {
  if (!A->span) A->span = std::make_shared<SpanState>();
  return *A->span;
}

// The current fragment of `s`, created as its start fragment when the
// section was made before the processor was known.
uint32_t fragmentOf(Section* s) {
  if (s->frags.empty()) Sp_fragment(s, 0, s->start, 1);
  return s->frags.back();
}

int64_t selfDelta(const SpanRecord& r) { return int64_t(r.size) - int64_t(r.p1size); }

// Location `loc` of fragment `f` at the current sizes.
int64_t translateIn(const Fragment& f, uint64_t loc) {
  size_t n = size_t(std::lower_bound(f.keys.begin(), f.keys.end(), loc) - f.keys.begin());
  return f.finalStart + int64_t(loc - f.p1start) + f.prefix(n);
}

int64_t fragmentEnd(const Fragment& f) { return translateIn(f, f.p1end); }

// Places the fragments of the section again: a fragment that starts at
// .ALIGN follows the end of the one before it, rounded up; one that starts by
// re-entry follows the highest end before it; .ORG and the start stay.
void propagate(SpanState& sp, const Section* s) {
  const std::vector<uint32_t>& list = s->frags;
  int64_t highest = 0;
  for (size_t i = 0; i < list.size(); i++) {
    Fragment& f = sp.frags[list[i]];
    if (i > 0) {
      const Fragment& prev = sp.frags[list[i - 1]];
      if (f.kind == 2) {
        int64_t e = fragmentEnd(prev);
        int64_t b = int64_t(f.align);
        f.finalStart = (e + b - 1) / b * b;
      } else if (f.kind == 3) {
        f.finalStart = highest;
      }
    }
    int64_t e = fragmentEnd(f);
    if (i == 0 || e > highest) highest = e;
  }
}

void setSize(SpanState& sp, SpanRecord& r, uint8_t size) {
  if (r.size == size) return;
  Fragment& f = sp.frags[r.frag];
  f.add(r.index, int64_t(size) - int64_t(r.size));
  r.size = size;
  propagate(sp, f.sec);
}

// The displacement of a MOV record at the current addresses; false when it
// cannot be sized (relocatable, external or bad).
bool dispValue(const SpanRecord& r, int64_t* out) {
  std::vector<MsgEntry> quiet;
  std::vector<MsgEntry>* saved = A->curMsgs;
  A->curMsgs = &quiet;
  Section* cur = A->cur;
  uint64_t loc = A->loc;
  A->cur = S().frags[r.frag].sec;
  A->loc = r.loc;
  Value v = Ex_value(*r.disp, 1, false);
  A->cur = cur;
  A->loc = loc;
  A->curMsgs = saved;
  if (v.attr != Attr::Abs || v.ftype != FType::Int) return false;
  *out = v.value;
  return true;
}

// One walk over every record; `growOnly` lets a record keep or grow its size.
bool walk(SpanState& sp, bool growOnly) {
  bool any = false;
  for (auto& sec : A->sections)
    for (uint32_t fi : sec->frags)
      for (size_t k = 0; k < sp.frags[fi].recs.size(); k++) {
        SpanRecord& r = sp.recs[sp.frags[fi].recs[k]];
        uint8_t want;
        if (r.kind == SPAN_ALIGN_PRESENT || r.kind == SPAN_ALIGN_ABSENT) {
          const Fragment& f = sp.frags[fi];
          int64_t at = translateIn(f, r.loc);
          if (r.kind == SPAN_ALIGN_ABSENT) at -= selfDelta(r);
          want = (at & 3) ? 2 : 0;
        } else {
          int64_t d;
          bool fits = dispValue(r, &d) && d >= 0 && d <= kMov[r.kind].shortMax;
          want = fits ? 2 : 4;
          if (growOnly && want < r.size) want = r.size;
        }
        if (want != r.size) {
          setSize(sp, r, want);
          r.changed = true;
          any = true;
        }
      }
  return any;
}

}  // namespace

void Sp_fragment(Section* s, uint8_t kind, uint64_t start, uint64_t align) {
  SpanState& sp = S();
  if (s->frags.size() >= 65535) Er_fatal(953);
  Fragment f;
  f.sec = s;
  f.kind = s->frags.empty() ? 0 : kind;
  f.p1start = start;
  f.p1end = start;
  f.align = align ? align : 1;
  f.finalStart = int64_t(start);
  sp.frags.push_back(std::move(f));
  s->frags.push_back(uint32_t(sp.frags.size() - 1));
}

void Sp_leave(Section* s, uint64_t loc) {
  if (s->frags.empty()) return;
  Fragment& f = S().frags[s->frags.back()];
  if (loc > f.p1end) f.p1end = loc;
}

uint32_t Sp_currentFragment() {
  if (!A->extended || !A->cur || A->pass != 1) return 0;
  return fragmentOf(A->cur) + 1;
}

namespace {

void addRecord(uint16_t kind, uint64_t at, uint8_t size, const Expr* disp) {
  SpanState& sp = S();
  uint32_t fi = fragmentOf(A->cur);
  Fragment& f = sp.frags[fi];
  SpanRecord r;
  r.frag = fi;
  r.index = uint32_t(f.recs.size());
  r.kind = kind;
  r.loc = at;
  r.p1size = r.size = size;
  r.disp = disp;
  sp.recs.push_back(r);
  f.recs.push_back(uint32_t(sp.recs.size() - 1));
  // an added alignment word stands before the entry at its location
  f.keys.push_back(kind == SPAN_ALIGN_ABSENT ? at - 1 : at);
  f.tree.push_back(0);
  A->cur->spanCount++;
}

}  // namespace

void Sp_mov(uint16_t kind, const Expr* disp) {
  addRecord(kind, A->loc, 4, disp);
  S().unbound.push_back(uint32_t(S().recs.size() - 1));
}

void Sp_poolWord(uint64_t at, bool present) {
  addRecord(present ? SPAN_ALIGN_PRESENT : SPAN_ALIGN_ABSENT, at, present ? 2 : 0, nullptr);
}

void Sp_equ(Symbol* s, const Expr& e) {
  SpanState& sp = S();
  sp.equs.push_back(EquRecord{s, e, nullptr});
  s->spanExpr = &sp.equs.back().expr;
  sp.equUnbound.push_back(uint32_t(sp.equs.size() - 1));
}

namespace {

struct LabelSeen {
  const Section* sec;
  uint32_t count;
};

bool dependsOnSizes(const Expr& e, std::vector<LabelSeen>& seen, int depth) {
  for (const ETok& t : e.toks) {
    if (t.kind != ETok::Sym || !t.sym) continue;
    const Symbol* s = t.sym;
    if (s->spanExpr) {
      if (depth >= 64 || dependsOnSizes(*s->spanExpr, seen, depth + 1)) return true;
      continue;
    }
    if (!s->frag || !s->section) continue;
    if (s->section->absolute || s->section->kind == SK_DUMMY) {
      // the label's address is the value itself
      if (s->spanSeen) return true;
      continue;
    }
    bool known = false;
    for (const LabelSeen& l : seen)
      if (l.sec == s->section) {
        if (l.count != s->spanSeen) return true;
        known = true;
      }
    if (!known) seen.push_back(LabelSeen{s->section, s->spanSeen});
  }
  return false;
}

}  // namespace

bool Sp_dependsOnSizes(const Expr& e) {
  if (!A->extended || A->pass != 1) return false;
  std::vector<LabelSeen> seen;
  return dependsOnSizes(e, seen, 0);
}

bool Sp_pending() { return A->span && (!A->span->unbound.empty() || !A->span->equUnbound.empty()); }

void Sp_bind(Stmt* st) {
  SpanState& sp = S();
  for (uint32_t i : sp.unbound) sp.recs[i].st = st;
  sp.unbound.clear();
  for (uint32_t i : sp.equUnbound) sp.equs[i].st = st;
  sp.equUnbound.clear();
}

uint64_t Sp_translate(uint32_t frag, uint64_t loc) {
  if (!frag || !A->span) return loc;
  return uint64_t(translateIn(A->span->frags[frag - 1], loc));
}

void Sp_run() {
  SpanState& sp = S();
  // the fragments' ends were noted as pass 1 left them; place them once
  for (auto& sec : A->sections) propagate(sp, sec.get());
  A->spanActive = true;
  bool changed = walk(sp, false);
  if (changed) changed = walk(sp, false);
  // sizes only grow from here on; each walk that changes something grows a
  // MOV or settles an alignment word behind it, so the walks end
  size_t limit = 2 * sp.recs.size() + 4;
  while (changed) {
    if (limit-- == 0) Er_fatal(953);
    changed = walk(sp, true);
  }
  A->spanActive = false;
  for (SpanRecord& r : sp.recs) {
    if (!r.st || r.kind > 5) continue;
    r.st->length = r.size;
    r.st->spanShort = r.size == 2;
  }
  // labels take their final addresses, .EQU symbols their final values
  for (Symbol& s : A->symbols) {
    if (!s.frag) continue;
    s.value = int64_t(translateIn(sp.frags[s.frag - 1], uint64_t(s.value)));
    s.frag = 0;
  }
  for (EquRecord& e : sp.equs) {
    e.sym->spanExpr = nullptr;
    std::vector<MsgEntry> quiet;
    std::vector<MsgEntry>* saved = A->curMsgs;
    A->curMsgs = &quiet;
    Value v = Ex_value(e.expr, 0, false);
    A->curMsgs = saved;
    if (v.attr != Attr::Abs && v.attr != Attr::Rel) continue;
    e.sym->value = v.value;
    e.sym->section = v.attr == Attr::Rel ? v.section : nullptr;
    if (e.st) {
      e.st->n1 = v.value;
      e.st->target = e.sym->section;
    }
  }
  for (auto& sec : A->sections) {
    if (sec->frags.empty()) continue;
    int64_t highest = int64_t(sec->start);
    for (uint32_t fi : sec->frags) highest = std::max(highest, fragmentEnd(sp.frags[fi]));
    sec->highest = uint64_t(highest);
  }
}

void As_variantedit(uint16_t kind, uint8_t code[4]) {
  if (kind > 5) return;
  uint32_t w = Bytes_Get32BE(code);
  auto bits = [&](int pos, int width) { return (w >> (32 - pos - width)) & ((1u << width) - 1); };
  auto put = [&](int pos, int width, uint32_t v) {
    uint32_t m = ((1u << width) - 1) << (32 - pos - width);
    w = (w & ~m) | ((v << (32 - pos - width)) & m);
  };
  for (const EditStep& e : kMov[kind].edits) {
    if (e.pos == kEnd) break;
    if (e.op == 1) put(e.pos, e.width, e.value);
    if (e.op == 2) put(e.pos, e.width, bits(e.value, e.width));
    // op 3 deletes the low half: the code is the first two bytes from here on
  }
  Bytes_Put16BE(code, w >> 16);
  code[2] = code[3] = 0;
}

uint16_t Sp_kindOf(const Stmt* st) { return st->kind == 1 && st->code ? uint16_t(st->code - 1) : 0xFFFF; }

}  // namespace asmkx
