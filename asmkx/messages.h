// asmkx: message entries, the reporter and the run's output lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace asmkx {

struct AsmFatal {
  int number;
  std::string name;  // the file the message is about, or empty
};

struct MsgEntry {
  uint16_t number;
  uint16_t code1, code2;
  // What the message is about when its text has no place for it (the
  // include file that cannot be opened, the mnemonic not known): printed
  // after the text in double quotation marks.
  std::string name;
};

// The text of a message number (" (E) ..." form); unknown numbers read as an internal error.
const char* Er_text(int number);
// Reports a message at the current statement; fatal numbers (900 and above) throw AsmFatal.
void Er_err(int number, uint16_t code1 = 0, uint16_t code2 = 0);
// The same for a message about one object, which it names.
void Er_err(int number, std::string_view name);
[[noreturn]] void Er_fatal(int number);
// A fatal message about one file, which it names.
[[noreturn]] void Er_fatal(int number, std::string_view name);
// A message text with its object's name after it, in double quotation marks.
std::string Er_named(const char* text, std::string_view name);
// Prints a line of the run's output: standard output and the log file.  A log
// write failure closes the log and is fatal (934).
void Ms_print(std::string_view text);

}  // namespace asmkx
