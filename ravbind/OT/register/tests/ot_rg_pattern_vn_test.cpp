// The register sharing patterns of the VN register pass: the save group of a
// register set, then, for hand-made register words of a function, its
// callees and its callers, the pairs and the save group each pattern
// proposes (the case names the pattern the words lead to).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OT/register/rg_pattern_vn.h"

namespace {

TEST(OTRgPatternVN, TheSaveGroupOfASet) {
    struct Case {
        uint8_t set, count, kind;
    } cases[] = {
        {0x00, 0, 6}, {0x10, 1, 6}, {0x0C, 2, 3}, {0x30, 2, 4}, {0x50, 2, 5}, {0x60, 2, 5}, {0x14, 2, 6},
        {0x1C, 3, 3}, {0x34, 3, 4}, {0x70, 3, 5}, {0x38, 3, 4}, {0x58, 3, 5}, {0x3C, 4, 4}, {0x74, 4, 5},
        {0x7C, 5, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rg_set_savkind_vn(c.set, c.count), c.kind) << std::hex << int(c.set) << " " << int(c.count);
    EXPECT_EQ(rg_regcount_vn(0xFF), 5);
    // Any part of a register counts: ER3's low byte, ER4's high byte, E6.
    EXPECT_EQ(rg_regbyte_vn(0x08 | 0x10 << 8 | 0x40 << 16), 0x58);
}

class OTRgPatternVNTest : public RBTest {};

TEST_F(OTRgPatternVNTest, PairsAndSaveGroups) {
    using Pairs = std::vector<std::pair<int, int>>;
    struct Case {
        const char* name;
        uint8_t own, son, call;
        bool own3;
        Pairs pairs;
        uint8_t kind;
    } cases[] = {
        {"no free register: the callers' group", 0x4C, 0x00, 0x30, false, {}, 4},
        {"pattern 0: every shared register gets a free one", 0x0C, 0x00, 0x0C, false, {{2, 4}, {3, 5}}, 6},
        {"pattern 0 with REGPARAM3 leaves ER2", 0x0C, 0x00, 0x0C, true, {{3, 4}}, 6},
        {"pattern 1: one free register for two", 0x18, 0x44, 0x18, false, {{3, 5}}, 6},
        {"pattern 2_1", 0x1C, 0x20, 0x1C, false, {{4, 6}}, 3},
        {"pattern 2_3: the free register, then the callees' free ones of ER2-ER3", 0x58, 0x00, 0x5C, false,
         {{4, 5}, {6, 2}}, 3},
        {"pattern 2_7: ER2 to the free register", 0x2C, 0x10, 0x1C, false, {{2, 6}}, 6},
        {"pattern 3_1 without a free ER4-ER6", 0x74, 0x00, 0x74, false, {{2, 3}}, 5},
        {"pattern 3_2: ER4 to ER6", 0x3C, 0x00, 0x3C, false, {{4, 6}}, 3},
        {"pattern 3_3", 0x5C, 0x00, 0x5C, false, {{4, 5}}, 3},
        {"pattern 3_6: ER4 and ER6 shared with callees and callers", 0x0C, 0x50, 0x5C, false, {{2, 5}}, 5},
        {"pattern 3_7: ER6 first", 0x48, 0x14, 0x5C, false, {{6, 5}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        INPUTINF in{};
        in.own[0] = c.own;
        in.son[0] = c.son;
        in.call[0] = c.call;
        RG_NUM* num = rg_pattern_vn(in, c.own3, false);
        ASSERT_NE(num, nullptr);
        Pairs got;
        for (const CHREGNO* p = num->chregno; p; p = p->nx_chregno) got.push_back({p->sour_reg_no, p->dest_reg_no});
        EXPECT_EQ(got, c.pairs);
        EXPECT_EQ(num->sav_rec_kind, c.kind);
        if (c.own3) {
            for (const auto& [s, d] : got) EXPECT_TRUE(s != 2 && d != 2);
        }
        rg_free_rgnum(num);
    }
    // The callees' REGPARAM3 mark takes ER2 out as well.
    INPUTINF in{};
    in.own[0] = in.call[0] = 0x0C;
    RG_NUM* num = rg_pattern_vn(in, false, true);
    ASSERT_NE(num->chregno, nullptr);
    EXPECT_EQ(num->chregno->sour_reg_no, 3);
    EXPECT_EQ(num->chregno->nx_chregno, nullptr);
    rg_free_rgnum(num);
}

}  // namespace
