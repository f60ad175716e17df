// What each instruction form does, keyed by the form's name, condition, size
// and operand shapes as the decoder names them.  Operands come by position:
// o.reg[0] is the first operand's register, o.reg[1] the second's.
#include <cfenv>
#include <cmath>
#include <cstring>
#include <map>

#include "sim.h"

namespace kxsim {

namespace {

using O = const Operands&;

// Widens a value read from memory to the register's 32 bits: 0x80 of size 1 gives 0xFFFFFF80, and
// 0x7FFF of size 2 stays 0x7FFF. Size 4 falls through unchanged, so the MOVES bodies can call it
// for every size.
uint32_t sext(uint32_t v, int size) {
  if (size == 1) return uint32_t(int32_t(int8_t(v)));
  if (size == 2) return uint32_t(int32_t(int16_t(v)));
  return v;
}

// --- floating point -------------------------------------------------------

constexpr uint32_t FPSCR_PR = 1u << 19, FPSCR_SZ = 1u << 20, FPSCR_FR = 1u << 21, FPSCR_DN = 1u << 18;

// Sets the rounding mode of the host, which stays in force after the instruction, so each body
// that can round must call this before it computes and not rely on an earlier call. FLOAT FPUL,
// DRn and FCNVSD do without it, because widening to double is exact.
void roundMode(Cpu& c) {
  // the single-precision-only unit always rounds to zero
  bool zero = c.model->fpu == 1 || (c.FPSCR & 3) == 1;
  // Only the value 1 in the low two bits of FPSCR selects rounding to zero; 0, 2 and 3 all give
  // nearest.
  std::fesetround(zero ? FE_TOWARDZERO : FE_TONEAREST);
}
// Whether subnormal numbers count as zero. A model with fpu 1 flushes whatever the DN bit holds;
// the others follow the bit.
bool flushes(Cpu& c) { return c.model->fpu == 1 || (c.FPSCR & FPSCR_DN); }
// A flushed value keeps its sign, so a negative subnormal becomes -0.0. Normal numbers, infinities
// and NaNs pass through.
float ff(Cpu& c, float v) {
  if (flushes(c) && std::fpclassify(v) == FP_SUBNORMAL) return std::copysign(0.0f, v);
  return v;
}
// The test is against the range of double: 1e-40 is a normal double and stays, while the same
// value in ff is subnormal and becomes zero. FCNVDS therefore flushes twice, with D on the operand
// and with ff on the narrowed result.
double fd(Cpu& c, double v) {
  if (flushes(c) && std::fpclassify(v) == FP_SUBNORMAL) return std::copysign(0.0, v);
  return v;
}
// S and D flush the operands as they are read, setS and setD the result as it is written, so an
// arithmetic body needs no flushing of its own. FMOV, FABS, FNEG, FLDS and FSTS work on the raw
// words instead and keep subnormals and NaN patterns as they are.
float S(Cpu& c, int n) { return ff(c, c.frf(n)); }
void setS(Cpu& c, int n, float v) { c.setFrf(n, ff(c, v)); }
// n is the number of the pair as the decoder extracts it, not the register number of the
// assembler: DR6 arrives here as 3.
double D(Cpu& c, int n) { return fd(c, c.dr(n)); }
void setD(Cpu& c, int n, double v) { c.setDr(n, fd(c, v)); }

// Truncates toward zero and limits to the signed 32-bit range. The limits come first because a C++
// conversion of a value that doesn't fit is undefined. NaN must be caught on its own, since it
// fails both comparisons and would reach the cast.
uint32_t truncToInt(double v) {
  if (std::isnan(v)) return 0x80000000u;
  if (v >= 2147483648.0) return 0x7FFFFFFFu;
  // The bound is one below INT32_MIN because the cast drops the fraction: -2147483648.5 still
  // truncates to -2147483648 and may go through, while -2147483649.0 may not.
  if (v <= -2147483649.0) return 0x80000000u;
  return uint32_t(int32_t(v));
}

// One 32-bit half of a register pair, by reference, in the bank that x selects: the XF registers
// when true, the FR registers when false. Pair 3 covers registers 6 and 7, with half 0 in register
// 6.
uint32_t& frx(Cpu& c, int pair, bool x, int half) { return x ? c.xf(2 * pair + half) : c.fr(2 * pair + half); }
// The even register is the upper half of the 64-bit value, as in a double. Both words go out in
// one write64, which leaves their byte order in memory to the memory object.
void pairStore(Cpu& c, uint32_t addr, int pair, bool x) {
  uint64_t v = (uint64_t(frx(c, pair, x, 0)) << 32) | frx(c, pair, x, 1);
  c.mem.write64(addr, v, c.curPC);
}
void pairLoad(Cpu& c, uint32_t addr, int pair, bool x) {
  // The value is read whole before either register changes. It is split the way pairStore joins
  // it, so a store and a load of the same pair give back the same two words.
  uint64_t v = c.mem.read64(addr, c.curPC);
  frx(c, pair, x, 0) = uint32_t(v >> 32);
  frx(c, pair, x, 1) = uint32_t(v);
}
// Copies the raw words with no flushing or rounding. The two bank flags are independent, so this
// one routine serves the four FMOV forms between DR and XD pairs.
void pairCopy(Cpu& c, int from, bool fx, int to, bool tx) {
  uint32_t a = frx(c, from, fx, 0), b = frx(c, from, fx, 1);
  frx(c, to, tx, 0) = a;
  frx(c, to, tx, 1) = b;
}

// --- control and system registers -------------------------------------------

uint32_t& controlReg(Cpu& c, int n) {
  static uint32_t dsp[3];
  // Maps the register number of LDC and STC to its storage. The reference is used for reading and
  // for writing; a write should go through setControl, which masks SR.
  switch (n) {
    case 0: return c.SR;
    case 1: return c.GBR;
    case 2: return c.VBR;
    case 3: return c.SSR;
    case 4: return c.SPC;
    case 5: case 6: case 7: return dsp[n - 5];
    // Needs a case of its own: the default would turn 16 into (16 - 8) & 7 = 0 and give bank[0].
    case 16: return c.TBR;
    // Numbers 8 to 15 are the banked registers, so 11 gives bank[3]. The mask keeps the index
    // within 0 to 7 for any other number that gets here.
    default: return c.bank[(n - 8) & 7];
  }
}
void setControl(Cpu& c, int n, uint32_t v) {
  // SR keeps only bits 0, 1, 4 to 9, 15 and 28 to 30. Among them are T (bit 0), S (bit 1), Q (bit
  // 8), M (bit 9) and bit 15, the flag that MOVLI sets and MOVCO tests. RTE applies the same mask,
  // so a change here belongs there too.
  if (n == 0) v &= 0x700083F3u;
  controlReg(c, n) = v;
}
// The DSP models' system registers of the unit: DSR, A0 (with its guard
// byte), X0, X1, Y0 and Y1.
bool dspSystem(const Cpu& c, int n) { return (c.model->kind == 4 || c.model->kind == 8) && n >= 6 && n <= 11; }
// Valid for n from 7 to 11 only. Number 6 is DSR, which has no place in the dsp array, and would
// index before the table; both callers test for it first.
uint64_t& dspSystemReg(Cpu& c, int n) {
  // These are positions in the Reg enumeration of dsp.cpp, where A0 is 6 and X0 to Y1 are 0 to 3.
  // Number 8 gives unit[1] = 0, which is X0. Reordering that enumeration means changing this table
  // as well.
  static const int unit[] = {6, 0, 1, 2, 3};  // A0, X0, X1, Y0, Y1 in the unit's order
  return c.dsp[unit[n - 7]];
}
uint32_t getSystem(Cpu& c, int n) {
  // The DSP test has to come first, because number 6 is DSR on those models and FPSCR on the
  // others. Reading A0 gives its low 32 bits and leaves out the guard byte.
  if (dspSystem(c, n)) return n == 6 ? c.DSR : (uint32_t)dspSystemReg(c, n);
  switch (n) {
    case 0: return c.MACH;
    case 1: return c.MACL;
    case 2: return c.PR;
    case 5: return c.FPUL;
    case 6: return c.FPSCR;
    // No value is returned after the switch, so this relies on fail not coming back.
    default: c.fail("system register " + std::to_string(n) + " is not simulated");
  }
}
void setSystem(Cpu& c, int n, uint32_t v) {
  if (dspSystem(c, n)) {
    // A0 is stored as 40 bits, so a negative value fills the guard byte: 0x80000000 becomes
    // 0xFF80000000. X0 to Y1 are stored with the upper half of the 64-bit slot clear, the same
    // form that the commit of the DSP unit writes.
    if (n == 6)
      c.DSR = v;
    else if (n == 7)
      dspSystemReg(c, n) = (uint64_t)(int64_t)(int32_t)v & 0xFFFFFFFFFFull;  // the guard byte takes the sign
    else
      dspSystemReg(c, n) = v;
    // Without this return a write to DSR would go on to case 6 below and change FPSCR too.
    return;
  }
  switch (n) {
    case 0: c.MACH = v; break;
    case 1: c.MACL = v; break;
    case 2: c.PR = v; break;
    case 5: c.FPUL = v; break;
    // With fpu 1, bits 2 to 17 come from v, and bit 18 (DN) and rounding mode 1 are forced, so
    // writing 0 leaves 0x00040001. Other models take the low 22 bits, up to and including FR, PR
    // and SZ.
    case 6:
      // the single-precision unit has neither the precision nor the size bit, and rounds to zero
      c.FPSCR = c.model->fpu == 1 ? ((v & 0x0003FFFCu) | 0x00040001u) : (v & 0x003FFFFFu);
      break;
    default: c.fail("system register " + std::to_string(n) + " is not simulated");
  }
}

// --- arithmetic helpers --------------------------------------------------------

void div1(Cpu& c, int m, int n) {
  // One step of a one-bit-at-a-time division. DIV0U or DIV0S sets Q, M and T beforehand; T brings
  // in the next dividend bit and takes the quotient bit out. With Rn = 1, Rm = 3 and Q = M = T =
  // 0, Rn shifts to 2, the subtraction gives 0xFFFFFFFF with a borrow, Q becomes 1 and T becomes
  // 0.
  uint32_t& Rn = c.R[n];
  bool Q = c.SR & 0x100, M = c.SR & 0x200;
  bool oldQ = Q;
  // Q takes the bit that the shift below pushes out of Rn, so it has to be read before Rn changes.
  Q = (Rn & 0x80000000u) != 0;
  // Rn is a reference, so the divisor is copied before the shift; otherwise m equal to n would use
  // the shifted value.
  uint32_t tmp2 = c.R[m];
  Rn = (Rn << 1) | (c.T() ? 1u : 0u);
  uint32_t tmp0 = Rn;
  bool tmp1;
  // Q equal to M means the partial remainder has the divisor's sign, so the divisor is subtracted;
  // otherwise the last step went too far and it is added back.
  if (oldQ == M) {
    Rn -= tmp2;
    // The difference being larger than the value it started from shows an unsigned borrow; in the
    // other branch a smaller sum shows a carry.
    tmp1 = Rn > tmp0;
  } else {
    Rn += tmp2;
    tmp1 = Rn < tmp0;
  }
  // the new Q from the carry or borrow of the step, as the hardware forms it
  Q = M ? (Q ? tmp1 : !tmp1) : (Q ? !tmp1 : tmp1);
  // Only Q and T are written back. M must survive the whole sequence, since every later step
  // compares against it.
  c.SR = (c.SR & ~0x100u) | (Q ? 0x100u : 0u);
  c.setT(Q == M);
}

void macl(Cpu& c, int m, int n) {
  // The operand at Rn is read and its register advanced before Rm is used. With both the same
  // register at 0x1000, the factors come from 0x1000 and 0x1004 and the register ends at 0x1008.
  int64_t vn = int32_t(c.rd(c.R[n], 4));
  c.R[n] += 4;
  int64_t vm = int32_t(c.rd(c.R[m], 4));
  c.R[m] += 4;
  int64_t mac = int64_t((uint64_t(c.MACH) << 32) | c.MACL);
  // The sum is formed unsigned so that it wraps without undefined behaviour. The product itself
  // always fits: its largest size is 2 to the power 62.
  int64_t r = int64_t(uint64_t(mac) + uint64_t(vn * vm));
  // With S set the result is limited to 48 signed bits. The sum is made in 128 bits because MACH
  // and MACL may already hold a value whose 64-bit sum would wrap and hide the overflow. The upper
  // limit leaves MACH = 0x00007FFF and MACL = 0xFFFFFFFF.
  if (c.SR & 2) {
    const int64_t hi = (int64_t(1) << 47) - 1, lo = -(int64_t(1) << 47);
    __int128 exact = __int128(mac) + __int128(vn * vm);
    r = exact > hi ? hi : exact < lo ? lo : int64_t(exact);
  }
  c.MACH = uint32_t(uint64_t(r) >> 32);
  c.MACL = uint32_t(r);
}

void macw(Cpu& c, int m, int n) {
  // Same order as macl, in steps of 2: Rn is read and advanced first, so equal registers multiply
  // two neighbouring words.
  int32_t vn = int16_t(c.rd(c.R[n], 2));
  c.R[n] += 2;
  int32_t vm = int16_t(c.rd(c.R[m], 2));
  c.R[m] += 2;
  int64_t p = int64_t(vn) * vm;
  // With S set only MACL accumulates, limited to 32 signed bits, and MACH serves as an overflow
  // mark. From MACL = 0x7FFFFFFF, adding 1 keeps MACL and sets bit 0 of MACH. The bit is not
  // cleared by later steps; CLRMAC or a write to MACH does that.
  if (c.SR & 2) {
    int64_t s = int64_t(int32_t(c.MACL)) + p;
    if (s > INT32_MAX) { s = INT32_MAX; c.MACH |= 1; }
    if (s < INT32_MIN) { s = INT32_MIN; c.MACH |= 1; }
    c.MACL = uint32_t(int32_t(s));
  } else {
    // Without S the pair is one 64-bit accumulator that wraps, so a negative product also changes
    // MACH.
    int64_t mac = int64_t((uint64_t(c.MACH) << 32) | c.MACL);
    uint64_t r = uint64_t(mac) + uint64_t(p);
    c.MACH = uint32_t(r >> 32);
    c.MACL = uint32_t(r);
  }
}

// Chooses how RTE returns: these kinds pop PC and SR from the stack, the others take them from SPC
// and SSR.
bool stackExceptionModel(Cpu& c) {
  int k = c.model->kind;
  return k == 1 || k == 2 || k == 4 || k == 7 || k == 10 || k == 14;
}

// The key must equal, character for character, what Sim_key builds from canonical shapes: name,
// condition, size, a space, then the operands joined by a comma and a space, or (none). Examples
// are "FCMP/EQ FRn, FRn" and "RTS/N (none)".
struct Entry {
  const char* key;
  ExecFn fn;
};

// The body is variadic so that its commas survive, as in the "float v[4], r[4]" of FTRV, and it
// may be empty, as for NOP. The casts to void quiet warnings in bodies that use only one of the
// parameters.
#define X(k, ...) {k, [](Cpu& c, O o) { (void)c; (void)o; __VA_ARGS__; }}

// Moves of every size share one body per addressing mode.
#define MOVES(SZ, N)                                                                                   \
  X("MOV." SZ " Rn, @Rn", c.wr(c.R[o.reg[1]], N, c.R[o.reg[0]])),                                     \
  X("MOV." SZ " Rn, @-Rn", c.wr(c.R[o.reg[1]] - N, N, c.R[o.reg[0]]); c.R[o.reg[1]] -= N),            \
  X("MOV." SZ " Rn, @(R0,Rn)", c.wr(c.R[o.reg[1]] + c.R[0], N, c.R[o.reg[0]])),                       \
  X("MOV." SZ " Rn, @(d,Rn)", c.wr(c.R[o.reg[1]] + o.disp[1] * N, N, c.R[o.reg[0]])),                 \
  X("MOV." SZ " Rn, @(d12,Rn)", c.wr(c.R[o.reg[1]] + o.disp[1] * N, N, c.R[o.reg[0]])),               \
  X("MOV." SZ " Rn, @(d,GBR)", c.wr(c.GBR + o.disp[1] * N, N, c.R[0])),                               \
  X("MOV." SZ " Rn, @Rn+", c.wr(c.R[o.reg[1]], N, c.R[o.reg[0]]); c.R[o.reg[1]] += N),                \
  X("MOV." SZ " @Rn, Rn", c.R[o.reg[1]] = sext(c.rd(c.R[o.reg[0]], N), N)),                          \
  X("MOV." SZ " @Rn+, Rn", uint32_t v = sext(c.rd(c.R[o.reg[0]], N), N);                               \
    if (o.reg[0] != o.reg[1]) c.R[o.reg[0]] += N; c.R[o.reg[1]] = v),                                 \
  X("MOV." SZ " @-Rn, Rn", c.R[o.reg[0]] -= N; c.R[o.reg[1]] = sext(c.rd(c.R[o.reg[0]], N), N)),      \
  X("MOV." SZ " @(R0,Rn), Rn", c.R[o.reg[1]] = sext(c.rd(c.R[o.reg[0]] + c.R[0], N), N)),             \
  X("MOV." SZ " @(d,Rn), Rn", c.R[o.reg[1]] = sext(c.rd(c.R[o.reg[0]] + o.disp[0] * N, N), N)),       \
  X("MOV." SZ " @(d12,Rn), Rn", c.R[o.reg[1]] = sext(c.rd(c.R[o.reg[0]] + o.disp[0] * N, N), N)),     \
  X("MOV." SZ " @(d,GBR), Rn", c.R[0] = sext(c.rd(c.GBR + o.disp[0] * N, N), N))

// n is the second operand and m the first, so GT means Rn > Rm. Both are unsigned, and the signed
// conditions cast: with n = 0xFFFFFFFF and m = 1, HI is true and GT is false.
#define CMPS(COND, EXPR) X("CMP/" COND ".L Rn, Rn", uint32_t m = c.R[o.reg[0]]; uint32_t n = c.R[o.reg[1]]; c.setT(EXPR))

// Single and double forms of the two-operand FPU arithmetic.
#define FARITH(NAME, OP)                                                                                          \
  X(NAME " FRn, FRn", roundMode(c); setS(c, o.reg[1], S(c, o.reg[1]) OP S(c, o.reg[0]))),                           \
  X(NAME " DRn, DRn", roundMode(c); setD(c, o.reg[1], D(c, o.reg[1]) OP D(c, o.reg[0])))

// Bit operations of the extended models on a byte in memory.
#define BITOP(NAME, BODY) X(NAME ".B #imm, @(d,Rn)", uint32_t a = c.R[o.reg[1]] + o.disp[1]; \
    uint32_t v = c.rd(a, 1); bool bit = (v >> o.imm[0]) & 1; (void)bit; BODY)

// A fixed R0 appears as Rn in the key but gets no operand field, so bodies such as AND.L #imm, Rn
// name c.R[0] directly. Order matters when both operands are one register: a pre-decrement store
// of MOV writes the old value before the register moves, and a post-increment load skips the
// increment so that the loaded value remains. Branch targets are copied before PR is set, as in
// BSRF.
const Entry kEntries[] = {
    // data moves
    X("MOV.L Rn, Rn", c.R[o.reg[1]] = c.R[o.reg[0]]),
    X("MOV.B #imm, Rn", c.R[o.reg[1]] = uint32_t(o.imm[0])),
    X("MOV.W @(d,PC), Rn", c.R[o.reg[1]] = sext(c.rd(c.pcBase(2) + o.disp[0] * 2, 2), 2)),
    X("MOV.L @(d,PC), Rn", c.R[o.reg[1]] = c.rd(c.pcBase(4) + o.disp[0] * 4, 4)),
    MOVES("B", 1), MOVES("W", 2), MOVES("L", 4),
    X("MOVA.L @(d,PC), Rn", c.R[0] = c.pcBase(4) + o.disp[0] * 4),
    X("MOVT.L Rn", c.R[o.reg[0]] = c.T() ? 1 : 0),
    X("MOVRT.L Rn", c.R[o.reg[0]] = c.T() ? 0 : 1),
    X("NOTT (none)", c.setT(!c.T())),
    X("MOVI20.L #imm, Rn", c.R[o.reg[1]] = uint32_t(o.imm[0])),
    X("MOVI20S.L #imm, Rn", c.R[o.reg[1]] = uint32_t(o.imm[0]) << 8),
    X("MOVU.B @(d,Rn), Rn", c.R[o.reg[1]] = c.rd(c.R[o.reg[0]] + o.disp[0], 1)),
    X("MOVU.W @(d,Rn), Rn", c.R[o.reg[1]] = c.rd(c.R[o.reg[0]] + o.disp[0] * 2, 2)),
    X("MOVML.L Rn, @-Rn", for (int i = o.reg[0]; i >= 0; i--) { c.R[15] -= 4; c.wr(c.R[15], 4, i == 15 ? c.PR : c.R[i]); }),
    X("MOVML.L @Rn+, Rn", for (int i = 0; i <= o.reg[1]; i++) { uint32_t v = c.rd(c.R[15], 4); c.R[15] += 4;
                                                                 // Pops upwards from R0, matching the store form,
                                                                 // which pushes Rn first and R0 last. With R2 named,
                                                                 // R0, R1 and R2 are loaded and R15 rises by 12.
                                                                 // Index 15 stands for PR, because R15 is the stack
                                                                 // pointer in use.
                                                                 if (i == 15) c.PR = v; else c.R[i] = v; }),
    X("MOVMU.L Rn, @-Rn", for (int i = 15; i >= o.reg[0]; i--) { c.R[15] -= 4; c.wr(c.R[15], 4, i == 15 ? c.PR : c.R[i]); }),
    X("MOVMU.L @Rn+, Rn", for (int i = o.reg[1]; i <= 15; i++) { uint32_t v = c.rd(c.R[15], 4); c.R[15] += 4;
                                                                  // The upper group: with R13 named, this loads R13,
                                                                  // R14 and then PR, 12 bytes in all. R15 itself is
                                                                  // never loaded.
                                                                  if (i == 15) c.PR = v; else c.R[i] = v; }),
    X("MOVCA.L Rn, @Rn", c.wr(c.R[o.reg[1]], 4, c.R[0])),
    X("MOVLI.L @Rn, Rn", c.R[0] = c.rd(c.R[o.reg[0]], 4); c.SR |= 0x8000u),
    X("MOVCO.L Rn, @Rn", bool ok = c.SR & 0x8000u; if (ok) c.wr(c.R[o.reg[1]], 4, c.R[0]); c.setT(ok); c.SR &= ~0x8000u),
    X("MOVUA.L @Rn, Rn", uint32_t a = c.R[o.reg[0]]; uint32_t v = 0;
      for (int i = 0; i < 4; i++) v = c.mem.big ? (v << 8) | c.rd(a + i, 1) : v | (c.rd(a + i, 1) << (8 * i));
      c.R[0] = v),
    X("MOVUA.L @Rn+, Rn", uint32_t a = c.R[o.reg[0]]; uint32_t v = 0;
      for (int i = 0; i < 4; i++) v = c.mem.big ? (v << 8) | c.rd(a + i, 1) : v | (c.rd(a + i, 1) << (8 * i));
      if (o.reg[0] != 0) c.R[o.reg[0]] += 4; c.R[0] = v),
    X("SWAP.B Rn, Rn", uint32_t m = c.R[o.reg[0]]; c.R[o.reg[1]] = (m & 0xFFFF0000u) | ((m & 0xFF) << 8) | ((m >> 8) & 0xFF)),
    X("SWAP.W Rn, Rn", uint32_t m = c.R[o.reg[0]]; c.R[o.reg[1]] = (m << 16) | (m >> 16)),
    X("XTRCT.L Rn, Rn", c.R[o.reg[1]] = (c.R[o.reg[0]] << 16) | (c.R[o.reg[1]] >> 16)),
    X("EXTS.B Rn, Rn", c.R[o.reg[1]] = sext(c.R[o.reg[0]], 1)),
    X("EXTS.W Rn, Rn", c.R[o.reg[1]] = sext(c.R[o.reg[0]], 2)),
    X("EXTU.B Rn, Rn", c.R[o.reg[1]] = c.R[o.reg[0]] & 0xFF),
    X("EXTU.W Rn, Rn", c.R[o.reg[1]] = c.R[o.reg[0]] & 0xFFFF),

    // arithmetic
    X("ADD.L Rn, Rn", c.R[o.reg[1]] += c.R[o.reg[0]]),
    X("ADD.L #imm, Rn", c.R[o.reg[1]] += uint32_t(o.imm[0])),
    X("ADDC.L Rn, Rn", uint32_t n = c.R[o.reg[1]]; uint32_t t1 = n + c.R[o.reg[0]]; uint32_t r = t1 + (c.T() ? 1 : 0);
      c.R[o.reg[1]] = r; c.setT(n > t1 || t1 > r)),
    X("ADDV.L Rn, Rn", int64_t r = int64_t(int32_t(c.R[o.reg[1]])) + int32_t(c.R[o.reg[0]]);
      c.R[o.reg[1]] = uint32_t(r); c.setT(r != int64_t(int32_t(r)))),
    X("SUB.L Rn, Rn", c.R[o.reg[1]] -= c.R[o.reg[0]]),
    X("SUBC.L Rn, Rn", uint32_t n = c.R[o.reg[1]]; uint32_t t1 = n - c.R[o.reg[0]]; uint32_t r = t1 - (c.T() ? 1 : 0);
      c.R[o.reg[1]] = r; c.setT(n < t1 || t1 < r)),
    X("SUBV.L Rn, Rn", int64_t r = int64_t(int32_t(c.R[o.reg[1]])) - int32_t(c.R[o.reg[0]]);
      c.R[o.reg[1]] = uint32_t(r); c.setT(r != int64_t(int32_t(r)))),
    X("NEG.L Rn, Rn", c.R[o.reg[1]] = 0u - c.R[o.reg[0]]),
    X("NEGC.L Rn, Rn", uint32_t t = 0u - c.R[o.reg[0]]; uint32_t r = t - (c.T() ? 1 : 0); c.R[o.reg[1]] = r;
      c.setT(0 < t || t < r)),
    X("NOT.L Rn, Rn", c.R[o.reg[1]] = ~c.R[o.reg[0]]),
    X("AND.L Rn, Rn", c.R[o.reg[1]] &= c.R[o.reg[0]]),
    X("AND.L #imm, Rn", c.R[0] &= uint32_t(o.imm[0])),
    X("OR.L Rn, Rn", c.R[o.reg[1]] |= c.R[o.reg[0]]),
    X("OR.L #imm, Rn", c.R[0] |= uint32_t(o.imm[0])),
    X("XOR.L Rn, Rn", c.R[o.reg[1]] ^= c.R[o.reg[0]]),
    X("XOR.L #imm, Rn", c.R[0] ^= uint32_t(o.imm[0])),
    X("TST.L Rn, Rn", c.setT((c.R[o.reg[1]] & c.R[o.reg[0]]) == 0)),
    X("TST.L #imm, Rn", c.setT((c.R[0] & uint32_t(o.imm[0])) == 0)),
    X("AND.B #imm, @(R0,GBR)", uint32_t a = c.GBR + c.R[0]; c.wr(a, 1, c.rd(a, 1) & uint32_t(o.imm[0]))),
    X("OR.B #imm, @(R0,GBR)", uint32_t a = c.GBR + c.R[0]; c.wr(a, 1, c.rd(a, 1) | uint32_t(o.imm[0]))),
    X("XOR.B #imm, @(R0,GBR)", uint32_t a = c.GBR + c.R[0]; c.wr(a, 1, c.rd(a, 1) ^ uint32_t(o.imm[0]))),
    X("TST.B #imm, @(R0,GBR)", c.setT((c.rd(c.GBR + c.R[0], 1) & uint32_t(o.imm[0])) == 0)),
    X("TAS.B @Rn", uint32_t a = c.R[o.reg[0]]; uint32_t v = c.rd(a, 1); c.setT(v == 0); c.wr(a, 1, v | 0x80)),
    X("CMP/EQ.L #imm, Rn", c.setT(c.R[0] == uint32_t(o.imm[0]))),
    CMPS("EQ", n == m), CMPS("HS", n >= m), CMPS("GE", int32_t(n) >= int32_t(m)), CMPS("HI", n > m),
    CMPS("GT", int32_t(n) > int32_t(m)),
    X("CMP/STR.L Rn, Rn", uint32_t x = c.R[o.reg[0]] ^ c.R[o.reg[1]];
      c.setT((x & 0xFF000000u) == 0 || (x & 0xFF0000u) == 0 || (x & 0xFF00u) == 0 || (x & 0xFFu) == 0)),
    X("CMP/PZ.L Rn", c.setT(int32_t(c.R[o.reg[0]]) >= 0)),
    X("CMP/PL.L Rn", c.setT(int32_t(c.R[o.reg[0]]) > 0)),
    X("DT Rn", c.R[o.reg[0]]--; c.setT(c.R[o.reg[0]] == 0)),
    X("DIV0U (none)", c.SR &= ~0x301u),
    X("DIV0S.L Rn, Rn", bool q = c.R[o.reg[1]] >> 31; bool m = c.R[o.reg[0]] >> 31;
      c.SR = (c.SR & ~0x300u) | (q ? 0x100u : 0u) | (m ? 0x200u : 0u); c.setT(q != m)),
    X("DIV1.L Rn, Rn", div1(c, o.reg[0], o.reg[1])),
    X("DIVS.L Rn, Rn", int32_t d = int32_t(c.R[0]); if (d == 0) c.fail("division by zero");
      int32_t n = int32_t(c.R[o.reg[1]]); c.R[o.reg[1]] = (n == INT32_MIN && d == -1) ? uint32_t(n) : uint32_t(n / d)),
    X("DIVU.L Rn, Rn", if (c.R[0] == 0) c.fail("division by zero"); c.R[o.reg[1]] /= c.R[0]),
    X("MUL.L Rn, Rn", c.MACL = c.R[o.reg[1]] * c.R[o.reg[0]]),
    X("MULR.L Rn, Rn", c.R[o.reg[1]] *= c.R[0]),
    X("MULS Rn, Rn", c.MACL = uint32_t(int32_t(int16_t(c.R[o.reg[1]])) * int32_t(int16_t(c.R[o.reg[0]])))),
    X("MULU Rn, Rn", c.MACL = (c.R[o.reg[1]] & 0xFFFF) * (c.R[o.reg[0]] & 0xFFFF)),
    X("DMULS.L Rn, Rn", int64_t r = int64_t(int32_t(c.R[o.reg[1]])) * int32_t(c.R[o.reg[0]]);
      c.MACH = uint32_t(uint64_t(r) >> 32); c.MACL = uint32_t(r)),
    X("DMULU.L Rn, Rn", uint64_t r = uint64_t(c.R[o.reg[1]]) * c.R[o.reg[0]]; c.MACH = uint32_t(r >> 32); c.MACL = uint32_t(r)),
    X("MAC.L @Rn+, @Rn+", macl(c, o.reg[0], o.reg[1])),
    X("MAC.W @Rn+, @Rn+", macw(c, o.reg[0], o.reg[1])),
    X("CLRMAC (none)", c.MACH = c.MACL = 0),
    X("CLIPS.B Rn", int32_t v = int32_t(c.R[o.reg[0]]); c.R[o.reg[0]] = uint32_t(v > 127 ? 127 : v < -128 ? -128 : v)),
    X("CLIPS.W Rn", int32_t v = int32_t(c.R[o.reg[0]]); c.R[o.reg[0]] = uint32_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v)),
    X("CLIPU.B Rn", if (c.R[o.reg[0]] > 0xFF) c.R[o.reg[0]] = 0xFF),
    X("CLIPU.W Rn", if (c.R[o.reg[0]] > 0xFFFF) c.R[o.reg[0]] = 0xFFFF),

    // shifts and rotations
    X("SHLL.L Rn", uint32_t& r = c.R[o.reg[0]]; c.setT(r >> 31); r <<= 1),
    X("SHAL.L Rn", uint32_t& r = c.R[o.reg[0]]; c.setT(r >> 31); r <<= 1),
    X("SHLR.L Rn", uint32_t& r = c.R[o.reg[0]]; c.setT(r & 1); r >>= 1),
    X("SHAR.L Rn", uint32_t& r = c.R[o.reg[0]]; c.setT(r & 1); r = uint32_t(int32_t(r) >> 1)),
    X("ROTL.L Rn", uint32_t& r = c.R[o.reg[0]]; c.setT(r >> 31); r = (r << 1) | (r >> 31)),
    X("ROTR.L Rn", uint32_t& r = c.R[o.reg[0]]; c.setT(r & 1); r = (r >> 1) | (r << 31)),
    X("ROTCL.L Rn", uint32_t& r = c.R[o.reg[0]]; bool t = r >> 31; r = (r << 1) | (c.T() ? 1 : 0); c.setT(t)),
    X("ROTCR.L Rn", uint32_t& r = c.R[o.reg[0]]; bool t = r & 1; r = (r >> 1) | (c.T() ? 0x80000000u : 0); c.setT(t)),
    X("SHLL2.L Rn", c.R[o.reg[0]] <<= 2), X("SHLL8.L Rn", c.R[o.reg[0]] <<= 8), X("SHLL16.L Rn", c.R[o.reg[0]] <<= 16),
    X("SHLR2.L Rn", c.R[o.reg[0]] >>= 2), X("SHLR8.L Rn", c.R[o.reg[0]] >>= 8), X("SHLR16.L Rn", c.R[o.reg[0]] >>= 16),
    X("SHAD.L Rn, Rn", int32_t s = int32_t(c.R[o.reg[0]]); uint32_t& r = c.R[o.reg[1]];
      if (s >= 0) r <<= (s & 31); else if ((s & 31) == 0) r = int32_t(r) < 0 ? 0xFFFFFFFFu : 0;
      else r = uint32_t(int32_t(r) >> ((~s & 31) + 1))),
    X("SHLD.L Rn, Rn", int32_t s = int32_t(c.R[o.reg[0]]); uint32_t& r = c.R[o.reg[1]];
      if (s >= 0) r <<= (s & 31); else if ((s & 31) == 0) r = 0; else r >>= ((~s & 31) + 1)),

    // bit operations of the extended models
    X("BCLR.L #imm, Rn", c.R[o.reg[1]] &= ~(1u << o.imm[0])),
    X("BSET.L #imm, Rn", c.R[o.reg[1]] |= 1u << o.imm[0]),
    X("BST.L #imm, Rn", c.R[o.reg[1]] = (c.R[o.reg[1]] & ~(1u << o.imm[0])) | (c.T() ? 1u << o.imm[0] : 0)),
    X("BLD.L #imm, Rn", c.setT((c.R[o.reg[1]] >> o.imm[0]) & 1)),
    BITOP("BCLR", c.wr(a, 1, v & ~(1u << o.imm[0]))),
    BITOP("BSET", c.wr(a, 1, v | (1u << o.imm[0]))),
    BITOP("BST", c.wr(a, 1, (v & ~(1u << o.imm[0])) | (c.T() ? 1u << o.imm[0] : 0))),
    BITOP("BLD", c.setT(bit)), BITOP("BLDNOT", c.setT(!bit)),
    BITOP("BAND", c.setT(c.T() && bit)), BITOP("BANDNOT", c.setT(c.T() && !bit)),
    BITOP("BOR", c.setT(c.T() || bit)), BITOP("BORNOT", c.setT(c.T() || !bit)),
    BITOP("BXOR", c.setT(c.T() != bit)),

    // branches
    X("BF label", if (!c.T()) c.branch(c.curPC + 4 + uint32_t(o.imm[0]) * 2, false)),
    X("BT label", if (c.T()) c.branch(c.curPC + 4 + uint32_t(o.imm[0]) * 2, false)),
    X("BF/S label", c.labelBranch(c.curPC + 4 + uint32_t(o.imm[0]) * 2, !c.T())),
    X("BT/S label", c.labelBranch(c.curPC + 4 + uint32_t(o.imm[0]) * 2, c.T())),
    X("BRA label", c.labelBranch(c.curPC + 4 + uint32_t(o.imm[0]) * 2, true)),
    X("BSR label", c.PR = c.curPC + 4; c.labelBranch(c.curPC + 4 + uint32_t(o.imm[0]) * 2, true)),
    X("BRAF Rn", c.branch(c.curPC + 4 + c.R[o.reg[0]], true)),
    X("BSRF Rn", uint32_t t = c.curPC + 4 + c.R[o.reg[0]]; c.PR = c.curPC + 4; c.branch(t, true)),
    X("JMP @Rn", c.branch(c.R[o.reg[0]], true)),
    X("JSR @Rn", uint32_t t = c.R[o.reg[0]]; c.PR = c.curPC + 4; c.branch(t, true)),
    X("JSR/N @Rn", uint32_t t = c.R[o.reg[0]]; c.PR = c.curPC + 2; c.branch(t, false)),
    X("JSR/N @@(d,TBR)", uint32_t t = c.rd(c.TBR + o.disp[0] * 4, 4); c.PR = c.curPC + 2; c.branch(t, false)),
    X("RTS (none)", c.branch(c.PR, true)),
    X("RTS/N (none)", c.branch(c.PR, false)),
    X("RTV/N Rn", c.R[0] = c.R[o.reg[0]]; c.branch(c.PR, false)),
    X("RTE (none)",
      if (stackExceptionModel(c)) { uint32_t pc = c.rd(c.R[15], 4); uint32_t sr = c.rd(c.R[15] + 4, 4); c.R[15] += 8;
                                    // The PC lies at R15 and SR at R15 + 4. Both are read before
                                    // the stack pointer moves past them, and SR gets the mask that
                                    // setControl uses.
                                    c.SR = sr & 0x700083F3u; c.branch(pc, true); }
      else { c.SR = c.SSR & 0x700083F3u; c.branch(c.SPC, true); }),
    X("TRAPA.L #imm", c.hostService(o.imm[0])),

    // system
    X("NOP (none)", ), X("CLRT (none)", c.setT(false)), X("SETT (none)", c.setT(true)),
    X("CLRS (none)", c.SR &= ~2u), X("SETS (none)", c.SR |= 2u),
    X("SLEEP (none)", c.fail("SLEEP with no interrupt to wait for")),
    X("PREF @Rn", ), X("PREFI @Rn", ), X("ICBI @Rn", ), X("OCBI @Rn", ), X("OCBP @Rn", ), X("OCBWB @Rn", ),
    X("SYNCO (none)", ),
    X("LDC.L Rn, CR|GBR", setControl(c, o.reg[1], c.R[o.reg[0]])),
    X("LDC.L @Rn+, CR|GBR", uint32_t v = c.rd(c.R[o.reg[0]], 4); c.R[o.reg[0]] += 4; setControl(c, o.reg[1], v)),
    X("LDC.L Rn, TBR", c.TBR = c.R[o.reg[0]]),
    X("STC.L CR|GBR, Rn", c.R[o.reg[1]] = controlReg(c, o.reg[0])),
    X("STC.L CR|GBR, @-Rn", c.R[o.reg[1]] -= 4; c.wr(c.R[o.reg[1]], 4, controlReg(c, o.reg[0]))),
    X("STC.L TBR, Rn", c.R[o.reg[1]] = c.TBR),
    X("LDS.L Rn, SYSREG|FPUL", setSystem(c, o.reg[1], c.R[o.reg[0]])),
    X("LDS.L @Rn+, SYSREG|FPUL", uint32_t v = c.rd(c.R[o.reg[0]], 4); c.R[o.reg[0]] += 4; setSystem(c, o.reg[1], v)),
    X("STS.L SYSREG|FPUL, Rn", c.R[o.reg[1]] = getSystem(c, o.reg[0])),
    X("STS.L SYSREG|FPUL, @-Rn", uint32_t v = getSystem(c, o.reg[0]); c.R[o.reg[1]] -= 4; c.wr(c.R[o.reg[1]], 4, v)),

    // floating point: moves
    X("FMOV FRn, FRn", c.fr(o.reg[1]) = c.fr(o.reg[0])),
    X("FMOV FRn, @Rn", c.wr(c.R[o.reg[1]], 4, c.fr(o.reg[0]))),
    X("FMOV FRn, @-Rn", c.wr(c.R[o.reg[1]] - 4, 4, c.fr(o.reg[0])); c.R[o.reg[1]] -= 4),
    X("FMOV FRn, @(R0,Rn)", c.wr(c.R[o.reg[1]] + c.R[0], 4, c.fr(o.reg[0]))),
    X("FMOV FRn, @(d,Rn)", c.wr(c.R[o.reg[1]] + o.disp[1] * 4, 4, c.fr(o.reg[0]))),
    X("FMOV @Rn, FRn", c.fr(o.reg[1]) = c.rd(c.R[o.reg[0]], 4)),
    X("FMOV @Rn+, FRn", c.fr(o.reg[1]) = c.rd(c.R[o.reg[0]], 4); c.R[o.reg[0]] += 4),
    X("FMOV @(R0,Rn), FRn", c.fr(o.reg[1]) = c.rd(c.R[o.reg[0]] + c.R[0], 4)),
    X("FMOV @(d,Rn), FRn", c.fr(o.reg[1]) = c.rd(c.R[o.reg[0]] + o.disp[0] * 4, 4)),
    X("FMOV DRn, DRn", pairCopy(c, o.reg[0], false, o.reg[1], false)),
    X("FMOV DRn, XDn", pairCopy(c, o.reg[0], false, o.reg[1], true)),
    X("FMOV XDn, DRn", pairCopy(c, o.reg[0], true, o.reg[1], false)),
    X("FMOV XDn, XDn", pairCopy(c, o.reg[0], true, o.reg[1], true)),
    X("FMOV DRn, @Rn", pairStore(c, c.R[o.reg[1]], o.reg[0], false)),
    X("FMOV XDn, @Rn", pairStore(c, c.R[o.reg[1]], o.reg[0], true)),
    X("FMOV DRn, @-Rn", pairStore(c, c.R[o.reg[1]] - 8, o.reg[0], false); c.R[o.reg[1]] -= 8),
    X("FMOV XDn, @-Rn", pairStore(c, c.R[o.reg[1]] - 8, o.reg[0], true); c.R[o.reg[1]] -= 8),
    X("FMOV DRn, @(R0,Rn)", pairStore(c, c.R[o.reg[1]] + c.R[0], o.reg[0], false)),
    X("FMOV XDn, @(R0,Rn)", pairStore(c, c.R[o.reg[1]] + c.R[0], o.reg[0], true)),
    X("FMOV DRn, @(d,Rn)", pairStore(c, c.R[o.reg[1]] + o.disp[1] * 8, o.reg[0], false)),
    X("FMOV @Rn, DRn", pairLoad(c, c.R[o.reg[0]], o.reg[1], false)),
    X("FMOV @Rn, XDn", pairLoad(c, c.R[o.reg[0]], o.reg[1], true)),
    X("FMOV @Rn+, DRn", pairLoad(c, c.R[o.reg[0]], o.reg[1], false); c.R[o.reg[0]] += 8),
    X("FMOV @Rn+, XDn", pairLoad(c, c.R[o.reg[0]], o.reg[1], true); c.R[o.reg[0]] += 8),
    X("FMOV @(R0,Rn), DRn", pairLoad(c, c.R[o.reg[0]] + c.R[0], o.reg[1], false)),
    X("FMOV @(R0,Rn), XDn", pairLoad(c, c.R[o.reg[0]] + c.R[0], o.reg[1], true)),
    X("FMOV @(d,Rn), DRn", pairLoad(c, c.R[o.reg[0]] + o.disp[0] * 8, o.reg[1], false)),
    X("FLDI0 FRn", c.fr(o.reg[0]) = 0),
    X("FLDI1 FRn", c.fr(o.reg[0]) = 0x3F800000u),
    X("FLDS FRn, FPUL", c.FPUL = c.fr(o.reg[0])),
    X("FSTS FPUL, FRn", c.fr(o.reg[1]) = c.FPUL),
    X("FSCHG (none)", c.FPSCR ^= FPSCR_SZ),
    X("FRCHG (none)", c.FPSCR ^= FPSCR_FR),
    X("FPCHG (none)", c.FPSCR ^= FPSCR_PR),

    // floating point: arithmetic
    FARITH("FADD", +), FARITH("FSUB", -), FARITH("FMUL", *), FARITH("FDIV", /),
    X("FABS FRn", c.fr(o.reg[0]) &= 0x7FFFFFFFu),
    X("FABS DRn", c.fr(2 * o.reg[0]) &= 0x7FFFFFFFu),
    X("FNEG FRn", c.fr(o.reg[0]) ^= 0x80000000u),
    X("FNEG DRn", c.fr(2 * o.reg[0]) ^= 0x80000000u),
    X("FSQRT FRn", roundMode(c); setS(c, o.reg[0], std::sqrt(S(c, o.reg[0])))),
    X("FSQRT DRn", roundMode(c); setD(c, o.reg[0], std::sqrt(D(c, o.reg[0])))),
    X("FCMP/EQ FRn, FRn", c.setT(S(c, o.reg[1]) == S(c, o.reg[0]))),
    X("FCMP/GT FRn, FRn", c.setT(S(c, o.reg[1]) > S(c, o.reg[0]))),
    X("FCMP/EQ DRn, DRn", c.setT(D(c, o.reg[1]) == D(c, o.reg[0]))),
    X("FCMP/GT DRn, DRn", c.setT(D(c, o.reg[1]) > D(c, o.reg[0]))),
    X("FTST/NAN FRn", c.setT(std::isnan(c.frf(o.reg[0])))),
    X("FLOAT FPUL, FRn", roundMode(c); setS(c, o.reg[1], float(int32_t(c.FPUL)))),
    X("FLOAT FPUL, DRn", setD(c, o.reg[1], double(int32_t(c.FPUL)))),
    X("FTRC FRn, FPUL", c.FPUL = truncToInt(S(c, o.reg[0]))),
    X("FTRC DRn, FPUL", c.FPUL = truncToInt(D(c, o.reg[0]))),
    X("FCNVDS DRn, FPUL", roundMode(c); float f = ff(c, float(D(c, o.reg[0]))); std::memcpy(&c.FPUL, &f, 4)),
    X("FCNVSD FPUL, DRn", float f; std::memcpy(&f, &c.FPUL, 4); setD(c, o.reg[1], double(ff(c, f)))),
    X("FMAC FRn, FRn, FRn", roundMode(c); setS(c, o.reg[2], std::fma(S(c, 0), S(c, o.reg[1]), S(c, o.reg[2])))),
    X("FIPR FVn, FVn", roundMode(c); int m = o.reg[0] * 4; int n = o.reg[1] * 4; float s = 0;
      for (int i = 0; i < 4; i++) s += S(c, m + i) * S(c, n + i); setS(c, n + 3, s)),
    X("FTRV XMTRX, FVn", roundMode(c); int n = o.reg[1] * 4; float v[4], r[4];
      for (int i = 0; i < 4; i++) v[i] = S(c, n + i);
      for (int i = 0; i < 4; i++) { float s = 0; for (int j = 0; j < 4; j++) { float x; uint32_t b = c.xf(j * 4 + i);
                                     // The matrix lies in the XF registers column by column: row 1
                                     // uses XF1, XF5, XF9 and XF13 against v[0] to v[3]. The input
                                     // was copied to v and the results wait in r, so no row sees
                                     // an element already replaced.
                                     std::memcpy(&x, &b, 4); s += x * v[j]; } r[i] = s; }
      for (int i = 0; i < 4; i++) setS(c, n + i, r[i])),
    X("FSCA FPUL, DRn", double a = double(c.FPUL & 0xFFFF) * (2 * M_PI / 65536.0);
      c.setFrf(2 * o.reg[1], float(std::sin(a))); c.setFrf(2 * o.reg[1] + 1, float(std::cos(a)))),
    X("FSRRA FRn", roundMode(c); setS(c, o.reg[0], 1.0f / std::sqrt(S(c, o.reg[0])))),
};

}  // namespace

// An unknown key gives null, not an error. Decoder::build then leaves the encoding out and lists
// the key under unsupported, so a misspelt entry shows up there.
ExecFn Sim_execFor(const std::string& key) {
  // Built once, on the first call, and kept for the life of the program, since build asks for
  // every variant of every form.
  static const std::map<std::string, ExecFn> table = [] {
    std::map<std::string, ExecFn> t;
    // Keys must be unique: a second entry with the same key would silently replace the first.
    for (const Entry& e : kEntries) t[e.key] = e.fn;
    return t;
  }();
  auto it = table.find(key);
  return it == table.end() ? nullptr : it->second;
}

}  // namespace kxsim
