// The WZ common-code tree: masters filed as nodes of their own behind the
// piece's old code, calls in the nodes of their functions, the place of the
// next master, and the shifts of what lies at the masters' key and inside
// a master.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CM/cm_list.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/samecode/cc_udtree_wz.h"
#include "OT/update/oc_updat.h"

namespace {
OBSectionInfo info(uint32_t address, uint32_t size, uint32_t align = 4) {
    OBSectionInfo i;
    i.m_address = address;
    i.m_size = size;
    i.m_align = align;
    return i;
}

// One section P at 0x1000 with one piece of 0x1A0 bytes; function f covers
// it all.
struct Link {
    OBSection P{info(0x1000, 0x1A0)};
    OBSectionSub a{info(0x00, 0x1A0, 16)};
    OBStartList starts;
    OTUdTreeUtility utility;
    std::unique_ptr<OTCCUdTreeWZ> tree;
    OBSymbol symbols[3];
    CMListNode nodes[3]{};
    Link() {
        a.m_owner = &P;
        P.m_pieces.addTail(&a);
        OBStartManage* g = OBStartList::groupAt(starts.addTail("G", 0x1000, 0, 0));
        OBStartManage::at(g->addTailData("P", 0x1000, 0x1A0))->m_section = &P;
        tree = std::make_unique<OTCCUdTreeWZ>(ot_testPassContext(), &utility);
        tree->build(starts);
        symbols[0].m_value = 0;
        symbols[0].m_size = 0x1A0;
        for (int k = 0; k < 3; ++k) nodes[k].m_data = &symbols[k];
    }
    ~Link() {
        tree.reset();
        P.m_pieces.removeAll();
    }
    CMPosition f() { return &nodes[0]; }
    CMPosition master(int k) { return &nodes[k]; }
    OTUdTreeSubNode* sub() {
        return tree->findSubNode(tree->findSectionNode(&P).as<OTUdTreeSecNode>(), &a).as<OTUdTreeSubNode>();
    }
    // The tree owns the records it files.
    CODCH* record(uint32_t at, uint32_t oldSize, uint32_t newSize) {
        auto* r = static_cast<CODCH*>(std::calloc(1, sizeof(CODCH)));
        r->chg_ob_off = at;
        r->chg_old_sz = oldSize;
        r->chg_new_sz = newSize;
        return r;
    }
    OTURUdTreeSymNode* file(CMPosition symbol, CODCH* r, uint32_t kind, uint32_t value = 0) {
        return tree->addEdit(symbol, sub(), r, value, kind).as<OTURUdTreeSymNode>();
    }
    static std::vector<uint32_t> sizes(const OTURUdTreeSymNode* n) {
        std::vector<uint32_t> v;
        for (CMPosition p = n->changeList->getHeadPosition(); p;)
            v.push_back(static_cast<const CODCH*>(n->changeList->getNextValue(p))->chg_new_sz);
        return v;
    }
};

TEST(CCUdTreeWZTest, MastersAndCallsFileInTheirNodes) {
    Link l;
    // Three instructions and the RTS of one master: one node, keyed by the
    // piece's old end, of old size 0, its records in filing order.
    OTURUdTreeSymNode* m = nullptr;
    for (uint32_t n : {3u, 2u, 7u, 1u}) m = l.file(l.master(1), l.record(0x1A0, 0, n), CCUD_MASTER);
    ASSERT_TRUE(m);
    EXPECT_EQ(Link::sizes(m), (std::vector<uint32_t>{3, 2, 7, 1}));
    EXPECT_EQ(m->oldOffset, 0x1A0u);
    EXPECT_EQ(m->oldSize, 0u);
    EXPECT_TRUE(m->flags & CCUD_MASTER);
    // Two calls in f, filed at 40 and 8, end up in offset order; the node
    // keeps f's size as its value.
    OTURUdTreeSymNode* c = l.file(l.f(), l.record(40, 12, 4), CCUD_CALLS, 0x1A0);
    EXPECT_EQ(l.file(l.f(), l.record(8, 12, 4), CCUD_CALLS, 0x1A0), c);
    std::vector<uint32_t> at;
    for (CMPosition p = c->changeList->getHeadPosition(); p;)
        at.push_back(static_cast<const CODCH*>(c->changeList->getNextValue(p))->chg_ob_off);
    EXPECT_EQ(at, (std::vector<uint32_t>{8, 40}));
    EXPECT_EQ(l.tree->valueOf(c), 0x1A0u);
    EXPECT_TRUE(c->flags & CCUD_CALLS);
    // No symbol: nothing is filed.
    EXPECT_FALSE(l.tree->addEdit(nullptr, l.sub(), l.record(0, 0, 1), 0, CCUD_MASTER));
}

TEST(CCUdTreeWZTest, MastersFollowOnThePieceAlignment) {
    Link l;
    EXPECT_EQ(l.tree->getPlacementOffset(l.sub(), 0x1A0, 16, true), 0x1A0u);
    l.file(l.master(1), l.record(0x1A0, 0, 0x29), CCUD_MASTER);
    l.file(l.master(1), l.record(0x1A0, 0, 1), CCUD_MASTER);
    EXPECT_EQ(l.tree->getPlacementOffset(l.sub(), 0x1A0, 16, true), 0x1D0u);
    EXPECT_EQ(l.tree->getPlacementOffset(l.sub(), 0x1A0, 4, true), 0x1CAu);
}

// f's call replaced 32 bytes by 4 and two masters follow at the old end: what
// lies at the key moves with f's end, a master's relocation with its master.
TEST(CCUdTreeWZTest, ShiftsAtAndInsideTheMasters) {
    Link l;
    OTURUdTreeSymNode* f = l.file(l.f(), l.record(8, 32, 4), CCUD_CALLS, 0x1A0);
    OTURUdTreeSymNode* m1 = l.file(l.master(1), l.record(0x1A0, 0, 0x21), CCUD_MASTER);
    OTURUdTreeSymNode* m2 = l.file(l.master(2), l.record(0x1A0, 0, 0x11), CCUD_MASTER);
    l.tree->setPlacement(m1, 0x1A0);
    l.tree->setPlacement(m2, 0x1C1);
    f->newSize = 0x1A0 - 28;
    m1->newOffset = 0x1A0 - 28;
    m2->newOffset = m1->newOffset + 0x21;
    struct Case {
        const char* name;
        uint32_t offset;
        int32_t direction;
        uint32_t magnitude;
    } cases[] = {
        {"in front of the call", 4, 0, 0},
        {"behind the call", 0x100, -1, 28},
        {"the piece's old end", 0x1A0, -1, 28},
    };
    for (const Case& c : cases) {
        OTTablePos s(l.sub());
        int32_t d = 0;
        uint32_t m = 0;
        EXPECT_EQ(l.tree->getShift(s, d, m, c.offset), 1) << c.name;
        EXPECT_EQ(d, c.direction) << c.name;
        EXPECT_EQ(m, c.magnitude) << c.name;
    }
    uint32_t to = 0;
    OTTablePos s(l.sub());
    ASSERT_TRUE(l.tree->masterOffset(s, 0x1A3, to));
    EXPECT_EQ(to, 0x1A0u - 28 + 3);
    ASSERT_TRUE(l.tree->masterOffset(s, 0x1C4, to));
    EXPECT_EQ(to, 0x1A0u - 28 + 0x21 + 3);
    EXPECT_FALSE(l.tree->masterOffset(s, 0x19F, to));
}
}  // namespace
