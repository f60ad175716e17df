/*
 * What the emitter tests share: a stand-in for the object byte sink that keeps
 * the code bytes (and moves the code section's location counter as the sink
 * does), and the bytes spelled in hexadecimal for comparisons.
 */
#ifndef BORVELKX_KXFINAL_TESTS_EMIT_BYTES_H
#define BORVELKX_KXFINAL_TESTS_EMIT_BYTES_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "KXfinal/final_sections.h"
#include "KXfinal/orv_section.h"

namespace emit_test {

inline std::vector<uint8_t> code;

inline void collect(const uint8_t* b, int32_t n)
{
    code.insert(code.end(), b, b + n);
    Sec_CurrentRecord(SECTION_TABLE_REAL, SECTION_KIND_P)->end += n;
}

inline std::string hex(const std::vector<uint8_t>& b)
{
    std::string s;
    char buf[4];
    for (uint8_t x : b) {
        std::snprintf(buf, sizeof buf, "%02X", x);
        s += buf;
    }
    return s;
}

} // namespace emit_test

#endif
