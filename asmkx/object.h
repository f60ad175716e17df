// asmkx: the relocatable ELF object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace asmkx {

// object.cpp
// The object file's bytes; `path` is the name it will be written under.
std::vector<uint8_t> Ob_build(const std::string& path);
void Ob_write(const std::string& path);

}  // namespace asmkx
