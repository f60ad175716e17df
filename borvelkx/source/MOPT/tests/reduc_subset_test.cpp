/* The subset routine's displacement limits by access type and model, and
 * the sharing test of two elements of one array group. */
#include "MOPT/REDUC/reduc_subset.h"

#include "ConstFold/calculate.h"
#include "MOPT/REDUC/reduction.h"
#include "MOPT/tests/tree_builders.h"
#include "Option/kx_option.h"

namespace {

// Checks IsSubsetDisplacementInRange on plain displacement values first, then through CanShareBase
// on records filled in by hand. The answers depend on global options, so the fixture copies four
// of them after the base SetUp and puts them back before the base TearDown; a test may change
// those four without touching the next one. The byte test value is not among them, so the test
// that changes it restores it itself.
struct SubsetTest : IrFixture, MoptTreeBuilders {
    int32_t saved_cpu = 0, saved_test = 0, saved_long = 0, saved_advanced = 0;
    void SetUp() override
    {
        IrFixture::SetUp();
        saved_cpu = opt_back_kx_cpu;
        saved_test = opt_mopt_enable_test_value_at_subset_routine;
        saved_long = opt_mopt_subset_routine_test_max_value_for_long;
        saved_advanced = opt_mopt_use_advanced_subset_routine_at_reduction;
    }
    void TearDown() override
    {
        opt_back_kx_cpu = saved_cpu;
        opt_mopt_enable_test_value_at_subset_routine = saved_test;
        opt_mopt_subset_routine_test_max_value_for_long = saved_long;
        opt_mopt_use_advanced_subset_routine_at_reduction = saved_advanced;
        IrFixture::TearDown();
    }
};

TEST_F(SubsetTest, AdvancedLimitsByTypeAndModel)
{
    // The accepted bounds scale with the access size. For cpu 0 they are 15, 30 and 60, which is
    // 15 times 1, 2 and 4 bytes; for 14 and 15 they are 4095, 8190 and 16380, which is 4095 times
    // the size. A four-byte access on cpu 15 thus takes 4095 * 4 = 16380 and refuses 16384.
    struct Case {
        int32_t cpu;
        int32_t code;
        int64_t d;
        bool in_range;
    } cases[] = {
        {0, ATTR_SIGNED_INT_1, 15, true},      {0, ATTR_SIGNED_INT_1, 16, false},
        {0, ATTR_UNSIGNED_INT_1, 15, true},    {14, ATTR_SIGNED_INT_1, 4095, true},
        {15, ATTR_UNSIGNED_INT_1, 4096, false}, {0, ATTR_SIGNED_INT_2, 30, true},
        {0, ATTR_UNSIGNED_INT_2, 32, false},   {14, ATTR_SIGNED_INT_2, 8190, true},
        {0, ATTR_SIGNED_INT_4, 60, true},      {0, ATTR_UNSIGNED_INT_4, 64, false},
        {15, ATTR_SIGNED_INT_4, 16380, true},  {15, ATTR_SIGNED_INT_4, 16384, false},
        /* a negative difference never shares */
        {0, ATTR_SIGNED_INT_4, -4, false},     {14, ATTR_SIGNED_INT_1, -1, false},
    };
    for (const Case& c : cases) {
        opt_back_kx_cpu = c.cpu;
        EXPECT_EQ(IsSubsetDisplacementInRange(c.d, typed(IL_SCALE_INDEX, c.code)), c.in_range)
            << "cpu " << c.cpu << " code " << c.code << " d " << c.d;
    }
}

TEST_F(SubsetTest, TestValuesReplaceTheLimits)
{
    opt_mopt_enable_test_value_at_subset_routine = 1;
    // A maximum of 0 leaves room for a difference of 0 alone, so 4 is refused although it is far
    // below the 60 accepted in the table above.
    opt_mopt_subset_routine_test_max_value_for_long = 0;
    ILNode* word = typed(IL_SCALE_INDEX, ATTR_SIGNED_INT_4);
    EXPECT_TRUE(IsSubsetDisplacementInRange(0, word));
    EXPECT_FALSE(IsSubsetDisplacementInRange(4, word));
    /* a type without a test value has no subset of more than one */
    EXPECT_FALSE(IsSubsetDisplacementInRange(0, typed(IL_SCALE_INDEX, ATTR_STRUCTURE)));
    /* the byte limit is the option's */
    const int32_t saved_byte = opt_mopt_subset_routine_test_max_value_for_byte;
    opt_mopt_subset_routine_test_max_value_for_byte = 15;
    EXPECT_TRUE(IsSubsetDisplacementInRange(15, typed(IL_BYTE_INDEX, ATTR_SIGNED_INT_1)));
    EXPECT_FALSE(IsSubsetDisplacementInRange(16, typed(IL_BYTE_INDEX, ATTR_SIGNED_INT_1)));
    // EXPECT checks carry on after a failure, so this restore is reached either way; an ASSERT
    // above it could return first and leave 15 set.
    opt_mopt_subset_routine_test_max_value_for_byte = saved_byte;
}

TEST_F(SubsetTest, ElementsShareABaseWithinTheLimitOfTheirClass)
{
    /* two char elements of one named array, 15 and 16 bytes apart */
    BasePoint a{}, b{}, c{};
    a.Expression = typed(IL_BYTE_INDEX, ATTR_SIGNED_INT_1);
    b.Expression = typed(IL_BYTE_INDEX, ATTR_SIGNED_INT_1);
    c.Expression = typed(IL_BYTE_INDEX, ATTR_SIGNED_INT_1);
    // The elements keep the BaseClass that {} gives them, so they agree in class and differ in
    // their displacement alone.
    SubsetElement ea{}, eb{}, ec{}, unknown{};
    ea.Base = &a;
    eb.Base = &b;
    ec.Base = &c;
    eb.Displacement = 15;
    ec.Displacement = 16;
    opt_mopt_use_advanced_subset_routine_at_reduction = 1;
    EXPECT_TRUE(CanShareBase(&ea, &eb));
    EXPECT_FALSE(CanShareBase(&ea, &ec));
    opt_back_kx_cpu = 14;
    EXPECT_TRUE(CanShareBase(&ea, &ec));
    /* a base the classes cannot name shares with nothing */
    unknown = eb;
    // The copy keeps displacement 15, which was accepted above, so BaseClass is what causes the
    // refusal.
    unknown.BaseClass = -1;
    EXPECT_FALSE(CanShareBase(&ea, &unknown));
    /* nor does one of another class */
    unknown.BaseClass = 0x40;
    EXPECT_FALSE(CanShareBase(&ea, &unknown));
}

} // namespace
