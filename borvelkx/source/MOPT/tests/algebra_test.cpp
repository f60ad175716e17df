/* The algebra's rules on trees built by hand: each case is a tree hung under
 * an assignment, simplified, and the text of the value that stands there. */
#include <deque>
#include <functional>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/tests/ir_fixture.h"
#include "ConstFold/calculate.h"
#include "ConstFold/constant_folding.h"
#include "MOPT/algebra.h"
#include "MOPT/moptcom.h"
#include "MOPT/tests/tree_builders.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

// Fixture that builds small trees by hand, simplifies them and compares printed text. Nodes point
// into the two deques below, so a tree is usable only until the next SetUp clears them. Cases
// switch options on directly through the global flags, and TearDown puts those flags back to zero.
struct AlgebraTest : IrFixture, MoptTreeBuilders {
    // Backing store of the RefPoints that v hangs on its nodes. A deque keeps the address of an
    // element when more are appended; a vector could move them and leave earlier nodes pointing at
    // freed memory.
    std::deque<RefPoint> points;
    // Indexed by temporary number, so t1 is objects[1]. It is a deque for the same reason:
    // RefPoints keep raw pointers into it.
    std::deque<Object> objects;

    /* the Object of t<number>, fully analysed unless a case says otherwise */
    Object* object(int number)
    {
        // Fills every slot up to the number asked for, so object(99) on an empty deque creates
        // entries 0 to 99. Existing entries are left alone, which is why a row may mark objects[1]
        // UNOPTIMIZABLE after v(1) and still find that mark when simplify asks for t99.
        while ((int)objects.size() <= number) {
            objects.push_back(Object{});
            objects.back().AnalysisLevel = FULL_DEPENDENCE;
        }
        return &objects[number];
    }
    /* t<number>: an optimizer temporary used (or defined) here */
    ILNode* v(int number, int32_t code = ATTR_SIGNED_INT_4, int32_t ref = REF_USE)
    {
        // Each call makes a new node with its own RefPoint, while calls with the same number share
        // one Object. The two v(1) of "a - a" are thus separate nodes that refer to the same
        // variable.
        ILNode* n = typed(IL_OPT_TEMP, code);
        points.push_back(RefPoint{});
        RefPoint* r = &points.back();
        r->SymbolWord = (uintptr_t)number;
        r->Object = object(number);
        // REF_DEFINE makes the operand count as an assignment to the temporary. The row "x * 0
        // with an assignment stays" uses it: folding the product to 0 would lose the definition.
        RP_SetKind(r, ref);
        IL_SetWordPtr(n, IL_WORD_REFPOINT, r);
        return n;
    }
    static ILNode* comp(int32_t condition, ILNode* a, ILNode* b)
    {
        // The node gets the default type of op whatever the operands' types are, so a comparison
        // of two shorts is itself no short. The condition is not an operand and goes into word 3
        // afterwards.
        ILNode* n = op(IL_COMP, a, b);
        IL_SetWord32(n, 3, condition);
        return n;
    }
    /* t99 = e, simplified; the text of the value. */
    std::string simplify(ILNode* e)
    {
        // The assignment gives the tree a parent, so a rule that replaces the root has a place to
        // put the new one. The tree e is complete before t99 is created here.
        ILNode* s = op(IL_ASSIGN, v(99), e);
        ApplyAlgebraToTree(IL_Op(s, 2));
        // Read back through the assignment and not through e, because e may no longer be part of
        // the statement: for x * 1 the value is now the operand, not the MUL.
        return Hopt_TreeText(IL_Op(s, 2));
    }
    void SetUp() override
    {
        /* the table starts each case afresh: the unit's constant chains
         * went with the dictionary's memory */
        unit = UnitDict{};
        // The base fixture is set up before any case builds nodes. RuleTable also calls this
        // method between rows, so it must work repeatedly within one test.
        IrFixture::SetUp();
        points.clear();
        objects.clear();
        // The cases start with minus folding on; no row of the table switches it off.
        opt_mopt_folding_for_minus = 1;
    }
    void TearDown() override
    {
        // Clears the flags that the cases set. RuleTable depends on this between rows: an option
        // missing from the list would stay on and change the result of later rows. A case that
        // sets a new flag therefore needs it added here. The message level is not in the list, so
        // the test that changes it restores it itself.
        opt_mopt_algebra_for_float_zero = opt_mopt_algebra_for_unoptimizable_node = 0;
        opt_mopt_algebra_for_const_and = opt_mopt_algebra_for_const_or = 0;
        opt_mopt_algebra_mod_to_bitand_for_equal_zero_comp = opt_mopt_algebra_div_to_shift_for_int_conv_node = 0;
        opt_mopt_folding_for_unsigned_int = opt_mopt_folding_for_char_short = 0;
        opt_mopt_algebra_simplify_of_comp_using_strict_range = 0;
        opt_mopt_algebra_for_not_add_one = opt_mopt_algebra_mod_to_sub_mul_div = 0;
        opt_mopt_simplification_with_divisor = opt_mopt_integral_promotion = 0;
        opt_back_logical_message = 0;
        InMoptPhase = 0;
        IrFixture::TearDown();
    }
};

TEST(AlgebraLog2, PowersOfTwoOnly)
{
    // A result of 0 has two meanings: the value is 1, whose logarithm is 0, or it is no positive
    // power of two. A caller that must tell these apart has to test for 1 first. INT64_MIN has a
    // single bit set but is negative, so it gives 0; (1ll << 31) + 2 has two bits set and gives 0
    // too. The row 1ll << 62 is the largest power that fits.
    const struct {
        int64_t value;
        int32_t log;
    } cases[] = {{0, 0}, {1, 0}, {3, 0}, {6, 0}, {-2, 0}, {-8, 0}, {INT64_MIN, 0}, {2, 1}, {8, 3}, {1ll << 31, 31}, {(1ll << 31) + 2, 0}, {1ll << 62, 62}};
    for (const auto& c : cases)
        EXPECT_EQ(Log2OfPowerOfTwo(c.value), c.log) << c.value;
}

/* One rule per row: the tree, the options it needs and the expected text. */
TEST_F(AlgebraTest, RuleTable)
{
    struct Case {
        // Shown by SCOPED_TRACE when the row fails. A name ending in "stays" marks an expression
        // the rules must leave as it was.
        const char* name;
        // A function and not a finished tree, because the SetUp between rows clears the RefPoints
        // and Objects that a tree built in advance would point to.
        std::function<ILNode*()> tree;
        // Sets the flags the row needs, or nothing. They hold for this row alone, since TearDown
        // clears them.
        std::function<void()> options;
        // The text shows conversions but not the types of constants: a (short)0 and a 0.0 both
        // print as 0. Constants in it may be computed by the rule: 0xF0 & 0x3C is 0x30, printed as
        // 48; 1 | 6 is 7; shifts by 3 and 4 join into 7, while 20 + 20 = 40 exceeds the width of
        // an int and the two shifts remain.
        const char* expected;
    };
    // Signedness decides several rows. A signed -1 / 8 is 0 but -1 >> 3 is -1, and -1 % 16 is -1
    // but -1 & 15 is 15, so those rewrites are for unsigned nodes. The test against zero is
    // different: s % 8 and s & 7 are zero for the same values, negative ones included. In the
    // other direction, (a * 3) / 3 may not become a when unsigned, because the product can wrap: a
    // = 2147483648 gives 2147483648 again, and a third of that is 715827882.
    const int U4 = ATTR_UNSIGNED_INT_4;
    // Many rewrites stand beside a near miss that must not change. In the range rows an unsigned
    // char is at most 255 and 1000 plus an unsigned char at least 1000, so the comparison is 1;
    // with a signed short the sum can fall to -31768 and nothing is decided. Likewise x - y > 0
    // may become x > y only where the subtraction cannot overflow, as for two shorts computed as
    // int, whereas the test for equality with zero survives wrapping.
    const std::vector<Case> cases = {
        {"x * 1", [&] { return op(IL_MUL, v(1), k(1)); }, [] {}, "t1"},
        {"1 * x reordered first", [&] { return op(IL_MUL, k(1), v(1)); }, [] {}, "t1"},
        {"x * -1", [&] { return op(IL_MUL, v(1), k(-1)); }, [] {}, "-t1"},
        {"u * -1 unsigned is no -1", [&] { return op(IL_MUL, v(1, U4), k(0xFFFFFFFF, U4), U4); }, [] {}, "(t1 * 4294967295)"},
        {"x * 0", [&] { return op(IL_MUL, v(1), k(0)); }, [] {}, "0"},
        {"x * 0 with an assignment stays", [&] { return op(IL_MUL, v(1, ATTR_SIGNED_INT_4, REF_DEFINE), k(0)); }, [] {}, "(t1 * 0)"},
        {"x * 0 volatile stays", [&] { ILNode* x = v(1); objects[1].AnalysisLevel = UNOPTIMIZABLE; return op(IL_MUL, x, k(0)); }, [] {}, "(t1 * 0)"},
        {"f * 0.0 needs float zero", [&] { return op(IL_MUL, v(1, ATTR_FLOAT_8), f(0.0, ATTR_FLOAT_8), ATTR_FLOAT_8); }, [] {}, "(t1 * 0)"},
        {"f * 0.0 with float zero", [&] { return op(IL_MUL, v(1, ATTR_FLOAT_8), f(0.0, ATTR_FLOAT_8), ATTR_FLOAT_8); }, [] { opt_mopt_algebra_for_float_zero = 1; }, "0"},
        {"-(3 * a)", [&] { return op(IL_MINUS, op(IL_MUL, k(3), v(1))); }, [] {}, "(-3 * t1)"},
        {"-(a * 3)", [&] { return op(IL_MINUS, op(IL_MUL, v(1), k(3))); }, [] {}, "(-3 * t1)"},
        {"-(a - b)", [&] { return op(IL_MINUS, op(IL_SUB, v(1), v(2))); }, [] {}, "(t2 - t1)"},
        {"-(a - b) floating", [&] { return op(IL_MINUS, op(IL_SUB, v(1, ATTR_FLOAT_8), v(2, ATTR_FLOAT_8), ATTR_FLOAT_8), nullptr, ATTR_FLOAT_8); }, [] {}, "(t2 - t1)"},
        {"-(-a) of another type stays", [&] { return op(IL_MINUS, op(IL_MINUS, v(1, ATTR_SIGNED_INT_2))); }, [] {}, "--t1"},
        {"-(-a)", [&] { return op(IL_MINUS, op(IL_MINUS, v(1))); }, [] {}, "t1"},
        {"(-a) + b", [&] { return op(IL_ADD, op(IL_MINUS, v(1)), v(2)); }, [] {}, "(t2 - t1)"},
        {"a - (-b)", [&] { return op(IL_SUB, v(1), op(IL_MINUS, v(2))); }, [] {}, "(t1 + t2)"},
        {"a - a", [&] { return op(IL_SUB, v(1), v(1)); }, [] {}, "0"},
        {"a - b stays", [&] { return op(IL_SUB, v(1), v(2)); }, [] {}, "(t1 - t2)"},
        {"0 - a", [&] { return op(IL_SUB, k(0), v(1)); }, [] {}, "-t1"},
        {"~x + 1 signed with option", [&] { return op(IL_ADD, op(IL_BIT_NOT, v(1)), k(1)); }, [] { opt_mopt_algebra_for_not_add_one = 1; }, "-t1"},
        {"~x + 1 without option", [&] { return op(IL_ADD, op(IL_BIT_NOT, v(1)), k(1)); }, [] {}, "(~t1 + 1)"},
        {"(-a) * (-b)", [&] { return op(IL_MUL, op(IL_MINUS, v(1)), op(IL_MINUS, v(2))); }, [] {}, "(t1 * t2)"},
        /* division and remainder */
        {"u / 8 unsigned", [&] { return op(IL_DIV, v(1, U4), k(8, U4), U4); }, [] {}, "(t1 >> 3)"},
        {"s / 8 signed stays", [&] { return op(IL_DIV, v(1), k(8)); }, [] {}, "(t1 / 8)"},
        {"signed DIV of an unsigned int operand stays", [&] { return op(IL_DIV, v(1, U4), k(8)); }, [] {}, "(t1 / 8)"},
        {"(a * 3) / 3", [&] { return op(IL_DIV, op(IL_MUL, v(1), k(3)), k(3)); }, [] {}, "t1"},
        {"(3 * a) / 3", [&] { return op(IL_DIV, op(IL_MUL, k(3), v(1)), k(3)); }, [] {}, "t1"},
        {"(a * 3) / 3 unsigned stays", [&] { return op(IL_DIV, op(IL_MUL, v(1, U4), k(3, U4), U4), k(3, U4), U4); }, [] {}, "((t1 * 3) / 3)"},
        {"(a * 3) / 5 stays", [&] { return op(IL_DIV, op(IL_MUL, v(1), k(3)), k(5)); }, [] {}, "((t1 * 3) / 5)"},
        {"x / -1", [&] { return op(IL_DIV, v(1), k(-1)); }, [] {}, "-t1"},
        {"(-a) / (-b)", [&] { return op(IL_DIV, op(IL_MINUS, v(1)), op(IL_MINUS, v(2))); }, [] {}, "(t1 / t2)"},
        {"v % 1", [&] { return op(IL_MOD, v(1), k(1)); }, [] {}, "0"},
        {"(a + b) % 1 stays", [&] { return op(IL_MOD, op(IL_ADD, v(1), v(2)), k(1)); }, [] {}, "((t1 + t2) % 1)"},
        {"v % -1", [&] { return op(IL_MOD, v(1), k(-1)); }, [] {}, "0"},
        {"v % v", [&] { return op(IL_MOD, v(1), v(1)); }, [] {}, "0"},
        {"u % 16", [&] { return op(IL_MOD, v(1, U4), k(16, U4), U4); }, [] {}, "(t1 & 15)"},
        {"s % 16 stays", [&] { return op(IL_MOD, v(1), k(16)); }, [] {}, "(t1 % 16)"},
        {"0 / v needs its option", [&] { return op(IL_DIV, k(0), v(1)); }, [] {}, "(0 / t1)"},
        {"0 / v", [&] { return op(IL_DIV, k(0), v(1)); }, [] { opt_mopt_simplification_with_divisor = 1; }, "0"},
        {"v / v", [&] { return op(IL_DIV, v(1), v(1)); }, [] { opt_mopt_simplification_with_divisor = 1; }, "1"},
        {"x % y outside the scope passes", [&] { return op(IL_MOD, v(1), v(2)); }, [] { opt_mopt_algebra_mod_to_sub_mul_div = 1; }, "(t1 % t2)"},
        {"x % y in the scope passes", [&] { return op(IL_MOD, v(1), v(2)); }, [] { opt_mopt_algebra_mod_to_sub_mul_div = 1; InMoptPhase = 1; }, "(t1 - ((OPT_TEMP / OPT_TEMP) * t2))"}, /* copies: no data flow here */
        /* comparisons */
        {"c > 127 signed char", [&] { return comp(COND_GT, v(1, ATTR_SIGNED_INT_1), k(127, ATTR_SIGNED_INT_1)); }, [] {}, "0"},
        {"c >= -128 signed char", [&] { return comp(COND_GE, v(1, ATTR_SIGNED_INT_1), k(-128, ATTR_SIGNED_INT_1)); }, [] {}, "1"},
        {"c == 100 signed char stays", [&] { return comp(COND_EQ, v(1, ATTR_SIGNED_INT_1), k(100, ATTR_SIGNED_INT_1)); }, [] {}, "(t1 == 100)"},
        {"c < 5 stays", [&] { return comp(COND_LT, v(1, ATTR_SIGNED_INT_1), k(5, ATTR_SIGNED_INT_1)); }, [] {}, "(t1 < 5)"},
        {"300 > uc", [&] { return comp(COND_GT, k(300, ATTR_UNSIGNED_INT_2), v(1, ATTR_UNSIGNED_INT_2)); }, [] {}, "(300 > t1)"},
        {"0 > us", [&] { return comp(COND_GT, k(0, ATTR_UNSIGNED_INT_2), v(1, ATTR_UNSIGNED_INT_2)); }, [] {}, "0"},
        {"v == v", [&] { return comp(COND_EQ, v(1), v(1)); }, [] {}, "1"},
        {"v != v", [&] { return comp(COND_NE, v(1), v(1)); }, [] {}, "0"},
        {"x - y == 0", [&] { return comp(COND_EQ, op(IL_SUB, v(1), v(2)), k(0)); }, [] {}, "(t1 == t2)"},
        {"x - y > 0 may overflow", [&] { return comp(COND_GT, op(IL_SUB, v(1), v(2)), k(0)); }, [] {}, "((t1 - t2) > 0)"},
        {"s1 - s2 > 0 cannot overflow", [&] { return comp(COND_GT, op(IL_SUB, v(1, ATTR_SIGNED_INT_2), v(2, ATTR_SIGNED_INT_2)), k(0)); }, [] { opt_mopt_integral_promotion = 1; }, "(t1 > t2)"},
        {"0 == x - y", [&] { return comp(COND_EQ, k(0), op(IL_SUB, v(1), v(2))); }, [] {}, "(t2 == t1)"},
        {"u - v == 0 needs its option", [&] { return comp(COND_EQ, op(IL_SUB, v(1, U4), v(2, U4), U4), k(0, U4)); }, [] {}, "((t1 - t2) == 0)"},
        {"(a > b) == 0", [&] { return comp(COND_EQ, comp(COND_GT, v(1), v(2)), k(0)); }, [] {}, "(t1 <= t2)"},
        {"(a > b) != 0 stays", [&] { return comp(COND_NE, comp(COND_GT, v(1), v(2)), k(0)); }, [] {}, "((t1 > t2) != 0)"},
        {"(s % 8) == 0 signed", [&] { return comp(COND_EQ, op(IL_MOD, v(1), k(8)), k(0)); }, [] { opt_mopt_algebra_mod_to_bitand_for_equal_zero_comp = 1; }, "((t1 & 7) == 0)"},
        {"(s % 8) == 0 without option", [&] { return comp(COND_EQ, op(IL_MOD, v(1), k(8)), k(0)); }, [] {}, "((t1 % 8) == 0)"},
        {"range: uc == 300", [&] { return comp(COND_EQ, op(IL_CONV, v(1, ATTR_UNSIGNED_INT_1)), k(300)); }, [] { opt_mopt_algebra_simplify_of_comp_using_strict_range = 1; }, "0"},
        {"range: uc < 1000 + us", [&] { return comp(COND_LT, op(IL_CONV, v(1, ATTR_UNSIGNED_INT_1)), op(IL_ADD, v(2, ATTR_UNSIGNED_INT_1), k(1000))); }, [] { opt_mopt_algebra_simplify_of_comp_using_strict_range = 1; }, "1"},
        {"range: uc < 1000 + s stays", [&] { return comp(COND_LT, op(IL_CONV, v(1, ATTR_UNSIGNED_INT_1)), op(IL_ADD, v(2, ATTR_SIGNED_INT_2), k(1000))); }, [] { opt_mopt_algebra_simplify_of_comp_using_strict_range = 1; }, "((int)t1 < (t2 + 1000))"},
        /* bit operations and shifts */
        {"x & 0", [&] { return op(IL_BIT_AND, v(1), k(0)); }, [] {}, "0"},
        {"x & (short)0 stays", [&] { return op(IL_BIT_AND, v(1), k(0, ATTR_SIGNED_INT_2)); }, [] {}, "(t1 & 0)"},
        {"x & -1", [&] { return op(IL_BIT_AND, v(1), k(-1)); }, [] {}, "t1"},
        {"x & 255 unsigned char is no -1", [&] { return op(IL_BIT_AND, v(1), k(255, ATTR_UNSIGNED_INT_1)); }, [] { opt_mopt_folding_for_char_short = 1; }, "(t1 & 255)"},
        {"u & 0xFFFFFFFF", [&] { return op(IL_BIT_AND, v(1, U4), k(0xFFFFFFFF, U4), U4); }, [] { opt_mopt_folding_for_unsigned_int = 1; }, "t1"},
        {"v & v", [&] { return op(IL_BIT_AND, v(1), v(1)); }, [] {}, "t1"},
        {"(x & 0xF0) & 0x3C", [&] { return op(IL_BIT_AND, op(IL_BIT_AND, v(1), k(0xF0)), k(0x3C)); }, [] { opt_mopt_algebra_for_const_and = 1; }, "(t1 & 48)"},
        {"(0xF0 & x) & 0x3C", [&] { return op(IL_BIT_AND, op(IL_BIT_AND, k(0xF0), v(1)), k(0x3C)); }, [] { opt_mopt_algebra_for_const_and = 1; }, "(t1 & 48)"},
        {"(x | 1) | 6", [&] { return op(IL_BIT_OR, op(IL_BIT_OR, v(1), k(1)), k(6)); }, [] { opt_mopt_algebra_for_const_or = 1; }, "(t1 | 7)"},
        {"x | 0", [&] { return op(IL_BIT_OR, v(1), k(0)); }, [] {}, "t1"},
        {"x | -1", [&] { return op(IL_BIT_OR, v(1), k(-1)); }, [] {}, "-1"},
        {"v | ~v", [&] { return op(IL_BIT_OR, v(1), op(IL_BIT_NOT, v(1))); }, [] {}, "-1"},
        {"v | ~w stays", [&] { return op(IL_BIT_OR, v(1), op(IL_BIT_NOT, v(2))); }, [] {}, "(t1 | ~t2)"},
        {"x ^ 0", [&] { return op(IL_BIT_XOR, v(1), k(0)); }, [] {}, "t1"},
        {"v ^ v", [&] { return op(IL_BIT_XOR, v(1), v(1)); }, [] {}, "0"},
        {"x ^ -1", [&] { return op(IL_BIT_XOR, v(1), k(-1)); }, [] {}, "~t1"},
        {"short x ^ -1 of int stays", [&] { return op(IL_BIT_XOR, v(1, ATTR_SIGNED_INT_2), k(-1), ATTR_SIGNED_INT_2); }, [] {}, "(t1 ^ -1)"},
        {"~~x", [&] { return op(IL_BIT_NOT, op(IL_BIT_NOT, v(1))); }, [] {}, "t1"},
        {"x << 0", [&] { return op(IL_LSHIFT, v(1), k(0)); }, [] {}, "t1"},
        {"0 >> s", [&] { return op(IL_RSHIFT, k(0), v(2)); }, [] {}, "0"},
        {"-1 >> s", [&] { return op(IL_RSHIFT, k(-1), v(2)); }, [] {}, "-1"},
        {"(x << 3) << 4", [&] { return op(IL_LSHIFT, op(IL_LSHIFT, v(1), k(3)), k(4)); }, [] {}, "(t1 << 7)"},
        {"(x >> 3) >> 4", [&] { return op(IL_RSHIFT, op(IL_RSHIFT, v(1), k(3)), k(4)); }, [] {}, "(t1 >> 7)"},
        {"(x << 20) << 20 stays", [&] { return op(IL_LSHIFT, op(IL_LSHIFT, v(1), k(20)), k(20)); }, [] {}, "((t1 << 20) << 20)"},
        {"(x << a) << 4 stays", [&] { return op(IL_LSHIFT, op(IL_LSHIFT, v(1), v(2)), k(4)); }, [] {}, "((t1 << t2) << 4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The options come before the rewrite that reads them.
        c.options();
        const std::string text = simplify(c.tree());
        // An EXPECT and not an ASSERT, so that a failing row still reaches the reset below and the
        // remaining rows run.
        EXPECT_EQ(text, c.expected);
        // Resets the fixture by hand for the next row. The pairs balance: the framework's own
        // SetUp serves the first row, and its TearDown closes the SetUp made after the last one.
        TearDown();
        SetUp();
    }
}

TEST_F(AlgebraTest, DetachedTreeReturnsItsNewRoot)
{
    ILNode* a = v(1);
    // Built without an assignment above it, so there is no parent through which to find the
    // replacement; the return value is the only way to reach it.
    ILNode* m = op(IL_MUL, a, k(1));
    EXPECT_EQ(ApplyAlgebraToTree(m), a);
    // The surviving operand is the same node, not a copy, and must no longer name the discarded
    // MUL as its parent.
    EXPECT_EQ(IL_Parent(a), nullptr);
}

TEST_F(AlgebraTest, CastFormsOfKeptOperands)
{
    /* unsigned short X times 1 typed int: (cast)X */
    opt_mopt_folding_for_char_short = 1;
    opt_back_logical_message = 1;
    // Kept because TearDown does not restore the level.
    const int32_t saved_level = opt_back_logical_message_level;
    opt_back_logical_message_level = 6;
    testing::internal::CaptureStdout();
    // The operand is an unsigned short and the product an int, so dropping the multiplication must
    // leave a conversion to keep the value's type.
    EXPECT_EQ(simplify(op(IL_MUL, v(1, ATTR_UNSIGNED_INT_2), k(1))), "(int)t1");
    std::fflush(stdout);
    const std::string messages = testing::internal::GetCapturedStdout();
    EXPECT_NE(messages.find("Algebra.MUL : X * 1 ---> (cast)X"), std::string::npos) << messages;
    EXPECT_NE(messages.find("WZC"), std::string::npos) << messages;
    /* the same type: the operand itself and the message without the cast */
    testing::internal::CaptureStdout();
    EXPECT_EQ(simplify(op(IL_MUL, v(2), k(1))), "t2");
    std::fflush(stdout);
    // The search text cannot match the message of the cast form, where "(cast)" follows the arrow,
    // so this also proves that the other variant was reported.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Algebra.MUL : X * 1 ---> X"), std::string::npos);
    // Messages go off before the last check, which runs with stdout no longer captured.
    opt_back_logical_message = 0;
    opt_back_logical_message_level = saved_level;
    /* a constant typed unsigned char is no 1 without char/short folding */
    opt_mopt_folding_for_char_short = 0;
    // Here the operand, the constant and the product are all unsigned char, so only the folding
    // option cleared above keeps the multiplication in place.
    EXPECT_EQ(simplify(op(IL_MUL, v(1, ATTR_UNSIGNED_INT_1), k(1, ATTR_UNSIGNED_INT_1), ATTR_UNSIGNED_INT_1)), "(t1 * 1)");
}

TEST_F(AlgebraTest, InternalErrors)
{
    /* x / 1 of a float under a double DIV: the types must agree */
    EXPECT_DEATH(simplify(op(IL_DIV, v(1, ATTR_FLOAT_4), f(1.0, ATTR_FLOAT_8), ATTR_FLOAT_8)), "");
    /* a POW node anywhere in a statement */
    EXPECT_DEATH(simplify(op(IL_ADD, op(IL_POW, v(1), k(2)), v(2))), "");
    /* a bit-field test on a node that is no BIT_AND */
    EXPECT_DEATH(IsOneBitFieldAndOne(op(IL_BIT_OR, v(1), k(1))), "");
}

TEST_F(AlgebraTest, ValueRanges)
{
    EXPECT_EQ(MaxOfAttrCode(ATTR_UNSIGNED_INT_2), 65535);
    EXPECT_EQ(MinOfAttrCode(ATTR_SIGNED_INT_1), -128);
    // The limit does not fit a 32-bit int, hence the 64-bit literal.
    EXPECT_EQ(MaxOfAttrCode(ATTR_UNSIGNED_INT_4), 4294967295ll);
    /* (short)a + (short)b stays within int: its bounds are the sums */
    ILNode* sum = op(IL_ADD, v(1, ATTR_SIGNED_INT_2), v(2, ATTR_UNSIGNED_INT_1));
    // The bounds of the operands may be added only when this holds; otherwise the sums could lie
    // outside the type.
    EXPECT_TRUE(IsOverflowFreeBinary(sum));
    // The flag true asks for the upper bound and false for the lower. The largest sum is 32767 +
    // 255 = 33022, far below the limit of int; the smallest is -32768 + 0, as an unsigned char
    // adds nothing at its minimum.
    EXPECT_EQ(BoundOfIntExp(sum, true), 32767 + 255);
    EXPECT_EQ(BoundOfIntExp(sum, false), -32768);
    /* an int sum may overflow: the type's bounds */
    EXPECT_EQ(BoundOfIntExp(op(IL_ADD, v(1), v(2)), true), INT32_MAX);
}

} // namespace
