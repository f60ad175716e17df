// asmkx: the KX assembler.  Its entry points: the program's run over files
// and a run over a source held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace asmkx {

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

}  // namespace asmkx
