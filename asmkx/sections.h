// asmkx: sections, their images, relocations and literal pools; the location counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arena.h"
#include "image.h"
#include "expr.h"

namespace asmkx {

struct Symbol;

enum SectKind : uint8_t { SK_CODE, SK_DATA, SK_STACK, SK_DUMMY };

struct RelocEntry {
  Symbol* sym;  // null: no symbol
  Section* sect; // when set, the entry names this section's symbol
  uint8_t type;
  int64_t value;
};
struct RelocRecord {
  uint32_t offset;
  SmallVec<RelocEntry, 1> entries;  // most relocations are one entry
};

struct LiteralEntry {
  Symbol* label;
  int size;   // 2 or 4
  Expr expr;
  std::vector<uint32_t> lines;  // source lines of the loads that use it (kept for the listing)
};

struct Section {
  explicit Section(Arena* arena) : relocs(ArenaAlloc<RelocRecord>(arena)) {}
  std::string name;
  Symbol* sym = nullptr;
  SectKind kind = SK_CODE;
  bool absolute = false;
  uint64_t start = 0;
  uint64_t highest = 0;   // highest location reached
  uint64_t size = 0;      // pass-1 end
  uint64_t alignment = 4;
  bool oddWarned = false;
  bool hasCode = false;
  bool orgInCode = false;
  // delay-slot state: location of the last delayed branch (pass 1 / pass 2)
  bool p1Delayed = false;
  uint64_t p1DelayAt = 0;
  bool p2Delayed = false;
  uint64_t p2DelayAt = 0;
  const Expr* p2KeptTarget = nullptr;
  Expr p2Kept;  // the delayed branch's target that p2KeptTarget points to
  SectionImage image;
  // kept to the end of the run: taken from the run's arena, growing without
  // moving the records taken so far
  std::deque<RelocRecord, ArenaAlloc<RelocRecord>> relocs;
  std::vector<LiteralEntry> pool;   // the pending pool: its entries, one per distinct literal
  // offsets of the words that a MOV.W @(disp,PC) of this section loads: the
  // load sign-extends them, so their relocations take the signed 16-bit check
  std::vector<uint64_t> wordLoadTargets;
  uint8_t poolState = 0;            // 0 empty, 1 entries, 2 after an unconditional branch, 3 after its delay slot
  bool poolAllowed = false;         // the branch is a literal point
  bool inRepeatLoop = false;        // a DSP repeat loop is open beyond its set-up
  int repeatCurrent = -1;           // the section's current repeat loop (index in Run::repeats), -1 none
  // filled address ranges of pass 2 and the overlap state
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  int curRange = -1;
  uint64_t limit = 0;
  bool hasLimit = false;
  bool overlapReported = false;
  int number = 0;     // object section number
  int elfIndex = 0;
  int relaIndex = 0;
  int order = 0;      // creation order
  // extended mode: the section's fragments (indices in the span state), the
  // ORG-used flag and the number of span records so far
  std::vector<uint32_t> frags;
  bool orgUsed = false;
  uint32_t spanCount = 0;
};


// sections.cpp
void Sc_ensure();
Section* Sc_create(const std::string& name, SectKind kind, bool absolute, uint64_t addr, uint64_t align);
void Sc_enter(Section* s);
void Sc_leave();
void Sc_advance(uint64_t size);
void Sc_newRange(uint64_t at, bool report);
void Sc_emit(const uint8_t* bytes, size_t len, int mode, uint64_t at);
void Sc_fill(const uint8_t* bytes, size_t len, uint64_t count, int mode);
uint8_t Sc_objEndian();  // 1 big, 2 little

}  // namespace asmkx
