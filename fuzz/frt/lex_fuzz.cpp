// Fuzz target: the lexer and preprocessor over a whole source.  The first
// byte selects the character code, comment nesting and DSP options.
#include <cstdint>
#include <cstdio>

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
    for (long n = 0; n < 1000000; ++n) {
      get_tk();
      if (wd->wdeof) break;
      tok_release(wd);
    }
  }
  src_reset();
  return 0;
}
