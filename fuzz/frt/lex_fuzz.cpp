// Fuzz target: the lexer and preprocessor over a whole source.  The first
// byte selects the character code, comment nesting and DSP options.
#include <cstdint>
#include <cstdio>

#include "fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_begin(data, size)) return 0;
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
