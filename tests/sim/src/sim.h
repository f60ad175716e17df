// kxsim: an instruction-set simulator of the KX processors, a test tool that
// runs the absolute modules of the linker.  The decoder is built from the
// assembler's own instruction forms, so that what the assembler can encode
// for a model is exactly what the simulator accepts for it; the execution of
// each form is a small routine found by the form's name and operand shapes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cmn/bytes.h"

namespace kxsim {

// A fault that ends the run: the message names the address concerned.
struct SimError {
  std::string text;
};

// Models by the assembler's processor kinds; fpu 0 none, 1 single only, 2 single and double.
struct Model {
  const char* name;
  int kind;
  int fpu;
  bool extended;  // the models whose assembler accepts PC-relative and 32-bit forms in a delay slot
};
const Model* Sim_findModel(const std::string& name);

// Memory: the loaded segments and the stack, in the module's byte order.
struct Region {
  uint32_t base = 0;
  std::vector<uint8_t> bytes;
};

struct Memory {
  bool big = true;
  std::vector<Region> regions;
  // the regions of the last two accesses, tried first (the code and the data
  // a loop works on)
  size_t last = 0, before = 0;
  uint8_t* at(uint32_t addr, uint32_t size, const char* what, uint32_t pc) {
    if (uint8_t* p = in(last, addr, size)) return p;
    if (uint8_t* p = in(before, addr, size)) {
      std::swap(last, before);
      return p;
    }
    return find(addr, size, what, pc);
  }
  uint8_t* in(size_t i, uint32_t addr, uint32_t size) {
    if (i >= regions.size()) return nullptr;
    Region& r = regions[i];
    uint32_t off = addr - r.base;
    return off < r.bytes.size() && off + size <= r.bytes.size() ? &r.bytes[off] : nullptr;
  }
  uint8_t* find(uint32_t addr, uint32_t size, const char* what, uint32_t pc);
  // An instruction fetch (an even address) tries the region of the last fetch
  // first, apart from the two of the data, which it would otherwise push out
  // at every step of a loop over two data regions.
  size_t code = 0;
  uint32_t fetch16(uint32_t addr) {
    const uint8_t* p = in(code, addr, 2);
    for (size_t i = 0; !p && i < regions.size(); i++)
      if ((p = in(i, addr, 2))) code = i;
    if (!p) p = find(addr, 2, "read", addr);
    return big ? Bytes_Get16BE(p) : Bytes_Get16(p);
  }
  [[noreturn]] static void misaligned(uint32_t addr, int size, bool write, uint32_t pc);
  uint32_t read(uint32_t addr, int size, uint32_t pc) {  // size 1, 2, 4
    if (addr & uint32_t(size - 1)) misaligned(addr, size, false, pc);
    const uint8_t* p = at(addr, uint32_t(size), "read", pc);
    if (size == 1) return p[0];
    if (size == 2) return big ? Bytes_Get16BE(p) : Bytes_Get16(p);
    return big ? Bytes_Get32BE(p) : Bytes_Get32(p);
  }
  void write(uint32_t addr, int size, uint32_t value, uint32_t pc);
  uint64_t read64(uint32_t addr, uint32_t pc);
  void write64(uint32_t addr, uint64_t value, uint32_t pc);
};

// The decoded operands of one instruction, by position (0-based).
struct Operands {
  int reg[3] = {0, 0, 0};
  uint32_t disp[3] = {0, 0, 0};  // raw displacement fields (unscaled)
  int32_t imm[3] = {0, 0, 0};    // immediates and branch displacements, sign-extended where the field is signed
};

struct Cpu;
class Timing;
using ExecFn = void (*)(Cpu&, const Operands&);

// One concrete encoding of an assembler form.
struct Encoding {
  uint32_t mask = 0, value = 0;  // over the 16 or 32 bits
  int len = 2;
  uint32_t cpu = 0;              // models that have it
  std::string key;               // "MNEMONIC[/COND][.SIZE] OPERAND-SHAPES"
  std::string mnem;              // the name as written, for messages
  char fp = 0;                   // 'S' single registers, 'D' pair registers, 0 no FPU register
  bool delayed = false;          // a delayed branch
  bool noSlot = false;           // may not stand in a delay slot
  bool pcRelative = false;       // a PC-relative load
  bool slotBranch = false;       // never in a delay slot: a delayed branch, TRAPA, RTE, BF, BT or a /N form
  bool ldcControl = false;       // LDC.L to a control register (to SR when its register field is 0)
  struct Field { uint8_t kind, op; uint16_t shift, width; };
  std::vector<Field> fields;
  ExecFn exec = nullptr;
};

// The decoder: every encoding of the assembler's table that the simulator executes.
struct Decoder {
  std::vector<Encoding> encodings;
  std::vector<std::string> unsupported;  // keys of forms without an execution routine
  std::vector<std::vector<uint32_t>> byFirst;  // candidates by first halfword
  std::vector<uint8_t> longFirst;              // 1 where a 32-bit encoding starts with that halfword
  void build();
  Operands operands(const Encoding& e, uint32_t word) const;
  std::string text(const Encoding& e, const Operands& o) const;
};
ExecFn Sim_execFor(const std::string& key);
std::string Sim_key(const std::string& mnem, const std::string& cond, char size, const std::string& ops);

struct Cpu {
  const Model* model = nullptr;
  const Decoder* dec = nullptr;
  Memory mem;
  uint32_t R[16] = {0}, bank[8] = {0};
  uint32_t SR = 0x000000F0, GBR = 0, VBR = 0, SSR = 0, SPC = 0, MACH = 0, MACL = 0, PR = 0, PC = 0, TBR = 0;
  uint32_t FPSCR = 0x00040001, FPUL = 0;
  uint64_t dsp[8] = {0};  // X0 X1 Y0 Y1 M0 M1 A0 A1 of the DSP unit (A0, A1 with their guard bytes)
  uint32_t DSR = 0;
  uint32_t FR[2][16] = {{0}};  // [0] the bank FRn names while FPSCR.FR is 0
  uint32_t curPC = 0;          // address of the instruction being executed
  uint32_t curLen = 0;         // and its length in bytes
  uint32_t nextPC = 0;         // where execution goes after it
  bool branchPending = false;
  uint32_t branchTarget = 0;
  uint32_t branchPC = 0;       // address of the branch whose slot is running
  bool inSlot = false;
  // The label of a pending BRA, BSR, BT/S or BF/S, taken or not: a
  // PC-relative load or address in its slot reckons from the label + 2.  The
  // register branches keep none, and their slot's load reckons from itself.
  bool branchKept = false;
  uint32_t keptTarget = 0;
  const Encoding* current = nullptr;
  // What a 16-bit instruction word decodes to is the same wherever it stands:
  // decoded once per word and FPSCR register mode, then found here.
  struct Decoded {
    const Encoding* e = nullptr;
    bool otherModel = false;
    bool valid = false;
    Operands ops;
  };
  // One entry per word and mode, taken from calloc: an all-zero entry is one
  // not decoded yet, and the pages of the words a run never meets are never
  // touched (clearing the whole table was most of a short run's time).
  struct FreeTable {
    void operator()(Decoded* p) const { std::free(p); }
  };
  std::unique_ptr<Decoded[], FreeTable> decoded;
  bool halted = false;
  int exitStatus = 0;
  uint64_t steps = 0;
  Timing* timing = nullptr;  // the cycle count's model, when one is asked for

  void step();
  void branch(uint32_t target, bool delayed);  // delayed or immediate transfer
  void labelBranch(uint32_t label, bool taken);  // BRA, BSR, BT/S, BF/S: delayed, to label or past the slot
  // The place a PC-relative load or address of size bytes reckons its
  // displacement from.
  uint32_t pcBase(int size) const {
    uint32_t base = inSlot && branchKept ? keptTarget + 2 : curPC + 4;
    return size == 4 ? base & ~3u : base;
  }
  bool T() const { return SR & 1; }
  void setT(bool t) { SR = (SR & ~1u) | (t ? 1u : 0u); }
  uint32_t& fr(int n) { return FR[(FPSCR >> 21) & 1][n]; }
  uint32_t& xf(int n) { return FR[((FPSCR >> 21) & 1) ^ 1][n]; }
  double dr(int n);
  void setDr(int n, double v);
  double xd(int n);
  float frf(int n);
  void setFrf(int n, float v);
  uint32_t rd(uint32_t a, int size) { return mem.read(a, size, curPC); }
  void wr(uint32_t a, int size, uint32_t v) { mem.write(a, size, v, curPC); }
  [[noreturn]] void fail(const std::string& what);
  void hostService(int trap);
  const Encoding* decode(uint32_t addr, uint32_t* word, bool* otherModel);
};

std::string Sim_hex(uint32_t v, int digits = 8);

// The DSP unit's statements: whether a first halfword is one on the model,
// and its execution (the statement's length in bytes).
inline bool Sim_isDspWord(const Model* m, uint32_t first) {
  return (m->kind == 4 || m->kind == 8) && (first & 0xF000) == 0xF000 && (first & 0x0C00) != 0x0C00;
}
int Sim_dspStep(Cpu& c, uint32_t first);

}  // namespace kxsim
