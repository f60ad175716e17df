// Sections and the location counter.  Every statement that has a size is
// assembled into the current section at its location; pass 2 writes the bytes
// into the section image in the object byte order and keeps the list of
// filled address ranges, so that a .ORG back into filled space is reported.
#include <algorithm>
#include <cstring>
#include <vector>

#include "object.h"
#include "run.h"
#include "sections.h"
#include "span.h"

namespace asmkx {

uint8_t Sc_objEndian() {
  if (A->opt.endian) return A->opt.endian;
  return A->dataEndian == 2 ? 2 : 1;
}

Section* Sc_create(const std::string& name, SectKind kind, bool absolute, uint64_t addr, uint64_t align) {
  A->sections.push_back(std::make_unique<Section>(&A->arena));
  Section* s = A->sections.back().get();
  s->name = name;
  s->kind = kind;
  s->absolute = absolute;
  s->start = absolute ? addr : 0;
  s->highest = s->start;
  s->alignment = align;
  s->order = int(A->sections.size());
  Symbol* sym = Sy_find(name);
  sym->flags |= SYM_SECTION | SYM_DEFINED;
  if (A->debugState != 2) sym->flags |= SYM_DEBUG;
  sym->section = s;
  sym->value = int64_t(s->start);
  s->sym = sym;
  if (A->extended && A->pass == 1) Sp_fragment(s, 0, s->start, 1);
  return s;
}

void Sc_leave() {
  if (A->cur && A->extended && A->pass == 1) Sp_leave(A->cur, A->loc);
  if (A->cur && A->loc > A->cur->highest) A->cur->highest = A->loc;
}

void Sc_enter(Section* s) {
  Sc_leave();
  A->cur = s;
  A->loc = s->highest;
  if (A->pass == 2) Sc_newRange(A->loc, false);
}

// The default section: a relocatable CODE section "P", boundary 4.
void Sc_ensure() {
  if (A->cur) return;
  Symbol* p = Sy_find("P", false);
  if (p && !(p->flags & SYM_SECTION) && (p->flags & SYM_DEFINED)) {
    Er_err(832);
    p->flags = 0;
  }
  if (p && (p->flags & SYM_SECTION)) {
    Sc_enter(p->section);
    return;
  }
  Section* s = Sc_create("P", SK_CODE, false, 0, 4);
  A->localBlock++;
  A->cur = s;
  A->loc = 0;
}

// Starts a new filled range at `at` (section entry, .ORG, .ALIGN); reports an
// overlap with what the section already filled when asked to.
void Sc_newRange(uint64_t at, bool report) {
  Section* s = A->cur;
  if (!s) return;
  // the current range ends at the location reached
  if (s->curRange >= 0 && size_t(s->curRange) < s->ranges.size()) {
    auto& r = s->ranges[size_t(s->curRange)];
    if (A->loc > r.second) r.second = A->loc;
  }
  auto& R = s->ranges;
  s->hasLimit = false;
  auto overlap = [&]() {
    s->curRange = -1;
    if (report && !s->overlapReported) {
      s->overlapReported = true;
      Er_err(528);
    }
  };
  if (R.empty()) {
    R.push_back({at, at});
    s->curRange = 0;
    return;
  }
  if (at < R.front().first) return overlap();
  if (at == R.front().first) {
    R.front() = {at, at};
    s->curRange = 0;
    if (R.size() > 1) {
      s->limit = R[1].first;
      s->hasLimit = true;
    }
    return;
  }
  if (at >= R.back().second) {
    R.push_back({at, at});
    s->curRange = int(R.size() - 1);
    return;
  }
  for (size_t i = 0; i < R.size(); i++) {
    if (at > R[i].first && at < R[i].second) return overlap();
    if (i + 1 < R.size() && at >= R[i].second && at < R[i + 1].first) {
      R.insert(R.begin() + long(i + 1), {at, at});
      s->curRange = int(i + 1);
      s->limit = R[i + 2].first;
      s->hasLimit = true;
      return;
    }
  }
  overlap();
}

void Sc_advance(uint64_t size) {
  if (size == 0) return;
  uint64_t before = A->loc;
  A->loc += size;
  if (A->pass != 2) return;
  Section* s = A->cur;
  if ((before >> 32) != 0 || (A->loc >> 32) != 0) {
    if (!(A->loc == (uint64_t(1) << 32) && (before >> 32) == 0 && s && s->start != 0)) {
      Er_err(104);
      return;
    }
  }
  if (s && s->hasLimit && !s->overlapReported && A->loc > s->limit) {
    s->overlapReported = true;
    Er_err(528);
  }
  if (s && s->curRange >= 0 && size_t(s->curRange) < s->ranges.size() && A->loc > s->ranges[size_t(s->curRange)].second)
    s->ranges[size_t(s->curRange)].second = A->loc;
}

// Writes one item at `at` in the current section, reordered for the object
// byte order: mode 0 as is, 1 item order, 2 halfword order.
void Sc_emit(const uint8_t* bytes, size_t len, int mode, uint64_t at) {
  Section* s = A->cur;
  if (!s || s->kind == SK_DUMMY || s->kind == SK_STACK || A->pass != 2) return;
  uint64_t off = at - s->start;
  if ((off >> 32) != 0) Er_fatal(904, Ob_fileName());
  uint8_t buf[16];
  const uint8_t* src = bytes;
  if (Sc_objEndian() == 2 && mode != 0 && len % 2 == 0 && len <= sizeof buf) {
    if (mode == 1) {
      for (size_t i = 0; i < len; i++) buf[i] = bytes[len - 1 - i];
    } else {
      for (size_t i = 0; i + 1 < len; i += 2) {
        buf[i] = bytes[i + 1];
        buf[i + 1] = bytes[i];
      }
    }
    src = buf;
  }
  if (len) s->image.write(off, src, len);
  if (A->ls) Ls_bytes(at, src, len);
}

// Writes `count` copies of one item from the current location on and
// advances past them (block data, repeated strings).
void Sc_fill(const uint8_t* bytes, size_t len, uint64_t count, int mode) {
  Section* s = A->cur;
  if (!s || len == 0 || count == 0) return;
  if (s->kind != SK_DUMMY && s->kind != SK_STACK && A->pass == 2) {
    Sc_emit(bytes, len, mode, A->loc);  // the first copy fixes the byte order and the room
    uint64_t off = A->loc - s->start;
    if (((off + uint64_t(len) * count) >> 32) != 0) Er_fatal(904, Ob_fileName());
    std::vector<uint8_t> item(len);
    s->image.read(off, item.data(), len);  // the first copy as the object byte order has it
    bool zero = std::all_of(item.begin(), item.end(), [](uint8_t b) { return b == 0; });
    // zeros are what the image reads where nothing was written
    if (!zero)
      for (uint64_t i = 1; i < count; i++) s->image.write(off + i * len, item.data(), len);
    // the listing shows at most 256 bytes of a statement
    if (A->ls)
      for (uint64_t i = 1; i < count && i * len < 256; i++) Ls_bytes(A->loc + i * len, item.data(), len);
  }
  Sc_advance(uint64_t(len) * count);
}

}  // namespace asmkx
