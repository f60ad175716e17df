// asmkx: the relocatable ELF object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace asmkx {

class SectionImage;

// The object file in order: laid-out bytes, or the first `size` bytes of a
// section image.
struct ObjectPiece {
  std::vector<uint8_t> bytes;
  const SectionImage* image;
  uint64_t size;
};
struct ObjectLayout {
  std::vector<ObjectPiece> pieces;
};

// object.cpp
// The object file's layout; `path` is the name it will be written under.
ObjectLayout Ob_layout(const std::string& path);
// The object file's bytes in one buffer (for callers that keep it in memory).
std::vector<uint8_t> Ob_build(const std::string& path);
void Ob_write(const std::string& path);
// The object file's name: the OBJECT option's, else the input's base name
// with ".obj".
std::string Ob_fileName();
// Writes `size` bytes to `path` through a temporary name renamed when
// complete (also used for the listing and the preprocessor output); a
// failure is the fatal message `fatal`.
void Ob_writeFile(const std::string& path, const void* data, size_t size, int fatal);

}  // namespace asmkx
