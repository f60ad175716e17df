// Writes library-source archives for the tests: members stored unchanged or
// compressed with LZSS, and members given as raw bytes with any sizes, so
// that damaged archives can be built as easily as sound ones.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pakwriter {

// LZSS stream of `data` that the generator's expander turns back into it.
std::vector<unsigned char> compress(const std::vector<unsigned char> &data);

// One member: header (magic, stored size, expanded size, name length, all
// big-endian), name, data.
void member(std::vector<unsigned char> &archive, const std::string &name,
            const std::vector<unsigned char> &data, uint32_t expanded_size, uint16_t magic = 0x5A48);

}  // namespace pakwriter
