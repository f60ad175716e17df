// asmkx: symbol records and the symbol table.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace asmkx {

struct Section;
struct Term;
struct Expr;

enum SymFlag : uint32_t {
  SYM_EXPORT = 0x1, SYM_IMPORT = 0x2, SYM_REG = 0x4, SYM_ASSIGN = 0x8, SYM_SECTION = 0x10,
  SYM_EXPR = 0x20, SYM_GLOBAL = 0x40, SYM_DEBUG = 0x100, SYM_REGALIAS = 0x400,
  SYM_DEFINED = 0x4000, SYM_MULTIPLE = 0x8000, SYM_GENERATED = 0x10000, SYM_LOCAL = 0x20000,
  SYM_FREG = 0x80000, SYM_EQU = 0x100000, SYM_EXTALIAS = 0x200000
};

struct Symbol {
  std::string name;
  int64_t value = 0;          // label: location; EQU/ASSIGN: value or offset
  Section* section = nullptr; // label or relocatable EQU: its section
  Symbol* extBase = nullptr;  // EQU alias of an external symbol
  uint32_t flags = 0;
  uint32_t extNumber = 0;
  uint64_t regMask = 0;       // .REG / .FREG aliases
  Symbol* hashNext = nullptr;
  bool referenced = false;
  bool isStart = false;       // named by .END
  uint32_t defLine = 0;
  int objIndex = 0;           // index in .symtab, 0 when not there
  uint32_t ordinal = 0;       // place in the run's symbol list
  const Expr* defExpr = nullptr;  // .EQU made of other symbols: its definition
  // extended mode, until the span pass: the fragment (+1) of a label, the
  // definition of an .EQU that depends on label addresses
  uint32_t frag = 0;
  uint32_t spanSeen = 0;      // span records of the label's section before it
  const Expr* spanExpr = nullptr;
};


// The hash of a name for the in-memory indexes of symbols and mnemonics:
// names are short, so eight bytes are mixed at a time, with a final mix
// that spreads every byte over the low bits the indexes use.
inline uint64_t Sy_nameHash(std::string_view n) {
  constexpr uint64_t kMul = 0xFF51AFD7ED558CCDull;
  const char* p = n.data();
  size_t k = n.size();
  uint64_t h = 0x9E3779B97F4A7C15ull ^ k;
  for (; k >= 8; p += 8, k -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 32;
  }
  if (k) {
    uint64_t w = 0;
    for (size_t j = 0; j < k; j++) w |= uint64_t(uint8_t(p[j])) << (8 * j);
    h = (h ^ w) * kMul;
    h ^= h >> 32;
  }
  h ^= h >> 29;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 32;
  return h;
}

// symbols.cpp
Symbol* Sy_find(std::string_view name, bool create = true);
int Sy_reserved(std::string_view name, uint32_t* value);  // 1 when a reserved word of the cpu
bool Sy_isName(std::string_view s);
bool Sy_isLocalName(std::string_view s);
Symbol* Sy_labelSymbol(std::string_view name); // applies local-label naming
int Sy_define(Symbol* s);  // 0 ok, 0x200 already defined
void Sy_numberExternals();
void Sy_settleCpu();

}  // namespace asmkx
