// asmkx: DWARF 2 debugging output.  Pass 2 records one line row per
// instruction (and one per macro call or iteration, covering its whole
// expansion); the object writer asks for the debugging sections once the
// symbol table is numbered.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "expr.h"

namespace asmkx {

struct Section;
struct Stmt;

struct LineRow {
  uint16_t kind;      // 0 statement, 1 restart of the address sequence (.ORG)
  uint32_t file;      // source-file number
  uint32_t line;
  Section* sect;
  uint64_t start, end;  // offsets from the section's start
};

struct DwState {
  std::vector<std::string> lineFiles;  // files named by .LINE, numbered after the source files
  std::vector<LineRow> rows;
  int64_t open = -1;                   // the row of the expansion being assembled
  bool expansionOpen = false;          // pass 1: an expansion row has been started
  std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> lineAt;  // .LINE: file -> (file, line)
  std::deque<Expr> exprs;              // definitions of .EQU symbols made of other symbols
};

// One relocation of a debugging section.
struct DwReloc {
  uint32_t offset, symbol;
  uint8_t type;
  uint32_t addend;
};
// One debugging section and, when it has relocations, its .rela section.
struct DwSection {
  const char* name;
  std::vector<uint8_t> body;
  std::vector<DwReloc> relocs;
  bool hasRela;
};

// True when the object carries DWARF sections.
bool Dw_on();
// Pass 2: the row of a statement at the current location.  `st` gives the
// source position; returns the row (or -1 when none is kept), which
// Dw_rowend completes with the location after the statement.
int64_t Dw_rowstart(int kind, const Stmt& st);
void Dw_rowend(int64_t row);
// Pass 2: a .LINE record reached.
void Dw_line(const Stmt& st);
// The DWARF sections in header order (.debug_info, .debug_abbrev,
// .debug_line, .debug_pubnames, .debug_aranges), once every symbol and
// section carries its .symtab index.  `order` is the output order of the
// program sections.
// `sectionSymbols` are the .symtab indexes of the section symbols of
// .debug_info, .debug_abbrev, .debug_line, .debug_pubnames and .debug_aranges.
std::vector<DwSection> Dw_output(bool little, const std::vector<Section*>& order, const uint32_t sectionSymbols[5]);
// Lines "(0) : 50 (W) INVALID FILE NAME name" for source files whose full
// path could not be formed; counted as warnings.
void Dw_reportNames();

}  // namespace asmkx
