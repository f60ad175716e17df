// The forbid rules on whole section subs over hand-made pieces: pieces that
// tile their section sub with and without alignment, a gap, a piece of a
// unit without full information, an absolute piece; and the alignments that
// forbid a section sub whatever it holds.
#include <deque>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
class OTSubForbidTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        // The tables are copied before m_model is changed. A second SetUp without a TearDown
        // between would save the changed tables and lose the originals.
        saved = ot_testTables();
        ot_testTables().m_model = &model;
        full.m_optimizeKind = OB_GOPTIMIZE;
        basic.m_optimizeKind = OB_NO_GOPTIMIZE;
    }
    void TearDown() override {
        // The records belong to the fixture and are destroyed before the model, which is declared
        // earlier, so no section sub may keep a pointer to them.
        for (CMPosition p = model.m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next)
            OBSectionSubList::at(p)->setOptimizeInfo(nullptr);
        ot_testTables() = saved;
        RBTest::TearDown();
    }
    struct Piece {
        uint32_t start, size;
        // With these defaults a row such as {0, 0x20} is a plain piece of a fully optimized unit.
        bool full = true;
        bool absolute = false;
        bool forbidden = false;
    };
    // A section sub of the pieces, in chain order; its records.
    std::vector<SCT_SUB_OPT*> sub(uint32_t size, uint32_t align, std::vector<Piece> pieces) {
        OBSectionInfo info;
        info.m_size = size;
        info.m_align = align;
        CMPosition at = model.m_pieces.create(info);
        std::vector<SCT_SUB_OPT*> made;
        SCT_SUB_OPT** link = nullptr;
        for (const Piece& p : pieces) {
            places.emplace_back(at, p.start, p.size);
            // A record names its piece by list position, so each place gets a node of its own,
            // outside any list, whose data leads to it.
            nodes.push_back(CMListNode{nullptr, nullptr, &places.back()});
            records.push_back(SCT_SUB_OPT{});
            SCT_SUB_OPT* r = &records.back();
            r->sub_opt_objfil_posp = p.full ? &fullNode : &basicNode;
            r->sub_opt_obobsub_posp = &nodes.back();
            r->sub_opt_obsecsub_posp = at;
            if (p.absolute) r->sub_opt_sctinf = SCTINF_KIND_ABSOLUTE;
            if (p.forbidden) r->sub_opt_inf = SUBINF_FORBID;
            // The first record becomes the section sub's head; each later one is hung on the next
            // field of the record before it, which keeps the chain in the order of the pieces.
            if (link)
                *link = r;
            else
                OBSectionSubList::at(at)->setOptimizeInfo(r);
            link = &r->sub_opt_nexttblp;
            made.push_back(r);
        }
        return made;
    }
    // Gives 1 for a forbidden record and 0 for another, in chain order, to compare with a row's
    // expected list.
    static std::vector<int> marks(const std::vector<SCT_SUB_OPT*>& rs) {
        std::vector<int> v;
        for (const SCT_SUB_OPT* r : rs) v.push_back((r->sub_opt_inf & SUBINF_FORBID) ? 1 : 0);
        return v;
    }
    OBLinkModel model;
    OCLinkTables saved;
    OBObjectFile full{0}, basic{0};
    CMListNode fullNode{nullptr, nullptr, &full}, basicNode{nullptr, nullptr, &basic};
    // Nodes, records and the returned vectors hold addresses into these deques. Adding at the end
    // of a deque leaves its elements where they are; a vector could move them.
    std::deque<OBObjectSectionSub> places;
    std::deque<CMListNode> nodes;
    std::deque<SCT_SUB_OPT> records;
};
}  // namespace

// A piece's end, rounded up to the alignment, must meet the next start: 0x0E becomes 0x10 at
// alignment 4 but stays 0x0E at 2, which forbids the piece before the gap. A piece that is basic
// or already forbidden also forbids its predecessor, not its successor. A last piece ending at
// 0x2E of 0x30 marks itself and the one before. A lone piece must start at 0 and fill its section
// sub, though a first piece at 4 with a successor is accepted.
TEST_F(OTSubForbidTest, PiecesMustTileTheirSectionSub) {
    struct Case {
        const char* name;
        uint32_t size, align;
        std::vector<Piece> pieces;
        std::vector<int> forbidden;
    } cases[] = {
        {"two pieces that tile", 0x30, 2, {{0, 0x10}, {0x10, 0x20}}, {0, 0}},
        {"a gap the alignment explains", 0x30, 4, {{0, 0x0E}, {0x10, 0x20}}, {0, 0}},
        {"a gap no alignment explains", 0x30, 2, {{0, 0x0E}, {0x10, 0x20}}, {1, 0}},
        {"one piece that fills it", 0x20, 4, {{0, 0x20}}, {0}},
        {"one piece not at 0", 0x20, 4, {{4, 0x1C}}, {1}},
        {"one piece shorter than its section sub", 0x20, 4, {{0, 0x1C}}, {1}},
        {"one piece of a unit without full information", 0x20, 4, {{0, 0x20, false}}, {1}},
        {"one absolute piece", 0x20, 4, {{0, 0x20, true, true}}, {1}},
        {"a short last piece", 0x30, 2, {{0, 0x10}, {0x10, 0x1E}}, {1, 1}},
        {"a middle piece of a basic unit", 0x30, 2, {{0, 0x10}, {0x10, 0x10, false}, {0x20, 0x10}}, {1, 1, 0}},
        {"a first piece not at 0", 0x30, 2, {{4, 0x0C}, {0x10, 0x20}}, {0, 0}},
        {"a forbidden middle piece", 0x30, 2, {{0, 0x10}, {0x10, 0x10, true, false, true}, {0x20, 0x10}}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is already set up here, so it is taken down first. The model keeps the
        // section subs of earlier rows, but without their records, and the check then finds this
        // row's alone. The closing SetUp leaves a state for the framework's own TearDown.
        TearDown();
        SetUp();
        std::vector<SCT_SUB_OPT*> rs = sub(c.size, c.align, c.pieces);
        in_Check_SubOpt_Tiling(ot_testPassContext());
        EXPECT_EQ(marks(rs), c.forbidden);
    }
}

// Up to 8 bytes the passes keep a piece's alignment; every wider one (the
// compiler's 16 and 32, a fetch line of 128, an assembler's 64 or 256) is left
// as it is.
TEST_F(OTSubForbidTest, AlignmentsBeyondEightForbid) {
    for (uint32_t align : {0u, 1u, 2u, 4u, 8u, 16u, 32u, 64u, 128u, 256u, 0x1000u}) {
        SCOPED_TRACE(align);
        // The two pieces tile 0x40 without a gap, so the alignment alone decides. Earlier section
        // subs stay in the model with their records; only the new ones are compared.
        std::vector<SCT_SUB_OPT*> rs = sub(0x40, align, {{0, 0x20}, {0x20, 0x20}});
        in_Align_Forbid(ot_testPassContext());
        // The limit is inclusive: 8 keeps both pieces and 16 forbids both. An alignment of 0
        // forbids nothing.
        int expected = align > 8 ? 1 : 0;
        EXPECT_EQ(marks(rs), (std::vector<int>{expected, expected}));
    }
}
