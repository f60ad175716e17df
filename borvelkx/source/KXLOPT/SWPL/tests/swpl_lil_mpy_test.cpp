// Plans for multiplying by a constant: the steps in the order they apply,
// their cost, and the small arithmetic helpers of the LIL library.
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/* the plan as applied: from the last step back to the first */
std::string planText(const MpyPath* p)
{
    static const char* const names[] = {"+x", "-x", "neg", "<<", "x-", "mpy"};
    std::string text;
    for (; p; p = p->parent) {
        if (!text.empty()) text += " ";
        text += names[p->kind];
        if (p->kind == 3 || p->kind == 5) text += std::to_string(p->value);
    }
    return text;
}

int32_t planCost(const MpyPath* p)
{
    int32_t c = 0;
    for (; p; p = p->parent) c += p->kind == 5 ? (p->value >= -32768 && p->value <= 32767 ? 5 : 10) : 1;
    return c;
}

TEST(SwplLilMpyTest, CheapestPlans)
{
    const struct { int32_t n; const char* plan; int32_t cost; } cases[] = {
        {1, "", 0},           {3, "<<2 -x", 2},      {6, "<<2 -x <<1", 3}, {-1, "neg", 1},
        {-3, "<<2 x-", 2},    {2, "<<1", 1},         {8, "<<3", 1},       {171, nullptr, 5},
    };
    for (const auto& c : cases) {
        MpyPath* p = SwplLil_FindMpyPath(c.n);
        if (c.plan) {
            EXPECT_EQ(planText(p), c.plan) << c.n;
        }
        EXPECT_EQ(planCost(p), c.cost) << c.n;
        SwplLil_FreeMpyPath(p);
    }
    MpyPath* hundred = SwplLil_FindMpyPath(100);
    EXPECT_EQ(planCost(hundred), 5);
    EXPECT_EQ(planText(hundred).find("mpy"), std::string::npos) << planText(hundred);
    SwplMem_ReleaseAll();
}

TEST(SwplLilMpyTest, LcmAndPowerOfTwo)
{
    EXPECT_EQ(SwplLil_Lcm(4, 6), 12);
    EXPECT_EQ(SwplLil_Lcm(5, 5), 5);
    EXPECT_EQ(SwplLil_Lcm(1, 7), 7);
    EXPECT_EQ(SwplLil_Lcm(12, 18), 36);
    int32_t shift = -1, odd = -1;
    SwplLil_SplitPowerOfTwo(24, &shift, &odd);
    EXPECT_EQ(shift, 3);
    EXPECT_EQ(odd, 3);
    SwplLil_SplitPowerOfTwo(1, &shift, &odd);
    EXPECT_EQ(shift, 0);
    EXPECT_EQ(odd, 1);
}

} // namespace
