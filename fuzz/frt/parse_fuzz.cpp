// Fuzz target: the parser over a whole preprocessed source.  The first byte
// selects the options as for the lexer target.
#include <cstdint>
#include <cstdio>

#include "frt/parse.h"
#include "fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* fp = fopen(fuzz_source_path().c_str(), "wb");
  if (!fp) return 0;
  fwrite(data + 1, 1, size - 1, fp);
  fclose(fp);
  fuzz_record(data[0]);
  if (setjmp(fuzz_jump()) == 0) {
    frt_lexer_setup();
    ps_reset();
    try {
      parse_file();
    } catch (const ParseError&) {
    }
  }
  src_reset();
  return 0;
}
