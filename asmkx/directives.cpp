// Directives: the table that drives them and their pass-1 and pass-2
// handlers.  A pass-1 handler checks the operands, defines symbols, moves the
// location counter and leaves in the statement record what pass 2 needs; the
// pass-2 handler, selected by the directive code, replays the section changes
// and location moves and writes the data bytes.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cmn/bytes.h"
#include "directives.h"
#include "expr.h"
#include "instr.h"
#include "preproc.h"
#include "run.h"
#include "span.h"

namespace asmkx {

// Carries out assembler directives in two passes. Tb_directive finds the table entry by name, and
// Dr_pass1 checks suffix and section and calls the pass-1 handler, which fills the statement
// record and moves A->loc. Dr_pass2 later picks the handler by the record's code, where 0 means
// nothing to replay, and writes bytes from the kept expressions. Both passes must cover the same
// bytes, except in the extended mode, where pass 2 works with final locations. Literals waiting on
// a section follow the states kept by Lp_before and Lp_afterBranch until poolPass1 lays them out
// in a record of their own, which poolPass2 writes.
void As_relocate(const Value& v, int code, int width, int bitpos, int itemLen, int orderMode, const Value* delayTarget);

namespace {

// What Dr_pass1 does about a label: L_LOCATION makes sure a section is open, and L_PRE reports a
// label as 850. For the other two the handler checks the label itself.
enum LabelRule : uint8_t { L_LOCATION, L_NAME, L_IGNORED, L_PRE };

using P1 = void (*)(Stmt&, std::string_view label, char size, std::string_view rest);
using P2 = void (*)(Stmt&);

}  // namespace

// One directive. The code ties the record of pass 1 to the pass-2 handler, so it must be unique in
// the table; a null p2 means pass 2 has nothing to do. The data mark brings the checks for stack
// and dummy sections in Dr_pass1.
struct DirectiveEntry {
  const char* name;
  const char* sizes;  // allowed suffix letters, first is the default; null: none
  P1 p1;
  P2 p2;
  uint8_t code;
  bool data;
  bool cpu;
  LabelRule label;
};

namespace {

// Control characters and DEL count as blanks. The cast keeps bytes from 0x80 up, as in national
// text, from comparing as negative.
inline bool isBlank(char c) { return (unsigned char)c <= 32 || c == 127; }

// Operand list of a directive: the operand field up to a blank (or, where
// blanks are allowed, up to a comment), split at the commas outside strings,
// parentheses and angle brackets.
struct OpList {
  // The operands are views into the statement text, so they hold no longer than that text does.
  SmallVec<std::string_view, 8> ops;
  bool trailing = false;
};
OpList splitOps(std::string_view rest, bool blanks = false, bool angles = false) {
  OpList l;
  size_t i = 0, start = 0;
  int depth = 0, angle = 0;
  bool q = false;
  for (; i < rest.size(); i++) {
    char c = rest[i];
    // A doubled quote inside a string switches the state twice and so leaves it unchanged. The
    // delimiters below have no meaning while a string is open.
    if (c == '"') q = !q;
    if (q) continue;
    if (c == ';') break;
    // A blank inside parentheses does not end the field. Behind one outside them, text that is no
    // comment sets trailing, which most handlers report as 301.
    if (!blanks && isBlank(c) && depth == 0) break;
    if (c == '(') depth++;
    if (c == ')') depth--;
    if (angles && c == '<') angle++;
    if (angles && c == '>' && angle) angle--;
    if (c == ',' && depth == 0 && angle == 0) {
      l.ops.push_back(trim(rest.substr(start, i - start)));
      start = i + 1;
    }
  }
  std::string_view lastOp = trim(rest.substr(start, i - start));
  // An empty operand counts when a comma precedes it: "1," gives two operands, the second empty,
  // while a blank field gives none. Handlers therefore test both the count and the operand.
  if (!lastOp.empty() || !l.ops.empty()) l.ops.push_back(lastOp);
  std::string_view after = trim(rest.substr(i));
  if (!after.empty() && after[0] != ';') l.trailing = true;
  return l;
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = char(std::toupper((unsigned char)c));
  return r;
}

// Accepts unsigned 32-bit values and negative ones that are sign-extended from 32 bits: -4 passes
// as 0xFFFFFFFFFFFFFFFC, and 0x100000000 does not.
bool fits32(uint64_t v) { return (v >> 32) == 0 || ((v >> 32) == 0xFFFFFFFFu && (v & 0x80000000u)); }

// A label needs a section to belong to, so one is made sure of first. An empty label does nothing.
void defineAtLocation(std::string_view label) {
  if (label.empty()) return;
  Sc_ensure();
  As_defineLabel(label);
}

// Evaluates a directive operand that must be an absolute number; with
// `fixed`, also one that the span-dependent sizes of the extended mode
// cannot change any more (519).
bool absValue(std::string_view text, int64_t* out, int absMsg = 502, int mode = 0, bool fixed = false) {
  Expr e;
  // On each failure the result is false and *out keeps its old value. An empty operand is told
  // apart here because 102 is the message for it.
  if (trim(text).empty()) return Er_err(102), false;
  if (!Ex_parse(text, &e, mode)) return false;
  Value v = Ex_value(e, 0);
  if (v.attr == Attr::Invalid) return false;
  if (v.ftype != FType::Int) return Er_err(506), false;
  if (!v.isAbs()) return Er_err(absMsg), false;
  // Sizes and counts must be settled in pass 1, before span-dependent code has its final length.
  if (fixed && Sp_dependsOnSizes(e)) return Er_err(519), false;
  *out = v.value;
  return true;
}

// L and letters not listed mean four bytes.
int sizeBytesOf(char c) { return c == 'B' ? 1 : c == 'W' ? 2 : c == 'S' ? 4 : c == 'D' ? 8 : 4; }

// The data alignment test: in pass 1, or in the extended mode in pass 2 on
// the item's final address.
void alignCheck(int bytes) {
  // Exactly one pass makes the test, so a message is not given twice: pass 1 normally, pass 2 in
  // the extended mode.
  if (A->extended != (A->pass == 2)) return;
  uint64_t loc = A->loc;
  // Eight-byte items off an eight-byte boundary are let pass on KXGLDSP, KXG and KXGL unless
  // CHKALIGN8 was given.
  bool bad = (bytes == 2 && (loc & 1)) || (bytes == 4 && (loc & 3)) ||
             (bytes == 8 && (loc & 7) && ((A->cpu != KXGLDSP && A->cpu != KXG && A->cpu != KXGL) || A->opt.chkalign8));
  if (bad) Er_err(816);
}

// ---------------------------------------------------------------- sections

void p1_section(Stmt& st, std::string_view label, char, std::string_view rest) {
  // Handles name, kind and one attribute, LOCATE or ALIGN, for a new section or one entered again.
  // Errors in the name or kind leave the current section in force; a bad attribute is reported,
  // and the section is entered all the same.
  if (!label.empty()) Er_err(811);
  OpList l = splitOps(rest, true);
  if (l.ops.empty() || l.ops[0].empty()) return Er_err(102);
  std::string_view name = l.ops[0];
  if (!name.empty() && name[0] == '?') return Er_err(203);
  if (!Sy_isName(name)) return Er_err(202);
  SectKind kind = SK_CODE;
  bool kindGiven = false, locate = false, alignGiven = false;
  uint64_t addr = 0, align = 4;
  if (l.ops.size() >= 2) {
    std::string k = upper(l.ops[1]);
    kindGiven = true;
    if (k == "CODE") kind = SK_CODE;
    else if (k == "DATA") kind = SK_DATA;
    else if (k == "STACK") kind = SK_STACK;
    else if (k == "DUMMY") kind = SK_DUMMY;
    else if (k == "COMMON") return Er_err(527);
    else return Er_err(505);
  }
  // Remembers a refused attribute, so that a new section is still created, with the default
  // alignment of 4, and the statements after it have their section.
  bool attrError = false;
  if (l.ops.size() >= 3) {
    std::string_view a = l.ops[2];
    size_t eq = a.find('=');
    std::string key = upper(trim(eq == std::string_view::npos ? a : a.substr(0, eq)));
    if (key != "LOCATE" && key != "ALIGN") {
      Er_err(505);
      attrError = true;
    } else if (eq == std::string_view::npos || trim(a.substr(eq + 1)).empty()) {
      Er_err(102);
      attrError = true;
    } else {
      int64_t v;
      if (!absValue(a.substr(eq + 1), &v)) {
        attrError = true;
      } else if (key == "LOCATE") {
        if (!fits32(uint64_t(v))) {
          Er_err(501);
          attrError = true;
        } else {
          locate = true;
          addr = uint64_t(v) & 0xFFFFFFFFu;
        }
      } else {
        uint64_t b = uint64_t(v);
        // The value must be nonzero and fit in 32 bits; with bit 31 set, 0x80000000 alone is
        // allowed.
        if (!fits32(b) || (b & 0xFFFFFFFFu) == 0 || ((b & 0x80000000u) && (b & 0xFFFFFFFFu) != 0x80000000u)) {
          Er_err(510);
          attrError = true;
        } else {
          b &= 0xFFFFFFFFu;
          // A value that is no power of two is reported, then raised to the next one and used: 12
          // becomes 16.
          if (b & (b - 1)) {
            Er_err(510);
            uint64_t p = 1;
            while (p < b) p <<= 1;
            b = p;
          }
          alignGiven = true;
          align = b;
          if ((kind == SK_CODE || kind == SK_STACK) && b < 4) Er_err(817);
        }
      }
    }
  }
  if (l.ops.size() > 3 || l.trailing) Er_err(301);
  uint32_t rv;
  if (name.size() <= 9 && Sy_reserved(name, &rv)) return Er_err(201);
  Symbol* s = Sy_find(name);
  Section* sec = nullptr;
  bool reentry = false;
  // A known section is entered again. Kind and alignment may be repeated but must agree with the
  // first statement, and LOCATE is not accepted a second time; a conflict is reported and the
  // section still entered with its old attributes.
  if (s->flags & SYM_SECTION) {
    sec = s->section;
    reentry = sec != A->cur;
    if ((kindGiven && kind != sec->kind) || locate || (alignGiven && (sec->absolute || sec->alignment != align))) Er_err(813);
  } else if (s->flags & (SYM_DEFINED | SYM_IMPORT | SYM_EXPORT | SYM_GLOBAL)) {
    s->flags |= SYM_MULTIPLE;
    return Er_err(801);
  } else {
    if (attrError) {
      locate = false;
      align = 4;
    }
    // The section in force is left before the new one is created. A located section gets alignment
    // 1, since its address is fixed.
    Sc_leave();
    sec = Sc_create(std::string(name), kind, locate, addr, locate ? 1 : align);
    if (locate) sec->alignment = 1;
    // A new section opens a new local block, whereas entering an old one does not. Reaching
    // 1000000 blocks is fatal.
    if (++A->localBlock >= 1000000) Er_fatal(954);
  }
  Sc_enter(sec);
  // After an .ORG the section's contents no longer follow on from one another, so a return to it
  // starts a new fragment at the location where it resumes.
  if (A->extended && reentry && sec->orgUsed) Sp_fragment(sec, 3, A->loc, 1);
  // Set on success alone; p2_section takes a null target as a statement that changed nothing.
  st.target = sec;
}

// Also replays the section switches that poolPass1 records under the same code, 34.
void p2_section(Stmt& st) {
  if (st.target) Sc_enter(st.target);
}

// Moves the location counter within the current section. A relocatable section accepts an address
// of its own or a plain number; an absolute section accepts a number not below its start. The
// record is made valid at the very end, after the last test.
void p1_org(Stmt& st, std::string_view label, char, std::string_view rest) {
  st.code = 0;  // no record unless the operand is sound
  if (!label.empty()) Er_err(811);
  Sc_ensure();
  OpList l = splitOps(rest);
  if (l.ops.empty() || l.ops[0].empty()) return Er_err(102);
  Expr e;
  if (!Ex_parse(l.ops[0], &e, 0)) return;
  Value v = Ex_value(e, 0);
  if (v.attr == Attr::Invalid) return;
  if (v.ftype != FType::Int) return Er_err(506);
  // an address of an absolute section, or a distance, that span-dependent
  // code between its labels still moves
  if (v.isAbs() && Sp_dependsOnSizes(e)) return Er_err(519);
  Section* s = A->cur;
  uint64_t nl;
  if (!s->absolute) {
    if (v.attr == Attr::Rel && v.section == s && s->kind != SK_DUMMY)
      nl = uint64_t(v.value);
    else if (v.isAbs())
      nl = uint64_t(v.value);
    else
      return Er_err(517);
    // The number may be a sign-extended negative one, which is reduced to its low 32 bits after
    // the branches.
    if (!fits32(nl)) return Er_err(501);
  } else {
    if (!v.isAbs()) return Er_err(517);
    nl = uint64_t(v.value);
    if (!fits32(nl) || (nl & 0xFFFFFFFFu) < s->start) return Er_err(501);
  }
  nl &= 0xFFFFFFFFu;
  // a location of this section behind span-dependent code moves with it
  if (A->extended && v.attr == Attr::Rel && s->spanCount) return Er_err(519);
  if (l.trailing || l.ops.size() > 1) Er_err(301);
  // The section is left while A->loc still has the old location; the new one is set afterwards.
  // p2_org keeps the same order.
  Sc_leave();
  if (s->kind == SK_CODE) s->orgInCode = true;
  A->loc = nl;
  if (A->extended) {
    // p1_section reads this mark when the section is entered again.
    s->orgUsed = true;
    Sp_fragment(s, 1, nl, 1);
  }
  st.n1 = int64_t(nl);
  st.code = 20;
}

// Repeats the move from the record. The section is left first, then the new range is opened at the
// target, and A->loc follows.
void p2_org(Stmt& st) {
  if (st.code != 20) return;
  Sc_leave();
  Sc_newRange(uint64_t(st.n1), true);
  A->loc = uint64_t(st.n1);
}

// Moves the location up to a boundary and records both ends. The padding is written in pass 2,
// once it is known whether the section holds code.
void p1_align(Stmt& st, std::string_view label, char, std::string_view rest) {
  st.code = 0;  // no record unless the operand is sound
  if (!label.empty()) Er_err(811);
  Sc_ensure();
  OpList l = splitOps(rest);
  if (l.ops.empty() || l.ops[0].empty()) return Er_err(102);
  int64_t v;
  if (!absValue(l.ops[0], &v)) return;
  uint64_t b = uint64_t(v);
  if (!fits32(b) || (b & 0xFFFFFFFFu) == 0 || ((b & 0x80000000u) && (b & 0xFFFFFFFFu) != 0x80000000u)) return Er_err(510);
  b &= 0xFFFFFFFFu;
  Section* s = A->cur;
  // A relocatable section is placed on a multiple of its own alignment, so a larger boundary
  // inside it could not be kept after linking. Absolute sections have no such limit.
  if (!s->absolute && b > s->alignment) return Er_err(510);
  // A boundary that is no power of two is reported and raised to the next one, 6 to 8, and then
  // tested against the section again.
  if (b & (b - 1)) {
    Er_err(510);
    uint64_t p = 1;
    while (p < b) p <<= 1;
    b = p;
    if (!s->absolute && b > s->alignment) return;
  }
  if (l.trailing || l.ops.size() > 1) Er_err(301);
  // From 0x1002 with a boundary of 4 this gives 0x1004; a location already on the boundary stays.
  uint64_t nl = (A->loc + b - 1) / b * b;
  st.n2 = int64_t(A->loc);
  st.n1 = int64_t(nl);
  st.code = 1;
  Sc_leave();
  A->loc = nl;
  if (A->extended) {
    // pass 2 aligns the final location again: keep the boundary
    int lg = 0;
    while ((uint64_t(1) << lg) < b) lg++;
    // The size field keeps the exponent, 4 for a boundary of 16, because the boundary itself may
    // be too large for eight bits.
    st.size = int8_t(lg);
    Sp_fragment(s, 2, nl, b);
  }
}

// Moves to the boundary and pads the gap. A code of 0 means that pass 1 refused the operand.
void p2_align(Stmt& st) {
  if (st.code != 1) return;
  Section* s = A->cur;
  uint64_t from = A->loc, to = uint64_t(st.n1);
  if (A->extended) {
    // Span-dependent code may have moved the location since pass 1, so the target is worked out
    // again from the exponent and the recorded one is dropped.
    uint64_t b = uint64_t(1) << st.size;
    to = (from + b - 1) / b * b;
  }
  Sc_newRange(to, true);
  // Padding is written where the section has contents, but not in stack or dummy sections, where
  // the location alone moves.
  if (s->hasCode && s->kind != SK_STACK && s->kind != SK_DUMMY) {
    uint64_t at = from;
    // An odd gap takes one byte first, so that the words after it start on an even address. From
    // 0x1001 to 0x1008 the seven bytes are 09 and then three times 00 09.
    if ((to - from) & 1) {
      uint8_t b = 0x09;
      Sc_emit(&b, 1, 0, at);
      at++;
    }
    uint8_t w[2] = {0x00, 0x09};
    A->loc = at;
    Sc_fill(w, 2, (to - at) / 2, 1);
  }
  // Sets the end outright, which covers the case without padding as well.
  A->loc = to;
}

// ---------------------------------------------------------------- literal pools

// Places the pending pool of `s` at the current location of `s` (entering
// it when needed): the BRA around it when `branch`, the word entries, an
// alignment word when the long entries need one, the long entries.  `named`
// pools are placed by .END at the end of their section.
void poolPass1(Section* s, bool branch, bool named) {
  if (s->pool.empty()) return;
  // Pass 2 must switch sections at the same point, so a section record is pushed ahead of the pool
  // record.
  if (A->cur != s) {
    Stmt sw;
    sw.kind = 2;
    sw.code = 34;
    sw.target = s;
    sw.line = A->lineNo;
    Sc_enter(s);
    A->work.push(sw, false);
  }
  Stmt ps;
  ps.kind = 2;
  ps.code = 200;
  ps.target = s;
  ps.line = A->lineNo;
  ps.file = uint16_t(A->fileIdx < A->files.size() ? A->fileIdx : A->files.size() - 1);
  // The BRA and the instruction behind it take four bytes, so the entries start after them.
  uint64_t start = A->loc + (branch ? 4 : 0);
  uint64_t at = start;
  std::vector<std::vector<uint32_t>> lines;  // the users of each entry, for the listing
  // The layout has one byte per item: 2 or 4 for an entry of that size and 0 for an alignment
  // word. The expressions lie in the same order but have no place for the 0, so poolPass2 counts
  // them separately. Both lists must outlive this call, as the record points to them.
  auto* layout = new std::vector<uint8_t>();
  auto* exprs = new std::vector<Expr>();
  ps.bytes = layout;
  ps.exprs = exprs;
  layout->reserve(s->pool.size() + 1);
  exprs->reserve(s->pool.size());
  // Words come first, so at most one alignment word is needed, just before the first long entry.
  for (int size : {2, 4}) {
    if (size == 4) {
      bool anyLong = false;
      for (auto& e : s->pool) anyLong = anyLong || e.size == 4;
      // With long entries and a location such as 0x1006 a word is needed to reach 0x1008.
      bool word = anyLong && (at & 3);
      // the final placement may need the alignment word where pass 1 did
      // not, or not need it where pass 1 did
      if (anyLong && A->extended) Sp_poolWord(at, word);
      if (word) {
        layout->push_back(0);
        at += 2;
      }
    }
    for (auto& e : s->pool) {
      if (e.size != size) continue;
      Symbol* lab = e.label;
      // The entry's label gets its address here, which settles the instructions that loaded from
      // it before the address was known.
      lab->flags |= SYM_DEFINED;
      lab->value = int64_t(at);
      lab->section = s;
      // The fragment and the count of span-dependent places so far let the extended mode move the
      // label later.
      lab->frag = Sp_currentFragment();
      lab->spanSeen = s->spanCount;
      layout->push_back(uint8_t(size));
      exprs->push_back(std::move(e.expr));
      if (A->ls) lines.push_back(std::move(e.lines));
      at += uint64_t(size);
    }
  }
  uint64_t size = at - start;
  // Half the size goes into the 12-bit field of the BRA; 4094 bytes give 2047.
  if (branch && size > 4094) Er_err(451);
  // The size doubles as the mark for the branch: -1 means none, while 0 or more is the distance it
  // skips.
  ps.n1 = branch ? int64_t(size) : -1;
  ps.n2 = named ? 1 : 0;
  if (A->ls) {
    // the pool's users go to the run's side list; bit 1 up holds their index
    A->poolUsers.push_back(std::move(lines));
    ps.n2 |= int64_t(A->poolUsers.size()) << 1;
  }
  A->work.push(ps, false);
  A->loc = at;
  if (A->loc > s->highest) s->highest = A->loc;
  // The section is ready to collect a new pool. It now has contents, so a later .ALIGN in it pads
  // with code.
  s->pool.clear();
  s->poolState = 0;
  s->poolAllowed = false;
  s->hasCode = true;
}

// Writes the pool as poolPass1 laid it out and lists each part. The bytes written must come to the
// size reserved there, or in the extended mode to the size worked out again from the final
// location.
void poolPass2(Stmt& st) {
  uint8_t w[2];
  bool isNamed = st.n2 & 1;
  std::string named = isNamed && st.target ? " (SECTION " + st.target->name + ")" : std::string();
  // The stored index counts from 1, so 0 can mean that no users were kept.
  const std::vector<std::vector<uint32_t>>* users =
      (st.n2 >> 1) && size_t(st.n2 >> 1) <= A->poolUsers.size() ? &A->poolUsers[size_t(st.n2 >> 1) - 1] : nullptr;
  size_t entry = 0;
  Ls_poolBegin();
  Ls_poolLine("***** BEGIN-POOL" + named + " *****");
  // extended mode: the alignment word follows the final location
  bool finalWord = false;
  if (A->extended) {
    uint64_t words = 0, longs = 0;
    for (uint8_t size : *st.bytes) {
      if (size == 2) words++;
      if (size == 4) longs++;
    }
    // The entries start behind the branch, if there is one, and the long ones follow the words.
    // Whether that place is off a four-byte boundary decides on the alignment word, and the branch
    // distance is computed anew to match.
    uint64_t at = A->loc + (st.n1 >= 0 ? 4 : 0) + 2 * words;
    finalWord = longs && (at & 3);
    if (st.n1 >= 0) st.n1 = int64_t(2 * words + (finalWord ? 2 : 0) + 4 * longs);
  }
  if (st.n1 >= 0) {
    if (isNamed) Er_err(876);
    // The distance counts in words from behind the NOP. A pool of 6 bytes gives 3 and so the
    // instruction 0xA003.
    uint32_t bra = 0xA000u | (uint32_t(st.n1 / 2) & 0xFFF);
    w[0] = uint8_t(bra >> 8);
    w[1] = uint8_t(bra);
    Sc_emit(w, 2, 1, A->loc);
    Sc_advance(2);
    Ls_poolLine("BRA TO END-POOL");
    // The instruction behind the BRA is executed before the jump takes effect, so it has to be a
    // harmless one.
    w[0] = 0x00;
    w[1] = 0x09;
    Sc_emit(w, 2, 1, A->loc);
    Sc_advance(2);
    Ls_poolLine("NOP");
  }
  size_t k = 0;
  bool wordDone = false;
  for (uint8_t size : *st.bytes) {
    uint8_t b[4] = {0};
    // In the extended mode the alignment word is written once, ahead of the first item that is not
    // a word entry, and the layout's own 0 mark is passed over below.
    if (A->extended && size != 2 && !wordDone) {
      wordDone = true;
      if (finalWord) {
        Sc_emit(b, 2, 1, A->loc);
        Sc_advance(2);
        Ls_poolLine("ALIGNMENT CODE");
      }
    }
    if (size == 0 && A->extended) continue;
    if (size == 0) {
      Sc_emit(b, 2, 1, A->loc);
      Sc_advance(2);
      Ls_poolLine("ALIGNMENT CODE");
      continue;
    }
    // The expression index moves for real entries alone, because alignment words have no
    // expression.
    Value v = Ex_value((*st.exprs)[k++], 4);
    if (v.attr != Attr::Invalid && v.ftype == FType::Int) {
      if (v.isAbs()) {
        uint32_t x = uint32_t(v.value);
        if (size == 2) {
          // A word may be given as signed or unsigned, hence the range from -32768 to 65535. Its
          // low 16 bits are written even after the message.
          if (v.value < -32768 || v.value > 65535) Er_err(835);
          Bytes_Put16BE(b, x);
        } else {
          Bytes_Put32BE(b, x);
        }
      } else {
        // The value is left to a relocation, and the bytes here stay zero, as they do for an
        // invalid expression.
        As_relocate(v, 8, size * 8, 0, size, 1, nullptr);
      }
    }
    Sc_emit(b, size, 1, A->loc);
    Sc_advance(size);
    if (A->ls) {
      // the source lines of the loads that use the entry, as many as fit
      std::string text = "DATA FOR SOURCE-LINE";
      size_t width = A->ls->pageColumns - 42u;
      if (users && entry < users->size()) {
        const std::vector<uint32_t>& u = (*users)[entry];
        for (size_t i = 0; i < u.size(); i++) {
          std::string n = (i ? "," : " ") + std::to_string(u[i]);
          // The first line number is added whatever the width; further ones stop at the page
          // width.
          if (i && text.size() + n.size() > width) break;
          text += n;
        }
      }
      Ls_poolLine(text);
    }
    entry++;
  }
  Ls_poolLine("***** END-POOL" + named + " *****");
  Ls_poolEnd();
}

}  // namespace

// Called before each statement to move the pool of the current section along. State 0 has nothing
// waiting, 1 waits for a suitable branch, 2 has passed a branch whose delay slot is still to come,
// and 3 places the pool before the present statement.
void Lp_before(int kind, bool branch, bool labelled) {
  Section* s = A->cur;
  if (!s || s->poolState == 0) return;
  if (s->poolState == 3) {
    if (kind == 4) {
      s->poolState = 1;  // .NOPOOL cancels the placement
      return;
    }
    // No BRA is needed here, as control has just left through a branch. A place that is not
    // allowed, or one inside a repeat loop, sends the pool back to waiting.
    if (s->poolAllowed && !s->inRepeatLoop) {
      poolPass1(s, false, false);
      return;
    }
    s->poolState = 1;
    return;
  }
  if (s->poolState == 2) {
    // The statement at hand stands in the delay slot. If it is itself a branch or carries a label,
    // the place is given up; otherwise the pool may go before the statement after it.
    if ((kind == 0 && branch) || labelled || kind == 1)
      s->poolState = 1;
    else
      s->poolState = 3;
  }
}

// Reports a branch that ends the flow of control, as a possible place for a waiting pool. With a
// delay slot one more statement has to pass first. Without a LITERAL option each such branch will
// do; with it, the bit of the branch must be among the chosen points.
void Lp_afterBranch(uint32_t pointBit, bool delaySlot) {
  Section* s = A->cur;
  if (!s || s->poolState != 1) return;
  s->poolState = delaySlot ? 2 : 3;
  s->poolAllowed = !A->opt.literalGiven || (A->opt.literalPoints & pointBit);
}

namespace {

// ---------------------------------------------------------------- .END

void p1_end(Stmt& st, std::string_view label, char, std::string_view rest) {
  // Ends the source and places the pools still waiting. The start symbol is just noted, since
  // whether it is defined and exported is tested in p2_end.
  if (A->endSupplied) Er_err(880);
  if (!label.empty()) Er_err(811);
  OpList l = splitOps(rest);
  st.code = 7;
  if (!l.ops.empty() && !l.ops[0].empty()) {
    std::string_view n = l.ops[0];
    if (!Sy_isName(n)) {
      Er_err(512);
    } else {
      Symbol* s = Sy_find(n);
      st.sym = s;
    }
  }
  // the literal pools go to the end of their sections
  // (their records precede the record of .END, which the caller appends)
  A->endReached = true;
  // The current section is kept in a variable because poolPass1 enters other sections and so
  // changes A->cur. Its pool goes first and needs no BRA in state 3, where control cannot run into
  // it.
  Section* here = A->cur;
  if (here) poolPass1(here, here->poolState != 3, false);
  for (auto& s : A->sections)
    if (s.get() != here && !s->pool.empty()) {
      Section* sec = s.get();
      // Pools in other sections carry the section's name in the listing, and get a BRA when
      // control could reach them.
      poolPass1(sec, sec->poolState == 1 || sec->poolState == 2, true);
    }
}

// Accepts the start symbol if it is defined, exported and an address in code; otherwise 512 is
// reported and the run keeps no start address. Without a symbol there is nothing to check.
void p2_end(Stmt& st) {
  A->endReached = true;
  Symbol* s = st.sym;
  if (!s) return;
  bool ok = (s->flags & SYM_DEFINED) && (s->flags & SYM_EXPORT);
  if (!ok) return Er_err(512);
  Section* sec = s->section;
  // Names of sections, registers and reassignable symbols, and aliases of imported symbols, are no
  // fixed address here.
  if (s->flags & (SYM_SECTION | SYM_REG | SYM_REGALIAS | SYM_ASSIGN) || s->extBase) return Er_err(512);
  if (sec) {
    if (sec->kind != SK_CODE) return Er_err(512);
    if (sec->absolute && (uint64_t(s->value) < sec->start || uint64_t(s->value) > sec->size)) return Er_err(512);
  } else {
    // A symbol with a plain number for its value has no section of its own, so the number must lie
    // inside one of the absolute code sections.
    bool inside = false;
    for (auto& x : A->sections)
      if (x->absolute && x->kind == SK_CODE && uint64_t(s->value) >= x->start && uint64_t(s->value) < x->size) inside = true;
    if (!inside) return Er_err(512);
  }
  A->haveStart = true;
  A->startSymbol = s;
  s->isStart = true;
}

// ---------------------------------------------------------------- data

void dataCommon(std::string_view label) {
  // The label is defined before the handler moves the location, so it marks the first byte of the
  // data.
  Sc_ensure();
  defineAtLocation(label);
}

// Parses each operand of .DATA and .XDATA once and keeps the expressions; values may refer to
// symbols defined later, so the bytes wait for pass 2. Three word operands move the location by 6.
void p1_data(Stmt& st, std::string_view label, char size, std::string_view rest) {
  dataCommon(label);
  int bytes = sizeBytesOf(size == ' ' ? 'L' : size);
  bool x = st.code == 46;
  st.size = int8_t(bytes);
  OpList l = splitOps(rest);
  if (l.ops.empty()) return Er_err(102);
  alignCheck(bytes);
  st.exprs = new std::vector<Expr>();
  st.exprs->reserve(l.ops.size());
  // Code 46 is .XDATA, which passes extra bits to the parser: 0x140 for words and 0x180 for longs.
  int mode = 3 | (x ? (bytes == 2 ? 0x40 : 0x80) | 0x100 : 0);
  for (auto op : l.ops) {
    if (op.empty()) {
      Er_err(102);
      // An empty operand is reported and takes no space, in either pass.
      continue;
    }
    Expr e;
    if (Ex_parse(op, &e, mode)) {
      Value v = Ex_value(e, 3);
      if (v.attr != Attr::Invalid && v.ftype != FType::Int) {
        Er_err(506);
        e.bad = true;
      }
    } else {
      e.bad = true;
    }
    // An expression marked bad is kept too, so that pass 2 writes as many items as the location
    // was moved for here.
    st.exprs->push_back(std::move(e));
    Sc_advance(uint64_t(bytes));
  }
  if (!st.exprs->empty()) A->cur->hasCode = true;
  if (l.trailing) Er_err(301);
}

// Writes one item at A->loc and moves past it. An invalid value gives zero bytes, so the addresses
// behind it stay right after an error.
void emitValue(const Value& v, int bytes) {
  uint8_t b[8] = {0};
  if (v.attr == Attr::Invalid) {
  } else if (v.isAbs()) {
    int64_t x = v.value;
    // Signed and unsigned readings are both allowed: a byte takes -128 to 255. Beyond that 835 is
    // reported and the low bits are written.
    if (bytes == 1 && (x < -128 || x > 255)) Er_err(835);
    if (bytes == 2 && (x < -32768 || x > 65535)) Er_err(835);
    // The most significant byte goes first: the long H'12345678 becomes 12 34 56 78.
    for (int i = 0; i < bytes; i++) b[i] = uint8_t(uint64_t(x) >> (8 * (bytes - 1 - i)));
  } else {
    As_relocate(v, 8, bytes * 8, 0, bytes, 1, nullptr);
  }
  Sc_emit(b, size_t(bytes), 1, A->loc);
  Sc_advance(uint64_t(bytes));
}

// Evaluates with the same mode value, 3, as pass 1. The alignment test here takes effect in the
// extended mode alone.
void p2_data(Stmt& st) {
  if (!st.exprs) return;
  alignCheck(st.size);
  for (auto& e : *st.exprs) {
    Value v = Ex_value(e, 3);
    emitValue(v, st.size);
  }
}

// A repeat count must be known in pass 1, be at least 1 and keep the whole block within 32 bits of
// size. On failure *count is not set.
bool countOf(std::string_view text, int64_t elem, int64_t* count) {
  int64_t c;
  if (!absValue(text, &c, 502, 0, true)) return false;
  // The count is also tested by itself because the 64-bit product could wrap for a huge one and
  // look small.
  if (c < 1 || uint64_t(c) * uint64_t(elem) > 0xFFFFFFFFull || uint64_t(c) > 0xFFFFFFFFull) return Er_err(508), false;
  *count = c;
  return true;
}

// Keeps one expression and the count, however long the block is. The list is created once the
// operands are present and the count is sound, so p2_datab takes a null list as nothing to write.
void p1_datab(Stmt& st, std::string_view label, char size, std::string_view rest) {
  dataCommon(label);
  int bytes = sizeBytesOf(size == ' ' ? 'L' : size);
  st.size = int8_t(bytes);
  OpList l = splitOps(rest);
  if (l.ops.empty() || l.ops[0].empty()) return Er_err(102);
  alignCheck(bytes);
  int64_t count;
  if (!countOf(l.ops[0], bytes, &count)) return;
  if (l.ops.size() < 2 || l.ops[1].empty()) return Er_err(102);
  st.exprs = new std::vector<Expr>();
  Expr e;
  if (Ex_parse(l.ops[1], &e, 3)) {
    Value v = Ex_value(e, 3);
    if (v.attr != Attr::Invalid && v.ftype != FType::Int) {
      Er_err(506);
      e.bad = true;
    }
  }
  st.exprs->push_back(std::move(e));
  st.n1 = count;
  st.code = 4;
  A->cur->hasCode = true;
  Sc_advance(uint64_t(count) * uint64_t(bytes));
  if (l.trailing || l.ops.size() > 2) Er_err(301);
}

// A value that is not absolute is written item by item, since each copy needs a relocation of its
// own. An absolute one is written once through emitValue, so a range error is reported once, and
// the other copies are filled from the same bytes.
void p2_datab(Stmt& st) {
  if (!st.exprs || st.code != 4) return;
  alignCheck(st.size);
  Value v = Ex_value((*st.exprs)[0], 3);
  if (!v.isAbs()) {
    for (int64_t i = 0; i < st.n1; i++) emitValue(v, st.size);
    return;
  }
  emitValue(v, st.size);  // range check once
  uint8_t b[8] = {0};
  // The same order of bytes as in emitValue, most significant first.
  for (int k = 0; k < st.size; k++) b[k] = uint8_t(uint64_t(v.value) >> (8 * (st.size - 1 - k)));
  if (st.n1 > 1) Sc_fill(b, size_t(st.size), uint64_t(st.n1 - 1), 1);
}

// String operand: quoted parts and <expr> character codes.
bool stringOf(std::string_view op, std::string* out) {
  // Joins the parts of one operand: "AB"<H'0A> gives the three bytes 41 42 0A. A false result
  // means that the form is wrong; a bad character code alone is reported and counts as a zero
  // byte.
  out->clear();
  if (op.size() > 257) return Er_err(526), false;
  size_t i = 0;
  bool any = false;
  while (i < op.size()) {
    char c = op[i];
    if (isBlank(c)) {
      i++;
      continue;
    }
    if (c == '"') {
      // readQuoted appends the text to the output and moves i, from which the loop goes on.
      if (!readQuoted(op, i, *out)) return Er_err(102), false;
      any = true;
      continue;
    }
    if (c == '<') {
      size_t e = op.find('>', i);
      if (e == std::string_view::npos) return Er_err(102), false;
      std::string_view ex = trim(op.substr(i + 1, e - i - 1));
      i = e + 1;
      any = true;
      if (ex.empty()) {
        Er_err(102);
        out->push_back(0);
        continue;
      }
      Expr x;
      uint8_t byte = 0;
      if (Ex_parse(ex, &x, 0)) {
        Value v = Ex_value(x, 0);
        if (v.attr == Attr::Invalid) {
        } else if (v.ftype != FType::Int) {
          Er_err(506);
        } else if (!v.isAbs()) {
          // The code must be a plain number from 0 to 255. After these messages the byte stays 0,
          // so the string keeps its length.
          Er_err(502);
        } else if (v.value < 0 || v.value > 255) {
          Er_err(508);
        } else {
          byte = uint8_t(v.value);
        }
      }
      out->push_back(char(byte));
      continue;
    }
    return Er_err(102), false;
  }
  // An operand of nothing but blanks is no string, whereas an empty pair of quotes is one.
  if (!any) return Er_err(102), false;
  return true;
}

// Strings need no later symbols, so their bytes are made in pass 1 and copied out in pass 2.
// Blanks are allowed between operands, and commas inside angle brackets do not split.
void p1_sdata(Stmt& st, std::string_view label, char, std::string_view rest) {
  dataCommon(label);
  OpList l = splitOps(rest, true, true);
  if (l.ops.empty() || l.ops[0].empty()) return Er_err(102);
  st.bytes = new std::vector<uint8_t>();
  std::string s;
  // Code 31 is .SDATAB, a count and one string. If the string is missing or empty the count is
  // still evaluated, so that errors in it are reported too.
  if (st.code == 31) {
    int64_t count;
    if (l.ops.size() < 2 || l.ops[1].empty()) {
      int64_t c;
      if (absValue(l.ops[0], &c)) Er_err(102);
      return;
    }
    if (!stringOf(l.ops[1], &s)) return;
    if (s.empty()) {
      int64_t c;
      absValue(l.ops[0], &c);
      return;
    }
    if (!countOf(l.ops[0], int64_t(s.size()), &count)) return;
    st.bytes->assign(s.begin(), s.end());
    st.n1 = count;  // the string is written count times in pass 2
    A->cur->hasCode = true;
    Sc_advance(uint64_t(count) * s.size());
    return;
  } else {
    for (auto op : l.ops) {
      if (op.empty()) {
        Er_err(102);
        continue;
      }
      if (!stringOf(op, &s)) continue;
      // .SDATAC puts the length in front and .SDATAZ a zero behind: "ABC" becomes 03 41 42 43 or
      // 41 42 43 00.
      if (st.code == 32) st.bytes->push_back(uint8_t(s.size()));
      st.bytes->insert(st.bytes->end(), s.begin(), s.end());
      if (st.code == 33) st.bytes->push_back(0);
    }
  }
  if (!st.bytes->empty()) A->cur->hasCode = true;
  Sc_advance(st.bytes->size());
}

// The repeated form holds one copy and a count; the other forms hold all their bytes.
void p2_sdata(Stmt& st) {
  if (!st.bytes) return;
  if (st.code == 31) return Sc_fill(st.bytes->data(), st.bytes->size(), uint64_t(st.n1), 0);
  Sc_emit(st.bytes->data(), st.bytes->size(), 0, A->loc);
  Sc_advance(st.bytes->size());
}

// Reserves space without writing to it, so the section is not marked as having contents. Without a
// suffix .FRES, code 13, counts in units of four bytes as single precision, and .RES in longs.
void p1_res(Stmt& st, std::string_view label, char size, std::string_view rest) {
  dataCommon(label);
  char sz = size;
  if (st.code == 13) {
    if (sz == ' ') sz = 'S';
  } else if (sz == ' ') {
    sz = 'L';
  }
  int bytes = sizeBytesOf(sz);
  OpList l = splitOps(rest);
  if (l.ops.empty() || l.ops[0].empty()) return Er_err(102);
  alignCheck(bytes);
  int64_t count;
  if (!countOf(l.ops[0], bytes, &count)) return;
  // The record keeps bytes, not items: .RES.W 10 gives 20.
  st.n1 = count * bytes;
  st.size = int8_t(bytes);
  Sc_advance(uint64_t(st.n1));
  if (l.trailing || l.ops.size() > 1) Er_err(301);
}

// Serves .RES, .FRES and the .SRES group alike, as each leaves its total in bytes in n1.
void p2_res(Stmt& st) {
  if (st.n1 > 0) alignCheck(st.size);
  Sc_advance(uint64_t(st.n1));
}

// Adds up the sizes of its operands. Code 36 takes each as a number of bytes; the other two add
// one for the length byte or the closing zero, so .SRESC 10 reserves 11 bytes.
void p1_sres(Stmt& st, std::string_view label, char, std::string_view rest) {
  dataCommon(label);
  OpList l = splitOps(rest);
  if (l.ops.empty() || l.ops[0].empty()) return Er_err(102);
  int64_t total = 0;
  for (auto op : l.ops) {
    if (op.empty()) {
      Er_err(102);
      continue;
    }
    if (st.code == 36) {
      int64_t c;
      if (!countOf(op, 1, &c)) continue;
      total += c;
    } else {
      int64_t c;
      if (!absValue(op, &c, 502, 0, true)) continue;
      // The cast turns a negative length into a large one, so this single test refuses both; 255
      // is then used in its place.
      if (uint64_t(uint32_t(c)) > 255) {
        Er_err(508);
        c = 255;
      }
      total += c + 1;
    }
  }
  st.n1 = total;
  Sc_advance(uint64_t(total));
  if (l.trailing) Er_err(301);
}

// ---------------------------------------------------------------- floating point

void floatOptionCheck() {
  // Gives its message once in a run at most: the mark is set at the first floating-point
  // directive, whatever the test finds. It compares the rounding and denormal options with what
  // the processor is set to.
  if (A->floatWarned) return;
  A->floatWarned = true;
  if ((A->cpu == KXBF && (A->opt.round == 2 || A->opt.denormalize == 1)) || (A->cpu == KXMFPU && A->opt.denormalize == 1))
    Er_err(818);
}

// Adjusts the precision letters of the constants of one operand; 826 once.
std::string adjustFloat(std::string_view op, char prec, bool* bad) {
  // Works on a copy of the operand. Through bad it tells the caller that the mixture of constants
  // is not allowed; the text is returned in either case.
  std::string s(op);
  bool warned = false, hasF = false, hasH = false;
  for (size_t i = 0; i + 1 < s.size(); i++) {
    char c = char(std::toupper((unsigned char)s[i]));
    // F or H followed by a quote begins a constant at the start of the operand or after an
    // operator, parenthesis or blank, and not in the middle of a name.
    bool start = i == 0 || std::strchr("+-*/( ", s[i - 1]);
    if (!start || s[i + 1] != '\'') continue;
    if (c == 'F') {
      hasF = true;
      for (size_t j = i + 2; j < s.size(); j++) {
        char d = char(std::toupper((unsigned char)s[j]));
        if (d >= 'A' && d <= 'Z') {
          // The first letter behind the digits separates the exponent and is replaced by the
          // directive's precision. In .FDATA.D, F'1.5S2 is reported as 826 and read as F'1.5D2; an
          // E is replaced without a message.
          if (d == 'S' || d == 'D' || d == 'E') {
            if (d != prec && d != 'E') {
              if (!warned) Er_err(826);
              warned = true;
            }
            s[j] = prec;
          }
          break;
        }
        if (!((d >= '0' && d <= '9') || d == '.' || d == '+' || d == '-')) break;
      }
    } else if (c == 'H') {
      hasH = true;
      size_t j = i + 2;
      while (j < s.size() && std::isxdigit((unsigned char)s[j])) j++;
      // A hexadecimal constant may name its precision after a dot. A difference is reported, but
      // the text is not changed.
      if (j + 1 < s.size() && s[j] == '.') {
        char d = char(std::toupper((unsigned char)s[j + 1]));
        if (d != prec) {
          if (!warned) Er_err(826);
          warned = true;
        }
      }
      // Operators may not stand beside a hexadecimal constant, since it gives a bit pattern and
      // not a number to calculate with.
      for (char ch : s)
        if (!(std::isalnum((unsigned char)ch) || ch == ' ' || ch == '.' || ch == '\'' || ch == '(' || ch == ')')) *bad = true;
    }
  }
  // Decimal and hexadecimal constants may not be mixed in one operand.
  if (hasF && hasH) *bad = true;
  return s;
}

// Parses one operand as an absolute floating-point value. A forbidden mixture is reported and
// parsed as H'0 instead, so the item still exists. False tells p1_fdata to mark the expression
// bad.
bool floatItem(std::string_view op, char prec, Expr* e) {
  bool bad = false;
  std::string s = adjustFloat(op, prec, &bad);
  int mode = 3 | 0x10 | (prec == 'D' ? 0x20 : 0);
  if (bad) {
    Er_err(506);
    s = "H'0";
  }
  if (!Ex_parse(s, e, mode)) return false;
  Value v = Ex_value(*e, 3);
  if (v.attr == Attr::Invalid) return false;
  if (!v.isAbs()) return Er_err(506), e->bad = true, false;
  // A plain integer is refused; the constant has to be written in a floating-point form.
  if (v.ftype == FType::Int) {
    Er_err(506);
    e->bad = true;
    return false;
  }
  return true;
}

// Handles .FDATA and, as code 11, .FDATAB, where the first operand is a count and one value
// follows. Sound and bad values both keep their place in the list, so the size reserved here is
// the size written in pass 2.
void p1_fdata(Stmt& st, std::string_view label, char size, std::string_view rest) {
  dataCommon(label);
  floatOptionCheck();
  char prec = size == 'D' ? 'D' : 'S';
  int bytes = prec == 'D' ? 8 : 4;
  st.size = int8_t(bytes);
  OpList l = splitOps(rest);
  if (l.ops.empty()) return Er_err(102);
  alignCheck(bytes);
  st.exprs = new std::vector<Expr>();
  int64_t count = 1;
  size_t first = 0;
  if (st.code == 11) {
    if (l.ops[0].empty()) return Er_err(102);
    if (!countOf(l.ops[0], bytes, &count)) return;
    if (l.ops.size() < 2 || l.ops[1].empty()) return Er_err(102);
    first = 1;
  }
  for (size_t i = first; i < l.ops.size(); i++) {
    if (l.ops[i].empty()) {
      Er_err(102);
      continue;
    }
    Expr e;
    if (!floatItem(l.ops[i], prec, &e)) e.bad = true;
    st.exprs->push_back(std::move(e));
    if (st.code == 11) break;
  }
  st.n1 = count;
  if (!st.exprs->empty()) A->cur->hasCode = true;
  // .FDATAB.D with a count of 3 takes 8 * 3 = 24 bytes; .FDATA.S with two values takes 4 * 2 = 8.
  Sc_advance(uint64_t(bytes) * uint64_t(count) * (st.code == 11 ? 1 : st.exprs->size()));
  if (l.trailing) Er_err(301);
}

void p2_fdata(Stmt& st) {
  if (!st.exprs) return;
  alignCheck(st.size);
  for (auto& e : *st.exprs) {
    Value v = Ex_value(e, 3);
    uint8_t b[8] = {0};
    if (v.attr == Attr::Abs && v.ftype != FType::Int) {
      // The value field holds the bits of the number, not its numeric value, so a change of
      // precision has to go through memcpy and a real conversion. The single 0x3F800000 becomes
      // the double 0x3FF0000000000000.
      uint64_t bits = uint64_t(v.value);
      if (st.size == 8 && v.ftype == FType::Single) {
        float f;
        uint32_t w = uint32_t(bits);
        std::memcpy(&f, &w, 4);
        double d = f;
        std::memcpy(&bits, &d, 8);
      } else if (st.size == 4 && v.ftype == FType::Double) {
        double d;
        std::memcpy(&d, &bits, 8);
        float f = float(d);
        uint32_t w;
        std::memcpy(&w, &f, 4);
        bits = w;
      }
      for (int i = 0; i < st.size; i++) b[i] = uint8_t(bits >> (8 * (st.size - 1 - i)));
    }
    // .FDATAB repeats its value here; other values are written once. An invalid value is written
    // as zeros.
    Sc_fill(b, size_t(st.size), uint64_t(st.code == 11 ? st.n1 : 1), 1);
  }
}

// ---------------------------------------------------------------- symbols and linkage

bool nameLabel(std::string_view label, int missing = 500) {
  // Checks a label that is to become a new symbol, in a fixed order, so that one message at most
  // is given: missing, starting with '?', badly formed, reserved. The caller chooses the message
  // for a missing label.
  if (label.empty()) return Er_err(missing), false;
  if (label[0] == '?') return Er_err(203), false;
  if (!Sy_isName(label)) return Er_err(202), false;
  uint32_t rv;
  if (label.size() <= 9 && Sy_reserved(label, &rv)) return Er_err(201), false;
  return true;
}

// Keeps the definition of a symbol made of other symbols for its debugging
// entry; the location counter in it is replaced by the place it stood for.
bool namesSymbols(const Expr& e) {
  // True when the expression refers to a symbol; p1_equ uses it to find values that may move with
  // the code.
  for (const ETok& t : e.toks)
    if (t.kind == ETok::Sym) return true;
  return false;
}

// Definitions made of numbers alone are not kept, as the symbol's value says as much.
void keepDefinition(Symbol* s, const Expr& e) {
  bool named = false;
  for (const ETok& t : e.toks)
    if (t.kind == ETok::Sym) named = true;
  if (!named) return;
  Expr kept;
  for (const ETok& t : e.toks) {
    if (t.kind != ETok::Loc) {
      kept.toks.push_back(t);
      continue;
    }
    Section* sec = A->cur;
    // Where no section symbol can stand for the place, the location is kept as a plain number.
    if (!sec || sec->absolute || !sec->sym) {
      kept.toks.push_back(ETok{ETok::Num, 0, 0, int64_t(A->loc), nullptr});
    } else {
      // The tokens are in postfix order: the section symbol, then the distance from its start,
      // then the operator joining them. The place stays fixed however far A->loc moves later.
      kept.toks.push_back(ETok{ETok::Sym, 0, 0, 0, sec->sym});
      kept.toks.push_back(ETok{ETok::Num, 0, 0, int64_t(A->loc - sec->start), nullptr});
      kept.toks.push_back(ETok{ETok::Op, 1, 0, 0, nullptr});
    }
  }
  A->dw.exprs.push_back(std::move(kept));
  // The symbol points into the list, so the elements of the list must keep their addresses when it
  // grows.
  s->defExpr = &A->dw.exprs.back();
}

// Serves .EQU and, as code 2, .ASSIGN. An .EQU symbol is defined once; an .ASSIGN symbol may be
// set again, but only by .ASSIGN.
void p1_equ(Stmt& st, std::string_view label, char, std::string_view rest) {
  bool assign = st.code == 2;
  if (!nameLabel(label)) return;
  OpList l = splitOps(rest);
  Value v;
  Expr e;
  bool ok = false;
  if (l.ops.empty() || l.ops[0].empty()) {
    Er_err(102);
  } else {
    if (Ex_parse(l.ops[0], &e, 0)) {
      v = Ex_value(e, 0);
      if (v.attr == Attr::Invalid) {
      } else if (v.ftype != FType::Int) {
        Er_err(506);
      } else if (v.attr == Attr::Abs || v.attr == Attr::Rel) {
        // .EQU may also give another name to an imported symbol, which is kept as its external
        // base. .ASSIGN may not.
        ok = true;
      } else if (v.attr == Attr::Ext && !assign && (v.sym->flags & SYM_IMPORT)) {
        ok = true;
      } else {
        Er_err(504);
      }
    }
    if (l.trailing || l.ops.size() > 1) Er_err(301);
  }
  // After an error the symbol is still defined, as absolute 0, so that its uses do not bring
  // messages of their own.
  if (!ok) {
    v = Value();
    v.value = 0;
  }
  Symbol* s = Sy_find(label);
  if (assign) {
    if ((s->flags & SYM_DEFINED) && !(s->flags & SYM_ASSIGN)) {
      s->flags |= SYM_MULTIPLE;
      return Er_err(801);
    }
    s->flags |= SYM_DEFINED | SYM_ASSIGN;
  } else {
    if (s->flags & (SYM_DEFINED | SYM_GENERATED)) {
      // Marks the symbol as defined more than once; the first definition stays in force.
      s->flags |= SYM_MULTIPLE;
      return Er_err(801);
    }
    s->flags |= SYM_DEFINED | SYM_EQU;
    if (v.attr == Attr::Ext) {
      s->extBase = v.sym;
      s->flags |= SYM_EXTALIAS;
    }
  }
  if (A->debugState != 2) s->flags |= SYM_DEBUG;
  if (!assign && ok) keepDefinition(s, e);
  // An .ASSIGN keeps the expression in its record, since the value belongs to this statement
  // alone. An .EQU holds for the whole run and is registered through Sp_equ.
  if (A->extended && ok && namesSymbols(e)) {
    // its value may move with the span-dependent sizes
    if (assign)
      st.exprs = new std::vector<Expr>{e};
    else
      Sp_equ(s, e);
  }
  s->value = v.value;
  s->section = v.attr == Attr::Rel ? v.section : nullptr;
  s->defLine = A->lineNo;
  // Set once the definition is accepted, so p2_assign skips records whose statement was refused.
  st.sym = s;
  st.n1 = v.value;
  st.target = s->section;
}

// After pass 1 the symbol holds its last value, so pass 2 sets each one again at its statement.
// With N assigned 1 and later 2, the statements in between must see 1.
void p2_assign(Stmt& st) {
  if (!st.sym) return;
  // In the extended mode the value is worked out again from the kept expression; if that gives no
  // number or address, the one from pass 1 is used.
  if (st.exprs && !st.exprs->empty()) {
    Value v = Ex_value(st.exprs->front(), 0);
    if (v.attr == Attr::Abs || v.attr == Attr::Rel) {
      st.n1 = v.value;
      st.target = v.attr == Attr::Rel ? v.section : nullptr;
    }
  }
  st.sym->value = st.n1;
  st.sym->section = st.target;
}

// Accepts a register name bare or in one pair of parentheses. Further parentheses or blanks inside
// are refused, and *name is set on success alone.
bool regOperand(std::string_view op, std::string_view* name) {
  op = trim(op);
  if (!op.empty() && op[0] == '(') {
    if (op.back() != ')') return false;
    op = trim(op.substr(1, op.size() - 2));
  }
  if (op.empty() || op.find_first_of("() \t") != std::string_view::npos) return false;
  *name = op;
  return true;
}

// Makes the label another name for a register. The register is kept as one bit of a mask, so one
// number carries both its class and its number.
void p1_reg(Stmt&, std::string_view label, char, std::string_view rest, bool freg) {
  if (freg && !(A->cpu == KXE || A->cpu == KXBF || A->cpu == KXMFPU || A->cpu == KXG)) return Er_err(300, A->curOpword);
  if (!nameLabel(label)) return;
  OpList l = splitOps(rest, true);
  std::string_view rn;
  if (l.ops.size() != 1 || !regOperand(l.ops[0], &rn)) return Er_err(102);
  if (rn[0] == '?') return Er_err(203);
  if (!Sy_isName(rn)) return Er_err(202);
  uint64_t mask = 0;
  RegInfo r;
  if (Rg_lookup(rn, &r)) {
    if (!freg && r.cls == RC_GEN) mask = 1ull << r.number;
    // Floating-point classes have separate ranges of bits: FR from 0, DR from 16, XD from 24 and
    // FV from 32. Register 2 of class DR is bit 18.
    if (freg && r.cls == RC_FR) mask = 1ull << r.number;
    if (freg && r.cls == RC_DR) mask = 1ull << (16 + r.number);
    if (freg && r.cls == RC_XD) mask = 1ull << (24 + r.number);
    if (freg && r.cls == RC_FV) mask = 1ull << (32 + r.number);
  } else {
    // The operand may itself be such a name, whose mask is copied; it must be of the same family
    // and defined earlier.
    Symbol* a = Sy_find(rn, false);
    if (a && (a->flags & (freg ? SYM_FREG : SYM_REG))) mask = a->regMask;
  }
  if (!mask) return Er_err(513);
  Symbol* s = Sy_find(label);
  if (s->flags & (SYM_DEFINED | SYM_GENERATED)) {
    s->flags |= SYM_MULTIPLE;
    return Er_err(801);
  }
  s->flags |= SYM_DEFINED | SYM_REGALIAS | (freg ? SYM_FREG : SYM_REG);
  if (A->debugState != 2) s->flags |= SYM_DEBUG;
  s->regMask = mask;
}
void p1_regd(Stmt& st, std::string_view label, char c, std::string_view rest) { p1_reg(st, label, c, rest, false); }
void p1_fregd(Stmt& st, std::string_view label, char c, std::string_view rest) { p1_reg(st, label, c, rest, true); }

// Takes over a replacement text through Pp_define. It acts in pass 1 alone, so it affects the
// statements after it.
void p1_define(Stmt&, std::string_view label, char, std::string_view rest) {
  if (label.empty()) return Er_err(603);
  if (label[0] == '?') return Er_err(203);
  if (label == "$") return Er_err(603);
  rest = trim(rest);
  if (rest.empty() || rest[0] != '"') return Er_err(603);
  size_t i = 0;
  std::string text;
  if (!readQuoted(rest, i, text)) return Er_err(603);
  // The closing quote must be followed by a blank, a comment or the end of the line.
  if (i < rest.size() && !isBlank(rest[i]) && rest[i] != ';') return Er_err(603);
  if (text.size() > 256) return Er_err(669);
  std::string_view after = trim(rest.substr(i));
  if (!after.empty() && after[0] != ';') Er_err(852);
  Pp_define(std::string(label), text);
}

// Notes the linkage of each name; code 9 is .EXPORT, 17 is .IMPORT and the other is .GLOBAL. A
// wrong name is reported and skipped while the rest still count. The tests that depend on
// definitions wait for p2_linkage.
void p1_linkage(Stmt& st, std::string_view label, char, std::string_view rest) {
  if (!label.empty()) Er_err(811);
  OpList l = splitOps(rest);
  if (l.ops.empty()) return Er_err(102);
  st.exprs = nullptr;
  auto* list = new std::vector<uint8_t>();
  st.bytes = list;
  std::vector<Symbol*> syms;
  for (auto op : l.ops) {
    if (op.empty()) {
      Er_err(102);
      continue;
    }
    if (op[0] == '?') {
      Er_err(203);
      continue;
    }
    if (!Sy_isName(op)) {
      Er_err(202);
      continue;
    }
    uint32_t rv;
    if (op.size() <= 9 && Sy_reserved(op, &rv)) {
      Er_err(201);
      continue;
    }
    Symbol* s = Sy_find(op);
    // A symbol takes one linkage directive in the whole run; a second one is reported even if it
    // says the same.
    if (s->flags & (SYM_EXPORT | SYM_IMPORT | SYM_GLOBAL)) {
      s->flags |= SYM_MULTIPLE;
      Er_err(801);
      continue;
    }
    s->flags |= st.code == 9 ? SYM_EXPORT : st.code == 17 ? SYM_IMPORT : SYM_GLOBAL;
    if (st.code == 17 && !(s->flags & SYM_DEFINED)) {
      s->defLine = A->lineNo;
      if (A->debugState != 2) s->flags |= SYM_DEBUG;
    }
    syms.push_back(s);
  }
  if (l.trailing) Er_err(301);
  // keep the symbols as pointer bytes in the record
  list->resize(syms.size() * sizeof(Symbol*));
  // The record has no field for a list of symbols, so the pointers are copied as bytes. The
  // symbols must stay at their addresses until pass 2 copies them back.
  if (!list->empty()) std::memcpy(list->data(), syms.data(), list->size());
}

// Definitions may follow the linkage directive, so the checks are made in pass 2, when the whole
// source is known. A symbol that fails loses its linkage flag, which also keeps a second check
// from reporting it again.
void p2_linkage(Stmt& st) {
  if (!st.bytes) return;
  size_t n = st.bytes->size() / sizeof(Symbol*);
  std::vector<Symbol*> syms(n);
  if (n) std::memcpy(syms.data(), st.bytes->data(), st.bytes->size());
  constexpr uint32_t notAddress = SYM_SECTION | SYM_REG | SYM_REGALIAS | SYM_ASSIGN | SYM_FREG;
  for (Symbol* s : syms) {
    bool defined = s->flags & SYM_DEFINED;
    bool dummy = s->section && s->section->kind == SK_DUMMY;
    if (st.code == 9) {
      if (!(s->flags & SYM_EXPORT)) continue;
      if (!defined) {
        Er_err(503);
        s->flags &= ~SYM_EXPORT;
      } else if ((s->flags & notAddress) || s->extBase || dummy) {
        Er_err(514);
        s->flags &= ~SYM_EXPORT;
        s->flags |= SYM_MULTIPLE;
      }
    } else if (st.code == 17) {
      // A symbol cannot be imported and defined here at once; the definition is the one that
      // stays.
      if (defined && (s->flags & SYM_IMPORT)) {
        Er_err(518);
        s->flags &= ~SYM_IMPORT;
      }
    } else {
      if (s->flags & SYM_GLOBAL) {
        Er_err(514);
        s->flags &= ~SYM_GLOBAL;
      } else if ((s->flags & SYM_EXPORT) && s->extBase) {
        Er_err(514);
        s->flags &= ~SYM_EXPORT;
      }
    }
  }
}

// ---------------------------------------------------------------- processor and object control

void p1_cpu(Stmt&, std::string_view label, char, std::string_view rest) {
  // Accepted once, and before anything has settled the processor, since what was assembled earlier
  // would have relied on another one.
  if (!label.empty()) Er_err(811);
  if (A->cpuSettled || A->cpuDirectiveSeen) return Er_err(520);
  OpList l = splitOps(rest);
  if (l.ops.empty() || l.ops[0].empty()) return Er_err(102);
  static const struct {
    const char* n;
    int k;
  } kNames[] = {{"KXA", 1},    {"K100", 1}, {"KXB", 2},    {"K160", 2},  {"KXD", 3},     {"KXDF", 3},
                {"KXDSP", 4},  {"KXE", 6},  {"KXBF", 7},   {"KXDDSP", 8}, {"KXMFPU", 10}, {"KXGLDSP", 11},
                {"KXG", 12},   {"KXGL", 13}, {"KXM", 14}};
  std::string n = upper(l.ops[0]);
  int kind = 0;
  for (auto& e : kNames)
    if (n == e.n) kind = e.k;
  if (!kind) return Er_err(505);
  if (l.trailing || l.ops.size() > 1) Er_err(301);
  A->cpuDirectiveSeen = true;
  // The command line wins. The operand is still checked, but the processor is left alone.
  if (A->opt.cpu) {
    if (n == "KXDF") Er_err(885);
    return;
  }
  if (n == "KXDF") Er_err(884);
  A->cpu = kind;
  A->cpuByDirective = true;
}

// Reads one keyword in upper case for the directives that take a single choice. Text after it is
// reported as 301 and the keyword is still used.
bool keyword(std::string_view rest, std::string* out) {
  OpList l = splitOps(rest);
  if (l.ops.empty() || l.ops[0].empty()) return Er_err(102), false;
  *out = upper(l.ops[0]);
  if (l.trailing || l.ops.size() > 1) Er_err(301);
  return true;
}

// Records the choice, 1 for big and 2 for little. p2_endian applies it when the statement is
// replayed, so it holds for the data behind it.
void p1_endian(Stmt& st, std::string_view label, char, std::string_view rest) {
  st.code = 0;  // no record unless the operand is sound
  if (!label.empty()) Er_err(811);
  std::string k;
  if (!keyword(rest, &k)) return;
  if (k == "BIG") st.n1 = 1;
  else if (k == "LITTLE") st.n1 = 2;
  else return Er_err(505);
  st.code = 45;
}
void p2_endian(Stmt& st) {
  if (st.code == 45) A->dataEndian = uint8_t(st.n1);
}

// Sets two independent choices, for the object and the debugging information, with 0 meaning none
// so far. The first choice stays: a contrary one is reported, a repeated one accepted.
void p1_output(Stmt&, std::string_view label, char, std::string_view rest) {
  if (!label.empty()) Er_err(811);
  OpList l = splitOps(rest);
  if (l.ops.empty() || l.ops[0].empty()) return Er_err(102);
  for (auto op : l.ops) {
    std::string k = upper(op);
    if (k == "OBJ" || k == "NOOBJ") {
      uint8_t v = k == "OBJ" ? 1 : 2;
      if (A->outputObj && A->outputObj != v) Er_err(516);
      else A->outputObj = v;
    } else if (k == "DBG" || k == "NODBG") {
      uint8_t v = k == "DBG" ? 1 : 2;
      if (A->outputDbg && A->outputDbg != v) Er_err(516);
      else A->outputDbg = v;
    } else if (k.empty()) {
      Er_err(102);
    } else {
      Er_err(505);
    }
  }
  if (l.trailing) Er_err(301);
}

// Takes effect on symbols defined after it: while the state is 2, they do not get the debugging
// flag.
void p1_debug(Stmt&, std::string_view label, char, std::string_view rest) {
  if (!label.empty()) Er_err(811);
  std::string k;
  if (!keyword(rest, &k)) return;
  if (k == "ON") A->debugState = 1;
  else if (k == "OFF") A->debugState = 2;
  else Er_err(505);
}

// Changes the radix at once and for the statements that follow. There is nothing to replay,
// because expressions are kept in parsed form.
void p1_radix(Stmt&, std::string_view label, char, std::string_view rest) {
  if (!label.empty()) Er_err(811);
  std::string k;
  if (!keyword(rest, &k)) return;
  if (k == "B") A->radix = 2;
  else if (k == "Q") A->radix = 8;
  else if (k == "D") A->radix = 10;
  else if (k == "H") A->radix = 16;
  else Er_err(505);
}

// The program name can be set once; a later statement is reported and leaves it as it was.
void p1_program(Stmt&, std::string_view label, char, std::string_view rest) {
  if (!label.empty()) Er_err(811);
  OpList l = splitOps(rest);
  if (l.ops.empty() || l.ops[0].empty()) return Er_err(102);
  std::string_view n = l.ops[0];
  if (n[0] == '?') return Er_err(203);
  if (!Sy_isName(n)) return Er_err(202);
  if (!A->programName.empty()) return Er_err(815);
  A->programName.assign(n);
  if (l.trailing || l.ops.size() > 1) Er_err(301);
}

// Takes the text out of its quotes and turns '/' into '\'. The length limit does not count the
// quotes, and an empty text is refused.
bool quoted(std::string_view op, size_t maxLen, std::string* out) {
  op = trim(op);
  if (op.size() < 2 || op.front() != '"' || op.back() != '"') return false;
  *out = std::string(op.substr(1, op.size() - 2));
  if (out->empty() || out->size() > maxLen) return false;
  for (auto& c : *out)
    if (c == '/') c = '\\';
  return true;
}

void p1_file(Stmt&, std::string_view label, char, std::string_view rest) {
  if (A->fileSeen) return Er_err(883);
  if (!label.empty()) Er_err(811);
  OpList l = splitOps(rest, true);
  if (l.ops.empty() || l.ops[0].empty()) return Er_err(530);
  std::string name;
  if (!quoted(l.ops[0], 260, &name)) return Er_err(530);
  A->fileName = name;
  // Set as soon as the name is accepted, so a second .FILE is refused even if the rest of this one
  // turns out wrong.
  A->fileSeen = true;
  if (l.ops.size() == 1) return;
  // Splits key=value and reports a wrong key or a missing '='. A nonzero result means that a
  // message was given and the caller should stop.
  auto kv = [&](std::string_view op, const char* key, std::string* val) -> int {
    size_t eq = op.find('=');
    std::string k = upper(trim(eq == std::string_view::npos ? op : op.substr(0, eq)));
    if (k != key) return Er_err(505), 1;
    if (eq == std::string_view::npos) return Er_err(102), 1;
    *val = std::string(trim(op.substr(eq + 1)));
    return 0;
  };
  std::string mv, dv, map, date;
  if (kv(l.ops[1], "MAP", &mv)) return;
  if (!quoted(mv, 260, &map)) return Er_err(530);
  A->fileMap = map;
  // MAP and DATE belong together, so a map without a date is dropped again.
  if (l.ops.size() < 3) {
    A->fileMap.clear();
    return Er_err(530);
  }
  if (kv(l.ops[2], "DATE", &dv)) return;
  // The date is 14 digits, which with the two quotes makes 16 characters.
  if (dv.size() != 16 || dv.front() != '"' || dv.back() != '"') return Er_err(530);
  date = dv.substr(1, 14);
  for (char c : date)
    if (c < '0' || c > '9') {
      A->fileMap.clear();
      return Er_err(530);
    }
  if (l.ops.size() > 3 || l.trailing) {
    A->fileMap.clear();
    return Er_err(530);
  }
  A->fileDate = date;
}

// .LINE ["file",]number: from here on the debugging line information gives
// the statements of this source file that file and line.  The record keeps
// the number (n1, 0 when the directive was refused) and the index of the
// named file among the files .LINE named (n2, -1 for the current file).
void p1_line(Stmt& st, std::string_view label, char, std::string_view rest) {
  st.n1 = 0;
  st.n2 = -1;
  if (!label.empty()) Er_err(811);
  // The lines of a macro expansion have no place of their own in the source file, so the directive
  // is refused there.
  if (A->inExpansion) return Er_err(525);
  OpList l = splitOps(rest, true);
  if (l.ops.empty()) return Er_err(523);
  // The number is the last operand, whether or not a file name precedes it.
  std::string_view num = l.ops.back();
  std::string f;
  if (l.ops.size() == 2) {
    if (!quoted(l.ops[0], 260, &f) || f.empty()) return Er_err(523);
    // A drive letter needs a full path: "C:/src/a.src" passes, its slashes already turned, and
    // "C:a.src" does not.
    if (f.size() >= 2 && f[1] == ':' && (f.size() < 3 || f[2] != '\\')) return Er_err(523);
  } else if (l.ops.size() > 2) {
    return Er_err(523);
  }
  // Refusing a leading zero also refuses the number 0, which the record uses for a refused
  // directive.
  if (num.empty() || num[0] == '0') return Er_err(523);
  uint64_t v = 0;
  for (char c : num) {
    if (c < '0' || c > '9') return Er_err(523);
    v = v * 10 + uint64_t(c - '0');
    // The test after each digit keeps v small enough for the next multiplication.
    if (v > 0xFFFFFFFFull) return Er_err(523);
  }
  if (l.trailing) Er_err(301);
  st.n1 = int64_t(v);
  if (!f.empty()) {
    for (auto& c : f)
      if (c == '/') c = '\\';
    auto& names = A->dw.lineFiles;
    // A name used before gets its old index, so the list holds each file once.
    size_t k = 0;
    while (k < names.size() && names[k] != f) k++;
    if (k == names.size()) names.push_back(f);
    st.n2 = int64_t(k);
  }
}

// Notes a stack size for a name. Both the list and the set of names are filled when the statement
// is sound, so a refused one may be given again.
void p1_stack(Stmt&, std::string_view label, char, std::string_view rest) {
  if (!label.empty()) Er_err(811);
  OpList l = splitOps(rest, true);
  if (l.ops.empty() || l.ops[0].empty()) return Er_err(102);
  std::string_view op = l.ops[0];
  size_t eq = op.find('=');
  // Without '=' the whole operand is taken as the name, so errors in the name are reported before
  // the missing value.
  std::string_view name = trim(op.substr(0, eq));
  if (name.empty()) return Er_err(102);
  if (name[0] == '?') return Er_err(203);
  if (!Sy_isName(name)) return Er_err(202);
  if (A->stackNames.count(std::string(name))) return Er_err(856);
  if (eq == std::string_view::npos || trim(op.substr(eq + 1)).empty()) return Er_err(102);
  int64_t v;
  if (!absValue(op.substr(eq + 1), &v)) return;
  // The size must be a multiple of 4.
  if (v & 3) return Er_err(532);
  A->stacks.push_back({std::string(name), uint32_t(v)});
  A->stackNames.insert(std::string(name));
  if (l.trailing || l.ops.size() > 1) Er_err(301);
}

// Here the label is defined at the current location, and the operand is not looked at.
void p1_command(Stmt&, std::string_view label, char, std::string_view) {
  if (!label.empty()) defineAtLocation(label);
}

// Places a waiting pool at this point if the POOL point is chosen. In state 1 control could run
// into it, so a BRA leads around it. The label is defined afterwards and so lies behind the pool,
// where a jump to it finds code.
void p1_pool(Stmt&, std::string_view label, char, std::string_view) {
  Section* s = A->cur;
  if (s && !s->pool.empty() && (A->opt.literalPoints & 1)) poolPass1(s, s->poolState == 1, false);
  if (!label.empty()) defineAtLocation(label);
}

// Checks the syntax alone. The effect comes from Lp_before, which cancels a pool about to be
// placed when it is told of this statement.
void p1_nopool(Stmt&, std::string_view label, char, std::string_view rest) {
  if (!label.empty()) Er_err(811);
  std::string_view r = trim(rest);
  if (!r.empty() && r[0] != ';') Er_err(301);
}

// ---------------------------------------------------------- listing control

// .PRINT: which parts of the listing the end of the run writes; each pair
// is set once in a run.
void p1_print(Stmt& st, std::string_view label, char, std::string_view rest) {
  // The choices go straight to A->print, and the code 0 leaves pass 2 nothing to replay.
  st.code = 0;
  if (!label.empty()) Er_err(811);
  OpList l = splitOps(rest);
  if (l.ops.empty() || l.ops[0].empty()) return Er_err(102);
  struct Item {
    const char* on;
    const char* off;
  };
  static const Item kItems[] = {{"LIST", "NOLIST"}, {"SRC", "NOSRC"}, {"CREF", "NOCREF"}, {"SCT", "NOSCT"}};
  for (auto op : l.ops) {
    std::string u = upper(op);
    bool found = false;
    for (int k = 0; k < 4; k++) {
      const Item& it = kItems[k];
      uint8_t v = u == it.on ? 1 : u == it.off ? 2 : 0;
      if (!v) continue;
      found = true;
      uint8_t& f = A->print[k];
      // The first choice of a pair stays, and a contrary one is reported.
      if (f && f != v)
        Er_err(516);
      else
        f = v;
    }
    if (!found) Er_err(505);
  }
  if (l.trailing) Er_err(301);
}

// .LIST: the statement classes listed from the next statement on.  The
// record holds the last value given for each of the six settings.
void p1_list(Stmt& st, std::string_view label, char, std::string_view rest) {
  if (!label.empty()) Er_err(811);
  OpList l = splitOps(rest);
  if (l.ops.empty() || l.ops[0].empty()) {
    st.code = 0;
    return Er_err(102);
  }
  static const char* const kItems[] = {"ON", "OFF", "CODE", "NOCODE", "COND", "NOCOND",
                                       "DEF", "NODEF", "CALL", "NOCALL", "EXP", "NOEXP"};
  uint64_t settings = 0;  // 2 bits per setting: 0 unchanged, 1 on, 2 off
  for (auto op : l.ops) {
    std::string u = upper(op);
    int n = 0;
    for (int i = 0; i < 12; i++)
      if (u == kItems[i]) n = i + 1;
    if (!n) {
      Er_err(505);
      continue;
    }
    // The names stand in pairs, on before off. NOCODE is the fourth, so it belongs to setting 1
    // and is off, which is stored as 2 << 2 = 8.
    int setting = (n - 1) / 2;
    // The old bits are cleared first, so the last of several values for one setting counts.
    settings &= ~(uint64_t(3) << (2 * setting));
    settings |= uint64_t(n % 2 ? 1 : 2) << (2 * setting);
  }
  if (l.trailing) Er_err(301);
  st.n1 = int64_t(settings);
}

void p2_list(Stmt& st) {
  if (!A->ls) return;
  Listing* ls = A->ls.get();
  // The order must be that of the name pairs in p1_list, as the position alone ties a value to its
  // field.
  uint8_t* fields[6] = {&ls->lstOn, &ls->lstCode, &ls->lstCond, &ls->lstDef, &ls->lstCall, &ls->lstExp};
  for (int i = 0; i < 6; i++) {
    uint8_t v = uint8_t((uint64_t(st.n1) >> (2 * i)) & 3);
    if (v) *fields[i] = v;
  }
}

// A .FORM or .SPACE value: a number, absolute; beyond 16 bits taken as 255.
bool listingValue(std::string_view text, int64_t* v) {
  Expr e;
  if (!Ex_parse(text, &e, 0)) return false;
  Value x = Ex_value(e, 0);
  if (x.attr == Attr::Invalid) return false;
  if (x.ftype != FType::Int) return Er_err(506), false;
  if (!x.isAbs()) return Er_err(502), false;
  *v = x.value;
  // Callers narrow the value further to their own ranges, so 100000 first becomes 255 here and
  // then 50 in .SPACE.
  if (*v < -32768 || *v > 32767) *v = 255;
  return true;
}

// .FORM LIN=n,COL=n,TAB=n: the page format; an item the command line set
// is left as the command line set it.
void p1_form(Stmt& st, std::string_view label, char, std::string_view rest) {
  if (!label.empty()) Er_err(811);
  OpList l = splitOps(rest);
  if (l.ops.empty() || l.ops[0].empty()) {
    st.code = 0;
    return Er_err(102);
  }
  int64_t vals[3] = {0, 0, 0};
  for (auto op : l.ops) {
    // Three letters decide the item, so LINES=60 is read like LIN=60.
    std::string u = upper(op.substr(0, std::min<size_t>(op.size(), 3)));
    int item = u == "LIN" ? 1 : u == "COL" ? 2 : u == "TAB" ? 3 : 0;
    if (!item) {
      Er_err(505);
      continue;
    }
    size_t eq = op.find('=');
    if (eq == std::string_view::npos || trim(op.substr(eq + 1)).empty()) {
      Er_err(102);
      continue;
    }
    int64_t v = 0;
    if (!listingValue(op.substr(eq + 1), &v)) continue;
    if (item == 1) {
      // Values out of range are moved to the nearest limit without a message; a tab width other
      // than 4 or 8 becomes 8.
      v = std::clamp<int64_t>(v, 20, 255);
      if (!A->opt.linesGiven) vals[0] = v;
    } else if (item == 2) {
      v = std::clamp<int64_t>(v, 79, 255);
      if (!A->opt.columnsGiven) vals[1] = v;
    } else {
      if (v != 4 && v != 8) v = 8;
      if (!A->opt.showTab) vals[2] = v;
    }
  }
  if (l.trailing) Er_err(301);
  // The three values share one number, 16 bits each, with 0 for an item left alone. LIN=60,COL=132
  // gives 0x84003C.
  st.n1 = vals[0] | (vals[1] << 16) | (vals[2] << 32);
}

// Unpacks the page format and skips zero parts, so items not given keep their present setting.
// Without a listing there is nothing to set.
void p2_form(Stmt& st) {
  if (!A->ls) return;
  Listing* ls = A->ls.get();
  uint64_t v = uint64_t(st.n1);
  if (v & 0xFFFF) ls->pageLines = uint16_t(v & 0xFFFF);
  if ((v >> 16) & 0xFFFF) ls->pageColumns = uint16_t((v >> 16) & 0xFFFF);
  if ((v >> 32) & 0xFFFF) ls->tab = uint8_t((v >> 32) & 0xFF);
}

// .HEADING "text": the heading of the following pages, at most 60 characters.
void p1_heading(Stmt& st, std::string_view label, char, std::string_view rest) {
  if (!label.empty()) Er_err(811);
  std::string_view r = rest;
  while (!r.empty() && isBlank(r.front())) r.remove_prefix(1);
  if (r.empty() || r[0] != '"') {
    st.code = 0;
    return Er_err(102);
  }
  std::string text;
  size_t i = 0;
  // A missing closing quote is reported, and the text read so far is used as the heading all the
  // same.
  bool closed = readQuoted(r, i, text);
  std::string_view after = i < r.size() ? r.substr(i) : std::string_view();
  // Counts the characters stuck to the closing quote. Text that follows after a blank is not
  // reported.
  size_t e = 0;
  while (e < after.size() && !isBlank(after[e]) && after[e] != ';') e++;
  if (!closed || e > 0) Er_err(102);
  if (text.size() > 60) text.resize(60);
  // An empty heading is stored as one blank, so the record holds at least one byte.
  if (text.empty()) text = " ";
  st.bytes = new std::vector<uint8_t>(text.begin(), text.end());
}

void p2_heading(Stmt& st) {
  if (A->ls && st.bytes) A->ls->heading.assign(st.bytes->begin(), st.bytes->end());
}

void p1_page(Stmt&, std::string_view label, char, std::string_view rest) {
  if (!label.empty()) Er_err(811);
  std::string_view r = trim(rest);
  if (!r.empty() && r[0] != ';') Er_err(301);
}

// Leaves a request in the listing; the page itself is not started here.
void p2_page(Stmt&) {
  if (A->ls) A->ls->pendingPage = true;
}

// .SPACE [n]: n blank lines (1 to 50).
void p1_space(Stmt& st, std::string_view label, char, std::string_view rest) {
  if (!label.empty()) Er_err(811);
  OpList l = splitOps(rest);
  int64_t n = 1;
  if (!l.ops.empty() && !l.ops[0].empty()) {
    if (!listingValue(l.ops[0], &n)) {
      st.code = 0;
      return;
    }
  }
  if (l.trailing || l.ops.size() > 1) Er_err(301);
  // Without an operand n is 1. Values outside 1 to 50 are moved to the nearest limit without a
  // message.
  st.n1 = std::clamp<int64_t>(n, 1, 50);
}

void p2_space(Stmt& st) {
  if (A->ls) A->ls->pendingSpace = int(st.n1);
}

// Reports 300 with the directive's own word for names that are in the table but have no handling
// here.
void p1_unbuilt(Stmt&, std::string_view, char, std::string_view) { Er_err(300, A->curOpword); }

// The rows must stay sorted by name in byte order, because Tb_directive searches by halving; a row
// out of place can no longer be found. Codes must not repeat, as Dr_pass2 stops at the first row
// with the record's code.
const DirectiveEntry kDirectives[] = {
    {"AELIF", nullptr, p1_unbuilt, nullptr, 55, false, true, L_PRE},
    {"AELSE", nullptr, p1_unbuilt, nullptr, 52, false, true, L_PRE},
    {"AENDI", nullptr, p1_unbuilt, nullptr, 53, false, true, L_PRE},
    {"AENDR", nullptr, p1_unbuilt, nullptr, 85, false, true, L_PRE},
    {"AENDW", nullptr, p1_unbuilt, nullptr, 86, false, true, L_PRE},
    {"AERROR", nullptr, p1_unbuilt, nullptr, 56, false, true, L_PRE},
    {"AIF", nullptr, p1_unbuilt, nullptr, 51, false, true, L_PRE},
    {"AIFDEF", nullptr, p1_unbuilt, nullptr, 57, false, true, L_PRE},
    {"ALIGN", nullptr, p1_align, p2_align, 1, false, true, L_IGNORED},
    {"ALIMIT", nullptr, p1_unbuilt, nullptr, 87, false, true, L_PRE},
    {"AREPEAT", nullptr, p1_unbuilt, nullptr, 83, false, true, L_PRE},
    {"ASSIGN", nullptr, p1_equ, p2_assign, 2, false, true, L_NAME},
    {"ASSIGNA", nullptr, p1_unbuilt, nullptr, 64, false, true, L_PRE},
    {"ASSIGNC", nullptr, p1_unbuilt, nullptr, 65, false, true, L_PRE},
    {"AWHILE", nullptr, p1_unbuilt, nullptr, 84, false, true, L_PRE},
    {"COMMAND", nullptr, p1_command, nullptr, 43, false, false, L_LOCATION},
    {"CPU", nullptr, p1_cpu, nullptr, 39, false, false, L_IGNORED},
    {"DATA", "LBW", p1_data, p2_data, 3, true, true, L_LOCATION},
    {"DATAB", "LBW", p1_datab, p2_datab, 4, true, true, L_LOCATION},
    {"DEBUG", nullptr, p1_debug, nullptr, 5, false, false, L_IGNORED},
    {"DEFINE", nullptr, p1_define, nullptr, 44, false, false, L_NAME},
    {"END", nullptr, p1_end, p2_end, 7, false, true, L_IGNORED},
    {"ENDIAN", nullptr, p1_endian, p2_endian, 45, false, true, L_IGNORED},
    {"ENDM", nullptr, p1_unbuilt, nullptr, 82, false, true, L_PRE},
    {"EQU", nullptr, p1_equ, nullptr, 8, false, true, L_NAME},
    {"EXITM", nullptr, p1_unbuilt, nullptr, 81, false, true, L_PRE},
    {"EXPORT", nullptr, p1_linkage, p2_linkage, 9, false, true, L_IGNORED},
    {"FDATA", "SD", p1_fdata, p2_fdata, 10, true, true, L_LOCATION},
    {"FDATAB", "SD", p1_fdata, p2_fdata, 11, true, true, L_LOCATION},
    {"FILE", nullptr, p1_file, nullptr, 48, false, false, L_IGNORED},
    {"FORM", nullptr, p1_form, p2_form, 12, false, false, L_IGNORED},
    {"FREG", nullptr, p1_fregd, nullptr, 24, false, true, L_NAME},
    {"FRES", "SD", p1_res, p2_res, 13, false, true, L_LOCATION},
    {"GLOBAL", nullptr, p1_linkage, p2_linkage, 15, false, true, L_IGNORED},
    {"HEADING", nullptr, p1_heading, p2_heading, 16, false, false, L_IGNORED},
    {"IMPORT", nullptr, p1_linkage, p2_linkage, 17, false, true, L_IGNORED},
    {"INCLUDE", nullptr, p1_unbuilt, nullptr, 54, false, false, L_PRE},
    {"LINE", nullptr, p1_line, nullptr, 42, false, false, L_IGNORED},
    {"LIST", nullptr, p1_list, p2_list, 18, false, false, L_IGNORED},
    {"MACRO", nullptr, p1_unbuilt, nullptr, 50, false, true, L_PRE},
    {"NOPOOL", nullptr, p1_nopool, nullptr, 41, false, true, L_IGNORED},
    {"ORG", nullptr, p1_org, p2_org, 20, false, true, L_IGNORED},
    {"OUTPUT", nullptr, p1_output, nullptr, 21, false, false, L_IGNORED},
    {"PAGE", nullptr, p1_page, p2_page, 22, false, false, L_IGNORED},
    {"POOL", nullptr, p1_pool, nullptr, 40, false, true, L_LOCATION},
    {"PRINT", nullptr, p1_print, nullptr, 23, false, false, L_IGNORED},
    {"PROGRAM", nullptr, p1_program, nullptr, 26, false, false, L_IGNORED},
    {"RADIX", nullptr, p1_radix, nullptr, 27, false, true, L_IGNORED},
    {"REG", nullptr, p1_regd, nullptr, 29, false, true, L_NAME},
    {"RES", "LBW", p1_res, p2_res, 28, false, true, L_LOCATION},
    {"SDATA", nullptr, p1_sdata, p2_sdata, 30, true, true, L_LOCATION},
    {"SDATAB", nullptr, p1_sdata, p2_sdata, 31, true, true, L_LOCATION},
    {"SDATAC", nullptr, p1_sdata, p2_sdata, 32, true, true, L_LOCATION},
    {"SDATAZ", nullptr, p1_sdata, p2_sdata, 33, true, true, L_LOCATION},
    {"SECTION", nullptr, p1_section, p2_section, 34, false, true, L_IGNORED},
    {"SPACE", nullptr, p1_space, p2_space, 35, false, false, L_IGNORED},
    {"SRES", nullptr, p1_sres, p2_res, 36, false, true, L_LOCATION},
    {"SRESC", nullptr, p1_sres, p2_res, 37, false, true, L_LOCATION},
    {"SRESZ", nullptr, p1_sres, p2_res, 38, false, true, L_LOCATION},
    {"STACK", nullptr, p1_stack, nullptr, 49, false, true, L_IGNORED},
    {"XDATA", "LW", p1_data, p2_data, 46, true, true, L_LOCATION},
};

}  // namespace

// Gives the entry, or null for an unknown name. The comparison is exact, so the name has to come
// in upper case and without the leading dot.
const DirectiveEntry* Tb_directive(std::string_view name) {
  const DirectiveEntry* b = std::begin(kDirectives);
  const DirectiveEntry* e = std::end(kDirectives);
  const DirectiveEntry* p = std::lower_bound(b, e, name, [](const DirectiveEntry& d, std::string_view n) { return std::string_view(d.name) < n; });
  if (p != e && p->name == name) return p;
  return nullptr;
}

bool Dr_fixesCpu(const DirectiveEntry* d) { return d->cpu; }
bool Dr_generatesData(const DirectiveEntry* d) { return d->data; }

// Common part of pass 1 for a directive. The code is set before the handler runs, so a handler can
// clear it to 0 when pass 2 is to skip the record.
void Dr_pass1(Stmt& st, const DirectiveEntry* d, std::string_view label, std::string_view sizeText, bool haveSize,
              std::string_view operands) {
  st.code = d->code;
  char size = ' ';
  if (haveSize) {
    // A suffix must be one of the entry's letters. A wrong one is reported and size stays blank,
    // from which the handler takes its default.
    if (d->sizes && sizeText.size() == 1 && std::strchr(d->sizes, sizeText[0]))
      size = sizeText[0];
    else
      Er_err(807);
  }
  if (d->label == L_PRE && !label.empty()) Er_err(850);
  // The section must exist before its kind is read below.
  if (d->data || d->label == L_LOCATION) Sc_ensure();
  // A stack section takes no data. The label is still defined, so that references to it do not
  // fail as well, and the record is made void.
  if (d->data && A->cur->kind == SK_STACK) {
    if (!label.empty()) As_defineLabel(label);
    st.code = 0;
    return Er_err(105);
  }
  // Data in a dummy section is reported, but it is still laid out and moves the location.
  if (d->data && A->cur->kind == SK_DUMMY) Er_err(825);
  d->p1(st, label, size, operands);
}

// Replays one record. Pools, code 200, have no row in the table, and .LINE has no pass-2 handler
// there, so these are sent on before the search. A code found nowhere is a fatal error, as pass 1
// makes no such record.
void Dr_pass2(Stmt& st) {
  if (st.code == 200) return poolPass2(st);
  if (st.code == 42) return Dw_line(st);
  if (st.code == 34) return p2_section(st);
  if (st.code == 0) return;
  for (const DirectiveEntry& d : kDirectives)
    if (d.code == st.code) {
      if (d.p2) d.p2(st);
      return;
    }
  Er_fatal(930);
}

}  // namespace asmkx
