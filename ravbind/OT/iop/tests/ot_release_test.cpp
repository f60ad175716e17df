// The release of what only the reader reads of a unit's information: the
// per-instruction blocks leave the table, the pages that hold nothing else
// read as zero, and every other byte (the header, the blocks that stay, the
// string block) is where and what it was, as the records point into it.
// Hand-made images of a few pages, a table of cases.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "OB/ob_iop.h"
#include "OB/ob_obfil.h"
#include "OT/iop/in_cainf.h"

namespace {
using Bytes = std::vector<uint8_t>;

void set4(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

struct Block {
    uint8_t kind;
    uint32_t size;
    int32_t at = -1;  // a place of its own (inside another block), else behind the last
};

// The header, the blocks in order (each filled with a byte of its own), then
// the table, or the table right behind the header.
Bytes image(const std::vector<Block>& blocks, bool tableFirst, std::vector<INBlockEntry>& laid) {
    Bytes b = {0x7F, 'O', 'P', 'T', 4, 1, 0, 10};
    b.resize(16 + (tableFirst ? 10 * blocks.size() : 0), 0);
    laid.clear();
    for (size_t k = 0; k < blocks.size(); ++k) {
        const Block& x = blocks[k];
        uint32_t at = x.at >= 0 ? static_cast<uint32_t>(x.at) : static_cast<uint32_t>(b.size());
        if (x.at < 0) b.resize(b.size() + x.size);
        for (uint32_t i = 0; i < x.size; ++i) b[at + i] = static_cast<uint8_t>(0x10 + k);
        laid.push_back({x.kind, at, x.size});
    }
    const size_t table = tableFirst ? 16 : b.size();
    if (!tableFirst) b.resize(b.size() + 10 * blocks.size());
    for (size_t k = 0; k < laid.size(); ++k) {
        b[table + 10 * k] = 0xFF;
        b[table + 10 * k + 1] = laid[k].m_kind;
        set4(b, table + 10 * k + 2, laid[k].m_offset);
        set4(b, table + 10 * k + 6, laid[k].m_size);
    }
    set4(b, 8, static_cast<uint32_t>(table));
    set4(b, 12, static_cast<uint32_t>(laid.size()));
    return b;
}

bool dropped(uint8_t kind) {
    for (uint8_t k : {IOP_LITERAL, IOP_JSR_GROUP, IOP_LITERAL_MOV, IOP_JSR_GROUP2, IOP_LITERAL2, IOP_BRANCH_SRC_DEST,
                      IOP_KX_BLOCK, IOP_KX_BLOCK2})
        if (k == kind) return true;
    return false;
}

TEST(OTReleaseReaderBlocks, TakesOutTheReadersBlocksAndKeepsEveryOtherByteInPlace) {
    const uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        bool tableFirst;
    };
    const std::vector<Case> cases = {
        {"the per-instruction blocks between the module and the strings",
         {{IOP_MODULE, 32}, {IOP_FUNCTION_CALL, 20}, {IOP_LITERAL, 3 * page + 5}, {IOP_KX_BLOCK, 2 * page},
          {IOP_JSR_GROUP, page / 2}, {IOP_LITERAL_MOV, 4 * page + 3}, {IOP_STRING, 58}},
         false},
        {"a block that stays between two that go, and the table first",
         {{IOP_MODULE, 32}, {IOP_KX_BLOCK2, 2 * page + 7}, {IOP_STACK_SIZE, 30}, {IOP_JSR_GROUP2, 3 * page},
          {IOP_LITERAL2, page}, {IOP_BRANCH_SRC_DEST, 2 * page}, {IOP_STRING, 9}},
         true},
        {"a block that stays inside one that goes keeps its pages",
         {{IOP_MODULE, 32}, {IOP_LITERAL_MOV, 6 * page}, {IOP_STACK_SIZE, 2 * page, static_cast<int32_t>(16 + 32 + 2 * page + 11)},
          {IOP_STRING, 5}},
         false},
        {"nothing of the reader's own", {{IOP_MODULE, 32}, {IOP_STACK_SIZE, 3 * page}, {IOP_STRING, 5}}, false},
    };
    for (const Case& c : cases) {
        std::vector<INBlockEntry> laid;
        OBObjectFile unit(0);
        unit.m_information = image(c.blocks, c.tableFirst, laid);
        const Bytes before = unit.m_information;
        const uint8_t* address = unit.m_information.data();
        uint32_t expected = 0;
        for (const INBlockEntry& e : laid) expected += dropped(e.m_kind);

        EXPECT_EQ(in_Release_Reader_Blocks(unit), expected) << c.name;
        const Bytes& after = unit.m_information;
        ASSERT_EQ(after.data(), address) << c.name << ": the buffer stays where it was";
        ASSERT_EQ(after.size(), before.size()) << c.name;
        std::vector<INBlockEntry> listed, kept;
        ASSERT_TRUE(in_listIopBlocks(after.data(), after.size(), listed)) << c.name;
        for (const INBlockEntry& e : laid)
            if (!dropped(e.m_kind)) kept.push_back(e);
        ASSERT_EQ(listed.size(), kept.size()) << c.name;
        for (size_t k = 0; k < kept.size(); ++k) {
            EXPECT_EQ(listed[k].m_kind, kept[k].m_kind) << c.name << " entry " << k;
            EXPECT_EQ(listed[k].m_offset, kept[k].m_offset) << c.name << " entry " << k;
            EXPECT_EQ(listed[k].m_size, kept[k].m_size) << c.name << " entry " << k;
            for (uint32_t i = kept[k].m_offset; i < kept[k].m_offset + kept[k].m_size; ++i)
                ASSERT_EQ(after[i], before[i]) << c.name << ": block of kind " << int(kept[k].m_kind) << " at " << i;
        }
        for (size_t i = 0; i < 12; ++i) EXPECT_EQ(after[i], before[i]) << c.name << ": header byte " << i;
        if (!expected) {
            EXPECT_EQ(after, before) << c.name;
        }
        // A whole page of a block that went, touching no block that stays,
        // went back: it reads as zero.
        uint32_t released = 0;
        for (const INBlockEntry& d : laid) {
            if (!dropped(d.m_kind)) continue;
            const uintptr_t base = reinterpret_cast<uintptr_t>(address);
            for (uintptr_t p = (base + d.m_offset + page - 1) / page * page; p + page <= base + d.m_offset + d.m_size;
                 p += page) {
                bool shared = false;
                for (const INBlockEntry& k : kept)
                    shared |= base + k.m_offset < p + page && p < base + k.m_offset + k.m_size;
                if (shared) continue;
                ++released;
                for (uintptr_t q = p; q < p + page; ++q) ASSERT_EQ(after[q - base], 0) << c.name << " at " << q - base;
            }
        }
        EXPECT_EQ(released > 0, expected > 0) << c.name;
    }
}

TEST(OTReleaseReaderBlocks, LeavesADamagedImageAlone) {
    // More entries than the table holds; an entry of no length, or past the
    // image's end, behind a block the reader alone reads.
    const std::vector<std::pair<const char*, std::pair<size_t, uint32_t>>> damage = {
        {"the count of entries", {12, 40}}, {"a block of no length", {0, 0}}, {"a block past the end", {0, 1u << 20}}};
    for (const auto& [name, field] : damage) {
        std::vector<INBlockEntry> laid;
        OBObjectFile unit(0);
        unit.m_information = image({{IOP_MODULE, 32}, {IOP_LITERAL, 9000}, {IOP_STACK_SIZE, 20}, {IOP_STRING, 5}}, false, laid);
        // the size field of the third entry, unless the header's count is the field
        const size_t at = field.first ? field.first : laid.back().m_offset + laid.back().m_size + 10 * 2 + 6;
        set4(unit.m_information, at, field.second);
        const Bytes before = unit.m_information;
        EXPECT_EQ(in_Release_Reader_Blocks(unit), 0u) << name;
        EXPECT_EQ(unit.m_information, before) << name;
    }
    OBObjectFile none(0);
    EXPECT_EQ(in_Release_Reader_Blocks(none), 0u);
}
}  // namespace
