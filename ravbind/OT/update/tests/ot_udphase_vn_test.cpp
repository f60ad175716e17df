// The VN update: a node's size and code from its edit records, the new place
// of old offsets around replaced, deleted and inserted instructions, the
// place of an inserted instruction, and what becomes of relocations.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CM/cm_message.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_udphase_vn.h"

namespace {
OBSectionInfo info(uint32_t address, uint32_t size, uint32_t align = 2) {
    OBSectionInfo i;
    i.m_address = address;
    i.m_size = size;
    i.m_align = align;
    return i;
}

CMPosition pos(uintptr_t n) { return reinterpret_cast<CMPosition>(n * 16); }

// Section P at 0x1000 with one piece of 0x100 bytes; function A covers
// [0x10, 0x30), B [0x40, 0x60).  A's edits: the 4-byte branch at 0x14 becomes
// 2 bytes, the 4-byte branch at 0x20 goes, a 4-byte jump comes in at 0x28.
struct Link {
    OBSection P{info(0x1000, 0x100)};
    OBSectionSub a{info(0x00, 0x100)};
    OBStartList starts;
    OTUdTreeUtilityVN utility;
    OTUdPhase1UtilityVN phase1Utility;
    std::unique_ptr<OTUdTreeVN> tree;
    std::vector<std::unique_ptr<CODCH>> records;
    OTTablePos A, B;
    CODCH *shorten = nullptr, *remove = nullptr, *insert = nullptr;
    Link() {
        a.m_owner = &P;
        P.m_pieces.addTail(&a);
        OBStartManage* g = OBStartList::groupAt(starts.addTail("G", 0x1000, 0, 0));
        OBStartManage::at(g->addTailData("P", 0x1000, 0x100))->m_section = &P;
        tree = std::make_unique<OTUdTreeVN>(ot_testPassContext(), &utility);
        tree->build(starts);
        OTUdTreeSubNode* s = sub().as<OTUdTreeSubNode>();
        if (!s->symTable) s->createSymbolTable();
        A = node(1, 0x10, 0x20);
        B = node(2, 0x40, 0x20);
        shorten = record(0x14, 4, 2, 0x40, 7);
        remove = record(0x20, 4, 0);
        insert = record(0x28, 0, 4, 0x5A, 9);
        for (CODCH* r : {insert, shorten, remove}) tree->fileEdit(A, r);
    }
    ~Link() {
        tree.reset();
        P.m_pieces.removeAll();
    }
    OTTablePos sub() { return tree->findSubNode(tree->findSectionNode(&P).as<OTUdTreeSecNode>(), &a); }
    OTTablePos node(uintptr_t sym, uint32_t value, uint32_t size) {
        OBSymbol s;
        s.m_value = value;
        s.m_size = size;
        OTTablePos at = tree->insertSymbolNode(s, pos(sym), sub().as<OTUdTreeSubNode>());
        at.as<OTURUdTreeSymNode>()->createEditLists();
        return at;
    }
    CODCH* record(uint32_t at, uint32_t oldSize, uint32_t newSize, uint8_t first = 0, uint32_t rel = 0) {
        records.push_back(std::make_unique<CODCH>());
        CODCH* r = records.back().get();
        r->chg_ob_off = at;
        r->chg_old_sz = oldSize;
        r->chg_new_sz = newSize;
        r->chg_rel_posp = rel;
        for (uint32_t k = 0; k < newSize && k < sizeof r->chg_code; ++k) r->chg_code[k] = uint8_t(first + k);
        return r;
    }
    void runPhase1() {
        OTUdPhase1VN phase(ot_testTables(), &phase1Utility);
        phase.onSymbolNode(*tree, A);
        phase.onSymbolNode(*tree, B);
    }
};

TEST(VNUpdateTest, EditsStayInOffsetOrderAndSizeTheNode) {
    Link l;
    const OTURUdTreeSymNode* a = l.A.as<OTURUdTreeSymNode>();
    std::vector<uint32_t> order;
    for (CMPosition p = a->changeList->getHeadPosition(); p;)
        order.push_back(static_cast<const CODCH*>(a->changeList->getNextValue(p))->chg_ob_off);
    EXPECT_EQ(order, (std::vector<uint32_t>{0x14, 0x20, 0x28}));
    EXPECT_TRUE(a->flags & VNUD_EDITS);
    EXPECT_FALSE(l.B.as<OTURUdTreeSymNode>()->flags & VNUD_EDITS);
    l.runPhase1();
    EXPECT_EQ(a->newSize, 0x1Eu);
    EXPECT_EQ(l.B.as<OTURUdTreeSymNode>()->newOffset, 0x3Eu);
    EXPECT_EQ(l.B.as<OTURUdTreeSymNode>()->newSize, 0x20u);
}

TEST(VNUpdateTest, OldOffsetsTakeTheirNewPlaces) {
    Link l;
    l.runPhase1();
    struct Case {
        uint32_t old;
        int result;
        uint32_t now;
    } cases[] = {
        {0x04, 1, 0x04},  // in front of every symbol
        {0x10, 1, 0x10},  // A's start
        {0x14, 1, 0x14},  // the shortened branch itself
        {0x15, 1, 0x15},  // inside it, within the new form
        {0x17, 1, 0x16},  // inside it, past the new form's end
        {0x18, 1, 0x16},  // behind it
        {0x20, 1, 0x1E},  // the deleted branch: what follows takes its place
        {0x22, -1, 0},    // inside the deleted branch
        {0x24, 1, 0x1E},
        {0x28, 1, 0x26},  // at the insertion: behind the inserted jump
        {0x2C, 1, 0x2A},
        {0x30, 1, 0x2E},  // A's end
        {0x38, 1, 0x36},  // between A and B
        {0x40, 1, 0x3E},  // B
        {0x5E, 1, 0x5C},
    };
    for (const Case& c : cases) {
        uint32_t now = 0;
        int result = l.tree->newOffsetOf(l.sub(), c.old, now);
        EXPECT_EQ(result, c.result) << std::hex << c.old;
        if (result == 1) {
            EXPECT_EQ(now, c.now) << std::hex << c.old;
        }
    }
    uint32_t at = 0;
    ASSERT_TRUE(l.tree->newOffsetOfRecord(l.sub(), l.insert, at));
    EXPECT_EQ(at, 0x22u);  // in front of what stood at its old offset
    ASSERT_TRUE(l.tree->newOffsetOfRecord(l.sub(), l.shorten, at));
    EXPECT_EQ(at, 0x14u);
    CODCH stray{};
    EXPECT_FALSE(l.tree->newOffsetOfRecord(l.sub(), &stray, at));
}

TEST(VNUpdateTest, RelocationsGoWithTheirRecordsOrWithTheirCode) {
    Link l;
    l.runPhase1();
    struct Case {
        uint32_t offset;
        uint32_t relPos;
        int fate;
        uint32_t now;
    } cases[] = {
        {0x15, 7, 1, 0x15},          // the shortened branch's own, at its new field
        {0xFFFFFFFFu, 9, 1, 0x23},   // made for the inserted jump: its operand
        {0x15, 3, -1, 0},            // inside the replaced branch, no record's
        {0x22, 3, -1, 0},            // inside the deleted branch
        {0xFFFFFFFFu, 3, -1, 0},     // no place and no record
        {0x2C, 3, 1, 0x2A},          // ordinary code behind the edits
        {0x42, 0, 1, 0x40},          // in B
    };
    for (const Case& c : cases) {
        uint32_t now = 0;
        int fate = l.tree->relocationFate(l.sub(), c.offset, c.relPos, now);
        EXPECT_EQ(fate, c.fate) << std::hex << c.offset << " " << c.relPos;
        if (fate == 1) {
            EXPECT_EQ(now, c.now) << std::hex << c.offset << " " << c.relPos;
        }
    }
    EXPECT_EQ(l.tree->recordCarrying(l.sub(), 9), l.insert);
    EXPECT_EQ(l.tree->recordCarrying(l.sub(), 0), nullptr);
}

TEST(VNUpdateTest, NodeCodeIsOldCodeWithTheRecordsApplied) {
    Link l;
    l.runPhase1();
    std::vector<uint8_t> old(0x30);
    for (uint32_t k = 0; k < old.size(); ++k) old[k] = uint8_t(0x80 + k);
    std::vector<uint8_t> code = OTUdTreeVN::rebuildCode(l.A.as<OTURUdTreeSymNode>(), old.data());
    std::vector<uint8_t> want;
    for (uint32_t k = 0x10; k < 0x14; ++k) want.push_back(uint8_t(0x80 + k));
    want.insert(want.end(), {0x40, 0x41});
    for (uint32_t k = 0x18; k < 0x20; ++k) want.push_back(uint8_t(0x80 + k));
    for (uint32_t k = 0x24; k < 0x28; ++k) want.push_back(uint8_t(0x80 + k));
    want.insert(want.end(), {0x5A, 0x5B, 0x5C, 0x5D});
    for (uint32_t k = 0x28; k < 0x30; ++k) want.push_back(uint8_t(0x80 + k));
    EXPECT_EQ(code, want);
    EXPECT_EQ(code.size(), l.A.as<OTURUdTreeSymNode>()->newSize);
    // A node without records keeps its code.
    std::vector<uint8_t> oldB(0x60, 0x11);
    EXPECT_EQ(OTUdTreeVN::rebuildCode(l.B.as<OTURUdTreeSymNode>(), oldB.data()), std::vector<uint8_t>(0x20, 0x11));
}

TEST(VNUpdateTest, TheOperandOfAnInsertedJumpFollowsItsForm) {
    CODCH four{}, six{};
    four.chg_new_sz = 4;
    six.chg_new_sz = 6;
    EXPECT_EQ(ot_vnOperandPlace(&four), 1u);
    EXPECT_EQ(ot_vnOperandPlace(&six), 2u);
}
}  // namespace
