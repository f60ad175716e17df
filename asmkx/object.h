// asmkx: the relocatable ELF object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace asmkx {

// object.cpp
std::vector<uint8_t> Ob_build();
void Ob_write(const std::string& path);

}  // namespace asmkx
