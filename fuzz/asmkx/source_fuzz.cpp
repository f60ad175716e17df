// Feeds arbitrary bytes to the assembler as a source file.  The first byte
// picks the processor model, so every instruction table gets exercised, and
// whether the listing and the EXPAND output are built.
#include <cstddef>
#include <cstdint>
#include <string>

#include "asmkx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* kModels[] = {"kxa", "kxb", "kxd", "kxdsp", "kxe", "kxbf", "kxddsp",
                                  "kxmfpu", "kxgldsp", "kxg", "kxgl", "kxm"};
  if (size == 0) return 0;
  std::string src(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> opts{std::string("-cpu=") + kModels[data[0] % 12]};
  if (data[0] & 0x80) opts.push_back("-endian=little");
  if (data[0] & 0x40) opts.push_back("-list");
  if (data[0] & 0x20) opts.push_back("-expand");
  asmkx::As_runBuffer(src, opts);
  return 0;
}
