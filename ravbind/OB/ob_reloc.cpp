// Relocation lists: loading relocation sections into expressions, the addends of REL
// entries, the type names and the dump.
#include "OB/ob_reloc.h"

#include <new>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <vector>

#include "CM/cm_endian.h"
#include "OB/ob_calc.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "OB/ob_head.h"
#include "OB/ob_modul.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"

namespace {
// Addend fields of REL entries: bytes read at the offset, shift and mask.
struct Field {
    // Width in bytes handed to OBObject::get and set. Two values are not widths: 65535 marks an
    // invalid type, which getRelAddend refuses with 3112, and 0 a type without a field, which
    // yields addend 0 and leaves the code alone.
    uint16_t m_access;
    uint8_t m_shift;
    // Applied to the value as read, before the shift, and used again inverted to clear the field
    // in the code.
    uint32_t m_mask;
};
// The maps below name these entries by index, so the order is fixed: a new field can only go at
// the end. Entry 10, for instance, reads two bytes; 0x1235 & 0x7F0 is 0x230, shifted by 4 it gives
// addend 0x23, and the code keeps 0x1005.
const Field kFields[25] = {
    {65535, 0, 0}, {1, 0, 0xF}, {1, 0, 0xFF}, {2, 0, 0xFF}, {2, 0, 0xFFFF}, {3, 0, 0xFFFFFF},
    {4, 0, 0xFF}, {4, 0, 0xFFFF}, {4, 0, 0xFFFFFFFF}, {2, 0, 0xFFF}, {2, 4, 0x7F0}, {1, 4, 0x70},
    {4, 10, 0xFC00}, {4, 10, 0xFFC00}, {4, 10, 0x3FFFC00}, {1, 4, 0xF0}, {1, 0, 0x3}, {1, 4, 0x30},
    {1, 0, 0x7}, {1, 1, 0xE}, {4, 0, 0xF00FFFF}, {1, 0, 0x7}, {1, 0, 0x3F}, {1, 2, 0xFC}, {0, 0, 0},
};

// The KX map from type code to field entry; flags word 3 and the others differ in
// the 12-, 16- and 20-bit forms.
uint32_t kxField(uint8_t t, uint32_t flags) {
    // Entry 24 says there is no field to read, which is a success. Entry 0, returned below for
    // unknown codes, says the type is invalid. The two must not be swapped.
    if (t == 0x00) return 24;
    if (t >= 0x80 && t <= 0x8D) return 24;
    // The ABS codes 0x41-0x7A use the fields of their DIR codes 0x01-0x3A.
    if (t >= 0x41 && t <= 0x7A) t = static_cast<uint8_t>(t - 0x40);
    else if (t > 0x3A) return 0;
    if (t == 0x01 || t == 0x02) return 8;
    if (t == 0x03) return 2;
    if (t == 0x04) return 9;
    if (t >= 0x05 && t <= 0x09) return 2;
    if (t == 0x21) return 4;
    if (t >= 0x22 && t <= 0x27) return 2;
    if (t >= 0x28 && t <= 0x2A) return 1;
    if (t == 0x2B || t == 0x2C) return 10;
    if (t >= 0x2D && t <= 0x2F) return 12;
    if (t >= 0x30 && t <= 0x33) return 13;
    // With flags 3 the five codes 0x34-0x38 share the 16-bit field, and 0x39 and 0x3A are invalid.
    // Code 0x74, folded to 0x34 above, thus gives entry 14 here and entry 9 (two bytes, mask
    // 0xFFF) with other flags.
    if (flags == 3) return t >= 0x34 && t <= 0x38 ? 14 : 0;
    if (t == 0x34) return 9;
    if (t == 0x35) return 14;
    if (t >= 0x36 && t <= 0x38) return 9;
    if (t == 0x39 || t == 0x3A) return 20;
    return 0;
}

// Tells whether an entry closes the expression that parseTable is collecting. In most families bit
// 7 means that more terms follow, so the KX types 0x80, 0x80, 0x82, 0x41 make one relocation of
// four terms. EM_PT has ordinary types above 0x9F, so there just the high nibbles 8 and 9
// continue: 0xA0 ends an expression although bit 7 is set.
bool endsExpression(uint16_t machine, uint8_t type) {
    if (machine == EM_PT) return (type >> 4) != 8 && (type >> 4) != 9;
    return (type & 0x80) == 0;
}

struct TypeName {
    uint8_t m_code;
    const char* m_name;
};
const TypeName kKxNames[] = {
    {0x00, "R_KX_NONE"}, {0x01, "R_KX_DIR32"}, {0x02, "R_KX_REL32"}, {0x03, "R_KX_DIR8WPN"}, {0x04, "R_KX_IND12W"},
    {0x05, "R_KX_DIR8WPL"}, {0x06, "R_KX_DIR8WPZ"}, {0x07, "R_KX_DIR8BP"}, {0x08, "R_KX_DIR8W"}, {0x09, "R_KX_DIR8L"},
    {0x21, "R_KX_DIR16"}, {0x22, "R_KX_DIR8"}, {0x23, "R_KX_DIR8UL"}, {0x24, "R_KX_DIR8UW"}, {0x25, "R_KX_DIR8U"},
    {0x26, "R_KX_DIR8SW"}, {0x27, "R_KX_DIR8S"}, {0x28, "R_KX_DIR4UL"}, {0x29, "R_KX_DIR4UW"}, {0x2a, "R_KX_DIR4U"},
    {0x2b, "R_KX_PSHA"}, {0x2c, "R_KX_PSHL"}, {0x2d, "R_KX_DIR5U"}, {0x2e, "R_KX_DIR6U"}, {0x2f, "R_KX_DIR6S"},
    {0x30, "R_KX_DIR10S"}, {0x31, "R_KX_DIR10SW"}, {0x32, "R_KX_DIR10SL"}, {0x33, "R_KX_DIR10SQ"},
    {0x34, "R_KX_DIR12U"}, {0x35, "R_KX_DIR16S"}, {0x36, "R_KX_DIR12UW"}, {0x37, "R_KX_DIR12UL"},
    {0x38, "R_KX_DIR12UQ"}, {0x39, "R_KX_DIR20S"}, {0x3a, "R_KX_DIR20SH"}, {0x41, "R_KX_ABS32"},
    {0x42, "R_KX_ABSREL32"}, {0x43, "R_KX_ABS8WPN"}, {0x44, "R_KX_ABSIND12W"}, {0x45, "R_KX_ABS8WPL"},
    {0x46, "R_KX_ABS8WPZ"}, {0x47, "R_KX_ABS8BP"}, {0x48, "R_KX_ABS8W"}, {0x49, "R_KX_ABS8L"}, {0x61, "R_KX_ABS16"},
    {0x62, "R_KX_ABS8"}, {0x63, "R_KX_ABS8UL"}, {0x64, "R_KX_ABS8UW"}, {0x65, "R_KX_ABS8U"}, {0x66, "R_KX_ABS8SW"},
    {0x67, "R_KX_ABS8S"}, {0x68, "R_KX_ABS4UL"}, {0x69, "R_KX_ABS4UW"}, {0x6a, "R_KX_ABS4U"},
    {0x6b, "R_KX_ABSpsha"}, {0x6c, "R_KX_ABSpshl"}, {0x6d, "R_KX_ABS5U"}, {0x6e, "R_KX_ABS6U"},
    {0x6f, "R_KX_ABS6S"}, {0x70, "R_KX_ABS10S"}, {0x71, "R_KX_ABS10SW"}, {0x72, "R_KX_ABS10SL"},
    {0x73, "R_KX_ABS10SQ"}, {0x74, "R_KX_ABS12U"}, {0x75, "R_KX_ABS16S"}, {0x76, "R_KX_ABS12UW"},
    {0x77, "R_KX_ABS12UL"}, {0x78, "R_KX_ABS12UQ"}, {0x79, "R_KX_ABS20S"}, {0x7a, "R_KX_ABS20SH"},
    {0x80, "R_KX_SYM"}, {0x81, "R_KX_OPneg"}, {0x82, "R_KX_OPadd"}, {0x83, "R_KX_OPsub"}, {0x84, "R_KX_OPmul"},
    {0x85, "R_KX_OPdiv"}, {0x86, "R_KX_OPshla"}, {0x87, "R_KX_OPshra"}, {0x88, "R_KX_OPsctsize"},
    {0x89, "R_KX_OPhword"}, {0x8a, "R_KX_OPlword"}, {0x8b, "R_KX_OPhigh"}, {0x8c, "R_KX_OPlow"},
    {0x8d, "R_KX_OPscttop"}, {0x8e, "R_KX_OPbrt"},
};
}  // namespace

// The tables of a list kept on file, in registration order.  A table is found by
// the index of its first relocation (the position index); the one read last is
// kept in the scratch list, and tables that must stay in memory have a list of
// their own.
struct OBKeptRelocations {
    // In a table it means that no file holds its entries; in m_nextFile it means that no source
    // was announced for the next table.
    static const uint32_t kNoFile = 0xFFFFFFFFu;
    struct Table {
        uint32_t m_first = 0;  // index of its first relocation in the whole list
        uint32_t m_count = 0;  // its relocations
        uint32_t m_fileNumber = kNoFile;
        uint32_t m_fileOffset = 0;
        uint32_t m_entrySize = 0;
        uint32_t m_entries = 0;
        // Not owned. listOf passes the module to parseTable at every reading, to turn symbol
        // indexes into symbols again, so the module has to outlive the table.
        const OBModule* m_module = nullptr;
        CMPosition m_piece = nullptr;
        uint8_t m_order = 0;
        uint16_t m_machine = 0;
        uint32_t m_flags = 0;
        // Once set, this list answers for the table and the file is not read again. pin sets it
        // without touching m_fileNumber, so a file number alone does not mean that the table is
        // still on file.
        std::unique_ptr<OBRelocationList> m_memory;
    };
    explicit OBKeptRelocations(uint32_t mode) : m_mode(mode) {}

    uint32_t m_mode;
    std::vector<Table> m_tables;
    // The sum of the m_count of the tables. Each table's m_first is the sum of the counts before
    // it, and insert, remove and removeAfter must keep both true, because tableOf searches by
    // m_first.
    uint32_t m_count = 0;
    // Source of the next table, set by setNextTableSource and used up by the next
    // makeRelocationTable.
    uint32_t m_nextFile = kNoFile;
    uint32_t m_nextOffset = 0;
    size_t m_loaded = SIZE_MAX;  // the table the scratch list holds
    std::unique_ptr<OBRelocationList> m_scratch;
    std::vector<uint8_t> m_buffer;

    // Finds the first table that starts past i and takes the one before it; i must be below
    // m_count. A table emptied by remove shares its m_first with its successor and is passed over:
    // with starts 0, 40, 40, 90 position 40 gives table 2, not the empty table 1. With no tables
    // at all the result wraps to SIZE_MAX.
    size_t tableOf(uint32_t i) const {
        auto after = std::upper_bound(m_tables.begin(), m_tables.end(), i,
                                      [](uint32_t v, const Table& t) { return v < t.m_first; });
        return static_cast<size_t>(after - m_tables.begin()) - 1;
    }
    // The new table starts at the current total, so tables stay sorted by m_first. The reference
    // holds until the next append, which may move the vector's elements.
    Table& append(uint32_t count) {
        m_tables.emplace_back();
        Table& t = m_tables.back();
        t.m_first = m_count;
        t.m_count = count;
        m_count += count;
        return t;
    }
    // The list that holds table k's relocations: its own, or the scratch list read
    // from the file.  A table that cannot be read again reads as empty after 3303.
    OBRelocationList& listOf(size_t k) {
        Table& t = m_tables[k];
        if (t.m_memory) return *t.m_memory;
        if (m_loaded == k) return *m_scratch;
        if (!m_scratch) m_scratch.reset(new OBRelocationList(m_mode));
        // There is one scratch list, so reading table k discards the table read before it, and
        // handles into that one end here.
        m_scratch->deleteAll();
        // Set before the reading, so a table that fails is remembered as loaded and empty. Further
        // accesses then return at the test above and do not repeat the reading and its message.
        m_loaded = k;
        uint32_t bytes = t.m_entrySize * t.m_entries;
        m_buffer.resize(bytes);
        if (!OBObjectEx::readFileBytes(t.m_fileNumber, t.m_fileOffset, m_buffer.data(), bytes)) {
            CMMessage::instance().putMessage(3303, OBObjectEx::fileNameOf(t.m_fileNumber));
            return *m_scratch;
        }
        // Without a target parseTable skips the check of field offsets, which makeRelocationTable
        // has already run against the section. Kind 2 takes the addends from the entries, so the
        // code is not needed. The count must match the one found at load, because the starts of
        // the later tables were computed from it.
        if (m_scratch->parseTable(*t.m_module, nullptr, t.m_piece, m_buffer.data(), t.m_entrySize, t.m_entries,
                                  t.m_order, 2, t.m_machine, t.m_flags) != 0 ||
            m_scratch->getCount() != t.m_count) {
            CMMessage::instance().internalError("7530", "OB/ob_reloc", __LINE__, "Illegal relocation table",
                                                "listOf()");
            m_scratch->deleteAll();
        }
        return *m_scratch;
    }
    // Table k from now on in memory, where an edit stays.
    OBRelocationList& pin(size_t k) {
        // An edit made in the scratch list would be lost as soon as another table is read. The
        // table therefore takes the scratch list over as its own, and the methods that change a
        // relocation go through here first.
        Table& t = m_tables[k];
        if (t.m_memory) return *t.m_memory;
        // Called for its effect: afterwards m_scratch holds table k, whether it was read now or
        // before.
        listOf(k);
        t.m_memory = std::move(m_scratch);
        // The scratch pointer is null after the move. If m_loaded still named k, listOf could try
        // to answer from it; SIZE_MAX makes the next reading create a new scratch list.
        m_loaded = SIZE_MAX;
        return *t.m_memory;
    }
    uint32_t add(CMPosition piece, const OBRelocationTerm* terms, uint32_t count) {
        // Single relocations are collected in one memory table at the end. A last table that came
        // from a file is not extended even when it is pinned, since its file number stays set; a
        // new one is opened after it.
        if (m_tables.empty() || m_tables.back().m_fileNumber != kNoFile || !m_tables.back().m_memory) {
            // Appended with count 0, so taking it off again after a failed allocation leaves
            // m_count right.
            Table& t = append(0);
            t.m_memory.reset(new (std::nothrow) OBRelocationList(m_mode));
            if (!t.m_memory) {
                m_tables.pop_back();
                CMMessage::instance().putMessage(3320);
                return 3320;
            }
        }
        Table& t = m_tables.back();
        uint32_t status = t.m_memory->add(piece, terms, count);
        // The counts advance by one relocation, not by its terms, and not at all when the table's
        // list refused it.
        if (status == 0) {
            ++t.m_count;
            ++m_count;
        }
        return status;
    }
    // Into the table that holds position at, or appended past the last.
    uint32_t insert(uint32_t at, CMPosition piece, const OBRelocationTerm* terms, uint32_t count) {
        if (at >= m_count) return add(piece, terms, count);
        // A position equal to a table's start belongs to that table, so the relocation goes in at
        // its local position 0 and not at the end of the table before.
        size_t k = tableOf(at);
        uint32_t status = pin(k).insert(at - m_tables[k].m_first, piece, terms, count);
        if (status != 0) return status;
        ++m_tables[k].m_count;
        // With tables starting at 0 and 40, an insertion at position 10 moves the second start to
        // 41. Without this tableOf would give position 40, now the last of the first table, to the
        // second.
        for (size_t j = k + 1; j < m_tables.size(); ++j) ++m_tables[j].m_first;
        ++m_count;
        return 0;
    }
    void remove(uint32_t i) {
        if (i >= m_count) return;
        size_t k = tableOf(i);
        pin(k).remove(i - m_tables[k].m_first);
        // A table may fall to count 0 and still stay in the vector; tableOf passes over it.
        --m_tables[k].m_count;
        for (size_t j = k + 1; j < m_tables.size(); ++j) --m_tables[j].m_first;
        --m_count;
    }
    // Whole tables that start at or past count go first, then the one that straddles it is pinned
    // and cut. With starts 0, 40, 90 and 120 relocations, removeAfter(50) drops the third table,
    // leaving 90, and trims the second to 10.
    void removeAfter(uint32_t count) {
        while (!m_tables.empty() && m_tables.back().m_first >= count) {
            m_count -= m_tables.back().m_count;
            // A table appended later gets the same index. With m_loaded left standing, listOf
            // would hand out the dropped table's relocations for it.
            if (m_loaded == m_tables.size() - 1) m_loaded = SIZE_MAX;
            m_tables.pop_back();
        }
        // Nothing to cut: return before pin, which would bring the last table into memory for no
        // reason.
        if (m_tables.empty() || m_count <= count) return;
        Table& t = m_tables.back();
        pin(m_tables.size() - 1).removeAfter(count - t.m_first);
        t.m_count = count - t.m_first;
        m_count = count;
    }
    void clear() {
        m_tables.clear();
        m_count = 0;
        m_loaded = SIZE_MAX;
        if (m_scratch) m_scratch->deleteAll();
    }
};


const char* OBRelocationList::getTypeName(uint16_t machine, uint8_t type) {
    // Names are kept for EM_KX alone. Other machines, and codes missing from the table, give null,
    // so a caller must test the result before printing it.
    if (machine != EM_KX) return nullptr;
    for (const TypeName& t : kKxNames)
        if (t.m_code == type) return t.m_name;
    return nullptr;
}

namespace {
// The other families' maps from type code to field entry, as ranges; codes outside
// every range map to entry 0 (invalid).
struct FieldRange {
    // Both bounds are inclusive, and m_entry is an index into kFields.
    uint8_t m_low, m_high, m_entry;
};
const FieldRange kVn3[] = {{0x00, 0x00, 24}, {0x01, 0x01, 8}, {0x11, 0x12, 4}, {0x18, 0x19, 2}, {0x1e, 0x1e, 2},
                           {0x20, 0x20, 2}, {0x21, 0x21, 11}, {0x51, 0x52, 4}, {0x58, 0x59, 2}, {0x5e, 0x5e, 2},
                           {0x60, 0x60, 2}, {0x61, 0x61, 11}, {0x80, 0x8d, 24}};
const FieldRange kVn3h[] = {{0x00, 0x00, 24}, {0x01, 0x01, 8}, {0x03, 0x05, 8}, {0x0b, 0x10, 5}, {0x11, 0x11, 4},
                            {0x15, 0x17, 4}, {0x18, 0x19, 2}, {0x1c, 0x1e, 2}, {0x1f, 0x1f, 4}, {0x20, 0x20, 2},
                            {0x21, 0x21, 11}, {0x43, 0x45, 8}, {0x4b, 0x50, 5}, {0x51, 0x51, 4}, {0x55, 0x57, 4},
                            {0x58, 0x59, 2}, {0x5c, 0x5e, 2}, {0x5f, 0x5f, 4}, {0x60, 0x60, 2}, {0x61, 0x61, 11},
                            {0x80, 0x8d, 24}};
const FieldRange kVns[] = {{0x00, 0x00, 24}, {0x01, 0x0a, 8}, {0x11, 0x11, 4}, {0x13, 0x17, 4}, {0x18, 0x1e, 2},
                           {0x1f, 0x1f, 4}, {0x20, 0x20, 2}, {0x21, 0x21, 11}, {0x22, 0x22, 1}, {0x23, 0x23, 15},
                           {0x24, 0x26, 16}, {0x27, 0x29, 17}, {0x2a, 0x2b, 18}, {0x2c, 0x2c, 19}, {0x41, 0x4a, 8},
                           {0x51, 0x51, 4}, {0x53, 0x57, 4}, {0x58, 0x5e, 2}, {0x5f, 0x5f, 4}, {0x60, 0x60, 2},
                           {0x61, 0x61, 11}, {0x62, 0x62, 1}, {0x63, 0x63, 15}, {0x64, 0x66, 16}, {0x67, 0x69, 17},
                           {0x6a, 0x6b, 18}, {0x6c, 0x6c, 19}, {0x80, 0x8d, 24}};
// These ranges cover all 256 codes, so a lookup for EM_PT does not end in entry 0: a type without
// a field here gives entry 24 and addend 0. kVn3, kVn3h, kVns and kWz have gaps, and a code in a
// gap is refused.
const FieldRange kPt[] = {{0x00, 0x20, 24}, {0x21, 0x21, 4}, {0x22, 0x22, 8}, {0x23, 0x23, 5}, {0x24, 0x24, 2},
                          {0x25, 0x25, 4}, {0x26, 0x26, 5}, {0x27, 0x2a, 4}, {0x2b, 0x9f, 24}, {0xa0, 0xa0, 2},
                          {0xa1, 0xa2, 4}, {0xa3, 0xa4, 5}, {0xa5, 0xa5, 8}, {0xa6, 0xa6, 2}, {0xa7, 0xa7, 4},
                          {0xa8, 0xa9, 5}, {0xaa, 0xcf, 24}, {0xd0, 0xd0, 2}, {0xd1, 0xd2, 4}, {0xd3, 0xd4, 5},
                          {0xd5, 0xd5, 8}, {0xd6, 0xd6, 2}, {0xd7, 0xd7, 4}, {0xd8, 0xd9, 5}, {0xda, 0xff, 24}};
const FieldRange kPy[] = {{0x00, 0x00, 24}, {0x01, 0x01, 4}, {0x02, 0x02, 5}, {0x03, 0x03, 8}, {0x04, 0x04, 2},
                          {0x05, 0x05, 4}, {0x06, 0x06, 2}, {0x07, 0x07, 4}, {0x08, 0x08, 2}, {0x09, 0x09, 4},
                          {0x0a, 0x0f, 24}, {0x10, 0x11, 2}, {0x12, 0x13, 4}, {0x14, 0x15, 5}, {0x16, 0x16, 21},
                          {0x17, 0x17, 1}, {0x18, 0x18, 15}, {0x19, 0x19, 22}, {0x1a, 0x1a, 23}, {0x1b, 0x40, 24},
                          {0x41, 0x41, 4}, {0x42, 0x42, 5}, {0x43, 0x43, 8}, {0x44, 0x44, 2}, {0x45, 0x45, 4},
                          {0x46, 0x46, 2}, {0x47, 0x47, 4}, {0x48, 0x48, 2}, {0x49, 0x49, 4}, {0x4a, 0x4f, 24},
                          {0x50, 0x51, 2}, {0x52, 0x53, 4}, {0x54, 0x55, 5}, {0x56, 0x56, 21}, {0x57, 0x57, 1},
                          {0x58, 0x58, 15}, {0x59, 0x59, 22}, {0x5a, 0x5a, 23}, {0x5b, 0xff, 24}};
const FieldRange kWz[] = {{0x00, 0x00, 24}, {0x01, 0x01, 8}, {0x02, 0x02, 5}, {0x03, 0x05, 4}, {0x06, 0x08, 2},
                          {0x09, 0x09, 5}, {0x0a, 0x0a, 4}, {0x0b, 0x0b, 2}, {0x0c, 0x0d, 4}, {0x0e, 0x0f, 2},
                          {0x10, 0x10, 8}, {0x11, 0x11, 4}, {0x12, 0x12, 21}, {0x41, 0x41, 8}, {0x42, 0x42, 5},
                          {0x43, 0x45, 4}, {0x46, 0x48, 2}, {0x49, 0x49, 5}, {0x4a, 0x4a, 4}, {0x4b, 0x4b, 2},
                          {0x4c, 0x4d, 4}, {0x4e, 0x4f, 2}, {0x50, 0x50, 8}, {0x51, 0x51, 4}, {0x52, 0x52, 21},
                          {0x80, 0x94, 24}};

// The size comes from the array's type, so a range added to a table is searched without a count to
// adjust. The first range that fits wins; ranges must therefore not overlap.
template <size_t N>
uint32_t lookup(const FieldRange (&table)[N], uint8_t type) {
    for (const FieldRange& r : table)
        if (type >= r.m_low && type <= r.m_high) return r.m_entry;
    return 0;
}
}  // namespace

// 0 done, 3112 an invalid type, 4000 a machine without a map.
uint32_t OBRelocationList::getRelAddend(OBObject& code, uint32_t offset, uint8_t type, uint16_t machine,
                                        uint32_t flags, int32_t& addend) {
    // Set first, so that every early return leaves a defined addend.
    addend = 0;
    // Outside EM_PT and EM_WZ the types 0x8E-0xDF are refused and those from 0xE0 up pass with
    // addend 0. This comes before the switch, so for such types a machine without a map gets one
    // of these two answers and not 4000.
    if (machine != EM_PT && machine != EM_WZ && type > 0x8D) return type >= 0xE0 ? 0 : 3112;
    uint32_t entry;
    switch (machine) {
    case EM_KX: entry = kxField(type, flags); break;
    case EM_VN3: entry = lookup(kVn3, type); break;
    case EM_VN3H: entry = lookup(kVn3h, type); break;
    case EM_VNS: entry = lookup(kVns, type); break;
    case EM_PT: entry = lookup(kPt, type); break;
    case EM_PQ: case EM_PY: entry = lookup(kPy, type); break;
    case EM_WZ: entry = type > 0x95 ? 0 : lookup(kWz, type); break;
    default: return 4000;
    }
    const Field& f = kFields[entry];
    // Order matters little here, but both tests must come before get: neither 0 nor 65535 is a
    // number of bytes it can be asked for.
    if (f.m_access == 0) return 0;
    if (f.m_access > 4) return 3112;
    uint32_t value;
    if (!code.get(offset, f.m_access, value)) return 3112;  // a field past the piece's end
    // The field is not sign-extended: 0xFF in an 8-bit field gives 255, not -1.
    addend = static_cast<int32_t>(value & f.m_mask) >> f.m_shift;
    // The addend moves out of the code into the relocation, and the field is left zero. A second
    // reading of the same field would find 0, which is why tables of this kind cannot be parsed
    // again from their file.
    code.set(offset, f.m_access, value & ~f.m_mask);
    return 0;
}

CMPosition OBRelocation::module() const { return OBSectionSubList::moduleOf(m_record->m_piece); }

// Total number of terms, the head included. It starts at 2 because a relocation with REST set has
// at least one term in m_rest; without REST, m_rest is no valid index and this must not be called.
// The run ends at the term marked m_last.
uint32_t OBRelocation::restCount() const {
    uint32_t count = 2;
    for (uint32_t at = m_record->m_rest; !m_list->m_rest[at].m_last; ++at) ++count;
    return count;
}

// Term 0 lies in the record and term k in m_rest at m_rest + k - 1. Second symbols are rare enough
// to live in a side map keyed by slot and term number. The lookup uses at(), which throws when the
// key is absent, so the flag in the term and the entry in the map have to change together.
OBRelocationTerm OBRelocation::storedTerm(uint32_t k) const {
    const OBRelocationRecord& r = *m_record;
    OBRelocationTerm t;
    bool second;
    if (k == 0) {
        t = ob_termOf(r);
        second = r.m_bits & OBRelocationRecord::SECOND;
    } else {
        const OBRelocationList::StoredTerm& s = m_list->m_rest[r.m_rest + k - 1];
        t = ob_termOf(s);
        second = s.m_second;
    }
    if (second) t.m_symbol2 = m_list->m_secondSymbols.at(OBRelocationList::secondKey(m_slot, k));
    return t;
}

// Changes the map alone; the flag in the record or stored term is the caller's part. The had
// argument spares a search of the map when the term had no second symbol to erase.
void OBRelocationList::setSecondSymbol(uint32_t i, uint32_t k, CMPosition symbol, bool had) {
    if (symbol)
        m_secondSymbols[secondKey(i, k)] = symbol;
    else if (had)
        m_secondSymbols.erase(secondKey(i, k));
}

void OBRelocationList::setTerm(uint32_t index, uint32_t k, const OBRelocationTerm& term) {
    uint32_t i = index;
    // For a list kept on file this pins the table and turns i into a position within it. The
    // table's own list is not kept on file, so the call below runs the rest of the method there.
    OBRelocationList& list = edited(i);
    if (&list != this) {
        list.setTerm(i, k, term);
        return;
    }
    uint32_t slot = slotOf(i);
    Record& r = m_relocations[slot];
    if (k == 0) {
        // The old SECOND bit is read here, before the assignment below replaces it.
        setSecondSymbol(slot, 0, term.m_symbol2, r.m_bits & Record::SECOND);
        ob_keepTerm(r, term);
        r.m_bits = static_cast<uint8_t>((r.m_bits & ~Record::SECOND) | (term.m_symbol2 ? Record::SECOND : 0));
        return;
    }
    StoredTerm& s = m_rest[r.m_rest + k - 1];
    setSecondSymbol(slot, k, term.m_symbol2, s.m_second);
    s.take(term);
}

uint32_t OBRelocationList::replace(uint32_t index, const OBRelocationTerm* terms, uint32_t count) {
    // Counts edits that may move a field, apart from m_placeChanges, which counts changes of which
    // relocation stands at which position.
    ++m_offsetChanges;
    if (count == 0) return 0;
    uint32_t i = index;
    OBRelocationList& list = edited(i);
    if (&list != this) return list.replace(i, terms, count);
    if (i >= getCount()) return 0;
    const uint32_t slot = slotOf(i);
    // The old term count is needed three times: to see whether the new terms fit, to clear the old
    // second symbols and to correct the total. It has to be taken before the record changes.
    const uint32_t old = get(i).termCount();
    try {
        Record& r = m_relocations[slot];
        uint32_t rest = r.m_rest;
        // The old run in m_rest has old - 1 places and is reused when the new terms fit. Going
        // from three terms to two reuses it; going from three to four appends three new places at
        // the end and leaves the old run unused.
        if (count > old || !(r.m_bits & Record::REST)) rest = static_cast<uint32_t>(m_rest.size());
        // Growing comes before any change to the record, so a failure here leaves the relocation
        // as it was.
        if (count > 1 && rest == m_rest.size()) m_rest.resize(m_rest.size() + count - 1);
        // Cleared for the old number of terms, not the new one. Entries of terms that no longer
        // exist would otherwise stay in the map under this slot.
        for (uint32_t k = 0; k < old; ++k) m_secondSymbols.erase(secondKey(slot, k));
        ob_keepTerm(r, terms[0]);
        r.m_bits = static_cast<uint8_t>(r.m_bits & ~(Record::SECOND | Record::REST));
        if (terms[0].m_symbol2) {
            r.m_bits |= Record::SECOND;
            m_secondSymbols[secondKey(slot, 0)] = terms[0].m_symbol2;
        }
        if (count > 1) {
            r.m_bits |= Record::REST;
            r.m_rest = rest;
        }
        for (uint32_t k = 1; k < count; ++k) {
            StoredTerm& stored = m_rest[rest + k - 1];
            stored.take(terms[k]);
            stored.m_last = k + 1 == count;
            if (terms[k].m_symbol2) m_secondSymbols[secondKey(slot, k)] = terms[k].m_symbol2;
        }
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return 3320;
    }
    m_totalTerms = m_totalTerms - old + count;
    return 0;
}

uint32_t OBRelocationList::add(CMPosition piece, const OBRelocationTerm* terms, uint32_t count) {
    ++m_placeChanges;
    static_assert(sizeof(Record) == 32, "a relocation of one term takes 32 bytes");
    if (count == 0) return 0;
    if (m_kept) return m_kept->add(piece, terms, count);
    // The position is where the relocation stands in the list, the index is its slot in
    // m_relocations. They differ once something was removed: with ten slots of which two are out
    // of the order, the new relocation gets position 8 and slot 10. Side tables are keyed by slot.
    uint32_t position = getCount();
    uint32_t index = static_cast<uint32_t>(m_relocations.size());
    try {
        const OBRelocationTerm& head = terms[0];
        Record r;
        r.m_piece = piece;
        ob_keepTerm(r, head);
        if (head.m_symbol2) r.m_bits |= Record::SECOND;
        if (count > 1) {
            r.m_bits |= Record::REST;
            // The further terms are pushed below, starting at what is now the end of m_rest.
            r.m_rest = static_cast<uint32_t>(m_rest.size());
        }
        m_relocations.push_back(r);
        if (head.m_symbol2) m_secondSymbols[secondKey(index, 0)] = head.m_symbol2;
        for (uint32_t k = 1; k < count; ++k) {
            const OBRelocationTerm& t = terms[k];
            StoredTerm stored;
            stored.take(t);
            stored.m_last = k + 1 == count;
            m_rest.push_back(stored);
            if (t.m_symbol2) m_secondSymbols[secondKey(index, k)] = t.m_symbol2;
        }
        // An unordered list needs no entry, because there the slot is the position. In an ordered
        // one the relocation exists for readers only once its slot is in m_order.
        if (m_ordered) {
            closeGap();
            m_order.push_back(index);
            m_indexStale = true;
        }
    } catch (const std::bad_alloc&) {
        // Back to the count before the call, so that no half-entered relocation can be read.
        removeAfter(position);
        CMMessage::instance().putMessage(3320);
        return 3320;
    }
    return 0;
}

namespace {
// The field a relocation type writes, from the family's table (a type the
// table does not know writes nothing that could be checked here).
bool fieldInSection(uint16_t machine, uint32_t flags, uint8_t type, uint32_t offset, uint32_t size) {
    // Tested first so that size - offset below cannot wrap. With size 10 and offset 8 two bytes
    // remain, and a field of four is refused.
    if (offset >= size) return false;
    const OBRelocFamily* family = ob_relocFamily(machine);
    const OBRelocRecipe* recipe = family ? ob_findRecipe(*family, type, flags) : nullptr;
    // A type without a recipe has width 0, so for it the offset alone decides.
    uint32_t width = recipe ? recipe->m_size : 0;
    return width <= size - offset;
}
}  // namespace

// Reads count entries and adds one relocation for each finished expression. Kind 2 has the addend
// in the entry, at bytes 8-11; kind 3 has it in the code, so it needs a target, and getRelAddend
// clears the field there. The table enters whole or not at all: each error takes the list back to
// its earlier count before the status is returned.
uint32_t OBRelocationList::parseTable(const OBModule& moduleRecord, OBObject* target, CMPosition targetPiece,
                                      const uint8_t* entries, uint32_t entrySize, uint32_t count, uint8_t order,
                                      int kind, uint16_t machine, uint32_t flags) {
    if (count == 0) return 0;
    if (kind != 2 && kind != 3) return 4000;
    // The terms of the expression being read; most expressions have one.
    std::vector<OBRelocationTerm> terms;
    uint32_t made = 0;
    uint32_t before = getCount();
    for (uint32_t i = 0; i < count; ++i) {
        if ((i & 0xFFF) == 0) cm_pollInterrupt();
        // The cast makes the product a size_t, so the place of a late entry in a large table is
        // not computed in 32 bits.
        const uint8_t* e = entries + static_cast<size_t>(entrySize) * i;
        OBRelocationTerm t;
        t.m_offset = cm_get4(e, order);
        // The low 8 bits are the type, the upper 24 the symbol index: 0x00001201 is type 0x01 with
        // symbol 0x12.
        uint32_t info = cm_get4(e + 4, order);
        // A field that does not lie in the section it edits is no place in it:
        // the object is corrupt (relocating there would write outside the code).
        if (target && !fieldInSection(machine, flags, static_cast<uint8_t>(info & 0xFF), t.m_offset,
                                      target->getSize())) {
            removeAfter(before);
            return 4000;
        }
        t.m_type = static_cast<uint8_t>(info & 0xFF);
        t.m_more = 1;
        // A symbol index past the module's symbol table names nothing: the object
        // is corrupt.
        uint32_t index = info >> 8;
        t.m_symbol = moduleRecord.getSymbolIndex(index);
        // Index 0 is the entry that names no symbol and is accepted with a null symbol; any other
        // index has to be found.
        if (index != 0 && !t.m_symbol) {
            removeAfter(before);
            return 4000;
        }
        if (kind == 2) {
            t.m_addend = static_cast<int32_t>(cm_get4(e + 8, order));
        } else {
            uint32_t status = target ? getRelAddend(*target, t.m_offset, t.m_type, machine, flags, t.m_addend) : 4000;
            if (status != 0) {
                removeAfter(before);
                return status;
            }
        }
        // These KX types carry a second symbol index in bits 8-31 of the addend: 0x00000503 names
        // symbol 5. Index 0 means there is none. The addend itself is stored unchanged, with those
        // bits still in it.
        if (machine == EM_KX && ((t.m_type >= 0x2D && t.m_type <= 0x34) || t.m_type == 0x36 || t.m_type == 0x37 ||
                                 t.m_type == 0x3A)) {
            uint32_t aux = (static_cast<uint32_t>(t.m_addend) >> 8) & 0xFFFFFF;
            t.m_symbol2 = aux ? moduleRecord.getSymbolIndex(aux) : nullptr;
        }
        if (!endsExpression(machine, t.m_type)) {
            terms.push_back(t);
            continue;
        }
        // Every collected term starts with m_more 1, and the one that closes the expression is set
        // to 0.
        t.m_more = 0;
        terms.push_back(t);
        uint32_t status = add(targetPiece, terms.data(), static_cast<uint32_t>(terms.size()));
        terms.clear();
        if (status != 0) {
            removeAfter(before);
            return 3320;
        }
        ++made;
    }
    // The last entry says another term follows, yet none does: its type is not
    // one that ends an expression, so the table cannot be read as written.
    if (!terms.empty()) {
        removeAfter(before);
        return 3112;
    }
    if (made == 0) return 4000;
    // Each entry became exactly one term, so the entry count is the number of terms. It is added
    // here at the end, and the failures above have nothing to take back from the total.
    m_totalTerms += count;
    return 0;
}

uint32_t OBRelocationList::insert(uint32_t at, CMPosition piece, const OBRelocationTerm* terms, uint32_t count) {
    ++m_placeChanges;
    if (count == 0) return 0;
    if (m_kept) return m_kept->insert(at, piece, terms, count);
    uint32_t total = getCount();
    if (at >= total) return add(piece, terms, count);
    // The relocation is first added at the end like any other and then moved by its slot number
    // alone. Records, terms and side tables stay where they are.
    uint32_t status = add(piece, terms, count);
    if (status != 0) return status;
    try {
        if (!m_ordered) {
            // The first insertion turns the list into an ordered one. The new relocation already
            // has its slot, so the identity order built here includes it as the last element; in a
            // list already ordered, add has appended it.
            m_order.resize(m_relocations.size());
            for (uint32_t i = 0; i < m_order.size(); ++i) m_order[i] = i;
            m_ordered = true;
        }
    } catch (const std::bad_alloc&) {
        removeAfter(total);
        CMMessage::instance().putMessage(3320);
        return 3320;
    }
    // The new relocation's slot is the order's last; bring it to its position.
    closeGap();
    // With order 0 1 2 3 4, where 4 is the new slot, inserting at position 1 gives 0 4 1 2 3.
    std::rotate(m_order.begin() + at, m_order.end() - 1, m_order.end());
    m_indexStale = true;
    return 0;
}

// Takes the position out of the order and leaves the record in its slot, so other slots keep their
// numbers and the side tables need no change. Removed positions are gathered in one gap inside
// m_order, so a run of removals close to each other moves few elements.
void OBRelocationList::remove(uint32_t i) {
    ++m_placeChanges;
    if (m_kept) {
        m_kept->remove(i);
        return;
    }
    if (i >= getCount()) return;
    if (!m_ordered) {
        m_order.resize(m_relocations.size());
        for (uint32_t k = 0; k < m_order.size(); ++k) m_order[k] = k;
        m_ordered = true;
        m_indexStale = true;
    }
    // Read while position i still leads to the relocation being removed; after the gap moves, i
    // names its successor.
    m_totalTerms -= get(i).termCount();
    // A valid index is corrected in place and not rebuilt, which keeps alternating removals and
    // searches cheap. Both lookups here need the order as it was before the removal.
    if (!m_indexStale) {
        uint32_t at = indexedPositionOf(i);
        m_indexOfSlot[slotOf(i)] = m_indexedCount;  // no place any more
        ++m_removedSinceIndex;
        // The tree counts from 1, so position at is node at + 1. Adding the lowest set bit climbs
        // through the nodes whose ranges contain it: from node 3 to 4, then 8.
        for (uint32_t k = at + 1; k <= m_indexedCount; k += k & (0u - k)) --m_livePositions[k];
    }
    // Bring the gap to position i, then widen it over i.
    if (!m_gapSize) {
        m_gapAt = i;
    } else if (i < m_gapAt) {
        // Source and target may overlap and the entries move towards the end, so they are copied
        // from the back. The other direction below copies from the front for the same reason.
        std::move_backward(m_order.begin() + i, m_order.begin() + m_gapAt, m_order.begin() + m_gapAt + m_gapSize);
        m_gapAt = i;
    } else if (i > m_gapAt) {
        std::move(m_order.begin() + m_gapAt + m_gapSize, m_order.begin() + i + m_gapSize, m_order.begin() + m_gapAt);
        m_gapAt = i;
    }
    ++m_gapSize;
}

// Makes storage index and position the same again. No position changes by this, so the slot index
// stays valid and is not marked stale.
void OBRelocationList::closeGap() {
    if (!m_gapSize) return;
    m_order.erase(m_order.begin() + m_gapAt, m_order.begin() + m_gapAt + m_gapSize);
    m_gapAt = 0;
    m_gapSize = 0;
}

// Turns a present position into the position the relocation had when the index was built. With
// five indexed positions of which position 1 was removed, i = 1 gives 2: step 4 counts three live
// and is too far, step 2 counts one and is taken, and step 1 would pass the position sought.
uint32_t OBRelocationList::indexedPositionOf(uint32_t i) const {
    // the (i + 1)-th live position: descend the tree by powers of two
    uint32_t at = 0;
    uint32_t step = 1;
    while (step * 2 <= m_indexedCount) step *= 2;
    for (; step; step /= 2)
        if (at + step <= m_indexedCount && m_livePositions[at + step] <= i) {
            at += step;
            i -= m_livePositions[at];
        }
    return at;
}

// The reverse of slotOf: the present position of a slot, or getCount() when the slot has no place
// in the list. The index is built at the first search after a change that made it stale, and later
// removals are subtracted through the tree.
uint32_t OBRelocationList::indexOfSlotIndexed(uint32_t slot) const {
    if (m_kept || !m_ordered) {
        uint32_t count = getCount();
        return slot < count ? slot : count;
    }
    if (m_indexStale) {
        uint32_t count = getCount();
        // Filled with the count, which means no place, so slots that have left the order are told
        // apart from the ones entered below.
        m_indexOfSlot.assign(m_relocations.size(), count);
        for (uint32_t i = 0; i < count; ++i) m_indexOfSlot[slotOf(i)] = i;
        m_indexedCount = count;
        m_removedSinceIndex = 0;
        // every position live: node k counts the lowest set bit of k
        m_livePositions.resize(count + 1);
        for (uint32_t k = 1; k <= count; ++k) m_livePositions[k] = k & (0u - k);
        m_indexStale = false;
    }
    if (slot < m_indexOfSlot.size()) {
        uint32_t at = m_indexOfSlot[slot];
        // Also excludes slots that remove marked with m_indexedCount.
        if (at < m_indexedCount) {
            if (!m_removedSinceIndex) return at;
            // Clearing the lowest set bit walks down the nodes that together cover the positions
            // before at. A slot indexed at 5 with positions 1 and 3 removed since then has three
            // live ones ahead and now stands at 3.
            uint32_t before = 0;  // live positions ahead of at
            for (uint32_t k = at; k; k -= k & (0u - k)) before += m_livePositions[k];
            return before;
        }
    }
    return getCount();
}

void* OBRelocationList::getOptimizeInfo(uint32_t i) const {
    if (m_kept) {
        if (i >= m_kept->m_count) return nullptr;
        size_t k = m_kept->tableOf(i);
        const OBKeptRelocations::Table& t = m_kept->m_tables[k];
        // A table read back from its file has had no record hung on it.
        return t.m_memory ? t.m_memory->getOptimizeInfo(i - t.m_first) : nullptr;
    }
    if (i >= getCount()) return nullptr;
    uint32_t slot = slotOf(i);
    // The vector is indexed by slot and grows when a record is first set, so it may be shorter
    // than the list; a slot beyond it has no record.
    return slot < m_optimizeInfo.size() ? m_optimizeInfo[slot] : nullptr;
}

void OBRelocationList::freeOptimizeInfo() {
    if (m_kept)
        for (OBKeptRelocations::Table& t : m_kept->m_tables)
            if (t.m_memory) t.m_memory->freeOptimizeInfo();
    for (void*& record : m_optimizeInfo) {
        std::free(record);
        // The pointers are cleared because deleteAll and removeAfter free these entries again, and
        // freeing null does nothing.
        record = nullptr;
    }
}

// The list takes the record over and releases it with std::free, so it must come from malloc or a
// relative of it. For a list kept on file the table is pinned, since a pointer hung on the scratch
// list would go at the next reading.
void OBRelocationList::setOptimizeInfo(uint32_t i, void* record) {
    uint32_t k = i;
    OBRelocationList& list = edited(k);
    if (&list != this) {
        list.setOptimizeInfo(k, record);
        return;
    }
    uint32_t slot = slotOf(k);
    if (slot >= m_optimizeInfo.size()) {
        // Clearing what was never set needs no storage.
        if (!record) return;
        m_optimizeInfo.resize(m_relocations.size(), nullptr);
    }
    m_optimizeInfo[slot] = record;
}

// Works like getOptimizeInfo, with NO_INSTRUCTION_TOP for a position out of range, a slot beyond
// the vector and a table that was not pinned.
uint32_t OBRelocationList::getInstructionTop(uint32_t i) const {
    if (m_kept) {
        if (i >= m_kept->m_count) return NO_INSTRUCTION_TOP;
        size_t k = m_kept->tableOf(i);
        const OBKeptRelocations::Table& t = m_kept->m_tables[k];
        return t.m_memory ? t.m_memory->getInstructionTop(i - t.m_first) : NO_INSTRUCTION_TOP;
    }
    if (i >= getCount()) return NO_INSTRUCTION_TOP;
    uint32_t slot = slotOf(i);
    return slot < m_instructionTop.size() ? m_instructionTop[slot] : NO_INSTRUCTION_TOP;
}

void OBRelocationList::setInstructionTop(uint32_t i, uint32_t top) {
    ++m_offsetChanges;
    uint32_t k = i;
    OBRelocationList& list = edited(k);
    if (&list != this) {
        list.setInstructionTop(k, top);
        return;
    }
    uint32_t slot = slotOf(k);
    if (slot >= m_instructionTop.size()) {
        // The default value is what a missing entry already reads as, so the vector is not grown
        // for it.
        if (top == NO_INSTRUCTION_TOP) return;
        m_instructionTop.resize(m_relocations.size(), NO_INSTRUCTION_TOP);
    }
    m_instructionTop[slot] = top;
}

void OBRelocationList::removeAfter(uint32_t count) {
    ++m_placeChanges;
    if (m_kept) {
        m_kept->removeAfter(count);
        return;
    }
    if (m_ordered) {
        // After an insertion the positions past count may be stored anywhere:
        // they leave the order, and their slots stay unused.
        closeGap();
        if (m_order.size() <= count) return;
        for (size_t i = count; i < m_order.size(); ++i) {
            uint32_t slot = m_order[i];
            if (slot < m_optimizeInfo.size()) {
                std::free(m_optimizeInfo[slot]);
                m_optimizeInfo[slot] = nullptr;
            }
            // The upper half of the key is the slot. The map has no order by slot, so it is
            // searched whole for each dropped slot; the test for empty avoids this in the usual
            // case.
            if (!m_secondSymbols.empty())
                for (auto it = m_secondSymbols.begin(); it != m_secondSymbols.end();)
                    it = (it->first >> 32) == slot ? m_secondSymbols.erase(it) : std::next(it);
        }
        m_order.resize(count);
        m_indexStale = true;
        return;
    }
    // From here on the list is unordered, slot and position are the same number, and the side
    // tables can be cut at count.
    if (m_relocations.size() <= count) return;
    // The records have to be freed before the resize below forgets their pointers.
    for (size_t i = count; i < m_optimizeInfo.size(); ++i) std::free(m_optimizeInfo[i]);
    if (m_optimizeInfo.size() > count) m_optimizeInfo.resize(count);
    if (m_instructionTop.size() > count) m_instructionTop.resize(count);
    // The further terms were appended in the order of their relocations.
    for (size_t i = count; i < m_relocations.size(); ++i)
        if (m_relocations[i].m_bits & Record::REST) {
            m_rest.resize(m_relocations[i].m_rest);
            break;
        }
    if (!m_secondSymbols.empty())
        for (auto it = m_secondSymbols.begin(); it != m_secondSymbols.end();)
            it = (it->first >> 32) >= count ? m_secondSymbols.erase(it) : std::next(it);
    m_relocations.resize(count);
}

// Empties the list but keeps its kind: a list kept on file still has its m_kept, now without
// tables, and can be filled again.
void OBRelocationList::deleteAll() {
    ++m_placeChanges;
    if (m_kept) m_kept->clear();
    m_relocations.clear();
    m_rest.clear();
    m_secondSymbols.clear();
    m_order.clear();
    m_gapAt = 0;
    m_gapSize = 0;
    m_ordered = false;
    m_instructionTop.clear();
    m_indexStale = true;
    // The optimizer's records of relocations are single blocks of its allocator,
    // released with their relocations (unless its own release came first).
    for (void* record : m_optimizeInfo) std::free(record);
    m_optimizeInfo.clear();
    m_totalTerms = 0;
}

// Builds a second list in the given order and swaps its contents into this object, so references
// to the list stay good while handles to its relocations do not. The order must name every
// position exactly once: the term total is carried over as it is, and the optimizer's record of a
// relocation can have one owner. A list kept on file is an ordinary one in memory afterwards.
uint32_t OBRelocationList::reorderInMemory(const std::vector<uint32_t>& order) {
    ++m_placeChanges;
    std::unique_ptr<OBRelocationList> made(new (std::nothrow) OBRelocationList(m_mode));
    if (!made) {
        CMMessage::instance().putMessage(3320);
        return 3320;
    }
    std::vector<OBRelocationTerm> terms;
    try {
        for (uint32_t i : order) {
            if ((i & 0xFFF) == 0) cm_pollInterrupt();
            // A handle of a list kept on file holds until the next table is read:
            // everything is taken from it at once.
            OBRelocation r = get(i);
            terms.clear();
            for (uint32_t k = 0, n = r.termCount(); k < n; ++k) terms.push_back(r.term(k));
            // REST and SECOND are not copied, because add sets them for the new list from the
            // terms; these two bits are not part of any term.
            uint8_t bits = static_cast<uint8_t>((r.dropped() ? Record::DROPPED : 0) | (r.flag() ? Record::FLAG : 0));
            CMPosition piece = r.piece();
            void* info = getOptimizeInfo(i);
            uint32_t top = getInstructionTop(i);
            if (made->add(piece, terms.data(), static_cast<uint32_t>(terms.size())) != 0) return 3320;
            // The new list has only been appended to, so its last position is also its last slot
            // and serves as index for the side tables.
            uint32_t at = made->getCount() - 1;
            made->m_relocations.back().m_bits |= bits;
            if (info) {
                made->m_optimizeInfo.resize(made->m_relocations.size(), nullptr);
                made->m_optimizeInfo[at] = info;
            }
            // The instruction that holds the field goes with it.
            if (top != NO_INSTRUCTION_TOP) {
                made->m_instructionTop.resize(made->m_relocations.size(), NO_INSTRUCTION_TOP);
                made->m_instructionTop[at] = top;
            }
        }
    } catch (const std::bad_alloc&) {
        // The records hung on relocations still belong to this list.
        made->m_optimizeInfo.clear();
        CMMessage::instance().putMessage(3320);
        return 3320;
    }
    // The optimizer's records moved to the new list: this one must not free them.
    if (m_kept) {
        for (OBKeptRelocations::Table& t : m_kept->m_tables)
            if (t.m_memory) t.m_memory->m_optimizeInfo.clear();
    }
    m_optimizeInfo.clear();
    // Saved here because deleteAll sets the total to 0.
    uint32_t total = m_totalTerms;
    deleteAll();
    // With m_kept gone the methods use the vectors of this object again, which the swaps below
    // fill.
    m_kept.reset();
    m_relocations.swap(made->m_relocations);
    m_rest.swap(made->m_rest);
    m_secondSymbols.swap(made->m_secondSymbols);
    m_optimizeInfo.swap(made->m_optimizeInfo);
    m_instructionTop.swap(made->m_instructionTop);
    m_order.clear();
    m_gapAt = 0;
    m_gapSize = 0;
    m_ordered = false;
    m_totalTerms = total;
    return 0;
}

// The heading is itself a printf format and receives one int, so it may contain one integer
// conversion and no other.
void OBRelocationList::dump(const char* heading) const {
    printf(heading, static_cast<int>(m_relocations.size()));
    for (uint32_t i = 0; i < getCount(); ++i) {
        OBRelocation r = get(i);
        const OBSectionSub* piece = OBSectionSubList::at(r.piece());
        const OBModule* module = OBModuleList::at(r.module());
        printf("  Offset=%#x, ", r.offset());
        printf("  SectionSub=%s,", piece ? CMString::format("%#x", piece->m_name).c_str() : "");
        printf("  Module=%s\n", module ? module->getDisplayName().c_str() : "");
        printf("    Type  Addend  Symbol\n");
        for (uint32_t k = 0, n = r.termCount(); k < n; ++k) {
            OBRelocationTerm t = r.term(k);
            const char* name = OBSymbolList::nameOf(t.m_symbol);
            printf("    %#4x  %#6x  %s\n", t.m_type, static_cast<uint32_t>(t.m_addend), name ? name : "");
        }
        printf("    ---\n");
    }
}

OBRelocationList::OBRelocationList(uint32_t mode) : m_mode(mode) {}

// The vectors release themselves; the call is needed for the optimizer's records, which are raw
// pointers.
OBRelocationList::~OBRelocationList() { deleteAll(); }

// To be called while the list is empty, since the other methods look at the tables of m_kept alone
// once it exists. If the allocation fails, m_kept stays null and the list works as an ordinary one
// in memory.
void OBRelocationList::keepOnFile() { m_kept.reset(new (std::nothrow) OBKeptRelocations(m_mode)); }

// Belongs directly before the makeRelocationTable call for that table. Without it the table is
// kept in memory; in a list not kept on file the call has no effect.
void OBRelocationList::setNextTableSource(uint32_t fileNumber, uint32_t fileOffset) {
    if (!m_kept) return;
    m_kept->m_nextFile = fileNumber;
    m_kept->m_nextOffset = fileOffset;
}

uint32_t OBRelocationList::keptCount() const { return m_kept->m_count; }

// May read a table from the file, which replaces the one in the scratch list. A handle to an
// unpinned table is therefore good only until a position in another such table is asked for.
OBRelocation OBRelocationList::keptGet(uint32_t i) const {
    size_t k = m_kept->tableOf(i);
    OBRelocationList& list = m_kept->listOf(k);
    uint32_t local = i - m_kept->m_tables[k].m_first;
    // A table that could not be read back ended the run with its message; until
    // then its relocations read as empty ones.
    static const Record kEmpty;
    if (local >= list.getCount()) return OBRelocation(&list, local, &kEmpty);
    return OBRelocation(&list, local, list.slotOf(local), &list.m_relocations[list.slotOf(local)]);
}

// Gives the list that really holds the relocation and changes i to the position in it. Callers
// compare the result with this and pass the call on when it differs. The table's list is a
// separate allocation, so the reference survives growth of m_tables.
OBRelocationList& OBRelocationList::edited(uint32_t& i) {
    if (!m_kept) return *this;
    size_t k = m_kept->tableOf(i);
    i -= m_kept->m_tables[k].m_first;
    return m_kept->pin(k);
}

// Without m_kept this is parseTable. With it, the table is parsed into a temporary list, and then
// either its place in the file is noted and the parsed form dropped, or the parsed list itself
// becomes the table.
uint32_t OBRelocationList::makeRelocationTable(const OBModule& moduleRecord, OBObject* target,
                                               CMPosition targetPiece, const uint8_t* entries, uint32_t entrySize,
                                               uint32_t count, uint8_t order, int kind, uint16_t machine,
                                               uint32_t flags) {
    ++m_placeChanges;
    if (!m_kept) return parseTable(moduleRecord, target, targetPiece, entries, entrySize, count, order, kind, machine,
                                   flags);
    uint32_t file = m_kept->m_nextFile, offset = m_kept->m_nextOffset;
    // Used up before anything can fail, so a refused table does not leave its source to the next
    // one.
    m_kept->m_nextFile = OBKeptRelocations::kNoFile;
    // The table is read once now, so that a damaged one is refused at load as
    // without the option, and to count its relocations.
    std::unique_ptr<OBRelocationList> read(new (std::nothrow) OBRelocationList(m_mode));
    if (!read) {
        CMMessage::instance().putMessage(3320);
        return 3320;
    }
    uint32_t status = read->parseTable(moduleRecord, target, targetPiece, entries, entrySize, count, order, kind,
                                       machine, flags);
    // A table without relocations is not entered, and like a damaged one it leaves the list
    // unchanged.
    if (status != 0 || read->getCount() == 0) return status;
    m_totalTerms += read->getTotalTerms();
    try {
        OBKeptRelocations::Table& t = m_kept->append(read->getCount());
        // REL addends live in the code, which relocation changes: such a table and
        // one that lies in no file stay in memory.
        if (kind == 2 && file != OBKeptRelocations::kNoFile) {
            t.m_fileNumber = file;
            t.m_fileOffset = offset;
            t.m_entrySize = entrySize;
            // The number of raw entries, which sets how many bytes listOf reads. It is larger than
            // the table's m_count when expressions have several terms.
            t.m_entries = count;
            t.m_module = &moduleRecord;
            t.m_piece = targetPiece;
            t.m_order = order;
            t.m_machine = machine;
            t.m_flags = flags;
        } else {
            t.m_memory = std::move(read);
        }
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return 3320;
    }
    return 0;
}

// Switches the list to tables on file from the start, before anything can be added to it. If no
// temporary name can be made, message 3310 is put out and the store stays usable as a list without
// a work file.
OBPagedRelocationStore::OBPagedRelocationStore(uint32_t mode) : OBRelocationList(mode) {
    keepOnFile();
    CMString name = IOFile::ioMakeTempName(io_getTempDirectory().c_str(), "rbrl");
    if (name.isEmpty()) {
        CMMessage::instance().putMessage(3310);
        return;
    }
    // A copy from malloc, because the CMString ends with the constructor; the destructor gives it
    // back with free.
    m_fileName = strdup(name.c_str());
}

OBPagedRelocationStore::~OBPagedRelocationStore() {
    // Must come before the free below, as it needs the name.
    removeWorkFile();
    free(m_fileName);
}

// May be called early and is called again by the destructor. Removing a file that is already gone
// fails without effect, so the result is not looked at.
void OBPagedRelocationStore::removeWorkFile() {
    if (m_fileName) std::remove(m_fileName);
}

// Gives an empty string in place of null, so the result can be used as a string directly. The
// pointer belongs to the store and ends with it.
const char* OBPagedRelocationStore::getFileName() const { return m_fileName ? m_fileName : ""; }
