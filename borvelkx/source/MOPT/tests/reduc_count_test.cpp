/* The trip counts of the loop-count branch, the constants that fit the
 * compared type, and the comparison kinds under negation and under a
 * negative multiplier. */
#include <gtest/gtest.h>

#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"
#include "MOPT/REDUC/reduction.h"
#include "Option/kx_option.h"

namespace {

// Each row pairs a loop with a count worked out by hand. With step 3, i takes 0, 3, 6 and 9 below
// 10, so four trips; 10, 5, 0 under >= 0 makes three, because the limit itself passes the test.
TEST(ReducCount, ConstantTripCounts)
{
    struct Case {
        const char* loop;
        int32_t kind;
        int64_t init, limit, step;
        bool is_unsigned;
        bool converted;
        int64_t count;
    } cases[] = {
        {"i = 0; i < 10; i++", COND_LT, 0, 10, 1, false, true, 10},
        {"i = 0; i <= 10; i++", COND_LE, 0, 10, 1, false, true, 11},
        {"i = 0; i < 10; i += 3", COND_LT, 0, 10, 3, false, true, 4},
        {"i = 0; i <= 10; i += 3", COND_LE, 0, 10, 3, false, true, 4},
        {"i = 10; i > 0; i -= 3", COND_GT, 10, 0, -3, false, true, 4},
        {"i = 10; i >= 0; i -= 5", COND_GE, 10, 0, -5, false, true, 3},
        {"u = 12; u > 0; u -= 4 (unsigned)", COND_GT, 12, 0, -4, true, true, 3},
        {"i = 7; i < 8; i++ (one trip)", COND_LT, 7, 8, 1, false, true, 1},
        {"i = -5; i < 5; i += 2", COND_LT, -5, 5, 2, false, true, 5},
        /* a post-test loop entered with its test false runs once */
        {"i = 5; i < 3; i++", COND_LT, 5, 3, 1, false, false, 0},
        {"i = 3; i > 3; i--", COND_GT, 3, 3, -1, false, false, 0},
        /* the step has the wrong sign or is 0 */
        {"i = 0; i < 10; i--", COND_LT, 0, 10, -1, false, false, 0},
        {"i = 10; i > 0; i++", COND_GT, 10, 0, 1, false, false, 0},
        {"i = 0; i < 10; i += 0", COND_LT, 0, 10, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        // No row expects -1, so a call that returns true without storing a count is caught. For a
        // refused loop only the return value is checked.
        int64_t count = -1;
        EXPECT_EQ(ReducConstantTripCount(c.kind, c.init, c.limit, c.step, c.is_unsigned, true, &count), c.converted)
            << c.loop;
        if (c.converted) {
            EXPECT_EQ(count, c.count) << c.loop;
        }
    }
}

TEST(ReducCount, AFinalValueBelowZeroIsRefusedForAnUnsignedIndexOnlyWhenChecked)
{
    int64_t count = 0;
    /* u = 10; u >= 0 ... would be endless for an unsigned u; a limit of
     * -2 stands for the value a signed u reaches */
    EXPECT_TRUE(ReducConstantTripCount(COND_GE, 10, -2, -3, false, true, &count));
    // The signed index takes 10, 7, 4, 1 and -2, five trips, and leaves the loop at -5.
    EXPECT_EQ(count, 5);
    // The same numbers are refused only when the index is unsigned and the sixth argument is true;
    // clearing that argument accepts them again.
    EXPECT_FALSE(ReducConstantTripCount(COND_GE, 10, -2, -3, true, true, &count));
    EXPECT_TRUE(ReducConstantTripCount(COND_GE, 10, -2, -3, true, false, &count));
}

TEST(ReducCount, TheWorkaroundForLoopsFailingAtEntryCanBeSwitchedOff)
{
    // The option is a global, so its value is saved here and put back at the end for the tests
    // that follow.
    const int32_t saved = opt_back_avoid_bug_number;
    int64_t count = 0;
    opt_back_avoid_bug_number = 10;
    EXPECT_FALSE(ReducConstantTripCount(COND_LE, 5, 3, 1, false, true, &count));
    /* switched off, the count formula decides: below 1, no conversion */
    opt_back_avoid_bug_number = -10;
    // From 5 up to 3 the arithmetic gives (3 - 5) / 1 + 1 = -1, so both settings refuse the loop,
    // each by its own route.
    EXPECT_FALSE(ReducConstantTripCount(COND_LE, 5, 3, 1, false, true, &count));
    opt_back_avoid_bug_number = saved;
}

TEST(ReducCount, ConstantsThatFitTheComparedType)
{
    // The rows sit on both sides of each limit. The 4-byte unsigned type and the pointer stop at
    // 2147483647, not at the top of the unsigned range, and a negative value does not fit an
    // unsigned type.
    struct Case {
        int32_t code;
        int64_t value;
        bool fits;
    } cases[] = {
        {ATTR_SIGNED_INT_1, 127, true},          {ATTR_SIGNED_INT_1, 128, false},
        {ATTR_SIGNED_INT_1, -128, true},         {ATTR_UNSIGNED_INT_1, 255, true},
        {ATTR_UNSIGNED_INT_1, -1, false},        {ATTR_SIGNED_INT_2, -32769, false},
        {ATTR_UNSIGNED_INT_2, 65535, true},      {ATTR_SIGNED_INT_4, INT32_MAX, true},
        {ATTR_SIGNED_INT_4, (int64_t)INT32_MAX + 1, false},
        {ATTR_UNSIGNED_INT_4, 2147483647, true}, {ATTR_UNSIGNED_INT_4, 2147483648LL, false},
        {ATTR_POINTER, 2147483648LL, false},     {ATTR_SIGNED_INT_8, INT64_MIN, true},
        {ATTR_UNSIGNED_INT_8, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReducConstantFits(c.code, c.value, false), c.fits) << c.code << " " << c.value;
    // With the third argument true, a pointer takes the value that the table refuses with it
    // false.
    EXPECT_TRUE(ReducConstantFits(ATTR_POINTER, 2147483648LL, true));
}

TEST(ReducCount, ComparisonKinds)
{
    struct Case {
        int32_t kind, negated, reversed;
    } cases[] = {
        {COND_GT, COND_LE, COND_LT}, {COND_LT, COND_GE, COND_GT}, {COND_GE, COND_LT, COND_LE},
        {COND_LE, COND_GT, COND_GE}, {COND_NE, COND_EQ, COND_NE}, {COND_EQ, COND_NE, COND_EQ},
    };
    // Negation gives the test that holds exactly when the first fails; reversal keeps the truth
    // when both sides change sign, so i > 3 becomes -i < -3. Equality tests survive reversal
    // unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(ReducNegatedComparison(c.kind), c.negated) << c.kind;
        EXPECT_EQ(ReducReversedComparison(c.kind), c.reversed) << c.kind;
    }
}

TEST(ReducCountDeathTest, AnEqualityTestHasNoTripCount)
{
    // An equality test or a floating type ends the process instead of returning false, so callers
    // must sort these out before they call.
    int64_t count = 0;
    EXPECT_DEATH(ReducConstantTripCount(COND_NE, 0, 10, 1, false, true, &count), "");
    EXPECT_DEATH(ReducConstantFits(ATTR_FLOAT_4, 1, false), "");
}

} // namespace
