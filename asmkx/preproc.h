// asmkx: the preprocessor in front of the statement pass.  It delivers the
// source lines one at a time: the input files one after another, include
// files, the replacement symbols of .DEFINE, conditional assembly (.AIF ...
// .AENDI), iterations (.AREPEAT, .AWHILE) and the preprocessor variables of
// .ASSIGNA and .ASSIGNC.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace asmkx {

struct PreState {
  // reading position in the source files; main files are files[0 .. mainCount)
  size_t mainCount = 0, mainNext = 0;
  size_t file = 0, pos = 0;
  uint32_t line = 0;
  bool started = false;
  struct IncFrame {
    size_t file, pos;
    uint32_t line;
    uint16_t aifDepth;  // conditional nesting depth when the file was entered
  };
  std::vector<IncFrame> inc;
  std::vector<std::string> included;  // include files opened, in order

  // conditional assembly
  struct CondFrame {
    uint8_t state, flag;
  };
  std::vector<CondFrame> cond;
  uint16_t aifDepth = 0, skipStart = 0;
  uint8_t flag = 1;  // 1 assembling, 255 skipping

  // iterations being expanded, innermost last
  struct BodyLine {
    std::string text;
    uint16_t file;
    uint32_t line;
  };
  struct Macro {
    std::string name;
    std::vector<std::string> params, defaults;
    std::vector<bool> hasDefault;
    std::vector<BodyLine> body;
  };
  struct Loop {
    bool repeat = true;   // .AREPEAT, else .AWHILE
    const Macro* macro = nullptr;  // set: a macro expansion, not an iteration
    std::vector<std::string> args;
    std::string serial;
    size_t macroNext = 0;
    int64_t count = 0;
    std::string cond;
    uint32_t evals = 0, limit = 0;
    std::vector<BodyLine> body;
    size_t next = 0;
    uint16_t aifDepth = 0;
    bool closingSupplied = false;
  };
  std::vector<Loop> loops;  // iterations and macro expansions
  std::unordered_map<std::string, Macro> macros;
  uint32_t serial = 0;
  uint32_t limit = 65535;
  std::string supplied;  // a line the preprocessor supplies next (the closing line of a loop)

  // preprocessor variables and replacement symbols
  struct Var {
    std::string value;
    bool fromCommandLine = false;
  };
  std::unordered_map<std::string, Var> vars;
  struct Def {
    std::string value;
    bool fromCommandLine = false;
  };
  std::unordered_map<std::string, Def> defs;

  // dependency file
  FILE* dep = nullptr;
  std::unordered_set<std::string> depWritten;

  std::string lineBuf, replBuf;
};

// Prepares the reading of the input files (already loaded) and the symbols
// and variables of the command line.
void Pp_start();
// The next source line for the statement pass; false at the end of all
// input.  Sets the run's current file and line number for the statement.
bool Pp_next(std::string_view* out);
// True while the line just delivered may be followed by continuation lines
// of the same file.
bool Pp_continuationFollows();
// Reads the next physical line of the current file for a continuation.
bool Pp_nextContinuation(std::string_view* out);
// Called for every statement once its fields are split.  Returns true when
// the preprocessor took the statement (one of its directives, or any
// statement of a skipped block); the statement pass then drops it.
bool Pp_statement(std::string_view label, bool directive, std::string_view name, std::string_view rest);
// A macro call: the operation field names a defined macro.  False when no
// macro has the (upper-case) name.
bool Pp_macroCall(std::string_view name, bool haveSize, std::string_view operands);
// .DEFINE: a replacement symbol from the line after the directive on.
void Pp_define(const std::string& name, const std::string& value);
// Ends the run's preprocessing: closes the dependency file.
void Pp_finish();

}  // namespace asmkx
