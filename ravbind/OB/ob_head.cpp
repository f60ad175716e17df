// OBElfHeader: acceptance, comparison and flag merge of object headers.
#include "OB/ob_head.h"

#include <cstdio>
#include <cstring>

#include "CM/cm_endian.h"
#include "CM/cm_message.h"

void OBElf32Header::read(const uint8_t* p) {
    memcpy(m_ident, p, 16);
    uint8_t o = m_ident[5] == CM_LITTLE_ENDIAN ? CM_LITTLE_ENDIAN : CM_BIG_ENDIAN;
    m_type = cm_get2(p + 16, o);
    m_machine = cm_get2(p + 18, o);
    m_version = cm_get4(p + 20, o);
    m_entry = cm_get4(p + 24, o);
    m_phoff = cm_get4(p + 28, o);
    m_shoff = cm_get4(p + 32, o);
    m_flags = cm_get4(p + 36, o);
    m_ehsize = cm_get2(p + 40, o);
    m_phentsize = cm_get2(p + 42, o);
    m_phnum = cm_get2(p + 44, o);
    m_shentsize = cm_get2(p + 46, o);
    m_shnum = cm_get2(p + 48, o);
    m_shstrndx = cm_get2(p + 50, o);
}

namespace {
bool isWzModel(uint32_t flags) { return flags <= 3 || (flags >= 16 && flags <= 19); }
bool hasVnqBits(uint32_t flags) { return (flags & ~0xFu) != 0; }
}  // namespace

uint32_t OBElfHeader::checkElfHeader(const OBElf32Header& h) {
    if (h.m_ident[0] != 0x7F || h.m_ident[1] != 'E' || h.m_ident[2] != 'L' || h.m_ident[3] != 'F') return 2200;
    if (h.m_ident[4] != 1 && h.m_ident[4] != 3) return 2200;
    if (h.m_ident[6] != 1 || h.m_version != 1) return 2200;
    if (h.m_ident[5] != 1 && h.m_ident[5] != 2) return 2200;
    if (h.m_type != 1 && h.m_type != 2) return 2200;
    switch (h.m_machine) {
    case EM_KX: case EM_VN3: case EM_VN3H: case EM_VNS: case EM_PT: return 0;
    case EM_PQ: case EM_PY: return h.m_flags <= 2 ? 0 : 2200;
    case EM_WZ: return isWzModel(h.m_flags) ? 0 : 2200;
    default: return 2200;
    }
}

uint32_t OBElfHeader::toModeFlags(uint32_t flags) {
    if (hasVnqBits(flags)) return flags;
    static const uint32_t modes[5] = {0x10, 0x41, 0x42, 0x44, 0x48};
    return flags <= 4 ? modes[flags] : flags;
}

uint32_t OBElfHeader::compareElfHeader(OBElf32Header& h, const char* fileName, uint16_t report) {
    if (!m_headerSet) return 0;
    if (h.m_ident[5] != m_header.m_ident[5]) return 3111;
    if (h.m_type != m_header.m_type) return 2210;
    if (h.m_machine != m_header.m_machine) return 3110;
    uint32_t result = 0;
    uint32_t n = h.m_flags, f = m_firstFlags, l = m_header.m_flags;
    auto modeCompare = [&](uint32_t a, uint32_t b) {
        uint32_t ma = a & 0xF0, mb = b & 0xF0;
        if ((ma == 0x20 && mb == 0x40) || (ma == 0x40 && mb == 0x20)) result = 300;
        else if (ma != mb) result = 2220;
    };
    if (h.m_machine == EM_VN3H) {
        if ((f == 0) != (n == 0)) result = 2220;
        if (l != 0) n = l;
    } else if (h.m_machine == EM_VNS) {
        if (!hasVnqBits(f) && !hasVnqBits(n)) {
            if ((f == 0) != (n == 0)) result = 2220;
        } else if (hasVnqBits(f) && hasVnqBits(n)) {
            modeCompare(f, n);
        } else {
            if (report == 1) {
                CMString mine = hasVnqBits(n) ? "VNQ" : "VNS";
                CMString other = hasVnqBits(n) ? "VNS" : "VNQ";
                CMMessage::instance().putMessage(1330, mine.c_str(), fileName, other.c_str());
            }
            modeCompare(toModeFlags(f), toModeFlags(n));
        }
        if (!hasVnqBits(n) && !hasVnqBits(l)) {
            if (l != 0) n = l;
        } else {
            if (!hasVnqBits(n) && (l & 0xF0)) n = toModeFlags(n);
            else if (!hasVnqBits(l)) l = toModeFlags(l);
            uint32_t ext = (n | l) & 0x300;
            n |= ext;
            l |= ext;
            m_header.m_flags = l;
            if ((n & 0xF0) == (l & 0xF0)) n = l;
            else if ((l & 0xF0) == 0x20 && (n & 0xF0) == 0x40) { result = 300; n = l; }
            else if ((n & 0xF0) == 0x20 && (l & 0xF0) == 0x40) result = 300;
            else if ((l & 0xFF) > (n & 0xFF)) n = l;
        }
    } else if (h.m_machine == EM_PQ || h.m_machine == EM_PY) {
        if (l != n) { n = l; result = 2223; }
    } else {
        n = l;
    }
    h.m_flags = n;
    return result;
}

bool OBElfHeader::setHeader(const OBElf32Header& h) {
    m_header = h;
    if (!m_headerSet) m_firstFlags = h.m_flags;
    m_headerSet = 1;
    m_machine = h.m_machine;
    m_flags = h.m_flags;
    m_dataEncoding = h.m_ident[5];
    if (!m_entrySet) m_entry = h.m_entry;
    return true;
}

CMString OBElfHeader::getFamilyName(uint16_t machine, uint32_t flags) {
    switch (machine) {
    case EM_KX: return "Kestrix";
    case EM_VN3: return "VN/3";
    case EM_VN3H: return "VN/3H";
    case EM_VNS: return flags < 16 ? "VNS" : "VNQ";
    case EM_PT: return "PT";
    case EM_PQ: return flags == 1 ? "PV(16bit)" : flags == 2 ? "PV(20bit)" : "PQ(20bit)";
    case EM_PY: return flags == 1 ? "PY/80" : flags == 2 ? "PY/90" : "PQ(24bit)";
    case EM_WZ: {
        static const char* const names[8] = {"WZ6", "WZ6(FPU)", "WZ6(DSP)", "WZ6(FPU,DSP)",
                                             "WZ2", "WZ2(FPU)", "WZ2(DSP)", "WZ2(FPU,DSP)"};
        if (flags <= 3) return names[flags];
        if (flags >= 16 && flags <= 19) return names[flags - 12];
        return CMString::format("WZ(%02x)", flags & 0xFF);
    }
    default: return CMString::format("%02x", machine);
    }
}

void OBElfHeader::dump() const {
    const OBElf32Header& h = m_header;
    printf("\nELF Header\n");
    printf("  Magic number[0] = %#x\n", h.m_ident[0]);
    printf("  Magic number[1-3] = %c%c%c\n", h.m_ident[1], h.m_ident[2], h.m_ident[3]);
    static const char* const classes[4] = {"Invalid class\n", "32-bit object\n", "64-bit object\n", "16-bit object\n"};
    printf("  File class = %#x : %s", h.m_ident[4], classes[h.m_ident[4] <= 3 ? h.m_ident[4] : 0]);
    static const char* const orders[3] = {"Invalid code\n", "Little endian\n", "Big endian\n"};
    printf("  Data encoding = %#x : %s", h.m_ident[5], orders[h.m_ident[5] <= 2 ? h.m_ident[5] : 0]);
    printf("  File version = %0x\n", h.m_ident[6]);
    static const char* const types[5] = {"No file type\n", "Relocatable file\n", "Executable file(Abs)\n",
                                         "Shared file\n", "Core file\n"};
    printf("  File type = %#x : %s", h.m_type, types[h.m_type <= 4 ? h.m_type : 0]);
    const char* cpu = h.m_machine == EM_KX ? "Kestrix\n" : h.m_machine == EM_VN3 ? "VN/3\n"
                    : h.m_machine == EM_VN3H ? "VN/3H\n" : h.m_machine == EM_VNS ? "VNS\n" : "No cpu type\n";
    printf("  Cpu type = %#x : %s", h.m_machine, cpu);
    printf("  Version = %#x\n", h.m_version);
    printf("  Entry point address = %#x\n", h.m_entry);
    printf("  Program header offset(file offset) = %#x\n", h.m_phoff);
    printf("  Section header offset(file offset) = %#x\n", h.m_shoff);
    printf("  Flags = %#x\n", h.m_flags);
    printf("  Elf header size = %#x\n", h.m_ehsize);
    printf("  Program header one entry size = %#x\n", h.m_phentsize);
    printf("  Program header entry number = %#x\n", h.m_phnum);
    printf("  Section header entry size = %#x\n", h.m_shentsize);
    printf("  Section header entry number = %#x\n", h.m_shnum);
    printf("  Section header index of section name string = %#x\n", h.m_shstrndx);
}
