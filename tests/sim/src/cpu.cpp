// The fetch-decode-execute loop with its delay-slot rules, the memory with its
// alignment checks, and the host services a program asks for with TRAPA.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <set>
#include <string>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cmn/bytes.h"
#include "sim.h"
#include "timing.h"

namespace kxsim {

std::string Sim_hex(uint32_t v, int digits) {
  char b[16];
  std::snprintf(b, sizeof b, "H'%0*X", digits, v);
  return b;
}

const Model* Sim_findModel(const std::string& name) {
  static const Model kModels[] = {
      {"kxa", 1, 0, false},    {"kxb", 2, 0, false},   {"kxd", 3, 0, false},      {"kxdsp", 4, 0, false},
      {"kxe", 6, 2, false},    {"kxbf", 7, 1, false},  {"kxddsp", 8, 0, false},   {"kxmfpu", 10, 2, true},
      {"kxgldsp", 11, 0, false}, {"kxg", 12, 2, false}, {"kxgl", 13, 0, false},    {"kxm", 14, 0, true}};
  std::string n;
  for (char ch : name) n += char(std::tolower(static_cast<unsigned char>(ch)));
  for (const Model& m : kModels)
    if (n == m.name) return &m;
  return nullptr;
}

uint8_t* Memory::find(uint32_t addr, uint32_t size, const char* what, uint32_t pc) {
  for (size_t i = 0; i < regions.size(); i++) {
    Region& r = regions[i];
    if (addr - r.base < r.bytes.size() && addr - r.base + size <= r.bytes.size()) {
      before = last;
      last = i;
      return &r.bytes[addr - r.base];
    }
  }
  throw SimError{std::string(what) + " of unmapped address " + Sim_hex(addr) + " at PC " + Sim_hex(pc)};
}

namespace {
const char* sizeName(int size) { return size == 1 ? "byte" : size == 2 ? "word" : size == 4 ? "long" : "double"; }
}  // namespace

void Memory::misaligned(uint32_t addr, int size, bool write, uint32_t pc) {
  throw SimError{std::string("misaligned ") + sizeName(size) + (write ? " write" : " read") + " at address " +
                 Sim_hex(addr) + " at PC " + Sim_hex(pc)};
}

namespace {
void aligned(uint32_t addr, int size, bool write, uint32_t pc) {
  if (addr & uint32_t(size - 1)) Memory::misaligned(addr, size, write, pc);
}
}  // namespace

void Memory::write(uint32_t addr, int size, uint32_t value, uint32_t pc) {
  aligned(addr, size, true, pc);
  uint8_t* p = at(addr, uint32_t(size), "write", pc);
  if (size == 1) p[0] = uint8_t(value);
  else if (size == 2) big ? Bytes_Put16BE(p, value) : Bytes_Put16(p, value);
  else big ? Bytes_Put32BE(p, value) : Bytes_Put32(p, value);
}

// A double in memory is one 64-bit value in the module's byte order.
uint64_t Memory::read64(uint32_t addr, uint32_t pc) {
  aligned(addr, 4, false, pc);
  const uint8_t* p = at(addr, 8, "read", pc);
  if (big) return (uint64_t(Bytes_Get32BE(p)) << 32) | Bytes_Get32BE(p + 4);
  return (uint64_t(Bytes_Get32(p + 4)) << 32) | Bytes_Get32(p);
}

void Memory::write64(uint32_t addr, uint64_t value, uint32_t pc) {
  aligned(addr, 4, true, pc);
  uint8_t* p = at(addr, 8, "write", pc);
  if (big) {
    Bytes_Put32BE(p, uint32_t(value >> 32));
    Bytes_Put32BE(p + 4, uint32_t(value));
  } else {
    Bytes_Put32(p, uint32_t(value));
    Bytes_Put32(p + 4, uint32_t(value >> 32));
  }
}

double Cpu::dr(int pair) {
  uint64_t b = (uint64_t(fr(2 * pair)) << 32) | fr(2 * pair + 1);
  double d;
  std::memcpy(&d, &b, 8);
  return d;
}
void Cpu::setDr(int pair, double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  fr(2 * pair) = uint32_t(b >> 32);
  fr(2 * pair + 1) = uint32_t(b);
}
float Cpu::frf(int n) {
  float f;
  std::memcpy(&f, &fr(n), 4);
  return f;
}
void Cpu::setFrf(int n, float v) { std::memcpy(&fr(n), &v, 4); }

void Cpu::fail(const std::string& what) {
  throw SimError{what + " at PC " + Sim_hex(curPC)};
}

void Cpu::branch(uint32_t target, bool delayed) {
  if (delayed) {
    branchPending = true;
    branchTarget = target;
    branchKept = false;
  } else {
    nextPC = target;
  }
}

void Cpu::labelBranch(uint32_t label, bool taken) {
  branch(taken ? label : curPC + 4, true);
  branchKept = true;
  keptTarget = label;
}

// Among the encodings that fit, the model's own with the most fixed bits, in
// the register mode (single or pair) that FPSCR selects.
const Encoding* Cpu::decode(uint32_t addr, uint32_t* wordOut, bool* otherModel) {
  Cpu& c = *this;
  const Decoder& d = *c.dec;
  uint32_t first = c.mem.read(addr, 2, addr);
  uint32_t bit = 1u << (c.model->kind - 1);
  const Encoding* best = nullptr;
  int bestBits = -1;
  *otherModel = false;
  uint32_t second = 0;
  bool haveSecond = false;
  for (uint32_t i : d.byFirst[first]) {
    const Encoding& e = d.encodings[i];
    uint32_t word = first;
    if (e.len == 4) {
      if (!haveSecond) {
        second = c.mem.read(addr + 2, 2, addr);
        haveSecond = true;
      }
      word = (first << 16) | second;
    }
    if ((word & e.mask) != e.value) continue;
    if (!(e.cpu & bit)) {
      *otherModel = true;
      continue;
    }
    if (e.fp && c.model->fpu == 2) {
      // pair forms of FMOV follow the size bit, those of the arithmetic the precision bit
      bool fmov = e.key.rfind("FMOV ", 0) == 0;
      bool pairMode = fmov ? (c.FPSCR >> 20) & 1 : (c.FPSCR >> 19) & 1;
      bool modeFree = e.key.rfind("FLDS ", 0) == 0 || e.key.rfind("FSTS ", 0) == 0;
      if (!modeFree && ((e.fp == 'D') != pairMode)) continue;
    }
    // more fixed bits first; between equals the form of fewer models (FSRRA of
    // KXG over the FTST/NAN of the whole single-precision family)
    int bits = __builtin_popcount(e.mask) * 64 + (32 - __builtin_popcount(e.cpu & 0x3FFF));
    if (bits > bestBits) {
      best = &e;
      bestBits = bits;
      *wordOut = word;
    }
  }
  return best;
}

void Cpu::step() {
  curPC = PC;
  if (PC & 1) throw SimError{"misaligned instruction fetch at address " + Sim_hex(PC)};
  const uint32_t first = mem.fetch16(PC);
  if (Sim_isDspWord(model, first)) {
    const int len = Sim_dspStep(*this, first);
    current = nullptr;
    curLen = uint32_t(len);
    steps++;
    if (timing) timing->accountPlain(curPC, len);
    if (inSlot) {
      inSlot = false;
      PC = branchTarget;
    } else {
      PC = curPC + uint32_t(len);
    }
    return;
  }
  const Encoding* e;
  bool otherModel;
  Operands fresh;
  const Operands* ops;
  if (!dec->longFirst[first]) {
    // the FPSCR bits that choose between single and pair forms are part of the key
    if (!decoded) {
      decoded.reset(static_cast<Decoded*>(std::calloc(4 * 65536, sizeof(Decoded))));
      if (!decoded) throw std::bad_alloc();
    }
    Decoded& d = decoded[first | (model->fpu == 2 ? ((FPSCR >> 19) & 3) << 16 : 0)];
    if (!d.valid) {
      uint32_t word = 0;
      d.e = decode(PC, &word, &d.otherModel);
      if (d.e) d.ops = dec->operands(*d.e, word);
      d.valid = true;
    }
    e = d.e;
    otherModel = d.otherModel;
    ops = &d.ops;
  } else {
    uint32_t word = 0;
    e = decode(PC, &word, &otherModel);
    if (e) fresh = dec->operands(*e, word);
    ops = &fresh;
  }
  if (!e) {
    if (otherModel)
      fail("instruction " + Sim_hex(first, 4) + " is not an instruction of " + std::string(model->name) +
           (model->fpu == 2 ? " in this FPSCR mode" : ""));
    fail("illegal instruction " + Sim_hex(first, 4));
  }
  bool slot = inSlot;
  if (slot) {
    // the extended models accept PC-relative loads and 32-bit forms in a slot,
    // never a branch
    bool bad = e->slotBranch;
    if (!model->extended) bad = bad || e->noSlot || e->pcRelative;
    if (e->ldcControl && model->kind != 10 && model->kind != 14) {
      // LDC to SR in a slot
      bad = bad || ((first >> 4) & 0xF) == 0;
    }
    if (bad)
      fail("illegal slot instruction " + e->mnem + " in the delay slot of the branch at " + Sim_hex(branchPC));
  }
  current = e;
  curLen = uint32_t(e->len);
  nextPC = curPC + uint32_t(e->len);
  bool wasPending = branchPending;
  e->exec(*this, *ops);
  steps++;
  if (timing) timing->account(*e, *ops, curPC);
  if (slot) {
    inSlot = false;
    PC = branchTarget;
  } else if (branchPending && !wasPending) {
    branchPending = false;
    inSlot = true;
    branchPC = curPC;
    PC = nextPC;
  } else {
    PC = nextPC;
  }
}

namespace {

// The host files a program opened, by the descriptor it was given: only
// these and 0 to 2 reach the host.
std::set<int>& openFiles() {
  static std::set<int> files;
  return files;
}

// A path is opened only inside the working folder: relative, no drive, no
// ".." component ("/" and "\\" both separate components).
bool insideWorkingFolder(const std::string& path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find(':') != std::string::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

// TRAPA #H'17: R3 selects the service, R4 to R6 are its arguments, R0 its
// result (-1 for a failure): 1 exit (R4 status), 3 read and 4 write (R4
// descriptor, R5 buffer, R6 count), 5 open (R4 path, R5 flags: 0 read,
// 1 write, 2 both, 0x8 append, 0x100 create, 0x200 truncate), 6 close
// (R4 descriptor), 19 lseek (R4 descriptor, R5 offset, R6 whence 0 to 2).
void Cpu::hostService(int trap) {
  if (trap != 0x17) fail("TRAPA #" + Sim_hex(uint32_t(trap), 2) + " has no handler");
  auto known = [](uint32_t fd) { return fd <= 2 || openFiles().count(int(fd)) != 0; };
  switch (R[3]) {
    case 1:
      halted = true;
      exitStatus = int(R[4]);
      return;
    case 3:
    case 4: {
      // the buffer must lie in one mapped region; a zero length touches nothing
      uint32_t len = R[6], buf = R[5];
      uint8_t* p = len ? mem.at(buf, len, R[3] == 4 ? "read" : "write", curPC) : nullptr;
      if (!known(R[4])) {
        R[0] = 0xFFFFFFFFu;
        return;
      }
      // what kxsim has written so far (the trace too) goes first, in the
      // order of the run, whichever of the two streams the program names
      std::fflush(stdout);
      std::fflush(stderr);
      ssize_t n = len == 0 ? 0 : R[3] == 4 ? ::write(int(R[4]), p, len) : ::read(int(R[4]), p, len);
      R[0] = n < 0 ? 0xFFFFFFFFu : uint32_t(n);
      return;
    }
    case 5: {
      std::string path;
      for (uint32_t a = R[4];; a++) {
        uint8_t c = *mem.at(a, 1, "read", curPC);
        if (c == 0) break;
        if (path.size() >= 4096) {
          path.clear();
          break;
        }
        path += char(c);
      }
      std::replace(path.begin(), path.end(), '\\', '/');
      uint32_t f = R[5];
      int flags = (f & 3) == 1 ? O_WRONLY : (f & 3) == 2 ? O_RDWR : O_RDONLY;
      if (f & 0x8) flags |= O_APPEND;
      if (f & 0x100) flags |= O_CREAT;
      if (f & 0x200) flags |= O_TRUNC;
      int fd = insideWorkingFolder(path) ? ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0644) : -1;
      if (fd >= 0) openFiles().insert(fd);
      R[0] = fd < 0 ? 0xFFFFFFFFu : uint32_t(fd);
      return;
    }
    case 6: {
      // the simulator's own standard files stay open
      int fd = int(R[4]);
      if (fd >= 0 && fd <= 2) {
        R[0] = 0;
      } else if (openFiles().erase(fd)) {
        R[0] = ::close(fd) == 0 ? 0 : 0xFFFFFFFFu;
      } else {
        R[0] = 0xFFFFFFFFu;
      }
      return;
    }
    case 19: {
      int whence = int(R[6]);
      if (!known(R[4]) || whence < 0 || whence > 2) {
        R[0] = 0xFFFFFFFFu;
        return;
      }
      off_t pos = ::lseek(int(R[4]), off_t(int32_t(R[5])), whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
      R[0] = pos < 0 || pos > 0x7FFFFFFF ? 0xFFFFFFFFu : uint32_t(pos);
      return;
    }
    default:
      fail("unknown host service " + std::to_string(R[3]));
  }
}

}  // namespace kxsim
