// asmkx: message entries, the reporter and the run's output lines.
#pragma once

#include <cstdint>
#include <string_view>

namespace asmkx {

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

}  // namespace asmkx
