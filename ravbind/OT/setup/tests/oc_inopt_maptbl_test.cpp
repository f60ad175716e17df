// The free address maps of a link: the start groups, the absolute_forbid
// areas and the room kept behind C$BSEC taken out, the cpu option's spaces
// kept, and the result cut to the short windows.
#include <utility>
#include <vector>

#include "CD/tests/cd_test_util.h"
#include "OB/ob_start.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_inopt.h"
#include "OT/setup/va_records.h"

namespace {
// Links a small object with a cpu option, then sets the mode, the limit and the used areas by
// hand, so that the expected free areas can be worked out from the test alone.
class OCMapTableTest : public CDTest {
protected:
    void SetUp() override {
        CDTest::SetUp();
        savedGlobals = ot_testGlobals();
        writeElf("rel.obj", 1, 46);
    }
    void TearDown() override {
        // The lists hang on the shared test tables, so they are freed and their pointers cleared;
        // the next test would otherwise find freed lists there.
        oc_freeMapList(oc_constAreaList(ot_testTables()));
        oc_freeMapList(oc_varAreaList(ot_testTables()));
        oc_constAreaList(ot_testTables()) = oc_varAreaList(ot_testTables()) = nullptr;
        oc_bssReservedRange(ot_testTables()) = OCReservedRange();
        oc_freeAbsForbidList(ot_testTables());
        // The groups added by hand stand in the shared start list and would count as used
        // addresses in a later test.
        ob_startList().removeAllGroups();
        ot_testGlobals() = savedGlobals;
        CDTest::TearDown();
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void link(const char* cpu) {
        ASSERT_EQ(analyze({"rel.obj", cpu}), 0) << m_output;
        ASSERT_EQ(next(), 0) << m_output;
    }
    static std::vector<std::pair<uint32_t, uint32_t>> pairs(const ASSINF2* a) {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (; a; a = a->ass2_nxasstp) {
            EXPECT_EQ(a->ass2_size, a->ass2_endadr - a->ass2_stadr + 1);
            v.push_back({a->ass2_stadr, a->ass2_endadr});
        }
        return v;
    }
    INOptGlobals savedGlobals;
};
using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
}  // namespace

TEST_F(OCMapTableTest, ATopPageOfRam) {
    link("-cpu=RAM=FF00-FFFF");
    // Set after link(), so that these are the values oc_mkmaptbl sees.
    ot_testGlobals().m_cpuMode = 0x02;
    ot_testGlobals().m_spaceLimit = 0xFFFF;
    oc_mkmaptbl(ot_testPassContext(), 1, 0);
    EXPECT_EQ(pairs(oc_varAreaList(ot_testTables())), (Pairs{{0xFF00, 0xFFFF}}));
    // The cpu option names no ROM space, so the constant list stays null.
    EXPECT_EQ(oc_constAreaList(ot_testTables()), nullptr);
}

TEST_F(OCMapTableTest, WhatTheLinkUsesIsNotFree) {
    link("-cpu=ROM=0-7FFF,RAM=FF8000-FFFFFF");
    ot_testGlobals().m_cpuMode = 0x104;
    ot_testGlobals().m_spaceLimit = 0xFFFFFF;
    // Code from 0x100 to 0x1FFF; data from 0xFF8000 to 0xFF80FF; a forbidden
    // range in RAM and the room behind C$BSEC.
    OBStartList::groupAt(ob_startList().addTailData("P", 0x100, 0, 0))->m_size = 0x1F00;
    OBStartList::groupAt(ob_startList().addTailData("B", 0xFF8000, 0, 0))->m_size = 0x100;
    // An empty group uses no address, so it must not split the free area around 0x3000.
    OBStartList::groupAt(ob_startList().addTailData("E", 0x3000, 0, 0))->m_size = 0;
    in_Add_Absolute_Forbid_Area(ot_testTables(), 0xFF9000, 0xFF90FF);
    // With the data group and the forbidden range, this cuts the RAM into three free areas; the
    // last starts at 0xFFA200, right behind the reserved end.
    oc_bssReservedRange(ot_testTables()) = {true, 0xFFA000, 0xFFA1FF};
    oc_mkmaptbl(ot_testPassContext(), 1, 0);
    EXPECT_EQ(pairs(oc_constAreaList(ot_testTables())), (Pairs{{0x0, 0xFF}, {0x2000, 0x7FFF}}));
    EXPECT_EQ(pairs(oc_varAreaList(ot_testTables())), (Pairs{{0xFF8100, 0xFF8FFF}, {0xFF9100, 0xFF9FFF}, {0xFFA200, 0xFFFFFF}}));
    // The second argument 2 is refused with an internal error, where 1 was accepted.
    auto [printed, ended] = runCaptured([] { oc_mkmaptbl(ot_testPassContext(), 2, 0); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("8908"), std::string::npos) << printed;
}

TEST_F(OCMapTableTest, FunctionCallsKeepTheVectorPageFree) {
    link("-cpu=ROM=0-7FFF");
    ot_testGlobals().m_cpuMode = 0x104;
    ot_testGlobals().m_spaceLimit = 0xFFFFFF;
    // No group is added at 0x0 here; the bit alone takes 0x0 to 0xFF out. In the test above,
    // without it being set, that page stays free.
    ot_testGlobals().m_optimizeBits = 0x10;
    oc_mkmaptbl(ot_testPassContext(), 1, 0);
    EXPECT_EQ(pairs(oc_constAreaList(ot_testTables())), (Pairs{{0x100, 0x7FFF}}));
}
