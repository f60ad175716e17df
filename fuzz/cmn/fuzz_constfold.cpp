// Differential fuzzing of the constant folder: the input supplies an
// operation, the target's FPU setting and the operand bit patterns; floating
// results must match the host's IEEE arithmetic bit for bit under the same
// rounding (denormals-are-zero is modelled by flushing the host's operands
// and results; an overflow under round-toward-zero is infinity on the
// target), integer and fixed-point entries must run clean under the
// sanitizers.
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cmn/arith.h"
#include "cmn/cominf.h"
#include "cmn/fixed.h"

namespace {

bool floatNan(uint32_t v) { return (v & 0x7FFFFFFFu) > 0x7F800000u; }
bool doubleNan(uint64_t v) { return (v & 0x7FFFFFFFFFFFFFFFu) > 0x7FF0000000000000u; }
uint64_t dbits(const uint32_t* w) { return (uint64_t(w[0]) << 32) | w[1]; }
void dcell(uint64_t v, uint32_t* w) {
  w[0] = uint32_t(v >> 32);
  w[1] = uint32_t(v);
}

bool flush = false, chop = false;
uint32_t flushF(uint32_t v) { return flush && (v & 0x7F800000u) == 0 ? v & 0x80000000u : v; }
uint64_t flushD(uint64_t v) { return flush && (v & 0x7FF0000000000000u) == 0 ? v & 0x8000000000000000u : v; }

void expectFloat(uint32_t got, float host) {
  uint32_t h = flushF(std::bit_cast<uint32_t>(host));
  if (chop && (h & 0x7FFFFFFFu) == 0x7F7FFFFFu && got == ((h & 0x80000000u) | 0x7F800000u)) return;
  if (floatNan(h) ? got != CNS_FLOAT_NAN : got != h) std::abort();
}
void expectDouble(const uint32_t* got, double host) {
  uint64_t h = flushD(std::bit_cast<uint64_t>(host));
  if (chop && (h & 0x7FFFFFFFFFFFFFFFu) == 0x7FEFFFFFFFFFFFFFu &&
      dbits(got) == ((h & 0x8000000000000000u) | 0x7FF0000000000000u))
    return;
  if (doubleNan(h) ? dbits(got) != 0x7FF0000000000001u : dbits(got) != h) std::abort();
}

// The host operations sit behind a call so that they run under the
// rounding mode set for this input.
[[gnu::noinline]] float hf(int op, float a, float b) {
  volatile float x = a, y = b;
  return op == 0 ? x + y : op == 1 ? x - y : op == 2 ? x * y : x / y;
}
[[gnu::noinline]] double hd(int op, double a, double b) {
  volatile double x = a, y = b;
  return op == 0 ? x + y : op == 1 ? x - y : op == 2 ? x * y : x / y;
}
[[gnu::noinline]] float narrow(double d) {
  volatile double x = d;
  return float(x);
}
[[gnu::noinline]] float i2f(int64_t v) {
  volatile int64_t x = v;
  return float(x);
}
[[gnu::noinline]] double u2d(uint64_t v) {
  volatile uint64_t x = v;
  return double(x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 18) return 0;
  static COMINF* record = Cominf_New();
  uint8_t op = data[0];
  // The KXE model: doubles follow the FPU settings as floats do.
  uint8_t fpu = data[17] & 3;
  record->cpu_type = 4;
  record->fpu_type = int8_t(fpu);
  record->fix_round = (data[17] >> 2) & 1;
  record->dsp_option = data[17] & 8;
  flush = fpu & 1;
  chop = fpu & 2;
  std::fesetround(chop ? FE_TOWARDZERO : FE_TONEAREST);
  uint64_t x, y;
  std::memcpy(&x, data + 1, 8);
  std::memcpy(&y, data + 9, 8);
  uint32_t fa = uint32_t(x), fb = uint32_t(y), fr;
  uint32_t da[2], db[2], dr[2];
  dcell(x, da);
  dcell(y, db);
  float hfa = std::bit_cast<float>(flushF(fa)), hfb = std::bit_cast<float>(flushF(fb));
  double hda = std::bit_cast<double>(flushD(x)), hdb = std::bit_cast<double>(flushD(y));
  int64_t ia = int64_t(x), ib = int64_t(y), ir;
  uint64_t ur;
  switch (op % 24) {
    case 0: Cns_AddFloat(&fa, &fb, &fr); expectFloat(fr, hf(0, hfa, hfb)); break;
    case 1: Cns_SubFloat(&fa, &fb, &fr); expectFloat(fr, hf(1, hfa, hfb)); break;
    case 2: Cns_MulFloat(&fa, &fb, &fr); expectFloat(fr, hf(2, hfa, hfb)); break;
    case 3: Cns_DivFloat(&fa, &fb, &fr); expectFloat(fr, hf(3, hfa, hfb)); break;
    case 4: Cns_AddDouble(da, db, dr); expectDouble(dr, hd(0, hda, hdb)); break;
    case 5: Cns_SubDouble(da, db, dr); expectDouble(dr, hd(1, hda, hdb)); break;
    case 6: Cns_MulDouble(da, db, dr); expectDouble(dr, hd(2, hda, hdb)); break;
    case 7: Cns_DivDouble(da, db, dr); expectDouble(dr, hd(3, hda, hdb)); break;
    case 8: Cns_DoubleToFloat(da, &fr); expectFloat(fr, narrow(hda)); break;
    case 9: Cns_FloatToDouble(&fa, dr); expectDouble(dr, double(hfa)); break;
    case 10: Cns_IntToFloat(&ia, &fr); expectFloat(fr, i2f(ia)); break;
    case 11: Cns_UIntToDouble(&x, dr); expectDouble(dr, u2d(x)); break;
    case 12:
      Cns_DoubleToInt(da, &ir);
      if (std::fabs(hda) < 0x1p63 && ir != int64_t(hda)) std::abort();
      break;
    case 13: {
      // The float and double compares look at the patterns; only the long
      // double compare repacks and so flushes denormals.
      int64_t t;
      Cns_LtDouble(da, db, &t);
      if (t != (std::bit_cast<double>(x) < std::bit_cast<double>(y))) std::abort();
      Cns_EqLongDouble(da, db, &t);
      if (t != (hda == hdb)) std::abort();
      Cns_GeFloat(&fa, &fb, &t);
      if (t != (std::bit_cast<float>(fa) >= std::bit_cast<float>(fb))) std::abort();
      break;
    }
    case 14: Cns_DivInt64(&ia, &ib, &ir); Cns_RemInt64(&ia, &ib, &ir); Cns_ShrInt64(&ia, &ib, &ir); Cns_ShlInt64(&ia, &ib, &ir); break;
    case 15: Cns_DivUInt64(&x, &y, &ur); Cns_ShrUInt64(&x, &ib, &ur); Cns_MulInt64(&ia, &ib, &ir); break;
    case 16: Cns_MulFixed(&fa, &fb, &fr); Cns_MulLongFixedSat(&fa, &fb, &fr); Cns_DivFixedSat(&fa, &fb, &fr); Cns_DivLongFixed(&fa, &fb, &fr); break;
    case 17: Cns_MulAccum(&ia, &ib, &ir); Cns_MulLongAccum(&ia, &ib, &ir); break;
    case 18: Cns_DivAccum(&ia, &ib, &ir); Cns_DivLongAccum(&ia, &ib, &ir); break;
    case 19: Cns_DoubleToFixed(da, &fr); Cns_DoubleToLongFixed(da, &fr); Cns_DoubleToAccum(da, &ir); Cns_DoubleToLongAccum(da, &ir); break;
    case 20: Cns_FloatToFixed(&fa, &fr); Cns_FloatToLongFixed(&fa, &fr); Cns_FloatToAccum(&fa, &ir); Cns_FloatToLongAccum(&fa, &ir); break;
    case 21: Cns_AccumToDouble(&ia, dr); expectDouble(dr, std::ldexp(u2d(ia < 0 ? uint64_t(0) - uint64_t(ia) : uint64_t(ia)), -55) * (ia < 0 ? -1.0 : 1.0)); Cns_LongAccumToFixedSat(&ia, &fr); Cns_LongAccumToAccum(&ia, &ir); break;
    case 22: Cns_AddFixedSat(&fa, &fb, &fr); Cns_SubLongFixedSat(&fa, &fb, &fr); Cns_AddAccum(&ia, &ib, &ir); Cns_SubAccum(&ia, &ib, &ir); Cns_NegFixedSat(&fa, &fr); break;
    default: Cns_CompareLongDouble(da, db); Cns_AccumToInt(&ia, &ir); Cns_IntToAccum(&ia, &ir); break;
  }
  return 0;
}
