// asmkx: the optimizer-information section $iop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace asmkx {

// One program section as the $iop preamble lists it.
struct IopSection {
  uint32_t nameOffset;  // in .shstrtab
  uint32_t size;
};

// True when the source gave a .FILE name or a .STACK entry, so that an object
// that is kept carries the section.
bool Ob_iopWanted();
// The body of the section.  `objectPathOffset` is the offset in .strtab of
// the object file's full path `objectPath`.
std::vector<uint8_t> Ob_iop(bool little, uint32_t objectPathOffset, const std::string& objectPath,
                            const std::vector<IopSection>& sections);

}  // namespace asmkx
