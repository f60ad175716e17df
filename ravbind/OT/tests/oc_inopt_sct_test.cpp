// Names of the sections the optimizer creates, and the re-layout of such a
// section's pieces with its start group's size.
#include <memory>
#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OT/in_devtb.h"
#include "OT/oc_inopt.h"
#include "OT/oc_serch.h"

class OCSctTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        saved = oc_linkTables();
        savedGlobals = in_globals();
        oc_linkTables().m_model = &model;
        oc_sctNameCounter() = 0;
    }
    void TearDown() override {
        oc_linkTables() = saved;
        in_globals() = savedGlobals;
        ob_startList().removeAllGroups();
        RBTest::TearDown();
    }
    void addSection(const char* name) {
        OBSectionInfo info;
        info.m_name = static_cast<uint32_t>(model.m_sectionNames.addString(name));
        info.m_type = 1;
        model.m_sections.create(info, nullptr);
    }
    OBLinkModel model;
    OCLinkTables saved;
    INOptGlobals savedGlobals;
};

TEST_F(OCSctTest, NamesAreFreeInTheLink) {
    in_globals().m_cpuMode = 0x02;
    EXPECT_STREQ(oc_mksctname(0x14), "ABS16B_OPT1");
    EXPECT_STREQ(oc_mksctname(0x14), "ABS16B_OPT1") << "the number moves on only when the name is taken";
    addSection("ABS16B_OPT1");
    EXPECT_STREQ(oc_mksctname(0x14), "ABS16B_OPT2");
    EXPECT_EQ(oc_sctNameCounter(), 1u);
    EXPECT_STREQ(oc_mksctname(0x12), "ABS8B_OPT2");
    struct Case {
        uint8_t flags;
        const char* name;
    } cases[] = {{0x44, "ABS16C_OPT2"}, {0x04, "ABS16P_OPT2"}, {0x54, "ABS16P_OPT2"}, {0x42, "ABS8C_OPT2"},
                 {0x41, "INDIRECT_OPT2"}, {0x48, "INDIRECT_OPT2"}};
    for (const Case& c : cases) EXPECT_STREQ(oc_mksctname(c.flags), c.name) << std::hex << int{c.flags};
    addSection("INDIRECT_OPT2");
    addSection("INDIRECT_OPT3");
    EXPECT_STREQ(oc_mksctname(0x41), "INDIRECT_OPT4");
}

TEST_F(OCSctTest, InvalidKindsAreInternalErrors) {
    struct Case {
        uint32_t cpu;
        uint8_t flags;
    } cases[] = {{0x02, 0x34}, {0x02, 0x94}, {0x02, 0x10}, {0x02, 0x11}, {0x20, 0x12}, {0x40, 0x41}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.cpu << " " << int{c.flags});
        in_globals().m_cpuMode = c.cpu;
        auto [printed, ended] = runCaptured([&] { oc_mksctname(c.flags); });
        EXPECT_TRUE(ended);
        EXPECT_NE(printed.find("8900"), std::string::npos) << printed;
        EXPECT_NE(printed.find("sctinf is invalid"), std::string::npos) << printed;
    }
    in_globals().m_cpuMode = 0x20;
    EXPECT_STREQ(oc_mksctname(0x14), "ABS16B_OPT1") << "a KX model takes ABS16 sections";
}

TEST_F(OCSctTest, PiecesAreLaidOutEvenAndTheGroupFollows) {
    OBSectionInfo info;
    info.m_name = static_cast<uint32_t>(model.m_sectionNames.addString("ABS16B_OPT1"));
    auto section = std::make_unique<OBSection>(info);
    std::vector<std::unique_ptr<OBSectionSub>> pieces;
    for (uint32_t size : {3u, 5u, 1u}) {
        OBSectionInfo p;
        p.m_size = size;
        pieces.push_back(std::make_unique<OBSectionSub>(p));
        section->m_pieces.addTail(pieces.back().get());
    }
    OBStartList& starts = ob_startList();
    CMPosition g = starts.addTailData("ABS16B_OPT1", 0xFF00, 0, 0);
    ASSERT_NE(g, nullptr);
    OBStartManage* group = OBStartList::groupAt(g);
    group->addTailData("P", 0xFE00, 0x20);
    CMPosition member = group->addTailData("ABS16B_OPT1", 0xFF00, 4);
    OBStartManage::at(member)->m_section = section.get();
    group->m_size = 0x24;
    oc_cal_sctsze(section.get());
    EXPECT_EQ(pieces[0]->m_address, 0u);
    EXPECT_EQ(pieces[1]->m_address, 4u);
    EXPECT_EQ(pieces[2]->m_address, 10u);
    EXPECT_EQ(section->m_size, 11u);
    EXPECT_EQ(OBStartManage::at(member)->m_size, 11u);
    EXPECT_EQ(group->m_size, 0x2Bu);
    // A section that no start group holds.
    OBSection lost(info);
    lost.m_pieces.addTail(pieces[0].get());
    auto [printed, ended] = runCaptured([&] { oc_cal_sctsze(&lost); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("New Section not Found in OBStart Class"), std::string::npos) << printed;
    OBSection empty(info);
    std::tie(printed, ended) = runCaptured([&] { oc_cal_sctsze(&empty); });
    EXPECT_NE(printed.find("sub_pos is NULL"), std::string::npos) << printed;
}

TEST_F(OCSctTest, NewSectionsJoinTheGroupTheyContinue) {
    in_globals().m_cpuMode = 0x102;
    in_globals().m_spaceLimit = 0xFFFFFF;
    struct Group {
        uint32_t address, size, overlay;
    };
    struct Case {
        const char* name;
        std::vector<Group> groups;
        uint32_t address;
        uint16_t writable;
        int group;    // the group that holds the section afterwards
        size_t count;  // groups afterwards
    } cases[] = {
        {"a writable section right behind a group joins it", {{0x1000, 0x100, 0}, {0x4000, 0x10, 0}}, 0x1100, 1, 0, 2},
        {"or at the group's last byte", {{0x1000, 0x100, 0}}, 0x10FF, 1, 0, 1},
        {"a constant section gets a group of its own, in order", {{0x1000, 0x100, 0}, {0x4000, 0x10, 0}}, 0x1100, 0,
         1, 3},
        {"a gap behind the group", {{0x1000, 0x100, 0}}, 0x1102, 1, 1, 2},
        {"an overlay group is not continued", {{0x1000, 0x100, 1}}, 0x1100, 1, 1, 2},
        {"the upper 16-bit window starts a group", {{0xFF0000, 0x8000, 0}}, 0xFF8000, 1, 1, 2},
        {"the 8-bit window starts a group", {{0xFFF000, 0xF00, 0}}, 0xFFFF00, 1, 1, 2},
        {"no group at all", {}, 0x200, 1, 0, 1},
        {"in front of the first group", {{0x1000, 0x100, 0}}, 0x200, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBStartList& starts = ob_startList();
        starts.removeAllGroups();
        for (const Group& g : c.groups) {
            CMPosition p = starts.addTailData("G", g.address, 0, 0);
            OBStartManage* group = OBStartList::groupAt(p);
            OBStartManage::at(group->m_records.getHeadPosition())->m_size = g.size;
            group->m_size = g.size;
            group->m_overlayGroup = g.overlay;
        }
        OBSectionInfo info;
        OBSection section(info);
        ASSERT_TRUE(oc_placeNewSection(&section, "ABS16B_OPT1", c.address, c.writable));
        EXPECT_EQ(section.m_placed, 1);
        ASSERT_EQ(starts.m_groups.getCount(), c.count);
        CMPosition g, r;
        ASSERT_TRUE(starts.findEntry(&section, g, r));
        EXPECT_EQ(g, starts.m_groups.findIndex(c.group));
        EXPECT_EQ(OBStartManage::at(r)->m_address, c.address);
        EXPECT_STREQ(OBStartManage::at(r)->m_name.c_str(), "ABS16B_OPT1");
        uint32_t last = 0;
        for (CMPosition p = starts.m_groups.getHeadPosition(); p; p = p->m_next) {
            EXPECT_GE(OBStartList::groupAt(p)->m_address, last);
            last = OBStartList::groupAt(p)->m_address;
        }
        OBStartManage::at(r)->m_section = nullptr;
    }
}
