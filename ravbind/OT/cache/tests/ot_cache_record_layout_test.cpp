// A rearranged piece's code written record by record: which pieces the
// records account for (their bytes where the blocks took them, nothing but
// fill between them), the stretches they give, and the bytes written, which
// are the blocks' own wherever the records are taken.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OT/cache/ca_place.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/tests/ot_test_context.h"

namespace {
using caplace::CABlock;
using caplace::CAPieceInfo;
using caplace::CARecordLayout;
using caplace::CARecordPlace;

// A record of the case: its old offset and length, its new offset, whether
// it is a copy of a literal.
struct Rec {
    uint32_t from, size, at;
    bool copy = false;
};

// A block of the case: its old stretch and its new place.
struct Blk {
    uint32_t start, end, at;
};

struct Case {
    const char* name;
    uint32_t size, prefix;
    std::vector<Blk> blocks;
    std::vector<Rec> records;
    // Old bytes to set (offset, value) over code that is all fill.
    std::vector<std::pair<uint32_t, uint8_t>> odd;
    bool taken;
    std::vector<Blk> stretches;  // when taken
};

// Code of distinct bytes, with big-endian no-operation words wherever a
// case leaves alignment fill.
std::vector<uint8_t> codeOf(const Case& c) {
    std::vector<uint8_t> code(c.size);
    for (uint32_t k = 0; k < c.size; ++k) code[k] = static_cast<uint8_t>(0x40 + k);
    std::vector<bool> held(c.size, false);
    for (const Rec& r : c.records)
        for (uint32_t k = r.from; k < r.from + r.size && k < c.size; ++k) held[k] = true;
    for (uint32_t k = c.prefix; k < c.size; ++k)
        if (!held[k]) code[k] = (k % 2 == 0) ? 0x00 : 0x09;
    for (auto [at, v] : c.odd) code[at] = v;
    return code;
}

const Case kCases[] = {
    {"two functions change places, the first with its fill",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{0, 10, 8}, {12, 8, 0}}, {}, true, {{0, 12, 8}, {12, 20, 0}}},
    {"a literal record of the pool behind a function moves with it",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{0, 6, 8}, {8, 4, 16}, {12, 8, 0}}, {}, true,
     {{0, 8, 8}, {8, 12, 16}, {12, 20, 0}}},
    {"a literal record inside its function's bytes goes with the function",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{0, 12, 8}, {8, 4, 16}, {12, 8, 0}}, {}, true, {{0, 12, 8}, {12, 20, 0}}},
    {"the code in front of the first function stays",
     24, 4, {{4, 16, 12}, {16, 24, 4}}, {{4, 10, 12}, {16, 8, 4}}, {}, true, {{4, 16, 12}, {16, 24, 4}}},
    {"a record of size 0 is no stretch",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{0, 10, 8}, {12, 0, 0}, {12, 8, 0}}, {}, true, {{0, 12, 8}, {12, 20, 0}}},
    {"a word between two records that no record covers",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{0, 8, 8}, {12, 8, 0}}, {{8, 0x12}, {9, 0x34}}, false, {}},
    {"fill behind the last record that is not fill",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{0, 12, 8}, {12, 6, 0}}, {{19, 0x77}}, false, {}},
    {"a record the tables place where its block did not go",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{0, 10, 6}, {12, 8, 0}}, {}, false, {}},
    {"a copy of a literal, which the blocks do not lay",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{0, 10, 8}, {12, 8, 0}, {4, 4, 18, true}}, {}, false, {}},
    {"a copy standing on its literal where the literal's block put it goes with the literal's stretch",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{0, 8, 8}, {8, 4, 16}, {8, 4, 16, true}, {12, 8, 0}}, {}, true,
     {{0, 8, 8}, {8, 12, 16}, {12, 20, 0}}},
    {"a copy at its literal's old place, which the literal's block left",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{0, 8, 8}, {8, 4, 16}, {8, 4, 8, true}, {12, 8, 0}}, {}, false, {}},
    {"the zero halfword in front of a pool's long entry keeps its bytes with the record in front",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{0, 6, 8}, {8, 4, 16}, {12, 8, 0}}, {{7, 0x00}}, true,
     {{0, 8, 8}, {8, 12, 16}, {12, 20, 0}}},
    {"four zero bytes between two records are no pool's pad",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{0, 4, 8}, {8, 4, 16}, {12, 8, 0}}, {{5, 0x00}, {7, 0x00}}, false, {}},
    {"a zero halfword behind the last record, at the piece's end, goes with it",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{0, 12, 8}, {12, 6, 0}}, {{19, 0x00}}, true, {{0, 12, 8}, {12, 20, 0}}},
    {"a literal record that ends the piece, with no fill behind it",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{0, 12, 8}, {12, 4, 0}, {16, 4, 4}}, {}, true,
     {{0, 12, 8}, {12, 16, 0}, {16, 20, 4}}},
    {"a record running past its block's end",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{0, 14, 8}, {14, 6, 0}}, {}, false, {}},
    {"the last record ends where the piece's code ends",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{0, 12, 8}, {12, 8, 0}}, {}, true, {{0, 12, 8}, {12, 20, 0}}},
    {"the last record runs one byte past the piece's code",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{0, 12, 8}, {12, 9, 0}}, {}, false, {}},
    {"a record over the end of the one in front",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{0, 8, 8}, {6, 4, 14}, {12, 8, 0}}, {}, false, {}},
    {"no record starts where the first block does",
     20, 0, {{0, 12, 8}, {12, 20, 0}}, {{2, 8, 10}, {12, 8, 0}}, {}, false, {}},
};

TEST(OTCacheRecordLayoutTest, TheRecordsTakeAPieceOnlyWhereTheyAccountForAllOfItsCode) {
    OCLinkTables& tables = ot_testTables();
    const uint32_t little = tables.m_cpulittle;
    tables.m_cpulittle = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<RARNGFNCINF> owners(c.records.size());
        CAPieceInfo info;
        info.movable = true;
        info.size = c.size;
        info.prefix = c.prefix;
        for (const Blk& b : c.blocks) info.blocks.push_back({nullptr, b.start, b.end, 2, b.at, 0});
        std::vector<CARecordPlace> records;
        for (size_t k = 0; k < c.records.size(); ++k) {
            const Rec& r = c.records[k];
            records.push_back({&owners[k], r.from, r.size, r.at, r.copy});
        }
        const std::vector<uint8_t> code = codeOf(c);
        CARecordLayout layout;
        ASSERT_EQ(caplace::recordLayout(tables, info, records, code, layout), c.taken);
        if (!c.taken) continue;
        ASSERT_EQ(layout.info.blocks.size(), c.stretches.size());
        for (size_t k = 0; k < c.stretches.size(); ++k) {
            EXPECT_EQ(layout.info.blocks[k].start, c.stretches[k].start) << k;
            EXPECT_EQ(layout.info.blocks[k].end, c.stretches[k].end) << k;
            EXPECT_EQ(layout.info.blocks[k].at, c.stretches[k].at) << k;
        }
        // The bytes are the blocks' own.
        std::vector<uint8_t> byBlocks(code);
        for (const Blk& b : c.blocks) std::memcpy(byBlocks.data() + b.at, code.data() + b.start, b.end - b.start);
        EXPECT_EQ(caplace::writeRecords(tables, layout, code, c.size), byBlocks);
        // Everything in the piece moves with the record that holds it.
        for (uint32_t at = 0; at < c.size; ++at)
            EXPECT_EQ(caplace::mapOffset(layout.info, at), caplace::mapOffset(info, at)) << at;
    }
    tables.m_cpulittle = little;
}

// Copy records in the room a move leaves behind a block: each holds its
// literal's bytes where the tables place it, the rest of the room is fill;
// a copy placed out of the room, or over another, leaves the piece to the
// blocks.
TEST(OTCacheRecordLayoutTest, ACopyRecordInTheRoomBehindItsBlockHoldsItsLiteralsBytes) {
    OCLinkTables& tables = ot_testTables();
    const uint32_t little = tables.m_cpulittle;
    tables.m_cpulittle = 0;
    // b (8..12) goes first, with a room of 8 bytes behind it (4..12) for
    // copies of a's literal (4..8), and a (0..8) behind the room: the piece
    // grows from 12 to 20.
    const struct {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> copies;  // literal, place
        bool taken;
    } cases[] = {
        {"one copy at the room's start", {{4, 4}}, true},
        {"two copies, the second ending the room", {{4, 4}, {4, 8}}, true},
        {"a copy one halfword past the room's end", {{4, 10}}, false},
        {"a copy one halfword in front of the room", {{4, 2}}, false},
        {"two copies over each other", {{4, 4}, {4, 6}}, false},
    };
    RARNGFNCINF a{}, b{}, la{};
    std::vector<uint8_t> code(12);
    for (uint32_t k = 0; k < 12; ++k) code[k] = static_cast<uint8_t>(0x10 + k);
    const std::vector<uint8_t> fill = {0x00, 0x09};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAPieceInfo info;
        info.movable = true;
        info.size = 12;
        info.blocks = {{&a, 0, 8, 2, 12, 0}, {&b, 8, 12, 2, 0, 8}};
        std::vector<CARecordPlace> records = {{&a, 0, 4, 12}, {&la, 4, 4, 16}, {&b, 8, 4, 0}};
        std::vector<RARNGFNCINF> copies(c.copies.size());
        for (size_t k = 0; k < c.copies.size(); ++k)
            records.push_back({&copies[k], c.copies[k].first, 4, c.copies[k].second, true});
        CARecordLayout layout;
        ASSERT_EQ(caplace::recordLayout(tables, info, records, code, layout), c.taken);
        if (!c.taken) continue;
        std::vector<uint8_t> want(code.begin() + 8, code.begin() + 12);  // b
        for (size_t k = 0; k < 4; ++k) want.insert(want.end(), fill.begin(), fill.end());
        for (const auto& [from, at] : c.copies) std::memcpy(want.data() + at, code.data() + from, 4);
        want.insert(want.end(), code.begin(), code.begin() + 8);  // a
        EXPECT_EQ(caplace::writeRecords(tables, layout, code, 20), want);
        // Offsets still go with the blocks.
        for (uint32_t at = 0; at < 12; ++at) EXPECT_EQ(caplace::mapOffset(layout.info, at), caplace::mapOffset(info, at)) << at;
        // a's literal ends the piece, behind the room.
        const RARNGFNCINF* last = nullptr;
        EXPECT_EQ(caplace::layoutEnd(layout, last), 20u);
        EXPECT_EQ(last, &la);
    }
    // A room that ends the piece ends its code, with the copy placed last
    // in it as its last record, fill behind that copy included.
    CAPieceInfo info;
    info.movable = true;
    info.size = 12;
    info.blocks = {{&a, 0, 8, 2, 0, 0}, {&b, 8, 12, 2, 8, 8}};
    std::vector<RARNGFNCINF> copies(2);
    const std::vector<CARecordPlace> records = {
        {&a, 0, 4, 0}, {&la, 4, 4, 4}, {&b, 8, 4, 8}, {&copies[0], 4, 4, 12, true}, {&copies[1], 4, 2, 16, true}};
    CARecordLayout layout;
    ASSERT_TRUE(caplace::recordLayout(tables, info, records, code, layout));
    const RARNGFNCINF* last = nullptr;
    EXPECT_EQ(caplace::layoutEnd(layout, last), 20u);
    EXPECT_EQ(last, &copies[1]);
    tables.m_cpulittle = little;
}

// A record's own bytes are written, the rest of its stretch is fill even
// where the old code held something else there.
TEST(OTCacheRecordLayoutTest, AStretchIsTheRecordsBytesAndFill) {
    OCLinkTables& tables = ot_testTables();
    const uint32_t little = tables.m_cpulittle;
    tables.m_cpulittle = 0;
    RARNGFNCINF a{}, b{};
    CARecordLayout layout;
    layout.info.movable = true;
    layout.info.size = 12;
    layout.info.blocks = {{&a, 0, 8, 2, 4, 0}, {&b, 8, 12, 2, 0, 0}};
    layout.held = {6, 4};
    layout.own = {6, 4};  // no pads: each record holds its stretch's bytes
    std::vector<uint8_t> code(12);
    for (uint32_t k = 0; k < 12; ++k) code[k] = static_cast<uint8_t>(0x10 + k);
    const std::vector<uint8_t> want = {0x18, 0x19, 0x1A, 0x1B, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x00, 0x09};
    EXPECT_EQ(caplace::writeRecords(tables, layout, code, 12), want);
    // Copies of literals laid behind the first record: the piece grows by
    // them, the second record lies behind them, and their room is the
    // copier's to fill.
    layout.info.blocks = {{&a, 0, 8, 2, 0, 4}, {&b, 8, 12, 2, 12, 0}};
    const std::vector<uint8_t> grown = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x00, 0x09,
                                        0x18, 0x19, 0x1A, 0x1B, 0x18, 0x19, 0x1A, 0x1B};
    EXPECT_EQ(caplace::writeRecords(tables, layout, code, 16), grown);
    tables.m_cpulittle = little;
}
}  // namespace
