// The table of the 64 options: ID, full name, shortest accepted abbreviation.
#pragma once
#include <cstdint>

struct CDCommandEntry {
    uint32_t m_id;
    const char* m_name;
    const char* m_abbreviation;
};

extern const CDCommandEntry g_cdCommandTable[64];
// The order in which the tree registers the commands (it fixes the tree's shape).
extern const uint32_t g_cdRegistrationOrder[64];
