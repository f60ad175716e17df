// The length of a VN-family instruction from its first bytes, and the
// relocation type of an absolute call operand.  Most first bytes fix the
// length alone; the prefix byte 0x01 and the moves 0x6A/0x6B need the next
// bytes, and some forms do not exist on the earlier models, which is an
// internal error rather than a guess.  VNQ lengths come only from its own
// pattern codec.
#include "OT/setup/in_devtb.h"
#include "OT/codec/oc_chgob_nq.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/setup/oc_serch.h"

namespace {

const char kSource[] = "OT/oc_instsize_vn";

bool vn3(uint32_t cpumod) { return (cpumod & (CPUMOD_VN3L | CPUMOD_VN3)) != 0; }
bool vn3h(uint32_t cpumod) { return (cpumod & CPUMOD_VN3H) != 0; }

// First bytes 0x50 to 0x7F: the size in the low four bits, 0x10 when the
// form does not exist on VN/3 and VN/3L, 0 for the two decided by the next
// byte.
constexpr uint8_t N = 0x10;
const uint8_t kFirstByte[48] = {
    2,     2,     2 | N, 2 | N, 2, 2, 2, 2 | N, 4 | N, 2, 4, 2, 4 | N, 2, 4, 2,  // 0x50
    2,     2,     2,     2,     2 | N, 2 | N, 2 | N, 2, 2, 2, 0, 0, 2, 2, 4, 4,  // 0x60
    2,     2,     2,     2,     2, 2, 2, 2, 8 | N, 4, 6 | N, 4, 4, 4, 4, 4,      // 0x70
};

uint16_t fits(uint16_t size, uint32_t available) {
    return static_cast<int16_t>(size) > static_cast<int64_t>(available) ? 0xFFFF : size;
}

uint16_t bad(const char* text) {
    oc_internal("8897", kSource, __LINE__, "oc_inst_size()", text);
    return 0xFFFF;
}

// The moves behind the prefix, by their first byte (the third of the
// instruction).
uint16_t prefixedMove(const uint8_t* code, uint32_t available, bool shortLoads) {
    if (available < 4) return 0xFFFF;
    switch (code[2]) {
    case 0x69: case 0x6D: return 4;
    case 0x6F: return 6;
    case 0x78: return 10;
    case 0x6B: return (code[3] & 0x20) ? 8 : 6;
    case 0x04: case 0x05: case 0x06: case 0x07:
        if (shortLoads) return 4;
        break;
    default: break;
    }
    return bad("ob_tmp is invalid");
}

}  // namespace

uint16_t oc_inst_size2(uint32_t cpumod, const uint8_t* code, uint32_t available) {
    uint16_t size = 2;
    if (!vn3(cpumod)) {
        switch (code[1] >> 4) {
        case 0: size = prefixedMove(code, available, false); break;
        case 1: case 2: case 3: case 6: case 10: case 14:
            if (vn3h(cpumod)) return bad("cpu is VN_3H");
            size = (code[1] >> 4) == 10 ? 2 : 4;
            break;
        case 4:
            if (code[1] == 0x41 && vn3h(cpumod)) return bad("cpu is VN_3H");
            size = prefixedMove(code, available, true);
            break;
        case 8: size = 2; break;
        case 12: case 13: case 15: size = 4; break;
        default: return bad("ob_2nd is invalid");
        }
        if (size == 0xFFFF) return size;
    }
    return fits(size, available);
}

uint16_t oc_inst_size3(uint32_t cpumod, const uint8_t* code, uint32_t available, uint32_t) {
    uint16_t size;
    unsigned h = code[1] >> 4;
    if (vn3(cpumod)) {
        size = 4;
    } else if (code[0] == 0x6A && (h == 1 || h == 3)) {
        if (vn3h(cpumod)) return bad("cpu is VN_3H");
        size = h == 1 ? 6 : 8;
    } else {
        size = (code[1] & 0x20) ? 6 : 4;
    }
    return fits(size, available);
}

uint16_t oc_inst_size(const OCLinkTables& tables, const uint8_t* code, uint32_t available, uint32_t extra) {
    if (available < 2) return 0xFFFF;
    const uint32_t cpumod = oc_cpumod(tables);
    if (cpumod & CPUMOD_VNQ) {
        OTOCChangeObjNQ* codec = tables.m_nqCodec;
        int16_t size = codec ? codec->searchPattbl(code, available) : -1;
        return size < 0 || size > static_cast<int64_t>(available) ? 0xFFFF : uint16_t(size);
    }
    uint8_t b0 = code[0];
    uint16_t size;
    if (b0 >= 0x80 || (b0 < 0x50 && b0 != 0x01)) {
        size = 2;
    } else if (b0 == 0x01) {
        return oc_inst_size2(cpumod, code, available);
    } else if (b0 == 0x6A || b0 == 0x6B) {
        return oc_inst_size3(cpumod, code, available, extra);
    } else {
        uint8_t entry = kFirstByte[b0 - 0x50];
        if ((entry & N) && vn3(cpumod)) return bad("cpu is VN_3L or VN_3");
        size = entry & 0x0F;
    }
    return fits(size, available);
}

uint8_t oc_absCallRelType(const OCLinkTables& tables, const INOptGlobals& globals) {
    const uint32_t cpumod = oc_cpumod(tables);
    uint32_t limit = globals.m_spaceLimit;
    if (vn3(cpumod)) return 18;
    if ((cpumod & CPUMOD_VNQ) && (cpumod & CPUMOD_MAXIMUM)) return limit == 0xFFFFFFFF ? 6 : 7;
    if (limit == 0xFFFF) return 16;
    if (limit == 0xFFFFF) return 15;
    return 14;
}
