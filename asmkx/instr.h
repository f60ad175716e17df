// Instruction table records: form rows, field rules, size and condition
// tables, the mnemonic table and the encoding trees built from the rows.
#pragma once

#include <string>
#include <vector>

#include "expr.h"
#include "registers.h"
#include "run.h"

namespace asmkx {

struct FormRow {
  const char* mnem;   // mnemonic with "/" and the condition suffixes of its choice
  uint16_t mode;      // 0x100 normal mode, 0x200 extended mode
  uint32_t cpu;       // CPU mask
  const char* ops;    // operand shapes, comma separated; "(none)" for none
  const char* tmpl;   // template bytes in hexadecimal
  const char* rules;  // field rules
};
extern const FormRow kFormRows[];
extern const size_t kFormRowCount;

struct FieldRule {
  uint8_t kind;
  uint8_t op;        // 1-based operand, 0 none
  uint16_t off, width;
  uint8_t sizes;     // allowed sizes: B 1, W 2, L 4, S 8, D 16; 0 none allowed; 0xFF not a size rule
};

struct SizeRow {
  char letter;   // B W L S D, or ' ' for the default row
  uint8_t code;
};
struct SizeTable {
  std::vector<SizeRow> rows;
  int codeOf(char letter) const;  // -1 when absent
  bool has(char letter) const { return codeOf(letter) >= 0; }
  bool hasDefault() const { return codeOf(' ') >= 0; }
};

struct ConditionSuffix {
  const char* name;
  uint32_t bit;
  uint16_t code;
};

// Operand-shape mode bits (low word and high word).
enum : uint32_t {
  SH_R0 = 0x2, SH_R15 = 0x4, SH_RN = 0x8, SH_GEN = 0xE,
  SH_IND = 0x70, SH_POSTINC = 0x380, SH_PREDEC = 0x1C00, SH_DISP = 0xE000, SH_DISP12 = 0x70000,
  SH_INDEXED = 0x380000, SH_DISPGBR = 0x400000, SH_R0GBR = 0x800000, SH_TBR = 0x1000000,
  SH_TBRIND = 0x2000000, SH_DISPPC = 0x4000000, SH_LABEL = 0x8000000, SH_IMM = 0x10000000,
  SH_CR = 0x20000000, SH_GBR = 0x40000000, SH_DBG = 0x80000000u
};
enum : uint32_t { SHH_SYS = 0x1, SHH_FR0 = 0x2, SHH_FRN = 0x4, SHH_FPUL = 0x8, SHH_DR = 0x10, SHH_XD = 0x20, SHH_FV = 0x40, SHH_XMTRX = 0x80 };

struct Form {
  const FormRow* row = nullptr;
  std::string mnem;       // bare mnemonic
  uint32_t condMask = 0;
  uint16_t mode = 0;
  uint32_t cpu = 0;
  int nops = 0;
  uint32_t lo[3] = {0}, hi[3] = {0};
  bool onlyL[3] = {false};
  uint8_t tmpl[4] = {0};
  uint8_t len = 2;
  std::vector<FieldRule> rules;
  const SizeTable* own = nullptr;
  bool has(uint8_t kind) const {
    for (auto& r : rules)
      if (r.kind == kind) return true;
    return false;
  }
};

struct TrieNode;
struct TrieChild {
  uint32_t lo, hi;
  bool onlyL;
  const Form* complete;
  TrieNode* next;
};
struct TrieNode {
  std::vector<TrieChild> kids;
};
struct CondChoice {
  uint32_t mask;
  TrieNode* root;
};

struct MnemonicEntry {
  std::string name;
  uint32_t cpu = 0;
  uint16_t mode = 0;
  uint32_t flags = 0;   // mode flags 0x01 .. 0x40
  const std::vector<ConditionSuffix>* conds = nullptr;
  const SizeTable* sizes = nullptr;
  std::vector<CondChoice> choices;
  std::vector<const Form*> forms;
  int position = 0;     // 1-based position in the full table
};

// Parsed operand of an instruction.
struct Operand {
  uint32_t lo = 0, hi = 0;   // the one shape bit
  RegInfo reg{RC_NONE, 0};   // main register (Rn of @(R0,Rn), @(d,Rn) ...)
  bool hasExpr = false;
  Expr expr;                 // immediate, displacement or address
};

// The operands of one instruction statement.
struct OperandList {
  Operand v[3];
  int n = 0;
  size_t size() const { return size_t(n); }
  bool empty() const { return n == 0; }
  Operand& operator[](size_t k) { return v[k]; }
  Operand* begin() { return v; }
  Operand* end() { return v + n; }
};

// The mnemonic table and the instruction statements of both passes.
void Tb_build();
const MnemonicEntry* Tb_mnemonic(std::string_view upperName);
int As_assemble(Stmt& st, const MnemonicEntry* m, std::string_view condText, std::string_view sizeText,
                bool haveSize, std::string_view operands);
void As_pass2instr(Stmt& st);

// Full table (every model), sorted by name; reduced view for the processor.
const std::vector<MnemonicEntry>& Tb_all();
const std::vector<Form>& Tb_forms();
uint32_t Tb_cpuBits();
const char* Tb_nameAt(int position);
bool As_parseOperand(std::string_view text, Operand* op);

}  // namespace asmkx
