// Fuzz target: the .cmn reader on arbitrary bytes, then a write of what it read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cmn/cmnfile.h"
#include "cmn/tmpfile.h"
#include "exit_hook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/kxfuzz_cmn_XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
      return 0;
    dir = tmpl;
    setenv("KXC_TMP", dir.c_str(), 1);
  }
  std::string in = dir + "/in.cmn", out = dir + "/out.cmn";
  FILE *f = std::fopen(in.c_str(), "wb");
  if (f == nullptr)
    return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  RunGuarded([&] {
    Cominf_Read(CMN_PHASE_BACK_END, in.c_str());
    Cominf_Write(CMN_PHASE_BACK_END, out.c_str());
  });
  // Temporary files a rejected run left behind go now.
  RunGuarded([] { Tmp_CloseAll(); });
  Cominf_Free(Cominf_GetCurrent());
  std::remove(in.c_str());
  std::remove(out.c_str());
  return 0;
}
