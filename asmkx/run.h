// asmkx: the state of one assembler run and the statement records of the
// work file.
//
// The assembler is a classic two-pass assembler.  Pass 1 reads the source,
// classifies every statement, defines symbols, fixes instruction forms and
// sizes and records each statement in the in-memory work file; pass 2 replays
// the work file with every symbol known, completes the operand fields, fills
// the section images and relocation lists, and prints the messages of each
// statement in source order.  The end processing writes the ELF object.
//
// All state of a run lives in one `Run` record, made current for the run's
// scope, so that a run can be repeated in one process (unit tests, the
// fuzzer); fatal messages unwind by exception.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "arena.h"
#include "platform/fs.h"
#include "dwarf.h"
#include "listing.h"
#include "messages.h"
#include "options.h"
#include "preproc.h"
#include "repeat.h"
#include "sections.h"
#include "symbols.h"
#include "workfile.h"

namespace asmkx {

struct Stmt;
struct SpanState;
struct Form;
struct MnemonicEntry;

// The symbol index: open addressing over the run's symbol list.  A slot
// holds the low word of the name's hash and the symbol's place in the list
// plus one (0: empty), eight bytes a slot, at most half the slots in use.
class SymIndex {
 public:
  using List = std::deque<Symbol, ArenaAlloc<Symbol>>;
  explicit SymIndex(const List* list) : m_list(list) {}
  ~SymIndex() { std::free(m_slots); }
  SymIndex(const SymIndex&) = delete;
  SymIndex& operator=(const SymIndex&) = delete;
  void reserve(size_t n) {
    size_t cap = 64;
    while (cap < 2 * n) cap *= 2;
    if (cap > m_cap) rehash(cap);
  }
  Symbol* find(std::string_view name) const {
    if (!m_cap) return nullptr;
    uint32_t h = hashOf(name);
    for (size_t i = h & (m_cap - 1);; i = (i + 1) & (m_cap - 1)) {
      uint64_t v = m_slots[i];
      if (!v) return nullptr;
      if (uint32_t(v) == h) {
        const Symbol& s = (*m_list)[size_t(v >> 32) - 1];
        if (s.name == name) return const_cast<Symbol*>(&s);
      }
    }
  }
  // `s` (of the list, not in the index yet) goes in
  void insert(const Symbol* s) {
    if (2 * (m_used + 1) > m_cap) rehash(m_cap ? 2 * m_cap : 64);
    place((uint64_t(s->ordinal) + 1) << 32 | hashOf(s->name));
    m_used++;
  }

 private:
  static uint32_t hashOf(std::string_view n) { return uint32_t(Sy_nameHash(n)); }
  void place(uint64_t v) {
    size_t i = uint32_t(v) & (m_cap - 1);
    while (m_slots[i]) i = (i + 1) & (m_cap - 1);
    m_slots[i] = v;
  }
  void rehash(size_t cap) {
    uint64_t* old = m_slots;
    size_t oldCap = m_cap;
    m_slots = static_cast<uint64_t*>(std::calloc(cap, sizeof(uint64_t)));
    if (!m_slots) throw std::bad_alloc();
    m_cap = cap;
    for (size_t i = 0; i < oldCap; i++)
      if (old[i]) place(old[i]);
    std::free(old);
  }
  const List* m_list;
  uint64_t* m_slots = nullptr;
  size_t m_cap = 0, m_used = 0;
};

struct Run {
  Options opt;
  int pass = 1;
  bool endReached = false;
  int cpu = KXA;              // effective processor
  bool cpuSettled = false;
  bool cpuByDirective = false;
  bool cpuDirectiveSeen = false;
  bool extended = false;
  bool spanActive = false;    // the span pass is evaluating at moving addresses
  uint32_t hiddenCounter = 0; // hidden location labels of the extended mode
  std::shared_ptr<SpanState> span;
  bool tablesReduced = false;
  int radix = 10;
  uint8_t dataEndian = 0;     // 0 none (big), 1 big, 2 little
  uint8_t outputObj = 0, outputDbg = 0; // .OUTPUT: 0 not given, 1 on, 2 off
  uint8_t debugState = 0;
  std::string programName;
  bool fileSeen = false, floatWarned = false;
  std::string fileName, fileMap, fileDate;
  std::vector<std::pair<std::string, uint32_t>> stacks;
  std::unordered_set<std::string> stackNames;  // the names of `stacks`

  // the run's records kept from pass 1 to the end come from one arena,
  // which outlives every container that takes from it
  Arena arena;

  // symbols
  Symbol* buckets[64] = {nullptr};
  Symbol* bucketTail[64] = {nullptr};
  std::deque<Symbol, ArenaAlloc<Symbol>> symbols{ArenaAlloc<Symbol>(&arena)};
  SymIndex symIndex{&symbols};  // fast look-up beside the buckets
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
  std::vector<std::unique_ptr<RepeatLoop>> repeats;  // DSP repeat loops in source order

  // messages
  uint32_t errors = 0, warnings = 0;
  std::string curOpword;  // the operation field of the statement being read, as written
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
    // the file's contents: held (mapped or read) by `contents`, or by the
    // caller of a run over a buffer
    std::string_view text;
    std::unique_ptr<Plat_FileContents> contents;
    // the text in the code in memory, when the source is in the other code
    std::unique_ptr<std::string> converted;
  };
  std::vector<SourceFile> files;
  size_t fileIdx = 0;       // file and line of the statement being read
  uint32_t lineNo = 0;
  bool endSupplied = false;
  bool lineCut = false;      // the line just read was cut at the line-buffer size
  bool inExpansion = false;  // the line just read came from an iteration
  std::vector<MsgEntry> lineMsgs;  // messages found while the line was read
  PreState pre;
  // the physical line read last, as it stands in its file (for the listing)
  size_t rawFile = 0, rawOff = 0, rawLen = 0;
  bool rawValid = false;
  std::unique_ptr<Listing> ls;
  uint8_t print[4] = {0, 0, 0, 0};
  std::vector<std::vector<std::vector<uint32_t>>> poolUsers;  // per placed pool, per entry: the using lines  // .PRINT LIST, SRC, CREF, SCT: 0 not given, 1 on, 2 off  // set while a listing or EXPAND output may be wanted
  DwState dw;   // line rows and source files of the debugging information

  // work file; its records (and the operands) are taken from the arena
  WorkFile work{&arena};
  void* opPool = nullptr;               // operand storage of the instruction records
  void (*opPoolFree)(void*) = nullptr;
  ~Run() {
    if (opPoolFree) opPoolFree(opPool);
  }
  Stmt* curStmt = nullptr;
};

extern Run* A;


// statement record: pass 1 fills one per statement and the work file packs
// it (workfile.h); pass 2 gets it back unpacked.  Pointers first, then the
// narrow fields; the messages (rare) are in the run's side list.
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
  // 0 none, 1 instruction, 2 directive, 3 label only; 4 and 5 begin and end
  // the expansion of a macro call or iteration (its debugging line row);
  // 6 a DSP repeat statement (n1: its loop)
  uint8_t kind = 0;
  uint8_t nops = 0;
  int8_t sizeLetter = -1;   // index into "BWLSD", -1 none
  uint8_t condCode = 0;
  uint8_t length = 0;
  bool inDelaySlot : 1 = false;
  bool isLiteral : 1 = false;  // MOV #imm / MOVA #imm through a literal pool
  bool expanded : 1 = false;   // read from a macro or iteration body
  bool spanShort : 1 = false;  // a span-dependent MOV that the span pass made 16 bits long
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


// run.cpp
void As_defineLabel(std::string_view label);
// Files a statement that carries only the message `number`, at the current
// file and line (messages the preprocessor gives between statements).
void As_messageAt(int number);
// Holds a source file in the code in memory: in the character-code modes
// that read one code and keep the other (2 and 3) its text is converted.
void Pp_holdInMemoryCode(Run::SourceFile& file);

}  // namespace asmkx
