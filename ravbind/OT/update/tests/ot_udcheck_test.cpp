// What guards the update frame's results: the gap size check of the WZ and PQ
// gaps, the debugging-information phase of a run that writes none, and the
// line update's guard against a program it was not given.
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/dump/ex_dump.h"
#include "OT/setup/in_devtb.h"
#include "OT/update/ot_uddbgphase.h"
#include "OT/update/ur_uddbgphase.h"
#include "OT/update/tests/ot_udlink_fixture.h"

namespace {
class OTUdCheckTest : public OTUdTreeLinkTest {};

TEST_F(OTUdCheckTest, GapSizesOfTheWzFamily) {
    sub->m_type = 1;
    sub->m_attribute = 6;
    OR_A_GAP_INF align{}, origin{};
    align.ubytOrAlKind = ORAL_ALIGN;
    align.value = 8;
    origin.ubytOrAlKind = 2;
    origin.value = 0x20;
    OFFINF_WZ g2{}, g1{};
    g1.secoffset = 0x06;
    g1.off_gapsize = 2;
    g1.off_kind = OFFWZ_GAP;
    g1.off_infptr = &align;
    g1.next = &g2;
    g2.secoffset = 0x18;
    g2.off_gapsize = 4;
    g2.off_kind = OFFWZ_GAP;
    g2.off_infptr = &origin;
    OFFINF_KX* saved = record.sub_opt_offinftopp;
    record.sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(&g1);
    int marker = 0;
    record.sub_opt_gaptopp = &marker;
    ot_testGlobals().m_cpuMode = 0x8000;
    struct Case {
        uint16_t raise, skip;
        bool ends;
        const char* want;
    } cases[] = {{0, 1, false, ""}, {0, 0, false, "ORAL_NG"}, {1, 0, true, "Gap size is not correct"}};
    for (const Case& c : cases) {
        auto r = runCaptured([&] { ex_OR_AL_GAP_INF_SizeChk(ot_testPassContext(), c.raise, c.skip); });
        EXPECT_EQ(r.second, c.ends) << c.raise << c.skip;
        if (*c.want) {
            EXPECT_NE(r.first.find(c.want), std::string::npos) << r.first;
            EXPECT_NE(r.first.find(".ALIGN (Addr:00000006 Size:00000002)  ORAL_OK"), std::string::npos) << r.first;
        } else {
            EXPECT_EQ(r.first, "");
        }
    }
    g2.off_gapsize = 8;
    EXPECT_EQ(runCaptured([&] { ex_OR_AL_GAP_INF_SizeChk(ot_testPassContext(), 1, 0); }).first.find("ORAL_NG"),
              std::string::npos);
    // Another family has no such gaps.
    ot_testGlobals().m_cpuMode = 0x20;
    EXPECT_EQ(runCaptured([&] { ex_OR_AL_GAP_INF_SizeChk(ot_testPassContext(), 1, 0); }).first, "");
    ot_testGlobals().m_cpuMode = 0;
    record.sub_opt_gaptopp = nullptr;
    record.sub_opt_offinftopp = saved;
}

TEST_F(OTUdCheckTest, DebuggingInformationPhaseWithoutDwarfManager) {
    // A run without commands writes no debugging information: the phase
    // leaves the link alone, debug pieces or not (the links of the suite
    // check the tables it updates).
    OTUdDwarfPhase phase;
    EXPECT_EQ(oc_getDwarfManager(ot_testPassContext()), nullptr);
    EXPECT_EQ(runCaptured([&] { phase.run(*tree); }), std::make_pair(std::string(), false));
    OBSectionInfo info;
    info.m_pieceKind = 1;
    ASSERT_TRUE(model.m_debugPieces.create(info));
    EXPECT_EQ(runCaptured([&] { phase.run(*tree); }), std::make_pair(std::string(), false));
    OTURUdDbgPhase deletion;
    EXPECT_EQ(runCaptured([&] { deletion.run(*tree); }), std::make_pair(std::string(), false));
}

TEST_F(OTUdCheckTest, ALineUpdateWithoutItsProgramEndsTheRun) {
    OTURUdDbgPhase phase;
    auto r = runCaptured([&] { phase.updateDebugLineOneObject(*tree, nullptr); });
    EXPECT_TRUE(r.second);
    EXPECT_NE(r.first.find("(8140)"), std::string::npos) << r.first;
}
}  // namespace
