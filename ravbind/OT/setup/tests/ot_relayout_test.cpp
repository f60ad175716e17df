// Section re-layout over hand-made sections: where each piece lands for its
// alignment, the section's address and the empty and absolute pieces among
// them, and the address of an offset in a piece with and without its RAM
// twin.
#include <deque>
#include <initializer_list>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"

namespace {
class OTRelayoutTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        saved = ot_testTables();
        ot_testTables().m_model = &model;
        ot_testTables().m_cpumod = 0;
        // The unit the records belong to, as every record of a link has one.
        file.m_module = modules.addTail(&module);
        fileNode.m_data = &file;
    }
    void TearDown() override {
        for (SCT_SUB_OPT& r : records) SUB_AT(r.sub_opt_obsecsub_posp)->setOptimizeInfo(nullptr);
        ot_testTables() = saved;
        RBTest::TearDown();
    }
    struct Piece {
        uint32_t size, align;
        int8_t absolute = 0;
        uint32_t address = 0;
    };
    // A section at address of the given pieces; the first piece carries a record.
    OBSection* section(uint32_t address, std::initializer_list<Piece> pieces) {
        OBSection* s = nullptr;
        for (const Piece& p : pieces) {
            OBSectionInfo info;
            info.m_size = p.size;
            info.m_align = p.align;
            info.m_absolute = p.absolute;
            info.m_address = p.address;
            CMPosition at = model.m_pieces.create(info);
            OBSectionSub* piece = OBSectionSubList::at(at);
            positions.push_back(at);
            if (!s) {
                OBSectionInfo head;
                head.m_address = address;
                s = OBSectionList::at(model.m_sections.create(head, piece));
            } else {
                s->m_pieces.addTail(piece);
                piece->m_owner = s;
            }
        }
        records.push_back(SCT_SUB_OPT{});
        records.back().sub_opt_objfil_posp = &fileNode;
        records.back().sub_opt_obsecsub_posp = positions[positions.size() - pieces.size()];
        SUB_AT(records.back().sub_opt_obsecsub_posp)->setOptimizeInfo(&records.back());
        return s;
    }
    static std::vector<uint32_t> offsets(const OBSection* s) {
        std::vector<uint32_t> v;
        for (CMPosition q = s->m_pieces.getHeadPosition(); q; q = q->m_next)
            v.push_back(static_cast<const OBSectionSub*>(q->m_data)->m_address);
        return v;
    }
    OBLinkModel model;
    OCLinkTables saved;
    OBModule module{"m"};
    CMList modules;
    OBObjectFile file{0};
    CMListNode fileNode{nullptr, nullptr, nullptr};
    std::vector<CMPosition> positions;
    std::deque<SCT_SUB_OPT> records;  // records stay where they are
};
}  // namespace

TEST_F(OTRelayoutTest, PiecesLandOnTheirAlignment) {
    struct Case {
        const char* name;
        uint32_t address;
        std::initializer_list<Piece> pieces;
        std::vector<uint32_t> offsets;
        uint32_t size;
        uint32_t sized;  // the size oc_add_sctaln gives, which does not place absolute pieces
    } cases[] = {
        {"one piece", 0x1000, {{6, 4}}, {0}, 6, 6},
        {"second piece aligned by 4", 0x1000, {{6, 1}, {4, 4}}, {0, 8}, 12, 12},
        {"the section's address counts", 0x1002, {{6, 1}, {4, 4}}, {0, 6}, 10, 10},
        {"an empty piece gets no gap", 0x1000, {{6, 1}, {0, 4}, {4, 2}}, {0, 6, 6}, 10, 10},
        {"alignment 0 counts as 1", 0x1000, {{3, 1}, {1, 0}, {2, 2}}, {0, 3, 4}, 6, 6},
        {"an absolute piece keeps its place", 0x1000, {{6, 1}, {4, 4, 1, 0x20}, {2, 4}}, {0, 0x20, 0x24}, 0x26, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBSection* s = section(c.address, c.pieces);
        // The pieces start packed, as if the passes had shrunk everything.
        for (CMPosition q = s->m_pieces.getHeadPosition(); q; q = q->m_next) {
            auto* piece = static_cast<OBSectionSub*>(q->m_data);
            if (!piece->m_absolute) piece->m_address = 0;
        }
        s->m_size = 0;
        std::vector<uint32_t> packed = offsets(s);
        oc_add_sctaln(ot_testPassContext().tables, s);
        EXPECT_EQ(s->m_size, c.sized);
        EXPECT_EQ(offsets(s), packed) << "sizing moves nothing";
        oc_add_subaln(ot_testPassContext(), &records.back());
        EXPECT_EQ(offsets(s), c.offsets);
        EXPECT_EQ(s->m_size, c.size);
    }
}

TEST_F(OTRelayoutTest, AddressOfAnOffsetFollowsTheTwin) {
    section(0x1000, {{8, 4}, {8, 4}});
    OBSection* ram = section(0x8000, {{4, 4}, {8, 4}});
    OBSectionSub* romPiece = SUB_AT(positions[1]);
    OBSectionSub* ramPiece = SUB_AT(positions[3]);
    romPiece->m_address = 8;
    ramPiece->m_address = 4;
    EXPECT_EQ(oc_offset_to_abs(ot_testPassContext(), positions[1], 2), 0x100Au);
    romPiece->m_romLink = 0xFFFFFFFEu;
    romPiece->m_ramLink = 4;  // the twin's 1-based place in the piece list
    EXPECT_EQ(oc_offset_to_abs(ot_testPassContext(), positions[1], 2), 0x8006u);
    EXPECT_EQ(oc_offset_to_abs_2(ot_testPassContext(), romPiece, 2), 0x8006u);
    EXPECT_EQ(oc_offset_to_abs2(romPiece, 2), 0x100Au);
    EXPECT_EQ(oc_offset_to_abs2_2(positions[1], 2), 0x100Au);
    EXPECT_EQ(ram->m_address, 0x8000u);
    // The twin of a laid-out ROM piece moves with it.
    romPiece->m_address = 0;
    oc_add_subaln(ot_testPassContext(), &records[0]);
    EXPECT_EQ(romPiece->m_address, 8u);
    EXPECT_EQ(ramPiece->m_address, 8u);
}

// The sections behind an edited one in its start group are placed again on
// their alignment, the group's size with them; a section no group places
// only takes its new size; an emptied section has no bits left and refuses
// another edit.
TEST_F(OTRelayoutTest, SectionsBehindAnEditedOneFollowIt) {
    OBSection* a = section(0x1000, {{0x20, 2}});
    OBSection* b = section(0x1020, {{0x10, 16}});
    OBSection* c = section(0x1030, {{0x8, 4}});
    OBSection* alone = section(0x2000, {{0x10, 2}});
    const uint32_t sizes[] = {0x20, 0x10, 0x8, 0x10}, aligns[] = {2, 16, 4, 2};
    OBSection* all[] = {a, b, c, alone};
    for (int k = 0; k < 4; ++k) {
        all[k]->m_size = all[k]->m_objectSize = sizes[k];
        all[k]->m_align = aligns[k];
    }
    SCT_OPT opt{};
    oc_setSctOpt(c, &opt);
    // The link's start list, emptied of what links before this test left.
    OBStartList& starts = ob_startList();
    starts.removeAllGroups();
    OBStartManage* g = OBStartList::groupAt(starts.addTail("G", 0x1000, 0, 0));
    for (OBSection* s : {a, b, c}) OBStartManage::at(g->addTailData("", s->m_address, s->m_size))->m_section = s;
    g->m_address = 0x1000;
    g->m_size = 0x38;
    struct Step {
        OBSection* section;
        uint16_t shrink;
        uint32_t n;
        uint32_t a, b, c, group;
    } steps[] = {
        {a, 1, 6, 0x1A, 0x1020, 0x1030, 0x38},    // 0x101A rounds up to B's 16
        {a, 1, 0x0A, 0x10, 0x1010, 0x1020, 0x28}, // B and C slide down
        {a, 0, 0x04, 0x14, 0x1020, 0x1030, 0x38},
        {alone, 0, 4, 0x14, 0x1020, 0x1030, 0x38},  // placed by no group: nothing moves
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.n);
        auto r = runCaptured([&] { oc_adjust_section(ot_testPassContext(), &fileNode, st.section, st.shrink, st.n); });
        ASSERT_FALSE(r.second) << r.first;
        EXPECT_EQ(a->m_size, st.a);
        EXPECT_EQ(b->m_address, st.b);
        EXPECT_EQ(c->m_address, st.c);
        EXPECT_EQ(g->m_size, st.group);
    }
    EXPECT_EQ(alone->m_size, 0x14u);
    EXPECT_EQ(alone->m_address, 0x2000u);
    auto r = runCaptured([&] { oc_adjust_section(ot_testPassContext(), &fileNode, c, 1, 8); });
    EXPECT_FALSE(r.second) << r.first;
    EXPECT_EQ(c->m_type, 8u);
    EXPECT_EQ(c->m_objectSize, 0u);
    EXPECT_EQ(opt.sct_opt_inf & ST_DEL_ON, ST_DEL_ON);
    r = runCaptured([&] { oc_adjust_section(ot_testPassContext(), &fileNode, c, 0, 2); });
    EXPECT_TRUE(r.second);
    EXPECT_NE(r.first.find("8995"), std::string::npos) << r.first;
    oc_setSctOpt(c, nullptr);
    starts.removeAllGroups();
}
