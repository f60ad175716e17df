// The names of a member's ELF image, for the librarian's edits that rename: the
// hide option renames the local symbols of every member to $CNCL_1, $CNCL_2, ... as
// a link's hide option does (the same names are hideable, a name already of that
// form keeps it, no new name takes one the member uses), and the rename option
// renames global symbols or sections.  The names are read out of the image, edited,
// and written back into rebuilt string tables, so that no old name stays behind;
// values, code and relocations are unchanged.  The optimization information
// ($iop) names its object and its sections by string-table offset and its
// symbols and sections by name: both follow the rebuilt tables and the renames.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CD/cd_table.h"
#include "LB/lb_edit.h"
#include "OB/ob_obfil.h"
#include "OB/ob_symbl_edit.h"
#include "OT/setup/in_devtb.h"
#include "OT/iop/in_rename.h"

namespace {
const uint32_t kSymtab = 2;
const uint32_t kIop = 0x80000000u;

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

// One unit of a $iop section: u32 unit size, u32 object-name offset (symbol
// string table), u16 optimize kind, u16 record count n, n records {u32
// section-name offset, u32 offset, u32 size}, then the information.
struct IopUnit {
    std::string m_object;
    uint32_t m_name = 0;
    uint16_t m_kind = 0;
    std::vector<uint32_t> m_records;
    std::unique_ptr<OBObjectFile> m_file;
};

// Reads the units of the $iop section, with their offsets already moved to the
// rebuilt tables (sectionAt: per section header its new name offset); false for
// a section that is no sound list of units.
bool readIopUnits(const Image& e, uint32_t section, Table& symbols, const std::vector<uint32_t>& sectionAt,
                  std::vector<IopUnit>& units) {
    uint32_t offset = e.get4(e.header(section) + 16), size = e.get4(e.header(section) + 20);
    if (!e.in(offset, size)) return false;
    uint64_t at = offset, end = uint64_t{offset} + size;
    while (end - at >= 12) {
        uint32_t unitSize = e.get4(at), count = e.get2(at + 10);
        uint64_t headerSize = 12ull * (count + 1);
        if (unitSize > end - at || unitSize < headerSize) return false;
        IopUnit u;
        if (!e.stringAt(e.m_strtab, e.get4(at + 4), u.m_object)) return false;
        u.m_name = symbols.place(u.m_object);
        u.m_kind = e.get2(at + 8);
        for (uint32_t k = 0; k < count; ++k) {
            uint64_t record = at + 12ull * (k + 1);
            uint32_t old = e.get4(record), moved = 0;
            // The record follows its section, whatever its name is now.
            for (uint32_t i = 1; i < e.m_shnum && old != 0 && !moved; ++i)
                if (e.get4(e.header(i)) == old) moved = sectionAt[i];
            u.m_records.insert(u.m_records.end(), {moved, e.get4(record + 4), e.get4(record + 8)});
        }
        u.m_file = std::make_unique<OBObjectFile>(u.m_name);
        u.m_file->m_information.assign(e.m_b.begin() + static_cast<long>(at + headerSize),
                                       e.m_b.begin() + static_cast<long>(at + unitSize));
        units.push_back(std::move(u));
        at += unitSize;
    }
    return true;
}

std::vector<uint8_t> iopSection(const std::vector<IopUnit>& units, uint8_t order) {
    std::vector<uint8_t> out;
    auto put4 = [&](uint32_t v) {
        uint8_t b[4];
        cm_set4(b, v, order);
        out.insert(out.end(), b, b + 4);
    };
    for (const IopUnit& u : units) {
        const std::vector<uint8_t>& info = u.m_file->m_information;
        put4(static_cast<uint32_t>(4 * (u.m_records.size() + 3) + info.size()));
        put4(u.m_name);
        uint8_t b[4];
        cm_set2(b, u.m_kind, order);
        cm_set2(b + 2, static_cast<uint16_t>(u.m_records.size() / 3), order);
        out.insert(out.end(), b, b + 4);
        for (uint32_t v : u.m_records) put4(v);
        out.insert(out.end(), info.begin(), info.end());
    }
    return out;
}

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
    uint32_t iop = 0;
    for (uint32_t i = 1; i < e.m_shnum && !iop; ++i)
        if (e.get4(e.header(i) + 4) == kIop && names.m_sections[i] == "$iop") iop = i;
    std::vector<IopUnit> units;
    if (iop && !readIopUnits(e, iop, symbols, sectionAt, units)) return false;
    bool rtsFile = in_optionGiven(CD_CMD_RTS_FILE);
    // A unit that does not name the old name is left as it is; a damaged one
    // has its message from the rewrite and is left too, as a link leaves it.
    for (const LBNameChange& c : names.m_changes)
        for (IopUnit& u : units) {
            cm_pollInterrupt();
            if (!u.m_file->m_information.empty())
                in_Rename_IOP_Object(u.m_file.get(), u.m_object.c_str(), c.m_old.c_str(), c.m_new.c_str(), c.m_kind,
                                     rtsFile);
        }
    e.replaceTable(e.m_strtab, symbols.m_bytes);
    if (e.m_shstrndx != e.m_strtab) e.replaceTable(e.m_shstrndx, sections.m_bytes);
    for (uint32_t k = 0; k < e.m_symCount; ++k) e.set4(e.m_symOffset + 16ull * k, symbolAt[k]);
    for (uint32_t i = 0; i < e.m_shnum; ++i) e.set4(e.header(i), sectionAt[i]);
    if (iop) e.replaceTable(iop, iopSection(units, e.m_order));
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
        names.m_changes.push_back({names.m_symbols[k], text, IOP_REN_SYMBOL});
        names.m_symbols[k] = text;
    }
    return lb_writeElfNames(image, names);
}

namespace {
bool debugName(const std::string& name) { return name.compare(0, 6, ".debug") == 0 || name.compare(0, 5, ".line") == 0; }
uint32_t alignUp(uint32_t v, uint32_t a) { return a > 1 ? (v + a - 1) / a * a : v; }
}  // namespace

// The strip option: the debug sections (".debug...", ".line..."), the relocation
// sections that apply to them and the symbols defined in them leave the image; the
// other sections, symbols and relocations are renumbered and the image is laid out
// again.
bool lb_stripDebugInformation(std::vector<uint8_t>& image) {
    LBElfNames names;
    if (!lb_readElfNames(image, names)) return false;
    Image e(image);
    if (!e.locate()) return false;
    const uint32_t shnum = e.m_shnum;
    std::vector<bool> removed(shnum, false);
    for (uint32_t i = 1; i < shnum; ++i) removed[i] = debugName(names.m_sections[i]);
    for (uint32_t i = 1; i < shnum; ++i) {
        uint32_t type = e.get4(e.header(i) + 4), info = e.get4(e.header(i) + 28);
        if ((type == 4 || type == 9) && info < shnum && removed[info]) removed[i] = true;
    }
    if (removed[e.m_symtab] || removed[e.m_strtab] || removed[e.m_shstrndx]) return false;
    std::vector<uint32_t> sectionMap(shnum, 0);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < shnum; ++i)
        if (!removed[i]) sectionMap[i] = kept++;
    // The symbols that stay, locals first as before.
    std::vector<uint32_t> symbolMap(e.m_symCount, 0xFFFFFFFFu);
    std::vector<uint32_t> keptSymbols;
    uint32_t firstGlobal = 0;
    for (uint32_t k = 0; k < e.m_symCount; ++k) {
        uint16_t shndx = names.m_shndx[k];
        if (k != 0 && shndx != 0 && shndx < 0xFF00 && (shndx >= shnum || removed[shndx])) continue;
        symbolMap[k] = static_cast<uint32_t>(keptSymbols.size());
        keptSymbols.push_back(k);
        if ((names.m_info[k] >> 4) == 0) firstGlobal = static_cast<uint32_t>(keptSymbols.size());
    }
    // The new image: the ELF header, the kept sections' contents, the headers.
    std::vector<uint8_t> out(image.begin(), image.begin() + 52);
    std::vector<uint8_t> headers;
    for (uint32_t i = 0; i < shnum; ++i) {
        cm_pollInterrupt();
        if (removed[i]) continue;
        std::vector<uint8_t> h(image.begin() + static_cast<long>(e.header(i)),
                               image.begin() + static_cast<long>(e.header(i)) + 40);
        Image hh(h);
        hh.m_order = e.m_order;
        uint32_t type = e.get4(e.header(i) + 4), offset = e.get4(e.header(i) + 16), size = e.get4(e.header(i) + 20);
        uint32_t link = e.get4(e.header(i) + 24), info = e.get4(e.header(i) + 28), align = e.get4(e.header(i) + 32);
        std::vector<uint8_t> contents;
        if (i != 0 && type != 8) {
            if (!e.in(offset, size)) return false;
            contents.assign(image.begin() + offset, image.begin() + offset + size);
        }
        if (i == e.m_symtab) {
            contents.clear();
            for (uint32_t k : keptSymbols) {
                std::vector<uint8_t> entry(image.begin() + e.m_symOffset + 16ull * k,
                                           image.begin() + e.m_symOffset + 16ull * k + 16);
                uint16_t shndx = names.m_shndx[k];
                if (shndx != 0 && shndx < 0xFF00) cm_set2(&entry[14], static_cast<uint16_t>(sectionMap[shndx]), e.m_order);
                contents.insert(contents.end(), entry.begin(), entry.end());
            }
            info = firstGlobal;
        }
        if (type == 4 || type == 9) {
            uint32_t entrySize = type == 4 ? 12 : 8;
            for (uint32_t at = 0; at + entrySize <= contents.size(); at += entrySize) {
                uint32_t rinfo = cm_get4(&contents[at + 4], e.m_order);
                uint32_t symbol = rinfo >> 8;
                if (symbol >= symbolMap.size() || symbolMap[symbol] == 0xFFFFFFFFu) return false;
                cm_set4(&contents[at + 4], (symbolMap[symbol] << 8) | (rinfo & 0xFF), e.m_order);
            }
            if (info < shnum) info = sectionMap[info];
        }
        if (link != 0 && link < shnum) link = sectionMap[link];
        if (i != 0 && type != 8) {
            while (out.size() % (align > 1 ? align : 1)) out.push_back(0);
            offset = static_cast<uint32_t>(out.size());
            out.insert(out.end(), contents.begin(), contents.end());
            size = static_cast<uint32_t>(contents.size());
        }
        hh.set4(16, offset);
        hh.set4(20, size);
        hh.set4(24, link);
        hh.set4(28, info);
        headers.insert(headers.end(), h.begin(), h.end());
    }
    out.resize(alignUp(static_cast<uint32_t>(out.size()), 4), 0);
    Image o(out);
    o.set4(32, static_cast<uint32_t>(out.size()));
    cm_set2(&out[46], 40, e.m_order);
    cm_set2(&out[48], static_cast<uint16_t>(kept), e.m_order);
    cm_set2(&out[50], static_cast<uint16_t>(sectionMap[e.m_shstrndx]), e.m_order);
    out.insert(out.end(), headers.begin(), headers.end());
    // The string tables are rebuilt too, without the names of what left.
    LBElfNames left;
    if (!lb_readElfNames(out, left) || !lb_writeElfNames(out, left)) return false;
    image.swap(out);
    return true;
}
