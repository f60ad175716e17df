// The jump tables of compiled code that the cache pass's trial placement
// keeps in one block: the table's extent, its base and its targets, from the
// code the compiler writes for a switch, in both byte orders; and the shapes
// that are not such a dispatch, which stay refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "OB/ob_obj.h"
#include "OT/cache/ca_place.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
struct Shape {
    const char* name;
    std::vector<uint16_t> code;     // halfwords from offset 0
    std::vector<uint32_t> records;  // offsets of label records (the cases' labels)
    uint32_t at;                    // the dispatch
    bool found;
    uint32_t table = 0, end = 0, base = 0;
    std::vector<uint32_t> targets = {};
    std::vector<uint32_t> longs = {};  // offsets of 4-byte entries
};

// The dispatch of a switch with its index in R1: MOVA of the table, the
// entry loaded into R0, BRAF R0, its delay slot; the table, then the cases.
const Shape kShapes[] = {
    {"braf, halfword entries",
     {0xC701, 0x001D, 0x0023, 0x0009, 0x0004, 0x0008, 0x0004, 0x000B, 0x0009, 0x000B, 0x0009, 0x000B},
     {0x08, 0x0C, 0x10},
     4,
     true,
     8,
     0x0C,
     8,
     {0x0C, 0x10}},
    // The table on the word behind a halfword of pad: the pad is the table's.
    {"braf, pad in front of the table",
     {0x0009, 0xC702, 0x001D, 0x0023, 0x0009, 0x0000, 0x0006, 0x0006, 0x000B, 0x0009},
     {0x0A, 0x10},
     6,
     true,
     0x0A,
     0x10,
     0x0A,
     {0x10}},
    // Word entries: a MOV.L reads them.
    {"braf, word entries",
     {0xC701, 0x001E, 0x0023, 0x0009, 0x0000, 0x0008, 0x0000, 0x000C, 0x000B, 0x0009, 0x000B, 0x0009},
     {0x08, 0x10, 0x14},
     4,
     true,
     8,
     0x10,
     8,
     {0x10, 0x14},
     {0x08, 0x0C}},
    // The first model: the entry added to the table's address, then JMP.
    {"jmp, entries from the table",
     {0xC702, 0x011D, 0x301C, 0x402B, 0x0009, 0x0009, 0x0004, 0x0006, 0x000B, 0x0009},
     {0x0C, 0x10, 0x12},
     6,
     true,
     0x0C,
     0x10,
     0x0C,
     {0x10, 0x12}},
    // A table whose entries lead into the table itself, or whose end is no
    // target, is no table the walk may skip.
    {"entry inside the table",
     {0xC701, 0x001D, 0x0023, 0x0009, 0x0002, 0x0006, 0x000B, 0x0009},
     {0x08, 0x0C},
     4,
     false},
    {"end no target",
     {0xC701, 0x001D, 0x0023, 0x0009, 0x0006, 0x0006, 0x000B, 0x0009, 0x000B, 0x0009},
     {0x08, 0x0C},
     4,
     false},
    // A BRAF on another register than the loaded one, and one with no MOVA
    // in front: their targets are not the table's.
    {"braf of another register",
     {0xC701, 0x001D, 0x0123, 0x0009, 0x0004, 0x0008, 0x000B, 0x0009},
     {0x08, 0x0C},
     4,
     false},
    {"no mova in front",
     {0x0009, 0x001D, 0x0023, 0x0009, 0x0004, 0x0008, 0x000B, 0x0009},
     {0x08, 0x0C},
     4,
     false},
    // A BSRF through a register loaded from a literal.
    {"bsrf", {0xD001, 0x0003, 0x0009, 0x0009, 0x0000, 0x0010}, {}, 2, false},
};

TEST(OTCacheJumpTable, CompiledDispatchShapes) {
    for (bool little : {false, true}) {
        for (const Shape& s : kShapes) {
            SCOPED_TRACE(std::string(s.name) + (little ? ", little-endian" : ", big-endian"));
            std::vector<uint16_t> halves = s.code;
            // A 4-byte entry holds its low halfword first in little-endian.
            for (uint32_t at : s.longs)
                if (little) std::swap(halves[at / 2], halves[at / 2 + 1]);
            std::vector<uint8_t> bytes;
            for (uint16_t h : halves) {
                bytes.push_back(static_cast<uint8_t>(little ? h : h >> 8));
                bytes.push_back(static_cast<uint8_t>(little ? h >> 8 : h));
            }
            OBObject code(bytes.data(), static_cast<uint32_t>(bytes.size()));
            OCLinkTables tables;
            tables.m_cpulittle = little ? 1 : 0;
            std::vector<OFFINF_KX> records(s.records.size());
            for (size_t k = 0; k < records.size(); ++k) {
                records[k].secoffset = s.records[k];
                records[k].off_inst_kind = INST_LABEL;
                records[k].next = k + 1 < records.size() ? &records[k + 1] : nullptr;
            }
            // The starts of the instructions in front of the dispatch.
            uint32_t before[3] = {UINT32_MAX, UINT32_MAX, UINT32_MAX};
            for (int k = 0; k < 3; ++k)
                if (s.at >= 2u * (k + 1)) before[k] = s.at - 2u * (k + 1);
            caplace::CAJumpTable t;
            const bool found = caplace::jumpTableAt(tables, &code, records.empty() ? nullptr : records.data(),
                                                    static_cast<uint32_t>(bytes.size()), before, s.at, t);
            ASSERT_EQ(found, s.found);
            if (!found) continue;
            EXPECT_EQ(t.table, s.table);
            EXPECT_EQ(t.end, s.end);
            EXPECT_EQ(t.base, s.base);
            EXPECT_EQ(t.targets, s.targets);
        }
    }
}
}  // namespace
