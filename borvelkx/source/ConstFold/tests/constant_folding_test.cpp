/* Constant arithmetic, the node evaluators and the re-association of sums and
 * products, against C's answers. */
#include <cstring>

#include "BBlock/tests/ir_fixture.h"
#include "ConstFold/calculate.h"
#include "ConstFold/constant_folding.h"
#include "ConstFold/evaluate_node.h"
#include "MOPT/tests/tree_builders.h"
#include "ANALYZE/LOOP/loop_dump.h"

namespace {

// The folding options are globals, so a test that switches one on changes what later tests see.
// SetUp and TearDown bracket each test for that reason, and an option newly touched by a test has
// to be put back in TearDown too.
struct FoldTest : IrFixture, MoptTreeBuilders {
    // What the two options held before SetUp forced them to 1; TearDown restores these values
    // instead of writing 0.
    int32_t saved_minus = 0, saved_wrap = 0;
    static ILNode* var(int number, int32_t code = ATTR_SIGNED_INT_4)
    {
        ILNode* n = typed(IL_TEMP, code);
        // The number is what the dumped text shows after the t, so var(1) reads as t1 in the
        // expected strings.
        IL_SetWord32(n, IL_WORD_TEMP, number);
        return n;
    }
    /* The tree hung under an assignment t99 = e, folded; the text of the value. */
    std::string fold(ILNode* e)
    {
        // The assignment gives the root of e a parent slot, so an evaluator can replace the root
        // itself. The value is therefore read back through operand 2 of s and not through e, which
        // may no longer be in the tree.
        ILNode* s = op(IL_ASSIGN, var(99), e);
        ConstantFoldingOfTree(s);
        return Hopt_TreeText(IL_Op(s, 2));
    }
    static int64_t value(const ILNode* n) { return GetInt8ValueOfConst(n); }
    /* A leaf whose block follows words that are no node: reading an operand
     * of it, which a leaf does not have, would follow a wild pointer. */
    static ILNode* var_after_garbage(int number)
    {
        // Static because the returned node lives in this array after the call. A second call
        // refills the array and hands out the same block, so a tree holding the earlier leaf must
        // be finished with by then.
        static uintptr_t memory[64];
        for (uintptr_t& w : memory)
            w = 0x402;
        // The size class is the node's size in 8-byte words, rounded up: 20 bytes would give (20 +
        // 7) / 8 = 3.
        const int32_t cls = (IL_BlockBytes(IL_TEMP) + 7) / 8;
        // Starting at word 8 leaves eight garbage words in front of the block, where a stray
        // operand read would land.
        void* block = &memory[8];
        *static_cast<void**>(block) = IL_NodeFreeLists[cls];
        // The block becomes the head of its free list, with the old head stored in its first word
        // so the list stays linked. The allocation in var() just below is meant to take it, so
        // nothing may allocate in between.
        IL_NodeFreeLists[cls] = block;
        return var(number);
    }
    void SetUp() override
    {
        IrFixture::SetUp();
        /* the table defaults of the two options that are on */
        saved_minus = opt_mopt_folding_for_minus;
        saved_wrap = opt_mopt_constant_folding_in_scope_for_overflow_unsigned_int_exp;
        opt_mopt_folding_for_minus = 1;
        opt_mopt_constant_folding_in_scope_for_overflow_unsigned_int_exp = 1;
    }
    void TearDown() override
    {
        // These go to 0 whether or not the test changed them, which also covers a test that an
        // ASSERT ended early.
        opt_mopt_folding_for_char_short = opt_mopt_folding_for_overflow_exp = 0;
        opt_mopt_folding_for_unsigned_shift = opt_mopt_folding_for_unsigned_int = 0;
        opt_mopt_calculate_conv_integer_from_integer = 0;
        opt_mopt_permutation_level = 0;
        opt_mopt_integral_promotion = 0;
        FoldOverflowingConstants = 0;
        opt_mopt_folding_for_minus = saved_minus;
        opt_mopt_constant_folding_in_scope_for_overflow_unsigned_int_exp = saved_wrap;
        IrFixture::TearDown();
    }
};

// Quotients truncate toward zero and the remainder takes the dividend's sign: -7 / 2 is -3 and -7
// % 2 is -1, since -3 * 2 - 1 = -7. Results outside int and zero divisors must be refused. The
// last product, -2147441940, lies just inside the lower limit of -2147483648 and so must still
// fold.
TEST_F(FoldTest, IntegerArithmeticAsC)
{
    struct Case {
        int kind;
        int32_t a, b;
        // False means CalculateBinary has to return null; result is then a filler that is not
        // compared.
        bool folds;
        int32_t result;
    } cases[] = {
        {IL_DIV, 7, -2, true, -3},          {IL_MOD, 7, -2, true, 1},           {IL_DIV, -7, 2, true, -3},
        {IL_MOD, -7, 2, true, -1},          {IL_ADD, 2147483647, 1, false, 0},  {IL_DIV, INT32_MIN, -1, false, 0},
        {IL_MOD, INT32_MIN, -1, false, 0},  {IL_MOD, 7, 0, false, 0},           {IL_DIV, 7, 0, false, 0},
        {IL_MUL, 65536, 65536, false, 0},   {IL_SUB, INT32_MIN, 1, false, 0},   {IL_MUL, -46341, 46340, true, -2147441940},
    };
    /* the int refusals hold whatever the folding options say */
    for (int options = 0; options < 8; ++options) {
        // The three low bits of the counter drive one switch each, so 0 to 7 covers all
        // combinations: 5 sets char/short folding and FoldOverflowingConstants but leaves
        // overflow_exp off.
        opt_mopt_folding_for_char_short = options & 1;
        opt_mopt_folding_for_overflow_exp = (options >> 1) & 1;
        FoldOverflowingConstants = (options >> 2) & 1;
        for (const Case& c : cases) {
            ILNode* r = CalculateBinary(ATTR_SIGNED_INT_4, c.kind, k(c.a), k(c.b));
            SCOPED_TRACE(std::string(IL_KindName(c.kind)) + " " + std::to_string(c.a) + " " + std::to_string(c.b) +
                         " options " + std::to_string(options));
            ASSERT_EQ(r != nullptr, c.folds);
            if (r) {
                EXPECT_EQ(value(r), c.result);
            }
        }
    }
}

TEST_F(FoldTest, WideNarrowAndUnsignedTypes)
{
    /* long long: any MOD refused, DIV folds */
    EXPECT_EQ(CalculateBinary(ATTR_SIGNED_INT_8, IL_MOD, k(7, ATTR_SIGNED_INT_8), k(2, ATTR_SIGNED_INT_8)), nullptr);
    // The quotient, -(2^39), does not fit 32 bits, so a division done in int would show here.
    ILNode* d = CalculateBinary(ATTR_SIGNED_INT_8, IL_DIV, k(1ll << 40, ATTR_SIGNED_INT_8), k(-2, ATTR_SIGNED_INT_8));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(value(d), -(1ll << 39));
    /* short 30000 + 30000: only with char/short folding and overflow allowed */
    auto short_sum = [&] { return CalculateBinary(ATTR_SIGNED_INT_2, IL_ADD, k(30000, ATTR_SIGNED_INT_2), k(30000, ATTR_SIGNED_INT_2)); };
    EXPECT_EQ(short_sum(), nullptr);
    opt_mopt_folding_for_char_short = 1;
    // Char/short folding alone is not enough, because 60000 exceeds the short maximum of 32767.
    // Once overflow is allowed too, the sum wraps to 60000 - 65536 = -5536.
    EXPECT_EQ(short_sum(), nullptr);
    opt_mopt_folding_for_overflow_exp = 1;
    ILNode* s = short_sum();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(value(s), -5536);
    // Either overflow switch is sufficient. This one goes off first, so that the next fold can
    // rest on FoldOverflowingConstants alone.
    opt_mopt_folding_for_overflow_exp = 0;
    FoldOverflowingConstants = 1;
    ASSERT_NE(short_sum(), nullptr);
    // Off again, since the unsigned sum below must first be refused for want of overflow folding.
    FoldOverflowingConstants = 0;
    /* unsigned int needs its option; the wrap needs overflow folding */
    auto uint_sum = [&] { return CalculateBinary(ATTR_UNSIGNED_INT_4, IL_ADD, k(0xFFFFFFFFu, ATTR_UNSIGNED_INT_4), k(1, ATTR_UNSIGNED_INT_4)); };
    EXPECT_EQ(uint_sum(), nullptr);
    opt_mopt_folding_for_unsigned_int = 1;
    EXPECT_EQ(uint_sum(), nullptr);
    FoldOverflowingConstants = 1;
    ILNode* u = uint_sum();
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(value(u), 0);
}

TEST_F(FoldTest, FloatingAndConversions)
{
    ILNode* third = CalculateBinary(ATTR_FLOAT_4, IL_DIV, f(1.0, ATTR_FLOAT_4), f(3.0, ATTR_FLOAT_4));
    ASSERT_NE(third, nullptr);
    float want = 1.0f / 3.0f, got;
    // The float sits as a bit pattern in the low word of the constant's symbol, so it is copied
    // bytewise instead of converted. The exact comparison requires a quotient rounded to single
    // precision; the double 1/3 would differ.
    uint32_t bits = Csym_Low(IL_WordPtr<Csym>(third, IL_WORD_SYMBOL));
    std::memcpy(&got, &bits, 4);
    EXPECT_EQ(got, want);
    // 1e60 is beyond the float range, and the division by zero below has no finite value; both are
    // left unfolded.
    EXPECT_EQ(CalculateBinary(ATTR_FLOAT_4, IL_MUL, f(1.0e30, ATTR_FLOAT_4), f(1.0e30, ATTR_FLOAT_4)), nullptr);
    EXPECT_EQ(CalculateBinary(ATTR_FLOAT_8, IL_DIV, f(1.0, ATTR_FLOAT_8), f(0.0, ATTR_FLOAT_8)), nullptr);

    // Conversion to int drops the fraction, so -3.7 gives -3 where rounding down would give -4.
    // The value 3.0e9 is refused because it exceeds 2147483647.
    ILNode* three = CalculateConversion(ATTR_SIGNED_INT_4, f(3.7, ATTR_FLOAT_8));
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(value(three), 3);
    EXPECT_EQ(value(CalculateConversion(ATTR_SIGNED_INT_4, f(-3.7, ATTR_FLOAT_4))), -3);
    EXPECT_EQ(CalculateConversion(ATTR_SIGNED_INT_4, f(3.0e9, ATTR_FLOAT_8)), nullptr);
    // A conversion to the type the operand already has yields null, not a copy of the constant.
    EXPECT_EQ(CalculateConversion(ATTR_FLOAT_4, f(2.0, ATTR_FLOAT_4)), nullptr);
    /* int 300 to signed char: both options, then 44 */
    EXPECT_EQ(CalculateConversion(ATTR_SIGNED_INT_1, k(300)), nullptr);
    opt_mopt_folding_for_char_short = 1;
    EXPECT_EQ(CalculateConversion(ATTR_SIGNED_INT_1, k(300)), nullptr);
    // With both options on, 300 keeps its low byte: 300 - 256 = 44.
    opt_mopt_calculate_conv_integer_from_integer = 1;
    EXPECT_EQ(value(CalculateConversion(ATTR_SIGNED_INT_1, k(300))), 44);
    EXPECT_NE(CalculateConversion(ATTR_SIGNED_FIXED_2, f(0.0, ATTR_FLOAT_8)), nullptr);
    EXPECT_EQ(CalculateConversion(ATTR_SIGNED_FIXED_2, k(1)), nullptr);
    /* a negated char constant -128 stays; an int 5 under a long long MINUS widens */
    opt_mopt_folding_for_char_short = 1;
    // The result would be 128, one past the signed char maximum, and char/short folding being on
    // does not change the refusal.
    EXPECT_EQ(CalculateNegate(ATTR_SIGNED_INT_1, k(-128, ATTR_SIGNED_INT_1)), nullptr);
    // The result takes the type asked for, not the operand's, hence the check on the attribute
    // code as well as the value.
    ILNode* m = CalculateNegate(ATTR_SIGNED_INT_8, k(5));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(NodeAttrCode(m), ATTR_SIGNED_INT_8);
    EXPECT_EQ(value(m), -5);
}

TEST_F(FoldTest, ComparisonsAndTypes)
{
    // Starts as neither 0 nor 1, so a call that reports success without writing the answer is
    // caught.
    int32_t truth = -1;
    ASSERT_TRUE(CalculateCompare(k(2), k(1), COND_GT, &truth));
    EXPECT_EQ(truth, 1);
    // The return value says whether the comparison was decided, and the answer itself comes
    // through the pointer. Unsigned operands are left undecided here even though 2 > 1 holds under
    // either signedness.
    EXPECT_FALSE(CalculateCompare(k(2, ATTR_UNSIGNED_INT_4), k(1, ATTR_UNSIGNED_INT_4), COND_GT, &truth));
    ASSERT_TRUE(CalculateCompare(f(1.5, ATTR_FLOAT_8), f(2.5, ATTR_FLOAT_8), COND_LE, &truth));
    EXPECT_EQ(truth, 1);
    // At equal size unsigned wins in either operand order, and a short with an int gives int. Two
    // unsigned chars keep their type until integral promotion is switched on.
    EXPECT_EQ(DecideResultType(k(1), k(1, ATTR_UNSIGNED_INT_4)), ATTR_UNSIGNED_INT_4);
    EXPECT_EQ(DecideResultType(k(1, ATTR_UNSIGNED_INT_4), k(1)), ATTR_UNSIGNED_INT_4);
    EXPECT_EQ(DecideResultType(k(1, ATTR_SIGNED_INT_2), k(1)), ATTR_SIGNED_INT_4);
    EXPECT_EQ(DecideResultType(k(1, ATTR_UNSIGNED_INT_1), k(1, ATTR_UNSIGNED_INT_1)), ATTR_UNSIGNED_INT_1);
    opt_mopt_integral_promotion = 1;
    EXPECT_EQ(DecideResultType(k(1, ATTR_UNSIGNED_INT_1), k(1, ATTR_UNSIGNED_INT_1)), ATTR_SIGNED_INT_4);
    /* the wider operand's signedness, at one size an unsigned first one's;
     * below 4 bytes the operands are promoted to int */
    const struct {
        int32_t a, b, is_signed;
    } wider[] = {
        {ATTR_SIGNED_INT_4, ATTR_UNSIGNED_INT_4, 0}, {ATTR_UNSIGNED_INT_4, ATTR_SIGNED_INT_4, 0},
        {ATTR_SIGNED_INT_4, ATTR_SIGNED_INT_4, 1},   {ATTR_UNSIGNED_INT_2, ATTR_SIGNED_INT_4, 1},
        {ATTR_UNSIGNED_INT_2, ATTR_UNSIGNED_INT_1, 1}, {ATTR_SIGNED_INT_8, ATTR_UNSIGNED_INT_4, 1},
        {ATTR_SIGNED_INT_2, ATTR_UNSIGNED_INT_8, 0},
    };
    for (const auto& w : wider)
        EXPECT_EQ(WiderOperandIsSigned(k(1, w.a), k(1, w.b)), w.is_signed) << w.a << " " << w.b;
    for (int32_t code = 1; code <= 6; ++code) {
        // The range is lopsided, as in two's complement: -16 to 15 for codes 1 to 4 and -8192 to
        // 8191 for 5 and 6. The four checks sit on both sides of each end.
        const int64_t bound = code <= 4 ? 16 : 8192;
        SCOPED_TRACE(code);
        EXPECT_TRUE(IsDisplacementInRangeForAttr(code, -bound));
        EXPECT_TRUE(IsDisplacementInRangeForAttr(code, bound - 1));
        EXPECT_FALSE(IsDisplacementInRangeForAttr(code, bound));
        EXPECT_FALSE(IsDisplacementInRangeForAttr(code, -bound - 1));
    }
    // Even a zero displacement fails, so it is the type that is turned down and not the number.
    EXPECT_FALSE(IsDisplacementInRangeForAttr(ATTR_POINTER, 0));
}

TEST_F(FoldTest, Evaluators)
{
    auto bit_not = [&](int32_t v, bool logical) {
        ILNode* n = op(IL_BIT_NOT, k(v));
        // Word 3 of the node picks the operator: 1 for logical not, where 5 gives 0, and 0 for
        // bitwise not, where 0 gives -1.
        IL_SetWord32(n, 3, logical ? 1 : 0);
        return fold(n);
    };
    EXPECT_EQ(bit_not(5, true), "0");
    EXPECT_EQ(bit_not(0, true), "1");
    EXPECT_EQ(bit_not(0, false), "-1");
    // 2^31 does not fit a signed int, so the shift stays in the tree.
    EXPECT_EQ(fold(op(IL_LSHIFT, k(1), k(31))), "(1 << 31)");
    EXPECT_EQ(fold(op(IL_RSHIFT, k(-8), k(1))), "-4");
    // Builds a new tree per call, because folding rewrites the one it is given.
    auto ushift = [&] { return fold(op(IL_LSHIFT, k(1, ATTR_UNSIGNED_INT_4), k(3), ATTR_UNSIGNED_INT_4)); };
    EXPECT_EQ(ushift(), "(1 << 3)");
    opt_mopt_folding_for_unsigned_shift = 1;
    EXPECT_EQ(ushift(), "8");
    // The two constants merge into the one that decides: max(3, 5) = 5 here and min(3, 5) = 3
    // below. A constant on the left is also moved to the right.
    EXPECT_EQ(fold(op(IL_MAX, op(IL_MAX, var(1), k(3)), k(5))), "max(t1, 5)");
    EXPECT_EQ(fold(op(IL_MIN, op(IL_MIN, var(1), k(3)), k(5))), "min(t1, 3)");
    EXPECT_EQ(fold(op(IL_MAX, k(3), var(1))), "max(t1, 3)");
    // The inner sum folds to 7, yet it stays on the left, unlike the constant of the max above.
    EXPECT_EQ(fold(op(IL_MUL, op(IL_ADD, k(3), k(4)), var(1))), "(7 * t1)");
    /* a comparison of constants folds in an assignment, not directly under an IF */
    ILNode* comp = op(IL_COMP, k(5), k(3));
    // For a comparison, word 3 holds the condition, which the builder does not set.
    IL_SetWord32(comp, 3, COND_GT);
    EXPECT_EQ(fold(comp), "1");
    ILNode* cond = op(IL_COMP, k(5), k(3));
    IL_SetWord32(cond, 3, COND_GT);
    ILNode* branch = op(IL_IF, cond);
    ConstantFoldingOfTree(branch);
    EXPECT_EQ(IL_Kind(IL_Op(branch, 1)), IL_COMP);
    int32_t truth = 0;
    // Returns 1 when the condition is decided and stores its truth. A bare int constant counts as
    // a condition as well, while an unsigned one is reported as undecided with 0.
    EXPECT_EQ(ConstantFoldingOfCondition(IL_Op(branch, 1), &truth), 1);
    EXPECT_EQ(truth, 1);
    EXPECT_EQ(ConstantFoldingOfCondition(k(0), &truth), 1);
    EXPECT_EQ(truth, 0);
    EXPECT_EQ(ConstantFoldingOfCondition(k(1, ATTR_UNSIGNED_INT_4), &truth), 0);
}

// At level 1 constants gather on the right: (t1 + 1) - (t2 + 4) becomes (t1 - t2) + -3, as 1 - 4 =
// -3. A product divides through only when exact, so t1 * 8 / 4 becomes t1 * 2 but t1 * 6 / 4 keeps
// its division. At level 0 the same shapes stay as built.
TEST_F(FoldTest, Reassociation)
{
    struct Case {
        int level;
        const char* want;
        // A plain function pointer, so the lambdas capture nothing and can call only static
        // builders. The tree is made when its turn comes, not while the table is initialised.
        ILNode* (*make)();
    } cases[] = {
        {0, "((t1 + 1) + 2)", [] { return op(IL_ADD, op(IL_ADD, var(1), k(1)), k(2)); }},
        {1, "(t1 + 3)", [] { return op(IL_ADD, op(IL_ADD, var(1), k(1)), k(2)); }},
        {1, "(t1 + 3)", [] { return op(IL_ADD, k(3), var(1)); }},
        {1, "((t1 - t2) + -3)", [] { return op(IL_SUB, op(IL_ADD, var(1), k(1)), op(IL_ADD, var(2), k(4))); }},
        {1, "(3 - t1)", [] { return op(IL_SUB, k(5), op(IL_ADD, var(1), k(2))); }},
        {1, "(t1 + -4)", [] { return op(IL_SUB, var(1), k(4)); }},
        {1, "((t1 * 6) / 4)", [] { return op(IL_DIV, op(IL_MUL, var(1), k(6)), k(4)); }},
        {1, "(t1 * 2)", [] { return op(IL_DIV, op(IL_MUL, var(1), k(8)), k(4)); }},
        {1, "(t1 * 12)", [] { return op(IL_MUL, op(IL_MUL, var(1), k(3)), k(4)); }},
        /* products distribute over a sum and gather their constants */
        {1, "((t1 * 3) + 6)", [] { return op(IL_MUL, op(IL_ADD, var(1), k(2)), k(3)); }},
        {1, "((t1 * 3) + 6)", [] { return op(IL_MUL, k(3), op(IL_ADD, var(1), k(2))); }},
        {1, "((t1 * 12) + 8)", [] { return op(IL_MUL, op(IL_ADD, op(IL_MUL, var(1), k(3)), k(2)), k(4)); }},
        {1, "((t1 * t2) * 20)", [] { return op(IL_MUL, op(IL_MUL, var(1), k(4)), op(IL_MUL, var(2), k(5))); }},
        {1, "((t2 * t1) * 7)", [] { return op(IL_MUL, var(1), op(IL_MUL, var(2), k(7))); }},
        {1, "((t1 * t2) * 7)", [] { return op(IL_MUL, op(IL_MUL, var(1), k(7)), var(2)); }},
        {0, "((t1 + 2) * 3)", [] { return op(IL_MUL, op(IL_ADD, var(1), k(2)), k(3)); }},
        /* a sum of products divides term by term only when the divisor divides every constant */
        {1, "((t1 * 3) + 2)", [] { return op(IL_DIV, op(IL_ADD, op(IL_MUL, var(1), k(6)), k(4)), k(2)); }},
        {1, "(((t1 * 6) + 3) / 2)", [] { return op(IL_DIV, op(IL_ADD, op(IL_MUL, var(1), k(6)), k(3)), k(2)); }},
        {1, "((t1 * -2) + (t2 * 3))",
         [] { return op(IL_DIV, op(IL_ADD, op(IL_MUL, var(1), k(4)), op(IL_MUL, var(2), k(-6))), k(-2)); }},
        {1, "(((t1 * 4) + (t2 * 5)) / 2)",
         [] { return op(IL_DIV, op(IL_ADD, op(IL_MUL, var(1), k(4)), op(IL_MUL, var(2), k(5))), k(2)); }},
        {1, "(((t1 * 2) + 1) / 0)",
         [] { return op(IL_DIV, op(IL_DIV, op(IL_ADD, op(IL_MUL, var(1), k(4)), k(2)), k(2)), k(0)); }},
        /* unsigned sums are left to the run: the wrap makes the terms unequal */
        {1, "(((t1 * 4) + 2) / 2)",
         [] {
             // With t1 = 2^30 the product wraps to 0 and the whole gives (0 + 2) / 2 = 1, whereas
             // dividing term by term would give 2^31 + 1.
             return op(IL_DIV, op(IL_ADD, op(IL_MUL, var(1, ATTR_UNSIGNED_INT_4), k(4, ATTR_UNSIGNED_INT_4), ATTR_UNSIGNED_INT_4),
                                  k(2, ATTR_UNSIGNED_INT_4), ATTR_UNSIGNED_INT_4),
                       k(2, ATTR_UNSIGNED_INT_4), ATTR_UNSIGNED_INT_4);
         }},
        /* an int sum over a short operand is not regrouped */
        {1, "((t1 + 1) + 2)",
         [] { return op(IL_ADD, op(IL_ADD, var(1, ATTR_SIGNED_INT_2), k(1, ATTR_SIGNED_INT_2), ATTR_SIGNED_INT_2), k(2)); }},
    };
    for (const Case& c : cases) {
        // Set before the fold, which reads the level; the failure text repeats it because some
        // trees appear under both levels.
        opt_mopt_permutation_level = c.level;
        EXPECT_EQ(fold(c.make()), c.want) << "level " << c.level;
    }
    /* a sum whose first term is a leaf is no sum of products */
    opt_mopt_permutation_level = 1;
    // The kind of a term has to be tested before its operands are read. The leaf stands first here
    // and second in the next check, so both positions are covered.
    EXPECT_EQ(fold(op(IL_DIV, op(IL_ADD, var_after_garbage(1), k(4)), k(2))), "((t1 + 4) / 2)");
    EXPECT_EQ(fold(op(IL_DIV, op(IL_ADD, op(IL_MUL, var(1), k(4)), var_after_garbage(2)), k(2))),
              "(((t1 * 4) + t2) / 2)");
}

// The predicate for the test below: a load counts as settled, whatever its address looks like.
bool indirect_settled(const ILNode* n) { return IL_Kind(n) == IL_INDIRECT; }

TEST_F(FoldTest, SettledSubtreesAreLeftWhole)
{
    /* (*(1 + 2)) + 2 * 3: the product folds, the load's address only when
     * the load is not settled; a settled root is left whole too, and the
     * predicate holds for the one call only */
    auto tree = [] { return op(IL_ADD, op(IL_INDIRECT, op(IL_ADD, k(1), k(2))), op(IL_MUL, k(2), k(3))); };
    for (bool settled : {false, true}) {
        ILNode* s = op(IL_ASSIGN, var(99), tree());
        if (settled)
            ConstantFoldingOfTreeAbove(s, indirect_settled);
        else
            ConstantFoldingOfTree(s);
        // Fetched again from the assignment, since folding may have replaced nodes below it.
        ILNode* sum = IL_Op(s, 2);
        EXPECT_EQ(IL_Kind(IL_Op(sum, 2)), IL_CONST) << settled;
        EXPECT_EQ(IL_Kind(IL_Op(IL_Op(sum, 1), 1)), settled ? IL_ADD : IL_CONST) << settled;
    }
    ILNode* load = op(IL_INDIRECT, op(IL_ADD, k(1), k(2)));
    ILNode* s = op(IL_ASSIGN, var(99), load);
    // Here the load is the root passed in, so the predicate must be asked about the root and not
    // just about its descendants.
    ConstantFoldingOfTreeAbove(load, indirect_settled);
    EXPECT_EQ(IL_Kind(IL_Op(load, 1)), IL_ADD);
    // The plain call on the same tree now folds the address, which it would not if the predicate
    // had outlived the call before.
    ConstantFoldingOfTree(s);
    EXPECT_EQ(IL_Kind(IL_Op(load, 1)), IL_CONST);
}

} // namespace
