// DWARF 2 debugging output: one compile unit naming the source, a label
// entry per symbol that carries debugging information, a line-number program
// per CODE section, a name index of the exported symbols and an address-range
// table.  Whatever depends on link-time addresses is written as 0 and given
// a relocation, so the linker can finish it.
//
// The line rows are gathered in pass 2: one per instruction outside any
// expansion, and one per macro call, .AREPEAT or .AWHILE that covers its
// whole expansion.  The line program encodes them with minimum instruction
// length 2; an odd or backward address step, which the opcodes cannot
// express, is written as an explicit set_address so the table never drifts.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "byteout.h"
#include "dwarf.h"
#include "platform/dir.h"
#include "platform/fs.h"
#include "run.h"

namespace asmkx {

namespace {

constexpr uint8_t R_KX_DIR32 = 1, R_KX_ABS32 = 65, R_KX_SYM = 128, R_KX_OPneg = 129, R_KX_OPadd = 130,
                  R_KX_OPsub = 131, R_KX_OPmul = 132, R_KX_OPdiv = 133, R_KX_OPshla = 134, R_KX_OPshra = 135,
                  R_KX_OPsctsize = 136, R_KX_OPhword = 137, R_KX_OPlword = 138, R_KX_OPhigh = 139,
                  R_KX_OPlow = 140;

// Operator codes of the parsed expressions (expr.cpp) that a relocation can carry.
constexpr uint8_t kOpAdd = 1, kOpSub = 2, kOpMul = 3, kOpDiv = 4, kOpShl = 5, kOpShr = 6, kOpNeg = 10,
                  kOpUplus = 12;

const char* const kProcessorNames[] = {"",     "KX-A",    "KX-B",     "KX-D",     "KX-DSP",
                                       "KX-DF", "KX-E",   "KX-BF",    "KXD-DSP",  "",
                                       "KXM-FPU", "KXGL-DSP", "KX-G", "KX-GL",    "KX-M"};

const uint8_t kAbbrev[] = {
    1, 0x11, 1, 0x11, 0x01, 0x12, 0x01, 0x03, 0x08, 0x13, 0x05, 0x10, 0x06, 0x1b, 0x08, 0x25, 0x08, 0, 0,
    2, 0x11, 1, 0x03, 0x08, 0x13, 0x05, 0x10, 0x06, 0x1b, 0x08, 0x25, 0x08, 0, 0,
    3, 0x0a, 0, 0x11, 0x01, 0x03, 0x08, 0, 0,
    4, 0x0a, 0, 0x3f, 0x0c, 0x11, 0x01, 0x03, 0x08, 0, 0,
    5, 0x0a, 0, 0x02, 0x0a, 0x03, 0x08, 0, 0,
    6, 0x0a, 0, 0x3f, 0x0c, 0x02, 0x0a, 0x03, 0x08, 0, 0,
    0};
static_assert(sizeof kAbbrev == 75, "the abbreviation table is 75 bytes");

uint32_t sectionSymbol(const Section* s) { return s && s->sym ? uint32_t(s->sym->objIndex) : 0; }

// Relocation against a symbol's own entry; a symbol left out of .symtab
// falls back to its section's symbol and offset.
DwReloc relocTo(uint32_t at, const Symbol* s, int64_t addend) {
  if (s->objIndex || !s->section || s->section->absolute)
    return {at, uint32_t(s->objIndex), R_KX_DIR32, uint32_t(addend)};
  return {at, sectionSymbol(s->section), R_KX_DIR32, uint32_t(s->value + addend)};
}

bool relocatable(const Symbol* s) {
  return ((s->flags & SYM_IMPORT) && !(s->flags & SYM_DEFINED)) || (s->section && !s->section->absolute);
}

// The relocations of a symbol defined from other symbols; false when the
// expression holds an operator that no relocation expresses.
bool expressionRelocs(const Expr& e, uint32_t at, std::vector<DwReloc>* out) {
  const auto& t = e.toks;
  auto isSym = [](const ETok& k) { return k.kind == ETok::Sym && k.sym && relocatable(k.sym); };
  auto isNum = [](const ETok& k) { return k.kind == ETok::Num; };
  auto isOp = [](const ETok& k, uint8_t op) { return k.kind == ETok::Op && k.op == op; };
  if (t.size() == 1 && isSym(t[0])) {
    out->push_back(relocTo(at, t[0].sym, 0));
    return true;
  }
  if (t.size() == 3 && isSym(t[0]) && isNum(t[1]) && (isOp(t[2], kOpAdd) || isOp(t[2], kOpSub))) {
    out->push_back(relocTo(at, t[0].sym, isOp(t[2], kOpAdd) ? t[1].value : -t[1].value));
    return true;
  }
  if (t.size() == 3 && isNum(t[0]) && isSym(t[1]) && isOp(t[2], kOpAdd)) {
    out->push_back(relocTo(at, t[1].sym, t[0].value));
    return true;
  }
  std::vector<DwReloc> list;
  for (const ETok& k : t) {
    uint8_t type = 0;
    switch (k.kind) {
      case ETok::Num:
        list.push_back({at, 0, R_KX_SYM, uint32_t(k.value)});
        continue;
      case ETok::Sym: {
        const Symbol* s = k.sym;
        if (s->objIndex)
          list.push_back({at, uint32_t(s->objIndex), R_KX_SYM, 0});
        else if (s->section && !s->section->absolute)
          list.push_back({at, sectionSymbol(s->section), R_KX_SYM, uint32_t(s->value)});
        else
          list.push_back({at, 0, R_KX_SYM, uint32_t(s->value)});
        continue;
      }
      case ETok::Op:
        switch (k.op) {
          case kOpUplus: continue;
          case kOpAdd: type = R_KX_OPadd; break;
          case kOpSub: type = R_KX_OPsub; break;
          case kOpMul: type = R_KX_OPmul; break;
          case kOpDiv: type = R_KX_OPdiv; break;
          case kOpShl: type = R_KX_OPshla; break;
          case kOpShr: type = R_KX_OPshra; break;
          case kOpNeg: type = R_KX_OPneg; break;
          default: return false;
        }
        break;
      case ETok::Func:
        switch (k.op) {
          case 3: type = R_KX_OPsctsize; break;
          case 4: type = R_KX_OPhigh; break;
          case 5: type = R_KX_OPlow; break;
          case 6: type = R_KX_OPhword; break;
          case 7: type = R_KX_OPlword; break;
          default: return false;
        }
        break;
      default:
        return false;
    }
    list.push_back({at, 0, type, 0});
  }
  list.push_back({at, 0, R_KX_ABS32, 0});
  out->insert(out->end(), list.begin(), list.end());
  return true;
}

// DWARF number of a floating-point register name.
uint32_t fpRegisterNumber(uint64_t mask) {
  uint32_t lo = uint32_t(mask), hi = uint32_t(mask >> 32);
  if (hi == 0) {
    for (int n = 0; n < 16; n++)
      if (lo & (1u << n)) return 32 + n;
    for (int n = 0; n < 8; n++)
      if (lo & (1u << (16 + n))) return 98 + n;
    for (int n = 0; n < 8; n++)
      if (lo & (1u << (24 + n))) return 194 + n;
    return 0;
  }
  if (lo == 0)
    for (int n = 0; n < 4; n++)
      if (hi & (1u << n)) return 162 + n;
  for (int n = 0; n < 32; n++)
    if (lo & (1u << n)) return n < 16 ? 32 + n : n < 24 ? 98 + (n - 16) : 194 + (n - 24);
  return 0;
}

// Writes the DIE of one symbol; false when the symbol fits no class.
bool symbolDie(ByteOut& w, std::vector<DwReloc>& rel, Symbol* s, bool exported) {
  uint32_t f = s->flags;
  Section* sec = s->section;
  size_t at = w.size();
  auto head = [&](int local, int ext) {
    w.u8(uint8_t(exported ? ext : local));
    if (exported) w.u8(1);
  };
  if ((f & SYM_DEFINED) && !(f & (SYM_REG | SYM_ASSIGN | SYM_SECTION | SYM_EQU | SYM_GENERATED | SYM_LOCAL |
                                  SYM_FREG | SYM_REGALIAS))) {
    head(3, 4);
    if (sec && !sec->absolute) {
      rel.push_back(relocTo(uint32_t(w.size()), s, 0));
      w.u32(0);
    } else {
      w.u32(uint32_t(s->value));
    }
  } else if ((f & SYM_EQU) && !(f & (SYM_GENERATED | SYM_LOCAL | SYM_FREG))) {
    const Expr* e = s->defExpr;
    std::vector<DwReloc> list;
    bool byExpr = e && expressionRelocs(*e, 0, &list);
    if (e && !byExpr && relocatable(s)) Er_fatal(963);
    if (byExpr) {
      head(5, 6);
      w.u8(5);
      w.u8(0x0d);
      for (auto& r : list) r.offset = uint32_t(w.size());
      rel.insert(rel.end(), list.begin(), list.end());
      w.u32(0);
    } else if (!sec || sec->absolute) {
      // a constant, also one whose operators no relocation can express
      head(5, 6);
      w.u8(uint8_t(1 + Bo_slebSize(s->value)));
      w.u8(0x11);
      w.sleb(s->value);
    } else {
      head(5, 6);
      w.u8(5);
      w.u8(0x03);
      rel.push_back(relocTo(uint32_t(w.size()), s, 0));
      w.u32(0);
    }
  } else if ((f & SYM_REGALIAS) && !(f & (SYM_GENERATED | SYM_LOCAL))) {
    head(5, 6);
    if (f & SYM_FREG) {
      uint32_t n = fpRegisterNumber(s->regMask);
      w.u8(uint8_t(1 + Bo_ulebSize(n)));
      w.u8(0x90);
      w.uleb(n);
    } else {
      int n = 0;
      while (n < 15 && !(s->regMask & (1ull << n))) n++;
      w.u8(1);
      w.u8(uint8_t(0x50 + n));
    }
  } else {
    (void)at;
    return false;
  }
  w.str(s->name);
  return true;
}

// Splits a full path into directory and file name at the last ':', '\' or
// '/' (not the second byte of a double-byte character).  The directory keeps
// its separator only after a drive name.
void splitPath(const std::string& p, std::string* dir, std::string* file) {
  size_t cut = std::string::npos;
  for (size_t i = 0; i < p.size(); i++) {
    unsigned char c = (unsigned char)p[i];
    if (c >= 0x80) {
      i++;
      continue;
    }
    if (c == ':' || c == '\\' || c == '/') cut = i;
  }
  if (cut == std::string::npos) {
    dir->clear();
    *file = p;
    return;
  }
  *file = p.substr(cut + 1);
  bool drive = p.find(':') != std::string::npos && p.find(':') < cut;
  if (p[cut] == ':' || drive)
    *dir = p.substr(0, cut + 1);
  else
    *dir = p.substr(0, cut);
}

bool equalNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Full paths of the source files, in source-file number order; the names
// that could not be made full paths are remembered for their warning.
std::vector<std::string> g_badNames;

std::vector<std::string> sourcePaths() {
  std::vector<std::string> out;
  for (auto& f : A->files) {
    std::string p = Plat_AbsolutePath(f.name);
    if (p.empty()) {
      g_badNames.push_back(f.name);
      p = f.name;
    }
    out.push_back(p);
  }
  for (auto& n : A->dw.lineFiles) out.push_back(n);
  return out;
}

class LineProgram {
 public:
  LineProgram(ByteOut& w, std::vector<DwReloc>& rel) : m_w(w), m_rel(rel) {}

  void setAddress(const Section* s, uint64_t offset) {
    m_w.u8(0);
    m_w.u8(5);
    m_w.u8(2);
    if (s->absolute) {
      m_w.u32(uint32_t(s->start + offset));
    } else {
      m_rel.push_back({uint32_t(m_w.size()), sectionSymbol(s), R_KX_DIR32, uint32_t(offset)});
      m_w.u32(0);
    }
    m_addr = offset;
  }
  void reset() {
    m_file = 1;
    m_line = 1;
    m_addr = 0;
    m_length = 0;
  }
  void endSequence() {
    if (m_length > 1) {
      m_w.u8(2);
      m_w.uleb(m_length / 2);
    }
    m_w.u8(0);
    m_w.u8(1);
    m_w.u8(1);
    reset();
  }
  void row(const Section* s, const LineRow& r, uint32_t file) {
    if (file != m_file) {
      m_w.u8(4);
      m_w.uleb(file);
    }
    // an odd or backward step cannot be written as a count of 2-byte units
    if (r.start < m_addr || ((r.start - m_addr) & 1)) setAddress(s, r.start);
    uint64_t addr = r.start - m_addr;
    int64_t line = int64_t(r.line) - int64_t(m_line);
    bool advancePc = addr > 60;
    uint64_t addrPart = advancePc ? 0 : addr;
    bool fits = addrPart == 60 ? (line >= -1 && line <= 4) : (line >= -1 && line <= 6);
    if (!fits) {
      m_w.u8(3);
      m_w.sleb(line);
    }
    if (advancePc) {
      m_w.u8(2);
      m_w.uleb(addr / 2);
    }
    int64_t linePart = fits ? line : 0;
    m_w.u8(uint8_t((addrPart / 2) * 8 + uint64_t(linePart + 1) + 10));
    m_file = file;
    m_line = r.line;
    m_addr = r.start;
    m_length = r.end > r.start ? r.end - r.start : 0;
  }

 private:
  ByteOut& m_w;
  std::vector<DwReloc>& m_rel;
  uint32_t m_file = 1, m_line = 1;
  uint64_t m_addr = 0, m_length = 0;
};

}  // namespace

bool Dw_on() {
  // only an object file carries the sections
  if (A->opt.object == 2 || (A->opt.object == 0 && A->outputObj == 2)) return false;
  if (A->opt.debug == 1) return true;
  if (A->opt.debug == 2) return false;
  return A->outputDbg == 1;
}

int64_t Dw_rowstart(int kind, const Stmt& st) {
  Section* s = A->cur;
  if (!s || s->kind != SK_CODE || !Dw_on()) return -1;
  if (A->dw.rows.size() >= 4294967294u) Er_fatal(910);
  uint32_t file = st.file, line = st.line;
  auto it = A->dw.lineAt.find(st.file);
  if (it != A->dw.lineAt.end()) {
    file = it->second.first;
    line = it->second.second;
  }
  uint64_t at = A->loc - s->start;
  A->dw.rows.push_back(LineRow{uint16_t(kind), file, line, s, at, at});
  return int64_t(A->dw.rows.size() - 1);
}

void Dw_rowend(int64_t row) {
  if (row < 0) return;
  LineRow& r = A->dw.rows[size_t(row)];
  if (A->cur == r.sect && A->loc - r.sect->start >= r.start) r.end = A->loc - r.sect->start;
}

void Dw_line(const Stmt& st) {
  if (st.n1 <= 0) return;
  uint32_t file = st.n2 < 0 ? st.file : uint32_t(A->files.size() + size_t(st.n2));
  A->dw.lineAt[st.file] = {file, uint32_t(st.n1)};
}

std::vector<DwSection> Dw_output(bool little, const std::vector<Section*>& order, const uint32_t sectionSymbols[5]) {
  std::string cwd = Plat_CurrentDirectory();
  if (cwd.empty()) Er_fatal(961);
  std::vector<DwSection> out(5);
  for (auto& d : out) d.hasRela = true;
  out[0].name = ".debug_info";
  out[1].name = ".debug_abbrev";
  out[1].hasRela = false;
  out[2].name = ".debug_line";
  out[3].name = ".debug_pubnames";
  out[4].name = ".debug_aranges";

  std::vector<Section*> code;
  for (Section* s : order)
    if (s->kind == SK_CODE) code.push_back(s);

  // .debug_info
  ByteOut info;
  info.little = little;
  auto& infoRel = out[0].relocs;
  info.u32(0);  // unit_length, patched
  info.u16(2);
  infoRel.push_back({6, sectionSymbols[1], R_KX_DIR32, 0});
  info.u32(0);
  info.u8(4);
  info.uleb(code.size() == 1 ? 1 : 2);
  if (code.size() == 1) {
    Section* s = code[0];
    uint32_t size = uint32_t(s->size - s->start);
    if (s->absolute) {
      info.u32(uint32_t(s->start));
      info.u32(uint32_t(s->size));
    } else {
      infoRel.push_back({uint32_t(info.size()), sectionSymbol(s), R_KX_DIR32, 0});
      info.u32(0);
      infoRel.push_back({uint32_t(info.size()), sectionSymbol(s), R_KX_DIR32, size});
      info.u32(0);
    }
  }
  info.str(A->opt.inputs.empty() ? std::string(A->files.empty() ? "" : A->files[0].name) : A->opt.inputs[0]);
  info.u16(0x8000);
  infoRel.push_back({uint32_t(info.size()), sectionSymbols[2], R_KX_DIR32, 0});
  info.u32(0);
  info.str(cwd);
  std::string producer = "Mordask KXASM:V7.01.02.000:";
  if (A->cpu >= 0 && A->cpu < int(sizeof kProcessorNames / sizeof kProcessorNames[0]))
    producer += kProcessorNames[A->cpu];
  info.str(producer);

  std::vector<Symbol*> locals, exported;
  for (int b = 0; b < 64; b++)
    for (Symbol* s = A->buckets[b]; s; s = s->hashNext) {
      if (s->section && s->section->kind == SK_DUMMY) continue;
      uint32_t f = s->flags;
      if (!(f & SYM_DEFINED) || !(f & SYM_DEBUG)) continue;
      if (!(f & (SYM_EXPORT | SYM_IMPORT | SYM_ASSIGN | SYM_SECTION | SYM_GLOBAL | SYM_GENERATED | SYM_LOCAL)))
        locals.push_back(s);
      else if ((f & SYM_EXPORT) && !(f & (SYM_ASSIGN | SYM_SECTION | SYM_GENERATED | SYM_LOCAL)))
        exported.push_back(s);
    }
  for (Symbol* s : locals) symbolDie(info, infoRel, s, false);
  std::vector<std::pair<Symbol*, uint32_t>> named;
  for (Symbol* s : exported) {
    uint32_t at = uint32_t(info.size());
    if (symbolDie(info, infoRel, s, true)) named.push_back({s, at});
  }
  info.u8(0);
  info.patch32(0, uint32_t(info.size() - 4));

  // .debug_line
  ByteOut line;
  line.little = little;
  auto& lineRel = out[2].relocs;
  line.u32(0);
  line.u16(2);
  size_t headerLengthAt = line.size();
  line.u32(0);
  const uint8_t fixed[] = {2, 1, uint8_t(-1), 8, 10, 0, 1, 1, 1, 1, 0, 0, 0, 1};
  line.bytes(fixed, sizeof fixed);
  std::vector<std::string> paths = sourcePaths();
  std::vector<std::string> dirs;
  struct FileName {
    std::string name;
    uint32_t dir;
  };
  std::vector<FileName> names;
  std::vector<uint32_t> fileIndex(paths.size());
  for (size_t i = 0; i < paths.size(); i++) {
    std::string d, n;
    splitPath(paths[i], &d, &n);
    uint32_t dn = 0;
    if (!d.empty() && !equalNoCase(d, cwd)) {
      size_t k = 0;
      while (k < dirs.size() && !equalNoCase(dirs[k], d)) k++;
      if (k == dirs.size()) dirs.push_back(d);
      dn = uint32_t(k + 1);
    }
    size_t k = 0;
    while (k < names.size() && !(names[k].dir == dn && equalNoCase(names[k].name, n))) k++;
    if (k == names.size()) names.push_back({n, dn});
    fileIndex[i] = uint32_t(k + 1);
  }
  for (auto& d : dirs) line.str(d);
  line.u8(0);
  for (auto& n : names) {
    line.str(n.name);
    line.uleb(n.dir);
    line.uleb(0);
    line.uleb(0);
  }
  line.u8(0);
  line.patch32(headerLengthAt, uint32_t(line.size() - headerLengthAt - 4));
  LineProgram prog(line, lineRel);
  for (Section* s : code) {
    std::vector<const LineRow*> rows;
    for (auto& r : A->dw.rows)
      if (r.sect == s) rows.push_back(&r);
    if (rows.empty()) continue;
    if (s->orgInCode)
      std::stable_sort(rows.begin(), rows.end(), [](const LineRow* a, const LineRow* b) { return a->start < b->start; });
    prog.reset();
    prog.setAddress(s, 0);
    for (const LineRow* r : rows) {
      if (r->kind == 1) {
        prog.endSequence();
        prog.setAddress(s, r->start);
        continue;
      }
      if (r->kind != 0) continue;
      prog.row(s, *r, r->file < fileIndex.size() ? fileIndex[r->file] : 1);
    }
    prog.endSequence();
  }
  line.patch32(0, uint32_t(line.size() - 4));

  // .debug_pubnames
  ByteOut pub;
  pub.little = little;
  uint32_t pubLength = 14;
  for (auto& n : named) pubLength += uint32_t(n.first->name.size() + 5);
  pub.u32(pubLength);
  pub.u16(2);
  out[3].relocs.push_back({6, sectionSymbols[0], R_KX_DIR32, 0});
  pub.u32(0);
  pub.u32(uint32_t(info.size()));
  for (auto& n : named) {
    pub.u32(n.second);
    pub.str(n.first->name);
  }
  pub.u32(0);

  // .debug_aranges, one tuple per section symbol of a non-empty section
  std::vector<Section*> bySymbol;
  for (Section* s : order)
    if (s->sym && s->sym->objIndex) bySymbol.push_back(s);
  std::stable_sort(bySymbol.begin(), bySymbol.end(),
                   [](Section* a, Section* b) { return a->sym->objIndex < b->sym->objIndex; });
  ByteOut ar;
  ar.little = little;
  size_t tuples = 0;
  for (Section* s : bySymbol)
    if (s->size != s->start) tuples++;
  ar.u32(uint32_t(16 + 8 * tuples));
  ar.u16(2);
  out[4].relocs.push_back({6, sectionSymbols[0], R_KX_DIR32, 0});
  ar.u32(0);
  ar.u8(4);
  ar.u8(0);
  for (Section* s : bySymbol) {
    if (s->size == s->start) continue;
    if (s->absolute) {
      ar.u32(uint32_t(s->start));
    } else {
      out[4].relocs.push_back({uint32_t(ar.size()), sectionSymbol(s), R_KX_DIR32, 0});
      ar.u32(0);
    }
    ar.u32(uint32_t(s->size - s->start));
  }
  ar.u32(0);
  ar.u32(0);

  out[0].body = std::move(info.b);
  out[1].body.assign(kAbbrev, kAbbrev + sizeof kAbbrev);
  out[2].body = std::move(line.b);
  out[3].body = std::move(pub.b);
  out[4].body = std::move(ar.b);
  return out;
}

void Dw_reportNames() {
  for (auto& n : g_badNames) {
    Ms_print("(0) : 50 (W) INVALID FILE NAME " + n + "\n");
    Ls_endLine("(0) : 50 (W) INVALID FILE NAME " + n);
    A->warnings++;
  }
  g_badNames.clear();
}

}  // namespace asmkx
