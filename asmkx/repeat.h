// asmkx: DSP repeat loops.  REPEAT (and EREPEAT on KXGLDSP) names the first
// and last statements of a zero-overhead loop by labels; pass 1 follows the
// statements of the loop, pass 2 checks the loop and writes its set-up
// instructions (LDRS, LDRE and, with a count, SETRC or LDRC).
#pragma once

#include <cstdint>
#include <string_view>

namespace asmkx {

struct Stmt;
struct Symbol;
struct MnemonicEntry;

struct RepeatLoop {
  Symbol* start = nullptr;
  Symbol* end = nullptr;
  uint8_t countForm = 0;    // 0 none, 1 immediate, 2 register
  uint16_t countValue = 0;  // the immediate, or the register number plus 1
  uint8_t kindBefore = 0;   // kind of the last statement before the start label
  uint8_t state = 1;        // 0 closed .. 6 the end label was defined
  uint8_t errors = 0;       // 1 end before start, 2 label of a directive, 4 no instruction, 8 start too early
  uint8_t type = 1;         // 1 REPEAT, 2 EREPEAT
  bool sameStatement = false;  // EREPEAT whose start and end label are on one statement
  bool fourth = false;      // the loop holds LDRS, LDRE or LDC to RS, RE or SR
  uint8_t flags[4] = {0, 0, 0, 0};  // [0] last, [1] second-last, [2] third-last, [3] fourth-last instruction
  uint32_t fillMark = 0;    // bytes skipped by the last alignment before the start label
  uint32_t n = 0;           // statements of the loop
  uint64_t B = 0, F = 0;
  uint64_t W[4] = {0, 0, 0, 0};  // W1 .. W4
};

// True when `upperName` is REPEAT, or EREPEAT on KXGLDSP, on a DSP model.
bool Rp_isStatement(std::string_view upperName);
// Pass 1 of the statement; `rest` is its operand field.
void Rp_repeat(Stmt& st, std::string_view upperName, std::string_view rest);
// A label was defined: `byDirective` for .ASSIGN, .EQU, .FREG, .REG, .POOL.
void Rp_label(Symbol* s, bool byDirective);
// A statement of kind 1 (instruction), 2 (data), 3 (.ALIGN that moved) or 4
// (.ORG) at location x; `m` and `st` describe an instruction.
void Rp_track(int kind, uint64_t x, uint32_t fillMark, const MnemonicEntry* m, const Stmt* st, bool cond);
// Pass 2 of the statement.
void Rp_pass2(Stmt& st);
// Lists the set-up instructions of the statement just replayed.
void Rp_listGenerated();

}  // namespace asmkx
