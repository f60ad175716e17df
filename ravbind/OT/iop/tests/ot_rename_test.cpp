// The rewrite of a unit's optimization information on rename: the new name
// goes to the end of the string block, the fields of the renamed kind that
// named the old string name the new one, and the blocks behind the string
// block move up.  Hand-made images show each rule on its smallest case.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_obfil.h"
#include "OT/iop/in_cainf.h"
#include "OT/setup/in_devtb.h"
#include "OT/iop/in_rename.h"
#include "OT/setup/oc_serch.h"

namespace {
class OTRenameTest : public RBTest {};

using Bytes = std::vector<uint8_t>;

void put4(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
}
uint32_t get4(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The strings "\0f\0P\0" hold "f" at 1 and "P" at 3; "f" also at 5 when twice.
struct Image {
    Bytes bytes;
    std::vector<std::pair<uint8_t, size_t>> blocks;  // kind, offset
    size_t table = 0;
    size_t blockAt(uint8_t kind, int nth = 0) const {
        for (auto [k, at] : blocks)
            if (k == kind && nth-- == 0) return at;
        return 0;
    }
};

// A KX unit of a compiled module (level-1 flags) with the given blocks in
// order; the string block goes where kind 1 stands, the table at the end or
// right behind the header.
Image image(const std::vector<std::pair<uint8_t, Bytes>>& blocks, uint8_t cpu = 1, bool tableFirst = false) {
    Image m;
    Bytes& b = m.bytes;
    b = {0x7F, 'O', 'P', 'T', 4, 1, 0, 10};
    b.resize(16 + (tableFirst ? 10 * blocks.size() : 0), 0);
    std::vector<std::pair<uint8_t, std::pair<size_t, size_t>>> entries;
    for (const auto& [kind, payload] : blocks) {
        Bytes p = payload;
        if (kind == IOP_MODULE && p.empty()) {
            p.resize(32, 0);
            p[14] = 0x80;
            p[15] = cpu;
        }
        entries.push_back({kind, {b.size(), p.size()}});
        m.blocks.push_back({kind, b.size()});
        b.insert(b.end(), p.begin(), p.end());
    }
    m.table = tableFirst ? 16 : b.size();
    Bytes table;
    for (auto [kind, place] : entries) {
        table.push_back(0xFF);
        table.push_back(kind);
        put4(table, static_cast<uint32_t>(place.first));
        put4(table, static_cast<uint32_t>(place.second));
    }
    if (tableFirst) std::copy(table.begin(), table.end(), b.begin() + 16);
    else b.insert(b.end(), table.begin(), table.end());
    Bytes header;
    put4(header, static_cast<uint32_t>(m.table));
    put4(header, static_cast<uint32_t>(entries.size()));
    std::copy(header.begin(), header.end(), b.begin() + 8);
    return m;
}

Bytes record(std::initializer_list<uint32_t> words, size_t tail) {
    Bytes r;
    for (uint32_t w : words) put4(r, w);
    r.resize(r.size() + tail, 0);
    return r;
}

const Bytes kStrings = {0, 'f', 0, 'P', 0};

struct Outcome {
    std::string printed;
    bool ended;
};

Outcome rename(OBObjectFile& unit, const Bytes& data, const char* from, const char* to, uint32_t kind,
               bool rtsFile = true) {
    unit.m_information = data;
    testing::internal::CaptureStdout();
    bool ended = false;
    try {
        in_Rename_IOP_Object(&unit, "u.obj", from, to, kind, rtsFile);
    } catch (const RBExit&) {
        ended = true;
    }
    CMMessage::instance().flushMessage();
    return {testing::internal::GetCapturedStdout(), ended};
}

TEST_F(OTRenameTest, FieldsOfTheRenamedKindFollow) {
    // A call-delete record (two symbols), a literal record (a section), a
    // section record, then the strings, then a recursive-call record behind them.
    Bytes calls = record({1, 1}, 0), literal = record({3}, 11), sections = record({1}, 2), recursive = record({1, 0}, 0);
    Image m = image({{IOP_MODULE, {}}, {0x52, calls}, {0xA1, literal}, {0x30, sections},
                     {IOP_STRING, kStrings}, {0x51, recursive}});
    OBObjectFile unit(0);

    // A symbol "f" that is also the name of a section: the symbol fields
    // move, the section field keeps the old string, whose characters stay.
    Outcome o = rename(unit, m.bytes, "f", "g2", IOP_REN_SYMBOL);
    ASSERT_FALSE(o.ended) << o.printed;
    const Bytes& r = unit.m_information;
    ASSERT_EQ(r.size(), m.bytes.size() + 3);
    size_t strings = m.blockAt(IOP_STRING);
    EXPECT_EQ(get4(r, m.blockAt(0x52)), 5u);
    EXPECT_EQ(get4(r, m.blockAt(0x52) + 4), 5u);
    EXPECT_EQ(get4(r, m.blockAt(0x30)), 1u);
    EXPECT_EQ(get4(r, m.blockAt(0xA1)), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[strings + 1])), "f");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[strings + 5])), "g2");
    // The recursive-call block behind the strings moved by the name; its field too.
    EXPECT_EQ(get4(r, m.blockAt(0x51) + 3), 5u);
    EXPECT_EQ(get4(r, 8), m.table + 3);
    size_t table = m.table + 3;
    EXPECT_EQ(get4(r, table + 10 * 4 + 6), kStrings.size() + 3);   // the string block's size
    EXPECT_EQ(get4(r, table + 10 * 5 + 2), m.blockAt(0x51) + 3);    // the moved block's offset
    EXPECT_EQ(get4(r, table + 10 * 3 + 2), m.blockAt(0x30));        // one before the strings stays

    // Without the section record the old symbol characters are blanked.
    Image plain = image({{IOP_MODULE, {}}, {0x52, calls}, {IOP_STRING, kStrings}});
    o = rename(unit, plain.bytes, "f", "g2", IOP_REN_SYMBOL);
    ASSERT_FALSE(o.ended) << o.printed;
    EXPECT_EQ(unit.m_information[plain.blockAt(IOP_STRING) + 1], 0);
    // The string block was the image's last block but for the table: the name
    // goes in before the table, which moves.
    EXPECT_EQ(get4(unit.m_information, 8), plain.table + 3);

    // A string block at the very end of the image takes the name as well.
    Image last = image({{IOP_MODULE, {}}, {0x52, calls}, {IOP_STRING, kStrings}}, 1, true);
    o = rename(unit, last.bytes, "f", "g2", IOP_REN_SYMBOL);
    ASSERT_FALSE(o.ended) << o.printed;
    ASSERT_EQ(unit.m_information.size(), last.bytes.size() + 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&unit.m_information[last.bytes.size()])), "g2");
    EXPECT_EQ(get4(unit.m_information, last.table + 10 * 2 + 6), kStrings.size() + 3);
    EXPECT_EQ(get4(unit.m_information, last.blockAt(0x52)), 5u);

    // A section rename moves the section field only and keeps the old name.
    o = rename(unit, m.bytes, "f", "Q", IOP_REN_SECTION);
    ASSERT_FALSE(o.ended) << o.printed;
    EXPECT_EQ(get4(unit.m_information, m.blockAt(0x30)), 5u);
    EXPECT_EQ(get4(unit.m_information, m.blockAt(0x52)), 1u);
    EXPECT_EQ(unit.m_information[strings + 1], 'f');

    // A name no field of the kind names changes nothing.
    o = rename(unit, m.bytes, "P", "Q", IOP_REN_SYMBOL);
    EXPECT_EQ(unit.m_information, m.bytes);
    o = rename(unit, m.bytes, "absent", "Q", IOP_REN_SYMBOL);
    EXPECT_EQ(unit.m_information, m.bytes);
}

TEST_F(OTRenameTest, EveryOccurrenceAndEveryBlock) {
    // The old name twice in the strings, and two blocks of one kind: each
    // field follows through the occurrence it names.
    Bytes strings = {0, 'f', 0, 'P', 0, 'f', 0};
    Image m = image({{IOP_MODULE, {}}, {0x52, record({1, 5}, 0)}, {0x52, record({5, 3}, 0)}, {IOP_STRING, strings}});
    OBObjectFile unit(0);
    Outcome o = rename(unit, m.bytes, "f", "h", IOP_REN_SYMBOL);
    ASSERT_FALSE(o.ended) << o.printed;
    const Bytes& r = unit.m_information;
    EXPECT_EQ(get4(r, m.blockAt(0x52, 0)), 7u);
    EXPECT_EQ(get4(r, m.blockAt(0x52, 0) + 4), 7u);
    EXPECT_EQ(get4(r, m.blockAt(0x52, 1)), 7u);
    EXPECT_EQ(get4(r, m.blockAt(0x52, 1) + 4), 3u);
}

TEST_F(OTRenameTest, DamagedImagesEndTheLink) {
    Bytes shortLiteral = record({3}, 5);
    Bytes rts = record({1, 3, 0, 2}, 8);  // says two items, holds one
    struct Case {
        const char* name;
        Image image;
        const char* code;
        const char* text;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"a record past its block", image({{IOP_MODULE, {}}, {0xA1, shortLiteral}, {IOP_STRING, kStrings}}), "(8853)",
         "IOP: Illegal Literal Addition Information :: Buffer Pointer Overflow!", nullptr},
        {"an rts record past its block", image({{IOP_MODULE, {}}, {0x54, rts}, {IOP_STRING, kStrings}}), "(8853)",
         "Function Rts", nullptr},
        {"a block past the image", image({{IOP_MODULE, {}}, {0x52, record({1, 1}, 0)}, {IOP_STRING, kStrings}}),
         "(8853)", "contradict", [](Bytes& b) {
             size_t entry = get4(b, 8) + 10;
             b[entry + 9] = 0x7F;
         }},
        {"an unterminated string", image({{IOP_MODULE, {}}, {IOP_STRING, Bytes{0, 'f', 0, 'P'}}}), "(8853)",
         "String", nullptr},
        {"CPU kind 25", image({{IOP_MODULE, {}}, {IOP_STRING, kStrings}}, 25), "(8857)", "Not Set CPU Mode!", nullptr},
        {"version 2", image({{IOP_MODULE, {}}, {IOP_STRING, kStrings}}), "(8852)", "in_IOP_REN_HeadDev",
         [](Bytes& b) { b[4] = 2; }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = c.image.bytes;
        if (c.damage) c.damage(data);
        OBObjectFile unit(0);
        Outcome o = rename(unit, data, "f", "g", IOP_REN_SYMBOL);
        EXPECT_TRUE(o.ended);
        EXPECT_NE(o.printed.find(c.code), std::string::npos) << o.printed;
        EXPECT_NE(o.printed.find(c.text), std::string::npos) << o.printed;
    }
}
}  // namespace
