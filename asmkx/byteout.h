// asmkx: a growing byte buffer that writes numbers with explicit width in a
// chosen byte order; the object writer and the debugging and optimizer
// sections build their bodies with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cmn/bytes.h"

namespace asmkx {

struct ByteOut {
  std::vector<uint8_t> b;
  bool little = false;
  size_t size() const { return b.size(); }
  void u8(uint8_t v) { b.push_back(v); }
  void u16(uint32_t v) {
    b.resize(b.size() + 2);
    patch16(b.size() - 2, v);
  }
  void u32(uint32_t v) {
    b.resize(b.size() + 4);
    patch32(b.size() - 4, v);
  }
  void patch16(size_t at, uint32_t v) { little ? Bytes_Put16(&b[at], v) : Bytes_Put16BE(&b[at], v); }
  void patch32(size_t at, uint32_t v) { little ? Bytes_Put32(&b[at], v) : Bytes_Put32BE(&b[at], v); }
  void bytes(const void* p, size_t n) {
    const uint8_t* q = static_cast<const uint8_t*>(p);
    b.insert(b.end(), q, q + n);
  }
  void str(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
  }
  void uleb(uint64_t v) {
    do {
      uint8_t c = uint8_t(v & 0x7F);
      v >>= 7;
      if (v) c |= 0x80;
      b.push_back(c);
    } while (v);
  }
  void sleb(int64_t v) {
    for (;;) {
      uint8_t c = uint8_t(v & 0x7F);
      v >>= 7;  // arithmetic shift keeps the sign
      bool done = (v == 0 && !(c & 0x40)) || (v == -1 && (c & 0x40));
      if (!done) c |= 0x80;
      b.push_back(c);
      if (done) break;
    }
  }
  void pad(uint64_t align) {
    if (align > 0x10000) align = 0x10000;
    while (align > 1 && b.size() % align) u8(0);
  }
};

inline size_t Bo_ulebSize(uint64_t v) {
  size_t n = 1;
  while (v >>= 7) n++;
  return n;
}
inline size_t Bo_slebSize(int64_t v) {
  ByteOut o;
  o.sleb(v);
  return o.size();
}

}  // namespace asmkx
