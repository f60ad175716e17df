// Processor kinds, the library name hash and the check of a library's layout.
#include "LB/lb_libfile.h"

#include "CM/cm_endian.h"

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

bool lb_directoryFitsFile(const uint8_t* head, uint64_t headSize, uint64_t fileSize) {
    if (headSize < LB_HEADER_SIZE || headSize > fileSize) return false;
    if ((head[4] != 1 && head[4] != 2) || !*getCpuKindName(head[5])) return false;
    const uint8_t order = head[6] == CM_LITTLE_ENDIAN ? CM_LITTLE_ENDIAN : CM_BIG_ENDIAN;
    const uint32_t count = cm_get4(head + 8, order);
    const uint32_t strings = cm_get4(head + 12, order), stringSize = cm_get4(head + 16, order);
    const uint64_t directoryEnd = LB_HEADER_SIZE + static_cast<uint64_t>(LB_ENTRY_SIZE) * count;
    if (count == 0 || strings != directoryEnd || stringSize == 0) return false;
    const uint64_t stringEnd = directoryEnd + stringSize;
    if (stringEnd > headSize || head[strings] != 0) return false;
    uint64_t name = 1, image = stringEnd;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = head + LB_HEADER_SIZE + static_cast<uint64_t>(LB_ENTRY_SIZE) * i;
        const uint32_t nameOffset = cm_get4(e, order), nameSize = cm_get4(e + 4, order);
        const uint32_t imageOffset = cm_get4(e + 8, order), imageSize = cm_get4(e + 12, order);
        if (nameOffset != name || nameSize == 0 || name + nameSize > stringSize ||
            head[strings + name + nameSize - 1] != 0)
            return false;
        if (imageOffset != image || imageSize == 0 || image + imageSize > fileSize) return false;
        name += nameSize;
        image += imageSize;
    }
    return name == stringSize;
}
