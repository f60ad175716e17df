// The factor-walking divisor and multiple, and the answers of the modulo
// analysis while it derives no model and no alignment.
#include <gtest/gtest.h>

#include "ModLoop/modloop_analysis.h"

namespace {

TEST(ModLoopAnalysis, DivisorAndMultipleByFactors)
{
    struct Case {
        int32_t a, b, gcd, lcm;
    };
    const Case cases[] = {
        { 12, 18, 6, 36 }, { 18, 12, 6, 36 }, { 4, 6, 2, 12 }, { 1, 9, 1, 9 },  { 0, 5, 1, 5 },
        { 8, 8, 8, 8 },    { 7, 13, 1, 91 },  { 9, 27, 9, 27 }, { 30, 45, 15, 90 }, { 2, 3, 1, 6 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hopt_Gcd(c.a, c.b), c.gcd) << c.a << "," << c.b;
        EXPECT_EQ(Hopt_Lcm(c.a, c.b), c.lcm) << c.a << "," << c.b;
    }
}

TEST(ModLoopAnalysis, NoModelAndNoAlignmentYet)
{
    Loop* model = reinterpret_cast<Loop*>(&model);
    EXPECT_EQ(ModLoop_CreateModel(nullptr, &model), 0);
    EXPECT_EQ(model, nullptr);
    int8_t unit = 9, offset = 9;
    EXPECT_FALSE(Hopt_ComputeBoundaryInfo(nullptr, &unit, &offset));
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(offset, 0);
}

} // namespace
