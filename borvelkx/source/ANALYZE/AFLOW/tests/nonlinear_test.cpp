// The nonlinear expression engine through its test driver: simplification
// in the three approximation modes, interval arithmetic and powers,
// infinities, overflow, comparison, monotonicity and the order of the
// variables.  Each case is the driver's input and the dump it prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ANALYZE/AFLOW/nonlinear.h"
#include "BBlock/tests/ir_fixture.h"

namespace {

// The engine is started after the IR fixture and ended before it, so each test runs between its
// own NL_Init and NL_Term.
struct NonlinearTest : IrFixture {
    void SetUp() override
    {
        IrFixture::SetUp();
        NL_Init();
    }
    void TearDown() override
    {
        NL_Term();
        IrFixture::TearDown();
    }
    static std::string run(const std::string& input)
    {
        // The stream reads the string's own storage and is opened for reading only, which is why
        // the const can be cast away.
        FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        NL_Test_Driver_On(in, out);
        std::fclose(in);
        // open_memstream brings text and size up to date only on a flush or close, so the output
        // must be closed before the string is built. The buffer then belongs to the caller, who
        // frees it.
        std::fclose(out);
        std::string r(text, size);
        std::free(text);
        return r;
    }
    /* the dump of one expression simplified in a mode */
    static std::string simplified(const std::string& expression, const char* mode = "NOT_APPROX")
    {
        // The mode is set before the expression is read and simplified, and the result is printed
        // last.
        return run(std::string("#APPROX\n") + mode + "\n#EXP\n" + expression + "\n#SIMPLIFY\n#PRINT\n");
    }
};

/* The driver's postfix operators take the top of the stack as their first
 * operand: (2)(7)(/) is 7 / 2. */
TEST_F(NonlinearTest, Simplification)
{
    struct Case {
        const char* name;
        const char* expression;
        const char* mode;
        const char* dump;
    };
    // Dumps are compared whole, spacing included. In [-1,3]^2 the squared ends are 1 and 9, but
    // the interval contains 0, so the result is [0,9]. Multiplying [1,n] by -2 swaps the ends,
    // giving -2n as the low one. In (x+1)^2 the power is expanded to x^2 + 2x + 1. 9^20 is about
    // 1.2e19, beyond even a signed 64-bit integer, and becomes UNKNOWN instead of a wrapped
    // number.
    const Case cases[] = {
        { "a + a", "(a)(a)(+)", "NOT_APPROX", " [ ID, Name=a, Coeff = 2, S=TRUE  ]\n" },
        { "4 + 2a: the common factor out", "(4)(2a)(+)", "NOT_APPROX",
          " [ ADD, Coeff = 2, S=TRUE  ]\n     [ ID, Name=a, S=TRUE  ]\n     [ CONST, Constant=2, S=TRUE  ]\n" },
        { "7/2 exact", "(2)(7)(/)", "NOT_APPROX",
          " [ DIV, S=TRUE  ]\n     [ CONST, Constant=7, S=TRUE  ]\n     [ CONST, Constant=2, S=TRUE  ]\n" },
        { "7/2 large", "(2)(7)(/)", "LARGE", " [ CONST, Constant=4, S=TRUE  ]\n" },
        { "7/2 small", "(2)(7)(/)", "SMALL", " [ CONST, Constant=2, S=TRUE  ]\n" },
        { "8/2 in every mode", "(2)(8)(/)", "LARGE", " [ CONST, Constant=4, S=TRUE  ]\n" },
        { "x/0", "(0)(x)(/)", "NOT_APPROX", " [ UNKNOWN, S=TRUE  ]\n" },
        { "0/x", "(x)(0)(/)", "NOT_APPROX", " [ CONST, Constant=0, S=TRUE  ]\n" },
        { "[1,n] * -2", "(~2)[(1)(n)](*)", "NOT_APPROX",
          " [ RANGE, S=TRUE  ]\n     [ ID, Name=n, Coeff = -2, S=TRUE  ]\n     [ CONST, Constant=-2, S=TRUE  ]\n" },
        { "[-1,3]^2 across 0", "(2)[(~1)(3)](^)", "NOT_APPROX",
          " [ RANGE, S=TRUE  ]\n     [ CONST, Constant=0, S=TRUE  ]\n     [ CONST, Constant=9, S=TRUE  ]\n" },
        { "[a,b]^2 of unknown sign", "(2)[(a)(b)](^)", "NOT_APPROX",
          " [ RANGE, S=TRUE  ]\n     [ CONST, Constant=0, S=TRUE  ]\n     [ INFINITY, S=TRUE  ]\n" },
        { "+inf * -3", "(~3)(inf)(*)", "NOT_APPROX", " [ INFINITY, Coeff = -1, S=TRUE  ]\n" },
        { "+inf * x of unknown sign", "(x)(inf)(*)", "NOT_APPROX", " [ UNKNOWN, S=TRUE  ]\n" },
        { "inf + inf", "(inf)(inf)(+)", "NOT_APPROX", " [ INFINITY, S=TRUE  ]\n" },
        { "inf - inf", "(~inf)(inf)(+)", "NOT_APPROX", " [ UNKNOWN, S=TRUE  ]\n" },
        { "5 - inf", "(inf)(5)(-)", "NOT_APPROX", " [ INFINITY, Coeff = -1, S=TRUE  ]\n" },
        { "9^20 overflows", "(20)(9)(^)", "NOT_APPROX", " [ UNKNOWN, S=TRUE  ]\n" },
        { "(x+1)^2", "(2)(1)(x)(+)(^)", "NOT_APPROX",
          " [ ADD, S=TRUE  ]\n     [ ID, Name=x, Power = 2, S=TRUE  ]\n     [ ID, Name=x, Coeff = 2, S=TRUE  ]\n"
          "     [ CONST, Constant=1, S=TRUE  ]\n" },
        { "(x+1)^4 is too high a power", "(4)(1)(x)(+)(^)", "NOT_APPROX", " [ UNKNOWN, S=TRUE  ]\n" },
        { "(x+1)^0 is not the sum", "(0)(1)(x)(+)(^)", "NOT_APPROX", " [ UNKNOWN, S=TRUE  ]\n" },
        { "cancelling constants", "(~3)(x)(3)(+)(+)", "NOT_APPROX", " [ ID, Name=x, S=TRUE  ]\n" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(simplified(c.expression, c.mode), c.dump) << c.name;
}

// Each expectation is a complete driver script with its own expressions and ranges. The expected
// words are the driver's Japanese output: unknown (不明), increasing (単調増加), decreasing (単調減少) and
// unchanged (不変).
TEST_F(NonlinearTest, ComparisonMonotonicityAndOrder)
{
    /* n against n - 1, without any range */
    EXPECT_EQ(run("#EXP\n(n)\n#EXP\n(~1)(n)(+)\n#CMP\n"), "＞\n");
    // The expression read first is the left side of the comparison, so exchanging the two mirrors
    // the sign.
    EXPECT_EQ(run("#EXP\n(~1)(n)(+)\n#EXP\n(n)\n#CMP\n"), "＜\n");
    // Nothing relates n to m, so no order can be claimed.
    EXPECT_EQ(run("#EXP\n(n)\n#EXP\n(m)\n#CMP\n"), "不明\n");
    // The number of entries comes first, then for each a variable with its low and high bound:
    // here i runs from 0 to n.
    const std::string range = "#RANGE\n1\ni 0 n 1\n";
    EXPECT_EQ(run(range + "#EXP\n(1)(i)(+)\n#MONO\ni\n"), "単調増加\n");
    // i * i rises only because the range keeps i at 0 or above; over negative values it would
    // fall.
    EXPECT_EQ(run(range + "#EXP\n(i)(i)(*)\n#MONO\ni\n"), "単調増加\n");
    // The top of the stack is the first operand, so this is n - i, which falls as i grows.
    EXPECT_EQ(run(range + "#EXP\n(i)(n)(-)\n#MONO\ni\n"), "単調減少\n");
    // k does not occur in i + 1, so changing it changes nothing.
    EXPECT_EQ(run(range + "#EXP\n(1)(i)(+)\n#MONO\nk\n"), "不変\n");
    /* i's bound mentions n: i first; i and j bound each other: twice */
    EXPECT_EQ(run(range + "#EXP\n(n)(i)(+)\n#ORDER\n"), "i  n  \n");
    EXPECT_EQ(run("#RANGE\n2\ni 0 j 1\nj i 9 1\n#EXP\n(i)(j)(+)\n#ORDER\n"), "i  j  i  j  \n");
    // A constant has no variables to order, yet the line end is still printed.
    EXPECT_EQ(run("#EXP\n(5)\n#ORDER\n"), "\n");
    /* lines that are no command are passed over */
    EXPECT_EQ(run("text\n#SPACE\nmore\n"), "\n");
}

TEST_F(NonlinearTest, AnUnknownCommandIsAnInternalError)
{
    // The death test runs the command in a child process, so the exit with code 11 doesn't end the
    // test program. The message is matched against the child's error output.
    EXPECT_EXIT(run("#BOGUS\n"), ::testing::ExitedWithCode(11), "Invalid Command for Nonlinear Test");
}

} // namespace
