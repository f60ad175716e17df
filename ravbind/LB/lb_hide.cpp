// The hide option of the librarian: the local symbols of every member are renamed
// to $CNCL_1, $CNCL_2, ... in symbol-table order, as a link's hide option renames
// the locals of its output (the same names are hideable, a name already of that
// form keeps it, and no new name takes one the member uses).  The member's string
// table is rebuilt so that the old names are gone; values, code, relocations and
// the global names stay as they were.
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

struct Elf {
    std::vector<uint8_t>& m_b;
    uint8_t m_order;
    bool in(uint64_t at, uint64_t n) const { return at + n <= m_b.size(); }
    uint32_t get4(uint64_t at) const { return cm_get4(&m_b[at], m_order); }
    uint16_t get2(uint64_t at) const { return cm_get2(&m_b[at], m_order); }
    void set4(uint64_t at, uint32_t v) { cm_set4(&m_b[at], v, m_order); }
};

bool hideable(uint8_t info, const std::string& name) {
    uint8_t type = info & 0xF;
    if (name.empty() || (info >> 4) != 0) return false;
    if (type != 0 && type != 1 && type != 2 && type != 15) return false;
    return !ob_isHiddenName(name.c_str());
}
}  // namespace

bool lb_hideLocalSymbols(std::vector<uint8_t>& image) {
    if (image.size() < 52) return false;
    Elf e{image, image[5] == 1 ? static_cast<uint8_t>(CM_LITTLE_ENDIAN) : static_cast<uint8_t>(CM_BIG_ENDIAN)};
    uint32_t shoff = e.get4(32);
    uint16_t shentsize = e.get2(46), shnum = e.get2(48), shstrndx = e.get2(50);
    if (shentsize < 40 || !e.in(shoff, uint64_t{shentsize} * shnum)) return false;
    auto header = [&](uint32_t i) { return uint64_t{shoff} + uint64_t{shentsize} * i; };
    uint32_t symtab = 0;
    for (uint32_t i = 1; i < shnum && !symtab; ++i)
        if (e.get4(header(i) + 4) == kSymtab) symtab = i;
    if (!symtab) return false;
    uint32_t strtab = e.get4(header(symtab) + 24);
    if (strtab == 0 || strtab >= shnum) return false;
    uint32_t symOffset = e.get4(header(symtab) + 16), symSize = e.get4(header(symtab) + 20);
    uint32_t strOffset = e.get4(header(strtab) + 16), strSize = e.get4(header(strtab) + 20);
    if (!e.in(symOffset, symSize) || !e.in(strOffset, strSize) || strSize == 0) return false;
    auto stringAt = [&](uint32_t at, std::string& out) {
        if (at >= strSize) return false;
        const uint8_t* p = &image[strOffset + at];
        const void* end = memchr(p, 0, strSize - at);
        if (!end) return false;
        out.assign(reinterpret_cast<const char*>(p), static_cast<const char*>(end));
        return true;
    };
    // Every string of the table that something names: the symbols, and the
    // section names when the table is also the section-name table.
    uint32_t count = symSize / 16;
    std::vector<std::string> names(count);
    std::set<std::string> used;
    for (uint32_t k = 0; k < count; ++k) {
        if (!stringAt(e.get4(symOffset + 16ull * k), names[k])) return false;
        used.insert(names[k]);
    }
    std::vector<std::string> sectionNames;
    if (shstrndx == strtab) {
        sectionNames.resize(shnum);
        for (uint32_t i = 0; i < shnum; ++i)
            if (!stringAt(e.get4(header(i)), sectionNames[i])) return false;
    }
    uint32_t counter = 0;
    for (uint32_t k = 1; k < count; ++k) {
        cm_pollInterrupt();
        if (!hideable(image[symOffset + 16ull * k + 12], names[k])) continue;
        char text[32];
        do {
            ++counter;
            snprintf(text, sizeof text, "$CNCL_%lu", static_cast<unsigned long>(counter));
        } while (used.count(text));
        used.insert(text);
        names[k] = text;
    }
    // The new table: each string once.
    std::vector<uint8_t> table(1, 0);
    std::map<std::string, uint32_t> offsetOf{{"", 0}};
    auto place = [&](const std::string& s) {
        auto found = offsetOf.find(s);
        if (found != offsetOf.end()) return found->second;
        uint32_t at = static_cast<uint32_t>(table.size());
        table.insert(table.end(), s.begin(), s.end());
        table.push_back(0);
        offsetOf[s] = at;
        return at;
    };
    std::vector<uint32_t> symbolOffsets(count), sectionOffsets(sectionNames.size());
    for (uint32_t i = 0; i < sectionNames.size(); ++i) sectionOffsets[i] = place(sectionNames[i]);
    for (uint32_t k = 0; k < count; ++k) symbolOffsets[k] = place(names[k]);
    // In place when it fits (the rest cleared), else at the end of the image with
    // the old table cleared.
    std::fill(image.begin() + strOffset, image.begin() + strOffset + strSize, 0);
    uint32_t newOffset = strOffset;
    if (table.size() > strSize) {
        newOffset = static_cast<uint32_t>(image.size());
        image.insert(image.end(), table.size(), 0);
    }
    std::copy(table.begin(), table.end(), image.begin() + newOffset);
    e.set4(header(strtab) + 16, newOffset);
    e.set4(header(strtab) + 20, static_cast<uint32_t>(table.size()));
    for (uint32_t k = 0; k < count; ++k) e.set4(symOffset + 16ull * k, symbolOffsets[k]);
    for (uint32_t i = 0; i < sectionOffsets.size(); ++i) e.set4(header(i), sectionOffsets[i]);
    return true;
}
