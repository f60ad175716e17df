// The converter's and the merger's guards of their own counts: the phase of a fill
// pattern that the HEX and S-record writers carry from record to record, and the
// address range of a merged run.  A count out of its bounds ends the run in the
// internal error of the writer or of the merger; one inside them goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "CV/cv_convert.h"
#include "CV/cv_merge.h"
#include "OB/ob_link.h"

namespace {
template <class Writer>
struct FillProbe : Writer {
    FillProbe(OBLinkModel& model, const CVOptions& options) : Writer(model, options, 1, "probe.out", 0, 0xFFFFFFFFu) {}
    using Writer::m_fill;
    using Writer::setEmptyData;
};

class CVChecksTest : public RBTest {};

TEST_F(CVChecksTest, FillPhaseStaysInsideThePattern) {
    struct Case {
        bool m_hex;
        std::vector<uint8_t> m_pattern;
        uint32_t m_rotation;
        const char* m_code;  // null: the fill is made
        std::vector<uint8_t> m_fill;
    };
    const std::vector<Case> cases = {
        {true, {0x12, 0x34}, 1, nullptr, {0x34, 0x12, 0x34, 0x12}},
        {true, {0x12, 0x34}, 2, "7721", {}},
        {true, {0xFF}, 1, "7721", {}},
        {false, {1, 2, 3, 4}, 3, nullptr, {4, 1, 2, 3}},
        {false, {1, 2, 3, 4}, 4, "7711", {}},
        {false, {0xAA}, 0, nullptr, {0xAA, 0xAA, 0xAA, 0xAA}},
    };
    OBLinkModel model;
    CVOptions options;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.m_hex ? "hex" : "stype") + " rotation " + std::to_string(c.m_rotation));
        FillProbe<CVConvertHex> hex(model, options);
        FillProbe<CVConvertStype> stype(model, options);
        int made = 0;
        auto [out, ended] = runCaptured([&] {
            made = c.m_hex ? hex.setEmptyData(c.m_pattern, c.m_rotation, false, 4)
                           : stype.setEmptyData(c.m_pattern, c.m_rotation, false, 4);
        });
        if (!c.m_code) {
            EXPECT_FALSE(ended) << out;
            EXPECT_EQ(made, 1);
            EXPECT_EQ(c.m_hex ? hex.m_fill : stype.m_fill, c.m_fill);
            continue;
        }
        EXPECT_TRUE(ended);
        EXPECT_NE(out.find(std::string("** L4000 (-) Internal error : (") + c.m_code + ")"), std::string::npos) << out;
        EXPECT_NE(out.find(c.m_hex ? "(CVConvertHex::setEmptyData)" : "(CVConvertStype::setEmptyData)"),
                  std::string::npos)
            << out;
    }
}

TEST_F(CVChecksTest, MergedRunHoldsItsRange) {
    struct Case {
        uint32_t m_start, m_end, m_size;
        bool m_taken;
    };
    const std::vector<Case> cases = {
        {0x1000, 0x100F, 0x10, true},
        {0xFFFFFFF0u, 0xFFFFFFFFu, 0x10, true},
        {0x1000, 0x0FFF, 0, false},
        {0xFFFFFFF8u, 0x7, 0x10, false},  // a run that wrapped past the last address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_start) + ".." + std::to_string(c.m_end));
        CVMerge merge(1);
        CVMergeRun run;
        run.m_file = "a.mot";
        run.m_start = c.m_start;
        run.m_end = c.m_end;
        run.m_size = c.m_size;
        auto [out, ended] = runCaptured([&] { merge.setRecordInfo(run); });
        EXPECT_EQ(merge.m_runs.size(), c.m_taken ? 1u : 0u);
        EXPECT_EQ(ended, !c.m_taken) << out;
        if (c.m_taken) continue;
        EXPECT_NE(out.find("** L4000 (-) Internal error : (7732)"), std::string::npos) << out;
        EXPECT_NE(out.find("Illegal input parameter(checkOverlap)"), std::string::npos) << out;
        EXPECT_NE(out.find("\"CVMerge::setRecordInfo()\""), std::string::npos) << out;
    }
}
}  // namespace
