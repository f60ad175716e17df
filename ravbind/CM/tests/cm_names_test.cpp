// Name tools of the common layer.
#include <gtest/gtest.h>

#include "CM/cm_mainframe.h"
#include "CM/tests/rb_test_util.h"

class CMNamesTest : public RBTest {};

TEST_F(CMNamesTest, DividedSectionNames) {
    EXPECT_EQ(isDivideSctName("$abc_part01"), 1);
    EXPECT_EQ(isDivideSctName("$ab_part1"), 0);
    EXPECT_EQ(isDivideSctName("$abc_partX1"), 0);
    EXPECT_EQ(isDivideSctName("$a_part_part01"), 0);
    EXPECT_EQ(isDivideSctName("abcd_part01"), 0);
}

TEST_F(CMNamesTest, SectionNamesWithWildcard) {
    EXPECT_EQ(isValidSectionNameWithAster("P*"), 1);
    EXPECT_EQ(isValidSectionNameWithAster("$DATA.%"), 1);
    EXPECT_EQ(isValidSectionNameWithAster("1P"), 0);
    EXPECT_EQ(isValidSectionNameWithAster("P Q"), 0);
}

TEST_F(CMNamesTest, CharacterSumIsSigned) {
    EXPECT_EQ(cm_sumChars("AB"), 131);
    EXPECT_EQ(cm_sumChars("\xff"), -1);
    EXPECT_EQ(cm_sumChars(nullptr), 0);
    EXPECT_STREQ(cm_getVersionPrefix(), "V.");
}
