// C$BSEC: the section found and its units marked, and the free RAM range
// right behind its start group kept for the table's growth.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_inopt.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/va_records.h"

// Runs the C$BSEC routines on a small link model built by hand. The tables and globals that
// ot_testPassContext hands out outlive a test, so each test works on them in place and the fixture
// puts the earlier contents back.
class OCBssTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        // Both copies are taken before anything is changed, since TearDown restores from them.
        saved = ot_testTables();
        savedGlobals = ot_testGlobals();
        ot_testTables().m_model = &model;
    }
    void TearDown() override {
        // The list goes first, while its head can still be reached; the restore below puts back
        // earlier tables and frees nothing.
        oc_freeMapList(oc_varAreaList(ot_testTables()));
        oc_varAreaList(ot_testTables()) = nullptr;
        oc_bssReservedRange(ot_testTables()) = OCReservedRange();
        // This also drops the pointer to the fixture's model, which dies with the fixture.
        ot_testTables() = saved;
        ot_testGlobals() = savedGlobals;
        ob_startList().removeAllGroups();
        RBTest::TearDown();
    }
    CMPosition addSection(const char* name) {
        OBSectionInfo info;
        info.m_name = static_cast<uint32_t>(model.m_sectionNames.addString(name));
        return model.m_sections.create(info, nullptr);
    }
    // One start group at `address` whose members follow one another.
    void addGroup(uint32_t address, const std::vector<std::pair<OBSection*, uint32_t>>& members) {
        // The group starts with size 0 and grows with each member. For 0x1000 with members of 0x11
        // and 5 bytes, the members lie at 0x1000 and 0x1011 and the size becomes 0x16, so the
        // first address behind the group is 0x1016.
        CMPosition g = ob_startList().addTailData("G", address, 0, 0);
        OBStartManage* group = OBStartList::groupAt(g);
        for (auto [section, size] : members) {
            OBStartSection* m = OBStartManage::at(group->addTailData("M", address, size));
            m->m_section = section;
            address += size;
            group->m_size += size;
        }
    }
    // Writes from the list head on, so an earlier list must be freed before the call or its nodes
    // are lost.
    void setVarAreas(const std::vector<std::pair<uint32_t, uint32_t>>& areas) {
        ASSINF2** tail = &oc_varAreaList(ot_testTables());
        for (auto [s, e] : areas) {
            auto* a = oc_make<ASSINF2>();
            a->ass2_stadr = s;
            a->ass2_endadr = e;
            // Both ends are inclusive: 0x400 to 0x4FF gives 0x100.
            a->ass2_size = e - s + 1;
            *tail = a;
            // The tail moves to the link inside the new node, so the areas keep the order given.
            tail = &a->ass2_nxasstp;
        }
    }
    std::vector<std::pair<uint32_t, uint32_t>> varAreas() const {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (const ASSINF2* a = oc_varAreaList(ot_testTables()); a; a = a->ass2_nxasstp) v.push_back({a->ass2_stadr, a->ass2_endadr});
        return v;
    }
    OBLinkModel model;
    OCLinkTables saved;
    INOptGlobals savedGlobals;
};

TEST_F(OCBssTest, TheSectionIsFoundAndItsUnitsMarked) {
    // With no section in the model the search gives null rather than failing.
    EXPECT_EQ(oc_findBsecSection(ot_testPassContext()), nullptr);
    addSection("B");
    CMPosition bsec = addSection("C$BSEC");
    OBObjectFile file(0), other(0);
    MDL_OPT unit{}, otherUnit{};
    oc_setMdlOpt(&file, &unit);
    oc_setMdlOpt(&other, &otherUnit);
    // A lone node serves as the position the piece's record holds; the mark is reached from the
    // section's piece through the record and this node to the file and its unit.
    CMListNode fileNode{nullptr, nullptr, &file};
    OBSectionInfo info;
    OBSectionSub piece(info);
    SCT_SUB_OPT record{};
    record.sub_opt_objfil_posp = &fileNode;
    oc_setSubOptHead(&piece, &record);
    OBSectionList::at(bsec)->m_pieces.addTail(&piece);
    EXPECT_EQ(oc_findBsecSection(ot_testPassContext()), bsec);
    EXPECT_EQ(unit.mdl_bsec_mark, 0x80);
    // No piece of C$BSEC leads to the other file, so its unit must stay unmarked.
    EXPECT_EQ(otherUnit.mdl_bsec_mark, 0);
    // The records, units and the piece are locals, while the model lives until the fixture ends,
    // so every link to them is undone here.
    oc_setSubOptHead(&piece, nullptr);
    oc_setMdlOpt(&file, nullptr);
    oc_setMdlOpt(&other, nullptr);
    OBSectionList::at(bsec)->m_pieces.removeAll();
}

TEST_F(OCBssTest, TheRangeBehindTheTableIsKept) {
    CMPosition bsecPos = addSection("C$BSEC");
    OBSection* bsec = OBSectionList::at(bsecPos);
    OBSection* data = OBSectionList::at(addSection("B"));
    struct Case {
        const char* name;
        uint32_t limit;
        std::vector<std::pair<uint32_t, uint32_t>> before, after;
        // The kept range starts right behind C$BSEC itself, 0x1000 + 0x11 = 0x1011, not at the
        // group's end, so B's bytes belong to it. The free area is matched against the group's
        // end, though: one at 0x1016 is taken out of the list, one at 0x1018 stays.
        bool reserved;
        uint32_t start, end;
        // The expected return value: whether a variable area remains in the list.
        bool left;
    } cases[] = {
        // The group: C$BSEC at 0x1000 (0x11 bytes), B behind it (5 bytes): ends at 0x1016.
        {"the range at the group's even end", 0xFFFFFF, {{0x400, 0x4FF}, {0x1016, 0x17FF}}, {{0x400, 0x4FF}}, true,
         0x1011, 0x17FF, true},
        {"the only range: no variable space left", 0xFFFFFF, {{0x1016, 0x17FF}}, {}, true, 0x1011, 0x17FF, false},
        {"a range not at the end is not kept", 0xFFFFFF, {{0x1018, 0x17FF}}, {{0x1018, 0x17FF}}, false, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ob_startList().removeAllGroups();
        addGroup(0x1000, {{bsec, 0x11}, {data, 5}});
        // A second group whose member has no section; the result must still come from the group at
        // 0x1000.
        addGroup(0x8000, {{nullptr, 0x100}});
        ot_testGlobals().m_spaceLimit = c.limit;
        // A range kept by the case before would otherwise show up in the last case, which expects
        // none.
        oc_bssReservedRange(ot_testTables()) = OCReservedRange();
        oc_freeMapList(oc_varAreaList(ot_testTables()));
        oc_varAreaList(ot_testTables()) = nullptr;
        setVarAreas(c.before);
        EXPECT_EQ(oc_getemp_init_bss(ot_testPassContext(), bsecPos), c.left);
        EXPECT_EQ(varAreas(), c.after);
        EXPECT_EQ(oc_bssReservedRange(ot_testTables()).set, c.reserved);
        EXPECT_EQ(oc_bssReservedRange(ot_testTables()).start, c.start);
        EXPECT_EQ(oc_bssReservedRange(ot_testTables()).end, c.end);
    }
    // Behind a group that ends between the two 16-bit windows nothing is kept.
    ob_startList().removeAllGroups();
    // The group ends at 0x9010, just where the area below starts, so only the address can be the
    // reason that nothing is kept.
    addGroup(0x9000, {{bsec, 0x10}});
    oc_bssReservedRange(ot_testTables()) = OCReservedRange();
    oc_freeMapList(oc_varAreaList(ot_testTables()));
    oc_varAreaList(ot_testTables()) = nullptr;
    setVarAreas({{0x9010, 0x9FFF}});
    EXPECT_TRUE(oc_getemp_init_bss(ot_testPassContext(), bsecPos));
    EXPECT_FALSE(oc_bssReservedRange(ot_testTables()).set);
    // Without C$BSEC the lists are not looked at.
    EXPECT_TRUE(oc_getemp_init_bss(ot_testPassContext(), nullptr));
    // The area set for the check above is still there.
    EXPECT_EQ(varAreas().size(), 1u);
    // C$BSEC that no start group holds.
    ob_startList().removeAllGroups();
    // The position is valid but the start list is empty, so the call must print its message and
    // end the run instead of returning.
    auto [printed, ended] = runCaptured([&] { oc_getemp_init_bss(ot_testPassContext(), bsecPos); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("find_flg is not ON"), std::string::npos) << printed;
}

// The mode settles the size of an entry, and mode and space limit together the relocation type:
// 0x202 gives 2 bytes for both limits, but type 86 for 0xFFFFF and 85 for 0xFFFFFF.
TEST_F(OCBssTest, EntryWordsByCpuMode) {
    struct Case {
        uint32_t cpu, limit, size;
        uint8_t type;
    } cases[] = {
        {0x02, 0xFFFF, 2, 81},      // normal: R_VN3_ABS16
        {0x102, 0xFFFFF, 4, 68},    // advanced: R_VN3_ABS32_20
        {0x104, 0xFFFFFF, 4, 67},   // R_VN3_ABS32_24
        {0x404, 0xFFFFFFF, 4, 66},  // maximum: R_VN3_ABS32_28
        {0xC00, 0xFFFFFFFFu, 4, 65},
        {0x202, 0xFFFFF, 2, 86},    // middle: R_VN3_ABS16S_20
        {0x202, 0xFFFFFF, 2, 85},   // R_VN3_ABS16S_24
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.cpu << " " << c.limit);
        // Both globals are set anew for each row, so no row depends on the one before.
        ot_testGlobals().m_cpuMode = c.cpu;
        ot_testGlobals().m_spaceLimit = c.limit;
        EXPECT_EQ(oc_bssWordSize(ot_testPassContext()), c.size);
        EXPECT_EQ(oc_bssStoreType(ot_testPassContext()), c.type);
    }
}
