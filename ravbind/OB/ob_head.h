// The 32-bit ELF file header: OBElf32Header is one header read field by field in its
// file's byte order; OBElfHeader is the header of the link job, which takes each
// loaded object's header in turn, checks it against those loaded before and merges
// their processor flags.
#pragma once
#include <cstdint>

#include "CM/cm_string.h"

// Processor families (e_machine).
enum {
    EM_KX = 42, EM_VN3 = 46, EM_VN3H = 47, EM_VNS = 48, EM_PT = 88, EM_PQ = 117, EM_PY = 120, EM_WZ = 173
};

struct OBElf32Header {
    enum { SIZE = 52 };
    uint8_t m_ident[16] = {};
    uint16_t m_type = 0;
    uint16_t m_machine = 0;
    uint32_t m_version = 0;
    uint32_t m_entry = 0;
    uint32_t m_phoff = 0;
    uint32_t m_shoff = 0;
    uint32_t m_flags = 0;
    uint16_t m_ehsize = 0;
    uint16_t m_phentsize = 0;
    uint16_t m_phnum = 0;
    uint16_t m_shentsize = 0;
    uint16_t m_shnum = 0;
    uint16_t m_shstrndx = 0;
    // Reads the 52 bytes at p in the byte order of byte 5 (big-endian when it is
    // neither 1 nor 2; the check refuses such a header).
    void read(const uint8_t* p);
    uint8_t byteOrder() const { return m_ident[5]; }
};

class OBElfHeader {
public:
    void clear() { *this = OBElfHeader(); }
    // 0 when the linker accepts the header, else 2200.
    static uint32_t checkElfHeader(const OBElf32Header& header);
    static bool isValidElfHeader(const OBElf32Header& header) { return checkElfHeader(header) == 0; }
    // 0 or the number of the message the caller issues; may merge the new header's
    // flags (and this header's).  With report set, 1330 is put here.
    uint32_t compareElfHeader(OBElf32Header& header, const char* fileName, uint16_t report);
    bool setHeader(const OBElf32Header& header);
    static uint32_t toModeFlags(uint32_t flags);
    // The name messages use for the family and model of a header.
    static CMString getFamilyName(uint16_t machine, uint32_t flags);
    void dump() const;

    OBElf32Header m_header;
    uint16_t m_headerSet = 0;
    uint32_t m_firstFlags = 0;
    // Mirrors of the stored header that the option checks read.
    uint16_t m_machine = 0;
    uint32_t m_flags = 0;
    uint8_t m_dataEncoding = 0;
    uint32_t m_entry = 0;
    uint16_t m_entrySet = 0;  // 1 once an entry address was put into the header
};
