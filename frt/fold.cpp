// Constant folding.  Integer values are held in 64 bits and normalised to
// the width of their type after every operation that can leave bits above
// it, exactly as the target computes them.
#include "frt/fold.h"

int64_t cut_int(int64_t value, int code) {
  int bits;
  switch (code & 0xFF) {
    case 0x00: case 0x01: bits = 8; break;
    case 0x02: case 0x03: bits = 16; break;
    case 0x04: case 0x05: case 0x06: case 0x07: bits = 32; break;
    default: return value;
  }
  uint64_t mask = (1ULL << bits) - 1;
  uint64_t u = static_cast<uint64_t>(value) & mask;
  if (!(code & 1) && ((u >> (bits - 1)) & 1)) u |= ~mask;
  return static_cast<int64_t>(u);
}
