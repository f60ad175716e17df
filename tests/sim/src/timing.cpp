// The in-order timing model behind kxsim -cycles (see timing.h): which
// instruction class a form belongs to, which registers it reads and writes,
// and the issue of each executed instruction against register readiness,
// the reservation rows of its class and the cost of a taken branch.
#include "timing.h"

#include <algorithm>
#include <cstring>

#include "sim.h"

namespace kxsim {

namespace {

// Numbers for registers outside the general and floating-point files. Together with 0-15 for Rn
// and 16-31 for FRn they index written_ and writerClass_, so a new number must stay below
// kRegisters (40). kNone marks a register whose readiness is not followed.
enum { kT = 32, kMACH = 33, kMACL = 34, kFPUL = 35, kPR = 36, kNone = -1 };

// Whole names are compared, not prefixes: "SHLL2" does not match "SHLL", which keeps the two-bit
// shift out of the forms that write T.
bool in(const std::string& s, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (s == n) return true;
  return false;
}

// "MNEMONIC[/COND][.SIZE] OPERAND, OPERAND": the mnemonic without condition
// or size, and the operand shapes.
void splitKey(const std::string& key, std::string* root, std::vector<std::string>* shapes) {
  // "MOV.L @(d,PC), Rn" gives root "MOV" and shapes "@(d,PC)" and "Rn". The split is at a comma
  // followed by a space, so the bare comma inside an address does not break it in two. "(none)"
  // and "label" leave the shapes empty.
  size_t space = key.find(' ');
  std::string head = key.substr(0, space);
  *root = head.substr(0, head.find_first_of("./"));
  if (head.rfind("CMP/", 0) == 0) *root = "CMP";
  shapes->clear();
  if (space == std::string::npos) return;
  std::string ops = key.substr(space + 1);
  if (ops == "(none)" || ops == "label") return;
  for (size_t p = 0;;) {
    size_t c = ops.find(", ", p);
    shapes->push_back(ops.substr(p, c == std::string::npos ? std::string::npos : c - p));
    if (c == std::string::npos) break;
    p = c + 2;
  }
}

bool isMemory(const std::string& shape) { return !shape.empty() && shape[0] == '@'; }
bool isDouble(const std::vector<std::string>& shapes) {
  for (const std::string& s : shapes)
    if (s == "DRn" || s == "XDn") return true;
  return false;
}

// Maps the register field of a SYSREG|FPUL operand to a tracked number. Other field values give
// kNone, which operandRegisters drops, so they cause no wait.
int systemRegister(int n) {
  switch (n) {
    case 0: return kMACH;
    case 1: return kMACL;
    case 2: return kPR;
    case 5: return kFPUL;
    default: return kNone;
  }
}

// Forms that write their last register operand without reading it.
bool writesLastOnly(const std::string& root) {
  // A form missing here counts as reading its destination too, and so also waits for that
  // register's previous writer. "MOV.L Rn, Rn" can overwrite a pending result without waiting for
  // it, while "ADD.L Rn, Rn" cannot.
  return in(root, {"MOV", "MOVA", "MOVT", "MOVRT", "MOVI20", "MOVI20S", "MOVU", "MOVUA", "MOVLI", "EXTS", "EXTU", "NEG",
                   "NEGC", "NOT", "SWAP", "STS", "STC", "LDS", "LDC", "FMOV", "FLDI0", "FLDI1", "FSTS", "FLDS", "FLOAT",
                   "FTRC", "FCNVSD", "FCNVDS", "FSCA", "MOVML", "MOVMU"});
}
// Forms whose register operands are all read and none written.
bool writesNothing(const std::string& root) {
  // This speaks of plain register operands. Results such as T, MACL or PR come from
  // implicitRegisters, and a base changed by @Rn+ or @-Rn is still recorded as written by
  // operandRegisters.
  return in(root, {"CMP", "TST", "FCMP", "FTST", "DIV0S", "MUL", "MULS", "MULU", "DMULS", "DMULU", "TAS", "PREF", "PREFI",
                   "ICBI", "OCBI", "OCBP", "OCBWB", "JMP", "JSR", "BRAF", "BSRF", "TRAPA", "MOVCA", "MOVCO", "BLD", "BST"});
}

// Adds the registers that a form uses without naming them among its operands; without them a BT
// would not wait for the CMP before it.
void implicitRegisters(const std::string& root, std::vector<int>* reads, std::vector<int>* writes) {
  auto r = [&](int x) { reads->push_back(x); };
  auto w = [&](int x) { writes->push_back(x); };
  if (in(root, {"CMP", "TST", "DT", "ADDC", "SUBC", "ADDV", "SUBV", "NEGC", "DIV0S", "DIV0U", "DIV1", "SHLL", "SHLR",
                 "SHAL", "SHAR", "ROTL", "ROTR", "ROTCL", "ROTCR", "CLRT", "SETT", "TAS", "FCMP", "FTST", "MOVCO", "BLD",
                 "NOTT"}))
    w(kT);
  if (in(root, {"BT", "BF", "ADDC", "SUBC", "NEGC", "ROTCL", "ROTCR", "MOVT", "MOVRT", "DIV1", "NOTT", "BST"})) r(kT);
  if (in(root, {"MUL", "MULS", "MULU", "DMULS", "DMULU", "MAC", "CLRMAC"})) w(kMACL);
  if (in(root, {"DMULS", "DMULU", "MAC", "CLRMAC"})) w(kMACH);
  // MAC adds to the old accumulator, so a chain of MACs depends on itself through MACH and MACL.
  // CLRMAC writes both without reading, which ends such a chain.
  if (root == "MAC") {
    r(kMACL);
    r(kMACH);
  }
  if (in(root, {"BSR", "BSRF", "JSR"})) w(kPR);
  if (root == "RTS") r(kPR);
}

// Appends the tracked registers behind one operand. A source is read; a destination is written,
// and also read when readsDestination is set. Shapes not recognised here add nothing.
void operandRegisters(const std::string& shape, int reg, bool destination, bool readsDestination,
                      std::vector<int>* reads, std::vector<int>* writes) {
  auto use = [&](int x) {
    if (x == kNone) return;
    if (!destination || readsDestination) reads->push_back(x);
    if (destination) writes->push_back(x);
  };
  if (shape == "Rn" || shape == "R0" || shape == "R15") return use(shape == "R0" ? 0 : reg);
  if (shape == "FRn" || shape == "FR0") return use(16 + (shape == "FR0" ? 0 : reg));
  // reg is taken as a pair number: 3 stands for FR6 and FR7, tracked as 22 and 23. Using the
  // single-register numbers lets a pair form wait for a single form that wrote one half, and the
  // reverse.
  if (shape == "DRn" || shape == "XDn") {
    use(16 + 2 * reg);
    use(17 + 2 * reg);
    return;
  }
  if (shape == "FVn") {
    for (int i = 0; i < 4; i++) use(16 + 4 * reg + i);
    return;
  }
  if (shape == "FPUL") return use(kFPUL);
  if (shape == "SYSREG|FPUL") return use(systemRegister(reg));
  if (!isMemory(shape)) return;
  // the registers of an address are read; an increment or decrement writes the base
  if (shape.find("R0,") != std::string::npos) reads->push_back(0);
  if (shape.find("Rn") != std::string::npos) {
    reads->push_back(reg);
    if (shape.back() == '+' || shape.rfind("@-", 0) == 0) writes->push_back(reg);
  }
}

}  // namespace

// Chooses the class from the name and operand shapes alone, so the result holds for every register
// number. Memory shapes are tested first because a load, a store and a register move can share one
// name.
int Timing::classOf(const std::string& key) {
  std::string root;
  std::vector<std::string> s;
  splitKey(key, &root, &s);
  const bool fromMemory = !s.empty() && isMemory(s[0]);
  const bool toMemory = !s.empty() && isMemory(s.back());
  const bool dbl = isDouble(s);
  if (in(root, {"MOV", "MOVU", "MOVUA", "MOVLI", "MOVML", "MOVMU", "MOVCA", "MOVCO"})) {
    if (toMemory) return 21;
    if (fromMemory) return 1;
    return !s.empty() && s[0] == "#imm" ? 50 : 47;
  }
  if (in(root, {"MOVA", "MOVI20", "MOVI20S"})) return 50;
  if (in(root, {"MOVT", "MOVRT"})) return 47;
  if (root == "LDS" || root == "LDC") {
    if (fromMemory) return 1;
    if (root == "LDC") return 72;
    return s.size() == 2 && s[1] == "SYSREG|FPUL" ? 68 : 64;
  }
  if (root == "STS" || root == "STC") return toMemory ? 21 : root == "STC" ? 60 : 56;
  if (root == "CLRMAC") return 68;
  if (in(root, {"ADD", "ADDC", "ADDV", "SUB", "SUBC", "SUBV", "NEG", "NEGC", "DT", "DIV0S", "DIV0U", "DIV1", "DIVS", "DIVU"}))
    return 38;
  if (in(root, {"CMP", "TST"})) return 44;
  if (in(root, {"AND", "OR", "XOR", "NOT", "TAS"})) return 45;
  if (in(root, {"EXTS", "EXTU"})) return 48;
  if (root.rfind("SH", 0) == 0 || root.rfind("ROT", 0) == 0) return 49;
  if (root == "SWAP") return 121;
  if (root == "XTRCT") return 122;
  if (root.rfind("CLIP", 0) == 0) return 126;
  if (in(root, {"MUL", "MULS", "MULU"})) return 39;
  if (in(root, {"DMULS", "DMULU"})) return 40;
  if (root == "MULR") return 41;
  // The root has lost its size suffix, so the word and long forms are told apart by the full key.
  if (root == "MAC") return key.rfind("MAC.W", 0) == 0 ? 119 : 120;
  if (in(root, {"BT", "BF", "BRA", "BRAF", "JMP"})) return 95;
  if (in(root, {"RTS", "RTE", "RTV"})) return 97;
  if (in(root, {"BSR", "BSRF", "JSR"})) return 99;
  if (root == "FMOV") return toMemory ? 27 : fromMemory ? 8 : 94;
  if (in(root, {"FLDI0", "FLDI1", "FLDS", "FSTS"})) return 94;
  if (in(root, {"FADD", "FSUB", "FMAC", "FIPR", "FTRV"})) return dbl ? 76 : 77;
  if (root == "FMUL") return dbl ? 78 : 79;
  if (root == "FDIV") return dbl ? 80 : 81;
  if (in(root, {"FSQRT", "FSCA", "FSRRA"})) return dbl ? 90 : 91;
  if (in(root, {"FABS", "FNEG"})) return 83;
  if (root == "FCMP" || root == "FTST") return 92;
  if (root == "FLOAT") return 84;
  if (root == "FTRC") return 88;
  if (root == "FCNVSD") return 86;
  if (root == "FCNVDS") return 87;
  return 38;  // any other one-cycle operation
}

// Must return true before anything is accounted: issue reads tables_, and fits and hold take a
// cycle modulo the size of held_, which is empty until this has run.
bool Timing::init(const std::string& model) {
  const std::string name = model == "kxdsp" ? "kxbdsp" : model;
  if (!MD_GetModelTiming(name.c_str(), &tables_)) return false;
  cells_.assign(size_t(MD_PATTERN_COUNT) * MD_CYCLE_COUNT, {});
  // The list ends at a negative pattern. Its items are sorted into one cell per pattern and cycle,
  // so that fits and hold can look up a row directly instead of scanning the list.
  for (const MD_ReservationItem* it = tables_.reservations; it->pattern >= 0; ++it)
    if (it->pattern < MD_PATTERN_COUNT && it->cycle >= 0 && it->cycle < MD_CYCLE_COUNT)
      cells_[size_t(it->pattern) * MD_CYCLE_COUNT + size_t(it->cycle)].push_back({it->resource, it->value});
  held_.assign(64, {});
  return true;
}

// doubled is a list ended by 0. Callers have already skipped resource 0, so the end mark cannot be
// mistaken for an entry.
int Timing::units(int resource) const {
  for (const int32_t* r = tables_.doubled; *r; ++r)
    if (*r == resource) return 2;
  return 1;
}

namespace {
// The cycles a class holds resources in: one row per stage up to its last.
int rowsOf(const MD_InstrClassInfo& c) { return std::min<int>(c.final_stage, MD_CYCLE_COUNT); }
}  // namespace

// Tests whether a class can start at cycle t without changing any state, so issue can try
// successive cycles and call hold once for the one that fits.
bool Timing::fits(int pattern, int rows, uint64_t t) const {
  for (int k = 0; k < rows; k++) {
    const Held& h = held_[(t + uint64_t(k)) % held_.size()];
    if (h.cycle != t + uint64_t(k)) continue;
    for (const Use& u : cell(pattern, k)) {
      if (u.resource <= 0 || u.resource >= 64) continue;
      // However many shared uses there are, they occupy one unit. With two units, one exclusive
      // and one shared use make busy 2: a further exclusive use is refused, but a further shared
      // one still fits because exclusive is 1.
      const int busy = h.exclusive[u.resource] + (h.shared[u.resource] ? 1 : 0);
      // an exclusive use needs a unit of its own; shared uses only keep off exclusive ones
      if (u.value == 1 && busy >= units(u.resource)) return false;
      if (u.value == 2 && h.exclusive[u.resource] >= units(u.resource)) return false;
    }
  }
  return true;
}

void Timing::hold(int pattern, int rows, uint64_t t) {
  for (int k = 0; k < rows; k++) {
    Held& h = held_[(t + uint64_t(k)) % held_.size()];
    // The ring is cleared lazily: a slot left from an older cycle is reset when a new cycle claims
    // it. This works as long as no class spans more rows than the ring has slots, 64.
    if (h.cycle != t + uint64_t(k)) h = Held{t + uint64_t(k)};
    for (const Use& u : cell(pattern, k)) {
      if (u.resource <= 0 || u.resource >= 64) continue;
      if (u.value == 1) ++h.exclusive[u.resource];
      if (u.value == 2) h.shared[u.resource] = 1;
    }
  }
}

// Finds the earliest issue cycle by raising t for each constraint in turn, then records what the
// instruction holds and writes. Reads are checked before the writes are stored, so an instruction
// that updates a register waits for the earlier writer and not for itself.
void Timing::issue(int cls, const std::vector<int>& reads, const std::vector<int>& writes, uint32_t pc, int len,
                   bool branch) {
  // A class number out of range, or one the model gives no stages, is timed as the plain one-cycle
  // class.
  if (cls <= 0 || cls >= MD_CLASS_COUNT || tables_.classes[cls].final_stage == 0) cls = 38;
  const MD_InstrClassInfo& c = tables_.classes[cls];
  // Starting at last_ and not last_ + 1 lets two instructions share a cycle when the resources
  // permit, while still keeping program order.
  uint64_t t = issued_ ? last_ : 0;
  for (int r : reads) {
    if (r < 0 || r >= kRegisters || writerClass_[r] == 0) continue;
    const MD_InstrClassInfo& w = tables_.classes[writerClass_[r]];
    // A result stage of 5 and a read stage of 3 make the reader wait 3 cycles; stages 2 and 4
    // would give -1, which is raised to 1.
    t = std::max<uint64_t>(t, written_[r] + uint64_t(std::max(1, w.result_stage - c.read_stage + 1)));
  }
  // A taken branch shows as a break in the addresses. For a two-byte branch at 0x100 going to
  // 0x200, a slot at 0x102 is expected and pays nothing, then 0x200 differs from 0x104 and waits.
  // An untaken branch causes no break and no delay.
  if (issued_ && pc != expectPC_ && sawBranch_)
    t = std::max<uint64_t>(t, branchCycle_ + uint64_t(tables_.classes[branchClass_].result_stage));
  const int rows = rowsOf(c);
  while (!fits(c.pattern, rows, t)) t++;
  // The search before this ends because cycles beyond the last one held count as free.
  hold(c.pattern, rows, t);
  for (int r : writes)
    if (r >= 0 && r < kRegisters) {
      written_[r] = t;
      writerClass_[r] = cls;
    }
  if (branch) {
    branchCycle_ = t;
    branchClass_ = cls;
    sawBranch_ = true;
  }
  last_ = t;
  issued_ = true;
  expectPC_ = pc + uint32_t(len);
}

// Forms are cached by the address of the encoding, so the decoder's encodings must stay in place
// while this object is in use. The returned reference survives later insertions, as unordered_map
// does not move its elements.
const Timing::Form& Timing::formOf(const Encoding& e) {
  auto it = forms_.find(&e);
  if (it != forms_.end()) return it->second;
  Form f;
  std::string root;
  splitKey(e.key, &root, &f.shapes);
  f.cls = classOf(e.key);
  f.branch = f.cls == 95 || f.cls == 97 || f.cls == 99;
  f.noDestination = writesNothing(root);
  f.readsDestination = !writesLastOnly(root);
  implicitRegisters(root, &f.implicitReads, &f.implicitWrites);
  return forms_.emplace(&e, std::move(f)).first->second;
}

void Timing::account(const Encoding& e, const Operands& o, uint32_t pc) {
  const Form& f = formOf(e);
  // These are copies, since operand registers are appended per execution and must not build up in
  // the cached form.
  std::vector<int> reads = f.implicitReads, writes = f.implicitWrites;
  const size_t n = f.shapes.size();
  for (size_t i = 0; i < n && i < 3; i++) {
    const std::string& shape = f.shapes[i];
    // a single register operand of an operation (SHLL Rn, DT Rn) is read and written
    const bool single = n == 1 && !isMemory(shape) && !f.noDestination && shape != "#imm";
    // The destination is the last of several operands, or a lone register operand. A memory
    // operand is never one, because its registers form an address: a store reads both its value
    // and its base.
    const bool destination = !f.noDestination && ((i + 1 == n && n > 1) || single) && !isMemory(shape);
    operandRegisters(shape, o.reg[i], destination, f.readsDestination, &reads, &writes);
  }
  issue(f.cls, reads, writes, pc, e.len, f.branch);
}

// The statement still goes through issue, so it takes its resources and moves expectPC_ on;
// otherwise the next instruction would look like the target of a jump.
void Timing::accountPlain(uint32_t pc, int len) { issue(38, {}, {}, pc, len, false); }

}  // namespace kxsim
