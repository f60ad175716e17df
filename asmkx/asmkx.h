// asmkx: the KX assembler.  Shared records of one assembler run.
//
// The assembler is a classic two-pass assembler.  Pass 1 reads the source,
// classifies every statement, defines symbols, fixes instruction forms and
// sizes and records each statement in the in-memory work file; pass 2 replays
// the work file with every symbol known, completes the operand fields, fills
// the section images and relocation lists, and prints the messages of each
// statement in source order.  The end processing writes the ELF object.
//
// All run state lives in one `Run` record so that a run can be repeated in one
// process (unit tests, the fuzzer); fatal messages unwind by exception.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arena.h"

namespace asmkx {

// ---------------------------------------------------------------- processor
enum CpuKind : int {
  CPU_NONE = 0, KXA = 1, KXB = 2, KXD = 3, KXDSP = 4, KXE = 6, KXBF = 7, KXDDSP = 8,
  KXMFPU = 10, KXGLDSP = 11, KXG = 12, KXGL = 13, KXM = 14
};
inline uint32_t cpuBit(int kind) { return 1u << (kind - 1); }
constexpr uint32_t CPUBIT_PRIVATE = 0x40000000u;
constexpr uint32_t CPUBIT_EMULATION = 0x20000000u;

// ---------------------------------------------------------------- messages
struct AsmFatal {
  int number;
};

struct MsgEntry {
  uint16_t number;
  uint16_t code1, code2;
};

// The text of a message number (" (E) ..." form); unknown numbers read as an internal error.
const char* Er_text(int number);
// Reports a message at the current statement; fatal numbers (900 and above) throw AsmFatal.
void Er_err(int number, uint16_t code1 = 0, uint16_t code2 = 0);
[[noreturn]] void Er_fatal(int number);
// Prints a line of the run's output: standard output and the log file.  A log
// write failure closes the log and is fatal (934).
void Ms_print(std::string_view text);

// ---------------------------------------------------------------- options
struct Options {
  uint8_t object = 0, list = 0, debug = 0, source = 0, xref = 0, section = 0;
  uint8_t show[7] = {0};
  uint16_t lines = 60, columns = 132;
  int cpu = 0;
  uint8_t inputCode = 1, outputCode = 0, codeMode = 1;
  uint8_t expand = 0, endian = 0, abortLevel = 0, autoLiteral = 0;
  uint8_t round = 0, denormalize = 0;
  bool privateOpt = false, emulation = false, errorpath = false, chgincpath = false;
  uint32_t literalPoints = 0xF;
  bool literalGiven = false;
  bool chktlb = false, chkcache = false, chkmd = false, chkfpu = false, chkdsp = false, chkalign8 = false;
  uint8_t exclude = 1;
  uint8_t showTab = 0, dispsize = 0;
  bool keepObject = false;
  bool logo = true;
  std::vector<std::string> inputs;
  std::string baseName;
  std::string objectName, listName, expandName, logName, dependencyName;
  std::vector<std::string> includeDirs;
  std::vector<std::pair<std::string, std::string>> defines, assignA, assignC;
  std::string dateTime;
};

// ---------------------------------------------------------------- symbols
struct Section;
struct Term;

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
  uint32_t defLine = 0;
  int objIndex = 0;           // index in .symtab, 0 when not there
  bool isStart = false;       // named by .END
};

// ---------------------------------------------------------------- expressions
// Relocation-expression operator types, as the object file numbers them.
enum RelOp : uint8_t {
  OP_PUSH = 0x80, OP_NEG = 0x81, OP_ADD = 0x82, OP_SUB = 0x83, OP_MUL = 0x84, OP_DIV = 0x85,
  OP_SHL = 0x86, OP_SHR = 0x87, OP_SIZEOF = 0x88, OP_HWORD = 0x89, OP_LWORD = 0x8A,
  OP_HIGH = 0x8B, OP_LOW = 0x8C, OP_STARTOF = 0x8D
};

// One entry of a relocation expression kept for the linker: a push of a
// symbol (or none) plus a value, or an operator.
struct Term {
  uint8_t type;
  Symbol* sym;
  int64_t value;
};

enum class Attr : uint8_t { Abs, Rel, Ext, Complex, Invalid };
enum class FType : uint8_t { Int, Single, Double };

struct Value {
  Attr attr = Attr::Abs;
  FType ftype = FType::Int;
  int64_t value = 0;           // Abs: the value; Rel: offset in section; Ext: addend
  Section* section = nullptr;  // Rel
  Symbol* sym = nullptr;       // Rel: the label referred to (or null); Ext: the external
  int64_t addend = 0;          // Rel: constant added to sym
  bool numericDecimal = false; // written as a plain decimal constant (range checks)
  bool negatedLiteral = false; // prefix minus applied directly to a constant
  std::vector<Term> terms;     // Complex: postfix list
  bool isAbs() const { return attr == Attr::Abs; }
};

// A parsed expression: postfix tokens, evaluated again in pass 2.
struct ETok {
  enum Kind : uint8_t { Num, Float, Sym, Loc, Op, Func } kind;
  uint8_t op = 0;       // Op: operator; Func: function code
  uint8_t flags = 0;    // Num: 1 decimal, 2 sized
  int64_t value = 0;
  Symbol* sym = nullptr;
};
struct Expr {
  std::vector<ETok> toks;
  bool bad = false;
  bool hasLoc = false;
};

// ---------------------------------------------------------------- sections
enum SectKind : uint8_t { SK_CODE, SK_DATA, SK_STACK, SK_DUMMY };

struct RelocEntry {
  Symbol* sym;  // null: no symbol
  Section* sect; // when set, the entry names this section's symbol
  uint8_t type;
  int64_t value;
};
struct RelocRecord {
  uint32_t offset;
  std::vector<RelocEntry> entries;
};

struct LiteralEntry {
  Symbol* label;
  int size;   // 2 or 4
  Expr expr;
};

struct Section {
  std::string name;
  Symbol* sym = nullptr;
  SectKind kind = SK_CODE;
  bool absolute = false;
  uint64_t start = 0;
  uint64_t highest = 0;   // highest location reached
  uint64_t size = 0;      // pass-1 end
  uint64_t alignment = 4;
  bool oddWarned = false;
  bool hasCode = false;
  bool orgInCode = false;
  // delay-slot state: location of the last delayed branch (pass 1 / pass 2)
  bool p1Delayed = false;
  uint64_t p1DelayAt = 0;
  bool p2Delayed = false;
  uint64_t p2DelayAt = 0;
  const Expr* p2KeptTarget = nullptr;
  std::vector<uint8_t> image;
  std::vector<RelocRecord> relocs;
  std::vector<LiteralEntry> pool;
  // filled address ranges of pass 2 and the overlap state
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  int curRange = -1;
  uint64_t limit = 0;
  bool hasLimit = false;
  bool overlapReported = false;
  int number = 0;     // object section number
  int elfIndex = 0;
  int relaIndex = 0;
  int order = 0;      // creation order
};

// ---------------------------------------------------------------- run state
struct Stmt;
struct Form;
struct MnemonicEntry;

struct Run {
  Options opt;
  int pass = 1;
  bool endReached = false;
  int cpu = KXA;              // effective processor
  bool cpuSettled = false;
  bool cpuByDirective = false;
  bool cpuDirectiveSeen = false;
  bool extended = false;
  bool tablesReduced = false;
  int radix = 10;
  uint8_t dataEndian = 0;     // 0 none (big), 1 big, 2 little
  uint8_t outputObj = 0, outputDbg = 0; // .OUTPUT: 0 not given, 1 on, 2 off
  uint8_t debugState = 0;
  std::string programName;
  bool fileSeen = false, floatWarned = false;
  std::string fileName, fileMap, fileDate;
  std::vector<std::pair<std::string, uint32_t>> stacks;

  // symbols
  Symbol* buckets[64] = {nullptr};
  Symbol* bucketTail[64] = {nullptr};
  std::unordered_map<std::string_view, Symbol*> symIndex;  // fast look-up beside the buckets
  std::vector<std::unique_ptr<Symbol>> symbols;
  uint32_t localBlock = 0;
  uint32_t literalCounter = 0;
  uint32_t importCount = 0, exportCount = 0;

  // sections
  std::vector<std::unique_ptr<Section>> sections;
  Section* cur = nullptr;
  uint64_t loc = 0;
  bool haveStart = false;
  Section* startSection = nullptr;
  uint64_t startOffset = 0;
  Symbol* startSymbol = nullptr;
  bool overlap529 = false;

  // messages
  uint32_t errors = 0, warnings = 0;
  std::vector<MsgEntry>* curMsgs = nullptr;
  std::vector<MsgEntry>* stmtMsgs = nullptr;   // pass 2: the messages of the current statement
  std::vector<MsgEntry> scratchMsgs;
  std::vector<MsgEntry> stmtScratch;           // messages of the statement being read or replayed
  std::deque<std::vector<MsgEntry>> msgLists;  // messages of the statements that have some
  std::string out;     // standard output text, flushed by the caller
  bool streamOut = false;
  bool bannerPrinted = false;
  FILE* log = nullptr;

  // source
  struct SourceFile {
    std::string name;
    std::string text;
  };
  std::vector<SourceFile> files;
  size_t fileIdx = 0, pos = 0;
  uint32_t lineNo = 0;
  bool endSupplied = false;
  bool lineCut = false;      // the line just read was cut at the line-buffer size

  // work file; its records (and the operands) are taken from the arena
  Arena arena;
  std::deque<Stmt, ArenaAlloc<Stmt>> work{ArenaAlloc<Stmt>(&arena)};
  void* opPool = nullptr;               // operand storage of the instruction records
  void (*opPoolFree)(void*) = nullptr;
  ~Run() {
    if (opPoolFree) opPoolFree(opPool);
  }
  Stmt* curStmt = nullptr;
};

extern Run* A;

// ---------------------------------------------------------------- pieces
// symbols.cpp
Symbol* Sy_find(std::string_view name, bool create = true);
int Sy_reserved(std::string_view name, uint32_t* value);  // 1 when a reserved word of the cpu
bool Sy_isName(std::string_view s);
bool Sy_isLocalName(std::string_view s);
Symbol* Sy_labelSymbol(std::string_view name); // applies local-label naming
int Sy_define(Symbol* s);  // 0 ok, 0x200 already defined
void Sy_numberExternals();
void Sy_settleCpu();

// registers in registers.cpp
enum RegClass : uint8_t { RC_NONE, RC_GEN, RC_CTRL, RC_SYS, RC_FR, RC_DR, RC_XD, RC_FV, RC_XMTRX, RC_DEBUG, RC_PC, RC_WORD, RC_DSP };
struct RegInfo {
  RegClass cls;
  uint8_t number;
};
// Looks a name up among the reserved words of the current processor.  Returns
// true and the register class/number (RC_WORD with a function code for the
// expression words).
bool Rg_lookup(std::string_view name, RegInfo* out);

// expr.cpp
bool Ex_parse(std::string_view text, Expr* out, int mode);
Value Ex_value(const Expr& e, int mode, bool report = true);
std::string_view trim(std::string_view s);

// floatconv.cpp
bool Fl_convert(std::string_view digits, bool dbl, int64_t* bits, int roundMode, bool flushDenormal);

// sections.cpp
void Sc_ensure();
Section* Sc_create(const std::string& name, SectKind kind, bool absolute, uint64_t addr, uint64_t align);
void Sc_enter(Section* s);
void Sc_leave();
void Sc_advance(uint64_t size);
void Sc_newRange(uint64_t at, bool report);
void Sc_emit(const uint8_t* bytes, size_t len, int mode, uint64_t at);
void Sc_fill(const uint8_t* bytes, size_t len, uint64_t count, int mode);
uint8_t Sc_objEndian();  // 1 big, 2 little
Section* Sc_findByName(std::string_view name);

// instr.cpp
void Tb_build();
const MnemonicEntry* Tb_mnemonic(std::string_view upperName);
int As_assemble(Stmt& st, const MnemonicEntry* m, std::string_view condText, std::string_view sizeText,
                bool haveSize, std::string_view operands);
void As_pass2instr(Stmt& st);

// directives.cpp
struct DirectiveEntry;
const DirectiveEntry* Tb_directive(std::string_view upperName);
void Dr_pass1(Stmt& st, const DirectiveEntry* d, std::string_view label, std::string_view sizeText, bool haveSize,
              std::string_view operands);
void Dr_pass2(Stmt& st);
bool Dr_defineLabelAllowed(const DirectiveEntry* d);
bool Dr_generatesData(const DirectiveEntry* d);
bool Dr_fixesCpu(const DirectiveEntry* d);
int Dr_labelRule(const DirectiveEntry* d);
void Dr_placePools();

// object.cpp
std::vector<uint8_t> Ob_build();
void Ob_write(const std::string& path);

// cmdline.cpp
int As_cmdline(int argc, char** argv);  // 0 ok, else exit status

// run.cpp
int asmkx_run(int argc, char** argv);
// Assembles a source held in memory (unit tests, fuzzing): the options as on
// the command line, the source under the name "mem.src"; nothing is written.
struct BufferResult {
  int status = 0;
  uint32_t errors = 0, warnings = 0;
  std::string output;                 // what the run printed
  std::vector<uint8_t> code;          // image of the first section
  std::vector<uint8_t> object;        // the object file, when one would be written
};
BufferResult As_runBuffer(const std::string& source, const std::vector<std::string>& options);
void Ms_flushStmt(Stmt& st);
void As_defineLabel(std::string_view label);

// statement record of the work file.  One is kept per statement until pass
// 2, so the record stays small: pointers first, then the narrow fields, and
// the messages (rare) in the run's side list.
struct Operand;
struct Stmt {
  // An instruction uses only the first group, a directive only the second:
  // they share their storage, all zero until one is filled.
  union {
    struct {
      const Form* form;
      const MnemonicEntry* mnem;
      Operand* ops;   // `nops` operands, owned by the run's operand pool
    };
    struct {
      int64_t n1, n2;
      Symbol* sym;
      Section* target;
    };
    uint64_t fields[4] = {0, 0, 0, 0};
  };
  // directive
  std::vector<Expr>* exprs = nullptr;
  std::vector<uint8_t>* bytes = nullptr;
  uint32_t line = 0;
  uint32_t msgList = 0;     // 1-based index in Run::msgLists, 0 when the statement has no messages
  uint16_t file = 0;
  uint8_t kind = 0;  // 0 none, 1 instruction, 2 directive, 3 label only
  uint8_t nops = 0;
  int8_t sizeLetter = -1;   // index into "BWLSD", -1 none
  uint8_t condCode = 0;
  uint8_t length = 0;
  bool inDelaySlot = false;
  bool isLiteral = false;    // MOV #imm / MOVA #imm through a literal pool
  uint8_t code4[4] = {0};    // the instruction as pass 1 encoded it
  uint8_t opSize = 4;        // operand size for displacement scaling
  uint8_t code = 0;
  int8_t size = 0;
  ~Stmt();
  Stmt() = default;
  Stmt(Stmt&& o) noexcept;
  Stmt& operator=(Stmt&& o) noexcept;
  Stmt(const Stmt&) = delete;
};

}  // namespace asmkx
