// Fuzz target: the parser over a whole preprocessed source.  The first byte
// selects the options as for the lexer target.
#include <cstdint>
#include <cstdio>

#include "frt/ila.h"
#include "frt/parse.h"
#include "fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_begin(data, size)) return 0;
  if (setjmp(fuzz_jump()) == 0) {
    frt_lexer_setup();
    // expressions and statements build their trees in the IL node pool
    if (Ila_InitPool((long)sizeof(FeIlaNode), 4096) != 0) return 0;
    ps_reset();
    try {
      parse_file();
    } catch (const ParseError&) {
    }
  }
  src_reset();
  return 0;
}
