// The converter's and the merger's guards of their own counts and texts: the phase
// of a fill pattern that the HEX and S-record writers carry from record to record,
// the address range of a merged run, and the digits of a record the merger makes.
// A value out of its bounds ends the run in the internal error of the writer or
// of the merger; one inside them goes on.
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
TEST_F(CVChecksTest, RecordChecksumTakesUpperCaseDigitsOnly) {
    struct Case {
        const char* m_text;  // the record without its checksum
        size_t m_from;
        bool m_twos;
        const char* m_sum;   // null: refused
        const char* m_code;
    };
    const std::vector<Case> cases = {
        // 06+00+00+48+44+52 = E4, one's complement 1B.
        {"S0060000484452", 2, false, "1B", nullptr},
        {"S9034000", 2, false, "BC", nullptr},
        // 02+00+00+02+10+00 = 14, two's complement EC.
        {":020000021000", 1, true, "EC", nullptr},
        {":00000001", 1, true, "FF", nullptr},
        {"S1050000ab", 2, false, nullptr, "7741"},
        {":02234000aabb", 1, true, nullptr, "7742"},
        {":0G000001", 1, true, nullptr, "7742"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_text);
        std::string sum;
        auto [out, ended] = runCaptured([&] { sum = cv_recordChecksum(c.m_text, c.m_from, c.m_twos); });
        if (c.m_sum) {
            EXPECT_FALSE(ended) << out;
            EXPECT_EQ(sum, c.m_sum);
            continue;
        }
        EXPECT_TRUE(ended);
        EXPECT_NE(out.find(std::string("** L4000 (-) Internal error : (") + c.m_code + ")"), std::string::npos) << out;
        EXPECT_NE(out.find("Illegal parameter"), std::string::npos) << out;
        EXPECT_NE(out.find(c.m_twos ? "CVCmnFuncHex::calcCheckSum()" : "CVCmnFuncStype::calcCheckSum()"), std::string::npos)
            << out;
        // Past its internal error the checksum is the pair "00".
        runPastInternalErrors([&] { sum = cv_recordChecksum(c.m_text, c.m_from, c.m_twos); });
        EXPECT_EQ(sum, "00");
    }
}
}  // namespace
