// asmkx: DSP repeat loops.  Pass 1 moves each loop through its states as its
// labels and statements come and keeps a window of the last four statement
// locations; pass 2 checks what the loop reached and writes the set-up code
// with the start and end displacements the hardware expects of short loops.
#include "repeat.h"

#include <memory>
#include <string>
#include <vector>

#include "expr.h"
#include "instr.h"
#include "listing.h"
#include "messages.h"
#include "registers.h"
#include "run.h"
#include "sections.h"
#include "symbols.h"

namespace asmkx {

namespace {

bool dspModel() { return A->cpu == KXDSP || A->cpu == KXDDSP || A->cpu == KXGLDSP; }

// Gives the section's loop only while its state is nonzero. A finished or failed loop is at 0, so
// it takes no more labels or statements and no longer blocks a new REPEAT.
RepeatLoop* current() {
  Section* s = A->cur;
  if (!s || s->repeatCurrent < 0) return nullptr;
  RepeatLoop* l = A->repeats[size_t(s->repeatCurrent)].get();
  return l->state ? l : nullptr;
}

// States 4 to 6 mean the start label has been met, and only these mark the section as inside a
// loop.
void setState(RepeatLoop* l, uint8_t state) {
  l->state = state;
  if (A->cur) A->cur->inRepeatLoop = state >= 4;
}

// The register number of a general register or a .REG alias of one, -1 when
// the name is neither.
int generalRegister(std::string_view name) {
  RegInfo r;
  // A reserved name is settled here, so one of another register class gives -1 without an alias
  // search.
  if (Rg_lookup(name, &r)) return r.cls == RC_GEN ? r.number : -1;
  if (!Sy_isName(name)) return -1;
  Symbol* s = Sy_find(name, false);
  if (!s || !(s->flags & SYM_REG) || (s->flags & SYM_FREG)) return -1;
  // The alias must stand for exactly one register: mask 0x0020 gives 5, while a mask with two bits
  // set matches nothing.
  for (int i = 0; i < 16; i++)
    if (s->regMask == (uint64_t(1) << i)) return i;
  return -1;
}

// A label operand: a name that is not yet defined.  0 ok, else the message.
int labelOperand(std::string_view t, Symbol** out) {
  t = trim(t);
  if (t.empty() || !Sy_isName(t)) return 461;
  uint32_t rv;
  if (t.size() <= 9 && Sy_reserved(t, &rv)) return 460;
  Symbol* s = Sy_find(t);
  // A label defined before the REPEAT is refused, so the loop must follow its set-up code.
  if (s->flags & (SYM_DEFINED | SYM_SECTION)) return 460;
  *out = s;
  return 0;
}

// Writes one set-up instruction; with listing on it is listed as a line of
// its own, its source column `text`.
struct Generated {
  uint64_t at;
  uint8_t b[2];
  std::string text;
};
std::vector<Generated> g_generated;  // waiting for the statement's own line to be listed

void emitWord(uint16_t code, uint64_t at, const std::string& text) {
  uint8_t b[2] = {uint8_t(code >> 8), uint8_t(code)};
  // the words are listed on lines of their own, not on the statement's line
  if (A->ls) Ls_poolBegin();
  Sc_emit(b, 2, 1, at);
  if (A->ls) {
    Ls_poolEnd();
    const Section* s = A->cur;
    uint64_t off = at - s->start;
    Generated g{at, {b[0], b[1]}, text};
    // The listing shows the bytes as they stand in the section image. A section without an image,
    // such as a dummy section, shows the computed bytes.
    if (off + 2 <= s->image.size()) {
      g.b[0] = s->image.at(off);
      g.b[1] = s->image.at(off + 1);
    }
    g_generated.push_back(std::move(g));
  }
}

std::string hex2(unsigned v) {
  static const char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[(v >> 4) & 15], kDigits[v & 15]};
}

}  // namespace

bool Rp_isStatement(std::string_view name) {
  if (!dspModel()) return false;
  return name == "REPEAT" || (name == "EREPEAT" && A->cpu == KXGLDSP);
}

// Parses the operands and opens the loop. An error return leaves st.kind 0, with no loop recorded
// and no bytes reserved, so pass 2 writes nothing for the statement.
void Rp_repeat(Stmt& st, std::string_view name, std::string_view rest) {
  Section* sec = A->cur;
  st.kind = 0;
  if (current()) return Er_err(160);
  if (sec->p1Delayed && A->loc == sec->p1DelayAt + 2) return Er_err(151);
  // the operand field ends at a blank outside the operands or at a comment
  size_t c = rest.find(';');
  std::string_view ops = trim(rest.substr(0, c));
  size_t c1 = ops.find(',');
  if (c1 == std::string_view::npos) return Er_err(461);
  size_t c2 = ops.find(',', c1 + 1);
  std::string_view t1 = ops.substr(0, c1);
  std::string_view t2 = ops.substr(c1 + 1, c2 == std::string_view::npos ? std::string_view::npos : c2 - c1 - 1);
  auto loop = std::make_unique<RepeatLoop>();
  loop->type = name == "EREPEAT" ? 2 : 1;
  if (int e = labelOperand(t1, &loop->start)) return Er_err(e);
  if (int e = labelOperand(t2, &loop->end)) return Er_err(e);
  if (c2 != std::string_view::npos) {
    std::string_view ct = trim(ops.substr(c2 + 1));
    if (ct.empty()) return Er_err(461);
    if (ct[0] == '#') {
      std::string_view et = trim(ct.substr(1));
      if (et.empty()) return Er_err(461);
      // Messages from the expression parser are cut back to this mark, so that a bad count reports
      // 461 alone.
      size_t keep = A->curMsgs ? A->curMsgs->size() : 0;
      Expr e;
      bool ok = Ex_parse(et, &e, 0);
      Value v;
      if (ok) v = Ex_value(e, 0, false);
      if (!ok || v.attr != Attr::Abs || v.ftype != FType::Int) {
        if (A->curMsgs) A->curMsgs->resize(keep);
        return Er_err(461);
      }
      // This is only a warning: the statement goes on with the low eight bits, so 300 becomes 44.
      if (v.value < 1 || v.value > 255) Er_err(835);
      loop->countForm = 1;
      loop->countValue = uint16_t(v.value & 0xFF);
    } else {
      int r = generalRegister(ct);
      if (r < 0) return Er_err(461);
      loop->countForm = 2;
      loop->countValue = uint16_t(r + 1);
    }
  }
  A->repeats.push_back(std::move(loop));
  sec->repeatCurrent = int(A->repeats.size() - 1);
  sec->inRepeatLoop = false;
  sec->p1Delayed = false;
  st.kind = 6;
  // Pass 2 finds the loop again through this index, because the section may have opened other
  // loops by then.
  st.n1 = int64_t(A->repeats.size() - 1);
  // LDRS and LDRE take two bytes each, and a count adds a two-byte SETRC or LDRC. Pass 2 must
  // write within this length, as the labels that follow already depend on it.
  st.length = A->repeats.back()->countForm ? 6 : 4;
  sec->hasCode = true;
  Sc_advance(st.length);
}

// Moves the loop on when one of its two labels is defined. Start and end may be the same symbol,
// so the start branch also tests for the end and then goes straight to state 6.
void Rp_label(Symbol* s, bool byDirective) {
  RepeatLoop* l = current();
  if (!l || !s) return;
  if (s == l->start) {
    if (byDirective) {
      l->errors |= 2;
      return setState(l, 0);
    }
    if (l->state == 1) {
      if (l->type == 2 && A->cpu == KXGLDSP) {
        if (s == l->end) {
          l->sameStatement = true;
          return setState(l, 6);
        }
        return setState(l, 4);
      }
      // A REPEAT needs at least one tracked statement before its start label, since short loops
      // are addressed from that statement. EREPEAT on KXGLDSP does not.
      Er_err(161);
      l->errors |= 8;
      return setState(l, 0);
    }
    if (l->state == 2 || l->state == 3) {
      if (s == l->end) {
        if (l->type == 2) l->sameStatement = true;
        return setState(l, 6);
      }
      return setState(l, 4);
    }
    return;
  }
  if (s == l->end) {
    if (byDirective) {
      l->errors |= 2;
      return setState(l, 0);
    }
    if (l->state >= 1 && l->state <= 3) {
      l->errors |= 1;
      return setState(l, 0);
    }
    // State 4 means no statement has come since the start label, so the end label has no separate
    // last statement to mark.
    if (l->state == 4) {
      l->errors |= 4;
      return setState(l, 0);
    }
    if (l->state == 5) setState(l, 6);
  }
}

// Records a statement's location and flag, then advances the state. It must run before the
// location counter moves past the statement.
void Rp_track(int kind, uint64_t x, uint32_t fillMark, const MnemonicEntry* m, const Stmt* st, bool cond) {
  RepeatLoop* l = current();
  if (!l) return;
  uint8_t s = l->state;
  if (kind != 1 && s >= 4) Er_err(881);
  uint8_t flag = 0;
  if (kind == 1 && s >= 4 && m) {
    uint32_t f = m->flags;
    bool gl = A->cpu == KXGLDSP;
    bool setup = m->name == "LDRS" || m->name == "LDRE";
    if (m->name == "LDC" && st && st->nops >= 2 && st->ops && st->ops[1].reg.cls == RC_CTRL &&
        (st->ops[1].reg.number == 6 || st->ops[1].reg.number == 7 || st->ops[1].reg.number == 0))
      setup = true;
    // For REPEAT the set-up instructions count anywhere in the loop, so they go to `fourth`; the
    // flag matters only if the instruction ends up among the last three. For EREPEAT only the
    // statement under the end label is tested.
    if (l->type == 1) {
      if (f & (gl ? 0x1Bu : 0x2Bu)) flag = 1;
      if (setup) l->fourth = true;
    } else if (s == 6) {
      if ((f & 0x13u) || ((f & 0x08u) && cond) || setup) flag = 1;
    }
  }
  if (s <= 3) {
    l->B = x;
    l->kindBefore = uint8_t(kind);
    if (kind == 3) l->fillMark = fillMark;
  } else if (s == 4) {
    l->F = x;
    l->W[0] = x;
    l->n = 1;
    l->flags[0] = flag;
  } else {
    // The newest location goes to W[0]. After statements at 0x10, 0x12, 0x14 and 0x16, W holds
    // 0x16, 0x14, 0x12, 0x10, and W[3] is the fourth from the end.
    for (int k = 3; k > 0; k--) {
      l->W[k] = l->W[k - 1];
      l->flags[k] = l->flags[k - 1];
    }
    l->W[0] = x;
    l->flags[0] = flag;
    l->n++;
    // With both labels on one statement state 4 is skipped, so F has to be set here.
    if (s == 6 && l->sameStatement) l->F = x;
  }
  // Before the start label the state runs 1, 2, 3 and stays at 3; inside the loop 4 goes to 5 and
  // stays. The statement after the end label closes the loop, 6 to 0.
  static const uint8_t kNext[7] = {0, 2, 3, 3, 5, 5, 0};
  setState(l, kNext[s]);
}

// Called after the statement's own line is listed, so the set-up words appear below it.
void Rp_listGenerated() {
  for (const Generated& g : g_generated) Ls_addedLine(g.at, g.b, 2, g.text);
  g_generated.clear();
}

void Rp_pass2(Stmt& st) {
  g_generated.clear();
  Section* sec = A->cur;
  if (st.n1 < 0 || size_t(st.n1) >= A->repeats.size()) Er_fatal(992);
  const RepeatLoop& l = *A->repeats[size_t(st.n1)];
  if (sec) {
    sec->p2Delayed = false;
    sec->p2KeptTarget = nullptr;
  }
  // checks: any failure leaves the reserved bytes zero
  bool fail = false;
  // A sound loop has reached state 0 with no error bits. States 1 to 5 mean the end label never
  // came.
  if ((l.state >= 1 && l.state <= 5) || (l.errors & 3)) {
    Er_err(460);
    // Pass 1 has already reported this as 161, so no second message is given.
    fail = true;
  } else if (l.errors & 8) {
    // Loops of fewer than four statements take their addresses from B, so data or .ORG there is
    // refused.
    fail = true;
  } else if (l.type == 1 && l.n < 4 && !l.errors &&
             (l.kindBefore == 2 || l.kindBefore == 4 || (l.kindBefore == 3 && l.fillMark == 1))) {
    Er_err(162);
    // State 6 means the end label was defined but no statement followed it.
    fail = true;
  } else if ((l.errors & 4) || l.state == 6) {
    Er_err(463);
    fail = true;
  } else if (l.type == 1) {
    // A shorter loop has fewer valid flags, so n limits the scan.
    uint32_t last = l.n < 3 ? l.n : 3;
    bool bad = l.fourth;
    for (uint32_t k = 0; k < last; k++) bad = bad || l.flags[k];
    if (bad) {
      Er_err(163);
      fail = true;
    }
  } else if (l.flags[0]) {
    Er_err(164);
    fail = true;
  }
  if (fail) return;
  uint64_t L = A->loc;
  int64_t ds, de;
  int64_t B = int64_t(l.B), F = int64_t(l.F), W1 = int64_t(l.W[0]), W4 = int64_t(l.W[3]);
  int64_t Ls = int64_t(L), Le = int64_t(L + 2);
  if (l.type == 2) {
    ds = F - Ls - 4;
    de = W1 - Le - 4;
  } else if (l.n >= 4) {
    // The hardware adds 4 to the address of LDRS or LDRE. For four or more statements the end
    // address therefore becomes W4 + 4, not the last instruction.
    ds = F - Ls - 4;
    de = W4 - Le;
  } else {
    // Short loops encode their length in the start address: B + 8, B + 6 or B + 4 for one, two or
    // three statements, with the end at B + 4. With L = 0x100, B = 0x104 and n = 1, ds is 8 and de
    // is 2, giving words 8C04 and 8E01.
    ds = B - Ls + (l.n == 1 ? 4 : l.n == 2 ? 2 : 0);
    de = B - Le;
  }
  if (ds < 0 || ds > 254 || de > 254) {
    Er_err(462);
    return;
  }
  unsigned fs = unsigned(ds >> 1) & 0xFF, fe = unsigned(de >> 1) & 0xFF;
  emitWord(uint16_t(0x8C00 + fs), L, "**** LDRS @(H'" + hex2(fs) + ",PC) ****");
  emitWord(uint16_t(0x8E00 + fe), L + 2, "**** LDRE @(H'" + hex2(fe) + ",PC) ****");
  const char* setter = l.type == 2 ? "LDRC" : "SETRC";
  if (l.countForm == 1) {
    emitWord(uint16_t((l.type == 2 ? 0x8A00 : 0x8200) + (l.countValue & 0xFF)), L + 4,
             std::string("**** ") + setter + " #H'" + hex2(l.countValue) + " ****");
  } else if (l.countForm == 2) {
    // countValue is the register number plus 1, and the number goes into bits 8 to 11: SETRC with
    // R3 gives 4314.
    emitWord(uint16_t((l.type == 2 ? 0x4034 : 0x4014) + (l.countValue - 1) * 256), L + 4,
             std::string("**** ") + setter + " R" + std::to_string(l.countValue - 1) + " ****");
  }
}

}  // namespace asmkx
