// The names of a member's ELF image, for the librarian's edits that rename: the
// hide option renames the local symbols of every member to $CNCL_1, $CNCL_2, ... as
// a link's hide option does (the same names are hideable, a name already of that
// form keeps it, no new name takes one the member uses), and the rename option
// renames global symbols or sections.  The names are read out of the image, edited,
// and written back into rebuilt string tables, so that no old name stays behind;
// values, code and relocations are unchanged.
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "LB/lb_edit.h"
#include "OB/ob_symbl_edit.h"

namespace {
const uint32_t kSymtab = 2;

class Image {
public:
    explicit Image(std::vector<uint8_t>& b)
        : m_b(b), m_order(b.size() > 5 && b[5] == 1 ? static_cast<uint8_t>(CM_LITTLE_ENDIAN)
                                                     : static_cast<uint8_t>(CM_BIG_ENDIAN)) {}
    bool in(uint64_t at, uint64_t n) const { return at + n <= m_b.size(); }
    uint32_t get4(uint64_t at) const { return cm_get4(&m_b[at], m_order); }
    uint16_t get2(uint64_t at) const { return cm_get2(&m_b[at], m_order); }
    void set4(uint64_t at, uint32_t v) { cm_set4(&m_b[at], v, m_order); }
    // The section headers and the symbol table with its string table.
    bool locate() {
        if (m_b.size() < 52) return false;
        m_shoff = get4(32);
        m_shentsize = get2(46), m_shnum = get2(48), m_shstrndx = get2(50);
        if (m_shentsize < 40 || !in(m_shoff, uint64_t{m_shentsize} * m_shnum)) return false;
        for (uint32_t i = 1; i < m_shnum && !m_symtab; ++i)
            if (get4(header(i) + 4) == kSymtab) m_symtab = i;
        if (!m_symtab) return false;
        m_strtab = get4(header(m_symtab) + 24);
        if (m_strtab == 0 || m_strtab >= m_shnum || m_shstrndx == 0 || m_shstrndx >= m_shnum) return false;
        m_symOffset = get4(header(m_symtab) + 16);
        m_symCount = get4(header(m_symtab) + 20) / 16;
        return in(m_symOffset, uint64_t{m_symCount} * 16) && table(m_strtab) && table(m_shstrndx);
    }
    uint64_t header(uint32_t i) const { return uint64_t{m_shoff} + uint64_t{m_shentsize} * i; }
    bool table(uint32_t i) const { return in(get4(header(i) + 16), get4(header(i) + 20)) && get4(header(i) + 20) != 0; }
    bool stringAt(uint32_t section, uint32_t at, std::string& out) const {
        uint32_t offset = get4(header(section) + 16), size = get4(header(section) + 20);
        if (at >= size) return false;
        const uint8_t* p = &m_b[offset + at];
        const void* end = memchr(p, 0, size - at);
        if (!end) return false;
        out.assign(reinterpret_cast<const char*>(p), static_cast<const char*>(end));
        return true;
    }
    // Replaces the contents of a string-table section: in place when they fit (the
    // rest cleared), else at the end of the image with the old bytes cleared.
    void replaceTable(uint32_t section, const std::vector<uint8_t>& table) {
        uint32_t offset = get4(header(section) + 16), size = get4(header(section) + 20);
        std::fill(m_b.begin() + offset, m_b.begin() + offset + size, 0);
        if (table.size() > size) {
            offset = static_cast<uint32_t>(m_b.size());
            m_b.insert(m_b.end(), table.size(), 0);
        }
        std::copy(table.begin(), table.end(), m_b.begin() + offset);
        set4(header(section) + 16, offset);
        set4(header(section) + 20, static_cast<uint32_t>(table.size()));
    }
    std::vector<uint8_t>& m_b;
    uint8_t m_order;
    uint32_t m_shoff = 0, m_symtab = 0, m_strtab = 0, m_symOffset = 0, m_symCount = 0;
    uint16_t m_shentsize = 0, m_shnum = 0, m_shstrndx = 0;
};

// A string table under construction: each string once.
struct Table {
    std::vector<uint8_t> m_bytes{0};
    std::map<std::string, uint32_t> m_at{{"", 0}};
    uint32_t place(const std::string& s) {
        auto found = m_at.find(s);
        if (found != m_at.end()) return found->second;
        uint32_t at = static_cast<uint32_t>(m_bytes.size());
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        m_bytes.push_back(0);
        m_at[s] = at;
        return at;
    }
};

bool hideable(uint8_t info, const std::string& name) {
    uint8_t type = info & 0xF;
    if (name.empty() || (info >> 4) != 0) return false;
    if (type != 0 && type != 1 && type != 2 && type != 15) return false;
    return !ob_isHiddenName(name.c_str());
}
}  // namespace

bool lb_readElfNames(std::vector<uint8_t>& image, LBElfNames& names) {
    Image e(image);
    if (!e.locate()) return false;
    names = LBElfNames();
    names.m_symbols.resize(e.m_symCount);
    for (uint32_t k = 0; k < e.m_symCount; ++k) {
        uint64_t at = e.m_symOffset + 16ull * k;
        if (!e.stringAt(e.m_strtab, e.get4(at), names.m_symbols[k])) return false;
        names.m_info.push_back(image[at + 12]);
        names.m_shndx.push_back(e.get2(at + 14));
    }
    names.m_sections.resize(e.m_shnum);
    for (uint32_t i = 0; i < e.m_shnum; ++i)
        if (!e.stringAt(e.m_shstrndx, e.get4(e.header(i)), names.m_sections[i])) return false;
    return true;
}

bool lb_writeElfNames(std::vector<uint8_t>& image, const LBElfNames& names) {
    Image e(image);
    if (!e.locate() || names.m_symbols.size() != e.m_symCount || names.m_sections.size() != e.m_shnum) return false;
    Table symbols, sections;
    // One table may serve both the symbols and the section names.
    Table& sectionTable = e.m_shstrndx == e.m_strtab ? symbols : sections;
    std::vector<uint32_t> sectionAt, symbolAt;
    for (const std::string& s : names.m_sections) sectionAt.push_back(sectionTable.place(s));
    for (const std::string& s : names.m_symbols) symbolAt.push_back(symbols.place(s));
    e.replaceTable(e.m_strtab, symbols.m_bytes);
    if (e.m_shstrndx != e.m_strtab) e.replaceTable(e.m_shstrndx, sections.m_bytes);
    for (uint32_t k = 0; k < e.m_symCount; ++k) e.set4(e.m_symOffset + 16ull * k, symbolAt[k]);
    for (uint32_t i = 0; i < e.m_shnum; ++i) e.set4(e.header(i), sectionAt[i]);
    return true;
}

bool lb_hideLocalSymbols(std::vector<uint8_t>& image) {
    LBElfNames names;
    if (!lb_readElfNames(image, names)) return false;
    std::set<std::string> used(names.m_symbols.begin(), names.m_symbols.end());
    uint32_t counter = 0;
    for (size_t k = 1; k < names.m_symbols.size(); ++k) {
        cm_pollInterrupt();
        if (!hideable(names.m_info[k], names.m_symbols[k])) continue;
        char text[32];
        do {
            ++counter;
            snprintf(text, sizeof text, "$CNCL_%lu", static_cast<unsigned long>(counter));
        } while (used.count(text));
        used.insert(text);
        names.m_symbols[k] = text;
    }
    return lb_writeElfNames(image, names);
}
