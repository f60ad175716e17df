// Shared save and restore routines of the VN register pass: which candidates
// form a group, whether a routine pays for a group, and which member's piece
// receives it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OT/in_devtb.h"
#include "OT/oc_serch.h"
#include "OT/rg_svrcc_vn.h"

namespace {

constexpr uint32_t ER(int n) { return 1u << (16 + n); }
constexpr uint32_t E(int n) { return 1u << (8 + n); }
constexpr uint32_t R(int n) { return 1u << n; }

class OTRgSvrccVNTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        saved = oc_linkTables();
        oc_linkTables().m_model = &model;
        ob_startList().removeAllGroups();
        savedCpu = in_globals().m_cpuMode;
        // Sections P1 and P2 of overlay 1 and overlay 2 of one group; Q
        // outside any overlay.  One piece each.
        const char* names[] = {"P1", "P2", "Q"};
        for (int k = 0; k < 3; ++k) {
            OBSectionInfo info;
            info.m_size = 0x100;
            info.m_name = static_cast<uint32_t>(model.m_sectionNames.addString(names[k]));
            sections.push_back(std::make_unique<OBSection>(info));
            pieces[k] = model.m_pieces.create(info);
            OBSectionSubList::at(pieces[k])->m_owner = sections.back().get();
            CMPosition g = ob_startList().addTail(names[k], 0x1000 * (k + 1), k < 2 ? 1 : 0, 0);
            OBStartManage* group = OBStartList::groupAt(g);
            group->m_overlayNumber = k < 2 ? uint32_t(k + 1) : 0;
            group->addTailData(names[k], 0x1000 * (k + 1), 0x100);
        }
    }
    void TearDown() override {
        rg_svrcptn_free_all();
        ob_startList().removeAllGroups();
        in_globals().m_cpuMode = savedCpu;
        oc_linkTables() = saved;
        RBTest::TearDown();
    }
    RG_SVRCPTN* candidate(uint32_t mask, int8_t svrc, int piece) {
        RG_SVRCPTN* r = rg_svrcptn_append();
        r->svrcptn_ptn = mask;
        r->svrcptn_svrc = svrc;
        r->svrcptn_sub_posp = pieces[piece];
        return r;
    }
    static std::vector<const RG_SVRCPTN*> members(const RG_SVRCPTN* first) {
        std::vector<const RG_SVRCPTN*> v;
        for (; first; first = first->svrcptn_same_nx) v.push_back(first);
        return v;
    }
    OCLinkTables saved;
    OBLinkModel model;
    std::vector<std::unique_ptr<OBSection>> sections;
    CMPosition pieces[3] = {};
    uint32_t savedCpu = 0;
};

TEST_F(OTRgSvrccVNTest, GroupsShareRegistersModeAndOverlay) {
    RG_SVRCPTN* a = candidate(ER(4), 0, 0);
    RG_SVRCPTN* b = candidate(ER(4), SVRCPTN_RESTORE, 0);
    RG_SVRCPTN* c = candidate(ER(4), 0, 1);  // another overlay
    RG_SVRCPTN* d = candidate(ER(4), SVRCPTN_RETURN | SVRCPTN_OPTIMIZE, 0);
    RG_SVRCPTN* e = candidate(ER(5), 0, 0);
    RG_SVRCPTN* f = candidate(ER(4), SVRCPTN_JUMP, 0);
    RG_SVRCPTN* g = candidate(ER(4), 0, 2);  // no overlay
    uint8_t mode = 9;
    EXPECT_EQ(members(rg_mksvrc_group_vn(mode)), (std::vector<const RG_SVRCPTN*>{a, d, f}));
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(members(rg_mksvrc_group_vn(mode)), (std::vector<const RG_SVRCPTN*>{b}));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(members(rg_mksvrc_group_vn(mode)), (std::vector<const RG_SVRCPTN*>{c}));
    EXPECT_EQ(members(rg_mksvrc_group_vn(mode)), (std::vector<const RG_SVRCPTN*>{e}));
    EXPECT_EQ(members(rg_mksvrc_group_vn(mode)), (std::vector<const RG_SVRCPTN*>{g}));
    EXPECT_EQ(rg_mksvrc_group_vn(mode), nullptr);
    for (const RG_SVRCPTN* r : {a, b, c, d, e, f, g}) EXPECT_TRUE(r->svrcptn_svrc & SVRCPTN_GROUPED);
}

TEST_F(OTRgSvrccVNTest, ARoutinePaysWhenTheCopiesOutweighItAndItsCalls) {
    struct Case {
        const char* name;
        bool advanced;
        uint32_t mask;
        uint8_t mode;
        std::vector<int8_t> members;
        uint32_t size;
        uint16_t pays;
    } cases[] = {
        {"one copy never", true, ER(4) | ER(5) | ER(6), 0, {0}, 26, 0},
        {"two 12-byte saves against 26", true, ER(4) | ER(5) | ER(6), 0, {0, 0}, 26, 0},
        {"three", true, ER(4) | ER(5) | ER(6), 0, {0, 0, 0}, 26, 0},
        {"four", true, ER(4) | ER(5) | ER(6), 0, {0, 0, 0, 0}, 26, 1},
        {"a save of words only, advanced", true, E(4) | R(5), 0, {0, 0, 0, 0}, 20, 0},
        {"a save starting with a whole ERn", false, ER(4) | ER(5), 0, {0, 0, 0, 0, 0}, 20, 0},
        {"six of them", false, ER(4) | ER(5), 0, {0, 0, 0, 0, 0, 0}, 20, 1},
        {"a save starting with a word", false, R(2) | ER(4) | ER(5) | ER(6), 0, {0, 0, 0}, 24, 1},
        {"two restores followed by returns", false, ER(4), 1, {3, 3}, 8, 0},
        {"three restores followed by returns", false, ER(4), 1, {3, 3, 1}, 8, 1},
        {"restores of SYM_OPTIMIZE functions", true, ER(4), 1, {0x11, 0x11, 0x11}, 6, 0},
        {"restores on advanced", true, ER(4), 1, {5, 1, 1}, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in_globals().m_cpuMode = c.advanced ? 0x100 : 0x02;
        rg_svrcptn_free_all();
        RG_SVRCPTN* first = nullptr;
        RG_SVRCPTN* last = nullptr;
        for (int8_t svrc : c.members) {
            RG_SVRCPTN* r = candidate(c.mask, svrc, 0);
            (last ? last->svrcptn_same_nx : first) = r;
            last = r;
        }
        uint32_t size = 0;
        EXPECT_EQ(rg_mksvrc_judge_vn(first, c.mode, size), c.pays);
        EXPECT_EQ(size, c.size);
    }
}

TEST_F(OTRgSvrccVNTest, TheRoutineGoesWhereMostLaterCopiesAre) {
    struct Case {
        std::vector<int> pieces;
        size_t chosen;
    } cases[] = {{{0, 1, 1, 2}, 1}, {{0, 1, 0}, 0}, {{2}, 0}, {{0, 1, 2, 2, 1, 1}, 1}};
    for (const Case& c : cases) {
        rg_svrcptn_free_all();
        std::vector<RG_SVRCPTN*> m;
        for (int p : c.pieces) {
            m.push_back(candidate(ER(4), 0, p));
            if (m.size() > 1) m[m.size() - 2]->svrcptn_same_nx = m.back();
        }
        EXPECT_EQ(rg_mksvrc_place_vn(m[0]), m[c.chosen]) << c.chosen;
    }
}

}  // namespace
