// Fuzz target: the #if expression evaluator, with a few macros defined.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    FILE* fp = fopen(fuzz_source_path().c_str(), "wb");
    if (!fp) return 0;
    fputs("#define ONE 1\n#define F(x) (x+1)\n#define E\nint x;\n", fp);
    fclose(fp);
    fuzz_record(0);
    // A fatal end during set-up lands here with ready still false, so the next input writes the
    // file and tries again.
    if (setjmp(fuzz_jump()) != 0) return 0;
    frt_lexer_setup();
    ready = true;
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  for (char& c : text)
    if (c == '\n' || c == 0) c = ' ';
  if (text.size() > 4000) text.resize(4000);
  // The jump target is set anew for each input, because the one from set-up is invalid once that
  // call has returned.
  if (setjmp(fuzz_jump()) == 0) {
    bool err = false;
    ie_eval_text(text, &err);
    mac_reset();
  }
  return 0;
}
