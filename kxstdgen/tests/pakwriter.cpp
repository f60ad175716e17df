// Test archive writer; the compressor is a plain greedy longest-match search
// over the last 4078 bytes, enough for small fixtures.
#include "pakwriter.h"

namespace pakwriter {

namespace {
void be16(std::vector<unsigned char> &out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}
void be32(std::vector<unsigned char> &out, uint32_t v) {
  be16(out, v >> 16);
  be16(out, v & 0xFFFF);
}
}  // namespace

std::vector<unsigned char> compress(const std::vector<unsigned char> &data) {
  std::vector<unsigned char> out;
  size_t flag_at = 0;
  // Starting at 8, a full group, makes the first pass open a flag byte, and empty input yields
  // empty output.
  int bit = 8;
  for (size_t i = 0; i < data.size();) {
    if (bit == 8) {
      flag_at = out.size();
      out.push_back(0);
      bit = 0;
    }
    size_t best = 0, best_from = 0;
    size_t lowest = i > 4078 ? i - 4078 : 0;
    for (size_t from = lowest; from < i; ++from) {
      size_t n = 0;
      // A match may run past i into bytes it will itself produce: in "aaaaa", the four at i = 1
      // match from 0.
      while (n < 18 && i + n < data.size() && data[from + n] == data[i + n])
        ++n;
      if (n > best) {
        best = n;
        best_from = from;
      }
    }
    if (best >= 3) {
      // Positions count in a 4096-byte ring whose first byte lands at 4078. From 0 with length 5,
      // pos is 0xFEE and the pair is EE F2; the low nibble holds length minus 3, hence the limits
      // 3 and 18.
      unsigned pos = static_cast<unsigned>((best_from + 4078) & 0xFFF);
      out.push_back(static_cast<unsigned char>(pos & 0xFF));
      out.push_back(static_cast<unsigned char>(((pos >> 4) & 0xF0) | (best - 3)));
      i += best;
    } else {
      // A set bit marks a literal, a clear one a pair, lowest bit first.
      out[flag_at] = static_cast<unsigned char>(out[flag_at] | (1u << bit));
      out.push_back(data[i]);
      ++i;
    }
    ++bit;
  }
  return out;
}

void member(std::vector<unsigned char> &archive, const std::string &name,
            const std::vector<unsigned char> &data, uint32_t expanded_size, uint16_t magic) {
  be16(archive, magic);
  be32(archive, static_cast<uint32_t>(data.size()));
  // Written as given, without checking it against data.
  be32(archive, expanded_size);
  be16(archive, static_cast<uint32_t>(name.size()));
  archive.insert(archive.end(), name.begin(), name.end());
  archive.insert(archive.end(), data.begin(), data.end());
}

}  // namespace pakwriter
