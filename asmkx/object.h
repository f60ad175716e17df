// asmkx: the relocatable ELF object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace asmkx {

// object.cpp
// The object file's bytes; `path` is the name it will be written under.
std::vector<uint8_t> Ob_build(const std::string& path);
void Ob_write(const std::string& path);
// Writes `size` bytes to `path` through a temporary name renamed when
// complete (also used for the listing and the preprocessor output); a
// failure is the fatal message `fatal`.
void Ob_writeFile(const std::string& path, const void* data, size_t size, int fatal);

}  // namespace asmkx
