// Feeds arbitrary text to the expression reader in every place where the
// assembler reads one: data values, immediates, displacements, addresses,
// floating-point data and directive operands.
#include <cstddef>
#include <cstdint>
#include <string>

#include "asmkx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string e(reinterpret_cast<const char*>(data), size);
  for (auto& c : e)
    if (c == '\n' || c == '\r') c = ' ';
  std::string src = " .SECTION P,CODE\nl1: .DATA.L " + e + "\n MOV.L " + e + ",R1\n ADD #" + e +
                    ",R2\n MOV.L @(" + e + ",R3),R4\n BRA " + e + "\n NOP\n .FDATA.D " + e +
                    "\n .ORG " + e + "\nl2: .EQU " + e + "\n .ALIGN " + e + "\n .SDATA " + e + "\n .END\n";
  asmkx::As_runBuffer(src, {"-cpu=kxe"});
  return 0;
}
