// The common-code update tree: edit lists in offset order, the place of the
// next master, node sizes and the shift of old offsets around replaced
// regions, the fate of relocations, the rebuilt code and the call's BSR.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/samecode/cc_main.h"
#include "OT/samecode/cc_udtree.h"
#include "OT/setup/oc_records.h"
#include "OT/update/oc_updat.h"

namespace {
OBSectionInfo info(uint32_t address, uint32_t size, uint32_t align = 4) {
    OBSectionInfo i;
    i.m_address = address;
    i.m_size = size;
    i.m_align = align;
    return i;
}

CMPosition pos(uintptr_t n) { return reinterpret_cast<CMPosition>(n * 16); }

// One section P at 0x1000 with one piece of 0x200 bytes.
struct Link {
    OBSection P{info(0x1000, 0x200)};
    OBSectionSub a{info(0x00, 0x200, 16)};
    OBStartList starts;
    OTUdTreeUtility utility;
    std::unique_ptr<OTCCUdTreeKX> tree;
    std::vector<std::unique_ptr<CODCH>> records;
    Link() {
        a.m_owner = &P;
        P.m_pieces.addTail(&a);
        OBStartManage* g = OBStartList::groupAt(starts.addTail("G", 0x1000, 0, 0));
        OBStartManage::at(g->addTailData("P", 0x1000, 0x200))->m_section = &P;
        tree = std::make_unique<OTCCUdTreeKX>(ot_testPassContext(), &utility);
        tree->build(starts);
    }
    ~Link() {
        tree.reset();
        P.m_pieces.removeAll();
    }
    OTTablePos sub() { return tree->findSubNode(tree->findSectionNode(&P).as<OTUdTreeSecNode>(), &a); }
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
    OTURUdTreeSymNode* edit(uintptr_t sym, uint32_t value, uint32_t size, CODCH* r, uint32_t kind) {
        OBSymbol s;
        s.m_value = value;
        s.m_size = size;
        return tree->addEdit(pos(sym), s, sub().as<OTUdTreeSubNode>(), r, size, kind).as<OTURUdTreeSymNode>();
    }
    static std::vector<uint32_t> offsets(const OTURUdTreeSymNode* n) {
        std::vector<uint32_t> v;
        for (CMPosition p = n->changeList->getHeadPosition(); p;)
            v.push_back(static_cast<const CODCH*>(n->changeList->getNextValue(p))->chg_ob_off);
        return v;
    }
};

TEST(CCUdTreeTest, EditListsKeepOffsetAndFilingOrder) {
    Link l;
    CODCH* m1 = l.record(0x1A0, 0, 2);
    CODCH* m2 = l.record(0x1A0, 0, 4);
    CODCH* ret = l.record(0x1A0, 0, 4);
    OTURUdTreeSymNode* master = nullptr;
    for (CODCH* r : {m1, m2, ret}) master = l.edit(1, 0x1A0, 0, r, CCUD_MASTER);
    ASSERT_TRUE(master);
    ASSERT_EQ(master->changeList->getCount(), 3u);
    EXPECT_EQ(master->changeList->getAtIndex(0), m1);
    EXPECT_EQ(master->changeList->getAtIndex(2), ret);
    EXPECT_TRUE(master->flags & CCUD_MASTER);

    OTURUdTreeSymNode* f = l.edit(2, 0, 0x60, l.record(40, 12, 8), CCUD_CALLS);
    EXPECT_EQ(l.edit(2, 0, 0x60, l.record(8, 12, 8), CCUD_CALLS), f);
    EXPECT_EQ(Link::offsets(f), (std::vector<uint32_t>{8, 40}));
    EXPECT_EQ(l.tree->valueOf(f), 0x60u);
    EXPECT_TRUE(OTCCUdTreeKX::hasCallEdits(f));
    EXPECT_FALSE(OTCCUdTreeKX::hasCallEdits(master));
}

TEST(CCUdTreeTest, MastersFollowOnThePieceAlignment) {
    Link l;
    const OTUdTreeSubNode* s = l.sub().as<OTUdTreeSubNode>();
    EXPECT_EQ(l.tree->getPlacementOffset(s, 0x1A0, 16, false), 0x1A0u);
    l.edit(1, 0x1A0, 0, l.record(0x1A0, 0, 0x2A), CCUD_MASTER);
    EXPECT_EQ(l.tree->getPlacementOffset(s, 0x1A0, 16, true), 0x1D0u);
    EXPECT_EQ(l.tree->getPlacementOffset(s, 0x1A0, 4, true), 0x1CAu);
}

TEST(CCUdTreeTest, MasterNodeSizeAndFill) {
    Link l;
    l.edit(1, 0x100, 0, l.record(0x100, 0, 0x1A), CCUD_MASTER);
    l.edit(2, 0x120, 0, l.record(0x120, 0, 0x1A), CCUD_MASTER);
    CMPagedTable* t = l.sub().as<OTUdTreeSubNode>()->symTable;
    OTTablePos first = t->getHeadPosition(), second = t->getNextPosition(first);
    l.tree->updateNode(first, 16);
    l.tree->updateNode(second, 16);
    EXPECT_EQ(first.as<OTURUdTreeSymNode>()->padding, 6u);  // a skip count of 3
    EXPECT_EQ(first.as<OTURUdTreeSymNode>()->newSize, 0x20u);
    EXPECT_EQ(second.as<OTURUdTreeSymNode>()->padding, 0u);
    EXPECT_EQ(second.as<OTURUdTreeSymNode>()->newSize, 0x1Au);
    EXPECT_TRUE(second.as<OTURUdTreeSymNode>()->flags & CCUD_UPDATED);
    // The fill is an alignment record of three 2-byte units, described by a
    // gap behind the master's code that took no old bytes.
    const OFFINF_KX* fill = OTCCUdTreeKX::masterFill(first.as<OTURUdTreeSymNode>());
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->off_inst_kind, INST_ALIGN);
    EXPECT_EQ(fill->off_skip, 3);
    EXPECT_EQ(fill->off_inf, 0);
    const CMPoolList* gaps = first.as<OTURUdTreeSymNode>()->insertedItems;
    ASSERT_TRUE(gaps && gaps->getCount() == 1);
    const auto* gap = static_cast<const OTUdEditItem*>(gaps->getHeadPosition()->m_data);
    EXPECT_EQ(gap->record, fill);
    EXPECT_EQ(gap->oldSize, 0u);
    EXPECT_EQ(gap->newSize, 6u);
    EXPECT_EQ(gap->newPosition, first.as<OTURUdTreeSymNode>()->newOffset + 0x1Au);
    EXPECT_EQ(OTCCUdTreeKX::masterFill(second.as<OTURUdTreeSymNode>()), nullptr);
}

// Which masters take fill: by the piece's alignment and what follows.
TEST(CCUdTreeTest, MasterFillByAlignmentAndFollower) {
    struct Case {
        uint32_t align, size;
        bool masterBehind;
        uint32_t fill;
    } cases[] = {
        {16, 0x1C, true, 4}, {8, 0x1C, true, 4}, {8, 0x18, true, 0}, {4, 0x1A, true, 0},
        {8, 0x1A, false, 0}, {32, 0x22, true, 0x1E},
    };
    for (const Case& c : cases) {
        Link l;
        l.edit(1, 0x100, 0, l.record(0x100, 0, c.size), CCUD_MASTER);
        if (c.masterBehind) l.edit(2, 0x140, 0, l.record(0x140, 0, 8), CCUD_MASTER);
        else l.edit(2, 0x140, 0x10, l.record(0x144, 4, 2), CCUD_CALLS);
        CMPagedTable* t = l.sub().as<OTUdTreeSubNode>()->symTable;
        OTTablePos first = t->getHeadPosition();
        l.tree->updateNode(first, c.align);
        const OTURUdTreeSymNode* n = first.as<OTURUdTreeSymNode>();
        const OFFINF_KX* fill = OTCCUdTreeKX::masterFill(n);
        SCOPED_TRACE(testing::Message() << "align " << c.align << " size " << c.size << " master " << c.masterBehind);
        EXPECT_EQ(n->newSize, c.size + c.fill);
        EXPECT_EQ(fill ? 2u * fill->off_skip : 0u, c.fill);
    }
}

// A function at 0 with one call at 0x10 that replaced 12 bytes by 8.
TEST(CCUdTreeTest, ShiftsAroundAReplacedRegion) {
    struct Case {
        const char* name;
        uint32_t offset;
        bool inclusive;
        int result;
        int32_t direction;
        uint32_t magnitude;
    } cases[] = {
        {"behind the call", 0x30, false, 1, -1, 4},
        {"inside the replaced region", 0x14, false, 0, 0, 0},
        {"in front of the call", 0x08, false, 1, 0, 0},
        {"at the call's start", 0x10, false, 1, 0, 0},
        {"at the call's start, end inclusive", 0x10, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Link l;
        l.edit(1, 0, 0x40, l.record(0x10, 12, 8), CCUD_CALLS);
        if (c.inclusive) l.tree->setInclusiveEnd();
        OTTablePos s = l.sub();
        int32_t d = 0;
        uint32_t m = 0;
        EXPECT_EQ(l.tree->getShift(s, d, m, c.offset), c.result) << c.name;
        EXPECT_EQ(d, c.direction) << c.name;
        EXPECT_EQ(m, c.magnitude) << c.name;
        // The flag holds for one query only.
        s = l.sub();
        EXPECT_EQ(l.tree->getShift(s, d, m, 0x10), 1) << c.name;
    }
    Link l;
    OTTablePos s = l.sub();
    int32_t d = 1;
    uint32_t m = 1;
    EXPECT_EQ(l.tree->getShift(s, d, m, 0x201), 0);
    EXPECT_FALSE(s);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(m, 0u);
}

// A shrink inside a node that did not move is a move backwards, and one
// that exceeds a forward move of the node turns it around.
TEST(CCUdTreeTest, ShiftInsideANodeIsSigned) {
    struct Case {
        const char* name;
        uint32_t nodeMove;
        int32_t direction;
        uint32_t magnitude;
    } cases[] = {{"node in place", 0, -1, 4}, {"node 2 forward", 2, -1, 2}, {"node 8 forward", 8, 1, 4},
                 {"node 4 forward", 4, 0, 0}};
    for (const Case& c : cases) {
        Link l;
        OTURUdTreeSymNode* f = l.edit(1, 0x40, 0x40, l.record(0x50, 12, 8), CCUD_CALLS);
        f->newOffset = 0x40 + c.nodeMove;
        OTTablePos s = l.sub();
        int32_t d = 0;
        uint32_t m = 0;
        EXPECT_EQ(l.tree->getShift(s, d, m, 0x70), 1) << c.name;
        EXPECT_EQ(d, c.direction) << c.name;
        EXPECT_EQ(m, c.magnitude) << c.name;
    }
    int32_t d = 0;
    uint32_t m = 0;
    OTCCUdTree::addSigned(d, m, -6);
    EXPECT_EQ(d, -1);
    EXPECT_EQ(m, 6u);
}

TEST(CCUdTreeTest, OffsetInsideACallSnapsToItsStart) {
    Link l;
    OTURUdTreeSymNode* f = l.edit(1, 0, 0x40, l.record(0x10, 12, 8), CCUD_CALLS);
    int32_t d = 0;
    uint32_t m = 0;
    l.tree->snapIntoCall(0x16, d, m, f);
    EXPECT_EQ(d, -1);
    EXPECT_EQ(m, 6u);
    l.tree->snapIntoCall(0x08, d, m, f);
    EXPECT_EQ(m, 6u);
}

// Function f at 0x20 (0x40 bytes) moved forward by 0x10; one call at 0x40
// replaced 12 bytes by 8 and keeps relocation 7.  A relocation in front of
// the call moves with the node, one behind it also by the call's shrink;
// one inside the replaced code goes unless it is the call's own.
TEST(CCUdTreeTest, RelocationsOfACallNode) {
    struct Case {
        const char* name;
        uint32_t offset, rel;
        int fate;
        uint32_t newOffset;
    } cases[] = {{"in front of the call", 0x24, 3, 1, 0x34},
                 {"inside the replaced code", 0x44, 3, -1, 0x44},
                 {"the call's own", 0x44, 7, 1, 0x54},
                 {"behind the call", 0x50, 3, 1, 0x5C},
                 {"in front of the function, moved as the code behind it", 0x10, 3, 1, 0x20}};
    for (const Case& c : cases) {
        Link l;
        OTURUdTreeSymNode* f = l.edit(1, 0x20, 0x40, l.record(0x40, 12, 8, 0, 7), CCUD_CALLS);
        f->newOffset = 0x30;
        uint32_t moved = 0;
        EXPECT_EQ(l.tree->relocationFate(l.sub(), c.offset, c.rel, moved), c.fate) << c.name;
        EXPECT_EQ(moved, c.newOffset) << c.name;
    }
}

TEST(CCUdTreeTest, RebuildsCallAndMasterNodes) {
    Link l;
    std::vector<uint8_t> old(0x40);
    for (uint32_t k = 0; k < old.size(); ++k) old[k] = uint8_t(0x80 + k);
    OTURUdTreeSymNode* f = l.edit(1, 0x10, 0x20, l.record(0x14, 6, 4, 0x10), CCUD_CALLS);
    std::vector<uint8_t> want(old.begin() + 0x10, old.begin() + 0x14);
    for (uint8_t b : {0x10, 0x11, 0x12, 0x13}) want.push_back(b);
    want.insert(want.end(), old.begin() + 0x1A, old.begin() + 0x30);
    EXPECT_EQ(l.tree->rebuildCode(f, old.data()), want);

    OTURUdTreeSymNode* m = nullptr;
    for (auto [size, first] : {std::pair{2u, 0x20}, {2u, 0x30}, {2u, 0x40}, {4u, 0x50}})
        m = l.edit(2, 0x100, 0, l.record(0x100, 0, size, uint8_t(first)), CCUD_MASTER);
    EXPECT_EQ(l.tree->rebuildCode(m, old.data()),
              (std::vector<uint8_t>{0x20, 0x21, 0x30, 0x31, 0x40, 0x41, 0x50, 0x51, 0x52, 0x53}));
}

// The first update phase over the piece of 0x200 bytes: function f at 0x10
// (0x20 bytes) has one call replacing 6 bytes at 0x14 by 4, and two masters
// of 16 bytes each are appended at the piece's end in the order they were
// made.  The piece is written again from its old code and the records, and
// every node gets its new start and size.
TEST(CCUdTreeTest, FirstPhaseWritesThePiece) {
    Link l;
    std::vector<uint8_t> old(0x200);
    for (uint32_t k = 0; k < old.size(); ++k) old[k] = uint8_t(0x80 + k);
    l.a.m_object = new OBObject(old.data(), uint32_t(old.size()));
    l.edit(1, 0x10, 0x20, l.record(0x14, 6, 4, 0x10), CCUD_CALLS);
    for (auto [size, first] : {std::pair{8u, 0x20}, {8u, 0x28}})
        l.edit(2, 0x200, 0, l.record(0x200, 0, size, uint8_t(first)), CCUD_MASTER);
    for (auto [size, first] : {std::pair{8u, 0x30}, {4u, 0x38}, {4u, 0x3C}})
        l.edit(3, 0x200, 0, l.record(0x200, 0, size, uint8_t(first)), CCUD_MASTER);
    OTUdPhase1UtilityKX utility;
    OTCCUdPhase1KX phase(ot_testTables(), &utility);
    phase.run(*l.tree);

    CMPagedTable* t = l.sub().as<OTUdTreeSubNode>()->symTable;
    std::vector<std::vector<uint32_t>> nodes;
    for (OTTablePos q = t->getHeadPosition(); q; q = t->getNextPosition(q)) {
        const OTURUdTreeSymNode* n = q.as<OTURUdTreeSymNode>();
        nodes.push_back({uint32_t(reinterpret_cast<uintptr_t>(n->symbol) / 16), n->newOffset, n->newSize});
    }
    EXPECT_EQ(nodes, (std::vector<std::vector<uint32_t>>{{1, 0x10, 0x1E}, {2, 0x1FE, 0x10}, {3, 0x20E, 0x10}}));
    EXPECT_EQ(l.sub().as<OTUdTreeSubNode>()->newSize, 0x21Eu);

    std::vector<uint8_t> want(old.begin(), old.begin() + 0x14);
    for (uint8_t b : {0x10, 0x11, 0x12, 0x13}) want.push_back(b);
    want.insert(want.end(), old.begin() + 0x1A, old.end());
    for (uint8_t first : {0x20, 0x28, 0x30, 0x38, 0x3C})
        for (uint32_t k = 0; k < (first >= 0x38 ? 4u : 8u); ++k) want.push_back(uint8_t(first + k));
    ASSERT_TRUE(l.a.m_object);
    std::vector<uint8_t> got(l.a.m_object->getSize());
    l.a.m_object->getAt(0, got.data(), uint32_t(got.size()));
    EXPECT_EQ(got, want);
    delete l.a.m_object;
    l.a.m_object = nullptr;
}

TEST(CCUdTreeTest, BsrDisplacementReachAndBytes) {
    struct Case {
        int32_t distance;  // target - bsr
        bool fits;
        int32_t displacement;
    } cases[] = {{4096, true, 2046}, {4100, false, 2048}, {-4092, true, -2048}, {-4098, false, -2051}};
    for (const Case& c : cases) {
        int32_t d = 0;
        EXPECT_EQ(cc_bsrDisplacement(uint32_t(0x10000 + c.distance), 0x10000, d), c.fits) << c.distance;
        EXPECT_EQ(d, c.displacement) << c.distance;
    }
    uint8_t big[2] = {0xB0, 0x00}, little[2] = {0x00, 0xB0};
    cc_patchBsr(big, -2, false);
    cc_patchBsr(little, 0x123, true);
    EXPECT_EQ(big[0], 0xBF);
    EXPECT_EQ(big[1], 0xFE);
    EXPECT_EQ(little[0], 0x23);
    EXPECT_EQ(little[1], 0xB1);
}
}  // namespace
