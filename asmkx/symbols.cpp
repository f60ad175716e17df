// The symbol table: every label, value, register alias, section name and
// external name of the source, in 64 hash buckets chained in creation order.
// Local labels ("?name") are made unique per local block by appending the
// block number; between the passes the externals are numbered.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "instr.h"
#include "registers.h"
#include "run.h"
#include "span.h"
#include "symbols.h"

namespace asmkx {

bool Sy_isName(std::string_view s) {
  if (s.empty()) return false;
  char c = s[0];
  if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '$' || c == '_')) return false;
  for (char d : s)
    if (!((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z') || (d >= '0' && d <= '9') || d == '$' || d == '_'))
      return false;
  return true;
}

bool Sy_isLocalName(std::string_view s) {
  if (s.size() < 2 || s.size() > 16 || s[0] != '?') return false;
  for (size_t i = 1; i < s.size(); i++) {
    char d = s[i];
    if (!((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z') || (d >= '0' && d <= '9') || d == '$' || d == '_'))
      return false;
  }
  return true;
}

int Sy_reserved(std::string_view name, uint32_t* value) {
  RegInfo r;
  if (!Rg_lookup(name, &r)) return 0;
  if (value) *value = (uint32_t(r.cls) << 8) | r.number;
  return 1;
}

static unsigned bucketOf(std::string_view name) {
  int sum = 0;
  for (char c : name) sum += (signed char)c;
  return unsigned(sum) & 63;
}

Symbol* Sy_find(std::string_view name, bool create) {
  Sy_settleCpu();
  if (Symbol* found = A->symIndex.find(name)) {
    if (A->ls) Ls_reference(found);
    return found;
  }
  if (!create) return nullptr;
  // new records go to the end of their bucket's chain, which fixes the
  // order of the object's symbol table
  unsigned b = bucketOf(name);
  A->symbols.emplace_back();
  Symbol* s = &A->symbols.back();
  s->ordinal = uint32_t(A->symbols.size() - 1);
  s->name.assign(name);
  if (!A->buckets[b]) {
    A->buckets[b] = s;
  } else {
    Symbol* last = A->bucketTail[b];
    last->hashNext = s;
  }
  A->bucketTail[b] = s;
  A->symIndex.insert(s);
  if (A->ls) Ls_reference(s);
  return s;
}

Symbol* Sy_labelSymbol(std::string_view name) {
  if (!name.empty() && name[0] == '?') {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%06u", A->localBlock);
    std::string n(name);
    n += buf;
    Symbol* s = Sy_find(n);
    s->flags |= SYM_LOCAL;
    return s;
  }
  return Sy_find(name);
}

int Sy_define(Symbol* s) {
  if (s->flags & (SYM_DEFINED | SYM_GENERATED)) {
    s->flags |= SYM_MULTIPLE;
    return 0x200;
  }
  s->flags |= SYM_DEFINED;
  if (A->debugState != 2) s->flags |= SYM_DEBUG;
  s->value = int64_t(A->loc);
  s->section = A->cur;
  s->frag = Sp_currentFragment();
  s->spanSeen = A->cur ? A->cur->spanCount : 0;
  s->defLine = A->lineNo;
  return 0;
}

// Settles the processor the first time anything depends on it: the KXCPU
// variable is read when neither the CPU option nor .CPU chose a model.
void Sy_settleCpu() {
  if (A->cpuSettled) return;
  A->cpuSettled = true;
  if (A->opt.cpu == 0 && !A->cpuByDirective) {
    const char* env = std::getenv("KXCPU");
    if (env) {
      static const struct {
        const char* name;
        int kind;
      } kEnv[] = {{"KXA", 1},      {"K100", 1},    {"KXB", 2},    {"K160", 2},   {"KXD", 3},
                  {"KXDF", 3},     {"KXDSP", 4},   {"KXE", 6},    {"KXBF", 7},   {"KXDDSP", 8},
                  {"KXMFPU", 10},  {"KXJDSP", 11}, {"KXG", 12},   {"KXJ", 13},   {"KXM", 14}};
      std::string v(env);
      for (auto& c : v) c = char(std::toupper((unsigned char)c));
      int kind = 0;
      for (auto& e : kEnv)
        if (v == e.name) kind = e.kind;
      if (kind == 0) Er_fatal(933);
      if (v == "KXDF") Er_err(884);
      A->cpu = kind;
    }
  }
  // KXM and KXMFPU assemble in their extended mode: instructions of 16 or 32
  // bits, sized by the span pass between the passes
  A->extended = A->cpu == KXM || A->cpu == KXMFPU;
  Tb_build();
}

// Between the passes: resolve .GLOBAL, number imports and exports.
void Sy_numberExternals() {
  for (int b = 0; b < 64; b++) {
    for (Symbol* s = A->buckets[b]; s; s = s->hashNext) {
      bool defined = s->flags & SYM_DEFINED;
      bool dummy = s->section && s->section->kind == SK_DUMMY;
      constexpr uint32_t notOrdinary = SYM_REG | SYM_ASSIGN | SYM_SECTION | SYM_REGALIAS | SYM_GENERATED | SYM_LOCAL | SYM_FREG;
      if (s->flags & SYM_GLOBAL) {
        if (defined) {
          if (!(s->flags & notOrdinary) && !dummy && !(s->flags & SYM_EXTALIAS)) {
            s->flags |= SYM_EXPORT;
            s->flags &= ~SYM_GLOBAL;
          }
        } else {
          s->flags |= SYM_IMPORT;
          s->flags &= ~SYM_GLOBAL;
        }
      }
      if ((s->flags & SYM_EXPORT) && defined && !(s->flags & notOrdinary) && !dummy) {
        if (A->exportCount == 0xFFFFFFFFu) Er_fatal(912);
        A->exportCount++;
      }
      if ((s->flags & SYM_IMPORT) && !defined) {
        if (A->opt.exclude == 1 && !s->referenced) continue;
        if (A->importCount == 0xFFFFFFFFu) Er_fatal(911);
        s->extNumber = A->importCount++;
      }
      if (s->flags & SYM_ASSIGN) {
        s->value = 0;
        s->section = nullptr;
      }
    }
  }
}

}  // namespace asmkx
