// The link model's building blocks: string-table offsets across blocks, the symbol
// hash's buckets and same-name chains, the symbol list's links and four-byte
// references, and the header acceptance and mode rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "CM/cm_endian.h"
#include "CM/tests/rb_test_util.h"
#include "OB/ob_hash.h"
#include "OB/ob_head.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"

namespace {
class OBModelTest : public RBTest {};

TEST_F(OBModelTest, StringTableOffsetsSurviveBlocksAndMerge) {
    OBString table(0);
    EXPECT_EQ(table.getStringPtr(0), nullptr);  // nothing stored yet
    const uint8_t image[] = {0, 'a', 'b', 0, 'c', 0};
    EXPECT_EQ(table.addStringBlock(sizeof image, image), sizeof image);
    EXPECT_EQ(table.addString("xyz"), 6);
    EXPECT_STREQ(table.getStringPtr(1), "ab");
    EXPECT_STREQ(table.getStringPtr(6), "xyz");
    EXPECT_EQ(table.getStringPtr(table.getTotalSize()), nullptr);
    EXPECT_EQ(table.compare(4, "c"), 0);
    EXPECT_TRUE(table.mergeBlocks());
    EXPECT_EQ(table.getBlockCount(), 1u);
    EXPECT_STREQ(table.getStringPtr(6), "xyz");
    table.truncate(4);
    EXPECT_EQ(table.getTotalSize(), 4u);
    EXPECT_EQ(table.getStringPtr(4), nullptr);
}

TEST_F(OBModelTest, UnterminatedBlockGivesNoName) {
    OBString table(0);
    const uint8_t image[] = {'a', 'b'};
    table.addStringBlock(sizeof image, image);
    EXPECT_EQ(table.getStringPtr(0), nullptr);
    EXPECT_EQ(table.getStringPtrFromLastBlock(1), nullptr);
}

// The one-pass name comparison says what a look-up of the name and strcmp
// say, at every offset (starts, middles, block ends, past the table) and for
// names, their prefixes and extensions, as blocks are added, merged and cut.
TEST_F(OBModelTest, NameComparisonAgreesWithLookUpAndStrcmp) {
    OBString table(0);
    const uint8_t first[] = {0, 'P', 0, 'D', 'a', 't', 0, 'C'};  // ends inside a name
    const uint8_t second[] = {'B', 0, 0, 'P', 'P', 0};
    const char* texts[] = {"", "P", "PP", "D", "Dat", "Da", "Data", "at", "C", "CB", "B", "xyz", "xy", "xyzw"};
    auto agree = [&](const char* stage) {
        SCOPED_TRACE(stage);
        for (uint32_t offset = 0; offset < table.getTotalSize() + 3; ++offset)
            for (const char* text : texts) {
                const char* name = table.getStringPtr(offset);
                const bool want = name && std::strcmp(name, text) == 0;
                ASSERT_EQ(table.equalsAt(offset, text), want) << "offset " << offset << " text '" << text << "'";
            }
        EXPECT_FALSE(table.equalsAt(0, nullptr));
    };
    agree("empty table");
    table.addStringBlock(sizeof first, first);
    agree("one block, its last name cut");
    table.addStringBlock(sizeof second, second);
    table.addString("xyz");
    agree("three blocks");
    ASSERT_TRUE(table.mergeBlocks());
    agree("merged");
    table.truncate(12);
    agree("cut inside a name");
}

TEST_F(OBModelTest, HashBucketsAndSameNameChains) {
    EXPECT_EQ(OBSymbolHash::calcHash("ab"), 291u);
    EXPECT_EQ(OBSymbolHash::calcHash(""), 0u);
    const char high[] = {static_cast<char>(0xE0), 0};
    EXPECT_EQ(OBSymbolHash::calcHash(high), (0u - 64u) % 293u);  // bytes above 0x7F count negative
    OBString table(0);
    uint32_t a = static_cast<uint32_t>(table.addString("sym"));
    uint32_t b = static_cast<uint32_t>(table.addString("sym"));
    OBSymbolHash hash(&table);
    CMListNode n1{}, n2{};
    hash.setSymbol(a, &n1);
    hash.setSymbol(b, &n2);
    OBSymbolHashSub e = hash.findSymbol("sym");
    ASSERT_TRUE(e);
    EXPECT_EQ(OBSymbolHash::findNext(e), &n1);  // entry order: the earliest input first
    EXPECT_EQ(OBSymbolHash::findNext(e), &n2);
    EXPECT_FALSE(e);
    EXPECT_FALSE(hash.findSymbol("other"));
}

// Thousands of names: every one is found again through the index, a bucket keeps
// its names in entry order, and a name group whose head leaves is found through
// its heir, or not at all once its last entry left (and again when it comes back).
TEST_F(OBModelTest, HashIndexOverManyNamesAndRemovals) {
    OBString table(0);
    OBSymbolHash hash(&table);
    const int count = 5000;
    std::vector<CMListNode> nodes(2 * count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("f" + std::to_string(i));
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < count; ++i) {
            uint32_t name = static_cast<uint32_t>(table.addString(names[i].c_str()));
            ASSERT_TRUE(hash.setSymbol(name, &nodes[round * count + i]));
        }
    for (int i = 0; i < count; ++i) {
        OBSymbolHashSub e = hash.findSymbol(names[i].c_str());
        ASSERT_TRUE(e) << names[i];
        EXPECT_EQ(e.position(), &nodes[i]);
        EXPECT_EQ(e.next().position(), &nodes[count + i]);
    }
    // Bucket order: heads in the order their names were first entered.
    uint32_t bucket = OBSymbolHash::calcHash("f0");
    int previous = -1;
    for (OBSymbolHashSub h = hash.getBucket(bucket); h; h = h.nextInBucket()) {
        int index = static_cast<int>(h.position() - &nodes[0]);
        EXPECT_GT(index, previous);
        previous = index;
    }
    for (int i = 0; i < count; i += 2) EXPECT_TRUE(hash.removeSymbol(names[i].c_str(), &nodes[i]));
    for (int i = 0; i < count; i += 4) EXPECT_TRUE(hash.removeSymbol(names[i].c_str(), &nodes[count + i]));
    for (int i = 0; i < count; ++i) {
        OBSymbolHashSub e = hash.findSymbol(names[i].c_str());
        if (i % 4 == 0) {
            EXPECT_FALSE(e) << names[i];
        } else {
            ASSERT_TRUE(e) << names[i];
            EXPECT_EQ(e.position(), i % 2 ? &nodes[i] : &nodes[count + i]);
        }
    }
    uint32_t again = static_cast<uint32_t>(table.addString("f0"));
    ASSERT_TRUE(hash.setSymbol(again, &nodes[0]));
    OBSymbolHashSub e = hash.findSymbol("f0");
    ASSERT_TRUE(e);
    EXPECT_EQ(e.position(), &nodes[0]);
    EXPECT_FALSE(e.next());
}

// A name group keeps its entry order, its name offsets and its end through removals
// at its head, middle and end, one after another, and an entry added afterwards goes
// to its end; a bucket keeps the order of the names that stay.
TEST_F(OBModelTest, HashGroupsThroughRemovalsInEveryPlace) {
    struct Case {
        int m_size;
        std::vector<int> m_removed;  // entry numbers, in the order they leave
    };
    const Case cases[] = {
        {1, {0}},       {2, {0}},          {2, {1}},          {2, {1, 0}},       {3, {1}},
        {3, {2, 0}},    {3, {0, 1}},   {4, {2, 1}},       {4, {3, 2, 1, 0}}, {4, {0, 1, 2, 3}},
        {4, {1, 3}},    {4, {3, 0, 2}},
    };
    for (const Case& c : cases) {
        std::string label = std::to_string(c.m_size) + " entries";
        OBString table(0);
        OBSymbolHash hash(&table);
        std::vector<CMListNode> nodes(c.m_size + 1);
        std::vector<uint32_t> names;
        // The group sits between two other names of its bucket.
        const char* name = "sym";
        std::string before, after;
        for (int i = 0; before.empty() || after.empty(); ++i) {
            std::string t = "n" + std::to_string(i);
            if (OBSymbolHash::calcHash(t.c_str()) != OBSymbolHash::calcHash(name)) continue;
            (before.empty() ? before : after) = t;
        }
        CMListNode first{}, last{};
        ASSERT_TRUE(hash.setSymbol(static_cast<uint32_t>(table.addString(before.c_str())), &first));
        for (int i = 0; i < c.m_size; ++i) {
            names.push_back(static_cast<uint32_t>(table.addString(name)));
            ASSERT_TRUE(hash.setSymbol(names.back(), &nodes[i]));
        }
        ASSERT_TRUE(hash.setSymbol(static_cast<uint32_t>(table.addString(after.c_str())), &last));
        std::vector<int> left;
        for (int i = 0; i < c.m_size; ++i) left.push_back(i);
        for (int r : c.m_removed) {
            EXPECT_TRUE(hash.removeSymbol(name, &nodes[r])) << label;
            EXPECT_FALSE(hash.removeSymbol(name, &nodes[r])) << label;
            left.erase(std::find(left.begin(), left.end(), r));
            std::vector<int> walked;
            std::vector<uint32_t> walkedNames;
            for (OBSymbolHashSub e = hash.findSymbol(name); e; e = e.next()) {
                walked.push_back(static_cast<int>(e.position() - &nodes[0]));
                walkedNames.push_back(e.name());
            }
            EXPECT_EQ(walked, left) << label;
            for (size_t i = 0; i < walked.size() && i < walkedNames.size(); ++i)
                EXPECT_EQ(walkedNames[i], names[walked[i]]) << label;
        }
        // One more entry goes to the end of what is left (or heads the name anew).
        names.push_back(static_cast<uint32_t>(table.addString(name)));
        ASSERT_TRUE(hash.setSymbol(names.back(), &nodes[c.m_size]));
        left.push_back(c.m_size);
        std::vector<int> walked;
        for (OBSymbolHashSub e = hash.findSymbol(name); e; e = e.next())
            walked.push_back(static_cast<int>(e.position() - &nodes[0]));
        EXPECT_EQ(walked, left) << label;
        // The bucket: the neighbours around the group, which is last when it was
        // emptied and came back.
        std::vector<CMPosition> heads;
        for (OBSymbolHashSub h = hash.getBucket(OBSymbolHash::calcHash(name)); h; h = h.nextInBucket())
            heads.push_back(h.position());
        bool emptied = c.m_removed.size() == static_cast<size_t>(c.m_size);
        CMPosition group = &nodes[left.front()];
        EXPECT_EQ(heads, emptied ? std::vector<CMPosition>({&first, &last, group})
                                 : std::vector<CMPosition>({&first, group, &last}))
            << label;
    }
}

TEST_F(OBModelTest, SectionLookupByPattern) {
    OBString names(0);
    OBSectionList sections(&names);
    for (const char* n : {"P", "PX", "C$DATA", "B"}) {
        OBSectionInfo info;
        info.m_name = static_cast<uint32_t>(names.addString(n));
        sections.create(info, nullptr);
    }
    struct {
        const char* m_pattern;
        const char* m_found;  // null none
    } cases[] = {{"P", "P"}, {"P*", "P"}, {"*X", "PX"}, {"C$*A", "C$DATA"}, {"*", "P"}, {"p", nullptr},
                 {"X*", nullptr}, {"B*B", nullptr}};
    for (const auto& c : cases) {
        const OBSection* s = OBSectionList::at(sections.findList(c.m_pattern));
        if (!c.m_found) {
            EXPECT_EQ(s, nullptr) << c.m_pattern;
            continue;
        }
        ASSERT_NE(s, nullptr) << c.m_pattern;
        EXPECT_STREQ(names.getStringPtr(s->m_name), c.m_found) << c.m_pattern;
    }
    EXPECT_EQ(sections.findListNoAster("P*"), nullptr);
}

OBElf32Header header(uint16_t machine, uint32_t flags, uint8_t elfClass = 1) {
    OBElf32Header h;
    memcpy(h.m_ident, "\177ELF", 4);
    h.m_ident[4] = elfClass;
    h.m_ident[5] = 2;
    h.m_ident[6] = 1;
    h.m_version = 1;
    h.m_type = 1;
    h.m_machine = machine;
    h.m_flags = flags;
    return h;
}

TEST_F(OBModelTest, HeaderAcceptance) {
    struct Case {
        uint16_t machine;
        uint32_t flags;
        uint8_t elfClass;
        uint32_t expected;
    } cases[] = {
        {EM_KX, 0, 1, 0},   {EM_KX, 0, 3, 0},   {EM_KX, 0, 2, 2200}, {99, 0, 1, 2200},
        {EM_PQ, 2, 1, 0},   {EM_PQ, 3, 1, 2200}, {EM_PY, 3, 1, 2200}, {EM_WZ, 19, 1, 0},
        {EM_WZ, 12, 1, 2200}, {EM_VNS, 0x42, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OBElfHeader::checkElfHeader(header(c.machine, c.flags, c.elfClass)), c.expected)
            << c.machine << " " << c.flags;
}

TEST_F(OBModelTest, HeaderComparisonAndFlagMerge) {
    struct Case {
        uint16_t machine;
        uint32_t first, second;
        uint32_t result, merged;
    } cases[] = {
        {EM_VNS, 0x20, 0x40, 300, 0x20},   // middle and advanced modes mixed
        {EM_VNS, 0x20, 0x80, 2220, 0x80},  // other modes differ
        {EM_VNS, 0x42, 2, 0, 0x42},        // VNS after VNQ: equal in the extended encoding
        {EM_PQ, 1, 2, 2223, 1},            // models mixed: the first object's flags stay
        {EM_KX, 5, 7, 0, 5},
    };
    for (const Case& c : cases) {
        OBElfHeader link;
        OBElf32Header first = header(c.machine, c.first);
        EXPECT_EQ(link.compareElfHeader(first, "a.obj", 0), 0u);  // the first object is never compared
        link.setHeader(first);
        OBElf32Header next = header(c.machine, c.second);
        EXPECT_EQ(link.compareElfHeader(next, "b.obj", 0), c.result) << c.first << " " << c.second;
        EXPECT_EQ(next.m_flags, c.merged) << c.first << " " << c.second;
    }
    OBElfHeader link;
    link.setHeader(header(EM_KX, 0));
    OBElf32Header little = header(EM_KX, 0);
    little.m_ident[5] = 1;
    EXPECT_EQ(link.compareElfHeader(little, "b.obj", 0), 3111u);
    OBElf32Header vn = header(EM_VN3, 0);
    EXPECT_EQ(link.compareElfHeader(vn, "b.obj", 0), 3110u);
}

// Addends of REL entries come out of the object code at the field, which is cleared.
TEST_F(OBModelTest, RelAddendsTakenFromTheCode) {
    struct Case {
        uint16_t machine;
        uint8_t type;
        uint32_t status;
        int32_t addend;
        uint8_t left[4];
    } cases[] = {
        {EM_KX, 0x21, 0, 0x8001, {0, 0, 0xAA, 0xBB}},           // R_KX_DIR16: no sign extension
        {EM_KX, 0x01, 0, static_cast<int32_t>(0x8001AABBu), {0, 0, 0, 0}},  // R_KX_DIR32
        {EM_KX, 0xF0, 0, 0, {0x80, 0x01, 0xAA, 0xBB}},          // operator codes from 0xE0 carry none
        {EM_KX, 0x90, 3112, 0, {0x80, 0x01, 0xAA, 0xBB}},
        {EM_PT, 0xF0, 0, 0, {0x80, 0x01, 0xAA, 0xBB}},          // PT looks its codes up
        {EM_WZ, 0x96, 3112, 0, {0x80, 0x01, 0xAA, 0xBB}},
        {EM_PY, 0x01, 0, 0x8001, {0, 0, 0xAA, 0xBB}},
    };
    for (const Case& c : cases) {
        const uint8_t bytes[4] = {0x80, 0x01, 0xAA, 0xBB};
        OBObject code(bytes, 4, OBObject::ORDER_BIG);
        int32_t addend = -1;
        EXPECT_EQ(OBRelocationList::getRelAddend(code, 0, c.type, c.machine, 0, addend), c.status) << int(c.type);
        EXPECT_EQ(addend, c.addend) << int(c.type);
        EXPECT_EQ(memcmp(code.data(), c.left, 4), 0) << int(c.type);
    }
    const uint8_t two[2] = {0, 0};
    OBObject shortCode(two, 2, OBObject::ORDER_BIG);
    int32_t addend = 0;
    EXPECT_EQ(OBRelocationList::getRelAddend(shortCode, 0, 0x01, EM_KX, 0, addend), 3112u);  // field past the end
}

// Relocations keep every term, their second symbols and the piece through the list's
// compact records, also when a load is undone and the list grows again.
TEST_F(OBModelTest, RelocationsKeepTheirTermsThroughTheList) {
    CMListNode nodes[6] = {};
    auto term = [&](int symbol, uint8_t type, int32_t addend, uint32_t offset, bool more, int second) {
        OBRelocationTerm t;
        t.m_symbol = &nodes[symbol];
        t.m_type = type;
        t.m_addend = addend;
        t.m_offset = offset;
        t.m_more = more;
        t.m_symbol2 = second >= 0 ? &nodes[second] : nullptr;
        return t;
    };
    auto same = [](const OBRelocationTerm& a, const OBRelocationTerm& b) {
        return a.m_symbol == b.m_symbol && a.m_type == b.m_type && a.m_addend == b.m_addend &&
               a.m_offset == b.m_offset && a.m_more == b.m_more && a.m_symbol2 == b.m_symbol2;
    };
    // Relocation 0: one term; 1: three terms, the second with a second symbol; 2: one
    // term with a second symbol.
    std::vector<std::vector<OBRelocationTerm>> made = {
        {term(0, 0x01, 4, 0x10, false, -1)},
        {term(1, 0x80, 0, 0x20, true, -1), term(2, 0x80, 8, 0x20, true, 5), term(0, 0x41, 0, 0x20, false, -1)},
        {term(3, 0x3A, 0x100, 0x30, false, 4)},
    };
    OBRelocationList list;
    for (size_t i = 0; i < made.size(); ++i)
        ASSERT_EQ(list.add(&nodes[4 + i % 2], made[i].data(), static_cast<uint32_t>(made[i].size())), 0u);
    auto check = [&](const char* when) {
        ASSERT_EQ(list.getCount(), made.size()) << when;
        for (uint32_t i = 0; i < made.size(); ++i) {
            OBRelocation r = list.get(i);
            EXPECT_EQ(r.piece(), &nodes[4 + i % 2]) << when;
            EXPECT_EQ(r.offset(), made[i][0].m_offset) << when;
            ASSERT_EQ(r.termCount(), made[i].size()) << when << " " << i;
            for (uint32_t k = 0; k < made[i].size(); ++k) EXPECT_TRUE(same(r.term(k), made[i][k])) << when << i << k;
            // The same relocation through its slot, its second symbols too.
            ASSERT_TRUE(list.holdsSlot(list.slotAt(i))) << when << " " << i;
            OBRelocation bySlot = list.getAtSlot(list.slotAt(i));
            ASSERT_EQ(bySlot.termCount(), made[i].size()) << when << " " << i;
            for (uint32_t k = 0; k < made[i].size(); ++k)
                EXPECT_TRUE(same(bySlot.term(k), made[i][k])) << when << i << k;
        }
        EXPECT_FALSE(list.holdsSlot(static_cast<uint32_t>(made.size()))) << when;
    };
    check("made");
    // Terms change in place; a second symbol can be taken away and given.
    made[1][1].m_symbol2 = nullptr;
    made[1][1].m_addend = 12;
    made[1][2].m_symbol2 = &nodes[3];
    made[0][0].m_offset = 0x14;
    for (uint32_t k = 0; k < 3; ++k) list.setTerm(1, k, made[1][k]);
    list.setOffset(0, 0x14);
    list.drop(2);
    check("changed");
    EXPECT_FALSE(list.get(1).dropped());
    EXPECT_TRUE(list.get(2).dropped());
    // Undoing a load takes the later relocations with their further terms and second
    // symbols; what is added then does not see them.
    list.removeAfter(1);
    made.resize(1);
    check("removed");
    made.push_back({term(2, 0x80, 1, 0x40, true, 4), term(1, 0x41, 2, 0x40, false, -1)});
    ASSERT_EQ(list.add(&nodes[5], made[1].data(), 2), 0u);
    check("added again");
    EXPECT_FALSE(list.get(1).dropped());
}

// Removals leave the order's gap where the last one was; every other edit
// closes it.  Runs of removals at one place, removals ahead of and behind the
// gap, insertions, appends and cuts, each against a plain vector of the
// offsets: the order, the slots and the positions of slots must agree.
TEST_F(OBModelTest, RelocationOrderThroughRunsOfRemovalsAndInsertions) {
    CMListNode piece = {};
    OBRelocationList list;
    std::vector<uint32_t> model;
    uint32_t next = 0;
    auto add = [&](uint32_t at) {
        OBRelocationTerm t;
        t.m_offset = next;
        ASSERT_EQ(list.insert(at, &piece, &t, 1), 0u);
        model.insert(model.begin() + std::min<size_t>(at, model.size()), next++);
    };
    for (uint32_t i = 0; i < 40; ++i) add(i);
    auto check = [&](int step) {
        ASSERT_EQ(list.getCount(), model.size()) << step;
        // Every slot made so far, asked first whether the list holds it (so
        // that a removal or an insertion since the last question is met by
        // that question), then where: held exactly when it has a position,
        // with the relocation of that position.
        for (uint32_t slot = 0; slot < next + 2; ++slot) {
            const bool held = list.holdsSlot(slot);
            const uint32_t at = list.indexOfSlot(slot);
            ASSERT_EQ(held, at < list.getCount()) << step << " slot " << slot;
            if (held) {
                ASSERT_EQ(list.getAtSlot(slot).offset(), list.get(at).offset()) << step << " slot " << slot;
            }
        }
        for (uint32_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(list.get(i).offset(), model[i]) << step << " at " << i;
            ASSERT_EQ(list.indexOfSlot(list.slotAt(i)), i) << step << " at " << i;
        }
    };
    uint32_t seed = 12345;
    auto random = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return n ? (seed >> 16) % n : 0;
    };
    for (int step = 0; step < 400; ++step) {
        uint32_t kind = random(10);
        if (model.size() < 4 || kind == 0) {
            add(random(static_cast<uint32_t>(model.size()) + 1));
        } else if (kind <= 5) {
            // a run at one place: each removal brings the next one there
            uint32_t at = random(static_cast<uint32_t>(model.size()));
            for (uint32_t n = 1 + random(4); n && at < model.size(); --n) {
                uint32_t slot = list.slotAt(at);
                list.remove(at);
                model.erase(model.begin() + at);
                ASSERT_FALSE(list.holdsSlot(slot)) << step;
                ASSERT_EQ(list.indexOfSlot(slot), list.getCount()) << step;
            }
        } else if (kind <= 7) {
            uint32_t at = random(static_cast<uint32_t>(model.size()));
            list.remove(at);
            model.erase(model.begin() + at);
        } else if (kind == 8) {
            add(static_cast<uint32_t>(model.size()));
        } else {
            uint32_t keep = static_cast<uint32_t>(model.size()) - random(3);
            list.removeAfter(keep);
            model.resize(keep);
        }
        check(step);
    }
}

// The list in address order within each start group: the places of a group's
// relocations stay the group's, a piece no group places keeps its relocation
// where it was, equal addresses keep their order, and the optimizer's record and
// the instruction top of each relocation go with it.
TEST_F(OBModelTest, RelocationsSortByAddressWithinTheirStartGroups) {
    auto section = [](uint32_t address) {
        OBSectionInfo info;
        info.m_address = address;
        return std::make_unique<OBSection>(info);
    };
    std::unique_ptr<OBSection> a = section(0x1000), b = section(0x2000), c = section(0x100), d = section(0x80);
    struct Piece {
        OBSection* owner;
        uint32_t address;
    } const kPieces[] = {{a.get(), 0x10}, {a.get(), 0}, {b.get(), 0}, {c.get(), 0}, {d.get(), 0}};
    std::vector<std::unique_ptr<OBSectionSub>> pieces;
    CMListNode nodes[5] = {};
    for (size_t i = 0; i < 5; ++i) {
        OBSectionInfo info;
        info.m_address = kPieces[i].address;
        pieces.push_back(std::make_unique<OBSectionSub>(info));
        pieces.back()->m_owner = kPieces[i].owner;
        nodes[i].m_data = pieces.back().get();
    }
    OBStartList starts;
    for (auto [name, sections] : {std::pair<const char*, std::vector<OBSection*>>{"G1", {a.get(), b.get()}},
                                  {"G2", {c.get()}}}) {
        CMPosition g = starts.addTailData(name, sections.front()->m_address, 0, 0);
        ASSERT_NE(g, nullptr);
        for (OBSection* s : sections)
            OBStartManage::at(OBStartList::groupAt(g)->addTailData("", s->m_address, 0))->m_section = s;
    }
    // (piece, offset): addresses 0x2004, 0x108, 0x1010, unplaced, 0x1008, 0x102, 0x1008
    const struct {
        int piece;
        uint32_t offset;
    } kMade[] = {{2, 4}, {3, 8}, {0, 0}, {4, 0}, {1, 8}, {3, 2}, {1, 8}};
    OBRelocationList list;
    void* tags[7];  // the list releases them
    for (int i = 0; i < 7; ++i) {
        tags[i] = std::malloc(1);
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_offset = kMade[i].offset;
        t.m_addend = i;
        ASSERT_EQ(list.add(&nodes[kMade[i].piece], &t, 1), 0u);
        list.setOptimizeInfo(static_cast<uint32_t>(i), tags[i]);
        if (i % 2) list.setInstructionTop(static_cast<uint32_t>(i), 0x100u + i);
    }
    ASSERT_EQ(list.sortByAddress(starts), 0u);
    const int kSorted[] = {4, 5, 6, 3, 2, 1, 0};
    ASSERT_EQ(list.getCount(), 7u);
    for (uint32_t k = 0; k < 7; ++k) {
        int was = kSorted[k];
        OBRelocation r = list.get(k);
        EXPECT_EQ(r.term(0).m_addend, was) << k;
        EXPECT_EQ(r.piece(), &nodes[kMade[was].piece]) << k;
        EXPECT_EQ(list.getOptimizeInfo(k), tags[was]) << k;
        EXPECT_EQ(list.getInstructionTop(k), was % 2 ? 0x100u + was : OBRelocationList::NO_INSTRUCTION_TOP) << k;
    }
}

TEST_F(OBModelTest, FamilyNames) {
    EXPECT_STREQ(OBElfHeader::getFamilyName(EM_KX, 0).c_str(), "Kestrix");
    EXPECT_STREQ(OBElfHeader::getFamilyName(EM_VNS, 0x42).c_str(), "VNQ");
    EXPECT_STREQ(OBElfHeader::getFamilyName(EM_PY, 2).c_str(), "PY/90");
    EXPECT_STREQ(OBElfHeader::getFamilyName(EM_WZ, 17).c_str(), "WZ2(FPU)");
    EXPECT_STREQ(OBElfHeader::getFamilyName(EM_WZ, 12).c_str(), "WZ(0c)");
    EXPECT_STREQ(OBElfHeader::getFamilyName(0x99, 0).c_str(), "99");
}

// Each symbol has one hash entry, in the hash of its kind, and the walks over all
// symbols see every symbol of a name once, whichever hash holds it.
TEST_F(OBModelTest, EverySymbolIsInOneHashAndTheWalksSeeItOnce) {
    OBSymbolList list;
    // The null symbol, then "x" as a global, a local, a section symbol and a file
    // symbol (a kind of its own), and a global "y".
    const char strings[] = "\0x\0y";
    const uint32_t names[] = {0, 1, 1, 1, 1, 3};
    const uint8_t infos[] = {0, 0x10, 0x00, 0x03, 0x04, 0x10};
    std::vector<uint8_t> table(16 * 6, 0);
    for (int i = 0; i < 6; ++i) {
        cm_set4(&table[16 * i], names[i], CM_BIG_ENDIAN);
        table[16 * i + 12] = infos[i];
        cm_set2(&table[16 * i + 14], 0xFFF1, CM_BIG_ENDIAN);
    }
    CMPosition first = nullptr;
    ASSERT_TRUE(list.createSymbolList(table.data(), 6, CM_BIG_ENDIAN, reinterpret_cast<const uint8_t*>(strings),
                                      sizeof strings, nullptr, 0, nullptr, nullptr, 0, 0, 0, first));
    std::vector<CMPosition> all;
    for (CMPosition p = list.getList().getHeadPosition(); p; p = p->m_next) all.push_back(p);
    ASSERT_EQ(all.size(), 6u);
    auto chain = [&](int kind, const char* name) {
        std::vector<CMPosition> out;
        for (OBSymbolHashSub e = list.findSymbol(kind, name); e; e = e.next()) out.push_back(e.position());
        return out;
    };
    EXPECT_EQ(chain(1, "x"), std::vector<CMPosition>({all[1]}));
    EXPECT_EQ(chain(2, "x"), std::vector<CMPosition>({all[2]}));
    EXPECT_EQ(chain(3, "x"), std::vector<CMPosition>({all[3]}));
    EXPECT_EQ(chain(0, "x"), std::vector<CMPosition>({all[4]}));
    EXPECT_EQ(chain(0, ""), std::vector<CMPosition>({all[0]}));  // the first symbol of an object
    std::vector<CMPosition> named;
    list.forEachOfName("x", [&](CMPosition p) { named.push_back(p); });
    EXPECT_EQ(named, std::vector<CMPosition>({all[1], all[2], all[3], all[4]}));
    EXPECT_TRUE(list.hasName("y"));
    EXPECT_FALSE(list.hasName("z"));
    // Every symbol in exactly one group, and each name in one group.
    std::vector<CMPosition> walked;
    std::vector<std::string> groupNames;
    list.forEachNameGroup([&](const std::vector<CMPosition>& group) {
        ASSERT_FALSE(group.empty());
        groupNames.push_back(OBSymbolList::nameOf(group.front()));
        for (CMPosition p : group) {
            EXPECT_EQ(std::string(OBSymbolList::nameOf(p)), groupNames.back());
            walked.push_back(p);
        }
    });
    std::sort(walked.begin(), walked.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(walked, all);
    std::sort(groupNames.begin(), groupNames.end());
    EXPECT_EQ(groupNames, std::vector<std::string>({"", "x", "y"}));
}
// An object's symbol table of global absolute symbols with the given names (a
// null symbol first), all in section 1 when inPiece is set.
struct SymbolImage {
    std::string strings{'\0'};
    std::vector<uint8_t> table;
    uint32_t count = 0;
    SymbolImage(std::initializer_list<const char*> names, bool inPiece) : table(16, 0), count(1) {
        for (const char* n : names) {
            table.resize(table.size() + 16, 0);
            uint8_t* e = &table[table.size() - 16];
            cm_set4(e, static_cast<uint32_t>(strings.size()), CM_BIG_ENDIAN);
            e[12] = 0x10;
            cm_set2(e + 14, inPiece ? 1 : 0xFFF1, CM_BIG_ENDIAN);
            strings += n;
            strings += '\0';
            ++count;
        }
    }
    bool load(OBSymbolList& list, CMPosition module, const OBLoadSection* sections, uint32_t sectionCount,
              CMPosition& first) const {
        return list.createSymbolList(table.data(), count, CM_BIG_ENDIAN, reinterpret_cast<const uint8_t*>(strings.data()),
                                     static_cast<uint32_t>(strings.size()), nullptr, 0, module, sections, sectionCount, 0,
                                     0, first);
    }
};

std::vector<std::string> walkNames(const OBSymbolList& list, bool backward = false) {
    std::vector<std::string> out;
    const OBSymbolChain& chain = list.getList();
    for (CMPosition p = backward ? chain.getTailPosition() : chain.getHeadPosition(); p; p = backward ? p->m_prev : p->m_next)
        out.push_back(OBSymbolList::nameOf(p));
    return out;
}

// A symbol's links live in its own record: the walks in both directions, the
// count, roll-back and the removal of debugging symbols keep the load order, and
// a freed record is handed out again with its position.
TEST_F(OBModelTest, SymbolLinksKeepLoadOrderThroughRemovals) {
    OBSymbolList list;
    CMPosition first = nullptr;
    ASSERT_TRUE(SymbolImage({"a", ".debug_x", "b"}, false).load(list, nullptr, nullptr, 0, first));
    CMPosition lastOfFirst = list.getList().getTailPosition();
    uint32_t names = list.names()->getTotalSize();
    ASSERT_TRUE(SymbolImage({"c", ".line", "d"}, false).load(list, nullptr, nullptr, 0, first));
    const std::vector<std::string> loaded = {"", "a", ".debug_x", "b", "", "c", ".line", "d"};
    EXPECT_EQ(walkNames(list), loaded);
    EXPECT_EQ(walkNames(list, true), std::vector<std::string>(loaded.rbegin(), loaded.rend()));
    EXPECT_EQ(list.getCount(), 8u);
    CMPosition c = list.findSymbol(1, "c").position();

    list.removeAfter(lastOfFirst, names);
    EXPECT_EQ(walkNames(list), std::vector<std::string>({"", "a", ".debug_x", "b"}));
    EXPECT_EQ(list.getList().getTailPosition(), lastOfFirst);
    EXPECT_EQ(lastOfFirst->m_next, nullptr);
    EXPECT_FALSE(list.findSymbol(1, "c"));
    // The removed records come back, last removed first: "e" takes the record of "c".
    ASSERT_TRUE(SymbolImage({"e", "f", "g"}, false).load(list, nullptr, nullptr, 0, first));
    EXPECT_EQ(walkNames(list), std::vector<std::string>({"", "a", ".debug_x", "b", "", "e", "f", "g"}));
    EXPECT_EQ(list.findSymbol(1, "e").position(), c);

    list.removeDebugSymbols();
    const std::vector<std::string> kept = {"", "a", "b", "", "e", "f", "g"};
    EXPECT_EQ(walkNames(list), kept);
    EXPECT_EQ(walkNames(list, true), std::vector<std::string>(kept.rbegin(), kept.rend()));
    EXPECT_EQ(list.getCount(), 7u);
    EXPECT_TRUE(list.findSymbol(1, "g"));
}

// The four-byte references of a symbol give back the very positions they were
// set to: modules and pieces through the table of positions, symbols through the
// slots of the records, across chunks and across lists.
TEST_F(OBModelTest, SymbolReferencesGiveBackTheirPositions) {
    // Positions of modules and pieces, more than the first table holds; the same
    // position always gets the same reference.
    std::vector<CMListNode> nodes(3000, CMListNode{nullptr, nullptr, nullptr});
    std::vector<OBPositionRef> refs;
    for (CMListNode& n : nodes) refs.emplace_back(&n);
    for (size_t i = 0; i < nodes.size(); ++i) {
        ASSERT_EQ(refs[i].get(), &nodes[i]);
        EXPECT_EQ(OBPositionRef(&nodes[i]).get(), &nodes[i]);
    }
    EXPECT_EQ(OBPositionRef().get(), nullptr);
    EXPECT_EQ(OBPositionRef(nullptr).get(), nullptr);

    // Symbols loaded into two lists, more than a chunk of records each.
    std::vector<std::string> names;
    for (int i = 0; i < 1500; ++i) names.push_back("s" + std::to_string(i));
    SymbolImage image({}, true);
    for (const std::string& n : names) {
        image.table.resize(image.table.size() + 16, 0);
        uint8_t* e = &image.table[image.table.size() - 16];
        cm_set4(e, static_cast<uint32_t>(image.strings.size()), CM_BIG_ENDIAN);
        e[12] = 0x10;
        cm_set2(e + 14, 1, CM_BIG_ENDIAN);
        image.strings += n;
        image.strings += '\0';
        ++image.count;
    }
    OBLoadSection sections[2];
    sections[1].m_piece = &nodes[7];
    sections[1].m_kind = 0;
    auto one = std::make_unique<OBSymbolList>();
    OBSymbolList two;
    CMPosition first = nullptr;
    ASSERT_TRUE(image.load(*one, &nodes[5], sections, 2, first));
    ASSERT_TRUE(image.load(two, &nodes[6], sections, 2, first));
    std::vector<CMPosition> inOne, inTwo;
    for (CMPosition p = one->getList().getHeadPosition(); p; p = p->m_next) inOne.push_back(p);
    for (CMPosition p = two.getList().getHeadPosition(); p; p = p->m_next) inTwo.push_back(p);
    ASSERT_EQ(inOne.size(), 1501u);
    ASSERT_EQ(inTwo.size(), 1501u);
    OBSymbol* s = OBSymbolList::at(inOne[1]);
    EXPECT_EQ(s->m_module.get(), &nodes[5]);
    EXPECT_EQ(s->m_piece.get(), &nodes[7]);
    EXPECT_EQ(OBSymbolList::at(inTwo[1500])->m_module.get(), &nodes[6]);
    // Each symbol of one list linked to its twin in the other, and back.
    for (size_t i = 0; i < inOne.size(); ++i) {
        OBSymbolList::at(inOne[i])->m_link = inTwo[i];
        OBSymbolList::at(inTwo[i])->m_outputRepresentative = inOne[i];
    }
    for (size_t i = 0; i < inOne.size(); ++i) {
        ASSERT_EQ(OBSymbolList::at(inOne[i])->m_link.get(), inTwo[i]);
        ASSERT_EQ(OBSymbolList::at(inTwo[i])->m_outputRepresentative.get(), inOne[i]);
    }
    // A list emptied gives its chunks up; the other list's references stay good,
    // and a new list may take the freed chunks.
    one.reset();
    OBSymbolList three;
    ASSERT_TRUE(image.load(three, nullptr, sections, 2, first));
    std::vector<CMPosition> inThree;
    for (CMPosition p = three.getList().getHeadPosition(); p; p = p->m_next) inThree.push_back(p);
    for (size_t i = 0; i < inTwo.size(); ++i) {
        OBSymbolList::at(inTwo[i])->m_outputRepresentative = inThree[i];
        ASSERT_EQ(OBSymbolList::at(inTwo[i])->m_outputRepresentative.get(), inThree[i]);
        ASSERT_EQ(OBSymbolList::at(inTwo[i])->m_link.get(), nullptr);
    }
}

// The import reads the loader's views of the file: one missing where the counts
// say it holds bytes is refused before the list or its name table changes.
TEST_F(OBModelTest, SymbolImportRefusesAMissingViewOfTheFile) {
    const SymbolImage image({"main"}, false);
    const uint8_t* table = image.table.data();
    const uint8_t* strings = reinterpret_cast<const uint8_t*>(image.strings.data());
    const uint32_t stringSize = static_cast<uint32_t>(image.strings.size());
    const uint8_t sectionNames[] = "\0.text";
    OBLoadSection sections[2];
    struct Case {
        const char* name;
        const uint8_t *symbols, *strings, *sectionNames;
        const OBLoadSection* sections;
        uint32_t sectionNameSize, sectionCount;
    } cases[] = {
        {"no symbol entries", nullptr, strings, nullptr, nullptr, 0, 0},
        {"no symbol names", table, nullptr, nullptr, nullptr, 0, 0},
        {"no section names", table, strings, nullptr, nullptr, sizeof sectionNames, 0},
        {"no section table", table, strings, sectionNames, nullptr, sizeof sectionNames, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBSymbolList list;
        CMPosition first = nullptr;
        bool done = true;
        auto out = runCaptured([&] {
            done = list.createSymbolList(c.symbols, image.count, CM_BIG_ENDIAN, c.strings, stringSize, c.sectionNames,
                                         c.sectionNameSize, nullptr, c.sections, c.sectionCount, 0, 0, first);
        });
        EXPECT_FALSE(done && !out.second);
        EXPECT_NE(out.first.find("** L4000 (-) Internal error : (7080)"), std::string::npos) << out.first;
        EXPECT_NE(out.first.find("OBSymbolList::createSymbolList()"), std::string::npos) << out.first;
        EXPECT_EQ(list.getCount(), 0u);
        EXPECT_EQ(list.names(), nullptr);
    }
    // The same views all present import the entries.
    OBSymbolList list;
    CMPosition first = nullptr;
    ASSERT_TRUE(list.createSymbolList(table, image.count, CM_BIG_ENDIAN, strings, stringSize, sectionNames,
                                      sizeof sectionNames, nullptr, sections, 2, 0, 0, first));
    EXPECT_EQ(list.getCount(), 2u);
}

TEST_F(OBModelTest, ObjectFileRefusesNullPiecesAndDataOutsideItsInformation) {
    const uint8_t byte = 0;
    struct Case {
        const char* name;
        const char* code;
        std::function<bool(OBObjectFile&)> call;
    } cases[] = {
        {"record for no piece", "(7030)",
         [](OBObjectFile&) { return OBObjectSectionSub(nullptr, 0, 0).setSectionSub(nullptr); }},
        {"unit piece for no piece", "(7032)", [](OBObjectFile& f) { return f.setSectSub(nullptr, 0, 4) != nullptr; }},
        {"insertion of no bytes", "(7034)", [](OBObjectFile& f) { return f.insertData(0, 1, nullptr) != nullptr; }},
        {"insertion past the end", "(7035)", [&](OBObjectFile& f) { return f.insertData(0, 1, &byte) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBObjectFile file(0);
        bool done = true;
        auto out = runCaptured([&] { done = c.call(file); });
        EXPECT_FALSE(done && !out.second);
        EXPECT_NE(out.first.find(std::string("** L4000 (-) Internal error : ") + c.code), std::string::npos)
            << out.first;
    }
}
}  // namespace
