// The DSP unit of the first DSP variant (kxdsp, kxddsp): its data registers,
// the double and single data transfers (MOVX/MOVY/MOVS) and the arithmetic
// operations, alone, conditional on the DC bit, with their parallel
// transfers and in the pairs with PMULS.  The codes are those of the
// assembler's DSP statements; a statement reads every register before it
// writes any.  A0 and A1 are 40 bits wide (their guard bytes A0G and A1G
// above the 32-bit part), the other registers 32.  The S bit of SR makes the
// additive operations and PMULS saturate to the 32-bit range.  Modulo
// addressing and the repeat loop are refused with a message that names them.
#include "sim.h"

namespace kxsim {

namespace {

enum Reg { X0, X1, Y0, Y1, M0, M1, A0, A1, NREG };

int64_t sext(uint64_t v, int bits) { return int64_t(v << (64 - bits)) >> (64 - bits); }

bool isAcc(int r) { return r == A0 || r == A1; }

// Destination codes of the arithmetic operations and the transfers.
int dzReg(int code) {
  switch (code) {
    case 7: return A0;
    case 5: return A1;
    case 8: return X0;
    case 9: return X1;
    case 10: return Y0;
    case 11: return Y1;
    case 12: return M0;
    case 14: return M1;
    default: return -1;
  }
}
const int kSx[4] = {X0, X1, A0, A1}, kSy[4] = {Y0, Y1, M0, M1};
const int kSe[4] = {X0, X1, Y0, A1}, kSf[4] = {Y0, Y1, X0, A1}, kDg[4] = {M0, M1, A0, A1};
const int kDuPair[4] = {X0, Y0, A0, A1};

struct Unit {
  Cpu& c;
  int64_t v[NREG];  // values as read at the start of the statement
  int64_t out[NREG];
  bool written[NREG] = {};
  uint32_t dsr;
  bool dsrWritten = false;
  explicit Unit(Cpu& cpu) : c(cpu), dsr(cpu.DSR) {
    for (int r = 0; r < NREG; r++) v[r] = isAcc(r) ? sext(cpu.dsp[r], 40) : int64_t(int32_t(cpu.dsp[r]));
  }
  bool saturating() const { return (c.SR >> 1) & 1; }
  void set(int r, int64_t value) {
    out[r] = value;
    written[r] = true;
  }
  void commit() {
    for (int r = 0; r < NREG; r++)
      if (written[r]) c.dsp[r] = isAcc(r) ? uint64_t(out[r]) & 0xFFFFFFFFFFull : uint64_t(uint32_t(out[r]));
    if (dsrWritten) c.DSR = dsr;
  }
  // The result of an arithmetic operation: limited to the destination's
  // width (saturated to the 32-bit range under S), with the DSR flags.
  void result(int d, int64_t exact, bool carry, bool flags, bool logical = false) {
    const int width = isAcc(d) ? 40 : 32;
    bool overflow = exact != sext(uint64_t(exact), width);
    if (saturating() && !logical && exact != int64_t(int32_t(exact))) {
      exact = exact < 0 ? INT32_MIN : INT32_MAX;
      overflow = true;
    }
    const int64_t value = sext(uint64_t(exact), width);
    set(d, value);
    if (!flags) return;
    if (logical) overflow = false;
    const bool z = value == 0, n = value < 0;
    const bool gt = !z && (n == overflow);
    bool dc = carry;
    switch ((dsr >> 1) & 7) {
      case 0: dc = carry; break;
      case 1: dc = n; break;
      case 2: dc = z; break;
      case 3: dc = overflow; break;
      case 4: dc = gt; break;
      case 5: dc = n == overflow; break;
      default: c.fail("condition-select field " + std::to_string((dsr >> 1) & 7) + " of DSR is reserved");
    }
    if (logical && ((dsr >> 1) & 7) == 0) dc = false;
    // DC bit 0, CS bits 1-3 (kept), N 4, Z 5, V 6, GT 7
    dsr = (dsr & 0xFFFFFF0Eu) | (dc ? 1u : 0u) | (n ? 0x10u : 0) | (z ? 0x20u : 0) | (overflow ? 0x40u : 0) |
          (gt ? 0x80u : 0);
    dsrWritten = true;
  }
};

// 16-bit fraction product of the upper halves, doubled; -1.0 * -1.0 does not
// fit and gives the largest value.
int64_t pmuls(int64_t a, int64_t b) {
  int32_t x = int16_t(uint32_t(a) >> 16), y = int16_t(uint32_t(b) >> 16);
  if (x == -32768 && y == -32768) return INT32_MAX;
  return int64_t(x) * y * 2;
}

// The shift count of PSHA/PSHL in bits 22-16 of a register (7 bits, signed).
int countOf(int64_t r) { return int(sext((uint64_t(r) >> 16) & 0x7F, 7)); }

void arith(Unit& u, uint32_t code, bool conditional) {
  Cpu& c = u.c;
  const int cond = (code >> 8) & 3;
  const bool dc = c.DSR & 1;
  if (conditional && ((cond == 2 && !dc) || (cond == 3 && dc))) return;  // DCT/DCF not met
  const bool flags = !conditional || cond == 1;
  const int sx = kSx[(code >> 6) & 3], sy = kSy[(code >> 4) & 3];
  const int dz = dzReg(int(code & 0xF));
  auto need = [&](int r) {
    if (r < 0) c.fail("DSP operation " + Sim_hex(code, 4) + " with a reserved destination at PC " + Sim_hex(c.curPC));
    return r;
  };
  switch (code >> 8) {
    case 0x84:
    case 0x85: {
      if ((code >> 8) == 0x85) c.fail("PSUB Sy,Sx is not an instruction of " + std::string(c.model->name));
      // PCMP: the flags of Sx - Sy
      const int64_t a = u.v[sx], b = u.v[sy];
      Unit probe = u;
      probe.result(A0, a - b, uint64_t(a) < uint64_t(b), true);
      u.dsr = probe.dsr;
      u.dsrWritten = true;
      return;
    }
    default: break;
  }
  const uint32_t hi = code >> 8;
  const int one = ((hi & 0x20) ? sy : sx);  // the source of a one-source form: Sx forms have bit 13 clear
  int64_t a = u.v[sx], b = u.v[sy];
  switch (hi) {
    case 0xB1: u.result(need(dz), a + b, (uint64_t(a) + uint64_t(b)) >> (isAcc(dz) ? 40 : 32) & 1, flags); return;
    case 0xB2: case 0xB3: u.result(need(dz), a + b, false, flags); return;
    case 0xB0: {  // PADDC: the carry comes in and goes out through DC
      const uint64_t w = isAcc(dz) ? 0xFFFFFFFFFFull : 0xFFFFFFFFull;
      const uint64_t s = (uint64_t(a) & w) + (uint64_t(b) & w) + (dc ? 1 : 0);
      const uint32_t saved = u.dsr;
      u.dsr &= ~0xEu;  // the carry, whatever the condition select
      u.result(need(dz), a + b + (dc ? 1 : 0), s > w, true);
      u.dsr = (u.dsr & ~0xEu) | (saved & 0xE);
      return;
    }
    case 0xA1: case 0xA2: case 0xA3:
      u.result(need(dz), a - b, uint64_t(a & 0xFFFFFFFFFF) < uint64_t(b & 0xFFFFFFFFFF), flags && hi == 0xA1);
      return;
    case 0xA0: {  // PSUBC
      const uint32_t saved = u.dsr;
      u.dsr &= ~0xEu;
      const uint64_t w = isAcc(dz) ? 0xFFFFFFFFFFull : 0xFFFFFFFFull;
      u.result(need(dz), a - b - (dc ? 1 : 0), (uint64_t(a) & w) < (uint64_t(b) & w) + (dc ? 1 : 0), true);
      u.dsr = (u.dsr & ~0xEu) | (saved & 0xE);
      return;
    }
    case 0x95: case 0x96: case 0x97:
    case 0xB5: case 0xB6: case 0xB7:
    case 0xA5: case 0xA6: case 0xA7: {
      // PAND, POR, PXOR work on the upper halves; the rest of the destination is cleared
      const uint32_t p = uint32_t(a) >> 16, q = uint32_t(b) >> 16;
      const uint32_t base = hi & ~3u;
      const uint32_t r = base == 0x94 ? p & q : base == 0xB4 ? p | q : p ^ q;
      u.result(need(dz), int64_t(int32_t(r << 16)) & (isAcc(dz) ? 0xFFFFFFFFLL : -1), false, (hi & 3) == 1, true);
      return;
    }
    case 0x91: case 0x92: case 0x93: {  // PSHA Sx,Sy,Dz
      const int n = countOf(b);
      if (n < -32 || n > 32) c.fail("PSHA count " + std::to_string(n) + " out of range at PC " + Sim_hex(c.curPC));
      u.result(need(dz), n >= 0 ? a * (int64_t(1) << n) : a >> -n, false, (hi & 3) == 1);
      return;
    }
    case 0x81: case 0x82: case 0x83: {  // PSHL Sx,Sy,Dz: the upper half, logically
      const int n = countOf(b);
      if (n < -16 || n > 16) c.fail("PSHL count " + std::to_string(n) + " out of range at PC " + Sim_hex(c.curPC));
      const uint32_t w = uint32_t(a) & 0xFFFF0000u;
      const uint32_t r = n >= 0 ? (n == 32 ? 0 : w << n) : w >> -n;
      u.result(need(dz), isAcc(dz) ? int64_t(r & 0xFFFF0000u) : int64_t(int32_t(r & 0xFFFF0000u)), false,
               (hi & 3) == 1, true);
      return;
    }
    default: break;
  }
  const int64_t s = u.v[one];
  switch (hi & ~0x20u) {  // the one-source forms, Sx (bit 13 clear) and Sy
    case 0x88:  // PABS
      u.result(need(dz), s < 0 ? -s : s, false, true);
      return;
    case 0x89: case 0x8A: case 0x8B:  // PDEC
      u.result(need(dz), s - 0x10000, false, (hi & 3) == 1);
      return;
    case 0x98:  // PRND
      u.result(need(dz), (s + 0x8000) & ~int64_t(0xFFFF), false, true);
      return;
    case 0x99: case 0x9A: case 0x9B:  // PINC
      u.result(need(dz), s + 0x10000, false, (hi & 3) == 1);
      return;
    case 0x9D: case 0x9E: case 0x9F: {  // PDMSB: the shift that normalises the value, in the upper half
      const int width = isAcc(one) ? 40 : 32;
      const uint64_t bits = uint64_t(s) & ((uint64_t(1) << width) - 1);
      const bool neg = s < 0;
      int k = width - 2;
      while (k >= 0 && (((bits >> k) & 1) != 0) == neg) k--;
      u.result(need(dz), int64_t(k - 30) * 0x10000, false, (hi & 3) == 1);
      return;
    }
    case 0xC9: case 0xCA: case 0xCB:  // PNEG
      u.result(need(dz), -s, false, (hi & 3) == 1);
      return;
    case 0xD9: case 0xDA: case 0xDB:  // PCOPY
      u.result(need(dz), s, false, (hi & 3) == 1);
      return;
    case 0x8D: case 0x8E: case 0x8F:  // PCLR
      if (hi & 0x20) break;
      u.result(need(dz), 0, false, (hi & 3) == 1);
      return;
    case 0xCD: case 0xCE: case 0xCF:  // PSTS MACH/MACL,Dz
    case 0xDD: case 0xDE: case 0xDF:
      if (hi & 0x20) {  // PLDS Dz,MACH/MACL
        const uint32_t w = uint32_t(u.v[need(dz)]);
        if ((hi & ~3u) == 0xEC) c.MACH = w;
        else c.MACL = w;
      } else {
        u.set(need(dz), int64_t(int32_t((hi & ~3u) == 0xCC ? c.MACH : c.MACL)));
      }
      return;
    default: break;
  }
  c.fail("DSP operation " + Sim_hex(code, 4) + " is not simulated (PC " + Sim_hex(c.curPC) + ")");
}

// The immediate shifts and the PMULS forms.
void arithLow(Unit& u, uint32_t code) {
  Cpu& c = u.c;
  if ((code & 0xE000) == 0) {  // PSHL/PSHA #imm,Dz
    const int n = int(sext((code >> 4) & 0x7F, 7));
    const int dz = dzReg(int(code & 0xF));
    if (dz < 0) c.fail("DSP shift " + Sim_hex(code, 4) + " with a reserved destination");
    const int64_t a = u.v[dz];
    if (code & 0x1000) {
      u.result(dz, n >= 0 ? a * (int64_t(1) << n) : a >> -n, false, true);
    } else {
      const uint32_t w = uint32_t(a) & 0xFFFF0000u;
      const uint32_t r = n >= 0 ? w << n : w >> -n;
      u.result(dz, isAcc(dz) ? int64_t(r & 0xFFFF0000u) : int64_t(int32_t(r & 0xFFFF0000u)), false, true, true);
    }
    return;
  }
  const int se = kSe[(code >> 10) & 3], sf = kSf[(code >> 8) & 3], dg = kDg[(code >> 2) & 3];
  int64_t p = pmuls(u.v[se], u.v[sf]);
  if ((code & 0xE000) == 0x4000) {
    if (code & 0x10) c.fail("PCLR with PMULS is not an instruction of " + std::string(c.model->name));
    if ((code & 0x0003) || (code & 0x00E0)) c.fail("DSP operation " + Sim_hex(code, 4) + " is not simulated");
    u.set(dg, p);
    return;
  }
  if ((code & 0xE000) == 0x6000) {  // PADD/PSUB Sx,Sy,Du with PMULS
    const int64_t a = u.v[kSx[(code >> 6) & 3]], b = u.v[kSy[(code >> 4) & 3]];
    const int du = kDuPair[code & 3];
    if (code & 0x1000)
      u.result(du, a + b, (uint64_t(a) + uint64_t(b)) >> (isAcc(du) ? 40 : 32) & 1, true);
    else
      u.result(du, a - b, uint64_t(a & 0xFFFFFFFFFF) < uint64_t(b & 0xFFFFFFFFFF), true);
    u.set(dg, p);
    return;
  }
  c.fail("DSP operation " + Sim_hex(code, 4) + " is not an instruction of " + std::string(c.model->name));
}

// MOVX and MOVY of a double transfer: their loads read memory with the
// registers as they were; the address registers move after.
void transfers(Unit& u, uint32_t t) {
  Cpu& c = u.c;
  if ((c.SR >> 10) & 3) c.fail("modulo addressing (SR bits 10 and 11) is not simulated, at PC " + Sim_hex(c.curPC));
  if (t & 0xC) {  // MOVX
    const int ar = (t >> 9) & 1 ? 5 : 4;
    const uint32_t addr = c.R[ar];
    if (t & 0x20) {
      const int s = (t >> 7) & 1 ? A1 : A0;
      c.wr(addr, 2, uint32_t(u.v[s]) >> 16);
    } else {
      u.set((t >> 7) & 1 ? X1 : X0, int64_t(int32_t(c.rd(addr, 2) << 16)));
    }
    const uint32_t mode = (t >> 2) & 3;
    c.R[ar] = mode == 2 ? addr + 2 : mode == 3 ? addr + c.R[8] : addr;
  }
  if (t & 0x3) {  // MOVY
    const int ar = (t >> 8) & 1 ? 7 : 6;
    const uint32_t addr = c.R[ar];
    if (t & 0x10) {
      const int s = (t >> 6) & 1 ? A1 : A0;
      c.wr(addr, 2, uint32_t(u.v[s]) >> 16);
    } else {
      u.set((t >> 6) & 1 ? Y1 : Y0, int64_t(int32_t(c.rd(addr, 2) << 16)));
    }
    const uint32_t mode = t & 3;
    c.R[ar] = mode == 2 ? addr + 2 : mode == 3 ? addr + c.R[9] : addr;
  }
}

// MOVS: one transfer of a word or long between memory and any DSP register.
void movs(Unit& u, uint32_t t) {
  Cpu& c = u.c;
  static const int kRegs[4] = {4, 5, 2, 3};
  const int ar = kRegs[(t >> 8) & 3];
  const int code = int((t >> 4) & 0xF);
  const bool store = t & 1, lng = t & 2;
  const int size = lng ? 4 : 2;
  const uint32_t mode = (t >> 2) & 3;  // 0 @-a, 1 @a, 2 @a+, 3 @a+R8
  uint32_t addr = c.R[ar];
  if (mode == 0) addr -= uint32_t(size);
  const bool guard = code == 13 || code == 15;
  const int r = guard ? (code == 15 ? A0 : A1) : dzReg(code);
  if (r < 0) c.fail("MOVS " + Sim_hex(t, 4) + " with a reserved register at PC " + Sim_hex(c.curPC));
  if (store) {
    const int64_t v = u.v[r];
    if (guard) c.wr(addr, size, uint32_t(int32_t(int8_t(uint64_t(v) >> 32))));
    else c.wr(addr, size, lng ? uint32_t(v) : uint32_t(v) >> 16);
  } else {
    const uint32_t m = c.rd(addr, size);
    if (guard) {
      const int64_t old = u.written[r] ? u.out[r] : u.v[r];
      u.set(r, (int64_t(int8_t(m)) << 32) | (old & 0xFFFFFFFFLL));
    } else {
      u.set(r, lng ? int64_t(int32_t(m)) : int64_t(int32_t(m << 16)));
    }
  }
  c.R[ar] = mode == 0 ? addr : mode == 2 ? addr + uint32_t(size) : mode == 3 ? addr + c.R[8] : addr;
}

}  // namespace


int Sim_dspStep(Cpu& c, uint32_t first) {
  Unit u(c);
  if ((first & 0xFC00) == 0xF800) {
    const uint32_t code = c.rd(c.curPC + 2, 2);
    if (code & 0x8000) arith(u, code, true);
    else arithLow(u, code);
    transfers(u, first & 0x3FF);
    u.commit();
    return 4;
  }
  if ((first & 0xFC00) == 0xF400) movs(u, first);
  else transfers(u, first & 0x3FF);
  u.commit();
  return 2;
}

}  // namespace kxsim
