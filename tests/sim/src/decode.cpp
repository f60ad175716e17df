// The decoder, built from the assembler's instruction forms: every complete
// form, for each size and condition it can encode, gives one bit pattern (the
// template with the size and condition codes put in, every operand field left
// open) and the list of its operand fields.  An opcode is decoded by taking,
// among the patterns that fit it and belong to the model, the one with the
// most fixed bits.
#include "sim.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "instr.h"

namespace kxsim {

namespace {

// The execution routines are keyed by operand shapes with the fixed registers
// folded into the general shapes (R0 of "R0, @(d,Rn)" is then register 0).
std::string canonicalShape(const std::string& mnem, std::string s) {
  if (s.size() > 3 && s.substr(s.size() - 3) == "(L)") s = s.substr(0, s.size() - 3);
  if (s == "R0" || s == "R15") return "Rn";
  if (s == "FR0") return "FRn";
  if (s == "@R15+") return "@Rn+";
  if (s == "@-R15") return "@-Rn";
  if (s == "label" && (mnem == "MOV" || mnem == "MOVA")) return "@(d,PC)";
  return s;
}

struct Fixed {
  int op;
  std::string shape;
};

}  // namespace

std::string Sim_key(const std::string& mnem, const std::string& cond, char size, const std::string& ops) {
  std::string k = mnem;
  if (!cond.empty()) k += "/" + cond;
  if (size) k += std::string(".") + size;
  k += " " + ops;
  return k;
}

void Decoder::build() {
  using namespace asmkx;
  std::set<std::string> missing;
  std::set<std::tuple<uint32_t, uint32_t, uint32_t, std::string>> seen;
  for (const MnemonicEntry& m : Tb_all()) {
    for (const Form* f : m.forms) {
      bool dsp = false;
      for (auto& r : f->rules) dsp = dsp || (r.kind == 0x66 && r.op == 0);
      if (dsp) continue;  // the DSP-only instructions are not simulated
      int bits = f->len * 8;
      uint32_t tmpl = 0;
      for (int k = 0; k < f->len; k++) tmpl = (tmpl << 8) | f->tmpl[k];
      // FPUL and XMTRX are written as their register numbers into fields of
      // their own: those bits are as fixed as the template's
      uint32_t open = 0;
      for (auto& r : f->rules) {
        if (!r.width) continue;
        if (r.kind == 0x04 || r.kind == 0x09) {
          tmpl |= uint32_t(r.kind == 0x04 ? 5 : 1) << (bits - r.off - r.width);
          continue;
        }
        open |= uint32_t(((uint64_t(1) << r.width) - 1) << (bits - r.off - r.width));
      }
      uint32_t full = bits == 32 ? 0xFFFFFFFFu : 0xFFFFu;
      // operand shapes
      std::vector<std::string> shapes;
      std::string ops = f->row->ops;
      if (ops != "(none)") {
        size_t p = 0;
        while (p <= ops.size()) {
          size_t q = ops.find(", ", p);
          if (q == std::string::npos) q = ops.size();
          shapes.push_back(ops.substr(p, q - p));
          p = q + 2;
        }
      }
      std::string canon;
      char fp = 0;
      for (size_t i = 0; i < shapes.size(); i++) {
        if (i) canon += ", ";
        canon += canonicalShape(f->mnem, shapes[i]);
        const std::string& s = shapes[i];
        if (s == "DRn" || s == "XDn") fp = 'D';
        else if ((s == "FRn" || s == "FR0" || s == "FVn" || s == "XMTRX") && fp != 'D') fp = 'S';
      }
      if (canon.empty()) canon = "(none)";
      if (f->mnem == "FSCA") fp = 'S';  // a single-precision operation with a pair result
      // sizes: inserted codes give one pattern each
      const SizeTable* st = f->own ? f->own : m.sizes;
      struct Variant { char size; uint32_t value; };
      std::vector<Variant> sizes;
      const FieldRule* sizeRule = nullptr;
      char fixedSize = 0;
      for (auto& r : f->rules) {
        if ((r.kind == 0x50 || r.kind == 0x52 || r.kind == 0x53) && r.width) sizeRule = &r;
        if (r.kind == 0x51 && r.sizes != 0xFF) {
          int n = 0;
          for (int b = 0; b < 3; b++)
            if (r.sizes & (1 << b)) { n++; fixedSize = "BWL"[b]; }
          if (n != 1) fixedSize = 0;
        }
        if (r.kind == 0x54) fixedSize = 0;
      }
      if (sizeRule) {
        for (int b = 0; b < 3; b++) {
          char letter = "BWL"[b];
          if (sizeRule->kind == 0x53 ? letter != 'B' : !(sizeRule->sizes & (1 << b))) continue;
          int code = st ? st->codeOf(letter) : -1;
          if (code < 0) continue;
          sizes.push_back({letter, uint32_t(code) << (bits - sizeRule->off - sizeRule->width)});
        }
      } else {
        sizes.push_back({fixedSize, 0});
      }
      // conditions: inserted codes, or a suffix that has its own template
      struct Cond { std::string name; uint32_t value; };
      std::vector<Cond> conds;
      const FieldRule* condRule = nullptr;
      for (auto& r : f->rules)
        if ((r.kind == 0x60 || r.kind == 0x61) && r.width) condRule = &r;
      if (m.conds && f->condMask) {
        for (auto& c : *m.conds)
          if (c.bit & f->condMask)
            conds.push_back({c.name, condRule ? uint32_t(c.code) << (bits - condRule->off - condRule->width) : 0});
      }
      if (conds.empty()) conds.push_back({"", 0});
      for (auto& sz : sizes)
        for (auto& c : conds) {
          Encoding e;
          e.len = f->len;
          e.mask = full & ~open;
          e.value = (tmpl | sz.value | c.value) & e.mask;
          if (condRule) e.mask |= uint32_t(((uint64_t(1) << condRule->width) - 1) << (bits - condRule->off - condRule->width));
          if (sizeRule) e.mask |= uint32_t(((uint64_t(1) << sizeRule->width) - 1) << (bits - sizeRule->off - sizeRule->width));
          e.value |= (sz.value | c.value);
          e.cpu = f->cpu;
          e.fp = fp;
          e.mnem = f->mnem + (c.name.empty() ? "" : "/" + c.name) + (sz.size && sizeRule ? std::string(".") + sz.size : "");
          e.key = Sim_key(f->mnem, c.name, sz.size, canon);
          for (auto& r : f->rules) {
            if (r.kind == 0x40) e.delayed = true;
            if (r.kind == 0x41) e.noSlot = true;
            if (r.kind == 0x11 || r.kind == 0x12 || r.kind == 0x21 || r.kind == 0x22) e.pcRelative = true;
            uint8_t op = (r.kind == 0x70 || r.kind == 0x71) && !r.op ? 1 : r.op;
            bool operandField = r.width && op && !(r.kind >= 0x50 && r.kind <= 0x56) && r.kind != 0x60 && r.kind != 0x61 &&
                                r.kind != 0x04 && r.kind != 0x09;
            if (operandField) e.fields.push_back({r.kind, op, uint16_t(bits - r.off - r.width), r.width});
          }
          // a fixed register written as the operand itself (R0, R15, FR0)
          for (size_t i = 0; i < shapes.size(); i++) {
            bool has = false;
            for (auto& fl : e.fields) has = has || (fl.op == i + 1 && fl.kind <= 0x09);
            if (has) continue;
            if (shapes[i] == "R15" || shapes[i] == "@R15+" || shapes[i] == "@-R15") e.fields.push_back({0xFE, uint8_t(i + 1), 15, 0});
          }
          e.slotBranch = e.delayed || e.key.rfind("TRAPA", 0) == 0 || e.key.rfind("RTE", 0) == 0 ||
                         e.key.rfind("BF", 0) == 0 || e.key.rfind("BT", 0) == 0 || e.key.find("/N ") != std::string::npos;
          e.ldcControl = e.key.rfind("LDC.L", 0) == 0 && e.key.find("CR|GBR") != std::string::npos;
          e.exec = Sim_execFor(e.key);
          if (!e.exec) {
            missing.insert(e.key);
            continue;
          }
          auto id = std::make_tuple(e.mask, e.value, e.cpu, e.key);
          if (!seen.insert(id).second) continue;
          encodings.push_back(std::move(e));
        }
    }
  }
  unsupported.assign(missing.begin(), missing.end());
  byFirst.assign(65536, {});
  longFirst.assign(65536, 0);
  for (uint32_t i = 0; i < encodings.size(); i++) {
    const Encoding& e = encodings[i];
    uint32_t m16 = e.len == 4 ? e.mask >> 16 : e.mask;
    uint32_t v16 = e.len == 4 ? e.value >> 16 : e.value;
    // walk every first halfword that fits the fixed bits
    uint32_t free = ~m16 & 0xFFFF;
    uint32_t sub = 0;
    do {
      byFirst[v16 | sub].push_back(i);
      if (e.len == 4) longFirst[v16 | sub] = 1;
      sub = (sub - free) & free;
    } while (sub);
  }
}

Operands Decoder::operands(const Encoding& e, uint32_t word) const {
  Operands o;
  uint32_t hi20[3] = {0, 0, 0};
  for (auto& f : e.fields) {
    int i = f.op - 1;
    if (f.kind == 0xFE) {
      o.reg[i] = f.shift;
      continue;
    }
    uint32_t v = (word >> f.shift) & uint32_t((uint64_t(1) << f.width) - 1);
    auto sext = [&](uint32_t x, int w) { return int32_t(x << (32 - w)) >> (32 - w); };
    switch (f.kind) {
      case 0x10: case 0x11: o.disp[i] = v; break;
      case 0x12: o.disp[i] = uint32_t(sext(v, f.width)); break;
      case 0x20: case 0x22: case 0x30: case 0x70: o.imm[i] = sext(v, f.width); break;
      case 0x21: case 0x71: o.disp[i] = v; break;
      case 0x33: case 0x36: hi20[i] = v; break;
      case 0x34: case 0x37: o.imm[i] = sext((hi20[i] << 16) | v, 20); break;
      default:
        if (f.kind <= 0x09) o.reg[i] = int(v);
        else o.imm[i] = int32_t(v);
        break;
    }
  }
  return o;
}

}  // namespace kxsim

namespace kxsim {

// The instruction as text, operands in the assembler's notation (raw
// displacement fields, not scaled), for the decoding listing of the tests.
std::string Decoder::text(const Encoding& e, const Operands& o) const {
  std::string k = e.key;
  size_t sp = k.find(' ');
  std::string out = k.substr(0, sp), ops = k.substr(sp + 1);
  if (ops == "(none)") return out;
  out += " ";
  int i = 0;
  size_t p = 0;
  while (p <= ops.size()) {
    size_t q = ops.find(", ", p);
    if (q == std::string::npos) q = ops.size();
    std::string s = ops.substr(p, q - p);
    std::string r = std::to_string(o.reg[i]), d = std::to_string(o.disp[i]), v = std::to_string(o.imm[i]);
    std::string t;
    if (s == "Rn") t = "R" + r;
    else if (s == "@Rn") t = "@R" + r;
    else if (s == "@Rn+") t = "@R" + r + "+";
    else if (s == "@-Rn") t = "@-R" + r;
    else if (s == "@(d,Rn)" || s == "@(d12,Rn)") t = "@(" + d + ",R" + r + ")";
    else if (s == "@(R0,Rn)") t = "@(R0,R" + r + ")";
    else if (s == "@(d,GBR)") t = "@(" + d + ",GBR)";
    else if (s == "@(d,PC)") t = "@(" + d + ",PC)";
    else if (s == "@@(d,TBR)") t = "@@(" + d + ",TBR)";
    else if (s == "#imm") t = "#" + v;
    else if (s == "label") t = "." + v;
    else if (s == "FRn") t = "FR" + r;
    else if (s == "DRn") t = "DR" + std::to_string(2 * o.reg[i]);
    else if (s == "XDn") t = "XD" + std::to_string(2 * o.reg[i]);
    else if (s == "FVn") t = "FV" + std::to_string(4 * o.reg[i]);
    else if (s == "CR|GBR") t = "CR" + r;
    else if (s == "SYSREG|FPUL") t = "SYS" + r;
    else t = s;
    out += (i ? ", " : "") + t;
    i++;
    p = q + 2;
  }
  return out;
}

}  // namespace kxsim
