// Instruction table and encoding.  At start-up the form rows become the
// mnemonic table (one entry per mnemonic and model group) with an encoding
// tree per condition choice: operand by operand, the first row whose shape
// mask holds the operand's shape is followed.  Pass 1 chooses the form, checks
// registers, sizes and delay slots and fixes the length; pass 2 evaluates the
// value fields, computes PC-relative displacements and leaves what stays
// relocatable to the linker.
#include "directives.h"
#include "dsp.h"
#include "instr.h"
#include "span.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

namespace asmkx {

// Scans the rows in order and takes the first with this letter. The row with a blank letter holds
// the code for a mnemonic written without a size. A letter with no row gives -1, which callers
// must expect: T_BL and T_MOVPC have no blank row.
int SizeTable::codeOf(char letter) const {
  for (auto& r : rows)
    if (r.letter == letter) return r.code;
  return -1;
}

namespace {

// A blank row repeats the code of the size that applies when none is written, so plain MOV gets 2,
// the same as MOV.L.
const SizeTable T_MOV{{{'B', 0}, {'W', 1}, {'L', 2}, {' ', 2}}};
const SizeTable T_BW_W{{{'B', 0}, {'W', 1}, {' ', 1}}};
const SizeTable T_BL{{{'B', 0}, {'L', 2}}};
const SizeTable T_MACA{{{'W', 1}, {' ', 1}}};
const SizeTable T_MAC{{{'W', 1}, {'L', 0}, {' ', 1}}};
const SizeTable T_B{{{'B', 0}, {' ', 0}}};
const SizeTable T_L{{{'L', 2}, {' ', 2}}};
const SizeTable T_MUL{{{'W', 2}, {'L', 2}, {' ', 2}}};
// The floating-point tables use 8 and 16, the same bits that FieldRule::sizes uses for S and D.
const SizeTable T_S{{{'S', 8}, {' ', 8}}};
const SizeTable T_D{{{'D', 16}, {' ', 16}}};
const SizeTable T_SD{{{'S', 8}, {'D', 16}, {' ', 8}}};
// These codes go into the instruction through rule 0x53, which reads this table directly by the
// letter written. A missing size and B share code 6.
const SizeTable T_MOVIMM{{{'B', 6}, {'W', 1}, {'L', 5}, {' ', 6}}};
// There is no blank row on purpose of the lookup: codeOf(' ') gives -1 and rule 0x50 then falls
// back to the largest size the rule allows.
const SizeTable T_MOVPC{{{'W', 0}, {'L', 1}}};

// Each row is the suffix name, the bit that selects an encoding tree, and the code placed in the
// instruction. CMP/HI, for example, looks for a choice whose mask holds 0x08, and rules 0x60 and
// 0x61 write code 6. The bits differ across all five lists.
const std::vector<ConditionSuffix> C_CMP = {{"EQ", 0x01, 0}, {"HS", 0x02, 2}, {"GE", 0x04, 3}, {"HI", 0x08, 6},
                                           {"GT", 0x10, 7}, {"PZ", 0x20, 1}, {"PL", 0x40, 5}, {"STR", 0x80, 4}};
const std::vector<ConditionSuffix> C_BFT = {{"S", 0x100, 0}};
const std::vector<ConditionSuffix> C_FCMP = {{"EQ", 0x200, 0}, {"GT", 0x400, 1}};
const std::vector<ConditionSuffix> C_FTST = {{"NAN", 0x800, 0}};
const std::vector<ConditionSuffix> C_N = {{"N", 0x1000, 0}};

// Holds the tables and the links between them: entries point into forms, reduced and byName point
// into all, and the trees point to nodes. Neither forms nor all may grow or be reordered once
// build has finished, or these pointers dangle.
struct Tables {
  std::vector<Form> forms;
  std::vector<MnemonicEntry> all;       // every entry, sorted by name
  // Refilled by Tb_build for each processor and mode, while the entries themselves stay in all.
  std::vector<const MnemonicEntry*> reduced;
  // the reduced view by name: open addressing, a power of two of slots, at
  // most a quarter in use; null: empty
  std::vector<const MnemonicEntry*> byName;
  // Each node is allocated on its own so that its address stays valid while this vector grows
  // during build.
  std::vector<std::unique_ptr<TrieNode>> nodes;
};

size_t nameHash(std::string_view n) { return size_t(Sy_nameHash(n)); }
// Null until Tb_all or Tb_forms is first called, which runs build.
Tables* T = nullptr;

// Turns the shape text of one operand into two bit masks by joining the alternatives separated by
// a bar. "Rn|label" gives lo = SH_GEN | SH_LABEL and hi = 0. A later match needs one common bit
// with the operand's own shape.
void shapeMask(std::string_view s, uint32_t* lo, uint32_t* hi, bool* onlyL) {
  *lo = *hi = 0;
  *onlyL = false;
  // The suffix has to go before the split, because the last alternative would otherwise carry
  // "(L)" and match no name. It limits the operand to size code 2.
  if (s.size() > 3 && s.substr(s.size() - 3) == "(L)") {
    *onlyL = true;
    s = s.substr(0, s.size() - 3);
  }
  size_t p = 0;
  // The loop also runs at p == size, so an empty text or a trailing bar is looked up as an empty
  // name and stops the program instead of passing unnoticed.
  while (p <= s.size()) {
    size_t q = s.find('|', p);
    if (q == std::string_view::npos) q = s.size();
    std::string_view a = s.substr(p, q - p);
    // The R15 entries use the single bits that As_parseOperand sets for R15, so they match no
    // other register. FRn includes the FR0 bit, so a form for FRn also takes FR0, while a form for
    // FR0 takes just that register.
    static const struct {
      const char* n;
      uint32_t lo, hi;
    } kShapes[] = {{"Rn", SH_GEN, 0},          {"R0", SH_R0, 0},          {"R15", SH_R15, 0},
                   {"@Rn", SH_IND, 0},         {"@Rn+", SH_POSTINC, 0},   {"@-Rn", SH_PREDEC, 0},
                   {"@R15+", 0x100, 0},        {"@-R15", 0x800, 0},       {"@(d,Rn)", SH_DISP, 0},
                   {"@(d12,Rn)", SH_DISP12, 0}, {"@(R0,Rn)", SH_INDEXED, 0}, {"@(d,GBR)", SH_DISPGBR, 0},
                   {"@(R0,GBR)", SH_R0GBR, 0}, {"@@(d,TBR)", SH_TBRIND, 0}, {"@(d,PC)", SH_DISPPC, 0},
                   {"label", SH_LABEL, 0},     {"#imm", SH_IMM, 0},       {"CR", SH_CR, 0},
                   {"GBR", SH_GBR, 0},         {"TBR", SH_TBR, 0},        {"DBG", SH_DBG, 0},
                   {"SYSREG", 0, SHH_SYS},     {"FR0", 0, SHH_FR0},       {"FRn", 0, SHH_FR0 | SHH_FRN},
                   {"FPUL", 0, SHH_FPUL},      {"DRn", 0, SHH_DR},        {"XDn", 0, SHH_XD},
                   {"FVn", 0, SHH_FV},         {"XMTRX", 0, SHH_XMTRX}};
    bool found = false;
    for (auto& k : kShapes)
      if (a == k.n) {
        *lo |= k.lo;
        *hi |= k.hi;
        found = true;
      }
    if (!found) {
      // The shape texts come from the built-in rows, so an unknown name is an error in the table
      // and not in the user's source.
      std::fprintf(stderr, "asmkx: bad shape %.*s\n", int(a.size()), a.data());
      std::abort();
    }
    p = q + 1;
  }
}

// Splits the rule column at semicolons. A rule is a hexadecimal kind, then optionally sizes in
// braces, " op" with a digit, and "@offset/width". "50{BWL} op1 @8/2" gives kind 0x50, sizes 1+2+4
// = 7, operand 1, bit offset 8 and width 2.
void parseRules(Form& f, std::string_view s) {
  size_t p = 0;
  while (p < s.size()) {
    size_t q = s.find(';', p);
    if (q == std::string_view::npos) q = s.size();
    std::string r(trim(s.substr(p, q - p)));
    p = q + 1;
    if (r.empty()) continue;
    // Without braces the size mask stays 0xFF, which lets each size through. Operand 0 means that
    // the rule names no operand, and opAt then returns null.
    FieldRule fr{0, 0, 0, 0, 0xFF};
    fr.kind = uint8_t(std::strtoul(r.c_str(), nullptr, 16));
    size_t b = r.find('{');
    if (b != std::string::npos) {
      size_t e = r.find('}', b);
      std::string sz = r.substr(b + 1, e - b - 1);
      // The mask starts again from 0 here, so "{none}" leaves no permitted size.
      fr.sizes = 0;
      if (sz != "none")
        for (char c : sz) fr.sizes |= c == 'B' ? 1 : c == 'W' ? 2 : c == 'L' ? 4 : c == 'S' ? 8 : c == 'D' ? 16 : 0;
    }
    size_t o = r.find(" op");
    // The operand number is a single digit counted from 1.
    if (o != std::string::npos) fr.op = uint8_t(r[o + 3] - '0');
    size_t at = r.find('@');
    if (at != std::string::npos) {
      fr.off = uint16_t(std::atoi(r.c_str() + at + 1));
      fr.width = uint16_t(std::atoi(r.c_str() + r.find('/', at) + 1));
    }
    f.rules.push_back(fr);
  }
}

// Picks the size table by name, and for the remaining names that begin with F by their rules. It
// reads m.forms, so the rows must already be grouped. The tests run from special to general, and
// T_L is the fallback.
const SizeTable* sizeTableFor(const MnemonicEntry& m) {
  const std::string& n = m.name;
  auto in = [&](std::initializer_list<const char*> l) {
    for (auto x : l)
      if (n == x) return true;
    return false;
  };
  if (n == "MOV") return &T_MOV;
  if (in({"CLIPS", "CLIPU", "EXTS", "EXTU", "MOVU", "SWAP"})) return &T_BW_W;
  if (in({"AND", "BCLR", "BLD", "BSET", "BST", "OR", "TST", "XOR"})) return &T_BL;
  if (n == "MAC") return m.cpu == 0x1 ? &T_MACA : &T_MAC;
  if (in({"BAND", "BANDNOT", "BLDNOT", "BOR", "BORNOT", "BXOR", "TAS"})) return &T_B;
  if (in({"MULS", "MULU"})) return &T_MUL;
  if (in({"FCNVDS", "FCNVSD"})) return &T_D;
  // A rule 0x56, or a rule 0x55 that permits D, gives both S and D. A rule 0x55 without D gives S
  // alone. An F name with neither rule falls through to T_L.
  if (n[0] == 'F') {
    bool dbl = false, fpu = false;
    for (const Form* f : m.forms)
      for (auto& r : f->rules) {
        if (r.kind == 0x56 || (r.kind == 0x55 && (r.sizes & 16))) dbl = true;
        if (r.kind == 0x55 || r.kind == 0x56) fpu = true;
      }
    if (fpu) return dbl ? &T_SD : &T_S;
  }
  return &T_L;
}

// Sets the behaviour bits by name and model. Of these, this file reads 0x02 (pass 2 keeps no
// branch target), 0x08 (the condition suffix may be left out), 0x10 (tell the literal pool about
// the branch) and 0x40 (the check on LDC in a delay slot).
uint32_t modeFlagsFor(const MnemonicEntry& m) {
  const std::string& n = m.name;
  auto in = [&](std::initializer_list<const char*> l) {
    for (auto x : l)
      if (n == x) return true;
    return false;
  };
  bool kxm = (m.cpu & 0x2200) && !(m.cpu & 0x1);
  uint32_t f = 0;
  if (in({"BSR", "BSRF", "JSR"})) f |= 0x01;
  // A register branch keeps no target: the slot of its PC-relative load counts from the load's own place.
  // BT/S and BF/S keep theirs as BRA and BSR do, since the processor counts the slot of a delayed
  // conditional branch from the branch's label + 2, taken or not.
  if (in({"BRAF", "BSRF", "JMP", "JSR", "RTE", "RTS", "RTV"})) f |= 0x02;
  // BF and BT have a condition list for the /S form, so without this bit the bare names would be
  // refused with error 300.
  if (in({"BF", "BT"}) && m.cpu != 0x1) f |= 0x08;
  if (in({"JSR", "RTS"}) && kxm) f |= 0x08;
  // These leave the straight path without coming back, so a literal pool can follow them. The
  // calls BSR, BSRF and JSR are left out.
  if (in({"BRA", "BRAF", "JMP", "RTE", "RTS", "RTV"})) f |= 0x10;
  if (in({"BF", "BT", "BRA", "BRAF", "BSR", "BSRF", "JMP", "JSR", "RTE", "RTS", "RTV", "TRAPA"})) f |= 0x20;
  if (n == "LDC" && (m.cpu & (0x4 | 0x20))) f |= 0x40;
  return f;
}

// A null result means that the mnemonic takes no suffix, and assembleInto answers a written one
// with error 300.
const std::vector<ConditionSuffix>* condsFor(const MnemonicEntry& m) {
  const std::string& n = m.name;
  if (n == "CMP") return &C_CMP;
  if ((n == "BF" || n == "BT") && m.cpu != 0x1) return &C_BFT;
  if (n == "FCMP") return &C_FCMP;
  if (n == "FTST") return &C_FTST;
  if ((n == "JSR" || n == "RTS" || n == "RTV") && (m.cpu & 0x2200) && !(m.cpu & 1)) return &C_N;
  return nullptr;
}

// Builds everything in a fixed order: rows to forms, forms to entries, one tree per condition
// choice, then the sort by name. Later steps keep pointers to the results of earlier ones, so the
// order matters.
void build() {
  T = new Tables;
  // The vector gets its full size at once, because entries and tree nodes store addresses of its
  // elements.
  T->forms.resize(kFormRowCount);
  for (size_t i = 0; i < kFormRowCount; i++) {
    const FormRow& r = kFormRows[i];
    Form& f = T->forms[i];
    f.row = &r;
    std::string_view mn = r.mnem;
    size_t sl = mn.find('/');
    // The part before the slash is the name shared by the rows of an entry. Without a slash, sl is
    // npos and the whole text is taken.
    f.mnem = std::string(mn.substr(0, sl));
    f.mode = r.mode;
    f.cpu = r.cpu;
    std::string_view ops = r.ops;
    // "(none)" leaves nops at 0, which later becomes a tree child with empty masks.
    if (ops != "(none)") {
      size_t p = 0;
      while (p <= ops.size()) {
        size_t q = ops.find(", ", p);
        if (q == std::string_view::npos) q = ops.size();
        shapeMask(ops.substr(p, q - p), &f.lo[f.nops], &f.hi[f.nops], &f.onlyL[f.nops]);
        f.nops++;
        p = q + 2;
      }
    }
    unsigned b[4] = {0};
    // The number of hexadecimal bytes read is the length of the instruction, so a template of two
    // bytes gives len 2 and leaves the other two at zero.
    int n = std::sscanf(r.tmpl, "%x %x %x %x", &b[0], &b[1], &b[2], &b[3]);
    f.len = uint8_t(n);
    for (int k = 0; k < 4; k++) f.tmpl[k] = uint8_t(b[k]);
    parseRules(f, r.rules);
    // The whole mask is compared, so a row gets its own table only when its first operand takes
    // that shape and nothing else.
    if (f.mnem == "MOV" && f.nops == 2 && f.lo[0] == SH_IMM) f.own = &T_MOVIMM;
    if (f.mnem == "MOV" && f.nops == 2 && (f.lo[0] == SH_DISPPC || f.lo[0] == SH_LABEL)) f.own = &T_MOVPC;
  }
  // group the rows into mnemonic entries (name, models, mode)
  std::map<std::tuple<std::string, uint32_t, uint16_t>, size_t> idx;
  // The map stores indexes and not pointers, since this vector moves its elements as it grows. One
  // name can have several entries that differ in models or mode.
  std::vector<MnemonicEntry> entries;
  for (const Form& f : T->forms) {
    auto key = std::make_tuple(f.mnem, f.cpu, f.mode);
    auto it = idx.find(key);
    if (it == idx.end()) {
      idx[key] = entries.size();
      MnemonicEntry m;
      m.name = f.mnem;
      m.cpu = f.cpu;
      m.mode = f.mode;
      entries.push_back(m);
      it = idx.find(key);
    }
    entries[it->second].forms.push_back(&f);
  }
  for (MnemonicEntry& m : entries) {
    // These three calls need the finished name, models and forms of the entry, so they come after
    // the grouping loop.
    m.conds = condsFor(m);
    m.flags = modeFlagsFor(m);
    m.sizes = sizeTableFor(m);
    // condition choices in row order, then one encoding tree per choice
    std::vector<std::string> labels;
    // Rows with the same suffix text share a tree. The text keeps its leading slash, and rows
    // without a suffix share the empty text.
    for (const Form* f : m.forms) {
      std::string_view mn = f->row->mnem;
      size_t sl = mn.find('/');
      std::string lab = sl == std::string_view::npos ? "" : std::string(mn.substr(sl));
      size_t ci = std::find(labels.begin(), labels.end(), lab) - labels.begin();
      if (ci == labels.size()) {
        labels.push_back(lab);
        uint32_t mask = 0;
        if (m.conds && !lab.empty()) {
          // Starts after the leading slash and joins the bit of each condition named. "/HS/GE"
          // reads HS, then GE, and gives 0x02 | 0x04 = 0x06, so either suffix selects this tree.
          size_t p = 1;
          std::string_view l = lab;
          while (p <= l.size()) {
            size_t q = l.find('/', p);
            if (q == std::string_view::npos) q = l.size();
            std::string_view c = l.substr(p, q - p);
            for (auto& cs : *m.conds)
              if (c == cs.name) mask |= cs.bit;
            p = q + 1;
          }
        }
        T->nodes.push_back(std::make_unique<TrieNode>());
        m.choices.push_back(CondChoice{mask, T->nodes.back().get()});
      }
      // The forms belong to T->forms and are not const objects; just the entry's view of them is.
      // The mask is known only now that the choice exists.
      const_cast<Form*>(f)->condMask = m.choices[ci].mask;
      TrieNode* node = m.choices[ci].root;
      if (f->nops == 0) {
        // A form without operands is a child with both masks zero. No operand can match it, and
        // assembleInto looks for it when the operand list ends.
        node->kids.push_back(TrieChild{0, 0, false, f, nullptr});
        continue;
      }
      // Inserts one operand per level. Rows whose leading operands have equal masks and the same
      // size limit share those nodes, and the last operand gets a child of its own that ends in
      // the form. Children stay in row order, which decides between overlapping shapes.
      for (int k = 0; k < f->nops; k++) {
        bool last = k == f->nops - 1;
        TrieChild* found = nullptr;
        for (auto& c : node->kids)
          if (c.lo == f->lo[k] && c.hi == f->hi[k] && c.onlyL == f->onlyL[k] && (last ? c.complete == nullptr && c.next == nullptr && false : c.next != nullptr))
            found = &c;
        if (last) {
          node->kids.push_back(TrieChild{f->lo[k], f->hi[k], f->onlyL[k], f, nullptr});
        } else {
          if (!found) {
            T->nodes.push_back(std::make_unique<TrieNode>());
            node->kids.push_back(TrieChild{f->lo[k], f->hi[k], f->onlyL[k], nullptr, T->nodes.back().get()});
            // This points into kids and is used just below, before another insertion could move
            // the elements.
            found = &node->kids.back();
          }
          node = found->next;
        }
      }
    }
  }
  // The stable sort keeps entries of one name in row order, so the earlier row is still the one
  // Tb_build finds first.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const MnemonicEntry& a, const MnemonicEntry& b) { return a.name < b.name; });
  // Positions count from 1 in sorted order. Messages carry them, and Tb_nameAt turns them back
  // into names.
  for (size_t i = 0; i < entries.size(); i++) entries[i].position = int(i + 1);
  T->all = std::move(entries);
}

}  // namespace

const std::vector<MnemonicEntry>& Tb_all() {
  if (!T) build();
  return T->all;
}
const std::vector<Form>& Tb_forms() {
  if (!T) build();
  return T->forms;
}
// Takes the 1-based position and gives an empty text for one outside the table, 0 included.
const char* Tb_nameAt(int position) {
  const auto& all = Tb_all();
  if (position < 1 || position > int(all.size())) return "";
  return all[position - 1].name.c_str();
}

// Gives the model bits that entries are tested against. With no run in place it answers for KXA.
// The two options add their bits only on the models listed here.
uint32_t Tb_cpuBits() {
  int k = A ? A->cpu : KXA;
  uint32_t b = cpuBit(k);
  if (A && A->opt.privateOpt && (k == KXE || k == KXG)) b |= CPUBIT_PRIVATE;
  if (A && A->opt.emulation && (k == KXE || k == KXGLDSP || k == KXG || k == KXGL)) b |= CPUBIT_EMULATION;
  return b;
}

// Reduces the mnemonic table to the entries of the processor in force.
void Tb_build() {
  // May be run again when the processor or mode changes. The entries in all stay put, so pointers
  // handed out by Tb_mnemonic remain valid.
  const auto& all = Tb_all();
  T->reduced.clear();
  uint32_t bits = Tb_cpuBits();
  uint16_t modeBit = A->extended ? 0x200 : 0x100;
  for (const MnemonicEntry& m : all)
    if ((m.cpu & bits) && (m.mode & modeBit)) T->reduced.push_back(&m);
  // Finds a power of two at least four times the number of entries, so that masking replaces the
  // division. With 100 entries it goes 64, 128, 256, 512.
  size_t cap = 64;
  while (cap < 4 * T->reduced.size()) cap *= 2;
  T->byName.assign(cap, nullptr);
  for (const MnemonicEntry* m : T->reduced) {
    // the first entry of a name is the one found, as in the sorted view
    size_t i = nameHash(m->name) & (cap - 1);
    while (T->byName[i] && T->byName[i]->name != m->name) i = (i + 1) & (cap - 1);
    // A later entry of the same name stops at the filled slot and is dropped here, though it stays
    // in reduced.
    if (!T->byName[i]) T->byName[i] = m;
  }
  A->tablesReduced = true;
}

// Settles the processor first, since that decides which entries are in the table. The result is
// null for a name that the processor in force does not have.
const MnemonicEntry* Tb_mnemonic(std::string_view name) {
  Sy_settleCpu();
  const auto& h = T->byName;
  if (h.empty()) return nullptr;  // no processor in force yet: nothing reduced
  // The probe has no other end than a match or an empty slot. It does end, because Tb_build leaves
  // at least three quarters of the slots empty.
  for (size_t i = nameHash(name) & (h.size() - 1);; i = (i + 1) & (h.size() - 1)) {
    if (!h[i]) return nullptr;
    if (h[i]->name == name) return h[i];
  }
}

// ---------------------------------------------------------------- operands

namespace {

// A register name, a .REG alias or a .FREG alias.
bool regOf(std::string_view w, RegInfo* r) {
  // Built-in names are tried before aliases. After a false result r may have been written, so
  // callers must not use it.
  w = trim(w);
  if (w.empty()) return false;
  if (Rg_lookup(w, r)) return r->cls != RC_WORD;
  if (!Sy_isName(w)) return false;
  Symbol* s = Sy_find(w, false);
  // An alias counts only once it is defined, so a use ahead of the definition is not seen as a
  // register.
  if (!s || !(s->flags & SYM_DEFINED)) return false;
  if (s->flags & SYM_REG) {
    s->referenced = true;
    // The alias holds one bit per register, and the lowest one set is taken.
    for (int i = 0; i < 16; i++)
      if (s->regMask & (1ull << i)) {
        *r = RegInfo{RC_GEN, uint8_t(i)};
        return true;
      }
  }
  if (s->flags & SYM_FREG) {
    s->referenced = true;
    // The mask is laid out as FR in bits 0 to 15, DR from 16, XD from 24 and FV from 32. Bit 26,
    // for example, is XD with number 2.
    uint64_t m = s->regMask;
    for (int i = 0; i < 16; i++)
      if (m & (1ull << i)) return *r = RegInfo{RC_FR, uint8_t(i)}, true;
    for (int i = 0; i < 8; i++)
      if (m & (1ull << (16 + i))) return *r = RegInfo{RC_DR, uint8_t(i)}, true;
    for (int i = 0; i < 8; i++)
      if (m & (1ull << (24 + i))) return *r = RegInfo{RC_XD, uint8_t(i)}, true;
    for (int i = 0; i < 4; i++)
      if (m & (1ull << (32 + i))) return *r = RegInfo{RC_FV, uint8_t(i)}, true;
  }
  return false;
}

// Registers 0 and 15 get bits of their own, because some forms take just one of them.
uint32_t genShape(uint8_t n, uint32_t r0, uint32_t r15, uint32_t rn) { return n == 0 ? r0 : n == 15 ? r15 : rn; }

// Finds the first comma outside parentheses and quotes. In "@(4,R1),R2" it is at index 7, since
// the one at 3 stands inside the parentheses. A doubled quote within a string flips the state
// twice and so changes nothing.
size_t topComma(std::string_view s) {
  int depth = 0;
  bool q = false;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (c == '"') q = !q;
    if (q) continue;
    if (c == '(') depth++;
    if (c == ')') depth--;
    if (c == ',' && depth == 0) return i;
  }
  return std::string_view::npos;
}

}  // namespace

// Analyses one operand into its shape, register and expression.
bool As_parseOperand(std::string_view t, Operand* op) {
  // Sets one shape bit in lo or hi and, where there is one, the register or the expression. A
  // false result means that the text was refused. The first character picks the branch: a number
  // sign, an at sign, or a register or label.
  t = trim(t);
  op->lo = op->hi = 0;
  op->hasExpr = false;
  if (t.empty()) {
    Er_err(308);
    return false;
  }
  RegInfo r;
  if (t[0] == '#') {
    if (!Ex_parse(t.substr(1), &op->expr, 1)) return false;
    op->hasExpr = true;
    op->lo = SH_IMM;
    return true;
  }
  if (t[0] == '@') {
    std::string_view rest = trim(t.substr(1));
    // Two at signs are accepted only in front of a parenthesis whose base is TBR; the other cases
    // end in error 308.
    bool dbl = false;
    if (!rest.empty() && rest[0] == '@') {
      dbl = true;
      rest = trim(rest.substr(1));
    }
    if (!rest.empty() && rest[0] == '@') {
      Er_err(101);
      return false;
    }
    if (!rest.empty() && rest[0] == '(') {
      if (rest.back() != ')') {
        Er_err(101);
        return false;
      }
      std::string_view in = rest.substr(1, rest.size() - 2);
      size_t c = topComma(in);
      if (c == std::string_view::npos) {
        Er_err(308);
        return false;
      }
      std::string_view a = trim(in.substr(0, c)), b = trim(in.substr(c + 1));
      RegInfo rb;
      // The part after the comma must be a register, PC included. The part before it may be R0 as
      // an index or an expression as a displacement.
      if (!regOf(b, &rb)) {
        Er_err(308);
        return false;
      }
      RegInfo ra;
      // Tried before the expression, so a register name is not parsed as a symbol. With two at
      // signs the test is skipped and the text goes to Ex_parse.
      if (!dbl && regOf(a, &ra)) {
        if (ra.cls == RC_GEN && ra.number == 0) {
          if (rb.cls == RC_CTRL && rb.number == 1) {
            op->lo = SH_R0GBR;
            return true;
          }
          if (rb.cls == RC_GEN) {
            // The three bits stand for base R0, R15 and the rest.
            op->lo = genShape(rb.number, 0x80000, 0x100000, 0x200000);
            op->reg = rb;
            return true;
          }
        }
        Er_err(308);
        return false;
      }
      bool d12 = false;
      // A colon must be followed by 12, which asks for the long displacement form. The suffix is
      // cut off before the expression is parsed.
      size_t colon = a.rfind(':');
      if (colon != std::string_view::npos) {
        if (trim(a.substr(colon + 1)) != "12") {
          Er_err(101);
          return false;
        }
        d12 = true;
        a = trim(a.substr(0, colon));
      }
      if (a.find('#') != std::string_view::npos) {
        Er_err(101);
        return false;
      }
      if (!Ex_parse(a, &op->expr, 1)) return false;
      op->hasExpr = true;
      if (dbl) {
        if (rb.cls == RC_CTRL && rb.number == 16) {
          op->lo = SH_TBRIND;
          return true;
        }
        Er_err(308);
        return false;
      }
      if (rb.cls == RC_GEN) {
        op->reg = rb;
        // The bits for a 12-bit displacement are those of the plain one moved up by three places,
        // 0x2000 to 0x10000 for R0. The extended mode in assembleInto relies on this distance.
        op->lo = d12 ? genShape(rb.number, 0x10000, 0x20000, 0x40000) : genShape(rb.number, 0x2000, 0x4000, 0x8000);
        return true;
      }
      if (rb.cls == RC_CTRL && rb.number == 1 && !d12) {
        op->lo = SH_DISPGBR;
        return true;
      }
      if (rb.cls == RC_PC && !d12) {
        op->lo = SH_DISPPC;
        return true;
      }
      Er_err(308);
      return false;
    }
    if (dbl) {
      Er_err(308);
      return false;
    }
    if (!rest.empty() && rest[0] == '-') {
      if (regOf(rest.substr(1), &r) && r.cls == RC_GEN) {
        op->reg = r;
        op->lo = genShape(r.number, 0x400, 0x800, 0x1000);
        return true;
      }
      Er_err(308);
      return false;
    }
    if (!rest.empty() && rest.back() == '+') {
      if (regOf(rest.substr(0, rest.size() - 1), &r) && r.cls == RC_GEN) {
        op->reg = r;
        op->lo = genShape(r.number, 0x80, 0x100, 0x200);
        return true;
      }
      Er_err(308);
      return false;
    }
    if (regOf(rest, &r) && r.cls == RC_GEN) {
      op->reg = r;
      op->lo = genShape(r.number, 0x10, 0x20, 0x40);
      return true;
    }
    Er_err(308);
    return false;
  }
  // Registers come before expressions, so a symbol that is a register alias does not become a
  // label operand.
  if (regOf(t, &r)) {
    op->reg = r;
    switch (r.cls) {
      case RC_GEN: op->lo = genShape(r.number, SH_R0, SH_R15, SH_RN); return true;
      case RC_CTRL:
        // Control registers 1 and 16 have shapes of their own, because the addressing forms and
        // some rows name them directly.
        op->lo = r.number == 1 ? SH_GBR : r.number == 16 ? SH_TBR : SH_CR;
        return true;
      case RC_DEBUG: op->lo = SH_DBG; return true;
      // System register 5 is FPUL, except on the three DSP models named here, where it has the
      // general system shape.
      case RC_SYS: op->hi = r.number == 5 && A->cpu != KXDSP && A->cpu != KXDDSP && A->cpu != KXGLDSP ? SHH_FPUL : SHH_SYS; return true;
      case RC_FR: op->hi = r.number == 0 ? SHH_FR0 : SHH_FRN; return true;
      case RC_DR: op->hi = SHH_DR; return true;
      case RC_XD: op->hi = SHH_XD; return true;
      case RC_FV: op->hi = SHH_FV; return true;
      case RC_XMTRX: op->hi = SHH_XMTRX; return true;
      // PC by itself ends up here, as it is usable just as a base.
      default: Er_err(308); return false;
    }
  }
  // Whatever is left is an expression, and its label shape suits both branch targets and
  // PC-relative loads.
  if (!Ex_parse(t, &op->expr, 1)) return false;
  op->hasExpr = true;
  op->lo = SH_LABEL;
  return true;
}

// ---------------------------------------------------------------- pass 1

namespace {

// Writes the low `width` bits of `v`, leading bit first, at bit `off` of
// the code (bit 0 the leading bit of the first byte); bits beyond the
// `len` bytes are cut.  A byte's share of the field at a time.
void putBits(uint8_t* code, int len, int off, int width, uint64_t v) {
  // With off 4, width 8 and v 0xAB, the first pass puts A in the low half of byte 0 and the second
  // puts B in the high half of byte 1. Where the end is cut, shift still counts from the full
  // width, so the leading bits of the value keep their places.
  const int end = std::min(off + width, len * 8);
  for (int bit = off; bit < end;) {
    const int inByte = bit % 8;
    const int take = std::min(8 - inByte, end - bit);
    const int shift = width - (bit - off) - take;  // the field's bits for this byte
    const unsigned ones = (1u << take) - 1;
    const int pos = 8 - inByte - take;
    // The mask covers just the bits of the field in this byte, so template bits around it survive.
    const uint8_t mask = uint8_t(ones << pos);
    const uint8_t bits = uint8_t((unsigned(v >> shift) & ones) << pos);
    code[bit / 8] = uint8_t((code[bit / 8] & ~mask) | bits);
    bit += take;
  }
}

// Gives the same bits as the size list in parseRules, so the two must change together.
int letterMask(char c) { return c == 'B' ? 1 : c == 'W' ? 2 : c == 'L' ? 4 : c == 'S' ? 8 : c == 'D' ? 16 : 0; }
// Walks from D down to B and gives a blank for an empty mask.
char largest(uint8_t mask) {
  for (int i = 4; i >= 0; i--)
    if (mask & (1 << i)) return "BWLSD"[i];
  return ' ';
}
int sizeBytes(char c) { return c == 'B' ? 1 : c == 'W' ? 2 : c == 'D' ? 8 : 4; }

bool kxmModel() { return A->cpu == KXM || A->cpu == KXMFPU; }

// The entries of a literal pool; a further distinct literal is error 453.
constexpr size_t kPoolEntries = 510;

// Two literal expressions that give the same value: the same constant, or
// the same terms.
bool sameLiteral(const Expr& a, const Expr& b) {
  // Compares token by token and leaves the flags out, so 10 and the same number written in another
  // base share an entry. An expression with the location counter is refused, because its value
  // depends on where it stands.
  if (a.toks.size() != b.toks.size() || a.bad || b.bad || a.hasLoc || b.hasLoc) return false;
  for (size_t k = 0; k < a.toks.size(); k++) {
    const ETok &x = a.toks[k], &y = b.toks[k];
    if (x.kind != y.kind || x.op != y.op || x.value != y.value || x.sym != y.sym) return false;
    if (x.kind == ETok::Loc) return false;
  }
  return true;
}

// Makes names such as _$$00000 and skips those already in the symbol table, whoever put them
// there. The five digits limit the counter to 99999, after which the run ends with error 952.
Symbol* newLiteralLabel() {
  for (;;) {
    if (A->literalCounter > 99999) Er_fatal(952);
    char buf[16];
    std::snprintf(buf, sizeof buf, "_$$%05u", A->literalCounter++);
    Symbol* s = Sy_find(buf, false);
    if (s) continue;
    s = Sy_find(buf);
    s->flags |= SYM_GENERATED;
    return s;
  }
}

}  // namespace

namespace {

// The operands of the instruction records that the extended mode keeps
// whole until pass 2: chunks of records handed out a statement's worth at a
// time, so that each statement holds only the operands it has.
struct OperandPool {
  static constexpr size_t kChunk = 4096;
  std::vector<Operand*> chunks;  // in the run's arena
  // Starts as if a chunk were full, so that the first take allocates one.
  size_t used = kChunk;
  // The memory belongs to the arena, so only the destructors run here. The arena must therefore
  // still exist when the pool is deleted.
  ~OperandPool() {
    for (Operand* c : chunks)
      for (size_t k = 0; k < kChunk; k++) c[k].~Operand();
  }
  // Hands out n neighbouring operands. If they do not fit, the rest of the chunk stays unused,
  // since a statement reads them as one array. n must not exceed kChunk.
  Operand* take(size_t n) {
    if (used + n > kChunk) {
      Operand* c = static_cast<Operand*>(A->arena.take(kChunk * sizeof(Operand), alignof(Operand)));
      // The whole chunk is constructed at once, which lets the destructor treat each element
      // alike.
      for (size_t k = 0; k < kChunk; k++) new (c + k) Operand();
      chunks.push_back(c);
      used = 0;
    }
    Operand* p = chunks.back() + used;
    used += n;
    return p;
  }
};

int assembleInto(Stmt& st, OperandList* ops, const MnemonicEntry* m, std::string_view condText,
                 std::string_view sizeText, bool haveSize, std::string_view operands);

}  // namespace

// Operands are parsed into one reused list, whatever the outcome, so pass 2
// and the messages see what pass 1 saw.  The work file packs them; in the
// extended mode, whose span records point to them, they move to the pool.
int As_assemble(Stmt& st, const MnemonicEntry* m, std::string_view condText, std::string_view sizeText, bool haveSize,
                std::string_view operands) {
  static OperandList scratch;
  // The list is static, so registers and expressions of the previous statement would show through
  // without this reset.
  for (Operand& o : scratch.v) o = Operand();
  scratch.n = 0;
  // The result is not tested before the operands are stored, so a refused statement still carries
  // those matched so far.
  int rc = assembleInto(st, &scratch, m, condText, sizeText, haveSize, operands);
  if (scratch.n && !A->extended) {
    // the work file packs them with the statement
    st.ops = scratch.v;
    st.nops = uint8_t(scratch.n);
  } else if (scratch.n) {
    // the span pass reads them where they stand
    if (!A->opPool) {
      A->opPool = new OperandPool();
      // The pool type is known only in this file, so the owner gets a plain function with which to
      // delete it.
      A->opPoolFree = [](void* p) { delete static_cast<OperandPool*>(p); };
    }
    Operand* dst = static_cast<OperandPool*>(A->opPool)->take(size_t(scratch.n));
    for (int k = 0; k < scratch.n; k++) dst[k] = std::move(scratch.v[k]);
    st.ops = dst;
    st.nops = uint8_t(scratch.n);
  }
  return rc;
}

// One operand kept for pass 2 in the operand pool (a DSP shift immediate).
Operand* As_keepOperand(Operand&& o) {
  if (!A->opPool) {
    A->opPool = new OperandPool();
    A->opPoolFree = [](void* p) { delete static_cast<OperandPool*>(p); };
  }
  Operand* dst = static_cast<OperandPool*>(A->opPool)->take(1);
  *dst = std::move(o);
  return dst;
}

namespace {

// Returns 0 when the statement is encoded and 2 when it is refused. The steps are the condition,
// the size, the walk down the tree, the static rules, the literal and finally the delay-slot
// state. Some errors are reported and the work goes on, so that further faults in the statement
// show up too.
int assembleInto(Stmt& st, OperandList* ops, const MnemonicEntry* m, std::string_view condText,
                 std::string_view sizeText, bool haveSize, std::string_view operands) {
  int spanOperand = -1;  // the operand whose displacement the span pass sizes
  // condition suffix
  uint32_t condBit = 0;
  uint16_t condCode = 0;
  if (!condText.empty()) {
    if (!m->conds) return Er_err(300, A->curOpword), 2;
    bool found = false;
    for (auto& c : *m->conds)
      if (condText == c.name) {
        condBit = c.bit;
        condCode = c.code;
        found = true;
      }
    if (!found) return Er_err(300, A->curOpword), 2;
  } else if (m->conds && !(m->flags & 0x08)) {
    // The mnemonic has conditions but none was written. CMP alone stops here, while BF passes
    // thanks to flag 0x08.
    return Er_err(300, A->curOpword), 2;
  }
  const CondChoice* choice = nullptr;
  if (!condBit) {
    // Without a suffix the tree of the entry's first row is used.
    choice = &m->choices[0];
  } else {
    for (auto& c : m->choices)
      if (c.mask & condBit) {
        choice = &c;
        break;
      }
  }
  if (!choice) return Er_err(300, A->curOpword), 2;
  // size suffix
  char letter = ' ';
  // A size the mnemonic does not know is reported, then ignored: the letter stays blank as if none
  // had been written.
  if (haveSize) {
    if (sizeText.size() == 1 && m->sizes->has(sizeText[0]))
      letter = sizeText[0];
    else
      Er_err(807);
  }
  // Needed just for the shapes limited to L, which want code 2. In T_MOV a blank also gives 2, so
  // a plain MOV passes as MOV.L.
  int sizeCode = m->sizes->codeOf(letter);
  // operands and the walk down the encoding tree
  const TrieNode* node = choice->root;
  const Form* form = nullptr;
  std::string_view rest = operands;
  bool any = !trim(rest).empty();
  while (any) {
    size_t c = topComma(rest);
    std::string_view t = c == std::string_view::npos ? rest : rest.substr(0, c);
    // The form was already complete, so this is a surplus operand. It is reported, and the form is
    // kept.
    if (form) {
      Er_err(810);
      break;
    }
    if (ops->n >= 3) {
      Er_err(810);
      break;
    }
    Operand& op = ops->v[ops->n];
    // n has not been raised yet, so an operand that fails to parse is not counted.
    if (!As_parseOperand(t, &op)) return 2;
    // extended mode: a MOV displacement from a register takes the 12-bit
    // shape, which the span pass shortens where the value allows (DISPSIZE=4
    // keeps the 4-bit forms)
    if (A->extended && (op.lo & SH_DISP) && A->opt.dispsize != 1 && m->name == "MOV") {
      // Moves the bit from the plain to the 12-bit shape, for example 0x4000 to 0x20000 for base
      // R15.
      op.lo <<= 3;
      if (A->opt.dispsize == 0) spanOperand = ops->n;
    }
    const TrieChild* hit = nullptr;
    // Stays true when no child here expects an operand, which tells a surplus operand (810) from
    // one of the wrong shape (307).
    bool onlyNone = true;
    // The first child that fits is followed and there is no way back, so the order of the rows
    // counts where shapes overlap.
    for (auto& k : node->kids) {
      if (k.lo || k.hi) onlyNone = false;
      if (!(k.lo & op.lo) && !(k.hi & op.hi)) continue;
      if (k.onlyL && sizeCode != 2) continue;
      hit = &k;
      break;
    }
    if (!hit) {
      if (onlyNone) {
        Er_err(810);
        for (auto& k : node->kids)
          if (k.complete) form = k.complete;
        break;
      }
      return Er_err(307), 2;
    }
    ops->n++;
    if (hit->complete)
      form = hit->complete;
    else
      node = hit->next;
    if (c == std::string_view::npos) break;
    rest = rest.substr(c + 1);
  }
  // The operands ended before a form was complete. Just a child without shapes can still supply
  // one here; otherwise operands are missing and error 304 follows.
  if (!form) {
    for (auto& k : node->kids)
      if (!k.lo && !k.hi && k.complete) form = k.complete;
    if (!form) return Er_err(any ? 304 : 304), 2;
  }
  // the static field rules
  st.form = form;
  st.mnem = m;
  st.length = form->len;
  // The rules below fill fields of this copy, so the form itself stays unchanged.
  std::memcpy(st.code4, form->tmpl, 4);
  st.condCode = uint8_t(condCode);
  Section* sec = A->cur;
  // The slot is the place exactly 2 bytes after the delayed branch. If the location has moved
  // elsewhere since, the statement does not count as being in it.
  bool inSlot = sec->p1Delayed && A->loc == sec->p1DelayAt + 2;
  st.inDelaySlot = inSlot;
  const SizeTable* tab = form->own ? form->own : m->sizes;
  int opSize = 4;
  bool dropped = false;
  // Rules count operands from 1. Operand 0, or one that was not written, gives null, and the
  // register rules below refuse it.
  auto opAt = [&](int n) -> Operand* { return (n >= 1 && n <= int(ops->size())) ? &(*ops)[n - 1] : nullptr; };
  // Handles what is known in pass 1: registers, sizes, conditions and checks. Value fields wait
  // for As_pass2instr. Setting dropped ends the loop, and the statement is refused.
  for (const FieldRule& r : form->rules) {
    Operand* o = opAt(r.op);
    switch (r.kind) {
      case 0x00: case 0x01:
        if (!o || o->reg.cls != RC_GEN) { Er_err(101); dropped = true; break; }
        putBits(st.code4, form->len, r.off, r.width, o->reg.number);
        break;
      case 0x02:
        if (!o || (o->reg.cls != RC_CTRL && o->reg.cls != RC_DEBUG)) { Er_err(101); dropped = true; break; }
        // On models with flag 0x40, an LDC into control register 0 must not stand in a delay slot.
        if (inSlot && (m->flags & 0x40) && o->reg.cls == RC_CTRL && o->reg.number == 0 && r.op == 2) { Er_err(150); dropped = true; break; }
        if (A->cpu == KXE && o->reg.cls == RC_DEBUG && o->reg.number == 3 && m->name == "LDC") { Er_err(307); dropped = true; break; }
        putBits(st.code4, form->len, r.off, r.width, o->reg.number);
        break;
      case 0x03:
        if (!o || o->reg.cls != RC_SYS) { Er_err(101); dropped = true; break; }
        putBits(st.code4, form->len, r.off, r.width, o->reg.number);
        break;
      case 0x04:
        if (!o || o->reg.cls != RC_SYS || o->reg.number != 5) { Er_err(101); dropped = true; break; }
        putBits(st.code4, form->len, r.off, r.width, 5);
        break;
      case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: {
        // The kinds 0x05 to 0x09 each demand one floating-point register class.
        RegClass want = r.kind == 0x05 ? RC_FR : r.kind == 0x06 ? RC_DR : r.kind == 0x07 ? RC_XD : r.kind == 0x08 ? RC_FV : RC_XMTRX;
        if (!o || o->reg.cls != want) { Er_err(101); dropped = true; break; }
        putBits(st.code4, form->len, r.off, r.width, o->reg.number);
        break;
      }
      // A PC-relative address in a delay slot is refused except on KXM and KXMFPU, while kinds
      // 0x12 and 0x22 just below are refused there on each model.
      case 0x11: case 0x21:
        if (inSlot && !kxmModel()) { Er_err(150); dropped = true; }
        break;
      case 0x12: case 0x22:
        if (inSlot) { Er_err(150); dropped = true; }
        break;
      case 0x41:
        if (inSlot && !kxmModel()) { Er_err(150); dropped = true; }
        break;
      case 0x50: case 0x51: case 0x52: {
        // the size written, or the table's default, must be one the rule allows
        char l = letter;
        if (l != ' ' && !(letterMask(l) & r.sizes)) {
          Er_err(807);
          l = largest(r.sizes);
        }
        if (l == ' ') {
          // No size was written, so the letter with the same code as the blank row is looked for.
          // In T_MOV the blank has 2, which gives L if the rule permits it. Failing that, the
          // largest size permitted is used.
          int dc = tab->codeOf(' ');
          for (auto& row : tab->rows)
            if (l == ' ' && row.letter != ' ' && row.code == dc && (letterMask(row.letter) & r.sizes)) l = row.letter;
          if (l == ' ') l = largest(r.sizes);
        }
        int code = l == ' ' ? -1 : tab->codeOf(l);
        opSize = l == ' ' ? 4 : sizeBytes(l);
        // Kind 0x51 checks the size and sets opSize but has no field to fill.
        if (r.kind != 0x51 && r.width && code >= 0) putBits(st.code4, form->len, r.off, r.width, uint64_t(code));
        break;
      }
      case 0x53: {
        int code = T_MOVIMM.codeOf(letter);
        putBits(st.code4, form->len, r.off, r.width, uint64_t(code));
        // Without a letter the immediate counts as a byte, in line with the blank row of T_MOVIMM.
        opSize = letter == 'W' ? 2 : letter == 'L' ? 4 : 1;
        break;
      }
      case 0x54:
        opSize = 4;
        break;
      case 0x60: case 0x61:
        putBits(st.code4, form->len, r.off, r.width, condCode);
        break;
      case 0x55: {
        char l = letter;
        if (l != ' ' && !(letterMask(l) & r.sizes)) {
          Er_err(807);
          l = ' ';
        }
        // S wins when the rule permits both sizes and none was written.
        if (l == ' ') l = (r.sizes & 8) ? 'S' : 'D';
        opSize = l == 'D' ? 8 : 4;
        if (A->opt.chkfpu && (A->cpu == KXE || A->cpu == KXMFPU || A->cpu == KXG)) Er_err(708, 0, uint16_t(m->position));
        break;
      }
      case 0x56: {
        // Here the registers decide the size: one DR or XD makes the operation 8 bytes wide. A
        // written S with such a register, or a written D with nothing but FR registers, is error
        // 309.
        bool anyDouble = false, anySingle = false;
        for (auto& x : *ops) {
          if (x.reg.cls == RC_DR || x.reg.cls == RC_XD) anyDouble = true;
          if (x.reg.cls == RC_FR) anySingle = true;
        }
        if ((letter == 'S' && anyDouble) || (letter == 'D' && anySingle && !anyDouble)) { Er_err(309); dropped = true; }
        opSize = anyDouble ? 8 : 4;
        break;
      }
      case 0x62:
        if (A->opt.chktlb && (A->cpu == KXD || A->cpu == KXE || A->cpu == KXDDSP || A->cpu == KXGLDSP || A->cpu == KXG || A->cpu == KXGL)) Er_err(705);
        break;
      case 0x63:
        if (A->opt.chkcache && (A->cpu == KXD || A->cpu == KXE || A->cpu == KXDDSP || A->cpu == KXGLDSP || A->cpu == KXG || A->cpu == KXGL)) Er_err(706, 0, uint16_t(m->position));
        break;
      case 0x64:
        if (A->opt.chkmd && (A->cpu == KXD || A->cpu == KXE || A->cpu == KXG || A->cpu == KXGL || A->cpu == KXDDSP || A->cpu == KXGLDSP)) {
          // A form without an operand gives the message too. Otherwise only the listed control and
          // debug registers do.
          bool warn = !o || (o->reg.cls == RC_CTRL && (o->reg.number == 0 || o->reg.number == 2 || o->reg.number == 3 || o->reg.number == 4 || o->reg.number >= 8)) ||
                      (o->reg.cls == RC_DEBUG && (o->reg.number == 3 || o->reg.number == 15));
          if (o && o->reg.cls == RC_CTRL && o->reg.number == 0 && (A->cpu == KXDDSP || A->cpu == KXGLDSP) && !A->opt.chkdsp) warn = false;
          if (warn) Er_err(704, 0, uint16_t(m->position));
        }
        break;
      case 0x65:
        if (A->opt.chkfpu && (A->cpu == KXE || A->cpu == KXMFPU || A->cpu == KXG) && (!o || (o->reg.cls == RC_SYS && (o->reg.number == 5 || o->reg.number == 6))))
          Er_err(708, 0, uint16_t(m->position));
        break;
      case 0x66:
        if (A->opt.chkdsp && (A->cpu == KXDDSP || A->cpu == KXGLDSP) &&
            (!o || (o->reg.cls == RC_SYS && o->reg.number >= 6) || (o->reg.cls == RC_CTRL && o->reg.number >= 5 && o->reg.number <= 7)))
          Er_err(707, 0, uint16_t(m->position));
        break;
      case 0x70:
        // Only a written W or L turns the immediate into a pool entry. Otherwise isLiteral stays
        // unset and pass 2 treats the rule as the plain immediate 0x30.
        if (letter == 'W' || letter == 'L') {
          if (inSlot && !kxmModel()) { Er_err(151); dropped = true; break; }
          // The section must be aligned at least as strictly as the entry, because the load needs
          // a multiple of 2 or 4 as its target.
          if ((letter == 'W' && sec->alignment < 2) || (letter == 'L' && sec->alignment < 4)) { Er_err(152); dropped = true; break; }
          st.isLiteral = true;
        }
        break;
      case 0x71:
        if (inSlot && !kxmModel()) { Er_err(151); dropped = true; break; }
        if (sec->alignment < 4) { Er_err(152); dropped = true; break; }
        st.isLiteral = true;
        break;
      default:
        break;
    }
    if (dropped) break;
  }
  if (dropped) return 2;
  st.opSize = uint8_t(opSize);
  if (spanOperand >= 0 && ops->n == 2) {
    // the span kind: the 16-bit byte and word forms move only R0
    bool store = spanOperand == 1;
    const Operand& reg = (*ops)[store ? 0 : 1];
    int k = opSize == 1 ? 0 : opSize == 2 ? 1 : 2;
    // Stores get the codes 1 to 3 and loads 4 to 6, in the order B, W, L; a long load is 1 + 3 + 2
    // = 6. Byte and word moves of a register other than R0 get no code.
    if (k == 2 || (reg.reg.cls == RC_GEN && reg.reg.number == 0)) st.code = uint8_t(1 + (store ? k : 3 + k));
  }
  if (st.isLiteral) {
    // the literal goes to the section's pool; the load refers to its label
    Operand& imm = (*ops)[0];
    int size = (letter == 'W') ? 2 : 4;
    // an entry of the same size and value (or the same expression) is shared
    Symbol* lab = nullptr;
    LiteralEntry* entry = nullptr;
    // Size is part of the comparison, so the same constant loaded as a word and as a long takes
    // two entries.
    for (auto& e : sec->pool)
      if (e.size == size && sameLiteral(e.expr, imm.expr)) {
        lab = e.label;
        entry = &e;
      }
    if (!lab) {
      if (sec->pool.size() >= kPoolEntries) {
        Er_err(453);
        return 2;
      }
      lab = newLiteralLabel();
      // The expression moves into the pool, which is why the operand is given a new one below.
      sec->pool.push_back(LiteralEntry{lab, size, std::move(imm.expr), {}});
      entry = &sec->pool.back();
    }
    if (A->ls) entry->lines.push_back(A->lineNo);
    if (sec->poolState == 0) sec->poolState = 1;
    imm.expr = Expr();
    // From here on the operand is a reference to the pool label, so pass 2 computes it like an
    // ordinary PC-relative load.
    imm.expr.toks.push_back(ETok{ETok::Sym, 0, 0, 0, lab});
    st.opSize = uint8_t(size);
  }
  // an unconditional branch moves a pending literal pool towards its placement
  if (m->flags & 0x10) {
    std::string_view n = m->name;
    // BRA and BRAF report 2, JMP 4, and the returns 8. The second argument says whether the branch
    // has a delay slot.
    uint32_t bit = (n == "BRA" || n == "BRAF") ? 2 : n == "JMP" ? 4 : 8;
    Lp_afterBranch(bit, form->has(0x40));
  }
  // delay-slot state for the next instruction
  if (form->has(0x40)) {
    sec->p1Delayed = true;
    // The location is kept along with the flag, since the next statement may stand somewhere else.
    sec->p1DelayAt = A->loc;
  } else {
    sec->p1Delayed = false;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- pass 2

namespace {

// Maps a field code and its width to a relocation type. A branch field, code 24, becomes type 3
// with 8 bits and type 4 with 12. A pair not listed gives -1, which As_relocate treats as fatal.
int relocType(int code, int width) {
  switch (code) {
    case 24: return width == 8 ? 3 : width == 12 ? 4 : -1;
    case 36: return width == 8 ? 3 : -1;
    case 30: return width == 8 ? 5 : -1;
    case 28: return width == 8 ? 6 : -1;
    case 8: return width == 8 ? 34 : width == 16 ? 33 : width == 32 ? 1 : -1;
    case 4: case 40: return width == 8 ? 37 : -1;
    case 12: return width == 8 ? 37 : width == 4 ? 42 : width == 12 ? 52 : -1;
    case 16: return width == 4 ? 41 : width == 8 ? 36 : width == 12 ? 54 : -1;
    case 20: return width == 4 ? 40 : width == 8 ? 35 : width == 12 ? 55 : -1;
    case 124: return width == 12 ? 56 : -1;
    case 32: return width == 8 ? 38 : -1;
    case 44: return width == 7 ? 43 : -1;
    case 48: return width == 7 ? 44 : -1;
    case 116: return width == 16 ? 57 : -1;
    case 56: return width == 16 ? 58 : -1;
    default: return -1;
  }
}

bool isSimple(const Value& v) { return v.attr == Attr::Rel || v.attr == Attr::Ext || v.attr == Attr::Abs; }

RelocEntry simpleEntry(const Value& v, uint8_t type) {
  if (v.attr == Attr::Rel) {
    // A named symbol is passed on with its addend. Local, generated and section symbols are
    // replaced by their section and the offset in it.
    if (v.sym && !(v.sym->flags & (SYM_LOCAL | SYM_GENERATED | SYM_SECTION))) return RelocEntry{v.sym, nullptr, type, v.addend};
    return RelocEntry{nullptr, v.section, type, v.value};
  }
  // For an external the value field holds the addend.
  if (v.attr == Attr::Ext) return RelocEntry{v.sym, nullptr, type, v.value};
  return RelocEntry{nullptr, nullptr, type, v.value};
}

// Appends the value in postfix form, so that operators can follow it. Local and generated symbols
// become section plus offset, with the symbol's own value added; a simple value becomes a single
// push.
void termsOf(const Value& v, SmallVec<RelocEntry, 1>& out) {
  if (v.attr == Attr::Complex) {
    for (const Term& t : v.terms) {
      if (t.type == OP_PUSH && t.sym && (t.sym->flags & SYM_SECTION))
        out.push_back(RelocEntry{nullptr, t.sym->section, t.type, t.value});
      else if (t.type == OP_PUSH && t.sym && (t.sym->flags & (SYM_LOCAL | SYM_GENERATED)) && t.sym->section)
        out.push_back(RelocEntry{nullptr, t.sym->section, t.type, t.sym->value + t.value});
      else
        out.push_back(RelocEntry{t.sym, nullptr, t.type, t.value});
    }
  } else {
    RelocEntry e = simpleEntry(v, OP_PUSH);
    out.push_back(e);
  }
}

}  // namespace

// Appends a relocation for a field of an item being written at the current location.
void As_relocate(const Value& v, int code, int width, int bitpos, int itemLen, int orderMode, const Value* delayTarget) {
  if (!A->cur || A->cur->kind == SK_DUMMY) return;
  int type = relocType(code, width);
  if (type < 0) Er_fatal(965);
  RelocRecord rec;
  uint64_t off = A->loc - A->cur->start;
  // the byte within the item that holds the field, in the object byte order
  int b = bitpos, e = bitpos + width, add = 0;
  // The bit position counts from the leading bit, so with the leading byte first the byte is
  // simply b / 8.
  if (Sc_objEndian() == 1) {
    add = b / 8;
  } else if (orderMode == 1) {
    if (itemLen == 1) add = 0;
    else if (itemLen == 2) add = e <= 8 ? 1 : 0;
    else if (itemLen == 4) add = e <= 8 ? 3 : e <= 16 ? 2 : e <= 24 ? 1 : 0;
  } else if (itemLen == 4) {
    // Each 16-bit half is reversed by itself: bits 0 to 7 are at byte 1, 8 to 15 at byte 0, 16 to
    // 23 at byte 3.
    add = e <= 8 ? 1 : e <= 16 ? 0 : e <= 24 ? 3 : 2;
  }
  off += uint64_t(add);
  // For these two codes the offset lies 2 bytes before the field. With a field in the second half
  // of a 4-byte item, add is 2 and the offset returns to the start of the item.
  if (code == 56 || code == 116) off -= 2;
  rec.offset = uint32_t(off);
  // The linker has to evaluate value - (branch target + 2) here, so a list of terms is written
  // even if the value itself is simple. The value comes first, as the later subtraction takes it
  // as the left side.
  if (delayTarget && (type == 3 || type == 5 || type == 6)) {
    // a PC-relative field in the delay slot: displacement from the branch target + 2
    SmallVec<RelocEntry, 1> ent;
    termsOf(v, ent);
    termsOf(*delayTarget, ent);
    ent.push_back(RelocEntry{nullptr, nullptr, OP_PUSH, 2});
    ent.push_back(RelocEntry{nullptr, nullptr, OP_ADD, 0});
    // A long load counts from a base rounded down to 4, and the shifts right and left by 2 do this
    // rounding.
    if (type == 5) {
      ent.push_back(RelocEntry{nullptr, nullptr, OP_PUSH, 2});
      ent.push_back(RelocEntry{nullptr, nullptr, OP_SHR, 0});
      ent.push_back(RelocEntry{nullptr, nullptr, OP_PUSH, 2});
      ent.push_back(RelocEntry{nullptr, nullptr, OP_SHL, 0});
    }
    ent.push_back(RelocEntry{nullptr, nullptr, OP_SUB, 0});
    // The closing entry tells the linker to store the result in the field: type + 64 for type 5,
    // and in the other two cases a code chosen here.
    ent.push_back(RelocEntry{nullptr, nullptr, uint8_t(type == 3 ? 102 : type == 6 ? 100 : 99), 0});
    rec.entries = std::move(ent);
  } else if (isSimple(v)) {
    rec.entries.push_back(simpleEntry(v, uint8_t(type)));
  } else {
    termsOf(v, rec.entries);
    // A complex value ends with the field type plus 64, so a 16-bit immediate of type 33 closes
    // with 97.
    rec.entries.push_back(RelocEntry{nullptr, nullptr, uint8_t(type + 64), 0});
  }
  A->cur->relocs.push_back(std::move(rec));
}

// Completes the code bytes from pass 1 with the values, writes them, then adds the relocation and
// records the delay-slot state. A statement without a form goes to the DSP encoder.
void As_pass2instr(Stmt& st) {
  if (!st.form) return Dsp_pass2(st);
  const Form* f = st.form;
  uint8_t code[4];
  std::memcpy(code, st.code4, 4);
  int len = f->len;
  Section* sec = A->cur;
  uint16_t spanKind = Sp_kindOf(&st);
  // The span pass chose the 16-bit form, so the 32-bit code is rewritten and the length cut to 2
  // before the fields are filled.
  if (st.spanShort) {
    As_variantedit(spanKind, code);
    len = 2;
  }
  // a span-dependent MOV left 32 bits long cannot stand in a delay slot
  if (spanKind != 0xFFFF && len == 4 && sec->p2Delayed && A->loc == sec->p2DelayAt + 2) Er_err(150);
  bool relocTaken = false;
  Value relVal;
  int relCode = 0, relWidth = 0, relPos = 0;
  const Value* delayTarget = nullptr;
  Value keptTarget;
  // This also needs a kept target. After a register branch there is none, so the load counts from
  // its own place as it does outside a slot.
  bool inSlot = sec->p2Delayed && A->loc == sec->p2DelayAt + 2 && sec->p2KeptTarget;
  if (inSlot) {
    // the branch reported its own target's faults already
    std::vector<MsgEntry> quiet;
    std::vector<MsgEntry>* saved = A->curMsgs;
    A->curMsgs = &quiet;
    keptTarget = Ex_value(*sec->p2KeptTarget, 1);
    A->curMsgs = saved;
    delayTarget = &keptTarget;
  }
  // An instruction can carry one relocation; a second request is fatal. Values are copied, because
  // the caller's variables end with the loop pass.
  auto take = [&](const Value& v, int c, int w, int pos) {
    if (relocTaken) Er_fatal(925);
    relocTaken = true;
    relVal = v;
    relCode = c;
    relWidth = w;
    relPos = pos;
  };
  auto opAt = [&](int n) -> Operand* { return (n >= 1 && n <= int(st.nops)) ? &st.ops[n - 1] : nullptr; };
  int64_t movi = 0;
  for (const FieldRule& r : f->rules) {
    uint8_t k = r.kind;
    // A pool load has its immediate or label in the first operand, whatever the rule says.
    Operand* o = opAt(k == 0x70 || k == 0x71 ? 1 : r.op);
    bool valueRule = (k >= 0x10 && k <= 0x12) || (k >= 0x20 && k <= 0x22) || (k >= 0x30 && k <= 0x37) || k == 0x70 || k == 0x71;
    if (!valueRule || !o) continue;
    if (k == 0x70 && !st.isLiteral) k = 0x30;
    int w = r.width;
    int off = r.off;
    // The shortened MOV has its displacement in the last 4 bits of the 16-bit word and not in the
    // 12 bits from position 20.
    if (st.spanShort && k == 0x10 && off == 20) {
      off = 12;
      w = 4;
    }
    if (k == 0x10 || k == 0x11) {
      // The displacement is written in bytes and stored in units of the operand size.
      int scale = k == 0x11 ? (st.opSize == 2 ? 2 : 4) : st.opSize;
      int c = scale == 1 ? 12 : scale == 2 ? 16 : scale == 8 ? 124 : 20;
      Value v = Ex_value(o->expr, 1);
      if (v.attr == Attr::Invalid) continue;
      if (!v.isAbs()) {
        take(v, c, w, off);
        // The relocation supplies the number, so the field itself is left at zero.
        putBits(code, len, off, w, 0);
        continue;
      }
      int64_t d = v.value;
      if (d < 0) { Er_err(450); }
      else if (d > ((int64_t(1) << w) - 1) * scale) { Er_err(402); }
      else if (d % scale) { Er_err(870); }
      putBits(code, len, off, w, uint64_t(d / scale));
      continue;
    }
    if (k == 0x12) {
      Value v = Ex_value(o->expr, 1);
      if (v.attr == Attr::Invalid) continue;
      if (!v.isAbs()) { take(v, 32, w, r.off); putBits(code, len, r.off, w, 0); continue; }
      // An absolute operand here is the displacement itself and not an address. An 8-bit field
      // covers -256 to 255 and holds half of it.
      int64_t d = v.value;
      if (d < -(int64_t(1) << w) || d > (int64_t(1) << w) - 1) Er_err(402);
      else if (d & 1) Er_err(870);
      putBits(code, len, r.off, w, uint64_t(d >> 1));
      continue;
    }
    if (k == 0x20 || k == 0x21 || k == 0x22 || (k == 0x70) || k == 0x71) {
      // PC-relative: D = target - base
      bool longLoad = (k == 0x21 || k == 0x70 || k == 0x71) && st.opSize == 4;
      bool wordLoad = (k == 0x21 || k == 0x70) && st.opSize == 2;
      int c = k == 0x20 ? 24 : k == 0x22 ? 36 : longLoad ? 30 : 28;
      Value t = Ex_value(o->expr, k == 0x20 || k == 0x22 ? 3 : 5);
      if (t.attr == Attr::Invalid) continue;
      int64_t base;
      bool baseKnown = true;
      Section* baseSec = sec;
      // The instruction runs after the branch has been taken, so its base is the branch target +
      // 2. If the target is external or in another section, the base is unknown and the linker
      // must compute the field.
      if (inSlot) {
        if (keptTarget.attr == Attr::Abs) {
          base = keptTarget.value + 2;
          baseSec = nullptr;
        } else if (keptTarget.attr == Attr::Rel && keptTarget.section == sec) {
          base = keptTarget.value + 2;
        } else {
          baseKnown = false;
          base = 0;
        }
      } else {
        // The base is 4 bytes past the instruction. A null baseSec means that base and target are
        // compared as absolute addresses.
        base = int64_t(A->loc) + 4;
        if (sec->absolute) baseSec = nullptr;
      }
      // A long load at 0x1002 has base 0x1006, which is rounded down to 0x1004.
      if (longLoad) base &= ~int64_t(3);
      bool dAbs = false;
      int64_t d = 0;
      // The distance is known now only if target and base are both absolute or lie in the same
      // relocatable section.
      if (baseKnown) {
        if (t.attr == Attr::Abs && baseSec == nullptr) {
          dAbs = true;
          d = t.value - base;
        } else if (t.attr == Attr::Rel && baseSec && t.section == baseSec && !baseSec->absolute) {
          dAbs = true;
          d = t.value - base;
        } else if (t.attr == Attr::Abs && baseSec && sec->absolute) {
          dAbs = true;
          d = t.value - base;
        }
      }
      bool targetAbs = t.attr == Attr::Abs;
      // The field goes to the linker. Branches do so silently, while loads also report that
      // alignment or distance could not be checked here.
      if (!dAbs) {
        if (k == 0x20) {
          take(t, c, w, r.off);
        } else if (k == 0x22) {
          if (targetAbs) { if (t.value & 1) Er_err(452); else Er_err(875); }
          else { Er_err(874); Er_err(875); }
          take(t, c, w, r.off);
        } else {
          if (targetAbs) {
            if ((wordLoad && (t.value & 1)) || (longLoad && (t.value & 3))) Er_err(452);
            Er_err(875);
          } else {
            Er_err(874);
            Er_err(875);
          }
          take(t, c, w, r.off);
        }
        putBits(code, len, r.off, w, 0);
        continue;
      }
      if (k == 0x20) {
        // Branches go both ways: 12 bits cover -4096 to 4095. A distance of -4 is halved to -2 and
        // stored as 0xFFE.
        if (d < -(int64_t(1) << w) || d > (int64_t(1) << w) - 1) Er_err(402);
        else if (d & 1) Er_err(870);
        putBits(code, len, r.off, w, uint64_t(d >> 1));
        continue;
      }
      uint64_t align = sec->alignment;
      // Addresses in an absolute section are final, so a huge alignment makes the checks below
      // treat them as settled.
      if (sec->absolute) align = 1u << 30;
      int64_t targetOff = t.value;
      if (k == 0x22) {
        if (!targetAbs && align == 1) { Er_err(874); }
        else if (targetOff & 1) { Er_err(452); putBits(code, len, r.off, w, uint64_t(d)); continue; }
        if (d < -256 || d > 255) Er_err(402);
        putBits(code, len, r.off, w, uint64_t(d >> 1));
        continue;
      }
      if (wordLoad) {
        // Records the target as an offset from the start of the section.
        if (t.attr == Attr::Rel && t.section == sec && !sec->absolute)
          sec->wordLoadTargets.push_back(uint64_t(t.value) - sec->start);
        bool check = targetAbs || align != 1;
        if (!targetAbs && align == 1) Er_err(874);
        if (check && (targetOff & 1)) { Er_err(452); putBits(code, len, r.off, w, uint64_t(d)); continue; }
        // The load reaches forwards only: 0 to 511 bytes, stored in units of 2.
        if (d < 0) Er_err(450);
        else if (d > 511) Er_err(402);
        putBits(code, len, r.off, w, uint64_t(d / 2));
        continue;
      }
      if (!targetAbs && align <= 2) {
        // The load base is the location rounded down to 4, which only the
        // placement of a section on a 2-byte boundary settles: the linker
        // computes the displacement, and only one that is out of range
        // whichever way the section lands is refused here.
        if (d < -2) {
          Er_err(450);
        } else if (d > 1023 + 2) {
          Er_err(402);
        } else {
          Er_err(874);
          Er_err(875);
          take(t, c, w, r.off);
        }
        putBits(code, len, r.off, w, 0);
        continue;
      }
      // The low two address bits do not fit the field, so a target that is no multiple of 4 is
      // reported.
      if (targetOff & 3) { Er_err(452); putBits(code, len, r.off, w, uint64_t(d)); continue; }
      if (d < 0) Er_err(450);
      else if (d > 1023) Er_err(402);
      // The reach is 0 to 1023 bytes in units of 4, so a distance of 8 is stored as 2.
      putBits(code, len, r.off, w, uint64_t(d / 4));
      continue;
    }
    // immediates
    Value v = Ex_value(o->expr, 1);
    if (v.attr == Attr::Invalid) continue;
    if (v.ftype != FType::Int) { Er_err(506); continue; }
    int c = k == 0x30 ? 8 : k == 0x31 ? 4 : k == 0x32 ? 40 : k == 0x33 ? 112 : k == 0x34 ? 116 : k == 0x35 ? 120 : k == 0x36 ? 52 : 56;
    if (!v.isAbs()) {
      // The field for kind 0x35 takes 0 to 7 and has to be known now; no relocation is made for
      // it.
      if (k == 0x35) { Er_err(404); continue; }
      if (k == 0x33 || k == 0x36) continue;  // the low half carries the relocation
      take(v, c, w, r.off);
      putBits(code, len, r.off, w, 0);
      continue;
    }
    int64_t x = v.value;
    switch (k) {
      // The range joins signed and unsigned bytes, so -1 and 255 both give 0xFF.
      case 0x30: if (x < -128 || x > 255) Er_err(835); break;
      case 0x31: if (x < 0 || x > 255) Er_err(835); break;
      case 0x32: if (x < 1 || x > 255) Er_err(835); break;
      // A 20-bit constant is split over two rules. 0x12345 gives 1 here, and kind 0x34 stores the
      // low part 0x2345.
      case 0x33: if (x < -524288 || x > 1048575) Er_err(835); x >>= 16; break;
      case 0x34: break;
      case 0x35: if (x < 0 || x > 7) Er_err(835); break;
      // The constant is stored without its low 8 bits, which must be zero. 0x1234500 becomes
      // 0x12345; this rule stores 1, and kind 0x37 stores 0x2345.
      case 0x36:
        if (x & 0xFF) Er_err(845);
        movi = x >> 8;
        if (movi < -524288 || movi > 1048575) Er_err(835);
        x = movi >> 16;
        break;
      case 0x37: x = x >> 8; break;
    }
    putBits(code, len, r.off, w, uint64_t(x));
  }
  // write the instruction in the object byte order
  uint8_t out[4];
  std::memcpy(out, code, 4);
  // Mode 2 orders the bytes within each 16-bit half, mode 1 over the whole item. As_relocate must
  // get the same mode in order to find the field's byte.
  int mode = len == 4 ? 2 : 1;
  Sc_emit(out, size_t(len), mode, A->loc);
  if (relocTaken) As_relocate(relVal, relCode, relWidth, relPos, len, mode, delayTarget);
  // delay-slot state for the next instruction
  if (f->has(0x40)) {
    sec->p2Delayed = true;
    sec->p2DelayAt = A->loc;
    sec->p2KeptTarget = nullptr;
    // Register branches have flag 0x02 and leave the target null, and so does a branch without an
    // expression.
    if (!(st.mnem->flags & 0x02) && st.nops && st.ops[0].hasExpr) {
      // the statement's record is reused for the next one: the section keeps a copy
      sec->p2Kept = st.ops[0].expr;
      sec->p2KeptTarget = &sec->p2Kept;
    }
  } else {
    // Clearing the state also drops the kept target, so it affects no later load.
    sec->p2Delayed = false;
    sec->p2KeptTarget = nullptr;
  }
}

}  // namespace asmkx
