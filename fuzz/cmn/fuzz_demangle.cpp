// Feeds arbitrary text to the demangler: it must neither crash nor read
// outside its input, must always terminate its output, and must keep its
// overflow promise on a small buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmn/demangle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  name = name.c_str();  // the demangler reads NUL-terminated names
  char* out = nullptr;
  int st = Demangle_Name(name.c_str(), &out);
  if (st != 0 && st != -1) std::abort();
  if (out && std::strlen(out) >= DEMANGLE_BUFFER_SIZE) std::abort();
  std::free(out);

  char small[24];
  int32_t error, overflow, required;
  Demangle_Main(name.c_str(), small, sizeof small, &error, &overflow, &required);
  if (std::strlen(small) >= sizeof small) std::abort();
  if (!overflow && required < int32_t(std::strlen(small)) + 1) std::abort();
  return 0;
}
