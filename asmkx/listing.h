// asmkx: the assembler listing (source program list, cross-reference list,
// section data list) and the preprocessor output of EXPAND.
//
// Pass 1 records every line the preprocessor delivers or walks over (source
// lines, continuation lines, macro and iteration bodies, expansion lines),
// each tied to the work-file records its statement produced.  Pass 2 replays
// the work file; once a line's records are done, the line is listed with the
// location, the object code and the messages they gave.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace asmkx {

struct Stmt;
struct Symbol;

enum ListFlag : uint16_t {
  LL_COPIED = 0x1,   // the text lives in Listing::text, not in a source file
  LL_CONT = 0x2,     // a further line of the statement above (continuation, body)
  LL_SKIP = 0x4,     // skipped by conditional assembly
  LL_CALL = 0x8,     // macro call or conditional directive met while assembling
  LL_DEF = 0x10,     // definition line (macro definition, .ASSIGNA, .INCLUDE, ...)
  LL_EXP = 0x20,     // produced by a macro or iteration expansion
  LL_PRE = 0x40,     // a preprocessor line: a comment in the EXPAND output
  LL_NEVER = 0x80,   // .LIST, .PAGE, .SPACE: never listed themselves
  LL_NOLINE = 0x100, // the .END supplied at the end of input: no file line number
  LL_MACROCALL = 0x200,
};

struct ListLine {
  uint32_t off = 0, len = 0;  // the text, in file `file` or in Listing::text
  uint32_t line = 0;          // file line number
  uint32_t workEnd = 0;       // work records up to here belong to the line's statement
  uint16_t file = 0;
  uint16_t flags = 0;
  char marker[3] = {' ', ' ', ' '};
};

struct Listing {
  std::vector<ListLine> lines;
  std::string text;
  size_t open = 0;          // first line whose work records are not settled
  uint32_t cur = 0;         // the current statement's line (pass 1)
  uint8_t flagBefore = 1;   // assembly flag when the statement was read
  struct Ref {
    Symbol* sym;
    uint32_t line;
    bool def;
  };
  std::vector<Ref> refs;
  std::vector<std::pair<Symbol*, bool>> stmtRefs;  // symbols of the current statement, defined before?

  // pass 2: .LIST state (1 on, 2 off), page format and heading
  uint8_t lstOn = 1, lstCode = 1, lstCond = 1, lstDef = 1, lstCall = 1, lstExp = 1;
  uint16_t pageLines = 60, pageColumns = 132;
  uint8_t tab = 8;
  std::string heading;
  bool pendingPage = false;
  int pendingSpace = 0;

  // pass 2: what the records of the statement being replayed gave
  size_t next = 0;          // next line to list
  bool accLoc = false, accCodeLines = false;
  uint64_t loc = 0;
  std::vector<uint8_t> bytes;
  std::vector<std::string> msgs;
  bool inPool = false;
  std::vector<uint8_t> poolSaved;  // the statement's state while a pool is listed
  bool poolSavedLoc = false;
  uint64_t poolSavedAt = 0;
  std::vector<std::pair<uint32_t, uint32_t>> poolAdjust;  // {line index, lines added before it}
  uint32_t added = 0;

  // output
  bool produce = false, sourceList = false, expand = false;
  std::string out, exp;
  uint32_t seq = 0, page = 0, onPage = 0;
  int pageKind = 0;
};

// Pass 1.
void Ls_start();
// A line delivered by the preprocessor to the statement pass; `noLine` for
// the .END supplied at the end of input.
void Ls_line(std::string_view text, bool noLine);
// A further line of the current statement (a continuation line, a line of a
// macro or iteration body captured by the preprocessor).
void Ls_extraLine(std::string_view text, bool fromFile, uint16_t flags, uint16_t file, uint32_t line);
// Marks the current statement's line.
void Ls_mark(uint16_t flags);
// The statement's directive name (upper case, without the period).
void Ls_directive(std::string_view name);
void Ls_statementEnd();
void Ls_reference(Symbol* s);

// Pass 2.
void Ls_pass2Start();
void Ls_beforeWork(const Stmt& st);
void Ls_afterWork(const Stmt& st, size_t doneRecords);
void Ls_bytes(uint64_t at, const uint8_t* b, size_t n);
void Ls_message(const std::string& line);
// Pool output: the lines of a literal pool, each with the code bytes
// written since the line before.
void Ls_poolBegin();
void Ls_poolLine(std::string_view text);
void Ls_poolEnd();
// A line of generated code listed after the statement just listed (the
// set-up instructions of a repeat loop): location, code and source column.
void Ls_addedLine(uint64_t at, const uint8_t* b, size_t n, std::string_view text);
// End processing: the remaining lines, the cross-reference and section data
// lists, a line for the listing only, and the files.
void Ls_finishSource();
void Ls_endLine(std::string_view line);
void Ls_finishLists();
void Ls_write();

}  // namespace asmkx
