// Walks every instruction form of the table: for every model that has the
// form, an instruction with operands chosen per operand shape must assemble
// to the template with the fields put in as the field rules say, in big- and
// little-endian objects; on the models that lack it, it must be refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "instr.h"

using namespace asmkx;

namespace {

const int kModels[] = {1, 2, 3, 4, 6, 7, 8, 10, 11, 12, 13, 14};
const char* kModelNames[] = {"", "kxa", "kxb", "kxd", "kxdsp", "", "kxe", "kxbf", "kxddsp", "", "kxmfpu", "kxgldsp", "kxg", "kxgl", "kxm"};

// Size codes of the tables that insert a code (0x50, 0x52, 0x53).
int sizeCode(const std::string& mnem, bool pcForm, char letter) {
  if (pcForm) return letter == 'W' ? 0 : 1;
  if (mnem == "MOV") return letter == 'B' ? 0 : letter == 'W' ? 1 : 2;
  if (mnem == "MAC") return letter == 'W' ? 1 : 0;
  return letter == 'B' ? 0 : letter == 'W' ? 1 : 2;
}

struct Case {
  std::string text;            // the instruction statement
  uint8_t expect[4];
  int len;
};

int scaleOf(char letter) { return letter == 'B' ? 1 : letter == 'W' ? 2 : letter == 'D' ? 8 : 4; }

void put(uint8_t* code, int off, int width, uint64_t v) {
  for (int i = 0; i < width; i++) {
    int bit = off + i;
    uint8_t m = uint8_t(0x80 >> (bit % 8));
    if ((v >> (width - 1 - i)) & 1)
      code[bit / 8] |= m;
    else
      code[bit / 8] &= uint8_t(~m);
  }
}

// Operand text for shape mask (lo, hi) at position k (0-based), and the
// register or value it carries.
struct OpChoice {
  std::string text;
  int reg = 0;       // register number as the field takes it
  int64_t value = 0; // immediate or displacement as written
};

OpChoice chooseOperand(const Form& f, int k, char letter) {
  uint32_t lo = f.lo[k], hi = f.hi[k];
  static const int genRegs[] = {3, 5, 9};
  OpChoice c;
  // the value an immediate stands for depends on the rule that takes it
  auto ruleFor = [&](int opn) -> uint8_t {
    for (auto& r : f.rules)
      if (r.op == opn && (r.kind >= 0x30 && r.kind <= 0x37)) return r.kind;
    for (auto& r : f.rules)
      if ((r.kind == 0x70 || r.kind == 0x71) && opn == 1) return r.kind;
    return 0;
  };
  int scale = scaleOf(letter);
  if (lo == SH_GEN) { c.reg = genRegs[k]; c.text = "R" + std::to_string(c.reg); }
  else if (lo == SH_R0) { c.reg = 0; c.text = "R0"; }
  else if (lo == SH_R15) { c.reg = 15; c.text = "R15"; }
  else if (lo == SH_IND) { c.reg = 6; c.text = "@R6"; }
  else if (lo == SH_POSTINC) { c.reg = genRegs[k] + 4; c.text = "@R" + std::to_string(c.reg) + "+"; }
  else if (lo == 0x100) { c.reg = 15; c.text = "@R15+"; }
  else if (lo == SH_PREDEC) { c.reg = 8; c.text = "@-R8"; }
  else if (lo == 0x800) { c.reg = 15; c.text = "@-R15"; }
  else if (lo == SH_DISP) { c.reg = 10; c.value = 3 * scale; c.text = "@(" + std::to_string(c.value) + ",R10)"; }
  else if (lo == SH_DISP12) { c.reg = 10; c.value = 300 * scale; c.text = "@(" + std::to_string(c.value) + ":12,R10)"; }
  else if (lo == SH_INDEXED) { c.reg = 11; c.text = "@(R0,R11)"; }
  else if (lo == SH_DISPGBR) { c.value = 3 * scale; c.text = "@(" + std::to_string(c.value) + ",GBR)"; }
  else if (lo == SH_R0GBR) { c.text = "@(R0,GBR)"; }
  else if (lo == SH_TBRIND) { c.value = 12; c.text = "@@(12,TBR)"; }
  else if (lo == SH_DISPPC) { c.value = 6 * (f.mnem == "LDRS" || f.mnem == "LDRE" ? 2 : (letter == 'W' ? 2 : 4)); c.text = "@(" + std::to_string(c.value) + ",PC)"; }
  else if (lo == SH_LABEL) { c.text = "T"; }
  else if (lo == SH_IMM) {
    uint8_t rk = ruleFor(k + 1);
    c.value = rk == 0x35 ? 5 : rk == 0x33 || rk == 0x34 ? 0x12345 : rk == 0x36 || rk == 0x37 ? 0x1234500 : 0x5A;
    c.text = "#" + std::to_string(c.value);
  }
  else if (lo == SH_CR || lo == (SH_CR | SH_GBR)) { c.reg = 2; c.text = "VBR"; }
  else if (lo == SH_GBR) { c.reg = 1; c.text = "GBR"; }
  else if (lo == SH_TBR) { c.text = "TBR"; }
  else if (lo == SH_DBG) { c.reg = 15; c.text = "DBR"; }
  else if (hi == SHH_SYS || hi == (SHH_SYS | SHH_FPUL)) { c.reg = 1; c.text = "MACL"; }
  else if (hi == SHH_FPUL) { c.reg = 5; c.text = "FPUL"; }
  else if (hi == SHH_FR0) { c.reg = 0; c.text = "FR0"; }
  else if (hi == (SHH_FR0 | SHH_FRN)) { c.reg = k == 0 ? 5 : k == 1 ? 7 : 9; c.text = "FR" + std::to_string(c.reg); }
  else if (hi == SHH_DR) { c.reg = k == 0 ? 2 : 3; c.text = "DR" + std::to_string(c.reg * 2); }
  else if (hi == SHH_XD) { c.reg = k == 0 ? 1 : 4; c.text = "XD" + std::to_string(c.reg * 2); }
  else if (hi == SHH_FV) { c.reg = k == 0 ? 1 : 2; c.text = "FV" + std::to_string(c.reg * 4); }
  else if (hi == SHH_XMTRX) { c.reg = 0; c.text = "XMTRX"; }
  else ADD_FAILURE() << "no operand for shape " << std::hex << lo << "/" << hi << " of " << f.row->mnem;
  return c;
}

// The letters to try: the sizes that the form's size rule allows, or none.
std::vector<char> lettersOf(const Form& f, const MnemonicEntry& m) {
  std::vector<char> out;
  for (auto& r : f.rules) {
    if (r.kind == 0x50 || r.kind == 0x51 || r.kind == 0x52 || r.kind == 0x55) {
      for (int i = 0; i < 5; i++)
        if ((r.sizes & (1 << i)) && m.sizes->has("BWLSD"[i])) out.push_back("BWLSD"[i]);
      if (out.empty()) out.push_back(' ');
      return out;
    }
    if (r.kind == 0x53) return {'B', ' '};
  }
  return {' '};
}

bool buildCase(const Form& f, const MnemonicEntry& m, char letter, Case* c) {
  // literal pools and MOVI20S-style two-immediate forms are tested apart
  for (auto& r : f.rules)
    if (r.kind == 0x71) return false;
  bool pcForm = f.own && f.mnem == "MOV" && (f.lo[0] == SH_DISPPC || f.lo[0] == SH_LABEL);
  for (int k = 0; k < f.nops; k++)
    if (f.onlyL[k] && letter != 'L') return false;
  std::string name = f.row->mnem;
  std::string text = " " + name + (letter != ' ' ? std::string(".") + letter : "");
  std::vector<OpChoice> ops;
  for (int k = 0; k < f.nops; k++) ops.push_back(chooseOperand(f, k, letter == ' ' ? (pcForm ? 'L' : 'L') : letter));
  for (int k = 0; k < f.nops; k++) text += (k ? "," : " ") + ops[size_t(k)].text;
  // the condition suffix: the first of the choice's list
  std::string cond;
  size_t sl = name.find('/');
  if (sl != std::string::npos) {
    size_t e = name.find('/', sl + 1);
    cond = name.substr(sl + 1, e == std::string::npos ? std::string::npos : e - sl - 1);
    text = " " + name.substr(0, sl) + "/" + cond + (letter != ' ' ? std::string(".") + letter : "");
    for (int k = 0; k < f.nops; k++) text += (k ? "," : " ") + ops[size_t(k)].text;
  }
  std::memcpy(c->expect, f.tmpl, 4);
  c->len = f.len;
  int opSize = 4;
  char eff = letter;
  for (auto& r : f.rules) {
    const OpChoice* o = r.op ? &ops[size_t(r.op - 1)] : nullptr;
    switch (r.kind) {
      case 0x00: case 0x01: case 0x02: case 0x03: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09:
        put(c->expect, r.off, r.width, uint64_t(o->reg));
        break;
      case 0x04: put(c->expect, r.off, r.width, 5); break;
      case 0x10: put(c->expect, r.off, r.width, uint64_t(o->value / opSize)); break;
      case 0x11: put(c->expect, r.off, r.width, uint64_t(o->value / (opSize == 2 ? 2 : 4))); break;
      case 0x12: put(c->expect, r.off, r.width, uint64_t(o->value / 2)); break;
      case 0x20: case 0x22: put(c->expect, r.off, r.width, (16 - 4) / 2); break;
      case 0x21: put(c->expect, r.off, r.width, opSize == 2 ? (16 - 4) / 2 : (16 - 4) / 4); break;
      case 0x30: case 0x31: case 0x32: case 0x35: put(c->expect, r.off, r.width, uint64_t(o->value)); break;
      case 0x33: put(c->expect, r.off, r.width, uint64_t(o->value >> 16)); break;
      case 0x34: put(c->expect, r.off, r.width, uint64_t(o->value)); break;
      case 0x36: put(c->expect, r.off, r.width, uint64_t((o->value >> 8) >> 16)); break;
      case 0x37: put(c->expect, r.off, r.width, uint64_t(o->value >> 8)); break;
      case 0x50: case 0x51: case 0x52: {
        if (r.sizes == 0) break;  // no size at all: the operand size stays 4
        if (eff == ' ') {
          // the table's default size
          eff = m.name == "MOV" ? 'L' : (m.name == "MAC" || m.sizes->codeOf(' ') == 1) ? 'W' : m.sizes->codeOf(' ') == 0 ? 'B' : 'L';
          if (pcForm) eff = 'L';
          if (!(r.sizes & (eff == 'B' ? 1 : eff == 'W' ? 2 : 4))) eff = (r.sizes & 4) ? 'L' : (r.sizes & 2) ? 'W' : 'B';
        }
        opSize = scaleOf(eff);
        if (r.kind != 0x51 && r.width) put(c->expect, r.off, r.width, uint64_t(sizeCode(m.name, pcForm, eff)));
        break;
      }
      case 0x53: put(c->expect, r.off, r.width, 6); opSize = 1; break;
      case 0x55: opSize = (letter == 'D' || (letter == ' ' && !(r.sizes & 8))) ? 8 : 4; break;
      case 0x56:
        opSize = 4;
        for (auto& x : ops)
          if (x.text.rfind("DR", 0) == 0 || x.text.rfind("XD", 0) == 0) opSize = 8;
        break;
      case 0x60: case 0x61: {
        int code = 0;
        for (auto& cs : *m.conds)
          if (cond == cs.name) code = cs.code;
        put(c->expect, r.off, r.width, uint64_t(code));
        break;
      }
      case 0x70: put(c->expect, r.off, r.width, uint64_t(ops[0].value)); break;
      default: break;
    }
  }
  c->text = text;
  return true;
}

std::string hex(const uint8_t* b, int n) {
  std::string s;
  char buf[4];
  for (int i = 0; i < n; i++) {
    std::snprintf(buf, sizeof buf, "%02X", b[i]);
    s += buf;
  }
  return s;
}

std::vector<std::string> optionsFor(const Form& f, int model) {
  std::vector<std::string> o{std::string("-cpu=") + kModelNames[model]};
  if (f.cpu & CPUBIT_PRIVATE) o.push_back("-PRIVATE");
  if (f.cpu & CPUBIT_EMULATION) o.push_back("-EMULATION");
  return o;
}

uint32_t bitsFor(int model, const std::vector<std::string>& opts) {
  uint32_t b = 1u << (model - 1);
  for (auto& o : opts) {
    if (o == "-PRIVATE" && (model == 6 || model == 12)) b |= CPUBIT_PRIVATE;
    if (o == "-EMULATION" && (model == 6 || model == 11 || model == 12 || model == 13)) b |= CPUBIT_EMULATION;
  }
  return b;
}

std::string sourceFor(const std::string& instr) {
  return " .SECTION P,CODE,ALIGN=4\n" + instr + "\n .ORG 16\nT: .DATA.L 0\n .END\n";
}

}  // namespace

TEST(FormTable, EveryFormAssemblesToItsTemplateOnItsModels) {
  const auto& all = Tb_all();
  int checked = 0, refused = 0;
  std::set<const Form*> tested;
  for (const MnemonicEntry& m : all) {
    for (const Form* f : m.forms) {
      if (!(f->mode & 0x100)) continue;  // the extended mode is not selected by any model here
      for (char letter : lettersOf(*f, m)) {
        Case c;
        if (!buildCase(*f, m, letter, &c)) continue;
        for (int model : kModels) {
          auto opts = optionsFor(*f, model);
          uint32_t bits = bitsFor(model, opts);
          bool has = (f->cpu & bits) != 0;
          // does any form of this text exist on the model at all?
          bool anyForm = false;
          for (const Form& g : Tb_forms())
            if (std::string(g.row->mnem) == f->row->mnem && std::string(g.row->ops) == f->row->ops && (g.cpu & bits) && (g.mode & 0x100))
              anyForm = true;
          for (const char* endian : {"-endian=big", "-endian=little"}) {
            auto o = opts;
            o.push_back(endian);
            BufferResult r = As_runBuffer(sourceFor(c.text), o);
            if (has) {
              uint8_t want[4];
              std::memcpy(want, c.expect, 4);
              if (endian[8] == 'l')
                for (int i = 0; i + 1 < c.len; i += 2) std::swap(want[i], want[i + 1]);
              // an earlier row of the same entry may catch these operands first
              bool ok = r.errors == 0 && r.code.size() >= size_t(c.len) && std::memcmp(r.code.data(), want, size_t(c.len)) == 0;
              if (!ok) {
                bool shadowed = false;
                for (const Form* g : m.forms) {
                  if (g == f) break;
                  bool same = g->nops == f->nops && std::string(g->row->mnem) == f->row->mnem;
                  for (int k = 0; same && k < f->nops; k++)
                    same = ((g->lo[k] & f->lo[k]) || (g->hi[k] & f->hi[k])) && (!g->onlyL[k] || letter == 'L' || letter == ' ');
                  if (same) shadowed = true;
                }
                if (shadowed && r.errors == 0) continue;
                ADD_FAILURE() << kModelNames[model] << " " << endian << ": " << c.text << " -> "
                              << hex(r.code.data(), int(std::min<size_t>(r.code.size(), 4))) << " want " << hex(want, c.len)
                              << "\n" << r.output;
              }
              checked++;
              tested.insert(f);
            } else if (!anyForm) {
              EXPECT_GT(r.errors, 0u) << kModelNames[model] << ": " << c.text << " should be refused\n" << r.output;
              refused++;
            }
          }
        }
      }
    }
  }
  std::printf("checked %d encodings, %d refusals, %zu forms\n", checked, refused, tested.size());
  EXPECT_GT(checked, 2000);
  EXPECT_GT(refused, 2000);
  EXPECT_GE(tested.size(), 300u);
}

TEST(FormTable, TableHasEveryForm) {
  const auto& forms = Tb_forms();
  EXPECT_EQ(forms.size(), 362u);
  int n32 = 0;
  for (auto& f : forms) n32 += f.len == 4;
  EXPECT_EQ(n32, 29);
}
