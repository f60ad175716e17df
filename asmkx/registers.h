// asmkx: reserved register names of the processors.
#pragma once

#include <cstdint>
#include <string_view>

namespace asmkx {

// registers in registers.cpp
enum RegClass : uint8_t { RC_NONE, RC_GEN, RC_CTRL, RC_SYS, RC_FR, RC_DR, RC_XD, RC_FV, RC_XMTRX, RC_DEBUG, RC_PC, RC_WORD, RC_DSP };
struct RegInfo {
  RegClass cls;
  uint8_t number;
};
// Looks a name up among the reserved words of the current processor.  Returns
// true and the register class/number (RC_WORD with a function code for the
// expression words).
bool Rg_lookup(std::string_view name, RegInfo* out);

}  // namespace asmkx
