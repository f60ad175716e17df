// Library members in the older relocatable container: the relocatable output with
// link information.  Its header gives the byte order (byte 5), e_machine (16-bit at
// 8), e_flags (at 12), the module table (offset at 16: a count, then per module the
// image offset from the first image and the name offset), the symbol-name table
// (24), the section-name table (28) and the first image (32).  Each contained ELF
// image keeps its own section headers and symbol table, but every name offset of
// it points into the shared tables.  The member's name block lists the symbols that
// all its images define, with the stored-binding rule applied in every image.
#include <cstring>
#include <new>

#include "CM/cm_demangle.h"
#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "LB/lb_module.h"
#include "OB/ob_head.h"

namespace {
enum { CONTAINER_HEADER_SIZE = 36, ELF_HEADER_SIZE = 52, SECTION_HEADER_SIZE = 40, SYMBOL_SIZE = 16 };
enum { SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_NOBITS = 8 };
enum { SHN_ABS = 0xFFF1, SHN_COMMON = 0xFFF2 };

bool defines(uint8_t info, uint16_t index) {
    uint8_t binding = info >> 4;
    return (binding == 1 || binding == 2) && index != 0;
}
}  // namespace

int LBMonoModuleRel::analyzeHeader() {
    m_kind = KIND_REL;
    m_contained.clear();
    uint64_t size = m_image.size();
    if (size < CONTAINER_HEADER_SIZE || memcmp(m_image.data(), "\177REL", 4) != 0) return SET_BAD_SECTIONS;
    m_order = m_image[5] == CM_LITTLE_ENDIAN ? CM_LITTLE_ENDIAN : CM_BIG_ENDIAN;
    cm_setDefaultEndian(m_order);
    m_machine = get2(8);
    m_flags = get4(12);
    if (m_machine == EM_WZ) m_flags &= 0xFF;
    uint32_t table = get4(16), symbolNames = get4(24), sectionNames = get4(28), first = get4(32);
    if (table < CONTAINER_HEADER_SIZE || static_cast<uint64_t>(table) + 4 > size || symbolNames > sectionNames ||
        sectionNames > first || first > size)
        return SET_BAD_SECTIONS;
    m_stringOffset = symbolNames;
    m_stringSize = sectionNames - symbolNames;
    m_sectionNameOffset = sectionNames;
    m_sectionNameSize = first - sectionNames;
    uint32_t count = get4(table);
    if (count > (size - table - 4) / 8) return SET_BAD_SECTIONS;
    try {
        m_contained.resize(count);
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return SET_NO_NAMES;
    }
    for (uint32_t k = 0; k < count; ++k) {
        uint64_t offset = static_cast<uint64_t>(first) + get4(table + 4 + 8 * k);
        if (offset > size || (k > 0 && offset < m_contained[k - 1].m_offset)) return SET_BAD_SECTIONS;
        m_contained[k].m_offset = static_cast<uint32_t>(offset);
        if (k > 0) m_contained[k - 1].m_size = m_contained[k].m_offset - m_contained[k - 1].m_offset;
    }
    if (count) m_contained[count - 1].m_size = static_cast<uint32_t>(size - m_contained[count - 1].m_offset);
    bool anyTable = false;
    for (Contained& c : m_contained) {
        cm_pollInterrupt();
        if (c.m_size < ELF_HEADER_SIZE) return SET_BAD_SECTIONS;
        c.m_shoff = get4(c.m_offset + 32);
        c.m_shnum = get2(c.m_offset + 48);
        if (static_cast<uint64_t>(c.m_shoff) + static_cast<uint64_t>(SECTION_HEADER_SIZE) * c.m_shnum > c.m_size)
            return SET_BAD_SECTIONS;
        for (uint32_t i = 1; i < c.m_shnum; ++i) {
            uint32_t sh = c.m_offset + c.m_shoff + SECTION_HEADER_SIZE * i;
            if (get4(sh + 4) != SHT_SYMTAB) continue;
            uint32_t offset = get4(sh + 16), bytes = get4(sh + 20);
            if (offset == 0 || static_cast<uint64_t>(offset) + bytes > c.m_size) return SET_BAD_SECTIONS;
            c.m_symbolOffset = c.m_offset + offset;
            c.m_symbolSize = bytes;
            // Every name that the name block or the list will take must lie in the table.
            for (uint32_t e = c.m_symbolOffset; e + SYMBOL_SIZE <= c.m_symbolOffset + bytes; e += SYMBOL_SIZE)
                if (defines(m_image[e + 12], get2(e + 14)) && !stringAt(m_stringOffset, m_stringSize, get4(e)))
                    return SET_BAD_SECTIONS;
            anyTable = true;
            break;
        }
    }
    return anyTable ? SET_OK : SET_NO_SYMBOLS;
}

bool LBMonoModuleRel::makeNameBlock() {
    initNameBlock();
    for (const Contained& c : m_contained)
        if (!nameBlockOfTable(c.m_symbolOffset, c.m_symbolSize)) return false;
    return true;
}

bool LBMonoModuleRel::restoreGlobals() {
    for (const Contained& c : m_contained) restoreGlobalsOfTable(c.m_symbolOffset, c.m_symbolSize);
    return true;
}

// Sections of one name share a node across the contained images; the table maps
// every image's section numbers, one run of slots per image, to the nodes.
uint32_t LBMonoModuleRel::makeSectionList() {
    uint32_t total = 0;
    for (Contained& c : m_contained) {
        c.m_firstNode = total;
        total += c.m_shnum;
    }
    try {
        m_sectionTable.assign(static_cast<size_t>(total) + 2, nullptr);
        std::vector<std::pair<uint32_t, ListSection*>> byName;
        for (const Contained& c : m_contained) {
            for (uint32_t i = 1; i < c.m_shnum; ++i) {
                cm_pollInterrupt();
                uint32_t sh = c.m_offset + c.m_shoff + SECTION_HEADER_SIZE * i;
                uint32_t type = get4(sh + 4), nameOffset = get4(sh);
                const char* name = stringAt(m_sectionNameOffset, m_sectionNameSize, nameOffset);
                if (!name) name = "";
                bool keep = type == SHT_NOBITS ||
                            (type == SHT_PROGBITS && strncmp(name, ".debug", 6) != 0 && strcmp(name, ".comment") != 0);
                if (!keep) continue;
                ListSection* node = nullptr;
                for (const auto& known : byName)
                    if (known.first == nameOffset) node = known.second;
                if (!node) {
                    m_sections.push_back(std::make_unique<ListSection>());
                    node = m_sections.back().get();
                    node->m_name = name;
                    byName.emplace_back(nameOffset, node);
                }
                m_sectionTable[c.m_firstNode + i] = node;
            }
        }
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    return total;
}

bool LBMonoModuleRel::makeSymbolList(uint32_t count) {
    if (m_sectionTable.size() < static_cast<size_t>(count) + 2) return false;
    for (const Contained& c : m_contained) {
        for (uint32_t e = c.m_symbolOffset; e + SYMBOL_SIZE <= c.m_symbolOffset + c.m_symbolSize; e += SYMBOL_SIZE) {
            cm_pollInterrupt();
            uint8_t info = m_image[e + 12];
            uint16_t index = get2(e + 14);
            if (!defines(info, index)) continue;
            uint32_t slot = c.m_firstNode + index;
            const char* special = specialSlot(index, count, slot);
            if (!special && index >= c.m_shnum) {
                CMMessage::instance().internalError("6049", "LB/lb_mono", __LINE__, "illegal external symbol data",
                                                    "LBMonoModuleRel::makeSymbolList()");
                return false;
            }
            int listed = listSymbol(e, slot, special);
            if (listed == LIST_NO_MEMORY) return false;
            if (listed == LIST_NO_SECTION) {
                CMMessage::instance().internalError("6100", "LB/lb_mono", __LINE__, "LbpSectNode not found",
                                                    "LBMonoModuleRel::makeSymbolList()");
                return false;
            }
        }
    }
    return true;
}
