// Processor kinds and the library name hash.
#include "LB/lb_libfile.h"

uint32_t lb_libraryNameHashValue(const char* name) {
    uint32_t h = 0;
    if (!name) return 0;
    for (const char* p = name; *p; ++p) {
        int32_t c = static_cast<int8_t>(*p);
        h = (h + static_cast<uint32_t>(c)) * 2u;
    }
    return h;
}

uint32_t libraryNameHash(const char* name) { return lb_libraryNameHashValue(name) % LB_HASH_BUCKETS; }

const char* getCpuKindName(uint32_t kind) {
    static const char* const names[14] = {"",   "Kestrix",   "VN/3",      "VN/3H",     "VNS",  "VNQ",  "PT",
                                          "PQ(20bit)", "PV(16bit)", "PV(20bit)", "PQ(24bit)", "PY/A", "PY/B", "WZ"};
    return kind < 14 ? names[kind] : "";
}

uint32_t lb_getCpuKind(uint32_t machine, uint32_t flags) {
    switch (machine) {
    case 42: return 1;
    case 46: return 2;
    case 47: return 3;
    case 48: return flags < 16 ? 4 : 5;
    case 88: return 6;
    case 117: return flags == 1 ? 8 : (flags == 2 ? 9 : 7);
    case 120: return flags == 1 ? 11 : (flags == 2 ? 12 : 10);
    case 173: return 13;
    default: return 0;
    }
}

uint32_t lb_getCpuKindMachine(uint32_t kind) {
    switch (kind) {
    case 1: return 42;
    case 2: return 46;
    case 3: return 47;
    case 4: case 5: return 48;
    case 6: return 88;
    case 7: case 8: case 9: return 117;
    case 10: case 11: case 12: return 120;
    case 13: return 173;
    default: return 0;
    }
}
