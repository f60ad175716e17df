// Floating constant folding checked against worked cases and against the
// host's IEEE arithmetic, which must agree bit for bit wherever the target
// settings do not differ from IEEE (no flushing, nearest-even or toward-zero
// rounding short of overflow).
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "cmn/arith.h"
#include "test_arith_target.h"

namespace {

uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }
float fval(uint32_t u) { return std::bit_cast<float>(u); }
struct D {
  uint32_t w[2];
};
D dcell(double d) {
  uint64_t u = std::bit_cast<uint64_t>(d);
  return D{{uint32_t(u >> 32), uint32_t(u)}};
}
D dcellBits(uint64_t u) { return D{{uint32_t(u >> 32), uint32_t(u)}}; }
uint64_t dbits(const uint32_t* w) { return (uint64_t(w[0]) << 32) | w[1]; }
double dval(const uint32_t* w) { return std::bit_cast<double>(dbits(w)); }

Cns_TargetSettings target(uint8_t fpu, int16_t cpu = 0, uint8_t advance = 0) {
  Cns_TargetSettings t;
  t.cpu_type = cpu;
  t.fpu_type = fpu;
  t.advance_mode = advance;
  return t;
}

class ArithFloat : public TargetRecordTest {
 protected:
  void TearDown() override {
    std::fesetround(FE_TONEAREST);
    TargetRecordTest::TearDown();
  }
};

enum Op { ADD, SUB, MUL, DIV };
const char* opName[] = {"+", "-", "*", "/"};

typedef const_status (*FloatOp)(const uint32_t*, const uint32_t*, uint32_t*);
const FloatOp floatOps[] = {Cns_AddFloat, Cns_SubFloat, Cns_MulFloat, Cns_DivFloat};
const FloatOp doubleOps[] = {Cns_AddDouble, Cns_SubDouble, Cns_MulDouble, Cns_DivDouble};

// The host computations sit behind a call boundary so that they run after
// the rounding mode has been set.
[[gnu::noinline]] float hostFloat(Op op, float a, float b) {
  volatile float x = a, y = b;
  switch (op) {
    case ADD: return x + y;
    case SUB: return x - y;
    case MUL: return x * y;
    default: return x / y;
  }
}
[[gnu::noinline]] double hostDouble(Op op, double a, double b) {
  volatile double x = a, y = b;
  switch (op) {
    case ADD: return x + y;
    case SUB: return x - y;
    case MUL: return x * y;
    default: return x / y;
  }
}

TEST_F(ArithFloat, WorkedCases) {
  struct Case {
    Op op;
    uint32_t a, b;
    uint8_t fpu;
    uint32_t result;
    const_status status;
  } cases[] = {
      {ADD, 0x3F800000, 0x33800000, 0, 0x3F800000, 0},  // 1 + 2^-24: tie to even
      {ADD, 0x3F800000, 0x33C00000, 0, 0x3F800001, 0},  // 1 + 3*2^-25 rounds up
      {ADD, 0x3F800000, 0x33800000, 2, 0x3F800000, 0},
      {ADD, 0x3F800000, 0x33C00000, 2, 0x3F800000, 0},
      {ADD, 0x40490FDB, 0xC0490FDB, 0, 0x00000000, 0},  // x + (-x) = +0
      {ADD, 0x80000000, 0x80000000, 0, 0x80000000, 0},  // -0 + -0
      {SUB, 0x80000000, 0x00000000, 0, 0x80000000, 0},  // -0 - +0
      {ADD, 0x00000000, 0x80000000, 0, 0x00000000, 0},
      {ADD, 0x7F800000, 0xFF800000, 0, 0x7F800001, 1},  // inf - inf
      {DIV, 0x3F800000, 0x00000000, 0, 0x7F800000, 4},  // 1 / 0
      {DIV, 0xBF800000, 0x00000000, 0, 0xFF800000, 4},
      {DIV, 0x00000000, 0x00000000, 0, 0x7F800001, 1},
      {MUL, 0x7F800000, 0x00000000, 0, 0x7F800001, 1},
      {DIV, 0x7F800000, 0x00000000, 0, 0x7F800000, 0},  // inf / 0
      {MUL, 0x7F7FFFFF, 0x40000000, 0, 0x7F800000, 2},  // FLT_MAX * 2
      {MUL, 0xFF7FFFFF, 0x40000000, 2, 0xFF800000, 2},  // overflow is infinity under chop too
      {DIV, 0x00800000, 0x4E800000, 0, 0x00000000, 3},  // 2^-126 / 2^30
      {DIV, 0x80800000, 0x4E800000, 0, 0x80000000, 3},
      {DIV, 0x00800000, 0x4B000000, 0, 0x00000001, 0},  // 2^-126 / 2^23
      {DIV, 0x00800000, 0x4B000000, 1, 0x00000000, 0},  // ... flushed
      {DIV, 0x00FFFFFF, 0x40000000, 0, 0x00800000, 0},  // tie at the denormal limit
      {ADD, 0x00000001, 0x00000001, 0, 0x00000002, 0},
      {ADD, 0x00000001, 0x3F800000, 1, 0x3F800000, 0},  // a flushed operand is zero: b returned
      {ADD, 0x00000001, 0x80000002, 1, 0x00000000, 0},  // both flushed: zero, sign AND
      {ADD, 0x80000001, 0x80000002, 1, 0x80000000, 0},
      {MUL, 0x7FC00000, 0x3F800000, 0, 0x7F800001, 1},  // any NaN gives the one pattern
      {ADD, 0xFFFFFFFF, 0x3F800000, 0, 0x7F800001, 1},
      {MUL, 0xFF800000, 0x3F800000, 0, 0xFF800000, 0},
      {DIV, 0x3F800000, 0x7F800000, 0, 0x00000000, 0},
      {DIV, 0xBF800000, 0x7F800000, 0, 0x80000000, 0},
      {DIV, 0x7F800000, 0xFF800000, 0, 0x7F800001, 1},
      {DIV, 0x7F800000, 0x40000000, 0, 0x7F800000, 0},
      {MUL, 0x00000000, 0xBF800000, 0, 0x80000000, 0},
  };
  for (const Case& c : cases) {
    setTarget(target(c.fpu));
    uint32_t r = 0xDEADBEEF;
    const_status st = floatOps[c.op](&c.a, &c.b, &r);
    EXPECT_EQ(r, c.result) << std::hex << c.a << opName[c.op] << c.b << " fpu " << int(c.fpu);
    EXPECT_EQ(st, c.status) << std::hex << c.a << opName[c.op] << c.b << " fpu " << int(c.fpu);
  }
}

TEST_F(ArithFloat, DoubleFpuRuleDecidesDenormalsAndRounding) {
  // 2^-1074 (the smallest denormal) + 2^-1074.
  D a = dcellBits(1), r;
  struct Model {
    int16_t cpu;
    uint8_t fpu, advance;
    bool rule;
  } models[] = {
      {0, 3, 0, false}, {2, 7, 1, false}, {1, 3, 0, false}, {1, 3, 2, false},  // KXM without FPU bit
      {1, 7, 2, true},                                                      // KXMFPU
      {4, 3, 0, true},                                                      // KXE
  };
  for (const Model& m : models) {
    setTarget(target(m.fpu, m.cpu, m.advance));
    EXPECT_EQ(Cns_DoubleFpuRule(), m.rule) << m.cpu;
    EXPECT_EQ(Cns_AddDouble(a.w, a.w, r.w), 0);
    EXPECT_EQ(dbits(r.w), m.rule ? 0 : 2) << m.cpu;
    // 1 + 3*2^-54 rounds up unless chopped.
    D one = dcell(1.0), small = dcell(3.0 * std::ldexp(1.0, -54));
    Cns_AddDouble(one.w, small.w, r.w);
    EXPECT_EQ(dbits(r.w), m.rule ? 0x3FF0000000000000u : 0x3FF0000000000001u) << m.cpu;
  }
  // Denormal double compares equal to zero only under the rule (long double compare).
  D zero = dcell(0.0);
  int64_t t;
  setTarget(target(1, 0));
  Cns_EqLongDouble(a.w, zero.w, &t);
  EXPECT_EQ(t, 0);
  setTarget(target(1, 4));
  Cns_EqLongDouble(a.w, zero.w, &t);
  EXPECT_EQ(t, 1);
  Cns_EqDouble(a.w, zero.w, &t);  // the pattern compare does not flush
  EXPECT_EQ(t, 0);
}

TEST_F(ArithFloat, NegateNotAndCompareSpecials) {
  uint32_t r;
  uint32_t nan = 0x7FC00000, inf = 0x7F800000, mzero = 0x80000000, zero = 0, one = 0x3F800000;
  EXPECT_EQ(Cns_NegFloat(&nan, &r), 1);
  EXPECT_EQ(r, CNS_FLOAT_NAN);
  EXPECT_EQ(Cns_NegFloat(&inf, &r), 0);
  EXPECT_EQ(r, 0xFF800000u);
  EXPECT_EQ(Cns_NegFloat(&zero, &r), 0);
  EXPECT_EQ(r, 0x80000000u);
  D dnan = dcellBits(0xFFF8000000000000u), dr;
  EXPECT_EQ(Cns_NegDouble(dnan.w, dr.w), 1);
  EXPECT_EQ(dbits(dr.w), 0x7FF0000000000001u);
  D d1 = dcell(1.5);
  Cns_NegDouble(d1.w, dr.w);
  EXPECT_EQ(dval(dr.w), -1.5);

  int64_t t;
  Cns_NotFloat(&mzero, &t);
  EXPECT_EQ(t, 1);
  Cns_NotFloat(&nan, &t);
  EXPECT_EQ(t, 0);
  D dm0 = dcell(-0.0);
  Cns_NotDouble(dm0.w, &t);
  EXPECT_EQ(t, 1);

  EXPECT_EQ(Cns_EqFloat(&nan, &one, &t), 0);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(Cns_NeFloat(&nan, &nan, &t), 0);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(Cns_LtFloat(&nan, &one, &t), 1);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(Cns_GeDouble(dnan.w, d1.w, &t), 1);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(Cns_EqFloat(&mzero, &zero, &t), 0);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(Cns_CompareLongDouble(dnan.w, d1.w), -1);
  EXPECT_EQ(Cns_CompareFloat(&mzero, &zero), 1);
}

// Operands that exercise every path: zeros, denormals, the limits, ties.
std::vector<uint32_t> hardFloats() {
  return {0x00000000, 0x80000000, 0x00000001, 0x80000001, 0x007FFFFF, 0x00800000, 0x00800001, 0x00FFFFFF,
          0x3F800000, 0xBF800000, 0x3F800001, 0x3F7FFFFF, 0x33800000, 0x33C00000, 0x34000000, 0x7F7FFFFF,
          0xFF7FFFFF, 0x7F000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0x7F800001, 0x40000000, 0x3F000000,
          0x4B000000, 0x4B800000, 0x5F000000, 0x5F800000, 0x1F800000, 0x0C000000, 0x40490FDB, 0x3EAAAAAB};
}
std::vector<uint64_t> hardDoubles() {
  return {0x0000000000000000u, 0x8000000000000000u, 0x0000000000000001u, 0x8000000000000001u,
          0x000FFFFFFFFFFFFFu, 0x0010000000000000u, 0x0010000000000001u, 0x001FFFFFFFFFFFFFu,
          0x3FF0000000000000u, 0xBFF0000000000000u, 0x3FF0000000000001u, 0x3FEFFFFFFFFFFFFFu,
          0x3CA0000000000000u, 0x3CA8000000000000u, 0x7FEFFFFFFFFFFFFFu, 0xFFEFFFFFFFFFFFFFu,
          0x7FF0000000000000u, 0xFFF0000000000000u, 0x7FF8000000000000u, 0x7FF0000000000001u,
          0x4000000000000000u, 0x3FE0000000000000u, 0x4330000000000000u, 0x43E0000000000000u,
          0x43F0000000000000u, 0x3810000000000000u, 0x36A0000000000000u, 0x400921FB54442D18u,
          0x47EFFFFFE0000000u, 0x3FD5555555555555u};
}

uint32_t randomFloat(std::mt19937_64& rng) {
  switch (rng() % 4) {
    case 0: return uint32_t(rng());
    case 1: return uint32_t(rng()) & 0x807FFFFFu;                               // denormals
    case 2: return (uint32_t(rng()) & 0x81FFFFFFu) | (uint32_t(120 + rng() % 16) << 23);  // near 1
    default: {
      std::vector<uint32_t> h = hardFloats();
      uint32_t v = h[rng() % h.size()];
      return (v & 0x7F800000u) == 0x7F800000u ? v : v + uint32_t(rng() % 5) - 2;
    }
  }
}
uint64_t randomDouble(std::mt19937_64& rng) {
  switch (rng() % 4) {
    case 0: return rng();
    case 1: return rng() & 0x800FFFFFFFFFFFFFu;
    case 2: return (rng() & 0x801FFFFFFFFFFFFFu) | (uint64_t(1016 + rng() % 16) << 52);
    default: {
      std::vector<uint64_t> h = hardDoubles();
      uint64_t v = h[rng() % h.size()];
      return (v & 0x7FF0000000000000u) == 0x7FF0000000000000u ? v : v + rng() % 5 - 2;
    }
  }
}

bool floatIsNan(uint32_t v) { return (v & 0x7FFFFFFFu) > 0x7F800000u; }
bool doubleIsNan(uint64_t v) { return (v & 0x7FFFFFFFFFFFFFFFu) > 0x7FF0000000000000u; }

// Denormals-are-zero on the host side: a denormal operand counts as a zero
// of its sign, and a denormal result (already rounded at denormal
// precision, as the target does before flushing) becomes a zero of its sign.
uint32_t flushFloat(uint32_t v) { return (v & 0x7F800000u) == 0 ? v & 0x80000000u : v; }
uint64_t flushDouble(uint64_t v) { return (v & 0x7FF0000000000000u) == 0 ? v & 0x8000000000000000u : v; }

enum : uint8_t { FLUSH = 1, CHOP = 2 };
const char* modeName(uint8_t fpu) {
  static const char* names[] = {"", " flush", " chop", " flush+chop"};
  return names[fpu & 3];
}

// Checks one target result against the host; under chop an overflow is
// infinity on the target where IEEE gives the largest finite value.
void checkFloat(Op op, uint32_t a, uint32_t b, uint8_t fpu) {
  uint32_t r;
  const_status st = floatOps[op](&a, &b, &r);
  bool flush = fpu & FLUSH, chop = fpu & CHOP;
  uint32_t ha = flush ? flushFloat(a) : a, hb = flush ? flushFloat(b) : b;
  uint32_t h = fbits(hostFloat(op, fval(ha), fval(hb)));
  if (flush) h = flushFloat(h);
  if (floatIsNan(h)) {
    ASSERT_EQ(r, CNS_FLOAT_NAN) << std::hex << a << opName[op] << b;
    ASSERT_EQ(st, 1);
    return;
  }
  if (chop && (h & 0x7FFFFFFFu) == 0x7F7FFFFFu && st == CNS_OVERFLOW) {
    ASSERT_EQ(r, (h & 0x80000000u) | 0x7F800000u);
    return;
  }
  ASSERT_EQ(r, h) << std::hex << a << opName[op] << b << modeName(fpu);
  if ((h & 0x7FFFFFFFu) == 0x7F800000u && (a & 0x7FFFFFFFu) < 0x7F800000u && (b & 0x7FFFFFFFu) < 0x7F800000u) {
    ASSERT_TRUE(st == 2 || st == 4);
  }
}

void checkDouble(Op op, uint64_t a, uint64_t b, uint8_t fpu) {
  D x = dcellBits(a), y = dcellBits(b), r;
  const_status st = doubleOps[op](x.w, y.w, r.w);
  bool flush = fpu & FLUSH, chop = fpu & CHOP;
  uint64_t ha = flush ? flushDouble(a) : a, hb = flush ? flushDouble(b) : b;
  uint64_t h = std::bit_cast<uint64_t>(hostDouble(op, std::bit_cast<double>(ha), std::bit_cast<double>(hb)));
  if (flush) h = flushDouble(h);
  if (doubleIsNan(h)) {
    ASSERT_EQ(dbits(r.w), 0x7FF0000000000001u) << std::hex << a << opName[op] << b;
    ASSERT_EQ(st, 1);
    return;
  }
  if (chop && (h & 0x7FFFFFFFFFFFFFFFu) == 0x7FEFFFFFFFFFFFFFu && st == CNS_OVERFLOW) return;
  ASSERT_EQ(dbits(r.w), h) << std::hex << a << opName[op] << b << modeName(fpu);
}

TEST_F(ArithFloat, AgreesWithHostFloat) {
  std::vector<uint32_t> h = hardFloats();
  std::mt19937_64 rng(20261215);
  for (uint8_t fpu = 0; fpu < 4; ++fpu) {
    setTarget(target(fpu));
    std::fesetround((fpu & CHOP) ? FE_TOWARDZERO : FE_TONEAREST);
    for (int op = ADD; op <= DIV; ++op) {
      for (uint32_t a : h)
        for (uint32_t b : h) ASSERT_NO_FATAL_FAILURE(checkFloat(Op(op), a, b, fpu));
      for (int i = 0; i < 4000; ++i) ASSERT_NO_FATAL_FAILURE(checkFloat(Op(op), randomFloat(rng), randomFloat(rng), fpu));
    }
  }
}

TEST_F(ArithFloat, AgreesWithHostDouble) {
  std::vector<uint64_t> h = hardDoubles();
  std::mt19937_64 rng(7);
  for (uint8_t fpu = 0; fpu < 4; ++fpu) {
    // Doubles follow the FPU settings only on the double-FPU models (KXE).
    setTarget(target(fpu, fpu ? 4 : 0));
    std::fesetround((fpu & CHOP) ? FE_TOWARDZERO : FE_TONEAREST);
    for (int op = ADD; op <= DIV; ++op) {
      for (uint64_t a : h)
        for (uint64_t b : h) ASSERT_NO_FATAL_FAILURE(checkDouble(Op(op), a, b, fpu));
      for (int i = 0; i < 4000; ++i) ASSERT_NO_FATAL_FAILURE(checkDouble(Op(op), randomDouble(rng), randomDouble(rng), fpu));
    }
  }
}

[[gnu::noinline]] float hostNarrow(double d) {
  volatile double x = d;
  return float(x);
}
[[gnu::noinline]] float hostI2F(int64_t v) {
  volatile int64_t x = v;
  return float(x);
}
[[gnu::noinline]] float hostU2F(uint64_t v) {
  volatile uint64_t x = v;
  return float(x);
}
[[gnu::noinline]] double hostI2D(int64_t v) {
  volatile int64_t x = v;
  return double(x);
}
[[gnu::noinline]] double hostU2D(uint64_t v) {
  volatile uint64_t x = v;
  return double(x);
}

TEST_F(ArithFloat, ConversionsAgreeWithHost) {
  std::mt19937_64 rng(99);
  std::vector<uint64_t> dh = hardDoubles();
  std::vector<uint32_t> fh = hardFloats();
  for (uint8_t fpu = 0; fpu < 4; ++fpu) {
    bool chop = fpu & CHOP, flush = fpu & FLUSH;
    setTarget(target(fpu, fpu ? 4 : 0));
    std::fesetround(chop ? FE_TOWARDZERO : FE_TONEAREST);
    for (int i = 0; i < 6000; ++i) {
      uint64_t d = i < int(dh.size()) ? dh[i] : randomDouble(rng);
      if (i % 3 == 0 && i >= int(dh.size())) d = (d & 0x800FFFFFFFFFFFFFu) | (uint64_t(874 + rng() % 30) << 52);
      D c = dcellBits(d);
      uint32_t f;
      const_status st = Cns_DoubleToFloat(c.w, &f);
      uint32_t hf = fbits(hostNarrow(std::bit_cast<double>(flush ? flushDouble(d) : d)));
      if (flush) hf = flushFloat(hf);
      if (floatIsNan(hf)) {
        ASSERT_EQ(f, CNS_FLOAT_NAN);
        ASSERT_EQ(st, 1);
      } else if (!(chop && st == CNS_OVERFLOW)) {
        ASSERT_EQ(f, hf) << std::hex << d;
      }

      uint32_t fv = i < int(fh.size()) ? fh[i] : randomFloat(rng);
      D wide;
      st = Cns_FloatToDouble(&fv, wide.w);
      if (floatIsNan(fv)) {
        ASSERT_EQ(dbits(wide.w), 0x7FF0000000000001u);
        ASSERT_EQ(st, 1);
      } else {
        uint32_t hv = flush ? flushFloat(fv) : fv;
        ASSERT_EQ(dval(wide.w), double(fval(hv))) << std::hex << fv;
        ASSERT_EQ(dbits(wide.w) >> 63, fv >> 31);
        ASSERT_EQ(st, 0);
      }

      int64_t iv = int64_t(rng()) >> (rng() % 64);
      uint64_t uv = rng() >> (rng() % 64);
      uint32_t r;
      Cns_IntToFloat(&iv, &r);
      ASSERT_EQ(r, fbits(hostI2F(iv))) << iv;
      Cns_UIntToFloat(&uv, &r);
      ASSERT_EQ(r, fbits(hostU2F(uv))) << uv;
      D rd;
      Cns_IntToDouble(&iv, rd.w);
      ASSERT_EQ(dval(rd.w), hostI2D(iv)) << iv;
      Cns_UIntToDouble(&uv, rd.w);
      ASSERT_EQ(dval(rd.w), hostU2D(uv)) << uv;
      bool dropped = uv && ((uv << std::countl_zero(uv)) & 0x7FF);
      ASSERT_EQ(Cns_UIntToDouble(&uv, rd.w), dropped ? CNS_INEXACT : CNS_OK) << uv;
    }
  }
}

TEST_F(ArithFloat, FloatingToIntegerTruncates) {
  std::mt19937_64 rng(5);
  for (int i = 0; i < 5000; ++i) {
    uint64_t d = randomDouble(rng);
    d = (d & 0x800FFFFFFFFFFFFFu) | (uint64_t(1000 + rng() % 86) << 52);
    D c = dcellBits(d);
    int64_t r;
    ASSERT_EQ(Cns_DoubleToInt(c.w, &r), 0);
    ASSERT_EQ(r, int64_t(std::bit_cast<double>(d))) << std::hex << d;
    uint32_t f = (uint32_t(rng()) & 0x807FFFFFu) | (uint32_t(100 + rng() % 90) << 23);
    ASSERT_EQ(Cns_FloatToInt(&f, &r), 0);
    ASSERT_EQ(r, int64_t(fval(f))) << std::hex << f;
  }
  struct Case {
    uint32_t f;
    int64_t result;
    const_status status;
  } cases[] = {
      {0xBFC00000, -1, 0},                         // -1.5f
      {0x5FC00000, int64_t(0x8000000000000000u), 0},  // 1.5 * 2^64: low 64 bits
      {0x7149F2CA, 0, 0},                          // 1e30f
      {0x7F800000, 0, 1},
      {0x7FC00000, 0, 1},
      {0x00000000, 0, 0},
      {0x3F7FFFFF, 0, 0},
  };
  for (const Case& c : cases) {
    int64_t r = 77;
    EXPECT_EQ(Cns_FloatToInt(&c.f, &r), c.status) << std::hex << c.f;
    EXPECT_EQ(r, c.result) << std::hex << c.f;
  }
  D inf = dcell(INFINITY);
  uint64_t ur;
  EXPECT_EQ(Cns_LongDoubleToUInt(inf.w, &ur), 1);
  D big = dcell(18446744073709549568.0);  // just below 2^64
  EXPECT_EQ(Cns_LongDoubleToUInt(big.w, &ur), 0);
  EXPECT_EQ(ur, 18446744073709549568u);
}

TEST_F(ArithFloat, IntegerToFloatingStatuses) {
  uint64_t two63 = uint64_t(1) << 63;
  uint32_t r;
  EXPECT_EQ(Cns_UIntToFloat(&two63, &r), 0);
  EXPECT_EQ(r, 0x5F000000u);
  int64_t v = (1 << 24) + 1;
  EXPECT_EQ(Cns_IntToFloat(&v, &r), 5);
  EXPECT_EQ(r, 0x4B800000u);
  int64_t minv = INT64_MIN;
  EXPECT_EQ(Cns_IntToFloat(&minv, &r), 0);
  EXPECT_EQ(r, 0xDF000000u);
  D d;
  int64_t big = (int64_t(1) << 53) + 1;
  EXPECT_EQ(Cns_IntToLongDouble(&big, d.w), 5);
  int64_t zero = 0;
  EXPECT_EQ(Cns_IntToDouble(&zero, d.w), 0);
  EXPECT_EQ(dbits(d.w), 0u);
}

TEST_F(ArithFloat, NarrowingStatuses) {
  struct Case {
    double value;
    uint8_t fpu;
    uint32_t result;
    const_status status;
  } cases[] = {
      {1e300, 0, 0x7F800000, 2},
      {-1e300, 0, 0xFF800000, 2},
      {1e-300, 0, 0x00000000, 3},
      {-1e-300, 0, 0x80000000, 3},
      {0x1p-140, 0, 0x00000200, 0},  // a float denormal
      {0x1p-140, 1, 0x00000000, 0},  // ... flushed: no underflow status
      {0x1.fffffffp127, 0, 0x7F800000, 2},
      {0x1.fffffffp127, 2, 0x7F7FFFFF, 0},  // cut toward zero: stays finite
      {1e300, 2, 0x7F800000, 2},            // toward zero, an overflow is still infinity
      {0x1.fffffep127, 0, 0x7F7FFFFF, 0},
  };
  for (const Case& c : cases) {
    setTarget(target(c.fpu));
    D d = dcell(c.value);
    uint32_t r;
    EXPECT_EQ(Cns_DoubleToFloat(d.w, &r), c.status) << c.value;
    EXPECT_EQ(r, c.result) << c.value;
  }
  setTarget(target(0));
  uint32_t fnan = 0x7FC00001, finf = 0xFF800000;
  D r;
  EXPECT_EQ(Cns_FloatToDouble(&fnan, r.w), 1);
  EXPECT_EQ(dbits(r.w), 0x7FF0000000000001u);
  EXPECT_EQ(Cns_FloatToDouble(&finf, r.w), 0);
  EXPECT_EQ(dbits(r.w), 0xFFF0000000000000u);
  D big = dcell(1e300);
  EXPECT_EQ(Cns_MulDouble(big.w, big.w, r.w), 2);
  EXPECT_EQ(dbits(r.w), 0x7FF0000000000000u);
  D tiny = dcell(1e-300);
  EXPECT_EQ(Cns_MulDouble(tiny.w, tiny.w, r.w), 3);
  EXPECT_EQ(dbits(r.w), 0u);
  D zero = dcell(0.0);
  EXPECT_EQ(Cns_DivDouble(big.w, zero.w, r.w), 4);
  EXPECT_EQ(dbits(r.w), 0x7FF0000000000000u);
}

TEST_F(ArithFloat, ComparisonsAgreeWithHost) {
  std::mt19937_64 rng(3);
  std::vector<uint64_t> dh = hardDoubles();
  std::vector<uint32_t> fh = hardFloats();
  auto checkF = [](uint32_t a, uint32_t b) {
    float x = fval(a), y = fval(b);
    int64_t t;
    bool unordered = std::isnan(x) || std::isnan(y);
    Cns_EqFloat(&a, &b, &t);
    ASSERT_EQ(t, x == y);
    Cns_NeFloat(&a, &b, &t);
    ASSERT_EQ(t, x != y);
    ASSERT_EQ(Cns_LtFloat(&a, &b, &t), unordered ? 1 : 0);
    ASSERT_EQ(t, x < y) << std::hex << a << " " << b;
    Cns_LeFloat(&a, &b, &t);
    ASSERT_EQ(t, x <= y);
    Cns_GtFloat(&a, &b, &t);
    ASSERT_EQ(t, x > y);
    Cns_GeFloat(&a, &b, &t);
    ASSERT_EQ(t, x >= y);
  };
  auto checkD = [](uint64_t a, uint64_t b) {
    double x = std::bit_cast<double>(a), y = std::bit_cast<double>(b);
    D ca = dcellBits(a), cb = dcellBits(b);
    int64_t t, u;
    Cns_LtDouble(ca.w, cb.w, &t);
    Cns_LtLongDouble(ca.w, cb.w, &u);
    ASSERT_EQ(t, x < y) << std::hex << a << " " << b;
    ASSERT_EQ(u, x < y) << std::hex << a << " " << b;
    Cns_EqDouble(ca.w, cb.w, &t);
    Cns_EqLongDouble(ca.w, cb.w, &u);
    ASSERT_EQ(t, x == y);
    ASSERT_EQ(u, x == y) << std::hex << a << " " << b;
    Cns_GeLongDouble(ca.w, cb.w, &u);
    ASSERT_EQ(u, x >= y) << std::hex << a << " " << b;
    Cns_GtDouble(ca.w, cb.w, &t);
    ASSERT_EQ(t, x > y);
  };
  for (uint32_t a : fh)
    for (uint32_t b : fh) ASSERT_NO_FATAL_FAILURE(checkF(a, b));
  for (uint64_t a : dh)
    for (uint64_t b : dh) ASSERT_NO_FATAL_FAILURE(checkD(a, b));
  for (int i = 0; i < 3000; ++i) {
    uint32_t a = randomFloat(rng);
    ASSERT_NO_FATAL_FAILURE(checkF(a, i % 2 ? randomFloat(rng) : a + uint32_t(rng() % 3) - 1));
    uint64_t b = randomDouble(rng);
    ASSERT_NO_FATAL_FAILURE(checkD(b, i % 2 ? randomDouble(rng) : b + rng() % 3 - 1));
  }
}

TEST_F(ArithFloat, MultiWordRoutines) {
  uint32_t a[3] = {0, 0xFFFFFFFF, 0xFFFFFFFF}, one[3] = {0, 0, 1};
  MP_Add(a, one, 3);
  EXPECT_EQ(a[0], 1u);
  EXPECT_EQ(a[1], 0u);
  EXPECT_EQ(a[2], 0u);
  MP_Sub(a, one, 3);
  EXPECT_EQ(a[0], 0u);
  EXPECT_EQ(a[2], 0xFFFFFFFFu);
  MP_Neg(one, 3);
  EXPECT_EQ(one[0], 0xFFFFFFFFu);
  EXPECT_EQ(one[2], 0xFFFFFFFFu);
  // Sign-magnitude order: -2 < -1 < +1, operands left unchanged.
  uint32_t m2[2] = {0x80000000, 2}, m1[2] = {0x80000000, 1}, p1[2] = {0, 1};
  EXPECT_EQ(MP_Compare(m2, m1, 2), -1);
  EXPECT_EQ(MP_Compare(m1, m2, 2), 1);
  EXPECT_EQ(MP_Compare(m1, p1, 2), -1);
  EXPECT_EQ(MP_Compare(p1, p1, 2), 0);
  EXPECT_EQ(m2[0], 0x80000000u);
  EXPECT_EQ(m2[1], 2u);
}

TEST_F(ArithFloat, ByteAndStringRoutines) {
  uint32_t w = 0x11223344, rw;
  uint16_t h = 0xA1B2, rh;
  EXPECT_EQ(Swap32(&w, &rw), 0);
  EXPECT_EQ(rw, 0x44332211u);
  EXPECT_EQ(Swap16(&h, &rh), 0);
  EXPECT_EQ(rh, 0xB2A1u);
  const char* text = "abcabc";
  EXPECT_EQ(Str_Find(text, "ca"), text + 2);
  EXPECT_EQ(Str_Find(text, ""), nullptr);
  EXPECT_EQ(Str_Find(text, "abcabcd"), nullptr);
  EXPECT_EQ(Str_Find(text, "cb"), nullptr);
  EXPECT_EQ(Str_Find(text, "abcabc"), text);
}

}  // namespace
