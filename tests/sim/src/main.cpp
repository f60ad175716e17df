// kxsim: runs an absolute module of the linker on a simulated KX processor.
//
//   kxsim [-cpu=<model>] [-steps=<n>] [-count] [-cycles] [-profile] [-ram=<hex>,<hex>]...
//         [-callprofile=<file>] [-icache=<bytes>,<line>] <module>
//   kxsim --help
//
// The program's exit status is the status it passes to the exit service; a
// fault of the simulated program (illegal or foreign instruction, illegal slot
// instruction, misaligned or unmapped access, step limit) ends the run with a
// message on standard error and status 125, a bad command line or a module
// that cannot be read with status 2, as the shell's utilities end on a usage
// error.  -count prints the number of executed instructions on standard
// error; -profile prints them per function besides, the most first, each
// instruction counted for the global symbol of the code that stands at or
// before it ("kxsim: <count> in <symbol>").  -cycles prints the number of
// cycles beside it ("kxsim: <n> instructions, <c> cycles"), from the in-order
// timing model of timing.h over the model's own scheduling tables.  A -ram region is not loaded from the module: it starts filled with
// H'A5, as memory that only the program's start-up makes defined.
// -callprofile writes the calls the run made (BSR, BSRF, JSR), counted per
// caller and callee by the global code symbols, as the linker's profile input
// (callprof.h); a file that cannot be written is removed and the status is
// 2.  -icache counts the instruction fetches that miss a direct-mapped cache
// of <bytes> bytes in lines of <line> bytes (both decimal) and prints
// "kxsim: <n> instruction-cache misses".
#include <algorithm>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "callprof.h"
#include "cmn/bytes.h"
#include "sim.h"
#include "timing.h"

namespace kxsim {
namespace {

constexpr int kFault = 125, kUsage = 2;

const char kHelp[] =
    "usage: kxsim [option...] <module>\n"
    "Runs an absolute KX module of the linker on a simulated processor. The exit status\n"
    "is the status the program passes to the exit service; a fault of the program ends\n"
    "the run with status 125, a bad command line or module with status 2. Counts and\n"
    "messages go to standard error.\n"
    "  -cpu=<model>            the processor model (default kxg)\n"
    "  -steps=<n>              stop with a fault after n instructions (default 100000000)\n"
    "  -count                  print the number of executed instructions\n"
    "  -cycles                 print them and the cycles of the model's timing\n"
    "  -profile                print the executed instructions per function as well\n"
    "  -trace                  print each instruction and the registers after it\n"
    "  -ram=<start>,<size>     a region (hexadecimal) not loaded, filled with H'A5\n"
    "  -callprofile=<file>     write the calls of the run as the linker's profile input\n"
    "  -icache=<bytes>,<line>  count the misses of a direct-mapped instruction cache\n"
    "  -decode                 list the decoding of the segment of the entry point\n"
    "  --help                  print this help\n";

struct Module {
  bool big = true;
  uint32_t entry = 0;
  struct Piece { uint32_t addr; std::vector<uint8_t> bytes; };
  std::vector<Piece> pieces;
  // the global symbols of code sections, by address
  std::vector<std::pair<uint32_t, std::string>> code_symbols;
  std::map<std::string, uint32_t> code_sizes;  // their sizes, by name
};

[[noreturn]] void usage(const std::string& what) {
  std::fprintf(stderr, "kxsim: %s\n", what.c_str());
  std::exit(kUsage);
}

// Reads the loadable contents of an ELF executable field by field.
Module loadModule(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) usage("cannot open " + path + ": " + std::strerror(errno));
  std::vector<uint8_t> b;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
  std::fclose(f);
  auto bad = [&](const char* why) { usage(path + ": not an absolute KX module (" + why + ")"); };
  if (b.size() < 52 || std::memcmp(b.data(), "\x7f" "ELF", 4) != 0) bad("no ELF header");
  if (b[4] != 1) bad("not 32-bit");
  if (b[5] != 1 && b[5] != 2) bad("unknown byte order");
  Module m;
  m.big = b[5] == 2;
  auto u16 = [&](size_t o) -> uint32_t {
    if (o + 2 > b.size()) bad("header outside the file");
    return m.big ? Bytes_Get16BE(&b[o]) : Bytes_Get16(&b[o]);
  };
  auto u32 = [&](size_t o) -> uint32_t {
    if (o + 4 > b.size()) bad("header outside the file");
    return m.big ? Bytes_Get32BE(&b[o]) : Bytes_Get32(&b[o]);
  };
  if (u16(16) != 2) bad("not an executable");
  m.entry = u32(24);
  uint32_t phoff = u32(28), shoff = u32(32), phentsize = u16(42), phnum = u16(44), shentsize = u16(46), shnum = u16(48);
  auto piece = [&](uint32_t addr, uint32_t off, uint32_t filesz, uint32_t memsz) {
    if (uint64_t(off) + filesz > b.size()) bad("contents outside the file");
    Module::Piece p{addr, std::vector<uint8_t>(memsz, 0)};
    std::memcpy(p.bytes.data(), b.data() + off, std::min(filesz, memsz));
    m.pieces.push_back(std::move(p));
  };
  // symbols of the symbol table that name code: global, in an executable section
  for (uint32_t i = 0; shoff && i < shnum; i++) {
    size_t h = size_t(shoff) + size_t(i) * shentsize;
    if (u32(h + 4) != 2) continue;  // SHT_SYMTAB
    uint32_t off = u32(h + 16), size = u32(h + 20), link = u32(h + 24);
    if (link >= shnum) continue;
    size_t sh = size_t(shoff) + size_t(link) * shentsize;
    uint32_t strOff = u32(sh + 16), strSize = u32(sh + 20);
    for (uint32_t k = 0; k + 16 <= size; k += 16) {
      size_t e = size_t(off) + k;
      uint32_t name = u32(e), value = u32(e + 4);
      uint8_t info = e + 12 < b.size() ? b[e + 12] : 0;
      uint32_t shndx = u16(e + 14);
      if ((info >> 4) != 1 || shndx == 0 || shndx >= shnum) continue;  // STB_GLOBAL, defined
      if (!(u32(size_t(shoff) + size_t(shndx) * shentsize + 8) & 4)) continue;  // SHF_EXECINSTR
      if (name >= strSize || uint64_t(strOff) + strSize > b.size()) continue;
      const char* text = reinterpret_cast<const char*>(b.data() + strOff + name);
      m.code_symbols.emplace_back(value, std::string(text, strnlen(text, strSize - name)));
      m.code_sizes[m.code_symbols.back().second] = u32(e + 8);
    }
  }
  std::sort(m.code_symbols.begin(), m.code_symbols.end());
  if (phoff && phnum) {
    for (uint32_t i = 0; i < phnum; i++) {
      size_t h = size_t(phoff) + size_t(i) * phentsize;
      if (u32(h) != 1) continue;  // PT_LOAD
      piece(u32(h + 8), u32(h + 4), u32(h + 16), u32(h + 20));
    }
  } else {
    for (uint32_t i = 0; i < shnum; i++) {
      size_t h = size_t(shoff) + size_t(i) * shentsize;
      if (!(u32(h + 8) & 2)) continue;  // SHF_ALLOC
      bool nobits = u32(h + 4) == 8;
      uint32_t size = u32(h + 20);
      piece(u32(h + 12), u32(h + 16), nobits ? 0 : size, size);
    }
  }
  return m;
}

uint32_t decimal(const std::string& s, const char* opt) {
  char* end = nullptr;
  unsigned long long v = std::strtoull(s.c_str(), &end, 10);
  if (s.empty() || s[0] == '-' || *end || v > 0xFFFFFFFFull) usage(std::string("bad value in option ") + opt + ": " + s);
  return uint32_t(v);
}

// Whether an instruction calls: it leaves its return address in PR.
bool isCall(const Encoding& e) {
  const std::string& k = e.key;
  size_t root = k.find_first_of(" /.");
  std::string r = k.substr(0, root);
  return r == "BSR" || r == "BSRF" || r == "JSR";
}

uint32_t number(const std::string& s, const char* opt) {
  char* end = nullptr;
  std::string t = s;
  if (t.rfind("H'", 0) == 0 || t.rfind("h'", 0) == 0) t = t.substr(2);
  unsigned long long v = std::strtoull(t.c_str(), &end, 16);
  if (t.empty() || *end || v > 0xFFFFFFFFull) usage(std::string("bad value in option ") + opt + ": " + s);
  return uint32_t(v);
}

}  // namespace
}  // namespace kxsim

int main(int argc, char** argv) {
  using namespace kxsim;
  std::string cpuName = "kxg", path;
  uint64_t limit = 100000000;
  bool count = false, decodeOnly = false, trace = false, profile = false, cycles = false;
  struct Ram { uint32_t base, size; };
  std::vector<Ram> rams;
  std::string callProfile;
  uint32_t cacheBytes = 0, cacheLine = 0;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto val = [&](const char* name) -> const char* {
      size_t l = std::strlen(name);
      return a.compare(0, l, name) == 0 ? a.c_str() + l : nullptr;
    };
    if (a == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (const char* v = val("-cpu=")) cpuName = v;
    else if (const char* v = val("-steps=")) {
      char* end = nullptr;
      limit = std::strtoull(v, &end, 10);
      if (!*v || *end || limit == 0) usage(std::string("bad step limit: ") + v);
    } else if (a == "-count") count = true;
    else if (a == "-cycles") count = cycles = true;
    else if (a == "-profile") count = profile = true;
    else if (a == "-trace") trace = true;
    else if (a == "-decode") decodeOnly = true;
    else if (const char* v = val("-callprofile=")) {
      callProfile = v;
      if (callProfile.empty()) usage("option -callprofile needs a file name");
    } else if (const char* v = val("-icache=")) {
      std::string s = v;
      size_t c = s.find(',');
      if (c == std::string::npos) usage("option -icache needs <bytes>,<line>: " + s);
      cacheBytes = decimal(s.substr(0, c), "-icache");
      cacheLine = decimal(s.substr(c + 1), "-icache");
      if (cacheLine == 0 || cacheBytes < cacheLine || cacheBytes % cacheLine)
        usage("option -icache needs a size that is a multiple of the line size: " + s);
    }
    else if (const char* v = val("-ram=")) {
      std::string s = v;
      size_t c = s.find(',');
      if (c == std::string::npos) usage("option -ram needs <start>,<size>: " + s);
      rams.push_back({number(s.substr(0, c), "-ram"), number(s.substr(c + 1), "-ram")});
    } else if (!a.empty() && a[0] == '-') usage("unknown option " + a);
    else if (path.empty()) path = a;
    else usage("more than one module: " + a);
  }
  if (path.empty())
    usage("usage: kxsim [option...] <module> (kxsim --help lists the options)");
  Cpu c;
  c.model = Sim_findModel(cpuName);
  if (!c.model) usage("unknown model " + cpuName);
  Timing timing;
  if (cycles) {
    if (!timing.init(c.model->name)) usage(std::string("no timing tables for model ") + c.model->name);
    c.timing = &timing;
  }
  // never destroyed: the run ends with it, and freeing its encodings one by
  // one took longer than a short run
  static Decoder& dec = *new Decoder;
  dec.build();
  c.dec = &dec;
  Module m = loadModule(path);
  c.mem.big = m.big;
  for (const Ram& r : rams) c.mem.regions.push_back(Region{r.base, std::vector<uint8_t>(r.size, 0xA5)});
  for (auto& p : m.pieces) {
    // what lies in a RAM region stays undefined; the rest becomes a region of its own
    Region reg{p.addr, {}};
    for (size_t k = 0; k <= p.bytes.size(); k++) {
      uint32_t a = p.addr + uint32_t(k);
      bool inRam = false;
      for (const Ram& r : rams) inRam = inRam || (a - r.base < r.size);
      if (k == p.bytes.size() || inRam) {
        if (!reg.bytes.empty()) c.mem.regions.push_back(std::move(reg));
        reg = Region{a + 1, {}};
        continue;
      }
      reg.bytes.push_back(p.bytes[k]);
    }
  }
  // a stack for programs that bring none of their own
  c.mem.regions.push_back(Region{0x7FFF0000u, std::vector<uint8_t>(0x10000, 0)});
  c.R[15] = 0x80000000u;
  c.PC = m.entry;
  if (c.model->fpu == 0) c.FPSCR = 0;
  int status = 0;
  if (decodeOnly) {
    // the decoding listing of the segment that holds the entry point
    for (auto& p : m.pieces) {
      if (m.entry - p.addr >= p.bytes.size()) continue;
      for (uint32_t a = p.addr; a + 2 <= p.addr + p.bytes.size();) {
        uint32_t word = 0;
        bool other = false;
        const Encoding* e = nullptr;
        try {
          e = c.decode(a, &word, &other);
        } catch (const SimError&) {
        }
        std::string t = e ? dec.text(*e, dec.operands(*e, word)) : other ? "(other model)" : "(illegal)";
        std::printf("%08X %s\n", a, t.c_str());
        a += e ? uint32_t(e->len) : 2;
      }
    }
    return 0;
  }
  std::map<uint32_t, uint64_t> executed;  // instructions run at each address
  std::vector<CodeSymbol> symbols;
  for (const auto& [addr, name] : m.code_symbols) symbols.push_back({addr, m.code_sizes[name], name});
  // the symbol of the code at or before an address, symbols.size() when none
  auto symbolOf = [&](uint32_t pc) -> size_t {
    auto it = std::upper_bound(m.code_symbols.begin(), m.code_symbols.end(), std::make_pair(pc, std::string("\xff")));
    return it == m.code_symbols.begin() ? symbols.size() : size_t(it - m.code_symbols.begin()) - 1;
  };
  CallCounts calls;
  std::vector<ICache> icache;
  if (cacheLine) icache.emplace_back(cacheBytes, cacheLine);
  try {
    while (!c.halted) {
      if (c.steps >= limit)
        throw SimError{"step limit of " + std::to_string(limit) + " instructions reached at PC " + Sim_hex(c.PC)};
      c.step();
      if (profile) ++executed[c.curPC];
      if (!icache.empty()) icache[0].fetch(c.curPC, c.curLen);
      if (!callProfile.empty() && c.current && isCall(*c.current)) {
        // the target: the slot's branch target of a delayed call, else where execution goes
        uint32_t target = c.inSlot ? c.branchTarget : c.PC;
        size_t from = symbolOf(c.curPC), to = symbolOf(target);
        if (from < symbols.size() && to < symbols.size()) ++calls[{from, to}];
      }
      if (trace) {
        // each instruction and the general registers after it, for finding a
        // fault in a test program
        std::fprintf(stderr, "%08X %-24s", c.curPC, c.current ? c.current->mnem.c_str() : "");
        for (int r = 0; r < 16; r++) std::fprintf(stderr, " %08X", c.R[r]);
        std::fprintf(stderr, " T=%u", c.SR & 1u);
        if (cycles) std::fprintf(stderr, " cycle %llu", static_cast<unsigned long long>(timing.lastIssue()));
        std::fprintf(stderr, "\n");
      }
    }
    status = c.exitStatus;
  } catch (const SimError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "kxsim: %s\n", e.text.c_str());
    status = kFault;
  }
  std::fflush(stdout);
  if (cycles)
    std::fprintf(stderr, "kxsim: %llu instructions, %llu cycles\n", static_cast<unsigned long long>(c.steps),
                 static_cast<unsigned long long>(timing.cycles()));
  else if (count)
    std::fprintf(stderr, "kxsim: %llu instructions\n", static_cast<unsigned long long>(c.steps));
  if (!icache.empty())
    std::fprintf(stderr, "kxsim: %llu instruction-cache misses\n", static_cast<unsigned long long>(icache[0].misses()));
  if (!callProfile.empty()) {
    std::vector<uint8_t> bytes = Sim_callProfile(symbols, calls, Sim_stampNow(), m.big);
    FILE* f = std::fopen(callProfile.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
      std::fprintf(stderr, "kxsim: cannot write %s\n", callProfile.c_str());
      std::remove(callProfile.c_str());
      if (status == 0) status = kUsage;
    }
  }
  if (profile) {
    std::map<std::string, uint64_t> per;
    for (const auto& [pc, n] : executed) {
      auto it = std::upper_bound(m.code_symbols.begin(), m.code_symbols.end(), std::make_pair(pc, std::string("\xff")));
      per[it == m.code_symbols.begin() ? std::string("(no symbol)") : std::prev(it)->second] += n;
    }
    std::vector<std::pair<uint64_t, std::string>> rows;
    for (const auto& [name, n] : per) rows.emplace_back(n, name);
    std::sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.first != y.first ? x.first > y.first : x.second < y.second; });
    for (const auto& [n, name] : rows)
      std::fprintf(stderr, "kxsim: %llu in %s\n", static_cast<unsigned long long>(n), name.c_str());
  }
  return status;
}
